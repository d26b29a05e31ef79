// A three-dimensional problem solved by the batch program: a plate capacitor and concentric
// spheres made by the kernel, imported, labelled and written as a 3D model file by our own code
// (or the plates as the height levels of a 2D model), a data file and a problem file naming
// it; the program run as a child meshes, solves and writes the results, whose energy gives the
// capacitance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "data/library/data_labels.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "model/document/model_lifecycle.h"
#include "model/tests/level_fixture.h"
#include "platform/base/res/resource_module.h"
#include "problem/props/problem_props.h"
#include "solver3d/es/solution.h"
#include "solver3d/math/tet_geometry.h"
#include "solvers/common/testing/solver_fixture.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"
#include "shell/model_extension.h"
#include "shell/tests/problem3d_files.h"

namespace {

using kv::geom3d::Model;
using kv::test3d::Child;
using kv::test3d::kInner;
using kv::test3d::kOuter;
using kv::test3d::RunProgram;
using kv::test3d::WriteProblem;
using kv::test3d::WriteSpheresModel;
constexpr double kEps0 = 8.854187817e-12;
constexpr double kGap = 0.020, kArea = 1e-4;  // metres, square metres

// A box 10 x 10 x 20 mm between plates at z = 0 ("low") and z = 20 mm ("high"), air inside,
// meshed once to find the plates' faces and edges by their nodes, then written as a model file.
void WritePlatesModel(const std::string& path) {
  Model model;
  kv::mesh3d::installMeshers(model);
  kv::geom3d::test::importSolids({kv::geom3d::test::box(0, 0, 0, 10, 10, 20)}, model);
  for (auto* v : model.userModel().vertices()) v->setSpacing(0.003, true);
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
  for (int d = 1; d <= 2; ++d)
    for (std::size_t i = 0; i < model.hyperModel().entityCount(d); ++i) {
      kv::geom3d::HyperEntity* e = model.hyperModel().entity(d, i);
      if (e->nodes.empty() || !e->owner) continue;
      bool low = true, high = true;
      for (const auto* n : e->nodes) {
        low = low && n->z < 1e-9;
        high = high && n->z > kGap - 1e-9;
      }
      if (low || high) e->owner->label = low ? "low" : "high";
    }
  model.userModel().regions()[0]->label = "air";
  std::string message;
  ASSERT_TRUE(kv::geom3d::saveModelFile(model, path, &message)) << message;
}

double PotentialAt(const kv::math::Vector3& u, const kv::geom3d::MicroNode& n) {
  const auto* o = n.owner;
  if (o->dimension == 0) return kv::math::valueAt(u, {0, 0, static_cast<std::uint32_t>(o->index)});
  return kv::math::valueAt(u, {static_cast<std::uint32_t>(o->dimension), static_cast<std::uint32_t>(o->index), n.index});
}

// 2W/V^2 with W = 1/2 eps0 |grad u|^2 over the air, on the mesh the model file gives again.
double CapacitanceOf(Model& model, const kv::math::Vector3& u) {
  double w = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    if (r->owner->label != "air") continue;
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      bool inside = true;
      for (int i = 0; i < 4; ++i) inside = inside && c->vertex(i)->index >= 0;
      if (!inside) continue;
      const kv::geom3d::MicroNode* n[4] = {c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node};
      const kv::math::TetGeometry g({n[0]->x, n[0]->y, n[0]->z}, {n[1]->x, n[1]->y, n[1]->z},
                                    {n[2]->x, n[2]->y, n[2]->z}, {n[3]->x, n[3]->y, n[3]->z});
      kv::math::Point3 grad{0, 0, 0};
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) grad[k] += PotentialAt(u, *n[i]) * g.G[i][k] / g.det;
      w += 0.5 * kEps0 * kv::math::dot3(grad, grad) * std::abs(g.det) / 6;
    }
  }
  return 2 * w;
}

