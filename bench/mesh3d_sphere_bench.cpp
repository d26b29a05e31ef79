// A sphere (radius 30 mm) inside a box (200 mm), meshed through the three stages at one uniform
// spacing chosen for the target number of tetrahedra: wall time and peak memory per stage,
// the tetrahedron count and the smallest dihedral angle. When Gmsh's command line is on the
// PATH (./build.sh bench installs it) the same geometry and size are meshed by it too, with
// HXT on eight threads (`gmsh -3 -algo hxt -nt 8`), its time (the whole process), count and
// smallest dihedral angle beside ours.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"
#include "mesh3d/region_mesher.h"

// Writes a box and a sphere to a STEP file, imports it into a fresh model and runs the edge, face
// and volume stages in turn, timing each and noting the memory peak after it. It then walks the
// tetrahedra for their smallest dihedral angle. Afterwards the same shapes go to gmsh as a script,
// and its mesh file is parsed and measured with the same angle function, so both angles are
// comparable. Both meshers take their size from one h, and a temporary folder holds the files
// until the end.
extern char** environ;

namespace {

namespace fs = std::filesystem;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Linux gives ru_maxrss in kilobytes, hence the division. It is the high-water mark of the process
// and never falls, so a later stage's figure includes the peaks of the earlier ones.
double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

using P = std::array<double, 3>;

/// The smallest dihedral angle (degrees) of a tetrahedron.
double MinDihedral(const P& a, const P& b, const P& c, const P& d) {
  const P v[4] = {a, b, c, d};
  auto sub = [](const P& x, const P& y) { return P{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
  auto cross = [](const P& x, const P& y) { return P{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]}; };
  auto dot = [](const P& x, const P& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  double best = 180;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      // Finds the two corners off the edge: for i = 0 and j = 2, k becomes 1 and l becomes 3.
      int k = 0, l = 0;
      for (int m = 0, n = 0; m < 4; ++m)
        if (m != i && m != j) (n++ == 0 ? k : l) = m;
      // The edge (i, j); the faces (i, j, k) and (i, j, l).
      const P e = sub(v[j], v[i]);
      // Both normals are taken from the same edge vector, so the angle between them is the inner
      // dihedral angle and not its supplement. The corner tetrahedron with unit legs gives 54.7
      // degrees as its smallest.
      const P n1 = cross(e, sub(v[k], v[i])), n2 = cross(e, sub(v[l], v[i]));
      // Rounding can carry the cosine just past 1, where acos gives NaN, hence the clamp in the
      // next step.
      const double c = dot(n1, n2) / std::sqrt(dot(n1, n1) * dot(n2, n2));
      best = std::min(best, std::acos(std::clamp(c, -1.0, 1.0)) * 180 / std::numbers::pi);
    }
  return best;
}

// Starts a program found on the PATH without a shell, with its standard output discarded, and
// waits for it to end. Gives its exit status, or -1 when it can't be started or waited for, or is
// ended by a signal.
int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Tetrahedra and their smallest dihedral angle in a mesh file of Gmsh's version-2 text form.
std::pair<long, double> ReadGmshTetrahedra(const fs::path& mesh) {
  std::ifstream in(mesh);
  std::string line;
  while (std::getline(in, line) && line != "$Nodes") {
  }
  long count = 0;
  if (!(in >> count)) return {0, 0};
  std::vector<P> nodes;
  std::vector<long> tag;
  for (long i = 0; i < count; ++i) {
    long t = 0;
    P p{};
    if (!(in >> t >> p[0] >> p[1] >> p[2])) return {0, 0};
    // Nodes are stored at their own tag, since tags may have gaps: tag 5 as the first node makes
    // six entries, of which 0 to 4 stay zero.
    if (t >= static_cast<long>(nodes.size())) nodes.resize(static_cast<std::size_t>(t) + 1);
    nodes[static_cast<std::size_t>(t)] = p;
  }
  while (std::getline(in, line) && line != "$Elements") {
  }
  if (!(in >> count)) return {0, 0};
  long tets = 0;
  double worst = 180;
  for (long i = 0; i < count && std::getline(in >> std::ws, line); ++i) {
    long number = 0, type = 0, ntags = 0;
    // Type 4 is the four-node tetrahedron; points, lines and triangles in the same section are
    // passed over.
    if (std::sscanf(line.c_str(), "%ld %ld %ld", &number, &type, &ntags) != 3 || type != 4) continue;
    std::vector<long> f;
    long x = 0;
    const char* s = line.c_str();
    int used = 0;
    // %n gives the characters consumed, which moves s on to the next number until none is left.
    while (std::sscanf(s, "%ld%n", &x, &used) == 1) {
      f.push_back(x);
      s += used;
    }
    if (f.size() < 4) continue;
    // The nodes are the last four numbers however many tags precede them: "7 4 2 1 1 11 12 13 14"
    // has nine numbers, so o is 5 and the nodes are 11 to 14.
    const std::size_t o = f.size() - 4;
    worst = std::min(worst, MinDihedral(nodes[static_cast<std::size_t>(f[o])], nodes[static_cast<std::size_t>(f[o + 1])],
                                        nodes[static_cast<std::size_t>(f[o + 2])], nodes[static_cast<std::size_t>(f[o + 3])]));
    ++tets;
  }
  return {tets, worst};
}

void BM_SphereInBox(benchmark::State& state) {
  const double target = static_cast<double>(state.range(0));
  const double volume = 200.0 * 200 * 200;
  // About one tetrahedron per 0.22 h^3 at a uniform size h (millimetres).
  const double h = std::cbrt(volume / (0.22 * target));
  const fs::path folder = fs::temp_directory_path() / ("kv-bench-sphere-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string step = (folder / "sphere.step").string();
  {
    kv::geom3d::C3dModel writer;
    writer.addItem(kv::kernel::makeBox({-100, -100, -100}, 200, 200, 200), kv::kernel::kProgramItemName);
    writer.addItem(kv::kernel::makeSphere({0, 0, 0}, 30), kv::kernel::kProgramItemName);
    writer.writeStep(step);
  }
  double edges = 0, faces = 0, volumes = 0, subdivision = 0, mbEdges = 0, mbFaces = 0, mbVolumes = 0, worst = 180;
  std::size_t blocks = 0;
  std::uint64_t tets = 0;
  int result = 0;
  for (auto _ : state) {
    kv::geom3d::Model model;
    kv::mesh3d::installMeshers(model);
    std::string message;
    if (!model.kernel().importStep(step, model, &message)) {
      state.SkipWithError(message.c_str());
      break;
    }
    // The spacing is set in metres, so 7.14 mm becomes 0.00714.
    for (auto* v : model.userModel().vertices()) v->setSpacing(h * 0.001, true);
    // The region subdivision runs inside the volume step; its share is timed on its own.
    auto pass = model.stages.regionPass;
    // The wrapper calls the pass it replaces and adds up its time. It holds pass by reference, so
    // it must not run after this iteration.
    model.stages.regionPass = [&](kv::geom3d::Model& m) {
      const auto start = std::chrono::steady_clock::now();
      pass(m);
      subdivision += Since(start);
    };
    model.clearMesh();
    auto t0 = std::chrono::steady_clock::now();
    model.mesh(1);
    edges += Since(t0);
    mbEdges = PeakMegabytes();
    t0 = std::chrono::steady_clock::now();
    result = model.mesh(2);
    faces += Since(t0);
    mbFaces = PeakMegabytes();
    t0 = std::chrono::steady_clock::now();
    // Volumes are meshed only if the faces succeeded; otherwise the face stage's code is what the
    // result counter shows.
    if (result == 0) result = model.mesh(3);
    volumes += Since(t0);
    mbVolumes = PeakMegabytes();
    tets = model.elementCount();
    blocks = model.hyperModel().entities<3>().size();
    for (auto* r : model.hyperModel().entities<3>())
      for (auto c = r->mesh.cellsBegin(); c != r->mesh.cells_end(); ++c) {
        // Cells with a negative index at vertex 3 are left out of the angle.
        if (c->vertex(3)->index < 0) continue;
        P p[4];
        for (int k = 0; k < 4; ++k) p[k] = {c->vertex(k)->node->x, c->vertex(k)->node->y, c->vertex(k)->node->z};
        worst = std::min(worst, MinDihedral(p[0], p[1], p[2], p[3]));
      }
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["size_mm"] = h;
  state.counters["result"] = result;
  state.counters["tets"] = static_cast<double>(tets);
  state.counters["edges_s"] = edges / n;
  state.counters["faces_s"] = faces / n;
  state.counters["volumes_s"] = volumes / n;
  // Already contained in volumes_s, so it is not added to the total.
  state.counters["of_it_subdivision_s"] = subdivision / n;
  state.counters["of_it_tetrahedra_s"] = (volumes - subdivision) / n;
  state.counters["hyper_volumes"] = static_cast<double>(blocks);
  state.counters["total_s"] = (edges + faces + volumes) / n;
  state.counters["peak_MB_edges"] = mbEdges;
  state.counters["peak_MB_faces"] = mbFaces;
  state.counters["peak_MB_volumes"] = mbVolumes;
  state.counters["min_dihedral_deg"] = worst;
  state.counters["tets_per_s"] = static_cast<double>(tets) * n / std::max(edges + faces + volumes, 1e-9);

  // Gmsh's command line on the same geometry and size.
  const fs::path geo = folder / "sphere.geo", msh = folder / "sphere.msh";
  {
    // The inner scope closes the stream, so the script is complete on disk before gmsh opens it.
    // The fragments operation makes box and sphere share their common surface, and equal minimum
    // and maximum sizes hold the spacing at h.
    std::ofstream g(geo);
    g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {-100, -100, -100, 200, 200, 200};\nSphere(2) = {0, 0, 0, 30};\n"
      << "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
      << "Mesh.MeshSizeMin = " << h << ";\nMesh.MeshSizeMax = " << h << ";\n";
  }
  const auto t0 = std::chrono::steady_clock::now();
  // Runs once, outside the benchmark loop, so its time does not enter the benchmark's own.
  const int code = RunProgram({"gmsh", "-3", "-algo", "hxt", "-nt", "8", geo.string(), "-format", "msh2", "-o", msh.string()});
  const double gmshTime = Since(t0);
  // Without a successful gmsh run its counters are simply absent, and our own figures still stand.
  if (code == 0) {
    const auto [gmshTets, gmshWorst] = ReadGmshTetrahedra(msh);
    state.counters["gmsh_hxt_nt8_s"] = gmshTime;
    state.counters["gmsh_tets"] = static_cast<double>(gmshTets);
    state.counters["gmsh_min_dihedral_deg"] = gmshWorst;
    state.counters["gmsh_tets_per_s"] = static_cast<double>(gmshTets) / gmshTime;
    // Below 1 means ours took less time: 20 s against 40 s gives 0.5.
    state.counters["time_ratio_ours_to_gmsh_hxt"] = (edges + faces + volumes) / n / gmshTime;
  }
  fs::remove_all(folder);
}

BENCHMARK(BM_SphereInBox)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
