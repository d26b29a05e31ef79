// The 3D results window in the desktop on a real display (Xvfb): the concentric spheres solved
// by the batch program, their problem opened in the desktop and analysed; the results frame
// opens among the desktop's windows on the model meshed again from its file, with the colour
// map of the potential, and the probe pane gives the exact potential between the spheres.

#include "shell/tests/problem3d_files.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QPointer>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "app/desktop/tests/gl/workflow_driver.h"
#include "platform/gui/property_grid.h"
#include "model/document/model_lifecycle.h"
#include "platform/doc/doc_template.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/plane_view.h"
#include "plot3d/gui/results_windows.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_tree_view.h"
#include "problem/steps/results_openers.h"
#include "ui/gui/panes/properties_pane.h"
#include "view3d/visual/scene_export.h"
#include "platform/gui/testing/grid_typing.h"

namespace kv::desktop {
namespace {

using testing::DisplayDesktopTest;
using testing::Pump;

class DesktopResults3dWindowTest : public DisplayDesktopTest {};

using kv::test3d::kInner;
using kv::test3d::kOuter;
constexpr double kSpacing = 0.0013;  // at the inner sphere; three times that at the outer one

// The exact potential between a = 10 mm at 1 V and b = 30 mm at 0 V.
double SpheresPotential(double r) { return (1 / r - 1 / kOuter) / (1 / kInner - 1 / kOuter); }
// What linear elements of the coarsest spacing may miss there, h^2 U''/8, beside the nodal
// error of the solve.
double SpheresTolerance(double r) {
  const double h = 3 * kSpacing;
  return 0.005 + h * h / 8 * 2 / (r * r * r * (1 / kInner - 1 / kOuter));
}

int Count(const QImage& image, QPoint c, int r, const std::function<bool(QColor)>& test) {
  int n = 0;
  for (int y = c.y() - r; y <= c.y() + r; ++y)
    for (int x = c.x() - r; x <= c.x() + r; ++x)
      if (image.valid(x, y) && test(image.pixelColor(x, y))) ++n;
  return n;
}
bool Reddish(QColor c) { return c.red() > c.blue() + 80 && c.red() > 150; }
bool Bluish(QColor c) { return c.blue() > c.red() + 80 && c.blue() > 150; }

// Types a text into a pane item's editor with key events and presses Enter.
void Type(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem* item, const QString& text) {
  ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), item, text));
  Pump(20);
}

