// The curve editor as a user drives it: knots typed into the grid's new-knot row, moved by
// editing a cell, picked and added in the plot, deleted; refused values with their messages;
// pasted points; the derived curve that AC magnetics shows beside the B-H curve.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/resource_texts.h"
#include "data/curves/effective_bh.h"
#include "data/gui/curve_editor.h"
#include "data/gui/tests/sheet_driver.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::datagui {
namespace {

using testing::Pump;

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void RightClick(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
void Click(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseButtonPress, at);
  Mouse(w, QEvent::MouseButtonRelease, at);
}
void DoubleClick(QWidget* w, QPoint at) {
  Click(w, at);
  Mouse(w, QEvent::MouseButtonDblClick, at);
  Mouse(w, QEvent::MouseButtonRelease, at);
}

class CurveEditor : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
  }
};

CurveAxis Axis(const char* name, int kind, double extent) { return {name, "", name, kind, extent, "Steel"}; }

/// An editor shown (not modal) on a curve.
struct Shown {
  explicit Shown(CSpline& curve, CurvePointFormat format = {}, bool bh = false, CSpline* second = nullptr) : editor(curve) {
    editor.SetSecondCurve(second);
    if (bh) editor.SetAxes(Axis("H", 2, 0), Axis("B", 2, 2), format);
    else editor.SetAxes(Axis("T", 0, 300), Axis("k", 2, 1), format);
    editor.EnsureInitialised();
    editor.show();
    Pump();
  }
  CurveEditorMulti editor;
};

TEST_F(CurveEditor, GridRowsFollowTypedAndEditedKnots) {
  kv::base::ScopedScriptedPrompts prompts;
  CSpline curve;
  Shown s(curve);
  CurveGrid& grid = *s.editor.Grid();
  EXPECT_EQ(grid.Count(), 0);
  // Only x typed: nothing yet, and no message; then y adds the knot.
  grid.EndEdit(grid.NewKnotRow(), 1, "100");
  EXPECT_EQ(curve.Count(), 0);
  EXPECT_TRUE(prompts.Asked().empty());
  grid.EndEdit(grid.NewKnotRow(), 2, "2");
  grid.EndEdit(grid.NewKnotRow(), 1, "50");
  grid.EndEdit(grid.NewKnotRow(), 2, "3");
  ASSERT_EQ(curve.Count(), 2);
  EXPECT_EQ(grid.Count(), 2);
  EXPECT_EQ(grid.GetItemText(2, 1), "50");  // rows in x order
  EXPECT_EQ(grid.GetItemText(3, 1), "100");
  // Moving a knot past the other reorders the rows.
  grid.EndEdit(2, 1, "150");
  EXPECT_EQ(grid.GetItemText(3, 1), "150");
  EXPECT_FLOAT_EQ(curve.GetKnot(1)->x, 150);
  // To the x of the other knot: unchanged.
  grid.EndEdit(3, 1, "100");
  EXPECT_FLOAT_EQ(curve.GetKnot(1)->x, 150);
  // Refused values: a unit letter, a negative value of a positive column, a number beyond the
  // float range (no number as a cell reads it), the largest float (on the limit).
  struct Case { int col; const char* text; const char* message; } cases[] = {
      {1, "1.5 m", "The value is not a valid number."},
      {2, "-1", "The value must be positive."},
      {1, "1e39", "The value is not a valid number."},
      {1, "3.4028235e38", "The value is too large."}};
  for (const Case& c : cases) {
    prompts.Service().Clear();
    grid.EndEdit(2, c.col, c.text);
    ASSERT_EQ(prompts.Asked().size(), 1u) << c.text;
    EXPECT_EQ(prompts.Asked()[0].text, c.message);
  }
  EXPECT_EQ(curve.Count(), 2);
  EXPECT_FLOAT_EQ(curve.emptyValue, 2);  // the first knot's y
}

