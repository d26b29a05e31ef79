#pragma once
// Three-dimensional problems written by our own code for the tests that solve them with the
// batch program: the concentric spheres as a 3D model file, the electrostatic data and problem
// files naming a model file, and the program run as a child process.

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "problem/props/problem_props.h"
#include "solvers/common/testing/solver_fixture.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace kv::test3d {

struct Child {
  int status = -1;
  std::string out, err;
};

/// The program file beside the test program, run without a display and with private settings.
inline Child RunProgram(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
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

/// An electrostatic problem "p.pbm" in millimetres of its own 3D model file (geometry class 3)
/// or of a 2D model's extension (class 2): region "air" (the vacuum permittivity, stored in
/// F/m), faces and edges "low" at 0 V and "high" at 1 V.
inline void WriteProblem(const kv::test::TempFolder& folder, const std::string& modelName, int geometryClass = 3) {
  ProblemProps props;
  props.kind = 0;
  props.geometryClass = geometryClass;
  props.precision = 2;
  props.lengthUnit = 1;  // millimetres
  props.files[kModelSlot] = modelName;
  props.files[kDataSlot] = "p" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
  {
    solver_testing::LabelFile labels(ProblemProps::DataKindOf(0), folder / props.files[kDataSlot]);
    constexpr float kEps0 = 8.854187817e-12f;
    solver_testing::LabelFile::Floats(labels.Add(0, "air"), 0, {kEps0, kEps0});
    solver_testing::LabelFile::Floats(labels.Add(1, "low"), 100, {0.0f, 0.0f, 0.0f});
    solver_testing::LabelFile::Floats(labels.Add(1, "high"), 100, {1.0f, 0.0f, 0.0f});
    solver_testing::LabelFile::Floats(labels.Add(2, "low"), 200, {0.0f});
    solver_testing::LabelFile::Floats(labels.Add(2, "high"), 200, {1.0f});
    labels.Save();
  }
  solver_testing::WriteProblemFile(folder / "p.pbm", props);
}

/// Concentric spheres a = 10 mm ("high", 1 V) and b = 30 mm ("low", 0 V), air between, spacing
/// h near the inner sphere and 3h near the outer one; the faces and edges found by the radius of
/// their nodes on a first meshing, then written as a model file (the inner ball stays unlabelled).
inline constexpr double kInner = 0.010, kOuter = 0.030;
inline void WriteSpheresModel(const std::string& path, double h) {
  geom3d::Model model;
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

}  // namespace kv::test3d
