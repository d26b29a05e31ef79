/*
 * Finds, selects and lists model records by point, rectangle, label, selection state or path. The
 * search cores are templates over a visitor, so the same tests run either on whole pools or on the
 * candidates of a PickIndex. Points and rectangles are compared in metres, while some entry points
 * take or return model units and convert with the document's unit factor. Selection is read
 * through the given context and changed through the document's setters. Area records may be inner
 * loops, so several functions go to the outer loop before they read the selection.
 */
#include "model/edit/selection_ops.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/geometry_helpers.h"
#include "model/records/walks.h"

#include <type_traits>
#include <vector>

namespace ModelSpace {

namespace {

void Append(CollectionList& list, std::int32_t kind, void* object) {
  CollectionItem* item = list.Alloc();
  item->kind = kind;
  item->object = object;
}

// Bounds count as inside, and top is the smaller y. A NaN coordinate fails the comparisons and is
// outside.
bool Inside(const RectF& r, float x, float y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}
// Two opposite corners are enough because both rectangles are parallel to the axes. An empty box
// is rejected first, so a record without extent is not taken by accident.
bool BoxInside(const RectF& r, const RectF& box) {
  return !IsEmptyRectF(box) && Inside(r, box.left, box.top) && Inside(r, box.right, box.bottom);
}

// The local record only provides storage for the resolved copy; the edge in the pool stays
// unchanged.
RectF ResolvedBox(const maEdge* e) {
  maEdge copy;
  return e->ResolvedCopy(copy).GetBox(false);
}

RectF PointRect(float x, float y) { return {x, y, x, y}; }

// The unit factor is metres per model unit: with 0.001, a coordinate of 250 becomes 0.25.
// GetSelectionExtent divides by the same factor on the way back.
V2D<float> ToMetres(const CModelDocImpl& doc, V2D<double> p) {
  const double f = doc.UnitFactor();
  return {static_cast<float>(p.x * f), static_cast<float>(p.y * f)};
}

double Sq(double v) { return v * v; }

// The visible node nearest to a point (metres). A positive radius limits the search to the
// square of that half-side and to the radius; 0 means any distance; negative finds nothing.
template <class EachNode>
maNode* NearestNodeOver(EachNode&& each, V2D<float> p, double radius) {
  if (radius < 0) return nullptr;
  maNode* best = nullptr;
  double bestD = DBL_MAX;
  each([&](maNode* n) {
    if (n->flags & kFlagHidden) return;
    const double dx = static_cast<double>(n->x) - p.x, dy = static_cast<double>(n->y) - p.y;
    // The square is a cheap first filter. With radius 1 a node at (0.9, 0.9) from the point passes
    // it, but its squared distance 1.62 fails the circle test after the loop. Testing the winner
    // alone suffices, since the others are no nearer.
    if (radius > 0 && (std::fabs(dx) > radius || std::fabs(dy) > radius)) return;
    const double d = dx * dx + dy * dy;
    // The strict comparison lets the first of equally near nodes win, so the visiting order
    // decides ties. A NaN distance cannot win.
    if (d < bestD) {
      bestD = d;
      best = n;
    }
  });
  if (best && radius > 0 && bestD > radius * radius) return nullptr;
  return best;
}

// Visits the records of a pool in its order.
template <class Pool>
auto PoolOrder(Pool& pool) {
  // The visitor holds a reference to the pool and must not outlive it. It cannot be stopped early,
  // so a callback that has its answer must ignore the records that follow.
  return [&pool](auto&& fn) {
    typename std::remove_const_t<Pool>::Cursor c;
    for (auto* r = c.First(pool); r; r = c.Next()) fn(r);
  };
}
template <class T>
auto ListOrder(const std::vector<T*>& list) {
  return [&list](auto&& fn) {
    for (T* r : list) fn(r);
  };
}

maNode* NearestNodeWithin(CModelDocImpl& doc, V2D<float> p, double radius) {
  return NearestNodeOver(PoolOrder(doc.GetNodePool()), p, radius);
}

// The area record containing a point (metres): a meshed record's outer loop, or an unmeshed
// outer loop unless the point lies strictly inside one of its inner loops. Null when none.
template <class EachArea>
maArea* AreaContainingOver(EachArea&& each, V2D<float> p) {
  maArea* found = nullptr;
  each([&](maArea* a) {
    if (found) return;
    // A meshed record is tested by itself and answered with its outer loop, so callers get the
    // record that carries the selection.
    if (a->flags & kAreaMeshed) {
      if (a->Contains(p) >= 1) found = OuterLoop(a);
      return;
    }
    // Inner loops are no answer of their own; they are checked through the prev chain of their
    // outer loop below.
    if (a->container) return;
    // An outer loop without a boundary skips this test and so accepts each point not strictly
    // inside its inner loops. Callers that want a bounded area must test start themselves.
    if (a->start && a->Contains(p) < 1) return;
    int steps = 0;
    // A hole rejects the point only with result 2, so a point on the hole's border still belongs
    // to the outer area. The step limit ends the walk on a damaged chain.
    for (maArea* h = a->prev; h && h != a && steps < kMaxWalkSteps; h = h->prev, ++steps)
      if (h->Contains(p) == 2) return;
    found = a;
  });
  return found;
}

maArea* AreaContaining(CModelDocImpl& doc, V2D<float> p) { return AreaContainingOver(PoolOrder(doc.GetAreaPool()), p); }

// The next tip of a ring after t whose edge is not hidden (t itself when it is the only one).
maTip* NextVisibleTip(maTip* t) {
  // Returning t itself for a lone visible tip, a broken ring or an exhausted step limit lets the
  // caller detect the end by comparing the two tips.
  maTip* s = t;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    s = s->next;
    if (!s || s == t) return t;
    if (!(s->edge->flags & kFlagHidden)) return s;
  }
  return t;
}

struct TipDir {
  double x = 0, y = 0;
  double curvature = 0;
};

// The unit direction of a tip at its origin and its curvature (negative for tip 1).
TipDir DirectionOf(const maTip* t) {
  const maEdge* e = t->edge;
  const maNode* o = t->Origin();
  TipDir d;
  if (!e->IsArc()) {
    d.x = static_cast<double>(t->node->x) - o->x;
    d.y = static_cast<double>(t->node->y) - o->y;
  } else {
    // The tangent is the radius turned by a quarter: around centre (0,0) an origin at (1,0) gives
    // (0,1), counter-clockwise. Tip 1 runs the arc the other way, so direction and curvature both
    // change sign.
    d.x = static_cast<double>(e->cy) - o->y;
    d.y = static_cast<double>(o->x) - e->cx;
    d.curvature = 1.0 / e->radius;
    if (t->index & 1) {
      d.x = -d.x;
      d.y = -d.y;
      d.curvature = -d.curvature;
    }
  }
  const double len = std::hypot(d.x, d.y);
  // A zero-length direction stays (0,0) instead of being divided by zero.
  if (len > 0) {
    d.x /= len;
    d.y /= len;
  }
  return d;
}


}  // namespace

