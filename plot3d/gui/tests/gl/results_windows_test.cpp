// The 3D results windows on the solved dielectric sphere (eps_r 4, radius 10 mm, in the field
// of two plates 100 mm apart at +-5 V): the frame with its colour map, the panes switching the
// view's mode, probes by click and by typed coordinates, the integrals of the selection, and
// the XY plot and table along the z axis; screenshots checked by pixel regions.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/frames.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/frames.h"
#include "plot3d/gui/presentations.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSurfaceFormat>

#include <vtkRenderWindow.h>

#include <gtest/gtest.h>
#include "view3d/visual/tests/dotted_name_exports.h"
#include "view3d/visual/tests/file_dialog_script.h"
#include "testing/temp_folder.h"
#include "platform/doc/document.h"
#include <sstream>
#include <QImageReader>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <numbers>
#include <optional>

#include "res/kelvane.h"
#include "view3d/visual/scene_export.h"

namespace kv::plot3d {
namespace {

QApplication& App() {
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
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

/// The z axis through the box, 5 mm from its plates.
class AxisPath final : public ContourSource {
public:
  std::vector<Point3> contourPoints() const override { return {{0, 0, -0.045}, {0, 0, 0.045}}; }
};

/// The exact potential on the z axis: E0 z inside the ball scaled by 3 / (eps_r + 2), outside
/// E0 z (1 - (eps_r - 1) / (eps_r + 2) a^3 / |z|^3), with E0 = 100 V/m.
double AxisPotential(double z) {
  const double a = 0.010;
  if (std::abs(z) <= a) return 100 * z * 0.5;
  return 100 * z * (1 - 0.5 * a * a * a / std::pow(std::abs(z), 3));
}

class ResultsWindow3d : public ::testing::Test {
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
    results.problemKind = 0;
    results.lengthUnit = 1;  // millimetres
    results.title = "sphere";
    frame = OpenFrame3D(results);
    frame->resize(900, 600);
    Pump(10);
    view = frame->view();
    view->runCommand(cmd3d::kViewFirst + 1);  // front: looking along +y, z up
    Pump(5);
  }
  void TearDown() override {
    if (frame) delete frame.data();
    Pump();
  }
  QPoint At(double x, double y, double z) {
    const auto d = view->canvas()->worldToDisplay(x, y, z);
    return {d[0], view->height() - 1 - d[1]};
  }
  void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump(2);
  }
  void Click(QPoint at) {
    Send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  static void Save(const QImage& image, const char* name) {
    QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
    image.save(QString(KV_BINARY_DIR) + "/screenshots/" + name);
  }
  QImage Picture(const char* name) {
    view->canvas()->render();
    Pump();
    QImage image = visual::GrabPicture(view->renderWindow());
    Save(image, name);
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
  static bool Greenish(QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }
  /// Types a text into a pane item's editor with key events and presses Enter.
  static void Type(ui::CPropertiesPane& pane, ui::PropertyItem* item, const QString& text) {
    ASSERT_NE(item, nullptr);
    QPointer<QWidget> editor = pane.Grid().EditItem(item);
    ASSERT_NE(editor, nullptr);
    QWidget* target = editor;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) target = combo->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(target)) line->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    if (editor) QApplication::sendEvent(editor, &enter);
    Pump(4);
  }

