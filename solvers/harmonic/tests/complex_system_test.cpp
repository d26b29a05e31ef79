// The complex conjugate-gradient solver: convergence on complex symmetric systems, and every
// way it can fail reported as a failure.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/harmonic/system/complex_multigrid.h"
#include "solvers/harmonic/system/complex_system.h"

namespace {

using namespace SolverSpaceEddy;

/// A 1D chain: -u'' + j k u with Dirichlet ends folded in (a complex symmetric, non-Hermitian matrix).
ComplexSystem Chain(int n, Complex shift) {
  ComplexSystem s(n);
  for (int i = 0; i < n; ++i) {
    s.Add(i, i, Complex(2, 0) + shift);
    if (i + 1 < n) s.Add(i, i + 1, Complex(-1, 0));
  }
  s.Finish();
  return s;
}

/// The system's matrix as the multigrid takes it.
ComplexCsr CsrOf(const ComplexSystem& s) {
  ComplexCsr A;
  A.rows = A.cols = s.Size();
  A.start = s.RowStart();
  A.col = s.Columns();
  A.val = s.Values();
  return A;
}

TEST(ComplexSystem, SolvesComplexSymmetricSystemsWithoutConjugation) {
  for (Complex shift : {Complex(0, 0.5), Complex(0, 1e-6), Complex(0.1, 3.0), Complex(0, -2)}) {
    const int n = 300;
    ComplexSystem s = Chain(n, shift);
    std::vector<Complex> exact(n), b, x;
    for (int i = 0; i < n; ++i) exact[i] = Complex(std::sin(0.1 * i), std::cos(0.05 * i));
    s.Multiply(exact, b);
    SolveLimits limits;
    limits.tolerance = 1e-26;
    const SolveReport r = s.Solve(b, x, limits);
    ASSERT_EQ(r.outcome, SolveOutcome::converged) << shift;
    double err = 0;
    for (int i = 0; i < n; ++i) err = std::max(err, std::abs(x[i] - exact[i]));
    EXPECT_LT(err, 1e-7) << shift;
  }
}

/// A 2D grid of m x m unknowns: the five-point Laplacian (Dirichlet outside) with a complex
/// shift in the middle third (an eddy-current region) and an anisotropic corner; with hub, the
/// node in the middle also weakly coupled to that many nodes before it, spread over the grid
/// (a row of many entries before its diagonal).
ComplexSystem Grid(int m, Complex shift, int hub = 0) {
  ComplexSystem s(m * m);
  const int middle = m * m / 2;
  for (int k = 0; k < hub; ++k) {
    s.Add(middle, k * middle / hub, Complex(-0.01, 0.002));
    s.Add(middle, middle, Complex(0.02, 0));
  }
  const auto id = [m](int i, int j) { return j * m + i; };
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      const bool inside = i > m / 3 && i < 2 * m / 3 && j > m / 3 && j < 2 * m / 3;
      const double ky = (i < m / 4 && j < m / 4) ? 50.0 : 1.0;
      s.Add(id(i, j), id(i, j), Complex(2 + 2 * ky, 0) + (inside ? shift : Complex(0, 0)));
      if (i + 1 < m) s.Add(id(i, j), id(i + 1, j), Complex(-1, 0));
      if (j + 1 < m) s.Add(id(i, j), id(i, j + 1), Complex(-ky, 0));
    }
  s.Finish();
  return s;
}

TEST(ComplexSystem, MultigridPreconditionedSolvesOfLargeSystems) {
  // Above the multigrid size the cycle preconditions the iteration: the solution is that of the
  // matrix within the tolerance, in few iterations, for shifts from almost real to strongly
  // imaginary, and again for a second right-hand side with the kept cycle.
  for (Complex shift : {Complex(0, 1e-4), Complex(0, 0.5), Complex(0, 50)}) {
    const int m = 90;
    ComplexSystem s = Grid(m, shift);
    ASSERT_GT(s.Size(), ComplexSystem::kMultigridSize);
    for (int rhs = 0; rhs < 2; ++rhs) {
      std::vector<Complex> exact(static_cast<std::size_t>(m * m)), b, x;
      for (std::size_t i = 0; i < exact.size(); ++i)
        exact[i] = Complex(std::sin(0.01 * static_cast<double>(i) + rhs), std::cos(0.003 * static_cast<double>(i)));
      s.Multiply(exact, b);
      SolveLimits limits;
      limits.tolerance = 1e-24;
      const SolveReport r = s.Solve(b, x, limits);
      ASSERT_EQ(r.outcome, SolveOutcome::converged) << shift;
      EXPECT_GT(s.MultigridLevels(), 1u);
      EXPECT_LT(r.iterations, 60) << shift;
      double err = 0;
      for (std::size_t i = 0; i < exact.size(); ++i) err = std::max(err, std::abs(x[i] - exact[i]));
      EXPECT_LT(err, 1e-6) << shift;
    }
  }
}

TEST(ComplexSystem, MultigridSolutionIsTheSameBitsOnAnyNumberOfThreads) {
  // Many row parts on the finest level and a second level of several parts: the sweeps, the
  // set-up's transposes and products and the fused sums give the same bits on one thread and
  // on several.
  const int m = 210;
  std::vector<Complex> b(static_cast<std::size_t>(m * m));
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = Complex(std::sin(0.013 * static_cast<double>(i)), 1.0 / (1.0 + static_cast<double>(i % 97)));
  std::vector<std::vector<Complex>> x(2);
  for (int run = 0; run < 2; ++run) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 6);
    ComplexSystem s = Grid(m, Complex(0, 0.5));
    SolveLimits limits;
    limits.tolerance = 1e-16;
    const SolveReport r = s.Solve(b, x[run], limits);
    ASSERT_EQ(r.outcome, SolveOutcome::converged);
    ASSERT_GT(s.MultigridLevels(), 2u);
  }
  ASSERT_EQ(x[0].size(), x[1].size());
  EXPECT_EQ(std::memcmp(x[0].data(), x[1].data(), x[0].size() * sizeof(Complex)), 0);
}

