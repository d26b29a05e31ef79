// The grid export wizard's engine on the plate capacitor: the fields taken from a settings
// record and given back, the page order of both choices, the grid size and the refusals of
// the quantities page, the file name's extension, the target check and the run-wide settings.
#include <gtest/gtest.h>

#include <fstream>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/valuesview/grid_export.h"
#include "post/valuesview/wizards.h"
#include "testing/temp_folder.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::valuesview;
using post_test::SolvedProblem;

class GridExport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    c_ = new SolverCase("plate-grid-wizard", 0);
    c_->model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
    c_->model.LabelArea({1, 0.5}, "Gap");
    c_->model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
    c_->model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Low");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(3);
    block.StoreToLabel(c_->Block("Gap"));
    for (auto [name, volts] : {std::pair{"High", 1.0f}, std::pair{"Low", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c_->Edge(name));
    }
    solved_ = new SolvedProblem(*c_);
  }
  static void TearDownTestSuite() {
    delete solved_;
    delete c_;
  }
  ResultsDocument& Doc() { return **solved_; }
  kv::test::TempFolder folder_;
  static SolverCase* c_;
  static SolvedProblem* solved_;
};
SolverCase* GridExport::c_ = nullptr;
SolvedProblem* GridExport::solved_ = nullptr;

TEST_F(GridExport, FieldsFromTheRecordAndBack) {
  values::ExportSettings s;
  s.area = {0.5f, 0.25f, 1.5f, 0.75f};
  s.x0 = 0.5, s.y0 = 0.25, s.dx = 0.25, s.dy = 0.125;
  s.quantityMask = 0b101;
  s.flags = 1 | 2 | 4 | 16 | 128;
  s.separator = 1, s.width = 12, s.precision = 4, s.conversion = 'e';
  s.fileName = folder_.path() / "values.txt";
  GridExportWizard w(Doc(), s);
  EXPECT_EQ(w.order, 1);
  EXPECT_EQ(w.withoutValue, 1);
  EXPECT_TRUE(w.binary && w.names && w.countsLine);
  EXPECT_FALSE(w.symbols || w.units || w.joiner);
  EXPECT_EQ(w.letter, 0);
  EXPECT_EQ(w.fileName, "values.txt");
  EXPECT_EQ(w.folder, folder_.path().string());
  // The electrostatic family offers quantities beyond 8, each with its check from the mask.
  ASSERT_FALSE(w.quantities.empty());
  EXPECT_GT(w.quantities.back().number, 8);
  for (const OfferedQuantity& q : w.quantities) {
    EXPECT_EQ(q.checked, q.number == 0 || q.number == 2) << q.number;
    EXPECT_EQ(q.text.find('{'), std::string::npos) << q.text;  // markup stripped
  }
  // Unchanged pages give the record back; the file name takes the format's extension once the
  // file page is shown.
  ASSERT_TRUE(w.Next());
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.Current(), GridExportWizard::kFile);
  EXPECT_EQ(w.fileName, "values" + GridExportExtension(true, false));
  const values::ExportSettings back = w.Collect();
  EXPECT_EQ(back.mode, 0);
  EXPECT_EQ(back.area, s.area);
  EXPECT_EQ(back.x0, s.x0);
  EXPECT_EQ(back.dy, s.dy);
  EXPECT_EQ(back.quantityMask, s.quantityMask);
  EXPECT_EQ(back.flags, s.flags);
  EXPECT_EQ(back.separator, 1);
  EXPECT_EQ(back.width, 12);
  EXPECT_EQ(back.precision, 4);
  EXPECT_EQ(back.conversion, 'e');
  EXPECT_EQ(back.fileName, folder_.path() / ("values" + GridExportExtension(true, false)));
}

TEST_F(GridExport, PagesOfBothChoicesAndTheirButtons) {
  values::ExportSettings s;
  s.fileName = folder_.path() / "a.b.txt";
  GridExportWizard w(Doc(), s);
  EXPECT_EQ(w.Buttons(), WizardButtons::kNext);
  EXPECT_FALSE(w.Back());
  w.choice = 0;  // mesh
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.Current(), GridExportWizard::kMesh);
  EXPECT_EQ(w.meshName, "a.b" + GridExportExtension(false, true));
  EXPECT_EQ(w.Buttons(), WizardButtons::kBack | WizardButtons::kFinish);
  w.SetMeshName("");
  EXPECT_EQ(w.Buttons(), 0u);  // no name, no way on
  w.SetMeshName("mesh.txt");
  EXPECT_FALSE(w.Next());
  EXPECT_EQ(w.Collect().mode, 1);
  EXPECT_EQ(w.Collect().fileName, folder_.path() / "mesh.txt");
  ASSERT_TRUE(w.Back());
  w.choice = 1;
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.Current(), GridExportWizard::kQuantities);
  EXPECT_EQ(w.Buttons(), WizardButtons::kBack | WizardButtons::kNext);
  w.quantities.front().checked = true;
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.Current(), GridExportWizard::kFile);
  // A name with several dots keeps all before the last; binary and back swap the extension.
  EXPECT_EQ(w.fileName, "a.b" + GridExportExtension(false, false));
  w.SetBinary(true);
  EXPECT_EQ(w.fileName, "a.b" + GridExportExtension(true, false));
  w.SetBinary(false);
  EXPECT_EQ(w.fileName, "a.b" + GridExportExtension(false, false));
  // A typed name keeps no extension of its own making.
  w.SetFileName("plain");
  EXPECT_EQ(w.Collect().fileName, folder_.path() / "plain");
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(w.Current(), GridExportWizard::kQuantities);
}

