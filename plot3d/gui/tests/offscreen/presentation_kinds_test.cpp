// The presentation kinds of the 3D results on the solved concentric spheres (1 V at 10 mm,
// 0 V at 30 mm), without a display: what each draws, checked against the exact field, the
// cut plane's clipping and cut faces, the slices, and the refusals of their pane rows.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/color_legend.h"
#include "plot3d/gui/field_presentations.h"
#include "plot3d/gui/legend_actor.h"
#include "plot3d/gui/plane_presentations.h"
#include "plot3d/gui/presentation_manager.h"

#include <QApplication>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkGlyph3DMapper.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "plot3d/present/scatter.h"
#include "res/kelvane.h"
#include "view3d/visual/pipeline.h"

namespace kv::plot3d {
namespace {

QApplication& App() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kv-plot3d-kinds-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  return *app;
}

void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

class RecordingCanvas final : public PresentationCanvas {
public:
  void addProp(vtkProp* prop) override { props.push_back(prop); }
  void removeProp(vtkProp* prop) override { std::erase(props, prop); }
  void render() override {}
  const visual::StyleSettings& styleSettings() const override { return settings; }
  bool has(vtkProp* p) const { return std::find(props.begin(), props.end(), p) != props.end(); }
  std::vector<vtkProp*> props;
  visual::StyleSettings settings;
};

class QuietHost final : public PresentationHost {
public:
  void notifyChanged() override {}
  void notifyLabelSelected(int, const std::string&) override {}
  void probeAt(const Point3&, vtkDataSet*, vtkIdType) override {}
  void refreshIntegralPane() override {}
  void refreshPresentationsPane(bool) override {}
  void showMessage(unsigned) override {}
  int lengthUnit() const override { return 1; }  // millimetres
};

/// The output of an actor's mapper, brought up to date.
vtkDataSet* Drawn(vtkActor* actor) {
  actor->GetMapper()->Update();
  return actor->GetMapper()->GetInput();
}

double Radius(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

/// How far the potential at a point of a cut may be off: its change over half an edge of the
/// local mesh (2 mm inside r = 15 mm, 6 mm outside).
double CutTolerance(const double* p) {
  const double r = Radius(p), h = r < 0.015 ? 0.002 : 0.006;
  return 0.002 + 0.5 * h / (r * r * (1 / test::kA - 1 / test::kB));
}

class PresentationKinds : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    App();
    solved_ = test::concentricSpheres(0.002, 0.006).release();
  }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  void SetUp() override {
    context().deselectAll();
    prompts = std::make_shared<base::ScriptedPromptService>();
    previous = base::SetPromptService(prompts);
    manager = std::make_unique<PresentationManagerVTK>(context(), canvas, host);
    pane.resize(320, 600);
    pane.show();
    pane.SetController(manager.get());
  }
  void TearDown() override {
    pane.SetController(nullptr);
    manager.reset();
    base::SetPromptService(previous);
  }
  PlotContext& context() { return *solved_->context; }
  double h() const { return solved_->spacing; }
  void Refill() {
    pane.PostRefresh(true, 0);
    Pump();
  }
  ui::PropertyItem* Row(unsigned label, int kind) {
    return pane.Grid().FindItemByData(label * kPresentationItemStep + static_cast<unsigned>(PresentationManagerVTK::paneBase(kind)));
  }
  /// Enters a text into a row as the grid stores an edit, and hands it to the controller.
  void Type(unsigned label, int kind, const std::string& text, bool refill = true) {
    if (refill) Refill();
    ui::PropertyItem* item = Row(label, kind);
    ASSERT_NE(item, nullptr) << label;
    ASSERT_TRUE(item->SetValueFromText(text)) << text;
    pane.ApplyProperty(*item);
    Pump(4);
  }
  static double Value(ui::PropertyItem* item) { return item ? ui::GetPropertyFloat(*item) : -1e300; }
  std::vector<std::string> Asked() {
    std::vector<std::string> texts;
    for (const auto& p : prompts->Asked()) texts.push_back(p.text);
    prompts->Clear();
    return texts;
  }
  template <class T>
  T& Kind(int kind) {
    return dynamic_cast<T&>(*manager->presentation(kind));
  }

