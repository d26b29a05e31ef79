/*
 * Turns a selection into transient flag bits on nodes, edges and areas, which later steps read to
 * decide what goes along. Each stage of SelectionClosure::Mark reads the bits left by the stage
 * before it, so their order is fixed: areas are judged by the nodes around them, edges by their
 * end nodes and neighbouring areas, and nodes at last by their edges. What is selected itself is
 * marked after the derived rules, so it overrides them. The two processing functions work apart
 * from this and set a bit of their own straight from the selection.
 */
#include "model/edit/closure_marks.h"

#include "model/document/document_pools.h"
#include "model/edit/selection_ops.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

// Ends the walk in ForEachInnerLoop after 1048576 records, even if the ring never leads back to
// its outer loop.
constexpr int kMaxListSteps = 1 << 20;

// The inverted mask is an int after promotion, hence the narrowing: for 0x0040 it becomes 0xFFBF,
// which clears that bit and keeps the other fifteen.
template <class R>
void Put(R* record, std::uint16_t bits, bool on) {
  if (on) record->flags |= bits;
  else record->flags &= static_cast<std::uint16_t>(~bits);
}

// Accepts null, so callers can pass end nodes untested. A hidden node is skipped for clearing as
// well as for setting.
void PutNode(maNode* n, std::uint16_t bits, bool on) {
  if (n && !(n->flags & kFlagHidden)) Put(n, bits, on);
}

maArea* Top(maArea* a) { return OuterLoop(a); }

// Visits the nodes of one loop record: its loop's nodes, or a point area's isolated node.
template <class Fn>
void ForEachLoopNode(maArea* a, Fn&& fn) {
  if (!a || !a->start) return;
  if (a->flags & kAreaPoint) {
    fn(a->PointNode());
    return;
  }
  ForEachLoopTip(a->StartTip(), [&](maTip* t) {
    fn(t->node);
    return true;
  });
}

// Visits an outer loop's inner-loop records.
template <class Fn>
void ForEachInnerLoop(maArea* outer, Fn&& fn) {
  int steps = 0;
  // h->next is read after fn returns, so fn must not unlink or free the record it gets. An outer
  // loop whose next is null or itself gives no calls.
  for (maArea* h = outer->next; h && h != outer && steps < kMaxListSteps; h = h->next, ++steps) fn(h);
}

// The top areas around a node: those of its ring's tips, or the one an isolated node lies in.
template <class Fn>
void ForEachTopAreaAround(maNode* n, Fn&& fn) {
  if (n->flags & kNodeIsolated) {
    if (maArea* a = Top(n->PointArea())) fn(a);
    return;
  }
  // An area that several tips border comes up several times, so fn must bear repetition, as
  // setting or clearing a bit does.
  ForEachRingTip(n->FirstTip(), [&](maTip* t) {
    if (maArea* a = Top(t->area)) fn(a);
    return true;
  });
}

// Nodes of the selected outer areas' loops and of their inner loops.
template <class Fn>
void ForEachSelectedAreaNode(CModelDocImpl& doc, const SelectionContext& context, Fn&& fn) {
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next()) {
    // Records with a container are inner loops; they are reached through their outer loop below,
    // so only the outer record's selection counts.
    if (a->container || !a->start || !IsSelectedIn(*a, context)) continue;
    ForEachLoopNode(a, fn);
    ForEachInnerLoop(a, [&](maArea* h) { ForEachLoopNode(h, fn); });
  }
}

// The kind masks are 4 for nodes, 2 for edges and 1 for areas.
void MarkSelectionNodes(CModelDocImpl& doc, const SelectionContext& context, std::uint16_t bit, bool on) {
  if (doc.HasSelected(context, 4)) {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
      if (IsSelectedIn(*n, context)) PutNode(n, bit, on);
  }
  if (doc.HasSelected(context, 2)) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      if (IsSelectedIn(*e, context)) {
        PutNode(e->FirstNode(), bit, on);
        PutNode(e->SecondNode(), bit, on);
      }
  }
  if (doc.HasSelected(context, 1))
    ForEachSelectedAreaNode(doc, context, [&](maNode* n) { PutNode(n, bit, on); });
}

// Asks for all the bits, not one of them: flags 0x0040 against 0x00C0 give false.
bool Carries(const PoolItemHeader& r, std::uint16_t bits) { return (r.flags & bits) == bits; }

}  // namespace

void SelectionClosure::Mark() {
  // This only sets the bit, so nodes must arrive without an old kMarkInvolved; a leftover would
  // count as selected in the stages below.
  MarkInvolvedNodes(true);
  MarkAreas();
  MarkEdges();
  MarkNodes();
}

void SelectionClosure::MarkInvolvedNodes(bool on) { MarkSelectionNodes(doc_, context_, kMarkInvolved, on); }

void SelectionClosure::MarkAreas() {
  CMaAreaPool& areas = doc_.GetAreaPool();
  CMaAreaPool::Cursor ac;
  // Every outer area with a loop starts as taken, and the node passes below take that away again.
  for (maArea* a = ac.First(areas); a; a = ac.Next())
    if (!a->container && a->start) {
      a->flags |= kMarkTaken;
      a->flags &= static_cast<std::uint16_t>(~kMarkInvolved);
    }
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc_.GetNodePool()); n; n = nc.Next())
    if (IsVisibleNode(n) && (n->flags & kMarkInvolved)) ForEachTopAreaAround(n, [](maArea* a) { a->flags |= kMarkInvolved; });
  // One visible uninvolved node is enough to lose the bit: a square with three of its four corners
  // selected ends involved but not taken.
  for (maNode* n = nc.First(doc_.GetNodePool()); n; n = nc.Next())
    if (IsVisibleNode(n) && !(n->flags & kMarkInvolved))
      ForEachTopAreaAround(n, [](maArea* a) { a->flags &= static_cast<std::uint16_t>(~kMarkTaken); });
  // Has to follow the node passes, because a selected area keeps both bits whatever its nodes
  // said.
  if (Has(1)) {
    for (maArea* a = ac.First(areas); a; a = ac.Next())
      if (IsSelectedIn(*a, context_)) a->flags |= kMarkInvolved | kMarkTaken;
  }
  // Comes last so that inner loops are updated from the final marks of their outer area.
  for (maArea* a = ac.First(areas); a; a = ac.Next())
    if (!a->container) ForEachInnerLoop(a, [&](maArea* h) { h->UpdateMarks(*a); });
}

