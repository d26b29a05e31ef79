// Substructure factorisations against a dense solver: the block interior LDL^T, the edge chain
// reduced onto its end vertices, the minimum-degree order's sweep rules, and the refusal of
// pivots that are not positive; the vertex system factored in the background, and the
// substitutions over a factor's elimination tree against the one-by-one sweeps.

#include "solvers/common/factor/factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "solvers/common/equations/interface_solver.h"
#include "solvers/common/mesh/solver_message.h"
#include "solvers/common/testing/grid_block.h"

namespace SolverSpace {
namespace {

using Matrix = std::vector<std::vector<double>>;

std::vector<double> DenseSolve(Matrix A, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
    std::swap(A[c], A[p]);
    std::swap(b[c], b[p]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double l = A[r][c] / A[c][c];
      for (std::size_t m = c; m < n; ++m) A[r][m] -= l * A[c][m];
      b[r] -= l * b[c];
    }
  }
  for (std::size_t r = n; r-- > 0;) {
    for (std::size_t m = r + 1; m < n; ++m) b[r] -= A[r][m] * b[m];
    b[r] /= A[r][r];
  }
  return b;
}

/// A block of inner nodes only, its couplings those of a grid with diagonals, random values.
struct GridBlock {
  SolverBlock block;
  Matrix A;

