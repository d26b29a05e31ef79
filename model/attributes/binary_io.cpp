#include "model/attributes/binary_io.h"

#include "platform/base/io/file_exception.h"

namespace ModelSpace::bin {

void WriteI16(kv::base::File& file, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
  file.Write(bytes, 2);
}

void WriteI32(kv::base::File& file, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                 static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  file.Write(bytes, 4);
}

void WriteText(kv::base::File& file, std::u16string_view text) {
  WriteI32(file, static_cast<std::int32_t>(text.size()));
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
}

std::int16_t ReadI16(kv::base::File& file) {
  std::uint8_t b[2];
  file.ReadExact(b, 2);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

std::int32_t ReadI32(kv::base::File& file) {
  std::uint8_t b[4];
  file.ReadExact(b, 4);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

bool TryReadI32(kv::base::File& file, std::int32_t& value) {
  if (file.BytesLeft() < 4) return false;
  value = ReadI32(file);
  return true;
}

std::u16string ReadText(kv::base::File& file) {
  const std::int32_t count = ReadI32(file);
  if (count < 0 || static_cast<std::uint64_t>(count) * 2 > file.BytesLeft())
    kv::base::FileException::ThrowEndOfFile(file.PathText());
  std::string bytes(static_cast<std::size_t>(count) * 2, '\0');
  if (count > 0) file.ReadExact(bytes.data(), bytes.size());
  std::u16string text(static_cast<std::size_t>(count), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                    (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  return text;
}

}  // namespace ModelSpace::bin
