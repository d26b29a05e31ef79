// The region subdivision pass on meshed models: the volumes it leaves within the block size,
// the tetrahedra, volume and nodes it conserves, the macro map and meshes that still agree
// (faces between the right volumes, every node owned once), and the splits it gives up.

#include "mesh3d/tests/tet_volume.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "mesh3d/region_bisection.h"
#include "mesh3d/region_mesher.h"
#include "mesh3d/region_post_pass.h"
#include "mesh3d/region_splitter.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdio>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::mesh3d {
namespace {

using geom3d::HyperEntity;
using geom3d::MicroNode;
using geom3d::Model;
namespace test = geom3d::test;
using Cell = geom3d::Tds3::Cell_handle;

using tetcheck::volumeOf;

struct Totals {
  std::size_t tets = 0;
  double volume = 0;
  std::uint64_t nodes = 0;
};

Totals totalsOf(Model& model) {
  Totals t;
  for (auto* r : model.hyperModel().entities<3>())
    for (auto c = r->mesh.cellsBegin(); c != r->mesh.cells_end(); ++c) {
      if (c->vertex(3)->index < 0) continue;
      ++t.tets;
      t.volume += volumeOf(c);
    }
  t.nodes = model.microNodeCount();
  return t;
}

/// The pass moved no tetrahedron, volume or node.
void expectConserved(const Totals& before, Model& model, const std::string& what = {}) {
  const Totals after = totalsOf(model);
  EXPECT_EQ(after.tets, before.tets) << what;
  EXPECT_NEAR(after.volume, before.volume, 1e-12 * before.volume) << what;
  EXPECT_EQ(after.nodes, before.nodes) << what;
}

/// The most nodes a volume of the model owns.
std::size_t largestRegion(Model& model) {
  std::size_t largest = 0;
  for (auto* r : model.hyperModel().entities<3>()) largest = std::max(largest, r->nodes.size());
  return largest;
}

/// Meshes the solids through the volume stage, without the subdivision pass.
void meshWithoutPass(Model& model, const std::vector<std::shared_ptr<kernel::Solid>>& solids) {
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids(solids, model);
  ASSERT_EQ(model.mesh(3), 0);
}

/// Every map cell that names a face is one the face lists, and no other.
void expectFacesListTheirCells(Model& model) {
  auto& hyper = model.hyperModel();
  auto& map = hyper.map();
  std::map<const HyperEntity*, std::set<const void*>> listed, named;
  for (auto* f : hyper.entities<2>())
    for (auto d : f->cells) listed[f].insert(&*map.attribute<2>(d));
  for (auto d = map.darts().begin(); d != map.darts().end(); ++d)
    named[map.attribute<2>(d)->info().entity].insert(&*map.attribute<2>(d));
  for (auto* f : hyper.entities<2>()) EXPECT_EQ(named[f], listed[f]) << "face " << f->index;
}

/// Everything the solver and the renumbering rely on after the pass.
void expectConsistent(Model& model) {
  auto& hyper = model.hyperModel();
  auto& map = hyper.map();
  EXPECT_TRUE(map.is_valid());
  // Every node is held once, at its index, by its owner.
  std::set<const MicroNode*> held;
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < hyper.entityCount(k); ++i) {
      HyperEntity* e = hyper.entity(k, i);
      EXPECT_EQ(e->index, static_cast<std::int32_t>(i));
      for (std::size_t j = 0; j < e->nodes.size(); ++j) {
        EXPECT_EQ(e->nodes[j]->owner, e);
        EXPECT_EQ(e->nodes[j]->index, j);
        EXPECT_TRUE(held.insert(e->nodes[j]).second) << "a node held twice";
      }
    }
  // Every dart lies in a volume cell, face, edge and vertex of the hyper model; the cells an
  // entity lists name it.
  for (auto d = map.darts().begin(); d != map.darts().end(); ++d) {
    ASSERT_NE(map.attribute<0>(d), nullptr);
    ASSERT_NE(map.attribute<1>(d), nullptr);
    ASSERT_NE(map.attribute<2>(d), nullptr);
    ASSERT_NE(map.attribute<3>(d), nullptr);
    EXPECT_NE(map.attribute<1>(d)->info().entity, nullptr);
    EXPECT_NE(map.attribute<2>(d)->info().entity, nullptr);
    EXPECT_NE(map.attribute<3>(d)->info().entity, nullptr);
  }
  for (auto* e : hyper.entities<1>()) {
    ASSERT_FALSE(e->cells.empty());
    EXPECT_EQ(map.attribute<1>(e->cells.front())->info().entity, e);
    EXPECT_NE(e->startNode(map), nullptr);
    EXPECT_NE(e->endNode(map), nullptr);
    // Every dart of the edge runs from the start node when it runs along the node order.
    if (e->startNode(map) == e->endNode(map)) continue;
    for (auto it = map.darts_of_cell<1>(e->cells.front()).begin(); it != map.darts_of_cell<1>(e->cells.front()).end(); ++it) {
      const MicroNode* from = map.attribute<0>(it)->info().entity->nodes.front();
      EXPECT_EQ(from, map.info(it).direction > 0 ? e->startNode(map) : e->endNode(map)) << "edge " << e->index;
    }
  }
  // Which volume mesh holds every cell.
  std::map<const void*, const HyperEntity*> cellOwner;
  for (auto* r : hyper.entities<3>()) {
    ASSERT_EQ(r->cells.size(), 1u);
    EXPECT_EQ(map.attribute<3>(r->cells.front())->info().entity, r);
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      cellOwner[&*c] = r;
      if (c->vertex(3)->index >= 0) {
        EXPECT_GT(volumeOf(c), 0.0);
      }
      for (int k = 0; k < 4; ++k) {
        if (c->vertex(k)->index >= 0) {
          EXPECT_NE(c->vertex(k)->node->owner, nullptr);
        }
      }
    }
  }
  expectFacesListTheirCells(model);
  // A face triangle's cells lie in the volumes on the face's two sides.
  for (auto* f : hyper.entities<2>()) {
    ASSERT_FALSE(f->cells.empty());
    EXPECT_EQ(map.attribute<2>(f->cells.front())->info().entity, f);
    const HyperEntity* side[2] = {f->regionOnSide(map, -1), f->regionOnSide(map, 1)};
    EXPECT_TRUE(side[0] || side[1]);
    for (auto t = f->mesh.faces_begin(); t != f->mesh.faces_end(); ++t) {
      if (t->vertex(2)->index < 0) continue;
      for (int s = 0; s < 2; ++s) {
        const Cell c = t->cells[static_cast<std::size_t>(s)];
        if (!side[s]) {
          EXPECT_EQ(c, Cell());
          continue;
        }
        ASSERT_NE(c, Cell());
        EXPECT_EQ(cellOwner[&*c], side[s]) << "face " << f->index;
      }
    }
  }
}

