// The main window's places as the user meets them: the problem panes (their height and their
// tab titles), the Window menu with its window list, the recent-file list of the File menu,
// the Problem Folder command's message and the Add-in Manager's lists.

#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabBar>
#include <QTreeWidget>
#include <optional>

#include "app/desktop/app_commands.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "common/program_settings.h"
#include "examples/generator/examples.h"
#include "platform/doc/recent_files.h"
#include "platform/doc/strings.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;
using testing::TopMenu;

// Opens the menu as a click on its title does, so its update pass runs; the menu stays open
// until closed.
void OpenMenu(QMenu& menu) {
  menu.popup(QPoint(0, 0));
  Pump();
}

QAction* ActionOf(QMenu& menu, kv::doc::CommandId id) {
  for (QAction* a : menu.actions())
    if (kv::gui::CommandOf(a) == id) return a;
  return nullptr;
}

class DesktopWindowsTest : public DesktopTest {
protected:
  void SetUp() override {
    DesktopTest::SetUp();
    for (const char* name : {"coaxial_capacitor", "busbar"})
      ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &examples, name), "");
    app->Settings().openLastProblem = false;
  }
  std::vector<kv::ui::CDockablePaneWithFrame*> ProblemPanes() {
    std::vector<kv::ui::CDockablePaneWithFrame*> out;
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame(); frame != nullptr && dynamic_cast<ProblemOutlineView*>(frame->GetActiveView()))
        out.push_back(pane);
    return out;
  }
  std::vector<kv::examples::WrittenExample> examples;
};

TEST_F(DesktopWindowsTest, ProblemPanesTakeHalfTheDockAndTheirTabsNameTheProblems) {
  ASSERT_EQ(Start(), StartResult::Running);
  Main().setGeometry(0, 0, 900, 700);
  Pump();
  ASSERT_NE(app->OpenDocumentFile(examples[0].problem), nullptr);
  Pump();
  auto panes = ProblemPanes();
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0]->windowTitle().toStdString(), "coaxial_capacitor.pbm");
  const int dockHeight = Main().centralWidget()->height();
  EXPECT_GT(panes[0]->height(), dockHeight / 3) << "pane " << panes[0]->height() << " of " << dockHeight;
  EXPECT_GT(Main().PropertiesDock()->height(), dockHeight / 3);

  ASSERT_NE(app->OpenDocumentFile(examples[1].problem), nullptr);
  Pump();
  panes = ProblemPanes();
  ASSERT_EQ(panes.size(), 2u);
  // The two problems share one place as tabs, each named after its problem.
  QStringList tabTexts;
  QTabBar* dockTabs = nullptr;
  for (QTabBar* bar : Main().findChildren<QTabBar*>())
    if (bar != &Main().Tabs() && bar->isVisible() && bar->count() == 2) dockTabs = bar;
  ASSERT_NE(dockTabs, nullptr);
  for (int k = 0; k < dockTabs->count(); ++k) tabTexts << dockTabs->tabText(k);
  EXPECT_TRUE(tabTexts.contains("coaxial_capacitor.pbm")) << tabTexts.join(",").toStdString();
  EXPECT_TRUE(tabTexts.contains("busbar.pbm")) << tabTexts.join(",").toStdString();
  for (kv::ui::CDockablePaneWithFrame* pane : panes)
    if (pane->isVisible()) {
      EXPECT_GT(pane->height(), dockHeight / 3);
    }
  // The pixels: each tab shows its text (more than its background colour).
  const QImage shot = Main().grab().toImage();
  shot.save("/tmp/desktopa-problem-panes.png");
  for (int k = 0; k < dockTabs->count(); ++k) {
    const QRect tab(dockTabs->mapTo(&Main(), dockTabs->tabRect(k).topLeft()), dockTabs->tabRect(k).size());
    QSet<QRgb> colours;
    for (int y = tab.top() + 2; y < tab.bottom() - 2; ++y)
      for (int x = tab.left() + 2; x < tab.right() - 2; ++x) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 2) << "tab " << k;
  }
}

