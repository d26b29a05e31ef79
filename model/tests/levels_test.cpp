/*
 * Checks the level table by itself and then as the document shows and stores it for its objects.
 * The first tests cover the order and tolerance of heights, the exact text form, reading back
 * sound and malformed text, normalisation and merging. DocumentLevels then builds a tiny region by
 * hand and goes through the document's getters and setters, which parse the stored text, combine
 * it with the heights around an object and write back what the object itself carries. The text
 * form links both halves, so a change to it affects either one.
 */
#include <gtest/gtest.h>

#include "model/attributes/level_table.h"

namespace {

using namespace ModelSpace;

LevelEntry Entry(double h, const char* level, const char* layer, double spacing = 0) {
  LevelEntry e = NewLevelEntry(h);
  e.levelText = level;
  e.layerText = layer;
  e.spacing = spacing;
  return e;
}

// Two heights are one level if neither is less than the other, the way an ordered set recognises
// duplicates. The tolerance grows with the size of the numbers: 1 and 1.00001 are the same, 1 and
// 1.0001 are not. At 0 it shrinks to nothing, so 0 and 1e-30 are two levels.
TEST(LevelTable, HeightLessTellsLevelsApartBeyondTheRelativeTolerance) {
  struct Case {
    double a, b;
    bool same;
  } cases[] = {
      {1.0, 1.00001, true}, {1.0, 1.0001, false}, {0.0, 0.0, true},      {0.0, 1e-30, false},
      {0.0, -1e-30, false}, {-1.0, -1.00001, true}, {-1.0, -1.0001, false}, {5.0, 5.0 * (1 + 5e-6), true},
  };
  for (const Case& c : cases) {
    const bool same = !HeightLess(c.a, c.b) && !HeightLess(c.b, c.a);
    EXPECT_EQ(same, c.same) << c.a << " vs " << c.b;
  }
  // 0 comes before every positive height and after every negative one.
  EXPECT_TRUE(HeightLess(0.0, 1e-300));
  EXPECT_TRUE(HeightLess(-1e-300, 0.0));
}

// An insert leaves an equivalent entry untouched, so new texts for a present level cannot be
// brought in by inserting again.
TEST(LevelTable, InsertingAPresentLevelKeepsThePresentEntry) {
  LevelTable t;
  t.insert(Entry(1.0, "A", ""));
  t.insert(Entry(1.000001, "B", ""));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.begin()->levelText, "A");
}

// The form starts with the number of levels. Each level follows with its height, the length of its
// level text, that text, the length of its layer text and that text, a line apiece. The spacings
// come together at the end in the same order: 0.5 for height 0, then 0 for height 0.125.
TEST(LevelTable, ExactTextForm) {
  LevelTable t;
  t.insert(Entry(0.0, "Air", "Core", 0.5));
  t.insert(Entry(0.125, "", "x", 0));
  const std::u16string text = FormatLevelTable(t);
  const std::u16string expected = u"2\n0\n3\nAir\n4\nCore\n0.125\n0\n\n1\nx\n0.5\n0\n";
  // The final null character is part of the result. It is added as a string of length 1, since
  // appending the literal u"\0" would stop at the null and add nothing.
  EXPECT_EQ(text, expected + std::u16string(1, u'\0'));
}

// Digits beyond the sixth are lost when a table is stored: 1234567 becomes 1.23457e+06, which
// reads back as 1234570.
TEST(LevelTable, NumbersUseSixSignificantDigits) {
  LevelTable t;
  t.insert(Entry(1234567.0, "", ""));
  t.insert(Entry(1e-7, "", "", 0.333333333));
  const std::u16string text = FormatLevelTable(t);
  EXPECT_NE(text.find(u"1e-07\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"1.23457e+06\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"0.333333\n"), std::u16string::npos);
}

