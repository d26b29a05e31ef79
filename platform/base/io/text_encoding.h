#pragma once
// Text conversions at the file boundary. Engine text is UTF-8; 8-bit text read from a file is
// kept when it is valid UTF-8 and otherwise read as Windows-1252.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/io/utf8.h"

namespace kv::base {
/// Each byte as a Windows-1252 character, in UTF-8 (the five unassigned bytes map to U+0081 etc.).
std::string Windows1252ToUtf8(std::string_view bytes);
/// 8-bit text from a file in UTF-8: kept when valid UTF-8, else read as Windows-1252.
std::string DecodeFileText(std::string_view bytes);
/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
/// UTF-8 (or, when not valid UTF-8, Windows-1252 bytes) to UTF-16.
std::u16string Utf8ToUtf16(std::string_view text);
/// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace kv::base
