// Matched edges: periodic and antiperiodic pairs of boundary chains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

constexpr double kPi = std::numbers::pi;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

/// The unit square with V = formula on top, 0 at the bottom, and the two sides matched (code
/// 180 periodic, 181 antiperiodic). Returns the nodal error against the exact solution.
double SolveSquare(float h, std::uint16_t code, const char* top, const std::function<double(Point)>& exact,
                   bool splitSide = false) {
  SolverCase c("matched", 0);
  if (splitSide)  // the right side in two edges: its mesh points do not face the left side's
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.37}, {1, 1}, {0, 1}}, h);
  else
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, h);
  c.model.LabelArea({0.5, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 1) && Near(b.y, 1); }, "Top");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Bottom");
  c.model.LabelEdges([](Point a, Point b) { return (Near(a.x, 0) && Near(b.x, 0)) || (Near(a.x, 1) && Near(b.x, 1)); }, "Sides");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::FormulaText(c.Edge("Top"), ItemCode::kEdgeFixedVariable, top);
  LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeFixed, {0, 0, 0});
  LabelFile::Floats(c.Edge("Sides"), code, {});
  const RawResults r = c.Solve();
  return r.MaxError(0, exact);
}

TEST(MatchedEdges, PeriodicAndAntiperiodicSidesConverge) {
  // Periodic: V = sin(2 pi x + pi/6) sinh(2 pi y) / sinh(2 pi), whose x-derivative at the sides
  // is not 0, so the free (natural) condition would give another field.
  const auto periodic = [](Point p) { return std::sin(2 * kPi * p.x + kPi / 6) * std::sinh(2 * kPi * p.y) / std::sinh(2 * kPi); };
  const auto antiperiodic = [](Point p) { return std::cos(kPi * p.x + kPi / 4) * std::sinh(kPi * p.y) / std::sinh(kPi); };
  const float sizes[2] = {0.1f, 0.05f};
  double ep[2], ea[2];
  for (int i = 0; i < 2; ++i) {
    ep[i] = SolveSquare(sizes[i], 180, "sin(360*x+30)", periodic);
    ea[i] = SolveSquare(sizes[i], 181, "cos(180*x+45)", antiperiodic);
  }
  std::printf("matched edges: periodic errors %.3g, %.3g; antiperiodic %.3g, %.3g\n", ep[0], ep[1], ea[0], ea[1]);
  EXPECT_LT(ep[0], 0.02);
  EXPECT_LT(ea[0], 0.02);
  EXPECT_GT(ObservedOrder(sizes[0], ep[0], sizes[1], ep[1]), 1.5);
  EXPECT_GT(ObservedOrder(sizes[0], ea[0], sizes[1], ea[1]), 1.5);
}

TEST(MatchedEdges, SidesWhosePointsDoNotFaceEachOtherAreInterpolated) {
  const auto periodic = [](Point p) { return std::sin(2 * kPi * p.x + kPi / 6) * std::sinh(2 * kPi * p.y) / std::sinh(2 * kPi); };
  const float sizes[2] = {0.1f, 0.05f};
  double e[2];
  for (int i = 0; i < 2; ++i) e[i] = SolveSquare(sizes[i], 180, "sin(360*x+30)", periodic, true);
  std::printf("matched edges, split side: periodic errors %.3g, %.3g\n", e[0], e[1]);
  EXPECT_LT(e[0], 0.05);
  EXPECT_LT(e[1], e[0]);
}

TEST(MatchedEdges, ASingleMatchedEdgeIsRefused) {
  SolverCase c("single", 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 1) && Near(b.y, 1); }, "Top");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Side");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeFixed, {1, 0, 0});
  LabelFile::Floats(c.Edge("Side"), ItemCode::kEdgePeriodic, {});
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  EXPECT_EQ(c.errorMessage, SolverSpace::kMsgMatchedSingle);
}

}  // namespace
