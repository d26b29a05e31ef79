// The path probe along model edges of the solved dielectric sphere's box (plates at z = +-50
// mm, +-5 V): chains of selected edges, the boundary of selected faces, own points and
// resampling.

#include "solved_spheres.h"

#include "plot3d/probe/path_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <vtkDataArray.h>
#include <vtkPointData.h>

namespace kv::plot3d {
namespace {

class EdgePath : public ::testing::Test {
protected:
  static void SetUpTestSuite() { solved_ = test::dielectricSphere().release(); }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  void SetUp() override { context().deselectAll(); }
  static PlotContext& context() { return *solved_->context; }
  /// The first entity whose points all pass the test.
  template <class List>
  static auto* where(List& list, const std::function<bool(const double*)>& test) {
    for (auto& e : list) {
      vtkDataSet* d = e.data();
      if (!d || d->GetNumberOfPoints() == 0) continue;
      bool all = true;
      for (vtkIdType i = 0; all && i < d->GetNumberOfPoints(); ++i) all = test(d->GetPoint(i));
      if (all) return &e;
    }
    return static_cast<decltype(&list.front())>(nullptr);
  }
  static bool near(double a, double b) { return std::abs(a - b) < 1e-9; }
  /// The edge at x = -50 mm, y = -50 mm up the box.
  static EdgeEntity* upright() { return where(context().edges, [](const double* p) { return near(p[0], -0.05) && near(p[1], -0.05); }); }
  /// The bottom edge at y = -50 mm along x.
  static EdgeEntity* bottom() { return where(context().edges, [](const double* p) { return near(p[2], -0.05) && near(p[1], -0.05); }); }
  static EdgeEntity* side() { return where(context().edges, [](const double* p) { return near(p[2], -0.05) && near(p[0], -0.05); }); }
  static test::SolvedCase* solved_;
};
test::SolvedCase* EdgePath::solved_ = nullptr;

TEST_F(EdgePath, TheNodesOfOneEdgeAreSampledWithTheirOwnValues) {
  ASSERT_NE(upright(), nullptr);
  upright()->select(context(), true);
  PathProbe probe(&context());
  EXPECT_FALSE(probe.liesOnPlane());
  SamplingSettings own;
  ASSERT_EQ(probe.sample(own), 1);
  ASSERT_GE(probe.sampleCount(), 3u);
  EXPECT_EQ(probe.sampleCount(), probe.nodeCount());
  EXPECT_NEAR(probe.pathLength(), 0.1, 1e-9);
  EXPECT_NEAR(probe.segmentLength(0), 0.1, 1e-9);
  // Walked from the lower end. The plates' faces hold their potentials on their rims too, so the
  // corner rises from -5 V to 5 V, antisymmetric about the middle; each sample is its node's own
  // value of the region grid.
  EXPECT_NEAR(probe.samples().front().z, -0.05, 1e-9);
  const auto& air = context().regions[0].name == "air" ? context().regions[0] : context().regions[1];
  vtkDataArray* gridU = air.dataSet->GetPointData()->GetArray("U");
  double previous = -10;
  for (const PathSample& s : probe.samples()) {
    EXPECT_NEAR(s.distance, s.z + 0.05, 1e-9);
    EXPECT_GT(s.u, previous);
    previous = s.u;
    const vtkIdType at = air.dataSet->FindPoint(s.x, s.y, s.z);
    double p[3];
    air.dataSet->GetPoint(at, p);
    ASSERT_NEAR(std::hypot(p[0] - s.x, p[1] - s.y, p[2] - s.z), 0.0, 1e-12);
    EXPECT_NEAR(s.u, gridU->GetTuple1(at), 1e-12);
  }
  EXPECT_NEAR(probe.samples().front().u, -5.0, 1e-9);
  EXPECT_NEAR(probe.samples().back().u, 5.0, 1e-9);
  const double top = probe.samples().back().u;
  // 21 samples by count: equal spacing, the first at 0 and the last at the length.
  SamplingSettings byCount;
  byCount.useOwnPoints = false;
  ASSERT_EQ(probe.sample(byCount), 1);
  ASSERT_EQ(probe.sampleCount(), 21u);
  for (std::size_t i = 0; i < 21; ++i) EXPECT_NEAR(probe.samples()[i].distance, 0.1 * static_cast<double>(i) / 20, 1e-9);
  EXPECT_NEAR(probe.samples().back().u, top, 1e-12);
}

TEST_F(EdgePath, TwoEdgesPerPartAndBranchesOrGapsGiveNothing) {
  upright()->select(context(), true);
  bottom()->select(context(), true);
  PathProbe probe(&context());
  SamplingSettings perPart;
  perPart.useOwnPoints = false;
  perPart.perPart = true;
  perPart.count = 4;
  ASSERT_EQ(probe.sample(perPart), 2);
  EXPECT_NEAR(probe.pathLength(), 0.2, 1e-9);
  // Each 100 mm edge in quarters: its start a node, every 25 mm, the end a node.
  const double expected[] = {0, 0.025, 0.05, 0.075, 0.1, 0.125, 0.15, 0.175, 0.2};
  ASSERT_EQ(probe.sampleCount(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_NEAR(probe.samples()[i].distance, expected[i], 1e-9);
  // A third edge at the shared corner: branched.
  side()->select(context(), true);
  EXPECT_EQ(probe.sample(perPart), 0);
  EXPECT_EQ(probe.sampleCount(), 0u);
  // Two edges that do not meet.
  context().deselectAll();
  upright()->select(context(), true);
  where(context().edges, [](const double* p) { return near(p[0], 0.05) && near(p[1], 0.05); })->select(context(), true);
  EXPECT_EQ(probe.sample(perPart), 0);
}

TEST_F(EdgePath, TheBoundaryOfASelectedFaceIsAClosedLoop) {
  FaceEntity* plate = where(context().faces, [](const double* p) { return near(p[2], -0.05); });
  ASSERT_NE(plate, nullptr);
  plate->select(context(), true);
  PathProbe probe(&context());
  ASSERT_EQ(probe.sample(SamplingSettings{}), 4);
  EXPECT_NEAR(probe.pathLength(), 0.4, 1e-9);
  const PathSample& first = probe.samples().front();
  const PathSample& last = probe.samples().back();
  EXPECT_EQ(first.x, last.x);
  EXPECT_EQ(first.y, last.y);
  // Walked from the lexicographically first corner, round the bottom of the box near -5 V.
  EXPECT_NEAR(first.x, -0.05, 1e-9);
  EXPECT_NEAR(first.y, -0.05, 1e-9);
  for (const PathSample& s : probe.samples()) {
    EXPECT_NEAR(s.z, -0.05, 1e-9);
    EXPECT_LT(s.u, -4.0);
  }
}

TEST_F(EdgePath, AnEdgeBetweenTwoFieldRegionsTakesTheHiddenOnesFieldElseTheFirstOnes) {
  // The sphere's seam runs from pole to pole between the air and the ball (eps_r 4). Inside,
  // the field is uniform, E0 / 2 = 50 V/m; just outside the poles it is 2 E0 = 200 V/m, so that
  // the normal flux density, 200 eps0, is the same on both sides.
  EdgeEntity* seam = where(context().edges, [](const double* p) { return std::abs(std::hypot(p[0], p[1], p[2]) - 0.010) < 1e-6; });
  ASSERT_NE(seam, nullptr);
  seam->select(context(), true);
  auto& air = context().regions[0].name == "air" ? context().regions[0] : context().regions[1];
  auto& ball = &air == &context().regions[0] ? context().regions[1] : context().regions[0];
  struct Seen {
    double k, poleGradient, poleFlux;
    std::vector<double> gradients;
  };
  auto sampled = [&] {
    PathProbe probe(&context());
    EXPECT_EQ(probe.sample(SamplingSettings{}), 1);
    EXPECT_EQ(probe.sampleCount(), probe.nodeCount());
    const PathSample* pole = &probe.samples().front();
    Seen seen{probe.samples().front().k, 0, 0, {}};
    for (const PathSample& s : probe.samples()) {
      EXPECT_EQ(s.k, seen.k);
      if (s.z > pole->z) pole = &s;
      seen.gradients.push_back(value(s, 1, 1));
    }
    seen.poleGradient = value(*pole, 1, 1);
    seen.poleFlux = std::abs(value(*pole, 8, context().fieldScale()));
    return seen;
  };
  // Both shown: the first field region beside the face, the air.
  const Seen outside = sampled();
  EXPECT_NEAR(outside.k, 1.0, 1e-9);
  EXPECT_NEAR(outside.poleGradient, 200.0, 0.25 * 200.0);
  // The ball hidden: its own field, although only the air's grid is drawn.
  context().setShown(ball, false);
  const Seen inside = sampled();
  context().setShown(ball, true);
  EXPECT_NEAR(inside.k, 4.0, 1e-9);
  for (double g : inside.gradients) EXPECT_NEAR(g, 50.0, 0.1 * 50.0);
  EXPECT_NEAR(inside.poleFlux, outside.poleFlux, 0.25 * outside.poleFlux);
  EXPECT_NEAR(inside.poleFlux, 200.0 * test::kEps0, 0.25 * 200.0 * test::kEps0);
  // The air hidden: the air again.
  context().setShown(air, false);
  EXPECT_NEAR(sampled().k, 1.0, 1e-9);
  context().setShown(air, true);
}

}  // namespace
}  // namespace kv::plot3d
