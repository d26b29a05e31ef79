#include "solvers/harmonic/skeleton/eddy_solver.h"

#include "solvers/common/equations/parallel_blocks.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/progress/exception.h"
#include "platform/base/services/background_release.h"
#include "platform/base/services/unset_allocator.h"
#include "common/problem_kind.h"
#include "platform/base/io/file_exception.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "problem/steps/solve_steps.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/labels/eddy_labels.h"
#include "solvers/harmonic/skeleton/eddy_shared.h"
#include "solvers/harmonic/system/complex_system.h"

namespace SolverSpaceEddy {

using SolverSpace::RaiseMessageText;
using SolverSpace::SolveContext;
using SolverSpace::SolverMessage;
using namespace kv::post;

namespace {

inline constexpr int kMsgFieldElementMissing = 3030;   ///< %1 label name
inline constexpr int kMsgEquationBreakdown = 3130;
inline constexpr int kMsgCircuitFailed = 3131;         ///< %1 reason

thread_local SolveStatistics g_statistics;

using Conductor = EddyConductor;
using Triangle = EddyTriangle;

class EddySolve {
public:
  EddySolve(SolveContext& ctx) : ctx_(ctx), problem_(ctx.problem) {}
  void Run();

private:
  int Kind() const { return problem_.kind; }
  bool Axisymmetric() const { return problem_.geometryClass == 1; }
  double Depth() const { return Axisymmetric() ? 1.0 : static_cast<double>(problem_.zLength); }
  bool AxisymmetricMagnetic() const { return Axisymmetric() && Kind() == ProblemKind::AcMagnetics; }
  /// The source weight of a triangle's node: radial, or the plain share.
  static double ShapeWeight(const Triangle& t, int j, bool radial) { return EddyModel::ShapeWeight(t, j, radial); }
  void FixNodes();
  void BuildConductors();
  void Assemble();
  void SolveFields();
  /// The conductors' currents from the solved values and their drives.
  void SumCurrents();
  void Write();
  /// Writes the results, the currents summed beside when nothing written needs them.
  void WriteBesideCurrents();
  /// Hands the large lists of a finished solve to the release thread.
  void ReleaseLarge();
  void CheckCancel() {
    if (ctx_.dialog.IsStopRequested()) throw kv::lib::Exception::Cancelled();
  }
  const AcBlockLabelRecord* BlockLabel(std::int32_t b) const { return model_.BlockLabel(b); }
  /// The node values of the system solved with these node loads, and with the prescribed
  /// values (else zero on the prescribed nodes).
  std::vector<Complex> SolveSystem(const std::vector<Complex>& nodeLoad, bool prescribed);
  Complex CurrentOf(const Conductor& c, const std::vector<Complex>& x, Complex drive) const {
    return EddyConductorCurrent(model_, static_cast<std::size_t>(&c - conductors_.data()), x, drive);
  }

