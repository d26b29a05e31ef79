// Moving in place: the move of marked nodes, edges and arcs, the clearance checks and the
// move back after a failed check.

#include "model/edit/move_in_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "model/edit/selection_ops.h"
#include "model/tests/topology_fixture.h"

namespace model_test {
namespace {

using namespace ModelSpace;

constexpr double kPi = std::numbers::pi;

// Each test builds a small model through the fixture, selects part of it and moves it with Move.
// An empty text means the move stands; otherwise the text names the pair of kinds that clashed,
// and the positions must be back where they were.
class MoveInPlaceTest : public TopologyTest {
protected:
  // Sets the offsets only and leaves the kind at its default, which has to be a plain translation
  // for these tests to hold.
  static CopyTransform Shift(float vx, float vy) {
    CopyTransform t;
    t.vx = vx;
    t.vy = vy;
    return t;
  }
  /// Moves the view's selection in an operation of its own; returns the check's text.
  std::string Move(const CopyTransform& t) {
    std::string result;
    // The operation is ended after a failed check as well, so none stays open; after a move that
    // stands it gives the entry that OnEditUndo takes back.
    doc->DoOperation(std::make_unique<MoveOperation>(), viewContext);
    result = MoveSelectionInPlace(*doc, t, viewContext);
    doc->EndOperation();
    return result;
  }
  /// Positions of every node, in pool order.
  std::vector<std::pair<float, float>> Positions() {
    std::vector<std::pair<float, float>> out;
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc->GetNodePool()); n; n = c.Next()) out.emplace_back(n->x, n->y);
    return out;
  }
};

// The node goes from x = 0.3 to 1.7, onto the fixed one. The selected edge lands on nothing but
// has to return too. As 0.3 and 1.4 have no exact float form, adding and then subtracting the
// shift could miss the old value by a rounding step, which the exact comparison would show.
TEST_F(MoveInPlaceTest, MoveOntoAFixedNodeFailsAndRestoresEveryPosition) {
  maNode* moving = Node(0.3f, 0.1f);
  Node(1.7f, 0.1f);
  Edge(0, 3, 1, 3.3f);
  SetNodeSelected(*doc, moving, true, viewContext);
  SetEdgeSelected(*doc, EdgeBetween(0, 3, 1, 3.3f), true, viewContext);
  const auto before = Positions();

  EXPECT_EQ(Move(Shift(1.4f, 0)), "node<->node");

  EXPECT_EQ(Positions(), before);  // exactly, not up to rounding
}

TEST_F(MoveInPlaceTest, NodeDraggedAcrossItsRegionsBoundaryFails) {
  Edge(0, 0, 4, 0);
  Edge(4, 0, 4, 4);
  Edge(4, 4, 0, 4);
  Edge(0, 4, 0, 0);
  maNode* inside = Node(1, 1);
  SetNodeSelected(*doc, inside, true, viewContext);
  const auto before = Positions();

  // (1, 1) lands on (5, 1), outside the square from 0 to 4 and clear of its nodes and edges, so
  // only the area check can object.
  EXPECT_EQ(Move(Shift(4, 0)), "area<->node");
  EXPECT_EQ(Positions(), before);

  // Within the square the move stands; undo takes it back.
  const std::string dump = Dump();
  EXPECT_EQ(Move(Shift(2, 2)), "");
  EXPECT_EQ(inside->x, 3.0f);
  EXPECT_EQ(inside->y, 3.0f);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), dump);
}

TEST_F(MoveInPlaceTest, NodeMovedOntoAnEdgeFails) {
  Edge(0, 0, 4, 0);
  maNode* n = Node(2, 1);
  SetNodeSelected(*doc, n, true, viewContext);
  // The node lands on (2, 0), the middle of the edge and 2 away from either end, so the clash is
  // with the edge and not with a node.
  EXPECT_EQ(Move(Shift(0, -1)), "node<->edge");
  EXPECT_EQ(n->y, 1.0f);
}

TEST_F(MoveInPlaceTest, OuterLoopTurnedInsideOutFails) {
  Edge(0, 0, 4, 0);
  Edge(4, 0, 0, 4);
  Edge(0, 4, 0, 0);
  maNode* apex = NodeAt(0, 4);
  SetNodeSelected(*doc, apex, true, viewContext);
  // The apex goes from (0, 4) to (0, -4). No edges cross and no nodes meet, but the triangle's
  // signed area turns from 8 to -8.
  EXPECT_EQ(Move(Shift(0, -8)), "area<->area");
  EXPECT_EQ(apex->y, 4.0f);
}

