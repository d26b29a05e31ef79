/*
 * Paints circuit elements on a device context in logical units obtained from a CircuitMapping.
 * DrawCircuit walks the element list, lays out each device's labels and hands the element to
 * DrawElement, which selects the tools of its state, draws the shape and then the texts. Device
 * symbols are integer programs that RunShapeProgram interprets on the device's mapped points and
 * rectangles, while a wire is a plain line. The caller has to select the label font beforehand,
 * since label layout and drawing both use the font the DC holds.
 */
#include "circuit/view/circuit_drawing.h"

#include <cmath>

#include "circuit/document/circuit_doc.h"

namespace {

using kv::gfx::DC;
using kv::gfx::Point;
using kv::gfx::Rect;

constexpr std::int32_t M = 0, L = 1, E = 2, A = 3, R = 4;
constexpr unsigned kLabelFormat = 37;  // DT_CENTER | DT_VCENTER | DT_SINGLELINE

const std::vector<std::vector<std::int32_t>>& Programs() {
  // Indexed by device type, with row 0 as the empty program for other types. Operands follow their
  // operation in the same list: M, 0, L, 1 draws a line from point 0 to point 1, and E, 3 an
  // ellipse in rectangle 3. The numbers index the device's own points and rectangles, so a change
  // in their order needs a change here.
  static const std::vector<std::vector<std::int32_t>> programs = {
      {-1},
      {M, 0, L, 1, M, 2, L, 3, R, 3, M, 6, L, 7, M, 6, L, 8, -1},
      {M, 0, L, 1, A, 2, 2, 1, A, 3, 3, 2, A, 4, 4, 3, A, 5, 5, 4, M, 5, L, 6, M, 9, L, 10, M, 9, L, 11, -1},
      {M, 0, L, 1, M, 2, L, 3, M, 4, L, 5, M, 6, L, 7, M, 10, L, 11, M, 10, L, 12, -1},
      {M, 0, L, 1, E, 3, M, 9, L, 10, M, 11, L, 12, M, 13, L, 14, M, 5, L, 6, -1},
      {M, 0, L, 1, E, 3, M, 5, L, 6, M, 7, L, 8, M, 9, L, 8, M, 10, L, 8, -1},
      {M, 0, L, 1, R, 3, M, 2, L, 3, M, 4, L, 5, M, 6, L, 5, M, 7, L, 5, M, 10, L, 11, M, 12, L, 11, M, 10, L, 13,
       M, 11, L, 14, M, 12, L, 15, -1},
  };
  return programs;
}

void DrawLabelText(DC& dc, const CircuitMapping& m, const CircRect& r, const std::string& text) {
  Rect box = m.ToLabelRect(r);
  dc.DrawText(text, box, kLabelFormat);
}

// Spans 16 circuit units around the mean of the body's edges, which also holds for swapped edges.
// d.table must not be null. The outline uses the pen already selected and so keeps the colour of
// the element's state; brush and text colour are put back at the end.
void DrawBlockWarning(DC& dc, const CircuitMapping& m, const CircuitTools& tools, const CCircDevice& d) {
  const CircRect& body = d.rectangles[static_cast<std::size_t>(d.table->bodyRect)];
  const float cx = (static_cast<float>(body.left) + static_cast<float>(body.right)) / 2;
  const float cy = (static_cast<float>(body.top) + static_cast<float>(body.bottom)) / 2;
  const Point a = m.ToLogical(cx - 8, cy - 8), b = m.ToLogical(cx + 8, cy + 8);
  Rect box = Rect{a.x, a.y - 1, b.x + 1, b.y}.Normalized();
  const kv::gfx::COLORREF oldText = dc.SetTextColor(tools.warningText);
  const kv::gfx::Brush oldBrush = dc.SelectBrush(tools.warningBrush);
  dc.Ellipse(box);
  dc.DrawText("?", box, kLabelFormat);
  dc.SelectBrush(oldBrush);
  dc.SetTextColor(oldText);
}

}  // namespace

const std::vector<std::int32_t>& DeviceDrawingProgram(std::int32_t type) {
  const auto& all = Programs();
  return (type >= 1 && type <= 6) ? all[static_cast<std::size_t>(type)] : all[0];
}

void RunShapeProgram(DC& dc, const std::vector<std::int32_t>& program, const std::vector<Point>& p,
                     const std::vector<Rect>& r) {
  // Negative operands are refused before the cast to size_t, so an end mark -1 in an operand's
  // place stops the program as well.
  const auto point = [&](std::size_t k, Point& out) {
    if (k >= program.size() || program[k] < 0 || static_cast<std::size_t>(program[k]) >= p.size()) return false;
    out = p[static_cast<std::size_t>(program[k])];
    return true;
  };
  const auto rect = [&](std::size_t k, Rect& out) {
    if (k >= program.size() || program[k] < 0 || static_cast<std::size_t>(program[k]) >= r.size()) return false;
    out = r[static_cast<std::size_t>(program[k])];
    return true;
  };
  std::size_t k = 0;
  while (k < program.size() && program[k] != -1) {
    Point a, b;
    Rect box;
    switch (program[k]) {
      case M:
        if (!point(k + 1, a)) return;
        dc.MoveTo(a);
        k += 2;
        break;
      case L:
        if (!point(k + 1, a)) return;
        dc.LineTo(a);
        k += 2;
        break;
      case E:
        if (!rect(k + 1, box)) return;
        dc.Ellipse(box);
        k += 2;
        break;
      case A:
        if (!rect(k + 1, box) || !point(k + 2, a) || !point(k + 3, b)) return;
        dc.Arc(box, a, b);
        k += 4;
        break;
      case R:
        if (!rect(k + 1, box)) return;
        dc.Rectangle(box);
        k += 2;
        break;
      // Just one number is skipped and the next is read as an operation: 9, 0, 1 skips the 9, then
      // moves to point 1.
      default: ++k; break;
    }
  }
}

