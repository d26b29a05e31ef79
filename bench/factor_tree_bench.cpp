// The substitutions of a sparse factor of the vertex system's kind and size: a planar grid of
// 124 x 124 nodes with diagonals (about 15 000 nodes), ordered by dissection of its positions.
// BM_FactorSubstitutions/0 runs the sweeps (SolveFactorOn, what one thread takes), /T the tree's
// substitutions (SolveFactorOnTree) on T threads. Every solve follows a pass over 64 MB on the
// same threads, which takes the factor out of the cache as the iteration step's products do.
// The time is that of the solves alone; counters: microseconds per solve, shortest and median.

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "solvers/common/factor/factor.h"
#include "solvers/common/testing/grid_block.h"

namespace {

using namespace SolverSpace;

/// The grid's interior factor and its tree.
struct GridFactor {
  SolverBlock block;
  FactorTree tree;

  explicit GridFactor(int side) {
    solver_testing::FillGridBlock(block, side, side, 7, 0.0, [](int, int, double) {});
    FactorBlockInterior(block);
    WaitBlockFactor(block);
    tree = MakeFactorTree(block.factor);
  }
};

const GridFactor& Grid() {
  static const auto grid = std::make_unique<GridFactor>(124);
  return *grid;
}

void BM_FactorSubstitutions(benchmark::State& state) {
  const GridFactor& g = Grid();
  const SparseFactor& f = g.block.factor;
  const int threads = static_cast<int>(state.range(0));
  if (threads > 0 && g.tree.Empty()) {
    state.SkipWithError("the factor has no tree");
    return;
  }
  const std::size_t n = f.Size();
  std::vector<double> b(n), x(n), forward(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
  std::vector<double> other((std::size_t{64} << 20) / sizeof(double), 1.0);
  std::vector<double> times;
  tbb::task_arena arena(std::max(1, threads));
  arena.execute([&] {
    for (auto _ : state) {
      tbb::parallel_for(std::size_t{0}, other.size(), std::size_t{4096}, [&](std::size_t i) { other[i] += 1; });
      x = b;
      const auto start = std::chrono::steady_clock::now();
      if (threads == 0) SolveFactorOn(f, x.data());
      else SolveFactorOnTree(f, g.tree, x.data(), forward.data());
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(t);
      times.push_back(t);
      benchmark::DoNotOptimize(x.data());
    }
  });
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["best_us"] = times.front() * 1e6;
    state.counters["median_us"] = times[times.size() / 2] * 1e6;
  }
  state.counters["entries"] = static_cast<double>(f.rowValue.size());
}

}  // namespace

BENCHMARK(BM_FactorSubstitutions)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);
