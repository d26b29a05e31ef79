// The nonlinear scalar solver on a magnetostatic problem with saturating iron: a square iron
// core with a coil through its window, in air, A = 0 outside, meshed at about 1e4, 1e5 and 1e6
// nodes. The same problem is solved once with the iron's initial permeability as a constant
// (the linear solver) and once with its B-H curve (the nonlinear solver). Counters: nodes,
// Newton passes, seconds of each solve, seconds per pass, the nonlinear solve over the linear
// one against the bound passes + 1, and the peak resident memory of each solve in MB.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data/records/label_records.h"
#include "bench_support.h"
#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "results/results_layout.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

constexpr double kMu0 = kv::physics::kMu0;

/// A steel-like B-H curve H(B) through knots, piecewise linear (A/m against T).
std::vector<CurveSegment> SteelCurve() {
  const std::vector<std::pair<double, double>> k = {{0, 0},     {0.5, 80},   {1.0, 180},  {1.3, 400},
                                                    {1.5, 1200}, {1.7, 6000}, {1.9, 20000}, {2.3, 20000 + 0.4 / kMu0}};
  std::vector<CurveSegment> s;
  for (std::size_t i = 0; i + 1 < k.size(); ++i) {
    const double slope = (k[i + 1].second - k[i].second) / (k[i + 1].first - k[i].first);
    s.push_back({float(k[i].first), float(k[i].second), float(slope), 0, 0});
  }
  return s;
}

void CurveItem(LabelData& label, const std::vector<CurveSegment>& segments) {
  std::vector<std::uint8_t> payload(18 + segments.size() * sizeof(CurveSegment), 0);
  const std::uint16_t n = static_cast<std::uint16_t>(segments.size());
  std::memcpy(payload.data(), &n, 2);
  std::memcpy(payload.data() + 18, segments.data(), segments.size() * sizeof(CurveSegment));
  label.AddItem(payload.data(), static_cast<std::uint16_t>(0 | kTagCurve | kTagTable), payload.size());
}

/// Writes the model, labels and problem; nonlinear: the iron follows the curve.
void WriteCase(const TempFolder& folder, double nodes, bool nonlinear, const std::string& stem) {
  // Air 0..4 square, iron core 1..3 with a window 1.5..2.5, coil in the window's left half.
  const double area = 16.0;
  const float h = static_cast<float>(std::sqrt(1.155 * area / nodes));
  ModelBuilder model;
  model.Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, h);
  model.Polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, h);
  model.Polygon({{1.5, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1.5, 2.5}}, h);
  model.Polygon({{1.6, 1.6}, {1.9, 1.6}, {1.9, 2.4}, {1.6, 2.4}}, h);
  model.LabelArea({0.5, 0.5}, "Air");
  model.LabelArea({1.2, 1.2}, "Iron");
  model.LabelArea({2.2, 2.0}, "Air");
  model.LabelArea({1.75, 2.0}, "Coil");
  model.LabelEdges([](Point a, Point b) {
    auto outer = [](Point p) { return p.x < 1e-6 || p.y < 1e-6 || p.x > 4 - 1e-6 || p.y > 4 - 1e-6; };
    return outer(a) && outer(b);
  }, "Outer");
  model.Mesh();
  model.Save(folder / (stem + ".mod"));
  LabelFile labels(1, folder / (stem + ".dms"));
  LabelFile::Pair(labels.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelData& coil = labels.Add(0, "Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(coil, ItemCode::kSource, {2e6f});  // A/m^2: drives the core well into saturation
  LabelData& iron = labels.Add(0, "Iron");
  if (nonlinear) CurveItem(iron, SteelCurve());
  else LabelFile::Floats(iron, ItemCode::kMaterial, {float(0.5 / 80 / kMu0), float(0.5 / 80 / kMu0)});
  LabelFile::Floats(labels.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  labels.Save();
  ProblemProps props;
  props.kind = KindCode(ProblemKind::Magnetostatics);
  props.files[kModelSlot] = stem + ".mod";
  props.files[kDataSlot] = stem + ".dms";
  WriteProblemFile(folder / (stem + ".pbm"), props);
}

void BM_NonlinearMagnetostaticIron(benchmark::State& state) {
  const double nodes = static_cast<double>(state.range(0));
  TempFolder folder("nonlinear-bench");
  WriteCase(folder, nodes, false, "lin");
  WriteCase(folder, nodes, true, "nl");
  OpenProblem linear(folder / "lin.pbm");
  OpenProblem nonlinear(folder / "nl.pbm");
  double tLinear = 1e300, tNonlinear = 1e300, peakLinear = 0, peakNonlinear = 0;
  int passes = 0;
  for (auto _ : state) {
    ResetPeak();
    const double base = PeakMB();
    auto t0 = Clock::now();
    if (linear.Solve() != 0) { state.SkipWithError("linear solve failed"); return; }
    auto t1 = Clock::now();
    peakLinear = PeakMB() - base;
    ResetPeak();
    const double base2 = PeakMB();
    auto t2 = Clock::now();
    if (nonlinear.Solve(&SolverSpaceNL::SolveProblem) != 0) { state.SkipWithError("nonlinear solve failed"); return; }
    auto t3 = Clock::now();
    peakNonlinear = PeakMB() - base2;
    passes = nonlinear.Dialog().GetStepIndex();
    tLinear = std::min(tLinear, Seconds(t0, t1));
    tNonlinear = std::min(tNonlinear, Seconds(t2, t3));
  }
  state.counters["nodes"] = static_cast<double>(kv::post::ResultsMesh::Load((folder / "nl.mod").string()).header.meshNodeCount);
  state.counters["passes"] = passes;
  state.counters["linear_s"] = tLinear;
  state.counters["nonlinear_s"] = tNonlinear;
  state.counters["s_per_pass"] = tNonlinear / passes;
  state.counters["nl_to_linear"] = tNonlinear / tLinear;
  state.counters["bound_passes_plus_1"] = passes + 1;
  state.counters["linear_peak_MB"] = peakLinear;
  state.counters["nonlinear_peak_MB"] = peakNonlinear;
}
BENCHMARK(BM_NonlinearMagnetostaticIron)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
