/*
 * Keeps a 2D model document's records, undo history, extent and view notices in step, and forwards
 * label events for a 3D document. An edit opens a history entry in DoOperation(), the Record
 * methods store its records there, and EndOperation() runs the operation's AfterExecute() and
 * clears leftover marks. Undo and redo walk the same entries backwards and forwards, then refresh
 * views, extent and attribute store. Meshing, refinement and replay are reached through optional
 * callbacks in services_. The undo depth setting, the audit level, the list of live documents and
 * the automation context are shared by all documents.
 */
#include "model/document/model_doc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "model/document/model_lifecycle.h"
#include "model/records/area_cache.h"
#include "model/records/walks.h"
#include "model/document/edit_operations.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/application.h"
#include "platform/doc/view.h"
#include "kit/format/length_units.h"
#include "res/kelvane.h"

namespace ModelSpace {

namespace {

constexpr kv::doc::CommandId kCmdUndo = 57643;
constexpr kv::doc::CommandId kCmdRedo = 57644;
constexpr kv::doc::CommandId kCmdPropertiesRefresh = 32971;

// A document takes its depth from here when it is constructed, so a later change reaches only new
// documents. The value stays within 0 to UndoHistory::kSlots, and at 0 DoOperation() records
// nothing.
int g_undoDepthSetting = UndoHistory::kSlots;

void PostPropertiesRefresh() {
  if (auto* app = kv::doc::Application::Current()) app->PostCommand(nullptr, kCmdPropertiesRefresh);
}

void ShowIdleStatus() {
  // The status bar belongs to the shell; the engine has nothing to show it on.
}

const std::u16string kHeights = u"Heights";

}  // namespace

SelectionContext& AutomationContext() {
  // One instance serves every document, so setting automationBatch on it changes what IsBatching()
  // answers for each document with an open batch.
  static SelectionContext context;
  return context;
}

int LengthUnitIndexOf(double unitsPerMetre) {
  // A factor matches when its product with unitsPerMetre is within 0.001 of 1: 1000 units per
  // metre times a factor of 0.001 gives 1. The first match wins, and -1 means that no unit fits.
  for (int i = 0; i < kLengthUnitCount; ++i)
    if (std::fabs(unitsPerMetre * LengthUnitFactors[i] - 1.0) < 0.001) return i;
  return -1;
}

double LengthUnitFactor(int index) { return ::LengthUnitFactor(index); }

double ToleranceOfRect(const RectF& r) {
  // The tolerance scales with the farther of the two corners from the origin, because float
  // coordinates get coarser with size. For corners (0, 0) and (3, 4) the larger distance is 5,
  // giving 25 / 4194304, about 0.000006.
  const double a = std::hypot(static_cast<double>(r.left), static_cast<double>(r.top));
  const double b = std::hypot(static_cast<double>(r.right), static_cast<double>(r.bottom));
  return 5.0 * std::ldexp(1.0, -22) * std::max(a, b);
}

TypedLabelEvent TypedLabelEvent::Make(const std::string& labelName, int kind, int type) {
  TypedLabelEvent e;
  // strncpy writes no terminator when the name has 16 characters or more, so name[16] is set by
  // hand; anything beyond 16 is cut.
  std::strncpy(e.name, labelName.c_str(), 16);
  e.name[16] = '\0';
  e.kind = kind;
  e.type = type;
  return e;
}

// ---- ModelDocState -------------------------------------------------------------------------

ModelDocState ModelDocState::Capture(const CModelDocImpl* d) {
  ModelDocState s;
  if (!d) return s;
  s.meshNodeCount = d->meshNodeCount;
  s.tolerance = d->tolerance_;
  s.format = d->format_;
  s.spacingOutOfDate = d->spacingOutOfDate;
  s.batchOpen = d->batchOpen;
  s.modified = d->IsModified() ? 1 : 0;
  std::copy(std::begin(d->viewSelectionCounts), std::end(d->viewSelectionCounts), s.viewSelectionCounts);
  std::copy(std::begin(d->automationSelectionCounts), std::end(d->automationSelectionCounts), s.automationSelectionCounts);
  s.rect = d->GetModelRect();
  return s;
}

void ModelDocState::Restore(CModelDocImpl& d, const ModelDocState& s) {
  d.meshNodeCount = s.meshNodeCount;
  d.tolerance_ = s.tolerance;
  d.format_ = s.format;
  d.spacingOutOfDate = s.spacingOutOfDate;
  d.batchOpen = s.batchOpen;
  std::copy(std::begin(s.viewSelectionCounts), std::end(s.viewSelectionCounts), d.viewSelectionCounts);
  std::copy(std::begin(s.automationSelectionCounts), std::end(s.automationSelectionCounts), d.automationSelectionCounts);
  static_cast<CModelDocBase&>(d).SetModifiedFlag(s.modified != 0);
  d.UpdateExtent(s.rect);
}

// ---- CModelDocBase -------------------------------------------------------------------------

// File Save of a model writes its file but keeps its path (a copy).
CModelDocBase::CModelDocBase() { SetSaveCopy(true); }
CModelDocBase::~CModelDocBase() = default;

// ---- CModelDocImpl: construction -----------------------------------------------------------

void CModelDocImpl::SetUndoDepthSetting(int depth) { g_undoDepthSetting = std::clamp(depth, 0, UndoHistory::kSlots); }
int CModelDocImpl::UndoDepthSetting() { return g_undoDepthSetting; }

namespace {

/// The model documents alive, to tell the mark notes of another document from stale ones.
std::vector<CModelDocImpl*>& LiveModelDocuments() {
  static std::vector<CModelDocImpl*> documents;
  return documents;
}

/// Whether the address is the start of a slot of the pool (a note may point anywhere).
bool IsSlotOf(const MemPool& pool, const void* record) {
  // The index is turned back into an address and compared, so a pointer into the middle of a
  // record cannot pass for the record.
  const int i = pool.IndexOf(record);
  return i >= 0 && pool.GetAt(i) == record;
}

/// Whether the address is a record slot of one of the document's pools.
bool HoldsRecord(CModelDocImpl& d, const PoolItemHeader* record) {
  return IsSlotOf(d.GetNodePool(), record) || IsSlotOf(d.GetEdgePool(), record) || IsSlotOf(d.GetAreaPool(), record);
}

/// Drops the mark notes that name no record of a live document (a document gone, a copy) and
/// returns the notes' overflow epoch.
std::uint64_t KeepNotesOfLiveDocuments() {
  MarkedRecords noted;
  TakeMarkedRecords(noted);
  for (PoolItemHeader* h : noted.records) {
    for (CModelDocImpl* d : LiveModelDocuments()) {
      if (HoldsRecord(*d, h)) {
        NoteMarkedRecord(h);
        break;
      }
    }
  }
  return noted.overflowEpoch;
}

int MarkAuditSetting() {
  // The value "abort" gives level 2 and a value such as "1" gives level 1; with the variable
  // unset, builds with NDEBUG use 0 and others 1. Level 1 makes ClearMarks() count and print
  // leftover marks, and level 2 also aborts.
  const char* v = std::getenv("KV_MARK_AUDIT");
  if (v && std::strcmp(v, "abort") == 0) return 2;
  if (v && *v && std::strcmp(v, "0") != 0) return 1;
#ifdef NDEBUG
  return 0;
#else
  return 1;
#endif
}

int g_markAudit = MarkAuditSetting();
long g_markAuditFailures = 0;

}  // namespace

CModelDocImpl::CModelDocImpl() : CModelDocImpl(ModelServices{}) {}

CModelDocImpl::CModelDocImpl(ModelServices services)
    : services_(std::move(services)),
      labelObserver_([this](const TypedLabelEvent& e) {
        if (onLabelEvent) onLabelEvent(e);
      }),
      sketchLabelObserver_([this](const TypedLabelEvent& e) { NotifyLabelEvent(e); }),
      commandLabelObserver_([this](const TreeCommandEvent& e) { NotifyTreeCommand(e); }) {
  InstallRecordUndoHooks();
  LiveModelDocuments().push_back(this);
  // Notes made before this document existed are not its records; those of no live document
  // name memory its pools may take over.
  markEpoch_ = KeepNotesOfLiveDocuments();
  index_.Attach(&nodes_, &edges_, &areas_);
  AttributableEntity::kind = kEntityDocument;
  AttributableEntity::id = 0;
  nodes_.changeChannel.Attach(static_cast<Observer<ChangeNotifier<maNode>::ChangeEvent>*>(this));
  edges_.changeChannel.Attach(static_cast<Observer<ChangeNotifier<maEdge>::ChangeEvent>*>(this));
  areas_.changeChannel.Attach(static_cast<Observer<ChangeNotifier<maArea>::ChangeEvent>*>(this));
  attributes_ = std::make_unique<AttributableModel>(this);
  AttachAttributeModel(attributes_.get());
  history_.depth = std::clamp(g_undoDepthSetting, 0, UndoHistory::kSlots);
  tolerance_ = ToleranceOfRect(GetModelRect());
}

CModelDocImpl::~CModelDocImpl() {
  // The document leaves the list first, so that KeepNotesOfLiveDocuments() at the end finds no
  // owner for the notes on its records and drops them.
  std::erase(LiveModelDocuments(), this);
  if (services_.discardRefinement) services_.discardRefinement(*this);
  if (model3d_ && GetModelDocumentServices().dropDocument) GetModelDocumentServices().dropDocument(*model3d_, *this);
  if (CurrentRecordingDocument() == this) SetCurrentRecordingDocument(nullptr);
  // The pools must let go of the store before it is destroyed further down; a later notice through
  // attributeChannel would otherwise reach a dead object.
  DetachAttributeModel(attributes_.get());
  // Entries go first: their attribute snapshots and operations refer to the store.
  for (auto& e : history_.entries) e.reset();
  attributes_.reset();
  AnnounceClosing();
  // The marks this document's records raised outside an operation are still noted: the notes
  // go with the records, before the pools' memory is handed to other owners.
  KeepNotesOfLiveDocuments();
}

// ---- modified flag -------------------------------------------------------------------------

bool CModelDocImpl::IsModified() const { return kv::doc::Document::IsModified() || HasModifiedModel3d(); }

void CModelDocImpl::SetModifiedFlag(bool modified) {
  kv::doc::Document::SetModifiedFlag(modified);
  // A saved (or reverted) model no longer matches a 3D extension that was changed on its own.
  if (!modified && HasModifiedModel3d()) ReleaseModel3d();
}

// ---- operations ----------------------------------------------------------------------------

ModelState* CModelDocImpl::OpenEntry() const {
  // current counts the entries in effect: the open one is at current - 1, and those from current
  // up to total can be redone. With current 2 and total 3, entry 1 is open and entry 2 is next for
  // redo. At 0 there is none and the result is null.
  return history_.current > 0 ? history_.At(history_.current - 1) : nullptr;
}

void CModelDocImpl::BeginWait() { ++waitDepth_; }
void CModelDocImpl::EndWait() {
  if (waitDepth_ > 0) --waitDepth_;
}

// With separateSteps 0 the operation goes into a BatchOperation. If the previous call left a batch
// open, the new operation becomes the inner one of that same entry, so the edits undo in one step;
// otherwise a fresh batch gets an entry of its own. A nonzero separateSteps ends the batch, and
// the next batched call starts a new one. EndOperation() has to follow to close the entry.
void CModelDocImpl::DoOperation(std::unique_ptr<UndoableOperation> operation, const SelectionContext& context) {
  if (history_.depth <= 0) return;  // nothing is recorded; the operation goes
  const bool continuing = batchOpen;
  const bool batched = context.separateSteps == 0;
  if (batched) {
    auto* open = continuing ? OpenEntry() : nullptr;
    auto* batch = open ? dynamic_cast<BatchOperation*>(open->Operation()) : nullptr;
    if (batch) {
      batch->SetInner(std::move(operation));
      batchOpen = true;
      ReopenCurrentEntry();
      return;
    }
    auto fresh = std::make_unique<BatchOperation>();
    fresh->SetInner(std::move(operation));
    operation = std::move(fresh);
  }
  batchOpen = batched;
  // An unmodified document counts as saved at this point, so current is remembered as the saved
  // position before the new entry raises it.
  if (!IsModified()) history_.savedAt = history_.current;
  const std::int64_t number = NextOperationNumber();
  SetCurrentOperationNumber(number);
  auto entry = std::make_unique<ModelState>(this, std::move(operation), number);
  history_.DropFrom(history_.current);
  // The history is full, so the oldest entry goes and the rest move down one slot. With depth 3,
  // current 3 and savedAt 1, the positions become current 2 and savedAt 0, and the new entry lands
  // in slot 2. A savedAt of 0 becomes -1, a position no undo can reach.
  if (history_.current == history_.depth) {
    history_.entries[0].reset();
    for (int i = 1; i < history_.current; ++i)
      history_.entries[static_cast<std::size_t>(i - 1)] = std::move(history_.entries[static_cast<std::size_t>(i)]);
    history_.entries[static_cast<std::size_t>(history_.current - 1)].reset();
    --history_.current;
    history_.savedAt = history_.savedAt - 1 < 0 ? -1 : history_.savedAt - 1;
  }
  history_.entries[static_cast<std::size_t>(history_.current)] = std::move(entry);
  ++history_.current;
  history_.total = history_.current;
  ReopenCurrentEntry();
}

// Puts the open entry into recording, for a new entry as well as for a batch that goes on.
// BeforeExecute() runs with recording already set, so RecordSideChange() accepts changes made
// there. The BeginWait() is balanced in CloseEntry().
void CModelDocImpl::ReopenCurrentEntry() {
  ModelState* entry = OpenEntry();
  if (!entry) return;
  BeginWait();
  history_.DropFrom(history_.current);
  entry->Activate();
  history_.recording = true;
  entry->Operation()->BeforeExecute(*entry);
}

void CModelDocImpl::EndOperation() { CloseEntry(nullptr); }

void CModelDocImpl::CloseEntry(UndoableOperation* operation) {
  if (ModelState* entry = OpenEntry()) {
    // If recording is set, it stays set during AfterExecute(): an operation that calls
    // ReplayCurrentEntry() from there then does not reopen the entry, which would lead back into
    // this method. With nothing recording and no operation passed, just the marks are cleared.
    if (history_.recording || operation) {
      (operation ? operation : entry->Operation())->AfterExecute(*entry);
      history_.recording = false;
      EndWait();
    }
  }
  ClearMarks();
  ShowIdleStatus();
}

void CModelDocImpl::NoteNodeChange(maNode* node) {
  if (index_.NotedLast(node)) return;
  if (nodes_.IndexOf(node) >= 0) index_.NoteNode(node);
  else NoteUntrackedChange();  // a record of another document
}

void CModelDocImpl::NoteEdgeChange(maEdge* edge) {
  if (index_.NotedLast(edge)) return;
  if (edges_.IndexOf(edge) >= 0) index_.NoteEdge(edge);
  else NoteUntrackedChange();
}

void CModelDocImpl::NoteAreaChange(maArea* area) {
  if (index_.NotedLast(area)) return;
  if (areas_.IndexOf(area) >= 0) index_.NoteArea(area);
  else NoteUntrackedChange();
}


int CModelDocImpl::SetMarkAudit(int level) { return std::exchange(g_markAudit, level); }
long CModelDocImpl::MarkAuditFailures() { return g_markAuditFailures; }

int CModelDocImpl::CountMarkedRecords() const {
  int count = 0;
  CMaNodePool::Cursor nc;
  for (const maNode* n = nc.First(nodes_); n; n = nc.Next()) count += (n->flags & ~kNodeCopyMask) != 0;
  CMaEdgePool::Cursor ec;
  for (const maEdge* e = ec.First(edges_); e; e = ec.Next()) count += (e->flags & ~kEdgeCopyMask) != 0;
  CMaAreaPool::Cursor ac;
  for (const maArea* a = ac.First(areas_); a; a = ac.Next()) count += (a->flags & ~kAreaCopyMask) != 0;
  return count;
}

// Clears the flag bits outside the copy masks, normally just on the records that were noted. When
// the overflow epoch differs from markEpoch_, the note list is incomplete and all three pools are
// scanned; the new epoch is stored, so the next call goes by the list again.
void CModelDocImpl::ClearMarks() {
  MarkedRecords noted;
  TakeMarkedRecords(noted);
  if (noted.overflowEpoch != markEpoch_) {
    // Notes were dropped: scan the pools once.
    markEpoch_ = noted.overflowEpoch;
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(nodes_); n; n = nc.Next()) n->flags &= kNodeCopyMask;
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(edges_); e; e = ec.Next()) e->flags &= kEdgeCopyMask;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(areas_); a; a = ac.Next()) a->flags &= kAreaCopyMask;
  }
  // Only the address is compared until a pool of this document holds it; a note may name a
  // copy, a freed record or a record of another document.
  std::vector<PoolItemHeader*> others;
  for (PoolItemHeader* h : noted.records) {
    if (IsSlotOf(nodes_, h)) {
      if (!h->IsFreeSlot()) h->flags &= kNodeCopyMask;
    } else if (IsSlotOf(edges_, h)) {
      if (!h->IsFreeSlot()) h->flags &= kEdgeCopyMask;
    } else if (IsSlotOf(areas_, h)) {
      if (!h->IsFreeSlot()) h->flags &= kAreaCopyMask;
    } else {
      // The notes were taken for all documents at once, so those naming another live document's
      // records are collected and noted again below; otherwise that document's own ClearMarks()
      // would miss them.
      for (CModelDocImpl* d : LiveModelDocuments()) {
        if (d != this && HoldsRecord(*d, h)) {
          others.push_back(h);
          break;
        }
      }
    }
  }
  for (PoolItemHeader* h : others) NoteMarkedRecord(h);
  if (g_markAudit) {
    if (const int left = CountMarkedRecords()) {
      g_markAuditFailures += left;
      std::fprintf(stderr, "model: %d records keep a mark after the operation\n", left);
      if (g_markAudit > 1) std::abort();
    }
  }
}

