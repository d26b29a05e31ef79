#pragma once
// Helpers of the fuzz targets: the process set-up every target shares, and the input as a
// memory file. A target must survive any bytes: errors the reader raises for bad input are the
// expected outcome; a crash, a hang, a leak, undefined behaviour or a broken promise (a file
// the writer made that its own reader refuses) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/base/io/file.h"

namespace kv::fuzz {

/// Once per process: prompts answer their default and only log, the program's texts are
/// registered, the trace sink stays quiet.
void SetUpProcess();

/// The input's bytes in a memory file of their own (the reader may not write into the caller's
/// buffer), named by path in errors.
class InputFile {
public:
  InputFile(const std::uint8_t* data, std::size_t size, const char* path);
  kv::base::MemFile& File() { return file_; }

private:
  std::vector<std::uint8_t> bytes_;
  kv::base::MemFile file_;
};

/// A broken promise of the code under test: printed and aborted, so libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

/// A descriptor reading the given bytes from their start, for readers of a stream (a socket's
/// layout read from a memory file).
inline int BytesFd(const void* data, std::size_t size) {
  const int fd = ::memfd_create("kv-fuzz-stream", MFD_CLOEXEC);
  if (fd < 0) Broken("no memory file");
  const char* p = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::write(fd, p + done, size - done);
    if (w <= 0) Broken("cannot write the memory file");
    done += static_cast<std::size_t>(w);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

/// Writes a value with the writer into a memory file and reads it back with the reader.
template <class T, class Write, class Read>
bool RoundTrip(const T& value, T& again, Write write, Read read) {
  const int fd = BytesFd(nullptr, 0);
  const bool ok = write(fd, value) && ::lseek(fd, 0, SEEK_SET) == 0 && read(fd, again);
  ::close(fd);
  return ok;
}

/// Equal to the bit (a NaN read is a NaN written).
template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace kv::fuzz
