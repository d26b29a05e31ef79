// Block mesher: triangulation and size refinement of an annulus with one target size, at
// about 10^4, 10^5 and 10^6 triangles. Counters: triangles, triangles per second, peak
// resident memory of the run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/records/area_cache.h"
#include "model/mesh/block_mesh.h"
#include "model/mesh/block_triangulator.h"

namespace {

using ModelSpace::BlockPoint;

// Resets the peak resident size of the process so the next reading covers one run.
void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Peak resident size in MiB, 0 when unknown.
double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    long kb = 0;
    if (std::sscanf(line.c_str(), "VmHWM: %ld kB", &kb) == 1) return kb / 1024.0;
  }
  return 0;
}

// Outer ring counterclockwise of radius 1, hole of radius 0.5 clockwise, spacing h on both.
void Annulus(double h, std::vector<BlockPoint>& points, std::vector<int>& rings) {
  points.clear();
  rings.clear();
  for (const double r : {1.0, 0.5}) {
    const int n = static_cast<int>(std::ceil(2 * M_PI * r / h));
    const double turn = r == 1.0 ? 1 : -1;
    for (int k = 0; k < n; ++k) {
      const double t = turn * 2 * M_PI * k / n;
      points.push_back({r * std::cos(t), r * std::sin(t)});
    }
    rings.push_back(n);
  }
}

void BM_MeshAnnulus(benchmark::State& state) {
  // About 2.1 triangles per h^2 of area for this refinement rule.
  const double area = M_PI * (1.0 - 0.25);
  const double h = std::sqrt(2.1 * area / static_cast<double>(state.range(0)));
  std::vector<BlockPoint> points;
  std::vector<int> rings;
  Annulus(h, points, rings);
  ResetPeakRss();
  std::size_t triangles = 0;
  for (auto _ : state) {
    ModelSpace::BlockMesh mesh = ModelSpace::TriangulateBlock(points, rings);
    triangles = mesh.triangles.size();
    benchmark::DoNotOptimize(mesh);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_RSS_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MeshAnnulus)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The linked boundary ring of a unit square with spacing h in an empty store.
void SquareRing(double h, ModelSpace::maAreaCache& store) {
  using namespace ModelSpace;
  const int side = static_cast<int>(std::ceil(1 / h));
  const int n = 4 * side;
  std::vector<miNode*> nodes;
  std::vector<miEdge*> edges;
  const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int c = 0; c < 4; ++c) {
    for (int j = 0; j < side; ++j) {
      miNode* node = store.boundaryNodes.Alloc();
      const double t = static_cast<double>(j) / side;
      node->x = static_cast<float>(corners[c][0] + (corners[c + 1][0] - corners[c][0]) * t);
      node->y = static_cast<float>(corners[c][1] + (corners[c + 1][1] - corners[c][1]) * t);
      nodes.push_back(node);
    }
  }
  for (int k = 0; k < n; ++k) edges.push_back(store.edges.Alloc());
  for (int k = 0; k < n; ++k) {
    edges[k]->tips[0] = {0, &edges[(k + n - 1) % n]->tips[1], nodes[(k + 1) % n]};
    edges[k]->tips[1] = {1, &edges[(k + 1) % n]->tips[0], nodes[k]};
    nodes[k]->tip = &edges[(k + n - 1) % n]->tips[1];
  }
}

// The whole road of one area: boundary ring read from the store, triangulation, refinement
// and the mesh written back as interior nodes, mesh edges and rings.
void BM_MeshBlockStore(benchmark::State& state) {
  const double h = std::sqrt(2.1 / static_cast<double>(state.range(0)));
  ResetPeakRss();
  std::size_t triangles = 0;
  std::unique_ptr<ModelSpace::maAreaCache> store;
  for (auto _ : state) {
    state.PauseTiming();
    store = std::make_unique<ModelSpace::maAreaCache>();  // the last one goes untimed
    SquareRing(h, *store);
    const int n = store->BoundaryNodeCount();
    state.ResumeTiming();
    const int total = ModelSpace::MeshBlock(*store, n);
    // A simple polygon of n boundary and i interior nodes has n + 2i - 2 triangles.
    triangles = static_cast<std::size_t>(n + 2 * (total - n) - 2);
    benchmark::DoNotOptimize(total);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_RSS_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MeshBlockStore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