TEST(BatchSolve3D, APlateCapacitorSolvesFromItsModelFile) {
  kv::test::TempFolder folder;
  WritePlatesModel((folder / "plates.m3d").string());
  WriteProblem(folder, "plates.m3d");
  const Child run = RunProgram(folder, {"-batch", (folder / "p.pbm").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("solved "), std::string::npos) << run.out;

  kv::solver::Solution solution((folder / "p.res").string());
  ASSERT_EQ(kv::solver::ReadSolutionArchive(solution, -1), 1);
  // The same mesh again: meshing a model file is deterministic.
  Model model;
  std::string message;
  ASSERT_TRUE(kv::geom3d::loadModelFile((folder / "plates.m3d").string(), model, &message)) << message;
  kv::mesh3d::installMeshers(model);
  ASSERT_EQ(model.mesh(3), 0);
  ASSERT_EQ(solution.potential.size(), 4u);
  for (int d = 1; d < 4; ++d) ASSERT_EQ(solution.potential[static_cast<std::size_t>(d)].size(), model.hyperModel().entityCount(d));
  // A linear potential is exact at the nodes, and so is the energy of the uniform field.
  double worst = 0;
  for (auto* r : model.hyperModel().entities<3>())
    for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v)
      if (v->index >= 0) worst = std::max(worst, std::abs(PotentialAt(solution.potential, *v->node) - v->node->z / kGap));
  EXPECT_LT(worst, 1e-9);
  const double exact = kEps0 * kArea / kGap;
  EXPECT_NEAR(CapacitanceOf(model, solution.potential), exact, 1e-9 * exact);

  // A damaged model file (cut inside its geometry, before the mesh it keeps): the batch reports
  // why and writes no results.
  std::filesystem::remove(folder / "p.res");
  const std::string bytes = kv::test::ReadBytes(folder / "plates.m3d");
  kv::test::WriteBytes(folder / "plates.m3d", bytes.substr(0, 300));
  const Child damaged = RunProgram(folder, {"-batch", (folder / "p.pbm").string()});
  EXPECT_NE(damaged.status, 0);
  EXPECT_NE(damaged.err.find("cut or damaged"), std::string::npos) << damaged.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "p.res"));
}

}  // namespace

namespace {

TEST(BatchSolve3D, ConcentricSpheresSolveFromTheirModelFileToTheExactCapacitance) {
  kv::test::TempFolder folder;
  const double h = 0.0013;
  WriteSpheresModel((folder / "spheres.m3d").string(), h);
  WriteProblem(folder, "spheres.m3d");
  const Child run = RunProgram(folder, {"-batch", (folder / "p.pbm").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  kv::solver::Solution solution((folder / "p.res").string());
  ASSERT_EQ(kv::solver::ReadSolutionArchive(solution, -1), 1);
  Model model;
  std::string message;
  ASSERT_TRUE(kv::geom3d::loadModelFile((folder / "spheres.m3d").string(), model, &message)) << message;
  kv::mesh3d::installMeshers(model);
  ASSERT_EQ(model.mesh(3), 0);
  ASSERT_EQ(solution.potential.size(), 4u);
  for (int d = 1; d < 4; ++d) ASSERT_EQ(solution.potential[static_cast<std::size_t>(d)].size(), model.hyperModel().entityCount(d));
  // The nodal potential against (1/r - 1/b) / (1/a - 1/b).
  double worst = 0;
  std::size_t nodes = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    if (r->owner->label != "air") continue;
    for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v) {
      if (v->index < 0) continue;
      const kv::geom3d::MicroNode& n = *v->node;
      const double rr = std::clamp(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), kInner, kOuter);
      worst = std::max(worst, std::abs(PotentialAt(solution.potential, n) - (1 / rr - 1 / kOuter) / (1 / kInner - 1 / kOuter)));
      ++nodes;
    }
  }
  EXPECT_GT(nodes, 1000u);
  EXPECT_LT(worst, 0.02) << worst;
  // The energy of the discrete field lies above the exact one and, at this spacing, within 2 %.
  const double exact = 4 * std::numbers::pi * kEps0 * kInner * kOuter / (kOuter - kInner);
  const double c = CapacitanceOf(model, solution.potential);
  RecordProperty("capacitance_ratio", std::to_string(c / exact));
  EXPECT_GT(c, exact);
  EXPECT_LT(c, exact * 1.02) << c / exact;
}

}  // namespace

namespace {

// A problem on the 3D extension of a 2D model: the plate capacitor again, as a 10 x 10 mm square
// (the 2D model in metres) whose levels at 0 ("low") and 20 mm ("high") bound the layer "air",
// made and saved by our own model document; the batch solves it on the extension the model
// document builds.
class BatchSolveExtension : public model_test::LevelTest {
protected:
  BatchSolveExtension() {
    ModelSpace::ModelDocumentServices s = ModelSpace::GetModelDocumentServices();
    s.buildExtension = [](ModelSpace::CModelDocImpl& d) { return kv::shell::BuildModelExtension(d); };
    previous = ModelSpace::SetModelDocumentServices(s);
  }
  ~BatchSolveExtension() override { ModelSpace::SetModelDocumentServices(previous); }

