// The properties pane's rows of a 3D model and its label and spacing edits, which reach the
// model's 3D archive record.

#include <array>
#include <sstream>

#include <gtest/gtest.h>
#include <vtkPolyData.h>

#include "common/resource_texts.h"
#include "geom3d/model/user_model_archive.h"
#include "model/document/model_doc.h"
#include "view3d/sketch3d/props3d.h"
#include "view3d/sketch3d/tests/headless/fixture.h"

namespace kv::sketch3d {
namespace {

using ModelSpace::PropertyEdit;
using ModelSpace::PropertyRow;
using namespace props3d;

// Exercises the pane without a window: rows come from BuildModel3dRows, edits go through
// ApplyModel3dEdit, and both work on one model and the sketch made over it. A test selects
// entities in the sketch, applies a text as if it were typed, then checks the outcome, the model
// and the logged label events. The sketch is declared after the model it was built on and so is
// destroyed before it.
class Props3d : public ::testing::Test {
protected:
  void SetUp() override {
    model = test::TwoCubes();
    sketch = std::make_unique<SketchModel>(*model);
    sketch->rebuildEntities();
    faces = test::FacesOf(*sketch);
    sketch->labelObservable().Attach(&log);
  }
  // The log is declared last and destroyed first, so it is detached here while both it and the
  // observable still exist.
  void TearDown() override { sketch->labelObservable().Detach(&log); }
  // 1000 units to the metre means millimetres: the model keeps metres, so 0.01 in the model reads
  // 10 in a row and a typed 2 is stored as 0.002.
  Props3dContext context() { return {*model, *sketch, true, ModelSpace::LengthUnitIndexOf(1000)}; }
  // Tests a group's own id and then looks inside it; the first match wins. Ids such as kLabel and
  // kX occur under several groups, so a test that means one certain row finds its group first and
  // calls Find on that. The result points into the rows passed in.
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
  // The face measures 0.01 m x 0.01 m = 1e-4 in the model; the length factor 1000 enters twice,
  // which gives 100.
  EXPECT_NEAR(area->value, 100.0, 1e-6) << "10 mm x 10 mm in square millimetres";
  // The face's four vertices carry no spacing of their own.
  const PropertyRow* state = find(rows, kSpacingState);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(find(rows, kSpacing)->text.empty());
  // A 3D window of a 2D model shows no volume measure and no box.
  sketch->at(3, 0).setSelected(*sketch, true, false);
  Props3dContext flat = context();
  // Changes this copy of the context alone. The last check builds the rows from context() again
  // with the same selection, so the missing volume comes from this flag.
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
  // The blanks at both ends go first, then the text is cut to 16 characters: "electrode" is 9,
  // "-with" makes 14, "-a" makes 16. The cut name must land both in the model's face and in the
  // sketch entity.
  EXPECT_TRUE(apply(kLabel, kFaces, "  electrode-with-a-long-name ").applied);
  EXPECT_EQ(model->userModel().faces()[static_cast<std::size_t>(faces.only0[0])]->label, "electrode-with-a");
  EXPECT_EQ(sketch->at(2, static_cast<std::size_t>(faces.only0[1])).name, "electrode-with-a");
  // One assignment sends two events, the assignment itself and then a selection by the new label;
  // the second carries kind 1, faces.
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
  // The blanks are dropped and 2 mm becomes 0.002 m. Hint 6 is the one View3d::OnUpdate answers by
  // dropping the displayed mesh, since a mesh depends on the spacings.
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
    // The archive's scope closes before out.str() is read, so whatever it writes at its end is in
    // the stream by then.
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
  // The tolerance asks for full double precision: 0.002 narrowed to a float is off by about 1e-10
  // and would not be counted.
  for (const auto* v : u.vertices()) spaced += v->hasSpacing() && std::abs(v->spacing() - 0.002) < 1e-15 ? 1 : 0;
  EXPECT_EQ(spaced, 8);
  // Switching the spacing off keeps its value; the no-label entry clears labels.
  EXPECT_TRUE(apply(kSpacingState, kSelection, kv::common::LoadResString(kSpacingOptions).substr(0, kv::common::LoadResString(kSpacingOptions).find(';'))).applied);
  // The switch and the value are kept apart, so 0.002 is still there for switching the spacing on
  // again.
  EXPECT_FALSE(model->userModel().vertices()[static_cast<std::size_t>(*vertices.begin())]->hasSpacing());
  EXPECT_DOUBLE_EQ(model->userModel().vertices()[static_cast<std::size_t>(*vertices.begin())]->spacing(), 0.002);
  EXPECT_TRUE(apply(kLabel, kOneVolume, kv::common::LoadResString(kNoLabel)).applied);
  EXPECT_TRUE(model->userModel().regions()[1]->label.empty());
  EXPECT_FALSE(apply(kLabel, 12345, "x").applied) << "a label row outside a kind's group";
}

TEST_F(Props3d, LabelAndSpacingEditsAreTakenBackAndGivenAgain) {
  // The undo record needs a shared model, so ownership leaves the fixture. The object keeps its
  // address, and the sketch built over it goes on working.
  std::shared_ptr<geom3d::Model> shared(std::move(model));
  model = nullptr;
  shared->modified = false;
  const Props3dContext c{*shared, *sketch, false, ModelSpace::LengthUnitIndexOf(1000)};
  // The change object is made before the edit because it notes the values it finds; Changed() then
  // compares them with the values after the edit. Made afterwards, it would have no old values to
  // bring back.
  auto edit = [&](std::uint32_t id, std::uint32_t group, std::string text) {
    PropertyEdit e;
    e.id = id;
    e.groupId = group;
    e.newText = std::move(text);
    auto change = std::make_unique<Model3dValuesChange>(shared, EditedEntities(c, e));
    EXPECT_TRUE(ApplyModel3dEdit(c, e).applied);
    EXPECT_TRUE(change->Changed());
    return change;
  };
  auto& faces3d = shared->userModel().faces();
  auto& vertices = shared->userModel().vertices();
  const auto f0 = static_cast<std::size_t>(faces.only0[0]), f1 = static_cast<std::size_t>(faces.only0[1]);
  // Just one of the two faces starts with a label, so undo has to give them back different values,
  // "old" and none.
  faces3d[f0]->label = "old";
  for (int f : {faces.only0[0], faces.only0[1]}) sketch->at(2, static_cast<std::size_t>(f)).setSelected(*sketch, true, false);
  auto label = edit(kLabel, kFaces, "plate");
  sketch->clearSelection();
  sketch->at(3, 1).setSelected(*sketch, true, false);
  const std::set<int> body = CollectSelectionVertices(*sketch);
  const int v = *body.begin();
  // A value with its switch off: undo must restore both parts, not merely the number.
  vertices[static_cast<std::size_t>(v)]->setSpacing(0.004, false);
  auto spacing = edit(kSpacing, kSelection, "2");
  // Rows that are no label or spacing change nothing that undo would keep.
  EXPECT_TRUE(EditedEntities(c, PropertyEdit{kBoxFactor, kBox, "50", {}}).empty());

  ModelSpace::CModelDocImpl doc;
  doc.autoDelete = false;
  // A document holding another 3D model (built again since the edit) is left alone.
  doc.SetModel3d(std::make_shared<geom3d::Model>());
  spacing->Undo(doc);
  // Still 2 mm: the undo does nothing while the document's model is not the one the change was
  // made for.
  EXPECT_DOUBLE_EQ(vertices[static_cast<std::size_t>(v)]->spacing(), 0.002);
  doc.SetModel3d(shared);
  // Stage 1 is reached first, so that the -1 expected after the undo is known to come from the
  // undo.
  shared->mesh(1);
  ASSERT_EQ(shared->stage(), 1);
  spacing->Undo(doc);
  EXPECT_FALSE(vertices[static_cast<std::size_t>(v)]->hasSpacing()) << "off again, with its value";
  EXPECT_DOUBLE_EQ(vertices[static_cast<std::size_t>(v)]->spacing(), 0.004);
  for (int w : body) {
    if (w != v) {
      EXPECT_FALSE(vertices[static_cast<std::size_t>(w)]->hasSpacing());
    }
  }
  EXPECT_EQ(shared->stage(), -1) << "the mesh was made with the other spacing";
  // Taken back latest first and given again earliest first, as a document's history would do it.
  label->Undo(doc);
  EXPECT_EQ(faces3d[f0]->label, "old");
  EXPECT_EQ(faces3d[f1]->label, "");
  EXPECT_FALSE(shared->modified) << "as before the first edit";
  label->Redo(doc);
  spacing->Redo(doc);
  EXPECT_EQ(faces3d[f0]->label, "plate");
  EXPECT_EQ(faces3d[f1]->label, "plate");
  for (int w : body) EXPECT_DOUBLE_EQ(vertices[static_cast<std::size_t>(w)]->spacing(), 0.002);
  EXPECT_TRUE(shared->modified);
  doc.SetModel3d(nullptr);
}

TEST_F(Props3d, LabelChoicesAddTheNamesTheModelsProblemsHold) {
  // Faces are data-label kind 1, bodies kind 0; names are cut to 16 characters and listed once.
  std::vector<int> kinds;
  Props3dContext c = context();
  c.problemLabels = [&](int kind, std::vector<std::string>& names) {
    kinds.push_back(kind);
    if (kind == 1) names = {"zinc", "ground", "anode-with-a-long-name", ""};
    if (kind == 0) names = {"air"};
  };
  model->userModel().faces()[0]->label = "ground";
  sketch->at(2, static_cast<std::size_t>(faces.only0[0])).setSelected(*sketch, true, false);
  sketch->at(3, 1).setSelected(*sketch, true, false);
  const auto rows = BuildModel3dRows(c);
  const PropertyRow* face = find(rows, kOneFace);
  const PropertyRow* body = find(rows, kOneVolume);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(body, nullptr);
  const std::string none = kv::common::LoadResString(kNoLabel);
  // The no-label entry leads, the names follow in sorted order. "anode-with-a-long-name" is cut
  // after 16 characters to "anode-with-a-lon", the empty name is left out, and "ground", held by
  // the model and the problem alike, stands once.
  EXPECT_EQ(face->Find(kLabel)->options, (std::vector<std::string>{none, "anode-with-a-lon", "ground", "zinc"}));
  EXPECT_EQ(body->Find(kLabel)->options, (std::vector<std::string>{none, "air"}));
  EXPECT_EQ(kinds, (std::vector<int>{0, 1})) << "bodies first, then faces";
  // Without a source only the model's own labels are offered.
  EXPECT_EQ(find(BuildModel3dRows(context()), kOneFace)->Find(kLabel)->options, (std::vector<std::string>{none, "ground"}));
}

TEST_F(Props3d, InsertedVerticesHaveRowsThatMoveThem) {
  // The top face of the first cube and its front edge along x at y = 0, z = 0.
  geom3d::UserFace* top = nullptr;
  geom3d::UserEdge* front = nullptr;
  for (std::size_t f = 0; f < sketch->count(2); ++f) {
    double b[6];
    // VTK gives the bounds as xmin, xmax, ymin, ymax, zmin, zmax. The face is flat at z = 0.01,
    // and the limit on xmax keeps out the second cube's top.
    sketch->at(2, f).polyData()->GetBounds(b);
    if (std::abs(b[4] - 0.01) < 1e-9 && std::abs(b[5] - 0.01) < 1e-9 && b[1] < 0.01 + 1e-9) top = model->userModel().faces()[f];
  }
  for (std::size_t e = 0; e < sketch->count(1); ++e) {
    double b[6];
    sketch->at(1, e).polyData()->GetBounds(b);
    if (std::abs(b[0]) < 1e-9 && std::abs(b[1] - 0.01) < 1e-9 && std::abs(b[3]) < 1e-9 && std::abs(b[5]) < 1e-9)
      front = model->userModel().edges()[e];
  }
  ASSERT_NE(top, nullptr);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(find(BuildModel3dRows(context()), kInserted), nullptr) << "no inserted vertex yet";
  geom3d::UserVertex* onFace = model->addFacePoint(*top, 0.004, 0.005, 0.01);
  geom3d::UserVertex* onEdge = model->divideEdge(*front, 0.005, 0, 0);
  ASSERT_NE(onFace, nullptr);
  ASSERT_NE(onEdge, nullptr);
  // The vertices went straight into the model; until this rebuild the sketch has no entities for
  // them, and the index of onEdge could not be used in it.
  sketch->rebuildEntities();

  auto rows = BuildModel3dRows(context());
  const PropertyRow* group = find(rows, kInserted);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->rows.size(), 2u);
  EXPECT_EQ(group->rows[0].id, kInsertedRow);
  // The vertex rows count up from kInsertedRow, while kX, kY and kZ repeat under each of them. An
  // edit of a coordinate therefore names its vertex by the group id.
  EXPECT_EQ(group->rows[1].id, kInsertedRow + 1);
  EXPECT_TRUE(group->rows[0].button);
  EXPECT_EQ(group->rows[0].text, "4; 5; 10");
  ASSERT_EQ(group->rows[0].rows.size(), 3u);
  EXPECT_EQ(group->rows[1].rows[0].id, kX);
  EXPECT_EQ(group->rows[1].rows[0].text, "5");
  // The groups come in the order selection, box, inserted vertices, model.
  std::vector<std::uint32_t> order;
  for (const auto& r : rows) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{kBox, kInserted, kModel}));

  // The current row: the inserted vertex when it alone is selected.
  EXPECT_EQ(CurrentInsertedVertexRow(context()), 0u);
  sketch->at(0, static_cast<std::size_t>(onEdge->index)).setSelected(*sketch, true, false);
  EXPECT_EQ(CurrentInsertedVertexRow(context()), kInsertedRow + 1);
  sketch->at(2, static_cast<std::size_t>(faces.only0[0])).setSelected(*sketch, true, false);
  EXPECT_EQ(CurrentInsertedVertexRow(context()), 0u);

  // The position expected after a case is in metres and is checked whether or not the edit was
  // applied. The cases share one model and run in order, so a refused one repeats the position
  // left by the case before it.
  struct Case {
    std::uint32_t id, group;
    const char* text;
    bool applied;
    unsigned message;
    long hint;
    int vertex;
    std::array<double, 3> after;
  };
  const Case cases[] = {
      {kInsertedRow, kInserted, " 1, 2, 3 ", true, 0, 4, 0, {0.001, 0.002, 0.01}},  // projected onto its face
      {kInsertedRow, kInserted, "1, 2", false, kNotANumber, 0, 0, {0.001, 0.002, 0.01}},
      {kInsertedRow, kInserted, "1, 2, 3 4", false, kNotANumber, 0, 0, {0.001, 0.002, 0.01}},
      {kX, kInsertedRow, "6", true, 0, 4, 0, {0.006, 0.002, 0.01}},
      {kX, kInsertedRow, "6 mm", false, kNotANumber, 0, 0, {0.006, 0.002, 0.01}},
      {kX, kInsertedRow, "25", false, kMoveOffFace, 4, 0, {0.006, 0.002, 0.01}},
      {kZ, kInsertedRow + 1, "3", true, 0, 4, 1, {0.005, 0, 0}},  // along its edge
      {kX, kInsertedRow + 1, "7", true, 0, 4, 1, {0.007, 0, 0}},
      {kX, kInsertedRow + 1, "12", false, kMoveOffEdge, 4, 1, {0.007, 0, 0}},
      {kX, kInsertedRow + 2, "1", false, 0, 0, 1, {0.007, 0, 0}},  // no such vertex: ignored
  };
  // Typed 1, 2, 3 mm is brought back onto the face at z = 10 mm and gives 0.001, 0.002, 0.01; x =
  // 6 then leaves y and z alone. On the edge along x, z = 3 falls back to 0 and still counts as
  // applied. x = 25 lies off the 10 mm face and is refused, yet hint 4 comes back, so the views
  // are refreshed.
  for (const Case& k : cases) {
    const Props3dOutcome out = apply(k.id, k.group, k.text);
    EXPECT_EQ(out.applied, k.applied) << k.text;
    EXPECT_EQ(out.messageId, k.message) << k.text;
    EXPECT_EQ(out.hint, k.hint) << k.text;
    const auto& p = model->placedVertices()[static_cast<std::size_t>(k.vertex)];
    EXPECT_NEAR(p.x, k.after[0], 1e-12) << k.text;
    EXPECT_NEAR(p.y, k.after[1], 1e-12) << k.text;
    EXPECT_NEAR(p.z, k.after[2], 1e-12) << k.text;
  }
  // The pair is the vertex's index and the coordinate, counted from 0 for x; -1 twice means the
  // row belongs to no inserted vertex.
  EXPECT_EQ(FindInsertedVertexRow(*model, kY, kInsertedRow + 1), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(FindInsertedVertexRow(*model, kY, kSelection), (std::pair<int, int>{-1, -1}));
}

