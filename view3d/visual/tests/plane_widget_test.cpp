/*
 * Builds a plane widget on a real view and checks its placement, outline styles, switching and
 * plane transfer, then the clip filter and centred plane helpers. The view has to be shown first,
 * because its interactor is handed to the widget. A counter in the render callback shows which
 * calls ask for a redraw.
 */
#include "view3d/visual/plane_widget.h"

#include <cstdlib>

#include <QApplication>
#include <QSurfaceFormat>

#include <vtkImplicitPlaneRepresentation.h>
#include <vtkPlane.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include "view3d/visual/vtk_view.h"

namespace kv::visual {
namespace {

TEST(PlaneWidget, PlacementStyleSwitchAndPlane) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
  // The platform and the default surface format have to be set before the QApplication and the
  // first OpenGL widget exist, or they come too late.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  static int argc = 1;
  static char name[] = "kv-view3d-gl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  CViewVTK view;
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  view.addRenderer(renderer);
  view.resize(100, 100);
  view.show();
  // Delivers the queued show and resize events before the view is used.
  for (int k = 0; k < 10; ++k) QApplication::processEvents();
  int renders = 0;
  const StyleSettings settings;  // the compiled styles: the cut plane's outline is hidden
  PlaneWidget widget({0, 1, 0, 2, 0, 0.5}, view.interactor(), [&] { ++renders; }, "Plot3D.Cutplane", settings);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(widget.widget()->GetRepresentation());
  const double* b = rep->GetBounds();
  (void)b;
  double origin[3];
  rep->GetOrigin(origin);
  // The plane starts in the middle of the bounds: x runs from 0 to 1 and gives 0.5, y from 0 to 2
  // gives 1.
  EXPECT_DOUBLE_EQ(origin[0], 0.5);
  EXPECT_DOUBLE_EQ(origin[1], 1.0);
  EXPECT_DOUBLE_EQ(rep->GetOutlineProperty()->GetOpacity(), 0.0);
  EXPECT_DOUBLE_EQ(rep->GetSelectedOutlineProperty()->GetOpacity(), 0.0);
  EXPECT_FALSE(widget.isEnabled());
  widget.toggle();
  EXPECT_TRUE(widget.isEnabled());
  widget.toggle();
  EXPECT_FALSE(widget.isEnabled());
  // Switching on and switching off each asked for one render. setPlane with false below leaves the
  // count at 2.
  EXPECT_EQ(renders, 2);
  auto plane = vtkSmartPointer<vtkPlane>::New();
  plane->SetOrigin(0.25, 0.5, 0.1);
  plane->SetNormal(0, 1, 0);
  widget.setPlane(plane, false);
  EXPECT_EQ(renders, 2);
  auto back = vtkSmartPointer<vtkPlane>::New();
  widget.readPlane(back);
  EXPECT_NEAR(back->GetOrigin()[0], 0.25, 1e-12);
  EXPECT_NEAR(back->GetNormal()[1], 1.0, 1e-12);
  // The plane widget's own style keeps its outline.
  PlaneWidget shown({0, 1, 0, 1, 0, 1}, view.interactor(), {}, "Plot3D.PlaneWidget", settings);
  EXPECT_GT(vtkImplicitPlaneRepresentation::SafeDownCast(shown.widget()->GetRepresentation())->GetOutlineProperty()->GetOpacity(), 0.0);
  EXPECT_TRUE(makeDataSetClipFilter(true, plane, true)->IsA("vtkExtractGeometry"));
  EXPECT_TRUE(makePolyDataClipFilter(false, plane, false)->IsA("vtkClipPolyData"));
  // The centre of z from 0 to 6 is 3.
  EXPECT_DOUBLE_EQ(makeCentredPlane({0, 2, 0, 4, 0, 6})->GetOrigin()[2], 3.0);
}

}  // namespace
}  // namespace kv::visual
