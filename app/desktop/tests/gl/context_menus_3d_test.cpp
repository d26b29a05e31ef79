// The context menus of the 3D windows in the desktop on a real display (Xvfb), opened with a
// right click on the model and gone through with the mouse: the 3D model window's length unit
// and its way back to selecting; the 3D results window's colour map quantities, named by the
// problem's field, and its selecting mode; and the main menu's Problem commands while the 3D
// results window is active.

// The 3D fixtures come before Qt: their TBB headers use a name Qt defines as a macro.
#include "geom3d/import/tests/step_fixtures.h"
#include "shell/tests/problem3d_files.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/menu_driver.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "model/document/model_doc.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/presentation.h"
#include "plot3d/gui/presentation_manager.h"
#include "plot3d/gui/results_windows.h"
#include "plot3d/gui/view3d.h"
#include "problem/document/problem_doc.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/sketch3d/view3d.h"

namespace kv::desktop {
namespace {

using testing::Offered;
using testing::PathTo;
using testing::Pump;
using testing::RightClickAndChoose;

class ContextMenus3dTest : public testing::DisplayDesktopTest {};

TEST_F(ContextMenus3dTest, TheModelWindowsMenuSetsTheLengthUnitAndGoesBackToSelecting) {
  kv::test::TempFolder steps;
  const std::string path = kv::geom3d::test::writeStepOf({kv::geom3d::test::box(0, 0, 0, 10, 10, 10)}, steps, "cube.STEP");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({path}, {900, 700}));
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<CModelFrame3d*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  Pump(20);
  ASSERT_NE(view->document()->GetModelSettings()->lengthUnit, 4);
  const Offered units = RightClickAndChoose(view, kv::sketch3d::cmd::kUnitFirst + 4, "desktop-model3d-context-menu-units.png");
  ASSERT_TRUE(units.chosen);
  EXPECT_EQ(units.texts.size(), 8) << units.texts.join("|").toStdString();
  EXPECT_EQ(view->document()->GetModelSettings()->lengthUnit, 4) << "inches";

  // From the edit mode of the bar's button, the menu's Select returns to selecting.
  kv::sketch3d::ModelFrame3dBar* bar = frame->findChild<kv::sketch3d::ModelFrame3dBar*>("toolbar-" + QString::number(kv::sketch3d::kMainBar3d));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(testing::ClickToolButton(*bar, bar->action(kv::sketch3d::cmd::kEditMode)));
  Pump(10);
  ASSERT_EQ(view->mouseMode(), 5);
  ASSERT_TRUE(RightClickAndChoose(view, kv::sketch3d::cmd::kSelectMode2).chosen);
  EXPECT_EQ(view->mouseMode(), 0);
  bar->updateStates();
  EXPECT_TRUE(bar->action(kv::sketch3d::cmd::kSelectMode)->isChecked());
  EXPECT_FALSE(bar->action(kv::sketch3d::cmd::kEditMode)->isChecked());
}

class ContextMenusResults3dTest : public testing::DisplayDesktopTest {
protected:
  /// The spheres solved in batch, their problem opened in the desktop and analysed.
  void OpenResults() {
    kv::test3d::WriteSpheresModel((files / "spheres.m3d").string(), 0.004);
    kv::test3d::WriteProblem(files, "spheres.m3d");
    const kv::test3d::Child run = kv::test3d::RunProgram(files, {"-batch", (files / "p.pbm").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NO_FATAL_FAILURE(StartDesktop({(files / "p.pbm").string()}, {1200, 900}));
    for (CProblemDoc* d : app->GetProblemDocuments()) problem = d;
    ASSERT_NE(problem, nullptr);
    problem->OnCmdMsg(ProblemCommands::kAnalyse, kv::doc::kCommandCode, nullptr, nullptr);
    Pump(40);
    frame = kv::plot3d::FindFrame3D(problem);
    ASSERT_NE(frame, nullptr);
    frame->ActivateFrame(true);
    Pump(20);
    view = frame->view();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->manager(), nullptr);
  }
  kv::test::TempFolder files;
  CProblemDoc* problem = nullptr;
  kv::plot3d::Frame3D* frame = nullptr;
  kv::plot3d::CView3D* view = nullptr;
};

TEST_F(ContextMenusResults3dTest, TheColourMapsQuantitiesAndTheSelectingModeFromTheViewsMenu) {
  ASSERT_NO_FATAL_FAILURE(OpenResults());
  kv::plot3d::PresentationManagerVTK& manager = *view->manager();
  ASSERT_EQ(manager.option(kv::plot3d::kColorMap), 0);
  const QImage before = view->grab().toImage();
  const Offered map = RightClickAndChoose(view, kv::plot3d::cmd3d::kColorMapFirst + 1, "desktop-results3d-context-menu-colour-map.png");
  ASSERT_TRUE(map.chosen);
  ASSERT_EQ(map.texts.size(), 10);
  // The items are the field's quantities, as the legends name them.
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(QString(map.texts[k]).remove('&'), QString("%1 ").arg(k) + QString::fromStdString(manager.fieldInfo().describe(k)));
  EXPECT_TRUE(manager.isShown(kv::plot3d::kColorMap));
  EXPECT_EQ(manager.option(kv::plot3d::kColorMap), 1) << "the field's strength";
  Pump(20);
  EXPECT_NE(view->grab().toImage(), before) << "the model is coloured by the other quantity";

  // From the probe mode, the menu's Select returns to selecting with the presentations pane.
  ASSERT_TRUE(view->runCommand(kv::plot3d::cmd3d::kModeProbe));
  ASSERT_EQ(view->mode(), 2);
  ASSERT_TRUE(RightClickAndChoose(view, kv::plot3d::cmd3d::kModeSelect2).chosen);
  EXPECT_EQ(view->mode(), 1);
}

// While the 3D results window is active, the menu bar's Problem menu reaches its problem.
TEST_F(ContextMenusResults3dTest, TheProblemMenuOpensTheProblemsPropertiesAndItsModel) {
  ASSERT_NO_FATAL_FAILURE(OpenResults());
  auto choose = [&](kv::doc::CommandId id, const QString& shot = {}) {
    return testing::ChooseFromMenuBar(Main(), "Problem", id, shot);
  };
  bool sheet = false;
  testing::WhenModal<QDialog>([&](QDialog& dialog) {
    sheet = true;
    dialog.reject();
  });
  ASSERT_TRUE(choose(ProblemCommands::kProperties, "desktop-results3d-problem-menu.png"));
  Pump(40);
  EXPECT_TRUE(sheet) << "the problem's properties";

  // The spheres name no circuit: nothing to open there.
  EXPECT_FALSE(choose(ProblemCommands::kOpenCircuit));
  // The model the problem names opens in a window of its own.
  const std::size_t windows = Main().Children().size();
  ASSERT_TRUE(choose(ProblemCommands::kOpenStoredFirst));
  Pump(60);
  EXPECT_EQ(Main().Children().size(), windows + 1);
  bool model = false;
  for (kv::doc::Frame* f : Main().Children())
    if (f->GetActiveView() != nullptr && dynamic_cast<ModelSpace::CModelDocBase*>(f->GetActiveView()->GetDocument())) model = true;
  EXPECT_TRUE(model);
}

}  // namespace
}  // namespace kv::desktop
