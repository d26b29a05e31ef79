#pragma once
// The layout of the kit's jobs and answers on a pipe or socket between this process and a kit
// program: values written in order, lists as a count and their items. Used by the volume and
// the surface programs alike.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace kv::meshkit::wire {

constexpr std::uint64_t kMostItems = std::uint64_t{1} << 32;
constexpr std::uint64_t kItemsPerRead = std::uint64_t{1} << 16;

/// Writes values at the end, in order: counts and small values from a buffer of its own, the
/// items of a list straight from the list (which outlives the writer), without a copy.
class Writer {
public:
  template <class T>
  void value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    own(reinterpret_cast<const char*>(&v), sizeof(T));
  }
  template <class T, class A>
  void items(std::vector<T, A>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint64_t n = v.size();
    value(n);
    if (n > 0) pieces_.push_back({reinterpret_cast<const char*>(v.data()), 0, n * sizeof(T), false});
  }
  void text(std::string& s) {
    std::uint64_t n = s.size();
    value(n);
    if (n > 0) pieces_.push_back({s.data(), 0, s.size(), false});
  }
  bool ok() const { return true; }
  bool send(int fd) const {
    for (const Piece& piece : pieces_) {
      const char* data = piece.owned ? bytes_.data() + piece.at : piece.data;
      for (std::size_t done = 0; done < piece.size;) {
        // A socket is written without SIGPIPE should the other side be gone.
        ssize_t w = ::send(fd, data + done, piece.size - done, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) w = ::write(fd, data + done, piece.size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
      }
    }
    return true;
  }

private:
  // A piece of a list, or of the buffer from offset at.
  struct Piece {
    const char* data;
    std::size_t at;
    std::size_t size;
    bool owned;
  };
  void own(const char* p, std::size_t n) {
    if (pieces_.empty() || !pieces_.back().owned) pieces_.push_back({nullptr, bytes_.size(), 0, true});
    bytes_.append(p, n);
    pieces_.back().size += n;
  }
  std::string bytes_;
  std::vector<Piece> pieces_;
};

/// Reads values from a descriptor; any short read or implausible count makes it fail.
class Reader {
public:
  explicit Reader(int fd) : fd_(fd) {}
  template <class T>
  void value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    take(&v, sizeof(T));
  }
  template <class T, class A>
  void items(std::vector<T, A>& v) {
    std::uint64_t n = 0;
    value(n);
    if (!ok_ || n > kMostItems) {
      ok_ = false;
      return;
    }
    // Grown as the bytes come, so a count the stream does not hold costs one block at most.
    v.clear();
    for (std::uint64_t left = n; ok_ && left > 0;) {
      const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, kItemsPerRead));
      const std::size_t at = v.size();
      v.resize(at + block);
      take(v.data() + at, block * sizeof(T));
      left -= block;
    }
  }
  void text(std::string& s) {
    std::uint64_t n = 0;
    value(n);
    if (!ok_ || n > (1u << 20)) {
      ok_ = false;
      return;
    }
    s.resize(static_cast<std::size_t>(n));
    take(s.data(), s.size());
  }
  bool ok() const { return ok_; }

private:
  void take(void* to, std::size_t n) {
    char* p = static_cast<char*>(to);
    while (ok_ && n > 0) {
      const ssize_t r = ::read(fd_, p, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ok_ = false;
        return;
      }
      p += r;
      n -= static_cast<std::size_t>(r);
    }
  }
  int fd_;
  bool ok_ = true;
};

}  // namespace kv::meshkit::wire
