#pragma once
// Meshing the inside of one area whose mesh store holds its boundary ring: triangulation and
// size refinement of the ring (block_triangulator.h), then interior nodes, mesh edges and
// closed node rings written into the store.

#include <cstdint>
#include <vector>

#include "model/mesh/block_triangulator.h"

namespace ModelSpace {

struct maArea;
class maAreaCache;

/// Meshes the area's store, which must hold exactly the linked boundary ring (boundary nodes
/// with their tips and one boundary edge per node). count is the model's mesh node total
/// with the boundary nodes. Returns count plus the interior nodes created; all boundary points
/// collinear give no triangles and count. On failure returns a value below -1 (minus count,
/// at most -2) and leaves the store exactly as it was: for a boundary that crosses or touches
/// itself or repeats a point, a store that does not hold a bare boundary ring, and anything
/// thrown while the store is written. Running out of memory while triangulating throws
/// std::bad_alloc, the store untouched.
std::int32_t MeshBlock(maArea* area, std::int32_t count);

/// The same for a store not reached through an area.
std::int32_t MeshBlock(maAreaCache& store, std::int32_t count);

/// The boundary points of a store that holds exactly a linked boundary ring, in ring order.
/// False for any other store (points then empty).
bool ReadBoundaryPoints(const maAreaCache& store, std::vector<BlockPoint>& points);

/// The triangulation of a store's boundary ring and the outcome of writing it, in two steps:
/// Triangulate reads the store and touches nothing else, so stores of different areas can be
/// triangulated at the same time; Write then moves the mesh into the store. Together they do
/// what MeshBlock does.
struct BlockMeshJob {
  enum class State { Empty, Ready, Failed, OutOfMemory };
  State state = State::Empty;  ///< Empty: no boundary, nothing to mesh
  BlockMesh mesh;

  void Triangulate(const maAreaCache& store);
  /// MeshBlock's result for the job: count plus the interior nodes written, or below -1.
  /// Throws std::bad_alloc when triangulating ran out of memory (the store untouched).
  std::int32_t Write(maAreaCache& store, std::int32_t count);
};

/// Writes a triangulation of the store's boundary ring into the store: interior nodes, mesh
/// edges in the mesh's order, node tips and ring links. Returns the number of interior nodes.
/// On any exception the store is put back as it was and the exception passes on.
std::int32_t ExtractTriangulation(maAreaCache& store, const BlockMesh& mesh);

}  // namespace ModelSpace
