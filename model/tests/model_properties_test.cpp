// The properties pane's rows of a 2D model and the edits of them: which groups a selection
// shows, the geometry of a single edge or node, and label, spacing and DXF-setting edits (one
// undo entry each, refusals leave the model and the undo list alone).

#include "model/exchange/model_properties.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "common/global_names.h"
#include "common/program_settings.h"
#include "common/resource_texts.h"
#include "model/document/label_names.h"
#include "model/document/selection_state.h"
#include "model/edit/selection_ops.h"
#include "model/tests/topology_fixture.h"
#include "res/kelvane.h"

namespace model_test {
namespace {

using namespace ModelSpace;
namespace p = ModelSpace::props;

class ModelPropertiesTest : public TopologyTest {
protected:
  void SetUp() override {
    kv::res::kelvane::RegisterAsProgram();
    // The DXF settings go to a profile of the test's own.
    folder = std::filesystem::temp_directory_path() / ("kv-model-props-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    savedConfig = old ? old : "";
    hadConfig = old != nullptr;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::vector<PropertyRow> Rows() { return BuildModelPropertyRows(*doc, viewContext); }
  static const PropertyRow* Top(const std::vector<PropertyRow>& rows, std::uint32_t id) {
    for (const PropertyRow& r : rows)
      if (r.id == id) return &r;
    return nullptr;
  }
  PropertyEditOutcome Edit(std::uint32_t id, std::uint32_t group, const std::string& text,
                           std::vector<std::string> options = {}) {
    return ApplyModelPropertyEdit(*doc, viewContext, PropertyEdit{id, group, text, std::move(options)});
  }

  std::filesystem::path folder;
  std::string savedConfig;
  bool hadConfig = false;
};

TEST_F(ModelPropertiesTest, NothingSelectedShowsOnlyTheModelAndTheDxfGroups) {
  Edge(0, 0, 2, 0);
  Edge(2, 0, 2, 1);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, p::kModel);
  EXPECT_EQ(rows[1].id, p::kDxf);
  const PropertyRow* edges = rows[0].Find(p::kEdges);
  ASSERT_NE(edges, nullptr);
  EXPECT_EQ(edges->Find(p::kCount)->value, 2);
  EXPECT_EQ(rows[0].Find(p::kNodes)->Find(p::kCount)->value, 3);
  // The extent's corners in the model's unit.
  const PropertyRow* extent = rows[0].Find(p::kExtent);
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent->rows.size(), 4u);
  EXPECT_EQ(extent->Find(p::kExtentX1)->name, "Lower x, m");
  // Defaults of the DXF settings: extents used, the tolerance as a stream prints it.
  const PropertyRow* tolerance = rows[1].Find(p::kTolerance);
  ASSERT_NE(tolerance, nullptr);
  EXPECT_EQ(tolerance->text, "0.0001");
  EXPECT_EQ(rows[1].Find(p::kIgnoreExtents)->text, "Use");
  EXPECT_EQ(doc->CountMarkedRecords(), 0);
}

TEST_F(ModelPropertiesTest, SingleEdgeAndNodeGeometry) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    double length, direction;
  } cases[] = {
      {"3-4-5", 0, 0, 3, 4, 5, 53.130102},
      {"downwards", 10, 1, 10, -1, 2, -90},
  };
  for (const Case& c : cases) Edge(c.x1, c.y1, c.x2, c.y2);
  for (const Case& c : cases) {
    DeselectAll(*doc, viewContext);
    maEdge* e = EdgeBetween(c.x1, c.y1, c.x2, c.y2);
    ASSERT_NE(e, nullptr) << c.what;
    SetEdgeSelected(*doc, e, true, viewContext);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u) << c.what;
    const PropertyRow* edge = rows[0].Find(p::kOneEdge);
    ASSERT_NE(edge, nullptr) << c.what;
    const bool forward = e->FirstNode() == NodeAt(c.x1, c.y1);
    const double direction = forward ? c.direction : c.direction > 0 ? c.direction - 180 : c.direction + 180;
    EXPECT_NEAR(edge->Find(p::kLength)->value, c.length, 1e-6) << c.what;
    EXPECT_NEAR(edge->Find(p::kDirection)->value, direction, 1e-5) << c.what;
    EXPECT_EQ(edge->Find(p::kCount), nullptr) << c.what;  // one edge: geometry, no counts
    EXPECT_EQ(edge->Find(p::kRadius), nullptr) << c.what;
  }

  // A single node at (0, -2): polar radius 2 and angle -90.
  maNode* n = Node(0, -2);
  DeselectAll(*doc, viewContext);
  SetNodeSelected(*doc, n, true, viewContext);
  const auto rows = Rows();
  const PropertyRow* node = rows[0].Find(p::kOneNode);
  ASSERT_NE(node, nullptr);
  EXPECT_NEAR(node->Find(p::kPolar)->Find(p::kPolarRadius)->value, 2, 1e-6);
  EXPECT_NEAR(node->Find(p::kPolar)->Find(p::kPolarAngle)->value, -90, 1e-6);
  EXPECT_NEAR(node->Find(p::kCartesian)->Find(p::kY)->value, -2, 1e-6);
}

