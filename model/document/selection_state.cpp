/*
 * Each setter first compares the record's bit with the wanted state and returns when they agree,
 * so a counter moves only on a real change. After that it writes the bit, moves the counter and,
 * for a context with an owner, sends the view hint, so views are told once the state is complete.
 * DeselectAll goes through the same setters for every record it clears, which keeps bits and
 * counters in step.
 */
#include "model/document/selection_state.h"

#include "model/document/document_pools.h"
#include "model/records/walks.h"
#include "platform/doc/hint.h"

namespace ModelSpace {

namespace {

constexpr long kHintNodeSelection = 45;
constexpr long kHintEdgeSelection = 50;
constexpr long kHintAreaSelection = 55;

// Tests the owner just as SelectionBit does, so a bit and its counter belong to the same context.
std::int32_t* CountsOf(CModelDocImpl& doc, const SelectionContext& context) {
  return context.owner ? doc.viewSelectionCounts : doc.automationSelectionCounts;
}

// Counter slots: 0 nodes, 1 edges, 2 areas.
void MoveCounter(CModelDocImpl& doc, const SelectionContext& context, int slot, bool selected) {
  CountsOf(doc, context)[slot] += selected ? 1 : -1;
}

template <class R>
void SetBit(R* record, std::uint16_t bit, bool on) {
  // Must come before the write, while the flags still hold their old value.
  record->BeforeChange();
  if (on) record->flags |= bit;
  else record->flags &= static_cast<std::uint16_t>(~bit);
}

// The first edge of a chain through hidden nodes: walked back from the edge's first node
// while it is hidden.
maEdge* ChainHead(maEdge* edge) {
  maTip* t = &edge->tips[1];  // points at the first node
  int budget = kMaxWalkSteps;
  while (t->node && (t->node->flags & kFlagHidden)) {
    const maTip* s = NextChainTip(t, budget);
    if (!s) break;
    // s leaves the hidden node; go on from the tip of its edge that points away from it.
    t = const_cast<maTip*>(s);
    // Coming back to the starting edge means the chain is closed and has no visible end to stop
    // at.
    if (t->edge == edge) break;
  }
  return t->edge;
}

}  // namespace

void SetAreaSelected(CModelDocImpl& doc, maArea* area, bool selected, const SelectionContext& context) {
  // A hole's loop leads to its container, so bit, counter and hint concern the outer loop
  // whichever loop was passed.
  maArea* outer = OuterLoop(area);
  if (!outer || !outer->start) return;
  const std::uint16_t bit = SelectionBit(context);
  if (((outer->flags & bit) != 0) == selected) return;
  SetBit(outer, bit, selected);
  MoveCounter(doc, context, 2, selected);
  if (context.owner) doc.UpdateAllViews(nullptr, kHintAreaSelection, kv::doc::HintObject::Of(outer));
}

void SetEdgeSelected(CModelDocImpl& doc, maEdge* edge, bool selected, const SelectionContext& context) {
  if (!edge) return;
  const std::uint16_t bit = SelectionBit(context);
  if (((edge->flags & bit) != 0) == selected) return;
  SetBit(edge, bit, selected);
  if (!(edge->flags & kFlagHidden)) {
    // Both ends are followed until a visible node, a missing continuation or the edge itself.
    for (maTip& start : edge->tips) {
      const maTip* t = &start;
      int budget = kMaxWalkSteps;
      while (t->node && (t->node->flags & kFlagHidden)) {
        const maTip* s = NextChainTip(t, budget);
        if (!s || s->edge == edge) break;
        if (((s->edge->flags & bit) != 0) != selected) SetBit(s->edge, bit, selected);
        t = s;
      }
    }
  }
  // One step for the whole chain: three edges joined by two hidden nodes add 1, not 3. Clearing
  // any of them clears the others' bits too, so DeselectAll skips those and subtracts 1 once.
  MoveCounter(doc, context, 1, selected);
  if (context.owner) doc.UpdateAllViews(nullptr, kHintEdgeSelection, kv::doc::HintObject::Of(ChainHead(edge)));
}

void SetNodeSelected(CModelDocImpl& doc, maNode* node, bool selected, const SelectionContext& context) {
  // A hidden node returns before the bit test, so its bit and the counter stay as they are.
  if (!node || (node->flags & kFlagHidden)) return;
  const std::uint16_t bit = SelectionBit(context);
  if (((node->flags & bit) != 0) == selected) return;
  SetBit(node, bit, selected);
  MoveCounter(doc, context, 0, selected);
  if (context.owner) doc.UpdateAllViews(nullptr, kHintNodeSelection, kv::doc::HintObject::Of(node));
}

bool DeselectAll(CModelDocImpl& doc, const SelectionContext& context) {
  // The query masks run opposite to the counter slots: 1 goes with areas (slot 2), 2 with edges
  // (slot 1), 4 with nodes (slot 0).
  bool last = doc.HasSelected(context, 1);
  if (last) {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a && last; a = ac.Next()) {
      if (IsSelectedIn(*a, context)) SetAreaSelected(doc, a, false, context);
      last = doc.HasSelected(context, 1);
    }
  }
  last = doc.HasSelected(context, 2);
  if (last) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e && last; e = ec.Next()) {
      if (IsSelectedIn(*e, context)) SetEdgeSelected(doc, e, false, context);
      // Asking again after each record ends the walk once the last selected edge is cleared.
      last = doc.HasSelected(context, 2);
    }
  }
  last = doc.HasSelected(context, 4);
  if (last) {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n && last; n = nc.Next()) {
      if (IsSelectedIn(*n, context)) SetNodeSelected(doc, n, false, context);
      last = doc.HasSelected(context, 4);
    }
  }
  return last;
}

}  // namespace ModelSpace