  static test::SolvedCase* solved_;
  QPointer<Frame3D> frame;
  CView3D* view = nullptr;
};
test::SolvedCase* ResultsWindow3d::solved_ = nullptr;

TEST_F(ResultsWindow3d, TheSolvedCaseOpensWithTheColourMapOfThePotential) {
  ASSERT_NE(view->manager(), nullptr);
  EXPECT_TRUE(view->manager()->isShown(kColorMap));
  EXPECT_TRUE(view->manager()->isShown(kGeometry));
  EXPECT_EQ(view->mode(), 0);
  EXPECT_TRUE(frame->windowTitle().endsWith("sphere"));
  const QImage image = Picture("results3d-colour-map.png");
  // The front wall: +5 V at the top (red), -5 V at the bottom (blue), 0 V across the middle.
  EXPECT_GT(Count(image, At(0.0, -0.05, 0.042), 4, Reddish), 60);
  EXPECT_GT(Count(image, At(0.0, -0.05, -0.042), 4, Bluish), 60);
  EXPECT_GT(Count(image, At(0.02, -0.05, 0.0), 4, Greenish), 60);
  // Beside the box the background.
  EXPECT_EQ(Count(image, QPoint(5, view->height() / 2), 3, [](QColor c) { return Reddish(c) || Bluish(c) || Greenish(c); }), 0);
  // The presentations pane lists the colour map as shown.
  Pump(4);
  ui::PropertyItem* visibility = frame->pane(0)->Grid().FindItemByData(kVisibilityLabel * kPresentationItemStep + kColorMap);
  ASSERT_NE(visibility, nullptr);
  EXPECT_EQ(ui::GetPropertyOptionIndex(*visibility), 0);
  // Hiding the colour map through its command leaves the plain geometry.
  view->runCommand(cmd3d::kToggleFirst + kColorMap);
  const QImage plain = Picture("results3d-geometry.png");
  EXPECT_EQ(Count(plain, At(0.0, -0.05, 0.042), 4, Reddish), 0);
}

TEST_F(ResultsWindow3d, TheColourMapPlacesItsLegendWhoseMenuRescalesItOverTheSelection) {
  PresentationManagerVTK& m = *view->manager();
  ASSERT_NE(m.legend(0), nullptr);
  EXPECT_TRUE(m.legend(0)->isShown());
  EXPECT_FALSE(m.legend(0)->isHorizontal());
  EXPECT_EQ(m.legendInPlace(0), 0);
  EXPECT_EQ(m.legendInPlace(1), -1);
  EXPECT_NEAR(m.legend(0)->range()[0], -5.0, 0.01);
  EXPECT_NEAR(m.legend(0)->range()[1], 5.0, 0.01);
  EXPECT_EQ(m.legend(0)->lookupTable(), std::static_pointer_cast<PresentationColorMap>(m.presentation(kColorMap))->lookupTable());
  // The upright bar at the right edge: the high colour at its top, the low one at its foot.
  const QImage image = Picture("results3d-legend.png");
  const int x = static_cast<int>(view->width() * 0.875);
  EXPECT_GT(Count(image, QPoint(x, static_cast<int>(view->height() * 0.24)), 4, Reddish), 20);
  EXPECT_GT(Count(image, QPoint(x, static_cast<int>(view->height() * 0.81)), 4, Bluish), 20);
  // Another quantity of the colour map takes the place; the potential's legend goes.
  ASSERT_TRUE(view->runCommand(cmd3d::kColorMapFirst + 1));
  EXPECT_EQ(m.legendInPlace(0), 1);
  EXPECT_FALSE(m.legend(0)->isShown());
  EXPECT_TRUE(m.legend(1)->isShown());
  EXPECT_TRUE(view->commandState(cmd3d::kColorMapFirst + 1).second);
  ASSERT_TRUE(view->runCommand(cmd3d::kColorMapFirst));
  EXPECT_EQ(m.legendInPlace(0), 0);
  // A right click on the legend: its menu, whose third command ranges the legend over the
  // faces of the selected ball (within about 0.5 V of nought).
  EXPECT_FALSE(view->commandState(cmd3d::kRescaleFirst).first) << "no legend was right-clicked yet";
  m.selectByName("ball", 0, false);
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    return kv::doc::CommandId{cmd3d::kRescaleLast};
  });
  auto rightClick = [&](QPoint at) {
    Send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  };
  const unsigned viewsMenu = view->lastContextMenu();
  rightClick(QPoint(x, view->height() / 2));
  // The legend's own menu (its widget's), not the view's.
  EXPECT_EQ(view->lastContextMenu(), viewsMenu);
  EXPECT_EQ(enabled.size(), 3u);
  EXPECT_EQ(m.currentLegend(), 0);
  EXPECT_TRUE(enabled[cmd3d::kRescaleFirst]);
  EXPECT_TRUE(enabled[cmd3d::kRescaleLast]);
  EXPECT_NEAR(m.legend(0)->range()[0], -0.5, 0.1);
  EXPECT_NEAR(m.legend(0)->range()[1], 0.5, 0.1);
  // A right click on the model: the view's menu; hiding every region leaves none shown.
  enabled.clear();
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    return kv::doc::CommandId{cmd3d::kHideAll};
  });
  rightClick(At(0.02, -0.05, 0.0));
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_EQ(view->lastContextMenu(), cmd3d::kViewMenu);
  EXPECT_TRUE(enabled[cmd3d::kHideAll]);
  EXPECT_FALSE(enabled[cmd3d::kShowAll]) << "every region is shown";
  EXPECT_FALSE(view->context()->hasRegionWithVisibility(true));
  EXPECT_TRUE(view->commandState(cmd3d::kShowAll).first);
  ASSERT_TRUE(view->runCommand(cmd3d::kShowAll));
  EXPECT_FALSE(view->context()->hasRegionWithVisibility(false));
}

TEST_F(ResultsWindow3d, ThePictureAndTheSceneOfADottedProblemNameAreSavedFromTheViewsMenu) {
  kv::test::TempFolder dir("kv-results3d-export-");
  kv::doc::Document problem;
  problem.autoDelete = false;
  problem.SetPathName(dir.path() / "motor_v1.2.pbm", false);
  problem.AddView(view);
  const auto cases = kv::visual::testing::DottedNameExportCases(cmd3d::kExportPicture, cmd3d::kExportScene);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::map<kv::doc::CommandId, bool> enabled;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
      if (&c == &cases[0]) {
        menu.adjustSize();
        Save(menu.grab().toImage(), "results3d-view-menu-export.png");
      }
      return kv::doc::CommandId{c.command};
    });
    kv::visual::testing::FileDialogScript script{c.dialog, c.filterSteps, {}};
    kv::visual::testing::AnswerFileDialog(script);
    const QPoint at = At(0.02, -0.05, 0.0);
    Send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    kv::gui::PopupMenu::ScriptChoice({});
    EXPECT_EQ(view->lastContextMenu(), cmd3d::kViewMenu);
    EXPECT_TRUE(enabled[c.command]) << "offered by the view's menu";
    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.proposed.toStdString(), kv::visual::testing::kDottedProposal);
    kv::visual::testing::ExpectWrittenAsChosen(dir.path(), c, view->width());
  }
  problem.RemoveView(view);
}

TEST_F(ResultsWindow3d, LegendRangesRoundToTheirSpanAndUseCountsKeepThemShown) {
  const visual::Style style(view->canvas()->styleSettings(), "Plot3D.ColoredSurface", kNormal);
  ColorLegend legend(5, style);
  const double early[2] = {1.23456, 2.0};
  legend.setRange(early);
  EXPECT_EQ(legend.range()[0], 1.23456) << "stored as given while there is no table";
  EXPECT_TRUE(legend.hasNoTable());
  legend.setup(*view->canvas(), "D", kLegendMenu3D);
  const struct {
    double in[2], out[2];
  } cases[] = {{{0, 0}, {-0.001, 0.001}}, {{3, 3}, {3, 3}}, {{5, 1}, {5, 1}}, {{12.3456, 98.7654}, {12.35, 98.77}}};
  for (const auto& c : cases) {
    legend.setRange(c.in);
    EXPECT_NEAR(legend.range()[0], c.out[0], 1e-12) << c.in[0] << " " << c.in[1];
    EXPECT_NEAR(legend.range()[1], c.out[1], 1e-12) << c.in[0] << " " << c.in[1];
    // VTK's table keeps its range for an inverted one.
    if (c.in[0] > c.in[1]) continue;
    double table[2];
    legend.lookupTable()->GetTableRange(table);
    EXPECT_NEAR(table[0], c.out[0], 1e-12);
    EXPECT_NEAR(table[1], c.out[1], 1e-12);
  }
  EXPECT_TRUE(legend.release()) << "nobody used it";
  EXPECT_EQ(legend.useCount(), 0);
  legend.acquire(1);
  legend.acquire(1);
  EXPECT_TRUE(legend.isHorizontal());
  EXPECT_FALSE(legend.release());
  EXPECT_TRUE(legend.isShown());
  EXPECT_TRUE(legend.release());
  EXPECT_FALSE(legend.isShown());

  // Two places: a third legend shows nothing; hiding one of the first two frees its place,
  // hiding a legend that holds none frees nothing.
  PresentationManagerVTK& m = *view->manager();
  m.assignLegendSlot(4, true, -1);
  EXPECT_EQ(m.legendInPlace(1), 4);
  m.assignLegendSlot(7, true, -1);
  EXPECT_FALSE(m.legend(7)->isShown());
  m.assignLegendSlot(7, false, -1);
  EXPECT_EQ(m.legendInPlace(0), 0);
  EXPECT_EQ(m.legendInPlace(1), 4);
  m.assignLegendSlot(4, false, -1);
  EXPECT_EQ(m.legendInPlace(1), -1);
  EXPECT_FALSE(m.legend(4)->isShown());
  EXPECT_TRUE(m.legend(0)->isShown());
}