  GridBlock(int nx, int ny, unsigned seed, double diagonalShift = 0.0) {
    const std::size_t n = static_cast<std::size_t>(nx * ny);
    A.assign(n, std::vector<double>(n, 0.0));
    const std::vector<double> d =
        solver_testing::FillGridBlock(block, nx, ny, seed, diagonalShift, [this](int a, int b, double coupling) {
          A[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = A[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = coupling;
        });
    for (std::size_t i = 0; i < n; ++i) A[i][i] = d[i];
  }
};

TEST(FactorBlockInterior, SolvesLikeADenseSolver) {
  struct Case {
    int nx, ny;
    unsigned seed;
  };
  for (const Case c : {Case{1, 1, 1}, Case{5, 1, 2}, Case{6, 5, 3}, Case{13, 11, 4}}) {
    GridBlock g(c.nx, c.ny, c.seed);
    FactorBlockInterior(g.block);
    WaitBlockFactor(g.block);
    const std::size_t n = g.block.inner.size();
    ASSERT_EQ(g.block.factor.Size(), n);
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
    for (std::size_t i = 0; i < n; ++i) g.block.inner[i].work = b[i];
    SolveFactor(g.block.factor);
    const auto x = DenseSolve(g.A, b);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(g.block.inner[i].work, x[i], 1e-10 * (1 + std::fabs(x[i]))) << c.nx << "x" << c.ny << " node " << i;
    // The pivot field holds the inverse pivot.
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(g.block.factor.nodes[k]->diagA, g.block.factor.inversePivot[k]);
  }
}

TEST(FactorBlockInterior, LargeInteriorsSolveTheirSystem) {
  // From a thousand inner nodes on the interior is ordered by dissection of its positions; a
  // grid given in a shuffled list order and one whose nodes all share a position too.
  struct Case {
    int nx, ny;
    bool shuffled, samePosition;
  };
  for (const Case c : {Case{40, 30, false, false}, Case{37, 29, true, false}, Case{33, 31, false, true}}) {
    GridBlock g(c.nx, c.ny, 7);
    const std::size_t n = g.block.inner.size();
    if (c.samePosition)
      for (NodeCore& node : g.block.inner) node.x = node.y = 1.5f;
    if (c.shuffled) {
      std::vector<std::size_t> perm(n);
      for (std::size_t i = 0; i < n; ++i) perm[i] = (i * 7919) % n;
      std::vector<float> x(n), y(n);
      for (std::size_t i = 0; i < n; ++i) x[perm[i]] = g.block.inner[i].x, y[perm[i]] = g.block.inner[i].y;
      // Only the positions move: the list order no longer follows the grid.
      for (std::size_t i = 0; i < n; ++i) g.block.inner[i].x = x[i], g.block.inner[i].y = y[i];
    }
    FactorBlockInterior(g.block);
    WaitBlockFactor(g.block);
    ASSERT_EQ(g.block.factor.Size(), n);
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
    for (std::size_t i = 0; i < n; ++i) g.block.inner[i].work = b[i];
    SolveFactor(g.block.factor);
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double r = -b[i];
      for (std::size_t j = 0; j < n; ++j) r += g.A[i][j] * g.block.inner[j].work;
      worst = std::max(worst, std::fabs(r));
      scale = std::max(scale, std::fabs(g.block.inner[i].work));
    }
    EXPECT_LT(worst, 1e-10 * scale) << c.nx << "x" << c.ny;
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(g.block.factor.nodes[k]->diagA, g.block.factor.inversePivot[k]);
    // Every row's targets come after it.
    for (std::size_t k = 0; k < n; ++k)
      for (std::int32_t r = g.block.factor.rowStart[k]; r < g.block.factor.rowStart[k + 1]; ++r)
        ASSERT_GT(g.block.factor.TargetAt(static_cast<std::size_t>(r)), static_cast<std::int32_t>(k));
  }
}

TEST(FactorBlockInterior, LargerFactorsKeepTheirTargetsInSixteenBits) {
  // From 257 positions up to 65,536 the targets take 16 bits each and the 32-bit ones are
  // freed; the sweeps, one by one and over the elimination tree, give the bits of the same
  // factor with its targets widened back. The largest grid's last targets lie above 32,767.
  struct Case {
    int nx, ny;
    bool bytes, shorts;
  };
  for (const Case c : {Case{16, 16, true, false}, Case{257, 1, false, true}, Case{40, 30, false, true},
                       Case{256, 256, false, true}, Case{257, 256, false, false}}) {
    const std::string what = std::to_string(c.nx) + "x" + std::to_string(c.ny);
    SolverBlock block;
    solver_testing::FillGridBlock(block, c.nx, c.ny, 9, 0.0, [](int, int, double) {});
    FactorBlockInterior(block);
    WaitBlockFactor(block);
    const SparseFactor& f = block.factor;
    const std::size_t n = f.Size(), entries = f.rowValue.size();
    ASSERT_EQ(n, static_cast<std::size_t>(c.nx * c.ny)) << what;
    EXPECT_EQ(f.byteTarget.size(), c.bytes ? entries : 0) << what;
    EXPECT_EQ(f.shortTarget.size(), c.shorts ? entries : 0) << what;
    EXPECT_EQ(f.rowTarget.size(), c.shorts ? 0 : entries) << what;
    SparseFactor wide = f;
    wide.byteTarget.clear();
    wide.shortTarget.clear();
    wide.rowTarget.resize(entries);
    std::int32_t highest = -1;
    for (std::size_t r = 0; r < entries; ++r) highest = std::max(highest, wide.rowTarget[r] = f.TargetAt(r));
    // The last position is the root, every other row's chain of parents ends there.
    EXPECT_EQ(highest, static_cast<std::int32_t>(n) - 1) << what;
    const FactorTree tree = MakeFactorTree(f), wideTree = MakeFactorTree(wide);
    ASSERT_FALSE(tree.Empty()) << what;
    EXPECT_EQ(tree.inStart, wideTree.inStart) << what;
    ASSERT_EQ(tree.inFrom.size(), wideTree.inFrom.size()) << what;
    EXPECT_EQ(0, std::memcmp(tree.inFrom.data(), wideTree.inFrom.data(), tree.inFrom.size() * sizeof(std::int32_t))) << what;
    EXPECT_EQ(0, std::memcmp(tree.inValue.data(), wideTree.inValue.data(), tree.inValue.size() * sizeof(double))) << what;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int rhs = 0; rhs < 2; ++rhs) {
      std::vector<double> b(n);
      for (std::size_t i = 0; i < n; ++i) b[i] = rhs == 0 ? u(rng) : (i % 5 == 0 ? u(rng) : 0.0);
      std::vector<double> expected = b, x = b, onTree = b, forward(n);
      SolveFactorOn(wide, expected.data());
      SolveFactorOn(f, x.data());
      EXPECT_EQ(0, std::memcmp(x.data(), expected.data(), n * sizeof(double))) << what << " right-hand side " << rhs;
      tbb::task_arena(4).execute([&] { SolveFactorOnTree(f, tree, onTree.data(), forward.data()); });
      EXPECT_EQ(0, std::memcmp(onTree.data(), expected.data(), n * sizeof(double))) << what << " right-hand side " << rhs;
    }
  }
}

TEST(FactorBlockInterior, SmallFactorsKeepTheirTargetsInBytes) {
  // Up to 256 positions every target fits a byte; from 257 on the factor has none.
  struct Case {
    int nx, ny;
    bool bytes;
  };
  for (const Case c : {Case{1, 1, true}, Case{13, 11, true}, Case{16, 16, true}, Case{257, 1, false}, Case{40, 30, false}}) {
    GridBlock g(c.nx, c.ny, 5);
    FactorBlockInterior(g.block);
    WaitBlockFactor(g.block);
    const SparseFactor& f = g.block.factor;
    if (!c.bytes) {
      EXPECT_TRUE(f.byteTarget.empty()) << c.nx << "x" << c.ny;
      continue;
    }
    ASSERT_EQ(f.byteTarget.size(), f.rowTarget.size()) << c.nx << "x" << c.ny;
    for (std::size_t r = 0; r < f.rowTarget.size(); ++r) ASSERT_EQ(f.byteTarget[r], f.rowTarget[r]) << c.nx << "x" << c.ny;
  }
}

TEST(FactorBlockInterior, ParallelFactorsEqualSequentialOnes) {
  std::vector<std::unique_ptr<GridBlock>> a, b;
  std::vector<SolverBlock*> blocks;
  for (unsigned s = 0; s < 12; ++s) {
    a.push_back(std::make_unique<GridBlock>(9, 7 + static_cast<int>(s % 3), s));
    b.push_back(std::make_unique<GridBlock>(9, 7 + static_cast<int>(s % 3), s));
    FactorBlockInterior(a.back()->block);
    WaitBlockFactor(a.back()->block);
    blocks.push_back(&b.back()->block);
  }
  FactorBlockInteriors(blocks);
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k]->block.factor.rowValue, b[k]->block.factor.rowValue);
    EXPECT_EQ(a[k]->block.factor.inversePivot, b[k]->block.factor.inversePivot);
  }
}

