#include "shell/engine_steps.h"

#include "solvers/entry/solve_steps.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"

namespace kv::shell {

void RegisterEngineSteps() {
  // The solver libraries add their registration calls here as they join the program.
  SolverSpaceEddy::RegisterHarmonicSolver();
}

bool ScalarSolveChainAvailable() {
  const kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  return static_cast<bool>(steps.solveScalar) && static_cast<bool>(steps.postProcessResults);
}

}  // namespace kv::shell
