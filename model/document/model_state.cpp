/*
 * Records what an operation changes in a document and plays it back for undo and redo. The save
 * routines run before a record changes; they stamp it with the operation number and pass it to the
 * recording document, whose open entry keeps either a full copy or, for selection-only operations,
 * a pointer. An entry must be constructed before its operation changes anything, since it captures
 * the document members and pool states at that moment. Undo fills the redo side while it restores
 * the undo side, so Redo depends on an earlier Undo. Both run in a fixed order, because
 * visibility, attributes and notices depend on which records have already been put back.
 */
#include "model/document/model_state.h"

#include <algorithm>
#include <type_traits>

#include "model/attributes/attributes.h"
#include "model/document/model_doc.h"
#include "model/records/area_cache.h"
#include "model/undo/undo_recording.h"

namespace ModelSpace {

namespace {

// Keeps just the flags and the pool link of a dead slot, whose other fields hold no live record.
// The image gets kFlagFree, which ImageLive later reads, and loses kFlagDocument, which the
// restore sets again.
template <class R>
void CaptureDeadHeader(R& image, const R& source, std::uint16_t mask) {
  image.flags = static_cast<std::uint16_t>((source.flags & mask & ~kFlagDocument) | kFlagFree);
  image.poolLink = source.poolLink;
}

// Asks about the saved copy, not the slot: an edge the operation created has a dead image but a
// live slot until undo has run.
bool ImageLive(const PoolItemHeader& image) { return !(image.flags & kFlagFree); }

// Transient marks of a restore: an edge visible before it, a node whose spacing changed, an
// edge already told about its node.
constexpr std::uint16_t kEdgeWasVisible = 0x0008;
// Set by NodeRestore::NotifyKept, then read and cleared by NotifyMovedNodeEdges at the end of the
// same undo or redo.
constexpr std::uint16_t kNodeChangedMark = 0x2000;
constexpr std::uint16_t kEdgeToldMark = 0x1000;

// Keeps the low 16 bits, reinterpreted as signed: 7 gives 7, 40,000 gives -25,536, and 65,543
// gives 7 again. Equal stamps therefore do not prove equal operation numbers.
std::int16_t Stamp16(std::int64_t n) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF)); }

}  // namespace

// ---- record copies -------------------------------------------------------------------------

void MacroNodeUnlinked::Capture(const maNode& source, const MemPool& pool) {
  // The constness is dropped because the restore later writes the copy back through this address.
  origin = const_cast<maNode*>(&source);
  if (!pool.IsDead(&source)) record.CopyFrom(source);
  else CaptureDeadHeader(record, source, kNodeCopyMask);
  // Set here for both branches, as the dead branch fills just the flags and the link.
  record.stamp = source.stamp;
  record.id = source.id;
}

// Works as for nodes, with the edge's own flag mask for a dead slot.
void MacroEdgeUnlinked::Capture(const maEdge& source, const MemPool& pool) {
  origin = const_cast<maEdge*>(&source);
  if (!pool.IsDead(&source)) record.CopyFrom(source);
  else CaptureDeadHeader(record, source, kEdgeCopyMask);
  record.stamp = source.stamp;
  record.id = source.id;
}

void MacroAreaUnlinked::Capture(const maArea& source, const MemPool& pool) {
  origin = const_cast<maArea*>(&source);
  if (!pool.IsDead(&source)) record.CopyFrom(source);
  else CaptureDeadHeader(record, source, 0xFFFF);
  if (pool.IsDead(&source)) record.flags = static_cast<std::uint16_t>(record.flags & kAreaCopyMask);
  record.stamp = source.stamp;
  record.id = source.id;
}

// Same scheme without an id; the restore leaves ids out for labels too.
void LabelUnlinked::Capture(const maLabel& source, const MemPool& pool) {
  origin = const_cast<maLabel*>(&source);
  if (!pool.IsDead(&source)) record.CopyFrom(source);
  else CaptureDeadHeader(record, source, 0xFFFF);
  record.stamp = source.stamp;
}

// Identifies the group by name rather than by address, so Restore can look it up again or create
// it.
void AttributeSnapshot::Capture(const AttributeGroup& group) {
  name = group.Name();
  data = group.TakeImage();
}

