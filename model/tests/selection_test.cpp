/*
 * Tests selecting nodes, edges and areas one by one, by rectangle, by label or all together, and
 * collecting objects near a point or along a line. A test builds a small model with the fixture's
 * helpers, runs an operation with a context and checks what must agree: the flag bits on the
 * records, the document's counters and the hints sent to the view. The counters are indexed 0 for
 * nodes, 1 for edges and 2 for areas. The view and the automation keep separate bits and counters
 * in the same document. The collecting functions fill a list, which Items turns into a vector so
 * that order and identity can be checked.
 */
#include <cmath>
#include <numbers>

#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/tests/selection_fixture.h"
#include "model/document/edit_operations.h"

namespace {

using namespace ModelSpace;
using model_test::EditTest;

// Copies a collection into a vector in cursor order. The copies still point at the records in the
// document's pools, so a test can compare items[i].object with a node or edge it made itself.
std::vector<CollectionItem> Items(CollectionList& list) {
  std::vector<CollectionItem> out;
  CollectionList::Cursor c;
  for (CollectionItem* i = c.First(list); i; i = c.Next()) out.push_back(*i);
  return out;
}

class SelectionTest : public EditTest {
protected:
  SelectionContext automation() const { return AutomationContext(); }
  int Hints(long hint) const {
    // Counts by hint number alone, whatever object the hint names, so a hint sent for the wrong
    // object shows up here where view->Count(hint, object) would miss it.
    int n = 0;
    for (const auto& h : view->hints)
      if (h.first == hint) ++n;
    return n;
  }
};

TEST_F(SelectionTest, InnerLoopSelectsItsOuterLoopOnceWithOneHint) {
  Loop outer = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Loop hole = Polygon({{4, 4}, {6, 4}, {6, 6}, {4, 6}}, outer.inside);
  // The redirect tested below rests on this link from the hole's outside loop to the area around
  // it.
  ASSERT_EQ(hole.boundary->container, outer.inside);

  SetAreaSelected(*doc, hole.boundary, true, viewContext);
  EXPECT_TRUE(outer.inside->flags & kFlagSelected);
  EXPECT_FALSE(hole.boundary->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[2], 1);
  EXPECT_EQ(view->Count(55, outer.inside), 1);

  // Again, and through the outer loop itself: nothing changes, no hint.
  SetAreaSelected(*doc, outer.inside, true, viewContext);
  SetAreaSelected(*doc, hole.boundary, true, viewContext);
  EXPECT_EQ(doc->viewSelectionCounts[2], 1);
  // Three calls have asked for the selection so far, but the state changed once, so there is one
  // hint.
  EXPECT_EQ(Hints(55), 1);

  // The toggle must read the bit of the outer loop, not of the loop it is given: the hole's own
  // bit is clear, so going by that would select again instead of deselecting.
  ToggleArea(*doc, hole.boundary, viewContext);
  EXPECT_FALSE(outer.inside->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[2], 0);

  // The exterior has no boundary of its own and never takes the bit.
  SetAreaSelected(*doc, exterior, true, viewContext);
  EXPECT_FALSE(exterior->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[2], 0);
}

TEST_F(SelectionTest, AutomationContextUsesItsOwnBitAndCountersAndSendsNoHints) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // Empties the record so that the check below speaks only for the three automation calls.
  view->hints.clear();
  SetNodeSelected(*doc, sq.nodes[0], true, automation());
  SetEdgeSelected(*doc, sq.edges[0], true, automation());
  SetAreaSelected(*doc, sq.inside, true, automation());
  EXPECT_TRUE(sq.nodes[0]->flags & kFlagAutoSelected);
  EXPECT_FALSE(sq.nodes[0]->flags & kFlagSelected);
  EXPECT_EQ(doc->automationSelectionCounts[0], 1);
  EXPECT_EQ(doc->automationSelectionCounts[1], 1);
  EXPECT_EQ(doc->automationSelectionCounts[2], 1);
  EXPECT_EQ(doc->viewSelectionCounts[0] + doc->viewSelectionCounts[1] + doc->viewSelectionCounts[2], 0);
  EXPECT_TRUE(view->hints.empty());
  EXPECT_TRUE(doc->HasSelected(automation(), 7));
  EXPECT_FALSE(doc->HasSelected(viewContext, 7));

