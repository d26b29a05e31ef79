#pragma once
// The kit's surface meshing of a kernel face through Gmsh, in this process (under the Gmsh
// lock) or in the kit's surface programs (kv-surfmesh, beside the running program), each of
// which takes jobs on its standard input, one after another, and answers each on its standard
// output. A job carries the face as the kernel's exact bytes; the program reads them back with
// the same kernel, so both ways mesh the same surface, and each job starts from the same state,
// so the mesh of a face does not depend on where it was meshed or what was meshed before.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kv::meshkit {

/// One face: the given points (id i at i - 1, metres), which of them lie on its loops and which
/// are lone points inside it, the largest size and Gmsh's algorithm for a curved surface.
struct SurfaceJob {
  int algorithm = 6;
  double maxSize = 0;
  std::vector<std::array<double, 3>> points;
  std::vector<int> boundary;
  std::vector<int> lone;
  /// The face as the kernel's bytes (see kernel::Face::nativeShapeBytes); what a program meshes.
  std::vector<char> shape;
  /// The face as the kernel's own object, in this process only (never sent).
  const void* face = nullptr;
};

/// Gmsh's answer: the surface's nodes (the given ids for given points, new tags above them),
/// their coordinates in metres and the triangles (three tags each); code 0 or a kit error code
/// with its text.
struct SurfaceResult {
  int code = 0;
  std::string error;
  std::vector<std::uint64_t> tags;
  std::vector<double> coord;
  std::vector<std::uint64_t> triNodes;
};

/// Called with a finished result while Gmsh's model still stands, so that a program can hand it
/// over before the model is taken down (and need not wait for that); never for a failure.
using SurfaceDelivery = void (*)(const SurfaceResult& result);

/// Meshes job.face in this process; returns result.code.
int meshSurfaceHere(const SurfaceJob& job, SurfaceResult& result, SurfaceDelivery deliver = nullptr);

/// The job and the result on a file descriptor, one layout for both directions. A job is read
/// only when every id it names is one of its points.
bool writeSurfaceJob(int fd, const SurfaceJob& job);
bool readSurfaceJob(int fd, SurfaceJob& job);
bool writeSurfaceResult(int fd, const SurfaceResult& result);

/// Tells a program between jobs that it is kept waiting: it ends by itself should no job come
/// within kSurfaceProgramWaitSeconds.
bool writeSurfaceRest(int fd);
/// What comes next on fd: a job (read into job), a rest, or neither (the end, or what is no
/// message).
enum class SurfaceMessage { kJob, kRest, kNone };
SurfaceMessage readSurfaceMessage(int fd, SurfaceJob& job);
bool readSurfaceResult(int fd, SurfaceResult& result);

/// The surface program beside the running one; empty when there is none.
std::filesystem::path surfaceProgram();

/// The surface programs of one face stage: started together (they load while the stage
/// prepares its faces), lent to one face at a time and ended with the stage. A program that
/// fails a job is ended and replaced by a new one when next asked for. Programs that are kept
/// do not end with the stage: they wait (a few minutes at most) for the next stage of this
/// process that keeps its programs, which takes them rather than starting and loading new ones.
class SurfacePrograms {
public:
  SurfacePrograms(const std::filesystem::path& program, std::size_t count, bool kept = false);
  ~SurfacePrograms();
  SurfacePrograms(const SurfacePrograms&) = delete;
  SurfacePrograms& operator=(const SurfacePrograms&) = delete;

  /// Meshes the job in one of the programs; false (with why) when no program could be run or
  /// the program died or gave no readable answer.
  bool mesh(const SurfaceJob& job, SurfaceResult& result, std::string& why);

  /// Programs of this process waiting for a stage, of any program file.
  static std::size_t waitingCount();
  /// Ends the programs of this process waiting for a stage (a process's end ends them too).
  static void endWaiting();

private:
  struct Running {
    pid_t pid = 0;
    int fd = -1;
  };
  bool start(Running& running, std::string& why);
  /// Ends a program (killed first when asked) and returns its wait status.
  static int end(Running& running, bool kill);
  struct Waiting;
  static std::vector<Waiting>& waiting();
  std::filesystem::path program_;
  bool kept_ = false;
  std::mutex lock_;
  std::vector<Running> idle_;
};

/// How long a kept program waits for its next job before it ends by itself, and how long a
/// stage takes one that has waited (less, so that none ends as it is handed a job).
constexpr int kSurfaceProgramWaitSeconds = 600;
constexpr int kSurfaceProgramTakenSeconds = 300;

}  // namespace kv::meshkit