  static test::SolvedCase* solved_;
  RecordingCanvas canvas;
  QuietHost host;
  std::shared_ptr<base::ScriptedPromptService> prompts;
  std::shared_ptr<base::PromptService> previous;
  std::unique_ptr<PresentationManagerVTK> manager;
  ui::CPropertiesPane pane;
};
test::SolvedCase* PresentationKinds::solved_ = nullptr;

TEST_F(PresentationKinds, PaneGroupsNumberTheirRowsByTheirPlaceAndAHiddenOneHoldsOnlyItsVisibility) {
  manager->show(kCutplane, true);
  pane.PostRefresh(false, 0);
  Pump();
  // Groups in the order 0-5, 7, 8, 6: the cut plane's rows end in its place 7, the mesh's in 1.
  ui::PropertyItem* cutVisibility = pane.Grid().FindItemByData(kVisibilityLabel * kPresentationItemStep + 7);
  ASSERT_NE(cutVisibility, nullptr);
  ASSERT_NE(cutVisibility->Parent(), nullptr);
  EXPECT_EQ(cutVisibility->Parent()->Data(), static_cast<std::uint32_t>(kCutplane));
  EXPECT_TRUE(cutVisibility->Parent()->IsExpanded());
  EXPECT_GT(cutVisibility->Parent()->SubItemCount(), 1u);
  ui::PropertyItem* meshVisibility = pane.Grid().FindItemByData(kVisibilityLabel * kPresentationItemStep + 1);
  ASSERT_NE(meshVisibility, nullptr);
  EXPECT_EQ(meshVisibility->Parent()->SubItemCount(), 1u);
  EXPECT_FALSE(meshVisibility->Parent()->IsExpanded());
  // Its visibility row hides the cut plane.
  ASSERT_TRUE(cutVisibility->SetValueFromText(cutVisibility->Options()[1]));
  pane.ApplyProperty(*cutVisibility);
  Pump();
  EXPECT_FALSE(manager->isShown(kCutplane));
}

TEST_F(PresentationKinds, TheMeshDrawsEveryRegionAndTheColourBodyOnlyTheDomains) {
  manager->show(kMesh, true);
  EXPECT_EQ(manager->presentation(kMesh)->actors().size(), context().regions.size());
  auto& body = Kind<PresentationColorBody>(kColorBody);
  body.build();
  std::size_t domain = 0;
  for (const auto& r : context().regions) domain += r.inDomain ? 1 : 0;
  EXPECT_EQ(body.actors().size(), domain);
  EXPECT_EQ(body.option(), 0);
  // The body's surface carries the potential of the walls: 0 V outside, 1 V inside.
  for (const auto& [entity, actor] : body.actors()) {
    vtkDataSet* surface = Drawn(actor);
    ASSERT_GT(surface->GetNumberOfPoints(), 0);
    vtkDataArray* u = surface->GetPointData()->GetArray("U");
    ASSERT_NE(u, nullptr);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); i += 7)
      EXPECT_NEAR(u->GetTuple1(i), test::spheresPotential(Radius(surface->GetPoint(i))), 1e-6);
  }
}

