#include "solvers/common/equations/interface_solver.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <map>
#include <vector>

#include "solvers/common/equations/structured_annulus.h"
#include "solvers/common/factor/factor.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {
namespace {

/// Dense reference: textbook P1 assembly of the same grid, prescribed nodes eliminated,
/// Gaussian elimination with partial pivoting.
std::vector<double> DenseReference(const AnnulusGrid& grid, const std::function<double(int i)>& coefficient,
                                   const std::function<double(int i)>& source, bool tieInner = false) {
  const int n = grid.radial * grid.around;
  // A tied inner ring is one unknown, carried by its first node.
  auto merged = [&](int k) { return tieInner && k < grid.around ? 0 : k; };
  std::vector<double> K(static_cast<std::size_t>(n) * n, 0.0), f(static_cast<std::size_t>(n), 0.0);
  std::map<const NodeCore*, int> index;
  for (int k = 0; k < n; ++k) index[grid.nodes[static_cast<std::size_t>(k)]] = merged(k);
  for (int i = 0; i + 1 < grid.radial; ++i)
    for (int j = 0; j < grid.around; ++j) {
      NodeCore* tri[2][3];
      grid.Triangles(i, j, tri);
      for (auto& t : tri) {
        double x[3], y[3];
        int id[3];
        for (int a = 0; a < 3; ++a) x[a] = t[a]->x, y[a] = t[a]->y, id[a] = index[t[a]];
        const double A2 = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
        double b[3], c[3];
        for (int a = 0; a < 3; ++a) {
          const int p = (a + 1) % 3, q = (a + 2) % 3;
          b[a] = y[p] - y[q];
          c[a] = x[q] - x[p];
        }
        const double k = coefficient(i);
        for (int a = 0; a < 3; ++a) {
          for (int m = 0; m < 3; ++m) K[static_cast<std::size_t>(id[a]) * n + id[m]] += k * (b[a] * b[m] + c[a] * c[m]) / (2 * A2);
          f[static_cast<std::size_t>(id[a])] += source(i) * A2 / 6;
        }
      }
    }
  for (int k = 0; k < n; ++k)
    if (merged(k) != k) K[static_cast<std::size_t>(k) * n + k] = 1;  // unused rows of the tied ring
  for (int k = 0; k < n; ++k) {
    // Only the inner and outer boundary rings can be prescribed; their nodes are chain nodes
    // (vertices and edge nodes), while block inner nodes are plain node records.
    const int ring = k / grid.around;
    if (ring != 0 && ring != grid.radial - 1) continue;
    const auto* node = static_cast<const ChainNode*>(grid.nodes[static_cast<std::size_t>(k)]);
    if (!node->fixed) continue;
    for (int r = 0; r < n; ++r) {
      f[static_cast<std::size_t>(r)] -= K[static_cast<std::size_t>(r) * n + k] * node->work;
      K[static_cast<std::size_t>(r) * n + k] = K[static_cast<std::size_t>(k) * n + r] = 0;
    }
    K[static_cast<std::size_t>(k) * n + k] = 1;
    f[static_cast<std::size_t>(k)] = node->work;
  }
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(K[static_cast<std::size_t>(r) * n + c]) > std::fabs(K[static_cast<std::size_t>(p) * n + c])) p = r;
    for (int m = 0; m < n; ++m) std::swap(K[static_cast<std::size_t>(c) * n + m], K[static_cast<std::size_t>(p) * n + m]);
    std::swap(f[static_cast<std::size_t>(c)], f[static_cast<std::size_t>(p)]);
    for (int r = c + 1; r < n; ++r) {
      const double l = K[static_cast<std::size_t>(r) * n + c] / K[static_cast<std::size_t>(c) * n + c];
      if (l == 0) continue;
      for (int m = c; m < n; ++m) K[static_cast<std::size_t>(r) * n + m] -= l * K[static_cast<std::size_t>(c) * n + m];
      f[static_cast<std::size_t>(r)] -= l * f[static_cast<std::size_t>(c)];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double s = f[static_cast<std::size_t>(r)];
    for (int m = r + 1; m < n; ++m) s -= K[static_cast<std::size_t>(r) * n + m] * f[static_cast<std::size_t>(m)];
    f[static_cast<std::size_t>(r)] = s / K[static_cast<std::size_t>(r) * n + r];
  }
  for (int k = 0; k < n; ++k) f[static_cast<std::size_t>(k)] = f[static_cast<std::size_t>(merged(k))];
  return f;
}

struct Case {
  AnnulusShape shape;
  int kind;
  bool withIron;
};

double Coefficient(const Case& c, int ring, int cellsRadial) {
  if (!c.withIron) return 1.0;
  // Reluctivity: an iron layer (relative permeability 1000) in the middle block ring.
  return ring / cellsRadial == 1 ? 1e-3 : 1.0;
}

