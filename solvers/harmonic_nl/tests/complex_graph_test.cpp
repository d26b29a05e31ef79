// Sparse complex elimination by minimum degree: solutions against a dense solve, the order
// rule, fill-in and the failures of a zero pivot.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

#include "solvers/common/mesh/solver_message.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"

namespace {

using SolverSpaceEddyNL::Complex;
using SolverSpaceEddyNL::ComplexGraph;

/// Dense Gaussian elimination of a symmetric complex matrix (for comparison).
std::vector<Complex> DenseSolve(std::vector<std::vector<Complex>> A, std::vector<Complex> b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = c + 1; r < n; ++r) {
      const Complex f = A[r][c] / A[c][c];
      for (std::size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  std::vector<Complex> x(n);
  for (std::size_t c = n; c-- > 0;) {
    Complex s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= A[c][k] * x[k];
    x[c] = s / A[c][c];
  }
  return x;
}

TEST(ComplexGraph, GridSystemMatchesTheDenseSolve) {
  // A 7 x 6 grid Laplacian with a complex mass term: symmetric, not Hermitian.
  const int nx = 7, ny = 6, n = nx * ny;
  ComplexGraph g(n);
  std::vector<std::vector<Complex>> A(n, std::vector<Complex>(n));
  const auto link = [&](int a, int b, Complex v) {
    g.AddLink(a, b, v);
    A[a][b] += v;
    A[b][a] += v;
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int p = j * nx + i;
      const Complex d(4.0 + 0.1 * i, 0.7 + 0.05 * j);
      g.AddDiagonal(p, d);
      A[p][p] += d;
      if (i + 1 < nx) link(p, p + 1, Complex(-1, 0.02));
      if (j + 1 < ny) link(p, p + nx, Complex(-1, -0.03));
    }
  // Adding to an existing link sums into it.
  link(0, 1, Complex(0.25, 0));
  std::vector<Complex> b(n);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (auto& v : b) v = Complex(u(rng), u(rng));
  b[5] = 0;  // a zero right-hand side is skipped in the forward pass, not dropped
  const std::vector<Complex> exact = DenseSolve(A, b);
  g.Factorize();
  std::vector<Complex> x = b;
  g.Substitute(x);
  for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(x[i] - exact[i]), 1e-12) << i;
  EXPECT_EQ(g.Order().size(), static_cast<std::size_t>(n));
}

TEST(ComplexGraph, OrderTakesTheEarliestOfEqualLeastDegree) {
  // A path 0-1-2-3-4 and an isolated 5: degrees 1, 2, 2, 2, 1, 0. The isolated unknown goes
  // first (degree 0, no factor entry); then the earliest of degree 1 is 0, not 4, and its
  // sweep runs on in index order as the degrees fall to 1.
  ComplexGraph g(6);
  for (int i = 0; i < 6; ++i) g.AddDiagonal(i, Complex(3, 1));
  for (int i = 0; i + 1 < 5; ++i) g.AddLink(i, i + 1, Complex(-1, 0));
  g.Factorize();
  const std::vector<std::int32_t> expected{5, 0, 1, 2, 3, 4};
  EXPECT_EQ(g.Order(), expected);
  EXPECT_EQ(g.FactorEntries(), 4u);  // one per path link; the isolated unknown owns none
  // Equal least degree among later unknowns: a star 0 with leaves 1..3 and a pair 4-5.
  ComplexGraph h(6);
  for (int i = 0; i < 6; ++i) h.AddDiagonal(i, Complex(5, 0.5));
  for (int i = 1; i <= 3; ++i) h.AddLink(0, i, Complex(-1, 0));
  h.AddLink(4, 5, Complex(-1, 0));
  h.Factorize();
  // Degree 1: the earliest is leaf 1, the sweep takes leaf 2 and leaf 3; after leaf 3 the
  // centre has no other neighbour and follows as the chained pivot; then 4 and its partner.
  const std::vector<std::int32_t> star{1, 2, 3, 0, 4, 5};
  EXPECT_EQ(h.Order(), star);
  std::vector<Complex> x(6, Complex(1, 0));
  h.Substitute(x);
  // Check the solution by the residual.
  const auto Ax = [&](int i) {
    Complex s = Complex(5, 0.5) * x[i];
    if (i == 0) s -= x[1] + x[2] + x[3];
    if (i >= 1 && i <= 3) s -= x[0];
    if (i == 4) s -= x[5];
    if (i == 5) s -= x[4];
    return s;
  };
  for (int i = 0; i < 6; ++i) EXPECT_LT(std::abs(Ax(i) - Complex(1, 0)), 1e-13) << i;
}

TEST(ComplexGraph, ZeroPivotFailsWithAMessage) {
  ComplexGraph g(2);
  g.AddDiagonal(0, Complex(1, 0));
  g.AddDiagonal(1, Complex(1, 0));
  g.AddLink(0, 1, Complex(1, 0));  // [[1 1] [1 1]]: singular, the second pivot is 0
  try {
    g.Factorize();
    FAIL() << "no failure";
  } catch (const SolverSpace::SolverMessage& e) {
    EXPECT_EQ(e.MessageId(), SolverSpaceEddyNL::kMsgZeroPivot);
  }
  ComplexGraph z(1);
  EXPECT_THROW(z.Factorize(), SolverSpace::SolverMessage);
}

}  // namespace
