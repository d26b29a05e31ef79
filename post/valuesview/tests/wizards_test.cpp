// The result wizards' engine: the buttons of each page, and the capacitance wizard run page
// by page on the solved coaxial capacitor, recording U, Q, W and C in the Values window and
// restoring them in a later run.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/numerics/physical_constants.h"
#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/values/integrals.h"
#include "post/valuesview/document_sources.h"
#include "post/valuesview/integral_chapter.h"
#include "post/valuesview/wizards.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::valuesview;
using post_test::SolvedProblem;

// The cases cover the first, a middle and the last page of four, and a single page, which is first
// and last at once and so offers neither Back nor Next.
TEST(WizardFramework, ButtonsOfEachPageAndTheWizardOfEachFamily) {
  using namespace WizardButtons;
  struct Case {
    std::size_t index, count;
    unsigned buttons;
  } cases[] = {{0, 4, kNext}, {1, 4, kBack | kNext}, {3, 4, kBack | kFinish}, {0, 1, kFinish}};
  for (const Case& c : cases) EXPECT_EQ(WizardButtonsFor(c.index, c.count), c.buttons) << c.index << "/" << c.count;
  EXPECT_EQ(WizardIdForFamily(0), WizardIds::kCapacitance);
  EXPECT_EQ(WizardIdForFamily(1), WizardIds::kInductance);
  // Families without a wizard give 0, which callers can test for.
  EXPECT_EQ(WizardIdForFamily(2), 0);
  EXPECT_EQ(WizardIdForFamily(5), 0);
}

// Builds a closed circle from two half circles of angle pi, because one part for the whole circle
// would start and end at the same point. Recalc runs once both halves are in place.
values::Contour CircleContour(float r) {
  values::Contour k;
  values::Branch& b = k.AddBranch();
  k.AddPart(b, {r, 0}, {}, {-r, 0}, {}, std::numbers::pi);
  k.AddPart(b, {-r, 0}, {}, {r, 0}, {}, std::numbers::pi);
  k.Recalc();
  return k;
}

/// The coaxial capacitor: inner conductor of radius 1 at 100 V, shield of radius 5 at 0 V,
/// relative permittivity 2.
struct Coax {
  static constexpr double a = 1, b = 5, eps = 2;
  // The case is declared before the solved problem made from it, so it is destroyed after it.
  SolverCase c{"coax-values-wizard", 0};
  std::unique_ptr<SolvedProblem> solved;
  Coax() {
    c.model.Circle(0, 0, a, 0.05f);
    c.model.Circle(0, 0, b, 0.25f);
    c.model.LabelArea({3, 0.1}, "Dielectric");
    // An edge counts as Inner or Outer only when both its ends do. The limits 1.5 and 4.5 lie
    // between the radii 1 and 5, so rounding of the node positions cannot move an edge to the
    // other conductor.
    c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) < 1.5 && std::hypot(q.x, q.y) < 1.5; }, "Inner");
    c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) > 4.5 && std::hypot(q.x, q.y) > 4.5; }, "Outer");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(eps);
    block.StoreToLabel(c.Block("Dielectric"));
    for (auto [name, volts] : {std::pair{"Inner", 100.0f}, std::pair{"Outer", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      // With both slopes zero the potential is constant along the edge, 100 on Inner and 0 on
      // Outer.
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c.Edge(name));
    }
    // Solving comes last because the geometry, the labels and their data must be complete by then.
    solved = std::make_unique<SolvedProblem>(c);
  }
  // The first star opens the unique_ptr, the second gives the document of the solved problem.
  ResultsDocument& Doc() { return **solved; }
};

