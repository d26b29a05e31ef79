// Local values of the harmonic results: the forms of a complex scalar and of a rotating
// vector, the directional codes, polar components, and every kind 6 density of the thick slab
// against its skin-depth solution (real, imaginary, amplitude and phase forms), and the kind 8
// current and power densities of the lossy coax.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/tests/ac_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace ac_values_testing;
using DavuZaduzEddy::AcEvaluator;
using DavuZaduzEddy::AcPoint;
using DavuZaduzEddy::MakeQuantityCode;
using DavuZaduzEddy::Phasor;
using DavuZaduzEddy::ShowDoc;
using DavuZaduzEddy::Vec2;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;
constexpr double kEps0 = kv::physics::kEpsilon0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }
bool OnX(Point a, Point b, double v) { return Near(a.x, v) && Near(b.x, v); }

struct Slab {
  static constexpr double sigma = 5.8e7, f = 50, A0 = 1e-3;
  double omega, delta, L, H;
  Phasor k;
  std::unique_ptr<SolverCase> c;
  std::unique_ptr<Solved> s;
  Slab() {
    omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
    delta = std::sqrt(2 / (omega * kMu0 * sigma));
    L = 8 * delta, H = delta;
    k = Phasor(1, 1) / delta;
    c = std::make_unique<SolverCase>("acv-slab", 6);
    UseEddySolver(*c, f);
    c->model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, static_cast<float>(delta / 16));
    c->model.LabelArea({L / 2, H / 2}, "Copper");
    c->model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
    c->model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
    LabelData& cu = c->Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::Floats(c->Edge("Driven"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0, 0});
    LabelFile::Floats(c->Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    s = std::make_unique<Solved>(*c);
  }
  Phasor A(double x) const { return A0 * std::sinh(k * (L - x)) / std::sinh(k * L); }
  Phasor By(double x) const { return A0 * k * std::cosh(k * (L - x)) / std::sinh(k * L); }
};

Slab& TheSlab() {
  static Slab slab;
  return slab;
}

double At(const AcEvaluator& e, int q, int c, int block, const AcPoint& p, Vec2 d = {}) {
  return e.LocalValue(MakeQuantityCode(q, c, e.Kind()), block, p, d);
}

TEST(AcLocalValues, ScalarAndVectorFormsWithDirections) {
  Slab& slab = TheSlab();
  const AcEvaluator e(slab.s->doc);
  AcPoint p;
  p.potential = {3, 4};
  // A complex scalar 3 + 4j: instantaneous, RMS (by the fixed factor) and amplitude.
  EXPECT_DOUBLE_EQ(At(e, 0, 0, -1, p), 3);
  EXPECT_NEAR(At(e, 0, 1, -1, p), 3.5355339059325, 1e-12);
  EXPECT_DOUBLE_EQ(At(e, 0, 2, -1, p), 5);
  // A circularly polarised flux density: magnitude 1 at every instant, RMS 1, peak 1.
  p.fx = {1, 0}, p.fy = {0, 1};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(e, 2, c, -1, p), c == 1 ? std::sqrt(2.0) * 0.7071067811865 : 1.0, 1e-6) << c;
  const Vec2 peak = DavuZaduzEddy::PeakVector({Phasor(1, 0), Phasor(0, 1)});
  EXPECT_DOUBLE_EQ(peak.x, 1);
  EXPECT_DOUBLE_EQ(peak.y, 0);
  // An elliptic vector's peak is its major semi-axis.
  const Vec2 major = DavuZaduzEddy::PeakVector({Phasor(0, 1), Phasor(2, 0)});
  EXPECT_NEAR(std::hypot(major.x, major.y), 2, 1e-12);
  // Normal d = (0, 1): code 22 is B.d = By, 23 is B along n = (-1, 0).
  p.fx = {2, 0}, p.fy = {5, 0};
  EXPECT_DOUBLE_EQ(At(e, 22, 0, -1, p, {0, 1}), 5);
  EXPECT_DOUBLE_EQ(At(e, 23, 0, -1, p, {0, 1}), -2);
  // Without a material record the reluctivity of vacuum: H = B / mu0, relative permeability 1.
  EXPECT_NEAR(At(e, 6, 0, -1, p), 2 / kMu0, 1e-6 * 2 / kMu0);
  EXPECT_NEAR(At(e, 20, 0, -1, p), 1, 1e-9);
  // Power vectors have no peak magnitude.
  EXPECT_EQ(At(e, 13, 2, -1, p), 0);
  EXPECT_EQ(At(e, 16, 2, -1, p), 0);
  // Codes without a formula give 0.
  EXPECT_EQ(e.LocalValue(200, -1, p), 0);
}

