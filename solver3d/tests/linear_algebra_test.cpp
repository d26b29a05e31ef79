// Sparse symmetric systems: assembly form, accumulation, the fixed mask, the LDU factor
// against dense elimination at several sizes, the parallel path against the serial one, and
// the Schur-complement iteration.

#include "solver3d/math/ldu.h"
#include "solver3d/math/schur.h"
#include "solver3d/math/sparse.h"
#include "solver3d/math/tet_geometry.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace kv::math {
namespace {

// Reference solution for the factor tests: Gaussian elimination with row pivoting on a full copy
// of the matrix, then back substitution. It shares no code with Ldu, so agreement between the two
// means something. b is taken by value because elimination overwrites it. Work grows with the cube
// of n, so keep its inputs small; for n = 0 the loops are skipped and the result is empty.
std::vector<double> denseSolve(const FlatMatrix& a, std::vector<double> b) {
  const std::size_t n = a.size();
  std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    m[i][i] = a.diagonal[i];
    // FlatMatrix holds each off-diagonal value once, in the upper triangle, so it is mirrored
    // here; elimination below reads both halves.
    for (const auto& [j, v] : a.upper[i]) m[i][j] = m[j][i] = v;
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(m[i][k]) > std::abs(m[p][k])) p = i;
    // The right-hand side must follow its row, or b[k] would belong to another equation after the
    // swap.
    std::swap(m[k], m[p]);
    std::swap(b[k], b[p]);
    for (std::size_t i = k + 1; i < n; ++i) {
      // The factor is computed before the inner loop because that loop starts at column k and
      // overwrites m[i][k].
      const double f = m[i][k] / m[k][k];
      for (std::size_t j = k; j < n; ++j) m[i][j] -= f * m[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  // The test reads k before decrementing it, so the unsigned counter runs from n - 1 down to 0 and
  // does not wrap when n is 0.
  for (std::size_t k = n; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= m[k][j] * x[j];
    x[k] = s / m[k][k];
  }
  return x;
}

/// A random symmetric positive definite matrix over depth-3 indices: a Laplacian of a random
/// graph plus a diagonal shift, with `blocks` decoupled groups of nodes in top 3.
AssemblyMatrix randomSystem(unsigned seed, std::size_t n, double density, std::uint32_t blocks = 1) {
  // The generator is seeded explicitly and drawn from in a fixed loop order, so adding or moving a
  // draw changes the matrix that a given seed yields.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<MultiIndex> nodes;
  // Nodes are dealt out to the groups in turn: with 6 blocks, node 13 becomes sub 1, row 2.
  for (std::size_t i = 0; i < n; ++i)
    nodes.push_back({3, static_cast<std::uint32_t>(i % blocks), static_cast<std::uint32_t>(i / blocks)});
  AssemblyMatrix m(4);
  for (std::size_t i = 0; i < n; ++i) {
    // Each link below adds its weight to both diagonals, so a diagonal exceeds the sum of its
    // row's off-diagonal magnitudes by at least 0.1. That strict dominance makes the matrix
    // positive definite. It has to be += since earlier nodes may already have added weights here.
    m.diagonal(nodes[i]) += 0.1 + u(rng);
    for (std::size_t j = i + 1; j < n; ++j) {
      // Nodes of different groups are skipped before the density draw, so such pairs use up no
      // random number. A density of 1.0 links every pair within a group, as draws stay below 1.
      if (nodes[i].sub != nodes[j].sub || u(rng) > density) continue;
      const double w = u(rng);
      const MultiIndex a = std::min(nodes[i], nodes[j]), b = std::max(nodes[i], nodes[j]);
      m.entry(a, b) -= w;
      m.diagonal(a) += w;
      m.diagonal(b) += w;
    }
  }
  return m;
}

TEST(AssemblyMatrix, EntriesGrowAndRepeat) {
  AssemblyMatrix m(4);
  double& d = m.entry({0, 0, 2}, {0, 0, 2});
  d = 3.0;
  // Addresses are compared, not values: an entry with equal indices has to be the diagonal's own
  // storage, and asking twice for an entry has to give one slot, or += during assembly would lose
  // contributions.
  EXPECT_EQ(&m.entry({0, 0, 2}, {0, 0, 2}), &m.diagonal({0, 0, 2}));
  EXPECT_EQ(&m.entry({0, 0, 2}, {1, 4, 0}), &m.entry({0, 0, 2}, {1, 4, 0}));
  m.entry({3, 5, 7}, {3, 5, 7}) = 1.0;
  // The rows before it in its sub-row are made (empty); the sub-rows before 5 hold none.
  ASSERT_NE(m.find({3, 5, 3}), nullptr);
  EXPECT_EQ(m.find({3, 5, 3})->diagonal, 0.0);
  EXPECT_EQ(m.find({3, 2, 0}), nullptr);
  EXPECT_EQ(m.find({0, 0, 1})->diagonal, 0.0);
}

TEST(AssemblyMatrix, AccumulateSumsWhicheverIsLonger) {
  // The target is built smaller than the part, and the part has rows in top 3, so accumulate must
  // extend the target as well as add. Shared positions sum (1 + 10, 2 + 20); the 5 and the 7 exist
  // just in the part and must arrive unchanged.
  AssemblyMatrix shared(2), part(4);
  shared.diagonal({0, 0, 0}) = 1.0;
  shared.entry({0, 0, 0}, {1, 0, 0}) = 2.0;
  part.diagonal({0, 0, 0}) = 10.0;
  part.entry({0, 0, 0}, {1, 0, 0}) = 20.0;
  part.entry({0, 0, 0}, {3, 0, 1}) = 5.0;
  part.diagonal({3, 1, 2}) = 7.0;
  shared.accumulate(std::move(part));
  EXPECT_EQ(shared.find({0, 0, 0})->diagonal, 11.0);
  EXPECT_EQ(shared.find({0, 0, 0})->upper.at({1, 0, 0}), 22.0);
  EXPECT_EQ(shared.find({0, 0, 0})->upper.at({3, 0, 1}), 5.0);
  EXPECT_EQ(shared.find({3, 1, 2})->diagonal, 7.0);
  // Reading part after the move is deliberate: accumulate promises to leave its argument empty.
  EXPECT_TRUE(part.empty());
}

TEST(FixedMask, RegionNodesAreNeverFixedAndBoundsAreChecked) {
  // The mask is indexed by top, sub and row. Top 0 has two flags, so row 2 is out of range; top 2
  // has no sub-rows, so any lookup there throws. Top 3 carries a set flag to show that it is
  // ignored.
  FixedMask mask = {{{0, 1}}, {{1}}, {}, {{1}}};
  EXPECT_FALSE(isFixed(mask, {0, 0, 0}));
  EXPECT_TRUE(isFixed(mask, {0, 0, 1}));
  EXPECT_TRUE(isFixed(mask, {1, 0, 0}));
  EXPECT_FALSE(isFixed(mask, {3, 0, 0})) << "top 3 does not read the mask";
  EXPECT_THROW(isFixed(mask, {0, 0, 2}), std::out_of_range);
  EXPECT_THROW(isFixed(mask, {2, 0, 0}), std::out_of_range);
}

TEST(Ldu, TwoByTwoOfTheHandCalculation) {
  // Rows 0: (2; (1, 1)), 1: (3): eliminating row 1 first leaves the pivot 2 - 1/3.
  AssemblyMatrix m(1);
  m.diagonal({0, 0, 0}) = 2.0;
  m.entry({0, 0, 0}, {0, 0, 1}) = 1.0;
  m.diagonal({0, 0, 1}) = 3.0;
  const FlatMatrix f = flatten(m);
  const Ldu factor(f, Path::Serial);
  // Pivots are reported by matrix row, not by order of elimination, so d[0] is the one computed
  // last.
  const std::vector<double> d = factor.pivots();
  EXPECT_DOUBLE_EQ(d[1], 3.0);
  EXPECT_DOUBLE_EQ(d[0], 2.0 - 1.0 / 3.0);
  // The system is 2x + y = 1, x + 3y = 1. Removing row 1 leaves 1 - 1/3 = 2/3 on the right, and
  // 2/3 divided by the pivot 5/3 gives x = 0.4; then y = (1 - 0.4) / 3 = 0.2.
  std::vector<double> x = {1.0, 1.0};
  factor.solve(x);
  EXPECT_NEAR(x[0], 0.4, 1e-15);
  EXPECT_NEAR(x[1], 0.2, 1e-15);
}

TEST(Ldu, AgreesWithDenseEliminationAtEverySize) {
  // The sizes cover the empty system, a single unknown, a system with practically no links, a full
  // matrix and two sparse ones.
  struct Case {
    std::size_t n;
    double density;
  } cases[] = {{0, 0.0}, {1, 0.0}, {5, 0.0}, {8, 1.0}, {40, 0.1}, {120, 0.05}};
  for (const auto& c : cases) {
    const FlatMatrix a = flatten(randomSystem(static_cast<unsigned>(c.n * 7 + 1), c.n, c.density));
    std::vector<double> b(a.size());
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(static_cast<double>(i) + 1.0);
    const std::vector<double> expected = denseSolve(a, b);
    for (auto [path, order] : {std::pair{Path::Serial, Order::Index}, std::pair{Path::Parallel, Order::Index},
                               std::pair{Path::Serial, Order::FillReducing}, std::pair{Path::Parallel, Order::FillReducing}}) {
      // solve works in place, so each of the four combinations starts from a new copy of b.
      // Different elimination orders round differently, hence a tolerance instead of equality.
      std::vector<double> x = b;
      Ldu(a, path, order).solve(x);
      ASSERT_EQ(x.size(), expected.size());
      for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], expected[i], 1e-10) << "n " << c.n << " row " << i;
    }
  }
}

