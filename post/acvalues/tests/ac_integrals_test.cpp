// Integrals on solved AC problems: the round wire's resistance and internal inductance from
// its losses and stored energy and its impedance from the impedance computation against the
// Kelvin-function values (a = delta, a = 3 delta, two meshes), the lossy coax's admittance by
// the charge and current integrals, the time-averaged force on a wire in a uniform AC field by
// the Lorentz and the Maxwell integrals; triangle rules exact for linear fields, the client's
// integrands with a failing callback, and the impedance combination rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/acvalues/ac_integrals.h"
#include "post/acvalues/ac_wizards.h"
#include "post/acvalues/tests/ac_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace ac_values_testing;
using namespace DavuZaduzEddy;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;
constexpr double kEps0 = kv::physics::kEpsilon0;

/// Bessel functions of the first kind, orders 0 and 1, of a complex argument by their series.
Phasor BesselJ(int n, Phasor z) {
  Phasor term = 1, sum = 0;
  for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
  for (int m = 0; m < 80; ++m) {
    sum += term;
    term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
  }
  return sum;
}

ContourPart Segment(Vec2 a, Vec2 b) {
  ContourPart p;
  p.start = a, p.end = b;
  return p;
}

int RecordAt(const ShowDoc& doc, double x, double y) {
  return doc.BlockLabelIndex(static_cast<std::size_t>(doc.Model().FindBlockAt(x, y)));
}

TEST(AcIntegrals, RoundWireResistanceInductanceAndImpedance) {
  const double a = 0.005, R = 3 * a, sigma = 5.8e7, I = 1;
  for (const double ratio : {1.0, 3.0}) {  // a / delta
    const double delta = a / ratio;
    const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
    const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
    const Phasor k = Phasor(1, -1) * std::sqrt(omega * kMu0 * sigma / 2);
    const Phasor Zi = k * BesselJ(0, k * a) / (2 * kPi * a * sigma * BesselJ(1, k * a));
    const double Lext = kMu0 / (2 * kPi) * std::log(R / a);
    double errR[2], errL[2], errZ[2];
    const float sizes[2] = {static_cast<float>(a / 6), static_cast<float>(a / 12)};
    for (int i = 0; i < 2; ++i) {
      SolverCase c("acv-wire", 6);
      UseEddySolver(c, f);
      c.model.Circle(0, 0, a, sizes[i]);
      c.model.Circle(0, 0, R, 2 * sizes[i]);
      c.model.LabelArea({0, 0}, "Copper");
      c.model.LabelArea({0, 2 * a}, "Air");
      c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
      LabelData& cu = c.Block("Copper");
      LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
      LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
      LabelFile::Floats(cu, ItemCode::kConductorSource, {static_cast<float>(I), 0});
      LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
      LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
      Solved s(c);
      const int copper = RecordAt(s.doc, 0, 0);
      ASSERT_GE(copper, 0);
      // The current through the copper is the imposed total current.
      const IntegralResult current = IntegrateOverLabel(s.doc, 18, copper);
      EXPECT_NEAR(current.value[2], I, 1e-3);
      EXPECT_NEAR(current.value[3], 0, 1e-3);
      EXPECT_EQ(current.kind, ValueKind::kComplex);
      // R = 2 P / |I|^2 from the mean Joule loss P (half of the record's twice-mean).
      const IntegralResult joule = IntegrateOverLabel(s.doc, 21, copper);
      EXPECT_EQ(joule.kind, ValueKind::kOscillating);
      const double resistance = joule.value[4] / (I * I);
      // Internal inductance L = 4 W / |I|^2 from the mean magnetic energy inside the wire.
      const double Li = InductanceFromEnergy(FieldEnergyOfRecords(s.doc, {copper}), I);
      errR[i] = std::fabs(resistance - Zi.real()) / Zi.real();
      errL[i] = std::fabs(Li - Zi.imag() / omega) / (Zi.imag() / omega);
      // The impedance computation: V / I of the wire, less the external reactance.
      const std::vector<ImpedanceConductor> list = BuildImpedanceConductorList(s.doc);
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].name, "Copper");
      const ImpedanceResult z = ComputeImpedance({&list[0]}, f);
      const Phasor Zint = z.z - Phasor(0, omega * Lext);
      errZ[i] = std::abs(Zint - Zi) / std::abs(Zi);
      EXPECT_NEAR(z.inductance, z.reactance / omega, 1e-6 * std::fabs(z.inductance));
    }
    std::printf("wire a/delta = %.0f: R errors %.3g %.3g, Li errors %.3g %.3g, Z errors %.3g %.3g\n", ratio, errR[0],
                errR[1], errL[0], errL[1], errZ[0], errZ[1]);
    EXPECT_LT(errR[1], 0.02);
    EXPECT_LT(errL[1], 0.03);
    EXPECT_LT(errZ[1], 0.02);
    EXPECT_GT(ObservedOrder(sizes[0], errR[0], sizes[1], errR[1]), 1.5);
    EXPECT_GT(ObservedOrder(sizes[0], errL[0], sizes[1], errL[1]), 1.5);
    EXPECT_GT(ObservedOrder(sizes[0], errZ[0], sizes[1], errZ[1]), 1.5);
  }
}