/// The case's system, assembled and factored, ready for the equation solver.
void PrepareCase(SolverMesh& mesh, AnnulusGrid& grid, const Case& c, bool parallel) {
  grid = BuildStructuredAnnulus(mesh, c.shape);
  if (c.withIron) {
    FixAnnulusBoundary(mesh, grid, true, 0.0);
  } else {
    FixAnnulusBoundary(mesh, grid, false, 1.0);
    FixAnnulusBoundary(mesh, grid, true, 0.0);
  }
  AssemblyContext ctx;
  ctx.kind = c.kind;
  const int NT = c.shape.blocksAround;
  RunLayerPass(mesh, ctx,
               [&](const SolverBlock& b) {
                 const int ringOfBlocks = static_cast<int>(&b - mesh.blocks.data()) / NT;
                 BlockCoefficients k;
                 k.flags = b.flags;
                 const float v = static_cast<float>(Coefficient(c, ringOfBlocks * c.shape.cellsRadial, c.shape.cellsRadial));
                 k.kx = k.ky = v;
                 if (c.withIron && ringOfBlocks == 0) {
                   k.flags |= kBlockSource;
                   k.source.mode = SourceMode::Uniform;
                   k.source.value = 1.0;
                 }
                 return k;
               },
               parallel);
}

void Solve(SolverMesh& mesh, AnnulusGrid& grid, const Case& c, bool parallel, int* iterations = nullptr) {
  PrepareCase(mesh, grid, c, parallel);
  EquationObserver quiet;
  const int it = SolveLayerEquations(mesh, 1e-24, quiet);
  if (iterations) *iterations = it;
}

/// The two grids' solutions agree node for node, to 1e-8 of the largest value.
void ExpectSameSolution(const AnnulusGrid& ga, const AnnulusGrid& gb, int kind) {
  ASSERT_EQ(ga.nodes.size(), gb.nodes.size());
  double scale = 0;
  for (const NodeCore* n : gb.nodes) scale = std::max(scale, std::fabs(n->work));
  ASSERT_GT(scale, 0);
  for (std::size_t k = 0; k < ga.nodes.size(); ++k)
    ASSERT_NEAR(ga.nodes[k]->work, gb.nodes[k]->work, 1e-8 * scale) << "node " << k << " kind " << kind;
}

TEST(InterfaceSolver, MatchesDenseSolveOfTheSameSystem) {
  const Case cases[] = {
      {{1, 2, 0, 2, 4, 4, 4}, 0, false},
      {{1, 2, 0, 3, 5, 3, 4}, 1, true},
      {{0.5, 3, 0, 1, 3, 6, 5}, 0, false},
  };
  for (const Case& c : cases) {
    SolverMesh mesh;
    AnnulusGrid grid;
    Solve(mesh, grid, c, false);
    const auto ref = DenseReference(
        grid, [&](int i) { return Coefficient(c, i, c.shape.cellsRadial); },
        [&](int i) { return c.withIron && i < c.shape.cellsRadial ? 1.0 : 0.0; });
    double scale = 0;
    for (double v : ref) scale = std::max(scale, std::fabs(v));
    for (std::size_t k = 0; k < ref.size(); ++k)
      ASSERT_NEAR(grid.nodes[k]->work, ref[k], 1e-6 * scale) << "node " << k << " kind " << c.kind;
  }
}

TEST(InterfaceSolver, CoaxialPotentialConvergesAtSecondOrder) {
  // V(r) = ln(r2 / r) / ln(r2 / r1) with V(r1) = 1, V(r2) = 0.
  double errors[2];
  for (int level = 0; level < 2; ++level) {
    const int m = 4 << level;
    Case c{{1, 2, 0, 2, 6, m, m}, 0, false};
    SolverMesh mesh;
    AnnulusGrid grid;
    Solve(mesh, grid, c, true);
    double e = 0;
    for (NodeCore* n : grid.nodes) {
      const double r = std::hypot(static_cast<double>(n->x), static_cast<double>(n->y));
      e = std::max(e, std::fabs(n->work - std::log(2 / r) / std::log(2.0)));
    }
    errors[level] = e;
  }
  EXPECT_LT(errors[1], 2e-3);
  const double order = std::log2(errors[0] / errors[1]);
  EXPECT_GT(order, 1.7);
  EXPECT_LT(order, 2.5);
}

