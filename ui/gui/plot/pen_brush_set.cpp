#include "ui/gui/plot/pen_brush_set.h"

#include "platform/gfx/colours.h"

namespace kv::ui {
namespace {

PenBrushSet* g_current = nullptr;

constexpr gfx::COLORREF kCurveColours[15] = {
    gfx::RGB(0, 0, 255),   gfx::RGB(255, 0, 0),   gfx::RGB(0, 160, 0),   gfx::RGB(255, 0, 255), gfx::RGB(0, 160, 160),
    gfx::RGB(128, 64, 0),  gfx::RGB(255, 128, 0), gfx::RGB(0, 0, 128),   gfx::RGB(128, 0, 0),   gfx::RGB(0, 96, 0),
    gfx::RGB(128, 0, 128), gfx::RGB(0, 128, 255), gfx::RGB(96, 96, 96),  gfx::RGB(192, 160, 0), gfx::RGB(0, 0, 0)};

}  // namespace

PenBrushSet::PenBrushSet(bool monochrome, int resolution)
    : background(resolution == 0 ? gfx::GetSysColor(gfx::COLOR_WINDOW) : gfx::RGB(255, 255, 255)), colour(monochrome ? 0 : 1) {
  // Widths follow the resolution: one pixel on the screen, the same thickness on paper.
  const int width = resolution <= 0 ? 1 : std::max(1, resolution / 96);
  for (int k = 0; k < 15; ++k) curvePens[k] = gfx::Pen{gfx::Pen::Solid, width, monochrome ? gfx::RGB(0, 0, 0) : kCurveColours[k]};
  markerPen = gfx::Pen{gfx::Pen::Solid, width, gfx::RGB(0, 0, 0)};
}

PenBrushSet& PenBrushSet::ScreenColour() {
  static PenBrushSet set(false, 0);
  return set;
}

PenBrushSet& PenBrushSet::ScreenMonochrome() {
  static PenBrushSet set(true, 0);
  return set;
}

PenBrushSet* PenBrushSet::Current() { return g_current != nullptr ? g_current : &ScreenColour(); }
void PenBrushSet::SetCurrent(PenBrushSet* set) { g_current = set; }

}  // namespace kv::ui