TEST_F(GridExport, TheQuantitiesPageRefusesWhatGivesNoGrid) {
  struct Case {
    const char* name;
    float x1, y1, x2, y2, dx, dy;
    bool anyQuantity;
    int message;
  } cases[] = {
      {"good", 0, 0, 2, 1, 0.5f, 0.25f, true, 0},
      {"no quantity", 0, 0, 2, 1, 0.5f, 0.25f, false, GridExportTexts::kNoQuantity},
      {"zero step", 0, 0, 2, 1, 0, 0.25f, true, GridExportTexts::kNonPositiveStep},
      {"negative step", 0, 0, 2, 1, 0.5f, -1, true, GridExportTexts::kNonPositiveStep},
      {"no width", 1, 0, 1, 1, 0.5f, 0.25f, true, GridExportTexts::kEmptyWidth},
      {"no height", 0, 0.5f, 2, 0.5f, 0.5f, 0.25f, true, GridExportTexts::kEmptyHeight},
      {"beside the model", 3, 0, 4, 1, 0.5f, 0.25f, true, GridExportTexts::kMissesModel},
      // Overlapping the model, but the step jumps over it.
      {"steps over the model", -3, 0, 2.5f, 1, 5.6f, 0.25f, true, GridExportTexts::kMissesModel},
      // Reversed corners are put in order.
      {"reversed", 2, 1, 0, 0, 0.5f, 0.25f, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridExportWizard w(Doc(), values::ExportSettings{});
    ASSERT_TRUE(w.Next());
    w.x1 = c.x1, w.y1 = c.y1, w.x2 = c.x2, w.y2 = c.y2, w.dx = c.dx, w.dy = c.dy;
    w.CheckAll(c.anyQuantity);
    EXPECT_EQ(w.Next(), c.message == 0);
    EXPECT_EQ(w.FailureMessage(), c.message);
    EXPECT_EQ(w.Current(), c.message == 0 ? GridExportWizard::kFile : GridExportWizard::kQuantities);
    if (c.message == 0) {
      EXPECT_TRUE(w.x1 <= w.x2 && w.y1 <= w.y2);
    }
  }
  GridExportWizard w(Doc(), values::ExportSettings{});
  w.x1 = 0, w.x2 = 2, w.dx = 0.5f, w.y1 = 0, w.y2 = 1, w.dy = 0.3f;
  const GridSize size = w.ComputeGridSize();
  EXPECT_EQ(size.error, 0);
  EXPECT_EQ(size.nx, 5);
  EXPECT_EQ(size.ny, 4);
  EXPECT_EQ(size.Count(), 20);
  std::swap(w.x1, w.x2);
  EXPECT_EQ(w.ComputeGridSize().nx, 5);
}

TEST_F(GridExport, TargetCheckAndTheRunsSettings) {
  values::ExportSettings s;
  s.fileName = folder_.path() / "target.txt";
  GridExportWizard w(Doc(), s);
  ASSERT_TRUE(w.Next());
  w.CheckAll(true);
  ASSERT_TRUE(w.Next());
  // A new file: a test file is made and removed again.
  EXPECT_EQ(w.CheckTarget(), GridExportWizard::Target::Accept);
  EXPECT_FALSE(std::filesystem::exists(w.TargetPath()));
  EXPECT_TRUE(w.fileConfirmed);
  w.SetFileName("target.txt");
  std::ofstream(folder_.path() / "target.txt") << "old";
  EXPECT_EQ(w.CheckTarget(), GridExportWizard::Target::Exists);
  w.ConfirmTarget();  // as a file chosen in the save dialog
  EXPECT_EQ(w.CheckTarget(), GridExportWizard::Target::Accept);
  w.folder = (folder_.path() / "missing" / "deeper").string();
  w.fileConfirmed = false;
  EXPECT_EQ(w.CheckTarget(), GridExportWizard::Target::CannotCreate);

  // The run's settings come from the first document until an export finished.
  values::ExportSettings& run = GeneralRunExportSettings();
  run = values::ExportSettings{};
  const values::ExportSettings& first = PrepareGeneralExport(Doc());
  EXPECT_EQ(first.area, values::ModelExtent(Doc()));
  EXPECT_FLOAT_EQ(static_cast<float>(first.dx), 0.1f);
  EXPECT_EQ(first.fileName.extension().string(), GridExportExtension(false, false));
  run.quantityMask = 1;
  run.area = {0.25f, 0.25f, 0.5f, 0.5f};
  EXPECT_EQ(PrepareGeneralExport(Doc()).area, run.area);
  run = values::ExportSettings{};
}

}  // namespace
