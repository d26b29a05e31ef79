/*
 * Solves an electric circuit together with the field problem whose conductors it feeds. Netlist
 * records become elements with one branch each, branches of zero impedance are folded into their
 * neighbours, and conductors are then bound to the type 6 branches. A coupled solve refreshes the
 * sources, factors a nodal matrix and alternates circuit solves with field passes until the node
 * currents agree. The steps communicate through working values kept on the nodes, branches and
 * conductors, so their order matters. Once a solve is done, branch currents must be updated before
 * the results are collected, and the next time step reads them as its history.
 */
#include "solvers/common/circuit/solver_circuit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>

#include "circuit/netlist/circuit_netlist.h"
#include "core/formula/formula.h"
#include "core/progress/exception.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/conductors/conductor_iteration.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"

namespace SolverSpace {

namespace {

inline constexpr double kInverseTwoPi = 1 / (2 * std::numbers::pi);
inline constexpr int kMsgNotFactorisable = 3111;

double EvaluateText(const std::string& text, double t) {
  std::unique_ptr<Formula> f(Formula::Create(text.c_str()));
  if (!f) throw std::bad_alloc();
  f->Compile();
  // The point is set to the origin first, so a text that uses coordinates does not depend on
  // whatever point was set before.
  SetFormulaPoint(0, 0);
  const double v = f->EvaluateAt(t);
  if (!std::isfinite(v)) RaiseMessageText(kMsgSolutionNotFinite);
  return v;
}

bool SameNameIgnoringCase(const std::string& a, const char* b) {
  // The element name is cut to 16 characters but the label name is not: a 20-character element
  // name matches a label that holds its first 16.
  const std::string x = a.substr(0, 16);
  std::string y(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i]))) return false;
  return true;
}

/// A branch whose conductance enters the matrix.
bool Conducts(const CircuitBranch& b) { return b.active && !b.open && b.Z != -1 && b.Z != 0 && b.start != b.end; }

}  // namespace

// An exclusive bound on node numbers: 3 records give 8, so 0 to 7 are accepted. It keeps one wild
// number in a netlist from sizing the node arrays, and the 64-bit arithmetic keeps the product
// from overflowing.
std::int64_t CircuitNodeLimit(std::size_t records) { return 2 * static_cast<std::int64_t>(records) + 2; }

// ---------------------------------------------------------------------------------------------
// Model

void SolverCircuit::AddCircuitBranches() {
  nodes.assign(nodeVoltages.size(), CircuitSolverNode{});
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].circuitNode = static_cast<std::int32_t>(i);
  branches.clear();
  merges.clear();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    CircuitModelElement& e = elements[i];
    CircuitBranch b;
    b.start = e.node0;
    b.end = e.node1;
    b.element = static_cast<std::int32_t>(i);
    b.Z = e.Z;
    b.E = e.E;
    b.J = e.J;
    b.open = e.open;
    // Sources are kept as element and sign rather than as a value, so a voltage that changes with
    // time can be evaluated again after merging has moved it to other branches.
    if (e.timeVoltageSource) b.sources.emplace_back(static_cast<std::int32_t>(i), 1);
    e.branch = static_cast<std::int32_t>(branches.size());
    branches.push_back(std::move(b));
  }
  // Merging rewires other branches, so it waits until the whole list exists.
  for (std::size_t i = 0; i < branches.size(); ++i)
    if (branches[i].Z == 0 && !branches[i].open) MergeShortedBranch(static_cast<std::int32_t>(i));
}

// Fuses the end node into the start node and moves the branch's voltage onto its neighbours. With
// E = 5 the end lies 5 above the start, so a neighbour that started at the end node now starts at
// the start node with E raised by 5, and one that ended there has E lowered by 5. A neighbour with
// both ends there gets both changes, which cancel.
void SolverCircuit::MergeShortedBranch(std::int32_t index) {
  CircuitBranch& b = branches[static_cast<std::size_t>(index)];
  b.active = false;
  const std::int32_t s = b.start, e = b.end;
  if (s == e) return;
  CircuitMerge merge;
  merge.branch = index;
  for (std::size_t k = 0; k < branches.size(); ++k) {
    CircuitBranch& o = branches[k];
    if (static_cast<std::int32_t>(k) == index || !o.active) continue;  // merged branches left their nodes
    for (int end = 0; end < 2; ++end) {
      std::int32_t& node = end == 0 ? o.start : o.end;
      if (node != e) continue;
      node = s;
      const int g = end == 0 ? 1 : -1;
      // Remembers which end was moved, because CircuitResults later derives this branch's current
      // from the currents of the moved ones.
      merge.moved.emplace_back(static_cast<std::int32_t>(k), end == 0);
      o.E += g * b.E;
      for (const auto& [element, sign] : b.sources) o.sources.emplace_back(element, g * sign);
    }
  }
  nodes[static_cast<std::size_t>(e)].active = false;
  merges.push_back(std::move(merge));
}