// Both conditions are needed: batchOpen belongs to this document, while automationBatch is set on
// the shared context. While this is true, the AfterExecute() of model edits leaves out the replay,
// which is then up to a later call of ReplayCurrentEntry().
bool CModelDocImpl::IsBatching() const { return batchOpen && AutomationContext().automationBatch; }

UndoableOperation* CModelDocImpl::CurrentOperation() const {
  ModelState* e = OpenEntry();
  return e ? e->Operation() : nullptr;
}

// Called when the entry is already closed, it opens that entry again, so that what replayEntry
// changes is recorded in the same step and undone with it. Called from an AfterExecute() while
// recording is set, it uses the entry as it stands. The result is the automationBatch flag after
// the optional clearing.
bool CModelDocImpl::ReplayCurrentEntry(bool clearAutomationBatch) {
  bool reopened = false;
  if (!history_.recording) {
    if (ModelState* entry = OpenEntry(); entry && entry->Operation()) {
      BeginWait();
      history_.DropFrom(history_.current);
      entry->Activate();
      history_.recording = true;
      entry->Operation()->BeforeExecute(*entry);
      reopened = true;
    }
  }
  if (services_.replayEntry) services_.replayEntry(*this, GetSelectionContext());
  if (reopened) EndOperation();
  UpdateAllViews(nullptr, 57);
  UpdateAllViews(nullptr, 9);
  PostPropertiesRefresh();
  if (clearAutomationBatch) AutomationContext().automationBatch = false;
  return AutomationContext().automationBatch;
}

