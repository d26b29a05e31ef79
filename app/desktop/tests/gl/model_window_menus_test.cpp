// The 2D model window's menus in the desktop on a real display (Xvfb): the model commands are
// chosen from the frame's menu bar with the mouse (a click on the menu's title, on the sub
// menus on the way and on the item) or with their keys, and do their work: the DXF import and
// the export, Copy... and Move..., the mesh variants, the length unit and the coordinate
// display, the layers; and the problem's Save All and its solve with mesh refinement.

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "app/desktop/child_frame.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/gui/copy_move_dialog.h"
#include "model/gui/transfer.h"
#include "model/sketch/block_fill.h"
#include "model/gui/view2d.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/refine_dialog.h"
#include "kit/format/length_units.h"
#include "ui/gui/panes/status_dock.h"
#include "view3d/visual/scene_export.h"
#include "view3d/visual/vtk_view.h"

namespace kv::desktop {
namespace {

using testing::Click;
using testing::DisplayDesktopTest;
using testing::Key;
using testing::Pump;
using testing::Type;
using testing::WhenModal;
namespace cmd = kv::sketch2d::cmd;

/// The visible nodes of a model, rounded to a micrometre.
std::set<std::pair<long, long>> Nodes(ModelSpace::CModelDocImpl& doc) {
  std::set<std::pair<long, long>> out;
  ModelSpace::CMaNodePool::Cursor cursor;
  for (ModelSpace::maNode* n = cursor.First(doc.GetNodePool()); n != nullptr; n = cursor.Next())
    if (kv::sketch2d::ShowsNode(*n)) out.insert({std::lround(n->x * 1e6), std::lround(n->y * 1e6)});
  return out;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ModelWindowMenusTest : public DisplayDesktopTest {
protected:
  void TearDown() override {
    boxes.reset();
    DisplayDesktopTest::TearDown();
  }
  /// The desktop with the files; message boxes are answered and their texts kept.
  void Open(std::vector<std::string> files) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(std::move(files), {900, 700}));
    boxes = std::make_unique<testing::MessageBoxWatcher>();
  }
  std::string Boxes() const { return boxes->Texts().join(" | ").toStdString(); }
  std::unique_ptr<testing::MessageBoxWatcher> boxes;
  kv::examples::WrittenExample Coax() {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    return written.at(0);
  }
  kv::sketch2d::View2d* ModelView() {
    for (kv::doc::Frame* f : Main().Children())
      if (auto* frame = dynamic_cast<CModelFrame2d*>(f)) return dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView());
    return nullptr;
  }

