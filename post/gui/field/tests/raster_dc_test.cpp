// The direct rasteriser of field pictures against the painter it stands in for: polygons of
// every orientation fill the pixels the painter fills (to an edge pixel), neighbours sharing an
// edge cover each pixel once, clipping holds, and what it does not take goes to the painter.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/painter_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/gui/field/raster_dc.h"

namespace {

using kv::gfx::PointF;
using kv::post::gui::FillPolygon;
using kv::post::gui::RasterImageDC;

QImage Blank(int w = 64, int h = 48) { return kv::gui::MakeImage(w, h, Qt::white); }

int Count(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

/// Pixels set in one image and not the other that are not next to a pixel both set.
int FarDifferences(const QImage& a, const QImage& b, QRgb colour) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if ((a.pixel(x, y) == colour) == (b.pixel(x, y) == colour)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= a.width() || v >= a.height()) continue;
          near = a.pixel(u, v) == colour && b.pixel(u, v) == colour;
        }
      n += !near;
    }
  return n;
}

/// Pixels of a colour in one image with no pixel of that colour at or next to them in the other.
int Unmatched(const QImage& a, const QImage& b, QRgb colour) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != colour) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          near = u >= 0 && v >= 0 && u < b.width() && v < b.height() && b.pixel(u, v) == colour;
        }
      n += !near;
    }
  return n;
}

TEST(RasterImageDC, PolygonsFillWhatThePainterFills) {
  kv::gui::testing::OffscreenApplication();
  const std::vector<std::vector<PointF>> polygons = {
      {{3, 4}, {40, 9}, {20, 40}},            // counter-clockwise on the screen
      {{3, 4}, {20, 40}, {40, 9}},            // clockwise
      {{10, 10}, {50, 10}, {50, 30}, {10, 30}},  // axis-aligned quad
      {{5, 20}, {25, 2}, {60, 15}, {45, 44}, {12, 40}},  // five corners, as a band of a triangle
      {{0.5f, 0.5f}, {30.25f, 3.75f}, {7.5f, 33.5f}},     // fractional corners
      {{10, 10}, {30, 10}, {50, 10}},         // no area
      {{5, 5}, {50, 5}, {30, 20}, {50, 40}, {5, 40}},  // not convex
  };
  const QRgb red = qRgb(255, 0, 0);
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    SCOPED_TRACE(i);
    QImage direct = Blank(), painted = Blank();
    FillPolygon(direct, polygons[i], red, 0, 0, direct.width(), direct.height());
    {
      QPainter p(&painted);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(red));
      QPolygonF poly;
      for (const PointF& q : polygons[i]) poly << QPointF(q.x, q.y);
      p.drawPolygon(poly);
    }
    const int a = Count(direct, red), b = Count(painted, red);
    EXPECT_LE(std::abs(a - b), std::max(2, b / 10)) << a << " " << b;
    EXPECT_EQ(FarDifferences(direct, painted, red), 0);
  }
}

TEST(RasterImageDC, NeighboursSharingAnEdgeCoverEachPixelOnce) {
  kv::gui::testing::OffscreenApplication();
  // A fan of triangles around a centre: every pixel of the square is filled exactly once.
  const PointF c{31.3f, 22.7f};
  const std::vector<PointF> ring = {{2, 2}, {61, 2}, {61, 45}, {2, 45}};
  std::vector<int> hits(64 * 48, 0);
  for (std::size_t k = 0; k < ring.size(); ++k) {
    QImage image = Blank();
    const PointF tri[3] = {c, ring[k], ring[(k + 1) % ring.size()]};
    FillPolygon(image, tri, qRgb(0, 0, 0), 0, 0, image.width(), image.height());
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) hits[static_cast<std::size_t>(y * 64 + x)] += image.pixel(x, y) == qRgb(0, 0, 0);
  }
  int twice = 0, inside = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const int h = hits[static_cast<std::size_t>(y * 64 + x)];
      twice += h > 1;
      inside += h == 1;
    }
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(inside, (61 - 2) * (45 - 2));
}

