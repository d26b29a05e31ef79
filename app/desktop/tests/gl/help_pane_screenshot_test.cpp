// The help pane beside an open problem on a real display (Xvfb): F1 opens it at the problem's
// topic; the picture is written to the build folder (help_pane_beside_problem.png) and its
// regions checked: the pane at the right of the window shows the page's text, the tool bar its
// buttons, and the problem's outline stays at the left.

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolBar>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "shell/gui/help_pane.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

QSet<QRgb> Colours(const QImage& shot, const QRect& area) {
  QSet<QRgb> colours;
  for (int y = area.top(); y < area.bottom() && y < shot.height(); y += 2)
    for (int x = area.left(); x < area.right() && x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  return colours;
}

TEST_F(DesktopTest, TheHelpPaneBesideAProblemOnTheScreen) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({written[0].problem.string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.setGeometry(0, 0, 1100, 700);
  main.show();
  main.raise();
  Pump(50);
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&main, &f1);
  kv::shellgui::CEmbeddedHelpFrame* pane = main.Help().Pane();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(main.Help().IsPaneShown());
  main.resizeDocks({pane}, {380}, Qt::Horizontal);
  QImage shot;
  for (int k = 0; k < 100; ++k) {
    Pump(20);
    shot = QGuiApplication::primaryScreen()->grabWindow(main.winId()).toImage();
    if (!shot.isNull() && shot.width() >= 1000 && pane->isVisible() && pane->width() > 300) break;
  }
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString(KV_BINARY_DIR) + "/help_pane_beside_problem.png"));

  // The pane: at the right, its page the problem window's topic, text in its browser's area.
  EXPECT_GT(pane->mapTo(&main, QPoint(0, 0)).x(), main.width() / 2);
  kv::shellgui::CHHCtrl& control = *pane->Control();
  EXPECT_EQ(control.CurrentPage(), "windows.htm");
  EXPECT_TRUE(control.Browser()->toPlainText().contains("The problem window"));
  const QRect page(control.Browser()->viewport()->mapTo(&main, QPoint(0, 0)), control.Browser()->viewport()->size());
  EXPECT_GT(Colours(shot, page).size(), 3) << "the page shows its text";
  const QRect bar(control.ToolBar()->mapTo(&main, QPoint(0, 0)), control.ToolBar()->size());
  EXPECT_GT(Colours(shot, bar).size(), 2) << "the tool bar shows its buttons";

  // The problem's outline at the left still shows its text.
  ProblemOutlineView* outline = nullptr;
  for (kv::ui::CDockablePaneWithFrame* p : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = p->GetDockableFrame())
      if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) outline = view;
  ASSERT_NE(outline, nullptr);
  const QRect left(outline->mapTo(&main, QPoint(0, 0)), outline->size());
  EXPECT_LT(left.right(), page.left());
  EXPECT_GT(Colours(shot, left).size(), 2);
}

}  // namespace
}  // namespace kv::desktop
