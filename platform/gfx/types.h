#pragma once
// Values of drawing: colours, points, rectangles, pens, brushes, fonts and text metrics.

#include <cstdint>
#include <string>

namespace kv::gfx {

/// 0x00BBGGRR; a palette-relative 0x02xxxxxx value is taken as plain RGB.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
  int cx = 0, cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  /// Left <= right and top <= bottom.
  Rect Normalized() const;
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct PointF {
  double x = 0, y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};
struct RectF {
  double left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};

Rect IntersectRects(const Rect& a, const Rect& b);
Rect UnionRects(const Rect& a, const Rect& b);

enum class Rop2 { Black = 1, NotMergePen, MaskNotPen, NotCopyPen, MaskPenNot, Not, XorPen, NotMaskPen,
                  MaskPen, NotXorPen, Nop, MergeNotPen, CopyPen, MergePenNot, MergePen, White };

/// Raster operations of blits, with the platform's values.
enum RasterOp : std::uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,
  SRCAND = 0x008800C6,
  SRCINVERT = 0x00660046,
  NOTSRCCOPY = 0x00330008,
  PATCOPY = 0x00F00021,
  /// Our own: source pixels with alpha painted over the destination.
  SRCOVER = 0x7F000001,
};

struct Pen {
  enum Style { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6 };
  enum class Cap { Round, Square, Flat };
  enum class Join { Round, Bevel, Miter };
  Style style = Solid;
  int width = 0;  ///< logical units; 0 is one device pixel
  COLORREF colour = 0;
  bool geometric = false;
  Cap cap = Cap::Round;
  Join join = Join::Round;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
  enum Style { Solid, Null };
  Style style = Solid;
  COLORREF colour = RGB(255, 255, 255);
  friend bool operator==(const Brush&, const Brush&) = default;
};

struct Font {
  int height = -12;  ///< logical units: negative the character height, positive the cell height
  int width = 0;
  int escapement = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charSet = 0;
  std::string face = "MS Sans Serif";
  friend bool operator==(const Font&, const Font&) = default;
};

struct TextMetrics {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 400;
};

/// Text alignment flags, with the platform's values.
enum TextAlign : unsigned {
  TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
  TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
};
/// DrawText format flags, with the platform's values.
enum DrawTextFormat : unsigned {
  DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
  DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
};
enum BkMode : int { TRANSPARENT = 1, OPAQUE = 2 };

/// A device-independent picture: 32-bit pixels 0xAARRGGBB, rows top to bottom.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::basic_string<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  static Bitmap Filled(int width, int height, std::uint32_t argb);
};

}  // namespace kv::gfx
