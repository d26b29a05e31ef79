/*
 * Draws batches of polygons and polylines by writing pixels into the image's rows. Both overrides
 * first ask Direct whether format, printing state and raster operation allow it, and hand the
 * batch to ImageDC if not or if pen or brush does not suit. Otherwise Clip gives the pixel bounds,
 * and FillPolygon or Line paints the pieces in batch order, so later ones cover earlier ones.
 */
#include "post/gui/field/raster_dc.h"

#include <algorithm>
#include <cmath>

namespace kv::post::gui {

namespace {

// qRgb sets alpha to 255, so the pixels are opaque and the same value suits the premultiplied
// format.
QRgb ToRgb(gfx::COLORREF c) { return qRgb(gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c)); }

/// A one-pixel line from a to b without its last pixel (as the painter's flat-capped cosmetic pen).
void Line(QImage& image, gfx::PointF a, gfx::PointF b, QRgb colour, int cx0, int cy0, int cx1, int cy1) {
  // floor, not a plain cast: -0.5 must become column -1, as truncation would pull it onto column
  // 0.
  int x0 = static_cast<int>(std::floor(a.x)), y0 = static_cast<int>(std::floor(a.y));
  const int x1 = static_cast<int>(std::floor(b.x)), y1 = static_cast<int>(std::floor(b.y));
  // Wholly outside the clip: nothing (the common case of a zoomed picture's far lines).
  if ((x0 < cx0 && x1 < cx0) || (x0 >= cx1 && x1 >= cx1) || (y0 < cy0 && y1 < cy0) || (y0 >= cy1 && y1 >= cy1)) return;
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Bresenham's error term, with dy held negative. From (0,0) to (4,2) it starts at 4 - 2 = 2 and
  // paints (0,0), (1,1), (2,1), (3,2).
  int err = dx + dy;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  while (x0 != x1 || y0 != y1) {
    // The walk starts at the true end even outside the clip, so clipping never shifts the pixels;
    // this test keeps writes inside the image.
    if (x0 >= cx0 && x0 < cx1 && y0 >= cy0 && y0 < cy1) reinterpret_cast<QRgb*>(bits + y0 * stride)[x0] = colour;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

}  // namespace

void FillPolygon(QImage& image, std::span<const gfx::PointF> p, QRgb colour, int x0, int y0, int x1, int y1) {
  const std::size_t n = p.size();
  if (n < 3) return;
  double ymin = p[0].y, ymax = p[0].y;
  for (const gfx::PointF& q : p) ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
  // Rows whose centre y + 0.5 lies in [ymin, ymax).
  const int r0 = std::max(y0, static_cast<int>(std::ceil(ymin - 0.5)));
  // With y from 2.5 to 4.5 the rows are 2 and 3: centre 2.5 counts, 4.5 does not.
  const int r1 = std::min(y1, static_cast<int>(std::ceil(ymax - 0.5)));
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  constexpr std::size_t kMost = 16;
  // One cut per edge at most, so 16 corners fit; the limit in DevicePolygons must match.
  double cuts[kMost];
  for (int row = r0; row < r1; ++row) {
    const double yc = row + 0.5;
    std::size_t m = 0;
    for (std::size_t i = 0; i < n && m < kMost; ++i) {
      // Each edge taken from its lower end, so that neighbours sharing it cut it identically.
      const gfx::PointF* a = &p[i];
      const gfx::PointF* b = &p[(i + 1) % n];
      if (a->y == b->y) continue;
      if (b->y < a->y) std::swap(a, b);
      // The half-open test counts a corner lying exactly on the row centre once where the outline
      // passes through it, which keeps the cuts paired.
      if (yc < a->y || yc >= b->y) continue;
      cuts[m++] = a->x + (yc - a->y) * (static_cast<double>(b->x) - a->x) / (static_cast<double>(b->y) - a->y);
    }
    std::sort(cuts, cuts + m);
    QRgb* line = reinterpret_cast<QRgb*>(bits + row * stride);
    // Even-odd: the columns whose centre x + 0.5 lies in [cut 2k, cut 2k+1).
    for (std::size_t k = 0; k + 1 < m; k += 2) {
      // Cuts at 1.2 and 3.7 fill columns 1 to 3.
      const int c0 = std::max(x0, static_cast<int>(std::ceil(cuts[k] - 0.5)));
      const int c1 = std::min(x1, static_cast<int>(std::ceil(cuts[k + 1] - 0.5)));
      if (c0 < c1) std::fill(line + c0, line + c1, colour);
    }
  }
}

RasterImageDC::RasterImageDC(QImage& image) : ImageDC(image), image_(image) {
  direct_ = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied;
}

bool RasterImageDC::Direct(const gfx::DeviceState& state) const {
  return direct_ && !IsPrinting() && state.rop2 == gfx::Rop2::CopyPen;
}

// The result may be empty (x0 >= x1 or y0 >= y1); the drawing loops then paint nothing.
void RasterImageDC::Clip(const gfx::DeviceState& state, int& x0, int& y0, int& x1, int& y1) const {
  x0 = 0, y0 = 0, x1 = image_.width(), y1 = image_.height();
  if (state.hasClip) {
    x0 = std::max(x0, state.clip.left), y0 = std::max(y0, state.clip.top);
    x1 = std::min(x1, state.clip.right), y1 = std::min(y1, state.clip.bottom);
  }
}

void RasterImageDC::DevicePolygons(std::span<const gfx::PointF> points, std::span<const int> counts,
                                   const gfx::DeviceState& state) {
  if (!Direct(state) || state.pen.style != gfx::Pen::Null || state.brush.style != gfx::Brush::Solid)
    return ImageDC::DevicePolygons(points, counts, state);
  int x0, y0, x1, y1;
  Clip(state, x0, y0, x1, y1);
  const QRgb colour = ToRgb(state.brush.colour);
  std::size_t at = 0;
  for (const int c : counts) {
    const std::span<const gfx::PointF> one = points.subspan(at, static_cast<std::size_t>(c));
    at += static_cast<std::size_t>(c);
    if (c <= 16) {
      FillPolygon(image_, one, colour, x0, y0, x1, y1);
    } else {
      const int count[1] = {c};
      // Only this polygon goes to the painter, at its place in the order.
      ImageDC::DevicePolygons(one, count, state);
    }
  }
}

void RasterImageDC::DevicePolylines(std::span<const gfx::PointF> points, std::span<const int> counts,
                                    const gfx::DeviceState& state) {
  if (!Direct(state) || state.pen.style != gfx::Pen::Solid || state.pen.width > 1)
    return ImageDC::DevicePolylines(points, counts, state);
  int x0, y0, x1, y1;
  Clip(state, x0, y0, x1, y1);
  const QRgb colour = ToRgb(state.pen.colour);
  std::size_t at = 0;
  for (const int c : counts) {
    // Each segment leaves out its last pixel, which the next one paints as its first; the end of
    // an open polyline stays unpainted.
    for (int i = 0; i + 1 < c; ++i) Line(image_, points[at + static_cast<std::size_t>(i)], points[at + static_cast<std::size_t>(i) + 1], colour, x0, y0, x1, y1);
    at += static_cast<std::size_t>(c);
  }
}

}  // namespace kv::post::gui
