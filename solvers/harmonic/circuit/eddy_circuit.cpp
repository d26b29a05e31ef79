/*
 * Turns a netlist into complex elements, solver nodes and branches, and solves their nodal
 * equations together with the field's conductors. The constructor builds and merges the graph,
 * BindConductors ties field elements to conductor numbers, Solve finds the node voltages and
 * UpdateResults derives branch and element results. That order matters: Solve reads the conductor
 * numbers, and UpdateResults reads the voltages Solve left in the nodes. Throughout, a branch
 * voltage is V(from) - V(to) + E, and the signs of the merging and of the right-hand side follow
 * from it.
 */
#include "solvers/harmonic/circuit/eddy_circuit.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <strings.h>

#include "common/geometry_helpers.h"
#include "core/formula/formula.h"

namespace SolverSpaceEddy {

namespace {

// A function-local static is built on first use, so a loader can be installed even while other
// files' globals are still being initialised.
std::mutex& LoaderMutex() {
  static std::mutex m;
  return m;
}
NetlistLoader& Loader() {
  static NetlistLoader loader;
  return loader;
}

// An empty phase counts as 0 degrees without reaching the evaluator. Amplitude 10 at phase 90
// gives 0 + 10i, up to rounding.
Complex PhasorFromTexts(const NetlistDevice& d) {
  const double a = EvaluateValueText(d.value);
  const double p = d.phase.empty() ? 0.0 : EvaluateValueText(d.phase);
  return {a * kv::common::CosDeg(p), a * kv::common::SinDeg(p)};
}

}  // namespace

NetlistLoader SetNetlistLoader(NetlistLoader loader) {
  std::lock_guard lock(LoaderMutex());
  std::swap(Loader(), loader);
  return loader;
}

// Returns a copy, so the caller runs the loader without holding the lock and a replacement made
// meanwhile does not disturb that run.
NetlistLoader GetNetlistLoader() {
  std::lock_guard lock(LoaderMutex());
  return Loader();
}

double EvaluateValueText(const std::string& text) {
  std::unique_ptr<Formula> f(Formula::Create(text.c_str()));
  double v = 0;
  try {
    if (!f || !f->Compile()) throw std::invalid_argument("The circuit value \"" + text + "\" is not a number or formula.");
    v = f->Evaluate();
  } catch (const std::invalid_argument&) {
    // An invalid_argument keeps its own message, while other exceptions are turned into one below,
    // so callers have a single type to catch.
    throw;
  } catch (...) {
    throw std::invalid_argument("The circuit value \"" + text + "\" is not a number or formula.");
  }
  // An infinite or NaN value would spread through the whole matrix during elimination, so it is
  // refused here with the text that caused it.
  if (!std::isfinite(v)) throw std::invalid_argument("The circuit value \"" + text + "\" is not finite.");
  return v;
}

EddyCircuit::EddyCircuit(const Netlist& netlist, double w, double lf) : depth(lf), omega(w) {
  for (const NetlistDevice& d : netlist.devices) {
    // Checked before the padding below, so that an absurd index is refused instead of growing
    // circuitNodes to its size.
    for (std::int64_t n : d.node)
      if (n < 0 || n > kMaxCircuitNode)
        throw std::invalid_argument("The circuit has a node index " + std::to_string(n) + " outside 0 to " +
                                    std::to_string(kMaxCircuitNode) + ".");
    // The list grows to the largest index seen, gaps included: a device between nodes 0 and 3
    // gives four entries. A node without a device becomes an isolated solver node, its own
    // reference at voltage 0.
    const std::int64_t top = std::max(d.node[0], d.node[1]);
    while (static_cast<std::int64_t>(circuitNodes.size()) <= top) circuitNodes.push_back(-1);
    CircuitElement e;
    e.type = d.type;
    e.node[0] = static_cast<std::int32_t>(d.node[0]);
    e.node[1] = static_cast<std::int32_t>(d.node[1]);
    switch (d.type) {
      case kResistor: e.Z = {EvaluateValueText(d.value) / depth, 0}; break;
      // At omega = 0 this is exactly zero, so AddBranches merges the inductor away as a short
      // circuit.
      case kInductor: e.Z = {0, omega * EvaluateValueText(d.value) / depth}; break;
      case kCapacitor: {
        const double c = EvaluateValueText(d.value);
        // At omega = 0 (or C = 0) a capacitor is an open circuit: marked by an infinite
        // reactance and never divided by.
        e.Z = (omega == 0 || c == 0) ? Complex(0, -HUGE_VAL) : Complex(0, -1 / (omega * c) / depth);
        break;
      }
      // Z stays zero, so the source's branch is merged and its voltage moves into the neighbouring
      // branches.
      case kVoltageSource: e.E = PhasorFromTexts(d) / depth; break;
      case kCurrentSource:
        // Marked by its type, not by an impedance value, so any resistor stays a resistor.
        e.currentSource = true;
        // Not divided by depth: voltages and impedances are per unit depth, currents are whole.
        e.J = PhasorFromTexts(d);
        break;
      // The nonzero impedance keeps the branch out of the merging. Once the branch has a conductor
      // number, Solve takes its current from I0 and G and does not look at Z.
      case kFieldElement: e.Z = {1, 0}; e.name = d.label; break;
      default: break;
    }
    elements.push_back(std::move(e));
  }
  AddBranches();
}

// Makes one solver node per circuit node and one branch per element, then merges. Merging comes
// last because it rewires the other branches, which must all exist by then. Current sources also
// have Z = 0 but stay, since their current is imposed.
void EddyCircuit::AddBranches() {
  for (std::size_t i = 0; i < circuitNodes.size(); ++i) {
    circuitNodes[i] = static_cast<std::int32_t>(nodes.size());
    SolverNodeRec n;
    n.circuitNode = static_cast<std::int32_t>(i);
    nodes.push_back(n);
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    CircuitElement& e = elements[i];
    Branch b;
    b.from = circuitNodes[static_cast<std::size_t>(e.node[0])];
    b.to = circuitNodes[static_cast<std::size_t>(e.node[1])];
    b.element = static_cast<std::int32_t>(i);
    b.Z = e.Z;
    b.E = e.E;
    b.J = e.J;
    b.currentSource = e.currentSource;
    e.branch = static_cast<std::int32_t>(branches.size());
    branches.push_back(b);
  }
  for (std::size_t i = 0; i < branches.size(); ++i)
    if (branches[i].Z == Complex(0, 0) && !branches[i].currentSource) Merge(static_cast<std::int32_t>(i));
}

// Folds the branch's end node e into its start node s. Zero impedance means V(e) = V(s) + E, so a
// branch that started at e gains E and one that ended there loses it, which leaves their voltages
// unchanged. With E = 5, a branch leaving e with no source of its own now leaves s with source 5.
void EddyCircuit::Merge(std::int32_t bi) {
  Branch& b = branches[static_cast<std::size_t>(bi)];
  b.active = false;
  const std::int32_t s = b.from, e = b.to;
  // The ends already coincide, as for a second short between the same nodes: nothing moves and no
  // record is kept.
  if (s == e) return;
  MergeRecord record;
  record.branch = bi;
  for (std::size_t k = 0; k < branches.size(); ++k) {
    Branch& o = branches[k];
    if (!o.active) continue;
    if (o.from == e) {
      o.from = s;
      o.E += b.E;
      record.moved.emplace_back(static_cast<std::int32_t>(k), true);
    }
    // Not an else: a branch with both ends at e has both moved, and its two changes of E cancel.
    if (o.to == e) {
      o.to = s;
      o.E -= b.E;
      record.moved.emplace_back(static_cast<std::int32_t>(k), false);
    }
  }
  nodes[static_cast<std::size_t>(e)].active = false;
  // Records stay in merge order, because UpdateResults must undo them from the last to the first.
  merges.push_back(std::move(record));
}

// Replaces one branch by n in series: for n = 3, from-a, a-b, b-to with new nodes a and b. The
// original keeps its start, element and source; n = 1 changes nothing. The new links have zero
// impedance but come after the merging, so they need the conductor numbers BindConductors gives
// them. Indexes are used instead of references because push_back can move the branches.
std::vector<std::int32_t> EddyCircuit::SplitSeries(std::int32_t bi, int n) {
  std::vector<std::int32_t> chain{bi};
  const std::int32_t end = branches[static_cast<std::size_t>(bi)].to;
  for (int i = 1; i < n; ++i) {
    const std::int32_t node = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(SolverNodeRec{});
    branches[static_cast<std::size_t>(chain.back())].to = node;
    Branch b;
    b.split = true;
    b.from = node;
    b.to = end;
    chain.push_back(static_cast<std::int32_t>(branches.size()));
    branches.push_back(b);
  }
  branches[static_cast<std::size_t>(chain.back())].to = end;
  return chain;
}

// Numbers conductors consecutively over the labels: counts 1 and 3 give first conductors 0 and 1
// and four conductor branches. An unknown label ends the work at once, with earlier labels already
// split and conductorBranchCount not updated, so the circuit is not usable after a non-empty
// return. Names are matched without regard to case, and the first match wins.
std::string EddyCircuit::BindConductors(const std::vector<std::string>& labels, const std::vector<int>& counts,
                                        std::vector<std::int32_t>& firstConductor) {
  firstConductor.assign(labels.size(), -1);
  std::int32_t next = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::int32_t found = -1;
    for (std::size_t k = 0; k < branches.size() && found < 0; ++k) {
      const Branch& b = branches[k];
      if (b.element < 0 || elements[static_cast<std::size_t>(b.element)].type != kFieldElement) continue;
      if (strcasecmp(elements[static_cast<std::size_t>(b.element)].name.c_str(), labels[i].c_str()) == 0)
        found = static_cast<std::int32_t>(k);
    }
    if (found < 0) return labels[i];
    // A count of 0 still yields one conductor, as BuildEddyConductors makes one for a label
    // without blocks of its own.
    const std::vector<std::int32_t> chain = SplitSeries(found, std::max(1, counts[i]));
    firstConductor[i] = next;
    for (std::int32_t b : chain) branches[static_cast<std::size_t>(b)].conductor = next++;
  }
  conductorBranchCount = next;
  return {};
}

