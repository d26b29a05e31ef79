#include "post/values/gradients.h"

#include <algorithm>
#include <map>
#include <utility>

namespace kv::post::values {

std::vector<std::vector<Tensor2f>> RecoverNodalGradients(const ResultsDocument& doc) {
  const std::size_t nb = doc.Mesh().blocks.size();
  std::vector<std::vector<Tensor2f>> out(nb);
  // Sums by (layout node, label): pooled over the blocks of one label around a node.
  std::map<std::pair<std::int32_t, std::int32_t>, GradientSums> pooled;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> keys(nb);
  for (std::size_t b = 0; b < nb; ++b) {
    if (!doc.BlockMeshed(b)) continue;
    const BlockTable& t = doc.Table(b);
    const std::size_t n = t.node.size();
    std::vector<PointRecord> rec(n);
    for (std::size_t k = 0; k < n; ++k) rec[k] = doc.NodeRecord(b, k);
    // Each mesh edge once: the pairs of the triangles' sides.
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    edges.reserve(3 * t.triangles.size());
    for (const auto& tri : t.triangles)
      for (int i = 0; i < 3; ++i) {
        std::int32_t a = tri[static_cast<std::size_t>(i)], c = tri[static_cast<std::size_t>((i + 1) % 3)];
        if (a > c) std::swap(a, c);
        edges.push_back({a, c});
      }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<GradientSums> sums(n);
    for (auto [a, c] : edges) {
      const PointRecord& p = rec[static_cast<std::size_t>(a)];
      const PointRecord& q = rec[static_cast<std::size_t>(c)];
      const float dx = q.x - p.x, dy = q.y - p.y, da = q.V[0] - p.V[0], db = q.V[1] - p.V[1];
      sums[static_cast<std::size_t>(a)].Add(dx, dy, da, db);
      sums[static_cast<std::size_t>(c)].Add(-dx, -dy, -da, -db);
    }
    const std::int32_t label = doc.Mesh().blocks[b].label;
    keys[b].resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      keys[b][k] = {t.node[k], label};
      pooled[keys[b][k]] += sums[k];
    }
  }
  const double unitsPerMetre = 1 / LengthUnitFactor(doc.LengthUnit());
  for (std::size_t b = 0; b < nb; ++b) {
    out[b].resize(keys[b].size());
    for (std::size_t k = 0; k < keys[b].size(); ++k) out[b][k] = SolveGradient(pooled[keys[b][k]], unitsPerMetre);
  }
  return out;
}

}  // namespace kv::post::values
