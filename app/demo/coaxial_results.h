#pragma once
// The coaxial example solved: the scalar solver, the post-processing into the final results
// file and two passes of adaptive refinement, then the final file decoded as kv-res-dump does.

#include <filesystem>
#include <string>

namespace demo {

/// Needs coaxial.pbm, .mod and .des in the folder. Returns an empty text on success.
std::string RunCoaxialResults(const std::filesystem::path& folder);

}  // namespace demo
