/*
 * Draws the primitives of gfx::DC through a QPainter and converts colours, fonts, text and bitmaps
 * between the gfx types and Qt's. A drawing call takes its painter from BeginPrimitive, saves it,
 * lets Prepare turn the device state into pen, brush, clip and composition mode, draws, then
 * restores and hands the painter to EndPrimitive. Measuring and drawing text share ToQFont and
 * TextForFace, so a measured width belongs to the glyphs that get drawn. ImageDC runs the same
 * path with a painter of its own on the caller's image.
 */
#include "platform/gui/painter_dc.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPalette>
#include <QPolygonF>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "platform/gfx/colours.h"
#include "platform/gui/qt_text.h"

namespace kv::gui {

QColor ToQColor(gfx::COLORREF c) { return QColor(gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c)); }
gfx::COLORREF FromQColor(const QColor& c) { return gfx::RGB(c.red(), c.green(), c.blue()); }

namespace {

bool FaceIs(const std::string& face, const char* name) { return strcasecmp(face.c_str(), name) == 0; }

// Looked up once, at the first call, so the application object must exist by then and a later
// change of the desktop font is not picked up.
QString DesktopSans() {
  static const QString family = [] {
    QString f = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return f.isEmpty() ? QStringLiteral("Liberation Sans") : f;
  }();
  return family;
}

}  // namespace

QString MapFaceName(const std::string& face) {
  if (face.empty() || FaceIs(face, "MS Sans Serif") || FaceIs(face, "Ms Shell Dlg 2") || FaceIs(face, "MS Shell Dlg") ||
      FaceIs(face, "Small Fonts") || FaceIs(face, "System"))
    return DesktopSans();
  // Symbol faces can use an ordinary sans font because TextForFace turns their characters into
  // Unicode first.
  if (FaceIs(face, "Arial") || FaceIs(face, "Helvetica") || gfx::IsSymbolFace(face)) return QStringLiteral("Liberation Sans");
  if (FaceIs(face, "Courier") || FaceIs(face, "Courier New")) return QStringLiteral("Liberation Mono");
  if (FaceIs(face, "Times New Roman") || FaceIs(face, "Times")) return QStringLiteral("Liberation Serif");
  // Other names go to Qt unchanged, and its font matching picks a substitute when the face is not
  // installed.
  return ToQString(face);
}

// The sign of the height chooses its meaning: negative is the character size in pixels, positive
// the height of the whole cell. Zero ends up as a font of 1 pixel, since Qt rejects a pixel size
// of 0.
QFont ToQFont(const gfx::Font& f) {
  QFont font(MapFaceName(f.face));
  const int h = std::max(1, std::abs(f.height));
  if (f.height > 0) {
    // A positive height is the cell height: find the character size that gives that cell.
    QFont probe = font;
    probe.setPixelSize(h);
    const double cell = QFontMetricsF(probe).height();
    // Scales by the ratio of wanted to probed cell: for h = 16 and a probed cell of 18.4, 256 /
    // 18.4 = 13.9, so the font gets 14 pixels.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(h * h / std::max(1.0, cell)))));
  } else {
    font.setPixelSize(h);
  }
  // Weights collapse to three: 600 and up is bold, 1 to 300 light, the rest normal, including 0
  // for an unspecified weight.
  font.setWeight(f.weight >= 600 ? QFont::Bold : f.weight <= 300 && f.weight > 0 ? QFont::Light : QFont::Normal);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Advance and DeviceText must both convert through here; otherwise a symbol font would be measured
// with other characters than the ones drawn.
QString TextForFace(const gfx::Font& font, std::string_view utf8) {
  if (gfx::IsSymbolFace(font.face)) return ToQString(gfx::SymbolToUnicode(utf8));
  return ToQString(utf8);
}

void InstallPaletteSysColors() {
  gfx::SetSysColorProvider([](int index) -> gfx::COLORREF {
    // Read afresh each time the provider is called, so a changed palette shows without installing
    // the provider again.
    const QPalette pal = QApplication::palette();
    switch (index) {
      case gfx::COLOR_WINDOW: return FromQColor(pal.color(QPalette::Base));
      case gfx::COLOR_WINDOWTEXT: return FromQColor(pal.color(QPalette::Text));
      case gfx::COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Highlight));
      case gfx::COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::HighlightedText));
      case gfx::COLOR_BTNFACE: return FromQColor(pal.color(QPalette::Button));
      case gfx::COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Dark));
      case gfx::COLOR_BTNHIGHLIGHT: return FromQColor(pal.color(QPalette::Light));
      case gfx::COLOR_3DDKSHADOW: return FromQColor(pal.color(QPalette::Shadow));
      case gfx::COLOR_BTNTEXT: return FromQColor(pal.color(QPalette::ButtonText));
      // Names the disabled group explicitly, since the plain lookup would give the text colour of
      // the current group.
      case gfx::COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
      case gfx::COLOR_SCROLLBAR: return FromQColor(pal.color(QPalette::Window));
      case gfx::COLOR_3DLIGHT: return FromQColor(pal.color(QPalette::Midlight));
      default: return FromQColor(pal.color(QPalette::WindowText));
    }
  });
}

