// AC magnetics and AC conduction solved end to end against analytic solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/records/label_records.h"
#include "solvers/harmonic/tests/eddy_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace eddy_testing;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;
constexpr double kEps0 = kv::physics::kEpsilon0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }
bool OnX(Point a, Point b, double v) { return Near(a.x, v) && Near(b.x, v); }
bool OnY(Point a, Point b, double v) { return Near(a.y, v) && Near(b.y, v); }

TEST(AcMagnetics, ThickConductingSlabFollowsTheSkinDepthProfile) {
  const double sigma = 5.8e7, f = 50, A0 = 1e-3;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const double delta = std::sqrt(2 / (omega * kMu0 * sigma));
  const double L = 8 * delta, H = delta;
  const Complex k = Complex(1, 1) / delta;
  // The finite slab with A(L) = 0; within 1e-3 of A0 exp(-(1+j) x / delta) everywhere.
  const auto exact = [&](Point p) { return A0 * std::sinh(k * (L - p.x)) / std::sinh(k * L); };
  double errors[2];
  const double sizes[2] = {delta / 4, delta / 8};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("slab", 6);
    UseEddySolver(c, static_cast<float>(f));
    c.model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, static_cast<float>(sizes[i]));
    c.model.LabelArea({L / 2, H / 2}, "Copper");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
    c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
    LabelData& cu = c.Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcResults r = SolveAc(c);
    errors[i] = r.MaxError(exact) / A0;
    // The thick-slab form itself.
    const std::size_t mid = [&] {
      std::size_t best = 0;
      for (std::size_t n = 0; n < r.points.size(); ++n)
        if (r.inUse[n] && std::fabs(r.points[n].x - delta) < std::fabs(r.points[best].x - delta)) best = n;
      return best;
    }();
    const Complex thick = A0 * std::exp(-k * r.points[mid].x);
    EXPECT_LT(std::abs(r.Value(mid) - thick) / A0, 0.02 + errors[i]);
  }
  std::printf("slab: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.02);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(AcMagnetics, WithoutConductivityBothPartsEqualMagnetostatics) {
  // A round coil of given current density in air, phase 30 degrees: the real and imaginary
  // parts are the magnetostatic field of J cos 30 and J sin 30.
  const double J = 1e6, phase = 30;
  const auto build = [&](SolverCase& c) {
    c.model.Circle(0, 0, 0.01, 0.002f);
    c.model.Circle(0.02, 0, 0.004, 0.001f);
    c.model.Circle(0, 0, 0.05, 0.005f);
    c.model.LabelArea({0, 0}, "Iron");
    c.model.LabelArea({0.02, 0}, "Coil");
    c.model.LabelArea({0, 0.03}, "Air");
    c.model.LabelEdges([](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - 0.05) < 1e-6; }, "Far");
  };
  SolverCase ac("static-ac", 6);
  UseEddySolver(ac, 50);
  build(ac);
  LabelFile::Pair(ac.Block("Iron"), ItemCode::kMaterial, StoredReluctivityPair(500));
  LabelData& coil = ac.Block("Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(coil, ItemCode::kSource, {static_cast<float>(J), static_cast<float>(phase)});
  LabelFile::Pair(ac.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ac.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  const AcResults r = SolveAc(ac);
  for (int part = 0; part < 2; ++part) {
    SolverCase ms(part ? "static-im" : "static-re", 1);
    build(ms);
    LabelFile::Pair(ms.Block("Iron"), ItemCode::kMaterial, StoredReluctivityPair(500));
    LabelData& c1 = ms.Block("Coil");
    LabelFile::Pair(c1, ItemCode::kMaterial, StoredReluctivityPair(1));
    const double a = part ? J * std::sin(phase * kPi / 180) : J * std::cos(phase * kPi / 180);
    LabelFile::Floats(c1, ItemCode::kSource, {static_cast<float>(a)});
    LabelFile::Pair(ms.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(ms.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    const RawResults s = ms.Solve();
    ASSERT_EQ(s.layout->NodeCount(), r.layout->NodeCount());
    double scale = 0, worst = 0;
    for (std::size_t i = 0; i < r.points.size(); ++i) {
      if (!r.inUse[i]) continue;
      const double v = part ? r.layer.im[i] : r.layer.re[i];
      scale = std::max(scale, std::fabs(s.layers[0].U[i]));
      worst = std::max(worst, std::fabs(v - s.layers[0].U[i]));
    }
    EXPECT_LT(worst / scale, 2e-6) << "part " << part;
  }
}

TEST(AcConduction, TwoLayerLossyCapacitorIsExactAtTheNodes) {
  const double U = 100, f = 1e3, d1 = 0.002, d2 = 0.003;
  const double s1 = 1e-6, e1 = 4, s2 = 2e-5, e2 = 10;
  const double w = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const Complex y1(s1, w * e1 * kEps0), y2(s2, w * e2 * kEps0);
  const Complex vMid = U * (d1 / y1) / (d1 / y1 + d2 / y2);
  const auto exact = [&](Point p) {
    return p.y <= d1 ? vMid * (p.y / d1) : vMid + (U - vMid) * ((p.y - d1) / d2);
  };
  for (float h : {0.001f, 0.0005f}) {
    SolverCase c("capacitor", 8);
    UseEddySolver(c, static_cast<float>(f));
    c.model.Polygon({{0, 0}, {0.01, 0}, {0.01, d1}, {0.01, d1 + d2}, {0, d1 + d2}, {0, d1}}, h);
    c.model.Edge({0, d1}, {0.01, d1}, h);
    c.model.LabelArea({0.005, d1 / 2}, "Low");
    c.model.LabelArea({0.005, d1 + d2 / 2}, "High");
    c.model.LabelEdges([](Point a, Point b) { return OnY(a, b, 0); }, "Ground");
    c.model.LabelEdges([&](Point a, Point b) { return OnY(a, b, d1 + d2); }, "Plate");
    LabelData& low = c.Block("Low");
    LabelFile::Pair(low, ItemCode::kMaterial, StoredPermittivityPair(e1));
    LabelFile::Floats(low, ItemCode::kSecondMaterial, {static_cast<float>(s1), static_cast<float>(s1)});
    LabelData& high = c.Block("High");
    LabelFile::Pair(high, ItemCode::kMaterial, StoredPermittivityPair(e2));
    LabelFile::Floats(high, ItemCode::kSecondMaterial, {static_cast<float>(s2), static_cast<float>(s2)});
    LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    LabelFile::Floats(c.Edge("Plate"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
    const AcResults r = SolveAc(c);
    EXPECT_LT(r.MaxError(exact) / U, 1e-6) << "h = " << h;
  }
}

TEST(AcConduction, LossyCoaxAdmittancePerUnitLength) {
  const double r1 = 0.002, r2 = 0.008, U = 10, f = 1e5, sigma = 1e-4, epsr = 3;
  const double w = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const Complex y(sigma, w * epsr * kEps0);
  const Complex Y = 2 * kPi * y / std::log(r2 / r1);
  double errors[2];
  const float sizes[2] = {0.0008f, 0.0004f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("coax", 8);
    UseEddySolver(c, static_cast<float>(f));
    c.model.Circle(0, 0, r1, sizes[i] / 2);
    c.model.Circle(0, 0, r2, sizes[i]);
    c.model.LabelArea({0, (r1 + r2) / 2}, "Dielectric");
    c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r1) < 1e-6; }, "Inner");
    c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r2) < 1e-6; }, "Outer");
    LabelData& d = c.Block("Dielectric");
    LabelFile::Pair(d, ItemCode::kMaterial, StoredPermittivityPair(epsr));
    LabelFile::Floats(d, ItemCode::kSecondMaterial, {static_cast<float>(sigma), static_cast<float>(sigma)});
    LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcResults r = SolveAc(c);
    // The current per unit length from the least-squares slope of V over ln r of the inner
    // nodes: I = -y 2 pi dV/dln r, Y = I / U.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (std::size_t k = 0; k < r.points.size(); ++k) {
      if (!r.inUse[k]) continue;
      const double rr = std::hypot(r.points[k].x, r.points[k].y);
      const double lx = std::log(rr), v = r.layer.re[k];
      sx += lx, sy += v, sxx += lx * lx, sxy += lx * v, n += 1;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const Complex measured = -y * 2.0 * kPi * slope / U;
    errors[i] = std::abs(measured - Y) / std::abs(Y);
  }
  std::printf("coax admittance: relative errors %.3g, %.3g\n", errors[0], errors[1]);
  // The nodal values of the plain coax are nearly exact; both meshes give the admittance closely.
  EXPECT_LT(errors[0], 1e-3);
  EXPECT_LT(errors[1], 1e-3);
}

