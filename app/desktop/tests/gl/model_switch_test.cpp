// A 2D model with height levels in the desktop on a real display (Xvfb): the 2D window's tool
// bar switches the window in place to the 3D window of the model's extension, and the 3D
// window's tool bar switches it back.

// The 3D model comes first: its parallel library does not build after Qt's keyword macros.
#include "geom3d/model/model.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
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
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/sketch3d/view3d.h"
#include "view3d/visual/scene_export.h"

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
};

QAction* BarAction(QWidget& frame, const char* bar, unsigned id) {
  for (QToolBar* b : frame.findChildren<QToolBar*>(bar))
    for (QAction* a : b->actions())
      if (!a->isSeparator() && a->data().toUInt() == id) return a;
  return nullptr;
}

TEST_F(DesktopModelSwitchTest, TheToolBarSwitchesAModelWithLevelsTo3dInPlaceAndBack) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {1000, 760}));
  auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(app->OpenDocumentFile(written.at(0).model));
  ASSERT_NE(model, nullptr);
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

}  // namespace
}  // namespace kv::desktop
