// The block, edge and vertex sheets of every kind of analysis: values typed into each page, OK,
// and the label holds exactly what the data layer stores for the same values. Each kind's block
// page is saved as a screenshot and checked by the state of its widgets.
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "data/documents/data_doc.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_view.h"
#include "data/gui/label_sheet.h"
#include "data/gui/tests/sheet_driver.h"
#include "data/kinds/kinds.h"
#include "data/records/label_records.h"
#include "kit/format/temperature_units.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace kv::datagui {
namespace {

using namespace testing;
using kv::gui::PropertySheet;
using kv::physics::kShownEpsilon0;
using kv::physics::kShownInverseMu0;

// Replays typed values and clicks on the property sheet of each analysis kind and compares the
// resulting label with one that a record class stores directly. Cases() builds the table and
// Perform replays its steps; the EveryKind tests take each case through the bare editor, through a
// new label left untouched, and through a tree view with save, undo and redo. Editors answer 0 for
// Cancel, -1 when the label was written and 1 when OK found no change. The sheet is modal, so its
// action is queued with WhenModal before the call that opens it. A last test feeds refused values.
struct Step {
  enum { kType, kClick, kPage } what;
  int id;
  const char* text = "";
};

// One row of the table. The list picks the label list: 0 for blocks, 1 for edges, 2 for vertices.
// The tests overwrite the kind inside problem with the case's kind, so setting it there has no
// effect.
struct Case {
  const char* name;
  int kind;
  int list;
  std::vector<Step> steps;
  std::function<void(LabelData&)> expected;  ///< stores the same values through the data layer
  ProblemDescriptor problem{};
};

// Order matters: a box may enable or unlink the field typed next, and a field on another page
// needs its kPage step first. For kPage the id is a page index, not a control id.
void Perform(PropertySheet& s, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.what == Step::kType) Type(s, step.id, step.text);
    else if (step.what == Step::kClick) Click(s, step.id);
    else s.SetActivePage(step.id);
  }
}

// Lengths are typed in millimetres here while the records hold metres: the stress edge case types
// 2 and expects 0.002.
ProblemDescriptor Millimetres() {
  ProblemDescriptor p;
  p.lengthUnit = 1;
  return p;
}

// Used by the heat body case, whose source is a formula in z.
ProblemDescriptor ThreeDimensional() {
  ProblemDescriptor p;
  p.geometryClass = 2;
  return p;
}

