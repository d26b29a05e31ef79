#pragma once
// The mesh triangles of the blocks in use, with their corners as node numbers of the results
// layout (the indices of the value arrays of a record), and the coordinates of every layout
// node: what a reader needs to integrate or interpolate the piecewise linear potential of a
// record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "post/results/results_layout.h"

namespace kv::post {

struct ResultsTriangle {
  std::array<std::size_t, 3> node{};  ///< layout node numbers, counter-clockwise
  std::int32_t block = -1;            ///< model block
  /// The same corners as the block's own node numbers: its boundary nodes along its loop (each
  /// end's origin, then the edge's inner nodes in walking order; a bridge's nodes twice), then
  /// its inner nodes.
  std::array<std::int32_t, 3> local{};
};

struct ResultsTriangulation {
  std::vector<ResultsTriangle> triangles;
  std::vector<double> x, y;  ///< per layout node, metres (0 for nodes of entities not in use)

  /// Twice the signed area of a triangle (positive: its corners are counter-clockwise).
  double DoubleArea(const ResultsTriangle& t) const;
  /// The triangle that holds the point, or -1; with the barycentric weights of its corners. A
  /// point outside by less than a thousandth of the triangle's size (the float rounding of a
  /// boundary's nodes) is on it.
  std::ptrdiff_t Locate(double px, double py, std::array<double, 3>* weights = nullptr) const;
};

/// The triangles of every meshed block in use, in model order. A block's triangles are the
/// turns from a half-link to the next one around its origin, except across the outside of the
/// block (from side 0 of a boundary link); each is taken once.
ResultsTriangulation TriangulateResults(const ResultsLayout& layout);

}  // namespace kv::post