/// Ties the inner ring: its arcs become tied edges and its vertices one tie group (the
/// conditions of tied edges and the joining of the group, as the edge conditions make them).
void TieInnerRing(SolverMesh& mesh, int NT) {
  SolverNode& rep = mesh.nodes[0];
  for (int J = 0; J < NT; ++J) {
    SolverNode& v = mesh.nodes[static_cast<std::size_t>(J)];
    v.flags |= kNodeTied;
    SolverEdge& e = mesh.edges[static_cast<std::size_t>(J)];  // arc J of ring 0
    e.flags |= kEdgeTied;
    e.tieNode = &rep;
    const std::int32_t n = e.innerCount;
    ChainNode* c = e.inner;
    SolverNode* F = e.First();
    SolverNode* L = e.Last();
    static_cast<ChainNode&>(c[-1]) = static_cast<ChainNode&>(*F);
    static_cast<ChainNode&>(c[n]) = static_cast<ChainNode&>(*L);
    c[-1].auxChain = e.auxCoupling;
    c[-1].opChain = e.opEndCoupling;
    c[-1].diagA += c[-1].auxChain;
    c[n].diagA += c[n - 1].auxChain;
    for (std::int32_t i = 0; i <= n; ++i) {
      c[i - 1].diagB += c[i - 1].opChain;
      c[i].diagB += c[i - 1].opChain;
      c[i - 1].opChain = 0;
      c[i - 1].auxChain = 0;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      c[-1].diagB += c[i].diagB;
      c[-1].load += c[i].load;
      c[i].diagB = c[i].load = c[i].diagA = 0;
    }
    F->diagA = c[-1].diagA, F->diagB = c[-1].diagB, F->load = c[-1].load;
    L->diagA = c[n].diagA, L->diagB = c[n].diagB, L->load = c[n].load;
    e.auxCoupling = c[-1].auxChain;
    e.opEndCoupling = c[-1].opChain;
  }
  rep.flags |= kNodeRepresentative;
  for (int J = 1; J < NT; ++J) {
    SolverNode& v = mesh.nodes[static_cast<std::size_t>(J)];
    v.joinTarget = &rep;
    rep.diagA += v.diagA, rep.diagB += v.diagB, rep.load += v.load;
    v.diagA = v.diagB = v.load = 0;
  }
}

/// A floating inner conductor (the tied inner ring) around a charged first block ring, the
/// outside at 0, assembled into `mesh`.
AnnulusGrid AssembleTiedRing(SolverMesh& mesh, const AnnulusShape& shape, bool parallel) {
  AnnulusGrid grid = BuildStructuredAnnulus(mesh, shape);
  FixAnnulusBoundary(mesh, grid, true, 0.0);
  RunLayerPass(
      mesh, AssemblyContext{},
      [&](const SolverBlock& b) {
        BlockCoefficients k;
        k.flags = b.flags;
        k.kx = k.ky = 1;
        if (&b - mesh.blocks.data() < shape.blocksAround) {
          k.flags |= kBlockSource;
          k.source.mode = SourceMode::Uniform;
          k.source.value = 1;
        }
        return k;
      },
      parallel, [&](SolverMesh& m) { TieInnerRing(m, shape.blocksAround); });
  return grid;
}

TEST(InterfaceSolver, TiedRingTakesOneValueLikeTheMergedDenseSystem) {
  const AnnulusShape shape{1, 2, 0, 2, 4, 4, 4};
  SolverMesh mesh;
  AnnulusGrid grid = AssembleTiedRing(mesh, shape, false);
  EquationObserver quiet;
  SolveLayerEquations(mesh, 1e-24, quiet);
  const auto ref = DenseReference(
      grid, [](int) { return 1.0; }, [&](int i) { return i < shape.cellsRadial ? 1.0 : 0.0; }, true);
  double scale = 0;
  for (double v : ref) scale = std::max(scale, std::fabs(v));
  ASSERT_GT(scale, 0);
  for (std::size_t k = 0; k < ref.size(); ++k) ASSERT_NEAR(grid.nodes[k]->work, ref[k], 1e-6 * scale) << "node " << k;
}

TEST(InterfaceSolver, TiedRingGivesTheSameBitsOnOneTwoAndEightThreads) {
  // A tie keeps the node records path: what was made ahead for the flat vectors on more than
  // one thread is dropped, and the answer is the one thread's.
  const AnnulusShape shape{1, 2, 0, 2, 4, 4, 4};
  std::vector<std::vector<double>> results;
  for (std::size_t threads : {1u, 2u, 8u}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    SolverMesh mesh;
    AnnulusGrid grid = AssembleTiedRing(mesh, shape, true);
    EquationObserver quiet;
    EXPECT_GT(SolveLayerEquations(mesh, 1e-24, quiet), 2);
    std::vector<double> values;
    for (const NodeCore* n : grid.nodes) values.push_back(n->work);
    results.push_back(std::move(values));
  }
  for (std::size_t t = 1; t < results.size(); ++t) {
    ASSERT_EQ(results[t].size(), results[0].size());
    EXPECT_EQ(0, std::memcmp(results[t].data(), results[0].data(), results[0].size() * sizeof(double))) << "run " << t;
  }
}

TEST(InterfaceSolver, ParallelFactorsGiveIdenticalResults) {
  Case c{{1, 2, 0, 3, 6, 5, 5}, 1, true};
  SolverMesh a, b;
  AnnulusGrid ga, gb;
  Solve(a, ga, c, false);
  Solve(b, gb, c, true);
  for (std::size_t k = 0; k < ga.nodes.size(); ++k) ASSERT_EQ(ga.nodes[k]->work, gb.nodes[k]->work);
}

