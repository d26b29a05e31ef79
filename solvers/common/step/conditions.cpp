#include "solvers/common/step/conditions.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/step/layer_loop.h"

namespace SolverSpace {

namespace {

/// The chain of an edge: entry -1 is the first end vertex, entries 0..n-1 the inner nodes,
/// entry n the last end vertex (copies in the spare slots of the inner node array).
ChainNode& Entry(SolverEdge& edge, std::int32_t i) { return edge.inner[i]; }

void CopyChainPart(ChainNode& to, const ChainNode& from) {
  HalfEdge* ring = to.ring;
  to = from;
  to.ring = ring;
}

}  // namespace

void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge) {
  for (std::int32_t i = 0; i < edge.innerCount; ++i) {
    ChainNode& n = edge.inner[i];
    n.work = EdgeFixedValueAt(ctx, n.x, n.y, edge.label);
  }
}

void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge) {
  const std::int32_t n = edge.innerCount;
  if (edge.flags & kEdgePotential) {
    for (std::int32_t i = 0; i < n; ++i) {
      ChainNode& node = edge.inner[i];
      node.load = node.work;
      node.diagA = 1;
      node.diagB = 0;
    }
    return;
  }
  SolverNode* first = edge.First();
  SolverNode* last = edge.Last();
  if (!first || !last || !edge.inner) return;
  CopyChainPart(Entry(edge, -1), *first);
  CopyChainPart(Entry(edge, n), *last);
  Entry(edge, -1).auxChain = edge.auxCoupling;
  Entry(edge, -1).opChain = edge.opEndCoupling;
  const double t = ctx.CurrentTime();
  const bool axi = ctx.IsAxisymmetric();
  const bool magnetic = ctx.IsMagnetic();
  if ((edge.flags & kEdgeSurfaceLoad) && edge.label) {
    std::vector<double> q(static_cast<std::size_t>(n) + 2);
    for (std::int32_t i = -1; i <= n; ++i) {
      const ChainNode& e = Entry(edge, i);
      q[static_cast<std::size_t>(i + 1)] = edge.label->surfaceLoad.GetValue(t, e.x, e.y, kUnset);
    }
    for (std::int32_t i = 0; i <= n; ++i) {
      ChainNode& a = Entry(edge, i - 1);
      ChainNode& b = Entry(edge, i);
      const double qa = q[static_cast<std::size_t>(i)], qb = q[static_cast<std::size_t>(i + 1)];
      const double l = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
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
      if (axi) l *= double(a.y) / 2 + double(b.y) / 2;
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
    Entry(edge, -1).diagA += Entry(edge, -1).auxChain;
    Entry(edge, n).diagA += Entry(edge, n - 1).auxChain;
    for (std::int32_t i = 0; i <= n; ++i) {
      ChainNode& a = Entry(edge, i - 1);
      ChainNode& b = Entry(edge, i);
      a.diagB += a.opChain;
      b.diagB += a.opChain;
      a.opChain = 0;
      a.auxChain = 0;
    }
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
  if (f.fixed) {
    Entry(edge, 0).load -= f.opChain * f.work;
    f.opChain = 0;
    f.auxChain = 0;
  }
  if (l.fixed) {
    ChainNode& before = Entry(edge, n - 1);
    before.load -= before.opChain * l.work;
    before.opChain = 0;
    before.auxChain = 0;
  }
  edge.auxCoupling = f.auxChain;
  edge.opEndCoupling = f.opChain;
  CopyChainPart(*first, f);
  CopyChainPart(*last, l);
}

void ApplyVertexConditions(SolveContext& ctx, SolverNode& v) {
  if (v.fixed) {
    v.load = v.work;
    v.diagA = 1;
    v.diagB = 0;
    return;
  }
  if ((v.flags & kNodePointLoad) && v.label) {
    const double f = ctx.IsAxisymmetric() && !ctx.IsMagnetic() ? 1 / (2 * std::numbers::pi) : 1.0;
    v.load += v.label->pointLoad.GetValue(ctx.CurrentTime(), v.x, v.y, kUnset) * f;
  }
}

void TieVertexGroup(SolveContext& ctx, SolverNode& v) {
  v.flags &= ~kNodeRepresentative;
  std::vector<SolverNode*> members{&v};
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
          w->diagA = w->diagB = w->load = 0;
          members.push_back(w);
        }
        edge->flags |= kEdgeJoined;
        edge->tieNode = &v;
      }
      e = e->next;
    } while (e && e != start);
  }
  v.flags |= kNodeRepresentative;
}

void BuildMatchedGroups(SolveContext& ctx) {
  ctx.mesh.groups.clear();
  for (const SolverEdge& e : ctx.mesh.edges)
    if ((e.flags & kEdgeUsed) && (e.flags & kEdgeMatched)) RaiseMessageText(kMsgMatchedUnavailable);
}

}  // namespace SolverSpace
