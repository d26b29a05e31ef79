#pragma once
// Pictures leaving the program: SVG (the stand-in for recorded metafiles), PDF (printing to a
// file), raster files through Qt's image writers, and clipboard data rendered only when a
// program asks for it.

#include <QImage>
#include <QMimeData>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/gfx/dc.h"

namespace kv::gui {

/// Draws a picture on a DC whose device is size pixels (SVG and PDF: logical pixels at dpi).
using DrawFunction = std::function<void(gfx::DC& dc, QSize size)>;

/// The picture as SVG; empty on failure.
QByteArray RenderSvg(QSize size, const DrawFunction& draw, int dpi = 96);
/// A one-page PDF of the picture; empty on failure.
QByteArray RenderPdf(QSize size, const DrawFunction& draw, int dpi = 96);
/// The picture on a white image of that size (32 bits).
QImage RenderImage(QSize size, const DrawFunction& draw, QImage::Format format = QImage::Format_RGB32);

/// Writes bytes atomically (temporary file and rename); false with a message on failure.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
/// Writes an image through Qt's writers ("bmp", "jpg", "png", "tif", "gif"); JPEG takes the
/// quality (1–100), TIFF is compressed with LZW, GIF goes through EncodeGif. False with a
/// message on failure.
bool WriteImageFile(const QImage& image, const QString& path, const QByteArray& format, int quality = 75,
                    QString* error = nullptr);

/// The image as a GIF file (256 colours at most, giflib's encoder); empty on failure.
QByteArray EncodeGif(const QImage& image);

/// Clipboard data of a picture, rendered on demand: "image/svg+xml" and "image/png" (and any
/// format given a renderer). Counts the renders, so tests see the delayed rendering.
class PictureMimeData : public QMimeData {
public:
  using Renderer = std::function<QByteArray()>;
  void Offer(const QString& mimeType, Renderer renderer);
  /// Both picture formats of a drawing.
  void OfferPicture(QSize size, DrawFunction draw);
  int RenderCount(const QString& mimeType) const;

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

protected:
  QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override;

private:
  std::map<QString, Renderer> renderers_;
  QStringList order_;
  mutable std::map<QString, int> counts_;
};

}  // namespace kv::gui