void CModelDocImpl::UpdateExtent(const RectF& r) {
  SetExtent(r);
  tolerance_ = ToleranceOfRect(GetModelRect());
}

double CModelDocImpl::PickTolerance(const SelectionContext& c) const {
  return (c.owner || c.snapToGrid) ? c.pickTolerance : tolerance_;
}

// ---- undo and redo commands ----------------------------------------------------------------

void CModelDocImpl::OnEditUndo() {
  if (history_.current == 0 || mode3d) return;
  BeginWait();
  if (!IsModified()) history_.savedAt = history_.current;
  bool records = false;
  // A chained entry goes together with the one before it. With entries 0, 1 and 2, of which only 2
  // is chained, and current 3, the loop undoes 2 and then 1 and stops at current 1.
  for (;;) {
    --history_.current;
    ModelState* e = history_.At(history_.current);
    if (!e) break;
    records = records || !e->HoldsOnlySideChanges();
    e->Operation()->Undo(*e);
    if (history_.current <= 0 || !e->Operation()->chained) break;
  }
  // A batch left open would let the next batched operation slip into the entry that is now the
  // last one before the undone step.
  batchOpen = false;
  // Changes of the 3D extension alone carry their own modified flag back.
  if (records) static_cast<CModelDocBase*>(this)->SetModifiedFlag(history_.current != history_.savedAt);
  UpdateAllViews(nullptr, 0);
  UpdateExtent(GetModelRect());
  RefreshEntities();
  EndWait();
  PostPropertiesRefresh();
  ClearMarks();
  ShowIdleStatus();
}