// Replaces the group's values completely. When the snapshot holds no data the group ends up empty.
// Both captures must come before DestroyAllValues, which removes what they read.
void AttributeSnapshot::Restore(AttributableModel& store, AttributeSnapshot* redo) {
  AttributeGroup* group = store.GetOrCreateGroup(name);
  if (redo) redo->Capture(*group);
  SaveAttributeForUndo(*group);
  group->DestroyAllValues();
  if (data) {
    kv::base::MemFile bytes(1024);
    AttributeGroup::WriteImage(*data, bytes);
    // Writing leaves the position behind the image, and loading reads from the current position.
    bytes.SeekToBegin();
    group->LoadValues(bytes);
  }
  // Needed on the empty path as well, since the old index would still describe the destroyed
  // values.
  group->RebuildIndex();
}

// ---- snapshot routines ---------------------------------------------------------------------

namespace {

// Common test and stamp of the four record kinds; true when the record is to be recorded.
bool TakeStamp(PoolItemHeader& record, UndoRecorder*& doc) {
  // Handed back through the reference, so the caller records into the same document that was
  // tested here.
  doc = CurrentRecordingDocument();
  if (!doc || !doc->IsRecordingEntry()) return false;
  // Records without the document flag, such as detached copies, are not part of the undo history.
  if (!(record.flags & kFlagDocument)) return false;
  const std::int16_t n = Stamp16(CurrentOperationNumber());
  if (doc->IsSelectionOnlyEntry()) {
    const std::int16_t minus = static_cast<std::int16_t>(-static_cast<int>(n));
    // Alternates between -n and 0 and reports true each time. With n = 7, three flips stamp -7, 0,
    // -7 and list the pointer three times; undo then flips three times, which has the net effect
    // of one flip.
    record.stamp = record.stamp == minus ? 0 : minus;
    return true;
  }
  // A matching 16-bit stamp may be left from an operation 65,536 numbers back: the entry's own
  // set of copied records decides.
  if (record.stamp == n && doc->WasRecorded(&record)) return false;
  // The stamp is still the old one here. The caller sets it after the copy is taken.
  return true;
}

}  // namespace

// The change is noted even when nothing gets recorded, for instance when the record was already
// copied in this operation. The stamp is read before TakeStamp, which overwrites it for
// selection-only entries.
void SaveNodeForUndo(maNode* node) {
  if (UndoRecorder* r = CurrentRecordingDocument()) r->NoteNodeChange(node);
  else NoteUntrackedChange();
  UndoRecorder* doc = nullptr;
  const std::int16_t before = node->stamp;
  if (!TakeStamp(*node, doc)) return;
  const std::int16_t stamp = node->stamp;
  node->stamp = before;  // the copy keeps the stamp from before the operation
  doc->RecordNode(node);
  // Written after the copy, so the next call in this operation finds a matching stamp and skips
  // the record. A selection-only entry keeps the value TakeStamp chose.
  node->stamp = doc->IsSelectionOnlyEntry() ? stamp : Stamp16(CurrentOperationNumber());
}

// Follows the same steps as SaveNodeForUndo: note the change, test, put the old stamp back for the
// copy, then stamp.
void SaveEdgeForUndo(maEdge* edge) {
  if (UndoRecorder* r = CurrentRecordingDocument()) r->NoteEdgeChange(edge);
  else NoteUntrackedChange();
  UndoRecorder* doc = nullptr;
  const std::int16_t before = edge->stamp;
  if (!TakeStamp(*edge, doc)) return;
  const std::int16_t stamp = edge->stamp;
  edge->stamp = before;
  doc->RecordEdge(edge);
  edge->stamp = doc->IsSelectionOnlyEntry() ? stamp : Stamp16(CurrentOperationNumber());
}

// Same protocol again; the old stamp must be in place while RecordArea copies the record.
void SaveAreaForUndo(maArea* area) {
  if (UndoRecorder* r = CurrentRecordingDocument()) r->NoteAreaChange(area);
  else NoteUntrackedChange();
  UndoRecorder* doc = nullptr;
  const std::int16_t before = area->stamp;
  if (!TakeStamp(*area, doc)) return;
  const std::int16_t stamp = area->stamp;
  area->stamp = before;
  doc->RecordArea(area);
  area->stamp = doc->IsSelectionOnlyEntry() ? stamp : Stamp16(CurrentOperationNumber());
}

