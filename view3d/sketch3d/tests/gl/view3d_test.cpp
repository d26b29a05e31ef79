// The 3D model window on a model of two cubes imported through STEP: the bodies drawn, a
// selection by clicks, the volume mesh in a clipped view; screenshots checked by pixel regions.

#include "platform/base/services/prompt.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model.h"
#include "geom3d/model/tank_edit.h"

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <QImageReader>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QSurfaceFormat>

#include <vtkPointSource.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include "core/progress/messages.h"
#include "mesh3d/region_mesher.h"
#include "model/document/model_doc.h"
#include "platform/base/res/resource_module.h"
#include "platform/gui/frames.h"
#include "res/kelvane.h"
#include "view3d/sketch3d/view3d.h"
#include "ui/gui/panes/properties_pane.h"
#include "model/sketch/style_settings.h"
#include "view3d/visual/debug_plotter.h"
#include "view3d/visual/scene_export.h"
#include "view3d/visual/tests/dotted_name_exports.h"
#include "view3d/visual/tests/file_dialog_script.h"
#include "testing/temp_folder.h"
#include "platform/gui/testing/grid_typing.h"

namespace kv::sketch3d {
namespace {

// The application is made once per process and is never deleted, so the tests share it. argc, name
// and argv are static because QApplication keeps referring to them for as long as it lives. The
// platform variable and the default surface format are set before the application is constructed,
// since Qt reads the platform then and Qt's OpenGL contexts should start from that format.
QApplication& App() {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  static int argc = 1;
  static char name[] = "kv-view3d-sketch3d-gl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  return *app;
}

// One call of processEvents handles what is queued at that moment, and handling it may post more,
// so a few rounds let chains of repaint and refresh events settle. It does not wait for timers or
// for another thread; WaitForMeshing does that for the worker.
void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

// Gives each test a fresh model, document, main window and view, along with helpers that send
// mouse events and judge pictures. The cubes span x 0 to 0.010 and 0.010 to 0.020 metres, both
// with y and z from 0 to 0.010; the coordinates in the tests rely on this.
class ModelWindow3d : public ::testing::Test {
protected:
  void SetUp() override {
    // The check comes before App(), because Qt's xcb platform ends the process when it finds no
    // display. A skipped test still runs TearDown, with doc, view and frame all null.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    App();
    // A menu would otherwise wait for a user and block the test. Tests that need a menu entry
    // install their own script over this one.
    kv::gui::PopupMenu::ScriptChoice([](QMenu&) -> kv::doc::CommandId { return 0; });
    model = std::make_shared<geom3d::Model>();
    // The boxes are given in millimetres and touch in the plane x = 10. The model holds metres, so
    // that plane is x = 0.010 in the tests.
    geom3d::test::importSolids({geom3d::test::box(0, 0, 0, 10, 10, 10), geom3d::test::box(10, 0, 0, 10, 10, 10)}, *model);
    doc = new ModelSpace::CModel3dDoc;  // closes and deletes itself when its last view leaves
    doc->SetModel3d(model);
    frame = std::make_unique<QMainWindow>();
    view = new View3d;
    frame->setCentralWidget(view);
    doc->AddView(view);
    frame->resize(520, 420);
    frame->show();
    // The window has to be on screen with its events handled before OnInitialUpdate, so that the
    // view has its real size; the second pump lets what the update posted take effect.
    Pump(10);
    view->OnInitialUpdate();
    Pump(10);
  }
  void TearDown() override {
    // The view leaves the document before the frame goes, because the frame owns its central
    // widget and deletes the view with it. The document ends with its last view, so doc must not
    // be used after this line.
    if (view && doc) doc->RemoveView(view);
    frame.reset();
    // The script is global to the menus, not part of the fixture, so it is taken back here.
    kv::gui::PopupMenu::ScriptChoice({});
  }
  /// Widget pixel of a model point (metres).
  QPoint At(double x, double y, double z) {
    // VTK counts display rows from the bottom and Qt from the top, hence the flip: in a view 420
    // pixels high, display row 0 becomes widget row 419. The result holds for the present camera
    // only, so a point must be computed again after the camera moves.
    const auto d = view->canvas()->worldToDisplay(x, y, z);
    return {d[0], view->height() - 1 - d[1]};
  }
  // As in Qt's own events, button is the one that changed and buttons are those held afterwards: a
  // move passes NoButton with the held ones, a release names its button and leaves it out of the
  // held set. sendEvent delivers at once, so the handler has run when this returns.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
    // A move precedes the press, as with a real mouse, so the view has seen the pointer at this
    // place before the button goes down.
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
    Send(QEvent::MouseButtonPress, at, button, button, mods);
    Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
  }
  /// Lets the meshing worker end (bounded), the window going on meanwhile.
  void WaitForMeshing() {
    QElapsedTimer waited;
    waited.start();
    // Events are handled between the short sleeps so that the progress window and the worker's
    // reports stay alive. After two minutes the loop gives up without failing; the callers notice
    // through their own checks of the mode, the stage or isMeshing.
    while (view->isMeshing() && waited.elapsed() < 120000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Handles what the end of the meshing has posted, such as repaints, before the caller looks at
    // the window.
    Pump();
  }
  QImage Picture(const char* name) {
    // Rendering first makes the picture show changes that have not been painted yet. The file
    // written below is for people to look at; the checks use the returned image, and a failed save
    // goes unnoticed.
    view->canvas()->render();
    Pump();
    QImage image = kv::visual::GrabPicture(view->renderWindow());
    QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
    image.save(QString(KV_BINARY_DIR) + "/screenshots/" + name);
    return image;
  }
  /// Pixels in a square of 2r+1 around a widget point that pass the test.
  static int Count(const QImage& image, QPoint c, int r, const std::function<bool(QColor)>& test) {
    // The square has (2r+1)² pixels: r = 3 gives 49, so a check for more than 40 lets up to 8 of
    // them miss, and r = 2 gives 25. Pixels outside the image are skipped, so a point off the
    // picture counts 0 and would also satisfy a check for none.
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
      for (int x = c.x() - r; x <= c.x() + r; ++x)
        if (image.valid(x, y) && test(image.pixelColor(x, y))) ++n;
    return n;
  }
  static int CountAll(const QImage& image, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  }
  /// The face whose tessellation lies in the plane z = top within the x range.
  int FaceAt(double zPlane, double xmin, double xmax) {
    // A face qualifies when its lowest and highest z both equal the plane, which makes it flat and
    // horizontal, and when its x extent fits the range. FaceAt(0.010, 0, 0.010) takes the first
    // cube's top and refuses the second's, whose x runs to 0.020. Positions in y are not compared;
    // the first match wins and -1 means none.
    SketchModel& s = *view->sketchModel();
    for (std::size_t f = 0; f < s.count(2); ++f) {
      double b[6];
      s.at(2, f).polyData()->GetBounds(b);
      if (std::abs(b[4] - zPlane) < 1e-9 && std::abs(b[5] - zPlane) < 1e-9 && b[0] > xmin - 1e-9 && b[1] < xmax + 1e-9)
        return static_cast<int>(f);
    }
    return -1;
  }
  static bool Bluish(QColor c) { return c.blue() > c.red() + 20 && c.blue() > 120; }
  static bool Reddish(QColor c) { return c.red() > c.blue() + 60 && c.red() > 150; }
  // Overlaps with Reddish, so the two do not exclude each other: (200, 150, 120) passes both. What
  // sets this one apart is green above blue, which a pure red (255, 0, 0) fails. The tests use it
  // for the dimmed faces of a selected body.
  static bool Peach(QColor c) { return c.red() > 150 && c.red() > c.blue() + 30 && c.green() > c.blue(); }
  static bool Greenish(QColor c) { return c.green() > c.red() + 25 && c.green() > c.blue() + 15; }

  // Not owned by the fixture: the document deletes itself once its last view is removed.
  ModelSpace::CModel3dDoc* doc = nullptr;
  std::shared_ptr<geom3d::Model> model;
  std::unique_ptr<QMainWindow> frame;
  // Owned by frame as its central widget, so it is valid until frame.reset() in TearDown.
  View3d* view = nullptr;
};

TEST_F(ModelWindow3d, TheBodiesAreDrawnWithTheirFacesAndEdges) {
  ASSERT_NE(view->sketchModel(), nullptr);
  EXPECT_EQ(view->sketchModel()->count(3), 2u);
  // Two cubes have 12 sides, but the import joins the touching pair into one face, which leaves 2
  // * 6 - 1 = 11 actors. A count of 12 would mean that the bodies no longer share their common
  // face.
  EXPECT_EQ(view->plotter()->actors(kFaceGroup).size(), 11u);
  const QImage image = Picture("model3d-window-bodies.png");
  ASSERT_FALSE(image.isNull());
  // The top faces' centres are face colour, the window's corner is background.
  EXPECT_GT(Count(image, At(0.005, 0.005, 0.010), 3, Bluish), 40);
  EXPECT_GT(Count(image, At(0.015, 0.005, 0.010), 3, Bluish), 40);
  EXPECT_EQ(Count(image, {4, 4}, 3, Bluish), 0);
  // The edge along the top between the cubes is drawn dark.
  EXPECT_GT(Count(image, At(0.010, 0.005, 0.010), 2, [](QColor c) { return c.value() < 90; }), 0);
  // Nothing is selected: no selection colour outside the axes in the lower left corner.
  int red = 0;
  // The lowest 80 rows are left out because the coloured axes drawn there would count as selection
  // red.
  for (int y = 0; y < image.height() - 80; ++y)
    for (int x = 0; x < image.width(); ++x) red += Reddish(image.pixelColor(x, y)) ? 1 : 0;
  EXPECT_EQ(red, 0);
}

// Follows one selection through its whole life. The same point is clicked twice because the view
// goes from the face to its body on the second click; the commands and the pictures are checked
// after each step.
TEST_F(ModelWindow3d, ClicksSelectAFaceThenItsBodyAndTheCommandsFollowTheSelection) {
  const int top0 = FaceAt(0.010, 0.0, 0.010);
  ASSERT_GE(top0, 0);
  const QPoint at = At(0.005, 0.005, 0.010);
  EXPECT_FALSE(view->commandState(cmd::kShowOnlySelection).first);
  Click(at);
  SketchModel& s = *view->sketchModel();
  EXPECT_EQ(s.selectedFaces(), (std::vector<int>{top0}));
  EXPECT_EQ(view->pickedId(), (EntityId{2, top0}));
  QImage image = Picture("model3d-window-face-selected.png");
  EXPECT_GT(Count(image, at, 3, Reddish), 40);
  // The neighbouring top must stay in its own colour, which shows that only the picked face was
  // recoloured.
  EXPECT_EQ(Count(image, At(0.015, 0.005, 0.010), 3, Reddish), 0);
  EXPECT_TRUE(view->commandState(cmd::kShowOnlySelection).first);
  // Second click: the body; its faces turn dimmed.
  Click(at);
  EXPECT_EQ(s.selectedBodies(), (std::vector<int>{0}));
  EXPECT_TRUE(s.selectedFaces().empty());
  image = Picture("model3d-window-body-selected.png");
  // The probe lies in the plane y = 0, the side that faces the camera, because it belongs to the
  // first body alone.
  EXPECT_GT(Count(image, At(0.005, 0.0, 0.005), 3, Peach), 40) << "the front face of the selected body";
  EXPECT_GT(Count(image, At(0.015, 0.005, 0.010), 3, Bluish), 40) << "the other body";
  // Hide the selected body: its faces vanish, the shared face shows the other body's side.
  ASSERT_TRUE(view->runCommand(cmd::kHideSelection));
  EXPECT_FALSE(s.bodies()[0].shown);
  image = Picture("model3d-window-body-hidden.png");
  // The point is near the lower left corner of the hidden front face. Seen through the gap there,
  // the shared face that still belongs to the second body does not reach these pixels, so no face
  // colour may remain.
  EXPECT_EQ(Count(image, At(0.002, 0.0, 0.002), 2, Bluish), 0);
  EXPECT_TRUE(view->commandState(cmd::kShowAll).first);
  ASSERT_TRUE(view->runCommand(cmd::kShowAll));
  EXPECT_TRUE(s.bodies()[0].shown);
  // A click on empty space clears the selection.
  Click({4, 4});
  EXPECT_TRUE(s.selectedBodies().empty());
  EXPECT_GT(view->paneRefreshes(), 2);
}

// Picking must work on the clipped geometry too, both with the plane's widget on screen and
// without it, since a widget can take the mouse events for itself.
TEST_F(ModelWindow3d, ClicksSelectWhileTheViewIsClipped) {
  const int top0 = FaceAt(0.010, 0.0, 0.010);
  ASSERT_GE(top0, 0);
  // The plane across y keeps the front half: the top face's front part stays in view.
  ASSERT_TRUE(view->runCommand(cmd::kClipping));
  // The ids of the three normals follow one another, so X + 1 is the plane across y.
  ASSERT_TRUE(view->runCommand(cmd::kClipNormalX + 1));
  ASSERT_TRUE(view->plotter()->isClipping());
  Pump(5);
  // With y = 0.002 the point lies well inside the kept front half; the centre of the face at
  // 0.005, which other tests use, would lie at the cut itself.
  const QPoint at = At(0.005, 0.002, 0.010);
  Picture("model3d-window-clipped-before-click.png");
  Click(at);
  SketchModel& s = *view->sketchModel();
  EXPECT_EQ(s.selectedFaces(), (std::vector<int>{top0}));
  EXPECT_EQ(view->pickedId(), (EntityId{2, top0}));
  const QImage image = Picture("model3d-window-clipped-face-selected.png");
  EXPECT_GT(Count(image, at, 2, Reddish), 10);
  // With the plane's widget hidden as well.
  ASSERT_TRUE(view->runCommand(cmd::kToggleClipWidget));
  // The empty click clears the selection first. Without it the next click at the same point would
  // go on to the body instead of selecting the face.
  Click({4, 4});
  EXPECT_TRUE(s.selectedFaces().empty());
  Click(at);
  EXPECT_EQ(s.selectedFaces(), (std::vector<int>{top0}));
}

TEST_F(ModelWindow3d, RubberBandToTheLeftSelectsWhatItTouches) {
  const QPoint a = At(0.005, 0.005, 0.010), b = At(0.015, 0.005, 0.010);
  // Dragged from right to left with the right button: crossing mode.
  Send(QEvent::MouseMove, b, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, b, Qt::RightButton, Qt::RightButton);
  // The steps divide the way from b to a evenly, and k = 4 lands exactly on a, where the button is
  // released. The right button stays in the held set throughout, which makes this a band and not a
  // plain move.
  for (int k = 1; k <= 4; ++k) Send(QEvent::MouseMove, b + (a - b) * k / 4, Qt::NoButton, Qt::RightButton);
  Send(QEvent::MouseButtonRelease, a, Qt::RightButton, Qt::NoButton);
  SketchModel& s = *view->sketchModel();
  EXPECT_FALSE(s.selectedFaces().empty());
  // The band runs only between the centres of the two top faces, so neither cube lies wholly
  // inside it. Both are selected because touching is enough in this direction.
  EXPECT_EQ(s.selectedBodies(), (std::vector<int>{0, 1}));
}

TEST_F(ModelWindow3d, TheVolumeMeshShowsInAClippedView) {
  ASSERT_TRUE(view->runCommand(cmd::kDisplayVolumeMesh));
  WaitForMeshing();
  EXPECT_EQ(view->displayMode(), 3);
  EXPECT_TRUE(view->sketchModel()->hasVolumeMesh());
  // Flipping needs a clipping plane, so the command is disabled until clipping is switched on.
  EXPECT_FALSE(view->commandState(cmd::kFlipClipSide).first);
  ASSERT_TRUE(view->runCommand(cmd::kClipping));
  EXPECT_TRUE(view->plotter()->isClipping());
  ASSERT_TRUE(view->runCommand(cmd::kClipNormalX + 1));
  EXPECT_EQ(view->commandState(cmd::kClipNormalX + 1).second, 1);
  // The body actors exist while clipping and show their cut volume meshes.
  int bodies = 0;
  // The group can hold empty slots, so each actor is tested for null before its visibility is
  // asked.
  for (auto& a : view->plotter()->actors(kBodyGroup)) bodies += a && a->GetVisibility() ? 1 : 0;
  EXPECT_EQ(bodies, 2);
  view->runCommand(cmd::kToggleClipWidget);  // the widget off, for a clean picture
  const QImage image = Picture("model3d-window-clipped-mesh.png");
  // The front half (y below the plane) is kept: the cut volume shows in the body colour.
  EXPECT_GT(CountAll(image, Greenish), 500);
  // Meshed faces show their triangles' edges: dark lines cross the top of the cubes.
  EXPECT_GT(Count(image, At(0.005, 0.0025, 0.010), 8, [](QColor c) { return c.value() < 140; }), 0);
  // Flipping keeps the other half; switching off brings the whole cubes back.
  ASSERT_TRUE(view->runCommand(cmd::kFlipClipSide));
  EXPECT_FALSE(view->plotter()->clipper()->keepInside());
  ASSERT_TRUE(view->runCommand(cmd::kClipping));
  EXPECT_FALSE(view->plotter()->isClipping());
  const QImage whole = Picture("model3d-window-mesh.png");
  // The two pictures are compared with each other and not with zero, so a few stray greenish
  // pixels do no harm. Whole cubes hide their volume mesh behind the faces, while the cut lays it
  // open, so the count has to drop.
  EXPECT_LT(CountAll(whole, Greenish), CountAll(image, Greenish));
}

// One script serves three menus: it notes the entries offered and returns choice, which the test
// changes before opening the next menu.
TEST_F(ModelWindow3d, ContextMenusOfTheModelAndOfTheClippingPlaneRunTheirCommands) {
  SketchModel& s = *view->sketchModel();
  const QPoint at = At(0.005, 0.005, 0.010);
  Click(at);
  Click(at);
  ASSERT_EQ(s.selectedBodies(), (std::vector<int>{0}));
  // A right click on the selected body keeps it selected and offers the menu; its Hide entry
  // hides the body.
  std::vector<kv::doc::CommandId> offered;
  kv::doc::CommandId choice = cmd::kHideSelection;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) -> kv::doc::CommandId {
    // The script runs once for each menu, so the list is emptied to hold the entries of the latest
    // one alone.
    offered.clear();
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) offered.push_back(kv::gui::CommandOf(a));
    return choice;
  });
  Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  // Press and release at the same pixel make a right click, which opens the menu; with movement
  // between them they would draw a selection band.
  Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(view->lastContextMenu(), cmd::kContextMenu);
  for (kv::doc::CommandId id : {cmd::kSelectAll, cmd::kHideSelection, cmd::kShowAll, cmd::kMarkEnclosure, cmd::kShowProperties})
    EXPECT_NE(std::find(offered.begin(), offered.end(), id), offered.end()) << id;
  EXPECT_FALSE(s.bodies()[0].shown);
  ASSERT_TRUE(view->runCommand(cmd::kShowAll));
  // The clipping plane's menu: Flip keeps the other side, Stop ends the clipping.
  ASSERT_TRUE(view->runCommand(cmd::kClipping));
  ASSERT_TRUE(view->plotter()->isClipping());
  // The side is remembered so that the check tests the change itself and does not depend on which
  // side a new plane keeps.
  const bool inside = view->plotter()->clipper()->keepInside();
  // The script captured this variable by reference, so the next menu answers with the new value
  // without a new script.
  choice = cmd::kFlipClipSide;
  view->showContextMenu(cmd::kClipMenu, view->width() / 2, view->height() / 2);
  EXPECT_EQ(view->plotter()->clipper()->keepInside(), !inside);
  for (kv::doc::CommandId id : {cmd::kFlipClipSide, cmd::kClipNormalX, cmd::kClipNormalZ, cmd::kToggleClipWidget, cmd::kClipping})
    EXPECT_NE(std::find(offered.begin(), offered.end(), id), offered.end()) << id;
  choice = cmd::kClipping;
  view->showContextMenu(cmd::kClipMenu, view->width() / 2, view->height() / 2);
  EXPECT_FALSE(view->plotter()->isClipping());
}

