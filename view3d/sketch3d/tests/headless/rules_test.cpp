// The rules of the 3D model window without a picture: the look of each entity kind over
// state, mesh level, enclosure flag and clipping; clicks and rubber bands; label events; the
// entity states kept across a rebuild; the mesh display data.

#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include "mesh3d/region_mesher.h"
#include "view3d/sketch3d/rules.h"
#include "view3d/sketch3d/tests/headless/fixture.h"

namespace kv::sketch3d {
namespace {

TEST(RestyleTable, LooksOverStateMeshLevelEnclosureAndClipping) {
  struct Case {
    const char* what;
    Look look, expected;
  };
  // A default Look is invisible. Comparing with it demands that kind, state and both flags are at
  // their defaults too, not just that nothing is shown.
  const Look hidden{};
  // The last two flags are the style's own opacity and wireframe; a case that leaves them out
  // expects both off.
  auto look = [](bool visible, int kind, int state, bool styleOpacity = false, bool wireframe = false) {
    return Look{visible, kind, state, styleOpacity, wireframe};
  };
  // The mesh level decides what stands for an entity: an edge's mesh appears from level 1, a
  // face's from level 2 if the face is meshed, a body from level 3. While clipping, a solid body
  // loses its wireframe because its cut volume is shown; an enclosure body keeps it.
  const Case cases[] = {
      {"vertex selected", VertexLook(kSelect), look(true, kVertexKind, kSelect)},
      {"vertex hidden", VertexLook(kHidden), hidden},
      {"edge dimmed", EdgeLook(kDimmed), look(true, kEdgeKind, kDimmed)},
      {"edge mesh at geometry level", EdgeMeshLook(kNormal, 0), hidden},
      {"edge mesh at level 1", EdgeMeshLook(kHover, 1), look(true, kEdgeTriangKind, kHover)},
      {"edge mesh hidden", EdgeMeshLook(kHidden, 3), hidden},
      {"spacing switched off", SpacingLook(kNormal, false, true), hidden},
      {"spacing of a vertex without one", SpacingLook(kNormal, true, false), hidden},
      {"spacing shown", SpacingLook(kSelect, true, true), look(true, kSpacingKind, kSelect)},
      {"spacing of a hidden vertex", SpacingLook(kHidden, true, true), hidden},
      {"meshed face below level 2 shows its tessellation", FaceLook(kNormal, true, 1, 0), look(true, kFaceKind, kNormal)},
      {"meshed face at level 2 shows its mesh", FaceLook(kNormal, true, 2, 0), look(true, kFaceMeshedKind, kNormal)},
      {"unmeshed face at level 3", FaceLook(kSelect, false, 3, 0), look(true, kFaceKind, kSelect)},
      {"enclosure face takes the style's opacity", FaceLook(kNormal, false, 0, 1), look(true, kFaceKind, kNormal, true)},
      {"hidden face", FaceLook(kHidden, true, 3, 1), hidden},
      {"body below level 3", BodyLook(kNormal, 2, 1, false), hidden},
      {"enclosure body at level 3", BodyLook(kNormal, 3, 1, false), look(true, kBodyKind, kNormal, true, true)},
      {"enclosure body while clipping", BodyLook(kSelect, 3, 1, true), look(true, kBodyKind, kSelect, true, true)},
      {"solid body, no clipping", BodyLook(kNormal, 3, 0, false), look(true, kBodyKind, kNormal, false, true)},
      {"solid body while clipping: its cut volume", BodyLook(kNormal, 3, 0, true), look(true, kBodyKind, kNormal, false, false)},
      {"hidden body", BodyLook(kHidden, 3, 0, true), hidden},
  };
  for (const Case& c : cases) EXPECT_EQ(c.look, c.expected) << c.what;
  // BodyLook above gives a solid body at level 3 a visible look, yet BodyDrawn says no for it when
  // nothing is clipped: whether a body is drawn is asked apart from how it looks.
  EXPECT_FALSE(BodyDrawn(0, false));
  EXPECT_TRUE(BodyDrawn(1, false));
  EXPECT_TRUE(BodyDrawn(0, true));
  EXPECT_FALSE(FaceShowsMesh(false, 3));
  EXPECT_STREQ(StyleNameOf(kFaceMeshedKind), "Sketch3d.Face");
}

// Gives each test two cubes, the sketch over them and a log of what the label observable
// publishes. The tests drive the selection rules directly and read the result from the entities'
// states and from the log.
class SketchRules : public ::testing::Test {
protected:
  void SetUp() override {
    model = test::TwoCubes();
    sketch = std::make_unique<SketchModel>(*model);
    sketch->rebuildEntities();
    faces = test::FacesOf(*sketch);
    sketch->labelObservable().Attach(&log);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and then there may be no sketch to detach from.
    if (sketch) sketch->labelObservable().Detach(&log);
  }
  SketchEntity& at(int d, int i) { return sketch->at(d, static_cast<std::size_t>(i)); }
  std::unique_ptr<geom3d::Model> model;
  std::unique_ptr<SketchModel> sketch;
  test::CubeFaces faces;
  test::EventLog log;
};

TEST_F(SketchRules, ClicksGoFromAFaceToItsBodyAndBackAndCtrlToggles) {
  // Remembers from click to click what was hit and whether a click went on to the body, so the
  // steps below depend on their order.
  ClickSelection click;
  const EntityId face{2, faces.only0.front()};
  EXPECT_EQ(click.select(*sketch, face, false), face);
  EXPECT_EQ(sketch->selectedFaces(), (std::vector<int>{face.index}));
  EXPECT_EQ(click.select(*sketch, face, false), (EntityId{3, 0})) << "second click: the body";
  EXPECT_TRUE(sketch->selectedFaces().empty());
  EXPECT_EQ(sketch->selectedBodies(), (std::vector<int>{0}));
  EXPECT_TRUE(click.bodyMode());
  // Ctrl after a click that went to a body acts on the bodies of faces.
  EXPECT_EQ(click.select(*sketch, {2, faces.only1.front()}, true), (EntityId{3, 1}));
  // In body mode a face stands for its body: the first Ctrl click adds body 1, the same click
  // again takes it out, and body 0 is untouched.
  EXPECT_EQ(sketch->selectedBodies(), (std::vector<int>{0, 1}));
  EXPECT_EQ(click.select(*sketch, {2, faces.only1.front()}, true), (EntityId{3, 1}));
  EXPECT_EQ(sketch->selectedBodies(), (std::vector<int>{0}));
  EXPECT_EQ(click.select(*sketch, {1, 0}, true), EntityId{}) << "an edge has no body to act on";
  // Third plain click on the face: the face again (it is dimmed, not selected, now).
  EXPECT_EQ(click.select(*sketch, face, false), face);
  // The plain click ended body mode, which is why the Ctrl clicks after it act on the vertex that
  // was hit.
  EXPECT_FALSE(click.bodyMode());
  EXPECT_EQ(sketch->selectedBodies(), std::vector<int>{});
  // Ctrl adds and removes entities themselves.
  click.select(*sketch, {0, 3}, true);
  EXPECT_EQ(sketch->selectedVertices(), (std::vector<int>{3}));
  click.select(*sketch, {0, 3}, true);
  EXPECT_TRUE(sketch->selectedVertices().empty());
  // A second plain click on an edge keeps the edge.
  click.select(*sketch, {1, 2}, false);
  // Unlike a face, an edge does not lead on to a body at the second click.
  click.select(*sketch, {1, 2}, false);
  EXPECT_EQ(sketch->selectedEdges(), (std::vector<int>{2}));
  // A click on empty space clears the selection.
  EXPECT_EQ(click.select(*sketch, {}, false), EntityId{});
  EXPECT_TRUE(sketch->selectedEdges().empty());
  EXPECT_TRUE(log.events.empty()) << "nothing carries a label";
  // With a name on the face the selection is published, as kind 1. The click on empty space came
  // in between, so this counts as a first click and takes the face, not the body.
  at(2, face.index).name = "wall";
  click.select(*sketch, face, false);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0], (test::EventLog::Entry{"wall", 1, kLabelSelect}));
}

