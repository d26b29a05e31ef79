// The edge conditions side by side against the pass in edge order: the same bits in every
// vertex record, chain entry (spare end entries included) and edge coupling, on meshes whose
// edges share vertices in every order; meshes with edges that reach further are left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/problem_kind.h"
#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/step/conditions.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using SolverSpace::ChainNode;
using SolverSpace::SolverEdge;
using SolverSpace::SolverMesh;

// Picks what Build does to the last edge: kNone leaves a mesh that the side by side pass must
// accept, each of the other two makes one that it must refuse.
enum class Extra { kNone, kPrescribedShortEdge, kSurfaceLoad };

/// Random vertex records, some prescribed; edges between random pairs (each vertex the first
/// and the last end of several, in mixed order), some potential, some without inner nodes,
/// every value random. The same seed gives the same mesh.
void Build(SolverMesh& m, unsigned seed, Extra extra) {
  // Every draw comes from this one generator, so the order of the calls below is part of the mesh:
  // an extra draw shifts every later value. The changes for extra come after the last draw and
  // leave the other edges as they were.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  const auto fill = [&](ChainNode& n) {
    // The same fifteen doubles that SameBits compares; a field added to one list belongs in the
    // other too.
    for (double* d : {&n.value, &n.rate, &n.savedLoad, &n.diagA, &n.load, &n.work, &n.accumulated, &n.diagB, &n.residual,
                      &n.prevResidual, &n.prevIterate, &n.product, &n.firstEndFill, &n.auxChain, &n.opChain})
      *d = u(rng);
    n.x = static_cast<float>(u(rng));
    n.y = static_cast<float>(u(rng));
  };
  const int nv = 40, ne = 200;
  // Sized once, before the edges are built, because they keep pointers to these elements and a
  // later resize could move them.
  m.nodes.resize(nv);
  for (int i = 0; i < nv; ++i) {
    fill(m.nodes[static_cast<std::size_t>(i)]);
    m.nodes[static_cast<std::size_t>(i)].flags = SolverSpace::kNodeUsed;
    // Prescribes vertices 3, 10, 17, 24, 31 and 38.
    m.nodes[static_cast<std::size_t>(i)].fixed = i % 7 == 3;
  }
  m.edges.resize(ne);
  std::uniform_int_distribution<int> vertex(0, nv - 1), inner(0, 5);
  for (int k = 0; k < ne; ++k) {
    SolverEdge& e = m.edges[static_cast<std::size_t>(k)];
    const int a = vertex(rng);
    int b = vertex(rng);
    // Keeps the two ends distinct by taking the next vertex, wrapping from 39 to 0.
    if (b == a) b = (a + 1) % nv;
    e.ends[1].far = &m.nodes[static_cast<std::size_t>(a)];
    e.ends[0].far = &m.nodes[static_cast<std::size_t>(b)];
    int count = inner(rng);
    // Without inner nodes only between free vertices, which every mesh may have.
    if (count == 0 && (e.First()->fixed || e.Last()->fixed)) count = 1;
    e.AllocateInner(count);
    // Fills the spare entry at each end as well: with three inner nodes the indices run from -1 to
    // 3, five entries.
    for (int i = -1; i <= count; ++i) fill(e.inner[i]);
    e.auxCoupling = u(rng);
    e.opEndCoupling = u(rng);
    e.flags = SolverSpace::kEdgeUsed;
    if (k % 11 == 5) e.flags |= SolverSpace::kEdgePotential;
    // Assigns rather than adds, so it also drops the potential flag: edge 60 meets both conditions
    // (60 % 11 is 5, 60 % 13 is 8) and ends up unused.
    if (k % 13 == 8) e.flags = 0;  // unused: not touched
  }
  // Edge 199 meets neither modulo condition above, so it is used and not potential before the
  // change.
  SolverEdge& last = m.edges.back();
  if (extra == Extra::kPrescribedShortEdge) {
    // Vertex 3 is one of the prescribed ones, which gives the combination the loop above avoids:
    // no inner nodes and a prescribed end.
    last.ends[1].far = &m.nodes[3];
    last.AllocateInner(0);
  } else if (extra == Extra::kSurfaceLoad) {
    last.flags |= SolverSpace::kEdgeSurfaceLoad;  // no label: adds nothing, but may read formulas
  }
}

::testing::AssertionResult SameBits(const ChainNode& a, const ChainNode& b) {
  const auto fields = [](const ChainNode& n) {
    return std::vector<const double*>{&n.value, &n.rate, &n.savedLoad, &n.diagA, &n.load, &n.work, &n.accumulated, &n.diagB,
                                      &n.residual, &n.prevResidual, &n.prevIterate, &n.product, &n.firstEndFill, &n.auxChain, &n.opChain};
  };
  const std::vector<const double*> fa = fields(a), fb = fields(b);
  // Compares bytes, not values: 0.0 and -0.0 differ here although == calls them equal, and a NaN
  // matches one with the same bits.
  for (std::size_t i = 0; i < fa.size(); ++i)
    if (std::memcmp(fa[i], fb[i], sizeof(double)) != 0) return ::testing::AssertionFailure() << "field " << i << ": " << *fa[i] << " != " << *fb[i];
  return ::testing::AssertionSuccess();
}

