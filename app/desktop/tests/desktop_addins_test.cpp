// The add-ins in the real main frame: their items in its menus, their buttons on its tool bar,
// their shortcuts after the F1 rule, their prompts and tool tips, and their commands run.

#include <QDialog>
#include <QKeyEvent>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <QLabel>
#include <QMenuBar>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/desktop/addin_support.h"
#include "app/desktop/app_commands.h"
#include "automation/addinhost/gui/addin_manager_dialog.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "automation/addinhost/addin_manager.h"
#include "circuit/gui/circuit_frame.h"
#include "examples/generator/examples.h"
#include "platform/base/services/modal_scope.h"
#include "platform/base/settings/settings_store.h"
#include "platform/gui/qt_text.h"

namespace kv::desktop {
namespace {

using kv::base::SettingsKey;
using kv::base::SettingsScope;
using testing::Pump;
using testing::ReadWhenWritten;
using testing::TopMenu;

bool IsAddinCommand(unsigned id) { return id >= 15000 && id <= 18999; }

std::vector<std::string> Items(QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* a : menu.actions())
    out.push_back(a->isSeparator() ? "-" : std::to_string(kv::gui::CommandOf(a)) + ":" + kv::gui::FromQString(a->text()));
  return out;
}

class DesktopAddinsTest : public testing::DesktopTest {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
    DesktopTest::SetUp();
    kv::addins::AddinManager::DiscardInstance();
    // One program add-in: a Tools command with a button and a shortcut, a command of the model
    // editor, and one on plain F1 (which the F1 rule keeps from it).
    SettingsKey writer = Addin("writer", "Writer", "/bin/sh -c 'echo \"$0\" > \"$1\"' ran " + (folder / "ran.txt").string());
    SettingsKey report = Command(writer, "Command0", "&Report...\\tCtrl+R");
    report.WriteString("StatusLine", "Writes the report");
    report.WriteDword("ShowInToolbar", 1);
    report.WriteDword("ShowInPopup", 1);
    report.WriteDword("ToolbarIconIndex", 2);
    report.WriteDword("UseShortcut", 1);
    report.WriteDword("ShortcutKey", 'R');
    report.WriteDword("ShortcutModifiers", kv::addins::kShortcutCtrl);
    SettingsKey model = Command(writer, "Command1", "Model thing");
    model.WriteDword("ViewFlags", 4);
    SettingsKey f1 = Command(writer, "Command2", "On F1");
    f1.WriteString("InMenu", "&Help");
    f1.WriteDword("UseShortcut", 1);
    f1.WriteDword("ShortcutKey", 0x70);
    SettingsKey other = Addin("other", "Zed", "/bin/sh -c 'echo \"$0\" > \"$1\"' shifted " + (folder / "f1.txt").string());
    SettingsKey shifted = Command(other, "Command0", "Shifted F1");
    shifted.WriteString("InMenu", "&Help");
    shifted.WriteDword("UseShortcut", 1);
    shifted.WriteDword("ShortcutKey", 0x70);
    shifted.WriteDword("ShortcutModifiers", kv::addins::kShortcutShift);
  }
  void TearDown() override {
    DesktopTest::TearDown();
    kv::addins::AddinManager::DiscardInstance();
  }
  SettingsKey Addin(const std::string& key, const std::string& name, const std::string& server) {
    std::optional<SettingsKey> addin =
        SettingsKey::Create(SettingsScope::User, kv::addins::AddinsKeyPath(kv::addins::kAddinsKey) + "\\" + key);
    EXPECT_TRUE(addin);
    addin->WriteDword("Type", 1);
    addin->WriteString("Server", server);
    addin->WriteString("FriendlyName", name);
    addin->WriteDword("LoadBehavior", 1);
    return *addin;
  }
  SettingsKey Command(const SettingsKey& addin, const std::string& sub, const std::string& text) {
    std::optional<SettingsKey> command = addin.CreateSubKey(sub);
    EXPECT_TRUE(command);
    command->WriteString("MenuText", text);
    return *command;
  }
  void Press(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(Main().MdiArea().viewport(), &press);
  }
};

