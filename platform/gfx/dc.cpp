/*
 * Turns drawing calls in logical coordinates into device-space output. Each call maps its points
 * through the window and viewport settings, takes a snapshot of pen, brush, font, colours and clip
 * scaled to device units, and hands both to a Device method. Text is measured at its device size,
 * and the results are divided by the scale when the caller wants logical units. Since primitives
 * carry device coordinates and their own state, a recorded display list can be replayed on another
 * DC without consulting that DC's mapping or selected objects.
 */
#include "platform/gfx/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace kv::gfx {

Rect Rect::Normalized() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

Rect IntersectRects(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs give crossed edges: spans 0 to 10 and 20 to 30 yield left 20, right 10. These
  // become the zero rectangle, so callers never see an inverted one.
  if (r.IsEmpty()) return {};
  return r;
}

Rect UnionRects(const Rect& a, const Rect& b) {
  // An empty rectangle contributes nothing; otherwise a zero rectangle would stretch the union to
  // the origin.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Bitmap Bitmap::Filled(int width, int height, std::uint32_t argb) {
  Bitmap b;
  b.width = std::max(0, width);
  b.height = std::max(0, height);
  // Negative sizes have become zero by now, and the cast makes the product a size_t, so large
  // bitmaps do not overflow int.
  b.pixels.assign(static_cast<std::size_t>(b.width) * b.height, argb);
  return b;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. The result must fit an
// int.
int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

DC::DC(DeviceCaps caps, bool printing, std::shared_ptr<const FontMetricsProvider> metrics)
    : caps_(caps), printing_(printing), metrics_(metrics ? std::move(metrics) : DefaultFakeMetrics()) {}

DC::~DC() = default;

// --- mapping -------------------------------------------------------------------------------

MapMode DC::SetMapMode(MapMode mode) {
  const MapMode old = mapping_.mode;
  mapping_.mode = mode;
  auto fixed = [&](int unitsPerInch) {
    // One inch of logical units spans one inch of pixels, with y negated so that it grows upwards.
    // At 96 dpi, LoMetric maps 254 units to 96 pixels across and -96 down.
    mapping_.windowExt = {unitsPerInch, unitsPerInch};
    mapping_.viewportExt = {caps_.dpiX, -caps_.dpiY};
  };
  switch (mode) {
    case MapMode::Text: mapping_.windowExt = {1, 1}; mapping_.viewportExt = {1, 1}; break;
    case MapMode::LoMetric: fixed(254); break;
    case MapMode::HiMetric: fixed(2540); break;
    case MapMode::LoEnglish: fixed(100); break;
    case MapMode::HiEnglish: fixed(1000); break;
    case MapMode::Twips: fixed(1440); break;
    case MapMode::Isotropic:
      // As the framework: isotropic starts from the low-metric extents.
      fixed(254);
      break;
    case MapMode::Anisotropic: break;  // keeps the extents in force
  }
  return old;
}

Point DC::SetWindowOrg(Point origin) { return std::exchange(mapping_.windowOrg, origin); }
Point DC::SetViewportOrg(Point origin) { return std::exchange(mapping_.viewportOrg, origin); }
Point DC::OffsetViewportOrg(int dx, int dy) {
  Point old = mapping_.viewportOrg;
  mapping_.viewportOrg = {old.x + dx, old.y + dy};
  return old;
}

Size DC::SetWindowExt(Size extent) {
  Size old = mapping_.windowExt;
  // Extents are fixed in the other modes, so the call changes nothing there. Zero is refused
  // because the scale divides by the window extent and ToLogical divides by the scale. The old
  // extent is returned either way, so the result does not show whether the new one was taken.
  if ((mapping_.mode == MapMode::Isotropic || mapping_.mode == MapMode::Anisotropic) && extent.cx != 0 && extent.cy != 0) {
    mapping_.windowExt = extent;
    FixIsotropic();
  }
  return old;
}

Size DC::SetViewportExt(Size extent) {
  Size old = mapping_.viewportExt;
  if ((mapping_.mode == MapMode::Isotropic || mapping_.mode == MapMode::Anisotropic) && extent.cx != 0 && extent.cy != 0) {
    mapping_.viewportExt = extent;
    // In isotropic mode the stored extent can end up smaller than the one passed in, and the next
    // call returns the adjusted value.
    FixIsotropic();
  }
  return old;
}

// Window 100 by 100 with viewport 200 by -50 has scales 2 and 0.5; cx is cut to 0.5 * 100, giving
// a viewport of 50 by -50. Only the viewport is changed, so the logical units the caller chose
// stay as they are.
void DC::FixIsotropic() {
  if (mapping_.mode != MapMode::Isotropic) return;
  // Equal units along both axes: the smaller magnitude wins, signs stay.
  const double sx = std::abs(static_cast<double>(mapping_.viewportExt.cx) / mapping_.windowExt.cx);
  const double sy = std::abs(static_cast<double>(mapping_.viewportExt.cy) / mapping_.windowExt.cy);
  if (sx < sy) {
    const int sign = mapping_.viewportExt.cy < 0 ? -1 : 1;
    mapping_.viewportExt.cy = sign * RoundHalfAway(sx * std::abs(mapping_.windowExt.cy));
  } else if (sy < sx) {
    const int sign = mapping_.viewportExt.cx < 0 ? -1 : 1;
    mapping_.viewportExt.cx = sign * RoundHalfAway(sy * std::abs(mapping_.windowExt.cx));
  }
}

// Negative when the axis is flipped. Code that scales a size rather than a position takes the
// absolute value.
double DC::ScaleX() const { return static_cast<double>(mapping_.viewportExt.cx) / mapping_.windowExt.cx; }
double DC::ScaleY() const { return static_cast<double>(mapping_.viewportExt.cy) / mapping_.windowExt.cy; }

// The window origin is in logical units and so is subtracted before scaling; the viewport origin
// is in pixels and is added after. With zero origins in LoMetric at 96 dpi, y = 254 becomes -96.
PointF DC::ToDevice(PointF l) const {
  return {(l.x - mapping_.windowOrg.x) * ScaleX() + mapping_.viewportOrg.x,
          (l.y - mapping_.windowOrg.y) * ScaleY() + mapping_.viewportOrg.y};
}

PointF DC::ToLogical(PointF d) const {
  return {(d.x - mapping_.viewportOrg.x) / ScaleX() + mapping_.windowOrg.x,
          (d.y - mapping_.viewportOrg.y) / ScaleY() + mapping_.windowOrg.y};
}

// Rounds to whole pixels, so a trip to the device and back can lose detail: in HiMetric at 96 dpi,
// 10 units are 0.38 pixels, become 0, and come back as 0.
Point DC::LPtoDP(Point p) const {
  PointF d = ToDevice({static_cast<double>(p.x), static_cast<double>(p.y)});
  return {RoundHalfAway(d.x), RoundHalfAway(d.y)};
}

Point DC::DPtoLP(Point p) const {
  PointF l = ToLogical({static_cast<double>(p.x), static_cast<double>(p.y)});
  return {RoundHalfAway(l.x), RoundHalfAway(l.y)};
}

void DC::LPtoDP(std::span<Point> points) const {
  for (Point& p : points) p = LPtoDP(p);
}

void DC::DPtoLP(std::span<Point> points) const {
  for (Point& p : points) p = DPtoLP(p);
}

// Maps the two corners and keeps their roles, so in a mode with y upwards a rectangle may come
// back with top and bottom in reverse order. Users that need ordered edges call Normalized.
Rect DC::LPtoDP(Rect r) const {
  Point a = LPtoDP(Point{r.left, r.top}), b = LPtoDP(Point{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}

Rect DC::DPtoLP(Rect r) const {
  Point a = DPtoLP(Point{r.left, r.top}), b = DPtoLP(Point{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}

// Goes through the rounded LPtoDP, so shapes that share a logical point also share the exact pixel
// position.
PointF DC::Dev(Point p) const {
  Point d = LPtoDP(p);
  return {static_cast<double>(d.x), static_cast<double>(d.y)};
}

RectF DC::DevRect(Rect r) const {
  Rect d = LPtoDP(r).Normalized();
  return {static_cast<double>(d.left), static_cast<double>(d.top), static_cast<double>(d.right),
          static_cast<double>(d.bottom)};
}

// --- state ---------------------------------------------------------------------------------

int DC::SaveDC() {
  // The copy covers the mapping as well as the drawing state, including clip and current position.
  // The returned level counts from 1.
  saved_.emplace_back(mapping_, state_);
  return static_cast<int>(saved_.size());
}

bool DC::RestoreDC(int saved) {
  const int count = static_cast<int>(saved_.size());
  // Negative values count back from the newest: with three saves, -1 means level 3 and -2 means
  // level 2. Zero, or a level beyond the stack, fails without changing anything.
  const int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) return false;
  mapping_ = saved_[level - 1].first;
  state_ = saved_[level - 1].second;
  // Drops the restored level and those above it, so a level can be restored only once.
  saved_.resize(level - 1);
  return true;
}

Pen DC::SelectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush DC::SelectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
Font DC::SelectFont(const Font& font) { return std::exchange(state_.font, font); }
Rop2 DC::SetROP2(Rop2 rop) { return std::exchange(state_.rop2, rop); }
// The top byte is dropped here, so the stored colours hold only the three colour components.
COLORREF DC::SetTextColor(COLORREF c) { return std::exchange(state_.textColour, c & 0x00FFFFFF); }
COLORREF DC::SetBkColor(COLORREF c) { return std::exchange(state_.bkColour, c & 0x00FFFFFF); }
int DC::SetBkMode(int mode) { return std::exchange(state_.bkMode, mode); }
unsigned DC::SetTextAlign(unsigned flags) { return std::exchange(state_.textAlign, flags); }

DeviceState DC::CurrentDeviceState() const {
  DeviceState s;
  s.pen = state_.pen;
  s.pen.colour &= 0x00FFFFFF;
  // A pen with a positive width never falls below one pixel: 5 twips at 96 dpi are 0.33 pixels,
  // which would round to 0. Width 0 passes through unscaled.
  if (s.pen.width > 0) s.pen.width = std::max(1, RoundHalfAway(s.pen.width * std::abs(ScaleX())));
  s.brush = state_.brush;
  s.brush.colour &= 0x00FFFFFF;
  s.font = state_.font;
  const double fy = std::abs(ScaleY()), fx = std::abs(ScaleX());
  s.font.height = RoundHalfAway(state_.font.height * fy);
  // Keeps a tiny font from collapsing to height 0 and keeps its sign: -5 in twips at 96 dpi is
  // -0.33, rounds to 0 and becomes -1.
  if (state_.font.height != 0 && s.font.height == 0) s.font.height = state_.font.height < 0 ? -1 : 1;
  s.font.width = RoundHalfAway(state_.font.width * fx);
  s.textColour = state_.textColour;
  s.bkColour = state_.bkColour;
  s.bkMode = state_.bkMode;
  s.rop2 = state_.rop2;
  s.textAlign = state_.textAlign;
  s.hasClip = state_.hasClip;
  // Copied without scaling, as the clip is already held in device pixels.
  s.clip = state_.clip;
  return s;
}

// --- primitives ----------------------------------------------------------------------------

Point DC::MoveTo(Point p) { return std::exchange(state_.position, p); }

void DC::LineTo(Point p) {
  // The current position is stored in logical units, so a mapping change between MoveTo and LineTo
  // moves the start of the line on the device.
  PointF pts[2] = {Dev(state_.position), Dev(p)};
  DeviceLine(pts, CurrentDeviceState());
  state_.position = p;
}

void DC::Polyline(std::span<const Point> points) {
  // A single point has no segment to draw. The current position is neither used nor moved.
  if (points.size() < 2) return;
  std::vector<PointF> d;
  d.reserve(points.size());
  for (Point p : points) d.push_back(Dev(p));
  DeviceLine(d, CurrentDeviceState());
}

void DC::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  std::vector<PointF> d;
  d.reserve(points.size());
  for (Point p : points) d.push_back(Dev(p));
  DevicePolygon(d, CurrentDeviceState());
}

namespace {

/// The device points of a batch and its counts, without the entries of fewer than 2 points.
template <class ToDevice>
void DeviceBatch(std::span<const Point> points, std::span<const int> counts, ToDevice&& dev, std::vector<PointF>& d,
                 std::vector<int>& kept) {
  d.reserve(points.size());
  kept.reserve(counts.size());
  std::size_t at = 0;
  for (int c : counts) {
    // A negative count is treated as zero, so it cannot move the read position backwards.
    const std::size_t n = static_cast<std::size_t>(std::max(c, 0));
    // A count that runs past the points ends the batch; the entries before it are kept. With 6
    // points and counts 3 and 5, only the first figure remains.
    if (at + n > points.size()) break;
    if (n >= 2) {
      for (std::size_t i = 0; i < n; ++i) d.push_back(dev(points[at + i]));
      kept.push_back(c);
    }
    // Points of a dropped entry are still stepped over. Counts 3, 1, 2 keep points 0 to 2 and 4 to
    // 5, with kept counts 3 and 2.
    at += n;
  }
}

}  // namespace

void DC::Polylines(std::span<const Point> points, std::span<const int> counts) {
  std::vector<PointF> d;
  std::vector<int> kept;
  DeviceBatch(points, counts, [&](Point p) { return Dev(p); }, d, kept);
  if (!kept.empty()) DevicePolylines(d, kept, CurrentDeviceState());
}

void DC::Polygons(std::span<const Point> points, std::span<const int> counts) {
  std::vector<PointF> d;
  std::vector<int> kept;
  DeviceBatch(points, counts, [&](Point p) { return Dev(p); }, d, kept);
  if (!kept.empty()) DevicePolygons(d, kept, CurrentDeviceState());
}

void DC::DevicePolylines(std::span<const PointF> points, std::span<const int> counts, const DeviceState& state) {
  // subspan does no bounds check, so the counts must be non-negative and their sum must not exceed
  // the number of points. DeviceBatch delivers them that way.
  std::size_t at = 0;
  for (int c : counts) {
    DeviceLine(points.subspan(at, static_cast<std::size_t>(c)), state);
    at += static_cast<std::size_t>(c);
  }
}

void DC::DevicePolygons(std::span<const PointF> points, std::span<const int> counts, const DeviceState& state) {
  std::size_t at = 0;
  for (int c : counts) {
    DevicePolygon(points.subspan(at, static_cast<std::size_t>(c)), state);
    at += static_cast<std::size_t>(c);
  }
}

void DC::Rectangle(Rect r) { DeviceRectangle(DevRect(r), CurrentDeviceState()); }
void DC::Ellipse(Rect r) { DeviceEllipse(DevRect(r), CurrentDeviceState()); }

void DC::Arc(Rect box, Point start, Point end) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  // The floor keeps a box without width or height from causing a division by zero below.
  const double rx = std::max(1e-9, std::abs(box.right - box.left) / 2.0);
  const double ry = std::max(1e-9, std::abs(box.bottom - box.top) / 2.0);
  // Dividing by the radii turns the ellipse into a unit circle, so start and end need only give a
  // direction from the centre and may lie off the curve.
  const double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
  const double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
  // The loops below bring the sweep above 0 and up to a full turn. From 90 to -90 degrees the
  // difference of -180 becomes 180, and equal start and end angles give the whole ellipse.
  double sweep = a1 - a0;
  while (sweep <= 0) sweep += 2 * std::numbers::pi;
  while (sweep > 2 * std::numbers::pi) sweep -= 2 * std::numbers::pi;
  // The device sees the logical angle through the signs of the scale (y flips turn it around).
  const double sx = ScaleX() < 0 ? -1 : 1, sy = ScaleY() < 0 ? -1 : 1;
  const double v0 = std::atan2(-sy * std::sin(a0), sx * std::cos(a0));
  // The sweep changes direction with each flipped axis. A logical sweep of 90 degrees becomes -90
  // in text mode and 90 where only y is flipped.
  const double vsweep = sweep * sx * -sy;
  // Both pairs of angles are stored, but DevicePrimitive passes only the device pair on to
  // DeviceArc.
  Primitive p;
  p.kind = Primitive::Kind::Arc;
  p.rect = DevRect(box);
  p.logicalStartDegrees = a0 * 180 / std::numbers::pi;
  p.logicalSweepDegrees = sweep * 180 / std::numbers::pi;
  p.startDegrees = v0 * 180 / std::numbers::pi;
  p.sweepDegrees = vsweep * 180 / std::numbers::pi;
  p.state = CurrentDeviceState();
  DevicePrimitive(p);
}

// Fills are opaque copies whatever the raster operation, as the framework's fills were.
static DeviceState CopyState(DeviceState s) {
  s.rop2 = Rop2::CopyPen;
  return s;
}

void DC::FillSolidRect(Rect r, COLORREF colour) {
  // The background colour stays changed after the call, so later opaque text uses it too.
  SetBkColor(colour);
  DeviceFill(DevRect(r), colour & 0x00FFFFFF, CopyState(CurrentDeviceState()));
}

void DC::FillRect(Rect r, const Brush& brush) {
  if (brush.style == Brush::Null) return;
  DeviceFill(DevRect(r), brush.colour & 0x00FFFFFF, CopyState(CurrentDeviceState()));
}

void DC::FrameRect(Rect r, const Brush& brush) {
  if (brush.style == Brush::Null) return;
  RectF d = DevRect(r);
  const DeviceState s = CopyState(CurrentDeviceState());
  const COLORREF c = brush.colour & 0x00FFFFFF;
  // The four strips are one device pixel thick whatever the mapping, and lie inside the rectangle
  // because right and bottom are exclusive. They overlap at the corners, which does no harm as
  // these fills copy.
  DeviceFill({d.left, d.top, d.right, d.top + 1}, c, s);
  DeviceFill({d.left, d.bottom - 1, d.right, d.bottom}, c, s);
  DeviceFill({d.left, d.top, d.left + 1, d.bottom}, c, s);
  DeviceFill({d.right - 1, d.top, d.right, d.bottom}, c, s);
}

void DC::DrawFocusRect(Rect r) { DeviceFocusRect(DevRect(r), CurrentDeviceState()); }

void DC::DrawDragRect(Rect now, Size thickness, const Rect* before, Size beforeThickness) {
  const DeviceState s = CurrentDeviceState();
  // Drawing the old frame a second time with XOR removes it, so before and beforeThickness must
  // repeat the values of the previous call. The thickness is in device pixels, and cx serves all
  // four sides.
  if (before != nullptr && beforeThickness.cx > 0) DeviceDragFrame(DevRect(*before), beforeThickness.cx, s);
  if (thickness.cx > 0) DeviceDragFrame(DevRect(now), thickness.cx, s);
}

void DC::DeviceFocusRect(RectF r, const DeviceState& state) {
  DeviceState s = state;
  s.pen = Pen{Pen::Dot, 0, RGB(0, 0, 0)};
  s.rop2 = Rop2::XorPen;
  // The outline runs through the last pixels inside the exclusive right and bottom edges, and the
  // fifth point closes it. With XOR, a second identical call takes the focus rectangle away again.
  PointF pts[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}};
  DeviceLine(pts, s);
}

void DC::DeviceDragFrame(RectF r, int t, const DeviceState& state) {
  DeviceState s = state;
  s.rop2 = Rop2::XorPen;
  const COLORREF c = RGB(255, 255, 255);
  DeviceFill({r.left, r.top, r.right, r.top + t}, c, s);
  DeviceFill({r.left, r.bottom - t, r.right, r.bottom}, c, s);
  // The side strips leave out the corners, which the top and bottom strips already cover; a second
  // XOR there would cancel the first.
  DeviceFill({r.left, r.top + t, r.left + t, r.bottom - t}, c, s);
  DeviceFill({r.right - t, r.top + t, r.right, r.bottom - t}, c, s);
}

double DC::DeviceTextWidth(std::string_view utf8) const {
  return metrics_->Advance(CurrentDeviceState().font, utf8);
}

void DC::TextAt(PointF anchor, std::string_view text, unsigned align) {
  const DeviceState s = CurrentDeviceState();
  const TextMetrics m = metrics_->Metrics(s.font);
  const double w = metrics_->Advance(s.font, text);
  double x = anchor.x;
  // TA_CENTER includes the TA_RIGHT bit, and TA_BASELINE includes the TA_BOTTOM bit, so the
  // combined value has to be compared whole and tested first.
  if ((align & TA_CENTER) == TA_CENTER) x -= w / 2;
  else if (align & TA_RIGHT) x -= w;
  // For an anchor at 100 with ascent 12 and descent 3, the baseline is 112 for top, 100 for
  // baseline and 97 for bottom alignment.
  double baseline = anchor.y + m.tmAscent;  // TA_TOP
  if ((align & TA_BASELINE) == TA_BASELINE) baseline = anchor.y;
  else if (align & TA_BOTTOM) baseline = anchor.y - m.tmDescent;
  x = std::round(x);
  baseline = std::round(baseline);
  // The background has to be painted before the text, or it would cover it. The width is rounded
  // up so that a partly used last pixel is filled too.
  if (s.bkMode == OPAQUE && !text.empty())
    DeviceFill({x, baseline - m.tmAscent, x + std::ceil(w), baseline + m.tmDescent}, s.bkColour, CopyState(s));
  DeviceText({x, baseline}, text, s);
}

void DC::TextOut(Point p, std::string_view utf8) {
  const unsigned align = state_.textAlign;
  // In this mode p is ignored: the text starts at the current position, whose x then moves by the
  // width in logical units. A text 48 pixels wide at scale 0.5 moves it by 96.
  if (align & TA_UPDATECP) {
    TextAt(Dev(state_.position), utf8, align);
    const double w = DeviceTextWidth(utf8);
    const int dx = RoundHalfAway(w / std::abs(ScaleX())) * (ScaleX() < 0 ? -1 : 1);
    state_.position.x += dx;
    return;
  }
  TextAt(Dev(p), utf8, align);
}

Size DC::GetTextExtent(std::string_view utf8) const {
  const DeviceState s = CurrentDeviceState();
  const TextMetrics m = metrics_->Metrics(s.font);
  const double w = metrics_->Advance(s.font, utf8);
  // The small subtraction keeps floating-point noise from adding a pixel: a width a hair above 30
  // stays 30 rather than becoming 31. Absolute scales keep the extent positive on flipped axes.
  return {RoundHalfAway(std::ceil(w - 1e-9) / std::abs(ScaleX())), RoundHalfAway(m.tmHeight / std::abs(ScaleY()))};
}

TextMetrics DC::GetTextMetrics() const {
  TextMetrics m = metrics_->Metrics(CurrentDeviceState().font);
  const double fy = std::abs(ScaleY()), fx = std::abs(ScaleX());
  // The metrics were taken for the font at device size, so they are divided back: heights by the y
  // scale, widths by the x scale. At scale 1 they are already logical.
  if (fy != 1.0 || fx != 1.0) {
    m.tmHeight = RoundHalfAway(m.tmHeight / fy);
    m.tmAscent = RoundHalfAway(m.tmAscent / fy);
    m.tmDescent = RoundHalfAway(m.tmDescent / fy);
    m.tmInternalLeading = RoundHalfAway(m.tmInternalLeading / fy);
    m.tmExternalLeading = RoundHalfAway(m.tmExternalLeading / fy);
    m.tmAveCharWidth = RoundHalfAway(m.tmAveCharWidth / fx);
    m.tmMaxCharWidth = RoundHalfAway(m.tmMaxCharWidth / fx);
  }
  return m;
}

// Lays the text out as one line and returns its height in logical units. The rectangle is changed
// only with DT_CALCRECT, and nothing is drawn in that case.
int DC::DrawText(std::string_view utf8, Rect& r, unsigned format) {
  // The mnemonic pass: '&' underlines the next character, "&&" draws one ampersand.
  std::string text;
  std::ptrdiff_t underlined = -1;
  if (format & DT_NOPREFIX) {
    text = std::string(utf8);
  } else {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      if (utf8[i] == '&' && i + 1 < utf8.size()) {
        ++i;
        // Only the first mnemonic is underlined. "Save && E&xit" becomes "Save & Exit" with index
        // 8 marked, and an ampersand at the very end stays as it is.
        if (utf8[i] != '&' && underlined < 0) underlined = static_cast<std::ptrdiff_t>(text.size());
      }
      text += utf8[i];
    }
  }
  const DeviceState s = CurrentDeviceState();
  const TextMetrics m = metrics_->Metrics(s.font);
  const double w = metrics_->Advance(s.font, text);
  const int logicalHeight = RoundHalfAway(m.tmHeight / std::abs(ScaleY()));
  if (format & DT_CALCRECT) {
    r.right = r.left + RoundHalfAway(std::ceil(w - 1e-9) / std::abs(ScaleX())) * (ScaleX() < 0 ? -1 : 1);
    // The sign makes the rectangle grow down the page: with y upwards, a height of 40 from top 0
    // gives bottom -40.
    r.bottom = r.top + logicalHeight * (ScaleY() < 0 ? -1 : 1);
    return logicalHeight;
  }
  const RectF d = DevRect(r);
  double x = d.left;
  // A text wider than the rectangle sticks out on both sides when centred. A width of 30.5 in 100
  // pixels starts at 34.75, which is floored to 34 below.
  if (format & DT_CENTER) x = d.left + ((d.right - d.left) - w) / 2;
  else if (format & DT_RIGHT) x = d.right - w;
  double top = d.top;
  if (format & DT_VCENTER) top = d.top + ((d.bottom - d.top) - m.tmHeight) / 2;
  else if (format & DT_BOTTOM) top = d.bottom - m.tmHeight;
  x = std::floor(x);
  top = std::floor(top);
  const double baseline = top + m.tmAscent;
  if (s.bkMode == OPAQUE && !text.empty())
    DeviceFill({x, top, x + std::ceil(w), top + m.tmHeight}, s.bkColour, CopyState(s));
  DeviceText({x, baseline}, text, s);
  if (underlined >= 0) {
    // Extended below over UTF-8 continuation bytes, so that the underline spans the whole
    // character and the text is not cut inside one.
    std::size_t len = 1;
    while (underlined + len < text.size() && (static_cast<unsigned char>(text[underlined + len]) & 0xC0) == 0x80) ++len;
    // The prefix width gives the start of the underline, measured with the same font as the drawn
    // text.
    const double x0 = x + metrics_->Advance(s.font, std::string_view(text).substr(0, underlined));
    const double x1 = x0 + metrics_->Advance(s.font, std::string_view(text).substr(underlined, len));
    DeviceState ls = s;
    ls.pen = Pen{Pen::Solid, 0, s.textColour};
    PointF pts[2] = {{x0, baseline + 1}, {x1, baseline + 1}};
    DeviceLine(pts, ls);
  }
  return logicalHeight;
}

