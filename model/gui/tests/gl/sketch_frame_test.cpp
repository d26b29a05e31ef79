// The 2D model frame's splitter, the coordinate display, the status hints of a drag and the
// window's context menus, driven by synthetic events.
#include <QDir>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include "kit/format/point_stringizer.h"
#include "model/gui/transfer.h"
#include "platform/base/res/resource_module.h"
#include "sketch_fixture.h"
#include "view3d/visual/scene_export.h"

namespace sketch_test {
namespace {

constexpr double kMm = 1e-3;
namespace cmd = kv::sketch2d::cmd;

QString Message(unsigned id) { return QString::fromStdString(kv::base::LoadResString(id)); }

/// Digits after the decimal point of the first number of a text.
int FirstDecimals(const QString& text) {
  const QRegularExpressionMatch m = QRegularExpression("-?\\d+(\\.(\\d+))?").match(text);
  return m.hasMatch() ? static_cast<int>(m.captured(2).size()) : -1;
}

class FrameTest : public SketchWindow {
protected:
  void DrawTwoEdges() {
    view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
    Pump();
    Trigger(cmd::kDrawMode);
    Drag({-4 * kMm, 3 * kMm}, {-2 * kMm, 3 * kMm});
    Drag({-4 * kMm, -3 * kMm}, {-2 * kMm, -3 * kMm});
    Trigger(cmd::kSelectMode);
  }
  std::vector<kv::sketch2d::View2d*> Panes() {
    std::vector<kv::sketch2d::View2d*> panes;
    kv::gui::SplitterFrame* s = kv::sketch2d::ModelSplitterOf(*frame);
    for (QWidget* p = s != nullptr ? s->FirstPane() : nullptr; p != nullptr; p = s->NextPane(p))
      panes.push_back(dynamic_cast<kv::sketch2d::View2d*>(p));
    return panes;
  }
};

TEST_F(FrameTest, SplitGivesFourPanesOfOneModelAndTheCommandsFollowTheFocusedPane) {
  kv::gui::SplitterFrame* splitter = kv::sketch2d::ModelSplitterOf(*frame);
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->FirstPane(), view);
  EXPECT_EQ(splitter->NextPane(view), nullptr);
  DrawTwoEdges();
  Trigger(kv::sketch2d::kWindowSplit);
  Pump(20);
  EXPECT_EQ(splitter->Rows(), 2);
  EXPECT_EQ(splitter->Columns(), 2);
  EXPECT_TRUE(bar->action(kv::sketch2d::kWindowSplit)->isChecked());
  const auto panes = Panes();
  ASSERT_EQ(panes.size(), 4u);
  for (kv::sketch2d::View2d* pane : panes) {
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->hasDocument());
    EXPECT_EQ(&pane->document(), &doc());
    EXPECT_EQ(pane->minimumSize(), QSize(10, 10));
    // Every pane shows the model as it is, and what is drawn later.
    EXPECT_EQ(pane->sketchModel().statusTextAt({-3 * kMm, 3 * kMm}), "Edge: <no label>");
  }
  // The last pane takes the tool bar's commands once it has the focus, and reads the
  // frame's arc angle.
  kv::sketch2d::View2d* last = panes.back();
  last->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
  QApplication::setActiveWindow(frame.get());
  last->setFocus(Qt::MouseFocusReason);
  Pump(5);
  EXPECT_EQ(bar->view(), last);
  Trigger(cmd::kDrawMode);
  EXPECT_EQ(last->mode(), kv::sketch2d::kModeDraw);
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeSelect);
  // The frame's commands (the main menu's) go there too.
  EXPECT_EQ(frame->GetActiveView(), last);
  ASSERT_TRUE(frame->OnCmdMsg(cmd::kZoomMode, kv::doc::kCommandCode, nullptr, nullptr));
  EXPECT_EQ(last->mode(), kv::sketch2d::kModeZoom);
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeSelect);
  bar->angleCombo().Combo()->setCurrentIndex(1);
  Pump();
  EXPECT_DOUBLE_EQ(last->arcAngle(), 90.0);
  const QImage shot = frame->grab().toImage();
  shot.save(QStringLiteral(KV_BINARY_DIR "/model_frame_split.png"));
  // The first pane, made narrower by the split, has its grid across its whole width: the
  // grid lines (225 grey) reach into its left and right tenths.
  const QRect first(view->mapTo(frame.get(), QPoint(0, 0)), view->size());
  for (const auto& [from, to] : {std::pair{first.left(), first.left() + first.width() / 10},
                                  std::pair{first.right() - first.width() / 10, first.right()}}) {
    int grid = 0;
    for (int x = from; x < to; ++x)
      if (shot.pixelColor(x, first.center().y() + 7) == QColor(225, 225, 225)) ++grid;
    EXPECT_GT(grid, 0) << "no grid line between x = " << from << " and " << to;
  }
  // An edit in one pane shows in the others.
  view->runCommand(cmd::kSelectAll);
  view->runCommand(cmd::kDelete);
  Pump();
  for (kv::sketch2d::View2d* pane : panes)
    EXPECT_NE(pane->sketchModel().statusTextAt({-3 * kMm, 3 * kMm}), "Edge: <no label>");

  // The button again joins the panes into the first one, which takes the commands back; the
  // other panes leave the document.
  Trigger(kv::sketch2d::kWindowSplit);
  Pump(5);
  EXPECT_EQ(splitter->Rows(), 1);
  EXPECT_EQ(splitter->Columns(), 1);
  EXPECT_EQ(Panes(), std::vector<kv::sketch2d::View2d*>{view});
  EXPECT_FALSE(bar->action(kv::sketch2d::kWindowSplit)->isChecked());
  EXPECT_EQ(bar->view(), view);
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_EQ(doc().Views().size(), 1u);
  ASSERT_TRUE(frame->OnCmdMsg(cmd::kDrawMode, kv::doc::kCommandCode, nullptr, nullptr));
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeDraw);
  // And splits again.
  Trigger(kv::sketch2d::kWindowSplit);
  Pump(20);
  EXPECT_EQ(Panes().size(), 4u);
}

