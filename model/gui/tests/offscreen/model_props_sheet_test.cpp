// The model property sheet without a window: the pages a selection gets, labels that differ
// kept when untouched, the no-label entry, the spacing choice travelling between pages, a
// spacing text that does not read keeping the sheet open, and one undo entry for everything
// changed at OK (none after Cancel or without changes); in a model extended level by level
// the label is not offered and the page lists the heights of the selection.

#include "model/gui/model_props_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "common/resource_texts.h"
#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/document/label_names.h"
#include "model/document/selection_state.h"
#include "model/gui/model_props_pane.h"
#include "model/services/model_builder.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace {

using namespace ModelSpace;
using kv::sketch2d::ModelPropertyPage;
using kv::sketch2d::ModelPropsSheet;

// Handling one event can post others, so a few passes are made to let such chains settle before a
// test looks at the widgets.
void Pump() {
  for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
}

/// Keys typed into a combo's edit, as a user types them (the old text selected first).
void Type(QComboBox* combo, const QString& text) {
  // Key events are sent instead of calling setText because QLineEdit emits textEdited for user
  // input but not for setText, and a page can tell an edit from its own filling by that.
  QLineEdit* edit = combo->lineEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  // With no characters to type, nothing would replace the selected text; Delete clears it.
  if (text.isEmpty()) {
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
  }
  for (QChar c : text) {
    // The key code is 0 because the line edit inserts the text carried by the event.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
  Pump();
}

// Holds a model of two labelled blocks and a selection context. Tests select first and then build
// the sheet, since its pages come from the selection.
class SheetTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    // The sheet and the expected messages load their texts from the program's resources, so these
    // must be registered before either is used.
    kv::res::kelvane::RegisterAsProgram();
    context.isView = 1;
    context.separateSteps = 1;
    context.owner = this;
    // Two blocks side by side, labelled differently, with their own node spacings.
    model.AddRectangle(0, 0, 1, 1, 0.1f);
    // Shares the side x = 1 with the first block, so the two have six corners between them, not
    // eight.
    model.AddRectangle(1, 0, 2, 1, 0.1f);
    ASSERT_EQ(model.LabelAreaAt({0.5f, 0.5f}, "Iron"), "");
    ASSERT_EQ(model.LabelAreaAt({1.5f, 0.5f}, "Air"), "");
  }
  CModelDocImpl& doc() { return model.Document(); }
  // Selects every announced area that carries a label; a block whose label was removed would be
  // passed over.
  void SelectBlocks() {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc().GetAreaPool()); a; a = ac.Next())
      if (IsAnnouncedArea(a) && a->label != -1) SetAreaSelected(doc(), a, true, context);
  }
  // Compares floats exactly, which works because the tests ask for the same whole numbers the
  // rectangles were built from.
  void SelectNode(float x, float y) {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc().GetNodePool()); n; n = nc.Next())
      if (n->x == x && n->y == y) SetNodeSelected(doc(), n, true, context);
  }
  // Sorted, so the result does not depend on the order of the pool; "-" stands for a block without
  // a label.
  std::vector<std::string> BlockLabels() {
    std::vector<std::string> out;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc().GetAreaPool()); a; a = ac.Next())
      if (IsAnnouncedArea(a) && a->SignedArea() > 0) {
        const char* name = GetAreaLabelName(doc(), a);
        out.push_back(name ? name : "-");
      }
    std::sort(out.begin(), out.end());
    return out;
  }
  /// Runs the sheet modeless: shown, driven, then closed with the button.
  int Close(ModelPropsSheet& sheet, int button) {
    // A sheet still visible after the button has refused to close, and that is reported as 0,
    // which is neither IDOK nor IDCANCEL.
    sheet.PressButton(button);
    Pump();
    return sheet.isVisible() ? 0 : sheet.result();
  }

  ModelBuilder model;
  SelectionContext context;
};

