// A 2D model with height levels in the desktop on a real display (Xvfb): the 2D window's tool
// bar switches the window in place to the 3D window of the model's extension, and the 3D
// window's tool bar switches it back. Label and spacing edits made in the 3D window are undo
// entries of the model, undone and redone from its 2D window.

// The 3D model comes first: its parallel library does not build after Qt's keyword macros.
#include "geom3d/model/model.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QToolBar>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "examples/generator/examples.h"
#include "model/attributes/level_table.h"
#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/document/undoable_operation.h"
#include "model/gui/model_frame2d.h"
#include "model/gui/view2d.h"
#include "platform/gui/property_grid.h"
#include "ui/gui/panes/properties_pane.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/sketch3d/props3d.h"
#include "view3d/sketch3d/view3d.h"
#include "view3d/visual/scene_export.h"
#include "platform/gui/testing/grid_typing.h"

namespace kv::desktop {
namespace {

using testing::DisplayDesktopTest;
using testing::Pump;

class DesktopModelSwitchTest : public DisplayDesktopTest {
protected:
  // The only child window of the desktop, after the deferred rebuild has run.
  kv::doc::Frame* onlyChild() {
    Pump(50);
    const auto children = Main().Children();
    return children.size() == 1 ? children[0] : nullptr;
  }
  // The coaxial capacitor example written and opened in the desktop on the display.
  void OpenCoax(ModelSpace::CModelDocImpl*& model) {
    std::vector<kv::examples::WrittenExample> written;
    ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {1000, 760}));
    model = dynamic_cast<ModelSpace::CModelDocImpl*>(app->OpenDocumentFile(written.at(0).model));
    ASSERT_NE(model, nullptr);
  }
};

QAction* BarAction(QWidget& frame, const char* bar, unsigned id) {
  for (QToolBar* b : frame.findChildren<QToolBar*>(bar))
    for (QAction* a : b->actions())
      if (!a->isSeparator() && a->data().toUInt() == id) return a;
  return nullptr;
}