TEST(CapacitanceWizard, RunPageByPageGivesTheEnginesCapacitanceAndIsRecorded) {
  Coax coax;
  ResultsDocument& doc = coax.Doc();
  // Radius 2.5 lies inside the dielectric, between 1 and 5, so the contour encloses the inner
  // conductor alone and its flux gives that conductor's charge.
  const values::Contour contour = CircleContour(2.5f);
  ValuesTree tree;
  CapacitanceChapter chapter(tree);
  chapter.CreateRoot();
  CapacitanceWizard wizard(doc, contour, &chapter);
  wizard.Start();
  EXPECT_EQ(wizard.Buttons(), WizardButtons::kNext);
  ASSERT_TRUE(wizard.Next());
  EXPECT_EQ(wizard.Page(wizard.CurrentIndex()).templateId, CapacitanceWizard::kElectrodes);
  ASSERT_EQ(wizard.Electrodes().size(), 2u);
  wizard.SelectElectrodes({"Inner"});
  // The page takes the voltage from the selected electrode, here the 100 V of Inner.
  EXPECT_NEAR(wizard.electrodesPage.value, 100, 1e-3);
  ASSERT_TRUE(wizard.Next());
  // The charge page offers the contour (the plates carry no charge of their own).
  ASSERT_EQ(wizard.Charges().size(), 1u);
  EXPECT_TRUE(wizard.Charges()[0].entry.flags & values::ElectrodeFlags::kContour);
  wizard.SelectCharges({wizard.Charges()[0].entry.name});
  // The energy is requested while the charge page is current, so that the result page can also
  // give the capacitance by energy.
  wizard.ComputeEnergy();
  ASSERT_TRUE(wizard.Next());
  EXPECT_EQ(wizard.Buttons(), WizardButtons::kBack | WizardButtons::kFinish);
  // The last page has no successor: Next reports false and Finish takes its place.
  EXPECT_FALSE(wizard.Next());

  // The same charge and energy are taken straight from the engine, with the same contour, so the
  // wizard must agree to one part in a million.
  const double Q = values::ContourChargeEntry(doc, contour).charge;
  const double W = values::ModelFieldEnergy(doc, 12);
  const values::Capacitance engine = values::CapacitanceOf(Q, 100, W);
  EXPECT_NEAR(wizard.CByCharge(), engine.byCharge, 1e-6 * engine.byCharge);
  EXPECT_NEAR(wizard.CByEnergy(), engine.byEnergy, 1e-6 * engine.byEnergy);
  // The closed formula gives 2 pi eps0 * 2 / ln 5, about 6.9e-11 F per metre of length. The 1 %
  // tolerance leaves room for the error of the mesh.
  const double exact = 2 * std::numbers::pi * kv::physics::kEpsilon0 * Coax::eps / std::log(Coax::b / Coax::a);
  EXPECT_NEAR(wizard.CByCharge() / exact, 1, 1e-2);

  // The Values items: U under the root, the charge method's and the energy method's groups.
  struct Row {
    int id, parent, level;
  } rows[] = {{3021, 35451, 1}, {35465, 35451, 1}, {3022, 35465, 2}, {35461, 35451, 1},
              {3023, 35461, 2}, {3024, 35465, 2},  {3025, 35461, 2}};
  // Both method groups have level 1, and AddItem would put a level 2 item under whichever group
  // came last. Checking the parents shows that 3022 and 3024 stay with the charge group and 3023
  // and 3025 with the energy group.
  for (const Row& r : rows) {
    const ValuesItem* item = chapter.FindItem(r.id);
    ASSERT_NE(item, nullptr) << r.id;
    EXPECT_EQ(item->parent->id, r.parent) << r.id;
    EXPECT_EQ(item->level, r.level) << r.id;
  }
  EXPECT_EQ(chapter.FindItem(3022)->image, 4);
  EXPECT_FLOAT_EQ(static_cast<float>(chapter.FindItem(3024)->value), wizard.CByCharge());
  EXPECT_FLOAT_EQ(static_cast<float>(chapter.FindItem(3023)->value), static_cast<float>(W));
  // The caret ends on the capacitance by charge, although the energy method records its own result
  // as well.
  EXPECT_EQ(tree.Caret()->id, 3024);

  // A later run opened on the result item starts on the result page and restores the values;
  // the electrodes page restores its selection.
  int openedWith = -1;
  // The callback keeps only the start item; openedWith stays -1 if activation never calls it.
  chapter.openWizard = [&](int, int start) { openedWith = start; };
  chapter.OnActivateItem(*chapter.FindItem(3025), false);
  ASSERT_EQ(openedWith, 3025);
  CapacitanceWizard again(doc, contour, &chapter);
  again.Start(openedWith);
  EXPECT_EQ(again.CurrentIndex(), 3u);
  // This wizard has selected and computed nothing, so the value can only come from the recorded
  // items.
  EXPECT_FLOAT_EQ(again.CByCharge(), wizard.CByCharge());
  // Two steps back lead from page 3 to page 1, the electrodes page.
  ASSERT_TRUE(again.Back());
  ASSERT_TRUE(again.Back());
  // The order of the two electrodes is not taken for granted; the check picks whichever one is
  // Inner.
  EXPECT_TRUE(again.Electrodes()[0].entry.name == "Inner" ? again.Electrodes()[0].selected
                                                          : again.Electrodes()[1].selected);
  // Results of another time layer do not stay.
  chapter.DiscardResults();
  // Only the root is left.
  EXPECT_EQ(chapter.ItemCount(), 1u);
}