// ---- one object ---------------------------------------------------------------------------

void ToggleArea(CModelDocImpl& doc, maArea* area, const SelectionContext& context) {
  // The outer loop's state decides, so toggling through an inner loop acts on the whole area.
  maArea* outer = OuterLoop(area);
  if (!outer) return;
  SetAreaSelected(doc, outer, !IsSelectedIn(*outer, context), context);
}

void ToggleEdge(CModelDocImpl& doc, maEdge* edge, const SelectionContext& context) {
  if (edge) SetEdgeSelected(doc, edge, !IsSelectedIn(*edge, context), context);
}

void ToggleNode(CModelDocImpl& doc, maNode* node, const SelectionContext& context) {
  if (node) SetNodeSelected(doc, node, !IsSelectedIn(*node, context), context);
}

// Mode 0 deselects, 1 selects and other values toggle. The switch first fetches the record and its
// label, because the wanted state and the label notice both depend on them before a setter runs.
void SetObjectSelected(CModelDocImpl& doc, const CollectionItem& item, int mode, const SelectionContext& context) {
  if (!item.object) return;
  PoolItemHeader* record = nullptr;
  std::int16_t label = -1;
  switch (item.kind) {
    case kCollectArea: {
      maArea* outer = OuterLoop(static_cast<maArea*>(item.object));
      record = outer;
      label = outer->label;
      break;
    }
    case kCollectEdge: {
      auto* e = static_cast<maEdge*>(item.object);
      record = e;
      label = e->label;
      break;
    }
    case kCollectNode: {
      auto* n = static_cast<maNode*>(item.object);
      record = n;
      label = n->label;
      break;
    }
    default: return;
  }
  const bool current = IsSelectedIn(*record, context);
  const bool wanted = mode == 0 ? false : mode == 1 ? true : !current;
  // The notice goes out ahead of the setter, while the flag still shows the old state. It tests
  // the record's own flag, not the context, and is sent only for a context with an owner.
  if (mode != 0 && !(record->flags & kFlagSelected) && context.owner) doc.NotifyLabelChanged(label, item.kind, 1);
  switch (item.kind) {
    case kCollectArea: SetAreaSelected(doc, static_cast<maArea*>(item.object), wanted, context); break;
    case kCollectEdge: SetEdgeSelected(doc, static_cast<maEdge*>(item.object), wanted, context); break;
    default: SetNodeSelected(doc, static_cast<maNode*>(item.object), wanted, context); break;
  }
}

