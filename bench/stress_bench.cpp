// The elasticity solver end to end on a plane-stress plate with a hole (about 1e4 to 1e6
// nodes, two unknowns each): model meshed and saved, labels, problem, solve and raw layer;
// wall time and peak resident memory of the solve, and CHOLMOD's supernodal Cholesky on the
// same assembled system when SuiteSparse is installed. Two models: the plate as one region
// (the block interior is nearly the whole system), and the same plate drawn as a grid of
// regions of one material (about 4000 nodes each), where the substructuring condenses the
// regions' interiors and iterates on the interface.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/kinds/item_codes.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/stress/solver/stress_solver.h"
#include "solvers/stress/testing/stress_fixture.h"

#ifdef KV_HAVE_CHOLMOD
#include <cholmod.h>
#endif

namespace {

using namespace stress_testing;

// The tolerance absorbs rounding of the coordinates and stays far below the finest spacing used
// here, about 0.002 for a million nodes.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

void RunPlate(benchmark::State& state, bool regions) {
  // Spacing for about the requested node count on a 2 x 2 plate with a hole.
  const double nodes = static_cast<double>(state.range(0));
  // In a mesh of equilateral triangles a node takes up about 0.87 h² of area, and the plate's area
  // is 4 with the hole neglected. 10000 nodes give h of about 0.0214.
  const float h = static_cast<float>(std::sqrt(4.0 / (0.87 * nodes)));
  // Regions: an odd k x k grid, the hole inside the central cell.
  int k = 1;
  if (regions) {
    // Aims at 4000 nodes a region. The odd number puts the origin in the middle of a cell instead
    // of on a corner shared by four: 10000 nodes round to 2 and become 3, 100000 give 5, and a
    // million round to 16 and become 17.
    k = static_cast<int>(std::lround(std::sqrt(nodes / 4000.0)));
    k = std::max(3, k | 1);
  }
  // A radius of 0.35 cells stays below the half cell, so the circle does not touch the sides of
  // the central region.
  const double cell = 2.0 / k, radius = regions ? 0.35 * cell : 0.2;
  double solveTime = 0, solvePeak = 0, cholmodTime = 0, cholmodPeak = 0, maxDiff = 0;
  std::size_t unknowns = 0;
  int iterations = 0;
  for (auto _ : state) {
    StressCase c("bench_hole");
    c.props.precision = 1;
    if (!regions) {
      c.model.Polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, h);
    } else {
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          const double x0 = -1 + i * cell, y0 = -1 + j * cell;
          c.model.Polygon({{x0, y0}, {x0 + cell, y0}, {x0 + cell, y0 + cell}, {x0, y0 + cell}}, h);
        }
    }
    c.model.Circle(0, 0, radius, h);
    // The label point lies a tenth of a cell from the lower left corner, about 0.57 cells from the
    // cell's centre, so in the central cell it falls outside the hole. The hole itself gets no
    // label.
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) c.model.LabelArea({-1 + (i + 0.1) * cell, -1 + (j + 0.1) * cell}, "Steel");
    // Both ends must lie on the side; testing one would also take edges that merely start there
    // and run into the plate.
    c.model.LabelEdges([](solver_testing::Point u, solver_testing::Point v) { return Near(u.x, -1) && Near(v.x, -1); }, "Left");
    c.model.LabelEdges([](solver_testing::Point u, solver_testing::Point v) { return Near(u.x, 1) && Near(v.x, 1); }, "Right");
    c.model.LabelNode({-1, -1}, "Pin");
    StressCase::Constants(c.Block("Steel"), Isotropic(2e11f, 0.3f));
    solver_testing::LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
    solver_testing::LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e8f, 0});
    // Holding the left side in x still lets the plate slide in y. Fixing one corner in y removes
    // that last rigid motion, without which the matrix would be singular.
    solver_testing::LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
    c.Prepare();
    std::vector<double> rhs, solution;
    std::vector<int> rowStart, cols;
    std::vector<SolverSpaceStress::Block2> values;
    // Copies the system for the comparison. The lambda refers to locals of this iteration, so the
    // observer is removed below before they go out of scope. It works during the solve, so its
    // copying is part of the measured time.
    SolverSpaceStress::SetSystemObserver([&](const SolverSpaceStress::BlockSystem& a, const std::vector<double>& b,
                                             const std::vector<double>& x) {
      rhs = b;
      solution = x;
      rowStart = a.RowStart();
      cols = a.Columns();
      values = a.Values();
    });
    {
      // The inner scope closes the problem before CHOLMOD's peak is reset and measured.
      solver_testing::OpenProblem problem(c.ProblemPath());
      problem.Doc().SetSolving(true);
      ResetPeak();
      const auto t0 = std::chrono::steady_clock::now();
      const std::uint32_t result = SolverSpaceStress::SolveProblem(problem.Doc(), problem.Dialog());
      solveTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      solvePeak = PeakMB();
      iterations = problem.Dialog().GetIteration();
      problem.Doc().SetSolving(false);
      if (result != 0) state.SkipWithError("solve failed");
    }
    SolverSpaceStress::SetSystemObserver(nullptr);
    // Scalar unknowns, two for each block row of the matrix.
    unknowns = rhs.size();
    state.SetIterationTime(solveTime);