  DeselectAll(*doc, automation());
  EXPECT_FALSE(doc->HasSelected(automation(), 7));
  EXPECT_FALSE(sq.inside->flags & kFlagAutoSelected);
}

TEST_F(SelectionTest, EdgeCarriesItsHiddenChainButCountsOnce) {
  maNode* a = Node(0, 0);
  maNode* b = Node(4, 0);
  maEdge* e = Edge(a, b);
  // Edge() leaves both tips in rings of one and does not touch the nodes. SplitHidden hands
  // t->first over to the new edge only if it already points at e's tip, so b has to be linked
  // before the split.
  a->first = &e->tips[0];
  b->first = &e->tips[1];
  maEdge* tail = SplitHidden(e);

  SetEdgeSelected(*doc, e, true, viewContext);
  EXPECT_TRUE(e->flags & kFlagSelected);
  EXPECT_TRUE(tail->flags & kFlagSelected);
  // Two records now carry the bit, (0,0)-(2,0) and (2,0)-(4,0), but the counter rises by one for
  // the chain.
  EXPECT_EQ(doc->viewSelectionCounts[1], 1);
  EXPECT_EQ(view->Count(50, e), 1);

  // Through the chain's second edge: the hint names the chain's first edge.
  view->hints.clear();
  SetEdgeSelected(*doc, tail, false, viewContext);
  EXPECT_FALSE(e->flags & kFlagSelected);
  EXPECT_FALSE(tail->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[1], 0);
  EXPECT_EQ(view->Count(50, e), 1);

  // A hidden node is never selected.
  SetNodeSelected(*doc, e->SecondNode(), true, viewContext);
  // After the split, SecondNode() of e is the hidden node at (2, 0), no longer b.
  EXPECT_EQ(doc->viewSelectionCounts[0], 0);
}

TEST_F(SelectionTest, DeselectAllStopsWalkingWhenTheCounterReachesZero) {
  maNode* a = Node(0, 0);
  maNode* b = Node(1, 0);
  // Raises the node counter to 1; the direct write to b's flags below leaves it there. The walk
  // meets a first, clears it, the counter drops to 0 and b keeps its bit. Code that sets selection
  // bits therefore has to keep the counters in step, or DeselectAll leaves bits behind.
  SetNodeSelected(*doc, a, true, viewContext);
  b->flags |= kFlagSelected;  // a bit no counter knows of: the walk has stopped before it
  EXPECT_FALSE(DeselectAll(*doc, viewContext));
  EXPECT_FALSE(a->flags & kFlagSelected);
  EXPECT_TRUE(b->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[0], 0);
}

