/*
 * Deletes a selection in phases driven by two mark bits on the pool records. DeleteSelection has
 * the closure set the marks, turns joinable nodes into merge nodes, spreads the marks to edges
 * that would lose an end, and asks the user if that added any. Only then does it open the
 * operation, for a view, and remove edges, meshes, merge nodes and leftover isolated nodes in that
 * order. Each phase first collects its records and then changes the model, rechecking that a
 * record is still live. DeleteMarked and DeleteInvolvedEdges run similar passes on marks that are
 * already set.
 */
#include "model/edit/delete_selection.h"

#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/edit/closure_marks.h"
#include "model/edit/selection_ops.h"
#include "model/edit/topology.h"
#include "model/records/model_errors.h"
#include "model/records/walks.h"
#include "model/document/edit_operations.h"
#include "model/document/model_state.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"

namespace ModelSpace {

namespace {

constexpr std::uint16_t kBothMarks = kMarkInvolved | kMarkTaken;
/// Mark of the remembered selection while the question is shown.
constexpr std::uint16_t kRememberedSelection = 0x0008;
/// Two arcs whose angles sum to more than this are not joined into one (radians).
constexpr double kMaxMergedArc = 5.969026041820607;

// Compares with the whole mask because one bit alone has another meaning: taken without involved
// is a merge node, which must not count as going.
bool FullyMarked(const PoolItemHeader& r) { return (r.flags & kBothMarks) == kBothMarks; }
bool Taken(const PoolItemHeader& r) { return (r.flags & kMarkTaken) != 0; }
bool Involved(const PoolItemHeader& r) { return (r.flags & kMarkInvolved) != 0; }
bool Live(const PoolItemHeader& r) { return !r.IsFreeSlot(); }

// Gathers the matches before anything is changed, so callers may free records or change flags
// without a pool cursor in progress. The pointers can go stale as the caller works through them,
// hence the Live checks in the removal loops.
template <class T, class Pool, class Keep>
std::vector<T*> Collect(Pool& pool, Keep&& keep) {
  std::vector<T*> out;
  typename Pool::Cursor c;
  for (T* r = c.First(pool); r; r = c.Next())
    if (keep(*r)) out.push_back(r);
  return out;
}

/// The visible tips of a node's ring (at most `limit` + 1 are gathered).
std::vector<maTip*> VisibleRingTips(const maNode& node, std::size_t limit) {
  std::vector<maTip*> tips;
  if ((node.flags & kNodeIsolated) || !node.first) return tips;
  ForEachRingTip(node.FirstTip(), [&](maTip* t) {
    if (!t->edge || (t->edge->flags & kFlagHidden)) return true;
    tips.push_back(t);
    // Returning false ends the ring walk. With a limit of 2 it stops at the third tip, which is
    // enough to tell "exactly two" from "more".
    return tips.size() <= limit;
  });
  return tips;
}

/// The node at the far end of the tip, past hidden nodes.
maNode* FarNode(const maTip& tip) {
  maEdge copy;
  tip.edge->ResolvedCopy(copy);
  // Tip 0 leaves the first node, so its far end is the second node; for tip 1 it is the other way
  // round.
  return (tip.index & 1) == 0 ? copy.SecondNode() : copy.FirstNode();
}

// Takes the most specific text there is: the exception's message, then the string resource for a
// model error code, then its place, then what().
std::string CauseOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const kv::lib::Exception& e) {
    // The core's exceptions carry their text in their fields; the model's own carry a message
    // number as code.
    if (!e.message.empty()) return e.message;
    if (e.category == kModelErrorCategory && e.code > 0)
      if (std::string text = kv::base::LoadResString(static_cast<unsigned>(e.code)); !text.empty()) return text;
    return e.place.empty() ? std::string(e.what()) : e.place;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

SelectionDeleter::SelectionDeleter(CModelDocImpl& document, const SelectionContext& context)
    : doc_(document), context_(context), tolerance_(document.GetTolerance()) {}

// Areas win over edges and edges over nodes in a mixed selection; nodes are also the answer when
// neither of the others is selected. Needs the selection still in place.
unsigned SelectionDeleter::OperationName() const {
  if (doc_.HasSelected(context_, 1)) return kOpDeleteAreas;
  if (doc_.HasSelected(context_, 2)) return kOpDeleteEdges;
  return kOpDeleteNodes;
}

bool SelectionDeleter::IsExpendable(const maNode& node) const {
  return (node.flags & kNodeIsolated) && node.label == -1 && !(node.flags & kNodeOwnSpacing);
}

bool SelectionDeleter::CanMergeAtNode(maNode& node) const {
  // An isolated node has no edges to join and can simply go; DeleteSelection then marks it taken,
  // and RemoveIsolatedTakenNodes removes it.
  if (node.flags & kNodeIsolated) return true;
  std::vector<maTip*> remaining;
  bool tooMany = false;
  ForEachRingTip(node.FirstTip(), [&](maTip* t) {
    // Edges that are about to go do not count: a node with three visible edges, one of them fully
    // marked, can still be merged.
    if (!t->edge || (t->edge->flags & kFlagHidden) || FullyMarked(*t->edge)) return true;
    remaining.push_back(t);
    tooMany = remaining.size() > 2;
    return !tooMany;
  });
  if (remaining.size() != 2) return false;
  const maTip& a = *remaining[0];
  const maTip& b = *remaining[1];
  maNode* farA = FarNode(a);
  maNode* farB = FarNode(b);
  // Edges that lead to the same node would join into one that starts and ends there.
  if (!farA || !farB || farA == farB || a.node == b.node) return false;
  if (a.edge->label != b.edge->label) return false;
  if (!(std::fabs(double(a.edge->radius) - b.edge->radius) < tolerance_)) return false;
  // Equal parity means both edges start at the node or both end there. Two arcs are joined only
  // when one ends where the other starts.
  if (a.edge->IsArc() && (a.index & 1) == (b.index & 1)) return false;

  // Tries the join on local copies: the end at the node moves to the other edge's far node, and
  // the result must still pass through the node within the tolerance.
  maEdge candidate;
  a.edge->ResolvedCopy(candidate);
  maEdge other;
  b.edge->ResolvedCopy(other);
  // Tip 0 leaves the first node: the end at the node is the first one.
  if ((a.index & 1) == 0) candidate.tips[1].node = farB;
  else candidate.tips[0].node = farB;
  const maNode* s = candidate.FirstNode();
  const maNode* e = candidate.SecondNode();
  if (s == e || std::hypot(double(s->x) - e->x, double(s->y) - e->y) < tolerance_) return false;
  const double angle = a.edge->ArcAngleBetween() + b.edge->ArcAngleBetween();
  // Two arcs of 3.0 radians add up to 6.0 and are refused; 2.9 and 3.0 add up to 5.9 and may be
  // joined.
  if (angle > kMaxMergedArc) return false;
  if (candidate.IsArc()) candidate.SetArcAngle(angle);
  return candidate.TouchesNode(node, tolerance_);
}

void SelectionDeleter::MergeAtNode(maNode& node) {
  if ((node.flags & kNodeIsolated) || !node.first) return;
  // Only a node left with exactly two edges is joined.
  if (VisibleRingTips(node, 2).size() != 2) return;
  maTip* q = node.FirstTip();
  maTip* r = q->next;
  if (!r || r == q || (r->edge->flags & kFlagHidden) || (q->edge->flags & kFlagHidden)) return;
  if (q->node == r->node) return;
  ModelTopology topology(doc_);
  maEdge& kept = *q->edge;
  maEdge& gone = *r->edge;
  maTip* qt = q->Twin();
  maTip* rt = r->Twin();
  maNode* far = r->node;

  // Labels and level texts of the areas on both sides are read before the loops are rewired, and
  // written back afterwards.
  maArea* side0 = kept.tips[0].area;
  maArea* side1 = kept.tips[1].area;
  const std::int16_t label0 = side0 ? side0->label : -1;
  const std::int16_t label1 = side1 ? side1->label : -1;
  const std::u16string levels0 = side0 ? doc_.ReadLevelText(side0) : std::u16string();
  const std::u16string levels1 = side1 ? doc_.ReadLevelText(side1) : std::u16string();

  // Both angles are taken while each edge still ends at the node, since the next steps move an end
  // of the kept edge: 0.5 and 0.7 radians give an arc of 1.2.
  const double angle = kept.ArcAngleBetween() + gone.ArcAngleBetween();
  // The tips of the edge that goes may be loop starts. Each loop is started on the kept edge's tip
  // along the same side instead, so that no area points at a freed tip.
  if (r->area && r->area->start != qt) r->area->SetStart(qt);
  if (rt->area && rt->area->start != q) rt->area->SetStart(q);

  kept.BeforeChange();
  // A tip's node is the one it leads to: qt led to the merged node and now leads to the other
  // edge's far node.
  qt->node = far;
  kept.SetArcAngle(angle);
  // The old control points or inner nodes belong to half of the edge only.
  kept.innerQueue.clear();
  kept.SetInnerCount(-1);
  kept.SetFlags(kept.flags & static_cast<std::uint16_t>(~kEdgeFixed));

  // q now leaves the far node, so it takes the place of rt in that node's ring. rt must still be
  // linked while q is put next to it, and is unlinked after.
  SpliceAfter(*q, *rt);
  UnlinkTip(*rt);

  node.BeforeChange();
  // Neither tip belongs to this node's ring any more, so the node is made isolated before its
  // record is removed.
  node.first = nullptr;
  node.SetFlags(node.flags | kNodeIsolated);

  if (side0) {
    side0->SetLabel(label0);
    if (!levels0.empty()) doc_.WriteLevelText(side0, levels0);
  }
  if (side1) {
    side1->SetLabel(label1);
    if (!levels1.empty()) doc_.WriteLevelText(side1, levels1);
  }

  topology.Hint(48, &kept);
  // Views and selection are told while the record still exists; after Free nothing may read it.
  topology.Hint(51, &gone);
  topology.Deselect(gone);
  doc_.GetEdgePool().Free(&gone);
  // The flag has to be read before the node's record is removed.
  if (node.flags & kNodeMeshed) --doc_.meshNodeCount;
  topology.RemoveNodeRecord(node);
  FixStartTip(kept.tips[0]);
  FixStartTip(kept.tips[1]);
  topology.Hint(49, &kept);
}

// Uses the selection itself as the preview: it saves the user's selection in a flag bit, selects
// what would go, updates the views, asks, and restores the selection whatever the answer.
void SelectionDeleter::ConfirmExtendedDeletion() {
  if (!context_.isView) return;
  const std::uint16_t bit = SelectionBit(context_);
  CMaNodePool& nodes = doc_.GetNodePool();
  CMaEdgePool& edges = doc_.GetEdgePool();
  CMaAreaPool& areas = doc_.GetAreaPool();
  {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(nodes); n; n = nc.Next())
      if (n->flags & bit) n->flags |= kRememberedSelection;
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(edges); e; e = ec.Next())
      if (e->flags & bit) e->flags |= kRememberedSelection;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(areas); a; a = ac.Next())
      if (a->flags & bit) a->flags |= kRememberedSelection;
  }
  for (maEdge* e : Collect<maEdge>(edges, [](const maEdge& e) { return FullyMarked(e) && IsVisibleEdge(&e); }))
    SetEdgeSelected(doc_, e, true, context_);
  for (maNode* n : Collect<maNode>(nodes, [](const maNode& n) { return IsVisibleNode(&n); })) {
    bool select = (n->flags & kNodeIsolated) && Involved(*n);
    // Nodes that the removal of their edges leaves behind as expendable; an isolated node
    // the deletion does not touch is not shown.
    if (!select && n->label == -1 && !(n->flags & kNodeOwnSpacing) && !(n->flags & kNodeIsolated) && n->first) {
      bool allGo = true;
      ForEachRingTip(n->FirstTip(), [&](maTip* t) {
        // One edge that stays is enough to keep the node, so the walk stops there.
        allGo = t->edge && FullyMarked(*t->edge);
        return allGo;
      });
      select = allGo;
    }
    if (select) SetNodeSelected(doc_, n, true, context_);
  }
  doc_.UpdateAllViews(nullptr, 0);
  const int answer = kv::base::MessageBoxRes(kMessageConfirmExtendedDeletion, kv::base::Buttons::YesNo,
                                             kv::base::Icon::Question);

  // Restoring comes before the answer is looked at: a refusal must leave the selection as it was,
  // and after a Yes DeleteSelection still reads it to know the user's own nodes.
  DeselectAll(doc_, context_);
  auto remembered = [](const PoolItemHeader& r) { return (r.flags & kRememberedSelection) != 0; };
  for (maNode* n : Collect<maNode>(nodes, remembered)) {
    SetNodeSelected(doc_, n, true, context_);
    n->flags &= static_cast<std::uint16_t>(~kRememberedSelection);
  }
  for (maEdge* e : Collect<maEdge>(edges, remembered)) {
    SetEdgeSelected(doc_, e, true, context_);
    e->flags &= static_cast<std::uint16_t>(~kRememberedSelection);
  }
  for (maArea* a : Collect<maArea>(areas, remembered)) {
    SetAreaSelected(doc_, a, true, context_);
    a->flags &= static_cast<std::uint16_t>(~kRememberedSelection);
  }
  doc_.UpdateAllViews(nullptr, 0);
  if (answer != kv::base::IDYES) throw DeletionCancelled{};
}