TEST_F(DesktopModelSwitchTest, TheToolBarSwitchesAModelWithLevelsTo3dInPlaceAndBack) {
  ModelSpace::CModelDocImpl* model = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenCoax(model));
  auto* frame2d = dynamic_cast<CModelFrame2d*>(onlyChild());
  ASSERT_NE(frame2d, nullptr);
  ASSERT_NE(dynamic_cast<kv::sketch2d::View2d*>(frame2d->GetActiveView()), nullptr);
  QWidget* place = frame2d->SubWindow() ? static_cast<QWidget*>(frame2d->SubWindow()) : frame2d;
  place->showNormal();
  place->setGeometry(20, 10, 640, 480);
  Pump(30);
  const QRect geometry = place->geometry();

  // Without height levels in its format the model has no 3D view.
  QAction* to3d = BarAction(*frame2d, "toolbar-148", kv::sketch2d::cmd::kSwitch2d3d);
  ASSERT_NE(to3d, nullptr);
  Pump(300);
  EXPECT_FALSE(to3d->isEnabled());

  // Two layers over every bounded area, and the format asks for levels.
  ModelSpace::LevelTable levels;
  for (double h : {0.0, 0.01, 0.03}) levels.insert(ModelSpace::NewLevelEntry(h));
  const std::u16string text = ModelSpace::FormatLevelTable(levels);
  model->DoOperation(std::make_unique<ModelSpace::NamedOperation>(3), ModelSpace::AutomationContext());
  std::size_t areas = 0;
  ModelSpace::CMaAreaPool::Cursor c;
  for (ModelSpace::maArea* a = c.First(model->GetAreaPool()); a; a = c.Next())
    if (ModelSpace::IsAnnouncedArea(a) && !a->IsPoint() && a->SignedArea() > 0) {
      model->WriteLevelText(a, text);
      ++areas;
    }
  model->EndOperation();
  ASSERT_GT(areas, 0u);
  ModelSpace::CoordinateFormat format = *model->GetModelSettings();
  format.levels = true;
  model->SetModelSettings(format);
  Pump(300);
  ASSERT_TRUE(to3d->isEnabled());
  EXPECT_FALSE(to3d->isChecked());

  to3d->trigger();
  auto* frame3d = dynamic_cast<CModelFrame3d*>(onlyChild());
  ASSERT_NE(frame3d, nullptr) << "the 2D window is replaced by the 3D window";
  EXPECT_TRUE(model->mode3d);
  auto* view3d = dynamic_cast<kv::sketch3d::View3d*>(frame3d->GetActiveView());
  ASSERT_NE(view3d, nullptr);
  EXPECT_EQ(view3d->document(), model);
  ASSERT_NE(view3d->sketchModel(), nullptr);
  EXPECT_EQ(view3d->sketchModel()->count(3), 2 * areas) << "two layers over every area";
  QWidget* place3d = frame3d->SubWindow() ? static_cast<QWidget*>(frame3d->SubWindow()) : frame3d;
  EXPECT_EQ(place3d->geometry(), geometry) << "in the same place";
  EXPECT_EQ(model->GetModel3d()->fileName, ModelSpace::Model3dCompanionPath(model->GetPathName()).string());

  view3d->canvas()->render();
  Pump(5);
  const QImage image = kv::visual::GrabPicture(view3d->renderWindow());
  ASSERT_FALSE(image.isNull());
  image.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model-switch-3d.png");
  const QColor background = image.pixelColor(2, 2);
  int drawn = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor p = image.pixelColor(x, y);
      drawn += std::abs(p.red() - background.red()) + std::abs(p.green() - background.green()) +
                       std::abs(p.blue() - background.blue()) > 60 ? 1 : 0;
    }
  EXPECT_GT(drawn, image.width() * image.height() / 40) << "the extended model fills a good part of the window";

  // The 3D window of a 2D model keeps the switch; it leads back to the 2D window, maximized
  // as the 3D window was.
  place3d->showMaximized();
  Pump(30);
  QAction* to2d = BarAction(*frame3d, "toolbar-1333", kv::sketch3d::cmd::kSwitch3dMode);
  ASSERT_NE(to2d, nullptr);
  Pump(300);
  ASSERT_TRUE(to2d->isEnabled());
  to2d->trigger();
  auto* back = dynamic_cast<CModelFrame2d*>(onlyChild());
  ASSERT_NE(back, nullptr) << "the 3D window is replaced by the 2D window";
  EXPECT_FALSE(model->mode3d);
  EXPECT_NE(dynamic_cast<kv::sketch2d::View2d*>(back->GetActiveView()), nullptr);
  EXPECT_EQ(back->GetActiveDocument(), model);
  QWidget* placeBack = back->SubWindow() ? static_cast<QWidget*>(back->SubWindow()) : back;
  EXPECT_TRUE(placeBack->isMaximized());
  EXPECT_EQ(model->Views().size(), 1u) << "the document stays open with the one window";
}

// Two layers over every bounded area of the model, and its format asks for levels.
std::size_t GiveLevels(ModelSpace::CModelDocImpl& model) {
  ModelSpace::LevelTable levels;
  for (double h : {0.0, 0.01, 0.03}) levels.insert(ModelSpace::NewLevelEntry(h));
  const std::u16string text = ModelSpace::FormatLevelTable(levels);
  model.DoOperation(std::make_unique<ModelSpace::NamedOperation>(3), ModelSpace::AutomationContext());
  std::size_t areas = 0;
  ModelSpace::CMaAreaPool::Cursor c;
  for (ModelSpace::maArea* a = c.First(model.GetAreaPool()); a; a = c.Next())
    if (ModelSpace::IsAnnouncedArea(a) && !a->IsPoint() && a->SignedArea() > 0) {
      model.WriteLevelText(a, text);
      ++areas;
    }
  model.EndOperation();
  ModelSpace::CoordinateFormat format = *model.GetModelSettings();
  format.levels = true;
  model.SetModelSettings(format);
  return areas;
}

