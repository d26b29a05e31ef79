// The data window's and the circuit window's menus in the desktop on a real display (Xvfb),
// gone through with the mouse: a data window's label of a chosen list from its nodes' menu; the
// circuit window's way out of a tool, its zoom about the centre, its picture export and its
// print preview.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <cstring>

#include "app/desktop/tests/gl/menu_driver.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_view.h"
#include "data/gui/label_view.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "examples/generator/examples.h"

namespace kv::desktop {
namespace {

using testing::ChooseFromMenuBar;
using testing::Pump;
using testing::RightClickAndChoose;

class LabelCircuitMenusTest : public testing::DisplayDesktopTest {};

TEST_F(LabelCircuitMenusTest, TheDataWindowsNodeMenuMakesALabelOfTheChosenList) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({written.at(0).data.string()}, {900, 700}));
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* view = dynamic_cast<kv::datagui::CDataTreeView*>(Main().Children()[0]->GetActiveView());
  ASSERT_NE(view, nullptr);
  dynamic_cast<QWidget*>(view->GetParentFrame())->showMaximized();
  Pump(20);
  const std::shared_ptr<DataLabels> labels = view->GetLabels();
  const std::size_t edges = labels->GetList(1).Labels().size();
  const std::size_t blocks = labels->GetList(0).Labels().size();
  // On the blocks head: New, Edge Label makes an edge label, its name open for typing.
  const QPoint head = view->visualItemRect(view->Head(0)).center();
  const testing::Offered offered =
      RightClickAndChoose(view->viewport(), kv::datagui::ID_NEW_EDGE_LABEL, "data-window-new-label-menu.png", head);
  ASSERT_TRUE(offered.chosen);
  EXPECT_EQ(offered.texts.size(), 3);
  Pump(10);
  EXPECT_EQ(labels->GetList(1).Labels().size(), edges + 1);
  EXPECT_EQ(labels->GetList(0).Labels().size(), blocks);
  QLineEdit* edit = view->GetEditControl();
  ASSERT_NE(edit, nullptr) << "the new label's name is being edited";
  const LabelData& made = labels->GetList(1).Labels().back();
  EXPECT_EQ(edit->text().toStdString(), std::string(made.name, strnlen(made.name, 16)));
}

TEST_F(LabelCircuitMenusTest, TheCircuitWindowsMenusLeaveTheToolZoomAboutTheCentreAndOfferPictureAndPreview) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({(folder / "examples" / "rl_coil.kcr").string()}, {900, 700}));
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  frame->showMaximized();
  Pump(20);

  // Circuit > Wire, then Circuit > Leave the Tool: selecting again.
  ASSERT_TRUE(ChooseFromMenuBar(Main(), "Circuit", 32892));
  ASSERT_EQ(view->Mode(), kv::circuit_gui::kModeDrawWire);
  ASSERT_TRUE(ChooseFromMenuBar(Main(), "Circuit", 32911, "circuit-menu-leave-tool.png"));
  EXPECT_EQ(view->Mode(), kv::circuit_gui::kModeSelect);
  Main().OnIdleUpdateCmdUI();
  EXPECT_FALSE(ChooseFromMenuBar(Main(), "Circuit", 32911)) << "no tool to leave: disabled";

  // View > Zoom In at the Centre: the drawing grows about the middle of the window.
  const QImage before = view->grab().toImage();
  ASSERT_TRUE(ChooseFromMenuBar(Main(), "View", 32839, "circuit-menu-view.png"));
  Pump(10);
  EXPECT_NE(view->grab().toImage(), before);
  EXPECT_TRUE(ChooseFromMenuBar(Main(), "View", 35617)) << "Redraw";

  // Edit > Save Picture... asks for the file; File > Print Preview shows the preview.
  bool asked = false;
  testing::WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    asked = true;
    dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(Main(), "Edit", 32711));
  Pump(20);
  EXPECT_TRUE(asked);
  bool previewed = false;
  testing::WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
    previewed = true;
    dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(Main(), "File", 57609));
  Pump(20);
  EXPECT_TRUE(previewed);
}

}  // namespace
}  // namespace kv::desktop
