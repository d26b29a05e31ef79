// The same annulus and target size as the block-mesher benchmark, meshed by Gmsh's command line
// (Debian's gmsh, installed by `./build.sh bench`), with both rates and their ratio. Skipped
// when gmsh is not on the PATH.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "model/mesh/block_triangulator.h"

// Meshes one annulus twice, in process with TriangulateBlock and by a spawned gmsh, and reports
// triangles per second for both. The spacing h comes from the requested triangle count and sets
// both meshes, so the two rates are comparable. The geometry goes to gmsh as a script in a
// temporary folder, and the mesh file it leaves there is read back for its count. The declaration
// below hands this process's environment to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program found on the PATH with the arguments, without a shell; its exit status or -1.
int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the strings' own storage, so the arguments must stay unchanged until the
  // spawn has returned.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A program ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Triangles (element type 2) of a mesh file in Gmsh's version-2 text format.
long CountTriangles(const fs::path& mesh) {
  std::ifstream in(mesh);
  std::string line;
  while (std::getline(in, line) && line != "$Elements") {
  }
  long count = 0, triangles = 0;
  if (!(in >> count)) return 0;
  // Skipping white space first takes the line end left behind by reading the count; without it the
  // first line read would be empty.
  for (long i = 0; i < count && std::getline(in >> std::ws, line); ++i) {
    long number = 0, type = 0;
    // A line "3 2 2 1 1 5 6 7" is element 3 of type 2 and counts.
    if (std::sscanf(line.c_str(), "%ld %ld", &number, &type) == 2 && type == 2) ++triangles;
  }
  return triangles;
}

void WriteAnnulusGeometry(const fs::path& file, double h) {
  std::ofstream geo(file);
  geo << "SetFactory(\"OpenCASCADE\");\n"
      << "Disk(1) = {0, 0, 0, 1.0};\nDisk(2) = {0, 0, 0, 0.5};\n"
      << "BooleanDifference{ Surface{1}; Delete; }{ Surface{2}; Delete; }\n"
      << "Mesh.MeshSizeMin = " << h << ";\nMesh.MeshSizeMax = " << h << ";\n"
      << "Mesh.Algorithm = 5;\n";  // Delaunay
}

void BM_GmshAnnulus(benchmark::State& state) {
  const double area = std::numbers::pi * (1.0 - 0.25);
  // For 10000 triangles h is about 0.0222, which puts 283 points on the outer ring and 142 on the
  // hole.
  const double h = std::sqrt(2.1 * area / static_cast<double>(state.range(0)));
  const fs::path folder = fs::temp_directory_path() / ("kelvane-gmsh-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path geo = folder / "annulus.geo";
  const fs::path msh = folder / "annulus.msh";
  WriteAnnulusGeometry(geo, h);

  // Our own rate at the same size, for the ratio.
  std::vector<ModelSpace::BlockPoint> points;
  std::vector<int> rings;
  for (const double r : {1.0, 0.5}) {
    const int n = static_cast<int>(std::ceil(2 * std::numbers::pi * r / h));
    for (int k = 0; k < n; ++k) {
      // The negative sign runs the hole clockwise, against the counterclockwise outer ring.
      const double t = (r == 1.0 ? 1 : -1) * 2 * std::numbers::pi * k / n;
      points.push_back({r * std::cos(t), r * std::sin(t)});
    }
    rings.push_back(n);
  }
  const auto ownStart = std::chrono::steady_clock::now();
  const std::size_t ownTriangles = ModelSpace::TriangulateBlock(points, rings).triangles.size();
  const double ownSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ownStart).count();

  long triangles = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = RunProgram({"gmsh", "-2", "-format", "msh2", "-o", msh.string(), geo.string()});
    // Covers the whole process: start-up, reading the script, meshing and writing the file.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError("gmsh is not available (./build.sh bench installs it)");
      break;
    }
    triangles = CountTriangles(msh);
  }
  fs::remove_all(folder);
  // Leaves without counters after a skipped run or an empty mesh, and keeps the divisions below
  // from a zero divisor.
  if (triangles == 0 || seconds <= 0) return;
  const double gmshRate = static_cast<double>(triangles) / seconds;
  const double ownRate = static_cast<double>(ownTriangles) / ownSeconds;
  state.counters["gmsh_triangles"] = static_cast<double>(triangles);
  state.counters["gmsh_triangles/s"] = gmshRate;
  state.counters["kelvane_triangles/s"] = ownRate;
  state.counters["kelvane/gmsh"] = ownRate / gmshRate;
}
BENCHMARK(BM_GmshAnnulus)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
