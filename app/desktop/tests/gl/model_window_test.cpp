// The 2D model window in the desktop on a real display (Xvfb): its frame's menu and keys reach
// the model's undo and redo.

#include <cmath>
#include <fstream>
#include <numbers>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QMenuBar>

#include "app/desktop/child_frame.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "automation/addinhost/addin_manager.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/gui/view2d.h"
#include "platform/base/settings/settings_store.h"
#include "ui/gui/panes/status_dock.h"
#include "view3d/visual/scene_export.h"

namespace kv::desktop {
namespace {

using testing::DisplayDesktopTest;
using testing::MenuAction;
using testing::Pump;

class DesktopModelWindowTest : public DisplayDesktopTest {
protected:
  /// The coaxial capacitor's files, written by the examples generator.
  kv::examples::WrittenExample Coax() {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    return written.at(0);
  }
};

TEST_F(DesktopModelWindowTest, UndoAndRedoByTheMenuAndTheKeys) {
  ASSERT_NO_FATAL_FAILURE(StartDesktop({Coax().model.string()}, {900, 700}));
  CMainFrame& main = Main();
  const auto children = main.Children();
  ASSERT_EQ(children.size(), 1u);
  auto* frame = dynamic_cast<CModelFrame2d*>(children[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  auto selected = [&] { return doc.viewSelectionCounts[0] + doc.viewSelectionCounts[1] + doc.viewSelectionCounts[2]; };

  // The frame's own menu, with its edit commands, and its keys.
  EXPECT_EQ(main.FrameMenuId(), frame->MenuId());
  QAction* undo = MenuAction(*main.menuBar(), 57643);
  QAction* redo = MenuAction(*main.menuBar(), 57644);
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Ctrl+Z")), std::optional<kv::doc::CommandId>(57643));
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Ctrl+Y")), std::optional<kv::doc::CommandId>(57644));

  // An edit in the window, undone and redone with the keys pressed in the view...
  ASSERT_TRUE(view->runCommand(kv::sketch2d::cmd::kSelectAll));
  Pump();
  const int all = selected();
  ASSERT_GT(all, 0);
  view->setFocus();
  auto press = [&](int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(view, &e);
    Pump();
  };
  press(Qt::Key_Z);
  EXPECT_EQ(selected(), 0);
  press(Qt::Key_Y);
  EXPECT_EQ(selected(), all);
  // ... and with the menu's items, which are enabled as the history allows.
  main.OnIdleUpdateCmdUI();
  undo->trigger();
  Pump();
  EXPECT_EQ(selected(), 0);
  redo->trigger();
  Pump();
  EXPECT_EQ(selected(), all);
}

// The problem tree, used last, is a docked frame in use; a click into the model window (the
// focus entering it) hands the menu's commands back to the model.
// A model opened from its file shows its drawing (the coaxial capacitor's 10 mm circle), not
// the rectangle its file stores; zoomed far out, the Home key and the menu's item bring it back.
TEST_F(DesktopModelWindowTest, AModelOpensAtItsDrawingAndHomeZoomsBackToIt) {
  ASSERT_NO_FATAL_FAILURE(StartDesktop({Coax().model.string()}, {900, 700}));
  CMainFrame& main = Main();
  ASSERT_EQ(main.Children().size(), 1u);
  auto* frame = dynamic_cast<CModelFrame2d*>(main.Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  Pump();
  auto span = [&] { return view->grid().pixelSize() * std::min(view->width(), view->height()); };
  EXPECT_GT(span(), 10e-3);
  EXPECT_LT(span(), 16e-3);
  EXPECT_EQ(frame->Accelerators().Find(QKeySequence("Home")), std::optional<kv::doc::CommandId>(kv::sketch2d::cmd::kZoomExtents));
  QAction* item = MenuAction(*main.menuBar(), kv::sketch2d::cmd::kZoomExtents);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->text().endsWith("Home")) << item->text().toStdString();
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    view->zoomAt({0, 0}, 1000);
    Pump();
    ASSERT_GT(span(), 1.0);
    if (way == 0) {
      view->setFocus();
      QKeyEvent e(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
      QApplication::sendEvent(view, &e);
    } else {
      main.OnIdleUpdateCmdUI();
      item->trigger();
    }
    Pump();
    EXPECT_GT(span(), 10e-3);
    EXPECT_LT(span(), 16e-3);
  }
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  main.grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model-opened-at-its-drawing.png");
}

TEST_F(DesktopModelWindowTest, TheFocusEnteringTheModelAfterTheTreeSendsTheMenusCommandsToTheModel) {
  const kv::examples::WrittenExample coax = Coax();
  ASSERT_NO_FATAL_FAILURE(StartDesktop({coax.problem.string(), coax.model.string()}, {900, 700}));
  CMainFrame& main = Main();
  kv::sketch2d::View2d* view = nullptr;
  for (kv::doc::Frame* f : main.Children())
    if (auto* frame = dynamic_cast<CModelFrame2d*>(f)) view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  QWidget* tree = nullptr;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = pane->GetDockableFrame())
      if (auto* v = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) tree = v;
  ASSERT_NE(tree, nullptr);
  tree->setFocus(Qt::MouseFocusReason);
  Pump();
  ASSERT_NE(main.ActiveDockedFrame(), nullptr) << "the tree is in use";
  view->setFocus(Qt::MouseFocusReason);
  Pump();
  EXPECT_EQ(main.ActiveDockedFrame(), nullptr);
  EXPECT_EQ(main.FrameMenuId(), dynamic_cast<CChildFrame*>(main.ActiveChild())->MenuId());
  ModelSpace::CModelDocImpl& doc = view->document();
  main.OnIdleUpdateCmdUI();
  QAction* selectAll = MenuAction(*main.menuBar(), kv::sketch2d::cmd::kSelectAll);
  ASSERT_NE(selectAll, nullptr);
  selectAll->trigger();
  Pump();
  EXPECT_GT(doc.viewSelectionCounts[0] + doc.viewSelectionCounts[1] + doc.viewSelectionCounts[2], 0);
}

// The window's automation object: the point under the pointer, the pair of a drag and the
// pressed point in the model's unit (polar when the model is), the zoom and the layers.
TEST_F(DesktopModelWindowTest, TheModelWindowObjectPicksZoomsAndShowsLayers) {
  ASSERT_NO_FATAL_FAILURE(StartDesktop({Coax().model.string()}, {900, 700}));
  CMainFrame& main = Main();
  ASSERT_EQ(main.Children().size(), 1u);
  auto* frame = dynamic_cast<CModelFrame2d*>(main.Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  const double unit = ModelSpace::LengthUnitFactor(doc.GetModelSettings()->lengthUnit);

  kv::com::ComPtr<Autoplex::Window> window;
  ASSERT_EQ(Autoplex::CoWindow::Make(frame, window.Put()), kv::com::S_OK);
  kv::com::ComPtr<Autoplex::ModelWindow> object;
  ASSERT_EQ(window->QueryInterface(Autoplex::ModelWindow::iid, reinterpret_cast<void**>(object.Put())), kv::com::S_OK);

  // Zoom with two corners in the model's unit; then with none, to the model's extents.
  auto point = [](double x, double y) {
    kv::com::ComPtr<Autoplex::Point> p;
    EXPECT_EQ(Autoplex::CoPoint::Make(x, y, p.Put()), kv::com::S_OK);
    return p;
  };
  auto pixel = [&](kv::sketch2d::Pt p) {
    int x = 0, y = 0;
    view->grid().worldToDisplay(p, x, y);
    return QPoint(x, view->height() - 1 - y);
  };
  ASSERT_EQ(object->Zoom(point(-1, -1).Get(), point(1, 1).Get()), kv::com::S_OK);
  Pump();
  const QPoint low = pixel({-1 * unit, -1 * unit}), high = pixel({1 * unit, 1 * unit});
  EXPECT_NEAR((low.x() + high.x()) / 2.0, view->width() / 2.0, 2);
  EXPECT_NEAR((low.y() + high.y()) / 2.0, view->height() / 2.0, 2);
  EXPECT_GT(std::min(high.x() - low.x(), low.y() - high.y()), std::min(view->width(), view->height()) * 0.8)
      << "the square fills the window";
  ASSERT_EQ(object->Zoom(nullptr, nullptr), kv::com::S_OK);
  Pump();
  const int extentsWidth = pixel({1 * unit, 0}).x() - pixel({-1 * unit, 0}).x();
  view->zoomToExtents();
  Pump();
  EXPECT_EQ(pixel({1 * unit, 0}).x() - pixel({-1 * unit, 0}).x(), extentsWidth);

  // The pointer and a drag beside the model, read back in the model's unit.
  ASSERT_EQ(object->Zoom(point(-1000, -1000).Get(), point(1000, 1000).Get()), kv::com::S_OK);
  Pump();
  const kv::sketch2d::Pt a{612.34 * unit, 351.7 * unit}, b{-480 * unit, 760 * unit};
  auto send = [&](QEvent::Type type, kv::sketch2d::Pt p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPoint at = pixel(p);
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    Pump(2);
  };
  send(QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
  const double pixelSize = view->grid().pixelSize();
  kv::com::ComPtr<Autoplex::Point> picked, second;
  std::int32_t state = -1;
  kv::com::VariantBool success = kv::com::VARIANT_FALSE;
  double x = 0, y = 0;
  ASSERT_EQ(object->PickPoint(kv::com::VARIANT_FALSE, picked.Put(), &state, &success), kv::com::S_OK);
  EXPECT_TRUE(success);
  picked->get_X(&x);
  picked->get_Y(&y);
  EXPECT_NEAR(x, a.x / unit, pixelSize / unit);
  EXPECT_NEAR(y, a.y / unit, pixelSize / unit);
  EXPECT_EQ(state & 0x1000, 0);
  ASSERT_EQ(object->PickPoint(kv::com::VARIANT_TRUE, picked.Put(), &state, &success), kv::com::S_OK);
  picked->get_X(&x);
  picked->get_Y(&y);
  const kv::sketch2d::Pt snapped = view->grid().snap(view->cursorPoint(false));
  EXPECT_DOUBLE_EQ(x, snapped.x / unit);
  EXPECT_DOUBLE_EQ(y, snapped.y / unit);
  EXPECT_EQ(state & 0x1000, 0x1000);
  EXPECT_EQ(object->PickPoint(kv::com::VARIANT_FALSE, picked.Put(), &state, nullptr), kv::com::E_POINTER);

  view->runCommand(kv::sketch2d::cmd::kSelectMode);
  // A band drawn with the right button.
  send(QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
  for (int k = 1; k <= 4; ++k) send(QEvent::MouseMove, {a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4}, Qt::NoButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton);
  ASSERT_EQ(object->PickTwoPoints(kv::com::VARIANT_FALSE, picked.Put(), second.Put(), &state, &success), kv::com::S_OK);
  EXPECT_TRUE(success);
  picked->get_X(&x);
  EXPECT_NEAR(x, a.x / unit, pixelSize / unit);
  second->get_X(&x);
  second->get_Y(&y);
  EXPECT_NEAR(x, b.x / unit, pixelSize / unit);
  EXPECT_NEAR(y, b.y / unit, pixelSize / unit);
  ASSERT_EQ(object->PickPointMode3(kv::com::VARIANT_FALSE, picked.Put(), nullptr, &success), kv::com::S_OK);
  picked->get_Y(&y);
  EXPECT_NEAR(y, a.y / unit, pixelSize / unit) << "the pressed point";

  // In a polar model the point is a radius and an angle in degrees, and so are the corners.
  ModelSpace::CoordinateFormat polar = *doc.GetModelSettings();
  polar.polar = true;
  doc.SetModelSettings(polar);
  ASSERT_EQ(object->PickPoint(kv::com::VARIANT_FALSE, picked.Put(), &state, &success), kv::com::S_OK);
  picked->get_X(&x);
  picked->get_Y(&y);
  EXPECT_NEAR(x, std::hypot(b.x, b.y) / unit, pixelSize / unit);
  EXPECT_NEAR(y, std::atan2(b.y, b.x) * 180 / std::numbers::pi, 0.5);
  ASSERT_EQ(object->Zoom(point(1, 80).Get(), point(1, 100).Get()), kv::com::S_OK);
  Pump();
  const QPoint top = pixel({0, std::cos(10 * std::numbers::pi / 180) * unit});
  EXPECT_NEAR(top.x(), view->width() / 2.0, 2) << "the corners at radius 1 and 80 and 100 degrees";
  EXPECT_NEAR(top.y(), view->height() / 2.0, 2);

  // The four layers; an index beyond them is refused with its message.
  const int layers[4] = {6, 5, 4, 3};
  for (int index = 0; index < 4; ++index) {
    const bool before = view->isLayerVisible(layers[index]);
    kv::com::VariantBool shown = kv::com::VARIANT_FALSE;
    ASSERT_EQ(object->get_LayerVisible(index, &shown), kv::com::S_OK);
    EXPECT_EQ(shown != 0, before) << index;
    EXPECT_EQ(object->put_LayerVisible(index, before ? kv::com::VARIANT_FALSE : kv::com::VARIANT_TRUE), kv::com::S_OK);
    EXPECT_EQ(view->isLayerVisible(layers[index]), !before) << index;
    EXPECT_EQ(object->put_LayerVisible(index, before ? kv::com::VARIANT_FALSE : kv::com::VARIANT_TRUE), kv::com::S_OK);
    EXPECT_EQ(view->isLayerVisible(layers[index]), !before) << "no change when it already is so";
  }
  kv::com::VariantBool shown = kv::com::VARIANT_FALSE;
  EXPECT_EQ(object->get_LayerVisible(4, &shown), static_cast<kv::com::HRESULT>(0x80040000u | 10013u));

  // The meshed model: hiding the mesh layers through the object takes the mesh's lines off
  // the picture, showing them puts them back.
  polar.polar = false;
  doc.SetModelSettings(polar);
  ASSERT_TRUE(view->runCommand(kv::sketch2d::cmd::kMeshFirst));
  Pump();
  ASSERT_GT(doc.CountMeshNodes(), 20);
  ASSERT_EQ(object->Zoom(nullptr, nullptr), kv::com::S_OK);
  auto shot = [&] {
    view->redraw();
    Pump();
    return kv::visual::GrabPicture(view->renderWindow());
  };
  // The mesh's lines: darker than the blocks' light fill, with green above red.
  auto meshPixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += c.red() < 170 && c.green() > c.red() + 10 && c.blue() < 200 ? 1 : 0;
      }
    return n;
  };
  for (int index : {0, 1}) object->put_LayerVisible(index, kv::com::VARIANT_TRUE);
  const QImage meshed = shot();
  meshed.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model-window-object-mesh.png");
  for (int index : {0, 1}) ASSERT_EQ(object->put_LayerVisible(index, kv::com::VARIANT_FALSE), kv::com::S_OK);
  const QImage bare = shot();
  bare.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model-window-object-no-mesh.png");
  for (int index : {0, 1}) ASSERT_EQ(object->put_LayerVisible(index, kv::com::VARIANT_TRUE), kv::com::S_OK);
  const int withMesh = meshPixels(meshed), without = meshPixels(bare);
  EXPECT_GT(withMesh, meshed.width() * meshed.height() / 20) << without;
  EXPECT_LT(without * 3, withMesh);
  EXPECT_EQ(shot(), meshed) << "the mesh is back as it was";
}

// An add-in command of the model editor (ViewFlags 4) chosen in the editor's context menu runs:
// the command goes on from the view to the main frame, which runs it for the model editor.
TEST_F(DesktopModelWindowTest, TheContextMenusAddinItemRunsTheModelEditorsCommand) {
  kv::addins::AddinManager::DiscardInstance();
  const std::filesystem::path ran = folder / "model-addin.txt";
  {
    std::optional<kv::base::SettingsKey> addin = kv::base::SettingsKey::Create(
        kv::base::SettingsScope::User, kv::addins::AddinsKeyPath(kv::addins::kAddinsKey) + "\\model");
    ASSERT_TRUE(addin);
    addin->WriteDword("Type", 1);
    addin->WriteString("Server", "/bin/sh -c 'echo \"$0\" > \"$1\"' model " + ran.string());
    addin->WriteString("FriendlyName", "Model tool");
    addin->WriteDword("LoadBehavior", 1);
    std::optional<kv::base::SettingsKey> command = addin->CreateSubKey("Command0");
    ASSERT_TRUE(command);
    command->WriteString("MenuText", "Model tool");
    command->WriteDword("ViewFlags", 4);
    command->WriteDword("ShowInPopup", 1);
  }
  ASSERT_NO_FATAL_FAILURE(StartDesktop({Coax().model.string()}, {900, 700}));
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* view = dynamic_cast<kv::sketch2d::View2d*>(Main().Children()[0]->GetActiveView());
  ASSERT_NE(view, nullptr);
  const unsigned id = kv::addins::AddinManager::Instance().Addins().at(0).Commands.at(0).CommandId + 1;
  bool offered = false;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) -> kv::doc::CommandId {
    QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
    menu.grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model-window-addin-menu.png");
    for (QAction* a : menu.actions())
      if (kv::gui::CommandOf(a) == id && a->isEnabled()) offered = true;
    return offered ? id : 0;
  });
  const QPoint at = view->rect().center();
  for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::RightButton)},
                               std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::RightButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_TRUE(offered) << "the editor's context menu has the add-in item";
  std::string text;
  for (int waited = 0; waited < 5000 && text.empty(); waited += 20) {
    Pump(20);
    std::ifstream in(ran);
    std::getline(in, text);
  }
  EXPECT_EQ(text, "model");
  session.reset();
  kv::addins::AddinManager::DiscardInstance();
}

}  // namespace
}  // namespace kv::desktop