gfx::TextMetrics QtFontMetrics::Metrics(const gfx::Font& deviceFont) const {
  const QFontMetricsF fm(ToQFont(deviceFont));
  gfx::TextMetrics m;
  m.tmAscent = static_cast<int>(std::lround(fm.ascent()));
  m.tmDescent = static_cast<int>(std::lround(fm.descent()));
  // The sum of the rounded parts, so ascent plus descent is exactly the height: 11.4 and 3.4 give
  // 11 + 3 = 14, although 14.8 would round to 15.
  m.tmHeight = m.tmAscent + m.tmDescent;
  // The internal leading is the part of the cell above the character height.
  const int em = std::abs(deviceFont.height);
  // For a negative height, a font of -12 with a cell of 15 has an internal leading of 3; a cell
  // smaller than the character size counts as 0.
  m.tmInternalLeading = deviceFont.height < 0 ? std::max(0, m.tmHeight - em) : static_cast<int>(std::lround(fm.leading()));
  m.tmExternalLeading = 0;
  m.tmAveCharWidth = static_cast<int>(std::lround(fm.averageCharWidth()));
  m.tmMaxCharWidth = static_cast<int>(std::lround(fm.maxWidth()));
  m.tmWeight = deviceFont.weight;
  return m;
}

// Left unrounded, so rounding errors do not build up when a caller adds several advances.
double QtFontMetrics::Advance(const gfx::Font& deviceFont, std::string_view utf8) const {
  return QFontMetricsF(ToQFont(deviceFont)).horizontalAdvance(TextForFace(deviceFont, utf8));
}

std::shared_ptr<const gfx::FontMetricsProvider> SharedQtFontMetrics() {
  static const auto metrics = std::make_shared<QtFontMetrics>();
  return metrics;
}

gfx::DeviceCaps CapsOf(QPaintDevice& device) {
  gfx::DeviceCaps caps;
  caps.dpiX = device.logicalDpiX();
  caps.dpiY = device.logicalDpiY();
  caps.width = device.width();
  caps.height = device.height();
  // A device that reports no depth counts as 24 bits.
  caps.bitsPerPixel = device.depth() > 0 ? device.depth() : 24;
  return caps;
}

QImage MakeImage(int width, int height, QColor fill, QImage::Format format) {
  // At least 1 x 1, because a QImage with a zero side is null and cannot be painted on.
  QImage image(std::max(1, width), std::max(1, height), format);
  // 3780 dots per metre x 0.0254 = 96.01, which CapsOf then reads back as a logical resolution of
  // 96.
  image.setDotsPerMeterX(3780);  // 96 dpi
  image.setDotsPerMeterY(3780);
  image.fill(fill);
  return image;
}

QImage ToQImage(const gfx::Bitmap& b) {
  QImage image(std::max(1, b.width), std::max(1, b.height), QImage::Format_ARGB32);
  // Matters for an empty bitmap: its image is still 1 x 1, and without the fill that pixel would
  // be uninitialised.
  image.fill(Qt::transparent);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) image.setPixel(x, y, b.At(x, y));
  return image;
}

gfx::Bitmap FromQImage(const QImage& image) {
  // Converted first so that any source format, premultiplied or indexed, is read as plain ARGB
  // values, the layout ToQImage writes.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  gfx::Bitmap b = gfx::Bitmap::Filled(src.width(), src.height(), 0);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) b.At(x, y) = src.pixel(x, y);
  return b;
}

// --- QtPainterDC -----------------------------------------------------------------------------

QtPainterDC::QtPainterDC(QPainter* painter, gfx::DeviceCaps caps, bool printing)
    : gfx::DC(caps, printing, SharedQtFontMetrics()), painter_(painter) {}

QtPainterDC::~QtPainterDC() = default;

