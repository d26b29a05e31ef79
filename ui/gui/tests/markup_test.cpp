// The brace markup's two engines: layouts by recorded primitives (exact, with the fake metrics)
// and by pixels (Qt's fonts, checked by regions).

#include <gtest/gtest.h>

#include "platform/gfx/recording_dc.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {
namespace {

struct TextRun {
  std::string text;
  int x, y;
  std::string face;
  int height;
  bool underline;
};

std::vector<TextRun> Runs(const gfx::RecordingDC& dc) {
  std::vector<TextRun> out;
  for (const auto* p : dc.OfKind(gfx::Primitive::Kind::Text))
    out.push_back({p->text, static_cast<int>(p->rect.left), static_cast<int>(p->rect.top), p->state.font.face,
                   p->state.font.height, p->state.font.underline});
  return out;
}

// Fake metrics: normal -11 (8 points at 96 dpi) has a cell of 11 and advances 6.6 a character;
// small -9 has 9 and 5.4. So f = 3, normal runs at y 3 and subscripts at 2 * 3 + 11 - 9 = 8.
TEST(MarkupRunEngine, LaysOutATableOfTextsByPrimitives) {
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
    int width;
  };
  const Case cases[] = {
      {"Hello", {{"Hello", 0, 3, "Ms Shell Dlg 2", -11, false}}, 33},
      // Sub- and superscript after the same text stand one above the other.
      {"H{-y}{+2}", {{"H", 0, 3, "Ms Shell Dlg 2", -11, false}, {"y", 7, 8, "Small Fonts", -9, false}, {"2", 7, 0, "Small Fonts", -9, false}}, 13},
      // The closing parenthesis follows the superscript at normal size.
      {"(kg/m{+3})", {{"(kg/m", 0, 3, "Ms Shell Dlg 2", -11, false}, {"3", 33, 0, "Small Fonts", -9, false}, {")", 39, 3, "Ms Shell Dlg 2", -11, false}}, 46},
      // Greek: a Symbol-face run; the mnemonic underlines one small subscript letter.
      {"{gd}{-&x} =", {{"d", 0, 3, "Symbol", -11, false}, {"x", 7, 8, "Small Fonts", -9, true}, {" =", 13, 3, "Ms Shell Dlg 2", -11, false}}, 27},
      // A group open at the end still draws its digit raised.
      {"X{+2", {{"X", 0, 3, "Ms Shell Dlg 2", -11, false}, {"2", 7, 0, "Small Fonts", -9, false}}, 13},
      {"&Edit", {{"E", 0, 3, "Ms Shell Dlg 2", -11, true}, {"dit", 7, 3, "Ms Shell Dlg 2", -11, false}}, 27},
  };
  for (const Case& c : cases) {
    gfx::RecordingDC dc;
    CBitmapControl control;
    const int width = control.DrawDirect(c.text, dc, 0, 0);
    const std::vector<TextRun> runs = Runs(dc);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
    for (size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].text, c.runs[k].text) << c.text;
      EXPECT_EQ(runs[k].x, c.runs[k].x) << c.text << " run " << k;
      EXPECT_EQ(runs[k].y, c.runs[k].y) << c.text << " run " << k;
      EXPECT_EQ(runs[k].face, c.runs[k].face) << c.text << " run " << k;
      EXPECT_EQ(runs[k].height, c.runs[k].height) << c.text << " run " << k;
      EXPECT_EQ(runs[k].underline, c.runs[k].underline) << c.text << " run " << k;
    }
    EXPECT_EQ(width, c.width) << c.text;
    // The DC's font comes back.
    EXPECT_EQ(dc.GetFont(), gfx::Font{});
  }
}

TEST(MarkupRunEngine, PrintersUseArialAtTheirOwnTextHeight) {
  gfx::RecordingDC dc({600, 600, 5000, 5000}, true);
  dc.SelectFont(gfx::Font{-40});
  CBitmapControl control;
  control.DrawDirect("m{+2}", dc, 100, 100);
  const std::vector<TextRun> runs = Runs(dc);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].face, "Arial");
  EXPECT_EQ(runs[0].height, 40);
  EXPECT_EQ(runs[1].height, 30);
  // small tmHeight 30 > 14: f = 40 / 3 = 13.
  EXPECT_EQ(runs[0].y, 113);
  EXPECT_EQ(runs[1].y, 100);
}

struct Leaf {
  std::string text;
  char code;
  gfx::Rect rect;
};

std::vector<Leaf> TreeLeaves(const std::string& text, unsigned flags, gfx::DC& dc) {
  CBitmapControl::StringTree root{text, nullptr, 0};
  root.Parse(!(flags & gfx::DT_NOPREFIX));
  root.Measure(dc, dc.GetFont(), {0, 0});
  std::vector<const CBitmapControl::StringTree*> leaves;
  root.Leaves(leaves);
  std::vector<Leaf> out;
  for (const auto* l : leaves) out.push_back({l->text, l->code, l->rect});
  return out;
}