TEST(ComplexSystem, MultigridOfSmallLevelsIsTheSameBitsOnAnyNumberOfThreads) {
  // Hierarchies whose levels below the finest have from a few thousand rows down to a few
  // hundred (their couplings, products and transposes in ranges of a few rows each), and a
  // finest level of many ranges: one cycle gives the same bits on one thread and on several.
  for (const int m : {75, 130, 230}) {
    const ComplexSystem s = Grid(m, Complex(0, 0.3));
    std::vector<Complex> r(static_cast<std::size_t>(m * m));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = Complex(std::cos(0.021 * static_cast<double>(i)), 1.0 / (2.0 + static_cast<double>(i % 53)));
    std::vector<std::vector<Complex>> z;
    for (const int threads : {1, 2, 5, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      const ComplexMultigrid mg(CsrOf(s));
      ASSERT_GT(mg.Levels(), 2u) << m;
      z.emplace_back(r.size());
      mg.Apply(r.data(), z.back().data());
    }
    for (std::size_t k = 1; k < z.size(); ++k)
      EXPECT_EQ(std::memcmp(z[0].data(), z[k].data(), z[0].size() * sizeof(Complex)), 0) << m << " " << k;
  }
}

/// Grid's matrix with its nodes dealt alternately into the first and the second half of the
/// numbering (as the nodes of a mesh numbered corners first, then edges): each row's neighbours
/// along the grid lines lie half the matrix away, those across them close by.
ComplexSystem DealtGrid(int m, Complex shift) {
  const int n = m * m;
  const auto dealt = [n](int k) { return k % 2 == 0 ? k / 2 : (n + 1) / 2 + k / 2; };
  ComplexSystem s(n);
  const auto id = [m](int i, int j) { return j * m + i; };
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      const bool inside = i > m / 3 && i < 2 * m / 3 && j > m / 3 && j < 2 * m / 3;
      s.Add(dealt(id(i, j)), dealt(id(i, j)), Complex(4, 0) + (inside ? shift : Complex(0, 0)));
      if (i + 1 < m) s.Add(dealt(id(i, j)), dealt(id(i + 1, j)), Complex(-1, 0));
      if (j + 1 < m) s.Add(dealt(id(i, j)), dealt(id(i, j + 1)), Complex(-1, 0));
    }
  s.Finish();
  return s;
}

TEST(ComplexSystem, MultigridCycleOverPartsThatReadFarPartsIsTheSameBitsOnAnyNumberOfThreads) {
  // Most rows read a part far off (and a few nearby): their residual, and each part's
  // backward sweep, wait for exactly the parts they read. The cycle and its dot have the
  // bits of one thread on several, run after run.
  const int m = 300;
  const ComplexSystem s = DealtGrid(m, Complex(0, 0.5));
  const std::size_t n = static_cast<std::size_t>(m * m);
  std::vector<Complex> r(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = Complex(std::sin(0.29 * static_cast<double>(i)), 1.0 / (1.0 + static_cast<double>(i % 41)));
  std::vector<Complex> first(n);
  Complex firstDot;
  for (int run = 0; run < 6; ++run) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 6);
    const ComplexMultigrid mg(CsrOf(s));
    ASSERT_GT(mg.Levels(), 2u);
    std::vector<Complex> z(n);
    const Complex dot = mg.ApplyAndDot(r.data(), z.data());
    if (run == 0) {
      first = z;
      firstDot = dot;
      continue;
    }
    EXPECT_EQ(std::memcmp(z.data(), first.data(), n * sizeof(Complex)), 0) << run;
    EXPECT_EQ(std::memcmp(&dot, &firstDot, sizeof(Complex)), 0) << run;
  }
}

