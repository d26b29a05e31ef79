// Integrals of the stress postprocessor on a solved plate under a uniform stress state (exact
// for linear elements): the region measures of contours inside, across and around the plate
// and of holes, a client's integrand over the region, the volume of a ring in an axisymmetric
// problem, and along the contour the force and torque of the tractions and the lengthening.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "post/values/stress_integrals.h"
#include "post/values/tests/stress_plate.h"

namespace {

using namespace stress_plate;
using namespace kv::post::values;

/// One solved plane plate and one axisymmetric plate for the suite.
class StressIntegralsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    plate_ = new Plate;
    ring_ = new Plate(0, 1);
  }
  static void TearDownTestSuite() {
    // The later plate first: each holds a document host that restores the one before it.
    delete ring_;
    delete plate_;
    plate_ = ring_ = nullptr;
  }
  static Plate* plate_;
  static Plate* ring_;
};
Plate* StressIntegralsTest::plate_ = nullptr;
Plate* StressIntegralsTest::ring_ = nullptr;

/// A branch of drawn straight parts through the corners, closed or open.
void AddPolygon(Contour& k, std::initializer_list<Vec2f> corners, bool closed = true) {
  Branch& b = k.AddBranch();
  const std::vector<Vec2f> p(corners);
  const std::size_t n = closed ? p.size() : p.size() - 1;
  for (std::size_t i = 0; i < n; ++i) k.AddPart(b, p[i], {}, p[(i + 1) % p.size()], {}, 0);
  k.Recalc();
}
Contour Polygon(std::initializer_list<Vec2f> corners, bool closed = true) {
  Contour k;
  AddPolygon(k, corners, closed);
  return k;
}

double Region(const ShowDoc& doc, int q, const Contour& k) {
  IntegralResult r;
  EXPECT_EQ(IntegrateStressOverContour(doc, q, k, r), 1);
  return r[0];
}

