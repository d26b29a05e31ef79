// The problem's 3D road: a problem naming its 3D model file is read, meshed, solved and its
// results written; what it cannot solve is recorded as a text a user reads.

#include "solver_fixtures.h"

#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "core/progress/progressor.h"
#include "data/library/data_labels.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/mesh_arrays.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/steps/solve_steps.h"
#include "solver3d/es/solution.h"
#include "solver3d/es/solve3d_road.h"
#include "solvers/common/testing/solver_fixture.h"
#include "testing/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

namespace kv::solver {
namespace {

using solver_testing::LabelFile;

struct PlateProblem {
  solver_testing::TempFolder folder{"solve3d-road"};
  ProblemProps props;
  explicit PlateProblem(const std::string& regionLabel) {
    props.kind = 0;
    props.geometryClass = 3;
    props.files[kModelSlot] = "p.m3d";
    props.files[kDataSlot] = "p" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
    {
      LabelFile labels(ProblemProps::DataKindOf(0), folder / props.files[kDataSlot]);
      LabelFile::Floats(labels.Add(0, "air"), 0, {1.0f, 1.0f});
      LabelFile::Floats(labels.Add(1, "low"), 100, {0.0f, 0.0f, 0.0f});
      LabelFile::Floats(labels.Add(1, "high"), 100, {1.0f, 0.0f, 0.0f});
      labels.Save();
    }
    geom3d::Model m;
    test::meshSolids({geom3d::test::box(0, 0, 0, 10, 10, 10)}, [](double, double, double) { return 0.004; }, m);
    test::labelEntities(m, 2, [](const geom3d::MicroNode& n) { return n.z < 1e-9 ? "low" : n.z > 0.01 - 1e-9 ? "high" : ""; });
    m.userModel().regions()[0]->label = regionLabel;
    // Saved as a model that was never meshed: the solve meshes it.
    m.clearMesh();
    EXPECT_TRUE(geom3d::saveModelFile(m, (folder / "p.m3d").string()));
    solver_testing::WriteProblemFile(folder / "p.pbm", props);
  }
};

TEST(Solve3DRoad, SolvesTheProblemsModelFileOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string regionLabel;
    int geometryClass;
    bool damage;
    bool solves;
    const char* says;
  };
  const Case cases[] = {
      {"solves", "air", 3, false, true, ""},
      {"unknown label", "glass", 3, false, false, "The region label glass has no data."},
      // A 3D model file named as the 2D model of an extended problem gives no extension.
      {"no extension", "air", 2, false, false, "could not be built"},
      {"damaged model file", "air", 3, true, false, "is cut or damaged"},
  };
  for (const Case& c : cases) {
    PlateProblem p(c.regionLabel);
    if (c.damage) std::filesystem::resize_file(p.folder / "p.m3d", 100);
    solver_testing::OpenProblem problem(p.folder / "p.pbm");
    problem.Doc().geometryClass = c.geometryClass;
    problem.Doc().GetSolveError().Clear();
    EXPECT_EQ(SolveProblem3D(problem.Doc()), c.solves) << c.name;
    EXPECT_EQ(std::filesystem::exists(p.folder / "p.res"), c.solves) << c.name;
    // The problem holds what it solved; a failed solve holds no solution.
    EXPECT_EQ(problem.Doc().Has3DSolution(), c.solves) << c.name;
    if (c.solves) {
      Solution read((p.folder / "p.res").string());
      ASSERT_EQ(ReadSolutionArchive(read, -1), 1);
      EXPECT_EQ(problem.Doc().Get3DSolution()->potential, read.potential) << c.name;
      EXPECT_EQ(problem.Doc().Get3DSolution()->path, read.path) << c.name;
    }
    EXPECT_NE(problem.Doc().GetSolveError().GetText().find(c.says), std::string::npos)
        << c.name << ": " << problem.Doc().GetSolveError().GetText();
  }
}

TEST(Solve3DRoad, AnalyseHoldsTheResultsFileOnceAndAFailedSolveDropsThem) {
  PlateProblem p("air");
  math::Vector3 solved;
  {
    solver_testing::OpenProblem problem(p.folder / "p.pbm");
    ASSERT_TRUE(SolveProblem3D(problem.Doc()));
    solved = problem.Doc().Get3DSolution()->potential;
  }
  struct StepsKept {
    kv::solvers::SolveSteps previous = kv::solvers::GetSolveSteps();
    ~StepsKept() { kv::solvers::SetSolveSteps(previous); }
  } kept;
  RegisterSolve3DStep();
  solver_testing::OpenProblem problem(p.folder / "p.pbm", false);
  CProblemDoc& doc = problem.Doc();
  EXPECT_FALSE(doc.Has3DSolution());
  // Analyse reads the results file of an up-to-date problem.
  doc.OpenResultsDocument();
  ASSERT_TRUE(doc.Has3DSolution());
  EXPECT_EQ(doc.Get3DSolution()->potential, solved);
  EXPECT_EQ(doc.Get3DSolution()->path, (p.folder / "p.res").string());
  // A held solution is not read again.
  const auto held = doc.Get3DSolution();
  std::filesystem::remove(p.folder / "p.res");
  EXPECT_TRUE(Load3DResults(doc));
  EXPECT_EQ(doc.Get3DSolution(), held);
  // Released, it is read again: without a results file nothing is held.
  doc.Release3DData();
  EXPECT_EQ(doc.Get3DSolution(), nullptr);
  EXPECT_FALSE(Load3DResults(doc));
  EXPECT_FALSE(doc.Has3DSolution());
  // A results file of another class version is refused with message 33075.
  ASSERT_TRUE(SolveProblem3D(doc));
  doc.Release3DData();
  {
    std::fstream file(p.folder / "p.res", std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const std::size_t version = bytes.find("KV3D") + 4;
    file.seekp(static_cast<std::streamoff>(version));
    file.put('\x01');
  }
  const std::size_t asked = problem.PromptTexts().size();
  EXPECT_FALSE(Load3DResults(doc));
  EXPECT_FALSE(doc.Has3DSolution());
  ASSERT_EQ(problem.PromptTexts().size(), asked + 1);
  EXPECT_EQ(problem.PromptTexts().back(), ProblemText(kMsgModel3DVersion));
  // A solve that fails after one that succeeded leaves no solution.
  ASSERT_TRUE(SolveProblem3D(doc));
  EXPECT_TRUE(doc.Has3DSolution());
  std::filesystem::resize_file(p.folder / "p.m3d", 100);
  EXPECT_FALSE(SolveProblem3D(doc));
  EXPECT_FALSE(doc.Has3DSolution());
  ASSERT_NE(doc.Get3DSolution(), nullptr);
  EXPECT_TRUE(doc.Get3DSolution()->potential.empty());
}

/// Records the stage texts and cancels at the given step of meshing or solving.
class CancelAt final : public lib::Progressor {
public:
  explicit CancelAt(int step) : step_(step) {}
  void SetStepCount(std::uint64_t) override {}
  void Step() override {
    if (++steps_ == step_) throw lib::Exception::Cancelled();
  }
  void SetFraction(double) override {}
  void SetText(const std::string& text) override {
    std::lock_guard lock(m_);
    texts.push_back(text);
  }
  std::vector<std::string> texts;

private:
  std::mutex m_;
  std::atomic<int> steps_{0};
  int step_;
};

TEST(Solve3DRoad, ReportsMeshingAndSolvingAndACancelSolvesNothing) {
  PlateProblem p("air");
  solver_testing::OpenProblem problem(p.folder / "p.pbm");
  CancelAt never(-1);
  ASSERT_TRUE(SolveProblem3D(problem.Doc(), &never));
  for (const char* stage : {"Meshing the faces", "Meshing the regions", "Solving the problem"})
    EXPECT_NE(std::find(never.texts.begin(), never.texts.end(), stage), never.texts.end()) << stage;
  std::filesystem::remove(p.folder / "p.res");
  CancelAt first(1);
  problem.Doc().GetSolveError().Clear();
  EXPECT_FALSE(SolveProblem3D(problem.Doc(), &first));
  EXPECT_EQ(problem.Doc().GetSolveError().GetMessageId(), 105);
  EXPECT_EQ(problem.Doc().GetSolveError().GetText(), "The operation was cancelled.");
  EXPECT_FALSE(problem.Doc().Has3DSolution());
  EXPECT_FALSE(std::filesystem::exists(p.folder / "p.res"));
}

TEST(Solve3DRoad, FailureTextsNameWhatFailed) {
  struct Case {
    lib::Exception e;
    const char* text;
  };
  const Case cases[] = {
      {lib::Exception(2, 1, "tip", {}), "The vertex label tip has no data."},
      {lib::Exception(2, 2, "rim", {}), "The edge label rim has no data."},
      {lib::Exception(2, 3, "plate", {}), "The face label plate has no data."},
      {lib::Exception(2, 4, "air", {}), "The region label air has no data."},
      {lib::Exception(2, 0, {}, {}), "The 3D model has no region: there is nothing to solve."},
      {lib::Exception(2, 5, {}, {}), "A vertex of a floating conductor has a prescribed potential."},
      {lib::Exception(2, 6, "/x/p.res", "read-only"), "The file /x/p.res could not be opened: read-only"},
      {lib::Exception(2, 9, {}, "a part of the model has no prescribed potential"),
       "The 3D solve failed: a part of the model has no prescribed potential."},
      {lib::Exception::Cancelled(), "The operation was cancelled."},
  };
  for (const Case& c : cases) EXPECT_EQ(Solve3DFailureText(c.e), c.text);
}

}  // namespace
}  // namespace kv::solver

