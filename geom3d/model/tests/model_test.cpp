// The 3D model: meshing stages, the hyper model's copy of the user model, nodes, spacing and
// the walks.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kv::geom3d {
namespace {

using test::box;

// mesh(n) returns 0 on success and otherwise the number of the stage that failed, while stage()
// keeps the last stage reached. The callbacks append a letter to calls, so the order of the runs
// can be checked at the end.
TEST(Model, MeshRunsTheStagesInOrderAndStopsAtAFailedOne) {
  Model model;
  test::importSolids({box(0, 0, 0, 1, 1, 1)}, model);
  EXPECT_EQ(model.stage(), 1);
  // No face mesher: the face stage fails and the stage stays.
  EXPECT_EQ(model.mesh(2), 2);
  EXPECT_EQ(model.stage(), 1);
  std::string calls;
  model.stages.faces = [&](Model&) { calls += "f"; return true; };
  model.stages.volumes = [&](Model&) { calls += "v"; return false; };
  model.stages.regionPass = [&](Model&) { calls += "p"; };
  model.stages.renumber = [&](Model&) { calls += "r"; };
  // Cleared here so that the check below can only pass if the mesh run sets it again, even though
  // that run ends in a failure.
  model.setChanged(false);
  // Faces succeed and volumes refuse, so the stage moves from 1 to 2 and the answer is 3.
  EXPECT_EQ(model.mesh(3), 3);
  EXPECT_EQ(model.stage(), 2);
  EXPECT_TRUE(model.changed());
  model.stages.volumes = [&](Model&) { calls += "v"; return true; };
  EXPECT_EQ(model.mesh(3), 0);
  EXPECT_EQ(model.stage(), 3);
  // The failed run gives "fv". The next one resumes from stage 2, so the faces are not meshed
  // twice, and it adds "v", "p" and "r". The region pass and the renumbering run only after the
  // volumes succeeded.
  EXPECT_EQ(calls, "fvvpr");
  // Meshed: nothing runs again.
  EXPECT_EQ(model.mesh(3), 0);
  EXPECT_EQ(calls, "fvvpr");
  model.reset();
  EXPECT_EQ(model.stage(), -3);
  EXPECT_TRUE(model.userModel().regions().empty());
  EXPECT_EQ(model.userModel().number_of_darts(), 0u);
  // The kernel container is not touched by a reset.
  EXPECT_EQ(model.kernel().itemCount(), 1u);
}

TEST(Model, ClearMeshCopiesTheUserModelIntoTheHyperModel) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}, model);
  model.clearMesh();
  EXPECT_EQ(model.stage(), -1);
  const UserModel& user = model.userModel();
  const HyperModel& hyper = model.hyperModel();
  EXPECT_EQ(hyper.map().number_of_darts(), user.number_of_darts());
  for (int d = 0; d < 4; ++d) {
    ASSERT_EQ(hyper.entityCount(d), user.entityCount(d)) << d;
    for (std::size_t i = 0; i < user.entityCount(d); ++i) {
      UserEntity* u = user.entity(d, i);
      // User and hyper entities point at each other and share dimension and index, so index i
      // finds the same entity in both models until the hyper model is divided further.
      ASSERT_EQ(u->hyperEntities.size(), 1u);
      HyperEntity* h = u->hyperEntities[0];
      EXPECT_EQ(h->owner, u);
      EXPECT_EQ(h->dimension, d);
      EXPECT_EQ(h->index, static_cast<std::int32_t>(i));
      EXPECT_EQ(h->cells.size(), u->cellCount());
    }
  }
  // The shared face has a region on either side; an outer face has one side outside.
  const MacroMap& map = hyper.map();
  std::size_t shared = 0;
  for (auto* f : hyper.entities<2>()) {
    HyperEntity* plus = f->regionOnSide(map, 1);
    HyperEntity* minus = f->regionOnSide(map, -1);
    // In this model side 1 of a face has a region in every case, and the outside is a null region
    // on side -1. Code that asks for the minus side has to expect null.
    EXPECT_NE(plus, nullptr);
    if (minus) {
      ++shared;
      EXPECT_NE(minus, plus);
      EXPECT_EQ(f->orientationTo(map, *plus), 1);
      EXPECT_EQ(f->orientationTo(map, *minus), -1);
    }
  }
  EXPECT_EQ(shared, 1u);
  // Clearing again gives a fresh copy, not a second one.
  model.clearMesh();
  // The user entities outlive the hyper model, so their hyperEntities lists must be emptied before
  // the new copy is linked. Otherwise this count would be 2.
  EXPECT_EQ(model.userModel().regions()[0]->hyperEntities.size(), 1u);
  EXPECT_EQ(hyper.entities<3>().size(), 2u);
}

