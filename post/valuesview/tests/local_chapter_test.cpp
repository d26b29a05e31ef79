// The local values chapter: point labels in Cartesian and polar form, the items of each kind,
// evaluation and the point kept in metres.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "post/valuesview/local_chapter.h"

namespace {

using namespace kv::post::valuesview;

// The two numbers may be parted by blanks, by one other character, or by that character with
// blanks around it. Anything left over refuses the label, as in "1 2 3" and "1 2x", and so does
// "nan", which the C library's number parsing would accept.
TEST(PointLabel, TwoNumbersApartByBlanksOrOneCharacter) {
  struct Case {
    const char* text;
    bool accepted;
    double a, b;
  } cases[] = {
      {"1 2", true, 1, 2},        {"  1.5   -2e1 ", true, 1.5, -20}, {"3:4", true, 3, 4},
      {"3 : 4", true, 3, 4},      {"3;4", true, 3, 4},              {"3< -4", true, 3, -4},
      {"3, 4", true, 3, 4},       {"1", false, 0, 0},               {"1 2 3", false, 0, 0},
      {"1 : 2 : 3", false, 0, 0}, {"x 1", false, 0, 0},             {"1 two", false, 0, 0},
      {"1 :: 2", false, 0, 0},    {"", false, 0, 0},                {"1 nan", false, 0, 0},
      {"1 2x", false, 0, 0},
  };
  for (const Case& c : cases) {
    // A refused label gives an empty result, so the zeros in its row are fillers that are not
    // compared.
    const auto r = ParsePointLabel(c.text);
    ASSERT_EQ(r.has_value(), c.accepted) << '"' << c.text << '"';
    if (r) {
      EXPECT_DOUBLE_EQ(r->first, c.a) << c.text;
      EXPECT_DOUBLE_EQ(r->second, c.b) << c.text;
    }
  }
}

// The edited item decides how the pair is read. From the radius or angle item, 2 and 90 mean
// radius 2 at 90 degrees, the point (0, 2); from a Cartesian item the same pair is x = 2, y = 90
// and comes back unchanged.
TEST(PointLabel, PolarItemsTakeRadiusAndDegrees) {
  const auto [x, y] = PointOfLabel(ItemIds::kRadius, 2, 90);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 2, 1e-12);
  const auto [u, v] = PointOfLabel(ItemIds::kAngle, 2, 180);
  EXPECT_NEAR(u, -2, 1e-12);
  EXPECT_NEAR(v, 0, 1e-12);
  const auto [p, q] = PointOfLabel(ItemIds::kCartesianY, 2, 90);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(q, 90);
  // The origin has no direction, so its angle is fixed at 0.
  EXPECT_EQ(PolarOf(0, 0), (std::pair{0.0f, 0.0f}));
  // PolarOf gives floats, which lie about 1.5e-5 apart near 180, so this tolerance has to be wider
  // than the ones above.
  EXPECT_NEAR(PolarOf(-1, 0).second, 180, 1e-4);
}

/// Values are x + 10 q at every point with x below 5, nothing beyond.
class FakeSource : public LocalValueSource {
public:
  int kind = 0, family = 0;
  bool stress = false, has26 = false, has8 = false;
  LocalSettings settings;
  double perMetre = 1000;  // millimetres
  int evaluations = 0;
  bool IsStress() const override { return stress; }
  int Kind() const override { return kind; }
  int QuantityFamily() const override { return family; }
  int GeometryClass() const override { return 0; }
  LocalSettings Settings() const override { return settings; }
  double UnitsPerMetre() const override { return perMetre; }
  bool HasQuantity26() const override { return has26; }
  bool Quantity8Defined() const override { return has8; }
  std::string QuantityName(int q) const override { return "name" + std::to_string(q); }
  std::string QuantitySymbol(int q) const override { return "S" + std::to_string(q); }
  std::string QuantityUnit(int) const override { return "V"; }
  std::vector<float> Evaluate(double x, double) override {
    ++evaluations;
    // FLT_MAX marks a quantity without a value; from x = 5 on the whole vector stays that way.
    // Stress results are numbered 0 to 20, the others 0 to 26.
    std::vector<float> v(stress ? 21 : 27, FLT_MAX);
    if (x < 5)
      for (std::size_t q = 0; q < v.size(); ++q) v[q] = static_cast<float>(x + 10.0 * q);
    return v;
  }
};

// Headings are in the list too, so comparing these ids checks the order and the headings as well
// as the quantities.
std::vector<int> Ids(const ValuesChapter& c) {
  std::vector<int> ids;
  for (const auto& i : c.Items()) ids.push_back(i->id);
  return ids;
}

