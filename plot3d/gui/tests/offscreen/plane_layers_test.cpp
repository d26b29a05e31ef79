// The layers of the plane view over the solved concentric spheres cut through their centre,
// without a display: a canvas that records its props stands in for the view's.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/plane_layers.h"
#include "plot3d/gui/presentation_manager.h"

#include <QApplication>

#include <vtkAlgorithmOutput.h>
#include <vtkContourFilter.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::plot3d {
namespace {

QApplication& App() {
  QApplication& app = kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  return app;
}

void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

class Canvas final : public PresentationCanvas {
public:
  void addProp(vtkProp* prop) override { props.push_back(prop); }
  void removeProp(vtkProp* prop) override { std::erase(props, prop); }
  void render() override { ++renders; }
  const visual::StyleSettings& styleSettings() const override { return settings; }
  std::vector<vtkProp*> props;
  int renders = 0;
  visual::StyleSettings settings;
};

class Host final : public PresentationHost {
public:
  void notifyChanged() override {}
  void notifyLabelSelected(int, const std::string&) override {}
  void probeAt(const Point3&, vtkDataSet*, vtkIdType) override {}
  void refreshIntegralPane() override {}
  void refreshPresentationsPane(bool) override {}
  void showMessage(unsigned) override {}
  int lengthUnit() const override { return 1; }
};

class PlaneLayers : public ::testing::Test {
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
    presentations = std::make_unique<PresentationManagerVTK>(*solved_->context, canvas3d, host);
    plane = implicitPlane(PlacedPlane{});
    layers = std::make_unique<Manager2D>(plane, *presentations, canvas);
  }
  void TearDown() override {
    layers.reset();
    presentations.reset();
  }
  std::size_t actorsOf(int kind) const { return layers->layer(kind)->actors().size(); }
  bool onCanvas(int kind) const {
    for (const auto& [area, actor] : layers->layer(kind)->actors())
      if (std::find(canvas.props.begin(), canvas.props.end(), actor.GetPointer()) == canvas.props.end()) return false;
    return !layers->layer(kind)->actors().empty();
  }
  /// The pane filled by the manager: its groups by their layer's kind.
  void Fill(ui::CPropertiesPane& pane) {
    pane.SetController(layers.get());
    pane.PostRefresh(false, 0);
    Pump();
  }
  static ui::PropertyItem* Item(ui::CPropertiesPane& pane, int kind, unsigned label) {
    auto& model = pane.Grid().Model();
    for (std::size_t i = 0; i < model.Count(); ++i)
      if (model.Item(i)->Data() == static_cast<std::uint32_t>(kind)) {
        // The group's items carry label x step + the group's ordinal.
        for (unsigned ordinal = 0; ordinal < static_cast<unsigned>(kLayerItemStep); ++ordinal)
          if (auto* item = model.Item(i)->FindByData(label * kLayerItemStep + ordinal)) return item;
      }
    return nullptr;
  }
  static void Type(ui::CPropertiesPane& pane, ui::PropertyItem* item, const std::string& text) {
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->SetValueFromText(text)) << text;
    pane.ApplyProperty(*item);
    Pump(4);
  }

  static test::SolvedCase* solved_;
  Canvas canvas, canvas3d;
  Host host;
  vtkSmartPointer<vtkPlane> plane;
  std::unique_ptr<PresentationManagerVTK> presentations;
  std::unique_ptr<Manager2D> layers;
};
test::SolvedCase* PlaneLayers::solved_ = nullptr;

