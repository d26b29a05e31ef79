// The mesh of a model is the same in every process that makes it: two processes of their own
// mesh the same models and write the node and element arrays, which compare bytewise with
// each other and with the mesh made here after other meshing; and the fingerprint tells
// meshes apart.

#include "geom3d/import/tests/step_fixtures.h"
#include "mesh3d/mesh_arrays.h"
#include "mesh3d/region_mesher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sched.h>
#include <unistd.h>

namespace kv::mesh3d {
namespace {

using geom3d::Model;
namespace test = geom3d::test;

constexpr int kModels = 4;

// 0: a plate capacitor in a box of air; 1: the same plates in the model's enclosing box;
// 2: a sphere in a box; 3: a cube meshed fine enough for the kit's volume program.
void makeModel(int which, Model& model) {
  installMeshers(model);
  switch (which) {
    case 0:
      test::importSolids({test::box(-20, -20, -10, 40, 40, 20), test::box(-10, -10, -2, 20, 20, 1),
                          test::box(-10, -10, 1, 20, 20, 1)},
                         model);
      break;
    case 1:
      test::importSolids({test::box(-10, -10, -2, 20, 20, 1), test::box(-10, -10, 1, 20, 20, 1)}, model);
      model.addTank(0.5);
      break;
    case 2: test::importSolids({test::box(-30, -30, -30, 60, 60, 60), kernel::makeSphere({0, 0, 0}, 10)}, model); break;
    default:
      test::importSolids({test::box(0, 0, 0, 10, 10, 10)}, model);
      for (auto* v : model.userModel().vertices()) v->setSpacing(0.0006, true);
      break;
  }
  model.clearMesh();
}

std::string bytesOf(const MeshArrays& a) {
  std::string out;
  out.append(reinterpret_cast<const char*>(a.nodes.data()), a.nodes.size() * sizeof(double));
  out.append(reinterpret_cast<const char*>(a.elements.data()), a.elements.size() * sizeof(std::int64_t));
  return out;
}

int firstCore() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) return c;
  return 0;
}

std::string meshHere(int which) {
  Model model;
  makeModel(which, model);
  if (model.mesh(3) != 0) return {};
  return bytesOf(meshArraysOf(model));
}

// Run by the test below in a process of its own.
TEST(MeshDeterminism, ChildWritesTheMeshOfAModel) {
  const char* out = std::getenv("KV_MESH_ARRAYS_OUT");
  const char* which = std::getenv("KV_MESH_ARRAYS_MODEL");
  if (out == nullptr || which == nullptr) GTEST_SKIP() << "the child of TheSameModelGivesTheSameMeshInEveryProcess";
  const std::string bytes = meshHere(std::atoi(which));
  ASSERT_FALSE(bytes.empty());
  std::ofstream(out, std::ios::binary) << bytes;
}

TEST(MeshDeterminism, TheSameModelGivesTheSameMeshInEveryProcess) {
  if (std::getenv("KV_MESH_ARRAYS_OUT") != nullptr) GTEST_SKIP();
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  ASSERT_FALSE(error);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv-mesh-arrays-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto child = [&](int which, int run) {
    const std::filesystem::path out = folder / (std::to_string(which) + "-" + std::to_string(run) + ".bin");
    // The second child's environment is longer and its allocator set otherwise, so its stack
    // and heap lie elsewhere, and it runs on one core (every thread pool one thread wide).
    const std::string command =
        "KV_MESH_ARRAYS_OUT='" + out.string() + "' KV_MESH_ARRAYS_MODEL=" + std::to_string(which) +
        (run == 1 ? " KV_MESH_ARRAYS_PAD=" + std::string(4000, 'x') +
                        " GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=33554432 taskset -c " +
                        std::to_string(firstCore())
                  : std::string()) +
        " '" + self.string() + "' --gtest_filter=MeshDeterminism.ChildWritesTheMeshOfAModel > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command.substr(0, 200);
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (int which = 0; which < kModels; ++which) {
    SCOPED_TRACE(which);
    const std::string first = child(which, 0), second = child(which, 1);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "two processes made different meshes (" << first.size() << " and " << second.size()
                                 << " bytes)";
    // Here, after the other models were meshed in this process.
    const std::string here = meshHere((which + 1) % kModels).empty() ? std::string() : meshHere(which);
    EXPECT_TRUE(here == first) << "the mesh made after other meshing differs (" << here.size() << " and " << first.size()
                               << " bytes)";
  }
  std::filesystem::remove_all(folder, error);
}

TEST(MeshDeterminism, TheFingerprintTellsMeshesApart) {
  Model a, b;
  makeModel(0, a);
  makeModel(0, b);
  ASSERT_EQ(a.mesh(3), 0);
  ASSERT_EQ(b.mesh(3), 0);
  EXPECT_EQ(meshFingerprint(a), meshFingerprint(b));
  EXPECT_NE(meshFingerprint(a), 0u);
  // One node moved by a tenth of a micrometre.
  auto* region = b.hyperModel().entities<3>().back();
  ASSERT_FALSE(region->nodes.empty());
  const double x = region->nodes.front()->x;
  region->nodes.front()->x += 1e-7;
  EXPECT_NE(meshFingerprint(a), meshFingerprint(b));
  region->nodes.front()->x = x;
  ASSERT_EQ(meshFingerprint(a), meshFingerprint(b));
  // The same nodes, another tetrahedron order of two corners.
  auto c = region->mesh.cellsBegin();
  ASSERT_NE(c, region->mesh.cells_end());
  const auto v0 = c->vertex(0), v1 = c->vertex(1);
  c->set_vertex(0, v1);
  c->set_vertex(1, v0);
  EXPECT_NE(meshFingerprint(a), meshFingerprint(b));
}

}  // namespace
}  // namespace kv::mesh3d