void expectSplitWithin(Model& model, std::uint64_t block) {
  const Totals before = totalsOf(model);
  RegionPostPass pass(model, block);
  pass.run();
  for (const auto& f : pass.failures()) ADD_FAILURE() << f;
  EXPECT_FALSE(pass.damaged());
  EXPECT_GT(model.hyperModel().entities<3>().size(), 2u);
  for (auto* r : model.hyperModel().entities<3>()) EXPECT_LE(r->nodes.size(), block) << "volume " << r->index;
  expectConserved(before, model);
  expectConsistent(model);
  // The renumbering still applies to every entity.
  model.stages.renumber(model);
  expectConsistent(model);
}

TEST(RegionPostPass, SplitsABoxRegionIntoVolumesWithinTheBlockSize) {
  Model model;
  meshWithoutPass(model, {test::box(0, 0, 0, 10, 20, 30)});
  const auto own = model.hyperModel().entities<3>()[0]->nodes.size();
  ASSERT_GT(own, 40u);
  expectSplitWithin(model, own / 5);
}

TEST(RegionPostPass, SplitsRegionsBesideFacesWithPlacedVerticesAndJoinsThemFirst) {
  // Two placed vertices on the box's faces (one on the large face x = 0, one on the top):
  // the pass joins them to their faces' boundaries, then splits as without them.
  Model model;
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  std::vector<geom3d::UserVertex*> placed;
  // Each point is kept on the face it lies on (others would take its projection).
  for (const std::array<double, 3> p : {std::array<double, 3>{0, 0.007, 0.012}, std::array<double, 3>{0.004, 0.013, 0.03}})
    for (auto* f : model.userModel().faces()) {
      auto* v = model.addFacePoint(*f, p[0], p[1], p[2]);
      if (!v) continue;
      const auto at = model.vertexPosition(*v);
      if (std::hypot(at[0] - p[0], at[1] - p[1], at[2] - p[2]) < 1e-12) {
        placed.push_back(v);
        break;
      }
      ASSERT_TRUE(model.removeInsertedVertex(model.placedVertices().size() - 1));
    }
  ASSERT_EQ(placed.size(), 2u);
  ASSERT_EQ(model.mesh(3), 0);
  const auto own = model.hyperModel().entities<3>()[0]->nodes.size();
  expectSplitWithin(model, own / 5);
  for (auto* v : placed) EXPECT_NE(model.hyperModel().map().attribute<1>(v->hyperEntities.front()->cells.back()), nullptr);

  // A vertex on the wall two boxes share.
  Model two;
  installMeshers(two);
  two.stages.regionPass = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)}, two);
  geom3d::UserVertex* onWall = nullptr;
  for (auto* f : two.userModel().faces()) {
    auto* v = two.addFacePoint(*f, 0.01, 0.004, 0.006);
    if (!v) continue;
    if (std::abs(two.vertexPosition(*v)[0] - 0.01) < 1e-12) {
      onWall = v;
      break;
    }
    ASSERT_TRUE(two.removeInsertedVertex(two.placedVertices().size() - 1));
  }
  ASSERT_NE(onWall, nullptr);
  ASSERT_EQ(two.mesh(3), 0);
  std::size_t largest = 0;
  for (auto* r : two.hyperModel().entities<3>()) largest = std::max(largest, r->nodes.size());
  expectSplitWithin(two, largest / 4);
  EXPECT_NE(two.hyperModel().map().attribute<1>(onWall->hyperEntities.front()->cells.back()), nullptr);
}

/// Splits the region along a side choice of the caller (-1 or 1 for every tetrahedron), with
/// the bisection's repair, and writes the parts into the model.
void splitBySide(Model& model, geom3d::HyperEntityN<3>& region, const std::function<int(const Cell&)>& side) {
  RegionBisection bisection(region.mesh);
  for (auto c = region.mesh.cellsBegin(); c != region.mesh.cells_end(); ++c)
    if (c->vertex(3)->index >= 0) bisection.setCellSide(c, side(c));
  ASSERT_TRUE(bisection.repairInterface());
  RegionSplitter splitter(region.mesh, bisection);
  splitter.extractParts();
  SplitWriter writer(model, region, splitter);
  ASSERT_NO_THROW(writer.check());
  ASSERT_NO_THROW(writer.write());
}

/// A tetrahedron's centroid.
std::array<double, 3> centreOf(const Cell& c) {
  std::array<double, 3> centre{};
  for (int i = 0; i < 4; ++i) {
    const MicroNode* n = c->vertex(i)->node;
    centre = {centre[0] + n->x / 4, centre[1] + n->y / 4, centre[2] + n->z / 4};
  }
  return centre;
}

