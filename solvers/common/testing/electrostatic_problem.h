#pragma once
// Electrostatic problems of the benchmarks and tests, written as files ready to solve.

#include <filesystem>
#include <string>

namespace solver_testing {

/// The data and problem files beside the model p.mod of the folder: a dielectric of
/// permittivity 1 on the block label, V = 1 on the edge label high and 0 on low; p.des and p.pbm.
void WriteDielectricProblem(const std::filesystem::path& folder, const std::string& dielectric, const std::string& high,
                            const std::string& low);

/// The uniform spacing that gives about that many mesh nodes between circles of radius inner
/// and outer.
float CoaxialSpacing(double inner, double outer, double nodes);

/// The coaxial cable: a dielectric ("Dielectric") between circles of radius inner and outer
/// about the origin, V = 1 on the inner circle ("Inner") and 0 on the outer ("Outer"), with
/// the given spacings on each circle: p.mod (meshed), p.des and p.pbm in the folder.
void WriteCoaxialProblem(const std::filesystem::path& folder, double inner, double outer, float innerSpacing,
                         float outerSpacing);

}  // namespace solver_testing
