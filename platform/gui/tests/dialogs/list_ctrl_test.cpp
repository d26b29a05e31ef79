// The report list: columns and their widths, texts on demand, state bits following the view's
// selection, check boxes, begin-drag, the header hit test and owner-drawn rows.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "platform/gui/list_ctrl.h"
#include "platform/gui/testing/offscreen_application.h"

namespace kv::gui {
namespace {

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(target, QEvent::MouseButtonPress, at, button, button);
  Mouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

class ListTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::OffscreenApplication();
    list.resize(400, 200);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "Value", LVCFMT_RIGHT, 80);
    for (int i = 0; i < 4; ++i) {
      list.InsertItem(i, QString("row %1").arg(i));
      list.SetItemText(i, 1, QString::number(i * 10));
      list.SetItemData(i, quintptr(100 + i));
    }
    list.show();
    Pump();
  }
  QPoint RowPoint(int row, int x = 20) const {
    gfx::Rect r = list.GetItemRect(row, LVIR_BOUNDS);
    return {x, (r.top + r.bottom) / 2};
  }
  struct AppFirst {
    AppFirst() { testing::OffscreenApplication(); }
  } app_;
  ListCtrl list;
};

TEST_F(ListTest, ColumnsRowsAndTextsOnDemand) {
  int format = -1, width = -1;
  QString title;
  ASSERT_TRUE(list.GetColumn(1, &format, &width, &title));
  EXPECT_EQ(format, LVCFMT_RIGHT);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(title, "Value");
  EXPECT_FALSE(list.GetColumn(2, nullptr, nullptr, nullptr));

  // A row inserted at an index pushes the others down; item data moves with its row.
  EXPECT_EQ(list.InsertItem(1, "new"), 1);
  EXPECT_EQ(list.GetItemText(2, 0), "row 1");
  EXPECT_EQ(list.GetItemData(2), 101u);
  EXPECT_EQ(list.InsertItem(99, "last"), 5);  // clamped

  // Texts on demand are asked for each time they are read, never stored.
  int asked = 0;
  list.getDispInfo = [&](int row, int column) { ++asked; return QString("r%1c%2").arg(row).arg(column); };
  int row = list.InsertCallbackItem(0);
  EXPECT_EQ(list.GetItemText(row, 1), "r0c1");
  EXPECT_EQ(list.GetItemText(row, 0), "r0c0");
  EXPECT_EQ(asked, 2);
  list.SetItemText(row, 0, "fixed");
  EXPECT_EQ(list.GetItemText(row, 0), "fixed");
  EXPECT_EQ(list.GetItemText(row, 1), "r0c1");

  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_FALSE(list.DeleteItem(40));
  EXPECT_EQ(list.GetItemText(0, 0), "row 0");
}

TEST_F(ListTest, ColumnWidthsAutoSizedOrHidden) {
  list.SetItemText(2, 1, "a much longer value text");
  QFontMetrics metrics(list.font());
  list.SetColumnWidth(1, LVSCW_AUTOSIZE);
  EXPECT_GE(list.GetColumnWidth(1), metrics.horizontalAdvance("a much longer value text"));
  int contents = list.GetColumnWidth(1);
  list.SetColumnTitle(0, "A column title far wider than any of its cells");
  list.SetColumnWidth(0, LVSCW_AUTOSIZE);
  int cellsOnly = list.GetColumnWidth(0);
  list.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
  EXPECT_GT(list.GetColumnWidth(0), cellsOnly);
  EXPECT_GE(list.GetColumnWidth(0), metrics.horizontalAdvance("A column title far wider than any of its cells"));
  // Width 0 hides a column; a width again shows it.
  list.SetColumnWidth(1, 0);
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  EXPECT_TRUE(list.header()->isSectionHidden(1));
  list.SetColumnWidth(1, contents);
  EXPECT_EQ(list.GetColumnWidth(1), contents);
}