TEST_F(DesktopWindowsTest, TheWindowMenuWorksWithDocumentsOpenAndListsTheirWindows) {
  ASSERT_EQ(Start(), StartResult::Running);
  // The bar's menu of a title as the bar is now (it is built again as the active window
  // changes), opened.
  const auto openTop = [this](const QString& title) {
    QMenu* menu = TopMenu(*Main().menuBar(), title);
    if (menu != nullptr) OpenMenu(*menu);
    return menu;
  };
  QMenu* window = TopMenu(*Main().menuBar(), "&Window");
  ASSERT_NE(window, nullptr);
  struct Item {
    kv::doc::CommandId id;
    bool enabledWithoutDocuments;
  };
  const std::vector<Item> items = {{57648, false}, {57649, false}, {57650, false}, {57651, false}};
  window = openTop("&Window");
  ASSERT_NE(window, nullptr);
  for (const Item& item : items) {
    ASSERT_NE(ActionOf(*window, item.id), nullptr) << item.id;
    EXPECT_EQ(ActionOf(*window, item.id)->isEnabled(), item.enabledWithoutDocuments) << item.id;
  }
  EXPECT_EQ(ActionOf(*window, CMainFrame::kFirstWindowListItem), nullptr) << "no windows to list";
  window->hide();

  ASSERT_NE(app->OpenDocumentFile(examples[0].model), nullptr);
  ASSERT_NE(app->OpenDocumentFile(examples[1].data), nullptr);
  Pump();
  window = openTop("&Window");
  ASSERT_NE(window, nullptr);
  for (const Item& item : items) EXPECT_TRUE(ActionOf(*window, item.id)->isEnabled()) << item.id;
  // The list: one numbered item per window, the active one checked.
  QAction* first = ActionOf(*window, CMainFrame::kFirstWindowListItem);
  QAction* second = ActionOf(*window, CMainFrame::kFirstWindowListItem + 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->text().toStdString(), "&1 coaxial_capacitor.mod");
  EXPECT_EQ(second->text().toStdString(), "&2 busbar.dcf");
  EXPECT_TRUE(first->isEnabled());
  EXPECT_FALSE(first->isChecked());
  EXPECT_TRUE(second->isChecked()) << "the data window opened last is active";
  Main().grab().save("/tmp/desktopa-window-menu.png");
  window->grab().save("/tmp/desktopa-window-menu-popup.png");
  // Choosing the first activates it; opening the menu again moves the check.
  first->trigger();
  window->hide();
  Pump();
  ASSERT_NE(Main().ActiveChild(), nullptr);
  EXPECT_EQ(Main().ActiveChild()->windowTitle().toStdString(), "coaxial_capacitor.mod");
  window = openTop("&Window");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ActionOf(*window, CMainFrame::kFirstWindowListItem)->isChecked());
  EXPECT_EQ(ActionOf(*window, CMainFrame::kFirstWindowListItem + 2), nullptr) << "the list is made afresh";
  window->hide();

  // A problem's pane is listed after the child windows; choosing a child again moves the check.
  ASSERT_NE(app->OpenDocumentFile(examples[0].problem), nullptr);
  Pump();
  window = openTop("&Window");
  ASSERT_NE(window, nullptr);
  QAction* problem = ActionOf(*window, CMainFrame::kFirstWindowListItem + 2);
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->text().toStdString(), "&3 coaxial_capacitor.pbm");
  EXPECT_TRUE(problem->isChecked()) << "the problem opened last is in use";
  ActionOf(*window, CMainFrame::kFirstWindowListItem + 1)->trigger();
  window->hide();
  Pump();
  window = openTop("&Window");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ActionOf(*window, CMainFrame::kFirstWindowListItem + 1)->isChecked());
  EXPECT_FALSE(ActionOf(*window, CMainFrame::kFirstWindowListItem + 2)->isChecked());
  ActionOf(*window, CMainFrame::kFirstWindowListItem + 2)->trigger();
  window->hide();
  Pump();
  window = openTop("&Window");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ActionOf(*window, CMainFrame::kFirstWindowListItem + 2)->isChecked()) << "the problem's pane in use again";
  window->hide();

  // Tile puts the two windows side by side, each in a part of the area.
  ActionOf(*window, 57651)->trigger();
  Pump();
  const auto children = Main().Children();
  ASSERT_EQ(children.size(), 2u);
  const QRect a = children[0]->SubWindow()->geometry(), b = children[1]->SubWindow()->geometry();
  EXPECT_FALSE(a.intersects(b)) << "tiled windows do not overlap";
  EXPECT_GT(a.width() * a.height() + b.width() * b.height(), Main().MdiArea().viewport()->width() * Main().MdiArea().viewport()->height() / 2);
  // New Window: a second window on the active document, listed with numbered titles.
  const std::size_t before = Main().Children().size();
  ActionOf(*window, 57648)->trigger();
  Pump();
  EXPECT_EQ(Main().Children().size(), before + 1);
}