TEST(InterfaceSolver, LargePiecesSolveLikeSmallPiecesOfTheSameMesh) {
  // One mesh in two cuts, both kinds of problem (the material is the same everywhere, as the
  // blocks differ): 34 x 102 cells in 3 blocks of more than a thousand inner nodes and in 12
  // blocks of 17 x 17 cells; 48 x 100 cells in 300 blocks of 4 x 4 cells and in 1200 blocks of
  // 2 x 2 cells, whose vertex system has more than a thousand unknowns.
  struct Pair {
    AnnulusShape a, b;
  };
  const Pair pairs[] = {{{1, 2, 0, 1, 3, 34, 34}, {1, 2, 0, 2, 6, 17, 17}}, {{1, 2, 0, 12, 25, 4, 4}, {1, 2, 0, 24, 50, 2, 2}}};
  for (int k = 0; k < 4; ++k) {
    const Pair& p = pairs[k / 2];
    const int kind = k % 2;
    const Case large{p.a, kind, false}, small{p.b, kind, false};
    SolverMesh a, b;
    AnnulusGrid ga, gb;
    Solve(a, ga, large, true);
    Solve(b, gb, small, true);
    ASSERT_GE(std::max(a.blocks[0].inner.size(), b.vertexFactor.Size()), 1000u);
    ExpectSameSolution(ga, gb, kind);
  }
}

/// One mesh in pieces with long, anchored sides and in compact pieces without anchors, both
/// kinds: the same solution, the anchored pieces' sides counted, and their iterations at most
/// `bound` times the compact pieces'.
void ExpectAnchoredPiecesLikeCompactOnes(const AnnulusShape& anchoredShape, const AnnulusShape& compactShape,
                                         std::size_t anchoredEdges, double bound) {
  for (int kind = 0; kind < 2; ++kind) {
    const Case anchoredCase{anchoredShape, kind, false}, compact{compactShape, kind, false};
    SolverMesh a, b;
    AnnulusGrid ga, gb;
    int anchoredIterations = 0, compactIterations = 0;
    Solve(a, ga, anchoredCase, true, &anchoredIterations);
    Solve(b, gb, compact, true, &compactIterations);
    std::size_t anchored = 0;
    for (const SolverEdge& e : a.edges) anchored += !e.anchors.empty();
    EXPECT_EQ(anchored, anchoredEdges) << "kind " << kind;
    for (const SolverEdge& e : b.edges) EXPECT_TRUE(e.anchors.empty());
    ExpectSameSolution(ga, gb, kind);
    EXPECT_LE(anchoredIterations, bound * compactIterations) << "kind " << kind << ": " << anchoredIterations << " against " << compactIterations;
  }
}

TEST(InterfaceSolver, ThinStripsSolveLikeCompactPiecesInAboutTheirIterations) {
  // One mesh of 100 x 752 about square cells in 188 radial strips of 100 x 4 cells (long
  // chains along their sides, anchored and tied across the strips; the arcs of 4 cells are
  // short) and in 940 pieces of 10 x 8 cells. Without the ties across, the strips' chains of
  // 99 nodes took about six times the compact pieces' iterations.
  ExpectAnchoredPiecesLikeCompactOnes({1, 2, 0, 1, 188, 100, 4}, {1, 2, 0, 10, 94, 10, 8}, 188, 1.5);
}

TEST(InterfaceSolver, LargeCompactPiecesSolveInAboutTheIterationsOfSmallOnes) {
  // One mesh of 80 x 760 about square cells in 38 square pieces of 40 x 40 cells (sides of 39
  // inner nodes, anchored and tied over the corners and across; the prescribed sides are not
  // anchored) and in 760 pieces of 10 x 8 cells. With the sides unanchored and no ties over
  // the corners, the large pieces took 57 iterations against the compact pieces' 40.
  ExpectAnchoredPiecesLikeCompactOnes({1, 2, 0, 2, 19, 40, 40}, {1, 2, 0, 8, 95, 10, 8}, 3 * 19, 1.3);
}

TEST(InterfaceSolver, ResultsAreTheSameBitsOnOneTwoAndEightThreads) {
  // Small pieces, large ones (a dissection-ordered interior), iron included, and thin strips
  // with anchored chains.
  for (const Case& c : {Case{{1, 2, 0, 3, 8, 6, 6}, 1, true}, Case{{1, 2, 0, 1, 3, 34, 34}, 0, false},
                        Case{{1, 2, 0, 1, 120, 100, 4}, 0, false}}) {
    std::vector<std::vector<double>> results;
    std::vector<int> iterations;
    for (std::size_t threads : {1u, 2u, 8u}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      SolverMesh mesh;
      AnnulusGrid grid;
      int it = 0;
      Solve(mesh, grid, c, true, &it);
      std::vector<double> values;
      for (const NodeCore* n : grid.nodes) values.push_back(n->work);
      results.push_back(std::move(values));
      iterations.push_back(it);
    }
    for (std::size_t t = 1; t < results.size(); ++t) {
      EXPECT_EQ(iterations[t], iterations[0]);
      ASSERT_EQ(results[t].size(), results[0].size());
      EXPECT_EQ(0, std::memcmp(results[t].data(), results[0].data(), results[0].size() * sizeof(double))) << "run " << t;
    }
  }
}

