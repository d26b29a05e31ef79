// The 3D model window in the desktop on a real display (Xvfb): a STEP file named on the
// command line opens as a 3D model in its frame with both tool bars; concentric spheres set up
// through the window (clicks and the properties pane), saved as a 3D model file and solved by
// a problem naming it, to the exact capacitance.

#include "geom3d/import/tests/step_fixtures.h"

#include <array>
#include <map>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>

#include "platform/base/services/prompt.h"
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolBar>
#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "app/desktop/document_views.h"
#include "automation/objects/window_object.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "platform/gui/property_grid.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/results_windows.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/solve_dialog_view.h"
#include "problem/props/problem_props.h"
#include "solver3d/es/solution.h"
#include "solver3d/math/tet_geometry.h"
#include "solvers/common/testing/solver_fixture.h"
#include "ui/gui/panes/properties_pane.h"
#include "view3d/sketch3d/props3d.h"
#include "platform/doc/doc_template.h"
#include "shell/kelvane_app.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/sketch3d/view3d.h"
#include "view3d/visual/scene_export.h"
#include "platform/gui/testing/grid_typing.h"

namespace kv::desktop {
namespace {

using testing::DisplayDesktopTest;
using testing::Pump;

class DesktopModel3dWindowTest : public DisplayDesktopTest {};

TEST_F(DesktopModel3dWindowTest, AStepFileOnTheCommandLineOpensAsA3dModel) {
  kv::test::TempFolder steps;
  const std::string path = kv::geom3d::test::writeStepOf(
      {kv::geom3d::test::box(0, 0, 0, 10, 10, 10), kv::geom3d::test::box(10, 0, 0, 10, 10, 10)}, steps, "two-cubes.STEP");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({path}, {900, 700}));
  CMainFrame& main = Main();
  const auto children = main.Children();
  ASSERT_EQ(children.size(), 1u);
  auto* frame = dynamic_cast<CModelFrame3d*>(children[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->document(), nullptr);
  EXPECT_TRUE(view->document()->Is3d());
  ASSERT_NE(view->sketchModel(), nullptr);
  EXPECT_EQ(view->sketchModel()->count(3), 2u);
  EXPECT_EQ(view->sketchModel()->count(2), 11u);
  // The window's debug drawing is found by its document's path.
  if (!view->document()->GetPathName().empty()) {
    EXPECT_EQ(kv::sketch3d::FindDebugPlotter(view->document()->GetPathName()), view->debugPlotter());
    EXPECT_NE(view->debugPlotter(), nullptr);
  }
  EXPECT_EQ(kv::sketch3d::FindDebugPlotter(steps / "no-such-model.m3d"), nullptr);
  // The window's automation object is a model window whose 2D members do nothing here.
  kv::com::ComPtr<Autoplex::Window> window;
  ASSERT_EQ(Autoplex::CoWindow::Make(frame, window.Put()), kv::com::S_OK);
  kv::com::ComPtr<Autoplex::ModelWindow> modelWindow;
  ASSERT_EQ(window->QueryInterface(Autoplex::ModelWindow::iid, reinterpret_cast<void**>(modelWindow.Put())), kv::com::S_OK);
  std::int32_t type = 0;
  EXPECT_EQ(modelWindow->get_WindowType(&type), kv::com::S_OK);
  EXPECT_EQ(type, 1);
  vtkCamera* camera = view->canvas()->renderer()->GetActiveCamera();
  const std::array<double, 3> cameraBefore = {camera->GetPosition()[0], camera->GetPosition()[1], camera->GetPosition()[2]};
  EXPECT_EQ(modelWindow->Zoom(nullptr, nullptr), kv::com::S_FALSE);
  EXPECT_EQ(cameraBefore, (std::array<double, 3>{camera->GetPosition()[0], camera->GetPosition()[1], camera->GetPosition()[2]}));
  kv::com::VariantBool shown = kv::com::VARIANT_TRUE;
  EXPECT_EQ(modelWindow->get_LayerVisible(4, &shown), kv::com::S_FALSE);
  // Both tool bars; the 3D model document has no button that switches a 2D model into 3D.
  const auto bars = frame->findChildren<kv::sketch3d::ModelFrame3dBar*>();
  ASSERT_EQ(bars.size(), 2);
  kv::sketch3d::ModelFrame3dBar* mainBar = frame->findChild<kv::sketch3d::ModelFrame3dBar*>("toolbar-1333");
  ASSERT_NE(mainBar, nullptr);
  EXPECT_EQ(mainBar->action(kv::sketch3d::cmd::kSwitch3dMode), nullptr);
  ASSERT_NE(mainBar->action(kv::sketch3d::cmd::kEditMode), nullptr);
  // Every button has a picture of its own.
  for (kv::sketch3d::ModelFrame3dBar* bar : bars) {
    std::vector<QImage> seen;
    for (QAction* a : bar->actions()) {
      const QImage picture = a->icon().pixmap(16, 15).toImage();
      ASSERT_FALSE(picture.isNull()) << a->data().toUInt();
      int drawn = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) drawn += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
      EXPECT_GT(drawn, 10) << "button " << a->data().toUInt() << " has no picture";
      for (const QImage& other : seen) EXPECT_NE(other, picture) << "button " << a->data().toUInt() << " repeats a picture";
      seen.push_back(picture);
    }
    bar->grab().save(QString(KV_BINARY_DIR) + "/screenshots/" + bar->objectName() + ".png");
  }
  // The display-mode buttons mesh the model and check the mode shown.
  QAction* faces = mainBar->action(kv::sketch3d::cmd::kDisplayFaceMesh);
  ASSERT_NE(faces, nullptr);
  EXPECT_TRUE(faces->isEnabled());
  faces->trigger();
  for (int k = 0; k < 12000 && view->isMeshing(); ++k) {  // the meshing worker, at most a minute
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Pump(5);
  EXPECT_EQ(view->displayMode(), 2);
  EXPECT_TRUE(faces->isChecked());
  EXPECT_TRUE(view->sketchModel()->hasFaceMesh());
  view->canvas()->render();
  Pump(5);
  const QImage image = kv::visual::GrabPicture(view->renderWindow());
  ASSERT_FALSE(image.isNull());
  image.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-model3d-window.png");
  int face = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      face += c.blue() > c.red() + 20 && c.blue() > 120 ? 1 : 0;
    }
  EXPECT_GT(face, image.width() * image.height() / 40) << "the cubes fill a good part of the window";
}

/// Answers the next file dialog with a typed name, as a user types it and presses Enter.
void TypeIntoFileDialog(const std::filesystem::path& path, QStringList* filters = nullptr) {
  testing::WhenModal<QFileDialog>([path, filters](QFileDialog& dialog) {
    if (filters != nullptr) *filters = dialog.nameFilters();
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    testing::Type(name, QString::fromStdString(path.string()));
    testing::Key(name, Qt::Key_Return);
  });
}

class DesktopStepImportTest : public testing::WorkflowTest {
protected:
  void SetUp() override {
    testing::WorkflowTest::SetUp();
    // These tests watch the boxes a user sees, whatever an earlier test left the prompts.
    kv::base::SetPromptsQuiet(false);
  }
};

TEST_F(DesktopStepImportTest, FileOpenOpensAStepFileAsA3dModelAndABrokenOneLeavesNoWindow) {
  kv::test::TempFolder steps;
  const std::string path = kv::geom3d::test::writeStepOf(
      {kv::geom3d::test::box(0, 0, 0, 10, 10, 10), kv::geom3d::test::box(10, 0, 0, 10, 10, 10)}, steps, "two-cubes.stp");
  const auto bad = folder / "broken.step";
  { std::ofstream(bad) << "ISO-10303-21;\nHEADER;\n"; }
  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {900, 700}));
  boxes = std::make_unique<testing::MessageBoxWatcher>();
  // File, Open offers STEP files; the chosen one opens as a 3D model of its two solids.
  QStringList filters;
  TypeIntoFileDialog(path, &filters);
  ASSERT_TRUE(RunMenuCommand(57601));
  ASSERT_TRUE(testing::WaitFor([&] { return Main().Children().size() == 1; })) << boxTexts();
  EXPECT_EQ(filters.filter("*.step").size(), 1) << filters.join(" ; ").toStdString();
  auto* frame = dynamic_cast<CModelFrame3d*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->document()->Is3d());
  EXPECT_EQ(view->sketchModel()->count(3), 2u);
  EXPECT_TRUE(boxes->Texts().isEmpty()) << boxTexts();
  // A file that does not read: a message that names it, and no new window.
  TypeIntoFileDialog(bad);
  ASSERT_TRUE(RunMenuCommand(57601));
  ASSERT_TRUE(testing::WaitFor([&] { return !boxes->Texts().isEmpty(); })) << boxTexts();
  EXPECT_TRUE(boxes->Texts().join(" ").contains("broken.step")) << boxTexts();
  Pump(10);
  EXPECT_EQ(Main().Children().size(), 1u);
  // A file that crashes the kernel's STEP reader is refused the same way, and the desktop stays.
  const qsizetype told = boxes->Texts().size();
  TypeIntoFileDialog(kv::geom3d::test::writeCrashingStep(folder));
  ASSERT_TRUE(RunMenuCommand(57601));
  ASSERT_TRUE(testing::WaitFor([&] { return boxes->Texts().size() > told; }, 30000)) << boxTexts();
  EXPECT_TRUE(boxes->Texts().last().contains("the STEP file could not be read: the STEP reader was stopped by signal"))
      << boxTexts();
  Pump(10);
  EXPECT_EQ(Main().Children().size(), 1u);
  EXPECT_TRUE(Main().isVisible());
}

