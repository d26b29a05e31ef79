#include "model/edit/insert.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "common/geometry_helpers.h"
#include "model/edit/selection_ops.h"
#include "model/records/walks.h"
#include "platform/base/res/message_box.h"
#include "kit/format/rounding.h"

namespace ModelSpace {

namespace {

double Sq(double v) { return v * v; }

double DistSq(V2D<float> a, V2D<float> b) { return Sq(double(a.x) - b.x) + Sq(double(a.y) - b.y); }

RectF Widened(RectF r, float t) { return {r.left - t, r.top - t, r.right + t, r.bottom + t}; }

bool InRect(const RectF& r, float x, float y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool Overlap(const RectF& a, const RectF& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Contains(const RectF& outer, const RectF& inner) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
}

/// Sets or clears the insertion mark of a visible edge and of the edges chained to it
/// through hidden nodes (a transient mark: no undo copy).
void SetInsertMark(maEdge& edge, bool on) {
  auto put = [on](maEdge& e) {
    if (on) e.flags |= kEdgeInsertMark;
    else e.flags &= static_cast<std::uint16_t>(~kEdgeInsertMark);
  };
  put(edge);
  const maTip* t = &edge.tips[0];
  int budget = kMaxWalkSteps;
  while (t->node && (t->node->flags & kFlagHidden)) {
    const maTip* s = NextChainTip(t, budget);
    if (!s || s->edge == &edge) break;
    put(*s->edge);
    t = s;
  }
}

/// A visible document edge that coincides with the piece within t, found in the rings of the
/// piece's end nodes (a coinciding edge, or its chain's visible head, leaves one of them).
maEdge* CoincidingEdge(const maEdge& piece, double t) {
  for (const maNode* end : {piece.FirstNode(), piece.SecondNode()}) {
    if (!end || (end->flags & kNodeIsolated) || !end->first) continue;
    maEdge* found = nullptr;
    ForEachRingTip(end->FirstTip(), [&](maTip* tip) {
      maEdge* e = tip->edge;
      if (IsVisibleEdge(e) && maEdge::Coincides(piece, *e, t)) found = e;
      return !found;
    });
    if (found) return found;
  }
  return nullptr;
}

/// The pieces of one insertion: temporary edges between document nodes.
class PieceSet {
public:
  PieceSet(double t, const bool* mark) : t_(t), mark_(mark) {}

  maEdge& First(maNode* n1, maNode* n2, double angle) {
    maEdge& p = pieces_.emplace_back();
    p.SetEnds(n1, n2, angle);
    return p;
  }

  std::size_t Size() const { return pieces_.size(); }
  maEdge& At(std::size_t i) { return pieces_[i]; }

  /// Drops the piece when a document edge coincides with it (marking that edge).
  void DropIfCoinciding(maEdge& piece) {
    if (maEdge* e = CoincidingEdge(piece, t_)) {
      piece.flags &= static_cast<std::uint16_t>(~kEdgePending);
      if (mark_) SetInsertMark(*e, *mark_);
    }
  }

  /// Splits the piece at node n: the piece ends at n, a new piece runs from n to its old end.
  void Split(maEdge& piece, maNode& n) {
    maEdge& np = pieces_.emplace_back();
    np.CopyFrom(piece);
    np.flags &= static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected));
    if (n.spacing == 0) {
      const float s = piece.InterpolateSpacing(n.Pos());
      if (s != n.spacing) n.SetSpacing(s);
    }
    piece.tips[0].node = &n;
    np.tips[1].node = &n;
    DropIfCoinciding(piece);
    DropIfCoinciding(np);
  }

private:
  std::deque<maEdge> pieces_;  // stable addresses; released with the set
  double t_;
  const bool* mark_;
};

}  // namespace

// ---- grid and units -----------------------------------------------------------------------

SnapGrid SnapGrid::Of(const SelectionContext& c) {
  return {c.gridOriginX, c.gridOriginY, c.gridStepX, c.gridStepY};
}

V2D<float> SnapGrid::Snap(const SnapGrid& g, V2D<float> p) {
  const float dx = static_cast<float>(p.x - g.originX);
  const float dy = static_cast<float>(p.y - g.originY);
  return {static_cast<float>(g.originX + RoundToMultiple(dx, g.stepX)),
          static_cast<float>(g.originY + RoundToMultiple(dy, g.stepY))};
}

