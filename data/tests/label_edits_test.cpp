// The label editors' decisions: range checks, exclusive condition boxes, shown values, and
// whether an accepted edit rewrites a label; undo and redo of label edits.
#include "data/editing/label_edits.h"

#include <gtest/gtest.h>

#include "data/editing/label_history.h"
#include "data/library/data_labels.h"
#include "testing/temp_folder.h"

namespace kv::data {
namespace {

TEST(LabelChecks, MaterialValuesAndRanges) {
  // A result of 0 means the value is accepted. Zero passes for an isotropic material and is
  // refused for an anisotropic one; a negative value is refused.
  struct Case { float value; bool aniso; unsigned expected; } cases[] = {
      {1, false, 0}, {0, false, 0}, {0, true, kMsgPermittivity}, {-1e-6f, false, kMsgPermittivity}};
  for (const Case& c : cases) EXPECT_EQ(CheckMaterialValue(c.value, c.aniso, kMsgPermittivity), c.expected) << c.value;
  EXPECT_EQ(CheckNotNegative(-0.5f, kMsgLossCoefficient), kMsgLossCoefficient);
  EXPECT_EQ(CheckNotNegative(0, kMsgLossCoefficient), 0u);
  EXPECT_EQ(CheckEmissivity(1.2f), kMsgEmissivity);
  // The upper bound is inclusive for emissivity, where 1 passes, but exclusive for Poisson's
  // ratio, where 0.5 is already refused.
  EXPECT_EQ(CheckEmissivity(1), 0u);
  EXPECT_EQ(CheckPoisson(0.5f), kMsgPoisson);
  EXPECT_EQ(CheckPoisson(0.3f), 0u);
}

TEST(LabelChecks, ExclusiveBoxesKeepTheNewlyCheckedOne) {
  struct Case { std::vector<int> now, before, after; int kind; } cases[] = {
      {{1, 0, 1, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, 3},  // 1124 over a fixed potential
      {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0},  // all cleared
      {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 1},  // unchanged
      {{0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, 2},
  };
  for (Case& c : cases) {
    // The function clears the losing boxes in the vector it is given and returns the surviving
    // box's position counted from 1, or 0 if none is left. When two boxes are newly checked at
    // once, as in the last case, the first wins.
    EXPECT_EQ(ResolveExclusiveBoxes(c.now, c.before), c.kind);
    EXPECT_EQ(c.now, c.after);
  }
}

TEST(LabelChecks, ShownValuesAgainstTheSinglePrecisionConstants) {
  EXPECT_FLOAT_EQ(StoredFromShownPermittivity(1), 8.854188e-12f);
  EXPECT_NEAR(ShownPermittivity(StoredFromShownPermittivity(2)), 2, 1e-6);
  // With true the shown value is a relative permeability: 1 / (1000 * 4e-7 * pi) is about
  // 795.7747. With false it is the absolute one, the plain reciprocal.
  EXPECT_FLOAT_EQ(ReluctivityFromShown(1000, true), 795.7747f);
  // Zero is passed through, since its reciprocal would be infinite.
  EXPECT_EQ(ReluctivityFromShown(0, true), 0);
  EXPECT_NEAR(ShownFromReluctivity(795.7747f, true), 1000, 1e-3);
  EXPECT_FLOAT_EQ(ShownFromReluctivity(795.7747f, false), 1.0f / 795.7747f);
}

TEST(LabelRewrites, ElectrostaticRecordsCompareWhatTheConditionUses) {
  BlockDataES a, b;
  b.chargeDensity.SetConstant(5);
  EXPECT_FALSE(BlockESChanged(a, b));  // no permittivity before or after: nothing to write
  a.permittivity = {1e-11f, 1e-11f};
  EXPECT_TRUE(BlockESChanged(a, b));
  // Making the records equal again shows that the change came from the permittivity and charge,
  // not from its mere presence.
  b = a;
  EXPECT_FALSE(BlockESChanged(a, b));
  EdgeDataES e, f;
  e.condition = f.condition = 3;
  e.potential.SetConstant(7);
  EXPECT_FALSE(EdgeESChanged(e, f));  // the potential is not used by condition 3
  e.condition = 1;
  // Once the conditions differ the record counts as changed; from then on the potential matters
  // too, so both have to match again below.
  EXPECT_TRUE(EdgeESChanged(e, f));
  f.condition = 1;
  f.potential.SetConstant(7);
  EXPECT_FALSE(EdgeESChanged(e, f));
  VertexDataES v, w;
  v.condition = w.condition = 2;
  v.pointCharge.SetConstant(1);
  EXPECT_TRUE(VertexESChanged(v, w));
}

TEST(LabelRewrites, MagnetostaticBlocksCompareReluctivitiesToFiveDigits) {
  BlockDataMS a, b;
  // The permeability field holds reluctivities, as the numbers show.
  a.permeability = {795.7747f, 795.7747f};
  b.permeability = {795.77472f, 795.77472f};
  EXPECT_FALSE(BlockMSChanged(a, b, false));
  // The third argument can ask for a rewrite by itself, with the reluctivities still equal to five
  // digits.
  EXPECT_TRUE(BlockMSChanged(a, b, true));
  // To five digits the values are 795.80 and 795.77, so this difference does count.
  b.permeability = {795.8f, 795.8f};
  EXPECT_TRUE(BlockMSChanged(a, b, false));
}

TEST(LabelRewrites, FinishReportsAndStoresOnlyAcceptedChanges) {
  int stored = 0;
  // The first argument says whether the edit was accepted, the second whether it changed anything.
  // A refused edit gives 0 even with changes, an accepted one without changes gives 1, and only
  // the accepted change runs the callback and gives -1.
  EXPECT_EQ(FinishLabelEdit(false, true, [&] { ++stored; }), 0);
  EXPECT_EQ(FinishLabelEdit(true, false, [&] { ++stored; }), 1);
  EXPECT_EQ(FinishLabelEdit(true, true, [&] { ++stored; }), -1);
  EXPECT_EQ(stored, 1);
}

TEST(LabelHistory, UndoAndRedoPutTheListsBack) {
  kv::test::TempFolder folder;
  auto labels = DataLabels::Open(0, (folder / "h.des").c_str(), nullptr);
  ASSERT_TRUE(labels);
  // The history keeps at most two undo steps, which the end of the test relies on.
  LabelEditHistory history(2);
  // An edit that leaves the lists as they were returns false and adds no step, so there is nothing
  // to undo.
  EXPECT_FALSE(history.Record(*labels, [] {}));
  EXPECT_FALSE(history.CanUndo());
  ASSERT_TRUE(history.Record(*labels, [&] {
    BlockDataES b;
    b.permittivity = {1e-11f, 1e-11f};
    b.StoreToLabel(labels->GetList(0).Add("Oil"));
  }));
  // This is a copy, not a reference, so it still holds the label's bytes after the label has been
  // removed and can be compared with what undo brings back.
  const auto withOil = labels->GetList(0).Labels();
  ASSERT_TRUE(history.Record(*labels, [&] { labels->RemoveLabel("Oil", 0); }));
  EXPECT_TRUE(history.Undo(*labels));
  ASSERT_EQ(labels->GetList(0).Count(), 1u);
  EXPECT_EQ(labels->GetList(0).Labels()[0].items, withOil[0].items);
  // Steps are undone newest first: the removal goes first and brings the label back, then the
  // addition goes and leaves the list empty.
  EXPECT_TRUE(history.Undo(*labels));
  EXPECT_EQ(labels->GetList(0).Count(), 0u);
  EXPECT_FALSE(history.Undo(*labels));
  EXPECT_TRUE(history.Redo(*labels));
  EXPECT_EQ(labels->GetList(0).Count(), 1u);
  // Redo puts content back, so the labels count as modified afterwards.
  EXPECT_TRUE(labels->IsModified());
  // A new step drops the redo steps; the depth bounds the undo steps.
  ASSERT_TRUE(history.Record(*labels, [&] { labels->NewLabel(1); }));
  // The undone removal of "Oil" was still waiting to be redone; recording a different edit
  // discards it.
  EXPECT_FALSE(history.CanRedo());
  ASSERT_TRUE(history.Record(*labels, [&] { labels->NewLabel(2); }));
  EXPECT_TRUE(history.Undo(*labels));
  EXPECT_TRUE(history.Undo(*labels));
  // Three edits are in effect by now, but with a depth of two the oldest, which added "Oil", has
  // dropped out. Two undos succeed, the third has nothing left, and the label stays.
  EXPECT_FALSE(history.Undo(*labels));
  EXPECT_EQ(labels->GetList(0).Count(), 1u);
}

}  // namespace
}  // namespace kv::data
