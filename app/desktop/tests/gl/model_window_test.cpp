// The 2D model window in the desktop on a real display (Xvfb): its frame's menu and keys reach
// the model's undo and redo.

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "app/desktop/child_frame.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/gui/view2d.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::MenuAction;
using testing::Pump;

class DesktopModelWindowTest : public DesktopTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    // The model window needs OpenGL: the application is made on the display before the
    // fixture would make an offscreen one.
    if (QCoreApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "xcb");
      QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
      static int argc = 1;
      static char name[] = "kv-desktop-model-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    DesktopTest::SetUp();
  }
};

TEST_F(DesktopModelWindowTest, UndoAndRedoByTheMenuAndTheKeys) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "the model window needs a display";
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({written.at(0).model.string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.resize(900, 700);
  main.show();
  Pump(20);
  const auto children = main.Children();
  ASSERT_EQ(children.size(), 1u);
  auto* frame = dynamic_cast<CModelFrame2d*>(children[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  auto selected = [&] { return doc.viewSelectionCounts[0] + doc.viewSelectionCounts[1] + doc.viewSelectionCounts[2]; };

  // The frame's own menu, with its edit commands, and its keys.
  EXPECT_EQ(main.FrameMenuId(), frame->MenuId());
  QAction* undo = MenuAction(*main.menuBar(), 57643);
  QAction* redo = MenuAction(*main.menuBar(), 57644);
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Ctrl+Z")), std::optional<kv::doc::CommandId>(57643));
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Ctrl+Y")), std::optional<kv::doc::CommandId>(57644));

  // An edit in the window, undone and redone with the keys pressed in the view...
  ASSERT_TRUE(view->runCommand(kv::sketch2d::cmd::kSelectAll));
  Pump();
  const int all = selected();
  ASSERT_GT(all, 0);
  view->setFocus();
  auto press = [&](int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(view, &e);
    Pump();
  };
  press(Qt::Key_Z);
  EXPECT_EQ(selected(), 0);
  press(Qt::Key_Y);
  EXPECT_EQ(selected(), all);
  // ... and with the menu's items, which are enabled as the history allows.
  main.OnIdleUpdateCmdUI();
  undo->trigger();
  Pump();
  EXPECT_EQ(selected(), 0);
  redo->trigger();
  Pump();
  EXPECT_EQ(selected(), all);
}

// The problem tree, used last, is a docked frame in use; a click into the model window (the
// focus entering it) hands the menu's commands back to the model.
TEST_F(DesktopModelWindowTest, TheFocusEnteringTheModelAfterTheTreeSendsTheMenusCommandsToTheModel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "the model window needs a display";
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({written.at(0).problem.string(), written.at(0).model.string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.resize(900, 700);
  main.show();
  QApplication::setActiveWindow(&main);
  Pump(50);
  kv::sketch2d::View2d* view = nullptr;
  for (kv::doc::Frame* f : main.Children())
    if (auto* frame = dynamic_cast<CModelFrame2d*>(f)) view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  QWidget* tree = nullptr;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = pane->GetDockableFrame())
      if (auto* v = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) tree = v;
  ASSERT_NE(tree, nullptr);
  tree->setFocus(Qt::MouseFocusReason);
  Pump();
  ASSERT_NE(main.ActiveDockedFrame(), nullptr) << "the tree is in use";
  view->setFocus(Qt::MouseFocusReason);
  Pump();
  EXPECT_EQ(main.ActiveDockedFrame(), nullptr);
  EXPECT_EQ(main.FrameMenuId(), dynamic_cast<CChildFrame*>(main.ActiveChild())->MenuId());
  ModelSpace::CModelDocImpl& doc = view->document();
  main.OnIdleUpdateCmdUI();
  QAction* selectAll = MenuAction(*main.menuBar(), kv::sketch2d::cmd::kSelectAll);
  ASSERT_NE(selectAll, nullptr);
  selectAll->trigger();
  Pump();
  EXPECT_GT(doc.viewSelectionCounts[0] + doc.viewSelectionCounts[1] + doc.viewSelectionCounts[2], 0);
}

}  // namespace
}  // namespace kv::desktop
