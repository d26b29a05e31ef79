// Post-processing and error estimation of the general kinds per node, beside the solve of the
// same problem: the coaxial cable (electrostatics, V = 1 inside, 0 outside) meshed at about
// 1e4, 1e5 and 1e6 nodes, solved by the scalar solver, its raw file turned into the final file
// (field recovery and corrections), and the final file estimated for refinement. Counters:
// nodes, seconds of each phase (best of three), nanoseconds per node, and the ratios to the solve.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "bench_support.h"
#include "data/records/label_records.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "platform/base/io/file.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"
#include "common/problem_kind.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

void BM_ResultsPerNode(benchmark::State& state) {
  const float h = CoaxialSpacing(1, 5, static_cast<double>(state.range(0)));
  TempFolder folder("results-bench");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  const std::string results = (folder / "p.res").string();
  // Each phase's best of the iterations (the first run also pays for cold caches).
  double solve = 1e300, post = 1e300, estimate = 1e300, meshNodes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (problem.Solve() != 0) {
      state.SkipWithError("solve failed");
      return;
    }
    const auto t1 = Clock::now();
    kv::post::GeneralPostJob job;
    job.rawPath = kv::post::MoveToTemporaryName(kv::post::StagedResultsPathOf(problem.Doc().pathName)).string();
    job.finalPath = results;
    job.modelPath = (folder / "p.mod").string();
    job.problem = kv::post::ResultsProblemOf(problem.Doc());
    job.findLabel = kv::post::ProblemLabelFinder(problem.Doc());
    kv::post::PostProcessGeneralFiles(job);
    std::filesystem::remove(job.rawPath);
    const auto t2 = Clock::now();
    kv::post::EstimateJob e;
    e.resultsPath = results;
    e.modelPath = job.modelPath;
    e.problem = job.problem;
    e.findLabel = job.findLabel;
    const kv::post::SpacingEstimate spacings = kv::post::EstimateGeneralFiles(e);
    benchmark::DoNotOptimize(spacings);
    const auto t3 = Clock::now();
    solve = std::min(solve, Seconds(t0, t1)), post = std::min(post, Seconds(t1, t2));
    estimate = std::min(estimate, Seconds(t2, t3));
    meshNodes = static_cast<double>(kv::post::ResultsMesh::Load(job.modelPath).header.meshNodeCount);
  }
  state.counters["nodes"] = meshNodes;
  state.counters["solve_s"] = solve;
  state.counters["post_s"] = post;
  state.counters["estimate_s"] = estimate;
  state.counters["post_ns_per_node"] = post / meshNodes * 1e9;
  state.counters["estimate_ns_per_node"] = estimate / meshNodes * 1e9;
  state.counters["post_to_solve"] = post / solve;
  state.counters["estimate_to_solve"] = estimate / solve;
}
/// The post-processing alone, repeated on one solved raw file (for profiles).
void BM_PostProcessOnly(benchmark::State& state) {
  const float h = CoaxialSpacing(1, 5, static_cast<double>(state.range(0)));
  TempFolder folder("post-only-bench");
  {
    ModelBuilder model;
    model.Circle(0, 0, 1, h);
    model.Circle(0, 0, 5, h);
    model.LabelArea({3, 0.1}, "Dielectric");
    model.Mesh();
    model.Save(folder / "p.mod");
  }
  LabelFile labels(0, folder / "p.des");
  BlockDataES block;
  block.permittivity = {1, 1};
  block.StoreToLabel(labels.Add(0, "Dielectric"));
  labels.Save();
  ProblemProps props;
  props.kind = KindCode(ProblemKind::Electrostatics);
  props.files[kModelSlot] = "p.mod";
  props.files[kDataSlot] = "p.des";
  WriteProblemFile(folder / "p.pbm", props);
  OpenProblem problem(folder / "p.pbm");
  // A raw file with U = log r written through the layout.
  const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load((folder / "p.mod").string());
  kv::post::GeneralPostJob job;
  job.modelPath = (folder / "p.mod").string();
  job.problem = kv::post::ResultsProblemOf(problem.Doc());
  job.findLabel = kv::post::ProblemLabelFinder(problem.Doc());
  const kv::post::GeneralLabels labelRecords = kv::post::LoadGeneralLabels(mesh, 0, job.findLabel);
  const kv::post::ResultsLayout layout(mesh, job.problem, labelRecords.Facts());
  job.rawPath = (folder / "raw.res").string();
  job.finalPath = (folder / "p.res").string();
  {
    kv::base::File file(job.rawPath, kv::base::File::modeCreate | kv::base::File::modeWrite);
    kv::post::WriteResultsFrame(file, {1, 1, 0});
    kv::post::GeneralRawLayer raw;
    raw.Resize(layout);
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) raw.U[v] = std::log(std::hypot(mesh.vertices[v].x, mesh.vertices[v].y));
    kv::post::WriteGeneralRawLayer(file, layout, raw);
  }
  for (auto _ : state) {
    std::filesystem::remove(job.finalPath);
    kv::post::PostProcessGeneralFiles(job);
  }
  state.counters["nodes"] = static_cast<double>(mesh.header.meshNodeCount);
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(mesh.header.meshNodeCount),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PostProcessOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ResultsPerNode)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
