#pragma once
// The mesh triangles of the blocks in use, with their corners as node numbers of the results
// layout (the indices of the value arrays of a record), and the coordinates of every layout
// node: what a reader needs to integrate or interpolate the piecewise linear potential of a
// record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "results/results_layout.h"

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

/// The triangle a half-link of a meshed block turns into: its origin, its head and the head of
/// the next half-link around its origin, as local node numbers of the block (its boundary nodes
/// along the loop, then its inner nodes). False for the turn from side 0 of a boundary link
/// (boundary node k to k + 1), whose next half around k is the link to k - 1: that turn crosses
/// the outside of the block.
bool TurnTriangle(const ResultsMesh& mesh, std::size_t block, std::int32_t half, std::array<std::int32_t, 3>& corners);
/// The local node that closes the triangle of boundary link k (boundary nodes k and k + 1): the
/// turn from its side 1, around node k + 1.
std::int32_t BoundaryLinkCorner(const ResultsMesh& mesh, std::size_t block, std::int32_t link);

/// The triangles of every meshed block in use, in model order: the turns of its half-links
/// (TurnTriangle), each triangle taken once.
ResultsTriangulation TriangulateResults(const ResultsLayout& layout);

}  // namespace kv::post
