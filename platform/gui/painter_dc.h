#pragma once
// The Qt back end of the device context: QPainter on images, widgets' back buffers, printers,
// PDF and SVG; the mapping of the framework's font faces and system colours to Qt.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>

#include "platform/gfx/dc.h"

class QPaintDevice;

namespace kv::gui {

QColor ToQColor(gfx::COLORREF colour);
gfx::COLORREF FromQColor(const QColor& colour);

/// The Qt font of a device font (height in pixels): the faces of the framework mapped to the
/// metric-compatible ones ("Arial" to Liberation Sans, "Courier" to Liberation Mono, "MS Sans
/// Serif" and "Ms Shell Dlg 2" to the desktop's sans-serif face, "Symbol" to the normal face).
QFont ToQFont(const gfx::Font& deviceFont);
/// The face a framework face name maps to.
QString MapFaceName(const std::string& face);
/// The text as drawn in that face (Symbol letters become Greek).
QString TextForFace(const gfx::Font& font, std::string_view utf8);

/// Installs the palette-based system colours (window, text, highlight, button face …).
void InstallPaletteSysColors();

/// Metrics measured by Qt.
class QtFontMetrics final : public gfx::FontMetricsProvider {
public:
  gfx::TextMetrics Metrics(const gfx::Font& deviceFont) const override;
  double Advance(const gfx::Font& deviceFont, std::string_view utf8) const override;
};
std::shared_ptr<const gfx::FontMetricsProvider> SharedQtFontMetrics();

/// The capabilities of a paint device (resolution and size in pixels; printers' margins).
gfx::DeviceCaps CapsOf(QPaintDevice& device);

/// A DC over a QPainter. Raster operations are real pixel operations on images; on printers,
/// PDF and SVG (printing devices) they act as copy.
class QtPainterDC : public gfx::DC {
public:
  /// The painter must stay active while the DC draws; not owned.
  QtPainterDC(QPainter* painter, gfx::DeviceCaps caps, bool printing);
  ~QtPainterDC() override;

protected:
  /// The painter to draw one primitive with; subclasses may open one per primitive.
  virtual QPainter* BeginPrimitive() { return painter_; }
  virtual void EndPrimitive(QPainter*) {}
  void SetPainter(QPainter* painter) { painter_ = painter; }

  void DeviceLine(std::span<const gfx::PointF> points, const gfx::DeviceState& state) override;
  void DevicePolygon(std::span<const gfx::PointF> points, const gfx::DeviceState& state) override;
  /// One painter set-up for the whole batch: the pixels of separate calls, at a fraction of the cost.
  void DevicePolylines(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) override;
  void DevicePolygons(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) override;
  void DeviceRectangle(gfx::RectF r, const gfx::DeviceState& state) override;
  void DeviceEllipse(gfx::RectF r, const gfx::DeviceState& state) override;
  void DeviceArc(gfx::RectF box, double startDegrees, double sweepDegrees, const gfx::DeviceState& state) override;
  void DeviceFill(gfx::RectF r, gfx::COLORREF colour, const gfx::DeviceState& state) override;
  void DeviceText(gfx::PointF baseline, std::string_view utf8, const gfx::DeviceState& state) override;
  void DeviceBlit(gfx::RectF target, const gfx::Bitmap& source, gfx::Point from, std::uint32_t rop,
                  const gfx::DeviceState& state) override;

  /// Pen, brush, clip and composition of a state on a painter; false when nothing is drawn (R2_NOP).
  bool Prepare(QPainter& p, const gfx::DeviceState& state, bool usePen, bool useBrush) const;

private:
  QPainter* painter_;
};

/// A DC that owns a painter on an image for its lifetime (memory DCs, exported bitmaps).
class ImageDC : public QtPainterDC {
public:
  explicit ImageDC(QImage& image, bool printing = false);
  ~ImageDC() override;
  QImage& Image() { return image_; }

private:
  QImage& image_;
  QPainter owned_;
};

/// A 32-bit image of a size at 96 dpi, filled with a colour.
QImage MakeImage(int width, int height, QColor fill = Qt::white, QImage::Format format = QImage::Format_RGB32);

/// Conversions between the platform-neutral bitmap and QImage.
QImage ToQImage(const gfx::Bitmap& bitmap);
gfx::Bitmap FromQImage(const QImage& image);

}  // namespace kv::gui
