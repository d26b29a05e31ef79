#pragma once
// The entry of the linear scalar solver (kinds 0, 1, 2, 3, 5, 7 and 9) and its registration
// in the solve chain.

#include <cstdint>

class CProblemDoc;
class SolveDialog;

namespace SolverSpace {

/// Solves the problem: 0 when the raw results file is complete, 0xFFFFFFFF on failure (the
/// failure is recorded in the problem's solve error record; no results file is left).
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog);

/// Puts SolveProblem into the solve chain's table as the scalar solver, keeping the other
/// registered steps. Any thread; the program calls it once at start.
void RegisterScalarSolver();

}  // namespace SolverSpace
