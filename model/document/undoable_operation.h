#pragma once
// Undoable operations: every change of a 2D model runs inside one, handed to the document's
// DoOperation and owned by its undo entry.

#include <memory>
#include <string>

namespace ModelSpace {

class ModelState;
struct maNode;
struct maEdge;
struct maArea;

class UndoableOperation {
public:
  UndoableOperation() = default;
  explicit UndoableOperation(bool chainedToPrevious) : chained(chainedToPrevious) {}
  UndoableOperation(const UndoableOperation&) = delete;
  UndoableOperation& operator=(const UndoableOperation&) = delete;
  virtual ~UndoableOperation() = default;

  /// A selection-only operation keeps pointers to the records it flips instead of copies.
  virtual bool IsSelectionOnly() const { return false; }
  /// The display name (a resource string); also stored in `out`.
  virtual std::string GetName(std::string& out) const = 0;
  /// Keeps the latest operation of a batch (only BatchOperation uses it).
  virtual void SetInner(std::unique_ptr<UndoableOperation> /*operation*/) {}
  /// Makes the entry's document the recording document.
  virtual void BeforeExecute(ModelState& entry);
  /// Clears the recording document (operation classes first do their own work).
  virtual void AfterExecute(ModelState& entry);
  /// Runs the entry's undo with its document recording.
  virtual void Undo(ModelState& entry);
  virtual void Redo(ModelState& entry);
  virtual void SpareHook() {}
  virtual void FlipAreaSelection(maArea* /*area*/) {}
  virtual void FlipEdgeSelection(maEdge* /*edge*/) {}
  virtual void FlipNodeSelection(maNode* /*node*/) {}

  /// Undone and redone together with the entry before it.
  bool chained = false;
};

/// The operation of a batch entry: it keeps the most recent operation of the batch, while the
/// entry gathers the changes of all of them.
class BatchOperation : public UndoableOperation {
public:
  BatchOperation() = default;
  std::string GetName(std::string& out) const override;
  void SetInner(std::unique_ptr<UndoableOperation> operation) override { inner_ = std::move(operation); }
  void BeforeExecute(ModelState& entry) override;
  void AfterExecute(ModelState& entry) override;
  void Undo(ModelState& entry) override;
  void Redo(ModelState& entry) override;
  void SpareHook() override;
  void FlipAreaSelection(maArea* area) override;
  void FlipEdgeSelection(maEdge* edge) override;
  void FlipNodeSelection(maNode* node) override;
  UndoableOperation* Inner() const { return inner_.get(); }

private:
  std::unique_ptr<UndoableOperation> inner_;
};

/// An operation whose only specific part is its display name (a resource string number).
class NamedOperation : public UndoableOperation {
public:
  explicit NamedOperation(unsigned nameId, bool chainedToPrevious = false)
      : UndoableOperation(chainedToPrevious), nameId_(nameId) {}
  std::string GetName(std::string& out) const override;
  unsigned NameId() const { return nameId_; }

private:
  unsigned nameId_;
};

}  // namespace ModelSpace
