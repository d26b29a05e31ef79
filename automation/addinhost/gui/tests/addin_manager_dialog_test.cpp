// The add-in manager driven as a user does: an add-in added through the property sheet (its
// class picked in the chooser, a command made in the command editor), edited, stored, read
// back and removed; the refusals keep the windows open and say why.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>

#include "automation/addinhost/gui/addin_editor_dialogs.h"
#include "automation/addinhost/gui/addin_manager_dialog.h"
#include "automation/addinhost/tests/addin_fixture.h"
#include "platform/com/registry/class_registry.h"
#include "platform/gui/testing/offscreen_application.h"

namespace kv::addins::testing {
namespace {

// sendEvent returns when the event has been handled, so a click that opens a modal window comes
// back only after that window closes. Whatever is to happen inside the window must be arranged
// with WhenModal beforehand. The release event lists no held buttons, as Qt expects once the
// button is up.
void ClickAt(QWidget* w, QPoint at) {
  ASSERT_NE(w, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
// A null widget is passed on, so the assertion in ClickAt reports it instead of a crash here.
void Click(QWidget* w) { ClickAt(w, w ? w->rect().center() : QPoint()); }
// Check boxes and radio buttons are hit on their indicator.
void Tick(QWidget* w) { ClickAt(w, QPoint(6, w ? w->height() / 2 : 0)); }

// Navigation keys need just the key code; editing fields insert the text carried by the event,
// which is why Type sends key code 0 with one character.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) Key(w, 0, Qt::NoModifier, QString(c));
}

// Runs act once the modal window on top is a W (given up after about five seconds).
template <class W> void WhenModal(std::function<void(W&)> act, int tries = 250) {
  // Returns at once; the timer fires inside the modal loop that the caller opens next. 250 tries
  // of 20 ms make up the five seconds.
  QTimer::singleShot(20, [act, tries] {
    // The cast fails while no window or one of another type is on top, so the wait goes on.
    if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget())) {
      act(*w);
    } else if (tries > 0) {
      WhenModal<W>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the expected window did not open";
      // Closing the unexpected window ends its modal loop; otherwise the test would hang there
      // instead of failing.
      if (QWidget* top = QApplication::activeModalWidget()) top->close();
    }
  });
}

// Gives null when the dialog has no control of that id.
template <class W> W* Control(const kv::gui::Dialog& dialog, int id) {
  kv::gui::Control* c = dialog.GetDlgItem(id);
  return c != nullptr ? c->As<W>() : nullptr;
}
QWidget* Widget(const kv::gui::Dialog& dialog, int id) {
  kv::gui::Control* c = dialog.GetDlgItem(id);
  return c != nullptr ? c->Widget() : nullptr;
}

void ClickListItem(QListWidget* list, const QString& text) {
  ASSERT_NE(list, nullptr);
  // Requiring exactly one match also catches an entry listed twice.
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list itself.
  ClickAt(list->viewport(), list->visualItemRect(found[0]).center());
}

// Adds to the add-in fixture the dialog templates, a blocked machine list and one registered class
// for the chooser to offer.
class ManagerDialog : public AddinTest {
protected:
  void SetUp() override {
    // Must run first, as the folder used below comes from the base fixture.
    AddinTest::SetUp();
    kv::gui::testing::OffscreenApplication();
    RegisterAddinManagerTemplate();
    // The machine list cannot be written here: the add-ins go to the user's.
    std::ofstream(folder / "blocked") << "";
    // The path names a regular file, so nothing can be created below it.
    setenv("XDG_CONFIG_DIRS", (folder / "blocked").c_str(), 1);
    kv::com::ClassRegistration entry;
    entry.clsid = kv::com::Guid::Parse("5E2D8A41-7C3B-4F90-A6E1-2B9D0C4F8E17").value();
    // Registered with its version suffix; the chooser is expected to list it without the suffix.
    entry.progId = "KvTest.Chooser.1";
    entry.categories.push_back(kv::com::CATID_Programmable);
    ASSERT_EQ(kv::com::ClassRegistry::Instance().Register(entry, SettingsScope::User), kv::com::S_OK);
  }
  void Run(AddinManager& manager) {
    RunManagerDialog(manager, nullptr, [this] { ++resets; });
  }
  // Counts the tool bar resets asked for, one for each run of the dialog.
  int resets = 0;
};

// The command editor: refusals, then the command typed and chosen.
void MakeCommand(CAddinCommandDlg& editor) {
  EXPECT_EQ(Control<QComboBox>(editor, CAddinCommandDlg::kInMenu)->currentText(), QStringLiteral("Tools"));
  EXPECT_FALSE(Widget(editor, CAddinCommandDlg::kPopupFlags)->isHidden());  // all windows: a choice
  // The image choice stays disabled until the tool bar box is ticked further down.
  EXPECT_FALSE(Widget(editor, CAddinCommandDlg::kIcon)->isEnabled());
  Click(Widget(editor, kv::gui::IDOK));
  EXPECT_TRUE(editor.isVisible());  // no menu text
  Type(Widget(editor, CAddinCommandDlg::kMenuText), QStringLiteral("Check"));
  QComboBox* menu = Control<QComboBox>(editor, CAddinCommandDlg::kInMenu);
  menu->setFocus();
  // The limit of 20 steps keeps a missing menu entry from looping forever; the checks that follow
  // would then fail.
  for (int k = 0; k < 20 && menu->currentText() != QStringLiteral("Results"); ++k) Key(menu, Qt::Key_Down);
  Click(Widget(editor, kv::gui::IDOK));
  EXPECT_TRUE(editor.isVisible());  // that menu is for results windows only
  for (int k = 0; k < 20 && menu->currentText() != QStringLiteral("Tools"); ++k) Key(menu, Qt::Key_Up);
  // One step down from all windows. The stored command must then have view flags 4, and the choice
  // of context menus disappears because it applies to all windows only.
  Key(Widget(editor, CAddinCommandDlg::kViewFlags), Qt::Key_Down);  // the 2D model editor
  EXPECT_TRUE(Widget(editor, CAddinCommandDlg::kPopupFlags)->isHidden());
  Tick(Widget(editor, CAddinCommandDlg::kShowInToolbar));
  EXPECT_TRUE(Widget(editor, CAddinCommandDlg::kIcon)->isEnabled());
  // The field turns the key press itself into a shortcut, so no text is typed.
  Key(Widget(editor, CAddinCommandDlg::kHotKey), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Control<QLineEdit>(editor, CAddinCommandDlg::kHotKey)->text(), QStringLiteral("Ctrl+K"));
  Click(Widget(editor, kv::gui::IDOK));
}

TEST_F(ManagerDialog, AddsEditsAndRemovesAnAddinAndTheSettingsReadBack) {
  AddinManager& manager = AddinManager::Instance();
  // The actions are queued before Run is called below, since Run blocks until the dialog closes.
  // The handlers for the inner windows are nested in the same way, each queued just before the
  // click that opens its window.
  WhenModal<CAddinManagerDlg>([&](CAddinManagerDlg& dialog) {
    // With no row selected this gives the first recorded message and opens no property sheet, so
    // the sheet handler below is still free for the Add button.
    Click(Widget(dialog, CAddinManagerDlg::kProperties));  // nothing selected
    WhenModal<CAddinPropSheet>([&](CAddinPropSheet& sheet) {
      EXPECT_EQ(sheet.windowTitle(), QStringLiteral("New Add-in"));
      CAddinProppageGeneral& general = sheet.General();
      // Refused for want of a server; the sheet stays open and the steps go on in it.
      Click(sheet.Button(kv::gui::IDOK));  // no server
      WhenModal<CAddinClassesDlg>([&](CAddinClassesDlg& chooser) {
        // The versioned identifier must not be offered, just the one without its version.
        EXPECT_TRUE(chooser.List()->findItems(QStringLiteral("KvTest.Chooser.1"), Qt::MatchExactly).isEmpty());
        ClickListItem(chooser.List(), QStringLiteral("KvTest.Chooser"));
        Click(Widget(chooser, kv::gui::IDOK));
      });
      Click(Widget(general, CAddinProppageGeneral::kBrowse));
      EXPECT_EQ(general.GetDlgItemText(CAddinProppageGeneral::kServer), QStringLiteral("KvTest.Chooser"));
      Click(sheet.Button(kv::gui::IDOK));  // no command
      // Queued after the second refusal and before the click on the button that opens the editor.
      WhenModal<CAddinCommandDlg>([](CAddinCommandDlg& editor) { MakeCommand(editor); });
      Click(Widget(general, CAddinProppageGeneral::kAddCommand));
      ASSERT_EQ(general.Commands()->topLevelItemCount(), 1);
      EXPECT_EQ(general.Commands()->topLevelItem(0)->text(2), QStringLiteral("2D model editor"));
      // Now a server and a command are present, so the sheet closes and the manager adds the
      // record.
      Click(sheet.Button(kv::gui::IDOK));
    });
    Click(Widget(dialog, CAddinManagerDlg::kAdd));
    ASSERT_EQ(dialog.List()->count(), 1);
    // Without a friendly name the list shows the server's identifier; after the edit below it
    // shows Checker. The new row must also have been selected.
    EXPECT_EQ(dialog.List()->currentItem()->text(), QStringLiteral("KvTest.Chooser"));
    const QString description = dialog.Description()->toPlainText();
    EXPECT_TRUE(description.contains(QStringLiteral("Check (in the menu Tools)"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Server: KvTest.Chooser"))) << description.toStdString();

    WhenModal<CAddinPropSheet>([](CAddinPropSheet& sheet) {
      EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Add-in Properties"));
      // The description page is the second tab and must be brought to the front before its field
      // is used.
      ClickAt(sheet.TabBar(), sheet.TabBar()->tabRect(1).center());
      Type(Widget(sheet.Descr(), CAddinProppageDescr::kFriendlyName), QStringLiteral("Checker"));
      Click(sheet.Button(kv::gui::IDOK));
    });
    Click(Widget(dialog, CAddinManagerDlg::kProperties));
    EXPECT_EQ(dialog.List()->item(0)->text(), QStringLiteral("Checker"));
    // OK stores the loaded states of the rows and lets Run return.
    Click(Widget(dialog, kv::gui::IDOK));
  });
  Run(manager);
  EXPECT_EQ(resets, 1);
  // The five refusals in the order they were provoked, with no other question among them.
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Select an add-in in the list.",
                                               "Enter the programmatic identifier of the add-in's server.",
                                               "Add at least one command to the add-in.",
                                               "Enter the text of the menu item.",
                                               "Commands in the Results menu must be for results windows only."}));

  // Dropping the instance forces the next one to read the settings, so the checks below see what
  // was stored and not what was in memory.
  AddinManager::DiscardInstance();
  AddinManager& again = AddinManager::Instance();
  ASSERT_EQ(again.Addins().size(), 1u);
  const AddinRecord& read = again.Addins()[0];
  EXPECT_EQ(read.FriendlyName, "Checker");
  EXPECT_EQ(read.Server, "KvTest.Chooser");
  EXPECT_EQ(read.Type, 0);
  EXPECT_TRUE(read.Loaded);
  // The user's scope, because the machine list could not be written.
  EXPECT_EQ(read.RootKey, SettingsScope::User);
  ASSERT_EQ(read.Commands.size(), 1u);
  const AddinCommand& c = read.Commands[0];
  EXPECT_EQ(c.MenuText, "Check");
  EXPECT_EQ(c.InMenu, "Tools");
  EXPECT_EQ(c.ViewFlags, 4);
  // The context menu choice was hidden for this view, and the editor then stores 1.
  EXPECT_EQ(c.PopupFlags, 1);
  EXPECT_TRUE(c.ShowInToolbar);
  EXPECT_EQ(c.ToolbarIconIndex, 0);
  EXPECT_TRUE(c.UseShortcut);
  EXPECT_EQ(c.ShortcutKey, 'K');
  EXPECT_EQ(c.ShortcutModifiers, kShortcutCtrl);

  // Removing asks first; Cancel afterwards keeps what was removed.
  prompts->Clear();
  // The first question is answered No and the second Yes, so the row count below stays 1 and then
  // drops to 0.
  prompts->Script({kv::base::IDNO, kv::base::IDYES});
  WhenModal<CAddinManagerDlg>([](CAddinManagerDlg& dialog) {
    ClickListItem(dialog.List(), QStringLiteral("Checker"));
    Click(Widget(dialog, CAddinManagerDlg::kRemove));
    EXPECT_EQ(dialog.List()->count(), 1);
    Click(Widget(dialog, CAddinManagerDlg::kRemove));
    EXPECT_EQ(dialog.List()->count(), 0);
    // Cancel does not undo the removal, which the manager carried out when the question was
    // answered.
    Click(Widget(dialog, kv::gui::IDCANCEL));
  });
  Run(again);
  EXPECT_EQ(Asked(), std::vector<std::string>(2, "Remove the add-in Checker?"));
  // The reference named again is not used past this point, as its object is dropped here. The new
  // instance reads an empty list, so the removal reached the settings.
  AddinManager::DiscardInstance();
  EXPECT_TRUE(AddinManager::Instance().Addins().empty());
}

TEST_F(ManagerDialog, CommandEditorKeepsWhatItHasNoControlForAndClearsAnUnknownImage) {
  AddinCommand command;
  command.SetDefaults();
  command.MenuText = "Old";
  // Flags for one kind of window, so the context menu choice is expected to be hidden.
  command.ViewFlags = 8;
  command.ProblemFlags = 6;
  command.ShowTextInToolbar = true;
  // The shared strip has 26 images, with indexes 0 to 25, so 30 names none and the image box must
  // show no selection.
  command.ToolbarIconIndex = 30;
  command.PopupFlags = -1;
  CAddinCommandDlg editor(command);
  // Queued before DoModal, which blocks until OK is clicked in the handler.
  WhenModal<CAddinCommandDlg>([](CAddinCommandDlg& dialog) {
    EXPECT_EQ(dialog.Combo(CAddinCommandDlg::kIcon)->currentIndex(), -1);
    EXPECT_TRUE(dialog.GetDlgItem(CAddinCommandDlg::kPopupFlags)->Widget()->isHidden());
    // Leaves a picture of the editor in the build folder for looking at; no check depends on it.
    dialog.grab().save(QStringLiteral(KV_BINARY_DIR "/addin_command_editor.png"));
    Click(dialog.GetDlgItem(kv::gui::IDOK)->Widget());
  });
  ASSERT_EQ(editor.DoModal(), kv::gui::IDOK);
  // The unknown image is stored as -1 and the hidden context menu flags fall back to 1. The
  // problem flags and the text option must come back as they went in.
  EXPECT_EQ(editor.Command().ToolbarIconIndex, -1);
  EXPECT_EQ(editor.Command().PopupFlags, 1);
  EXPECT_EQ(editor.Command().ProblemFlags, 6);
  EXPECT_TRUE(editor.Command().ShowTextInToolbar);
  EXPECT_FALSE(editor.Command().UseShortcut);
  EXPECT_TRUE(Asked().empty());
}

}  // namespace
}  // namespace kv::addins::testing

namespace kv::addins::testing {
namespace {

// Uses no fixture, so it registers the program's resources itself; the manager's layout loads its
// title from them when it is built.
TEST(AddinTemplates, LayoutsAreSound) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  RegisterAddinManagerTemplate();
  // 1262 is the manager dialog; the others come from RegisterAddinEditorTemplates, which
  // RegisterAddinManagerTemplate calls.
  for (int id : {1262, 1263, 1264, 1265, 1266}) {
    // A fresh host for each template keeps the controls of one layout out of the check of the
    // next.
    QWidget host;
    ASSERT_TRUE(kv::gui::DialogTemplates::Build(id, &host)) << id;
    // CheckTemplate returns its findings as texts, so an empty list is a pass and a failure prints
    // them.
    EXPECT_EQ(kv::gui::CheckTemplate(id, &host), std::vector<std::string>{}) << id;
  }
}

}  // namespace
}  // namespace kv::addins::testing