TEST_F(PresentationKinds, TheGeometryStylesEdgesAndFacesApartByTheirStateAndKeepsAHiddenOnesLook) {
  manager->show(kGeometry, true);
  auto& geometry = *manager->presentation(kGeometry);
  const visual::StyleSettings& settings = canvas.settings;
  auto colourOf = [](vtkActor* a) {
    std::array<double, 3> c;
    a->GetProperty()->GetColor(c.data());
    return c;
  };
  auto same = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::abs(a[0] - b[0]) < 1e-6 && std::abs(a[1] - b[1]) < 1e-6 && std::abs(a[2] - b[2]) < 1e-6;
  };
  auto actorOf = [&](const VtkEntity& e) { return geometry.actors().at(const_cast<VtkEntity*>(&e)).GetPointer(); };
  // Every edge and every face of the field domain, each in its own style.
  EXPECT_EQ(geometry.actors().size(), context().edges.size() + context().faces.size());
  FaceEntity& inner = context().faces[0].name == "inner" ? context().faces[0] : context().faces[1];
  ASSERT_EQ(inner.name, "inner");
  const visual::Style face(settings, "Plot3D.GeometryFaces", kNormal), edge(settings, "Plot3D.Geometry", kNormal);
  vtkActor* wall = actorOf(inner);
  EXPECT_EQ(wall->GetProperty()->GetRepresentation(), face.getInt("Representation"));
  EXPECT_TRUE(same(colourOf(wall), face.getColor("Color")));
  EXPECT_DOUBLE_EQ(wall->GetProperty()->GetSpecularPower(), face.getDouble("SpecularPower"));
  EXPECT_DOUBLE_EQ(wall->GetProperty()->GetOpacity(), face.getDouble("Opacity"));
  for (const auto& e : context().edges) {
    EXPECT_TRUE(same(colourOf(actorOf(e)), edge.getColor("Color")));
    EXPECT_FLOAT_EQ(actorOf(e)->GetProperty()->GetLineWidth(), static_cast<float>(edge.getDouble("LineWidth")));
  }
  // Selected: the selection's look on the same pipelines.
  vtkAlgorithm* source = wall->GetMapper()->GetInputAlgorithm();
  manager->selectByName("inner", 1, false);
  manager->refreshAll();
  ASSERT_TRUE(inner.selected);
  EXPECT_TRUE(same(colourOf(wall), visual::Style(settings, "Plot3D.GeometryFaces", kSelect).getColor("Color")));
  EXPECT_EQ(wall->GetMapper()->GetInputAlgorithm(), source);
  // Hidden with its region: invisible, and left with the look it had.
  manager->clearSelection();
  manager->refreshAll();
  const auto shownColour = colourOf(wall);
  for (auto& r : context().regions) context().setShown(r, false);
  manager->refreshAll();
  EXPECT_EQ(inner.state, kHidden);
  EXPECT_FALSE(wall->GetVisibility());
  EXPECT_EQ(colourOf(wall), shownColour);
  context().setAllShown(true);
  manager->refreshAll();
  EXPECT_TRUE(wall->GetVisibility());
}

TEST_F(PresentationKinds, IsoSurfacesLieAtTheExactRadiiOfTheirLevelsAndBadStepsAreRefused) {
  manager->show(kIsoSurface, true);
  auto& iso = Kind<PresentationIsoSurface>(kIsoSurface);
  // A fifth of the range 0 to 1 V: the levels in the middle of each step.
  ASSERT_EQ(iso.levels().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(iso.levels()[static_cast<std::size_t>(i)], 0.1 + 0.2 * i, 1e-9);
  int checked = 0;
  for (const auto& [entity, actor] : iso.actors()) {
    vtkDataSet* surface = Drawn(actor);
    vtkDataArray* u = surface->GetPointData()->GetArray("U");
    ASSERT_NE(u, nullptr);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); i += 5, ++checked) {
      const double level = u->GetTuple1(i);
      const double exact = 1 / (level * (1 / test::kA - 1 / test::kB) + 1 / test::kB);
      EXPECT_NEAR(Radius(surface->GetPoint(i)), exact, h()) << level;
    }
  }
  EXPECT_GT(checked, 100);
  // The step: not positive, wider than the range, below 2 % of it; each refused once.
  Type(kIsoStepLabel, kIsoSurface, "0");
  Type(kIsoStepLabel, kIsoSurface, "1.5");
  Type(kIsoStepLabel, kIsoSurface, "0.01");
  Pump();
  EXPECT_EQ(Asked(), (std::vector<std::string>{common::LoadResString(30024), common::LoadResString(30037),
                                               common::LoadResString(30038)}));
  EXPECT_NEAR(iso.step(), 0.2, 1e-9);
  Type(kIsoStepLabel, kIsoSurface, "0.25");
  ASSERT_EQ(iso.levels().size(), 4u);
  EXPECT_NEAR(iso.levels()[0], 0.125, 1e-6);
  EXPECT_TRUE(Asked().empty());
}