TEST_F(ModelPropertiesTest, HalfCircleArcShowsRadiusCentreAndAngle) {
  Edge(1, 0, -1, 0, 3.14159265358979);
  CMaEdgePool::Cursor ec;
  maEdge* arc = ec.First(doc->GetEdgePool());
  ASSERT_NE(arc, nullptr);
  ASSERT_TRUE(arc->IsArc());
  SetEdgeSelected(*doc, arc, true, viewContext);
  const auto rows = Rows();
  const PropertyRow* edge = rows[0].Find(p::kOneEdge);
  ASSERT_NE(edge, nullptr);
  EXPECT_NEAR(edge->Find(p::kRadius)->value, 1, 1e-5);
  EXPECT_NEAR(edge->Find(p::kArcAngle)->value, 180, 1e-3);
  EXPECT_NEAR(edge->Find(p::kCentre)->Find(p::kX)->value, 0, 1e-5);
  EXPECT_EQ(edge->Find(p::kLength), nullptr);
}

TEST_F(ModelPropertiesTest, LabelEditsAreOneUndoEntryAndTheNoLabelEntryRemoves) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  maEdge* a = EdgeBetween(0, 0, 1, 0);
  maEdge* b = EdgeBetween(1, 0, 1, 1);
  SetEdgeSelected(*doc, a, true, viewContext);
  SetEdgeSelected(*doc, b, true, viewContext);
  // All unlabelled: the row shows the no-label entry.
  auto rows = Rows();
  const PropertyRow* label = rows[0].Find(p::kEdges)->Find(p::kLabel);
  ASSERT_NE(label, nullptr);
  const std::string none = kv::common::LoadResString(32843);
  EXPECT_EQ(label->text, none);
  EXPECT_EQ(label->options.front(), none);
  EXPECT_TRUE(label->editable);

  const int entries = doc->History().current;
  EXPECT_TRUE(Edit(p::kLabel, p::kEdges, "Coil winding long name").modelChanged);
  EXPECT_EQ(doc->History().current, entries + 1);
  ASSERT_GE(a->label, 0);
  EXPECT_EQ(a->label, b->label);
  EXPECT_EQ(std::string(LabelAt(*doc, a->label)->name), "Coil winding lon");  // 16 characters
  // The same text again: nothing to do.
  EXPECT_TRUE(Edit(p::kLabel, p::kEdges, "Coil winding lon").Refused());
  EXPECT_EQ(doc->History().current, entries + 1);

  // Labels that differ show the empty text; the no-label entry removes both.
  Run(3, [&] { b->SetLabel(-1); });
  rows = Rows();
  EXPECT_EQ(rows[0].Find(p::kEdges)->Find(p::kLabel)->text, "");
  const int before = doc->History().current;
  EXPECT_TRUE(Edit(p::kLabel, p::kEdges, none).modelChanged);
  EXPECT_EQ(a->label, -1);
  EXPECT_EQ(b->label, -1);
  doc->OnEditUndo();  // one step brings both back
  EXPECT_EQ(doc->History().current, before);
  EXPECT_GE(a->label, 0);
  EXPECT_EQ(b->label, -1);
  std::string name;
  doc->History().At(before)->Operation()->GetName(name);
  EXPECT_EQ(name, kv::common::LoadResString(32146));
}

