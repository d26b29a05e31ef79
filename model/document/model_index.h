#pragma once
// A spatial index over the live nodes and edges of one document, for the candidate searches of
// editing (the nodes near a point or in a rectangle, the edges whose box meets a rectangle) and
// the bounds of the model extent. Answers are candidate lists in pool order: the callers apply
// their own exact tests to them, so a search through the index finds what a scan of the pool
// finds, in the same order.
//
// The index follows the records through their BeforeChange (and the pools' allocation and
// freeing, which take the same path): changed records are noted and taken in again before the
// next search, so the cost follows what an operation touched; undo and redo note the records
// they restore. A change it cannot follow (a record changed while no document records, a pool
// emptied, records squeezed) makes it rebuild from the pools. Nodes are never moved by the
// editing that uses the index heavily: a moved node rebuilds the index too. A model with hidden
// nodes (edge chains of a cut) is not indexed: the searches then scan the pools. Of the areas
// it keeps the ones without a boundary (whose loop holds every point), which no search by
// place finds.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/records/model_records.h"
#include "kit/format/float_rect.h"

namespace ModelSpace {

class CMaNodePool;
class CMaEdgePool;
class CMaAreaPool;

class ModelIndex {
public:
  /// Binds the index to its document's pools.
  void Attach(CMaNodePool* nodes, CMaEdgePool* edges, CMaAreaPool* areas = nullptr) {
    nodes_ = nodes;
    edges_ = edges;
    areas_ = areas;
    Invalidate();
  }

  /// A record of the document may change or was restored (its fields are read again later).
  void NoteNode(maNode* node) { changedNodes_.push_back(node); }
  void NoteEdge(maEdge* edge) { changedEdges_.push_back(edge); }
  void NoteArea(maArea* area) { changedAreas_.push_back(area); }
  /// Whether the record is the one noted last (setters change a record field by field).
  bool NotedLast(const maNode* node) const { return !changedNodes_.empty() && changedNodes_.back() == node; }
  bool NotedLast(const maEdge* edge) const { return !changedEdges_.empty() && changedEdges_.back() == edge; }
  bool NotedLast(const maArea* area) const { return !changedAreas_.empty() && changedAreas_.back() == area; }
  /// Forgets everything: the next use rebuilds from the pools.
  void Invalidate() { valid_ = false; }

  /// Whether searches may go through the index (brought up to date); false: scan the pools.
  bool Usable();
  /// Live nodes whose position may lie in the rectangle (x0 <= x <= x1, y0 <= y <= y1), in
  /// pool order; a superset of those that do.
  void NodesIn(double x0, double y0, double x1, double y1, std::vector<maNode*>& out);
  /// Live edges with both end nodes whose box (GetBox, not widened) may meet the rectangle, in
  /// pool order.
  void EdgesMeeting(double x0, double y0, double x1, double y1, std::vector<maEdge*>& out);
  /// Live edges that are not hidden, with both end nodes (of a model without hidden nodes:
  /// the visible edges).
  std::size_t VisibleEdgeCount() {
    Sync();
    return visibleEdges_;
  }
  /// Live areas without a boundary (no start), in pool order; false when the index keeps no
  /// areas (attached without the area pool) or cannot be used.
  bool AreasWithoutBoundary(std::vector<maArea*>& out);
  /// Live nodes carrying the new-node mark, in pool order.
  void NewNodes(std::vector<maNode*>& out);
  /// The union of every live node's point and every live arc's box (hidden records included);
  /// false when the index cannot tell (the caller computes it by scanning).
  bool RawBounds(RectF& out);

  /// Whether the index, brought up to date, holds exactly what a rebuild from the pools would
  /// (tests); why names the first difference.
  bool AgreesWithPools(std::string* why = nullptr);
  /// Times the index was rebuilt from the pools (tests and benchmarks).
  long Rebuilds() const { return rebuilds_; }

private:
  struct NodeEntry {
    float x, y;
    int ordinal;
    bool hidden, isNew;
  };
  struct EdgeEntry {
    RectF box;
    int ordinal;
    bool gridded;  ///< has both end nodes and so a box in the grid
    bool arc;
    bool visible;
  };
  using Key = std::int64_t;

  void Rebuild();
  void Sync();
  Key CellOf(double x, double y) const;
  std::int32_t Coord(double v) const;
  void AddNode(maNode* n);
  void RemoveNode(maNode* n, const NodeEntry& e);
  void AddEdge(maEdge* e);
  void RemoveEdge(maEdge* e, const EdgeEntry& entry);
  void PutEdgeCells(maEdge* e, const RectF& box, bool put);
  void ComputeRaw();

  CMaNodePool* nodes_ = nullptr;
  CMaEdgePool* edges_ = nullptr;
  CMaAreaPool* areas_ = nullptr;
  bool valid_ = false;
  std::uint64_t epoch_ = 0;  ///< the untracked-change count the index was built at
  long rebuilds_ = 0;
  double cell_ = 1;
  std::size_t builtCount_ = 0;  ///< records when the cell size was chosen
  double builtSide_ = 0;
  std::unordered_map<maNode*, NodeEntry> nodeEntries_;
  std::unordered_map<maEdge*, EdgeEntry> edgeEntries_;
  std::unordered_map<Key, std::vector<maNode*>> nodeCells_;
  std::unordered_map<Key, std::vector<maEdge*>> edgeCells_;
  std::vector<maEdge*> bigEdges_;  ///< edges over too many cells: met by every search
  int hiddenNodes_ = 0;
  std::size_t visibleEdges_ = 0;
  std::unordered_set<maNode*> newSet_;
  bool rawValid_ = false;
  RectF raw_ = EmptyRectF();
  std::vector<maNode*> changedNodes_;
  std::vector<maEdge*> changedEdges_;
  std::vector<maArea*> changedAreas_;
  /// The live areas, and those of them without a boundary.
  std::unordered_set<maArea*> liveAreas_;
  std::unordered_set<maArea*> boundless_;
};

}  // namespace ModelSpace
