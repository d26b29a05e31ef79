// Post-processing and error estimation of the general kinds per node, beside the solve of the
// same problem: the coaxial cable (electrostatics, V = 1 inside, 0 outside) meshed at about
// 1e4, 1e5 and 1e6 nodes, solved by the scalar solver, its raw file turned into the final file
// (field recovery and corrections), and the final file estimated for refinement. Counters:
// nodes, seconds of each phase, nanoseconds per node, and the ratios to the solve.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "data/records/label_records.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "post/results/results_file.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_ResultsPerNode(benchmark::State& state) {
  const double nodes = static_cast<double>(state.range(0));
  const double area = std::numbers::pi * (25 - 1);
  const float h = static_cast<float>(std::sqrt(1.155 * area / nodes));
  TempFolder folder("results-bench");
  {
    ModelBuilder model;
    model.Circle(0, 0, 1, h);
    model.Circle(0, 0, 5, h);
    model.LabelArea({3, 0.1}, "Dielectric");
    model.LabelEdges([](Point a, Point b) { return std::hypot(a.x, a.y) < 1.5 && std::hypot(b.x, b.y) < 1.5; }, "Inner");
    model.LabelEdges([](Point a, Point b) { return std::hypot(a.x, a.y) > 4.5 && std::hypot(b.x, b.y) > 4.5; }, "Outer");
    model.Mesh();
    model.Save(folder / "p.mod");
  }
  {
    LabelFile labels(0, folder / "p.des");
    BlockDataES block;
    block.permittivity = {1, 1};
    block.StoreToLabel(labels.Add(0, "Dielectric"));
    for (auto [name, volts] : {std::pair{"Inner", 1.0f}, std::pair{"Outer", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(labels.Add(1, name));
    }
    labels.Save();
  }
  ProblemProps props;
  props.kind = 0;
  props.files[kModelSlot] = "p.mod";
  props.files[kDataSlot] = "p.des";
  WriteProblemFile(folder / "p.pbm", props);
  OpenProblem problem(folder / "p.pbm");
  const std::string results = (folder / "p.res").string();
  double solve = 0, post = 0, estimate = 0, meshNodes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (problem.Solve() != 0) {
      state.SkipWithError("solve failed");
      return;
    }
    const auto t1 = Clock::now();
    kv::post::GeneralPostJob job;
    job.rawPath = kv::post::MoveToTemporaryName(results).string();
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
    solve = Seconds(t0, t1), post = Seconds(t1, t2), estimate = Seconds(t2, t3);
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
BENCHMARK(BM_ResultsPerNode)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
