// Rows of the report list as drawn: abbreviation per column, alignment only of texts that fit,
// whole-row highlight to the client edge, state images and the focus rectangle.

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/trees/list_view_ex.h"

namespace kv::ui {
namespace {

using gfx::Primitive;
using namespace kv::gui;

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

/// A DC whose font advances 6 pixels per character.
struct SixPixelDC : gfx::RecordingDC {
  SixPixelDC() { SelectFont(gfx::Font{-10}); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Primitive* p : OfKind(Primitive::Kind::Text)) out.push_back(p->text);
    return out;
  }
};

TEST(ListViewEx, CellsAbbreviatedToTheirColumn) {
  // "...." is 24 pixels, "Temperature" 66; the other columns keep a margin of 12.
  struct Case {
    int width;
    std::string shown;
  } cases[] = {
      {100, "Temperature"},  // 66 + 12 fits
      {78, "Temperature"},   // exactly
      {77, "Temper..."},     // 36 + 24 + 12 fits, one character more does not
      {60, "Temp..."},       // 24 + 24 + 12
      {40, "..."},           // only the dots
      {35, ""},              // narrower than the dots and the margin: nothing
  };
  for (const Case& c : cases) {
    SixPixelDC dc;
    EXPECT_EQ(AbbreviateCell(dc, "Temperature", c.width, CListViewEx::kOtherMargin), c.shown) << c.width;
  }
}

class ListViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::OffscreenApplication();
    list.resize(420, 200);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Value", LVCFMT_RIGHT, 90);
    list.InsertColumn(2, "Note", LVCFMT_CENTER, 40);
    list.InsertItem(0, "first");
    list.SetItemText(0, 1, "42");
    list.SetItemText(0, 2, "Temperature");
    list.InsertItem(1, "second");
    list.SetItemText(1, 2, "ok");
    list.show();
    Pump();
  }
  std::vector<const Primitive*> TextsIn(const SixPixelDC& dc) { return dc.OfKind(Primitive::Kind::Text); }
  struct AppFirst {
    AppFirst() { testing::OffscreenApplication(); }
  } app_;
  CListViewEx list;
};

TEST_F(ListViewTest, ColumnsDrawnFromTheirEdgesAndAlignedWhenTheyFit) {
  SixPixelDC dc;
  list.DrawRowInto(dc, 0);
  auto texts = TextsIn(dc);
  ASSERT_EQ(texts.size(), 3u);
  gfx::Rect label = list.GetItemRect(0, LVIR_LABEL);
  // First column: 2 pixels in; the second right-aligned 6 pixels inside its right edge.
  EXPECT_EQ(texts[0]->text, "first");
  EXPECT_NEAR(texts[0]->rect.left, label.left + 2, 0.5);
  EXPECT_EQ(texts[1]->text, "42");
  EXPECT_NEAR(texts[1]->rect.right, label.left + 120 + 90 - 6, 0.5);
  // The third was abbreviated: drawn left-aligned although the column is centred.
  EXPECT_EQ(texts[2]->text, "...");
  EXPECT_NEAR(texts[2]->rect.left, label.left + 210 + 6, 0.5);

  // A cell with an empty text is skipped; a text that fits a centred column is centred.
  SixPixelDC dc2;
  list.DrawRowInto(dc2, 1);
  auto row1 = TextsIn(dc2);
  ASSERT_EQ(row1.size(), 2u);
  EXPECT_EQ(row1[1]->text, "ok");
  double middle = (row1[1]->rect.left + row1[1]->rect.right) / 2;
  EXPECT_NEAR(middle, label.left + 210 + 20, 1.0);
}

