// Add-in commands chosen where a user meets them in the windows: the context menus of the
// field and harmonic pictures, the harmonic legend, the problem tree, the label view and the
// circuit editor, the Tools menu with a field picture active and the field frame's add-in tool
// bar. Each reaches the add-in with the view kind of its window: one add-in per kind, each
// for that kind only (ViewFlags a single bit), writes its own file when it runs.

#include <QContextMenuEvent>
#include <QDir>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/desktop/addin_support.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "automation/addinhost/addin_manager.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_view.h"
#include "data/gui/label_view.h"
#include "examples/generator/examples.h"
#include "platform/base/settings/settings_store.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/field/legend_wnd.h"
#include "problem/document/problem_doc.h"

namespace kv::desktop {
namespace {

using kv::base::SettingsKey;
using kv::base::SettingsScope;
using testing::Pump;
using testing::ReadWhenWritten;
using testing::TopMenu;

void RightClick(QWidget* target, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

/// The context-menu event a right click gives a widget that takes its menu from that event.
void ContextClick(QWidget* target, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
}

void LeftClick(QWidget* target) {
  const QPoint at = target->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

class DesktopAddinRoutesTest : public testing::DesktopTest {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
    DesktopTest::SetUp();
    kv::addins::AddinManager::DiscardInstance();
    for (int kind : {1, 2, 3, 4}) {
      const std::string tag = "k" + std::to_string(kind);
      std::optional<SettingsKey> addin =
          SettingsKey::Create(SettingsScope::User, kv::addins::AddinsKeyPath(kv::addins::kAddinsKey) + "\\" + tag);
      ASSERT_TRUE(addin);
      addin->WriteDword("Type", 1);
      addin->WriteString("Server", "/bin/sh -c 'echo \"$0\" > \"$1\"' " + tag + " " + (folder / (tag + ".txt")).string());
      addin->WriteString("FriendlyName", "Kind " + std::to_string(kind));
      addin->WriteDword("LoadBehavior", 1);
      std::optional<SettingsKey> command = addin->CreateSubKey("Command0");
      ASSERT_TRUE(command);
      command->WriteString("MenuText", "Kind " + std::to_string(kind) + " command");
      command->WriteDword("ViewFlags", 1 << kind);
      command->WriteDword("ShowInPopup", 1);
      command->WriteDword("ShowInToolbar", 1);
    }
  }
  void TearDown() override {
    kv::gui::PopupMenu::ScriptChoice({});
    DesktopTest::TearDown();
    kv::addins::AddinManager::DiscardInstance();
  }
  /// The main-menu and button id of the add-in of a kind (its context-menu id is one more).
  static unsigned IdOf(int kind) {
    for (const kv::addins::AddinRecord& addin : kv::addins::AddinManager::Instance().Addins())
      if (addin.FriendlyName == "Kind " + std::to_string(kind)) return addin.Commands.at(0).CommandId;
    ADD_FAILURE() << "no add-in of kind " << kind;
    return 0;
  }
  /// The next context menu chooses the add-in item of a kind; `offered` tells whether it had it.
  /// The menu is saved as a picture when one is named.
  void ChooseInNextMenu(int kind, QString picture = {}) {
    offered = false;
    const unsigned id = IdOf(kind) + 1;
    kv::gui::PopupMenu::ScriptChoice([this, id, picture](QMenu& menu) -> kv::doc::CommandId {
      if (!picture.isEmpty()) {
        QDir().mkpath(QStringLiteral(KV_BINARY_DIR "/screenshots"));
        menu.grab().save(QStringLiteral(KV_BINARY_DIR "/screenshots/") + picture);
      }
      for (QAction* a : menu.actions())
        if (kv::gui::CommandOf(a) == id && a->isEnabled()) {
          offered = true;
          return id;
        }
      return 0;
    });
  }
  /// Which add-in wrote its file ("k3\n": the kind 3 add-in ran); the file is taken away.
  std::string Ran(int kind, int milliseconds = 5000) {
    const std::filesystem::path file = folder / ("k" + std::to_string(kind) + ".txt");
    std::string text = ReadWhenWritten(file, milliseconds);
    std::filesystem::remove(file);
    return text;
  }
  kv::examples::WrittenExample Example(const char* name) {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / name, &written, name), "");
    return written.at(0);
  }
  bool offered = false;
};

TEST_F(DesktopAddinRoutesTest, TheFieldPictureRunsItsKindFromItsMenuTheToolsMenuAndItsToolBar) {
  const std::filesystem::path results = testing::SolveInBatch(Example("coaxial_capacitor").problem);
  ASSERT_FALSE(results.empty()) << "solved in batch";
  ASSERT_EQ(Start({results.string()}), StartResult::Running);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::post::gui::FieldFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::post::gui::FieldView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(CurrentAddinViewKind(), 3);

  // The picture's context menu: the results windows' command, run for a results window.
  ChooseInNextMenu(3, QStringLiteral("desktop-field-addin-menu.png"));
  RightClick(view->viewport(), view->viewport()->rect().center());
  EXPECT_TRUE(offered);
  EXPECT_EQ(Ran(3), "k3\n");

  // The Tools menu while the picture is active: the same command, still for a results window.
  QMenu* tools = TopMenu(*Main().menuBar(), QStringLiteral("&Tools"));
  ASSERT_NE(tools, nullptr);
  Q_EMIT tools->aboutToShow();
  QAction* item = nullptr;
  for (QAction* a : tools->actions())
    if (kv::gui::CommandOf(a) == IdOf(3)) item = a;
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(Ran(3), "k3\n");

  // The legend's menu ("Legend").
  // A colour map of the potential, and its legend.
  const std::array<float, 2> range{0, 1};
  view->SetPictureLayers(1 | 2, 0, &range, -1, -1);
  kv::doc::SendCommand(*view, kv::post::gui::FieldCommands::kLegend);
  Pump();
  QWidget* legend = frame->Legend();
  ASSERT_NE(legend, nullptr);
  auto* legendView = dynamic_cast<QAbstractScrollArea*>(legend);
  ASSERT_NE(legendView, nullptr);
  ChooseInNextMenu(3);
  RightClick(legendView->viewport(), legendView->viewport()->rect().center());
  EXPECT_TRUE(offered);
  EXPECT_EQ(Ran(3), "k3\n");

  // The frame's add-in bar carries the button of that command alone.
  auto* bar = frame->findChild<kv::gui::ToolBarEx*>(QStringLiteral("field-toolbar-addins"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(frame));
  std::vector<unsigned> buttons;
  for (QAction* a : bar->actions())
    if (!a->isSeparator()) buttons.push_back(kv::gui::CommandOf(a));
  ASSERT_EQ(buttons, std::vector<unsigned>{IdOf(3)});
  frame->show();
  Pump();
  frame->grab().save(QStringLiteral(KV_BINARY_DIR "/screenshots/desktop-field-addin-toolbar.png"));
  QWidget* button = bar->widgetForAction(bar->actions().back());
  ASSERT_NE(button, nullptr);
  LeftClick(button);
  EXPECT_EQ(Ran(3), "k3\n");
  // Nothing ran for another kind on the way.
  EXPECT_EQ(Ran(2, 200), "");
}

TEST_F(DesktopAddinRoutesTest, TheHarmonicPictureAndItsLegendRunTheResultsKind) {
  const std::filesystem::path results = testing::SolveInBatch(Example("skin_effect_wire").problem);
  ASSERT_FALSE(results.empty()) << "solved in batch";
  ASSERT_EQ(Start({results.string()}), StartResult::Running);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::post::gui::HsFieldFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::post::gui::HsFieldView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);

  ChooseInNextMenu(3);
  RightClick(view->viewport(), view->viewport()->rect().center());
  EXPECT_TRUE(offered);
  EXPECT_EQ(Ran(3), "k3\n");

  QWidget* legend = kv::post::gui::AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  ChooseInNextMenu(3);
  ContextClick(legend, legend->rect().center());
  EXPECT_TRUE(offered);
  EXPECT_EQ(Ran(3), "k3\n");

  // The harmonic frame carries the results windows' add-in bar too.
  auto* bar = frame->findChild<kv::gui::ToolBarEx*>(QStringLiteral("hs-field-toolbar-addins"));
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(bar->actions().isEmpty());
  EXPECT_EQ(kv::gui::CommandOf(bar->actions().back()), IdOf(3));
}

TEST_F(DesktopAddinRoutesTest, TheProblemTreeTheLabelViewAndTheCircuitEditorRunTheirKinds) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const kv::examples::WrittenExample coil = Example("rl_coil");
  ASSERT_EQ(Start({coax.data.string(), coax.problem.string()}), StartResult::Running);
  Pump();

