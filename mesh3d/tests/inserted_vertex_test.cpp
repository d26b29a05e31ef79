// Vertices the user inserts: on an edge (splitting it) and on a face (joined to the face's
// boundary by a slit of the face mesh), through every meshing stage and the model file.

#include "mesh3d/tests/tet_volume.h"
#include "geom3d/import/tessellation.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>

namespace kv::mesh3d {
namespace {

using geom3d::Model;
namespace test = geom3d::test;

/// The user face whose tessellation lies in the plane coordinate[axis] = value (metres).
geom3d::UserFace* faceAt(Model& model, int axis, double value) {
  for (auto* f : model.userModel().faces()) {
    const kernel::Grid* g = model.kernel().tessellation()->grid(f->sourceItem);
    if (!g || g->points.empty()) continue;
    bool all = true;
    for (const auto& p : g->points) {
      const double c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
      all = all && std::abs(c * 1e-3 - value) < 1e-9;
    }
    if (all) return f;
  }
  return nullptr;
}

/// The user edge whose two ends lie at a and b (metres).
geom3d::UserEdge* edgeBetween(Model& model, std::array<double, 3> a, std::array<double, 3> b) {
  auto& user = model.userModel();
  for (auto* e : user.edges()) {
    const auto d = e->cells.back()->dart();
    auto* s = static_cast<geom3d::UserVertex*>(user.entityOf(d, 0));
    auto* t = static_cast<geom3d::UserVertex*>(user.entityOf(user.beta<1>(d), 0));
    if (!s || !t) continue;
    const auto p = model.vertexPosition(*s), q = model.vertexPosition(*t);
    auto same = [](std::array<double, 3> x, std::array<double, 3> y) {
      return std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]) < 1e-9;
    };
    if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return e;
  }
  return nullptr;
}

/// A face mesh's structure: mutual neighbours; each directed edge once, twinned by a triangle
/// or an outer face; triangles turning the same way about the plane's normal axis with positive
/// area; V - E + F = 2 - loops.
void checkSlitFaceMesh(geom3d::HyperEntityN<2>& face, int axis) {
  auto& mesh = face.mesh;
  std::map<std::pair<const void*, const void*>, int> directed;
  std::set<const void*> vertices;
  std::size_t triangles = 0;
  int turn = 0;
  for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f) {
    for (int k = 0; k < 3; ++k) {
      auto n = f->neighbor(k);
      ASSERT_NE(n, geom3d::Tds2::Face_handle());
      bool back = false;
      for (int j = 0; j < 3; ++j) back = back || n->neighbor(j) == f;
      EXPECT_TRUE(back);
      auto a = f->vertex(k), b = f->vertex((k + 1) % 3);
      if (a->index < 0 || b->index < 0) continue;
      ++directed[{&*a, &*b}];
      vertices.insert(&*a);
      vertices.insert(&*b);
    }
    if (f->vertex(0)->index < 0 || f->vertex(1)->index < 0 || f->vertex(2)->index < 0) continue;
    ++triangles;
    const auto* p = f->vertex(0)->node;
    const auto* q = f->vertex(1)->node;
    const auto* r = f->vertex(2)->node;
    const double u1[3] = {q->x - p->x, q->y - p->y, q->z - p->z}, u2[3] = {r->x - p->x, r->y - p->y, r->z - p->z};
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    const double area = u1[i] * u2[j] - u1[j] * u2[i];
    EXPECT_GT(std::abs(area), 0.0);
    const int t = area > 0 ? 1 : -1;
    if (turn == 0) turn = t;
    EXPECT_EQ(t, turn) << "a triangle turned over";
  }
  std::size_t edges = 0;
  for (const auto& [e, count] : directed) {
    EXPECT_EQ(count, 1) << "a directed edge used twice";
    EXPECT_EQ(directed.count({e.second, e.first}), 1u) << "an edge without its twin";
    ++edges;
  }
  const long V = static_cast<long>(vertices.size()), E = static_cast<long>(edges / 2), F = static_cast<long>(triangles);
  EXPECT_EQ(V - E + F, 2 - static_cast<long>(mesh.outerVertices.size()));
}

