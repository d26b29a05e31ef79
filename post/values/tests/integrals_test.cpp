// Contour and region integrals on problems solved by the real solver: a parallel-plate field
// (linear, so every region integral over straight contours is exact), the coaxial capacitor's
// charge by the contour integral and by the field energy against 2 pi eps / ln(r2 / r1) with
// the convergence at two mesh sizes, the geometric measures, user integrands and their
// failure, the catalogue and the shown values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/values/integrals.h"
#include "post/values/gradients.h"
#include "post/values/point_locator.h"
#include "platform/base/res/resource_module.h"

#include <random>
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::values;
using post_test::SolvedProblem;

constexpr double kPi = std::numbers::pi;
constexpr double kEps0 = kv::physics::kEpsilon0;

/// A plate capacitor 0 <= x <= 2, 0 <= y <= 1: V = 1 at x = 0, 0 at x = 2, so U = 1 - x / 2 and
/// E = (0.5, 0) everywhere; permittivity 3.
struct Plate {
  SolverCase c{"plate-values", 0};
  Plate() {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.17f);
    c.model.LabelArea({1, 0.5}, "Gap");
    c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
    c.model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Low");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(3);
    block.StoreToLabel(c.Block("Gap"));
    for (auto [name, volts] : {std::pair{"High", 1.0f}, std::pair{"Low", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c.Edge(name));
    }
  }
};

/// A closed polygon of drawn straight parts.
Contour PolygonContour(std::initializer_list<Vec2f> corners) {
  Contour k;
  Branch& b = k.AddBranch();
  std::vector<Vec2f> p(corners);
  for (std::size_t i = 0; i < p.size(); ++i) k.AddPart(b, p[i], {}, p[(i + 1) % p.size()], {}, 0);
  k.Recalc();
  return k;
}

/// A circle of radius r about the origin as two drawn half arcs.
Contour CircleContour(float r) {
  Contour k;
  Branch& b = k.AddBranch();
  k.AddPart(b, {r, 0}, {}, {-r, 0}, {}, kPi);
  k.AddPart(b, {-r, 0}, {}, {r, 0}, {}, kPi);
  k.Recalc();
  return k;
}

class PlateIntegrals : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    plate_ = new Plate;
    solved_ = new SolvedProblem(plate_->c);
  }
  static void TearDownTestSuite() {
    delete solved_;
    delete plate_;
  }
  ResultsDocument& Doc() { return **solved_; }
  static Plate* plate_;
  static SolvedProblem* solved_;
};
Plate* PlateIntegrals::plate_ = nullptr;
SolvedProblem* PlateIntegrals::solved_ = nullptr;

