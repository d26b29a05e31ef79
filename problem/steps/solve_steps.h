#pragma once
// Entry points of the 2D solve chain that the problem's solve control calls: the solvers of
// the scalar, stress and harmonic kinds, and the drivers' linked-input import,
// post-processing and refinement estimate. The solver libraries register their steps at
// start; a step left empty is not available in this build.

#include <functional>

class CProblemDoc;
class SolveDialog;

namespace kv::lib {
class Progressor;
}

namespace kv::solvers {

/// One step: 0 on success; any other value is a failure that the step has recorded in the
/// problem's error record. An estimator answers 1 (refinement data published), 0 (nothing to
/// refine) or -1 (failed).
using SolveStep = std::function<int(CProblemDoc& problem, SolveDialog& dialog)>;
/// The 3D solve of a problem on the calling thread: true when it solved (its results written
/// or their writing reported); a failure is recorded in the problem's error record and shown.
/// Meshing and solving report to the progress when one is given (any thread may report; a
/// report may throw the cancel exception).
using Solve3DStep = std::function<bool(CProblemDoc& problem, kv::lib::Progressor* progress)>;

/// The 3D results of a problem held for its results frame, read from its results file when it
/// holds none yet: true when a solution is held afterwards.
using Load3DStep = std::function<bool(CProblemDoc& problem)>;

struct SolveSteps {
  SolveStep solveScalar;               ///< SolverSpace::SolveProblem (kinds 0-3, 5, 7, 9)
  SolveStep solveScalarNonlinear;      ///< SolverSpaceNL::SolveProblem
  SolveStep solveStress;               ///< SolverSpaceStress::SolveProblem (kind 4)
  SolveStep solveHarmonic;             ///< SolverSpaceEddy::SolveProblem (kinds 6, 8)
  SolveStep solveHarmonicNonlinear;    ///< SolverSpaceEddyNL::SolveProblem
  SolveStep prepareLinkedInput;        ///< PrepareLinkedInput
  SolveStep prepareLinkedInputStress;  ///< PrepareLinkedInputStress
  SolveStep postProcessResults;        ///< PostProcessResults
  SolveStep postProcessResultsEddy;    ///< PostProcessResultsEddy
  SolveStep postProcessResultsStress;  ///< PostProcessResultsStress
  SolveStep estimateRefinement;        ///< EstimateRefinement
  SolveStep estimateRefinementEddy;    ///< EstimateRefinementEddy
  SolveStep estimateRefinementStress;  ///< EstimateRefinementStress
  Solve3DStep solve3D;                 ///< Solve3DProblem (three-dimensional problems)
  Load3DStep load3DResults;            ///< Load3DResults (Analyse on a three-dimensional problem)
};

/// Replaces the registered steps; returns the previous set. Any thread.
SolveSteps SetSolveSteps(SolveSteps steps);
/// A copy of the registered steps.
SolveSteps GetSolveSteps();

}  // namespace kv::solvers
