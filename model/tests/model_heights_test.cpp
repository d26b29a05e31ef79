// The heights rows of the properties pane of a model extended level by level: how the levels
// of several objects merge into one list, which kind's heights the selection shows, and the
// edits that add, move and remove a height (one undo entry each; a refused text changes
// nothing and says why).

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "common/resource_texts.h"
#include "model/document/selection_state.h"
#include "model/exchange/model_properties.h"
#include "model/tests/level_fixture.h"
#include "res/kelvane.h"

namespace model_test {
namespace {

using namespace ModelSpace;
namespace p = ModelSpace::props;

LevelEntry Level(double height, std::string levelText = {}, std::string layerText = {}, double spacing = 0,
                 int significant = 1) {
  LevelEntry e;
  e.height = height;
  e.levelText = std::move(levelText);
  e.layerText = std::move(layerText);
  e.spacing = spacing;
  e.significant = significant;
  return e;
}

struct MergeCase {
  const char* what;
  std::vector<LevelEntry> levels;
  bool dropSpacings;
  std::vector<double> heights;  ///< of the merged entries, ascending
  std::vector<int> differs;     ///< per entry: 1 level text, 2 layer text (bits)
};

TEST(MergeHeightsTest, GroupsWithinTheRelativeFactorOfTheGroupsFirstHeight) {
  const double k = 1.0 + 100.0 * FLT_EPSILON;  // 1.000011920928955
  ASSERT_NEAR(k, 1.000011920928955, 1e-15);
  const std::vector<MergeCase> cases = {
      {"inside the factor", {Level(1.0), Level(1.0 * 1.00001)}, false, {1.0}, {0}},
      {"just beyond it", {Level(1.0 * 1.0000125), Level(1.0)}, false, {1.0, 1.0 * 1.0000125}, {0, 0}},
      // A chain of close heights does not stretch a group past its first height.
      {"chain", {Level(1.0), Level(1.000008), Level(1.000016)}, false, {1.0, 1.000016}, {0, 0}},
      {"negative inside", {Level(-0.99999), Level(-1.0)}, false, {-1.0}, {0}},
      {"negative beyond", {Level(-0.9999), Level(-1.0)}, false, {-1.0, -0.9999}, {0, 0}},
      {"zero apart from tiny", {Level(0.0), Level(1e-9)}, false, {0.0, 1e-9}, {0, 0}},
      {"level texts differ", {Level(2.0, "Floor", "Slab"), Level(2.0, "Roof", "Slab")}, false, {2.0}, {1}},
      {"layer texts differ", {Level(2.0, "Floor", "Slab"), Level(2.00001, "Floor", "Air")}, false, {2.0}, {2}},
      {"both differ", {Level(0.5, "a", "b"), Level(0.5, "", ""), Level(0.5, "a", "b")}, false, {0.5}, {3}},
      {"spacings dropped", {Level(0.5, "", "", 0.01)}, true, {0.5}, {0}},
      {"no levels", {}, false, {}, {}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<MergedHeight> m = MergeHeights(c.levels, c.dropSpacings);
    ASSERT_EQ(m.size(), c.heights.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].height, c.heights[i]);
      EXPECT_EQ(m[i].levelTextDiffers, (c.differs[i] & 1) != 0);
      EXPECT_EQ(m[i].layerTextDiffers, (c.differs[i] & 2) != 0);
    }
  }
  // The first level of a group gives the texts; spacings stay unless dropped; a level with
  // nothing of its own is not editable unless another of its group is.
  const auto m = MergeHeights({Level(1.0, "x", "y", 0.25, 0), Level(1.000001, "z", "y", 0.5, 1), Level(3.0, "", "", 0, 0)}, false);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].levelText, "x");
  EXPECT_EQ(m[0].spacing, 0.25);
  EXPECT_TRUE(m[0].editable);
  EXPECT_FALSE(m[1].editable);
  EXPECT_EQ(MergeHeights({Level(1.0, "", "", 0.25)}, true)[0].spacing, 0);
}

class ModelHeightsTest : public LevelTest {
protected:
  void SetUp() override {
    kv::res::kelvane::RegisterAsProgram();
    CoordinateFormat f = *doc->GetModelSettings();
    f.levels = true;
    doc->SetModelSettings(f);
    Square(0, 0, 1, 1);
    region = RegionAt(0.5f, 0.5f);
    ASSERT_NE(region, nullptr);
    bottom = EdgeBetween(0, 0, 1, 0);
    right = EdgeBetween(1, 0, 1, 1);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(right, nullptr);
  }