/// Bessel functions of the first kind, orders 0 and 1, of a complex argument by their series.
Complex BesselJ(int n, Complex z) {
  Complex term = 1, sum = 0;
  for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
  for (int m = 0; m < 80; ++m) {
    sum += term;
    term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
  }
  return sum;
}

TEST(AcMagnetics, RoundWireWithATotalCurrent) {
  const double a = 0.005, R = 3 * a, sigma = 5.8e7, I = 1;
  const double Rdc = 1 / (sigma * kPi * a * a);
  struct Case {
    double frequency;
    double size[2];
  };
  for (const double ratio : {0.1, 3.0}) {  // a / delta
    // delta = a / ratio  ->  omega = 2 / (mu0 sigma delta^2)
    const double delta = a / ratio;
    const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
    const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
    const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * sigma / 2);
    const Complex Zi = k * BesselJ(0, k * a) / (2 * kPi * a * sigma * BesselJ(1, k * a));
    const double Lext = kMu0 / (2 * kPi) * std::log(R / a);
    double errors[2];
    const float sizes[2] = {static_cast<float>(a / 6), static_cast<float>(a / 12)};
    for (int i = 0; i < 2; ++i) {
      SolverCase c("wire", 6);
      UseEddySolver(c, static_cast<float>(f));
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
      const AcResults r = SolveAc(c);
      ASSERT_EQ(r.layer.conductors.size(), 2u);
      // The conductor value is the source density J0: the voltage per length is J0 / sigma.
      const Complex Z = r.Conductor(0) / sigma / I;
      const Complex Zint = Z - Complex(0, omega * Lext);
      const auto& st = SolverSpaceEddy::LastSolveStatistics();
      ASSERT_EQ(st.conductorCurrents.size(), 1u);
      EXPECT_LT(std::abs(st.conductorCurrents[0] - Complex(I, 0)), 1e-6);
      if (ratio < 1) {
        EXPECT_NEAR(Zint.real() / Rdc, 1, 0.02);
        EXPECT_NEAR(Zint.imag() / omega / (kMu0 / (8 * kPi)), 1, 0.05);
      }
      errors[i] = std::abs(Zint - Zi) / std::abs(Zi);
    }
    std::printf("wire a/delta = %.1f: impedance errors %.3g, %.3g (Zi/Rdc = %.4f%+.4fj)\n", ratio, errors[0], errors[1],
                Zi.real() / Rdc, Zi.imag() / Rdc);
    EXPECT_LT(errors[0], 0.05);
    EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
  }
}