TEST(ComplexSystem, MultigridCycleWithItsDotGivesTheCycleAndTheOrderedDot) {
  // The dot taken with the cycle's last sweep has the bits of r^T z summed chunk by chunk in
  // index order and the chunks in order, and z is the plain cycle's: on a finest level of many
  // parts, and on one of a single part (taken after the cycle).
  for (const int m : {150, 60}) {
    const ComplexSystem s = Grid(m, Complex(0, 0.5));
    const ComplexMultigrid mg(CsrOf(s));
    ASSERT_GT(mg.Levels(), 1u);
    const std::size_t n = static_cast<std::size_t>(m * m);
    std::vector<Complex> r(n), z(n), fused(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = Complex(std::cos(0.07 * static_cast<double>(i)), std::sin(0.002 * static_cast<double>(i * i % 1013)));
    mg.Apply(r.data(), z.data());
    const Complex dot = mg.ApplyAndDot(r.data(), fused.data());
    EXPECT_EQ(std::memcmp(z.data(), fused.data(), n * sizeof(Complex)), 0) << m;
    std::vector<Complex> sums;
    for (std::size_t begin = 0; begin < n; begin += 4096) {
      double re = 0, im = 0;
      for (std::size_t i = begin; i < std::min(n, begin + 4096); ++i) {
        re += r[i].real() * z[i].real() - r[i].imag() * z[i].imag();
        im += r[i].real() * z[i].imag() + r[i].imag() * z[i].real();
      }
      sums.emplace_back(re, im);
    }
    Complex expected = sums.front();
    if (sums.size() > 1) {
      expected = Complex{};
      for (const Complex& c : sums) expected += c;
    }
    EXPECT_EQ(std::memcmp(&dot, &expected, sizeof(Complex)), 0) << m << ": " << dot << " " << expected;
  }
}

TEST(ComplexSystem, MultigridCycleWithHooksWritesItsRightHandSideChunkByChunkFirst) {
  // A right-hand side written only by the hook before each chunk's first sweep gives the cycle
  // and dot of that right-hand side given whole, bit for bit; every chunk is written once, all
  // before proceed, and a proceed that says no ends the cycle without a value. On a finest
  // level of many parts and on one of a single part.
  for (const int m : {150, 60}) {
    const ComplexSystem s = Grid(m, Complex(0, 0.5));
    const ComplexMultigrid mg(CsrOf(s));
    const std::size_t n = static_cast<std::size_t>(m * m);
    std::vector<Complex> given(n), z(n);
    for (std::size_t i = 0; i < n; ++i) given[i] = Complex(std::sin(0.05 * static_cast<double>(i)), 1.0 / (1.0 + static_cast<double>(i % 31)));
    const Complex expected = mg.ApplyAndDot(given.data(), z.data());
    for (const bool go : {true, false}) {
      std::vector<Complex> r(n, Complex(0, 0)), hooked(n);
      std::vector<int> written(n, 0);
      std::atomic<bool> proceeded{false}, lateWrite{false};
      ComplexMultigrid::Hooks hooks;
      hooks.before = [&](std::size_t begin, std::size_t end) {
        if (proceeded) lateWrite = true;
        EXPECT_EQ(begin % 4096, 0u);
        for (std::size_t i = begin; i < end; ++i) {
          r[i] = given[i];
          ++written[i];
        }
      };
      hooks.proceed = [&] {
        proceeded = true;
        return go;
      };
      const std::optional<Complex> dot = mg.ApplyAndDot(r.data(), hooked.data(), hooks);
      EXPECT_TRUE(proceeded) << m;
      EXPECT_FALSE(lateWrite) << m;
      EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](int w) { return w == 1; })) << m;
      ASSERT_EQ(dot.has_value(), go) << m;
      if (!go) continue;
      EXPECT_EQ(std::memcmp(&*dot, &expected, sizeof(Complex)), 0) << m;
      EXPECT_EQ(std::memcmp(z.data(), hooked.data(), n * sizeof(Complex)), 0) << m;
    }
  }
}

TEST(ComplexSystem, MultigridCycleRunsTheBesideHookOnceAfterTheFirstSweepWithoutChangingIt) {
  // A finest level of many parts over coarse levels of one part: the hook beside them runs
  // once a cycle, after proceed and before the cycle ends, and z and the dot keep their bits.
  // Without such a stretch below a parted finest level (a finest level of one part) it never
  // runs, and the cycle is the same too.
  struct Case {
    int m;
    int runs;
  };
  for (const Case c : {Case{150, 1}, Case{60, 0}}) {
    const ComplexSystem s = Grid(c.m, Complex(0, 0.5));
    const ComplexMultigrid mg(CsrOf(s));
    ASSERT_GT(mg.Levels(), 1u);
    const std::size_t n = static_cast<std::size_t>(c.m * c.m);
    std::vector<Complex> r(n), z(n), hooked(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = Complex(std::cos(0.03 * static_cast<double>(i)), 1.0 / (2.0 + static_cast<double>(i % 17)));
    const Complex expected = mg.ApplyAndDot(r.data(), z.data());
    std::atomic<int> runs{0};
    std::atomic<bool> proceeded{false}, early{false};
    ComplexMultigrid::Hooks hooks;
    hooks.proceed = [&] {
      proceeded = true;
      return true;
    };
    hooks.beside = [&] {
      if (!proceeded) early = true;
      ++runs;
    };
    for (int cycle = 1; cycle <= 2; ++cycle) {
      const std::optional<Complex> dot = mg.ApplyAndDot(r.data(), hooked.data(), hooks);
      ASSERT_TRUE(dot.has_value());
      EXPECT_EQ(runs, c.runs * cycle) << c.m;
      EXPECT_EQ(std::memcmp(&*dot, &expected, sizeof(Complex)), 0) << c.m;
      EXPECT_EQ(std::memcmp(z.data(), hooked.data(), n * sizeof(Complex)), 0) << c.m;
    }
    EXPECT_FALSE(early) << c.m;
  }
}

TEST(ComplexSystem, MultigridCycleWithTheBesideHookIsTheSameBitsOnAnyNumberOfThreads) {
  // While this thread works through the levels of one part, the threads left over read those
  // levels' lists ahead, as many pieces as there are such threads (none on two threads or
  // fewer): z and the dot keep the bits of a cycle without hooks on one thread.
  const ComplexSystem s = Grid(150, Complex(0, 0.5));
  const std::size_t n = static_cast<std::size_t>(s.Size());
  std::vector<Complex> r(n), expected(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = Complex(std::cos(0.05 * static_cast<double>(i)), 1.0 / (3.0 + static_cast<double>(i % 13)));
  Complex expectedDot;
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const ComplexMultigrid mg(CsrOf(s));
    expectedDot = mg.ApplyAndDot(r.data(), expected.data());
  }
  for (const int threads : {1, 2, 3, 4, 8, 12}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    const ComplexMultigrid mg(CsrOf(s));
    std::atomic<int> runs{0};
    ComplexMultigrid::Hooks hooks;
    hooks.beside = [&] { ++runs; };
    std::vector<Complex> z(n);
    for (int cycle = 1; cycle <= 3; ++cycle) {
      const std::optional<Complex> dot = mg.ApplyAndDot(r.data(), z.data(), hooks);
      ASSERT_TRUE(dot.has_value());
      EXPECT_EQ(runs, cycle) << threads;
      EXPECT_EQ(std::memcmp(&*dot, &expectedDot, sizeof(Complex)), 0) << threads;
      EXPECT_EQ(std::memcmp(z.data(), expected.data(), n * sizeof(Complex)), 0) << threads;
    }
  }
}

TEST(ComplexSystem, MultigridLetGoBeforeItsFirstCycleOrRightAfterIt) {
  // The coarsest level's factor may still be in the making when the multigrid is built: one let
  // go at once waits for it, and one used at once gives the cycle of one made in full, on one
  // thread and on several.
  const ComplexSystem s = Grid(150, Complex(0, 0.5));
  const std::size_t n = static_cast<std::size_t>(s.Size());
  std::vector<Complex> r(n), z[2];
  for (std::size_t i = 0; i < n; ++i) r[i] = Complex(std::sin(0.02 * static_cast<double>(i)), 0.25);
  for (int run = 0; run < 2; ++run) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 6);
    for (int k = 0; k < 4; ++k) ComplexMultigrid dropped(CsrOf(s));
    const ComplexMultigrid mg(CsrOf(s));
    z[run].resize(n);
    mg.Apply(r.data(), z[run].data());
  }
  EXPECT_EQ(std::memcmp(z[0].data(), z[1].data(), n * sizeof(Complex)), 0);
}

