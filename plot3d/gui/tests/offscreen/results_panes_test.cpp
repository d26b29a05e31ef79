// The presentations, their manager and the probe and integral panes on the solved concentric
// spheres, without a display: a canvas that records its props stands in for the view's.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/panes.h"
#include "plot3d/gui/presentation_manager.h"
#include "plot3d/gui/presentations.h"

#include <QApplication>

#include <vtkMapper.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "platform/gui/testing/grid_typing.h"

namespace kv::plot3d {
namespace {

// Fetches the shared offscreen application and registers the program's resources with it. Qt needs
// an application object before the first widget, so the suite's set-up calls this ahead of
// everything else.
QApplication& App() {
  QApplication& app = kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  return app;
}

// Lets posted events run. Pane refreshes are posted rather than done at once, so a test pumps
// after PostRefresh before it reads rows. Several rounds are made because handling one event may
// post another.
void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

// Keeps raw pointers to the props in the order they were added and owns none of them. addProp does
// not look for duplicates, so a prop added twice shows up as a larger props.size(), while
// removeProp erases every equal entry.
class RecordingCanvas final : public PresentationCanvas {
public:
  void addProp(vtkProp* prop) override { props.push_back(prop); }
  void removeProp(vtkProp* prop) override { std::erase(props, prop); }
  void render() override { ++renders; }
  const visual::StyleSettings& styleSettings() const override { return settings; }
  std::vector<vtkProp*> props;
  int renders = 0;
  visual::StyleSettings settings;
};

// Counts or stores the notifications that the tests read back and drops the others. As
// refreshIntegralPane only counts, no pane is refreshed through this host; a test has to post the
// refresh itself.
class RecordingHost final : public PresentationHost {
public:
  void notifyChanged() override { ++changes; }
  void notifyLabelSelected(int dimension, const std::string& name) override { labels.emplace_back(dimension, name); }
  void probeAt(const Point3&, vtkDataSet*, vtkIdType) override {}
  void refreshIntegralPane() override { ++integralRefreshes; }
  void refreshPresentationsPane(bool) override {}
  void showMessage(unsigned id) override { messages.push_back(id); }
  int lengthUnit() const override { return unit; }
  // Unit 1 is millimetres: a coordinate typed as 12.5 is stored as 0.0125 m.
  int changes = 0, integralRefreshes = 0, unit = 1;
  std::vector<std::pair<int, std::string>> labels;
  std::vector<unsigned> messages;
};

// The field is solved once and shared by the suite, while the canvas, the host and the manager are
// new for each test. Changes to the shared context therefore carry over from test to test: SetUp
// clears the selection, but a test that hides regions must show them again. The manager is
// declared after the canvas and the host it was given, and TearDown destroys it before them.
class ResultsPanes : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    App();
    // The mesh is about 2 mm fine near the inner sphere and 6 mm further out, which is what the
    // tolerances below are built on. The released pointer is owned by the suite and deleted in
    // TearDownTestSuite.
    solved_ = test::concentricSpheres(0.002, 0.006).release();
  }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  void SetUp() override {
    context().deselectAll();
    manager = std::make_unique<PresentationManagerVTK>(context(), canvas, host);
  }
  void TearDown() override { manager.reset(); }
  PlotContext& context() { return *solved_->context; }
  // Finds an entity by name and returns a reference into the list, so changes reach the shared
  // context. An unknown name throws, which ends the test instead of letting it go on with a wrong
  // entity.
  template <class List>
  static auto& named(List& list, const std::string& name) {
    for (auto& e : list)
      if (e.name == name) return e;
    throw std::runtime_error(name);
  }
  // The actors are keyed by non-const entity pointers, hence the cast; the entity is not changed.
  // at() throws when this kind has no actor for the entity.
  vtkProp* actorOf(int kind, const VtkEntity& e) { return manager->presentation(kind)->actors().at(const_cast<VtkEntity*>(&e)); }
  /// Enters a text into an item as the grid stores an edit, and hands it to the controller.
  static void Type(ui::CPropertiesPane& pane, ui::PropertyItem* item, const std::string& text) {
    // A failed ASSERT here leaves only this helper, and the calling test continues. Callers look
    // the row up by its data before each call, as an applied edit may have rebuilt the rows.
    ASSERT_NE(item, nullptr);
    // A row can take a text if it is editable or offers a choice of at least two options.
    ASSERT_TRUE(item->AllowEdit() || item->Options().size() >= 2);
    ASSERT_TRUE(item->SetValueFromText(text)) << text;
    pane.ApplyProperty(*item);
    Pump(4);
  }
  static double Value(ui::PropertyItem* item) { return static_cast<double>(ui::GetPropertyFloat(*item)); }

