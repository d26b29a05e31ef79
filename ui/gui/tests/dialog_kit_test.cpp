// The dialog kit: numeric edits and their texts, the linked edit group, live validation of the
// dialog bases, the help topic that follows dialogs, and control spans.

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/controls/control_span.h"
#include "ui/gui/controls/edit_controls.h"
#include "ui/gui/dialogs/kv_dialog.h"

namespace kv::ui {
namespace {

using kv::base::ScopedScriptedPrompts;
using kv::gui::Dialog;
using kv::gui::DialogBuilder;

// Several rounds, because handling one event can post further ones, as focus changes do.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Focus changes reach the edits only in an active window, so tests that type or tab call this
// first.
void Activate(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  w.activateWindow();
  Pump();
}

/// Types text into an edit as the user does (it has the focus; the old text is replaced).
void TypeInto(QLineEdit* edit, const QString& text) {
  // Focus comes before the selection, since taking the focus can itself change what is selected.
  // An empty text is sent as the Delete key, which removes the selected text.
  edit->setFocus();
  Pump();
  edit->selectAll();
  // One key event with the whole text replaces the selection in one change (a paste).
  QKeyEvent press(QEvent::KeyPress, text.isEmpty() ? Qt::Key_Delete : 0, Qt::NoModifier, text);
  QApplication::sendEvent(edit, &press);
}

class KitTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
  }
};

// Offers an edit with a unit label (11 and 12), a plain edit (13) and three edits with consecutive
// ids, which the linked group needs.
class EditHost : public Dialog {
public:
  EditHost() {
    DialogBuilder b(this, 0);
    b.AddEdit(11);
    b.AddStatic(12, "unit");
    b.AddEdit(13);
    b.AddEdit(301);
    b.AddEdit(302);
    b.AddEdit(303);
    b.AddOkCancel();
  }
  QLineEdit* Edit(int id) { return GetDlgItem(id)->As<QLineEdit>(); }
};

// Runs one table of texts through the three kinds of numeric edit, then checks the error message
// and the way values are shown.
TEST_F(KitTest, FloatLengthAndDoubleEditsParseLocaleFree) {
  // The process locale has a decimal comma; the edits read and write points all the same.
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string it returned.
  std::string previous = had ? had : "C";
  // The locale may not be installed; the cases then run under the present one and nothing needs
  // restoring.
  bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EditHost d;
  d.EnsureInitialised();
  Activate(d);

  // The order of the rows matters: a refused text must leave the value of the row before it for
  // the same kind. So "1,5" expects the 1000 of "1e3", and "1e39", too large for a float, expects
  // the 0 of the empty text. Infinity is refused by the float edit but accepted by the other two.
  // Zero mode 1 takes "None" in any case as 0.
  struct Case { const char* kind; int zeroMode; int unit; const char* text; int error; double value; } cases[] = {
      {"float", 0, 0, "2.5", 0, 2.5},      {"float", 0, 0, " 7 ", 0, 7},      {"float", 0, 0, "1e3", 0, 1000},
      {"float", 0, 0, "1,5", 1, 1000},     {"float", 0, 0, "12.5 mm", 1, 1000}, {"float", 0, 0, "inf", 1, 1000},
      {"float", 0, 0, "None", 1, 1000},    {"float", 1, 0, "nOnE", 0, 0},       {"float", 1, 0, "", 0, 0},
      {"float", 0, 0, "1e39", 1, 0},       {"length", 0, 1, "12.5", 0, 0.0125}, {"length", 0, 1, "12.5 mm", 1, 0.0125},
      {"length", 0, 4, "1", 0, 0.0254},    {"length", 0, 0, "inf", 0, INFINITY}, {"double", 0, 0, "inf", 0, INFINITY},
      {"double", 0, 0, "1.25", 0, 1.25},   {"double", 0, 0, "1.25x", 1, 1.25},  {"double", 1, 0, "none", 0, 0}};
  CEditFloat f;
  f.SubclassDlgItem(11, d);
  float lengthValue = 0;
  // The length edit writes through this pointer in metres, whatever unit it shows: "12.5" in unit
  // 1 (millimetres) gives 0.0125, and "1" in unit 4 gives 0.0254. The second argument is the id of
  // the unit label.
  CEditLength l(&lengthValue, 12);
  l.SetLabelOwner(&d);
  l.SubclassDlgItem(301, d);
  CEditDouble dbl;
  dbl.SubclassDlgItem(13, d);
  for (auto& c : cases) {
    std::string kind = c.kind;
    if (kind == "float") {
      f.zeroMode = c.zeroMode;
      TypeInto(d.Edit(11), c.text);
      EXPECT_EQ(f.error, c.error) << c.text;
      EXPECT_EQ(*f.value, float(c.value)) << c.text;  // a refused text keeps the last valid value
    } else if (kind == "length") {
      l.unit = c.unit;
      TypeInto(d.Edit(301), c.text);
      EXPECT_EQ(l.error, c.error) << c.text;
      // Compared with a tolerance, since the unit conversion can round.
      EXPECT_FLOAT_EQ(lengthValue, float(c.value)) << c.text;
    } else {
      dbl.zeroMode = c.zeroMode;
      TypeInto(d.Edit(13), c.text);
      EXPECT_EQ(dbl.error, c.error) << c.text;
      EXPECT_EQ(*dbl.value, c.value) << c.text;
    }
  }
  std::string message;
  // Set by hand, so the message is tested apart from the parsing.
  f.error = 1;
  EXPECT_EQ(f.GetError(&message), 1);
  EXPECT_EQ(message, "The value is not a valid number.");

  // A text the program sets does not parse.
  f.error = 0;
  *f.value = 3;
  d.Edit(11)->setText("garbage");
  EXPECT_EQ(f.error, 0);
  EXPECT_EQ(*f.value, 3.0f);

  // Showing: 0.0125 m in millimetres, then in metres with the label.
  lengthValue = 0.0125f;
  // Changing the unit rewrites both the edit and its label, while the stored metres stay as they
  // are.
  l.SetUnit(1);
  EXPECT_EQ(d.GetDlgItemText(301), "12.5");
  EXPECT_EQ(d.GetDlgItemText(12), "mm");
  l.SetUnit(0);
  EXPECT_EQ(d.GetDlgItemText(301), "0.0125");
  EXPECT_EQ(d.GetDlgItemText(12), "m");
  lengthValue = 0;
  // In this mode a zero is shown as the word that typing also accepts.
  l.zeroMode = 1;
  l.ShowValue();
  EXPECT_EQ(d.GetDlgItemText(301), "None");
  d.Edit(301)->setEnabled(false);  // a disabled edit shows nothing
  EXPECT_EQ(d.GetDlgItemText(301), "");
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  if (german) std::setlocale(LC_NUMERIC, previous.c_str());
}

