#pragma once
// Triangulation of one block's boundary and its refinement by size, free of the mesh store:
// the boundary comes in as closed rings of points, the mesh goes out as numbered points,
// triangles and mesh edges. MeshBlock (block_mesh.h) moves the result into an area's store.
//
// Target sizes follow the boundary: a boundary point's squared target length is half the sum
// of the squared lengths of its two boundary segments, a point made by refinement gets the
// geometric mean of the two ends of the edge it splits. The edge with the largest ratio
// (L^2)^2 / (sa * sb) above 4 is split next, so every interior edge ends with
// L <= sqrt(2) * sqrt(ha * hb). Boundary segments are never split.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace ModelSpace {

/// A point of the plane in metres (double).
struct BlockPoint {
  double x = 0, y = 0;
  friend bool operator==(const BlockPoint&, const BlockPoint&) = default;
};

/// A boundary that cannot be meshed. Thrown by value; the caller's store is left untouched.
class BlockMeshError : public std::runtime_error {
public:
  enum class Reason {
    CrossingBoundary,      ///< two boundary segments cross in their interiors
    RepeatedPoint,         ///< two boundary points coincide
    BoundaryTouch,         ///< a boundary point lies on another boundary segment
    RefinementOnBoundary,  ///< a point made by refinement fell on the boundary or outside it
  };
  BlockMeshError(Reason reason, const char* what) : std::runtime_error(what), reason_(reason) {}
  Reason reason() const noexcept { return reason_; }

private:
  Reason reason_;
};

/// One triangle of a block mesh.
struct BlockTriangle {
  std::int32_t node[3];  ///< point numbers, counterclockwise
  /// Half of the side opposite node[i], running from node[(i+2)%3] to node[(i+1)%3]:
  /// edge number * 2 + 0 for the edge's first half, + 1 for its second.
  std::int32_t half[3];
};

/// The triangulation of a block. Points 0..boundaryCount-1 are the boundary points as given;
/// point boundaryCount + j is interior[j]. Edges 0..boundaryCount-1 are the boundary
/// segments: edge k joins point k to the next point of its ring, its first half runs that
/// way. Edge boundaryCount + j is interiorEdges[j].
struct BlockMesh {
  int boundaryCount = 0;
  std::vector<BlockPoint> interior;  ///< points made by refinement, in the order they were made
  /// {origin, head} of the first half of every interior edge, in the order edges were met.
  std::vector<std::array<std::int32_t, 2>> interiorEdges;
  /// Triangles inside the boundary (none when all boundary points are collinear).
  std::vector<BlockTriangle> triangles;
};

/// Triangulates and refines the region bounded by closed rings of points. points holds the
/// rings one after the other; ringSizes their point counts (empty: one ring of all points).
/// The first ring bounds the region; further rings bound holes in it (or islands in holes).
/// The result depends only on the input. Throws BlockMeshError for a boundary that crosses
/// or touches itself, std::invalid_argument when ringSizes does not add up to the points.
BlockMesh TriangulateBlock(std::span<const BlockPoint> points, std::span<const int> ringSizes = {});

/// The smallest corner angle of the mesh's triangles in degrees; 0 when there is none.
double MinimumAngleDegrees(const BlockMesh& mesh, std::span<const BlockPoint> boundary);

}  // namespace ModelSpace
