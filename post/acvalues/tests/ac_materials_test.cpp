// Material values of nonlinear labels: a conductor slab whose label gives its permeability as a
// B-H curve, solved by the nonlinear AC solver; the evaluator takes H = curve(|B|) / |B| * B.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "data/records/label_records.h"
#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/tests/ac_fixture.h"
#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"
#include "kit/format/temperature_units.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace ac_values_testing;
using DavuZaduzEddy::AcEvaluator;
using DavuZaduzEddy::AcPoint;
using DavuZaduzEddy::CVector;
using DavuZaduzEddy::MakeQuantityCode;
using DavuZaduzEddy::Phasor;

// Checks the material values that the evaluator reports for nonlinear labels against values worked
// out by hand from the same curves. Each test builds a thin slab with the potential fixed at both
// ends, solves it, and queries the result through AcEvaluator. The first two tests share CurveSlab
// and vary only the B-H curve and the drive; the last builds its own case, because there the curve
// describes conductivity over temperature.
constexpr double kMu0 = kv::physics::kMu0;

// Packs a curve as one label item: the segment count in the first two bytes, zeros up to byte 18,
// then the raw segments. The item code is 0 with the curve and table tags set.
void CurveItem(LabelData& label, const std::vector<CurveSegment>& segments) {
  std::vector<std::uint8_t> payload(18 + segments.size() * sizeof(CurveSegment), 0);
  const std::uint16_t n = static_cast<std::uint16_t>(segments.size());
  std::memcpy(payload.data(), &n, 2);
  std::memcpy(payload.data() + 18, segments.data(), segments.size() * sizeof(CurveSegment));
  label.AddItem(payload.data(), static_cast<std::uint16_t>(0 | kTagCurve | kTagTable), payload.size());
}

// Both ends must lie on the line, so the slab's horizontal edges, which touch it with one end
// only, are not labelled.
bool OnX(Point a, Point b, double v) { return std::fabs(a.x - v) < 1e-7 && std::fabs(b.x - v) < 1e-7; }

// The potential falls from a0 at x = 0 to zero at x = L, so the flux runs mainly along y with a
// mean of a0 / L: 1e-4 over 0.02 m gives 0.005 T. The solved state is declared after the case and
// is therefore destroyed before it.
struct CurveSlab {
  std::unique_ptr<SolverCase> c;
  std::unique_ptr<Solved> s;
  CurveSlab(const std::vector<CurveSegment>& curve, double a0) {
    const double L = 0.02, H = 0.004;
    c = std::make_unique<SolverCase>("acv-curve", 6);
    c->props.frequency = 50;
    c->solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddyNL::SolveProblem(p, d); };
    c->model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, 0.001f);
    c->model.LabelArea({L / 2, H / 2}, "Iron");
    c->model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
    c->model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
    LabelData& iron = c->Block("Iron");
    CurveItem(iron, curve);
    LabelFile::Floats(iron, ItemCode::kSecondMaterial, {1e6f});
    LabelFile::Floats(c->Edge("Driven"), ItemCode::kEdgeFixed, {static_cast<float>(a0), 0, 0, 0});
    LabelFile::Floats(c->Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    // Comes last because the solver choice, geometry and labels must all be in place by then.
    s = std::make_unique<Solved>(*c);
  }
};

TEST(AcMaterialValues, LinearCurveGivesItsPermeability) {
  const float nu = static_cast<float>(1 / (kMu0 * 1000));
  // With a single segment through the origin, H / B equals nu at every flux density, so the
  // expected 1000 does not depend on the position or the drive.
  CurveSlab slab({{0, 0, nu, 0, 0}}, 1e-4);
  const AcEvaluator e(slab.s->doc);
  for (double x : {0.002, 0.009, 0.015}) {
    int block = -1;
    const auto values = e.EvaluateAt(x, 0.002, &block);
    ASSERT_GE(block, 0);
    EXPECT_NEAR(values[static_cast<std::size_t>(MakeQuantityCode(20, 0, 6))], 1000, 0.5) << x;
  }
}