TEST_F(DesktopWindowsTest, TheFileMenuListsEveryRecentFile) {
  ASSERT_EQ(Start(), StartResult::Running);
  kv::doc::RecentFiles* recent = app->GetRecentFiles();
  ASSERT_NE(recent, nullptr);
  while (recent->Size() > 0) recent->Remove(0);
  recent->Add(examples[0].data);
  recent->Add(examples[1].model);
  recent->Add(examples[1].data);
  // The bar's menu of a title as the bar is now (it is built again as the active window
  // changes), opened.
  const auto openTop = [this](const QString& title) {
    QMenu* menu = TopMenu(*Main().menuBar(), title);
    if (menu != nullptr) OpenMenu(*menu);
    return menu;
  };
  QMenu* file = openTop("&File");
  ASSERT_NE(file, nullptr);
  QStringList shown;
  std::vector<QAction*> entries;
  for (QAction* a : file->actions()) {
    const kv::doc::CommandId id = kv::gui::CommandOf(a);
    if (id >= kv::doc::cmd::FileMruFirst && id <= kv::doc::cmd::FileMruLast && a->isVisible()) {
      shown << a->text();
      entries.push_back(a);
    }
  }
  ASSERT_EQ(entries.size(), 3u) << shown.join("|").toStdString();
  EXPECT_TRUE(shown[0].contains("busbar.dcf")) << shown.join("|").toStdString();
  EXPECT_TRUE(shown[1].contains("busbar.mod")) << shown.join("|").toStdString();
  EXPECT_TRUE(shown[2].contains("coaxial_capacitor.des")) << shown.join("|").toStdString();
  for (QAction* a : entries) EXPECT_TRUE(a->isEnabled());
  file->grab().save("/tmp/desktopa-file-menu.png");
  // The third entry opens its file.
  entries[2]->trigger();
  file->hide();
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(Main().Children()[0]->windowTitle().toStdString(), "coaxial_capacitor.des");
  // With one entry left, the others go from the menu again.
  while (recent->Size() > 1) recent->Remove(1);
  file = openTop("&File");
  ASSERT_NE(file, nullptr);
  int visible = 0;
  for (QAction* a : file->actions()) {
    const kv::doc::CommandId id = kv::gui::CommandOf(a);
    visible += id >= kv::doc::cmd::FileMruFirst && id <= kv::doc::cmd::FileMruLast && a->isVisible();
  }
  EXPECT_EQ(visible, 1);
  file->hide();
  // Emptied, the list leaves its first place as the menu's own disabled item, no stale file.
  recent->Remove(0);
  OpenMenu(*file);
  std::vector<QAction*> left;
  for (QAction* a : file->actions()) {
    const kv::doc::CommandId id = kv::gui::CommandOf(a);
    if (id >= kv::doc::cmd::FileMruFirst && id <= kv::doc::cmd::FileMruLast && a->isVisible()) left.push_back(a);
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->text().toStdString(), "Recent File");
  EXPECT_FALSE(left[0]->isEnabled());
  file->grab().save(KV_BINARY_DIR "/screenshots/file-menu-recent-emptied.png");
  file->hide();
}

TEST_F(DesktopWindowsTest, ProblemFolderShowsTheFolderOrNamesTheOneThatIsMissing) {
  const std::filesystem::path documents = folder / "documents";
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  const std::string standard = (documents / "Kelvane").string();
  const std::string kept = (folder / "kept").string();
  std::filesystem::create_directories(kept);
  struct Case {
    const char* what;
    std::optional<std::string> stored;  ///< the folder setting; none: never stored
    std::string shown;                  ///< the folder the file manager shows; empty: none
    std::string named;                  ///< the folder the message names; empty: no message
  };
  const std::vector<Case> cases = {
      {"never chosen, the standard folder missing", std::nullopt, "", standard},
      {"left empty in the Options, the standard folder missing", std::string(), "", standard},
      {"a folder that is gone", (folder / "gone").string(), "", (folder / "gone").string()},
      {"a folder that exists", kept, kept, ""},
  };
  ASSERT_EQ(Start(), StartResult::Running);
  QAction* command = nullptr;
  if (QMenu* tools = TopMenu(*Main().menuBar(), "&Tools")) command = ActionOf(*tools, kCommandProblemFolder);
  ASSERT_NE(command, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored) kv::common::ProfileSection().WriteString("defaultProblemLocation", *c.stored);
    std::string opened;
    DesktopCommands::SetFolderOpener([&](const std::string& f) {
      opened = f;
      return true;
    });
    testing::MessageBoxWatcher boxes;
    command->trigger();
    Pump(80);
    EXPECT_EQ(opened, c.shown);
    if (c.named.empty()) {
      EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    } else {
      ASSERT_EQ(boxes.Texts().size(), 1);
      EXPECT_EQ(boxes.Texts()[0].toStdString(), "The default problem folder " + c.named + " does not exist.");
    }
  }
  DesktopCommands::SetFolderOpener({});
  unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
}  // namespace kv::desktop