// ---- many objects -------------------------------------------------------------------------

void SelectAll(CModelDocImpl& doc, const SelectionContext& context) {
  // The state is read as each record is reached, so records already selected, including by an
  // earlier step of this call, are not set again.
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (IsVisibleNode(n) && !IsSelectedIn(*n, context)) SetNodeSelected(doc, n, true, context);
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (IsVisibleEdge(e) && !IsSelectedIn(*e, context)) SetEdgeSelected(doc, e, true, context);
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (IsAnnouncedArea(a) && !IsSelectedIn(*a, context)) SetAreaSelected(doc, a, true, context);
}

namespace {

template <class EachNode, class EachEdge, class EachArea>
void SelectInRectOver(CModelDocImpl& doc, EachNode&& eachNode, EachEdge&& eachEdge, EachArea&& eachArea, int kind,
                      const RectF& rect, bool selected, const SelectionContext& context) {
  // Kind 0 handles areas and edges, kind 1 edges alone, kind 2 nodes alone; other values do
  // nothing.
  if (kind < 0 || kind > 2) return;
  if (kind == 0) {
    eachArea([&](maArea* a) {
      if (IsAnnouncedArea(a) && IsSelectedIn(*a, context) != selected && BoxInside(rect, a->GetBox(false, false)))
        SetAreaSelected(doc, a, selected, context);
    });
  }
  // Kind 0 arrives here after its areas, so edge states are read after the area changes. The
  // return keeps nodes out of kinds 0 and 1.
  if (kind <= 1) {
    eachEdge([&](maEdge* e) {
      if (IsVisibleEdge(e) && IsSelectedIn(*e, context) != selected && BoxInside(rect, ResolvedBox(e)))
        SetEdgeSelected(doc, e, selected, context);
    });
    return;
  }
  eachNode([&](maNode* n) {
    if (IsVisibleNode(n) && IsSelectedIn(*n, context) != selected && Inside(rect, n->x, n->y))
      SetNodeSelected(doc, n, selected, context);
  });
}

}  // namespace

void SelectInRect(CModelDocImpl& doc, int kind, const RectF& rect, bool selected, const SelectionContext& context) {
  SelectInRectOver(doc, PoolOrder(doc.GetNodePool()), PoolOrder(doc.GetEdgePool()), PoolOrder(doc.GetAreaPool()), kind,
                   rect, selected, context);
}