// While linked, a text typed into one edit goes to all of them; after unlinking, each keeps its
// own.
TEST_F(KitTest, ALinkedGroupTypesIntoAllUntilUnlinked) {
  EditHost d;
  d.EnsureInitialised();
  Activate(d);
  CEditSync group(301, 303);
  group.SubclassAll(d);
  EXPECT_TRUE(group.linked);
  TypeInto(d.Edit(302), "5");
  // The index counts from the first id of the group: 302 - 301 = 1.
  EXPECT_EQ(group.current, 1);
  for (int id : {301, 302, 303}) EXPECT_EQ(d.GetDlgItemText(id), "5") << id;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(group.values[i], 5.0f);
  group.SetLinked(false);
  TypeInto(d.Edit(301), "6");
  EXPECT_EQ(group.values[0], 6.0f);
  EXPECT_EQ(group.values[1], 5.0f);
  EXPECT_EQ(d.GetDlgItemText(303), "5");
  // Starting values that differ leave a group unlinked from the start, as linking would have to
  // overwrite some of them.
  float given[3] = {1, 2, 1};
  CEditSync unequal(301, 303, given);
  EXPECT_FALSE(unequal.linked);
}

// The extension is compared without regard to case, and a refused drop leaves the earlier path in
// place.
TEST_F(KitTest, AFileEditTakesOnlyDropsOfItsExtension) {
  EditHost d;
  d.EnsureInitialised();
  CFileEdit file;
  file.defaultExt = ".mod";
  // Names a file, not a folder: the path shown is relative to the folder holding it, so from
  // /work/models the dropped file becomes ../x/a.MOD, while GetPath keeps the full path.
  file.baseFolder = "/work/models/a.pbm";
  file.SubclassDlgItem(13, d);
  EXPECT_TRUE(file.DropFile("/work/x/a.MOD"));
  EXPECT_EQ(file.GetPath(), "/work/x/a.MOD");
  EXPECT_EQ(d.GetDlgItemText(13), "../x/a.MOD");
  EXPECT_FALSE(file.DropFile("/work/x/notes.txt"));
  EXPECT_EQ(file.GetPath(), "/work/x/a.MOD");
}