/// Every node belongs to one hyper entity, at its place in that entity's list.
void checkNodeOwners(Model& model) {
  std::set<const geom3d::MicroNode*> seen;
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < model.hyperModel().entityCount(k); ++i) {
      const auto* h = model.hyperModel().entity(k, i);
      for (std::size_t j = 0; j < h->nodes.size(); ++j) {
        EXPECT_EQ(h->nodes[j]->owner, h);
        EXPECT_EQ(h->nodes[j]->index, j);
        EXPECT_TRUE(seen.insert(h->nodes[j]).second) << "a node listed twice";
      }
    }
}

double meshVolume(Model& model) {
  double volume = 0;
  for (auto* r : model.hyperModel().entities<3>())
    for (auto c = r->mesh.cellsBegin(); c != r->mesh.cells_end(); ++c) {
      if (c->vertex(3)->index < 0) continue;
      const double v = tetcheck::tetVolume(c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node);
      EXPECT_GT(v, 0.0);
      volume += v;
    }
  return volume;
}

bool inRegionMesh(Model& model, const geom3d::MicroNode* node) {
  for (auto* r : model.hyperModel().entities<3>())
    for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v)
      if (v->index >= 0 && v->node == node) return true;
  return false;
}

TEST(InsertedVertices, AFaceVertexBecomesAMeshNodeJoinedToTheBoundaryByASlit) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  geom3d::UserFace* top = faceAt(model, 2, 0.03);
  ASSERT_NE(top, nullptr);
  const std::size_t vertices = model.userModel().vertices().size();
  // The point is projected onto the face.
  geom3d::UserVertex* v = model.addFacePoint(*top, 0.004, 0.011, 0.05);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(model.userModel().vertices().size(), vertices + 1);
  ASSERT_EQ(model.placedVertices().size(), 1u);
  EXPECT_EQ(model.placedVertices()[0].kind, 2);
  const auto at = model.vertexPosition(*v);
  EXPECT_NEAR(at[0], 0.004, 1e-12);
  EXPECT_NEAR(at[1], 0.011, 1e-12);
  EXPECT_NEAR(at[2], 0.03, 1e-12);
  // Outside every face, or on another inserted vertex: refused.
  EXPECT_EQ(model.addFacePoint(*top, 0.02, 0.011, 0.03), nullptr);
  EXPECT_EQ(model.addFacePoint(*top, 0.004, 0.011, 0.03), nullptr);

  ASSERT_EQ(model.mesh(3), 0);
  auto* N = v->hyperEntities.front();
  ASSERT_EQ(N->nodes.size(), 1u);
  const geom3d::MicroNode* node = N->nodes.front();
  EXPECT_NEAR(node->x, 0.004, 1e-12);
  EXPECT_NEAR(node->y, 0.011, 1e-12);
  EXPECT_NEAR(node->z, 0.03, 1e-12);
  EXPECT_TRUE(inRegionMesh(model, node));

  // The vertex ends a new hyper edge of the face, held by its last dart.
  auto& map = model.hyperModel().map();
  EXPECT_TRUE(map.is_valid());
  auto edgeCell = map.attribute<1>(N->cells.back());
  ASSERT_NE(edgeCell, nullptr);
  auto* slit = static_cast<geom3d::HyperEntityN<1>*>(edgeCell->info().entity);
  EXPECT_EQ(slit->owner, top);
  EXPECT_EQ(slit->endNode(map), node);
  ASSERT_NE(slit->startNode(map), nullptr);
  EXPECT_NEAR(slit->startNode(map)->z, 0.03, 1e-12);
  // Along the chain every step is one mesh edge of the face: the nodes lie on the face.
  for (const auto* n : slit->nodes) EXPECT_NEAR(n->z, 0.03, 1e-12);

  for (auto* h : top->hyperEntities)
    if (h->dimension == 2) checkSlitFaceMesh(*static_cast<geom3d::HyperEntityN<2>*>(h), 2);
  // The chain's nodes lie twice on the face's boundary loop (once per side), the tip once.
  auto* face = static_cast<geom3d::HyperEntityN<2>*>(top->hyperEntities.front());
  std::map<const geom3d::MicroNode*, int> onLoop;
  for (auto f = face->mesh.faces_begin(); f != face->mesh.faces_end(); ++f)
    if (f->vertex(2)->index < 0) ++onLoop[f->vertex(1)->node];
  EXPECT_EQ(onLoop[node], 1);
  for (const auto* n : slit->nodes) EXPECT_EQ(onLoop[n], 2);
  checkNodeOwners(model);
  EXPECT_NEAR(meshVolume(model), 10 * 20 * 30 * 1e-9, 1e-15);
}

