/*
 * Checks which pool items a selection's closure marks as involved or taken, and which edges and
 * nodes get the separate processing marks. A test builds polygons through the fixture, selects
 * items for a view context, runs a marking step and reads the result back from the items' flags.
 * Selection bits and marks share one flag word, so the selection has to be made before marking and
 * the checks mask out what they don't test. The last test marks inside an operation and expects no
 * mark after it.
 */
#include "model/edit/closure_marks.h"
#include "model/edit/selection_ops.h"
#include "model/tests/selection_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::EditTest;

constexpr std::uint16_t kBoth = kMarkInvolved | kMarkTaken;

// Selection, hidden and processing bits are masked off, so an expected 0 means that neither
// closure mark is set, not that the flag word is zero.
std::uint16_t Marks(const PoolItemHeader* r) { return r->flags & kBoth; }

class ClosureTest : public EditTest {
protected:
  // Edge i joins node i to node (i + 1) % 4; the expectations on neighbouring and opposite edges
  // rest on this numbering.
  ClosureTest() { sq = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}); }
  // The closure object is gone when this returns; its result stays in the items' flags.
  void Mark() { SelectionClosure(*doc, viewContext).Mark(); }
  Loop sq;
};

TEST_F(ClosureTest, OneEdgeOfASquare) {
  SetEdgeSelected(*doc, sq.edges[0], true, viewContext);
  Mark();
  EXPECT_EQ(Marks(sq.edges[0]), kBoth);
  // Its nodes also bound edges that are not taken: involved only.
  EXPECT_EQ(Marks(sq.nodes[0]), kMarkInvolved);
  EXPECT_EQ(Marks(sq.nodes[1]), kMarkInvolved);
  EXPECT_EQ(Marks(sq.nodes[2]), 0);
  // The neighbouring edges share an involved node; the opposite one touches none.
  EXPECT_EQ(Marks(sq.edges[1]), kMarkInvolved);
  EXPECT_EQ(Marks(sq.edges[3]), kMarkInvolved);
  EXPECT_EQ(Marks(sq.edges[2]), 0);
  // Two involved corners are enough to involve the area but not to take it.
  EXPECT_EQ(Marks(sq.inside), kMarkInvolved);
}

TEST_F(ClosureTest, SelectedNodeIsTakenItsEdgesAndAreaInvolved) {
  SetNodeSelected(*doc, sq.nodes[2], true, viewContext);
  Mark();
  EXPECT_EQ(Marks(sq.nodes[2]), kBoth);
  EXPECT_EQ(Marks(sq.edges[1]), kMarkInvolved);
  EXPECT_EQ(Marks(sq.edges[2]), kMarkInvolved);
  // Edge 0 joins nodes 0 and 1, so neither of its ends is the selected node 2.
  EXPECT_EQ(Marks(sq.edges[0]), 0);
  EXPECT_EQ(Marks(sq.inside), kMarkInvolved);
  EXPECT_EQ(Marks(sq.nodes[0]), 0);
}

TEST_F(ClosureTest, AllNodesOfAnAreaTakeTheAreaAndInvolveItsEdges) {
  for (maNode* n : sq.nodes) SetNodeSelected(*doc, n, true, viewContext);
  Mark();
  EXPECT_EQ(Marks(sq.inside), kBoth);
  for (maEdge* e : sq.edges) EXPECT_EQ(Marks(e), kMarkInvolved);  // edges follow their nodes' involvement
  for (maNode* n : sq.nodes) EXPECT_EQ(Marks(n), kBoth);
}

TEST_F(ClosureTest, SelectedAreaTakesBoundaryIsolatedNodesAndHiddenEdges) {
  maNode* inner = IsolatedNode(1, 1, sq.inside);
  maEdge* hidden = Edge(sq.nodes[0], sq.nodes[2]);
  hidden->flags |= kFlagHidden;
  // Both tips name the square's area, so the hidden diagonal lies inside it and not on its
  // boundary.
  hidden->tips[0].area = sq.inside;
  hidden->tips[1].area = sq.inside;
  Loop other = Polygon({{5, 0}, {6, 0}, {6, 1}, {5, 1}});
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  Mark();
  EXPECT_EQ(Marks(sq.inside), kBoth);
  for (maEdge* e : sq.edges) EXPECT_EQ(Marks(e), kBoth);
  for (maNode* n : sq.nodes) EXPECT_EQ(Marks(n), kBoth);
  EXPECT_EQ(Marks(inner), kBoth);
  EXPECT_EQ(Marks(hidden), kBoth);
  // The point area's inner loop record follows its outer loop.
  EXPECT_EQ(Marks(inner->PointArea()), kBoth);
  EXPECT_EQ(Marks(other.inside), 0);  // none of its nodes is involved
  EXPECT_EQ(Marks(other.edges[0]), 0);
  EXPECT_EQ(Marks(other.nodes[0]), 0);
}

