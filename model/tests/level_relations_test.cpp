/*
 * Checks how objects of the model are related through height levels: where an edge or node finds
 * the object that supplies a given height, and which bounding objects are queued when an edit
 * spreads. The queue tests depend on marks in the record flags, which stop an object from being
 * queued twice until ClearMarks removes them. Further tests cover reading the leading count of a
 * stored table, and passing labels, node spacings and collected heights into tables. Geometry is
 * built by edge insertion, and levels are stored as text before a lookup reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "model/edit/labels_ops.h"
#include "model/levels/level_relations.h"
#include "model/tests/level_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::LevelTest;

// The pointers stay null until a test calls TwoSquares; the other tests build their own geometry
// and leave them unused.
class LevelRelationsTest : public LevelTest {
protected:
  // Two unit squares side by side sharing the edge x = 1.
  void TwoSquares() {
    // A separate void function is needed because ASSERT_TRUE returns from the function it stands
    // in. It leaves just this helper, so the calling test would still go on after a failure here.
    Square(0, 0, 1, 1);
    Edge(1, 0, 2, 0);
    Edge(2, 0, 2, 1);
    Edge(2, 1, 1, 1);
    left = RegionAt(0.5f, 0.5f);
    right = RegionAt(1.5f, 0.5f);
    shared = EdgeBetween(1, 0, 1, 1);
    ASSERT_TRUE(left && right && shared && left != right);
  }
  maArea* left = nullptr;
  maArea* right = nullptr;
  maEdge* shared = nullptr;
};

// The region at tips[1] is asked first and the one at tips[0] second. With height 2 in both, side1
// is the answer; once side1 holds just 0, the same question gives side0. A height in neither
// region gives null.
TEST_F(LevelRelationsTest, EdgeBetweenTwoHoldingRegionsFindsTheRegionOnItsTip1Side) {
  TwoSquares();
  SetLevels(left, {{0, "", "", 0}, {2, "", "", 0}});
  SetLevels(right, {{0, "", "", 0}, {2, "", "", 0}});
  const maArea* side1 = TopArea(shared->tips[1].area);
  const maArea* side0 = TopArea(shared->tips[0].area);
  ASSERT_NE(side0, side1);
  EXPECT_EQ(FindLevelSource(*doc, shared, 2.0), side1);
  // Only one side holds the height: that side, whichever it is.
  SetLevels(const_cast<maArea*>(side1), {{0, "", "", 0}});
  EXPECT_EQ(FindLevelSource(*doc, shared, 2.0), side0);
  EXPECT_EQ(FindLevelSource(*doc, shared, 7.0), nullptr);
  EXPECT_EQ(FindLevelSource(*doc, left, 0.0), nullptr);  // areas have no source
}

// Regions around a node take precedence over edges that meet at it. With 0 in the region and 3 in
// the edge, height 3 comes from the edge; as soon as the region holds 3 as well, the region is
// returned.
TEST_F(LevelRelationsTest, NodeFindsAHoldingRegionFirstThenAHoldingEdge) {
  Square(0, 0, 1, 1);
  maArea* inside = RegionAt(0.5f, 0.5f);
  maNode* corner = NodeAt(0, 0);
  maEdge* bottom = EdgeBetween(0, 0, 1, 0);
  SetLevels(inside, {{0, "", "", 0}});
  SetLevels(bottom, {{3, "", "", 0}});
  EXPECT_EQ(FindLevelSource(*doc, corner, 3.0), bottom);
  EXPECT_EQ(FindLevelSource(*doc, corner, 0.0), inside);
  SetLevels(inside, {{3, "", "", 0}});
  EXPECT_EQ(FindLevelSource(*doc, corner, 3.0), inside);
  // A hidden edge does not count.
  bottom->flags |= kFlagHidden;
  SetLevels(inside, {{0, "", "", 0}});
  EXPECT_EQ(FindLevelSource(*doc, corner, 3.0), nullptr);
  bottom->flags &= ~kFlagHidden;
}

// No edge leads from an isolated node to a region, so the lookup has to use the area that contains
// it. Height 1 is missing there, and without edges there is nothing else to try.
TEST_F(LevelRelationsTest, IsolatedNodeFindsTheRegionAroundIt) {
  Square(0, 0, 4, 4);
  maNode* lone = Node(2, 2);
  ASSERT_TRUE(lone->flags & kNodeIsolated);
  maArea* inside = RegionAt(1, 1);
  SetLevels(inside, {{0, "", "", 0}});
  EXPECT_EQ(FindLevelSource(*doc, lone, 0.0), inside);
  EXPECT_EQ(FindLevelSource(*doc, lone, 1.0), nullptr);
}

TEST_F(LevelRelationsTest, WrongKindIsABadParameterBeforeAnythingIsQueued) {
  LevelWorkQueue queue;
  try {
    QueueBoundedObjects(*doc, doc->AsAttributableEntity(), queue);
    FAIL();
  } catch (const std::invalid_argument& e) {
    // EXPECT_STREQ compares the characters; comparing what() with a literal directly would compare
    // pointers.
    EXPECT_STREQ(e.what(), "Bad parameter");
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_THROW(FindLevelSource(*doc, doc->AsAttributableEntity(), 0.0), std::invalid_argument);
}

// The return value is the last object queued, or null if the call added none. The first call adds
// both ends in order and marks them; the second finds both marked and leaves the size at 2. A node
// bounds nothing further, so it also gives null.
TEST_F(LevelRelationsTest, EdgeQueuesItsUnmarkedEndNodesOnce) {
  Square(0, 0, 1, 1);
  maEdge* bottom = EdgeBetween(0, 0, 1, 0);
  LevelWorkQueue queue;
  AttributableEntity* last = QueueBoundedObjects(*doc, bottom, queue);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], bottom->FirstNode());
  EXPECT_EQ(queue[1], bottom->SecondNode());
  EXPECT_EQ(last, bottom->SecondNode());
  EXPECT_TRUE(bottom->FirstNode()->flags & kNodeLevelQueued);
  // Both ends marked now: nothing more.
  EXPECT_EQ(QueueBoundedObjects(*doc, bottom, queue), nullptr);
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_EQ(QueueBoundedObjects(*doc, bottom->FirstNode(), queue), nullptr);
  doc->ClearMarks();
  EXPECT_FALSE(bottom->FirstNode()->flags & kNodeLevelQueued);
}

// The point (0.5, 0.5) lies between the two squares, so the area found has an outer loop of four
// edges and, through prev, the hole's loop of four more. Comparing the queue with a set shows that
// none of the 8 edges was entered twice.
TEST_F(LevelRelationsTest, AreaWithAnInnerLoopQueuesTheEdgesOfBothLoopsOnce) {
  Square(0, 0, 3, 3);
  Square(1, 1, 2, 2);
  maArea* ring = RegionAt(0.5f, 0.5f);
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(ring->prev, nullptr);  // the hole's loop
  LevelWorkQueue queue;
  QueueBoundedObjects(*doc, ring, queue);
  std::set<AttributableEntity*> distinct(queue.begin(), queue.end());
  EXPECT_EQ(queue.size(), 8u);
  EXPECT_EQ(distinct.size(), 8u);
  for (AttributableEntity* e : queue) EXPECT_EQ(e->kind, kEntityEdge);
  // Queued again: all marked.
  EXPECT_EQ(QueueBoundedObjects(*doc, ring, queue), nullptr);
  EXPECT_EQ(queue.size(), 8u);
}

// The count is read as std::stoi reads a number: leading blanks and a sign are accepted, and what
// follows the digits is ignored, so "+0x" is 0. A nonzero count means levels, even -1.
TEST_F(LevelRelationsTest, HasOwnLevelsReadsTheLeadingEntryCount) {
  maNode* n = Node(0, 0);
  EXPECT_FALSE(HasOwnLevels(*doc, n));
  struct Case {
    const char16_t* text;
    bool result;
  } cases[] = {{u"0\n", false}, {u"2\n0\n0\n\n0\n\n", true}, {u"  \t3", true}, {u"-1\n", true}, {u"+0x", false}};
  for (const Case& c : cases) {
    Run(3, [&] { doc->WriteLevelText(n, c.text); });
    // The message copies three characters, so a case text needs at least two; for "0\n" the third
    // is the terminating null.
    EXPECT_EQ(HasOwnLevels(*doc, n), c.result) << std::string(c.text, c.text + 3);
  }
  Run(3, [&] { doc->WriteLevelText(n, u"x1"); });
  try {
    HasOwnLevels(*doc, n);
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The standard leaves the wording of std::stoi's exceptions to the library, so these checks
    // fix the message text as well as the type.
    EXPECT_STREQ(e.what(), "invalid stoi argument");
  }
  // The first two values lie just outside the range of a 32-bit int, one beyond each end. The
  // lowest value inside it, -2147483648, must still be accepted below.
  for (const char16_t* big : {u"2147483648", u"-2147483649", u"99999999999999999999999"}) {
    Run(3, [&] { doc->WriteLevelText(n, big); });
    try {
      HasOwnLevels(*doc, n);
      FAIL();
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
  }
  Run(3, [&] { doc->WriteLevelText(n, u"-2147483648"); });
  EXPECT_TRUE(HasOwnLevels(*doc, n));
}

// A label names the material between two levels, so Iron goes to level 0, and level 5, with no
// layer above it, stays empty.
TEST_F(LevelRelationsTest, LayerTextsFromLabelLeaveTheTopLevelWithout) {
  Square(0, 0, 1, 1);
  maArea* inside = RegionAt(0.5f, 0.5f);
  SetLevels(inside, {{0, "", "", 0}, {5, "", "", 0}});
  Run(4, [&] {
    inside->label = static_cast<std::int16_t>(FindOrAddLabel(*doc, "Iron"));
    SetLayerTextsFromLabel(*doc, inside);
  });
  const LevelTable t = Own(inside);
  EXPECT_EQ(Layers(t), (std::vector<std::string>{"Iron", ""}));
}

// Three nodes have the flag and a spacing of 0.125, but just the visible one with levels is
// changed. Its earlier 0.5 at level 1 is overwritten, and the node without a table does not gain
// one.
TEST_F(LevelRelationsTest, NodeSpacingGoesToEveryLevelOfQualifyingNodes) {
  maNode* given = Node(0, 0);
  maNode* hidden = Node(1, 0);
  maNode* noLevels = Node(2, 0);
  Run(5, [&] {
    for (maNode* n : {given, hidden, noLevels}) {
      n->BeforeChange();
      n->flags |= kNodeOwnSpacing;
      n->spacing = 0.125f;
    }
    hidden->flags |= kFlagHidden;
  });
  SetLevels(given, {{0, "", "", 0}, {1, "", "", 0.5}});
  SetLevels(hidden, {{0, "", "", 0}});
  Run(6, [&] { CopyNodeSpacingToLevels(*doc); });
  for (const LevelEntry& e : Own(given)) EXPECT_FLOAT_EQ(e.spacing, 0.125);
  EXPECT_EQ(Own(hidden).begin()->spacing, 0);
  EXPECT_TRUE(doc->ReadLevelText(noLevels).empty());
}

// Height 0 is in both tables and keeps the collector's entry with "own"; height 2 is missing there
// and is added from the area.
TEST_F(LevelRelationsTest, CollectorKeepsPresentHeights) {
  Square(0, 0, 1, 1);
  maArea* inside = RegionAt(0.5f, 0.5f);
  SetLevels(inside, {{0, "A", "", 0}, {2, "B", "", 0}});
  LevelTable collector = Table({{0, "own", "", 0}});
  EXPECT_TRUE(CollectLevels(*doc, collector, inside));
  EXPECT_EQ(Heights(collector), (std::vector<double>{0, 2}));
  EXPECT_EQ(collector.begin()->levelText, "own");
}

}  // namespace