void SelectInRect(CModelDocImpl& doc, PickIndex& index, int kind, const RectF& rect, bool selected,
                  const SelectionContext& context) {
  // An empty or inverted rectangle, or one with NaN bounds, takes the pool scan so that both
  // overloads answer alike. The negated comparisons are what catch NaN.
  if (IsEmptyRectF(rect) || !(rect.left <= rect.right) || !(rect.top <= rect.bottom))
    return SelectInRect(doc, kind, rect, selected, context);
  index.Update(doc);
  PickIndex::Candidates in;
  index.Query(rect.left, rect.top, rect.right, rect.bottom, in);
  // The index only narrows the records; visibility, state and exact containment are tested again
  // here.
  SelectInRectOver(doc, ListOrder(in.nodes), ListOrder(in.edges), ListOrder(in.areas), kind, rect, selected, context);
}

void SelectByLabel(CModelDocImpl& doc, const char* name, int kind, const SelectionContext& context) {
  // The old selection is dropped before the name is checked, so a null, overlong or unknown name
  // leaves nothing selected.
  DeselectAll(doc, context);
  if (!name || kind < 0 || kind > 2) return;
  const std::size_t length = std::strlen(name);
  if (length > static_cast<std::size_t>(maLabel::kNameChars)) return;
  // Label flags mark the kinds a name is used for: 0x0100 for areas, 0x0200 for edges, 0x0400 for
  // nodes. A label of the same name for another kind is passed over.
  const std::uint16_t used = static_cast<std::uint16_t>(0x0100u << kind);
  CLabelPool& labels = doc.GetLabelPool();
  int ordinal = -1;
  CLabelPool::Cursor lc;
  for (maLabel* l = lc.First(labels); l; l = lc.Next()) {
    // A name filling the whole array may have no terminating zero, hence the bounded length and
    // the comparison by bytes.
    if ((l->flags & used) && strnlen(l->name, maLabel::kNameChars) == length &&
        std::memcmp(l->name, name, length) == 0) {
      ordinal = labels.IndexOf(l);
      break;
    }
  }
  // Must stay ahead of the loops: -1 is also what unlabelled records carry, so going on would
  // select all of them.
  if (ordinal < 0) return;
  if (kind == 0) {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (IsAnnouncedArea(a) && a->label == ordinal) SetAreaSelected(doc, a, true, context);
  } else if (kind == 1) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      if (IsVisibleEdge(e) && e->label == ordinal) SetEdgeSelected(doc, e, true, context);
  } else {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
      if (IsVisibleNode(n) && n->label == ordinal) SetNodeSelected(doc, n, true, context);
  }
}

// The union is built in metres and converted once at the end. An empty result skips the division,
// so callers can still recognise it as empty. The result is both stored in out and returned.
RectF GetSelectionExtent(const CModelDocImpl& doc, RectF& out, const SelectionContext& context) {
  RectF r = EmptyRectF();
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (IsAnnouncedArea(a) && IsSelectedIn(*a, context)) kv::common::UnionRectF(r, r, a->GetBox(false, false));
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (IsVisibleEdge(e) && IsSelectedIn(*e, context)) kv::common::UnionRectF(r, r, ResolvedBox(e));
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (IsVisibleNode(n) && IsSelectedIn(*n, context)) kv::common::UnionRectF(r, r, PointRect(n->x, n->y));
  if (!IsEmptyRectF(r)) {
    const double f = doc.UnitFactor();
    r = {static_cast<float>(r.left / f), static_cast<float>(r.top / f), static_cast<float>(r.right / f),
         static_cast<float>(r.bottom / f)};
  }
  out = r;
  return out;
}

// ---- queries ------------------------------------------------------------------------------

