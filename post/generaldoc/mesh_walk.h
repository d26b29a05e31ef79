#pragma once
// The walk of a contour part through the mesh of one meshed block, shared by the contour
// tracers of the results documents: from a sample on the part, the next sample inside the
// same triangle (a corner the part passes, the nearest crossing with a side, or the part's
// end), found through the block's half-links, so a part costs the triangles it crosses. The
// triangle at a mesh node is the one of the node's fan that the part heads into. Also the
// first crossing of the meshed region's boundary ahead of a position, over the model edges.
//
// Local node numbers are the block's own: its boundary nodes along its loop, then its inner
// nodes (the numbering of the half-links). The caller supplies their coordinates.

#include <array>
#include <cstdint>
#include <functional>

#include "post/generaldoc/contour_geometry.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"

namespace kv::post {

/// Where a sample of the walk lies in the block: inside a triangle (code 4; half: a half-link
/// that turns into it), on a side it crossed (code 1; half: the half-link that turns into the
/// triangle beyond, side: the crossed half-link of the triangle it was found in), at a mesh
/// node (code 2; node), not located (16). from: a half-link of the triangle it was found in.
struct WalkSample {
  PointF point;
  double position = 0;
  int code = 16;
  std::int32_t half = -1;
  std::int32_t node = -1;
  std::int32_t from = -1;
  std::int32_t side = -1;
};

enum class WalkStep {
  kNode,      ///< a corner of the triangle on the part ahead
  kCrossing,  ///< a side crossed into the next triangle of the block
  kBoundary,  ///< a side crossed on the block's boundary: the part leaves the block there
  kEnd,       ///< the part ends in the triangle
  kNone       ///< nothing leads on (no triangle ahead, or the part only grazes a corner)
};

class BlockMeshWalk {
public:
  using NodeAt = std::function<PointF(std::int32_t local)>;

  BlockMeshWalk(const ResultsMesh& mesh, std::size_t block, NodeAt node, const PartGeometry& part);

  std::size_t Block() const { return block_; }
  PointF Node(std::int32_t local) const { return node_(local); }
  /// The corners a half-link turns into (false for the outer turn of a boundary link).
  bool Triangle(std::int32_t half, std::array<std::int32_t, 3>& corners) const;
  /// The next side of the half-link's triangle.
  std::int32_t TriangleNext(std::int32_t half) const;
  /// The local node a half-link heads to / leaves.
  std::int32_t Head(std::int32_t half) const;
  std::int32_t Tail(std::int32_t half) const { return Head(half ^ 1); }
  /// The half-link of the node's fan whose triangle holds the part just ahead of position s;
  /// -1 when the part heads out of the block there.
  std::int32_t TriangleAround(std::int32_t node, double s, double length) const;
  /// A half-link turning into the triangle of these corners (any order); -1 when none does.
  std::int32_t HalfOfTriangle(const std::array<std::int32_t, 3>& corners) const;
  /// The step from a sample to the next one along the part, within one triangle.
  WalkStep Step(const WalkSample& from, double tolerance, double length, WalkSample& to) const;
  /// The smallest barycentric weight of a point in a triangle (negative outside).
  double LeastWeight(PointF p, const std::array<std::int32_t, 3>& corners) const;
  /// Barycentric weights of a point in a triangle, clamped to it.
  void Weights(PointF p, const std::array<std::int32_t, 3>& corners, double w[3]) const;

private:
  const ResultsMesh* mesh_;
  std::size_t block_;
  NodeAt node_;
  const PartGeometry* part_;
};

/// The first position past from + tolerance (and not past length + tolerance) where the part
/// meets a model edge between a meshed block and anything else (a node of such an edge within
/// the tolerance of the part, or a crossing); false when there is none. vertex and node give
/// coordinates of a model vertex and of a layout node.
bool NextRegionCrossing(const ResultsMesh& mesh, const ResultsLayout& layout, const std::function<bool(int block)>& meshed,
                        const std::function<PointF(std::size_t vertex)>& vertex, const std::function<PointF(std::size_t node)>& node,
                        const PartGeometry& part, double from, double length, double tolerance, double& at);

}  // namespace kv::post
