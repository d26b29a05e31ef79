#pragma once
// Preparing areas for the triangulator, which meshes one simple polygon at a time: inner
// loops are joined to the outer loop by hidden bridge edges, then areas are cut by hidden
// straight edges until every piece is simple and small and compact enough. Bridges, cuts and
// their nodes are model records with the hidden flag, made inside the open operation.

#include <vector>

#include "model/records/v2d.h"
#include "res/kelvane.h"

namespace ModelSpace {

struct maArea;
struct maEdge;
struct maNode;
class CModelDocImpl;

/// Status message with the model's mesh node total, shown after every cut and every area.
inline constexpr unsigned kMessageMeshNodeTotal = kv::res::kelvane::IDS_MESH_NODE_TOTAL;

/// Joins every inner loop of the area (holes, trees, isolated nodes) to its outer loop by a
/// hidden bridge between their closest mesh points. First starts each loop at the tip that
/// arrives at its first node in the node pool, so that the bridges and cuts depend on the
/// model alone, not on where editing or unmeshing left the starts. Throws the cancel
/// exception when Esc is down, and a MeshFailure for a meshed area (its inner records are
/// its pieces) or for a loop or inner-loop list that does not close within the model's
/// records.
void ConnectInnerLoops(CModelDocImpl& document, maArea* area);

/// Cuts the listed areas, in order, while the list grows by the new pieces (each an inner
/// record of its outer area). Throws the int 0 when Esc is down.
void CutAreas(CModelDocImpl& document, std::vector<maArea*>& list);

/// A hidden node at p (metres) splitting the edge; spacing <= 0 takes the edge's spacing
/// there. Keeps the document's mesh node total.
maNode* InsertCutNode(CModelDocImpl& document, maEdge* edge, V2D<float> p, float spacing);

/// A hidden straight edge from a to b linked into the model (splitting the area it crosses),
/// its inner nodes fixed and counted in the document's mesh node total.
maEdge* AddCutEdge(CModelDocImpl& document, maNode* a, maNode* b);

}  // namespace ModelSpace
