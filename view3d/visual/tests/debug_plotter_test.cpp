/*
 * Takes one DebugPlotter in a live view through loading, showing, adding and clearing, and checks
 * the renderer's actor count along the way. The steps build on each other, so changing one shifts
 * the counts and ids expected after it.
 */
#include "view3d/visual/debug_plotter.h"

#include <cstdlib>

#include <QApplication>
#include <QSurfaceFormat>

#include <vtkFollower.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include "view3d/visual/vtk_view.h"

namespace kv::visual {
namespace {

TEST(DebugPlotter, LoadsClearsShowsAndNumbers) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  static int argc = 1;
  static char name[] = "kv-view3d-gl-test";
  static char* argv[] = {name, nullptr};
  // QApplication keeps references to argc and argv, so they are static like the application, which
  // is never deleted.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  CViewVTK view;
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  view.addRenderer(renderer);
  view.resize(200, 200);
  view.show();
  for (int k = 0; k < 10; ++k) QApplication::processEvents();
  int renders = 0;
  DebugPlotter plotter(renderer, [&] {
    ++renders;
    view.render();
  });
  const auto refused = plotter.load("p 0 0 0\nS 0 0 0 1 1 0 red 2 ab\nnonsense\n");
  ASSERT_EQ(refused.size(), 1u);
  // Lines count from 1, and the two good lines before the refused one are still loaded.
  EXPECT_EQ(refused[0].line, 3);
  EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 3);  // two markers and a label
  ASSERT_TRUE(plotter.entities()[1].labelActor);
  EXPECT_GT(plotter.entities()[1].labelActor->GetScale()[0], 0);
  plotter.load("v 1 1 1");
  // A second load replaces the first: three actors become one, not four.
  EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 1);
  plotter.show();
  EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 4);
  plotter.addVertexAt(2, 2, 2);
  EXPECT_EQ(plotter.entities().back().id, 0u);  // after an entity read from a text (id all ones)
  plotter.addVertexAt(3, 3, 3);
  EXPECT_EQ(plotter.entities().back().id, 1u);
  plotter.clear();
  EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);
  // Six plotter calls were made; the bound asks for at least five renders.
  EXPECT_GE(renders, 5);
}

}  // namespace
}  // namespace kv::visual