/// Splits the region: the tetrahedra whose centroids lie within the radius of the point go to
/// the minus side.
void splitAroundPoint(Model& model, geom3d::HyperEntityN<3>& region, const std::array<double, 3>& at, double radius) {
  splitBySide(model, region, [&](const Cell& c) {
    const std::array<double, 3> centre = centreOf(c);
    double d2 = 0;
    for (std::size_t k = 0; k < 3; ++k) d2 += (centre[k] - at[k]) * (centre[k] - at[k]);
    return d2 < radius * radius ? -1 : 1;
  });
}

/// A small box standing on a big box's top: its foot is imprinted into the top, a face with two
/// loops.
std::vector<std::shared_ptr<kernel::Solid>> boxOnABox() { return {test::box(0, 0, 0, 20, 20, 10), test::box(5, 5, 10, 10, 10, 10)}; }

/// The big box's top round the small box's foot, the side of it its region lies on, and that
/// region.
struct Ring {
  geom3d::HyperEntityN<2>* face = nullptr;
  int side = 0;
  geom3d::HyperEntityN<3>* region = nullptr;
};
Ring ringOf(Model& model) {
  auto& hyper = model.hyperModel();
  Ring ring;
  for (auto* f : hyper.entities<2>())
    if (f->mesh.outerVertices.size() == 2) ring.face = f;
  if (ring.face == nullptr) return ring;
  ring.side = ring.face->regionOnSide(hyper.map(), 1) ? 1 : -1;
  ring.region = static_cast<geom3d::HyperEntityN<3>*>(ring.face->regionOnSide(hyper.map(), ring.side));
  return ring;
}

