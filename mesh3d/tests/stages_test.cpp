// The meshing stages on imported solids: the edge stage's nodes and sizes, the face meshes'
// structure, the region meshes' tetrahedra, and the stage results when a kit run fails.

#include "mesh3d/tests/tet_volume.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "mesh3d/face_mesher.h"
#include "mesh3d/mesh_failures.h"
#include "mesh3d/meshkit/gmsh_surface.h"
#include "mesh3d/meshkit/meshkit.h"
#include "mesh3d/region_mesher.h"
#include "mesh3d/size_field.h"

#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "core/progress/progressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace kv::mesh3d {
namespace {

using geom3d::Model;
namespace test = geom3d::test;

using tetcheck::tetVolume;

/// Checks a face mesh: each boundary segment a directed edge of exactly one triangle, every
/// other edge twinned, the Euler characteristic V - E + F = 2 - loops (a disc for one loop).
void checkFaceMesh(geom3d::HyperEntityN<2>& face) {
  auto& mesh = face.mesh;
  std::map<std::pair<const void*, const void*>, int> directed;
  std::set<const void*> vertices;
  std::size_t triangles = 0;
  for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f) {
    const bool outer = f->vertex(2)->index < 0;
    for (int k = 0; k < 3; ++k) {
      auto a = f->vertex(k), b = f->vertex((k + 1) % 3);
      if (a->index < 0 || b->index < 0) continue;
      ++directed[{&*a, &*b}];
      vertices.insert(&*a);
      vertices.insert(&*b);
    }
    if (!outer) ++triangles;
    // Neighbour links are mutual.
    for (int k = 0; k < 3; ++k) {
      auto n = f->neighbor(k);
      ASSERT_NE(n, geom3d::Tds2::Face_handle());
      bool back = false;
      for (int j = 0; j < 3; ++j) back = back || n->neighbor(j) == f;
      EXPECT_TRUE(back);
    }
  }
  std::size_t edges = 0;
  for (const auto& [e, count] : directed) {
    EXPECT_EQ(count, 1) << "a directed edge used twice";
    EXPECT_EQ(directed.count({e.second, e.first}), 1u) << "an edge without its twin";
    ++edges;
  }
  const long loops = static_cast<long>(mesh.outerVertices.size());
  // Outer faces add the reverse of every boundary segment, so every edge counts twice.
  const long V = static_cast<long>(vertices.size()), E = static_cast<long>(edges / 2), F = static_cast<long>(triangles);
  EXPECT_EQ(V - E + F, 2 - loops) << "face " << face.index;
}

struct RegionStats {
  std::size_t shells = 0;
  std::size_t tets = 0;
  double volume = 0;
  double minVolume = 1e300;
};

RegionStats checkRegionMesh(geom3d::HyperEntityN<3>& region) {
  RegionStats s;
  auto& mesh = region.mesh;
  EXPECT_EQ(mesh.dimension(), 3);
  s.shells = mesh.outerVertices.size();
  for (std::size_t k = 0; k < mesh.outerVertices.size(); ++k) EXPECT_EQ(mesh.outerVertices[k]->index, -1 - static_cast<int>(k));
  // One finite vertex per node: a node on an edge or corner that several faces share is one
  // vertex of the region, numbered 0 to n - 1.
  std::set<const geom3d::MicroNode*> nodes;
  std::set<std::int32_t> indices;
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0) {
      EXPECT_TRUE(nodes.insert(v->node).second) << "a node with two vertices";
      indices.insert(v->index);
    }
  EXPECT_EQ(indices.size(), nodes.size());
  if (!indices.empty()) {
    EXPECT_EQ(*indices.rbegin(), static_cast<std::int32_t>(nodes.size()) - 1);
  }
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    for (int k = 0; k < 4; ++k) {
      auto n = c->neighbor(k);
      EXPECT_NE(n, geom3d::Tds3::Cell_handle()) << "an open facet";
      if (n == geom3d::Tds3::Cell_handle()) continue;
      bool back = false;
      for (int j = 0; j < 4; ++j) back = back || n->neighbor(j) == c;
      EXPECT_TRUE(back);
    }
    if (c->vertex(3)->index < 0) continue;
    const double v = tetVolume(c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node);
    ++s.tets;
    s.volume += v;
    s.minVolume = std::min(s.minVolume, v);
  }
  return s;
}

