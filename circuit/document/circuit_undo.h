#pragma once
// The undo history of a circuit document: whole copies of the element list (snapshots) with
// the selection of the view that made a change, a stack of named undo entries and one of redo
// entries. An edit takes a snapshot, changes the elements, pushes a named entry and commits.
// Undoing back to the state last saved clears the document's modified flag.

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "circuit/elements/circuit_element.h"

class CCircuitDoc;
class CircuitEditTarget;

struct CircuitUndoEntry {
  std::string name;
  std::int32_t snapshot = -1;
};

struct CircuitSnapshot {
  std::vector<std::unique_ptr<CCircElement>> elements;  ///< clones at their own indexes, empty slots kept
  std::set<std::int32_t> selection;
};

class CircuitUndoHistory {
public:
  explicit CircuitUndoHistory(CCircuitDoc& document);
  std::int32_t TakeSnapshot(CircuitEditTarget* view);
  /// An entry named by a string id of the edit (5119 to 5127) for the state before it.
  void PushEntry(unsigned nameId, std::int32_t snapshot);
  void PushEntry(CircuitUndoEntry entry);
  void Undo(CircuitEditTarget* view);
  void Redo(CircuitEditTarget* view);
  /// The command text of the undo (5150) or redo (5151) command, empty when it is disabled.
  std::string CommandText(bool redo) const;
  bool CanUndo() const { return undoIndex_ >= 0; }
  bool CanRedo() const { return redoIndex_ >= 0; }

  std::int32_t UndoIndex() const { return undoIndex_; }
  std::int32_t RedoIndex() const { return redoIndex_; }
  std::size_t UndoEntryCount() const { return undo_.size(); }
  std::size_t SnapshotCount() const { return snapshots_.size(); }
  std::int32_t CurrentSnapshot() const { return current_; }
  std::int32_t SavedSnapshot() const { return saved_; }
  std::int32_t depth;

private:
  void Restore(const CircuitUndoEntry& entry, CircuitEditTarget* view);
  void Finish();

  CCircuitDoc& doc_;
  std::deque<CircuitUndoEntry> undo_, redo_;
  std::int32_t undoIndex_ = -1, redoIndex_ = -1;
  std::deque<CircuitSnapshot> snapshots_;
  std::int32_t last_ = -1;
  std::int32_t current_ = -1;
  std::int32_t saved_ = -2;
};
