/*
 * Runs mesh commands in two phases over areas that carry a mark: every marked group is bridged and
 * cut first, then the pieces are triangulated in batches. The mark set by MeshAreas or
 * RemeshMeshedAreas is the state the phases share, and FinishMeshing clears it, announcing the
 * areas on success or unmeshing them on failure. Errors inside a phase become a message id, which
 * is shown in a view and thrown as ThrownMessage elsewhere. For refinement, an observer first
 * writes new spacings into nodes and edges, then the meshed areas run through the same two phases.
 */
#include "model/mesh/mesh_commands.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <span>
#include <vector>

#include "core/progress/escape.h"
#include "core/progress/messages.h"
#include "core/progress/exception.h"
#include "model/document/model_doc.h"
#include "model/edit/auto_spacing.h"
#include "model/edit/closure_marks.h"
#include "model/edit/selection_ops.h"
#include "model/records/area_cache.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/cut_areas.h"
#include "model/mesh/unmesh.h"
#include "model/records/model_records.h"
#include "model/document/edit_operations.h"
#include "model/document/model_state.h"
#include "platform/base/res/message_box.h"
#include "platform/doc/hint.h"

namespace ModelSpace {

namespace {

// Upper bound of 16777216 steps for the walk along prev, so that a ring which never returns to its
// first area still ends.
constexpr int kWalkGuard = 1 << 24;

/// The refinement consumers of the open documents (one per document at most).
std::map<const CModelDocImpl*, std::unique_ptr<InnerNodesConsumer>>& Consumers() {
  // The key is the document's address, so an entry has to be erased before that address can belong
  // to another document.
  static std::map<const CModelDocImpl*, std::unique_ptr<InnerNodesConsumer>> consumers;
  return consumers;
}

// Takes a snapshot of the pool, inner records included, so that callers can add or free areas
// while they go through the list. Pointers to freed records stay in it.
std::vector<maArea*> AllAreas(CModelDocImpl& document) {
  std::vector<maArea*> list;
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(document.GetAreaPool()); a; a = c.Next()) list.push_back(a);
  return list;
}

bool MarkedForMeshing(const maArea* a) { return a->IsOuter() && a->start && (a->flags & kAreaMeshMark); }

// The total is clamped before the cast: -1 would otherwise be shown as 4294967295.
void ShowNodeTotal(const CModelDocImpl& document) {
  kv::lib::ShowStatusMessageNum(kMessageMeshNodeTotal, static_cast<unsigned>(std::max(document.meshNodeCount, 0)));
}

/// Error id of something thrown while preparing or meshing: a cancel by the user is 0, a
/// MeshFailure its message, another exception of the triangulation or the records the mesh
/// failure. Anything else passes.
int ErrorOfCurrentException() {
  // Rethrows the exception being handled in order to sort it by type, so this may only be called
  // from inside a catch block. The bad_alloc handler has to stand before the one for
  // std::exception, its base class, or running out of memory would be reported as a mesh failure.
  try {
    throw;
  } catch (const MeshFailure& e) {
    return e.MessageId();
  } catch (const kv::lib::Exception& e) {
    if (e.IsCancel()) return 0;
    return kMessageMeshFailed;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return kMessageMeshFailed;
  }
}

/// The preparation and meshing of one run over the areas carrying the to-mesh mark.
/// keepErrors: a ThrownMessage becomes the pending error and stops the run; otherwise it is
/// dropped and the run goes on.
bool RunMarkedAreas(CModelDocImpl& document, bool loopsConnected, const SelectionContext& context, bool keepErrors,
                    ThrownMessage& pending) {
  // lists[i] holds the pieces of group[i]. The list is added before the preparation starts, so the
  // two stay aligned even when a message is thrown and dropped.
  std::deque<std::unique_ptr<std::vector<maArea*>>> lists;
  std::vector<maArea*> group;
  for (maArea* a : AllAreas(document))
    if (MarkedForMeshing(a)) group.push_back(a);
  bool c = true;
  for (maArea* a : group) {
    if (!c) break;
    lists.push_back(std::make_unique<std::vector<maArea*>>());
    try {
      // A thrown message leaves c true, so with keepErrors off the next group is still prepared. A
      // plain false, as after Esc, stops the run in both modes.
      c = PrepareAreaForMeshing(document, a, loopsConnected, *lists.back(), context);
    } catch (const ThrownMessage& m) {
      if (keepErrors) {
        pending = m;
        c = false;
      }
    }
  }
  // No marked area counts as success. After a failed preparation nothing is meshed, and the
  // caller's FinishMeshing undoes the bridges and cuts.
  if (!c || group.empty()) return c;
  if (keepErrors) {
    // The pieces of all groups in one list, group after group, so that pieces of different
    // groups are meshed in parallel too; the run stops at the first failure either way.
    std::vector<maArea*> pieces;
    for (const auto& list : lists) pieces.insert(pieces.end(), list->begin(), list->end());
    try {
      c = MeshAreaList(document, group.front(), pieces, context);
    } catch (const ThrownMessage& m) {
      pending = m;
      c = false;
    }
    return c;
  }
  // A dropped error ends only its own group.
  std::size_t next = 0;
  for (maArea* a : group) {
    if (!c || next >= lists.size()) break;
    try {
      // next moves on before the call is entered, so the following group gets its own list even if
      // this one throws.
      c = MeshAreaList(document, a, *lists[next++], context);
    } catch (const ThrownMessage&) {
    }
  }
  return c;
}

}  // namespace

