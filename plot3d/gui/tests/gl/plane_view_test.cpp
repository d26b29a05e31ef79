// The plane results window on the solved dielectric sphere (eps_r 4, radius 10 mm, between
// plates 100 mm apart at +-5 V), opened from the 3D view's cut plane: its layers on the plane
// y = 0, the layers pane, moving the plane, a contour drawn with the mouse and the XY plot
// along it; screenshots checked by pixel regions.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/frames.h"
#include "plot3d/gui/plane_view.h"
#include "platform/gui/frames.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QSurfaceFormat>

#include <vtkCamera.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>
#include "view3d/visual/tests/dotted_name_exports.h"
#include "view3d/visual/tests/file_dialog_script.h"
#include "testing/temp_folder.h"
#include "platform/doc/document.h"
#include <sstream>
#include <fstream>
#include <QImageReader>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "res/kelvane.h"
#include "view3d/visual/scene_export.h"

namespace kv::plot3d {
namespace {

QApplication& App() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  static int argc = 1;
  static char name[] = "kv-plot3d-gl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  return *app;
}

void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

/// A cut plane as the 3D view holds one: its plane drawn as a square, moved by command.
class TestCutPlane final : public PresentationVTK, public PlaneHolder {
public:
  explicit TestCutPlane(PresentationManagerVTK& manager) : PresentationVTK(manager, kCutplane) {
    plane_.setNormal({0, 1, 0});
  }
  void build() override {
    auto square = vtkSmartPointer<vtkPlaneSource>::New();
    square->SetOrigin(-0.05, 0, -0.05);
    square->SetPoint1(0.05, 0, -0.05);
    square->SetPoint2(-0.05, 0, 0.05);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(square->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->VisibilityOff();
    actors_[&marker_] = actor;
  }
  void applyStyle(vtkActor*, int) override {}
  PlacedPlane placedPlane() const override { return plane_; }
  void setPlacedPlane(const PlacedPlane& plane) override {
    plane_ = plane;
    planeMoved();
  }

private:
  PlacedPlane plane_;
  RegionEntity marker_{0, nullptr};
};

class PlaneView : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    App();
    solved_ = test::dielectricSphere().release();
  }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    Results3D results;
    results.model = solved_->model;
    results.solution = std::shared_ptr<solver::Solution>(std::shared_ptr<void>{}, &solved_->solution);
    results.data = solved_->data;
    results.lengthUnit = 1;
    results.title = "sphere";
    frame3d = OpenFrame3D(results);
    Pump(10);
    view3d = frame3d->view();
    cut = std::make_shared<TestCutPlane>(*view3d->manager());
    view3d->manager()->setPresentation(cut);
    view3d->manager()->show(kCutplane, true);
    ASSERT_TRUE(view3d->commandState(cmd3d::kPlaneView).first);
    ASSERT_TRUE(view3d->runCommand(cmd3d::kPlaneView));
    frame = FindFrame2D(cut.get());
    ASSERT_NE(frame, nullptr);
    frame->resize(900, 700);
    Pump(10);
    view = frame->view();
    view->fitToPlane();
    Pump(5);
  }
  void TearDown() override {
    if (frame) delete frame.data();
    Pump();
    if (frame3d) delete frame3d.data();
    Pump();
  }
  QPoint At(double x, double y, double z) {
    const auto d = view->canvas()->worldToDisplay(x, y, z);
    return {d[0], view->height() - 1 - d[1]};
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, at, button, button);
    Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  QImage Picture(const char* name) {
    view->canvas()->render();
    Pump();
    QImage image = visual::GrabPicture(view->renderWindow());
    QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
    image.save(QString(KV_BINARY_DIR) + "/screenshots/" + name);
    return image;
  }
  static int Count(const QImage& image, QPoint c, int r, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = c.y() - r; y <= c.y() + r; ++y)
      for (int x = c.x() - r; x <= c.x() + r; ++x)
        if (image.valid(x, y) && test(image.pixelColor(x, y))) ++n;
    return n;
  }
  static bool Reddish(QColor c) { return c.red() > c.blue() + 80 && c.red() > 150; }
  static bool Bluish(QColor c) { return c.blue() > c.red() + 80 && c.blue() > 150; }
  static bool Dark(QColor c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; }

  static test::SolvedCase* solved_;
  QPointer<Frame3D> frame3d;
  CView3D* view3d = nullptr;
  std::shared_ptr<TestCutPlane> cut;
  QPointer<Frame2D> frame;
  CView2D* view = nullptr;
};
test::SolvedCase* PlaneView::solved_ = nullptr;

