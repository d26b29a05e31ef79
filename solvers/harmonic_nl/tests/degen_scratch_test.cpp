// The nonlinear AC solver on a saturating AC magnetics problem: a conducting square iron core
// with a coil through its window, in air, A = 0 outside, 50 Hz, the square cut into 256
// blocks, meshed at about 1e4, 1e5 and 1e6 nodes; substructured passes, and at 1e4 and 1e5
// the whole-system elimination for comparison. Counters: nodes, unknowns, Newton passes,
// seconds of the solve and per pass, factor entries of the last pass, the peak resident
// memory of the solve in MB, blocks, interface and global-graph unknowns, interface solves
// and iterations per solve.
// A second benchmark times the minimum-degree elimination alone on square grids, so that
// its growth with the number of unknowns can be read (entries and seconds per unknown).


#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <cstdio>
#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "post/results/results_layout.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"
#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

constexpr double kMu0 = 1.25663706143591729e-6;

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
  LabelFile::Floats(labels.Add(0, "Air"), 0, {1, 1});
  LabelData& coil = labels.Add(0, "Coil");
  LabelFile::Floats(coil, 0, {1, 1});
  LabelFile::Floats(coil, 20, {1e6f, 0});  // A/m^2: the core saturates
  LabelData& iron = labels.Add(0, "Iron");
  CurveItem(iron, SteelCurve());
  LabelFile::Floats(iron, 50, {2e5f});  // S/m: a skin depth of about 2 cm in the unsaturated core
  LabelFile::Floats(labels.Add(1, "Outer"), 100, {0, 0, 0, 0});
  labels.Save();
  ProblemProps props;
  props.kind = 6;
  props.frequency = 50;
  props.precision = 0;
  props.files[kModelSlot] = "nl.mod";
  props.files[kDataSlot] = "nl.dhe";
  WriteProblemFile(folder / "nl.pbm", props);
}


TEST(DegenScratch, Mesh1e5) {
  for (double nodes : {100000.0}) {
    TempFolder folder("degen");
    WriteCase(folder, nodes);
    OpenProblem problem(folder / "nl.pbm");
    int rc = problem.Solve(&SolverSpaceEddyNL::SolveProblem);
    std::printf("nodes %g rc %d msg %d %s\n", nodes, rc, problem.Doc().GetSolveError().GetMessageId(), problem.Doc().GetSolveError().GetText().c_str());
  }
}
}  // namespace
