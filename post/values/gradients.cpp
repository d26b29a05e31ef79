/*
 * Rebuilds values at the mesh nodes from a results document: gradients of the field vector, and
 * temperatures for the general and the stress documents. Both work in two passes. The first walks
 * the meshed blocks and collects contributions per layout node, the second hands each block its
 * nodes' shared result, so blocks meeting at a node can agree on one value. Gradients are shared
 * only between blocks of one label, temperatures across labels too. The results are indexed by
 * block and then by the position in that block's element table, not by the global node number.
 */
#include "post/values/gradients.h"

#include "post/stressdoc/stress_document.h"

#include <algorithm>
#include <map>
#include <utility>

namespace kv::post::values {

std::vector<std::vector<Tensor2f>> RecoverNodalGradients(const ResultsDocument& doc) {
  const std::size_t nb = doc.Mesh().blocks.size();
  std::vector<std::vector<Tensor2f>> out(nb);
  // Sums by (layout node, label): pooled over the blocks of one label around a node.
  std::map<std::pair<std::int32_t, std::int32_t>, GradientSums> pooled;
  // The key of every block node is kept from the first pass, so the second can look up its pooled
  // sums without reading the element table again. A block that is not meshed keeps an empty list
  // here and so gets an empty result.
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
        // With the smaller index first, the side 7-3 of one triangle and 3-7 of its neighbour
        // become the same pair, which the sort and unique below reduce to one. Otherwise inner
        // edges would count twice in the fit and border edges once.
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
      // Seen from the other end the same edge has all its differences reversed, so one pass over
      // the edges serves both nodes.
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
    // Solving has to wait until every block has been added to the pool; a node on the border of
    // two blocks with one label would otherwise be fitted from one side only.
    for (std::size_t k = 0; k < keys[b].size(); ++k) out[b][k] = SolveGradient(pooled[keys[b][k]], unitsPerMetre);
  }
  return out;
}

}  // namespace kv::post::values

namespace kv::post::values {

// The unsigned cast folds two comparisons into one: kind 3 gives -1, which wraps to a huge number
// and fails, kind 7 gives 3 and passes.
bool HasNodalTemperatures(int kind) { return static_cast<unsigned>(kind - 4) <= 3u; }

double LabelTemperatureAt(const ResultsDocument& doc, std::size_t block, double x, double y) {
  const ResultsBlockData* bd = doc.BlockData(block);
  if (!bd || bd->material.conductivity.temperature.IsZero()) return 0;
  const double s = LengthUnitFactor(doc.LengthUnit());
  return bd->material.conductivity.TemperatureAt(x * s, y * s, doc.GetTime());
}

bool IsLabelTemperatureVariable(const ResultsDocument& doc, std::size_t block) {
  const ResultsBlockData* bd = doc.BlockData(block);
  if (!bd) return false;
  // Tested before the item itself, so an importing block counts as variable even when its own
  // temperature item is zero or constant.
  if (bd->flags & BlockDataFlags::kImportsTemperature) return true;
  const auto& item = bd->material.conductivity.temperature;
  return !item.IsZero() && item.IsVariable();
}

namespace {

/// Per layout node: the sum and count over the blocks whose temperature varies, and the first
/// block's value.
struct Pool {
  double sum = 0;
  int count = 0;
  bool any = false;
  double first = 0;
};

/// Gives every node of a block the pooled temperature of its layout node.
template <class Tables>
void FinishPools(const Tables& table, const std::vector<Pool>& pool, std::vector<std::vector<float>>& out) {
  for (std::size_t b = 0; b < out.size(); ++b) {
    const auto& nodes = table(b);
    for (std::size_t k = 0; k < out[b].size(); ++k) {
      const Pool& p = pool[static_cast<std::size_t>(nodes[k])];
      // Example: two variable blocks with 300 and 320 and a constant one with 350 meet at a node;
      // all three get 310. With no variable block among them, the first block visited decides.
      out[b][k] = static_cast<float>(p.count > 0 ? p.sum / p.count : p.first);
    }
  }
}

void AddToPool(std::vector<Pool>& pool, std::size_t n, double T, bool variable) {
  // Grows on demand, as the highest layout node number is not known beforehand.
  if (n >= pool.size()) pool.resize(n + 1);
  Pool& p = pool[n];
  if (!p.any) p.any = true, p.first = T;
  if (variable) p.sum += T, ++p.count;
}

}  // namespace

std::vector<std::vector<float>> EvaluateNodalTemperatures(const ResultsDocument& doc) {
  const std::size_t blocks = doc.Mesh().blocks.size();
  std::vector<std::vector<float>> out(blocks);
  if (!HasNodalTemperatures(doc.Kind())) return out;
  std::vector<Pool> pool;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (!doc.BlockMeshed(b) || !doc.BlockData(b)) continue;
    const BlockTable& t = doc.Table(b);
    const bool imported = doc.BlockData(b)->flags & BlockDataFlags::kImportsTemperature;
    const bool variable = IsLabelTemperatureVariable(doc, b);
    out[b].resize(t.node.size());
    for (std::size_t k = 0; k < t.node.size(); ++k) {
      const std::size_t n = static_cast<std::size_t>(t.node[k]);
      const double T = imported ? doc.NodeRecord(b, k).T : LabelTemperatureAt(doc, b, doc.NodeX(n), doc.NodeY(n));
      // Provisional: FinishPools overwrites it. A node that belongs to one block gets its own
      // value back.
      out[b][k] = static_cast<float>(T);
      AddToPool(pool, n, T, variable);
    }
  }
  FinishPools([&](std::size_t b) -> const std::vector<std::int32_t>& { return doc.Table(b).node; }, pool, out);
  return out;
}

std::vector<std::vector<float>> EvaluateNodalTemperatures(const DavuZaduzStress::ShowDoc& doc) {
  std::vector<std::vector<float>> out;
  // A closed document gives an empty outer list, whereas the general version above returns one
  // empty list per block for kinds without temperatures.
  if (!doc.IsOpen()) return out;
  const kv::post::hs::ResultsModel& m = doc.Model();
  const std::size_t blocks = m.Mesh().blocks.size();
  out.resize(blocks);
  const double a = m.Factor();  // document units per metre
  std::vector<Pool> pool;
  for (std::size_t b = 0; b < blocks; ++b) {
    const DavuZaduzStress::StressBlockRecord* label = doc.BlockRecord(b);
    if (!m.Active(b) || !label) continue;
    const bool imported = doc.ImportsTemperature() && (label->flags & DavuZaduzStress::BlockFlags::kHeatLabel);
    const auto& item = label->thermal.temperatures[0];
    const bool variable = imported || item.IsVariable();
    const auto& nodes = m.Table(b).node;
    out[b].resize(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const std::size_t n = static_cast<std::size_t>(nodes[k]);
      // Node coordinates are in document units and are divided by the units per metre: with a =
      // 1000, x = 250 is evaluated at 0.25.
      const double T = imported ? doc.NodePoint(b, k).T : label->thermal.DifferenceAt(doc.GetTime(), m.NodeX(n) / a, m.NodeY(n) / a);
      out[b][k] = static_cast<float>(T);
      AddToPool(pool, n, T, variable);
    }
  }
  FinishPools([&](std::size_t b) -> const std::vector<std::int32_t>& { return m.Table(b).node; }, pool, out);
  return out;
}

}  // namespace kv::post::values
