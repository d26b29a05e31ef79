#include "model/edit/topology.h"

#include <cmath>
#include <numbers>

#include "common/geometry_helpers.h"
#include "model/document/model_doc.h"
#include "model/edit/extent_spacing.h"
#include "model/levels/level_editing.h"
#include "model/records/area_cache.h"
#include "model/records/walks.h"
#include "platform/doc/hint.h"

namespace ModelSpace {

namespace {

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

void SetTipNext(maTip& t, maTip* next) {
  if (t.next == next) return;
  t.edge->BeforeChange();
  t.next = next;
}

void SetTipArea(maTip& t, maArea* a) {
  if (t.area == a) return;
  t.edge->BeforeChange();
  t.area = a;
}

void SetTipNode(maTip& t, maNode* n) {
  if (t.node == n) return;
  t.edge->BeforeChange();
  t.node = n;
}

void SetNodeFirst(maNode& n, void* first) {
  if (n.first == first) return;
  n.BeforeChange();
  n.first = first;
}

/// The tip before t in its ring; null when the ring is broken.
maTip* RingPredecessor(maTip& t) {
  maTip* before = nullptr;
  ForEachRingTip(&t, [&](maTip* s) {
    if (s->next == &t) {
      before = s;
      return false;
    }
    return true;
  });
  return before;
}

/// The reference point of an inner loop record: its isolated node, or its start tip's target.
const maNode* ReferenceNode(const maArea& l) {
  if (!l.start) return nullptr;
  if (l.IsPoint()) return l.PointNode();
  return l.StartTip()->node;
}

constexpr std::uint16_t kWalkedFlags = kEdgeSide0Changed | kEdgeSide1Changed;

/// The tips of a loop from `from` up to and including `last`, each still bound to `area`.
struct LoopRun {
  maTip* from;
  maTip* last;
  const maArea* area;
};

/// Walks two runs in turns, so the cost is that of the shorter one: 0 when a ends first, 1
/// when b does, -1 when a run is broken or holds a tip of another area.
int ShorterRun(const LoopRun& a, const LoopRun& b) {
  maTip* t[2] = {a.from, b.from};
  const LoopRun* runs[2] = {&a, &b};
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    for (int k = 0; k < 2; ++k) {
      maTip* c = t[k];
      if (!c || !c->edge || c->area != runs[k]->area) return -1;
      if (c == runs[k]->last) return k;
      t[k] = c->LoopNext();
    }
  }
  return -1;
}

bool HasAttributes(CModelDocImpl& doc, const AttributableEntity* e) {
  if (e->id != 0) return true;
  for (const auto& [name, group] : doc.Attributes().Groups())
    if (doc.Attributes().GetAttribute(name, e)) return true;
  return false;
}

}  // namespace

// ---- directions ---------------------------------------------------------------------------

std::pair<double, double> FirstStep(const maTip& tip) {
  const maEdge& e = *tip.edge;
  const maNode* o = tip.Origin();
  const maNode* t = tip.node;
  const bool first = (tip.index & 1) == 0;
  std::vector<V2D<float>> points;
  if (e.IsFixed()) {
    for (const InnerNodeEntry& q : e.innerQueue) points.push_back(q.Pos());
  } else {
    const int n = e.CountInnerNodes();
    if (n > 0) e.GenerateInnerNodes(&points, n, kNoSpacing, kNoSpacing);
  }
  if (points.empty()) return {double(t->x) - o->x, double(t->y) - o->y};
  const V2D<float> p = first ? points.front() : points.back();
  return {double(p.x) - o->x, double(p.y) - o->y};
}

TipDirection Direction(const maTip& tip, bool precise) {
  const maEdge& e = *tip.edge;
  const maNode* o = tip.Origin();
  const maNode* t = tip.node;
  TipDirection d;
  if (e.radius == 0) {
    d.dx = static_cast<float>(double(t->x) - o->x);
    d.dy = static_cast<float>(double(t->y) - o->y);
    return d;
  }
  if (precise) {
    const auto [x, y] = FirstStep(tip);
    d.dx = static_cast<float>(x);
    d.dy = static_cast<float>(y);
    return d;
  }
  const bool first = (tip.index & 1) == 0;
  const double tx = double(e.cy) - o->y, ty = double(o->x) - e.cx;
  d.dx = static_cast<float>(first ? tx : -tx);
  d.dy = static_cast<float>(first ? ty : -ty);
  d.bend = first ? 1 : -1;
  d.radius = e.radius;
  return d;
}

