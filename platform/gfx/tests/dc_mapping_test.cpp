/*
 * Checks DC's coordinate algebra by drawing on a RecordingDC and comparing the recorded device
 * primitives, or the returned points and boxes, with values worked out by hand. Most tests set a
 * mapping first, often a y-up one with a negative viewport extent, then draw or convert. The last
 * one replays a recorded list onto a second device and compares the two lists.
 */
#include <gtest/gtest.h>

#include "platform/gfx/recording_dc.h"

namespace kv::gfx {
namespace {

struct MappingCase {
  const char* name;
  MapMode mode;
  Point windowOrg;
  Size windowExt;
  Point viewportOrg;
  Size viewportExt;
  Point logical;
  Point device;
};

void Apply(DC& dc, const MappingCase& c) {
  dc.SetMapMode(c.mode);
  dc.SetWindowOrg(c.windowOrg);
  dc.SetViewportOrg(c.viewportOrg);
  // Extents are passed on only in the two modes that scale by them; the other table rows leave
  // them empty.
  if (c.mode == MapMode::Anisotropic || c.mode == MapMode::Isotropic) {
    dc.SetWindowExt(c.windowExt);
    dc.SetViewportExt(c.viewportExt);
  }
}

TEST(DcMapping, LogicalAndDevicePointsForEachMode) {
  // Device = (logical - window origin) * viewport extent / window extent + viewport origin,
  // rounded at the end. In "anisotropic scaling" x is 3 * 100 / 200 = 1.5, which rounds to 2 and
  // lands on 12. In "himetric rounding" 1000 * 96 / 2540 = 37.8 becomes 38.
  const MappingCase cases[] = {
      {"text identity", MapMode::Text, {}, {}, {}, {}, {17, -3}, {17, -3}},
      {"text with origins", MapMode::Text, {10, 20}, {}, {5, 5}, {}, {12, 25}, {7, 10}},
      // 96 dpi: one inch is 2540 hundredths of a millimetre, y goes up.
      {"himetric inch", MapMode::HiMetric, {}, {}, {}, {}, {2540, -2540}, {96, 96}},
      {"himetric rounding", MapMode::HiMetric, {}, {}, {}, {}, {1000, 1000}, {38, -38}},
      {"himetric half away from zero", MapMode::HiMetric, {}, {}, {}, {}, {-3175, 0}, {-120, 0}},
      // The float views' y-up mapping on a client 300 pixels high.
      {"y-up bottom left", MapMode::Anisotropic, {}, {1000, 1000}, {0, 299}, {1000, -1000}, {0, 0}, {0, 299}},
      {"y-up top right", MapMode::Anisotropic, {}, {1000, 1000}, {0, 299}, {1000, -1000}, {399, 299}, {399, 0}},
      {"anisotropic scaling", MapMode::Anisotropic, {0, 0}, {200, 100}, {10, 10}, {100, 100}, {3, 3}, {12, 13}},
  };
  for (const MappingCase& c : cases) {
    RecordingDC dc;
    Apply(dc, c);
    EXPECT_EQ(dc.LPtoDP(c.logical), c.device) << c.name;
    // Rounding to pixels loses the exact logical value, so these modes are not checked backwards:
    // 38 pixels in HiMetric would give about 1005, not 1000.
    if (c.mode != MapMode::HiMetric && c.mode != MapMode::Anisotropic) {
      EXPECT_EQ(dc.DPtoLP(c.device), c.logical) << c.name;
    }
  }
  // Back from device with the y-up mapping.
  RecordingDC dc;
  // Picks "y-up bottom left" by its index, so rows added before it in the table would change the
  // mapping used here.
  Apply(dc, cases[5]);
  EXPECT_EQ(dc.DPtoLP(Point{10, 0}), (Point{10, 299}));
}

TEST(DcMapping, FixedModesIgnoreExtentsAndIsotropicKeepsUnitsEqual) {
  RecordingDC dc;
  dc.SetMapMode(MapMode::HiMetric);
  dc.SetWindowExt({1, 1});
  EXPECT_EQ(dc.LPtoDP(Point{2540, 0}), (Point{96, 0}));
  dc.SetMapMode(MapMode::Isotropic);
  dc.SetWindowExt({100, 100});
  dc.SetViewportExt({400, -200});
  // The axes ask for 4 and 2 pixels per unit. The smaller scale wins, so x shrinks to 200 while y
  // keeps its minus sign.
  EXPECT_EQ(dc.GetViewportExt(), (Size{200, -200}));
}

TEST(DcMapping, SaveAndRestoreTheLastSavedState) {
  RecordingDC dc;
  dc.SetMapMode(MapMode::Anisotropic);
  dc.SetViewportOrg({5, 5});
  dc.SetTextColor(RGB(1, 2, 3));
  const int first = dc.SaveDC();
  EXPECT_EQ(first, 1);
  dc.SetViewportOrg({50, 50});
  dc.SetTextColor(RGB(9, 9, 9));
  EXPECT_EQ(dc.SaveDC(), 2);
  dc.SetMapMode(MapMode::Text);
  // Returns to level 2, saved before the switch to Text, and removes it, so the next -1 means
  // level 1.
  EXPECT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetMapMode(), MapMode::Anisotropic);
  EXPECT_EQ(dc.GetViewportOrg(), (Point{50, 50}));
  EXPECT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetViewportOrg(), (Point{5, 5}));
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
  // Both levels are used up by now, so neither a relative nor an absolute level can be found.
  EXPECT_FALSE(dc.RestoreDC(-1));
  EXPECT_FALSE(dc.RestoreDC(3));
}