// --- clipping ------------------------------------------------------------------------------

int DC::SelectClipRect(const Rect* r, ClipMode mode) {
  if (r == nullptr) {
    if (mode == ClipMode::Copy) state_.hasClip = false;
    return state_.hasClip ? SIMPLEREGION : SIMPLEREGION;
  }
  // The clip is kept in device pixels, so later mapping changes do not move it. And without a clip
  // in force simply takes the new rectangle.
  const Rect d = LPtoDP(*r).Normalized();
  if (mode == ClipMode::And && state_.hasClip) state_.clip = IntersectRects(state_.clip, d);
  else state_.clip = d;
  state_.hasClip = true;
  return state_.clip.IsEmpty() ? NULLREGION : SIMPLEREGION;
}

int DC::IntersectClipRect(Rect r) { return SelectClipRect(&r, ClipMode::And); }

int DC::SelectClipDeviceRect(const Rect* deviceRect) {
  if (deviceRect == nullptr) {
    state_.hasClip = false;
    return SIMPLEREGION;
  }
  state_.hasClip = true;
  // Already in device pixels, so unlike SelectClipRect this bypasses the mapping.
  state_.clip = deviceRect->Normalized();
  return state_.clip.IsEmpty() ? NULLREGION : SIMPLEREGION;
}