std::pair<double, double> UnitDirection(const maTip& tip) {
  const TipDirection d = Direction(tip, false);
  const double l = std::hypot(double(d.dx), double(d.dy));
  if (l == 0) return {d.dx, d.dy};
  return {d.dx / l, d.dy / l};
}

int OrientDirections(const TipDirection& a, const TipDirection& b, double T) {
  const double ax = a.dx, ay = a.dy, bx = b.dx, by = b.dy;
  const double c = Cross(ax, ay, bx, by);
  const double dot = ax * bx + ay * by;
  const double c2 = c * c;
  if (a.bend == 0 && b.bend == 0) return Sign(c);
  if (a.bend == 0) {
    if (c2 <= (ax * ax + ay * ay) * b.radius * T) return Sign(dot) * b.bend;
    return Sign(c);
  }
  if (b.bend == 0) {
    if (c2 <= (bx * bx + by * by) * a.radius * T) return -Sign(dot) * a.bend;
    return Sign(c);
  }
  const bool same = a.bend == b.bend;
  const double mx = same ? ax - bx : ax + bx, my = same ? ay - by : ay + by;
  if (c2 <= std::hypot(mx, my) * b.radius * 2 * T * a.radius) {
    int r = Sign(dot) * b.bend;
    if (same) r *= Sign(double(a.radius) - b.radius);
    return r;
  }
  return Sign(c);
}

// ---- loops --------------------------------------------------------------------------------

int LoopOrientation(const maTip& tip) {
  bool tree = true;
  double sum = 0;
  ForEachLoopTip(const_cast<maTip*>(&tip), [&](maTip* t) {
    if (t->area != t->Twin()->area) tree = false;
    const maNode* o = t->Origin();
    const maNode* q = t->node;
    sum += Cross(o->x, o->y, q->x, q->y);
    const maEdge* e = t->edge;
    if (e->radius != 0) {
      double th = CcwAngle({e->cx, e->cy}, {o->x, o->y}, {q->x, q->y});
      if (t->index & 1) th -= 2 * std::numbers::pi;
      const double r = e->radius;
      sum += r * r * th - Cross(double(o->x) - e->cx, double(o->y) - e->cy, double(q->x) - e->cx, double(q->y) - e->cy);
    }
    return true;
  });
  if (tree) return 0;
  return sum > 0 ? 1 : -1;
}

maTip* MarkLoop(maTip& tip, maArea* area) {
  maTip* last = nullptr;
  ForEachLoopTip(&tip, [&](maTip* t) {
    if (area) SetTipArea(*t, area);
    t->edge->flags |= (t->index & 1) ? kEdgeSide1Changed : kEdgeSide0Changed;
    const maNode* s = t->edge->FirstNode();
    if (!(t->edge->flags & kFlagHidden) && s && !(s->flags & kFlagHidden)) last = t;
    return true;
  });
  return last;
}

// ---- rings --------------------------------------------------------------------------------

void SpliceAfter(maTip& tip, maTip& prev) {
  maTip* following = prev.next;
  SetTipNext(tip, following);
  SetTipNext(prev, &tip);
  if (!tip.area && following) SetTipArea(tip, following->area);
}

void UnlinkTip(maTip& tip) {
  maNode* origin = tip.Origin();
  if (tip.next && tip.next != &tip) {
    if (maTip* before = RingPredecessor(tip)) SetTipNext(*before, tip.next);
    if (origin && origin->first == &tip) SetNodeFirst(*origin, tip.next);
  }
  SetTipNext(tip, &tip);
}

