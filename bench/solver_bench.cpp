// The 2D scalar solver's numerical core on a family of structured annulus meshes (about 1e4 to
// 2e6 nodes): assembly, block factorisations, edge chains, vertex system and the interface
// iteration, against CHOLMOD's supernodal Cholesky (analysis, factorisation and solve) on the
// same assembled system when SuiteSparse is installed. Two problems: the electrostatic coaxial
// annulus (V = 1 inside, 0 outside) and a magnetostatic one with iron (a chessboard of iron
// blocks of relative permeability 1000, a current in part of the inner ring, A = 0 outside).
// Counters: wall times in seconds, peak resident memory of each phase in MB, their ratios,
// the interface iterations and the largest difference of the two solutions.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "solvers/common/equations/interface_solver.h"
#include "solvers/common/equations/structured_annulus.h"

#ifdef KV_HAVE_CHOLMOD
#include <cholmod.h>
#endif

namespace {

using namespace SolverSpace;

/// CHOLMOD runs parts of its work on OpenMP threads: the one-thread runs limit those too
/// (looked up at run time, so nothing links against the OpenMP runtime directly).
[[maybe_unused]] void SetOpenMpThreads(int n) {
  using Fn = void (*)(int);
  // dlsym gives null when no loaded library exports the symbol, and the call then does nothing.
  if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) fn(n);
}
[[maybe_unused]] int OpenMpMaxThreads() {
  using Fn = int (*)();
  // A result of 0 means that no OpenMP runtime is loaded. RunProblem takes it as nothing to
  // restore.
  auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
  return fn ? fn() : 0;
}

// NR counts the blocks along the radius and NT those around. The flag chooses the materials, the
// source and the boundary values together, so all of them must be read from the same Problem.
struct Problem {
  int NR, NT;
  bool magnetic;
};

// The two 64s are the cells per block in each direction. CopyGrid and Assemble repeat them as
// literals, so a change here must be made there as well.
AnnulusShape ShapeOf(const Problem& p) { return AnnulusShape{1, 3, 0, p.NR, p.NT, 64, 64}; }

// Blocks with an odd index sum are iron. With an odd NT the pattern does not alternate across the
// seam: for NT = 3, blocks J = 2 and J = 0 of the ring I = 0 are neighbours and neither is iron.
bool Iron(const Problem& p, int I, int J) { return p.magnetic && ((I + J) % 2 == 1); }
// With I = 0 and J even the index sum is even, so a source block is never an iron one.
bool Source(const Problem& p, int I, int J) { return p.magnetic && I == 0 && J % 2 == 0; }

/// The global system of the free nodes in triplets, by the textbook P1 formulas.
struct Triplets {
  int n = 0;
  // Lower triangle only, and the same pair may occur many times; the conversion to a sparse matrix
  // adds the repeats up.
  std::vector<int> row, col;
  std::vector<double> val, rhs;
  std::vector<int> freeIndex;  // grid node -> unknown or -1
};

/// What the reference assembly needs of every grid node, copied before the mesh is released.
struct GridCopy {
  // Node k lies at ring i = k / around and position j = k % around, and radial counts the rings of
  // nodes, one more than the rings of cells.
  int radial = 0, around = 0;
  std::vector<float> x, y;
  std::vector<char> fixed;
  std::vector<double> value;
};

// Must run after Prescribe and before the solve: at that moment the work field of a fixed node
// holds its prescribed value, while after the solve the same field is read as the solution.
GridCopy CopyGrid(const AnnulusGrid& grid) {
  GridCopy g;
  g.radial = grid.radial;
  g.around = grid.around;
  const std::size_t n = grid.nodes.size();
  g.x.resize(n);
  g.y.resize(n);
  g.fixed.resize(n);
  g.value.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const NodeCore* node = grid.nodes[k];
    g.x[k] = node->x;
    g.y[k] = node->y;
    // Prescribed nodes lie on block sides (vertex and edge nodes, whose records have the marker).
    const int i = static_cast<int>(k) / grid.around, j = static_cast<int>(k) % grid.around;
    // Tests the position before the cast in the next line, which is valid for nodes on block sides
    // alone. Node (64, 5) is on a side, whereas (65, 5) is inside a block and is never cast.
    const bool chain = i % 64 == 0 || j % 64 == 0;
    g.fixed[k] = chain && static_cast<const ChainNode*>(node)->fixed;
    g.value[k] = g.fixed[k] ? node->work : 0.0;
  }
  return g;
}

