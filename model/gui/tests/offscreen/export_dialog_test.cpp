// The export file dialog offscreen: the selection choice offered only with a selection, the
// format of each filter, and what OK hands back.

#include "model/gui/export_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include "platform/gui/testing/offscreen_application.h"
#include "testing/temp_folder.h"

namespace {

using kv::sketch2d::ExportFileDialog;

class ExportDialogTest : public ::testing::Test {
protected:
  void SetUp() override { kv::gui::testing::OffscreenApplication(); }
};

TEST_F(ExportDialogTest, TheSelectionChoiceNeedsASelection) {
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
  bool selectionOnly = true;
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<ExportFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectNameFilter(dialog->nameFilters()[1]);
    dialog->allObjects()->click();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(kv::sketch2d::AskExportFile(request, selectionOnly, docPath, nullptr));
  EXPECT_EQ(std::filesystem::path(request.path).stem(), "model");
  EXPECT_EQ(std::filesystem::path(request.path).parent_path(), folder.path());
  EXPECT_EQ(request.format, ModelSpace::kExportMeshText);
  EXPECT_FALSE(selectionOnly);

  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(kv::sketch2d::AskExportFile(request, selectionOnly, docPath, nullptr));
}

}  // namespace
