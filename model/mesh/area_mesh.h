#pragma once
// Meshing one area of the 2D model: the boundary ring of its mesh store from the model loop,
// the inner nodes of the loop's edges fixed once so that neighbouring areas share them, the
// mesh node count, then the block triangulation and a Laplacian smoothing of the interior.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/progress/exception.h"
#include "model/records/model_errors.h"
#include "res/kelvane.h"

namespace ModelSpace {

struct maArea;
class maAreaCache;
class CModelDocImpl;

/// Message shown when an area cannot be meshed.
inline constexpr int kMessageMeshFailed = kv::res::kelvane::IDS_MESH_FAILED;

/// An area that cannot be meshed: the message number to show (the exception's code), the area
/// record and the step that failed.
class MeshFailure : public kv::lib::Exception {
public:
  MeshFailure(int messageId, const maArea* failedArea, std::string step)
      : kv::lib::Exception(kModelErrorCategory, messageId, std::move(step), {}), area(failedArea) {}
  int MessageId() const { return code; }
  const maArea* area;
};

/// Meshes an area whose mesh store is empty. count: the model's mesh node total before this
/// area. Fixes the inner nodes of the loop's edges not fixed yet and counts them, counts the
/// loop nodes not counted yet, marks the area meshed and triangulates. Returns the new total;
/// on failure (a boundary that crosses or touches itself, anything thrown while triangulating
/// other than running out of memory) returns minus the total after the boundary was counted,
/// and puts back every flag, inner-node list and the store as they were before the call.
std::int32_t MeshArea(maArea* area, std::int32_t count);

/// Meshes the areas one after another as MeshArea does, each starting from the total the one
/// before returned, and smooths every area it meshed. The model's records change one area
/// after the other; each store's triangulation, writing and smoothing run in parallel on the
/// TBB pool. The meshes, numbers and totals are the same whatever the number of threads. Stops at the first area that fails and leaves the areas after it as they
/// were. Returns MeshArea's result for every area up to the failed one (that one included).
/// Running out of memory throws std::bad_alloc with the areas from the failed one on as they
/// were.
std::vector<std::int32_t> MeshAreaBatch(std::span<maArea* const> areas, std::int32_t count);

/// Moves the interior mesh nodes of a meshed area towards the average of their neighbours,
/// sweep after sweep, leaving in place a node whose average lies outside its star. Then a node
/// whose star's smallest angle ended under 26 degrees is moved back towards where the
/// triangulation put it while that betters its star.
void SmoothMesh(maArea* area);

/// Meshes and smooths the area inside the document's open operation and updates the
/// document's mesh node total. Throws MeshFailure (kMessageMeshFailed) with nothing changed
/// when the area cannot be meshed.
void MeshAreaInDocument(CModelDocImpl& document, maArea* area);
/// MeshAreaInDocument for each area of the list in turn, with the triangulation and smoothing
/// of the areas running in parallel: the same meshes, numbers and total on any number of
/// threads. Throws MeshFailure at the first area that cannot be meshed, the ones before it
/// meshed and the ones after it as they were.
void MeshAreasInDocument(CModelDocImpl& document, std::span<maArea* const> areas);

/// Meshes and smooths a meshed area that undo or redo restored with an empty store (its
/// boundary's inner nodes are fixed already). The document's remeshRestoredArea service.
void RemeshRestoredArea(maArea* area);

/// Shape figures of a mesh store, read from its half-edge rings.
struct AreaMeshQuality {
  int triangles = 0;           ///< faces of three halves inside the boundary
  int inverted = 0;            ///< triangles turning clockwise
  int degenerate = 0;          ///< triangles of zero area
  int otherFaces = 0;          ///< inner faces that are not triangles
  bool ringsClosed = true;     ///< every node ring and face walk closes within its bound
  double minAngleDegrees = 0;  ///< smallest corner angle of the triangles; 0 when none
  double area = 0;             ///< summed signed area of the triangles, square metres
};

/// Walks the store's rings and faces and measures the triangles.
AreaMeshQuality MeasureAreaMesh(const maAreaCache& store);

}  // namespace ModelSpace
