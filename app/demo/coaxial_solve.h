#pragma once
// The coaxial example solved through its problem document's solve chain: the scalar solver
// writes the raw results, whose potential at a few radii is printed against the exact values,
// then the post-processing step writes the final results file.

#include <string>

class CProblemDoc;

namespace demo {

/// Returns an empty text on success, else what failed.
std::string SolveCoaxialProblem(CProblemDoc& problem);

}  // namespace demo
