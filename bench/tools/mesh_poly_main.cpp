// kelvane-mesh-poly: the block mesher as a program of its own, for timing it as a whole
// process beside Triangle on the same input. Reads a planar straight line graph in Triangle's
// .poly form as the benchmarks write it (vertices, segments that close into rings, the first
// ring the outer boundary, no attributes or markers), meshes it and writes nothing, as
// Triangle's -NEPIQ does; prints the number of triangles.

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "model/mesh/block_triangulator.h"

namespace {

using ModelSpace::BlockPoint;

/// The rings of the graph in the order of their first vertices; false when a segment list does
/// not close into rings.
bool ReadPoly(const char* path, std::vector<BlockPoint>& points, std::vector<int>& rings) {
  std::ifstream in(path);
  std::size_t n = 0, dimensions = 0, attributes = 0, markers = 0;
  if (!(in >> n >> dimensions >> attributes >> markers) || dimensions != 2 || attributes != 0 || markers != 0) return false;
  std::vector<BlockPoint> vertices(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t index = 0;
    if (!(in >> index >> vertices[k].x >> vertices[k].y)) return false;
  }
  std::size_t segments = 0;
  if (!(in >> segments >> markers) || markers != 0) return false;
  std::vector<long> next(n, -1);
  for (std::size_t k = 0; k < segments; ++k) {
    std::size_t index = 0, a = 0, b = 0;
    if (!(in >> index >> a >> b) || a < 1 || b < 1 || a > n || b > n || next[a - 1] >= 0) return false;
    next[a - 1] = static_cast<long>(b - 1);
  }
  std::vector<char> seen(n, 0);
  for (std::size_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    int size = 0;
    for (long v = static_cast<long>(start); !seen[static_cast<std::size_t>(v)]; v = next[static_cast<std::size_t>(v)]) {
      if (next[static_cast<std::size_t>(v)] < 0) return false;
      seen[static_cast<std::size_t>(v)] = 1;
      points.push_back(vertices[static_cast<std::size_t>(v)]);
      ++size;
    }
    rings.push_back(size);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvane-mesh-poly <file.poly>\n");
    return 2;
  }
  std::vector<BlockPoint> points;
  std::vector<int> rings;
  if (!ReadPoly(argv[1], points, rings)) {
    std::fprintf(stderr, "kelvane-mesh-poly: %s is not a graph of closed rings\n", argv[1]);
    return 1;
  }
  try {
    const ModelSpace::BlockMesh mesh = ModelSpace::TriangulateBlock(points, rings);
    std::printf("%zu triangles\n", mesh.triangles.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-mesh-poly: %s\n", e.what());
    return 1;
  }
  return 0;
}
