// The job and the answer of the mesher's volume program as they cross the socket: the readers
// refuse a short or inconsistent stream without taking what it does not hold; what they read,
// written again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "mesh3d/meshkit/gmsh_volume.h"

using kv::fuzz::BytesFd;
using kv::fuzz::RoundTrip;
using kv::fuzz::SameBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  namespace mk = kv::meshkit;
  {
    // Each block opens its own descriptor on the same bytes, so how far one reader got has no
    // effect on where the next one starts.
    const int fd = BytesFd(data, size);
    mk::VolumeJob job;
    const bool read = mk::readJob(fd, job);
    ::close(fd);
    if (read) {
      // outer is an index into the shells, so 0 <= outer < shells must hold; with shells at 0 no
      // outer passes.
      if (job.shellOfTriangle.size() != job.triangles.size() || job.outer < 0 || job.outer >= job.shells)
        kv::fuzz::Broken("an inconsistent job was taken");
      mk::VolumeJob again;
      if (!RoundTrip(job, again, mk::writeJob, mk::readJob)) kv::fuzz::Broken("a job read cannot be written and read");
      // Doubles are compared by their bytes because a not-a-number is unequal to itself under ==,
      // which would report a faithful round trip as a difference.
      if (!SameBytes(again.nodes, job.nodes) || again.triangles != job.triangles || again.shellOfTriangle != job.shellOfTriangle ||
          again.shells != job.shells || again.outer != job.outer || again.algorithm != job.algorithm ||
          std::memcmp(&again.maxSize, &job.maxSize, sizeof(double)) != 0)
        kv::fuzz::Broken("a job reads back differently");
    }
  }
  {
    const int fd = BytesFd(data, size);
    mk::VolumeResult result;
    const bool read = mk::readResult(fd, result);
    ::close(fd);
    if (read) {
      // Three coordinates go with each tag and four nodes with each tetrahedron: 5 tags need
      // exactly 15 coordinates, and a list of 10 nodes is inconsistent.
      if (result.coord.size() != 3 * result.tags.size() || result.tetNodes.size() % 4 != 0)
        kv::fuzz::Broken("an inconsistent answer was taken");
      mk::VolumeResult again;
      if (!RoundTrip(result, again, mk::writeResult, mk::readResult)) kv::fuzz::Broken("an answer read cannot be written and read");
      if (again.code != result.code || again.error != result.error || again.tags != result.tags ||
          again.tetNodes != result.tetNodes || !SameBytes(again.coord, result.coord))
        kv::fuzz::Broken("an answer reads back differently");
    }
  }
  {
    const int fd = BytesFd(data, size);
    std::uint64_t count = 0;
    const bool read = mk::readCount(fd, count);
    ::close(fd);
    if (read) {
      int pipeFds[2];
      if (::pipe(pipeFds) != 0) return 0;
      std::uint64_t again = 0;
      // The comma operator closes the write end after the write and before the read, so a message
      // shorter than the reader wants ends in end of file instead of an endless wait.
      const bool same = mk::writeCount(pipeFds[1], count) && (::close(pipeFds[1]), mk::readCount(pipeFds[0], again)) && again == count;
      ::close(pipeFds[0]);
      if (!same) kv::fuzz::Broken("a count reads back differently");
    }
  }
  return 0;
}
