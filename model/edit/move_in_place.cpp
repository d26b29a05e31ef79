#include "model/edit/move_in_place.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/numerics/tensor2.h"
#include "core/progress/exception.h"
#include "model/document/document_pools.h"
#include "model/document/selection_state.h"
#include "model/edit/closure_marks.h"
#include "model/edit/topology.h"
#include "model/records/model_errors.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

/// Two objects of the moved model closer than the tolerance: the kinds of the pair
/// ("node<->edge" ...), which the move reports after it has moved everything back.
class ClearanceError : public kv::lib::Exception {
public:
  explicit ClearanceError(const char* pair) : kv::lib::Exception(kModelErrorCategory, 1, "move in place", pair) {}
};

constexpr int kMaxLoopSteps = 1 << 20;

bool Moves(const maNode& n) { return (n.flags & kFlagMark1) != 0; }
bool Rigid(const maEdge& e) { return (e.flags & kFlagMark2) != 0; }

double Distance(V2D<float> a, V2D<float> b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

/// The tips of a loop record (bounded).
std::vector<const maTip*> LoopTips(const maArea& loop) {
  std::vector<const maTip*> tips;
  if (!loop.start || loop.IsPoint()) return tips;
  ForEachLoopTip(loop.StartTip(), [&](maTip* t) {
    tips.push_back(t);
    return tips.size() < static_cast<std::size_t>(kMaxLoopSteps);
  });
  return tips;
}

/// An outer loop must hold the point strictly inside, an inner loop strictly outside.
bool KeepsNesting(const maArea& loop, V2D<float> p) {
  const int where = loop.Contains(p);
  return loop.IsOuter() ? where == 2 : where == 0;
}

/// The loops of an outer loop's region: itself and its inner loops.
std::vector<maArea*> RegionLoops(maArea* outer) {
  std::vector<maArea*> loops{outer};
  int steps = 0;
  for (maArea* h = outer->next; h && h != outer && steps < kMaxLoopSteps; h = h->next, ++steps) loops.push_back(h);
  return loops;
}

}  // namespace

MoveTransform::MoveTransform(const CopyTransform& t, int sign, CModelDocImpl& doc, double tol)
    : transform(t), document(&doc), tolerance(tol), forward(TransformStepFactors(t, sign)),
      inverse(TransformStepFactors(t, -sign)) {}

void MarkRigidEdges(CModelDocImpl& doc, bool value) {
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc.GetEdgePool()); e; e = c.Next()) {
    if (e->flags & kFlagHidden) continue;
    maEdge copy;
    e->ResolvedCopy(copy);
    if (!copy.FirstNode() || !copy.SecondNode() || !Moves(*copy.FirstNode()) || !Moves(*copy.SecondNode())) continue;
    if (value) e->flags |= kFlagMark2;
    else e->flags &= static_cast<std::uint16_t>(~kFlagMark2);
  }
}

void MoveMarkedEdges(CModelDocImpl& doc, const MoveTransform& move) {
  const bool scaling = move.transform.kind == kTransformScale;
  const float factor = move.forward.stepA;
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc.GetEdgePool()); e; e = c.Next()) {
    if (!Rigid(*e)) continue;
    if (e->IsArc()) {
      const V2D<float> centre = move.Forward(e->Centre());
      e->SetCentre(centre.x, centre.y);
      if (scaling) e->SetRadius(e->radius * factor);
    }
    if (e->innerQueue.empty()) continue;
    e->BeforeChange();
    for (InnerNodeEntry& entry : e->innerQueue) {
      const V2D<float> p = move.Forward(entry.Pos());
      entry.x = p.x;
      entry.y = p.y;
      if (scaling) entry.spacing *= factor;
    }
  }
}

