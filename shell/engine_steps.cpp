#include "shell/engine_steps.h"

#include <mutex>

#include "post/processing/general_post.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/entry/solve_steps.h"

namespace kv::shell {

void RegisterEngineSteps() {
  // Once per process: steps a caller puts into the table afterwards (a test's fakes) stay.
  static std::once_flag once;
  std::call_once(once, [] {
    SolverSpace::RegisterScalarSolver();
    kv::post::InstallGeneralResultsSteps();
  });
}

bool ScalarSolveChainAvailable() {
  const kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  return static_cast<bool>(steps.solveScalar) && static_cast<bool>(steps.postProcessResults);
}

}  // namespace kv::shell