void AttachToIsolatedNode(maTip& tip, maNode& node) {
  maArea* a = (node.flags & kNodeIsolated) ? node.PointArea() : nullptr;
  node.SetFlags(node.flags & static_cast<std::uint16_t>(~kNodeIsolated));
  SetNodeFirst(node, &tip);
  SetTipNext(tip, &tip);
  if (a) {
    a->SetFlags(a->flags & static_cast<std::uint16_t>(~kAreaPoint));
    SetTipArea(tip, a);
    a->SetStart(&tip);
  }
}

void FixStartTip(maTip& tip) {
  maArea* a = tip.area;
  if (!a) return;
  maTip* t = &tip;
  if (!IsVisibleEdge(tip.edge)) {
    maEdge copy;
    tip.edge->ResolvedCopyWithTips(copy);
    if (maTip* link = copy.tips[0].next) t = &link->edge->tips[tip.index & 1];
  }
  a->SetStart(t);
}

// ---- ModelTopology: helpers ---------------------------------------------------------------

void ModelTopology::Hint(long hint, const void* object) {
  doc_.UpdateAllViews(nullptr, hint, kv::doc::HintObject::Of(object));
}

maEdge* ModelTopology::VisibleRecord(maEdge& edge) {
  if (IsVisibleEdge(&edge)) return &edge;
  maEdge copy;
  edge.ResolvedCopyWithTips(copy);
  maTip* link = copy.tips[0].next;
  return link && link->edge ? link->edge : &edge;
}

void ModelTopology::CopyLevels(AttributableEntity& target, const AttributableEntity& source, bool merge) {
  ::ModelSpace::CopyLevels(doc_, &source, &target, merge);
}

void ModelTopology::Deselect(maNode& n) {
  if (n.flags & kFlagSelected) --doc_.viewSelectionCounts[0];
  if (n.flags & kFlagAutoSelected) --doc_.automationSelectionCounts[0];
  n.SetFlags(n.flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
}

void ModelTopology::Deselect(maEdge& e) {
  if (e.flags & kFlagSelected) --doc_.viewSelectionCounts[1];
  if (e.flags & kFlagAutoSelected) --doc_.automationSelectionCounts[1];
  e.SetFlags(e.flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
}

void ModelTopology::Deselect(maArea& a) {
  if (a.flags & kFlagSelected) --doc_.viewSelectionCounts[2];
  if (a.flags & kFlagAutoSelected) --doc_.automationSelectionCounts[2];
  a.SetFlags(a.flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
}

RectF ModelTopology::ComputeModelExtent() const { return ::ModelSpace::ComputeModelExtent(doc_); }

void ModelTopology::RunUnmesh(std::vector<maArea*>& list) { RunUnmeshRoutine(doc_, list); }

void ModelTopology::UnmeshArea(maArea* area) { ::ModelSpace::UnmeshArea(doc_, area); }

void ModelTopology::UnmeshAroundEdge(const maEdge& edge) { ::ModelSpace::UnmeshAroundEdge(doc_, &edge); }

void RunUnmeshRoutine(CModelDocImpl& document, std::vector<maArea*>& list) {
  if (!list.empty() && document.GetServices().unmeshAreas) document.GetServices().unmeshAreas(document, list);
  for (maArea* a : list) a->flags &= static_cast<std::uint16_t>(~kAreaVisited);
}

void UnmeshArea(CModelDocImpl& document, maArea* area) {
  if (!area) return;
  std::vector<maArea*> list;
  area->CollectMeshedOuter(list);
  RunUnmeshRoutine(document, list);
}

void UnmeshAroundEdge(CModelDocImpl& document, const maEdge* edge) {
  if (!edge) return;
  std::vector<maArea*> list;
  for (const maTip& t : edge->tips)
    if (t.area) t.area->CollectMeshedOuter(list);
  RunUnmeshRoutine(document, list);
}

void UnmeshAroundNode(CModelDocImpl& document, maNode* node) {
  if (!node) return;
  std::vector<maArea*> list;
  if (node->flags & kNodeIsolated) {
    maArea* point = node->PointArea();
    maArea* holder = point && point->container ? point->container : point;
    if (holder) holder->CollectMeshedOuter(list);
  } else {
    ForEachRingTip(node->FirstTip(), [&](maTip* t) {
      if (t->area) t->area->CollectMeshedOuter(list);
      return true;
    });
  }
  RunUnmeshRoutine(document, list);
}

void UnmeshInvolvedAreas(CModelDocImpl& document) {
  std::vector<maArea*> list;
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(document.GetAreaPool()); a; a = c.Next())
    if (a->IsOuter() && (a->flags & kFlagMark1) && !(a->flags & kFlagMark2)) a->CollectMeshedOuter(list);
  RunUnmeshRoutine(document, list);
}

// ---- adding -------------------------------------------------------------------------------

maNode* ModelTopology::CreateNode(V2D<float> p) {
  maNode* n = doc_.GetNodePool().Alloc();
  n->BeforeChange();
  n->x = p.x;
  n->y = p.y;
  n->flags = static_cast<std::uint16_t>((n->flags & ~(kNodeMeshed | kNodeOwnSpacing | kFlagHidden)) |
                                        kNodeIsolated | kNodeNew);
  n->first = nullptr;
  n->spacing = 0;
  n->label = -1;
  doc_.SetModifiedFlag(true);
  const RectF r = doc_.GetModelRect();
  if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) {
    RectF u;
    kv::common::UnionRectF(u, r, RectF{p.x, p.y, p.x, p.y});
    doc_.UpdateExtent(u);
  }
  return n;
}

maEdge* ModelTopology::AllocEdge() {
  maEdge* e = doc_.GetEdgePool().Alloc();
  doc_.Attributes().RegisterEntity(e, 0);
  return e;
}

maTip* ModelTopology::FindRingPosition(maTip& tip, bool precise) {
  maNode* origin = tip.Origin();
  maTip* first = origin->FirstTip();
  if (!first || first->next == first || !first->next) return first;
  const double T = doc_.StoredTolerance();
  const TipDirection d = Direction(tip, precise);
  maTip* p = first;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    maTip* q = p->next;
    if (!q || q == first) return p;
    const TipDirection dp = Direction(*p, precise);
    const TipDirection dq = Direction(*q, precise);
    const bool afterP = OrientDirections(d, dp, T) > 0;
    const bool beforeQ = OrientDirections(d, dq, T) < 1;
    if (OrientDirections(dq, dp, T) >= 1 ? (afterP && beforeQ) : (afterP || beforeQ)) return p;
    p = q;
  }
  return p;
}

