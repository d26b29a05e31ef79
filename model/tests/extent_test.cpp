/*
 * Checks the rectangle computed around a model and the reading and setting of node spacings
 * through the selection. The extent tests build nodes and edges directly and compare the rectangle
 * after each change. The spacing tests work on one unit square: they select nodes or an edge, set
 * a value inside an operation, and compare snapshots across undo and redo. Replaced document
 * services record unmeshing requests and count spacing updates, so the tests see what was asked
 * for without a mesher changing the records.
 */
#include <cmath>
#include <numbers>

#include "model/edit/extent_spacing.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/tests/selection_fixture.h"
#include "model/document/edit_operations.h"

namespace {

using namespace ModelSpace;
using model_test::EditTest;

// The top edge holds the smaller y, so the arguments run from the lowest to the highest
// coordinates.
void ExpectRect(const RectF& r, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(r.left, x0);
  EXPECT_FLOAT_EQ(r.top, y0);
  EXPECT_FLOAT_EQ(r.right, x1);
  EXPECT_FLOAT_EQ(r.bottom, y1);
}

class ExtentTest : public EditTest {
protected:
  // Changes the unit in a copy of the settings and hands the whole copy back. Stored coordinates
  // stay as they are; only values given or shown in the unit are affected.
  void SetUnit(int unit) {
    CoordinateFormat f = *doc->GetModelSettings();
    f.lengthUnit = unit;
    doc->SetModelSettings(f);
  }
};

TEST_F(ExtentTest, EmptyModelGivesOneModelUnitAroundTheOrigin) {
  ExpectRect(ComputeModelExtent(*doc), -1, -1, 1, 1);
  SetUnit(1);  // millimetres
  // Coordinates are stored in metres, so one unit either side is now 0.001.
  ExpectRect(ComputeModelExtent(*doc), -0.001f, -0.001f, 0.001f, 0.001f);
}

TEST_F(ExtentTest, PointsLinesAndArcs) {
  maNode* n = Node(1, 1);
  // A single node has no size, so the extent takes 1 on each side: 1 - 1 = 0 to 1 + 1 = 2.
  ExpectRect(ComputeModelExtent(*doc), 0, 0, 2, 2);
  n->x = 0;
  n->y = 0;
  Node(10, 0);
  // Both nodes lie on y = 0. The flat rectangle is opened to a height of 1 around them, while the
  // width stays 0 to 10.
  ExpectRect(ComputeModelExtent(*doc), 0, -0.5f, 10, 0.5f);
  // The counter-clockwise half circle from (0, 0) to (10, 0) bulges below the axis to y = -5,
  // where no node lies.
  maNode* a = Node(0, 0);
  maNode* b = Node(10, 0);
  // A chord of 10 with an angle of pi gives radius 5 around (5, 0), hence the lowest point at y =
  // -5.
  Edge(a, b, std::numbers::pi);
  const RectF r = ComputeModelExtent(*doc);
  EXPECT_NEAR(r.top, -5, 1e-4);
  EXPECT_NEAR(r.bottom, 0, 1e-4);
  EXPECT_NEAR(r.left, 0, 1e-4);
  EXPECT_NEAR(r.right, 10, 1e-4);
}

TEST_F(ExtentTest, OwnSpacingWidensOnlyWhenAsked) {
  maNode* n = Node(0, 0, 0.5f);
  n->flags |= kNodeOwnSpacing;
  Node(4, 4, 1.0f);  // computed spacing: never widens
  ModelExtent plain;
  ExpectRect(plain.Compute(*doc), 0, 0, 4, 4);
  ModelExtent wide;
  wide.withSpacing = true;
  // The own spacing 0.5 at (0, 0) moves left and top to -0.5; its other side reaches only 0.5,
  // well inside 4. Were the node at (4, 4) counted too, right and bottom would be 5.
  ExpectRect(wide.Compute(*doc), -0.5f, -0.5f, 4, 4);
  ExpectRect(wide.rect, -0.5f, -0.5f, 4, 4);
}

class SpacingTest : public ExtentTest {
protected:
  SpacingTest() {
    sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The square's inside counts as meshed, so the unmeshing around each changed node asks the
    // document's services for it; the services note the request and leave the records alone.
    sq.inside->flags |= kAreaMeshed;
    ModelServices services = model_test::MeshServices();
    services.unmeshAreas = [this](CModelDocImpl&, std::vector<maArea*>& list) {
      // Requests are appended and repeats kept, so an area asked for twice counts twice.
      unmeshed.insert(unmeshed.end(), list.begin(), list.end());
    };
    services.remeshRestoredArea = nullptr;
    services.updateAutomaticSpacing = [this](CModelDocImpl&) { ++updates; };
    doc->SetServices(std::move(services));
  }
  // Writes the record directly, outside any operation, so a snapshot taken afterwards is the state
  // an undo has to bring back.
  void Own(maNode* n, float s) {
    n->spacing = s;
    n->flags |= kNodeOwnSpacing;
  }
  // The value is in the document's length unit. The change lies between DoOperation and
  // EndOperation, so a single undo takes it back.
  void Set(double value) {
    doc->DoOperation(std::make_unique<SetPropertiesOperation>(), viewContext);
    SetSelectionSpacing(*doc, value, viewContext);
    doc->EndOperation();
  }
  // Adds to the present selection; earlier selected objects have to be cleared separately.
  void Select(std::initializer_list<int> nodes) {
    for (int i : nodes) SetNodeSelected(*doc, sq.nodes[static_cast<std::size_t>(i)], true, viewContext);
  }
  Loop sq;
  std::vector<maArea*> unmeshed;
  int updates = 0;
};

TEST_F(SpacingTest, GetSelectionSpacingCodes) {
  Own(sq.nodes[0], 0.1f);
  Own(sq.nodes[1], 0.2f);
  Own(sq.nodes[2], 0.1f);
  sq.nodes[3]->spacing = 0.1f;
  struct Case {
    std::initializer_list<int> nodes;
    // No selection gives -3, own spacings that differ (0.1 and 0.2) give -1, and own mixed with
    // computed gives -2 even at equal values. Computed only gives 0, although node 3 holds 0.1.
    // Otherwise the common own value is returned.
    double result;
  } cases[] = {{{}, -3}, {{0, 1}, -1}, {{0, 3}, -2}, {{3}, 0}, {{0, 2}, 0.1f}};
  for (const Case& c : cases) {
    Select(c.nodes);
    EXPECT_DOUBLE_EQ(GetSelectionSpacing(*doc, viewContext), c.result);
    // The loop relies on this: the next case would otherwise add its nodes to the last ones.
    EXPECT_FALSE(doc->HasSelected(viewContext, 7));  // reading clears the selection
  }
  SetUnit(1);
  Select({0, 2});
  // 0.1 m read in millimetres is 100; the tolerance covers the float 0.1.
  EXPECT_NEAR(GetSelectionSpacing(*doc, viewContext), 100.0, 1e-3);
}

TEST_F(SpacingTest, ValueWithinATenThousandthChangesNothing) {
  Own(sq.nodes[0], 0.1f);
  Select({0});
  const Image before = Snapshot();
  // Differs from the stored 0.1 by only about 0.000001.
  Set(0.100001);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(unmeshed.empty());
  // Zero on nodes that take the computed spacing changes nothing either.
  DeselectAll(*doc, viewContext);
  Select({1, 2});
  const Image second = Snapshot();
  Set(0);
  EXPECT_EQ(Snapshot(), second);
}

TEST_F(SpacingTest, NegativeValueMakesPresentSpacingsOwn) {
  sq.nodes[1]->spacing = 0.3f;
  Select({1});
  // A negative value is a command, not a length: the node keeps 0.3 and only becomes its owner. As
  // the size does not change, no mesh is given up.
  Set(-1);
  EXPECT_TRUE(sq.nodes[1]->flags & kNodeOwnSpacing);
  EXPECT_FLOAT_EQ(sq.nodes[1]->spacing, 0.3f);
  EXPECT_TRUE(view->Count(44, sq.nodes[1]) >= 1);
  EXPECT_TRUE(unmeshed.empty());
  EXPECT_EQ(sq.nodes[1]->flags & 0x0008, 0);
}

TEST_F(SpacingTest, NewOwnSpacingOnAnEdgesNodesWithUndo) {
  Own(sq.nodes[0], 0.1f);
  SetEdgeSelected(*doc, sq.edges[0], true, viewContext);
  SetUnit(2);  // centimetres
  // Cleared first, so that the true found after Set comes from Set, and undo has a false to return
  // to.
  doc->spacingOutOfDate = false;
  const Image before = Snapshot();
  // 5 cm is stored as 0.05. Node 0 had its own 0.1 and node 1 had none; selecting the edge reaches
  // both.
  Set(5);
  EXPECT_FLOAT_EQ(sq.nodes[0]->spacing, 0.05f);
  EXPECT_FLOAT_EQ(sq.nodes[1]->spacing, 0.05f);
  EXPECT_TRUE(sq.nodes[1]->flags & kNodeOwnSpacing);
  EXPECT_EQ(sq.nodes[2]->spacing, 0);
  // Two changed nodes, each beside the one meshed area, make two requests.
  EXPECT_EQ(unmeshed.size(), 2u);
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(doc->spacingOutOfDate);
  EXPECT_TRUE(doc->IsModified());
  // The area around the node that had its own spacing was saved for undo.
  EXPECT_TRUE(doc->WasRecorded(sq.inside));
  const Image after = Snapshot();
  doc->OnEditUndo();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(doc->spacingOutOfDate);
  doc->OnEditRedo();
  EXPECT_EQ(Snapshot(), after);

  // Zero gives the nodes back to the computed spacing.
  Set(0);
  EXPECT_FALSE(sq.nodes[0]->flags & kNodeOwnSpacing);
  EXPECT_FLOAT_EQ(sq.nodes[0]->spacing, 0.05f);
}

TEST_F(SpacingTest, ReplayOfAnEntryUpdatesLabelUsageAndSpacings) {
  ModelServices services = doc->GetServices();
  services.replayEntry = &ReplayEntryWork;
  doc->SetServices(std::move(services));
  const int wall = FindOrAddLabel(*doc, "Wall");
  sq.edges[0]->label = static_cast<std::int16_t>(wall);
  doc->spacingOutOfDate = true;
  // The operation changes nothing itself. The label was written straight into the edge, so its
  // usage flag can only come from the replay.
  doc->DoOperation(std::make_unique<SetPropertiesOperation>(), viewContext);
  doc->EndOperation();  // the operation's after-execute work replays the entry
  EXPECT_TRUE(LabelAt(*doc, wall)->flags & kLabelUsedByEdges);
  EXPECT_EQ(updates, 1);
  doc->spacingOutOfDate = false;
  // With the spacings marked up to date, the replay leaves the update service alone and the count
  // stays at 1.
  doc->ReplayCurrentEntry(false);
  EXPECT_EQ(updates, 1);
}

TEST_F(SpacingTest, WithoutServicesTheMesherUnmeshesAndNothingElseRuns) {
  // The mesher's services only; the square is not meshed, so its unmeshing has nothing to do.
  sq.inside->flags &= static_cast<std::uint16_t>(~kAreaMeshed);
  doc->SetServices(model_test::MeshServices());
  Select({2});
  Set(0.25);
  EXPECT_FLOAT_EQ(sq.nodes[2]->spacing, 0.25f);
  EXPECT_TRUE(sq.nodes[2]->flags & kNodeOwnSpacing);
  EXPECT_EQ(sq.nodes[2]->flags & 0x0008, 0);
  doc->OnEditUndo();
  EXPECT_EQ(sq.nodes[2]->spacing, 0);
}

}  // namespace