// Has no selection-only case: a label is copied whole in either kind of entry. The copy is taken
// before stamping, so it holds the earlier stamp.
void SaveLabelForUndo(maLabel* label) {
  UndoRecorder* doc = CurrentRecordingDocument();
  if (!doc || !doc->IsRecordingEntry() || !(label->flags & kFlagDocument)) return;
  const std::int16_t n = Stamp16(CurrentOperationNumber());
  if (label->stamp == n && doc->WasRecorded(label)) return;
  doc->RecordLabel(label);
  label->stamp = n;
}

// Each call passes the same four functions, so it does not matter which document installs them
// last.
void InstallRecordUndoHooks() {
  RecordUndoHooks hooks;
  hooks.saveNode = &SaveNodeForUndo;
  hooks.saveEdge = &SaveEdgeForUndo;
  hooks.saveArea = &SaveAreaForUndo;
  hooks.saveLabel = &SaveLabelForUndo;
  SetRecordUndoHooks(hooks);
}

// ---- the entry -----------------------------------------------------------------------------

ModelState::ModelState(CModelDocImpl* document, std::unique_ptr<UndoableOperation> operation, std::int64_t number)
    : document_(document), operation_(std::move(operation)), number_(number) {
  // These captures describe the state that undo returns to. The pool states are needed besides the
  // record copies because the operation may take or free slots.
  before_ = std::make_unique<ModelDocState>(ModelDocState::Capture(document));
  undo_.nodes.saved = document->GetNodePool().GetState();
  undo_.edges.saved = document->GetEdgePool().GetState();
  undo_.areas.saved = document->GetAreaPool().GetState();
  undo_.labels.saved = document->GetLabelPool().GetState();
}

// Defined here because destroying the ModelDocState pointers needs the complete type, which the
// header only forward-declares.
ModelState::~ModelState() = default;

// The save routines compare and stamp with the current number, so it has to be this entry's number
// while changes are recorded into it.
void ModelState::Activate() const { SetCurrentOperationNumber(number_); }

namespace {

/// A record about to change: a selection-only operation keeps its pointer to flip back,
/// any other a copy of the whole record.
template <class Record, class Copy>
void RecordChange(Record* record, bool selectionOnly, std::vector<Record*>& toggled, PoolIncrement<Copy>& copies,
                  const MemPool& pool, std::unordered_set<const void*>& recorded) {
  // Pointers are not entered in recorded_, so Holds answers false for a record that was merely
  // flipped.
  if (selectionOnly) {
    toggled.push_back(record);
    return;
  }
  // The element is created in place and then filled, which avoids moving a whole record. The deque
  // also never relocates existing copies as it grows.
  copies.list.emplace_back().Capture(*record, pool);
  recorded.insert(record);
}

}  // namespace

void ModelState::AddNode(maNode* node) {
  RecordChange(node, operation_->IsSelectionOnly(), undo_.nodePointers, undo_.nodes, document_->GetNodePool(), recorded_);
}

void ModelState::AddEdge(maEdge* edge) {
  RecordChange(edge, operation_->IsSelectionOnly(), undo_.edgePointers, undo_.edges, document_->GetEdgePool(), recorded_);
}

void ModelState::AddArea(maArea* area) {
  RecordChange(area, operation_->IsSelectionOnly(), undo_.areaPointers, undo_.areas, document_->GetAreaPool(), recorded_);
}

// Copies the label whatever the operation is, unlike the three record kinds above.
void ModelState::AddLabel(maLabel* label) {
  undo_.labels.list.emplace_back().Capture(*label, document_->GetLabelPool());
  recorded_.insert(label);
}

void ModelState::AddAttributeGroup(const AttributeGroup& group) {
  // The first call for a name takes the values. Later calls find data present and leave it, so the
  // snapshot stays at the state before the first change.
  AttributeSnapshot& s = undo_.attributes[group.Name()];
  if (!s.data) s.Capture(group);
}

// EdgeRestore::Take reads this mark later. Visibility has to be fixed now, because the document
// members and the nodes are replaced before the edge pass starts.
void ModelState::MarkEdgeVisibility(UndoSide& side) {
  CMaEdgePool& pool = document_->GetEdgePool();
  for (MacroEdgeUnlinked& copy : side.edges.list) {
    auto* e = static_cast<maEdge*>(copy.origin);
    // A dead edge needs no mark, as Take reports it as not shown.
    if (pool.IsDead(e)) continue;
    if (IsVisibleEdge(e)) e->flags |= kEdgeWasVisible;
    else e->flags &= static_cast<std::uint16_t>(~kEdgeWasVisible);
  }
}

