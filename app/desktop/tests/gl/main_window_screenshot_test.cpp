// The main window with an open problem on a real display (Xvfb): the widget tree and the pixels
// of what the screen shows.

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTreeWidget>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

TEST_F(DesktopTest, TheMainWindowWithAnOpenProblemOnTheScreen) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({written[0].problem.string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.setGeometry(0, 0, 900, 600);
  main.show();
  main.raise();
  // Until the window has reached the screen.
  QImage shot;
  for (int k = 0; k < 100; ++k) {
    Pump(20);
    shot = QGuiApplication::primaryScreen()->grabWindow(main.winId()).toImage();
    if (!shot.isNull() && shot.width() >= 800 && shot.pixel(shot.width() / 2, shot.height() / 2) != 0) break;
  }
  ASSERT_FALSE(shot.isNull());

  // The widget tree: the menu bar with the program's menus, the problem in a docked pane whose
  // outline names the problem's files, the properties pane.
  ASSERT_NE(main.menuBar(), nullptr);
  QStringList menus;
  for (QAction* a : main.menuBar()->actions()) menus << a->text();
  EXPECT_TRUE(menus.contains("&File")) << menus.join(",").toStdString();
  EXPECT_TRUE(menus.contains("&Tools"));
  ProblemOutlineView* outline = nullptr;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = pane->GetDockableFrame())
      if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) outline = view;
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(outline->isVisible());
  EXPECT_TRUE(outline->Lines().join("\\n").contains("coaxial_capacitor.mod")) << outline->Lines().join("|").toStdString();

  // The pixels: the outline's area holds its text (more than one colour), the MDI area is one
  // plain background.
  const QRect area(outline->mapTo(&main, QPoint(0, 0)), outline->size());
  QSet<QRgb> colours;
  for (int y = area.top(); y < area.bottom() && y < shot.height(); y += 2)
    for (int x = area.left(); x < area.right() && x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 2) << "the outline shows its texts";
  const QRect mdi(main.MdiArea().mapTo(&main, QPoint(0, 0)), main.MdiArea().size());
  const QPoint centre = mdi.center();
  ASSERT_TRUE(shot.rect().contains(centre));
  EXPECT_EQ(shot.pixel(centre), shot.pixel(centre + QPoint(10, 10))) << "an empty MDI area";
}

}  // namespace
}  // namespace kv::desktop