TEST_F(PlaneView, OpensWithItsFirstLayersOnThePlaneAndTheLayersPaneActive) {
  ASSERT_NE(view->layers(), nullptr);
  for (int kind : {0, 2, 4}) EXPECT_TRUE(view->layers()->isShown(kind)) << kind;
  for (int kind : {1, 3, 5}) EXPECT_FALSE(view->layers()->isShown(kind)) << kind;
  EXPECT_TRUE(view3d->isPlaneViewOpen());
  EXPECT_TRUE(view3d->commandState(cmd3d::kPlaneView).second);
  EXPECT_EQ(view->mode(), 0);
  EXPECT_TRUE(frame->dock(0)->isVisible());
  Pump(4);
  EXPECT_EQ(frame->pane(0)->Grid().Model().Count(), 4u);
  // Only the legend of the whole domain's range in the plane view.
  EXPECT_TRUE(view->commandState(cmd3d::kRescaleFirst).first);
  EXPECT_FALSE(view->commandState(cmd3d::kRescaleFirst + 1).first);
  EXPECT_FALSE(view->commandState(cmd3d::kRescaleLast).first);
  // The plane y = 0 seen along its normal with z up: +5 V at the top (red), -5 V at the foot
  // (blue), dark equipotential lines between.
  const QImage image = Picture("plane-view-layers.png");
  EXPECT_GT(Count(image, At(-0.03, 0, 0.045), 4, Reddish), 40);
  EXPECT_GT(Count(image, At(-0.03, 0, -0.045), 4, Bluish), 40);
  // Down a column at x = -30 mm: a line every 2.5 mm (a step of 0.25 V in about 100 V/m).
  int lines = 0;
  bool wasDark = false;
  const QPoint top = At(-0.03, 0, 0.04), foot = At(-0.03, 0, -0.04);
  for (int y = top.y(); y <= foot.y(); ++y) {
    const bool dark = Count(image, QPoint(top.x(), y), 0, Dark) > 0;
    if (dark && !wasDark) ++lines;
    wasDark = dark;
  }
  EXPECT_NEAR(lines, 32, 3);
  // Outside the box: the background.
  EXPECT_EQ(Count(image, At(-0.07, 0, 0), 3, [](QColor c) { return Reddish(c) || Bluish(c); }), 0);
  // The colour map off: no colours left.
  ASSERT_TRUE(view->runCommand(cmd2d::kLayerFirst + 2));
  const QImage plain = Picture("plane-view-no-colour-map.png");
  EXPECT_EQ(Count(plain, At(-0.03, 0, 0.045), 4, Reddish), 0);
  // The vector layer draws nothing: never shown.
  ASSERT_TRUE(view->runCommand(cmd2d::kLayerFirst + 3));
  EXPECT_FALSE(view->commandState(cmd2d::kLayerFirst + 3).second);
}