TEST_F(DesktopAddinsTest, ToolsMenuAndMainToolBarCarryTheAddinCommands) {
  ASSERT_EQ(Start(), StartResult::Running);
  CMainFrame& main = Main();
  // The button at the end of the main tool bar, after a separator, with the add-in's tool tip.
  const QList<QAction*> buttons = main.MainToolBar()->actions();
  ASSERT_GE(buttons.size(), 2);
  EXPECT_EQ(kv::gui::CommandOf(buttons.back()), 15000u);
  EXPECT_TRUE(buttons[buttons.size() - 2]->isSeparator());
  EXPECT_FALSE(buttons.back()->icon().isNull());
  EXPECT_EQ(main.ToolTipOf(buttons.back()), QStringLiteral("Report (Ctrl+R)"));
  // A reset of the main tool bar puts the buttons on afresh, once; other bars are left alone.
  EXPECT_EQ(main.OnResetToolBar(128), 0);
  EXPECT_EQ(main.OnResetToolBar(148), 1);
  Pump();
  int addinButtons = 0;
  for (QAction* a : main.MainToolBar()->actions()) addinButtons += IsAddinCommand(kv::gui::CommandOf(a));
  EXPECT_EQ(addinButtons, 1);

  // Opening the Tools menu merges the items of its name; opening it again does not repeat them.
  QMenu* tools = TopMenu(*main.menuBar(), QStringLiteral("&Tools"));
  ASSERT_NE(tools, nullptr);
  Q_EMIT tools->aboutToShow();
  Q_EMIT tools->aboutToShow();
  const std::vector<std::string> items = Items(*tools);
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items.back(), "15000:&Report...\tCtrl+R");
  EXPECT_EQ(items[items.size() - 2], "-");
  EXPECT_EQ(std::count(items.begin(), items.end(), "15000:&Report...\tCtrl+R"), 1);
  // The model editor's command is only there while a model window is active.
  EXPECT_EQ(std::count(items.begin(), items.end(), "15002:Model thing"), 0);
  EXPECT_TRUE(tools->actions().back()->isEnabled());
  EXPECT_EQ(CurrentAddinViewKind(), 0);

  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  ASSERT_NE(app->OpenDocumentFile(written.at(0).model), nullptr);
  Pump();
  EXPECT_EQ(CurrentAddinViewKind(), 2);
  // The model window brings its own menu bar, with a Tools menu of its own.
  tools = TopMenu(*main.menuBar(), QStringLiteral("&Tools"));
  ASSERT_NE(tools, nullptr);
  Q_EMIT tools->aboutToShow();
  EXPECT_EQ(Items(*tools).back(), "15002:Model thing");

  // Choosing the item runs the command as the main frame's (kind 2).
  QAction* chosen = tools->actions().back();
  chosen->trigger();
  EXPECT_EQ(ReadWhenWritten(folder / "ran.txt"), "ran\n");
}

TEST_F(DesktopAddinsTest, ContextMenusOfANameGetTheirItemsWithTheContextMenuId) {
  ASSERT_EQ(Start(), StartResult::Running);
  kv::gui::PopupMenu named(kMainFrameResource, &Main(), "Field");
  ASSERT_NE(named.Prepared(), nullptr);
  EXPECT_EQ(Items(*named.Prepared()).back(), "15001:&Report...\tCtrl+R");
  kv::gui::PopupMenu nameless(kMainFrameResource, &Main());
  for (const std::string& item : Items(*nameless.Prepared())) EXPECT_EQ(item.rfind("150", 0), std::string::npos) << item;
  // Chosen, the command reaches its owner and runs.
  kv::gui::PopupMenu::ScriptChoice([](QMenu&) { return 15001u; });
  EXPECT_EQ(named.Track(QPoint(0, 0)), 15001u);
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_EQ(ReadWhenWritten(folder / "ran.txt"), "ran\n");
}