TEST_F(PlateIntegrals, RegionIntegralsOfALinearFieldAreExactOverCrossedTriangles) {
  ResultsDocument& doc = Doc();
  const double eps = 3 * kEps0, E = 0.5;
  // A quadrilateral cutting through triangles anywhere, and a triangle with a concave partner.
  struct Case {
    Contour k;
    double area, cx;  ///< area and centroid x
  };
  std::vector<Case> cases;
  cases.push_back({PolygonContour({{0.31f, 0.13f}, {1.47f, 0.21f}, {1.39f, 0.83f}, {0.23f, 0.71f}}), 0, 0});
  cases.push_back({PolygonContour({{0.2f, 0.2f}, {1.8f, 0.2f}, {1.0f, 0.5f}, {1.8f, 0.8f}, {0.2f, 0.8f}}), 0, 0});
  for (Case& k : cases) {
    // Exact area and centroid of the polygon.
    const auto pts = k.k.Branches()[0].Polyline();
    double a = 0, sx = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Vec2f p = pts[i], q = pts[(i + 1) % pts.size()];
      const double c = static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
      a += c, sx += (static_cast<double>(p.x) + q.x) * c;
    }
    k.area = a / 2, k.cx = sx / (3 * a);
    EXPECT_NEAR(k.k.area, k.area, 1e-6);
    IntegralResult cs, u, avg, e2, d2, w, ex;
    IntegrateOverContour(doc, 103, k.k, cs);
    EXPECT_NEAR(cs[0], k.area, 1e-6);
    IntegrateOverContour(doc, 1, k.k, u);  // integral of U times the depth (1 m)
    EXPECT_NEAR(u[0] / (k.area * (1 - k.cx / 2)), 1, 2e-5);
    const IntegralResult shown = ComputeIntegralValue(doc, k.k, IntegralEntry{1, 0x0052}.Code());
    EXPECT_NEAR(shown[0], 1 - k.cx / 2, 2e-5);  // average volume potential
    IntegrateOverContour(doc, 7, k.k, e2);
    EXPECT_NEAR(e2[0] / (E * E * k.area), 1, 2e-5);
    IntegrateOverContour(doc, 9, k.k, d2);
    EXPECT_NEAR(d2[0] / (eps * eps * E * E * k.area), 1, 2e-5);
    IntegrateOverContour(doc, 12, k.k, w);
    EXPECT_NEAR(w[0] / (0.5 * eps * E * E * k.area), 1, 2e-5);
    IntegrateOverContour(doc, 6, k.k, ex);
    EXPECT_NEAR(ex[0] / (E * k.area), 1, 2e-5);
    EXPECT_NEAR(ex[1], 0, 1e-6 * E * k.area);
    IntegralResult vol;
    IntegrateOverContour(doc, 102, k.k, vol);
    EXPECT_NEAR(vol[0], k.area, 1e-6);  // depth 1 m
  }
  // A clockwise branch inside the counter-clockwise one cuts a hole.
  Contour holed = PolygonContour({{0.1f, 0.1f}, {1.9f, 0.1f}, {1.9f, 0.9f}, {0.1f, 0.9f}});
  Branch& hole = holed.AddBranch();
  const Vec2f h[] = {{0.5f, 0.3f}, {0.5f, 0.7f}, {1.5f, 0.7f}, {1.5f, 0.3f}};
  for (int i = 0; i < 4; ++i) holed.AddPart(hole, h[i], {}, h[(i + 1) % 4], {}, 0);
  holed.Recalc();
  IntegralResult cs;
  IntegrateOverContour(doc, 103, holed, cs);
  EXPECT_NEAR(cs[0], 1.8 * 0.8 - 0.4, 1e-6);
  // Whole blocks: the label and the model give the plate itself.
  IntegralResult all, label;
  IntegrateOverAllBlocks(doc, 103, all);
  EXPECT_NEAR(all[0], 2, 1e-6);
  IntegrateOverLabel(doc, 1, doc.Mesh().blocks[0].label, label);
  EXPECT_NEAR(label[0], 1.0, 1e-5);  // the mean of U is 1/2 over 2 square metres
  // An open contour encloses nothing; a contour outside the model gives 0.
  Contour open;
  Branch& b = open.AddBranch();
  open.AddPart(b, {0.5f, 0.5f}, {}, {1.5f, 0.5f}, {}, 0);
  open.Recalc();
  IntegralResult none;
  IntegrateOverContour(doc, 103, open, none);
  EXPECT_EQ(none[0], 0);
  IntegralResult outside;
  IntegrateOverContour(doc, 103, PolygonContour({{5, 5}, {6, 5}, {6, 6}}), outside);
  EXPECT_EQ(outside[0], 0);
}

TEST_F(PlateIntegrals, InterpolationIsExactForTheLinearField) {
  ResultsDocument& doc = Doc();
  const PointLocator locator(doc);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(0, 2), y(0, 1);
  for (int i = 0; i < 1000; ++i) {
    const double px = x(random), py = y(random);
    const MeshLocation at = locator.Locate(px, py);
    ASSERT_GE(at.block, 0);
    const PointRecord p = doc.RecordAt(at, px, py);
    EXPECT_NEAR(p.U, 1 - px / 2, 2e-6);
    EXPECT_NEAR(p.V[0], 0.5, 2e-5);
    EXPECT_NEAR(p.V[1], 0, 2e-5);
  }
}