void CModelDocImpl::OnEditRedo() {
  if (history_.current == history_.total || mode3d) return;
  BeginWait();
  // As for undo: a document saved after an undo holds the state at the current entry.
  if (!IsModified()) history_.savedAt = history_.current;
  bool records = false;
  // Here the entry after the one just redone decides: a chained successor is redone too. If entry
  // 2 is chained to entry 1 and current is 1, the loop restores entry 1, sees that 2 is chained,
  // restores it as well and ends at current 3.
  for (;;) {
    ModelState* e = history_.At(history_.current);
    ++history_.current;
    if (!e) break;
    records = records || !e->HoldsOnlySideChanges();
    e->Operation()->Redo(*e);
    if (history_.current >= history_.total) break;
    ModelState* next = history_.At(history_.current);
    if (!next || !next->Operation()->chained) break;
  }
  batchOpen = false;  // as after an undo: the restored state must not reopen a batch
  if (records) static_cast<CModelDocBase*>(this)->SetModifiedFlag(history_.current != history_.savedAt);
  UpdateAllViews(nullptr, 0);
  UpdateExtent(GetModelRect());
  RefreshEntities();
  EndWait();
  PostPropertiesRefresh();
  ClearMarks();
  ShowIdleStatus();
}

void CModelDocImpl::OnUpdateEditUndo(kv::doc::CmdUI* ui) {
  if (mode3d || history_.current == 0) {
    ui->Enable(false);
    ui->SetText(kv::base::LoadResString(kv::res::kelvane::IDS_CANT_UNDO));
    return;
  }
  // Looks back for the entry that begins the chain, since one undo takes the whole chain back. If
  // entry 2 is chained and entry 1 is not, the menu shows the name of entry 1.
  for (int i = history_.current - 1; i >= 0; --i) {
    ModelState* e = history_.At(i);
    if (!e) break;
    if (!e->Operation()->chained || i == 0) {
      if (e->Operation()->chained) break;  // the oldest entry is still chained
      std::string name;
      e->Operation()->GetName(name);
      ui->Enable(true);
      ui->SetText(kv::base::FormatResString(kv::res::kelvane::IDS_UNDO_NAMED, name));
      return;
    }
  }
  ui->Enable(false);
  ui->SetText(kv::base::LoadResString(kv::res::kelvane::IDS_CANT_UNDO));
}

