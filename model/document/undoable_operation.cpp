/*
 * Brackets the work of an operation with the recording document: set before the entry's changes
 * are made, undone or redone, and cleared afterwards. A batch passes these calls to its inner
 * operation and uses the base behaviour while it has none.
 */
#include "model/document/undoable_operation.h"

#include "model/document/model_doc.h"
#include "model/document/model_state.h"
#include "model/undo/undo_recording.h"
#include "platform/base/res/resource_module.h"
#include "res/kelvane.h"

namespace ModelSpace {

// Leaves the document set on return; AfterExecute has to follow to clear it.
void UndoableOperation::BeforeExecute(ModelState& entry) { SetCurrentRecordingDocument(entry.Document()); }

void UndoableOperation::AfterExecute(ModelState& /*entry*/) { SetCurrentRecordingDocument(nullptr); }

void UndoableOperation::Undo(ModelState& entry) {
  SetCurrentRecordingDocument(entry.Document());
  entry.Undo();
  // Clears to null instead of restoring an earlier document, so these calls cannot be nested.
  SetCurrentRecordingDocument(nullptr);
}

void UndoableOperation::Redo(ModelState& entry) {
  SetCurrentRecordingDocument(entry.Document());
  entry.Redo();
  SetCurrentRecordingDocument(nullptr);
}

std::string BatchOperation::GetName(std::string& out) const {
  out = kv::base::LoadResString(kv::res::kelvane::IDS_AUTOMATION_CHANGES);
  return out;
}

void BatchOperation::BeforeExecute(ModelState& entry) {
  // The inner operation is looked up at call time, so SetInner has to come first for it to receive
  // this call.
  if (inner_) inner_->BeforeExecute(entry);
  else UndoableOperation::BeforeExecute(entry);
}
void BatchOperation::AfterExecute(ModelState& entry) {
  if (inner_) inner_->AfterExecute(entry);
  else UndoableOperation::AfterExecute(entry);
}
void BatchOperation::Undo(ModelState& entry) {
  if (inner_) inner_->Undo(entry);
  else UndoableOperation::Undo(entry);
}
void BatchOperation::Redo(ModelState& entry) {
  if (inner_) inner_->Redo(entry);
  else UndoableOperation::Redo(entry);
}
void BatchOperation::SpareHook() {
  if (inner_) inner_->SpareHook();
}
void BatchOperation::FlipAreaSelection(maArea* area) {
  // Without an inner operation the flip is dropped, as in the base class.
  if (inner_) inner_->FlipAreaSelection(area);
}
void BatchOperation::FlipEdgeSelection(maEdge* edge) {
  if (inner_) inner_->FlipEdgeSelection(edge);
}
void BatchOperation::FlipNodeSelection(maNode* node) {
  if (inner_) inner_->FlipNodeSelection(node);
}

std::string NamedOperation::GetName(std::string& out) const {
  out = kv::base::LoadResString(nameId_);
  return out;
}

}  // namespace ModelSpace