TEST_F(PlateIntegrals, LineIntegralsAndMeasures) {
  ResultsDocument& doc = Doc();
  const double eps = 3 * kEps0;
  Contour line;
  Branch& b = line.AddBranch();
  line.AddPart(b, {0.25f, 0.3f}, {}, {1.75f, 0.6f}, {}, 0);
  line.Recalc();
  const double L = std::hypot(1.5, 0.3);
  IntegralResult du, q, len, surf, avg;
  EvaluateContourIntegral(doc, 2, line, du);  // the integral of E along the line: U(start) - U(end)
  EXPECT_NEAR(du[0], 0.75, 1e-5);
  EvaluateContourIntegral(doc, 5, line, q);  // flux of D through the line: D (dy)
  EXPECT_NEAR(q[0] / (eps * 0.5 * 0.3), 1, 1e-5);
  EvaluateContourIntegral(doc, 100, line, len);
  EXPECT_NEAR(len[0], L, 1e-6);
  EvaluateContourIntegral(doc, 101, line, surf);
  EXPECT_NEAR(surf[0], L, 1e-6);
  avg = ComputeIntegralValue(doc, line, IntegralEntry{0, 0x0041}.Code());
  EXPECT_NEAR(avg[0], 1 - 1.0 / 2, 1e-5);  // U at the midpoint x = 1
  IntegralResult empty;
  EXPECT_EQ(EvaluateContourIntegral(doc, 5, Contour{}, empty), 1);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[2], 0);
}

/// x at the point (the document's length unit) as a scalar, or the vector (x, 0).
class XIntegrand : public IUserIntegrand {
public:
  int type = 1;
  int calls = 0;
  int failAfter = -1;
  bool Evaluate(const ResultsDocument&, const IntegrandPoint& at, IntegrandValue& out, std::string& error) override {
    if (failAfter >= 0 && calls++ >= failAfter) {
      error = "the client's integrand refused the point";
      return false;
    }
    out.type = type;
    out.v = {at.x, type == 1 ? 0.0 : 1.0, 0, 0, 0, 0, 0};
    if (type != 1) out.v[0] = at.x, out.v[1] = 0;
    return true;
  }
};

TEST_F(PlateIntegrals, UserIntegrandsAndTheirFailure) {
  ResultsDocument& doc = Doc();
  const Contour square = PolygonContour({{0.3f, 0.2f}, {1.1f, 0.2f}, {1.1f, 0.7f}, {0.3f, 0.7f}});
  XIntegrand fx;
  IntegralResult r;
  EXPECT_EQ(IntegrateOverContour(doc, 302, square, r, &fx, 4), 1);
  EXPECT_NEAR(r[0], 0.8 * 0.5 * 0.7, 1e-6);  // the integral of x over the square
  Contour line;
  Branch& b = line.AddBranch();
  line.AddPart(b, {0.2f, 0.5f}, {}, {1.2f, 0.5f}, {}, 0);
  line.Recalc();
  IntegralResult l;
  EvaluateContourIntegral(doc, 301, line, l, &fx, 1);
  EXPECT_NEAR(l[0], (1.2 * 1.2 - 0.2 * 0.2) / 2, 1e-6);
  fx.type = 2;  // the vector (x, 0): tangential along the line, no flux through it
  IntegralResult tangential, flux;
  EvaluateContourIntegral(doc, 301, line, tangential, &fx, 1);
  EXPECT_NEAR(tangential[0], (1.2 * 1.2 - 0.2 * 0.2) / 2, 1e-6);
  EvaluateContourIntegral(doc, 301, line, flux, &fx, 3);
  EXPECT_NEAR(flux[0], 0, 1e-9);
  // A failing integrand ends the integral with its own error.
  XIntegrand failing;
  failing.failAfter = 5;
  IntegralResult f;
  try {
    IntegrateOverContour(doc, 302, square, f, &failing, 4);
    ADD_FAILURE() << "no error";
  } catch (const UserIntegrandError& e) {
    EXPECT_STREQ(e.what(), "the client's integrand refused the point");
  }
  failing.calls = 0;
  EXPECT_THROW(EvaluateContourIntegral(doc, 301, line, f, &failing, 1), UserIntegrandError);
}

