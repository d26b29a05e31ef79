/*
 * Turns PNG data from the resource tables into Qt pixmaps, cursors and icons. The loaders look up
 * an entry by kind and id and decode it through one shared helper, whose null image stands for a
 * missing entry as well as for data that does not decode. On a null image a loader writes a trace
 * line and returns its fallback.
 */
#include "platform/gui/resource_images.h"

#include <QImage>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"

namespace kv::gui {
namespace {

QImage ImageOf(const kv::base::ResImage* image) {
  QImage loaded;
  if (image == nullptr || !loaded.loadFromData(image->data, static_cast<int>(image->size), "PNG")) return {};
  // The loop below walks a scan line as an array of 32-bit QRgb, which holds for this format.
  loaded = loaded.convertToFormat(QImage::Format_ARGB32);
  // A negative mask means no transparent colour; otherwise 0xFF00FF reads as red 255, green 0,
  // blue 255.
  if (image->mask >= 0) {
    const QRgb mask = qRgb((image->mask >> 16) & 0xFF, (image->mask >> 8) & 0xFF, image->mask & 0xFF);
    for (int y = 0; y < loaded.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(loaded.scanLine(y));
      for (int x = 0; x < loaded.width(); ++x)
        if ((line[x] & 0x00FFFFFF) == (mask & 0x00FFFFFF)) line[x] = 0;
    }
  }
  return loaded;
}

}  // namespace

QPixmap LoadBitmap(unsigned id) {
  const QImage image = ImageOf(kv::base::FindResImage(kv::base::ResImage::Bitmap, id));
  if (image.isNull()) {
    kv::base::TraceLine("bitmap " + std::to_string(id) + " is not in the resource tables");
    return {};
  }
  return QPixmap::fromImage(image);
}

QPixmap StripImage(const QPixmap& strip, int index, int width) {
  // A 64-pixel strip of 16-pixel images accepts 0 to 3: (3 + 1) * 16 is 64.
  if (strip.isNull() || index < 0 || (index + 1) * width > strip.width()) return {};
  return strip.copy(index * width, 0, width, strip.height());
}

QCursor LoadCursor(unsigned id) {
  const kv::base::ResImage* entry = kv::base::FindResImage(kv::base::ResImage::Cursor, id);
  const QImage image = ImageOf(entry);
  if (image.isNull()) {
    kv::base::TraceLine("cursor " + std::to_string(id) + " is not in the resource tables; the arrow stands in");
    return QCursor(Qt::ArrowCursor);
  }
  // A non-null image implies a non-null entry, so the hot spot needs no further check.
  return QCursor(QPixmap::fromImage(image), entry->hotX, entry->hotY);
}

QIcon LoadIcon(unsigned id) {
  const QImage image = ImageOf(kv::base::FindResImage(kv::base::ResImage::Icon, id));
  if (image.isNull()) {
    kv::base::TraceLine("icon " + std::to_string(id) + " is not in the resource tables");
    return {};
  }
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(image));
  icon.addPixmap(QPixmap::fromImage(image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  return icon;
}

QCursor SystemCursor(int id) {
  switch (id) {
    case 32515: return QCursor(Qt::CrossCursor);
    case 32516: return QCursor(Qt::UpArrowCursor);
    case 32644: return QCursor(Qt::SizeHorCursor);
    case 32645: return QCursor(Qt::SizeVerCursor);
    case 32646: return QCursor(Qt::SizeAllCursor);
    case 32514: return QCursor(Qt::WaitCursor);
    case 32513: return QCursor(Qt::IBeamCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace kv::gui