TEST(RegionPostPass, ACutClosingInsideAFaceBecomesAClosedEdgeReachedByABridge) {
  // A half ball cut out of the middle of a face (a box's side, and the wall two boxes
  // share): the face's cut closes on itself without meeting the face's edges.
  const struct {
    const char* name;
    std::vector<std::shared_ptr<kernel::Solid>> solids;
    std::array<double, 3> at;
    bool sameIndex = false;  // every face triangle given one index: the pieces are found without it
  } cases[] = {
      {"outer face", {test::box(0, 0, 0, 10, 20, 30)}, {0, 0.01, 0.015}},
      {"shared wall", {test::box(0, 0, 0, 10, 20, 20), test::box(10, 0, 0, 10, 20, 20)}, {0.01, 0.01, 0.01}},
      {"outer face, one triangle index", {test::box(0, 0, 0, 10, 20, 30)}, {0, 0.01, 0.015}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    meshWithoutPass(model, c.solids);
    auto& hyper = model.hyperModel();
    auto& map = hyper.map();
    if (c.sameIndex)
      for (auto* f : hyper.entities<2>())
        for (auto t = f->mesh.faces_begin(); t != f->mesh.faces_end(); ++t) t->index = 0;
    const Totals before = totalsOf(model);
    const auto faces = hyper.entities<2>().size(), edges = hyper.entities<1>().size();
    auto& region = *hyper.entities<3>()[0];
    ASSERT_NO_FATAL_FAILURE(splitAroundPoint(model, region, c.at, 0.004));
    // The face became two; the ring is one hyper edge starting and ending at a new hyper
    // vertex, which a bridge edge joins to the face's old boundary.
    std::size_t closed = 0;
    const MicroNode* ringVertex = nullptr;
    for (std::size_t i = edges; i < hyper.entities<1>().size(); ++i) {
      auto* e = hyper.entities<1>()[i];
      if (e->startNode(map) != e->endNode(map)) continue;
      ++closed;
      ringVertex = e->startNode(map);
      EXPECT_GE(e->nodes.size(), 2u);
      EXPECT_EQ(ringVertex->owner->dimension, 0);
    }
    ASSERT_EQ(closed, 1u);
    // The face outside has one loop of mesh, along both sides of the bridge: the ring's
    // vertex at two mesh vertices there.
    std::size_t seamed = 0;
    for (auto* f : hyper.entities<2>()) {
      std::size_t twice = 0;
      for (auto v = f->mesh.vertices_begin(); v != f->mesh.vertices_end(); ++v)
        if (v->index >= 0 && v->node == ringVertex) ++twice;
      if (twice == 2) {
        ++seamed;
        EXPECT_EQ(f->mesh.outerVertices.size(), 1u);
      }
    }
    EXPECT_EQ(seamed, 1u);
    EXPECT_GE(hyper.entities<2>().size(), faces + 2);
    expectConserved(before, model);
    expectConsistent(model);
    // The pass and the renumbering go on from there.
    expectSplitWithin(model, std::max<std::size_t>(largestRegion(model) / 4, 2));
  }
}

TEST(RegionPostPass, AFacePiecePassingAVertexTwiceGetsAMeshVertexPerPassage) {
  // The big box's top round the small box's foot is a face with two loops. The tetrahedra
  // under a chain of triangles from one vertex of the inner loop out to the outer loop are
  // cut off: the rest of the face passes that vertex twice.
  Model model;
  meshWithoutPass(model, boxOnABox());
  auto& hyper = model.hyperModel();
  using Face = geom3d::Tds2::Face_handle;
  const Ring top = ringOf(model);
  geom3d::HyperEntityN<2>* ring = top.face;
  ASSERT_NE(ring, nullptr);
  // The loop of every boundary node; the inner loop is the one nearer the middle.
  std::map<const MicroNode*, int> loopOf;
  std::map<int, double> reach;
  for (auto t = ring->mesh.faces_begin(); t != ring->mesh.faces_end(); ++t)
    if (t->vertex(2)->index < 0) {
      const MicroNode* n = t->vertex(0)->node;
      loopOf[n] = t->vertex(2)->index;
      reach[t->vertex(2)->index] = std::max(reach[t->vertex(2)->index], std::hypot(n->x - 0.01, n->y - 0.01));
    }
  const int inner = reach[-1] < reach[-2] ? -1 : -2;
  const auto touches = [&](const Face& t, int loop) {
    int n = 0;
    for (int k = 0; k < 3; ++k) n += loopOf.count(t->vertex(k)->node) && loopOf[t->vertex(k)->node] == loop;
    return n;
  };
  const auto real = [](const Face& t) { return t->vertex(2)->index >= 0; };
  // The first triangle: one vertex on the inner loop, no edge on it.
  std::vector<Face> chain;
  const MicroNode* pinch = nullptr;
  for (auto t = ring->mesh.faces_begin(); t != ring->mesh.faces_end() && !pinch; ++t) {
    if (!real(t) || touches(t, inner) != 1 || touches(t, -3 - inner) != 0) continue;
    for (int k = 0; k < 3; ++k)
      if (loopOf.count(t->vertex(k)->node)) pinch = t->vertex(k)->node;
    chain.push_back(t);
  }
  ASSERT_NE(pinch, nullptr);
  // A breadth-first walk away from the inner loop to a triangle touching the outer one.
  std::map<Face, Face> from{{chain[0], Face()}};
  std::vector<Face> queue{chain[0]};
  Face last;
  for (std::size_t q = 0; q < queue.size() && last == Face(); ++q)
    for (int k = 0; k < 3; ++k) {
      const Face n = queue[q]->neighbor(k);
      if (!real(n) || from.count(n) || touches(n, inner) != 0) continue;
      from[n] = queue[q];
      queue.push_back(n);
      if (touches(n, -3 - inner) > 0) {
        last = n;
        break;
      }
    }
  ASSERT_NE(last, Face());
  chain.clear();
  for (Face t = last; t != Face(); t = from[t]) chain.push_back(t);
  ASSERT_NE(top.region, nullptr);
  std::set<Cell> cut;
  // A face triangle names the outer cell that closes it; the tetrahedron lies across.
  for (const Face& t : chain) cut.insert(t->cells[top.side == 1 ? 1 : 0]->neighbor(3));
  const Totals before = totalsOf(model);
  ASSERT_NO_FATAL_FAILURE(splitBySide(model, *top.region, [&](const Cell& c) { return cut.count(c) ? -1 : 1; }));
  // The rest of the face: one loop, meeting the vertex twice at two mesh vertices.
  std::size_t pinched = 0;
  for (auto* f : hyper.entities<2>()) {
    std::size_t twice = 0;
    for (auto v = f->mesh.vertices_begin(); v != f->mesh.vertices_end(); ++v)
      if (v->index >= 0 && v->node == pinch) ++twice;
    if (twice < 2) continue;
    ++pinched;
    EXPECT_EQ(twice, 2u);
    EXPECT_EQ(f->mesh.outerVertices.size(), 1u);
    std::size_t passes = 0;
    for (auto t = f->mesh.faces_begin(); t != f->mesh.faces_end(); ++t)
      if (t->vertex(2)->index < 0 && t->vertex(0)->node == pinch) ++passes;
    EXPECT_EQ(passes, 2u);
  }
  EXPECT_EQ(pinched, 1u);
  EXPECT_EQ(pinch->owner->dimension, 0);
  expectConserved(before, model);
  expectConsistent(model);
  expectSplitWithin(model, std::max<std::size_t>(largestRegion(model) / 4, 2));
}

TEST(RegionPostPass, AFacePieceKeepsEveryLoopItHas) {
  // A corner of the big box's top, round the small box's foot, is cut off: the rest of the
  // face keeps the loop round the foot as a second cell, whichever piece it becomes.
  for (const std::array<double, 3> corner : {std::array<double, 3>{0, 0, 0.01}, {0.02, 0.02, 0.01}, {0, 0.02, 0.01}, {0.02, 0, 0.01}}) {
    SCOPED_TRACE(corner[0] + 10 * corner[1]);
    Model model;
    meshWithoutPass(model, boxOnABox());
    auto& hyper = model.hyperModel();
    geom3d::HyperEntityN<3>* region = ringOf(model).region;
    ASSERT_NE(region, nullptr);
    ASSERT_NO_FATAL_FAILURE(splitAroundPoint(model, *region, corner, 0.003));
    std::size_t twoLoops = 0;
    for (auto* f : hyper.entities<2>())
      if (f->mesh.outerVertices.size() == 2) {
        ++twoLoops;
        EXPECT_EQ(f->cells.size(), 2u);
      }
    EXPECT_EQ(twoLoops, 1u);
    expectFacesListTheirCells(model);
    // The big box's region still covers two map cells (the foot's loop joins the top to the
    // foot only); the pass goes on from there.
    expectSplitWithin(model, std::max<std::size_t>(largestRegion(model) / 2, 2));
  }
}

TEST(RegionPostPass, ACutClosingRoundAHoleOfAFaceIsReachedByABridgeFromTheHole) {
  // A slab under the big box's top, wider than the small box's foot, is cut off: on the top
  // round the foot the cut closes round the hole, and both pieces beside it keep another loop.
  Model model;
  meshWithoutPass(model, boxOnABox());
  auto& hyper = model.hyperModel();
  auto& map = hyper.map();
  const Ring top = ringOf(model);
  ASSERT_NE(top.face, nullptr);
  ASSERT_NE(top.region, nullptr);
  const Totals before = totalsOf(model);
  const auto edges = hyper.entities<1>().size();
  ASSERT_NO_FATAL_FAILURE(splitBySide(model, *top.region, [](const Cell& c) {
    const std::array<double, 3> centre = centreOf(c);
    const bool slab = centre[2] > 0.007 && std::max(std::abs(centre[0] - 0.01), std::abs(centre[1] - 0.01)) < 0.0075;
    return slab ? -1 : 1;
  }));
  std::size_t closed = 0;
  for (std::size_t i = edges; i < hyper.entities<1>().size(); ++i)
    closed += hyper.entities<1>()[i]->startNode(map) == hyper.entities<1>()[i]->endNode(map);
  EXPECT_EQ(closed, 1u);
  // The band between the hole and the cut lists the hole's cell and the ring's.
  std::size_t twoCells = 0;
  for (auto* f : hyper.entities<2>()) twoCells += f->cells.size() == 2 && f->mesh.outerVertices.size() == 2;
  EXPECT_EQ(twoCells, 1u);
  expectConserved(before, model);
  expectFacesListTheirCells(model);
  expectSplitWithin(model, std::max<std::size_t>(largestRegion(model) / 3, 2));
}

TEST(RegionPostPass, SplitsTouchingBoxesAcrossTheirSharedFace) {
  Model model;
  meshWithoutPass(model, {test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)});
  expectSplitWithin(model, largestRegion(model) / 3);
}