  SolveContext& ctx_;
  CProblemDoc& problem_;
  double omega_ = 0;
  EddyModel model_;  ///< the model, labels, linked input, triangles, prescribed nodes, conductors
  std::unique_ptr<ResultsLayout>& layout_ = model_.layout;
  std::vector<std::unique_ptr<AcBlockLabelRecord>> blocks_;
  std::vector<std::unique_ptr<AcEdgeLabelRecord>>& edges_ = model_.edges;
  std::vector<std::unique_ptr<AcVertexLabelRecord>>& vertices_ = model_.vertices;
  std::vector<double>& x_ = model_.x;
  std::vector<double>& y_ = model_.y;
  std::vector<bool>& inUse_ = model_.inUse;
  std::vector<bool>& fixed_ = model_.fixed;
  std::vector<Complex>& fixedValue_ = model_.fixedValue;
  std::vector<Complex> value_;
  std::vector<std::int32_t> unknown_;   ///< node -> unknown index or -1
  /// A node of a matched side: its value is the weighted sum of (at most two) merged points,
  /// each an unknown or, when prescribed, a value.
  struct SideTerm {
    std::int32_t unknown = -1;
    double weight = 0;
    Complex value;
  };
  std::vector<std::int32_t> side_;      ///< node -> index into sideTerms_ (2 per side node) or -1
  std::vector<SideTerm> sideTerms_;
  /// Per unknown: prescribed merged points moved to the loads (from the heap, which keeps its
  /// pages for the lists of the post-processing when the solve ends).
  std::vector<Complex, kv::base::UnsetHeapAllocator<Complex>> fixedLoad_;
  std::vector<Complex> rhs_, solution_; ///< per unknown: a solve's right-hand side and solution
  std::vector<std::int32_t> unknownNode_;  ///< per unknown its node, when each is one node's (else empty)
  void BuildMatchedSides(std::int32_t& unknowns);
  EddyTriangles& triangles_ = model_.triangles;
  std::vector<Conductor>& conductors_ = model_.conductors;
  std::vector<std::int32_t>& blockConductor_ = model_.blockConductor;
  std::unique_ptr<EddyCircuit> circuit_;
  ComplexSystem system_;
  std::vector<Complex> load_;           ///< per node: loads of the known sources
  std::vector<std::vector<Complex>> unitLoad_;  ///< per unknown drive, per node
  SolveLimits limits_;
};

void EddySolve::FixNodes() {
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *model_.mesh;
  const std::size_t nodes = L.NodeCount();
  PrescribeEddyNodes(model_);
  CheckEddyFieldFixed(model_);
  // Tied edges: the nodes of every connected group of tied edges share one value, the group's
  // prescribed value when one of its nodes is prescribed. The groups are made at the first
  // tied edge; without one every node is its own group.
  std::vector<std::int32_t> group;
  const auto root = [&](std::int32_t i) {
    if (group.empty()) return i;
    while (group[static_cast<std::size_t>(i)] != i) i = group[static_cast<std::size_t>(i)] = group[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])];
    return i;
  };
  const auto join = [&](std::size_t a, std::size_t b) {
    const std::int32_t ra = root(static_cast<std::int32_t>(a)), rb = root(static_cast<std::int32_t>(b));
    if (ra != rb) group[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & AcEdgeFlag::kTied)) continue;
    if (group.empty()) {
      group.resize(nodes);
      for (std::size_t i = 0; i < nodes; ++i) group[i] = static_cast<std::int32_t>(i);
    }
    const std::size_t first = static_cast<std::size_t>(m.edges[e].vertex[0]);
    join(first, static_cast<std::size_t>(m.edges[e].vertex[1]));
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) join(first, L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
  }
  if (!group.empty()) {
    std::vector<std::int32_t> fixedMember(nodes, -1);
    for (std::size_t i = 0; i < nodes; ++i)
      if (inUse_[i] && fixed_[i] && fixedMember[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))] < 0)
        fixedMember[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))] = static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < nodes; ++i) {
      const std::int32_t f = fixedMember[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))];
      if (inUse_[i] && f >= 0 && !fixed_[i]) {
        fixed_[i] = true;
        fixedValue_[i] = fixedValue_[static_cast<std::size_t>(f)];
      }
    }
  }
  unknown_.assign(nodes, -1);
  std::int32_t n = 0;
  BuildMatchedSides(n);  // the merged points of matched sides come first
  // Without matched sides and tied groups every unknown is one node's (and each node's its own):
  // the nodes of the unknowns are listed as they are numbered, in node order, the nodes in
  // chunks side by side (each chunk's unknowns counted, then numbered after those before it).
  const bool direct = n == 0 && sideTerms_.empty() && group.empty();
  unknownNode_.clear();
  const auto takesUnknown = [&](std::size_t i) { return inUse_[i] && !fixed_[i] && side_[i] < 0; };
  if (direct) {
    const std::size_t chunks = (nodes + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk;
    std::vector<std::int32_t> before(chunks + 1, 0);
    SolverSpace::ParallelForChunks(nodes, [&](std::size_t begin, std::size_t end) {
      std::int32_t count = 0;
      for (std::size_t i = begin; i < end; ++i) count += takesUnknown(i);
      before[begin / SolverSpace::kNodeChunk + 1] = count;
    });
    for (std::size_t c = 0; c < chunks; ++c) before[c + 1] += before[c];
    n = before[chunks];
    unknownNode_.resize(static_cast<std::size_t>(n));
    SolverSpace::ParallelForChunks(nodes, [&](std::size_t begin, std::size_t end) {
      std::int32_t u = before[begin / SolverSpace::kNodeChunk];
      for (std::size_t i = begin; i < end; ++i)
        if (takesUnknown(i)) {
          unknown_[i] = u;
          unknownNode_[static_cast<std::size_t>(u++)] = static_cast<std::int32_t>(i);
        }
    });
  } else {
    for (std::size_t i = 0; i < nodes; ++i) {
      if (!takesUnknown(i)) continue;
      const std::size_t r = static_cast<std::size_t>(root(static_cast<std::int32_t>(i)));
      unknown_[i] = r < i && unknown_[r] >= 0 ? unknown_[r] : n++;
    }
  }
  // Cleared in parallel: each chunk's fresh pages touched by the thread that clears it.
  fixedLoad_.resize(static_cast<std::size_t>(n));
  SolverSpace::ParallelForChunks(fixedLoad_.size(), [&](std::size_t begin, std::size_t end) {
    std::fill(fixedLoad_.begin() + static_cast<std::ptrdiff_t>(begin), fixedLoad_.begin() + static_cast<std::ptrdiff_t>(end), Complex(0, 0));
  });
  if (!direct && sideTerms_.empty()) {
    std::vector<std::int32_t> node(static_cast<std::size_t>(n), -1);
    bool single = true;
    for (std::size_t i = 0; i < nodes && single; ++i)
      if (const std::int32_t u = unknown_[i]; u >= 0) {
        single = node[static_cast<std::size_t>(u)] < 0;
        node[static_cast<std::size_t>(u)] = static_cast<std::int32_t>(i);
      }
    if (single && std::find(node.begin(), node.end(), -1) == node.end()) unknownNode_ = std::move(node);
  }
  system_ = ComplexSystem(n);
}