TEST_F(CurveEditor, BhCurveKeepsItsOriginAndTheDerivedCurveFollows) {
  kv::base::ScopedScriptedPrompts prompts;
  CSpline curve, effective;
  curve.emptyValue = 795.7747f;
  curve.SetPoint(0, 0);
  curve.GetKnot(0)->b = curve.emptyValue;
  CurvePointFormat f;
  f.swapAxes = true;
  f.firstPointFixed = true;
  Shown s(curve, f, true, &effective);
  CurveGrid& grid = *s.editor.Grid();
  // Both B-H columns need values above 0 (no offset).
  grid.EndEdit(grid.NewKnotRow(), 1, "0");
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "The value must be positive.");
  ASSERT_TRUE(grid.PasteText("1.2;300;1.5;1500;1.7;6000"));
  ASSERT_EQ(curve.Count(), 4);
  CSpline expected;
  MakeEffectiveCurve(expected, curve, 0);
  ASSERT_EQ(effective.Count(), expected.Count());
  EXPECT_EQ(effective.GetKnot(2)->y, expected.GetKnot(2)->y);
  // The plot follows: every knot is drawn where the plot maps it, and a click picks it.
  CurvePlotMulti& plot = *s.editor.Plot();
  const auto p = s.editor.Model().KnotToPlot(curve.GetKnot(2)->x, curve.GetKnot(2)->y);
  const QPointF pixel = plot.ToPixel(p.first, p.second);
  EXPECT_TRUE(plot.rect().contains(pixel.toPoint()));
  EXPECT_EQ(plot.PickKnot(pixel), 2);
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  s.editor.grab().save(KV_BINARY_DIR "/screenshots/curve-editor-bh.png");
  Click(&plot, pixel.toPoint());
  EXPECT_EQ(s.editor.Model().SelectedIndices(), std::vector<int>{2});
  EXPECT_TRUE(s.editor.GetDlgItem(ID_CURVE_DELETE)->IsEnabled());
  // Select all and delete: the origin stays, a straight line again.
  s.editor.Model().SetAll(0);
  s.editor.Notify(ID_CURVE_DELETE, kv::gui::BN_CLICKED);
  ASSERT_EQ(curve.Count(), 1);
  EXPECT_EQ(grid.Count(), 1);
  CSpline single;
  MakeEffectiveCurve(single, curve, 0);
  EXPECT_EQ(effective.Count(), single.Count());
  // A double click in the plot adds a knot there.
  const QPoint inside = plot.ToPixel(plot.View()[0] + 0.5 * (plot.View()[2] - plot.View()[0]),
                                     plot.View()[1] + 0.5 * (plot.View()[3] - plot.View()[1])).toPoint();
  DoubleClick(&plot, inside);
  EXPECT_EQ(curve.Count(), 2);
}

TEST_F(CurveEditor, ZoomStepsBackToTheAutomaticView) {
  CSpline curve;
  Shown s(curve);
  s.editor.Grid()->PasteText("0;1\n100;2\n200;3");
  CurvePlotMulti& plot = *s.editor.Plot();
  const auto automatic = plot.View();
  plot.ZoomIn();
  plot.ZoomIn();
  EXPECT_TRUE(plot.Zoomed());
  EXPECT_TRUE(s.editor.GetDlgItem(ID_CURVE_RESET)->IsEnabled());
  plot.ZoomOut();
  plot.ZoomOut();
  EXPECT_FALSE(plot.Zoomed());
  EXPECT_EQ(plot.View(), automatic);
}

TEST_F(CurveEditor, ThePlotsContextMenuActsOnThePickedKnotsAndThePicture) {
  CSpline curve;
  Shown s(curve);
  s.editor.Grid()->PasteText("0;1\n100;2\n200;3");
  CurvePlotMulti& plot = *s.editor.Plot();
  auto pixelOf = [&](int k) {
    const auto p = s.editor.Model().KnotToPlot(curve.GetKnot(k)->x, curve.GetKnot(k)->y);
    return plot.ToPixel(p.first, p.second).toPoint();
  };
  struct Seen {
    bool shown = false, deleteEnabled = false, resetEnabled = false;
    QString deleteText;
  };
  // The menu as it shows, then the command chosen (0 dismisses).
  auto script = [](Seen& seen, int choose) {
    kv::gui::PopupMenu::ScriptChoice([&seen, choose](QMenu& menu) -> kv::doc::CommandId {
      seen.shown = true;
      for (QAction* a : menu.actions()) {
        if (kv::gui::CommandOf(a) == ID_CURVE_DELETE) {
          seen.deleteEnabled = a->isEnabled();
          seen.deleteText = a->text();
        }
        if (kv::gui::CommandOf(a) == ID_CURVE_RESET) seen.resetEnabled = a->isEnabled();
      }
      return static_cast<kv::doc::CommandId>(choose);
    });
  };
  // A right click on a knot picks it (adding it to a selection, here empty) and offers to
  // delete that one point.
  s.editor.Model().SetAll(1);
  s.editor.Announce(CurveEditModel::kSelection);
  Seen one;
  script(one, ID_CURVE_DELETE);
  RightClick(&plot, pixelOf(1));
  ASSERT_TRUE(one.shown);
  EXPECT_TRUE(one.deleteEnabled);
  EXPECT_EQ(one.deleteText.toStdString(), kv::common::LoadResString(3081));
  EXPECT_FALSE(one.resetEnabled) << "not zoomed";
  ASSERT_EQ(curve.Count(), 2) << "the picked knot was deleted";
  EXPECT_EQ(curve.GetKnot(1)->x, 200);

  // Two selected: the menu's own text for several points.
  s.editor.Model().SetAll(0);
  s.editor.Announce(CurveEditModel::kSelection);
  Seen two;
  script(two, 0);
  RightClick(&plot, pixelOf(0));
  EXPECT_TRUE(two.deleteEnabled);
  EXPECT_NE(two.deleteText.toStdString(), kv::common::LoadResString(3081));
  EXPECT_EQ(curve.Count(), 2) << "dismissed: nothing happens";

  // Nothing picked or selected: no delete; zoom in from the menu, then reset is offered.
  s.editor.Model().SetAll(1);
  s.editor.Announce(CurveEditModel::kSelection);
  const QPoint empty = plot.rect().topRight() + QPoint(-20, 20);
  ASSERT_EQ(plot.PickKnot(empty), -1);
  Seen none;
  script(none, ID_CURVE_ZOOM_IN);
  RightClick(&plot, empty);
  EXPECT_FALSE(none.deleteEnabled);
  EXPECT_TRUE(plot.Zoomed());
  Seen zoomed;
  script(zoomed, ID_CURVE_RESET);
  RightClick(&plot, empty);
  EXPECT_TRUE(zoomed.resetEnabled);
  EXPECT_FALSE(plot.Zoomed());

  // The picture: copied to the clipboard, exported as a file of the plot's size.
  QApplication::clipboard()->clear();
  Seen copy;
  script(copy, ID_CURVE_COPY_PICTURE);
  RightClick(&plot, empty);
  EXPECT_EQ(QApplication::clipboard()->image().size(), plot.size());
  kv::gui::PopupMenu::ScriptChoice({});
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  const QString file = KV_BINARY_DIR "/screenshots/curve-plot-export.png";
  QFile::remove(file);
  QString error;
  ASSERT_TRUE(plot.ExportPicture(file, &error)) << error.toStdString();
  EXPECT_EQ(QImage(file).size(), plot.size());
}