TEST(AcLocalValues, ThickSlabDensitiesAgainstTheSkinDepthSolution) {
  Slab& slab = TheSlab();
  ShowDoc& doc = slab.s->doc;
  const double w = slab.omega, sigma = slab.sigma;
  const double bScale = std::abs(slab.By(0)), jScale = w * sigma * slab.A0;
  for (double phase : {0.0, 90.0, 37.0}) {
    doc.SetPhase(phase);
    const AcEvaluator e(doc);
    const double cp = std::cos(phase * kPi / 180), sp = std::sin(phase * kPi / 180);
    auto inst = [&](Phasor z) { return z.real() * cp + z.imag() * sp; };
    for (double x : {0.7 * slab.delta, 1.9 * slab.delta, 3.3 * slab.delta}) {
      const double y = 0.4 * slab.H;
      int block = -1;
      const auto values = e.EvaluateAt(x, y, &block);
      ASSERT_GE(block, 0);
      const kv::post::hs::Location at = doc.Model().Locate(x, y);
      const AcPoint p = doc.PointAt(at, x, y);
      const Phasor A = slab.A(x), By = slab.By(x), J = Phasor(0, -w * sigma) * A, Hy = By / kMu0;
      const Phasor E = J / sigma;
      // The table holds the same values as the single evaluations.
      for (int code = 0; code < 60; ++code)
        EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(code)], static_cast<float>(e.LocalValue(code, block, p))) << code;
      EXPECT_NEAR(At(e, 0, 0, block, p), inst(A), 0.01 * slab.A0);
      EXPECT_NEAR(At(e, 4, 0, block, p), inst(By), 0.04 * bScale);
      EXPECT_NEAR(At(e, 7, 2, block, p), std::abs(Hy), 0.04 * bScale / kMu0);
      EXPECT_NEAR(At(e, 10, 0, block, p), inst(J), 0.01 * jScale);
      EXPECT_NEAR(At(e, 8, 1, block, p), std::abs(J) * 0.7071067811865, 0.01 * jScale);
      // Joule loss: instantaneous J(t)^2 / sigma, mean |J|^2 / 2 sigma, peak |J|^2 / sigma.
      const double lossScale = jScale * jScale / sigma;
      EXPECT_NEAR(At(e, 11, 0, block, p), inst(J) * inst(J) / sigma, 0.03 * lossScale);
      EXPECT_NEAR(At(e, 11, 1, block, p), std::norm(J) / (2 * sigma), 0.03 * lossScale);
      EXPECT_NEAR(At(e, 11, 2, block, p), std::norm(J) / sigma, 0.03 * lossScale);
      // Magnetic energy: mean |B|^2 / 4 mu0, instantaneous B(t)^2 / 2 mu0.
      const double wScale = bScale * bScale / kMu0;
      EXPECT_NEAR(At(e, 12, 1, block, p), std::norm(By) / (4 * kMu0), 0.06 * wScale / 4);
      EXPECT_NEAR(At(e, 12, 0, block, p), inst(By) * inst(By) / (2 * kMu0), 0.06 * wScale / 2);
      // Poynting vector into the slab, S = E x H: Sx = -Ez Hy; mean -Re(E conj Hy) / 2.
      const double sScale = std::abs(E * Hy) + 1e-30;
      const double sMax = jScale / sigma * bScale / kMu0;
      EXPECT_NEAR(At(e, 14, 1, block, p), -0.5 * (E * std::conj(Hy)).real(), 0.05 * sMax) << sScale;
      EXPECT_NEAR(At(e, 14, 0, block, p), -inst(E) * inst(Hy), 0.05 * sMax);
      // Lorentz force density J x B: Fx = -Jz By.
      EXPECT_NEAR(At(e, 17, 1, block, p), -0.5 * (J * std::conj(By)).real(), 0.05 * jScale * bScale);
      EXPECT_FLOAT_EQ(static_cast<float>(At(e, 19, 0, block, p)), static_cast<float>(sigma));
      EXPECT_NEAR(At(e, 20, 0, block, p), 1, 1e-6);
    }
  }
  doc.SetPhase(0);
}