TEST_F(ListTest, StatesFollowTheSelectionAndAreAnnounced) {
  std::vector<std::tuple<int, unsigned, unsigned>> changes;
  list.itemChanged = [&](int row, unsigned was, unsigned now) { changes.emplace_back(row, was, now); };

  Click(list.viewport(), RowPoint(1));
  EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  // The caret and the selection may arrive as two notices; together they go from 0 to both.
  std::vector<std::tuple<int, unsigned, unsigned>> row1;
  for (auto& c : changes)
    if (std::get<0>(c) == 1) row1.push_back(c);
  ASSERT_FALSE(row1.empty());
  EXPECT_EQ(std::get<1>(row1.front()), 0u);
  EXPECT_EQ(std::get<2>(row1.back()), unsigned(LVIS_SELECTED | LVIS_FOCUSED));

  // Selection by program, several rows; the caret stays where it was.
  changes.clear();
  list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 2);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), 3);
  EXPECT_EQ(list.GetNextItem(3, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(changes, (std::vector<std::tuple<int, unsigned, unsigned>>{{3, 0u, unsigned(LVIS_SELECTED)}}));

  // The list's own bits (cut, drop highlight) are kept and announced with the view's ones.
  changes.clear();
  list.SetItemState(3, LVIS_CUT | LVIS_DROPHILITED, LVIS_CUT | LVIS_DROPHILITED);
  EXPECT_EQ(list.GetItemState(3, ~0u), unsigned(LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(std::get<2>(changes[0]), unsigned(LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED));
  // Setting the same bits again announces nothing.
  changes.clear();
  list.SetItemState(3, LVIS_CUT, LVIS_CUT);
  EXPECT_TRUE(changes.empty());

  // Every row at once (-1).
  list.SetItemState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 0);
}

TEST_F(ListTest, CheckBoxesAsStateImages) {
  list.SetCheckBoxes(true);
  EXPECT_FALSE(list.GetCheck(0));
  EXPECT_EQ(StateImageIndex(list.GetItemState(0, LVIS_STATEIMAGEMASK)), 1);
  EXPECT_TRUE(list.SetCheck(2, true));
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(StateImageIndex(list.GetItemState(2, LVIS_STATEIMAGEMASK)), 2);
  // Owner-drawn rows: a click on the state image toggles, a click on the text does not.
  list.SetOwnerDraw(true);
  Click(list.viewport(), RowPoint(0, 5));
  EXPECT_TRUE(list.GetCheck(0));
  Click(list.viewport(), RowPoint(0, 60));
  EXPECT_TRUE(list.GetCheck(0));
  Click(list.viewport(), RowPoint(0, 5));
  EXPECT_FALSE(list.GetCheck(0));
  // New rows start clear.
  int row = list.InsertItem(9, "late");
  EXPECT_EQ(StateImageIndex(list.GetItemState(row, LVIS_STATEIMAGEMASK)), 1);
}

TEST_F(ListTest, BeginDragOncePastTheDragDistanceAndRightClicks) {
  std::vector<std::pair<int, bool>> drags;
  list.beginDrag = [&](int row, bool right) { drags.emplace_back(row, right); };
  QPoint at = RowPoint(2);
  Mouse(list.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(list.viewport(), QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(drags.empty());
  int far = QApplication::startDragDistance() + 2;
  Mouse(list.viewport(), QEvent::MouseMove, at + QPoint(far, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(list.viewport(), QEvent::MouseMove, at + QPoint(2 * far, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(list.viewport(), QEvent::MouseButtonRelease, at + QPoint(2 * far, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(drags, (std::vector<std::pair<int, bool>>{{2, false}}));

  // A right click selects the row under it and is announced with row and column; empty space
  // gives row -1.
  std::vector<std::pair<int, int>> clicks;
  list.rightClick = [&](int row, int column) { clicks.emplace_back(row, column); };
  Click(list.viewport(), RowPoint(1, 120), Qt::RightButton);
  EXPECT_TRUE(list.GetItemState(1, LVIS_SELECTED));
  Click(list.viewport(), QPoint(20, 190), Qt::RightButton);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 1}, {-1, 0}}));
}

TEST_F(ListTest, HeaderHitTestAndRightClick) {
  QHeaderView* header = list.header();
  int y = header->height() / 2;
  EXPECT_EQ(list.HeaderHitTest({10, y}), 0);
  EXPECT_EQ(list.HeaderHitTest({150, y}), 1);
  EXPECT_EQ(list.HeaderHitTest({350, y}), -1);  // right of the last column
  EXPECT_EQ(list.HeaderHitTest({10, header->height() + 3}), -1);
  std::vector<int> columns;
  list.headerRightClick = [&](int column, const QPoint&) { columns.push_back(column); };
  QContextMenuEvent event(QContextMenuEvent::Mouse, {150, y}, header->mapToGlobal(QPoint(150, y)));
  QApplication::sendEvent(header->viewport(), &event);
  EXPECT_EQ(columns, std::vector<int>{1});
}

class CountingList : public ListCtrl {
public:
  void DrawItem(const ListDrawItem& item) override {
    rows.push_back(item.row);
    if (item.state & ODS_SELECTED) selected.push_back(item.row);
    item.dc->FillSolidRect(item.rect, gfx::RGB(255, 0, 0));
  }
  std::vector<int> rows, selected;
};

TEST(ListOwnerDraw, PaintingDrawsEveryVisibleRowThroughTheOwner) {
  testing::OffscreenApplication();
  CountingList list;
  list.resize(300, 200);
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  for (int i = 0; i < 3; ++i) list.InsertItem(i, "x");
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list.SetOwnerDraw(true);
  list.show();
  Pump();
  list.rows.clear();
  list.selected.clear();
  QImage image = list.viewport()->grab().toImage();
  EXPECT_EQ(list.rows, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list.selected, std::vector<int>{1});
  // The owner's fill reached the screen over the whole row bounds.
  gfx::Rect r = list.GetItemRect(2, LVIR_BOUNDS);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(image.pixelColor(50, (r.top + r.bottom) / 2), QColor(255, 0, 0));
  // Without owner drawing, the owner is not asked.
  list.SetOwnerDraw(false);
  list.rows.clear();
  list.viewport()->grab();
  EXPECT_TRUE(list.rows.empty());
}

}  // namespace
}  // namespace kv::gui