void ModelState::UndoContext() {
  // Captured at the first undo, when the operation is complete, and reused by later undos.
  if (!after_) after_ = std::make_unique<ModelDocState>(ModelDocState::Capture(document_));
  ModelDocState::Restore(*document_, *before_);
}

void ModelState::RedoContext() {
  // Does nothing when the entry has never been undone.
  if (after_) ModelDocState::Restore(*document_, *after_);
}

bool ModelState::HoldsOnlySideChanges() const {
  const auto none = [](const UndoSide& s) {
    return s.nodes.list.empty() && s.edges.list.empty() && s.areas.list.empty() && s.labels.list.empty() &&
           s.attributes.empty() && s.nodePointers.empty() && s.edgePointers.empty() && s.areaPointers.empty();
  };
  // An entry with no changes at all is not covered: it takes the full path and still restores the
  // document members.
  return !side_.empty() && none(undo_) && none(redo_);
}

void ModelState::Undo() {
  if (HoldsOnlySideChanges()) {
    // Side changes go back last to first, since a later one may build on an earlier one: made A,
    // B; undone B, A; redone A, B.
    for (auto it = side_.rbegin(); it != side_.rend(); ++it) (*it)->Undo(*document_);
    return;
  }
  // The redo copies of the attribute groups are taken while the records are still those the
  // copies refer to (by pool ordinal): records the operation made are free slots after the
  // restore, and a copy taken then would lose their values.
  CaptureAttributes(undo_, redo_);
  // Must precede UndoContext and the record restore, both of which can alter what counts as
  // visible.
  MarkEdgeVisibility(undo_);
  UndoContext();
  RestoreRecords(undo_, &redo_);
  // Comes after the records, because attribute values refer to them by pool ordinal and need their
  // slots live again.
  RestoreAttributes(undo_);
  FlipToggles(undo_, &redo_);
  NotifyMovedNodeEdges();
  for (auto it = side_.rbegin(); it != side_.rend(); ++it) (*it)->Undo(*document_);
}

// Replays what Undo left in redo_ and after_. It captures nothing, because undo_ still holds the
// other side.
void ModelState::Redo() {
  if (HoldsOnlySideChanges()) {
    for (auto& change : side_) change->Redo(*document_);
    return;
  }
  MarkEdgeVisibility(redo_);
  RedoContext();
  // Flips precede the record restore here, the reverse of their order in Undo.
  FlipToggles(redo_, nullptr);
  RestoreRecords(redo_, nullptr);
  RestoreAttributes(redo_);
  NotifyMovedNodeEdges();
  for (auto& change : side_) change->Redo(*document_);
}

// ---- restoring records ---------------------------------------------------------------------