void EddySolve::BuildMatchedSides(std::int32_t& unknowns) {
  // Matched edges: per set (periodic 180, antiperiodic 181) two chains of edges, whose points
  // are paired by arc length into merged points; every side point is the interpolation of its
  // two merged points (signs changed on the second side of an antiperiodic set).
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *model_.mesh;
  const std::size_t nodes = L.NodeCount();
  side_.assign(nodes, -1);
  sideTerms_.clear();
  for (int set = 0; set < 2; ++set) {
    std::vector<std::size_t> edges;
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
      const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
      if (r && (r->flags & AcEdgeFlag::kMatched) && ((r->flags & AcEdgeFlag::kMatchedSecond) != 0) == (set == 1)) edges.push_back(e);
    }
    if (edges.empty()) continue;
    std::map<std::int32_t, int> degree;
    for (std::size_t e : edges)
      for (std::int32_t v : m.edges[e].vertex) ++degree[v];
    for (const auto& [v, d] : degree)
      if (d > 2) throw SolverMessage(SolverSpace::kMsgMatchedBranch, "BuildMatchedSides");
    // Chains: (edge, forward) from a chain end, in set order.
    std::vector<std::vector<std::pair<std::size_t, bool>>> chains;
    std::vector<bool> taken(edges.size(), false);
    for (bool found = true; found;) {
      found = false;
      for (std::size_t k = 0; k < edges.size() && !found; ++k) {
        if (taken[k]) continue;
        for (int end = 0; end < 2 && !found; ++end) {
          std::int32_t at = m.edges[edges[k]].vertex[end];
          if (degree[at] != 1) continue;
          found = true;
          std::vector<std::pair<std::size_t, bool>> chain;
          for (std::size_t next = k; next < edges.size();) {
            taken[next] = true;
            const MeshEdge& me = m.edges[edges[next]];
            const bool forward = me.vertex[0] == at;
            chain.emplace_back(edges[next], forward);
            at = forward ? me.vertex[1] : me.vertex[0];
            std::size_t following = edges.size();
            for (std::size_t q = 0; q < edges.size(); ++q)
              if (!taken[q] && (m.edges[edges[q]].vertex[0] == at || m.edges[edges[q]].vertex[1] == at)) following = q;
            next = following;
          }
          chains.push_back(std::move(chain));
        }
      }
    }
    if (std::find(taken.begin(), taken.end(), false) != taken.end()) throw SolverMessage(SolverSpace::kMsgMatchedLoop, "BuildMatchedSides");
    if (chains.size() > 2) throw SolverMessage(SolverSpace::kMsgMatchedChains, "BuildMatchedSides");
    const auto first = [&](const std::vector<std::pair<std::size_t, bool>>& c) {
      return static_cast<std::size_t>(c.front().second ? m.edges[c.front().first].vertex[0] : m.edges[c.front().first].vertex[1]);
    };
    const auto last = [&](const std::vector<std::pair<std::size_t, bool>>& c) {
      return static_cast<std::size_t>(c.back().second ? m.edges[c.back().first].vertex[1] : m.edges[c.back().first].vertex[0]);
    };
    const auto reversed = [](std::vector<std::pair<std::size_t, bool>> c) {
      std::reverse(c.begin(), c.end());
      for (auto& [e, forward] : c) forward = !forward;
      return c;
    };
    const auto distance = [&](std::size_t a, std::size_t b) { return std::hypot(x_[a] - x_[b], y_[a] - y_[b]); };
    const auto polyline = [&](std::size_t e) {
      double len = 0;
      std::size_t prev = static_cast<std::size_t>(m.edges[e].vertex[0]);
      for (int k = 0; k <= m.edges[e].InnerNodes(); ++k) {
        const std::size_t q = k < m.edges[e].InnerNodes() ? L.EdgeNodeBase(e) + static_cast<std::size_t>(k)
                                                          : static_cast<std::size_t>(m.edges[e].vertex[1]);
        len += distance(prev, q);
        prev = q;
      }
      return len;
    };
    std::vector<std::pair<std::size_t, bool>> sideA, sideB;
    if (chains.size() == 2) {
      sideA = chains[0];
      sideB = chains[1];
      const double v = distance(first(sideA), first(sideB)), w = distance(first(sideA), last(sideB));
      const double F = distance(last(sideA), first(sideB)), G = distance(last(sideA), last(sideB));
      if (std::min(F, G) < std::min(v, w) ? F <= G : v > w) sideB = reversed(sideB);
    } else {
      const std::vector<std::pair<std::size_t, bool>>& c = chains[0];
      if (c.size() < 2) throw SolverMessage(SolverSpace::kMsgMatchedSingle, "BuildMatchedSides");
      double total = 0;
      for (const auto& [e, f] : c) total += polyline(e);
      double h = total / 2;
      std::size_t split = 0;
      for (; split < c.size(); ++split) {
        const double len = polyline(c[split].first);
        if (h < len) {
          if (h > len - h) ++split;
          break;
        }
        h -= len;
      }
      split = std::clamp<std::size_t>(split, 1, c.size() - 1);
      sideA.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(split));
      sideB = reversed(std::vector<std::pair<std::size_t, bool>>(c.begin() + static_cast<std::ptrdiff_t>(split), c.end()));
    }
    // Points and normalised arc lengths of both sides.
    std::vector<std::size_t> points[2];
    std::vector<double> arc[2];
    for (int s = 0; s < 2; ++s) {
      for (const auto& [e, forward] : s == 0 ? sideA : sideB) {
        const MeshEdge& me = m.edges[e];
        points[s].push_back(static_cast<std::size_t>(forward ? me.vertex[0] : me.vertex[1]));
        const int n = me.InnerNodes();
        for (int k = 0; k < n; ++k) points[s].push_back(L.EdgeNodeBase(e) + static_cast<std::size_t>(forward ? k : n - 1 - k));
      }
      points[s].push_back(last(s == 0 ? sideA : sideB));
      arc[s].assign(points[s].size(), 0);
      for (std::size_t k = 1; k < points[s].size(); ++k) arc[s][k] = arc[s][k - 1] + distance(points[s][k - 1], points[s][k]);
      const double total = arc[s].back();
      for (double& a : arc[s]) a = total > 0 ? a / total : 0;
      arc[s].back() = 1;
    }
    const bool anti = set == 1;
    if (anti && points[0].front() == points[1].front()) {
      fixed_[points[0].front()] = true;
      fixedValue_[points[0].front()] = 0;
    }
    // Pairing of the two arc-length lists, then the merged points.
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t p = 0, q = 0; p < arc[0].size() && q < arc[1].size();) {
      const double a = arc[0][p], b = arc[1][q];
      if (a == b) {
        pairs.emplace_back(a, a);
        ++p, ++q;
      } else if (a > b) {
        if (q + 1 < arc[1].size() && a < arc[1][q + 1]) pairs.emplace_back(b, a);
        ++q;
      } else {
        if (p + 1 < arc[0].size() && b < arc[0][p + 1]) pairs.emplace_back(a, b);
        ++p;
      }
      if (!pairs.empty() && pairs.back().second >= 1) break;
    }
    std::vector<double> merged;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto [lo, hi] = pairs[k];
      if (lo == hi) {
        merged.push_back(lo);
        continue;
      }
      const double dp = lo - (k > 0 ? pairs[k - 1].first : 0.0), dn = (k + 1 < pairs.size() ? pairs[k + 1].second : 1.0) - hi;
      if (hi - lo > dp && hi - lo > dn) continue;
      merged.push_back((dp + dn) > 0 ? (lo * dn + hi * dp) / (dn + dp) : lo);
    }
    if (merged.empty() || merged.front() != 0) merged.insert(merged.begin(), 0.0);
    if (merged.back() != 1) merged.push_back(1.0);
    // Merged points: unknowns, or prescribed when a side point at them is prescribed.
    std::vector<SideTerm> point(merged.size());
    for (SideTerm& t : point) t.unknown = -2;
    const auto interval = [&](double g) {
      std::size_t k = 0;
      while (k + 2 < merged.size() && !(g <= merged[k + 1])) ++k;
      const double t = merged[k + 1] > merged[k] ? (g - merged[k]) / (merged[k + 1] - merged[k]) : 0.0;
      return std::pair<std::size_t, double>(k, std::clamp(t, 0.0, 1.0));
    };
    for (int s = 0; s < 2; ++s)
      for (std::size_t k = 0; k < points[s].size(); ++k) {
        const std::size_t node = points[s][k];
        if (!fixed_[node]) continue;
        const auto [i, t] = interval(arc[s][k]);
        const double sign = (anti && s == 1) ? -1.0 : 1.0;
        if (t == 0 && point[i].unknown == -2) point[i] = {-1, 1, fixedValue_[node] * sign};
        if (t == 1 && point[i + 1].unknown == -2) point[i + 1] = {-1, 1, fixedValue_[node] * sign};
      }
    for (SideTerm& t : point)
      if (t.unknown == -2) t.unknown = unknowns++;
    for (int s = 0; s < 2; ++s)
      for (std::size_t k = 0; k < points[s].size(); ++k) {
        const std::size_t node = points[s][k];
        if (fixed_[node] || side_[node] >= 0) continue;  // prescribed, or already on the first side
        const auto [i, t] = interval(arc[s][k]);
        const double sign = (anti && s == 1) ? -1.0 : 1.0;
        side_[node] = static_cast<std::int32_t>(sideTerms_.size());
        sideTerms_.push_back({point[i].unknown, sign * (1 - t), point[i].value});
        sideTerms_.push_back({point[i + 1].unknown, sign * t, point[i + 1].value});
      }
  }
}

