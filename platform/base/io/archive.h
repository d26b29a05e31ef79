#pragma once
// Binary archive over a File (or MemFile), in the framework's stored form: little-endian
// fixed-size numbers, bool as one byte, counts as 16 bits with 32- and 64-bit escapes, and
// length-prefixed strings (8-bit text, or UTF-16 after the 0xFFFE unicode marker).
//
// The archive keeps no buffer of its own: bytes go to the file at once (the file buffers), so
// a reader or writer may mix archive calls with direct calls on GetFile().

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"

namespace kv::base {

/// Numbers an archive stores as they are: integers of 1 to 8 bytes, float, double, bool.
template <typename T>
concept ArchiveNumber = (std::is_integral_v<T> || std::is_floating_point_v<T>) &&
                        !std::is_same_v<T, wchar_t> && !std::is_same_v<T, long double>;

class Archive {
public:
  enum Mode { store = 0, load = 1 };

  /// An archive over an open file; the file must outlive the archive.
  Archive(File& file, Mode mode);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsLoading() const { return mode_ == load; }
  bool IsStoring() const { return mode_ == store; }
  File* GetFile() const { return file_; }
  /// The path of the underlying file as text (empty for a memory file).
  std::string PathText() const { return file_->PathText(); }

  // Raw bytes.
  void Write(const void* buffer, std::size_t count);
  /// Reads up to count bytes; returns how many (fewer only at the end).
  std::size_t Read(void* buffer, std::size_t count);
  /// Reads exactly count bytes; fewer raise ArchiveException endOfFile with the path.
  void ReadExact(void* buffer, std::size_t count);
  /// Bytes left to read in the file.
  std::uint64_t BytesLeft() const;
  /// Nothing to do: the archive keeps no buffer (the file's own Flush makes bytes durable).
  void Flush() {}

  // Counts: 16 bits below 0xFFFF, else 0xFFFF and 32 bits, else 0xFFFFFFFF and 64 bits.
  void WriteCount(std::uint64_t count);
  std::uint64_t ReadCount();
  /// A count of elements of elementBytes bytes each; a count whose elements cannot all lie in the
  /// bytes left raises ArchiveException endOfFile (so no reader allocates for a corrupt count).
  std::uint64_t ReadCountWithin(std::size_t elementBytes);

  // Strings.
  /// 8-bit form: the byte length (0xFF + 16 bits, 0xFFFF + 32 bits escapes), then the bytes.
  void WriteString(std::string_view utf8);
  /// Wide form: 0xFF, 0xFFFE, the length in UTF-16 units as above, then UTF-16LE.
  void WriteWideString(std::u16string_view text);
  void WriteWideString(std::string_view utf8);
  /// Either form as UTF-8 (8-bit bytes that are not UTF-8 read as Windows-1252). A length
  /// beyond the bytes left raises ArchiveException endOfFile.
  std::string ReadString();
  std::u16string ReadWideString();

  template <ArchiveNumber T>
  Archive& operator<<(T value) {
    unsigned char bytes[sizeof(T)];
    Encode(value, bytes);
    Write(bytes, sizeof(T));
    return *this;
  }
  template <ArchiveNumber T>
  Archive& operator>>(T& value) {
    unsigned char bytes[sizeof(T)];
    ReadExact(bytes, sizeof(T));
    value = Decode<T>(bytes);
    return *this;
  }
  Archive& operator<<(const std::string& text) { WriteString(text); return *this; }
  Archive& operator<<(std::string_view text) { WriteString(text); return *this; }
  Archive& operator<<(const char* text) { WriteString(text); return *this; }
  Archive& operator<<(const std::u16string& text) { WriteWideString(std::u16string_view(text)); return *this; }
  Archive& operator>>(std::string& text) { text = ReadString(); return *this; }
  Archive& operator>>(std::u16string& text) { text = ReadWideString(); return *this; }

  /// Little-endian bytes of a number (bool: one byte 0 or 1).
  template <ArchiveNumber T>
  static void Encode(T value, unsigned char* out) {
    if constexpr (std::is_same_v<T, bool>) {
      out[0] = value ? 1 : 0;
    } else {
      using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
          std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
      U bits = std::bit_cast<U>(value);
      for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
  }
  template <ArchiveNumber T>
  static T Decode(const unsigned char* in) {
    if constexpr (std::is_same_v<T, bool>) {
      return in[0] != 0;
    } else {
      using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
          std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
      U bits = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
      return std::bit_cast<T>(bits);
    }
  }

private:
  void CheckStoring() const;
  void CheckLoading() const;
  void WriteLength(std::uint64_t length);
  /// Reads a string length; wide is set when the unicode marker came first.
  std::uint64_t ReadLength(bool* wide);

  File* file_;
  Mode mode_;
};

}  // namespace kv::base
