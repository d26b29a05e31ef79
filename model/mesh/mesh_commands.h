#pragma once
// The document side of the 2D mesher: which areas a mesh command meshes and in which groups
// (an outer loop with its inner loops and the pieces cutting adds), progress and Esc while
// meshing, error reports, the rollback of a failed run, removing meshes on command, and the
// new spacings of adaptive refinement applied before the meshed areas are meshed again.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "core/progress/exception.h"
#include "model/records/model_errors.h"
#include "kit/observers/observable.h"

namespace ModelSpace {

struct maArea;
struct SelectionContext;
class CModelDocImpl;

/// A meshing error on its way to an automation caller (context without isView): the message
/// number (also the exception's code) and its argument. Default: no error (id -1).
class ThrownMessage : public kv::lib::Exception {
public:
  explicit ThrownMessage(std::int32_t messageId = -1, std::int32_t messageArgument = 0)
      : kv::lib::Exception(kModelErrorCategory, messageId, "mesh command", {}), id(messageId),
        argument(messageArgument) {}
  std::int32_t id;  ///< message number; -1 none
  std::int32_t argument;
};

/// View hints of the mesh road: an area's mesh was made (10) or removed (11); an area changed.
inline constexpr long kHintAreaMeshed = 10;
inline constexpr long kHintAreaUnmeshed = 11;
inline constexpr long kHintAreaChanged = 54;

/// One item of an error estimator: index < 0 the node of ordinal -index - 1, else the edge
/// of ordinal index (live records in pool order); values are spacings in metres, one per
/// inner-node queue entry for an edge, the first one for a node.
struct InnerNodesItem {
  std::int32_t index = 0;
  std::deque<float> values;
};
using InnerNodesObservable = SinglyObservable<const InnerNodesItem&>;

/// Applies an estimator's items to the model inside the reopened undo entry. Items come in
/// ascending index order per kind; an index behind the cursor addresses the current record.
class InnerNodesConsumer final : public Observer<const InnerNodesItem&> {
public:
  InnerNodesConsumer(CModelDocImpl& document, InnerNodesObservable& source, double minimumSpacing);
  ~InnerNodesConsumer();
  InnerNodesConsumer(const InnerNodesConsumer&) = delete;
  InnerNodesConsumer& operator=(const InnerNodesConsumer&) = delete;

  void Notify(const InnerNodesItem& item) override;

  InnerNodesObservable* Source() const { return source_; }
  /// Mesh nodes the refinement added (negative when it removed more).
  std::int32_t AddedCount() const { return added_; }
  double MinimumSpacing() const { return minimumSpacing_; }

private:
  maNode* NodeAt(std::int32_t ordinal);
  maEdge* EdgeAt(std::int32_t ordinal);

  CModelDocImpl& document_;
  InnerNodesObservable* source_;
  CMaTipEdgePool::Cursor edgeCursor_;
  maEdge* edge_ = nullptr;
  std::int32_t edgePosition_ = 0;
  CMaNodePool::Cursor nodeCursor_;
  maNode* node_ = nullptr;
  std::int32_t nodePosition_ = 0;
  double minimumSpacing_;
  std::int32_t added_ = 0;
};

/// Runs mesh command 32812..32816 in the context (any other id does nothing). The caller has
/// the operation open. Errors are shown in a view's context and thrown as ThrownMessage
/// otherwise, after the rollback.
void BuildMesh(CModelDocImpl& document, unsigned command, const SelectionContext& context);
/// BuildMesh inside its own BuildMeshOperation; a ThrownMessage still reaches the caller
/// after the operation is closed.
void RunMeshCommand(CModelDocImpl& document, unsigned command, const SelectionContext& context);

/// Removes the meshes of 32818 all, 32819 the unlabelled, 32820 the selected meshed outer
/// areas (inside the caller's operation), tells the views and clears the marks.
void RemoveMesh(CModelDocImpl& document, unsigned command, const SelectionContext& context);
/// The view's command 32817 (selected, else unlabelled meshed, else all) and 32818..32820,
/// each in its own RemoveMeshOperation.
void OnRemoveMesh(CModelDocImpl& document, unsigned command, const SelectionContext& context);

/// Meshes the outer areas without a mesh (only the selected ones when areas are selected,
/// only labelled ones when asked) group by group; a failed run is rolled back whole.
void MeshAreas(CModelDocImpl& document, bool labelledOnly, const SelectionContext& context);
/// Bridges the inner loops (unless connected already), empties the group's stores and cuts
/// the group into pieces, which join the list. False after an error was reported.
bool PrepareAreaForMeshing(CModelDocImpl& document, maArea* area, bool loopsConnected, std::vector<maArea*>& list,
                           const SelectionContext& context);
/// Meshes and smooths every area of the list, Esc stopping it. False after an error (or Esc).
bool MeshAreaList(CModelDocImpl& document, maArea* area, std::vector<maArea*>& list, const SelectionContext& context);
/// Ends a run: announces the meshed areas, or removes everything the failed run made and
/// throws the pending message (id -1: none). Clears the run's marks either way.
void FinishMeshing(CModelDocImpl& document, bool success, ThrownMessage pending);
/// Shows a positive message id in a view's context; throws a non-zero one as ThrownMessage
/// otherwise. Id 0 (the user's cancel) shows nothing.
void ReportMeshError(int id, const SelectionContext& context);

/// Reopens the current undo entry and attaches the document's refinement consumer to the
/// source (replacing one left from an earlier refinement).
void BeginMeshRefinement(CModelDocImpl& document, InnerNodesObservable& source);
/// Counts the added mesh nodes, re-meshes the meshed areas, closes the operation, saves the
/// document (when it has a path; it stays modified otherwise) and deletes the consumer.
/// Nothing without a consumer.
void EndMeshRefinement(CModelDocImpl& document);
/// The document's refinement consumer; null outside a refinement.
InnerNodesConsumer* MeshRefinementConsumer(const CModelDocImpl& document);
/// Deletes the document's refinement consumer, if any (the document's destruction).
void DiscardMeshRefinement(const CModelDocImpl& document);
/// Meshes every meshed outer area again from its boundary (its inner loops stay connected);
/// errors are dropped, a failed run is rolled back.
void RemeshMeshedAreas(CModelDocImpl& document);

}  // namespace ModelSpace