V2D<float> ModelInsertion::ToMetres(V2D<float> p) const {
  const double f = doc_.UnitFactor();
  return {static_cast<float>(p.x * f), static_cast<float>(p.y * f)};
}

V2D<float> ModelInsertion::ToUnits(const maNode* n) const {
  V2D<float> r;
  doc_.GetNodePosition(n, r.x, r.y);
  return r;
}

// ---- finding nodes and areas --------------------------------------------------------------

maNode* ModelInsertion::NearestNode(V2D<float> p, double radius) const {
  if (radius < 0) return nullptr;
  const RectF square = radius > 0 ? RectF{static_cast<float>(p.x - radius), static_cast<float>(p.y - radius),
                                          static_cast<float>(p.x + radius), static_cast<float>(p.y + radius)}
                                   : RectF{};
  maNode* best = nullptr;
  double bestD = 0;
  const auto consider = [&](maNode* n) {
    if (!n->IsLive() || (n->flags & kFlagHidden)) return;
    if (radius > 0 && !InRect(square, n->x, n->y)) return;
    const double d = DistSq(p, n->Pos());
    if (!best || d < bestD) {
      best = n;
      bestD = d;
    }
  };
  if (radius > 0 && doc_.Index().Usable()) {
    std::vector<maNode*> near;
    doc_.Index().NodesIn(square.left, square.top, square.right, square.bottom, near);
    for (maNode* n : near) consider(n);
  } else {
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc_.GetNodePool()); n; n = c.Next()) consider(n);
  }
  if (best && radius > 0 && bestD > radius * radius) return nullptr;
  return best;
}

maNode* ModelInsertion::SnapNode(V2D<float> raw, V2D<float> snapped, const SelectionContext& context) const {
  const double r = std::hypot(context.gridStepX, context.gridStepY);
  maNode* n = NearestNode(raw, r);
  if (n && DistSq(raw, snapped) >= DistSq(raw, n->Pos())) return n;
  return NearestNode(snapped, 2 * doc_.PickTolerance(context));
}

maNode* ModelInsertion::FindNode(V2D<float> p, double t) const {
  const auto within = [&](const maNode* n) {
    if (n->flags & kFlagHidden) return false;
    const float dx = n->x - p.x, dy = n->y - p.y;
    return std::sqrt(double(dx) * dx + double(dy) * dy) < 2 * t && n->IsLive();
  };
  if (doc_.Index().Usable()) {
    std::vector<maNode*> near;
    doc_.Index().NodesIn(p.x - 2 * t, p.y - 2 * t, p.x + 2 * t, p.y + 2 * t, near);
    for (maNode* n : near)
      if (within(n)) return n;
    return nullptr;
  }
  CMaNodePool::Cursor c;
  for (maNode* n = c.First(doc_.GetNodePool()); n; n = c.Next())
    if (within(n)) return n;
  return nullptr;
}

maNode* ModelInsertion::FindOrAddNode(V2D<float> p, double t, const SelectionContext&) {
  if (maNode* n = FindNode(p, t)) return n;
  return InsertNodeAt(p, t);
}

namespace {

/// Whether an area answers for p: a meshed area whose loop holds p (its top area answers),
/// or an outer area whose loop holds p outside all its holes.
maArea* Answer(maArea* a, V2D<float> p, const std::function<bool(maArea*)>& inHole) {
  if (a->IsMeshed()) return a->Contains(p) != 0 ? TopArea(a) : nullptr;
  if (!a->IsOuter() || a->Contains(p) == 0) return nullptr;
  return inHole(a) ? nullptr : a;
}

}  // namespace

