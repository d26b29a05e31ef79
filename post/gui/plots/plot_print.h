#pragma once
// Printing an axes plot with its legend pane: the plot draws with a pen set made for the
// printer's resolution; with a legend the printable width (the page inside a margin of one inch
// less the unprintable offset) is shared as the pane shares the frame's width, the plot on the
// left and the legend, drawn in device units from its own origin, on the right.

#include <functional>

#include "platform/gfx/dc.h"
#include "platform/gui/picture_view.h"

namespace kv::post::gui {

/// printPlot prints the plot into a page (the caller's base printing); drawLegend, when given,
/// draws the legend into a rectangle from (0, 0). legendWidth and frameWidth are the client
/// widths of the legend pane and of the plot's frame.
void PrintPlotWithLegend(gfx::DC& dc, kv::gui::PrintInfo& info, bool monochrome,
                         const std::function<void(gfx::DC&, kv::gui::PrintInfo&)>& printPlot,
                         const std::function<void(gfx::DC&, const gfx::Rect&)>& drawLegend, int legendWidth,
                         int frameWidth);

}  // namespace kv::post::gui
