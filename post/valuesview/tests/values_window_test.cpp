// The Values window's engine: the chapters of a fresh window and the update hints.
#include <gtest/gtest.h>

#include <cfloat>

#include "post/valuesview/values_window.h"
#include "post/valuesview/wizards.h"

namespace {

using namespace kv::post::valuesview;
namespace values = kv::post::values;

// Counts evaluations so that a test can tell whether an update hint evaluated the local point
// again. The settings are a plain member, so a test can change a unit while the window is running.
struct Local : LocalValueSource {
  LocalSettings settings;
  int evaluations = 0;
  int Kind() const override { return 0; }
  int QuantityFamily() const override { return 0; }
  int GeometryClass() const override { return 0; }
  LocalSettings Settings() const override { return settings; }
  double UnitsPerMetre() const override { return 1; }
  std::string QuantityName(int) const override { return "n"; }
  std::string QuantitySymbol(int) const override { return "s"; }
  std::string QuantityUnit(int) const override { return "u"; }
  std::vector<float> Evaluate(double, double) override {
    ++evaluations;
    // 27 values cover the local quantity numbers 0 to 26 of a view without stress.
    return std::vector<float>(27, 1.0f);
  }
};

// Counts computations in the same way. The result is empty because these tests look at how often a
// quantity is computed, not at its value.
struct Integral : IntegralSource {
  int computations = 0;
  int Kind() const override { return 0; }
  int GeometryClass() const override { return 0; }
  int LengthUnit() const override { return 0; }
  bool HasContour() const override { return true; }
  bool IsApplicable(std::uint16_t) const override { return true; }
  values::IntegralResult Compute(std::uint32_t) override {
    ++computations;
    return {};
  }
};

struct Window : ::testing::Test {
  Local local;
  Integral integral;
  // The model takes both sources by reference, so they are declared before it: they are built
  // first and destroyed last.
  ValuesWindowModel window{local, integral};
  CapacitanceChapter* wizard = nullptr;
  void SetUp() override {
    // The raw pointer is taken before the move, which hands the chapter over to the window. Adding
    // comes before Initialise, which creates the roots of the chapters present at that moment.
    auto c = std::make_unique<CapacitanceChapter>(window.Tree());
    wizard = c.get();
    window.AddChapter(std::move(c));
    window.Initialise();
  }
};

TEST_F(Window, AFreshWindowShowsTheChapterRootsOnly) {
  ASSERT_EQ(window.Tree().TopLevel().size(), 3u);
  EXPECT_EQ(window.Tree().TopLevel()[0]->id, LocalTexts::kRoot);
  EXPECT_EQ(window.Tree().TopLevel()[1]->id, IntegralTexts::kRoot);
  EXPECT_EQ(window.Tree().TopLevel()[2]->id, WizardIds::kCapacitance);
  EXPECT_EQ(window.ChapterOf(*window.Tree().TopLevel()[2]), wizard);
}

TEST_F(Window, HintsRefillRecomputeOrDiscardWhatDependsOnThem) {
  window.Local().ExpandRoot(true);
  window.Local().EvaluatePoint(1, 2);
  // The root is activated first because item 2005 is looked up right after it, and the lookup
  // gives null for an id that no chapter holds.
  ASSERT_TRUE(window.ActivateItem(*window.Integral().Root(), false));
  window.ClickIcon(*window.FindItemById(2000 + 5));
  wizard->AddItem(1, 3021, 2, 3);
  // The preparation has already evaluated and computed, so the checks below count from here.
  const int evaluations = local.evaluations, computations = integral.computations;

  window.OnUpdate(Hints::kTime, Hints::kFirstPass);  // the first pass changes nothing
  EXPECT_EQ(local.evaluations, evaluations);
  EXPECT_EQ(wizard->ItemCount(), 2u);

  // An unchanged length unit: the local chapter stays, the integral chapter is filled again.
  const ValuesItem* firstX = window.FindItemById(ItemIds::kCartesianX);
  // The length unit case falls through to the contour case, so the shown quantity is computed once
  // more even though the local settings still equal those of the last fill.
  window.OnUpdate(Hints::kLengthUnit, Hints::kSecondPass);
  EXPECT_EQ(window.FindItemById(ItemIds::kCartesianX), firstX);
  EXPECT_EQ(integral.computations, computations + 1);
  // A changed one refills the local chapter and evaluates the point again.
  local.settings.lengthUnit = 3;
  // This hint refills the integral chapter too, which makes the second computation since the
  // baseline.
  window.OnUpdate(Hints::kLengthUnit, Hints::kSecondPass);
  EXPECT_EQ(local.evaluations, evaluations + 1);
  // The point (1, 2) outlives the refill, and at one unit per metre its y shows as 2.
  EXPECT_FLOAT_EQ(static_cast<float>(window.FindItemById(ItemIds::kCartesianY)->value), 2);
  EXPECT_EQ(window.Local().FilledSettings().lengthUnit, 3);

  // Time adds one evaluation to the one from the changed unit, and one computation to the two from
  // the length unit hints, hence +2 and +3.
  window.OnUpdate(Hints::kTime, Hints::kSecondPass);
  EXPECT_EQ(local.evaluations, evaluations + 2);
  EXPECT_EQ(integral.computations, computations + 3);
  EXPECT_EQ(wizard->ItemCount(), 1u);  // wizard results of another time do not stay
}

TEST_F(Window, TheLocalRootRefusesToExpandOnItsNoPointTextAndActivationsAskTheView) {
  ValuesItem& root = *window.Local().Root();
  EXPECT_TRUE(window.AllowExpand(root, true));
  root.name = "LOCAL VALUES (NO POINT)";  // line 1 of its texts, other case
  EXPECT_FALSE(window.AllowExpand(root, true));
  // Only expanding is refused; collapsing is allowed whatever the name says.
  EXPECT_TRUE(window.AllowExpand(root, false));
  EXPECT_TRUE(window.AllowExpand(*window.Integral().Root(), true));
  ValuesItem& x = *window.Local().StartPointEntry();
  EXPECT_EQ(x.id, ItemIds::kCartesianX);
  // No update hint follows, so the entry has to come from the source's present settings and not
  // from those of the last fill.
  local.settings.polar = 1;
  EXPECT_EQ(window.Local().StartPointEntry()->id, ItemIds::kRadius);
  using A = LocalValuesChapter::Activation;
  EXPECT_EQ(window.Local().ActivationOf(root), A::TogglePointPicking);
  EXPECT_EQ(window.Local().ActivationOf(x), A::EditLabel);
  EXPECT_EQ(window.Local().ActivationOf(*window.FindItemById(4)), A::ShowColourMap);
  EXPECT_EQ(window.Local().ActivationOf(*window.FindItemById(35112)), A::None);
  ValuesItem& group = *window.FindItemById(35112);
  EXPECT_EQ(ValuesWindowModel::ShownImage(group), 3);  // expanded: its open image
  group.expanded = false;
  EXPECT_EQ(ValuesWindowModel::ShownImage(group), 2);
}

}  // namespace
