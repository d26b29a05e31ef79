// A model read back from its 3D model file meshes as the model that was written: concentric
// spheres (curved faces with a seam and two poles each), node for node. A meshed model's file
// keeps its mesh: read back, it holds the very mesh without meshing again; a damaged mesh
// section costs the mesh only, and a model changed since its meshing stores none.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/mesh_arrays.h"
#include "mesh3d/region_mesher.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace kv::mesh3d {
namespace {

using geom3d::Model;
namespace test = geom3d::test;

/// The node count of every hyper entity, by dimension.
std::vector<std::vector<std::size_t>> nodeCounts(Model& model) {
  std::vector<std::vector<std::size_t>> out(3);
  for (int d = 0; d < 3; ++d)
    for (std::size_t i = 0; i < model.hyperModel().entityCount(d); ++i)
      out[static_cast<std::size_t>(d)].push_back(model.hyperModel().entity(d, i)->nodes.size());
  return out;
}

/// Concentric spheres meshed at spacing h at the inner sphere, 3 h at the outer.
void meshSpheres(Model& model, double h) {
  installMeshers(model);
  test::importSolids({kernel::makeSphere({0, 0, 0}, 30), kernel::makeSphere({0, 0, 0}, 10)}, model);
  for (auto* v : model.userModel().vertices()) {
    const auto p = v->kernelObject()->point();
    v->setSpacing(std::hypot(p.x, p.y, p.z) < 15 ? h : 3 * h, true);
  }
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
}

TEST(ModelFileMesh, ConcentricSpheresReadBackMeshNodeForNode) {
  kv::test::TempFolder folder;
  const std::string path = (folder / "spheres.m3d").string();
  for (const double h : {0.0026, 0.004}) {
    SCOPED_TRACE(h);
    Model model;
    ASSERT_NO_FATAL_FAILURE(meshSpheres(model, h));
    std::string message;
    ASSERT_TRUE(geom3d::saveModelFile(model, path, &message)) << message;

    Model read;
    ASSERT_TRUE(geom3d::loadModelFile(path, read, &message)) << message;
    // Not the stored mesh: the one the model read back makes.
    read.clearMesh();
    installMeshers(read);
    ASSERT_EQ(read.mesh(3), 0);
    EXPECT_EQ(nodeCounts(read), nodeCounts(model));
    ASSERT_EQ(read.hyperModel().entityCount(3), model.hyperModel().entityCount(3));
    for (std::size_t i = 0; i < model.hyperModel().entityCount(3); ++i)
      EXPECT_EQ(read.hyperModel().entities<3>()[i]->mesh.number_of_cells(),
                model.hyperModel().entities<3>()[i]->mesh.number_of_cells());
  }
}

TEST(ModelFileMesh, AMeshedModelReadsBackHoldingItsMeshWithoutMeshingAgain) {
  kv::test::TempFolder folder;
  const std::string path = (folder / "spheres.m3d").string();
  Model model;
  meshSpheres(model, 0.004);
  std::string message;
  ASSERT_TRUE(geom3d::saveModelFile(model, path, &message)) << message;

  const std::uint64_t meshings = volumeMeshingCount();
  Model read;
  std::string note;
  ASSERT_TRUE(geom3d::loadModelFile(path, read, &message, &note)) << message;
  EXPECT_EQ(note, "");
  EXPECT_EQ(read.stage(), 3);
  EXPECT_TRUE(read.hasCurrentMesh());
  installMeshers(read);
  ASSERT_EQ(read.mesh(3), 0);
  EXPECT_EQ(volumeMeshingCount(), meshings);
  // The same mesh, byte for byte, as results name it.
  const MeshArrays written = meshArraysOf(model), back = meshArraysOf(read);
  EXPECT_EQ(back.nodes, written.nodes);
  EXPECT_EQ(back.elements, written.elements);
  EXPECT_EQ(meshFingerprint(read), meshFingerprint(model));
  EXPECT_EQ(read.elementCount(), model.elementCount());
  // Saved again without meshing, it still holds it.
  ASSERT_TRUE(geom3d::saveModelFile(read, path, &message)) << message;
  Model again;
  ASSERT_TRUE(geom3d::loadModelFile(path, again, &message)) << message;
  EXPECT_EQ(again.stage(), 3);
  EXPECT_EQ(meshFingerprint(again), meshFingerprint(model));
}

TEST(ModelFileMesh, AModelChangedSinceItsMeshingStoresNoMesh) {
  kv::test::TempFolder folder;
  const std::string path = (folder / "spheres.m3d").string();
  struct Case {
    const char* name;
    std::function<void(Model&)> edit;
    int stageRead;
  };
  const Case cases[] = {
      {"unchanged", [](Model&) {}, 3},
      // The label names are no input of the meshers; which regions have one is: a region
      // left without a label while another has one is not filled.
      {"every region labelled",
       [](Model& m) {
         for (auto* r : m.userModel().regions()) r->label = "glass";
       },
       3},
      {"one region labelled", [](Model& m) { m.userModel().regions()[0]->label = "glass"; }, -1},
      {"spacing", [](Model& m) { m.userModel().vertices()[0]->setSpacing(0.002, true); }, -1},
      {"spacing off", [](Model& m) { m.userModel().vertices()[0]->setSpacing(m.userModel().vertices()[0]->spacing(), false); }, -1},
      {"mesh cleared", [](Model& m) { m.clearMesh(); }, -1},
  };
  Model model;
  meshSpheres(model, 0.004);
  const std::string meshed = (folder / "meshed.m3d").string();
  std::string message;
  ASSERT_TRUE(geom3d::saveModelFile(model, meshed, &message)) << message;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    ASSERT_TRUE(geom3d::loadModelFile(meshed, m, &message)) << message;
    c.edit(m);
    ASSERT_TRUE(geom3d::saveModelFile(m, path, &message)) << message;
    Model read;
    ASSERT_TRUE(geom3d::loadModelFile(path, read, &message)) << message;
    EXPECT_EQ(read.stage(), c.stageRead);
  }
}