void RefitDraggedArcs(CModelDocImpl& doc, const MoveTransform& move) {
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc.GetEdgePool()); e; e = c.Next()) {
    if (!e->IsArc() || !(e->flags & kFlagMark1) || Rigid(*e) || !IsVisibleEdge(e)) continue;
    const maNode* s = e->FirstNode();
    const maNode* t = e->SecondNode();
    if (!s || !t) continue;
    const V2D<float> oldS = Moves(*s) ? move.Inverse(s->Pos()) : s->Pos();
    const V2D<float> oldT = Moves(*t) ? move.Inverse(t->Pos()) : t->Pos();
    if (!(Distance(oldS, oldT) > move.tolerance) || !(Distance(s->Pos(), t->Pos()) > move.tolerance)) continue;
    const double ax = double(oldS.x) - e->cx, ay = double(oldS.y) - e->cy;
    const double bx = double(oldT.x) - e->cx, by = double(oldT.y) - e->cy;
    e->SetArcAngle(PolarAngle(ax * bx + ay * by, ax * by - ay * bx));
  }
}

void MovePoints(miNodePool& pool, const MoveTransform& move) {
  miNodePool::Cursor c;
  for (miNode* n = c.First(pool); n; n = c.Next()) {
    const V2D<float> p = move.Forward({n->x, n->y});
    n->x = p.x;
    n->y = p.y;
  }
}

void CheckNodeNode(double tolerance, const maNode& n1, const maNode& n2) {
  if (Moves(n1) == Moves(n2)) return;
  if (Distance(n1.Pos(), n2.Pos()) < tolerance) throw ClearanceError("node<->node");
}

void CheckNodeEdge(double tolerance, const maNode& n, const maEdge& e) {
  if (&n == e.FirstNode() || &n == e.SecondNode()) return;
  if (Moves(n) && Rigid(e)) return;
  if (!Moves(n) && !(e.flags & (kFlagMark1 | kFlagMark2))) return;
  if (e.NearestPoint(n.Pos()) < tolerance) throw ClearanceError("node<->edge");
}

void CheckEdgePair(double tolerance, const maTip& t1, const maTip& t2) {
  const maEdge& e1 = *t1.edge;
  const maEdge& e2 = *t2.edge;
  if ((e1.flags & kFlagHidden) || (e2.flags & kFlagHidden)) return;
  const bool touched = (e1.flags & kFlagMark1) || (e2.flags & kFlagMark1);
  if (touched && !(Rigid(e1) && Rigid(e2)) && &e1 != &e2) {
    V2D<float> crossings[2];
    if (maEdge::Intersect(e1, e2, crossings, tolerance) > 0) throw ClearanceError("edge<->edge");
  }
  const maNode* n1 = t1.node;
  const maNode* n2 = t2.node;
  const bool v1 = n1 && !(n1->flags & kFlagHidden);
  const bool v2 = n2 && !(n2->flags & kFlagHidden);
  if (v1 && v2) CheckNodeNode(tolerance, *n1, *n2);
  if (v1) CheckNodeEdge(tolerance, *n1, e2);
  if (v2) CheckNodeEdge(tolerance, *n2, e1);
}

void CheckLoopPair(double tolerance, const maArea& l1, const maArea& l2) {
  const bool p1 = l1.IsPoint(), p2 = l2.IsPoint();
  if (p1 && p2) {
    if (l1.PointNode() && l2.PointNode()) CheckNodeNode(tolerance, *l1.PointNode(), *l2.PointNode());
    return;
  }
  if (p1 || p2) {
    const maNode* q = p1 ? l1.PointNode() : l2.PointNode();
    const maArea& loop = p1 ? l2 : l1;
    if (!q) return;
    for (const maTip* t : LoopTips(loop)) {
      if (t->node) CheckNodeNode(tolerance, *q, *t->node);
      CheckNodeEdge(tolerance, *q, *t->edge);
    }
    if (!KeepsNesting(loop, q->Pos())) throw ClearanceError("area<->node");
    return;
  }
  if (&l1 == &l2) {
    const std::vector<const maTip*> tips = LoopTips(l1);
    for (const maTip* a : tips)
      for (const maTip* b : tips)
        if (a != b) CheckEdgePair(tolerance, *a, *b);
    if (l1.IsOuter() && !(l1.SignedArea() > 0)) throw ClearanceError("area<->area");
    return;
  }
  const std::vector<const maTip*> tips1 = LoopTips(l1);
  const std::vector<const maTip*> tips2 = LoopTips(l2);
  for (const maTip* t1 : tips1)
    for (const maTip* t2 : tips2) CheckEdgePair(tolerance, *t2, *t1);
  if (tips1.empty() || tips2.empty()) return;
  const maNode* n2 = tips2.front()->node;
  const maNode* n1 = tips1.front()->node;
  if (!n1 || !n2 || !KeepsNesting(l1, n2->Pos()) || !KeepsNesting(l2, n1->Pos())) throw ClearanceError("area<->node");
}

