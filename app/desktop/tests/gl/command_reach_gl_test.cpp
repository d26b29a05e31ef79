// Every command the display windows' handlers accept is one a user can give there (the check of
// desktop_command_reach_test, for the 2D model window and the 3D windows, which need a display).

// The 3D fixtures come before Qt: their TBB headers use a name Qt defines as a macro.
#include "geom3d/import/tests/step_fixtures.h"
#include "shell/tests/problem3d_files.h"

#include "app/desktop/tests/command_reach.h"

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "examples/generator/examples.h"
#include "model/gui/view2d.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/results_windows.h"
#include "problem/document/problem_doc.h"
#include "view3d/sketch3d/view3d.h"

namespace kv::desktop {
namespace {

using testing::IdSet;
using testing::Pump;

class CommandReachDisplayTest : public testing::DisplayDesktopTest {};

TEST_F(CommandReachDisplayTest, The3DModelWindow) {
  kv::test::TempFolder steps;
  const std::string path = kv::geom3d::test::writeStepOf({kv::geom3d::test::box(0, 0, 0, 10, 10, 10)}, steps, "cube.STEP");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({path}, {900, 700}));
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<CModelFrame3d*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  IdSet menus;
  // The model's and the clipping plane's context menus.
  for (unsigned id : {1337u, 1348u}) testing::CollectResourceMenu(id, menus);
  Pump();
  testing::ExpectEveryCommandReachable(Main(), {"3D model window", frame, {view, view->GetDocument()}, menus, {}, {}});
}

TEST_F(CommandReachDisplayTest, The2DModelWindow) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({written.at(0).model.string()}, {900, 700}));
  ASSERT_EQ(Main().Children().size(), 1u);
  kv::gui::ChildFrameWindow* frame = Main().Children()[0];
  auto* view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  IdSet menus;
  // The selection mode's and the drawing mode's context menus.
  for (unsigned id : {171u, 172u}) testing::CollectResourceMenu(id, menus);
  Pump();
  testing::ExpectEveryCommandReachable(Main(), {"2D model window", frame, {view, view->GetDocument()}, menus, {}, {}});
}

TEST_F(CommandReachDisplayTest, The3DResultsWindow) {
  kv::test::TempFolder files;
  kv::test3d::WriteSpheresModel((files / "spheres.m3d").string(), 0.004);
  kv::test3d::WriteProblem(files, "spheres.m3d");
  const kv::test3d::Child run = kv::test3d::RunProgram(files, {"-batch", (files / "p.pbm").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_NO_FATAL_FAILURE(StartDesktop({(files / "p.pbm").string()}, {1200, 900}));
  CProblemDoc* problem = nullptr;
  for (CProblemDoc* d : app->GetProblemDocuments()) problem = d;
  ASSERT_NE(problem, nullptr);
  testing::MessageBoxWatcher boxes;
  problem->OnCmdMsg(ProblemCommands::kAnalyse, kv::doc::kCommandCode, nullptr, nullptr);
  Pump(40);
  kv::plot3d::Frame3D* frame = kv::plot3d::FindFrame3D(problem);
  ASSERT_NE(frame, nullptr);
  frame->ActivateFrame(true);
  Pump();
  kv::plot3d::CView3D* view = frame->view();
  IdSet menus;
  // The model's and the colour legend's context menus.
  for (unsigned id : {1102u, 1361u}) testing::CollectResourceMenu(id, menus);
  testing::ExpectEveryCommandReachable(Main(), {"3D results window", frame, {view, view->GetDocument()}, menus, {}, {}});
}

}  // namespace
}  // namespace kv::desktop