TEST(MeshStages, BoxThroughEveryStage) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  EXPECT_EQ(model.stage(), 3);
  // The edge stage: no spacing on, so every vertex takes min(0.1 of the largest side, its
  // edges, the nearest vertex) = 3 mm, written back with the off sign.
  for (const auto* v : model.userModel().vertices()) {
    EXPECT_FALSE(v->hasSpacing());
    EXPECT_NEAR(v->spacing(), 0.003, 1e-9);  // the kernel's box carries its tolerance
  }
  // Straight edges of equal end sizes: n (n + 1) = L^2 / s^2 gives the inner node count.
  for (auto* e : model.hyperModel().entities<1>()) {
    const double L = geom3d::edgeLength(*static_cast<geom3d::UserEdge*>(e->owner));
    const double r = L / 0.003;
    const auto n = static_cast<std::size_t>((std::sqrt(4 * r * r + 1) - 1) / 2);
    EXPECT_EQ(e->nodes.size(), n) << "edge of length " << L;
    for (std::size_t i = 0; i < e->nodes.size(); ++i) EXPECT_EQ(e->nodes[i]->index, i);
  }
  for (auto* f : model.hyperModel().entities<2>()) checkFaceMesh(*f);
  double volume = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    const RegionStats s = checkRegionMesh(*r);
    EXPECT_EQ(s.shells, 1u);
    EXPECT_GT(s.tets, 100u);
    EXPECT_GT(s.minVolume, 0.0);
    volume += s.volume;
  }
  EXPECT_NEAR(volume, 10 * 20 * 30 * 1e-9, 1e-9 * 1e-9 * 6000);
  // After renumbering every node's index is its place in its owner's list.
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < model.hyperModel().entityCount(k); ++i) {
      const auto* h = model.hyperModel().entity(k, i);
      for (std::size_t j = 0; j < h->nodes.size(); ++j) {
        EXPECT_EQ(h->nodes[j]->index, j);
        EXPECT_EQ(h->nodes[j]->owner, h);
      }
    }
  // A model at stage 3 asked for stage 1 does nothing.
  EXPECT_EQ(model.mesh(1), 0);
  EXPECT_EQ(model.stage(), 3);
}

TEST(MeshStages, TouchingBoxesShareTheirBoundaryNodes) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  ASSERT_EQ(model.hyperModel().entities<3>().size(), 2u);
  std::vector<std::set<const geom3d::MicroNode*>> nodesOf(2);
  double volume = 0;
  for (std::size_t r = 0; r < 2; ++r) {
    auto* region = model.hyperModel().entities<3>()[r];
    const RegionStats s = checkRegionMesh(*region);
    EXPECT_GT(s.minVolume, 0.0);
    volume += s.volume;
    for (auto v = region->mesh.vertices_begin(); v != region->mesh.vertices_end(); ++v)
      if (v->index >= 0) nodesOf[r].insert(v->node);
  }
  EXPECT_NEAR(volume, 2000 * 1e-9, 1e-15);
  // The common face's nodes (x = 10 mm) are the same nodes in both regions.
  std::size_t onWall = 0;
  for (const auto* n : nodesOf[0])
    if (std::abs(n->x - 0.01) < 1e-12) {
      ++onWall;
      EXPECT_TRUE(nodesOf[1].count(n));
    }
  EXPECT_GT(onWall, 20u);
  // The common face's triangles hold one outer cell of each region, in opposite orders.
  std::size_t shared = 0;
  for (auto* f : model.hyperModel().entities<2>())
    for (auto t = f->mesh.faces_begin(); t != f->mesh.faces_end(); ++t) {
      if (t->vertex(2)->index < 0 || t->cells[0] == geom3d::Tds3::Cell_handle() || t->cells[1] == geom3d::Tds3::Cell_handle()) continue;
      ++shared;
      std::set<const void*> a, b;
      for (int k = 0; k < 3; ++k) {
        a.insert(t->cells[0]->vertex(k)->node);
        b.insert(t->cells[1]->vertex(k)->node);
      }
      EXPECT_EQ(a, b);
    }
  EXPECT_GT(shared, 10u);
}

/// Collects the error texts reported while it lives.
struct ErrorLog {
  std::vector<std::string> errors;
  lib::MessageSinks old;
  ErrorLog() {
    lib::MessageSinks sinks;
    sinks.error = [this](const std::string& t) { errors.push_back(t); };
    old = lib::SetMessageSinks(sinks);
  }
  ~ErrorLog() { lib::SetMessageSinks(old); }
};

