// The job and the answer of the mesher's surface program as they cross the socket: the readers
// refuse a short or inconsistent stream (or a job naming a point it does not hold) without
// taking what it does not hold; what they read, written again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "mesh3d/meshkit/gmsh_surface.h"

using kv::fuzz::BytesFd;
using kv::fuzz::RoundTrip;
using kv::fuzz::SameBytes;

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
  {
    // The message a waiting program reads: a rest, or a job read as readSurfaceJob reads it.
    const int fd = BytesFd(data, size);
    mk::SurfaceJob job;
    const mk::SurfaceMessage message = mk::readSurfaceMessage(fd, job);
    ::close(fd);
    if (message == mk::SurfaceMessage::kJob) {
      const int again = BytesFd(data, size);
      mk::SurfaceJob direct;
      const bool read = mk::readSurfaceJob(again, direct);
      ::close(again);
      if (!read || !SameBytes(direct.points, job.points) || direct.boundary != job.boundary || direct.shape != job.shape)
        kv::fuzz::Broken("a job taken as a message reads differently");
    }
  }
  return 0;
}
