/*
 * Moves numbers, counts and strings between memory and a File, in one direction per archive. The
 * header's << and >> operators end in Write or ReadExact, so the mode is checked before the file
 * is touched. Counts and lengths widen by escape values, and each writer needs its reader to test
 * the same limits in the same order. The position lives in the file alone, which lets ReadString
 * go back and parse a prefix again.
 */
#include "platform/base/io/archive.h"

#include "platform/base/io/text_encoding.h"

namespace kv::base {

Archive::Archive(File& file, Mode mode) : file_(&file), mode_(mode) {}

void Archive::CheckStoring() const {
  if (!IsStoring()) throw ArchiveException(ArchiveException::readOnly, PathText());
}

void Archive::CheckLoading() const {
  if (!IsLoading()) throw ArchiveException(ArchiveException::writeOnly, PathText());
}

void Archive::Write(const void* buffer, std::size_t count) {
  CheckStoring();
  file_->Write(buffer, count);
}

std::size_t Archive::Read(void* buffer, std::size_t count) {
  CheckLoading();
  return file_->Read(buffer, count);
}

void Archive::ReadExact(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count) throw ArchiveException(ArchiveException::endOfFile, PathText());
}

std::uint64_t Archive::BytesLeft() const { return file_->BytesLeft(); }

// A limit value itself serves as the escape and so moves to the next width: 65534 is stored as FE
// FF, 65535 as FF FF and then FF FF 00 00.
void Archive::WriteCount(std::uint64_t count) {
  if (count < 0xFFFF) {
    *this << static_cast<std::uint16_t>(count);
    return;
  }
  *this << static_cast<std::uint16_t>(0xFFFF);
  if (count < 0xFFFFFFFFULL) {
    *this << static_cast<std::uint32_t>(count);
    return;
  }
  *this << static_cast<std::uint32_t>(0xFFFFFFFFU) << count;
}

std::uint64_t Archive::ReadCount() {
  std::uint16_t word = 0;
  *this >> word;
  if (word != 0xFFFF) return word;
  std::uint32_t dword = 0;
  *this >> dword;
  if (dword != 0xFFFFFFFFU) return dword;
  std::uint64_t qword = 0;
  *this >> qword;
  return qword;
}

std::uint64_t Archive::ReadCountWithin(std::size_t elementBytes) {
  const std::uint64_t count = ReadCount();
  // Dividing the bytes left avoids an overflow in count * elementBytes. With 10 bytes left and
  // 4-byte elements, 2 passes and 3 throws. An elementBytes of 0 skips the test.
  if (elementBytes > 0 && count > BytesLeft() / elementBytes)
    throw ArchiveException(ArchiveException::endOfFile, PathText());
  return count;
}

void Archive::WriteLength(std::uint64_t length) {
  if (length < 0xFF) {
    *this << static_cast<std::uint8_t>(length);
    return;
  }
  *this << static_cast<std::uint8_t>(0xFF);
  // The 16-bit form stops one value early because ReadLength takes 0xFFFE for the unicode marker:
  // 300 is stored as FF 2C 01, but 65534 goes on to the 32-bit form.
  if (length < 0xFFFE) {
    *this << static_cast<std::uint16_t>(length);
    return;
  }
  *this << static_cast<std::uint16_t>(0xFFFF);
  if (length < 0xFFFFFFFFULL) {
    *this << static_cast<std::uint32_t>(length);
    return;
  }
  *this << static_cast<std::uint32_t>(0xFFFFFFFFU) << length;
}

std::uint64_t Archive::ReadLength(bool* wide) {
  *wide = false;
  std::uint8_t byte = 0;
  *this >> byte;
  if (byte < 0xFF) return byte;
  std::uint16_t word = 0;
  *this >> word;
  // After the marker the length starts again from a single byte.
  if (word == 0xFFFE) {
    *wide = true;
    *this >> byte;
    if (byte < 0xFF) return byte;
    *this >> word;
  }
  if (word < 0xFFFF) return word;
  std::uint32_t dword = 0;
  *this >> dword;
  if (dword < 0xFFFFFFFFU) return dword;
  std::uint64_t qword = 0;
  *this >> qword;
  return qword;
}

void Archive::WriteString(std::string_view utf8) {
  CheckStoring();
  WriteLength(utf8.size());
  Write(utf8.data(), utf8.size());
}

void Archive::WriteWideString(std::u16string_view text) {
  CheckStoring();
  *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(0xFFFE);
  WriteLength(text.size());
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  Write(bytes.data(), bytes.size());
}

// The explicit view selects the overload above; the temporary string lives until that call
// returns.
void Archive::WriteWideString(std::string_view utf8) { WriteWideString(std::u16string_view(Utf8ToUtf16(utf8))); }

std::u16string Archive::ReadWideString() {
  CheckLoading();
  bool wide = false;
  const std::uint64_t length = ReadLength(&wide);
  const std::uint64_t left = BytesLeft();
  // Tested before the text is allocated. A wide length counts two-byte units, and halving the
  // bytes left keeps length * 2 from overflowing.
  if (wide ? (length > left / 2) : (length > left)) throw ArchiveException(ArchiveException::endOfFile, PathText());
  if (!wide) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ReadExact(bytes.data(), bytes.size());
    return Utf8ToUtf16(bytes);
  }
  std::string bytes(static_cast<std::size_t>(length) * 2, '\0');
  ReadExact(bytes.data(), bytes.size());
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  // The unsigned casts keep a byte such as 0xE9 from being sign-extended into the high half.
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

std::string Archive::ReadString() {
  CheckLoading();
  const std::uint64_t start = file_->GetPosition();
  bool wide = false;
  const std::uint64_t length = ReadLength(&wide);
  if (wide) {
    // ReadWideString parses the whole prefix itself, marker included, so the file must be back
    // where the string began.
    file_->Seek(static_cast<std::int64_t>(start), File::begin);
    return Utf16ToUtf8(ReadWideString());
  }
  if (length > BytesLeft()) throw ArchiveException(ArchiveException::endOfFile, PathText());
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ReadExact(bytes.data(), bytes.size());
  return DecodeFileText(bytes);
}

}  // namespace kv::base