void EddySolve::BuildConductors() {
  const std::int32_t unknowns = BuildEddyConductors(model_, SeriesBlocks::unknownVoltages);
  const bool withCircuit = circuit_ != nullptr;
  unitLoad_.assign(static_cast<std::size_t>(unknowns), {});
  if (withCircuit) {
    std::vector<std::string> names;
    std::vector<int> counts;
    for (const Conductor& k : conductors_) {
      if (k.drive != Conductor::circuit) continue;
      const std::string name = blocks_[static_cast<std::size_t>(k.label)]->name;
      if (names.empty() || names.back() != name) {
        names.push_back(name);
        counts.push_back(0);
      }
      ++counts.back();
    }
    std::vector<std::int32_t> first;
    const std::string missing = circuit_->BindConductors(names, counts, first);
    if (!missing.empty()) RaiseMessageText(kMsgFieldElementMissing, missing);
  }
}

void EddySolve::Assemble() {
  const int kind = Kind();
  const std::size_t nodes = layout_->NodeCount();
  // The node loads are cleared by another thread beside the element matrices (first touches of
  // fresh memory, slow on one thread while the others wait). A group left by an exception
  // waits for its tasks.
  tbb::task_group cleared;
  cleared.run([&] {
    load_.assign(nodes, Complex(0, 0));
    for (auto& u : unitLoad_) u.assign(nodes, Complex(0, 0));
  });
  // One symmetric pair (i, j): into the system between unknowns (through add), onto the loads
  // of the unknown side when the other node is prescribed (when `loads`).
  // A pair with a node of a matched side: through its merged points' weights.
  const auto addMatched = [&](std::int32_t i, std::int32_t j, Complex v, auto&& add, bool loads) {
    SideTerm one[2][2];
    const SideTerm* terms[2];
    int counts[2];
    const std::int32_t nodesOf[2] = {i, j};
    for (int s = 0; s < 2; ++s) {
      const std::size_t node = static_cast<std::size_t>(nodesOf[s]);
      if (side_[node] >= 0) {
        terms[s] = &sideTerms_[static_cast<std::size_t>(side_[node])];
        counts[s] = 2;
      } else {
        one[s][0] = {unknown_[node], 1.0, fixedValue_[node]};
        terms[s] = one[s];
        counts[s] = 1;
      }
    }
    for (int a = 0; a < counts[0]; ++a)
      for (int b = 0; b < counts[1]; ++b) {
        const SideTerm& ta = terms[0][a];
        const SideTerm& tb = terms[1][b];
        if (ta.weight == 0 || tb.weight == 0) continue;
        const Complex c = v * (ta.weight * tb.weight);
        if (i == j && a > b) continue;  // the diagonal's ordered pairs: (a, b) and (b, a) at once
        const bool both = i != j || a != b;
        if (ta.unknown >= 0 && tb.unknown >= 0) {
          add(ta.unknown, tb.unknown, (ta.unknown == tb.unknown && both) ? 2.0 * c : c);
        } else if (loads) {
          if (ta.unknown >= 0) fixedLoad_[static_cast<std::size_t>(ta.unknown)] -= c * tb.value;
          if (tb.unknown >= 0 && both) fixedLoad_[static_cast<std::size_t>(tb.unknown)] -= c * ta.value;
        }
      }
  };
  const auto addMatrix = [&](std::int32_t i, std::int32_t j, Complex v, auto&& add, bool loads) {
    if (side_[static_cast<std::size_t>(i)] >= 0 || side_[static_cast<std::size_t>(j)] >= 0) {
      addMatched(i, j, v, add, loads);
      return;
    }
    const std::int32_t ui = unknown_[static_cast<std::size_t>(i)], uj = unknown_[static_cast<std::size_t>(j)];
    if (ui >= 0 && uj >= 0) {
      // Two nodes of one tied group: both couplings fall on the group's diagonal.
      add(ui, uj, (ui == uj && i != j) ? 2.0 * v : v);
      return;
    }
    if (!loads) return;
    if (ui >= 0) load_[static_cast<std::size_t>(i)] -= v * fixedValue_[static_cast<std::size_t>(j)];
    if (uj >= 0 && i != j) load_[static_cast<std::size_t>(j)] -= v * fixedValue_[static_cast<std::size_t>(i)];
  };
  const float invOmega = omega_ != 0 ? static_cast<float>(1 / omega_) : 0.0f;
  // The element matrices in parallel (each triangle its own six entries); they go into the
  // system and the loads in triangle order.
  // Plain doubles, so that the list is not cleared first on this thread (each element is
  // written by the thread that computes it).
  struct ElementMatrix {
    double v[12];  ///< (0,0) (0,1) (0,2) (1,1) (1,2) (2,2); axisymmetric magnetics: edges 01 12 20, then the diagonals
    Complex At(int i) const { return {v[2 * i], v[2 * i + 1]}; }
  };
  auto elementList = std::make_unique<SolverSpace::UnsetVector<ElementMatrix>>(triangles_.size());
  SolverSpace::UnsetVector<ElementMatrix>& elements = *elementList;
  SolverSpace::ParallelForChunks(triangles_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const Triangle& t = triangles_[e];
      Complex out[6];
      const AcBlockLabelRecord& l = *BlockLabel(t.block);
      double b[3], c[3];
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        b[i] = y_[static_cast<std::size_t>(t.n[j])] - y_[static_cast<std::size_t>(t.n[k])];
        c[i] = x_[static_cast<std::size_t>(t.n[k])] - x_[static_cast<std::size_t>(t.n[j])];
      }
      const double cx = (x_[t.n[0]] + x_[t.n[1]] + x_[t.n[2]]) / 3, cy = (y_[t.n[0]] + y_[t.n[1]] + y_[t.n[2]]) / 3;
      // Gradient tensor T: the element stiffness is (b, c)_i^T T (b, c)_j / (4 A).
      Complex p1, p2;  // principal values (Cartesian x, y or radial, tangential)
      bool polar = (l.flags & AcBlockFlag::kPolar) != 0;
      if (kind == ProblemKind::AcMagnetics) {
        // The x reluctivity weights the y derivative (B_x = dA/dy) and the other way round; in
        // polar axes likewise with x radial: the first value weights the tangential derivative,
        // that is the radial flux density, as in the static solver.
        p1 = l.material[1];
        p2 = l.material[0];
        if (const ImportedMaterial* imported = model_.linked.ImportedFor(t.block)) {
          const ImportedMaterial& im = *imported;
          polar = !im.perTriangle && (im.entry.polar & 1);
          p1 = im.perTriangle ? static_cast<float>(t.importedNu) : im.material[1];
          p2 = im.perTriangle ? static_cast<float>(t.importedNu) : im.material[0];
        }
      } else {
        p1 = Complex(l.material[0], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[0] * invOmega)) : 0.0);
        p2 = Complex(l.material[1], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[1] * invOmega)) : 0.0);
      }
      Complex T[2][2] = {{p1, 0}, {0, p2}};
      if (polar && (cx != 0 || cy != 0) && p1 != p2) {
        const double r = std::hypot(cx, cy), co = cx / r, si = cy / r;
        T[0][0] = p1 * co * co + p2 * si * si;
        T[1][1] = p1 * si * si + p2 * co * co;
        T[0][1] = T[1][0] = (p1 - p2) * co * si;
      }
      const double w = t.r / (4 * t.area);
      const double massScale = kind == ProblemKind::AcMagnetics ? omega_ * t.sigma * t.area / 12 : 0.0;
      const auto stiffness = [&](int i, int j) {
        return (b[i] * (T[0][0] * b[j] + T[0][1] * c[j]) + c[i] * (T[1][0] * b[j] + T[1][1] * c[j])) * w;
      };
      if (!AxisymmetricMagnetic()) {
        int at = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = i; j < 3; ++j) {
            Complex k = stiffness(i, j);
            if (massScale != 0) k += Complex(0, massScale * (i == j ? 2 : 1));
            out[at++] = k;
          }
      } else {
        // Edge by edge, each coupling weighted by its edge's 1/r; the diagonals are the sums.
        Complex diagonal[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
          const int j = (i + 1) % 3;
          const double ew = t.edgeWeight[i];
          out[i] = stiffness(i, j) * ew + Complex(0, massScale * ew);
          diagonal[i] += -stiffness(i, j) * ew + Complex(0, massScale * ew);
          diagonal[j] += -stiffness(i, j) * ew + Complex(0, massScale * ew);
        }
        for (int i = 0; i < 3; ++i) out[3 + i] = diagonal[i];
      }
      for (int i = 0; i < 6; ++i) {
        elements[e].v[2 * i] = out[i].real();
        elements[e].v[2 * i + 1] = out[i].imag();
      }
    }
  });
  cleared.wait();
  // The system's entries in fixed parts of triangles, in parallel; the loads from prescribed
  // nodes in triangle order on this thread, from the triangles that have such a node.
  const bool axisymmetric = AxisymmetricMagnetic();
  const auto eachPair = [&](std::size_t e, auto&& pair) {
    const Triangle& t = triangles_[e];
    Complex k[6];
    for (int i = 0; i < 6; ++i) k[i] = elements[e].At(i);
    if (!axisymmetric) {
      int at = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) pair(t.n[i], t.n[j], k[at++]);
    } else {
      for (int i = 0; i < 3; ++i) pair(t.n[i], t.n[(i + 1) % 3], k[i]);
      for (int i = 0; i < 3; ++i) pair(t.n[i], t.n[i], k[3 + i]);
    }
  };
  const std::size_t parts = (triangles_.size() + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk;
  // When each unknown is one node's, the matrix is made row by row from the triangles around
  // each node instead (below), without a list of every entry to sort into rows.
  const bool byRows = !unknownNode_.empty() && triangles_.size() < static_cast<std::size_t>(INT32_MAX);
  if (!byRows) {
    system_.BeginParts(parts);
    SolverSpace::ParallelForBlocks(parts, [&](std::size_t part) {
      const std::size_t begin = part * SolverSpace::kNodeChunk, end = std::min(triangles_.size(), begin + SolverSpace::kNodeChunk);
      system_.ReservePart(part, 6 * (end - begin));
      const auto add = [&](std::int32_t i, std::int32_t j, Complex v) { system_.AddToPart(part, i, j, v); };
      for (std::size_t e = begin; e < end; ++e)
        eachPair(e, [&](std::int32_t i, std::int32_t j, Complex v) { addMatrix(i, j, v, add, false); });
    });
  }
  const auto special = [&](std::int32_t node) {
    return side_[static_cast<std::size_t>(node)] >= 0 || unknown_[static_cast<std::size_t>(node)] < 0;
  };
  const auto none = [](std::int32_t, std::int32_t, Complex) {};
  // The triangles with such a node found in parallel; their loads then added in order.
  std::vector<std::vector<std::size_t>> specialParts(parts);
  SolverSpace::ParallelForBlocks(parts, [&](std::size_t part) {
    const std::size_t begin = part * SolverSpace::kNodeChunk, end = std::min(triangles_.size(), begin + SolverSpace::kNodeChunk);
    for (std::size_t e = begin; e < end; ++e) {
      const Triangle& t = triangles_[e];
      if (special(t.n[0]) || special(t.n[1]) || special(t.n[2])) specialParts[part].push_back(e);
    }
  });
  for (std::size_t part = 0; part < parts; ++part) {
    if (((part + 1) & 15) == 0) CheckCancel();
    for (const std::size_t e : specialParts[part])
      eachPair(e, [&](std::int32_t i, std::int32_t j, Complex v) { addMatrix(i, j, v, none, true); });
  }
  if (byRows) {
    // The triangles around each node, in triangle order: counted and placed in parallel, each
    // node's then sorted.
    SolverSpace::UnsetVector<std::int64_t> first(nodes + 1), at(nodes);
    SolverSpace::ParallelForChunks(first.size(), [&](std::size_t begin, std::size_t end) { std::fill(first.begin() + begin, first.begin() + end, 0); });
    SolverSpace::ParallelForChunks(triangles_.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t e = begin; e < end; ++e)
        for (const std::int32_t n : triangles_[e].n)
          std::atomic_ref<std::int64_t>(first[static_cast<std::size_t>(n) + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t i = 0; i < nodes; ++i) first[i + 1] += first[i];
    SolverSpace::ParallelForChunks(nodes, [&](std::size_t begin, std::size_t end) { std::copy(first.begin() + begin, first.begin() + end, at.begin() + begin); });
    SolverSpace::UnsetVector<std::int32_t> around(static_cast<std::size_t>(first[nodes]));
    SolverSpace::ParallelForChunks(triangles_.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t e = begin; e < end; ++e)
        for (const std::int32_t n : triangles_[e].n)
          around[static_cast<std::size_t>(std::atomic_ref<std::int64_t>(at[static_cast<std::size_t>(n)]).fetch_add(1, std::memory_order_relaxed))] =
              static_cast<std::int32_t>(e);
    });
    SolverSpace::ParallelForChunks(nodes, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) std::sort(around.begin() + first[i], around.begin() + first[i + 1]);
    });
    // A row's entries in the order the parts would add them: triangle by triangle, each
    // triangle's pairs in order, of a pair the entry whose row this node's unknown is.
    system_.FinishRows([&](std::int32_t u, std::vector<std::pair<std::int32_t, Complex>>& row) {
      const std::size_t node = static_cast<std::size_t>(unknownNode_[static_cast<std::size_t>(u)]);
      for (std::int64_t p = first[node]; p < first[node + 1]; ++p)
        eachPair(static_cast<std::size_t>(around[static_cast<std::size_t>(p)]), [&](std::int32_t i, std::int32_t j, Complex v) {
          const std::int32_t other = static_cast<std::size_t>(i) == node ? j : static_cast<std::size_t>(j) == node ? i : -1;
          if (other < 0) return;
          const std::int32_t w = unknown_[static_cast<std::size_t>(other)];
          if (w >= 0) row.emplace_back(w, v);
        });
    });
  }
  kv::base::ReleaseInBackground(std::move(elementList), kv::base::FreedPages::kept);
  if (!byRows) system_.Finish();
  // With the matrix made, its multigrid is built by the other threads while this one adds the
  // loads of the sources and boundaries (whose formulas it evaluates). All in a region of
  // their own, in which this thread's wait takes up only the set-up's work: not the coarsest
  // factor that the set-up leaves to a task of its own region, which would hold this thread
  // through the whole factor before the solve could begin.
  tbb::this_task_arena::isolate([&] {
    tbb::task_group prepare;  // waits for its tasks when left by an exception
    prepare.run([&] { system_.Prepare(); });
    prepare.run([&] {
      // A solve's lists, sized here for its own first touches.
      rhs_.resize(static_cast<std::size_t>(system_.Size()));
      solution_.resize(static_cast<std::size_t>(system_.Size()));
    });
    AssembleEddySourceLoads(model_, load_, unitLoad_);
    AssembleEddyBoundaryLoads(model_, load_);
    prepare.wait();
  });
}

}  // namespace