// With onlyMarkedEnds, an end node left isolated goes if it is involved and visible; otherwise it
// goes if it has no label and no spacing of its own. Callers repeat the pass until it returns
// false, with kMaxWalkSteps as the upper limit.
template <class Test>
bool SelectionDeleter::RemoveEdgesPass(Test&& test, bool onlyMarkedEnds) {
  ModelTopology topology(doc_);
  bool removed = false;
  for (maEdge* e : Collect<maEdge>(doc_.GetEdgePool(), test)) {
    // An earlier removal of this pass may have freed or re-used the record.
    if (!Live(*e) || !test(*e)) continue;
    // The end nodes are read now because the edge's record is gone after RemoveEdge.
    maEdge copy;
    e->ResolvedCopy(copy);
    maNode* ends[2] = {copy.FirstNode(), copy.SecondNode()};
    topology.RemoveEdge(*e);
    removed = true;
    for (int i = 0; i < 2; ++i) {
      maNode* n = ends[i];
      // An edge with the same node at both ends has that node handled once.
      if (!n || (i == 1 && n == ends[0]) || !Live(*n)) continue;
      const bool goes = onlyMarkedEnds ? ((n->flags & kNodeIsolated) && Involved(*n) && IsVisibleNode(n))
                                       : IsExpendable(*n);
      if (goes) topology.RemoveIsolatedNode(*n);
    }
  }
  return removed;
}