namespace kv::solver {
namespace {

TEST(Solve3DRoad, ResultsNameTheirMeshAndAnotherMeshIsRefusedWhenTheyOpen) {
  PlateProblem p("air");
  solver_testing::OpenProblem problem(p.folder / "p.pbm");
  CProblemDoc& doc = problem.Doc();
  ASSERT_TRUE(SolveProblem3D(doc));
  const std::uint64_t solvedOn = doc.Get3DSolution()->meshFingerprint;
  EXPECT_NE(solvedOn, 0u);
  {
    Solution read((p.folder / "p.res").string());
    ASSERT_EQ(ReadSolutionArchive(read, -1), 1);
    EXPECT_EQ(read.meshFingerprint, solvedOn);
  }
  struct Case {
    const char* name;
    bool tamper;
    bool opens;
  };
  for (const Case c : {Case{"the same mesh", false, true}, Case{"another mesh", true, false}}) {
    SCOPED_TRACE(c.name);
    doc.Release3DData();
    if (c.tamper) {
      // The last byte of the file is the fingerprint's last.
      std::fstream file(p.folder / "p.res", std::ios::binary | std::ios::in | std::ios::out);
      file.seekg(-1, std::ios::end);
      const char last = static_cast<char>(file.get());
      file.seekp(-1, std::ios::end);
      file.put(static_cast<char>(last ^ 0x5a));
    }
    auto solution = std::make_shared<Solution>((p.folder / "p.res").string());
    ASSERT_EQ(ReadSolutionArchive(*solution, -1), 1);
    doc.Set3DSolution(solution);
    std::string why;
    const auto model = Meshed3DModelOf(doc, nullptr, &why);
    EXPECT_EQ(model != nullptr, c.opens) << why;
    if (!c.opens) {
      EXPECT_NE(why.find("another mesh"), std::string::npos) << why;
    }
  }
}

}  // namespace
}  // namespace kv::solver