// A dialog with one checked number field, a second edit to move the focus to, and a check box
// bound to a variable.
class Validated : public CKVDialog {
public:
  Validated() : CKVDialog(4000) {
    DialogBuilder b(this, 4000);
    b.AddEdit(401);
    b.AddEdit(402);
    b.AddCheck(404, "flag");
    b.AddOkCancel();
    // Copies the edit's state into the validation record at each change, so the dialog base knows
    // about an error before the focus leaves. The control id is set even without an error; the
    // failed value decides.
    OnNotify(kv::gui::EN_CHANGE, 401, 401, [this](int) {
      validation.failed = edit.GetError(&validation.message);
      validation.failingControlId = 401;
    });
  }
  CEditFloat edit;
  int flag = 0;

protected:
  bool OnInitDialog() override {
    CKVDialog::OnInitDialog();
    // The edit can be attached only once the dialog's controls are there, hence after the base
    // initialisation.
    edit.SubclassDlgItem(401, *this);
    return true;
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override { kv::gui::DDX_Check(dx, 404, flag); }
};

// Walks through one bad entry: leaving the field shows a message and brings the focus back, OK
// straight afterwards shows no second one, and leaving the field again does.
TEST_F(KitTest, LiveValidationReportsOnceUntilTheFieldIsLeftAgain) {
  // Records message boxes instead of showing them, so the test does not stop at one.
  ScopedScriptedPrompts prompts;
  Validated d;
  d.EnsureInitialised();
  Activate(d);
  auto* bad = d.GetDlgItem(401)->As<QLineEdit>();
  TypeInto(bad, "4x");
  ASSERT_EQ(d.validation.failed, 1);
  d.GetDlgItem(402)->Widget()->setFocus();  // Tab to the next edit
  Pump();
  // An assertion that ends the test, because the next lines read element 0.
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "The value is not a valid number.");
  EXPECT_EQ(prompts.Asked()[0].icon, kv::base::Icon::Warning);
  EXPECT_TRUE(bad->hasFocus());
  EXPECT_EQ(bad->selectedText(), "4x");  // what was typed is kept

  d.Notify(kv::gui::IDOK, kv::gui::BN_CLICKED);  // Enter right after: selected again, no box
  Pump();
  EXPECT_EQ(prompts.Asked().size(), 1u);
  // The bad field still keeps OK from closing the dialog, although no new message appears.
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(bad->hasFocus());

  d.GetDlgItem(402)->Widget()->setFocus();  // leaving the field again shows it again
  Pump();
  EXPECT_EQ(prompts.Asked().size(), 2u);

  // A check box click copies the controls into the variables at once.
  d.GetDlgItem(404)->As<QCheckBox>()->click();
  // The exchange runs on the click itself, with no need for OK.
  EXPECT_EQ(d.flag, 1);

  d.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);  // Cancel closes without a message
  EXPECT_EQ(d.result(), kv::gui::IDCANCEL);
  EXPECT_EQ(prompts.Asked().size(), 2u);
}

// The counterpart of the test above: with a valid number OK closes without any message.
TEST_F(KitTest, ValidFieldsLetOkClose) {
  ScopedScriptedPrompts prompts;
  Validated d;
  d.EnsureInitialised();
  Activate(d);
  TypeInto(d.GetDlgItem(401)->As<QLineEdit>(), "4.5");
  d.Notify(kv::gui::IDOK, kv::gui::BN_CLICKED);
  EXPECT_EQ(d.result(), kv::gui::IDOK);
  EXPECT_EQ(*d.edit.value, 4.5f);
  EXPECT_TRUE(prompts.Asked().empty());
}