/// The solver's loop through the exposed pieces, which work on the node records.
int SolveByPieces(SolverMesh& mesh, double tolerance) {
  EquationObserver quiet;
  const double r0 = BeginInterfaceIteration(mesh, quiet);
  int iterations = 0;
  if (r0 != 0) {
    double previousRho = 0, gamma = 0;
    while (true) {
      const double e = InterfaceIterationStep(mesh, previousRho, gamma, quiet) / r0;
      ++iterations;
      if (!(e > tolerance)) break;
    }
  }
  CompleteSolution(mesh, quiet);
  return iterations;
}

TEST(InterfaceSolver, SolverLoopGivesTheBitsOfTheNodeRecordPieces) {
  // The loop keeps the interface vectors in flat arrays; the pieces work on the node records.
  // Iron, a dissection-ordered interior, thin strips with anchored chains, and three rings of
  // blocks whose free vertices and chains fill more than one chunk of the vectors; every
  // node's value, the interface iterate and its residual must have the same bits.
  for (const Case& c : {Case{{1, 2, 0, 3, 8, 6, 6}, 1, true}, Case{{1, 2, 0, 1, 3, 34, 34}, 0, false},
                        Case{{1, 2, 0, 1, 120, 100, 4}, 0, false}, Case{{1, 2, 0, 3, 80, 12, 12}, 0, false}}) {
    SolverMesh a, b;
    AnnulusGrid ga, gb;
    PrepareCase(a, ga, c, true);
    PrepareCase(b, gb, c, true);
    EquationObserver quiet;
    const int loop = SolveLayerEquations(a, 1e-24, quiet);
    const int pieces = SolveByPieces(b, 1e-24);
    EXPECT_EQ(loop, pieces);
    EXPECT_GT(loop, 2);
    ASSERT_EQ(ga.nodes.size(), gb.nodes.size());
    for (std::size_t k = 0; k < ga.nodes.size(); ++k) {
      ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->work, &gb.nodes[k]->work, sizeof(double))) << "node " << k;
      ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->load, &gb.nodes[k]->load, sizeof(double))) << "node " << k;
    }
    for (std::size_t k = 0; k < a.edges.size(); ++k)
      for (std::int32_t i = 0; i < a.edges[k].innerCount; ++i) {
        const ChainNode& x = a.edges[k].inner[i];
        const ChainNode& y = b.edges[k].inner[i];
        ASSERT_EQ(0, std::memcmp(&x.residual, &y.residual, sizeof(double))) << "edge " << k;
        ASSERT_EQ(0, std::memcmp(&x.product, &y.product, sizeof(double))) << "edge " << k;
      }
    // The chains' spare end entries keep what the last product left there.
    for (std::size_t k = 0; k < a.edges.size(); ++k) {
      if (!a.edges[k].inner) continue;
      for (const std::int32_t i : {-1, a.edges[k].innerCount}) {
        const ChainNode& x = a.edges[k].inner[i];
        const ChainNode& y = b.edges[k].inner[i];
        ASSERT_EQ(0, std::memcmp(&x.work, &y.work, sizeof(double))) << "edge " << k << " end " << i;
        ASSERT_EQ(0, std::memcmp(&x.product, &y.product, sizeof(double))) << "edge " << k << " end " << i;
      }
    }
  }
}

TEST(InterfaceSolver, SolverLoopGivesTheBitsOfTheNodeRecordPiecesOnAnyThreads) {
  // The loop's step reduces the next step's chains chunk by chunk beside its vector update;
  // the pieces reduce them in a pass of their own. Vectors of several chunks: three rings of
  // blocks, and thin strips whose long chains run across the chunks' borders.
  for (const Case& c : {Case{{1, 2, 0, 3, 80, 12, 12}, 0, false}, Case{{1, 2, 0, 1, 120, 100, 4}, 0, false}}) {
    SolverMesh b;
    AnnulusGrid gb;
    PrepareCase(b, gb, c, true);
    const int pieces = SolveByPieces(b, 1e-24);
    for (const int threads : {1, 3, 8}) {
      tbb::task_arena arena(threads);
      SolverMesh a;
      AnnulusGrid ga;
      PrepareCase(a, ga, c, true);
      EquationObserver quiet;
      int loop = 0;
      arena.execute([&] { loop = SolveLayerEquations(a, 1e-24, quiet); });
      EXPECT_EQ(loop, pieces) << "threads " << threads;
      ASSERT_EQ(ga.nodes.size(), gb.nodes.size());
      for (std::size_t k = 0; k < ga.nodes.size(); ++k)
        ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->work, &gb.nodes[k]->work, sizeof(double))) << "node " << k << " threads " << threads;
      for (std::size_t k = 0; k < a.edges.size(); ++k)
        for (std::int32_t i = 0; i < a.edges[k].innerCount; ++i)
          ASSERT_EQ(0, std::memcmp(&a.edges[k].inner[i].residual, &b.edges[k].inner[i].residual, sizeof(double)))
              << "edge " << k << " threads " << threads;
    }
  }
}

