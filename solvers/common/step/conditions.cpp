/*
 * Applies edge and vertex conditions to the load, the operator terms (diagB, opChain) and the
 * auxiliary terms (diagA, auxChain) of the mesh, then couples matched boundaries. An edge is
 * handled as one chain: its end vertices are copied into spare entries around the inner nodes, the
 * conditions run over the whole chain, and the ends are copied back. The side-by-side variant
 * gives the same result in parallel when no edge adds to its end vertices. Matched edges are first
 * cut into two sides by BuildMatchedGroups; CoupleMatchedGroup later moves the couplings of both
 * sides onto one virtual chain.
 */
#include "solvers/common/step/conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/factor/factor.h"
#include "solvers/common/step/layer_loop.h"
#include "solvers/common/equations/parallel_blocks.h"

namespace SolverSpace {

namespace {

/// The chain of an edge: entry -1 is the first end vertex, entries 0..n-1 the inner nodes,
/// entry n the last end vertex (copies in the spare slots of the inner node array).
ChainNode& Entry(SolverEdge& edge, std::int32_t i) { return edge.inner[i]; }

// Copies everything but the ring pointer, which belongs to the place in the mesh and not to the
// values; copying it would tie a spare entry or a vertex to the wrong ring.
void CopyChainPart(ChainNode& to, const ChainNode& from) {
  HalfEdge* ring = to.ring;
  to = from;
  to.ring = ring;
}

}  // namespace

// Only stores the prescribed values in `work`. ApplyPotentialEdge later turns them into loads, so
// this has to run before the conditions of a potential edge.
void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge) {
  for (std::int32_t i = 0; i < edge.innerCount; ++i) {
    ChainNode& n = edge.inner[i];
    n.work = EdgeFixedValueAt(ctx, n.x, n.y, edge.label);
  }
}

