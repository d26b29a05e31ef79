#pragma once
// The 3D model file: the program's archive with its header (version and the save's time
// stamp), the user model record (kernel blob, map, entities with labels and spacings), the
// inserted vertices, the enclosing box and an end marker, then the model's complete mesh when it
// holds one made from its present geometry (a model read back holds that very mesh).

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv::geom3d {

class Model;

/// The model file's archive version.
inline constexpr std::uint32_t kModelFileVersion = 8;
/// The older versions still read: 7 has no mesh section, 6 no enclosing box record either (a
/// box reads as an ordinary region), 5 no inserted vertices either.
inline constexpr std::uint32_t kModelFileVersionWithoutMesh = 7;
inline constexpr std::uint32_t kModelFileVersionWithoutTank = 6;
inline constexpr std::uint32_t kModelFileVersionWithoutInserted = 5;

/// Writes the model to path through a temporary file renamed over the old one; the model's
/// time stamp becomes the save's. The mesh goes with it when the model holds a complete one
/// made from its present geometry. False with the reason when the file cannot be written (an
/// existing file is then left as it was).
bool saveModelFile(Model& model, const std::string& path, std::string* message = nullptr);

/// Writes a model read from path, and meshed since, back over path with its mesh, keeping the
/// file's time stamp (the model is the same, so results made from it stay current). Only while
/// the file is still the one read (its last write time readAt and the model's time stamp);
/// false with the reason otherwise, or when it cannot be written or the model holds no
/// complete mesh of its geometry. Saves of this process never run between the check and the
/// rename.
bool saveModelMesh(Model& model, const std::string& path, std::filesystem::file_time_type readAt,
                   std::string* message = nullptr);

/// Reads the model file at path into the model (emptied first): the user model, the file name,
/// the time stamp, and the stored mesh (stage 3) or else the hyper copy (stage -1, ready to
/// mesh). A missing, cut or damaged file or one of another version is refused with the reason
/// and leaves the model empty. A file whose geometry reads but whose mesh section is cut,
/// damaged or belongs to other geometry gives the model without its mesh, and meshNote the
/// reason.
bool loadModelFile(const std::string& path, Model& model, std::string* message = nullptr,
                   std::string* meshNote = nullptr);

/// The time stamp of a model file's header: -1 for an archive of another version, 0 when the
/// file cannot be read as an archive. Never throws.
std::int32_t readModelFileTimeStamp(const std::string& path);

}  // namespace kv::geom3d