  static test::SolvedCase* solved_;
  RecordingCanvas canvas;
  RecordingHost host;
  std::unique_ptr<PresentationManagerVTK> manager;
};
test::SolvedCase* ResultsPanes::solved_ = nullptr;

TEST_F(ResultsPanes, ShowingAndHidingPutsEachActorOnTheCanvasOnce) {
  EXPECT_FALSE(manager->isShown(kGeometry));
  manager->show(kGeometry, true);
  ASSERT_TRUE(manager->isShown(kGeometry));
  const std::size_t drawn = canvas.props.size();
  EXPECT_EQ(drawn, context().faces.size() + context().edges.size());
  manager->show(kGeometry, true);
  manager->presentation(kGeometry)->setVisible(true);
  // Neither a repeated show nor a direct setVisible may add the actors again; the recording canvas
  // would count the doubles.
  EXPECT_EQ(canvas.props.size(), drawn);
  // The colour map draws the domain's faces, over the potential's range 0 to 1 V.
  manager->select(kColorMap, 0);
  // The gap has two walls, inner and outer, so the map brings one actor for each. They come on top
  // of the geometry, which stays shown.
  EXPECT_EQ(canvas.props.size(), drawn + 2);
  const ValueRange u = manager->valueRange(0, 0);
  EXPECT_NEAR(u.first, 0.0, 1e-9);
  EXPECT_NEAR(u.second, 1.0, 1e-9);
  // Show only this: the geometry goes.
  manager->showOnly(*manager->presentation(kColorMap));
  EXPECT_FALSE(manager->isShown(kGeometry));
  EXPECT_EQ(canvas.props.size(), 2u);
  // A reset takes the actors off and leaves it to be built again.
  manager->presentation(kColorMap)->reset(false);
  EXPECT_TRUE(canvas.props.empty());
  EXPECT_TRUE(manager->presentation(kColorMap)->needsBuild());
  // Kinds outside 0-9 are refused as out of range.
  EXPECT_THROW(manager->presentation(10), std::out_of_range);
  // Unlike presentation(), option() answers an unknown kind with -1 and does not throw.
  EXPECT_EQ(manager->option(42), -1);
}

TEST_F(ResultsPanes, RangesFollowTheSelectionAndNarrowRangesAreWidened) {
  // Over the shown faces: the two walls, 0 V and 1 V.
  ValueRange r = manager->valueRange(0, 1);
  EXPECT_NEAR(r.first, 0.0, 1e-9);
  EXPECT_NEAR(r.second, 1.0, 1e-9);
  // Over the selected inner wall alone: 1 V, widened by a hundredth's decade on both sides.
  named(context().faces, "inner").select(context(), true);
  // The second argument picks what the range is taken over: 0 the domain, 1 the shown faces, 2 the
  // selection.
  r = manager->valueRange(0, 2);
  // A constant 1 V has no width. A hundredth of it is 0.01, whose decade is 0.01, so the range
  // becomes 1 - 0.01 to 1 + 0.01.
  EXPECT_NEAR(r.first, 0.99, 1e-9);
  EXPECT_NEAR(r.second, 1.01, 1e-9);
  // Nothing selected: (0, 1).
  context().deselectAll();
  r = manager->valueRange(0, 2);
  // Compared exactly, because this is a fixed fallback and not a computed range.
  EXPECT_EQ(r, (ValueRange{0.0, 1.0}));
  // The relative permittivity is 1 everywhere in the gap: a constant, widened by a step of
  // its hundredth's decade (0.01 or, just below 1, 0.001).
  r = manager->valueRange(9, 0);
  EXPECT_LT(r.first, 1.0 - 0.0009);
  EXPECT_GT(r.second, 1.0 + 0.0009 - 1e-9);
  // Both steps pass these bounds: 0.01 gives a width of 0.02 and 0.001 one of about 0.002, each
  // under 0.021.
  EXPECT_LT(r.second - r.first, 0.021);
  // The range helpers.
  EXPECT_TRUE(isEmptyRange(makeRange(2, 1)));
  // A range whose first value exceeds its second is empty and adds nothing to a hull: (2, 1) with
  // (0, 3) stays (0, 3). Disjoint ranges intersect in such an empty range.
  EXPECT_EQ(rangeHull(makeRange(2, 1), ValueRange{0, 3}), (ValueRange{0, 3}));
  EXPECT_TRUE(isEmptyRange(rangeIntersection(ValueRange{0, 1}, ValueRange{2, 3})));
  EXPECT_EQ(niceRange(ValueRange{5, 7}, 0), (ValueRange{5, 7}));
}

