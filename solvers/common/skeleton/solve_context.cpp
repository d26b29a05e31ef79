#include "solvers/common/skeleton/solve_context.h"

#include <system_error>

#include "results/results_file.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/circuit/solver_circuit.h"
#include "solvers/common/skeleton/coupling_flags.h"

namespace SolverSpace {

namespace {

TimeStepper ScheduleOf(const ProblemProps& p) {
  if (!ProblemProps::IsTransient(p.kind)) return TimeStepper();
  const TimeSchedule& o = p.outputSchedule;
  const TimeSchedule& c = p.computeSchedule;
  return TimeStepper(o[0], o[1], o[2], o[3], c[0], c[1], c[2], c[3]);
}

void RemoveQuietly(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

SolveContext::SolveContext(CProblemDoc& problemDoc, SolveDialog& solveDialog)
    : problem(problemDoc),
      dialog(solveDialog),
      schedule(ScheduleOf(problemDoc.GetProps())),
      initialValue(problemDoc.GetProps()) {
  schedule.Advance(0);
  if (schedule.outputInterval != 0) dialog.ShowSolverLayout();
  couplingFlags = CollectCouplingFlags(problem.GetProps());
  hasCircuit = problem.HasCircuit();
}

SolveContext::~SolveContext() {
  dialog.ShowSimpleLayout();
  if (problem.linkCount > 0) {
    const std::filesystem::path path = linked.GetFilePath();
    linked.Abort();
    RemoveQuietly(path);
  }
  // Raw results the driver did not commit (a failed solve) are dropped with their temporary
  // name, and so is a raw file an earlier solve left under the hand-over name: nothing follows
  // a failed solve. The last complete results file stays where it was.
  const bool failed = resultsOpened && !results.Committed();
  results.Discard();
  if (failed) RemoveQuietly(kv::post::StagedResultsPathOf(problem.pathName));
}

int SolveContext::Kind() const { return problem.kind; }

bool SolveContext::IsAxisymmetric() const { return problem.geometryClass == 1; }

double SolveContext::DepthFactor() const {
  return IsAxisymmetric() ? 1.0 : static_cast<double>(problem.zLength);
}

}  // namespace SolverSpace