namespace {

// Turns each inner row into the identity: with diagB = 1 missing on purpose from the operator and
// diagA = 1, the node just carries its prescribed value in `load`. The end vertices are left to
// ApplyVertexConditions.
void ApplyPotentialEdge(SolverEdge& edge) {
  for (std::int32_t i = 0; i < edge.innerCount; ++i) {
    ChainNode& node = edge.inner[i];
    node.load = node.work;
    node.diagA = 1;
    node.diagB = 0;
  }
}

/// The conditions on the edge's chain, its end vertices' copies in the spare entries.
void ApplyOnChainEntries(SolveContext& ctx, SolverEdge& edge) {
  const std::int32_t n = edge.innerCount;
  // The edge keeps the couplings of its first segment itself, since a vertex is shared by several
  // edges. They are lent to entry -1 here and taken back at the end of the function.
  Entry(edge, -1).auxChain = edge.auxCoupling;
  Entry(edge, -1).opChain = edge.opEndCoupling;
  const double t = ctx.CurrentTime();
  const bool axi = ctx.IsAxisymmetric();
  const bool magnetic = ctx.IsMagnetic();
  if ((edge.flags & kEdgeSurfaceLoad) && edge.label) {
    // Sampled once per chain entry, as neighbouring segments share a node; entry i sits at index i
    // + 1, so entry -1 is q[0].
    std::vector<double> q(static_cast<std::size_t>(n) + 2);
    for (std::int32_t i = -1; i <= n; ++i) {
      const ChainNode& e = Entry(edge, i);
      q[static_cast<std::size_t>(i + 1)] = edge.label->surfaceLoad.GetValue(t, e.x, e.y, kUnset);
    }
    // The load is linear between the nodes, so the nearer end takes 1/3 and the farther 1/6 of
    // each end value times the length. With l = 6, qa = 1, qb = 4, a gets 6 and b gets 9, together
    // 15 = 6 * 2.5.
    for (std::int32_t i = 0; i <= n; ++i) {
      ChainNode& a = Entry(edge, i - 1);
      ChainNode& b = Entry(edge, i);
      const double qa = q[static_cast<std::size_t>(i)], qb = q[static_cast<std::size_t>(i + 1)];
      const double l = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
      // Here y is the radius: each end value is weighted with the radius of its own node before
      // the same 1/3 and 1/6 split.
      if (axi && !magnetic) {
        a.load += (b.y * qb / 6 + a.y * qa / 3) * l;
        b.load += (b.y * qb / 3 + a.y * qa / 6) * l;
      } else {
        a.load += (qb / 6 + qa / 3) * l;
        b.load += (qb / 3 + qa / 6) * l;
      }
    }
  }
  if ((edge.flags & kEdgeThirdKind) && edge.label) {
    for (std::int32_t i = 0; i <= n; ++i) {
      ChainNode& a = Entry(edge, i - 1);
      ChainNode& b = Entry(edge, i);
      const double mx = (double(a.x) + b.x) / 2, my = (double(a.y) + b.y) / 2;
      const double h = edge.label->convection.coefficient.GetValue(t, mx, my, kUnset);
      const double ambient = edge.label->convection.ambient.GetValue(t, mx, my, kUnset);
      double l = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
      // The mean radius of the segment stands in for a varying one, so the factor is constant
      // along the segment.
      if (axi) l *= double(a.y) / 2 + double(b.y) / 2;
      // c is a third of length times coefficient: c on both diagonals and c / 2 on the coupling
      // form the linear-element matrix. With l = 2 and h = 3, c is 2, the row sum is 2 + 1 = 3,
      // and the load is 1.5 * 2 * ambient = 3 * ambient, so a uniform solution equal to the
      // ambient value balances exactly.
      const double c = l * h * double(0.33333334f);
      a.diagB += c;
      b.diagB += c;
      a.opChain += c / 2;
      a.diagA += c;
      b.diagA += c;
      a.auxChain += c / 2;
      a.load += 1.5 * c * ambient;
      b.load += 1.5 * c * ambient;
    }
  }
  if (edge.flags & kEdgeTied) {
    // A conductance k stands as +k on the diagonal and -k on the coupling, so adding the coupling
    // takes the outer segments' share off the end vertices again. This must come before the loop
    // below clears the couplings.
    Entry(edge, -1).diagA += Entry(edge, -1).auxChain;
    Entry(edge, n).diagA += Entry(edge, n - 1).auxChain;
    // With all nodes of the edge at one value, an off-diagonal term acts like a diagonal one. Each
    // coupling counts for two rows and is therefore added to both of its nodes before it is
    // cleared.
    for (std::int32_t i = 0; i <= n; ++i) {
      ChainNode& a = Entry(edge, i - 1);
      ChainNode& b = Entry(edge, i);
      a.diagB += a.opChain;
      b.diagB += a.opChain;
      a.opChain = 0;
      a.auxChain = 0;
    }
    // The first vertex collects the operator terms and loads of the inner nodes, whose rows are
    // left empty. The last vertex keeps its own sums, which TieVertexGroup brings together with
    // those of the other tied vertices.
    for (std::int32_t i = 0; i < n; ++i) {
      ChainNode& node = edge.inner[i];
      Entry(edge, -1).diagB += node.diagB;
      Entry(edge, -1).load += node.load;
      node.diagB = 0;
      node.load = 0;
      node.diagA = 0;
    }
  }
  ChainNode& f = Entry(edge, -1);
  ChainNode& l = Entry(edge, n);
  // The known value moves to the neighbour's right side and the coupling goes, which keeps the
  // matrix symmetric. With a coupling of -2 and a fixed value of 5 the neighbour's load grows by
  // 10. The neighbour's diagA is not reduced, so the auxiliary chain stays anchored.
  if (f.fixed) {
    Entry(edge, 0).load -= f.opChain * f.work;
    f.opChain = 0;
    f.auxChain = 0;
  }
  if (l.fixed) {
    // Without inner nodes this is entry -1, the first vertex. If both ends are fixed, the block
    // above has already cleared the coupling and nothing is subtracted twice.
    ChainNode& before = Entry(edge, n - 1);
    before.load -= before.opChain * l.work;
    before.opChain = 0;
    before.auxChain = 0;
  }
  // Read back only after both fixed ends are handled, because with no inner nodes the last end's
  // block changes entry -1 too.
  edge.auxCoupling = f.auxChain;
  edge.opEndCoupling = f.opChain;
}

}  // namespace

// Edges add to shared vertices and overwrite the first vertex's chain couplings, so the outcome
// for a vertex depends on the order of the edges. Vertices that are fixed must have `fixed` and
// `work` set before the call.
void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge) {
  if (edge.flags & kEdgePotential) {
    ApplyPotentialEdge(edge);
    return;
  }
  SolverNode* first = edge.First();
  SolverNode* last = edge.Last();
  if (!first || !last || !edge.inner) return;
  CopyChainPart(Entry(edge, -1), *first);
  CopyChainPart(Entry(edge, edge.innerCount), *last);
  ApplyOnChainEntries(ctx, edge);
  // Only the ends need copying back; the inner nodes were changed in place.
  CopyChainPart(*first, Entry(edge, -1));
  CopyChainPart(*last, Entry(edge, edge.innerCount));
}

