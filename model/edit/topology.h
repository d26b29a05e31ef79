#pragma once
// Topology editing of the 2D model: the angular order of tips around a node, linking new
// edges into rings and loops (splitting and joining areas), dividing edges at nodes, and
// removing edges, nodes and area records. Every field change goes through the record's
// BeforeChange, so the primitives run inside an undoable operation are undone with it.
//
// Quiet calls (the area cutter) neither unmesh areas, nor tell views, nor make new outer
// areas.

#include <functional>
#include <utility>
#include <vector>

#include "model/records/model_records.h"

namespace ModelSpace {

class CModelDocImpl;

/// Direction of a tip at its origin: a straight edge's vector from origin to target, an
/// arc's tangent (length = radius).
struct TipDirection {
  float dx = 0, dy = 0;  ///< metres
  std::int32_t bend = 0; ///< 0 straight; +1 arc walked by its first tip (ccw), -1 by its second
  float radius = 0;      ///< arc radius, metres
};

/// The direction of a tip; precise makes an arc tip point at its first mesh point (bend 0).
TipDirection Direction(const maTip& tip, bool precise);
/// The tip direction normalised (unchanged when its length is 0).
std::pair<double, double> UnitDirection(const maTip& tip);
/// Arc tips: the vector from the origin to the first mesh point along the edge.
std::pair<double, double> FirstStep(const maTip& tip);
/// -1, 0 or 1: whether direction b turns clockwise (1) or counter-clockwise (-1) from a, with
/// tangent arcs told apart by their bends and curvatures; tolerance in metres.
int OrientDirections(const TipDirection& a, const TipDirection& b, double tolerance);

/// 0 when every tip of the loop has its twin in its own area (a tree); else the sign of the
/// loop's signed area.
int LoopOrientation(const maTip& tip);
/// Walks the loop: points its tips at area (when given) and sets each edge's walked flag for
/// the side walked; returns the last tip whose edge and edge's first node are visible.
maTip* MarkLoop(maTip& tip, maArea* area);

/// Inserts tip into its origin's ring right after prev; a tip without area takes the area of
/// the tip that followed prev.
void SpliceAfter(maTip& tip, maTip& prev);
/// Takes the tip out of its origin's ring; its next becomes itself.
void UnlinkTip(maTip& tip);
/// The isolated node takes the tip as its only ring tip; its point area becomes the area of
/// the tip's loop.
void AttachToIsolatedNode(maTip& tip, maNode& node);
/// tip.area's start := tip (a tip of a hidden chain replaced by the visible edge's tip).
void FixStartTip(maTip& tip);

/// Runs the document's unmeshAreas service on the listed outer areas (nothing when it has none
/// or the list is empty) and clears their visit marks. Editing unmeshes only through here.
void RunUnmeshRoutine(CModelDocImpl& document, std::vector<maArea*>& list);
/// The area's outer area, when meshed.
void UnmeshArea(CModelDocImpl& document, maArea* area);
/// The meshed outer areas on both sides of the edge.
void UnmeshAroundEdge(CModelDocImpl& document, const maEdge* edge);
/// For an isolated node the meshed outer area it lies in, otherwise those of its ring's tips.
void UnmeshAroundNode(CModelDocImpl& document, maNode* node);
/// Every meshed outer area with mark 0x40 and without 0x80 (touched by a move, not taken whole).
void UnmeshInvolvedAreas(CModelDocImpl& document);

/// The topology primitives over one 2D document.
class ModelTopology {
public:
  explicit ModelTopology(CModelDocImpl& document) : doc_(document) {}

  CModelDocImpl& Document() const { return doc_; }

  // -- adding --
  /// A new isolated node (flags 0x800 and 0x200, no ring, no point area yet) at p (metres);
  /// widens the model rectangle to p.
  maNode* CreateNode(V2D<float> p);
  /// A new edge record registered with the attribute store.
  maEdge* AllocEdge();
  /// The ring tip after which a new tip belongs (clockwise order).
  maTip* FindRingPosition(maTip& tip, bool precise);
  void LinkTip(maTip& tip, bool quiet);
  /// Links both tips; splits the area when the edge closes a loop, joins loops otherwise.
  void LinkEdge(maEdge& edge, bool quiet);
  /// LinkEdge's join of two inner loops of one area, at the cost of the shorter loop; false
  /// (nothing changed) where the plain join must run.
  bool JoinInnerLoops(maEdge& edge);
  /// LinkEdge's join into the loop of the tip on `side` (0 or 1), whose record survives: binds
  /// only the tips of the other tip's former loop; false (nothing changed) where the whole loop
  /// must be bound.
  bool BindJoinedPart(maEdge& edge, int side);
  /// LinkEdge's split of A's loop when A keeps the longer part: binds N to the shorter loop at
  /// its cost; false (nothing changed) where the plain split must run.
  bool SplitOffShorterLoop(maEdge& edge, maArea& A, maArea& N);
  /// Splits the edge at node with a new edge record (which is returned): the edge ends at
  /// the node, the new record runs on to the old end. A meshed area's loop keeps its start node.
  maEdge* DivideEdge(maEdge& edge, maNode& node);
  /// DivideEdge on the edge's visible record with a given new record, unmeshing around it.
  void DivideVisibleEdge(maEdge& edge, maNode& node, maEdge& newEdge);

  // -- removing --
  void RemoveEdge(maEdge& edge);
  void RemoveIsolatedNode(maNode& node);
  void RemoveNodeRecord(maNode& node);
  void RemoveArea(maArea& area);
  /// Node mark 0x40 := the node touches a top area that is meshed and carries mark 0x80.
  void MarkNodeNearTakenArea(maNode& node);

  // -- meshes --
  /// Unmeshes the area's outer area when it is meshed.
  void UnmeshArea(maArea* area);
  /// Unmeshes the outer areas on both sides of the edge.
  void UnmeshAroundEdge(const maEdge& edge);

  // -- helpers shared with the insertion --
  /// The edge itself, or the visible edge of the hidden chain it belongs to.
  static maEdge* VisibleRecord(maEdge& edge);
  /// The height levels of source onto target (merge: the target gains the levels it lacks).
  void CopyLevels(AttributableEntity& target, const AttributableEntity& source, bool merge);
  /// Clears both selection bits of a record, keeping the document's counters exact.
  void Deselect(maNode& node);
  void Deselect(maEdge& edge);
  void Deselect(maArea& area);
  /// The extent of the whole model, freshly computed (the model extent code's).
  RectF ComputeModelExtent() const;
  void Hint(long hint, const void* object);

private:
  void SplitLoopOnRemoval(maArea& a1, maEdge& edge);
  void RunUnmesh(std::vector<maArea*>& list);
  CModelDocImpl& doc_;
};

/// The area record on the other side of the area pointer: the container, or the area itself.
inline maArea* TopArea(maArea* a) { return a && a->container ? a->container : a; }

}  // namespace ModelSpace