namespace {

// Compares squared distances. Edges count only where the point projects onto them; the regions
// past their ends are covered by the end nodes, and a winning node is then turned into one of its
// edges.
template <class EachEdge, class EachNode>
maEdge* NearestEdgeOver(EachEdge&& eachEdge, EachNode&& eachNode, V2D<float> point, double radius) {
  const double px = point.x, py = point.y;
  maEdge* bestEdge = nullptr;
  double best = DBL_MAX;
  eachEdge([&](maEdge* e) {
    if ((e->flags & kFlagHidden) || !e->FirstNode() || !e->SecondNode()) return;
    double d = DBL_MAX;
    if (e->IsArc()) {
      if (!e->IsInSpan(point)) return;
      // The distance to an arc is the gap between the distance to its centre and its radius; the
      // span test above has already excluded points beside the arc.
      d = Sq(std::hypot(px - e->cx, py - e->cy) - std::fabs(static_cast<double>(e->radius)));
    } else {
      const maNode* s = e->FirstNode();
      const maNode* t = e->SecondNode();
      const double ux = static_cast<double>(t->x) - s->x, uy = static_cast<double>(t->y) - s->y;
      const double len2 = ux * ux + uy * uy;
      const double wx = px - s->x, wy = py - s->y;
      const double proj = wx * ux + wy * uy;
      // The projection is left unscaled, so it runs from 0 to len2. For an edge (0,0) to (4,0) and
      // the point (1,2), proj is 4 of 16 and the squared distance is 64 / 16 = 4.
      if (len2 <= 0 || proj < 0 || proj > len2) return;
      d = Sq(Cross(ux, uy, wx, wy)) / len2;
    }
    if (d < best) {
      best = d;
      bestEdge = e;
    }
  });
  maNode* bestNode = nullptr;
  eachNode([&](maNode* n) {
    if ((n->flags & kNodeIsolated) || !n->FirstTip() || (n->FirstTip()->edge->flags & kFlagHidden)) return;
    const double d = Sq(n->x - px) + Sq(n->y - py);
    // A node must be strictly nearer than the best edge, so an edge keeps a tie with its own end.
    if (d < best) {
      best = d;
      bestNode = n;
    }
  });
  // Looks for the two neighbouring tips c and n that bound the widest gap around the node, where a
  // point nearest to the corner lies. The walk goes on while the next tip turns left by less than
  // half a circle. With one visible edge both tips are the same.
  if (bestNode) {
    maTip* first = bestNode->FirstTip();
    maTip* c = first;
    maTip* n = first;
    for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
      n = NextVisibleTip(c);
      if (n == first || n == c) break;
      const TipDir dc = DirectionOf(c), dn = DirectionOf(n);
      const double turn = Cross(dc.x, dc.y, dn.x, dn.y);
      // Edges leaving in the same direction have no turn between them; their curvature then
      // decides which comes later in the ring.
      if (turn > 0 || (turn == 0 && dc.x * dn.x + dc.y * dn.y > 0 && dn.curvature >= dc.curvature)) {
        c = n;
        continue;
      }
      break;
    }
    const TipDir dc = DirectionOf(c), dn = DirectionOf(n);
    const double dx = px - bestNode->x, dy = py - bestNode->y;
    // For straight edges this takes the one whose extended line passes nearer. With edges from
    // (0,0) towards (1,0) and (0,1) and the point (-1,-2), c is the vertical edge, the sum is 2 -
    // 1 = 1, and c wins: its line is 1 away, the other 2.
    bestEdge = Cross(dx, dy, dn.x, dn.y) + Cross(dx, dy, dc.x, dc.y) > 0 ? c->edge : n->edge;
  }
  // Radius 0 means no limit. The best value is squared, so a distance equal to the radius is still
  // accepted.
  if (radius != 0 && best > radius * radius) return nullptr;
  return bestEdge;
}

}  // namespace

maEdge* NearestEdge(const CModelDocImpl& doc, V2D<float> point, double radius) {
  return NearestEdgeOver(PoolOrder(doc.GetEdgePool()), PoolOrder(doc.GetNodePool()), point, radius);
}