TEST_F(ResultsPanes, TheColourMapsQuantityChoiceRebuildsItOverThatRange) {
  ui::CPropertiesPane pane;
  pane.resize(320, 480);
  pane.show();
  manager->select(kColorMap, 0);
  pane.SetController(manager.get());
  pane.PostRefresh(false, 0);
  Pump();
  auto* map = dynamic_cast<PresentationColorMap*>(manager->presentation(kColorMap).get());
  ASSERT_NE(map, nullptr);
  double r[2];
  map->lookupTable()->GetTableRange(r);
  EXPECT_NEAR(r[1], 1.0, 1e-9);
  // The field strength: the range of |E| over the domain, the same number of actors.
  const std::size_t actors = map->actors().size();
  // A row's data is its label times the item step plus the place of its group in the pane. The
  // colour map's place equals its kind, so kColorMap can be added directly.
  ui::PropertyItem* quantity = pane.Grid().FindItemByData(kQuantityLabel * kPresentationItemStep + kColorMap);
  ASSERT_NE(quantity, nullptr);
  ASSERT_GE(quantity->Options().size(), 10u);
  Type(pane, quantity, quantity->Options()[1]);
  EXPECT_EQ(map->option(), 1);
  EXPECT_EQ(manager->option(kColorMap), 1);
  map->lookupTable()->GetTableRange(r);
  const ValueRange e = manager->valueRange(1, 0);
  // Exact equality holds because the lookup table takes over the manager's range for the whole
  // domain unchanged.
  EXPECT_DOUBLE_EQ(r[0], e.first);
  EXPECT_DOUBLE_EQ(r[1], e.second);
  // The strongest field is at the inner wall: about 1 / (a (1 - a / b)) = 150 V/m.
  EXPECT_NEAR(e.second, 150.0, 0.3 * 150.0);
  EXPECT_EQ(map->actors().size(), actors);
  // The rebuild replaces the actors. If the old ones stayed on the canvas, it would hold more
  // props than the map has actors.
  EXPECT_EQ(canvas.props.size(), actors);
  EXPECT_EQ(std::string(map->actors().begin()->second->GetMapper()->GetArrayName()), "GradU");
}

TEST_F(ResultsPanes, RunningOutOfMemorySaysSoAndResetsThatPresentation) {
  manager->show(kGeometry, true);
  manager->select(kColorMap, 0);
  const std::size_t geometry = manager->presentation(kGeometry)->actors().size();
  // The handler is called directly, so no allocation has to fail for this test.
  manager->onOutOfMemory(kColorMap, false);
  EXPECT_EQ(host.messages, (std::vector<unsigned>{kOutOfMemoryMessage}));
  EXPECT_FALSE(manager->isShown(kColorMap));
  EXPECT_TRUE(manager->presentation(kColorMap)->needsBuild());
  // The rest stays as it was and the colour map can be shown again.
  EXPECT_EQ(canvas.props.size(), geometry);
  // The reset left the map needing a build, so this show builds it anew.
  manager->show(kColorMap, true);
  EXPECT_TRUE(manager->isShown(kColorMap));
}