TEST_F(DesktopAddinsTest, ShortcutsComeAfterTheF1RuleAndBeforeTheFramesKeys) {
  ASSERT_EQ(Start(), StartResult::Running);
  // Plain F1 is swallowed before the add-ins see it: the command bound to it does not run.
  Press(Qt::Key_F1, Qt::NoModifier);
  EXPECT_EQ(ReadWhenWritten(folder / "ran.txt", 300), "");
  Press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(ReadWhenWritten(folder / "ran.txt"), "ran\n");
  // Shift+F1 passes the F1 rule and reaches the add-in bound to it.
  Press(Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(ReadWhenWritten(folder / "f1.txt"), "shifted\n");
  // Under a modal dialog the keys are left to the dialog.
  std::filesystem::remove(folder / "ran.txt");
  {
    kv::base::ModalScope dialog;
    Press(Qt::Key_R, Qt::ControlModifier);
  }
  EXPECT_EQ(ReadWhenWritten(folder / "ran.txt", 300), "");
}

TEST_F(DesktopAddinsTest, PromptsOfAddinCommandsComeFirst) {
  ASSERT_EQ(Start(), StartResult::Running);
  CMainFrame& main = Main();
  EXPECT_EQ(main.GetMessageString(15000), "Writes the report");
  EXPECT_EQ(main.GetMessageString(15002), " ");  // no status line: a blank, not the frame's own prompt
  EXPECT_EQ(main.GetMessageString(15004), " ");
  EXPECT_EQ(main.GetMessageString(15006), "");  // no such command
  main.SetMessageString(15000);
  EXPECT_EQ(main.StatusBar().PaneText(0), QStringLiteral("Writes the report"));
  main.SetMessageString(0, "Own text");
  EXPECT_EQ(main.StatusBar().PaneText(0), QStringLiteral("Own text"));
  std::string tip;
  EXPECT_TRUE(main.GetToolbarButtonToolTipText(15000, tip));
  EXPECT_EQ(tip, "Report (Ctrl+R)");
  EXPECT_FALSE(main.GetToolbarButtonToolTipText(57600, tip));

  // Hovering an item of an open menu shows its prompt.
  QMenu* tools = TopMenu(*main.menuBar(), QStringLiteral("&Tools"));
  ASSERT_NE(tools, nullptr);
  tools->popup(main.mapToGlobal(QPoint(10, 10)));
  Pump();
  QAction* report = tools->actions().back();
  ASSERT_EQ(kv::gui::CommandOf(report), 15000u);
  tools->setActiveAction(report);
  Pump();
  EXPECT_EQ(main.StatusBar().PaneText(0), QStringLiteral("Writes the report"));
  tools->hide();
  Pump();
}

TEST_F(DesktopAddinsTest, TheManagerDialogStoresTheLoadedStatesAndButtonsAndKeysFollow) {
  SettingsKey beta = Addin("beta", "Beta", "/bin/true");
  beta.WriteDword("LoadBehavior", 0);
  Command(beta, "Command0", "Beta button").WriteDword("ShowInToolbar", 1);
  ASSERT_EQ(Start(), StartResult::Running);
  CMainFrame& main = Main();
  auto addinButtons = [&] {
    std::vector<std::string> tips;
    for (QAction* a : main.MainToolBar()->actions())
      if (IsAddinCommand(kv::gui::CommandOf(a))) tips.push_back(kv::gui::FromQString(a->toolTip()));
    return tips;
  };
  EXPECT_EQ(addinButtons(), std::vector<std::string>{"Report (Ctrl+R)"});
  // Scripted: the rows in list order (Beta, Writer, Zed); Beta switched on, Writer off.
  auto runDialog = [&](bool ok) {
    QString description;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<kv::addins::CAddinManagerDlg*>(w); dialog != nullptr && dialog->isVisible()) {
          QListWidget* list = dialog->List();
          list->item(0)->setCheckState(list->item(0)->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
          list->item(1)->setCheckState(list->item(1)->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
          list->setCurrentRow(0);
          description = dialog->Description()->toPlainText();
          dialog->GetDlgItem(ok ? kv::gui::IDOK : kv::gui::IDCANCEL)->As<QPushButton>()->click();
          return;
        }
    });
    kv::doc::SendCommand(main, kCommandAddinManager);
    Pump();
    return description;
  };
  EXPECT_EQ(runDialog(true), QStringLiteral("Beta button (in the menu Tools)\nServer: /bin/true"));
  auto stored = [&](const std::string& key) {
    auto k = SettingsKey::Open(SettingsScope::User, kv::addins::AddinsKeyPath(kv::addins::kAddinsKey) + "\\" + key,
                               kv::base::Access::ReadOnly);
    return k ? k->ReadDword("LoadBehavior").value_or(9) : 9u;
  };
  EXPECT_EQ(stored("beta"), 1u);
  EXPECT_EQ(stored("writer"), 0u);
  EXPECT_EQ(addinButtons(), std::vector<std::string>{"Beta button"});
  Press(Qt::Key_R, Qt::ControlModifier);  // the shortcut went with its add-in
  EXPECT_EQ(ReadWhenWritten(folder / "ran.txt", 300), "");

  // Cancel keeps the stored states.
  runDialog(false);
  EXPECT_EQ(stored("beta"), 1u);
  EXPECT_EQ(stored("writer"), 0u);
  EXPECT_EQ(addinButtons(), std::vector<std::string>{"Beta button"});
}