// Nodes go first, then edges, then areas: a node also lies on its edges and an edge on its areas,
// so the reverse order would hide the smaller target. A negative node radius means twice the
// tolerance.
ObjectAtPoint ObjectAt(CModelDocImpl& doc, V2D<float> point, double tolerance, double nodeRadius) {
  if (maNode* n = NearestNodeWithin(doc, point, nodeRadius >= 0 ? nodeRadius : 2 * tolerance))
    return {kCollectNode, n};
  if (maEdge* e = NearestEdge(doc, point, tolerance)) return {kCollectEdge, e};
  if (maArea* a = AreaContaining(doc, point); a && a->start) return {kCollectArea, a};
  return {};
}

ObjectAtPoint ObjectAt(CModelDocImpl& doc, PickIndex& index, V2D<float> point, double tolerance, double nodeRadius) {
  const double nodeR = nodeRadius >= 0 ? nodeRadius : 2 * tolerance;
  // Zero radii search at any distance: the whole pools.
  if (nodeR == 0 || tolerance == 0 || !std::isfinite(nodeR) || !std::isfinite(tolerance))
    return ObjectAt(doc, point, tolerance, nodeRadius);
  index.Update(doc);
  // The boxes grow by a margin so that rounding in the distances never drops a record.
  auto query = [&](double r, PickIndex::Candidates& out) {
    // At (100, 0) with radius 0.5 the half-side becomes 0.505 + 0.0001 = 0.5051. The share taken
    // from the coordinates covers float rounding far from the origin.
    const double m = std::fabs(r) * 1.01 + 1e-6 * (std::fabs(point.x) + std::fabs(point.y)) + 1e-30;
    index.Query(point.x - m, point.y - m, point.x + m, point.y + m, out);
  };
  PickIndex::Candidates near;
  if (nodeR > 0) {
    query(nodeR, near);
    if (maNode* n = NearestNodeOver(ListOrder(near.nodes), point, nodeR)) return {kCollectNode, n};
  }
  if (tolerance > 0) {
    // The node candidates are needed for the edge search too, as edge ends are measured through
    // nodes. The edges of a winning node come from its ring, not from the candidate list.
    query(tolerance, near);
    if (maEdge* e = NearestEdgeOver(ListOrder(near.edges), ListOrder(near.nodes), point, tolerance))
      return {kCollectEdge, e};
  }
  // Inner loops need not be among the candidates, because the search reaches them from their outer
  // loop.
  query(0, near);
  if (maArea* a = AreaContainingOver(ListOrder(near.areas), point); a && a->start) return {kCollectArea, a};
  return {};
}

namespace {

template <class EachNode, class EachEdge, class EachArea>
ObjectAtPoint FirstUnselectedOver(EachNode&& eachNode, EachEdge&& eachEdge, EachArea&& eachArea, const RectF& rect,
                                  const SelectionContext& context) {
  // The order is nodes, areas, edges, unlike the lookup at a point. Each visitor checks found
  // first, since the visit itself cannot be broken off.
  ObjectAtPoint found;
  eachNode([&](maNode* n) {
    if (found.kind == kCollectNothing && IsVisibleNode(n) && !IsSelectedIn(*n, context) && Inside(rect, n->x, n->y))
      found = {kCollectNode, n};
  });
  if (found.kind != kCollectNothing) return found;
  eachArea([&](maArea* a) {
    if (found.kind == kCollectNothing && IsAnnouncedArea(a) && !IsSelectedIn(*a, context) &&
        BoxInside(rect, a->GetBox(false, false)))
      found = {kCollectArea, a};
  });
  if (found.kind != kCollectNothing) return found;
  eachEdge([&](maEdge* e) {
    if (found.kind == kCollectNothing && IsVisibleEdge(e) && !IsSelectedIn(*e, context) && BoxInside(rect, ResolvedBox(e)))
      found = {kCollectEdge, e};
  });
  return found;
}

}  // namespace

ObjectAtPoint FirstUnselectedInRect(CModelDocImpl& doc, const RectF& rect, const SelectionContext& context) {
  return FirstUnselectedOver(PoolOrder(doc.GetNodePool()), PoolOrder(doc.GetEdgePool()), PoolOrder(doc.GetAreaPool()),
                             rect, context);
}

