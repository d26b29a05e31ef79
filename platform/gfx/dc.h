#pragma once
// The device context: the framework's drawing state and coordinate algebra done here, so that
// code written against mapping modes, extents, the current position, text alignment and raster
// operations behaves the same on every back end. Back ends implement device-space drawing only.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/font_metrics.h"
#include "platform/gfx/types.h"

namespace kv::gfx {

enum class MapMode { Text = 1, LoMetric = 2, HiMetric = 3, LoEnglish = 4, HiEnglish = 5, Twips = 6,
                     Isotropic = 7, Anisotropic = 8 };

/// GetDeviceCaps indexes, with the platform's values.
enum DeviceCap : int {
  HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, NUMCOLORS = 24,
  LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113,
};

enum class ClipMode { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5 };
/// Region kinds answered by the clip operations.
enum RegionKind : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

/// What a back end tells about its device.
struct DeviceCaps {
  int dpiX = 96;
  int dpiY = 96;
  int width = 0;               ///< HORZRES, pixels
  int height = 0;              ///< VERTRES
  int bitsPerPixel = 32;
  int physicalOffsetX = 0;     ///< printers: unprintable margin
  int physicalOffsetY = 0;
  int physicalWidth = 0;       ///< printers: whole paper
  int physicalHeight = 0;
};

/// The state a device primitive is drawn with, in device units.
struct DeviceState {
  Pen pen;           ///< width in device pixels (0: one pixel)
  Brush brush;
  Font font;         ///< height in device pixels
  COLORREF textColour = 0;
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  Rop2 rop2 = Rop2::CopyPen;
  unsigned textAlign = 0;
  bool hasClip = false;
  Rect clip;         ///< device rectangle, when hasClip
};

/// One drawn primitive in device coordinates, with the state in force: the recording back end's
/// display list, and what is replayed onto another device.
struct Primitive {
  enum class Kind { Line, Polygon, Rectangle, Ellipse, Arc, Fill, Text, Blit, FocusRect, DragFrame };
  Kind kind = Kind::Line;
  std::vector<PointF> points;      ///< Line, Polygon; Text: the baseline start
  RectF rect;                      ///< Rectangle, Ellipse, Arc box, Fill, FocusRect, DragFrame, Blit target; Text: glyph box
  double startDegrees = 0;         ///< Arc, as seen on the device: counter-clockwise on the screen positive
  double sweepDegrees = 0;
  double logicalStartDegrees = 0;  ///< Arc, in logical space (counter-clockwise with y up positive)
  double logicalSweepDegrees = 0;
  COLORREF colour = 0;             ///< Fill
  std::string text;                ///< Text
  int thickness = 0;               ///< DragFrame
  std::shared_ptr<const Bitmap> bitmap;  ///< Blit
  Point from;                      ///< Blit: source position
  std::uint32_t rop = 0;           ///< Blit
  DeviceState state;
};

using DisplayList = std::vector<Primitive>;

class DC {
public:
  DC(DeviceCaps caps, bool printing, std::shared_ptr<const FontMetricsProvider> metrics);
  virtual ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  // Mapping, identical on every back end.
  MapMode SetMapMode(MapMode mode);
  MapMode GetMapMode() const { return mapping_.mode; }
  Point SetWindowOrg(Point origin);
  Point GetWindowOrg() const { return mapping_.windowOrg; }
  Size SetWindowExt(Size extent);
  Size GetWindowExt() const { return mapping_.windowExt; }
  Point SetViewportOrg(Point origin);
  Point GetViewportOrg() const { return mapping_.viewportOrg; }
  Point OffsetViewportOrg(int dx, int dy);
  Size SetViewportExt(Size extent);
  Size GetViewportExt() const { return mapping_.viewportExt; }
  void LPtoDP(std::span<Point> points) const;
  void DPtoLP(std::span<Point> points) const;
  Point LPtoDP(Point p) const;
  Point DPtoLP(Point p) const;
  Rect LPtoDP(Rect r) const;
  Rect DPtoLP(Rect r) const;
  /// Logical to device without rounding.
  PointF ToDevice(PointF logical) const;
  PointF ToLogical(PointF device) const;
  /// Device units per logical unit along x and y (signed).
  double ScaleX() const;
  double ScaleY() const;

  /// Saves the whole state; returns its level (1, 2, …), 0 on failure.
  int SaveDC();
  /// saved > 0: that level; < 0: relative to the top (-1 the last saved). False when no such level.
  bool RestoreDC(int saved);

  // Objects and state; each returns the previous value.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  const Pen& GetPen() const { return state_.pen; }
  const Brush& GetBrush() const { return state_.brush; }
  const Font& GetFont() const { return state_.font; }
  Rop2 SetROP2(Rop2 rop);
  Rop2 GetROP2() const { return state_.rop2; }
  COLORREF SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return state_.textColour; }
  COLORREF SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const { return state_.bkColour; }
  int SetBkMode(int mode);
  int GetBkMode() const { return state_.bkMode; }
  unsigned SetTextAlign(unsigned flags);
  unsigned GetTextAlign() const { return state_.textAlign; }

