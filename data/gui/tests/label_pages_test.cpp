// The electrostatic and magnetostatic label sheets driven as a user does: values typed and boxes
// clicked in the modal sheet, OK, Cancel and refused values; the labels written are those the
// data layer writes for the same values.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "common/resource_texts.h"
#include "data/gui/curve_editor.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_sheet.h"
#include "data/gui/tests/sheet_driver.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace kv::datagui {
namespace {

using namespace ids;
using namespace testing;
using kv::gui::PropertySheet;
using kv::physics::kShownEpsilon0;

// Checks the finer behaviour of the label sheets of several analysis kinds: linked fields, unit
// switches, enabling, captions, tool tips, curves and refusals. Edit opens the sheet and hands it
// to a lambda that types, clicks and closes it; it returns 0 after Cancel, -1 when the label was
// written and 1 when OK found no change. Stored results are read back through a record class or
// compared with a label that class wrote. Curve editors are modal too, so their action is queued
// inside the sheet's lambda before the click that opens them.
class LabelPages : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
  }
  std::shared_ptr<DataLabels> Library(int kind, const char* file) {
    return DataLabels::Open(kind, (folder / file).c_str(), nullptr);
  }
  kv::test::TempFolder folder;
};

/// Runs the kind's editor on a label with the action inside the sheet; its result.
int Edit(int kind, LabelData& label, std::function<void(PropertySheet&)> act, ProblemDescriptor problem = {}) {
  // Overwrites any kind the caller set in the problem, so the argument decides. Kind 7 stays 7
  // here although the editor made below is that of kind 1.
  problem.kind = kind;
  auto editor = createDataEditor(kind == 7 ? 1 : kind, nullptr);
  WhenModal<PropertySheet>(std::move(act));
  // The label's own list index picks the entry point: 0 block, 1 edge, anything else vertex. A
  // three-dimensional edge label in list 2 therefore cannot go through this helper.
  if (label.listIndex == 0) return editor->EditBlockLabel(label, problem);
  if (label.listIndex == 1) return editor->EditEdgeLabel(label, problem);
  return editor->EditVertexLabel(label, problem);
}

TEST_F(LabelPages, ElectrostaticBlockStoresAbsolutePermittivityAndFormula) {
  LabelData label(0, "Oil");
  const int result = Edit(0, label, [](PropertySheet& s) {
    EXPECT_EQ(Item(s, kFirstValue).Text(), "1");  // a new label starts as vacuum
    Type(s, kFirstValue, "4.5");
    EXPECT_EQ(Item(s, kSecondValue).Text(), "4.5");  // linked while isotropic
    Type(s, kChargeDensity, "2*x");
    s.PressButton(kv::gui::IDOK);
  });
  EXPECT_EQ(result, -1);
  BlockDataES expected;
  // The typed 4.5 is relative. Both members hold 4.5 times kShownEpsilon0, about 3.98e-11 F/m,
  // though the value was typed once.
  expected.permittivity = {4.5f * kShownEpsilon0, 4.5f * kShownEpsilon0};
  expected.chargeDensity.formula = "2*x";
  expected.chargeDensity.tag = static_cast<std::uint16_t>(expected.chargeDensity.tag | ItemTag::kFormula);
  // A second label filled by the record class is the yardstick, so the test needs no knowledge of
  // how items are coded.
  LabelData api(0, "Oil");
  expected.StoreToLabel(api);
  EXPECT_EQ(label.items, api.items);

  // Reopened, the permittivity shows relative again; OK without a change rewrites nothing.
  const auto before = label.items;
  // The sheet has to turn the absolute value back into exactly 4.5; a stray digit would show in
  // the text, and a changed float would make the result -1.
  EXPECT_EQ(Edit(0, label, [](PropertySheet& s) {
              EXPECT_EQ(Item(s, kFirstValue).Text(), "4.5");
              EXPECT_EQ(Item(s, kChargeDensity).Text(), "2*x");
              s.PressButton(kv::gui::IDOK);
            }),
            1);
  EXPECT_EQ(label.items, before);
}

TEST_F(LabelPages, RefusedValuesKeepTheTypedTextAndWriteNothing) {
  kv::base::ScopedScriptedPrompts prompts;
  BlockDataES start;
  start.permittivity = {2 * kShownEpsilon0, 2 * kShownEpsilon0};
  LabelData label(0, "PTFE");
  // The label starts with a valid value, so that a partial write by a refused sheet would show
  // against the copy taken next.
  start.StoreToLabel(label);
  const auto before = label.items;
  // An empty message stands for a text that is not fixed here; it is then checked just for not
  // being empty.
  struct Case { int id; const char* text; std::string message; } cases[] = {
      {kFirstValue, "-1", kv::common::LoadResString(30000)},
      {kFirstValue, "0", kv::common::LoadResString(30000)},  // no dielectric, isotropic or not
      {kFirstValue, "2.5 F", "The value is not a valid number."},
      {kChargeDensity, "2*(x", ""},  // the formula compiler's own message
  };
  for (const Case& c : cases) {
    // One prompt service serves all the cases. Without the clear, Asked()[0] would still be the
    // first case's message.
    prompts.Service().Clear();
    const int result = Edit(0, label, [&](PropertySheet& s) {
      Type(s, c.id, c.text);
      s.PressButton(kv::gui::IDOK);
      // Lets pending events run after OK, so that focus and selection have settled when they are
      // read.
      Pump();
      EXPECT_TRUE(s.isVisible()) << c.text;
      auto* edit = Item(s, c.id).As<QLineEdit>();
      EXPECT_TRUE(edit->hasFocus()) << c.text;
      EXPECT_EQ(edit->selectedText(), c.text);
      s.PressButton(kv::gui::IDCANCEL);
    });
    EXPECT_EQ(result, 0) << c.text;
    ASSERT_FALSE(prompts.Asked().empty()) << c.text;
    if (!c.message.empty()) EXPECT_EQ(prompts.Asked()[0].text, c.message);
    else EXPECT_NE(prompts.Asked()[0].text, "");
    EXPECT_EQ(label.items, before) << c.text;
  }
}

TEST_F(LabelPages, CancelAfterChangesLeavesTheLabelAsItWas) {
  LabelData label(1, "Shield");
  EdgeDataES edge;
  edge.condition = 1;
  edge.potential.SetLinear(5, 0, 0);
  edge.StoreToLabel(label);
  const auto before = label.items;
  EXPECT_EQ(Edit(0, label, [](PropertySheet& s) {
              Type(s, kFixedValue, "7");
              // Ticked after the value is typed, since this box disables the fixed value's field.
              // Two changes are then pending at Cancel: another value and another condition.
              Click(s, kBoxTied);
              s.PressButton(kv::gui::IDCANCEL);
            }),
            0);
  EXPECT_EQ(label.items, before);
}