  static void MouseOn(QWidget* w, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(w, &e);
      Pump(2);
    }
  }

  /// Opens the menu bar's menu of that title with a click and the sub menus that lead to the
  /// command's item with clicks; answers the item, its menu open on the screen (null when the
  /// item is in none of the menu's levels).
  QAction* OpenTo(const QString& title, kv::doc::CommandId id) {
    QMenuBar& bar = *Main().menuBar();
    QAction* top = nullptr;
    for (QAction* a : bar.actions())
      if (QString(a->text()).remove('&') == title) top = a;
    if (top == nullptr || top->menu() == nullptr) return nullptr;
    std::vector<QAction*> path;
    std::function<bool(QMenu*)> find = [&](QMenu* menu) {
      for (QAction* a : menu->actions()) {
        path.push_back(a);
        if (kv::gui::CommandOf(a) == id && a->menu() == nullptr) return true;
        if (a->menu() != nullptr && find(a->menu())) return true;
        path.pop_back();
      }
      return false;
    };
    if (!find(top->menu())) return nullptr;
    MouseOn(&bar, bar.actionGeometry(top).center());
    Pump(10);
    QMenu* menu = top->menu();
    if (!menu->isVisible()) return nullptr;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      MouseOn(menu, menu->actionGeometry(path[k]).center());
      Pump(10);
      menu = path[k]->menu();
      if (!menu->isVisible()) return nullptr;
    }
    return path.back();
  }
  static void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      Pump(2);
    }
  }
  /// Clicks an item that OpenTo opened its menu to.
  static void ChooseOpened(QAction* item) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->actions().contains(item));
    MouseOn(menu, menu->actionGeometry(item).center());
    Pump(10);
  }
  /// Chooses the command's item from the menu of that title, as a user does with the mouse.
  bool Choose(const QString& title, kv::doc::CommandId id) {
    QAction* item = OpenTo(title, id);
    if (item == nullptr) return false;
    const bool enabled = item->isEnabled();
    ChooseOpened(item);
    Pump(10);
    CloseMenus();  // a disabled item leaves its menus open
    return enabled;
  }
  /// The item's state as its menu shows it when opened.
  std::pair<bool, bool> Shown(const QString& title, kv::doc::CommandId id) {
    QAction* item = OpenTo(title, id);
    if (item == nullptr) return {false, false};
    const std::pair<bool, bool> state{item->isCheckable(), item->isChecked()};
    CloseMenus();
    return state;
  }
  /// Sends the pointer to a model point in the view.
  static void Hover(kv::sketch2d::View2d& view, kv::sketch2d::Pt p) {
    int x = 0, y = 0;
    view.grid().worldToDisplay(p, x, y);
    const QPoint at(x, view.height() - 1 - y);
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
    Pump(5);
  }
};

// File > Import DXF... adds the drawing that another program wrote (lines, a circle, arcs, a
// block), and the window shows it; File > Export... writes the model as a DXF drawing.
TEST_F(ModelWindowMenusTest, ImportAndExportFromTheFileMenu) {
  ASSERT_NO_FATAL_FAILURE(Open({Coax().model.string()}));
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  const double unit = doc.UnitFactor();
  const std::size_t before = Nodes(doc).size();
  const std::string drawing = std::string(KV_SOURCE_DIR) + "/model/tests/dxf_fixtures/shapes-r2010.dxf";
  bool asked = false;
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    asked = true;
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    Type(name, QString::fromStdString(drawing));
    Key(name, Qt::Key_Return);
  });
  ASSERT_TRUE(Choose("File", cmd::kImportDxf));
  Pump(20);
  ASSERT_TRUE(asked);
  EXPECT_GT(Nodes(doc).size(), before + 10);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(QString::fromStdString(Boxes()).contains("SPLINE")) << "the entities left out are named: " << Boxes();

  // The circle of radius 5 about (20, 20) is drawn: its rim and its inside (a block) differ
  // from the picture of the same view without the import, the paper beside it does not.
  auto shot = [&] {
    view->redraw();
    Pump();
    return kv::visual::GrabPicture(view->renderWindow());
  };
  const QImage imported = shot();
  imported.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model-imported-dxf.png");
  const kv::sketch2d::CameraState camera = kv::visual::CameraStateOf(view->camera());
  doc.OnCmdMsg(57643, kv::doc::kCommandCode, nullptr, nullptr);  // undo the import
  Pump(10);
  ASSERT_EQ(Nodes(doc).size(), before);
  kv::visual::SetCameraState(view->camera(), camera);
  view->grid().refresh();
  const QImage without = shot();
  ASSERT_EQ(imported.size(), without.size());
  // Pixels in the render window's rows, counted from the bottom.
  auto changed = [&](kv::sketch2d::Pt p, int reach) {
    int x = 0, y = 0;
    view->grid().worldToDisplay(p, x, y);
    int n = 0;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const QPoint at(x + dx, imported.height() - 1 - (y + dy));
        if (imported.rect().contains(at) && imported.pixel(at) != without.pixel(at)) ++n;
      }
    return n;
  };
  for (int k = 0; k < 8; ++k) {
    const double a = k * std::numbers::pi / 4;
    EXPECT_GT(changed({(20 + 5 * std::cos(a)) * unit, (20 + 5 * std::sin(a)) * unit}, 2), 0) << "rim at " << k * 45;
  }
  EXPECT_GT(changed({20 * unit, 20 * unit}, 3), 40) << "the circle closes a block, which is filled";
  EXPECT_EQ(changed({20 * unit, 32 * unit}, 3), 0) << "beside the circle";
  EXPECT_EQ(changed({8 * unit, 10 * unit}, 3), 0) << "beside the circle";
  doc.OnCmdMsg(57644, kv::doc::kCommandCode, nullptr, nullptr);  // redo
  Pump(10);
  ASSERT_GT(Nodes(doc).size(), before + 10);

  // The export writes the whole model as a DXF drawing.
  const std::filesystem::path written = folder / "exported.dxf";
  asked = false;
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    asked = true;
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    Type(name, QString::fromStdString(written.string()));
    Key(name, Qt::Key_Return);
  });
  ASSERT_TRUE(Choose("File", cmd::kExportModel));
  Pump(20);
  ASSERT_TRUE(asked);
  const std::string text = FileText(written);
  EXPECT_NE(text.find("ENTITIES"), std::string::npos);
  EXPECT_NE(text.find("ARC"), std::string::npos);
}

