// Dialogs: focus notifications in the framework's order, data exchange with refusals that keep
// the dialog open, templates from Designer files by kvOrder, and the registry check.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/base/services/prompt.h"
#include "platform/gui/dialog.h"
#include "platform/gui/label_mnemonics.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui_d9001-sample.h"

namespace kv::gui {
namespace {

using kv::base::ScopedScriptedPrompts;

// Drives dialogs through focus changes, typed characters and button notices, and checks what
// reaches their handlers, members and prompts. Recorder logs notifications in the order they
// arrive, while Exchange ties five members to controls and lets UpdateData move values both ways.
// Prompts are scripted, so a refusal is recorded and answered without a window waiting for a user.
// EnsureInitialised comes before controls are used, and Activate comes before checks that depend
// on focus. The later tests cover templates, number texts and label mnemonics, which work on the
// same builder and control list.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Focus depends on the window being active, so it is shown, activated and given time to process
// its events before a test moves focus.
void Activate(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  w.activateWindow();
  Pump();
}

// Sends one key press per character with key code 0, since a line edit inserts by the event's
// text. The widget gets it at once, so no Pump is needed before checking the result.
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

class Recorder : public Dialog {
public:
  Recorder() {
    DialogBuilder b(this, 0);
    b.AddEdit(101);
    b.AddEdit(102);
    b.AddCheck(103, "Check");
    b.AddOkCancel();
    // The id range 0 to 65535 takes in all controls of the dialog, so one handler logs each text
    // change under its own id.
    OnNotify(EN_CHANGE, 0, 65535, [this](int id) { log.push_back(std::to_string(id) + " change"); });
  }
  std::vector<std::string> log;

protected:
  // Edits and buttons send different codes for the same focus event, so both pairs are mapped to
  // one word. It answers false after logging, and a handler registered with OnNotify still gets
  // its turn.
  bool OnControlNotify(int id, int code) override {
    if (code == EN_SETFOCUS || code == BN_SETFOCUS) log.push_back(std::to_string(id) + " set");
    if (code == EN_KILLFOCUS || code == BN_KILLFOCUS) log.push_back(std::to_string(id) + " kill");
    return false;
  }
};

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
  }
};

TEST_F(DialogTest, FocusMovesDeliverKillBeforeSetAndOnlyTypingChanges) {
  Recorder d;
  d.EnsureInitialised();
  Activate(d);
  d.GetDlgItem(101)->Widget()->setFocus();
  Pump();
  // Drops the entries from activation and the first setFocus, so the exact comparison below sees a
  // single move.
  d.log.clear();
  d.GetDlgItem(102)->Widget()->setFocus();
  Pump();
  EXPECT_EQ(d.log, (std::vector<std::string>{"101 kill", "102 set"}));
  d.GetDlgItem(103)->Widget()->setFocus();  // a check box sends focus notices too
  Pump();
  EXPECT_EQ(d.log.back(), "103 set");

  d.log.clear();
  // Text set by program is silent, while one typed character gives exactly one change entry.
  d.GetDlgItem(102)->SetText("7");
  EXPECT_TRUE(d.log.empty());
  Type(d.GetDlgItem(102)->Widget(), "8");
  EXPECT_EQ(d.log, (std::vector<std::string>{"102 change"}));
}

TEST_F(DialogTest, MessageFromASetFocusHandlerOpensAfterItAndFocusEndsOnTheNamedControl) {
  ScopedScriptedPrompts prompts({kv::base::IDOK});
  Recorder d;
  // Starts at -1 so that a handler that never ran cannot be mistaken for one that saw 0 prompts.
  int askedInside = -1;
  d.OnNotify(EN_SETFOCUS, 102, 102, [&](int) {
    // Puts the prompt off until the focus change is over. Opened inside the handler, it would take
    // focus while that change is still being delivered. The lambda refers to locals and runs in
    // the Pump below, while they still exist.
    d.PostToDialog([&] {
      kv::base::AskPrompt({"Refused", {}, kv::base::Buttons::Ok, kv::base::Icon::Warning});
      d.GetDlgItem(101)->SetFocusSelectAll();
    });
    askedInside = int(prompts.Service().Asked().size());
  });
  d.EnsureInitialised();
  Activate(d);
  d.GetDlgItem(101)->Widget()->setFocus();
  Pump();
  d.GetDlgItem(102)->Widget()->setFocus();
  // Checked before Pump: the handler has already run, but the posted part has not.
  EXPECT_EQ(askedInside, 0);
  Pump();
  EXPECT_EQ(prompts.Service().Asked().size(), 1u);
  EXPECT_TRUE(d.GetDlgItem(101)->HasFocus());
}