TEST(DcMapping, TextUnderANegativeYExtentStaysUpright) {
  RecordingDC dc;
  dc.SetMapMode(MapMode::Anisotropic);
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  dc.SetViewportOrg({0, 499});
  dc.SetBkMode(TRANSPARENT);
  dc.SelectFont(Font{-20});
  dc.SetTextAlign(TA_BASELINE | TA_LEFT);
  dc.TextOut({10, 100}, "Hy");
  auto texts = dc.OfKind(Primitive::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  const Primitive& t = *texts[0];
  // The y extent of -1000 over 1000 flips y about the origin: 499 - 100 = 399.
  EXPECT_EQ(t.points[0], (PointF{10, 399}));
  // The glyph box lies above the baseline on the device (smaller y), not mirrored below it.
  EXPECT_LT(t.rect.top, t.points[0].y);
  // A 20-pixel font has ascent 16 and descent 4 in the fake metrics.
  EXPECT_EQ(t.rect.top, 399 - 16);
  EXPECT_EQ(t.rect.bottom, 399 + 4);
  EXPECT_EQ(t.state.font.height, -20);

  // Top alignment hangs the text below the point on the device, whatever the mapping.
  dc.Clear();
  // Clear destroyed the primitive that t refers to, so the new text is read from the list again.
  dc.SetTextAlign(TA_TOP | TA_LEFT);
  dc.TextOut({10, 100}, "Hy");
  EXPECT_EQ(dc.List()[0].rect.top, 399);
}

TEST(DcMapping, ArcsRunCounterClockwiseInLogicalSpace) {
  for (bool yUp : {false, true}) {
    RecordingDC dc;
    dc.SetMapMode(MapMode::Anisotropic);
    dc.SetWindowExt({1, 1});
    dc.SetViewportExt({100, yUp ? -100 : 100});
    dc.SetViewportOrg({200, 200});
    // At 100 pixels per unit around (200, 200) the box covers 100 to 300 both ways. The end point
    // (0, 1) falls above the centre when y is up and below it otherwise, which flips the device
    // sweep.
    dc.Arc({-1, -1, 1, 1}, {1, 0}, {0, 1});
    auto arcs = dc.OfKind(Primitive::Kind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->logicalStartDegrees, 0, 1e-9);
    EXPECT_NEAR(arcs[0]->logicalSweepDegrees, 90, 1e-9);
    // On the device the quarter from (1, 0) to (0, 1) is counter-clockwise on the screen only
    // when y points up.
    EXPECT_NEAR(arcs[0]->sweepDegrees, yUp ? 90 : -90, 1e-9);
    EXPECT_EQ(arcs[0]->rect, (RectF{100, 100, 300, 300}));
  }
}

TEST(DcMapping, ClipBoxAndVisibilityFollowTheMapping) {
  RecordingDC dc({96, 96, 200, 100});
  Rect box;
  dc.GetClipBox(box);
  EXPECT_EQ(box, (Rect{0, 0, 200, 100}));
  dc.SetMapMode(MapMode::Anisotropic);
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  dc.SetViewportOrg({0, 99});
  Rect clip{10, 50, 60, 10};
  dc.SelectClipRect(&clip);
  // The clip covers device y 49 to 89, and logical (20, 20) maps to (20, 79), inside it. The two
  // checks below fail on x, beyond the right edge at 60.
  EXPECT_TRUE(dc.PtVisible({20, 20}));
  EXPECT_FALSE(dc.PtVisible({70, 20}));
  EXPECT_FALSE(dc.RectVisible({100, 90, 150, 80}));
  dc.GetClipBox(box);
  // The box comes back with top below bottom in value, although the clip was given as 50 to 10.
  EXPECT_EQ(box, (Rect{10, 10, 60, 50}));
}

TEST(DcMapping, PenWidthsAndFontHeightsScaleWithTheMapping) {
  RecordingDC dc({600, 600, 5000, 5000}, true);
  dc.SetMapMode(MapMode::HiMetric);
  dc.SelectPen(Pen{Pen::Solid, 254, 0});   // 2.54 mm = 0.1 inch = 60 pixels at 600 dpi
  dc.SelectFont(Font{-508});               // 5.08 mm = 120 pixels
  dc.MoveTo({0, 0});
  dc.LineTo({2540, -2540});
  const auto& line = dc.List().back();
  EXPECT_EQ(line.state.pen.width, 60);
  EXPECT_EQ(line.state.font.height, -120);
  EXPECT_EQ(line.points[1], (PointF{600, 600}));
  // Metrics are taken at 120 device pixels and scaled back: 120 * 2540 / 600 = 508 logical units.
  EXPECT_EQ(dc.GetTextMetrics().tmHeight, 508);
}

TEST(DcReplay, AListReplaysOntoAnotherDeviceUnchanged) {
  RecordingDC a;
  a.SelectPen(Pen{Pen::Dash, 2, RGB(255, 0, 0)});
  a.Rectangle({1, 2, 30, 40});
  a.TextOut({5, 5}, "x");
  a.Arc({0, 0, 10, 10}, {10, 5}, {5, 0});
  RecordingDC b;
  Replay(a.List(), b);
  ASSERT_EQ(b.List().size(), a.List().size());
  for (std::size_t i = 0; i < a.List().size(); ++i) {
    EXPECT_EQ(b.List()[i].kind, a.List()[i].kind);
    // For the text this box is measured again by b, and it matches because both devices use the
    // same default metrics.
    EXPECT_EQ(b.List()[i].rect, a.List()[i].rect);
    EXPECT_EQ(b.List()[i].state.pen, a.List()[i].state.pen);
  }
}

}  // namespace
}  // namespace kv::gfx
