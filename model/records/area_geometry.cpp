// Geometry of area loops (containment, signed area, distance, rectangle, circle and rectangle
// tests), their marks, the upkeep of the loop links and the export of hidden and mesh edges.

#include <cfloat>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "common/geometry_helpers.h"
#include "model/records/area_cache.h"
#include "model/records/model_records.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {


int SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

/// Visits the areas of the chain: the area, its prev, that one's prev, ... (bounded).
template <class Fn>
void ForEachInChain(const maArea* a, Fn&& fn) {
  // A null prev ends the chain; the step limit ends the walk even when the links form a cycle.
  for (int steps = 0; a && steps < kMaxWalkSteps; ++steps) {
    if (!fn(a)) return;
    a = a->prev;
  }
}

bool IsEdgeHidden(const maTip* t) { return (t->edge->flags & kFlagHidden) != 0; }

RectF NodeRect(const maNode* n, bool widen) {
  if (widen && (n->flags & kNodeOwnSpacing))
    return {n->x - n->spacing, n->y - n->spacing, n->x + n->spacing, n->y + n->spacing};
  return {n->x, n->y, n->x, n->y};
}

// BeforeChange has to run ahead of the write, and an unchanged value skips both, so binding a loop
// again to the same area touches no edge.
void SetTipArea(maTip* t, maArea* a) {
  if (t->area == a) return;
  t->edge->BeforeChange();
  t->area = a;
}

void SetNodeFirst(maNode* n, void* first) {
  if (n->first == first) return;
  n->BeforeChange();
  n->first = first;
}

}  // namespace

// ---- geometry -----------------------------------------------------------------------------

int maArea::Contains(V2D<float> p) const {
  // Results are 2 for inside, 1 for on the boundary and 0 for outside. An area without a start has
  // no bounding loop, so it contains every point; callers that test holes check start first.
  if (!start) return 2;
  if (flags & kAreaNoInterior) return 0;
  if (flags & kAreaPoint) {
    const maNode* n = PointNode();
    return n->x == p.x && n->y == p.y ? 1 : 0;
  }
  const double px = p.x, py = p.y;
  // Splits the directions around p into two halves, the positive x axis belonging to the upper
  // one. A side counts as crossing when its ends lie in different halves, so a vertex level with p
  // is not counted twice.
  auto above = [](double x, double y) { return y > 0 || (y == 0 && x > 0); };
  const maNode* v0 = StartTip()->Origin();
  double ux = v0->x - px, uy = v0->y - py;
  if (ux == 0 && uy == 0) return 1;
  int sum = 0;
  bool onBoundary = false;
  ForEachLoopTip(StartTip(), [&](maTip* t) {
    const maNode* v = t->node;
    const double vx = v->x - px, vy = v->y - py;
    if (vx == 0 && vy == 0) {
      onBoundary = true;
      return false;
    }
    const int d = SignOf(Cross(ux, uy, vx, vy));
    const bool crossing = above(ux, uy) != above(vx, vy);
    const maEdge* e = t->edge;
    if (e->radius == 0) {
      if (crossing) {
        // The ends lie in opposite directions from p on one line, so p is on the segment between
        // them.
        if (d == 0) {
          onBoundary = true;
          return false;
        }
        sum += d;
      }
    } else if (std::hypot(px - e->cx, py - e->cy) >= e->radius) {
      // Seen from outside the circle, p is never between arc and chord, so the arc counts like its
      // chord.
      if (crossing) sum += d;
    } else {
      const int f = static_cast<int>(t->index & 1);
      if (d != 0) {
        // Inside the circle, an even tip runs counter-clockwise with its arc to the right of the
        // chord. When p lies on the arc's side, the arc passes round p the other way than the
        // chord, which is a full turn, or 2, of difference. For an even tip from (-1,-1) to (-1,1)
        // centred on p, d is -1: 2 is added, then -1 for the crossing, leaving +1.
        if (2 * f == d + 1) sum += 2 - 4 * f;
        if (crossing) sum += d;
      } else {
        // With p on the chord itself the arc sweeps half a turn around it: +1 counter-clockwise,
        // -1 clockwise.
        sum += 1 - 2 * f;
      }
    }
    ux = vx;
    uy = vy;
    return true;
  });
  if (onBoundary) return 1;
  // One full turn crosses the x axis through p twice, once on each side, hence 2; the sign only
  // tells the loop's direction, so both are accepted.
  return sum == 2 || sum == -2 ? 2 : 0;
}