// In DeleteSelection this runs before any edge is removed, so it meets only nodes that were
// isolated from the start; those isolated later are judged by stricter tests.
void SelectionDeleter::RemoveIsolatedTakenNodes() {
  ModelTopology topology(doc_);
  for (maNode* n : Collect<maNode>(doc_.GetNodePool(),
                                   [](const maNode& n) { return (n.flags & kNodeIsolated) && Taken(n); }))
    if (Live(*n)) topology.RemoveIsolatedNode(*n);
}

// The order matters: removing edges first is what leaves nodes isolated for the second sweep, or
// with two edges for the merge at the end, which therefore asks CanMergeAtNode afresh.
void SelectionDeleter::DeleteMarked() {
  auto taken = [](const maEdge& e) { return Live(e) && Taken(e) && IsVisibleEdge(&e); };
  for (int pass = 0; pass < kMaxWalkSteps && RemoveEdgesPass(taken, false); ++pass) {
  }
  for (maNode* n : Collect<maNode>(doc_.GetNodePool(), [](const maNode& n) {
         return Taken(n) && Involved(n) && IsVisibleNode(&n) && n.HasFixedEdge();
       }))
    if (Live(*n)) UnmeshAroundNode(doc_, n);
  ModelTopology topology(doc_);
  for (maNode* n : Collect<maNode>(doc_.GetNodePool(), [](const maNode& n) {
         return (n.flags & kNodeIsolated) && Involved(n) && IsVisibleNode(&n);
       }))
    if (Live(*n)) topology.RemoveIsolatedNode(*n);
  const std::uint16_t bit = SelectionBit(context_);
  for (maNode* n : Collect<maNode>(doc_.GetNodePool(),
                                   [bit](const maNode& n) { return (n.flags & bit) && IsVisibleNode(&n); }))
    if (Live(*n) && CanMergeAtNode(*n)) MergeAtNode(*n);
}

