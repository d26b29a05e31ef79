#pragma once
// Selection of the 2D model and the queries that collect objects for the views and the
// editing commands. The selection lives in the records: a context with an owner (a view)
// selects with flag 0x0004, a context without one (the automation) with flag 0x0010. Every
// change of a bit moves the document's matching selection counter by one; views are told
// (hints 45 node, 50 edge, 55 area) only for contexts with an owner.
//
// Areas are selected through their outer loop; an edge carries the edges that continue it
// through hidden nodes along with it. Positions in the model's length unit are converted to
// metres by the document's unit factor.

#include <cstdint>

#include "model/document/model_doc.h"
#include "model/document/selection_state.h"
#include "model/edit/pick_index.h"
#include "model/records/model_records.h"
#include "kit/format/float_rect.h"
#include "kit/pools/mem_pool.h"

namespace ModelSpace {

/// Kinds of collected objects.
inline constexpr std::int32_t kCollectArea = 0;
inline constexpr std::int32_t kCollectEdge = 1;
inline constexpr std::int32_t kCollectNode = 2;
inline constexpr std::int32_t kCollectNothing = 3;

/// One collected object: kind 0 area (maArea*), 1 edge (maEdge*), 2 node (maNode*).
struct CollectionItem {
  std::int32_t kind = kCollectNothing;
  void* object = nullptr;
};

/// The list the collect operations append to; owned by the caller.
using CollectionList = MemPoolT<CollectionItem>;

/// The object found at a point: kind 0 area, 1 edge, 2 node, 3 nothing.
struct ObjectAtPoint {
  std::int32_t kind = kCollectNothing;
  void* object = nullptr;
};

// ---- one object ---------------------------------------------------------------------------

void ToggleArea(CModelDocImpl& doc, maArea* area, const SelectionContext& context);
void ToggleEdge(CModelDocImpl& doc, maEdge* edge, const SelectionContext& context);
void ToggleNode(CModelDocImpl& doc, maNode* node, const SelectionContext& context);

/// Mode 0 deselects, 1 selects, -1 toggles a collected object. Selecting in a view's context
/// announces the object's label first (select-by-name event of the label observers).
void SetObjectSelected(CModelDocImpl& doc, const CollectionItem& item, int mode, const SelectionContext& context);

// ---- many objects -------------------------------------------------------------------------

/// Selects every visible node, visible edge and announced outer loop.
void SelectAll(CModelDocImpl& doc, const SelectionContext& context);
/// Kind 0 areas then edges, 1 edges, 2 nodes whose box or position lies inside the rectangle
/// (metres, bounds included) take the wanted state.
void SelectInRect(CModelDocImpl& doc, int kind, const RectF& rect, bool selected, const SelectionContext& context);
/// SelectInRect through a bucket grid of the records (built when stale): the same records in
/// the same order, found among those near the rectangle.
void SelectInRect(CModelDocImpl& doc, PickIndex& index, int kind, const RectF& rect, bool selected,
                  const SelectionContext& context);
/// Deselects all, then selects the objects of a kind (0, 1, 2) carrying the named label.
void SelectByLabel(CModelDocImpl& doc, const char* name, int kind, const SelectionContext& context);
/// Bounding rectangle of the selection in model units, written to out and returned; the empty
/// rectangle when nothing is selected.
RectF GetSelectionExtent(const CModelDocImpl& doc, RectF& out, const SelectionContext& context);

// ---- queries ------------------------------------------------------------------------------

/// The objects at a point (model units): a node with its edges and areas, or an edge with its
/// areas, or the area there.
void CollectNear(CModelDocImpl& doc, V2D<double> point, CollectionList& list, const SelectionContext& context);
/// Visible nodes, visible edges, announced outer loops, each group when asked.
void CollectAll(CModelDocImpl& doc, bool takeNodes, bool takeEdges, bool takeAreas, CollectionList& list);
/// Isolated nodes and hidden-chain nodes lying in selected areas.
void CollectNodesOfSelectedAreas(CModelDocImpl& doc, CollectionList& list, const SelectionContext& context);
/// Visible edges between two selected areas (inner) or between a selected and an unselected
/// area (border).
void CollectEdgesBySelection(CModelDocImpl& doc, bool inner, bool border, CollectionList& list,
                             const SelectionContext& context);
/// The chain of edges along the line (angle 0) or arc (angle in radians, negative: walked from
/// the second point) between the nodes at two points (model units).
void CollectOnLine(CModelDocImpl& doc, V2D<double> first, V2D<double> second, double arcAngle, CollectionList& list);
/// The visible edges of a node's ring in ring order.
void CollectEdgesOfNode(CModelDocImpl& doc, maNode* node, CollectionList& list);

/// The node near a point (metres; within nodeRadius, or 2 x tolerance when it is negative),
/// else the nearest edge within tolerance, else the announced area there.
ObjectAtPoint ObjectAt(CModelDocImpl& doc, V2D<float> point, double tolerance, double nodeRadius);
/// ObjectAt through a bucket grid of the records (built when stale): the same object, found
/// by looking at the records near the point only.
ObjectAtPoint ObjectAt(CModelDocImpl& doc, PickIndex& index, V2D<float> point, double tolerance, double nodeRadius);
/// The first unselected node, then outer loop, then visible edge inside the rectangle (metres).
ObjectAtPoint FirstUnselectedInRect(CModelDocImpl& doc, const RectF& rect, const SelectionContext& context);
/// FirstUnselectedInRect through a bucket grid of the records (built when stale).
ObjectAtPoint FirstUnselectedInRect(CModelDocImpl& doc, PickIndex& index, const RectF& rect,
                                    const SelectionContext& context);
/// Whether an announced outer loop has every wanted property bit and no excluded one
/// (1 always, 2 meshed, 4 labelled, 8 selected in a view).
bool HasAreaWith(const CModelDocImpl& doc, unsigned wanted, unsigned excluded);
/// The edge nearest to a point (metres); radius 0: at any distance; null beyond the radius.
maEdge* NearestEdge(const CModelDocImpl& doc, V2D<float> point, double radius);

}  // namespace ModelSpace
