/*
 * Runs the canvas on a shown view of 400 by 300 pixels and checks the numbers it derives: the axes
 * viewport, the zoom factors, the coordinate conversions and the prop counts. A second test gives
 * it a styles file lacking the styles it reads and expects a refusal that leaves the view usable.
 * The fixture owns the view, and each canvas lives within a test body, so it is destroyed before
 * the view it refers to.
 */
#include "view3d/visual/vtk_canvas.h"

#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QSurfaceFormat>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkLightCollection.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"
#include "view3d/visual/vtk_view.h"

namespace kv::visual {
namespace {

class Canvas3d : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping here also skips the test body, which would otherwise use a null view.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    qputenv("QT_QPA_PLATFORM", "xcb");
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    static int argc = 1;
    static char name[] = "kv-view3d-gl-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    view = std::make_unique<CViewVTK>();
    view->resize(400, 300);
    view->show();
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
  }
  std::unique_ptr<CViewVTK> view;
};

TEST_F(Canvas3d, AxesViewportZoomAndUnproject) {
  const StyleSettings settings;
  VtkCanvas canvas(*view, true, settings);
  canvas.resize(400, 300);
  canvas.render();
  const auto v = canvas.axesViewport();
  EXPECT_DOUBLE_EQ(v[0], 0);
  // The axes square is 0.2 times the shorter side, 60 pixels. That is 60 / 400 = 0.15 of the width
  // and 60 / 300 = 0.2 of the height.
  EXPECT_DOUBLE_EQ(v[2], 0.15);
  EXPECT_DOUBLE_EQ(v[3], 0.2);
  EXPECT_EQ(canvas.renderer()->GetLights()->GetNumberOfItems(), 1);
  EXPECT_TRUE(canvas.renderer()->GetGradientBackground());
  // In parallel projection the zoom shows directly in the scale: 3 becomes 3 times 4 / 9, about
  // 1.33, and zooming out multiplies by 9 / 4, back to 3.
  canvas.renderer()->GetActiveCamera()->ParallelProjectionOn();
  canvas.renderer()->GetActiveCamera()->SetParallelScale(3.0);
  canvas.zoomIn();
  EXPECT_NEAR(canvas.renderer()->GetActiveCamera()->GetParallelScale(), 3.0 * 4 / 9, 1e-12);
  canvas.zoomOut();
  EXPECT_NEAR(canvas.renderer()->GetActiveCamera()->GetParallelScale(), 3.0, 1e-12);
  // A display point and back.
  const auto w = canvas.unproject(200, 150);
  const auto d = canvas.worldToDisplay(w[0], w[1], w[2]);
  // Display values are whole pixels, so the round trip may be off by one.
  EXPECT_NEAR(d[0], 200, 1);
  EXPECT_NEAR(d[1], 150, 1);
  const auto top = canvas.toDisplay(0, 0);
  // Viewport row 0 is the bottom one, which is row 300 - 1 - 0 = 299 counted from the top.
  EXPECT_EQ(top[1], 299);
  auto actor = vtkSmartPointer<vtkActor>::New();
  const int before = canvas.renderer()->GetViewProps()->GetNumberOfItems();
  canvas.addProp(actor);
  EXPECT_EQ(canvas.renderer()->GetViewProps()->GetNumberOfItems(), before + 1);
  canvas.removeProp(actor);
  EXPECT_EQ(canvas.renderer()->GetViewProps()->GetNumberOfItems(), before);
  canvas.addProp(actor);
  canvas.removeAllProps();
  EXPECT_EQ(canvas.renderer()->GetViewProps()->GetNumberOfItems(), 0);
  canvas.interaction().setObserver(1, std::make_shared<ObserverBase>());
  EXPECT_NE(canvas.interaction().observer(1), nullptr);
}

TEST_F(Canvas3d, AStylesFileWithoutTheCanvasStylesRefusesTheCanvas) {
  kv::test::TempFolder dir("kv-canvas-");
  const auto path = dir.path() / "Plot3dSettings.xml";
  // The canvas is built without axes, so the error comes from the background style, which is read
  // for every canvas.
  std::ofstream(path) << "<Styles><Axes/></Styles>";
  const StyleSettings settings(path);
  EXPECT_THROW(VtkCanvas(*view, false, settings), StyleError);
  // The view keeps working with a canvas of the compiled styles.
  EXPECT_NO_THROW(VtkCanvas(*view, false, StyleSettings()));
}

}  // namespace
}  // namespace kv::visual
