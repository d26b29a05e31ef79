#pragma once
// The coaxial example's problem: written as a problem file beside its model and data files,
// opened as a problem document, and asked for its results status and whether it can be solved.

#include <filesystem>
#include <string>

namespace demo {

/// Returns an empty text on success, else what failed.
std::string RunCoaxialProblem(const std::filesystem::path& folder);

}  // namespace demo
