#include <gtest/gtest.h>

#include "model/edit/auto_spacing.h"
#include "model/tests/level_fixture.h"

namespace {

using namespace ModelSpace;

class AutoSpacingTest : public model_test::LevelTest {
protected:
  void Update() {
    doc->spacingOutOfDate = true;
    Run(20, [&] { UpdateAutomaticSpacing(*doc); });
  }
  void Give(maNode* n, float spacing, std::uint16_t flag = kNodeOwnSpacing) {
    Run(21, [&] {
      n->BeforeChange();
      n->flags |= flag;
      n->spacing = spacing;
    });
  }
};

TEST_F(AutoSpacingTest, TwoNodesOnAOneMetreEdgeGetAQuarterEach) {
  Edge(0, 0, 1, 0);
  const std::string before = FullDump();
  Update();
  EXPECT_FALSE(doc->spacingOutOfDate);
  EXPECT_FLOAT_EQ(NodeAt(0, 0)->spacing, 0.25f);
  EXPECT_FLOAT_EQ(NodeAt(1, 0)->spacing, 0.25f);
  EXPECT_FALSE(NodeAt(0, 0)->flags & kNodeSpacingChanged);
  EXPECT_EQ(view->Count(kHintNodeSpacing, NodeAt(0, 0)), 1);
  EXPECT_EQ(view->Count(kHintEdgeSpacing, EdgeBetween(0, 0, 1, 0)), 1);
  doc->OnEditUndo();
  EXPECT_EQ(FullDump(), before);
}

TEST_F(AutoSpacingTest, EstimateIsLimitedByCloseNodesAndGrowsAwayFromThem) {
  // A long edge with a node 0.1 m beyond one end: the growth rule brings the close pair down
  // to their distance, and the far end grows from there by the rule only.
  Edge(0, 0, 10, 0);
  Node(10.1f, 0);
  Update();
  const float nearEnd = NodeAt(10, 0)->spacing;
  const float lone = NodeAt(10.1f, 0)->spacing;
  const float farEnd = NodeAt(0, 0)->spacing;
  EXPECT_NEAR(nearEnd, 0.1f, 1e-4);
  EXPECT_NEAR(lone, 0.1f, 1e-4);
  EXPECT_LE(farEnd, (10 * 0.2f + nearEnd) / 1.2f * 1.0001f);
  EXPECT_GT(farEnd, nearEnd);
}

TEST_F(AutoSpacingTest, InterpolationWeightsGivenSpacingsByInverseDistance) {
  maNode* a = Node(0, 0);
  maNode* b = Node(3, 0);
  maNode* c = Node(1, 0);
  Give(a, 0.1f);
  Give(b, 0.4f);
  const std::string before = FullDump();
  Update();
  EXPECT_NEAR(c->spacing, (0.1 * 1 + 0.4 * 0.5) / 1.5, 1e-4);
  EXPECT_FLOAT_EQ(a->spacing, 0.1f);
  EXPECT_FLOAT_EQ(b->spacing, 0.4f);
  doc->OnEditUndo();
  EXPECT_EQ(FullDump(), before);
}

TEST_F(AutoSpacingTest, InterpolationAlongAChainIsLinear) {
  // Equal distances give equal weights: the harmonic values along a line are linear.
  maNode* a = Node(0, 0);
  maNode* c1 = Node(1, 0);
  maNode* c2 = Node(2, 0);
  maNode* c3 = Node(3, 0);
  maNode* b = Node(4, 0);
  Give(a, 0.1f);
  Give(b, 0.5f);
  Update();
  EXPECT_NEAR(c1->spacing, 0.2f, 1e-5);
  EXPECT_NEAR(c2->spacing, 0.3f, 1e-5);
  EXPECT_NEAR(c3->spacing, 0.4f, 1e-5);
}

TEST_F(AutoSpacingTest, InterpolationOfAGridStaysWithinTheGivenValues) {
  // Given spacings on the border of a 6 x 6 grid: a constant border gives the constant inside,
  // a border of two values gives values between them (the solution's maximum principle).
  std::vector<maNode*> inner, left, rest;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      maNode* n = Node(float(i), float(j));
      const bool border = i == 0 || j == 0 || i == 5 || j == 5;
      (border ? (i == 0 ? left : rest) : inner).push_back(n);
    }
  for (maNode* n : left) Give(n, 0.5f);
  for (maNode* n : rest) Give(n, 0.5f);
  Update();
  for (maNode* n : inner) EXPECT_NEAR(n->spacing, 0.5f, 1e-4);
  for (maNode* n : left) Give(n, 0.1f);
  Update();
  for (maNode* n : inner) {
    EXPECT_GT(n->spacing, 0.1f);
    EXPECT_LT(n->spacing, 0.5f);
  }
  // Nearer the low side, lower.
  EXPECT_LT(NodeAt(1, 2)->spacing, NodeAt(4, 2)->spacing);
}

TEST_F(AutoSpacingTest, NothingToComputeChangesNothing) {
  maNode* a = Node(0, 0);
  maNode* b = Node(1, 0);
  maNode* m = Node(2, 0);
  Give(a, 0.3f);
  Give(b, 0.2f);
  Give(m, 0.7f, kNodeMeshed);
  const std::string before = FullDump();
  Update();
  EXPECT_EQ(FullDump(), before);
  EXPECT_FALSE(doc->spacingOutOfDate);
  // A flag that is clear computes nothing even with free nodes.
  maNode* free = Node(5, 0);
  doc->spacingOutOfDate = false;
  Run(20, [&] { UpdateAutomaticSpacing(*doc); });
  EXPECT_EQ(free->spacing, 0);
}

TEST_F(AutoSpacingTest, HiddenNodesTakeNoPartAndCloseValuesAreKept) {
  Edge(0, 0, 1, 0);
  maNode* hidden = Node(0.5f, 0.5f);
  Run(21, [&] {
    hidden->BeforeChange();
    hidden->flags |= kFlagHidden;
    hidden->spacing = 0.01f;
  });
  Update();
  EXPECT_FLOAT_EQ(hidden->spacing, 0.01f);
  EXPECT_FLOAT_EQ(NodeAt(0, 0)->spacing, 0.25f);  // the hidden node limits nothing
  // A spacing within a relative 0.0001 of the result is left as it is.
  maNode* a = NodeAt(0, 0);
  Run(21, [&] {
    a->BeforeChange();
    a->spacing = 0.250001f;
  });
  doc->spacingOutOfDate = true;
  doc->DoOperation(std::make_unique<model_test::TagOperation>(20), viewContext);
  UpdateAutomaticSpacing(*doc);
  EXPECT_FALSE(doc->WasRecorded(a));
  doc->EndOperation();
  EXPECT_FLOAT_EQ(a->spacing, 0.250001f);
}

}  // namespace