TEST(AcLocalValues, InstalledInTheDocumentForValuesAndRanges) {
  Slab& slab = TheSlab();
  ShowDoc& doc = slab.s->doc;
  const std::size_t energy = static_cast<std::size_t>(MakeQuantityCode(12, 1, 6));
  const std::size_t poynting = static_cast<std::size_t>(MakeQuantityCode(14, 1, 6));
  const DavuZaduzEddy::PointEvaluator previous = DavuZaduzEddy::InstallAcLocalEvaluator();
  doc.SetPhase(0);  // recomputes the ranges
  const double x = 1.9 * slab.delta, y = 0.4 * slab.H;
  const auto v = doc.EvaluateAtPoint(x, y);
  const AcEvaluator e(doc);
  const auto w = e.EvaluateAt(x, y);
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], w[i]) << i;
  EXPECT_GT(v[energy], 0);
  EXPECT_GT(doc.RangeMax()[energy], 0);
  EXPECT_GT(doc.RangeMax()[poynting], 0);
  DavuZaduzEddy::SetPointEvaluator(previous);
  doc.SetPhase(0);
  EXPECT_EQ(doc.EvaluateAtPoint(x, y)[energy], 0);  // the document's own values leave it out
}

TEST(AcLocalValues, RangesAtANewPhaseEqualAFullComputation) {
  Slab& slab = TheSlab();
  ShowDoc& doc = slab.s->doc;
  const DavuZaduzEddy::PointEvaluator previous = DavuZaduzEddy::InstallAcLocalEvaluator();
  const std::size_t potential = static_cast<std::size_t>(MakeQuantityCode(0, 0, 6));
  const std::size_t rms = static_cast<std::size_t>(MakeQuantityCode(0, 1, 6));
  doc.SetPhase(0);
  const float atZero = doc.RangeMax()[potential];
  // Only the values at the phase follow a phase change, when first asked for.
  doc.SetPhase(137);
  const auto lo = doc.RangeMin(), hi = doc.RangeMax();
  std::vector<DavuZaduzEddy::LocalValues> blockLo, blockHi;
  for (std::size_t b = 0; b < doc.Model().Mesh().blocks.size(); ++b) {
    if (!doc.Model().Active(b)) continue;
    blockLo.push_back(doc.BlockMin(b));
    blockHi.push_back(doc.BlockMax(b));
  }
  EXPECT_NE(hi[potential], atZero);
  // The same evaluator installed again: every range is computed afresh, to the same values.
  DavuZaduzEddy::InstallAcLocalEvaluator();
  for (std::size_t j = 0; j < lo.size(); ++j) {
    EXPECT_EQ(doc.RangeMin()[j], lo[j]) << j;
    EXPECT_EQ(doc.RangeMax()[j], hi[j]) << j;
  }
  std::size_t k = 0;
  for (std::size_t b = 0; b < doc.Model().Mesh().blocks.size(); ++b) {
    if (!doc.Model().Active(b)) continue;
    EXPECT_EQ(doc.BlockMin(b), blockLo[k]) << b;
    EXPECT_EQ(doc.BlockMax(b), blockHi[k]) << b;
    ++k;
  }
  EXPECT_GT(hi[rms], 0);
  DavuZaduzEddy::SetPointEvaluator(previous);
  doc.SetPhase(0);
}

TEST(AcLocalValues, NoNaNAtZeroFrequencyOrOutsideMaterial) {
  Slab& slab = TheSlab();
  ProblemProps& props = const_cast<ProblemProps&>(slab.s->doc.Props());
  const float f = props.frequency;
  for (int geometry : {0, 1})
  for (float frequency : {0.0f, f}) {
    props.frequency = frequency;
    props.geometryClass = geometry;
    const AcEvaluator e(slab.s->doc);
    for (int block : {-1, slab.s->doc.Model().FindBlockAt(slab.L / 2, slab.H / 2)})
      for (double x : {0.0, 0.3 * slab.delta, slab.L}) {
        AcPoint p;
        p.x = static_cast<float>(x), p.y = 0;  // y = 0: on the axis if it were axisymmetric
        p.potential = {1e-3f, 0}, p.fx = {0, 0}, p.fy = {0, 0};
        for (int code = 0; code < 90; ++code) {
          const double v = e.LocalValue(code, block, p, {0, 1});
          EXPECT_TRUE(std::isfinite(v)) << code << " f " << frequency << " block " << block;
        }
      }
  }
  props.frequency = f;
  props.geometryClass = 0;
}