void AssembleEddyBoundaryLoads(const EddyModel& model, std::vector<Complex>& load_) {
  const int kind = model.kind;
  const double omega_ = model.omega;
  const ResultsMesh& m = *model.mesh;
  const std::vector<std::unique_ptr<AcEdgeLabelRecord>>& edges_ = model.edges;
  const std::vector<std::unique_ptr<AcVertexLabelRecord>>& vertices_ = model.vertices;
  const std::vector<double>& x_ = model.x;
  const std::vector<double>& y_ = model.y;
  const auto Axisymmetric = [&] { return model.axisymmetric; };
  // Surface loads along edges in use.
  const ResultsLayout& L = *model.layout;
  const auto toCurrent = [&](Complex p) { return (kind == ProblemKind::AcConduction && omega_ != 0) ? Complex(p.imag() / omega_, -p.real() / omega_) : p; };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & AcEdgeFlag::kSurfaceLoad)) continue;
    std::vector<std::size_t> chain{static_cast<std::size_t>(m.edges[e].vertex[0])};
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) chain.push_back(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
    chain.push_back(static_cast<std::size_t>(m.edges[e].vertex[1]));
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const std::size_t p = chain[k - 1], q = chain[k];
      const double len = std::hypot(x_[q] - x_[p], y_[q] - y_[p]);
      const bool radius = kind == ProblemKind::AcConduction && Axisymmetric();
      const Complex Pp = toCurrent(ItemPairPhasorAt(r->surfaceLoad, x_[p], y_[p])) * (radius ? y_[p] : 1.0);
      const Complex Pq = toCurrent(ItemPairPhasorAt(r->surfaceLoad, x_[q], y_[q])) * (radius ? y_[q] : 1.0);
      load_[p] += (Pp / 3.0 + Pq / 6.0) * len;
      load_[q] += (Pp / 6.0 + Pq / 3.0) * len;
    }
  }
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    const std::int32_t l = m.vertices[v].label;
    if (!L.VertexInUse(v) || l < 0) continue;
    const AcVertexLabelRecord* r = vertices_[static_cast<std::size_t>(l)].get();
    if (!r || !(r->flags & AcVertexFlag::kPointLoad)) continue;
    const Complex P = ItemPairPhasorAt(r->pointLoad, x_[v], y_[v]);
    if (kind == ProblemKind::AcMagnetics) load_[v] += P;
    else if (omega_ != 0) load_[v] += toCurrent(P) * (Axisymmetric() ? 1 / (2 * std::numbers::pi) : 1.0);
  }
}