namespace {

/// What ApplyEdgeConditions of an edge writes outside the edge: nothing (kChain); of its end
/// vertices only the first one's chain couplings, reading no formula (kFirstCouplings); or
/// more (kVertices).
enum class Reach { kChain, kFirstCouplings, kVertices };

Reach EdgeConditionsReach(const SolverEdge& edge) {
  if (edge.flags & kEdgePotential) return Reach::kChain;
  const SolverNode* first = edge.First();
  const SolverNode* last = edge.Last();
  if (!first || !last || !edge.inner) return Reach::kChain;
  // Loads and convection add onto the end vertices (and evaluate formulas), a tie moves the
  // chain onto them; without inner nodes a prescribed end's terms land on the other end.
  if ((edge.flags & (kEdgeSurfaceLoad | kEdgeThirdKind | kEdgeTied)) || first == last ||
      (edge.innerCount <= 0 && (first->fixed || last->fixed)))
    return Reach::kVertices;
  // The end copies come back with their diagonals and loads unchanged, and the edge's own
  // couplings on entry -1 are the one thing new to a vertex.
  return Reach::kFirstCouplings;
}

/// The chain couplings of a vertex.
struct ChainCouplings {
  // Zero for both is also what a prescribed first vertex is left with.
  double aux = 0, op = 0;
};

/// The chain couplings ApplyEdgeConditions leaves on the first vertex of a kFirstCouplings
/// edge: the edge's own, cleared at a prescribed vertex.
ChainCouplings FirstVertexCouplings(const SolverEdge& edge) {
  if (edge.First()->fixed) return {0, 0};
  return {edge.auxCoupling, edge.opEndCoupling};
}

/// ApplyEdgeConditions of an edge that reaches no further than kFirstCouplings, its end
/// vertices read, not written; `lastHolds` (null: none) are the couplings that the edges before
/// it have left on its last vertex.
void ApplyEdgeConditionsBeside(SolveContext& ctx, SolverEdge& edge, const ChainCouplings* lastHolds) {
  if (edge.flags & kEdgePotential) {
    ApplyPotentialEdge(edge);
    return;
  }
  SolverNode* first = edge.First();
  SolverNode* last = edge.Last();
  if (!first || !last || !edge.inner) return;
  CopyChainPart(Entry(edge, -1), *first);
  ChainNode& l = Entry(edge, edge.innerCount);
  CopyChainPart(l, *last);
  // The conditions themselves never read the last entry's couplings. They are set so that the
  // spare entry holds what edge-by-edge order would have put there, for code that looks at the
  // chain afterwards.
  if (lastHolds) {
    l.auxChain = lastHolds->aux;
    l.opChain = lastHolds->op;
  }
  ApplyOnChainEntries(ctx, edge);
}

}  // namespace

// Returns false before calling either callback or changing the mesh if some used edge reaches
// further than its first vertex's couplings; the caller can then go edge by edge. Otherwise
// `prepare` and `then` run around each used edge's conditions, possibly at once for different
// edges, so they must not write state shared between edges. `prepare` must also leave the edge's
// end couplings and the vertices' `fixed` as they are, since these have already been read.
bool ApplyEdgeConditionsSideBySide(SolveContext& ctx, SolverMesh& mesh, const std::function<void(std::size_t, SolverEdge&)>& prepare,
                                   const std::function<void(std::size_t, SolverEdge&)>& then) {
  const std::size_t nv = mesh.nodes.size(), ne = mesh.edges.size();
  constexpr std::int32_t kNone = -1;
  // In edge order: the edge whose conditions last set each vertex's couplings, and for every
  // edge the one that did so for its last vertex before it.
  std::vector<std::int32_t> setter(nv, kNone), before(ne, kNone);
  std::vector<char> sets(ne, 0);
  // Yields nv for a pointer that is not a vertex of this mesh, and the caller of the lambda gives
  // up on that.
  const auto indexOf = [&](const SolverNode* v) -> std::size_t {
    return v >= mesh.nodes.data() && v < mesh.nodes.data() + nv ? static_cast<std::size_t>(v - mesh.nodes.data()) : nv;
  };
  for (std::size_t k = 0; k < ne; ++k) {
    const SolverEdge& e = mesh.edges[k];
    if (!(e.flags & kEdgeUsed)) continue;
    const Reach reach = EdgeConditionsReach(e);
    if (reach == Reach::kVertices) return false;
    if (reach == Reach::kChain) continue;
    const std::size_t f = indexOf(e.First()), l = indexOf(e.Last());
    if (f == nv || l == nv) return false;
    // Example: if edges 2 and 5 both start at the vertex where edge 7 ends, before[7] is 5,
    // because the later of the two overwrote the earlier.
    before[k] = setter[l];
    setter[f] = static_cast<std::int32_t>(k);
    sets[k] = 1;
  }
  // Gathered in a pass of its own: the next loop rewrites each edge's couplings while other edges
  // need the values that edge leaves behind.
  std::vector<ChainCouplings> couplings(ne);
  ParallelForChunks(ne, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      if (sets[k]) couplings[k] = FirstVertexCouplings(mesh.edges[k]);
  });
  ParallelForBlocks(ne, [&](std::size_t k) {
    SolverEdge& e = mesh.edges[k];
    if (!(e.flags & kEdgeUsed)) return;
    prepare(k, e);
    ApplyEdgeConditionsBeside(ctx, e, before[k] == kNone ? nullptr : &couplings[static_cast<std::size_t>(before[k])]);
    then(k, e);
  });
  // The vertices are written only after all edges are done, since the loop above reads them from
  // several edges. Each vertex takes the couplings of the last edge that set it.
  ParallelForChunks(nv, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v)
      if (setter[v] != kNone) {
        const ChainCouplings& c = couplings[static_cast<std::size_t>(setter[v])];
        mesh.nodes[v].auxChain = c.aux;
        mesh.nodes[v].opChain = c.op;
      }
  });
  return true;
}

