// The block mesher against Shewchuk's Triangle on the same annulus boundary and about the same
// number of triangles (an area bound chosen to match), at about 10^5, 10^6 and 3 x 10^6
// triangles. Both are timed the same way, as whole processes started and waited for from here:
// kelvane-mesh-poly reading the .poly file, meshing and writing nothing, and `triangle` on the
// same file writing nothing (-NEPIQ), the two run in turn (KV_BENCH_REPEATS times each,
// default 3) and the medians compared. Each rate is a program's own triangle count over its
// own wall time (Triangle's count read once from a run that writes its elements). Triangle
// runs with its 30 degree bound (-q30, the reference the goal was set with) and with 26 degrees
// (-q26, the smallest angle our mesher keeps); the smallest angle of our mesh is given beside.
// Our mesher's call inside this process is timed too, with its peak memory.
// Triangle is installed by ./build.sh bench (Debian's triangle-bin, non-free). Without a
// `triangle` program on the PATH the rates are compared with the figures recorded when the
// goal was set (Triangle 1.22e6 triangles/s at 10^6 on one core as a whole process, 130 MiB),
// and the label says so.
//
// BM_ModelMeshBesideTriangle compares the mesh a user gets, the model's whole meshing (the
// coaxial capacitor's three circles drawn, both rings labelled, cut into pieces, triangulated
// and smoothed, as ModelBuilder::Mesh does), with Triangle on the same geometry: the three
// circles through the very boundary nodes our meshing put on them, the inner disk a hole, and
// each ring given an area bound that makes Triangle's count about ours in that ring. Our side
// is timed in this process from the first circle drawn to the mesh done, on all allowed cores
// or on one thread (second argument), through the builder or the window's "Mesh labelled"
// command (third argument); Triangle as a whole process reading the .poly file and
// writing nothing. The runs alternate, KV_BENCH_REPEATS of each (default 3), medians compared.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <map>

#include "batch_runs.h"
#include "bench_support.h"
#include "core/progress/messages.h"
#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/block_triangulator.h"
#include "model/mesh/mesh_commands.h"
#include "model/records/area_cache.h"
#include "model/records/model_records.h"
#include "model/services/model_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ModelSpace::BlockPoint;

struct ChildRun {
  int status = -1;         ///< exit status; -1 when the program could not be run
  double wall = 0;         ///< seconds
  double processor = 0;    ///< user and system seconds of the child
  double peakMiB = 0;      ///< the child's peak resident memory
};

// The peak resident size of a running process in MiB (VmHWM of its own address space, which
// starts afresh with its program); 0 once it has ended.
double ChildPeakMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Runs a program found on the PATH without a shell, its output to /dev/null; its peak memory
// is read every few milliseconds while it runs.
ChildRun RunProgram(const std::vector<std::string>& arguments) {
  ChildRun run;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return run;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done < 0) return run;
    if (done == pid) break;
    run.peakMiB = std::max(run.peakMiB, ChildPeakMiB(pid));
    ::usleep(2000);
  }
  run.wall = Seconds(start, std::chrono::steady_clock::now());
  run.processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using batch_runs::Median;

/// Triangle at one quality bound: its triangle count and its timed runs.
struct TriangleReference {
  const char* quality = "";
  double triangles = 0;
  std::vector<double> wall;
  double peak = 0;
  bool ok = true;
};

/// Triangle's count at that quality and area switch (a bound, or "a" for the poly file's own
/// regional bounds), from a run on a copy of the poly file that writes its elements.
TriangleReference CountedReference(const fs::path& folder, const fs::path& poly, const char* quality, const std::string& area) {
  TriangleReference r;
  r.quality = quality;
  const fs::path copy = folder / (std::string("count_") + quality + ".poly");
  fs::copy_file(poly, copy, fs::copy_options::overwrite_existing);
  r.ok = RunProgram({"triangle", std::string("-p") + quality + area + "NPIQ", copy.string()}).status == 0;
  std::ifstream ele(folder / (std::string("count_") + quality + ".ele"));
  if (!(ele >> r.triangles)) r.ok = false;
  return r;
}

double ProcessorSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The block mesher's annulus (rings of radius 1 and 0.5, one spacing) and its boundary as a
// planar straight line graph with a hole point for Triangle.
void Annulus(double triangles, std::vector<BlockPoint>& points, std::vector<int>& rings, const fs::path& poly) {
  const double h = std::sqrt(2.1 * std::numbers::pi * 0.75 / triangles);
  for (const double r : {1.0, 0.5}) {
    const int n = static_cast<int>(std::ceil(2 * std::numbers::pi * r / h));
    for (int k = 0; k < n; ++k) {
      const double t = (r == 1.0 ? 1 : -1) * 2 * std::numbers::pi * k / n;
      points.push_back({r * std::cos(t), r * std::sin(t)});
    }
    rings.push_back(n);
  }
  std::ofstream out(poly);
  out.precision(17);
  out << points.size() << " 2 0 0\n";
  for (std::size_t k = 0; k < points.size(); ++k) out << k + 1 << ' ' << points[k].x << ' ' << points[k].y << '\n';
  out << points.size() << " 0\n";
  std::size_t start = 0, segment = 1;
  for (const int n : rings) {
    for (int k = 0; k < n; ++k) out << segment++ << ' ' << start + k + 1 << ' ' << start + (k + 1) % n + 1 << '\n';
    start += n;
  }
  out << "1\n1 0 0\n";
}

// Triangle's switches take a plain decimal number.
std::string Decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.12f", value);
  return text;
}