// Builds the table anew on each call, and the tests take an index into it. The expected lambdas
// have to arrive at the same floats as the pages, because items are compared with == and not
// within a tolerance.
std::vector<Case> Cases() {
  using S = Step;
  // In the first case the anisotropic click comes before the second value, because the second
  // field follows the first while the block is isotropic. The typed 2 and 3 are relative and are
  // stored multiplied by kShownEpsilon0.
  return {
      {"electrostatic block", 0, 0, {{S::kType, ids::kFirstValue, "2"}, {S::kClick, ids::kAnisotropic}, {S::kType, ids::kSecondValue, "3"}},
       [](LabelData& l) {
         BlockDataES r;
         r.permittivity = {2 * kShownEpsilon0, 3 * kShownEpsilon0};
         r.StoreToLabel(l);
       }},
      {"magnetostatic block", 1, 0, {{S::kType, ids::kFirstValue, "500"}, {S::kType, ids::kCoerciveMagnitude, "8e5"}},
       [](LabelData& l) {
         BlockDataMS r;
         // Loading from the still empty label gives the record the defaults of a new label, so
         // that just the quantities set below differ from them.
         r.LoadFromLabel(l);
         // The record holds reluctivity, the inverse of permeability: 500 becomes 1/500 of
         // kShownInverseMu0, about 1591.5 m/H.
         r.permeability.x = r.permeability.y = 1.0f / 500 * kShownInverseMu0;
         r.coerciveForce.magnitude.SetConstant(8e5f);
         r.StoreToLabel(l);
       }},
      {"magnetostatic edge", 1, 1, {{S::kClick, ids::kBoxFixed}, {S::kType, ids::kFixedValue, "0.01*x"}},
       [](LabelData& l) {
         EdgeDataMS r;
         r.condition = 1;
         r.potential.formula = "0.01*x";
         // The tag bit marks the item as a formula beside its text. The | yields an int, hence the
         // cast back to 16 bits.
         r.potential.tag = static_cast<std::uint16_t>(r.potential.tag | ItemTag::kFormula);
         r.StoreToLabel(l);
       }},
      {"magnetostatic vertex", 1, 2, {{S::kClick, ids::kBoxLoad}, {S::kType, ids::kPointLoadValue, "100"}},
       [](LabelData& l) {
         VertexDataMS r;
         r.condition = 2;
         r.pointCharge.SetConstant(100);
         r.StoreToLabel(l);
       }},
      {"transient magnetic block", 7, 0,
       {{S::kType, ids::kFirstValue, "1"}, {S::kType, ids::kConductivity, "5.8e7"}, {S::kType, ids::kTemperature, "80"}},
       [](LabelData& l) {
         BlockDataMS r;
         r.LoadFromLabel(l);
         // A relative permeability of 1 makes the reluctivity kShownInverseMu0 itself. The case is
         // of kind 7 but stores a magnetostatic record.
         r.permeability.x = r.permeability.y = kShownInverseMu0;
         r.conductivity.SetConstant(5.8e7f);
         r.temperature.SetConstant(80);
         r.StoreToLabel(l);
       }},
      {"heat block", 2, 0, {{S::kType, 1022, "50"}, {S::kType, 1090, "1e5"}, {S::kType, 1100, "460"}, {S::kType, 1103, "7800"}},
       [](LabelData& l) {
         BlockDataHT r;
         // One typed conductivity fills both members, since the block stays isotropic.
         r.conductivity = {50, 50};
         r.heatSource.SetConstant(1e5f);
         r.specificHeat = 460;
         r.density = 7800;
         r.StoreToLabel(l);
       }},
      {"heat body", 2, 0, {{S::kType, 1022, "20"}, {S::kType, 1090, "5*z"}},
       [](LabelData& l) {
         BlockDataHT r;
         r.conductivity = {20, 20};
         r.heatSource.formula = "5*z";
         r.heatSource.tag = static_cast<std::uint16_t>(r.heatSource.tag | ItemTag::kFormula);
         r.StoreToLabel(l);
       },
       ThreeDimensional()},
      {"heat edge", 2, 1, {{S::kClick, 1125}, {S::kType, 1128, "25"}, {S::kType, 1140, "20"}, {S::kClick, 1135}, {S::kType, 1120, "300"}},
       [](LabelData& l) {
         EdgeDataHT r;
         r.LoadFromLabel(l);
         r.condition = 2;
         // This case ticks two boxes, and they combine instead of excluding each other: one
         // condition number, 2, with both flags set, 1 + 2 = 3.
         r.fluxFlags = 3;
         r.convection.coefficient.SetConstant(25);
         r.convection.ambient.SetConstant(20);
         r.heatFlux.SetConstant(300);
         r.StoreToLabel(l);
       }},
      {"heat vertex", 2, 2, {{S::kClick, 1108}, {S::kType, 1110, "100"}},
       [](LabelData& l) {
         VertexDataHT r;
         r.LoadFromLabel(l);
         r.condition = 1;
         r.temperature.SetConstant(100);
         r.StoreToLabel(l);
       }},
      {"stress block", 4, 0, {{S::kType, 1500, "2e11"}, {S::kType, 1505, "0.3"}, {S::kPage, 2}, {S::kType, 1510, "2.5e8"}},
       [](LabelData& l) {
         BlockDataSA r;
         for (int k = 0; k < 3; ++k) r.elasticity[k] = 2e11f;
         for (int k = 3; k < 6; ++k) r.elasticity[k] = 0.3f;
         // G follows from the other two: E / (2(1 + nu)) = 2e11 / 2.6, about 7.69e10. The 0.5
         // makes the product and the quotient doubles, rounded to float once at the end.
         r.elasticity[6] = static_cast<float>(2e11f * 0.5 / (0.3f + 1));
         // One typed limit reaches two members; the third is left at its default.
         r.allowable[0] = r.allowable[1] = 2.5e8f;
         r.StoreToLabel(l, true);
       }},
      {"stress edge", 4, 1, {{S::kClick, 31350}, {S::kClick, 31351}, {S::kType, 1164, "2"}},
       [](LabelData& l) {
         EdgeDataSA r;
         r.fixedX = r.fixedY = 1;
         r.displacementY[0] = 0.002f;
         r.StoreToLabel(l);
       },
       Millimetres()},
      {"stress vertex", 4, 2, {{S::kClick, 31350}, {S::kType, 1176, "5"}, {S::kType, 1171, "-10"}},
       [](LabelData& l) {
         VertexDataSA r;
         r.fixedX = 1;
         r.displacement[0] = 0.005f;
         // The displacement is scaled by the length unit, 5 mm to 0.005 m, but the force is not:
         // -10 is stored as typed.
         r.pointForce.parts[1].SetConstant(-10);
         r.StoreToLabel(l);
       },
       Millimetres()},
      {"conduction block", 5, 0, {{S::kType, 1022, "5.8e7"}},
       [](LabelData& l) {
         BlockDataCF r;
         r.LoadFromLabel(l);
         r.conductivity = {5.8e7f, 5.8e7f};
         r.StoreToLabel(l);
       }},
      {"conduction vertex", 5, 2, {{S::kClick, ids::kBoxLoad}, {S::kType, ids::kPointLoadValue, "0.5"}},
       [](LabelData& l) {
         // Vertices and edges of kind 5 use the electrostatic records, so the typed 0.5 lands in
         // pointCharge.
         VertexDataES r;
         r.condition = 2;
         r.pointCharge.SetConstant(0.5f);
         r.StoreToLabel(l);
       }},
      {"conduction edge", 5, 1, {{S::kClick, ids::kBoxLoad}, {S::kType, ids::kLoadValue, "2e6"}},
       [](LabelData& l) {
         EdgeDataES r;
         r.condition = 2;
         r.surfaceCharge.SetConstant(2e6f);
         r.StoreToLabel(l);
       }},
      {"AC magnetic block", 6, 0, {{S::kType, 1022, "1000"}, {S::kType, 1102, "1e6"}, {S::kPage, 1}, {S::kType, 1622, "0.5"}},
       [](LabelData& l) {
         BlockDataHE r;
         r.LoadFromLabel(l);
         r.permeability.x = r.permeability.y = 1.0f / 1000 * kShownInverseMu0;
         r.source.parts[0].SetConstant(1e6f);
         // This field sits on page 1, so the steps switch pages before typing it.
         r.lossCoefficients.v[0] = 0.5f;
         r.StoreToLabel(l);
       }},
      {"AC magnetic edge", 6, 1, {{S::kClick, 1108}, {S::kType, 1110, "0.001"}, {S::kType, 1126, "90"}},
       [](LabelData& l) {
         EdgeDataHE r;
         r.condition = 1;
         r.potential.linear.SetConstant(0.001f);
         r.potential.second.SetConstant(90);
         r.StoreToLabel(l);
       }},
      {"AC magnetic vertex", 6, 2, {{S::kClick, 1118}, {S::kType, 1090, "10"}},
       [](LabelData& l) {
         VertexDataHE r;
         r.condition = 2;
         r.pointCurrent.parts[0].SetConstant(10);
         r.StoreToLabel(l);
       }},
      {"AC conduction block", 8, 0, {{S::kType, 1022, "4"}, {S::kType, 1266, "1e-6"}},
       [](LabelData& l) {
         BlockDataEC r;
         // The permittivity is scaled by kShownEpsilon0, while the conductivity typed into 1266 is
         // stored as it stands.
         r.first = {4 * kShownEpsilon0, 4 * kShownEpsilon0};
         r.second = {1e-6f, 1e-6f};
         r.StoreToLabel(l);
       }},
      {"AC conduction edge", 8, 1, {{S::kClick, 1124}},
       [](LabelData& l) {
         EdgeDataHE r;
         // A condition without a value: one click sets it and nothing is typed.
         r.condition = 3;
         r.StoreToLabel(l);
       }},
      {"AC conduction vertex", 8, 2, {{S::kClick, 1108}, {S::kType, 1110, "10"}, {S::kType, 1126, "-90"}},
       [](LabelData& l) {
         VertexDataHE r;
         r.condition = 1;
         r.potential.parts[0].SetConstant(10);
         r.potential.parts[1].SetConstant(-90);
         r.StoreToLabel(l);
       }},
      {"transient electric vertex", 9, 2, {{S::kClick, ids::kBoxFixed}, {S::kType, ids::kFixedValue, "5*t"}},
       [](LabelData& l) {
         VertexDataES r;
         r.condition = 1;
         r.potential.formula = "5*t";
         r.potential.tag = static_cast<std::uint16_t>(r.potential.tag | ItemTag::kFormula);
         r.StoreToLabel(l);
       }},
      {"transient electric block", 9, 0, {{S::kType, 1022, "3"}, {S::kType, 1266, "2e-9"}},
       [](LabelData& l) {
         // Transient electric blocks have a record of their own, while the edge and the vertex of
         // this kind use the electrostatic ones.
         BlockDataTV r;
         r.permittivity = {3 * kShownEpsilon0, 3 * kShownEpsilon0};
         r.conductivity = {2e-9f, 2e-9f};
         r.StoreToLabel(l);
       }},
      {"transient electric edge", 9, 1, {{S::kClick, ids::kBoxFixed}, {S::kType, ids::kFixedValue, "100"}},
       [](LabelData& l) {
         EdgeDataES r;
         r.condition = 1;
         r.potential.SetConstant(100);
         r.StoreToLabel(l);
       }},
  };
}