TEST(InsertedVertices, AVertexOneMeshEdgeFromTheBoundaryGetsASlitWithoutInnerNodes) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  geom3d::UserFace* top = faceAt(model, 2, 0.03);
  ASSERT_NE(top, nullptr);
  geom3d::UserVertex* v = model.addFacePoint(*top, 0.005, 0.0002, 0.03);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(model.mesh(3), 0);
  auto& map = model.hyperModel().map();
  auto edgeCell = map.attribute<1>(v->hyperEntities.front()->cells.back());
  ASSERT_NE(edgeCell, nullptr);
  auto* slit = static_cast<geom3d::HyperEntityN<1>*>(edgeCell->info().entity);
  EXPECT_TRUE(slit->nodes.empty());
  EXPECT_NEAR(slit->startNode(map)->y, 0.0, 1e-12) << "it starts on the edge y = 0";
  EXPECT_TRUE(map.is_valid());
  for (auto* h : top->hyperEntities)
    if (h->dimension == 2) checkSlitFaceMesh(*static_cast<geom3d::HyperEntityN<2>*>(h), 2);
  checkNodeOwners(model);
}

constexpr double kFar = 0.0034, kNear = 0.0012;

TEST(InsertedVertices, VerticesOnOneFaceJoinInEitherOrder) {
  // Two vertices on the line x = 5 mm towards the edge y = 0, the farther one's chain heading
  // past the nearer one: listed first or second, both end up joined, the mesh valid.
  for (int order = 0; order < 2; ++order) {
    Model model;
    installMeshers(model);
    test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
    geom3d::UserFace* top = faceAt(model, 2, 0.03);
    ASSERT_NE(top, nullptr);
    const double ys[2] = {order == 0 ? kFar : kNear, order == 0 ? kNear : kFar};
    std::vector<geom3d::UserVertex*> placed;
    for (double y : ys) placed.push_back(model.addFacePoint(*top, 0.005, y, 0.03));
    ASSERT_NE(placed[0], nullptr);
    ASSERT_NE(placed[1], nullptr);
    ASSERT_EQ(model.mesh(2), 0);
    std::vector<int> firstPass;
    for (const auto& p : model.placedVertices()) firstPass.push_back(model.connectFaceVertex(p));
    // The nearer one never waits; listed first, the farther one does not wait either.
    EXPECT_TRUE(firstPass[order == 0 ? 1 : 0]);
    if (order == 1) {
      EXPECT_TRUE(firstPass[1]);
    }
    ASSERT_EQ(model.mesh(3), 0);
    auto& map = model.hyperModel().map();
    EXPECT_TRUE(map.is_valid());
    for (auto* v : placed) {
      auto* N = v->hyperEntities.front();
      EXPECT_NE(map.attribute<1>(N->cells.back()), nullptr) << "order " << order;
      EXPECT_TRUE(inRegionMesh(model, N->nodes.front()));
    }
    for (auto* h : top->hyperEntities)
      if (h->dimension == 2) checkSlitFaceMesh(*static_cast<geom3d::HyperEntityN<2>*>(h), 2);
    checkNodeOwners(model);
    EXPECT_NEAR(meshVolume(model), 10 * 20 * 30 * 1e-9, 1e-15);
  }
}