// Turns one branch into n in series through new nodes: for n = 3, s-e becomes s-a, a-b, b-e. The
// original stays first in the chain. Indices are returned rather than pointers because push_back
// can relocate the branches.
std::vector<std::int32_t> SolverCircuit::SplitSeriesBranch(std::int32_t index, std::int32_t n) {
  std::vector<std::int32_t> chain{index};
  if (n <= 1) return chain;
  const std::int32_t end = branches[static_cast<std::size_t>(index)].end;
  for (std::int32_t i = 1; i < n; ++i) {
    CircuitSolverNode node;
    nodes.push_back(node);
    const auto added = static_cast<std::int32_t>(nodes.size()) - 1;
    branches[static_cast<std::size_t>(chain.back())].end = added;
    CircuitBranch b;
    b.split = true;
    b.start = added;
    b.end = end;
    branches.push_back(b);
    chain.push_back(static_cast<std::int32_t>(branches.size()) - 1);
  }
  return chain;
}

void SolverCircuit::UpdateCircuitSources(double t, double dt) {
  // Clears the sums that the conductor loads and BuildCircuitMatrix add to with +=, so this must
  // run before either of them in each solve.
  for (CircuitSolverNode& n : nodes)
    if (n.active) n.z = n.previousZ = n.v = n.previousV = n.V = n.diagonal = 0;
  for (CircuitBranch& b : branches) {
    b.E = 0;
    b.H = 0;
    if (b.element >= 0) {
      const CircuitModelElement& e = elements[static_cast<std::size_t>(b.element)];
      // Backward Euler: the inductor acts as an impedance L/dt with a history voltage from the
      // previous current. L = 0.01, dt = 0.001 and I = 2 give Z = 10 and H = 20; a voltage of 5
      // then yields (5 + 20) / 10 = 2.5, a rise of 0.5 in one step.
      if (e.inductance != 0 && dt > 0) {
        b.Z = e.inductance / dt;
        b.H = b.Z * b.I;
      }
      if (e.capacitance != 0) {
        // A capacitor without a time step holds its charge: it conducts nothing.
        b.open = !(dt > 0);
        if (dt > 0) {
          // The capacitor likewise: C = 0.002 and dt = 0.001 give Z = 0.5, and a voltage going
          // from 3 to 4 yields (4 - 3) / 0.5 = 2. The b.U read here must still be that of the
          // previous step.
          b.Z = dt / e.capacitance;
          b.H = -b.U;
        }
      }
      if (e.currentSource) b.J = EvaluateText(e.valueText, t);
    }
    for (const auto& [element, sign] : b.sources) {
      const CircuitModelElement& e = elements[static_cast<std::size_t>(element)];
      // Voltages are handled per unit of depthFactor, as resistances are, so currents come out
      // unscaled: 10 V over 4 ohm at a factor of 2 is 5 over 2, still 2.5 A. CircuitResults
      // multiplies the voltages back.
      if (e.timeVoltageSource) b.E += sign * EvaluateText(e.valueText, t) / depthFactor;
    }
  }
}

