// kv-tetmesh: the meshing kit's volume program. Reads one volume job on its standard input,
// meshes it with Gmsh and writes the result on its standard output.
//
// Gmsh's HXT numbers the boundary points by their addresses in memory, so the program runs
// without address randomisation (it starts itself again with it turned off): the same job
// then gives the same mesh on every run. Where that cannot be had it answers "unsupported"
// and the caller meshes the region itself.

#include "mesh3d/meshkit/gmsh_volume.h"
#include "mesh3d/meshkit/meshkit.h"

#include <sys/personality.h>
#include <unistd.h>

int main(int, char** argv) {
  const int persona = ::personality(0xffffffff);
  if (persona != -1 && (persona & ADDR_NO_RANDOMIZE) == 0 && ::personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE) != -1)
    ::execv("/proc/self/exe", argv);
  const int now = ::personality(0xffffffff);
  const bool fixed = now != -1 && (now & ADDR_NO_RANDOMIZE) != 0;

  kv::meshkit::VolumeJob job;
  if (!kv::meshkit::readJob(STDIN_FILENO, job)) return 2;
  kv::meshkit::VolumeResult result;
  if (!fixed) {
    result.code = kv::meshkit::kUnsupported;
    result.error = "the volume program cannot fix its addresses";
  } else {
    kv::meshkit::meshVolumeHere(job, result);
  }
  return kv::meshkit::writeResult(STDOUT_FILENO, result) ? 0 : 3;
}
