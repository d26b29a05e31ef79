// The integral values chapter: quantities listed for the contour, computed when first opened,
// cached until the contour or the shown time changes, and the vector rows.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "post/valuesview/integral_chapter.h"

namespace {

using namespace kv::post::valuesview;
namespace values = kv::post::values;

/// Kind 0; the value of a quantity is its id plus 1000 times the computations of it so far,
/// so a recomputation shows.
class CountingSource : public IntegralSource {
public:
  bool contour = true;
  std::set<int> notApplicable;
  std::map<int, int> computed;
  double vx = 3, vy = 4;
  int geometryClass = 0;
  double depth = 1;  ///< metres
  int Kind() const override { return 0; }
  int GeometryClass() const override { return geometryClass; }
  std::string DepthNote() const override { return values::DepthNote(geometryClass, depth); }
  int LengthUnit() const override { return 0; }
  bool HasContour() const override { return contour; }
  bool IsApplicable(std::uint16_t flags) const override {
    for (const values::IntegralEntry& e : values::CommonIntegralEntries())
      if (e.flags == flags && notApplicable.count(e.id)) return false;
    for (const values::IntegralEntry& e : *values::IntegralTableOfKind(0))
      if (e.flags == flags && notApplicable.count(e.id)) return false;
    return true;
  }
  values::IntegralResult Compute(std::uint32_t code) override {
    const int id = static_cast<int>(code & 0xFFFF);
    const int n = ++computed[id];
    values::IntegralResult r;
    if ((code >> 16) & values::IntegralFlags::kVector)
      r[0] = vx, r[1] = vy;
    else
      r[0] = id + 1000.0 * n;
    return r;
  }
};

constexpr std::uint32_t Code(int id, std::uint16_t flags) { return (std::uint32_t{flags} << 16) | std::uint32_t(id); }
constexpr std::uint32_t kCharge = Code(5, 0x0009), kForce = Code(15, 0x000D), kLength = Code(100, 0x0A01);

struct Chapter : ::testing::Test {
  ValuesTree tree;
  CountingSource source;
  IntegralValuesChapter chapter{tree, source};
  void SetUp() override { chapter.CreateRoot(); }
  QuantitySubtree& Sub(std::uint32_t code) {
    QuantitySubtree* s = chapter.FindQuantitySubtree(code);
    if (!s) throw std::runtime_error("no subtree");
    return *s;
  }
};

TEST_F(Chapter, WithoutContourAMessage) {
  source.contour = false;
  chapter.Fill();
  ASSERT_EQ(chapter.ItemCount(), 2u);
  EXPECT_EQ(chapter.Items()[1]->id, IntegralTexts::kNoContour);
  EXPECT_TRUE(chapter.OnActivateItem(*chapter.Root(), false));
  EXPECT_EQ(chapter.Items()[1]->id, IntegralTexts::kNoContour);
}

// The root says which depth a plane problem's integrals are for, and follows a changed z length.
TEST_F(Chapter, TheRootNamesTheDepthOfAPlaneProblem) {
  EXPECT_EQ(chapter.Root()->name, "Integral values (for a depth of 1 m)");
  source.depth = 0.001f;  // as a z length of 1 mm is stored
  chapter.Fill();
  EXPECT_EQ(chapter.Root()->name, "Integral values (for a depth of 0.001 m)");
  source.contour = false;
  source.geometryClass = 1;
  chapter.Fill();
  EXPECT_EQ(chapter.Root()->name, "Integral values");
}

TEST_F(Chapter, QuantitiesAreListedClosedAndComputedWhenFirstOpened) {
  source.notApplicable = {101, 102};  // an open contour: no area, no volume
  ASSERT_TRUE(chapter.OnActivateItem(*chapter.Root(), false));
  EXPECT_TRUE(chapter.Root()->expanded);
  EXPECT_TRUE(source.computed.empty());
  const ValuesItem& geometric = *chapter.FindItem(IntegralTexts::kGeometricHeading);
  ASSERT_EQ(geometric.children.size(), 2u);
  EXPECT_EQ(geometric.children[0]->id, 2100);
  EXPECT_EQ(geometric.children[1]->id, 2103);
  EXPECT_EQ(chapter.FindItem(IntegralTexts::kKindHeading)->children.size(), values::IntegralTableOfKind(0)->size());
  QuantitySubtree& q = Sub(kCharge);
  EXPECT_FALSE(q.expanded);
  EXPECT_EQ(q.image, 24);
  chapter.ClickIcon(q);  // opens and computes
  EXPECT_EQ(source.computed[5], 1);
  ASSERT_EQ(q.children.size(), 1u);
  EXPECT_EQ(q.children[0]->value, 1005);
  EXPECT_EQ(q.children[0]->level, 3);
  EXPECT_TRUE(q.expanded);
  EXPECT_EQ(q.image, 25);
  chapter.OnActivateItem(q, false);  // closes
  EXPECT_FALSE(q.expanded);
  chapter.OnActivateItem(q, true);  // a double click on the icon: the click already toggled
  EXPECT_FALSE(q.expanded);
  chapter.ClickIcon(q);  // reopens from the cache
  EXPECT_TRUE(q.expanded);
  EXPECT_EQ(source.computed[5], 1);
  EXPECT_FALSE(chapter.ClickIcon(*chapter.Root()));
}

TEST_F(Chapter, VectorRowsMagnitudeAngleAndComponents) {
  chapter.Fill();
  QuantitySubtree& f = Sub(kForce);
  chapter.ClickIcon(f);
  ASSERT_EQ(f.children.size(), 4u);
  EXPECT_DOUBLE_EQ(f.children[0]->value, 5);
  EXPECT_NEAR(f.children[1]->value, 53.13010235, 1e-6);
  EXPECT_DOUBLE_EQ(f.children[2]->value, 3);
  EXPECT_DOUBLE_EQ(f.children[3]->value, 4);
  EXPECT_EQ(f.children[1]->unit, "\xC2\xB0");
  EXPECT_EQ(f.children[2]->symbol.find(f.children[0]->symbol + "{-"), 0u);
  source.vx = source.vy = 0;
  chapter.Fill();  // contour changed: computed again, opened again
  EXPECT_TRUE(f.expanded);
  EXPECT_EQ(f.children[0]->value, 0);
  EXPECT_EQ(f.children[1]->value, 0);
}

TEST_F(Chapter, ATimeChangeRecomputesOpenedQuantitiesOnlyAndKeepsTheMeasures) {
  chapter.Fill();
  QuantitySubtree& q = Sub(kCharge);
  QuantitySubtree& length = Sub(kLength);
  chapter.ClickIcon(q);
  chapter.ClickIcon(q);  // collapsed, but opened before
  chapter.ClickIcon(length);
  chapter.RefreshShownValues();
  EXPECT_EQ(source.computed[5], 2);
  EXPECT_EQ(q.children[0]->value, 2005);
  EXPECT_FALSE(q.expanded);  // the state stays
  EXPECT_EQ(source.computed[100], 1);
  EXPECT_EQ(source.computed.count(12), 0u);  // never opened: not computed
  EXPECT_FALSE(chapter.IsCached(12));
  // Without a change, reopening uses the cache.
  chapter.ClickIcon(q);
  EXPECT_EQ(source.computed[5], 2);
}

TEST_F(Chapter, AContourChangeRecomputesRemovesAndAdds) {
  source.notApplicable = {101};
  chapter.Fill();
  chapter.ClickIcon(Sub(kCharge));
  chapter.ClickIcon(Sub(kLength));
  QuantitySubtree* never = &Sub(Code(12, 0x0012));
  source.notApplicable = {100};  // the length goes, the area comes
  chapter.Fill();
  EXPECT_EQ(chapter.FindQuantitySubtree(kLength), nullptr);
  EXPECT_EQ(chapter.FindItem(2100), nullptr);
  QuantitySubtree* area = chapter.FindQuantitySubtree(Code(101, 0x0801));
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->expanded);
  EXPECT_EQ(source.computed[5], 2);
  EXPECT_TRUE(Sub(kCharge).expanded);
  EXPECT_EQ(chapter.FindQuantitySubtree(Code(12, 0x0012)), never);  // kept, still closed
  EXPECT_TRUE(never->children.empty());
  // Root activation while showing values collapses it.
  chapter.ExpandRoot(true);
  chapter.OnActivateItem(*chapter.Root(), false);
  EXPECT_FALSE(chapter.Root()->expanded);
}

}  // namespace