  // The problem tree's menu ("Problem"): the trees' command.
  ProblemOutlineView* tree = nullptr;
  kv::datagui::CDataTreeView* labels = nullptr;
  for (CProblemDoc* problem : app->GetProblemDocuments())
    for (kv::doc::View* v : problem->Views())
      if (auto* t = dynamic_cast<ProblemOutlineView*>(v)) tree = t;
  for (kv::gui::ChildFrameWindow* child : Main().Children())
    if (auto* l = dynamic_cast<kv::datagui::CDataTreeView*>(child->GetActiveView())) labels = l;
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(AddinViewKindOf(tree), 1);
  EXPECT_EQ(AddinViewKindOf(labels), 1);
  ASSERT_GT(tree->topLevelItemCount(), 0);
  ChooseInNextMenu(1, QStringLiteral("desktop-problem-tree-addin-menu.png"));
  RightClick(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
  EXPECT_TRUE(offered) << "the tree's menu has the add-in item";
  Pump();
  EXPECT_EQ(Ran(1), "k1\n");

  // A label view's menu ("Label").
  ChooseInNextMenu(1);
  RightClick(labels->viewport(), labels->visualItemRect(labels->Head(0)).center());
  EXPECT_TRUE(offered);
  EXPECT_EQ(Ran(1), "k1\n");

  // The circuit editor's menu ("Circuit"): the circuit editor's command, run for it.
  ASSERT_NE(app->OpenDocumentFile(std::filesystem::path(coil.data).replace_extension(".kcr")), nullptr);
  Pump();
  kv::circuit_gui::CCircuitView* circuit = nullptr;
  for (kv::gui::ChildFrameWindow* child : Main().Children())
    if (auto* c = dynamic_cast<kv::circuit_gui::CCircuitView*>(child->GetActiveView())) circuit = c;
  ASSERT_NE(circuit, nullptr);
  EXPECT_EQ(AddinViewKindOf(circuit), 4);
  ChooseInNextMenu(4);
  RightClick(circuit->viewport(), QPoint(5, 5));
  EXPECT_TRUE(offered);
  EXPECT_EQ(Ran(4), "k4\n");
}

}  // namespace
}  // namespace kv::desktop
