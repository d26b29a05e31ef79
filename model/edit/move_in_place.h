#pragma once
// Moving marked parts of the 2D model in place, and the clearance checks that the moved
// geometry keeps its distance from the rest. A failed check throws a short text naming the
// pair that came too close ("node<->node", "node<->edge", "edge<->edge", "area<->node",
// "area<->area"); the move command then moves everything back.
//
// Marks (SelectionClosure::Mark and the loop marks of maArea::UpdateMarks): node 0x40 moves;
// edge 0x40 has a moving end, 0x80 moves as a whole; outer loop 0x40 touched, 0x80 moved as a
// whole; loop 0x0400 some boundary node moves, 0x0800 every one does.

#include <string>

#include "model/document/model_doc.h"
#include "model/edit/copy_operator.h"
#include "model/records/area_cache.h"

namespace ModelSpace {

/// A move's transform with its forward and inverse factors.
struct MoveTransform {
  CopyTransform transform;
  CModelDocImpl* document = nullptr;  ///< not owned
  double tolerance = 0;               ///< metres
  TransformSteps forward;             ///< factors of copy `sign`
  TransformSteps inverse;             ///< factors of copy -`sign`

  /// sign 1 for the move, -1 for moving back.
  MoveTransform(const CopyTransform& t, int sign, CModelDocImpl& doc, double tolerance);

  V2D<float> Forward(V2D<float> p) const { return TransformPoint(transform, p, forward.stepA, forward.stepB); }
  V2D<float> Inverse(V2D<float> p) const { return TransformPoint(transform, p, inverse.stepA, inverse.stepB); }
};

/// Edge mark 0x80 := value for every visible edge whose resolved end nodes both carry 0x40.
void MarkRigidEdges(CModelDocImpl& doc, bool value);
/// Moves the centres (and, scaling, radii) and inner-node queues of the edges carrying 0x80.
void MoveMarkedEdges(CModelDocImpl& doc, const MoveTransform& move);
/// Arcs dragged by one end keep the angle their old ends spanned around their centre.
void RefitDraggedArcs(CModelDocImpl& doc, const MoveTransform& move);
/// Moves every mesh node of a mesh store pool by the forward transform.
void MovePoints(miNodePool& pool, const MoveTransform& move);

/// The clearance checks (tolerance in metres); each returns or throws its text.
void CheckNodeNode(double tolerance, const maNode& n1, const maNode& n2);
void CheckNodeEdge(double tolerance, const maNode& n, const maEdge& e);
void CheckEdgePair(double tolerance, const maTip& t1, const maTip& t2);
void CheckLoopPair(double tolerance, const maArea& l1, const maArea& l2);

/// Moves the closure of the context's selection in place inside the caller's operation and
/// checks the clearances of the deformed regions. On a failed check everything is moved back
/// (moved nodes to exactly their old positions) and the check's text is returned; empty when
/// the move stands.
std::string MoveSelectionInPlace(CModelDocImpl& doc, const CopyTransform& transform, const SelectionContext& context);

/// Gives an arc edge between its two end nodes a new sweep (radians, counter-clockwise from
/// its first node; 0 makes it straight) inside the caller's operation: the blocks beside it
/// lose their meshes, and the loops beside it are checked as after a move. On a failed check
/// the edge takes its old shape back and the check's text is returned; empty when it stands.
std::string ReshapeArcInPlace(CModelDocImpl& doc, maEdge& edge, double angle);

}  // namespace ModelSpace