TEST(AcIntegrals, LossyCoaxAdmittanceByTheChargeIntegral) {
  const double r1 = 0.002, r2 = 0.008, U = 10, f = 1e5, sigma = 1e-4, epsr = 3;
  SolverCase c("acv-coax-y", 8);
  UseEddySolver(c, f);
  c.model.Circle(0, 0, r1, 0.0002f);
  c.model.Circle(0, 0, r2, 0.0004f);
  c.model.LabelArea({0, (r1 + r2) / 2}, "Dielectric");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - r1) < 1e-6; }, "Inner");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - r2) < 1e-6; }, "Outer");
  LabelData& d = c.Block("Dielectric");
  LabelFile::Pair(d, ItemCode::kMaterial, StoredPermittivityPair(epsr));
  LabelFile::Floats(d, ItemCode::kSecondMaterial, {static_cast<float>(sigma), static_cast<float>(sigma)});
  LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  const double w = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const Phasor Y = 2 * kPi * Phasor(sigma, w * epsr * kEps0) / std::log(r2 / r1);
  for (double r : {0.003, 0.005, 0.0071}) {
    const std::vector<ContourPart> circle{{{r, 0}, {r, 0}, {0, 0}, r, false}};
    // The charge per length Q = the flux of D out of the circle; conduction current beside it.
    const IntegralResult q = EvaluateContourIntegral(s.doc, 5, circle);
    const IntegralResult ic = EvaluateContourIntegral(s.doc, 25, circle);
    const IntegralResult it = EvaluateContourIntegral(s.doc, 27, circle);
    const Phasor Q(q.value[2], q.value[3]), Ic(ic.value[2], ic.value[3]), It(it.value[2], it.value[3]);
    const Phasor byCharge = (sigma / (epsr * kEps0) + Phasor(0, w)) * Q / U;
    EXPECT_LT(std::abs(byCharge - Y) / std::abs(Y), 0.01) << r;
    EXPECT_LT(std::abs((Ic + Phasor(0, w) * Q) / U - Y) / std::abs(Y), 0.01) << r;
    EXPECT_LT(std::abs(It / U - Y) / std::abs(Y), 0.01) << r;
    // The contour's length and surface (unit depth): the chords between the samples where the
    // circle crosses the mesh, short of the arc by the square of the mesh size.
    EXPECT_NEAR(q.value[17], 2 * kPi * r, 1e-3 * r);
    EXPECT_LT(q.value[17], 2 * kPi * r);
    EXPECT_NEAR(EvaluateContourIntegral(s.doc, 100, circle).value[0], q.value[17], 1e-12);
  }
  // Reversing the direction reverses the normal flux.
  const std::vector<ContourPart> cw{{{0.005, 0}, {0.005, 0}, {0, 0}, 0.005, true}};
  const std::vector<ContourPart> ccw{{{0.005, 0}, {0.005, 0}, {0, 0}, 0.005, false}};
  EXPECT_NEAR(EvaluateContourIntegral(s.doc, 5, cw).value[2], -EvaluateContourIntegral(s.doc, 5, ccw).value[2],
              1e-6 * std::fabs(EvaluateContourIntegral(s.doc, 5, ccw).value[2]));
}