#ifdef KV_HAVE_CHOLMOD
    {
      ResetPeak();
      // This clock also covers turning the blocks into triplets, besides the analysis,
      // factorisation and solution.
      const auto t0 = std::chrono::steady_clock::now();
      cholmod_common cc;
      cholmod_start(&cc);
      // The upper triangle of the scalar matrix behind the 2x2 blocks.
      std::size_t nz = 0;
      // An upper bound: a diagonal block is counted with 4 entries but gives 3, as its lower one
      // is dropped when filling. The inner k hides the grid size, which the counters still need
      // after the loop.
      for (std::size_t i = 0; i + 1 < rowStart.size(); ++i)
        for (int k = rowStart[i]; k < rowStart[i + 1]; ++k)
          if (static_cast<std::size_t>(cols[static_cast<std::size_t>(k)]) >= i) nz += 4;
      cholmod_triplet* T = cholmod_allocate_triplet(unknowns, unknowns, nz, 1, CHOLMOD_REAL, &cc);
      int* Ti = static_cast<int*>(T->i);
      int* Tj = static_cast<int*>(T->j);
      double* Tx = static_cast<double*>(T->x);
      std::size_t t = 0;
      for (std::size_t i = 0; i + 1 < rowStart.size(); ++i)
        for (int k = rowStart[i]; k < rowStart[i + 1]; ++k) {
          const std::size_t j = static_cast<std::size_t>(cols[static_cast<std::size_t>(k)]);
          if (j < i) continue;
          for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
              // Block row 3, column 5 with r = 1, s = 0 becomes the scalar entry (7, 10), read
              // from position 2 of the block, which is stored row by row.
              const std::size_t gi = 2 * i + static_cast<std::size_t>(r), gj = 2 * j + static_cast<std::size_t>(s);
              // Matters in diagonal blocks alone: in block (3, 3) it drops (7, 6), whose mirror
              // (6, 7) is kept.
              if (gj < gi) continue;
              Ti[t] = static_cast<int>(gi), Tj[t] = static_cast<int>(gj), Tx[t] = values[static_cast<std::size_t>(k)][static_cast<std::size_t>(2 * r + s)];
              ++t;
            }
        }
      // The true count, smaller than the room reserved by one for each diagonal block.
      T->nnz = t;
      cholmod_sparse* A = cholmod_triplet_to_sparse(T, t, &cc);
      cholmod_free_triplet(&T, &cc);
      cholmod_dense* B = cholmod_zeros(unknowns, 1, CHOLMOD_REAL, &cc);
      for (std::size_t i = 0; i < unknowns; ++i) static_cast<double*>(B->x)[i] = rhs[i];
      cholmod_factor* L = cholmod_analyze(A, &cc);
      cholmod_factorize(A, L, &cc);
      cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &cc);
      cholmodTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      cholmodPeak = PeakMB();
      double scale = 0;
      // Scaled by the largest displacement component of our solution, so components near zero do
      // not dominate the difference.
      for (double v : solution) scale = std::max(scale, std::fabs(v));
      for (std::size_t i = 0; i < unknowns; ++i)
        maxDiff = std::max(maxDiff, std::fabs(static_cast<double*>(X->x)[i] - solution[i]) / scale);
      cholmod_free_dense(&X, &cc);
      cholmod_free_dense(&B, &cc);
      cholmod_free_factor(&L, &cc);
      cholmod_free_sparse(&A, &cc);
      cholmod_finish(&cc);
    }
#endif
  }
  state.counters["regions"] = static_cast<double>(k * k);
  state.counters["iterations"] = iterations;
  state.counters["unknowns"] = static_cast<double>(unknowns);
  state.counters["solve_s"] = solveTime;
  state.counters["solve_MB"] = solvePeak;
  // Without SuiteSparse the CHOLMOD figures and the ratio stay 0.
  state.counters["cholmod_s"] = cholmodTime;
  state.counters["cholmod_MB"] = cholmodPeak;
  state.counters["time_ratio"] = cholmodTime > 0 ? solveTime / cholmodTime : 0;
  std::printf("stress plate with a hole, %d region(s): %zu unknowns, %d iterations, solve %.3f s %.0f MB; CHOLMOD %.3f s %.0f MB (ratio %.2f, "
              "largest relative difference %.2g)\n",
              k * k, unknowns, iterations, solveTime, solvePeak, cholmodTime, cholmodPeak, cholmodTime > 0 ? solveTime / cholmodTime : 0.0,
              maxDiff);
  std::fflush(stdout);
}

void BM_StressPlateWithHole(benchmark::State& state) { RunPlate(state, false); }
void BM_StressPlateWithHoleRegions(benchmark::State& state) { RunPlate(state, true); }

// The argument is the wanted number of nodes, so the unknowns come to about twice as many.
BENCHMARK(BM_StressPlateWithHole)->Arg(10000)->Arg(100000)->Arg(500000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StressPlateWithHoleRegions)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
