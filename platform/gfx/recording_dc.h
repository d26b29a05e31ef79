#pragma once
// The recording back end: a display list of device primitives with the state in force. Tests
// compare the list; one recorded drawing is replayed onto other devices (clipboard, export).

#include <memory>

#include "platform/gfx/dc.h"

namespace kv::gfx {

class RecordingDC : public DC {
public:
  /// A device of width x height pixels at dpi; the fake metrics unless others are given.
  explicit RecordingDC(DeviceCaps caps = {96, 96, 1000, 1000}, bool printing = false,
                       std::shared_ptr<const FontMetricsProvider> metrics = nullptr);

  const DisplayList& List() const { return list_; }
  DisplayList Take() { return std::move(list_); }
  void Clear() { list_.clear(); }
  /// The primitives of one kind, in order.
  std::vector<const Primitive*> OfKind(Primitive::Kind kind) const;

protected:
  void DeviceLine(std::span<const PointF> points, const DeviceState& state) override;
  void DevicePolygon(std::span<const PointF> points, const DeviceState& state) override;
  void DeviceRectangle(RectF r, const DeviceState& state) override;
  void DeviceEllipse(RectF r, const DeviceState& state) override;
  void DeviceArc(RectF box, double startDegrees, double sweepDegrees, const DeviceState& state) override;
  void DeviceFill(RectF r, COLORREF colour, const DeviceState& state) override;
  void DeviceText(PointF baseline, std::string_view utf8, const DeviceState& state) override;
  void DeviceBlit(RectF target, const Bitmap& source, Point from, std::uint32_t rop, const DeviceState& state) override;
  void DeviceFocusRect(RectF r, const DeviceState& state) override;
  void DeviceDragFrame(RectF r, int thickness, const DeviceState& state) override;
  void DevicePrimitive(const Primitive& primitive) override;

private:
  DisplayList list_;
};

}  // namespace kv::gfx