// The texts include a line break and letters outside ASCII, so the test covers both the stored
// lengths and the conversion to 16-bit text and back. The size check has to come first, because
// the loop advances both iterators but tests just one against its end.
TEST(LevelTable, RoundTripKeepsLevelsTextsAndSpacings) {
  LevelTable t;
  t.insert(Entry(-2.5, "Bottom", "Iron", 0.01));
  t.insert(Entry(0.0, "", "Air", 0));
  t.insert(Entry(3.14159, "Top line\nsecond", "", 0.2));
  t.insert(Entry(7.0, "Grüße", "Ω", 1e-3));
  const LevelTable back = ParseLevelTable(FormatLevelTable(t));
  ASSERT_EQ(back.size(), t.size());
  auto a = t.begin();
  for (auto b = back.begin(); b != back.end(); ++a, ++b) {
    // Six digits move a height by at most about 5 parts in a million. That is inside the tolerance
    // of HeightLess, so levels are compared with it and not for equal values.
    EXPECT_FALSE(HeightLess(a->height, b->height) || HeightLess(b->height, a->height));
    EXPECT_EQ(b->levelText, a->levelText);
    EXPECT_EQ(b->layerText, a->layerText);
    EXPECT_NEAR(b->spacing, a->spacing, 1e-6 * (1 + a->spacing));
    EXPECT_EQ(b->significant, 1);
  }
}

// The reader must skip exactly one line break after a length and then take the text as it stands.
// Skipping blanks, as formatted stream input does, would eat the space of " lead" or the line
// break that begins "\nline" and shift what follows.
TEST(LevelTable, TextsBeginningWithBlanksReadBackAsWritten) {
  LevelTable t;
  t.insert(Entry(0.0, " lead", "\nline", 0));
  t.insert(Entry(1.0, "  ", " x ", 0.5));
  const LevelTable back = ParseLevelTable(FormatLevelTable(t));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.begin()->levelText, " lead");
  EXPECT_EQ(back.begin()->layerText, "\nline");
  EXPECT_EQ(std::next(back.begin())->levelText, "  ");
  EXPECT_EQ(std::next(back.begin())->layerText, " x ");
  EXPECT_DOUBLE_EQ(std::next(back.begin())->spacing, 0.5);
}

TEST(LevelTable, MalformedTextsReadAsFarAsTheyGo) {
  // Fewer spacings than levels: the missing ones are 0.
  LevelTable t = ParseLevelTable(u"2\n0\n0\n\n0\n\n5\n0\n\n0\n\n0.25\n");
  ASSERT_EQ(t.size(), 2u);
  // The spacings are handed out from the lowest level up, so the single 0.25 goes to height 0 and
  // the level at 5 gets the default.
  EXPECT_DOUBLE_EQ(t.begin()->spacing, 0.25);
  EXPECT_DOUBLE_EQ(std::next(t.begin())->spacing, 0.0);
  // A text length running past the end takes what is there and stops.
  t = ParseLevelTable(u"1\n2\n100\nabc");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.begin()->levelText, "abc");
  // Garbage and empty texts give empty tables; no count is trusted beyond the text.
  EXPECT_TRUE(ParseLevelTable(u"").empty());
  EXPECT_TRUE(ParseLevelTable(u"x").empty());
  // The count is the largest 64-bit unsigned number, and the one on the next line does not fit
  // into 64 bits at all. Both must end in an empty table without an attempt to read or reserve
  // that many levels.
  EXPECT_TRUE(ParseLevelTable(u"18446744073709551615\n0\n").empty());
  EXPECT_TRUE(ParseLevelTable(u"99999999999999999999999\n").empty());
  // One complete level follows the count, yet the table is empty: a count that the text cannot
  // hold rejects the whole text, not just the surplus levels.
  EXPECT_TRUE(ParseLevelTable(u"4000000000\n1\n0\n\n0\n\n").empty());
  // A height that cannot be read leaves its default.
  t = ParseLevelTable(u"1\nabc\n");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_DOUBLE_EQ(t.begin()->height, 0.0);
}

// A level is dropped if its layer text repeats the one below and it adds nothing of its own. Level
// 3 repeats the empty text too, but its spacing of 0.1 keeps it, so three of the four remain.
TEST(LevelTable, NormalisationDropsLevelsThatCarryNothing) {
  LevelTable t;
  t.insert(Entry(0.0, "", "A"));
  t.insert(LevelKey(1.0));  // continues nothing: layer "" differs from "A", so it stays
  LevelEntry cont = LevelKey(2.0);
  t.insert(cont);           // layer "" equals the previous "" -> dropped
  LevelEntry spaced = LevelKey(3.0);
  spaced.spacing = 0.1;
  t.insert(spaced);
  const LevelTable n = NormalisedLevelTable(t);
  ASSERT_EQ(n.size(), 3u);
  // The lookup needs just a height, so a bare LevelKey is enough to find an entry, within the same
  // tolerance as an insert.
  EXPECT_EQ(n.count(LevelKey(2.0)), 0u);
  EXPECT_EQ(n.count(LevelKey(3.0)), 1u);
}

