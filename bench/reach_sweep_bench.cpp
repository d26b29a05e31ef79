// The reach sweeps of large block factors as the interface iteration's products run them: 377
// planar grids of 64 x 64 nodes with diagonals, ordered by dissection of their positions, each
// loaded on its border nodes and swept on their reach (SolveFactorOnReach), all blocks one
// after another on one thread, the factors together far larger than the cache.
// BM_ReachSweeps/0 sweeps the factor's rows, /1 the packed reach (PackReach).
// Counters: milliseconds per pass over all blocks, shortest and median; reach entries.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "solvers/common/factor/factor.h"
#include "solvers/common/testing/grid_block.h"

namespace {

using namespace SolverSpace;

constexpr int kSide = 64;
constexpr int kBlocks = 377;

/// A grid block's factor, its reach from the border nodes, and the load there; the packed
/// reach kept aside while the rows are swept.
struct ReachBlock {
  SolverBlock block;
  SparseFactor packed;
  std::vector<std::int32_t> loaded;  ///< positions of the border nodes
  std::size_t entries = 0;

  explicit ReachBlock(unsigned seed) {
    solver_testing::FillGridBlock(block, kSide, kSide, seed, 0.0, [](int, int, double) {});
    // The border nodes coupled to the ring, so that the factorisation marks and packs their
    // reach as it does a mesh block's.
    for (int i = 0; i < kSide * kSide; ++i) {
      const int x = i % kSide, y = i / kSide;
      if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
        block.boundaryInner.push_back({1.0, static_cast<std::int32_t>(block.boundaryInner.size()), i});
    }
    FactorBlockInterior(block);
    WaitBlockFactor(block);
    const SparseFactor& f = block.factor;
    for (const BoundaryInnerCoupling& r : block.boundaryInner) loaded.push_back(r.inner);
    for (const std::int32_t k : f.reach) entries += static_cast<std::size_t>(f.rowStart[k + 1] - f.rowStart[k]);
  }

  /// Moves the packed reach into the factor (or out of it).
  void UsePacked(bool use) {
    SparseFactor& f = block.factor;
    if (use != f.reachPanels.empty()) return;
    f.reachPanels.swap(packed.reachPanels);
    f.reachValue.swap(packed.reachValue);
    f.reachTarget.swap(packed.reachTarget);
  }
};

std::vector<std::unique_ptr<ReachBlock>>& Blocks() {
  static auto blocks = [] {
    std::vector<std::unique_ptr<ReachBlock>> b;
    for (int i = 0; i < kBlocks; ++i) b.push_back(std::make_unique<ReachBlock>(static_cast<unsigned>(11 + i)));
    return b;
  }();
  return blocks;
}

void BM_ReachSweeps(benchmark::State& state) {
  auto& blocks = Blocks();
  const bool packed = state.range(0) != 0;
  std::size_t entries = 0;
  for (const auto& b : blocks) {
    b->UsePacked(packed);
    entries += b->entries;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& b : blocks) {
      SparseFactor& f = b->block.factor;
      double* x = f.scratch.data();
      for (const std::int32_t k : f.reach) x[k] = 0;
      for (std::size_t j = 0; j < b->loaded.size(); ++j) x[b->loaded[j]] = std::sin(1.0 + static_cast<double>(j));
      SolveFactorOnReach(f, x);
      benchmark::DoNotOptimize(x);
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(t);
    times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["best_ms"] = times.front() * 1e3;
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
  }
  state.counters["entries"] = static_cast<double>(entries);
}

}  // namespace

BENCHMARK(BM_ReachSweeps)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
