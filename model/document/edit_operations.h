#pragma once
// The operation classes of model edits: their display names and what each does after it ran
// and when it is undone or redone.

#include "model/document/undoable_operation.h"
#include "res/kelvane.h"

namespace ModelSpace {

class CModelDocImpl;

/// Display names (resource string numbers).
enum EditOperationName : unsigned {
  kOpAddEdge = kv::res::kelvane::IDS_OP_ADD_EDGE,
  kOpAddNode = kv::res::kelvane::IDS_OP_ADD_NODE,
  kOpBuildMesh = kv::res::kelvane::IDS_OP_BUILD_MESH,
  kOpCopy = kv::res::kelvane::IDS_OP_COPY,
  kOpImportDxf = kv::res::kelvane::IDS_OP_IMPORT_DXF,
  kOpMove = kv::res::kelvane::IDS_OP_MOVE,
  kOpRemoveMesh = kv::res::kelvane::IDS_OP_REMOVE_MESH,
  kOpSetProperties = kv::res::kelvane::IDS_OP_SET_PROPERTIES,
  kOpRefineMesh = kv::res::kelvane::IDS_OP_REFINE_MESH,
  kOpCut = kv::res::kelvane::IDS_OP_CUT,
  kOpPaste = kv::res::kelvane::IDS_OP_PASTE,
  kOpDrag = kv::res::kelvane::IDS_OP_DRAG,
  kOpDrop = kv::res::kelvane::IDS_OP_DROP,
};

/// Edits whose after-execute work is the deferred refresh (unless the document batches).
class ReplayingOperation : public NamedOperation {
public:
  using NamedOperation::NamedOperation;
  void AfterExecute(ModelState& entry) override;
};

class AddEdgeOperation : public ReplayingOperation {
public:
  AddEdgeOperation() : ReplayingOperation(kOpAddEdge) {}
};
class AddNodeOperation : public ReplayingOperation {
public:
  AddNodeOperation() : ReplayingOperation(kOpAddNode) {}
};
class BuildMeshOperation : public ReplayingOperation {
public:
  BuildMeshOperation() : ReplayingOperation(kOpBuildMesh) {}
};
class ImportDXFOperation : public ReplayingOperation {
public:
  ImportDXFOperation() : ReplayingOperation(kOpImportDxf) {}
};
class RefineMeshOperation : public ReplayingOperation {
public:
  RefineMeshOperation() : ReplayingOperation(kOpRefineMesh) {}
};
class RemoveMeshOperation : public ReplayingOperation {
public:
  RemoveMeshOperation() : ReplayingOperation(kOpRemoveMesh) {}
};
class SetPropertiesOperation : public ReplayingOperation {
public:
  SetPropertiesOperation() : ReplayingOperation(kOpSetProperties) {}
};

/// Copy-like edits: extent (the document's updateExtent service), deferred refresh unless batching, and the marks cleared.
class CopyLikeOperation : public NamedOperation {
public:
  using NamedOperation::NamedOperation;
  void AfterExecute(ModelState& entry) override;
};
class CopyOperation : public CopyLikeOperation {
public:
  CopyOperation() : CopyLikeOperation(kOpCopy) {}
};
class MoveOperation : public CopyLikeOperation {
public:
  MoveOperation() : CopyLikeOperation(kOpMove) {}
};
class DragOperation : public CopyLikeOperation {
public:
  DragOperation() : CopyLikeOperation(kOpDrag) {}
};

/// Edits that may change which labels are used: after running (unless batching) and after
/// every undo and redo, the label observers are told.
class LabelSetOperation : public UndoableOperation {
public:
  LabelSetOperation(CModelDocImpl* document, unsigned nameId, bool chainedToPrevious = false)
      : UndoableOperation(chainedToPrevious), document_(document), nameId_(nameId) {}
  std::string GetName(std::string& out) const override;
  void AfterExecute(ModelState& entry) override;
  void Undo(ModelState& entry) override;
  void Redo(ModelState& entry) override;
  CModelDocImpl* Document() const { return document_; }

protected:
  void NotifyLabels(CModelDocImpl& document) const;

private:
  CModelDocImpl* document_;
  unsigned nameId_;
};

class CutOperation : public LabelSetOperation {
public:
  explicit CutOperation(CModelDocImpl* d, bool chained = false) : LabelSetOperation(d, kOpCut, chained) {}
};
class PasteOperation : public LabelSetOperation {
public:
  explicit PasteOperation(CModelDocImpl* d, bool chained = false) : LabelSetOperation(d, kOpPaste, chained) {}
};
class DropOperation : public LabelSetOperation {
public:
  explicit DropOperation(CModelDocImpl* d, bool chained = false) : LabelSetOperation(d, kOpDrop, chained) {}
};
class DeleteSelectionOperation : public LabelSetOperation {
public:
  DeleteSelectionOperation(CModelDocImpl* d, unsigned nameId, bool chained = false)
      : LabelSetOperation(d, nameId, chained) {}
};

/// Selection changes: keeps pointers (not copies) of the records it flips until it has run.
class SelectOperation : public NamedOperation {
public:
  explicit SelectOperation(unsigned nameId) : NamedOperation(nameId) {}
  bool IsSelectionOnly() const override { return selectionOnly_; }
  void AfterExecute(ModelState& entry) override;
  void FlipAreaSelection(maArea* area) override;
  void FlipEdgeSelection(maEdge* edge) override;
  void FlipNodeSelection(maNode* node) override;

private:
  bool selectionOnly_ = true;
};

}  // namespace ModelSpace
