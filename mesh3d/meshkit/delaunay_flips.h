#pragma once
// Edge flips that make a planar triangle mesh Delaunay again after its nodes were moved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::meshkit {

/// Flips interior edges of a consistently oriented triangle mesh (three node indices per
/// triangle, into points) until every interior edge is locally Delaunay: the two angles facing
/// it sum to at most 180 degrees. Meant for a plane or a finely meshed smooth surface: an edge
/// is flipped only where the two new triangles face the way of both old ones. The boundary
/// edges, the nodes and the orientation stay, and the result depends on the input alone.
/// Gmsh's smoothing of a surface mesh leaves a few edges that fail this; the tetrahedral
/// mesher, whose first mesh is the Delaunay mesh of the nodes, then misses their triangles and
/// must recover them, a pass that costs about as much for one triangle as for hundreds.
/// Returns the number of flips.
std::size_t flipToDelaunay(const std::vector<std::array<double, 3>>& points, std::vector<std::uint64_t>& triangles);

}  // namespace kv::meshkit
