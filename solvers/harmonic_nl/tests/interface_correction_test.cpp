// The substructured solve on its own: a complex symmetric grid system cut into blocks by
// interface lines, against the whole-system elimination; thread-count independence; the
// failures (iteration limit, numbers that are not finite, zero pivots of chains and blocks).
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "solvers/common/mesh/solver_message.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"
#include "solvers/harmonic_nl/substructure/interface_correction.h"

namespace {

using SolverSpaceEddyNL::Complex;
using SolverSpaceEddyNL::ComplexGraph;
using SolverSpaceEddyNL::EdgeChainInput;
using SolverSpaceEddyNL::InterfaceCorrection;

/// An (N+1)^2 grid with lines every m nodes in both directions: the nodes on the lines are the
/// interface, every cell of lines holds one block interior. Triangles of a conducting medium
/// (stiffness and a complex mass) give the system; the lines carry the strip matrix.
struct GridCase {
  int m, N, side;
  std::vector<std::int32_t> owner;
  std::vector<EdgeChainInput> chains;
  explicit GridCase(int cells, int step) : m(step), N(cells * step), side(N + 1) {
    owner.assign(static_cast<std::size_t>(side * side), -1);
    for (int j = 0; j <= N; ++j)
      for (int i = 0; i <= N; ++i)
        if (i % m != 0 && j % m != 0) owner[static_cast<std::size_t>(Id(i, j))] = (i / m) + (j / m) * cells;
    for (int j = 0; j <= N; j += m)
      for (int a = 0; a < cells; ++a) {
        EdgeChainInput h, v;
        h.start = Id(a * m, j);
        h.end = Id((a + 1) * m, j);
        v.start = Id(j, a * m);
        v.end = Id(j, (a + 1) * m);
        for (int k = a * m + 1; k < (a + 1) * m; ++k) {
          h.points.push_back(Id(k, j));
          v.points.push_back(Id(j, k));
        }
        chains.push_back(h);
        chains.push_back(v);
      }
  }
  std::int32_t Id(int i, int j) const { return j * side + i; }
  std::int32_t Size() const { return side * side; }
  ComplexGraph System() const {
    ComplexGraph g(Size());
    for (int j = 0; j <= N; ++j)
      for (int i = 0; i <= N; ++i) {
        const int p = Id(i, j);
        // A slowly varying material, so that the blocks differ.
        const double nu = 1 + 0.5 * std::sin(0.3 * i + 0.2 * j);
        g.AddDiagonal(p, Complex(4 * nu, 0.05 + 0.01 * (i % 3)));
        if (i < N) g.AddLink(p, Id(i + 1, j), Complex(-nu, 0.01));
        if (j < N) g.AddLink(p, Id(i, j + 1), Complex(-nu, 0.01));
        if (i < N && j < N) g.AddLink(p, Id(i + 1, j + 1), Complex(-0.1 * nu, 0.005));
      }
    return g;
  }
  ComplexGraph Strip() const {
    ComplexGraph s(Size());
    const auto segment = [&](int a, int b) {
      const Complex k(1.0, 0.02);
      s.AddDiagonal(a, k);
      s.AddDiagonal(b, k);
      s.AddLink(a, b, -k + Complex(0, 0.01));
    };
    for (int j = 0; j <= N; j += m)
      for (int i = 0; i < N; ++i) {
        segment(Id(i, j), Id(i + 1, j));
        segment(Id(j, i), Id(j, i + 1));
      }
    return s;
  }
  std::vector<Complex> Load() const {
    std::vector<Complex> b(static_cast<std::size_t>(Size()));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = Complex(std::cos(0.37 * i), 0.5 * std::sin(0.11 * i));
    return b;
  }
};

double RelativeDifference(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  double d = 0, s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d += std::norm(a[i] - b[i]);
    s += std::norm(b[i]);
  }
  return std::sqrt(d / s);
}

std::vector<Complex> Direct(const GridCase& c) {
  ComplexGraph g = c.System();
  g.Factorize();
  std::vector<Complex> x = c.Load();
  g.Substitute(x);
  return x;
}

int MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const SolverSpace::SolverMessage& m) {
    return m.MessageId();
  }
  return 0;
}

/// Records the progress calls of one solve.
struct RecordingObserver final : SolverSpace::EquationObserver {
  void OnStart() override { ++starts; }
  void OnIteration(int k, int estimate, double f) override { calls.push_back({k, estimate, f}); }
  void OnFinished() override { ++finishes; }
  struct Call {
    int k, estimate;
    double f;
  };
  int starts = 0, finishes = 0;
  std::vector<Call> calls;
};

