/*
 * Builds a small VTK scene, a green disc on white, shows it in a Qt widget under the xcb platform,
 * then grabs the framebuffer and compares a centre and a corner pixel with the scene's colours.
 * The platform variable and the default surface format are set before the QApplication exists, and
 * the scene is rendered once more after events have run, so that the grab sees a finished frame.
 */
#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QSurfaceFormat>

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

namespace {

// The road of the 3D views: a VTK scene inside a Qt widget on a real (virtual) display.
TEST(QtVtkToolchain, WidgetShowsTheSceneOnScreen) {
  if (!std::getenv("DISPLAY")) FAIL() << "needs an X display: run under Xvfb (xvfb-run -a, or ./build.sh test)";
  qputenv("QT_QPA_PLATFORM", "xcb");  // the widget needs the display, whatever the caller set
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  // QApplication keeps references to argc and argv, so both need static storage to live as long as
  // it does.
  static int argc = 1;
  static char name[] = "kv-gui-gl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // outlives every widget
  (void)app;

  vtkNew<vtkRegularPolygonSource> disc;
  disc->SetNumberOfSides(48);
  disc->SetRadius(0.5);
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(disc->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(0.0, 0.8, 0.2);
  actor->GetProperty()->LightingOff();
  vtkNew<vtkRenderer> renderer;
  renderer->AddActor(actor);
  renderer->SetBackground(1.0, 1.0, 1.0);
  renderer->ResetCamera();

  vtkNew<vtkGenericOpenGLRenderWindow> window;
  window->AddRenderer(renderer);
  QVTKOpenGLNativeWidget widget;
  widget.setRenderWindow(window);
  widget.resize(200, 160);
  widget.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  window->Render();

  const QImage image = widget.grabFramebuffer();
  ASSERT_FALSE(image.isNull());
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  const QColor corner = image.pixelColor(2, 2);
  EXPECT_NEAR(centre.red(), 0, 3);
  // Lighting is off, so the colour arrives unshaded: 0.8 * 255 = 204 and 0.2 * 255 = 51.
  EXPECT_NEAR(centre.green(), 204, 3);
  EXPECT_NEAR(centre.blue(), 51, 3);
  EXPECT_EQ(corner, QColor(Qt::white));
}

}  // namespace