// Edit > Move... (and its key) moves the selection by a vector; Edit > Copy... adds its mirror
// image in the y axis.
TEST_F(ModelWindowMenusTest, MoveAndMirrorCopyFromTheEditMenu) {
  ASSERT_NO_FATAL_FAILURE(Open({Coax().model.string()}));
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  const double unit = doc.UnitFactor();
  const auto start = Nodes(doc);
  ASSERT_GT(start.size(), 2u);
  ASSERT_FALSE(Choose("Edit", cmd::kMoveDialog)) << "nothing selected: disabled";
  ASSERT_TRUE(Choose("Edit", cmd::kSelectAll));
  ASSERT_GT(doc.viewSelectionCounts[0] + doc.viewSelectionCounts[1] + doc.viewSelectionCounts[2], 0);

  // Move by (30, 0) in the model's unit, from the key.
  bool asked = false;
  WhenModal<kv::sketch2d::CopyMoveDialog>([&](kv::sketch2d::CopyMoveDialog& dialog) {
    asked = true;
    auto* vector = dialog.findChild<QRadioButton*>("kind0");
    Click(vector, QPoint(8, vector->height() / 2));
    Type(dialog.findChild<QLineEdit*>("vectorX"), "30");
    Type(dialog.findChild<QLineEdit*>("vectorY"), "0");
    Click(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  });
  view->setFocus();
  Key(view, Qt::Key_M, Qt::ControlModifier);
  Pump(20);
  ASSERT_TRUE(asked);
  // Model coordinates are single precision: points may differ by rounding in the last
  // micrometres.
  auto near = [](const std::set<std::pair<long, long>>& a, const std::set<std::pair<long, long>>& b) {
    if (a.size() != b.size()) return false;
    for (auto [x, y] : a) {
      bool found = false;
      for (auto [u, v] : b) found = found || (std::abs(u - x) <= 2 && std::abs(v - y) <= 2);
      if (!found) return false;
    }
    return true;
  };
  std::set<std::pair<long, long>> moved;
  for (auto [x, y] : start) moved.insert({x + std::lround(30 * unit * 1e6), y});
  EXPECT_TRUE(near(Nodes(doc), moved)) << ::testing::PrintToString(Nodes(doc));

  // A mirror copy in the line through (0, 0) at 90 degrees, from the menu.
  asked = false;
  WhenModal<kv::sketch2d::CopyMoveDialog>([&](kv::sketch2d::CopyMoveDialog& dialog) {
    asked = true;
    auto* mirror = dialog.findChild<QRadioButton*>("kind3");
    ASSERT_TRUE(mirror->isVisible());
    Click(mirror, QPoint(8, mirror->height() / 2));  // on its mark
    EXPECT_TRUE(mirror->isChecked());
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("mirrorAngle")->isVisible());
    Type(dialog.findChild<QLineEdit*>("centreX"), "0");
    Type(dialog.findChild<QLineEdit*>("centreY"), "0");
    Type(dialog.findChild<QLineEdit*>("mirrorAngle"), "90");
    Click(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  });
  ASSERT_TRUE(Choose("Edit", cmd::kCopyDialog));
  Pump(20);
  ASSERT_TRUE(asked);
  std::set<std::pair<long, long>> both = moved;
  for (auto [x, y] : moved) both.insert({-x, y});
  EXPECT_TRUE(near(Nodes(doc), both)) << ::testing::PrintToString(Nodes(doc));
}

// Model > Length Unit and Model > Coordinates show in the coordinate display and as the
// items' marks; Model > Mesh meshes and removes; the View menu's layers show their state.
TEST_F(ModelWindowMenusTest, UnitCoordinatesMeshAndLayersFromTheMenus) {
  ASSERT_NO_FATAL_FAILURE(Open({Coax().model.string()}));
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  const int startUnit = doc.GetModelSettings()->lengthUnit;
  ASSERT_NE(startUnit, 4);
  EXPECT_EQ(Shown("Model", cmd::kUnitFirst + startUnit), std::make_pair(true, true));
  EXPECT_EQ(Shown("Model", cmd::kUnitFirst + 4), std::make_pair(true, false));

  const kv::sketch2d::Pt at{0.0254 * 0.2, 0.0};
  Hover(*view, at);
  EXPECT_TRUE(view->coordinateText().contains(QString::fromStdString(GetLengthUnitName(startUnit))))
      << view->coordinateText().toStdString();
  ASSERT_TRUE(Choose("Model", cmd::kUnitFirst + 4));  // inches
  EXPECT_EQ(doc.GetModelSettings()->lengthUnit, 4);
  Hover(*view, at);
  const QString text = view->coordinateText();
  EXPECT_TRUE(text.contains(QString::fromStdString(GetLengthUnitName(4)))) << text.toStdString();
  EXPECT_NEAR(text.section(' ', 0, 0).toDouble(), 0.2, 0.02) << text.toStdString();
  EXPECT_EQ(Shown("Model", cmd::kUnitFirst + 4), std::make_pair(true, true));
  EXPECT_EQ(Shown("Model", cmd::kUnitFirst + startUnit), std::make_pair(true, false));

  ASSERT_TRUE(Choose("Model", cmd::kPolar));
  EXPECT_TRUE(doc.GetModelSettings()->polar);
  Hover(*view, {0.0, 0.0254 * 0.2});
  EXPECT_TRUE(view->coordinateText().endsWith(QString::fromUtf8("\u00b0"))) << view->coordinateText().toStdString();
  EXPECT_EQ(Shown("Model", cmd::kPolar), std::make_pair(true, true));
  EXPECT_EQ(Shown("Model", cmd::kCartesian), std::make_pair(true, false));
  ASSERT_TRUE(Choose("Model", cmd::kCartesian));
  EXPECT_FALSE(doc.GetModelSettings()->polar);

  // The model comes meshed: remove every mesh, then mesh all blocks.
  ASSERT_GT(doc.CountMeshNodes(), 20);
  ASSERT_FALSE(Choose("Model", 32820)) << "no block selected";
  ASSERT_TRUE(Choose("Model", 32818));
  Pump(20);
  EXPECT_EQ(doc.CountMeshNodes(), 0);
  ASSERT_FALSE(Choose("Model", 32818)) << "no mesh to remove";
  ASSERT_TRUE(Choose("Model", 32812));
  Pump(20);
  EXPECT_GT(doc.CountMeshNodes(), 20);

  // The zoom commands that are no modes show no box.
  for (kv::doc::CommandId id : {cmd::kZoomOut, cmd::kZoomExtents}) EXPECT_FALSE(Shown("View", id).first) << id;
  EXPECT_TRUE(Shown("View", cmd::kZoomMode).first) << "the zoom mode";

  // The layers: each item switches its layer and shows it checked while the layer shows.
  const std::pair<kv::doc::CommandId, int> layers[] = {{cmd::kLayerInterior, 6}, {cmd::kLayerBoundary, 5},
                                                        {cmd::kLayerBreaking, 4}, {cmd::kLayerSpacing, 3}};
  for (auto [id, layer] : layers) {
    SCOPED_TRACE(id);
    const bool shown = view->isLayerVisible(layer);
    EXPECT_EQ(Shown("View", id), std::make_pair(true, shown));
    ASSERT_TRUE(Choose("View", id));
    EXPECT_EQ(view->isLayerVisible(layer), !shown);
    EXPECT_EQ(Shown("View", id), std::make_pair(true, !shown));
  }
}

// File > Save All in the model window saves the changed model and its problem; the problem
// tree's menu has Save All too, and the solve with mesh refinement, which asks for its steps.
TEST_F(ModelWindowMenusTest, SaveAllAndRefinementOfTheProblem) {
  const kv::examples::WrittenExample coax = Coax();
  ASSERT_NO_FATAL_FAILURE(Open({coax.problem.string(), coax.model.string()}));
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  ModelSpace::CModelDocImpl& doc = view->document();
  CProblemDoc* problem = nullptr;
  QWidget* tree = nullptr;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = pane->GetDockableFrame())
      if (auto* v = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) {
        tree = v;
        problem = dynamic_cast<CProblemDoc*>(v->GetDocument());
      }
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(problem, nullptr);
  view->setFocus(Qt::MouseFocusReason);
  Pump();
  const std::string modelBefore = FileText(coax.model);
  const auto problemTime = std::filesystem::last_write_time(coax.problem);

  // A changed model and problem, both saved from the model window's File menu.
  ASSERT_TRUE(Choose("Edit", cmd::kSelectAll));
  ASSERT_TRUE(view->runCommand(cmd::kDelete));
  Pump();
  ASSERT_TRUE(doc.IsModified());
  problem->SetModifiedFlag(true);
  ASSERT_TRUE(Choose("File", ProblemCommands::kSaveAll));
  Pump(20);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(problem->IsModified());
  const std::string modelSaved = FileText(coax.model);
  EXPECT_NE(modelSaved, modelBefore);
  EXPECT_NE(std::filesystem::last_write_time(coax.problem), problemTime) << "the problem written again";

  // Again from the tree's context menu.
  ASSERT_TRUE(doc.OnCmdMsg(57643, kv::doc::kCommandCode, nullptr, nullptr));  // undo the delete
  Pump();
  ASSERT_TRUE(doc.IsModified());
  tree->setFocus(Qt::MouseFocusReason);
  Pump();
  ASSERT_TRUE(testing::PickFromContextMenu(tree, 'v'));
  ASSERT_TRUE(testing::Settle());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_NE(FileText(coax.model), modelSaved) << "the model with its geometry back";
  // The main menu, which the tree in use shows, has it as well.
  problem->SetModifiedFlag(true);
  ASSERT_NE(Main().ActiveDockedFrame(), nullptr) << "the tree is in use";
  ASSERT_TRUE(Choose("File", ProblemCommands::kSaveAll));
  Pump(20);
  EXPECT_FALSE(problem->IsModified());

  // Solve with mesh refinement asks for its steps; Cancel solves nothing.
  bool asked = false;
  WhenModal<RefineDialog>([&](RefineDialog& dialog) {
    asked = true;
    QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
    dialog.grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-problem-refine-dialog.png");
    Click(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
  });
  ASSERT_TRUE(testing::PickFromContextMenu(tree, 'f'));
  ASSERT_TRUE(testing::Settle());
  EXPECT_TRUE(asked);
  EXPECT_FALSE(problem->IsSolving());
}

// Pictures of the window's menus with their items, for the eye: each menu (and sub menu) open
// on the screen.
// Ctrl+T and Model > Draw or Select switch between selecting and drawing; the item's mark
// shows drawing. Ctrl+Ins copies the selection as Ctrl+C does.
TEST_F(ModelWindowMenusTest, DrawOrSelectAndTheSecondCopyKey) {
  ASSERT_NO_FATAL_FAILURE(Open({Coax().model.string()}));
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->mode(), 0);
  view->setFocus();
  Key(view, Qt::Key_T, Qt::ControlModifier);
  Pump(5);
  EXPECT_EQ(view->mode(), 1) << "drawing";
  EXPECT_EQ(Shown("Model", cmd::kToggleDrawMode), std::make_pair(true, true));
  ASSERT_TRUE(Choose("Model", cmd::kToggleDrawMode));
  EXPECT_EQ(view->mode(), 0) << "selecting again";
  EXPECT_EQ(Shown("Model", cmd::kToggleDrawMode), std::make_pair(true, false));

  QApplication::clipboard()->clear();
  ASSERT_TRUE(Choose("Edit", cmd::kSelectAll));
  view->setFocus();
  Key(view, Qt::Key_Insert, Qt::ControlModifier);
  Pump(5);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(kv::sketch2d::ModelClipboardMime())) << "the selection is on the clipboard";
}

