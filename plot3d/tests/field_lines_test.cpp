// The vector lattice and the field lines on the solved spheres: lattice placement and
// suggestions, the probed field at the lattice points and radial lines of E.

#include "solved_spheres.h"

#include "plot3d/present/field_lines.h"
#include "plot3d/present/scatter.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>

namespace kv::plot3d {
namespace {

using test::kA;
using test::kB;

TEST(SampleLattice, CentredInTheBoxWithNoPointsAlongAnAxisShorterThanTheSpacing) {
  struct Case {
    Box box;
    double d;
    std::array<int, 3> n;
  };
  for (const Case& c : {Case{{0, 1, 0, 2, 0, 0.5}, 0.3, {3, 6, 1}}, Case{{0, 1, 0, 1, 0, 0.2}, 0.3, {0, 0, 0}},
                        Case{{0, 1, 0, 1, 0, 1}, 0, {0, 0, 0}}, Case{{-1, 1, -1, 1, -1, 1}, 0.5, {4, 4, 4}}}) {
    auto grid = sampleLattice(c.box, c.d);
    int dims[3];
    grid->GetDimensions(dims);
    EXPECT_EQ((std::array<int, 3>{dims[0], dims[1], dims[2]}), c.n) << c.d;
    ASSERT_EQ(grid->GetNumberOfPoints(), static_cast<vtkIdType>(c.n[0]) * c.n[1] * c.n[2]);
    if (grid->GetNumberOfPoints() == 0) continue;
    double b[6];
    grid->GetBounds(b);
    for (int i = 0; i < 3; ++i) {
      // The margins on both sides are equal.
      EXPECT_NEAR(b[2 * i] - c.box[2 * i], c.box[2 * i + 1] - b[2 * i + 1], 1e-12) << i;
      EXPECT_NEAR(b[2 * i + 1] - b[2 * i], (c.n[i] - 1) * c.d, 1e-12) << i;
    }
  }
}

TEST(SampleLattice, SuggestedSpacingsAndScales) {
  // A 0.3 m cube: (0.027 / 3375)^0.33 = 0.02078 m.
  const auto d = latticeSpacingChoices({0, 0.3, 0, 0.3, 0, 0.3});
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NEAR(d[0], 0.016, 1e-15);
  EXPECT_NEAR(d[1], 0.021, 1e-15);
  EXPECT_NEAR(d[2], 0.031, 1e-15);
  // A flat box: no more than its thinnest extent.
  EXPECT_NEAR(latticeSpacingChoices({0, 1, 0, 1, 0, 0.001})[1], 0.001, 1e-15);
  const auto s = arrowScaleChoices(250);
  ASSERT_EQ(s.size(), 7u);
  EXPECT_NEAR(s[0], 0.004, 1e-15);
  EXPECT_NEAR(s[1], 0.006, 1e-15);
  EXPECT_NEAR(s[6], 0.048, 1e-15);
  EXPECT_DOUBLE_EQ(arrowScaleChoices(0)[0], 1.0);
}

TEST(SeedPlane, TheDefaultStepGivesThreeSeedsAlongTheShorterSide) {
  const SeedPlane p = seedPlane({0, 8, 0, 8, 0, 8}, 0);
  // Inset by an eighth: the vertical side 6, the diagonal 6 sqrt 2.
  EXPECT_EQ(p.origin, (std::array<double, 3>{1, 1, 7}));
  EXPECT_EQ(p.point1, (std::array<double, 3>{1, 1, 1}));
  EXPECT_EQ(p.point2, (std::array<double, 3>{7, 7, 7}));
  EXPECT_EQ(p.resolution1, 2);
  EXPECT_EQ(p.resolution2, 2);
  EXPECT_EQ(seedPoints(p).size(), 9u);
  const SeedPlane fine = seedPlane({0, 8, 0, 8, 0, 8}, 1);
  EXPECT_EQ(fine.resolution1, 6);
  EXPECT_EQ(fine.resolution2, 8);
  EXPECT_EQ(seedPoints(fine).size(), 7u * 9u);
}

class SpheresLines : public ::testing::Test {
protected:
  static void SetUpTestSuite() { solved_ = test::concentricSpheres(0.0013, 0.0039).release(); }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  PlotContext& context() { return *solved_->context; }
  static test::SolvedCase* solved_;
};
test::SolvedCase* SpheresLines::solved_ = nullptr;

double length(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

TEST_F(SpheresLines, TheLatticeCarriesTheFieldOfTheGapAtItsPoints) {
  const Box box = modelBox(context());
  // The faceted outer sphere, within a chord's sag.
  EXPECT_NEAR(box[0], -kB, 1e-4);
  EXPECT_NEAR(box[5], kB, 1e-4);
  auto probed = probeLattice(context(), sampleLattice(box, 0.006));
  ASSERT_GT(probed->GetNumberOfPoints(), 100);
  vtkDataArray* g = probed->GetPointData()->GetArray("GradU");
  ASSERT_TRUE(g);
  EXPECT_FALSE(probed->GetPointData()->GetArray("vtkValidPointMask"));
  double sum = 0;
  for (vtkIdType i = 0; i < probed->GetNumberOfPoints(); ++i) {
    double p[3];
    probed->GetPoint(i, p);
    // Only points of the gap (the faceted walls lie within a chord's sag inside the spheres).
    EXPECT_GT(length(p), kA - 0.0005);
    EXPECT_LT(length(p), kB + 1e-9);
    const auto exact = test::spheresField(p[0], p[1], p[2]);
    double e = 0;
    for (int c = 0; c < 3; ++c) e += std::pow(g->GetComponent(i, c) - exact[static_cast<std::size_t>(c)], 2);
    sum += std::sqrt(e) / length(exact.data());
  }
  EXPECT_LT(sum / static_cast<double>(probed->GetNumberOfPoints()), 2 * 0.0013 / kA);
  EXPECT_GT(largestMagnitude(context(), "GradU"), 0.8 / (kA * kA * (1 / kA - 1 / kB)));
}

TEST_F(SpheresLines, FieldLinesOfEAreRadialAcrossTheGap) {
  std::vector<std::array<double, 3>> seeds;
  for (int i = 0; i < 12; ++i) {
    const double t = 0.4 + i * 0.5, f = 0.3 + i * 1.1, r = 0.02;
    seeds.push_back({r * std::sin(t) * std::cos(f), r * std::sin(t) * std::sin(f), r * std::cos(t)});
  }
  auto lines = traceFieldLines(context(), "GradU", seeds);
  ASSERT_GE(lines->GetNumberOfLines(), 12);
  auto ids = vtkSmartPointer<vtkIdList>::New();
  vtkCellArray* cells = lines->GetLines();
  cells->InitTraversal();
  int inward = 0, outward = 0;
  while (cells->GetNextCell(ids)) {
    if (ids->GetNumberOfIds() < 3) continue;
    double rMin = 1, rMax = 0, worstAngle = 0, p0[3];
    lines->GetPoint(ids->GetId(0), p0);
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
      double p[3];
      lines->GetPoint(ids->GetId(k), p);
      rMin = std::min(rMin, length(p));
      rMax = std::max(rMax, length(p));
      const double cross[3] = {p[1] * p0[2] - p[2] * p0[1], p[2] * p0[0] - p[0] * p0[2], p[0] * p0[1] - p[1] * p0[0]};
      worstAngle = std::max(worstAngle, std::asin(std::min(1.0, length(cross) / (length(p) * length(p0)))));
    }
    // Straight rays from the centre: the recovered field's direction errs by about h / r.
    EXPECT_LT(worstAngle, 0.0039 / 0.02);
    // Each seed's two halves: one from the seed to the inner wall, one to the outer wall, each
    // ending within its last step of the wall.
    if (rMin < kA + 0.0013) ++inward;
    if (rMax > kB - 0.0039) ++outward;
    EXPECT_TRUE((rMin < kA + 0.0013) != (rMax > kB - 0.0039)) << rMin << " " << rMax;
  }
  EXPECT_EQ(inward, 12);
  EXPECT_EQ(outward, 12);
}

TEST(ScatterShare, AllNodesOnlyAtAHundredPercentUnderTheCeiling) {
  struct Case {
    int percentage;
    std::uint64_t nodes;
    bool all;
    double share;
  };
  for (const Case& c : {Case{100, 10000, true, 1.0}, Case{100, 20000, false, 0.5}, Case{50, 8000, false, 0.5},
                        Case{50, 40000, false, 0.25}, Case{0, 500, false, 0.0}, Case{100, 0, true, 1.0}}) {
    const ScatterShare s = scatterShare(c.percentage, c.nodes);
    EXPECT_EQ(s.all, c.all) << c.percentage << " " << c.nodes;
    EXPECT_DOUBLE_EQ(s.share, c.share) << c.percentage << " " << c.nodes;
  }
  EXPECT_TRUE(isValidPercentage(0));
  EXPECT_TRUE(isValidPercentage(100));
  EXPECT_FALSE(isValidPercentage(-1));
  EXPECT_FALSE(isValidPercentage(101));
}

TEST_F(SpheresLines, TheScatterSamplesTheGapsNodesWithTheirPotential) {
  const std::uint64_t n = shownDomainNodes(context());
  ASSERT_GT(n, 100u);
  ASSERT_LE(n, kScatterCeiling);
  auto all = scatterSample(context(), 100);
  EXPECT_EQ(static_cast<std::uint64_t>(all->GetNumberOfPoints()), n);
  EXPECT_EQ(scatterSample(context(), 0)->GetNumberOfPoints(), 0);
  auto half = scatterSample(context(), 50);
  EXPECT_GT(half->GetNumberOfPoints(), 0);
  EXPECT_LE(static_cast<std::uint64_t>(half->GetNumberOfPoints()), n / 2);
  vtkDataArray* u = half->GetPointData()->GetArray("U");
  ASSERT_TRUE(u);
  // The nodes' own values: the nodal error of the solution at this spacing.
  for (vtkIdType i = 0; i < half->GetNumberOfPoints(); ++i) {
    double p[3];
    half->GetPoint(i, p);
    EXPECT_NEAR(u->GetComponent(i, 0), test::spheresPotential(length(p)), 0.02) << i;
  }
}

}  // namespace
}  // namespace kv::plot3d