TEST(FactorBlockInterior, PivotsThatAreNotPositiveAreRefused) {
  struct Case {
    const char* what;
    int size;
    double shift;  // added to every diagonal
    int poisoned;  // node whose diagonal becomes NaN, or -1
  };
  const Case cases[] = {
      {"zero pivot", 1, -0.1, -1},
      {"negative pivot", 4, -5.0, -1},
      {"NaN on the diagonal", 4, 0.0, 7},
      {"negative pivot in a background factorisation", 12, -5.0, -1},
      {"negative pivot in a large interior", 35, -5.0, -1},
      {"NaN in a large interior", 35, 0.0, 600},
  };
  for (const Case& c : cases) {
    GridBlock g(c.size, c.size, 9, c.shift);
    if (c.poisoned >= 0) g.block.inner[static_cast<std::size_t>(c.poisoned)].diagA = std::numeric_limits<double>::quiet_NaN();
    try {
      FactorBlockInterior(g.block);
      WaitBlockFactor(g.block);
      ADD_FAILURE() << c.what << ": factored";
    } catch (const SolverMessage& m) {
      EXPECT_EQ(m.MessageId(), kMsgBadPivot) << c.what;
    }
  }
}

TEST(DetachBlockBoundary, BlockWithoutInnerNodesKeepsAllCouplingsInItsBoundaryRecords) {
  // A quadrilateral of four ring entries, split by the chord 0-2; entry 3 is prescribed.
  SolverBlock b;
  b.segmentCount = 4;
  b.ring.assign(4, ChainNode{});
  b.ring[3].fixed = 1;
  std::vector<EdgeItem*> items;
  auto add = [&](int from, int to, double c) {
    EdgeItem* it = b.items.Alloc();
    it->coupling = c;
    it->half[0].side = 0;
    it->half[1].side = 1;
    it->half[0].far = &b.ring[static_cast<std::size_t>(to)];
    it->half[1].far = &b.ring[static_cast<std::size_t>(from)];
    items.push_back(it);
  };
  for (int k = 0; k < 4; ++k) add(k, (k + 1) % 4, -1);
  add(0, 2, -0.5);
  b.itemCount = 5;
  // Rings in any cyclic order: the halves leaving each entry.
  for (int k = 0; k < 4; ++k) {
    std::vector<HalfEdge*> out;
    for (EdgeItem* it : items)
      for (HalfEdge& h : it->half)
        if (OriginOf(&h) == &b.ring[static_cast<std::size_t>(k)]) out.push_back(&h);
    for (std::size_t m = 0; m < out.size(); ++m) out[m]->next = out[(m + 1) % out.size()];
    b.ring[static_cast<std::size_t>(k)].ring = out.front();
  }
  // No model edges behind the ring here (firstTip null): the ring map stays empty.
  DetachBlockBoundary(b);
  FactorBlockInterior(b);
  EXPECT_EQ(b.factor.Size(), 0u);
  EXPECT_TRUE(b.boundaryInner.empty());
  ASSERT_EQ(b.boundaryBoundary.size(), 1u);  // the chord; segments and the fixed entry drop out
  EXPECT_EQ(b.boundaryBoundary[0].coupling, -0.5);
  EXPECT_EQ(b.boundaryBoundary[0].a, 0);
  EXPECT_EQ(b.boundaryBoundary[0].b, 2);
  for (const ChainNode& r : b.ring) EXPECT_EQ(r.ring, nullptr);
}

TEST(FactorVertexSystem, EdgeInsideOneTieGroupAddsTwiceItsCoupling) {
  SolverMesh mesh;
  mesh.Allocate(2, 1, 0, 0);
  SolverNode& rep = mesh.nodes[0];
  SolverNode& member = mesh.nodes[1];
  rep.flags = kNodeUsed | kNodeTied | kNodeRepresentative;
  member.flags = kNodeUsed | kNodeTied;
  member.joinTarget = &rep;
  rep.diagA = 4;
  SolverEdge& e = mesh.edges[0];
  e.flags = kEdgeUsed;
  e.ends[1].far = &rep;
  e.ends[0].far = &member;
  e.auxCoupling = 0.5;
  FactorVertexSystem(mesh);
  ASSERT_EQ(mesh.vertexFactor.Size(), 1u);
  EXPECT_DOUBLE_EQ(mesh.vertexFactor.inversePivot[0], 1 / 5.0);
  EXPECT_EQ(e.auxCoupling, 0.0);
}

