// Timings of the 3D results window on a solved result of about a million tetrahedra: the
// dielectric sphere between the plates meshed at one spacing everywhere (argument: the spacing
// in tenths of a millimetre, 20 by default), solved in the double-layer mode. Times the
// window's opening with its first picture, then, each drawn once in the window, the cut plane
// with its coloured cut, five iso-surfaces of the potential and stream lines. Needs a display
// (software GL under Xvfb). Figures only; run by hand.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/field_presentations.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/presentation_manager.h"
#include "plot3d/present/field_lines.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <QVTKOpenGLNativeWidget.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "res/kelvane.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Pump() {
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv::plot3d;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display (run under Xvfb)\n");
    return 2;
  }
  const double spacing = (argc > 1 ? std::atof(argv[1]) : 20.0) * 1e-4;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  int qargc = 1;
  char name[] = "kv-plot3d-window-bench";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  kv::res::kelvane::RegisterAsProgram();

  auto start = std::chrono::steady_clock::now();
  auto solved = test::sphereBetweenPlates(4 * test::kEps0, false, spacing, kv::solver::kDoubleLayer);
  std::printf("spacing %.2f mm: %llu tetrahedra, %llu nodes; meshed and solved in %.1f s\n", spacing * 1e3,
              static_cast<unsigned long long>(solved->model->elementCount()),
              static_cast<unsigned long long>(solved->model->microNodeCount()), Seconds(start));

  Results3D results;
  results.model = solved->model;
  results.solution = std::shared_ptr<kv::solver::Solution>(std::shared_ptr<void>{}, &solved->solution);
  results.data = solved->data;
  results.problemKind = 0;
  results.lengthUnit = 1;
  results.title = "sphere";
  start = std::chrono::steady_clock::now();
  Frame3D* frame = OpenFrame3D(results);
  frame->resize(900, 600);
  frame->show();
  Pump();
  CView3D* view = frame->view();
  view->canvas()->render();
  std::printf("window open with its colour map drawn: %.2f s\n", Seconds(start));
  PresentationManagerVTK& m = *view->manager();
  auto timed = [&](const char* what, int kind, double goal) {
    const auto t = std::chrono::steady_clock::now();
    m.show(kind, true);
    const double built = Seconds(t);
    view->canvas()->render();
    std::printf("%-36s %.2f s (goal %.0f s; %.2f s of it before drawing)\n", what, Seconds(t), goal, built);
    m.show(kind, false);
    view->canvas()->render();
  };
  timed("colour map on the cut plane:", kCutplane, 1);
  if (std::getenv("KV_BENCH_CUT_ONLY")) return 0;
  timed("iso-surfaces of the potential:", kIsoSurface, 2);
  // About a hundred seeds: ten by ten on the seed plane.
  const double seedStep = 0.0095;
  dynamic_cast<PresentationStreamLine&>(*m.presentation(kStreamLine)).settings().seedStep = seedStep;
  std::printf("%zu seeds\n", seedPoints(seedPlane(modelBox(m.context()), seedStep)).size());
  timed("stream lines:", kStreamLine, 3);
  delete frame;
  Pump();
  return 0;
}