  std::vector<PropertyRow> Rows() { return BuildModelPropertyRows(*doc, viewContext); }
  const PropertyRow* Selection(const std::vector<PropertyRow>& rows) {
    for (const PropertyRow& r : rows)
      if (r.id == p::kSelection) return &r;
    return nullptr;
  }
  /// The texts of the heights rows inside a group of the selection, top to bottom.
  std::vector<std::string> HeightTexts(std::uint32_t group) {
    const auto rows = Rows();
    const PropertyRow* sel = Selection(rows);
    const PropertyRow* g = sel ? sel->Find(group) : nullptr;
    const PropertyRow* heights = g ? g->Find(p::kHeights) : nullptr;
    std::vector<std::string> out;
    if (!heights) return out;
    for (const PropertyRow& r : heights->rows) out.push_back(r.text);
    return out;
  }
  PropertyEditOutcome Edit(std::uint32_t id, int position, const std::string& text) {
    PropertyEdit e;
    e.id = id;
    e.groupId = p::kHeights;
    e.newText = text;
    e.position = position;
    return ApplyModelPropertyEdit(*doc, viewContext, e);
  }

  maArea* region = nullptr;
  maEdge* bottom = nullptr;
  maEdge* right = nullptr;
};

TEST_F(ModelHeightsTest, TheSelectedKindShowsItsHeightsHighestFirstAndNoLabelRows) {
  SetLevels(region, {{0.0, "", "Iron", 0}, {0.5, "", "", 0}});
  SetLevels(bottom, {{0.2, "", "", 0}});
  EXPECT_EQ(ModelPropertiesHelpId(*doc), 1403u);

  SetAreaSelected(*doc, region, true, viewContext);
  SetEdgeSelected(*doc, bottom, true, viewContext);
  auto rows = Rows();
  const PropertyRow* blocks = Selection(rows)->Find(p::kOneBlock);
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ(blocks->Find(p::kLabel), nullptr);
  const PropertyRow* heights = blocks->Find(p::kHeights);
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(heights->name, kv::common::LoadResString(p::kHeights) + ", m");
  ASSERT_EQ(heights->rows.size(), 3u);
  EXPECT_EQ(heights->rows[0].id, p::kHeight);
  EXPECT_EQ(heights->rows[0].text, "0.5");
  EXPECT_EQ(heights->rows[1].text, "0");
  EXPECT_EQ(heights->rows[2].id, p::kNewHeight);
  EXPECT_EQ(heights->rows[2].text, "");
  EXPECT_TRUE(heights->rows[2].editable);
  // The choices: every height of the model, ascending.
  EXPECT_EQ(heights->rows[0].options, (std::vector<std::string>{"0", "0.2", "0.5"}));
  // With a block selected the edges show no heights.
  EXPECT_EQ(Selection(rows)->Find(p::kEdges)->Find(p::kHeights), nullptr);

  // The edge alone: its own level joined with the region's beside it.
  SetAreaSelected(*doc, region, false, viewContext);
  EXPECT_EQ(HeightTexts(p::kOneEdge), (std::vector<std::string>{"0.5", "0.2", "0", ""}));

  // Without the heights flag there are none, and the labels come back.
  CoordinateFormat f = *doc->GetModelSettings();
  f.levels = false;
  doc->SetModelSettings(f);
  rows = Rows();
  EXPECT_EQ(Selection(rows)->Find(p::kOneEdge)->Find(p::kHeights), nullptr);
  EXPECT_NE(Selection(rows)->Find(p::kOneEdge)->Find(p::kLabel), nullptr);
  EXPECT_EQ(ModelPropertiesHelpId(*doc), 1402u);
}