TEST(MinimumDegreeOrder, SweepsInListOrderAndAbsorbsNeighbours) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::int32_t>> graph;
    std::vector<std::int32_t> order;
  };
  const Case cases[] = {
      // Leaves first in list order within one sweep, the centre in the next.
      {"star", {{1, 2, 3, 4}, {0}, {0}, {0}, {0}}, {1, 2, 3, 4, 0}},
      // Ends of degree 1 first; eliminating 0 leaves 1 at degree 1, met next in the same sweep.
      {"path", {{1}, {0, 2}, {1, 3}, {2, 4}, {3}}, {0, 1, 2, 3, 4}},
      // A clique: the first node, then its neighbours absorbed, the last of them first.
      {"triangle", {{1, 2}, {0, 2}, {0, 1}}, {0, 2, 1}},
      {"isolated nodes", {{}, {}, {}}, {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(MinimumDegreeOrder(c.graph), c.order) << c.what;
}

TEST(MinimumDegreeOrder, OrdersEveryNodeOfALargeGridOnce) {
  // 22 500 nodes: many sweeps, each found by the tree search rather than a list scan.
  const int n = 150;
  std::vector<std::vector<std::int32_t>> g(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int i = y * n + x;
      if (x + 1 < n) g[static_cast<std::size_t>(i)].push_back(i + 1), g[static_cast<std::size_t>(i + 1)].push_back(i);
      if (y + 1 < n) g[static_cast<std::size_t>(i)].push_back(i + n), g[static_cast<std::size_t>(i + n)].push_back(i);
    }
  const auto order = MinimumDegreeOrder(g);
  std::vector<int> seen(g.size(), 0);
  for (std::int32_t v : order) ++seen[static_cast<std::size_t>(v)];
  for (int s : seen) ASSERT_EQ(s, 1);
}

TEST(FactorEdgeChain, ReducedChainSolvesLikeTheFullChain) {
  for (int n : {1, 2, 5}) {
    SolverNode F, L;
    SolverEdge e;
    e.ends[1].far = &F;
    e.ends[0].far = &L;
    e.AllocateInner(n);
    e.flags = kEdgeUsed;
    // Chain F, N0..N(n-1), L with couplings -1 - 0.1 k and diagonals 3 + 0.2 k.
    const int m = n + 2;
    Matrix A(static_cast<std::size_t>(m), std::vector<double>(static_cast<std::size_t>(m), 0.0));
    std::vector<ChainNode*> nodes{&F};
    for (int k = 0; k < n; ++k) nodes.push_back(&e.inner[k]);
    nodes.push_back(&L);
    for (int k = 0; k < m; ++k) {
      nodes[static_cast<std::size_t>(k)]->diagA = A[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)] = 3 + 0.2 * k;
      if (k + 1 < m) {
        const double c = -1 - 0.1 * k;
        A[static_cast<std::size_t>(k)][static_cast<std::size_t>(k + 1)] = A[static_cast<std::size_t>(k + 1)][static_cast<std::size_t>(k)] = c;
        if (k == 0) e.auxCoupling = c;
        else nodes[static_cast<std::size_t>(k)]->auxChain = c;
      }
    }
    FactorEdgeChain(e);
    std::vector<double> b(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) nodes[static_cast<std::size_t>(k)]->work = b[static_cast<std::size_t>(k)] = 1.0 + k * k;
    ReduceEdgeChain(e);
    // The coarse 2 x 2 system of the end vertices.
    const double a = F.diagA, d = L.diagA, c = e.auxCoupling;
    const double det = a * d - c * c;
    const double fw = F.work, lw = L.work;
    F.work = (d * fw - c * lw) / det;
    L.work = (a * lw - c * fw) / det;
    ExpandEdgeChain(e);
    const auto x = DenseSolve(A, b);
    for (int k = 0; k < m; ++k) EXPECT_NEAR(nodes[static_cast<std::size_t>(k)]->work, x[static_cast<std::size_t>(k)], 1e-12) << n << " " << k;
  }
}

TEST(FactorVertexSystem, AFailureOfTheBackgroundEliminationIsRaisedWhenItIsFinished) {
  // Two free vertices coupled by an edge; the second one's pivot is not positive.
  SolverMesh mesh;
  mesh.Allocate(2, 1, 0, 0);
  for (SolverNode& v : mesh.nodes) v.flags = kNodeUsed;
  mesh.nodes[0].diagA = 2;
  mesh.nodes[1].diagA = 0.25;
  SolverEdge& e = mesh.edges[0];
  e.flags = kEdgeUsed;
  e.ends[1].far = &mesh.nodes[0];
  e.ends[0].far = &mesh.nodes[1];
  e.auxCoupling = -1;
  ASSERT_NO_THROW(BeginVertexSystem(mesh));
  try {
    FinishVertexSystem(mesh);
    ADD_FAILURE() << "factored";
  } catch (const SolverMessage& m) {
    EXPECT_EQ(m.MessageId(), kMsgBadPivot);
  }
  // A good system: the factor and the inverse pivots only once it is finished.
  mesh.nodes[1].diagA = 3;
  BeginVertexSystem(mesh);
  EXPECT_EQ(mesh.nodes[0].diagA, 2.0);
  FinishVertexSystem(mesh);
  ASSERT_EQ(mesh.vertexFactor.Size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(mesh.vertexFactor.nodes[k]->diagA, mesh.vertexFactor.inversePivot[k]);
  // Finishing again, reallocating or letting the mesh go with an elimination running, is harmless.
  FinishVertexSystem(mesh);
  BeginVertexSystem(mesh);
  mesh.Allocate(2, 1, 0, 0);
  EXPECT_EQ(mesh.nodes[1].diagA, 0.0);
  BeginVertexSystem(mesh);
}

TEST(FactorVertexSystem, EdgesWithBothEndsOnOneCoarseNodeFoldIntoItsPivotInEdgeOrder) {
  // Free vertices 0 - 1 - 2 in a row and a fourth one; edges 1 to 3 have both ends on vertex 1,
  // the last one's second end a vertex that depends on it in one case, the last one tied (kept
  // as it is) in another. The folds add up in edge order.
  struct Case {
    const char* name;
    bool dependent;  ///< the last edge's second end is a vertex joined onto vertex 1
    bool tied;       ///< the last edge is tied
  };
  for (const Case& c : {Case{"loops", false, false}, Case{"onto a join target", true, false}, Case{"tied", false, true}}) {
    std::vector<std::vector<double>> pivots;
    for (const int threads : {1, 3, 8}) {
      tbb::task_arena arena(threads);
      arena.execute([&] {
        SolverMesh mesh;
        mesh.Allocate(4, 5, 0, 0);
        for (SolverNode& v : mesh.nodes) v.flags = kNodeUsed;
        const double diag[] = {3, 4.25, 2.5, 1};
        for (std::size_t k = 0; k < 4; ++k) mesh.nodes[k].diagA = diag[k];
        SolverNode* v1 = &mesh.nodes[1];
        if (c.dependent) {
          mesh.nodes[3].flags |= kNodeDependent;
          mesh.nodes[3].joinTarget = v1;
        }
        const auto join = [&](std::size_t k, SolverNode* first, SolverNode* last, double coupling) {
          SolverEdge& e = mesh.edges[k];
          e.flags = kEdgeUsed;
          e.ends[1].far = first;
          e.ends[0].far = last;
          e.auxCoupling = coupling;
        };
        join(0, &mesh.nodes[0], v1, -1);
        join(1, v1, v1, -0.1);
        join(2, v1, v1, -0.3);
        join(3, v1, c.dependent ? &mesh.nodes[3] : v1, -0.7);
        join(4, v1, &mesh.nodes[2], -1);
        if (c.tied) mesh.edges[3].flags |= kEdgeTied;
        BeginVertexSystem(mesh);
        // Folded by the caller's thread, before it goes on.
        double expected = 4.25;
        expected += 2 * -0.1;
        expected += 2 * -0.3;
        if (!c.tied) expected += 2 * -0.7;
        EXPECT_EQ(v1->diagA, expected) << c.name;
        EXPECT_EQ(mesh.edges[1].auxCoupling, 0.0) << c.name;
        EXPECT_EQ(mesh.edges[2].auxCoupling, 0.0) << c.name;
        EXPECT_EQ(mesh.edges[3].auxCoupling, c.tied ? -0.7 : 0.0) << c.name;
        EXPECT_EQ(mesh.edges[0].auxCoupling, -1.0) << c.name;
        FinishVertexSystem(mesh);
        // The dependent vertex is not in the system.
        ASSERT_EQ(mesh.vertexFactor.Size(), c.dependent ? 3u : 4u) << c.name;
        pivots.push_back(mesh.vertexFactor.inversePivot);
      });
    }
    for (std::size_t t = 1; t < pivots.size(); ++t) {
      ASSERT_EQ(pivots[t].size(), pivots[0].size());
      EXPECT_EQ(0, std::memcmp(pivots[t].data(), pivots[0].data(), pivots[0].size() * sizeof(double))) << c.name << " run " << t;
    }
  }
}

/// A system on grid points (with one diagonal per cell) for FactorByDissection: the points of
/// a nx x ny grid that `keep` accepts, in a list order spread by `stride` (1: row by row),
/// random couplings and diagonals that make it positive definite.
struct PointSystem {
  std::vector<NodeCore> nodes;
  std::vector<SystemCoupling> couplings;

  template <class Keep>
  PointSystem(int nx, int ny, unsigned seed, std::size_t stride, Keep&& keep) {
    std::vector<std::int32_t> id(static_cast<std::size_t>(nx * ny), -1);
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (keep(x, y)) points.emplace_back(x, y);
    const std::size_t n = points.size();
    nodes.assign(n, NodeCore{});
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (k * stride) % n;  // stride prime to n
      id[static_cast<std::size_t>(points[k].second * nx + points[k].first)] = static_cast<std::int32_t>(i);
      nodes[i].x = static_cast<float>(points[k].first);
      nodes[i].y = static_cast<float>(points[k].second);
      nodes[i].diagA = 0.1;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.2, 1.0);
    const auto add = [&](int x0, int y0, int x1, int y1) {
      if (x1 >= nx || y1 >= ny) return;
      const std::int32_t a = id[static_cast<std::size_t>(y0 * nx + x0)], b = id[static_cast<std::size_t>(y1 * nx + x1)];
      if (a < 0 || b < 0) return;
      const double v = -u(rng);
      couplings.push_back({std::min(a, b), std::max(a, b), v});
      nodes[static_cast<std::size_t>(a)].diagA -= v;
      nodes[static_cast<std::size_t>(b)].diagA -= v;
    };
    for (const auto& [x, y] : points) {
      add(x, y, x + 1, y);
      add(x, y, x, y + 1);
      add(x, y, x + 1, y + 1);
    }
  }
};

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << what;
}

