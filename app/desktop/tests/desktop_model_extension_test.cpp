// The 2D/3D switch of a 2D model opened in the desktop: the desktop's services extend the
// model's areas over their height levels into its 3D model, and the model's window (the
// outline that stands in for the views without a display) is rebuilt as a window of the
// other kind.

// The 3D model comes first: its parallel library does not build after Qt's keyword macros.
#include "geom3d/model/model.h"

#include <filesystem>
#include <optional>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "model/attributes/level_table.h"
#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/document/undoable_operation.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "core/progress/exception.h"
#include "shell/model_extension.h"

namespace kv::desktop {
namespace {

using testing::Pump;
using testing::PumpUntil;

class DesktopModelExtensionTest : public testing::DesktopTest {};

TEST_F(DesktopModelExtensionTest, SwitchingAModelWithLevelsTo3dGivesItsExtension) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start(), StartResult::Running);
  auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(app->OpenDocumentFile(written.at(0).model));
  ASSERT_NE(model, nullptr);
  Pump(100);

  // Every bounded area gets two layers.
  ModelSpace::LevelTable levels;
  for (double h : {0.0, 0.01, 0.03}) levels.insert(ModelSpace::NewLevelEntry(h));
  const std::u16string text = ModelSpace::FormatLevelTable(levels);
  model->DoOperation(std::make_unique<ModelSpace::NamedOperation>(3), ModelSpace::AutomationContext());
  int areas = 0;
  ModelSpace::CMaAreaPool::Cursor c;
  for (ModelSpace::maArea* a = c.First(model->GetAreaPool()); a; a = c.Next())
    if (ModelSpace::IsAnnouncedArea(a) && !a->IsPoint() && a->SignedArea() > 0) {
      model->WriteLevelText(a, text);
      ++areas;
    }
  model->EndOperation();
  ASSERT_GT(areas, 0);
  ModelSpace::CoordinateFormat format = *model->GetModelSettings();
  format.levels = true;
  model->SetModelSettings(format);
  ASSERT_EQ(kv::shell::ReferringModelOf(*model).areas.size(), static_cast<std::size_t>(areas));

  // Built once directly first: a refusal then names its reason here instead of in a message box.
  try {
    EXPECT_FALSE(kv::shell::BuildModelExtension(*model)->modified) << "a fresh extension holds no unsaved work";
  } catch (const kv::lib::Exception& e) {
    FAIL() << e.code << " " << e.message;
  }
  ASSERT_EQ(Main().Children().size(), 1u);
  kv::doc::Frame* before = Main().Children()[0];
  EXPECT_TRUE(kv::doc::SendCommand(*model, ModelSpace::model_cmd::kSwitch2d3d));
  Pump(100);
  ASSERT_TRUE(model->mode3d);
  // The window is rebuilt in place as the model's 3D window.
  auto windowShows3d = [&]() -> std::optional<bool> {
    const auto children = Main().Children();
    if (children.size() != 1) return std::nullopt;
    auto* view = dynamic_cast<ModelOutlineView*>(children[0]->GetActiveView());
    if (!view || view->GetDocument() != model) return std::nullopt;
    if (view->Shows3d() != (dynamic_cast<CModelFrame3d*>(children[0]) != nullptr)) return std::nullopt;
    return view->Shows3d();
  };
  // (the old window goes with the next turns of the event loop, later on a loaded machine)
  EXPECT_TRUE(PumpUntil([&] { return windowShows3d() == std::optional<bool>(true); }));
  EXPECT_NE(Main().Children().at(0), before);
  // Window / New Window gives one more 3D window; closed again, the first stays.
  Main().Children().at(0)->ActivateFrame();
  Pump(5);
  ASSERT_TRUE(kv::doc::SendCommand(Main(), 57648));
  ASSERT_TRUE(PumpUntil([&] { return Main().Children().size() == 2u; }));
  EXPECT_NE(dynamic_cast<CModelFrame3d*>(Main().Children()[1]), nullptr);
  EXPECT_EQ(Main().Children()[1]->GetActiveDocument(), model);
  Main().Children()[1]->DestroyFrame();
  EXPECT_TRUE(PumpUntil([&] { return windowShows3d() == std::optional<bool>(true); }));
  const auto model3d = model->GetModel3d();
  ASSERT_NE(model3d, nullptr);
  EXPECT_FALSE(model3d->modified) << "switching to 3D is no edit";
  EXPECT_EQ(model3d->userModel().regions().size(), static_cast<std::size_t>(2 * areas));
  EXPECT_EQ(model3d->fileName, ModelSpace::Model3dCompanionPath(model->GetPathName()).string());

  // A label given in the 3D window (as its pane gives it).
  model3d->userModel().regions()[0]->label = "dielectric";
  model3d->modified = true;
  // Back to 2D: the same 3D model is kept for the next switch.
  EXPECT_TRUE(kv::doc::SendCommand(*model, ModelSpace::model_cmd::kSwitch2d3d));
  Pump(50);
  EXPECT_FALSE(model->mode3d);
  EXPECT_EQ(model->GetModel3d(), model3d);
  EXPECT_TRUE(PumpUntil([&] { return windowShows3d() == std::optional<bool>(false); }));
  EXPECT_EQ(model->Views().size(), 1u);

  // The label given in the 3D window is saved with the model, beside its file, and read back
  // from there by the next switch after the model is opened again.
  const std::filesystem::path path = model->GetPathName();
  ASSERT_TRUE(model->DoFileSave());
  EXPECT_TRUE(std::filesystem::exists(ModelSpace::Model3dCompanionPath(path)));
  EXPECT_FALSE(model->IsModified());
  model->OnCloseDocument();
  Pump(50);
  model = dynamic_cast<ModelSpace::CModelDocImpl*>(app->OpenDocumentFile(path));
  ASSERT_NE(model, nullptr);
  Pump(50);
  EXPECT_TRUE(kv::doc::SendCommand(*model, ModelSpace::model_cmd::kSwitch2d3d));
  Pump(100);
  ASSERT_TRUE(model->mode3d);
  ASSERT_NE(model->GetModel3d(), nullptr);
  EXPECT_EQ(model->GetModel3d()->userModel().regions()[0]->label, "dielectric");
}

TEST_F(DesktopModelExtensionTest, AnEdited3dModelKeepsItsDocumentModified) {
  ASSERT_EQ(Start(), StartResult::Running);
  // A 3D model document and a 2D one with an extension: an edit of the 3D model (as the 3D
  // window's pane makes it) is unsaved work of the document, asked about when it closes.
  ModelSpace::CModel3dDoc doc3d;
  doc3d.autoDelete = false;
  ASSERT_TRUE(doc3d.OnNewDocument());
  const auto model3d = doc3d.GetModel3d();
  ASSERT_NE(model3d, nullptr);
  EXPECT_FALSE(doc3d.IsModified());
  model3d->modified = true;
  EXPECT_TRUE(doc3d.IsModified());

  ModelSpace::CModelDocImpl doc2d;
  doc2d.autoDelete = false;
  ASSERT_TRUE(doc2d.OnNewDocument());
  auto extension = std::make_shared<kv::geom3d::Model>();
  doc2d.SetModel3d(extension);
  EXPECT_FALSE(doc2d.IsModified());
  extension->modified = true;
  EXPECT_TRUE(doc2d.IsModified());
  doc2d.SetModel3d(nullptr);
}

}  // namespace
}  // namespace kv::desktop
