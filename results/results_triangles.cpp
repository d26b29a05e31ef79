#include "results/results_triangles.h"

#include <algorithm>
#include <cmath>

namespace kv::post {

double ResultsTriangulation::DoubleArea(const ResultsTriangle& t) const {
  const std::size_t a = t.node[0], b = t.node[1], c = t.node[2];
  return (x[b] - x[a]) * (y[c] - y[a]) - (x[c] - x[a]) * (y[b] - y[a]);
}

std::ptrdiff_t ResultsTriangulation::Locate(double px, double py, std::array<double, 3>* weights) const {
  // The triangle whose smallest barycentric weight is largest: inside it is >= 0. Node
  // coordinates are floats, so a point on the mesh's boundary may lie outside it by their
  // rounding; up to a thousandth of the triangle's size counts as on it.
  std::ptrdiff_t best = -1;
  double bestMin = -1e-3;
  std::array<double, 3> bestWeights{};
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const ResultsTriangle& t = triangles[i];
    const double area = DoubleArea(t);
    if (area == 0) continue;
    std::array<double, 3> w;
    for (int k = 0; k < 3; ++k) {
      const std::size_t b = t.node[static_cast<std::size_t>((k + 1) % 3)], c = t.node[static_cast<std::size_t>((k + 2) % 3)];
      w[static_cast<std::size_t>(k)] = ((x[b] - px) * (y[c] - py) - (x[c] - px) * (y[b] - py)) / area;
    }
    const double least = std::min({w[0], w[1], w[2]});
    if (least > bestMin) {
      bestMin = least;
      best = static_cast<std::ptrdiff_t>(i);
      bestWeights = w;
    }
  }
  if (best >= 0 && weights) *weights = bestWeights;
  return best;
}

bool TurnTriangle(const ResultsMesh& mesh, std::size_t block, std::int32_t half, std::array<std::int32_t, 3>& corners) {
  const MeshBlock& mb = mesh.blocks[block];
  if (!(half & 1) && (half >> 1) < mb.boundaryCount) return false;
  const std::vector<std::int32_t>& head = mesh.halfHead[block];
  corners = {head[static_cast<std::size_t>(half ^ 1)], head[static_cast<std::size_t>(half)],
             head[static_cast<std::size_t>(mb.linkNext[static_cast<std::size_t>(half)])]};
  return true;
}

std::int32_t BoundaryLinkCorner(const ResultsMesh& mesh, std::size_t block, std::int32_t link) {
  std::array<std::int32_t, 3> corners;
  TurnTriangle(mesh, block, 2 * link + 1, corners);
  return corners[2];
}

ResultsTriangulation TriangulateResults(const ResultsLayout& layout) {
  const ResultsMesh& mesh = layout.Mesh();
  ResultsTriangulation out;
  out.x.assign(layout.NodeCount(), 0);
  out.y.assign(layout.NodeCount(), 0);
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    out.x[v] = mesh.vertices[v].x;
    out.y[v] = mesh.vertices[v].y;
  }
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.edges[e].InnerNodes()) && 2 * k + 1 < mesh.edges[e].inner.size(); ++k) {
      out.x[layout.EdgeNodeBase(e) + k] = mesh.edges[e].inner[2 * k];
      out.y[layout.EdgeNodeBase(e) + k] = mesh.edges[e].inner[2 * k + 1];
    }
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.blocks[b].innerCount) && 2 * k + 1 < mesh.blocks[b].inner.size(); ++k) {
      out.x[layout.BlockNodeBase(b) + k] = mesh.blocks[b].inner[2 * k];
      out.y[layout.BlockNodeBase(b) + k] = mesh.blocks[b].inner[2 * k + 1];
    }

  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    const MeshBlock& mb = mesh.blocks[b];
    if (!layout.BlockInUse(b) || !mb.meshed) continue;
    // Local node numbers of the block: its boundary nodes along the loop (each end's origin,
    // then the edge's inner nodes in walking order), then its inner nodes.
    std::vector<std::size_t> node;
    node.reserve(static_cast<std::size_t>(mb.boundaryCount + mb.innerCount));
    for (std::int32_t r : mesh.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      node.push_back(static_cast<std::size_t>(mesh.Origin(r)));
      const int n = mesh.edges[e].InnerNodes();
      for (int j = 0; j < n; ++j)
        node.push_back(layout.EdgeNodeBase(e) + static_cast<std::size_t>((r & 1) ? n - 1 - j : j));
    }
    if (node.size() != static_cast<std::size_t>(mb.boundaryCount)) continue;  // the loader checked this
    for (std::int32_t k = 0; k < mb.innerCount; ++k) node.push_back(layout.BlockNodeBase(b) + static_cast<std::size_t>(k));
    for (std::int32_t h = 0; h < 2 * mb.linkCount; ++h) {
      std::array<std::int32_t, 3> corner;
      if (!TurnTriangle(mesh, b, h, corner)) continue;
      const auto [origin, a, c] = corner;
      // Met from each of its three sides: taken from the side leaving its smallest corner.
      if (origin > a || origin > c || a == c) continue;
      ResultsTriangle t;
      t.block = static_cast<std::int32_t>(b);
      t.local = {origin, a, c};
      t.node = {node[static_cast<std::size_t>(origin)], node[static_cast<std::size_t>(a)], node[static_cast<std::size_t>(c)]};
      if (out.DoubleArea(t) < 0) {
        std::swap(t.node[1], t.node[2]);
        std::swap(t.local[1], t.local[2]);
      }
      out.triangles.push_back(t);
    }
  }
  return out;
}

}  // namespace kv::post