TEST_F(PlaneView, TheToolBarOfTheResourcesRunsTheLayersAndModesAndTakesItsAddinButtons) {
  kv::gui::ToolBarEx* bar = frame->toolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->windowTitle(), "Plane results");
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    EXPECT_FALSE(a->icon().isNull()) << kv::gui::CommandOf(a);
  }
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(bar->FindAction(cmd2d::kLayerFirst + 2)->isChecked());
  EXPECT_FALSE(bar->FindAction(cmd2d::kLayerFirst + 1)->isChecked());
  bar->FindAction(cmd2d::kLayerFirst + 1)->trigger();
  Pump(2);
  EXPECT_TRUE(view->layers()->isShown(1));
  EXPECT_TRUE(bar->FindAction(cmd2d::kLayerFirst + 1)->isChecked());
  bar->FindAction(cmd3d::kModeProbe)->trigger();
  Pump(2);
  EXPECT_EQ(view->mode(), 2);
  EXPECT_TRUE(bar->FindAction(cmd3d::kModeProbe)->isChecked());
  EXPECT_FALSE(bar->FindAction(cmd3d::kModeSelect)->isChecked());
  frame->grab().save(QString(KV_BINARY_DIR) + "/screenshots/plane-view-tool-bar.png");
  // The add-in host's buttons: put on when a frame is made and afresh at every reset.
  std::vector<unsigned> calls;
  SetResultsToolBarAddins([&calls](kv::gui::ToolBarEx& b, unsigned id) {
    calls.push_back(id);
    b.RemoveAddinButtons();
    b.AddAddinButton(kv::gui::kFirstAddinCommand, QIcon(), "add-in");
  });
  auto made = std::make_unique<Frame2D>();
  EXPECT_EQ(calls, std::vector<unsigned>{kFrame2DBar});
  frame->resetToolBars();
  frame->resetToolBars();
  EXPECT_EQ(calls.size(), 3u);
  int addins = 0;
  for (QAction* a : bar->actions()) addins += kv::gui::CommandOf(a) == kv::gui::kFirstAddinCommand ? 1 : 0;
  EXPECT_EQ(addins, 1);
  SetResultsToolBarAddins({});
}

TEST_F(PlaneView, MovingThePlaneRebuildsTheLayersAndTellsTheObserversOnce) {
  std::vector<int> codes;
  view->addObserver([&](const WhatHappened& w) { codes.push_back(w.code); });
  ASSERT_TRUE(view3d->commandState(cmd3d::kPlaneAcrossX + 1).second);  // the normal along y
  ASSERT_TRUE(view3d->runCommand(cmd3d::kPlaneAcrossX));
  Pump(4);
  EXPECT_EQ(codes, (std::vector<int>{2}));
  EXPECT_NEAR(view->plane()->GetNormal()[0], 1.0, 1e-12);
  for (int kind : {0, 2, 4}) EXPECT_TRUE(view->layers()->isShown(kind)) << kind;
  // Seen along x now: the ball's section in the middle, the same colours top and bottom.
  const QImage image = Picture("plane-view-across-x.png");
  EXPECT_GT(Count(image, At(0, 0.03, 0.045), 4, Reddish), 40);
  EXPECT_GT(Count(image, At(0, 0.03, -0.045), 4, Bluish), 40);
}