TEST_F(LabelPages, EdgeAndVertexConditionsAreExclusive) {
  LabelData edge(1, "Inner");
  ASSERT_EQ(Edit(0, edge, [](PropertySheet& s) {
              Click(s, kBoxFixed);
              EXPECT_TRUE(Item(s, kFixedValue).HasFocus());  // the box's field gets the focus
              Type(s, kFixedValue, "10");
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  EdgeDataES expected;
  expected.condition = 1;
  expected.potential.SetConstant(10);
  LabelData api(1, "Inner");
  expected.StoreToLabel(api);
  EXPECT_EQ(edge.items, api.items);
  // Checking the floating condition clears the fixed potential: code 140 alone.
  ASSERT_EQ(Edit(0, edge, [](PropertySheet& s) {
              Click(s, kBoxTied);
              // The first run stored the fixed condition, so its box is ticked when the sheet
              // reopens. The click on the tied box has to untick it and take its field out of use.
              EXPECT_FALSE(Item(s, kBoxFixed).As<QCheckBox>()->isChecked());
              EXPECT_FALSE(Item(s, kFixedValue).IsEnabled());
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  EdgeDataES tied;
  tied.condition = 3;
  LabelData apiTied(1, "Inner");
  tied.StoreToLabel(apiTied);
  EXPECT_EQ(edge.items, apiTied.items);
  // Another box and back to the first with its value unchanged: unchanged.
  ASSERT_EQ(Edit(0, edge, [](PropertySheet& s) {
              // Change is judged by the final state and not by the clicks: from condition 3 to
              // periodic and back to 3 gives 1.
              Click(s, kBoxPeriodic);
              Click(s, kBoxTied);
              s.PressButton(kv::gui::IDOK);
            }),
            1);

  LabelData vertex(2, "P1");
  // Both boxes are ticked in turn and the later one wins. The record has a single condition
  // number, so the load typed first does not survive as a second condition.
  ASSERT_EQ(Edit(0, vertex, [](PropertySheet& s) {
              Click(s, kBoxLoad);
              Type(s, kPointLoadValue, "1e-9");
              Click(s, kBoxFixed);
              Type(s, kFixedValue, "3");
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  VertexDataES v;
  v.LoadFromLabel(vertex);
  EXPECT_EQ(v.condition, 1);
  EXPECT_EQ(v.potential.constant, 3);
}

TEST_F(LabelPages, MagnetostaticBlockStoresReluctivity) {
  LabelData label(0, "Iron");
  ASSERT_EQ(Edit(1, label, [](PropertySheet& s) {
              EXPECT_EQ(Item(s, kFirstValue).Text(), "1");  // a new label starts as vacuum
              Type(s, kFirstValue, "1000");
              Type(s, kSourceValue, "1e6");
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  BlockDataMS expected;
  expected.permeability = StoredReluctivityPair(1000);
  // A relative 1000 is stored as 1/1000 of kShownInverseMu0, about 795.77. The division comes
  // first, because the items are compared exactly and another order could round differently.
  expected.permeability = {1.0f / 1000 * kv::physics::kShownInverseMu0, 1.0f / 1000 * kv::physics::kShownInverseMu0};
  expected.source.SetConstant(1e6f);
  LabelData api(0, "Iron");
  expected.StoreToLabel(api);
  EXPECT_EQ(label.items, api.items);
  BlockDataMS back;
  back.LoadFromLabel(label);
  // A fixed number beside the comparison above, which would still hold if both sides shared a
  // wrong constant.
  EXPECT_NEAR(back.permeability.x, 795.7747f, 1e-3);
  // A negative permeability is refused.
  kv::base::ScopedScriptedPrompts prompts;
  // The prompts are scripted from here on, so this refusal is the first one recorded.
  EXPECT_EQ(Edit(1, label, [](PropertySheet& s) {
              Type(s, kFirstValue, "-5");
              s.PressButton(kv::gui::IDOK);
              Pump();
              EXPECT_TRUE(s.isVisible());
              s.PressButton(kv::gui::IDCANCEL);
            }),
            0);
  ASSERT_FALSE(prompts.Asked().empty());
  EXPECT_EQ(prompts.Asked()[0].text, "The permeability must not be negative, and not zero for an anisotropic material.");
}

TEST_F(LabelPages, NonlinearBlockTakesItsBhCurveFromTheCurveEditor) {
  LabelData label(0, "Steel");
  BlockDataMS start;
  start.permeability = {1.0f / 1000 * kv::physics::kShownInverseMu0, 1.0f / 1000 * kv::physics::kShownInverseMu0};
  start.StoreToLabel(label);
  ASSERT_EQ(Edit(1, label, [](PropertySheet& s) {
              // Queued before the click on the nonlinear box, because that click opens the curve
              // editor and does not return until the editor closes.
              WhenModal<CurveEditorMulti>([](CurveEditorMulti& e) {
                // One knot at the origin whose slope is the block's reluctivity.
                ASSERT_EQ(e.Curve().Count(), 1);
                // The slope is 1/1000 of kShownInverseMu0, so the curve sets off along the line of
                // the linear material it replaces.
                EXPECT_NEAR(e.Curve().GetKnot(0)->b, 795.7747, 1e-2);
                // Each row is B, a tab and H. The three rows join the knot at the origin, which
                // gives 4 knots and 4 grid rows.
                EXPECT_TRUE(e.Grid()->PasteText("1.2\t300\n1.5\t1500\n1.7\t6000\n"));
                EXPECT_EQ(e.Curve().Count(), 4);
                EXPECT_EQ(e.Grid()->Count(), 4);
                // Despite the id, this button discards nothing: the pasted knots are found again
                // in the stored label below.
                e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);  // Close
              });
              Click(s, kNonlinear);
              // With real knots in the curve the block stays nonlinear, and the value field gives
              // way to the curve button.
              EXPECT_FALSE(Item(s, kFirstValue).IsVisible());
              EXPECT_TRUE(Item(s, kCurveButton).IsVisible());
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  BlockDataMS back;
  back.LoadFromLabel(label);
  EXPECT_EQ(back.nonlinear, 1);
  ASSERT_EQ(back.bhCurve.Count(), 4);
  // Knot 0 is the origin, so the third pasted row is knot 3.
  EXPECT_FLOAT_EQ(back.bhCurve.GetKnot(3)->x, 1.7f);
  EXPECT_FLOAT_EQ(back.bhCurve.GetKnot(3)->y, 6000);
}

TEST_F(LabelPages, CancelAfterACurveEditAsksFirst) {
  kv::base::ScopedScriptedPrompts prompts({7, 6});  // No, then Yes
  LabelData label(0, "Steel");
  const int result = Edit(1, label, [&](PropertySheet& s) {
    WhenModal<CurveEditorMulti>([](CurveEditorMulti& e) {
      // Semicolons separate the columns as well as tabs do. The change has reached the sheet once
      // the curve editor closes, which is why the sheet's own Cancel has to ask.
      e.Grid()->PasteText("1.2;300\n1.5;1500\n1.7;6000");
      e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
    });
    Click(s, kNonlinear);
    // This press uses up the answer No. The sheet must stay open, or the second press would have
    // nothing to act on.
    s.PressButton(kv::gui::IDCANCEL);
    EXPECT_TRUE(s.isVisible());  // No keeps the sheet open
    s.PressButton(kv::gui::IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  // One prompt for each Cancel: answering No does not silence the question the next time.
  ASSERT_EQ(prompts.Asked().size(), 2u);
  EXPECT_EQ(prompts.Asked()[0].text, "A curve was changed. Discard the changes?");
  EXPECT_TRUE(label.items.empty());
}

TEST_F(LabelPages, AcMagneticBhCurveShowsItsEffectiveCurve) {
  LabelData label(0, "Core");
  ProblemDescriptor problem;
  // The effective curve belongs to time-harmonic fields, so the problem is given a frequency.
  problem.frequency = 50;
  ASSERT_EQ(Edit(6, label, [](PropertySheet& s) {
              Type(s, kFirstValue, "800");
              WhenModal<CurveEditorMulti>([](CurveEditorMulti& e) {
                // A second curve must exist as soon as the editor opens, since it is read again
                // after the paste.
                ASSERT_NE(e.SecondCurve(), nullptr);
                e.Grid()->PasteText("1.2;300\n1.5;1500\n1.7;6000");
                // The effective curve follows the entered one and is drawn beside it.
                EXPECT_GE(e.SecondCurve()->Count(), 2);
                // Knot 1 is the first pasted row, B = 1.2 with H = 300. The effective curve must
                // hold another H at that index, which shows that it is computed and not a copy.
                EXPECT_NE(e.SecondCurve()->GetKnot(1)->y, e.Curve().GetKnot(1)->y);
                e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
              });
              Click(s, 1078);
              s.PressButton(kv::gui::IDOK);
            }, problem),
            -1);
  BlockDataHE back;
  back.LoadFromLabel(label);
  EXPECT_EQ(back.nonlinear, 1);
  EXPECT_EQ(back.bhCurve.Count(), 4);
  // Both curves reach the label: the origin with the three pasted rows, and the derived curve
  // beside them.
  EXPECT_GE(back.effectiveCurve.Count(), 2);
}

TEST_F(LabelPages, AcMagneticPermeabilityShowsRelativeOrAbsoluteAndChecksItsSign) {
  using kv::physics::kShownMu0;
  kv::base::ScopedScriptedPrompts prompts;
  LabelData label(0, "Core");
  ProblemDescriptor axisymmetric;
  axisymmetric.geometryClass = 1;
  ASSERT_EQ(Edit(6, label, [](PropertySheet& s) {
              // Axisymmetric captions, Cartesian then polar axes.
              EXPECT_EQ(Item(s, 31300).Text(), "Permeability μz");
              EXPECT_EQ(Item(s, 31301).Text(), "Permeability μr");
              // Polar axes change both captions at once: the first goes from z to r and the second
              // from r to θ, while the edits beside them stay the same controls.
              Click(s, kAxesPolar);
              EXPECT_EQ(Item(s, 31300).Text(), "Permeability μr");
              EXPECT_EQ(Item(s, 31301).Text(), "Permeability μθ");
              Type(s, kFirstValue, "1000");
              EXPECT_EQ(Item(s, kSecondValue).Text(), "1000") << "linked while isotropic";
              QDir().mkpath(KV_BINARY_DIR "/screenshots");
              s.grab().save(KV_BINARY_DIR "/screenshots/ac-magnetic-block.png");
              // Absolute: the same permeability in H/m (the edit shows its digits).
              Click(s, kUnitAbsolute);
              // 1000 times kShownMu0 is about 1.2566e-3 H/m. The tolerance leaves room for the
              // rounding of the displayed text.
              EXPECT_NEAR(Item(s, kFirstValue).Text().toDouble(), 1000 * kShownMu0, 1e-7);
              EXPECT_NEAR(Item(s, kSecondValue).Text().toDouble(), 1000 * kShownMu0, 1e-7);
              // Nonlinear shows the curve button and none of the pair's choices.
              WhenModal<CurveEditorMulti>([&s](CurveEditorMulti& e) {
                // The sheet is inspected from inside the curve editor's action, because the box
                // stays ticked just while the editor is open: closing it without points unticks
                // the box again.
                EXPECT_TRUE(Item(s, kCurveButton).IsVisible());
                for (int id : {kFirstValue, kSecondValue, kAnisotropic, kAxesCartesian, kAxesPolar, kUnitRelative, kUnitAbsolute})
                  EXPECT_FALSE(Item(s, id).IsVisible()) << id;
                e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
              });
              Click(s, kNonlinear);
              EXPECT_FALSE(Item(s, kNonlinear).As<QCheckBox>()->isChecked()) << "a curve of the origin alone is linear";
              EXPECT_TRUE(Item(s, kFirstValue).IsVisible());
              EXPECT_NEAR(Item(s, kFirstValue).Text().toDouble(), 1000 * kShownMu0, 1e-7) << "the value comes back";
              Click(s, kUnitRelative);
              EXPECT_NEAR(Item(s, kFirstValue).Text().toDouble(), 1000, 1e-3);
              s.PressButton(kv::gui::IDOK);
            }, axisymmetric),
            -1);
  // None of the switching above may ask the user anything.
  EXPECT_TRUE(prompts.Asked().empty());
  BlockDataHE back;
  back.LoadFromLabel(label);
  EXPECT_EQ(back.nonlinear, 0);
  EXPECT_EQ(back.polar, 1);
  // Stored is the inverse of the absolute permeability, about 795.77. The trips to absolute units
  // and through the curve editor must not have shifted it by more than 1e-3.
  EXPECT_NEAR(back.permeability.x, 1 / (1000 * kShownMu0), 1e-3);
  EXPECT_EQ(back.permeability.x, back.permeability.y);

  // Refused: a negative permeability, and 0 while anisotropic; the typed text stays.
  const auto before = label.items;
  // The negative value is tried without the anisotropic box and the zero with it, because the rule
  // for zero depends on that box.
  struct Case { bool anisotropic; const char* text; } cases[] = {{false, "-5"}, {true, "0"}};
  for (const Case& c : cases) {
    prompts.Service().Clear();
    EXPECT_EQ(Edit(6, label, [&](PropertySheet& s) {
                // Ticked before typing; while the pair is linked, the second field would follow
                // the first to 0 and the check for 1000 below would fail.
                if (c.anisotropic) Click(s, kAnisotropic);
                Type(s, kFirstValue, c.text);
                if (c.anisotropic) {
                  EXPECT_EQ(Item(s, kSecondValue).Text(), "1000") << "unlinked while anisotropic";
                }
                s.PressButton(kv::gui::IDOK);
                Pump();
                EXPECT_TRUE(s.isVisible()) << c.text;
                EXPECT_EQ(Item(s, kFirstValue).As<QLineEdit>()->selectedText(), c.text);
                s.PressButton(kv::gui::IDCANCEL);
              }),
              0);
    ASSERT_FALSE(prompts.Asked().empty()) << c.text;
    EXPECT_EQ(prompts.Asked()[0].text, kv::common::LoadResString(30006)) << c.text;
    EXPECT_EQ(label.items, before) << c.text;
  }

  // Reopened and left as it was: nothing is rewritten.
  EXPECT_EQ(Edit(6, label, [](PropertySheet& s) {
              EXPECT_EQ(Item(s, kFirstValue).Text(), "1000");
              s.PressButton(kv::gui::IDOK);
            }),
            1);
  EXPECT_EQ(label.items, before);
}

TEST_F(LabelPages, StressBlockAxesAreTheSheetsOwnChoiceAndRelabelThePages) {
  kv::base::ScopedScriptedPrompts prompts;
  LabelData label(0, "Beam");
  ProblemDescriptor axisymmetric;
  axisymmetric.geometryClass = 1;
  // The sheet's axes buttons, below the pages.
  auto axes = [](PropertySheet& s, int id) -> QRadioButton* {
    // Buttons are matched by their kvId property, and those inside the active page are left out,
    // so that a page's button with the same id cannot be taken for the sheet's own.
    for (QRadioButton* r : s.findChildren<QRadioButton*>())
      if (r->property("kvId").toInt() == id && !s.GetActivePage()->isAncestorOf(r)) return r;
    return nullptr;
  };
  auto caption = [](PropertySheet& s, int id) { return Item(s, id).Text().toStdString(); };
  ASSERT_EQ(Edit(4, label, [&](PropertySheet& s) {
              QRadioButton* cartesian = axes(s, kAxesCartesian);
              QRadioButton* polar = axes(s, kAxesPolar);
              ASSERT_TRUE(cartesian && polar);
              EXPECT_TRUE(cartesian->isChecked());
              EXPECT_FALSE(polar->isChecked());
              EXPECT_EQ(s.GetActivePage()->GetDlgItem(kAxesCartesian), nullptr) << "the page has no axes of its own";
              EXPECT_EQ(caption(s, 31110), "Young's modulus Ez (Pa)");
              Type(s, 1500, "2e11");
              Type(s, 1505, "0.3");
              // A page holding a failure keeps the axes and says why.
              Type(s, 1505, "0.7");
              // click() does not move the focus as a mouse press does, so the focus is set by hand
              // to leave the edited field first.
              polar->setFocus();
              polar->click();
              Pump();
              // 0.7 lies above the limit of 0.5 for Poisson's ratio, so the switch is refused and
              // the pair of buttons must show Cartesian again.
              EXPECT_TRUE(cartesian->isChecked());
              EXPECT_FALSE(polar->isChecked());
              ASSERT_FALSE(prompts.Asked().empty());
              EXPECT_EQ(prompts.Asked().back().text, kv::common::LoadResString(30002));
              // The valid ratio has to be back before the next click, or that click would be
              // refused for the same reason.
              Type(s, 1505, "0.3");
              // Polar: the page shown is relabelled, and so is the next one.
              polar->setFocus();
              polar->click();
              Pump();
              EXPECT_TRUE(polar->isChecked());
              EXPECT_FALSE(cartesian->isChecked());
              EXPECT_EQ(caption(s, 31110), "Young's modulus Er (Pa)");
              EXPECT_EQ(caption(s, 31134), "Shear modulus Grθ (Pa)");
              QDir().mkpath(KV_BINARY_DIR "/screenshots");
              s.grab().save(KV_BINARY_DIR "/screenshots/stress-block-polar.png");
              // Pages 2 and 1 have not been shown in this sheet before, so they have to come up
              // with the polar captions already in place.
              s.SetActivePage(2);
              EXPECT_EQ(caption(s, 31140), "Tension along r (Pa)");
              EXPECT_EQ(caption(s, 31156), "Tension along z (Pa)");
              s.SetActivePage(1);
              EXPECT_EQ(caption(s, 31182), "Body force Fr (N/m³)");
              s.PressButton(kv::gui::IDOK);
            }, axisymmetric),
            -1);
  BlockDataSA back;
  back.LoadFromLabel(label, true);
  EXPECT_EQ(back.polar, 1);
  EXPECT_FLOAT_EQ(back.elasticity[0], 2e11f);
}

/// An isotropic steel block: every member of each group equal, G from E and nu.
BlockDataSA IsotropicSteel() {
  // In elasticity, members 0 to 2 are Young's moduli, 3 to 5 Poisson's ratios and 6 the shear
  // modulus. The allowables are three tensions followed by three compressions.
  BlockDataSA r;
  for (int k = 0; k < 3; ++k) {
    r.elasticity[k] = 2e11f;
    r.elasticity[3 + k] = 0.3f;
    r.thermalStrain.c[k] = 1e-5f;
  }
  // E / (2(1 + nu)) = 2e11 / 2.6, about 7.69e10. A shear modulus that departs from this makes the
  // block anisotropic, as the "G" row below shows with 5e10.
  r.elasticity[6] = static_cast<float>(2e11 * 0.5 / 1.3);
  // The third tension and the third compression are 0, which still counts as isotropic although
  // the other limits are 1e8.
  const float limits[6] = {1e8f, 1e8f, 0, 1e8f, 1e8f, 0};
  std::copy(limits, limits + 6, r.allowable);
  return r;
}

TEST_F(LabelPages, StressBlockAnisotropyComesFromEveryLinkedMemberAndKeepsEachValue) {
  // Each row but the first changes one member of the isotropic record, so a comparison that
  // overlooks a member fails under that member's name.
  struct Case {
    const char* what;
    std::function<void(BlockDataSA&)> change;
    bool anisotropic;
  } cases[] = {
      {"isotropic", [](BlockDataSA&) {}, false},
      {"E2", [](BlockDataSA& r) { r.elasticity[1] = 2.1e11f; }, true},
      {"E3", [](BlockDataSA& r) { r.elasticity[2] = 1.9e11f; }, true},
      {"nu23", [](BlockDataSA& r) { r.elasticity[4] = 0.25f; }, true},
      {"nu13", [](BlockDataSA& r) { r.elasticity[5] = 0.28f; }, true},
      {"G", [](BlockDataSA& r) { r.elasticity[6] = 5e10f; }, true},
      {"alpha1", [](BlockDataSA& r) { r.thermalStrain.c[0] = 2e-5f; }, true},
      {"alpha2", [](BlockDataSA& r) { r.thermalStrain.c[1] = 2e-5f; }, true},
      {"alpha3", [](BlockDataSA& r) { r.thermalStrain.c[2] = 2e-5f; }, true},
      {"tension 2", [](BlockDataSA& r) { r.allowable[1] = 2e8f; }, true},
      {"third tension", [](BlockDataSA& r) { r.allowable[2] = 3e7f; }, true},
      {"compression 2", [](BlockDataSA& r) { r.allowable[4] = 2e8f; }, true},
      {"third compression", [](BlockDataSA& r) { r.allowable[5] = 5e7f; }, true},
      // Elastic constants are compared to 5 digits, the rest exactly.
      {"E2 equal to 5 digits", [](BlockDataSA& r) { r.elasticity[1] = 2.000001e11f; }, false},
      {"G equal to 5 digits", [](BlockDataSA& r) { r.elasticity[6] *= 1.000001f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockDataSA record = IsotropicSteel();
    // The two five-digit rows change a value by a factor of 1.000001. A float can still tell that
    // apart, so these rows test the tolerance and not two equal numbers.
    c.change(record);
    EXPECT_EQ(record.IsAnisotropic(), c.anisotropic);
    LabelData label(0, "Steel");
    record.StoreToLabel(label, true);
    const auto before = label.items;
    const int result = Edit(4, label, [&](PropertySheet& s) {
      // Every page shows the flag; showing a page copies no member over the others.
      for (int page : {0, 1, 2, 1, 0}) {
        // The way back from page 2 shows pages 1 and 0 a second time, after each has been left
        // once and has handed over its values.
        s.SetActivePage(page);
        Pump();
        EXPECT_EQ(Item(s, 1028).As<QCheckBox>()->isChecked(), c.anisotropic) << "page " << page;
      }
      s.PressButton(kv::gui::IDOK);
    });
    // The five-digit rows count as isotropic yet hold slightly unequal members, so what OK writes
    // for them is left open. For the others the result 1 proves that the unequal members came
    // through untouched.
    if (c.anisotropic || std::string(c.what) == "isotropic") {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(label.items, before);
    }
  }
}

TEST_F(LabelPages, StressBlockWithoutYoungsModulusTakesNoLoadsOrLimits) {
  LabelData label(0, "Empty");
  // The wanted state is an argument, so that the same ids can be checked before and after a
  // modulus is typed.
  const auto enabled = [](PropertySheet& s, std::initializer_list<int> ids, bool on) {
    for (int id : ids) EXPECT_EQ(Item(s, id).IsEnabled(), on) << id;
  };
  const int loadings[] = {1520, 1521, 1522, 1042, 1170, 1171};
  ASSERT_EQ(Edit(4, label, [&](PropertySheet& s) {
              // Poisson's ratios and G wait for a Young's modulus too.
              enabled(s, {1028, 1500, 1501, 1502, kHelp}, true);
              enabled(s, {1505, 1506, 1507, 1049}, false);
              QDir().mkpath(KV_BINARY_DIR "/screenshots");
              s.grab().save(KV_BINARY_DIR "/screenshots/stress-block-elasticity-without-e.png");
              s.SetActivePage(1);
              Pump();
              for (int id : loadings) EXPECT_FALSE(Item(s, id).IsEnabled()) << id;
              enabled(s, {1028, kHelp}, true);
              s.grab().save(KV_BINARY_DIR "/screenshots/stress-block-loadings-without-e.png");
              s.SetActivePage(2);
              Pump();
              Click(s, 1028);  // anisotropic limits stay disabled too
              enabled(s, {1510, 1511, 1512, 1513, 1514, 1515}, false);
              // Back to isotropic, which the later check of the disabled third limits relies on.
              Click(s, 1028);
              // With a Young's modulus the pages take input.
              s.SetActivePage(0);
              Pump();
              Type(s, 1500, "2e11");
              // All three ratios open together with the modulus even though the block is
              // isotropic, unlike the third limits on page 2, which stay disabled.
              enabled(s, {1505, 1506, 1507, 1049}, true);
              Type(s, 1505, "0.3");
              s.SetActivePage(1);
              Pump();
              for (int id : loadings) EXPECT_TRUE(Item(s, id).IsEnabled()) << id;
              Type(s, 1520, "1.2e-5");
              s.SetActivePage(2);
              Pump();
              enabled(s, {1510, 1511, 1512, 1513}, true);
              enabled(s, {1514, 1515}, false);  // isotropic: no third values
              s.grab().save(KV_BINARY_DIR "/screenshots/stress-block-limits.png");
              Type(s, 1510, "3e8");
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  BlockDataSA back;
  back.LoadFromLabel(label, true);
  // One value typed in each group reaches the linked members: index 2 of the moduli and of the
  // strains, index 1 of the tensions.
  EXPECT_FLOAT_EQ(back.elasticity[2], 2e11f);
  EXPECT_FLOAT_EQ(back.thermalStrain.c[2], 1.2e-5f);
  EXPECT_FLOAT_EQ(back.allowable[1], 3e8f);
}

TEST_F(LabelPages, ACircuitDrivenSourceSaysSoInItsToolTips) {
  const std::string formula = kv::common::LoadResString(40050), driven = kv::common::LoadResString(40052),
                    help = kv::common::LoadResString(40051);
  // Asks the page on view, because the tool tips are kept by the page that holds the controls.
  auto tip = [](PropertySheet& s, int id) { return s.GetActivePage()->ToolTipFor(id).toStdString(); };
  struct Case {
    const char* name;
    int kind;
    // The source is the edit whose state is followed. The list after it repeats that edit together
    // with the other controls that must carry the same tip.
    int source;
    std::vector<int> drivenControls;
  } cases[] = {
      {"AC magnetics", 6, 1102, {1102, 1105, 31304, 31305}},
      {"transient magnetics", 7, kSourceValue, {kSourceValue, kSourceUniform, kSourceTotal, 31306, 31307}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProblemDescriptor problem;
    problem.hasCircuit = true;
    LabelData label(0, "Coil");
    Edit(c.kind, label, [&](PropertySheet& s) {
      // The permeability comes first, since an AC magnetic block without one keeps its source
      // controls disabled.
      Type(s, kFirstValue, "1");
      EXPECT_TRUE(Item(s, c.source).IsEnabled());
      EXPECT_EQ(tip(s, c.source), formula) << "a source of its own: a number or a formula";
      EXPECT_EQ(tip(s, kHelp), help);
      // A conductivity: the circuit drives the block, its source controls say so.
      Type(s, kConductivity, "5e7");
      EXPECT_FALSE(Item(s, c.source).IsEnabled());
      for (int id : c.drivenControls) EXPECT_EQ(tip(s, id), driven) << id;
      // A conductivity of 0 is the way back: the edit and its tip must return while the sheet is
      // still open.
      Type(s, kConductivity, "0");
      EXPECT_TRUE(Item(s, c.source).IsEnabled());
      EXPECT_EQ(tip(s, c.source), formula);
      s.PressButton(kv::gui::IDCANCEL);
    }, problem);
  }
}

TEST_F(LabelPages, AcMagneticMaterialControlsWaitForAPermeability) {
  LabelData label(0, "Air");
  EXPECT_EQ(Edit(6, label, [](PropertySheet& s) {
              // No permeability: only the permeability and the nonlinear box take input.
              Type(s, kFirstValue, "0");
              for (int id : {kFirstValue, kSecondValue, kNonlinear, kHelp}) EXPECT_TRUE(Item(s, id).IsEnabled()) << id;
              // 31306 and 31307 are in this list but not in the one below, because a permeability
              // alone does not enable them: they also need a total current or a conductivity.
              for (int id : {kAnisotropic, kConductivity, kConductivityCurveBox, 1532, 1102, 1105, 31304, 31305, 31306, 31307})
                EXPECT_FALSE(Item(s, id).IsEnabled()) << id;
              Type(s, kFirstValue, "1");
              for (int id : {kAnisotropic, kConductivity, kConductivityCurveBox, 1532, 1102, 1105, 31304, 31305})
                EXPECT_TRUE(Item(s, id).IsEnabled()) << id;
              EXPECT_FALSE(Item(s, kConductivityCurveButton).IsEnabled()) << "hidden while the conductivity is a value";
              // Setting 0 again must disable the controls again, which shows that the rule follows
              // each change and not just the state at opening.
              Type(s, kFirstValue, "0");
              EXPECT_FALSE(Item(s, kConductivity).IsEnabled());
              EXPECT_TRUE(Item(s, kNonlinear).IsEnabled());
              s.PressButton(kv::gui::IDCANCEL);
            }),
            0);
}

TEST_F(LabelPages, AcMagneticSourceCaptionsFollowConductivityAndSourceKind) {
  auto text = [](PropertySheet& s, int id) { return Item(s, id).Text().toStdString(); };
  // The captions are resource strings of several lines, so an expected text is named by its string
  // id and a line number.
  auto line = [](unsigned id, int n) { return kv::common::GetLine(kv::common::LoadResString(id), n); };
  struct Case {
    int geometryClass;
    const char* conductivity;
    bool totalCurrent;
    // The first number is a line of string 31304, the second a line of both 31302 and 31303. The
    // first depends on the conductivity and the geometry, the second also on the choice of a total
    // current.
    int kindLine, captionLine;
    bool separateEnabled;
  } cases[] = {
      {0, "0", false, 0, 1, false},   // a current density in a winding
      {0, "0", true, 0, 0, true},     // its total current, split or not between the conductors
      {0, "5e7", false, 1, 3, true},  // a plane conductor: a voltage per metre
      {1, "5e7", false, 2, 4, true},  // an axisymmetric conductor: a voltage
      {1, "5e7", true, 2, 2, true},
      {1, "0", false, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.geometryClass) + " " + c.conductivity + (c.totalCurrent ? " total" : ""));
    ProblemDescriptor problem;
    problem.geometryClass = c.geometryClass;
    LabelData label(0, "Coil");
    Edit(6, label, [&](PropertySheet& s) {
      Type(s, kFirstValue, "1");
      Type(s, kConductivity, c.conductivity);
      // 31304 is the choice a new label opens with, so a click is needed just for the rows with a
      // total current.
      if (c.totalCurrent) Click(s, 31305);
      EXPECT_EQ(text(s, 31304), line(31304, c.kindLine));
      EXPECT_EQ(text(s, 31302), line(31302, c.captionLine));
      EXPECT_EQ(text(s, 31303), line(31303, c.captionLine));
      EXPECT_EQ(Item(s, 31306).IsEnabled(), c.separateEnabled);
      EXPECT_EQ(Item(s, 31307).IsEnabled(), c.separateEnabled);
      s.PressButton(kv::gui::IDCANCEL);
    }, problem);
  }

  // A split between conductors left from a total current goes when the block's source
  // becomes a current density again.
  LabelData label(0, "Coil");
  BlockDataHE start;
  start.permeability = {kv::physics::kShownInverseMu0, kv::physics::kShownInverseMu0};
  start.source.parts[0].SetConstant(100);
  // The first flag stands for the total current and the second for the split between conductors.
  // The click on 31304 below has to clear both, though it touches just one of the two choices.
  start.sourceFlag0 = 1;
  start.sourceFlag1 = 1;
  start.StoreToLabel(label);
  ASSERT_EQ(Edit(6, label, [](PropertySheet& s) {
              EXPECT_TRUE(Item(s, 31307).As<QRadioButton>()->isChecked());
              Click(s, 31304);
              EXPECT_FALSE(Item(s, 31307).IsEnabled());
              EXPECT_TRUE(Item(s, 31306).As<QRadioButton>()->isChecked());
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  BlockDataHE back;
  back.LoadFromLabel(label);
  EXPECT_EQ(back.sourceFlag0, 0);
  EXPECT_EQ(back.sourceFlag1, 0);
}

TEST_F(LabelPages, ABhCurveOfTheOriginAloneReturnsTheBlockToLinear) {
  LabelData label(0, "Steel");
  BlockDataMS start;
  start.permeability = {1.0f / 1000 * kv::physics::kShownInverseMu0, 1.0f / 1000 * kv::physics::kShownInverseMu0};
  start.StoreToLabel(label);
  const auto before = label.items;
  EXPECT_EQ(Edit(1, label, [](PropertySheet& s) {
              // The editor is closed at once, leaving the single knot at the origin, which says no
              // more than the linear value did.
              WhenModal<CurveEditorMulti>([](CurveEditorMulti& e) { e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED); });
              Click(s, kNonlinear);
              EXPECT_FALSE(Item(s, kNonlinear).As<QCheckBox>()->isChecked());
              EXPECT_TRUE(Item(s, kFirstValue).IsVisible());
              EXPECT_EQ(Item(s, kFirstValue).Text(), "1000");
              s.PressButton(kv::gui::IDOK);
            }),
            1);
  // The curve made for the editor must leave no trace in the label.
  EXPECT_EQ(label.items, before);
}

TEST_F(LabelPages, TransientMagneticConductivityBecomesACurveOverTemperature) {
  LabelData label(0, "Copper");
  ProblemDescriptor problem;
  problem.kind = 7;
  ASSERT_EQ(Edit(7, label, [](PropertySheet& s) {
              // The permeability goes in first, then the conductivity that the curve editor must
              // receive as its emptyValue.
              Type(s, kFirstValue, "1");
              Type(s, kConductivity, "5e7");
              // A curve of one knot goes back to the value it cached.
              WhenModal<CurveEditorMulti>([](CurveEditorMulti& e) {
                EXPECT_FLOAT_EQ(e.Curve().emptyValue, 5e7f);
                e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
              });
              Click(s, kConductivityCurveBox);
              EXPECT_FALSE(Item(s, kConductivityCurveBox).As<QCheckBox>()->isChecked());
              // The cached value comes back in plain digits and not as the 5e7 that was typed.
              EXPECT_EQ(Item(s, kConductivity).Text(), "50000000");
              WhenModal<CurveEditorMulti>([](CurveEditorMulti& e) {
                // The second tick opens the editor again, and this time it gets points. Three rows
                // give three knots, as no origin is added to a curve over temperature.
                e.Grid()->PasteText("20;5.8e7\n100;4.4e7\n200;3.4e7");
                e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
              });
              Click(s, kConductivityCurveBox);
              EXPECT_TRUE(Item(s, kConductivityCurveButton).IsVisible());
              EXPECT_FALSE(Item(s, kConductivity).IsVisible());
              s.PressButton(kv::gui::IDOK);
            }, problem),
            -1);
  BlockDataMS back;
  back.LoadFromLabel(label);
  EXPECT_TRUE(back.conductivity.IsCurve());
  ASSERT_EQ(back.conductivity.curve.Count(), 3);
  // The abscissa is stored in kelvin.
  EXPECT_NEAR(back.conductivity.curve.GetKnot(0)->x, 293.15f, 1e-3);
}

TEST_F(LabelPages, ElectrostaticUnitsSwitchBothWays) {
  LabelData label(0, "Glass");
  BlockDataES start;
  start.permittivity = {2 * kShownEpsilon0, 2 * kShownEpsilon0};
  start.chargeDensity.SetConstant(1e-3f);
  start.StoreToLabel(label);
  ASSERT_EQ(Edit(0, label, [](PropertySheet& s) {
              Click(s, kUnitAbsolute);
              EXPECT_EQ(Item(s, kFirstValue).Text(), "1.7708e-11");  // 2 eps0 in the shown digits
              Click(s, kUnitRelative);
              EXPECT_EQ(Item(s, kFirstValue).Text(), "2");
              s.PressButton(kv::gui::IDOK);
            }),
            -1);
  BlockDataES back;
  back.LoadFromLabel(label);
  // The switches make OK write the label. The permittivity has passed through a rounded display on
  // the way, so it is compared within one part in a million and not exactly.
  EXPECT_NEAR(back.permittivity.x, start.permittivity.x, start.permittivity.x * 1e-6);
}

// A new label opens at the vacuum values of the kinds whose 0 is no material; OK alone keeps them.
TEST_F(LabelPages, NewBlockLabelsStartAsVacuum) {
  using kv::physics::StoredPermittivity;
  using kv::physics::StoredReluctivity;
  // The last two members are two views of one quantity: the field shows the relative 1 and the
  // label holds the absolute number.
  struct Case { int kind; const char* shown; float stored; } cases[] = {
      {0, "1", StoredPermittivity(1)},  // electrostatics: permittivity
      {1, "1", StoredReluctivity(1)},   // magnetostatics: reluctivity of a relative permeability 1
      {6, "1", StoredReluctivity(1)},   // AC magnetics
      {8, "1", StoredPermittivity(1)},  // AC conduction: permittivity
      {9, "1", StoredPermittivity(1)},  // transient electric: permittivity
  };
  for (const Case& c : cases) {
    LabelData label(0, "New");
    EXPECT_EQ(Edit(c.kind, label, [&](PropertySheet& s) {
                EXPECT_EQ(Item(s, kFirstValue).Text(), c.shown) << c.kind;
                s.PressButton(kv::gui::IDOK);
              }),
              -1)
        << c.kind;
    float stored = 0;
    // The kinds keep this quantity in different records and members, so each is read back through
    // its own. Kind 9 is the default branch.
    switch (c.kind) {
      case 0: { BlockDataES r; r.LoadFromLabel(label); stored = r.permittivity.x; break; }
      case 1: { BlockDataMS r; r.LoadFromLabel(label); stored = r.permeability.x; break; }
      case 6: { BlockDataHE r; r.LoadFromLabel(label); stored = r.permeability.x; break; }
      case 8: { BlockDataEC r; r.LoadFromLabel(label); stored = r.first.x; break; }
      default: { BlockDataTV r; r.LoadFromLabel(label); stored = r.permittivity.x; break; }
    }
    // The tolerance is relative, because the stored numbers run from about 8.85e-12 for a
    // permittivity to about 7.96e5 for a reluctivity.
    EXPECT_NEAR(stored, c.stored, std::abs(c.stored) * 1e-6) << c.kind;
  }
}

TEST_F(LabelPages, EdgesOfThreeDimensionalProblemsOfferNoPeriodicConditions) {
  ProblemDescriptor problem(0);
  problem.geometryClass = 2;
  for (std::uint32_t list : {1u, 2u}) {  // a face label, an edge label
    LabelData label(list, "Rim");
    WhenModal<PropertySheet>([list](PropertySheet& s) {
      for (int id : {1064, kBoxPeriodic, kBoxAntiperiodic}) EXPECT_FALSE(Item(s, id).IsVisible()) << id;
      EXPECT_EQ(Item(s, kBoxLoad).Text().toStdString(), list == 2 ? "Line charge τ (C/m)" : "Surface charge σ (C/m²)");
      s.PressButton(kv::gui::IDCANCEL);
    });
    // Called directly and not through Edit, which would send list 2 to the vertex editor. In a
    // three-dimensional problem that list holds edges, and they use the edge sheet.
    EXPECT_EQ(createDataEditor(0, nullptr)->EditEdgeLabel(label, problem), 0);
  }
}

TEST_F(LabelPages, DcConductionPairLinksAndItsCurveStartsFromTheShownValue) {
  struct Case {
    float g1, g2;
    bool anisotropic;
    const char* secondAfterTyping;  // the second edit after "7" is typed into the first
  };
  // With 5 and 5 the pair is linked, so typing 7 changes both fields. With 5 and 6 the block opens
  // as anisotropic and the 6 stays.
  const Case cases[] = {{5, 5, false, "7"}, {5, 6, true, "6"}};
  for (const Case& c : cases) {
    LabelData label(0, "Copper");
    BlockDataCF start;
    start.conductivity = {c.g1, c.g2};
    start.StoreToLabel(label);
    Edit(5, label, [&](PropertySheet& s) {
      EXPECT_EQ(Item(s, 1028).As<QCheckBox>()->isChecked(), c.anisotropic) << c.g2;
      Type(s, kFirstValue, "7");
      EXPECT_EQ(Item(s, kSecondValue).Text(), c.secondAfterTyping) << c.g2;
      s.PressButton(kv::gui::IDCANCEL);
    });
  }

  // Ticking the curve box starts the curve from the shown value; a curve whose first y is not
  // that value is cleared first; one knot or none is a constant again, in both edits.
  LabelData label(0, "Copper");
  BlockDataCF start;
  start.conductivity = {5e7f, 5e7f};
  // A leftover curve beside a constant: it starts at 1e7 while the conductivity is 5e7, and the
  // nonlinear flag is not set here. The editor must therefore open without its points.
  start.conductivityCurve.SetPoint(20, 1e7);
  start.conductivityCurve.SetPoint(100, 2e7);
  start.StoreToLabel(label);
  // -1 cannot be a knot count, so it would betray a curve editor that never opened.
  int knotsShown = -1;
  float cached = 0;
  EXPECT_EQ(Edit(5, label, [&](PropertySheet& s) {
              WhenModal<CurveEditorMulti>([&](CurveEditorMulti& e) {
                knotsShown = e.Curve().Count();
                cached = float(e.Curve().emptyValue);
                e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
              });
              Click(s, 1096);
              EXPECT_FALSE(Item(s, 1096).As<QCheckBox>()->isChecked());
              EXPECT_TRUE(Item(s, kFirstValue).IsVisible());
              EXPECT_EQ(Item(s, kFirstValue).Text(), Item(s, kSecondValue).Text());
              s.PressButton(kv::gui::IDOK);
            }),
            1);  // a constant as before: the label is not rewritten
  EXPECT_EQ(knotsShown, 0);
  EXPECT_EQ(cached, 5e7f);
  BlockDataCF stored;
  stored.LoadFromLabel(label);
  EXPECT_EQ(stored.nonlinear, 0);
  EXPECT_EQ(stored.conductivity.x, 5e7f);
  EXPECT_EQ(stored.conductivity.y, 5e7f);
}

TEST_F(LabelPages, PropertyCurvesOfHeatAndTransientElectricBlocks) {
  struct Case { int kind; int box; const char* points; int knots; } cases[] = {
      {2, 1096, "20;50\n200;45\n400;40", 3},   // thermal conductivity over temperature
      {2, 1098, "20;460\n300;520", 2},          // specific heat over temperature
      {9, 1098, "0;4\n1e6;3.5\n2e6;3", 3},      // permittivity over field strength
      {5, 1096, "20;5.8e7\n100;4.4e7", 2},      // DC conductivity over temperature
  };
  for (const Case& c : cases) {
    LabelData label(0, "Block");
    ASSERT_EQ(Edit(c.kind, label, [&](PropertySheet& s) {
                Type(s, kFirstValue, "1");
                // The row for the specific heat types a constant before its box is ticked, so that
                // there is a value for the curve to replace.
                if (c.box == 1098 && c.kind == 2) Type(s, 1100, "460");
                WhenModal<CurveEditorMulti>([&](CurveEditorMulti& e) {
                  EXPECT_TRUE(e.Grid()->PasteText(c.points));
                  e.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
                });
                Click(s, c.box);
                s.PressButton(kv::gui::IDOK);
              }),
              -1)
        << c.kind << " " << c.box;
    // This pointer is set to a curve inside one of the records below. They are declared outside
    // the branches so that it is still valid at the last check.
    const CSpline* curve = nullptr;
    BlockDataHT ht;
    BlockDataTV tv;
    BlockDataCF cf;
    if (c.kind == 2) {
      ht.LoadFromLabel(label);
      // A heat block has two curves, each with a flag of its own, and the box id tells which pair
      // to read.
      curve = c.box == 1096 ? &ht.conductivityCurve : &ht.capacityCurve;
      EXPECT_EQ(c.box == 1096 ? ht.nonlinear : ht.capacityNonlinear, 1);
    } else if (c.kind == 9) {
      tv.LoadFromLabel(label);
      curve = &tv.permittivityCurve;
      EXPECT_EQ(tv.firstNonlinear, 1);
    } else {
      cf.LoadFromLabel(label);
      curve = &cf.conductivityCurve;
      EXPECT_EQ(cf.nonlinear, 1);
    }
    // As many knots as pasted rows: these curves get no knot at the origin, unlike the B-H curve,
    // where three rows make four.
    EXPECT_EQ(curve->Count(), c.knots) << c.kind << " " << c.box;
  }
}

}  // namespace
}  // namespace kv::datagui