TEST_F(ClosureTest, HiddenNodesKeepTheirMarks) {
  maEdge* tail = SplitHidden(sq.edges[0]);
  // The split node lies on the boundary of the taken area but had no mark before, so 0 below means
  // it was left alone.
  maNode* h = tail->FirstNode();
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  Mark();
  EXPECT_EQ(Marks(h), 0);
  EXPECT_EQ(Marks(sq.edges[0]), kBoth);
  EXPECT_EQ(Marks(sq.nodes[1]), kBoth);
}

TEST_F(ClosureTest, ProcessingMarksFollowTheSelection) {
  Loop hole = Polygon({{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}}, sq.inside);
  maNode* point = IsolatedNode(0.2f, 0.2f, sq.inside);
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  MarkEdgesForProcessing(*doc, viewContext, true);
  MarkNodesForProcessing(*doc, viewContext, true);
  for (maEdge* e : sq.edges) EXPECT_TRUE(e->flags & kMarkProcess);
  for (maEdge* e : hole.edges) EXPECT_TRUE(e->flags & kMarkProcess);
  for (maNode* n : hole.nodes) EXPECT_TRUE(n->flags & kMarkProcess);
  EXPECT_TRUE(point->flags & kMarkProcess);
  // The second half needs cleared flags: a mark left on node 2 would fail its first check.
  MarkNodesForProcessing(*doc, viewContext, false);
  MarkEdgesForProcessing(*doc, viewContext, false);
  EXPECT_FALSE(point->flags & kMarkProcess);
  EXPECT_FALSE(hole.edges[0]->flags & kMarkProcess);

  // A selected edge marks itself and its end nodes; the automation's selection is its own.
  DeselectAll(*doc, viewContext);
  SetEdgeSelected(*doc, sq.edges[2], true, AutomationContext());
  MarkNodesForProcessing(*doc, viewContext, true);
  EXPECT_FALSE(sq.nodes[2]->flags & kMarkProcess);
  MarkNodesForProcessing(*doc, AutomationContext(), true);
  MarkEdgesForProcessing(*doc, AutomationContext(), true);
  // Edge 2 joins nodes 2 and 3, so those two are marked and node 0 is not.
  EXPECT_TRUE(sq.nodes[2]->flags & kMarkProcess);
  EXPECT_TRUE(sq.nodes[3]->flags & kMarkProcess);
  EXPECT_FALSE(sq.nodes[0]->flags & kMarkProcess);
  EXPECT_TRUE(sq.edges[2]->flags & kMarkProcess);
  EXPECT_FALSE(sq.edges[1]->flags & kMarkProcess);
}

TEST_F(ClosureTest, NoMarkOutlivesTheOperation) {
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  // Nothing in the lambda clears a mark, so the zeros below depend on what Run does when the
  // operation ends.
  Run(1, [&] {
    Mark();
    MarkEdgesForProcessing(*doc, viewContext, true);
    MarkNodesForProcessing(*doc, viewContext, true);
  });
  constexpr std::uint16_t all = kBoth | kMarkProcess;
  for (maEdge* e : sq.edges) EXPECT_EQ(e->flags & all, 0);
  for (maNode* n : sq.nodes) EXPECT_EQ(n->flags & all, 0);
  EXPECT_EQ(sq.inside->flags & kBoth, 0);
  EXPECT_TRUE(sq.inside->flags & kFlagSelected);
  // Marks take no snapshot: the operation recorded nothing to undo.
  EXPECT_FALSE(doc->WasRecorded(sq.nodes[0]));
}

}  // namespace
