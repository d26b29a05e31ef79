// The properties pane's rows of a 3D model and its label and spacing edits, which reach the
// model's 3D archive record.

#include <sstream>

#include <gtest/gtest.h>

#include "common/resource_texts.h"
#include "geom3d/model/user_model_archive.h"
#include "view3d/sketch3d/props3d.h"
#include "view3d/sketch3d/tests/headless/fixture.h"

namespace kv::sketch3d {
namespace {

using ModelSpace::PropertyEdit;
using ModelSpace::PropertyRow;
using namespace props3d;

class Props3d : public ::testing::Test {
protected:
  void SetUp() override {
    model = test::TwoCubes();
    sketch = std::make_unique<SketchModel>(*model);
    sketch->rebuildEntities();
    faces = test::FacesOf(*sketch);
    sketch->labelObservable().Attach(&log);
  }
  void TearDown() override { sketch->labelObservable().Detach(&log); }
  Props3dContext context() { return {*model, *sketch, true, ModelSpace::LengthUnitIndexOf(1000)}; }
  static const PropertyRow* find(const std::vector<PropertyRow>& rows, std::uint32_t id) {
    for (const auto& r : rows)
      if (r.id == id) return &r;
      else if (const PropertyRow* f = r.Find(id)) return f;
    return nullptr;
  }
  Props3dOutcome apply(std::uint32_t id, std::uint32_t group, std::string text) {
    PropertyEdit e;
    e.id = id;
    e.groupId = group;
    e.newText = std::move(text);
    return ApplyModel3dEdit(context(), e);
  }
  std::unique_ptr<geom3d::Model> model;
  std::unique_ptr<SketchModel> sketch;
  test::CubeFaces faces;
  test::EventLog log;
};

TEST_F(Props3d, RowsShowTheSelectionTheBoxAndTheModel) {
  auto rows = BuildModel3dRows(context());
  EXPECT_EQ(find(rows, kSelection), nullptr) << "nothing selected";
  ASSERT_NE(find(rows, kModel), nullptr);
  ASSERT_NE(find(rows, kBox), nullptr);
  EXPECT_EQ(find(rows, kBoxFactor), nullptr) << "no enclosing box";
  sketch->at(2, static_cast<std::size_t>(faces.only0[0])).setSelected(*sketch, true, false);
  rows = BuildModel3dRows(context());
  const PropertyRow* face = find(rows, kOneFace);
  ASSERT_NE(face, nullptr);
  const PropertyRow* area = face->Find(kArea);
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->value, 100.0, 1e-6) << "10 mm x 10 mm in square millimetres";
  // The face's four vertices carry no spacing of their own.
  const PropertyRow* state = find(rows, kSpacingState);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(find(rows, kSpacing)->text.empty());
  // A 3D window of a 2D model shows no volume measure and no box.
  sketch->at(3, 0).setSelected(*sketch, true, false);
  Props3dContext flat = context();
  flat.model3dDocument = false;
  rows = BuildModel3dRows(flat);
  EXPECT_EQ(find(rows, kBox), nullptr);
  ASSERT_NE(find(rows, kOneVolume), nullptr);
  EXPECT_EQ(find(rows, kOneVolume)->Find(kVolume), nullptr);
  EXPECT_NE(BuildModel3dRows(context()).front().Find(kOneVolume)->Find(kVolume), nullptr);
}

TEST_F(Props3d, LabelsAndSpacingsSetThroughThePaneReachTheSavedModel) {
  // Label the two outer faces of body 0 and body 1 itself.
  for (int f : {faces.only0[0], faces.only0[1]}) sketch->at(2, static_cast<std::size_t>(f)).setSelected(*sketch, true, false);
  EXPECT_TRUE(apply(kLabel, kFaces, "  electrode-with-a-long-name ").applied);
  EXPECT_EQ(model->userModel().faces()[static_cast<std::size_t>(faces.only0[0])]->label, "electrode-with-a");
  EXPECT_EQ(sketch->at(2, static_cast<std::size_t>(faces.only0[1])).name, "electrode-with-a");
  ASSERT_EQ(log.events.size(), 2u) << "the assignment travels to the document";
  EXPECT_EQ(log.events[1].kind, 1);
  EXPECT_EQ(find(BuildModel3dRows(context()), kFaces)->Find(kLabel)->text, "electrode-with-a");
  sketch->clearSelection();
  sketch->at(3, 1).setSelected(*sketch, true, false);
  EXPECT_TRUE(apply(kLabel, kOneVolume, "air").applied);
  // Spacing of the body's vertices, typed in millimetres; refusals change nothing.
  EXPECT_EQ(apply(kSpacing, kSelection, "2 mm").messageId, kNotANumber);
  EXPECT_EQ(apply(kSpacing, kSelection, "0").messageId, kNotPositive);
  EXPECT_EQ(apply(kSpacing, kSelection, "-1").messageId, kNotPositive);
  const Props3dOutcome set = apply(kSpacing, kSelection, " 2 ");
  EXPECT_TRUE(set.applied);
  EXPECT_EQ(set.hint, 6);
  const std::set<int> vertices = CollectSelectionVertices(*sketch);
  EXPECT_EQ(vertices.size(), 8u);
  for (int v : vertices) {
    EXPECT_TRUE(model->userModel().vertices()[static_cast<std::size_t>(v)]->hasSpacing());
    EXPECT_DOUBLE_EQ(model->userModel().vertices()[static_cast<std::size_t>(v)]->spacing(), 0.002);
  }
  EXPECT_EQ(find(BuildModel3dRows(context()), kSpacing)->text, "2");
  EXPECT_TRUE(model->modified);
  // Saved and read back, the record carries the labels and spacings.
  std::ostringstream out(std::ios::binary);
  {
    archive::ArchiveO ar(out);
    geom3d::saveUserModel(ar, model->userModel());
  }
  geom3d::Model back;
  std::istringstream in(out.str(), std::ios::binary);
  archive::ArchiveI ar(in);
  std::string message;
  ASSERT_TRUE(geom3d::loadUserModel(ar, back.userModel(), &message)) << message;
  const auto& u = back.userModel();
  int electrodes = 0;
  for (const auto* f : u.faces()) electrodes += f->label == "electrode-with-a" ? 1 : 0;
  EXPECT_EQ(electrodes, 2);
  EXPECT_EQ(u.regions()[1]->label, "air");
  int spaced = 0;
  for (const auto* v : u.vertices()) spaced += v->hasSpacing() && std::abs(v->spacing() - 0.002) < 1e-15 ? 1 : 0;
  EXPECT_EQ(spaced, 8);
  // Switching the spacing off keeps its value; the no-label entry clears labels.
  EXPECT_TRUE(apply(kSpacingState, kSelection, kv::common::LoadResString(kSpacingOptions).substr(0, kv::common::LoadResString(kSpacingOptions).find(';'))).applied);
  EXPECT_FALSE(model->userModel().vertices()[static_cast<std::size_t>(*vertices.begin())]->hasSpacing());
  EXPECT_DOUBLE_EQ(model->userModel().vertices()[static_cast<std::size_t>(*vertices.begin())]->spacing(), 0.002);
  EXPECT_TRUE(apply(kLabel, kOneVolume, kv::common::LoadResString(kNoLabel)).applied);
  EXPECT_TRUE(model->userModel().regions()[1]->label.empty());
  EXPECT_FALSE(apply(kLabel, 12345, "x").applied) << "a label row outside a kind's group";
}

}  // namespace
}  // namespace kv::sketch3d
