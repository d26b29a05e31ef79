#pragma once
// The category of the 2D model's own failures in kv::lib::Exception, shared by every model
// floor (the mesher's MeshFailure, the mesh commands' ThrownMessage, the model file's damaged
// meshes).

namespace ModelSpace {

/// Category of the model's own failures in kv::lib::Exception (0 is the user's cancel).
inline constexpr int kModelErrorCategory = 2;

}  // namespace ModelSpace
