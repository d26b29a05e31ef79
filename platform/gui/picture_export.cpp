/*
 * Runs a caller's draw function against a device context on an SVG generator, a PDF writer or a
 * white image, and returns the result as bytes or as an image. Files are built in two stages: the
 * picture is first encoded wholly in memory, then the bytes go to WriteFileAtomically, so a failed
 * encoding leaves an existing file as it was. PictureMimeData holds functions instead of data and
 * runs one when a format is asked for. Failures come back as an empty array, or as false with a
 * traced message.
 */
#include "platform/gui/picture_export.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <gif_lib.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/base/io/atomic_file.h"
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
  // With the view box equal to the size, one user unit is one pixel of the drawing.
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(dpi);
  QPainter painter;
  if (!painter.begin(&svg)) return {};
  {
    gfx::DeviceCaps caps{dpi, dpi, size.width(), size.height(), 24};
    QtPainterDC dc(&painter, caps, true);
    draw(dc, size);
  }
  // The generator finishes its document when the painter ends, so the bytes are read only after
  // this; the block above ends the DC while its painter is still active.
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
  // Pixels become millimetres through the resolution: 960 pixels at 96 dpi give 960 * 25.4 / 96 =
  // 254 mm. With the zero margins the drawing area is the whole page.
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
    // ImageDC keeps its own painter open on the image, so the block closes it before the image is
    // returned.
    ImageDC dc(image);
    draw(dc, size);
  }
  return image;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  // The program's one safe save: a temporary beside the file renamed over it, where a link
  // another user planted is replaced, never followed.
  const std::string failure = kv::base::WriteFileAtomically(
      std::filesystem::path(FromQString(path)),
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  // An empty string means success; otherwise it holds the reason.
  if (!failure.empty()) {
    const QString message = "Cannot write " + path + ": " + ToQString(failure);
    kv::base::TraceLine(FromQString(message));
    if (error != nullptr) *error = message;
    return false;
  }
  return true;
}

namespace {

// The write callback for giflib: UserData is the byte array given to EGifOpen. Returning the full
// length reports that everything was taken; a smaller count would be a write error.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

QByteArray EncodeGif(const QImage& image) {
  if (image.isNull()) return {};
  // Indexed8 stores one palette index per byte, which is the pixel layout EGifPutLine expects.
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  QVector<QRgb> table = indexed.colorTable();
  // giflib wants a power of two entries.
  int size = 2;
  while (size < table.size()) size *= 2;
  if (size > 256) return {};
  std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  for (int k = 0; k < table.size(); ++k)
    colours[k] = {static_cast<GifByteType>(qRed(table[k])), static_cast<GifByteType>(qGreen(table[k])), static_cast<GifByteType>(qBlue(table[k]))};
  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendGifBytes, &error);
  if (gif == nullptr) return {};
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  // The chain stops at the first failure, and a null map skips it altogether. The palette goes in
  // as the global one, so the image descriptor passes no local map.
  bool ok = map != nullptr && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < indexed.height(); ++y) {
    // giflib takes a writable line, hence the copy. Each row is fetched by itself because QImage
    // pads its rows to four bytes.
    std::vector<GifPixelType> line(indexed.constScanLine(y), indexed.constScanLine(y) + indexed.width());
    ok = EGifPutLine(gif, line.data(), indexed.width()) == GIF_OK;
  }
  if (map != nullptr) GifFreeMapObject(map);
  // Runs after a failure too, since closing releases the encoder. It also writes the end of the
  // file, so its result counts towards success.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? bytes : QByteArray();
}

bool WriteImageFile(const QImage& image, const QString& path, const QByteArray& format, int quality, QString* error) {
  if (format == "gif") {
    const QByteArray gif = EncodeGif(image);
    if (gif.isEmpty()) {
      const QString message = "Cannot encode " + path + " as GIF";
      kv::base::TraceLine(FromQString(message));
      if (error != nullptr) *error = message;
      return false;
    }
    return WriteFileAtomically(path, gif, error);
  }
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
  // A second offer of the same type replaces the renderer but keeps the type's first place in the
  // order and adds no duplicate.
  if (renderers_.count(mimeType) == 0) order_ << mimeType;
  renderers_[mimeType] = std::move(renderer);
}

void PictureMimeData::OfferPicture(QSize size, DrawFunction draw) {
  // The lambdas copy the size and the draw function because they run later; whatever the draw
  // function itself refers to must still be alive then.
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
  // Nothing is cached: two requests for one type render twice and count 2. The map is mutable
  // because Qt declares this method const.
  ++counts_[mimeType];
  return it->second();
}

}  // namespace kv::gui