TEST_F(ResultsPanes, ClicksSelectAFaceThenItsRegionAndCtrlToggles) {
  manager->show(kGeometry, true);
  FaceEntity& inner = named(context().faces, "inner");
  RegionEntity& gap = named(context().regions, "gap");
  // The first flag is the Ctrl key. The prop is what a click on the canvas would have hit, and the
  // manager finds the entity from it.
  manager->pick(actorOf(kGeometry, inner), false, false);
  EXPECT_TRUE(inner.selected);
  EXPECT_EQ(inner.state, kSelect);
  ASSERT_FALSE(host.labels.empty());
  // The first number is the entity's dimension: 2 for a face, 3 for a region.
  EXPECT_EQ(host.labels.back(), (std::pair<int, std::string>{2, "inner"}));
  // A second plain click on the selected face selects its shown domain region.
  manager->pick(actorOf(kGeometry, inner), false, false);
  EXPECT_TRUE(gap.selected);
  EXPECT_FALSE(inner.selected);
  // The face is dimmed rather than normal because something else is selected now.
  EXPECT_EQ(inner.state, kDimmed);
  EXPECT_EQ(host.labels.back(), (std::pair<int, std::string>{3, "gap"}));
  // Ctrl on the region toggles it off; a click on nothing clears the selection.
  manager->pick(actorOf(kGeometry, inner), true, false);
  // The click lands on the face's actor again, but with its region selected Ctrl acts on the
  // region.
  EXPECT_FALSE(gap.selected);
  // Selects something first, so that the click on nothing, passed as a null prop, has a selection
  // to clear.
  manager->pick(actorOf(kGeometry, named(context().faces, "outer")), false, false);
  manager->pick(nullptr, false, false);
  EXPECT_TRUE(context().selectedFaceIds().empty());
  EXPECT_TRUE(context().selectedRegionIds().empty());
  // The five picks each changed the selection, and at least four notifications must have come of
  // them.
  EXPECT_GT(host.changes, 3);
  // Hiding the region hides its faces and clears their selection.
  inner.select(context(), true);
  context().setShown(gap, false);
  // The inner wall lies between the gap and the core, so both regions are hidden before the face
  // is checked.
  context().setShown(named(context().regions, "core"), false);
  EXPECT_EQ(inner.state, kHidden);
  EXPECT_FALSE(inner.selected);
  // Also needed by the tests that follow: the context is shared and SetUp does not restore
  // visibility.
  context().setAllShown(true);
  EXPECT_EQ(inner.state, kNormal);
}

TEST_F(ResultsPanes, ThePresentationsPaneListsThePresentationsAndTheModel) {
  ui::CPropertiesPane pane;
  pane.resize(320, 480);
  pane.show();
  manager->show(kGeometry, true);
  pane.SetController(manager.get());
  pane.PostRefresh(false, 0);
  Pump();
  ui::PropertyItem* nodes = pane.Grid().FindItemByData(34052 * kPresentationItemStep);
  ASSERT_NE(nodes, nullptr);
  // Compared as text, so the count has to appear in plain digits without grouping.
  EXPECT_EQ(nodes->ValueText(), std::to_string(context().model().microNodeCount()));
  // The colour map's visibility row shows it.
  ui::PropertyItem* visibility = pane.Grid().FindItemByData(kVisibilityLabel * kPresentationItemStep + kColorMap);
  ASSERT_NE(visibility, nullptr);
  // Option 1 of a visibility row means hidden, the state of the colour map until the edit below.
  EXPECT_EQ(ui::GetPropertyOptionIndex(*visibility), 1);
  Type(pane, visibility, "Visible");
  EXPECT_TRUE(manager->isShown(kColorMap));
  EXPECT_TRUE(manager->isShown(kGeometry));
}

