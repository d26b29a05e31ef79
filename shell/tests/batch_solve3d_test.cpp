// A three-dimensional problem solved by the batch program: a plate capacitor and concentric
// spheres made by the kernel, imported, labelled and written as a 3D model file by our own code,
// a data file and a problem file naming it; the program run as a child meshes, solves and writes
// the results, whose energy gives the capacitance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <numbers>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/library/data_labels.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "problem/props/problem_props.h"
#include "solver3d/es/solution.h"
#include "solver3d/math/tet_geometry.h"
#include "solvers/common/testing/solver_fixture.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using kv::geom3d::Model;
constexpr double kEps0 = 8.854187817e-12;
constexpr double kGap = 0.020, kArea = 1e-4;  // metres, square metres

struct Child {
  int status = -1;
  std::string out, err;
};

// The program file beside the test program, without a display and with private settings.
Child RunProgram(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    for (auto [fd, name] : {std::pair{STDOUT_FILENO, "out.txt"}, std::pair{STDERR_FILENO, "err.txt"}}) {
      const int file = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(file, fd);
      close(file);
    }
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Child child;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) child.status = WEXITSTATUS(status);
  child.out = kv::test::ReadBytes(folder / "out.txt");
  child.err = kv::test::ReadBytes(folder / "err.txt");
  return child;
}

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

void WriteProblem(const kv::test::TempFolder& folder, const std::string& modelName) {
  ProblemProps props;
  props.kind = 0;
  props.geometryClass = 3;
  props.precision = 2;
  props.files[kModelSlot] = modelName;
  props.files[kDataSlot] = "p" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
  {
    solver_testing::LabelFile labels(ProblemProps::DataKindOf(0), folder / props.files[kDataSlot]);
    solver_testing::LabelFile::Floats(labels.Add(0, "air"), 0, {1.0f, 1.0f});
    solver_testing::LabelFile::Floats(labels.Add(1, "low"), 100, {0.0f, 0.0f, 0.0f});
    solver_testing::LabelFile::Floats(labels.Add(1, "high"), 100, {1.0f, 0.0f, 0.0f});
    solver_testing::LabelFile::Floats(labels.Add(2, "low"), 200, {0.0f});
    solver_testing::LabelFile::Floats(labels.Add(2, "high"), 200, {1.0f});
    labels.Save();
  }
  solver_testing::WriteProblemFile(folder / "p.pbm", props);
}

double PotentialAt(const kv::math::Vector3& u, const kv::geom3d::MicroNode& n) {
  const auto* o = n.owner;
  if (o->dimension == 0) return kv::math::valueAt(u, {0, 0, static_cast<std::uint32_t>(o->index)});
  return kv::math::valueAt(u, {static_cast<std::uint32_t>(o->dimension), static_cast<std::uint32_t>(o->index), n.index});
}

// Concentric spheres a = 10 mm ("high", 1 V) and b = 30 mm ("low", 0 V), air between, spacing
// h near the inner sphere and 3h near the outer one; the faces and edges found by the radius of
// their nodes on a first meshing, then written as a model file (the inner ball stays unlabelled).
constexpr double kInner = 0.010, kOuter = 0.030;
void WriteSpheresModel(const std::string& path, double h) {
  Model model;
  kv::mesh3d::installMeshers(model);
  kv::geom3d::test::importSolids({kv::kernel::makeSphere({0, 0, 0}, 30), kv::kernel::makeSphere({0, 0, 0}, 10)}, model);
  for (auto* v : model.userModel().vertices()) {
    const auto p = v->kernelObject()->point();
    v->setSpacing(std::hypot(p.x, p.y, p.z) < 15 ? h : 3 * h, true);
  }
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
  auto radius = [](const kv::geom3d::MicroNode* n) { return std::sqrt(n->x * n->x + n->y * n->y + n->z * n->z); };
  for (int d = 1; d <= 2; ++d)
    for (std::size_t i = 0; i < model.hyperModel().entityCount(d); ++i) {
      kv::geom3d::HyperEntity* e = model.hyperModel().entity(d, i);
      if (e->nodes.empty() || !e->owner) continue;
      bool inner = true, outer = true;
      for (const auto* n : e->nodes) {
        inner = inner && std::abs(radius(n) - kInner) < 1e-6;
        outer = outer && std::abs(radius(n) - kOuter) < 1e-6;
      }
      if (inner || outer) e->owner->label = inner ? "high" : "low";
    }
  for (auto* r : model.hyperModel().entities<3>())
    for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v)
      if (v->index >= 0 && v->node && radius(v->node) > kInner + 1e-4) r->owner->label = "air";
  std::string message;
  ASSERT_TRUE(kv::geom3d::saveModelFile(model, path, &message)) << message;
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

  // A damaged model file: the batch reports why and writes no results.
  std::filesystem::remove(folder / "p.res");
  const std::string bytes = kv::test::ReadBytes(folder / "plates.m3d");
  kv::test::WriteBytes(folder / "plates.m3d", bytes.substr(0, bytes.size() / 2));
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