void CModelDocImpl::OnUpdateEditRedo(kv::doc::CmdUI* ui) {
  ModelState* e = history_.current < history_.total ? history_.At(history_.current) : nullptr;
  if (mode3d || !e) {
    ui->Enable(false);
    ui->SetText(kv::base::LoadResString(kv::res::kelvane::IDS_CANT_REDO));
    return;
  }
  std::string name;
  e->Operation()->GetName(name);
  ui->Enable(true);
  ui->SetText(kv::base::FormatResString(kv::res::kelvane::IDS_REDO_NAMED, name));
}

const kv::doc::CommandMap& CModelDocImpl::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CModelDocImpl>(kv::doc::Document::GetCommandMap())
                                             .On(kCmdUndo, &CModelDocImpl::OnEditUndo)
                                             .OnUpdate(kCmdUndo, &CModelDocImpl::OnUpdateEditUndo)
                                             .On(kCmdRedo, &CModelDocImpl::OnEditRedo)
                                             .OnUpdate(kCmdRedo, &CModelDocImpl::OnUpdateEditRedo)
                                             .On(model_cmd::kShowProperties, &CModelDocImpl::OnShowProperties)
                                             .On(model_cmd::kSwitch2d3d, &CModelDocImpl::OnSwitch2d3d)
                                             .OnRange(kCmdRemeshAll, kCmdRemeshSelected, &CModelDocImpl::OnMeshCommand)
                                             .OnRange(kCmdRemoveMesh, kCmdRemoveMesh, &CModelDocImpl::OnRemoveMeshCommand);
  return map;
}

