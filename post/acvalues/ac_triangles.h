#pragma once
// Small geometric helpers on the mesh triangles and contours of the AC results: point in a
// triangle (a point on a shared edge belongs to exactly one of its triangles), linear
// interpolation of node data, the vertex values of a triangle for painting sorted by value,
// and the winding test of a point against a contour branch.

#include <array>
#include <vector>

#include "post/acvalues/ac_tracer.h"

namespace DavuZaduzEddy {

/// 1 when the point lies inside the counter-clockwise triangle or owns it on an edge, else 0.
int PointInTriangle(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p);

/// The plane through three vertex values at a point; the first value for a degenerate triangle.
double InterpolateLinear(Vec2 p1, Vec2 p2, Vec2 p3, double f1, double f2, double f3, Vec2 p);

/// The point record at a point by linear interpolation of the three corner records.
AcPoint InterpolateElementPoint(const AcPoint& c1, const AcPoint& c2, const AcPoint& c3, Vec2 p);

struct TriangleVertex {
  float x = 0, y = 0, value = 0;
};

/// The corners of a block's triangle with the value of a code at each corner's node record.
std::array<TriangleVertex, 3> TriangleVertexValues(const AcEvaluator& eval, int block, int triangle, int code);

/// Orders three corners by increasing value; equal values keep their order.
void SortTriangleByValue(std::array<TriangleVertex, 3>& corners);

/// 2 inside, 1 on the contour, 0 outside the branch (2 for a branch without parts).
int ContourWinding(const std::vector<ContourPart>& branch, Vec2 p);

}  // namespace DavuZaduzEddy