// The parameter is an index into Cases(), not the case itself. SetUp has to come before any sheet
// is made: widgets need an application object, and the program's resources must be registered.
class EveryKind : public ::testing::TestWithParam<std::size_t> {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
  }
};

// Three runs of one editor on one label: Cancel, OK with changes, OK without. Each run relies on
// the state the one before left, so their order is fixed.
TEST_P(EveryKind, OkWritesWhatTheDataLayerWritesAndCancelNothing) {
  const Case c = Cases()[GetParam()];
  ProblemDescriptor problem = c.problem;
  // The problem keeps the case's own kind, 7 for example, even where the editor below is that of
  // kind 1.
  problem.kind = c.kind;
  LabelData label(static_cast<std::uint32_t>(c.list), "L");
  // Transient magnetics and transient heat transfer edit the data of their steady kinds.
  auto editor = createDataEditor(c.kind == 7 ? 1 : c.kind == 3 ? 2 : c.kind, nullptr);
  ASSERT_TRUE(editor);
  const auto run = [&](std::function<void(PropertySheet&)> act) {
    WhenModal<PropertySheet>(std::move(act));
    if (c.list == 0) return editor->EditBlockLabel(label, problem);
    if (c.list == 1) return editor->EditEdgeLabel(label, problem);
    return editor->EditVertexLabel(label, problem);
  };
  // Cancel after typing: the label stays as it was.
  EXPECT_EQ(run([&](PropertySheet& s) {
              Perform(s, c.steps);
              s.PressButton(kv::gui::IDCANCEL);
            }),
            0)
      << c.name;
  // Edits made before Cancel must stay inside the sheet; a label written too early would show
  // here.
  EXPECT_TRUE(label.items.empty()) << c.name;
  EXPECT_EQ(run([&](PropertySheet& s) {
              Perform(s, c.steps);
              if (c.list == 0) {
                // The block page as shown, judged by its widgets.
                s.SetActivePage(0);
                // Lets the page switch take effect in the widgets before their state is read.
                Pump();
                // The block cases all begin by typing into a field of page 0, so their first step
                // names both the field and the text it must show. A new block case has to begin
                // the same way.
                auto* first = Item(s, c.steps[0].id).As<QLineEdit>();
                EXPECT_TRUE(first && first->isVisible() && first->isEnabled()) << c.name;
                EXPECT_EQ(first->text().toStdString(), c.steps[0].text) << c.name;
                // Saving a picture does not create missing folders.
                QDir().mkpath(KV_BINARY_DIR "/screenshots");
                s.grab().save(QString(KV_BINARY_DIR "/screenshots/label-block-kind%1.png").arg(c.kind));
              }
              s.PressButton(kv::gui::IDOK);
            }),
            -1)
      << c.name;
  LabelData expected(static_cast<std::uint32_t>(c.list), "L");
  c.expected(expected);
  EXPECT_EQ(label.items, expected.items) << c.name;
  // OK again without a change rewrites nothing.
  EXPECT_EQ(run([](PropertySheet& s) { s.PressButton(kv::gui::IDOK); }), 1) << c.name;
}