TEST_F(SheetTest, PagesFollowTheSelectionAndDifferingLabelsStayWhenUntouched) {
  SelectBlocks();
  // Taken after the selection, so the later comparison sees just what the sheet adds to the
  // history.
  const int entries = doc().History().current;
  ModelPropsSheet sheet(doc(), context);
  ASSERT_EQ(sheet.GetPageCount(), 2);  // blocks, then the model
  ASSERT_NE(sheet.PageOf(0), nullptr);
  EXPECT_EQ(sheet.PageOf(0)->TemplateId(), 1013);  // several blocks
  // The sheet has two pages, yet there is no ModelPropertyPage for 1. Callers of PageOf have to
  // allow for null.
  EXPECT_EQ(sheet.PageOf(1), nullptr);
  // Pages exist before this call, but their controls are filled only once the sheet is created and
  // events have run.
  sheet.Create();
  Pump();
  ModelPropertyPage* blocks = sheet.PageOf(0);
  ASSERT_TRUE(blocks->Filled());
  // An empty text means "differs" here, not "no label"; the latter is an entry of its own at the
  // top of the list. OK must therefore leave an untouched empty field alone, or both labels would
  // be lost.
  EXPECT_EQ(blocks->labelCombo()->currentText(), "");  // the labels differ
  EXPECT_EQ(blocks->labelCombo()->itemText(0).toStdString(), kv::common::LoadResString(32843));
  const int result = Close(sheet, kv::base::IDOK);
  EXPECT_EQ(result, kv::base::IDOK);
  EXPECT_FALSE(sheet.ApplyResult(result));
  EXPECT_EQ(doc().History().current, entries);
  EXPECT_EQ(BlockLabels(), (std::vector<std::string>{"Air", "Iron"}));
  // Marks used while working on the records must be cleared again even when nothing is changed.
  EXPECT_EQ(doc().CountMarkedRecords(), 0);
}

TEST_F(SheetTest, TheLabelListAddsTheNamesOfTheProblemsOnce) {
  // "Iron" is also a label of the model and must not appear twice; "Copper" is new. Names are
  // given for kind 0 alone.
  kv::sketch2d::SetProblemLabelNames([](const CModelDocImpl&, int kind, std::vector<std::string>& names) {
    if (kind == 0) names.insert(names.end(), {"Copper", "Iron"});
  });
  SelectBlocks();
  ModelPropsSheet sheet(doc(), context);
  sheet.Create();
  Pump();
  // The provider is global, so it is removed before any check can end the test. The list was
  // filled at creation and keeps its entries.
  kv::sketch2d::SetProblemLabelNames({});
  QStringList items;
  for (int k = 0; k < sheet.PageOf(0)->labelCombo()->count(); ++k) items << sheet.PageOf(0)->labelCombo()->itemText(k);
  // The no-label entry comes first, then the model's own labels, then the names that only the
  // provider knows.
  EXPECT_EQ(items, (QStringList{QString::fromStdString(kv::common::LoadResString(32843)), "Iron", "Air", "Copper"}));
  Close(sheet, kv::base::IDCANCEL);
}

TEST_F(SheetTest, TheNoLabelEntryRemovesTheLabelsInOneStep) {
  SelectBlocks();
  const int entries = doc().History().current;
  ModelPropsSheet sheet(doc(), context);
  sheet.Create();
  Pump();
  QComboBox* label = sheet.PageOf(0)->labelCombo();
  label->setFocus();
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is emitted by hand.
  label->setCurrentIndex(0);
  emit label->activated(0);
  Pump();
  EXPECT_TRUE(sheet.ApplyResult(Close(sheet, kv::base::IDOK)));
  // Two blocks lose their labels but the history grows by one, so a single undo brings both back.
  EXPECT_EQ(doc().History().current, entries + 1);
  EXPECT_EQ(BlockLabels(), (std::vector<std::string>{"-", "-"}));
  doc().OnEditUndo();
  EXPECT_EQ(BlockLabels(), (std::vector<std::string>{"Air", "Iron"}));
}