TEST(ComplexSystem, MultigridCycleIsASymmetricOperator) {
  // The conjugate gradient needs a^T M b = b^T M a of the cycle M: every level's restriction
  // must be its prolongation transposed and must take the residual of the sweep before it. On
  // hierarchies whose levels below the finest have one part (their loops on one thread) and
  // several parts.
  for (const int m : {100, 150, 210}) {
    const ComplexSystem s = Grid(m, Complex(0, 0.5));
    const ComplexMultigrid mg(CsrOf(s));
    ASSERT_GT(mg.Levels(), 2u) << m;
    const std::size_t n = static_cast<std::size_t>(m * m);
    std::vector<Complex> a(n), b(n), ma(n), mb(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = Complex(std::sin(0.37 * static_cast<double>(i)), std::cos(0.011 * static_cast<double>(i % 211)));
      b[i] = Complex(1.0 / (1.0 + static_cast<double>(i % 53)), std::sin(0.003 * static_cast<double>(i)));
    }
    mg.Apply(a.data(), ma.data());
    mg.Apply(b.data(), mb.data());
    const Complex ab = DotRange(a.data(), mb.data(), 0, n), ba = DotRange(b.data(), ma.data(), 0, n);
    EXPECT_LT(std::abs(ab - ba), 1e-11 * std::abs(ab)) << m << ": " << ab << " " << ba;
  }
}

TEST(ComplexSystem, LevelsBelowTheFinestArePartedByTheirOwnSize) {
  // Rows per part from a coarse level's size alone: one part up to twice the fewest rows,
  // then up to sixteen parts of near equal size, at most a chunk each.
  struct Case {
    std::size_t rows, part;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{300, 300}, Case{511, 511}, Case{512, 256}, Case{3346, 258}, Case{4096, 256},
                       Case{32927, 2058}, Case{65536, 4096}, Case{100000, 4096}}) {
    EXPECT_EQ(ComplexMultigrid::CoarsePartRows(c.rows), c.part) << c.rows;
  }
}