TEST_F(ListViewTest, HighlightReachesTheClientEdgeAndFollowsFocus) {
  list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const gfx::COLORREF highlight = gfx::GetSysColor(gfx::COLOR_HIGHLIGHT);
  auto fillOf = [&](int row) {
    SixPixelDC dc;
    list.DrawRowInto(dc, row);
    auto fills = dc.OfKind(Primitive::Kind::Fill);
    EXPECT_FALSE(fills.empty());
    return std::make_tuple(fills.empty() ? 0u : fills[0]->colour, fills.empty() ? gfx::RectF{} : fills[0]->rect,
                           dc.OfKind(Primitive::Kind::FocusRect).size());
  };
  // Without the focus and without show-selection-always, a selected row is not highlighted.
  list.clearFocus();
  ASSERT_FALSE(list.hasFocus());
  auto [colour, rect, focusRects] = fillOf(0);
  EXPECT_EQ(colour, list.textBackColour);
  EXPECT_EQ(focusRects, 0u);
  list.SetShowSelectionAlways(true);
  std::tie(colour, rect, focusRects) = fillOf(0);
  EXPECT_EQ(colour, highlight);
  // The row is 250 pixels of columns, the highlight reaches the client width.
  ASSERT_GT(list.clientWidth, 250);
  EXPECT_EQ(rect.right, list.clientWidth);
  EXPECT_EQ(rect.left, list.GetItemRect(0, LVIR_LABEL).left);
  // Without client-width selection the row ends with its columns.
  list.clientWidthSelect = false;
  std::tie(colour, rect, focusRects) = fillOf(0);
  EXPECT_EQ(rect.right, 250);
  // A drop-highlighted row is highlighted whatever the selection.
  list.SetItemState(1, LVIS_DROPHILITED, LVIS_DROPHILITED);
  EXPECT_EQ(std::get<0>(fillOf(1)), highlight);
  // With the focus the focused row gets its focus rectangle.
  QApplication::setActiveWindow(&list);
  list.setFocus();
  Pump();
  ASSERT_TRUE(list.hasFocus());
  EXPECT_EQ(std::get<2>(fillOf(0)), 1u);
  EXPECT_EQ(std::get<2>(fillOf(1)), 0u);
}

TEST_F(ListViewTest, ColoursRememberedAndFullRowSwitch) {
  list.SetTextBkColor(gfx::RGB(1, 2, 3));
  list.SetTextColor(gfx::RGB(4, 5, 6));
  list.SetBkColor(gfx::RGB(7, 8, 9));
  EXPECT_EQ(list.textBackColour, gfx::RGB(1, 2, 3));
  EXPECT_EQ(list.textColour, gfx::RGB(4, 5, 6));
  EXPECT_EQ(list.backColour, gfx::RGB(7, 8, 9));
  SixPixelDC dc;
  list.DrawRowInto(dc, 1);
  EXPECT_EQ(dc.OfKind(Primitive::Kind::Fill)[0]->colour, gfx::RGB(1, 2, 3));
  EXPECT_EQ(dc.OfKind(Primitive::Kind::Text)[0]->state.textColour, gfx::RGB(4, 5, 6));
  // The text colour of the DC is given back.
  EXPECT_EQ(dc.GetTextColor(), gfx::RGB(0, 0, 0));

  EXPECT_TRUE(list.GetFullRowSelect());
  EXPECT_FALSE(list.SetFullRowSelect(true));
  EXPECT_TRUE(list.SetFullRowSelect(false));
  EXPECT_FALSE(list.IsOwnerDraw());
  EXPECT_TRUE(list.SetFullRowSelect(true));
  EXPECT_TRUE(list.IsOwnerDraw());
}

TEST_F(ListViewTest, StateImagesNarrowTheFirstColumn) {
  QImage strip(32, 16, QImage::Format_ARGB32);
  strip.fill(Qt::green);
  ImageList states(strip, 16);
  list.SetImageList(&states, LVSIL_STATE);
  EXPECT_EQ(list.stateImageWidth, 16);
  list.SetItemState(0, IndexToStateImageMask(2), LVIS_STATEIMAGEMASK);
  SixPixelDC dc;
  list.DrawRowInto(dc, 0);
  auto blits = dc.OfKind(Primitive::Kind::Blit);
  ASSERT_EQ(blits.size(), 1u);
  gfx::Rect bounds = list.GetItemRect(0, LVIR_BOUNDS);
  EXPECT_EQ(blits[0]->rect.left, bounds.left);
  EXPECT_EQ(blits[0]->rect.top, bounds.top);
  // The label starts after the state image and the text 2 pixels into it.
  gfx::Rect label = list.GetItemRect(0, LVIR_LABEL);
  EXPECT_EQ(label.left, bounds.left + 16);
  EXPECT_NEAR(dc.OfKind(Primitive::Kind::Text)[0]->rect.left, label.left + 2, 0.5);
}

}  // namespace
}  // namespace kv::ui