TEST_F(MoveInPlaceTest, WholeRegionMovesWithoutChecksAndArcsMoveWithIt) {
  Edge(0, 0, 2, 0, kPi);  // a half circle below the x axis about (1, 0)
  Edge(2, 0, 0, 0);
  CMaAreaPool::Cursor c;
  maArea* region = nullptr;
  for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
    if (IsAnnouncedArea(a)) region = a;
  ASSERT_NE(region, nullptr);
  SetAreaSelected(*doc, region, true, viewContext);
  const std::string dump = Dump();

  EXPECT_EQ(Move(Shift(5, 1)), "");

  maEdge* arc = EdgeBetween(5, 1, 7, 1);
  ASSERT_NE(arc, nullptr);
  ASSERT_TRUE(arc->IsArc());
  // The centre is shifted like the nodes: (1, 0) plus (5, 1) gives (6, 1).
  EXPECT_FLOAT_EQ(arc->cx, 6);
  EXPECT_FLOAT_EQ(arc->cy, 1);
  EXPECT_NEAR(arc->ArcAngleBetween(), kPi, 1e-6);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), dump);
}

TEST_F(MoveInPlaceTest, DraggedArcKeepsItsAngleUnlessItsEndsMeet) {
  Edge(0, 0, 2, 0, kPi / 2);
  Node(-3, -3);
  maEdge* arc = EdgeBetween(0, 0, 2, 0);
  ASSERT_NE(arc, nullptr);
  const double angle = arc->ArcAngleBetween();
  maNode* moving = arc->SecondNode();
  SetNodeSelected(*doc, moving, true, viewContext);

  // Only one end moves, so the arc is refitted: the chord grows from 2 to the root of 8, and at an
  // unchanged quarter turn the radius grows from the root of 2 to 2.
  EXPECT_EQ(Move(Shift(0, 2)), "");
  EXPECT_NEAR(arc->ArcAngleBetween(), angle, 1e-5);
  EXPECT_NEAR(std::hypot(moving->x - arc->cx, moving->y - arc->cy), arc->radius, 1e-5);

  // Ends that come within the tolerance of each other leave the arc as it is.
  const float radius = arc->radius;
  // RefitDraggedArcs is called directly here, so the test sets the marks and the node's new
  // position itself. The node at (2, 2) is put on the arc's other end at (0, 0), where no chord is
  // left to fit an arc to.
  MoveTransform t(Shift(-2, -2), 1, *doc, doc->GetTolerance());
  moving->flags |= kFlagMark1;
  arc->flags |= kFlagMark1;
  moving->x = 0;
  moving->y = 0;
  RefitDraggedArcs(*doc, t);
  EXPECT_EQ(arc->radius, radius);
  doc->ClearMarks();
}

TEST_F(MoveInPlaceTest, ScalingMultipliesSpacingsAndRadiiOfWhatMovesWhole) {
  Edge(1, 0, 3, 0, kPi);
  Edge(3, 0, 1, 0);
  maNode* n = NodeAt(1, 0);
  Run(3, [&] {
    n->SetSpacing(0.25f);
    n->SetFlags(n->flags | kNodeOwnSpacing);
  });
  // Selecting both end nodes, and not the arc, is enough for the arc to scale: radius 1 becomes 2
  // and the centre goes from x = 2 to 4.
  SetNodeSelected(*doc, n, true, viewContext);
  SetNodeSelected(*doc, NodeAt(3, 0), true, viewContext);
  CopyTransform t;
  t.kind = kTransformScale;
  t.scale = 2;

  EXPECT_EQ(Move(t), "");

  EXPECT_EQ(n->x, 2.0f);
  EXPECT_FLOAT_EQ(n->spacing, 0.5f);
  maEdge* arc = EdgeBetween(2, 0, 6, 0);
  ASSERT_NE(arc, nullptr);
  ASSERT_TRUE(arc->IsArc());
  EXPECT_FLOAT_EQ(arc->radius, 2);
  EXPECT_FLOAT_EQ(arc->cx, 4);
}

TEST(MoveTransformTest, ScalingFactorsAndTheirInverse) {
  CModelDocImpl doc{model_test::MeshServices()};
  // The document is a local variable, so it must not delete itself.
  doc.autoDelete = false;
  CopyTransform t;
  t.kind = kTransformScale;
  t.scale = 2;
  MoveTransform forward(t, 1, doc, 0);
  // With -1 the transform runs backwards: its Forward takes 3 to 1.5. Halving and doubling are
  // exact in floats, hence the plain equality.
  MoveTransform back(t, -1, doc, 0);
  EXPECT_EQ(forward.Forward({1.5f, -3}).x, 3.0f);
  EXPECT_EQ(forward.Inverse({3, -6}).y, -3.0f);
  EXPECT_EQ(back.Forward({3, -6}).x, 1.5f);
}

}  // namespace
}  // namespace model_test
