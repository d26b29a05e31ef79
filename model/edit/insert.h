#pragma once
// Inserting nodes and edges into the 2D model. A node on an existing edge splits it; a node
// in free space becomes an isolated node with its own point area. A new edge is cut at every
// node it passes over and at every crossing with an existing edge; pieces that coincide with
// existing edges are dropped; the rest become document edges linked into rings and loops.
// The caller opens and closes the undoable operation; every change goes through the records'
// BeforeChange, so the insertion is undone as a whole.

#include "model/document/model_doc.h"
#include "model/edit/topology.h"

#include <vector>

namespace ModelSpace {

/// The snapping grid of a selection context (doubles, metres).
struct SnapGrid {
  double originX = 0, originY = 0;
  double stepX = 1, stepY = 1;

  /// The grid of a context.
  static SnapGrid Of(const SelectionContext& context);
  /// Each coordinate moved to the nearest grid line (ties upward).
  static V2D<float> Snap(const SnapGrid& grid, V2D<float> p);
};

/// Resource number of the message shown when a point lies in no area.
inline constexpr unsigned kMessagePointInNoArea = 102;

/// Node and edge insertion over one 2D document.
class ModelInsertion {
public:
  explicit ModelInsertion(CModelDocImpl& document) : doc_(document), topology_(document) {}

  /// A node at a point in model units, snapped; an existing node there is returned instead.
  maNode* AddNode(V2D<float> point, const SelectionContext& context);
  /// An edge between two points in model units (arc angle in radians, negative: the arc runs
  /// from the second point); writes the end nodes' positions back. False (nothing changed)
  /// when the two points are closer than the snap tolerance.
  bool AddEdge(V2D<float>& first, V2D<float>& second, double angle, const SelectionContext& context);
  /// Inserts the edge between two nodes (tolerance t in metres); nothing for the same node.
  void InsertEdge(maNode* n1, maNode* n2, double angle, double t);
  /// InsertEdge that also sets the insertion mark 0x0400 to mark on every edge the new edge
  /// became (created or coinciding, with their hidden chains).
  void InsertEdgeMarked(maNode* n1, maNode* n2, double angle, double t, bool mark);
  /// The first visible node closer than 2t to p (metres), else a new node there.
  maNode* FindOrAddNode(V2D<float> p, double t, const SelectionContext& context);
  /// The search of FindOrAddNode without the insertion.
  maNode* FindNode(V2D<float> p, double t) const;
  /// A new node at p (metres): on the first edge within t (projected onto it), else isolated.
  maNode* InsertNodeAt(V2D<float> p, double t);
  /// An existing node preferred to the grid point when at least as close to the cursor.
  maNode* SnapNode(V2D<float> raw, V2D<float> snapped, const SelectionContext& context) const;
  /// The live node nearest to p (metres); radius > 0: within the radius, 0: any, < 0: none.
  maNode* NearestNode(V2D<float> p, double radius) const;
  /// The area record that contains p (metres); the area of ordinal 0 (after message 102)
  /// when none does. Through the document's index when it can be used, else by a scan of
  /// the areas; both find the same.
  maArea* AreaAt(V2D<float> p);
  /// The live areas whose loop may hold p, in pool order (a superset of those that do);
  /// false when the index cannot tell.
  bool AreasThatMayHold(V2D<float> p, std::vector<maArea*>& out);

  ModelTopology& Topology() { return topology_; }

private:
  void Insert(maNode* n1, maNode* n2, double angle, double t, const bool* mark);
  /// Whether grid snapping and the pick tolerance apply to the context.
  bool Snaps(const SelectionContext& context) const { return context.owner || context.snapToGrid; }
  V2D<float> ToMetres(V2D<float> p) const;
  V2D<float> ToUnits(const maNode* n) const;

  CModelDocImpl& doc_;
  ModelTopology topology_;
};

}  // namespace ModelSpace
