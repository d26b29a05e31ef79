// The 3D solve of a problem: its own data file's labels by dimension, its precision and its
// results file.

#include "solver_fixtures.h"

#include "common/program_settings.h"
#include "core/progress/progressor.h"
#include "data/library/data_labels.h"
#include "platform/base/tests/settings_test_support.h"
#include "problem/document/problem_doc.h"
#include "solver3d/es/solve3d.h"
#include "solvers/common/testing/solver_fixture.h"

#include <gtest/gtest.h>

namespace kv::solver {
namespace {

using solver_testing::LabelFile;

// Air between the plates "low" (0 V) and "high" (3 V): the problem file and its data file in
// folder; the problem's properties.
ProblemProps WritePlatesProblem(const solver_testing::TempFolder& folder) {
  ProblemProps props;
  props.kind = 0;
  props.geometryClass = 3;
  props.files[kModelSlot] = "p.m3d";
  props.files[kDataSlot] = "p" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
  {
    LabelFile labels(ProblemProps::DataKindOf(0), folder / props.files[kDataSlot]);
    LabelFile::Floats(labels.Add(0, "air"), 0, {2.0f, 2.0f});
    LabelFile::Floats(labels.Add(1, "low"), 100, {0.0f, 0.0f, 0.0f});
    LabelFile::Floats(labels.Add(1, "high"), 100, {3.0f, 0.0f, 0.0f});
    labels.Save();
  }
  solver_testing::WriteProblemFile(folder / "p.pbm", props);
  return props;
}

// A 10 x 10 x 20 mm box meshed at spacing h (m), its floor "low", its top "high", its volume "air".
void MeshPlates(geom3d::Model& m, double h) {
  test::meshSolids({geom3d::test::box(0, 0, 0, 10, 10, 20)}, [h](double, double, double) { return h; }, m);
  test::labelEntities(m, 2, [](const geom3d::MicroNode& n) { return n.z < 1e-9 ? "low" : n.z > 0.02 - 1e-9 ? "high" : ""; });
  test::labelEntities(m, 3, [](const geom3d::MicroNode&) { return "air"; });
}

TEST(Solve3DProblem, ReadsTheProblemsLabelsAndWritesItsResults) {
  solver_testing::TempFolder folder("solve3d-problem");
  const ProblemProps props = WritePlatesProblem(folder);
  solver_testing::OpenProblem problem(folder / "p.pbm");

  geom3d::Model m;
  MeshPlates(m, 0.003);
  bool written = false;
  auto solution = Solve3DProblem(problem.Doc(), m, nullptr, &written);
  ASSERT_TRUE(written);
  EXPECT_EQ(solution->path, problem.Doc().GetProps().GetResultsPath());
  // The region's inner nodes lie between the plates, near 150 V/m z away from the rims.
  double low = 1e9, high = -1e9;
  for (const auto& e : solution->potential.at(3))
    for (double u : e) {
      low = std::min(low, u);
      high = std::max(high, u);
    }
  EXPECT_GT(low, 0.0);
  EXPECT_LT(high, 3.0);
  EXPECT_GT(high - low, 1.0);
  Solution read(solution->path);
  EXPECT_EQ(ReadSolutionArchive(read, -1), 1);

  // A vertex reads the data file's fourth list: a corner of the 3 V face with a label of its own
  // holds its own potential, not the face's.
  {
    LabelFile labels(ProblemProps::DataKindOf(0), folder / props.files[kDataSlot]);
    LabelFile::Floats(labels.Add(0, "air"), 0, {2.0f, 2.0f});
    LabelFile::Floats(labels.Add(1, "low"), 100, {0.0f, 0.0f, 0.0f});
    LabelFile::Floats(labels.Add(1, "high"), 100, {3.0f, 0.0f, 0.0f});
    LabelFile::Floats(labels.Add(3, "Inner"), 100, {1.5f, 0.0f, 0.0f});
    labels.Save();
  }
  {
    solver_testing::OpenProblem reopened(folder / "p.pbm");
    const geom3d::MicroNode* corner = nullptr;
    for (auto* v : m.hyperModel().entities<0>())
      if (v->owner && v->owner->dimension == 0 && !v->nodes.empty() && v->nodes.front()->z > 0.015) {
        v->owner->label = "Inner";
        corner = v->nodes.front();
        break;
      }
    ASSERT_NE(corner, nullptr);
    auto held = Solve3DProblem(reopened.Doc(), m, nullptr);
    const auto* owner = corner->owner;
    EXPECT_NEAR(math::valueAt(held->potential, {0, 0, static_cast<std::uint32_t>(owner->index)}), 1.5, 1e-6);
  }

  // A label that the data file lacks names its dimension.
  m.hyperModel().entities<3>().front()->owner->label = "glass";
  try {
    Solve3DProblem(problem.Doc(), m, nullptr);
    ADD_FAILURE();
  } catch (const lib::Exception& e) {
    EXPECT_EQ(e.code, 4);
    EXPECT_EQ(e.place, "glass");
  }
}

struct Texts final : lib::Progressor {
  std::vector<std::string> texts;
  void SetStepCount(std::uint64_t) override {}
  void Step() override {}
  void SetFraction(double) override {}
  void SetText(const std::string& t) override { texts.push_back(t); }
  bool said(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
};

TEST(Solve3DProblem, WithoutAChosenModeTheMultigridSolves) {
  solver_testing::TempFolder folder("solve3d-mode");
  WritePlatesProblem(folder);
  solver_testing::OpenProblem problem(folder / "p.pbm");
  geom3d::Model m;
  MeshPlates(m, 0.004);
  // The setting absent, then each chosen mode.
  struct Case {
    int stored;  // -2: absent
    const char* says;
  } cases[] = {{-2, "Building the multigrid"}, {kDirect, "Decomposition..."}, {kDoubleLayer, "Decomposition"},
               {kMultigrid, "Building the multigrid"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    base::testing::TemporarySettingsFolder settings;
    if (c.stored != -2) {
      ASSERT_TRUE(common::ProfileSection().WriteInt("3DSolver", c.stored));
    }
    Texts progress;
    Solve3DProblem(problem.Doc(), m, &progress);
    EXPECT_TRUE(progress.said(c.says));
  }
}

}  // namespace
}  // namespace kv::solver
