#pragma once
// The coaxial cable of the electrostatic benchmarks and tests, written as files ready to solve.

#include <filesystem>

namespace solver_testing {

/// A dielectric of permittivity 1 ("Dielectric") between circles of radius inner and outer
/// about the origin, V = 1 on the inner circle ("Inner") and 0 on the outer ("Outer"), with
/// the given spacings on each circle: p.mod (meshed), p.des and p.pbm in the folder.
void WriteCoaxialProblem(const std::filesystem::path& folder, double inner, double outer, float innerSpacing,
                         float outerSpacing);

}  // namespace solver_testing