TEST_F(DesktopStepImportTest, TheImportGeometryButtonImportsAStepFileIntoTheModel) {
  kv::test::TempFolder steps;
  const std::string path =
      kv::geom3d::test::writeStepOf({kv::geom3d::test::box(0, 0, 0, 10, 10, 10)}, steps, "cube.step");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {900, 700}));
  boxes = std::make_unique<testing::MessageBoxWatcher>();
  kv::doc::DocTemplate* t = app->GetTemplateForFileKind(kv::shell::kFileKindModel3d);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->OpenDocumentFile({}, false, true), nullptr);  // File, New of a 3D model
  ASSERT_TRUE(testing::WaitFor([&] { return Main().Children().size() == 1; }));
  auto* frame = dynamic_cast<CModelFrame3d*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sketchModel()->count(3), 0u);
  auto* bar = frame->findChild<kv::sketch3d::ModelFrame3dBar*>("toolbar-1333");
  ASSERT_NE(bar, nullptr);
  QAction* import = bar->action(33024);
  ASSERT_NE(import, nullptr);
  bar->updateStates();
  ASSERT_TRUE(import->isEnabled());
  QWidget* button = bar->widgetForAction(import);
  ASSERT_NE(button, nullptr);
  TypeIntoFileDialog(path);
  testing::Click(button);
  ASSERT_TRUE(testing::WaitFor([&] { return view->sketchModel()->count(3) == 1u || !boxes->Texts().isEmpty(); }))
      << boxTexts();
  EXPECT_EQ(view->sketchModel()->count(3), 1u) << boxTexts();
  EXPECT_EQ(view->sketchModel()->count(2), 6u);
  EXPECT_TRUE(view->document()->GetModel3d()->modified);
  EXPECT_TRUE(boxes->Texts().isEmpty()) << boxTexts();
}

}  // namespace
}  // namespace kv::desktop

