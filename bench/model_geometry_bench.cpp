// Geometry queries of the 2D model per second: nearest points on lines and arcs, inner-node
// counts and distributions, and containment in loops of many edges.

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "model/records/model_records.h"

namespace {

using namespace ModelSpace;

/// A closed polygon of n nodes on a circle of radius 1, every second edge an arc bulging out.
struct RingModel {
  std::deque<maNode> nodes;
  std::deque<maEdge> edges;
  maArea area;

  // The edges store the addresses of the nodes, of each other's tips and of the member area, so a
  // copied model would still point into the first one. n has to be at least 1, and even if arcs
  // and straight edges are to alternate all the way round.
  explicit RingModel(int n, bool arcs) {
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      maNode& node = nodes.emplace_back();
      node.x = static_cast<float>(std::cos(a));
      node.y = static_cast<float>(std::sin(a));
      // The chord between neighbours is 2 sin(pi / n): about 0.098 or ten spacings for n = 64, and
      // about 0.77 or 77 spacings for n = 8.
      node.spacing = 0.01f;
    }
    for (int i = 0; i < n; ++i) {
      maEdge& e = edges.emplace_back();
      e.tips[1].node = &nodes[static_cast<std::size_t>(i)];
      e.tips[0].node = &nodes[static_cast<std::size_t>((i + 1) % n)];
      // The angle is the one the edge spans at the circle's centre, pi / 4 for n = 8.
      if (arcs && i % 2 == 0) e.SetArcAngle(2 * std::numbers::pi / n);
    }
    // Edges i and i - 1 share node i. The two tips linked here hold their far ends, nodes i + 1
    // and i - 1, and point at each other, a ring of two. This takes a second pass because edge 0
    // links to edge n - 1.
    for (int i = 0; i < n; ++i) {
      maEdge& e = edges[static_cast<std::size_t>(i)];
      maEdge& before = edges[static_cast<std::size_t>((i + n - 1) % n)];
      e.tips[0].next = &before.tips[1];
      before.tips[1].next = &e.tips[0];
      e.tips[0].area = &area;
    }
    area.kind = kEntityArea;
    area.start = &edges[0].tips[0];
  }
};

// Fixed points within 1.5 of the origin on both axes, the same in every run. They fall on both
// sides of the unit circle: probe 0 is (0, 1.5), outside, and probe 8 is about (0.27, 0.81),
// inside.
std::vector<V2D<float>> Probes(int n) {
  std::vector<V2D<float>> probes;
  for (int i = 0; i < n; ++i)
    probes.push_back({static_cast<float>(std::sin(i * 0.37) * 1.5), static_cast<float>(std::cos(i * 0.91) * 1.5)});
  return probes;
}

void BM_NearestPointStraight(benchmark::State& state) {
  RingModel model(64, false);
  const std::vector<V2D<float>> probes = Probes(256);
  std::size_t i = 0;
  for (auto _ : state) {
    V2D<float> n;
    // As 64 divides 256, an edge meets the same four probes again and again: edge 0 gets probes 0,
    // 64, 128 and 192.
    benchmark::DoNotOptimize(model.edges[i % 64].NearestPoint(probes[i % 256], &n));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearestPointStraight);

void BM_NearestPointArc(benchmark::State& state) {
  RingModel model(64, true);
  const std::vector<V2D<float>> probes = Probes(256);
  std::size_t i = 0;
  for (auto _ : state) {
    V2D<float> n;
    // Only even edges are arcs, so the index runs 0, 2, ... 62 and then starts again.
    benchmark::DoNotOptimize(model.edges[(i % 32) * 2].NearestPoint(probes[i % 256], &n));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearestPointArc);

void BM_CountInnerNodes(benchmark::State& state) {
  RingModel model(64, true);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.edges[i % 64].CountInnerNodes());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountInnerNodes);

void BM_GenerateInnerNodes(benchmark::State& state) {
  RingModel model(8, true);
  std::vector<V2D<float>> points;
  std::size_t i = 0;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so the passes reuse its memory.
    points.clear();
    const maEdge& e = model.edges[i % 8];
    e.GenerateInnerNodes(&points, e.CountInnerNodes(), kNoSpacing, kNoSpacing);
    benchmark::DoNotOptimize(points.data());
    ++i;
  }
  // An item is one edge, however many nodes it yields.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateInnerNodes);

void BM_LoopContains(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RingModel model(n, true);
  const std::vector<V2D<float>> probes = Probes(256);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.area.Contains(probes[i % 256]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["edges"] = n;
}
BENCHMARK(BM_LoopContains)->Arg(16)->Arg(256)->Arg(4096);

void BM_LoopSignedArea(benchmark::State& state) {
  RingModel model(256, true);
  for (auto _ : state) benchmark::DoNotOptimize(model.area.SignedArea());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopSignedArea);

}  // namespace
