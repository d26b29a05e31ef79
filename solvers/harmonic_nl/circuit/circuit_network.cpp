/*
 * Turns a netlist into a nodal system, solves it together with the field's conductors, and carries
 * the voltages and currents back to the devices. The calls go in order: constructor, Build,
 * SplitBranch where a block needs a chain, Solve, ComputeBranchCurrents, FinishResults. Between
 * Build and Solve the caller gives each active block branch its port number. The steps share the
 * node and branch vectors and refer to entries by index, because splitting makes both vectors
 * grow. Merged nodes and branches stay in place as inactive entries, which lets FinishResults
 * restore them.
 */
#include "solvers/harmonic_nl/circuit/circuit_network.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "common/geometry_helpers.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"

namespace SolverSpaceEddyNL {

using SolverSpaceEddy::EvaluateValueText;
using SolverSpaceEddy::NetlistDevice;

namespace {
// The phase is in degrees and an empty one counts as 0: amplitude 2 with phase 90 gives 2i.
Complex PhasorOf(const NetlistDevice& d) {
  const double a = EvaluateValueText(d.value);
  const double p = d.phase.empty() ? 0.0 : EvaluateValueText(d.phase);
  return {a * kv::common::CosDeg(p), a * kv::common::SinDeg(p)};
}
}  // namespace

CircuitModel::CircuitModel(const SolverSpaceEddy::Netlist& netlist, double w, double lf) : omega(w), lengthFactor(lf) {
  std::map<std::int64_t, std::int32_t> numbers;
  for (const NetlistDevice& d : netlist.devices) {
    CircuitDevice c;
    c.type = d.type;
    for (int k = 0; k < 2; ++k) {
      // The range is checked before the cast to 32 bits and before Build sizes a table by the
      // highest node number.
      if (d.node[k] < 0 || d.node[k] > SolverSpaceEddy::kMaxCircuitNode)
        throw std::invalid_argument("The circuit has a node number out of range.");
      c.node[k] = static_cast<std::int32_t>(d.node[k]);
    }
    switch (d.type) {
      case 1: c.impedance += Complex(EvaluateValueText(d.value) / lf, 0); break;
      case 2: c.impedance += Complex(0, omega * EvaluateValueText(d.value) / lf); break;
      case 3: {
        const double cap = EvaluateValueText(d.value);
        // Either zero would make the reciprocal below divide by zero. The impedance then stays 0,
        // and the open flag keeps Build from taking the device for a short. Otherwise, omega 100,
        // capacitance 0.01 and length factor 2 give -0.5i.
        if (omega == 0 || cap == 0) c.open = true;
        else c.impedance -= Complex(0, 1 / (omega * cap) / lf);
        break;
      }
      // A voltage source has impedance 0, so Build merges it away and its voltage lives on in E1
      // of the branches moved.
      case 4: c.seriesVoltage = PhasorOf(d) / lf; break;
      case 5: c.injected = PhasorOf(d); break;
      // The impedance of 1 never enters the matrix: Solve takes the admittance of a block from G.
      case 6: c.impedance = {1, 0}; c.label = d.label; break;
      default: throw std::invalid_argument("The circuit has a device of an unknown type.");
    }
    devices.push_back(std::move(c));
  }
}

void CircuitModel::Build() {
  std::int32_t top = 0;
  for (const CircuitDevice& d : devices) top = std::max({top, d.node[0], d.node[1]});
  // The table first holds -1 for unused numbers and 0 for used ones, then the used ones get
  // consecutive indices: netlist nodes 0, 2 and 5 become 0, 1 and 2.
  netlistToNode.assign(static_cast<std::size_t>(top) + 1, -1);
  for (const CircuitDevice& d : devices)
    for (std::int32_t n : d.node) netlistToNode[static_cast<std::size_t>(n)] = 0;
  nodes.clear();
  for (std::size_t n = 0; n < netlistToNode.size(); ++n)
    if (netlistToNode[n] == 0) {
      netlistToNode[n] = static_cast<std::int32_t>(nodes.size());
      nodes.push_back({Complex(0, 0), true, static_cast<std::int32_t>(n)});
    }
  branches.clear();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const CircuitDevice& d = devices[i];
    CircuitBranch b;
    b.n1 = netlistToNode[static_cast<std::size_t>(d.node[0])];
    b.n2 = netlistToNode[static_cast<std::size_t>(d.node[1])];
    b.device = static_cast<std::int32_t>(i);
    // The open flag is tested before the impedance type is chosen, so a capacitor without current
    // is not merged as a short.
    b.type = d.type == 5 ? BranchType::currentSource : d.type == 6 ? BranchType::block : d.open ? BranchType::open : BranchType::impedance;
    b.Z = d.type == 5 ? Complex(0, 0) : d.impedance;
    b.E1 = d.seriesVoltage;
    b.E2 = d.injected;
    branches.push_back(std::move(b));
  }
  // Merging waits until all branches exist, since it rewires the others. The comparison with zero
  // is exact: a tiny impedance remains an ordinary branch, while an inductor at frequency 0 is
  // merged.
  for (std::size_t i = 0; i < branches.size(); ++i)
    if (branches[i].type == BranchType::impedance && branches[i].Z == Complex(0, 0)) MergeShortedBranch(static_cast<std::int32_t>(i));
}

