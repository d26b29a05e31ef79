#include "platform/com/values/bstring.h"

#include <optional>
#include <stdexcept>

#include "platform/base/io/utf8.h"

namespace kv::com {
namespace {

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Strict decoding: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u16string> DecodeUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = kv::base::DecodeUtf8Sequence(text, i, cp);
    if (length == 0) return std::nullopt;
    AppendCodePoint(out, cp);
    i += length;
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  if (auto decoded = DecodeUtf8(text)) return std::move(*decoded);
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += static_cast<char16_t>(kv::base::Windows1252CodePoint(b));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      kv::base::AppendUtf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      kv::base::AppendUtf8(out, 0xFFFD);
    } else {
      kv::base::AppendUtf8(out, u);
    }
  }
  return out;
}

BString BString::FromUtf8(std::string_view text) { return FromUtf16(Utf8ToUtf16(text)); }

BString BString::FromUtf16(std::u16string_view text) {
  if (text.size() > kMaxLength) throw std::length_error("text too long for an automation string");
  BString s;
  s.units_.assign(text.begin(), text.end());
  s.null_ = false;
  return s;
}

BString BString::FromZeroTerminated(const char16_t* text) {
  if (!text) return {};
  return FromUtf16(std::u16string_view(text));
}

BString BString::FromBytes(const void* bytes, std::uint32_t byteCount) {
  BString s;
  s.null_ = false;
  s.units_.assign(byteCount / 2, u'\0');
  s.hasOddByte_ = (byteCount % 2) != 0;
  if (bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::uint32_t i = 0; i < byteCount / 2; ++i)
      s.units_[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (s.hasOddByte_) s.oddByte_ = p[byteCount - 1];
  }
  return s;
}

std::string BString::Bytes() const {
  std::string out;
  out.reserve(ByteLength());
  for (char16_t u : units_) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  if (hasOddByte_) out += static_cast<char>(oddByte_);
  return out;
}

std::string BString::ToUtf8() const { return Utf16ToUtf8(units_); }

}  // namespace kv::com