// Tree engine with the fake metrics of a -12 font: cell 12, ascent 10, internal leading 1; a
// script child is -8 (cell 8, ascent 6, leading 1): raised by 2, lowered by 8.
TEST(MarkupTreeEngine, LaysOutLeavesInLanes) {
  gfx::RecordingDC dc;
  dc.SelectFont(gfx::Font{-12});
  auto leaves = TreeLeaves("H{-y}{+2}", 0, dc);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0].rect, (gfx::Rect{0, 0, 8, 12}));
  EXPECT_EQ(leaves[1].code, '-');
  EXPECT_EQ(leaves[1].rect, (gfx::Rect{8, 8, 13, 16}));
  EXPECT_EQ(leaves[2].code, '+');
  EXPECT_EQ(leaves[2].rect, (gfx::Rect{8, -2, 13, 6}));
  EXPECT_EQ(CBitmapControl::MeasureFormatted(dc, "H{-y}{+2}", 0), (gfx::Size{13, 18}));

  leaves = TreeLeaves("&Edit Curve {gl} = {gl}(T) ...", 0, dc);
  std::vector<std::string> texts;
  for (const auto& l : leaves) texts.push_back(l.text + "/" + (l.code ? std::string(1, l.code) : "0"));
  EXPECT_EQ(texts, (std::vector<std::string>{"E/&", "dit Curve /0", "l/g", " = /0", "l/g", "(T) .../0"}));
  // With DT_NOPREFIX the first leaf keeps its ampersand for DrawText to underline.
  leaves = TreeLeaves("&Edit Curve {gl} = {gl}(T) ...", gfx::DT_NOPREFIX, dc);
  EXPECT_EQ(leaves[0].text, "&Edit Curve ");
  // No at sign reaches the screen; a plain text stays one leaf.
  EXPECT_EQ(CBitmapControl::GetPlainText("x@1@ = {-0}", 0), "x1 = 0");
  leaves = TreeLeaves("plain", 0, dc);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].text, "plain");
  // An open superscript runs to the end.
  leaves = TreeLeaves("X{+2", 0, dc);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[1].code, '+');
}

TEST(MarkupTreeEngine, DrawFormattedAlignsToThePointAndDrawsTheLeaves) {
  gfx::RecordingDC dc;
  dc.SelectFont(gfx::Font{-12});
  dc.SetBkMode(gfx::TRANSPARENT);
  const gfx::Size size = CBitmapControl::DrawFormatted(dc, "H{-y}{+2}", {100, 50}, gfx::DT_CENTER | gfx::DT_VCENTER);
  EXPECT_EQ(size, (gfx::Size{13, 18}));
  auto texts = dc.OfKind(gfx::Primitive::Kind::Text);
  ASSERT_EQ(texts.size(), 3u);
  // Centred: x from 100 - 6; vertically the box (-2 .. 16) is centred on 50: top 50 - (-2) - 9.
  EXPECT_EQ(texts[0]->rect.left, 94);
  EXPECT_EQ(texts[2]->rect.top, 50 - 9 + 0);
  EXPECT_EQ(texts[1]->state.font.height, -8);
  // The Greek leaf is drawn in the Symbol face.
  dc.Clear();
  CBitmapControl::DrawFormatted(dc, "{gW}", {0, 0}, 0);
  ASSERT_EQ(dc.OfKind(gfx::Primitive::Kind::Text).size(), 1u);
  EXPECT_EQ(dc.OfKind(gfx::Primitive::Kind::Text)[0]->state.font.face, "Symbol");
}

// By pixels on Qt's fonts: where the ink lies, not which glyph pixels.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  int count = 0;
};

Ink InkIn(const QImage& image, QRect area) {
  Ink ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ++ink.count;
      }
  return ink;
}

TEST(MarkupPixels, RenderMakesABitmapOfTheNormalHeightPlusSixAndRaisesScripts) {
  gui::testing::OffscreenApplication();
  CBitmapControl control;
  const gfx::Rect box = control.Render("X");
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.bottom, control.Height() + 3);
  EXPECT_GE(control.Height(), 16);
  EXPECT_LE(control.Height(), 24);

  control.Render("m{+2}");
  const gfx::Bitmap& b = control.Bitmap();
  QImage image(b.width, b.height, QImage::Format_RGB32);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) image.setPixel(x, y, b.At(x, y));
  const Ink all = InkIn(image, image.rect());
  ASSERT_GT(all.count, 0);
  // The superscript's ink starts higher than the normal letter's.
  const int half = all.left + (all.right - all.left) * 2 / 3;
  const Ink m = InkIn(image, QRect(all.left, 0, half - all.left - 1, b.height));
  const Ink two = InkIn(image, QRect(half + 1, 0, b.width - half - 1, b.height));
  EXPECT_LT(two.top, m.top);
  EXPECT_LT(two.bottom, m.bottom);
}

TEST(MarkupPixels, DrawDirectPutsSubAndSuperscriptInkAboveAndBelow) {
  gui::testing::OffscreenApplication();
  QImage image = gui::MakeImage(120, 40);
  {
    gui::ImageDC dc(image);
    dc.SetBkMode(gfx::TRANSPARENT);
    dc.SetTextColor(gfx::RGB(0, 0, 200));
    CBitmapControl control;
    control.DrawDirect("H{-y}{+2}", dc, 10, 10);
  }
  const Ink h = InkIn(image, QRect(0, 0, 18, 40));
  const Ink scripts = InkIn(image, QRect(19, 0, 40, 40));
  ASSERT_GT(h.count, 0);
  ASSERT_GT(scripts.count, 0);
  EXPECT_LT(scripts.top, h.top);       // the superscript rises above H
  EXPECT_GT(scripts.bottom, h.bottom); // the subscript hangs below it
  // Drawn in the DC's text colour.
  bool blue = false;
  for (int y = 0; y < 40 && !blue; ++y)
    for (int x = 0; x < 120 && !blue; ++x) blue = image.pixelColor(x, y) == QColor(0, 0, 200);
  EXPECT_TRUE(blue);
}

}  // namespace
}  // namespace kv::ui