TEST_F(SelectionTest, SelectAllInRectAndExtent) {
  Loop sq = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  maNode* far = IsolatedNode(5, 1, exterior);
  SelectAll(*doc, viewContext);
  // Four corners plus the isolated node.
  EXPECT_EQ(doc->viewSelectionCounts[0], 5);
  EXPECT_EQ(doc->viewSelectionCounts[1], 4);
  EXPECT_EQ(doc->viewSelectionCounts[2], 1);  // the square; point areas and the exterior stay out
  RectF r;
  GetSelectionExtent(*doc, r, viewContext);
  EXPECT_FLOAT_EQ(r.left, 0);
  // Set by the isolated node at x = 5. The bottom of a RectF holds the largest y, here 2 from the
  // square.
  EXPECT_FLOAT_EQ(r.right, 5);
  EXPECT_FLOAT_EQ(r.bottom, 2);

  DeselectAll(*doc, viewContext);
  GetSelectionExtent(*doc, r, viewContext);
  EXPECT_TRUE(IsEmptyRectF(r));

  // Boxes inside the rectangle, bounds included.
  SelectInRect(*doc, 0, RectF{0, 0, 2, 2}, true, viewContext);
  // The square's box equals the rectangle, so touching the bounds counts as inside. With 0 as
  // second argument areas and edges are taken and nodes are left alone, as the counters show.
  EXPECT_TRUE(sq.inside->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[1], 4);
  EXPECT_EQ(doc->viewSelectionCounts[0], 0);
  // With 2 as second argument nodes are taken: x from 1 to 6 admits (2, 0), (2, 2) and (5, 1) but
  // not the two corners at x = 0.
  SelectInRect(*doc, 2, RectF{1, -1, 6, 3}, true, viewContext);
  EXPECT_TRUE(sq.nodes[1]->flags & kFlagSelected);
  EXPECT_TRUE(far->flags & kFlagSelected);
  EXPECT_FALSE(sq.nodes[0]->flags & kFlagSelected);

  ObjectAtPoint first = FirstUnselectedInRect(*doc, RectF{-1, -1, 6, 3}, viewContext);
  EXPECT_EQ(first.kind, kCollectNode);
  // Corners 0 and 3 are both unselected and inside the rectangle; the one created first is
  // returned.
  EXPECT_EQ(first.object, sq.nodes[0]);

  // The extent comes back in the model's unit (millimetres here).
  CoordinateFormat f = *doc->GetModelSettings();
  f.lengthUnit = 1;
  doc->SetModelSettings(f);
  GetSelectionExtent(*doc, r, viewContext);
  // The isolated node is still selected from the second rectangle, so the right side is 5 m x 1000
  // = 5000 mm.
  EXPECT_NEAR(r.right, 5000, 1e-2);
}

TEST_F(SelectionTest, SelectByLabelTakesTheLabelledObjectsOnly) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const int copper = FindOrAddLabel(*doc, "Cu");
  // The edges below get their label by direct writes, which leave the label's own flags alone, so
  // its use by edges is marked by hand.
  doc->GetLabelPool().GetAt(copper)->flags |= kLabelUsedByEdges;
  sq.edges[1]->label = static_cast<std::int16_t>(copper);
  sq.edges[3]->label = static_cast<std::int16_t>(copper);
  // A selection of another kind, to show that SelectByLabel clears the old selection before it
  // adds to it.
  SetNodeSelected(*doc, sq.nodes[0], true, viewContext);

  SelectByLabel(*doc, "Cu", 1, viewContext);
  EXPECT_FALSE(sq.nodes[0]->flags & kFlagSelected);
  EXPECT_TRUE(sq.edges[1]->flags & kFlagSelected);
  EXPECT_TRUE(sq.edges[3]->flags & kFlagSelected);
  EXPECT_FALSE(sq.edges[0]->flags & kFlagSelected);
  EXPECT_EQ(doc->viewSelectionCounts[1], 2);

  // A name that no label of the kind carries (wrong kind, prefix, unknown) only deselects.
  for (const char* name : {"Cu", "C", "Fe"}) {
    // "Cu" is asked for with kind 2, though only edges (kind 1) use it; "C" and "Fe" are asked for
    // with kind 1. The first pass has the two edges to drop, the later ones must add nothing.
    SelectByLabel(*doc, name, name[1] == 'u' ? 2 : 1, viewContext);
    EXPECT_FALSE(doc->HasSelected(viewContext, 7)) << name;
  }
}