TEST(Model, NodesBelongToTheirEntitiesAndAreCounted) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 10, 10)}, model);
  model.clearMesh();
  HyperEntity* edge = model.hyperModel().entities<1>()[0];
  for (std::uint32_t i = 0; i < 3; ++i) {
    MicroNode* n = model.nodePool().construct(0.001 * i, 0, 0, i);
    // The pool only makes the node. The link to its owner and the entry in the owner's list are
    // two separate steps, and the node's index must match its place in that list.
    n->owner = edge;
    edge->nodes.push_back(n);
  }
  for (auto* v : model.hyperModel().entities<0>()) {
    MicroNode* n = model.nodePool().construct(0, 0, 0, 0);
    n->owner = v;
    v->nodes.push_back(n);
  }
  // Three nodes inside the edge and one on each of the eight corners. An edge's own list leaves
  // out its end nodes, which belong to the vertices.
  EXPECT_EQ(model.microNodeCount(), 3u + 8u);
  auto* e1 = static_cast<HyperEntityN<1>*>(edge);
  EXPECT_EQ(e1->innerNodeCount(), 3u);
  EXPECT_NE(e1->startNode(model.hyperModel().map()), nullptr);
  EXPECT_NE(e1->endNode(model.hyperModel().map()), e1->startNode(model.hyperModel().map()));
  MicroNode* last = edge->nodes[2];
  // Each entry names the old place of the node that goes there: {2, 0, 1} puts old node 2 first,
  // then 0, then 1. The nodes' indices are rewritten to match.
  EXPECT_TRUE(edge->reorderNodes({2, 0, 1}));
  EXPECT_EQ(edge->nodes[0], last);
  EXPECT_EQ(last->index, 0u);
  // A list that repeats a node or is too short is not a permutation. It is refused and the order
  // stays.
  EXPECT_FALSE(edge->reorderNodes({0, 0, 1}));
  EXPECT_FALSE(edge->reorderNodes({0, 1}));
  EXPECT_EQ(edge->nodes[0], last);
  EXPECT_EQ(model.elementCount(), 0u);
  model.clearMesh();
  EXPECT_EQ(model.microNodeCount(), 0u);
}

TEST(Model, WalksAroundFacesAndEdges) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}, model);
  model.clearMesh();
  std::map<HyperEntity*, int> regionsOfFace;
  // A null region adds 0 but still makes the map entry, so the map's size counts all faces: 6 + 6
  // - 1 = 11.
  model.forEachFaceRegion([&](HyperEntityN<2>& f, MacroDart, HyperEntityN<3>* r) { regionsOfFace[&f] += r ? 1 : 0; });
  int two = 0;
  for (auto& [f, n] : regionsOfFace) two += n == 2 ? 1 : 0;
  EXPECT_EQ(two, 1);
  EXPECT_EQ(regionsOfFace.size(), 11u);
  std::map<HyperEntity*, int> vertexVisits;
  model.forEachEdgeVertex([&](HyperEntityN<1>& e, MacroDart, HyperEntityN<0>* v) {
    EXPECT_NE(v, nullptr);
    ++vertexVisits[&e];
  });
  // The two boxes have 12 edges each and share the 4 around the common face: 24 - 4 = 20.
  EXPECT_EQ(vertexVisits.size(), 20u);
  // User adjacency: the shared face lies between both regions; a region has 6 faces.
  const UserModel& m = model.userModel();
  for (UserFace* f : m.faces()) {
    const auto regions = model.adjacentUserEntities(*f, 3);
    EXPECT_TRUE(regions.size() == 1 || regions.size() == 2);
  }
  EXPECT_EQ(model.adjacentUserEntities(*m.regions()[0], 2).size(), 6u);
  // Three edges meet at a corner away from the shared face, but four at a corner on it. The check
  // relies on vertex 0 being one of the former.
  EXPECT_EQ(model.adjacentUserEntities(*m.vertices()[0], 1).size(), 3u);
}

TEST(UserEntity, SpacingSignIsItsSwitch) {
  Model model;
  test::importSolids({box(0, 0, 0, 1, 1, 1)}, model);
  UserVertex* v = model.userModel().vertices()[0];
  int told = 0;
  v->spacingObserver = [&](UserEntity&) { ++told; };
  EXPECT_FALSE(v->hasSpacing());
  v->setSpacing(0.002, true);
  EXPECT_TRUE(v->hasSpacing());
  EXPECT_DOUBLE_EQ(v->spacing(), 0.002);
  // Switching the spacing off keeps its size: spacing() still answers 0.003, and only hasSpacing()
  // tells whether it applies.
  v->setSpacing(0.003, false);
  EXPECT_FALSE(v->hasSpacing());
  EXPECT_DOUBLE_EQ(v->spacing(), 0.003);
  // Two calls to setSpacing, one notice: an observer does not hear of each call.
  EXPECT_EQ(told, 1);
}

