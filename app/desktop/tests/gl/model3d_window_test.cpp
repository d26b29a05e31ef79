// The 3D model window in the desktop on a real display (Xvfb): a STEP file named on the
// command line opens as a 3D model in its frame with both tool bars.

#include "geom3d/import/tests/step_fixtures.h"

#include <chrono>
#include <thread>

#include <QApplication>
#include <QSurfaceFormat>
#include <QToolBar>
#include <QVTKOpenGLNativeWidget.h>

#include "app/desktop/document_views.h"
#include "platform/doc/doc_template.h"
#include "shell/kelvane_app.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/sketch3d/view3d.h"
#include "view3d/visual/scene_export.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

class DesktopModel3dWindowTest : public DesktopTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    if (QCoreApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "xcb");
      QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
      static int argc = 1;
      static char name[] = "kv-desktop-model3d-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    DesktopTest::SetUp();
  }
};

TEST_F(DesktopModel3dWindowTest, AStepFileOnTheCommandLineOpensAsA3dModel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "the model window needs a display";
  kv::test::TempFolder steps;
  const std::string path = kv::geom3d::test::writeStepOf(
      {kv::geom3d::test::box(0, 0, 0, 10, 10, 10), kv::geom3d::test::box(10, 0, 0, 10, 10, 10)}, steps, "two-cubes.STEP");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({path}), StartResult::Running);
  CMainFrame& main = Main();
  main.resize(900, 700);
  main.show();
  Pump(20);
  const auto children = main.Children();
  ASSERT_EQ(children.size(), 1u);
  auto* frame = dynamic_cast<CModelFrame3d*>(children[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->document(), nullptr);
  EXPECT_TRUE(view->document()->Is3d());
  ASSERT_NE(view->sketchModel(), nullptr);
  EXPECT_EQ(view->sketchModel()->count(3), 2u);
  EXPECT_EQ(view->sketchModel()->count(2), 11u);
  // Both tool bars; the 3D model document has no button that switches a 2D model into 3D.
  const auto bars = frame->findChildren<kv::sketch3d::ModelFrame3dBar*>();
  ASSERT_EQ(bars.size(), 2);
  kv::sketch3d::ModelFrame3dBar* mainBar = frame->findChild<kv::sketch3d::ModelFrame3dBar*>("toolbar-1333");
  ASSERT_NE(mainBar, nullptr);
  EXPECT_EQ(mainBar->action(kv::sketch3d::cmd::kSwitch3dMode), nullptr);
  ASSERT_NE(mainBar->action(kv::sketch3d::cmd::kEditMode), nullptr);
  // The display-mode buttons mesh the model and check the mode shown.
  QAction* faces = mainBar->action(kv::sketch3d::cmd::kDisplayFaceMesh);
  ASSERT_NE(faces, nullptr);
  EXPECT_TRUE(faces->isEnabled());
  faces->trigger();
  for (int k = 0; k < 12000 && view->isMeshing(); ++k) {  // the meshing worker, at most a minute
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Pump(5);
  EXPECT_EQ(view->displayMode(), 2);
  EXPECT_TRUE(faces->isChecked());
  EXPECT_TRUE(view->sketchModel()->hasFaceMesh());
  view->canvas()->render();
  Pump(5);
  const QImage image = kv::visual::GrabPicture(view->renderWindow());
  ASSERT_FALSE(image.isNull());
  image.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model3d-window.png");
  int face = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      face += c.blue() > c.red() + 20 && c.blue() > 120 ? 1 : 0;
    }
  EXPECT_GT(face, image.width() * image.height() / 40) << "the cubes fill a good part of the window";
}

TEST_F(DesktopModel3dWindowTest, AStepFileThatDoesNotImportLeavesAnEmpty3dModel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "the model window needs a display";
  const auto bad = folder / "broken.stp";
  { std::ofstream(bad) << "ISO-10303-21;\nHEADER;\n"; }
  EXPECT_TRUE(kv::sketch3d::IsStepFile(bad));
  EXPECT_TRUE(kv::sketch3d::IsStepFile("a.Step"));
  EXPECT_FALSE(kv::sketch3d::IsStepFile("a.mod"));
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({}), StartResult::Running);
  kv::doc::DocTemplate* t = app->GetTemplateForFileKind(kv::shell::kFileKindModel3d);
  ASSERT_NE(t, nullptr);
  std::string why;
  EXPECT_FALSE(kv::sketch3d::OpenStepAsModel3d(*t, bad, &why));
  EXPECT_FALSE(why.empty());
  Pump(10);
  const auto children = Main().Children();
  ASSERT_EQ(children.size(), 1u);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(children[0]->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sketchModel()->count(3), 0u);
  EXPECT_FALSE(view->commandState(kv::sketch3d::cmd::kDisplayVolumeMesh).first) << "nothing to mesh";
}

}  // namespace
}  // namespace kv::desktop