// A fixed vertex becomes an identity row with its value as load, and a point load on it is
// ignored. For other vertices the load is added to what the edges have already left there.
void ApplyVertexConditions(SolveContext& ctx, SolverNode& v) {
  if (v.fixed) {
    v.load = v.work;
    v.diagA = 1;
    v.diagB = 0;
    return;
  }
  if ((v.flags & kNodePointLoad) && v.label) {
    // In the axisymmetric, non-magnetic case the load counts for the full circle and the equations
    // for one radian: a load of 6.28 adds about 1.
    const double f = ctx.IsAxisymmetric() && !ctx.IsMagnetic() ? 1 / (2 * std::numbers::pi) : 1.0;
    v.load += v.label->pointLoad.GetValue(ctx.CurrentTime(), v.x, v.y, kUnset) * f;
  }
}

// Gathers all vertices reachable from v over used, tied edges and moves their diagonals and loads
// onto v. The list grows while it is walked, so whole networks of tied edges are followed. A
// vertex is taken only while it still carries kNodeRepresentative, so a closed loop of edges does
// not add it twice.
void TieVertexGroup(SolveContext& ctx, SolverNode& v) {
  v.flags &= ~kNodeRepresentative;
  std::vector<SolverNode*> members{&v};
  // Every edge has two ends, so a sound ring cannot be longer than this; a damaged one ends in a
  // message instead of an endless loop.
  const std::size_t limit = 2 * ctx.mesh.edges.size() + 1;
  for (std::size_t k = 0; k < members.size(); ++k) {
    SolverNode* member = members[k];
    EdgeEnd* start = member->tip;
    EdgeEnd* e = start;
    std::size_t steps = 0;
    if (!e) continue;
    do {
      if (++steps > limit) RaiseMessageText(kMsgBadModelReference, "vertex ring");
      SolverEdge* edge = e->edge;
      if (edge && (edge->flags & kEdgeUsed) && (edge->flags & kEdgeTied) && !(edge->flags & kEdgeJoined)) {
        SolverNode* w = e->far;
        if (w && w != &v && (w->flags & kNodeRepresentative)) {
          w->flags &= ~kNodeRepresentative;
          w->joinTarget = &v;
          v.diagA += w->diagA;
          v.diagB += w->diagB;
          v.load += w->load;
          // Cleared once moved, so the terms are not counted both here and on v.
          w->diagA = w->diagB = w->load = 0;
          members.push_back(w);
        }
        // Marked even when the far vertex was already taken, so that an edge closing a loop also
        // gets its tieNode.
        edge->flags |= kEdgeJoined;
        edge->tieNode = &v;
      }
      e = e->next;
    } while (e && e != start);
  }
  v.flags |= kNodeRepresentative;
}