double maArea::SignedArea() const {
  if (!start || (flags & kAreaPoint)) return 0;
  double sum = 0;
  ForEachLoopTip(StartTip(), [&sum](maTip* t) {
    const maNode* o = t->Origin();
    const maNode* q = t->node;
    // The sum holds twice the area until the final division; counter-clockwise loops come out
    // positive.
    sum += Cross(o->x, o->y, q->x, q->y);
    const maEdge* e = t->edge;
    if (e->radius != 0) {
      double theta = CcwAngle({e->cx, e->cy}, {o->x, o->y}, {q->x, q->y});
      // An odd tip runs its arc clockwise, so its angle is the counter-clockwise one less a full
      // turn: 3π/2 becomes -π/2.
      if (t->index & 1) theta -= 2 * std::numbers::pi;
      const double r = e->radius;
      // Adds twice the segment between chord and arc. A quarter of the unit circle from (1,0) to
      // (0,1) adds 1.571 - 1 = 0.571 to the chord's 1.
      sum += r * r * theta - Cross(double(o->x) - e->cx, double(o->y) - e->cy, double(q->x) - e->cx, double(q->y) - e->cy);
    }
    return true;
  });
  return sum / 2;
}

int maArea::BoundaryNodeCount() const {
  if (!start || (flags & kAreaPoint)) return 0;
  int count = 0;
  ForEachLoopTip(StartTip(), [&count](maTip* t) {
    // Each tip counts its origin and its edge's inner points, as BuildBoundary appends them: four
    // edges with three inner nodes each give 16.
    count += t->edge->CountInnerNodes() + 1;
    return true;
  });
  return count;
}

double maArea::DistanceTo(V2D<float> p) const {
  if (!start || !(IsMeshed() || IsOuter())) return FLT_MAX;
  const int c = Contains(p);
  if (c == 1 || c == 2) {
    if (IsMeshed()) return 0;
    if (!next) return 0;
    bool inHole = false;
    if (IsOuter()) {
      int steps = 0;
      for (const maArea* h = next; h && h != this && steps < kMaxWalkSteps; h = h->next, ++steps)
        if (h->start && h->Contains(p) == 2) {
          inHole = true;
          break;
        }
    }
    if (!inHole) return 0;
  }
  if (flags & kAreaPoint) {
    const maNode* n = PointNode();
    if (n->flags & kFlagHidden) return FLT_MAX;
    return std::hypot(double(p.x) - n->x, double(p.y) - n->y);
  }
  double best = FLT_MAX;
  auto scan = [&](const maArea* a) {
    if (!a->start || (a->flags & kAreaPoint)) return;
    ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      if (!IsEdgeHidden(t)) best = std::min(best, t->edge->NearestPoint(p));
      return true;
    });
  };
  // The pieces of a meshed area are chained through prev, so the nearest visible edge may belong
  // to another piece than this one.
  if (IsMeshed()) {
    ForEachInChain(this, [&](const maArea* a) {
      scan(a);
      return true;
    });
  } else {
    scan(this);
  }
  return best;
}

RectF maArea::GetBox(bool widen, bool visible) const {
  const maArea* begin = visible && container ? container : this;
  const bool whole = visible && IsMeshed();
  RectF box = EmptyRectF();
  auto take = [&](const maArea* a) {
    if (!a->start) return;
    if (a->flags & kAreaPoint) {
      kv::common::UnionRectF(box, box, NodeRect(a->PointNode(), widen));
      return;
    }
    ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      if (whole && IsEdgeHidden(t)) return true;
      // An arc can bulge beyond its end nodes and needs its own box; for a straight edge the head
      // node is enough, as its origin is the head of the tip before it.
      if (t->edge->radius != 0) kv::common::UnionRectF(box, box, t->edge->GetBox(widen));
      else kv::common::UnionRectF(box, box, NodeRect(t->node, widen));
      return true;
    });
  };
  if (!begin->start && !whole) return box;
  if (whole) {
    ForEachInChain(begin, [&](const maArea* a) {
      take(a);
      return true;
    });
  } else {
    take(begin);
  }
  return box;
}

bool maArea::InCircle(V2D<float> p, double a, double b) const {
  bool inside = true;
  ForEachInChain(this, [&](const maArea* area) {
    if (area->start) {
      if (area->flags & kAreaPoint) {
        const maNode* n = area->PointNode();
        if (std::hypot(double(p.x) - n->x, double(p.y) - n->y) >= std::fabs(a) + b) inside = false;
      } else {
        ForEachLoopTip(area->StartTip(), [&](maTip* t) {
          if (IsEdgeHidden(t) || (t->node->flags & kFlagHidden)) return true;
          if (!t->edge->InCircle(p, a, b)) inside = false;
          return inside;
        });
      }
    }
    // Only a meshed area goes on to the next piece; otherwise the walk ends after this loop. A
    // loop without a start leaves the result true, whereas InRect returns false for it.
    return inside && area->IsMeshed();
  });
  return inside;
}