TEST(RegionPostPass, SplitsCurvedAndImprintedSolids) {
  const struct {
    const char* name;
    std::vector<std::shared_ptr<kernel::Solid>> solids;
  } cases[] = {
      {"cylinder", {kernel::makeCylinder({0, 0, 0}, 5, 20)}},
      {"sphere", {kernel::makeSphere({0, 0, 0}, 8)}},
      // The small box's foot is imprinted into the big box's top: a face with a hole.
      {"box on a box", boxOnABox()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    meshWithoutPass(model, c.solids);
    // Cut down to two own nodes a volume: many cuts through seams, holes and earlier cuts.
    expectSplitWithin(model, 2);
  }
}

TEST(RegionPostPass, OneSplitKeepsTheRegionFirstAndAppendsTheNewEntities) {
  Model model;
  meshWithoutPass(model, {test::box(0, 0, 0, 10, 20, 30)});
  auto& hyper = model.hyperModel();
  auto& region = *hyper.entities<3>()[0];
  const auto facesBefore = hyper.entities<2>().size();
  const Totals before = totalsOf(model);
  RegionPostPass pass(model, 1);
  ASSERT_TRUE(pass.splitRegion(region)) << (pass.failures().empty() ? "" : pass.failures()[0]);
  const auto& volumes = hyper.entities<3>();
  ASSERT_GE(volumes.size(), 2u);
  EXPECT_EQ(volumes[0], &region);
  EXPECT_EQ(region.index, 0);
  for (auto* v : volumes) {
    EXPECT_EQ(v->owner, region.owner);
    EXPECT_EQ(std::count(region.owner->hyperEntities.begin(), region.owner->hyperEntities.end(), v), 1);
  }
  // The interfaces are hyper faces of the region's user entity; the nodes inside them are
  // theirs, not the volumes'.
  std::size_t interfaces = 0;
  for (std::size_t i = facesBefore; i < hyper.entities<2>().size(); ++i) {
    auto* f = hyper.entities<2>()[i];
    if (f->owner != region.owner) continue;
    ++interfaces;
    EXPECT_FALSE(f->nodes.empty());
    for (auto v = f->mesh.vertices_begin(); v != f->mesh.vertices_end(); ++v) {
      if (v->index >= 0) {
        EXPECT_LT(v->node->owner->dimension, 3);
      }
    }
  }
  EXPECT_GE(interfaces, 1u);
  EXPECT_EQ(totalsOf(model).tets, before.tets);
  EXPECT_EQ(totalsOf(model).nodes, before.nodes);
  expectConsistent(model);
}

TEST(RegionPostPass, CandidatesByNodeCountAndShells) {
  Model model;
  meshWithoutPass(model, {test::box(0, 0, 0, 10, 20, 30)});
  auto& region = *model.hyperModel().entities<3>()[0];
  const auto n = region.nodes.size();
  const struct {
    std::uint64_t block;
    bool candidate;
  } cases[] = {{n, false}, {n + 1, false}, {n - 1, true}};
  for (const auto& c : cases) EXPECT_EQ(RegionPostPass(model, c.block).needsSplit(region), c.candidate) << c.block;
  EXPECT_EQ(RegionPostPass(model).blockSize(), 600u);
}

TEST(RegionPostPass, AFailedSplitGivesTheRegionUpUnchanged) {
  for (const std::string failing : {"bisect", "extract", "check", "write"}) {
    Model model;
    meshWithoutPass(model, {test::box(0, 0, 0, 10, 20, 30)});
    auto& region = *model.hyperModel().entities<3>()[0];
    const std::vector<MicroNode*> nodes = region.nodes;
    const auto cells = region.mesh.number_of_cells();
    const auto darts = model.hyperModel().map().number_of_darts();
    RegionPostPass pass(model, 10);
    pass.beforeStep = [&](const std::string& step) {
      if (step == failing) throw std::runtime_error("injected at " + step);
    };
    pass.run();
    EXPECT_FALSE(pass.damaged()) << failing;
    EXPECT_EQ(pass.sweeps(), 1u) << failing;
    EXPECT_EQ(pass.givenUp().count(&region), 1u) << failing;
    ASSERT_EQ(pass.failures().size(), 1u) << failing;
    EXPECT_EQ(pass.failures()[0], "region 0: injected at " + failing);
    EXPECT_EQ(model.hyperModel().entities<3>().size(), 1u);
    EXPECT_EQ(region.nodes, nodes);
    EXPECT_EQ(region.mesh.number_of_cells(), cells);
    EXPECT_EQ(model.hyperModel().map().number_of_darts(), darts);
    for (MicroNode* node : nodes) EXPECT_EQ(node->owner, &region);
  }
}

/// Everything a split may change, as lines: the macro map (darts by their rank, their links,
/// bytes and cells), every entity's nodes, cells and user entity, every node's owner and
/// index, the meshes' elements with their nodes and the cells behind every face triangle.
std::vector<std::string> stateOf(Model& model) {
  auto& hyper = model.hyperModel();
  auto& map = hyper.map();
  std::map<const void*, std::size_t> rank;
  for (auto d = map.darts().begin(); d != map.darts().end(); ++d) rank.emplace(&*d, rank.size());
  const auto at = [&](geom3d::MacroDart d) { return std::to_string(rank.at(&*d)); };
  const auto ptr = [](const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); };
  std::vector<std::string> out;
  for (auto d = map.darts().begin(); d != map.darts().end(); ++d) {
    std::string line = "dart " + at(d);
    for (int i = 1; i <= 3; ++i) line += " b" + (map.is_free(d, i) ? std::string("-") : at(map.beta(d, i)));
    line += " " + std::to_string(map.info(d).direction) + " " + std::to_string(map.info(d).faceSide);
    const auto cell = [&](auto a) { return a == nullptr ? std::string(" -") : " " + at(a->dart()) + ":" + ptr(a->info().entity); };
    line += cell(map.attribute<0>(d)) + cell(map.attribute<1>(d)) + cell(map.attribute<2>(d)) + cell(map.attribute<3>(d));
    out.push_back(line);
  }
  std::set<const geom3d::UserEntity*> owners;
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < hyper.entityCount(k); ++i) {
      HyperEntity* e = hyper.entity(k, i);
      owners.insert(e->owner);
      std::string line = "entity " + ptr(e) + " " + std::to_string(k) + " " + std::to_string(e->index) + " " + ptr(e->owner);
      for (geom3d::MacroDart d : e->cells) line += " c" + at(d);
      for (const MicroNode* n : e->nodes) line += " " + ptr(n) + ":" + ptr(n->owner) + ":" + std::to_string(n->index);
      out.push_back(line);
    }
  for (const geom3d::UserEntity* u : owners) {
    if (!u) continue;
    std::string line = "user " + ptr(u);
    for (const HyperEntity* e : u->hyperEntities) line += " " + ptr(e);
    out.push_back(line);
  }
  for (auto* f : hyper.entities<2>())
    for (auto t = f->mesh.faces_begin(); t != f->mesh.faces_end(); ++t) {
      std::string line = "triangle " + ptr(&*t) + " " + std::to_string(t->index);
      for (int k = 0; k < 3; ++k)
        line += " " + (t->vertex(k) == geom3d::Tds2::Vertex_handle() ? std::string("-") : ptr(t->vertex(k)->node) + ":" + std::to_string(t->vertex(k)->index));
      for (const Cell& c : t->cells) line += " " + (c == Cell() ? std::string("-") : ptr(&*c));
      out.push_back(line);
    }
  for (auto* r : hyper.entities<3>())
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      std::string line = "cell " + ptr(&*c) + " " + ptr(r) + " " + std::to_string(c->index);
      for (int k = 0; k < 4; ++k) line += " " + ptr(c->vertex(k)->node) + ":" + std::to_string(c->vertex(k)->index);
      out.push_back(line);
    }
  return out;
}

