// The plane and field pipelines on the solved spheres: the placed plane and its slices, the
// field on a cut through the centre and the iso-surfaces of the potential.

#include "solved_spheres.h"

#include "plot3d/present/plane_cuts.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vtkDataArray.h>
#include <vtkPointData.h>

namespace kv::plot3d {
namespace {

using test::kA;
using test::kB;

TEST(PlacedPlane, AZeroNormalIsRefusedAndTheOldOneKept) {
  PlacedPlane plane;
  ASSERT_TRUE(plane.setNormal({1, 2, 0}));
  EXPECT_FALSE(plane.setNormal({0, 0, 0}));
  EXPECT_EQ(plane.normal(), (std::array<double, 3>{1, 2, 0}));
  EXPECT_TRUE(plane.setNormalComponent(0, 0));
  // The last non-zero component cannot go.
  EXPECT_FALSE(plane.setNormalComponent(1, 0));
  EXPECT_EQ(plane.normal(), (std::array<double, 3>{0, 2, 0}));
}

TEST(PlacedPlane, TheAxisOfTheNormalAndChoosingAnAxisKeepsItsLength) {
  struct Case {
    std::array<double, 3> normal;
    int axis;
  };
  for (const Case& c : {Case{{0, 0, 1}, 2}, Case{{-3, 0, 0}, 0}, Case{{0, 0.5, 0}, 1}, Case{{1, 1, 0}, 3},
                        Case{{1e-12, 0, 1}, 3}}) {
    PlacedPlane plane;
    ASSERT_TRUE(plane.setNormal(c.normal));
    EXPECT_EQ(plane.axisOfNormal(), c.axis) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
  }
  PlacedPlane oblique;
  ASSERT_TRUE(oblique.setNormal({3, 0, 4}));
  oblique.setNormalAxis(1);
  EXPECT_EQ(oblique.normal(), (std::array<double, 3>{0, 5, 0}));
  EXPECT_EQ(oblique.axisOfNormal(), 1);
}

TEST(SliceValues, MultiplesOfTheSpacingBeyondTheDiagonalOnBothSides) {
  struct Case {
    double spacing, diagonal;
    std::size_t count;
  };
  // 2 floor(d / s) + 3 slices; one larger than the diagonal gives -s, 0, s; none gives the plane.
  for (const Case& c : {Case{1, 10, 23}, Case{3, 10, 9}, Case{20, 10, 3}, Case{0, 10, 1}, Case{-1, 10, 1},
                        Case{1e-300, 10, 1}}) {
    const auto v = sliceValues(c.spacing, c.diagonal);
    ASSERT_EQ(v.size(), c.count) << c.spacing;
    if (c.count == 1) {
      EXPECT_EQ(v[0], 0.0);
      continue;
    }
    const double n = std::floor(c.diagonal / c.spacing) + 1;
    EXPECT_DOUBLE_EQ(v.front(), -n * c.spacing);
    EXPECT_DOUBLE_EQ(v.back(), n * c.spacing);
    EXPECT_DOUBLE_EQ(v[v.size() / 2], 0.0);
  }
}

TEST(SliceValues, TheDefaultSpacingIsANiceValueInTheLengthUnit) {
  EXPECT_DOUBLE_EQ(niceValue(0.0), 0.0);
  EXPECT_DOUBLE_EQ(niceValue(1234), 1200);
  EXPECT_DOUBLE_EQ(niceValue(0.0234), 0.023);
  EXPECT_NEAR(niceValue(0.0567), 0.06, 1e-15);
  // Above 50 steps the step is ten times larger.
  EXPECT_DOUBLE_EQ(niceValue(987), 1000);
  EXPECT_DOUBLE_EQ(niceValue(-1234), -1200);
  // A diagonal of 0.10392 m in tenths: 10.392 mm becomes 10 mm; in inches 0.41 in.
  EXPECT_NEAR(defaultSliceSpacing(0.10392, 10, 0.001), 0.010, 1e-15);
  EXPECT_NEAR(defaultSliceSpacing(0.10392, 10, 0.0254), 0.41 * 0.0254, 1e-15);
  EXPECT_EQ(defaultSliceSpacing(0.1, 0, 0.001), 0.0);
}

class SpheresCuts : public ::testing::Test {
protected:
  // The core without a label, as a user leaves a conductor's inside: it has no tetrahedra.
  static void SetUpTestSuite() { solved_ = test::concentricSpheres(0.0013, 0.0039, true).release(); }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  PlotContext& context() { return *solved_->context; }
  static test::SolvedCase* solved_;
};
test::SolvedCase* SpheresCuts::solved_ = nullptr;

double radius(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

TEST_F(SpheresCuts, ACutThroughTheCentreIsTheAnnulusWithTheExactPotential) {
  PlacedPlane plane;  // z = 0
  auto cut = cutDomain(context(), plane, {0.0});
  ASSERT_GT(cut->GetNumberOfPoints(), 100);
  vtkDataArray* u = cut->GetPointData()->GetArray("U");
  ASSERT_TRUE(u && cut->GetPointData()->GetArray("GradU"));
  double worst = 0, rMin = 1, rMax = 0;
  for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); ++i) {
    double p[3];
    cut->GetPoint(i, p);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
    const double r = radius(p);
    rMin = std::min(rMin, r);
    rMax = std::max(rMax, r);
    worst = std::max(worst, std::abs(u->GetComponent(i, 0) - test::spheresPotential(r)));
  }
  // Linear interpolation along cut edges: within the potential's change over an edge near the
  // inner wall (h / a of its unit span there, h = 1.3 mm, a = 10 mm) times a half.
  EXPECT_LT(worst, 0.5 * 0.0013 / kA);
  // The cut reaches both walls (the faceted spheres lie within a chord's sag inside them).
  EXPECT_NEAR(rMin, kA, 0.0013);
  EXPECT_NEAR(rMax, kB, 0.0039);
}

TEST_F(SpheresCuts, SlicesOfAnObliquePlaneLieAtTheirPlaneFunctionValues) {
  PlacedPlane plane;
  ASSERT_TRUE(plane.setNormal({1, 1, 0}));
  plane.origin = {0.005, 0, 0};
  const double spacing = 0.01;
  const auto values = sliceValues(spacing, domainDiagonal(context()));
  ASSERT_EQ(values.size(), 2 * std::floor(domainDiagonal(context()) / spacing) + 3);
  auto cut = cutDomain(context(), plane, values);
  ASSERT_GT(cut->GetNumberOfPoints(), 100);
  for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); ++i) {
    double p[3];
    cut->GetPoint(i, p);
    const double f = plane.evaluate({p[0], p[1], p[2]});
    // Each point on one of the levels: a multiple of the spacing in plane-function values.
    EXPECT_NEAR(f / spacing, std::round(f / spacing), 1e-9) << i;
  }
}