void CModelDocImpl::OnMeshCommand(kv::doc::CommandId command) {
  if (services_.runMeshCommand) services_.runMeshCommand(*this, command, GetSelectionContext());
}

void CModelDocImpl::OnRemoveMeshCommand(kv::doc::CommandId command) {
  if (services_.removeMesh) services_.removeMesh(*this, command, GetSelectionContext());
}

void CModelDocImpl::BeginMeshRefinement(SinglyObservable<const InnerNodesItem&>& source) {
  if (services_.beginRefinement) services_.beginRefinement(*this, source);
}

void CModelDocImpl::EndMeshRefinement() {
  if (services_.endRefinement) services_.endRefinement(*this);
}

void CModelDocImpl::UpdateViews(kv::doc::View* view) {
  if (view) {
    UpdateAllViews(nullptr, 10, kv::doc::HintObject::Of(view));
    return;
  }
  UpdateAllViews(nullptr, 57);
  UpdateAllViews(nullptr, 9);
  PostPropertiesRefresh();
}

// ---- settings and contexts -----------------------------------------------------------------

void CModelDocImpl::SetModelSettings(const CoordinateFormat& format) {
  const bool unitChanged = format.lengthUnit != format_.lengthUnit;
  format_ = format;
  if (format_.levels) InitialiseHeightLevels(*this);
  // The views show lengths in the unit (and an empty model at its scale).
  if (unitChanged) UpdateAllViews(nullptr, 0);
  PostPropertiesRefresh();
}

const SelectionContext& CModelDocImpl::GetSelectionContext() const {
  // The context registered first stays in charge until it is removed by DetachView(); with none
  // left, the shared automation context answers.
  return contexts_.empty() ? AutomationContext() : contexts_.front();
}

void CModelDocImpl::RegisterContext(const SelectionContext& context) {
  for (const SelectionContext& c : contexts_)
    if (c.SameAs(context)) return;
  contexts_.push_back(context);
}

// Label events travel in both directions: those of the view reach sketchLabelObserver_, which
// passes them to NotifyLabelEvent() and so to the observers in labelEvents_, the sender's own
// included.
void CModelDocImpl::AttachView(Observable<const TypedLabelEvent&>& viewObservable,
                               Observer<const TypedLabelEvent&>* viewObserver, const SelectionContext& context) {
  RegisterContext(context);
  labelEvents_.Attach(viewObserver);
  viewObservable.Attach(&sketchLabelObserver_);
}

void CModelDocImpl::DetachView(Observable<const TypedLabelEvent&>& viewObservable,
                               Observer<const TypedLabelEvent&>* viewObserver, const SelectionContext& context) {
  viewObservable.Detach(&sketchLabelObserver_);
  labelEvents_.Detach(viewObserver);
  contexts_.erase(std::remove_if(contexts_.begin(), contexts_.end(),
                                 [&](const SelectionContext& c) { return c.SameAs(context); }),
                  contexts_.end());
}

// Both observers are switched off while the views are told, so an event a view sends in reply is
// not sent round again. They are switched on again before an exception is passed on; otherwise the
// document would ignore label events from then on.
void CModelDocImpl::NotifyLabelEvent(const TypedLabelEvent& event) {
  labelObserver_.enabled = false;
  sketchLabelObserver_.enabled = false;
  try {
    labelEvents_.Notify(event);
  } catch (...) {
    labelObserver_.enabled = true;
    sketchLabelObserver_.enabled = true;
    throw;
  }
  labelObserver_.enabled = true;
  sketchLabelObserver_.enabled = true;
}

void CModelDocImpl::NotifyLabelChanged(int labelIndex, int kind, int type) {
  if (labelIndex < 0) return;
  maLabel* label = labels_.GetAt(labelIndex);
  // Dead and nameless labels are passed over in silence. The name is read up to 16 characters, so
  // it need not end in a zero within them.
  if (!label || labels_.IsDead(label) || label->name[0] == '\0') return;
  NotifyLabelEvent(TypedLabelEvent::Make(std::string(label->name, strnlen(label->name, 16)), kind, type));
}

// ---- pools and change notices --------------------------------------------------------------

void CModelDocImpl::SqueezePools() {
  labels_.nodes = &nodes_;
  labels_.edges = &edges_;
  labels_.areas = &areas_;
  // Records refer to labels by ordinal, so packing labels_ changes numbers held in nodes, edges
  // and areas; these pools are packed first and labels_ last.
  nodes_.Squeeze();
  edges_.Squeeze();
  areas_.Squeeze();
  labels_.Squeeze();
}