TEST_F(DesktopModelSwitchTest, EditsInThe3dWindowAreUndoneAndRedoneFromThe2dWindow) {
  ModelSpace::CModelDocImpl* model = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenCoax(model));
  CMainFrame& main = Main();
  auto* frame2d = dynamic_cast<CModelFrame2d*>(onlyChild());
  ASSERT_NE(frame2d, nullptr);
  ASSERT_GT(GiveLevels(*model), 0u);
  Pump(300);
  QAction* to3d = BarAction(*frame2d, "toolbar-148", kv::sketch2d::cmd::kSwitch2d3d);
  ASSERT_NE(to3d, nullptr);
  ASSERT_TRUE(to3d->isEnabled());
  to3d->trigger();
  auto* frame3d = dynamic_cast<CModelFrame3d*>(onlyChild());
  ASSERT_NE(frame3d, nullptr);
  auto* view3d = dynamic_cast<kv::sketch3d::View3d*>(frame3d->GetActiveView());
  ASSERT_NE(view3d, nullptr);
  std::shared_ptr<kv::geom3d::Model> extension = model->GetModel3d();
  ASSERT_NE(extension, nullptr);
  const int entries = model->History().total;
  const bool built = extension->modified;

  // The pane of the 3D window: a body's label and the spacing of its vertices, typed.
  namespace p3 = kv::sketch3d::props3d;
  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view3d);
  auto type = [&](std::uint32_t group, std::uint32_t row, const QString& text) {
    pane.PostRefresh(true, 0);
    Pump(4);
    kv::ui::PropertyItem* selection = pane.Grid().FindItemByData(p3::kSelection);
    ASSERT_NE(selection, nullptr);
    kv::ui::PropertyItem* item = group == p3::kSelection ? selection : selection->FindByData(group);
    ASSERT_NE(item, nullptr) << group;
    item = item->FindByData(row);
    ASSERT_NE(item, nullptr) << row;
    ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), item, text));
    Pump(4);
  };
  kv::sketch3d::SketchModel& sketch = *view3d->sketchModel();
  sketch.clearSelection();
  sketch.at(3, 0).setSelected(sketch, true, false);
  auto& user = extension->userModel();
  const std::string label = user.regions()[0]->label;
  const std::set<int> vertices = kv::sketch3d::CollectSelectionVertices(sketch);
  ASSERT_FALSE(vertices.empty());
  const int v = *vertices.begin();
  const bool spaced = user.vertices()[static_cast<std::size_t>(v)]->hasSpacing();
  type(p3::kOneVolume, p3::kLabel, "dielectric");
  ASSERT_EQ(user.regions()[0]->label, "dielectric");
  type(p3::kSelection, p3::kSpacing, "0.5");
  ASSERT_TRUE(user.vertices()[static_cast<std::size_t>(v)]->hasSpacing());
  ASSERT_DOUBLE_EQ(user.vertices()[static_cast<std::size_t>(v)]->spacing(),
                   0.5 * ModelSpace::LengthUnitFactor(model->GetModelSettings()->lengthUnit));
  EXPECT_EQ(model->History().total, entries + 2) << "one entry per edit";
  pane.SetController(nullptr);

  auto press = [&](QWidget* target, int key) {
    target->setFocus();
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(target, &e);
    Pump(4);
  };
  // The 3D window undoes nothing.
  press(view3d, Qt::Key_Z);
  EXPECT_EQ(user.regions()[0]->label, "dielectric");
  main.OnIdleUpdateCmdUI();

  QAction* to2d = BarAction(*frame3d, "toolbar-1333", kv::sketch3d::cmd::kSwitch3dMode);
  ASSERT_NE(to2d, nullptr);
  Pump(300);
  to2d->trigger();
  auto* back = dynamic_cast<CModelFrame2d*>(onlyChild());
  ASSERT_NE(back, nullptr);
  auto* view2d = dynamic_cast<kv::sketch2d::View2d*>(back->GetActiveView());
  ASSERT_NE(view2d, nullptr);
  ASSERT_EQ(model->GetModel3d(), extension);
  // Back in the 2D window, the two edits are undone one key press at a time, and redone.
  press(view2d, Qt::Key_Z);
  EXPECT_EQ(user.vertices()[static_cast<std::size_t>(v)]->hasSpacing(), spaced);
  EXPECT_EQ(user.regions()[0]->label, "dielectric");
  press(view2d, Qt::Key_Z);
  EXPECT_EQ(user.regions()[0]->label, label);
  EXPECT_EQ(extension->modified, built) << "as the extension was built";
  press(view2d, Qt::Key_Y);
  EXPECT_EQ(user.regions()[0]->label, "dielectric");
  EXPECT_TRUE(extension->modified);

  // The 3D window shows the same extension again, with the label the redo gave back.
  Pump(300);
  QAction* again = BarAction(*back, "toolbar-148", kv::sketch2d::cmd::kSwitch2d3d);
  ASSERT_NE(again, nullptr);
  again->trigger();
  auto* frame3dAgain = dynamic_cast<CModelFrame3d*>(onlyChild());
  ASSERT_NE(frame3dAgain, nullptr);
  auto* view3dAgain = dynamic_cast<kv::sketch3d::View3d*>(frame3dAgain->GetActiveView());
  ASSERT_NE(view3dAgain, nullptr);
  EXPECT_EQ(model->GetModel3d(), extension) << "kept, not built again";
  EXPECT_EQ(view3dAgain->sketchModel()->at(3, 0).name, "dielectric");
  EXPECT_EQ(user.vertices()[static_cast<std::size_t>(v)]->hasSpacing(), spaced) << "its edit stays undone";
}