TEST_F(SheetTest, TheSpacingOfThePageShownLastIsAppliedAndARefusedTextKeepsTheSheetOpen) {
  SelectBlocks();
  // This node is also a corner of the second block, so both pages reach it and the sheet has to
  // decide whose spacing counts.
  SelectNode(2, 1);
  const int entries = doc().History().current;
  ModelPropsSheet sheet(doc(), context);
  ASSERT_EQ(sheet.GetPageCount(), 3);
  EXPECT_EQ(sheet.PageOf(2)->TemplateId(), 1012);  // one node
  sheet.Create();
  Pump();
  ModelPropertyPage* blocks = sheet.PageOf(0);
  EXPECT_TRUE(blocks->onButton()->isChecked());  // every node has its own spacing
  EXPECT_EQ(blocks->spacingCombo()->currentText(), "0.1");
  ASSERT_TRUE(sheet.SetActivePage(sheet.PageOf(2)));
  Pump();
  ModelPropertyPage* nodes = sheet.PageOf(2);
  EXPECT_EQ(sheet.ActiveSpacingPage(), nodes);
  {
    // Answers the message box of the refusal with OK and records its text, so no real box waits
    // for a user.
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    // A number followed by a unit does not read as a spacing. The error is noted under the id of
    // the control while typing, and the message comes at OK.
    Type(nodes->spacingCombo(), "0.25 m");
    EXPECT_EQ(nodes->errors.count(kv::sketch2d::sheet::kSpacingCombo), 1u);
    EXPECT_EQ(Close(sheet, kv::base::IDOK), 0);  // refused: the sheet stays
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, kv::common::LoadResString(32775));
    EXPECT_EQ(nodes->spacingCombo()->currentText(), "0.25 m");  // the text is kept
  }
  Type(nodes->spacingCombo(), "0.25");
  // Back on the block page: the spacing came along and is the one applied.
  ASSERT_TRUE(sheet.SetActivePage(blocks));
  Pump();
  // Switching pages carries the spacing over, so OK applies 0.25 to the nodes of the blocks and
  // not just to the single node it was typed for.
  EXPECT_EQ(blocks->spacingCombo()->currentText(), "0.25");
  EXPECT_TRUE(sheet.ApplyResult(Close(sheet, kv::base::IDOK)));
  EXPECT_EQ(doc().History().current, entries + 1);
  int changed = 0;
  CMaNodePool::Cursor nc;
  // The exact comparison holds because 0.25 has an exact binary form. Two rectangles have 4 + 4
  // corners, less the 2 they share, which makes 6.
  for (maNode* n = nc.First(doc().GetNodePool()); n; n = nc.Next())
    if ((n->flags & kNodeOwnSpacing) && n->spacing == 0.25f) ++changed;
  EXPECT_EQ(changed, 6);  // the blocks' six corners (the selected node is one of them)
}

TEST_F(SheetTest, UntouchedSpacingInMillimetresAndCancelMakeNoEntry) {
  doc().ChangeLengthUnit(1);
  SelectBlocks();
  const int entries = doc().History().current;
  {
    ModelPropsSheet sheet(doc(), context);
    sheet.Create();
    Pump();
    // The stored 0.1 metres is shown as 100. Reading that text back must not count as a change
    // through rounding, so OK returns without an entry.
    EXPECT_EQ(sheet.PageOf(0)->spacingCombo()->currentText(), "100");
    EXPECT_FALSE(sheet.ApplyResult(Close(sheet, kv::base::IDOK)));
  }
  {
    ModelPropsSheet sheet(doc(), context);
    sheet.Create();
    Pump();
    // A real change this time: own spacing is switched off and the field goes grey. Cancel has to
    // drop it.
    sheet.PageOf(0)->offButton()->click();
    Pump();
    EXPECT_FALSE(sheet.PageOf(0)->spacingCombo()->isEnabled());
    EXPECT_FALSE(sheet.ApplyResult(Close(sheet, kv::base::IDCANCEL)));
  }
  EXPECT_EQ(doc().History().current, entries);
  EXPECT_EQ(doc().CountMarkedRecords(), 0);
}