int DC::GetClipBox(Rect& box) const {
  // Without a clip the whole surface counts. The box is normalised after the conversion, because
  // modes with y upwards would swap its top and bottom.
  Rect d = state_.hasClip ? state_.clip : Rect{0, 0, caps_.width, caps_.height};
  box = DPtoLP(d).Normalized();
  return d.IsEmpty() ? NULLREGION : SIMPLEREGION;
}

bool DC::PtVisible(Point p) const {
  Point d = LPtoDP(p);
  Rect area = state_.hasClip ? state_.clip : Rect{0, 0, caps_.width, caps_.height};
  return area.Contains(d);
}

bool DC::RectVisible(Rect r) const {
  Rect d = LPtoDP(r).Normalized();
  Rect area = state_.hasClip ? state_.clip : Rect{0, 0, caps_.width, caps_.height};
  return !IntersectRects(d, area).IsEmpty();
}

void DC::BitBlt(Point dest, Size size, const Bitmap& source, Point from, std::uint32_t rop) {
  // The size is in logical units, so the target area scales with the mapping, while the source
  // position is passed on unmapped.
  RectF d = DevRect(Rect{dest.x, dest.y, dest.x + size.cx, dest.y + size.cy});
  DeviceBlit(d, source, from, rop, CurrentDeviceState());
}

