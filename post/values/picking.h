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

struct DeviceRect {
  long left = 0, top = 0, right = 0, bottom = 0;
};
/// The device rectangle of a model box (xmin, ymin, xmax, ymax) under scale s and offsets.
DeviceRect ModelToDeviceRect(const std::array<float, 4>& box, double scale, float ox, float oy);

}  // namespace kv::post::values