  ModelSpace::ModelDocumentServices previous;
};

TEST_F(BatchSolveExtension, APlateCapacitorOnTheModelsLevelsSolvesAsTheSameGeometryInItsOwnFile) {
  Square(0, 0, 0.01f, 0.01f);
  ModelSpace::maArea* plate = RegionAt(0.005f, 0.005f);
  ASSERT_NE(plate, nullptr);
  SetLevels(plate, {{0, "low", "air", 0}, {kGap, "high", "", 0}});
  kv::test::TempFolder folder;
  ASSERT_TRUE(doc->OnSaveDocument(folder / "plates.mod"));
  WriteProblem(folder, "plates.mod", 2);
  const Child run = RunProgram(folder, {"-batch", (folder / "p.pbm").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  kv::solver::Solution extended((folder / "p.res").string());
  ASSERT_EQ(kv::solver::ReadSolutionArchive(extended, -1), 1);

  // The same extension, built here, is the geometry of a problem with its own model file.
  std::shared_ptr<Model> model = kv::shell::BuildModelExtension(*doc);
  ASSERT_NE(model, nullptr);
  kv::test::TempFolder own;
  std::string message;
  ASSERT_TRUE(kv::geom3d::saveModelFile(*model, (own / "plates.m3d").string(), &message)) << message;
  WriteProblem(own, "plates.m3d");
  const Child ownRun = RunProgram(own, {"-batch", (own / "p.pbm").string()});
  ASSERT_EQ(ownRun.status, 0) << ownRun.out << ownRun.err;
  kv::solver::Solution fromFile((own / "p.res").string());
  ASSERT_EQ(kv::solver::ReadSolutionArchive(fromFile, -1), 1);

  kv::mesh3d::installMeshers(*model);
  model->clearMesh();
  ASSERT_EQ(model->mesh(3), 0);
  for (const kv::solver::Solution* s : {&extended, &fromFile}) {
    ASSERT_EQ(s->potential.size(), 4u);
    for (int d = 1; d < 4; ++d)
      ASSERT_EQ(s->potential[static_cast<std::size_t>(d)].size(), model->hyperModel().entityCount(d));
  }
  // The same potential at every node on either road.
  double worst = 0;
  std::size_t nodes = 0;
  for (auto* r : model->hyperModel().entities<3>())
    for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v)
      if (v->index >= 0) {
        worst = std::max(worst, std::abs(PotentialAt(extended.potential, *v->node) - PotentialAt(fromFile.potential, *v->node)));
        ++nodes;
      }
  EXPECT_GT(nodes, 20u);
  EXPECT_LT(worst, 1e-9);
  const double c = CapacitanceOf(*model, extended.potential);
  EXPECT_NEAR(c, CapacitanceOf(*model, fromFile.potential), 1e-9 * c);
  // The levels label the plates' faces only: the nodes on their rims are free, so the field
  // leaks there and the capacitance lies a little below the ideal plates' one.
  const double exact = kEps0 * kArea / kGap;
  EXPECT_LT(c, exact);
  EXPECT_GT(c, 0.95 * exact) << c / exact;
}

TEST_F(BatchSolveExtension, AnAreaWithASingleLevelIsRefusedWithItsMessage) {
  Square(0, 0, 0.01f, 0.01f);
  Square(0.01f, 0, 0.02f, 0.01f);
  ModelSpace::maArea* left = RegionAt(0.005f, 0.005f);
  ModelSpace::maArea* right = RegionAt(0.015f, 0.005f);
  ASSERT_TRUE(left && right);
  SetLevels(left, {{0, "low", "air", 0}});
  SetLevels(right, {{0, "low", "air", 0}, {kGap, "high", "", 0}});
  kv::test::TempFolder folder;
  ASSERT_TRUE(doc->OnSaveDocument(folder / "plates.mod"));
  WriteProblem(folder, "plates.mod", 2);
  const Child run = RunProgram(folder, {"-batch", (folder / "p.pbm").string()});
  EXPECT_NE(run.status, 0);
  const std::string text = kv::base::LoadResString(ModelSpace::model_msg::kSingleLevel);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(run.err.find(text), std::string::npos) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "p.res"));
}

}  // namespace