TEST_F(SelectionTest, SelectingInAViewAnnouncesTheLabel) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  sq.inside->label = static_cast<std::int16_t>(FindOrAddLabel(*doc, "Air"));
  std::vector<TypedLabelEvent> events;
  // The document is given a pointer to this local, so the listener has to be removed before the
  // test body ends; the document belongs to the fixture and lives longer.
  TypedLabelObserver listener([&](const TypedLabelEvent& e) { events.push_back(e); });
  doc->AddTypedLabelObserver(&listener);

  // The third argument is -1 to toggle, 0 to deselect and 1 to select. The area starts unselected,
  // so this toggle selects it and sends the event.
  SetObjectSelected(*doc, {kCollectArea, sq.inside}, -1, viewContext);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_STREQ(events[0].name, "Air");
  EXPECT_EQ(events[0].kind, 0);
  EXPECT_EQ(events[0].type, 1);
  EXPECT_TRUE(sq.inside->flags & kFlagSelected);

  // Toggling off, deselecting, and selecting for the automation announce nothing.
  SetObjectSelected(*doc, {kCollectArea, sq.inside}, -1, viewContext);
  SetObjectSelected(*doc, {kCollectArea, sq.inside}, 0, viewContext);
  SetObjectSelected(*doc, {kCollectArea, sq.inside}, 1, automation());
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(sq.inside->flags & kFlagSelected);
  EXPECT_TRUE(sq.inside->flags & kFlagAutoSelected);
  doc->RemoveTypedLabelObserver(&listener);
}

TEST_F(SelectionTest, UndoOfASelectionRestoresBitsAndCounters) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  SetNodeSelected(*doc, sq.nodes[2], true, viewContext);
  // Node 2 was selected outside any operation, so this is the state that undo has to come back to.
  const Image before = Snapshot();
  // Changes made between DoOperation and EndOperation are undone as one step: here node 2 loses
  // its bit, then the square's area and edges gain theirs.
  doc->DoOperation(std::make_unique<SelectOperation>(kOpSelect), viewContext);
  DeselectAll(*doc, viewContext);
  SelectInRect(*doc, 0, RectF{0, 0, 1, 1}, true, viewContext);
  doc->EndOperation();
  const Image after = Snapshot();
  // Guards the test itself: if the operation had changed nothing, the comparisons after undo and
  // redo would prove nothing.
  ASSERT_NE(before, after);
  doc->OnEditUndo();
  EXPECT_EQ(Snapshot(), before);
  doc->OnEditRedo();
  EXPECT_EQ(Snapshot(), after);
}

TEST_F(SelectionTest, CollectNearFarFromEverythingStillGivesNearestNodeThenEdge) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  CollectionList list;
  // The point lies 29 above the top edge, far outside the tolerance. Corner 2 at (1, 1) is 0.1 off
  // in x and corner 3 at (0, 1) is 0.9 off, so corner 2 is the nearest node.
  CollectNear(*doc, {0.9, 30}, list, viewContext);
  const auto items = Items(list);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, kCollectNode);
  EXPECT_EQ(items[0].object, sq.nodes[2]);
  EXPECT_EQ(items[1].kind, kCollectEdge);
  EXPECT_EQ(items[1].object, sq.edges[2]);  // the top edge (1,1)-(0,1)
  EXPECT_EQ(items[2].object, exterior);     // no edge within the tolerance: the area there
}

TEST_F(SelectionTest, CollectNearANodeGivesItsEdgesThenAreas) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  CollectionList list;
  CollectNear(*doc, {1.0, 0.0}, list, viewContext);
  const auto items = Items(list);
  // One node, the two edges that meet at the corner and two areas. Beyond the node only the kinds
  // are checked, so the order within each pair is left open.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].object, sq.nodes[1]);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(items[static_cast<std::size_t>(i)].kind, kCollectEdge);
  for (int i = 3; i <= 4; ++i) EXPECT_EQ(items[static_cast<std::size_t>(i)].kind, kCollectArea);

  // Near the middle of an edge: the nearest node (any distance), the edge and its area; the
  // outside runs along the exterior, which has no boundary, and is left out.
  viewContext.pickTolerance = 0.01;
  CollectionList mid;
  CollectNear(*doc, {0.5, 0.001}, mid, viewContext);
  const auto m = Items(mid);
  ASSERT_EQ(m.size(), 3u);
  // Corners 0 and 1 are equally far from x = 0.5; the tie goes to the first.
  EXPECT_EQ(m[0].object, sq.nodes[0]);
  EXPECT_EQ(m[1].object, sq.edges[0]);
  EXPECT_EQ(m[2].object, sq.inside);
}