bool maArea::InRect(const RectF& r, double t) const {
  if (!start) return false;
  auto within = [&r](const maNode* n, double w) {
    return n->x >= r.left - w && n->x <= r.right + w && n->y >= r.top - w && n->y <= r.bottom + w;
  };
  if (flags & kAreaPoint) return within(PointNode(), 2 * t);
  // Nodes get a margin of 2t. Arcs get the same in two parts, the rectangle grown by t here and t
  // passed on as the tolerance. Straight edges need no test beyond their nodes, since a rectangle
  // is convex.
  const RectF r1{static_cast<float>(r.left - t), static_cast<float>(r.top - t),
                 static_cast<float>(r.right + t), static_cast<float>(r.bottom + t)};
  bool inside = true;
  ForEachLoopTip(StartTip(), [&](maTip* tip) {
    if (!within(tip->node, 2 * t)) inside = false;
    else if (tip->edge->radius != 0 && !tip->edge->InRect(r1, t)) inside = false;
    return inside;
  });
  return inside;
}

// ---- marks --------------------------------------------------------------------------------

void maArea::UpdateMarks(const maArea& o) {
  // The new flags are built in a local, so o may be this very area without its marks being lost
  // before they are read.
  std::uint16_t f = flags & static_cast<std::uint16_t>(~(kFlagMark1 | kFlagMark2 | kAreaSomeMarked | kAreaAllMarked));
  if (o.flags & kFlagMark1) f |= kFlagMark1 | kAreaSomeMarked;
  if (o.flags & kFlagMark2) f |= kFlagMark2 | kAreaAllMarked;
  flags = f;
  // The loop's nodes decide only when mark 1 is set without mark 2; in the other cases the copied
  // marks are final.
  if (!(o.flags & kFlagMark1) || (o.flags & kFlagMark2)) return;
  bool anyVisible = false, someMarked = false, someUnmarked = false;
  auto look = [&](const maNode* n) {
    if (n->flags & kFlagHidden) return;
    anyVisible = true;
    if (n->flags & kFlagMark1) someMarked = true;
    else someUnmarked = true;
  };
  if (start) {
    if (flags & kAreaPoint) look(PointNode());
    else ForEachLoopTip(StartTip(), [&](maTip* t) {
      look(t->node);
      return true;
    });
  }
  // With three visible nodes of which two are marked, "some" stays set and "all" is cleared. If no
  // node is visible both are set, as nothing contradicts the area's own mark.
  if (!anyVisible || someMarked) flags |= kAreaSomeMarked;
  else flags &= static_cast<std::uint16_t>(~kAreaSomeMarked);
  if ((flags & kFlagMark1) && !someUnmarked) flags |= kAreaAllMarked;
  else flags &= static_cast<std::uint16_t>(~kAreaAllMarked);
}

void maArea::CollectMeshedOuter(std::vector<maArea*>& list) {
  maArea* a = container ? container : this;
  // The visited bit keeps an area from being listed twice when several of its pieces or loops are
  // collected. It stays set here, so the area is skipped by later collections until the bit is
  // cleared.
  if ((a->flags & kAreaMeshed) && !(a->flags & kAreaVisited)) {
    list.push_back(a);
    a->flags |= kAreaVisited;
  }
}

// ---- loop links ---------------------------------------------------------------------------

void maArea::BindLoop() {
  if (flags & kAreaPoint) {
    maNode* n = PointNode();
    if (n) {
      SetNodeFirst(n, this);
      n->SetFlags(n->flags | kNodeIsolated);
    }
  } else if (start) {
    SetTipArea(StartTip(), this);
    ForEachLoopTip(StartTip(), [this](maTip* t) {
      SetTipArea(t, this);
      return true;
    });
  }
  // Must follow the binding, because it compares the areas stored on both halves of each edge.
  SettleBoundLoop();
}

// Unlike BindLoop, this changes only the owner: the cached boundary and the no-interior flag of
// this area are left as they are.
void maArea::SetLoopArea(maArea* a) {
  if (!start) return;
  if (flags & kAreaPoint) {
    maNode* n = PointNode();
    SetNodeFirst(n, a);
    n->SetFlags(n->flags | kNodeIsolated);
    return;
  }
  ForEachLoopTip(StartTip(), [a](maTip* t) {
    SetTipArea(t, a);
    return true;
  });
}

