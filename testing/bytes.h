#pragma once
// Whole files as bytes, and little-endian byte fixtures built field by field.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace kv::test {

/// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
/// Replaces a file's content by the bytes.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// Little-endian bytes of a fixture, with named positions. A test's own builder derives as
/// struct MyBytes : BasicLittleEndianBytes<MyBytes>, so that every call chains on MyBytes.
template <class Derived = void>
struct BasicLittleEndianBytes {
  using Self = std::conditional_t<std::is_void_v<Derived>, BasicLittleEndianBytes, Derived>;

  std::vector<std::uint8_t> b;
  std::map<std::string, std::size_t> at;

  Self& Mark(const std::string& name) {
    at[name] = b.size();
    return self();
  }
  Self& Put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return self();
  }
  Self& Text(const char* s) {
    b.insert(b.end(), s, s + std::strlen(s));
    return self();
  }
  Self& U16(std::uint16_t v) { return Put(v, 2); }
  Self& U32(std::uint32_t v) { return Put(v, 4); }
  Self& I32(std::int32_t v) { return Put(static_cast<std::uint32_t>(v), 4); }
  Self& F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return Put(u, 4);
  }
  Self& F64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    return Put(u, 8);
  }
  Self& Zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return self();
  }
  /// Overwrites the n bytes at a named position.
  void Set(const std::string& mark, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at.at(mark) + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void SetI32(const std::string& mark, std::int32_t v) { Set(mark, static_cast<std::uint32_t>(v), 4); }
  void SetU16(const std::string& mark, std::uint16_t v) { Set(mark, v, 2); }

private:
  Self& self() { return static_cast<Self&>(*this); }
};

using LittleEndianBytes = BasicLittleEndianBytes<>;

}  // namespace kv::test