// Numbers the free nodes first, then adds up the triangles. Fixed nodes get no row: their known
// values go to the right-hand side, which keeps the matrix symmetric and fit for a Cholesky
// factorisation.
Triplets Assemble(const Problem& p, const GridCopy& grid) {
  Triplets t;
  const int nodes = grid.radial * grid.around;
  t.freeIndex.assign(static_cast<std::size_t>(nodes), -1);
  std::vector<double> fixedValue(static_cast<std::size_t>(nodes), 0);
  std::vector<char> fixed(static_cast<std::size_t>(nodes), 0);
  for (int k = 0; k < nodes; ++k) {
    if (grid.fixed[static_cast<std::size_t>(k)]) {
      fixed[static_cast<std::size_t>(k)] = 1;
      fixedValue[static_cast<std::size_t>(k)] = grid.value[static_cast<std::size_t>(k)];
    } else {
      // Unknowns are numbered in grid order without gaps: nodes that are fixed, free, free get -1,
      // 0, 1.
      t.freeIndex[static_cast<std::size_t>(k)] = t.n++;
    }
  }
  t.rhs.assign(static_cast<std::size_t>(t.n), 0);
  const int mr = 64, mt = 64;
  for (int i = 0; i + 1 < grid.radial; ++i)
    for (int j = 0; j < grid.around; ++j) {
      // Cell 63 still belongs to block 0 and cell 64 starts block 1.
      const int I = i / mr, J = j / mt;
      // This coefficient and the source below must equal those that RunProblem gives to
      // RunLayerPass, or the two solutions belong to different problems.
      const double k = Iron(p, I, J) ? 1e-3 : 1.0;
      const double f = Source(p, I, J) ? 1.0 : 0.0;
      // Each cell is cut along the diagonal from (i, j) to (i + 1, j + 1). The modulo joins the
      // last cell of a ring to its first nodes, which closes the annulus.
      const int idx[2][3] = {{i * grid.around + j, (i + 1) * grid.around + j, (i + 1) * grid.around + (j + 1) % grid.around},
                             {i * grid.around + j, (i + 1) * grid.around + (j + 1) % grid.around, i * grid.around + (j + 1) % grid.around}};
      for (const auto& tri : idx) {
        double x[3], y[3];
        for (int a = 0; a < 3; ++a) {
          x[a] = grid.x[static_cast<std::size_t>(tri[a])];
          y[a] = grid.y[static_cast<std::size_t>(tri[a])];
        }
        // Twice the area. The absolute value makes the corner order irrelevant, since b and c
        // enter the matrix as products in which a common sign cancels.
        const double A2 = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
        double b[3], c[3];
        for (int a = 0; a < 3; ++a) {
          // b and c are the shape functions' gradients times twice the area. For the corners
          // (0,0), (1,0), (0,1), A2 is 1, b is -1, 1, 0 and c is -1, 0, 1; with k = 1 the entry of
          // corner 0 with itself is 1 and with corner 1 it is -0.5.
          b[a] = y[(a + 1) % 3] - y[(a + 2) % 3];
          c[a] = x[(a + 2) % 3] - x[(a + 1) % 3];
        }
        for (int a = 0; a < 3; ++a) {
          const int ra = t.freeIndex[static_cast<std::size_t>(tri[a])];
          if (ra < 0) continue;
          // A uniform source gives a third of the triangle's area to each corner, and A2 / 6 is
          // that third.
          t.rhs[static_cast<std::size_t>(ra)] += f * A2 / 6;
          for (int m = 0; m < 3; ++m) {
            const double v = k * (b[a] * b[m] + c[a] * c[m]) / (2 * A2);
            const int rm = t.freeIndex[static_cast<std::size_t>(tri[m])];
            if (rm < 0) {
              // The known term moves to the other side: v = -0.5 beside a node fixed at 1 raises
              // the right-hand side by 0.5.
              t.rhs[static_cast<std::size_t>(ra)] -= v * fixedValue[static_cast<std::size_t>(tri[m])];
            } else if (rm <= ra) {  // lower triangle
              // The loops meet each pair of free corners in both orders, so dropping rm > ra keeps
              // one copy. This has to agree with the -1 passed to cholmod_allocate_triplet.
              t.row.push_back(ra);
              t.col.push_back(rm);
              t.val.push_back(v);
            }
          }
        }
      }
    }
  return t;
}

