// The job and the answer of the mesher's surface program as they cross the socket: the readers
// refuse a short or inconsistent stream (or a job naming a point it does not hold) without
// taking what it does not hold; what they read, written again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "mesh3d/meshkit/gmsh_surface.h"

namespace {

/// A descriptor reading the given bytes from their start.
int BytesFd(const void* data, std::size_t size) {
  const int fd = ::memfd_create("kv-fuzz-surface", MFD_CLOEXEC);
  if (fd < 0) kv::fuzz::Broken("no memory file");
  const char* p = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::write(fd, p + done, size - done);
    if (w <= 0) kv::fuzz::Broken("cannot write the memory file");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  namespace mk = kv::meshkit;
  {
    const int fd = BytesFd(data, size);
    mk::SurfaceJob job;
    const bool read = mk::readSurfaceJob(fd, job);
    ::close(fd);
    if (read) {
      for (const std::vector<int>* ids : {&job.boundary, &job.lone})
        for (int id : *ids)
          if (id < 1 || static_cast<std::size_t>(id) > job.points.size()) kv::fuzz::Broken("a job naming a point it does not hold was taken");
      mk::SurfaceJob again;
      if (!RoundTrip(job, again, mk::writeSurfaceJob, mk::readSurfaceJob)) kv::fuzz::Broken("a job read cannot be written and read");
      if (!SameBytes(again.points, job.points) || again.boundary != job.boundary || again.lone != job.lone ||
          again.shape != job.shape || again.algorithm != job.algorithm || std::memcmp(&again.maxSize, &job.maxSize, sizeof(double)) != 0)
        kv::fuzz::Broken("a job reads back differently");
    }
  }
  {
    const int fd = BytesFd(data, size);
    mk::SurfaceResult result;
    const bool read = mk::readSurfaceResult(fd, result);
    ::close(fd);
    if (read) {
      if (result.coord.size() != 3 * result.tags.size() || result.triNodes.size() % 3 != 0)
        kv::fuzz::Broken("an inconsistent answer was taken");
      mk::SurfaceResult again;
      if (!RoundTrip(result, again, mk::writeSurfaceResult, mk::readSurfaceResult)) kv::fuzz::Broken("an answer read cannot be written and read");
      if (again.code != result.code || again.error != result.error || again.tags != result.tags ||
          again.triNodes != result.triNodes || !SameBytes(again.coord, result.coord))
        kv::fuzz::Broken("an answer reads back differently");
    }
  }
  return 0;
}