TEST(AcMagnetics, WireWrittenInTheStoredUnitsSolvesToTheSkinEffect) {
  // A data file as any writer of the format makes it: the reluctivity 795774.7 m/H of air and
  // copper as plain numbers. A copper wire (a = 2 mm, a / delta = 3) carrying 1 A: its AC
  // resistance follows the Bessel solution and the conductor carries the given current.
  const double a = 2e-3, R = 3 * a, sigma = 5.8e7, I = 1, delta = a / 3;
  const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * sigma / 2);
  const double ratio = (k * a * BesselJ(0, k * a) / (2.0 * BesselJ(1, k * a))).real();
  SolverCase c("wire-stored", 6);
  UseEddySolver(c, static_cast<float>(f));
  c.model.Circle(0, 0, a, static_cast<float>(a / 12));
  c.model.Circle(0, 0, R, static_cast<float>(a / 6));
  c.model.LabelArea({0, 0}, "Copper");
  c.model.LabelArea({0, 2 * a}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
  LabelData& cu = c.Block("Copper");
  LabelFile::Floats(cu, ItemCode::kMaterial, {795774.7f, 795774.7f});
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  LabelFile::Floats(cu, ItemCode::kConductorSource, {static_cast<float>(I), 0});
  LabelFile::Floats(c.Block("Air"), ItemCode::kMaterial, {795774.7f, 795774.7f});
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  const AcResults r = SolveAc(c);
  ASSERT_EQ(r.layer.conductors.size(), 2u);
  const auto& st = SolverSpaceEddy::LastSolveStatistics();
  ASSERT_EQ(st.conductorCurrents.size(), 1u);
  EXPECT_LT(std::abs(st.conductorCurrents[0] - Complex(I, 0)), 1e-6);
  const double Rdc = 1 / (sigma * kPi * a * a);
  EXPECT_NEAR((r.Conductor(0) / sigma / I).real() / Rdc / ratio, 1, 0.02);
}