TEST(IntegralCatalogue, TablesFlagsApplicabilityAndInfos) {
  ASSERT_NE(IntegralTableOfKind(0), nullptr);
  EXPECT_EQ(IntegralTableOfKind(4)->size(), 3u);
  EXPECT_EQ(IntegralTableOfKind(6), nullptr);
  EXPECT_EQ(IntegralTableOfKind(3), IntegralTableOfKind(2));
  EXPECT_EQ(IntegralFlagsOf(0, 5), 0x0009);
  EXPECT_EQ(IntegralFlagsOf(7, 100), 0x0A01);  // the common entries first
  EXPECT_EQ(IntegralFlagsOf(0, 17), 0);
  EXPECT_EQ((IntegralEntry{16, 0x0109}.Code()), 0x01090010u);
  EXPECT_EQ(kv::post::IntegralTextId(0, 5), 35225u);
  EXPECT_EQ(kv::post::IntegralTextId(9, 100), 35350u);
  const IntegralInfo none = MakeIntegralInfo(0, 0, 17);
  EXPECT_EQ(none.flags, 0);
  EXPECT_EQ(none.components, 1);
  EXPECT_EQ(MakeIntegralInfo(0, 0, 15).components, 4);
  // The geometric measures every kind shares take their own texts and flags.
  for (int kind : {0, 5, 7}) {
    const IntegralInfo length = MakeIntegralInfo(kind, 0, 100);
    EXPECT_EQ(length.flags, 0x0A01) << kind;
    EXPECT_EQ(length.name, kv::base::GetLine(kv::base::LoadResString(35350), 1)) << kind;
    EXPECT_FALSE(length.name.empty()) << kind;
  }
  EXPECT_EQ(ListIntegralInfos(1, 0).size(), IntegralTableOfKind(1)->size());
  Contour open, closed = PolygonContour({{0, 0}, {1, 0}, {1, 1}});
  Branch& b = open.AddBranch();
  open.AddPart(b, {0, 0}, {}, {1, 0}, {}, 0);
  open.Recalc();
  struct Case {
    std::uint16_t flags;
    const Contour* k;
    int cls;
    bool nonlinear, expected;
  } cases[] = {{0x0092, &closed, 0, false, false}, {0x0092, &closed, 0, true, true}, {0x0109, &open, 1, false, false},
               {0x0109, &open, 0, false, true},    {0x0052, &open, 0, false, false}, {0x0052, &closed, 0, false, true},
               {0x0020, &closed, 0, false, false}, {0x0020, &closed, 1, false, true}};
  for (const Case& c : cases)
    EXPECT_EQ(IsIntegralApplicable(c.flags, *c.k, c.cls, c.nonlinear), c.expected) << std::hex << c.flags;
}

struct Coax {
  static constexpr double a = 1, b = 5, eps = 2;
  SolverCase c;
  explicit Coax(float h) : c("coax-values", 0) {
    c.model.Circle(0, 0, a, h);
    c.model.Circle(0, 0, b, 5 * h);
    c.model.LabelArea({3, 0.1}, "Dielectric");
    c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) < 1.5 && std::hypot(q.x, q.y) < 1.5; }, "Inner");
    c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) > 4.5 && std::hypot(q.x, q.y) > 4.5; }, "Outer");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(eps);
    block.StoreToLabel(c.Block("Dielectric"));
    for (auto [name, volts] : {std::pair{"Inner", 1.0f}, std::pair{"Outer", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c.Edge(name));
    }
  }
  static double C() { return 2 * kPi * kEps0 * eps / std::log(b / a); }
};