// Removes node n2 of a branch without impedance. With E1 = 5 from node 1 to node 2, a branch from
// 2 to 3 becomes one from 1 to 3 with its E1 raised by 5.
void CircuitModel::MergeShortedBranch(std::int32_t bi) {
  CircuitBranch& b = branches[static_cast<std::size_t>(bi)];
  b.active = false;
  mergeQueue.push_back(bi);
  const std::int32_t n1 = b.n1, n2 = b.n2;
  // Earlier merges may already have joined both ends. Nothing is moved then, and the current is
  // later rebuilt as 0.
  if (n1 == n2) return;
  const Complex e = b.E1;
  const std::vector<std::pair<std::int32_t, int>> own = b.merged;
  std::vector<std::pair<std::int32_t, int>> moved;
  for (std::size_t k = 0; k < branches.size(); ++k) {
    CircuitBranch& o = branches[k];
    // Branches merged earlier keep their old end nodes, which FinishResults needs to restore them
    // in reverse order.
    if (static_cast<std::int32_t>(k) == bi || !o.active) continue;
    // V(n2) = V(n1) + E1 of b: a branch leaving n2 gains +E1 of b, one arriving there -E1.
    if (o.n1 == n2) {
      o.n1 = n1;
      o.E1 += e;
      moved.push_back({static_cast<std::int32_t>(k), +1});
    }
    // This is a separate test, not an alternative: a branch with both ends at n2 moves at both,
    // and its two voltage changes and signs cancel.
    if (o.n2 == n2) {
      o.n2 = n1;
      o.E1 -= e;
      moved.push_back({static_cast<std::int32_t>(k), -1});
    }
  }
  for (const auto& [k, s] : moved)
    for (const auto& [j, t] : own) branches[static_cast<std::size_t>(k)].merged.push_back({j, s * t});
  b.merged = moved;
  nodes[static_cast<std::size_t>(n2)].active = false;
}

// The given branch stays first in the chain and keeps its sources; the added ones have none. For
// count 3, a to b becomes a to x, x to y, y to b. Added branches start with port -1, and Solve
// throws for a block branch whose port is still unset.
std::vector<std::int32_t> CircuitModel::SplitBranch(std::int32_t bi, int count) {
  std::vector<std::int32_t> chain{bi};
  if (count < 2) return chain;
  const std::int32_t end = branches[static_cast<std::size_t>(bi)].n2;
  std::int32_t prev = bi;
  for (int k = 1; k < count; ++k) {
    const std::int32_t node = static_cast<std::int32_t>(nodes.size());
    nodes.push_back({Complex(0, 0), true, -1});
    branches[static_cast<std::size_t>(prev)].n2 = node;
    CircuitBranch nb;
    nb.n1 = node;
    nb.n2 = end;
    nb.device = branches[static_cast<std::size_t>(bi)].device;
    nb.type = branches[static_cast<std::size_t>(bi)].type;
    nb.split = true;
    branches.push_back(nb);
    prev = static_cast<std::int32_t>(branches.size() - 1);
    chain.push_back(prev);
  }
  return chain;
}

