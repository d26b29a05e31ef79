// Formatted captions and the formatted list box: sizes that follow the drawn text, an etched
// caption while disabled, a default button that stops being the default, and list entries as
// high as their text, drawn in the highlight colours with the focus frame.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "ui/gui/dialogs/list_box_fmt.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {
namespace {

using kv::gui::DialogBuilder;
using namespace kv::gui;

QImage PictureOf(QLabel* label) { return label->pixmap(Qt::ReturnByValue).toImage(); }

TEST(FormattedCaptions, SizesFollowTheTextAndDisablingEtches) {
  testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  CKVDialog d(4401);
  DialogBuilder b(&d, 4401);
  b.AddStatic(1, "(kg/m{+3})");
  b.AddCheck(2, "({gm})");
  b.AddButton(3, "B{-r}", true);
  d.EnsureInitialised();
  ASSERT_TRUE(d.GetDlgItem(1)->IsFormatted());

  // The static is at least as large as its picture.
  auto* label = d.GetDlgItem(1)->As<QLabel>();
  QSize picture = label->pixmap(Qt::ReturnByValue).size();
  EXPECT_GE(label->minimumWidth(), picture.width());
  EXPECT_GE(label->minimumHeight(), picture.height());

  // Disabling draws the caption etched; enabling gives the plain picture back.
  const QImage plain = PictureOf(label);
  label->setEnabled(false);
  EXPECT_NE(PictureOf(label), plain);
  EXPECT_EQ(d.GetDlgItemText(1), "(kg/m{+3})");
  label->setEnabled(true);
  EXPECT_EQ(PictureOf(label), plain);

  // The check box takes its box, 5 pixels and the text, plus 3; a longer caption widens it,
  // a shorter one never narrows it.
  auto* check = d.GetDlgItem(2)->As<QCheckBox>();
  const int box = check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check);
  const int text = check->iconSize().width() - 1;
  EXPECT_EQ(check->minimumWidth(), box + text + 9);
  d.SetDlgItemText(2, "({gm}) of the iron core");
  const int wide = check->minimumWidth();
  EXPECT_GT(wide, box + text + 9);
  d.SetDlgItemText(2, "{gm}");
  EXPECT_EQ(check->minimumWidth(), wide);
  // Clicking still toggles the box.
  check->click();
  EXPECT_TRUE(check->isChecked());

  // The default button with a brace is the default no longer and leaves room around its text.
  auto* button = d.GetDlgItem(3)->As<QPushButton>();
  EXPECT_FALSE(button->isDefault());
  EXPECT_GE(button->minimumWidth(), button->iconSize().width() - 1 + 14);
  EXPECT_GE(button->minimumHeight(), button->iconSize().height() - 1 + 5);
}

TEST(ListBoxFmt, EntriesAsHighAsTheirTextAndDrawnByState) {
  testing::OffscreenApplication();
  CListBoxFmt list;
  list.AddString("plain");
  list.AddString("B{+2}{-r}");
  EXPECT_EQ(list.GetText(1), "B{+2}{-r}");
  EXPECT_GT(list.MeasureItem(0), 0);
  CBitmapControl renderer;
  EXPECT_EQ(list.MeasureItem(1), renderer.Render("B{+2}{-r}").Height());
  list.resize(200, 120);
  list.show();
  QApplication::processEvents();
  EXPECT_EQ(list.visualItemRect(list.item(1)).height(), list.MeasureItem(1));

  const gfx::Rect rect{0, 0, 150, 20};
  struct Case {
    unsigned action, state;
    gfx::COLORREF fill;  // 0xFFFFFFFF: no fill
    size_t focusRects;
  } cases[] = {
      {ODA_DRAWENTIRE, ODS_SELECTED | ODS_FOCUS, gfx::GetSysColor(gfx::COLOR_HIGHLIGHT), 1},
      {ODA_DRAWENTIRE, 0, gfx::GetSysColor(gfx::COLOR_WINDOW), 0},
      {ODA_SELECT, ODS_SELECTED | ODS_FOCUS, gfx::GetSysColor(gfx::COLOR_HIGHLIGHT), 0},
      {ODA_FOCUS, ODS_FOCUS, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    gfx::RecordingDC dc;
    list.DrawItem(dc, 1, rect, c.action, c.state);
    auto fills = dc.OfKind(gfx::Primitive::Kind::Fill);
    if (c.fill == 0xFFFFFFFFu) {
      EXPECT_TRUE(fills.empty()) << c.action;
    } else {
      ASSERT_FALSE(fills.empty()) << c.action;
      EXPECT_EQ(fills[0]->colour, c.fill) << c.action;
      EXPECT_EQ(fills[0]->rect, (gfx::RectF{0, 0, 150, 20}));
    }
    EXPECT_EQ(dc.OfKind(gfx::Primitive::Kind::FocusRect).size(), c.focusRects) << c.action;
    EXPECT_EQ(dc.GetTextColor(), gfx::RGB(0, 0, 0)) << "colours restored";
  }
  // A disabled entry is etched: drawn twice over.
  gfx::RecordingDC enabled, disabled;
  list.DrawItem(enabled, 1, rect, ODA_DRAWENTIRE, 0);
  list.DrawItem(disabled, 1, rect, ODA_DRAWENTIRE, ODS_DISABLED);
  EXPECT_GT(disabled.List().size(), enabled.List().size());
}

}  // namespace
}  // namespace kv::ui