int DC::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX: return caps_.dpiX;
    case LOGPIXELSY: return caps_.dpiY;
    case HORZRES: return caps_.width;
    case VERTRES: return caps_.height;
    // Millimetres, with 254 / 10 standing for 25.4 per inch: 960 pixels at 96 dpi give 254. An
    // unset resolution gives 0 instead of a division by zero.
    case HORZSIZE: return caps_.dpiX > 0 ? caps_.width * 254 / (caps_.dpiX * 10) : 0;
    case VERTSIZE: return caps_.dpiY > 0 ? caps_.height * 254 / (caps_.dpiY * 10) : 0;
    case BITSPIXEL: return caps_.bitsPerPixel;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    // A device that sets no physical page size reports its drawable size instead.
    case PHYSICALWIDTH: return caps_.physicalWidth > 0 ? caps_.physicalWidth : caps_.width;
    case PHYSICALHEIGHT: return caps_.physicalHeight > 0 ? caps_.physicalHeight : caps_.height;
    case PHYSICALOFFSETX: return caps_.physicalOffsetX;
    case PHYSICALOFFSETY: return caps_.physicalOffsetY;
    default: return 0;
  }
}

// --- replay --------------------------------------------------------------------------------

void DC::ReplayPrimitive(const Primitive& p) { DevicePrimitive(p); }