  // Primitives, in logical coordinates.
  Point MoveTo(Point p);
  Point GetCurrentPosition() const { return state_.position; }
  void LineTo(Point p);
  void Polyline(std::span<const Point> points);
  void Polygon(std::span<const Point> points);
  /// Several polylines or polygons in one call, with one state: counts[i] points each, drawn in
  /// order, each on its own exactly as separate Polyline or Polygon calls (not one region).
  void Polylines(std::span<const Point> points, std::span<const int> counts);
  void Polygons(std::span<const Point> points, std::span<const int> counts);
  void Rectangle(Rect r);
  void Ellipse(Rect r);
  /// The arc of the ellipse in box from the radial through start to that through end,
  /// counter-clockwise in logical space.
  void Arc(Rect box, Point start, Point end);
  /// Fills with a colour (which becomes the background colour, as the framework did).
  void FillSolidRect(Rect r, COLORREF colour);
  void FillRect(Rect r, const Brush& brush);
  /// A one-pixel frame in the brush's colour.
  void FrameRect(Rect r, const Brush& brush);
  void DrawFocusRect(Rect r);
  /// Moves a drag frame: the one drawn at before (when given, with its thickness) goes, the new
  /// one is drawn with its thickness (0: none).
  void DrawDragRect(Rect now, Size thickness, const Rect* before, Size beforeThickness);
  void TextOut(Point p, std::string_view utf8);
  /// Single-line text in a rectangle, aligned by the format; '&' underlines the next character
  /// unless DT_NOPREFIX. DT_CALCRECT only measures (right and bottom of r are set). Returns the
  /// text height in logical units.
  int DrawText(std::string_view utf8, Rect& r, unsigned format);
  Size GetTextExtent(std::string_view utf8) const;
  TextMetrics GetTextMetrics() const;
  /// Device pixels of a text in the current font.
  double DeviceTextWidth(std::string_view utf8) const;

  int SelectClipRect(const Rect* r, ClipMode mode = ClipMode::Copy);
  int IntersectClipRect(Rect r);
  /// A clip rectangle given in device units (null removes the clip).
  int SelectClipDeviceRect(const Rect* deviceRect);
  /// Logical box of the clip region (the whole device without one).
  virtual int GetClipBox(Rect& box) const;
  virtual bool PtVisible(Point p) const;
  virtual bool RectVisible(Rect r) const;

  void BitBlt(Point dest, Size size, const Bitmap& source, Point from, std::uint32_t rop);

  int GetDeviceCaps(int index) const;
  const DeviceCaps& Caps() const { return caps_; }
  bool IsPrinting() const { return printing_; }
  /// A new device size or resolution (a resized window); the mapping stays.
  void SetCaps(const DeviceCaps& caps) { caps_ = caps; }
  void SetPrinting(bool printing) { printing_ = printing; }
  const FontMetricsProvider& Metrics() const { return *metrics_; }
  std::shared_ptr<const FontMetricsProvider> MetricsPtr() const { return metrics_; }

  /// The state device primitives are drawn with now.
  DeviceState CurrentDeviceState() const;
  /// Draws a recorded primitive on this device, in its device coordinates and state.
  void ReplayPrimitive(const Primitive& primitive);

protected:
  virtual void DeviceLine(std::span<const PointF> points, const DeviceState& state) = 0;
  virtual void DevicePolygon(std::span<const PointF> points, const DeviceState& state) = 0;
  /// Batches of the above (counts of at least 2 points); the defaults draw them one by one.
  virtual void DevicePolylines(std::span<const PointF> points, std::span<const int> counts, const DeviceState& state);
  virtual void DevicePolygons(std::span<const PointF> points, std::span<const int> counts, const DeviceState& state);
  /// right and bottom exclusive, as the framework's rectangles.
  virtual void DeviceRectangle(RectF r, const DeviceState& state) = 0;
  virtual void DeviceEllipse(RectF r, const DeviceState& state) = 0;
  /// Angles in degrees, counter-clockwise on the screen positive.
  virtual void DeviceArc(RectF box, double startDegrees, double sweepDegrees, const DeviceState& state) = 0;
  virtual void DeviceFill(RectF r, COLORREF colour, const DeviceState& state) = 0;
  virtual void DeviceText(PointF baseline, std::string_view utf8, const DeviceState& state) = 0;
  virtual void DeviceBlit(RectF target, const Bitmap& source, Point from, std::uint32_t rop,
                          const DeviceState& state) = 0;
  /// The dotted focus frame; the default draws it as dotted lines in XOR mode.
  virtual void DeviceFocusRect(RectF r, const DeviceState& state);
  /// A drag frame of a thickness; the default draws its four sides as XOR fills.
  virtual void DeviceDragFrame(RectF r, int thickness, const DeviceState& state);
  /// Called when a recorded primitive is replayed; the default dispatches to the Device calls.
  virtual void DevicePrimitive(const Primitive& primitive);

private:
  struct Mapping {
    MapMode mode = MapMode::Text;
    Point windowOrg;
    Size windowExt{1, 1};
    Point viewportOrg;
    Size viewportExt{1, 1};
  };
  struct State {
    Pen pen;
    Brush brush;
    Font font;
    COLORREF textColour = 0;
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    Rop2 rop2 = Rop2::CopyPen;
    unsigned textAlign = 0;
    Point position;
    bool hasClip = false;
    Rect clip;  ///< device
  };
  void FixIsotropic();
  PointF Dev(Point p) const;
  RectF DevRect(Rect r) const;
  void TextAt(PointF anchor, std::string_view text, unsigned align);

  DeviceCaps caps_;
  bool printing_;
  std::shared_ptr<const FontMetricsProvider> metrics_;
  Mapping mapping_;
  State state_;
  std::vector<std::pair<Mapping, State>> saved_;
};

/// Rounds half away from zero (the framework's integer scaling).
int RoundHalfAway(double v);

/// Draws a display list onto another device, in the same device coordinates.
void Replay(const DisplayList& list, DC& target);

}  // namespace kv::gfx