TEST_P(EveryKind, OkOnANewLabelWritesOnlyItsVacuumStart) {
  const Case c = Cases()[GetParam()];
  ProblemDescriptor problem = c.problem;
  problem.kind = c.kind;
  LabelData label(static_cast<std::uint32_t>(c.list), "New");
  const int dataKind = c.kind == 7 ? 1 : c.kind == 3 ? 2 : c.kind;
  auto editor = createDataEditor(dataKind, nullptr);
  // Nothing is typed, so whatever OK writes is what the sheet put into its fields when it opened.
  WhenModal<PropertySheet>([](PropertySheet& s) { s.PressButton(kv::gui::IDOK); });
  const int result = c.list == 0 ? editor->EditBlockLabel(label, problem)
                     : c.list == 1 ? editor->EditEdgeLabel(label, problem)
                                   : editor->EditVertexLabel(label, problem);
  // Blocks of the kinds whose material 0 means nothing start as vacuum (permittivity or
  // permeability 1), and OK keeps that; every other new label stays empty.
  const bool vacuum = c.list == 0 && (dataKind == 0 || dataKind == 1 || dataKind == 6 || dataKind == 8 || dataKind == 9);
  // A vacuum start counts as a change against the empty label, hence -1 without any typing. Kind 7
  // counts as data kind 1 and so starts as vacuum; heat (2), stress (4) and conduction (5) blocks
  // stay empty.
  EXPECT_EQ(result, vacuum ? -1 : 1) << c.name;
  EXPECT_EQ(label.items.empty(), !vacuum) << c.name;
}

