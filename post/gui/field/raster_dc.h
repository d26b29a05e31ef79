#pragma once
// A DC over a 32-bit image that fills solid polygons (up to 16 corners) without an outline and draws one-pixel
// solid lines itself, straight into the image's rows, instead of through QPainter: a field
// picture is a million small triangles and the painter's per-polygon set-up dominated its time.
// Everything else (wide or styled pens, raster operations, text) goes to the painter.

#include <QImage>

#include "platform/gui/painter_dc.h"

namespace kv::post::gui {

class RasterImageDC : public kv::gui::ImageDC {
public:
  explicit RasterImageDC(QImage& image);

protected:
  void DevicePolygons(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) override;
  void DevicePolylines(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) override;

private:
  bool Direct(const gfx::DeviceState& state) const;
  void Clip(const gfx::DeviceState& state, int& x0, int& y0, int& x1, int& y1) const;
  QImage& image_;
  bool direct_ = false;  ///< the image's format takes direct writes
};

/// Fills the pixels whose centres lie inside a polygon (device pixels, any orientation,
/// even-odd) within the clip columns and rows [x0, x1) x [y0, y1); neighbours sharing an edge
/// fill each pixel once (a centre on a left or top edge belongs to the polygon, on a right or
/// bottom edge to the next). Polygons of up to 16 corners; larger ones go to the painter.
void FillPolygon(QImage& image, std::span<const gfx::PointF> points, QRgb colour, int x0, int y0, int x1, int y1);

}  // namespace kv::post::gui
