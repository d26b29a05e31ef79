/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, going through one code point at a time.
 * Malformed input does not raise an error: it is read as Windows-1252 or replaced by U+FFFD.
 */
#include "platform/base/io/text_encoding.h"

#include <cstdint>

namespace kv::base {

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // char may be signed; the cast keeps bytes from 0x80 up out of the negative range.
    const auto b = static_cast<std::uint8_t>(ch);
    AppendUtf8(out, Windows1252CodePoint(b));
  }
  return out;
}

std::string DecodeFileText(std::string_view bytes) {
  // The text is judged as a whole, so a single invalid byte makes all of it Windows-1252.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  const std::string decoded = DecodeFileText(text);
  std::u16string out;
  out.reserve(decoded.size());
  char32_t c = 0;
  for (std::size_t i = 0; i < decoded.size();) {
    std::size_t n = DecodeUtf8Sequence(decoded, i, c);
    if (n == 0) {  // cannot happen after decoding; kept for safety
      c = 0xFFFD;
      n = 1;
    }
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Safe to index because text is longer than maxBytes here. Continuation bytes at the cut are
  // stepped over backwards: 61 C3 A9 cut at 2 sees A9, then stops at C3 and keeps one byte.
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace kv::base