TEST_F(ModelWindowMenusTest, PicturesOfTheMenus) {
  ASSERT_NO_FATAL_FAILURE(Open({Coax().model.string()}));
  ASSERT_NE(ModelView(), nullptr);
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  const std::pair<const char*, kv::doc::CommandId> menus[] = {
      {"File", cmd::kImportDxf}, {"Edit", cmd::kMoveDialog}, {"Model", cmd::kToggleDrawMode}, {"Model", 32815},
      {"Model", cmd::kUnitFirst + 1}, {"Model", cmd::kPolar}, {"View", cmd::kLayerBreaking}};
  int n = 0;
  for (auto [title, id] : menus) {
    Main().OnIdleUpdateCmdUI();
    QAction* item = OpenTo(title, id);
    ASSERT_NE(item, nullptr) << title << " " << id;
    Pump(20);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.copy(0, 0, 900, 700).save(QString("%1/screenshots/desktop-model-menu-%2-%3.png")
                                         .arg(KV_BINARY_DIR).arg(++n).arg(QString(title).toLower()));
    CloseMenus();
  }
  // The context menus of the two modes, opened by a right click.
  kv::sketch2d::View2d* view = ModelView();
  const std::pair<kv::doc::CommandId, std::vector<kv::doc::CommandId>> modes[] = {
      {cmd::kSelectMode, {cmd::kCopyDialog, cmd::kMoveDialog}}, {cmd::kDrawMode, {cmd::kImportDxf}}};
  for (const auto& [mode, wanted] : modes) {
    ASSERT_TRUE(view->runCommand(mode));
    std::set<kv::doc::CommandId> offered;
    QTimer::singleShot(300, [&, mode = mode] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* a : menu->actions()) offered.insert(kv::gui::CommandOf(a));
      QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(0, 0, 900, 700).save(
          QString("%1/screenshots/desktop-model-context-menu-%2.png").arg(KV_BINARY_DIR).arg(mode));
      menu->close();
    });
    const QPoint at(view->width() / 3, view->height() / 3);
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton;
      const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton;
      QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(view, &e);
      Pump(2);
    }
    Pump(40);
    for (kv::doc::CommandId id : wanted) EXPECT_TRUE(offered.count(id)) << mode << " " << id;
  }
}

}  // namespace
}  // namespace kv::desktop
