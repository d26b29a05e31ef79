// The drawing of a harmonic contour: arrow sizes by the stroke's length in pen widths, the
// arrow's place at three quarters of a stroke, the arc polyline's step count, exclusive-or on
// screen and copy when printing, and filled closed branches.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/gfx/recording_dc.h"
#include "post/acvaluesview/ac_contour_drawing.h"

namespace {

using namespace DavuZaduzEddy;
namespace gfx = kv::gfx;
constexpr double kPi = std::numbers::pi;

TEST(AcContourDrawing, ArrowSizesByLengthInPenWidths) {
  struct Case {
    double L;
    bool shown;
    double length, width, overlap;
  } cases[] = {
      {40, true, 15, 6, 1},     // longer than 30 pen widths
      {20, true, 10, 6, 1},     // half of it at least 5 pen widths
      {6, true, 3, 4, 1},       // between: the width at least 4 pen widths
      {3, true, 1.5, 4, 0},     // shorter than 4 pen widths: no shaft overlap
      {1.9, false, 0, 0, 0},    // shorter than two pen widths
  };
  for (const Case& c : cases) {
    const ContourArrowSize s = FitContourArrow(c.L, 1);
    EXPECT_EQ(s.shown, c.shown) << c.L;
    EXPECT_DOUBLE_EQ(s.length, c.length) << c.L;
    EXPECT_DOUBLE_EQ(s.width, c.width) << c.L;
    EXPECT_DOUBLE_EQ(s.overlap, c.overlap) << c.L;
  }
  // A hairline pen gives no arrow at all.
  EXPECT_FALSE(FitContourArrow(100, 0).shown);
}

TEST(AcContourDrawing, ArrowsSitAtThreeQuartersOfTheStroke) {
  const ContourArrow a = PlaceStraightArrow({0, 0}, {100, 0}, 1);
  ASSERT_TRUE(a.size.shown);
  EXPECT_DOUBLE_EQ(a.tip.x, 75);
  EXPECT_DOUBLE_EQ(a.base.x, 60);
  EXPECT_DOUBLE_EQ(a.size.width, 6);
  // Shorter than two pen widths: no arrow; the stroke alone.
  EXPECT_FALSE(PlaceStraightArrow({0, 0}, {1.9, 0}, 1).size.shown);
  EXPECT_TRUE(PlaceStraightArrow({0, 0}, {8, 0}, 1).size.shown);
  // A half circle of radius 50 counter-clockwise from (50, 0): the tip at 135 degrees.
  AcContourPart arc;
  arc.start = {50, 0}, arc.end = {-50, 0}, arc.centre = {0, 0}, arc.radius = 50;
  const ContourArrow b = PlaceArcArrow(arc, 1);
  ASSERT_TRUE(b.size.shown);
  EXPECT_NEAR(b.tip.x, 50 * std::cos(0.75 * kPi), 1e-9);
  EXPECT_NEAR(b.tip.y, 50 * std::sin(0.75 * kPi), 1e-9);
  EXPECT_LT(b.direction.x, 0);  // heading on round, to the left and down
  EXPECT_LT(b.direction.y, 0);
  arc.clockwise = true;
  arc.end = {-50, 0};
  const ContourArrow c = PlaceArcArrow(arc, 1);
  EXPECT_NEAR(c.tip.y, -50 * std::sin(0.75 * kPi), 1e-9);
}

TEST(AcContourDrawing, ArcPolylineStepsFollowThePixelRadius) {
  // R = 12 pixels: step 1/5 radian; a quarter turn takes floor(pi/2 x 5) = 7 steps.
  const std::vector<Vec2> q = ArcPolyline({12, 0}, {0, 12}, {0, 0}, false, 1);
  ASSERT_EQ(q.size(), 7u + 2u);
  EXPECT_EQ(q.back().x, 0);
  EXPECT_EQ(q.back().y, 12);
  for (const Vec2& p : q) EXPECT_NEAR(std::hypot(p.x, p.y), 12, 1e-9);
  // Clockwise the other way round: three quarters of a turn.
  EXPECT_EQ(ArcPolyline({12, 0}, {0, 12}, {0, 0}, true, 1).size(), static_cast<std::size_t>(1.5 * kPi * 5) + 2);
  // A whole circle when the ends coincide.
  EXPECT_EQ(ArcPolyline({12, 0}, {12, 0}, {0, 0}, false, 1).size(), static_cast<std::size_t>(2 * kPi * 5) + 2);
}

TEST(AcContourDrawing, ExclusiveOrOnScreenCopyWhenPrintingAndFilledRegions) {
  AcContour open;
  open.AddPart({0, 0}, {}, {100, 0}, {}, 0);
  open.Update(0.5);
  const gfx::Pen pen{gfx::Pen::Solid, 2, gfx::RGB(200, 0, 0)};
  const ContourMapping m{1, 10, 10};
  for (const bool printing : {false, true}) {
    gfx::RecordingDC dc({96, 96, 200, 200}, printing);
    DrawAcContour(dc, open, m, pen);
    const auto lines = dc.OfKind(gfx::Primitive::Kind::Line);
    const auto polygons = dc.OfKind(gfx::Primitive::Kind::Polygon);
    ASSERT_EQ(polygons.size(), 1u) << printing;  // the arrow head
    EXPECT_EQ(polygons[0]->points.size(), 4u);
    ASSERT_GE(lines.size(), 2u);
    for (const auto* l : lines) EXPECT_EQ(l->state.rop2, printing ? gfx::Rop2::CopyPen : gfx::Rop2::XorPen) << printing;
    // The DC's own state comes back.
    EXPECT_EQ(dc.GetROP2(), gfx::Rop2::CopyPen);
  }
  // A closed square of positive area is one filled region; clockwise it is stroked.
  AcContour square;
  square.AddPart({0, 0}, {}, {50, 0}, {}, 0);
  square.AddPart({50, 0}, {}, {50, 50}, {}, 0);
  square.AddPart({50, 50}, {}, {0, 50}, {}, 0);
  square.AddPart({0, 50}, {}, {0, 0}, {}, 0);
  square.Update(0.5);
  gfx::RecordingDC filled;
  DrawAcContour(filled, square, m, pen);
  ASSERT_EQ(filled.OfKind(gfx::Primitive::Kind::Polygon).size(), 1u);
  EXPECT_TRUE(filled.OfKind(gfx::Primitive::Kind::Line).empty());
  square.Reverse();
  gfx::RecordingDC stroked;
  DrawAcContour(stroked, square, m, pen);
  EXPECT_EQ(stroked.OfKind(gfx::Primitive::Kind::Polygon).size(), 4u);  // four arrows
}

TEST(AcContourDrawing, AChainOfModelEdgesIsOneStrokeWithOneArrow) {
  // Three parts along model edges, one chain from (0, 0) to (120, 0); drawn parts each alone.
  auto line = [](bool edges) {
    AcContour k;
    for (int i = 0; i < 3; ++i) {
      AcContourPart& p = k.AddPart({40.0 * i, 0}, {}, {40.0 * (i + 1), 0}, {}, 0);
      if (!edges) continue;
      p.edgeEnd = 2 * i, p.chainStart = i == 0, p.chainEnd = i == 2;
    }
    k.Update(0.5);
    return k;
  };
  const gfx::Pen pen{gfx::Pen::Solid, 2, gfx::RGB(200, 0, 0)};
  const ContourMapping m{1, 10, 10};
  const std::vector<AcContourPart> strokes = ContourStrokes(line(true).Branches().front());
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].start.x, 0);
  EXPECT_EQ(strokes[0].end.x, 120);
  for (const auto& [edges, arrows] : {std::pair{true, 1u}, std::pair{false, 3u}}) {
    gfx::RecordingDC dc;
    DrawAcContour(dc, line(edges), m, pen);
    EXPECT_EQ(dc.OfKind(gfx::Primitive::Kind::Polygon).size(), arrows) << edges;
  }
}

}  // namespace
