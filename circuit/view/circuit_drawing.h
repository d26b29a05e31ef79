#pragma once
// Drawing circuit elements on a device context: the symbol programs of the device types, the
// terminal marks (a free terminal a square, a connected one a circle), the labels laid out with
// the device's own text extents, the warning mark of a block whose label does not suit the
// problem, and the grid dots. The same code paints the screen, exports and the recording DC of
// the tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "circuit/elements/circuit_element.h"
#include "circuit/view/circuit_mapping.h"
#include "platform/gfx/dc.h"

class CCircuitDoc;

/// The pens, brushes and text colours of circuit pictures.
struct CircuitTools {
  kv::gfx::Pen normalPen{kv::gfx::Pen::Solid, 0, kv::gfx::RGB(0, 0, 0)};
  kv::gfx::Pen selectedPen{kv::gfx::Pen::Solid, 0, kv::gfx::RGB(255, 0, 0)};
  kv::gfx::Brush normalBrush{kv::gfx::Brush::Solid, kv::gfx::RGB(0, 0, 0)};
  kv::gfx::Brush selectedBrush{kv::gfx::Brush::Solid, kv::gfx::RGB(255, 0, 0)};
  kv::gfx::COLORREF normalText = kv::gfx::RGB(0, 0, 128);
  kv::gfx::COLORREF selectedText = kv::gfx::RGB(255, 0, 0);
  kv::gfx::COLORREF warningText = kv::gfx::RGB(255, 255, 255);
  kv::gfx::Brush warningBrush{kv::gfx::Brush::Solid, kv::gfx::RGB(255, 128, 0)};
  kv::gfx::COLORREF gridDot = kv::gfx::RGB(128, 128, 128);
};

/// The drawing program of a device type (operations and operand indices), empty for others.
/// 0 p MoveTo, 1 p LineTo, 2 r Ellipse, 3 r p p Arc, 4 r Rectangle, −1 end.
const std::vector<std::int32_t>& DeviceDrawingProgram(std::int32_t type);

/// Runs a program on placed points and rectangles (logical units); an operand outside the
/// lists ends the program, an unknown operation is skipped alone.
void RunShapeProgram(kv::gfx::DC& dc, const std::vector<std::int32_t>& program, const std::vector<kv::gfx::Point>& points,
                     const std::vector<kv::gfx::Rect>& rectangles);

/// The label font: a character height of 14 circuit units, face "Arial".
kv::gfx::Font CircuitLabelFont(double scale);

/// Selects the element tools (pen, brush, text colour) of the state.
void SelectCircuitTools(kv::gfx::DC& dc, const CircuitTools& tools, bool selected);

void DrawTerminalMark(kv::gfx::DC& dc, const CircuitMapping& m, CircPoint point, bool free);
/// The shape alone (line or symbol and the terminal marks) with the DC's current tools.
void DrawElementShape(kv::gfx::DC& dc, const CircuitMapping& m, const CCircElement& element);
/// The tools of the state, the shape, and for devices the labels and, when blockWarning is set,
/// the warning mark.
void DrawElement(kv::gfx::DC& dc, const CircuitMapping& m, const CircuitTools& tools, const CCircElement& element,
                 bool selected, bool blockWarning = false);
/// Lays out a device's labels with the text extents of the DC's current font.
void LayoutLabelsOn(kv::gfx::DC& dc, const CircuitMapping& m, CCircDevice& device);
/// The grid dots of a circuit rectangle: one pixel each, crosses at major dots.
void DrawCircuitGrid(kv::gfx::DC& dc, const CircuitMapping& m, const CircuitGrid& grid, const CircRectF& area,
                     kv::gfx::COLORREF colour);
/// Lays out, then draws every element of the document; selected(index) tells the state and
/// warning(device) whether a block device shows the warning mark.
void DrawCircuit(kv::gfx::DC& dc, const CircuitMapping& m, const CircuitTools& tools, CCircuitDoc& doc,
                 const std::function<bool(std::int32_t)>& selected,
                 const std::function<bool(const CCircDevice&)>& warning = {});
