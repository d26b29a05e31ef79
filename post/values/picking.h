#pragma once
// Picking in the result model: the model vertex, edge or block under a point (vertices win
// within twice the tolerance, edges within it), the crossing test of a point against a block's
// boundary, the triangle of a block that holds a point (first in table order, boundary
// inclusive, or by the shared-edge rule that gives every point exactly one triangle), and the
// device rectangle of a model box. Coordinates in the document's length unit.

#include <array>

#include "post/values/numerics.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::values {

namespace PickFlags {
inline constexpr int kEdge = 1, kVertex = 2, kBlock = 4, kNothing = 0x10;
}
struct PickResult {
  int flags = PickFlags::kNothing;
  int object = -1;
};

/// 1 inside the block's boundary (its meshed edges), 0 on it, -1 outside.
int ClassifyBlockPoint(const ResultsDocument& doc, int block, Vec2f p);
/// True when p lies within t of the edge's polyline (then of an inner node); snaps p.
bool EdgeIsNear(const ResultsDocument& doc, int edge, Vec2f& p, double t, bool snap);
PickResult PickModelObject(const ResultsDocument& doc, Vec2f& p, double t, double auxT, bool snap);
/// The first triangle of the block's table holding p (points on its sides count), or -1.
int FindTriangle(const ResultsDocument& doc, int block, Vec2f p);
/// The one triangle of the block holding p by the shared-edge rule, or -1.
int TriangleByEdgeRule(const ResultsDocument& doc, int block, Vec2f p);

namespace LocationFlags {
inline constexpr int kMeshEdge = 1, kNode = 2, kTriangle = 4, kNothing = 0x10;
}
/// Where a point lies inside one block: a node of its element table (object), the mesh edge
/// from node object to node second, a triangle (object), or nothing.
struct BlockLocation {
  int flags = LocationFlags::kNothing;
  int block = -1;
  int object = -1, second = -1;
};
/// Locates p in the block by what was picked there: a picked vertex gives the block's node at
/// exactly that position; a picked edge the node within t or the mesh edge along the model edge
/// within t (snapping p); a block or nothing the triangle holding p.
BlockLocation LocateInBlock(const ResultsDocument& doc, Vec2f& p, int block, const PickResult& pick, double t, bool snap);

/// The two ends of the chain of model edges through the edge (continued over pass-through
/// vertices, skipping hidden edges): the edge end leaving the chain's first ordinary vertex and
/// the edge end arriving at its last.
struct EdgeChain {
  int first = -1, last = -1;  ///< edge ends (2e + side)
};
EdgeChain CopyAsChain(const ResultsDocument& doc, int edge);

struct DeviceRect {
  long left = 0, top = 0, right = 0, bottom = 0;
};
/// The device rectangle of a model box (xmin, ymin, xmax, ymax) under scale s and offsets.
DeviceRect ModelToDeviceRect(const std::array<float, 4>& box, double scale, float ox, float oy);

}  // namespace kv::post::values