TEST(InterfaceSolver, StoppedLoopLeavesTheIteratesOfItsLastStep) {
  // Stopped by the iteration limit after a few steps, on one thread and on several, the node
  // records hold the iterates, residuals and their previous values of the last step taken,
  // those of the node-record pieces after as many steps, and the residual in the work. Small
  // pieces with iron, and thin strips whose long chains run across the chunks of the vectors.
  for (const Case& c : {Case{{1, 2, 0, 3, 8, 6, 6}, 1, true}, Case{{1, 2, 0, 1, 120, 100, 4}, 0, false}}) {
    for (int threads : {1, 4}) {
      for (int steps : {1, 4}) {
        // An arena of one thread takes the loop without work left for later steps.
        tbb::task_arena arena(threads);
        SolverMesh a, b;
        AnnulusGrid ga, gb;
        PrepareCase(a, ga, c, true);
        PrepareCase(b, gb, c, true);
        EquationObserver quiet;
        arena.execute([&] { EXPECT_THROW(SolveLayerEquations(a, 1e-30, quiet, {steps, -1, 0.5}), SolverMessage); });
        ASSERT_NE(BeginInterfaceIteration(b, quiet), 0.0);
        double previousRho = 0, gamma = 0;
        for (int k = 0; k < steps; ++k) InterfaceIterationStep(b, previousRho, gamma, quiet);
        const auto same = [&](const ChainNode& x, const ChainNode& y, const char* where, std::size_t at) {
          EXPECT_EQ(0, std::memcmp(&x.load, &y.load, sizeof(double))) << where << " " << at << " steps " << steps << " threads " << threads;
          EXPECT_EQ(0, std::memcmp(&x.prevIterate, &y.prevIterate, sizeof(double))) << where << " " << at;
          EXPECT_EQ(0, std::memcmp(&x.residual, &y.residual, sizeof(double))) << where << " " << at;
          EXPECT_EQ(0, std::memcmp(&x.prevResidual, &y.prevResidual, sizeof(double))) << where << " " << at;
          // The loop leaves a step with the residual in the work.
          if (!x.fixed) {
            EXPECT_EQ(0, std::memcmp(&x.work, &x.residual, sizeof(double))) << where << " " << at;
          }
        };
        std::size_t compared = 0;
        for (std::size_t k = 0; k < a.nodes.size(); ++k)
          if ((a.nodes[k].flags & kNodeUsed) && !a.nodes[k].fixed) {
            same(a.nodes[k], b.nodes[k], "vertex", k);
            ++compared;
          }
        for (std::size_t k = 0; k < a.edges.size(); ++k)
          for (std::int32_t i = 0; i < a.edges[k].innerCount; ++i) {
            same(a.edges[k].inner[i], b.edges[k].inner[i], "edge", k);
            ++compared;
          }
        EXPECT_GT(compared, 100u);
      }
    }
  }
}

TEST(InterfaceSolver, SolverLoopGivesTheBitsOfTheNodeRecordPiecesAtTheByteIndexLimits) {
  // The loop's block products index what a piece's product sweeps and its ring with bytes
  // where they fit. Pieces on either side of those limits: a factor of 400 nodes that sweeps
  // just under 256, a strip that sweeps all its 258, rings of 256 entries and of 258 (one
  // side free, so that the ring's last entries are coupled).
  struct Shape {
    Case c;
    std::size_t nodes, ring;  // per piece
  };
  for (const Shape& s : {Shape{{{1, 2, 0, 1, 4, 21, 21}, 0, true}, 400, 84}, Shape{{{1, 2, 0, 1, 3, 4, 87}, 0, false}, 258, 182},
                         Shape{{{1, 2, 0, 1, 3, 3, 125}, 0, true}, 248, 256}, Shape{{{1, 2, 0, 1, 3, 3, 126}, 0, true}, 250, 258}}) {
    for (int kind : {0, 1}) {
      Case c = s.c;
      c.kind = kind;
      SolverMesh a, b;
      AnnulusGrid ga, gb;
      PrepareCase(a, ga, c, true);
      PrepareCase(b, gb, c, true);
      EXPECT_EQ(a.blocks[0].inner.size(), s.nodes);
      EXPECT_EQ(a.blocks[0].ring.size(), s.ring);
      EquationObserver quiet;
      const int loop = SolveLayerEquations(a, 1e-24, quiet);
      const int pieces = SolveByPieces(b, 1e-24);
      EXPECT_EQ(loop, pieces);
      EXPECT_GT(loop, 2);
      ASSERT_EQ(ga.nodes.size(), gb.nodes.size());
      for (std::size_t k = 0; k < ga.nodes.size(); ++k)
        ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->work, &gb.nodes[k]->work, sizeof(double)))
            << "node " << k << " nodes " << s.nodes << " ring " << s.ring << " kind " << kind;
    }
  }
}