// The names are kept by dimension, 0 for vertices to 3 for bodies, and a dimension with no name or
// with several is passed over. With a and b on faces and e on edges the answer is {1, "e"}; with
// two names in each filled dimension there is none.
TEST(BandLabelChoice, HighestDimensionWithExactlyOneName) {
  using Names = std::array<std::set<std::string>, 4>;
  struct Case {
    Names names;
    std::optional<std::pair<int, std::string>> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{{}, {"e"}, {"a", "b"}, {}}}, std::pair{1, std::string("e")}},
      {{{{"v"}, {"e"}, {"f"}, {"b"}}}, std::pair{3, std::string("b")}},
      {{{{"v1", "v2"}, {}, {"a", "b"}, {"x", "y"}}}, std::nullopt},
      {{{{"v"}, {}, {}, {}}}, std::pair{0, std::string("v")}},
  };
  for (const Case& c : cases) EXPECT_EQ(BandLabel(c.names), c.expected);
}

TEST_F(SketchRules, RubberBandsSelectWhatTheyTouchOrWhatLiesInsideAndPublishOneLabel) {
  const int fa = faces.only0[0], fb = faces.only0[1];
  at(2, fa).name = "a";
  at(2, fb).name = "b";
  at(1, 0).name = "edge";
  const std::vector<EntityId> picked{{2, fa}, {2, fb}, {1, 0}};
  // Crossing: everything touched, and the faces' body; two face names, one edge name, the
  // body unnamed: the edge's label goes out.
  auto label = BandSelect(*sketch, picked, false, false, [](EntityId) { return false; });
  // The predicate answered false for everything and the picked entities were selected all the
  // same: a crossing band does not depend on it.
  ASSERT_TRUE(label);
  EXPECT_EQ(*label, (std::pair{1, std::string("edge")}));
  EXPECT_EQ(sketch->selectedFaces().size(), 2u) << "selected faces stay selected on a selected body";
  // This face was not picked; it is dimmed because its body is selected.
  EXPECT_EQ(at(2, faces.only0[2]).state, kDimmed);
  EXPECT_EQ(sketch->selectedBodies(), (std::vector<int>{0}));
  ASSERT_EQ(log.events.size(), 1u);
  // Label kinds run against the dimensions, kind = 3 - dimension: bodies 0, faces 1, edges 2. The
  // edge of dimension 1 therefore travels as kind 2.
  EXPECT_EQ(log.events[0], (test::EventLog::Entry{"edge", 2, kLabelSelect}));
  // Window mode: only what lies inside; the body is not, as not all its faces are.
  label = BandSelect(*sketch, picked, true, false, [&](EntityId id) { return id == EntityId{2, fa}; });
  ASSERT_TRUE(label);
  // Face b and the edge were touched but do not lie inside, so "a" is the one name left among the
  // faces.
  EXPECT_EQ(*label, (std::pair{2, std::string("a")}));
  EXPECT_EQ(sketch->selectedFaces(), (std::vector<int>{fa}));
  EXPECT_TRUE(sketch->selectedBodies().empty());
  // Ctrl keeps the earlier selection.
  BandSelect(*sketch, {{1, 0}}, false, true, [](EntityId) { return true; });
  EXPECT_EQ(sketch->selectedFaces(), (std::vector<int>{fa}));
  EXPECT_EQ(sketch->selectedEdges(), (std::vector<int>{0}));
}

