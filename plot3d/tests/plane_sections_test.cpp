// The sections of the solved spheres by a plane and their value ranges, and the contour
// polyline with the line its samples are taken on.

#include "solved_spheres.h"

#include "plot3d/present/plane_sections.h"
#include "plot3d/probe/integrals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace kv::plot3d {
namespace {

using test::kA;
using test::kB;

class PlaneSections : public ::testing::Test {
protected:
  // The core without a label, as a user leaves a conductor's inside: it has no tetrahedra.
  static void SetUpTestSuite() { solved_ = test::concentricSpheres(0.002, 0.006, true).release(); }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  static PlotContext& context() { return *solved_->context; }
  static test::SolvedCase* solved_;
};

test::SolvedCase* PlaneSections::solved_ = nullptr;

TEST_F(PlaneSections, OnlyShownDomainRegionsAreCutAndTheirPotentialSpansTheGap) {
  PlacedPlane placed;
  auto plane = implicitPlane(placed);
  AreaSet set;
  set.build(context(), plane);
  // The conductor core is outside the field domain: only the gap is cut.
  ASSERT_EQ(set.areas().size(), 1u);
  EXPECT_EQ(set.areas()[0].name, "gap");
  const auto u = set.valueRange(0);
  // The section's nodes reach both spheres, where the potential is fixed.
  EXPECT_NEAR(u.first, 0.0, 1e-9);
  EXPECT_NEAR(u.second, 1.0, 1e-9);
  // The field on the plane: |E| from about 1/(a^2 (1/a - 1/b)) at the inner sphere down to
  // about a ninth of that at the outer one (node gradients of a 2 mm mesh).
  const auto e = set.valueRange(1);
  const double inner = 1 / (kA * kA * (1 / kA - 1 / kB)), outer = 1 / (kB * kB * (1 / kA - 1 / kB));
  EXPECT_GT(e.second, 0.7 * inner);
  EXPECT_LT(e.second, 1.2 * inner);
  EXPECT_LT(e.first, 1.3 * outer);
  // Every point of the section lies on the plane, between the spheres.
  vtkDataSet* cut = set.areas()[0].data();
  ASSERT_GT(cut->GetNumberOfPoints(), 100);
  for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); i += 7) {
    double p[3];
    cut->GetPoint(i, p);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
    EXPECT_GT(std::hypot(p[0], p[1]), kA * 0.95);
    EXPECT_LT(std::hypot(p[0], p[1]), kB * 1.0001);
  }
  EXPECT_EQ(set.blocks()->GetNumberOfBlocks(), 1u);
}

TEST_F(PlaneSections, ASingleValueIsWidenedAndAPlaneMissingTheModelHasNoRange) {
  AreaSet set;
  auto plane = implicitPlane(PlacedPlane{});
  set.build(context(), plane);
  // K is (just below) 1 throughout the vacuum gap: widened by the decade of a hundredth of it,
  // 0.001.
  const auto k = set.valueRange(9);
  EXPECT_NEAR(k.first, 0.999, 1e-8);
  EXPECT_NEAR(k.second, 1.001, 1e-8);

  PlacedPlane away;
  away.origin = {0, 0, 2 * kB};
  auto plane2 = implicitPlane(away);
  AreaSet none;
  none.build(context(), plane2);
  const auto r = none.valueRange(0);
  EXPECT_TRUE(std::isnan(r.first) && std::isnan(r.second));
}

TEST_F(PlaneSections, ThePlanesIntegralsOverTheGapsSection) {
  AreaSet set;
  auto plane = implicitPlane(PlacedPlane{});
  set.build(context(), plane);
  const IntegralResults r = computePlaneIntegrals(set.areas());
  EXPECT_EQ(r.faceCount, 1u);
  // The annulus between the spheres, its circles as polygons of the 2 and 6 mm meshes.
  const double annulus = std::numbers::pi * (kB * kB - kA * kA);
  EXPECT_NEAR(r.area, annulus, 0.02 * annulus);
  // No flux through a plane of symmetry; the mean potential over the annulus,
  // 2 / (b^2 - a^2) * integral of U r dr from a to b.
  const double q = test::spheresCapacitance();
  EXPECT_LT(std::abs(r.flux), 0.02 * q);
  double mean = 0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    const double rr = kA + (kB - kA) * (i + 0.5) / n;
    mean += test::spheresPotential(rr) * rr * (kB - kA) / n;
  }
  mean *= 2 / (kB * kB - kA * kA);
  EXPECT_NEAR(r.surfaceMeanU, mean, 0.02);
  // Nothing cut: nothing counted.
  PlacedPlane away;
  away.origin = {0, 0, 2 * kB};
  auto plane2 = implicitPlane(away);
  AreaSet none;
  none.build(context(), plane2);
  const IntegralResults empty = computePlaneIntegrals(none.areas());
  EXPECT_EQ(empty.faceCount, 0u);
  EXPECT_EQ(empty.area, 0.0);
}

