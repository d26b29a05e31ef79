#pragma once
// The kit's tetrahedral meshing through Gmsh, in this process (under the Gmsh lock) or in the
// kit's volume program (kv-tetmesh, beside the running program), which takes the job on its
// standard input and answers on its standard output. Gmsh hands the boundary to HXT in the
// order of the boundary nodes' addresses in memory, so HXT runs only in the volume program,
// which creates those nodes in rising addresses (see tools/tetmesh_main.cpp).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "mesh3d/meshkit/large_list.h"

namespace kv::meshkit {

/// Gmsh's 3D algorithm numbers.
constexpr int kGmshDelaunay = 1;
constexpr int kGmshHxt = 10;

/// One region: its boundary triangles (node ids from 1), grouped in closed shells.
struct VolumeJob {
  int algorithm = kGmshDelaunay;
  /// Gmsh's threads for the job (HXT's mesh depends on their number, so it is fixed by the
  /// caller, never taken from the machine).
  int threads = 1;
  double maxSize = 0;
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> shellOfTriangle;
  int shells = 0;
  int outer = 0;  // the shell outside the others
};

/// Gmsh's answer: the new nodes (tags above the given ids, coordinates) and the tetrahedra
/// (four node tags each, which fit 32 bits); code 0 or a kit error code with its text. The
/// tetrahedra's list is sized without setting it: whoever sizes it fills it.
struct VolumeResult {
  int code = 0;
  std::string error;
  std::vector<std::uint64_t> tags;
  std::vector<double> coord;
  LargeList<std::uint32_t> tetNodes;
};

/// Switched on just before Gmsh creates the boundary nodes and off just after.
using NodeAllocation = void (*)(bool on);

/// Meshes in this process; returns result.code. A result of HXT comes in a canonical order:
/// new nodes by position, tetrahedra by their nodes, so it does not depend on the order in
/// which Gmsh's threads handed it over.
/// Called with a finished result while Gmsh's model still stands, so a program can hand it
/// over before the model is taken down (and need not wait for that).
using Delivery = void (*)(VolumeResult& result);

/// Told the number of tetrahedra once the mesher has made them, before they are copied out and
/// put in order.
using CountNotice = void (*)(std::uint64_t tetrahedra);

int meshVolumeHere(const VolumeJob& job, VolumeResult& result, NodeAllocation nodeAllocation = nullptr,
                   Delivery deliver = nullptr, CountNotice notice = nullptr);

/// Meshes in the volume program; false (with why) when it could not be run or answered
/// nothing readable. The program tells the number of tetrahedra ahead of its answer, so that
/// the caller can make room for them while the program finishes: told gets it then (in this
/// thread, the answer read once it returns), unless the program failed before it had any.
bool meshVolumeApart(const std::filesystem::path& program, const VolumeJob& job, VolumeResult& result, std::string& why,
                     const std::function<void(std::size_t tetrahedra)>& told = {});

/// Sees that count volume programs are started ahead of their jobs (starting those missing), so
/// that they load while the jobs are made; meshVolumeApart takes one of them when there is one.
/// Those left are ended by
/// stopVolumePrograms, which also waits for the programs that answered to be gone (a call does
/// not wait for its own program to end once it has the answer).
void startVolumePrograms(const std::filesystem::path& program, std::size_t count);
void stopVolumePrograms();

/// The volume program beside the running one; empty when there is none.
std::filesystem::path volumeProgram();

/// The job and the result on a file descriptor, one layout for both directions. On a socket
/// writeResult offers the result's lists to be read from this process's memory and returns
/// once the reader has read them or had them sent on the socket; readResult has them sent.
bool writeJob(int fd, const VolumeJob& job);
bool readJob(int fd, VolumeJob& job);
bool writeResult(int fd, const VolumeResult& result);
bool readResult(int fd, VolumeResult& result);
/// Reads the result of the process peer (the volume program), its lists straight from that
/// process's memory where they are offered and the system lets it, else on the socket.
bool readResultOf(int fd, VolumeResult& result, pid_t peer);
/// The number of tetrahedra the program tells ahead of every answer (0: none made).
bool writeCount(int fd, std::uint64_t tetrahedra);
bool readCount(int fd, std::uint64_t& tetrahedra);

}  // namespace kv::meshkit
