#include "platform/gui/picture_export.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "platform/base/services/trace.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"

namespace kv::gui {

QByteArray RenderSvg(QSize size, const DrawFunction& draw, int dpi) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(dpi);
  QPainter painter;
  if (!painter.begin(&svg)) return {};
  {
    gfx::DeviceCaps caps{dpi, dpi, size.width(), size.height(), 24};
    QtPainterDC dc(&painter, caps, true);
    draw(dc, size);
  }
  painter.end();
  return bytes;
}

QByteArray RenderPdf(QSize size, const DrawFunction& draw, int dpi) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  pdf.setResolution(dpi);
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setPageSize(QPageSize(QSizeF(size.width() * 25.4 / dpi, size.height() * 25.4 / dpi), QPageSize::Millimeter));
  QPainter painter;
  if (!painter.begin(&pdf)) return {};
  {
    gfx::DeviceCaps caps{dpi, dpi, size.width(), size.height(), 24};
    QtPainterDC dc(&painter, caps, true);
    draw(dc, size);
  }
  painter.end();
  return bytes;
}

QImage RenderImage(QSize size, const DrawFunction& draw, QImage::Format format) {
  QImage image = MakeImage(size.width(), size.height(), Qt::white, format);
  {
    ImageDC dc(image);
    draw(dc, size);
  }
  return image;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    const QString message = "Cannot write " + path + ": " + file.errorString();
    kv::base::TraceLine(FromQString(message));
    if (error != nullptr) *error = message;
    return false;
  }
  return true;
}

bool WriteImageFile(const QImage& image, const QString& path, const QByteArray& format, int quality, QString* error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (format == "jpg" || format == "jpeg") writer.setQuality(std::clamp(quality, 1, 100));
  if (format == "tif" || format == "tiff") writer.setCompression(1);  // LZW
  if (!writer.write(image)) {
    const QString message = "Cannot write " + path + " as " + QString::fromLatin1(format) + ": " + writer.errorString();
    kv::base::TraceLine(FromQString(message));
    if (error != nullptr) *error = message;
    return false;
  }
  return WriteFileAtomically(path, bytes, error);
}

void PictureMimeData::Offer(const QString& mimeType, Renderer renderer) {
  if (renderers_.count(mimeType) == 0) order_ << mimeType;
  renderers_[mimeType] = std::move(renderer);
}

void PictureMimeData::OfferPicture(QSize size, DrawFunction draw) {
  Offer(QStringLiteral("image/svg+xml"), [size, draw] { return RenderSvg(size, draw); });
  Offer(QStringLiteral("image/png"), [size, draw] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RenderImage(size, draw).save(&buffer, "PNG");
    return bytes;
  });
}

int PictureMimeData::RenderCount(const QString& mimeType) const {
  auto it = counts_.find(mimeType);
  return it == counts_.end() ? 0 : it->second;
}

QStringList PictureMimeData::formats() const { return order_; }

bool PictureMimeData::hasFormat(const QString& mimeType) const { return renderers_.count(mimeType) != 0; }

QVariant PictureMimeData::retrieveData(const QString& mimeType, QVariant::Type type) const {
  auto it = renderers_.find(mimeType);
  if (it == renderers_.end()) return QMimeData::retrieveData(mimeType, type);
  ++counts_[mimeType];
  return it->second();
}

}  // namespace kv::gui
