#pragma once
// Automation string: UTF-16 code units with a byte length; null is distinct from empty.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::com {

class BString {
public:
  /// Most UTF-16 units a string holds (its byte length must fit in 32 bits).
  static constexpr std::size_t kMaxLength = 0x7FFFFFFF;

  /// The null string; reads as empty.
  BString() = default;

  /// A text that is not valid UTF-8 is read as Windows-1252 throughout.
  static BString FromUtf8(std::string_view text);
  /// Embedded NULs are kept; std::length_error beyond kMaxLength units.
  static BString FromUtf16(std::u16string_view text);
  /// Ends before the first NUL; a null pointer gives the null string.
  static BString FromZeroTerminated(const char16_t* text);
  /// Byte-length allocation: an odd last byte is kept; null bytes give zero-filled content.
  static BString FromBytes(const void* bytes, std::uint32_t byteCount);

  /// Length in UTF-16 units (an odd last byte does not count).
  std::uint32_t Length() const { return static_cast<std::uint32_t>(units_.size()); }
  std::uint32_t ByteLength() const { return Length() * 2 + (hasOddByte_ ? 1u : 0u); }
  bool IsNull() const { return null_; }
  bool IsEmpty() const { return ByteLength() == 0; }
  std::u16string_view View() const { return units_; }
  /// The bytes as stored (little-endian units, then the odd byte if any).
  std::string Bytes() const;
  /// Lone surrogates become U+FFFD.
  std::string ToUtf8() const;

  /// Content comparison; the null string equals the empty one.
  friend bool operator==(const BString& a, const BString& b) {
    return a.units_ == b.units_ && a.hasOddByte_ == b.hasOddByte_ &&
           (!a.hasOddByte_ || a.oddByte_ == b.oddByte_);
  }

private:
  std::u16string units_;
  bool null_ = true;
  bool hasOddByte_ = false;
  std::uint8_t oddByte_ = 0;
};

/// UTF-8 → UTF-16 with the Windows-1252 fall-back of BString::FromUtf8.
std::u16string Utf8ToUtf16(std::string_view text);
/// UTF-16 → UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kv::com
