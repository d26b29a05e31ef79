// The plots' engines at the sizes of the speed goals: an XY plot along a contour of 1e4 points
// (a polyline winding through the gap of a coaxial problem of about 1e6 triangles) walked,
// its ranges computed and its curves drawn on a recording device (one line per piece and
// curve, three curves of the field's group); and a time trend over 1000 layers of a transient
// heat problem read at one point and turned into the time plot's rows. Five rounds, the best
// seconds; counters: triangles, contour pieces, layers.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "bench_support.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "platform/gfx/recording_dc.h"
#include "post/generaldoc/general_document.h"
#include "post/plots/time_plot.h"
#include "post/plots/xy_plot.h"
#include "post/processing/general_post.h"
#include "res/kelvane.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;
constexpr double kNone = std::numeric_limits<double>::infinity();

void BM_XYPlotAlongContour(benchmark::State& state) {
  kv::res::kelvane::RegisterAsProgram();
  // About 1e6 triangles: half as many nodes.
  const float h = CoaxialSpacing(1, 5, 5e5);
  TempFolder folder("xy-plot-bench");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    state.SkipWithError("solve failed");
    return;
  }
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  // 1e4 points on a spiral from r = 1.2 to 4.8 over ten turns.
  kv::post::values::Contour contour;
  kv::post::values::Branch& branch = contour.AddBranch();
  const int points = 10000;
  auto at = [&](int i) {
    const double t = static_cast<double>(i) / (points - 1), r = 1.2 + 3.6 * t, a = 20 * std::numbers::pi * t + 0.01;
    return kv::post::values::Vec2f{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
  };
  for (int i = 0; i + 1 < points; ++i) contour.AddPart(branch, at(i), {}, at(i + 1), {}, 0);
  contour.Recalc();
  double triangles = 0;
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
    if (doc.BlockMeshed(b)) triangles += static_cast<double>(doc.Table(b).triangles.size());
  double compute = kNone, draw = kNone, pieces = 0, lines = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    kv::post::plots::XYPlotModel plot(doc, 1);
    plot.SelectGroup(1, (1u << 1) | (1u << 2) | (1u << 3));
    if (!plot.Rebuild(contour)) {
      state.SkipWithError("the contour was refused");
      return;
    }
    const auto range = plot.VerticalRange();
    const auto t1 = Clock::now();
    // The drawing: the plot's data to device pixels of an 800 x 600 plot area.
    kv::gfx::RecordingDC dc({96, 96, 800, 600}, false);
    const double sx = 800 / plot.ContourLength(), sy = 600 / (range.second - range.first);
    const auto shown = plot.ShownQuantities();
    for (const kv::post::plots::ContourPiece& p : plot.Pieces())
      for (const auto& [q, pen] : shown) {
        dc.MoveTo({static_cast<int>(p.x1 * sx), static_cast<int>((p.a[static_cast<std::size_t>(q)] - range.first) * sy)});
        dc.LineTo({static_cast<int>(p.x2 * sx), static_cast<int>((p.e[static_cast<std::size_t>(q)] - range.first) * sy)});
      }
    const auto t2 = Clock::now();
    compute = std::min(compute, Seconds(t0, t1)), draw = std::min(draw, Seconds(t1, t2));
    pieces = static_cast<double>(plot.Pieces().size());
    lines = static_cast<double>(dc.OfKind(kv::gfx::Primitive::Kind::Line).size());
  }
  state.counters["triangles"] = triangles;
  state.counters["model_vertices"] = static_cast<double>(doc.Mesh().vertices.size());
  state.counters["blocks"] = static_cast<double>(doc.Mesh().blocks.size());
  state.counters["contour_points"] = points;
  state.counters["pieces"] = pieces;
  state.counters["lines"] = lines;
  state.counters["compute_s"] = compute;
  state.counters["draw_s"] = draw;
  state.counters["total_s"] = compute + draw;
}
BENCHMARK(BM_XYPlotAlongContour)->Iterations(5)->Unit(benchmark::kSecond);

void BM_TimeTrendOverLayers(benchmark::State& state) {
  kv::res::kelvane::RegisterAsProgram();
  const int layers = static_cast<int>(state.range(0));
  SolverCase c{"trend-bench", 3};
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}, 0.05f);
  c.model.LabelArea({0.5, 0.05}, "Body");
  c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-5 && std::fabs(b.x) < 1e-5; }, "Surface");
  LabelData& body = c.Block("Body");
  LabelFile::Floats(body, ItemCode::kMaterial, {1, 1});
  LabelFile::Floats(body, ItemCode::kDensity, {1});
  LabelFile::Floats(body, ItemCode::kCapacity, {1});
  LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {100, 0, 0});
  c.props.initialTemperature.assign(1, '0');  // (a literal here trips a false -Wrestrict of GCC 12)
  const float dt = 1e-4f;
  c.props.outputSchedule = {dt, dt * static_cast<float>(layers), dt, 0};
  c.props.computeSchedule = {0, dt * static_cast<float>(layers), dt, 0};
  c.Prepare();
  OpenProblem problem(c.ProblemPath());
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    state.SkipWithError("solve failed");
    return;
  }
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  double read = kNone, rows = kNone, count = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    kv::post::plots::TimePlotModel plot(doc);
    if (plot.AddPoint(0.3f, 0.05f, 0) < 0) {
      state.SkipWithError("the point was refused");
      return;
    }
    const auto t1 = Clock::now();
    plot.Rebuild();
    const auto t2 = Clock::now();
    read = std::min(read, Seconds(t0, t1)), rows = std::min(rows, Seconds(t1, t2));
    count = static_cast<double>(plot.Rows().size());
  }
  state.counters["layers"] = count;
  state.counters["trend_read_s"] = read;
  state.counters["rows_s"] = rows;
  state.counters["total_s"] = read + rows;
}
BENCHMARK(BM_TimeTrendOverLayers)->Arg(1000)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
