// Periodic and antiperiodic edge pairs of the nonlinear AC solver: one period of a strip
// reproduces the model of two periods, and a periodic set with a branch stops the solve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/records/label_records.h"
#include "solvers/harmonic_nl/periodic/periodic_pairs.h"
#include "solvers/harmonic_nl/tests/nl_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace nl_testing;

constexpr double kMu0 = kv::physics::kMu0;
constexpr double kW = 0.04, kH = 0.02;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }

/// Periods 0 .. periods-1 of a strip: a coil (current density sign[k]) and a saturating,
/// conducting iron block in each, A = 0 above and below, the two outer sides paired.
void Strip(SolverCase& c, int periods, std::uint16_t sideCode, const std::vector<float>& sign, float h) {
  UseNonlinear(c, 50);
  c.props.precision = 1;
  for (int k = 0; k < periods; ++k) {
    const double x0 = k * kW;
    c.model.Polygon({{x0, 0}, {x0 + kW, 0}, {x0 + kW, kH}, {x0, kH}}, h);
    c.model.Polygon({{x0 + 0.008, 0.006}, {x0 + 0.018, 0.006}, {x0 + 0.018, 0.014}, {x0 + 0.008, 0.014}}, h);
    c.model.Polygon({{x0 + 0.024, 0.004}, {x0 + 0.034, 0.004}, {x0 + 0.034, 0.016}, {x0 + 0.024, 0.016}}, h);
    const std::string coil = "Coil" + std::to_string(k), iron = "Iron", air = "Air";
    c.model.LabelArea({x0 + 0.013, 0.01}, coil.c_str());
    c.model.LabelArea({x0 + 0.029, 0.01}, "Iron");
    c.model.LabelArea({x0 + 0.004, 0.002}, "Air");
    LabelData& l = c.Block(coil.c_str());
    LabelFile::Pair(l, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(l, ItemCode::kSource, {static_cast<float>(3e6 * sign[static_cast<std::size_t>(k)]), 20});
  }
  const double end = periods * kW;
  c.model.LabelEdges([](Point a, Point b) { return (Near(a.y, 0) && Near(b.y, 0)) || (Near(a.y, kH) && Near(b.y, kH)); }, "Wall");
  c.model.LabelEdges([&](Point a, Point b) { return (Near(a.x, 0) && Near(b.x, 0)) || (Near(a.x, end) && Near(b.x, end)); }, "Sides");
  LabelData& iron = c.Block("Iron");
  // H = B / (mu0 * 800) up to 2 mT, then 20 times steeper.
  const float nu = static_cast<float>(1 / (kMu0 * 800));
  CurveItem(iron, ItemCode::kMaterial, {{0, 0, nu, 0, 0}, {0.002f, 0.002f * nu, 20 * nu, 0, 0}});
  LabelFile::Floats(iron, ItemCode::kSecondMaterial, {1e6f});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Wall"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  LabelFile::Floats(c.Edge("Sides"), sideCode, {});
}

TEST(EddyNLPeriodic, OnePeriodReproducesTwoPeriods) {
  struct Case {
    const char* name;
    std::uint16_t sectorCode;
    float secondSign;
  };
  for (const Case& k : {Case{"periodic", 180, 1.0f}, Case{"antiperiodic", 181, -1.0f}}) {
    SolverCase full(std::string("full-") + k.name, 6), sector(std::string("sector-") + k.name, 6);
    Strip(full, 2, 180, {1, k.secondSign}, 0.002f);
    Strip(sector, 1, k.sectorCode, {1}, 0.002f);
    const AcResults f = SolveAc(full);
    const int fullPasses = SolverSpaceEddyNL::LastSolveStatistics().passes;
    const AcResults s = SolveAc(sector);
    const double peak = f.Peak();
    ASSERT_GT(peak, 0);
    double worst = 0, sides = 0;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      if (!s.inUse[i]) continue;
      const std::size_t j = f.Nearest(s.points[i]);
      ASSERT_LT(std::hypot(f.points[j].x - s.points[i].x, f.points[j].y - s.points[i].y), 1e-6) << k.name;
      worst = std::max(worst, std::abs(f.Value(j) - s.Value(i)));
      // The sector's right side carries the left side's values, or their negatives.
      if (Near(s.points[i].x, kW)) {
        const std::size_t left = s.Nearest({0, s.points[i].y});
        sides = std::max(sides, std::abs(s.Value(i) - static_cast<double>(k.secondSign) * s.Value(left)));
      }
    }
    std::printf("%s: sector vs full %.3g, sides %.3g of %.3g (%d passes)\n", k.name, worst, sides, peak, fullPasses);
    // The two periods of the full model are meshed apart, so the two solutions agree to the
    // discretisation error; the sector's own sides agree exactly.
    EXPECT_LT(worst, 5e-3 * peak) << k.name;
    EXPECT_LT(sides, 1e-9 * peak) << k.name;
    EXPECT_GT(fullPasses, 2) << k.name;  // the iron saturates
  }
}

TEST(EddyNLPeriodic, ABranchOfPeriodicEdgesStopsTheSolve) {
  // The left side is split at its middle, where a third periodic edge runs into the strip.
  SolverCase c("branch", 6);
  UseNonlinear(c, 50);
  c.model.Polygon({{0, 0}, {kW, 0}, {kW, kH}, {0, kH}, {0, kH / 2}}, 0.004f);
  c.model.Edge({0, kH / 2}, {0.01, kH / 2}, 0.004f);
  c.model.LabelArea({kW / 2, kH / 4}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Wall");
  c.model.LabelEdges([](Point a, Point b) {
    return (Near(a.x, 0) && Near(b.x, 0)) || (Near(a.x, kW) && Near(b.x, kW)) || (Near(a.y, kH / 2) && Near(b.y, kH / 2));
  }, "Sides");
  LabelData& air = c.Block("Air");
  LabelFile::Pair(air, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(air, ItemCode::kSource, {1e6f, 0});
  LabelFile::Floats(c.Edge("Wall"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  LabelFile::Floats(c.Edge("Sides"), ItemCode::kEdgePeriodic, {});
  EXPECT_NE(c.Run(), 0u);
  EXPECT_EQ(c.errorMessage, SolverSpaceEddyNL::kMsgPeriodicBranch);
}

}  // namespace