TEST_F(ModelHeightsTest, AddChangeAndRemoveAHeightAreOneUndoEntryEach) {
  SetLevels(bottom, {{0.25, "", "", 0}});
  SetEdgeSelected(*doc, bottom, true, viewContext);
  SetEdgeSelected(*doc, right, true, viewContext);
  EXPECT_EQ(HeightTexts(p::kEdges), (std::vector<std::string>{"0.25", ""}));

  // Adding a height the first edge has already gives it to the second only.
  int entries = doc->History().current;
  EXPECT_TRUE(Edit(p::kNewHeight, 1, "0.25").modelChanged);
  EXPECT_EQ(doc->History().current, entries + 1);
  EXPECT_EQ(Heights(Own(bottom)), (std::vector<double>{0.25}));
  EXPECT_EQ(Heights(Own(right)), (std::vector<double>{0.25}));
  // Both have it now: nothing to do, no entry.
  EXPECT_TRUE(Edit(p::kNewHeight, 1, "0.25").Refused());
  EXPECT_EQ(doc->History().current, entries + 1);

  // A negative height below it.
  EXPECT_TRUE(Edit(p::kNewHeight, 1, " -0.5 ").modelChanged);
  EXPECT_EQ(HeightTexts(p::kEdges), (std::vector<std::string>{"0.25", "-0.5", ""}));

  // Changing the top row (the highest height) moves it on both edges.
  entries = doc->History().current;
  EXPECT_TRUE(Edit(p::kHeight, 0, "1.5").modelChanged);
  EXPECT_EQ(doc->History().current, entries + 1);
  EXPECT_EQ(Heights(Own(bottom)), (std::vector<double>{-0.5, 1.5}));
  EXPECT_EQ(Heights(Own(right)), (std::vector<double>{-0.5, 1.5}));
  // The same text, or a height the factor does not tell apart, changes nothing.
  EXPECT_TRUE(Edit(p::kHeight, 0, "1.5").Refused());
  EXPECT_TRUE(Edit(p::kHeight, 0, "1.500001").Refused());

  // Emptying the lower row removes -0.5 from both, and one undo brings it back to both.
  entries = doc->History().current;
  EXPECT_TRUE(Edit(p::kHeight, 1, "").modelChanged);
  EXPECT_EQ(Heights(Own(bottom)), (std::vector<double>{1.5}));
  EXPECT_EQ(Heights(Own(right)), (std::vector<double>{1.5}));
  EXPECT_EQ(doc->History().current, entries + 1);
  doc->OnEditUndo();
  EXPECT_EQ(Heights(Own(bottom)), (std::vector<double>{-0.5, 1.5}));
  EXPECT_EQ(Heights(Own(right)), (std::vector<double>{-0.5, 1.5}));
  std::string name;
  doc->History().At(entries)->Operation()->GetName(name);
  EXPECT_EQ(name, kv::common::LoadResString(32146));
}

TEST_F(ModelHeightsTest, HeightsInTheModelUnitAndRefusedTexts) {
  CoordinateFormat f = *doc->GetModelSettings();
  f.lengthUnit = 1;  // millimetres
  doc->SetModelSettings(f);
  ASSERT_NEAR(doc->UnitFactor(), 1e-3, 1e-15);
  SetNodeSelected(*doc, NodeAt(0, 0), true, viewContext);
  EXPECT_TRUE(Edit(p::kNewHeight, 0, "250").modelChanged);
  ASSERT_EQ(Own(NodeAt(0, 0)).size(), 1u);
  EXPECT_NEAR(Own(NodeAt(0, 0)).begin()->height, 0.25, 1e-12);
  EXPECT_EQ(HeightTexts(p::kOneNode), (std::vector<std::string>{"250", ""}));

  const int entries = doc->History().current;
  struct Refusal {
    std::uint32_t id;
    int position;
    const char* text;
    unsigned message;
  } refusals[] = {
      {p::kNewHeight, 1, "0.5 mm", p::kNotANumber},  // something follows the number
      {p::kNewHeight, 1, "abc", p::kNotANumber},
      {p::kHeight, 0, "1e999", p::kNotANumber},  // not finite
      {p::kHeight, 0, "2,5", p::kNotANumber},
      {p::kNewHeight, 1, "   ", 0},             // an empty new row adds nothing
      {p::kHeight, 5, "1", 0},                   // no such row
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    const PropertyEditOutcome out = Edit(r.id, r.position, r.text);
    EXPECT_TRUE(out.Refused());
    EXPECT_EQ(out.messageId, r.message);
  }
  EXPECT_EQ(doc->History().current, entries);
  EXPECT_EQ(HeightTexts(p::kOneNode), (std::vector<std::string>{"250", ""}));
}

}  // namespace
}  // namespace model_test