TEST_F(ModelPropertiesTest, SpacingTextsInTheModelUnit) {
  doc->ChangeLengthUnit(1);  // millimetres
  Edge(0, 0, 0.01f, 0);
  maNode* n = NodeAt(0, 0);
  SetNodeSelected(*doc, n, true, viewContext);
  const int entries = doc->History().current;
  struct Refusal {
    const char* text;
    unsigned message;
  } refusals[] = {{"0.5 mm", p::kNotANumber}, {"-1", p::kNegative}, {"abc", p::kNotANumber}, {"nan", p::kNotANumber}};
  for (const Refusal& r : refusals) {
    const PropertyEditOutcome out = Edit(p::kSpacing, p::kSelection, r.text);
    EXPECT_TRUE(out.Refused()) << r.text;
    EXPECT_EQ(out.messageId, r.message) << r.text;
    EXPECT_EQ(doc->History().current, entries) << r.text;
  }
  EXPECT_TRUE(Edit(p::kSpacing, p::kSelection, " 0.5 ").modelChanged);
  EXPECT_EQ(doc->History().current, entries + 1);
  EXPECT_TRUE(n->flags & kNodeOwnSpacing);
  EXPECT_FLOAT_EQ(n->spacing, 0.0005f);
  auto rows = Rows();
  const PropertyRow* spacing = rows[0].Find(p::kSpacing);
  EXPECT_EQ(spacing->text, "0.5");
  EXPECT_EQ(spacing->name, "Spacing, mm");
  EXPECT_EQ(spacing->options, std::vector<std::string>{"0.5"});
  EXPECT_EQ(rows[0].Find(p::kSpacingState)->text, "On");
  // The same value again opens no operation.
  EXPECT_TRUE(Edit(p::kSpacing, p::kSelection, "0.5").Refused());
  // Off through the state row; then on again with the stored value.
  const std::vector<std::string> states{"Off", "On"};
  EXPECT_TRUE(Edit(p::kSpacingState, p::kSelection, "Off", states).modelChanged);
  EXPECT_FALSE(n->flags & kNodeOwnSpacing);
  EXPECT_TRUE(Edit(p::kSpacingState, p::kSelection, "Maybe", states).Refused());
  EXPECT_EQ(doc->History().current, entries + 2);
  EXPECT_TRUE(Edit(p::kSpacing, p::kSelection, "").modelChanged);
  EXPECT_TRUE(n->flags & kNodeOwnSpacing);
  EXPECT_FLOAT_EQ(n->spacing, 0.0005f);
  EXPECT_EQ(doc->CountMarkedRecords(), 0);
}

TEST_F(ModelPropertiesTest, DxfSettingsAreWrittenOnlyWhenTheyRead) {
  Edge(0, 0, 1, 0);
  const int entries = doc->History().current;
  for (const char* bad : {"abc", "0", "-1e-3", ""}) EXPECT_TRUE(Edit(p::kTolerance, p::kDxfSettings, bad).Refused()) << bad;
  EXPECT_TRUE(Edit(p::kTolerance, p::kDxfSettings, "1e-3").settingWritten);
  EXPECT_EQ(kv::common::ProfileSection().GetString(kv::common::kDxfImportToleranceName, ""), "1e-3");
  const std::vector<std::string> options{"Ignore", "Use"};
  EXPECT_TRUE(Edit(p::kIgnoreExtents, p::kDxfSettings, "Ignore", options).settingWritten);
  EXPECT_EQ(kv::common::ProfileSection().GetInt(kv::common::kIgnoreDxfExtentsName, 7), 1u);
  EXPECT_EQ(Rows()[1].Find(p::kIgnoreExtents)->text, "Ignore");
  EXPECT_EQ(doc->History().current, entries);  // settings are no model change
  // Read-only rows refuse silently.
  EXPECT_TRUE(Edit(p::kCount, p::kEdges, "7").Refused());
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

// "Inside a block" counts the nodes on no edge that lie in a block: not those in the space
// around the model, nor the nodes of edges (an open line makes no block).
TEST_F(ModelPropertiesTest, InsideABlockCountsTheLoneNodesInBlocksOnly) {
  for (float x : {10.0f, 11.0f, 12.0f, 13.0f}) Node(x, 0);  // around the model
  Edge(10, 2, 11, 2);                                         // an open line
  Edge(11, 2, 11, 3);
  Edge(0, 0, 4, 0);  // a square with two nodes in it
  Edge(4, 0, 4, 4);
  Edge(4, 4, 0, 4);
  Edge(0, 4, 0, 0);
  Node(0.5f, 0.5f);
  Node(3.5f, 0.5f);
  Edge(1, 1, 3, 1);  // a square inside it, with one
  Edge(3, 1, 3, 3);
  Edge(3, 3, 1, 3);
  Edge(1, 3, 1, 1);
  Node(2, 2);
  const auto rows = Rows();
  const PropertyRow* nodes = rows[0].Find(p::kNodes);
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->Find(p::kCount)->value, 18);
  EXPECT_EQ(nodes->Find(p::kIsolated)->value, 3);
  // The selection's row counts the same among the selected nodes.
  SelectAll(*doc, viewContext);
  const auto selected = Rows();
  const PropertyRow* group = Top(selected, p::kSelection) ? Top(selected, p::kSelection)->Find(p::kNodes) : nullptr;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Find(p::kIsolated)->value, 3);
}

