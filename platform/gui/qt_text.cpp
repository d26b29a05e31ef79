/*
 * Converts between UTF-8 and QString by length, so the input needs no terminator.
 */
#include "platform/gui/qt_text.h"

namespace kv::gui {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace kv::gui