// Dispatches a primitive whose coordinates and state are already in device terms, so the mapping
// is not applied again. A text without a point or a blit without a bitmap is skipped.
void DC::DevicePrimitive(const Primitive& p) {
  switch (p.kind) {
    case Primitive::Kind::Line: DeviceLine(p.points, p.state); break;
    case Primitive::Kind::Polygon: DevicePolygon(p.points, p.state); break;
    case Primitive::Kind::Rectangle: DeviceRectangle(p.rect, p.state); break;
    case Primitive::Kind::Ellipse: DeviceEllipse(p.rect, p.state); break;
    case Primitive::Kind::Arc: DeviceArc(p.rect, p.startDegrees, p.sweepDegrees, p.state); break;
    case Primitive::Kind::Fill: DeviceFill(p.rect, p.colour, p.state); break;
    case Primitive::Kind::Text:
      if (!p.points.empty()) DeviceText(p.points.front(), p.text, p.state);
      break;
    case Primitive::Kind::Blit:
      if (p.bitmap) DeviceBlit(p.rect, *p.bitmap, p.from, p.rop, p.state);
      break;
    case Primitive::Kind::FocusRect: DeviceFocusRect(p.rect, p.state); break;
    case Primitive::Kind::DragFrame: DeviceDragFrame(p.rect, p.thickness, p.state); break;
  }
}

void Replay(const DisplayList& list, DC& target) {
  // List order is drawing order, so later primitives land on top and XOR pairs cancel as they did
  // when first drawn.
  for (const Primitive& p : list) target.ReplayPrimitive(p);
}

}  // namespace kv::gfx