bool ModelInsertion::AreasThatMayHold(V2D<float> p, std::vector<maArea*>& out) {
  // A loop that holds p crosses every ray from p, or passes through it; loops without a
  // boundary hold every point. The ray runs to the nearest side of the model's bounds.
  RectF bounds;
  if (!doc_.Index().AreasWithoutBoundary(out) || !doc_.Index().RawBounds(bounds)) return false;
  if (IsEmptyRectF(bounds)) return true;
  const double toRight = bounds.right - p.x, toLeft = p.x - bounds.left;
  const double toTop = bounds.bottom - p.y, toBottom = p.y - bounds.top;
  const double shortest = std::min({toRight, toLeft, toTop, toBottom});
  if (shortest < 0) return true;  // outside every loop
  std::vector<maEdge*> edges;
  if (shortest == toRight) doc_.Index().EdgesMeeting(p.x, p.y, bounds.right, p.y, edges);
  else if (shortest == toLeft) doc_.Index().EdgesMeeting(bounds.left, p.y, p.x, p.y, edges);
  else if (shortest == toTop) doc_.Index().EdgesMeeting(p.x, p.y, p.x, bounds.bottom, edges);
  else doc_.Index().EdgesMeeting(p.x, bounds.top, p.x, p.y, edges);
  for (maEdge* e : edges)
    for (const maTip& t : e->tips)
      if (t.area) out.push_back(t.area);
  // A point area holds only its node's point.
  std::vector<maNode*> nodes;
  doc_.Index().NodesIn(p.x, p.y, p.x, p.y, nodes);
  for (maNode* n : nodes)
    if ((n->flags & kNodeIsolated) && n->first) out.push_back(static_cast<maArea*>(n->first));
  const CMaAreaPool& pool = doc_.GetAreaPool();
  std::sort(out.begin(), out.end(), [&](maArea* a, maArea* b) { return pool.IndexOf(a) < pool.IndexOf(b); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove_if(out.begin(), out.end(), [&](maArea* a) { return pool.IndexOf(a) < 0 || pool.IsDead(a); }),
            out.end());
  return true;
}

maArea* ModelInsertion::AreaAt(V2D<float> p) {
  std::vector<maArea*> candidates;
  if (AreasThatMayHold(p, candidates)) {
    // Only loops among the candidates can hold p, holes included: the first answering area
    // in pool order is the one a scan of the pool finds.
    std::vector<maArea*> holding;
    for (maArea* l : candidates)
      if (!l->IsOuter() && l->Contains(p) == 2) holding.push_back(l->container);
    const auto inHole = [&](maArea* a) { return std::find(holding.begin(), holding.end(), a) != holding.end(); };
    for (maArea* a : candidates)
      if (maArea* found = Answer(a, p, inHole)) return found;
  } else {
    const auto inHole = [&](maArea* a) {
      int steps = 0;
      for (maArea* l = a->prev; l && steps < kMaxWalkSteps; l = l->prev, ++steps)
        if (l->Contains(p) == 2) return true;
      return false;
    };
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc_.GetAreaPool()); a; a = c.Next())
      if (maArea* found = Answer(a, p, inHole)) return found;
  }
  // Through the prompt service: batch and automation callers get the default answer.
  kv::base::MessageBoxRes(kMessagePointInNoArea, kv::base::Buttons::Ok, kv::base::Icon::Warning);
  maArea* zero = doc_.GetAreaPool().GetAt(0);
  return zero && !doc_.GetAreaPool().IsDead(zero) ? zero : nullptr;
}

// ---- nodes --------------------------------------------------------------------------------

maNode* ModelInsertion::InsertNodeAt(V2D<float> p, double t) {
  maNode* node = nullptr;
  maEdge* on = nullptr;
  const auto takes = [&](const maEdge* e) {
    return !(e->flags & kFlagHidden) && e->FirstNode() && e->SecondNode() && e->IsNear(p, t);
  };
  if (doc_.Index().Usable()) {
    std::vector<maEdge*> near;
    doc_.Index().EdgesMeeting(p.x - t, p.y - t, p.x + t, p.y + t, near);
    for (maEdge* e : near)
      if (takes(e)) {
        on = e;
        break;
      }
  } else {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc_.GetEdgePool()); e; e = ec.Next())
      if (takes(e)) {
        on = e;
        break;
      }
  }
  if (on) {
    V2D<float> q;
    if (on->IsArc()) {
      const double dx = double(p.x) - on->cx, dy = double(p.y) - on->cy;
      const double l = std::hypot(dx, dy);
      const double k = l > 0 ? on->radius / l : 1;
      q = {static_cast<float>(on->cx + dx * k), static_cast<float>(on->cy + dy * k)};
    } else {
      const maNode* a = on->FirstNode();
      const maNode* b = on->SecondNode();
      const double bx = double(b->x) - a->x, by = double(b->y) - a->y;
      const double l2 = bx * bx + by * by;
      const double h = l2 > 0 ? ((double(p.x) - a->x) * bx + (double(p.y) - a->y) * by) / l2 : 0;
      q = {static_cast<float>(a->x + h * bx), static_cast<float>(a->y + h * by)};
    }
    node = topology_.CreateNode(q);
    doc_.Attributes().RegisterEntity(node, 0);
    doc_.spacingOutOfDate = true;
    maEdge* e2 = nullptr;
    try {
      e2 = topology_.AllocEdge();
    } catch (...) {
      doc_.GetNodePool().Free(node);
      throw;
    }
    topology_.Hint(42, node);
    topology_.DivideVisibleEdge(*on, *node, *e2);
  } else {
    maArea* a = AreaAt(p);
    const bool meshed = a && a->IsMeshed();
    topology_.UnmeshArea(a);
    if (meshed) a = AreaAt(p);
    if (!a) {
      // A model without any area record: its outer area is made first.
      a = doc_.GetAreaPool().Alloc();
      a->SetLabel(-1);
    }
    node = topology_.CreateNode(p);
    doc_.Attributes().RegisterEntity(node, 0);
    doc_.spacingOutOfDate = true;
    maArea* pa = nullptr;
    try {
      pa = doc_.GetAreaPool().Alloc();
    } catch (...) {
      doc_.GetNodePool().Free(node);
      throw;
    }
    node->BeforeChange();
    node->first = pa;
    node->flags |= kNodeIsolated;
    pa->SetFlags(static_cast<std::uint16_t>((pa->flags & ~(kFlagSelected | kFlagAutoSelected | kAreaMeshed)) |
                                            kAreaPoint | kAreaNoInterior));
    pa->SetStart(node);
    pa->SetLabel(-1);
    pa->SetContainer(a);
    a->InsertBefore(pa);
    topology_.Hint(42, node);
    if (a->start) topology_.Hint(53, a);
  }
  node->SetFlags(node->flags & static_cast<std::uint16_t>(~kNodeNew));
  doc_.UpdateExtent(topology_.ComputeModelExtent());
  return node;
}