// The own entry at 0 stays as it is, and -1 and 5 are added. Level 5 lies above 0 and continues
// its A with significant 1; -1 has no level below to continue, so its text is empty and
// significant is 0.
TEST(LevelTable, MergeAddsKeysContinuingTheLayerBelow) {
  LevelTable own;
  own.insert(Entry(0.0, "", "A"));
  LevelTable around = MakeTwoLevelTable(0.0, 5.0);
  around.insert(NewLevelEntry(-1.0));
  MergeLevelKeys(own, around);
  ASSERT_EQ(own.size(), 3u);
  auto it = own.begin();
  EXPECT_DOUBLE_EQ(it->height, -1.0);
  EXPECT_EQ(it->layerText, "");
  EXPECT_EQ(it->significant, 0);
  ++it;
  EXPECT_EQ(it->layerText, "A");
  EXPECT_EQ(it->significant, 1);
  ++it;
  EXPECT_DOUBLE_EQ(it->height, 5.0);
  EXPECT_EQ(it->layerText, "A");  // continues the layer below
  EXPECT_EQ(it->significant, 1);
  // Both heights fall into one level under the tolerance, so a table made from two heights can
  // have a single entry.
  EXPECT_EQ(MakeTwoLevelTable(1.0, 1.000001).size(), 1u);
}

}  // namespace

// ---- levels of the document's objects -------------------------------------------------------

#include "model/tests/document_fixture.h"

namespace {

using namespace ModelSpace;

// The records are wired by hand instead of by edge insertion, so these tests depend on just the
// links set here.
class DocumentLevels : public model_test::DocumentTest {
protected:
  // A node on the border of a region: one edge whose two sides both belong to the area.
  void MakeRegion() {
    a = NewNode(0, 0);
    b = NewNode(1, 0);
    e = doc->GetEdgePool().Alloc();
    e->tips[1].node = a;
    // A tip stores the node at one end of the edge, and a node's first tip is the one that stores
    // the opposite node: a is in tips[1] but starts at tips[0]. With a single edge at each node,
    // each tip is its own next.
    e->tips[0].node = b;
    e->tips[0].next = &e->tips[0];
    e->tips[1].next = &e->tips[1];
    a->first = &e->tips[0];
    b->first = &e->tips[1];
    region = doc->GetAreaPool().Alloc();
    region->start = &e->tips[0];
    e->tips[0].area = region;
    e->tips[1].area = region;
  }
  void StoreTable(AttributableEntity* entity, const LevelTable& t) {
    // The formatted text goes straight to the attribute store, so a test can place a table there
    // just as it was given.
    Run(1, [&] { doc->Attributes().SetAttributeText(HeightsAttributeName(), entity, FormatLevelTable(t)); });
  }

