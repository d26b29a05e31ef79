#pragma once
// The kit's tetrahedral meshing through Gmsh, in this process (under the Gmsh lock) or in the
// kit's volume program (kv-tetmesh, beside the running program), which takes the job on its
// standard input and answers on its standard output. Gmsh's HXT orders the points by their
// addresses in memory, so in this process its result changes from run to run; the volume
// program runs with fixed addresses, where it is the same every time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::meshkit {

/// Gmsh's 3D algorithm numbers.
constexpr int kGmshDelaunay = 1;
constexpr int kGmshHxt = 10;

/// One region: its boundary triangles (node ids from 1), grouped in closed shells.
struct VolumeJob {
  int algorithm = kGmshDelaunay;
  double maxSize = 0;
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> shellOfTriangle;
  int shells = 0;
  int outer = 0;  // the shell outside the others
};

/// Gmsh's answer: the new nodes (tags above the given ids, coordinates) and the tetrahedra
/// (four node tags each); code 0 or a kit error code with its text.
struct VolumeResult {
  int code = 0;
  std::string error;
  std::vector<std::uint64_t> tags;
  std::vector<double> coord;
  std::vector<std::uint64_t> tetNodes;
};

/// Meshes in this process; returns result.code.
int meshVolumeHere(const VolumeJob& job, VolumeResult& result);

/// Meshes in the volume program; false (with why) when it could not be run or answered
/// nothing readable.
bool meshVolumeApart(const std::filesystem::path& program, const VolumeJob& job, VolumeResult& result, std::string& why);

/// The volume program beside the running one; empty when there is none.
std::filesystem::path volumeProgram();

/// The job and the result on a file descriptor, one layout for both directions.
bool writeJob(int fd, const VolumeJob& job);
bool readJob(int fd, VolumeJob& job);
bool writeResult(int fd, const VolumeResult& result);
bool readResult(int fd, VolumeResult& result);

}  // namespace kv::meshkit