TEST_F(DesktopModelSwitchTest, AWindowThatIsMeshingFollowsASwitchMadeInAnotherOnceItEnds) {
  ModelSpace::CModelDocImpl* model = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenCoax(model));
  CMainFrame& main = Main();
  ASSERT_NE(onlyChild(), nullptr);
  ASSERT_GT(GiveLevels(*model), 0u);
  Pump(300);
  ASSERT_TRUE(kv::doc::SendCommand(*model, kv::sketch2d::cmd::kSwitch2d3d));
  ASSERT_TRUE(model->mode3d);
  auto* first = dynamic_cast<CModelFrame3d*>(onlyChild());
  ASSERT_NE(first, nullptr);
  auto* meshing = dynamic_cast<kv::sketch3d::View3d*>(first->GetActiveView());
  ASSERT_NE(meshing, nullptr);
  // A second 3D window of the model, and a meshing fine enough to last in the first.
  first->ActivateFrame();
  Pump(5);
  ASSERT_TRUE(kv::doc::SendCommand(main, 57648));
  Pump(50);
  ASSERT_EQ(main.Children().size(), 2u);
  auto* second = dynamic_cast<CModelFrame3d*>(main.Children()[0] == first ? main.Children()[1] : main.Children()[0]);
  ASSERT_NE(second, nullptr);
  for (auto* v : model->GetModel3d()->userModel().vertices()) v->setSpacing(0.0002, true);
  ASSERT_TRUE(meshing->runCommand(kv::sketch3d::cmd::kDisplayVolumeMesh));
  ASSERT_TRUE(meshing->isMeshing());

  // The second window switches the model back to 2D; the first waits for its meshing.
  QAction* to2d = BarAction(*second, "toolbar-1333", kv::sketch3d::cmd::kSwitch3dMode);
  ASSERT_NE(to2d, nullptr);
  Pump(300);
  to2d->trigger();
  Pump(50);
  EXPECT_FALSE(model->mode3d);
  auto kinds = [&] {
    std::pair<int, int> n{0, 0};  // 2D windows, 3D windows
    for (kv::doc::Frame* f : main.Children()) {
      n.first += dynamic_cast<CModelFrame2d*>(f) != nullptr;
      n.second += dynamic_cast<CModelFrame3d*>(f) != nullptr;
    }
    return n;
  };
  EXPECT_EQ(kinds(), std::make_pair(1, 1));
  // Its meshing stopped, the first window becomes a 2D window too.
  QPushButton* cancel = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ProgressDialog" && w->isVisible()) cancel = w->findChild<QPushButton*>("cancelButton");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  QElapsedTimer waited;
  waited.start();
  while (kinds() != std::make_pair(2, 0) && waited.elapsed() < 60000) Pump(5);
  EXPECT_EQ(kinds(), std::make_pair(2, 0));
  EXPECT_EQ(model->Views().size(), 2u);
}

}  // namespace
}  // namespace kv::desktop