void SelectionDeleter::DeleteInvolvedEdges() {
  auto involvedOnly = [](const maEdge& e) { return Live(e) && Involved(e) && !Taken(e) && IsVisibleEdge(&e); };
  for (int pass = 0; pass < kMaxWalkSteps && RemoveEdgesPass(involvedOnly, true); ++pass) {
  }
}

DeletionOutcome DeleteSelection(CModelDocImpl& doc, const SelectionContext& context) {
  SelectionDeleter deleter(doc, context);
  DeleteSelectionOperation* own = nullptr;  // the operation this deletion opened
  bool open = false;
  try {
    SelectionClosure(doc, context).Mark();
    // Read before DeselectAll, after which the answer would be the one for nodes.
    const unsigned name = deleter.OperationName();

    const std::uint16_t bit = SelectionBit(context);
    for (maNode* n : Collect<maNode>(doc.GetNodePool(),
                                     [bit](const maNode& n) { return (n.flags & bit) && IsVisibleNode(&n); }))
      if (deleter.CanMergeAtNode(*n)) {
        // Dropping the involved mark turns the node into a merge node, so the loop below does not
        // pull its edges into the deletion.
        n->flags &= static_cast<std::uint16_t>(~kMarkInvolved);
        n->flags |= kMarkTaken;
      }

    bool extended = false;
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
      if (FullyMarked(*e) || !IsVisibleEdge(e)) continue;
      maEdge copy;
      e->ResolvedCopy(copy);
      const maNode* s = copy.FirstNode();
      const maNode* t = copy.SecondNode();
      // An edge cannot stay without its end node, so it goes as well, and the user is asked
      // because it was not marked before.
      if ((s && FullyMarked(*s)) || (t && FullyMarked(*t))) {
        e->flags |= kBothMarks;
        extended = true;
      }
    }
    if (extended) deleter.ConfirmExtendedDeletion();

    // The user's own nodes go even with a label or spacing; others only when expendable.
    std::unordered_set<const maNode*> chosen;
    for (maNode* n : Collect<maNode>(doc.GetNodePool(), [bit](const maNode& n) { return (n.flags & bit) != 0; }))
      chosen.insert(n);

    if (context.isView) {
      auto operation = std::make_unique<DeleteSelectionOperation>(&doc, name);
      own = operation.get();
      doc.DoOperation(std::move(operation), context);
      // Set only after DoOperation returns, so the failure handler never ends an operation that
      // did not start.
      open = true;
    }
    DeselectAll(doc, context);
    deleter.RemoveIsolatedTakenNodes();

    auto goes = [](const maEdge& e) { return Live(e) && FullyMarked(e) && !(e.flags & kFlagHidden); };
    for (int pass = 0; pass < kMaxWalkSteps && deleter.RemoveEdgesPass(goes, false); ++pass) {
    }

    for (maNode* n : Collect<maNode>(doc.GetNodePool(), [](const maNode& n) { return Taken(n) && n.HasFixedEdge(); }))
      if (Live(*n)) UnmeshAroundNode(doc, n);

    // Runs after the edges are gone, when MergeAtNode can see whether exactly two are left.
    for (maNode* n : Collect<maNode>(doc.GetNodePool(), [](const maNode& n) {
           return Taken(n) && !Involved(n) && IsVisibleNode(&n);
         }))
      if (Live(*n)) deleter.MergeAtNode(*n);

    ModelTopology topology(doc);
    // Nodes isolated by the removals: an unselected, involved node with a label stays behind,
    // while one the user selected goes.
    for (maNode* n : Collect<maNode>(doc.GetNodePool(), [&chosen](const maNode& n) {
           return (n.flags & kNodeIsolated) && Taken(n) && (!Involved(n) || chosen.count(&n));
         }))
      if (Live(*n)) topology.RemoveIsolatedNode(*n);

    if (open) {
      // Cleared first so that an exception from EndOperation does not make the handler end the
      // operation a second time.
      open = false;
      doc.EndOperation();
    }
    return DeletionOutcome::Deleted;
  } catch (const DeletionCancelled&) {
    // The question comes before the operation is opened, so only the marks need clearing.
    doc.ClearMarks();
    return DeletionOutcome::Cancelled;
  } catch (...) {
    const std::string cause = CauseOf(std::current_exception());
    try {
      // The entry has to be closed before it can be undone. Comparing it with own keeps an earlier
      // edit from being undone in its place.
      if (open) doc.EndOperation();
      // Undo what this deletion's own entry holds; a batch or the caller's entry keeps it.
      const UndoHistory& history = doc.History();
      const ModelState* last = history.At(history.current - 1);
      if (open && own && last && last->Operation() == own) doc.OnEditUndo();
      doc.ClearMarks();
    } catch (...) {
      // Only traced, so that the message below still reports the first cause.
      kv::base::TraceLine("Deleting the selection: closing the failed deletion failed as well");
    }
    kv::base::TraceLine("Deleting the selection failed: " + cause);
    kv::base::MessageBoxRes(kMessageDeletionFailed, kv::base::Buttons::Ok, kv::base::Icon::Error, {cause});
    return DeletionOutcome::Failed;
  }
}

}  // namespace ModelSpace