TEST_F(ModelWindow3d, ThePictureAndTheSceneOfADottedModelNameAreSavedFromTheContextMenu) {
  kv::test::TempFolder dir("kv-model3d-export-");
  // The name has a dot ahead of its extension, so cutting it at the first dot would lose part of
  // it. The cases check the proposed name and the file that is written.
  doc->SetPathName(dir.path() / "motor_v1.2.mod", false);
  const QPoint at = At(0.005, 0.005, 0.010);
  const auto cases = kv::visual::testing::DottedNameExportCases(cmd::kExportPicture, cmd::kExportScene);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::vector<kv::doc::CommandId> offered;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) -> kv::doc::CommandId {
      for (QAction* a : menu.actions())
        if (!a->isSeparator() && a->isEnabled()) offered.push_back(kv::gui::CommandOf(a));
      // c is a reference into cases, so comparing addresses finds the first case and the menu is
      // photographed only once.
      if (&c == &cases[0]) {
        QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
        menu.adjustSize();
        menu.grab().save(QString(KV_BINARY_DIR) + "/screenshots/model3d-context-menu-export.png");
      }
      // An entry that is missing or disabled is not chosen. The 0 lets the right click finish, and
      // the check after the loop of events reports the missing entry.
      return std::find(offered.begin(), offered.end(), c.command) != offered.end() ? c.command : 0;
    });
    kv::visual::testing::FileDialogScript script{c.dialog, c.filterSteps, {}};
    // The answer is set up before the click, because the file dialog opens while the click is
    // still being handled.
    kv::visual::testing::AnswerFileDialog(script);
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    // The previous script refers to offered and c, which end with this round of the loop. It is
    // replaced before the first assertion that could leave the test early.
    kv::gui::PopupMenu::ScriptChoice([](QMenu&) -> kv::doc::CommandId { return 0; });
    ASSERT_NE(std::find(offered.begin(), offered.end(), c.command), offered.end()) << "not offered by the menu";
    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.proposed.toStdString(), kv::visual::testing::kDottedProposal);
    kv::visual::testing::ExpectWrittenAsChosen(dir.path(), c, view->width());
  }
}