TEST(MeshStages, SphereInABox) {
  // A sphere of radius 5 mm inside a 20 mm box: two regions, the box's with a cavity; the
  // sphere's face is closed on itself (a seam between its poles).
  Model model;
  installMeshers(model);
  // The regions as the volume stage leaves them, before the subdivision cuts the box's.
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  // Spacing 0.5 mm at the sphere's poles: a chord of h on a radius R loses about 3 h^2 / 8 R^2
  // of the volume, 0.4 % here.
  // The box's corners take 4 mm, so its region stays coarse away from the sphere.
  for (auto* v : model.userModel().vertices()) {
    const auto p = v->kernelObject()->point();
    v->setSpacing(std::abs(std::hypot(p.x, p.y, p.z) - 5) < 1e-6 ? 0.0005 : 0.004, true);
  }
  model.clearMesh();
  ErrorLog log;
  ASSERT_EQ(model.mesh(3), 0) << (log.errors.empty() ? "" : log.errors[0]);
  const double sphere = 4.0 / 3 * std::numbers::pi * 125e-9;
  std::vector<double> volumes;
  for (auto* f : model.hyperModel().entities<2>()) checkFaceMesh(*f);
  std::vector<std::size_t> shells;
  for (auto* r : model.hyperModel().entities<3>()) {
    const RegionStats s = checkRegionMesh(*r);
    EXPECT_GT(s.minVolume, 0.0);
    volumes.push_back(s.volume);
    shells.push_back(s.shells);
  }
  ASSERT_EQ(volumes.size(), 2u);
  // The box's region is bounded by its own shell and the sphere's (outer vertices -1, -2).
  std::sort(shells.begin(), shells.end());
  EXPECT_EQ(shells, (std::vector<std::size_t>{1, 2}));
  std::sort(volumes.begin(), volumes.end());
  // The polyhedral sphere lies within 0.5 % of the sphere; both regions fill the box exactly.
  EXPECT_NEAR(volumes[0], sphere, 0.005 * sphere);
  EXPECT_NEAR(volumes[0] + volumes[1], 8000e-9, 1e-15);
}

TEST(MeshStages, BoxesInsideABoxMeshEveryFace) {
  // The inner boxes' faces are met from the side of the region around them first: their
  // boundary loops are walked against the edges' own order.
  for (double thickness : {5.0, 1.0}) {
    Model model;
    installMeshers(model);
    model.stages.regionPass = nullptr;
    test::importSolids({test::box(-30, -30, -15, 60, 60, 30), test::box(-10, -10, 1, 20, 20, thickness),
                        test::box(-10, -10, -1 - thickness, 20, 20, thickness)},
                       model);
    for (auto* v : model.userModel().vertices()) v->setSpacing(0.002, true);
    model.clearMesh();
    ErrorLog log;
    ASSERT_EQ(model.mesh(3), 0) << (log.errors.empty() ? "" : log.errors[0]);
    for (auto* f : model.hyperModel().entities<2>()) checkFaceMesh(*f);
    double volume = 0;
    for (auto* r : model.hyperModel().entities<3>()) volume += checkRegionMesh(*r).volume;
    EXPECT_NEAR(volume, 60 * 60 * 30 * 1e-9, 1e-15);
  }
}

TEST(MeshStages, VolumeProgramsLoadWhileTheFacesAreMeshedAndEndWithTheVolumes) {
  // A 10 mm cube at 0.5 mm: its faces' boundary segments promise some 4800 triangles, enough
  // for its region to go to a volume program, which is started by the face stage and taken by
  // the volume stage; none outlives it.
  Model model;
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 10, 10)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.0005, true);
  model.clearMesh();
  // Nothing left running by an earlier test.
  meshkit::endVolumeStage();
  meshkit::SurfacePrograms::endWaiting();
  ErrorLog log;
  ASSERT_EQ(model.mesh(2), 0) << (log.errors.empty() ? "" : log.errors[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), 0) << "no volume program is running after the faces";
  ASSERT_EQ(model.mesh(3), 0) << (log.errors.empty() ? "" : log.errors[0]);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a volume program outlived the stage";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_NEAR(checkRegionMesh(*model.hyperModel().entities<3>().at(0)).volume, 1e-6, 1e-15);
}

TEST(MeshStages, BoxShapedBodiesInTheEnclosingBoxMeshEveryFace) {
  // The enclosing box made by the model around a cube, a plate and two plates of a capacitor.
  const std::vector<std::vector<std::shared_ptr<kernel::Solid>>> models = {
      {test::box(0, 0, 0, 10, 10, 10)},
      {test::box(0, 0, 0, 20, 20, 2)},
      {test::box(0, 0, 0, 20, 20, 1), test::box(0, 0, 3, 20, 20, 1)},
  };
  for (std::size_t k = 0; k < models.size(); ++k) {
    SCOPED_TRACE(k);
    Model model;
    installMeshers(model);
    test::importSolids(models[k], model);
    ASSERT_TRUE(model.addTank(0.5));
    model.clearMesh();
    ErrorLog log;
    ASSERT_EQ(model.mesh(3), 0) << (log.errors.empty() ? "" : log.errors[0]);
    EXPECT_TRUE(log.errors.empty());
    for (auto* f : model.hyperModel().entities<2>()) checkFaceMesh(*f);
    const auto b = model.boundingBox();
    double volume = 0;
    for (auto* r : model.hyperModel().entities<3>()) volume += checkRegionMesh(*r).volume;
    EXPECT_NEAR(volume, (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]), 1e-12);
  }
}