TEST_F(FrameTest, CoordinateDecimalsFollowThePixelSizeAndTheLengthUnit) {
  view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
  Pump();
  Move({1 * kMm, 2 * kMm});
  const int metres = FirstDecimals(view->coordinateText());
  // A pixel of some 2e-5 m: five decimals of a metre.
  EXPECT_EQ(metres, 5) << view->coordinateText().toStdString();
  EXPECT_EQ(view->coordinateDisplay().DecimalsX(), 5);
  // Ten times closer: one more.
  view->zoomBy(10);
  Pump();
  Move({1 * kMm, 2 * kMm});
  EXPECT_EQ(FirstDecimals(view->coordinateText()), 6) << view->coordinateText().toStdString();
  // Millimetres: three fewer, the values in the new unit.
  view->runCommand(cmd::kUnitFirst + 1);
  Pump();
  view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
  Pump();
  Move({1 * kMm, 2 * kMm});
  const QString mm = view->coordinateText();
  EXPECT_EQ(FirstDecimals(mm), 2) << mm.toStdString();
  EXPECT_TRUE(mm.startsWith("1.0") && mm.contains(" mm")) << mm.toStdString();
}

// A new model is shown one length unit around the origin, in the unit it gets (as a new
// problem sets it); zoom to extents fits what is drawn, not the square metre a new model's
// rectangle starts from.
TEST_F(FrameTest, ANewModelOpensAtItsLengthUnitAndZoomToExtentsFitsTheDrawing) {
  auto span = [&] { return view->grid().pixelSize() * view->height(); };
  EXPECT_GT(span(), 1.5);  // metres: about two of them
  EXPECT_LT(span(), 5.0);
  ModelSpace::CoordinateFormat f = *doc().GetModelSettings();
  f.lengthUnit = 1;  // millimetre
  doc().SetModelSettings(f);
  Pump(10);
  EXPECT_GT(span(), 1.5 * kMm);
  EXPECT_LT(span(), 5.0 * kMm);

  // A drawing 2 mm wide and 1 mm high, then zoomed far out: the tool bar's button, the
  // context menu's item and the key each bring it back to fill the window.
  Trigger(cmd::kDrawMode);
  Drag({-1 * kMm, -0.5 * kMm}, {1 * kMm, -0.5 * kMm});
  Drag({1 * kMm, -0.5 * kMm}, {1 * kMm, 0.5 * kMm});
  Trigger(cmd::kSelectMode);
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    view->zoomAt({0, 0}, 1000);
    Pump();
    ASSERT_GT(span(), 1.0);
    if (way == 0) {
      Trigger(cmd::kZoomExtents);
    } else {
      // The drawing mode's context menu.
      Trigger(cmd::kDrawMode);
      kv::gui::PopupMenu::ScriptChoice([](QMenu&) -> kv::doc::CommandId { return cmd::kZoomExtents; });
      Click({30 * kMm, 30 * kMm}, Qt::RightButton);
      kv::gui::PopupMenu::ScriptChoice([](QMenu&) -> kv::doc::CommandId { return 0; });
      EXPECT_EQ(view->lastContextMenu(), 172u);
      Trigger(cmd::kSelectMode);
    }
    Pump(4);
    EXPECT_GT(span(), 1.0 * kMm);
    EXPECT_LT(span(), 2.0 * kMm);
    const QPoint left = At({-1 * kMm, 0}), right = At({1 * kMm, 0});
    EXPECT_GT(left.x(), 0);
    EXPECT_LT(right.x(), view->width());
    EXPECT_GT(right.x() - left.x(), view->width() * 0.7);
  }
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  view->redraw();
  kv::visual::GrabPicture(view->renderWindow()).save(QString(KV_BINARY_DIR) + "/screenshots/model-window-zoom-extents.png");
}