// Only captions of static texts and check boxes are turned into drawn markup; an edit's text is
// left alone even with braces in it.
TEST_F(KitTest, CaptionsWithMarkupBecomeFormattedControls) {
  CKVDialog d(4400);
  DialogBuilder b(&d, 4400);
  b.AddStatic(1, "(kg/m{+3})");
  b.AddStatic(2, "plain (kg)");
  b.AddCheck(3, "B{-r}");
  b.AddEdit(4, "{not a caption}");
  d.EnsureInitialised();
  EXPECT_TRUE(d.GetDlgItem(1)->IsFormatted());
  EXPECT_FALSE(d.GetDlgItem(2)->IsFormatted());
  EXPECT_TRUE(d.GetDlgItem(3)->IsFormatted());
  EXPECT_FALSE(d.GetDlgItem(4)->IsFormatted());
  // The counters show that just one control of each kind was converted, so the plain static was
  // not.
  EXPECT_EQ(d.pools.statics, 1);
  EXPECT_EQ(d.pools.checkBoxes, 1);
  auto* label = d.GetDlgItem(1)->As<QLabel>();
  EXPECT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(d.GetDlgItemText(1), "(kg/m{+3})");  // the caption reads back with its marks
  int before = label->pixmap(Qt::ReturnByValue).width();
  d.SetDlgItemText(1, "(kg/m{+3}) per second");
  EXPECT_EQ(d.GetDlgItemText(1), "(kg/m{+3}) per second");
  // The longer caption needs a wider picture, which shows that setting the text draws it anew.
  EXPECT_GT(label->pixmap(Qt::ReturnByValue).width(), before);
  // The caption is drawn as a picture, so Qt's own text must be empty or both would appear.
  EXPECT_EQ(d.GetDlgItem(3)->As<QCheckBox>()->text(), "");
}

// Stands in for the program's help context with a plain stack of topics.
class FakeHelp : public HelpContext {
public:
  void Notify(unsigned long id) override {
    // Topic 0 and 0x20090 leave the current topic as it is.
    if (id && id != 0x20090) current = id;
  }
  void PushHelpId() override { stack.push_back(current); }
  // An empty stack gives back the current topic and changes nothing, so a surplus call does no
  // harm to it.
  unsigned long PopHelpId() override {
    if (stack.empty()) return current;
    unsigned long id = stack.back();
    stack.pop_back();
    Notify(id);
    return id;
  }
  unsigned long current = 0x20001;
  std::vector<unsigned long> stack;
};

// Each dialog's topic is 0x20000 plus its id. The topic goes from 0x20001 to that of 4000, then
// 4100, and comes back the same way as the dialogs are cancelled.
TEST_F(KitTest, NestedDialogsRestoreTheHelpTopic) {
  FakeHelp help;
  HelpContext::SetCurrent(&help);
  {
    Validated outer;
    outer.EnsureInitialised();
    EXPECT_EQ(help.current, 0x20000u + 4000);
    CKVDialog inner(4100);
    inner.EnsureInitialised();
    EXPECT_EQ(help.current, 0x20000u + 4100);
    inner.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
    EXPECT_EQ(help.current, 0x20000u + 4000);
    outer.Notify(kv::gui::IDCANCEL, kv::gui::BN_CLICKED);
    EXPECT_EQ(help.current, 0x20001u);
  }
  // The pointer refers to a local object, so it is cleared before that ends. The inner block has
  // already destroyed both dialogs while the context was still in place.
  HelpContext::SetCurrent(nullptr);
}

// Uses two check boxes as group heads: the span opened at the first covers edits 2 and 3 and ends
// before check box 4.
TEST_F(KitTest, ASpanStopsBeforeAControlOfItsStopMask) {
  Dialog d;
  DialogBuilder b(&d, 0);
  b.AddCheck(1, "group");
  b.AddEdit(2);
  b.AddEdit(3);
  b.AddCheck(4, "next group");
  b.AddEdit(5);
  d.EnsureInitialised();
  // The third argument is the last possible control, but the stop mask ends the span earlier, so
  // control 5 is never reached.
  ControlSpan span(d.GetDlgItem(1), kv::gui::DLGC_BUTTON, d.GetDlgItem(5));
  span.EnableAll(false);
  EXPECT_FALSE(d.GetDlgItem(2)->IsEnabled());
  EXPECT_FALSE(d.GetDlgItem(3)->IsEnabled());
  EXPECT_TRUE(d.GetDlgItem(4)->IsEnabled());
  EXPECT_TRUE(d.GetDlgItem(5)->IsEnabled());
  // The control the span starts from is not switched off itself, so the user can still turn the
  // group back on.
  EXPECT_TRUE(d.GetDlgItem(1)->IsEnabled());
  EXPECT_TRUE(span.Contains(3));
  EXPECT_FALSE(span.Contains(5));
  // Searches by dialog code: the first control in the span that handles text selection is edit 2.
  EXPECT_EQ(span.FindNext(kv::gui::DLGC_HASSETSEL), d.GetDlgItem(2));
  kv::gui::Control* cursor = d.GetDlgItem(3);
  // A result of 0 marks the end of the span.
  EXPECT_EQ(span.Step(cursor, true), 0u);  // the check box of the stop mask
  span.HideAll(true);
  EXPECT_FALSE(d.GetDlgItem(2)->IsVisible());
}

}  // namespace
}  // namespace kv::ui