TEST_F(PlaneView, AContourDrawnWithTheMouseIsThePathOfTheXYPlot) {
  std::vector<int> codes;
  view->addObserver([&](const WhatHappened& w) { codes.push_back(w.code); });
  ContourEditor& editor = *view->contourEditor();
  EXPECT_TRUE(editor.isEmpty());
  EXPECT_FALSE(view->commandState(cmdcontour::kClose).first);
  ASSERT_TRUE(view->runCommand(cmdcontour::kDraw));
  EXPECT_TRUE(view->commandState(cmdcontour::kDraw).second);
  codes.clear();
  // Down the z axis at x = 20 mm, from z = 40 mm to -40 mm, finished by a right click.
  Click(At(0.02, 0, 0.04));
  // The first click places a node and one that follows the cursor.
  EXPECT_EQ(editor.nodeCount(), 2);
  Click(At(0.02, 0, 0.04));  // on the node just placed: nothing added
  EXPECT_EQ(editor.nodeCount(), 2);
  Click(At(0.02, 0, -0.04));
  Send(QEvent::MouseMove, At(0.02, 0, -0.04), Qt::NoButton, Qt::NoButton);
  Click(At(0.02, 0, -0.04), Qt::RightButton);
  EXPECT_FALSE(editor.isDrawing());
  const auto points = editor.contourPoints();
  ASSERT_EQ(points.size(), 2u);
  for (const auto& p : points) {
    EXPECT_NEAR(p[1], 0.0, 1e-9);  // on the plane
    EXPECT_NEAR(p[0], 0.02, 0.0015);
  }
  EXPECT_NEAR(points[0][2], 0.04, 0.0015);
  EXPECT_NEAR(points[1][2], -0.04, 0.0015);
  EXPECT_FALSE(codes.empty());
  const QImage image = Picture("plane-view-contour.png");
  auto magenta = [](QColor c) { return c.red() > 150 && c.blue() > 150 && c.green() < 100; };
  EXPECT_GT(Count(image, At(0.02, 0, 0.0), 3, magenta), 3);
  // Each node a ring some 6 pixels across its middle, in the plane: the placed one magenta,
  // the active one orange; the same size on the screen when zoomed out.
  auto orange = [](QColor c) { return c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 90; };
  auto ring = [&](const QImage& im, const std::array<double, 3>& p, const std::function<bool(QColor)>& test) {
    const QPoint c = At(p[0], p[1], p[2]);
    return Count(im, c + QPoint(6, 0), 1, test) > 0 && Count(im, c - QPoint(6, 0), 1, test) > 0 &&
           Count(im, c - QPoint(0, 6), 1, test) > 0;
  };
  EXPECT_TRUE(ring(image, points[0], magenta));
  EXPECT_TRUE(ring(image, points[1], orange));
  EXPECT_EQ(Count(image, At(points[1][0], points[1][1], points[1][2]), 2, orange), 0);
  ASSERT_TRUE(view->runCommand(32836));  // zoom out
  Pump();
  const QImage zoomed = Picture("plane-view-contour-zoomed.png");
  EXPECT_TRUE(ring(zoomed, points[0], magenta));
  // The XY plot of the 3D results samples the contour: the potential along x = 20 mm.
  ASSERT_TRUE(view->runCommand(cmd3d::kXYPlot));
  Pump(6);
  Frame1D* xy = frame3d->xyPlot();
  ASSERT_NE(xy, nullptr);
  PathProbe* probe = xy->view()->probe();
  ASSERT_NE(probe, nullptr);
  ASSERT_GE(probe->sampleCount(), 2u);
  EXPECT_NEAR(probe->pathLength(), std::abs(points[0][2] - points[1][2]), 1e-9);
  // U = E0 z (1 - 0.5 a^3 (2 z^2 - x^2) / r^5) off the ball, E0 = 100 V/m.
  for (const PathSample& s : probe->samples()) {
    const double r = std::hypot(s.x, s.z), a = 0.010;
    const double exact = 100 * s.z * (1 - 0.5 * a * a * a / (r * r * r));
    EXPECT_NEAR(s.u, exact, 0.1) << s.z;
  }
  // Deleting the contour tells the observers an edit ended; the plot's path is then empty.
  codes.clear();
  ASSERT_TRUE(view->commandState(cmdcontour::kDelete).first);
  ASSERT_TRUE(view->runCommand(cmdcontour::kDelete));
  EXPECT_EQ(codes, (std::vector<int>{1}));
  EXPECT_TRUE(editor.isEmpty());
  EXPECT_EQ(probe->sampleCount(), 0u);
}

TEST_F(PlaneView, ARightClickOnTheLegendOffersItsRangesAndOnThePlaneTheViewsMenu) {
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    return kv::doc::CommandId{0};
  });
  // The colour map's legend stands upright at the right edge.
  // Its own menu (its widget's), not the view's.
  const unsigned viewsMenu = view->lastContextMenu();
  Click(QPoint(view->width() * 92 / 100, view->height() / 2), Qt::RightButton);
  EXPECT_EQ(view->lastContextMenu(), viewsMenu);
  ASSERT_EQ(enabled.size(), 3u);
  EXPECT_TRUE(enabled[33065]);
  EXPECT_FALSE(enabled[33066]);
  EXPECT_FALSE(enabled[33067]);
  enabled.clear();
  Click(At(0.02, 0, 0.02), Qt::RightButton);
  EXPECT_EQ(view->lastContextMenu(), cmd2d::kMenu);
  EXPECT_TRUE(enabled.count(cmdcontour::kDraw));
  kv::gui::PopupMenu::ScriptChoice(nullptr);
}