TEST(Ldu, SolveReshapesTheVector) {
  const FlatMatrix a = flatten(randomSystem(3, 6, 0.5));
  const Ldu f(a);
  // The matrix has 6 rows. A vector of 2 is extended with zeros and one of 7 loses its trailing
  // 9.0, so all three solve the same system and can be compared exactly.
  std::vector<double> shorter = {1.0, 2.0}, padded = {1.0, 2.0, 0.0, 0.0, 0.0, 0.0}, longer = padded;
  longer.push_back(9.0);
  f.solve(shorter);
  f.solve(padded);
  f.solve(longer);
  EXPECT_EQ(shorter, padded);
  EXPECT_EQ(longer, padded);
}

TEST(Ldu, ParallelPathEqualsSerialPathBitForBit) {
  // 600 nodes in 6 groups make 100 per group, and density 0.1 gives a node about 10 neighbours in
  // its own group.
  const FlatMatrix a = flatten(randomSystem(11, 600, 0.1, 6));
  const Ldu serial(a, Path::Serial), parallel(a, Path::Parallel);
  EXPECT_EQ(parallel.parts(), 6u);
  // These are exact comparisons of doubles. A parallel sum whose order depended on scheduling
  // would break them even if its result were just as accurate.
  EXPECT_EQ(serial.pivots(), parallel.pivots());
  std::vector<double> x(a.size()), y;
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.3 * static_cast<double>(i));
  y = x;
  serial.solve(x);
  parallel.solve(y);
  EXPECT_EQ(x, y);
  // The same with a fill-reducing order inside each part.
  const Ldu serialMd(a, Path::Serial, Order::FillReducing), parallelMd(a, Path::Parallel, Order::FillReducing);
  EXPECT_EQ(serialMd.pivots(), parallelMd.pivots());
}

