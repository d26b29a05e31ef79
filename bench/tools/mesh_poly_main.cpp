// kelvane-mesh-poly: the block mesher as a program of its own, for timing it as a whole
// process beside Triangle on the same input. Reads a planar straight line graph in Triangle's
// .poly form as the benchmarks write it (vertices, segments that close into rings, the first
// ring the outer boundary, no attributes or markers), meshes it and writes nothing, as
// Triangle's -NEPIQ does; prints the number of triangles. With --digest it also prints a digest
// of the mesh's points and triangles, to tell whether a change to the mesher changed the mesh.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

/// FNV-1a over the points made by refinement and the triangles' corners, each triangle from its
/// lowest corner and the triangles sorted: two meshes with the same digest have the same points
/// and triangles, however the triangles are numbered.
std::uint64_t Digest(const ModelSpace::BlockMesh& mesh) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&h](const void* data, std::size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < bytes; ++k) h = (h ^ p[k]) * 1099511628211ull;
  };
  add(mesh.interior.data(), mesh.interior.size() * sizeof(BlockPoint));
  std::vector<std::array<std::int32_t, 3>> corners;
  corners.reserve(mesh.triangles.size());
  for (const ModelSpace::BlockTriangle& t : mesh.triangles) {
    std::array<std::int32_t, 3> c{t.node[0], t.node[1], t.node[2]};
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    corners.push_back(c);
  }
  std::sort(corners.begin(), corners.end());
  add(corners.data(), corners.size() * sizeof(corners[0]));
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const bool digest = argc == 3 && std::strcmp(argv[1], "--digest") == 0;
  if (argc != 2 && !digest) {
    std::fprintf(stderr, "usage: kelvane-mesh-poly [--digest] <file.poly>\n");
    return 2;
  }
  const char* const path = argv[argc - 1];
  std::vector<BlockPoint> points;
  std::vector<int> rings;
  if (!ReadPoly(path, points, rings)) {
    std::fprintf(stderr, "kelvane-mesh-poly: %s is not a graph of closed rings\n", path);
    return 1;
  }
  try {
    const ModelSpace::BlockMesh mesh = ModelSpace::TriangulateBlock(points, rings);
    std::printf("%zu triangles\n", mesh.triangles.size());
    if (digest) std::printf("digest %016llx\n", static_cast<unsigned long long>(Digest(mesh)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-mesh-poly: %s\n", e.what());
    return 1;
  }
  return 0;
}