namespace kv::desktop {
namespace {

constexpr double kEps0 = 8.854187817e-12;

double PotentialAt(const kv::math::Vector3& u, const kv::geom3d::MicroNode& n) {
  const auto* o = n.owner;
  if (o->dimension == 0) return kv::math::valueAt(u, {0, 0, static_cast<std::uint32_t>(o->index)});
  return kv::math::valueAt(u, {static_cast<std::uint32_t>(o->dimension), static_cast<std::uint32_t>(o->index), n.index});
}

// Where a model point shows in the 3D window, in the view's own coordinates.
QPoint ShownAt(kv::sketch3d::View3d& view, double x, double y, double z) {
  const auto d = view.canvas()->worldToDisplay(x, y, z);
  return QPoint(d[0], view.height() - 1 - d[1]);
}

// A left click in the 3D window as the mouse gives it: moved there, pressed, released.
void LeftClick(kv::sketch3d::View3d& view, QPoint where) {
  for (auto [type, button, buttons] : {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons()},
                                       std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
                                       std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons()}}) {
    QMouseEvent e(type, QPointF(where), QPointF(view.mapToGlobal(where)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
    Pump(2);
  }
}

// 2W/V^2 over the labelled regions of the mesh that the model file gives again, each with its
// relative permittivity.
double CapacitanceOf(kv::geom3d::Model& model, const kv::math::Vector3& u, const std::map<std::string, double>& eps) {
  double w = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    const auto found = eps.find(r->owner->label);
    if (found == eps.end()) continue;
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      bool inside = true;
      for (int i = 0; i < 4; ++i) inside = inside && c->vertex(i)->index >= 0;
      if (!inside) continue;
      const kv::geom3d::MicroNode* n[4] = {c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node};
      const kv::math::TetGeometry g({n[0]->x, n[0]->y, n[0]->z}, {n[1]->x, n[1]->y, n[1]->z},
                                    {n[2]->x, n[2]->y, n[2]->z}, {n[3]->x, n[3]->y, n[3]->z});
      kv::math::Point3 grad{0, 0, 0};
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) grad[k] += PotentialAt(u, *n[i]) * g.G[i][k] / g.det;
      w += 0.5 * kEps0 * found->second * kv::math::dot3(grad, grad) * std::abs(g.det) / 6;
    }
  }
  return 2 * w;
}