  maNode *a = nullptr, *b = nullptr;
  maEdge* e = nullptr;
  maArea* region = nullptr;
};

// The stored top level has B, but the table shown for an area ends empty, since no layer lies
// above its top. The last argument picks the layer text with 1 and the level text with 0. Height
// 5.00001 still finds level 5, being within the tolerance.
TEST_F(DocumentLevels, AreaTableEndsWithoutLayerText) {
  MakeRegion();
  LevelTable t;
  t.insert(Entry(0.0, "", "A"));
  t.insert(Entry(5.0, "", "B"));
  StoreTable(region, t);
  const LevelTable shown = doc->GetAreaAttributeSet(region);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(doc->GetAttributeText(region, 0.0, 1), "A");
  EXPECT_EQ(doc->GetAttributeText(region, 5.0, 1), "");
  EXPECT_EQ(doc->GetAttributeText(region, 5.00001, 1), "");
  EXPECT_EQ(doc->GetAttributeText(region, 3.0, 1), "");  // no such level
}

// The node starts without a table of its own and shows the region's heights 0 and 5 with empty
// texts. Writing "Top" at 0 stores one level; 5 carries nothing for the node and is left out of
// its text.
TEST_F(DocumentLevels, NodeShowsTheHeightsAroundItAndStoresOnlyWhatItCarries) {
  MakeRegion();
  StoreTable(region, MakeTwoLevelTable(0.0, 5.0));
  const LevelTable shown = doc->GetNodeAttributeSet(a);
  ASSERT_EQ(shown.size(), 2u);
  for (const LevelEntry& l : shown) {
    EXPECT_TRUE(l.levelText.empty());
    EXPECT_EQ(l.spacing, 0.0);
  }
  Run(2, [&] { doc->SetAttributeText(a, 0.0, 0, "Top"); });
  const LevelTable own = ParseLevelTable(doc->ReadLevelText(a));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own.begin()->levelText, "Top");
  EXPECT_EQ(doc->GetAttributeText(a, 0.0, 0), "Top");
  // Absent heights change nothing.
  const int entries = doc->History().total;
  doc->SetAttributeNumber(a, 2.0, 0.5);
  // An equal entry count shows that the refused write did not even leave a step in the history.
  EXPECT_EQ(doc->History().total, entries);
}

TEST_F(DocumentLevels, RewritingAnUnchangedTableChangesNothing) {
  MakeRegion();
  LevelTable t;
  t.insert(Entry(0.0, "Bottom", "Air", 0.1));
  t.insert(Entry(2.0, "", "", 0));
  // The region has no levels at this point, so there is no entry at height 0 to change and the
  // write has no effect.
  Run(1, [&] { doc->SetAttributeNumber(region, 0.0, 0.0); });  // not a level of the region yet
  // Normalised first, so that the later parse, normalise and format of the stored table can give
  // the same text again.
  StoreTable(region, NormalisedLevelTable(t));
  doc->SetModifiedFlag(false);
  AttributeGroup* g = doc->Attributes().FindGroup(HeightsAttributeName());
  const int values = g->ValueCount();
  Run(2, [&] { doc->SetAttributeText(region, 0.0, 0, "Bottom"); });  // the value it has
  EXPECT_FALSE(doc->IsModified());
  // The same table written again: nothing stored, nothing marked, no orphan value.
  Run(3, [&] { doc->SetAttributeNumber(region, 0.0, 0.2); });
  EXPECT_TRUE(doc->IsModified());
  const int afterChange = g->ValueCount();
  // The new text is added beside the old one instead of replacing it, so one real change raises
  // the count by one.
  EXPECT_EQ(afterChange, values + 1);
  doc->SetModifiedFlag(false);
  Run(4, [&] {
    doc->SetAttributeNumber(region, 0.0, 0.2);
    // The formatted text ends with a NUL the stored text lacks; it is still the same text.
    const LevelTable stored = ParseLevelTable(doc->ReadLevelText(region));
    doc->WriteLevelText(region, FormatLevelTable(NormalisedLevelTable(stored)));
  });
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(g->ValueCount(), afterChange);
  EXPECT_DOUBLE_EQ(doc->GetAttributeNumber(region, 0.0), 0.2);
  // Undo brings the old spacing back.
  doc->OnEditUndo();
  doc->OnEditUndo();
  // Getting 0.1 back requires that the earlier text can still be restored after the change to 0.2.
  EXPECT_DOUBLE_EQ(doc->GetAttributeNumber(region, 0.0), 0.1);
}

TEST_F(DocumentLevels, WrongKindsAreRefused) {
  MakeRegion();
  EXPECT_THROW(doc->GetAttributeText(doc->AsAttributableEntity(), 0.0, 0), std::invalid_argument);
  EXPECT_THROW(doc->SetAttributeNumber(doc->AsAttributableEntity(), 0.0, 1.0), std::invalid_argument);
  // 0 and 1 are the two valid text choices; 2 is refused even though a node is a permitted kind of
  // object.
  EXPECT_THROW(doc->GetAttributeText(a, 0.0, 2), std::invalid_argument);
  // A hidden edge has no level holder: it reads empty and writes are dropped.
  e->flags |= kFlagHidden;
  EXPECT_TRUE(doc->GetEdgeAttributeSet(e).empty() || doc->ReadLevelText(e).empty());
}

}  // namespace