namespace {

/// One edge of a matched chain, walked from its first vertex (forward) or its last.
struct ChainStep {
  SolverEdge* edge;
  bool forward;
  SolverNode* Start() const { return forward ? edge->First() : edge->Last(); }
  SolverNode* End() const { return forward ? edge->Last() : edge->First(); }
};
using Chain = std::vector<ChainStep>;

double Distance(const NodeCore* a, const NodeCore* b) { return std::hypot(double(a->x) - b->x, double(a->y) - b->y); }

double EdgePolylineLength(const SolverEdge& e) {
  double l = 0;
  const NodeCore* previous = e.First();
  for (std::int32_t i = 0; i <= e.innerCount; ++i) {
    const NodeCore* next = i < e.innerCount ? static_cast<const NodeCore*>(e.inner + i) : e.Last();
    l += Distance(previous, next);
    previous = next;
  }
  return l;
}

// Both the order and each direction flip, so the end of every step still meets the start of the
// next.
void Reverse(Chain& chain) {
  std::reverse(chain.begin(), chain.end());
  for (ChainStep& s : chain) s.forward = !s.forward;
}

/// Cuts the matched edges of one set into chains (at most two).
std::vector<Chain> CutChains(std::vector<SolverEdge*> set) {
  std::vector<Chain> chains;
  // Counts edge ends at v among the edges still in the set: 1 at the end of an open chain, 2
  // inside it, more at a branch. An edge closed on itself counts twice.
  const auto meeting = [&](const SolverNode* v) {
    int n = 0;
    for (const SolverEdge* e : set) n += (e->First() == v) + (e->Last() == v);
    return n;
  };
  for (const SolverEdge* e : set)
    for (const SolverNode* v : {e->First(), e->Last()})
      if (meeting(v) > 2) RaiseMessage(kMsgMatchedBranch);
  while (!set.empty()) {
    SolverNode* start = nullptr;
    for (const SolverEdge* e : set) {
      for (SolverNode* v : {e->First(), e->Last()})
        if (meeting(v) == 1) {
          start = v;
          break;
        }
      if (start) break;
    }
    // Each finished chain has been removed completely, so a remainder without a free end can only
    // be closed.
    if (!start) RaiseMessage(kMsgMatchedLoop);
    Chain chain;
    SolverNode* v = start;
    while (true) {
      auto it = std::find_if(set.begin(), set.end(), [&](const SolverEdge* e) { return e->First() == v || e->Last() == v; });
      if (it == set.end()) break;
      ChainStep step{*it, (*it)->First() == v};
      chain.push_back(step);
      v = step.End();
      set.erase(it);
    }
    chains.push_back(std::move(chain));
    if (chains.size() > 2) RaiseMessage(kMsgMatchedChains);
  }
  return chains;
}

// `coupling` points at the auxiliary coupling to the next point of the side, null at the last
// point; kind is 0 for a vertex and 1 for an inner node.
void AddSidePoint(std::vector<MatchedSidePoint>& side, ChainNode* node, double* coupling, int kind) {
  MatchedSidePoint p;
  p.node = node;
  p.auxCoupling = coupling;
  p.kind = kind;
  side.push_back(p);
}

// Lists the points of both sides in walking order and gives each its arc length, scaled to run
// from 0 to 1. Each edge adds its start vertex but not its end, so a vertex between two edges
// appears once.
void ParameterizeMatchedGroup(MatchedGroup& g, const Chain chains[2]) {
  for (int k = 0; k < 2; ++k) {
    std::vector<MatchedSidePoint>& side = g.sides[k];
    side.clear();
    for (const ChainStep& step : chains[k]) {
      SolverEdge& e = *step.edge;
      const std::int32_t n = e.innerCount;
      if (step.forward) {
        AddSidePoint(side, e.First(), &e.auxCoupling, 0);
        for (std::int32_t i = 0; i < n; ++i) AddSidePoint(side, &e.inner[i], &e.inner[i].auxChain, 1);
      } else {
        // Couplings are stored towards the edge's last vertex, so walking backwards takes each
        // from the node ahead. With two inner nodes, the last vertex uses inner[1], inner[1] uses
        // inner[0], and inner[0] uses the edge's own coupling.
        AddSidePoint(side, e.Last(), n > 0 ? &e.inner[n - 1].auxChain : &e.auxCoupling, 0);
        for (std::int32_t i = n - 1; i >= 0; --i) AddSidePoint(side, &e.inner[i], i > 0 ? &e.inner[i - 1].auxChain : &e.auxCoupling, 1);
      }
    }
    AddSidePoint(side, chains[k].back().End(), nullptr, 0);
    double length = 0;
    side[0].s = 0;
    for (std::size_t i = 1; i < side.size(); ++i) {
      length += Distance(side[i - 1].node, side[i].node);
      side[i].s = length;
    }
    for (MatchedSidePoint& p : side) p.s = length > 0 ? p.s / length : 0;
    // Holds even for a chain of zero length, so both sides end in an exact match, which
    // CoupleMatchedGroup compares for equality.
    side.back().s = 1;
  }
  // A vertex matched with itself under a change of sign must equal its own negative, which leaves
  // only 0.
  if (g.antiperiodic && g.sides[0].front().node == g.sides[1].front().node) {
    g.sides[0].front().node->fixed = 1;
    g.sides[0].front().node->work = 0;
  }
}

}  // namespace