ObjectAtPoint FirstUnselectedInRect(CModelDocImpl& doc, PickIndex& index, const RectF& rect,
                                    const SelectionContext& context) {
  if (IsEmptyRectF(rect) || !(rect.left <= rect.right) || !(rect.top <= rect.bottom))
    return FirstUnselectedInRect(doc, rect, context);
  index.Update(doc);
  PickIndex::Candidates in;
  index.Query(rect.left, rect.top, rect.right, rect.bottom, in);
  return FirstUnselectedOver(ListOrder(in.nodes), ListOrder(in.edges), ListOrder(in.areas), rect, context);
}

bool HasAreaWith(const CModelDocImpl& doc, unsigned wanted, unsigned excluded) {
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next()) {
    if (!IsAnnouncedArea(a)) continue;
    // Property bits: 1 for each announced area, 2 meshed, 4 labelled, 8 selected. Wanted 4 with
    // excluded 2 asks for a labelled area without a mesh: props 5 passes, 7 fails. The selected
    // bit comes from the record's own flag, not from a context.
    unsigned props = 1;
    if (a->flags & kAreaMeshed) props |= 2;
    if (a->label != -1) props |= 4;
    if (a->flags & kFlagSelected) props |= 8;
    if ((props & wanted) == wanted && (props & excluded) == 0) return true;
  }
  return false;
}

void CollectNear(CModelDocImpl& doc, V2D<double> point, CollectionList& list, const SelectionContext& context) {
  const V2D<float> p = ToMetres(doc, point);
  const double t = doc.PickTolerance(context);
  maNode* n = NearestNodeWithin(doc, p, t);
  // When no node is within the tolerance the nearest one at any distance is still listed, but only
  // a node within it ends the search here. The list can therefore start with a far node followed
  // by edges and areas.
  if (maNode* shown = n ? n : NearestNodeWithin(doc, p, 0)) Append(list, kCollectNode, shown);
  if (n) {
    if ((n->flags & kNodeIsolated) || !n->FirstTip()) return;
    ForEachRingTip(n->FirstTip(), [&](maTip* tip) {
      if (!(tip->edge->flags & kFlagHidden)) Append(list, kCollectEdge, tip->edge);
      return true;
    });
    // A second walk round the same ring, so that the edges stand before the areas in the list. An
    // area touching the node with several tips is listed once per tip.
    ForEachRingTip(n->FirstTip(), [&](maTip* tip) {
      if (!(tip->edge->flags & kFlagHidden) && tip->area) Append(list, kCollectArea, tip->area);
      return true;
    });
    return;
  }
  maEdge* e = NearestEdge(doc, p, t);
  if (maEdge* shown = e ? e : NearestEdge(doc, p, 0)) Append(list, kCollectEdge, shown);
  if (e) {
    // Both sides of the edge are listed, the same area twice if it lies on both. The outer loop is
    // only used for the test; the item holds the tip's own loop.
    for (maTip& tip : e->tips) {
      maArea* outer = OuterLoop(tip.area);
      if (outer && outer->start) Append(list, kCollectArea, tip.area);
    }
    return;
  }
  if (maArea* a = AreaContaining(doc, p)) Append(list, kCollectArea, a);
}

void CollectAll(CModelDocImpl& doc, bool takeNodes, bool takeEdges, bool takeAreas, CollectionList& list) {
  if (takeNodes) {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
      if (IsVisibleNode(n)) Append(list, kCollectNode, n);
  }
  if (takeEdges) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      if (IsVisibleEdge(e)) Append(list, kCollectEdge, e);
  }
  if (takeAreas) {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (IsAnnouncedArea(a)) Append(list, kCollectArea, a);
  }
}

