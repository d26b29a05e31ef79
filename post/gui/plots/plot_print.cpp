/*
 * Shares a printed page between a plot and its legend in the proportion the two have on screen;
 * each part draws between its own SaveDC and RestoreDC, so neither leaves its mapping to the
 * other.
 */
#include "post/gui/plots/plot_print.h"

#include <algorithm>
#include <cstdint>

#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

void PrintPlotWithLegend(gfx::DC& dc, kv::gui::PrintInfo& info, bool monochrome,
                         const std::function<void(gfx::DC&, kv::gui::PrintInfo&)>& printPlot,
                         const std::function<void(gfx::DC&, const gfx::Rect&)>& drawLegend, int legendWidth,
                         int frameWidth) {
  kv::ui::PenBrushSet pens(monochrome, dc.GetDeviceCaps(gfx::LOGPIXELSX));
  kv::ui::CurrentPenBrushSet current(pens);
  if (!drawLegend || legendWidth <= 0 || frameWidth <= 0) {
    printPlot(dc, info);
    return;
  }
  const int mx = std::max(0, dc.GetDeviceCaps(gfx::LOGPIXELSX) - dc.GetDeviceCaps(gfx::PHYSICALOFFSETX));
  const int my = std::max(0, dc.GetDeviceCaps(gfx::LOGPIXELSY) - dc.GetDeviceCaps(gfx::PHYSICALOFFSETY));
  const int f = info.rectDraw.Width() - 2 * mx;
  // The product is formed in 64 bits because printer pixels times a pane width can pass the int
  // range. With f = 4800, a legend of 200 and a frame of 800, w is 1200.
  const int w = static_cast<int>(static_cast<std::int64_t>(f) * legendWidth / frameWidth);
  kv::gui::PrintInfo part = info;
  part.rectDraw.right -= w;
  dc.SaveDC();
  printPlot(dc, part);
  dc.RestoreDC(-1);
  dc.SaveDC();
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetWindowOrg({0, 0});
  dc.SetViewportOrg({mx + f - w, my});
  drawLegend(dc, {0, 0, w, info.rectDraw.Height() - 2 * my});
  dc.RestoreDC(-1);
}

}  // namespace kv::post::gui