// The optional quantities close their lists: 8 in the kind 0 row because has8 is set, 26 in the
// kind 7 row because has26 is. The stress row holds 0 to 20 once each, split up by headings.
TEST(LocalChapter, ItemsOfEachKind) {
  // The root, the coordinate heading, then x, y, radius and angle. Their negative ids keep the
  // coordinates apart from quantity numbers, which start at 0.
  const std::vector<int> head{35049, 35112, -10, -9, -8, -7};
  const auto with = [&](std::vector<int> tail) {
    std::vector<int> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    int kind, family;
    bool stress, has26, has8;
    std::vector<int> ids;
  } cases[] = {
      {0, 0, false, false, true, with({0, 1, 2, 3, 34023, 9, 10, 11, 12, 13, 4, 5, 6, 7, 8})},
      {1, 1, false, false, false, with({0, 1, 2, 3, 4, 5, 6, 7})},
      {7, 1, false, true, false, with({0, 1, 2, 3, 4, 5, 6, 25, 14, 16, 15, 23, 24, 7, 26})},
      {9, 0, false, false, false,
       with({0, 1, 2, 3, 34023, 9, 10, 11, 12, 13, 4, 5, 6, 34039, 17, 18, 19, 20, 21, 22, 23, 24, 7})},
      {4, 5, true, false, false,
       with({35119, 9, 10, 11, 6, 7, 8, 34021, 15, 16, 17, 18, 19, 20, 34022, 1, 2, 3, 4, 5, 0, 12, 13, 14})},
  };
  for (const Case& c : cases) {
    ValuesTree tree;
    FakeSource s;
    s.kind = c.kind, s.family = c.family, s.stress = c.stress, s.has26 = c.has26, s.has8 = c.has8;
    LocalValuesChapter chapter(tree, s);
    chapter.CreateRoot();
    chapter.Fill();
    EXPECT_EQ(Ids(chapter), c.ids) << "kind " << c.kind;
  }
  // Kind 9: the current vectors sit under the current heading with their components below.
  ValuesTree tree;
  FakeSource s;
  s.kind = 9;
  LocalValuesChapter chapter(tree, s);
  chapter.CreateRoot();
  chapter.Fill();
  EXPECT_EQ(chapter.FindItem(17)->parent->id, 34039);
  EXPECT_EQ(chapter.FindItem(18)->parent->id, 17);
  // Levels count from the root at 0: heading 34039 is 1, vector 17 is 2, its component 18 is 3.
  EXPECT_EQ(chapter.FindItem(18)->level, 3);
  EXPECT_EQ(chapter.FindItem(5)->parent->id, 4);
  EXPECT_EQ(chapter.FindItem(3)->name, "name3");
}

TEST(LocalChapter, EvaluationKeepsThePointInMetresAndRefusesAPointWithoutValues) {
  ValuesTree tree;
  FakeSource s;
  LocalValuesChapter chapter(tree, s);
  chapter.CreateRoot();
  chapter.ExpandRoot(true);
  ASSERT_TRUE(chapter.EvaluatePoint(3, 4));
  // 3 mm at 1000 units per metre is stored as 0.003.
  EXPECT_FLOAT_EQ(chapter.X(), 0.003f);
  EXPECT_FLOAT_EQ(chapter.FindItem(-8)->value, 5);
  EXPECT_NEAR(chapter.FindItem(-7)->value, 53.130102, 1e-4);
  // 3 + 10 * 2 = 23 shows that the source was asked in the shown unit; the stored 0.003 would have
  // given 20.003.
  EXPECT_FLOAT_EQ(chapter.FindItem(2)->value, 23);
  EXPECT_EQ(chapter.FindItem(35112)->value, kNoValue);  // headings keep no value
  // The length unit changes to metres: the stored point stays where it was.
  s.perMetre = 1;
  // Reevaluation converts the stored metres with the new factor, so x reads 0.003 where it read 3
  // before.
  chapter.ReevaluatePoint();
  EXPECT_FLOAT_EQ(chapter.FindItem(-10)->value, 0.003f);
  // Nothing at the point: a message, the stored point kept.
  EXPECT_FALSE(chapter.EvaluatePoint(7, 0));
  // The root and a message replace the whole list. X() still gives the last point that had values,
  // so a new point may only be stored once its evaluation has succeeded.
  EXPECT_EQ(Ids(chapter), (std::vector<int>{35049, 35052}));
  EXPECT_FLOAT_EQ(chapter.X(), 0.003f);
}

TEST(LocalChapter, TypedLabelsMoveThePointAndRefusedOnesChangeNothing) {
  ValuesTree tree;
  FakeSource s;
  LocalValuesChapter chapter(tree, s);
  chapter.CreateRoot();
  chapter.ExpandRoot(true);
  chapter.Fill();
  ValuesItem& radius = *chapter.FindItem(-8);
  // Radius 2 at 90 degrees is the point (0, 2), which the Cartesian items must show after the
  // edit.
  ASSERT_TRUE(chapter.EndLabelEdit(radius, "2 : 90"));
  EXPECT_NEAR(chapter.FindItem(-10)->value, 0, 1e-6);
  EXPECT_NEAR(chapter.FindItem(-9)->value, 2, 1e-6);
  // Counted after the accepted edit, so that a refused label which still reached the source would
  // show up below.
  const int evaluations = s.evaluations;
  EXPECT_FALSE(chapter.EndLabelEdit(*chapter.FindItem(-10), "1 2 3"));
  EXPECT_EQ(s.evaluations, evaluations);
  EXPECT_NEAR(chapter.FindItem(-9)->value, 2, 1e-6);
  // The editor starts with the stored point in the item's form; other items are not edited.
  const auto cartesian = chapter.BeginLabelEdit(*chapter.FindItem(-9));
  const auto polar = chapter.BeginLabelEdit(*chapter.FindItem(-7));
  ASSERT_TRUE(cartesian && polar);
  // Parsing the editor's own text proves that a label left untouched would be accepted again.
  const auto c = ParsePointLabel(*cartesian);
  const auto p = ParsePointLabel(*polar);
  ASSERT_TRUE(c && p) << *cartesian << " / " << *polar;
  EXPECT_NEAR(c->second, 2, 1e-3);
  EXPECT_NEAR(p->first, 2, 1e-3);
  EXPECT_NEAR(p->second, 90, 1e-2);
  EXPECT_FALSE(chapter.BeginLabelEdit(*chapter.FindItem(0)));
}

}  // namespace
