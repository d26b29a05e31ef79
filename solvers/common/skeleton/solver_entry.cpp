#include "solvers/common/skeleton/solver_entry.h"

#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "problem/steps/solve_steps.h"

namespace SolverSpace {

std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  SolveContext ctx(problem, dialog);
  return RunSolver(ctx);
}

void RegisterScalarSolver() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveScalar = [](CProblemDoc& problem, SolveDialog& dialog) {
    return SolveProblem(problem, dialog) == 0 ? 0 : -1;
  };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpace
