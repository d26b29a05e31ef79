// The bisection of region meshes: the block size, the growth's moments and front, the cell
// sides on real region meshes (both sides manifold), and the meshes it must not cut.

#include "geom3d/import/tests/step_fixtures.h"
#include "mesh3d/region_bisection.h"
#include "mesh3d/region_mesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <tbb/task_arena.h>

namespace kv::mesh3d {
namespace {

using geom3d::Model;
namespace test = geom3d::test;
using Cell = RegionBisection::Cell;
using Vertex = RegionBisection::Vertex;

TEST(RegionSubdivision, BlockSize) {
  const struct {
    std::uint64_t nodes, block;
  } cases[] = {{0, 600}, {1000, 600}, {360000, 600}, {360001, 600}, {601 * 601 - 1, 600}, {601 * 601, 601}, {4000000, 2000}};
  for (const auto& c : cases) EXPECT_EQ(subdivisionBlockSize(c.nodes), c.block) << c.nodes << " nodes";
}

/// The side maps of a classified mesh, built afresh from the cell sides.
void expectManifoldSides(geom3d::Triangulation<3>& mesh, const RegionBisection& b) {
  BoundaryFaceMap minus, plus;
  for (auto c = mesh.cellsBegin(); c != mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    for (int i = 0; i < 4; ++i)
      if (b.cellSide(c->neighbor(i)) != b.cellSide(c)) (b.cellSide(c) < 0 ? minus : plus).insertFace(c, i);
  }
  EXPECT_EQ(minus.findRepeatedEdge().cell, Cell());
  EXPECT_EQ(plus.findRepeatedEdge().cell, Cell());
  EXPECT_EQ(minus.findPinchedVertex(), Vertex());
  EXPECT_EQ(plus.findPinchedVertex(), Vertex());
}

struct Split {
  std::size_t cells[2] = {0, 0};
  double volume[2] = {0, 0};
};

Split checkBisection(geom3d::Triangulation<3>& mesh) {
  RegionBisection b(mesh);
  const VolumeMoments whole = b.whole();
  EXPECT_TRUE(b.bisect());
  // The moments of the sides add up to the whole; the growth stayed within its bound.
  EXPECT_NEAR(b.minusMoments().w + b.plusMoments().w, whole.w, 1e-9 * whole.w);
  EXPECT_NEAR(b.minusMoments().x + b.plusMoments().x, whole.x, 1e-9 * std::abs(whole.w));
  EXPECT_LE(b.growthMoves(), 8 * (mesh.number_of_vertices() - mesh.outerVertices.size()) + 64);
  // The growth ends where no node of its front gains by moving: each lies on its own side's
  // half of the final plane, whose signed values the nodes keep.
  std::size_t wrong = 0;
  for (const Vertex& u : b.front()) wrong += b.node(u).value * b.node(u).side < 0 ? 1 : 0;
  EXPECT_EQ(wrong, 0u) << "of " << b.front().size() << " front nodes";
  Split s;
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) {
      EXPECT_EQ(b.cellSide(c), 0);
      continue;
    }
    const int side = b.cellSide(c);
    EXPECT_TRUE(side == 1 || side == -1);
    const auto* p = c->vertex(0)->node;
    double e[3][3];
    for (int k = 1; k < 4; ++k) {
      const auto* q = c->vertex(k)->node;
      e[k - 1][0] = q->x - p->x, e[k - 1][1] = q->y - p->y, e[k - 1][2] = q->z - p->z;
    }
    const double v = (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                      e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) /
                     6;
    ++s.cells[side < 0 ? 0 : 1];
    s.volume[side < 0 ? 0 : 1] += v;
  }
  expectManifoldSides(mesh, b);
  return s;
}

TEST(RegionBisection, CutsABoxRegionIntoTwoManifoldSides) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  ASSERT_EQ(model.hyperModel().entities<3>().size(), 1u);
  const Split s = checkBisection(model.hyperModel().entities<3>()[0]->mesh);
  EXPECT_GT(s.cells[0], 0u);
  EXPECT_GT(s.cells[1], 0u);
  // The plane between the two means cuts well inside: neither side is a sliver.
  const double total = s.volume[0] + s.volume[1];
  EXPECT_NEAR(total, 6000e-9, 1e-15);
  EXPECT_GT(s.volume[0], 0.1 * total);
  EXPECT_GT(s.volume[1], 0.1 * total);
}

TEST(RegionBisection, CutsTheSphereAndTheRegionAroundIt) {
  Model model;
  installMeshers(model);
  // The region meshes as the volume stage leaves them, the cavity's included.
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  bool sawCavity = false;
  for (auto* r : model.hyperModel().entities<3>()) {
    const Split s = checkBisection(r->mesh);
    EXPECT_GT(s.cells[0] * s.cells[1], 0u);
    sawCavity = sawCavity || r->mesh.outerVertices.size() == 2;
  }
  EXPECT_TRUE(sawCavity);
}

/// A box meshed fine enough for its tables and face lists to be built in many pieces, left
/// as one region.
void MeshFineBox(Model& model) {
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 10, 10)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.5e-3, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
  ASSERT_GT(model.hyperModel().entities<3>()[0]->mesh.number_of_cells(), 20000u);
}