TEST_F(PlaneView, ThePictureAndTheSceneOfADottedProblemNameAreSavedFromThePlanesMenu) {
  kv::test::TempFolder dir("kv-plane-export-");
  // The plane window names the problem of its 3D results.
  kv::doc::Document problem;
  problem.autoDelete = false;
  problem.SetPathName(dir.path() / "motor_v1.2.pbm", false);
  problem.AddView(view3d);
  const auto cases = kv::visual::testing::DottedNameExportCases(cmd3d::kExportPicture, cmd3d::kExportScene);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::map<kv::doc::CommandId, bool> enabled;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
      if (&c == &cases[0]) {
        QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
        menu.adjustSize();
        menu.grab().save(QString(KV_BINARY_DIR) + "/screenshots/plane-view-menu-export.png");
      }
      return kv::doc::CommandId{c.command};
    });
    kv::visual::testing::FileDialogScript script{c.dialog, c.filterSteps, {}};
    kv::visual::testing::AnswerFileDialog(script);
    Click(At(0.02, 0, 0.02), Qt::RightButton);
    kv::gui::PopupMenu::ScriptChoice(nullptr);
    EXPECT_EQ(view->lastContextMenu(), cmd2d::kMenu);
    EXPECT_TRUE(enabled[c.command]) << "offered by the plane's menu";
    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.proposed.toStdString(), kv::visual::testing::kDottedProposal);
    kv::visual::testing::ExpectWrittenAsChosen(dir.path(), c);
  }
  problem.RemoveView(view3d);
}