/// The seven-point Laplacian of an n x n x n grid with a small shift, its nodes numbered along
/// the grid, so the index order has wide dense fronts.
FlatMatrix gridLaplacian(std::uint32_t n) {
  AssemblyMatrix m(4);
  // Row number of a grid point: for n = 20, point (1, 2, 3) is (1 * 20 + 2) * 20 + 3 = 443.
  // Neighbours lie 1, 20 or 400 rows apart, and that longest distance is what widens the fronts.
  auto at = [n](std::uint32_t i, std::uint32_t j, std::uint32_t k) { return MultiIndex{3, 0, (i * n + j) * n + k}; };
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < n; ++j)
      for (std::uint32_t k = 0; k < n; ++k) {
        // A point has at most six neighbours of weight -1, so 6.01 leaves a margin of at least
        // 0.01 and keeps the matrix positive definite.
        m.diagonal(at(i, j, k)) += 6.01;
        // Linking just to the next point along each axis adds each edge once, with the smaller
        // index first, as upper-triangle storage needs.
        if (i + 1 < n) m.entry(at(i, j, k), at(i + 1, j, k)) -= 1.0;
        if (j + 1 < n) m.entry(at(i, j, k), at(i, j + 1, k)) -= 1.0;
        if (k + 1 < n) m.entry(at(i, j, k), at(i, j, k + 1)) -= 1.0;
      }
  return flatten(m);
}

