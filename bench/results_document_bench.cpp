// The results document of a coaxial problem at about 1e5 and 1e6 nodes, solved and
// post-processed once: opening it (model, labels, reader, mesh tables, point grid, the layer and
// its value ranges), loading the layer again, reading the whole file as raw bytes for
// comparison, and 1e6 point evaluations (FindBlockAt, then the potential and the field
// interpolated in the triangle), and a straight contour across the whole model walked by the
// contour tracer. Counters: nodes, seconds, evaluations and contour pieces per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "bench_support.h"
#include "post/document/contour_tracer.h"
#include "post/document/results_document.h"
#include "post/processing/general_post.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

void BM_ResultsDocument(benchmark::State& state) {
  const float h = CoaxialSpacing(1, 5, static_cast<double>(state.range(0)));
  TempFolder folder("results-document-bench");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    state.SkipWithError("solve failed");
    return;
  }
  double open = 0, layer = 0, raw = 0, evaluate = 0, meshNodes = 0, found = 0, walk = 0, pieces = 0;
  const int evaluations = 1000000;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    kv::post::ResultsDocument doc;
    doc.autoDelete = false;
    doc.Open(problem.Doc());
    const auto t1 = Clock::now();
    doc.LoadLayer(-1);
    const auto t2 = Clock::now();
    {
      std::ifstream in(folder / "p.res", std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
      benchmark::DoNotOptimize(bytes.data());
    }
    const auto t3 = Clock::now();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> radius(1.05, 4.95), angle(0, 2 * std::numbers::pi);
    double sum = 0;
    int inside = 0;
    for (int i = 0; i < evaluations; ++i) {
      const double r = radius(random), a = angle(random), x = r * std::cos(a), y = r * std::sin(a);
      kv::post::MeshLocation at;
      if (doc.FindBlockAt(x, y, &at) < 0 || at.block < 0) continue;
      const kv::post::PointRecord p = doc.RecordAt(at, x, y);
      sum += p.U + p.V[0];
      ++inside;
    }
    benchmark::DoNotOptimize(sum);
    const auto t4 = Clock::now();
    // A contour through both conductors' gap from one side of the model to the other.
    kv::post::ContourTracer tracer(doc, kv::post::PartGeometry::Segment({-4.99f, 0.013f}, {4.99f, 0.031f}), 3);
    double count = 0, u = 0;
    while (tracer.Begin()) {
      if (tracer.CurrentBlock() < 0) continue;
      while (tracer.Advance()) {
        kv::post::TracerSample a, b;
        tracer.GetEndpoints(&a, &b);
        u += b.record.U;
        ++count;
      }
    }
    benchmark::DoNotOptimize(u);
    const auto t5 = Clock::now();
    open = Seconds(t0, t1), layer = Seconds(t1, t2), raw = Seconds(t2, t3), evaluate = Seconds(t3, t4);
    walk = Seconds(t4, t5), pieces = count;
    meshNodes = static_cast<double>(doc.Layout().NodeCount());
    found = inside;
  }
  state.counters["nodes"] = meshNodes;
  state.counters["open_s"] = open;
  state.counters["layer_load_s"] = layer;
  state.counters["file_read_s"] = raw;
  state.counters["evaluations_per_s"] = evaluations / evaluate;
  state.counters["points_found"] = found;
  state.counters["contour_pieces"] = pieces;
  state.counters["contour_pieces_per_s"] = pieces / walk;
}
BENCHMARK(BM_ResultsDocument)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
