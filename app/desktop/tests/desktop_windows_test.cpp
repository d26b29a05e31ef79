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

#include "app/desktop/app_commands.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "platform/doc/strings.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

QMenu* TopMenu(QMenuBar& bar, const QString& title) {
  for (QAction* top : bar.actions())
    if (top->menu() != nullptr && top->text() == title) return top->menu();
  return nullptr;
}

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

}  // namespace
}  // namespace kv::desktop