TEST_F(StressIntegralsTest, RegionMeasuresOfContoursInsideAcrossAndAroundThePlate) {
  const ShowDoc& doc = plate_->doc;
  const double depth = doc.Props().zLength;
  ASSERT_GT(depth, 0);
  struct Case {
    const char* name;
    Contour k;
    double area;
  };
  Contour holed = Polygon({{0.1f, 0.1f}, {1.9f, 0.1f}, {1.9f, 0.9f}, {0.1f, 0.9f}});
  AddPolygon(holed, {{0.5f, 0.3f}, {0.5f, 0.7f}, {1.5f, 0.7f}, {1.5f, 0.3f}});  // clockwise: a hole
  const std::vector<Case> cases = {
      {"inside", Polygon({{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}}), 0.5},
      {"slanted inside", Polygon({{0.31f, 0.13f}, {1.47f, 0.21f}, {1.39f, 0.83f}, {0.23f, 0.71f}}), std::nan("")},
      {"across the side", Polygon({{1.5f, -0.5f}, {2.5f, -0.5f}, {2.5f, 0.5f}, {1.5f, 0.5f}}), 0.25},
      {"around the plate", Polygon({{-1, -1}, {3, -1}, {3, 2}, {-1, 2}}), 2},
      {"with a hole", holed, 1.8 * 0.8 - 0.4},
      {"clockwise", Polygon({{0.5f, 0.25f}, {0.5f, 0.75f}, {1.5f, 0.75f}, {1.5f, 0.25f}}), -0.5},
      {"open", Polygon({{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}}, false), 0},
      {"outside", Polygon({{3, 3}, {4, 3}, {4, 4}, {3, 4}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double area = std::isnan(c.area) ? c.k.area : c.area;  // the branch's own area when not given
    EXPECT_NEAR(Region(doc, 103, c.k), area, 1e-6);
    EXPECT_NEAR(Region(doc, 102, c.k), area * depth, 1e-6);
    // The shown values in the problem's length unit.
    const double u = doc.Model().Factor();
    EXPECT_NEAR(ComputeStressIntegralValue(doc, c.k, (0x0A12u << 16) | 103)[0], area * u * u, 1e-6 * u * u);
  }
  // The plate picked as a block: a loop of its edges around it, the region its triangles.
  const auto& model = doc.Model();
  ContourModel picking;
  picking.mesh = &model.Mesh();
  picking.outerBlock = model.OuterBlock();
  picking.unitsPerMetre = model.Factor();
  picking.vertex = [&model](int v) {
    return Vec2f{model.VertexX(static_cast<std::size_t>(v)), model.VertexY(static_cast<std::size_t>(v))};
  };
  Contour picked;
  const int plateBlock = model.Locate(1, 0.5).block;
  ASSERT_GE(plateBlock, 0);
  picked.ToggleBlock(plateBlock, picking);
  ASSERT_EQ(picked.BranchCount(), 1u);
  EXPECT_NEAR(Region(doc, 103, picked), 2, 1e-9);
  EXPECT_NEAR(Region(doc, 102, picked), 2 * depth, 1e-9);
  // Whole blocks: the label and the model give the plate itself.
  IntegralResult all, label, none;
  IntegrateStressOverAllBlocks(doc, 103, all);
  EXPECT_NEAR(all[0], 2, 1e-6);
  EXPECT_NEAR(all[5], 2 * depth, 1e-6);
  IntegrateStressOverLabel(doc, 102, doc.Model().Mesh().blocks.front().label, label);
  EXPECT_NEAR(label[0], 2 * depth, 1e-6);
  IntegrateStressOverBlocks(doc, 103, {}, none);
  EXPECT_EQ(none[0], 0);
}

/// x and y of the point as a vector, and 1 as a further value, or a failure.
class MomentIntegrand : public IStressIntegrand {
public:
  bool fail = false;
  int calls = 0;
  bool Evaluate(const ShowDoc&, int block, const DavuZaduzStress::ElementPoint& at, IntegrandValue& out,
                std::string& error) override {
    ++calls;
    if (fail) {
      error = "the client gave up";
      return false;
    }
    EXPECT_GE(block, 0);
    out.type = 2;
    out.v = {at.x, at.y, 1, 0, 0, 0, 0};
    return true;
  }
};

TEST_F(StressIntegralsTest, AClientsIntegrandOverTheRegionGivesItsMoments) {
  const ShowDoc& doc = plate_->doc;
  const double depth = doc.Props().zLength;
  const Contour k = Polygon({{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}});
  MomentIntegrand f;
  IntegralResult r;
  EXPECT_EQ(IntegrateStressOverContour(doc, 302, k, r, &f, 4), 2);  // the integrand's result type
  EXPECT_GT(f.calls, 0);
  // The first moments of the rectangle (centroid (1, 0.5), area 0.5) times the depth.
  EXPECT_NEAR(r[0], 0.5 * 1.0 * depth, 1e-6);
  EXPECT_NEAR(r[1], 0.5 * 0.5 * depth, 1e-6);
  EXPECT_NEAR(r[2], 0.5 * depth, 1e-6);
  // Mode 2, the cross-section integral, is taken without the depth.
  IntegralResult section;
  IntegrateStressOverContour(doc, 302, k, section, &f, 2);
  EXPECT_NEAR(section[2], 0.5, 1e-6);
  // A failing client ends the integral with its message.
  f.fail = true;
  IntegralResult failed;
  try {
    IntegrateStressOverAllBlocks(doc, 302, failed, &f, 4);
    ADD_FAILURE() << "no error";
  } catch (const UserIntegrandError& e) {
    EXPECT_EQ(std::string(e.what()), "the client gave up");
  }
}

TEST_F(StressIntegralsTest, AClientsIntegrandAlongTheContourAndThroughIt) {
  const ShowDoc& doc = plate_->doc;
  const double depth = doc.Props().zLength;
  MomentIntegrand f;
  // Along x = 1 from y = 0.1 to 0.9 the vector (x, y): its tangential part y integrates to
  // (0.81 - 0.01) / 2; through the line (normal +x) the flux of x is 0.8, times the depth.
  const Contour cut = Polygon({{1, 0.1f}, {1, 0.9f}}, false);
  IntegralResult along, through;
  EXPECT_EQ(EvaluateStressContourIntegral(doc, 301, cut, along, &f, 1), 2);
  EXPECT_NEAR(along[0], 0.4, 1e-6);
  EXPECT_NEAR(along[4], 0.8 * depth, 1e-6);
  EXPECT_EQ(EvaluateStressContourIntegral(doc, 301, cut, through, &f, 3), 2);
  EXPECT_NEAR(through[0], 0.8 * depth, 1e-6);
  // Without an integrand nothing is added.
  IntegralResult none;
  EvaluateStressContourIntegral(doc, 301, cut, none);
  EXPECT_EQ(none[0], 0);
  f.fail = true;
  IntegralResult failed;
  EXPECT_THROW(EvaluateStressContourIntegral(doc, 301, cut, failed, &f, 1), UserIntegrandError);
}

TEST_F(StressIntegralsTest, VolumeOfARingInAnAxisymmetricProblem) {
  const ShowDoc& doc = ring_->doc;
  ASSERT_EQ(doc.Props().geometryClass, 1);
  // From radius 0.25 to 0.75 and 1 long: pi (r2^2 - r1^2) h; the cross-section is its plain area.
  const Contour k = Polygon({{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}});
  EXPECT_NEAR(Region(doc, 102, k), std::numbers::pi * (0.75 * 0.75 - 0.25 * 0.25) * 1.0, 1e-6);
  EXPECT_NEAR(Region(doc, 103, k), 0.5, 1e-6);
  // The whole plate reaches the axis: a cylinder of radius 1 and length 2.
  IntegralResult all;
  IntegrateStressOverAllBlocks(doc, 102, all);
  EXPECT_NEAR(all[0], std::numbers::pi * 2, 1e-6);
}

double Line(const ShowDoc& doc, int q, const Contour& k, std::size_t i = 0) {
  IntegralResult r;
  EXPECT_EQ(EvaluateStressContourIntegral(doc, q, k, r), 1);
  return r[i];
}

TEST_F(StressIntegralsTest, ForceTorqueAndLengtheningAlongTheContour) {
  const ShowDoc& doc = plate_->doc;
  const double depth = doc.Props().zLength;
  // Across x = 1 from y = 0.1 to 0.9, the normal along +x: the force (sigma_x, tau_xy) times the
  // length, and its moment about the origin.
  const Contour cut = Polygon({{1, 0.1f}, {1, 0.9f}}, false);
  EXPECT_NEAR(Line(doc, 22, cut, 0), kP * 0.8 * depth, 1e-5 * kP);
  EXPECT_NEAR(Line(doc, 22, cut, 1), kS * 0.8 * depth, 1e-5 * kP);
  EXPECT_NEAR(Line(doc, 23, cut), (kS * 0.8 - kP * (0.81 - 0.01) / 2) * depth, 1e-5 * kP);
  EXPECT_NEAR(Line(doc, 100, cut), 0.8, 1e-6);
  // Around a closed loop inside, the tractions of a uniform stress are in equilibrium.
  const Contour loop = Polygon({{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}});
  EXPECT_NEAR(Line(doc, 22, loop, 0), 0, 1e-5 * kP);
  EXPECT_NEAR(Line(doc, 22, loop, 1), 0, 1e-5 * kP);
  EXPECT_NEAR(Line(doc, 23, loop), 0, 1e-5 * kP);
  EXPECT_NEAR(Line(doc, 100, loop), 3, 1e-6);
  EXPECT_NEAR(Line(doc, 101, loop), 3 * depth, 1e-6);
  // Along x: the lengthening is the strain times the length (no depth); the second component
  // the shear strain's share.
  const double ex = (kP - kNu * kQ) / kE, exy = kS * (1 + kNu) / kE;
  const Contour along = Polygon({{0.2f, 0.5f}, {1.8f, 0.5f}}, false);
  EXPECT_NEAR(Line(doc, 24, along, 0), 1.6 * ex, 1e-6 * 1.6 * ex);
  EXPECT_NEAR(Line(doc, 24, along, 1), 1.6 * exy, 1e-6 * 1.6 * ex);
  // The part outside the plate adds nothing.
  const Contour beyond = Polygon({{0.2f, 0.5f}, {3.0f, 0.5f}}, false);
  EXPECT_NEAR(Line(doc, 24, beyond, 0), 1.8 * ex, 1e-6 * 1.8 * ex);
  EXPECT_NEAR(Line(doc, 100, beyond), 1.8, 1e-6);
  const double u = doc.Model().Factor();
  EXPECT_NEAR(ComputeStressIntegralValue(doc, along, (0x0205u << 16) | 24)[0], 1.6 * ex * u, 1e-6 * 1.6 * ex * u);
  // An empty contour gives nothing.
  EXPECT_EQ(Line(doc, 22, Contour{}), 0);
}

TEST_F(StressIntegralsTest, TheAxisymmetricForceHasNoRadialComponent) {
  const ShowDoc& doc = ring_->doc;
  // A disc at x = 1 from the axis to radius 0.9: the axial force is 2 pi times the integral of
  // sigma_x r dr; no radial part.
  const Contour cut = Polygon({{1, 0}, {1, 0.9f}}, false);
  IntegralResult r;
  EvaluateStressContourIntegral(doc, 22, cut, r);
  EXPECT_EQ(r[1], 0);
  EXPECT_NE(r[0], 0);
  EXPECT_NEAR(Line(doc, 101, cut), std::numbers::pi * 0.81, 1e-5);
}

}  // namespace
