// Speed of the 3D model window on a large volume mesh: a box meshed at one uniform spacing
// chosen for the target number of tetrahedra, shown in the window in volume mesh display; the
// first picture (the window's display data and actors built from the meshed model, and the
// first render), then the redraw after a rotation. Needs a display (software GL under Xvfb);
// not run by the tests. With KV_SHOT set to a file name the first picture is saved there.
//
//   kv_view3d_sketch3d_bench [tetrahedra]   (default 1000000)

// The 3D model and the mesher (CGAL, TBB) come before Qt, whose keywords they would meet.
#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"
#include "mesh3d/region_mesher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "model/document/model_doc.h"
#include "res/kelvane.h"
#include "view3d/sketch3d/view3d.h"
#include "view3d/visual/scene_export.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void Pump() {
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  const double target = argc > 1 ? std::atof(argv[1]) : 1e6;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "needs an X display (run under Xvfb)\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication app(argc, argv);
  kv::res::kelvane::RegisterAsProgram();

  // A box of 100 mm; about one tetrahedron per 0.22 h^3 at a uniform size h.
  const double side = 100, h = std::cbrt(side * side * side / (0.22 * target));
  const std::filesystem::path step = std::filesystem::temp_directory_path() / ("kv-bench-box-" + std::to_string(getpid()) + ".step");
  {
    kv::geom3d::C3dModel writer;
    writer.addItem(kv::kernel::makeBox({0, 0, 0}, side, side, side), kv::kernel::kProgramItemName);
    writer.writeStep(step.string());
  }
  auto model = std::make_shared<kv::geom3d::Model>();
  kv::mesh3d::installMeshers(*model);
  std::string message;
  const bool imported = model->kernel().importStep(step.string(), *model, &message);
  std::filesystem::remove(step);
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n", message.c_str());
    return 1;
  }
  for (auto* v : model->userModel().vertices()) v->setSpacing(h * 0.001, true);
  auto t0 = Clock::now();
  model->clearMesh();
  const int result = model->mesh(3);
  auto t1 = Clock::now();
  std::printf("meshed in %.0f ms (result %d): %llu elements, %llu nodes\n", Ms(t0, t1), result,
              static_cast<unsigned long long>(model->elementCount()), static_cast<unsigned long long>(model->microNodeCount()));
  std::fflush(stdout);

  auto* doc = new ModelSpace::CModel3dDoc;  // deletes itself when its last view leaves
  doc->SetModel3d(model);
  QMainWindow frame;
  auto* view = new kv::sketch3d::View3d;
  frame.setCentralWidget(view);
  doc->AddView(view);
  frame.resize(1000, 800);
  frame.show();
  Pump();
  view->OnInitialUpdate();
  Pump();
  // The model is meshed: the command shows the volume mesh without meshing again.
  t0 = Clock::now();
  view->runCommand(kv::sketch3d::cmd::kDisplayVolumeMesh);
  view->canvas()->render();
  t1 = Clock::now();
  std::printf("first picture of the volume mesh: %.0f ms (display mode %d, meshing again: %s)\n", Ms(t0, t1),
              view->displayMode(), view->isMeshing() ? "yes" : "no");
  if (const char* shot = std::getenv("KV_SHOT")) kv::visual::GrabPicture(view->renderWindow()).save(shot);
  vtkCamera* camera = view->canvas()->renderer()->GetActiveCamera();
  std::vector<double> times;
  for (int k = 0; k < 9; ++k) {
    const auto a = Clock::now();
    camera->Azimuth(10);
    camera->OrthogonalizeViewUp();
    view->canvas()->render();
    times.push_back(Ms(a, Clock::now()));
  }
  std::sort(times.begin(), times.end());
  std::printf("redraw after a rotation: %.1f ms (median of 9)\n", times[times.size() / 2]);
  doc->RemoveView(view);
  return 0;
}