TEST(MeshStages, SphereFaceHasNoFlatTriangleAtItsPoles) {
  // A sphere of 30 mm inside a 200 mm box at a uniform 7.14 mm: the sphere's face closes on
  // itself at both poles, where the surface's parametrisation degenerates.
  Model model;
  installMeshers(model);
  test::importSolids({test::box(-100, -100, -100, 200, 200, 200), kernel::makeSphere({0, 0, 0}, 30)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.00713766, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(2), 0);
  double largest = 0;
  std::array<double, 3> where{};
  std::size_t triangles = 0;
  for (auto* f : model.hyperModel().entities<2>())
    for (auto t = f->mesh.faces_begin(); t != f->mesh.faces_end(); ++t) {
      if (t->vertex(0)->index < 0 || t->vertex(1)->index < 0 || t->vertex(2)->index < 0) continue;
      ++triangles;
      for (int k = 0; k < 3; ++k) {
        const auto* a = t->vertex(k)->node;
        const auto* b = t->vertex((k + 1) % 3)->node;
        const auto* c = t->vertex((k + 2) % 3)->node;
        const double u[3] = {b->x - a->x, b->y - a->y, b->z - a->z}, w[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
        const double cosine = (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) /
                              std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
        const double angle = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / std::numbers::pi;
        if (angle > largest) {
          largest = angle;
          where = {a->x, a->y, a->z};
        }
      }
    }
  EXPECT_GT(triangles, 300u);
  // Before, a triangle of 155 degrees lay at the south pole.
  EXPECT_LT(largest, 120.0) << "at " << where[0] << " " << where[1] << " " << where[2];
}

/// A face's mesh as the kit left it in the face mesher: its vertices' positions by their
/// numbers, its triangles by their vertices' numbers, in the mesher's order.
struct FaceMeshShape {
  std::vector<std::array<double, 4>> vertices;
  std::vector<std::array<int, 3>> triangles;
  bool operator==(const FaceMeshShape&) const = default;
};

FaceMeshShape shapeOf(mesh2d::FaceMesher& fm) {
  FaceMeshShape s;
  for (auto v = fm.mesh().vertices_begin(); v != fm.mesh().vertices_end(); ++v)
    if (v->index >= 0) s.vertices.push_back({static_cast<double>(v->index), v->node->x, v->node->y, v->node->z});
  std::sort(s.vertices.begin(), s.vertices.end());
  for (auto f = fm.mesh().faces_begin(); f != fm.mesh().faces_end(); ++f)
    if (f->vertex(0)->index >= 0 && f->vertex(1)->index >= 0 && f->vertex(2)->index >= 0)
      s.triangles.push_back({f->vertex(0)->index, f->vertex(1)->index, f->vertex(2)->index});
  return s;
}

/// A face of the model meshed here (no programs) or in one of the programs, and its shape.
FaceMeshShape meshedShape(Model& model, geom3d::UserFace& face, meshkit::SurfacePrograms* programs) {
  mesh2d::FaceMesher fm(model, face);
  fm.collectBoundary();
  fm.setPrograms(programs);
  EXPECT_TRUE(fm.generate() && fm.readBack()) << fm.failure();
  return shapeOf(fm);
}

/// The sphere in the box of the stage tests with its edges meshed at a uniform spacing (metres).
void sphereInBoxEdges(Model& model, double spacing) {
  installMeshers(model);
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(spacing, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(1), 0);
}

TEST(FaceStage, AFaceMeshedInASurfaceProgramIsTheOneMeshedHereFreshOrAfterOthers) {
  const std::filesystem::path program = meshkit::surfaceProgram();
  ASSERT_FALSE(program.empty()) << "kv-surfmesh is built beside the tests";
  Model model;
  sphereInBoxEdges(model, 0.0015);
  const auto& faces = model.userModel().faces();
  ASSERT_EQ(faces.size(), 7u);
  auto meshed = [&](geom3d::UserFace& face, meshkit::SurfacePrograms* programs) { return meshedShape(model, face, programs); };
  std::vector<FaceMeshShape> here;
  for (auto* f : faces) here.push_back(meshed(*f, nullptr));
  // One program meshes every face, in order and then in the reverse order, each after others;
  // a program of its own meshes each face first.
  meshkit::SurfacePrograms one(program, 1);
  for (std::size_t k = 0; k < 2 * faces.size(); ++k) {
    const std::size_t i = k < faces.size() ? k : 2 * faces.size() - 1 - k;
    SCOPED_TRACE("face " + std::to_string(i) + (k < faces.size() ? "" : " again"));
    const FaceMeshShape apart = meshed(*faces[i], &one);
    EXPECT_GT(apart.triangles.size(), 20u);
    EXPECT_TRUE(apart == here[i]) << apart.triangles.size() << " triangles against " << here[i].triangles.size();
  }
  for (std::size_t i = 0; i < faces.size(); i += 3) {
    meshkit::SurfacePrograms fresh(program, 1);
    EXPECT_TRUE(meshed(*faces[i], &fresh) == here[i]) << "face " << i << " in a fresh program";
  }
}

// A program answers a finished face before it takes Gmsh's model down, and a refused job
// after; either way each job gets exactly one answer, so the next face is the one meshed here.
TEST(FaceStage, ASurfaceProgramAnswersEachRefusedJobOnceAndMeshesTheNextFace) {
  const std::filesystem::path program = meshkit::surfaceProgram();
  ASSERT_FALSE(program.empty()) << "kv-surfmesh is built beside the tests";
  Model model;
  sphereInBoxEdges(model, 0.004);
  geom3d::UserFace& face = *model.userModel().faces()[2];
  auto meshed = [&](meshkit::SurfacePrograms* programs) { return meshedShape(model, face, programs); };
  const FaceMeshShape here = meshed(nullptr);
  const std::string bytes = face.kernelObject()->nativeShapeBytes();
  struct Case {
    const char* name;
    std::vector<char> shape;
    const char* why;
  };
  const Case cases[] = {
      // Refused before Gmsh is asked.
      {"bytes that are no face", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'a', 'c', 'e'}, "cannot read the kernel's face"},
      // Refused with the face in Gmsh's model: the point lies a metre away from it.
      {"a point on none of its edges", std::vector<char>(bytes.begin(), bytes.end()), "lies on no edge"},
  };
  meshkit::SurfacePrograms one(program, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meshkit::SurfaceJob job;
    job.maxSize = 0.004;
    job.points = {{1, 1, 1}};
    job.boundary = {1};
    job.shape = c.shape;
    meshkit::SurfaceResult result;
    std::string why;
    ASSERT_TRUE(one.mesh(job, result, why)) << why;
    EXPECT_EQ(result.code, meshkit::kBadInput);
    EXPECT_NE(result.error.find(c.why), std::string::npos) << result.error;
    EXPECT_TRUE(result.tags.empty() && result.triNodes.empty());
    EXPECT_TRUE(meshed(&one) == here) << "the face after the refused job";
  }
}

/// Whether the process has ended (a zombie until it is waited for).
bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

/// The live surface programs among this process's children, by process id.
std::set<int> surfaceChildrenNow() {
  std::set<int> found;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    for (int pid = 0; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "kv-surfmesh" && !ended(pid)) found.insert(pid);
    }
  }
  return found;
}