/// The same factor bit for bit, its nodes at the same places of their arrays.
void ExpectSameFactor(const SparseFactor& f, const SparseFactor& g, const NodeCore* fNodes, const NodeCore* gNodes, const std::string& what) {
  ASSERT_EQ(f.nodes.size(), g.nodes.size()) << what;
  for (std::size_t k = 0; k < f.nodes.size(); ++k) ASSERT_EQ(f.nodes[k] - fNodes, g.nodes[k] - gNodes) << what << " position " << k;
  EXPECT_EQ(f.rowStart, g.rowStart) << what;
  EXPECT_EQ(f.rowTarget, g.rowTarget) << what;
  EXPECT_EQ(f.byteTarget, g.byteTarget) << what;
  EXPECT_EQ(f.shortTarget, g.shortTarget) << what;
  ExpectSameBits(f.inversePivot, g.inversePivot, what);
  ExpectSameBits(f.rowValue, g.rowValue, what);
}

TEST(FactorByDissection, PartsSideBySideGiveTheFactorOfOneTask) {
  // A grid, an L-shape, three pieces apart, two pieces on the same spot (their halves
  // untouched but their positions mixed), a shuffled list order, and a system below the
  // parallel rows; parts given tasks from tiny ones up to the system's own threshold.
  struct Case {
    const char* what;
    int nx, ny;
    std::size_t stride;
    std::function<bool(int, int)> keep;
  };
  const auto all = [](int, int) { return true; };
  const Case cases[] = {
      {"grid", 90, 70, 1, all},
      {"L-shape", 80, 80, 1, [](int x, int y) { return x < 30 || y < 30; }},
      {"three pieces", 120, 40, 1, [](int x, int) { return x % 40 < 36; }},
      {"pieces on one spot", 60, 60, 1, [](int x, int y) { return (x + y) % 2 == 0; }},
      {"shuffled", 70, 60, 7919, all},
      {"small", 20, 20, 1, all},
  };
  for (const Case& c : cases) {
    PointSystem s(c.nx, c.ny, 3, c.stride, c.keep);
    const std::size_t n = s.nodes.size();
    SparseFactor serial;
    FactorByDissection(s.nodes, s.couplings, 0, serial);
    ASSERT_EQ(serial.Size(), n) << c.what;
    // The serial factor solves the system.
    {
      std::vector<double> b(n), x(n);
      for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
      std::vector<std::size_t> at(n);
      for (std::size_t k = 0; k < n; ++k) at[static_cast<std::size_t>(serial.nodes[k] - s.nodes.data())] = k;
      for (std::size_t i = 0; i < n; ++i) x[at[i]] = b[i];
      SolveFactorOn(serial, x.data());
      std::vector<double> r(n);
      double scale = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[at[i]];
        r[i] = s.nodes[i].diagA * xi - b[i];
        scale = std::max(scale, std::fabs(xi));
      }
      for (const SystemCoupling& e : s.couplings) {
        r[static_cast<std::size_t>(e.i)] += e.v * x[at[static_cast<std::size_t>(e.j)]];
        r[static_cast<std::size_t>(e.j)] += e.v * x[at[static_cast<std::size_t>(e.i)]];
      }
      for (std::size_t i = 0; i < n; ++i) ASSERT_LT(std::fabs(r[i]), 1e-10 * scale) << c.what << " node " << i;
    }
    for (const std::int32_t rows : {16, 300, 2048})
      for (const int threads : {1, 3, 8}) {
        const std::string what = std::string(c.what) + " rows " + std::to_string(rows) + " threads " + std::to_string(threads);
        SparseFactor f;
        tbb::task_arena(threads).execute([&] { FactorByDissection(s.nodes, s.couplings, rows, f); });
        ExpectSameFactor(f, serial, s.nodes.data(), s.nodes.data(), what);
      }
  }
}