void SolverCircuit::BuildCircuitMatrix() {
  for (CircuitBranch& b : branches) {
    // An impedance of -1 marks a current source. Its J leaves the start node and enters the end
    // node, and it adds no conductance.
    if (b.Z == -1) {
      nodes[static_cast<std::size_t>(b.end)].z += b.J;
      nodes[static_cast<std::size_t>(b.start)].z -= b.J;
    } else if (Conducts(b)) {
      const double g = 1 / b.Z;
      // A voltage in series with an impedance acts as the current (E + H) / Z driven from start to
      // end, the same direction as a current source.
      nodes[static_cast<std::size_t>(b.end)].z += (b.E + b.H) * g;
      nodes[static_cast<std::size_t>(b.start)].z -= (b.E + b.H) * g;
      nodes[static_cast<std::size_t>(b.start)].diagonal += g;
      nodes[static_cast<std::size_t>(b.end)].diagonal += g;
    }
  }
  if (!referencesChosen) {
    // One reference node of voltage 0 per connected part, kept for the whole solve. Parts
    // joined only by current sources or open capacitors are parts of their own (else the
    // matrix would be singular).
    referencesChosen = true;
    std::vector<char> marked(nodes.size(), 0);
    for (std::size_t first = 0; first < nodes.size(); ++first) {
      // Merged nodes are already inactive and are passed over. A node number that no branch uses
      // forms a part of its own and becomes its own reference, so it leaves no empty row in the
      // matrix.
      if (!nodes[first].active || marked[first]) continue;
      nodes[first].z = 0;
      // An inactive node gets no row and SolveCircuitMatrix does not write its voltage, which is
      // how the reference stays fixed.
      nodes[first].active = false;
      std::vector<std::int32_t> stack{static_cast<std::int32_t>(first)};
      marked[first] = 1;
      while (!stack.empty()) {
        const std::int32_t n = stack.back();
        stack.pop_back();
        for (const CircuitBranch& b : branches) {
          if (!b.active || b.open || b.Z == -1) continue;
          std::int32_t other = -1;
          if (b.start == n) other = b.end;
          if (b.end == n) other = b.start;
          if (other >= 0 && !marked[static_cast<std::size_t>(other)]) {
            marked[static_cast<std::size_t>(other)] = 1;
            stack.push_back(other);
          }
        }
      }
    }
  }
  for (CircuitSolverNode& n : nodes)
    if (!n.active) n.z = 0;
  matrixNodes.clear();
  std::vector<std::int32_t> row(nodes.size(), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].active) {
      row[i] = static_cast<std::int32_t>(matrixNodes.size());
      matrixNodes.push_back(static_cast<std::int32_t>(i));
    }
  const std::size_t n = matrixNodes.size();
  factor.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) factor[i * n + i] = nodes[static_cast<std::size_t>(matrixNodes[i])].diagonal;
  for (const CircuitBranch& b : branches) {
    if (!Conducts(b)) continue;
    const std::int32_t r = row[static_cast<std::size_t>(b.start)], c = row[static_cast<std::size_t>(b.end)];
    // A branch to a reference node has no off-diagonal entry, since that voltage is 0; its
    // conductance is already in the other node's diagonal.
    if (r < 0 || c < 0) continue;
    factor[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(c)] -= 1 / b.Z;
    factor[static_cast<std::size_t>(c) * n + static_cast<std::size_t>(r)] -= 1 / b.Z;
  }
  // LDL^T in place: the strict lower part holds L, the diagonal the inverse pivots.
  for (std::size_t k = 0; k < n; ++k) {
    double d = factor[k * n + k];
    for (std::size_t j = 0; j < k; ++j) d -= factor[k * n + j] * factor[k * n + j] * factor[j * n + j];
    // The negated comparison rejects NaN as well as zero and negative pivots.
    if (!(d > 0) || !std::isfinite(d)) RaiseMessageText(kMsgNotFactorisable);
    const double dk = d;
    factor[k * n + k] = 1 / d;
    for (std::size_t i = k + 1; i < n; ++i) {
      double s = factor[i * n + k];
      for (std::size_t j = 0; j < k; ++j) s -= factor[i * n + j] * factor[k * n + j] / factor[j * n + j];
      factor[i * n + k] = s / dk;
    }
  }
}

// Takes the right-hand side from v and writes the solution to V, leaving v and z untouched because
// the coupling iteration still needs them. The factor can therefore be reused for each pass.
void SolverCircuit::SolveCircuitMatrix() {
  const std::size_t n = matrixNodes.size();
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = nodes[static_cast<std::size_t>(matrixNodes[i])].v;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) x[i] -= factor[i * n + j] * x[j];
  // The stored diagonal is already inverted, hence a multiplication.
  for (std::size_t i = 0; i < n; ++i) x[i] *= factor[i * n + i];
  // The transposed factor is read from the lower part by swapping the indices. Testing before
  // decrementing lets the unsigned counter reach row 0 without wrapping round.
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = i + 1; j < n; ++j) x[i] -= factor[j * n + i] * x[j];
  for (std::size_t i = 0; i < n; ++i) nodes[static_cast<std::size_t>(matrixNodes[i])].V = x[i];
}