TEST(RasterImageDC, ClipAndThePainterFallback) {
  kv::gui::testing::OffscreenApplication();
  QImage image = Blank();
  {
    RasterImageDC dc(image);
    const kv::gfx::Rect clip{10, 10, 20, 20};
    dc.SelectClipDeviceRect(&clip);
    dc.SelectPen({kv::gfx::Pen::Null, 0, 0});
    dc.SelectBrush({kv::gfx::Brush::Solid, kv::gfx::RGB(0, 0, 255)});
    const kv::gfx::Point square[4] = {{0, 0}, {63, 0}, {63, 47}, {0, 47}};
    const int counts[1] = {4};
    dc.Polygons(square, counts);
    // A wide pen is drawn by the painter, inside the same clip.
    dc.SelectPen({kv::gfx::Pen::Solid, 3, kv::gfx::RGB(0, 255, 0)});
    const kv::gfx::Point line[2] = {{0, 15}, {63, 15}};
    const int lineCounts[1] = {2};
    dc.Polylines(line, lineCounts);
  }
  EXPECT_EQ(Count(image, qRgb(0, 0, 255)) + Count(image, qRgb(0, 255, 0)), 100);
  EXPECT_GT(Count(image, qRgb(0, 255, 0)), 0);
  EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(25, 15), qRgb(255, 255, 255));
}

TEST(RasterImageDC, OnePixelLinesMissOnlyTheirLastPixel) {
  kv::gui::testing::OffscreenApplication();
  QImage image = Blank();
  {
    RasterImageDC dc(image);
    dc.SelectPen({kv::gfx::Pen::Solid, 0, kv::gfx::RGB(0, 0, 0)});
    const kv::gfx::Point pts[5] = {{5, 5}, {25, 5}, {25, 30}, {40, 40}, {41, 40}};
    const int counts[2] = {3, 2};
    dc.Polylines(std::span<const kv::gfx::Point>(pts, 5), counts);
  }
  const QRgb black = qRgb(0, 0, 0);
  EXPECT_EQ(image.pixel(5, 5), black);
  EXPECT_EQ(image.pixel(24, 5), black);
  EXPECT_EQ(image.pixel(25, 5), black);  // the corner: the next segment's first pixel
  EXPECT_EQ(image.pixel(25, 29), black);
  EXPECT_NE(image.pixel(25, 30), black);  // the last point of the first polyline
  EXPECT_EQ(image.pixel(40, 40), black);  // a one-pixel segment draws its first pixel
  EXPECT_EQ(Count(image, black), 20 + 25 + 1);
}

}  // namespace

namespace {

TEST(RasterImageDC, OnePixelLinesStayWithinAPixelOfThePainters) {
  kv::gui::testing::OffscreenApplication();
  const std::vector<std::array<kv::gfx::Point, 2>> lines = {
      {{{2, 3}, {60, 3}}}, {{{2, 3}, {2, 44}}}, {{{2, 3}, {60, 44}}}, {{{60, 3}, {2, 44}}}, {{{5, 40}, {58, 31}}},
      {{{30, 2}, {36, 45}}}, {{{58, 31}, {5, 40}}}, {{{36, 45}, {30, 2}}}};
  for (const auto& l : lines) {
    SCOPED_TRACE(testing::Message() << l[0].x << "," << l[0].y << " " << l[1].x << "," << l[1].y);
    QImage direct = Blank(), painted = Blank();
    {
      RasterImageDC dc(direct);
      dc.SelectPen({kv::gfx::Pen::Solid, 0, kv::gfx::RGB(0, 0, 0)});
      const int counts[1] = {2};
      dc.Polylines(l, counts);
    }
    {
      kv::gui::ImageDC dc(painted);
      dc.SelectPen({kv::gfx::Pen::Solid, 0, kv::gfx::RGB(0, 0, 0)});
      const int counts[1] = {2};
      dc.Polylines(l, counts);
    }
    // As many pixels, each at most one pixel from the painter's (its rounding of the minor
    // axis differs by the line's slope).
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(Count(direct, black), Count(painted, black));
    EXPECT_EQ(Unmatched(direct, painted, black), 0);
    EXPECT_EQ(Unmatched(painted, direct, black), 0);
  }
}

}  // namespace