// ---- commands ------------------------------------------------------------------------------

void BuildMesh(CModelDocImpl& document, unsigned command, const SelectionContext& context) {
  switch (command) {
    case kCmdRemeshAll:
    case kCmdRemeshLabelled:
      // MeshAreas limits itself to the selection when there is one, so a selection left standing
      // would narrow a command meant for the whole model.
      DeselectAll(document, context);
      RemoveMesh(document, kCmdRemoveAllMeshes, context);
      MeshAreas(document, command == kCmdRemeshLabelled, context);
      break;
    case kCmdMeshAll:
    case kCmdMeshLabelled:
      DeselectAll(document, context);
      MeshAreas(document, command == kCmdMeshLabelled, context);
      break;
    case kCmdRemeshSelected:
      // Without this return an empty selection would make MeshAreas take all unmeshed areas
      // instead of none.
      if (!document.HasSelected(context, 1)) return;
      RemoveMesh(document, kCmdRemoveSelectedMeshes, context);
      MeshAreas(document, false, context);
      break;
    default:
      break;
  }
}

void RunMeshCommand(CModelDocImpl& document, unsigned command, const SelectionContext& context) {
  document.DoOperation(std::make_unique<BuildMeshOperation>(), context);
  try {
    BuildMesh(document, command, context);
  } catch (...) {
    // The operation is closed on the failure path as well, after BuildMesh has finished its
    // rollback and before the caller sees the exception.
    document.EndOperation();
    throw;
  }
  document.EndOperation();
}

void RemoveMesh(CModelDocImpl& document, unsigned command, const SelectionContext& context) {
  std::vector<maArea*> list;
  const bool selected = command == kCmdRemoveSelectedMeshes && document.HasSelected(context, 1);
  if (command == kCmdRemoveAllMeshes || command == kCmdRemoveUnlabelledMeshes || selected) {
    for (maArea* a : AllAreas(document)) {
      if (!a->IsMeshed() || !a->IsOuter() || !a->start) continue;
      if (command == kCmdRemoveUnlabelledMeshes && a->label != -1) continue;
      if (selected && !IsSelectedIn(*a, context)) continue;
      list.push_back(a);
    }
  }
  if (list.empty())
    document.SetModifiedFlag();  // the removal of nothing still counts as an edit
  else
    UnmeshAndRebuild(document, list);
  if (!list.empty()) {
    // The listed outer areas outlive the rebuild, which frees only their inner records, so they
    // can still serve as hint objects here.
    document.UpdateAllViews(nullptr, kHintAreaUnmeshed);
    for (maArea* a : list) document.UpdateAllViews(nullptr, kHintAreaChanged, kv::doc::HintObject::Of(a));
  }
  document.ClearMarks();
}

void OnRemoveMesh(CModelDocImpl& document, unsigned command, const SelectionContext& context) {
  if (command == kCmdRemoveMesh) {
    if (document.HasSelected(context, 1)) {
      command = kCmdRemoveSelectedMeshes;
    } else {
      command = kCmdRemoveAllMeshes;
      // One meshed area without a label is enough to spare the labelled ones. Repeating the
      // command then finds none left and removes the remaining meshes.
      for (maArea* a : AllAreas(document))
        if (a->IsMeshed() && a->label == -1) {
          command = kCmdRemoveUnlabelledMeshes;
          break;
        }
    }
  }
  document.DoOperation(std::make_unique<RemoveMeshOperation>(), context);
  try {
    RemoveMesh(document, command, context);
  } catch (...) {
    document.EndOperation();
    throw;
  }
  document.EndOperation();
}