TEST_F(ResultsPanes, TheProbePaneShowsTheEightValuesAtTypedMillimetres) {
  ProbePaneController probe;
  probe.setContext(&context());
  probe.setPresentationManager(manager.get());
  ui::CPropertiesPane pane;
  pane.resize(320, 480);
  pane.show();
  pane.SetController(&probe);
  pane.PostRefresh(false, 0);
  Pump();
  // At the origin (inside the conductor) nothing: the empty group.
  EXPECT_NE(pane.Grid().FindItemByData(35514), nullptr);
  // The rows take one coordinate at a time, so the probe passes through (12.5, 0, 0) and (12.5,
  // 10, 0) before it reaches its point.
  Type(pane, pane.Grid().FindItemByData(kProbeX), "12.5");
  Type(pane, pane.Grid().FindItemByData(kProbeY), "10");
  Type(pane, pane.Grid().FindItemByData(kProbeZ), "-6");
  EXPECT_DOUBLE_EQ(probe.point()[0], 0.0125);
  EXPECT_NEAR(probe.point()[1], 0.010, 1e-12);
  EXPECT_NEAR(probe.point()[2], -0.006, 1e-12);
  ASSERT_FALSE(probe.values().empty());
  // r is about 17.1 mm, between the spheres at 10 and 30 mm. The exact potential there is (1/r -
  // 1/b) / (1/a - 1/b), or (58.5 - 33.3) / 66.7 = 0.38 V.
  const double r = std::sqrt(0.0125 * 0.0125 + 0.01 * 0.01 + 0.006 * 0.006);
  EXPECT_NEAR(probe.values().u(), test::spheresPotential(r), 0.03);
  const auto e = test::spheresField(0.0125, 0.010, -0.006);
  const auto g = probe.values().grad();
  // The tolerance comes to about 9.4 V/m for each component, against an exact field strength of
  // about 51 V/m at this radius.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[static_cast<std::size_t>(c)], e[static_cast<std::size_t>(c)], 2 * 0.002 / r * 40) << c;
  // The pane shows them: "U" and "K" first, then magnitude and components of both vectors.
  ASSERT_EQ(pane.Grid().FindItemByData(35514), nullptr);
  ui::PropertyItem* values = pane.Grid().FindItemByData(35115);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->SubItemCount(), 2u);
  EXPECT_NEAR(Value(values->SubItem(0)), probe.values().u(), 1e-6);
  // K is the relative permittivity, 1 in the gap.
  EXPECT_NEAR(Value(values->SubItem(1)), 1.0, 1e-6);
  std::vector<double> magnitudes;
  for (std::size_t i = 0; i < pane.Grid().Model().Count(); ++i) {
    ui::PropertyItem* group = pane.Grid().Model().Item(i);
    // The two vector groups are recognised by their shape: four rows, the first of them the
    // magnitude. They are collected in pane order, the field strength before the displacement.
    if (group->SubItemCount() == 4 && group->SubItem(0)->Data() == 34049) magnitudes.push_back(Value(group->SubItem(0)));
  }
  ASSERT_EQ(magnitudes.size(), 2u);
  const double m = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  EXPECT_NEAR(magnitudes[0], m, 1e-5 * m);
  // With K = 1 the displacement is the vacuum permittivity times the field strength, some 4.5e-10
  // here. The tolerance is scaled with it, since a fixed one such as 1e-6 would let any small
  // value pass.
  EXPECT_NEAR(magnitudes[1], kVacuumPermittivity * m, 1e-5 * kVacuumPermittivity * m);
  // Back into the conductor: no value again.
  Type(pane, pane.Grid().FindItemByData(kProbeX), "1");
  Type(pane, pane.Grid().FindItemByData(kProbeY), "0");
  Type(pane, pane.Grid().FindItemByData(kProbeZ), "0");
  // The point (1, 0, 0) mm lies 1 mm from the centre, well inside the conductor of 10 mm.
  EXPECT_TRUE(probe.values().empty());
  EXPECT_NE(pane.Grid().FindItemByData(35514), nullptr);
}

TEST_F(ResultsPanes, TheIntegralPaneGivesTheChargeOfTheConductorAndTheEnergyOfTheGap) {
  IntegralPaneController integral;
  integral.setContext(&context());
  ui::CPropertiesPane pane;
  pane.resize(320, 480);
  pane.show();
  pane.SetController(&integral);
  // At 1 V the exact charge equals the capacitance in number, about 1.67e-12, and the exact energy
  // is half of it. Both serve as references below.
  const double c = test::spheresCapacitance();
  // Nothing selected: zero counts, no region rows.
  pane.PostRefresh(false, 0);
  Pump();
  ASSERT_NE(pane.Grid().FindItemByData(35378), nullptr);
  EXPECT_EQ(pane.Grid().FindItemByData(35378)->ValueText(), "0");
  EXPECT_EQ(pane.Grid().FindItemByData(35365), nullptr);
  // The conductor: its charge C x 1 V, no volume rows.
  manager->selectByName("core", 0, false);
  // The manager wrote the selection into the shared context, where the controller reads it. The
  // pane still needs this refresh, as the recording host passes none on.
  pane.PostRefresh(false, 0);
  Pump();
  ASSERT_NE(pane.Grid().FindItemByData(5), nullptr);
  // The charge may be off by 2 * 0.002 / 0.01, that is 40 %, because it rests on the field right
  // at the wall, where the potential changes fastest across an element.
  EXPECT_NEAR(Value(pane.Grid().FindItemByData(5)), c, 2 * 0.002 / test::kA * c);
  EXPECT_EQ(pane.Grid().FindItemByData(12), nullptr);
  // The row that counts regions is absent although the core is itself a region of the context: a
  // conductor has no field volume to integrate over.
  EXPECT_EQ(pane.Grid().FindItemByData(35365), nullptr);
  // The gap: one region and its energy C / 2.
  manager->clearSelection();
  manager->selectByName("gap", 0, false);
  pane.PostRefresh(false, 0);
  Pump();
  ASSERT_NE(pane.Grid().FindItemByData(35365), nullptr);
  EXPECT_EQ(pane.Grid().FindItemByData(35365)->ValueText(), "1");
  ASSERT_NE(pane.Grid().FindItemByData(12), nullptr);
  // The energy must come within 5 % of its exact value of about 0.83e-12 J, a much closer bound
  // than the charge's.
  EXPECT_NEAR(Value(pane.Grid().FindItemByData(12)), c / 2, 0.05 * c / 2);
  // The row must also agree with the controller's own result, whatever the error of the solution.
  EXPECT_NEAR(Value(pane.Grid().FindItemByData(12)), integral.results().energy, 1e-6 * c);
}

}  // namespace
}  // namespace kv::plot3d