TEST_F(DesktopResults3dWindowTest, TheSpheresSolvedInBatchOpenByAnalyseWithTheirColourMapAndProbe) {
  kv::test::TempFolder files;
  kv::test3d::WriteSpheresModel((files / "spheres.m3d").string(), kSpacing);
  kv::test3d::WriteProblem(files, "spheres.m3d");
  const kv::test3d::Child run = kv::test3d::RunProgram(files, {"-batch", (files / "p.pbm").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(std::filesystem::exists(files / "p.res"));

  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {1100, 800}));
  CMainFrame& main = Main();
  ASSERT_NE(app->OpenDocumentFile(files / "p.pbm", false), nullptr);
  Pump(20);
  CProblemDoc* problem = nullptr;
  for (CProblemDoc* d : app->GetProblemDocuments()) problem = d;
  ASSERT_NE(problem, nullptr);
  EXPECT_FALSE(problem->Has3DSolution());
  // Before Analyse nothing is found, activated or closed; another document has no such window.
  EXPECT_EQ(kv::plot3d::ActivateFrame3D(*problem), nullptr);
  kv::plot3d::CloseFrame3D(*problem);
  EXPECT_EQ(kv::plot3d::FindView3D(nullptr), nullptr);
  EXPECT_TRUE(main.Children().empty());

  // Analyse, as the problem's menu sends it: the results file is read, the model meshed again
  // and the frame opens as a child window of the desktop.
  testing::MessageBoxWatcher boxes;
  QAction* analyse = testing::MenuAction(*main.menuBar(), ProblemCommands::kAnalyse);
  if (analyse != nullptr && analyse->isEnabled()) analyse->trigger();
  else problem->OnCmdMsg(ProblemCommands::kAnalyse, kv::doc::kCommandCode, nullptr, nullptr);
  Pump(40);
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
  ASSERT_TRUE(problem->Has3DSolution());
  ASSERT_NE(problem->Get3DModel(), nullptr);
  kv::plot3d::Frame3D* frame = kv::plot3d::FindFrame3D(problem);
  ASSERT_NE(frame, nullptr);
  bool inDesktop = false;
  for (kv::gui::ChildFrameWindow* child : main.Children()) inDesktop = inDesktop || child == frame;
  EXPECT_TRUE(inDesktop) << "the results frame is one of the desktop's child windows";
  EXPECT_TRUE(frame->windowTitle().contains(QString::fromStdString(problem->GetTitle())))
      << frame->windowTitle().toStdString();
  kv::plot3d::CView3D* view = frame->view();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->manager(), nullptr);
  EXPECT_TRUE(view->manager()->isShown(kv::plot3d::kColorMap));
  EXPECT_EQ(view->GetDocument(), problem);

  // Analyse again activates the same window without building its pictures again.
  const kv::plot3d::PlotContext* context = view->context();
  problem->OnCmdMsg(ProblemCommands::kAnalyse, kv::doc::kCommandCode, nullptr, nullptr);
  Pump(10);
  EXPECT_EQ(kv::plot3d::FindFrame3D(problem), frame);
  EXPECT_EQ(view->context(), context);
  int frames = 0;
  for (kv::doc::View* v : problem->Views()) frames += dynamic_cast<kv::plot3d::CView3D*>(v) != nullptr ? 1 : 0;
  EXPECT_EQ(frames, 1);

  // From the front: the outer sphere at 0 V fills the middle in the low colour.
  view->runCommand(kv::plot3d::cmd3d::kViewFirst + 1);
  Pump(10);
  auto at = [&](double x, double y, double z) {
    const auto d = view->canvas()->worldToDisplay(x, y, z);
    return QPoint(d[0], view->height() - 1 - d[1]);
  };
  auto picture = [&](const char* name) {
    view->canvas()->render();
    Pump(5);
    QImage image = kv::visual::GrabPicture(view->renderWindow());
    QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
    image.save(QString(KV_BINARY_DIR) + "/screenshots/" + name);
    return image;
  };
  const QImage outside = picture("desktop-results3d-spheres.png");
  ASSERT_FALSE(outside.isNull());
  EXPECT_GT(Count(outside, at(0, -0.03, 0), 4, Bluish), 60);
  EXPECT_GT(Count(outside, at(0.02, -0.03, 0.01), 4, Bluish), 60);
  EXPECT_EQ(Count(outside, QPoint(5, view->height() / 2), 3, [](QColor c) { return Reddish(c) || Bluish(c); }), 0);
  // The near plane of the camera through the outer sphere: the inner sphere at 1 V in the
  // high colour, the inside of the outer sphere around it in the low one.
  vtkCamera* camera = view->canvas()->renderer()->GetActiveCamera();
  const double distance = camera->GetDistance();
  camera->SetClippingRange(distance - 0.02, distance + 0.05);
  const QImage inside = picture("desktop-results3d-spheres-inside.png");
  EXPECT_GT(Count(inside, at(0, 0, 0), 4, Reddish), 60);
  EXPECT_GT(Count(inside, at(0.004, 0, 0.004), 4, Reddish), 60);
  EXPECT_GT(Count(inside, at(0.022, 0, 0.0), 4, Bluish), 60);

  // The probe pane: typed points between the spheres, in the problem's millimetres, give the
  // exact potential within the interpolation error of the mesh.
  frame->pane(1)->focusGained();
  ASSERT_EQ(view->mode(), 2);
  Pump(10);
  kv::ui::CPropertiesPane& pane = *frame->pane(1);
  for (const auto& [x, z] : {std::pair{"20", "0"}, std::pair{"0", "15"}, std::pair{"-17", "-17"}}) {
    SCOPED_TRACE(std::string(x) + ", " + z);
    Type(pane, pane.Grid().FindItemByData(kv::plot3d::kProbeX), x);
    Type(pane, pane.Grid().FindItemByData(kv::plot3d::kProbeY), "0");
    Type(pane, pane.Grid().FindItemByData(kv::plot3d::kProbeZ), z);
    const kv::plot3d::Point3& p = view->probeController().point();
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    EXPECT_NEAR(p[0], std::atof(x) * 1e-3, 1e-6);
    EXPECT_NEAR(p[2], std::atof(z) * 1e-3, 1e-6);
    ASSERT_FALSE(view->probeController().values().empty());
    EXPECT_NEAR(view->probeController().values().u(), SpheresPotential(r), SpheresTolerance(r));
    // The relative permittivity of the air, from the problem's data in F/m.
    EXPECT_NEAR(view->probeController().values().k(), 1.0, 1e-6);
  }
  const QImage probed = picture("desktop-results3d-probe.png");
  EXPECT_FALSE(probed.isNull());
  frame->grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-frame.png");
  {
    // Each typed row's editor went when its Enter was pressed: none is left in the pane, and
    // the coordinate rows show their names and values on plain ground, with no edit box over
    // the free part of either cell.
    kv::gui::PropertyGridCtrl& grid = pane.Grid();
    for (QLineEdit* edit : grid.findChildren<QLineEdit*>())
      EXPECT_FALSE(edit->isVisible()) << "an editor left showing \"" << edit->text().toStdString() << "\"";
    const QImage shown = grid.viewport()->grab().toImage();
    const QHeaderView* header = grid.header();
    const int nameRight = header->sectionViewportPosition(0) + header->sectionSize(0);
    const auto plain = [&](QRect area) {
      const QColor ground = shown.pixelColor(area.topLeft());
      int off = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QColor c = shown.pixelColor(x, y);
          off += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                             std::abs(c.blue() - ground.blue()) > 60 ? 1 : 0;
        }
      return off;
    };
    for (std::uint32_t id : {kv::plot3d::kProbeX, kv::plot3d::kProbeY, kv::plot3d::kProbeZ}) {
      SCOPED_TRACE(id);
      QTreeWidgetItem* row = grid.RowOf(grid.FindItemByData(id));
      ASSERT_NE(row, nullptr);
      // The row's whole height; its name cell starts after the indentation (the left of the
      // row's rectangle), its value cell at the name column's right.
      const QRect r = grid.visualItemRect(row);
      const QFontMetrics metrics(grid.font());
      const int nameText = r.left() + metrics.horizontalAdvance(row->text(0)) + 4;
      ASSERT_LT(nameText, nameRight - 24);
      EXPECT_EQ(plain(QRect(QPoint(nameText, r.top()), QPoint(nameRight - 4, r.bottom()))), 0) << "the name cell";
      const int valueText = nameRight + metrics.horizontalAdvance(row->text(1)) + 8;
      ASSERT_LT(valueText, shown.width() - 24);
      EXPECT_EQ(plain(QRect(QPoint(valueText, r.top()), QPoint(shown.width() - 4, r.bottom()))), 0) << "the value cell";
    }
  }
  main.grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-main.png");

  // The problem tree and the view share the selection: a face label chosen in the tree is
  // selected in the view, a face clicked in the view selects its label in the tree.
  kv::plot3d::CView3D* shown = view;
  ProblemGui::CProblemTreeView* tree = nullptr;
  for (kv::doc::View* v : problem->Views())
    if (auto* t = dynamic_cast<ProblemGui::CProblemTreeView*>(v)) tree = t;
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* high = nullptr;
  for (QTreeWidgetItem* item : tree->findItems("high", Qt::MatchExactly | Qt::MatchRecursive))
    if (item->parent() && item->parent()->text(0).startsWith("Faces")) high = item;
  ASSERT_NE(high, nullptr);
  tree->setCurrentItem(high);
  Pump(10);
  auto selectedFaceNames = [&] {
    std::vector<std::string> names;
    for (std::uint64_t f : shown->context()->selectedFaceIds()) names.push_back(shown->context()->faces[f].name);
    return names;
  };
  EXPECT_EQ(selectedFaceNames(), std::vector<std::string>{"high"});
  frame->pane(0)->focusGained();
  ASSERT_EQ(view->mode(), 0);
  view->runCommand(kv::plot3d::cmd3d::kFit);
  Pump(5);
  const QPoint front = at(0.005, -0.029, 0.005);
  for (auto [type, button, buttons] : {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons()},
                                       std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
                                       std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons()}}) {
    QMouseEvent e(type, QPointF(front), QPointF(view->mapToGlobal(front)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    Pump(5);
  }
  EXPECT_EQ(selectedFaceNames(), std::vector<std::string>{"low"});
  ASSERT_NE(tree->SelectedNode(), nullptr);
  EXPECT_EQ(tree->SelectedNode()->text, "low");
  EXPECT_EQ(tree->SelectedNode()->list, 1) << "in the list of faces";
  EXPECT_EQ(selectedFaceNames(), std::vector<std::string>{"low"}) << "the tree's echo changes nothing";

  // The tree's commands on the region label reach the view: hide it, show it again.
  QTreeWidgetItem* air = nullptr;
  for (QTreeWidgetItem* item : tree->findItems("air", Qt::MatchExactly | Qt::MatchRecursive))
    if (item->parent() && tree->NodeOf(item) && tree->NodeOf(item)->list == 0) air = item;
  ASSERT_NE(air, nullptr);
  tree->setCurrentItem(air);
  Pump(5);
  bool offered = false;
  for (const auto& [id, label] : tree->MenuEntries()) offered = offered || id == ProblemGui::CProblemTreeView::kHideInResults;
  EXPECT_TRUE(offered);
  auto airShown = [&] {
    for (const auto& r : shown->context()->regions)
      if (r.name == "air") return r.shown;
    return false;
  };
  ASSERT_TRUE(airShown());
  ASSERT_TRUE(tree->OnCmdMsg(ProblemGui::CProblemTreeView::kHideInResults, 0, nullptr, nullptr));
  EXPECT_FALSE(airShown());
  ASSERT_TRUE(tree->OnCmdMsg(ProblemGui::CProblemTreeView::kShowInResults, 0, nullptr, nullptr));
  EXPECT_TRUE(airShown());

  // The XY plot and the table join the desktop's windows; they go with the 3D results frame.
  kv::plot3d::Frame1D* xy = frame->openXYPlot();
  kv::plot3d::FrameTable* table = frame->openTable();
  Pump(10);
  bool xyShown = false, tableShown = false;
  for (kv::gui::ChildFrameWindow* child : main.Children()) {
    xyShown = xyShown || child == xy;
    tableShown = tableShown || child == table;
  }
  EXPECT_TRUE(xyShown);
  EXPECT_TRUE(tableShown);
  EXPECT_EQ(frame->openXYPlot(), xy) << "one XY plot per results window";
  main.grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-table.png");

  // A new solve closes the window first.
  kv::post::GetResultsOpeners().close3DResultsFrame(*problem);
  Pump(20);
  EXPECT_EQ(kv::plot3d::FindFrame3D(problem), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Pump(10);
  EXPECT_EQ(main.Children().size(), 0u) << "the XY plot and the table closed with it";
}

// The radius along x from 11 mm to 29 mm through the gap.
class RadialPath final : public kv::plot3d::ContourSource {
public:
  std::vector<kv::plot3d::Point3> contourPoints() const override { return {{0.011, 0, 0}, {0.029, 0, 0}}; }
};

TEST_F(DesktopResults3dWindowTest, FromTheCommandLineThePlaneWindowTheXYPlotAndTheTableOpenAmongTheDesktopsWindows) {
  kv::test::TempFolder files;
  kv::test3d::WriteSpheresModel((files / "spheres.m3d").string(), kSpacing);
  kv::test3d::WriteProblem(files, "spheres.m3d");
  const kv::test3d::Child run = kv::test3d::RunProgram(files, {"-batch", (files / "p.pbm").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // The solved problem named on the command line, then Analyse from the menu.
  ASSERT_NO_FATAL_FAILURE(StartDesktop({(files / "p.pbm").string()}, {1200, 900}));
  CMainFrame& main = Main();
  CProblemDoc* problem = nullptr;
  for (CProblemDoc* d : app->GetProblemDocuments()) problem = d;
  ASSERT_NE(problem, nullptr);
  testing::MessageBoxWatcher boxes;
  QAction* analyse = testing::MenuAction(*main.menuBar(), ProblemCommands::kAnalyse);
  if (analyse != nullptr && analyse->isEnabled()) analyse->trigger();
  else problem->OnCmdMsg(ProblemCommands::kAnalyse, kv::doc::kCommandCode, nullptr, nullptr);
  Pump(40);
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
  kv::plot3d::Frame3D* frame = kv::plot3d::FindFrame3D(problem);
  ASSERT_NE(frame, nullptr);
  kv::plot3d::CView3D* view = frame->view();
  ASSERT_NE(view->manager(), nullptr);
  auto isChild = [&](const kv::gui::ChildFrameWindow* w) {
    for (kv::gui::ChildFrameWindow* child : main.Children())
      if (child == w) return true;
    return false;
  };
  // The frame's tool bars from the resource table; the desktop's idle pass keeps their states.
  kv::gui::ToolBarEx* bar = frame->toolBar(0);
  ASSERT_NE(bar, nullptr);
  main.OnIdleUpdateCmdUI();
  EXPECT_TRUE(bar->FindAction(kv::plot3d::cmd3d::kToggleFirst + kv::plot3d::kColorMap)->isChecked());
  EXPECT_FALSE(bar->FindAction(kv::plot3d::cmd3d::kPlaneView)->isEnabled()) << "no cut plane yet";
  EXPECT_EQ(main.OnResetToolBar(kv::plot3d::kFrame3DBar), 0);
  EXPECT_EQ(main.OnResetToolBar(kv::plot3d::kFrame2DBar), 0);

  // The cut plane through the centre and its plane window, both from the tool bar.
  bar->FindAction(kv::plot3d::cmd3d::kToggleLast)->trigger();
  Pump(10);
  ASSERT_TRUE(view->manager()->isShown(kv::plot3d::kCutplane));
  frame->toolBar(1)->FindAction(kv::plot3d::cmd3d::kPlaneAcrossZ)->trigger();  // the plane z = 0
  Pump(5);
  main.OnIdleUpdateCmdUI();
  ASSERT_TRUE(bar->FindAction(kv::plot3d::cmd3d::kPlaneView)->isEnabled());
  bar->FindAction(kv::plot3d::cmd3d::kPlaneView)->trigger();
  Pump(20);
  kv::plot3d::Frame2D* plane = nullptr;
  for (kv::doc::View* v : problem->Views())
    if (auto* p = dynamic_cast<kv::plot3d::CView2D*>(v)) plane = p->frame();
  ASSERT_NE(plane, nullptr) << "the plane window is a view of the problem, made by its template";
  EXPECT_TRUE(isChild(plane));
  // Titled as the 3D results with its window number among the problem's windows.
  EXPECT_TRUE(plane->windowTitle().startsWith("3D results p.pbm:")) << plane->windowTitle().toStdString();
  EXPECT_NE(plane->windowTitle(), frame->windowTitle());
  EXPECT_TRUE(view->commandState(kv::plot3d::cmd3d::kPlaneView).second);
  kv::plot3d::CView2D* planeView = plane->view();
  ASSERT_NE(planeView, nullptr);
  ASSERT_NE(planeView->layers(), nullptr);
  Pump(10);
  EXPECT_EQ(planeView->mode(), 0) << "opened in the select mode";
  EXPECT_TRUE(plane->dock(0)->isVisible()) << "the layers pane in front";
  planeView->canvas()->render();
  Pump(5);
  const QImage section = kv::visual::GrabPicture(planeView->renderWindow());
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  section.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-plane.png");
  ASSERT_FALSE(section.isNull());
  auto planeAt = [&](double x, double y) {
    const auto d = planeView->canvas()->worldToDisplay(x, y, 0);
    return QPoint(d[0], planeView->height() - 1 - d[1]);
  };
  // The annulus between the spheres: near 1 V by the inner sphere, near 0 V by the outer one;
  // inside the inner sphere and outside the outer one no field colours.
  auto coloured = [](QColor c) { return Reddish(c) || Bluish(c) || (c.green() > c.red() + 60 && c.green() > c.blue() + 60); };
  EXPECT_GT(Count(section, planeAt(0.0115, 0), 2, Reddish), 8);
  EXPECT_GT(Count(section, planeAt(0, -0.0115), 2, Reddish), 8);
  EXPECT_GT(Count(section, planeAt(0.028, 0), 2, Bluish), 8);
  EXPECT_GT(Count(section, planeAt(-0.02, 0.019), 2, Bluish), 8);
  EXPECT_EQ(Count(section, planeAt(0, 0), 3, coloured), 0);
  EXPECT_EQ(Count(section, planeAt(0.034, 0.034), 3, coloured), 0);

  // The XY plot and the table along a radius, from the 3D frame's tool bar.
  frame->setPath(std::make_shared<RadialPath>());
  bar->FindAction(kv::plot3d::cmd3d::kXYPlot)->trigger();
  Pump(20);
  kv::plot3d::Frame1D* xy = frame->xyPlot();
  // Opening it hands the focus on through the plane window's hidden panes; the plane view keeps
  // its mode.
  EXPECT_EQ(planeView->mode(), 0);
  ASSERT_NE(xy, nullptr);
  EXPECT_TRUE(isChild(xy));
  // Made by the problem's template of XY plots: a view of the problem, found as its window.
  kv::plot3d::CView1D* plot = xy->view();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->GetDocument(), problem);
  EXPECT_EQ(kv::plot3d::FindResultView(problem, kv::plot3d::kFrame1DTemplateId), plot);
  EXPECT_EQ(kv::plot3d::FindResultFrame(problem, kv::plot3d::kFrame2DTemplateId), plane);
  EXPECT_EQ(kv::plot3d::FindResultView(problem, kv::plot3d::kFrameTableTemplateId), nullptr);
  EXPECT_EQ(kv::plot3d::FindResultView(problem, 128), nullptr);
  EXPECT_TRUE(xy->windowTitle().startsWith("XY plot")) << xy->windowTitle().toStdString();
  ASSERT_NE(plot->probe(), nullptr);
  ASSERT_GT(plot->probe()->sampleCount(), 10u);
  for (const auto& sample : plot->probe()->samples())
    EXPECT_NEAR(sample.u, SpheresPotential(sample.x), SpheresTolerance(sample.x)) << sample.x;
  plot->Invalidate();
  plot->RenderNow();
  Pump(5);
  const QImage curve = plot->grab().toImage();
  curve.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-xy-plot.png");
  auto anyCurve = [](QColor c) { return std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60; };
  // The potential falls from about 0.86 V at 11 mm to about 0.02 V at 29 mm (distance 0 to 18 mm).
  const double first = plot->probe()->samples().front().u, last = plot->probe()->samples().back().u;
  EXPECT_GT(Count(curve, plot->pixelOf(9.0, plot->probe()->samples()[plot->probe()->sampleCount() / 2].u), 4, anyCurve), 2);
  EXPECT_GT(Count(curve, plot->pixelOf(0.0, first), 4, anyCurve), 1);
  EXPECT_GT(Count(curve, plot->pixelOf(18.0, last), 4, anyCurve), 1);
  EXPECT_EQ(Count(curve, plot->pixelOf(15.0, first), 3, anyCurve), 0) << "nothing high at the far end";

  xy->toolBar()->FindAction(kv::plot3d::cmd3d::kTable)->trigger();
  Pump(20);
  kv::plot3d::FrameTable* table = frame->table();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(isChild(table));
  kv::plot3d::CViewTable* rows = table->view();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->GetDocument(), problem);
  EXPECT_EQ(kv::plot3d::FindResultFrame(problem, kv::plot3d::kFrameTableTemplateId), table);
  // The 3D frame's table command again: the same window, activated.
  bar->FindAction(kv::plot3d::cmd3d::kTable)->trigger();
  Pump(5);
  EXPECT_EQ(frame->table(), table);
  EXPECT_EQ(main.ActiveChild(), table);
  int tables = 0;
  for (kv::doc::View* v : problem->Views()) tables += dynamic_cast<kv::plot3d::CViewTable*>(v) != nullptr ? 1 : 0;
  EXPECT_EQ(tables, 1);
  ASSERT_EQ(rows->GetItemCount(), static_cast<int>(plot->probe()->sampleCount()));
  int potential = -1;
  for (std::size_t c = 0; c < rows->columns().size(); ++c)
    if (rows->columns()[c].component == 0) potential = static_cast<int>(c);
  ASSERT_GE(potential, 0);
  for (int r = 0; r < rows->GetItemCount(); ++r) {
    const auto& sample = plot->probe()->samples()[static_cast<std::size_t>(r)];
    EXPECT_NEAR(rows->GetItemText(r, potential).toDouble(), SpheresPotential(sample.x), SpheresTolerance(sample.x) + 1e-3) << r;
  }
  const QImage listed = rows->grab().toImage();
  listed.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-table-rows.png");
  // Text is drawn in the cells: dark pixels in the first row, the header above it.
  int dark = 0;
  for (int y = 0; y < listed.height() / 3; ++y)
    for (int x = 0; x < listed.width(); ++x) dark += listed.pixelColor(x, y).lightness() < 90 ? 1 : 0;
  EXPECT_GT(dark, 50);
  main.grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-results3d-windows.png");
  EXPECT_EQ(planeView->mode(), 0);
  EXPECT_EQ(view->mode(), 0);

  // The XY plot closed by the user and asked for again at once: a new window of the problem.
  xy->close();
  bar->FindAction(kv::plot3d::cmd3d::kXYPlot)->trigger();
  Pump(10);
  ASSERT_NE(frame->xyPlot(), nullptr);
  ASSERT_NE(frame->xyPlot()->view(), nullptr);
  EXPECT_EQ(kv::plot3d::FindResultView(problem, kv::plot3d::kFrame1DTemplateId), frame->xyPlot()->view());
  EXPECT_GT(frame->xyPlot()->view()->probe()->sampleCount(), 10u);

  // The table's way back to the 3D results; the plane window closed by its template's lookup;
  // closing the 3D results closes the others.
  table->toolBar()->FindAction(kv::plot3d::cmdpath::kSource)->trigger();
  Pump(5);
  EXPECT_EQ(main.ActiveChild(), frame);
  EXPECT_EQ(kv::plot3d::ActivateResultFrame(problem, kv::plot3d::kFrame3DTemplateId), frame);
  kv::plot3d::CloseResultFrame(problem, kv::plot3d::kFrame2DTemplateId);
  Pump(10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Pump(5);
  EXPECT_EQ(kv::plot3d::FindResultView(problem, kv::plot3d::kFrame2DTemplateId), nullptr);
  EXPECT_FALSE(view->isPlaneViewOpen());
  kv::post::GetResultsOpeners().close3DResultsFrame(*problem);
  Pump(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Pump(10);
  EXPECT_EQ(main.Children().size(), 0u);
}

TEST_F(DesktopResults3dWindowTest, AModelOpenInItsWindowIsFoundByItsPathAndItsFrameRebuiltInPlace) {
  kv::test::TempFolder files;
  const std::string path = (files / "spheres.m3d").string();
  kv::test3d::WriteSpheresModel(path, kSpacing);
  ASSERT_NO_FATAL_FAILURE(StartDesktop({path}, {1100, 800}));
  CMainFrame& main = Main();
  ASSERT_EQ(main.Children().size(), 1u);
  kv::gui::ChildFrameWindow* window = main.Children().front();
  kv::doc::Document* model = window->GetActiveDocument();
  ASSERT_NE(model, nullptr);

  // Found by the path its 3D model was read from, byte for byte.
  EXPECT_EQ(kv::plot3d::FindModelDocumentByPath(path), model);
  kv::doc::View* view3d = kv::plot3d::FindModelView3dByPath(path);
  ASSERT_NE(view3d, nullptr);
  EXPECT_EQ(view3d->GetDocument(), model);
  const std::string upper = (files / "SPHERES.m3d").string();
  std::filesystem::copy_file(path, upper);
  EXPECT_EQ(kv::plot3d::FindModelDocumentByPath(upper), nullptr) << "another file by letter case";
  EXPECT_EQ(kv::plot3d::FindModelDocumentByPath(""), nullptr);

  // Rebuilt with its template: the new frame takes the old one's place and state, the model
  // stays open with the new frame's view alone.
  kv::doc::DocTemplate* docTemplate = model->GetDocTemplate();
  ASSERT_NE(docTemplate, nullptr);
  auto only = [&] {
    EXPECT_EQ(main.Children().size(), 1u);
    return main.Children().empty() ? nullptr : main.Children().front();
  };
  ASSERT_NE(window->SubWindow(), nullptr);
  window->SubWindow()->showNormal();
  window->SubWindow()->setGeometry(30, 20, 600, 420);
  Pump(5);
  kv::doc::Frame* rebuilt = kv::plot3d::RebuildFrameInPlace(*window, *docTemplate);
  Pump(10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Pump(5);
  ASSERT_NE(rebuilt, nullptr);
  kv::gui::ChildFrameWindow* normal = only();
  ASSERT_EQ(normal, rebuilt);
  ASSERT_NE(normal->SubWindow(), nullptr);
  EXPECT_FALSE(normal->SubWindow()->isMaximized());
  EXPECT_FALSE(normal->SubWindow()->isMinimized());
  EXPECT_EQ(normal->SubWindow()->geometry(), QRect(30, 20, 600, 420));
  EXPECT_EQ(normal->GetActiveDocument(), model);
  ASSERT_EQ(model->Views().size(), 1u);
  EXPECT_EQ(kv::plot3d::FindModelView3dByPath(path), model->Views().front());
  for (const bool maximize : {true, false}) {
    SCOPED_TRACE(maximize ? "maximized" : "minimized");
    kv::gui::ChildFrameWindow* before = only();
    ASSERT_NE(before, nullptr);
    if (maximize) before->SubWindow()->showMaximized();
    else before->SubWindow()->showMinimized();
    Pump(5);
    kv::doc::Frame* again = kv::plot3d::RebuildFrameInPlace(*before, *docTemplate);
    Pump(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pump(5);
    kv::gui::ChildFrameWindow* after = only();
    ASSERT_EQ(after, again);
    EXPECT_EQ(after->SubWindow()->isMaximized(), maximize);
    EXPECT_EQ(after->SubWindow()->isMinimized(), !maximize);
  }
  // A template that makes no frame leaves the old one.
  kv::doc::DocTemplate none(docTemplate->GetResourceId(), ModelSpace::kModel3dDocClass, "NoSuchFrame", "NoSuchView");
  kv::gui::ChildFrameWindow* kept = only();
  EXPECT_EQ(kv::plot3d::RebuildFrameInPlace(*kept, none), nullptr);
  Pump(5);
  EXPECT_EQ(only(), kept);
  EXPECT_EQ(kept->GetActiveDocument(), model);

  // No file at the path: nothing is found, though the model read from it is still open.
  std::filesystem::remove(path);
  EXPECT_EQ(kv::plot3d::FindModelDocumentByPath(path), nullptr);
  EXPECT_EQ(kv::plot3d::FindModelView3dByPath(path), nullptr);
}

}  // namespace
}  // namespace kv::desktop