void SolverCircuit::UpdateBranchCurrents(double dt) {
  for (CircuitBranch& b : branches) {
    // Neither kind has a current to derive from an impedance: a current source keeps its given J,
    // and a merged branch gets its current in CircuitResults.
    if (b.Z == 0 || b.Z == -1) continue;
    if (b.open) {
      b.I = 0;
      // An open branch carries no current, but its voltage is still recorded, because a capacitor
      // needs it as history in the next time step.
      b.U = nodes[static_cast<std::size_t>(b.start)].V - nodes[static_cast<std::size_t>(b.end)].V + b.E;
      continue;
    }
    b.U = nodes[static_cast<std::size_t>(b.start)].V - nodes[static_cast<std::size_t>(b.end)].V + b.E;
    double I = (b.U + b.H) / b.Z;
    if (b.conductor) {
      I += b.conductor->m;
      if (dt > 0) I -= b.Q / dt;
      b.Q = dt * b.conductor->m;
    }
    b.I = I;
  }
}

std::vector<float> SolverCircuit::CircuitResults() {
  std::fill(nodeVoltages.begin(), nodeVoltages.end(), 0.0);
  std::vector<double> V(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) V[i] = nodes[i].V;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].circuitNode >= 0) nodeVoltages[static_cast<std::size_t>(nodes[i].circuitNode)] = V[i];
  for (CircuitBranch& b : branches) {
    if (b.Z == 0) continue;
    if (b.Z != -1) b.J = b.I;
    if (b.element >= 0) elements[static_cast<std::size_t>(b.element)].current = b.J;
  }
  // Merges are undone in reverse. If node 1 was merged into 0 and then 0 into 3, the voltage of 0
  // must be restored from 3 before that of 1 can be found. The same order makes the current of a
  // branch merged later available to an earlier one.
  for (auto m = merges.rbegin(); m != merges.rend(); ++m) {
    CircuitBranch& b = branches[static_cast<std::size_t>(m->branch)];
    const std::size_t s = static_cast<std::size_t>(b.start), e = static_cast<std::size_t>(b.end);
    V[e] = V[s] + b.E;
    double J = 0;
    // What flows through the merged branch is what leaves its end node: a neighbour starting there
    // with 3 A and one ending there with 1 A give 3 - 1 = 2 A.
    for (const auto& [k, startEnd] : m->moved) J += startEnd ? branches[static_cast<std::size_t>(k)].J : -branches[static_cast<std::size_t>(k)].J;
    b.J = J;
    if (b.element >= 0) elements[static_cast<std::size_t>(b.element)].current = J;
    if (nodes[e].circuitNode >= 0) nodeVoltages[static_cast<std::size_t>(nodes[e].circuitNode)] = V[e];
  }
  std::vector<float> out;
  out.reserve(elements.size() * 2);
  for (const CircuitModelElement& e : elements) {
    // The result holds two numbers per element in netlist order, the voltage from node0 to node1
    // and then the current.
    out.push_back(static_cast<float>((nodeVoltages[static_cast<std::size_t>(e.node0)] -
                                      nodeVoltages[static_cast<std::size_t>(e.node1)]) * depthFactor));
    out.push_back(static_cast<float>(e.current));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Building and binding

void CreateSolverCircuit(SolveContext& ctx) {
  // The old circuit goes first, so a problem without one is left with a null pointer, which
  // binding and the branch current update test for.
  ctx.circuit.reset();
  if (!ctx.hasCircuit) return;
  CircuitNetlist netlist;
  // The netlist's open has told the user why the file does not load.
  if (!netlist.LoadForProblem(ctx.problem.GetProps())) throw kv::lib::Exception::Cancelled();
  ctx.circuit = BuildSolverCircuit(netlist, ctx.DepthFactor(), ctx.IsAxisymmetric());
}

std::unique_ptr<SolverCircuit> BuildSolverCircuit(const CircuitNetlist& netlist, double depthFactor, bool axisymmetric) {
  auto model = std::make_unique<SolverCircuit>();
  SolverCircuit& c = *model;
  c.depthFactor = depthFactor;
  c.axisymmetric = axisymmetric;
  const double Lf = c.depthFactor;
  const std::int64_t limit = CircuitNodeLimit(netlist.records.size());
  std::int64_t nodeCount = 0;
  // Node numbers are checked before anything is allocated, since later code indexes the nodes with
  // them directly. The array covers the highest number: nodes 0 and 3 give 4 entries, with 1 and 2
  // unused.
  for (const CircuitElementTexts& r : netlist.records)
    for (std::int64_t k : {std::int64_t{r.node0}, std::int64_t{r.node1}}) {
      if (k < 0 || k >= limit) RaiseMessageText(kMsgCircuitNodeIndex, std::to_string(k));
      nodeCount = std::max(nodeCount, k + 1);
    }
  c.nodeVoltages.assign(static_cast<std::size_t>(nodeCount), 0.0);
  for (const CircuitElementTexts& r : netlist.records) {
    CircuitModelElement e;
    e.type = r.type;
    e.node0 = r.node0;
    e.node1 = r.node1;
    switch (r.type) {
      case 1: e.Z = EvaluateText(r.value, 0) / Lf; break;
      case 2:
        e.inductance = EvaluateText(r.value, 0) / Lf;
        e.Z = e.inductance;
        break;
      case 3:
        // Multiplied where resistance and inductance are divided, because a capacitor's impedance
        // falls as its capacitance grows. The Z set next is a placeholder that
        // UpdateCircuitSources replaces when there is a time step.
        e.capacitance = EvaluateText(r.value, 0) * Lf;
        e.Z = e.capacitance;
        // A capacitor of 0 F is an open circuit, never a short.
        e.open = e.capacitance == 0;
        break;
      case 4:
        e.timeVoltageSource = true;
        e.E = EvaluateText(r.value, 0) / Lf;
        e.valueText = r.value;
        break;
      case 5:
        e.Z = -1;
        e.currentSource = true;
        e.J = EvaluateText(r.value, 0);
        e.valueText = r.value;
        break;
      case 6:
        // A placeholder that is neither 0 nor -1, so the branch is not merged or taken for a
        // current source. SolveWithCircuit replaces it with a value from the bound conductor's
        // weight.
        e.Z = 1;
        e.name = r.label;
        break;
      default: break;
    }
    c.elements.push_back(std::move(e));
  }
  c.AddCircuitBranches();
  return model;
}

void BindConductorsToCircuit(SolveContext& ctx) {
  if (!ctx.circuit) return;
  SolverCircuit& c = *ctx.circuit;
  for (BlockLabelRecord& label : ctx.blockLabels) {
    std::vector<ConductorRecord*> group;
    for (ConductorRecord& r : ctx.conductors)
      if (r.label == &label && r.TakesPart()) group.push_back(&r);
    if (group.empty()) continue;
    std::int32_t found = -1;
    // The search ends at the first type 6 element of that name, so a later duplicate stays
    // unbound.
    for (std::size_t b = 0; b < c.branches.size() && found < 0; ++b) {
      const std::int32_t e = c.branches[b].element;
      if (e >= 0 && c.elements[static_cast<std::size_t>(e)].type == 6 &&
          SameNameIgnoringCase(c.elements[static_cast<std::size_t>(e)].name, label.name))
        found = static_cast<std::int32_t>(b);
    }
    if (found < 0) RaiseMessageText(kMsgCircuitNoFieldElement, std::string(label.name));
    std::vector<std::int32_t> chain{found};
    // Conductors of a separate label are put in series, one branch each, so they carry the same
    // circuit current. Otherwise the chain has one entry and the whole group shares it.
    if (label.flags & BlockLabelFlag::kSeparate)
      chain = c.SplitSeriesBranch(found, static_cast<std::int32_t>(group.size()));
    for (std::size_t i = 0; i < group.size(); ++i) {
      CircuitBranch& b = c.branches[static_cast<std::size_t>(chain[std::min(i, chain.size() - 1)])];
      group[i]->branch = &b;
      b.conductor = group[i];
    }
  }
  // Branch pointers stay valid: no branch is added after binding.
}

// ---------------------------------------------------------------------------------------------
// Coupling iteration

namespace {

CircuitBranch& BranchOf(const ConductorRecord& r) { return *static_cast<CircuitBranch*>(r.branch); }

// In axisymmetric problems conductor currents carry a factor of 1 / 2π. Multiplied by the weight
// it equals 1 / Z of the bound branch, whose Z is set to 2π / weight, so the two must change
// together.
double ConductorScale(const SolveContext& ctx) { return ctx.IsAxisymmetric() ? kInverseTwoPi : 1.0; }

void ConductorCurrentsFromCircuit(SolveContext& ctx, int mode) {
  SolverCircuit& c = *ctx.circuit;
  const double s = ConductorScale(ctx);
  for (ConductorRecord& r : ctx.conductors) {
    if (!r.branch) continue;
    const CircuitBranch& b = BranchOf(r);
    const double dv = c.nodes[static_cast<std::size_t>(b.start)].V - c.nodes[static_cast<std::size_t>(b.end)].V;
    const double I = s * r.weight * (dv + (mode != 0 ? b.E : 0.0));
    r.z = r.v = I;
  }
  PrepareConductorLoads(ctx, mode);
  if (mode < 0)
    for (ConductorRecord& r : ctx.conductors) {
      if (!r.branch) continue;
      const CircuitBranch& b = BranchOf(r);
      // PrepareConductorLoads may change z while v keeps the value from before, so the difference
      // is what the preparation added. It goes into the node sums ahead of the matrix build.
      c.nodes[static_cast<std::size_t>(b.start)].z += r.z - r.v;
      c.nodes[static_cast<std::size_t>(b.end)].z -= r.z - r.v;
    }
}

}  // namespace

void UpdateConductorCircuitValues(SolveContext& ctx) {
  SolverCircuit& c = *ctx.circuit;
  MeasureConductorCurrents(ctx);
  // Several conductors can meet at one node, so the sums are cleared once and then accumulated,
  // positive at the start node and negative at the end node.
  for (CircuitSolverNode& n : c.nodes) n.m = 0;
  const double k = ConductorScale(ctx);
  for (ConductorRecord& r : ctx.conductors) {
    if (!r.branch) continue;
    const CircuitBranch& b = BranchOf(r);
    c.nodes[static_cast<std::size_t>(b.start)].m += r.m;
    c.nodes[static_cast<std::size_t>(b.end)].m -= r.m;
  }
  for (ConductorRecord& r : ctx.conductors) {
    if (!r.branch) continue;
    const CircuitBranch& b = BranchOf(r);
    r.z = (c.nodes[static_cast<std::size_t>(b.start)].V - c.nodes[static_cast<std::size_t>(b.end)].V + b.E) * r.weight * k;
  }
}

void UpdateBranchCurrents(SolveContext& ctx) {
  if (ctx.circuit) ctx.circuit->UpdateBranchCurrents(ctx.TimeStep());
}

void SolveWithCircuit(SolveContext& ctx, double outerTolerance, double equationTolerance,
                      const std::function<void()>& afterLastSolve) {
  SolverCircuit& c = *ctx.circuit;
  c.UpdateCircuitSources(ctx.CurrentTime(), ctx.TimeStep());
  for (ConductorRecord& r : ctx.conductors)
    if (r.branch || (r.label && r.label->HasConductivity())) r.z = 0;
  int active = 0;
  for (const ConductorRecord& r : ctx.conductors) active += r.TakesPart() ? 1 : 0;
  int separateLabels = 0;
  for (const BlockLabelRecord& l : ctx.blockLabels)
    if ((l.flags & BlockLabelFlag::kSeparate) && !(l.flags & BlockLabelFlag::kTotalSource)) ++separateLabels;
  const int n = 1 + active - separateLabels;
  // The estimate of coupling passes handed to the guard: three participating conductors and one
  // separate label give n = 3 and d = 5.
  const int d = n <= 1 ? n : n + 2;

  ConductorCurrentsFromCircuit(ctx, -1);
  SolveFieldPass(ctx, equationTolerance);
  UpdateConductorCircuitValues(ctx);
  // The real impedances must be in place before the matrix is built from them. A zero weight is
  // skipped because it would divide by zero.
  for (ConductorRecord& r : ctx.conductors)
    if (r.branch && r.weight != 0) BranchOf(r).Z = (c.axisymmetric ? 2 * std::numbers::pi : 1.0) / r.weight;
  c.BuildCircuitMatrix();
  ctx.freshLayer = false;

  const auto finish = [&]() {
    if (afterLastSolve) afterLastSolve();
    UpdateConductorCircuitValues(ctx);
  };
  double sum = 0;
  for (CircuitSolverNode& node : c.nodes) {
    if (!node.active) continue;
    // What the sources push into the node less what the conductors were measured to take. If this
    // is zero at each active node, the field pass already made is the final one.
    const double r = node.z - node.m;
    node.z = node.v = r;
    sum += r * r;
  }
  if (sum == 0) {
    finish();
    return;
  }
  const auto responsePass = [&]() {
    c.SolveCircuitMatrix();
    const double s = ConductorScale(ctx);
    for (ConductorRecord& r : ctx.conductors) {
      if (!r.branch) continue;
      const CircuitBranch& b = BranchOf(r);
      // E is left out on purpose: the iteration needs the response to v alone, which is linear in
      // v, and the sources are already in the starting residual.
      r.z = r.v = s * r.weight * (c.nodes[static_cast<std::size_t>(b.start)].V - c.nodes[static_cast<std::size_t>(b.end)].V);
    }
    PrepareConductorLoads(ctx, 0);
    SolveFieldPass(ctx, equationTolerance);
    UpdateConductorCircuitValues(ctx);
  };
  responsePass();
  double total = 0;
  for (CircuitSolverNode& node : c.nodes) {
    if (!node.active) continue;
    // The first guess is the residual itself. The coupled system answers it with z + m instead of
    // z, so m is the remaining error, and its squared length is what later passes are measured
    // against.
    node.v = node.m;
    total += node.m * node.m;
  }
  double gamma = 0, previousRho = 1;
  // Two field passes have been made by now, so the first one in the loop is the third.
  int pass = 3;
  CouplingGuard guard(d, pass);
  if (total != 0) {
    while (true) {
      responsePass();
      double rho = 0, vm = 0;
      for (const CircuitSolverNode& node : c.nodes)
        if (node.active) {
          rho += node.V * node.v;
          vm += node.V * node.m;
        }
      const double cc = gamma * rho / previousRho;
      // Conjugate gradients in three-term form. Take one node with unit conductance whose
      // conductors answer m = 0.5 v, and a residual of 1: z = 1 and v = 0.5 give rho = 0.25, vm =
      // 0.125 and gamma = 1.5. Then z becomes 1 - 0.5 / 1.5 = 2/3 and v becomes 0, and 2/3 + 0.5 *
      // 2/3 is indeed 1.
      gamma = vm / rho + 1 - cc;
      if (!std::isfinite(gamma) || gamma == 0) RaiseMessageText(kMsgCircuitNotConverged, pass);
      double sumNew = 0;
      for (CircuitSolverNode& node : c.nodes) {
        if (!node.active) continue;
        const double zNew = node.z - (node.v - cc * (node.z - node.previousZ)) / gamma;
        node.previousZ = node.z;
        node.z = zNew;
        const double vNew = node.v - ((node.v + node.m) - cc * (node.v - node.previousV)) / gamma;
        node.previousV = node.v;
        node.v = vNew;
        sumNew += vNew * vNew;
      }
      previousRho = rho;
      // A ratio of squared lengths: a tolerance of 1e-6 asks for an error 1000 times smaller than
      // the first one.
      const double ratio = sumNew / total;
      // NaN never counts as converged.
      if (std::isfinite(ratio) && !(ratio > outerTolerance)) break;
      // Conjugate gradients end within the estimate in exact arithmetic; beyond it the
      // iteration goes on only while it still gains, up to a hard limit.
      if (guard.Fails(pass, ratio)) RaiseMessageText(kMsgCircuitNotConverged, pass);
      ++pass;
    }
  }
  // The iteration worked on node currents, so z still has to go through the matrix once to become
  // voltages. The last field pass then runs with the source voltages included.
  for (CircuitSolverNode& node : c.nodes)
    if (node.active) node.v = node.z;
  c.SolveCircuitMatrix();
  ConductorCurrentsFromCircuit(ctx, 1);
  SolveFieldPass(ctx, equationTolerance);
  finish();
}

}  // namespace SolverSpace