TEST(CoaxIntegrals, ChargeByContourAndByEnergyConvergeToTheAnalyticCapacitance) {
  const float sizes[2] = {0.1f, 0.035f};
  double errQ[2], errW[2];
  for (int i = 0; i < 2; ++i) {
    Coax coax(sizes[i]);
    SolvedProblem solved(coax.c);
    ResultsDocument& doc = *solved;
    IntegralResult q, w;
    const Contour circle = CircleContour(3);
    EvaluateContourIntegral(doc, 5, circle, q);
    IntegrateOverAllBlocks(doc, 12, w);
    errQ[i] = std::fabs(q[0] / Coax::C() - 1);
    errW[i] = std::fabs(2 * w[0] / Coax::C() - 1);
    // The measures of the circle contour.
    IntegralResult len;
    EvaluateContourIntegral(doc, 100, circle, len);
    EXPECT_NEAR(len[0] / (6 * kPi), 1, 1e-3);  // the pieces are chords of the arcs
    // The ring's blocks picked (its outer loop and the hole's): the region is the blocks'
    // triangles, whose chords along the arcs leave the hole a polygon.
    Contour ring;
    for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
      if (doc.BlockMeshed(b)) ring.ToggleBlock(static_cast<int>(b), doc);
    ASSERT_EQ(ring.BranchCount(), 2u);
    IntegralResult pickedW, pickedArea, meshArea;
    IntegrateOverContour(doc, 12, ring, pickedW);
    IntegrateOverContour(doc, 103, ring, pickedArea);
    IntegrateOverAllBlocks(doc, 103, meshArea);
    EXPECT_NEAR(pickedW[0], w[0], 1e-12 * w[0]);
    EXPECT_NEAR(pickedArea[0], meshArea[0], 1e-12 * meshArea[0]);
    std::printf("coax h %.3f: C by charge %.3g, by energy %.3g\n", sizes[i], errQ[i], errW[i]);
  }
  EXPECT_LT(errQ[1], 1e-3);
  EXPECT_LT(errW[1], 1e-3);
  EXPECT_LT(errQ[1], errQ[0]);
  EXPECT_GT(ObservedOrder(sizes[0], errW[0], sizes[1], errW[1]), 1.2);
}

TEST(CoaxIntegrals, TheChargeOnTheConductorsRimIsTheSolutionsOwn) {
  // The contour on the inner conductor's edges, where the field next to it is that of the
  // first ring of elements: the charge still agrees with the energy (C = Q / U = 2 W / U^2) and
  // converges as it does, at both mesh sizes and whichever way the contour runs.
  const float sizes[2] = {0.1f, 0.05f};
  double errQ[2], errW[2];
  for (int i = 0; i < 2; ++i) {
    Coax coax(sizes[i]);
    SolvedProblem solved(coax.c);
    ResultsDocument& doc = *solved;
    IntegralResult w;
    IntegrateOverAllBlocks(doc, 12, w);
    Contour rim = CircleContour(static_cast<float>(Coax::a));
    IntegralResult q, back;
    EvaluateContourIntegral(doc, 5, rim, q);
    rim.Reverse(rim.Branches().front());
    rim.Recalc();
    EvaluateContourIntegral(doc, 5, rim, back);
    EXPECT_NEAR(back[0], -q[0], 1e-9 * std::fabs(q[0]));
    errQ[i] = std::fabs(q[0] / Coax::C() - 1);
    errW[i] = std::fabs(2 * w[0] / Coax::C() - 1);
    std::printf("coax h %.3f: C by the rim's charge %.3g, by energy %.3g\n", sizes[i], errQ[i], errW[i]);
    // The mesh-size tolerance: the energy's error at this size (the field next to the rim
    // reads the charge about h / 3 / a low, 3 % at the coarse size).
    EXPECT_NEAR(q[0] / (2 * w[0]), 1, errW[i]) << sizes[i];
    EXPECT_LT(errQ[i], 2 * errW[i]) << sizes[i];
  }
  EXPECT_GT(ObservedOrder(sizes[0], errQ[0], sizes[1], errQ[1]), 1.2);
}

}  // namespace