// A null chapter must be accepted on every page, since the wizard can run while the Values window
// is not there to record.
TEST(CapacitanceWizard, WithoutTheValuesPaneNothingIsRecordedAndZeroVoltageGivesNoDivision) {
  Coax coax;
  const values::Contour none;
  CapacitanceWizard wizard(coax.Doc(), none, nullptr);
  wizard.Start();
  wizard.Next();
  wizard.SelectElectrodes({"Outer"});  // 0 V
  wizard.Next();
  EXPECT_TRUE(wizard.Charges().empty());  // no contour, no charged electrode
  wizard.ComputeEnergy();
  wizard.Next();
  // With U and Q both 0, a plain Q / U would be NaN, which compares unequal to 0 and would fail
  // the next check.
  EXPECT_EQ(wizard.U(), 0);
  EXPECT_EQ(wizard.CByCharge(), 0);
  EXPECT_EQ(wizard.CByEnergy(), 0);  // Q is 0 as well
}

TEST(ValuesChapters, OnTheCoaxialResultsTheyShowTheDocumentsValues) {
  Coax coax;
  ResultsDocument& doc = coax.Doc();
  ValuesTree tree;
  DocumentLocalSource localSource(doc);
  LocalValuesChapter local(tree, localSource);
  local.CreateRoot();
  local.ExpandRoot(true);
  ASSERT_TRUE(local.EvaluatePoint(0, 2.5));
  // The potential falls with the logarithm of the radius: 100 * ln 2 / ln 5 is about 43.1 V at
  // radius 2.5.
  const double exact = 100 * std::log(Coax::b / 2.5) / std::log(Coax::b / Coax::a);
  EXPECT_NEAR(local.FindItem(0)->value, exact, 0.5);
  // The point (0, 2.5) lies on the y axis, hence 90 degrees.
  EXPECT_NEAR(local.FindItem(ItemIds::kAngle)->value, 90, 1e-4);
  EXPECT_FALSE(local.EvaluatePoint(6, 0));  // outside the model

  const values::Contour contour = CircleContour(2.5f);
  DocumentIntegralSource integralSource(doc, contour);
  IntegralValuesChapter integral(tree, integralSource);
  integral.CreateRoot();
  // Activating the root lists the quantities; before that there is no subtree to find.
  integral.OnActivateItem(*integral.Root(), false);
  QuantitySubtree* charge = integral.FindQuantitySubtree(values::IntegralEntry{5, 0x0009}.Code());
  ASSERT_NE(charge, nullptr);
  integral.ClickIcon(*charge);
  // The click computes the quantity and hangs its value below it as a child. The size is asserted
  // because the next line reads the first child.
  ASSERT_EQ(charge->children.size(), 1u);
  EXPECT_DOUBLE_EQ(charge->children[0]->value, values::ComputeIntegralValue(doc, contour, values::IntegralEntry{5, 0x0009}.Code())[0]);
  EXPECT_NE(integral.FindQuantitySubtree(values::IntegralEntry{101, 0x0801}.Code()), nullptr);  // closed: area listed
}

}  // namespace