TEST(ComplexSystem, MultigridOfPartedCoarseLevelsIsTheSameBitsOnAnyNumberOfThreadsAndSymmetric) {
  // Levels below the finest of a few thousand rows and of a few hundred, in parts of their
  // own size (and the coarsest solved by blocks): the cycle, its dot and the hook's sums give
  // the same bits on one thread and on several, and the cycle stays a symmetric operator.
  for (const int m : {95, 190, 260}) {
    const ComplexSystem s = Grid(m, Complex(0.1, 0.7));
    const std::size_t n = static_cast<std::size_t>(m * m);
    std::vector<Complex> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = Complex(std::sin(0.41 * static_cast<double>(i)), 1.0 / (1.0 + static_cast<double>(i % 67)));
      b[i] = Complex(std::cos(0.007 * static_cast<double>(i)), std::sin(0.19 * static_cast<double>(i % 101)));
    }
    std::vector<Complex> first(n);
    Complex firstDot;
    for (const int threads : {1, 2, 3, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      const ComplexMultigrid mg(CsrOf(s));
      ASSERT_GT(mg.Levels(), 2u) << m;
      EXPECT_EQ(mg.Parts(0), (n + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk) << m;
      EXPECT_GT(mg.Parts(1), 1u) << m;  // below a chunk of rows, yet in parts
      std::vector<Complex> z(n), w(n);
      const Complex dot = mg.ApplyAndDot(a.data(), z.data());
      mg.Apply(b.data(), w.data());
      if (threads == 1) {
        first = z;
        firstDot = dot;
        const Complex ab = DotRange(a.data(), w.data(), 0, n), ba = DotRange(b.data(), z.data(), 0, n);
        EXPECT_LT(std::abs(ab - ba), 1e-11 * std::abs(ab)) << m << ": " << ab << " " << ba;
        continue;
      }
      EXPECT_EQ(std::memcmp(z.data(), first.data(), n * sizeof(Complex)), 0) << m << " " << threads;
      EXPECT_EQ(std::memcmp(&dot, &firstDot, sizeof(Complex)), 0) << m << " " << threads;
    }
  }
}

TEST(ComplexSystem, MultigridWithARowOfManyEntriesBeforeItsDiagonal) {
  // A row whose diagonal lies far into it (the sweeps then find it among the columns): the
  // cycle stays a symmetric operator and the solve converges to the same bits on one thread
  // and on several.
  const int m = 100;
  const std::size_t n = static_cast<std::size_t>(m * m);
  std::vector<Complex> a(n), b(n), ma(n), mb(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = Complex(std::sin(0.37 * static_cast<double>(i)), std::cos(0.011 * static_cast<double>(i % 211)));
    b[i] = Complex(1.0 / (1.0 + static_cast<double>(i % 53)), std::sin(0.003 * static_cast<double>(i)));
  }
  const ComplexSystem hubbed = Grid(m, Complex(0, 0.5), 300);
  const std::int64_t row = m * m / 2;
  ASSERT_GT(hubbed.RowStart()[static_cast<std::size_t>(row) + 1] - hubbed.RowStart()[static_cast<std::size_t>(row)], 300);
  const ComplexMultigrid mg(CsrOf(hubbed));
  mg.Apply(a.data(), ma.data());
  mg.Apply(b.data(), mb.data());
  const Complex ab = DotRange(a.data(), mb.data(), 0, n), ba = DotRange(b.data(), ma.data(), 0, n);
  EXPECT_LT(std::abs(ab - ba), 1e-11 * std::abs(ab)) << ab << " " << ba;
  std::vector<std::vector<Complex>> x(2);
  for (int run = 0; run < 2; ++run) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 6);
    ComplexSystem s = Grid(m, Complex(0, 0.5), 300);
    SolveLimits limits;
    limits.tolerance = 1e-18;
    const SolveReport r = s.Solve(b, x[run], limits);
    ASSERT_EQ(r.outcome, SolveOutcome::converged);
    std::vector<Complex> ax;
    s.Multiply(x[run], ax);
    double err = 0;
    for (std::size_t i = 0; i < n; ++i) err = std::max(err, std::abs(ax[i] - b[i]));
    EXPECT_LT(err, 1e-7);
  }
  EXPECT_EQ(std::memcmp(x[0].data(), x[1].data(), n * sizeof(Complex)), 0);
}

TEST(ComplexSystem, MultigridOnRowStartsOfEitherWidthGivesTheSameBits) {
  // A finest level given without its 32-bit row starts (as one too large for them would be)
  // is swept over its 64-bit ones: the cycle and its dot have the same bits.
  const ComplexSystem s = Grid(150, Complex(0, 0.5));
  const ComplexMultigrid narrow(CsrOf(s));
  const ComplexMultigrid wide(std::make_shared<const ComplexCsr>(CsrOf(s)));
  const std::size_t n = static_cast<std::size_t>(s.Size());
  std::vector<Complex> r(n), zn(n), zw(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = Complex(std::cos(0.03 * static_cast<double>(i)), 1.0 / (2.0 + static_cast<double>(i % 17)));
  const Complex dn = narrow.ApplyAndDot(r.data(), zn.data()), dw = wide.ApplyAndDot(r.data(), zw.data());
  EXPECT_EQ(std::memcmp(&dn, &dw, sizeof(Complex)), 0);
  EXPECT_EQ(std::memcmp(zn.data(), zw.data(), n * sizeof(Complex)), 0);
}

TEST(ComplexSystem, ValuesAreNarrowedOnlyWhereSinglePrecisionKeepsTheirSize) {
  const double tiny = 1e-39, huge = 1e39;  // below float's normal range and beyond its range
  const struct {
    Complex v;
    bool fits;
  } cases[] = {
      {{1.0 / 3, -2.5e7}, true},  {{0, 0}, true},          {{0, 1e-30}, true},   {{-3e38, 0}, true},
      {{tiny, 1}, false},         {{1, -tiny}, false},     {{huge, 0}, false},   {{0, -huge}, false},
      {{std::numeric_limits<double>::infinity(), 0}, false}, {{0, std::numeric_limits<double>::quiet_NaN()}, false},
  };
  for (const auto& c : cases) {
    std::complex<float> r;
    EXPECT_EQ(Narrowed(c.v, r), c.fits) << c.v;
    if (c.fits) {
      EXPECT_EQ(r, std::complex<float>(static_cast<float>(c.v.real()), static_cast<float>(c.v.imag()))) << c.v;
      EXPECT_LE(std::abs(Complex(r.real(), r.imag()) - c.v), 1e-7 * std::abs(c.v)) << c.v;
    }
  }
}

/// D A D with D = diag(1 + sin(i) / 10) (so that few values stay exact in single precision;
/// the matrix stays symmetric and as definite), then times scale; with the first row's first off-diagonal
/// pair set to `extra` times scale when that is not zero.
ComplexCsr Roughened(const ComplexCsr& A, double scale, Complex extra = 0) {
  ComplexCsr R = A;
  for (std::int32_t i = 0; i < A.rows; ++i)
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p) {
      const std::int32_t j = A.col[static_cast<std::size_t>(p)];
      R.val[static_cast<std::size_t>(p)] =
          A.val[static_cast<std::size_t>(p)] * ((1 + 0.1 * std::sin(static_cast<double>(i))) * (1 + 0.1 * std::sin(static_cast<double>(j)))) * scale;
    }
  if (extra != Complex(0, 0)) {
    R.val[1] = extra * scale;  // row 0's entry after its diagonal, at (0, 1)
    R.val[static_cast<std::size_t>(R.start[1])] = extra * scale;  // (1, 0)
  }
  return R;
}

