#pragma once
// The entry of the linear scalar solver (kinds 0, 1, 2, 3, 5, 7 and 9) and its registration
// in the solve chain.

#include <cstdint>

class CProblemDoc;
class SolveDialog;

namespace SolverSpace {

struct SolverMesh;

/// Blocks of at least this many inner nodes are large: a mesh holds a few hundred of them at
/// most, where blocks of the model's own small size (some hundred triangles) come by the ten
/// thousand.
inline constexpr std::int32_t kLargeBlockInnerNodes = 1024;

/// Frees, on the calling thread, the interior factors, inner nodes and boundary couplings of a
/// solved mesh's large blocks (kLargeBlockInnerNodes or more, no factorisation still running):
/// a few frees of large arrays, whose pages then serve the post-processing's arrays in place of
/// fresh ones while the rest of the mesh waits for its release.
void ReleaseLargeBlockArrays(SolverMesh& mesh);

/// Solves the problem: 0 when the raw results file is complete, 0xFFFFFFFF on failure (the
/// failure is recorded in the problem's solve error record; no results file is left).
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog);

/// Puts SolveProblem into the solve chain's table as the scalar solver, keeping the other
/// registered steps. Any thread; the program calls it once at start.
void RegisterScalarSolver();

}  // namespace SolverSpace