void BM_TriangleAnnulus(benchmark::State& state) {
  const double wanted = static_cast<double>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("kelvane-triangle-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path poly = folder / "annulus.poly";
  std::vector<BlockPoint> points;
  std::vector<int> rings;
  Annulus(wanted, points, rings, poly);

  // Our side first: one run, wall and processor time, peak memory of the run.
  ResetPeak();
  const double resident = ResidentMB();
  const double cpu0 = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  const ModelSpace::BlockMesh mesh = ModelSpace::TriangulateBlock(points, rings);
  const std::size_t ours = mesh.triangles.size();
  const double ownWall = Seconds(start, std::chrono::steady_clock::now());
  const double ownProcessor = ProcessorSeconds() - cpu0;
  const double ownPeak = PeakMB() - resident;  // what the run added to the process

  // Triangle's mesh has about 0.634 triangles per maximum area unit of the region; the bound
  // is set so that both meshes have about the same count.
  const double area = std::numbers::pi * 0.75;
  const std::string bound = "a" + Decimal(area / static_cast<double>(ours) / 0.634);
  const char* repeatsText = std::getenv("KV_BENCH_REPEATS");
  const int repeats = std::max(1, repeatsText ? std::atoi(repeatsText) : 3);
  // Triangle's own counts, from runs that write their elements (not timed).
  TriangleReference references[2] = {CountedReference(folder, poly, "q30", bound), CountedReference(folder, poly, "q26", bound)};
  std::vector<double> ownWalls;
  double ownProcessPeak = 0;
  bool ownOk = true;
  for (auto _ : state)
    for (int k = 0; k < repeats; ++k) {
      const ChildRun own = RunProgram({KELVANE_MESH_POLY, poly.string()});
      ownOk = ownOk && own.status == 0;
      ownWalls.push_back(own.wall);
      ownProcessPeak = std::max(ownProcessPeak, own.peakMiB);
      for (TriangleReference& r : references) {
        if (!r.ok) continue;
        const ChildRun run = RunProgram({"triangle", std::string("-p") + r.quality + bound + "NEPIQ", poly.string()});
        r.ok = run.status == 0;
        r.wall.push_back(run.wall);
        r.peak = std::max(r.peak, run.peakMiB);
      }
    }
  fs::remove_all(folder);

  const double ownRate = static_cast<double>(ours) / ownWall;
  const double ownProcessRate = ownOk ? static_cast<double>(ours) / Median(ownWalls) : 0;
  const double minAngle = ModelSpace::MinimumAngleDegrees(mesh, points);
  state.counters["min_angle_deg"] = minAngle;
  state.counters["kelvane_triangles"] = static_cast<double>(ours);
  state.counters["kelvane_triangles/s"] = ownRate;
  state.counters["kelvane_cpu_triangles/s"] = static_cast<double>(ours) / ownProcessor;
  state.counters["kelvane_peak_MiB"] = ownPeak;
  state.counters["kelvane_process_triangles/s"] = ownProcessRate;
  state.counters["kelvane_process_peak_MiB"] = ownProcessPeak;
  if (!references[0].ok) {
    // The figures recorded with the goal: Triangle -q30 at 10^6 triangles.
    constexpr double kRecordedRate = 1.22e6, kRecordedPeak = 130;
    state.counters["recorded_triangle/s"] = kRecordedRate;
    state.counters["kelvane/recorded"] = ownRate / kRecordedRate;
    state.counters["kelvane_process/recorded"] = ownProcessRate / kRecordedRate;
    state.counters["memory/recorded"] = ownPeak / kRecordedPeak;
    state.SetLabel("no triangle program on the PATH: against the recorded figures");
    return;
  }
  std::printf("\nMesher beside Triangle, whole processes on the same boundary (%d runs each in turn, medians)\n", repeats);
  std::printf("  %-14s %10s %9s %12s %9s %9s %8s\n", "program", "triangles", "wall s", "triangles/s", "peak MiB", "min angle", "ours/it");
  std::printf("  %-14s %10zu %9.3f %12.0f %9.0f %9.1f %8s\n", "kelvane", ours, Median(ownWalls), ownProcessRate, ownProcessPeak, minAngle, "");
  for (const TriangleReference& r : references) {
    if (!r.ok) continue;
    const double rate = r.triangles / Median(r.wall);
    std::printf("  %-14s %10.0f %9.3f %12.0f %9.0f %9s %8.2f\n", (std::string("triangle -") + r.quality).c_str(), r.triangles,
                Median(r.wall), rate, r.peak, r.quality + 1, ownProcessRate / rate);
    state.counters[std::string("triangle_") + r.quality + "_triangles/s"] = rate;
    state.counters[std::string("kelvane_process/triangle_") + r.quality] = ownProcessRate / rate;
    state.counters[std::string("triangle_") + r.quality + "_peak_MiB"] = r.peak;
  }
  std::fflush(stdout);
}
BENCHMARK(BM_TriangleAnnulus)->Arg(100000)->Arg(1000000)->Arg(3000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The coaxial capacitor's rings: radii and spacings in metres before the spacing scale.
constexpr double kRadii[3] = {1e-3, 3e-3, 5e-3};
constexpr float kSpacings[3] = {0.1e-3f, 0.2e-3f, 0.3e-3f};

// Draws and meshes the coax at the spacing scale, by the builder or by the "Mesh labelled"
// command as the window runs it; false (and the error) when meshing failed.
bool MeshCoax(ModelSpace::ModelBuilder& model, float scale, bool command, std::string& error) {
  model.SetSpacingScale(scale);
  for (int k = 0; k < 3; ++k) model.AddCircle(static_cast<float>(kRadii[k]), kSpacings[k]);
  model.LabelAreaAt({2e-3f, 0.5e-3f}, "inner");
  model.LabelAreaAt({4e-3f, 0.5e-3f}, "outer");
  if (!command) {
    error = model.Mesh();
    return error.empty();
  }
  try {
    ModelSpace::RunMeshCommand(model.Document(), ModelSpace::kCmdMeshLabelled, ModelSpace::AutomationContext());
  } catch (...) {
    error = "the mesh command failed";
    return false;
  }
  return true;
}

struct CoaxMesh {
  long long triangles[2] = {};   ///< in the inner and the outer ring
  double minAngle = 180;
  std::vector<BlockPoint> circle[3];  ///< the boundary nodes on each circle, by angle
};

// The triangles per ring, the smallest angle and the nodes the meshing put on the circles.
CoaxMesh ReadCoaxMesh(ModelSpace::ModelBuilder& model) {
  using namespace ModelSpace;
  CoaxMesh m;
  std::map<std::pair<float, float>, int> onCircle;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(model.Document().GetAreaPool()); a; a = ac.Next()) {
    if (!a->cache || !a->IsMeshed()) continue;
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    m.minAngle = std::min(m.minAngle, q.minAngleDegrees);
    miNodePool::Cursor nc;
    double sx = 0, sy = 0;
    int count = 0;
    for (miNode* n = nc.First(a->cache->boundaryNodes); n; n = nc.Next()) {
      sx += n->x;
      sy += n->y;
      ++count;
      const double r = std::hypot(double(n->x), double(n->y));
      for (int k = 0; k < 3; ++k)
        if (std::fabs(r - kRadii[k]) < 1e-4 * kRadii[k]) onCircle.emplace(std::pair{n->x, n->y}, k);
    }
    const double centre = count ? std::hypot(sx / count, sy / count) : 0;
    m.triangles[centre < kRadii[1] ? 0 : 1] += q.triangles;
  }
  for (const auto& [p, k] : onCircle) m.circle[k].push_back({p.first, p.second});
  for (auto& c : m.circle)
    std::sort(c.begin(), c.end(), [](const BlockPoint& a, const BlockPoint& b) { return std::atan2(a.y, a.x) < std::atan2(b.y, b.x); });
  return m;
}

// The coax as Triangle's planar straight line graph: the three circles, a hole in the inner
// disk and the two rings as regions with their area bounds.
void WriteCoaxPoly(const CoaxMesh& m, const double bound[2], const fs::path& poly) {
  std::ofstream out(poly);
  out.precision(17);
  std::size_t total = 0;
  for (const auto& c : m.circle) total += c.size();
  out << total << " 2 0 0\n";
  std::size_t id = 1;
  for (const auto& c : m.circle)
    for (const BlockPoint& p : c) out << id++ << ' ' << p.x << ' ' << p.y << '\n';
  out << total << " 0\n";
  std::size_t start = 1, segment = 1;
  for (const auto& c : m.circle) {
    for (std::size_t k = 0; k < c.size(); ++k) out << segment++ << ' ' << start + k << ' ' << start + (k + 1) % c.size() << '\n';
    start += c.size();
  }
  out << "1\n1 0 0\n";
  out << "2\n1 2e-3 0 1 " << bound[0] << "\n2 4e-3 0 2 " << bound[1] << '\n';
}

void BM_ModelMeshBesideTriangle(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 10000.0f;
  const bool oneThread = state.range(1) == 1;
  const bool command = state.range(2) == 1;
  const kv::lib::ScopedMessageSinks quiet({[](const std::string&) {}, [](const std::string&) {}, [](const std::string&) {}});
  const fs::path folder = fs::temp_directory_path() / ("kelvane-model-triangle-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path poly = folder / "coax.poly";
  const char* repeatsText = std::getenv("KV_BENCH_REPEATS");
  const int repeats = std::max(1, repeatsText ? std::atoi(repeatsText) : 3);
  const std::size_t threads = oneThread ? 1 : static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());

  // One meshing first for the counts and the boundary (not timed).
  CoaxMesh mesh;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    ModelSpace::ModelBuilder model;
    std::string error;
    if (!MeshCoax(model, scale, command, error)) {
      state.SkipWithError(error.c_str());
      fs::remove_all(folder);
      return;
    }
    mesh = ReadCoaxMesh(model);
  }
  const long long ours = mesh.triangles[0] + mesh.triangles[1];
  // The rings' areas over our triangles there, with the 0.634 triangles per area bound of
  // Triangle's meshes.
  const double areas[2] = {std::numbers::pi * (kRadii[1] * kRadii[1] - kRadii[0] * kRadii[0]),
                           std::numbers::pi * (kRadii[2] * kRadii[2] - kRadii[1] * kRadii[1])};
  double bounds[2];
  for (int k = 0; k < 2; ++k) bounds[k] = areas[k] / static_cast<double>(std::max(mesh.triangles[k], 1LL)) / 0.634;
  WriteCoaxPoly(mesh, bounds, poly);

  TriangleReference references[2] = {CountedReference(folder, poly, "q30", "a"), CountedReference(folder, poly, "q26", "a")};
  std::vector<double> ownWalls, ownProcessor;
  for (auto _ : state)
    for (int k = 0; k < repeats; ++k) {
      {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const double cpu0 = ProcessorSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        ModelSpace::ModelBuilder model;
        std::string error;
        if (!MeshCoax(model, scale, command, error)) {
          state.SkipWithError(error.c_str());
          fs::remove_all(folder);
          return;
        }
        ownWalls.push_back(Seconds(t0, std::chrono::steady_clock::now()));
        ownProcessor.push_back(ProcessorSeconds() - cpu0);
      }
      for (TriangleReference& r : references) {
        if (!r.ok) continue;
        const ChildRun run = RunProgram({"triangle", std::string("-p") + r.quality + "aNEPIQ", poly.string()});
        r.ok = run.status == 0;
        r.wall.push_back(run.wall);
      }
    }
  fs::remove_all(folder);

  const double ownRate = static_cast<double>(ours) / Median(ownWalls);
  state.counters["kelvane_triangles"] = static_cast<double>(ours);
  state.counters["kelvane_triangles/s"] = ownRate;
  state.counters["min_angle_deg"] = mesh.minAngle;
  std::printf("\nThe model's meshing of the coax (%s, spacing scale %.4f, %s) beside Triangle on its boundary (%d runs each in turn, medians)\n",
              command ? "the mesh command" : "the builder", scale, oneThread ? "one thread" : (std::to_string(threads) + " threads").c_str(), repeats);
  std::printf("  %-14s %10s %9s %9s %12s %9s %8s\n", "program", "triangles", "wall s", "cpu s", "triangles/s", "min angle", "ours/it");
  std::printf("  %-14s %10lld %9.3f %9.3f %12.0f %9.2f %8s\n", "kelvane model", ours, Median(ownWalls), Median(ownProcessor), ownRate,
              mesh.minAngle, "");
  for (const TriangleReference& r : references) {
    if (!r.ok) {
      std::printf("  triangle -%s: not run (no triangle program on the PATH)\n", r.quality);
      continue;
    }
    const double rate = r.triangles / Median(r.wall);
    std::printf("  %-14s %10.0f %9.3f %9s %12.0f %9s %8.2f\n", (std::string("triangle -") + r.quality).c_str(), r.triangles,
                Median(r.wall), "", rate, r.quality + 1, ownRate / rate);
    state.counters[std::string("triangle_") + r.quality + "_triangles/s"] = rate;
    state.counters[std::string("kelvane/triangle_") + r.quality] = ownRate / rate;
  }
  std::fflush(stdout);
}
// {spacing scale in ten-thousandths, 1 for one thread (0 all), 1 for the "Mesh labelled"
// command (0 the builder)}: 680 gives about 10^6 triangles, 390 about 3 x 10^6.
BENCHMARK(BM_ModelMeshBesideTriangle)
    ->Args({680, 0, 0})->Args({390, 0, 0})->Args({680, 1, 0})->Args({390, 1, 0})->Args({680, 0, 1})->Args({390, 0, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