void ModelTopology::LinkTip(maTip& tip, bool quiet) {
  SetTipArea(tip, nullptr);
  maNode* origin = tip.Origin();
  maTip* p = nullptr;
  if (!(origin->flags & kNodeIsolated) && origin->first) {
    p = FindRingPosition(tip, quiet);
    if (!quiet && IsVisibleEdge(tip.edge)) {
      for (int guard = 0; guard < 64 && p && p->next && p->next->area && p->next->area->IsMeshed() &&
                          !(origin->flags & kNodeIsolated);
           ++guard) {
        maArea* meshed = p->next->area;
        UnmeshArea(meshed);
        if (origin->flags & kNodeIsolated) break;
        p = FindRingPosition(tip, quiet);
        if (p && p->next && p->next->area == meshed && meshed->IsMeshed()) break;  // nothing unmeshed it
      }
    }
  }
  if ((origin->flags & kNodeIsolated) || !p) AttachToIsolatedNode(tip, *origin);
  else SpliceAfter(tip, *p);
}

bool ModelTopology::SplitOffShorterLoop(maEdge& edge, maArea& A, maArea& N) {
  // The edge closed a loop of A: the loops through its two tips are walked in turns until the
  // shorter one closes. Where A's start lies on the longer loop and the shorter one turns
  // counter-clockwise, A keeps the longer loop and N takes the shorter one, which is what
  // binding A's whole loop and testing the other one gives, at the cost of the shorter loop.
  if (A.IsPoint() || !A.start) return false;
  maTip* tips[2] = {&edge.tips[0], &edge.tips[1]};
  maTip* at[2] = {tips[0], tips[1]};
  bool holdsStart[2] = {false, false};
  int shorter = -1;
  for (int steps = 0; shorter < 0 && steps < kMaxWalkSteps; ++steps)
    for (int k = 0; k < 2; ++k) {
      if (at[k] == A.start) holdsStart[k] = true;
      maTip* following = at[k]->edge ? at[k]->LoopNext() : nullptr;
      if (!following || following == tips[1 - k]) return false;  // broken, or one loop
      if (following == tips[k]) {
        shorter = k;
        break;
      }
      at[k] = following;
    }
  if (shorter < 0 || holdsStart[shorter]) return false;  // or A keeps the shorter loop
  maArea probe = N;
  probe.start = tips[shorter];
  if (probe.SignedArea() < 0) return false;
  SetTipArea(*tips[1 - shorter], &A);
  if (A.cache) A.cache->boundaryNodes.Clear(false);
  N.SetStart(tips[shorter]);
  return true;
}