// Supplies a solve context from a small one-block problem; the meshes under test come from Build,
// not from that problem.
class EdgeConditions : public ::testing::Test {
protected:
  void SetUp() override {
    c_.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
    c_.model.LabelArea({0.5, 0.5}, "Air");
    c_.Block("Air");
    c_.Prepare();
    problem_ = std::make_unique<OpenProblem>(c_.ProblemPath());
    ctx_ = std::make_unique<SolverSpace::SolveContext>(problem_->Doc(), problem_->Dialog());
  }
  SolverCase c_{"edgeconditions", KindCode(ProblemKind::Electrostatics)};
  // Declared before ctx_, so it is destroyed after the context that was built from its document
  // and dialog.
  std::unique_ptr<OpenProblem> problem_;
  std::unique_ptr<SolverSpace::SolveContext> ctx_;
};

TEST_F(EdgeConditions, SideBySideGivesTheBitsOfThePassInEdgeOrder) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SolverMesh serial, beside;
    // Built twice from one seed instead of copied, so each mesh's edges point at its own vertices
    // and the two passes share no records.
    Build(serial, seed, Extra::kNone);
    Build(beside, seed, Extra::kNone);
    // The reference result: used edges one by one in index order. Floating-point sums depend on
    // the order of their terms, so a vertex shared by several edges shows any change of order in
    // its last bits.
    for (SolverEdge& e : serial.edges)
      if (e.flags & SolverSpace::kEdgeUsed) SolverSpace::ApplyEdgeConditions(*ctx_, e);
    // One counter per edge, so callbacks for different edges write to different elements.
    std::vector<int> prepared(beside.edges.size(), 0), then(beside.edges.size(), 0);
    // A refusal ends the test here, since the comparisons below mean nothing unless the pass has
    // run.
    ASSERT_TRUE(SolverSpace::ApplyEdgeConditionsSideBySide(
        *ctx_, beside, [&](std::size_t k, SolverEdge&) { ++prepared[k]; }, [&](std::size_t k, SolverEdge&) { ++then[k]; }));
    for (std::size_t v = 0; v < serial.nodes.size(); ++v) EXPECT_TRUE(SameBits(serial.nodes[v], beside.nodes[v])) << "vertex " << v << " seed " << seed;
    for (std::size_t k = 0; k < serial.edges.size(); ++k) {
      const SolverEdge& a = serial.edges[k];
      const SolverEdge& b = beside.edges[k];
      // Both callbacks run exactly once for a used edge and not at all for an unused one.
      EXPECT_EQ(prepared[k], (b.flags & SolverSpace::kEdgeUsed) ? 1 : 0);
      EXPECT_EQ(then[k], prepared[k]);
      EXPECT_EQ(std::memcmp(&a.auxCoupling, &b.auxCoupling, sizeof(double)), 0) << "edge " << k;
      EXPECT_EQ(std::memcmp(&a.opEndCoupling, &b.opEndCoupling, sizeof(double)), 0) << "edge " << k;
      for (std::int32_t i = -1; i <= a.innerCount; ++i)
        EXPECT_TRUE(SameBits(a.inner[i], b.inner[i])) << "edge " << k << " entry " << i << " seed " << seed;
    }
  }
}

// A refusal has to come before any work: the pass returns false, calls neither callback and leaves
// the records as built, so a caller can still run the pass in edge order on the same mesh.
TEST_F(EdgeConditions, EdgesThatReachFurtherKeepThePassInEdgeOrder) {
  for (Extra extra : {Extra::kPrescribedShortEdge, Extra::kSurfaceLoad}) {
    SolverMesh untouched, refused;
    Build(untouched, 9, extra);
    Build(refused, 9, extra);
    int calls = 0;
    EXPECT_FALSE(SolverSpace::ApplyEdgeConditionsSideBySide(
        *ctx_, refused, [&](std::size_t, SolverEdge&) { ++calls; }, [&](std::size_t, SolverEdge&) { ++calls; }));
    EXPECT_EQ(calls, 0);
    // The twin never goes through the pass, so any difference in a vertex or chain entry was
    // written before the refusal.
    for (std::size_t v = 0; v < untouched.nodes.size(); ++v) EXPECT_TRUE(SameBits(untouched.nodes[v], refused.nodes[v]));
    for (std::size_t k = 0; k < untouched.edges.size(); ++k)
      for (std::int32_t i = -1; i <= untouched.edges[k].innerCount; ++i)
        EXPECT_TRUE(SameBits(untouched.edges[k].inner[i], refused.edges[k].inner[i]));
  }
}

}  // namespace