/// The progress window of a meshing, when one is open.
QDialog* MeshingWindow() {
  // Found by object name among the visible top-level windows, so a hidden or finished one counts
  // as none. The cast relies on that name being given to a QDialog only.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ProgressDialog" && w->isVisible()) return static_cast<QDialog*>(w);
  return nullptr;
}

TEST_F(ModelWindow3d, MeshingRunsBesideTheWindowWithProgressAndCancel) {
  // Fine enough that the meshing lasts well beyond the first reports.
  for (auto* v : model->userModel().vertices()) v->setSpacing(0.0007, true);
  // The cancelled run comes first, so the second one also shows that meshing can start again after
  // a cancel.
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    ASSERT_TRUE(view->runCommand(cmd::kDisplayVolumeMesh));
    // The command came back at once: the worker meshes while the window goes on.
    ASSERT_TRUE(view->isMeshing());
    EXPECT_FALSE(view->isEnabled());
    EXPECT_FALSE(view->commandState(cmd::kDisplayGeometry).first);
    // While the worker changes the model, commands that would touch the mesh are refused, not
    // queued.
    EXPECT_FALSE(view->runCommand(cmd::kRemoveMesh));
    QDialog* progress = MeshingWindow();
    ASSERT_NE(progress, nullptr);
    if (cancel) {
      auto* button = progress->findChild<QPushButton*>("cancelButton");
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    WaitForMeshing();
    EXPECT_FALSE(view->isMeshing());
    EXPECT_TRUE(view->isEnabled());
    EXPECT_EQ(MeshingWindow(), nullptr) << "the progress window closes";
    if (cancel) {
      EXPECT_EQ(view->displayMode(), 0);
      // A cancel leaves the model at stage -1, whereas a mesher that fails keeps the stages
      // already reached; the test of failing stages below checks that other case.
      EXPECT_EQ(model->stage(), -1);
      EXPECT_FALSE(view->sketchModel()->hasVolumeMesh());
    } else {
      EXPECT_EQ(view->displayMode(), 3);
      EXPECT_EQ(model->stage(), 3);
      EXPECT_TRUE(view->sketchModel()->hasVolumeMesh());
      EXPECT_TRUE(view->commandState(cmd::kRemoveMesh).first);
    }
  }
}