void CollectNodesOfSelectedAreas(CModelDocImpl& doc, CollectionList& list, const SelectionContext& context) {
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    const maArea* area = nullptr;
    if (n->flags & kNodeIsolated) {
      area = OuterLoop(n->PointArea());
    } else {
      maTip* t = n->FirstTip();
      // A node with edges counts only when its first edge is hidden; the area at that first tip
      // then stands for the node.
      if (!t || !(t->edge->flags & kFlagHidden)) continue;
      area = OuterLoop(t->area);
    }
    if (area && IsSelectedIn(*area, context)) Append(list, kCollectNode, n);
  }
}

void CollectEdgesBySelection(CModelDocImpl& doc, bool inner, bool border, CollectionList& list,
                             const SelectionContext& context) {
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
    if (!IsVisibleEdge(e)) continue;
    const maArea* a0 = OuterLoop(e->tips[0].area);
    const maArea* a1 = OuterLoop(e->tips[1].area);
    const bool a = a0 && IsSelectedIn(*a0, context);
    const bool b = a1 && IsSelectedIn(*a1, context);
    // A missing area counts as unselected, so an outer edge of a selected area is a border edge.
    // One selected side makes a border, two make an inner edge.
    if ((border && a != b) || (inner && a && b)) Append(list, kCollectEdge, e);
  }
}

void CollectEdgesOfNode(CModelDocImpl& /*doc*/, maNode* node, CollectionList& list) {
  if (!node || (node->flags & kNodeIsolated) || !node->FirstTip()) return;
  ForEachRingTip(node->FirstTip(), [&](maTip* tip) {
    if (!(tip->edge->flags & kFlagHidden)) Append(list, kCollectEdge, tip->edge);
    return true;
  });
}

// Walks from node to node along a guide edge and lists the edges that follow it. Edges found
// before a gap stay in the list when the walk ends early.
void CollectOnLine(CModelDocImpl& doc, V2D<double> first, V2D<double> second, double arcAngle, CollectionList& list) {
  const double w = 10 * doc.GetTolerance();
  // A negative angle is the same arc run from the other end, so swapping the ends lets the guide
  // use the positive sweep.
  const V2D<double> from = arcAngle >= 0 ? first : second;
  const V2D<double> to = arcAngle >= 0 ? second : first;
  maNode* s = NearestNodeWithin(doc, ToMetres(doc, from), w);
  maNode* e = NearestNodeWithin(doc, ToMetres(doc, to), w);
  if (!s || !e || (s->flags & kNodeIsolated) || !s->FirstTip()) return;
  // The guide joins the positions of the nodes found, not the given points, so their offset does
  // not use up the width allowed along the way.
  LooseEdge line(s->Pos(), e->Pos(), 0);
  if (arcAngle != 0) line.edge.SetArcAngle(std::fabs(arcAngle));
  const bool arc = line.edge.IsArc();
  maNode* current = s;
  maTip* back = nullptr;  // the tip at current leading to the node just left
  // The bound ends a walk that would otherwise circle through the same edges.
  const int limit = doc.GetEdgePool().GetCount() + 1;
  for (int step = 0; step < limit; ++step) {
    // The search starts behind the tip that leads back and skips that tip, so the walk does not
    // turn round.
    maTip* begin = back ? back->next : current->FirstTip();
    maTip* taken = nullptr;
    ForEachRingTip(begin, [&](maTip* tip) {
      if (tip == back) return true;
      const maEdge* edge = tip->edge;
      if (edge->IsArc() != arc || (edge->flags & kFlagHidden) || !tip->node) return true;
      if (line.edge.NearestPoint(tip->node->Pos()) > w) return true;
      // Two arcs can share both end nodes and bulge differently, so the middle has to lie on the
      // guide as well.
      if (arc && line.edge.NearestPoint(edge->Midpoint()) > w) return true;
      taken = tip;
      return false;
    });
    if (!taken) return;
    maNode* target = taken->node;
    // A hidden target node keeps the edge off the list but does not stop the walk.
    if (!(target->flags & kFlagHidden)) Append(list, kCollectEdge, taken->edge);
    if (target == e) return;
    current = target;
    // The twin is the same edge seen from the target, which is the tip to avoid in the next step.
    back = taken->Twin();
  }
}

}  // namespace ModelSpace