bool ModelTopology::BindJoinedPart(maEdge& edge, int side) {
  // The loop of the tip on `side` keeps its record and runs on through the other tip's former
  // loop: only that part's tips change area, so only they are walked.
  maTip& t0 = edge.tips[side];
  maTip& t1 = edge.tips[1 - side];
  maArea* keep = t0.area;
  const maArea* gone = t1.area;
  if (keep->IsPoint() || !keep->start) return false;
  // The part runs from the tip after the first one to the second tip, all of the old record.
  int length = 0;
  for (maTip* t = t0.LoopNext();; t = t->LoopNext()) {
    if (!t || !t->edge || t->area != gone || ++length > kMaxWalkSteps) return false;
    if (t == &t1) break;
  }
  maTip* t = t0.LoopNext();
  for (int k = 0; k < length; ++k) {
    maTip* following = t->LoopNext();
    SetTipArea(*t, keep);
    t = following;
  }
  keep->SettleBoundLoop();
  return true;
}

bool ModelTopology::JoinInnerLoops(maEdge& edge) {
  // The edge joins two inner loops of one area: the first tip's loop now runs on through the
  // second tip's loop. The joined loop is the second loop's record, as it always was; only
  // the tips of the shorter part are bound anew. Where the first loop's part is the shorter,
  // its tips move to the second record. Otherwise the second record's content moves into the
  // first record's slot, which takes the second's place in the area's list, and only the
  // second part's tips move: the same model, the record in another pool slot.
  maTip& t0 = edge.tips[0];
  maTip& t1 = edge.tips[1];
  maArea* a1 = t0.area;
  maArea* a2 = t1.area;
  const auto stored = [](const maArea* a) { return a->IsMeshed() || (a->cache && !a->cache->IsEmpty()); };
  if (!a1->container || a1->container != a2->container || stored(a1) || stored(a2) || a2->IsPoint()) return false;
  if (!a2->start || a1->start == a2->start) return false;
  const LoopRun first{t1.LoopNext(), &t0, a1};
  const LoopRun second{t0.LoopNext(), &t1, a2};
  const int shorter = ShorterRun(first, second);
  if (shorter < 0) return false;
  maArea* keep = a2;
  if (shorter == 1) {
    if (HasAttributes(doc_, a1) || HasAttributes(doc_, a2)) return false;
    keep = a1;
  }
  const LoopRun& moved = shorter == 0 ? first : second;
  if (keep == a2) {
    RemoveArea(*a1);
  } else {
    a1->Unlink();
    a1->CopyFrom(*a2);
    a1->SetFlags(a2->flags);
    a1->kind = a2->kind;
    a2->Repoint(a1);
    a2->SetPrev(nullptr);
    a2->SetNext(nullptr);
    doc_.GetAreaPool().Free(a2);
  }
  maTip* t = moved.from;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    maTip* following = t->LoopNext();
    SetTipArea(*t, keep);
    if (t == moved.last) break;
    t = following;
  }
  keep->SettleBoundLoop();
  return true;
}