// One control of each exchanged kind. The radio buttons 202 to 204 form one group, started by the
// true passed for 202, and are stored as a single index.
class Exchange : public Dialog {
public:
  Exchange() {
    DialogBuilder b(this, 0);
    b.AddEdit(201);
    b.AddRadio(202, "a", true);
    b.AddRadio(203, "b");
    b.AddRadio(204, "c");
    b.AddCombo(205, {"red", "green", "blue"});
    b.AddEdit(206);
    b.AddOkCancel();
  }
  int count = 5, choice = 0, colour = 1;
  std::string name = "abc";

protected:
  // Serves both directions, with the direction carried by dx. Each DDV check must directly follow
  // the DDX call of its field: it gets the value but no control id, yet a refusal has to lead back
  // to that field. Moving the count check below another DDX line would separate the two.
  void DoDataExchange(DataExchange& dx) override {
    DDX_Text(dx, 201, count);
    DDV_MinMaxInt(dx, count, 1, 10);
    DDX_Radio(dx, 202, choice);
    DDX_CBIndex(dx, 205, colour);
    DDX_Text(dx, 206, name);
    DDV_MaxChars(dx, name, 4);
  }
};

TEST_F(DialogTest, AnOutOfRangeIntegerKeepsTheDialogOpenWithTheFieldSelected) {
  ScopedScriptedPrompts prompts;
  Exchange d;
  d.EnsureInitialised();
  Activate(d);
  EXPECT_EQ(d.GetDlgItemText(201), "5");
  d.SetDlgItemText(201, "42");
  // Stands for a click on OK, which runs the exchange before closing. 42 lies outside 1 to 10, so
  // the dialog stays visible and its result stays 0.
  d.Notify(IDOK, BN_CLICKED);
  ASSERT_EQ(prompts.Service().Asked().size(), 1u);
  EXPECT_EQ(prompts.Service().Asked()[0].text, "Please enter an integer between 1 and 10.");
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.result(), 0);
  auto* edit = d.GetDlgItem(201)->As<QLineEdit>();
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->selectedText(), "42");  // what the user typed is kept
  // Not a number at all, so the parse fails before the range check and the message names no
  // limits.
  d.SetDlgItemText(201, "x7");
  EXPECT_FALSE(d.UpdateData(true));
  EXPECT_EQ(prompts.Service().Asked().back().text, "Please enter an integer.");
  // Blanks around the number are ignored: " 7 " is read as 7, which is in range, and the dialog
  // closes.
  d.SetDlgItemText(201, " 7 ");
  d.Notify(IDOK, BN_CLICKED);
  EXPECT_EQ(d.result(), IDOK);
  EXPECT_EQ(d.count, 7);
}

