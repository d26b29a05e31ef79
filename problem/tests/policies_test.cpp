/*
 * Drives the solve policies through their passes without a solver and checks how many solves they
 * ask for and which one is announced as the last. The settings dialog is replaced by an editor
 * that copies the fixture's fields, and the node count comes from a lambda, so a test can change
 * either one. Where a policy is to take the edited values, EditSettings must run after Start and
 * before the passes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "problem/solve/policies.h"

namespace {

using ProblemSpace::CAutoRefineController;
using ProblemSpace::CRefineController;
using ProblemSpace::RefineSettings;

// Runs the passes of a policy as the solve loop does: refinement step, solve, Next. Returns
// for each solve whether it was the last step; finishAt: the pass whose estimate finds nothing.
std::vector<bool> RunPasses(ProblemSpace::IterativeSolving& policy, int finishAt = 0) {
  // Finish comes before ShouldSolve and IsLastStep, so the solve of that same pass already counts
  // as the last. Passes count from 1, so the default finishAt of 0 matches none; the bound of 100
  // ends a policy whose Next keeps answering true.
  std::vector<bool> solves;
  int pass = 0;
  do {
    ++pass;
    if (policy.IsRefining() && pass == finishAt) policy.Finish();
    if (policy.ShouldSolve()) solves.push_back(policy.IsLastStep());
  } while (policy.Next() && pass < 100);
  return solves;
}

class PolicyTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Refusing leaves the settings untouched, as a cancelled dialog would. A negative limit keeps
    // the value the policy proposed. The lambda holds this, so TearDown has to remove it before
    // the fixture goes away.
    previous = ProblemSpace::SetRefineSettingsEditor([this](CProblemDoc*, RefineSettings& s, bool) {
      if (!accept) return false;
      s.minimumSteps = minimum;
      s.maximumSteps = maximum;
      if (limit >= 0) s.nodeLimit = limit;
      return true;
    });
  }
  void TearDown() override { ProblemSpace::SetRefineSettingsEditor(previous); }

  ProblemSpace::RefineSettingsEditor previous;
  bool accept = true;
  int minimum = 1, maximum = 1, limit = -1;
  int nodes = 1234;
};

TEST_F(PolicyTest, OneStepSolvesOnceAsTheLastStep) {
  ProblemSpace::COneStepController policy;
  policy.Start(0);
  EXPECT_FALSE(policy.IsRefining());
  EXPECT_EQ(RunPasses(policy), (std::vector<bool>{true}));
}

// A limit of 0 does not stop the passes although 1234 nodes exceed it, so the maximum of 4
// decides.
TEST_F(PolicyTest, MinimumTwoMaximumFourSolvesThreeTimesInlineThenLast) {
  minimum = 2;
  maximum = 4;
  limit = 0;
  CRefineController policy(nullptr, 0, [this] { return nodes; });
  policy.Start(0);
  ASSERT_TRUE(policy.IsRefining());
  policy.EditSettings();
  EXPECT_EQ(RunPasses(policy), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(policy.stepsDone, 4);
}

TEST_F(PolicyTest, MinimumOneMaximumOneIsOnePass) {
  CRefineController policy(nullptr, 0, [this] { return nodes; });
  policy.Start(0);
  policy.EditSettings();
  EXPECT_EQ(RunPasses(policy), (std::vector<bool>{true}));
}

// The limit is judged in Next, after the solve: pass 2 runs with 2500 nodes against 2000 and still
// reports that it is not the last, then the loop ends. The loop is written out because the node
// count must change between passes.
TEST_F(PolicyTest, NodeLimitEndsThePassesAfterTheSolveRanInline) {
  maximum = 5;
  limit = 2000;
  CRefineController policy(nullptr, 0, [this] { return nodes; });
  policy.Start(0);
  policy.EditSettings();
  std::vector<bool> solves;
  int pass = 0;
  do {
    ++pass;
    if (pass == 2) nodes = 2500;  // the refinement of pass 2 passes the limit
    solves.push_back(policy.IsLastStep());
  } while (policy.Next());
  EXPECT_EQ(solves, (std::vector<bool>{false, false}));
}

// Without Finish in pass 3 the maximum would allow five solves.
TEST_F(PolicyTest, NothingToRefineMakesThatSolveTheLast) {
  maximum = 5;
  CRefineController policy(nullptr, 0, [this] { return nodes; });
  policy.Start(0);
  policy.EditSettings();
  EXPECT_EQ(RunPasses(policy, 3), (std::vector<bool>{false, false, true}));
}

TEST_F(PolicyTest, CancelledDialogSolvesNothing) {
  accept = false;
  CRefineController policy(nullptr, 0, [this] { return nodes; });
  policy.Start(0);
  policy.EditSettings();
  EXPECT_FALSE(policy.IsRefining());
  EXPECT_FALSE(policy.ShouldSolve());
  EXPECT_TRUE(RunPasses(policy).empty());

  CAutoRefineController automatic(nullptr, 0, [this] { return nodes; });
  automatic.Start(0);
  EXPECT_TRUE(automatic.IsRefining());
  automatic.EditSettings();
  EXPECT_TRUE(automatic.HasResults());
  EXPECT_FALSE(automatic.ShouldSolve());
}

// The -1 is the status of stale or absent results. The first policy is not started at all, so its
// constructor alone must switch refining off.
TEST_F(PolicyTest, StaleResultsStopRefiningOrTheAutomaticLoop) {
  CRefineController policy(nullptr, -1, [this] { return nodes; });
  EXPECT_FALSE(policy.IsRefining());
  EXPECT_EQ(policy.nodeLimit, 4 * 1234);
  CAutoRefineController automatic(nullptr, 0, [this] { return nodes; });
  automatic.Start(-1);
  EXPECT_TRUE(automatic.IsRefining());
  EXPECT_FALSE(automatic.HasResults());
}

TEST(RefineSettingsTest, DialogRangesAndProposedLimit) {
  EXPECT_TRUE(ProblemSpace::ValidRefineSettings({true, 2, 4, 0}));
  EXPECT_FALSE(ProblemSpace::ValidRefineSettings({true, 4, 2, 0})) << "maximum below minimum";
  EXPECT_FALSE(ProblemSpace::ValidRefineSettings({true, 0, 1, 0}));
  EXPECT_FALSE(ProblemSpace::ValidRefineSettings({true, 1, 11, 0}));
  // The proposal lies just under three times the nodes (3702), while the policy above starts from
  // four times (4936).
  EXPECT_EQ(ProblemSpace::ProposedNodeLimit(1234), 3700);
}

}  // namespace
