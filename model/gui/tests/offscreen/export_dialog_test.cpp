// The export file dialog offscreen: the selection choice offered only with a selection, the
// format of each filter, and what OK hands back.

#include "model/gui/export_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QKeyEvent>
#include <QTimer>
#include <fstream>

#include "model/services/model_builder.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace {

using kv::sketch2d::ExportFileDialog;

// The tests build the dialog directly where its state is enough, and go through AskExportFile or
// ImportDrawing where the whole command counts.
class ExportDialogTest : public ::testing::Test {
protected:
  void SetUp() override { kv::gui::testing::OffscreenApplication(); }
};

TEST_F(ExportDialogTest, TheSelectionChoiceNeedsASelection) {
  // The second argument says whether there is a selection. Without one both buttons are disabled
  // and everything is exported; with one the selection is the preset choice.
  ExportFileDialog without("model", false);
  EXPECT_TRUE(without.allObjects()->isChecked());
  EXPECT_FALSE(without.allObjects()->isEnabled());
  EXPECT_FALSE(without.selectedOnly()->isEnabled());
  EXPECT_FALSE(without.selectionOnly());

  ExportFileDialog with("model", true);
  EXPECT_TRUE(with.selectedOnly()->isChecked());
  EXPECT_TRUE(with.selectionOnly());
  with.allObjects()->click();
  EXPECT_FALSE(with.selectionOnly());
}

TEST_F(ExportDialogTest, EachFilterMeansAFormat) {
  ExportFileDialog dialog("model", false);
  const QStringList filters = dialog.nameFilters();
  ASSERT_EQ(filters.size(), 3);
  // In the order of the filters. The third stands for no particular format, so a caller must be
  // ready to receive kExportNotChosen.
  const std::int32_t formats[] = {ModelSpace::kExportDxf, ModelSpace::kExportMeshText, ModelSpace::kExportNotChosen};
  for (int i = 0; i < 3; ++i) {
    dialog.selectNameFilter(filters[i]);
    EXPECT_EQ(dialog.format(), formats[i]) << i;
  }
}

TEST_F(ExportDialogTest, OkHandsBackPathFormatAndChoice) {
  kv::test::TempFolder folder;
  const std::string docPath = (folder / "model.kvm").string();
  ModelSpace::ExportRequest request;
  // Starts as true, so the false expected at the end can only have been written by the call.
  bool selectionOnly = true;
  // AskExportFile blocks in its modal loop until the dialog closes. The timer is set beforehand
  // and fires inside that loop, where the dialog is the active modal widget.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<ExportFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectNameFilter(dialog->nameFilters()[1]);
    dialog->allObjects()->click();
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(kv::sketch2d::AskExportFile(request, selectionOnly, docPath, nullptr));
  // No file name was entered, so the name and folder come from the document path; the extension is
  // left out of the comparison.
  EXPECT_EQ(std::filesystem::path(request.path).stem(), "model");
  EXPECT_EQ(std::filesystem::path(request.path).parent_path(), folder.path());
  EXPECT_EQ(request.format, ModelSpace::kExportMeshText);
  EXPECT_FALSE(selectionOnly);

  // Closing the dialog counts as cancelling, and the call then returns false.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(kv::sketch2d::AskExportFile(request, selectionOnly, docPath, nullptr));
}

TEST_F(ExportDialogTest, EscDuringTheImportTakesItBackWhole) {
  kv::res::kelvane::RegisterAsProgram();
  kv::test::TempFolder folder;
  const std::filesystem::path drawing = folder / "many.dxf";
  {
    std::ofstream out(drawing, std::ios::binary);
    out << "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n0\n20\n0\n9\n$EXTMAX\n10\n100\n20\n100\n0\nENDSEC\n";
    out << "0\nSECTION\n2\nENTITIES\n";
    // 3000 separate segments, 50 to a row: k = 123 gives a line from (23, 2) to (23.5, 2). The
    // half-unit gaps keep neighbours from touching, and the number makes the import long enough to
    // be interrupted.
    for (int k = 0; k < 3000; ++k)
      out << "0\nLINE\n8\n0\n10\n" << k % 50 << "\n20\n" << k / 50 << "\n11\n" << k % 50 + 0.5 << "\n21\n" << k / 50 << "\n";
    out << "0\nENDSEC\n0\nEOF\n";
  }
  ModelSpace::ModelBuilder model;
  // Something is in the model beforehand, away from the drawing, so taking the import back must
  // restore these counts and not just empty the model.
  model.AddRectangle(-2, -2, -1, -1, 0.5f);
  ModelSpace::CModelDocImpl& doc = model.Document();
  ModelSpace::SelectionContext view;
  view.isView = 1;
  view.separateSteps = 1;
  view.owner = &model;
  const int nodes = doc.GetNodePool().GetCount(), edges = doc.GetEdgePool().GetCount();
  const int total = doc.History().total;
  // Esc typed while the import runs: the progress window takes it from its pump.
  QWidget elsewhere;
  // The event waits in the queue until the import processes events. It is addressed to an
  // unrelated widget, so the progress window has to notice it without having the focus. Qt takes
  // ownership of the posted event.
  QCoreApplication::postEvent(&elsewhere, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  // The callback gives the path in place of a file dialog.
  EXPECT_FALSE(kv::sketch2d::ImportDrawing(doc, view, [&] { return drawing; }));
  EXPECT_EQ(doc.GetNodePool().GetCount(), nodes);
  EXPECT_EQ(doc.GetEdgePool().GetCount(), edges);
  // A cancelled import must not leave an undo entry either, not even an empty one.
  EXPECT_EQ(doc.History().total, total);
  // Without Esc it goes in, as one undo step.
  EXPECT_TRUE(kv::sketch2d::ImportDrawing(doc, view, [&] { return drawing; }));
  EXPECT_EQ(doc.History().total, total + 1);
  // A lower bound is enough to show that the bulk of the 3000 lines arrived.
  EXPECT_GT(doc.GetEdgePool().GetCount(), edges + 2000);
}

}  // namespace