/// The live surface programs once there are as many as expected, or after 10 s: a program
/// just started carries this process's name until its exec, and one just ended is a zombie
/// until it is waited for, so a machine under load can show either for a moment.
std::set<int> surfaceChildren(std::size_t expected = 2) {
  std::set<int> found = surfaceChildrenNow();
  for (int i = 0; i < 1000 && found.size() != expected; ++i) {
    ::usleep(10000);
    found = surfaceChildrenNow();
  }
  return found;
}

TEST(FaceStage, ProgramsKeptByAStageServeTheNextOneAndThoseThatEndedWhileWaitingAreReplaced) {
  const std::filesystem::path program = meshkit::surfaceProgram();
  ASSERT_FALSE(program.empty()) << "kv-surfmesh is built beside the tests";
  Model model;
  sphereInBoxEdges(model, 0.002);
  geom3d::UserFace& face = *model.userModel().faces()[1];
  auto meshed = [&](meshkit::SurfacePrograms* programs) { return meshedShape(model, face, programs); };
  const FaceMeshShape here = meshed(nullptr);
  meshkit::SurfacePrograms::endWaiting();  // none kept by an earlier test
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the waiting programs killed" : "the waiting programs alive");
    // The case before left its stage's two programs waiting; this one's first stage takes them.
    std::set<int> first;
    {
      meshkit::SurfacePrograms stage(program, 2, true);
      EXPECT_TRUE(meshed(&stage) == here);
      first = surfaceChildren();
      EXPECT_EQ(first.size(), 2u);
    }
    EXPECT_EQ(meshkit::SurfacePrograms::waitingCount(), 2u);
    EXPECT_EQ(surfaceChildren(), first) << "the programs wait rather than end";
    if (killed) {
      for (int pid : first) ::kill(pid, SIGKILL);
      for (int pid : first)
        for (int i = 0; i < 500 && !ended(pid); ++i) ::usleep(10000);
    }
    meshkit::SurfacePrograms next(program, 2, true);
    EXPECT_EQ(meshkit::SurfacePrograms::waitingCount(), 0u);
    const std::set<int> second = surfaceChildren();
    EXPECT_EQ(second.size(), 2u);
    if (killed) {
      for (int pid : first) EXPECT_EQ(second.count(pid), 0u) << "an ended program handed a job";
    } else {
      EXPECT_EQ(second, first) << "the next stage started programs of its own";
    }
    EXPECT_TRUE(meshed(&next) == here);
  }
}