namespace {

// What differs between the record kinds when their saved copies go back: the part of the
// undo side, the pool, the state before the copy that the notices compare with, how a record
// comes back to life or goes, and the notices of a record that stays shown.
struct NodeRestore {
  using Record = maNode;
  // Compiles in the notice steps of RestoreRecords, which call LeavesFirst, Settle and NotifyKept.
  static constexpr bool kNotices = true;
  struct Before {
    bool shown;  ///< visible before the restore
    float x, y, spacing;
    std::uint16_t flags;
  };
  static PoolIncrement<MacroNodeUnlinked>& Of(UndoSide& side) { return side.nodes; }
  static CMaNodePool& Pool(CModelDocImpl& d) { return d.GetNodePool(); }
  static void Note(CModelDocImpl& d, maNode* r) { d.NoteNodeChange(r); }
  // Copies the values out, because the record is overwritten before they are compared. A dead slot
  // yields zeros and counts as not shown.
  static Before Take(const maNode* r, bool live) {
    if (!live) return {false, 0, 0, 0, 0};
    return {IsVisibleNode(r), r->x, r->y, r->spacing, static_cast<std::uint16_t>(r->flags)};
  }
  // True when a shown node is about to die or become invisible, so observers are told while the
  // old record is still intact.
  static bool LeavesFirst(const Before& b, const maNode& copy, bool, bool cLive) {
    return b.shown && (!cLive || !IsVisibleNode(&copy));
  }
  // Resets the header of a slot coming back to life; CopyFrom then fills in the saved values.
  static void Revive(maNode* r) {
    r->flags = 0;
    r->stamp = 0;
    r->kind = kEntityNode;
    r->id = 0;
    r->work = 0;
  }
  static void Release(maNode*) {}
  static bool Settle(CModelDocImpl&, CMaNodePool&, maNode* r, const Before&) { return IsVisibleNode(r); }
  // Reports actual differences. If x and y stay the same and spacing goes from 0.5 to 0.2, Changed
  // is sent but not Moved.
  static void NotifyKept(CMaNodePool& pool, maNode* r, const Before& b, const maNode& copy) {
    using C = ChangeNotifier<maNode>;
    if (b.x != copy.x || b.y != copy.y) pool.NotifyChange(r, C::Moved);
    if (b.spacing != copy.spacing || ((b.flags ^ copy.flags) & kNodeOwnSpacing)) {
      pool.NotifyChange(r, C::Changed);
      r->flags |= kNodeChangedMark;  // the node's mark: its edges are told afterwards
    }
  }
  static void Finish(CModelDocImpl&) {}
};

struct EdgeRestore {
  using Record = maEdge;
  static constexpr bool kNotices = true;
  struct Before {
    bool shown;  ///< marked visible before the restore
    std::uint16_t flags;
  };
  static PoolIncrement<MacroEdgeUnlinked>& Of(UndoSide& side) { return side.edges; }
  static CMaTipEdgePool& Pool(CModelDocImpl& d) { return d.GetEdgePool(); }
  static void Note(CModelDocImpl& d, maEdge* r) { d.NoteEdgeChange(r); }
  static Before Take(const maEdge* r, bool live) {
    if (!live) return {false, 0};
    return {(r->flags & kEdgeWasVisible) != 0, static_cast<std::uint16_t>(r->flags)};
  }
  // Covers only an edge that dies. One that stays live but becomes invisible is reported by Settle
  // after the copy.
  static bool LeavesFirst(const Before& b, const maEdge&, bool rLive, bool cLive) {
    return rLive && !cLive && b.shown;
  }
  // Edges are constructed and destroyed in place in their pool slot, unlike nodes, whose header
  // fields are simply reset.
  static void Revive(maEdge* r) { maEdge::ConstructAt(r); }
  static void Release(maEdge* r) { maEdge::DestroyAt(r); }
  static bool Settle(CModelDocImpl&, CMaTipEdgePool& pool, maEdge* r, const Before& b) {
    if (IsVisibleEdge(r)) return true;
    if (b.shown) pool.NotifyChange(r, ChangeNotifier<maEdge>::Leaves);
    return false;
  }
  // Sends both notices without comparing values, so observers may be told of an edge that looks
  // the same.
  static void NotifyKept(CMaTipEdgePool& pool, maEdge* r, const Before&, const maEdge&) {
    pool.NotifyChange(r, ChangeNotifier<maEdge>::Moved);
    pool.NotifyChange(r, ChangeNotifier<maEdge>::Changed);
  }
  static void Finish(CModelDocImpl&) {}
};

struct AreaRestore {
  using Record = maArea;
  static constexpr bool kNotices = true;
  struct Before {
    bool shown;  ///< announced before the restore
    std::uint16_t flags;
  };
  static PoolIncrement<MacroAreaUnlinked>& Of(UndoSide& side) { return side.areas; }
  static CMaAreaPool& Pool(CModelDocImpl& d) { return d.GetAreaPool(); }
  static void Note(CModelDocImpl& d, maArea* r) { d.NoteAreaChange(r); }
  static Before Take(const maArea* r, bool live) {
    if (!live) return {false, 0};
    return {IsAnnouncedArea(r), static_cast<std::uint16_t>(r->flags)};
  }
  static bool LeavesFirst(const Before& b, const maArea& copy, bool, bool cLive) {
    return b.shown && (!cLive || !IsAnnouncedArea(&copy));
  }
  // A live area holds a cache taken from the shared store, so a revived one must get its own
  // before it is used.
  static void Revive(maArea* r) {
    maAreaCache* cache = TakeAreaCache();
    r->flags = 0;
    r->stamp = 0;
    r->kind = kEntityArea;
    r->id = 0;
    r->cache = cache;
  }
  // Gives the cache back and clears the pointer, so the dead slot does not refer to a cache that
  // another area may take.
  static void Release(maArea* r) {
    ReturnAreaCache(r->cache);
    r->cache = nullptr;
  }
  // The cache was computed from the replaced contents and is cleared first. A meshed area is
  // remeshed even when it is not announced, because that happens before the visibility test.
  static bool Settle(CModelDocImpl& d, CMaAreaPool&, maArea* r, const Before&) {
    if (r->cache) ClearAreaCache(r->cache, false);
    if (r->flags & kAreaMeshed) d.RemeshRestoredArea(r);
    return IsAnnouncedArea(r);
  }
  static void NotifyKept(CMaAreaPool& pool, maArea* r, const Before&, const maArea&) {
    pool.NotifyChange(r, ChangeNotifier<maArea>::Moved);
    pool.NotifyChange(r, ChangeNotifier<maArea>::Changed);
  }
  // Counted once after the area pass, when the remeshing is finished.
  static void Finish(CModelDocImpl& d) { d.meshNodeCount = d.CountMeshNodes(); }
};

// Lacks LeavesFirst, Settle and NotifyKept. This compiles because the code that calls them is
// discarded when kNotices is false.
struct LabelRestore {
  using Record = maLabel;
  static constexpr bool kNotices = false;  // labels are told through the label events
  struct Before {
    bool shown;
    std::uint16_t flags;
  };
  static PoolIncrement<LabelUnlinked>& Of(UndoSide& side) { return side.labels; }
  static CLabelPool& Pool(CModelDocImpl& d) { return d.GetLabelPool(); }
  static void Note(CModelDocImpl&, maLabel*) {}
  static Before Take(const maLabel*, bool) { return {false, 0}; }
  static void Revive(maLabel* r) {
    r->flags = 0;
    r->stamp = 0;
    std::fill(std::begin(r->name), std::end(r->name), '\0');
  }
  static void Release(maLabel*) {}
  static void Finish(CModelDocImpl&) {}
};

}  // namespace