namespace {

/// The moves of one direction: nodes, whole edges, dragged arcs and whole meshes.
void ApplyMove(CModelDocImpl& doc, const MoveTransform& move) {
  const bool scaling = move.transform.kind == kTransformScale;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    if (!Moves(*n)) continue;
    const V2D<float> p = move.Forward(n->Pos());
    n->SetPos(p.x, p.y);
    if (scaling) n->SetSpacing(n->spacing * move.forward.stepA);
  }
  MoveMarkedEdges(doc, move);
  RefitDraggedArcs(doc, move);
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if ((a->flags & kAreaMeshed) && (a->flags & kFlagMark2) && a->cache) {
      MovePoints(a->cache->boundaryNodes, move);
      MovePoints(a->cache->interiorNodes, move);
    }
}

/// Whether a pair of loops of a deformed region is checked.
bool Checked(const maArea& l1, const maArea& l2) {
  const bool other = &l1 != &l2;
  const bool someMoves = (l1.flags & kAreaSomeMarked) || (other && (l2.flags & kAreaSomeMarked));
  const bool notAllMove = !(l1.flags & kAreaAllMarked) || (other && !(l2.flags & kAreaAllMarked));
  return someMoves && notAllMove;
}

}  // namespace

std::string MoveSelectionInPlace(CModelDocImpl& doc, const CopyTransform& transform, const SelectionContext& context) {
  const double tolerance = doc.GetTolerance();
  const MoveTransform move(transform, 1, doc, tolerance);
  SelectionClosure(doc, context).Mark();
  MarkRigidEdges(doc, true);
  UnmeshInvolvedAreas(doc);

  // Snapshots of what moves, and the loop marks of every region.
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (e->flags & kFlagMark1) e->BeforeChange();
  std::vector<maArea*> outers;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (a->IsOuter()) outers.push_back(a);
  for (maArea* a : outers) {
    if (a->flags & kFlagMark1) a->BeforeChange();
    a->UpdateMarks(*a);
    for (maArea* h : RegionLoops(a))
      if (h != a) h->UpdateMarks(*a);
  }
  std::vector<std::pair<maNode*, V2D<float>>> old;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (Moves(*n)) old.emplace_back(n, n->Pos());

  ApplyMove(doc, move);
  try {
    for (maArea* a : outers) {
      if (!(a->flags & kFlagMark1) || (a->flags & kFlagMark2)) continue;
      const std::vector<maArea*> loops = RegionLoops(a);
      for (maArea* l1 : loops)
        for (maArea* l2 : loops) {
          // The unbounded outside has no loop of its own to keep.
          if (!l1->start || !l2->start || !Checked(*l1, *l2)) continue;
          CheckLoopPair(tolerance, *l1, *l2);
        }
    }
  } catch (const ClearanceError& error) {
    ApplyMove(doc, MoveTransform(transform, -1, doc, tolerance));
    for (auto& [n, p] : old) n->SetPos(p.x, p.y);
    return error.message;
  }
  return {};
}

std::string ReshapeArcInPlace(CModelDocImpl& doc, maEdge& edge, double angle) {
  const double tolerance = doc.GetTolerance();
  UnmeshAroundEdge(doc, &edge);
  const float radius = edge.radius, cx = edge.cx, cy = edge.cy;
  edge.flags |= kFlagMark1;  // the changed edge, for the checks
  edge.SetArcAngle(angle);
  try {
    // Each loop beside the edge against itself and every loop of its region.
    for (const maTip& t : edge.tips) {
      maArea* loop = t.area;
      if (!loop || !loop->start) continue;
      maArea* outer = OuterLoop(loop);
      for (maArea* other : RegionLoops(outer))
        if (other->start) CheckLoopPair(tolerance, *loop, *other);
    }
  } catch (const ClearanceError& error) {
    edge.SetRadius(radius);
    edge.SetCentre(cx, cy);
    return error.message;
  }
  return {};
}

}  // namespace ModelSpace
