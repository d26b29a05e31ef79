#pragma once
// The 3D model file: the program's archive with its header (version and the save's time
// stamp), the user model record (kernel blob, map, entities with labels and spacings), the
// inserted vertices, the enclosing box and an end marker. The mesh is not stored: a model read back is meshed again when it is solved.

#include <cstdint>
#include <string>

namespace kv::geom3d {

class Model;

/// The model file's archive version.
inline constexpr std::uint32_t kModelFileVersion = 7;
/// The older versions still read: 6 has no enclosing box record (a box reads as an ordinary
/// region), 5 no inserted vertices either.
inline constexpr std::uint32_t kModelFileVersionWithoutTank = 6;
inline constexpr std::uint32_t kModelFileVersionWithoutInserted = 5;

/// Writes the model to path through a temporary file renamed over the old one; the model's
/// time stamp becomes the save's. False with the reason when the file cannot be written (an
/// existing file is then left as it was).
bool saveModelFile(Model& model, const std::string& path, std::string* message = nullptr);

/// Reads the model file at path into the model (emptied first): the user model, its hyper copy
/// (stage -1, ready to mesh), the file name and the time stamp. A missing, cut or damaged file
/// or one of another version is refused with the reason and leaves the model empty.
bool loadModelFile(const std::string& path, Model& model, std::string* message = nullptr);

/// The time stamp of a model file's header: -1 for an archive of another version, 0 when the
/// file cannot be read as an archive. Never throws.
std::int32_t readModelFileTimeStamp(const std::string& path);

}  // namespace kv::geom3d
