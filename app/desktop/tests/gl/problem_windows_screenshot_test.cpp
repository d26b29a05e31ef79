// A problem's tree and its property sheet on a real display (Xvfb): the screen's pixels of the
// tree (its texts and icons) and of the sheet's General page, saved under the build folder.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <memory>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_sheet.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

// Starts the desktop on a generated example problem, grabs the main window and then the modal
// property sheet, and judges each picture by widget geometry and by the number of distinct colours
// in an area. GrabScreen supplies the pictures, ColoursIn measures them and ShotFolder says where
// they are saved. The sheet holds up the command that opens it, so its checks run from a timer
// armed beforehand.
QString ShotFolder() {
  const QString folder = QStringLiteral(KV_BINARY_DIR) + "/screenshots";
  QDir().mkpath(folder);
  return folder;
}

// Samples every second pixel both ways, so the count is a lower bound: a flat area gives 1, an
// empty one 0. Only the far edges are clipped to the image, so the area must not start left of it
// or above it.
int ColoursIn(const QImage& image, const QRect& area) {
  QSet<QRgb> colours;
  for (int y = area.top(); y < area.bottom() && y < image.height(); y += 2)
    for (int x = area.left(); x < area.right() && x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return colours.size();
}

// Retries up to 100 times while the picture is null or its centre pixel is 0, pumping events first
// so the window can paint. The last try is returned even if it failed.
QImage GrabScreen(QWidget& window) {
  QImage shot;
  for (int k = 0; k < 100; ++k) {
    Pump(20);
    shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    if (!shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) != 0) break;
  }
  return shot;
}

TEST_F(DesktopTest, AProblemTreeAndItsPropertySheetOnTheScreen) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({written[0].problem.string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.setGeometry(0, 0, 1000, 700);
  main.show();
  main.raise();
  ProblemOutlineView* tree = nullptr;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = pane->GetDockableFrame())
      if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) tree = view;
  ASSERT_NE(tree, nullptr);
  // The data file's block labels unfolded, so the picture shows the labels too.
  if (QTreeWidgetItem* data = tree->FindItem(ProblemTree::NodeKind::File, kDataSlot))
    for (int k = 0; k < data->childCount(); ++k) data->child(k)->setExpanded(true);
  tree->setFocus();
  Pump(100);
  const QImage shot = GrabScreen(main);
  ASSERT_FALSE(shot.isNull());
  shot.save(ShotFolder() + "/problem-tree.png");
  // The picture's origin is the main window's corner, so the tree's rectangle is mapped into that
  // window's coordinates.
  const QRect area(tree->mapTo(&main, QPoint(0, 0)), tree->size());
  EXPECT_GT(area.width(), 100);
  EXPECT_GT(ColoursIn(shot, area), 4) << "texts and icons in the tree";
  EXPECT_TRUE(tree->Lines().join("|").contains("Blocks/PTFE"));

  // Stays false when the timer finds no sheet, which the last check reports.
  bool drove = false;
  QTimer::singleShot(100, [&] {
    auto* sheet = dynamic_cast<kv::gui::PropertySheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    drove = true;
    sheet->raise();
    const QImage page = GrabScreen(*sheet);
    page.save(ShotFolder() + "/problem-property-sheet.png");
    EXPECT_GT(page.width(), 200);
    auto* general = dynamic_cast<ProblemGui::CProblemPropsGeneral*>(sheet->GetActivePage());
    EXPECT_NE(general, nullptr);
    if (general != nullptr) {
      QWidget* kind = general->GetDlgItem(ProblemGui::CProblemPropsGeneral::kKind)->Widget();
      const QRect box(kind->mapTo(sheet, QPoint(0, 0)), kind->size());
      EXPECT_GT(ColoursIn(page, box), 2) << "the kind list shows its choice";
      EXPECT_TRUE(kind->isVisible());
    }
    // Cancel must be reached to let the command below return; an ASSERT above would leave the
    // lambda with the sheet still open.
    sheet->PressButton(kv::gui::IDCANCEL);
  });
  kv::doc::SendCommand(*tree->Problem(), ProblemCommands::kProperties);
  EXPECT_TRUE(drove);
}

}  // namespace
}  // namespace kv::desktop