TEST_F(SketchRules, LabelAssignmentRenameAndSelectionByLabel) {
  at(2, faces.only0[0]).setSelected(*sketch, true, false);
  // The entity keeps all 17 characters, while the event's name is cut to 16. The nameless event of
  // kind -1 goes out before the one that selects by the new label.
  sketch->labelSelectedFaces("a-seventeen-chars");
  EXPECT_EQ(at(2, faces.only0[0]).name, "a-seventeen-chars") << "stored whole";
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0], (test::EventLog::Entry{"", -1, kLabelAssigned}));
  EXPECT_EQ(log.events[1], (test::EventLog::Entry{"a-seventeen-char", 1, kLabelSelect})) << "travels cut to 16";
  // Nothing selected: no entity changes, both events still go out.
  sketch->clearSelection();
  log.events.clear();
  sketch->labelSelectedBodies("box");
  EXPECT_EQ(log.events.size(), 2u);
  EXPECT_TRUE(at(3, 0).name.empty());
  // The document's events reach the observer; its own publications do not come back.
  log.events.clear();
  at(3, 0).name = "old";
  at(3, 1).setSelected(*sketch, true, false);
  Observer<const TypedLabelEvent&>* in = sketch->labelObserverRef();
  // A rename takes two events: this one leaves the old name pending, the next brings the new name.
  // It goes to body 0, which carried the pending name, and to body 1, which is selected.
  in->Notify(TypedLabelEvent::Make("old", 0, kLabelRename));
  EXPECT_EQ(sketch->pendingRename(), "old");
  in->Notify(TypedLabelEvent::Make("new", 0, kLabelAssigned));
  EXPECT_EQ(at(3, 0).name, "new") << "what carried the old name";
  EXPECT_EQ(at(3, 1).name, "new") << "what was selected";
  EXPECT_EQ(sketch->selectedBodies(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(sketch->pendingRename().empty());
  EXPECT_EQ(log.events.size(), 2u) << "the assignment's own two events";
  // Kind -1 only forgets the pending name.
  in->Notify(TypedLabelEvent::Make("x", 0, kLabelRename));
  in->Notify(TypedLabelEvent::Make("", -1, kLabelAssigned));
  EXPECT_TRUE(sketch->pendingRename().empty());
  // Select by label, and the empty name does nothing.
  in->Notify(TypedLabelEvent::Make("a-seventeen-chars", 1, kLabelSelect));
  // The name cut to 16 characters matches no entity, and the earlier selection is cleared
  // nevertheless. The direct call below passes the whole name and finds the face.
  EXPECT_TRUE(sketch->selectedBodies().empty());
  EXPECT_TRUE(sketch->selectedFaces().empty()) << "the event carries the name cut to 16";
  sketch->selectByLabel("a-seventeen-chars", 1);
  EXPECT_EQ(sketch->selectedFaces(), (std::vector<int>{faces.only0[0]}));
  in->Notify(TypedLabelEvent::Make("", 1, kLabelSelect));
  EXPECT_EQ(sketch->selectedFaces(), (std::vector<int>{faces.only0[0]}));
  // Kind 7 stands for no kind of entity, so nothing matches, but the faces selected before are
  // dropped.
  sketch->selectByLabel("new", 7);
  EXPECT_TRUE(sketch->selectedFaces().empty());
}

TEST_F(SketchRules, EntityStatesSurviveARebuild) {
  sketch->showBody(1, false);
  at(3, 0).setSelected(*sketch, true, false);
  at(1, 0).setSelected(*sketch, true, false);
  at(2, faces.only0[1]).setHovered(*sketch, true);
  sketch->setBodyTank(0, 1);
  // The flags are held by dimension and index and not by pointer, so they can be put back on
  // entities made anew.
  const EntityStates kept = EntityStates::capture(*sketch);
  EXPECT_FALSE(kept.flags[3][1].visible);
  EXPECT_TRUE(kept.flags[3][0].selected);
  EXPECT_TRUE(kept.flags[3][0].tank);
  EXPECT_FALSE(kept.flags[3][0].hovered);
  for (int f : faces.only1) EXPECT_EQ(kept.flags[2][static_cast<std::size_t>(f)], EntityFlags{}) << "hidden: all false";
  sketch->rebuildEntities();
  // The rebuild shows the hidden body again, which proves that the states checked below come from
  // restore.
  EXPECT_TRUE(at(3, 1).shown);
  kept.restore(*sketch);
  EXPECT_FALSE(at(3, 1).shown);
  EXPECT_TRUE(at(3, 0).selected);
  EXPECT_EQ(at(3, 0).tank, 1);
  EXPECT_TRUE(at(1, 0).selected);
  EXPECT_TRUE(at(2, faces.only0[1]).hovered);
  // Dimming follows from the selected body and comes back with it.
  EXPECT_EQ(at(2, faces.only0[0]).state, kDimmed);
  EXPECT_EQ(EntityStates::capture(*sketch).flags, kept.flags);
  // Restoring onto a smaller model leaves the rest alone.
  auto small = std::make_unique<geom3d::Model>();
  // One box against the two captured: restore has more flags than this sketch has entities and
  // must stop at the smaller count.
  geom3d::test::importSolids({geom3d::test::box(0, 0, 0, 1, 1, 1)}, *small);
  SketchModel one(*small);
  one.rebuildEntities();
  kept.restore(one);
  EXPECT_TRUE(one.at(3, 0).selected);
}

TEST_F(SketchRules, MeshDisplayDataFollowTheModelsMesh) {
  // The meshers must be installed before mesh() is called, and 0 is its result when nothing
  // failed. The sketch has no mesh to show until its own three build calls.
  mesh3d::installMeshers(*model);
  model->clearMesh();
  ASSERT_EQ(model->mesh(3), 0);
  EXPECT_FALSE(sketch->hasEdgeMesh());
  EXPECT_FALSE(sketch->hasVolumeMesh());
  sketch->buildEdgeMesh();
  sketch->buildFaceMesh();
  sketch->buildVolumeMesh();
  ASSERT_EQ(sketch->edgeMeshCount(), sketch->count(1));
  for (std::size_t e = 0; e < sketch->count(1); ++e) {
    vtkPolyData* m = sketch->edgeMesh(static_cast<int>(e));
    EXPECT_EQ(m->GetNumberOfVerts(), 1);
  }
  for (std::size_t f = 0; f < sketch->count(2); ++f) EXPECT_TRUE(sketch->faceHasMesh(static_cast<int>(f)));
  ASSERT_TRUE(sketch->hasVolumeMesh());
  // The cubes' tetrahedra fill 2e-6 m^3.
  double volume = 0;
  for (auto& b : sketch->bodies()) {
    vtkUnstructuredGrid* g = b.grid();
    for (vtkIdType c = 0; c < g->GetNumberOfCells(); ++c) {
      // 10 is VTK's number for a tetrahedron; the sum below reads four points per cell and relies
      // on it.
      EXPECT_EQ(g->GetCellType(c), 10);
      double p[4][3];
      for (int k = 0; k < 4; ++k) g->GetPoint(g->GetCell(c)->GetPointId(k), p[k]);
      double u[3], v[3], w[3];
      for (int k = 0; k < 3; ++k) u[k] = p[1][k] - p[0][k], v[k] = p[2][k] - p[0][k], w[k] = p[3][k] - p[0][k];
      // A sixth of the absolute triple product of the edges from point 0; the absolute value makes
      // the order of the points irrelevant. Two cubes with 0.01 m sides give 2 x 1e-6 = 2e-6.
      volume += std::abs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) / 6;
    }
  }
  EXPECT_NEAR(volume, 2e-6, 1e-12);
  // A second build keeps the grids as they are.
  vtkUnstructuredGrid* g0 = sketch->bodies()[0].grid();
  // VTK raises this time when an object is modified, so an equal value shows that the second build
  // left the grid alone.
  const vtkMTimeType time = g0->GetMTime();
  sketch->buildVolumeMesh();
  EXPECT_EQ(g0->GetMTime(), time);
  // All faces meshed: the selection stays.
  at(1, 0).setSelected(*sketch, true, false);
  // With no unmeshed face the selection is left as it is, so View3d::showMesh can call this after
  // a complete meshing without losing what the user selected.
  sketch->selectUnmeshedFaces();
  EXPECT_EQ(sketch->selectedEdges(), (std::vector<int>{0}));
  sketch->clearMesh();
  EXPECT_FALSE(sketch->hasEdgeMesh());
  EXPECT_FALSE(sketch->hasFaceMesh());
  EXPECT_FALSE(sketch->hasVolumeMesh());
  EXPECT_FALSE(sketch->faceHasMesh(0));
}

}  // namespace
}  // namespace kv::sketch3d