TEST(ModelFileMesh, ADamagedMeshSectionOpensTheModelWithoutItsMesh) {
  kv::test::TempFolder folder;
  Model model;
  meshSpheres(model, 0.004);
  std::string message;
  const std::string meshedPath = (folder / "meshed.m3d").string(), plainPath = (folder / "plain.m3d").string();
  ASSERT_TRUE(geom3d::saveModelFile(model, meshedPath, &message)) << message;
  // The same model with other spacings, meshed: its mesh section belongs to other geometry.
  Model other;
  meshSpheres(other, 0.005);
  const std::string otherPath = (folder / "other.m3d").string();
  ASSERT_TRUE(geom3d::saveModelFile(other, otherPath, &message)) << message;
  const std::uint64_t fingerprint = meshFingerprint(model);
  model.clearMesh();
  ASSERT_TRUE(geom3d::saveModelFile(model, plainPath, &message)) << message;
  const std::string meshed = kv::test::ReadBytes(meshedPath), plain = kv::test::ReadBytes(plainPath),
                    foreign = kv::test::ReadBytes(otherPath);
  // Without a mesh the section is a flag and the end marker; the geometry before it is the same
  // (after the header with the save's time stamp).
  const std::size_t geometry = plain.size() - 5, afterHeader = plain.find("KV3D") + 12;
  ASSERT_EQ(meshed.substr(afterHeader, geometry - afterHeader), plain.substr(afterHeader, geometry - afterHeader));
  ASSERT_GT(meshed.size(), geometry + 1000);
  auto flipped = [&](std::size_t at) {
    std::string bytes = meshed;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"cut after the geometry", meshed.substr(0, geometry), "is cut short"},
      {"cut inside the record", meshed.substr(0, geometry + 600), "is cut short"},
      {"cut before its end marker", meshed.substr(0, meshed.size() - 2), "is cut short"},
      {"a byte of the record changed", flipped(geometry + 700), "is damaged"},
      // A count grown past the file reads as a file cut short.
      {"the record's length changed", flipped(geometry + 4), "is cut short"},
      {"another model's mesh", meshed.substr(0, geometry) + foreign.substr(geometry), "was made from other geometry"},
  };
  const std::string path = (folder / "damaged.m3d").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::test::WriteBytes(path, c.bytes);
    Model read;
    std::string note;
    ASSERT_TRUE(geom3d::loadModelFile(path, read, &message, &note)) << message;
    EXPECT_NE(note.find(c.says), std::string::npos) << note;
    EXPECT_NE(note.find("meshed again"), std::string::npos) << note;
    EXPECT_EQ(read.stage(), -1);
    EXPECT_EQ(read.userModel().regions().size(), model.userModel().regions().size());
    // It meshes again, as the model it is.
    installMeshers(read);
    ASSERT_EQ(read.mesh(3), 0);
    EXPECT_EQ(meshFingerprint(read), fingerprint);
  }
}

}  // namespace
}  // namespace kv::mesh3d