TEST(AcMagnetics, SeparateVoltageDrivenBlocksAreInSeries) {
  // Two wires of one separate-block label driven by a voltage: a thick one (a = 3 delta) whose
  // current crowds into its skin and a thin one. In series they carry one current and their
  // voltages add up to the given one; at frequency 0 the voltage divides by conductance.
  const double a1 = 0.006, a2 = 0.002, sigma = 5.8e7, U = 1e-3, depth = 2;
  const double delta = a1 / 3;
  const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
  for (const double frequency : {f, 0.0}) {
    SolverCase c("series", 6);
    UseEddySolver(c, static_cast<float>(frequency));
    c.props.zLength = static_cast<float>(depth);
    c.model.Circle(-0.02, 0, a1, static_cast<float>(a1 / 8));
    c.model.Circle(0.02, 0, a2, static_cast<float>(a2 / 4));
    c.model.Circle(0, 0, 0.06, 0.006f);
    c.model.LabelArea({-0.02, 0}, "Coil");
    c.model.LabelArea({0.02, 0}, "Coil");
    c.model.LabelArea({0, 0.04}, "Air");
    c.model.LabelEdges([](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - 0.06) < 1e-6; }, "Far");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::ModeFloats(coil, ItemCode::kAreaSource, 0x2, {static_cast<float>(U), 0});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcResults r = SolveAc(c);
    ASSERT_EQ(r.layer.conductors.size(), 4u);
    const auto& st = SolverSpaceEddy::LastSolveStatistics();
    ASSERT_EQ(st.conductorCurrents.size(), 2u);
    const Complex I1 = st.conductorCurrents[0], I2 = st.conductorCurrents[1];
    EXPECT_GT(std::abs(I1), 0);
    EXPECT_LT(std::abs(I1 - I2) / std::abs(I1), 1e-6) << frequency;
    // The conductor values are the densities sigma u: the voltages per depth add up.
    const Complex u = (r.Conductor(0) + r.Conductor(1)) / sigma;
    EXPECT_LT(std::abs(u - U / depth) / (U / depth), 1e-5) << frequency;
    if (frequency == 0) {
      const double R = (1 / (sigma * kPi * a1 * a1) + 1 / (sigma * kPi * a2 * a2));
      EXPECT_NEAR(std::abs(I1) * R / (U / depth), 1, 0.02);
    } else {
      // The skin raises the thick wire's share of the voltage above its conductance share.
      const double dc = (1 / (a1 * a1)) / (1 / (a1 * a1) + 1 / (a2 * a2));
      EXPECT_GT(std::abs(r.Conductor(0) / sigma) / (U / depth), 1.5 * dc);
    }
  }
}