std::vector<Complex> EddyCircuit::Solve(const std::vector<Complex>& I0, const std::vector<std::vector<Complex>>& G) {
  // Unknowns: the voltages of the active solver nodes; one reference per connected part
  // (the part of circuit node 0 takes node 0).
  const std::size_t nn = nodes.size();
  std::vector<std::int32_t> part(nn, -1);
  std::vector<std::vector<std::int32_t>> adjacent(nn);
  std::vector<std::int32_t> conductorBranch(static_cast<std::size_t>(conductorBranchCount), -1);
  for (std::size_t k = 0; k < branches.size(); ++k) {
    const Branch& b = branches[k];
    if (!b.active) continue;
    if (b.conductor >= 0) conductorBranch[static_cast<std::size_t>(b.conductor)] = static_cast<std::int32_t>(k);
    // Current sources and open capacitors link nodes here too, though they add nothing to the
    // matrix. A node joined only through them therefore gets no reference of its own and is
    // reported as singular below.
    adjacent[static_cast<std::size_t>(b.from)].push_back(b.to);
    adjacent[static_cast<std::size_t>(b.to)].push_back(b.from);
  }
  // Conductors couple every pair of their branches' nodes through G.
  for (std::size_t a = 0; a < conductorBranch.size(); ++a)
    for (std::size_t c = 0; c < conductorBranch.size(); ++c) {
      if (a == c || conductorBranch[a] < 0 || conductorBranch[c] < 0) continue;
      adjacent[static_cast<std::size_t>(branches[static_cast<std::size_t>(conductorBranch[a])].from)].push_back(
          branches[static_cast<std::size_t>(conductorBranch[c])].from);
    }
  // An index of -1 marks references and inactive nodes; their voltage is 0 and they have no row in
  // the matrix.
  std::vector<std::int32_t> index(nn, -1);
  std::int32_t unknowns = 0;
  std::vector<std::int32_t> order;
  if (!circuitNodes.empty()) order.push_back(circuitNodes[0]);
  for (std::size_t i = 0; i < nn; ++i) order.push_back(static_cast<std::int32_t>(i));
  std::int32_t parts = 0;
  for (std::int32_t start : order) {
    if (!nodes[static_cast<std::size_t>(start)].active || part[static_cast<std::size_t>(start)] >= 0) continue;
    std::vector<std::int32_t> stack{start};
    part[static_cast<std::size_t>(start)] = parts;
    while (!stack.empty()) {
      const std::int32_t n = stack.back();
      stack.pop_back();
      // The start node is the reference of its part and gets no unknown: a part of three nodes has
      // two.
      if (n != start) index[static_cast<std::size_t>(n)] = unknowns++;
      for (std::int32_t m : adjacent[static_cast<std::size_t>(n)])
        if (part[static_cast<std::size_t>(m)] < 0) {
          part[static_cast<std::size_t>(m)] = parts;
          stack.push_back(m);
        }
    }
    ++parts;
  }
  const std::size_t n = static_cast<std::size_t>(unknowns);
  std::vector<Complex> A(n * n, Complex(0, 0)), rhs(n, Complex(0, 0));
  // Entries in a reference's row or column are dropped: its voltage is 0, and its equation follows
  // from the others of its part.
  const auto add = [&](std::int32_t row, std::int32_t col, Complex v) {
    const std::int32_t r = index[static_cast<std::size_t>(row)], c = index[static_cast<std::size_t>(col)];
    if (r >= 0 && c >= 0) A[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(c)] += v;
  };
  const auto addRhs = [&](std::int32_t row, Complex v) {
    const std::int32_t r = index[static_cast<std::size_t>(row)];
    if (r >= 0) rhs[static_cast<std::size_t>(r)] += v;
  };
  // KCL at each node: the currents leaving through branches sum to zero.
  for (const Branch& b : branches) {
    // A branch with both ends on one node takes out of it what it puts in, so it cannot change the
    // equations.
    if (!b.active || b.from == b.to) continue;
    if (b.conductor >= 0) {
      const std::size_t k = static_cast<std::size_t>(b.conductor);
      // Collects the part of the current that does not depend on node voltages, I0 plus G times
      // the source voltages; it moves to the right-hand side with its sign reversed.
      Complex c0 = k < I0.size() ? I0[k] : Complex(0, 0);
      for (std::size_t m = 0; m < conductorBranch.size(); ++m) {
        if (conductorBranch[m] < 0 || k >= G.size()) continue;
        const Branch& bm = branches[static_cast<std::size_t>(conductorBranch[m])];
        const Complex g = G[k][m];
        add(b.from, bm.from, g);
        add(b.from, bm.to, -g);
        add(b.to, bm.from, -g);
        add(b.to, bm.to, g);
        c0 += g * bm.E;
      }
      addRhs(b.from, -c0);
      addRhs(b.to, c0);
    } else if (IsCurrentSource(b)) {
      addRhs(b.from, -b.J);
      addRhs(b.to, b.J);
    } else if (std::isfinite(b.Z.imag()) && b.Z != Complex(0, 0)) {
      // The current g (V(from) - V(to) + E) leaves the start node, so its constant part g E goes
      // to the other side: Z = 2 and E = 4 put -2 at the start and +2 at the end.
      const Complex g = 1.0 / b.Z;
      add(b.from, b.from, g);
      add(b.from, b.to, -g);
      add(b.to, b.from, -g);
      add(b.to, b.to, g);
      addRhs(b.from, -g * b.E);
      addRhs(b.to, g * b.E);
    }
  }
  // Gaussian elimination with partial pivoting.
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(A[r * n + c]) > std::abs(A[p * n + c])) p = r;
    // Written as a negation so that a NaN pivot fails too.
    if (!(std::abs(A[p * n + c]) > 0))
      throw std::invalid_argument("The circuit equations are singular: a node or a part of the circuit is connected to nothing but current sources or open branches.");
    if (p != c) {
      for (std::size_t k = 0; k < n; ++k) std::swap(A[p * n + k], A[c * n + k]);
      std::swap(rhs[p], rhs[c]);
    }
    for (std::size_t r = c + 1; r < n; ++r) {
      const Complex f = A[r * n + c] / A[c * n + c];
      if (f == Complex(0, 0)) continue;
      for (std::size_t k = c; k < n; ++k) A[r * n + k] -= f * A[c * n + k];
      rhs[r] -= f * rhs[c];
    }
  }
  std::vector<Complex> x(n);
  for (std::size_t c = n; c-- > 0;) {
    Complex s = rhs[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= A[c * n + k] * x[k];
    x[c] = s / A[c * n + c];
  }
  for (std::size_t i = 0; i < nn; ++i)
    nodes[i].V = index[i] >= 0 ? x[static_cast<std::size_t>(index[i])] : Complex(0, 0);
  std::vector<Complex> u(conductorBranch.size(), Complex(0, 0));
  for (std::size_t k = 0; k < conductorBranch.size(); ++k) {
    if (conductorBranch[k] < 0) continue;
    const Branch& b = branches[static_cast<std::size_t>(conductorBranch[k])];
    u[k] = nodes[static_cast<std::size_t>(b.from)].V - nodes[static_cast<std::size_t>(b.to)].V + b.E;
  }
  return u;
}