TEST(Ldu, AGridSolvesInBothOrdersAndFactorsAlikeOnOneThreadAndOnMany) {
  // The larger grid has fronts wide and deep enough that their elimination, and both sweeps,
  // split among threads.
  struct Case {
    std::uint32_t n;
    Order order;
  } cases[] = {{20, Order::Index}, {20, Order::FillReducing}, {32, Order::FillReducing}};
  for (const auto& c : cases) {
    const FlatMatrix a = gridLaplacian(c.n);
    const std::string name = std::to_string(c.n) + (c.order == Order::Index ? " index order" : " fill-reducing order");
    std::vector<double> b(a.size());
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.01 * static_cast<double>(i * i));
    const Ldu many(a, Path::Parallel, c.order);
    std::vector<double> x = b;
    many.solve(x);
    // The residual is checked in place of a dense reference: the grid of 32 has 32768 unknowns,
    // and a full matrix of that size would hold over a billion entries.
    const std::vector<double> ax = a.multiply(x);
    double worst = 0;
    for (std::size_t i = 0; i < b.size(); ++i) worst = std::max(worst, std::abs(ax[i] - b[i]));
    EXPECT_LT(worst, 1e-12) << name;
    std::vector<double> pivotsOnOne, y = b;
    {
      // The limit lasts as long as this object lives, so both the factorization and the solve have
      // to stay inside the braces. Leaving them restores the thread count for the next case.
      const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      const Ldu single(a, Path::Parallel, c.order);
      pivotsOnOne = single.pivots();
      single.solve(y);
    }
    EXPECT_EQ(pivotsOnOne, many.pivots()) << name;
    EXPECT_EQ(y, x) << name;
    // The many-thread factor's own sweeps on one thread.
    std::vector<double> z = b;
    {
      const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      many.solve(z);
    }
    EXPECT_EQ(z, x) << name;
  }
}

/// A coupled system: part 1 in tops 0 to 2, part 2 (top 3) in several decoupled blocks.
AssemblyMatrix coupledSystem(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<MultiIndex> nodes;
  // Part 1 gets 6 + 8 = 14 unknowns; part 2 gets 30, in three sub-rows of 10.
  for (std::uint32_t i = 0; i < 6; ++i) nodes.push_back({0, 0, i});
  for (std::uint32_t i = 0; i < 8; ++i) nodes.push_back({2, i % 2, i / 2});
  for (std::uint32_t i = 0; i < 30; ++i) nodes.push_back({3, i % 3, i / 3});
  AssemblyMatrix m(4);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    m.diagonal(nodes[i]) += 0.05;
    for (std::size_t j = i + 1; j < nodes.size(); ++j) {
      // Only links between different sub-rows of top 3 are left out. Those blocks still influence
      // each other through part 1, which is what the Schur complement has to capture.
      if (nodes[i].top == 3 && nodes[j].top == 3 && nodes[i].sub != nodes[j].sub) continue;
      if (u(rng) > 0.3) continue;
      const double w = u(rng);
      m.entry(std::min(nodes[i], nodes[j]), std::max(nodes[i], nodes[j])) -= w;
      m.diagonal(nodes[i]) += w;
      m.diagonal(nodes[j]) += w;
    }
  }
  return m;
}

