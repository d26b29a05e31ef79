#pragma once
// One undo entry: the operation, the document's own members before and after, and per record
// kind the copies of the records the operation changed (each saved once, before its first
// change), the pointers of records whose selection it flipped, and snapshots of the attribute
// groups it changed. Undo and redo put them back in a fixed order and tell the views.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/attributes/attributes.h"
#include "model/records/model_records.h"
#include "model/document/undoable_operation.h"
#include "platform/base/io/file.h"
#include "kit/pools/mem_pool.h"

namespace ModelSpace {

class CModelDocImpl;
class AttributableModel;
class AttributeGroup;
struct ModelDocState;

/// A change an entry holds besides the document's own records: the 3D model of the document's
/// extension, whose labels and spacings are edited in its 3D window. It keeps its own copies.
class SideChange {
public:
  virtual ~SideChange() = default;
  /// Puts back the values from before the change, keeping the present ones for Redo.
  virtual void Undo(CModelDocImpl& document) = 0;
  virtual void Redo(CModelDocImpl& document) = 0;
};

/// A detached copy of a record: where it was taken from and the complete record.
struct UnlinkedBase {
  virtual ~UnlinkedBase() = default;
  void* origin = nullptr;  ///< the live record's address
};
struct MacroNodeUnlinked : UnlinkedBase {
  maNode record;
  void Capture(const maNode& source, const MemPool& pool);
};
struct MacroEdgeUnlinked : UnlinkedBase {
  maEdge record;
  void Capture(const maEdge& source, const MemPool& pool);
};
struct MacroAreaUnlinked : UnlinkedBase {
  maArea record;
  void Capture(const maArea& source, const MemPool& pool);
};
struct LabelUnlinked : UnlinkedBase {
  maLabel record;
  void Capture(const maLabel& source, const MemPool& pool);
};

/// A pool's saved allocation state and the copies of one record kind.
template <class T>
struct PoolIncrement {
  std::optional<MemPool::State> saved;
  std::deque<T> list;
};

/// An attribute group's values as SaveValues writes them.
struct AttributeSnapshot {
  std::u16string name;
  std::optional<AttributeGroup::Image> data;

  void Capture(const AttributeGroup& group);
  /// Puts the group back; with redo given, first captures the group's present values there.
  void Restore(AttributableModel& store, AttributeSnapshot* redo);
};

struct UndoSide {
  PoolIncrement<MacroNodeUnlinked> nodes;
  PoolIncrement<MacroEdgeUnlinked> edges;
  PoolIncrement<MacroAreaUnlinked> areas;
  PoolIncrement<LabelUnlinked> labels;
  std::map<std::u16string, AttributeSnapshot> attributes;
  std::vector<maNode*> nodePointers;
  std::vector<maEdge*> edgePointers;
  std::vector<maArea*> areaPointers;
};

class ModelState {
public:
  ModelState(CModelDocImpl* document, std::unique_ptr<UndoableOperation> operation, std::int64_t number);
  virtual ~ModelState();
  ModelState(const ModelState&) = delete;
  ModelState& operator=(const ModelState&) = delete;

  virtual void Undo();
  virtual void Redo();

  /// Makes the entry's number the current operation number.
  void Activate() const;

  CModelDocImpl* Document() const { return document_; }
  UndoableOperation* Operation() const { return operation_.get(); }
  std::int64_t Number() const { return number_; }
  const UndoSide& UndoSideOf() const { return undo_; }

  // Recording (the document's Record* operations).
  void AddNode(maNode* node);
  void AddEdge(maEdge* edge);
  void AddArea(maArea* area);
  void AddLabel(maLabel* label);
  void AddAttributeGroup(const AttributeGroup& group);
  void AddSideChange(std::unique_ptr<SideChange> change) { side_.push_back(std::move(change)); }
  bool Holds(const void* record) const { return recorded_.count(record) != 0; }
  /// The entry changed nothing of the document's records and members, only side changes: the
  /// document's state and modified flag are left alone by its undo and redo.
  bool HoldsOnlySideChanges() const;

private:
  void MarkEdgeVisibility(UndoSide& side);
  void UndoContext();
  void RedoContext();
  /// Puts the saved copies of every record kind back (nodes, edges, areas, labels, in that
  /// order), telling the pools' observers; with capture given, first copies the records as they
  /// are there (the other side of the entry).
  void RestoreRecords(UndoSide& from, UndoSide* capture);
  template <class Kind>
  void RestoreRecords(UndoSide& from, UndoSide* capture);
  void CaptureAttributes(const UndoSide& from, UndoSide& capture);
  void RestoreAttributes(UndoSide& from);
  void FlipToggles(UndoSide& from, UndoSide* capture);
  void NotifyMovedNodeEdges();

  CModelDocImpl* document_;
  std::unique_ptr<UndoableOperation> operation_;
  std::int64_t number_;
  std::unique_ptr<ModelDocState> before_;
  UndoSide undo_;
  std::unique_ptr<ModelDocState> after_;
  UndoSide redo_;
  std::unordered_set<const void*> recorded_;  ///< records copied into the undo side
  std::vector<std::unique_ptr<SideChange>> side_;  ///< in the order made
};

/// The snapshot routines behind the records' BeforeChange: each saves a document record once
/// per operation into the recording document's open entry.
void SaveNodeForUndo(maNode* node);
void SaveEdgeForUndo(maEdge* edge);
void SaveAreaForUndo(maArea* area);
void SaveLabelForUndo(maLabel* label);
/// Installs them as the records' undo hooks (done by every document's constructor).
void InstallRecordUndoHooks();

}  // namespace ModelSpace
