// The grid: fixed cells, selection from fixed cells, formats and their drawing, editing with a
// refusing end-edit notice, the copy text and its override, saving as tab-separated text.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/grid_ctrl.h"
#include "platform/gui/testing/offscreen_application.h"

namespace kv::gui {
namespace {

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void Press(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(target, &release);
}

class GridTest : public ::testing::Test {
protected:
  GridTest() {
    // 2 fixed rows, 1 fixed column: headings "c1".."c3", units, row numbers.
    grid.resize(500, 300);
    grid.SetRowCount(6);
    grid.SetColumnCount(4);
    grid.SetFixedRowCount(2);
    grid.SetFixedColumnCount(1);
    for (int col = 1; col < 4; ++col) {
      grid.SetItemText(0, col, QString("c%1").arg(col));
      grid.SetItemText(1, col, "(A)");
    }
    for (int row = 2; row < 6; ++row) {
      grid.SetItemText(row, 0, QString::number(row - 1));
      for (int col = 1; col < 4; ++col) grid.SetItemText(row, col, QString("%1.%2").arg(row).arg(col));
    }
    grid.show();
    Pump();
  }
  QPoint CellPoint(int row, int col) const { return grid.visualRect(grid.model()->index(row, col)).center(); }

  struct AppFirst {
    AppFirst() { testing::OffscreenApplication(); }
  } app_;
  GridCtrl grid;
};

TEST_F(GridTest, FixedCellsSelectTheirRowOrColumnButNeverThemselves) {
  grid.SetFixedRowSelection(true);
  grid.SetFixedColumnSelection(true);
  struct Case {
    int row, col;
    CellRange range;
  } cases[] = {
      {0, 2, {2, 2, 5, 2}},  // heading: its column's normal cells
      {1, 3, {2, 3, 5, 3}},  // second fixed row, too
      {4, 0, {4, 1, 4, 3}},  // row number: its row
      {0, 0, {2, 1, 5, 3}},  // corner: everything
  };
  for (const Case& c : cases) {
    Press(grid.viewport(), CellPoint(c.row, c.col));
    EXPECT_EQ(grid.GetSelectedCellRange(), c.range) << c.row << "," << c.col;
    EXPECT_FALSE(grid.IsCellSelected(c.row, c.col));
  }
  // Ctrl adds a column to the selection.
  Press(grid.viewport(), CellPoint(0, 1));
  Press(grid.viewport(), CellPoint(0, 3), Qt::ControlModifier);
  EXPECT_TRUE(grid.IsCellSelected(3, 1));
  EXPECT_TRUE(grid.IsCellSelected(3, 3));
  EXPECT_FALSE(grid.IsCellSelected(3, 2));

  // Without fixed-cell selection a click on a heading selects nothing.
  grid.SetFixedRowSelection(false);
  grid.SetSelectedRange({});
  Press(grid.viewport(), CellPoint(0, 2));
  EXPECT_FALSE(grid.GetSelectedCellRange().IsValid());
  // A range given by program leaves out the fixed cells.
  grid.SetSelectedRange({0, 0, 2, 1});
  EXPECT_EQ(grid.GetSelectedCellRange(), (CellRange{2, 1, 2, 1}));
}

TEST_F(GridTest, TheCaretStaysAmongTheNormalCells) {
  grid.SetEditable(false);
  grid.setFocus();
  grid.SetFocusCell(2, 1);
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&grid, &press);
    return grid.GetFocusCell();
  };
  EXPECT_EQ(key(Qt::Key_Up), (CellID{2, 1})) << "not onto the headings";
  EXPECT_EQ(key(Qt::Key_Left), (CellID{2, 1})) << "not onto the row numbers";
  EXPECT_EQ(key(Qt::Key_Down), (CellID{3, 1}));
  EXPECT_EQ(key(Qt::Key_Home), (CellID{3, 1}));
  EXPECT_EQ(key(Qt::Key_End), (CellID{3, 3}));
}

