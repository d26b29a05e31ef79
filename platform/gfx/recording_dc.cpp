/*
 * Turns device drawing calls into Primitives that hold their own copy of the geometry and drawing
 * state, and appends them to one list in call order. The coordinates arrive already mapped by DC,
 * so the list is in device units and can be replayed without the mapping that produced it.
 * Replayed primitives enter through DevicePrimitive and, arcs apart, are recorded afresh by the
 * same Device methods.
 */
#include "platform/gfx/recording_dc.h"

#include <cmath>

namespace kv::gfx {

RecordingDC::RecordingDC(DeviceCaps caps, bool printing, std::shared_ptr<const FontMetricsProvider> metrics)
    : DC(caps, printing, std::move(metrics)) {}

// The pointers lead into list_, so a later drawing call, which may reallocate it, or Clear leaves
// them dangling.
std::vector<const Primitive*> RecordingDC::OfKind(Primitive::Kind kind) const {
  std::vector<const Primitive*> out;
  for (const Primitive& p : list_)
    if (p.kind == kind) out.push_back(&p);
  return out;
}

void RecordingDC::DeviceLine(std::span<const PointF> points, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Line;
  p.points.assign(points.begin(), points.end());
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DevicePolygon(std::span<const PointF> points, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Polygon;
  p.points.assign(points.begin(), points.end());
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceRectangle(RectF r, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Rectangle;
  p.rect = r;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceEllipse(RectF r, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Ellipse;
  p.rect = r;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceArc(RectF box, double startDegrees, double sweepDegrees, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Arc;
  p.rect = box;
  p.startDegrees = startDegrees;
  p.sweepDegrees = sweepDegrees;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceFill(RectF r, COLORREF colour, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Fill;
  p.rect = r;
  p.colour = colour;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceText(PointF baseline, std::string_view utf8, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Text;
  p.points = {baseline};
  p.text = std::string(utf8);
  // The box is measured with this DC's own provider. Device y grows downwards, so the ascent is
  // subtracted: a baseline at 399 with ascent 16 and descent 4 spans 383 to 403.
  const TextMetrics m = Metrics().Metrics(state.font);
  const double w = Metrics().Advance(state.font, utf8);
  p.rect = {baseline.x, baseline.y - m.tmAscent, baseline.x + w, baseline.y + m.tmDescent};
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceBlit(RectF target, const Bitmap& source, Point from, std::uint32_t rop, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::Blit;
  p.rect = target;
  // Copied because the caller's bitmap need not outlive the list; copies of the primitive then
  // share this one.
  p.bitmap = std::make_shared<Bitmap>(source);
  p.from = from;
  p.rop = rop;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceFocusRect(RectF r, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::FocusRect;
  p.rect = r;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DeviceDragFrame(RectF r, int thickness, const DeviceState& state) {
  Primitive p;
  p.kind = Primitive::Kind::DragFrame;
  p.rect = r;
  p.thickness = thickness;
  p.state = state;
  list_.push_back(std::move(p));
}

void RecordingDC::DevicePrimitive(const Primitive& primitive) {
  // DeviceArc receives only the device angles, so recording through it would leave the logical
  // angles at 0. Appending the whole primitive keeps them.
  if (primitive.kind == Primitive::Kind::Arc) {
    list_.push_back(primitive);
    return;
  }
  DC::DevicePrimitive(primitive);
}

}  // namespace kv::gfx