// Active branches are computed first, from Solve's node voltages; merged branches are then
// recovered from them, and elements last. J of an active branch ends up as its current, which for
// a current source is the imposed value again, so Solve can be repeated.
void EddyCircuit::UpdateResults(const std::vector<Complex>& conductorCurrents) {
  for (Branch& b : branches) {
    if (!b.active) continue;
    b.U = nodes[static_cast<std::size_t>(b.from)].V - nodes[static_cast<std::size_t>(b.to)].V + b.E;
    if (b.conductor >= 0) {
      const std::size_t k = static_cast<std::size_t>(b.conductor);
      b.I = k < conductorCurrents.size() ? conductorCurrents[k] : Complex(0, 0);
    } else if (IsCurrentSource(b)) {
      b.I = b.J;
    } else if (!std::isfinite(b.Z.imag())) {
      b.I = 0;
    } else if (b.Z != Complex(0, 0)) {
      b.I = b.U / b.Z;
    }
    b.J = b.I;
  }
  std::vector<Complex> V(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) V[i] = nodes[i].V;
  // Backwards, because a later merge may have removed the start node of an earlier one, or be
  // among its moved branches. Its voltage and current must be known first.
  for (std::size_t m = merges.size(); m-- > 0;) {
    Branch& b = branches[static_cast<std::size_t>(merges[m].branch)];
    V[static_cast<std::size_t>(b.to)] = V[static_cast<std::size_t>(b.from)] + b.E;
    Complex j = 0;
    // The merged branch feeds what leaves its end node: 3 leaving through one moved branch and 1
    // arriving through another make a current of 2.
    for (const auto& [k, start] : merges[m].moved) j += start ? branches[static_cast<std::size_t>(k)].J : -branches[static_cast<std::size_t>(k)].J;
    b.J = b.I = j;
    b.U = 0;
  }
  nodeVoltage.assign(circuitNodes.size(), Complex(0, 0));
  for (std::size_t i = 0; i < circuitNodes.size(); ++i) nodeVoltage[i] = V[static_cast<std::size_t>(circuitNodes[i])];
  for (CircuitElement& e : elements) {
    e.voltage = (nodeVoltage[static_cast<std::size_t>(e.node[0])] - nodeVoltage[static_cast<std::size_t>(e.node[1])]) * depth;
    e.J = e.branch >= 0 ? branches[static_cast<std::size_t>(e.branch)].J : Complex(0, 0);
  }
}

}  // namespace SolverSpaceEddy