maNode* ModelInsertion::AddNode(V2D<float> point, const SelectionContext& context) {
  const V2D<float> p = ToMetres(point);
  const V2D<float> s = Snaps(context) ? SnapGrid::Snap(SnapGrid::Of(context), p) : p;
  if (maNode* n = SnapNode(p, s, context)) return n;
  return FindOrAddNode(s, doc_.PickTolerance(context), context);
}

// ---- edges --------------------------------------------------------------------------------

bool ModelInsertion::AddEdge(V2D<float>& first, V2D<float>& second, double angle, const SelectionContext& context) {
  const double t = doc_.PickTolerance(context);
  const V2D<float> p1 = ToMetres(first), p2 = ToMetres(second);
  const bool snaps = Snaps(context);
  const V2D<float> s1 = snaps ? SnapGrid::Snap(SnapGrid::Of(context), p1) : p1;
  const V2D<float> s2 = snaps ? SnapGrid::Snap(SnapGrid::Of(context), p2) : p2;
  maNode* n1 = SnapNode(p1, s1, context);
  maNode* n2 = SnapNode(p2, s2, context);
  if (!n1 || !n2) {
    const V2D<float> a = n1 ? n1->Pos() : s1;
    const V2D<float> b = n2 ? n2->Pos() : s2;
    const float dx = a.x - b.x, dy = a.y - b.y;
    if (double(dx * dx + dy * dy) <= t * t) return false;
  }
  DeselectAll(doc_, doc_.GetSelectionContext());
  if (!n1) n1 = FindOrAddNode(s1, t, context);
  if (!n2) n2 = FindOrAddNode(s2, t, context);
  if (n1 && n2) {
    InsertEdge(n1, n2, angle, t);
    first = ToUnits(n1);
    second = ToUnits(n2);
  }
  return true;
}

void ModelInsertion::InsertEdge(maNode* n1, maNode* n2, double angle, double t) { Insert(n1, n2, angle, t, nullptr); }

void ModelInsertion::InsertEdgeMarked(maNode* n1, maNode* n2, double angle, double t, bool mark) {
  Insert(n1, n2, angle, t, &mark);
}