// The magnetic problem leaves the inner boundary free, which in this formulation means no flux
// term there. Both problems fix the outer one at 0.
void Prescribe(const Problem& p, SolverMesh& mesh, const AnnulusGrid& grid) {
  if (!p.magnetic) FixAnnulusBoundary(mesh, grid, false, 1.0);
  FixAnnulusBoundary(mesh, grid, true, 0.0);
}

void RunProblem(benchmark::State& state, bool magnetic) {
  const Problem p{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), magnetic};
  // Third argument: 1 runs the core on one thread, 0 on all.
  const int threads = static_cast<int>(state.range(2));
  double ours = 0, passTime = 0, oursPeak = 0;
  // The comparison's figures (without SuiteSparse they stay unused).
  [[maybe_unused]] double cholmodTime = 0, cholmodPeak = 0, maxDiff = 0;
  int iterations = 0;
  std::int64_t unknowns = 0, interface = 0;
  for (auto _ : state) {
    std::vector<double> byNode;
    GridCopy copy;
    {
      // The mesh lives in this inner scope so that it is released before CHOLMOD's memory is
      // measured; copy and byNode carry out what the comparison needs.
      SolverMesh mesh;
      AnnulusGrid grid = BuildStructuredAnnulus(mesh, ShapeOf(p));
      Prescribe(p, mesh, grid);
      copy = CopyGrid(grid);
      ResetPeak();
      // Holds until the end of the scope, so it covers both the pass and the solve.
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                threads > 0 ? static_cast<std::size_t>(threads) : tbb::this_task_arena::max_concurrency());
      const auto t0 = std::chrono::steady_clock::now();
      AssemblyContext ctx;
      ctx.kind = magnetic ? 1 : 0;
      RunLayerPass(
          mesh, ctx,
          [&](const SolverBlock& b) {
            // The block's number comes from its address, so the callback must receive a reference
            // into mesh.blocks and not a copy. With NT = 14, index 17 is I = 1, J = 3.
            const int index = static_cast<int>(&b - mesh.blocks.data());
            const int I = index / p.NT, J = index % p.NT;
            BlockCoefficients k;
            k.flags = b.flags;
            k.kx = k.ky = Iron(p, I, J) ? 1e-3f : 1.0f;
            if (Source(p, I, J)) {
              k.flags |= kBlockSource;
              k.source.mode = SourceMode::Uniform;
              k.source.value = 1.0;
            }
            return k;
          },
          true);
      // Counted before t1 is taken, so its time is part of passTime and of the total.
      interface = CountInterfaceUnknowns(mesh);
      EquationObserver quiet;
      const auto t1 = std::chrono::steady_clock::now();
      iterations = SolveLayerEquations(mesh, 1e-17, quiet);
      const auto t2 = std::chrono::steady_clock::now();
      ours = std::chrono::duration<double>(t2 - t0).count();
      passTime = std::chrono::duration<double>(t1 - t0).count();
      oursPeak = PeakMB();
      byNode.resize(grid.nodes.size());
      for (std::size_t k = 0; k < grid.nodes.size(); ++k) byNode[k] = grid.nodes[k]->work;
    }
    // Built outside both clocks, though the triplets stay in memory while CHOLMOD runs.
    const Triplets t = Assemble(p, copy);
    unknowns = t.n;
    std::vector<double> solution(static_cast<std::size_t>(t.n), 0);
    for (std::size_t k = 0; k < byNode.size(); ++k)
      if (t.freeIndex[k] >= 0) solution[static_cast<std::size_t>(t.freeIndex[k])] = byNode[k];