TEST_F(DesktopModel3dWindowTest, ConcentricSpheresSetUpInTheWindowSolveToTheExactCapacitance) {
  kv::test::TempFolder files;
  const double a = 0.010, b = 0.030, h = 0.0013;
  const std::string step = kv::geom3d::test::writeStepOf(
      {kv::kernel::makeSphere({0, 0, 0}, 30), kv::kernel::makeSphere({0, 0, 0}, 10)}, files, "spheres.step");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({step}, {900, 700}));
  CMainFrame& main = Main();
  auto* frame = dynamic_cast<CModelFrame3d*>(main.Children().at(0));
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  std::shared_ptr<kv::geom3d::Model> model = view->document()->GetModel3d();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(view->sketchModel()->count(3), 2u);
  // Looking from +x: each sphere's seam (the meridian at y = 0, x > 0) runs up the middle.
  ASSERT_TRUE(view->runCommand(kv::sketch3d::cmd::kViewFirst + 2));
  Pump(5);

  namespace p3 = kv::sketch3d::props3d;
  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view);
  auto refresh = [&] {
    pane.PostRefresh(true, 0);
    Pump(4);
  };
  auto type = [&](std::uint32_t group, std::uint32_t row, const QString& text) {
    refresh();
    kv::ui::PropertyItem* selection = pane.Grid().FindItemByData(p3::kSelection);
    ASSERT_NE(selection, nullptr);
    kv::ui::PropertyItem* item = group == p3::kSelection ? selection : selection->FindByData(group);
    ASSERT_NE(item, nullptr) << group;
    if (group != p3::kSelection || row != p3::kSpacing) item = item->FindByData(row);
    else item = item->FindByData(p3::kSpacing);
    ASSERT_NE(item, nullptr) << row;
    ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), item, text));
    Pump(4);
  };
  auto at = [&](double x, double y, double z) { return ShownAt(*view, x, y, z); };
  auto click = [&](QPoint where) { LeftClick(*view, where); };
  kv::sketch3d::SketchModel& sketch = *view->sketchModel();
  // One sphere: its face (a click beside the seam), its body (a second click) and its seam.
  auto labelSphere = [&](double r, const char* name, const char* region, const QString& spacing) {
    sketch.clearSelection();
    const QPoint face = at(r * std::cos(0.5), r * std::sin(0.5), 0.2 * r);
    click(face);
    ASSERT_EQ(sketch.selectedFaces().size(), 1u);
    type(p3::kOneFace, p3::kLabel, name);
    type(p3::kSelection, p3::kSpacing, spacing);
    if (region) {
      click(face);
      ASSERT_EQ(sketch.selectedBodies().size(), 1u);
      type(p3::kOneVolume, p3::kLabel, region);
    }
    sketch.clearSelection();
    click(at(r * std::cos(0.3), 0, r * std::sin(0.3)));
    ASSERT_EQ(sketch.selectedEdges().size(), 1u) << "the seam";
    type(p3::kOneEdge, p3::kLabel, name);
  };
  labelSphere(b, "low", "air", QString::number(3 * h));
  // The outer body hidden, the inner sphere is in front.
  sketch.clearSelection();
  click(at(b * std::cos(0.5), b * std::sin(0.5), 0.2 * b));
  click(at(b * std::cos(0.5), b * std::sin(0.5), 0.2 * b));
  ASSERT_TRUE(view->runCommand(kv::sketch3d::cmd::kHideSelection));
  Pump(4);
  labelSphere(a, "high", nullptr, QString::number(h));
  pane.SetController(nullptr);
  view->canvas()->render();
  Pump(5);
  const QImage picture = kv::visual::GrabPicture(view->renderWindow());
  ASSERT_FALSE(picture.isNull());
  picture.save(QString(KV_BINARY_DIR) + "/screenshots/desktop-spheres-inner-seam-selected.png");
  // The inner sphere alone, its selected seam drawn in the selection colour down its middle.
  int seam = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = picture.width() / 2 - 8; x <= picture.width() / 2 + 8; ++x) {
      const QColor c = picture.pixelColor(x, y);
      seam += c.red() > 150 && c.red() > c.blue() + 60 ? 1 : 0;
    }
  EXPECT_GT(seam, 40);
  int labelled = 0;
  for (const auto* f : model->userModel().faces()) labelled += f->label.empty() ? 0 : 1;
  EXPECT_EQ(labelled, 2);

  // Saved as the model file of a problem, which solves on its worker with the solve window.
  const std::filesystem::path modelFile = files / "spheres.m3d";
  ASSERT_TRUE(view->document()->OnSaveDocument(modelFile));
  ProblemProps props;
  props.kind = 0;
  props.geometryClass = 3;
  props.precision = 2;
  props.files[kModelSlot] = "spheres.m3d";
  props.files[kDataSlot] = "p" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
  {
    solver_testing::LabelFile labels(ProblemProps::DataKindOf(0), files / props.files[kDataSlot]);
    solver_testing::LabelFile::Floats(labels.Add(0, "air"), 0, {1.0f, 1.0f});
    for (auto [name, volts] : {std::pair{"low", 0.0f}, std::pair{"high", 1.0f}}) {
      solver_testing::LabelFile::Floats(labels.Add(1, name), 100, {volts, 0.0f, 0.0f});
      solver_testing::LabelFile::Floats(labels.Add(2, name), 200, {volts});
    }
    labels.Save();
  }
  solver_testing::WriteProblemFile(files / "p.pbm", props);
  ASSERT_NE(app->OpenDocumentFile(files / "p.pbm", false), nullptr);
  Pump(20);
  CProblemDoc* problem = nullptr;
  for (CProblemDoc* d : app->GetProblemDocuments()) problem = d;
  ASSERT_NE(problem, nullptr);
  problem->OnSolve();
  EXPECT_TRUE(problem->IsSolving()) << "the GUI thread goes on while the worker solves";
  int rounds = 0;  // event-loop rounds run while the worker meshes and solves
  for (int k = 0; k < 6000 && problem->IsSolving(); ++k, ++rounds) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(problem->IsSolving());
  EXPECT_GT(rounds, 10);
  ASSERT_TRUE(problem->GetSolveError().IsOk()) << problem->GetSolveError().GetText();
  ASSERT_TRUE(problem->Has3DSolution());
  Pump(20);
  // Analysed, its 3D results open on the model the solve meshed.
  problem->OpenResultsDocument();
  Pump(20);
  kv::plot3d::Frame3D* results = kv::plot3d::FindFrame3D(problem);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->view()->results().model, problem->Get3DModel());
  EXPECT_TRUE(results->view()->manager()->isShown(kv::plot3d::kColorMap));

  // The same mesh again from the model file: the energy gives the capacitance.
  kv::geom3d::Model again;
  std::string message;
  ASSERT_TRUE(kv::geom3d::loadModelFile(modelFile.string(), again, &message)) << message;
  kv::mesh3d::installMeshers(again);
  ASSERT_EQ(again.mesh(3), 0);
  const double exact = 4 * std::numbers::pi * kEps0 * a * b / (b - a);
  const double c = CapacitanceOf(again, problem->Get3DSolution()->potential, {{"air", 1.0}});
  EXPECT_GT(c, exact);
  EXPECT_LT(c, 1.02 * exact) << c / exact;
}