TEST_F(PresentationKinds, StreamLinesOfTheFieldAreRadialFromSeedToWall) {
  manager->show(kStreamLine, true);
  auto& lines = Kind<PresentationStreamLine>(kStreamLine);
  ASSERT_FALSE(lines.actors().empty());
  EXPECT_EQ(lines.option(), 0);
  int checked = 0;
  for (const auto& [entity, actor] : lines.actors()) {
    vtkDataSet* traced = Drawn(actor);
    auto* poly = vtkPolyData::SafeDownCast(traced);
    ASSERT_NE(poly, nullptr);
    EXPECT_GT(poly->GetNumberOfLines(), 0);
    // Every point of a line lies on the ray of its line's first point.
    auto cells = poly->GetLines();
    cells->InitTraversal();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    while (cells->GetNextCell(n, ids)) {
      if (n < 2) continue;
      double p0[3];
      poly->GetPoint(ids[0], p0);
      const double r0 = Radius(p0);
      for (vtkIdType k = 1; k < n; ++k, ++checked) {
        double p[3];
        poly->GetPoint(ids[k], p);
        const double r = Radius(p);
        const double cosine = (p[0] * p0[0] + p[1] * p0[1] + p[2] * p0[2]) / (r * r0);
        EXPECT_LT(r * std::sqrt(std::max(0.0, 1 - cosine * cosine)), h()) << r;
      }
    }
  }
  EXPECT_GE(checked, 20);
  // The stream lines' group comes last in the presentations pane, after the cut plane's; a seed
  // step as large as the model is refused there.
  EXPECT_EQ(PresentationManagerVTK::paneBase(kStreamLine), 8);
  Refill();
  ui::PropertyItem* step = Row(kSeedStepLabel, kStreamLine);
  ASSERT_NE(step, nullptr);
  ASSERT_NE(step->Parent(), nullptr);
  EXPECT_EQ(step->Parent()->Data(), static_cast<std::uint32_t>(kStreamLine));
  const double before = lines.settings().seedStep;
  ASSERT_TRUE(step->SetValueFromText("1"));
  pane.ApplyProperty(*step);
  Pump();
  EXPECT_EQ(Asked(), std::vector<std::string>{common::LoadResString(30024)});
  EXPECT_EQ(lines.settings().seedStep, before);
}

TEST_F(PresentationKinds, VectorArrowsCarryTheExactFieldAtTheLatticeAndDistancesAreChecked) {
  manager->show(kVector, true);
  auto& arrows = Kind<PresentationVector>(kVector);
  EXPECT_EQ(arrows.option(), 0);
  const auto& s = arrows.settings();
  ASSERT_EQ(s.distanceChoices.size(), 3u);
  EXPECT_DOUBLE_EQ(s.distance, s.distanceChoices[1]);
  EXPECT_DOUBLE_EQ(s.scale, s.scaleChoices[1]);
  int inside = 0;
  double sum = 0;
  for (const auto& [entity, actor] : arrows.actors()) {
    auto* mapper = vtkGlyph3DMapper::SafeDownCast(actor->GetMapper());
    ASSERT_NE(mapper, nullptr);
    EXPECT_DOUBLE_EQ(mapper->GetScaleFactor(), s.scale * s.distance);
    vtkDataSet* lattice = Drawn(actor);
    vtkDataArray* e = lattice->GetPointData()->GetArray("GradU");
    ASSERT_NE(e, nullptr);
    for (vtkIdType i = 0; i < lattice->GetNumberOfPoints(); ++i) {
      const double* p = lattice->GetPoint(i);
      const double r = Radius(p);
      if (r < test::kA + h() || r > test::kB - h()) continue;
      const auto exact = test::spheresField(p[0], p[1], p[2]);
      // The field strength E, pointing outwards; linear elements give it within an element's
      // change.
      double d = 0;
      for (int c = 0; c < 3; ++c) d += std::pow(e->GetComponent(i, c) - exact[static_cast<std::size_t>(c)], 2);
      sum += std::sqrt(d) / std::hypot(exact[0], exact[1], exact[2]);
      ++inside;
    }
  }
  ASSERT_GT(inside, 10);
  EXPECT_LT(sum / inside, 0.5 * 0.006 / test::kA);
  // Distances: not positive, the model's size, a tenth of the smallest suggestion.
  Type(kDistanceLabel, kVector, "-1");
  Type(kDistanceLabel, kVector, "60");
  Type(kDistanceLabel, kVector, "0.01");
  Pump();
  EXPECT_EQ(Asked(), (std::vector<std::string>{common::LoadResString(30024), common::LoadResString(30037),
                                               common::LoadResString(30038)}));
  // An accepted distance is committed; a change whose build runs out of memory is rolled back
  // to it.
  Type(kDistanceLabel, kVector, "5");
  EXPECT_NEAR(arrows.settings().distance, 0.005, 1e-9);
  Refill();
  ui::PropertyItem* distance = Row(kDistanceLabel, kVector);
  ASSERT_NE(distance, nullptr);
  ASSERT_TRUE(distance->SetValueFromText("4"));
  arrows.onPropertyChanged(pane, *distance);  // as the manager passes it on, before committing
  EXPECT_NEAR(arrows.settings().distance, 0.004, 1e-9);
  manager->onOutOfMemory(kVector, true);
  EXPECT_NEAR(arrows.settings().distance, 0.005, 1e-9);
  EXPECT_FALSE(manager->isShown(kVector));
}