TEST_F(PlaneLayers, TheViewsFirstLayersShowAndTheEmptyKindsStayHidden) {
  for (int kind = 0; kind <= 5; ++kind) {
    EXPECT_TRUE(layers->layer(kind)->needsBuild()) << kind;
    EXPECT_FALSE(layers->isShown(kind)) << kind;
  }
  EXPECT_THROW(layers->layer(6), std::out_of_range);
  for (int kind : {0, 2, 4}) layers->show(kind, true);
  for (int kind : {0, 2, 4}) {
    EXPECT_TRUE(layers->isShown(kind)) << kind;
    // One actor per section: the gap is the only field region cut.
    EXPECT_EQ(actorsOf(kind), 1u) << kind;
    EXPECT_TRUE(onCanvas(kind)) << kind;
  }
  const std::size_t drawn = canvas.props.size();
  EXPECT_EQ(drawn, 3u);
  // Again on, or the empty kinds on: nothing changes.
  layers->show(0, true);
  for (int kind : {3, 5}) {
    layers->show(kind, true);
    EXPECT_FALSE(layers->isShown(kind)) << kind;
  }
  EXPECT_EQ(canvas.props.size(), drawn);
  layers->show(1, false);
  EXPECT_EQ(canvas.props.size(), drawn);
  // The outline is the two circles of the spheres in the plane, r = a and r = b.
  auto* outline = vtkPolyData::SafeDownCast(layers->layer(0)->actors().begin()->second->GetMapper()->GetInput());
  ASSERT_NE(outline, nullptr);
  ASSERT_GT(outline->GetNumberOfPoints(), 20);
  for (vtkIdType i = 0; i < outline->GetNumberOfPoints(); ++i) {
    double p[3];
    outline->GetPoint(i, p);
    const double r = std::hypot(p[0], p[1]);
    EXPECT_NEAR(p[2], 0, 1e-12);
    EXPECT_TRUE(std::abs(r - test::kA) < 2e-4 || std::abs(r - test::kB) < 6e-4) << r;
  }
}

TEST_F(PlaneLayers, TheColourMapHoldsItsQuantitysLegendWhileShown) {
  EXPECT_EQ(layers->layer(2)->option(), 0);  // the 3D colour map's quantity
  layers->show(2, true);
  EXPECT_EQ(layers->legend(0)->useCount(), 1);
  // The legend's range is the potential's on the plane.
  EXPECT_NEAR(layers->legend(0)->range()[0], 0.0, 1e-9);
  EXPECT_NEAR(layers->legend(0)->range()[1], 1.0, 1e-9);
  layers->layer(2)->selectOption(1);
  EXPECT_EQ(layers->legend(0)->useCount(), 0);
  EXPECT_EQ(layers->legend(1)->useCount(), 1);
  auto* mapper = layers->layer(2)->actors().begin()->second->GetMapper();
  EXPECT_STREQ(mapper->GetArrayName(), "GradU");
  layers->show(2, false);
  EXPECT_EQ(layers->legend(1)->useCount(), 0);
  layers->show(2, true);
  EXPECT_EQ(layers->legend(1)->useCount(), 1);
}

TEST_F(PlaneLayers, FortyEquipotentialLinesOverThePotentialsRange) {
  // A potential of 0 to 100 on the plane: step 2.5 and 40 lines from 1.25 to 98.75.
  const double range[2] = {0, 100};
  layers->legend(0)->setRange(range);
  layers->show(4, true);
  auto& lines = dynamic_cast<Equilines2d&>(*layers->layer(4));
  EXPECT_DOUBLE_EQ(lines.step(), 2.5);
  const auto levels = lines.levels();
  ASSERT_EQ(levels.size(), 40u);
  EXPECT_DOUBLE_EQ(levels.front(), 1.25);
  EXPECT_DOUBLE_EQ(levels.back(), 98.75);
  auto* filter = vtkContourFilter::SafeDownCast(
      lines.actors().begin()->second->GetMapper()->GetInputConnection(0, 0)->GetProducer());
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetNumberOfContours(), 40);
  // On the real range, 0 to 1 V: each line a circle at the radius of its potential.
  layers->rebuild();
  EXPECT_DOUBLE_EQ(lines.step(), 0.025);
  auto* drawn = vtkPolyData::SafeDownCast(lines.actors().begin()->second->GetMapper()->GetInput());
  ASSERT_GT(drawn->GetNumberOfPoints(), 100);
  auto* u = drawn->GetPointData()->GetArray("U");
  ASSERT_NE(u, nullptr);
  for (vtkIdType i = 0; i < drawn->GetNumberOfPoints(); i += 11) {
    double p[3];
    drawn->GetPoint(i, p);
    // Linear pieces of the mesh (2 mm inside r = 15 mm, 6 mm beyond): within (3h)^2 U''(r) / 8
    // of the exact potential.
    const double r = std::hypot(p[0], p[1], p[2]), h = r < 0.015 ? 0.002 : 0.006;
    const double curvature = 2 / (r * r * r * (1 / test::kA - 1 / test::kB));
    EXPECT_NEAR(test::spheresPotential(r), u->GetTuple1(i), 0.005 + 9 * h * h * curvature / 8) << r;
  }
}

