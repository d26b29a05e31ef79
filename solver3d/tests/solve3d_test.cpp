// The 3D solve of a model from end to end: progress, the written archive, an unwritable
// results file refused before meshing, a meshing that stops, and a cancel from the progress
// interface.

#include "solver_fixtures.h"

#include "core/progress/progressor.h"
#include "problem/problem_texts.h"
#include "solver3d/es/solve3d.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::solver {
namespace {

// Keeps what a solve reports so that a test can read it afterwards. Announcing a step count
// restarts the steps, so comparing steps with total covers what was done since the latest
// announcement.
struct Recorder final : lib::Progressor {
  std::vector<std::string> texts;
  std::uint64_t steps = 0, total = 0;
  std::uint64_t cancelAtStep = 0;
  void SetStepCount(std::uint64_t n) override {
    total = n;
    steps = 0;
  }
  void Step() override {
    ++steps;
    // The cancel is thrown from inside Step, so it unwinds through the solver from the point where
    // the step was reported. A cancelAtStep of 0 switches it off; 1 throws on the first step.
    if (cancelAtStep && steps >= cancelAtStep) throw lib::Exception::Cancelled();
  }
  void SetFraction(double) override {}
  void SetText(const std::string& t) override { texts.push_back(t); }
  // Compares whole texts: "Decomposition" is not found when the solver said "Decomposition...",
  // which lets the tests tell those two methods apart.
  bool said(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
};

/// Two touching boxes between plates at z = 0 (0 V) and z = 20 mm (1 V), imported but not
/// meshed.
std::shared_ptr<test::Supplier> plates(geom3d::Model& m) {
  mesh3d::installMeshers(m);
  geom3d::test::importSolids({geom3d::test::box(0, 0, 0, 10, 10, 10), geom3d::test::box(0, 0, 10, 10, 10, 10)}, m);
  // The spacing is in metres although the boxes are given in millimetres: 0.004 is 4 mm on edges
  // of 10 mm.
  for (auto* v : m.userModel().vertices()) v->setSpacing(0.004, true);
  auto data = std::make_shared<test::Supplier>();
  // Data is looked up by dimension and label, so these values take effect once labelPlates has
  // written the names on the entities.
  data->add(2, "low", test::potentialOf(0.0));
  data->add(2, "high", test::potentialOf(1.0));
  data->add(3, "air", test::material(1.0));
  return data;
}

// The rules read mesh nodes, so the model must be meshed first. Coordinates are in metres: 0.02 is
// the top of the upper box, while a node at 0.01 between the boxes answers an empty name and
// leaves its face without a label.
void labelPlates(geom3d::Model& m) {
  test::labelEntities(m, 2, [](const geom3d::MicroNode& n) { return n.z < 1e-9 ? "low" : n.z > 0.02 - 1e-9 ? "high" : ""; });
  test::labelEntities(m, 3, [](const geom3d::MicroNode&) { return "air"; });
}

TEST(Solve3D, SolvesWritesAndReportsProgress) {
  kv::test::TempFolder folder;
  geom3d::Model m;
  auto data = plates(m);
  ASSERT_EQ(m.mesh(3), 0);
  labelPlates(m);
  Recorder progress;
  bool written = false;
  const std::string path = (folder / "plates.res").string();
  auto solution = Solve3D(m, data, &progress, 1, kDirect, path, &written);
  ASSERT_TRUE(written);
  EXPECT_TRUE(progress.said("Solving the problem"));
  EXPECT_TRUE(progress.said("Building the stiffness matrix"));
  EXPECT_TRUE(progress.said("Decomposition..."));
  EXPECT_EQ(progress.total, 7u);
  EXPECT_EQ(progress.steps, 7u);
  Solution read(path);
  ASSERT_EQ(ReadSolutionArchive(read, -1), 1);
  // Compared without a tolerance: the archive must give back the same values as the solution in
  // memory, not rounded ones.
  EXPECT_EQ(read.potential, solution->potential);
  EXPECT_EQ(read.field.size(), 2u);
  // Interior region nodes lie between the plates' potentials.
  for (const auto& entity : solution->potential.at(3))
    for (double u : entity) {
      // Nodes on the plates hold 0 V or 1 V themselves, so the bounds leave 1e-9 V for rounding.
      EXPECT_GT(u, -1e-9);
      EXPECT_LT(u, 1 + 1e-9);
    }
}

TEST(Solve3D, TheModeNumberChoosesTheMethod) {
  // What each method says first; every other number takes the double layer.
  struct Case {
    int mode;
    const char* says;
  } cases[] = {{kMultigrid, "Building the multigrid"}, {kDirect, "Decomposition..."}, {kSingleLayer, "Iteration: 2"},
               {kDoubleLayer, "Decomposition"},        {4, "Decomposition"},          {-1, "Decomposition"}};
  // Each run must say at most its own entry of this list. "Iteration: 2" is not in it, so the
  // single layer run is checked for the absence of all three.
  const std::vector<std::string> firsts = {"Building the multigrid", "Decomposition...", "Decomposition"};
  kv::test::TempFolder folder;
  std::vector<double> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    geom3d::Model m;
    auto data = plates(m);
    ASSERT_EQ(m.mesh(3), 0);
    labelPlates(m);
    Recorder progress;
    auto solution = Solve3D(m, data, &progress, 2, c.mode, (folder / "m.res").string());
    EXPECT_TRUE(progress.said(c.says));
    // The modes that announce their seven steps make all of them (the double layer announces none).
    if (c.mode >= kSingleLayer && c.mode <= kMultigrid) {
      EXPECT_EQ(progress.steps, progress.total);
    }
    for (const std::string& other : firsts)
      if (other != c.says) {
        EXPECT_FALSE(progress.said(other)) << other;
      }
    std::vector<double> u;
    for (const auto& e : solution->potential.at(3)) u.insert(u.end(), e.begin(), e.end());
    // The first case, multigrid, supplies the reference. Values are compared by position, which
    // relies on each run building the same mesh from the same input.
    if (reference.empty()) reference = u;
    ASSERT_EQ(u.size(), reference.size());
    for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], reference[i], 1e-9);
  }
}