void maArea::SettleBoundLoop() {
  // BuildBoundary refuses to run while boundary nodes exist, so the old ones are dropped here to
  // let the changed loop be built anew.
  if (cache) cache->boundaryNodes.Clear(false);
  bool noInterior = true;
  if (!(flags & kAreaPoint) && start)
    ForEachLoopTip(StartTip(), [&noInterior](maTip* t) {
      // A loop encloses something only if some edge has another area across it. In a tree of edges
      // the loop passes along both halves of each edge, so both sides name the same area.
      if (t->area != t->Twin()->area) noInterior = false;
      return noInterior;
    });
  SetFlags(noInterior ? (flags | kAreaNoInterior) : (flags & static_cast<std::uint16_t>(~kAreaNoInterior)));
}

void maArea::InsertBefore(maArea* q) {
  // The ring runs from the outer area through next over its inner loops and back; the first loop's
  // prev is null and the outer area's prev is the last loop. Called on an outer area A holding H,
  // inserting Q therefore appends it: A, H, Q, back to A.
  maArea* before = prev ? prev : (container ? container : this);
  q->BeforeChange();
  q->prev = prev;
  q->next = this;
  q->container = container ? container : this;
  before->SetNext(q);
  SetPrev(q);
}

void maArea::AttachToContainer() {
  if (container) container->InsertBefore(this);
}

void maArea::Unlink() {
  if (!container) return;
  // For the sole inner loop, next is the container itself; its next must become null rather than
  // point back to itself. The container link of this area is kept, so AttachToContainer can put it
  // back.
  const bool only = !prev && next == container;
  if (next) next->SetPrev(prev);
  maArea* before = prev ? prev : container;
  before->SetNext(only ? nullptr : next);
  SetPrev(nullptr);
  SetNext(nullptr);
}

void maArea::SetInnerLoops(std::span<maArea* const> loops) {
  maArea* before = nullptr;
  for (maArea* s : loops) {
    // The list is expected to end with this area, which closes the ring: for {H1, H2, this}, H2's
    // next becomes this area and this area's prev becomes H2. With this area alone in the list, it
    // would link to itself, and the links are cleared below.
    s->SetContainer(s == this ? nullptr : this);
    s->SetPrev(before);
    (before ? before : this)->SetNext(s);
    before = s;
  }
  if (next == this) {
    SetPrev(nullptr);
    SetNext(nullptr);
  }
}

void maArea::MoveInnerLoops(maArea* q) {
  if (!q->prev) return;
  maArea* last = q->prev;
  // If q is itself an inner loop, only the loops ahead of it move and q becomes the first of its
  // container; if q is an outer area, all its loops move.
  maArea* firstMoved = q->container ? q->container->next : q->next;
  if (!firstMoved) return;
  int steps = 0;
  for (maArea* m = firstMoved; m && steps < kMaxWalkSteps; m = m->next, ++steps) {
    m->SetContainer(this);
    if (m == last) break;
  }
  // The moved loops go in front: if this area holds H and q holds G1 and G2, the ring becomes G1,
  // G2, H. With no loops here, the area itself stands in as former first, so its prev becomes the
  // last moved loop.
  maArea* formerFirst = next ? next : this;
  SetNext(firstMoved);
  last->SetNext(formerFirst);
  formerFirst->SetPrev(last);
  if (q->container) {
    q->container->SetNext(q);
    q->SetPrev(nullptr);
  } else {
    q->SetPrev(nullptr);
    q->SetNext(nullptr);
  }
}

// Redirects the links of the neighbours to n; n's own prev, next and container are not set here.
void maArea::Repoint(maArea* n) {
  if (container) {
    (prev ? prev : container)->SetNext(n);
    if (next) next->SetPrev(n);
    return;
  }
  if (!prev) return;
  maArea* last = prev;
  int steps = 0;
  for (maArea* h = next; h && h != this && steps < kMaxWalkSteps; h = h->next, ++steps) h->SetContainer(n);
  // Comes after the walk, which recognises its end by meeting this area through the last loop's
  // next.
  last->SetNext(n);
}