// Adds an open chain along the x axis. Polygon() links closed loops only and Edge() links nothing,
// so Link enters the edges in their nodes' rings here.
class CollectOnLineTest : public SelectionTest {
protected:
  // Nodes at x = 0..3 on the x axis and straight edges between neighbours (except `gap`).
  void Chain(int gap = -1) {
    for (int i = 0; i < 4; ++i) nodes.push_back(Node(static_cast<float>(i), 0));
    for (int i = 0; i < 3; ++i) {
      // Both nodes of the gap stay, only the edge is missing. Later edges then move up in the
      // vector, so edges[i] starts at nodes[i] only before the gap.
      if (i == gap) continue;
      maEdge* e = Edge(nodes[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(i + 1)]);
      edges.push_back(e);
    }
    for (maEdge* e : edges) Link(e);
    // The tolerance follows the model's rectangle.
    doc->UpdateExtent(RectF{0, -1, 3, 1});
  }
  // Puts both tips of an edge into their origin nodes' rings.
  static void Link(maEdge* e) {
    // At an empty node the tip becomes a ring of one; otherwise it is spliced in after the first
    // tip. At node 1 the tip of edge 0 comes first and points at itself, then the tip of edge 1
    // takes over that link and the first points at it, which closes a ring of two.
    for (maTip& t : e->tips) {
      maNode* o = t.Origin();
      if (!o->first) {
        o->first = &t;
        t.next = &t;
      } else {
        maTip* f = o->FirstTip();
        t.next = f->next;
        f->next = &t;
      }
    }
  }
  std::vector<maNode*> nodes;
  std::vector<maEdge*> edges;
};

TEST_F(CollectOnLineTest, CollectsAStraightChainInOrder) {
  Chain();
  CollectionList list;
  CollectOnLine(*doc, {0, 0}, {3, 0}, 0, list);
  const auto items = Items(list);
  ASSERT_EQ(items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(items[i].object, edges[i]);

  // Walked backwards: the same edges from the other end.
  CollectionList back;
  CollectOnLine(*doc, {3, 0}, {0, 0}, 0, back);
  const auto b = Items(back);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].object, edges[2]);

  // An arc angle ignores straight edges.
  CollectionList arc;
  CollectOnLine(*doc, {0, 0}, {3, 0}, 1.0, arc);
  EXPECT_TRUE(Items(arc).empty());
}

TEST_F(CollectOnLineTest, StopsAtAGap) {
  Chain(2);
  CollectionList list;
  // No edge leads from x = 2 to x = 3, so the end point is not reached, yet the two edges found
  // before the gap stay in the list.
  CollectOnLine(*doc, {0, 0}, {3, 0}, 0, list);
  const auto items = Items(list);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].object, edges[0]);
  EXPECT_EQ(items[1].object, edges[1]);
}

TEST_F(CollectOnLineTest, AngleZeroIgnoresArcsAndAnArcAngleFollowsThem) {
  maNode* a = Node(0, 0);
  maNode* b = Node(2, 0);
  maEdge* arc = Edge(a, b, std::numbers::pi / 2);
  Link(arc);
  // Chain() is not used here, so the extent that sets the tolerance has to be given separately.
  doc->UpdateExtent(RectF{0, -1, 2, 1});
  CollectionList straight;
  CollectOnLine(*doc, {0, 0}, {2, 0}, 0, straight);
  EXPECT_TRUE(Items(straight).empty());
  CollectionList curved;
  CollectOnLine(*doc, {0, 0}, {2, 0}, std::numbers::pi / 2, curved);
  ASSERT_EQ(Items(curved).size(), 1u);
  EXPECT_EQ(Items(curved)[0].object, arc);
}