#ifdef KV_HAVE_CHOLMOD
    {
      // The OpenMP setting outlasts this benchmark, so the old count is kept and put back after
      // the comparison.
      const int ompThreads = OpenMpMaxThreads();
      if (threads == 1) SetOpenMpThreads(1);
      ResetPeak();
      const auto t0 = std::chrono::steady_clock::now();
      cholmod_common c;
      cholmod_start(&c);
      // The -1 declares a symmetric matrix of which the lower triangle is stored.
      cholmod_triplet* T = cholmod_allocate_triplet(static_cast<std::size_t>(t.n), static_cast<std::size_t>(t.n), t.val.size(),
                                                    -1, CHOLMOD_REAL, &c);
      auto* ti = static_cast<int*>(T->i);
      auto* tj = static_cast<int*>(T->j);
      auto* tx = static_cast<double*>(T->x);
      for (std::size_t k = 0; k < t.val.size(); ++k) {
        ti[k] = t.row[k];
        tj[k] = t.col[k];
        tx[k] = t.val[k];
      }
      // The allocation reserves room but leaves the count at zero, so it must be set before the
      // conversion.
      T->nnz = t.val.size();
      cholmod_sparse* A = cholmod_triplet_to_sparse(T, t.val.size(), &c);
      cholmod_free_triplet(&T, &c);
      cholmod_dense* B = cholmod_zeros(static_cast<std::size_t>(t.n), 1, CHOLMOD_REAL, &c);
      std::memcpy(B->x, t.rhs.data(), t.rhs.size() * sizeof(double));
      cholmod_factor* L = cholmod_analyze(A, &c);
      cholmod_factorize(A, L, &c);
      cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &c);
      cholmodTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      cholmodPeak = PeakMB();
      const auto* x = static_cast<const double*>(X->x);
      double scale = 0;
      // Differences are taken relative to the largest value of the whole solution, so nodes near
      // zero do not inflate them: 0.5 against 0.500001 with a largest value of 1 counts as 1e-6.
      for (int k = 0; k < t.n; ++k) scale = std::max(scale, std::fabs(x[k]));
      for (int k = 0; k < t.n; ++k) maxDiff = std::max(maxDiff, std::fabs(x[k] - solution[static_cast<std::size_t>(k)]) / scale);
      cholmod_free_dense(&X, &c);
      cholmod_free_dense(&B, &c);
      cholmod_free_factor(&L, &c);
      cholmod_free_sparse(&A, &c);
      cholmod_finish(&c);
      if (threads == 1 && ompThreads > 0) SetOpenMpThreads(ompThreads);
    }
#endif
    // The reported time is the core's alone, without the mesh building, the reference assembly or
    // CHOLMOD.
    state.SetIterationTime(ours);
  }
  state.counters["unknowns"] = static_cast<double>(unknowns);
  state.counters["interface"] = static_cast<double>(interface);
  state.counters["iterations"] = iterations;
  state.counters["ours_s"] = ours;
  state.counters["ours_MB"] = oursPeak;
#ifdef KV_HAVE_CHOLMOD
  state.counters["cholmod_s"] = cholmodTime;
  state.counters["cholmod_MB"] = cholmodPeak;
  // Below 1 the core was faster than CHOLMOD.
  state.counters["time_ratio"] = cholmodTime > 0 ? ours / cholmodTime : 0;
  state.counters["rel_diff"] = maxDiff;
  std::printf("%s%s %lld unknowns: ours %.3f s (assembly and factors %.3f s) %.0f MB (%d iterations, %lld interface), CHOLMOD %.3f s %.0f MB, ratio %.2f, max rel diff %.1e\n",
              magnetic ? "magnetostatic+iron" : "electrostatic", threads == 1 ? " (1 thread)" : "",
              static_cast<long long>(unknowns), ours, passTime, oursPeak, iterations, static_cast<long long>(interface), cholmodTime, cholmodPeak, cholmodTime > 0 ? ours / cholmodTime : 0.0, maxDiff);
#else
  std::printf("%s%s %lld unknowns: ours %.3f s (assembly and factors %.3f s) %.0f MB (%d iterations, %lld interface); "
              "CHOLMOD not installed\n",
              magnetic ? "magnetostatic+iron" : "electrostatic", threads == 1 ? " (1 thread)" : "",
              static_cast<long long>(unknowns), ours, passTime, oursPeak, iterations, static_cast<long long>(interface));
#endif
  std::fflush(stdout);
}

void BM_SolverAnnulusElectrostatic(benchmark::State& state) { RunProblem(state, false); }
void BM_SolverAnnulusMagnetostaticIron(benchmark::State& state) { RunProblem(state, true); }

// {NR, NT, threads}: blocks of 64 x 64 cells, unknowns about 4096 NR NT; threads 0 all, 1 one.
#define KV_SOLVER_SIZES                                                                                   \
  ->Args({1, 3, 0})->Args({2, 14, 0})->Args({4, 30, 0})->Args({9, 54, 0})->Args({2, 14, 1})->Args({4, 30, 1}) \
      ->Args({9, 54, 1})

// The largest case, {9, 54}, has 486 blocks and so about 1.99 million unknowns.
BENCHMARK(BM_SolverAnnulusElectrostatic) KV_SOLVER_SIZES->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SolverAnnulusMagnetostaticIron) KV_SOLVER_SIZES->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