// The plate capacitor as Gmsh wrote it (a dielectric slab whose top and bottom faces are the
// plates) opened in the desktop, labelled by clicks and typing, put in the built-in enclosing
// box, solved with the solve window and opened in the 3D results window: its capacitance is
// eps A / d, the fringe through the air being small beside a dielectric of 100.
TEST_F(DesktopModel3dWindowTest, AGmshPlateCapacitorInTheEnclosingBoxSolvesToEpsAOverD) {
  kv::test::TempFolder files;
  const double side = 0.020, gap = 0.002, epsR = 100;
  const std::filesystem::path step = files / "plates.step";
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/fuzz/seeds/step_import/gmsh-plate-capacitor.step", step);
  ASSERT_NO_FATAL_FAILURE(StartDesktop({step.string()}, {900, 700}));
  auto* frame = dynamic_cast<CModelFrame3d*>(Main().Children().at(0));
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::sketch3d::View3d*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  std::shared_ptr<kv::geom3d::Model> model = view->document()->GetModel3d();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(view->sketchModel()->count(3), 1u);

  namespace p3 = kv::sketch3d::props3d;
  kv::ui::CPropertiesPane pane;
  pane.resize(320, 520);
  pane.show();
  pane.SetController(view);
  auto refresh = [&] {
    pane.PostRefresh(true, 0);
    Pump(4);
  };
  auto type = [&](std::uint32_t group, std::uint32_t row, const QString& text) {
    refresh();
    kv::ui::PropertyItem* top = pane.Grid().FindItemByData(group == p3::kBox ? p3::kBox : p3::kSelection);
    ASSERT_NE(top, nullptr) << group;
    kv::ui::PropertyItem* item = group == p3::kBox ? top : top->FindByData(group);
    ASSERT_NE(item, nullptr) << group;
    item = item->FindByData(row);
    ASSERT_NE(item, nullptr) << row;
    ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), item, text));
    Pump(4);
  };
  auto at = [&](double x, double y, double z) { return ShownAt(*view, x, y, z); };
  auto click = [&](QPoint where) { LeftClick(*view, where); };
  auto look = [&](unsigned direction) {
    ASSERT_TRUE(view->runCommand(kv::sketch3d::cmd::kViewFirst + direction));
    view->canvas()->render();
    Pump(5);
  };
  kv::sketch3d::SketchModel& sketch = *view->sketchModel();
  // From above: the top plate (a click on it) and the slab (a second click).
  look(3);
  sketch.clearSelection();
  click(at(side / 2, side / 2, gap));
  ASSERT_EQ(sketch.selectedFaces().size(), 1u);
  type(p3::kOneFace, p3::kLabel, "high");
  click(at(side / 2, side / 2, gap));
  ASSERT_EQ(sketch.selectedBodies().size(), 1u);
  type(p3::kOneVolume, p3::kLabel, "dielectric");
  // From below: the bottom plate.
  sketch.clearSelection();
  look(6);
  click(at(side / 2, side / 2, 0));
  ASSERT_EQ(sketch.selectedFaces().size(), 1u);
  type(p3::kOneFace, p3::kLabel, "low");
  // The enclosing box switched on in the pane, and its air labelled from above beside the slab.
  sketch.clearSelection();
  {
    // A list row: its list opened, then the option's first letter typed into it.
    refresh();
    kv::ui::PropertyItem* box = pane.Grid().FindItemByData(p3::kBox);
    ASSERT_NE(box, nullptr);
    kv::ui::PropertyItem* state = box->FindByData(p3::kBoxState);
    ASSERT_NE(state, nullptr);
    auto* list = qobject_cast<QComboBox*>(pane.Grid().EditItem(state));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), "Ignore");
    QKeyEvent u(QEvent::KeyPress, Qt::Key_U, Qt::NoModifier, QStringLiteral("U"));
    QApplication::sendEvent(list, &u);
    Pump(20);
  }
  ASSERT_GE(model->tank().regionIndex, 0) << "the enclosing box is made";
  ASSERT_EQ(view->sketchModel()->count(3), 2u);
  look(3);
  sketch.clearSelection();
  const QPoint beside = at(-side / 8, side / 2, gap);
  click(beside);
  ASSERT_EQ(sketch.selectedFaces().size(), 1u);
  click(beside);
  ASSERT_EQ(sketch.selectedBodies().size(), 1u);
  EXPECT_EQ(sketch.tankBody(), &sketch.at(3, static_cast<std::size_t>(sketch.selectedBodies()[0])));
  type(p3::kOneVolume, p3::kLabel, "air");
  pane.SetController(nullptr);
  std::map<std::string, int> labels;
  for (const auto* r : model->userModel().regions()) ++labels[r->label];
  for (const auto* f : model->userModel().faces()) ++labels[f->label];
  EXPECT_EQ(labels["dielectric"], 1);
  EXPECT_EQ(labels["air"], 1);
  EXPECT_EQ(labels["high"], 1);
  EXPECT_EQ(labels["low"], 1);

  // Saved as the model of a problem, which solves on its worker with the solve window.
  const std::filesystem::path modelFile = files / "plates.m3d";
  ASSERT_TRUE(view->document()->OnSaveDocument(modelFile));
  ProblemProps props;
  props.kind = 0;
  props.geometryClass = 3;
  props.precision = 2;
  props.files[kModelSlot] = "plates.m3d";
  props.files[kDataSlot] = "p" + solver_testing::DataExtension(ProblemProps::DataKindOf(0));
  {
    solver_testing::LabelFile data(ProblemProps::DataKindOf(0), files / props.files[kDataSlot]);
    solver_testing::LabelFile::Floats(data.Add(0, "air"), 0, {1.0f, 1.0f});
    solver_testing::LabelFile::Floats(data.Add(0, "dielectric"), 0, {static_cast<float>(epsR), static_cast<float>(epsR)});
    for (auto [name, volts] : {std::pair{"low", 0.0f}, std::pair{"high", 1.0f}})
      solver_testing::LabelFile::Floats(data.Add(1, name), 100, {volts, 0.0f, 0.0f});
    data.Save();
  }
  solver_testing::WriteProblemFile(files / "p.pbm", props);
  ASSERT_NE(app->OpenDocumentFile(files / "p.pbm", false), nullptr);
  Pump(20);
  CProblemDoc* problem = nullptr;
  for (CProblemDoc* d : app->GetProblemDocuments()) problem = d;
  ASSERT_NE(problem, nullptr);
  problem->OnSolve();
  EXPECT_TRUE(problem->IsSolving()) << "the GUI thread goes on while the worker solves";
  for (int k = 0; k < 12000 && problem->IsSolving(); ++k) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(problem->IsSolving());
  ASSERT_TRUE(problem->GetSolveError().IsOk()) << problem->GetSolveError().GetText();
  ASSERT_TRUE(problem->Has3DSolution());
  Pump(20);
  // Its results open in the 3D results window, on the model the solve meshed.
  problem->OpenResultsDocument();
  Pump(20);
  kv::plot3d::Frame3D* results = kv::plot3d::FindFrame3D(problem);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->view()->results().model, problem->Get3DModel());
  EXPECT_TRUE(results->view()->manager()->isShown(kv::plot3d::kColorMap));
  results->grab().save(QString(KV_BINARY_DIR) + "/screenshots/desktop-plate-capacitor-results.png");
  {
    // The box's top over the middle of the high plate shows the high end of the colour scale,
    // its corner, far from the plates, the middle.
    kv::plot3d::CView3D* shown = results->view();
    shown->canvas()->render();
    Pump(5);
    const QImage picture = kv::visual::GrabPicture(shown->renderWindow());
    ASSERT_FALSE(picture.isNull());
    const double top = gap * 1.5;
    const auto pixel = [&](double x, double y) {
      const auto d = shown->canvas()->worldToDisplay(x, y, top);
      return picture.pixelColor(static_cast<int>(d[0]), picture.height() - 1 - static_cast<int>(d[1]));
    };
    const QColor middle = pixel(side / 2, side / 2), corner = pixel(-side / 2 + 0.001, -side / 2 + 0.001);
    EXPECT_GT(middle.red(), middle.green() + 60) << middle.name().toStdString();
    EXPECT_GT(corner.green(), corner.red() + 40) << corner.name().toStdString();
  }

  // The same mesh again from the model file: the energy gives the capacitance.
  kv::geom3d::Model again;
  std::string message;
  ASSERT_TRUE(kv::geom3d::loadModelFile(modelFile.string(), again, &message)) << message;
  kv::mesh3d::installMeshers(again);
  ASSERT_EQ(again.mesh(3), 0);
  const double exact = kEps0 * epsR * side * side / gap;
  const double c = CapacitanceOf(again, problem->Get3DSolution()->potential, {{"dielectric", epsR}, {"air", 1.0}});
  EXPECT_GT(c, exact) << "the energy of the discrete field bounds the capacitance from above";
  EXPECT_LT(c, 1.03 * exact) << c / exact;
}

}  // namespace
}  // namespace kv::desktop