// Follows typed text through the pane into the model and into the window's own entities, then
// checks that a refused text changes nothing.
TEST_F(ModelWindow3d, LabelsAndSpacingsTypedIntoThePaneReachTheModel) {
  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view);
  // The refresh is posted, so events must be pumped before the rows are there. It can replace
  // rows, which is why the tests look items up again after each call instead of keeping the
  // pointers.
  auto refresh = [&] {
    pane.PostRefresh(true, 0);
    Pump(4);
  };
  auto type = [&](kv::ui::PropertyItem* item, const QString& text) {
    // A failed assertion inside a lambda leaves the lambda only; the test itself goes on with its
    // next line.
    ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), item, text));
    Pump(4);
  };
  refresh();
  EXPECT_EQ(pane.Grid().FindItemByData(props3d::kSelection), nullptr);
  const int top0 = FaceAt(0.010, 0.0, 0.010);
  Click(At(0.005, 0.005, 0.010));
  refresh();
  kv::ui::PropertyItem* selection = pane.Grid().FindItemByData(props3d::kSelection);
  ASSERT_NE(selection, nullptr);
  kv::ui::PropertyItem* face = selection->FindByData(props3d::kOneFace);
  ASSERT_NE(face, nullptr);
  type(face->FindByData(props3d::kLabel), "electrode");
  EXPECT_EQ(model->userModel().faces()[static_cast<std::size_t>(top0)]->label, "electrode");
  // The label must arrive twice, in the model and in the entity that mirrors it, since the two are
  // separate copies.
  EXPECT_EQ(view->sketchModel()->faces()[static_cast<std::size_t>(top0)].name, "electrode");
  // The body: a second click; its eight vertices take the typed spacing (metres).
  Click(At(0.005, 0.005, 0.010));
  refresh();
  selection = pane.Grid().FindItemByData(props3d::kSelection);
  ASSERT_NE(selection, nullptr);
  type(selection->FindByData(props3d::kSpacing), "0.002");
  int spaced = 0;
  for (const auto* v : model->userModel().vertices()) spaced += v->hasSpacing() && std::abs(v->spacing() - 0.002) < 1e-12 ? 1 : 0;
  // The two cubes share four corners, so the model has 8 + 8 - 4 = 12 vertices. Exactly 8 shows
  // that the selected body's corners took the spacing and the other four did not.
  EXPECT_EQ(spaced, 8);
  // A refused text keeps the model as it was.
  refresh();
  selection = pane.Grid().FindItemByData(props3d::kSelection);
  ASSERT_NE(selection, nullptr);
  type(selection->FindByData(props3d::kSpacing), "-1");
  spaced = 0;
  for (const auto* v : model->userModel().vertices()) spaced += v->hasSpacing() && std::abs(v->spacing() - 0.002) < 1e-12 ? 1 : 0;
  EXPECT_EQ(spaced, 8);
  // Separates the pane from the view before the pane, a local of this test, is destroyed.
  pane.SetController(nullptr);
}