TEST(AcMagnetics, AxisymmetricRodInAnAxialField) {
  // A long conducting rod (radius a = 2 delta) along the axis in an axial AC field fixed by
  // r A = Psi on the outer cylinder: inside Bz = C J0(k r), r A = C r J1(k r) / k; outside Bz is
  // uniform. The unknown is r A; its nodal values converge with order 2.
  const double sigma = 5.8e7, f = 50, Psi = 1e-6;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const double delta = std::sqrt(2 / (omega * kMu0 * sigma));
  const double a = 2 * delta, b = 1.5 * a, Lz = a;
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * sigma / 2);
  const Complex inner = a * BesselJ(1, k * a) / (k * BesselJ(0, k * a));
  const Complex Bout = Psi / (inner + (b * b - a * a) / 2);
  const auto exact = [&](Point p) -> Complex {
    const double r = p.y;
    if (r <= a) return Bout / BesselJ(0, k * a) * r * BesselJ(1, k * r) / k;
    return Bout * (inner + (r * r - a * a) / 2);
  };
  double errors[2];
  const float sizes[2] = {static_cast<float>(a / 16), static_cast<float>(a / 32)};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("rod", 6, 1);
    UseEddySolver(c, static_cast<float>(f));
    c.model.Polygon({{0, 0}, {Lz, 0}, {Lz, a}, {Lz, b}, {0, b}, {0, a}}, sizes[i]);
    c.model.Edge({0, a}, {Lz, a}, sizes[i]);
    c.model.LabelArea({Lz / 2, a / 2}, "Rod");
    c.model.LabelArea({Lz / 2, (a + b) / 2}, "Air");
    c.model.LabelEdges([&](Point p, Point q) { return OnY(p, q, b); }, "Outer");
    LabelData& rod = c.Block("Rod");
    LabelFile::Pair(rod, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(rod, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {static_cast<float>(Psi), 0, 0, 0});
    const AcResults r = SolveAc(c);
    errors[i] = r.MaxError(exact) / Psi;
  }
  std::printf("axisymmetric rod: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.002);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.7);
}

TEST(AcConduction, TiedEdgeTakesOneValue) {
  // A lossy square between a grounded left side and a driven right side that stop below its
  // top; the top side is tied (a floating electrode along the field): it takes one value, U/2
  // by symmetry. Tied as well to the upper right side, which meets the driven side, the group
  // takes the driven side's value.
  const double U = 10;
  for (const bool touching : {false, true}) {
    SolverCase c("tied", 8);
    UseEddySolver(c, 1e3);
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.8}, {1, 1}, {0, 1}, {0, 0.8}}, 0.05f);
    c.model.LabelArea({0.5, 0.5}, "Body");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0) && std::max(a.y, b.y) < 0.81; }, "Ground");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 1) && std::max(a.y, b.y) < 0.81; }, "Drive");
    c.model.LabelEdges([&](Point a, Point b) { return OnY(a, b, 1) || (touching && OnX(a, b, 1) && std::min(a.y, b.y) > 0.79); },
                       "Float");
    LabelData& body = c.Block("Body");
    LabelFile::Pair(body, ItemCode::kMaterial, StoredPermittivityPair(2));
    LabelFile::Floats(body, ItemCode::kSecondMaterial, {1e-6f, 1e-6f});
    LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    LabelFile::Floats(c.Edge("Drive"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
    LabelFile::Floats(c.Edge("Float"), ItemCode::kEdgeTie, {});
    const AcResults r = SolveAc(c);
    Complex top = 0;
    double spread = 0;
    bool first = true;
    for (std::size_t k = 0; k < r.points.size(); ++k) {
      if (!r.inUse[k] || !Near(r.points[k].y, 1)) continue;
      if (first) top = r.Value(k), first = false;
      spread = std::max(spread, std::abs(r.Value(k) - top));
    }
    ASSERT_FALSE(first);
    EXPECT_LT(spread, 1e-9 * U) << touching;
    if (touching) {
      EXPECT_EQ(top, Complex(U, 0));
    } else {
      EXPECT_NEAR(std::abs(top - U / 2) / U, 0, 0.01);
    }
  }
}