void expectSameState(const std::vector<std::string>& before, const std::vector<std::string>& after, const std::string& what) {
  EXPECT_EQ(before.size(), after.size()) << what;
  for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i)
    if (before[i] != after[i]) {
      ADD_FAILURE() << what << ": line " << i << " was\n" << before[i] << "\nis\n" << after[i];
      return;
    }
}

TEST(RegionPostPass, AWriteFailingPartWayLeavesTheModelAsItWas) {
  // A box, and a sphere in a box whose region has two shells (its cut runs round the sphere).
  const std::vector<std::vector<std::shared_ptr<kernel::Solid>>> models{
      {test::box(0, 0, 0, 10, 20, 30)}, {test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}};
  for (std::size_t m = 0; m < models.size(); ++m)
    for (const std::string failing : {"write face", "write interface", "write volume"})
      for (const int occurrence : {1, 2}) {
        const std::string what = "model " + std::to_string(m) + ", " + failing + " #" + std::to_string(occurrence);
        Model model;
        meshWithoutPass(model, models[m]);
        const Totals totals = totalsOf(model);
        const std::size_t own = largestRegion(model);
        auto& region = *model.hyperModel().entities<3>()[0];
        const auto before = stateOf(model);
        RegionPostPass pass(model, own / 4);
        int seen = 0;
        pass.beforeStep = [&](const std::string& step) {
          if (step == failing && ++seen == occurrence) throw std::runtime_error("injected");
        };
        if (pass.splitRegion(region)) {
          // The split wrote fewer pieces of that kind than the occurrence asks for.
          EXPECT_EQ(occurrence, 2) << what;
          EXPECT_LT(seen, occurrence) << what;
          continue;
        }
        EXPECT_EQ(seen, occurrence) << what;
        EXPECT_FALSE(pass.damaged()) << what;
        ASSERT_EQ(pass.failures().size(), 1u) << what;
        EXPECT_EQ(pass.failures()[0], "region 0: injected") << what;
        expectSameState(before, stateOf(model), what);
        // The model undone is one the pass splits as it would have at first.
        const auto block = own / 4;
        RegionPostPass again(model, block);
        again.run();
        for (const auto& f : again.failures()) ADD_FAILURE() << what << ": " << f;
        for (auto* r : model.hyperModel().entities<3>()) EXPECT_LE(r->nodes.size(), block) << what;
        expectConserved(totals, model, what);
        expectConsistent(model);
      }
}