// Puts one record kind back. For a node the operation created, undo finds a live slot and a dead
// image: it captures the node for redo, sends Leaves and releases it. Redo meets the opposite
// case, revives the slot and sends Enters.
template <class Kind>
void ModelState::RestoreRecords(UndoSide& from, UndoSide* capture) {
  using Record = typename Kind::Record;
  auto& pool = Kind::Pool(*document_);
  if (capture) {
    // Cleared on each undo, so repeated undo and redo do not pile up copies. The pool state is
    // taken before any slot changes.
    Kind::Of(*capture).list.clear();
    Kind::Of(*capture).saved = pool.GetState();
  }
  auto& saved = Kind::Of(from);
  for (auto& copy : saved.list) {
    auto* r = static_cast<Record*>(copy.origin);
    Kind::Note(*document_, r);
    const bool rLive = !pool.IsDead(r);
    const bool cLive = ImageLive(copy.record);
    // Must come before the first write to the record, or redo would get the restored values.
    if (capture) Kind::Of(*capture).list.emplace_back().Capture(*r, pool);
    const typename Kind::Before before = Kind::Take(r, rLive);
    if constexpr (Kind::kNotices) {
      if (Kind::LeavesFirst(before, copy.record, rLive, cLive)) pool.NotifyChange(r, ChangeNotifier<Record>::Leaves);
    }
    if (!rLive && cLive) Kind::Revive(r);
    else if (rLive && !cLive) Kind::Release(r);
    r->flags |= kFlagDocument;
    r->CopyFrom(copy.record);
    if constexpr (!std::is_same_v<Record, maLabel>) r->id = copy.record.id;
    r->stamp = copy.record.stamp;
    // The image of a dead slot lacks this flag, and the save routines ignore records without it.
    r->flags |= kFlagDocument;
    if constexpr (Kind::kNotices) {
      using C = ChangeNotifier<Record>;
      // Dead or hidden records end here. Settle has side effects and runs only for live images.
      if (!cLive || !Kind::Settle(*document_, pool, r, before)) continue;
      if (!rLive || !before.shown) pool.NotifyChange(r, C::Enters);
      else Kind::NotifyKept(pool, r, before, copy.record);
      // The exclusive-or isolates a differing selected bit. A record that was dead before is left
      // out, since it has no earlier selection to compare.
      if (rLive && ((before.flags ^ copy.record.flags) & kFlagSelected)) pool.NotifyChange(r, C::SelectionChanged);
    }
  }
  // Restored after the loop, which asks the pool whether slots are dead and needs the answers from
  // before the restore.
  if (saved.saved) pool.RestoreState(*saved.saved);
  Kind::Finish(*document_);
}

