// The harmonic and stress pictures painted on the recording DC from the examples' results: the
// skin-effect wire's current density at several phases and its amplitude follow the Kelvin-
// function profile through the colour scale, a block below the range is one colour, the field
// lines at the phase + 90 degrees are those at that phase, and the thick cylinder's von Mises
// colours, deformed bore and principal-stress crosses follow Lamé's solution.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

#include "common/problem_kind.h"
#include "platform/gfx/recording_dc.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/gui/tests/hs_examples.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"

namespace {

using namespace kv::post::gui;
using kv::gfx::Primitive;
using Complex = std::complex<double>;

using kv::examples::SkinWireDensity;

/// The whole model on a 500 x 500 device.
HsPicture Fit(const float* bounds, const kv::post::values::PictureSettings& settings) {
  HsPicture p;
  p.settings = settings;
  const float x0 = bounds[0], x1 = bounds[2], y0 = std::min(bounds[1], bounds[3]), y1 = std::max(bounds[1], bounds[3]);
  p.scale = 480.0 / std::max(x1 - x0, y1 - y0);
  p.originX = static_cast<float>(10 - x0 * p.scale);
  p.originY = static_cast<float>(10 - y0 * p.scale);
  p.visible = {x0, y0, x1, y1};
  return p;
}

bool Inside(const std::vector<kv::gfx::PointF>& poly, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto& a = poly[i];
    const auto& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

/// The brush colour of the last polygon drawn over a device point; -1 when none covers it.
long ColourAt(const kv::gfx::RecordingDC& dc, double x, double y) {
  long colour = -1;
  for (const Primitive* p : dc.OfKind(Primitive::Kind::Polygon))
    if (p->state.brush.style == kv::gfx::Brush::Solid && Inside(p->points, x, y)) colour = static_cast<long>(p->state.brush.colour);
  return colour;
}

/// The colour level of a colour of the scale; -1 when it is none of them.
int LevelOf(long colour, int n, const kv::post::picture::ColourScheme& scheme = kv::post::picture::ColourScheme::Colour()) {
  for (int i = 0; i < n; ++i)
    if (static_cast<long>(kv::post::picture::LevelColor(i, n, scheme)) == colour) return i;
  return -1;
}

class HsPaintingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kv::post::gui::testing::SolvedHsExamples();
    DavuZaduzEddy::InstallAcLocalEvaluator();
  }
  kv::post::gui::testing::ProblemWorld world_;
};

TEST_F(HsPaintingTest, SkinEffectCurrentDensityFollowsTheKelvinProfileAtEveryPhase) {
  CProblemDoc* problem = world_.Problem("skin_effect_wire");
  ASSERT_NE(problem, nullptr);
  DavuZaduzEddy::ShowDoc doc;
  doc.Open(*problem);
  const int kind = doc.Kind();
  ASSERT_EQ(kind, KindCode(ProblemKind::AcMagnetics));
  const double metres = kv::post::hs::UnitMetres(doc.Props().lengthUnit);
  const int n = 20;

  // (component, phase): the instantaneous value at three phases and the amplitude.
  struct Case {
    int component;
    double phase;
  };
  for (const Case c : {Case{0, 0}, Case{0, 60}, Case{0, 135}, Case{2, 0}}) {
    SCOPED_TRACE(::testing::Message() << "component " << c.component << " at " << c.phase << " degrees");
    doc.SetPhase(c.phase);
    const int code = DavuZaduzEddy::MakeQuantityCode(8, c.component, kind);
    auto analytic = [&](double r) {
      const Complex j = SkinWireDensity(r);
      return c.component == 2 ? std::abs(j) : j.real() * std::cos(c.phase * std::numbers::pi / 180) +
                                                   j.imag() * std::sin(c.phase * std::numbers::pi / 180);
    };
    // The colour range from the analytic values over the wire, so the bands test the values.
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i <= 100; ++i) lo = std::min(lo, analytic(2e-3 * i / 100)), hi = std::max(hi, analytic(2e-3 * i / 100));
    kv::post::values::PictureSettings s = HarmonicInitialSettings(kind, n);
    s.displayFlags = HsLayers::kColourMap;
    s.colourQuantity = code;
    s.range[static_cast<std::size_t>(code)] = {static_cast<float>(lo), static_cast<float>(hi)};
    const HsPicture p = Fit(doc.Model().Bounds(), s);
    kv::gfx::RecordingDC dc;
    DrawHarmonicPicture(dc, doc, p);
    const kv::post::picture::ColourRange range{n, lo, hi};
    // Along a radius at 30 degrees through the wire.
    int checked = 0;
    for (int i = 1; i < 20; ++i) {
      const double r = 2e-3 * i / 20;
      const double x = r * std::cos(std::numbers::pi / 6) / metres, y = r * std::sin(std::numbers::pi / 6) / metres;
      const kv::gfx::Point at = p.ToLogical(static_cast<float>(x), static_cast<float>(y));
      const int shown = LevelOf(ColourAt(dc, at.x + 0.5, at.y + 0.5), n);
      const int expected = range.Level(analytic(r));
      EXPECT_NEAR(shown, expected, 1) << "at r = " << r * 1e3 << " mm";
      ++checked;
    }
    EXPECT_EQ(checked, 19);
  }
}