namespace {

Qt::PenStyle ToQtStyle(gfx::Pen::Style s) {
  switch (s) {
    case gfx::Pen::Dash: return Qt::DashLine;
    case gfx::Pen::Dot: return Qt::DotLine;
    case gfx::Pen::DashDot: return Qt::DashDotLine;
    case gfx::Pen::DashDotDot: return Qt::DashDotDotLine;
    case gfx::Pen::Null: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

// The right and bottom edges are exclusive, while a one-pixel outline of width w covers w + 1
// pixels. From left 10 to right 20 the width becomes 9, and the outline covers pixels 10 to 19. An
// empty rectangle is clamped to size 0.
QRectF Inner(gfx::RectF r) { return QRectF(r.left, r.top, std::max(0.0, r.right - r.left - 1), std::max(0.0, r.bottom - r.top - 1)); }

}  // namespace

// Sets pen, brush, clip and mode anew each time, so nothing is left over from an earlier call.
// False means there is nothing to draw. It changes the painter for good, so callers put save and
// restore around it.
bool QtPainterDC::Prepare(QPainter& p, const gfx::DeviceState& s, bool usePen, bool useBrush) const {
  using gfx::Rop2;
  if (s.rop2 == Rop2::Nop && !IsPrinting()) return false;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  if (usePen && s.pen.style != gfx::Pen::Null) {
    QPen pen(ToQColor(s.pen.colour));
    // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any transform.
    pen.setWidth(s.pen.width <= 1 ? 0 : s.pen.width);
    pen.setStyle(ToQtStyle(s.pen.style));
    pen.setCapStyle(s.pen.width <= 1 ? Qt::FlatCap : s.pen.cap == gfx::Pen::Cap::Square ? Qt::SquareCap
                                                      : s.pen.cap == gfx::Pen::Cap::Flat ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(s.pen.join == gfx::Pen::Join::Bevel ? Qt::BevelJoin : s.pen.join == gfx::Pen::Join::Miter ? Qt::MiterJoin
                                                                                                             : Qt::RoundJoin);
    p.setPen(pen);
  } else {
    p.setPen(Qt::NoPen);
  }
  if (useBrush && s.brush.style != gfx::Brush::Null) p.setBrush(ToQColor(s.brush.colour));
  else p.setBrush(Qt::NoBrush);
  if (s.hasClip) p.setClipRect(QRect(s.clip.left, s.clip.top, s.clip.Width(), s.clip.Height()));
  else p.setClipping(false);
  // Raster operations act on pixels of images only; printing devices draw them as copy.
  const bool raster = !IsPrinting() && p.paintEngine() != nullptr && p.paintEngine()->type() == QPaintEngine::Raster;
  // Operations without a case below, CopyPen among them, draw with this mode.
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  if (raster) {
    switch (s.rop2) {
      // Drawing the same shape twice with xor brings the old pixels back: 0x0F ^ 0xF0 = 0xFF, and
      // 0xFF ^ 0xF0 = 0x0F.
      case Rop2::XorPen: mode = QPainter::RasterOp_SourceXorDestination; break;
      case Rop2::NotXorPen: mode = QPainter::RasterOp_NotSourceXorDestination; break;
      case Rop2::Not: mode = QPainter::RasterOp_NotDestination; break;
      case Rop2::MaskPen: mode = QPainter::RasterOp_SourceAndDestination; break;
      case Rop2::MergePen: mode = QPainter::RasterOp_SourceOrDestination; break;
      case Rop2::NotCopyPen: mode = QPainter::RasterOp_NotSource; break;
      default: break;
    }
  }
  p.setCompositionMode(mode);
  return true;
}

// The other primitives follow the same order. A null painter means nothing was begun, so
// EndPrimitive is not called; once there is a painter, restore and EndPrimitive run even if
// Prepare declines.
void QtPainterDC::DeviceLine(std::span<const gfx::PointF> points, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  if (Prepare(*p, state, true, false)) {
    QPolygonF poly;
    for (auto pt : points) poly << QPointF(pt.x, pt.y);
    p->drawPolyline(poly);
  }
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DevicePolygon(std::span<const gfx::PointF> points, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  if (Prepare(*p, state, true, true)) {
    QPolygonF poly;
    for (auto pt : points) poly << QPointF(pt.x, pt.y);
    p->drawPolygon(poly);
  }
  p->restore();
  EndPrimitive(p);
}

namespace {

/// Draws each piece of a batch as its own polyline or polygon.
template <class Draw>
void EachPiece(std::span<const gfx::PointF> points, std::span<const int> counts, Draw&& draw) {
  // One buffer serves all pieces. The counts must not add up to more than the number of points,
  // which is not checked here: counts of 3 and 4 use points 0 to 2 and then 3 to 6.
  QVector<QPointF> buffer;
  std::size_t at = 0;
  for (int c : counts) {
    buffer.resize(c);
    for (int i = 0; i < c; ++i) buffer[i] = QPointF(points[at + static_cast<std::size_t>(i)].x, points[at + static_cast<std::size_t>(i)].y);
    draw(buffer.constData(), c);
    at += static_cast<std::size_t>(c);
  }
}

}  // namespace

void QtPainterDC::DevicePolylines(std::span<const gfx::PointF> points, std::span<const int> counts,
                                  const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  // The state is prepared once for the whole batch, which saves the setup that separate DeviceLine
  // calls would repeat.
  if (Prepare(*p, state, true, false)) EachPiece(points, counts, [&](const QPointF* pts, int n) { p->drawPolyline(pts, n); });
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DevicePolygons(std::span<const gfx::PointF> points, std::span<const int> counts,
                                 const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  // Each piece is filled on its own, so a piece lying inside another is painted over it and does
  // not cut a hole, as it could within a single path.
  if (Prepare(*p, state, true, true)) EachPiece(points, counts, [&](const QPointF* pts, int n) { p->drawPolygon(pts, n); });
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DeviceRectangle(gfx::RectF r, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  if (Prepare(*p, state, false, true)) {
    // The fill takes the full rectangle, not Inner: from 10 to 20 it covers 10 pixels even with a
    // null pen, where a shrunken one would cover 9.
    if (state.brush.style != gfx::Brush::Null) p->fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), p->brush());
    // Swaps the brush for the pen, so that drawRect adds only the outline. The result can be
    // ignored, as the same state has just passed.
    Prepare(*p, state, true, false);
    if (state.pen.style != gfx::Pen::Null) p->drawRect(Inner(r));
  }
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DeviceEllipse(gfx::RectF r, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  if (Prepare(*p, state, true, true)) p->drawEllipse(Inner(r));
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DeviceArc(gfx::RectF box, double startDegrees, double sweepDegrees, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: 90
  // degrees become 1440.
  if (Prepare(*p, state, true, false))
    p->drawArc(Inner(box), static_cast<int>(std::lround(startDegrees * 16)), static_cast<int>(std::lround(sweepDegrees * 16)));
  p->restore();
  EndPrimitive(p);
}

// The colour comes from the argument; of the state only the clip and the raster operation count,
// not its brush.
void QtPainterDC::DeviceFill(gfx::RectF r, gfx::COLORREF colour, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  if (Prepare(*p, state, false, false)) p->fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(colour));
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DeviceText(gfx::PointF baseline, std::string_view utf8, const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  if (Prepare(*p, state, false, false)) {
    p->setFont(ToQFont(state.font));
    // Must follow Prepare, which has just set no pen: Qt draws text in the pen's colour, so
    // without this line nothing would show.
    p->setPen(ToQColor(state.textColour));
    p->drawText(QPointF(baseline.x, baseline.y), TextForFace(state.font, utf8));
  }
  p->restore();
  EndPrimitive(p);
}

void QtPainterDC::DeviceBlit(gfx::RectF target, const gfx::Bitmap& source, gfx::Point from, std::uint32_t rop,
                             const gfx::DeviceState& state) {
  QPainter* p = BeginPrimitive();
  if (p == nullptr) return;
  p->save();
  gfx::DeviceState s = state;
  // A blit is governed by rop alone. With CopyPen in the copy, a Nop in the caller's state cannot
  // make Prepare return early and leave the clip unset.
  s.rop2 = gfx::Rop2::CopyPen;
  Prepare(*p, s, false, false);
  const bool raster = !IsPrinting() && p->paintEngine() != nullptr && p->paintEngine()->type() == QPaintEngine::Raster;
  QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
  switch (rop) {
    case gfx::SRCAND: mode = raster ? QPainter::RasterOp_SourceAndDestination : mode; break;
    case gfx::SRCPAINT: mode = raster ? QPainter::RasterOp_SourceOrDestination : mode; break;
    case gfx::SRCINVERT: mode = raster ? QPainter::RasterOp_SourceXorDestination : mode; break;
    case gfx::NOTSRCCOPY: mode = raster ? QPainter::RasterOp_NotSource : mode; break;
    case gfx::SRCOVER: mode = QPainter::CompositionMode_SourceOver; break;
    default: break;
  }
  // Off the raster engine the bitwise operations are not available, so SRCAND on a printer, for
  // example, is drawn as a normal blend.
  if (!raster && rop != gfx::SRCOVER) mode = QPainter::CompositionMode_SourceOver;
  p->setCompositionMode(mode);
  const QImage image = ToQImage(source);
  const QRectF dst(target.left, target.top, target.right - target.left, target.bottom - target.top);
  // Source and target have the same size, so nothing is scaled; the offset picks a part of the
  // bitmap, such as one picture of a strip.
  p->drawImage(dst, image, QRectF(from.x, from.y, dst.width(), dst.height()));
  p->restore();
  EndPrimitive(p);
}

// The base class is built before the owned painter, so it starts with a null painter and gets the
// real one in the body. The painter works directly on the caller's image, which must outlive this
// object.
ImageDC::ImageDC(QImage& image, bool printing)
    : QtPainterDC(nullptr, CapsOf(image), printing), image_(image), owned_(&image) {
  SetPainter(&owned_);
}

// Ends painting here, so the image is free for another painter once the DC is gone.
ImageDC::~ImageDC() { owned_.end(); }

}  // namespace kv::gui
