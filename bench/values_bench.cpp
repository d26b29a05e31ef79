// The values engine on a coaxial problem of about 5e5 nodes (1e6 triangles), solved and
// post-processed once: region integrals over every triangle (energy, mean square field,
// potential), the region integral over the area a circle contour encloses (crossed triangles
// clipped), the charge by the contour line integral, and 1e6 point locations with their
// interpolation (the document's own location and the values engine's locator). Counters: triangles, seconds, triangles and points per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "post/generaldoc/general_document.h"
#include "post/processing/general_post.h"
#include "post/values/integrals.h"
#include "post/values/point_locator.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using namespace kv::post::values;
using Clock = std::chrono::steady_clock;

// The problem is solved and the contour built once, ahead of the timed loop. Inside it each
// operation is timed between neighbouring clock readings, so the counters carry the results and
// the framework's own total covers all the operations together.
void BM_ValuesEngine(benchmark::State& state) {
  const float h = CoaxialSpacing(1, 5, static_cast<double>(state.range(0)));
  TempFolder folder("values-bench");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  // Post-processing runs only after a solve that returned 0. Any other code from either step ends
  // the benchmark before a results document is opened.
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    state.SkipWithError("solve failed");
    return;
  }
  kv::post::ResultsDocument doc;
  // The document is a local object, destroyed at the end of this scope, so it must not delete
  // itself.
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  double triangles = 0;
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
    if (doc.BlockMeshed(b)) triangles += static_cast<double>(doc.Table(b).triangles.size());
  Contour circle;
  Branch& br = circle.AddBranch();
  // Two half turns, from (3, 0) to (-3, 0) and back, close a circle of radius 3, midway between
  // the radii 1 and 5. A single arc would start and end at the same point, which leaves its centre
  // open.
  circle.AddPart(br, {3, 0}, {}, {-3, 0}, {}, std::numbers::pi);
  circle.AddPart(br, {-3, 0}, {}, {3, 0}, {}, std::numbers::pi);
  circle.Recalc();
  double energy = 0, meanSquare = 0, potential = 0, enclosed = 0, line = 0, locate = 0, build = 0, fast = 0, locateOnly = 0,
         documentOnly = 0;
  const int points = 1000000;
  for (auto _ : state) {
    IntegralResult r;
    const auto t0 = Clock::now();
    IntegrateOverAllBlocks(doc, 12, r);
    const auto t1 = Clock::now();
    // The result is emptied before each further integral, so nothing carries over from the one
    // before.
    r = {};
    IntegrateOverAllBlocks(doc, 7, r);
    const auto t2 = Clock::now();
    r = {};
    IntegrateOverAllBlocks(doc, 1, r);
    const auto t3 = Clock::now();
    r = {};
    IntegrateOverContour(doc, 12, circle, r);
    const auto t4 = Clock::now();
    r = {};
    EvaluateContourIntegral(doc, 5, circle, r);
    const auto t5 = Clock::now();
    // A fixed seed gives the same points on each run. The radii stay 0.05 inside the limits 1 and
    // 5, and being uniform in radius, not in area, they crowd the points towards the inner
    // conductor.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> radius(1.05, 4.95), angle(0, 2 * std::numbers::pi);
    double sum = 0;
    for (int i = 0; i < points; ++i) {
      const double rr = radius(random), a = angle(random), x = rr * std::cos(a), y = rr * std::sin(a);
      const kv::post::MeshLocation at = doc.LocateInMesh(x, y);
      if (at.block < 0) continue;
      const kv::post::PointRecord p = doc.RecordAt(at, x, y);
      sum += p.U + p.V[0];
    }
    // Handing the sum to the benchmark library keeps the compiler from dropping the loop as having
    // no effect.
    benchmark::DoNotOptimize(sum);
    // The span from t5 to t6 holds the drawing of the points, their sines and cosines, the
    // location and the interpolation. Compare it with the sampler's time with that in mind, since
    // the sampler's points are drawn outside its span.
    const auto t6 = Clock::now();
    const PointSampler sampler(doc);
    const PointLocator locator(doc);
    const auto t7 = Clock::now();
    // Located and interpolated, then location alone, over points drawn beforehand.
    std::vector<std::pair<double, double>> xy(static_cast<std::size_t>(points));
    random.seed(13);
    for (auto& q : xy) {
      const double rr = radius(random), a = angle(random);
      q = {rr * std::cos(a), rr * std::sin(a)};
    }
    // A new reading is taken here so that filling the point list counts neither as building nor as
    // locating.
    const auto t7b = Clock::now();
    sum = 0;
    for (const auto& q : xy) {
      const kv::post::PointRecord p = sampler.RecordAt(q.first, q.second);
      sum += p.U + p.V[0];
    }
    benchmark::DoNotOptimize(sum);
    const auto t8 = Clock::now();
    build = Seconds(t6, t7), fast = Seconds(t7b, t8);
    const auto t9 = Clock::now();
    int found = 0;
    for (const auto& q : xy) found += locator.Locate(q.first, q.second).block >= 0;
    benchmark::DoNotOptimize(found);
    const auto t10 = Clock::now();
    // The same points go through both locators, so the two location rates can be compared
    // directly. The count runs on from the loop above and serves only to keep the work alive.
    for (const auto& q : xy) found += doc.LocateInMesh(q.first, q.second).block >= 0;
    benchmark::DoNotOptimize(found);
    const auto t11 = Clock::now();
    locateOnly = Seconds(t9, t10), documentOnly = Seconds(t10, t11);
    energy = Seconds(t0, t1), meanSquare = Seconds(t1, t2), potential = Seconds(t2, t3), enclosed = Seconds(t3, t4);
    line = Seconds(t4, t5), locate = Seconds(t5, t6);
  }
  // These are set after the loop from the times of its last pass, which is the sole one with
  // Iterations(1).
  state.counters["triangles"] = triangles;
  state.counters["energy_s"] = energy;
  state.counters["energy_triangles_per_s"] = triangles / energy;
  state.counters["mean_square_triangles_per_s"] = triangles / meanSquare;
  state.counters["potential_triangles_per_s"] = triangles / potential;
  state.counters["enclosed_energy_s"] = enclosed;
  state.counters["contour_charge_s"] = line;
  state.counters["document_locations_per_s"] = points / locate;
  state.counters["sampler_and_locator_build_s"] = build;
  state.counters["located_and_interpolated_per_s"] = points / fast;
  state.counters["locations_per_s"] = points / locateOnly;
  state.counters["document_locations_only_per_s"] = points / documentOnly;
}
BENCHMARK(BM_ValuesEngine)->Arg(500000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