TEST(AcLocalValues, PolarComponentsTurnAtThePoint) {
  Slab& slab = TheSlab();
  ProblemProps& props = const_cast<ProblemProps&>(slab.s->doc.Props());
  const std::int32_t flags = props.flags;
  props.flags |= ProblemFlags::kPolar;
  const AcEvaluator e(slab.s->doc);
  AcPoint p;
  p.fx = {2, 0}, p.fy = {5, 0};
  p.x = 0, p.y = 1;  // on the positive y axis: r along y, theta along -x
  EXPECT_DOUBLE_EQ(At(e, 3, 0, -1, p), 5);
  EXPECT_DOUBLE_EQ(At(e, 4, 0, -1, p), -2);
  p.y = 0;  // at the origin the Cartesian components stay
  EXPECT_DOUBLE_EQ(At(e, 3, 0, -1, p), 2);
  EXPECT_DOUBLE_EQ(At(e, 4, 0, -1, p), 5);
  props.flags = flags;
}

TEST(AcLocalValues, LossyCoaxCurrentAndPowerDensities) {
  const double r1 = 0.002, r2 = 0.008, U = 10, f = 1e5, sigma = 1e-4, epsr = 3;
  SolverCase c("acv-coax", 8);
  UseEddySolver(c, f);
  c.model.Circle(0, 0, r1, 0.0002f);
  c.model.Circle(0, 0, r2, 0.0004f);
  c.model.LabelArea({0, (r1 + r2) / 2}, "Dielectric");
  c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r1) < 1e-6; }, "Inner");
  c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r2) < 1e-6; }, "Outer");
  LabelData& d = c.Block("Dielectric");
  LabelFile::Pair(d, ItemCode::kMaterial, StoredPermittivityPair(epsr));
  LabelFile::Floats(d, ItemCode::kSecondMaterial, {static_cast<float>(sigma), static_cast<float>(sigma)});
  LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  const AcEvaluator e(s.doc);
  const double w = e.Omega(), eps = epsr * kEps0;
  const double scale = U / (r1 * std::log(r2 / r1));
  for (Point pt : {Point{0.004, 0.001}, Point{-0.003, 0.005}}) {
    int block = -1;
    e.EvaluateAt(pt.x, pt.y, &block);
    ASSERT_GE(block, 0);
    const AcPoint p = s.doc.PointAt(s.doc.Model().Locate(pt.x, pt.y), pt.x, pt.y);
    const double r = std::hypot(pt.x, pt.y), E = U / (r * std::log(r2 / r1));
    EXPECT_NEAR(At(e, 5, 2, block, p), eps * E, 0.02 * eps * scale);       // |D|
    EXPECT_NEAR(At(e, 11, 2, block, p), w * eps * E, 0.02 * w * eps * scale);  // |Jd|
    EXPECT_NEAR(At(e, 14, 2, block, p), std::hypot(sigma, w * eps) * E, 0.02 * std::hypot(sigma, w * eps) * scale);
    // Mean powers: the conduction part sigma E^2 / 2, the displacement part none.
    EXPECT_NEAR(At(e, 17, 1, block, p), sigma * E * E / 2, 0.05 * sigma * scale * scale / 2);
    EXPECT_NEAR(At(e, 18, 1, block, p), 0, 1e-3 * w * eps * scale * scale);
    EXPECT_NEAR(At(e, 18, 2, block, p), w * eps * E * E / 2, 0.05 * w * eps * scale * scale / 2);
    EXPECT_NEAR(At(e, 1, 1, block, p), sigma * E * E / 2, 0.05 * sigma * scale * scale / 2);
    EXPECT_NEAR(At(e, 20, 0, block, p), epsr, 1e-5);
    EXPECT_FLOAT_EQ(static_cast<float>(At(e, 19, 0, block, p)), static_cast<float>(sigma));
    EXPECT_EQ(At(e, 21, 0, block, p), 0);
  }
  // Outside the meshed region nothing has a value.
  EXPECT_EQ(e.EvaluateAt(1, 1)[0], FLT_MAX);
}

}  // namespace