TEST_F(FrameTest, DragHintsFollowTheKeys) {
  DrawTwoEdges();
  Click({-3 * kMm, 3 * kMm});
  ASSERT_EQ(doc().viewSelectionCounts[1], 1);
  const Pt a{-3 * kMm, 3 * kMm};
  Move(a, Qt::NoButton, Qt::AltModifier);
  Send(QEvent::MouseButtonPress, At(a), Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
  Move({-3 * kMm, 3.5 * kMm}, Qt::LeftButton, Qt::AltModifier);
  Move({-3 * kMm, 4 * kMm}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(view->statusMessage(), Message(5112));
  Move({-3 * kMm, 4.5 * kMm}, Qt::LeftButton, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_EQ(view->statusMessage(), Message(5114));
  Move({-3 * kMm, 5 * kMm}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(view->statusMessage(), Message(5112));
  Send(QEvent::MouseButtonRelease, At({-3 * kMm, 5 * kMm}), Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
  EXPECT_TRUE(view->statusMessage().isEmpty());

  // Data from another window: a copy, with Ctrl a move.
  view->runCommand(cmd::kSelectAll);
  const QByteArray bytes = view->transfer().copyData();
  ASSERT_FALSE(bytes.isEmpty());
  QMimeData mime;
  mime.setData(kv::sketch2d::ModelClipboardMime(), bytes);
  const QPoint p = At({1 * kMm, 1 * kMm});
  QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::ControlModifier);
  QApplication::sendEvent(view, &enter);
  EXPECT_EQ(view->statusMessage(), Message(5097));
  QDragMoveEvent over(p + QPoint(3, 0), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &over);
  EXPECT_EQ(view->statusMessage(), Message(5098));
  QDragLeaveEvent leave;
  QApplication::sendEvent(view, &leave);
  EXPECT_TRUE(view->statusMessage().isEmpty());
  EXPECT_FALSE(Message(5097).isEmpty());
  EXPECT_NE(Message(5097), Message(5098));
}

TEST_F(FrameTest, RightClickOpensTheModesContextMenuAndRunsItsChoice) {
  DrawTwoEdges();
  std::vector<std::pair<unsigned, bool>> seen;  // commands and their enabled state
  kv::doc::CommandId choice = 0;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    seen.clear();
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) seen.emplace_back(kv::gui::CommandOf(a), a->isEnabled());
    return choice;
  });
  auto enabled = [&](unsigned id) {
    for (const auto& [c, on] : seen)
      if (c == id) return on ? 1 : 0;
    return -1;  // not in the menu
  };
  // Selection mode: on an edge with nothing selected, "select all" wins over the click that
  // follows, since the edge under the mouse is then selected.
  choice = cmd::kSelectAll;
  Click({-3 * kMm, 3 * kMm}, Qt::RightButton);
  EXPECT_EQ(view->lastContextMenu(), 171u);
  EXPECT_EQ(enabled(cmd::kCopy), 0);
  EXPECT_EQ(enabled(cmd::kDelete), 0);
  EXPECT_EQ(enabled(cmd::kSelectAll), 1);
  EXPECT_EQ(doc().viewSelectionCounts[1], 2);
  // Now Delete is offered and removes both edges.
  choice = cmd::kDelete;
  Click({-3 * kMm, 3 * kMm}, Qt::RightButton);
  EXPECT_EQ(enabled(cmd::kDelete), 1);
  EXPECT_EQ(doc().viewSelectionCounts[1], 0);
  EXPECT_EQ(view->sketchModel().statusTextAt({-3 * kMm, -3 * kMm}).rfind("Edge", 0), std::string::npos);
  // Drawing mode: menu 172; its "select" leaves drawing.
  Trigger(cmd::kDrawMode);
  choice = cmd::kSelectMode;
  Click({4 * kMm, 4 * kMm}, Qt::RightButton);
  EXPECT_EQ(view->lastContextMenu(), 172u);
  EXPECT_EQ(enabled(cmd::kSelectMode), 1);
  EXPECT_EQ(enabled(cmd::kCut), -1);
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeSelect);
  // Dismissed: nothing runs.
  choice = 0;
  Click({4 * kMm, 4 * kMm}, Qt::RightButton);
  EXPECT_EQ(view->mode(), kv::sketch2d::kModeSelect);
}

}  // namespace
}  // namespace sketch_test
