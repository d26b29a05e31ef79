// The 2D model window's work without the window: the fill of blocks (the part of building the
// canvas that grows with the model) and the snapping of mouse positions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/sketch/block_fill.h"
#include "model/sketch/sketch_rules.h"

namespace {

using ModelSpace::V2D;

// A ring of n points on the unit circle with a hole of n/4 points of half the radius.
std::vector<std::vector<V2D<float>>> RingWithHole(int n) {
  std::vector<std::vector<V2D<float>>> lines(2);
  for (int k = 0; k <= n; ++k) {
    const double a = 2 * std::numbers::pi * k / n;
    lines[0].push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
  }
  for (int k = 0; k <= n / 4; ++k) {
    const double a = 2 * std::numbers::pi * k / (n / 4);
    lines[1].push_back({static_cast<float>(0.5 * std::cos(a)), static_cast<float>(0.5 * std::sin(a))});
  }
  return lines;
}

void BM_BlockFill(benchmark::State& state) {
  const auto lines = RingWithHole(static_cast<int>(state.range(0)));
  std::size_t triangles = 0;
  for (auto _ : state) {
    const auto fill = kv::sketch2d::TriangulateLoops(lines);
    triangles = fill.triangles.size();
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SnapToGridAndNodes(benchmark::State& state) {
  const kv::sketch2d::SnapSettings grid{true, true, 0, 0, 0.001, 0.001};
  const kv::sketch2d::NearestNodeFn nearest = [](kv::sketch2d::Pt p) {
    return std::optional<kv::sketch2d::Pt>(kv::sketch2d::Pt{std::round(p.x * 300) / 300, std::round(p.y * 300) / 300});
  };
  double x = 0;
  for (auto _ : state) {
    x += 1e-5;
    benchmark::DoNotOptimize(kv::sketch2d::SnapPoint({x, 0.5 * x}, grid, 2e-5, nearest));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapToGridAndNodes);

}  // namespace
