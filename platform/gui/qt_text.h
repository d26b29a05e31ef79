#pragma once
// Text at the GUI boundary: the engine's UTF-8 std::string and Qt's QString.

#include <string>
#include <string_view>

#include <QString>

namespace kv::gui {

/// UTF-8 text as a QString.
QString ToQString(std::string_view text);
/// A QString as UTF-8 text.
std::string FromQString(const QString& text);

}  // namespace kv::gui