TEST_F(PresentationKinds, TheScatterShowsEveryNodeOrAShareAndRefusesABadPercentage) {
  manager->show(kScatter, true);
  auto& scatter = Kind<PresentationScatter>(kScatter);
  const std::uint64_t nodes = manager->shownDomainPointCount();
  ASSERT_GT(nodes, 0u);
  if (nodes <= kScatterCeiling) EXPECT_EQ(static_cast<std::uint64_t>(scatter.sphereCount()), nodes);
  else EXPECT_LE(static_cast<std::uint64_t>(scatter.sphereCount()), kScatterCeiling + 1);
  Type(kPercentageLabel, kScatter, "50");
  EXPECT_EQ(scatter.percentage(), 50);
  EXPECT_NEAR(static_cast<double>(scatter.sphereCount()), std::min<double>(0.5 * static_cast<double>(nodes), kScatterCeiling),
              0.01 * static_cast<double>(nodes) + 2);
  Type(kPercentageLabel, kScatter, "0");
  EXPECT_EQ(scatter.sphereCount(), 0);
  Type(kPercentageLabel, kScatter, "120");
  Pump();
  EXPECT_EQ(Asked(), std::vector<std::string>{"The value must lie between 0 and 100."});
  EXPECT_EQ(scatter.percentage(), 0);
}

