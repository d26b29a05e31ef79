// The properties pane beside a 2D model window: the model's window publishes the model's
// controller, a selection made in the model refills the pane through the program's refresh,
// and a closed model leaves the pane at once.

#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/edit/selection_ops.h"
#include "model/exchange/model_properties.h"
#include "model/gui/model_props_pane.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::desktop {
namespace {

using testing::Pump;
namespace p = ModelSpace::props;

class DesktopModelPaneTest : public testing::DesktopTest {};

TEST_F(DesktopModelPaneTest, TheModelWindowPublishesItsModelAndThePaneFollowsTheSelection) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start(), StartResult::Running);
  auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(app->OpenDocumentFile(written.at(0).model));
  ASSERT_NE(model, nullptr);
  Pump(100);
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  ASSERT_NE(pane, nullptr);
  pane->PostRefresh(false, 0);
  Pump(100);
  EXPECT_EQ(pane->Controller(), kv::sketch2d::PaneControllerOf(model));
  EXPECT_EQ(pane->Caption(), ModelSpace::ModelPropertiesCaption(*model));
  ASSERT_NE(pane->Grid().FindItemByData(p::kModel), nullptr);
  EXPECT_EQ(pane->Grid().FindItemByData(p::kSelection), nullptr);

  // Everything selected in the model: the model's own refresh brings the selection group.
  const ModelSpace::SelectionContext& context = model->GetSelectionContext();
  model->DoOperation(std::make_unique<ModelSpace::SelectOperation>(32142), context);
  ModelSpace::SelectAll(*model, context);
  model->EndOperation();
  Pump(150);
  kv::ui::PropertyItem* selection = pane->Grid().FindItemByData(p::kSelection);
  ASSERT_NE(selection, nullptr);
  EXPECT_NE(selection->FindByData(p::kBlocks), nullptr);

  // Closed: the pane shows the model no longer.
  const void* controller = pane->Controller();
  for (kv::doc::Frame* frame : Main().Children()) dynamic_cast<QWidget*>(frame)->close();
  Pump(150);
  EXPECT_NE(static_cast<const void*>(pane->Controller()), controller);
  EXPECT_EQ(pane->Grid().FindItemByData(p::kModel), nullptr);
}

}  // namespace
}  // namespace kv::desktop
