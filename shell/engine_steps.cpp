#include "shell/engine_steps.h"

#include <mutex>
#include <utility>

#include "circuit/netlist/circuit_netlist.h"
#include "post/processing/general_post.h"
#include "post/processing/harmonic/ac_post.h"
#include "post/processing/linked/linked_input.h"
#include "post/processing/stress/stress_post.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"
#include "solvers/stress/solver/stress_solver.h"
#include "solver3d/es/solve3d_road.h"

namespace kv::shell {
namespace {

// The AC solver reads its circuit through a netlist interface of its own; the circuit document's
// netlist (the editor's format and node numbering) fills it.
bool LoadEddyNetlist(const CProblemDoc& problem, SolverSpaceEddy::Netlist& out) {
  const ProblemProps& props = problem.GetProps();
  if (!props.HasCircuit()) return false;
  CircuitNetlist netlist;
  if (!ReadCircuitFile(props.GetCircuitPath(), netlist)) return false;
  out.devices.clear();
  for (const CircuitElementTexts& r : netlist.records) {
    SolverSpaceEddy::NetlistDevice d;
    d.type = r.type;
    d.node[0] = r.node0;
    d.node[1] = r.node1;
    d.label = r.label;
    d.value = r.value;
    d.phase = r.phase;
    out.devices.push_back(std::move(d));
  }
  return true;
}

}  // namespace

void RegisterEngineSteps() {
  // Once per process: steps a caller puts into the table afterwards (a test's fakes) stay.
  static std::once_flag once;
  std::call_once(once, [] {
    SolverSpace::RegisterScalarSolver();
    SolverSpaceNL::RegisterNonlinearSolver();
    SolverSpaceStress::RegisterStressSolver();
    SolverSpaceEddy::RegisterHarmonicSolver();
    SolverSpaceEddyNL::RegisterHarmonicNonlinearSolver();
    SolverSpaceEddy::SetNetlistLoader(&LoadEddyNetlist);
    kv::post::InstallGeneralResultsSteps();
    kv::post::InstallStressResultsSteps();
    kv::post::InstallAcResultsSteps();
    kv::post::InstallLinkedInputSteps();
    kv::solver::RegisterSolve3DStep();
  });
}

}  // namespace kv::shell