TEST(AcIntegrals, ForceOnAWireInAUniformAcField) {
  const double a = 0.001, L = 6 * a, I = 2, B0 = 0.01, sigma = 1, f = 50;
  SolverCase c("acv-force", 6);
  UseEddySolver(c, f);
  c.model.Polygon({{-L, -L}, {L, -L}, {L, L}, {-L, L}}, static_cast<float>(a / 2));
  c.model.Circle(0, 0, a, static_cast<float>(a / 8));
  c.model.LabelArea({0, 0}, "Wire");
  c.model.LabelArea({0, 3 * a}, "Air");
  c.model.LabelEdges([&](Point p, Point q) { return std::fabs(std::fabs(p.x) - L) < 1e-9 || std::fabs(std::fabs(p.y) - L) < 1e-9 ||
                                                    std::fabs(std::fabs(q.x) - L) < 1e-9; }, "Outer");
  LabelData& wire = c.Block("Wire");
  LabelFile::Pair(wire, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(wire, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  LabelFile::Floats(wire, ItemCode::kConductorSource, {static_cast<float>(I), 0});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  // A = -B0 x on the outer square: a uniform By = B0 besides the wire's own field.
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, static_cast<float>(-B0), 0, 0});
  Solved s(c);
  const int rec = RecordAt(s.doc, 0, 0);
  // J x B with J along z and B along y: Fx = -I B0; its time average is half the product.
  const double expected = -0.5 * I * B0;
  const IntegralResult lorentz = IntegrateOverLabel(s.doc, 23, rec);
  EXPECT_EQ(lorentz.kind, ValueKind::kOscillatingVector);
  EXPECT_NEAR(lorentz.value[7] / 2, expected, 0.01 * std::fabs(expected));
  EXPECT_NEAR(lorentz.value[8] / 2, 0, 0.01 * std::fabs(expected));
  // The Maxwell stress on a circle around the wire gives the same mean force.
  const std::vector<ContourPart> circle{{{2.5 * a, 0}, {2.5 * a, 0}, {0, 0}, 2.5 * a, false}};
  const IntegralResult maxwell = EvaluateContourIntegral(s.doc, 15, circle);
  // The current inside the circle is the wire's.
  EXPECT_NEAR(IntegrateInsideContour(s.doc, 18, circle).value[2], I, 1e-3 * I);
  EXPECT_NEAR(maxwell.value[7] / 2, expected, 0.03 * std::fabs(expected));
  EXPECT_NEAR(maxwell.value[8] / 2, 0, 0.03 * std::fabs(expected));
}

// ---------------------------------------------------------------------------------------