void ModelInsertion::Insert(maNode* n1, maNode* n2, double angle, double t, const bool* mark) {
  if (!n1 || !n2 || n1 == n2) return;
  PieceSet pieces(t, mark);
  pieces.First(n1, n2, angle);
  CMaNodePool& nodePool = doc_.GetNodePool();
  CMaEdgePool& edgePool = doc_.GetEdgePool();
  const double T = doc_.StoredTolerance();
  // Every split ends a piece at a node of its own, so a sound edge never has more pieces than
  // the model has nodes; the bound ends the loops below for geometry that rounding (or damage)
  // lets touch one node again and again.
  const auto roomToSplit = [&] { return pieces.Size() <= static_cast<std::size_t>(nodePool.GetCount()) + 1; };
  ModelIndex& index = doc_.Index();
  // The candidate searches below go through the spatial index when it can answer them; the
  // pool scans they replace visit the same records in the same order.
  const bool indexed = index.Usable();
  std::vector<maNode*> nearNodes;
  std::vector<maEdge*> nearEdges;
  try {
    // Split at the existing nodes the new edge passes over.
    for (std::size_t i = 0; i < pieces.Size(); ++i) {
      if (!(pieces.At(i).flags & kEdgePending)) continue;
      const RectF box = Widened(pieces.At(i).GetBox(false), static_cast<float>(t));
      const auto visit = [&](maNode* n) {
        maEdge& piece = pieces.At(i);
        if (!InRect(box, n->x, n->y)) return;
        // Nodes the mesher placed are not model nodes: an edge never ends at one.
        if ((n->flags & kFlagHidden) || n == piece.FirstNode() || n == piece.SecondNode() || !n->IsLive()) return;
        if (piece.TouchesNode(*n, t) && roomToSplit()) pieces.Split(piece, *n);
      };
      if (indexed) {
        // Splitting moves no node: the nodes in the box are those at the start.
        index.NodesIn(box.left, box.top, box.right, box.bottom, nearNodes);
        for (maNode* n : nearNodes) visit(n);
      } else {
        CMaNodePool::Cursor nc;
        for (maNode* n = nc.First(nodePool); n; n = nc.Next()) visit(n);
      }
      if (pieces.At(i).flags & kEdgePending) pieces.DropIfCoinciding(pieces.At(i));
    }

    // Crossings with existing edges become new nodes.
    int crossings = 0;
    std::vector<maEdge*> visible;
    std::size_t visibleCount = 0;
    if (indexed) {
      visibleCount = index.VisibleEdgeCount();
    } else {
      CMaEdgePool::Cursor ec;
      for (maEdge* e = ec.First(edgePool); e; e = ec.Next())
        if (IsVisibleEdge(e) && e->FirstNode() && e->SecondNode()) visible.push_back(e);
      visibleCount = visible.size();
    }
    for (std::size_t i = 0; i < pieces.Size(); ++i) {
      maEdge& piece = pieces.At(i);
      if (!(piece.flags & kEdgePending)) continue;
      const RectF pieceBox = Widened(piece.GetBox(false), static_cast<float>(T));
      if (indexed) {
        // No edge is made or changed before the splitting below: the edges meeting the box
        // are those of the list at the start.
        index.EdgesMeeting(pieceBox.left, pieceBox.top, pieceBox.right, pieceBox.bottom, nearEdges);
        std::erase_if(nearEdges, [](const maEdge* e) { return !IsVisibleEdge(e) || !e->FirstNode() || !e->SecondNode(); });
      }
      for (maEdge* e : indexed ? nearEdges : visible) {
        std::optional<maEdge> copy;  // built only for a chain through hidden nodes
        const maEdge* geometry = e;
        if (e->SecondNode()->flags & kFlagHidden) geometry = &e->ResolvedCopyWithTips(copy.emplace());
        if (!Overlap(pieceBox, geometry->GetBox(false))) continue;
        V2D<float> at[2];
        const int k = maEdge::Intersect(piece, *geometry, at, T);
        if (k <= 0) continue;
        topology_.UnmeshAroundEdge(*geometry);
        doc_.spacingOutOfDate = true;
        for (int j = 0; j < k; ++j) {
          // A crossing within reach of a node is that node's: the edges through it are split
          // there already (or, with a tolerance wider than the model's features, every
          // crossing would lie on every edge and divide them all again).
          if (FindNode(at[j], T)) continue;
          maNode* x = topology_.CreateNode(at[j]);
          doc_.Attributes().RegisterEntity(x, 0);
          ++crossings;
        }
      }
    }

    // Split the crossed edges and the pieces at the crossing nodes.
    if (crossings > 0) {
      std::vector<maNode*> fresh;
      if (indexed && index.Usable()) {
        index.NewNodes(fresh);
      } else {
        CMaNodePool::Cursor nc;
        for (maNode* n = nc.First(nodePool); n; n = nc.Next())
          if (n->flags & kNodeNew) fresh.push_back(n);
      }
      // A crossing divides the edges it lies on about once each. Where the tolerance is wider
      // than the model's features every crossing would divide every half again, doubling the
      // edges with each node; past this budget the remaining crossings are not cut.
      std::size_t divisions = (static_cast<std::size_t>(crossings) + 1) * (visibleCount + pieces.Size() + 1);
      for (maNode* x : fresh) {
        std::vector<maEdge*> through;
        const auto passes = [&](const maEdge* e) {
          return !(e->flags & kFlagHidden) && e->FirstNode() && e->SecondNode() && e->PassesThroughNode(*x, T);
        };
        if (indexed && index.Usable()) {
          index.EdgesMeeting(x->x - T, x->y - T, x->x + T, x->y + T, nearEdges);
          for (maEdge* e : nearEdges)
            if (passes(e)) through.push_back(e);
        } else {
          CMaEdgePool::Cursor ec;
          for (maEdge* e = ec.First(edgePool); e; e = ec.Next())
            if (passes(e)) through.push_back(e);
        }
        if (through.size() > divisions) through.clear();
        divisions -= through.size();
        if (through.empty()) {
          // Rounding put the crossing off every edge: a node on no edge would be left without
          // ring or point area, so it goes again and the crossing is not cut.
          nodePool.Free(x);
          continue;
        }
        for (maEdge* e : through) {
          maEdge* e2 = topology_.AllocEdge();
          topology_.DivideVisibleEdge(*e, *x, *e2);
        }
        x->SetFlags(x->flags & static_cast<std::uint16_t>(~kNodeNew));
        for (std::size_t i = 0; i < pieces.Size(); ++i) {
          maEdge& piece = pieces.At(i);
          if ((piece.flags & kEdgePending) && piece.PassesThroughNode(*x, T) && roomToSplit()) pieces.Split(piece, *x);
        }
        topology_.Hint(42, x);
      }
    }

    // The pieces left become document edges.
    for (std::size_t i = 0; i < pieces.Size(); ++i) {
      maEdge& piece = pieces.At(i);
      if (!(piece.flags & kEdgePending)) continue;
      maEdge* e = topology_.AllocEdge();
      e->CopyFrom(piece);
      e->SetFlags(e->flags & static_cast<std::uint16_t>(~kEdgePending));
      topology_.LinkEdge(*e, false);
      doc_.SetModifiedFlag(true);
      const RectF box = e->GetBox(false);
      const RectF rect = doc_.GetModelRect();
      if (!Contains(rect, box)) {
        RectF u;
        kv::common::UnionRectF(u, rect, box);
        doc_.UpdateExtent(u);
      }
      piece.tips[0].area = e->tips[0].area;
      piece.tips[1].area = e->tips[1].area;
      constexpr std::uint16_t walked = kEdgeSide0Changed | kEdgeSide1Changed;
      piece.flags = static_cast<std::uint16_t>((piece.flags & ~walked) | (e->flags & walked));
      e->flags &= static_cast<std::uint16_t>(~walked);
      if (mark) {
        if (*mark) e->flags |= kEdgeInsertMark;
        else e->flags &= static_cast<std::uint16_t>(~kEdgeInsertMark);
      }
    }

    // Areas to redraw.
    std::vector<maArea*> redraw;
    for (std::size_t i = 0; i < pieces.Size(); ++i) {
      maEdge& piece = pieces.At(i);
      for (int side = 0; side < 2; ++side) {
        const std::uint16_t bit = side == 0 ? kEdgeSide0Changed : kEdgeSide1Changed;
        maArea* a = piece.tips[side].area;
        if (!(piece.flags & bit) || !a || a->IsFreeSlot()) continue;  // merged away by a later piece
        maArea* top = TopArea(a);
        if (top->start && std::find(redraw.begin(), redraw.end(), top) == redraw.end()) redraw.push_back(top);
      }
      piece.flags &= static_cast<std::uint16_t>(~(kEdgeSide0Changed | kEdgeSide1Changed));
    }
    for (maArea* a : redraw) topology_.Hint(53, a);

    doc_.UpdateExtent(topology_.ComputeModelExtent());
  } catch (...) {
    std::vector<maNode*> fresh;
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(nodePool); n; n = nc.Next())
      if (n->flags & kNodeNew) fresh.push_back(n);
    for (maNode* n : fresh) nodePool.Free(n);
    doc_.UpdateExtent(topology_.ComputeModelExtent());
    throw;
  }
}

}  // namespace ModelSpace
