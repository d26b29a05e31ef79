#include "solvers/common/skeleton/solve_context.h"

#include <system_error>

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
  const std::filesystem::path resultsPath = results.GetFilePath();
  if (status != 0) {
    results.Abort();
    if (resultsOpened) RemoveQuietly(resultsPath);  // never a file another solve holds
  } else {
    try {
      results.Close();
    } catch (...) {
      // the driver has flushed a completed file; a late close failure leaves it as written
    }
  }
}

int SolveContext::Kind() const { return problem.kind; }

bool SolveContext::IsAxisymmetric() const { return problem.geometryClass == 1; }

double SolveContext::DepthFactor() const {
  return IsAxisymmetric() ? 1.0 : static_cast<double>(problem.zLength);
}

}  // namespace SolverSpace