void maArea::DetachTip(maTip* t) {
  maNode* origin = t->Origin();
  // No other half leaves the origin, so the node is left isolated and this area becomes a point
  // area on it.
  if (t->next == t) {
    SetNodeFirst(origin, this);
    origin->SetFlags(origin->flags | kNodeIsolated);
    SetStart(origin);
    SetFlags(flags | kAreaPoint | kAreaNoInterior);
    return;
  }
  maTip* p = t->next;
  const maNode* pFirst = p->edge->FirstNode();
  // A half on a hidden edge, or on one whose first node is hidden, is not taken as the start
  // directly; the edge linked from the resolved copy supplies the half with the same direction
  // bit. Without such a link p stays.
  if ((p->edge->flags & kFlagHidden) || (pFirst && (pFirst->flags & kFlagHidden))) {
    maEdge copy;
    p->edge->ResolvedCopyWithTips(copy);
    maTip* link = copy.tips[0].next;
    if (link) p = &link->edge->tips[p->index & 1];
  }
  SetStart(p);
  maTip* before = nullptr;
  // Rings are linked one way only, so the half before t has to be found by going round.
  ForEachRingTip(t, [&](maTip* s) {
    if (s->next == t) {
      before = s;
      return false;
    }
    return true;
  });
  if (before && before->next != t->next) {
    before->edge->BeforeChange();
    before->next = t->next;
  }
  // Has to read t->next before t is closed on itself below, or the node would keep pointing at the
  // detached half.
  SetNodeFirst(origin, origin->first == t ? t->next : origin->first);
  if (t->next != t) {
    t->edge->BeforeChange();
    t->next = t;
  }
}

// ---- export for views ---------------------------------------------------------------------

namespace {

/// The chain walked by the exports: from the area, or its prev when it has no start; point
/// areas skipped.
template <class Fn>
void ForEachExportLoop(const maArea* a, Fn&& fn) {
  ForEachInChain(a->start ? a : a->prev, [&fn](const maArea* area) {
    if (area->start && !(area->flags & kAreaPoint)) fn(area);
    return true;
  });
}

}  // namespace

PointsAndPairs maArea::HiddenEdges() const {
  PointsAndPairs out;
  if (!IsMeshed()) return out;
  std::unordered_map<const maNode*, int> index;
  std::unordered_set<const maEdge*> seen;
  auto indexOf = [&](const maNode* n) {
    auto [it, added] = index.try_emplace(n, static_cast<int>(out.points.size()));
    if (added) out.points.push_back(n->Pos());
    return it->second;
  };
  ForEachExportLoop(this, [&](const maArea* area) {
    ForEachLoopTip(area->StartTip(), [&](maTip* t) {
      // The loops can meet a hidden edge once from each side; the set lets only the first meeting
      // produce a pair.
      if (IsEdgeHidden(t) && seen.insert(t->edge).second) {
        const int a = indexOf(t->edge->FirstNode());
        const int b = indexOf(t->edge->SecondNode());
        out.pairs.emplace_back(a, b);
      }
      return true;
    });
  });
  return out;
}

PointsAndPairs maArea::MeshEdges() const {
  PointsAndPairs out;
  if (!IsMeshed()) return out;
  ForEachExportLoop(this, [&](const maArea* area) {
    maAreaCache* store = area->cache;
    if (!store) return;
    // Although the method is const, it may fill the cached boundary here, and it overwrites the
    // work numbers of the mesh nodes with their indices in the point list.
    if (store->boundaryNodes.IsEmpty()) store->BuildBoundary(area->StartTip());
    const int firstBoundary = static_cast<int>(out.points.size());
    const int boundaryCount = store->boundaryNodes.GetCount();
    const int lastBoundary = firstBoundary + boundaryCount - 1;
    for (miNodePool* pool : {&store->boundaryNodes, &store->interiorNodes}) {
      miNodePool::Cursor cursor;
      for (miNode* n = cursor.First(*pool); n; n = cursor.Next()) {
        n->tag = static_cast<int>(out.points.size());
        out.points.push_back({n->x, n->y});
      }
    }
    const int end = static_cast<int>(out.points.size());
    auto boundary = [&](int i) { return i >= firstBoundary && i <= lastBoundary; };
    miEdgePool::Cursor cursor;
    for (miEdge* e = cursor.First(store->edges); e; e = cursor.Next()) {
      const miNode* h0 = e->tips[0].head;
      const miNode* h1 = e->tips[1].head;
      // Edges reserved for the file reader have null heads until they are filled in.
      if (!h0 || !h1) continue;
      int c = h0->tag, d = h1->tag;
      if (c > d) std::swap(c, d);
      if (c == d || c < firstBoundary || d >= end) continue;
      // Leaves out the area's outline. With boundary points 10 to 13, the pairs (11,12) and the
      // closing (10,13) are skipped, while the diagonal (10,12) is kept.
      if (boundary(c) && boundary(d) && (d == c + 1 || (c == firstBoundary && d == lastBoundary))) continue;
      out.pairs.emplace_back(c, d);
    }
  });
  return out;
}

}  // namespace ModelSpace