TEST_F(ResultsWindow3d, ARightClickOnALegendNamesItBeforeItsMenuAndAPressDraggedOffItOpensNone) {
  const visual::Style style(view->canvas()->styleSettings(), "Plot3D.ColoredSurface", kNormal);
  ColorLegend legend(5, style);
  legend.setup(*view->canvas(), "D", kLegendMenu3D);
  std::vector<int> told;
  legend.setRightClickCallback([&](int index) { told.push_back(index); });
  legend.acquire(1);
  const double range[2] = {0, 120000};
  legend.setRange(range);
  // Lying along the bottom: its labels in the program's number format below it.
  const QImage image = Picture("results3d-legend-lying.png");
  const QPoint bar(view->width() / 2, view->height() * 97 / 100 - 7);
  EXPECT_GT(Count(image, bar, 4, [](QColor c) { return c.green() > c.red() + 80 && c.green() > c.blue() + 80; }), 20);
  std::vector<std::vector<int>> toldAtMenu;
  std::set<kv::doc::CommandId> commands;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    toldAtMenu.push_back(told);
    for (QAction* a : menu.actions()) commands.insert(kv::gui::CommandOf(a));
    return kv::doc::CommandId{0};
  });
  // Along the bottom edge, in the middle.
  const QPoint on(view->width() / 2, view->height() * 92 / 100), off(view->width() / 3, view->height() / 3);
  const unsigned viewsMenu = view->lastContextMenu();
  Send(view, QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
  Send(view, QEvent::MouseButtonPress, on, Qt::RightButton, Qt::RightButton);
  Send(view, QEvent::MouseButtonRelease, on, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(toldAtMenu, (std::vector<std::vector<int>>{{5}})) << "the index first, then the menu";
  EXPECT_EQ(commands, (std::set<kv::doc::CommandId>{33065, 33066, 33067}));
  EXPECT_EQ(view->lastContextMenu(), viewsMenu) << "the view saw nothing of it";
  // Pressed on the legend and let go off it: no menu, and the view has its mouse back (its
  // own right click then opens its own menu).
  Send(view, QEvent::MouseButtonPress, on, Qt::RightButton, Qt::RightButton);
  Send(view, QEvent::MouseMove, off, Qt::RightButton, Qt::RightButton);
  Send(view, QEvent::MouseButtonRelease, off, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(toldAtMenu.size(), 1u);
  Send(view, QEvent::MouseMove, off, Qt::NoButton, Qt::NoButton);
  Send(view, QEvent::MouseButtonPress, off, Qt::RightButton, Qt::RightButton);
  Send(view, QEvent::MouseButtonRelease, off, Qt::RightButton, Qt::NoButton);
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(view->lastContextMenu(), cmd3d::kViewMenu);
  legend.release();
}

TEST_F(ResultsWindow3d, TheProbePaneSetsProbeModeAndAClickProbesTheWall) {
  frame->pane(1)->focusGained();
  EXPECT_EQ(view->mode(), 2);
  // The second selection mode shows the presentations pane; focusing that pane again sends
  // nothing, the view keeps its mode.
  view->runCommand(cmd3d::kModeSelect2);
  frame->pane(0)->focusGained();
  EXPECT_EQ(view->mode(), 1);
  frame->pane(2)->focusGained();
  EXPECT_EQ(view->mode(), 3);
  frame->pane(0)->focusGained();
  EXPECT_EQ(view->mode(), 0);
  frame->pane(1)->focusGained();
  ASSERT_EQ(view->mode(), 2);
  Click(At(0.01, -0.05, 0.02));
  const ProbeValues& v = view->probeController().values();
  const Point3& p = view->probeController().point();
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(p[1], -0.05, 0.002);
  EXPECT_NEAR(p[2], 0.02, 0.002);
  // Far from the ball the potential is 100 V/m z.
  EXPECT_NEAR(v.u(), 100 * p[2], 0.1);
  EXPECT_NEAR(v.k(), 1.0, 1e-9);
  Pump(4);
  ASSERT_NE(frame->pane(1)->Grid().FindItemByData(35115), nullptr);
}

TEST_F(ResultsWindow3d, TheCursorFollowsTheModeAndTheCameraDrag) {
  const QPoint middle(view->width() / 2, view->height() / 2);
  struct Case {
    unsigned command;
    Qt::CursorShape shape;
  };
  for (const Case& c : {Case{cmd3d::kModeProbe, Qt::CrossCursor}, Case{cmd3d::kModeIntegral, Qt::PointingHandCursor},
                        Case{cmd3d::kModeSelect, Qt::ArrowCursor}}) {
    view->runCommand(c.command);
    Send(view, QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), c.shape) << c.command;
  }
  // Turning the camera with the left button held.
  Send(view, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  Send(view, QEvent::MouseMove, middle + QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
  Send(view, QEvent::MouseButtonRelease, middle + QPoint(30, 10), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
  view->runCommand(cmd3d::kZoomBox);
  EXPECT_EQ(view->cursor().shape(), Qt::SizeVerCursor);
}

// The buttons of a bar in order (separators left out) and the one carrying a command.
std::vector<unsigned> Buttons(const QToolBar& bar) {
  std::vector<unsigned> ids;
  for (QAction* a : bar.actions())
    if (!a->isSeparator()) ids.push_back(kv::gui::CommandOf(a));
  return ids;
}

// How many pixels of an image pass a test.
int CountAll(const QImage& image, const std::function<bool(QColor)>& test) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

TEST_F(ResultsWindow3d, TheToolBarsOfTheResourcesRunTheViewsCommandsAndShowTheirStates) {
  kv::gui::ToolBarEx* bar = frame->toolBar(0);
  kv::gui::ToolBarEx* views = frame->toolBar(1);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(bar->windowTitle(), "3D results");
  EXPECT_EQ(views->windowTitle(), "3D View");
  const std::vector<unsigned> ids = Buttons(*bar);
  ASSERT_EQ(ids.size(), 20u);
  EXPECT_EQ(ids.front(), cmd3d::kModeSelect);
  EXPECT_EQ(Buttons(*views).front(), cmd3d::kViewFirst);
  // Every button has its picture from the strip, the mask colour made transparent; the colour
  // map's button runs from blue to red.
  for (QToolBar* b : {static_cast<QToolBar*>(bar), static_cast<QToolBar*>(views)})
    for (QAction* a : b->actions()) {
      if (a->isSeparator()) continue;
      SCOPED_TRACE(kv::gui::CommandOf(a));
      const QImage image = a->icon().pixmap(16, 15).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_FALSE(image.isNull());
      EXPECT_GT(CountAll(image, [](QColor c) { return c.alpha() > 0; }), 8);
      EXPECT_EQ(CountAll(image, [](QColor c) { return c.alpha() > 0 && c.red() == 0x80 && c.green() == 0 && c.blue() == 0x80; }), 0);
    }
  const QImage colourMap = bar->FindAction(cmd3d::kToggleFirst + kColorMap)->icon().pixmap(16, 15).toImage();
  EXPECT_GT(CountAll(colourMap, [](QColor c) { return c.alpha() > 0 && Reddish(c); }), 10);
  EXPECT_GT(CountAll(colourMap, [](QColor c) { return c.alpha() > 0 && Bluish(c); }), 10);
  EXPECT_FALSE(bar->FindAction(cmd3d::kModeProbe)->toolTip().isEmpty());
  // The panes carry their small icons.
  for (int i = 0; i < 3; ++i) {
    const QImage icon = frame->dock(i)->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(CountAll(icon, [](QColor c) { return c.alpha() > 0; }), 8) << i;
    EXPECT_GT(CountAll(icon, [](QColor c) { return c.alpha() == 0; }), 40) << i;
  }

  // A button runs its command; the states follow the view.
  auto checked = [](kv::gui::ToolBarEx* b, unsigned id) { return b->FindAction(id)->isChecked(); };
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(checked(bar, cmd3d::kModeSelect));
  EXPECT_TRUE(checked(bar, cmd3d::kToggleFirst + kColorMap));
  EXPECT_FALSE(checked(bar, cmd3d::kToggleFirst + kMesh));
  bar->FindAction(cmd3d::kModeProbe)->trigger();
  Pump(2);
  EXPECT_EQ(view->mode(), 2);
  EXPECT_TRUE(checked(bar, cmd3d::kModeProbe));
  EXPECT_FALSE(checked(bar, cmd3d::kModeSelect));
  bar->FindAction(cmd3d::kToggleFirst + kMesh)->trigger();
  Pump(2);
  EXPECT_TRUE(view->manager()->isShown(kMesh));
  EXPECT_TRUE(checked(bar, cmd3d::kToggleFirst + kMesh));
  // The view's own commands change what the bar shows at its next pass.
  view->runCommand(cmd3d::kModeSelect);
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(checked(bar, cmd3d::kModeSelect));
  // Nothing selected: hiding the selection is disabled until a region is selected.
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(views->FindAction(cmd3d::kHideSelected)->isEnabled());
  views->FindAction(cmd3d::kSelectAll)->trigger();
  Pump(2);
  EXPECT_TRUE(views->FindAction(cmd3d::kHideSelected)->isEnabled());
  views->FindAction(cmd3d::kDeselectAll)->trigger();
  // The panes button hides and shows the panes, marked while they are shown.
  EXPECT_TRUE(checked(bar, cmd3d::kTogglePanes));
  bar->FindAction(cmd3d::kTogglePanes)->trigger();
  Pump(2);
  EXPECT_FALSE(frame->arePanesVisible());
  EXPECT_FALSE(checked(bar, cmd3d::kTogglePanes));
  bar->FindAction(cmd3d::kTogglePanes)->trigger();
  Pump(2);
  bar->FindAction(cmd3d::kToggleFirst + kMesh)->trigger();
  Pump(2);
  frame->grab().save(QString(KV_BINARY_DIR) + "/screenshots/results3d-tool-bars.png");
  // The bar as drawn: the colour map's button shows its colours where the bar places it.
  const QImage drawn = bar->grab().toImage();
  const QRect place = bar->actionGeometry(bar->FindAction(cmd3d::kToggleFirst + kColorMap));
  const QImage button = drawn.copy(place);
  EXPECT_GT(CountAll(button, Reddish), 10);
  EXPECT_GT(CountAll(button, Bluish), 10);

  // The XY plot's and the table's bars: the legend and the way to the other path window.
  frame->setPath(std::make_shared<AxisPath>());
  bar->FindAction(cmd3d::kXYPlot)->trigger();
  Pump(5);
  Frame1D* xy = frame->xyPlot();
  ASSERT_NE(xy, nullptr);
  ASSERT_NE(xy->toolBar(), nullptr);
  EXPECT_EQ(xy->toolBar()->windowTitle(), "XY plot");
  EXPECT_EQ(Buttons(*xy->toolBar()),
            (std::vector<unsigned>{cmd3d::kTable, cmdpath::kSource, cmdpath::kFit, cmdpath::kLegend, cmdpath::kMonochrome}));
  xy->OnIdleUpdateCmdUI();
  EXPECT_TRUE(xy->toolBar()->FindAction(cmdpath::kLegend)->isChecked());
  // The legend's caption: its own text and the frame title from its second space on ("XY
  // plot sphere": the two words of the prefix leave " sphere").
  ASSERT_NE(xy->legend(), nullptr);
  EXPECT_EQ(xy->legendCaption(), "Legend  sphere");
  xy->setWindowTitle("Plot sphere:2");
  EXPECT_EQ(xy->findChild<QDockWidget*>()->windowTitle(), "Legend sphere:2");
  xy->toolBar()->FindAction(cmdpath::kLegend)->trigger();
  Pump(2);
  EXPECT_EQ(xy->legend(), nullptr);
  EXPECT_FALSE(xy->toolBar()->FindAction(cmdpath::kLegend)->isChecked());
  xy->toolBar()->FindAction(cmdpath::kMonochrome)->trigger();
  EXPECT_TRUE(xy->view()->IsMonochrome());
  EXPECT_TRUE(xy->toolBar()->FindAction(cmdpath::kMonochrome)->isChecked());
  xy->toolBar()->FindAction(cmd3d::kTable)->trigger();
  Pump(5);
  FrameTable* table = frame->table();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->toolBar(), nullptr);
  EXPECT_EQ(table->toolBar()->windowTitle(), "Table");
  EXPECT_EQ(Buttons(*table->toolBar()).front(), cmd3d::kXYPlot);
  table->toolBar()->FindAction(cmdpath::kSelectAll)->trigger();
  EXPECT_EQ(table->view()->selectionModel()->selectedRows().size(), table->view()->model()->rowCount());
  EXPECT_GT(table->view()->model()->rowCount(), 0);
}

TEST_F(ResultsWindow3d, AResetPutsTheAddinButtonsOfEachBarAfresh) {
  std::vector<unsigned> calls;
  SetResultsToolBarAddins([&calls](kv::gui::ToolBarEx& bar, unsigned id) {
    calls.push_back(id);
    bar.RemoveAddinButtons();
    bar.AddAddinButton(kv::gui::kFirstAddinCommand, QIcon(), "add-in");
  });
  auto addins = [](const QToolBar& bar) {
    int n = 0;
    for (unsigned id : Buttons(bar)) n += id >= kv::gui::kFirstAddinCommand && id <= kv::gui::kLastAddinCommand ? 1 : 0;
    return n;
  };
  // A new frame's bars get theirs when made (the plane frame's likewise, see its tests); the XY
  // plot's and the table's bars take none.
  auto made = std::make_unique<Frame3D>();
  EXPECT_EQ(calls, (std::vector<unsigned>{kFrame3DBar, kFrame3DViewsBar}));
  EXPECT_EQ(addins(*made->toolBar(0)), 1);
  calls.clear();
  frame->resetToolBars();
  frame->resetToolBars();
  EXPECT_EQ(calls, (std::vector<unsigned>{kFrame3DBar, kFrame3DViewsBar, kFrame3DBar, kFrame3DViewsBar}));
  EXPECT_EQ(addins(*frame->toolBar(0)), 1);
  EXPECT_EQ(addins(*frame->toolBar(1)), 1);
  calls.clear();
  auto xy = std::make_unique<Frame1D>();
  xy->resetToolBars();
  EXPECT_TRUE(calls.empty());
  SetResultsToolBarAddins({});
}

TEST_F(ResultsWindow3d, TheZoomBoxAndThePanesToggle) {
  view->runCommand(cmd3d::kModeProbe);
  view->runCommand(cmd3d::kZoomBox);
  EXPECT_EQ(view->effectiveMode(), 4);
  EXPECT_TRUE(view->commandState(cmd3d::kZoomBox).second);
  EXPECT_FALSE(view->commandState(cmd3d::kModeProbe).second);
  view->runCommand(cmd3d::kZoomBox);
  EXPECT_EQ(view->effectiveMode(), 2);
  view->runCommand(cmd3d::kZoomBox);
  view->runCommand(cmd3d::kZoomIn);
  EXPECT_EQ(view->effectiveMode(), 2);
  // 34003: all panes off, then on again with the first in front.
  ASSERT_TRUE(frame->arePanesVisible());
  view->runCommand(cmd3d::kTogglePanes);
  Pump(2);
  EXPECT_FALSE(frame->arePanesVisible());
  view->runCommand(cmd3d::kTogglePanes);
  Pump(2);
  EXPECT_TRUE(frame->dock(0)->isVisible());
  EXPECT_TRUE(frame->arePanesVisible());
}

TEST_F(ResultsWindow3d, TypedCoordinatesProbeInsideAndOutsideTheBall) {
  view->runCommand(cmd3d::kModeProbe);
  auto& pane = *frame->pane(1);
  Pump(4);
  Type(pane, pane.Grid().FindItemByData(kProbeX), "0");
  Type(pane, pane.Grid().FindItemByData(kProbeY), "0");
  Type(pane, pane.Grid().FindItemByData(kProbeZ), "5");
  const ProbeValues& v = view->probeController().values();
  EXPECT_NEAR(view->probeController().point()[2], 0.005, 1e-9);
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(v.u(), AxisPotential(0.005), 0.03 * 0.25 + 0.01);
  EXPECT_NEAR(v.grad()[2], -50.0, 0.03 * 50);
  EXPECT_NEAR(v.k(), 4.0, 1e-9);
  Type(pane, pane.Grid().FindItemByData(kProbeZ), "30");
  EXPECT_NEAR(v.u(), AxisPotential(0.03), 0.03);
  EXPECT_NEAR(v.k(), 1.0, 1e-9);
  // The pane shows the point in millimetres.
  EXPECT_NEAR(ui::GetPropertyFloat(*pane.Grid().FindItemByData(kProbeZ)), 30.0f, 1e-4f);
}

TEST_F(ResultsWindow3d, TheIntegralPaneGivesTheEnergyOfTheSelectedBall) {
  frame->pane(2)->focusGained();
  ASSERT_EQ(view->mode(), 3);
  view->manager()->selectByName("ball", 0, false);
  Pump(6);
  auto& grid = frame->pane(2)->Grid();
  ASSERT_NE(grid.FindItemByData(35365), nullptr);
  EXPECT_EQ(grid.FindItemByData(35365)->ValueText(), "1");
  // Inside, E = E0 / 2 everywhere: W = eps E^2 V / 2 with eps = 4 eps0.
  const double a = 0.010;
  const double w = 0.5 * 4 * test::kEps0 * 50.0 * 50.0 * 4.0 / 3 * std::numbers::pi * a * a * a;
  ASSERT_NE(grid.FindItemByData(12), nullptr);
  EXPECT_NEAR(ui::GetPropertyFloat(*grid.FindItemByData(12)), w, 0.08 * w);
  // The flux out of the uncharged ball is nought against the flux through one half.
  ASSERT_NE(grid.FindItemByData(5), nullptr);
  const double half = 4 * test::kEps0 * 50.0 * std::numbers::pi * a * a;
  EXPECT_LT(std::abs(ui::GetPropertyFloat(*grid.FindItemByData(5))), 0.1 * half);
  // Deselecting empties the region rows.
  view->runCommand(cmd3d::kDeselectAll);
  Pump(6);
  EXPECT_EQ(grid.FindItemByData(35365), nullptr);
}

TEST_F(ResultsWindow3d, TheXYPlotAndTheTableSampleTheAxis) {
  frame->setPath(std::make_shared<AxisPath>());
  Frame1D* xy = frame->openXYPlot();
  ASSERT_NE(xy, nullptr);
  Pump(10);
  CView1D* plot = xy->view();
  ASSERT_NE(plot->probe(), nullptr);
  ASSERT_EQ(plot->probe()->sampleCount(), 21u);
  // Potential against the distance in millimetres: 0 to 90 mm, about -4.5 V to 4.5 V.
  EXPECT_FLOAT_EQ(static_cast<float>(plot->range().right), 90.0f);
  EXPECT_LT(plot->range().bottom, -4.4);
  EXPECT_GT(plot->range().top, 4.4);
  for (const auto& s : plot->probe()->samples()) EXPECT_NEAR(s.u, AxisPotential(s.z), 0.06) << s.z;
  plot->Invalidate();
  plot->RenderNow();
  Pump(4);
  const QImage picture = plot->grab().toImage();
  Save(picture, "results3d-xy-plot.png");
  // The curve passes the middle of the path at 0 V and ends near the top right.
  auto curve = [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
  auto anyCurve = [](QColor c) { return std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60; };
  const QPoint mid = plot->pixelOf(45.0, 0.0);
  EXPECT_GT(Count(picture, mid, 4, anyCurve), 3) << "curve colour test: " << curve(picture.pixelColor(mid));
  EXPECT_GT(Count(picture, plot->pixelOf(90.0, plot->probe()->samples().back().u), 5, anyCurve), 2);
  EXPECT_EQ(Count(picture, plot->pixelOf(10.0, 4.0), 4, anyCurve), 0);
  // The legend: unticking the potential leaves no curve and the range 0 to 1 with its margin.
  ASSERT_NE(xy->legend(), nullptr);
  plot->toggleLegendItem(0);
  EXPECT_NEAR(plot->range().bottom, -0.1, 1e-6);
  EXPECT_NEAR(plot->range().top, 1.1, 1e-6);
  plot->toggleLegendItem(0);
  // Expanding the field strength's group makes it the plot's quantity: |E| and, ticked, Ez,
  // which on the axis is minus |E|, so the range spans both signs.
  CView1DLegend* legend = xy->legend();
  ASSERT_EQ(legend->topLevelItemCount(), 4);
  legend->topLevelItem(1)->setExpanded(true);
  Pump(2);
  EXPECT_EQ(plot->activeGroup().components.front(), 1);
  EXPECT_TRUE(legend->topLevelItem(1)->isExpanded());
  EXPECT_FALSE(legend->topLevelItem(0)->isExpanded());
  EXPECT_GT(plot->range().top, 100.0);
  EXPECT_GT(plot->range().bottom, 0.0);
  legend->topLevelItem(1)->child(3)->setCheckState(0, Qt::Checked);  // Ez
  Pump(2);
  EXPECT_EQ(plot->activeGroup().mask, (1u << 1) | (1u << 4));
  EXPECT_LT(plot->range().bottom, -100.0);
  const QImage field = plot->grab().toImage();
  Save(field, "results3d-xy-plot-field.png");
  // The ticked components draw their curve's colour after their text, the others nothing;
  // each item's tip names the component in full.
  QTreeWidgetItem* ez = legend->topLevelItem(1)->child(3);
  QTreeWidgetItem* ex = legend->topLevelItem(1)->child(1);
  const std::optional<QColor> ezColour = legend->curveColour(ez);
  ASSERT_TRUE(ezColour.has_value());
  EXPECT_FALSE(legend->curveColour(ex).has_value());
  EXPECT_FALSE(legend->curveColour(legend->topLevelItem(1)).has_value());
  EXPECT_FALSE(ez->toolTip(0).isEmpty());
  legend->resize(240, 300);
  Pump(2);
  const QImage legendPicture = legend->viewport()->grab().toImage();
  Save(legendPicture, "results3d-xy-legend.png");
  auto rowColour = [&](QTreeWidgetItem* item, QColor colour) {
    const QRect row = legend->visualItemRect(item);
    int n = 0;
    for (int x = row.left() + 80; x < legend->viewport()->width() - 8; ++x)
      for (int y = row.center().y() - 1; y <= row.center().y() + 1; ++y)
        if (legendPicture.valid(x, y) && legendPicture.pixelColor(x, y) == colour) ++n;
    return n;
  };
  EXPECT_GT(rowColour(ez, *ezColour), 20);
  EXPECT_EQ(rowColour(ex, *ezColour), 0);
  plot->showComponents(0, 0xffff);
  EXPECT_EQ(plot->activeGroup().components.front(), 0);

  FrameTable* table = frame->openTable();
  ASSERT_NE(table, nullptr);
  Pump(10);
  CViewTable* rows = table->view();
  ASSERT_EQ(rows->GetItemCount(), 21);
  ASSERT_EQ(rows->GetColumnCount(), 14);
  // Distance in millimetres, then x, y, z, then the potential.
  EXPECT_NEAR(rows->GetItemText(20, 0).toDouble(), 90.0, 1e-6);
  EXPECT_NEAR(rows->GetItemText(10, 3).toDouble(), 0.0, 1e-6);
  for (int k = 0; k < 21; ++k) EXPECT_NEAR(rows->GetItemText(k, 4).toDouble(), AxisPotential(-0.045 + 0.0045 * k), 0.06) << k;
  const std::string text = rows->text(TableFormat::kText, true);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 22 * 13);
  const QImage grid = rows->grab().toImage();
  Save(grid, "results3d-table.png");
  EXPECT_GT(grid.width(), 100);
  // Saving writes blanks and 16-character cells.
  const std::string path = std::string(KV_BINARY_DIR) + "/screenshots/results3d-table.txt";
  std::string why;
  ASSERT_TRUE(rows->saveAs(path, &why)) << why;
  std::ifstream in(path);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(first.size(), 14u * 17u - 1 + 1);  // cells, blanks and the CR
  // A pick in the 3D view re-samples both (the rows stay those of the path).
  view->runCommand(cmd3d::kDeselectAll);
  Pump(4);
  EXPECT_EQ(rows->GetItemCount(), 21);
}

TEST_F(ResultsWindow3d, RightDragsSelectWhatTheyTouchOrWhatLiesInside) {
  std::vector<std::pair<int, std::string>> told;
  view->labelSelected = [&](int type, const std::string& name) { told.emplace_back(type, name); };
  auto drag = [&](QPoint from, QPoint to) {
    Send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    Send(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::RightButton);
    Send(view, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    Send(view, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
  };
  const QPoint c = At(-0.02, -0.05, 0.03);
  // To the left: the walls it touches (the front and the back) and the air around them, whose
  // name, the only one of the highest dimension, goes to the model tree.
  drag(c + QPoint(12, -12), c + QPoint(-12, 12));
  const auto faces = view->context()->selectedFaceIds();
  EXPECT_EQ(faces.size(), 2u);
  ASSERT_EQ(view->context()->selectedRegionIds().size(), 1u);
  EXPECT_EQ(view->context()->regions[view->context()->selectedRegionIds()[0]].name, "air");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), (std::pair<int, std::string>{0, "air"}));
  // To the right over the same spot: no wall lies wholly inside; the selection is cleared.
  drag(c + QPoint(-12, -12), c + QPoint(12, 12));
  EXPECT_TRUE(view->context()->selectedFaceIds().empty());
  EXPECT_TRUE(view->context()->selectedRegionIds().empty());
  // A band round the whole box takes every wall and both regions: two region names, so none
  // is reported; the walls named top and bottom make two face names too.
  told.clear();
  drag(QPoint(2, 2), QPoint(view->width() - 3, view->height() - 3));
  EXPECT_EQ(view->context()->selectedRegionIds().size(), 2u);
  EXPECT_GE(view->context()->selectedFaceIds().size(), 6u);
  EXPECT_TRUE(told.empty());
}

TEST_F(ResultsWindow3d, ModelTreeCommandsShowOnlyTheBall) {
  view->treeCommand("ball", 33105);
  Pump(4);
  RegionEntity* air = nullptr;
  for (auto& r : view->context()->regions)
    if (r.name == "air") air = &r;
  ASSERT_NE(air, nullptr);
  EXPECT_FALSE(air->shown);
  ASSERT_EQ(view->context()->selectedRegionIds().size(), 1u);
  const QImage image = Picture("results3d-ball-only.png");
  // The walls are gone; the ball shows its potential, near 0 V against the range of +-5 V.
  EXPECT_EQ(Count(image, At(0.0, -0.05, 0.042), 4, Reddish), 0);
  EXPECT_GT(Count(image, At(0.0, -0.01, 0.0), 3, Greenish), 20);
  // The selection the tree sends is taken; its echo of a selection made here is not.
  view->treeSelection("top", 1);
  EXPECT_EQ(view->context()->selectedFaceIds().size(), 0u) << "the top wall is hidden with the air";
  view->treeCommand("air", 33106);
  EXPECT_TRUE(air->shown);
  view->treeSelection("top", 1);
  EXPECT_EQ(view->context()->selectedFaceIds().size(), 1u);
  view->labelSelected = [&](int, const std::string& name) { view->treeSelection(name, 0); };
  view->notifyLabelSelected(3, "ball");
  EXPECT_EQ(view->context()->selectedFaceIds().size(), 1u);
  view->treeCommand("air", 33104);
  EXPECT_FALSE(air->shown);
}

TEST_F(ResultsWindow3d, TheRowsDialogCouplesTheCountAndTheStepAndRefusesABadCount) {
  frame->setPath(std::make_shared<AxisPath>());
  FrameTable* table = frame->openTable();
  Pump(6);
  CViewTable* rows = table->view();
  ASSERT_EQ(rows->GetItemCount(), 21);
  ASSERT_TRUE(table->runCommand(cmdpath::kRows));
  RowsDialog* dialog = rows->findChild<RowsDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The axis is 90 mm long: 21 rows every 4.5 mm.
  EXPECT_EQ(dialog->countEdit()->text(), "21");
  EXPECT_EQ(dialog->stepEdit()->text(), "4.5");
  auto type = [](QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
    Pump(2);
  };
  type(dialog->countEdit(), "1");
  EXPECT_FALSE(dialog->error()->text().isEmpty());
  EXPECT_FALSE(dialog->apply()) << "a single row is refused";
  EXPECT_EQ(dialog->countEdit()->text(), "1") << "the typed text stays";
  EXPECT_EQ(rows->GetItemCount(), 21);
  Save(dialog->grab().toImage(), "results3d-rows-dialog-refused.png");
  type(dialog->countEdit(), "31");
  EXPECT_EQ(dialog->stepEdit()->text(), "3");
  EXPECT_TRUE(dialog->error()->text().isEmpty());
  dialog->ok()->click();
  Pump(4);
  EXPECT_EQ(rows->GetItemCount(), 31);
  EXPECT_EQ(rows->sampling().count, 31u);
  EXPECT_EQ(rows->sampling().step, 0.0);
  // A step longer than the path: two rows, stored as a step in metres.
  ASSERT_TRUE(table->runCommand(cmdpath::kRows));
  type(dialog->stepEdit(), "200");
  EXPECT_EQ(dialog->countEdit()->text(), "2");
  dialog->ok()->click();
  Pump(4);
  EXPECT_EQ(rows->sampling().count, 0u);
  EXPECT_NEAR(rows->sampling().step, 0.2, 1e-12);
  EXPECT_EQ(rows->GetItemCount(), 2);
}

TEST_F(ResultsWindow3d, WithoutAPathTheXYPlotFollowsTheSelectedEdges) {
  Frame1D* xy = frame->openXYPlot();
  Pump(6);
  PathProbe* probe = xy->view()->probe();
  ASSERT_NE(probe, nullptr);
  EXPECT_FALSE(probe->liesOnPlane());
  EXPECT_EQ(probe->sampleCount(), 0u);
  // The box's upright edge at x = y = -50 mm, selected in the view: the plot samples its nodes.
  PlotContext& c = *view->context();
  EdgeEntity* upright = nullptr;
  for (auto& e : c.edges) {
    vtkDataSet* d = e.data();
    bool all = d && d->GetNumberOfPoints() > 0;
    for (vtkIdType i = 0; all && i < d->GetNumberOfPoints(); ++i)
      all = std::abs(d->GetPoint(i)[0] + 0.05) < 1e-9 && std::abs(d->GetPoint(i)[1] + 0.05) < 1e-9;
    if (all) upright = &e;
  }
  ASSERT_NE(upright, nullptr);
  upright->select(c, true);
  view->notifyChanged();
  Pump(4);
  EXPECT_EQ(probe->sampleCount(), probe->nodeCount());
  EXPECT_GT(probe->sampleCount(), 2u);
  EXPECT_NEAR(probe->pathLength(), 0.1, 1e-9);
  EXPECT_LT(probe->samples().front().u, probe->samples().back().u);
}

TEST_F(ResultsWindow3d, TheTableCopiesItsRowsAndTheFramesPassTheirSource) {
  frame->setPath(std::make_shared<AxisPath>());
  FrameTable* table = frame->openTable();
  Pump(6);
  CViewTable* rows = table->view();
  ASSERT_EQ(rows->GetItemCount(), 21);
  // Copy with no row selected: the header alone; select all: every row.
  ASSERT_TRUE(table->runCommand(cmdpath::kCopy));
  Pump(2);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text().count("\n"), 1);
  ASSERT_TRUE(table->runCommand(cmdpath::kSelectAll));
  ASSERT_TRUE(table->runCommand(cmdpath::kCopy));
  Pump(2);
  data = QApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text().count("\n"), 22);
  const QByteArray csv = data->data(QString::fromStdString(gui::MimeTypeForFormatName("Csv")));
  EXPECT_EQ(csv.count(';'), 22 * 13);
  // Dragged out, the selected rows carry the same data.
  EXPECT_TRUE(rows->dragEnabled());
  std::unique_ptr<QMimeData> dragged(rows->rowsData());
  EXPECT_EQ(dragged->text(), data->text());
  EXPECT_EQ(dragged->data(QString::fromStdString(gui::MimeTypeForFormatName("Csv"))), csv);
  // The table's XY plot command opens the frame's plot on the same path.
  ASSERT_TRUE(table->runCommand(cmd3d::kXYPlot));
  ASSERT_NE(frame->xyPlot(), nullptr);
  EXPECT_EQ(frame->xyPlot()->view()->probe()->sampleCount(), 21u);
  EXPECT_TRUE(frame->xyPlot()->runCommand(cmdpath::kLegend));
  EXPECT_EQ(frame->xyPlot()->legend(), nullptr);
  EXPECT_TRUE(frame->xyPlot()->runCommand(cmdpath::kLegend));
  EXPECT_NE(frame->xyPlot()->legend(), nullptr);
  EXPECT_TRUE(frame->xyPlot()->runCommand(cmd3d::kTable));
  EXPECT_EQ(frame->table(), table);

  // The columns dialog: untick all, tick the distance and the potential, names on, symbols off.
  ASSERT_TRUE(table->runCommand(cmdpath::kColumns));
  Pump(4);
  ColumnsDialog* dialog = table->findChild<ColumnsDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->list()->count(), 14);
  dialog->untickAll()->click();
  for (int i = 0; i < dialog->list()->count(); ++i) EXPECT_EQ(dialog->list()->item(i)->checkState(), Qt::Unchecked);
  dialog->list()->item(0)->setCheckState(Qt::Checked);  // distance
  dialog->list()->item(4)->setCheckState(Qt::Checked);  // potential
  dialog->showName()->setChecked(true);
  dialog->showSymbol()->setChecked(false);
  dialog->ok()->click();
  Pump(4);
  ASSERT_EQ(rows->GetColumnCount(), 2);
  ASSERT_EQ(rows->GetItemCount(), 21);
  EXPECT_EQ(rows->columns()[1].component, 0);
  EXPECT_EQ(rows->columns()[1].title, FieldInfo(0, 1).name(0, true) + " (V)");
  EXPECT_NEAR(rows->GetItemText(20, 1).toDouble(), AxisPotential(0.045), 0.06);
  const QImage narrow = rows->grab().toImage();
  Save(narrow, "results3d-table-two-columns.png");
  // Unticking every column leaves the rows without cells.
  table->runCommand(cmdpath::kColumns);
  Pump(2);
  dialog->untickAll()->click();
  dialog->ok()->click();
  Pump(2);
  EXPECT_EQ(rows->GetColumnCount(), 0);
  EXPECT_EQ(rows->GetItemCount(), 21);
}

}  // namespace
}  // namespace kv::plot3d
