// Values beyond what the results file holds: a solution or a recovered field that would be
// stored as an infinity fails its step with a message and leaves no such results.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/processing/general_post.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using namespace kv::post;

TEST(OutOfRange, ASolutionOrFieldBeyondTheFloatRangeIsAFailureNeverAResult) {
  struct Case {
    const char* name;
    double height;
    float top[3];  // the top edge's potential a + b x + c y
    bool solverFails;
    float spacing = 0;  // the mesh's spacing (0: half the height)
  };
  const Case cases[] = {
      // 3.4e38 + 3.4e38 y reaches 6.8e38 at the top: finite in double, infinite as a float.
      {"potential", 1, {3.4e38f, 0, 3.4e38f}, true},
      // Potentials within range, but the field 3e38 V / 0.01 m is not.
      {"field", 0.01, {3e38f, 0, 0}, false},
      // Beyond the range only on the right half of the top edge (1.7e38 + 3.4e38 x), on a mesh
      // of some thousands of nodes.
      {"potential on part of a fine mesh", 1, {1.7e38f, 3.4e38f, 0}, true, 0.01f},
  };
  for (const Case& k : cases) {
    SolverCase c(std::string("range-") + k.name, 0);
    const double h = k.height;
    c.model.Polygon({{0, 0}, {1, 0}, {1, h}, {0, h}}, k.spacing > 0 ? k.spacing : static_cast<float>(h / 2));
    c.model.LabelArea({0.5, h / 2}, "Air");
    c.model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Bottom");
    c.model.LabelEdges([h](Point a, Point b) { return std::fabs(a.y - h) < 1e-7 && std::fabs(b.y - h) < 1e-7; }, "Top");
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeFixed, {k.top[0], k.top[1], k.top[2]});
    const std::uint32_t solved = c.Run();
    if (k.solverFails) {
      EXPECT_EQ(solved, 0xFFFFFFFFu) << k.name;
      EXPECT_EQ(c.errorMessage, SolverSpace::kMsgSolutionNotFinite) << k.name << ": " << c.errorText;
      EXPECT_FALSE(std::filesystem::exists(c.ResultsPath())) << k.name;
      EXPECT_FALSE(std::filesystem::exists(c.StagedPath())) << k.name;
      continue;
    }
    ASSERT_EQ(solved, 0u) << k.name << ": " << c.errorText;
    ASSERT_TRUE(std::filesystem::exists(c.StagedPath())) << k.name;
    OpenProblem problem(c.ProblemPath());
    SolveDialog dialog;
    problem.Doc().SetSolving(true);
    EXPECT_NE(PostProcessResults(problem.Doc(), dialog), 0) << k.name;
    problem.Doc().SetSolving(false);
    EXPECT_EQ(problem.Doc().GetSolveError().GetText(), ProblemText(kMsgFieldsNotFinite)) << k.name;
    // No final file with infinities takes the results name.
    EXPECT_FALSE(std::filesystem::exists(c.ResultsPath())) << k.name;
  }
}

}  // namespace