// Switches the box on, resizes it, tries a refused size and switches it off again. Counts, bounds
// and a picture taken beforehand serve as the measure for the final state.
TEST_F(ModelWindow3d, TheEnclosingBoxIsSwitchedAndResizedThroughThePane) {
  geom3d::UserModel& user = model->userModel();
  // A labelled face and a vertex placed on the first cube's top: both outlive the box.
  user.faces()[0]->label = "electrode";
  const int top0 = FaceAt(0.010, 0.0, 0.010);
  ASSERT_GE(top0, 0);
  ASSERT_NE(model->addFacePoint(*user.faces()[static_cast<std::size_t>(top0)], 0.004, 0.006, 0.010), nullptr);
  // The point was added to the model directly, past the view, so the views have to be told before
  // they are compared with it.
  doc->UpdateAllViews(nullptr, 4);
  Pump(4);
  const std::size_t regions = user.regions().size(), faces = user.faces().size();
  const auto inner = model->boundingBox();

  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view);
  auto refresh = [&] {
    pane.PostRefresh(true, 0);
    Pump(4);
  };
  // Looks the row up anew at each use, as a refresh may have replaced it. Null means that the
  // group or the row is absent, and the factor row is absent while there is no box.
  auto boxRow = [&](std::uint32_t id) -> kv::ui::PropertyItem* {
    kv::ui::PropertyItem* group = pane.Grid().FindItemByData(props3d::kBox);
    return group ? group->FindByData(id) : nullptr;
  };
  // Home and End pick the first and the last entry of a combo box. With the two options of this
  // row, Home switches the box on and End switches it off.
  auto pick = [&](int key) {
    auto* combo = qobject_cast<QComboBox*>(pane.Grid().EditItem(boxRow(props3d::kBoxState)));
    ASSERT_NE(combo, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(combo, &press);
    Pump(4);
  };
  auto type = [&](const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(pane.Grid().EditItem(boxRow(props3d::kBoxFactor)));
    ASSERT_NE(line, nullptr);
    // With everything selected, the first typed character replaces the old text instead of adding
    // to it.
    line->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(line, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(line, &enter);
    Pump(4);
  };
  refresh();
  ASSERT_NE(boxRow(props3d::kBoxState), nullptr);
  const std::vector<std::string> options = boxRow(props3d::kBoxState)->Options();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(boxRow(props3d::kBoxState)->ValueText(), options[1]);
  EXPECT_EQ(boxRow(props3d::kBoxFactor), nullptr);
  const QImage withoutBox = Picture("model3d-window-enclosing-box-before.png");

  // On: the box at the default size, one body more in the window, marked as the enclosure.
  pick(Qt::Key_Home);
  EXPECT_EQ(model->tank().factor, geom3d::kDefaultTankFactor);
  ASSERT_EQ(user.regions().size(), regions + 1);
  // The box brings one region and its own six outer sides; the faces of the cubes are kept and not
  // counted again.
  EXPECT_EQ(user.faces().size(), faces + 6);
  EXPECT_EQ(view->sketchModel()->bodies().size(), regions + 1);
  ASSERT_NE(view->sketchModel()->tankBody(), nullptr);
  EXPECT_EQ(view->sketchModel()->tankBody()->tank, 1);
  EXPECT_EQ(model->stage(), 1) << "the edges are meshed again";
  EXPECT_TRUE(model->modified);
  refresh();
  EXPECT_EQ(boxRow(props3d::kBoxState)->ValueText(), options[0]);
  ASSERT_NE(boxRow(props3d::kBoxFactor), nullptr);
  // The box's front face is drawn beside the cubes, where the window showed only background.
  const QPoint besides = At(-0.008, -0.005, 0.013);
  QImage image = Picture("model3d-window-enclosing-box.png");
  // The background is read from a corner of this very picture, so the check holds for whatever
  // colour the style gives it.
  const QColor background = image.pixelColor(2, 2);
  EXPECT_GT(Count(image, besides, 2, [&](QColor c) { return c != background; }), 20);

  // 100 %: the box grows to three times the model's extent.
  type("100");
  // The row is typed in percent and the model keeps a fraction, so 100 becomes 1.0.
  EXPECT_EQ(model->tank().factor, 1.0);
  auto grown = model->boundingBox();
  // At factor 1.0 the x extent goes from 0.020 to 3 * 0.020 = 0.060 metres.
  EXPECT_NEAR(grown[3] - grown[0], 3 * (inner[3] - inner[0]), 1e-6);
  EXPECT_EQ(user.regions().size(), regions + 1);
  // Zero is refused and the box stays as it was.
  refresh();
  type("0");
  EXPECT_EQ(model->tank().factor, 1.0);
  // Compared exactly: a refused factor must not build the box again, not even with nearly the same
  // numbers.
  EXPECT_EQ(model->boundingBox(), grown);

  // Off: the model as before the box, with its label and its placed vertex.
  refresh();
  pick(Qt::Key_End);
  EXPECT_FALSE(model->tank().factor > 0);
  EXPECT_EQ(user.regions().size(), regions);
  EXPECT_EQ(user.faces().size(), faces);
  EXPECT_EQ(user.faces()[0]->label, "electrode");
  EXPECT_EQ(model->placedVertices().size(), 1u);
  EXPECT_EQ(view->sketchModel()->bodies().size(), regions);
  EXPECT_EQ(view->sketchModel()->tankBody(), nullptr);
  EXPECT_EQ(model->boundingBox(), inner);
  // The window shows the model as it did before the box.
  image = Picture("model3d-window-enclosing-box-off.png");
  ASSERT_EQ(image.size(), withoutBox.size());
  int differing = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) differing += image.pixel(x, y) != withoutBox.pixel(x, y) ? 1 : 0;
  // Up to one pixel in a hundred may differ, which allows for small drawing differences but not
  // for a left-over box or a moved camera.
  EXPECT_LT(differing, image.width() * image.height() / 100);
  refresh();
  EXPECT_EQ(boxRow(props3d::kBoxState)->ValueText(), options[1]);
  pane.SetController(nullptr);
}