TEST(InterfaceCorrection, EqualsTheWholeSystemEliminationOnSeveralBlocks) {
  for (const auto& [cells, step] : {std::pair{3, 6}, std::pair{4, 5}, std::pair{1, 7}}) {
    const GridCase c(cells, step);
    const ComplexGraph a = c.System();
    InterfaceCorrection sub;
    sub.Prepare(a, c.owner, cells * cells, c.Strip(), c.chains);
    EXPECT_EQ(sub.BlockCount(), static_cast<std::size_t>(cells * cells));
    EXPECT_EQ(sub.ChainCount(), static_cast<std::size_t>(2 * cells * (cells + 1)));
    // Only the crossings of the lines are left to the global graph.
    EXPECT_EQ(sub.GlobalCount(), (cells + 1) * (cells + 1));
    std::vector<Complex> x = c.Load();
    RecordingObserver progress;
    const auto report = sub.SolveCorrection(x, 1e-26, progress);
    EXPECT_GT(report.iterations, 1);
    EXPECT_LE(report.ratio, 1e-26);
    EXPECT_LT(RelativeDifference(x, Direct(c)), 1e-11) << cells << "x" << step;
    // Progress: iteration 1 at the start, then one call per step; the fraction stays in
    // [0.02, 1], so the estimate is at most fifty times the iteration number.
    EXPECT_EQ(progress.starts, 1);
    EXPECT_EQ(progress.finishes, 1);
    ASSERT_EQ(progress.calls.size(), static_cast<std::size_t>(report.iterations) + 1);
    for (std::size_t k = 0; k < progress.calls.size(); ++k) {
      const auto& call = progress.calls[k];
      EXPECT_EQ(call.k, static_cast<int>(k) + 1);
      EXPECT_GE(call.f, 0.02);
      EXPECT_LE(call.f, 1.0);
      EXPECT_EQ(call.estimate, k == 0 ? 1 : static_cast<int>(call.k / call.f));
      EXPECT_LE(call.estimate, 50 * call.k);
    }
    EXPECT_EQ(progress.calls.back().f, 1.0);
  }
}

TEST(InterfaceCorrection, ChainsWithPrescribedEndsAndRejectedChainsStillSolveExactly) {
  // A chain whose end is prescribed has no coupling to it; a candidate whose points are not
  // a path of the strip matrix (here: its points listed out of order) stays in the global graph.
  const GridCase c(3, 5);
  std::vector<EdgeChainInput> chains = c.chains;
  ComplexGraph strip = c.Strip();
  strip.AddLink(chains[0].points.back(), chains[0].end, -strip.LinkValue(chains[0].points.back(), chains[0].end));
  chains[0].end = -1;
  std::swap(chains[1].points[0], chains[1].points[1]);
  InterfaceCorrection sub;
  sub.Prepare(c.System(), c.owner, 9, strip, chains);
  EXPECT_EQ(sub.ChainCount(), c.chains.size() - 1);
  std::vector<Complex> x = c.Load();
  SolverSpace::EquationObserver quiet;
  sub.SolveCorrection(x, 1e-26, quiet);
  EXPECT_LT(RelativeDifference(x, Direct(c)), 1e-11);
}

TEST(InterfaceCorrection, ChainEliminationSolvesItsTridiagonalSystem) {
  // Both ends prescribed: forward and back substitution of the chain alone solve it.
  SolverSpaceEddyNL::EdgeChain chain;
  chain.points = {0, 1, 2, 3};
  const std::vector<Complex> d = {{3, 1}, {2.5, 0.2}, {4, -0.5}, {3, 0.1}}, q = {{-1, 0.1}, {-0.7, 0}, {-1.2, 0.3}, {5, 5}};
  InterfaceCorrection::EliminateEdgeChain(chain, d, q, Complex(7, 7));
  std::vector<Complex> w = {{1, 0}, {0, 1}, {2, -1}, {0.5, 0.5}};
  const std::vector<Complex> b = w;
  chain.start = chain.end = -1;
  InterfaceCorrection::ChainForwardEliminate(chain, w);
  InterfaceCorrection::ChainBackSubstitute(chain, w);
  for (int i = 0; i < 4; ++i) {
    Complex r = d[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i)];
    if (i > 0) r += q[static_cast<std::size_t>(i) - 1] * w[static_cast<std::size_t>(i) - 1];
    if (i < 3) r += q[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i) + 1];
    EXPECT_LT(std::abs(r - b[static_cast<std::size_t>(i)]), 1e-13) << i;
  }
  // The end's fill and the condensed coupling follow from the last point's couplings.
  EXPECT_EQ(chain.endDrop, q[3] * chain.nextMultiplier[3]);
}