TEST(FactorByDissection, ABadPivotIsTheFirstOneOfOneTask) {
  // Pivots that fail in both halves of the first split, or in a separator: the message names
  // the step and pivot of the serial elimination's first failure.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> poisoned;  // grid points whose diagonals become negative
  };
  const Case cases[] = {
      {"both halves", {{10, 30}, {70, 30}}},
      {"upper half only", {{75, 5}}},
      {"on the first separator", {{39, 20}}},
      {"on the first separator and in a half", {{39, 20}, {70, 30}}},
  };
  for (const Case& c : cases) {
    PointSystem s(80, 50, 9, 1, [](int, int) { return true; });
    for (const auto& [x, y] : c.poisoned) s.nodes[static_cast<std::size_t>(y * 80 + x)].diagA = -1;
    std::string expected;
    try {
      SparseFactor f;
      FactorByDissection(s.nodes, s.couplings, 0, f);
      ADD_FAILURE() << c.what << ": factored";
    } catch (const SolverMessage& m) {
      EXPECT_EQ(m.MessageId(), kMsgBadPivot) << c.what;
      expected = m.place + ": " + m.message;
    }
    for (const int threads : {1, 3, 8})
      try {
        SparseFactor f;
        tbb::task_arena(threads).execute([&] { FactorByDissection(s.nodes, s.couplings, 64, f); });
        ADD_FAILURE() << c.what << ": factored on " << threads;
      } catch (const SolverMessage& m) {
        EXPECT_EQ(m.MessageId(), kMsgBadPivot) << c.what;
        EXPECT_EQ(m.place + ": " + m.message, expected) << c.what << " threads " << threads;
      }
  }
}