// Inserts one vertex on a face and one on an edge by clicks, then edits them through the pane. The
// order matters: the row ids follow the order of insertion, so the first row is the face vertex
// until it is removed.
TEST_F(ModelWindow3d, TheEditModeInsertsVerticesThatThePaneListsMovesAndRemoves) {
  SketchModel& s = *view->sketchModel();
  const std::size_t vertices = model->userModel().vertices().size(), edges = model->userModel().edges().size();
  ASSERT_TRUE(view->runCommand(cmd::kToggleEdit));
  EXPECT_EQ(view->mouseMode(), 5);
  // A click on the first cube's top face puts a vertex there, the only selected entity.
  const QPoint onFace = At(0.004, 0.006, 0.010);
  QImage image = Picture("model3d-window-before-insert.png");
  EXPECT_EQ(Count(image, onFace, 3, Reddish), 0);
  Click(onFace);
  ASSERT_EQ(model->placedVertices().size(), 1u);
  // A copy, because the list grows and its entry is changed later while first.y must keep the
  // clicked value. The vertex pointer in it is used only until the vertex is removed.
  const geom3d::PlacedVertex first = model->placedVertices()[0];
  // The kind is the dimension of what the vertex was placed on: 2 for this face, 1 for the edge
  // below.
  EXPECT_EQ(first.kind, 2);
  EXPECT_NEAR(first.z, 0.010, 1e-9);
  // A click names a whole pixel, so x and y are known to within half a millimetre only. z is exact
  // because the point is put into the plane of the face.
  EXPECT_NEAR(first.x, 0.004, 5e-4);
  EXPECT_NEAR(first.y, 0.006, 5e-4);
  EXPECT_EQ(model->userModel().vertices().size(), vertices + 1);
  EXPECT_EQ(s.selectedVertices(), (std::vector<int>{first.vertex->index}));
  EXPECT_TRUE(s.selectedFaces().empty());
  image = Picture("model3d-window-vertex-inserted.png");
  EXPECT_GT(Count(image, At(first.x, first.y, first.z), 3, Reddish), 0) << "the new vertex is drawn selected";
  EXPECT_GT(Count(image, At(0.007, 0.003, 0.010), 3, Bluish), 20) << "the face around it";
  // A click on the top edge between the cubes splits that edge there.
  Click(At(0.010, 0.003, 0.010));
  ASSERT_EQ(model->placedVertices().size(), 2u);
  const geom3d::PlacedVertex second = model->placedVertices()[1];
  EXPECT_EQ(second.kind, 1);
  EXPECT_NEAR(second.x, 0.010, 1e-9);
  EXPECT_NEAR(second.z, 0.010, 1e-9);
  // Splitting replaces one edge by two, a gain of one; the vertex on the face added none.
  EXPECT_EQ(model->userModel().edges().size(), edges + 1);
  EXPECT_EQ(s.selectedVertices(), (std::vector<int>{second.vertex->index}));

  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view);
  pane.PostRefresh(true, 0);
  Pump(4);
  kv::ui::PropertyItem* group = pane.Grid().FindItemByData(props3d::kInserted);
  ASSERT_NE(group, nullptr);
  kv::ui::PropertyItem* row0 = pane.Grid().FindItemByData(props3d::kInsertedRow);
  ASSERT_NE(row0, nullptr);
  // Rows of inserted vertices are numbered upwards from kInsertedRow, so + 1 is the vertex on the
  // edge.
  ASSERT_NE(pane.Grid().FindItemByData(props3d::kInsertedRow + 1), nullptr);
  EXPECT_TRUE(row0->HasButton());
  EXPECT_FALSE(row0->IsExpanded());
  ASSERT_NE(pane.Grid().GetCurSel(), nullptr);
  EXPECT_EQ(pane.Grid().GetCurSel()->Data(), props3d::kInsertedRow + 1) << "the selected inserted vertex's row";
  QImage shot = pane.grab().toImage();
  shot.save(QString(KV_BINARY_DIR) + "/screenshots/model3d-pane-inserted-vertices.png");

  // Typing a new x into the face vertex's row moves it on its face.
  kv::ui::PropertyItem* x = row0->FindByData(props3d::kX);
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), x, "0.007"));
  Pump(6);
  EXPECT_NEAR(model->placedVertices()[0].x, 0.007, 1e-12);
  // y must stay at the clicked value, which shows that typing one coordinate leaves the other
  // alone.
  EXPECT_NEAR(model->placedVertices()[0].y, first.y, 1e-12);
  image = Picture("model3d-window-vertex-moved.png");
  ASSERT_NE(view->sketchModel()->entity({0, first.vertex->index}), nullptr);
  // SafeDownCast gives null when the entity's data is of another class, which the next line turns
  // into a clean failure.
  auto* source = vtkPointSource::SafeDownCast(view->sketchModel()->at(0, static_cast<std::size_t>(first.vertex->index)).data);
  ASSERT_NE(source, nullptr);
  EXPECT_NEAR(source->GetCenter()[0], 0.007, 1e-12) << "the window shows the vertex where it moved";

  // Choosing the row selects its vertex; its button then removes it.
  row0 = pane.Grid().FindItemByData(props3d::kInsertedRow);
  ASSERT_NE(row0, nullptr);
  // Kept only to compare addresses after the next step: the same pointer means that the group was
  // not built again.
  const kv::ui::PropertyItem* modelGroup = pane.Grid().FindItemByData(props3d::kModel);
  pane.Grid().SetCurSel(row0, true);
  Pump(4);
  EXPECT_EQ(s.selectedVertices(), (std::vector<int>{first.vertex->index}));
  // Only the selection changed: the model group is the one shown before, the selection shows
  // the chosen vertex.
  EXPECT_EQ(pane.Grid().FindItemByData(props3d::kModel), modelGroup);
  kv::ui::PropertyItem* selection = pane.Grid().FindItemByData(props3d::kSelection);
  ASSERT_NE(selection, nullptr);
  EXPECT_NE(selection->FindByData(props3d::kOneVertex), nullptr);
  EXPECT_TRUE(s.isPointSelected(0));
  EXPECT_FALSE(s.isPointSelected(1));
  row0 = pane.Grid().FindItemByData(props3d::kInsertedRow);
  ASSERT_NE(row0, nullptr);
  pane.Grid().SetCurSel(row0, false);
  const QRect button = pane.Grid().ButtonRect(row0);
  ASSERT_FALSE(button.isEmpty());
  // The button is painted by the grid and is no widget of its own, so the events go to the
  // viewport at the centre of its rectangle.
  QWidget* port = pane.Grid().viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(button.center()), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(button.center()), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(port, &release);
  Pump(6);
  ASSERT_EQ(model->placedVertices().size(), 1u);
  // The remaining vertex is the one on the edge, so the button removed the vertex of its own row.
  EXPECT_EQ(model->placedVertices()[0].kind, 1);
  EXPECT_EQ(model->userModel().vertices().size(), vertices + 1);
  EXPECT_EQ(model->stage(), 1) << "the edges are meshed again";
  EXPECT_EQ(s.selectedVertices(), (std::vector<int>{model->placedVertices()[0].vertex->index}));
  image = Picture("model3d-window-vertex-removed.png");
  // Looks where the vertex was moved to, x = 0.007, not where it was first clicked.
  EXPECT_EQ(Count(image, At(0.007, first.y, 0.010), 2, Reddish), 0) << "the removed vertex is gone";
  pane.SetController(nullptr);
}

}  // namespace
TEST_F(ModelWindow3d, LabelCommandsOfTheProblemTreeHideAndShowTheLabelledBodies) {
  SketchModel& s = *view->sketchModel();
  // The name is set on the window's entity alone; the tree commands find bodies by that name.
  s.bodies()[0].name = "anode";
  auto send = [&](unsigned command, const char* name) {
    ModelSpace::TreeCommandEvent event;
    event.command = static_cast<std::int32_t>(command);
    event.name = name;
    event.kind = 0;
    // Hands the event to the document's observer directly, so no tree is needed; what reaches the
    // view has gone through the document.
    doc->GetCommandLabelEventObserver()->Notify(event);
    Pump();
  };
  const int refreshes = view->paneRefreshes();
  send(cmd::kTreeShowOnlyLabel, "anode");
  EXPECT_TRUE(s.bodies()[0].shown);
  EXPECT_FALSE(s.bodies()[1].shown);
  EXPECT_EQ(s.selectedBodies(), (std::vector<int>{0}));
  EXPECT_GT(view->paneRefreshes(), refreshes);
  QImage image = Picture("model3d-window-show-only-label.png");
  EXPECT_EQ(Count(image, At(0.017, 0.005, 0.010), 2, Bluish), 0) << "the other body is hidden";
  send(cmd::kTreeHideLabel, "anode");
  EXPECT_FALSE(s.bodies()[0].shown);
  send(cmd::kTreeShowLabel, "anode");
  EXPECT_TRUE(s.bodies()[0].shown);
  // Showing a label adds to what is visible and does not touch other bodies, so the second one
  // stays hidden from the first command.
  EXPECT_FALSE(s.bodies()[1].shown);
  EXPECT_EQ(s.selectedBodies(), (std::vector<int>{0}));
  // A name that no body carries: everything hidden, nothing selected.
  send(cmd::kTreeShowOnlyLabel, "nobody");
  EXPECT_FALSE(s.bodies()[0].shown);
  EXPECT_FALSE(s.bodies()[1].shown);
  EXPECT_TRUE(s.selectedBodies().empty());
  // Other commands are left alone.
  send(33107, "anode");
  EXPECT_FALSE(s.bodies()[0].shown);
}