TEST_F(PlaneView, TheMousePansAndZoomsAboutThePointerNeverTurnsThePlaneAndARightDragSelectsNothing) {
  vtkCamera* camera = view->canvas()->renderer()->GetActiveCamera();
  double towards[3];
  camera->GetDirectionOfProjection(towards);
  auto facesThePlane = [&] {
    double d[3];
    camera->GetDirectionOfProjection(d);
    return std::abs(d[0] * towards[0] + d[1] * towards[1] + d[2] * towards[2] - 1) < 1e-9;
  };
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, keys);
    QApplication::sendEvent(view, &e);
    Pump(2);
  };
  auto drag = [&](QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers keys) {
    mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, keys);
    mouse(QEvent::MouseButtonPress, from, button, button, keys);
    for (int k = 1; k <= 4; ++k) mouse(QEvent::MouseMove, from + (to - from) * k / 4, Qt::NoButton, button, keys);
    mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, keys);
  };
  // A left drag carries the point under the pointer along with it.
  const QPoint from = At(0.02, 0, 0.01), to = from + QPoint(60, 40);
  drag(from, to, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(facesThePlane());
  const QPoint moved = At(0.02, 0, 0.01);
  EXPECT_NEAR(moved.x(), to.x(), 2);
  EXPECT_NEAR(moved.y(), to.y(), 2);
  // Shift and Ctrl together: a dolly, the picture grows or shrinks about its centre.
  const double scale = camera->GetParallelScale();
  drag(QPoint(450, 300), QPoint(450, 200), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(facesThePlane());
  EXPECT_GT(std::abs(camera->GetParallelScale() - scale), 0.05 * scale);
  // The wheel zooms in about the pointer: the point under it stays there.
  const QPoint pointer = At(-0.02, 0, 0.02);
  const double before = camera->GetParallelScale();
  mouse(QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QWheelEvent wheel(QPointF(pointer), QPointF(view->mapToGlobal(pointer)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  Pump(2);
  EXPECT_LT(camera->GetParallelScale(), before);
  const QPoint stayed = At(-0.02, 0, 0.02);
  EXPECT_NEAR(stayed.x(), pointer.x(), 2);
  EXPECT_NEAR(stayed.y(), pointer.y(), 2);
  // The ball selected; a right drag across it selects nothing else and opens no menu; a right
  // click on it opens the view's menu and keeps the selection.
  view->fitToPlane();
  Pump(2);
  Click(At(0, 0, 0));
  ASSERT_EQ(view3d->context()->selectedRegionIds().size(), 1u);
  const auto selected = view3d->context()->selectedRegionIds();
  std::vector<unsigned> menus;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu&) {
    menus.push_back(view->lastContextMenu());
    return kv::doc::CommandId{0};
  });
  drag(At(-0.03, 0, -0.03), At(0.03, 0, 0.03), Qt::RightButton, Qt::NoModifier);
  EXPECT_TRUE(menus.empty());
  EXPECT_EQ(view3d->context()->selectedRegionIds(), selected);
  Click(At(0, 0, 0), Qt::RightButton);
  kv::gui::PopupMenu::ScriptChoice(nullptr);
  EXPECT_EQ(menus, std::vector<unsigned>{cmd2d::kMenu});
  EXPECT_EQ(view3d->context()->selectedRegionIds(), selected);
}

TEST_F(PlaneView, TheProbePaneSetsProbeModeAndAClickProbesThePlane) {
  frame->pane(1)->focusGained();
  EXPECT_EQ(view->mode(), 2);
  EXPECT_EQ(view->cursorShape(0, 0, 0), Qt::CrossCursor);
  // At x = -30 mm, z = 30 mm on the plane y = 0: U = E0 z (1 - 0.5 a^3 / r^3) off the ball.
  const double x = -0.03, z = 0.03, r = std::hypot(x, z);
  Click(At(x, 0, z));
  const ProbeValues& values = view->probeController().values();
  ASSERT_FALSE(values.empty());
  EXPECT_NEAR(view->probeController().point()[1], 0.0, 1e-9);
  EXPECT_NEAR(values.u(), 100 * z * (1 - 0.5 * 1e-6 / (r * r * r)), 0.1);
  // A click in select mode picks the region of the section under it.
  frame->pane(0)->focusGained();
  EXPECT_EQ(view->mode(), 0);
  Click(At(0, 0, 0));
  ASSERT_EQ(view3d->context()->selectedRegionIds().size(), 1u);
  EXPECT_EQ(view3d->context()->regions[view3d->context()->selectedRegionIds()[0]].name, "ball");
}

TEST_F(PlaneView, TheIntegralPaneGivesTheFluxThroughThePlane) {
  frame->pane(2)->focusGained();
  EXPECT_EQ(view->mode(), 3);
  Pump(6);
  const IntegralResults& r = view->integralController().results();
  // Both sections (air and ball) of the box's middle plane y = 0, 100 mm by 100 mm; the flux
  // of D through a plane along the field is nought, the mean potential nought by symmetry.
  EXPECT_EQ(r.faceCount, 2u);
  EXPECT_NEAR(r.area, 0.01, 1e-9);
  EXPECT_NEAR(r.surfaceMeanU, 0.0, 0.02);
  EXPECT_LT(std::abs(r.flux), 0.02 * test::kEps0 * 100 * 0.01);
  // Turned across z, the plane z = 0 carries all of the plates' flux: about eps0 E0 A, raised a
  // little by the ball.
  PlacedPlane across = cut->placedPlane();
  across.setNormalAxis(2);
  cut->setPlacedPlane(across);
  frame->refreshPanes();
  Pump(6);
  const IntegralResults& z = view->integralController().results();
  EXPECT_NEAR(z.area, 0.01, 1e-9);
  EXPECT_GT(std::abs(z.flux), 0.95 * test::kEps0 * 100 * 0.01);
  EXPECT_LT(std::abs(z.flux), 1.2 * test::kEps0 * 100 * 0.01);
}

TEST_F(PlaneView, TheCutPlanesCommandClosesTheWindowAndTheViewGoesWithThe3DResults) {
  ASSERT_TRUE(view3d->runCommand(cmd3d::kPlaneView));
  Pump(6);
  EXPECT_FALSE(view3d->isPlaneViewOpen());
  EXPECT_EQ(frame, nullptr);
  ASSERT_TRUE(view3d->runCommand(cmd3d::kPlaneView));
  frame = FindFrame2D(cut.get());
  ASSERT_NE(frame, nullptr);
  Pump(4);
  // The 3D results close: the plane window goes with its presentation.
  cut.reset();
  delete frame3d.data();
  Pump(6);
  EXPECT_EQ(frame, nullptr);
}

}  // namespace
}  // namespace kv::plot3d