void ModelTopology::LinkEdge(maEdge& edge, bool quiet) {
  LinkTip(edge.tips[0], quiet);
  LinkTip(edge.tips[1], quiet);
  maArea* a1 = edge.tips[0].area;
  maArea* a2 = edge.tips[1].area;
  if (!a1 || !a2) return;  // a tip without area: nothing to bind (a damaged ring)
  if (a1 != a2) {
    std::uint16_t walked;
    if (a1->IsOuter()) {
      RemoveArea(*a2);
      if (!BindJoinedPart(edge, 0)) a1->BindLoop();
      walked = kEdgeSide0Changed;
    } else {
      if (quiet || !JoinInnerLoops(edge)) {
        RemoveArea(*a1);
        a2->SetFlags(a2->flags & static_cast<std::uint16_t>(~kAreaPoint));
        if (!BindJoinedPart(edge, 1)) a2->BindLoop();
      }
      walked = kEdgeSide1Changed;
    }
    if (!quiet) {
      edge.flags |= walked;
      Hint(47, &edge);
    }
    return;
  }
  maArea* A = a1;
  maArea* top = TopArea(A);
  maArea* N = doc_.GetAreaPool().Alloc();
  N->CopyFrom(*A);
  SetTipArea(edge.tips[0], nullptr);
  SetTipArea(edge.tips[1], nullptr);
  if (!SplitOffShorterLoop(edge, *A, *N)) {
    A->BindLoop();
    maTip* other = edge.tips[0].area == A ? &edge.tips[1] : &edge.tips[0];
    N->SetStart(other);
    if (N->SignedArea() < 0) {
      N->SetStart(other->Twin());
      A->SetStart(other);
      A->BindLoop();
    }
  }
  A->SetFlags(A->flags & static_cast<std::uint16_t>(~kAreaNoInterior));
  N->BindLoop();
  if (!quiet) doc_.Attributes().RegisterEntity(N, 0);
  N->SetFlags(N->flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
  N->SetLabel(top->label);
  CopyLevels(*N, *top, false);
  N->SetPrev(nullptr);
  N->SetNext(nullptr);
  if (quiet) return;
  N->SetContainer(nullptr);
  // A hole moves into the new area only when its reference node lies in the new loop, so on
  // a loop through that node: when every node in the new loop's box lies on no loop but the
  // new one and the one it split from, no hole moves and the walk over them is left out.
  const auto noHoleCanMove = [&] {
    if (!doc_.Index().Usable()) return false;
    const RectF box = N->GetBox(false, false);
    if (IsEmptyRectF(box)) return false;
    std::vector<maNode*> inside;
    doc_.Index().NodesIn(box.left, box.top, box.right, box.bottom, inside);
    for (maNode* n : inside) {
      if ((n->flags & kNodeIsolated) || !n->first) return false;
      bool others = false;
      ForEachRingTip(n->FirstTip(), [&](maTip* t) {
        const maTip* twin = t->Twin();
        others = (t->area != N && t->area != A) || !twin || (twin->area != N && twin->area != A);
        return !others;
      });
      if (others) return false;
    }
    return true;
  };
  if (noHoleCanMove()) {
    Hint(47, &edge);
    Hint(52, N);
    edge.flags |= edge.tips[0].area == A ? kEdgeSide0Changed : kEdgeSide1Changed;
    return;
  }
  std::vector<maArea*> moving;
  int steps = 0;
  for (maArea* l = top->next; l && l != top && steps < kMaxWalkSteps; l = l->next, ++steps) {
    if (l == A) continue;
    const maNode* ref = ReferenceNode(*l);
    if (ref && N->Contains(ref->Pos()) != 0) moving.push_back(l);
  }
  for (maArea* l : moving) {
    l->Unlink();
    N->InsertBefore(l);
  }
  Hint(47, &edge);
  Hint(52, N);
  edge.flags |= edge.tips[0].area == A ? kEdgeSide0Changed : kEdgeSide1Changed;
}

namespace {

/// The edge now ends at node and e2 runs from node to the old end; rings relinked.
void SplitAt(maEdge& edge, maNode& node, maEdge& e2) {
  if (node.spacing == 0) {
    const float s = edge.InterpolateSpacing(node.Pos());
    node.SetSpacing(s);
  }
  maNode* oldEnd = edge.tips[0].node;
  maTip& oldTip = edge.tips[1];  // left the old end, leaves node from now on
  maTip* before = oldTip.next != &oldTip ? RingPredecessor(oldTip) : nullptr;
  maTip* after = oldTip.next != &oldTip ? oldTip.next : &e2.tips[1];
  SetTipNode(edge.tips[0], &node);
  SetTipNode(e2.tips[1], &node);
  SetTipNode(e2.tips[0], oldEnd);
  SetTipArea(e2.tips[0], edge.tips[0].area);
  SetTipArea(e2.tips[1], edge.tips[1].area);
  // The old end's ring: e2's second tip in the place of the edge's second tip.
  SetTipNext(e2.tips[1], after);
  if (before) SetTipNext(*before, &e2.tips[1]);
  if (oldEnd->first == &oldTip) SetNodeFirst(*oldEnd, &e2.tips[1]);
  // The node's ring: exactly the edge's second tip and e2's first tip.
  SetTipNext(oldTip, &e2.tips[0]);
  SetTipNext(e2.tips[0], &oldTip);
  SetNodeFirst(node, &oldTip);
  node.SetFlags(node.flags & static_cast<std::uint16_t>(~kNodeIsolated));
}

/// The inner-node list split at the node: e2 takes the entries beyond it.
void SplitQueue(maEdge& edge, maNode& node, maEdge& e2) {
  if (edge.innerQueue.empty()) return;
  const std::size_t at = e2.TakeQueueTail(edge, node.Pos());
  edge.TruncateQueueAt(at);
}

}  // namespace

maEdge* ModelTopology::DivideEdge(maEdge& edge, maNode& node) {
  maEdge* e2 = doc_.GetEdgePool().Alloc();
  e2->CopyFrom(edge);
  SplitQueue(edge, node, *e2);
  SplitAt(edge, node, *e2);
  // The edge's second tip now leaves the new node. A meshed area's store lists its boundary
  // from the loop's start, and an edge divided at one of its mesh points leaves the store as
  // it is: a meshed area that started its loop at that tip starts it with e2's second tip,
  // still at the old end, or every boundary node of the store would be shifted.
  maArea* a = edge.tips[1].area;
  if (a && a->IsMeshed() && !a->IsPoint() && a->StartTip() == &edge.tips[1]) a->SetStart(&e2->tips[1]);
  return e2;
}

void ModelTopology::DivideVisibleEdge(maEdge& edge, maNode& node, maEdge& e2) {
  maEdge& v = *VisibleRecord(edge);
  UnmeshAroundEdge(v);
  e2.CopyFrom(v, true);
  if (!e2.innerQueue.empty()) {
    e2.BeforeChange();
    InnerNodeQueue().swap(e2.innerQueue);
  }
  // A fixed record keeps its count equal to its list: the list is split at the node.
  e2.SetInnerCount(v.IsFixed() ? 0 : v.innerCount);
  SplitQueue(v, node, e2);
  e2.SetFlags(e2.flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
  CopyLevels(e2, v, false);
  SplitAt(v, node, e2);
  Hint(47, &e2);
  Hint(48, &v);
  Hint(49, &v);
}

// ---- removing -----------------------------------------------------------------------------

void ModelTopology::RemoveArea(maArea& area) {
  area.Unlink();
  doc_.GetAreaPool().Free(&area);
}

void ModelTopology::SplitLoopOnRemoval(maArea& a1, maEdge& edge) {
  maArea* top = TopArea(&a1);
  maArea* n = doc_.GetAreaPool().Alloc();
  n->CopyFrom(a1);
  n->SetContainer(nullptr);
  n->SetPrev(nullptr);
  n->SetNext(nullptr);
  top->InsertBefore(n);
  n->SetFlags(n->flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
  if (a1.IsOuter()) n->SetLabel(-1);
  a1.DetachTip(&edge.tips[0]);
  n->DetachTip(&edge.tips[1]);
  a1.BindLoop();
  n->BindLoop();
  const maNode* probe = edge.tips[0].node;
  if (a1.IsOuter() && a1.Contains(probe->Pos()) != 2) {
    void* s1 = a1.start;
    void* s2 = n->start;
    const bool point1 = a1.IsPoint();
    const bool point2 = n->IsPoint();
    a1.SetStart(s2);
    n->SetStart(s1);
    n->SetFlags(point1 ? (n->flags | kAreaPoint) : (n->flags & static_cast<std::uint16_t>(~kAreaPoint)));
    a1.SetFlags(point2 ? (a1.flags | kAreaPoint) : (a1.flags & static_cast<std::uint16_t>(~kAreaPoint)));
    a1.BindLoop();
    n->BindLoop();
  }
  if (top->start) Hint(53, top);
}

void ModelTopology::RemoveEdge(maEdge& edgeGiven) {
  maEdge& e = *VisibleRecord(edgeGiven);
  UnmeshAroundEdge(e);
  Deselect(e);
  Hint(51, &e);
  maArea* a1 = e.tips[0].area;
  maArea* a2 = e.tips[1].area;
  if (a1 && a1 == a2) {
    SplitLoopOnRemoval(*a1, e);
  } else if (a1 && a2) {
    maArea* s = a1->IsOuter() ? a2 : a1;
    maArea* r = s == a1 ? a2 : a1;
    maArea* oldTop = TopArea(s);
    Deselect(*r);
    Hint(56, r);
    if (TopArea(s) != TopArea(r)) TopArea(s)->MoveInnerLoops(r);
    r->SetLoopArea(s);
    if (s->label != r->label && s->label != -1) s->SetLabel(-1);
    CopyLevels(*s, *r, true);
    RemoveArea(*r);
    maTip* succ = e.tips[0].next;
    if (succ && succ != &e.tips[0]) {
      maTip* start = succ;
      if (!IsVisibleEdge(succ->edge)) {
        maEdge copy;
        succ->edge->ResolvedCopyWithTips(copy);
        if (maTip* link = copy.tips[0].next) start = &link->edge->tips[succ->index & 1];
      }
      s->SetStart(start);
    }
    UnlinkTip(e.tips[0]);
    UnlinkTip(e.tips[1]);
    s->BindLoop();
    if (oldTop->start) Hint(53, oldTop);
  } else {
    UnlinkTip(e.tips[0]);
    UnlinkTip(e.tips[1]);
  }
  doc_.GetEdgePool().Free(&e);
  doc_.SetModifiedFlag(true);
}

void ModelTopology::RemoveIsolatedNode(maNode& node) {
  if (node.flags & kNodeMeshed) --doc_.meshNodeCount;
  maArea* top = nullptr;
  if ((node.flags & kNodeIsolated) && node.first) {
    maArea* pa = node.PointArea();
    top = TopArea(pa->container);
    RemoveArea(*pa);
  }
  Deselect(node);
  Hint(46, &node);
  doc_.GetNodePool().Free(&node);
  doc_.SetModifiedFlag(true);
  if (top && top->start) Hint(53, top);
}

void ModelTopology::RemoveNodeRecord(maNode& node) {
  Deselect(node);
  Hint(46, &node);
  doc_.GetNodePool().Free(&node);
  doc_.SetModifiedFlag(true);
}

void ModelTopology::MarkNodeNearTakenArea(maNode& node) {
  auto taken = [](const maArea* a) {
    const maArea* t = a && a->container ? a->container : a;
    return t && (t->flags & kAreaMeshed) && (t->flags & kFlagMark2);
  };
  bool near = false;
  if (node.flags & kNodeIsolated) {
    if (node.first) near = taken(node.PointArea()->container ? node.PointArea()->container : node.PointArea());
  } else if (node.first) {
    ForEachRingTip(node.FirstTip(), [&](maTip* t) {
      if (taken(t->area)) near = true;
      return !near;
    });
  }
  if (near) node.flags |= kFlagMark1;
  else node.flags &= static_cast<std::uint16_t>(~kFlagMark1);
}

}  // namespace ModelSpace