TEST(FactorByDissection, TheOrderFollowsTheCoordinatesWhateverTheirSigns) {
  // Moves and scalings that keep every comparison of the coordinates (exact in floats), and
  // zeros of either sign, which are equal and tie by list index: the same order and factor.
  // The grid's odd width puts the first median inside a column, the one at zero when moved.
  struct Case {
    const char* what;
    std::function<float(float)> x, y;
  };
  const auto same = [](float v) { return v; };
  const auto negativeZero = [](float v) { return v == 0 ? -0.0f : v; };
  const Case cases[] = {
      {"moved across zero", [](float v) { return v - 45; }, [](float v) { return v - 20; }},
      {"all negative", [](float v) { return v - 100; }, [](float v) { return v - 100; }},
      {"scaled", [](float v) { return v * 0.125f; }, [](float v) { return v * 0.125f; }},
      {"zeros negative", negativeZero, negativeZero},
      {"a column of negative zeros", [](float v) { return v - 33; }, same},
  };
  PointSystem plain(91, 60, 5, 11, [](int, int) { return true; });
  SparseFactor expected;
  FactorByDissection(plain.nodes, plain.couplings, 0, expected);
  for (const Case& c : cases) {
    std::vector<NodeCore> nodes = plain.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].x = c.x(nodes[i].x);
      nodes[i].y = c.y(nodes[i].y);
      // Every other node of the column at zero as -0.
      if (nodes[i].x == 0 && i % 2) nodes[i].x = -0.0f;
    }
    for (const std::int32_t rows : {0, 300}) {
      SparseFactor f;
      FactorByDissection(nodes, plain.couplings, rows, f);
      ExpectSameFactor(f, expected, nodes.data(), plain.nodes.data(), std::string(c.what) + " rows " + std::to_string(rows));
    }
  }
}

TEST(FactorByDissection, CoordinatesThatAreNotNumbersStillGiveOneFactor) {
  // A node without a position (one, or a whole column): every node is ordered once, and the
  // parts side by side give the factor of one task.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const bool column : {false, true}) {
    PointSystem s(70, 50, 11, 1, [](int, int) { return true; });
    for (NodeCore& node : s.nodes)
      if (node.x == 20 && (column || node.y == 25)) node.x = nan;
    SparseFactor serial;
    FactorByDissection(s.nodes, s.couplings, 0, serial);
    std::vector<const NodeCore*> ordered(serial.nodes.begin(), serial.nodes.end());
    std::sort(ordered.begin(), ordered.end());
    ASSERT_EQ(ordered.size(), s.nodes.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) ASSERT_EQ(ordered[i], &s.nodes[i]) << "column " << column;
    for (const int threads : {1, 3, 8}) {
      SparseFactor f;
      tbb::task_arena(threads).execute([&] { FactorByDissection(s.nodes, s.couplings, 64, f); });
      ExpectSameFactor(f, serial, s.nodes.data(), s.nodes.data(), "column " + std::to_string(column) + " threads " + std::to_string(threads));
    }
  }
}

