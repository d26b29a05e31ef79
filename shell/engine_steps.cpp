#include "shell/engine_steps.h"

#include <mutex>

#include "post/processing/general_post.h"
#include "post/processing/stress/stress_post.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"
#include "solvers/stress/solver/stress_solver.h"

namespace kv::shell {

void RegisterEngineSteps() {
  // Once per process: steps a caller puts into the table afterwards (a test's fakes) stay.
  static std::once_flag once;
  std::call_once(once, [] {
    SolverSpace::RegisterScalarSolver();
    SolverSpaceNL::RegisterNonlinearSolver();
    SolverSpaceStress::RegisterStressSolver();
    SolverSpaceEddy::RegisterHarmonicSolver();
    kv::post::InstallGeneralResultsSteps();
    kv::post::InstallStressResultsSteps();
  });
}

}  // namespace kv::shell