TEST(InterfaceCorrection, ResultDoesNotDependOnTheThreadCount) {
  const GridCase c(4, 6);
  std::vector<std::vector<Complex>> results;
  for (const int threads : {1, 4}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    InterfaceCorrection sub;
    sub.Prepare(c.System(), c.owner, 16, c.Strip(), c.chains);
    std::vector<Complex> x = c.Load();
    SolverSpace::EquationObserver quiet;
    sub.SolveCorrection(x, 1e-20, quiet);
    results.push_back(x);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(InterfaceCorrection, FailuresAreReportedByMessage) {
  const GridCase c(3, 5);
  SolverSpace::EquationObserver quiet;
  // The iteration limit.
  EXPECT_EQ(MessageOf([&] {
              InterfaceCorrection sub;
              sub.Prepare(c.System(), c.owner, 9, c.Strip(), c.chains);
              std::vector<Complex> x = c.Load();
              SolverSpace::EquationLimits limits;
              limits.maxIterations = 2;
              sub.SolveCorrection(x, 1e-26, quiet, limits);
            }),
            SolverSpace::kMsgNotConverged);
  // A coupling of the interface that is not a number.
  EXPECT_EQ(MessageOf([&] {
              ComplexGraph a = c.System();
              a.AddLink(c.Id(0, 0), c.Id(1, 0), Complex(std::numeric_limits<double>::quiet_NaN(), 0));
              InterfaceCorrection sub;
              sub.Prepare(a, c.owner, 9, c.Strip(), c.chains);
              std::vector<Complex> x = c.Load();
              sub.SolveCorrection(x, 1e-26, quiet);
            }),
            SolverSpace::kMsgNonFinite);
  // A zero pivot of a chain (a point without strip terms of its own).
  EXPECT_EQ(MessageOf([&] {
              ComplexGraph s = c.Strip();
              const std::int32_t p = c.chains[0].points[0];
              s.AddDiagonal(p, -s.Diagonal(p));
              InterfaceCorrection sub;
              sub.Prepare(c.System(), c.owner, 9, s, c.chains);
            }),
            SolverSpaceEddyNL::kMsgZeroPivot);
  // A zero pivot of a block interior (an isolated inner node without a diagonal).
  EXPECT_EQ(MessageOf([&] {
              ComplexGraph a(c.Size() + 1);
              const ComplexGraph g = c.System();
              for (std::int32_t i = 0; i < c.Size(); ++i) {
                a.AddDiagonal(i, g.Diagonal(i));
                for (const auto& l : g.Links(i))
                  if (l.to > i) a.AddLink(i, l.to, l.c);
              }
              std::vector<std::int32_t> owner = c.owner;
              owner.push_back(0);
              ComplexGraph s = c.Strip();
              ComplexGraph strip(c.Size() + 1);
              for (std::int32_t i = 0; i < c.Size(); ++i) {
                strip.AddDiagonal(i, s.Diagonal(i));
                for (const auto& l : s.Links(i))
                  if (l.to > i) strip.AddLink(i, l.to, l.c);
              }
              InterfaceCorrection sub;
              sub.Prepare(a, owner, 9, strip, c.chains);
            }),
            SolverSpaceEddyNL::kMsgZeroPivot);
  // Links between two block interiors.
  EXPECT_EQ(MessageOf([&] {
              ComplexGraph a = c.System();
              a.AddLink(c.Id(1, 1), c.Id(6, 6), Complex(0.1, 0));
              InterfaceCorrection sub;
              sub.Prepare(a, c.owner, 9, c.Strip(), c.chains);
            }),
            SolverSpace::kMsgCorruptMesh);
}

TEST(InterfaceCorrection, ZeroLoadSkipsTheIteration) {
  const GridCase c(3, 4);
  InterfaceCorrection sub;
  sub.Prepare(c.System(), c.owner, 9, c.Strip(), c.chains);
  std::vector<Complex> x(static_cast<std::size_t>(c.Size()), Complex(0, 0));
  SolverSpace::EquationObserver quiet;
  const auto report = sub.SolveCorrection(x, 1e-9, quiet);
  EXPECT_EQ(report.iterations, 0);
  for (const Complex& v : x) EXPECT_EQ(v, Complex(0, 0));
}

}  // namespace