// Builds at most one group for the periodic set and one for the antiperiodic set. Two chains are
// the two sides; a single chain is split near its middle. It can fix a vertex, so it has to run
// before the conditions that read `fixed`.
void BuildMatchedGroups(SolveContext& ctx) {
  ctx.mesh.groups.clear();
  std::vector<SolverEdge*> sets[2];
  for (SolverEdge& e : ctx.mesh.edges)
    if ((e.flags & kEdgeUsed) && (e.flags & kEdgeMatched) && e.First() && e.Last())
      sets[(e.flags & kEdgeMatchedSecond) ? 1 : 0].push_back(&e);
  for (int set = 0; set < 2; ++set) {
    if (sets[set].empty()) continue;
    std::vector<Chain> chains = CutChains(sets[set]);
    Chain pair[2];
    if (chains.size() == 2) {
      const SolverNode* a0 = chains[0].front().Start();
      const SolverNode* a1 = chains[0].back().End();
      const SolverNode* b0 = chains[1].front().Start();
      const SolverNode* b1 = chains[1].back().End();
      const double v = Distance(a0, b0), w = Distance(a0, b1), f = Distance(a1, b0), gl = Distance(a1, b1);
      // The closest pair of ends decides the direction. For a from (0,0) to (1,0) and b from (1,1)
      // to (0,1), w = 1 is less than v = 1.41, so b is reversed and both sides start at x = 0.
      if (std::min(f, gl) < std::min(v, w)) {
        if (f <= gl) Reverse(chains[1]);
      } else if (v > w) {
        Reverse(chains[1]);
      }
      pair[0] = chains[0];
      pair[1] = chains[1];
    } else {
      const Chain& chain = chains[0];
      if (chain.size() < 2) RaiseMessage(kMsgMatchedSingle);
      double total = 0;
      for (const ChainStep& s : chain) total += EdgePolylineLength(*s.edge);
      double h = total / 2;
      std::size_t split = chain.size() - 1;
      for (std::size_t i = 0; i < chain.size(); ++i) {
        const double l = EdgePolylineLength(*chain[i].edge);
        if (h >= l) {
          h -= l;
          continue;
        }
        // Splits at the vertex nearer to the half length. Edges of 1, 2 and 5 give h = 4, which
        // ends 1 into the third edge; 1 <= 4, so split is 2 and the sides measure 3 and 5.
        split = h <= l - h ? i : i + 1;
        break;
      }
      // Leaves at least one edge on each side.
      split = std::clamp<std::size_t>(split, 1, chain.size() - 1);
      pair[0].assign(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(split));
      pair[1].assign(chain.begin() + static_cast<std::ptrdiff_t>(split), chain.end());
      // Both sides now run from the free ends of the chain towards the shared split vertex.
      Reverse(pair[1]);
    }
    auto group = std::make_unique<MatchedGroup>();
    group->antiperiodic = set;
    ParameterizeMatchedGroup(*group, pair);
    ctx.mesh.groups.push_back(std::move(group));
  }
}

namespace {

/// The auxiliary coupling of an edge next to one of its end vertices.
double* CouplingNextTo(SolverEdge& e, const SolverNode* v) {
  // Without inner nodes the edge's single coupling lies next to both ends.
  if (e.First() == v || e.innerCount == 0) return &e.auxCoupling;
  return &e.inner[e.innerCount - 1].auxChain;
}

ChainNode* CarrierOf(MatchedGroup& g, const MatchedMergedPoint& m) {
  SolverEdge& e = *g.virtualEdges[static_cast<std::size_t>(m.virtualEdge)];
  return m.position == 0 ? static_cast<ChainNode*>(e.First()) : &e.inner[m.position - 1];
}

// Adds a coupling v between merged points i and i + 1 and takes it off both diagonals, so row sums
// stay unchanged: v = -2 adds 2 to each diagonal. The coupling is stored with point i, on the
// virtual edge itself if the point is a vertex.
void AddGroupChainCoupling(MatchedGroup& g, std::int32_t i, double v) {
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= g.merged.size()) return;
  MatchedMergedPoint& a = g.merged[static_cast<std::size_t>(i)];
  MatchedMergedPoint& b = g.merged[static_cast<std::size_t>(i) + 1];
  a.carrier->diagA -= v;
  b.carrier->diagA -= v;
  SolverEdge& e = *g.virtualEdges[static_cast<std::size_t>(a.virtualEdge)];
  if (a.position == 0)
    e.auxCoupling += v;
  else
    e.inner[a.position - 1].auxChain += v;
}

}  // namespace