// The area pass may remesh, so the nodes and edges have to be back by then.
void ModelState::RestoreRecords(UndoSide& from, UndoSide* capture) {
  RestoreRecords<NodeRestore>(from, capture);
  RestoreRecords<EdgeRestore>(from, capture);
  RestoreRecords<AreaRestore>(from, capture);
  RestoreRecords<LabelRestore>(from, capture);
}

// Covers just the groups the undo side holds; other groups were not changed by this entry.
void ModelState::CaptureAttributes(const UndoSide& from, UndoSide& capture) {
  AttributableModel& store = document_->Attributes();
  capture.attributes.clear();
  for (const auto& [name, snapshot] : from.attributes) {
    AttributeSnapshot& redo = capture.attributes[name];
    redo.name = name;
    redo.Capture(*store.GetOrCreateGroup(name));
  }
}

void ModelState::RestoreAttributes(UndoSide& from) {
  AttributableModel& store = document_->Attributes();
  // No redo target is passed, because CaptureAttributes has already taken the present values.
  for (auto& [name, snapshot] : from.attributes) snapshot.Restore(store, nullptr);
}

// A flip undoes itself, so the same pointers serve both directions. The two sides must be
// different objects, since the capture lists are cleared before the source lists are read.
void ModelState::FlipToggles(UndoSide& from, UndoSide* capture) {
  if (capture) {
    capture->nodePointers.clear();
    capture->edgePointers.clear();
    capture->areaPointers.clear();
  }
  for (maNode* n : from.nodePointers) {
    operation_->FlipNodeSelection(n);
    if (IsVisibleNode(n)) document_->UpdateAllViews(nullptr, 45, kv::doc::HintObject::Of(n));
    if (capture) capture->nodePointers.push_back(n);
  }
  for (maEdge* e : from.edgePointers) {
    operation_->FlipEdgeSelection(e);
    if (IsVisibleEdge(e)) document_->UpdateAllViews(nullptr, 50, kv::doc::HintObject::Of(e));
    if (capture) capture->edgePointers.push_back(e);
  }
  for (maArea* a : from.areaPointers) {
    operation_->FlipAreaSelection(a);
    if (IsAnnouncedArea(a)) document_->UpdateAllViews(nullptr, 55, kv::doc::HintObject::Of(a));
    if (capture) capture->areaPointers.push_back(a);
  }
}

// Tells edges about nodes whose spacing changed. It has to run after the record passes, because it
// follows links between edges and nodes that must already be restored.
void ModelState::NotifyMovedNodeEdges() {
  CMaEdgePool& edges = document_->GetEdgePool();
  CMaNodePool& nodes = document_->GetNodePool();
  typename CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(edges); e; e = ec.Next()) {
    if (e->flags & kFlagHidden) continue;
    maNode* first = e->FirstNode();
    maNode* second = e->SecondNode();
    maEdge* candidate = nullptr;
    if (first && (first->flags & kNodeChangedMark)) {
      candidate = e;
    } else if (first && second && (second->flags & kNodeChangedMark)) {
      // The tips are resolved in a local copy, leaving the edge itself unchanged. The edge to tell
      // is the neighbour after its first tip, if there is one.
      maEdge copy;
      e->ResolvedCopyWithTips(copy);
      candidate = copy.tips[0].next ? copy.tips[0].next->edge : nullptr;
    }
    // One edge can be a candidate both for itself and through a neighbour; the mark limits it to
    // one notice.
    if (candidate && !(candidate->flags & kEdgeToldMark)) {
      edges.NotifyChange(candidate, ChangeNotifier<maEdge>::Changed);
      candidate->flags |= kEdgeToldMark;
    }
  }
  // The marks are cleared in a separate pass, since an edge visited later may still need to see
  // them. Left set, they would suppress notices at the next undo or redo.
  for (maEdge* e = ec.First(edges); e; e = ec.Next()) e->flags &= static_cast<std::uint16_t>(~kEdgeToldMark);
  typename CMaNodePool::Cursor nc;
  // Otherwise the next undo or redo would report these nodes' edges again without a spacing
  // change.
  for (maNode* n = nc.First(nodes); n; n = nc.Next()) n->flags &= static_cast<std::uint16_t>(~kNodeChangedMark);
}

}  // namespace ModelSpace
