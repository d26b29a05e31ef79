// Taking the enclosing box out and resizing it: the rest of the model comes back as it was
// before the box, labels and inserted vertices included; a saved box is still the box when
// the model file is read back.

#include "geom3d/model/tank_edit.h"

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/archive/archive.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "geom3d/model/user_model_archive.h"
#include "testing/bytes.h"

#include <boost/serialization/collection_size_type.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace kv::geom3d {
namespace {

using test::box;
using test::countsOf;
using test::importSolids;
using test::MapCounts;

/// What must come back: the map's counts, its cells and free darts, and every entity's label.
struct Shape {
  MapCounts counts{};
  std::size_t cells[4]{};
  // Darts glued to a neighbouring region. Two cubes sharing a plain square face have 4 on each
  // side of it, so 8.
  std::size_t glued3 = 0;
  // Labels by dimension, in index order, so a comparison also notices entities that come back in
  // another order.
  std::vector<std::string> labels[4];
  // Compares every member, so a field added here becomes part of each check below.
  bool operator==(const Shape&) const = default;
};

Shape shapeOf(UserModel& m) {
  Shape s;
  s.counts = countsOf(m);
  s.cells[0] = m.number_of_attributes<0>();
  s.cells[1] = m.number_of_attributes<1>();
  s.cells[2] = m.number_of_attributes<2>();
  s.cells[3] = m.number_of_attributes<3>();
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it)
    if (!m.is_free<3>(it)) ++s.glued3;
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < m.entityCount(d); ++i) s.labels[d].push_back(m.entity(d, i)->label);
  return s;
}