namespace {


std::vector<Complex> EddySolve::SolveSystem(const std::vector<Complex>& nodeLoad, bool prescribed) {
  const std::size_t nodes = nodeLoad.size();
  // The right-hand side and the solution (from zero) in lists kept from one solve to the next.
  std::vector<Complex>& rhs = rhs_;
  std::vector<Complex>& x = solution_;
  const std::size_t size = static_cast<std::size_t>(system_.Size());
  if (!unknownNode_.empty()) {
    // One node per unknown: the unknowns in parallel, each its single sum as below.
    rhs.resize(size);
    x.resize(size);
    SolverSpace::ParallelForChunks(size, [&](std::size_t begin, std::size_t end) {
      for (std::size_t u = begin; u < end; ++u) {
        Complex v = prescribed ? fixedLoad_[u] : Complex(0, 0);
        v += nodeLoad[static_cast<std::size_t>(unknownNode_[u])];
        rhs[u] = v;
        x[u] = Complex(0, 0);
      }
    });
  } else {
    if (prescribed) rhs.assign(fixedLoad_.begin(), fixedLoad_.end());
    else rhs.assign(size, Complex(0, 0));
    x.assign(size, Complex(0, 0));
  }
  for (std::size_t i = 0; i < nodes && unknownNode_.empty(); ++i) {
    if (side_[i] >= 0) {
      for (int a = 0; a < 2; ++a) {
        const SideTerm& t = sideTerms_[static_cast<std::size_t>(side_[i]) + static_cast<std::size_t>(a)];
        if (t.unknown >= 0) rhs[static_cast<std::size_t>(t.unknown)] += nodeLoad[i] * t.weight;
      }
    } else if (unknown_[i] >= 0) {
      rhs[static_cast<std::size_t>(unknown_[i])] += nodeLoad[i];
    }
  }
  // The node values' list is made by another thread beside the iterations (which this thread
  // runs isolated from that task, so as not to take it up while it waits in a loop).
  std::vector<Complex> out;
  tbb::task_group made;  // waits for its task when left by an exception
  made.run([&] { out.assign(nodes, Complex(0, 0)); });
  SolveReport report;
  tbb::this_task_arena::isolate([&] {
    report = system_.Solve(rhs, x, limits_, [&](int k, double ratio) {
      if ((k & 15) == 0) {
        CheckCancel();
        double g = std::log(ratio) / std::log(limits_.tolerance);
        g = std::isfinite(g) ? std::clamp(g, 0.02, 1.0) : 0.02;
        ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, g < 0.1 ? 3056u : 3057u, k, static_cast<int>(k / g));
        ctx_.dialog.SetProgress(static_cast<int>(g * 100), SolveDialog::kSimpleBar);
      }
    });
  });
  made.wait();
  ++g_statistics.systemSolves;
  g_statistics.iterations += report.iterations;
  switch (report.outcome) {
    case SolveOutcome::converged: break;
    case SolveOutcome::notFinite: throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveSystem");
    case SolveOutcome::breakdown: throw SolverMessage(kMsgEquationBreakdown, "SolveSystem");
    default: throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveSystem", std::to_string(report.iterations));
  }
  // Node by node in parallel (inUse_ is read-only here).
  SolverSpace::ParallelForChunks(nodes, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!inUse_[i]) continue;
      if (side_[i] >= 0) {
        for (int a = 0; a < 2; ++a) {
          const SideTerm& t = sideTerms_[static_cast<std::size_t>(side_[i]) + static_cast<std::size_t>(a)];
          out[i] += t.weight * (t.unknown >= 0 ? x[static_cast<std::size_t>(t.unknown)] : (prescribed ? t.value : Complex(0, 0)));
        }
        continue;
      }
      out[i] = unknown_[i] >= 0 ? x[static_cast<std::size_t>(unknown_[i])] : (prescribed ? fixedValue_[i] : Complex(0, 0));
    }
  });
  return out;
}