void CModelDocImpl::Notify(ChangeNotifier<maNode>::ChangeEvent change) {
  // Each record type has five hints, one for each Changes code from 0 to 4: nodes use 42 to 46,
  // edges 47 to 51 and areas 52 to 56. A changed edge gives 47 + 2 = 49. A sixth code would run
  // into the next type's hints.
  UpdateAllViews(nullptr, 42 + change.second, kv::doc::HintObject::Of(change.first));
}
void CModelDocImpl::Notify(ChangeNotifier<maEdge>::ChangeEvent change) {
  UpdateAllViews(nullptr, 47 + change.second, kv::doc::HintObject::Of(change.first));
}
void CModelDocImpl::Notify(ChangeNotifier<maArea>::ChangeEvent change) {
  UpdateAllViews(nullptr, 52 + change.second, kv::doc::HintObject::Of(change.first));
}

// Four meshed nodes, a fixed edge with three entries in innerQueue and a meshed area with ten
// interior nodes give 17. An area without the meshed flag or without a cache adds nothing.
int CModelDocImpl::CountMeshNodes() const {
  // Meshed model nodes, inner nodes of fixed edges (hidden bridges and cuts too) and the
  // interior mesh nodes of every area.
  int n = 0;
  CMaNodePool::Cursor nc;
  for (maNode* node = nc.First(nodes_); node; node = nc.Next())
    if (node->flags & kNodeMeshed) ++n;
  CMaTipEdgePool::Cursor ec;
  for (maEdge* e = ec.First(edges_); e; e = ec.Next())
    if (e->IsFixed()) n += static_cast<int>(e->innerQueue.size());
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(areas_); a; a = ac.Next())
    if ((a->flags & kAreaMeshed) && a->cache) n += a->cache->interiorNodes.GetCount();
  return n;
}

void CModelDocImpl::RemeshRestoredArea(maArea* area) {
  if (services_.remeshRestoredArea) services_.remeshRestoredArea(area);
}

// ---- attributes ----------------------------------------------------------------------------

void CModelDocImpl::AttachAttributeModel(AttributableModel* store) {
  nodes_.attributeChannel.Attach(store);
  edges_.attributeChannel.Attach(store);
  areas_.attributeChannel.Attach(store);
}

int CModelDocImpl::DetachAttributeModel(AttributableModel* store) {
  nodes_.attributeChannel.Detach(store);
  edges_.attributeChannel.Detach(store);
  areas_.attributeChannel.Detach(store);
  return 0;
}

AttributableEntity* CModelDocImpl::EntityAt(int kind, int index) {
  switch (kind) {
    case kEntityDocument: return this;
    case kEntityNode: {
      maNode* n = nodes_.GetAt(index);
      return n && !nodes_.IsDead(n) ? n : nullptr;
    }
    case kEntityEdge: {
      maEdge* e = edges_.GetAt(index);
      return e && !edges_.IsDead(e) ? e : nullptr;
    }
    case kEntityArea: {
      maArea* a = areas_.GetAt(index);
      return a && !areas_.IsDead(a) ? a : nullptr;
    }
    default: return nullptr;
  }
}

// For nodes, edges and areas this reverses EntityAt(). The document itself has no index and gives
// -1, like null and a dead record.
int CModelDocImpl::EntityIndexOf(const AttributableEntity* e) const {
  if (!e) return -1;
  switch (e->kind) {
    case kEntityNode: {
      const maNode* n = maNode::FromEntity(e);
      return nodes_.IsDead(n) ? -1 : nodes_.IndexOf(n);
    }
    case kEntityEdge: {
      const maEdge* x = maEdge::FromEntity(e);
      return edges_.IsDead(x) ? -1 : edges_.IndexOf(x);
    }
    case kEntityArea: {
      const maArea* a = maArea::FromEntity(e);
      return areas_.IsDead(a) ? -1 : areas_.IndexOf(a);
    }
    default: return -1;
  }
}

void CModelDocImpl::BeginAttributeOperation(unsigned nameId) {
  DoOperation(std::make_unique<NamedOperation>(nameId), AutomationContext());
}

void CModelDocImpl::EndAttributeOperation() { EndOperation(); }

void CModelDocImpl::RefreshEntities() {
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(nodes_); n; n = nc.Next())
    if (IsVisibleNode(n) && n->id > 0) attributes_->RekeyEntity(n, n);
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(edges_); e; e = ec.Next())
    if (e->FirstNode() && IsVisibleNode(e->FirstNode()) && e->id > 0) attributes_->RekeyEntity(e, e);
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(areas_); a; a = ac.Next())
    if (!a->container && a->start && a->id > 0) attributes_->RekeyEntity(a, a);
}

// ---- undo recording ------------------------------------------------------------------------

bool CModelDocImpl::IsSelectionOnlyEntry() const {
  ModelState* e = OpenEntry();
  return e && e->Operation() && e->Operation()->IsSelectionOnly();
}

bool CModelDocImpl::WasRecorded(const void* record) const {
  ModelState* e = OpenEntry();
  return e && e->Holds(record);
}