TEST(InterfaceSolver, ByteTargetsGiveTheBitsOfTheFullTargets) {
  // Pieces of 25 inner nodes with iron, of exactly 256 (the largest with byte targets), and
  // one of more than a thousand beside them in another mesh: the block products read the
  // byte targets where a factor has them; without them every node gets the same bits.
  for (const Case& c : {Case{{1, 2, 0, 3, 8, 6, 6}, 1, true}, Case{{1, 2, 0, 2, 6, 17, 17}, 0, false},
                        Case{{1, 2, 0, 1, 3, 34, 34}, 1, false}}) {
    SolverMesh a, b;
    AnnulusGrid ga, gb;
    PrepareCase(a, ga, c, true);
    PrepareCase(b, gb, c, true);
    const bool small = a.blocks[0].inner.size() <= SparseFactor::kByteTargetNodes;
    for (SolverBlock& block : b.blocks) {
      EXPECT_EQ(block.factor.byteTarget.empty(), !small);
      block.factor.byteTarget.clear();
    }
    EquationObserver quiet;
    const int withBytes = SolveLayerEquations(a, 1e-24, quiet);
    const int without = SolveLayerEquations(b, 1e-24, quiet);
    EXPECT_EQ(withBytes, without);
    EXPECT_GT(withBytes, 2);
    ASSERT_EQ(ga.nodes.size(), gb.nodes.size());
    for (std::size_t k = 0; k < ga.nodes.size(); ++k)
      ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->work, &gb.nodes[k]->work, sizeof(double))) << "node " << k;
  }
}

TEST(InterfaceSolver, SixteenBitTargetsGiveTheBitsOfTheFullTargets) {
  // Pieces of 257 inner nodes (the fewest with 16-bit targets) whose ring exceeds byte
  // indices, of 400 whose product still takes byte indices, of more than a thousand, of
  // exactly 65,536 (the most) whose reach and ring run far above 256, and of 65,792 (32-bit
  // targets): with the targets widened back to 32 bits every node gets the same bits, in the
  // loop and in the node-record pieces.
  struct Shape {
    Case c;
    std::size_t nodes;
    bool shorts;
  };
  for (const Shape& s : {Shape{{{1, 2, 0, 2, 3, 2, 258}, 0, false}, 257, true}, Shape{{{1, 2, 0, 1, 4, 21, 21}, 0, true}, 400, true},
                         Shape{{{1, 2, 0, 1, 3, 34, 34}, 1, false}, 1089, true},
                         Shape{{{1, 2, 0, 1, 3, 257, 257}, 0, false}, 65536, true},
                         Shape{{{1, 2, 0, 1, 3, 258, 257}, 0, false}, 65792, false}}) {
    const std::string what = std::to_string(s.nodes) + " nodes";
    SolverMesh a, b, p;
    AnnulusGrid ga, gb, gp;
    PrepareCase(a, ga, s.c, true);
    PrepareCase(b, gb, s.c, true);
    PrepareCase(p, gp, s.c, true);
    ASSERT_EQ(a.blocks[0].inner.size(), s.nodes) << what;
    WaitBlockFactors(b);
    for (SolverBlock& block : b.blocks) {
      SparseFactor& f = block.factor;
      ASSERT_EQ(f.shortTarget.empty(), !s.shorts) << what;
      ASSERT_EQ(f.rowTarget.empty(), s.shorts) << what;
      std::vector<std::int32_t> wide(f.rowValue.size());
      for (std::size_t r = 0; r < wide.size(); ++r) wide[r] = f.TargetAt(r);
      f.rowTarget = std::move(wide);
      f.shortTarget.clear();
    }
    EquationObserver quiet;
    const int narrow = SolveLayerEquations(a, 1e-24, quiet);
    const int full = SolveLayerEquations(b, 1e-24, quiet);
    const int pieces = SolveByPieces(p, 1e-24);
    EXPECT_EQ(narrow, full) << what;
    EXPECT_EQ(narrow, pieces) << what;
    EXPECT_GT(narrow, 2) << what;
    ASSERT_EQ(ga.nodes.size(), gb.nodes.size());
    for (std::size_t k = 0; k < ga.nodes.size(); ++k) {
      ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->work, &gb.nodes[k]->work, sizeof(double))) << what << " node " << k;
      ASSERT_EQ(0, std::memcmp(&ga.nodes[k]->work, &gp.nodes[k]->work, sizeof(double))) << what << " node " << k;
    }
  }
}

