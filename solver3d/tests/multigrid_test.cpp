// The multigrid-preconditioned conjugate gradients: the full matrix of the upper form, the
// solution against the direct factor on grids that smooth aggregation meets in practice
// (plain, jumping coefficients, couplings of both signs, no couplings at all, a tiny system),
// and the same numbers on one thread and on many.

#include "solver3d/math/amg.h"
#include "solver3d/math/ldu.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <functional>
#include <string>

namespace kv::math {
namespace {

/// A symmetric matrix over an n x n x n grid: seven-point couplings of weight w(i, j, k, axis)
/// (negative, times sign on the axis' face diagonal when mixed), the diagonal their absolute
/// sum plus the shift (the nodes outside the grid act as prescribed ones).
FlatMatrix grid(std::uint32_t n, const std::function<double(std::uint32_t, std::uint32_t, std::uint32_t, int)>& w,
                double shift, bool mixed) {
  AssemblyMatrix m(4);
  auto at = [n](std::uint32_t i, std::uint32_t j, std::uint32_t k) { return MultiIndex{3, 0, (i * n + j) * n + k}; };
  auto couple = [&](MultiIndex a, MultiIndex b, double v) {
    m.entry(std::min(a, b), std::max(a, b)) += v;
    m.diagonal(a) += std::abs(v);
    m.diagonal(b) += std::abs(v);
  };
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < n; ++j)
      for (std::uint32_t k = 0; k < n; ++k) {
        m.diagonal(at(i, j, k)) += shift + (i == 0 || j == 0 || k == 0 ? 1.0 : 0.0);
        if (i + 1 < n) couple(at(i, j, k), at(i + 1, j, k), -w(i, j, k, 0));
        if (j + 1 < n) couple(at(i, j, k), at(i, j + 1, k), -w(i, j, k, 1));
        if (k + 1 < n) couple(at(i, j, k), at(i, j, k + 1), -w(i, j, k, 2));
        // Obtuse tetrahedra give positive couplings: a weaker one across every face diagonal.
        if (mixed && j + 1 < n && k + 1 < n) couple(at(i, j, k), at(i, j + 1, k + 1), 0.3 * w(i, j, k, 1));
      }
  return flatten(m);
}

/// A diagonal matrix: every node its own aggregate, so the coarsening stalls at once and the
/// factor solves it, at a size above the coarsest level's.
FlatMatrix diagonalOnly(std::uint32_t n) {
  AssemblyMatrix d(4);
  for (std::uint32_t i = 0; i < n; ++i) d.diagonal({3, 0, i}) = 1.0 + i % 7;
  return flatten(d);
}

std::vector<double> rightHandSide(std::size_t n) {
  std::vector<double> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(0.01 * static_cast<double>(i * i)) + 0.5;
  return b;
}

struct AmgRun {
  std::vector<double> x, history;
  CgEnd end = CgEnd::Limit;
  std::size_t levels = 0;
};

AmgRun solve(const FlatMatrix& flat, const std::vector<double>& b) {
  const CsrMatrix a = symmetricCsr(flat);
  const AmgPreconditioner amg(a);
  AmgRun run;
  run.levels = amg.levels();
  run.end = amgConjugateGradient(
      a, amg, b, run.x,
      [](const std::vector<double>& h) { return h.back() <= 1e-24 * h.front() ? CgStep::Stop : CgStep::Continue; },
      run.history);
  return run;
}

TEST(Multigrid, TheFullMatrixHoldsBothTrianglesOfTheKeptRows) {
  AssemblyMatrix m(4);
  m.diagonal({0, 0, 0}) = 4;
  m.diagonal({0, 0, 1}) = 5;
  m.diagonal({0, 0, 2}) = 6;
  m.entry({0, 0, 0}, {0, 0, 2}) = -1;
  m.entry({0, 0, 0}, {0, 0, 1}) = -2;
  m.entry({0, 0, 1}, {0, 0, 2}) = -3;
  const FlatMatrix flat = flatten(m);
  const CsrMatrix all = symmetricCsr(flat);
  EXPECT_EQ(all.start, (std::vector<std::size_t>{0, 3, 6, 9}));
  EXPECT_EQ(all.column, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(all.value, (std::vector<double>{4, -2, -1, -2, 5, -3, -1, -3, 6}));
  // Without the middle row: the couplings to it go too, the rest is renumbered.
  const CsrMatrix kept = symmetricCsr(flat, {1, 0, 1});
  EXPECT_EQ(kept.rows, 2u);
  EXPECT_EQ(kept.column, (std::vector<std::uint32_t>{0, 1, 0, 1}));
  EXPECT_EQ(kept.value, (std::vector<double>{4, -1, -1, 6}));
}

TEST(Multigrid, ConjugateGradientsReachTheDirectSolution) {
  auto one = [](std::uint32_t, std::uint32_t, std::uint32_t, int) { return 1.0; };
  // A layer a thousand times stiffer than the rest, as a dielectric of high permittivity.
  auto layered = [](std::uint32_t i, std::uint32_t, std::uint32_t, int) { return i >= 8 && i < 14 ? 1000.0 : 1.0; };
  struct Case {
    std::string name;
    FlatMatrix a;
    bool multilevel;
  } cases[] = {
      {"plain grid", grid(24, one, 0.0, false), true},
      {"jumping coefficients", grid(22, layered, 0.0, false), true},
      {"couplings of both signs", grid(22, one, 0.0, true), true},
      {"no couplings", diagonalOnly(3000), false},
      {"tiny", grid(3, one, 0.0, false), false},
  };
  for (const Case& c : cases) {
    const std::vector<double> b = rightHandSide(c.a.size());
    std::vector<double> direct = b;
    Ldu(c.a, Path::Parallel, Order::FillReducing).solve(direct);
    const AmgRun run = solve(c.a, b);
    EXPECT_EQ(run.end, CgEnd::Stopped) << c.name;
    EXPECT_EQ(run.levels > 1, c.multilevel) << c.name;
    // Multigrid convergence does not depend on the size: a few dozen iterations for twelve
    // orders of magnitude, where plain conjugate gradients take hundreds.
    EXPECT_LE(run.history.size(), 60u) << c.name;
    double scale = 0, worst = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      scale = std::max(scale, std::abs(direct[i]));
      worst = std::max(worst, std::abs(run.x[i] - direct[i]));
    }
    EXPECT_LT(worst, 1e-9 * scale) << c.name;
  }
}

TEST(Multigrid, TheSameNumbersOnOneThreadAndOnMany) {
  const FlatMatrix a = grid(26, [](std::uint32_t i, std::uint32_t j, std::uint32_t, int axis) { return 1.0 + 0.1 * ((i + j + axis) % 3); },
                            0.0, true);
  const std::vector<double> b = rightHandSide(a.size());
  const AmgRun many = solve(a, b);
  AmgRun single;
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    single = solve(a, b);
  }
  EXPECT_EQ(single.history, many.history);
  EXPECT_EQ(single.x, many.x);
}

TEST(Multigrid, AZeroRightHandSideOrAnEmptySystemMakesNoIteration) {
  const FlatMatrix a = grid(12, [](std::uint32_t, std::uint32_t, std::uint32_t, int) { return 1.0; }, 0.0, false);
  const AmgRun run = solve(a, std::vector<double>(a.size(), 0.0));
  EXPECT_EQ(run.end, CgEnd::Stopped);
  EXPECT_EQ(run.history, std::vector<double>{0.0});
  EXPECT_EQ(run.x, std::vector<double>(a.size(), 0.0));
  // Nothing to solve at all (every node prescribed).
  const AmgRun none = solve(FlatMatrix{}, {});
  EXPECT_EQ(none.end, CgEnd::Stopped);
  EXPECT_TRUE(none.x.empty());
}

}  // namespace
}  // namespace kv::math