TEST(InsertedVertices, AVertexOnAFaceBetweenTwoRegionsIsANodeOfBoth) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)}, model);
  geom3d::UserFace* wall = faceAt(model, 0, 0.01);
  ASSERT_NE(wall, nullptr);
  geom3d::UserVertex* v = model.addFacePoint(*wall, 0.01, 0.004, 0.006);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(model.mesh(3), 0);
  const geom3d::MicroNode* node = v->hyperEntities.front()->nodes.front();
  int regions = 0;
  for (auto* r : model.hyperModel().entities<3>())
    for (auto c = r->mesh.vertices_begin(); c != r->mesh.vertices_end(); ++c)
      if (c->index >= 0 && c->node == node) ++regions;
  EXPECT_GE(regions, 2) << "a vertex of the mesh on both sides";
  auto& map = model.hyperModel().map();
  EXPECT_TRUE(map.is_valid());
  auto edgeCell = map.attribute<1>(v->hyperEntities.front()->cells.back());
  ASSERT_NE(edgeCell, nullptr);
  // The slit edge runs on both sides of the wall: its darts lie in both regions' cells.
  std::set<const geom3d::HyperEntity*> sides;
  for (auto it = map.darts_of_cell<1>(v->hyperEntities.front()->cells.back()).begin();
       it != map.darts_of_cell<1>(v->hyperEntities.front()->cells.back()).end(); ++it) {
    auto a = map.attribute<3>(it);
    ASSERT_NE(a, nullptr);
    sides.insert(a->info().entity);
  }
  EXPECT_GE(sides.size(), 2u);
  for (auto* h : wall->hyperEntities)
    if (h->dimension == 2) checkSlitFaceMesh(*static_cast<geom3d::HyperEntityN<2>*>(h), 0);
  checkNodeOwners(model);
  EXPECT_NEAR(meshVolume(model), 2000 * 1e-9, 1e-15);
}

TEST(InsertedVertices, ACurvedFaceTakesItsVertexOnTheSurface) {
  // A vertex placed on a cylinder's side lies on the surface (radius 5 mm) and meshes there;
  // so does one that splits the top circle.
  Model model;
  installMeshers(model);
  test::importSolids({kernel::makeCylinder({0, 0, 0}, 5, 10)}, model);
  geom3d::UserVertex* v = nullptr;
  for (auto* f : model.userModel().faces())
    if (!v) v = model.addFacePoint(*f, 0.008, 0.0005, 0.006);
  ASSERT_NE(v, nullptr);
  // And one splitting the top circle, a closed curve with a single vertex, half way round.
  geom3d::UserVertex* onCircle = nullptr;
  for (auto* e : std::vector<geom3d::UserEdge*>(model.userModel().edges())) {
    auto* w = model.divideEdge(*e, -0.005, 0, 0.01);
    if (!w) continue;
    const auto p = model.vertexPosition(*w);
    if (std::hypot(p[0] + 0.005, p[1], p[2] - 0.01) < 1e-9) {
      onCircle = w;
      break;
    }
    ASSERT_TRUE(model.removeInsertedVertex(model.placedVertices().size() - 1));
  }
  ASSERT_NE(onCircle, nullptr);
  EXPECT_EQ(model.placedVertices().size(), 2u);
  const auto at = model.vertexPosition(*v);
  EXPECT_NEAR(std::hypot(at[0], at[1]), 0.005, 1e-9);
  EXPECT_NEAR(at[2], 0.006, 1e-9);
  ASSERT_EQ(model.mesh(3), 0);
  const geom3d::MicroNode* node = v->hyperEntities.front()->nodes.front();
  EXPECT_NEAR(node->x, at[0], 1e-12);
  EXPECT_TRUE(inRegionMesh(model, node));
  EXPECT_TRUE(inRegionMesh(model, onCircle->hyperEntities.front()->nodes.front()));
  EXPECT_NE(model.hyperModel().map().attribute<1>(v->hyperEntities.front()->cells.back()), nullptr);
  EXPECT_NEAR(meshVolume(model), std::numbers::pi * 25 * 10 * 1e-9, 0.01 * std::numbers::pi * 25 * 10 * 1e-9);
  EXPECT_TRUE(model.hyperModel().map().is_valid());
  checkNodeOwners(model);
}

