#pragma once
// Why the last meshing of a model stopped: the face and region stages keep the texts of their
// failures (one per face or region) for the model, so that the window or solve that asked for
// the mesh can show them with its own message.

#include "geom3d/model/model.h"

#include <string>
#include <vector>

namespace kv::mesh3d {

/// The failures of the last face or volume stage run on the model; empty when it succeeded.
std::vector<std::string> lastMeshFailures(const geom3d::Model& model);
/// The message with the failures below it, one a line (the first few).
std::string withMeshFailures(const std::string& message, const geom3d::Model& model);

}  // namespace kv::mesh3d
