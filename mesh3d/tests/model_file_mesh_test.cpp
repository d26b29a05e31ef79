// A model read back from its 3D model file meshes as the model that was written: concentric
// spheres (curved faces with a seam and two poles each), node for node.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(ModelFileMesh, ConcentricSpheresReadBackMeshNodeForNode) {
  kv::test::TempFolder folder;
  const std::string path = (folder / "spheres.m3d").string();
  for (const double h : {0.0026, 0.004}) {
    SCOPED_TRACE(h);
    Model model;
    installMeshers(model);
    test::importSolids({kernel::makeSphere({0, 0, 0}, 30), kernel::makeSphere({0, 0, 0}, 10)}, model);
    for (auto* v : model.userModel().vertices()) {
      const auto p = v->kernelObject()->point();
      v->setSpacing(std::hypot(p.x, p.y, p.z) < 15 ? h : 3 * h, true);
    }
    model.clearMesh();
    ASSERT_EQ(model.mesh(3), 0);
    std::string message;
    ASSERT_TRUE(geom3d::saveModelFile(model, path, &message)) << message;

    Model read;
    ASSERT_TRUE(geom3d::loadModelFile(path, read, &message)) << message;
    installMeshers(read);
    ASSERT_EQ(read.mesh(3), 0);
    EXPECT_EQ(nodeCounts(read), nodeCounts(model));
    ASSERT_EQ(read.hyperModel().entityCount(3), model.hyperModel().entityCount(3));
    for (std::size_t i = 0; i < model.hyperModel().entityCount(3); ++i)
      EXPECT_EQ(read.hyperModel().entities<3>()[i]->mesh.number_of_cells(),
                model.hyperModel().entities<3>()[i]->mesh.number_of_cells());
  }
}

}  // namespace
}  // namespace kv::mesh3d