TEST(RegionPostPass, AWriteFailingAfterEarlierSplitsLeavesTheModelAsItWas) {
  // The later splits meet faces, edges and volumes made by the earlier ones, and volumes the
  // split does not touch; the undo brings all of them back.
  for (const std::string failing : {"write face", "write interface", "write volume"}) {
    Model model;
    meshWithoutPass(model, {test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)});
    const Totals totals = totalsOf(model);
    const std::size_t block = largestRegion(model) / 8;
    RegionPostPass pass(model, block);
    ASSERT_TRUE(pass.splitRegion(*model.hyperModel().entities<3>()[0])) << failing;
    ASSERT_TRUE(pass.splitRegion(*model.hyperModel().entities<3>()[1])) << failing;
    geom3d::HyperEntityN<3>* later = nullptr;
    for (auto* r : model.hyperModel().entities<3>())
      if (pass.needsSplit(*r) && (!later || r->nodes.size() > later->nodes.size())) later = r;
    ASSERT_NE(later, nullptr) << failing;
    const auto before = stateOf(model);
    bool thrown = false;
    pass.beforeStep = [&](const std::string& step) {
      if (step == failing && !thrown) {
        thrown = true;
        throw std::runtime_error("injected");
      }
    };
    EXPECT_FALSE(pass.splitRegion(*later)) << failing;
    EXPECT_TRUE(thrown) << failing;
    EXPECT_FALSE(pass.damaged()) << failing;
    expectSameState(before, stateOf(model), failing);
    // What is left splits as it would have.
    RegionPostPass again(model, block);
    again.run();
    for (const auto& f : again.failures()) ADD_FAILURE() << failing << ": " << f;
    expectConserved(totals, model, failing);
    expectConsistent(model);
  }
}

TEST(RegionPostPass, ASplitLeavesTheMapWithNoMarkReservedOrSet) {
  // The undo's record marks the darts there before a write: a split that holds, one that
  // fails part-way and one refused before its write all let the mark go and leave no dart
  // marked, so a pass of any length never runs out of marks.
  for (const std::string failing : {"", "write", "write face", "write interface", "write volume"}) {
    Model model;
    meshWithoutPass(model, {test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)});
    RegionPostPass pass(model, largestRegion(model) / 8);
    ASSERT_TRUE(pass.splitRegion(*model.hyperModel().entities<3>()[0])) << failing;
    bool thrown = false;
    pass.beforeStep = [&](const std::string& step) {
      if (step == failing && !thrown) {
        thrown = true;
        throw std::runtime_error("injected");
      }
    };
    geom3d::HyperEntityN<3>* next = nullptr;
    for (auto* r : model.hyperModel().entities<3>())
      if (pass.needsSplit(*r) && (!next || r->nodes.size() > next->nodes.size())) next = r;
    ASSERT_NE(next, nullptr) << failing;
    EXPECT_EQ(pass.splitRegion(*next), failing.empty()) << failing;
    EXPECT_EQ(thrown, !failing.empty()) << failing;
    EXPECT_FALSE(pass.damaged()) << failing;
    auto& map = model.hyperModel().map();
    EXPECT_EQ(map.number_of_used_marks(), 0u) << failing;
    const auto mark = map.get_new_mark();
    std::size_t marked = 0;
    for (auto d = map.darts().begin(); d != map.darts().end(); ++d) marked += map.is_marked(d, mark) ? 1 : 0;
    EXPECT_EQ(marked, 0u) << failing;
    EXPECT_EQ(map.number_of_marked_darts(mark), 0u) << failing;
    map.free_mark(mark);
    // The rest splits as it would have, and leaves no mark either.
    RegionPostPass again(model, largestRegion(model) / 8);
    again.run();
    for (const auto& f : again.failures()) ADD_FAILURE() << failing << ": " << f;
    EXPECT_EQ(map.number_of_used_marks(), 0u) << failing;
  }
}

TEST(RegionPostPass, SplitsASphereAndTheRegionAroundItIntoSingleShells) {
  Model model;
  meshWithoutPass(model, {test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)});
  ASSERT_EQ(model.hyperModel().entities<3>()[0]->cells.size() + model.hyperModel().entities<3>()[1]->cells.size(), 3u);
  expectSplitWithin(model, largestRegion(model) / 3);
}

TEST(RegionPostPass, CutsASphereInABoxDownToAFewNodesPerVolume) {
  // At 1.5 mm the pieces of the faces round the sphere pass vertices twice and keep loops
  // round holes; every volume is cut down to three own nodes.
  Model model;
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.0015, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
  expectSplitWithin(model, 3);
}

/// Each hyper entity by dimension and index: its node count, its cell count (volumes), and
/// its nodes' coordinates summed in list order.
std::vector<std::string> summaryOf(Model& model) {
  std::vector<std::string> out;
  auto& hyper = model.hyperModel();
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < hyper.entityCount(k); ++i) {
      HyperEntity* e = hyper.entity(k, i);
      double x = 0, y = 0, z = 0;
      for (const MicroNode* n : e->nodes) x += n->x, y += n->y, z += n->z;
      std::string line = std::to_string(k) + " " + std::to_string(i) + " nodes " + std::to_string(e->nodes.size());
      if (k == 3) line += " cells " + std::to_string(static_cast<geom3d::HyperEntityN<3>*>(e)->mesh.number_of_cells());
      char sums[96];
      std::snprintf(sums, sizeof sums, " %.17g %.17g %.17g", x, y, z);
      out.push_back(line + sums);
    }
  return out;
}