TEST_F(GridTest, FixedRowsAndColumnsStayInPlaceWhileTheGridScrolls) {
  grid.SetRowCount(200);
  grid.SetColumnCount(40);
  for (int row = 2; row < 200; ++row) grid.SetItemText(row, 0, QString::number(row - 1));
  for (int col = 1; col < 40; ++col) grid.SetItemText(0, col, QString("c%1").arg(col));
  grid.SetFixedRowSelection(true);
  QApplication::processEvents();
  QTableView* top = grid.FrozenRowsView();
  QTableView* left = grid.FrozenColumnsView();
  ASSERT_TRUE(top && left && grid.FrozenCornerView());
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(top->height(), grid.GetRowHeight(0) + grid.GetRowHeight(1));
  EXPECT_EQ(left->width(), grid.GetColumnWidth(0));
  EXPECT_EQ(top->geometry().topLeft(), grid.viewport()->geometry().topLeft());

  // Scrolled down and right, the headings and row numbers are still what the edges show.
  grid.verticalScrollBar()->setValue(120);
  grid.horizontalScrollBar()->setValue(10);
  QApplication::processEvents();
  const int y = grid.GetRowHeight(0) / 2;
  const int x = grid.GetColumnWidth(0) + 5;
  EXPECT_EQ(top->indexAt(QPoint(x, y)).row(), 0);
  EXPECT_EQ(top->indexAt(QPoint(x, y)).column(), grid.indexAt(QPoint(x, y)).column()) << "columns line up";
  EXPECT_NE(grid.indexAt(QPoint(x, y)).row(), 0) << "the grid itself has scrolled";
  const int ry = top->height() + 5;
  EXPECT_EQ(left->indexAt(QPoint(3, ry)).column(), 0);
  EXPECT_EQ(left->indexAt(QPoint(3, ry)).row(), grid.indexAt(QPoint(x, ry)).row()) << "rows line up";

  // A cell the caret goes to is never left under the frozen cells.
  grid.scrollTo(grid.model()->index(121, 12));
  EXPECT_GE(grid.visualRect(grid.model()->index(121, 12)).top(), top->height());
  EXPECT_GE(grid.visualRect(grid.model()->index(121, 12)).left(), left->width());
  // A click on a heading shown by the frozen view selects that column.
  const int column = top->indexAt(QPoint(x, y)).column();
  Press(top->viewport(), QPoint(x, y));
  EXPECT_EQ(grid.GetSelectedCellRange(), (CellRange{2, column, 199, column}));
  // Without fixed rows there is no frozen row view.
  grid.SetFixedRowCount(0);
  EXPECT_EQ(grid.FrozenRowsView(), nullptr);
  EXPECT_FALSE(top->isVisible());
}

TEST_F(GridTest, EditingRefusedByTheOwnerKeepsTheText) {
  QAbstractItemModel* model = grid.model();
  std::vector<std::string> asked;
  grid.endEdit = [&](int row, int col, const QString& text) {
    asked.push_back(std::to_string(row) + "," + std::to_string(col) + "=" + text.toStdString());
    return text != "bad";
  };
  EXPECT_TRUE(model->setData(model->index(3, 2), "7.5", Qt::EditRole));
  EXPECT_EQ(grid.GetItemText(3, 2), "7.5");
  EXPECT_FALSE(model->setData(model->index(3, 2), "bad", Qt::EditRole));
  EXPECT_EQ(grid.GetItemText(3, 2), "7.5");
  EXPECT_EQ(asked, (std::vector<std::string>{"3,2=7.5", "3,2=bad"}));

  // Fixed cells, read-only cells and a grid that is not editable offer no editor.
  auto editable = [&](int row, int col) { return bool(model->flags(model->index(row, col)) & Qt::ItemIsEditable); };
  EXPECT_TRUE(editable(3, 2));
  EXPECT_FALSE(editable(0, 2));
  EXPECT_FALSE(editable(3, 0));
  grid.SetItemState(4, 1, GVIS_READONLY);
  EXPECT_FALSE(editable(4, 1));
  grid.SetEditable(false);
  EXPECT_FALSE(editable(3, 2));
}