TEST_F(Props3d, BoxFactorEditsAreReadAndRefusedAsTyped) {
  const std::string options = kv::common::LoadResString(kBoxOptions);
  const std::string on = options.substr(0, options.find(';')), off = options.substr(options.find(';') + 1);
  ASSERT_EQ(apply(kBoxState, kBox, on).hint, 5);
  // A factor above 0 is what having a box means. The first one is 0.5, which the table below
  // starts from.
  ASSERT_GT(model->tank().factor, 0);
  const std::size_t regions = model->userModel().regions().size();
  const PropertyRow* factor = find(BuildModel3dRows(context()), kBoxFactor);
  ASSERT_NE(factor, nullptr);
  EXPECT_TRUE(factor->editable);
  struct Case {
    const char* text;
    bool applied;
    unsigned message;
    double factor;
  };
  const Case cases[] = {
      {"abc", false, kNotANumber, 0.5},
      {"0", false, kNotPositive, 0.5},
      {"-20", false, kNotPositive, 0.5},
      {"50", false, 0, 0.5},  // the factor it has: nothing at all
      {" 25 ", true, 0, 0.25},
      {"200", true, 0, 2.0},
  };
  // The typed number is a percentage: 25 gives 0.25 and 200 gives 2.0. Typing 50 over the 0.5 in
  // force is neither applied nor refused with a message, and its hint is 0 where an applied edit
  // gives 5. The cases build on each other, so their order matters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Props3dOutcome out = apply(kBoxFactor, kBox, c.text);
    EXPECT_EQ(out.applied, c.applied);
    EXPECT_EQ(out.messageId, c.message);
    EXPECT_EQ(out.hint, c.applied ? 5 : 0);
    EXPECT_FLOAT_EQ(static_cast<float>(model->tank().factor), static_cast<float>(c.factor));
    // A new factor resizes the box the model has and adds no second one, so the number of regions
    // stays.
    EXPECT_EQ(model->userModel().regions().size(), regions);
  }
  // Switching to the option the model already has changes nothing.
  EXPECT_FALSE(apply(kBoxState, kBox, on).applied);
  EXPECT_TRUE(apply(kBoxState, kBox, off).applied);
  EXPECT_EQ(model->userModel().regions().size(), regions - 1);
}

TEST_F(Props3d, TheEnclosingBoxRowSaysUseWhileTheModelHasTheBox) {
  // Returns the text by value, because the rows it is read from are gone when the call ends.
  auto state = [&] { return find(BuildModel3dRows(context()), kBoxState)->text; };
  EXPECT_EQ(state(), "Ignore");
  ASSERT_TRUE(apply(kBoxState, kBox, "Use").applied);
  EXPECT_GT(model->tank().factor, 0);
  EXPECT_EQ(state(), "Use");
  ASSERT_TRUE(apply(kBoxState, kBox, "Ignore").applied);
  EXPECT_FALSE(model->tank().factor > 0);
  EXPECT_EQ(state(), "Ignore");
}

}  // namespace
}  // namespace kv::sketch3d