TEST_F(DialogTest, RadioComboAndLimitedTextRoundTrip) {
  ScopedScriptedPrompts prompts;
  Exchange d;
  d.EnsureInitialised();
  d.GetDlgItem(204)->As<QRadioButton>()->setChecked(true);
  d.GetDlgItem(205)->As<QComboBox>()->setCurrentIndex(2);
  d.SetDlgItemText(206, "wxyz");
  ASSERT_TRUE(d.UpdateData(true));
  // Button 204 is the third in the group starting at 202, so its index is 2.
  EXPECT_EQ(d.choice, 2);
  EXPECT_EQ(d.colour, 2);
  EXPECT_EQ(d.name, "wxyz");
  d.choice = 0;
  d.colour = 0;
  d.name = "q";
  d.UpdateData(false);
  EXPECT_TRUE(d.GetDlgItem(202)->As<QRadioButton>()->isChecked());
  EXPECT_FALSE(d.GetDlgItem(204)->As<QRadioButton>()->isChecked());
  EXPECT_EQ(d.GetDlgItem(205)->As<QComboBox>()->currentIndex(), 0);
  // The builder set no limit on this edit; the 4 comes from DDV_MaxChars in the exchange.
  EXPECT_EQ(d.GetDlgItem(206)->As<QLineEdit>()->maxLength(), 4);
  d.SetDlgItemText(206, "toolong");  // the edit takes no more than the limit
  EXPECT_EQ(d.GetDlgItemText(206), "tool");
  d.GetDlgItem(206)->As<QLineEdit>()->setMaxLength(100);  // a control without the cap: the check refuses
  d.SetDlgItemText(206, "toolong");
  EXPECT_FALSE(d.UpdateData(true));
  EXPECT_EQ(prompts.Service().Asked().back().text, "Please enter no more than 4 characters.");
}

