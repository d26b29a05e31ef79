/*
 * Keeps the undo history as numbered whole copies of the circuit, with two stacks of named entries
 * that refer to the copies by number. An edit calls TakeSnapshot before it changes the elements
 * and PushEntry afterwards. Undo and Redo then only move the two stack indexes and let Restore put
 * a copy back. current_ is the snapshot equal to the live elements, or -1 when an edit has left
 * them without one, and Finish compares it with saved_ to set the modified flag.
 */
#include "circuit/document/circuit_undo.h"

#include "circuit/document/circuit_doc.h"
#include "common/resource_texts.h"
#include "platform/base/res/format.h"

CircuitUndoHistory::CircuitUndoHistory(CCircuitDoc& document) : depth(100), doc_(document) {}

std::int32_t CircuitUndoHistory::TakeSnapshot(CircuitEditTarget* view) {
  // Snapshots above the restored one serve only redo, which the coming edit drops. With current_ 1
  // and four snapshots, 2 and 3 go and the new copy becomes 2.
  if (current_ != -1) snapshots_.resize(static_cast<std::size_t>(current_ + 1));
  CircuitSnapshot s;
  const auto& list = doc_.Elements();
  s.elements.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]) s.elements[i] = list[i]->Clone();
  if (view) s.selection = view->selection;
  snapshots_.push_back(std::move(s));
  last_ = current_ = static_cast<std::int32_t>(snapshots_.size()) - 1;
  if (!doc_.IsModified()) saved_ = current_;
  return current_;
}

void CircuitUndoHistory::PushEntry(unsigned nameId, std::int32_t snapshot) {
  PushEntry(CircuitUndoEntry{kv::common::LoadResString(nameId), snapshot});
}

void CircuitUndoHistory::PushEntry(CircuitUndoEntry entry) {
  redo_.clear();
  redoIndex_ = -1;
  undo_.resize(static_cast<std::size_t>(undoIndex_ + 1));
  current_ = -1;
  undo_.push_back(std::move(entry));
  undoIndex_ = static_cast<std::int32_t>(undo_.size()) - 1;
  // Only entries are dropped here. Snapshots stay, because the remaining entries hold their
  // positions as numbers.
  while (undoIndex_ > depth) {
    undo_.pop_front();
    --undoIndex_;
  }
}

void CircuitUndoHistory::Restore(const CircuitUndoEntry& entry, CircuitEditTarget* view) {
  if (entry.snapshot < 0 || static_cast<std::size_t>(entry.snapshot) >= snapshots_.size()) return;
  const CircuitSnapshot& s = snapshots_[static_cast<std::size_t>(entry.snapshot)];
  auto& list = doc_.MutableElements();
  for (auto& e : list) e.reset();
  // The list grows but never shrinks; slots beyond the snapshot stay null.
  if (list.size() < s.elements.size()) list.resize(s.elements.size());
  for (std::size_t i = 0; i < s.elements.size(); ++i)
    if (s.elements[i]) list[i] = s.elements[i]->Clone();
  if (view) view->selection = s.selection;
  current_ = entry.snapshot;
}

void CircuitUndoHistory::Finish() {
  // The clones bring their nodes along, but the circuit's extents (zoom to extents, scroll range)
  // belong to the document and follow the restored elements here.
  doc_.SetExtentsRect(doc_.ComputeExtents());
  doc_.SetModifiedFlag(saved_ != current_);
  doc_.UpdateAllViews(nullptr, 0);
}

void CircuitUndoHistory::Undo(CircuitEditTarget* view) {
  if (undoIndex_ < 0) return;
  std::int32_t s = current_;
  // The newest state has no copy yet, so it is taken before Restore destroys it, or Redo would
  // have nothing to return to.
  if (s == -1)
    s = TakeSnapshot(view);
  else if (!doc_.IsModified())
    saved_ = current_;
  const CircuitUndoEntry entry = undo_[static_cast<std::size_t>(undoIndex_)];
  Restore(entry, view);
  --undoIndex_;
  // Redo only lowers redoIndex_, so entries already redone still lie above it and are cut off
  // before the push.
  redo_.resize(static_cast<std::size_t>(redoIndex_ + 1));
  redo_.push_back(CircuitUndoEntry{entry.name, s});
  redoIndex_ = static_cast<std::int32_t>(redo_.size()) - 1;
  Finish();
}

void CircuitUndoHistory::Redo(CircuitEditTarget* view) {
  if (redoIndex_ < 0) return;
  if (!doc_.IsModified()) saved_ = current_;
  Restore(redo_[static_cast<std::size_t>(redoIndex_)], view);
  --redoIndex_;
  // The undo entry still lies in undo_ above the index, so raising the index makes it available
  // again.
  ++undoIndex_;
  Finish();
}

std::string CircuitUndoHistory::CommandText(bool redo) const {
  const auto& stack = redo ? redo_ : undo_;
  const std::int32_t index = redo ? redoIndex_ : undoIndex_;
  if (index < 0) return {};
  const unsigned id = redo ? 5151u : 5150u;
  kv::common::LoadResString(id);
  return kv::base::FormatResStringArgs(id, {stack[static_cast<std::size_t>(index)].name});
}
