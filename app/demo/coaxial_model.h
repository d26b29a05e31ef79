#pragma once
// The coaxial-cable cross-section of the demo: built in code, labelled, meshed, saved as a model
// file, reopened, and reported.

#include <filesystem>
#include <string>

namespace demo {

/// Builds, meshes, saves and reloads the model; prints its statistics and mesh quality.
/// Returns an empty text on success, else what failed.
std::string RunCoaxialModel(const std::filesystem::path& modelPath);

}  // namespace demo
