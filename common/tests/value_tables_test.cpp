// The constant tables: the rotation items and formats of the tool-bar combos, the DXF group
// descriptors and the lines they write, and the list orders of the harmonic view settings.

#include "common/value_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kv::common;

TEST(ToolbarTables, RotationItemsAndFormats) {
  const ToolbarValueTables t = MakeToolbarValueTables();
  ASSERT_EQ(t.rotationItems.size(), 4u);
  const float degrees[] = {0, 90, 180, 270};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(t.rotationItems[k].value, degrees[k]);
    // The text numbers run on in the order of the angles, so 270 degrees has 32825. Reordering the
    // items would attach the wrong texts.
    EXPECT_EQ(t.rotationItems[k].textId, 32822u + k);
  }
  // The format ends in the two UTF-8 bytes of the degree sign.
  EXPECT_EQ(t.angleFormat.format, "%g\xC2\xB0");
  EXPECT_FALSE(t.angleFormat.numberFormatter);
  EXPECT_EQ(t.fixedFormat.width, 9);
  EXPECT_EQ(t.fixedFormat.digits, 5);
  EXPECT_FALSE(t.fixedFormat.automaticPrecision);
  EXPECT_TRUE(t.automaticFormat.automaticPrecision);
  EXPECT_EQ(t.automaticFormat.minimumDigits, 3);
  EXPECT_EQ(t.zeroList, std::vector<float>{0});
  // Each frame's copy is its own.
  ToolbarValueTables mine = MakeToolbarValueTables();
  mine.automaticFormat.digits = 6;
  // The tables are returned by value, so the change to one copy does not reach the next caller.
  EXPECT_EQ(MakeToolbarValueTables().automaticFormat.digits, 3);
}

TEST(ToolbarTables, TheFramesCombos) {
  struct Case {
    ToolbarFrame frame;
    unsigned id;
    ToolbarValues values;
    ToolbarFormat format;
    int visible, width;
  } cases[] = {
      {ToolbarFrame::Model2d, 32821, ToolbarValues::Rotation, ToolbarFormat::Angle, 4, 150},
      {ToolbarFrame::Field, 35519, ToolbarValues::Phases, ToolbarFormat::Fixed, 10, 100},
      {ToolbarFrame::Table, 35542, ToolbarValues::Zero, ToolbarFormat::Automatic, 10, 100},
      {ToolbarFrame::XyPlot, 35539, ToolbarValues::FrameOwn, ToolbarFormat::Fixed, 10, 100},
  };
  for (const Case& c : cases) {
    const ToolbarComboUse* u = FindToolbarCombo(c.frame, c.id);
    // Stops the test before the null pointer would be read below.
    ASSERT_NE(u, nullptr) << c.id;
    EXPECT_EQ(u->values, c.values) << c.id;
    EXPECT_EQ(u->format, c.format) << c.id;
    EXPECT_EQ(u->visibleItems, c.visible) << c.id;
    EXPECT_EQ(u->width, c.width) << c.id;
  }
  // The lookup needs frame and control number together. A pair that is not in the table gives
  // null, so callers have to check.
  EXPECT_EQ(FindToolbarCombo(ToolbarFrame::Model2d, 35499), nullptr);
  const ToolbarValueTables t = MakeToolbarValueTables();
  // Compares addresses: the format is a reference into the tables passed in, so it must not be
  // kept longer than they are.
  EXPECT_EQ(&FormatOf(t, ToolbarFormat::Fixed), &t.fixedFormat);
}

TEST(DxfGroupTable, NineteenRecordsAndTheLinesTheyWrite) {
  const auto groups = DxfGroupDescriptors();
  ASSERT_EQ(groups.size(), 19u);
  // Codes 42 and 50 each occur in two separate records, so a search by kind and code cannot tell
  // the members of such a pair apart. Code that needs a particular one has to use its index.
  EXPECT_EQ(groups[13].code, 42);
  EXPECT_EQ(groups[14].code, 42);
  EXPECT_NE(&groups[13], &groups[14]);  // two records of their own
  EXPECT_EQ(groups[15].code, 50);
  EXPECT_EQ(groups[16].code, 50);
  EXPECT_EQ(groups[18].kind, DxfGroupKind::Integer);
  std::set<std::pair<int, int>> kinds;
  for (const DxfGroupDescriptor& g : groups) kinds.insert({static_cast<int>(g.kind), g.code});
  // 19 records less the two repeated pairs leave 17 different combinations.
  EXPECT_EQ(kinds.size(), 17u);

  std::string out;
  // The result is dereferenced unchecked, which holds because these three records are in the
  // table.
  WriteDxfGroup(out, *FindDxfGroup(DxfGroupKind::String, 0), std::string_view("LINE"));
  WriteDxfGroup(out, *FindDxfGroup(DxfGroupKind::Floating, 10), 1.5);
  WriteDxfGroup(out, *FindDxfGroup(DxfGroupKind::Integer, 70), std::int32_t{-3});
  // The code stands right-aligned in five columns on a line of its own, and the value follows on
  // the next line. Both lines end in CR LF, and floating values get six decimals.
  EXPECT_EQ(out, "    0\r\nLINE\r\n   10\r\n1.500000\r\n   70\r\n-3\r\n");
  // Code 70 exists as an integer group, but the kind has to match too.
  EXPECT_EQ(FindDxfGroup(DxfGroupKind::Floating, 70), nullptr);
}

TEST(ListOrders, HarmonicQuantitiesByKind) {
  const ListOrder& k8 = HarmonicQuantityOrder(8);
  ASSERT_EQ(k8.Count(), 21);
  // Quantity 1 moves from position 1 to 18. Those from 2 to 18 each slide one place forward, so 2
  // sits at position 1, and 19 is back at its own number.
  EXPECT_EQ(k8.ValueAt(18), 1);  // quantity 1 is shown after quantity 18
  EXPECT_EQ(k8.ValueAt(19), 19);
  EXPECT_EQ(k8.PositionOf(1), 18);
  EXPECT_EQ(k8.PositionOf(2), 1);
  // The fallback 0 is also a normal value and position, so a caller that must detect a bad index
  // has to compare it with Count() first.
  EXPECT_EQ(k8.ValueAt(21), 0);   // out of range: the fallback
  EXPECT_EQ(k8.PositionOf(99), 0);
  const ListOrder& k6 = HarmonicQuantityOrder(6);
  ASSERT_EQ(k6.Count(), 22);
  // Kind 6 has no reordering: position and quantity are the same number.
  for (int p = 0; p < 22; ++p) EXPECT_EQ(k6.ValueAt(p), p);
  EXPECT_EQ(HarmonicSecondListOrder(6).Count(), 4);
  EXPECT_EQ(HarmonicSecondListOrder(8).Count(), 5);
  // A kind without a list gets an empty order rather than an error, and reading from an empty
  // order gives the same fallback of 0.
  EXPECT_EQ(HarmonicQuantityOrder(4).Count(), 0);
  EXPECT_EQ(HarmonicSecondListOrder(7).ValueAt(0), 0);
}

}  // namespace