TEST_F(GridTest, CopyTextOfTheSelectionAndAnOverride) {
  grid.SetSelectedRange({2, 1, 3, 2});
  EXPECT_EQ(grid.CopySelectionText(), "2.1\t2.2\r\n3.1\t3.2");
  // Cells of the range that are not selected stay empty but keep their tabs.
  grid.selectionModel()->select(grid.model()->index(3, 1), QItemSelectionModel::Deselect);
  EXPECT_EQ(grid.CopySelectionText(), "2.1\t2.2\r\n\t3.2");
  grid.SetSelectedRange({});
  EXPECT_EQ(grid.CopySelectionText(), "");

  // A subclass's rule is what the copy command puts on the clipboard.
  class WithHeadings : public GridCtrl {
  public:
    std::string CopySelectionText() const override { return "c1\n" + GridCtrl::CopySelectionText(); }
  } other;
  other.SetRowCount(3);
  other.SetColumnCount(2);
  other.SetItemText(2, 1, "x");
  other.SetSelectedRange({2, 1, 2, 1});
  other.OnEditCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), "c1\nx");
}

TEST_F(GridTest, SaveWritesEveryCellTabSeparated) {
  auto dir = std::filesystem::temp_directory_path() / ("kv-grid-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "table.txt";
  grid.SetRowCount(3);  // shrink: the first three rows stay
  EXPECT_EQ(grid.Save(path.string()), "");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "\tc1\tc2\tc3\n\t(A)\t(A)\t(A)\n1\t2.1\t2.2\t2.3\n");
  // A folder that does not exist gives the reason and writes nothing.
  EXPECT_NE(grid.Save((dir / "missing" / "t.txt").string()), "");
  std::filesystem::remove_all(dir);
}

TEST_F(GridTest, CellsDrawnWithTheirFormats) {
  grid.SetColumnWidth(1, 100);
  grid.SetColumnWidth(2, 40);
  grid.SetItemText(2, 2, "a long value text");
  grid.SetItemFormat(2, 1, gfx::DT_RIGHT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  EXPECT_EQ(grid.model()->data(grid.model()->index(2, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(grid.model()->data(grid.model()->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
  grid.SetGridLines(false);  // one fill per cell, no frames
  gfx::RecordingDC dc;
  dc.SelectFont(gfx::Font{-10});  // 6 pixels a character
  grid.DrawCells(dc, {0, 0});
  std::map<std::string, const gfx::Primitive*> texts;
  for (const gfx::Primitive* p : dc.OfKind(gfx::Primitive::Kind::Text)) texts[p->text] = p;
  int col1 = grid.GetColumnWidth(0), col2 = col1 + 100;
  // Right-aligned inside the cell's margin; the heading centred over its column.
  ASSERT_TRUE(texts.count("2.1"));
  EXPECT_NEAR(texts["2.1"]->rect.right, col2 - 3, 0.5);
  ASSERT_TRUE(texts.count("c1"));
  EXPECT_NEAR((texts["c1"]->rect.left + texts["c1"]->rect.right) / 2, col1 + 50, 1.0);
  // A text too wide for its cell ends in dots and fits in it.
  // (34 pixels inside the margins: two characters and the dots.)
  ASSERT_TRUE(texts.count("a ..."));
  EXPECT_LE(texts["a ..."]->rect.right, col2 + 40 - 3 + 0.5);
  // Fixed cells on the button face, the others on the window colour.
  auto fills = dc.OfKind(gfx::Primitive::Kind::Fill);
  ASSERT_EQ(fills.size(), size_t(6 * 4));
  EXPECT_EQ(fills[0]->colour, gfx::GetSysColor(gfx::COLOR_BTNFACE));
  EXPECT_EQ(fills[2 * 4 + 1]->colour, gfx::GetSysColor(gfx::COLOR_WINDOW));
}

}  // namespace
}  // namespace kv::gui