TEST(SchurSystem, ConjugateGradientMatchesTheDirectSolution) {
  const AssemblyMatrix m = coupledSystem(5);
  const FlatMatrix all = flatten(m);
  Vector3 b;
  // Values are written by index through at and read back by gather in the matrix's row order, so
  // the direct and the iterative solution line up entry by entry.
  for (std::size_t i = 0; i < all.size(); ++i) at(b, all.dofs[i]) = std::sin(1.0 + static_cast<double>(i));
  std::vector<double> direct = all.gather(b);
  Ldu(all).solve(direct);

  SchurSystem s;
  // The calls depend on this order: build splits the matrix at top 3, prepare takes the right-hand
  // side, the iteration leaves its solution in s, and finish writes out both parts.
  s.build(m, 3);
  s.prepare(b);
  std::vector<double> history;
  const CgEnd end = conjugateGradient(
      s, [](const std::vector<double>& r, std::vector<double>& z) { z = r; },
      [](const std::vector<double>& h) { return h.back() < 1e-28 * h.front() ? CgStep::Stop : CgStep::Continue; }, history);
  EXPECT_EQ(end, CgEnd::Stopped);
  Vector3 out;
  s.finish(out);
  const std::vector<double> x = all.gather(out);
  // The tolerance is absolute near zero and relative for large values: 1e-9 for an entry of 0,
  // about 1e-7 for one of 100.
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], direct[i], 1e-9 * (1 + std::abs(direct[i])));
  // The exact preconditioner (the Schur complement itself would be; A11 is not) is not needed
  // for convergence, but the history starts with the initial residual.
  EXPECT_GT(history.size(), 2u);
}

TEST(SchurSystem, APreconditionedRunReachesTheDirectSolutionWithinThePartOneSize) {
  // A diagonal preconditioner of uneven weights: the steps use z, not r, and the run still
  // ends, as conjugate gradients must, within as many iterations as part 1 has unknowns.
  const AssemblyMatrix m = coupledSystem(11);
  const FlatMatrix all = flatten(m);
  Vector3 b;
  for (std::size_t i = 0; i < all.size(); ++i) at(b, all.dofs[i]) = std::cos(0.5 + 0.3 * static_cast<double>(i));
  std::vector<double> direct = all.gather(b);
  Ldu(all).solve(direct);
  SchurSystem s;
  s.build(m, 3);
  s.prepare(b);
  const std::size_t partOne = s.r().size();
  std::vector<double> history;
  const CgEnd end = conjugateGradient(
      s,
      [](const std::vector<double>& r, std::vector<double>& z) {
        z.resize(r.size());
        // The divisors cycle through 1, 4, 7 and 10. All are positive, which conjugate gradients
        // require of a preconditioner.
        for (std::size_t i = 0; i < r.size(); ++i) z[i] = r[i] / (1.0 + 3.0 * static_cast<double>(i % 4));
      },
      [](const std::vector<double>& h) { return h.back() < 1e-26 * h.front() ? CgStep::Stop : CgStep::Continue; }, history);
  EXPECT_EQ(end, CgEnd::Stopped);
  // The history has one entry before the first iteration, so 14 iterations give 15 entries; the
  // bound of 17 leaves two more for rounding.
  EXPECT_LE(history.size(), partOne + 3) << "iterations beyond the dimension of part 1";
  Vector3 out;
  s.finish(out);
  const std::vector<double> x = all.gather(out);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], direct[i], 1e-9 * (1 + std::abs(direct[i])));
}

TEST(SchurSystem, ZeroRightHandSideMakesNoIteration) {
  SchurSystem s;
  // The matrix is a temporary that is gone after this statement, so the later calls rely on build
  // having taken over what they need.
  s.build(coupledSystem(6), 3);
  // An empty vector stands for a zero right-hand side.
  s.prepare({});
  std::vector<double> history;
  int calls = 0;
  EXPECT_EQ(conjugateGradient(
                s, [](const std::vector<double>& r, std::vector<double>& z) { z = r; },
                [&](const std::vector<double>&) {
                  ++calls;
                  return CgStep::Continue;
                },
                history),
            CgEnd::Stopped);
  EXPECT_EQ(history, std::vector<double>{0.0});
  // The callback is asked once, about the initial residual, and answers Continue; the solver must
  // end by itself, before a step would divide zero by zero.
  EXPECT_EQ(calls, 1);
  for (double v : s.x()) EXPECT_EQ(v, 0.0);
}