/// A prepared annulus system, ready for the equation solver.
void Prepare(SolverMesh& mesh, AnnulusGrid& grid) {
  grid = BuildStructuredAnnulus(mesh, {1, 2, 0, 2, 6, 6, 6});
  FixAnnulusBoundary(mesh, grid, false, 1.0);
  FixAnnulusBoundary(mesh, grid, true, 0.0);
  AssemblyContext ctx;
  RunLayerPass(mesh, ctx, [](const SolverBlock& b) {
    BlockCoefficients k;
    k.flags = b.flags;
    k.kx = k.ky = 1;
    return k;
  }, false);
}

TEST(InterfaceSolver, FailuresStopWithTheirMessage) {
  struct Failure {
    const char* what;
    double tolerance;
    EquationLimits limits;
    bool poison;
    int message;
  };
  const Failure failures[] = {
      {"iteration limit", 1e-30, {1, -1, 0.5}, false, kMsgNotConverged},
      {"residual falling too slowly stagnates", 1e-30, {100000, 3, 1e-6}, false, kMsgNotConverged},
      {"NaN in the right-hand side", 1e-20, {}, true, kMsgNonFinite},
  };
  for (const Failure& f : failures) {
    SolverMesh mesh;
    AnnulusGrid grid;
    Prepare(mesh, grid);
    if (f.poison) mesh.blocks[3].inner[5].load = std::nan("");
    EquationObserver quiet;
    try {
      SolveLayerEquations(mesh, f.tolerance, quiet, f.limits);
      FAIL() << f.what << ": no failure";
    } catch (const SolverMessage& m) {
      EXPECT_EQ(m.MessageId(), f.message) << f.what;
      EXPECT_FALSE(m.message.empty()) << f.what;
    }
  }
}

TEST(InterfaceSolver, BlockValuesThatOnlyTheCompletionMakesNonFiniteFail) {
  // The inner loads are read by the first step and by the completion alone: one poisoned
  // after the first step leaves the iteration finite and only the completed block is not.
  struct Case {
    const char* what;
    std::size_t block, inner;
    double value;
  };
  const Case cases[] = {
      {"NaN", 3, 5, std::nan("")},
      {"infinity", 0, 0, std::numeric_limits<double>::infinity()},
      {"the last block's last node", ~std::size_t{0}, ~std::size_t{0}, -std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SolverMesh mesh;
    AnnulusGrid grid;
    Prepare(mesh, grid);
    SolverBlock& block = c.block < mesh.blocks.size() ? mesh.blocks[c.block] : mesh.blocks.back();
    ASSERT_FALSE(block.inner.empty()) << c.what;
    NodeCore& node = c.inner < block.inner.size() ? block.inner[c.inner] : block.inner.back();
    struct Poisoner : EquationObserver {
      NodeCore* node;
      double value;
      void OnIteration(int k, int, double) override {
        if (k >= 2) node->load = value;
      }
    } poison;
    poison.node = &node;
    poison.value = c.value;
    try {
      SolveLayerEquations(mesh, 1e-20, poison);
      FAIL() << c.what << ": no failure";
    } catch (const SolverMessage& m) {
      EXPECT_EQ(m.MessageId(), kMsgNonFinite) << c.what;
    }
  }
}

TEST(InterfaceSolver, ZeroRightHandSideNeedsNoIteration) {
  SolverMesh mesh;
  AnnulusGrid grid = BuildStructuredAnnulus(mesh, {1, 2, 0, 2, 4, 3, 3});
  FixAnnulusBoundary(mesh, grid, false, 0.0);
  FixAnnulusBoundary(mesh, grid, true, 0.0);
  RunLayerPass(mesh, AssemblyContext{}, [](const SolverBlock& b) {
    BlockCoefficients k;
    k.flags = b.flags;
    k.kx = k.ky = 1;
    return k;
  }, false);
  struct Recorder : EquationObserver {
    std::vector<int> iterations;
    bool finished = false;
    void OnIteration(int k, int, double) override { iterations.push_back(k); }
    void OnFinished() override { finished = true; }
  } rec;
  EXPECT_EQ(SolveLayerEquations(mesh, 1e-10, rec), 0);
  EXPECT_EQ(rec.iterations, std::vector<int>{1});
  EXPECT_TRUE(rec.finished);
  for (NodeCore* n : grid.nodes) EXPECT_EQ(n->work, 0.0);
}

TEST(InterfaceSolver, CancelLeavesByTheObserversException) {
  SolverMesh mesh;
  AnnulusGrid grid;
  Prepare(mesh, grid);
  struct Stopper : EquationObserver {
    int polls = 0;
    void CheckCancel() override {
      if (++polls == 3) throw kv::lib::Exception::Cancelled();
    }
  } stop;
  EXPECT_THROW(SolveLayerEquations(mesh, 1e-20, stop), kv::lib::Exception);
}

}  // namespace
}  // namespace SolverSpace