namespace kv::solver {
namespace {

// Concentric spheres (radii 10 and 20 mm) between two potentials, their model file saved
// without a mesh: the first solve meshes it and keeps the mesh in the file.
struct SpheresProblem {
  solver_testing::TempFolder folder{"solve3d-spheres"};
  std::string modelPath = (folder / "s.m3d").string();
  SpheresProblem() {
    ProblemProps props;
    props.kind = 0;
    props.geometryClass = 3;
    props.files[kModelSlot] = "s.m3d";
    props.files[kDataSlot] = "s" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
    {
      LabelFile labels(ProblemProps::DataKindOf(0), folder / props.files[kDataSlot]);
      LabelFile::Floats(labels.Add(0, "air"), 0, {1.0f, 1.0f});
      LabelFile::Floats(labels.Add(0, "glass"), 0, {4.0f, 4.0f});
      LabelFile::Floats(labels.Add(1, "low"), 100, {0.0f, 0.0f, 0.0f});
      LabelFile::Floats(labels.Add(1, "high"), 100, {1.0f, 0.0f, 0.0f});
      labels.Save();
    }
    geom3d::Model m;
    test::meshSolids({kernel::makeSphere({0, 0, 0}, 20), kernel::makeSphere({0, 0, 0}, 10)},
                     [](double x, double y, double z) { return std::hypot(x, y, z) < 15 ? 0.003 : 0.006; }, m);
    test::labelEntities(m, 2, [](const geom3d::MicroNode& n) { return test::radius(n) < 0.015 ? "high" : "low"; });
    for (auto* r : m.userModel().regions()) r->label = "air";
    m.clearMesh();
    EXPECT_TRUE(geom3d::saveModelFile(m, modelPath));
    solver_testing::WriteProblemFile(folder / "s.pbm", props);
  }
};

// Solves the problem as a newly opened document: the mesh fingerprint of the solution, and how
// many meshings that took.
std::pair<std::uint64_t, std::uint64_t> SolveOpened(const SpheresProblem& p) {
  const std::uint64_t before = mesh3d::volumeMeshingCount();
  solver_testing::OpenProblem problem(p.folder / "s.pbm");
  EXPECT_TRUE(SolveProblem3D(problem.Doc())) << problem.Doc().GetSolveError().GetText();
  const auto solution = problem.Doc().Get3DSolution();
  return {solution ? solution->meshFingerprint : 0, mesh3d::volumeMeshingCount() - before};
}

TEST(Solve3DRoad, ASolvedModelFileKeepsItsMeshForTheNextSolveAndTheResultsWindow) {
  SpheresProblem p;
  const auto [solvedOn, firstMeshings] = SolveOpened(p);
  EXPECT_EQ(firstMeshings, 1u);
  ASSERT_NE(solvedOn, 0u);
  // The model file now holds that mesh; its time stamp is the one it had, so the results stay current.
  {
    geom3d::Model read;
    ASSERT_TRUE(geom3d::loadModelFile(p.modelPath, read));
    EXPECT_EQ(read.stage(), 3);
    EXPECT_EQ(mesh3d::meshFingerprint(read), solvedOn);
  }
  // Closed and opened again: the solve and the results take the stored mesh.
  const auto [again, meshings] = SolveOpened(p);
  EXPECT_EQ(again, solvedOn);
  EXPECT_EQ(meshings, 0u);
  {
    const std::uint64_t before = mesh3d::volumeMeshingCount();
    solver_testing::OpenProblem problem(p.folder / "s.pbm", false);
    CProblemDoc& doc = problem.Doc();
    ASSERT_TRUE(Load3DResults(doc));
    std::string why;
    const auto model = Meshed3DModelOf(doc, nullptr, &why);
    ASSERT_NE(model, nullptr) << why;
    EXPECT_EQ(mesh3d::meshFingerprint(*model), solvedOn);
    EXPECT_EQ(mesh3d::volumeMeshingCount(), before);
  }
}

TEST(Solve3DRoad, AnEditOfWhatTheMeshIsMadeFromMeshesAgainAndALabelEditDoesNot) {
  SpheresProblem p;
  ASSERT_EQ(SolveOpened(p).second, 1u);
  struct Case {
    const char* name;
    std::function<bool(geom3d::Model&)> edit;
    std::uint64_t meshings;
  };
  const Case cases[] = {
      {"spacing", [](geom3d::Model& m) { m.userModel().vertices()[0]->setSpacing(0.0045, true); return true; }, 1},
      {"spacing switched off",
       [](geom3d::Model& m) {
         auto* v = m.userModel().vertices()[0];
         v->setSpacing(v->spacing(), false);
         return true;
       },
       1},
      {"geometry: a vertex on the outer sphere",
       [](geom3d::Model& m) {
         geom3d::UserFace* outer = nullptr;
         for (auto* f : m.userModel().faces())
           if (geom3d::faceArea(*f) > 3e-3) outer = f;
         const double r = 0.02 / std::sqrt(3.0);
         return outer && m.addFacePoint(*outer, r, r, r) != nullptr;
       },
       1},
      // The meshers read no label names: the mesh stays, the solve takes the new label's data.
      {"region label", [](geom3d::Model& m) { m.userModel().regions()[0]->label = "glass"; return true; }, 0},
      // A region without a label is left empty, so taking one away or giving one meshes again.
      {"region label removed", [](geom3d::Model& m) { m.userModel().regions()[0]->label.clear(); return true; }, 1},
      {"region label given again", [](geom3d::Model& m) { m.userModel().regions()[0]->label = "glass"; return true; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Edited and saved as the model document does.
    geom3d::Model m;
    ASSERT_TRUE(geom3d::loadModelFile(p.modelPath, m));
    ASSERT_TRUE(c.edit(m));
    m.modified = true;
    ASSERT_TRUE(geom3d::saveModelFile(m, p.modelPath));
    EXPECT_EQ(SolveOpened(p).second, c.meshings);
    // The mesh made is kept for the next solve.
    EXPECT_EQ(SolveOpened(p).second, 0u);
  }
}

TEST(Solve3DRoad, ADamagedStoredMeshIsReportedMeshedAgainAndStoredAnew) {
  SpheresProblem p;
  ASSERT_EQ(SolveOpened(p).second, 1u);
  // A byte in the middle of the stored mesh changed.
  std::string bytes = kv::test::ReadBytes(p.modelPath);
  const std::size_t middle = bytes.size() - bytes.size() / 4;
  bytes[middle] = static_cast<char>(bytes[middle] ^ 0x10);
  kv::test::WriteBytes(p.modelPath, bytes);
  std::vector<std::string> warnings;
  {
    lib::MessageSinks sinks;
    sinks.warning = [&warnings](const std::string& text) { warnings.push_back(text); };
    const lib::ScopedMessageSinks told(sinks);
    EXPECT_EQ(SolveOpened(p).second, 1u);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("The mesh section of the 3D model file " + p.modelPath + " is damaged"), std::string::npos)
      << warnings[0];
  // The mesh made again is stored in its place.
  EXPECT_EQ(SolveOpened(p).second, 0u);
}

TEST(Solve3DRoad, AModelFileSavedDuringTheSolveIsNotOverwrittenWithTheMesh) {
  SpheresProblem p;
  geom3d::Model m;
  ASSERT_TRUE(geom3d::loadModelFile(p.modelPath, m));
  std::error_code error;
  const auto readAt = std::filesystem::last_write_time(p.modelPath, error);
  ASSERT_FALSE(error);
  mesh3d::installMeshers(m);
  ASSERT_EQ(m.mesh(3), 0);
  // Saved again meanwhile (a label edit, one second later): the mesh of the copy is not written over it.
  {
    geom3d::Model edited;
    ASSERT_TRUE(geom3d::loadModelFile(p.modelPath, edited));
    edited.userModel().regions()[0]->label = "glass";
    ASSERT_TRUE(geom3d::saveModelFile(edited, p.modelPath));
    std::filesystem::last_write_time(p.modelPath, readAt + std::chrono::seconds(1), error);
  }
  std::string why;
  EXPECT_FALSE(geom3d::saveModelMesh(m, p.modelPath, readAt, &why));
  EXPECT_NE(why.find("changed since it was read"), std::string::npos) << why;
  geom3d::Model read;
  ASSERT_TRUE(geom3d::loadModelFile(p.modelPath, read));
  EXPECT_EQ(read.userModel().regions()[0]->label, "glass");
  EXPECT_EQ(read.stage(), -1);
}

}  // namespace
}  // namespace kv::solver