TEST(FaceStage, ASurfaceProgramThatDiesOrAnswersGarbageFailsTheFaceByNameAndWhy) {
  Model model;
  sphereInBoxEdges(model, 0.004);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kv-surfmesh-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Each stand-in reads the start of its job, then does what its case says.
  struct Case {
    const char* name;
    const char* script;
    const char* why;
  };
  const Case cases[] = {
      {"crashes", "head -c 4 >/dev/null; kill -SEGV $$", "the surface program died (signal 11)"},
      {"exits", "head -c 4 >/dev/null; exit 3", "the surface program ended (status 3) without a readable answer"},
      {"answers garbage", "head -c 4 >/dev/null; printf 'not an answer'; exec sleep 60", "the surface program gave no readable answer"},
      {"is missing", nullptr, "the surface program did not start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path program = folder / (c.script ? std::string("stand-in-") + std::to_string(&c - cases) : "missing");
    if (c.script) {
      std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
      std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    meshkit::SurfacePrograms programs(program, 1);
    mesh2d::FaceMesher fm(model, *model.userModel().faces()[2]);
    fm.collectBoundary();
    fm.setPrograms(&programs);
    EXPECT_FALSE(fm.generate());
    EXPECT_EQ(fm.failure().rfind("face " + std::to_string(model.userModel().faces()[2]->index), 0), 0u) << fm.failure();
    EXPECT_NE(fm.failure().find(c.why), std::string::npos) << fm.failure();
  }
  std::filesystem::remove_all(folder);
}

/// Counts the reports of a meshing and cancels at the given step (0: never), from whichever
/// thread makes it.
class CountingProgress final : public lib::Progressor {
public:
  explicit CountingProgress(int cancelAt) : cancelAt_(cancelAt) {}
  void SetStepCount(std::uint64_t total) override {
    std::lock_guard lock(m_);
    totals.push_back(total);
  }
  void Step() override {
    std::lock_guard lock(m_);
    if (++steps == cancelAt_) throw lib::Exception::Cancelled();
  }
  void SetFraction(double) override {}
  void SetText(const std::string& text) override {
    std::lock_guard lock(m_);
    texts.push_back(text);
  }
  int steps = 0;
  std::vector<std::uint64_t> totals;
  std::vector<std::string> texts;

private:
  std::mutex m_;
  int cancelAt_;
};

TEST(MeshStages, ProgressStepsEveryFaceAndRegionAndACancelLeavesNoMesh) {
  auto twoBoxes = [](Model& model) {
    installMeshers(model);
    test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)}, model);
    for (auto* v : model.userModel().vertices()) v->setSpacing(0.004, true);
    model.clearMesh();
  };
  Model reference;
  twoBoxes(reference);
  CountingProgress all(0);
  ASSERT_EQ(reference.mesh(3, &all), 0);
  const std::size_t faces = reference.userModel().faces().size(), regions = 2;
  EXPECT_EQ(all.texts, (std::vector<std::string>{"Meshing the edges", "Meshing the faces", "Meshing the regions"}));
  EXPECT_EQ(all.totals, (std::vector<std::uint64_t>{faces, regions}));
  EXPECT_EQ(all.steps, static_cast<int>(faces + regions));
  EXPECT_EQ(reference.meshProgress(), nullptr);

  // Cancelled in the face stage and in the region stage: the exception passes on, no mesh is
  // left, and meshing again gives the mesh of an undisturbed run.
  for (const int at : {2, static_cast<int>(faces) + 1}) {
    SCOPED_TRACE(at);
    Model model;
    twoBoxes(model);
    CountingProgress cancelling(at);
    try {
      model.mesh(3, &cancelling);
      ADD_FAILURE() << "no cancel";
    } catch (const lib::Exception& e) {
      EXPECT_TRUE(e.IsCancel());
    }
    EXPECT_EQ(model.stage(), -1);
    EXPECT_EQ(model.microNodeCount(), 0u);
    EXPECT_EQ(model.meshProgress(), nullptr);
    ASSERT_EQ(model.mesh(3), 0);
    EXPECT_EQ(model.microNodeCount(), reference.microNodeCount());
    EXPECT_EQ(model.elementCount(), reference.elementCount());
  }
}

