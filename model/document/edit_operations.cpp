/*
 * Holds what the model's edit operations do after they have run and when they are undone or
 * redone. Unless the document is batching, AfterExecute() replays the current entry or updates the
 * views, and each variant ends in the base class. Label operations also tell the label observers,
 * and selection flips go through the record's BeforeChange().
 */
#include "model/document/edit_operations.h"

#include "model/document/model_doc.h"
#include "model/document/model_state.h"
#include "platform/base/res/resource_module.h"

namespace ModelSpace {

namespace {
void UpdateExtent(CModelDocImpl& d) {
  if (d.GetServices().updateExtent) d.GetServices().updateExtent(d);
}
}  // namespace

void ReplayingOperation::AfterExecute(ModelState& entry) {
  CModelDocImpl& d = *entry.Document();
  if (!d.IsBatching()) d.ReplayCurrentEntry(false);
  UndoableOperation::AfterExecute(entry);
}

void CopyLikeOperation::AfterExecute(ModelState& entry) {
  CModelDocImpl& d = *entry.Document();
  UpdateExtent(d);
  if (!d.IsBatching()) d.ReplayCurrentEntry(false);
  d.ClearMarks();
  UndoableOperation::AfterExecute(entry);
}

std::string LabelSetOperation::GetName(std::string& out) const {
  out = kv::base::LoadResString(nameId_);
  return out;
}

void LabelSetOperation::NotifyLabels(CModelDocImpl& d) const { d.NotifyLabelEvent(TypedLabelEvent::Make("", -1, 2)); }

void LabelSetOperation::AfterExecute(ModelState& entry) {
  CModelDocImpl& d = *entry.Document();
  UpdateExtent(d);
  const bool batching = d.IsBatching();
  if (!batching) d.ReplayCurrentEntry(false);
  d.ClearMarks();
  // A batch sends no label notice here, just as it skips the replay above; undo and redo send
  // theirs regardless of batching.
  if (!batching) NotifyLabels(d);
  UndoableOperation::AfterExecute(entry);
}

void LabelSetOperation::Undo(ModelState& entry) {
  UndoableOperation::Undo(entry);
  NotifyLabels(*entry.Document());
}

void LabelSetOperation::Redo(ModelState& entry) {
  UndoableOperation::Redo(entry);
  NotifyLabels(*entry.Document());
}

void SelectOperation::AfterExecute(ModelState& entry) {
  CModelDocImpl& d = *entry.Document();
  if (!d.IsBatching()) d.UpdateViews(nullptr);
  // The entry counts as selection-only while the operation runs, and no longer from here on.
  selectionOnly_ = false;
  UndoableOperation::AfterExecute(entry);
}

void SelectOperation::FlipAreaSelection(maArea* area) {
  // BeforeChange() comes before the flip, so the record still has its old selection flag at that
  // point.
  area->BeforeChange();
  area->flags ^= kFlagSelected;
}
void SelectOperation::FlipEdgeSelection(maEdge* edge) {
  edge->BeforeChange();
  edge->flags ^= kFlagSelected;
}
void SelectOperation::FlipNodeSelection(maNode* node) {
  node->BeforeChange();
  node->flags ^= kFlagSelected;
}

}  // namespace ModelSpace