/// The system of a symmetric matrix (Add sets both halves from the upper one).
ComplexSystem SystemOf(const ComplexCsr& A) {
  ComplexSystem s(A.rows);
  for (std::int32_t i = 0; i < A.rows; ++i)
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p)
      if (const std::int32_t j = A.col[static_cast<std::size_t>(p)]; j >= i) s.Add(i, j, A.val[static_cast<std::size_t>(p)]);
  s.Finish();
  return s;
}

// A matrix times 2^-140 has every value below single precision's normal range, so its finest
// level is swept in double precision; in double every step of the set-up and the cycle scales
// exactly by a power of two, so that cycle (or solve) is the double-valued one of the matrix
// itself, bit for bit.
constexpr double kBelowFloats = 0x1p-140;

TEST(ComplexSystem, MultigridSweepsTheFinestLevelInSinglePrecisionWhenItsValuesFit) {
  // Values that all fit: the cycle is that of the rounded values, close to the double-valued
  // one but not it, and a symmetric operator; with one value too small or too large for single
  // precision, the cycle is the double-valued one.
  const int m = 140;
  const ComplexCsr grid = CsrOf(Grid(m, Complex(0.1, 0.7)));
  const std::size_t n = static_cast<std::size_t>(m * m);
  std::vector<Complex> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = Complex(std::sin(0.37 * static_cast<double>(i)), std::cos(0.011 * static_cast<double>(i % 211)));
    b[i] = Complex(1.0 / (1.0 + static_cast<double>(i % 53)), std::sin(0.003 * static_cast<double>(i)));
  }
  for (const Complex extra : {Complex(0, 0), Complex(1e-46, 0), Complex(0, 1e40)}) {
    const ComplexMultigrid mg(Roughened(grid, 1, extra)), wide(Roughened(grid, kBelowFloats, extra));
    ASSERT_GT(mg.Levels(), 2u);
    std::vector<Complex> z(n), w(n);
    mg.Apply(a.data(), z.data());
    wide.Apply(a.data(), w.data());
    double largest = 0, apart = 0;
    for (std::size_t i = 0; i < n; ++i) {
      w[i] *= kBelowFloats;
      largest = std::max(largest, std::abs(w[i]));
      apart = std::max(apart, std::abs(z[i] - w[i]));
    }
    if (extra == Complex(0, 0)) {
      EXPECT_GT(apart, 0);
      EXPECT_LT(apart, 1e-5 * largest);
      std::vector<Complex> zb(n);
      mg.Apply(b.data(), zb.data());
      const Complex ab = DotRange(a.data(), zb.data(), 0, n), ba = DotRange(b.data(), z.data(), 0, n);
      EXPECT_LT(std::abs(ab - ba), 1e-11 * std::abs(ab)) << ab << " " << ba;
    } else {
      EXPECT_EQ(std::memcmp(z.data(), w.data(), n * sizeof(Complex)), 0) << extra;
    }
  }
}

TEST(ComplexSystem, ASolveWithSinglePrecisionSweepsAgreesWithTheDoubleValuedOne) {
  // The rounded values change only the preconditioner: the solution is the matrix's within
  // the tolerance, in no more iterations than with the double-valued cycle, from almost real
  // to strongly imaginary shifts; and the same bits on one thread and on several.
  const int m = 150;
  const std::size_t n = static_cast<std::size_t>(m * m);
  std::vector<Complex> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = Complex(std::sin(0.013 * static_cast<double>(i)), 1.0 / (1.0 + static_cast<double>(i % 97)));
  for (const Complex shift : {Complex(0, 1e-4), Complex(0.1, 0.7), Complex(0, 50)}) {
    const ComplexCsr grid = CsrOf(Grid(m, shift));
    SolveLimits limits;
    limits.tolerance = 1e-20;
    limits.maxIterations = 300;
    std::vector<Complex> scaled(b);
    for (Complex& v : scaled) v *= kBelowFloats;
    std::vector<Complex> x, w, x1;
    const SolveReport wide = SystemOf(Roughened(grid, kBelowFloats)).Solve(scaled, w, limits);
    ComplexSystem s = SystemOf(Roughened(grid, 1));
    const SolveReport r = s.Solve(b, x, limits);
    ASSERT_EQ(wide.outcome, SolveOutcome::converged) << shift;
    ASSERT_EQ(r.outcome, SolveOutcome::converged) << shift;
    EXPECT_LE(r.iterations, wide.iterations) << shift;
    double largest = 0, apart = 0;
    for (std::size_t i = 0; i < n; ++i) {
      largest = std::max(largest, std::abs(w[i]));
      apart = std::max(apart, std::abs(x[i] - w[i]));
    }
    EXPECT_LT(apart, 1e-7 * largest) << shift;
    {
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
      ComplexSystem one = SystemOf(Roughened(grid, 1));
      ASSERT_EQ(one.Solve(b, x1, limits).outcome, SolveOutcome::converged);
    }
    EXPECT_EQ(std::memcmp(x.data(), x1.data(), n * sizeof(Complex)), 0) << shift;
  }
}

