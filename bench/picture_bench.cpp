// The field picture of a coaxial result at about 5e5 nodes (1e6 triangles), painted offscreen on
// a 1000 x 800 image through the Qt device context: colour bands, isolines and model edges of
// the whole model; the same after zooming into a quarter of it; and opening the results of a
// 1e6-node problem to a painted picture. Five rounds, the best seconds counted.

#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <limits>

#include "bench_support.h"
#include "platform/gui/painter_dc.h"
#include "post/generaldoc/general_document.h"
#include "post/picture/field_painter.h"
#include "post/picture/picture_defaults.h"
#include "post/processing/general_post.h"
#include "res/kelvane.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

/// The view's frame of a rectangle fitted into the image, y up.
kv::post::picture::PictureFrame FrameFor(const kv::post::ResultsDocument& doc, std::array<float, 4> visible, QSize size) {
  kv::post::picture::PictureFrame f;
  f.settings = kv::post::picture::ComputeVisibleDefaults(doc, visible, 20);
  f.settings.displayFlags = kv::post::picture::Layers::kColourMap | kv::post::picture::Layers::kIsolines;
  f.settings.colourQuantity = 0;
  f.visible = visible;
  const double w = visible[2] - visible[0], h = visible[3] - visible[1];
  f.scale = std::min((size.width() - 1) / w, (size.height() - 1) / h);
  f.originX = static_cast<float>((size.width() - f.scale * (visible[0] + visible[2])) / 2);
  f.originY = static_cast<float>((size.height() - f.scale * (visible[1] + visible[3])) / 2);
  return f;
}

void Paint(const kv::post::ResultsDocument& doc, const kv::post::picture::PictureFrame& f, QImage& image) {
  image.fill(Qt::white);
  kv::gui::ImageDC dc(image);
  dc.SetMapMode(kv::gfx::MapMode::Anisotropic);
  dc.SetViewportOrg({0, image.height() - 1});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  kv::post::picture::DrawPicture(dc, doc, f);
}

void BM_FieldPicture(benchmark::State& state) {
  kv::res::kelvane::RegisterAsProgram();
  const float h = CoaxialSpacing(1, 5, static_cast<double>(state.range(0)));
  TempFolder folder("picture-bench");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    state.SkipWithError("solve failed");
    return;
  }
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double paint = kNone, zoomed = kNone, opened = kNone, triangles = 0;
  QImage image(1000, 800, QImage::Format_RGB32);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    kv::post::ResultsDocument doc;
    doc.autoDelete = false;
    doc.Open(problem.Doc());
    const float* b = doc.Bounds();
    const std::array<float, 4> all{b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
    const auto f = FrameFor(doc, all, image.size());
    Paint(doc, f, image);
    const auto t1 = Clock::now();
    Paint(doc, f, image);
    const auto t2 = Clock::now();
    const std::array<float, 4> quarter{0, 0, all[2], all[3]};
    Paint(doc, FrameFor(doc, quarter, image.size()), image);
    const auto t3 = Clock::now();
    opened = std::min(opened, Seconds(t0, t1));
    paint = std::min(paint, Seconds(t1, t2));
    zoomed = std::min(zoomed, Seconds(t2, t3));
    triangles = 0;
    for (std::size_t k = 0; k < doc.Mesh().blocks.size(); ++k)
      if (doc.BlockMeshed(k)) triangles += static_cast<double>(doc.Table(k).triangles.size());
  }
  state.counters["triangles"] = triangles;
  state.counters["open_to_picture_s"] = opened;
  state.counters["paint_s"] = paint;
  state.counters["zoomed_paint_s"] = zoomed;
}

BENCHMARK(BM_FieldPicture)->Arg(500000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