TEST(SchurSystem, IterationLimitStagnationAndNotANumberEndTheRun) {
  const AssemblyMatrix m = coupledSystem(7);
  Vector3 b;
  at(b, {0, 0, 1}) = 1.0;
  // This callback does not ask for a stop, so each ending below has to come from the solver's own
  // checks.
  auto never = [](const std::vector<double>&) { return CgStep::Continue; };
  auto identity = [](const std::vector<double>& r, std::vector<double>& z) { z = r; };
  {
    SchurSystem s;
    s.build(m, 3);
    s.prepare(b);
    std::vector<double> h;
    CgLimits limits;
    limits.maxIterations = 2;
    limits.acceptedRatio = 0.0;
    EXPECT_EQ(conjugateGradient(s, identity, never, h, limits), CgEnd::Limit);
    // The initial residual plus one entry for each of the two iterations.
    EXPECT_EQ(h.size(), 3u);
  }
  {
    // A preconditioner that gives nothing useful: the residual stops falling.
    SchurSystem s;
    s.build(m, 3);
    s.prepare(b);
    std::vector<double> h;
    CgLimits limits;
    limits.stagnationWindow = 5;
    limits.acceptedRatio = 0.0;
    auto useless = [](const std::vector<double>& r, std::vector<double>& z) {
      z.assign(r.size(), 0.0);
      // The square of 1e-300 is below the range of a double and becomes 0, so step lengths may
      // degenerate. The check therefore excludes a normal stop without fixing which other ending
      // is reported.
      z[0] = 1e-300;
    };
    EXPECT_NE(conjugateGradient(s, useless, never, h, limits), CgEnd::Stopped);
  }
  {
    SchurSystem s;
    s.build(m, 3);
    s.prepare(b);
    std::vector<double> h;
    // Comparisons with a NaN are false, so a plain threshold test would not notice it; the solver
    // has to look for it explicitly.
    auto poisoned = [](const std::vector<double>& r, std::vector<double>& z) { z.assign(r.size(), std::nan("")); };
    EXPECT_EQ(conjugateGradient(s, poisoned, never, h), CgEnd::NotANumber);
  }
}

TEST(TetGeometry, UnitCellAndSwappedVertices) {
  // Small integer coordinates make the arithmetic exact, so equality is used here. The four G
  // vectors sum to zero.
  const TetGeometry g({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(g.det, 1.0);
  EXPECT_EQ(g.G[0], (Point3{-1, -1, -1}));
  EXPECT_EQ(g.G[1], (Point3{1, 0, 0}));
  EXPECT_EQ(g.G[2], (Point3{0, 1, 0}));
  EXPECT_EQ(g.G[3], (Point3{0, 0, 1}));
  const Point3 p[4] = {{0.1, 0.2, 0.0}, {1.3, 0.1, 0.2}, {0.2, 1.1, 0.3}, {0.3, 0.4, 1.7}};
  // Swapping two vertices flips the sign of det. Dividing G by det cancels that sign, so vertex 0
  // of a must match vertex 1 of b, and the unswapped vertex 2 must match itself.
  const TetGeometry a(p[0], p[1], p[2], p[3]), b(p[1], p[0], p[2], p[3]);
  EXPECT_NEAR(a.det, -b.det, 1e-14);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a.G[0][k] / a.det, b.G[1][k] / b.det, 1e-14);
    EXPECT_NEAR(a.G[2][k] / a.det, b.G[2][k] / b.det, 1e-14);
  }
  // G_i . (P_i - P_j) = det for every pair.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (i != j) {
        const Point3 d = {p[i][0] - p[j][0], p[i][1] - p[j][1], p[i][2] - p[j][2]};
        // For a fixed i the three values of j determine G_i completely, so this checks the vectors
        // in full. In the unit cell with i = 0, j = 1: (-1, -1, -1) . (-1, 0, 0) = 1, which is
        // det.
        EXPECT_NEAR(dot3(a.G[i], d), a.det, 1e-13);
      }
}

}  // namespace
}  // namespace kv::math