kv::gfx::Font CircuitLabelFont(double scale) {
  kv::gfx::Font font;
  // At scale 1 this is floor(-13.5) = -14; a negative height asks GDI for the character height,
  // not the cell height.
  font.height = static_cast<int>(std::floor(0.5 - 14 * scale));
  font.weight = 0;
  font.face = "Arial";
  return font;
}

void SelectCircuitTools(DC& dc, const CircuitTools& tools, bool selected) {
  dc.SelectPen(selected ? tools.selectedPen : tools.normalPen);
  dc.SelectBrush(selected ? tools.selectedBrush : tools.normalBrush);
  dc.SetTextColor(selected ? tools.selectedText : tools.normalText);
}

void DrawTerminalMark(DC& dc, const CircuitMapping& m, CircPoint point, bool free) {
  const Point c = m.ToLogical(point);
  const int s = m.TerminalMarkSize();
  // With s = 3 the square is 8 units wide and the circle 6.
  if (free)
    dc.Rectangle({c.x - s - 1, c.y - s - 1, c.x + s + 1, c.y + s + 1});
  else
    dc.Ellipse({c.x - s, c.y - s, c.x + s, c.y + s});
}

void DrawElementShape(DC& dc, const CircuitMapping& m, const CCircElement& element) {
  if (const auto* d = dynamic_cast<const CCircDevice*>(&element)) {
    if (!d->table) return;
    std::vector<Point> points;
    std::vector<Rect> rects;
    points.reserve(d->points.size());
    rects.reserve(d->rectangles.size());
    for (const CircPoint& p : d->points) points.push_back(m.ToLogical(p));
    for (const CircRect& r : d->rectangles) rects.push_back(m.ToLogicalRect(r));
    // Without the null brush, ellipses and rectangles of the symbol would be filled with the
    // state's brush. It is restored before the terminal marks, which are filled.
    const kv::gfx::Brush old = dc.SelectBrush(kv::gfx::Brush{kv::gfx::Brush::Null});
    RunShapeProgram(dc, DeviceDrawingProgram(d->type), points, rects);
    dc.SelectBrush(old);
  } else {
    dc.MoveTo(m.ToLogical(element.GetTerminal(0)));
    dc.LineTo(m.ToLogical(element.GetTerminal(1)));
  }
  if (m.showTerminals)
    for (int t = 0; t < 2; ++t) DrawTerminalMark(dc, m, element.GetTerminal(t), element.free[t]);
}

void DrawElement(DC& dc, const CircuitMapping& m, const CircuitTools& tools, const CCircElement& element, bool selected,
                 bool blockWarning) {
  SelectCircuitTools(dc, tools, selected);
  DrawElementShape(dc, m, element);
  const auto* d = dynamic_cast<const CCircDevice*>(&element);
  if (!d || !d->table) return;
  const int oldMode = dc.SetBkMode(1);  // transparent
  DrawLabelText(dc, m, d->nameRect, d->name);
  if (d->showValue) DrawLabelText(dc, m, d->valueRect, d->value);
  dc.SetBkMode(oldMode);
  if (blockWarning && d->type == CircuitType::kBlock) DrawBlockWarning(dc, m, tools, *d);
}

void LayoutLabelsOn(DC& dc, const CircuitMapping& m, CCircDevice& device) {
  device.LayoutLabels([&](const std::string& text) { return m.SizeToGrid(dc.GetTextExtent(text)); });
}

void DrawCircuitGrid(DC& dc, const CircuitMapping& m, const CircuitGrid& grid, const CircRectF& area,
                     kv::gfx::COLORREF colour) {
  ForEachGridDot(area, grid, m.scale, [&](CircPoint p, bool major) {
    const Point c = m.ToLogical(p);
    dc.FillSolidRect({c.x, c.y, c.x + 1, c.y + 1}, colour);
    // A major dot gets its four neighbours too, a plus of five pixels.
    if (major) {
      dc.FillSolidRect({c.x - 1, c.y, c.x, c.y + 1}, colour);
      dc.FillSolidRect({c.x + 1, c.y, c.x + 2, c.y + 1}, colour);
      dc.FillSolidRect({c.x, c.y - 1, c.x + 1, c.y}, colour);
      dc.FillSolidRect({c.x, c.y + 1, c.x + 1, c.y + 2}, colour);
    }
  });
}

void DrawCircuit(DC& dc, const CircuitMapping& m, const CircuitTools& tools, CCircuitDoc& doc,
                 const std::function<bool(std::int32_t)>& selected,
                 const std::function<bool(const CCircDevice&)>& warning) {
  for (auto& e : doc.MutableElements()) {
    if (!e) continue;
    auto* d = dynamic_cast<CCircDevice*>(e.get());
    // Must precede DrawElement, which reads the label rectangles set here; this is why the
    // document is taken as mutable.
    if (d) LayoutLabelsOn(dc, m, *d);
    // Calling an empty std::function throws, so both are tested first.
    DrawElement(dc, m, tools, *e, selected && selected(e->index), d && warning && warning(*d));
  }
}