TEST_F(HsPaintingTest, ABlockBelowTheRangeIsOneColourAndQuadratureLinesAreTheLinesAtThePhasePlus90) {
  CProblemDoc* problem = world_.Problem("skin_effect_wire");
  ASSERT_NE(problem, nullptr);
  DavuZaduzEddy::ShowDoc doc;
  doc.Open(*problem);
  const int kind = doc.Kind();
  const int code = DavuZaduzEddy::MakeQuantityCode(8, 2, kind);
  kv::post::values::PictureSettings s = HarmonicDefaults(doc, doc.RangeMin().data(), doc.RangeMax().data(), 1, 20);
  s.displayFlags = HsLayers::kColourMap;
  s.colourQuantity = code;
  // Every amplitude of the wire lies below this range: colour 0 alone.
  const float top = doc.RangeMax()[static_cast<std::size_t>(code)];
  s.range[static_cast<std::size_t>(code)] = {2 * top, 3 * top};
  {
    const HsPicture p = Fit(doc.Model().Bounds(), s);
    kv::gfx::RecordingDC dc;
    DrawHarmonicPicture(dc, doc, p);
    std::set<long> colours;
    for (const Primitive* q : dc.OfKind(Primitive::Kind::Polygon)) colours.insert(static_cast<long>(q->state.brush.colour));
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.size(), 1u);
    EXPECT_EQ(*colours.begin(), static_cast<long>(kv::post::picture::LevelColor(0, 20)));
  }
  // Field lines: those of flag 4 at phase 30 lie where those of flag 2 lie at phase 120.
  auto lines = [&](double phase, int flag) {
    doc.SetPhase(phase);
    kv::post::values::PictureSettings t = HarmonicDefaults(doc, doc.RangeMin().data(), doc.RangeMax().data(), 1, 20);
    t.displayFlags = flag;
    t.isolineStep = s.isolineStep > 0 ? s.isolineStep : 1;
    t.firstIsoline = s.firstIsoline;
    HsPicture p = Fit(doc.Model().Bounds(), t);
    kv::gfx::RecordingDC dc;
    DrawHarmonicPicture(dc, doc, p);
    std::vector<std::pair<std::vector<kv::gfx::PointF>, unsigned>> out;
    for (const Primitive* q : dc.OfKind(Primitive::Kind::Line))
      if (q->state.pen.width == 0) out.emplace_back(q->points, q->state.pen.colour);
    return out;
  };
  s.isolineStep = static_cast<float>((doc.RangeMax()[0] - doc.RangeMin()[0]) / 10);
  s.firstIsoline = doc.RangeMin()[0] + s.isolineStep / 2;
  const auto quadrature = lines(30, HsLayers::kIsolinesQuadrature);
  const auto direct = lines(120, HsLayers::kIsolines);
  ASSERT_GT(direct.size(), 20u);
  ASSERT_EQ(quadrature.size(), direct.size());
  for (std::size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(quadrature[i].first, direct[i].first) << i;
  EXPECT_NE(quadrature.front().second, direct.front().second);  // the quadrature pen
}