// The single arc's radius and sweep: typed, the arc takes the shape between its two nodes as
// one undo entry; a value out of range or a shape that crosses the rest is refused with its
// message, the typed text kept, and leaves nothing behind.
TEST_F(ModelPropertiesTest, AnArcTakesATypedRadiusOrSweepBetweenItsNodes) {
  const double pi = 3.14159265358979323846;
  Edge(1, 0, -1, 0, pi);  // the upper half of a disc (counter-clockwise from (1, 0))
  Edge(-1, 0, 1, 0, pi);  // and its lower half
  Node(0, 1.8f);          // a node above it
  maEdge* upper = nullptr;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next())
    if (e->Midpoint().y > 0) upper = e;
  ASSERT_NE(upper, nullptr);
  SetEdgeSelected(*doc, upper, true, viewContext);
  const PropertyRow* row = Top(Rows(), p::kSelection)->Find(p::kOneEdge)->Find(p::kArcAngle);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->editable);
  const std::string before = Dump();
  const int entries = doc->History().current;
  struct Case {
    std::uint32_t id;
    const char* text;
    double sweep;  // degrees after the edit
  } accepted[] = {{p::kArcAngle, "90", 90}, {p::kRadius, "2", 60}, {p::kArcAngle, "10", 10}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.text);
    const PropertyEditOutcome out = Edit(c.id, p::kOneEdge, c.text);
    EXPECT_TRUE(out.modelChanged);
    ASSERT_EQ(doc->History().current, entries + 1);
    EXPECT_NEAR(upper->ArcAngleBetween() * 180 / pi, c.sweep, 1e-4);
    EXPECT_EQ(upper->FirstNode(), NodeAt(1, 0));
    EXPECT_EQ(upper->SecondNode(), NodeAt(-1, 0));
    doc->OnEditUndo();
    EXPECT_EQ(Dump(), before);
  }
  struct Refusal {
    std::uint32_t id;
    const char* text;
    unsigned message;
  } refused[] = {{p::kArcAngle, "360", p::kArcAngleRange},
                 {p::kArcAngle, "ninety", p::kNotANumber},
                 {p::kRadius, "0.5", p::kArcRadiusTooSmall},
                 {p::kArcAngle, "270", p::kArcRefused}};  // high enough to take the node in
  const int total = doc->History().total;
  for (const Refusal& c : refused) {
    SCOPED_TRACE(c.text);
    const PropertyEditOutcome out = Edit(c.id, p::kOneEdge, c.text);
    EXPECT_TRUE(out.Refused());
    EXPECT_TRUE(out.keepText);
    EXPECT_EQ(out.messageId, c.message);
    EXPECT_EQ(doc->History().current, entries);
    EXPECT_LE(doc->History().total, total);  // no entry of its own (a step taken back drops the redo)
    EXPECT_EQ(Dump(), before);
  }
}

}  // namespace
}  // namespace model_test