TEST(Solve3D, AnUnwritableResultsFileIsRefusedBeforeMeshing) {
  kv::test::TempFolder folder;
  geom3d::Model m;
  auto data = plates(m);
  const int stage = m.stage();
  try {
    Solve3D(m, data, nullptr, 1, kDirect, (folder / "missing" / "x.res").string());
    ADD_FAILURE() << "no failure";
  } catch (const lib::Exception& e) {
    EXPECT_EQ(e.category, 2);
    EXPECT_EQ(e.code, 6);
  }
  // An unchanged stage shows that the refusal came before any meshing was done.
  EXPECT_EQ(m.stage(), stage);
}

TEST(Solve3D, AMeshingThatStopsSaysWhetherTheFacesOrTheRegionsFailed) {
  kv::test::TempFolder folder;
  for (const bool facesFail : {true, false}) {
    SCOPED_TRACE(facesFail ? "faces" : "regions");
    geom3d::Model m;
    auto data = plates(m);
    // The model is not meshed beforehand, so Solve3D has to mesh it and runs into the stage that
    // reports failure.
    if (facesFail) m.stages.faces = [](geom3d::Model&) { return false; };
    else m.stages.volumes = [](geom3d::Model&) { return false; };
    const std::string path = (folder / "m.res").string();
    try {
      Solve3D(m, data, nullptr, 1, kDirect, path);
      ADD_FAILURE() << "no failure";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), ProblemText(facesFail ? kMsgFacesNotMeshed : kMsgRegionsNotMeshed));
      // The message is also searched for the word itself, so two texts swapped in the message
      // table would not pass.
      EXPECT_NE(std::string(e.what()).find(facesFail ? "faces" : "regions"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(Solve3D, ACancelEndsTheSolveWithoutASolution) {
  kv::test::TempFolder folder;
  geom3d::Model m;
  auto data = plates(m);
  ASSERT_EQ(m.mesh(3), 0);
  labelPlates(m);
  Recorder progress;
  progress.cancelAtStep = 1;
  const std::string path = (folder / "c.res").string();
  try {
    // The single layer announces and makes steps, so the cancel at step 1 is certain to be
    // reached.
    Solve3D(m, data, &progress, 1, kSingleLayer, path);
    ADD_FAILURE() << "not cancelled";
  } catch (const lib::Exception& e) {
    EXPECT_TRUE(e.IsCancel());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kv::solver
