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

#include "bench_support.h"
#include "model/mesh/block_triangulator.h"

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

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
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
  struct Reference {
    const char* quality = "";
    double triangles = 0;
    std::vector<double> wall;
    double peak = 0;
    bool ok = true;
  };
  Reference references[2];
  references[0].quality = "q30";
  references[1].quality = "q26";
  // Triangle's own counts, from runs that write their elements (not timed).
  for (Reference& r : references) {
    const fs::path copy = folder / (std::string("count_") + r.quality + ".poly");
    fs::copy_file(poly, copy, fs::copy_options::overwrite_existing);
    r.ok = RunProgram({"triangle", std::string("-p") + r.quality + bound + "NPIQ", copy.string()}).status == 0;
    std::ifstream ele(folder / (std::string("count_") + r.quality + ".ele"));
    if (!(ele >> r.triangles)) r.ok = false;
  }
  std::vector<double> ownWalls;
  double ownProcessPeak = 0;
  bool ownOk = true;
  for (auto _ : state)
    for (int k = 0; k < repeats; ++k) {
      const ChildRun own = RunProgram({KELVANE_MESH_POLY, poly.string()});
      ownOk = ownOk && own.status == 0;
      ownWalls.push_back(own.wall);
      ownProcessPeak = std::max(ownProcessPeak, own.peakMiB);
      for (Reference& r : references) {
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
  for (const Reference& r : references) {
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

}  // namespace
