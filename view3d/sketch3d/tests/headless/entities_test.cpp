// The display entities over an imported model: their data, their state rules and the body
// operations of the sketch model.

#include <algorithm>

#include <vtkPointSource.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include "view3d/sketch3d/tests/headless/fixture.h"

namespace kv::sketch3d {
namespace {

// The model is declared before the sketch built on it, so the sketch is destroyed first.
class TwoCubesSketch : public ::testing::Test {
protected:
  void SetUp() override {
    model = test::TwoCubes();
    sketch = std::make_unique<SketchModel>(*model);
    // Has to come before FacesOf(), which walks the sketch's faces and the bodies around them.
    sketch->rebuildEntities();
    faces = test::FacesOf(*sketch);
  }
  // Looks the entity up on each call, so tests can go on using it after a rebuild without holding
  // an old reference.
  SketchEntity& body(int i) { return sketch->at(3, static_cast<std::size_t>(i)); }
  SketchEntity& face(int i) { return sketch->at(2, static_cast<std::size_t>(i)); }
  std::unique_ptr<geom3d::Model> model;
  std::unique_ptr<SketchModel> sketch;
  test::CubeFaces faces;
};

TEST_F(TwoCubesSketch, EntitiesMirrorTheModelInMetresAtTheirOwnIndices) {
  const auto& user = model->userModel();
  ASSERT_EQ(sketch->count(0), user.vertices().size());
  ASSERT_EQ(sketch->count(1), user.edges().size());
  // Two cubes have 6 + 6 faces, and the one they share counts once: 11.
  ASSERT_EQ(sketch->count(2), 11u);
  ASSERT_EQ(sketch->count(3), 2u);
  // FacesOf() leaves -1 when no face has two distinct bodies, so this proves the cubes really were
  // joined.
  ASSERT_GE(faces.shared, 0);
  EXPECT_EQ(faces.only0.size(), 5u);
  EXPECT_EQ(faces.only1.size(), 5u);
  for (int d = 0; d <= 3; ++d)
    for (std::size_t i = 0; i < sketch->count(d); ++i) {
      SketchEntity& e = sketch->at(d, i);
      EXPECT_EQ(e.index, static_cast<int>(i));
      EXPECT_EQ(e.dimension, d);
      EXPECT_EQ(e.userEntity, user.entity(d, i));
      EXPECT_EQ(e.state, kNormal);
    }
  // Vertices at kernel millimetres times 0.001, inside the 20 x 10 x 10 mm box.
  for (auto& v : sketch->vertices()) {
    const double* c = v.pointSource()->GetCenter();
    EXPECT_GE(c[0], -1e-9);
    EXPECT_LE(c[0], 0.020 + 1e-9);
    EXPECT_LE(c[2], 0.010 + 1e-9);
  }
  for (auto& e : sketch->edges()) {
    ASSERT_GE(e.polyData()->GetNumberOfPoints(), 2);
    // An edge is a chain of two-point segments: n points give n - 1 lines.
    EXPECT_EQ(e.polyData()->GetNumberOfLines(), e.polyData()->GetNumberOfPoints() - 1);
  }
  // A square face takes at least two triangles.
  for (auto& f : sketch->faces()) EXPECT_GE(f.polyData()->GetNumberOfPolys(), 2);
  for (auto& b : sketch->bodies()) {
    EXPECT_TRUE(b.shown);
    // Bodies start shown but with an empty grid: building the entities adds no volume cells.
    EXPECT_EQ(b.grid()->GetNumberOfCells(), 0);
  }
  // Parts are counted per body, so the shared face and its corners belong to both: each cube still
  // has 6 faces and 8 vertices.
  EXPECT_EQ(sketch->partsOfBody(0, 2).size(), 6u);
  EXPECT_EQ(sketch->partsOfBody(1, 0).size(), 8u);
}

TEST_F(TwoCubesSketch, HiddenEntitiesLoseTheirFlagsAndRefuseSelection) {
  const int f = faces.only0.front();
  ASSERT_TRUE(face(f).setSelected(*sketch, true, false));
  face(f).setHovered(*sketch, true);
  // Both flags are set now, and selection outranks hover.
  EXPECT_EQ(face(f).state, kSelect);
  EXPECT_FALSE(face(f).setSelected(*sketch, true, false)) << "selecting a selected face changes nothing";
  EXPECT_EQ(face(f).state, kSelect);
  sketch->showBody(0, false);
  EXPECT_EQ(body(0).state, kHidden);
  EXPECT_EQ(face(f).state, kHidden);
  EXPECT_FALSE(face(f).selected);
  EXPECT_FALSE(face(f).hovered);
  EXPECT_FALSE(face(f).setSelected(*sketch, true, false));
  EXPECT_FALSE(body(0).setSelected(*sketch, true, false));
  // The shared face still has a shown body.
  EXPECT_EQ(face(faces.shared).state, kNormal);
  // Vertices and edges of body 0 alone are hidden; those on the shared face are not.
  int hiddenVertices = 0;
  for (auto& v : sketch->vertices()) hiddenVertices += v.state == kHidden ? 1 : 0;
  // Body 0 has 8 corners. The 4 on the shared face also belong to body 1, which is still shown, so
  // 4 are hidden.
  EXPECT_EQ(hiddenVertices, 4);
  face(f).reveal(*sketch);
  EXPECT_TRUE(body(0).shown);
  // Normal and not selected, because hiding cleared the flags and revealing doesn't bring them
  // back.
  EXPECT_EQ(face(f).state, kNormal);
}

TEST_F(TwoCubesSketch, FacesOfASelectedBodyAreDimmedUnlessSelectedOrHovered) {
  // Each cube has five faces of its own, so front(), back() and [1] are three different faces: one
  // selected, one hovered, one left plain.
  const int f1 = faces.only1.front(), f1b = faces.only1.back();
  ASSERT_TRUE(face(f1).setSelected(*sketch, true, false));
  face(f1b).setHovered(*sketch, true);
  ASSERT_TRUE(body(1).setSelected(*sketch, true, false));
  EXPECT_EQ(body(1).state, kSelect);
  // One selected body among its neighbours is enough to dim a face.
  EXPECT_EQ(face(faces.shared).state, kDimmed) << "between a selected and an unselected body";
  EXPECT_EQ(face(faces.only1[1]).state, kDimmed);
  EXPECT_EQ(face(f1).state, kSelect);
  EXPECT_EQ(face(f1b).state, kHover);
  EXPECT_EQ(face(faces.only0.front()).state, kNormal);
  // Quiet: the body alone changes; its faces keep their state until recomputed.
  ASSERT_TRUE(body(1).setSelected(*sketch, false, true));
  EXPECT_EQ(face(faces.only1[1]).state, kDimmed);
  sketch->clearSelection();
  EXPECT_EQ(face(faces.only1[1]).state, kNormal);
  EXPECT_TRUE(sketch->selectedFaces().empty());
}

TEST_F(TwoCubesSketch, EnclosureFlagsOfFacesFollowTheirShownBodies) {
  sketch->setBodyTank(1, 1);
  EXPECT_EQ(face(faces.only1.front()).tank, 1);
  EXPECT_EQ(face(faces.shared).tank, 0) << "between an enclosure and a solid body";
  // With the solid body hidden, the shared face lies only on the enclosure.
  sketch->showBody(0, false);
  // Only shown bodies count towards a face's flag, so hiding or showing a neighbour can change it.
  EXPECT_EQ(face(faces.shared).tank, 1);
  sketch->showBody(0, true);
  // Only a face is selected, so the selection calls below have to reach body 0 through it.
  face(faces.only0.front()).setSelected(*sketch, true, false);
  EXPECT_TRUE(sketch->selectionTankIs(0));
  sketch->setSelectionTank(1);
  EXPECT_EQ(body(0).tank, 1);
  // Both bodies carry the flag now, so the shared face does too, with both shown.
  EXPECT_EQ(face(faces.shared).tank, 1);
  EXPECT_TRUE(sketch->selectionTankIs(1));
  // Still null although both bodies are flagged, so the flag alone doesn't make a body the one
  // returned here.
  EXPECT_EQ(sketch->tankBody(), nullptr) << "no enclosing box in the model";
}

TEST_F(TwoCubesSketch, ShowOnlyHideAndRevealWorkThroughFacesAndBodies) {
  // A selected face whose body is selected too: that body is shown once, the other hidden.
  face(faces.only0.front()).setSelected(*sketch, true, false);
  body(0).setSelected(*sketch, true, false);
  EXPECT_EQ(sketch->bodiesBehindFaces(sketch->selectedFaces()), (std::vector<int>{0}));
  sketch->showOnlySelection();
  EXPECT_TRUE(body(0).shown);
  EXPECT_FALSE(body(1).shown);
  EXPECT_EQ(face(faces.only1.front()).state, kHidden);
  // Checks only that the face isn't hidden: body 0 is selected, so its faces need not be in the
  // normal state.
  EXPECT_NE(face(faces.shared).state, kHidden);
  sketch->showAllBodies(true);
  // Faces and bodies selected: only the bodies behind the faces hide.
  sketch->clearSelection();
  face(faces.only1.front()).setSelected(*sketch, true, false);
  body(0).setSelected(*sketch, true, false);
  // With false this is a dry run: it tells whether there is something to hide and leaves the
  // bodies as they are.
  EXPECT_TRUE(sketch->hideSelection(false));
  EXPECT_TRUE(body(1).shown) << "without apply nothing changes";
  EXPECT_TRUE(sketch->hideSelection(true));
  EXPECT_FALSE(body(1).shown);
  EXPECT_TRUE(body(0).shown);
  // The shared face now lies on body 0 only; selected, it reveals body 1 behind it.
  sketch->clearSelection();
  // An empty selection gives nothing to hide.
  EXPECT_FALSE(sketch->hideSelection(false));
  face(faces.shared).setSelected(*sketch, true, false);
  EXPECT_TRUE(sketch->revealBehindFaces(false));
  EXPECT_FALSE(body(1).shown);
  EXPECT_TRUE(sketch->revealBehindFaces(true));
  EXPECT_TRUE(body(1).shown);
  // Both bodies of the face are shown again, so nothing is left to reveal.
  EXPECT_FALSE(sketch->revealBehindFaces(false));
  sketch->isolateBody(1);
  EXPECT_FALSE(body(0).shown);
  EXPECT_TRUE(body(1).shown);
}

TEST_F(TwoCubesSketch, RebuildingResizesToTheModelAndStartsFresh) {
  body(0).setSelected(*sketch, true, false);
  sketch->showBody(1, false);
  // Selection and visibility live in the entities, so a rebuild drops both: body 0 is no longer
  // selected and body 1 is shown again.
  sketch->rebuildEntities();
  EXPECT_TRUE(sketch->selectedBodies().empty());
  EXPECT_TRUE(body(1).shown);
  // A model with one cube: the surplus entities go.
  auto small = std::make_unique<geom3d::Model>();
  geom3d::test::importSolids({geom3d::test::box(0, 0, 0, 1, 1, 1)}, *small);
  SketchModel one(*small);
  one.rebuildEntities();
  EXPECT_EQ(one.count(3), 1u);
  EXPECT_EQ(one.count(2), 6u);
  // Index 1 is one past the single body, and dimensions run from 0 to 3. Out of range, entity()
  // returns null.
  EXPECT_EQ(one.entity({3, 1}), nullptr);
  EXPECT_EQ(one.entity({-1, 0}), nullptr);
  EXPECT_EQ(one.entity({4, 0}), nullptr);
  EXPECT_FALSE(one.isValidIndex(2, 6));
}

TEST(EntityIdPacking, DimensionLowIndexHigh) {
  const EntityId id{2, 7};
  // For {2, 7} the index fills the upper 32 bits and the dimension the lower: 7 * 2^32 + 2 =
  // 30064771074.
  EXPECT_EQ(id.packed(), (std::uint64_t{7} << 32) | 2u);
  EXPECT_EQ(EntityId::unpack(id.packed()), id);
  // The empty id has to survive the round trip as well, so that "none" can be stored in packed
  // form.
  EXPECT_EQ(EntityId::unpack(EntityId{}.packed()), EntityId{});
  EXPECT_TRUE(EntityId{}.none());
}

}  // namespace
}  // namespace kv::sketch3d
