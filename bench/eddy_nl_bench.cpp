// The nonlinear AC solver on a saturating AC magnetics problem: a conducting square iron core
// with a coil through its window, in air, A = 0 outside, 50 Hz, the square cut into 256
// blocks, meshed at about 1e4, 1e5 and 1e6 nodes; substructured passes, and at 1e4 and 1e5
// the whole-system elimination for comparison. Counters: nodes, unknowns, Newton passes,
// seconds of the solve and per pass, factor entries of the last pass, the peak resident
// memory of the solve in MB, blocks, interface and global-graph unknowns, interface solves
// and iterations per solve.
// A second benchmark times the minimum-degree elimination alone on square grids, so that
// its growth with the number of unknowns can be read (entries and seconds per unknown).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/records/label_records.h"
#include "bench_support.h"
#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "results/results_layout.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"
#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"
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

void WriteCase(const TempFolder& folder, double nodes) {
  // Air 0..0.4 m square cut into a 16 x 16 grid of cells (256 blocks): the cells of
  // 0.1..0.3 less the window 0.15..0.25 are the iron core, two window cells the coil.
  constexpr int kCells = 16;
  const double area = 0.16, cell = 0.4 / kCells;
  const float h = static_cast<float>(std::sqrt(1.155 * area / nodes));
  ModelBuilder model;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      model.Edge({i * cell, j * cell}, {(i + 1) * cell, j * cell}, h);
      model.Edge({j * cell, i * cell}, {j * cell, (i + 1) * cell}, h);
    }
  const auto inside = [](double v, double lo, double hi) { return v > lo && v < hi; };
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const double x = (i + 0.5) * cell, y = (j + 0.5) * cell;
      const bool core = inside(x, 0.1, 0.3) && inside(y, 0.1, 0.3) && !(inside(x, 0.15, 0.25) && inside(y, 0.15, 0.25));
      const bool coil = inside(x, 0.15, 0.2) && inside(y, 0.15, 0.25);
      model.LabelArea({x, y}, core ? "Iron" : coil ? "Coil" : "Air");
    }
  model.LabelEdges([](Point a, Point b) {
    auto outer = [](Point p) { return p.x < 1e-7 || p.y < 1e-7 || p.x > 0.4 - 1e-7 || p.y > 0.4 - 1e-7; };
    return outer(a) && outer(b);
  }, "Outer");
  model.Mesh();
  model.Save(folder / "nl.mod");
  LabelFile labels(6, folder / "nl.dhe");
  LabelFile::Pair(labels.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelData& coil = labels.Add(0, "Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(coil, ItemCode::kSource, {1e6f, 0});  // A/m^2: the core saturates
  LabelData& iron = labels.Add(0, "Iron");
  CurveItem(iron, SteelCurve());
  LabelFile::Floats(iron, ItemCode::kSecondMaterial, {2e5f});  // S/m: a skin depth of about 2 cm in the unsaturated core
  LabelFile::Floats(labels.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  labels.Save();
  ProblemProps props;
  props.kind = KindCode(ProblemKind::AcMagnetics);
  props.frequency = 50;
  props.precision = 0;
  props.files[kModelSlot] = "nl.mod";
  props.files[kDataSlot] = "nl.dhe";
  WriteProblemFile(folder / "nl.pbm", props);
}

/// Arguments: nodes, and 1 to eliminate the whole system in every pass instead of the
/// substructured solve.
void BM_NonlinearAcIronCore(benchmark::State& state) {
  const double nodes = static_cast<double>(state.range(0));
  SolverSpaceEddyNL::SolveOptions options;
  options.wholeSystem = state.range(1) != 0;
  SolverSpaceEddyNL::SetSolveOptions(options);
  TempFolder folder("eddy-nl-bench");
  WriteCase(folder, nodes);
  OpenProblem problem(folder / "nl.pbm");
  double seconds = 1e300, peak = 0;
  for (auto _ : state) {
    ResetPeak();
    const double base = PeakMB();
    const auto t0 = Clock::now();
    if (problem.Solve(&SolverSpaceEddyNL::SolveProblem) != 0) {
      const std::string why = "nonlinear AC solve failed: " + problem.Doc().GetSolveError().GetText() + " (" +
                              std::to_string(problem.Doc().GetSolveError().GetMessageId()) + ")";
      state.SkipWithError(why.c_str());
      SolverSpaceEddyNL::SetSolveOptions({});
      return;
    }
    const auto t1 = Clock::now();
    peak = PeakMB() - base;
    seconds = std::min(seconds, Seconds(t0, t1));
  }
  SolverSpaceEddyNL::SetSolveOptions({});
  const SolverSpaceEddyNL::SolveStatistics& s = SolverSpaceEddyNL::LastSolveStatistics();
  state.counters["nodes"] = static_cast<double>(kv::post::ResultsMesh::Load((folder / "nl.mod").string()).header.meshNodeCount);
  state.counters["unknowns"] = s.unknowns;
  state.counters["passes"] = s.passes;
  state.counters["solve_s"] = seconds;
  state.counters["s_per_pass"] = seconds / s.passes;
  state.counters["factor_entries"] = static_cast<double>(s.factorEntries);
  state.counters["peak_MB"] = peak;
  state.counters["blocks"] = s.blocks;
  state.counters["interface"] = s.interfaceUnknowns;
  state.counters["global"] = s.globalUnknowns;
  state.counters["solves"] = s.linearSolves;
  state.counters["its_per_solve"] = s.interfaceSolves > 0 ? static_cast<double>(s.interfaceIterations) / s.interfaceSolves : 0.0;
  state.counters["whole_passes"] = s.wholeSystemPasses;
}
BENCHMARK(BM_NonlinearAcIronCore)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({120000, 0})
    ->Args({120000, 1})
    ->Args({1000000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_MinimumDegreeGrid(benchmark::State& state) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(state.range(0))));
  const int n = side * side;
  double seconds = 0;
  std::size_t entries = 0;
  for (auto _ : state) {
    SolverSpaceEddyNL::ComplexGraph g(n);
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const int p = j * side + i;
        g.AddDiagonal(p, {4.1, 0.3});
        if (i + 1 < side) g.AddLink(p, p + 1, {-1, 0});
        if (j + 1 < side) g.AddLink(p, p + side, {-1, 0});
        if (i + 1 < side && j + 1 < side) g.AddLink(p, p + side + 1, {-0.1, 0});  // triangles
      }
    const auto t0 = Clock::now();
    g.Factorize();
    seconds = Seconds(t0, Clock::now());
    entries = g.FactorEntries();
  }
  state.counters["unknowns"] = n;
  state.counters["factor_s"] = seconds;
  state.counters["us_per_unknown"] = 1e6 * seconds / n;
  state.counters["entries_per_unknown"] = static_cast<double>(entries) / n;
}
BENCHMARK(BM_MinimumDegreeGrid)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