TEST(MeshStages, ARegionTheKitCannotMeshFailsTheVolumeStageByName) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)}, model);
  ASSERT_EQ(model.mesh(2), 0);
  // Take the triangles off one face that only the first region has: its boundary is open.
  auto& map = model.hyperModel().map();
  auto* first = model.hyperModel().entities<3>()[0];
  geom3d::HyperEntityN<2>* open = nullptr;
  for (auto* f : model.hyperModel().entities<2>())
    if (f->regionOnSide(map, 1) == first && f->regionOnSide(map, -1) == nullptr) open = f;
    else if (f->regionOnSide(map, -1) == first && f->regionOnSide(map, 1) == nullptr) open = f;
  ASSERT_NE(open, nullptr);
  open->mesh.clear();
  ErrorLog log;
  EXPECT_EQ(model.mesh(3), 3);
  EXPECT_EQ(model.stage(), 2);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].rfind("region 0", 0), 0u) << log.errors[0];
  // The reason is kept for the message the window or the solve shows.
  EXPECT_EQ(withMeshFailures("The regions could not be meshed.", model), "The regions could not be meshed.\n" + log.errors[0]);
  // The other region is meshed.
  EXPECT_GT(model.hyperModel().entities<3>()[1]->mesh.number_of_cells(), 100u);
  EXPECT_EQ(first->mesh.number_of_cells(), 0u);
}

TEST(MeshStages, AVolumeStageRetriedAfterAFailedRegionStartsClean) {
  Model model;
  installMeshers(model);
  // Without the renumbering a node list the mesh does not use shows in its indices.
  model.stages.renumber = nullptr;
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10)}, model);
  ASSERT_EQ(model.mesh(2), 0);
  auto& map = model.hyperModel().map();
  auto* first = model.hyperModel().entities<3>()[0];
  for (auto* f : model.hyperModel().entities<2>())
    if ((f->regionOnSide(map, 1) == first) != (f->regionOnSide(map, -1) == first) &&
        (f->regionOnSide(map, 1) == nullptr || f->regionOnSide(map, -1) == nullptr)) {
      f->mesh.clear();
      break;
    }
  auto* good = model.hyperModel().entities<3>()[1];
  // The good region's own nodes are exactly those its tetrahedra use, numbered 0 to n-1.
  auto usedNodes = [&] {
    std::set<const geom3d::MicroNode*> used;
    for (auto c = good->mesh.cellsBegin(); c != good->mesh.cells_end(); ++c)
      for (int k = 0; k < 4; ++k)
        if (c->vertex(k)->node && c->vertex(k)->node->owner == good) used.insert(c->vertex(k)->node);
    return used;
  };
  ErrorLog log;
  std::size_t firstCount = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(model.mesh(3), 3);
    EXPECT_EQ(model.stage(), 2);
    const auto used = usedNodes();
    ASSERT_GT(used.size(), 0u);
    EXPECT_EQ(good->nodes.size(), used.size());
    for (std::size_t i = 0; i < good->nodes.size(); ++i) {
      EXPECT_EQ(good->nodes[i]->index, i);
      EXPECT_EQ(used.count(good->nodes[i]), 1u);
    }
    if (attempt == 0) firstCount = good->nodes.size();
    EXPECT_EQ(good->nodes.size(), firstCount);
    EXPECT_TRUE(first->nodes.empty());
    EXPECT_EQ(first->mesh.number_of_cells(), 0u);
  }
}

}  // namespace
}  // namespace kv::mesh3d

namespace kv::mesh3d {
namespace {

/// Off-diagonal entries of the L D L^T factor of the Laplacian of a graph, eliminated from
/// the highest index to the lowest (as the solver does).
std::size_t fillOf(std::size_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  mesh1d::SparseSymmetric a;
  a.resize(n);
  for (std::size_t i = 0; i < n; ++i) a.add(i, i, 1.0);
  for (const auto& [i, j] : edges) {
    a.add(n - 1 - i, n - 1 - i, 1.0);
    a.add(n - 1 - j, n - 1 - j, 1.0);
    a.add(n - 1 - i, n - 1 - j, -1.0);
  }
  std::vector<double> b(n, 1.0);
  a.solve(b);
  return a.offDiagonalCount();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> regionEdges(geom3d::HyperEntityN<3>& region) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> out;
  for (auto c = region.mesh.cellsBegin(); c != region.mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < i; ++j) {
        const auto* a = c->vertex(i)->node;
        const auto* b = c->vertex(j)->node;
        if (a->owner == &region && b->owner == &region) out.insert({std::min(a->index, b->index), std::max(a->index, b->index)});
      }
  }
  return {out.begin(), out.end()};
}

TEST(Renumbering, LowersTheFillOfARegionLaplacian) {
  Model model;
  installMeshers(model);
  model.stages.renumber = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 10, 10)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  auto* region = model.hyperModel().entities<3>()[0];
  const std::size_t n = region->nodes.size();
  ASSERT_GT(n, 50u);
  const std::size_t before = fillOf(n, regionEdges(*region));
  Mesher(model).renumberRegion(*region);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(region->nodes[i]->index, i);
  const std::size_t after = fillOf(n, regionEdges(*region));
  EXPECT_LT(after, before);
}