/// Edits a cell as a user does: the cell's editor opened, the text typed, Enter.
void TypeCell(CurveGrid& grid, int row, int col, const QString& text) {
  const QModelIndex index = grid.model()->index(row, col);
  grid.setCurrentIndex(index);
  grid.edit(index);
  Pump();
  auto* editor = grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(editor, &typed);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  Pump();
}

TEST_F(CurveEditor, AnEditRefusedBesideANearTwinKnotPutsTheKnotBack) {
  // Knots whose x lie within the grid's digits of each other, as a stored curve may hold them.
  using Knots = std::vector<std::pair<float, float>>;
  const Knots start = {{300.001f, 5}, {300.002f, 6}, {400, 7}};
  struct Case { const char* what; int row, col; const char* text; Knots after; } cases[] = {
      {"first y", 2, 2, "8", start},
      {"second y", 3, 2, "9", start},
      {"last x onto the twins", 4, 1, "300.0015", start},
      {"first x away from its twin", 2, 1, "350", {{300.002f, 6}, {350, 5}, {400, 7}}},
      {"last y", 4, 2, "8", {{300.001f, 5}, {300.002f, 6}, {400, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::base::ScopedScriptedPrompts prompts;
    CSpline curve;
    for (const auto& [x, y] : start) curve.SetPoint(x, y);
    Shown s(curve);
    CurveGrid& grid = *s.editor.Grid();
    QApplication::setActiveWindow(&s.editor);
    TypeCell(grid, c.row, c.col, c.text);
    Knots after;
    for (int k = 0; k < curve.Count(); ++k) after.emplace_back(curve.GetKnot(k)->x, curve.GetKnot(k)->y);
    EXPECT_EQ(after, c.after);
    ASSERT_EQ(grid.Count(), static_cast<int>(c.after.size()));
    for (std::size_t k = 0; k < c.after.size(); ++k)
      EXPECT_EQ(grid.GetItemText(static_cast<int>(k) + 2, 2).toDouble(), c.after[k].second) << k;
    EXPECT_EQ(s.editor.Model().Modified(), c.after != start);
    EXPECT_TRUE(prompts.Asked().empty());
  }
}

TEST_F(CurveEditor, TypingIntoTheGridAsAUserAddsAKnot) {
  CSpline curve;
  Shown s(curve);
  CurveGrid& grid = *s.editor.Grid();
  QApplication::setActiveWindow(&s.editor);
  auto typeCell = [&](int row, int col, const QString& text) { TypeCell(grid, row, col, text); };
  typeCell(grid.NewKnotRow(), 1, "20");
  typeCell(grid.NewKnotRow(), 2, "0.5");
  ASSERT_EQ(curve.Count(), 1);
  EXPECT_FLOAT_EQ(curve.GetKnot(0)->x, 20);
  EXPECT_EQ(grid.GetItemText(2, 2), "0.5");
  typeCell(2, 2, "0.75");  // an existing knot's value
  EXPECT_FLOAT_EQ(curve.GetKnot(0)->y, 0.75f);
}

}  // namespace
}  // namespace kv::datagui