void CModelDocImpl::RecordNode(maNode* node) {
  if (ModelState* e = OpenEntry()) e->AddNode(node);
}
void CModelDocImpl::RecordEdge(maEdge* edge) {
  if (ModelState* e = OpenEntry()) e->AddEdge(edge);
}
void CModelDocImpl::RecordArea(maArea* area) {
  if (ModelState* e = OpenEntry()) e->AddArea(area);
}
void CModelDocImpl::RecordLabel(maLabel* label) {
  if (ModelState* e = OpenEntry()) e->AddLabel(label);
}
void CModelDocImpl::RecordAttributeGroup(AttributeGroup& group) {
  if (ModelState* e = OpenEntry()) e->AddAttributeGroup(group);
}

bool CModelDocImpl::RecordSideChange(std::unique_ptr<SideChange> change) {
  // Stricter than the Record methods above: the entry must also be recording. On false the change
  // is destroyed, since it was passed by value and not handed on.
  ModelState* e = history_.recording ? OpenEntry() : nullptr;
  if (!e || !change) return false;
  e->AddSideChange(std::move(change));
  return true;
}

// ---- geometry in the model's unit ----------------------------------------------------------

void CModelDocImpl::SetLengthUnit(const std::int32_t* unit) {
  if (!unit) return;
  format_.lengthUnit = *unit;
  PostPropertiesRefresh();
}

void CModelDocImpl::ChangeLengthUnit(int index) {
  if (index == format_.lengthUnit) return;
  const std::int32_t u = index;
  SetLengthUnit(&u);
}

void CModelDocImpl::GetNodePosition(const maNode* node, float& x, float& y) const {
  // Stored coordinates are divided by the factor to give model units: with a factor of 0.001, a
  // stored x of 0.25 comes out as 250.
  const double f = UnitFactor();
  x = static_cast<float>(node->x / f);
  y = static_cast<float>(node->y / f);
}

double CModelDocImpl::DistanceToNode(const maNode* node, double x, double y) const {
  const double f = UnitFactor();
  // A hidden node is put so far away that it does not win a search for the nearest one. The
  // division is done in double, where FLT_MAX over a small factor still fits.
  if (node->flags & kFlagHidden) return static_cast<double>(FLT_MAX) / f;
  return std::hypot(node->x - x * f, node->y - y * f) / f;
}

bool CModelDocImpl::NodeNearPoint(const maNode* node, double x, double y, double radius, double slack) const {
  const double f = UnitFactor();
  // radius is in the model's unit and slack in stored units: with a factor of 0.001, radius 5 and
  // slack 0.001 reach 0.006. The sign of the radius does not matter, and a node exactly at the
  // limit is not near.
  return std::fabs(radius * f) + slack > std::hypot(node->x - x * f, node->y - y * f);
}

bool CModelDocImpl::NodeInRect(const maNode* node, const RectF& r, double slack) const {
  const float f = static_cast<float>(UnitFactor());
  const float s = static_cast<float>(slack);
  // The rectangle is scaled, the slack is not. Nodes on the border count as inside, and top must
  // be the smaller y: a rectangle whose sides are swapped by more than twice the slack holds no
  // node.
  return r.left * f - s <= node->x && node->x <= r.right * f + s && r.top * f - s <= node->y &&
         node->y <= r.bottom * f + s;
}

bool CModelDocImpl::HasSelected(const SelectionContext& context, int mask) const {
  // The mask runs against the array order: bit 4 adds counts[0], bit 2 counts[1] and bit 1
  // counts[2], so a mask of 5 asks for counts[0] and counts[2]. A mask of 0 gives false. The
  // 64-bit sum of three 32-bit counts cannot overflow.
  const std::int32_t* counts = context.owner ? viewSelectionCounts : automationSelectionCounts;
  std::int64_t sum = 0;
  if (mask & 4) sum += counts[0];
  if (mask & 2) sum += counts[1];
  if (mask & 1) sum += counts[2];
  return sum != 0;
}

// ---- the 3D document -----------------------------------------------------------------------

CModel3dDoc::CModel3dDoc()
    : sketchLabelObserver_([this](const TypedLabelEvent& e) {
        sketchLabelObserver_.enabled = false;
        labelEvents_.Notify(e);
        sketchLabelObserver_.enabled = true;
      }),
      context_(AutomationContext()) {}

void CModel3dDoc::SetModelSettings(const CoordinateFormat& format) {
  format_ = format;
  UpdateAllViews(nullptr, 0);
}

void CModel3dDoc::AttachView(Observable<const TypedLabelEvent&>& viewObservable,
                             Observer<const TypedLabelEvent&>* viewObserver, const SelectionContext& context) {
  // A single context is kept, so the view attached last sets it. Label events take a similar route
  // as in the 2D document, through sketchLabelObserver_ to labelEvents_.
  context_ = context;
  labelEvents_.Attach(viewObserver);
  viewObservable.Attach(&sketchLabelObserver_);
}

void CModel3dDoc::DetachView(Observable<const TypedLabelEvent&>& viewObservable,
                             Observer<const TypedLabelEvent&>* viewObserver, const SelectionContext&) {
  viewObservable.Detach(&sketchLabelObserver_);
  labelEvents_.Detach(viewObserver);
  context_ = AutomationContext();
}

}  // namespace ModelSpace