TEST_P(EveryKind, TheDataTreeViewWritesTheDocumentAndUndoRedoRestoreIt) {
  const Case c = Cases()[GetParam()];
  // Skips the two millimetre cases and the three-dimensional one, whose expected values belong to
  // their own problem.
  if (c.problem.lengthUnit != 0 || c.problem.Is3D()) GTEST_SKIP() << "the view edits in the default problem's context";
  InstallDataEditors();
  kv::test::TempFolder folder;
  const int dataKind = c.kind == 7 ? 1 : c.kind == 3 ? 2 : c.kind;
  CDataDoc doc(dataKind);
  // The document is a local variable, so it must not delete itself.
  doc.autoDelete = false;
  ASSERT_TRUE(doc.OnNewDocument());
  auto view = std::make_unique<CDataTreeView>();
  doc.AddView(view.get());
  view->OnInitialUpdate();
  // The new label is named "Label", the name looked up below.
  view->AddNewLabel(c.list);
  WhenModal<PropertySheet>([&](PropertySheet& s) {
    Perform(s, c.steps);
    s.PressButton(kv::gui::IDOK);
  });
  ASSERT_TRUE(view->EditLabel("Label", c.list)) << c.name;
  auto labels = doc.GetLabels();
  // A copy, because undo and redo change the label afterwards and redo is judged against this
  // state.
  const auto edited = labels->FindLabel("Label", c.list)->items;
  LabelData expected(static_cast<std::uint32_t>(c.list), "Label");
  c.expected(expected);
  EXPECT_EQ(edited, expected.items) << c.name;
  // The file equals the one the data layer writes for the same label.
  auto reference = DataLabels::Open(dataKind, (folder / "reference.dat").c_str(), nullptr);
  // The expected label goes straight into the reference library's list, with no sheet or view
  // involved.
  reference->GetList(c.list).Labels().push_back(expected);
  for (auto* l : {labels.get(), reference.get()})
    for (int k = 0; k < 4; ++k) {
      // Equal stamps in all four lists of both libraries keep the time of editing out of the byte
      // comparison.
      l->GetList(k).SetChangeStamp(1000);
      l->GetList(k).SetSavedStamp(0);
    }
  ASSERT_TRUE(doc.DoSave(folder / "edited.dat"));
  ASSERT_TRUE(reference->SaveIfModified());
  EXPECT_EQ(kv::test::ReadBytes((folder / "edited.dat").string()), kv::test::ReadBytes((folder / "reference.dat").string()))
      << c.name;
  labels = doc.GetLabels();
  ASSERT_TRUE(view->Undo()) << c.name;
  // One undo takes back the edit but not the label's creation: the lookup must still find it,
  // without items, also for blocks that open as vacuum.
  EXPECT_TRUE(labels->FindLabel("Label", c.list)->items.empty()) << c.name;
  ASSERT_TRUE(view->Redo()) << c.name;
  EXPECT_EQ(labels->FindLabel("Label", c.list)->items, edited) << c.name;
  // The view is declared after the document and so destroyed first; it is taken off the document
  // while both still exist.
  doc.RemoveView(view.get());
}