TEST_F(PlaneSections, AHiddenRegionHasNoSectionAfterARebuild) {
  auto& gap = context().regions[0].name == "gap" ? context().regions[0] : context().regions[1];
  ASSERT_EQ(gap.name, "gap");
  context().setShown(gap, false);
  AreaSet set;
  auto plane = implicitPlane(PlacedPlane{});
  set.build(context(), plane);
  EXPECT_TRUE(set.areas().empty());
  EXPECT_TRUE(std::isnan(set.valueRange(0).first));
  context().setShown(gap, true);
  set.build(context(), plane);
  EXPECT_EQ(set.areas().size(), 1u);
}

std::vector<Point3> linePoints(vtkLineSource* line) {
  std::vector<Point3> out;
  vtkPoints* p = line->GetPoints();
  for (vtkIdType i = 0; p && i < p->GetNumberOfPoints(); ++i) {
    double x[3];
    p->GetPoint(i, x);
    out.push_back({x[0], x[1], x[2]});
  }
  return out;
}

TEST(ContourPolylineTest, LengthsSegmentsAndClosing) {
  const ContourPolyline corner({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EXPECT_DOUBLE_EQ(corner.length(), 2.0);
  EXPECT_EQ(corner.segmentCount(), 2);
  EXPECT_TRUE(corner.hasSegments());
  EXPECT_DOUBLE_EQ(corner.segmentLength(1), 1.0);
  EXPECT_EQ(corner.segment(1).second, (Point3{1, 1, 0}));
  EXPECT_FALSE(corner.isClosed());
  EXPECT_FALSE(ContourPolyline({{1, 2, 3}, {1, 2, 3}}).isClosed());
  EXPECT_TRUE(ContourPolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}).isClosed());
  EXPECT_DOUBLE_EQ(ContourPolyline({{5, 5, 5}}).length(), 0.0);
}

TEST(ContourPolylineTest, TheSamplingLineOfTheWholePathAndOfEachPart) {
  const ContourPolyline corner({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  struct Case {
    SamplingSettings settings;
    std::vector<double> distances;  ///< empty per part
    std::vector<Point3> points;
    int resolution;
  };
  SamplingSettings byCount;
  byCount.count = 5;
  SamplingSettings withNodes;
  withNodes.count = 4;
  withNodes.nodesToo = true;
  SamplingSettings byStep;
  byStep.count = 0;
  byStep.step = 0.75;
  SamplingSettings perPart;
  perPart.count = 5;
  perPart.perPart = true;
  SamplingSettings perPartStep = byStep;
  perPartStep.perPart = true;
  const double t = 2.0 / 3.0;
  const Case cases[] = {
      // The corner is a sample because the spacing falls on it; the zero segment is skipped.
      {byCount, {0, 0.5, 1, 1.5, 2}, {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}, 1},
      {withNodes, {0, t, 1, 2 * t, 2}, {{0, 0, 0}, {t, 0, 0}, {1, 0, 0}, {1, 2 * t - 1, 0}, {1, 1, 0}}, 1},
      {byStep, {0, 0.75, 1.5, 2}, {{0, 0, 0}, {0.75, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}, 1},
      {perPart, {}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 4},
      {perPartStep, {}, {{0, 0, 0}, {0.75, 0, 0}, {1, 0, 0}, {1, 0.75, 0}, {1, 1, 0}}, 1},
  };
  for (const Case& c : cases) {
    std::vector<double> distances{99};
    auto line = corner.samplingLine(c.settings, distances);
    const auto points = linePoints(line);
    ASSERT_EQ(distances.size(), c.distances.size()) << c.settings.count << " " << c.settings.step;
    for (std::size_t i = 0; i < distances.size(); ++i) EXPECT_NEAR(distances[i], c.distances[i], 1e-12);
    ASSERT_EQ(points.size(), c.points.size()) << c.settings.count << " " << c.settings.step;
    for (std::size_t i = 0; i < points.size(); ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(points[i][j], c.points[i][j], 1e-12) << i;
    EXPECT_EQ(line->GetResolution(), c.resolution);
  }
  // Only zero-length segments, or one point: no samples.
  std::vector<double> d;
  EXPECT_TRUE(linePoints(ContourPolyline({{1, 1, 1}, {1, 1, 1}}).samplingLine(byCount, d)).empty());
  EXPECT_TRUE(d.empty());
}

}  // namespace
}  // namespace kv::plot3d