void CircuitModel::Ground() {
  // Parts are joined by branches that are neither open nor current sources, so every part
  // of the nodal system has a node of fixed potential and the system stays regular.
  std::vector<char> mark(nodes.size(), 0);
  for (;;) {
    std::int32_t start = -1;
    for (std::size_t n = 0; n < nodes.size(); ++n)
      if (nodes[n].active && !mark[n]) {
        start = static_cast<std::int32_t>(n);
        break;
      }
    if (start < 0) break;
    // The lowest-numbered node of each part is grounded. If nodes 0 and 1 are joined by a
    // resistor, 2 and 3 by another, and only a current source links the pairs, nodes 0 and 2 are
    // grounded.
    grounded.push_back(start);
    std::vector<std::int32_t> work{start};
    mark[static_cast<std::size_t>(start)] = 1;
    while (!work.empty()) {
      const std::int32_t n = work.back();
      work.pop_back();
      for (const CircuitBranch& b : branches) {
        if (!b.active || b.type == BranchType::currentSource || b.type == BranchType::open) continue;
        const std::int32_t other = b.n1 == n ? b.n2 : b.n2 == n ? b.n1 : -1;
        if (other >= 0 && !mark[static_cast<std::size_t>(other)]) {
          mark[static_cast<std::size_t>(other)] = 1;
          work.push_back(other);
        }
      }
    }
  }
  groundedOnce = true;
}

// Each equation balances the currents leaving a node, with known source currents moved to the
// right side. Grounded nodes are fixed at 0 and get no equation. G must be symmetric, because one
// half of the matrix is kept.
std::vector<Complex> CircuitModel::Solve(const std::vector<Complex>& I0, const std::vector<std::vector<Complex>>& G) {
  if (!groundedOnce) Ground();
  std::vector<std::int32_t> unknown(nodes.size(), -1);
  std::int32_t n = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const bool ground = std::find(grounded.begin(), grounded.end(), static_cast<std::int32_t>(k)) != grounded.end();
    if (nodes[k].active && !ground) unknown[k] = n++;
    nodes[k].V = 0;
  }
  ComplexGraph graph(n);
  std::vector<Complex> rhs(static_cast<std::size_t>(n), Complex(0, 0));
  const auto addRhs = [&](std::int32_t node, Complex v) {
    if (unknown[static_cast<std::size_t>(node)] >= 0) rhs[static_cast<std::size_t>(unknown[static_cast<std::size_t>(node)])] += v;
  };
  // The nodal matrix is symmetric: every ordered entry (i, j) is added, the graph keeps the
  // diagonal and the entries with i < j.
  const auto entry = [&](std::int32_t i, std::int32_t j, Complex v) {
    // A negative index is a grounded node: its row does not exist and its column would multiply a
    // zero potential.
    if (i < 0 || j < 0) return;
    if (i == j) graph.AddDiagonal(i, v);
    else if (i < j) graph.AddLink(i, j, v);
  };
  // y (V(c) - V(d)) leaving a and entering b.
  const auto stamp = [&](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, Complex y) {
    const std::int32_t ua = unknown[static_cast<std::size_t>(a)], ub = unknown[static_cast<std::size_t>(b)];
    const std::int32_t uc = unknown[static_cast<std::size_t>(c)], ud = unknown[static_cast<std::size_t>(d)];
    entry(ua, uc, y);
    entry(ua, ud, -y);
    entry(ub, uc, -y);
    entry(ub, ud, y);
  };
  std::vector<std::int32_t> portBranch(I0.size(), -1);
  for (std::size_t k = 0; k < branches.size(); ++k) {
    const CircuitBranch& b = branches[k];
    if (!b.active) continue;
    if (b.type == BranchType::open) continue;
    if (b.type == BranchType::currentSource) {
      // The source drives E2 through the branch from n1 to n2, so it enters n2 and leaves n1.
      addRhs(b.n2, b.E2);
      addRhs(b.n1, -b.E2);
    } else if (b.type == BranchType::block) {
      if (b.port < 0 || static_cast<std::size_t>(b.port) >= I0.size()) throw std::invalid_argument("A block device of the circuit has no conductor.");
      portBranch[static_cast<std::size_t>(b.port)] = static_cast<std::int32_t>(k);
    } else if (b.n1 != b.n2) {
      // The source part flows from n1 to n2: with Z = 2 and E1 = 10, s is 5, giving +5 at n2 and
      // -5 at n1.
      const Complex y = 1.0 / b.Z, s = y * (b.E1 + b.E2);
      addRhs(b.n2, s);
      addRhs(b.n1, -s);
      stamp(b.n1, b.n2, b.n1, b.n2, y);
    }
  }
  for (const std::int32_t b : portBranch)
    if (b < 0) throw std::invalid_argument("A conductor of the field has no block device in the circuit.");
  // Ports: I_k = I0_k + sum_m G_km (V(a_m) - V(b_m) + E1_m), leaving a_k.
  for (std::size_t k = 0; k < I0.size(); ++k) {
    const CircuitBranch& bk = branches[static_cast<std::size_t>(portBranch[k])];
    Complex inject = I0[k];
    // E1 of a port's branch is known, so its share of the current joins I0 on the right side: I0 =
    // 2, G = 0.5 and E1 = 4 inject 4.
    for (std::size_t m = 0; m < I0.size(); ++m) inject += G[k][m] * branches[static_cast<std::size_t>(portBranch[m])].E1;
    addRhs(bk.n1, -inject);
    addRhs(bk.n2, inject);
    for (std::size_t m = 0; m < I0.size(); ++m) {
      const CircuitBranch& bm = branches[static_cast<std::size_t>(portBranch[m])];
      // For k different from m this couples the nodes of two conductors that the circuit itself
      // may not join.
      stamp(bk.n1, bk.n2, bm.n1, bm.n2, G[k][m]);
    }
  }
  graph.Factorize();
  graph.Substitute(rhs);
  // Substitute leaves the solution in rhs. Grounded and merged nodes keep 0 for now; FinishResults
  // sets the merged ones.
  for (std::size_t k = 0; k < nodes.size(); ++k)
    if (unknown[k] >= 0) nodes[k].V = rhs[static_cast<std::size_t>(unknown[k])];
  std::vector<Complex> u(I0.size());
  for (std::size_t k = 0; k < I0.size(); ++k) {
    const CircuitBranch& b = branches[static_cast<std::size_t>(portBranch[k])];
    // The result follows port numbers, not branch order, so u[k] belongs to I0[k].
    u[k] = nodes[static_cast<std::size_t>(b.n1)].V - nodes[static_cast<std::size_t>(b.n2)].V + b.E1;
  }
  return u;
}

