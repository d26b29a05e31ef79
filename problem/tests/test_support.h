#pragma once
// Helpers of the problem tests: program files with chosen header time stamps, and the shared
// temporary folder and byte helpers under the names the tests use.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace problem_testing {

using TempFolder = kv::test::TempFolder;
using kv::test::ReadBytes;
using kv::test::WriteBytes;

/// A file of the program: a two-letter signature, a version text and a time stamp at offset 6.
inline void WriteStampedFile(const std::string& path, std::int32_t stamp, const std::string& magic = "EM") {
  std::string bytes = magic + " 300";
  const auto v = static_cast<std::uint32_t>(stamp);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  bytes += std::string(16, '\0');
  WriteBytes(path, bytes);
}

inline std::int32_t Int16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                                              (static_cast<unsigned char>(bytes[offset + 1]) << 8)));
}

inline void PutInt16(std::string& bytes, int value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace problem_testing
