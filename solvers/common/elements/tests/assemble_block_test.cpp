// Element matrices of single-triangle and two-triangle blocks against the textbook P1
// matrices: plane and axisymmetric stiffness, the swapped coefficients of the magnetic kinds,
// the capacity (mass) term with its history load, the kind-9 history term, source loads and
// degenerate triangles.

#include "solvers/common/elements/assemble_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "common/problem_kind.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {
namespace {

using Matrix = std::vector<std::vector<double>>;

/// A block whose boundary is the given counter-clockwise polygon (all nodes ring entries) and
/// whose inner edges join the given ring entries.
struct TestBlock {
  // Half-edges hold raw pointers into this block's ring vector, so the ring must keep its size and
  // the object must not be copied once the constructor has run.
  SolverBlock block;
  // Edge items in the order they were added: the n boundary segments first, then the inner edges.
  // Operator relies on this to find inner edge c at index n + c.
  std::vector<EdgeItem*> items;

  // Builds the connectivity by hand in three passes: coordinates, edges, then the circular order
  // of the half-edges round each node. Corners must come counter-clockwise, and each inner edge
  // names two ring indices.
  TestBlock(const std::vector<std::array<float, 2>>& corners, const std::vector<std::array<int, 2>>& chords) {
    const int n = static_cast<int>(corners.size());
    block.segmentCount = n;
    // The ring gets its final size before any edge is added, because Add stores the addresses of
    // its elements and a later reallocation would leave them dangling.
    block.ring.assign(static_cast<std::size_t>(n), ChainNode{});
    for (int k = 0; k < n; ++k) {
      block.ring[static_cast<std::size_t>(k)].x = corners[static_cast<std::size_t>(k)][0];
      block.ring[static_cast<std::size_t>(k)].y = corners[static_cast<std::size_t>(k)][1];
    }
    // The modulo closes the polygon: with three corners the segments are 0-1, 1-2 and 2-0.
    for (int k = 0; k < n; ++k) Add(k, (k + 1) % n);
    for (const auto& c : chords) Add(c[0], c[1]);
    block.itemCount = static_cast<std::int32_t>(items.size());
    // Clockwise rings by direction.
    for (int k = 0; k < n; ++k) {
      // Collects every half-edge that leaves this node, with its direction angle. The scan over
      // all items is quadratic, which is no concern for blocks of three or four nodes.
      ChainNode* o = &block.ring[static_cast<std::size_t>(k)];
      std::vector<std::pair<double, HalfEdge*>> out;
      for (EdgeItem* it : items)
        for (HalfEdge& h : it->half)
          if (OriginOf(&h) == o) out.push_back({std::atan2(h.far->y - o->y, h.far->x - o->x), &h});
      // Descending atan2 angles give the clockwise order. At corner 0 of kTriangle the edge to
      // node 2 (about 1.30 rad) comes before the edge to node 1 (about 0.17 rad).
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      // The last half-edge links back to the first, so the jump of atan2 at the negative x axis
      // does not break the circle.
      for (std::size_t m = 0; m < out.size(); ++m) out[m].second->next = out[(m + 1) % out.size()].second;
      // The list is never empty, since each corner has at least its two boundary segments. The
      // node's entry point is the half-edge with the largest angle.
      o->ring = out.front().second;
    }
  }
  // Creates the edge between ring entries a and b. Half 0 points to b and half 1 points to a, so
  // the half with index 0 leaves a. The item comes from the block's own pool, and the items list
  // keeps only its address.
  void Add(int a, int b) {
    EdgeItem* it = block.items.Alloc();
    it->half[0].side = 0;
    it->half[1].side = 1;
    it->half[0].far = &block.ring[static_cast<std::size_t>(b)];
    it->half[1].far = &block.ring[static_cast<std::size_t>(a)];
    items.push_back(it);
  }
  /// Operator matrix from the diagonals, the ring's chain couplings and the chords.
  Matrix Operator(const std::vector<std::array<int, 2>>& chords) const {
    // Rebuilds a full symmetric matrix from storage that holds each coupling once. The chords
    // argument must repeat the constructor's list in the same order, because only the position in
    // it ties a coupling to its two nodes.
    const std::size_t n = block.ring.size();
    Matrix K(n, std::vector<double>(n, 0.0));
    for (std::size_t k = 0; k < n; ++k) {
      K[k][k] = block.ring[k].diagA;
      // An entry's chain coupling belongs to the segment that starts there; for the last entry
      // that is the closing segment, so with three nodes entry 2 fills (2, 0) and (0, 2).
      K[k][(k + 1) % n] += block.ring[k].opChain;
      K[(k + 1) % n][k] += block.ring[k].opChain;
    }
    for (std::size_t c = 0; c < chords.size(); ++c) {
      const double v = items[n + c]->coupling;
      K[static_cast<std::size_t>(chords[c][0])][static_cast<std::size_t>(chords[c][1])] += v;
      K[static_cast<std::size_t>(chords[c][1])][static_cast<std::size_t>(chords[c][0])] += v;
    }
    return K;
  }
};

/// Textbook P1 stiffness of a triangle: (kx b_i b_j + ky c_i c_j) / (4 A), b = y differences.
Matrix Stiffness(const std::array<std::array<double, 2>, 3>& p, double kx, double ky) {
  // With cyclic indices b_i = y_j - y_k and c_i = x_k - x_j. For (0,0), (1,0), (0.5,1) this gives
  // b = (-1, 1, 0) and c = (-0.5, -0.5, 1). Both sum to zero, so every row of the matrix does too.
  double b[3], c[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = p[(i + 1) % 3][1] - p[(i + 2) % 3][1];
    c[i] = p[(i + 2) % 3][0] - p[(i + 1) % 3][0];
  }
  // The absolute value makes the result independent of the orientation: reversing it flips the
  // signs of all b and c, which cancel in the products. The area must not be zero, as the entries
  // are divided by it.
  const double A = 0.5 * std::fabs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]));
  Matrix K(3, std::vector<double>(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) K[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = (kx * b[i] * b[j] + ky * c[i] * c[j]) / (4 * A);
  return K;
}

const std::vector<std::array<float, 2>> kTriangle = {{0.1f, 1.0f}, {1.3f, 1.2f}, {0.4f, 2.1f}};
// The float literals are widened to double on purpose of matching the block: the expected values
// then start from exactly the coordinates that the ring nodes hold.
std::array<std::array<double, 2>, 3> Corners() {
  return {{{0.1f, 1.0f}, {1.3f, 1.2f}, {0.4f, 2.1f}}};
}
// For this triangle 0.5 * (1.2 * 1.1 - 0.3 * 0.2) = 0.63, up to float rounding.
double Area() {
  const auto p = Corners();
  return 0.5 * std::fabs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]));
}