TEST_F(HsPaintingTest, ThickCylinderColoursDeformationAndCrossesFollowLame) {
  CProblemDoc* problem = world_.Problem("thick_cylinder");
  ASSERT_NE(problem, nullptr);
  DavuZaduzStress::ShowDoc doc;
  doc.Open(*problem);
  const double metres = kv::post::hs::UnitMetres(doc.Props().lengthUnit);
  const double a = 0.1, b = 0.2, pressure = 1e7, nu = 0.3, E = 2e11;
  const double A = pressure * a * a / (b * b - a * a), B = pressure * a * a * b * b / (b * b - a * a);
  auto radial = [&](double r) { return A - B / (r * r); };
  auto hoop = [&](double r) { return A + B / (r * r); };
  auto vonMises = [&](double r) {
    const double s1 = hoop(r), s2 = radial(r), sz = nu * (s1 + s2);
    return std::sqrt(((s1 - s2) * (s1 - s2) + (s2 - sz) * (s2 - sz) + (sz - s1) * (sz - s1)) / 2);
  };
  auto bore = [&](double r) { return (1 + nu) / E * ((1 - 2 * nu) * A * r + B / r); };
  const int n = 20;

  kv::post::values::PictureSettings s =
      StressDefaults(doc, doc.RangeMin().data(), doc.RangeMax().data(), static_cast<float>(b / metres), n);
  s.range[2] = {static_cast<float>(vonMises(b)), static_cast<float>(vonMises(a))};
  s.displayFlags = HsLayers::kColourMap | HsLayers::kDeformedEdges | HsLayers::kCrosses;
  ASSERT_GT(s.gridStep, 0);
  ASSERT_GT(s.deformationScale, 0);
  const HsPicture p = Fit(doc.Model().Bounds(), s);
  kv::gfx::RecordingDC dc, colours;
  DrawStressPicture(dc, doc, p);
  HsPicture onlyColours = p;
  onlyColours.settings.displayFlags = HsLayers::kColourMap;
  DrawStressPicture(colours, doc, onlyColours);

  // Von Mises colours along a radius.
  const kv::post::picture::ColourRange range{n, vonMises(b), vonMises(a)};
  for (int i = 1; i < 10; ++i) {
    const double r = a + (b - a) * i / 10;
    const double x = r * std::cos(std::numbers::pi / 5) / metres, y = r * std::sin(std::numbers::pi / 5) / metres;
    const kv::gfx::Point at = p.ToLogical(static_cast<float>(x), static_cast<float>(y));
    EXPECT_NEAR(LevelOf(ColourAt(colours, at.x + 0.5, at.y + 0.5), n), range.Level(vonMises(r)), 1) << "at r = " << r;
  }

  // The deformed outline passes through the bore's point on the x axis moved by d u(a).
  const double d = static_cast<double>(s.deformationScale) * s.gridStep;
  const kv::gfx::Point moved = p.ToLogical(static_cast<float>(a / metres + d * bore(a) / metres), 0);
  bool found = false;
  const unsigned deformedColour = HsPens::Colour().deformedEdge.colour;
  for (const Primitive* q : dc.OfKind(Primitive::Kind::Line))
    if (q->state.pen.colour == deformedColour)
      for (const kv::gfx::PointF& pt : q->points) found |= std::abs(pt.x - moved.x) <= 2 && std::abs(pt.y - moved.y) <= 2;
  EXPECT_TRUE(found) << "no deformed outline point at " << moved.x << ", " << moved.y;
  // The deformation is visible: the bore moves by 1.5 grid steps at most, well over a pixel.
  EXPECT_GT(d * bore(a) / metres * p.scale, 3);

  // Crosses: at a grid point half-way through the wall the hoop stress pulls (two tension arrows
  // along the hoop direction, tips at P +- h) and the radial stress pushes (compression tips at P).
  const double dd = s.gridStep * s.tensorScale[0];
  const float* bounds = doc.Model().Bounds();
  const float x0 = static_cast<float>(bounds[0] + 1e-5 * s.gridStep), y0 = static_cast<float>(std::min(bounds[1], bounds[3]) + 1e-5 * s.gridStep);
  float px = 0, py = 0;
  double best = DBL_MAX;
  for (int i = 0; i < 200; ++i)
    for (int j = 0; j < 200; ++j) {
      const float x = x0 + static_cast<float>(i) * s.gridStep, y = y0 + static_cast<float>(j) * s.gridStep;
      const double r = std::hypot(x, y) * metres, off = std::abs(r - 0.15) + std::abs(std::atan2(y, x) - std::numbers::pi / 4) * 0.01;
      if (off < best) best = off, px = x, py = y;
    }
  const double r = std::hypot(px, py) * metres, t = std::atan2(py, px);
  const double hh = hoop(r) * 0.5 * dd, hr = radial(r) * 0.5 * dd;
  ASSERT_GT(hh, 0);
  ASSERT_LT(hr, 0);
  const unsigned tension = HsPens::Colour().tension.colour, compression = HsPens::Colour().compression.colour;
  auto tipNear = [&](unsigned colour, double x, double y) {
    const kv::gfx::Point target = p.ToLogical(static_cast<float>(x), static_cast<float>(y));
    for (const Primitive* q : dc.OfKind(Primitive::Kind::Polygon))
      if (q->state.brush.colour == colour && q->points.size() == 4 && std::abs(q->points[2].x - target.x) <= 2 &&
          std::abs(q->points[2].y - target.y) <= 2)
        return true;
    return false;
  };
  EXPECT_TRUE(tipNear(tension, px - hh * std::sin(t), py + hh * std::cos(t)));
  EXPECT_TRUE(tipNear(tension, px + hh * std::sin(t), py - hh * std::cos(t)));
  EXPECT_TRUE(tipNear(compression, px, py));
  EXPECT_FALSE(tipNear(tension, px + hr * std::cos(t), py + hr * std::sin(t)));
}

}  // namespace