void SelectionClosure::MarkEdges() {
  CMaEdgePool& edges = doc_.GetEdgePool();
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(edges); e; e = ec.Next()) {
    if (!IsVisibleEdge(e)) continue;
    const maNode* s = e->FirstNode();
    const maNode* t = e->SecondNode();
    bool involved = s && t && (s->flags & kMarkInvolved) && (t->flags & kMarkInvolved);
    // Without two involved ends of its own, the edge is judged by its resolved copy, where one
    // involved end is enough.
    if (!involved) {
      maEdge copy;
      e->ResolvedCopy(copy);
      const maNode* rs = copy.FirstNode();
      const maNode* rt = copy.SecondNode();
      involved = (rs && (rs->flags & kMarkInvolved)) || (rt && (rt->flags & kMarkInvolved));
    }
    Put(e, kMarkInvolved, involved);
    // Taken is set only by the passes below, so a visible edge between two selected nodes is
    // involved but not taken, unless it is selected or borders a selected area.
    e->flags &= static_cast<std::uint16_t>(~kMarkTaken);
  }
  if (Has(1)) {
    for (maEdge* e = ec.First(edges); e; e = ec.Next()) {
      if (!IsVisibleEdge(e)) continue;
      const maArea* a0 = Top(e->tips[0].area);
      const maArea* a1 = Top(e->tips[1].area);
      if ((a0 && IsSelectedIn(*a0, context_)) || (a1 && IsSelectedIn(*a1, context_)))
        e->flags |= kMarkInvolved | kMarkTaken;
    }
  }
  // Hidden edges were passed over so far; they follow the areas, and both sides must be taken.
  for (maEdge* e = ec.First(edges); e; e = ec.Next()) {
    if (!(e->flags & kFlagHidden)) continue;
    const maArea* a0 = Top(e->tips[0].area);
    const maArea* a1 = Top(e->tips[1].area);
    if (a0 && a1 && (a0->flags & kMarkTaken) && (a1->flags & kMarkTaken)) e->flags |= kMarkInvolved | kMarkTaken;
  }
  if (Has(2)) {
    for (maEdge* e = ec.First(edges); e; e = ec.Next())
      if (IsSelectedIn(*e, context_)) e->flags |= kMarkInvolved | kMarkTaken;
  }
}

void SelectionClosure::MarkNodes() {
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc_.GetEdgePool()); e; e = ec.Next())
    if (Carries(*e, kMarkInvolved | kMarkTaken)) {
      PutNode(e->FirstNode(), kMarkTaken, true);
      PutNode(e->SecondNode(), kMarkTaken, true);
    }
  // Clearing comes after setting so that it wins: a node where a taken and an untaken visible edge
  // meet ends up not taken.
  for (maEdge* e = ec.First(doc_.GetEdgePool()); e; e = ec.Next())
    if (IsVisibleEdge(e) && !Carries(*e, kMarkInvolved | kMarkTaken)) {
      PutNode(e->FirstNode(), kMarkTaken, false);
      PutNode(e->SecondNode(), kMarkTaken, false);
    }
  CMaNodePool::Cursor nc;
  if (Has(1)) {
    for (maNode* n = nc.First(doc_.GetNodePool()); n; n = nc.Next()) {
      // The edge passes do not decide for isolated nodes; the area they lie in does.
      if (!(n->flags & kNodeIsolated)) continue;
      const maArea* a = Top(n->PointArea());
      if (a && IsSelectedIn(*a, context_)) PutNode(n, kMarkTaken, true);
    }
  }
  // Restores selected nodes that an untaken edge has just cleared.
  if (Has(4)) {
    for (maNode* n = nc.First(doc_.GetNodePool()); n; n = nc.Next())
      if (IsSelectedIn(*n, context_)) PutNode(n, kMarkTaken, true);
  }
}

void MarkEdgesForProcessing(CModelDocImpl& doc, const SelectionContext& context, bool on) {
  CMaEdgePool::Cursor ec;
  if (doc.HasSelected(context, 2)) {
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      if (IsSelectedIn(*e, context)) Put(e, kMarkProcess, on);
  }
  if (!doc.HasSelected(context, 1)) return;
  auto markLoop = [&](maArea* loop) {
    // A point area has a node but no loop edges to mark.
    if (!loop->start || (loop->flags & kAreaPoint)) return;
    ForEachLoopTip(loop->StartTip(), [&](maTip* t) {
      maEdge* e = t->edge;
      const maNode* s = e->tips[1].node;
      if (!(e->flags & kFlagHidden) && s && IsVisibleNode(s)) Put(e, kMarkProcess, on);
      return true;
    });
  };
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next()) {
    if (!a->start || !IsSelectedIn(*a, context)) continue;
    markLoop(a);
    if (!a->container) ForEachInnerLoop(a, markLoop);
  }
}

void MarkNodesForProcessing(CModelDocImpl& doc, const SelectionContext& context, bool on) {
  MarkSelectionNodes(doc, context, kMarkProcess, on);
}

}  // namespace ModelSpace