void CircuitModel::ComputeBranchCurrents(const std::vector<Complex>& portCurrents) {
  for (CircuitBranch& b : branches) {
    if (!b.active) continue;
    // Needs the potentials of the last Solve. A branch whose ends were merged together is left out
    // of the matrix but still gets its current here: E1 = 6 and Z = 3 give 2.
    b.U = nodes[static_cast<std::size_t>(b.n1)].V - nodes[static_cast<std::size_t>(b.n2)].V + b.E1;
    if (b.type == BranchType::currentSource) b.I = b.E2;
    else if (b.type == BranchType::open) b.I = 0;
    else if (b.type == BranchType::block) b.I = b.port >= 0 && static_cast<std::size_t>(b.port) < portCurrents.size() ? portCurrents[static_cast<std::size_t>(b.port)] : Complex(0, 0);
    else b.I = (b.U + b.E2) / b.Z;
  }
}

void CircuitModel::FinishResults() {
  // All parts of a split chain name the same device, so only its first branch reports the current.
  for (const CircuitBranch& b : branches)
    if (b.active && !b.split) devices[static_cast<std::size_t>(b.device)].injected = b.I;
  // Merged branches, the last first: the removed node lies E1 above n1; the current is the
  // sum of the moved branches' currents.
  for (auto it = mergeQueue.rbegin(); it != mergeQueue.rend(); ++it) {
    CircuitBranch& b = branches[static_cast<std::size_t>(*it)];
    // A later merge may have removed this branch's n1, so the reverse order restores that node
    // before it is read here.
    nodes[static_cast<std::size_t>(b.n2)].V = nodes[static_cast<std::size_t>(b.n1)].V + b.E1;
    Complex sum = 0;
    // Moved branches that left the removed node count positive, those arriving negative: 3 leaving
    // and 1 arriving give 2. Their own currents are already known, whether active or merged later.
    for (const auto& [k, s] : b.merged) sum += static_cast<double>(s) * branches[static_cast<std::size_t>(k)].I;
    b.I = sum;
    devices[static_cast<std::size_t>(b.device)].injected = sum;
  }
  for (CircuitDevice& d : devices) {
    const CircuitNode& a = nodes[static_cast<std::size_t>(netlistToNode[static_cast<std::size_t>(d.node[0])])];
    const CircuitNode& c = nodes[static_cast<std::size_t>(netlistToNode[static_cast<std::size_t>(d.node[1])])];
    // This is the difference between the device's terminals, without E1. A voltage source of 10
    // with length factor 2 has E1 = 5 and reads -10 here.
    d.voltage = (a.V - c.V) * lengthFactor;
  }
}

}  // namespace SolverSpaceEddyNL