TEST(InsertedVertices, AnEdgeVertexSplitsItsEdgeAndMeshesOnIt) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  geom3d::UserEdge* edge = edgeBetween(model, {0, 0, 0}, {0.01, 0, 0});
  ASSERT_NE(edge, nullptr);
  const std::size_t edges = model.userModel().edges().size();
  // Too near an end, or off the edge's span: refused.
  EXPECT_EQ(model.divideEdge(*edge, 1e-9, 0, 0), nullptr);
  EXPECT_EQ(model.divideEdge(*edge, 0.02, 0, 0), nullptr);
  geom3d::UserVertex* v = model.divideEdge(*edge, 0.0037, 0.001, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(model.userModel().edges().size(), edges + 1);
  EXPECT_NE(edgeBetween(model, {0, 0, 0}, {0.0037, 0, 0}), nullptr);
  EXPECT_NE(edgeBetween(model, {0.0037, 0, 0}, {0.01, 0, 0}), nullptr);
  EXPECT_TRUE(model.userModel().is_valid());

  ASSERT_EQ(model.mesh(3), 0);
  const geom3d::MicroNode* node = v->hyperEntities.front()->nodes.front();
  EXPECT_NEAR(node->x, 0.0037, 1e-12);
  EXPECT_TRUE(inRegionMesh(model, node));
  // Each part's nodes lie strictly inside its own span.
  for (auto* part : {edgeBetween(model, {0, 0, 0}, {0.0037, 0, 0}), edgeBetween(model, {0.0037, 0, 0}, {0.01, 0, 0})}) {
    ASSERT_NE(part, nullptr);
    double t0 = 0, t1 = 0;
    ASSERT_TRUE(model.edgeParameterRange(*part, t0, t1));
    const double lo = std::min(t0, t1) * 1e-3, hi = std::max(t0, t1) * 1e-3;
    for (const auto* n : part->hyperEntities.front()->nodes) {
      EXPECT_GT(n->x, lo);
      EXPECT_LT(n->x, hi);
    }
  }
  checkNodeOwners(model);
  EXPECT_NEAR(meshVolume(model), 10 * 20 * 30 * 1e-9, 1e-15);
}

TEST(InsertedVertices, MovingAndRemovingGiveBackTheModel) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  const test::MapCounts before = test::countsOf(model.userModel());
  geom3d::UserFace* top = faceAt(model, 2, 0.03);
  geom3d::UserEdge* edge = edgeBetween(model, {0, 0, 0}, {0.01, 0, 0});
  ASSERT_NE(top, nullptr);
  ASSERT_NE(edge, nullptr);
  ASSERT_NE(model.addFacePoint(*top, 0.004, 0.011, 0.03), nullptr);
  ASSERT_NE(model.divideEdge(*edge, 0.005, 0, 0), nullptr);
  // A face vertex moves onto its face; an edge vertex along its edge, not past its ends.
  EXPECT_TRUE(model.moveInsertedVertex(0, 0.006, 0.002, 0.04));
  EXPECT_NEAR(model.placedVertices()[0].x, 0.006, 1e-12);
  EXPECT_NEAR(model.placedVertices()[0].z, 0.03, 1e-12);
  EXPECT_FALSE(model.moveInsertedVertex(0, 0.02, 0.002, 0.03));
  EXPECT_TRUE(model.moveInsertedVertex(1, 0.008, 0.003, 0));
  EXPECT_NEAR(model.placedVertices()[1].x, 0.008, 1e-12);
  EXPECT_NEAR(model.placedVertices()[1].y, 0, 1e-12);
  EXPECT_FALSE(model.moveInsertedVertex(1, 0.012, 0, 0));
  EXPECT_FALSE(model.moveInsertedVertex(2, 0, 0, 0));
  ASSERT_EQ(model.mesh(3), 0);
  EXPECT_NEAR(model.placedVertices()[1].x, model.userModel().vertices().back()->hyperEntities.front()->nodes.front()->x, 1e-12);

  EXPECT_TRUE(model.removeInsertedVertex(1));
  EXPECT_TRUE(model.removeInsertedVertex(0));
  EXPECT_FALSE(model.removeInsertedVertex(0));
  EXPECT_TRUE(model.placedVertices().empty());
  EXPECT_EQ(test::countsOf(model.userModel()), before);
  EXPECT_TRUE(model.userModel().is_valid());
  ASSERT_EQ(model.mesh(3), 0);
  EXPECT_NEAR(meshVolume(model), 10 * 20 * 30 * 1e-9, 1e-15);
}