TEST_F(PresentationKinds, TheCutPlaneClipsTheColourMapAndClosesTheCutWithTheExactPotential) {
  manager->show(kGeometry, true);
  manager->select(kColorMap, 0);
  int moved = 0;
  manager->addPlaneObserver([&](int kind) { moved += kind == kCutplane ? 1 : 0; });
  EXPECT_FALSE(manager->cutPlane());
  manager->show(kCutplane, true);
  auto& cut = Kind<PresentationCutplane>(kCutplane);
  ASSERT_TRUE(cut.isCutting());
  EXPECT_GT(moved, 0);
  // The plane through the centre of the box, normal along z, exposed for the plane view.
  ASSERT_TRUE(manager->cutPlane());
  EXPECT_NEAR(manager->cutPlane()->origin[2], 0.0, 1e-9);
  EXPECT_EQ(manager->cutPlane()->axisOfNormal(), 2);
  // Every face actor of the colour map has its clip filter behind the pass-through.
  for (const auto& [entity, actor] : manager->presentation(kColorMap)->actors())
    EXPECT_NE(visual::Pipeline(actor).dump().find("vtkClipPolyData"), std::string::npos);
  EXPECT_TRUE(manager->isClipped(kGeometry));
  // The cut faces of the body: the annulus at z = 0 with the exact potential.
  ASSERT_FALSE(cut.planeActors().empty());
  int checked = 0;
  for (const auto& a : cut.planeActors()) {
    EXPECT_TRUE(canvas.has(a.actor));
    vtkDataSet* face = Drawn(a.actor);
    vtkDataArray* u = face->GetPointData()->GetArray("U");
    ASSERT_NE(u, nullptr);
    for (vtkIdType i = 0; i < face->GetNumberOfPoints(); i += 3, ++checked) {
      const double* p = face->GetPoint(i);
      EXPECT_NEAR(p[2], 0.0, 1e-9);
      EXPECT_NEAR(u->GetTuple1(i), test::spheresPotential(Radius(p)), CutTolerance(p));
    }
  }
  EXPECT_GT(checked, 50);
  // Through the pane: the origin along the axis in millimetres, then an arbitrary normal.
  Type(kOriginAxisLabel, kCutplane, "5");
  EXPECT_NEAR(manager->cutPlane()->origin[2], 0.005, 1e-9);
  for (const auto& a : cut.planeActors()) {
    vtkDataSet* face = Drawn(a.actor);
    if (face->GetNumberOfPoints() > 0) {
      EXPECT_NEAR(face->GetPoint(0)[2], 0.005, 1e-9);
    }
  }
  // Arbitrary: the pane shows the normal's and the origin's components once.
  Type(kNormalAxisLabel, kCutplane, "Arbitrary");
  ASSERT_NE(Row(kNormalXLabel, kCutplane), nullptr);
  ASSERT_NE(Row(kOriginXLabel, kCutplane), nullptr);
  Type(kNormalXLabel + 2, kCutplane, "0", false);  // (0, 0, 0): refused, the plane kept
  Pump();
  EXPECT_EQ(Asked(), std::vector<std::string>{common::LoadResString(kZeroNormalMessage)});
  EXPECT_EQ(manager->cutPlane()->axisOfNormal(), 2);
  EXPECT_NEAR(Value(Row(kNormalXLabel + 2, kCutplane)), 1.0 / 0.001, 1e-3);  // back to its old value
  Type(kNormalXLabel, kCutplane, "1", false);  // (1, 0, 1) in millimetres
  EXPECT_EQ(manager->cutPlane()->axisOfNormal(), 3);
  // Whole cells instead of a clip, then the other side: every filter is made again.
  Type(kCutModeLabel, kCutplane, "Whole cells");
  EXPECT_EQ(cut.clipMode(), 1);
  for (const auto& [entity, actor] : manager->presentation(kColorMap)->actors())
    EXPECT_NE(visual::Pipeline(actor).dump().find("vtkExtractPolyDataGeometry"), std::string::npos);
  Type(kKeptSideLabel, kCutplane, "Outside");
  EXPECT_FALSE(cut.keepsInside());
  // Hidden, the cut goes: no clip filters, no cut faces on the canvas; the plane's observers
  // hear of it.
  const int before = moved;
  manager->show(kCutplane, false);
  EXPECT_GT(moved, before);
  EXPECT_FALSE(cut.isCutting());
  EXPECT_FALSE(manager->cutPlane());
  for (const auto& [entity, actor] : manager->presentation(kColorMap)->actors()) {
    const std::string dump = visual::Pipeline(actor).dump();
    EXPECT_EQ(dump.find("Extract"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Clip"), std::string::npos) << dump;
  }
  for (const auto& a : cut.planeActors()) EXPECT_FALSE(canvas.has(a.actor));
  // Shown again, the plane is where it was.
  manager->show(kCutplane, true);
  EXPECT_EQ(manager->cutPlane()->axisOfNormal(), 3);
}

TEST_F(PresentationKinds, SlicesStandInForTheColourMapAtMultiplesOfTheirSpacing) {
  manager->select(kColorMap, 0);
  manager->show(kSlice, true);
  auto& slices = Kind<PresentationSlice>(kSlice);
  EXPECT_FALSE(manager->isShown(kColorMap));
  ASSERT_FALSE(slices.planeActors().empty());
  // Each slice of the body at a multiple of the spacing along z, with the exact potential.
  const double s = slices.spacing();
  ASSERT_GT(s, 0);
  std::set<long> planes;
  for (const auto& a : slices.planeActors()) {
    if (a.source->kind() != kColorBody) continue;
    vtkDataSet* cut = Drawn(a.actor);
    vtkDataArray* u = cut->GetPointData()->GetArray("U");
    ASSERT_NE(u, nullptr);
    for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); i += 3) {
      const double* p = cut->GetPoint(i);
      const double k = p[2] / s;
      EXPECT_NEAR(k, std::round(k), 1e-6);
      planes.insert(std::lround(k));
      EXPECT_NEAR(u->GetTuple1(i), test::spheresPotential(Radius(p)), CutTolerance(p));
    }
  }
  EXPECT_GE(planes.size(), 3u);
  // A spacing of 20 mm leaves the plane and the two at +-20 mm inside the outer sphere.
  Type(kSpacingLabel, kSlice, "20");
  EXPECT_NEAR(slices.spacing(), 0.02, 1e-9);
  planes.clear();
  for (const auto& a : slices.planeActors()) {
    vtkDataSet* cut = Drawn(a.actor);
    for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); ++i) planes.insert(std::lround(cut->GetPoint(i)[2] / 0.02));
  }
  EXPECT_EQ(planes, (std::set<long>{-1, 0, 1}));
  manager->show(kSlice, false);
  EXPECT_TRUE(manager->isShown(kColorMap));
}