TEST_F(DialogTest, LocaleFreeNumberTexts) {
  struct Case { const char* text; bool ok; double value; } cases[] = {
      {"1.5", true, 1.5}, {" -2e3 ", true, -2000}, {"+4", true, 4}, {"1,5", false, 0}, {"", false, 0},
      {"1.5x", false, 0}, {"inf", false, 0}, {"nan", false, 0}};
  // A comma, an empty text, trailing letters, "inf" and "nan" are all refused, while blanks around
  // a number are accepted. The value is compared only where parsing should succeed.
  for (auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseDoubleText(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  long long i = 0;
  EXPECT_FALSE(ParseIntText("2.0", i));
  EXPECT_TRUE(ParseIntText(" -12 ", i));
  EXPECT_EQ(i, -12);
  // The short text is expected, not the longer digits of the nearest binary value.
  EXPECT_EQ(FormatDoubleText(0.1), "0.1");
}

// The form object is only a set of pointers and may go when the lambda ends: setupUi makes the
// widgets children of host, which owns them.
void RegisterSample() {
  DialogTemplates::Register(9001, [](QWidget* host) {
    Ui::SampleForm form;
    form.setupUi(host);
  });
}

TEST_F(DialogTest, ADesignerTemplateListsItsControlsByOrderNotByTabStops) {
  RegisterSample();
  Dialog d(9001);
  d.EnsureInitialised();
  std::vector<int> ids;
  for (Control* c : d.Controls()) ids.push_back(c->Id());
  EXPECT_EQ(ids, (std::vector<int>{1000, 1001, 1002, 1010, 1011, 1012}));
  std::vector<int> tabs = d.TabOrderIds();
  ASSERT_GE(tabs.size(), 2u);
  // The control list starts with 1000 but the tab order with 1001, so the two lists are kept
  // apart.
  EXPECT_EQ(tabs[0], 1001);
  EXPECT_EQ(tabs[1], 1002);
  // The tab chain itself follows the order.
  EXPECT_EQ(d.GetDlgItem(1001)->Widget()->nextInFocusChain(), d.GetDlgItem(1002)->Widget());
  // Asked through 1011, a member that is neither the lowest nor the highest id, and still answers
  // with three buttons.
  EXPECT_EQ(d.RadioGroupOf(1011).size(), 3u);
  EXPECT_EQ(d.GetDlgItem(1010)->DialogCodeOf(), 0x2040u);
  EXPECT_EQ(d.GetDlgItem(1001)->DialogCodeOf(), 0x89u);
}

TEST_F(DialogTest, EveryRegisteredTemplateIsSound) {
  RegisterSample();
  for (int id : DialogTemplates::Ids()) {
    // A fresh host for each template, so controls of one cannot be counted as duplicates in the
    // next.
    QWidget host;
    ASSERT_TRUE(DialogTemplates::Build(id, &host));
    EXPECT_EQ(CheckTemplate(id, &host), std::vector<std::string>{}) << id;
  }
  // The check itself: a gap in the order, a twice-used id and a radio group without a start.
  QWidget bad;
  DialogBuilder b(&bad, 9002);
  b.AddEdit(1);
  b.AddEdit(1);
  b.AddRadio(3, "r");
  // Moves the second edit's order value out of sequence to make the gap. The other two problems
  // come from the repeated id 1 and from a radio button added without the true that starts a
  // group.
  bad.findChildren<QLineEdit*>()[1]->setProperty("kvOrder", 5);
  auto problems = CheckTemplate(9002, &bad);
  EXPECT_EQ(problems.size(), 3u);
}

// A static text's mnemonic leads to the control after it, as in a dialog template; where no
// control follows, the marker goes, so no '&' is shown as text.
TEST_F(DialogTest, LabelsWithAMnemonicGetTheNextControlAsBuddy) {
  class Labels : public Dialog {
  public:
    Labels() {
      DialogBuilder b(this, 0);
      folder = static_cast<QLabel*>(b.AddUnaddressed(new QLabel(QStringLiteral("&Folder:"))));
      edit = b.AddEdit(101);
      plain = static_cast<QLabel*>(b.AddUnaddressed(new QLabel(QStringLiteral("Salt && pepper"))));
      // The doubled ampersand is a literal one, so the mnemonic is the w. The next item is another
      // label, which cannot take focus, so the search goes on to combo 103.
      size = static_cast<QLabel*>(b.AddStatic(102, QStringLiteral("Size && &weight:")));
      b.AddUnaddressed(new QLabel(QStringLiteral("a note")));
      b.AddCombo(103, {QStringLiteral("one")});
      kept = static_cast<QLabel*>(b.AddUnaddressed(new QLabel(QStringLiteral("&Kept:"))));
      rich = static_cast<QLabel*>(b.AddUnaddressed(new QLabel(QStringLiteral("<b>R&amp;D</b> &x"))));
      b.AddCheck(104, QStringLiteral("&Check"));
      last = static_cast<QLabel*>(b.AddUnaddressed(new QLabel(QStringLiteral("&Last && least"))));
      // Set before EnsureInitialised runs the pairing. By position the label would lead to check
      // box 104, so a buddy of 101 afterwards shows that the given one was respected.
      kept->setBuddy(edit);
    }
    QWidget* edit;
    QLabel *folder, *plain, *size, *kept, *rich, *last;
  };
  Labels d;
  d.EnsureInitialised();
  EXPECT_EQ(d.folder->buddy(), d.GetDlgItem(101)->Widget());
  EXPECT_EQ(d.plain->buddy(), nullptr) << "no mnemonic: left as it is";
  EXPECT_EQ(d.plain->text(), "Salt && pepper");
  EXPECT_EQ(d.size->buddy(), d.GetDlgItem(103)->Widget()) << "a label is passed over";
  EXPECT_EQ(d.kept->buddy(), d.GetDlgItem(101)->Widget()) << "a buddy given stays";
  EXPECT_EQ(d.rich->buddy(), nullptr) << "rich text has no mnemonics";
  EXPECT_EQ(d.last->buddy(), nullptr);
  // A label without a buddy shows ampersands as they are, so the marker is removed and the doubled
  // one becomes single: "&Last && least" turns into "Last & least".
  EXPECT_EQ(d.last->text(), "Last & least") << "nothing after it: the marker goes";
  EXPECT_TRUE(HasMnemonic("&Folder:"));
  EXPECT_TRUE(HasMnemonic("A && &B"));
  EXPECT_FALSE(HasMnemonic("A && B"));
  // An ampersand at the very end has no character to mark.
  EXPECT_FALSE(HasMnemonic("end&"));
}

TEST_F(DialogTest, CancelAndEscCloseWithoutValidation) {
  ScopedScriptedPrompts prompts;
  Exchange d;
  d.EnsureInitialised();
  // A text that OK would refuse, so an empty prompt list at the end shows that leaving with Esc
  // did not read the fields.
  d.SetDlgItemText(201, "bad");
  QTimer::singleShot(0, &d, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &esc);
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_TRUE(prompts.Service().Asked().empty());
}

}  // namespace
}  // namespace kv::gui