TEST(Renumbering, MinimumDegreeOrderOfSmallGraphs) {
  // A star: leaves (degree 1) are eliminated before the centre, which takes index 0.
  math::NodeOrderGraph star(4);
  for (std::uint64_t leaf : {1, 2, 3}) star.addEdge(0, leaf);
  EXPECT_EQ(reversedOrder(star), (std::vector<std::uint32_t>{0, 2, 1, 3}));
  // No links: index order, reversed.
  math::NodeOrderGraph none(3);
  EXPECT_EQ(reversedOrder(none), (std::vector<std::uint32_t>{2, 1, 0}));
}

TEST(EdgeStage, OneSpacingSpreadsThroughTheSizeField) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  auto* v0 = model.userModel().vertices()[0];
  v0->setSpacing(0.001, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(1), 0);
  EXPECT_TRUE(v0->hasSpacing());
  EXPECT_DOUBLE_EQ(v0->spacing(), 0.001);
  // One fixed size: the field is that size everywhere, so every other vertex gets at most it
  // (and at most five times its geometric bound of 3 mm).
  for (const auto* v : model.userModel().vertices()) {
    EXPECT_LE(v->spacing(), 0.001 + 1e-12);
    EXPECT_EQ(v->hyperEntities.front()->nodes.front()->size, v->spacing());
  }
}

TEST(EdgeStage, ArcEndsAreCutToAQuarterTurn) {
  // A cylinder of radius 5 mm: its circular edges start and end at one vertex; with that
  // vertex's spacing set above the radius, both end sizes become pi/4 R, so the circle gets
  // n (n + 1) = (2 pi R)^2 / (pi R / 4)^2 = 64: n = 7 inner nodes.
  Model model;
  installMeshers(model);
  test::importSolids({kernel::makeCylinder({0, 0, 0}, 5, 3)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.02, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(1), 0);
  std::size_t circles = 0;
  for (auto* e : model.hyperModel().entities<1>()) {
    const double L = geom3d::edgeLength(*static_cast<geom3d::UserEdge*>(e->owner));
    if (std::abs(L - 2 * std::numbers::pi * 0.005) > 1e-9) continue;
    ++circles;
    EXPECT_EQ(e->nodes.size(), 7u);
    for (const auto* n : e->nodes) {
      EXPECT_NEAR(std::hypot(n->x, n->y), 0.005, 1e-9);
      EXPECT_NEAR(n->size, std::numbers::pi / 4 * 0.005, 1e-9);
    }
  }
  EXPECT_EQ(circles, 2u);
}

}  // namespace
}  // namespace kv::mesh3d

namespace kv::mesh3d {
namespace {

TEST(Renumbering, HyperVerticesAreReorderedAsAPermutation) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  const auto& vertices = model.hyperModel().entities<0>();
  ASSERT_EQ(vertices.size(), 8u);
  std::set<const geom3d::HyperEntity*> seen;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_EQ(vertices[i]->index, static_cast<std::int32_t>(i));
    seen.insert(vertices[i]);
    // The vertex's node and its owning user vertex are untouched.
    ASSERT_EQ(vertices[i]->nodes.size(), 1u);
    EXPECT_EQ(vertices[i]->nodes[0]->owner, vertices[i]);
  }
  EXPECT_EQ(seen.size(), 8u);
}


TEST(MeshStages, TheReadBackLinksEveryFacetOnceAndFindsAnOpenOne) {
  Model model;
  installMeshers(model);
  model.stages.regionPass = nullptr;
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  auto& mesh = model.hyperModel().entities<3>()[0]->mesh;
  using Cell = geom3d::Tds3::Cell_handle;
  std::vector<Cell> cells(mesh.number_of_cells());
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) cells.at(static_cast<std::size_t>(c->index)) = c;
  // The facets the read-back links: 3 of an outer cell, all four of a tetrahedron.
  const auto firstFace = [](const Cell& c) { return c->vertex(3)->index < 0 ? 3 : 0; };
  std::vector<Cell> linked;
  for (const Cell& c : cells)
    for (int k = firstFace(c); k < 4; ++k) {
      linked.push_back(c->neighbor(k));
      c->set_neighbor(k, Cell());
    }
  ASSERT_TRUE(RegionMesher::linkCells(cells, mesh.number_of_vertices() - mesh.outerVertices.size()));
  std::size_t i = 0;
  for (const Cell& c : cells)
    for (int k = firstFace(c); k < 4; ++k) ASSERT_EQ(c->neighbor(k), linked[i++]) << "cell " << c->index << " facet " << k;
  // Without one tetrahedron its neighbours' facets towards it stay open.
  std::vector<Cell> missing(cells);
  missing.pop_back();
  EXPECT_FALSE(RegionMesher::linkCells(missing, mesh.number_of_vertices() - mesh.outerVertices.size()));
}

}  // namespace
}  // namespace kv::mesh3d
