#pragma once
// The fill of a block in the 2D model window: a constrained Delaunay triangulation of the
// block's boundary loops, from which the triangles reachable from the outer boundary without
// crossing a loop are kept, so holes stay open. A boundary that cannot be triangulated gives
// no fill.

#include <array>
#include <vector>

#include "model/records/model_records.h"

namespace kv::sketch2d {

struct BlockFill {
  std::vector<ModelSpace::V2D<float>> points;
  std::vector<std::array<int, 3>> triangles;
};

/// The fill of a block given as constraint polylines (each a chain of points).
BlockFill TriangulateLoops(const std::vector<std::vector<ModelSpace::V2D<float>>>& polylines);

/// The boundary polylines of a block record: every visible edge along its loops (loops of
/// single nodes left out).
std::vector<std::vector<ModelSpace::V2D<float>>> BlockBoundary(const ModelSpace::maArea& block);

/// TriangulateLoops of BlockBoundary.
BlockFill TriangulateBlock(const ModelSpace::maArea& block);

/// The polyline that shows a visible edge: its chain through hidden nodes resolved.
std::vector<ModelSpace::V2D<float>> EdgePolyline(const ModelSpace::maEdge& edge);

/// Whether the sketch shows the record.
bool ShowsNode(const ModelSpace::maNode& node);
bool ShowsEdge(const ModelSpace::maEdge& edge);
bool ShowsBlock(const ModelSpace::maArea& block);

}  // namespace kv::sketch2d