TEST(RefusedValues, EachKindsRangeChecksKeepTheTextAndWriteNothing) {
  // This test has no fixture, so it sets up the application and the resources itself.
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  // The before steps make the refused field usable, such as a Young's modulus ahead of Poisson's
  // ratio or a ticked box ahead of its value. An empty message means that a prompt must appear but
  // its text is not compared.
  struct Refusal { const char* what; int kind, list; std::vector<Step> before; int id; const char* text; const char* message; } cases[] = {
      {"thermal conductivity", 2, 0, {}, 1022, "-1",
       "The thermal conductivity must not be negative, and not zero for an anisotropic material."},
      {"specific heat", 2, 0, {{Step::kType, 1022, "1"}}, 1100, "-460", "The specific heat must not be negative."},
      {"density", 2, 0, {{Step::kType, 1022, "1"}}, 1103, "-1", "The density must not be negative."},
      {"film coefficient", 2, 1, {{Step::kClick, 1125}}, 1128, "-5", "The film coefficient must not be negative."},
      {"emissivity", 2, 1, {{Step::kClick, 1130}}, 1133, "1.2", "The emissivity must lie between 0 and 1."},
      {"Poisson's ratio", 4, 0, {{Step::kType, 1500, "2e11"}}, 1505, "0.5", "Poisson's ratio must lie between 0 and 0.5."},
      {"shear modulus", 4, 0, {{Step::kType, 1500, "2e11"}}, 1049, "0", "The shear modulus must be positive."},
      {"loss coefficient", 6, 0, {{Step::kType, 1022, "1"}, {Step::kPage, 1}}, 1622, "-1", "The loss coefficient must not be negative."},
      {"AC conductivity", 8, 0, {{Step::kType, 1022, "1"}}, 1266, "-1", "The conductivity must not be negative."},
      {"transient permittivity", 9, 0, {}, 1022, "-2",
       "The permittivity must not be negative, and not zero for an electrostatic block or an anisotropic material."},
      {"a number with a unit", 6, 1, {{Step::kClick, 1108}}, 1110, "5 Wb", ""},
  };
  for (const Refusal& c : cases) {
    // A new script for each case, so that Asked()[0] is this case's first message.
    kv::base::ScopedScriptedPrompts prompts;
    LabelData label(static_cast<std::uint32_t>(c.list), "L");
    ProblemDescriptor problem(c.kind);
    auto editor = createDataEditor(c.kind, nullptr);
    WhenModal<PropertySheet>([&](PropertySheet& s) {
      Perform(s, c.before);
      // Some texts sit on the limit itself: 0.5 for Poisson's ratio and 0 for the shear modulus
      // are refused, so these limits are exclusive.
      Type(s, c.id, c.text);
      s.PressButton(kv::gui::IDOK);
      Pump();
      EXPECT_TRUE(s.isVisible()) << c.what;
      auto* edit = Item(s, c.id).As<QLineEdit>();
      // A refusal leads back to the field, with the whole text selected so that typing replaces
      // it.
      EXPECT_TRUE(edit->hasFocus()) << c.what;
      EXPECT_EQ(edit->selectedText().toStdString(), c.text) << c.what;
      // The refused sheet is still modal; without this Cancel the edit call below would not
      // return.
      s.PressButton(kv::gui::IDCANCEL);
    });
    const int result = c.list == 0 ? editor->EditBlockLabel(label, problem) : editor->EditEdgeLabel(label, problem);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_TRUE(label.items.empty()) << c.what;
    ASSERT_FALSE(prompts.Asked().empty()) << c.what;
    if (*c.message) {
      EXPECT_EQ(prompts.Asked()[0].text, c.message) << c.what;
    }
  }
}

// Range stops before the size, so a row added to Cases() is picked up by itself. The table is
// built here before any SetUp has run, so it must not depend on the application or the resources.
INSTANTIATE_TEST_SUITE_P(LabelSheets, EveryKind, ::testing::Range<std::size_t>(0, Cases().size()));

}  // namespace
}  // namespace kv::datagui