// ---- mesh runs -----------------------------------------------------------------------------

void MeshAreas(CModelDocImpl& document, bool labelledOnly, const SelectionContext& context) {
  const bool selectedOnly = document.HasSelected(context, 1);
  ThrownMessage pending;
  UpdateAutomaticSpacing(document);
  for (maArea* a : AllAreas(document)) {
    const bool mark = !a->IsMeshed() && a->IsOuter() && a->start && (!selectedOnly || IsSelectedIn(*a, context)) &&
                      (!labelledOnly || a->label >= 0);
    // The mark is written either way, so one left on an area outside this run's choice cannot pull
    // it in.
    a->flags = mark ? (a->flags | kAreaMeshMark) : (a->flags & static_cast<std::uint16_t>(~kAreaMeshMark));
  }
  bool c = false;
  try {
    c = RunMarkedAreas(document, false, context, true, pending);
  } catch (...) {
    // Out of memory or a foreign exception: nothing of the run stays.
    FinishMeshing(document, false, ThrownMessage{});
    // The default ThrownMessage has id -1, which keeps FinishMeshing from throwing its own, so the
    // original exception travels on.
    throw;
  }
  FinishMeshing(document, c, pending);
}

bool PrepareAreaForMeshing(CModelDocImpl& document, maArea* area, bool loopsConnected, std::vector<maArea*>& list,
                           const SelectionContext& context) {
  document.SetModifiedFlag();
  int error = 0;
  try {
    if (!loopsConnected) ConnectInnerLoops(document, area);
    auto empty = [&](maArea* a) {
      a->BeforeChange();
      if (a->cache) {
        // The count has to be read before the cache is cleared. In a remesh this is where the
        // nodes of the old mesh leave the total.
        document.meshNodeCount -= a->cache->interiorNodes.GetCount();
        ClearAreaCache(a->cache, false);
      }
      list.push_back(a);
    };
    empty(area);
    int guard = 0;
    // Follows the ring of inner records backwards from the area, which was emptied just above, and
    // stops at null or on returning to it.
    for (maArea* m = area->prev; m && m != area && guard < kWalkGuard; m = m->prev, ++guard) empty(m);
    CutAreas(document, list);
    return true;
  } catch (const ThrownMessage&) {
    // Passed on as it is: the general handler below would see just an Exception and lose the
    // message id.
    throw;
  } catch (...) {
    error = ErrorOfCurrentException();
  }
  // Outside a view a non-zero id throws here, so false is returned only for a cancel or for an
  // error already shown.
  ReportMeshError(error, context);
  return false;
}

bool MeshAreaList(CModelDocImpl& document, maArea*, std::vector<maArea*>& list, const SelectionContext& context) {
  const int n = static_cast<int>(list.size());
  // Spaces the status updates: 1200 areas give a step of 24 and so 50 updates, while 30 areas give
  // one at the end. The lower bound of 1 keeps the modulo below from dividing by zero.
  const int step = n >= 50 ? n / 50 : std::max(n, 1);
  if (context.owner) ShowNodeTotal(document);
  int counted = 0;
  // -1 means no error, 0 a cancel by the user, and a positive value the message to report.
  int error = -1;
  // The areas go in batches that are triangulated and smoothed in parallel; Esc is polled
  // between batches. A batch holds enough small pieces to keep every core busy.
  constexpr std::size_t kBatch = 512;
  for (std::size_t from = 0; from < list.size() && error < 0; from += kBatch) {
    if (kv::lib::IsEscapePressed()) {
      error = 0;
      break;
    }
    // A view into the list, which must not grow or shrink while the batch runs. With 1300 areas
    // the batches hold 512, 512 and 276.
    const std::span<maArea* const> batch(list.data() + from, std::min(kBatch, list.size() - from));
    std::vector<std::int32_t> results;
    try {
      results = MeshAreaBatch(batch, document.meshNodeCount);
    } catch (...) {
      error = ErrorOfCurrentException();
      break;
    }
    for (std::size_t k = 0; k < results.size(); ++k) {
      const std::int32_t r = results[k];
      if (r < -1) {
        // The mesher put back every flag and count it touched: the total stays as it was.
        error = kMessageMeshFailed;
        break;
      }
      // A result from 0 up is the new node total of the document, not an increment, so it replaces
      // the count. A result of -1 changes nothing and is not announced.
      if (r >= 0) {
        document.meshNodeCount = r;
        document.UpdateAllViews(nullptr, kHintAreaMeshed, kv::doc::HintObject::Of(batch[k]));
        if (context.owner && ++counted % step == 0) ShowNodeTotal(document);
      }
    }
  }
  if (error < 0) {
    ShowNodeTotal(document);
    return true;
  }
  ReportMeshError(error, context);
  return false;
}

