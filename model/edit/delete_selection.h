#pragma once
// Deleting the selection of the 2D model: the selected objects go together with what cannot
// live without them, and a selected node between two edges that continue each other is merged
// away instead, the two edges becoming one. Edges the user did not select are shown and asked
// about first. The removal passes also serve the drag-and-drop editing of the views.
//
// Marks (set by SelectionClosure::Mark): a record carrying both 0x40 (involved) and 0x80
// (taken) goes; a node taken but not involved is a merge node.

#include <cstdint>

#include "core/progress/exception.h"
#include "model/document/model_doc.h"
#include "model/records/model_records.h"
#include "res/kelvane.h"

namespace ModelSpace {

/// Question shown before edges the user did not select are deleted too.
inline constexpr unsigned kMessageConfirmExtendedDeletion = kv::res::kelvane::IDS_CONFIRM_EXTENDED_DELETION;
/// Message shown when a deletion fails part way (argument: the cause).
inline constexpr unsigned kMessageDeletionFailed = kv::res::kelvane::IDS_DELETION_FAILED;
/// Operation names: areas, nodes, edges selected.
inline constexpr unsigned kOpDeleteAreas = kv::res::kelvane::IDS_OP_DELETE_AREAS;
inline constexpr unsigned kOpDeleteNodes = kv::res::kelvane::IDS_OP_DELETE_NODES;
inline constexpr unsigned kOpDeleteEdges = kv::res::kelvane::IDS_OP_DELETE_EDGES;

/// Raised by the confirmation when the user does not answer Yes: the core's cancel.
class DeletionCancelled : public kv::lib::Exception {
public:
  DeletionCancelled() : kv::lib::Exception(kv::lib::Exception::Cancelled()) {}
};

/// How a deletion ended.
enum class DeletionOutcome {
  Deleted,    ///< the removal ran to its end
  Cancelled,  ///< the user refused; nothing changed
  Failed,     ///< an error stopped it; reported, and undone when it ran in its own operation
};

/// The working record of one deletion over a document and a selection context.
class SelectionDeleter {
public:
  /// Takes the document tolerance (metres) as it is now.
  SelectionDeleter(CModelDocImpl& document, const SelectionContext& context);

  /// Whether the node can disappear by joining its two remaining edges into one.
  bool CanMergeAtNode(maNode& node) const;
  /// Joins the node's first two ring edges into the first one and removes the node.
  void MergeAtNode(maNode& node);
  /// Views' contexts: shows what would go besides the selection and asks; returns on Yes,
  /// raises DeletionCancelled otherwise. Other contexts return at once.
  void ConfirmExtendedDeletion();
  /// The removal pass of drag-and-drop: taken edges, meshes around taken nodes, involved
  /// isolated nodes, then merges at selected nodes.
  void DeleteMarked();
  /// Removes edges that are involved but not taken until none is left.
  void DeleteInvolvedEdges();

  /// The name string of the deletion of the context's selection (areas, edges, nodes).
  unsigned OperationName() const;
  double Tolerance() const { return tolerance_; }

private:
  friend DeletionOutcome DeleteSelection(CModelDocImpl& document, const SelectionContext& context);
  /// One removal pass over the edges that pass the test; true when it removed any.
  template <class Test>
  bool RemoveEdgesPass(Test&& test, bool onlyMarkedEnds);
  void RemoveIsolatedTakenNodes();
  bool IsExpendable(const maNode& node) const;

  CModelDocImpl& doc_;
  SelectionContext context_;
  double tolerance_ = 0;
};

/// Deletes the context's selection. A view's context runs it as one undoable operation of
/// its own; an automation context records into the operation its caller holds and never asks.
/// Refusing the question ends it silently with nothing changed. A failure part way is
/// reported (message 104) and, in an operation of its own, undone so that the model is as
/// before; the caller's operation otherwise keeps what was done, to be undone with it.
DeletionOutcome DeleteSelection(CModelDocImpl& document, const SelectionContext& context);

}  // namespace ModelSpace