TEST_F(ModelWindow3d, ADebugDrawingShowsOverTheModelAndThePictureIsCopied) {
  // The debug look is mostly ambient: its red is dark.
  auto DebugRed = [](QColor c) { return c.red() > c.green() + 50 && c.red() > c.blue() + 50; };
  // The drawing lies 0.2 mm above the tops, at 0.0102, so that the faces do not cover it. mid is
  // the middle of the segment, x = (0.005 + 0.015) / 2 = 0.010.
  const QPoint dot = At(0.005, 0.005, 0.0102), mid = At(0.01, 0.0, 0.0102);
  view->loadDebugDrawing("p 0.005 0.005 0.0102 red 12\n"
                         "POINTS 0.015 0.005 0.0102 red 12\n"
                         "Segment 0.005 0.0 0.0102 0.015 0.0 0.0102 green 4 a b\n");
  ASSERT_NE(view->debugPlotter(), nullptr);
  // Of the three lines, the point and the segment become entities; the one starting with POINTS is
  // passed over and must not stop the line after it from being read.
  EXPECT_EQ(view->debugPlotter()->entities().size(), 2u);
  QImage image = Picture("model3d-window-debug-drawing.png");
  EXPECT_GT(Count(image, dot, 3, DebugRed), 20);
  EXPECT_EQ(Count(image, At(0.015, 0.005, 0.0102), 3, DebugRed), 0) << "a line that is no entity";
  EXPECT_GT(Count(image, mid, 2, Greenish), 3);
  // A rebuild of the window's actors keeps the drawing.
  ASSERT_TRUE(view->runCommand(cmd::kHideAll));
  image = Picture("model3d-window-debug-drawing-alone.png");
  EXPECT_GT(Count(image, dot, 3, DebugRed), 20);
  EXPECT_GT(Count(image, mid, 2, Greenish), 3);
  // The picture on the clipboard is the window's.
  QApplication::clipboard()->clear();
  ASSERT_TRUE(view->runCommand(cmd::kCopyPicture));
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(copied.size(), image.size());
  EXPECT_GT(Count(copied, dot, 3, DebugRed), 20);
}