TEST(ComplexSystem, MultigridOfASmallMatrixIsItsDenseSolve) {
  // A matrix of at most the coarsest size is one level, solved by its factor: rows without a
  // diagonal need row exchanges, the sizes fall within one block of the factor's columns, end
  // inside one and fill the largest level. The cycle solves the system, with the same bits on
  // one thread and on six.
  for (const int n : {7, 203, 400}) {
    ComplexCsr A;
    A.rows = A.cols = n;
    A.start.assign(1, 0);
    std::vector<std::int32_t> col;
    std::vector<Complex> val;
    const auto entry = [](int i, int j) {
      if (i == j) return i % 5 == 2 ? Complex(0, 0) : Complex(3.0 + i % 7, 0.4 * (i % 3));
      const int lo = std::min(i, j), hi = std::max(i, j);
      return (hi - lo) % 9 == 1 || (lo * 13 + hi) % 17 == 0 ? Complex(std::cos(lo + 0.5 * hi), std::sin(0.3 * lo * hi)) : Complex(0, 0);
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j)
        if (const Complex v = entry(i, j); v != Complex(0, 0)) {
          col.push_back(j);
          val.push_back(v);
        }
      A.start.push_back(static_cast<std::int64_t>(col.size()));
    }
    A.col.assign(col.begin(), col.end());
    A.val.assign(val.begin(), val.end());
    std::vector<Complex> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = Complex(std::sin(0.7 * i), 1.0 / (1 + i % 11));
    std::vector<std::vector<Complex>> z(2, std::vector<Complex>(static_cast<std::size_t>(n)));
    for (int run = 0; run < 2; ++run) {
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 6);
      const ComplexMultigrid mg(A);
      ASSERT_EQ(mg.Levels(), 1u) << n;
      mg.Apply(r.data(), z[run].data());
    }
    double worst = 0;
    for (int i = 0; i < n; ++i) {
      Complex s = 0;
      for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p)
        s += A.val[static_cast<std::size_t>(p)] * z[0][static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])];
      worst = std::max(worst, std::abs(s - r[static_cast<std::size_t>(i)]));
    }
    EXPECT_LT(worst, 1e-9) << n;
    EXPECT_EQ(std::memcmp(z[0].data(), z[1].data(), z[0].size() * sizeof(Complex)), 0) << n;
  }
}

TEST(ComplexSystem, ASolveStoppedAfterAnIterationLeavesThatIterationsSolution) {
  // Stopped by its progress after iteration k, a solve leaves the x of k iterations, the one a
  // limit of k iterations leaves: with the multigrid and with Gauss-Seidel.
  struct Stop {};
  for (const int m : {90, 40})
    for (const int k : {1, 4}) {
      const ComplexSystem s = Grid(m, Complex(0, 0.5));
      std::vector<Complex> b(static_cast<std::size_t>(m * m)), limited, stopped;
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = Complex(std::cos(0.01 * static_cast<double>(i)), 0.5);
      SolveLimits limits;
      limits.tolerance = 1e-30;
      limits.maxIterations = k;
      ASSERT_EQ(s.Solve(b, limited, limits).outcome, SolveOutcome::iterationLimit);
      limits.maxIterations = 0;
      EXPECT_THROW(s.Solve(b, stopped, limits, [&](int iteration, double) {
        if (iteration == k) throw Stop{};
      }),
                   Stop);
      ASSERT_EQ(limited.size(), stopped.size());
      EXPECT_EQ(std::memcmp(limited.data(), stopped.data(), limited.size() * sizeof(Complex)), 0) << m << " " << k;
    }
}

TEST(ComplexSystem, RowsGivenWholeMakeTheMatrixOfTheirEntriesAddedOneByOne) {
  // Rows given whole, each in the order Add would add its entries, make the same matrix bit for
  // bit as the Add calls: duplicates summed in that order (values whose sum depends on it), rows
  // without a diagonal, empty rows, and enough rows for several chunks.
  struct Case {
    int n;
    int pairsPerRow;
  };
  for (const Case c : {Case{9000, 5}, Case{50, 30}}) {
    ComplexSystem added(c.n), whole(c.n);
    std::vector<std::vector<std::pair<std::int32_t, Complex>>> rows(static_cast<std::size_t>(c.n));
    for (int i = 0; i < c.n; ++i) {
      if (i % 7 == 3) continue;  // adds nothing itself: empty unless a neighbour adds to it
      for (int k = 0; k < c.pairsPerRow; ++k) {
        const int j = std::clamp(i + (k * 5 % 7) - 3, 0, c.n - 1);
        if (i % 11 == 5 && j == i) continue;  // no diagonal of its own
        const Complex v(1.0 / (1 + k + i % 13), k % 2 ? 1e-17 * k : -0.3 * k);
        added.Add(i, j, v);
        rows[static_cast<std::size_t>(i)].emplace_back(j, v);
        if (j != i) rows[static_cast<std::size_t>(j)].emplace_back(i, v);
      }
    }
    added.Finish();
    whole.FinishRows([&](std::int32_t i, std::vector<std::pair<std::int32_t, Complex>>& row) { row = rows[static_cast<std::size_t>(i)]; });
    ASSERT_EQ(added.RowStart(), whole.RowStart()) << c.n;
    ASSERT_EQ(added.NonZeros(), whole.NonZeros());
    EXPECT_EQ(std::memcmp(added.Columns().data(), whole.Columns().data(), added.NonZeros() * sizeof(std::int32_t)), 0) << c.n;
    EXPECT_EQ(std::memcmp(added.Values().data(), whole.Values().data(), added.NonZeros() * sizeof(Complex)), 0) << c.n;
    // The Gauss-Seidel preconditioner's diagonals come along: the solutions agree bit for bit.
    std::vector<Complex> b(static_cast<std::size_t>(c.n), Complex(1, 0.5)), x0, x1;
    SolveLimits limits;
    limits.maxIterations = 20;
    const SolveReport r0 = added.Solve(b, x0, limits), r1 = whole.Solve(b, x1, limits);
    EXPECT_EQ(r0.iterations, r1.iterations);
    EXPECT_EQ(std::memcmp(x0.data(), x1.data(), x0.size() * sizeof(Complex)), 0) << c.n;
  }
}