TEST(LegendLabels, OneFormatForAllLabelsFromTheirRangeAndTheNumberFormatBeyondIt) {
  const struct {
    double min, max;
    int count;
    const char* format;
  } cases[] = {
      {0, 1, 11, "%3.1f"},       // 0.000 ... 1.000: one decimal left
      {-5, 5, 11, "%3.0f"},      // whole volts
      {0, 2.5, 11, "%4.2f"},     // steps of 0.25
      {12.35, 98.77, 11, "%4.2f"},  // no shared zeros: one less than the widest label
      {0, 100000, 11, ""},       // above 10000
      {0.001, 0.002, 11, ""},    // below 0.01
      {0, 0, 11, ""},            // nothing to show
  };
  for (const auto& c : cases) EXPECT_EQ(LegendActor::autoLabelFormat(c.min, c.max, c.count), c.format) << c.min << " " << c.max;
  EXPECT_EQ(LegendActor::formatValue(-5, "%3.0f"), " -5");
  EXPECT_EQ(LegendActor::formatValue(0.5, "%3.1f"), "0.5");
  EXPECT_EQ(LegendActor::formatValue(150000, ""), common::FormatNumberString(150000, 9, -3));
}

TEST(LegendFonts, TheFacesStandingForArialCourierAndTimesAreLoadedFromTheirFiles) {
  // Arial, Courier and Times are the installed Liberation Sans, Mono and Serif, regular or bold.
  const struct {
    int family;
    bool bold;
    const char* file;
  } cases[] = {
      {0, false, "LiberationSans-Regular.ttf"},
      {0, true, "LiberationSans-Bold.ttf"},
      {1, false, "LiberationMono-Regular.ttf"},
      {2, true, "LiberationSerif-Bold.ttf"},
  };
  for (const auto& c : cases) {
    auto text = vtkSmartPointer<vtkTextProperty>::New();
    text->SetBold(c.bold);
    applyLegendFont(c.family, text);
    EXPECT_EQ(text->GetFontFamily(), VTK_FONT_FILE) << c.file;
    ASSERT_NE(text->GetFontFile(), nullptr) << c.file;
    EXPECT_EQ(std::filesystem::path(text->GetFontFile()).filename(), c.file);
  }
  // A face that is not installed: VTK's own font of that name.
  EXPECT_EQ(fontFilePath("No Such Face", false), "");
  auto text = vtkSmartPointer<vtkTextProperty>::New();
  text->SetFontFamilyToCourier();
  applyLegendFont(7, text);
  EXPECT_EQ(text->GetFontFamily(), VTK_UNKNOWN_FONT);
}

}  // namespace
}  // namespace kv::plot3d