TEST(FactorTree, SubstitutionsHaveTheBitsOfTheSweepsOnAnyThreads) {
  // Factors by minimum degree and by dissection; right-hand sides with zeros of both signs,
  // which the sweeps skip; subtrees given tasks from the tree's own grain and from a tiny one.
  struct Case {
    int nx, ny;
    std::int64_t grain;  // 0: the tree's own
  };
  for (const Case c : {Case{13, 11, 0}, Case{13, 11, 8}, Case{40, 30, 0}, Case{61, 53, 0}, Case{61, 53, 16}}) {
    GridBlock g(c.nx, c.ny, 11);
    FactorBlockInterior(g.block);
    WaitBlockFactor(g.block);
    const SparseFactor& f = g.block.factor;
    FactorTree tree = MakeFactorTree(f);
    ASSERT_FALSE(tree.Empty()) << c.nx << "x" << c.ny;
    if (c.grain > 0) tree.grain = c.grain;
    const std::size_t n = f.Size();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int rhs = 0; rhs < 4; ++rhs) {
      std::vector<double> b(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double v = u(rng);
        const double zero = i % 2 ? -0.0 : 0.0;
        b[i] = rhs == 0 ? v : rhs == 1 ? (i % 3 == 0 ? v : zero) : rhs == 2 ? (i == n / 2 ? 1.0 : 0.0) : zero;
      }
      std::vector<double> expected = b;
      SolveFactorOn(f, expected.data());
      for (int threads : {1, 3, 8}) {
        std::vector<double> x = b, forward(n);
        tbb::task_arena(threads).execute([&] { SolveFactorOnTree(f, tree, x.data(), forward.data()); });
        EXPECT_EQ(std::memcmp(x.data(), expected.data(), n * sizeof(double)), 0)
            << c.nx << "x" << c.ny << " grain " << c.grain << " right-hand side " << rhs << " threads " << threads;
      }
    }
  }
}

TEST(FactorTree, RowsThatUpdateAPositionAreTheFactorsRowsInOrder) {
  // Factors by minimum degree (targets in no order) and by dissection (ascending targets, read
  // in pieces of positions side by side), against the rows taken one by one.
  std::vector<SparseFactor> factors;
  for (const int size : {13, 61}) {
    GridBlock g(size, size - 2, 4);
    FactorBlockInterior(g.block);
    WaitBlockFactor(g.block);
    factors.push_back(std::move(g.block.factor));
  }
  PointSystem s(150, 120, 6, 1, [](int, int) { return true; });
  factors.emplace_back();
  FactorByDissection(s.nodes, s.couplings, 2048, factors.back());
  for (std::size_t c = 0; c < factors.size(); ++c) {
    const SparseFactor& f = factors[c];
    const std::size_t n = f.Size();
    std::vector<std::vector<std::pair<std::int32_t, double>>> in(n);
    for (std::size_t k = 0; k < n; ++k)
      for (std::int32_t r = f.rowStart[k]; r < f.rowStart[k + 1]; ++r)
        in[static_cast<std::size_t>(f.TargetAt(static_cast<std::size_t>(r)))].emplace_back(static_cast<std::int32_t>(k), f.rowValue[static_cast<std::size_t>(r)]);
    for (const int threads : {1, 8}) {
      FactorTree tree;
      tbb::task_arena(threads).execute([&] { tree = MakeFactorTree(f); });
      ASSERT_FALSE(tree.Empty()) << c;
      ASSERT_EQ(tree.inStart.size(), n + 1) << c;
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(static_cast<std::size_t>(tree.inStart[k + 1] - tree.inStart[k]), in[k].size()) << c << " position " << k;
        for (std::size_t i = 0; i < in[k].size(); ++i) {
          const std::size_t at = static_cast<std::size_t>(tree.inStart[k]) + i;
          ASSERT_EQ(tree.inFrom[at], in[k][i].first) << c << " position " << k;
          ASSERT_EQ(std::memcmp(&tree.inValue[at], &in[k][i].second, sizeof(double)), 0) << c << " position " << k;
        }
      }
    }
  }
}

TEST(FactorTree, RowsThatAreNotAnEliminationsKeepTheSweeps) {
  // Row 0 names 1 and 2 but row 1 (its parent) not 2; a row names a position before its own.
  struct Case {
    const char* what;
    std::vector<std::int32_t> rowStart, rowTarget;
  };
  const Case cases[] = {
      {"a target that is not an ancestor", {0, 2, 2, 2}, {1, 2}},
      {"a target before its row", {0, 0, 1, 1}, {0}},
      {"a target outside the factor", {0, 1, 1, 1}, {3}},
  };
  for (const Case& c : cases) {
    SparseFactor f;
    f.nodes.assign(3, nullptr);
    f.inversePivot.assign(3, 1.0);
    f.rowStart = c.rowStart;
    f.rowTarget = c.rowTarget;
    f.rowValue.assign(c.rowTarget.size(), 0.5);
    EXPECT_TRUE(MakeFactorTree(f).Empty()) << c.what;
  }
}

}  // namespace
}  // namespace SolverSpace