TEST_F(PlaneLayers, AMovedPlaneKeepsEachLayersVisibilityAndQuantity) {
  for (int kind : {0, 2, 4}) layers->show(kind, true);
  layers->layer(2)->selectOption(9);
  // The plane leaves the model: nothing is cut, the ranges are undefined, nothing drawn.
  plane->SetOrigin(0, 0, 2 * test::kB);
  layers->rebuild();
  EXPECT_TRUE(layers->areas().areas().size() == 1u);
  EXPECT_TRUE(std::isnan(layers->areas().valueRange(0).first));
  for (int kind : {0, 2, 4}) EXPECT_TRUE(layers->isShown(kind)) << kind;
  EXPECT_EQ(layers->layer(2)->option(), 9);
  EXPECT_EQ(dynamic_cast<Equilines2d&>(*layers->layer(4)).step(), 0.0);
  // Back through the centre.
  plane->SetOrigin(0, 0, 0);
  layers->rebuild();
  EXPECT_NEAR(layers->legend(9)->range()[0], 0.999, 1e-8);
  EXPECT_EQ(layers->legend(9)->useCount(), 1);
  EXPECT_DOUBLE_EQ(dynamic_cast<Equilines2d&>(*layers->layer(4)).step(), 0.025);
  // Show only the colour map: the others go and stay hidden.
  layers->showOnly(layers->layer(2).get());
  EXPECT_FALSE(layers->isShown(0));
  EXPECT_FALSE(layers->isShown(4));
  EXPECT_TRUE(layers->isShown(2));
}

TEST_F(PlaneLayers, ThePaneListsFourLayersAndRefusesBadValuesWithTheirMessages) {
  base::ScopedScriptedPrompts prompts;
  layers->show(2, true);
  layers->show(4, true);
  ui::CPropertiesPane pane;
  Fill(pane);
  auto& model = pane.Grid().Model();
  ASSERT_EQ(model.Count(), 4u);
  const std::uint32_t kinds[] = {0, 1, 2, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(model.Item(i)->Data(), kinds[i]);
    EXPECT_EQ(model.Item(i)->Name(), layers->layer(static_cast<int>(kinds[i]))->caption());
  }
  EXPECT_EQ(model.Item(3)->Name(), "Equipotential lines");
  // Each group's rows end in the group's place: the colour map's (third) in 2.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NE(model.Item(i)->FindByData(kVisibilityLabel * kLayerItemStep + static_cast<unsigned>(i)), nullptr) << i;
  // The colour map's maximum below its minimum makes both the value; a minimum above the
  // maximum swaps them.
  Type(pane, Item(pane, 2, kLayerMaximumLabel), "-0.5");
  EXPECT_EQ(layers->legend(0)->range()[0], -0.5);
  EXPECT_EQ(layers->legend(0)->range()[1], -0.5);
  Type(pane, Item(pane, 2, kLayerMinimumLabel), "2");
  EXPECT_EQ(layers->legend(0)->range()[0], -0.5);
  EXPECT_EQ(layers->legend(0)->range()[1], 2);
  EXPECT_TRUE(prompts.Asked().empty());
  // Refused: no colours, a step of zero, a line width of 11.
  Type(pane, Item(pane, 2, kLayerColoursLabel), "0");
  EXPECT_EQ(layers->legend(0)->numberOfColors(), 256);
  Type(pane, Item(pane, 4, kEquilineStepLabel), "0");
  auto& lines = dynamic_cast<Equilines2d&>(*layers->layer(4));
  EXPECT_GT(lines.step(), 0);
  Type(pane, Item(pane, 4, kLineWidthLabel), "11");
  EXPECT_EQ(lines.lineWidth(), 1.0);
  const auto asked = prompts.Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, common::LoadResString(kNotPositiveMessage));
  EXPECT_EQ(asked[1].text, common::LoadResString(kNotPositiveMessage));
  EXPECT_EQ(asked[2].text, "The value must lie between 1 and 10.");
  // Accepted: a width of 3.
  Type(pane, Item(pane, 4, kLineWidthLabel), "3");
  EXPECT_EQ(lines.lineWidth(), 3.0);
  EXPECT_FLOAT_EQ(lines.actors().begin()->second->GetProperty()->GetLineWidth(), 3.0f);
  // Hidden through the pane: the legend goes with the colour map.
  ui::PropertyItem* visibility = Item(pane, 2, kVisibilityLabel);
  ASSERT_NE(visibility, nullptr);
  Type(pane, visibility, visibility->Options().at(1));
  EXPECT_FALSE(layers->isShown(2));
  EXPECT_EQ(layers->legend(0)->useCount(), 0);
  pane.SetController(nullptr);
}

}  // namespace
}  // namespace kv::plot3d