// The size is taken from the expected matrix, so the other one must be at least as large. The
// tolerance is absolute, and a mismatch does not stop the loop, so all wrong entries are reported.
void ExpectMatrixNear(const Matrix& got, const Matrix& want, double tol, const char* what) {
  for (std::size_t i = 0; i < want.size(); ++i)
    for (std::size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << what << " (" << i << ", " << j << ")";
}

TEST(AssembleBlock, SingleTriangleStiffnessMatchesTheTextbook) {
  // In the axisymmetric cases y is the radius, so the centroid radius is the mean of the three y
  // values, about 1.433.
  const double rbar = (1.0f + 1.2f + 2.1f) / 3.0;
  struct Case {
    const char* what;
    int kind;
    bool axi;
    float kx, ky;
    double scale;         // axisymmetric weight
    double tbx, tby;      // textbook coefficients of the b (x-derivative) and c (y-derivative) terms
  };
  const Case cases[] = {
      {"electrostatic plane, kx=2 ky=1", 0, false, 2, 1, 1, 2, 1},
      {"heat plane isotropic", 2, false, 3, 3, 1, 3, 3},
      {"magnetostatic plane swaps the components", 1, false, 2, 1, 1, 1, 2},
      {"DC conduction axisymmetric: centroid radius", 5, true, 1.5f, 1.5f, rbar, 1.5, 1.5},
  };
  for (const Case& c : cases) {
    TestBlock t(kTriangle, {});
    AssemblyContext ctx;
    ctx.kind = c.kind;
    ctx.axisymmetric = c.axi;
    BlockCoefficients k;
    k.kx = c.kx;
    k.ky = c.ky;
    AssembleBlock(ctx, k, t.block);
    Matrix want = Stiffness(Corners(), c.tbx, c.tby);
    for (auto& row : want)
      for (double& v : row) v *= c.scale;
    ExpectMatrixNear(t.Operator({}), want, 1e-5, c.what);
    // No source, no capacity: loads stay zero; the auxiliary boundary terms are positive.
    for (const ChainNode& r : t.block.ring) {
      // Exact comparison is intended: with no source and no history nothing may be added to the
      // load. For the auxiliary terms below only the signs are checked, not the sizes.
      EXPECT_EQ(r.load, 0.0) << c.what;
      EXPECT_GT(r.diagB, 0.0) << c.what;
      EXPECT_LT(r.auxChain, 0.0) << c.what;
    }
  }
}

TEST(AssembleBlock, InnerEdgeOfTwoTrianglesAddsBothSides) {
  // A quadrilateral split along 0-2.
  const std::vector<std::array<float, 2>> quad = {{0, 0}, {2, 0.2f}, {1.8f, 1.5f}, {-0.2f, 1.1f}};
  // The inner edge is the fifth item, index 4, after the four boundary segments. Its single
  // coupling has to collect the contributions of both triangles.
  TestBlock t(quad, {{0, 2}});
  BlockCoefficients k;
  k.kx = 1;
  k.ky = 4;
  // The default context is expected to keep kx on the x-derivative term and ky on the y-derivative
  // term. The unequal values 1 and 4 would expose a swap.
  AssembleBlock(AssemblyContext{}, k, t.block);
  Matrix want(4, std::vector<double>(4, 0.0));
  const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& tr : tris) {
    std::array<std::array<double, 2>, 3> p;
    for (int a = 0; a < 3; ++a) p[static_cast<std::size_t>(a)] = {quad[static_cast<std::size_t>(tr[a])][0], quad[static_cast<std::size_t>(tr[a])][1]};
    const Matrix K = Stiffness(p, 1, 4);
    // Entries (1, 3) and (3, 1) stay zero, because nodes 1 and 3 share no triangle.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) want[static_cast<std::size_t>(tr[a])][static_cast<std::size_t>(tr[b])] += K[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
  }
  ExpectMatrixNear(t.Operator({{0, 2}}), want, 1e-5, "two triangles");
}