TEST_F(SelectionTest, ObjectAtWithNegativeRadiusSearchesTwiceTheTolerance) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const double t = 0.01;
  // The point is 0.015 from the corner: beyond the tolerance of 0.01 but within twice that, 0.02.
  // The node wins although the bottom edge passes right through the point.
  ObjectAtPoint hit = ObjectAt(*doc, {0.015f, 0.0f}, t, -1);
  EXPECT_EQ(hit.kind, kCollectNode);
  EXPECT_EQ(hit.object, sq.nodes[0]);
  // With a node radius of 0.005 the node is missed and the edge under the point is found.
  hit = ObjectAt(*doc, {0.015f, 0.0f}, t, 0.005);
  EXPECT_EQ(hit.kind, kCollectEdge);
  EXPECT_EQ(hit.object, sq.edges[0]);
  // Inside, away from every edge: the area.
  hit = ObjectAt(*doc, {0.5f, 0.5f}, t, -1);
  EXPECT_EQ(hit.kind, kCollectArea);
  EXPECT_EQ(hit.object, sq.inside);
}

TEST_F(SelectionTest, NearestEdgeAtACornerTakesTheEdgeOnThePointsSide) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // Beyond the corner (1, 0), nearer the bottom edge's line than the right edge's.
  EXPECT_EQ(NearestEdge(*doc, {1.2f, -0.05f}, 0), sq.edges[0]);
  // For both outside points the corner is the closest point of both edges, so distance alone
  // cannot decide. (1.2, -0.05) is 0.05 from the bottom edge's line and 0.2 from the right edge's;
  // here it is 0.2 against 0.05, and the choice flips. A limit of 0 does not restrict the search.
  EXPECT_EQ(NearestEdge(*doc, {1.05f, -0.2f}, 0), sq.edges[1]);
  // The bottom edge is 0.3 away, over the limit of 0.1; at y = 0.05 it is within it.
  EXPECT_EQ(NearestEdge(*doc, {0.5f, 0.3f}, 0.1), nullptr);
  EXPECT_EQ(NearestEdge(*doc, {0.5f, 0.05f}, 0.1), sq.edges[0]);
}

TEST_F(SelectionTest, CollectionsBySelection) {
  Loop left = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  maNode* inside = IsolatedNode(0.5f, 0.5f, left.inside);
  SetAreaSelected(*doc, left.inside, true, viewContext);

  CollectionList border;
  CollectEdgesBySelection(*doc, false, true, border, viewContext);
  // Each of the four edges has the selected area on one side only, which makes it a border edge;
  // none has selected areas on both sides, so the next list stays empty.
  EXPECT_EQ(Items(border).size(), 4u);
  CollectionList inner;
  CollectEdgesBySelection(*doc, true, false, inner, viewContext);
  EXPECT_TRUE(Items(inner).empty());

  CollectionList nodes;
  CollectNodesOfSelectedAreas(*doc, nodes, viewContext);
  // Only the node lying isolated within the area is given; the corners on its boundary are not.
  ASSERT_EQ(Items(nodes).size(), 1u);
  EXPECT_EQ(Items(nodes)[0].object, inside);

  CollectionList ring;
  CollectEdgesOfNode(*doc, left.nodes[0], ring);
  EXPECT_EQ(Items(ring).size(), 2u);
  CollectionList none;
  // An isolated node's first link leads to its point area instead of a tip, so there is no ring of
  // edges to walk.
  CollectEdgesOfNode(*doc, inside, none);
  EXPECT_TRUE(Items(none).empty());

  EXPECT_TRUE(HasAreaWith(*doc, 8, 2));   // selected, not meshed
  EXPECT_FALSE(HasAreaWith(*doc, 4, 0));  // nothing labelled
  CollectionList all;
  CollectAll(*doc, true, true, true, all);
  // Five nodes, four edges and one area: the pool also holds the exterior, the square's outside
  // loop and the point area, which are not collected.
  EXPECT_EQ(Items(all).size(), 5u + 4u + 1u);
}

}  // namespace