TEST_F(SpheresCuts, IsoSurfacesOfThePotentialAreSpheresOfTheExactRadii) {
  const auto levels = evenLevels(0.0, 1.0, 3);
  ASSERT_EQ(levels, (std::vector<double>{0.25, 0.5, 0.75}));
  for (double level : levels) {
    auto iso = isoSurfaces(context(), "U", {level});
    ASSERT_GT(iso->GetNumberOfPoints(), 50) << level;
    // U = (1/r - 1/b) / (1/a - 1/b) solved for r.
    const double exact = 1 / (level * (1 / kA - 1 / kB) + 1 / kB);
    const double h = exact < 0.015 ? 0.0013 : 0.0039;
    double worst = 0;
    for (vtkIdType i = 0; i < iso->GetNumberOfPoints(); ++i) {
      double p[3];
      iso->GetPoint(i, p);
      worst = std::max(worst, std::abs(radius(p) - exact));
    }
    EXPECT_LT(worst, h) << level;
  }
  // A level outside the range gives nothing.
  EXPECT_EQ(isoSurfaces(context(), "U", {1.5})->GetNumberOfPoints(), 0);
  // The field strength's iso-surface, E = 1/(r^2 (1/a - 1/b)), is a sphere too.
  const double r = 0.02, e = 1 / (r * r * (1 / kA - 1 / kB));
  auto iso = isoSurfaces(context(), "GradU", {e});
  ASSERT_GT(iso->GetNumberOfPoints(), 50);
  double sum = 0;
  for (vtkIdType i = 0; i < iso->GetNumberOfPoints(); ++i) {
    double p[3];
    iso->GetPoint(i, p);
    sum += std::abs(radius(p) - r);
  }
  EXPECT_LT(sum / static_cast<double>(iso->GetNumberOfPoints()), 0.0039);
}

}  // namespace
}  // namespace kv::plot3d
