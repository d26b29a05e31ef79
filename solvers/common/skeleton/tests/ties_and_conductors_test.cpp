// Tied edges (a floating electrode takes one value) and conductors of their own in steady
// problems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
bool OnSquare(Point p) {
  return (Near(p.x, 0.4) || Near(p.x, 0.6) || Near(p.y, 0.4) || Near(p.y, 0.6)) && p.x > 0.39 && p.x < 0.61 &&
         p.y > 0.39 && p.y < 0.61;
}

TEST(TiedEdges, AFloatingElectrodeTakesOneValue) {
  // A square hole in the middle of a plate capacitor, its rim tied: a floating conductor, at
  // 0.5 V by symmetry.
  SolverCase c("tied", 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.1f);
  c.model.Polygon({{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}, 0.05f);
  c.model.LabelArea({0.1, 0.1}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 1) && Near(b.y, 1); }, "Top");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Bottom");
  c.model.LabelEdges([](Point a, Point b) { return OnSquare(a) && OnSquare(b); }, "Float");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeFixed, {1, 0, 0});
  LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeFixed, {0, 0, 0});
  LabelFile::Floats(c.Edge("Float"), ItemCode::kEdgeTie, {});
  const RawResults r = c.Solve();
  int rim = 0;
  for (std::size_t i = 0; i < r.points.size(); ++i) {
    if (!r.inUse[i] || !OnSquare(r.points[i])) continue;
    ++rim;
    EXPECT_NEAR(r.layers[0].U[i], 0.5, 1e-6) << r.points[i].x << " " << r.points[i].y;
  }
  EXPECT_GT(rim, 8);
}

TEST(TiedEdges, ATiedEdgeMeetingAFixedVertexIsRefused) {
  SolverCase c("tiedfixed", 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 1) && Near(b.y, 1); }, "Top");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Side");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeFixed, {1, 0, 0});
  LabelFile::Floats(c.Edge("Side"), ItemCode::kEdgeTie, {});
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  EXPECT_EQ(c.errorMessage, SolverSpace::kMsgFixedAndTied);
}

TEST(SteadyConductors, ConductorsOfTheirOwnStayFiniteWithoutATimeStep) {
  // Two conducting blocks of one label, each its own conductor (mode bit 1), in a steady
  // magnetostatic problem: the conductor records measure no induced current (time step 0).
  SolverCase c("own", 1);
  c.model.Polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0.2f);
  c.model.Polygon({{-0.6, -0.2}, {-0.2, -0.2}, {-0.2, 0.2}, {-0.6, 0.2}}, 0.1f);
  c.model.Polygon({{0.2, -0.2}, {0.6, -0.2}, {0.6, 0.2}, {0.2, 0.2}}, 0.1f);
  c.model.LabelArea({0, 0.8}, "Air");
  c.model.LabelArea({-0.4, 0}, "Coil");
  c.model.LabelArea({0.4, 0}, "Coil");
  c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) == 1 || std::fabs(a.y) == 1 || std::fabs(b.x) == 1; }, "Far");
  LabelData& coil = c.Block("Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::ModeFloats(coil, ItemCode::kAreaSource, 0x2, {1e6f});
  LabelFile::Floats(coil, ItemCode::kSecondMaterialAlt, {5.8e7f});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  const RawResults r = c.Solve();
  double largest = 0;
  for (std::size_t i = 0; i < r.points.size(); ++i)
    if (r.inUse[i]) {
      ASSERT_TRUE(std::isfinite(r.layers[0].U[i]));
      largest = std::max(largest, std::fabs(r.layers[0].U[i]));
    }
  EXPECT_GT(largest, 0);
  // The two coils carry the same source: the field is symmetric about x = 0.
  const std::size_t left = r.NearestNode({-0.4, 0}), right = r.NearestNode({0.4, 0});
  EXPECT_NEAR(r.layers[0].U[left], r.layers[0].U[right], 0.05 * largest);
}

}  // namespace