TEST(ComplexSystem, RowsGivenWholeMakeOneMatrixOnAnyNumberOfThreads) {
  // Rows of very different lengths (the longest at the end, where the last rows merged would
  // straggle), their counts just under and over whole chunks of rows: on one thread and on
  // several the same matrix bit for bit as the Add calls make.
  for (const int n : {1, 255, 257, 1023, 1025, 4097, 9001}) {
    std::vector<std::vector<std::pair<std::int32_t, Complex>>> rows(static_cast<std::size_t>(n));
    ComplexSystem added(n);
    for (int i = 0; i < n; ++i) {
      const int pairs = 1 + (i * 7 % 5) + (i > n - 300 ? 40 : 0);
      for (int k = 0; k < pairs; ++k) {
        const int j = std::clamp(i - k % 9, 0, n - 1);
        const Complex v(1.0 / (3 + k + i % 17), k % 3 ? 1e-16 * (k + 1) : 0.7);
        added.Add(i, j, v);
        rows[static_cast<std::size_t>(i)].emplace_back(j, v);
        if (j != i) rows[static_cast<std::size_t>(j)].emplace_back(i, v);
      }
    }
    added.Finish();
    for (const int threads : {1, 3, 6}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      ComplexSystem whole(n);
      whole.FinishRows([&](std::int32_t i, std::vector<std::pair<std::int32_t, Complex>>& row) { row = rows[static_cast<std::size_t>(i)]; });
      ASSERT_EQ(added.RowStart(), whole.RowStart()) << n << " " << threads;
      ASSERT_EQ(added.NonZeros(), whole.NonZeros());
      EXPECT_EQ(std::memcmp(added.Columns().data(), whole.Columns().data(), added.NonZeros() * sizeof(std::int32_t)), 0) << n << " " << threads;
      EXPECT_EQ(std::memcmp(added.Values().data(), whole.Values().data(), added.NonZeros() * sizeof(Complex)), 0) << n << " " << threads;
    }
  }
}

TEST(ComplexSystem, PurelyImaginaryInterfaceValuesAndZeroRightHandSide) {
  ComplexSystem s = Chain(50, Complex(0, 1));
  std::vector<Complex> exact(50, Complex(0, 1)), b, x;
  s.Multiply(exact, b);
  SolveLimits limits;
  limits.tolerance = 1e-28;
  ASSERT_EQ(s.Solve(b, x, limits).outcome, SolveOutcome::converged);
  for (const Complex& v : x) EXPECT_NEAR(std::abs(v - Complex(0, 1)), 0, 1e-9);
  // A zero right-hand side leaves x zero in full, from any start: on one chunk and on many.
  for (const int n : {50, 9000}) {
    const ComplexSystem z = n == 50 ? std::move(s) : Chain(n, Complex(0, 1));
    std::vector<Complex> zero(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n), Complex(3, 3));
    const SolveReport r = z.Solve(zero, y, limits);
    EXPECT_EQ(r.outcome, SolveOutcome::converged) << n;
    EXPECT_EQ(r.iterations, 0) << n;
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](const Complex& v) { return v == Complex(0, 0); })) << n;
  }
}

TEST(ComplexSystem, FailuresAreNeverTakenAsConvergence) {
  // Breakdown: A = [[1, j], [j, 1]] with b = (1, j) makes p^T A p vanish at once (the
  // residual is large); and a self-orthogonal residual r = (1, j) gives r^T z = 0.
  {
    ComplexSystem s(2);
    s.Add(0, 0, Complex(1, 0));
    s.Add(1, 1, Complex(1, 0));
    s.Add(0, 1, Complex(0, 0));
    s.Finish();
    std::vector<Complex> b{Complex(1, 0), Complex(0, 1)}, x;
    const SolveReport r = s.Solve(b, x, SolveLimits{});
    EXPECT_EQ(r.outcome, SolveOutcome::breakdown);
  }
  // Not finite.
  {
    ComplexSystem s = Chain(10, Complex(0, 1));
    std::vector<Complex> b(10, Complex(1, 0)), x;
    b[3] = Complex(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_EQ(s.Solve(b, x, SolveLimits{}).outcome, SolveOutcome::notFinite);
  }
  // Iteration limit and stagnation on a singular, inconsistent system.
  {
    ComplexSystem s(3);
    for (int i = 0; i < 3; ++i) {
      s.Add(i, i, Complex(1, 0));
      for (int j = i + 1; j < 3; ++j) s.Add(i, j, Complex(1, 0));
    }
    s.Finish();
    std::vector<Complex> b{Complex(1, 0), Complex(-1, 0), Complex(0, 2)}, x;
    SolveLimits limits;
    limits.maxIterations = 50;
    limits.stagnationWindow = 1000;
    const SolveReport r = s.Solve(b, x, limits);
    EXPECT_NE(r.outcome, SolveOutcome::converged);
    limits.maxIterations = 100000;
    limits.stagnationWindow = 30;
    EXPECT_NE(s.Solve(b, x, limits).outcome, SolveOutcome::converged);
  }
  {
    ComplexSystem s = Chain(400, Complex(0, 0.01));
    std::vector<Complex> b(400, Complex(1, 1)), x;
    SolveLimits limits;
    limits.tolerance = 1e-30;
    limits.maxIterations = 3;
    EXPECT_EQ(s.Solve(b, x, limits).outcome, SolveOutcome::iterationLimit);
  }
}

}  // namespace