// Needs the sides from BuildMatchedGroups and the auxiliary chains as the edge conditions left
// them. The side couplings are zeroed once transferred.
void CoupleMatchedGroup(SolveContext& ctx, MatchedGroup& g) {
  std::vector<MatchedSidePoint>& s0 = g.sides[0];
  std::vector<MatchedSidePoint>& s1 = g.sides[1];
  // 1. Pairs of arc lengths of the two sides.
  std::vector<std::pair<double, double>> pairs;
  std::size_t i = 0, j = 0;
  // Walks both sides by arc length and pairs neighbouring points. Sides {0, 0.5, 1} and {0, 0.4,
  // 1} give (0, 0), (0.4, 0.5) and (1, 1).
  while (i < s0.size() && j < s1.size()) {
    const double a = s0[i].s, b = s1[j].s;
    if (a == b) {
      pairs.push_back({a, a});
      ++i;
      ++j;
      if (a >= 1) break;
    } else if (a > b) {
      if (j + 1 < s1.size() && a < s1[j + 1].s) pairs.push_back({b, a});
      ++j;
    } else {
      if (i + 1 < s0.size() && b < s0[i + 1].s) pairs.push_back({a, b});
      ++i;
    }
  }
  // 2. Merged points.
  g.merged.clear();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto [lo, hi] = pairs[k];
    MatchedMergedPoint m;
    if (lo == hi) {
      m.s = lo;
    } else {
      const double dp = k > 0 ? lo - pairs[k - 1].first : lo;
      const double dn = k + 1 < pairs.size() ? pairs[k + 1].second - hi : 1 - hi;
      // A pair farther apart than its distance to both neighbouring pairs would make a poor common
      // point and is dropped.
      if (hi - lo > dp && hi - lo > dn) continue;
      // Weighted by the gaps to the neighbouring pairs: for (0.4, 0.5) between 0 and 1, dp = 0.4
      // and dn = 0.5 give 0.4 / 0.9 = 0.444.
      m.s = dn + dp > 0 ? (lo * dn + hi * dp) / (dn + dp) : lo;
    }
    g.merged.push_back(std::move(m));
  }
  if (g.merged.size() < 2) RaiseMessage(kMsgMatchedSingle);
  // 3. Interpolation weights and attached vertices.
  for (int side = 0; side < 2; ++side) {
    std::size_t k = 0;
    const bool opposite = side == 1 && g.antiperiodic;
    for (MatchedSidePoint& p : g.sides[side]) {
      while (k + 2 < g.merged.size() && !(p.s <= g.merged[k + 1].s)) ++k;
      // A side point's value is u times the left plus t times the right merged point. With s = 0.4
      // between 0 and 0.444, t is 0.9 and u is 0.1. On the opposite side both weights change sign.
      const double a = g.merged[k].s, b = g.merged[k + 1].s;
      double t = b > a ? (p.s - a) / (b - a) : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      p.left = static_cast<std::int32_t>(k);
      p.right = static_cast<std::int32_t>(k + 1);
      p.u = 1 - t;
      p.t = t;
      if (opposite) {
        p.u = -p.u;
        p.t = -p.t;
      }
      if (p.kind == 0) g.merged[t == 0 ? k : k + 1].vertices.push_back({static_cast<SolverNode*>(p.node), opposite});
    }
  }
  // 4. The virtual chain.
  g.virtualEdges.clear();
  std::vector<std::int32_t> innerCounts;
  for (std::size_t k = 0; k < g.merged.size(); ++k) {
    MatchedMergedPoint& m = g.merged[k];
    if (!m.vertices.empty() || k == 0) {
      if (m.vertices.empty()) RaiseMessage(kMsgMatchedSingle);
      SolverNode* first = m.vertices.front().first;
      // The previous virtual edge could not know its last vertex until the next merged point with
      // a vertex turned up.
      if (!g.virtualEdges.empty()) g.virtualEdges.back()->ends[0].far = first;  // Last() of the previous
      auto e = std::make_unique<SolverEdge>();
      e->flags = kEdgeUsed;
      e->ends[0].side = 0;
      e->ends[1].side = 1;
      e->ends[0].edge = e->ends[1].edge = e.get();
      e->ends[1].far = first;  // First()
      g.virtualEdges.push_back(std::move(e));
      innerCounts.push_back(0);
      m.virtualEdge = static_cast<std::int32_t>(g.virtualEdges.size() - 1);
      m.position = 0;
      for (std::size_t v = 1; v < m.vertices.size(); ++v) {
        SolverNode* other = m.vertices[v].first;
        if (other != first && !other->fixed && !first->fixed) {
          other->flags |= kNodeDependent;
          other->joinTarget = first;
        }
      }
    } else {
      m.virtualEdge = static_cast<std::int32_t>(g.virtualEdges.size() - 1);
      m.position = ++innerCounts.back();
    }
  }
  // The final virtual edge only holds the end point of the chain, so it closes on its own vertex.
  g.virtualEdges.back()->ends[0].far = g.virtualEdges.back()->First();
  for (std::size_t k = 0; k < g.virtualEdges.size(); ++k) g.virtualEdges[k]->AllocateInner(innerCounts[k]);
  // Carriers point into the inner arrays and can be resolved only after these are allocated.
  for (MatchedMergedPoint& m : g.merged) m.carrier = CarrierOf(g, m);
  // 5. Opposite vertices turn the sign of their other edges' couplings.
  for (const MatchedMergedPoint& m : g.merged)
    for (const auto& [vertex, opposite] : m.vertices) {
      if (!opposite) continue;
      const std::size_t limit = 2 * ctx.mesh.edges.size() + 1;
      EdgeEnd* start = vertex->tip;
      EdgeEnd* e = start;
      std::size_t steps = 0;
      if (e) do {
          if (++steps > limit) RaiseMessageText(kMsgBadModelReference, "vertex ring");
          if (e->edge && (e->edge->flags & kEdgeUsed) && !(e->edge->flags & kEdgeMatched)) {
            // An edge without inner nodes between two opposite vertices is turned twice and so
            // keeps its sign, as it should when both ends change theirs.
            double* c = CouplingNextTo(*e->edge, vertex);
            *c = -*c;
          }
          e = e->next;
        } while (e && e != start);
    }
  // 6. The side chains onto the virtual chain. Each side segment is a conductance over its
  // stretch of arc length; every merged interval it overlaps takes the share of that
  // conductivity it covers (integral over the interval divided by its length squared), which
  // is exact for coinciding points and keeps the auxiliary matrix positive definite.
  for (std::vector<MatchedSidePoint>& side : g.sides) {
    for (std::size_t m = 0; m + 1 < side.size(); ++m) {
      MatchedSidePoint& p = side[m];
      MatchedSidePoint& q = side[m + 1];
      if (!p.auxCoupling) continue;
      const double d = *p.auxCoupling;
      const double a = std::min(p.s, q.s), b = std::max(p.s, q.s);
      if (b > a && d != 0) {
        for (std::size_t k = 0; k + 1 < g.merged.size(); ++k) {
          const double lo = g.merged[k].s, hi = g.merged[k + 1].s;
          const double overlap = std::min(b, hi) - std::max(a, lo);
          if (overlap <= 0 || hi <= lo) continue;
          // A coupling d = -2 over 0 to 0.5, cut into two intervals of 0.25, gives -2 * 0.5 * 0.25
          // / 0.0625 = -4 for each; two of these in series act as -2 again.
          AddGroupChainCoupling(g, static_cast<std::int32_t>(k), d * (b - a) * overlap / ((hi - lo) * (hi - lo)));
        }
      }
      // Takes the segment's share off the side nodes' diagonals, now that the merged points carry
      // it.
      p.node->diagA += d;
      q.node->diagA += d;
      *p.auxCoupling = 0;
    }
    // What stays on an inner side node's pivot (the boundary term towards a fixed end, whose
    // coupling the edge conditions removed) goes to the merged points it hangs on, so the
    // virtual chain keeps its anchor at fixed ends.
    for (MatchedSidePoint& p : side) {
      if (p.kind != 1 || !(p.node->diagA > 0)) continue;
      const double r = p.node->diagA;
      // The magnitudes are used because the weights of an opposite side are negative and would
      // lower the pivot.
      g.merged[static_cast<std::size_t>(p.left)].carrier->diagA += std::fabs(p.u) * r;
      g.merged[static_cast<std::size_t>(p.right)].carrier->diagA += std::fabs(p.t) * r;
    }
  }
  // 7. The virtual edges' chain factors.
  for (std::size_t k = 0; k + 1 < g.virtualEdges.size(); ++k) {
    SolverEdge& e = *g.virtualEdges[k];
    // Fixed ends are cut off before the factorization; the closing virtual edge has no chain and
    // is left out of the loop.
    if (e.Last()->fixed) *CouplingNextTo(e, e.Last()) = 0;
    if (e.First()->fixed) e.auxCoupling = 0;
    FactorEdgeChain(e);
  }
}

}  // namespace SolverSpace