TEST(RegionBisection, EachVertexMeetsItsNeighboursInTheOrderOfTheCells) {
  Model model;
  MeshFineBox(model);
  if (::testing::Test::HasFatalFailure()) return;
  auto& mesh = model.hyperModel().entities<3>()[0]->mesh;
  // Walking the cells in the mesh's order, each vertex meets the others of each of its cells,
  // outer vertices included; its neighbours are those, each where first met.
  std::map<Vertex, std::vector<Vertex>> expected;
  std::map<Vertex, std::set<Vertex>> met;
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c)
    for (int k = 0; k < 4; ++k)
      for (int m = 0; m < 4; ++m)
        if (m != k && met[c->vertex(k)].insert(c->vertex(m)).second) expected[c->vertex(k)].push_back(c->vertex(m));
  for (const int threads : {1, 4}) {
    tbb::task_arena arena(threads);
    std::unique_ptr<RegionBisection> b;
    arena.execute([&] { b = std::make_unique<RegionBisection>(mesh); });
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v) {
      const auto got = b->adjacent(v);
      ASSERT_EQ(std::vector<Vertex>(got.begin(), got.end()), expected[v]) << threads << " threads, vertex " << v->index;
    }
  }
}

TEST(RegionBisection, TheSidesDoNotDependOnThreads) {
  Model model;
  MeshFineBox(model);
  if (::testing::Test::HasFatalFailure()) return;
  auto& mesh = model.hyperModel().entities<3>()[0]->mesh;
  const auto sides = [&](int threads) {
    std::vector<int> out(mesh.number_of_cells(), 2);
    tbb::task_arena(threads).execute([&] {
      RegionBisection b(mesh);
      EXPECT_TRUE(b.bisect());
      for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) out.at(static_cast<std::size_t>(c->index)) = b.cellSide(c);
    });
    return out;
  };
  const std::vector<int> one = sides(1);
  EXPECT_EQ(std::count(one.begin(), one.end(), 2), 0);
  EXPECT_GT(std::count(one.begin(), one.end(), -1), 0);
  EXPECT_GT(std::count(one.begin(), one.end(), 1), 0);
  for (const int threads : {3, 8}) EXPECT_EQ(sides(threads), one) << threads << " threads";
}

TEST(RegionBisection, MovingNodesKeepsCountsAndFront) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 10, 10)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  auto& mesh = model.hyperModel().entities<3>()[0]->mesh;
  RegionBisection b(mesh);
  Vertex v;
  for (auto it = mesh.vertices_begin(); it != mesh.vertices_end() && v == Vertex(); ++it)
    if (it->index >= 0) v = it;
  std::size_t finite = 0;
  for (const Vertex& u : b.adjacent(v)) finite += u->index >= 0 ? 1 : 0;
  b.moveNode(v);
  EXPECT_EQ(b.node(v).side, -1);
  EXPECT_EQ(static_cast<std::size_t>(b.node(v).opposite), finite);
  // The moved node does not enter the front by its own move; its finite neighbours do.
  EXPECT_EQ(b.front().count(v), 0u);
  EXPECT_EQ(b.front().size(), finite);
  EXPECT_NEAR(b.minusMoments().w, b.node(v).value, 0);
  b.moveNode(v);
  EXPECT_EQ(b.node(v).side, 1);
  EXPECT_EQ(b.node(v).opposite, 0);
  EXPECT_TRUE(b.front().empty());
  EXPECT_NEAR(b.plusMoments().w, b.whole().w, 1e-12 * b.whole().w);
}

TEST(RegionBisection, ASingleTetrahedronIsNotCut) {
  // One tetrahedron closed by four outer cells around one outer vertex.
  geom3d::Triangulation<3> mesh;
  geom3d::MicroNode nodes[4];
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vertex v[4];
  for (int k = 0; k < 4; ++k) {
    nodes[k].x = p[k][0], nodes[k].y = p[k][1], nodes[k].z = p[k][2];
    v[k] = mesh.create_vertex();
    v[k]->node = &nodes[k];
    v[k]->index = k;
  }
  const Vertex outer = mesh.create_vertex();
  outer->index = -1;
  mesh.outerVertices.push_back(outer);
  mesh.set_dimension(3);
  const Cell c = mesh.create_cell();
  c->set_vertices(v[0], v[1], v[2], v[3]);
  c->index = 0;
  constexpr int face[4][3] = {{1, 2, 3}, {0, 3, 2}, {3, 0, 1}, {2, 1, 0}};
  Cell outerCells[4];
  for (int i = 0; i < 4; ++i) {
    outerCells[i] = mesh.create_cell();
    outerCells[i]->set_vertices(v[face[i][1]], v[face[i][2]], v[face[i][0]], outer);
    outerCells[i]->index = i + 1;
    outerCells[i]->set_neighbor(3, c);
    c->set_neighbor(i, outerCells[i]);
  }
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 4; ++j) {
        if (j == i) continue;
        // Outer cells i and j share the edge opposite the vertex left out of cell i's slot k.
        const Vertex a = outerCells[i]->vertex((k + 1) % 3), b2 = outerCells[i]->vertex((k + 2) % 3);
        if (outerCells[j]->has_vertex(a) && outerCells[j]->has_vertex(b2)) outerCells[i]->set_neighbor(k, outerCells[j]);
      }
  for (int k = 0; k < 4; ++k) v[k]->set_cell(c);
  outer->set_cell(outerCells[0]);
  RegionBisection b(mesh);
  EXPECT_NEAR(b.whole().w, 1.0 / 6, 1e-15);
  EXPECT_FALSE(b.bisect());
}

}  // namespace
}  // namespace kv::mesh3d
