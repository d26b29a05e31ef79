// Speed of the 2D model window on a large model: building the canvas when the window opens,
// the redraw after a zoom and after a pan, and the hover feedback (the status text and the
// highlight under the mouse, then the redraw). The model is a field of small squares, four
// edges each, meshed. Needs a display (software GL under Xvfb); not run by the tests.
//
//   kv_model_gui_bench [edges [triangles]]   (defaults 100000 and 1000000)
//
// With KV_LAYERS set it also times the redraw after a zoom with each layer hidden in turn;
// with KV_ONLY each layer shown alone and then the layers added one by one in their stacking
// order, which shows where a redraw spends its time. KV_SHOTS=prefix saves the pictures at a
// few scales (prefix-<name>.png), to compare the drawing before and after a change. KV_GL_LINES
// has the GL draw every line and point (no layer drawn by the program into a picture).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QImage>
#include <QString>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkMapper.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>

#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/edit/selection_ops.h"
#include "model/exchange/copy_move.h"
#include "model/gui/model_frame2d.h"
#include "model/gui/view2d.h"
#include "model/mesh/mesh_commands.h"
#include "model/services/model_builder.h"
#include "res/kelvane.h"
#include "view3d/visual/pipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void Pump() {
  for (int k = 0; k < 3; ++k) QApplication::processEvents();
}