TEST_F(SheetTest, WithLevelsTheLabelIsNotOfferedAndThePageListsTheHeights) {
  // Works on a copy of the settings and hands it back whole, so the other settings stay as they
  // are.
  CoordinateFormat f = *doc().GetModelSettings();
  f.levels = true;
  doc().SetModelSettings(f);
  SelectBlocks();
  // Both blocks get a level at 0.75 and the second one more at -0.25.
  LevelTable one, two;
  one.insert(NewLevelEntry(0.75));
  two.insert(NewLevelEntry(0.75));
  two.insert(NewLevelEntry(-0.25));
  // The level texts are written between DoOperation and EndOperation, so both blocks are recorded
  // in one undo step.
  doc().DoOperation(std::make_unique<SetPropertiesOperation>(), context);
  int k = 0;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc().GetAreaPool()); a; a = ac.Next())
    if (IsAnnouncedArea(a) && a->label != -1) doc().WriteLevelText(a, FormatLevelTable(k++ == 0 ? one : two));
  doc().EndOperation();
  // Makes sure that exactly two blocks were written, one with each table; otherwise the heights
  // below would prove nothing.
  ASSERT_EQ(k, 2);
  std::vector<std::string> expected;
  // The expected list comes from the same merge over the selection, read backwards and divided by
  // the unit factor to match the display. It must hold at least 0.75, which both blocks have, and
  // -0.25 from the second.
  const auto merged = MergeSelectionHeights(doc(), context, 0);
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) expected.push_back(PropertyNumberText(it->height / doc().UnitFactor()));
  ASSERT_GE(expected.size(), 2u);

  const int entries = doc().History().current;
  ModelPropsSheet sheet(doc(), context);
  sheet.Create();
  Pump();
  ModelPropertyPage* blocks = sheet.PageOf(0);
  ASSERT_NE(blocks, nullptr);
  EXPECT_FALSE(blocks->labelCombo()->isEnabled());
  EXPECT_EQ(blocks->labelCombo()->currentText(), "");
  std::vector<std::string> shown;
  // The value labels are found by object name, "value-" followed by the number of the property.
  for (QLabel* label : blocks->findChild<QWidget*>("info")->findChildren<QLabel*>(QString("value-%1").arg(props::kHeight)))
    shown.push_back(label->text().toStdString());
  EXPECT_EQ(shown, expected);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "0.75"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "-0.25"), shown.end());
  // A row for a new height must not appear on this page.
  EXPECT_TRUE(blocks->findChild<QWidget*>("info")->findChildren<QLabel*>(QString("value-%1").arg(props::kNewHeight)).isEmpty());
  EXPECT_FALSE(sheet.ApplyResult(Close(sheet, kv::base::IDOK)));
  EXPECT_EQ(doc().History().current, entries);
  EXPECT_EQ(BlockLabels(), (std::vector<std::string>{"Air", "Iron"}));
}

TEST_F(SheetTest, ScreenshotOfTheBlockPage) {
  SelectBlocks();
  ModelPropsSheet sheet(doc(), context);
  sheet.resize(420, 460);
  sheet.Create();
  Pump();
  // Creates the folder if needed, since saving an image does not. The picture is there to be
  // looked at and is not compared with anything.
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  sheet.grab().save(QString(KV_BINARY_DIR) + "/screenshots/model-property-sheet.png");
  EXPECT_FALSE(sheet.PageOf(0)->findChild<QWidget*>("info")->findChildren<QWidget*>().isEmpty());
  Close(sheet, kv::base::IDCANCEL);
}

}  // namespace
