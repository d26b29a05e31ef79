/*
 * Checks moving, removing, inserting, copying and initialising height levels on the areas, edges
 * and nodes of small models made of one or two unit squares. A test typically stores a table as
 * text with SetLevels, performs the edit inside Run, and parses the stored text back with Own to
 * compare heights and layer texts. Where FullDump is taken before and after, it shows that an edit
 * without effect left the model alone, or that an undo restored it. LevelEditingTest looks mainly
 * at the table of a single object, while LevelSpreadTest follows an edit from a region to its
 * boundary edges and nodes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "model/edit/labels_ops.h"
#include "model/levels/level_editing.h"
#include "model/levels/level_relations.h"
#include "model/tests/level_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::LevelSpec;
using model_test::LevelTest;

using LayerList = std::vector<std::string>;
using HeightList = std::vector<double>;

// The constructor builds the model first, because RegionAt can find the area only after the four
// edges have closed the square. In kFour a layer text describes the space from its level up to the
// next one, so the top level at 3 has none.
class LevelEditingTest : public LevelTest {
protected:
  LevelEditingTest() {
    Square(0, 0, 1, 1);
    inside = RegionAt(0.5f, 0.5f);
  }
  const std::vector<LevelSpec> kFour = {{0, "", "L01", 0}, {1, "", "L12", 0}, {2, "", "L23", 0}, {3, "", "", 0}};
  maArea* inside = nullptr;
};

TEST_F(LevelEditingTest, MovingALevelKeepsTheLayerTextsInOrder) {
  struct Case {
    double from, to;
    HeightList heights;
    LayerList layers;
  } cases[] = {
      {1, 2.5, {0, 2, 2.5, 3}, {"L01", "L12", "L23", ""}},
      {2, 0.5, {0, 0.5, 1, 3}, {"L01", "L12", "L23", ""}},
      {1, 2, {0, 2, 3}, {"L01", "L23", ""}},
      {2, 1, {0, 1, 3}, {"L01", "L23", ""}},  // the layer between 1 and 2 closes
  };
  for (const Case& c : cases) {
    SetLevels(inside, kFour);
    bool moved = false;
    Run(10, [&] { moved = MoveLevelOfObject(*doc, inside, c.from, c.to, false); });
    EXPECT_TRUE(moved);
    const LevelTable t = Own(inside);
    EXPECT_EQ(Heights((t)), c.heights) << c.from << " -> " << c.to;
    EXPECT_EQ(Layers((t)), c.layers) << c.from << " -> " << c.to;
  }
}

// Unlike the layer text, the level text and the spacing travel with the level: Roof and 0.2 arrive
// at height 4.
TEST_F(LevelEditingTest, MovedLevelCarriesItsTextAndSpacing) {
  SetLevels(inside, {{0, "Floor", "A", 0.1}, {1, "Roof", "", 0.2}});
  Run(10, [&] { EXPECT_TRUE(MoveLevel(*doc, {inside}, 1, 4)); });
  LevelTable t = Own(inside);
  ASSERT_EQ(Heights((t)), (HeightList{0, 4}));
  EXPECT_EQ(std::next(t.begin())->levelText, "Roof");
  EXPECT_DOUBLE_EQ(std::next(t.begin())->spacing, 0.2);
  // Onto a present level: the moved text and spacing win over empty ones only.
  SetLevels(inside, {{0, "Floor", "A", 0.1}, {1, "", "", 0.2}});
  Run(10, [&] { EXPECT_TRUE(MoveLevel(*doc, {inside}, 0, 1)); });
  t = Own(inside);
  ASSERT_EQ(t.size(), 1u);
  // Level 1 held spacing 0.2 and no level text. After level 0 lands on it, the one remaining entry
  // has Floor and 0.1, both from the moved level.
  EXPECT_EQ(t.begin()->levelText, "Floor");
  EXPECT_DOUBLE_EQ(t.begin()->spacing, 0.1);
}

TEST_F(LevelEditingTest, MoveOntoTheSameLevelChangesNothing) {
  SetLevels(inside, kFour);
  const std::string before = FullDump();
  Run(10, [&] {
    EXPECT_FALSE(MoveLevel(*doc, {inside}, 1, 1));
    // HeightLess treats 1 and 1.000001 as one level, so this is no move although the numbers
    // differ.
    EXPECT_FALSE(MoveLevel(*doc, {inside}, 1, 1.000001));
    EXPECT_FALSE(MoveLevel(*doc, {inside}, 7, 8));  // not a level
  });
  EXPECT_EQ(FullDump(), before);
  // Equal numbers return at once, even for an entity that is no node, edge or area.
  EXPECT_FALSE(MoveLevel(*doc, {doc->AsAttributableEntity()}, 2, 2));
}

// Removing a level joins the layers above and below it. If the level below has a text, that text
// stays and the removed one is lost (A stays, B goes); if it is empty, it takes the removed text
// (B moves down to 0). Under the lowest level there is nothing to take A, so it disappears.
// Removing the top level leaves B stored at level 1.
TEST_F(LevelEditingTest, RemovingLevelsHandsLayerTextsDown) {
  struct Case {
    std::vector<LevelSpec> levels;
    double height;
    HeightList heights;
    LayerList layers;
  } cases[] = {
      {{{0, "", "A", 0}, {1, "", "B", 0}, {2, "", "", 0}}, 0, {1, 2}, {"B", ""}},
      {{{0, "", "", 0}, {1, "", "B", 0}, {2, "", "", 0}}, 1, {0, 2}, {"B", ""}},
      {{{0, "", "A", 0}, {1, "", "B", 0}, {2, "", "", 0}}, 1, {0, 2}, {"A", ""}},
      {{{0, "", "A", 0}, {1, "", "B", 0}, {2, "", "", 0}}, 2, {0, 1}, {"A", "B"}},
  };
  for (const Case& c : cases) {
    SetLevels(inside, c.levels);
    Run(11, [&] { EXPECT_TRUE(RemoveLevel(*doc, {inside}, c.height)); });
    const LevelTable t = Own(inside);
    EXPECT_EQ(Heights((t)), c.heights) << c.height;
    EXPECT_EQ(Layers((t)), c.layers) << c.height;
  }
  Run(11, [&] { EXPECT_FALSE(RemoveLevel(*doc, {inside}, 9)); });
}

// A new level splits a layer, and both halves keep its text: 0.5 takes A from level 0. Below the
// lowest level there is nothing to continue, so -1 takes A from the level above it. Above the top,
// the old top level 2 no longer ends the table and is filled with B from level 1, while 3 becomes
// the empty top.
TEST_F(LevelEditingTest, InsertedLevelTakesAPlaceAmongTheLayerTexts) {
  struct Case {
    double height;
    HeightList heights;
    LayerList layers;
  } cases[] = {
      {-1, {-1, 0, 1, 2}, {"A", "A", "B", ""}},
      {0.5, {0, 0.5, 1, 2}, {"A", "A", "B", ""}},
      {3, {0, 1, 2, 3}, {"A", "B", "B", ""}},
  };
  for (const Case& c : cases) {
    SetLevels(inside, {{0, "", "A", 0}, {1, "", "B", 0}, {2, "", "", 0}});
    Run(12, [&] { EXPECT_TRUE(InsertLevel(*doc, {inside}, c.height)); });
    const LevelTable t = Own(inside);
    EXPECT_EQ(Heights((t)), c.heights) << c.height;
    EXPECT_EQ(Layers((t)), c.layers) << c.height;
  }
  // The highest of two takes the layer text below it (cleared again as the top level).
  SetLevels(inside, {{0, "", "A", 0}});
  Run(12, [&] { EXPECT_TRUE(InsertLevel(*doc, {inside}, 1)); });
  EXPECT_EQ(Heights((Own(inside))), (HeightList{0, 1}));
}

// The list is worked through in order, and the first object that already has the level ends the
// call with false. Here a comes before b and keeps its new level 2, while c comes after b and
// stays without text. A false result therefore does not mean that nothing changed.
TEST_F(LevelEditingTest, InsertStopsAtAnObjectThatHasTheLevel) {
  maNode* a = NodeAt(0, 0);
  maNode* b = NodeAt(1, 0);
  maNode* c = NodeAt(1, 1);
  SetLevels(b, {{2, "", "", 0}});
  // Starts as the opposite of the expected result, so the check below cannot pass unless the call
  // has set it.
  bool done = true;
  Run(12, [&] { done = InsertLevel(*doc, {a, b, c}, 2); });
  EXPECT_FALSE(done);
  EXPECT_EQ(Heights((Own(a))), (HeightList{2}));
  EXPECT_TRUE(doc->ReadLevelText(c).empty());
  // Into an empty table: one level with empty texts.
  const LevelTable t = Own(a);
  EXPECT_TRUE(t.begin()->levelText.empty() && t.begin()->layerText.empty());
  EXPECT_EQ(t.begin()->spacing, 0);
  EXPECT_THROW(InsertLevel(*doc, {doc->AsAttributableEntity()}, 1), std::invalid_argument);
}

// Two squares side by side with levels 0 and 1 on every object of the model.
class LevelSpreadTest : public LevelTest {
protected:
  // The three extra edges use the square's side at x = 1 as their fourth, so that edge and its two
  // end nodes border both regions. The tests below depend on this sharing.
  LevelSpreadTest() {
    Square(0, 0, 1, 1);
    Edge(1, 0, 2, 0);
    Edge(2, 0, 2, 1);
    Edge(2, 1, 1, 1);
    left = RegionAt(0.5f, 0.5f);
    right = RegionAt(1.5f, 0.5f);
    // Nodes and edges get the text by a walk through their pools, but of the areas only left and
    // right get it. An outer edge thus has one region with levels beside it, and the shared edge
    // has two.
    Run(3, [&] {
      const std::u16string text = FormatLevelTable(Table({{0, "", "", 0}, {1, "", "", 0}}));
      CMaNodePool::Cursor nc;
      for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) doc->WriteLevelText(n, text);
      CMaEdgePool::Cursor ec;
      for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) doc->WriteLevelText(e, text);
      doc->WriteLevelText(left, text);
      doc->WriteLevelText(right, text);
    });
  }
  HeightList Of(const AttributableEntity* e) { return LevelTest::Heights(Own(e)); }
  maArea* left = nullptr;
  maArea* right = nullptr;
};

// Moving 1 to 2 in the left square takes its boundary along where no other region still has level
// 1. The bottom edge, the edge at x = 0 and the corners there go to {0, 2}. The edge at x = 1 and
// its end (1, 0) also touch the right square and stay at {0, 1}.
TEST_F(LevelSpreadTest, MovedLevelFollowsOnTheBoundaryUnlessANeighbourHoldsIt) {
  const std::string before = FullDump();
  bool moved = false;
  Run(10, [&] { moved = MoveLevel(*doc, {left}, 1, 2); });
  ASSERT_TRUE(moved);
  EXPECT_EQ(Of(left), (HeightList{0, 2}));
  EXPECT_EQ(Of(right), (HeightList{0, 1}));
  EXPECT_EQ(Of(EdgeBetween(0, 0, 1, 0)), (HeightList{0, 2}));
  EXPECT_EQ(Of(EdgeBetween(0, 1, 0, 0)), (HeightList{0, 2}));
  EXPECT_EQ(Of(EdgeBetween(1, 0, 1, 1)), (HeightList{0, 1}));  // the right square still has 1
  EXPECT_EQ(Of(NodeAt(0, 0)), (HeightList{0, 2}));
  EXPECT_EQ(Of(NodeAt(0, 1)), (HeightList{0, 2}));
  EXPECT_EQ(Of(NodeAt(1, 0)), (HeightList{0, 1}));
  EXPECT_EQ(Of(NodeAt(2, 1)), (HeightList{0, 1}));
  // The marks are gone, and undo gives back every record and every text.
  EXPECT_FALSE(NodeAt(0, 0)->flags & kNodeLevelQueued);
  // QueueBoundedObjects passes over marked objects, so a mark left behind would make a later edit
  // miss this edge.
  EXPECT_FALSE(EdgeBetween(0, 0, 1, 0)->flags & kEdgeLevelQueued);
  doc->OnEditUndo();
  EXPECT_EQ(FullDump(), before);
}

// The mirror case, starting from the right square: its outer edge and corner at (2, 0) lose level
// 1, while the shared edge and its end (1, 1) keep it for the left square.
TEST_F(LevelSpreadTest, RemovedLevelFollowsOnTheBoundaryUnlessANeighbourHoldsIt) {
  const std::string before = FullDump();
  bool removed = false;
  Run(11, [&] { removed = RemoveLevel(*doc, {right}, 1); });
  ASSERT_TRUE(removed);
  EXPECT_EQ(Of(right), (HeightList{0}));
  EXPECT_EQ(Of(left), (HeightList{0, 1}));
  EXPECT_EQ(Of(EdgeBetween(1, 0, 2, 0)), (HeightList{0}));
  EXPECT_EQ(Of(EdgeBetween(1, 0, 1, 1)), (HeightList{0, 1}));
  EXPECT_EQ(Of(NodeAt(2, 0)), (HeightList{0}));
  EXPECT_EQ(Of(NodeAt(1, 1)), (HeightList{0, 1}));
  doc->OnEditUndo();
  EXPECT_EQ(FullDump(), before);
  // A level no listed object has changes nothing at all.
  Run(11, [&] { EXPECT_FALSE(RemoveLevel(*doc, {right}, 5)); });
  EXPECT_FALSE(NodeAt(2, 0)->flags & kNodeLevelQueued);
}

// InitLevels makes a document table from 0 to the model depth, here {0, 0.5}. Own tables go just
// to objects with something to carry: a label becomes the layer text of the lower level, and a
// node's own spacing is put on both levels.
TEST_F(LevelEditingTest, InitLevelsGivesOneLayerCarryingTheLabels) {
  maEdge* bottom = EdgeBetween(0, 0, 1, 0);
  maNode* spaced = NodeAt(1, 1);
  EXPECT_FALSE(HasLevels(*doc));
  CoordinateFormat f = *doc->GetModelSettings();
  f.modelDepth = 0.5;
  doc->SetModelSettings(f);
  const std::string before = FullDump();
  Run(13, [&] {
    // The undo at the end has to bring back the old label and spacing too, so BeforeChange comes
    // ahead of the first write to each record.
    inside->BeforeChange();
    inside->label = static_cast<std::int16_t>(FindOrAddLabel(*doc, "Iron"));
    bottom->BeforeChange();
    bottom->label = static_cast<std::int16_t>(FindOrAddLabel(*doc, "Wall"));
    spaced->BeforeChange();
    spaced->flags |= kNodeOwnSpacing;
    spaced->spacing = 0.05f;
    InitLevels(*doc);
  });
  EXPECT_TRUE(HasLevels(*doc));
  EXPECT_EQ(Heights((Own(doc->AsAttributableEntity()))), (HeightList{0, 0.5}));
  EXPECT_EQ(Layers((Own(inside))), (LayerList{"Iron", ""}));
  EXPECT_EQ(Layers((Own(bottom))), (LayerList{"Wall", ""}));
  for (const LevelEntry& e : Own(spaced)) EXPECT_FLOAT_EQ(e.spacing, 0.05f);
  EXPECT_TRUE(doc->ReadLevelText(NodeAt(0, 0)).empty());  // unlabelled, no own spacing
  EXPECT_TRUE(doc->ReadLevelText(EdgeBetween(1, 0, 1, 1)).empty());
  // A model with levels is left alone.
  const std::string done = FullDump();
  Run(13, [&] { InitLevels(*doc); });
  EXPECT_EQ(FullDump(), done);
  doc->OnEditUndo();
  doc->OnEditUndo();
  EXPECT_EQ(FullDump(), before);
}

TEST_F(LevelEditingTest, HasLevelsCountsOnlyVisibleObjects) {
  maNode* n = NodeAt(0, 0);
  SetLevels(n, {{0, "", "", 0}});
  EXPECT_TRUE(HasLevels(*doc));
  // The stored text stays where it is; the flag alone takes the node out of the count.
  n->flags |= kFlagHidden;
  EXPECT_FALSE(HasLevels(*doc));
  n->flags &= ~kFlagHidden;
  Run(3, [&] { doc->WriteLevelText(n, u"bad"); });
  // An unreadable count is an error here, not a model without levels, whereas ParseLevelTable
  // turns text such as "x" into an empty table.
  EXPECT_THROW(HasLevels(*doc), std::invalid_argument);
}

// The last argument chooses between merging into the target (true) and replacing its table
// (false). A merge adds the missing heights and keeps entries already present: {0, 1} into {1, 2}
// gives {0, 1, 2} with B1 still at 1. Merging from an object without levels changes nothing.
TEST_F(LevelEditingTest, CopyLevelsReplacesOrMerges) {
  maNode* a = NodeAt(0, 0);
  maNode* b = NodeAt(1, 0);
  maNode* none = NodeAt(1, 1);
  SetLevels(a, {{0, "A0", "", 0}, {1, "A1", "", 0}});
  SetLevels(b, {{1, "B1", "", 0}, {2, "B2", "", 0}});
  const std::string before = FullDump();
  Run(14, [&] { CopyLevels(*doc, none, b, true); });
  EXPECT_EQ(FullDump(), before);
  Run(14, [&] { CopyLevels(*doc, a, b, true); });
  LevelTable t = Own(b);
  ASSERT_EQ(Heights((t)), (HeightList{0, 1, 2}));
  EXPECT_EQ(std::next(t.begin())->levelText, "B1");
  Run(14, [&] { CopyLevels(*doc, a, none, true); });
  EXPECT_EQ(doc->ReadLevelText(none), doc->ReadLevelText(a));
  Run(14, [&] { CopyLevels(*doc, b, a, false); });
  EXPECT_EQ(doc->ReadLevelText(a), doc->ReadLevelText(b));
  Run(14, [&] { CopyLevels(*doc, NodeAt(0, 1), a, false); });
  // Replacing from a source without levels stores a table with the count 0, not an empty text.
  // HasOwnLevels reads that count and answers false.
  EXPECT_EQ(doc->ReadLevelText(a), u"0\n");
  EXPECT_FALSE(HasOwnLevels(*doc, a));
}

// Each edit starts from the same model, because the one before it has been undone. The captured
// pointers are used again after those undos, so the test relies on the records staying at their
// addresses.
TEST_F(LevelSpreadTest, UndoOfEachLevelEditRestoresTheModel) {
  maEdge* bottom = EdgeBetween(0, 0, 1, 0);
  maNode* corner = NodeAt(0, 0);
  const std::function<void()> edits[] = {
      [&] { InsertLevel(*doc, {left, bottom, corner}, 0.5); },
      [&] { MoveLevel(*doc, {right, left}, 0, -1); },
      [&] { RemoveLevel(*doc, {left, right}, 1); },
      [&] { MoveLevelOfObject(*doc, bottom, 1, 3, false); },
      [&] { RemoveLevelOfObject(*doc, corner, 0, false); },
      [&] { CopyLevels(*doc, left, doc->AsAttributableEntity(), true); },
      [&] { CopyLevels(*doc, doc->AsAttributableEntity(), bottom, false); },
  };
  int i = 0;
  for (const auto& edit : edits) {
    const std::string before = FullDump();
    Run(15, edit);
    // Without this check an edit that did nothing would pass the undo comparison below.
    EXPECT_NE(FullDump(), before) << "edit " << i;
    doc->OnEditUndo();
    EXPECT_EQ(FullDump(), before) << "edit " << i;
    ++i;
  }
}

}  // namespace