/// A row of cells [k, k+1] x [0, 1] with A = 0 at the top and bottom and a source strip
/// [k + 0.1, k + 0.3] x [0.2, 0.8] (sign (-1)^k when alternating) in each; the sides of the row
/// carry the given edge code (0: none). Returns the solution's values at the probe points of
/// cell 0 (the nearest nodes).
std::vector<Complex> SolveCells(int first, int last, std::uint16_t sides, bool alternating, const std::vector<Point>& probes,
                                float h) {
  SolverCase c("cells", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{double(first), 0}, {double(last), 0}, {double(last), 1}, {double(first), 1}}, h);
  for (int k = first; k < last; ++k) {
    c.model.Polygon({{k + 0.1, 0.2}, {k + 0.3, 0.2}, {k + 0.3, 0.8}, {k + 0.1, 0.8}}, h);
    const bool negative = alternating && (k % 2 != 0);
    c.model.LabelArea({k + 0.2, 0.5}, negative ? "Minus" : "Plus");
  }
  c.model.LabelArea({first + 0.6, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return (Near(a.y, 0) && Near(b.y, 0)) || (Near(a.y, 1) && Near(b.y, 1)); }, "Fixed");
  if (sides != 0)
    c.model.LabelEdges([&](Point a, Point b) { return (OnX(a, b, first) || OnX(a, b, last)); }, "Sides");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelData& plus = c.Block("Plus");
  LabelFile::Pair(plus, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(plus, ItemCode::kSource, {1e5f, 30});
  if (alternating) {
    LabelData& minus = c.Block("Minus");
    LabelFile::Pair(minus, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(minus, ItemCode::kSource, {1e5f, 210});
  }
  LabelFile::Floats(c.Edge("Fixed"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  if (sides != 0) LabelFile::Floats(c.Edge("Sides"), sides, {});
  const AcResults r = SolveAc(c);
  std::vector<Complex> out;
  for (const Point& p : probes) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < r.points.size(); ++i)
      if (r.inUse[i] && std::hypot(r.points[i].x - p.x, r.points[i].y - p.y) < std::hypot(r.points[best].x - p.x, r.points[best].y - p.y))
        best = i;
    out.push_back(r.Value(best));
  }
  return out;
}

TEST(AcMagnetics, MatchedSidesEqualTheUnrolledRow) {
  // One cell with periodic (180) or antiperiodic (181) sides against the middle cell of a row
  // of seven cells (alternating sources for the antiperiodic case), whose far ends are too far
  // away to matter; without the matched sides the cell's field is plainly different.
  const float h = 0.025f;
  const std::vector<Point> probes{{0.2, 0.5}, {0.05, 0.5}, {0.95, 0.5}, {0.6, 0.3}, {0.0, 0.5}, {1.0, 0.5}};
  for (const std::uint16_t code : {std::uint16_t{180}, std::uint16_t{181}}) {
    const bool anti = code == ItemCode::kEdgeAntiperiodic;
    const std::vector<Complex> cell = SolveCells(0, 1, code, anti, probes, h);
    const std::vector<Complex> row = SolveCells(-3, 4, 0, anti, probes, h);
    const std::vector<Complex> free = SolveCells(0, 1, 0, anti, probes, h);
    const double scale = std::abs(row[0]);
    double worst = 0, apart = 0;
    for (std::size_t k = 0; k < probes.size(); ++k) {
      worst = std::max(worst, std::abs(cell[k] - row[k]) / scale);
      apart = std::max(apart, std::abs(free[k] - row[k]) / scale);
    }
    std::printf("matched sides %u: %.3g from the unrolled row (free sides %.3g)\n", code, worst, apart);
    // The two meshes differ: their nearest nodes to a probe lie up to h/2 apart.
    EXPECT_LT(worst, 0.05) << code;
    EXPECT_GT(apart, 0.3) << code;
    // The sides' own values: equal (periodic) or opposite (antiperiodic).
    EXPECT_LT(std::abs(cell[4] - (anti ? -cell[5] : cell[5])) / scale, 1e-9) << code;
  }
}

TEST(AcSolver, FieldNotFixedAtFrequencyZeroEvenWithConductingBlocks) {
  SolverCase c("unfixed", 6);
  UseEddySolver(c, 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Copper");
  LabelData& cu = c.Block("Copper");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {1e7});
  EXPECT_NE(c.Run(), 0u);
  EXPECT_EQ(c.errorMessage, 3041);
  EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
}

}  // namespace