TEST_F(DesktopAddinsTest, TheManagerDialogLabelsItsListAndItsDescription) {
  ASSERT_EQ(Start(), StartResult::Running);
  bool shown = false;
  QImage picture;
  // What the user sees of each box while the dialog is open (it goes when it closes).
  struct Labelled {
    QRect box;
    QString label;  ///< the text of the label that names the box
    QRect labelPlace;
  };
  std::vector<Labelled> boxes;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (shown || dialog == nullptr || !dialog->isVisible() || dialog->windowTitle() != "Add-in Manager") continue;
      auto* list = dialog->findChild<QListWidget*>();
      auto* text = dialog->findChild<QPlainTextEdit*>();
      if (list == nullptr || text == nullptr) continue;
      shown = true;
      list->setCurrentRow(0);
      picture = dialog->grab().toImage();
      for (QWidget* box : {static_cast<QWidget*>(list), static_cast<QWidget*>(text)}) {
        Labelled entry{QRect(box->mapTo(dialog, QPoint(0, 0)), box->size()), {}, {}};
        for (QLabel* label : dialog->findChildren<QLabel*>())
          if (label->buddy() == box && label->isVisible()) {
            entry.label = label->text();
            entry.labelPlace = QRect(label->mapTo(dialog, QPoint(0, 0)), label->size());
          }
        boxes.push_back(entry);
      }
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == "Cancel") button->click();
    }
  });
  watcher.start();
  // Tools, Add-ins... as chosen from the menu.
  QAction* addins = nullptr;
  for (QAction* top : Main().menuBar()->actions())
    if (top->menu() != nullptr)
      for (QAction* a : top->menu()->actions())
        if (kv::gui::CommandOf(a) == kCommandAddinManager) addins = a;
  ASSERT_NE(addins, nullptr);
  addins->trigger();
  Pump();
  ASSERT_TRUE(shown);
  picture.save("/tmp/desktopa-addin-manager.png");
  ASSERT_EQ(boxes.size(), 2u);
  for (const Labelled& entry : boxes) {
    EXPECT_FALSE(entry.label.isEmpty()) << "every box has its label";
    EXPECT_LE(entry.labelPlace.bottom(), entry.box.top()) << "the label stands above its box";
    // The label's place shows its text: more than the dialog's background colour.
    QSet<QRgb> colours;
    const QRect place = entry.labelPlace.intersected(picture.rect());
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 1);
  }
  EXPECT_NE(boxes[0].label, boxes[1].label);
  // The description does not look like the list: the window's colour, not a list's base.
  const QPoint inList = boxes[0].box.bottomRight() - QPoint(6, 6), inText = boxes[1].box.bottomRight() - QPoint(6, 6);
  EXPECT_NE(picture.pixel(inText), picture.pixel(inList));
}


TEST_F(DesktopAddinsTest, AResetAfterTheManagerDialogReachesTheCircuitFrames) {
  // An add-in switched off with a button of the circuit editor's bar.
  SettingsKey beta = Addin("beta", "Beta", "/bin/true");
  beta.WriteDword("LoadBehavior", 0);
  SettingsKey button = Command(beta, "Command0", "Circuit button");
  button.WriteDword("ShowInToolbar", 1);
  button.WriteDword("ViewFlags", 16);
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start(), StartResult::Running);
  CMainFrame& main = Main();
  ASSERT_NE(app->OpenDocumentFile(folder / "examples" / "rl_coil.kcr"), nullptr);
  Pump();
  ASSERT_EQ(main.Children().size(), 1u);
  auto* frame = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(main.Children()[0]);
  ASSERT_NE(frame, nullptr);
  // A second frame on the same circuit must follow too.
  ASSERT_TRUE(kv::doc::SendCommand(*frame, 57648));
  Pump();
  ASSERT_EQ(main.Children().size(), 2u);
  auto addinButtons = [&](kv::gui::ChildFrameWindow* child) {
    std::vector<std::string> texts;
    auto* circuit = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(child);
    if (circuit == nullptr || circuit->ToolBar() == nullptr) return std::vector<std::string>{"<no bar>"};
    for (QAction* a : circuit->ToolBar()->actions())
      if (IsAddinCommand(kv::gui::CommandOf(a))) texts.push_back(kv::gui::FromQString(a->text()));
    return texts;
  };
  for (kv::gui::ChildFrameWindow* child : main.Children()) EXPECT_TRUE(addinButtons(child).empty());

  // The dialog switches Beta on (the first row); OK posts the resets.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<kv::addins::CAddinManagerDlg*>(w); dialog != nullptr && dialog->isVisible()) {
        QListWidget* list = dialog->List();
        list->item(0)->setCheckState(Qt::Checked);
        dialog->GetDlgItem(kv::gui::IDOK)->As<QPushButton>()->click();
        return;
      }
  });
  kv::doc::SendCommand(main, kCommandAddinManager);
  Pump();
  for (kv::gui::ChildFrameWindow* child : main.Children())
    EXPECT_EQ(addinButtons(child), std::vector<std::string>{"Circuit button"});
  // The main tool bar takes no button of the circuit's bar.
  for (QAction* a : main.MainToolBar()->actions())
    EXPECT_NE(kv::gui::FromQString(a->text()), "Circuit button");
  // A second reset puts the button on once.
  EXPECT_EQ(main.OnResetToolBar(kv::addins::kCircuitToolBar), 0);
  EXPECT_EQ(addinButtons(main.Children()[0]), std::vector<std::string>{"Circuit button"});
}

}  // namespace
}  // namespace kv::desktop
