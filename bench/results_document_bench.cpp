// The results document of a coaxial problem at about 1e5 and 1e6 nodes, solved and
// post-processed once, with the program's texts registered: opening it (model, labels, reader,
// block tables, point grid and the last layer; triangle lists, point grids per block and value
// ranges come with their first use), loading the layer again, two references for the open: the
// results file read character by character, and both files the open reads (model and results)
// read in bulk, one read each into a buffer; and 1e6 point evaluations (FindBlockAt, then the
// potential and the field interpolated in the triangle, the first ones listing the triangles of
// the blocks they reach), and a straight contour across the whole model walked by the contour
// tracer. Five rounds; the seconds are the best of them (the open and the references also as
// ratios of the bests). Counters: nodes, seconds, evaluations and contour pieces per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>

#include "bench_support.h"
#include "post/generaldoc/contour_tracer.h"
#include "post/generaldoc/general_document.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "res/kelvane.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

/// The whole file in one read into a buffer sized from its length.
std::vector<char> ReadInBulk(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes(static_cast<std::size_t>(std::filesystem::file_size(path)));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void BM_ResultsDocument(benchmark::State& state) {
  // The program's texts, as the program has them: without them every open traces each
  // quantity text it misses.
  kv::res::kelvane::RegisterAsProgram();
  const float h = CoaxialSpacing(1, 5, static_cast<double>(state.range(0)));
  TempFolder folder("results-document-bench");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    state.SkipWithError("solve failed");
    return;
  }
  const std::filesystem::path modelPath = problem.Doc().GetModelPath();
  const std::filesystem::path resultsPath = kv::post::ResultsPathOf(problem.Doc().pathName);
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double open = kNone, layer = kNone, raw = kNone, bulk = kNone, evaluate = kNone, walk = kNone;
  double meshNodes = 0, found = 0, pieces = 0, bytes = 0;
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
      std::ifstream in(resultsPath, std::ios::binary);
      std::vector<char> all((std::istreambuf_iterator<char>(in)), {});
      benchmark::DoNotOptimize(all.data());
    }
    const auto t2b = Clock::now();
    {
      const std::vector<char> model = ReadInBulk(modelPath), results = ReadInBulk(resultsPath);
      benchmark::DoNotOptimize(model.data());
      benchmark::DoNotOptimize(results.data());
      bytes = static_cast<double>(model.size() + results.size());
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
    open = std::min(open, Seconds(t0, t1)), layer = std::min(layer, Seconds(t1, t2));
    raw = std::min(raw, Seconds(t2, t2b)), bulk = std::min(bulk, Seconds(t2b, t3));
    evaluate = std::min(evaluate, Seconds(t3, t4)), walk = std::min(walk, Seconds(t4, t5)), pieces = count;
    meshNodes = static_cast<double>(doc.Layout().NodeCount());
    found = inside;
  }
  state.counters["nodes"] = meshNodes;
  state.counters["open_s"] = open;
  state.counters["layer_load_s"] = layer;
  state.counters["file_read_s"] = raw;
  state.counters["files_bulk_read_s"] = bulk;
  state.counters["files_MB"] = bytes / 1e6;
  state.counters["open_per_file_read"] = open / raw;
  state.counters["open_per_files_bulk_read"] = open / bulk;
  state.counters["evaluations_per_s"] = evaluations / evaluate;
  state.counters["points_found"] = found;
  state.counters["contour_pieces"] = pieces;
  state.counters["contour_pieces_per_s"] = pieces / walk;
}
BENCHMARK(BM_ResultsDocument)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
