// The field picture of a coaxial result at about 5e5 nodes (1e6 triangles) painted for a
// 1000 x 800 device: colour bands, isolines and model edges of the whole model; the same after
// zooming into a quarter of it; and opening the results of a 1e6-node problem to a painted
// picture. The device is the engine's own device context with a back end that only counts
// primitives (the benchmarks stay below the GUI floor), so the figures are the painting's
// work up to the pixels. Three rounds, the best seconds counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "bench_support.h"
#include "platform/gfx/dc.h"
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

/// A device that counts what it is asked to draw.
class CountingDC : public kv::gfx::DC {
public:
  CountingDC() : DC({96, 96, 1000, 800}, false, nullptr) {}
  double primitives = 0;

protected:
  void DeviceLine(std::span<const kv::gfx::PointF>, const kv::gfx::DeviceState&) override { ++primitives; }
  void DevicePolygon(std::span<const kv::gfx::PointF>, const kv::gfx::DeviceState&) override { ++primitives; }
  void DeviceRectangle(kv::gfx::RectF, const kv::gfx::DeviceState&) override { ++primitives; }
  void DeviceEllipse(kv::gfx::RectF, const kv::gfx::DeviceState&) override { ++primitives; }
  void DeviceArc(kv::gfx::RectF, double, double, const kv::gfx::DeviceState&) override { ++primitives; }
  void DeviceFill(kv::gfx::RectF, kv::gfx::COLORREF, const kv::gfx::DeviceState&) override { ++primitives; }
  void DeviceText(kv::gfx::PointF, std::string_view, const kv::gfx::DeviceState&) override { ++primitives; }
  void DeviceBlit(kv::gfx::RectF, const kv::gfx::Bitmap&, kv::gfx::Point, std::uint32_t, const kv::gfx::DeviceState&) override {
    ++primitives;
  }
};

struct Size {
  int w, h;
  int width() const { return w; }
  int height() const { return h; }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

/// The view's frame of a rectangle fitted into the image, y up.
kv::post::picture::PictureFrame FrameFor(const kv::post::ResultsDocument& doc, std::array<float, 4> visible, Size size) {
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

double Paint(const kv::post::ResultsDocument& doc, const kv::post::picture::PictureFrame& f, Size image) {
  CountingDC dc;
  dc.SetMapMode(kv::gfx::MapMode::Anisotropic);
  dc.SetViewportOrg({0, image.height() - 1});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  kv::post::picture::DrawPicture(dc, doc, f);
  return dc.primitives;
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
  double paint = kNone, zoomed = kNone, opened = kNone, triangles = 0, primitives = 0;
  const Size image{1000, 800};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    kv::post::ResultsDocument doc;
    doc.autoDelete = false;
    doc.Open(problem.Doc());
    const float* b = doc.Bounds();
    const std::array<float, 4> all{b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
    const auto f = FrameFor(doc, all, image);
    Paint(doc, f, image);
    const auto t1 = Clock::now();
    primitives = Paint(doc, f, image);
    const auto t2 = Clock::now();
    const std::array<float, 4> quarter{0, 0, all[2], all[3]};
    Paint(doc, FrameFor(doc, quarter, image), image);
    const auto t3 = Clock::now();
    opened = std::min(opened, Seconds(t0, t1));
    paint = std::min(paint, Seconds(t1, t2));
    zoomed = std::min(zoomed, Seconds(t2, t3));
    triangles = 0;
    for (std::size_t k = 0; k < doc.Mesh().blocks.size(); ++k)
      if (doc.BlockMeshed(k)) triangles += static_cast<double>(doc.Table(k).triangles.size());
  }
  state.counters["triangles"] = triangles;
  state.counters["primitives"] = primitives;
  state.counters["open_to_picture_s"] = opened;
  state.counters["paint_s"] = paint;
  state.counters["zoomed_paint_s"] = zoomed;
}

BENCHMARK(BM_FieldPicture)->Arg(500000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