// Averages the two end points, taking the far end from the next dart around the face. The result
// lies on the edge only when the edge is straight.
std::array<double, 3> middleOfEdge(Model& model, UserEdge& e) {
  UserModel& m = model.userModel();
  const UserDart d = e.cells.front()->dart();
  const auto a = model.vertexPosition(*static_cast<UserVertex*>(m.entityOf(d, 0)));
  const auto b = model.vertexPosition(*static_cast<UserVertex*>(m.entityOf(m.beta<1>(d), 0)));
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

std::array<double, 3> middleOfFace(Model& model, UserFace& f) {
  UserModel& m = model.userModel();
  // A set, so that a corner met twice on the walk counts once in the average.
  std::set<UserEntity*> corners;
  const UserDart first = f.cells.front()->dart();
  UserDart d = first;
  // Follows one boundary loop from the first dart until it comes round again. The average of the
  // corners is inside the face only when that is flat and convex. A divided edge adds a corner and
  // shifts the point, but it stays inside.
  do {
    corners.insert(m.entityOf(d, 0));
    d = m.beta<1>(d);
  } while (d != first);
  std::array<double, 3> c{0, 0, 0};
  for (UserEntity* v : corners) {
    const auto p = model.vertexPosition(*static_cast<UserVertex*>(v));
    for (int k = 0; k < 3; ++k) c[k] += p[k] / static_cast<double>(corners.size());
  }
  return c;
}

struct TankCase {
  const char* name;
  // A function rather than a list, so each model gets its solids from a call of its own.
  std::vector<std::shared_ptr<kernel::Solid>> (*solids)();
};

// The cases differ in what the box has to be fitted around: regions that stand apart, regions that
// share a face, and a curved surface.
const TankCase kCases[] = {
    {"two separate boxes", [] { return std::vector{box(0, 0, 0, 10, 10, 10), box(20, 0, 0, 10, 10, 10)}; }},
    {"two touching boxes", [] { return std::vector{box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}; }},
    {"a sphere", [] { return std::vector{kernel::makeSphere({0, 0, 0}, 5)}; }},
};

/// A model with labels and, on the boxes, a vertex on an edge and one on a face.
void prepare(Model& model, const TankCase& c) {
  importSolids(c.solids(), model);
  UserModel& m = model.userModel();
  m.regions()[0]->label = "copper";
  m.faces()[0]->label = "ground";
  m.vertices()[0]->setSpacing(0.002, true);
  // The face count picks out the boxes, with 12 faces when apart and 11 when touching. The middles
  // computed above suit only straight edges and flat faces.
  if (m.edges().front()->cells.front()->dart() != UserDart() && m.faces().size() >= 6) {
    const auto e = middleOfEdge(model, *m.edges()[1]);
    // A failed ASSERT leaves prepare only, and the calling test goes on with a half-prepared
    // model.
    ASSERT_NE(model.divideEdge(*m.edges()[1], e[0], e[1], e[2]), nullptr);
    const auto f = middleOfFace(model, *m.faces()[2]);
    ASSERT_NE(model.addFacePoint(*m.faces()[2], f[0], f[1], f[2]), nullptr);
    // The new vertex is the last in the list. Its label lets a comparison of shapes notice if it
    // is lost or moved.
    m.vertices().back()->label = "probe";
  }
}

TEST(TankEdit, RemovingTheBoxGivesBackTheModelWithoutIt) {
  for (const TankCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Model model;
    prepare(model, c);
    UserModel& m = model.userModel();
    // Taken after prepare, so the labels and inserted vertices are part of what must come back.
    const Shape before = shapeOf(m);
    const std::size_t placed = model.placedVertices().size();
    const std::size_t items = model.kernel().itemCount();
    const auto bounds = model.boundingBox();

    ASSERT_TRUE(model.addTank(0.5));
    const Shape withBox = shapeOf(m);
    // One region more, the box's; the vertex placed on a face stays in none.
    ASSERT_EQ(m.regions().size(), before.counts.regions + 1);
    // The box's region is tied to its kernel solid, here the newest root item. The item count
    // checked after the removal shows that the solid goes too.
    EXPECT_EQ(m.regions()[static_cast<std::size_t>(model.tank().regionIndex)]->sourceItem,
              static_cast<const kernel::Object*>(model.kernel().rootItems().back()));
    // The box's own face gets a label and an inserted vertex: both go with the box.
    UserFace* boxFace = m.faces().back();
    boxFace->label = "air";
    const auto p = middleOfFace(model, *boxFace);
    ASSERT_NE(model.addFacePoint(*boxFace, p[0], p[1], p[2]), nullptr);

    ASSERT_TRUE(removeTank(model));
    EXPECT_TRUE(m.is_valid());
    // Equal labels also mean that the "air" face is gone and that the others kept their order.
    EXPECT_EQ(shapeOf(m), before);
    EXPECT_EQ(model.placedVertices().size(), placed);
    for (const PlacedVertex& v : model.placedVertices()) {
      ASSERT_NE(v.vertex, nullptr);
      // Removal closes gaps in the vertex list, so a kept vertex must carry the index at which it
      // is now found. A stale pointer or index in the placed list would show here.
      EXPECT_EQ(m.vertices()[static_cast<std::size_t>(v.vertex->index)], v.vertex);
    }
    EXPECT_EQ(model.kernel().itemCount(), items);
    EXPECT_EQ(model.boundingBox(), bounds);
    // A model without a box has no positive factor and the region index -1. Both have to be reset,
    // as the file reader refuses a size without a region.
    EXPECT_FALSE(model.tank().factor > 0);
    EXPECT_EQ(model.tank().regionIndex, -1);
    EXPECT_EQ(model.stage(), -1);
    // The hyper model must be copied again after the edit, or it would still hold the faces of the
    // box.
    EXPECT_EQ(model.hyperModel().entityCount(2), m.faces().size());
    EXPECT_FALSE(removeTank(model)) << "no box left to remove";

    // The box can be put back and it is the same box again.
    ASSERT_TRUE(setTankEnabled(model, true, 0.5));
    // Only the counts and the gluing are compared here, not the labels.
    EXPECT_EQ(shapeOf(m).counts, withBox.counts);
    EXPECT_EQ(shapeOf(m).glued3, withBox.glued3);
    EXPECT_TRUE(m.is_valid());
  }
}

TEST(TankEdit, ResizingTheBoxKeepsItsLabelsAndTheRestOfTheModel) {
  for (const TankCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Model model;
    prepare(model, c);
    UserModel& m = model.userModel();
    // Measured before the box is added, since afterwards the bounds include it.
    const auto inner = model.boundingBox();
    ASSERT_TRUE(model.addTank(0.5));
    // The box's entities are at the end of the lists, so back() finds one of its faces and its
    // region. No vertex is inserted on the box here: a resize would drop it and the shapes would
    // differ.
    m.faces().back()->label = "air";
    m.regions().back()->label = "outside";
    const Shape withBox = shapeOf(m);

    ASSERT_TRUE(resizeTank(model, 1.0));
    EXPECT_TRUE(m.is_valid());
    EXPECT_EQ(shapeOf(m), withBox);
    EXPECT_EQ(model.tank().factor, 1.0);
    EXPECT_EQ(model.tank().regionIndex, static_cast<std::int32_t>(m.regions().size() - 1));
    const auto grown = model.boundingBox();
    for (int k = 0; k < 3; ++k) {
      const double extent = inner[k + 3] - inner[k];
      // At factor 1.0 the box is three times as wide as what it encloses. The separate boxes span
      // 30 mm in x, which gives 90 mm. The tolerance scales with the extent.
      EXPECT_NEAR(grown[k + 3] - grown[k], 3 * extent, 1e-6 * extent);
    }
  }
}

TEST(TankEdit, RefusedEditsChangeNothing) {
  Model model;
  prepare(model, kCases[0]);
  UserModel& m = model.userModel();
  EXPECT_FALSE(resizeTank(model, 1.0)) << "no box to resize";
  EXPECT_FALSE(setTankEnabled(model, false));
  ASSERT_TRUE(model.addTank(0.25));
  const Shape withBox = shapeOf(m);
  const auto bounds = model.boundingBox();
  // A test for factor <= 0 alone would let the last two through: every ordered comparison with NaN
  // is false, and infinity is positive.
  for (double factor : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(factor);
    EXPECT_FALSE(resizeTank(model, factor));
    EXPECT_EQ(shapeOf(m), withBox);
    EXPECT_EQ(model.tank().factor, 0.25);
    EXPECT_EQ(model.boundingBox(), bounds);
  }
  // The default factor 0.5 differs from the present 0.25, so this also shows that switching on an
  // existing box does not resize it.
  EXPECT_FALSE(setTankEnabled(model, true)) << "the box is there already";
  EXPECT_EQ(shapeOf(m), withBox);
}

TEST(TankEdit, ASavedBoxReadsBackAsTheBoxAndCanStillBeTakenOut) {
  kv::test::TempFolder folder;
  for (const TankCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Model model;
    prepare(model, c);
    const Shape before = shapeOf(model.userModel());
    const std::size_t placed = model.placedVertices().size();
    ASSERT_TRUE(model.addTank(0.5));
    model.userModel().faces().back()->label = "air";
    const Shape withBox = shapeOf(model.userModel());
    // Each case, and the second save within it, writes over the same file.
    const std::string path = (folder / "boxed.m3d").string();
    std::string message;
    ASSERT_TRUE(saveModelFile(model, path, &message)) << message;

    Model read;
    ASSERT_TRUE(loadModelFile(path, read, &message)) << message;
    EXPECT_EQ(shapeOf(read.userModel()), withBox);
    EXPECT_EQ(read.tank().factor, 0.5);
    EXPECT_EQ(read.tank().regionIndex, model.tank().regionIndex);
    // Resized and taken out as before the save.
    ASSERT_TRUE(resizeTank(read, 1.0));
    // The labels pass through both the file and the resize, as withBox was taken after the face
    // was labelled.
    EXPECT_EQ(shapeOf(read.userModel()), withBox);
    ASSERT_TRUE(removeTank(read));
    EXPECT_TRUE(read.userModel().is_valid());
    // Compared with the model as it was before the box, so the file must hold all that the removal
    // needs.
    EXPECT_EQ(shapeOf(read.userModel()), before);
    EXPECT_EQ(read.placedVertices().size(), placed);
    // The original model still has its box, and with it one kernel item more.
    EXPECT_EQ(read.kernel().itemCount(), model.kernel().itemCount() - 1);

    // Saved without the box, it reads back without one.
    ASSERT_TRUE(saveModelFile(read, path, &message)) << message;
    Model again;
    ASSERT_TRUE(loadModelFile(path, again, &message)) << message;
    EXPECT_FALSE(again.tank().factor > 0);
    EXPECT_EQ(again.tank().regionIndex, -1);
    EXPECT_EQ(shapeOf(again.userModel()), before);
  }
}

TEST(TankEdit, AFileWithoutTheBoxRecordReadsTheBoxAsARegion) {
  // A file as the version before the box record wrote it, and files whose box record names no
  // region or has no size.
  kv::test::TempFolder folder;
  Model model;
  prepare(model, kCases[0]);
  ASSERT_TRUE(model.addTank(0.5));
  const std::size_t regions = model.userModel().regions().size();
  // Writes the parts in the order the reader expects them. There is no mesh section, so only
  // versions from before it may be passed. Without withBox the factor and region are ignored.
  auto write = [&](const std::string& path, std::uint32_t version, bool withBox, double factor, std::int32_t region) {
    // The archive and then the file are closed when the lambda returns, so the bytes are complete
    // before the file is loaded.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    archive::ArchiveO out(file);
    archive::WriteHeader({version, 1}, out);
    saveUserModel(out, model.userModel());
    out << boost::serialization::collection_size_type(0);
    if (withBox) out << factor << region;
    out << std::uint32_t{0x444E454Bu};
  };
  const std::string old = (folder / "old.m3d").string();
  write(old, kModelFileVersionWithoutTank, false, 0, 0);
  Model read;
  std::string message;
  ASSERT_TRUE(loadModelFile(old, read, &message)) << message;
  // The box's region is still in the file, but nothing marks it as the box, so removeTank has
  // nothing to take out.
  EXPECT_EQ(read.userModel().regions().size(), regions);
  EXPECT_FALSE(read.tank().factor > 0);
  EXPECT_FALSE(removeTank(read));
  // The version before the mesh section reads its box record.
  const std::string beforeMesh = (folder / "before-mesh.m3d").string();
  write(beforeMesh, kModelFileVersionWithoutMesh, true, 0.5, model.tank().regionIndex);
  Model boxed;
  ASSERT_TRUE(loadModelFile(beforeMesh, boxed, &message)) << message;
  EXPECT_EQ(boxed.tank().factor, 0.5);
  EXPECT_EQ(boxed.tank().regionIndex, model.tank().regionIndex);
  EXPECT_EQ(boxed.stage(), -1);

  struct Bad {
    const char* name;
    double factor;
    std::int32_t region;
  };
  // The model has three regions, two solids and the box, so the valid indices are 0 to 2 and the
  // first case names 3. Region 1 exists, so the cases that use it are wrong in their factor only.
  for (const Bad& b : {Bad{"no region", 0.5, static_cast<std::int32_t>(regions)}, Bad{"no size", 0.0, 1},
                       Bad{"a size and no region", 0.5, -1}, Bad{"not a number", std::nan(""), 1}}) {
    SCOPED_TRACE(b.name);
    const std::string path = (folder / "bad.m3d").string();
    write(path, kModelFileVersionWithoutMesh, true, b.factor, b.region);
    Model bad;
    EXPECT_FALSE(loadModelFile(path, bad, &message));
    EXPECT_NE(message.find("enclosing box"), std::string::npos) << message;
    // The user model is read before the box record, so a refusal this late must still leave the
    // target empty.
    EXPECT_EQ(bad.userModel().number_of_darts(), 0u);
  }
}

}  // namespace
}  // namespace kv::geom3d