namespace {

TEST(IntegralValues, MeasuresInTheLengthUnitAveragesAndTheTimeSeries) {
  // A 1 m square solved in millimetres: the document's coordinates run to 1000.
  SolverCase c("mm-values", 0);
  c.props.lengthUnit = 1;
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.2f);
  c.model.LabelArea({0.5, 0.5}, "Body");
  c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "Left");
  LabelFile::Pair(c.Block("Body"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {2, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  Contour line;
  Branch& b = line.AddBranch();
  line.AddPart(b, {100, 500}, {}, {200, 500}, {}, 0);
  line.Recalc();
  IntegralResult raw;
  EvaluateContourIntegral(doc, 100, line, raw);
  EXPECT_NEAR(raw[0], 0.1, 1e-7);  // metres from the integration
  EXPECT_NEAR(ComputeIntegralValue(doc, line, IntegralEntry{100, 0x0A01}.Code())[0], 100, 1e-4);  // shown in mm
  const Contour square = PolygonContour({{100, 100}, {600, 100}, {600, 600}, {100, 600}});
  EXPECT_NEAR(ComputeIntegralValue(doc, square, IntegralEntry{103, 0x0A12}.Code())[0], 250000, 1e-2);
  EXPECT_NEAR(ComputeIntegralValue(doc, square, IntegralEntry{102, 0x0812}.Code())[0], 250000 * 1000.0, 1);  // depth 1 m
  // The average of a constant potential over an area is the potential.
  EXPECT_NEAR(ComputeIntegralValue(doc, square, IntegralEntry{1, 0x0052}.Code())[0], 2, 1e-5);
  // The time series computes a value once and again after Clear; no contour gives zeros.
  IntegralTimeSeries series;
  const auto first = series.Get(doc, line, 0, 0);
  EXPECT_NEAR(first[0], 2, 1e-5);  // average surface potential
  EXPECT_EQ(series.Size(), 1u);
  series.Get(doc, line, 0, 0);
  EXPECT_EQ(series.Size(), 1u);
  const auto force = series.Get(doc, square, 15, 0);  // a vector: x, y, magnitude, angle
  EXPECT_NEAR(force[2], std::hypot(force[0], force[1]), 1e-12);
  series.Clear();
  EXPECT_EQ(series.Size(), 0u);
  EXPECT_EQ(series.Get(doc, Contour{}, 0, 0)[0], 0);
  EXPECT_EQ(series.Size(), 0u);
}

}  // namespace

namespace {

TEST(AxisymmetricIntegrals, SurfacesAndVolumesOfRevolutionAndTheAxialForce) {
  // x axial, y the radius: a ring 0 <= x <= 2, 0.5 <= r <= 1.5 between two potentials.
  SolverCase c("axi-values", 0, 1);
  c.model.Polygon({{0, 0.5}, {2, 0.5}, {2, 1.5}, {0, 1.5}}, 0.1f);
  c.model.LabelArea({1, 1}, "Ring");
  c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
  c.model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Low");
  LabelFile::Pair(c.Block("Ring"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("High"), ItemCode::kEdgeFixed, {1, 0, 0});
  LabelFile::Floats(c.Edge("Low"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  ASSERT_EQ(doc.Descriptor().geometryClass, 1);
  Contour line;
  Branch& b = line.AddBranch();
  line.AddPart(b, {0.5f, 1}, {}, {1.5f, 1}, {}, 0);
  line.Recalc();
  IntegralResult surface, length, du, force;
  EvaluateContourIntegral(doc, 101, line, surface);
  EXPECT_NEAR(surface[0], 2 * kPi * 1 * 1, 1e-5);
  EvaluateContourIntegral(doc, 100, line, length);
  EXPECT_NEAR(length[0], 1, 1e-6);
  EvaluateContourIntegral(doc, 2, line, du);  // no 2 pi on the potential difference
  EXPECT_NEAR(du[0], 0.5, 1e-4);
  const Contour ring = PolygonContour({{0.5f, 0.6f}, {1.5f, 0.6f}, {1.5f, 1.4f}, {0.5f, 1.4f}});
  IntegralResult volume, section;
  IntegrateOverContour(doc, 102, ring, volume);
  EXPECT_NEAR(volume[0], kPi * (1.4 * 1.4 - 0.6 * 0.6) * 1, 1e-4);
  IntegrateOverContour(doc, 103, ring, section);
  EXPECT_NEAR(section[0], 0.8, 1e-6);
  EvaluateContourIntegral(doc, 15, ring, force);
  EXPECT_EQ(force[1], 0);  // the radial component of an axisymmetric force
}

}  // namespace

namespace {

TEST(NodalGradients, TheCoaxFieldsGradientConvergesAtInnerNodes) {
  const float sizes[2] = {0.07f, 0.035f};
  double rms[2];
  for (int s = 0; s < 2; ++s) {
    Coax coax(sizes[s]);
    SolvedProblem solved(coax.c);
    ResultsDocument& doc = *solved;
    const auto g = RecoverNodalGradients(doc);
    const double k = 1 / std::log(Coax::b / Coax::a);
    double sum = 0;
    int checked = 0;
    for (std::size_t b = 0; b < g.size(); ++b)
      for (std::size_t n = 0; n < g[b].size(); ++n) {
        const PointRecord p = doc.NodeRecord(b, n);
        const double r = std::hypot(p.x, p.y);
        if (r < 1.5 || r > 2.5) continue;
        const double r4 = r * r * r * r, scale = k / (r * r);
        const double xx = k * (r * r - 2.0 * p.x * p.x) / r4, yy = k * (r * r - 2.0 * p.y * p.y) / r4,
                     xy = -2 * k * p.x * p.y / r4;
        const double e[3] = {(g[b][n].xx - xx) / scale, (g[b][n].yy - yy) / scale, (g[b][n].xy - xy) / scale};
        sum += e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        checked += 3;
      }
    ASSERT_GT(checked, 30);
    rms[s] = std::sqrt(sum / checked);
  }
  std::printf("nodal gradient rms error: %.3g %.3g\n", rms[0], rms[1]);
  EXPECT_LT(rms[1], 0.05);
  EXPECT_LT(rms[1], 0.8 * rms[0]);  // it falls with the mesh size (the recovered field is itself fitted)
}

}  // namespace

namespace {

/// Two conducting blocks side by side: the left one's temperature varies with x, the right
/// one's is a constant; and the same model as an electrostatic problem.
TEST(NodalTemperatures, InnerNodesTakeTheirLabelAndSharedNodesTheVariableSide) {
  for (int kind : {5, 0}) {
    SolverCase c(kind == ProblemKind::DcConduction ? "temperature-bars" : "temperature-bars-es", kind);
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.125f);
    c.model.Polygon({{1, 0}, {2, 0}, {2, 0.5}, {1, 0.5}}, 0.125f);
    c.model.LabelArea({0.5, 0.25}, "Warm");
    c.model.LabelArea({1.5, 0.25}, "Cool");
    c.model.LabelEdges([](Point a, Point b) { return a.x == 0 && b.x == 0; }, "Plus");
    c.model.LabelEdges([](Point a, Point b) { return a.x == 2 && b.x == 2; }, "Minus");
    LabelData& warmLabel = c.Block("Warm");
    LabelData& coolLabel = c.Block("Cool");
    LabelFile::Floats(warmLabel, ItemCode::kMaterial, {1e6f, 1e6f});
    LabelFile::Floats(coolLabel, ItemCode::kMaterial, {1e6f, 1e6f});
    LabelFile::FormulaText(warmLabel, ItemCode::kTemperature, "300+100*x");
    LabelFile::Floats(coolLabel, ItemCode::kTemperature, {350});
    LabelFile::Floats(c.Edge("Plus"), ItemCode::kEdgeFixed, {1, 0, 0});
    LabelFile::Floats(c.Edge("Minus"), ItemCode::kEdgeFixed, {0, 0, 0});
    SolvedProblem solved(c);
    ResultsDocument& doc = *solved;
    const auto T = EvaluateNodalTemperatures(doc);
    ASSERT_EQ(T.size(), doc.Mesh().blocks.size());
    if (kind == ProblemKind::Electrostatics) {
      for (const auto& block : T) EXPECT_TRUE(block.empty());
      continue;
    }
    int warm = 0, cool = 0, shared = 0;
    for (std::size_t b = 0; b < T.size(); ++b)
      for (std::size_t k = 0; k < T[b].size(); ++k) {
        const PointRecord p = doc.NodeRecord(b, k);
        const double expected = p.x < 1 - 1e-6 ? 300 + 100 * p.x : p.x > 1 + 1e-6 ? 350 : 400;
        EXPECT_NEAR(T[b][k], expected, 1e-3) << p.x << ", " << p.y;
        (p.x < 1 - 1e-6 ? warm : p.x > 1 + 1e-6 ? cool : shared)++;
      }
    EXPECT_GT(warm, 10);
    EXPECT_GT(cool, 10);
    EXPECT_GE(shared, 2 * 5);  // the interface's nodes, once per side
  }
  EXPECT_TRUE(HasNodalTemperatures(4) && HasNodalTemperatures(7));
  EXPECT_FALSE(HasNodalTemperatures(3) || HasNodalTemperatures(8) || HasNodalTemperatures(-1));
}

}  // namespace
