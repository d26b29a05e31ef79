/*
 * Copies and changes records so that undo sees their old state, and gathers the records whose mark
 * bits were raised. The setters and CopyFrom call BeforeChange ahead of their first write, and it
 * passes document records to the installed hook. CopyFrom then takes the header and stops there if
 * the source is a free slot. Link pointers are copied as they are, so neighbours still name the
 * old record until something like BindRing turns them round. Marked records collect in one list
 * under a mutex until TakeMarkedRecords empties it.
 */
#include "model/records/model_records.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/records/walks.h"

namespace ModelSpace {

namespace {

RecordUndoHooks g_undoHooks;

/// The header of source onto target, keeping target's stamp and document bit; then masked.
void CopyHeader(PoolItemHeader& target, const PoolItemHeader& source, std::uint16_t mask) {
  const std::uint16_t keep = target.flags & kFlagDocument;
  // The document bit describes where the target lives, so the source's is dropped. Source 0x0044
  // onto a document node (0x0002) gives 0x0046, and the node mask leaves 0x0006.
  target.flags = static_cast<std::uint16_t>(((source.flags & ~kFlagDocument) | keep) & mask);
  target.poolLink = source.poolLink;
}

}  // namespace

RecordUndoHooks SetRecordUndoHooks(const RecordUndoHooks& hooks) noexcept {
  RecordUndoHooks old = g_undoHooks;
  g_undoHooks = hooks;
  return old;
}

const RecordUndoHooks& GetRecordUndoHooks() noexcept { return g_undoHooks; }

namespace {

/// Past this many notes without a taker the list is dropped and the epoch moves on.
constexpr std::size_t kMarkedRecordsLimit = std::size_t{1} << 20;

std::mutex g_markedMutex;
MarkedRecords g_marked;

}  // namespace

void NoteMarkedRecord(PoolItemHeader* record) noexcept {
  std::lock_guard lock(g_markedMutex);
  // At the limit the older notes are lost but the new record is still noted; the raised epoch
  // tells readers that the list is incomplete.
  if (g_marked.records.size() >= kMarkedRecordsLimit) {
    g_marked.records.clear();
    ++g_marked.overflowEpoch;
  }
  try {
    g_marked.records.push_back(record);
  } catch (...) {
    // Running out of memory must not escape a noexcept function, so it is handled like an
    // overflow, which also covers the record that could not be added.
    g_marked.records.clear();
    ++g_marked.overflowEpoch;
  }
}

void TakeMarkedRecords(MarkedRecords& into) {
  std::lock_guard lock(g_markedMutex);
  into.records.clear();
  // The swap hands over the notes and leaves the caller's emptied buffer for the next ones, so its
  // capacity is reused. The epoch is a running total and is not reset, so callers compare it with
  // the value they had before.
  std::swap(into.records, g_marked.records);
  into.overflowEpoch = g_marked.overflowEpoch;
}

// ---- node ---------------------------------------------------------------------------------

void maNode::BeforeChange() {
  if ((flags & kFlagDocument) && g_undoHooks.saveNode) g_undoHooks.saveNode(this);
}

void maNode::CopyFrom(const maNode& source) {
  BeforeChange();
  CopyHeader(*this, source, kNodeCopyMask);
  if (source.IsFreeSlot()) return;
  label = source.label;
  work = source.work;
  x = source.x;
  y = source.y;
  spacing = source.spacing;
  first = source.first;
}

// Needed when a node record has taken over a ring whose members name another record. Only members
// that name a different node are saved and changed.
void maNode::BindRing() {
  if (!first) return;
  if (flags & kNodeIsolated) {
    maArea* a = PointArea();
    if (a->start != this) {
      a->BeforeChange();
      a->start = this;
    }
    if ((a->flags & (kAreaPoint | kAreaNoInterior)) != (kAreaPoint | kAreaNoInterior)) {
      a->BeforeChange();
      a->flags |= kAreaPoint | kAreaNoInterior;
    }
    return;
  }
  ForEachRingTip(FirstTip(), [this](maTip* t) {
    maTip* twin = t->Twin();
    if (twin->node != this) {
      t->edge->BeforeChange();
      twin->node = this;
    }
    return true;
  });
}

bool maNode::IsLive(const maNode* node) noexcept {
  if (!node || node->IsFreeSlot() || !node->first) return false;
  // For an isolated node `first` is an area, so the flag has to be tested before the pointer is
  // read as a tip.
  if (node->flags & kNodeIsolated) return !node->PointArea()->IsFreeSlot();
  const maTip* t = node->FirstTip();
  return t->edge && !t->edge->IsFreeSlot();
}

bool maNode::HasFixedEdge() const noexcept {
  if ((flags & (kNodeIsolated | kFlagHidden)) || !first) return false;
  bool fixed = false;
  ForEachRingTip(FirstTip(), [&fixed](maTip* t) {
    if (t->edge->flags & kEdgeFixed) fixed = true;
    return !fixed;
  });
  return fixed;
}

void maNode::SetPos(float nx, float ny) {
  if (x == nx && y == ny) return;
  BeforeChange();
  x = nx;
  y = ny;
}

void maNode::SetSpacing(float s) {
  if (spacing == s) return;
  BeforeChange();
  spacing = s;
}

void maNode::SetLabel(std::int16_t l) {
  if (label == l) return;
  BeforeChange();
  label = l;
}

void maNode::SetFlags(std::uint16_t f) {
  if (flags == f) return;
  // Decides by the old flag word: a change that clears kFlagDocument is still saved, while one
  // that sets it is not.
  BeforeChange();
  flags = f;
}

// ---- edge ---------------------------------------------------------------------------------

maEdge::maEdge() noexcept {
  kind = kEntityEdge;
  for (std::uint32_t i = 0; i < 2; ++i) {
    tips[i].index = i;
    tips[i].edge = this;
  }
}

// Leaves radius, centre, label and the tips' links as they were, so a caller that needs them
// defined must set them, as a following CopyFrom does. Undo is not told.
void maEdge::Construct() noexcept {
  flags = 0;
  stamp = 0;
  kind = kEntityEdge;
  id = 0;
  innerCount = -1;
  work = 0;
  for (std::uint32_t i = 0; i < 2; ++i) {
    tips[i].index = i;
    tips[i].edge = this;
  }
  ReleaseQueue();
}

void maEdge::ReleaseQueue() noexcept { InnerNodeQueue().swap(innerQueue); }

void maEdge::BeforeChange() {
  if ((flags & kFlagDocument) && g_undoHooks.saveEdge) g_undoHooks.saveEdge(this);
}

void maEdge::CopyFrom(const maEdge& source, bool keepQueue) {
  BeforeChange();
  CopyHeader(*this, source, kEdgeCopyMask);
  if (source.IsFreeSlot() || &source == this) return;
  label = source.label;
  work = source.work;
  radius = source.radius;
  cx = source.cx;
  cy = source.cy;
  innerCount = source.innerCount;
  // Index and owner are left out, because a tip finds its twin through them and must stay within
  // its own edge.
  for (int i = 0; i < 2; ++i) {
    tips[i].next = source.tips[i].next;
    tips[i].node = source.tips[i].node;
    tips[i].area = source.tips[i].area;
  }
  // innerCount has been copied even when the queue is kept, so the caller must make the two agree.
  if (!keepQueue) innerQueue = source.innerQueue;
}

void maEdge::SetRadius(float r) {
  if (radius == r) return;
  BeforeChange();
  radius = r;
}

void maEdge::SetCentre(float x, float y) {
  if (cx == x && cy == y) return;
  BeforeChange();
  cx = x;
  cy = y;
}

void maEdge::SetInnerCount(std::int32_t n) {
  if (innerCount == n) return;
  BeforeChange();
  innerCount = n;
}

void maEdge::SetLabel(std::int16_t l) {
  if (label == l) return;
  BeforeChange();
  label = l;
}

void maEdge::SetFlags(std::uint16_t f) {
  if (flags == f) return;
  BeforeChange();
  flags = f;
}

maTip* TipLeaving(maEdge& e, const maNode* n) noexcept {
  // A tip's node is its target, so the tip leaving n is the one opposite. If both ends are n, tip
  // 0 is returned.
  if (e.tips[1].node == n) return &e.tips[0];
  if (e.tips[0].node == n) return &e.tips[1];
  return nullptr;
}

LooseEdge::LooseEdge(V2D<float> p, V2D<float> q, float r, std::optional<V2D<float>> centre) noexcept {
  nodes[0].x = p.x;
  nodes[0].y = p.y;
  nodes[1].x = q.x;
  nodes[1].y = q.y;
  // The tips point into this object's own nodes, which is why it cannot be copied.
  edge.tips[1].node = &nodes[0];
  edge.tips[0].node = &nodes[1];
  edge.radius = r;
  if (centre) {
    edge.cx = centre->x;
    edge.cy = centre->y;
  }
}

// ---- area ---------------------------------------------------------------------------------

void maArea::BeforeChange() {
  if ((flags & kFlagDocument) && g_undoHooks.saveArea) g_undoHooks.saveArea(this);
}

void maArea::CopyFrom(const maArea& source) {
  BeforeChange();
  CopyHeader(*this, source, kAreaCopyMask);
  // Past this point the area takes the source's links, but the loops around it are not relinked.
  if (source.IsFreeSlot()) return;
  label = source.label;
  work = source.work;
  container = source.container;
  prev = source.prev;
  next = source.next;
  start = source.start;
}

void maArea::SetLabel(std::int16_t l) {
  if (label == l) return;
  BeforeChange();
  label = l;
}

void maArea::SetFlags(std::uint16_t f) {
  if (flags == f) return;
  BeforeChange();
  flags = f;
}

void maArea::SetStart(void* s) {
  if (start == s) return;
  BeforeChange();
  start = s;
}

// Changes this one link only; the lists of the old and new container are left to the caller.
void maArea::SetContainer(maArea* c) {
  if (container == c) return;
  BeforeChange();
  container = c;
}

void maArea::SetPrev(maArea* p) {
  if (prev == p) return;
  BeforeChange();
  prev = p;
}

void maArea::SetNext(maArea* n) {
  if (next == n) return;
  BeforeChange();
  next = n;
}

// ---- label --------------------------------------------------------------------------------

void maLabel::BeforeChange() {
  if ((flags & kFlagDocument) && g_undoHooks.saveLabel) g_undoHooks.saveLabel(this);
}

void maLabel::CopyFrom(const maLabel& source) {
  BeforeChange();
  CopyHeader(*this, source, 0xFFFF);
  if (source.IsFreeSlot() || &source == this) return;
  const std::size_t n = strnlen(source.name, kNameChars);
  std::memcpy(name, source.name, n);
  // Clears the whole rest of the buffer, so no old characters remain. A full name of 16 leaves one
  // byte for the terminator.
  std::memset(name + n, 0, sizeof name - n);
}

}  // namespace ModelSpace