// A sphere in a box meshed without the subdivision, for the pass to split; mesh's status.
int MeshSphereInBoxUnsplit(Model& model) {
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.0015, true);
  model.clearMesh();
  return model.mesh(3);
}

TEST(RegionPostPass, ThePassSplitsAsVolumesSplitOneByOneInSweepOrder) {
  // The pass prepares the volumes of a sweep side by side; the result must be the one that
  // splitting them one after another gives.
  Model together, oneByOne;
  ASSERT_EQ(MeshSphereInBoxUnsplit(together), 0);
  ASSERT_EQ(MeshSphereInBoxUnsplit(oneByOne), 0);
  RegionPostPass pass(together, 3);
  pass.run();
  EXPECT_TRUE(pass.failures().empty()) << pass.failures().front();
  EXPECT_GT(together.hyperModel().entityCount(3), 64u);

  RegionPostPass single(oneByOne, 3);
  oneByOne.connectFaceVertices();
  for (std::size_t sweep = 0; sweep < 1000; ++sweep) {
    std::vector<geom3d::HyperEntityN<3>*> work;
    for (auto* v : oneByOne.hyperModel().entities<3>())
      if (single.needsSplit(*v)) work.push_back(v);
    if (work.empty()) break;
    for (auto* v : work) ASSERT_TRUE(single.splitRegion(*v)) << single.failures().back();
  }
  const std::vector<std::string> a = summaryOf(together), b = summaryOf(oneByOne);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "entity line " << i;
  expectConsistent(together);
}

TEST(RegionPostPass, AWriteFailingInThePassLeavesTheRestSplitAsOneByOne) {
  // Splits are prepared ahead of their writes; when a write fails and is undone, the volume
  // is given up, what was prepared for it is dropped, and the rest must split as one by one.
  // Which split's write fails (counted over the pass), and at which of its steps.
  const struct {
    int split;
    const char* step;
  } cases[] = {{1, "write volume"}, {1, "write interface"}, {2, "write volume"}, {5, "write face"}, {9, "write volume"}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.step) + " of split " + std::to_string(c.split);
    const auto injector = [&c](int& splits, bool& thrown) {
      return [&c, &splits, &thrown](const std::string& step) {
        if (step == "write") ++splits;
        if (!thrown && splits == c.split && step == c.step) {
          thrown = true;
          throw std::runtime_error("injected");
        }
      };
    };
    Model together, oneByOne;
    ASSERT_EQ(MeshSphereInBoxUnsplit(together), 0) << what;
    ASSERT_EQ(MeshSphereInBoxUnsplit(oneByOne), 0) << what;
    int splitsA = 0, splitsB = 0;
    bool thrownA = false, thrownB = false;
    RegionPostPass pass(together, 3);
    pass.beforeStep = injector(splitsA, thrownA);
    pass.run();
    EXPECT_TRUE(thrownA) << what;
    EXPECT_FALSE(pass.damaged()) << what;
    ASSERT_EQ(pass.failures().size(), 1u) << what;
    EXPECT_EQ(pass.givenUp().size(), 1u) << what;

    RegionPostPass single(oneByOne, 3);
    single.beforeStep = injector(splitsB, thrownB);
    oneByOne.connectFaceVertices();
    std::set<const HyperEntity*> givenUp;
    for (std::size_t sweep = 0; sweep < 1000; ++sweep) {
      std::vector<geom3d::HyperEntityN<3>*> work;
      for (auto* v : oneByOne.hyperModel().entities<3>())
        if (!givenUp.count(v) && single.needsSplit(*v)) work.push_back(v);
      if (work.empty()) break;
      for (auto* v : work)
        if (!single.splitRegion(*v)) givenUp.insert(v);
    }
    EXPECT_TRUE(thrownB) << what;
    EXPECT_EQ(givenUp.size(), 1u) << what;
    const std::vector<std::string> a = summaryOf(together), b = summaryOf(oneByOne);
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << what << ", entity line " << i;
  }
}

TEST(RegionPostPass, OneThreadAndManyLeaveTheSameVolumes) {
  // Volumes are prepared by as many tasks as there are threads, each as soon as it is made;
  // the volumes, their nodes and their order must not depend on that.
  const auto split = [](int threads) {
    auto model = std::make_unique<Model>();
    installMeshers(*model);
    model->stages.regionPass = nullptr;
    test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, *model);
    for (auto* v : model->userModel().vertices()) v->setSpacing(0.0015, true);
    model->clearMesh();
    EXPECT_EQ(model->mesh(3), 0);
    tbb::task_arena(threads).execute([&] {
      RegionPostPass pass(*model, 3);
      pass.run();
      EXPECT_TRUE(pass.failures().empty()) << pass.failures().front();
    });
    return summaryOf(*model);
  };
  const std::vector<std::string> one = split(1);
  EXPECT_GT(one.size(), 64u);
  for (const int threads : {3, 8}) {
    const std::vector<std::string> many = split(threads);
    ASSERT_EQ(one.size(), many.size()) << threads << " threads";
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], many[i]) << threads << " threads, entity line " << i;
  }
}

TEST(RegionPostPass, TheMeshingDriverLeavesSingleShellVolumesWithinTheBlockSize) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  const std::uint64_t block = subdivisionBlockSize(model.microNodeCount());
  double volume = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    EXPECT_LE(r->nodes.size(), block);
    for (auto c = r->mesh.cellsBegin(); c != r->mesh.cells_end(); ++c)
      if (c->vertex(3)->index >= 0) volume += volumeOf(c);
  }
  // The box's region encloses the sphere, so it was cut although it is small.
  EXPECT_GT(model.hyperModel().entities<3>().size(), 2u);
  EXPECT_NEAR(volume, 8000e-9, 1e-15);
  expectConsistent(model);
}

}  // namespace
}  // namespace kv::mesh3d