TEST(AcMaterialValues, SaturatingCurveAtTheLocalFluxDensity) {
  // H = nu0 B up to 0.5 T, then ten times steeper.
  const float nu = static_cast<float>(1 / (kMu0 * 2000));
  // The second segment starts at H = 0.5 nu, where the first one ends, which keeps the curve
  // continuous at the knee.
  CurveSlab slab({{0, 0, nu, 0, 0}, {0.5f, 0.5f * nu, 10 * nu, 0, 0}}, 2e-3);
  const DavuZaduzEddy::ShowDoc& doc = slab.s->doc;
  const AcEvaluator e(doc);
  int saturated = 0;
  // The mean flux density is only 2e-3 / 0.02 = 0.1 T; eddy currents crowd the flux towards the
  // driven edge, so the samples start close to it.
  for (double x : {0.0005, 0.002, 0.006, 0.012}) {
    const AcPoint p = doc.PointAt(doc.Model().Locate(x, 0.002), x, 0.002);
    int block = -1;
    e.EvaluateAt(x, 0.002, &block);
    ASSERT_GE(block, 0);
    const CVector b{Phasor(p.fx), Phasor(p.fy)};
    // The curve is entered with the magnitude over both complex components, not with a single
    // component or a real part.
    const double bm = std::sqrt(std::norm(b.x) + std::norm(b.y));
    ASSERT_GT(bm, 0);
    // Secant ratio H / B, not the local slope. At 0.8 T it is (0.5 + 10 * 0.3) nu / 0.8 = 4.375
    // nu, a relative permeability of about 457 instead of 2000.
    const double expected = bm < 0.5 ? nu : (0.5 * nu + 10 * nu * (bm - 0.5)) / bm;
    if (bm > 0.5) ++saturated;
    const auto [m1, m2] = e.MaterialValuesAt(block, p, b);
    EXPECT_NEAR(m1, expected, 1e-6 * expected) << x;
    EXPECT_EQ(m1, m2);
    const CVector h = e.FluxVectorAt(block, p, b);
    // The tolerance scales with the whole magnitude, so it stays meaningful where the y component
    // is small.
    EXPECT_NEAR(std::abs(h.y), expected * std::abs(b.y), 1e-6 * expected * bm);
    EXPECT_NEAR(e.LocalValue(MakeQuantityCode(20, 0, 6), block, p), 1 / (kMu0 * expected), 1e-3 / (kMu0 * expected));
  }
  // Without a sample beyond the knee, the loop would only have exercised the linear segment.
  EXPECT_GT(saturated, 0);
  // No field, no curve ratio: both values fall back to 1.
  int block = -1;
  // Called just to obtain a valid block index; the values are ignored.
  e.EvaluateAt(0.01, 0.002, &block);
  const auto [z1, z2] = e.MaterialValuesAt(block, AcPoint{}, CVector{});
  EXPECT_EQ(z1, 1.0);
  EXPECT_EQ(z2, 1.0);
}

}  // namespace

namespace {

// A conductor whose conductivity is a curve of temperature, at its label's temperature.
TEST(AcMaterialValues, ConductivityAndTemperatureOfTheLabel) {
  const double L = 0.02, H = 0.004;
  SolverCase c("acv-temp", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, 0.001f);
  c.model.LabelArea({L / 2, H / 2}, "Hot");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
  c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
  LabelData& hot = c.Block("Hot");
  LabelFile::Pair(hot, ItemCode::kMaterial, StoredReluctivityPair(1));
  // sigma(T) = 6e7 - 1e5 (T - 300) (one linear segment from 300 K).
  std::vector<std::uint8_t> payload(18 + sizeof(CurveSegment), 0);
  const std::uint16_t n = 1;
  const CurveSegment seg{300, 6e7f, -1e5f, 0, 0};
  std::memcpy(payload.data(), &n, 2);
  std::memcpy(payload.data() + 18, &seg, sizeof seg);
  // Same byte layout as in CurveItem, written out here because that helper fixes the item code at
  // 0 and this curve goes under 51.
  hot.AddItem(payload.data(), static_cast<std::uint16_t>(51 | kTagCurve | kTagTable), payload.size());
  LabelFile::Floats(hot, ItemCode::kTemperature, {400});
  LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {1e-4f, 0, 0, 0});
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  const AcEvaluator e(s.doc);
  int block = -1;
  const auto values = e.EvaluateAt(0.005, 0.002, &block);
  ASSERT_GE(block, 0);
  // At 400 K the curve gives 6e7 - 1e5 * (400 - 300) = 5e7.
  EXPECT_NEAR(values[static_cast<std::size_t>(MakeQuantityCode(19, 0, 6))], 5e7, 1e3);
  // Temperature is reported in display units, so the stored 400 is converted before comparing.
  EXPECT_NEAR(values[static_cast<std::size_t>(MakeQuantityCode(21, 0, 6))], TemperatureToDisplay(400), 1e-3);
}

}  // namespace