void EddySolve::SolveFields() {
  const double tol[3] = {1e-10, 1e-17, 1e-30};
  limits_.tolerance = std::max(tol[std::clamp(problem_.precision, 0, 2)], 1e-26);
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, 3056u, 1, 1);
  ctx_.dialog.SetPhase(5);
  value_ = SolveSystem(load_, true);
  const std::size_t n = unitLoad_.size();
  std::vector<std::vector<Complex>> basis(n);
  for (std::size_t k = 0; k < n; ++k) basis[k] = SolveSystem(unitLoad_[k], false);
  // Port model of the unknown conductors: I = I0 + G drive.
  std::vector<std::int32_t> which(n);
  for (std::size_t i = 0; i < conductors_.size(); ++i)
    if (conductors_[i].unknown >= 0) which[static_cast<std::size_t>(conductors_[i].unknown)] = static_cast<std::int32_t>(i);
  std::vector<Complex> I0(n);
  std::vector<std::vector<Complex>> G(n, std::vector<Complex>(n));
  // Each current is a sum of its own in a fixed order: all of them taken side by side.
  tbb::parallel_for(std::size_t{0}, n * (n + 1), [&](std::size_t k) {
    const std::size_t a = k / (n + 1), m = k % (n + 1);
    const Conductor& c = conductors_[static_cast<std::size_t>(which[a])];
    if (m == n) I0[a] = CurrentOf(c, value_, c.drive0);
    else G[a][m] = CurrentOf(c, basis[m], m == a ? 1.0 : 0.0);
  });
  std::vector<Complex> drive(n, Complex(0, 0));
  if (circuit_) {
    std::vector<Complex> i0c, u;
    std::vector<std::vector<Complex>> gc;
    // Circuit conductors are numbered in the order the circuit bound them (conductor order).
    for (std::size_t a = 0; a < n; ++a) {
      i0c.push_back(I0[a]);
      gc.push_back(G[a]);
    }
    try {
      u = circuit_->Solve(i0c, gc);
    } catch (const std::invalid_argument& e) {
      RaiseMessageText(kMsgCircuitFailed, e.what());
    }
    drive = u;
  } else if (n > 0) {
    // Dense solve of G d = I - I0.
    std::vector<std::vector<Complex>> A = G;
    std::vector<Complex> r(n);
    for (std::size_t a = 0; a < n; ++a) r[a] = conductors_[static_cast<std::size_t>(which[a])].given - I0[a];
    // Series blocks: the first block of a label takes the sum of the voltages, every other one
    // the equality of its current with the first block's.
    for (std::size_t a = 0; a < n; ++a) {
      const Conductor& c = conductors_[static_cast<std::size_t>(which[a])];
      if (!c.series) continue;
      std::size_t first = a;
      for (std::size_t b = 0; b < a; ++b)
        if (conductors_[static_cast<std::size_t>(which[b])].series && conductors_[static_cast<std::size_t>(which[b])].label == c.label) {
          first = b;
          break;
        }
      if (first == a) {
        for (std::size_t m = 0; m < n; ++m) {
          const Conductor& o = conductors_[static_cast<std::size_t>(which[m])];
          A[a][m] = o.series && o.label == c.label ? Complex(1, 0) : Complex(0, 0);
        }
        r[a] = c.given;
      } else {
        for (std::size_t m = 0; m < n; ++m) A[a][m] = G[a][m] - G[first][m];
        r[a] = I0[first] - I0[a];
      }
    }
    drive = SolveConductorSystem(std::move(A), std::move(r), "SolveFields");
  }
  // Node by node (each in drive order) in parallel.
  std::atomic<bool> finite = true;
  SolverSpace::ParallelForChunks(value_.size(), [&](std::size_t begin, std::size_t end) {
    bool ok = true;
    for (std::size_t i = begin; i < end; ++i) {
      for (std::size_t m = 0; m < n; ++m) value_[i] += drive[m] * basis[m][i];
      ok = ok && std::isfinite(value_[i].real()) && std::isfinite(value_[i].imag());
    }
    if (!ok) finite = false;
  });
  for (std::size_t a = 0; a < n; ++a) conductors_[static_cast<std::size_t>(which[a])].drive0 = drive[a];
  if (!finite) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveFields");
  if (circuit_) {
    SumCurrents();
    std::vector<Complex> currents;
    for (const Conductor& c : conductors_)
      if (c.drive == Conductor::circuit) currents.push_back(c.current);
    circuit_->UpdateResults(currents);
  }
  g_statistics.conductorDensities.clear();
  for (const Conductor& c : conductors_) g_statistics.conductorDensities.push_back(EddyConductorDensity(model_, c));
}