namespace kv::plot3d {
namespace {

TEST_F(ResultsPanes, TheIntegralPaneLaysNamesAndValuesOutSideBySideAtADocksWidth) {
  IntegralPaneController integral;
  integral.setContext(&context());
  manager->selectByName("gap", 0, false);
  for (const int width : {260, 320}) {
    SCOPED_TRACE(width);
    ui::CPropertiesPane pane;
    pane.resize(width, 480);
    pane.show();
    pane.SetController(&integral);
    pane.PostRefresh(false, 0);
    Pump();
    auto& grid = pane.Grid();
    int rows = 0;
    // Visits a row and then its children. It is a std::function because a lambda held by auto
    // could not call itself by name.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* row) {
      ui::PropertyItem* item = grid.ItemOfRow(row);
      // Rows that span the first column are headings without a value, so there is nothing to lay
      // out side by side.
      if (item != nullptr && !row->isFirstColumnSpanned()) {
        ++rows;
        const QRect name = grid.NameRect(item);
        // The 1 is taken off to get the last pixel inside the column, matching QRect::right(),
        // which is also inclusive. The strict comparisons below depend on that.
        const int valueLeft = grid.columnViewportPosition(1), valueRight = valueLeft + grid.columnWidth(1) - 1;
        EXPECT_LT(name.right(), valueLeft) << row->text(0).toStdString();
        EXPECT_LT(valueRight, grid.viewport()->width()) << row->text(0).toStdString();
        EXPECT_FALSE(grid.IsValueTruncated(item)) << row->text(0).toStdString() << " = " << row->text(1).toStdString();
      }
      for (int k = 0; k < row->childCount(); ++k) walk(row->child(k));
    };
    for (int k = 0; k < grid.topLevelItemCount(); ++k) walk(grid.topLevelItem(k));
    // Guards against a pane without rows, for which the walk would check nothing and pass.
    EXPECT_GT(rows, 5);
    if (width == 260) pane.grab().save(QString(KV_BINARY_DIR) + "/screenshots/results3d-integral-pane-narrow.png");
  }
}

}  // namespace
}  // namespace kv::plot3d

namespace kv::plot3d {
namespace {

TEST_F(ResultsPanes, TypedProbeCoordinatesLeaveNoEditorOverTheNames) {
  ProbePaneController probe;
  probe.setContext(&context());
  probe.setPresentationManager(manager.get());
  ui::CPropertiesPane pane;
  pane.resize(260, 480);
  pane.show();
  pane.SetController(&probe);
  pane.PostRefresh(false, 0);
  Pump();
  // The point (20, 0, 15) mm is 25 mm from the centre and so in the gap, where the pane has values
  // to show. The rows are typed into through the grid here, not through the fixture's Type, which
  // stores the text on the item directly.
  for (const auto& [id, text] : {std::pair{kProbeX, "20"}, std::pair{kProbeY, "0"}, std::pair{kProbeZ, "15"}}) {
    ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane.Grid(), pane.Grid().FindItemByData(id), text));
    Pump(8);
  }
  auto& grid = pane.Grid();
  int shown = 0;
  for (QWidget* w : grid.viewport()->findChildren<QWidget*>()) {
    // findChildren also returns the widgets inside an editor. Only direct children of the viewport
    // are judged, since the others have positions relative to their own parent.
    if (!w->isVisible() || w->parentWidget() != grid.viewport()) continue;
    ++shown;
    EXPECT_GE(w->geometry().left(), grid.columnViewportPosition(1)) << "an editor lies over the names";
  }
  // The editor of the row typed last may still be open, but those of the earlier rows must be
  // gone.
  EXPECT_LE(shown, 1);
  pane.grab().save(QString(KV_BINARY_DIR) + "/screenshots/results3d-probe-pane-typed.png");
}

}  // namespace
}  // namespace kv::plot3d