struct Unit {
  std::unique_ptr<SolverCase> c;
  std::unique_ptr<Solved> s;
  Unit() {
    c = std::make_unique<SolverCase>("acv-unit", 6);
    UseEddySolver(*c, 50);
    c->model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
    c->model.LabelArea({1, 0.5}, "Cond");
    c->model.LabelEdges([](Point p, Point q) { return std::fabs(p.x) < 1e-9 && std::fabs(q.x) < 1e-9; }, "Driven");
    LabelData& b = c->Block("Cond");
    LabelFile::Pair(b, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(b, ItemCode::kSecondMaterial, {1e3f});
    LabelFile::Floats(c->Edge("Driven"), ItemCode::kEdgeFixed, {1e-3f, 0, 0, 0});
    s = std::make_unique<Solved>(*c);
  }
};

Unit& TheUnit() {
  static Unit u;
  return u;
}

AcPoint Linear(double x, double y) {
  AcPoint p;
  p.x = static_cast<float>(x), p.y = static_cast<float>(y);
  p.potential = {static_cast<float>(1 + 2 * x - y), static_cast<float>(0.5 * x + 3 * y)};
  p.fx = {static_cast<float>(0.3 + x), static_cast<float>(-0.2 * y)};
  p.fy = {static_cast<float>(1 - 0.5 * x + y), static_cast<float>(0.4 + x)};
  return p;
}

AcPoint Between(const AcPoint& a, const AcPoint& b) { return Linear((a.x + b.x) / 2.0, (a.y + b.y) / 2.0); }

/// The triangle's record as the sum over four levels of halving: equal to the single rule
/// exactly when the rule is exact for the integrand.
IntegralValue Refined(AreaIntegrator& in, int block, const AcPoint& a, const AcPoint& b, const AcPoint& c, int depth) {
  if (depth == 0) return in.AccumulateTriangle(block, a, b, c);
  const AcPoint ab = Between(a, b), bc = Between(b, c), ca = Between(c, a);
  IntegralValue v = Refined(in, block, a, ab, ca, depth - 1);
  v += Refined(in, block, ab, b, bc, depth - 1);
  v += Refined(in, block, ca, bc, c, depth - 1);
  v += Refined(in, block, ab, bc, ca, depth - 1);
  return v;
}

TEST(AcTriangleRules, ExactForLinearFields) {
  Unit& u = TheUnit();
  const int block = u.s->doc.Model().FindBlockAt(1, 0.5);
  ProblemProps& props = const_cast<ProblemProps&>(u.s->doc.Props());
  for (int geometry : {0, 1}) {
    props.geometryClass = geometry;
    const AcPoint a = Linear(0.5, 0.25), b = Linear(1.5, 0.5), c = Linear(0.75, 1.0);
    for (int number : {1, 6, 7, 8, 9, 13, 18, 20, 21, 23, 24, kWizardFlux}) {
      // A / r and the eddy density -j w sigma A / r are not polynomials in the radius.
      if (geometry == 1 && number != 6 && number != 7 && number != 8 && number != 9 && number != 13) continue;
      AreaIntegrator in(u.s->doc, number);
      const IntegralValue one = in.AccumulateTriangle(block, a, b, c);
      const IntegralValue many = Refined(in, block, a, b, c, 3);
      double scale = 0;
      for (std::size_t i = 0; i < 17; ++i) scale = std::max(scale, std::fabs(one[i]));
      ASSERT_GT(scale, 0) << number;
      for (std::size_t i = 0; i < 17; ++i) EXPECT_NEAR(one[i], many[i], 1e-5 * scale) << number << " " << i << " " << geometry;
    }
    // A constant 1 weighted by the radius: the integral of r over the triangle.
    AreaIntegrator in(u.s->doc, 103);
    const IntegralValue v = in.AccumulateTriangle(block, a, b, c);
    const double K = (b.y - c.y) * (a.x - c.x) - (a.y - c.y) * (b.x - c.x);
    EXPECT_DOUBLE_EQ(v[18], K);
    if (geometry == 1) {
      EXPECT_NEAR(v[20], (a.y + b.y + c.y) * K / 6, 1e-6);
    }
  }
  props.geometryClass = 0;
}

TEST(AcTriangleRules, AreaVolumeAndGuardedDivisions) {
  Unit& u = TheUnit();
  ProblemProps& props = const_cast<ProblemProps&>(u.s->doc.Props());
  EXPECT_NEAR(IntegrateOverSelectedBlocks(u.s->doc, 103).value[0], 2, 1e-5);
  props.zLength = 2;
  EXPECT_NEAR(IntegrateOverSelectedBlocks(u.s->doc, 102).value[0], 4, 1e-5);
  props.zLength = 1;
  // Flux per turn over no block: zero area gives 0, not a division by zero.
  const IntegralResult none = IntegrateOverBlocks(u.s->doc, 17, {});
  EXPECT_EQ(none.value[2], 0);
  EXPECT_EQ(none.value[3], 0);
  EXPECT_EQ(none.value[20], 0);
  // Straight contour of length 2: its length, and its surface at unit depth.
  const std::vector<ContourPart> line{Segment({0, 0.5}, {2, 0.5})};
  EXPECT_NEAR(EvaluateContourIntegral(u.s->doc, 100, line).value[0], 2, 1e-6);
  EXPECT_NEAR(EvaluateContourIntegral(u.s->doc, 101, line).value[0], 2, 1e-6);
  // Axisymmetric: the surface swept at radius 0.5 is 2 pi 0.5 2; the volume of the region
  // 2 pi times the integral of r; the line integral of the field is not weighted by 2 pi.
  const double plainLine = EvaluateContourIntegral(u.s->doc, 2, line).value[2];
  props.geometryClass = 1;
  EXPECT_NEAR(EvaluateContourIntegral(u.s->doc, 101, line).value[0], 2 * kPi, 1e-5);
  EXPECT_NEAR(EvaluateContourIntegral(u.s->doc, 100, line).value[0], 2, 1e-6);
  EXPECT_NEAR(EvaluateContourIntegral(u.s->doc, 2, line).value[2], plainLine, 1e-9 * std::fabs(plainLine));
  EXPECT_NEAR(IntegrateOverSelectedBlocks(u.s->doc, 102).value[0], 2 * kPi, 1e-5);
  EXPECT_NEAR(IntegrateOverSelectedBlocks(u.s->doc, 103).value[0], 2, 1e-5);
  props.geometryClass = 0;
}

std::vector<ContourPart> Rectangle(double x0, double y0, double x1, double y1, bool clockwise) {
  std::vector<Vec2> c{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (clockwise) std::reverse(c.begin(), c.end());
  std::vector<ContourPart> parts;
  for (std::size_t i = 0; i < c.size(); ++i) parts.push_back(Segment(c[i], c[(i + 1) % c.size()]));
  return parts;
}

TEST(AcAreaIntegrals, InsideAClosedContour) {
  Unit& u = TheUnit();
  for (bool cw : {false, true}) {
    // Cut triangles count with their inner pieces only, in either sense of travel.
    EXPECT_NEAR(IntegrateInsideContour(u.s->doc, 103, Rectangle(0.3, 0.2, 1.7, 0.8, cw)).value[0], 0.84, 1e-6) << cw;
    // A contour partly outside the meshed region keeps to the region.
    EXPECT_NEAR(IntegrateInsideContour(u.s->doc, 103, Rectangle(-1, 0.2, 1, 0.8, cw)).value[0], 0.6, 1e-6) << cw;
  }
  const std::vector<ContourPart> circle{{{1.3, 0.5}, {1.3, 0.5}, {1, 0.5}, 0.3, false}};
  EXPECT_NEAR(IntegrateInsideContour(u.s->doc, 103, circle).value[0], kPi * 0.09, 1e-4 * kPi * 0.09);
  // (Node coordinates are single precision: areas agree to that precision.)
  // Over the whole region the inner pieces add up to the blocks' integral of a linear field.
  const IntegralResult whole = IntegrateOverSelectedBlocks(u.s->doc, 1);
  const IntegralResult inside = IntegrateInsideContour(u.s->doc, 1, Rectangle(-1, -1, 3, 2, false));
  EXPECT_NEAR(inside.value[2], whole.value[2], 1e-9 * std::fabs(whole.value[2]));
  EXPECT_NEAR(inside.value[3], whole.value[3], 1e-9 * std::fabs(whole.value[3]) + 1e-15);
  // Halves by a cut through the triangles add up to the whole.
  const IntegralResult left = IntegrateInsideContour(u.s->doc, 7, Rectangle(-1, -1, 0.77, 2, false));
  const IntegralResult right = IntegrateInsideContour(u.s->doc, 7, Rectangle(0.77, -1, 3, 2, true));
  const IntegralResult all = IntegrateOverSelectedBlocks(u.s->doc, 7);
  EXPECT_NEAR(left.value[4] + right.value[4], all.value[4], 1e-6 * std::fabs(all.value[4]));
}

class Constant : public IntegrandCallback {
public:
  explicit Constant(int failAfter = -1) : failAfter_(failAfter) {}
  bool Evaluate(const AcPoint&, const std::string& label, IntegralValue& v, int& kind, std::string& error) override {
    labels.push_back(label);
    if (failAfter_ >= 0 && calls_++ >= failAfter_) {
      error = "client integrand failed";
      return false;
    }
    v[0] = 1;
    kind = ValueKind::kReal;
    return true;
  }
  std::vector<std::string> labels;

private:
  int failAfter_, calls_ = 0;
};

TEST(AcIntegrals, ClientIntegrandsAndAFailingCallback) {
  Unit& u = TheUnit();
  Constant one;
  const IntegralResult area = IntegrateOverSelectedBlocks(u.s->doc, kCustomArea, &one, 4);
  EXPECT_TRUE(area.ok);
  EXPECT_EQ(area.kind, ValueKind::kReal);
  EXPECT_NEAR(area.value[0], 2, 1e-5);
  ASSERT_FALSE(one.labels.empty());
  EXPECT_EQ(one.labels[0], "Cond");
  Constant line;
  const std::vector<ContourPart> path{Segment({0.1, 0.5}, {1.9, 0.5})};
  const IntegralResult length = EvaluateContourIntegral(u.s->doc, kCustomContour, path, &line, 1);
  EXPECT_TRUE(length.ok);
  EXPECT_NEAR(length.value[0], 1.8, 1e-6);
  // A failing callback ends the integral with its error and no value.
  for (int after : {0, 5}) {
    Constant failing(after);
    const IntegralResult bad = IntegrateOverSelectedBlocks(u.s->doc, kCustomArea, &failing, 4);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "client integrand failed");
    EXPECT_EQ(bad.value[0], 0);
    EXPECT_EQ(failing.labels.size(), static_cast<std::size_t>(after + 1));
    Constant failingLine(after);
    const IntegralResult badLine = EvaluateContourIntegral(u.s->doc, kCustomContour, path, &failingLine, 1);
    EXPECT_FALSE(badLine.ok);
    EXPECT_EQ(badLine.error, "client integrand failed");
  }
}

TEST(AcImpedance, CombinationRules) {
  ImpedanceConductor a, b, c;
  a.current = {2, 0}, a.voltage = {4, 2};
  b.current = {1, 1}, b.voltage = {3, 0};
  c.current = {2, 0}, c.voltage = {0, 0};
  struct Case {
    std::vector<const ImpedanceConductor*> sel;
    Phasor z;
  };
  const Phasor za = a.voltage / a.current, zb = b.voltage / b.current;
  const Case cases[] = {
      {{&a}, za},                // one conductor: V / I
      {{&a, &b}, za + zb},       // different currents and voltages: the sum of the ratios
      {{&c, &c}, Phasor(0, 0)},  // zero voltages: the currents add, Z = 0 / Is
      {{}, Phasor(0, 0)},
  };
  for (const Case& k : cases) {
    const ImpedanceResult r = ComputeImpedance(k.sel, 50);
    EXPECT_NEAR(std::abs(r.z - k.z), 0, 1e-12);
    EXPECT_NEAR(r.magnitude, std::abs(k.z), 1e-12);
    EXPECT_FALSE(std::isnan(r.inductance));
  }
  // Series: equal currents add the voltages.
  ImpedanceConductor d = a;
  EXPECT_NEAR(std::abs(ComputeImpedance({&a, &d}, 50).z - 2.0 * za), 0, 1e-12);
  // Frequency 0: no inductance whatever the reactance; a zero current gives no ratio.
  EXPECT_EQ(ComputeImpedance({&a}, 0).inductance, 0);
  ImpedanceConductor open;
  open.voltage = {1, 0};
  EXPECT_EQ(ComputeImpedance({&a, &b, &open}, 50).z, za + zb);
  EXPECT_EQ(InductanceFromEnergy(1, 0), 0);
  EXPECT_EQ(InductanceFromFlux(1, true, 0, true, 1, 0), 0);
  EXPECT_DOUBLE_EQ(InductanceFromFlux(3, true, 1, true, 2, 1), 4);
  EXPECT_DOUBLE_EQ(InductanceFromFlux(3, false, 1, true, 1, 1), 2);
}

}  // namespace