TEST(Model, BoundingBoxAndMeasuresInMetres) {
  Model model;
  auto b = model.boundingBox();
  // An empty model gives an inverted box, its maximum below its minimum. The layout is three
  // minima, then three maxima.
  EXPECT_LT(b[3], b[0]);
  test::importSolids({box(0, 0, 0, 10, 20, 30)}, model);
  b = model.boundingBox();
  EXPECT_NEAR(b[4] - b[1], 0.020, 1e-9);
  const UserModel& m = model.userModel();
  // Solids are given in millimetres and measured in metres: 10 x 20 x 30 = 6000 cubic millimetres,
  // which is 6e-6 cubic metres.
  EXPECT_NEAR(solidVolume(*m.regions()[0]), 6e-6, 1e-15);
  double area = 0, length = 0;
  for (UserFace* f : m.faces()) area += faceArea(*f);
  for (UserEdge* e : m.edges()) length += edgeLength(*e);
  EXPECT_NEAR(area, 2 * (200 + 600 + 300) * 1e-6, 1e-12);
  EXPECT_NEAR(length, 4 * (10 + 20 + 30) * 1e-3, 1e-12);
}

TEST(HyperModel, DivideEdgeAtNodeSplitsNodesAndTheMacroEdge) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 10, 10)}, model);
  model.clearMesh();
  HyperModel& hyper = model.hyperModel();
  const MacroMap& map = hyper.map();
  // The start and end nodes of an edge come from its vertices, so each vertex needs a node before
  // the ends can be compared.
  for (auto* v : hyper.entities<0>()) {
    MicroNode* n = model.nodePool().construct(0, 0, 0, 0);
    n->owner = v;
    v->nodes.push_back(n);
  }
  HyperEntityN<1>* edge = hyper.entities<1>()[0];
  std::vector<MicroNode*> inner;
  for (std::uint32_t i = 0; i < 5; ++i) {
    inner.push_back(model.nodePool().construct(0.001 * (i + 1), 0, 0, i));
    inner.back()->owner = edge;
    edge->nodes.push_back(inner.back());
  }
  MicroNode* start = edge->startNode(map);
  MicroNode* end = edge->endNode(map);
  const std::size_t darts = map.number_of_darts();
  // Five nodes have the indices 0 to 4, so 5 is refused with null. The dart count below also shows
  // that the refusal changed nothing.
  EXPECT_EQ(hyper.divideEdgeAtNode(edge, 5), nullptr);
  HyperEntityN<1>* rest = hyper.divideEdgeAtNode(edge, 2);
  ASSERT_NE(rest, nullptr);
  // The two darts along the edge each gained a follower.
  EXPECT_EQ(map.number_of_darts(), darts + 2);
  EXPECT_TRUE(hyper.map().is_valid());
  ASSERT_EQ(hyper.entities<0>().size(), 9u);
  ASSERT_EQ(hyper.entities<1>().size(), 13u);
  HyperEntity* vertex = hyper.entities<0>().back();
  EXPECT_EQ(vertex->owner, edge->owner);
  EXPECT_EQ(rest->owner, edge->owner);
  // The user edge now owns both halves and the vertex between them, so its list mixes dimensions.
  EXPECT_EQ(edge->owner->hyperEntities.size(), 3u);
  ASSERT_EQ(vertex->nodes.size(), 1u);
  EXPECT_EQ(vertex->nodes[0], inner[2]);
  EXPECT_EQ(inner[2]->owner, vertex);
  EXPECT_EQ(inner[2]->index, 0u);
  EXPECT_EQ(edge->nodes, (std::vector<MicroNode*>{inner[0], inner[1]}));
  EXPECT_EQ(rest->nodes, (std::vector<MicroNode*>{inner[3], inner[4]}));
  // Each part numbers its nodes from 0 again: inner[4] had index 4 and is now the second node of
  // the new edge.
  EXPECT_EQ(inner[4]->index, 1u);
  EXPECT_EQ(inner[4]->owner, rest);
  // The old edge ends at the new vertex; the new edge starts there and ends where the old did.
  EXPECT_EQ(edge->startNode(map), start);
  EXPECT_EQ(edge->endNode(map), inner[2]);
  EXPECT_EQ(rest->startNode(map), inner[2]);
  EXPECT_EQ(rest->endNode(map), end);
  // The cells know their entities.
  EXPECT_EQ(map.attribute<1>(rest->cells[0])->info().entity, rest);
  EXPECT_EQ(map.attribute<1>(edge->cells[0])->info().entity, edge);
  EXPECT_EQ(map.attribute<0>(rest->cells[0])->info().entity, vertex);
  EXPECT_EQ(map.info(rest->cells[0]).direction, map.info(edge->cells[0]).direction);
}

}  // namespace
}  // namespace kv::geom3d
