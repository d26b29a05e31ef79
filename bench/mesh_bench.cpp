// Block mesher: triangulation and size refinement of an annulus with one target size, at
// about 10^5, 10^6 and 3 x 10^6 triangles, with the time of each phase (boundary
// triangulation, refinement, extraction), wall and processor rates and the peak resident
// memory of the run; the whole road of one area into its mesh store; and a mesh run over many
// areas with 1, 4 and 8 threads.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <numbers>
#include <tbb/task_arena.h>

#include "bench_support.h"
#include "core/progress/messages.h"
#include "model/document/model_doc.h"
#include "model/mesh/block_mesh.h"
#include "model/mesh/block_triangulator.h"
#include "model/mesh/cdt2.h"
#include "model/mesh/mesh_commands.h"
#include "model/records/area_cache.h"
#include "model/services/model_builder.h"

namespace {

using ModelSpace::BlockPoint;

/// Processor seconds of the process (user and system).
double ProcessorSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Outer ring counterclockwise of radius 1, hole of radius 0.5 clockwise, spacing h on both.
void Annulus(double h, std::vector<BlockPoint>& points, std::vector<int>& rings) {
  points.clear();
  rings.clear();
  for (const double r : {1.0, 0.5}) {
    const int n = static_cast<int>(std::ceil(2 * std::numbers::pi * r / h));
    const double turn = r == 1.0 ? 1 : -1;
    for (int k = 0; k < n; ++k) {
      const double t = turn * 2 * std::numbers::pi * k / n;
      points.push_back({r * std::cos(t), r * std::sin(t)});
    }
    rings.push_back(n);
  }
}

// About 2.1 triangles per h^2 of area for this refinement rule.
double AnnulusSpacing(double triangles) { return std::sqrt(2.1 * std::numbers::pi * 0.75 / triangles); }

void BM_MeshAnnulus(benchmark::State& state) {
  std::vector<BlockPoint> points;
  std::vector<int> rings;
  Annulus(AnnulusSpacing(static_cast<double>(state.range(0))), points, rings);
  std::size_t triangles = 0;
  double boundary = 0, refinement = 0, extraction = 0, processor = 0, peak = 0;
  int runs = 0;
  for (auto _ : state) {
    ResetPeak();
    const double resident = ResidentMB();
    const double cpu0 = ProcessorSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ModelSpace::BlockMesh mesh;
    {
      ModelSpace::CDT2 cdt(points, rings);
      const auto t1 = std::chrono::steady_clock::now();
      cdt.RefineBySize();
      const auto t2 = std::chrono::steady_clock::now();
      mesh = cdt.Extract();
      const auto t3 = std::chrono::steady_clock::now();
      boundary += Seconds(t0, t1);
      refinement += Seconds(t1, t2);
      extraction += Seconds(t2, t3);
    }
    processor += ProcessorSeconds() - cpu0;
    peak = std::max(peak, PeakMB() - resident);
    triangles = mesh.triangles.size();
    benchmark::DoNotOptimize(mesh);
    ++runs;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_triangles/s"] = static_cast<double>(triangles) * runs / processor;
  state.counters["boundary_s"] = boundary / runs;
  state.counters["refine_s"] = refinement / runs;
  state.counters["extract_s"] = extraction / runs;
  state.counters["peak_MiB"] = peak;  // above the resident size before the run
}
BENCHMARK(BM_MeshAnnulus)->Arg(100000)->Arg(1000000)->Arg(3000000)->Iterations(2)->Unit(benchmark::kMillisecond);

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
  ResetPeak();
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
  state.counters["peak_RSS_MiB"] = PeakMB();  // of the process
}
BENCHMARK(BM_MeshBlockStore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A mesh command over a grid of 8 x 8 labelled cells of about 19000 triangles each, run in
// an arena of 1, 4 or 8 threads; the speed-up is against the one-thread run before it.
void BM_MeshRunThreads(benchmark::State& state) {
  using namespace ModelSpace;
  const int threads = static_cast<int>(state.range(0));
  constexpr int kCells = 8;
  const float spacing = static_cast<float>(std::sqrt(2.1 / 16000.0));
  static std::map<int, double> seconds;  // per thread count, for the speed-up
  double total = 0;
  int runs = 0;
  std::int32_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<ModelBuilder>();
    for (int i = 0; i < kCells; ++i)
      for (int j = 0; j < kCells; ++j)
        model->AddRectangle(static_cast<float>(i), static_cast<float>(j), static_cast<float>(i + 1),
                            static_cast<float>(j + 1), spacing);
    for (int i = 0; i < kCells; ++i)
      for (int j = 0; j < kCells; ++j)
        model->LabelAreaAt({i + 0.5f, j + 0.5f}, "cell");
    CModelDocImpl& doc = model->Document();
    doc.spacingOutOfDate = false;
    tbb::task_arena arena(threads);
    const kv::lib::ScopedMessageSinks quiet({[](const std::string&) {}, [](const std::string&) {},
                                             [](const std::string&) {}});
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    arena.execute([&] { RunMeshCommand(doc, kCmdMeshLabelled, AutomationContext()); });
    total += Seconds(t0, std::chrono::steady_clock::now());
    ++runs;
    nodes = doc.meshNodeCount;
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  seconds[threads] = total / runs;
  state.counters["threads"] = threads;
  state.counters["mesh_nodes"] = nodes;
  state.counters["run_s"] = total / runs;
  if (seconds.count(1)) state.counters["speed-up"] = seconds[1] / seconds[threads];
}
BENCHMARK(BM_MeshRunThreads)->Arg(1)->Arg(4)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