void FinishMeshing(CModelDocImpl& document, bool success, ThrownMessage pending) {
  const std::vector<maArea*> areas = AllAreas(document);
  if (success) {
    for (maArea* a : areas)
      if (MarkedForMeshing(a)) document.UpdateAllViews(nullptr, kHintAreaChanged, kv::doc::HintObject::Of(a));
    // Cleared after the announcements, because MarkedForMeshing reads this same bit.
    for (maArea* a : areas) a->flags &= static_cast<std::uint16_t>(~kAreaMeshMark);
    return;
  }
  std::vector<maArea*> collected;
  for (maArea* a : areas)
    if ((a->flags & kAreaMeshMark) && !(a->flags & kAreaVisited) && a->IsOuter() && a->start) {
      a->flags |= kAreaVisited;
      collected.push_back(a);
    }
  // Has to happen before UnmeshAndRebuild, which frees inner records that this list still points
  // to.
  for (maArea* a : areas) a->flags &= static_cast<std::uint16_t>(~kAreaMeshMark);
  for (maArea* a : collected) a->flags &= static_cast<std::uint16_t>(~kAreaVisited);
  UnmeshAndRebuild(document, collected);
  document.ClearMarks();
  // Thrown last, when the model is rolled back and the marks are gone, so the caller never catches
  // it with half a run in place.
  if (pending.id != -1) throw pending;
}

void ReportMeshError(int id, const SelectionContext& context) {
  if (context.isView) {
    if (id > 0) kv::base::MessageBoxRes(static_cast<unsigned>(id), kv::base::Buttons::Ok, kv::base::Icon::Warning);
    return;
  }
  // A cancel returns normally even outside a view; the caller learns of it from the false result
  // of the phase.
  if (id != 0) throw ThrownMessage{id, 0};
}

// ---- refinement ----------------------------------------------------------------------------

InnerNodesConsumer::InnerNodesConsumer(CModelDocImpl& document, InnerNodesObservable& source, double minimumSpacing)
    : document_(document), source_(&source), minimumSpacing_(minimumSpacing) {
  edge_ = edgeCursor_.First(document.GetEdgePool());
  node_ = nodeCursor_.First(document.GetNodePool());
  // Attached last, when both cursors already stand on the record of ordinal 0.
  source.Attach(this);
}

InnerNodesConsumer::~InnerNodesConsumer() {
  if (source_) source_->Detach(this);
}

maNode* InnerNodesConsumer::NodeAt(std::int32_t ordinal) {
  // The cursor only moves forward: from position 3, ordinal 5 takes two steps. Past the end the
  // result is null, and it stays null for later items.
  while (node_ && nodePosition_ < ordinal) {
    node_ = nodeCursor_.Next();
    ++nodePosition_;
  }
  return node_;
}

maEdge* InnerNodesConsumer::EdgeAt(std::int32_t ordinal) {
  while (edge_ && edgePosition_ < ordinal) {
    edge_ = edgeCursor_.Next();
    ++edgePosition_;
  }
  return edge_;
}