TEST(AssembleBlock, CapacityAddsTheConsistentMassMatrixAndItsHistoryLoad) {
  TestBlock t(kTriangle, {});
  const double values[3] = {1.0, -2.0, 0.5};
  // The previous step's values must be in place before the assembly, which turns them into the
  // history load.
  for (int i = 0; i < 3; ++i) t.block.ring[static_cast<std::size_t>(i)].value = values[i];
  AssemblyContext ctx;
  ctx.kind = KindCode(ProblemKind::TransientHeat);
  ctx.transient = true;
  ctx.dt = 0.5;
  BlockCoefficients k;
  k.kx = k.ky = 2;
  k.cA = 3;  // density
  k.cB = 5;  // heat capacity
  AssembleBlock(ctx, k, t.block);
  // 3 * 5 / 0.5 * 0.63 / 12 = 1.575, so the diagonal grows by 3.15 and each off-diagonal entry by
  // 1.575.
  const double m = 3 * 5 / 0.5 * Area() / 12;  // A/12 (2 on the diagonal)
  Matrix want = Stiffness(Corners(), 2, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) want[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += (i == j ? 2 : 1) * m;
  ExpectMatrixNear(t.Operator({}), want, 1e-4, "stiffness + mass");
  for (int i = 0; i < 3; ++i) {
    double h = 0;
    // The history load is the mass matrix times the old values, without the stiffness. Node 0 gets
    // 1.575 * (2 - 2 + 0.5) = 0.7875, and node 2 gets 1.575 * (1 - 2 + 1) = 0.
    for (int j = 0; j < 3; ++j) h += (i == j ? 2 : 1) * m * values[j];
    EXPECT_NEAR(t.block.ring[static_cast<std::size_t>(i)].load, h, 1e-4) << i;
  }
}

TEST(AssembleBlock, TransientElectricUsesPermittivityOverStepPlusConductivityAndItsHistory) {
  TestBlock t(kTriangle, {});
  const double values[3] = {2.0, 0.0, -1.0};
  for (int i = 0; i < 3; ++i) t.block.ring[static_cast<std::size_t>(i)].value = values[i];
  AssemblyContext ctx;
  ctx.kind = KindCode(ProblemKind::TransientElectric);
  ctx.transient = true;
  ctx.dt = 0.25;
  BlockCoefficients k;
  k.kx = k.ky = 1;  // permittivity
  k.sx = k.sy = 3;  // conductivity
  AssembleBlock(ctx, k, t.block);
  // The operator coefficient is 1 / 0.25 + 3 = 7 in both directions.
  ExpectMatrixNear(t.Operator({}), Stiffness(Corners(), 1 / 0.25 + 3, 1 / 0.25 + 3), 1e-4, "kind 9 operator");
  // Only the permittivity part, 1 / 0.25 = 4, carries history. The old values must differ between
  // nodes, since a stiffness matrix maps a constant vector to zero.
  const Matrix Ke = Stiffness(Corners(), 1 / 0.25, 1 / 0.25);
  for (int i = 0; i < 3; ++i) {
    double h = 0;
    for (int j = 0; j < 3; ++j) h += Ke[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * values[j];
    EXPECT_NEAR(t.block.ring[static_cast<std::size_t>(i)].load, h, 1e-4) << i;
  }
}

TEST(AssembleBlock, UniformSourceLoads) {
  const auto p = Corners();
  struct Case {
    const char* what;
    bool axi;
  };
  for (const Case c : {Case{"plane: f A / 3", false}, Case{"axisymmetric: f A (2 r_i + r_j + r_k) / 12", true}}) {
    TestBlock t(kTriangle, {});
    AssemblyContext ctx;
    ctx.axisymmetric = c.axi;
    BlockCoefficients k;
    // The source is filled in directly here, flag and rule both, so this checks the loads apart
    // from ResolveBlockSource.
    k.flags = kBlockSource;
    k.kx = k.ky = 1;
    k.source.mode = SourceMode::Uniform;
    k.source.value = 7;
    AssembleBlock(ctx, k, t.block);
    for (int i = 0; i < 3; ++i) {
      const double ri = p[static_cast<std::size_t>(i)][1], rj = p[static_cast<std::size_t>((i + 1) % 3)][1],
                   rk = p[static_cast<std::size_t>((i + 2) % 3)][1];
      // In the plane each node gets 7 * 0.63 / 3 = 1.47. With the radius weight node 0 gets 4.41 *
      // (2 * 1.0 + 1.2 + 2.1) / 12, about 1.948, and the three loads sum to f A times the centroid
      // radius.
      const double want = c.axi ? 7 * Area() * (2 * ri + rj + rk) / 12 : 7 * Area() / 3;
      EXPECT_NEAR(t.block.ring[static_cast<std::size_t>(i)].load, want, 1e-5) << c.what << " node " << i;
    }
  }
}

TEST(AssembleBlock, SourceRuleOfTheBlock) {
  struct Case {
    const char* what;
    BlockSourceInputs in;
    SourceMode mode;
    double value;
  };
  BlockSourceInputs base;
  base.blockFlags = kBlockSource;
  base.sourceConstant = 12;
  base.depthFactor = 2;
  // Works on a copy of the base inputs, so each case differs from them only by its own changes.
  auto with = [&](auto fn) {
    BlockSourceInputs in = base;
    fn(in);
    return in;
  };
  // From a constant of 12 and a depth factor of 2, an area of 4 gives 12 / 4 = 3 and the
  // conductivity-weighted rule gives 12 / 2 = 6. The pointwise rule reports 0 as its value, and
  // the induced and circuit cases stay uniform but with a zero source.
  const Case cases[] = {
      {"no source flag", with([](auto& i) { i.blockFlags = 0; }), SourceMode::None, 0},
      {"plain density", base, SourceMode::Pointwise, 0},
      {"total current over the conductor area",
       with([](auto& i) { i.blockFlags |= kBlockTotalCurrent, i.conductorArea = 4; }), SourceMode::Uniform, 3},
      {"total current carried as induced current",
       with([](auto& i) { i.blockFlags |= kBlockTotalCurrent | kBlockInduced, i.conductorArea = 4; }), SourceMode::Uniform, 0},
      {"conducting label: weighted, over the depth", with([](auto& i) { i.pairNonzero = true; }), SourceMode::ConductivityWeighted, 6},
      {"conducting label with a circuit", with([](auto& i) { i.pairNonzero = true, i.circuit = true; }), SourceMode::Uniform, 0},
  };
  for (const Case& c : cases) {
    const BlockSource s = ResolveBlockSource(c.in);
    EXPECT_EQ(s.mode, c.mode) << c.what;
    EXPECT_DOUBLE_EQ(s.value, c.value) << c.what;
  }
}

TEST(AssembleBlock, MagneticAxisymmetricEdgeOnTheAxisHasNoWeight) {
  // Nodes 0 and 1 lie on the axis (y = 0): the edge between them weighs 1 / 0 -> 0.
  TestBlock t({{0, 0}, {1, 0}, {0.5f, 1}}, {});
  AssemblyContext ctx;
  ctx.kind = KindCode(ProblemKind::Magnetostatics);
  ctx.axisymmetric = true;
  BlockCoefficients k;
  k.kx = k.ky = 1;
  AssembleBlock(ctx, k, t.block);
  // Without the weight this coupling would be -0.375, so the exact zero comes from the axis rule
  // and not from the geometry.
  EXPECT_EQ(t.block.ring[0].opChain, 0.0);
  EXPECT_EQ(t.block.ring[0].auxChain, 0.0);
  // The other two edges weigh 1 / (their mean radius 0.5).
  const Matrix K = Stiffness({{{0, 0}, {1, 0}, {0.5, 1}}}, 1, 1);
  // The unweighted coupling is -0.25, and dividing by 0.5 gives -0.5. The radius is the edge's own
  // mean, (0 + 1) / 2; the centroid radius 1/3 would give -0.75 instead.
  EXPECT_NEAR(t.block.ring[1].opChain, K[1][2] / 0.5, 1e-6);
  EXPECT_NEAR(t.block.ring[2].opChain, K[2][0] / 0.5, 1e-6);
}

TEST(AssembleBlock, UniformMagnetisationLoadsOnlyTheBoundaryInCartesianAxes) {
  const std::vector<std::array<float, 2>> quad = {{1, 0}, {3, 0.2f}, {2.8f, 1.5f}, {0.8f, 1.1f}};
  const double mx = 1.0, my = 0.5;
  for (bool polar : {false, true}) {
    TestBlock t(quad, {{0, 2}});
    AssemblyContext ctx;
    ctx.kind = KindCode(ProblemKind::Magnetostatics);
    BlockCoefficients k;
    k.flags = kBlockMagnetisation | (polar ? kBlockPolar : 0);
    k.kx = k.ky = 1;
    // The same vector is returned at every point, so in Cartesian axes the two triangles' shares
    // cancel along the inner edge.
    k.magnetisationAt = [&](double, double) { return std::pair<double, double>{mx, my}; };
    AssembleBlock(ctx, k, t.block);
    if (!polar) {
      // Each boundary segment t -> u adds ((t - u) . M) / 2 to both of its nodes.
      for (int i = 0; i < 4; ++i) {
        double want = 0;
        // Segments i and i - 1 meet at node i; adding 3 modulo 4 avoids a negative index. Node 0
        // gets -1.05 from segment 0 and 0.175 from segment 3, together -0.875.
        for (int seg : {i, (i + 3) % 4}) {
          const auto& a = quad[static_cast<std::size_t>(seg)];
          const auto& b = quad[static_cast<std::size_t>((seg + 1) % 4)];
          want += ((a[0] - b[0]) * mx + (a[1] - b[1]) * my) * 0.5;
        }
        EXPECT_NEAR(t.block.ring[static_cast<std::size_t>(i)].load, want, 1e-6) << i;
      }
    } else {
      // In polar axes the inner edge's two triangles turn M differently: its nodes get more.
      TestBlock plain(quad, {{0, 2}});
      k.flags = kBlockMagnetisation;
      AssembleBlock(ctx, k, plain.block);
      // Only a difference from the Cartesian result is required here; the size of the polar load
      // is not checked.
      EXPECT_GT(std::fabs(t.block.ring[0].load - plain.block.ring[0].load), 1e-6);
    }
  }
}

TEST(AssembleBlock, ImportedPerTriangleCoefficients) {
  // Two triangles: slots in the order met (segment 0's triangle first), then two counted vectors.
  const std::vector<std::array<float, 2>> quad = {{0, 0}, {2, 0.2f}, {1.8f, 1.5f}, {-0.2f, 1.1f}};
  // Writes 48 bytes: two slot doubles without a count (0-15), then a 4-byte count with two doubles
  // (16-35) and another count with one double (36-47). A nonzero cut truncates the file to that
  // many bytes.
  auto linkedFile = [](std::size_t cut) {
    auto f = std::make_unique<kv::base::MemFile>();
    const double slots[2] = {2.0, 5.0};
    f->Write(slots, sizeof slots);
    const std::int32_t n1 = 2, n2 = 1;
    const double v1[2] = {0.25, 0.5}, v2[1] = {9};
    f->Write(&n1, 4);
    f->Write(v1, sizeof v1);
    f->Write(&n2, 4);
    f->Write(v2, sizeof v2);
    if (cut) f->SetLength(cut);
    // Writing leaves the position at the end, so the file is rewound for the reader.
    f->SeekToBegin();
    f->SetFilePath("/linked.res");
    return f;
  };
  {
    TestBlock t(quad, {{0, 2}});
    auto f = linkedFile(0);
    ReadBlockElementTable(t.block, *f);
    ASSERT_EQ(t.block.triangleSlots.size(), 2u);
    EXPECT_EQ(t.block.linkedVectors[0], (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(t.block.linkedVectors[1], (std::vector<double>{9}));
    BlockCoefficients k;
    k.flags = kBlockPerTriangle;
    AssembleBlock(AssemblyContext{}, k, t.block);
    // Segment 0 (0 -> 1) lies on triangle 0-1-2, met first: coefficient 2; the other 5.
    Matrix want(4, std::vector<double>(4, 0.0));
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // The inner edge 0-2 borders both triangles, so its coupling mixes the coefficients 2 and 5.
    const double coef[2] = {2, 5};
    for (int m = 0; m < 2; ++m) {
      std::array<std::array<double, 2>, 3> p;
      for (int a = 0; a < 3; ++a) p[static_cast<std::size_t>(a)] = {quad[static_cast<std::size_t>(tris[m][a])][0], quad[static_cast<std::size_t>(tris[m][a])][1]};
      const Matrix K = Stiffness(p, coef[m], coef[m]);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) want[static_cast<std::size_t>(tris[m][a])][static_cast<std::size_t>(tris[m][b])] += K[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
    }
    ExpectMatrixNear(t.Operator({{0, 2}}), want, 1e-5, "per-triangle");
    ReleaseBlockElementTable(t.block);
    EXPECT_TRUE(t.block.triangleSlots.empty());
  }
  // A linked file that ends early, or announces more doubles than it holds, is refused.
  for (std::size_t cut : {std::size_t{12}, std::size_t{16 + 4 + 8}, std::size_t{16 + 4 + 16 + 2}}) {
    // A cut of 12 ends inside the second slot, 28 leaves one of the two announced doubles, and 38
    // ends inside the second count.
    TestBlock t(quad, {{0, 2}});
    auto f = linkedFile(cut);
    EXPECT_THROW(ReadBlockElementTable(t.block, *f), kv::base::FileException) << cut;
  }
}

TEST(AssembleBlock, DegenerateTrianglesAreRefused) {
  // Three collinear corners give a triangle of zero area.
  TestBlock t({{0, 0}, {1, 1}, {2, 2}}, {});
  BlockCoefficients k;
  k.kx = k.ky = 1;
  // A try block is used instead of EXPECT_THROW so that the message id and text can be examined.
  try {
    AssembleBlock(AssemblyContext{}, k, t.block);
    FAIL() << "assembled";
  } catch (const SolverMessage& m) {
    EXPECT_EQ(m.MessageId(), kMsgDegenerateTriangle);
    // The text has to contain a position whose first coordinate prints as 1.0; both the centroid
    // and the middle corner lie at (1, 1).
    EXPECT_NE(m.message.find("(1.0"), std::string::npos) << m.message;
  }
}

}  // namespace
}  // namespace SolverSpace
