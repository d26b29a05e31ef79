#pragma once
// Removing the meshes of outer areas and rebuilding them from the model topology: hidden
// bridges, cuts and their nodes go, edges that hidden nodes split become whole again, inner
// nodes no meshed area needs any more are released, piece and inner-loop records are freed
// and the areas' holes, trees of edges and isolated nodes get inner-loop records anew.

#include <vector>

#include "res/kelvane.h"

namespace ModelSpace {

struct maArea;
struct maEdge;
struct maNode;
class CModelDocImpl;
struct ModelServices;

/// Status messages of the passes (mark and unmark share the first).
inline constexpr unsigned kMessageUnmeshMark = kv::res::kelvane::IDS_UNMESH_MARK;
inline constexpr unsigned kMessageUnmeshEdges = kv::res::kelvane::IDS_UNMESH_EDGES;
inline constexpr unsigned kMessageUnmeshNodes = kv::res::kelvane::IDS_UNMESH_NODES;
inline constexpr unsigned kMessageUnmeshFreeEdges = kv::res::kelvane::IDS_UNMESH_FREE_EDGES;
inline constexpr unsigned kMessageUnmeshFreeNodes = kv::res::kelvane::IDS_UNMESH_FREE_NODES;
inline constexpr unsigned kMessageUnmeshClear = kv::res::kelvane::IDS_UNMESH_CLEAR;
inline constexpr unsigned kMessageUnmeshPointAreas = kv::res::kelvane::IDS_UNMESH_POINT_AREAS;
inline constexpr unsigned kMessageUnmeshLoops = kv::res::kelvane::IDS_UNMESH_LOOPS;

/// Unmeshes and rebuilds the listed outer areas (not owned; each listed once) inside the
/// document's open operation, keeps the document's mesh node total, sets the document
/// modified and shows the idle status text. An empty list does nothing.
void UnmeshAndRebuild(CModelDocImpl& document, std::vector<maArea*>& list);

/// The mesh floor's services: UnmeshAndRebuild as the editing primitives' unmeshing, the area
/// mesher as undo's re-mesher, and the mesh commands and refinement. Editing reaches the
/// unmeshing only through the document's services (model/edit/topology.h).
void AddMeshServices(ModelServices& services);

}  // namespace ModelSpace