TEST(InsertedVertices, TheModelFileKeepsThem) {
  kv::test::TempFolder folder;
  const std::string path = (folder / "inserted.kv3d").string();
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_NE(model.addFacePoint(*faceAt(model, 2, 0.03), 0.004, 0.011, 0.03), nullptr);
  ASSERT_NE(model.divideEdge(*edgeBetween(model, {0, 0, 0}, {0.01, 0, 0}), 0.005, 0, 0), nullptr);
  model.placedVertices()[0].vertex->label = "tip";
  std::string message;
  ASSERT_TRUE(geom3d::saveModelFile(model, path, &message)) << message;

  Model read;
  installMeshers(read);
  ASSERT_TRUE(geom3d::loadModelFile(path, read, &message)) << message;
  ASSERT_EQ(read.placedVertices().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& a = model.placedVertices()[i];
    const auto& b = read.placedVertices()[i];
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.vertex->index, a.vertex->index);
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    EXPECT_EQ(b.z, a.z);
  }
  EXPECT_EQ(read.placedVertices()[0].vertex->label, "tip");

  // A damaged list is refused with a message and leaves the model empty: the edge vertex's
  // kind (last entry, before the enclosing box's 12 bytes and the end markers) out of range or
  // turned into a face's, its vertex index beyond the vertices, the face vertex's kind turned
  // into an edge's.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 80u);
  const std::size_t n = bytes.size();
  struct Damage {
    std::size_t at;
    std::int32_t value;
  };
  // Where the list ends, before the mesh section of an unmeshed model (a flag and a marker).
  const std::size_t list = n - 12 - 5;
  for (const Damage& k : {Damage{list - 8, 3}, Damage{list - 8, 2}, Damage{list - 12, 100000}, Damage{list - 40, 1}}) {
    std::string damaged = bytes;
    std::memcpy(damaged.data() + k.at, &k.value, sizeof k.value);
    const std::string bad = (folder / "damaged.kv3d").string();
    {
      std::ofstream out(bad, std::ios::binary | std::ios::trunc);
      out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
    }
    Model broken;
    std::string why;
    EXPECT_FALSE(geom3d::loadModelFile(bad, broken, &why)) << "byte " << k.at;
    EXPECT_NE(why.find("inserted vert"), std::string::npos) << why;
    EXPECT_TRUE(broken.placedVertices().empty());
    EXPECT_TRUE(broken.userModel().vertices().empty());
  }
  ASSERT_EQ(read.mesh(3), 0);
  ASSERT_EQ(model.mesh(3), 0);
  EXPECT_EQ(read.microNodeCount(), model.microNodeCount());
  EXPECT_TRUE(inRegionMesh(read, read.placedVertices()[0].vertex->hyperEntities.front()->nodes.front()));
}

}  // namespace
}  // namespace kv::mesh3d
