// The 2D scalar solver's numerical core on one and the same annulus (576 x 2880 cells, about
// 1.66 M nodes) cut into pieces of different sizes: small pieces as the model's own meshing
// makes them (9 x 9 cells, 162 triangles) and large ones as another writer of the mesh format
// may store them (72 x 72 cells, 10,368 triangles), on one thread and on all. The electrostatic
// coaxial problem (V = 1 inside, 0 outside). Counters: the layer pass (assembly and factors),
// the equation solve, the interface iterations, the interface unknowns and the entries of the
// block factors.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cstdio>

#include "bench_support.h"
#include "solvers/common/equations/interface_solver.h"
#include "solvers/common/equations/structured_annulus.h"

namespace {

using namespace SolverSpace;

void BM_SolverPieceSize(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const int radialCells = static_cast<int>(state.range(2)), aroundCells = 5 * radialCells;
  // A fourth argument gives the cells around of thin radial strips as tall as the annulus.
  const int around = state.range(3) > 0 ? static_cast<int>(state.range(3)) : cells;
  const int radial = state.range(3) > 0 ? radialCells : cells;
  const AnnulusShape shape{1, 3, 0, radialCells / radial, aroundCells / around, radial, around};
  double pass = 0, solve = 0;
  int iterations = 0;
  std::int64_t interface = 0, nodes = 0, fill = 0;
  for (auto _ : state) {
    SolverMesh mesh;
    AnnulusGrid grid = BuildStructuredAnnulus(mesh, shape);
    FixAnnulusBoundary(mesh, grid, false, 1.0);
    FixAnnulusBoundary(mesh, grid, true, 0.0);
    nodes = static_cast<std::int64_t>(grid.nodes.size());
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              threads > 0 ? static_cast<std::size_t>(threads) : tbb::this_task_arena::max_concurrency());
    const auto t0 = std::chrono::steady_clock::now();
    AssemblyContext ctx;
    RunLayerPass(
        mesh, ctx,
        [](const SolverBlock& b) {
          BlockCoefficients k;
          k.flags = b.flags;
          k.kx = k.ky = 1.0f;
          return k;
        },
        true);
    const auto t1 = std::chrono::steady_clock::now();
    interface = CountInterfaceUnknowns(mesh);
    fill = 0;
    for (const SolverBlock& b : mesh.blocks) fill += static_cast<std::int64_t>(b.factor.rowValue.size());
    EquationObserver quiet;
    const auto t2 = std::chrono::steady_clock::now();
    iterations = SolveLayerEquations(mesh, 1e-17, quiet);
    const auto t3 = std::chrono::steady_clock::now();
    pass = Seconds(t0, t1);
    solve = Seconds(t2, t3);
    state.SetIterationTime(pass + solve);
  }
  state.counters["pass_s"] = pass;
  state.counters["solve_s"] = solve;
  state.counters["iterations"] = iterations;
  state.counters["interface"] = static_cast<double>(interface);
  state.counters["factor_entries"] = static_cast<double>(fill);
  std::printf("pieces of %d x %d cells (%d), %lld nodes, %s: pass %.3f s, solve %.3f s, %d iterations, %lld interface, %lld factor entries\n",
              radial, around, shape.blocksRadial * shape.blocksAround, static_cast<long long>(nodes),
              threads == 1 ? "1 thread" : (threads == 0 ? "all threads" : "some threads"), pass, solve, iterations,
              static_cast<long long>(interface), static_cast<long long>(fill));
  std::fflush(stdout);
}

// {cells per piece side, threads (0 all), radial cells of the annulus, cells around of thin
// strips from the inner to the outer circle (0: square pieces)}. The strips of 576 x 9 cells
// hold 10,368 triangles, as the large square pieces do.
BENCHMARK(BM_SolverPieceSize)
    ->Args({9, 1, 576, 0})->Args({72, 1, 576, 0})->Args({9, 8, 576, 0})->Args({72, 8, 576, 0})
    ->Args({9, 1, 288, 0})->Args({72, 1, 288, 0})->Args({0, 1, 576, 9})->Args({0, 8, 576, 9})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