void InnerNodesConsumer::Notify(const InnerNodesItem& item) {
  if (item.index < 0) {
    // Index -1 is node 0 and -3 is node 2. Adding 1 before negating keeps the lowest 32-bit value
    // from overflowing.
    maNode* n = NodeAt(-(item.index + 1));
    if (!n || item.values.empty()) return;
    const float v = static_cast<float>(std::max<double>(item.values.front(), minimumSpacing_));
    // Refinement never coarsens: a node at 0.01 ignores a request for 0.02. A spacing of 0 means
    // none is set, so any request is taken.
    if (n->spacing != 0 && n->spacing <= v) return;
    n->BeforeChange();
    if (!(n->flags & kNodeMeshed)) {
      ++added_;
      n->flags |= kNodeMeshed;
    }
    // Edges test this mark on their end nodes, so a node's item has to arrive before the items of
    // the edges that meet there.
    n->flags |= kMarkProcess;
    n->spacing = v;
    if (!(n->flags & kFlagHidden)) n->flags |= kNodeOwnSpacing;
    return;
  }
  maEdge* e = EdgeAt(item.index);
  if (!e) return;
  bool refined = false;
  if (!item.values.empty()) {
    e->BeforeChange();
    // An item shorter than the queue refines the entries it has values for.
    const std::size_t count = std::min(item.values.size(), e->innerQueue.size());
    for (std::size_t k = 0; k < count; ++k) {
      InnerNodeEntry& q = e->innerQueue[k];
      const float v = static_cast<float>(std::max<double>(item.values[k], minimumSpacing_));
      if (q.spacing > v || q.spacing == 0) {
        // Takes the finer of the request and what the edge already gives at that point: a request
        // of 0.004 where the edge yields 0.003 stores 0.003.
        q.spacing = std::min(v, e->InterpolateSpacing(q.Pos()));
        e->flags |= kMarkProcess;
        refined = true;
      }
    }
  }
  // An item without values still matters: the edge is laid out again if either end node was
  // refined.
  if (!((e->flags | e->FirstNode()->flags | e->SecondNode()->flags) & kMarkProcess)) return;
  e->BeforeChange();
  // The old count goes out here, before it is reset, and the new one comes in at the end: 7 inner
  // nodes becoming 12 adds 5. A negative count stands for none.
  added_ -= std::max(e->innerCount, 0);
  if (refined) {
    // The refined entries stay as control points of the new layout; the others take the
    // spacing the edge gives there.
    for (InnerNodeEntry& q : e->innerQueue)
      if (q.spacing <= 0) q.spacing = e->InterpolateSpacing(q.Pos());
  } else {
    // Only an end node changed, so the old entries are dropped and the layout starts afresh from
    // the ends.
    e->innerQueue.clear();
  }
  e->innerCount = 0;
  e->flags &= static_cast<std::uint16_t>(~kEdgeFixed);
  e->FixInnerNodes();
  added_ += std::max(e->CountInnerNodes(1.1754944e-38f), 0);
}

void BeginMeshRefinement(CModelDocImpl& document, InnerNodesObservable& source) {
  document.ReopenCurrentEntry();
  auto& slot = Consumers()[&document];
  // The old consumer is destroyed, and so detached from its source, before the new one attaches; a
  // plain assignment would do it the other way round.
  slot.reset();
  // The floor for requested spacings is 50 tolerances, so a tolerance of 1e-6 gives 5e-5.
  slot = std::make_unique<InnerNodesConsumer>(document, source, 50.0 * document.StoredTolerance());
}

InnerNodesConsumer* MeshRefinementConsumer(const CModelDocImpl& document) {
  auto it = Consumers().find(&document);
  return it == Consumers().end() ? nullptr : it->second.get();
}

void DiscardMeshRefinement(const CModelDocImpl& document) { Consumers().erase(&document); }

void EndMeshRefinement(CModelDocImpl& document) {
  InnerNodesConsumer* consumer = MeshRefinementConsumer(document);
  if (!consumer) return;
  // Added before meshing, because each batch continues from the document's total.
  document.meshNodeCount += consumer->AddedCount();
  try {
    RemeshMeshedAreas(document);
  } catch (...) {
    // On failure the operation is closed and the consumer deleted, but the document is not saved.
    document.EndOperation();
    DiscardMeshRefinement(document);
    throw;
  }
  document.EndOperation();
  if (!document.GetPathName().empty()) document.DoFileSave();
  DiscardMeshRefinement(document);
}

void RemeshMeshedAreas(CModelDocImpl& document) {
  const SelectionContext context = document.GetSelectionContext();
  for (maArea* a : AllAreas(document)) {
    if (a->IsMeshed() && a->IsOuter() && a->start) {
      a->BeforeChange();
      // Dropping the meshed flag leaves the cache filled, so PrepareAreaForMeshing can still take
      // its nodes off the total.
      a->flags = static_cast<std::uint16_t>((a->flags & ~kAreaMeshed) | kAreaMeshMark);
    }
  }
  ThrownMessage ignored;
  bool c = false;
  try {
    c = RunMarkedAreas(document, true, context, false, ignored);
  } catch (...) {
    FinishMeshing(document, false, ThrownMessage{});
    throw;
  }
  FinishMeshing(document, c, ThrownMessage{});
}

}  // namespace ModelSpace