void EddySolve::SumCurrents() {
  for (Conductor& c : conductors_) c.current = CurrentOf(c, value_, c.drive0);
}

void EddySolve::WriteBesideCurrents() {
  if (circuit_) {
    Write();  // the circuit's results, which it writes, took the currents
  } else {
    // Without a circuit the currents (each a chain of additions in triangle order) are only
    // reported: they are summed by another thread beside the writing of the results, which
    // does not read them and which this thread runs isolated from that task. A group left by
    // an exception waits for its task.
    tbb::task_group currents;
    currents.run([&] { SumCurrents(); });
    tbb::this_task_arena::isolate([&] { Write(); });
    currents.wait();
  }
  g_statistics.conductorCurrents.clear();
  for (const Conductor& c : conductors_) g_statistics.conductorCurrents.push_back(c.current);
}

void EddySolve::Write() {
  kv::base::File& f = ctx_.results;
  SolverSpace::WriteResultHeader(f, 0);
  AcRawLayer layer;
  FillEddyRawLayer(model_, value_, g_statistics.conductorDensities, layer);
  if (circuit_) {
    layer.circuit.count = static_cast<std::int32_t>(circuit_->elements.size());
    for (const CircuitElement& e : circuit_->elements) AppendEddyCircuitValues(layer, e.voltage, e.J);
  }
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, 3058u);
  ctx_.dialog.SetPhase(7);
  WriteAcRawLayer(f, *layout_, layer);
  f.Flush();
}

void EddySolve::Run() {
  g_statistics = {};
  omega_ = AngularFrequency(problem_.frequency);
  model_.kind = Kind();
  model_.omega = omega_;
  OpenEddyLinkedInput(ctx_, model_);
  OpenEddyResultsFile(ctx_);
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(SolverSpace::kMsgLoading));
  ctx_.dialog.SetPhase(2);
  LoadEddyMesh(model_, problem_, "RunEddySolver");
  LoadEddyLabels(model_, problem_, blocks_, [&](AcBlockLabelRecord& r, const LabelData& d) { LoadEddyBlockLabel(r, d, Kind()); });
  if (problem_.HasCircuit()) {
    const Netlist netlist = LoadEddyNetlist(problem_);
    try {
      circuit_ = std::make_unique<EddyCircuit>(netlist, omega_, Depth());
    } catch (const std::invalid_argument& e) {
      RaiseMessageText(kMsgCircuitFailed, e.what());
    }
  }
  model_.circuit = circuit_ != nullptr;
  MakeEddyLayout(model_);
  ReadEddyLinkedInput(ctx_.linked, model_);
  BuildEddyTriangles(model_);
  {
    // The conductors (whose sums are a chain of additions in triangle order) are found by
    // another thread beside the numbering of the nodes, which this one runs isolated: neither
    // reads what the other makes. A group left by an exception waits for its task.
    tbb::task_group conductors;
    conductors.run([&] { BuildConductors(); });
    tbb::this_task_arena::isolate([&] { FixNodes(); });
    conductors.wait();
  }
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(SolverSpace::kMsgFactorising));
  ctx_.dialog.SetPhase(4);
  Assemble();
  g_statistics.unknowns = system_.Size();
  SolveFields();
  WriteBesideCurrents();
  ReleaseLarge();
}

void EddySolve::ReleaseLarge() {
  // The system (its matrix and multigrid), the triangles and the node lists are freed on the
  // release thread beside the post-processing that follows, which reuses their pages. The
  // mesh and its results layout are kept for that post-processing, which would read and make
  // them again.
  std::shared_ptr<const ResultsMesh> mesh(std::move(model_.mesh));
  std::shared_ptr<const ResultsLayout> layout(std::move(model_.layout));
  kv::post::KeepResultsMesh(problem_.GetModelPath(), model_.meshStamp, mesh);
  kv::post::KeepResultsLayout(layout, mesh);
  struct Held {
    ComplexSystem system;
    std::shared_ptr<const ResultsMesh> mesh;
    std::shared_ptr<const ResultsLayout> layout;  // made from the mesh: let go before it
    EddyTriangles triangles;
    std::vector<Complex> value, load, rhs, solution;
    std::vector<std::vector<Complex>> unitLoad;
    std::vector<double> x, y;
  };
  auto held = std::make_unique<Held>();
  held->system = std::move(system_);
  held->mesh = std::move(mesh);
  held->layout = std::move(layout);
  held->triangles.swap(triangles_);
  held->value.swap(value_);
  held->load.swap(load_);
  held->rhs.swap(rhs_);
  held->solution.swap(solution_);
  held->unitLoad.swap(unitLoad_);
  held->x.swap(x_);
  held->y.swap(y_);
  kv::base::ReleaseInBackground(std::move(held), kv::base::FreedPages::kept);
}

}  // namespace

float AngularFrequency(float frequency) {
  const float twice = frequency * 2.0f;
  return static_cast<float>(static_cast<double>(twice) * std::numbers::pi);
}

const SolveStatistics& LastSolveStatistics() { return g_statistics; }

std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  // A mesh an earlier solve kept for a post-processing that never came is let go.
  kv::post::ReleaseKeptResults();
  SolveContext ctx(problem, dialog);
  EddySolve solve(ctx);
  return SolverSpace::RunGuarded(ctx, [&] { solve.Run(); });
}

void RegisterHarmonicSolver() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveHarmonic = [](CProblemDoc& problem, SolveDialog& dialog) { return SolveProblem(problem, dialog) == 0 ? 0 : -1; };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpaceEddy
