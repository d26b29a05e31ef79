// Whole-process solves: `KelvaneFennic -batch` on the coaxial capacitor refined to about 1.6 M
// unknowns and on the skin-effect wire refined to about 0.35 M, each run as a process of its own
// on 1, 2, 4, 8 and all allowed cores (its CPU affinity, which oneTBB takes for its thread
// count), from the start of the process to its exit: reading the model and labels, assembly,
// the equation solve, post-processing and writing the results file. Each run is repeated
// (KV_BENCH_REPEATS, default 3) on the cores that were idlest just before it; the table gives
// the shortest and the median wall time, the processor time and the speed-up against one core,
// and whether the results file is the same byte for byte (its time stamp aside) on every core
// count. KV_BENCH_BASELINE names another KelvaneFennic (an older build) that is timed the same
// way, run for run beside ours (the two taking turns at going first), for a comparison on a
// busy machine.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "batch_runs.h"
#include "bench_support.h"
#include "examples/generator/examples.h"

namespace {

namespace fs = std::filesystem;
using batch_runs::AllowedCpus;
using batch_runs::IdlestCpus;
using batch_runs::Median;
using batch_runs::Run;
using batch_runs::RunBatch;

/// The results file without its time stamp (bytes 6 to 9).
std::string ResultsBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 10) std::fill_n(bytes.begin() + 6, 4, '\0');
  return bytes;
}

struct Case {
  const char* example;
  float spacingScale;
  const char* title;
};

constexpr Case kCases[] = {
    {"coaxial_capacitor", 0.0385f, "coaxial capacitor"},
    {"skin_effect_wire", 0.1f, "skin-effect wire (AC)"},
};

void BM_WholeProcessSolve(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const fs::path folder = fs::temp_directory_path() / ("kelvane-whole-" + std::to_string(::getpid()));
  std::vector<kv::examples::WrittenExample> written;
  const std::string error = kv::examples::WriteExamples(folder, &written, c.example, c.spacingScale);
  if (!error.empty() || written.empty()) {
    state.SkipWithError(("examples not written: " + error).c_str());
    return;
  }
  const fs::path problem = written.front().problem;
  const fs::path results = kv::examples::ResultsPath(folder, *written.front().example);
  const char* repeatsText = std::getenv("KV_BENCH_REPEATS");
  const int repeats = std::max(1, repeatsText ? std::atoi(repeatsText) : 3);
  std::vector<std::string> programs{KELVANE_FENNIC};
  if (const char* baseline = std::getenv("KV_BENCH_BASELINE"); baseline && *baseline) programs.emplace_back(baseline);

  const std::vector<int> allowed = AllowedCpus();
  std::vector<std::size_t> counts{1, 2, 4, 8};
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](std::size_t n) { return n >= allowed.size(); }), counts.end());
  counts.push_back(allowed.size());

  // [program][count]: the runs' wall and processor times.
  std::vector<std::vector<std::vector<double>>> wall(programs.size(), std::vector<std::vector<double>>(counts.size()));
  std::vector<std::vector<std::vector<double>>> cpu = wall;
  bool identical = true, failed = false;
  std::string first;
  for (auto _ : state) {
    for (int r = 0; r < repeats; ++r)
      for (std::size_t k = 0; k < counts.size(); ++k)
        for (std::size_t q = 0; q < programs.size(); ++q) {
          // The programs take turns at going first: a run right after another on the same
          // files is a few per cent faster, which would flatter whichever always came second.
          const std::size_t p = (q + static_cast<std::size_t>(r)) % programs.size();
          const Run run = RunBatch(programs[p], problem, IdlestCpus(allowed, counts[k]), folder);
          if (!run.ok) failed = true;
          wall[p][k].push_back(run.wall);
          cpu[p][k].push_back(run.processor);
          if (p == 0) {
            const std::string bytes = ResultsBytes(results);
            if (first.empty()) first = bytes;
            else if (bytes != first) identical = false;
          }
        }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (failed) {
    state.SkipWithError("a batch run failed");
    return;
  }

  std::printf("\nWhole process, %s, %d mesh nodes (%d runs each, machine shared: compare speed-ups)\n", c.title,
              written.front().meshNodes, repeats);
  std::printf("  %-10s %7s %10s %10s %10s %9s %9s\n", "program", "cores", "min s", "median s", "cpu s", "speed-up", "median");
  for (std::size_t p = 0; p < programs.size(); ++p)
    for (std::size_t k = 0; k < counts.size(); ++k) {
      const double least = *std::min_element(wall[p][k].begin(), wall[p][k].end());
      const double one = *std::min_element(wall[p][0].begin(), wall[p][0].end());
      std::printf("  %-10s %7zu %10.2f %10.2f %10.2f %8.2fx %8.2fx\n", p == 0 ? "ours" : "baseline", counts[k], least,
                  Median(wall[p][k]), Median(cpu[p][k]), one / least, Median(wall[p][0]) / Median(wall[p][k]));
      const std::string suffix = (p == 0 ? "" : "_baseline") + std::string("_") + std::to_string(counts[k]);
      state.counters["wall_s" + suffix] = least;
    }
  if (programs.size() > 1)
    for (std::size_t k = 0; k < counts.size(); ++k)
      std::printf("  %zu cores: ours / baseline %.2f (shortest runs), %.2f (medians)\n", counts[k],
                  *std::min_element(wall[0][k].begin(), wall[0][k].end()) / *std::min_element(wall[1][k].begin(), wall[1][k].end()),
                  Median(wall[0][k]) / Median(wall[1][k]));
  std::printf("  results file the same bytes on every core count: %s\n", identical ? "yes" : "NO");
  std::fflush(stdout);
  state.counters["mesh_nodes"] = written.front().meshNodes;
  state.counters["identical"] = identical ? 1 : 0;
}
BENCHMARK(BM_WholeProcessSolve)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