/// Median of a few runs, in milliseconds.
double Median(int runs, const std::function<void()>& step) {
  std::vector<double> t;
  for (int k = 0; k < runs; ++k) {
    const auto a = Clock::now();
    step();
    t.push_back(Ms(a, Clock::now()));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long edges = argc > 1 ? std::atol(argv[1]) : 100000;
  const long triangles = argc > 2 ? std::atol(argv[2]) : 1000000;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "needs an X display (run under Xvfb)\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication app(argc, argv);
  kv::res::kelvane::RegisterAsProgram();

  // Squares of side 1 mm with a gap of half a side, side x side of them; the spacing gives
  // each about triangles / squares triangles (some 2.3 triangles per spacing squared). The
  // first row is drawn, the others are copies of it made by one copy command (drawing each
  // square alone would cost one operation per edge over a growing model).
  const long side = std::max(1L, static_cast<long>(std::ceil(std::sqrt(static_cast<double>(std::max(1L, edges / 4))))));
  const long squares = side * side;
  const double a = 1e-3, pitch = 1.5e-3;
  const double perSquare = static_cast<double>(triangles) / static_cast<double>(squares);
  const float spacing = static_cast<float>(a * std::sqrt(2.3 / std::max(2.0, perSquare)));
  ModelSpace::ModelBuilder builder;
  auto t0 = Clock::now();
  for (long k = 0; k < side; ++k) {
    const float x = static_cast<float>(k * pitch);
    builder.AddRectangle(x, 0, x + static_cast<float>(a), static_cast<float>(a), spacing);
  }
  ModelSpace::CModelDocImpl& doc = builder.Document();
  ModelSpace::SelectionContext all;
  all.isView = 1;
  all.separateSteps = 1;
  doc.RegisterContext(all);
  if (side > 1) {
    doc.DoOperation(std::make_unique<ModelSpace::SelectOperation>(32142), all);
    ModelSpace::SelectAll(doc, all);
    doc.EndOperation();
    ModelSpace::CopyMoveData copies;
    copies.mode = ModelSpace::kCopyMode;
    copies.spec = ModelSpace::TransformSpec::Move(0, static_cast<float>(pitch));
    copies.count = static_cast<std::int32_t>(side - 1);
    ModelSpace::RunCopyMove(doc, copies, all);
    doc.DoOperation(std::make_unique<ModelSpace::SelectOperation>(32147), all);
    ModelSpace::DeselectAll(doc, all);
    doc.EndOperation();
  }
  auto tMeshed = Clock::now();
  ModelSpace::BuildMesh(doc, ModelSpace::kCmdRemeshAll, all);
  auto t1 = Clock::now();
  std::printf("model drawn in %.0f ms, meshed in %.0f ms\n", Ms(t0, tMeshed), Ms(tMeshed, t1));
  std::fflush(stdout);
  std::printf("model: %ld edges, %ld mesh nodes\n", static_cast<long>(doc.GetEdgePool().GetCount()),
              static_cast<long>(doc.CountMeshNodes()));

  QMainWindow frame;
  auto* view = new kv::sketch2d::View2d;
  frame.setCentralWidget(view);
  kv::sketch2d::InstallModelFrame2d(frame, *view);
  doc.AddView(view);
  frame.resize(1000, 800);
  frame.show();
  Pump();
  t0 = Clock::now();
  view->OnInitialUpdate();
  view->redraw();
  t1 = Clock::now();
  std::printf("canvas built on open (first update and first render): %.0f ms\n", Ms(t0, t1));
  if (std::getenv("KV_GL_LINES")) view->sketchModel().setPictureFrom(static_cast<std::size_t>(-1));
  if (auto* gl = vtkOpenGLRenderWindow::SafeDownCast(view->renderWindow()))
    std::printf("lines the GL draws itself up to %.0f px wide\n", static_cast<double>(gl->GetMaximumHardwareLineWidth()));
  // What a redraw draws: per layer the actors shown and their cells.
  auto drawn = [&] {
    for (int layer = 0; layer < kv::sketch2d::kLayerCount; ++layer) {
      long actors = 0, cells = 0;
      kv::visual::ForEachShownActor(view->renderer(layer), [&](vtkActor* actor) {
        auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
        if (!data || data->GetNumberOfCells() == 0) return;
        ++actors;
        cells += static_cast<long>(data->GetNumberOfCells());
      });
      std::printf("layer %d: %ld actors, %ld cells\n", layer, actors, cells);
    }
  };
  drawn();
  const kv::sketch2d::Pt centre{side * pitch / 2, side * pitch / 2};
  double factor = 0.8;
  const double zoom = Median(9, [&] {
    view->zoomAt(centre, factor);
    factor = 1 / factor;
    view->redraw();
  });
  std::printf("redraw after a zoom: %.1f ms (median of 9)\n", zoom);
  {
    // In and out apart: the two scales may draw different detail.
    std::vector<double> in, out;
    for (int k = 0; k < 10; ++k) {
      const auto a0 = Clock::now();
      view->zoomAt(centre, factor);
      view->redraw();
      (factor < 1 ? in : out).push_back(Ms(a0, Clock::now()));
      factor = 1 / factor;
    }
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    std::printf("redraw after zooming in: %.1f ms, out: %.1f ms (medians of 5)\n", in[2], out[2]);
  }
  {
    // The same from the user's side: a wheel step over the model, from the event to the picture
    // painted, with the renders it took.
    int renders = 0;
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* data, void*) { ++*static_cast<int*>(data); });
    const unsigned long tag = view->renderWindow()->AddObserver(vtkCommand::StartEvent, counter);
    int x = 0, y = 0;
    view->grid().worldToDisplay(centre, x, y);
    const QPoint at(x, view->height() - 1 - y);
    bool forward = false;
    view->zoomToExtents();
    view->redraw();
    Pump();
    renders = 0;
    const double wheel = Median(9, [&] {
      forward = !forward;
      QWheelEvent e(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, forward ? 120 : -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &e);
      Pump();
    });
    std::printf("wheel step to the painted picture: %.1f ms (median of 9), %.1f renders a step\n", wheel, renders / 9.0);
    view->renderWindow()->RemoveObserver(tag);
  }
  if (std::getenv("KV_SCALES")) {
    // The zoom redraw closer in, where the mesh shows its lines and most of the model lies
    // outside the window.
    for (double magnification : {1.5, 2.0, 4.0, 16.0}) {
      view->zoomToExtents();
      view->zoomAt(centre, 1 / magnification);
      view->redraw();
      const double t = Median(9, [&] {
        view->zoomAt(centre, factor);
        factor = 1 / factor;
        view->redraw();
      });
      std::printf("redraw after a zoom at %.1fx the extents: %.1f ms\n", magnification, t);
      if (std::getenv("KV_DRAWN")) drawn();
    }
  }
  double shift = side * pitch / 20;
  const double pan = Median(9, [&] {
    view->zoomCentred({centre.x + shift, centre.y}, 1.0);
    shift = -shift;
    view->redraw();
  });
  std::printf("redraw after a pan: %.1f ms (median of 9)\n", pan);

  // Hover: the mouse over an edge of a square near the centre, then off it, each with its
  // feedback and the redraw that shows it.
  view->zoomToRect({centre.x - 10 * pitch, centre.y - 10 * pitch}, {centre.x + 10 * pitch, centre.y + 10 * pitch});
  view->redraw();
  const double ex = std::floor(centre.x / pitch) * pitch + a / 2, ey = std::floor(centre.y / pitch) * pitch;
  bool on = true;
  const double hover = Median(15, [&] {
    int x = 0, y = 0;
    view->grid().worldToDisplay({ex, on ? ey : ey + a / 2}, x, y);
    on = !on;
    const QPoint at(x, view->height() - 1 - y);
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    view->redraw();
  });
  std::printf("hover feedback with its redraw: %.1f ms (median of 15)\n", hover);
  // The pick alone (what is under the mouse and its status text), at points that differ each
  // time so that no earlier answer is reused.
  int step = 0;
  const double pickTime = Median(15, [&] {
    const double d = (step++ % 5) * a / 10;
    (void)view->sketchModel().statusTextAt({ex + d, ey + d});
  });
  std::printf("pick under the mouse with its status text: %.2f ms (median of 15)\n", pickTime);
  // Selection feedback: a click on an edge selects it (one undoable operation), a click beside
  // it clears the selection; each with the redraw that shows it.
  bool select = true;
  const double selection = Median(9, [&] {
    view->sketchModel().clickSelect({ex, select ? ey : ey + a / 2}, false);
    select = !select;
    view->redraw();
  });
  std::printf("selection feedback with its redraw: %.1f ms (median of 9)\n", selection);
  // What every edit costs before its redraw: each shown record checked against what is drawn.
  const double check = Median(9, [&] { view->sketchModel().synchronise(); });
  std::printf("records checked after an edit: %.1f ms (median of 9)\n", check);
  if (std::getenv("KV_LAYERS")) {
    // At the whole model, as the zoom above.
    view->zoomToExtents();
    view->redraw();
    const double all = Median(9, [&] {
      view->zoomAt(centre, factor);
      factor = 1 / factor;
      view->redraw();
    });
    std::printf("with every layer: %.1f ms\n", all);
    for (int layer = 0; layer < kv::sketch2d::kLayerCount; ++layer) {
      const bool was = view->isLayerVisible(layer);
      view->setLayerVisible(layer, false);
      const double t = Median(9, [&] {
        view->zoomAt(centre, factor);
        factor = 1 / factor;
        view->redraw();
      });
      std::printf("without layer %d: %.1f ms\n", layer, t);
      view->setLayerVisible(layer, was);
    }
  }
  if (const char* shots = std::getenv("KV_SHOTS")) {
    // Pictures at three zooms, to compare the drawing before and after a change.
    const double spans[] = {0, 20, 2};
    for (double span : spans) {
      if (span == 0) view->zoomToExtents();
      else view->zoomToRect({centre.x - span * pitch, centre.y - span * pitch}, {centre.x + span * pitch, centre.y + span * pitch});
      view->redraw();
      view->grabFramebuffer().save(QString("%1-%2.png").arg(shots).arg(static_cast<int>(span)));
    }
    // Closer in, where the meshes show their lines.
    for (double magnification : {1.5, 2.0, 4.0}) {
      view->zoomToExtents();
      view->zoomAt(centre, 1 / magnification);
      view->redraw();
      view->grabFramebuffer().save(QString("%1-m%2.png").arg(shots).arg(static_cast<int>(magnification * 10)));
    }
    // And at scales about the extents', where the meshes change their look.
    for (int k = 5; k <= 13; ++k) {
      view->zoomToExtents();
      view->zoomAt(centre, k / 10.0);
      view->redraw();
      view->grabFramebuffer().save(QString("%1-f%2.png").arg(shots).arg(k));
    }
  }
  if (std::getenv("KV_ONLY")) {
    // Each layer alone, and none: what each one's drawing costs by itself.
    view->zoomToExtents();
    view->redraw();
    const auto shown = view->layerVisibility();
    auto only = [&](int keep) {
      for (int layer = 0; layer < kv::sketch2d::kLayerCount; ++layer) view->setLayerVisible(layer, layer == keep && shown[static_cast<std::size_t>(layer)]);
      return Median(9, [&] {
        view->zoomAt(centre, factor);
        factor = 1 / factor;
        view->redraw();
      });
    };
    std::printf("no layer: %.1f ms\n", only(-1));
    for (int layer = 0; layer < kv::sketch2d::kLayerCount; ++layer)
      if (shown[static_cast<std::size_t>(layer)]) std::printf("layer %d alone: %.1f ms\n", layer, only(layer));
    // The layers added one by one in their stacking order.
    for (int layer = 0; layer < kv::sketch2d::kLayerCount; ++layer) view->setLayerVisible(layer, false);
    for (int k = 0; k < kv::sketch2d::kLayerCount; ++k) {
      const int layer = kv::sketch2d::kLayerStacking[static_cast<std::size_t>(k)];
      view->setLayerVisible(layer, shown[static_cast<std::size_t>(layer)]);
      const double t = Median(9, [&] {
        view->zoomAt(centre, factor);
        factor = 1 / factor;
        view->redraw();
      });
      std::printf("up to layer %d: %.1f ms\n", layer, t);
    }
  }
  doc.RemoveView(view);
  return 0;
}
