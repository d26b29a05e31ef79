// Each presentation kind of the 3D results window on the solved dielectric sphere (eps_r 4,
// radius 10 mm, between plates 100 mm apart at +5 V on top and -5 V below), drawn alone and
// checked by pixel regions of its screenshot; the colour map's pane rows.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/field_presentations.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/legend_actor.h"
#include "plot3d/gui/plane_presentations.h"
#include "plot3d/gui/plane_view.h"
#include "plot3d/gui/presentations.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QSurfaceFormat>

#include <vtkMapper.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/grid_typing.h"
#include "res/kelvane.h"
#include "view3d/visual/scene_export.h"

namespace kv::plot3d {
namespace {

QApplication& App() {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  static int argc = 1;
  static char name[] = "kv-plot3d-pictures-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  return *app;
}

void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

bool Reddish(QColor c) { return c.red() > c.blue() + 80 && c.red() > 150; }
bool Bluish(QColor c) { return c.blue() > c.red() + 80 && c.blue() > 150; }
bool Greenish(QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }
/// The canvas's pale background gradient.
bool Background(QColor c) { return c.red() > 225 && c.green() > 225 && c.blue() > 225; }
bool Drawn(QColor c) { return !Background(c); }

class PresentationPictures : public ::testing::Test {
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
    prompts = std::make_shared<base::ScriptedPromptService>();
    previous = base::SetPromptService(prompts);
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
    m = view->manager();
    Camera(1);  // front: looking along +y, z up
  }
  void TearDown() override {
    if (frame) delete frame.data();
    Pump();
    if (previous) base::SetPromptService(previous);
  }
  void Camera(unsigned v) {
    view->runCommand(cmd3d::kViewFirst + v);
    Pump(5);
  }
  /// Only the kind on the canvas.
  void Alone(int kind) {
    for (int k = 0; k <= 8; ++k)
      if (k != kind) m->show(k, false);
    m->show(kind, true);
    Pump(4);
  }
  QPoint At(double x, double y, double z) {
    const auto d = view->canvas()->worldToDisplay(x, y, z);
    return {d[0], view->height() - 1 - d[1]};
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
  /// Pixels around c whose colour differs from c's by more than a shading step.
  static int Unlike(const QImage& image, QPoint c, int r) {
    const QColor centre = image.pixelColor(c);
    return Count(image, c, r, [&](QColor p) {
      return std::abs(p.red() - centre.red()) > 16 || std::abs(p.green() - centre.green()) > 16 ||
             std::abs(p.blue() - centre.blue()) > 16;
    });
  }
  QPoint Beside() const { return {8, view->height() / 2}; }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  /// A left drag in steps of a few pixels.
  void Drag(QPoint from, QPoint to) {
    Send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 10; ++k) Send(QEvent::MouseMove, from + (to - from) * k / 10, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  ui::CPropertiesPane& Pane() { return *frame->pane(0); }
  ui::PropertyItem* Row(unsigned label, int kind) {
    Pane().PostRefresh(true, 0);
    Pump(4);
    return Pane().Grid().FindItemByData(label * kPresentationItemStep + static_cast<unsigned>(PresentationManagerVTK::paneBase(kind)));
  }
  void Type(unsigned label, int kind, const std::string& text) {
    ui::PropertyItem* item = Row(label, kind);
    ASSERT_NE(item, nullptr) << label;
    ASSERT_TRUE(item->SetValueFromText(text)) << text;
    Pane().ApplyProperty(*item);
    Pump(4);
  }
  std::vector<std::string> Asked() {
    std::vector<std::string> texts;
    for (const auto& p : prompts->Asked()) texts.push_back(p.text);
    prompts->Clear();
    return texts;
  }

  static test::SolvedCase* solved_;
  std::shared_ptr<base::ScriptedPromptService> prompts;
  std::shared_ptr<base::PromptService> previous;
  QPointer<Frame3D> frame;
  CView3D* view = nullptr;
  PresentationManagerVTK* m = nullptr;
};
test::SolvedCase* PresentationPictures::solved_ = nullptr;

TEST_F(PresentationPictures, TheMeshDrawsTheElementsEdgesOverTheBox) {
  Alone(kMesh);
  const QImage image = Picture("presentation-mesh.png");
  // Lines and the gaps between them on the front wall; nothing beside the box.
  const int lines = Count(image, At(0.02, -0.05, 0.02), 12, Drawn);
  EXPECT_GT(lines, 20);
  EXPECT_LT(lines, 25 * 25 - 20);
  EXPECT_EQ(Count(image, Beside(), 3, Drawn), 0);
}

TEST_F(PresentationPictures, VectorArrowsFillTheBoxInTheirFieldsColour) {
  Alone(kVector);
  ASSERT_EQ(m->option(kVector), 0);
  const QImage image = Picture("presentation-vectors.png");
  EXPECT_GT(Count(image, At(0.02, 0, 0.02), 15, Reddish), 10);
  EXPECT_GT(Count(image, At(-0.03, 0, -0.03), 15, Reddish), 10);
  EXPECT_EQ(Count(image, Beside(), 3, Drawn), 0);
  // The flux density: the other style colour.
  m->select(kVector, 1);
  m->presentation(kVector)->rebuild(true);
  const QImage flux = Picture("presentation-vectors-flux.png");
  EXPECT_EQ(Count(flux, At(0.02, 0, 0.02), 15, Reddish), 0);
  EXPECT_GT(Count(flux, At(0.02, 0, 0.02), 15, [](QColor c) { return c.blue() > c.red() + 60; }), 10);
}

TEST_F(PresentationPictures, ScatterSpheresTakeThePotentialsColours) {
  Alone(kScatter);
  const QImage image = Picture("presentation-scatter.png");
  EXPECT_GT(Count(image, At(0.0, 0, 0.042), 20, Reddish), 5);
  EXPECT_GT(Count(image, At(0.0, 0, -0.042), 20, Bluish), 5);
  EXPECT_EQ(Count(image, At(0.0, 0, -0.042), 20, Reddish), 0);
  EXPECT_EQ(Count(image, Beside(), 3, Drawn), 0);
  // A percentage above 100 is refused once, with its bounds, and the picture stays.
  auto& scatter = dynamic_cast<PresentationScatter&>(*m->presentation(kScatter));
  const vtkIdType spheres = scatter.sphereCount();
  Type(kPercentageLabel, kScatter, "150");
  Pump(6);
  EXPECT_EQ(Asked(), std::vector<std::string>{"The value must lie between 0 and 100."});
  EXPECT_EQ(scatter.percentage(), 100);
  EXPECT_EQ(scatter.sphereCount(), spheres);
}

TEST_F(PresentationPictures, IsoSurfacesAreLayersOfThePotentialSeenFromAboveAndBelow) {
  Alone(kIsoSurface);
  auto& iso = dynamic_cast<PresentationIsoSurface&>(*m->presentation(kIsoSurface));
  ASSERT_EQ(iso.levels().size(), 5u);
  EXPECT_NEAR(iso.levels().back(), 4.0, 0.05);
  Camera(5);  // from above: the layer at +4 V
  const QImage top = Picture("presentation-iso-top.png");
  EXPECT_GT(Count(top, At(0.03, 0.03, 0.04), 6, Reddish), 60);
  Camera(6);  // from below: the layer at -4 V
  const QImage bottom = Picture("presentation-iso-bottom.png");
  EXPECT_GT(Count(bottom, At(0.03, 0.03, -0.04), 6, Bluish), 60);
  // Painted in the style colour instead, the legend's place is freed.
  EXPECT_GE(m->legendInPlace(0), -1);
  Type(kColouredLabel, kIsoSurface, "Off");
  const QImage plain = Picture("presentation-iso-plain.png");
  EXPECT_EQ(Count(plain, At(0.03, 0.03, -0.04), 6, Bluish), 0);
  EXPECT_EQ(m->legendInPlace(0), -1);
}

TEST_F(PresentationPictures, StreamLinesRunFromTheTopPlateToTheBottomOne) {
  Alone(kStreamLine);
  const QImage image = Picture("presentation-stream-lines.png");
  // Seeds along the diagonal of the ground plan from (-37.5, -37.5) to (37.5, 37.5) mm:
  // vertical lines, red above, blue below, the background between them.
  for (double x : {-0.0375, 0.0375}) {
    EXPECT_GT(Count(image, At(x, x, 0.03), 4, Reddish), 2) << x;
    EXPECT_GT(Count(image, At(x, x, -0.03), 4, Bluish), 2) << x;
  }
  EXPECT_EQ(Count(image, At(-0.019, -0.019, 0.02), 3, Drawn), 0);
  EXPECT_EQ(Count(image, Beside(), 3, Drawn), 0);
}

TEST_F(PresentationPictures, TheStreamLinesGroupOfThePaneTakesATypedSeedStep) {
  Alone(kStreamLine);
  auto& lines = dynamic_cast<PresentationStreamLine&>(*m->presentation(kStreamLine));
  // The group is there after the other presentations', open when the pane is filled afresh.
  Pane().PostRefresh(false, 0);
  Pump(4);
  ui::PropertyItem* step = Pane().Grid().FindItemByData(kSeedStepLabel * kPresentationItemStep + 8);
  ASSERT_NE(step, nullptr);
  ASSERT_NE(step->Parent(), nullptr);
  EXPECT_EQ(step->Parent()->Data(), static_cast<std::uint32_t>(kStreamLine));
  EXPECT_TRUE(step->Parent()->IsExpanded());
  for (unsigned label : {kLineColourLabel, kLineShapeLabel, kTubeRadiusLabel, kRadiusFactorLabel})
    EXPECT_NE(Row(label, kStreamLine), nullptr) << label;
  EXPECT_NEAR(lines.settings().seedStep, 0.0375, 1e-9);
  // Between the two default seed columns, 19 mm off the diagonal's middle, nothing is drawn.
  const QPoint between = At(-0.01875, -0.01875, 0.03);
  EXPECT_EQ(Count(Picture("presentation-stream-lines-before.png"), between, 3, Drawn), 0);

  // A seed step of 25 mm typed into its row: five seed columns along the diagonal.
  frame->show();
  Pump(4);
  ASSERT_TRUE(kv::gui::testing::TypeIntoRow(Pane().Grid(), Row(kSeedStepLabel, kStreamLine), "0.025"));
  Pump(6);
  EXPECT_NEAR(lines.settings().seedStep, 0.025, 1e-7);
  EXPECT_TRUE(Asked().empty());
  Pane().grab().save(QString(KV_BINARY_DIR) + "/screenshots/presentation-stream-lines-pane.png");
  const QImage denser = Picture("presentation-stream-lines-denser.png");
  EXPECT_GT(Count(denser, between, 4, Reddish), 2);

  // A step as large as the model is refused with its message; the lines stay as they were.
  ASSERT_TRUE(kv::gui::testing::TypeIntoRow(Pane().Grid(), Row(kSeedStepLabel, kStreamLine), "1"));
  Pump(6);
  EXPECT_EQ(Asked(), std::vector<std::string>{common::LoadResString(kNotPositiveMessage)});
  EXPECT_NEAR(lines.settings().seedStep, 0.025, 1e-7);
  ui::PropertyItem* shown = Row(kSeedStepLabel, kStreamLine);
  ASSERT_NE(shown, nullptr);
  EXPECT_NEAR(ui::GetPropertyFloat(*shown), 0.025, 1e-7);
}

TEST_F(PresentationPictures, SlicesReplaceTheColourMapAndComeBackWithoutIt) {
  m->show(kGeometry, false);
  ASSERT_TRUE(m->isShown(kColorMap));
  Camera(5);  // from above, set before the widget's wide outline joins the scene
  m->show(kSlice, true);
  EXPECT_FALSE(m->isShown(kColorMap));
  auto& slices = dynamic_cast<PresentationSlice&>(*m->presentation(kSlice));
  ASSERT_TRUE(slices.isWidgetOn());
  // The default spacing: a tenth of the box's diagonal (173 mm), made nice.
  EXPECT_NEAR(slices.spacing(), 0.017, 1e-9);
  const QImage top = Picture("presentation-slices-top.png");
  // The highest slice, at 34 mm, at about 3.4 V over the whole box.
  EXPECT_GT(Count(top, At(0.04, 0.04, 0.034), 6, Reddish), 60);
  EXPECT_GT(Count(top, At(-0.04, -0.04, 0.034), 6, Reddish), 60);
  slices.setWidgetOn(false);
  Camera(1);
  const QImage front = Picture("presentation-slices-front.png");
  // Edge-on from the front: thin coloured lines with the background between them.
  const QPoint middle = At(0.02, 0, 0.0085);
  EXPECT_GT(Count(front, middle, 12, Background), 400);
  EXPECT_GT(Count(front, At(0.02, 0, 0.017), 3, Drawn), 3);
  // Seen at a grazing angle the slices are dark, but warm above and cool below.
  EXPECT_GT(Count(front, At(0.02, 0, 0.034), 3, [](QColor c) { return c.red() > c.blue() + 30; }), 3);
  EXPECT_GT(Count(front, At(0.02, 0, -0.034), 3, [](QColor c) { return c.blue() > c.red() + 30; }), 3);
  slices.setWidgetOn(true);
  // The spacing typed in millimetres.
  Type(kSpacingLabel, kSlice, "25");
  EXPECT_NEAR(slices.spacing(), 0.025, 1e-9);
  m->show(kSlice, false);
  EXPECT_TRUE(m->isShown(kColorMap));
  EXPECT_FALSE(slices.isWidgetOn());
}

TEST_F(PresentationPictures, TheCutPlaneOpensTheBoxAndShowsTheFieldOnTheCut) {
  Camera(0);  // from (1, -1, 1)
  const QImage whole = Picture("presentation-before-cut.png");
  const QPoint topWall = At(0.03, 0.03, 0.05), cutFace = At(0.03, 0.03, 0.0);
  EXPECT_GT(Count(whole, topWall, 4, Reddish), 60);
  m->show(kCutplane, true);
  auto& cut = dynamic_cast<PresentationCutplane&>(*m->presentation(kCutplane));
  ASSERT_TRUE(cut.isCutting());
  ASSERT_TRUE(cut.isWidgetOn());
  ASSERT_TRUE(m->cutPlane());
  const QImage open = Picture("presentation-cut-plane.png");
  // The upper half is gone; the cut at z = 0 shows 0 V.
  EXPECT_EQ(Count(open, topWall, 4, Reddish), 0);
  EXPECT_GT(Count(open, cutFace, 4, Greenish), 60);
  // Evenly coloured under the widget's translucent plane in the same place, not speckled.
  EXPECT_LT(Unlike(open, cutFace, 12), 5);
  // Fitting the view fits the box, not the widget's frame four times its size around it.
  ASSERT_TRUE(view->runCommand(cmd3d::kFit));
  Pump();
  EXPECT_GT(At(0.05, 0.05, 0).x() - At(-0.05, -0.05, 0).x(), view->width() / 2);
  Camera(0);
  // Dragging the widget's plane upwards moves the cut along its normal, and the plane's
  // observers follow.
  int heard = 0;
  const int token = m->addPlaneObserver([&](int kind) { heard += kind == kCutplane ? 1 : 0; });
  Drag(cutFace, cutFace + QPoint(0, -60));
  m->removePlaneObserver(token);
  EXPECT_GT(m->cutPlane()->origin[2], 0.005);
  EXPECT_GT(heard, 0);
  cut.plane()->SetOrigin(0, 0, 0);
  cut.planeToWidget();
  // The other side kept: the upper half with its red top, the cut seen from below is hidden.
  Type(kKeptSideLabel, kCutplane, "Outside");
  const QImage flipped = Picture("presentation-cut-plane-flipped.png");
  EXPECT_GT(Count(flipped, topWall, 4, Reddish), 60);
  // A zero normal typed in is refused once.
  Type(kNormalAxisLabel, kCutplane, "Arbitrary");
  ui::PropertyItem* nz = Pane().Grid().FindItemByData((kNormalXLabel + 2) * kPresentationItemStep +
                                                      static_cast<unsigned>(PresentationManagerVTK::paneBase(kCutplane)));
  ASSERT_NE(nz, nullptr);
  ASSERT_TRUE(nz->SetValueFromText("0"));
  Pane().ApplyProperty(*nz);
  Pump(6);
  EXPECT_EQ(Asked(), std::vector<std::string>{common::LoadResString(kZeroNormalMessage)});
  EXPECT_EQ(m->cutPlane()->axisOfNormal(), 2);
  // The view's plane commands: the normal along x, the kept side, the widget.
  EXPECT_TRUE(view->commandState(33059).second);
  ASSERT_TRUE(view->runCommand(33057));
  EXPECT_EQ(m->cutPlane()->axisOfNormal(), 0);
  EXPECT_TRUE(view->commandState(33057).second);
  EXPECT_FALSE(view->commandState(33059).second);
  EXPECT_FALSE(view->commandState(33056).second) << "the outside is kept";
  ASSERT_TRUE(view->runCommand(33056));
  EXPECT_TRUE(cut.keepsInside());
  ASSERT_TRUE(view->runCommand(33055));
  EXPECT_FALSE(cut.isWidgetOn());
  EXPECT_TRUE(view->commandState(33055).second);
  // Cut across x through the centre, x < 0 kept: the front wall's right half is gone.
  Camera(1);
  const QImage front = Picture("presentation-cut-plane-across-x-front.png");
  EXPECT_GT(Count(front, At(-0.03, -0.05, 0.042), 4, Reddish), 60);
  EXPECT_EQ(Count(front, At(0.03, -0.05, 0.042), 4, Reddish), 0);
  Camera(0);
  m->show(kCutplane, false);
  EXPECT_FALSE(cut.isWidgetOn());
  EXPECT_FALSE(view->commandState(33055).first);
  const QImage closed = Picture("presentation-cut-closed.png");
  EXPECT_GT(Count(closed, topWall, 4, Reddish), 60);
}

TEST_F(PresentationPictures, TheCutPlanesWindowShowsItsSectionFollowsItAndClosesWithIt) {
  m->show(kCutplane, true);
  PlaneHolder* holder = PlaneHolderOf(*m, kCutplane);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(view->commandState(cmd3d::kPlaneView).first);
  EXPECT_FALSE(view->commandState(cmd3d::kPlaneView).second);
  ASSERT_TRUE(view->runCommand(cmd3d::kPlaneView));
  Pump(8);
  QPointer<Frame2D> window = FindFrame2D(holder);
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(view->commandState(cmd3d::kPlaneView).second);
  CView2D* plane = window->view();
  ASSERT_NE(plane, nullptr);
  // The section of the box through its middle, across z: the plane's mean potential 0 V.
  auto mean = [&] {
    window->refreshPanes();
    Pump(6);
    return plane->integralController().results();
  };
  IntegralResults middle = mean();
  EXPECT_NEAR(middle.area, 0.01, 1e-6);
  EXPECT_NEAR(middle.surfaceMeanU, 0.0, 0.05);
  // The cut moved to z = 20 mm in the pane: the window follows, at about E0 z = 2 V.
  Type(kOriginAxisLabel, kCutplane, "20");
  Pump(6);
  EXPECT_NEAR(plane->plane()->GetOrigin()[2], 0.02, 1e-9);
  IntegralResults raised = mean();
  EXPECT_NEAR(raised.area, 0.01, 1e-6);
  EXPECT_NEAR(raised.surfaceMeanU, 2.0, 0.2);
  // Hiding the cut plane closes its window.
  m->show(kCutplane, false);
  Pump(8);
  EXPECT_EQ(FindFrame2D(holder), nullptr);
  EXPECT_FALSE(view->isPlaneViewOpen());
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  EXPECT_FALSE(view->commandState(cmd3d::kPlaneView).first);
}

TEST_F(PresentationPictures, TheColourMapsRangeRowsSwapAReversedEntryAndRefuseNoColours) {
  ColorLegend* legend = m->legend(0);
  ASSERT_NE(legend, nullptr);
  // The shown legend: eleven tick lines across its bar and the bar's outline, black.
  Picture("presentation-legend.png");
  auto* actor = LegendActor::SafeDownCast(legend->actor());
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->ticks()->GetNumberOfLines(), 11);
  EXPECT_EQ(actor->frame()->GetNumberOfLines(), 1 + 4) << "the frame, then the bar's four edges";
  double p0[3], p1[3];
  actor->ticks()->GetPoint(0, p0);
  actor->ticks()->GetPoint(1, p1);
  EXPECT_DOUBLE_EQ(p0[1], p1[1]) << "a tick across the upright bar";
  EXPECT_GT(p1[0], p0[0]);
  ASSERT_NE(Row(kMaximumLabel, kColorMap), nullptr);
  // A maximum below the minimum: the two change places.
  Type(kMaximumLabel, kColorMap, "-6");
  EXPECT_NEAR(legend->range()[0], -6, 0.01);
  EXPECT_NEAR(legend->range()[1], -5, 0.01);
  Type(kMaximumLabel, kColorMap, "5");
  Type(kMinimumLabel, kColorMap, "0");
  EXPECT_NEAR(legend->range()[0], 0, 0.01);
  const QImage half = Picture("presentation-colour-map-range.png");
  // Below 0 V everything takes the lowest colour; the top is still red.
  EXPECT_GT(Count(half, At(0.0, -0.05, -0.03), 4, Bluish), 60);
  EXPECT_GT(Count(half, At(0.0, -0.05, 0.042), 4, Reddish), 60);
  Type(kColoursLabel, kColorMap, "0");
  Pump(6);
  EXPECT_EQ(Asked(), std::vector<std::string>{common::LoadResString(kNotPositiveMessage)});
  EXPECT_EQ(legend->numberOfColors(), 256);
  Type(kColoursLabel, kColorMap, "32");
  EXPECT_EQ(legend->numberOfColors(), 32);
  // The legend switched off frees its place.
  Type(kLegendLabel, kColorMap, "Hidden");
  EXPECT_EQ(m->legendInPlace(0), -1);
  // The ball's surface between two field regions shows the ball's side of E.
  m->select(kColorMap, 1);
  std::string second;
  vtkActor* interface = nullptr;
  for (const auto& [entity, actor] : m->presentation(kColorMap)->actors())
    if (entity->dimension == 2 && m->context().domainRegionCount(static_cast<FaceEntity&>(*entity)) >= 2) {
      EXPECT_STREQ(actor->GetMapper()->GetArrayName(), "GradUR");
      interface = actor;
      for (int r : m->context().adjacent(*entity, 3))
        if (m->context().regions[static_cast<std::size_t>(r)].inDomain) second = m->context().regions[static_cast<std::size_t>(r)].name;
    }
  ASSERT_NE(interface, nullptr);
  // With that second region hidden the face shows its first region's side; the potential is
  // the same on both sides.
  view->treeCommand(second, 33104);
  Pump(4);
  EXPECT_STREQ(interface->GetMapper()->GetArrayName(), "GradU");
  m->select(kColorMap, 0);
  EXPECT_STREQ(interface->GetMapper()->GetArrayName(), "U");
}

}  // namespace
}  // namespace kv::plot3d
