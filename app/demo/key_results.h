#pragma once
// The key result of a solved example, read from its results file. All reading of results is
// in key_results.cpp, so that it can be wired to the results engine in one place.

#include <filesystem>
#include <optional>
#include <string>

#include "examples/generator/examples.h"

namespace demo {

/// The example's key result in the unit of its reference value; none with the reason in
/// *reason when the results cannot be read or evaluated in this build.
std::optional<double> ReadKeyResult(const kv::examples::Example& example, const std::filesystem::path& problem,
                                    std::string* reason);

/// Prints the coaxial capacitor's potential interpolated at a few radii beside the exact values;
/// returns the largest error (V), or none with the reason when the results cannot be read.
std::optional<double> PrintCoaxialPotential(const std::filesystem::path& folder, std::string* reason);

}  // namespace demo