// Runs through the mouse modes in one sequence, and later steps lean on earlier ones: the face
// selected by the small click stays selected up to the zoom checks, and each zoom is measured from
// the scale before it.
TEST_F(ModelWindow3d, TheMouseTurnsTheCameraDrawsItsBandsAndZoomsByMode) {
  SketchModel& s = *view->sketchModel();
  SketchInteractorStyle* style = view->interactorStyle();
  ASSERT_NE(style, nullptr);
  vtkCamera* camera = view->canvas()->renderer()->GetActiveCamera();
  const QPoint top = At(0.005, 0.005, 0.010);
  // A right drag draws the band's dotted outline while it lasts.
  const QPoint from = At(0.018, 0.002, 0.010), to = At(0.002, 0.008, 0.010);
  Send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
  for (int k = 1; k <= 3; ++k) Send(QEvent::MouseMove, from + (to - from) * k / 3, Qt::NoButton, Qt::RightButton);
  EXPECT_TRUE(style->bandShown());
  const auto frame = kv::visual::Style(view->canvas()->styleSettings(), "Sketch2d.Frame").getColor("Color");
  // Allows each channel to be off by 5 %, enough for rounding to 8 bits, so the outline is told
  // apart from the faces beneath it.
  auto frameColour = [&](QColor c) {
    return std::abs(c.redF() - frame[0]) < 0.05 && std::abs(c.greenF() - frame[1]) < 0.05 && std::abs(c.blueF() - frame[2]) < 0.05;
  };
  QImage image = Picture("model3d-window-band-dragged.png");
  const int left = std::min(from.x(), to.x()), right = std::max(from.x(), to.x());
  int dots = 0;
  // Reads along the row where the drag began, two pixels in from each end to keep clear of the
  // upright sides. Dots on every other pixel would give about half the width, so asking for a
  // third leaves room for some loss.
  for (int x = left + 2; x < right - 2; ++x) dots += frameColour(image.pixelColor(x, from.y())) ? 1 : 0;
  EXPECT_GT(dots, (right - left) / 3) << "every other pixel of the band's lower side";
  Send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
  EXPECT_FALSE(style->bandShown());
  EXPECT_EQ(s.selectedBodies(), (std::vector<int>{0, 1}));
  image = Picture("model3d-window-band-released.png");
  dots = 0;
  for (int x = left + 2; x < right - 2; ++x) dots += frameColour(image.pixelColor(x, from.y())) ? 1 : 0;
  // A few face or edge pixels may happen to match the colour, so the limit is a tenth of the width
  // and not zero.
  EXPECT_LT(dots, (right - left) / 10);
  ASSERT_TRUE(view->runCommand(cmd::kDeselectAll));
  // Press and release one pixel apart is a click; two pixels apart a drag (no click).
  Send(QEvent::MouseMove, top, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, top, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, top + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, top + QPoint(2, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(s.selectedFaces().empty());
  EXPECT_TRUE(s.selectedBodies().empty());
  Send(QEvent::MouseMove, top, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, top, Qt::LeftButton, Qt::LeftButton);
  // The release is off by one pixel in both directions, which still counts as a click and selects
  // the face.
  Send(QEvent::MouseButtonRelease, top + QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(s.selectedFaces().size(), 1u);
  // A left drag turns the camera with the rotate cursor and keeps it outside the model.
  double before[3];
  camera->GetPosition(before);
  const QPoint centre(view->width() / 2, view->height() / 2);
  Send(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  for (int k = 1; k <= 5; ++k) Send(QEvent::MouseMove, centre + QPoint(8 * k, 3 * k), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(style->cameraDragState(), 1);
  EXPECT_EQ(view->cursorId(), 1340u);
  EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor) << "the rotate cursor's picture";
  EXPECT_FALSE(view->cursor().pixmap().isNull());
  Send(QEvent::MouseButtonRelease, centre + QPoint(40, 15), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->cursorId(), 0u);
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
  double after[3], focal[3];
  camera->GetPosition(after);
  camera->GetFocalPoint(focal);
  EXPECT_GT(std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]), 1e-6) << "the camera turned";
  const auto& c = style->modelCentre();
  // The camera stands at the focal point's distance from the model's centre plus one model
  // diagonal. By the triangle inequality it is then at least a full diagonal from the centre, so
  // it stays outside the model wherever the focal point lies.
  EXPECT_NEAR(std::hypot(after[0] - focal[0], after[1] - focal[1], after[2] - focal[2]),
              std::hypot(focal[0] - c[0], focal[1] - c[1], focal[2] - c[2]) + style->modelDiagonal(), 1e-9);
  // For the pair of cubes this is sqrt(0.0004 + 0.0001 + 0.0001), about 0.0245 metres.
  EXPECT_NEAR(style->modelDiagonal(), std::sqrt(0.02 * 0.02 + 0.01 * 0.01 + 0.01 * 0.01), 1e-9);
  // The wheel zooms by 1.1^2 about the pointer.
  double scale = camera->GetParallelScale();
  {
    QWheelEvent wheel(QPointF(centre), QPointF(view->mapToGlobal(centre)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    Pump(2);
  }
  // The parallel scale is half the height of the visible world, so zooming in makes it smaller:
  // one wheel notch of 120 divides it by 1.1 * 1.1 = 1.21.
  EXPECT_NEAR(camera->GetParallelScale(), scale / 1.21, scale * 1e-9);
  // Zoom mode: a click zooms in by 9/4, a band zooms to it; the mode command twice returns.
  ASSERT_TRUE(view->runCommand(cmd::kZoomMode));
  EXPECT_EQ(view->cursorId(), 1075u);
  scale = camera->GetParallelScale();
  Click(centre);
  EXPECT_NEAR(camera->GetParallelScale(), scale * 4 / 9, scale * 1e-9);
  // The one face is still that of the earlier click. A zoom click neither adds to the selection
  // nor clears it.
  EXPECT_EQ(s.selectedFaces().size(), 1u) << "a zoom click selects nothing";
  scale = camera->GetParallelScale();
  Send(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, centre + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(style->bandShown());
  Send(QEvent::MouseButtonRelease, centre + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(style->bandShown());
  const int* size = view->canvas()->renderer()->GetSize();
  // The smaller of the two ratios is used so that the whole band fits. In a renderer of 520 by 420
  // pixels a band of 40 by 30 gives 13 and 14, and the scale is divided by 13.
  EXPECT_NEAR(camera->GetParallelScale(), scale / std::min(size[0] / 40.0, size[1] / 30.0), scale * 1e-6);
  ASSERT_TRUE(view->runCommand(cmd::kZoomMode));
  EXPECT_EQ(view->mouseMode(), 0);
  EXPECT_EQ(view->cursorId(), 0u);
}

// Replaces one mesher by a function that fails, runs the command that needs it, and checks the
// message and the stage at which the model is left.
TEST_F(ModelWindow3d, AMeshingThatStopsAtTheFacesOrTheRegionsSaysWhich) {
  struct Case {
    const char* name;
    unsigned command;
    bool facesFail;
    unsigned message;
    int stage;
  };
  for (const Case& c : {Case{"faces", cmd::kDisplayFaceMesh, true, 33070, 1},
                        Case{"regions", cmd::kDisplayVolumeMesh, false, 33071, 2}}) {
    SCOPED_TRACE(c.name);
    // Each round starts without a mesh; otherwise the second would begin with the edges meshed by
    // the first.
    ASSERT_TRUE(view->runCommand(cmd::kRemoveMesh));
    // Puts the real meshers back, which undoes the failing one of the round before. It must come
    // before the replacement below, or it would overwrite it.
    mesh3d::installMeshers(*model);
    if (c.facesFail) model->stages.faces = [](geom3d::Model&) { return false; };
    else model->stages.volumes = [](geom3d::Model&) { return false; };
    // The user is told in a message box, not only in the log.
    kv::base::ScopedScriptedPrompts prompts;
    ASSERT_TRUE(view->runCommand(c.command));
    WaitForMeshing();
    EXPECT_TRUE(view->isEnabled());
    // The stage before the failing one is kept: the edges (1) when the faces fail, the faces (2)
    // when the regions fail.
    EXPECT_EQ(model->stage(), c.stage) << "what was meshed stays";
    const auto asked = prompts.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, kv::base::LoadResString(c.message));
    // Without this, a text missing from the resources would compare equal to an empty message and
    // pass.
    EXPECT_FALSE(asked[0].text.empty());
  }
}

// Starts from a finished face mesh, because only then can the new spacing be seen to discard it
// and to leave a fresh edge mesh.
TEST_F(ModelWindow3d, ASpacingTypedIntoThePaneMeshesTheEdgesAgain) {
  ASSERT_TRUE(view->runCommand(cmd::kDisplayFaceMesh));
  WaitForMeshing();
  ASSERT_EQ(model->stage(), 2);
  const auto before = model->microNodeCount();
  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view);
  SketchModel& sketch = *view->sketchModel();
  sketch.clearSelection();
  // The body is selected through the entity itself and not by clicks, so this test does not depend
  // on picking.
  sketch.at(3, 0).setSelected(sketch, true, false);
  pane.PostRefresh(true, 0);
  Pump(4);
  kv::ui::PropertyItem* selection = pane.Grid().FindItemByData(props3d::kSelection);
  ASSERT_NE(selection, nullptr);
  kv::ui::PropertyItem* spacing = selection->FindByData(props3d::kSpacing);
  ASSERT_NE(spacing, nullptr);
  ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), spacing, "0.0005"));
  Pump(10);
  // The faces' mesh of the old spacing is gone; the edges carry the new one.
  EXPECT_EQ(model->stage(), 1);
  EXPECT_GT(model->microNodeCount(), 0u);
  EXPECT_EQ(view->displayMode(), 1) << "the edge mesh is shown";
  EXPECT_TRUE(sketch.hasEdgeMesh());
  std::size_t edgeNodes = 0;
  for (const auto* e : model->hyperModel().entities<1>()) edgeNodes += e->nodes.size();
  // At 0.5 mm a 10 mm edge has about 20 steps, so the 12 edges of the body alone carry far more
  // than the 48 nodes asked for. The low limit leaves the mesher free to grade the spacing towards
  // the other cube.
  EXPECT_GT(edgeNodes, 4 * 12u) << "a 10 mm edge at 0.5 mm near the body's corners";
  EXPECT_NE(model->microNodeCount(), before);
  pane.SetController(nullptr);
}

}  // namespace kv::sketch3d
