// Model edits made through automation: the batching of consecutive edits into one undo entry,
// the points the model merges, and the selections the edits leave behind.

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/shapes/model_edits.h"
#include "model/document/edit_operations.h"
#include "model/document/model_state.h"
#include "model/document/selection_state.h"
#include "model/document/undoable_operation.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/services/model_builder.h"

namespace {

using namespace Autoplex;
using namespace ModelSpace;

// Each test gets a fresh builder and document, because gtest constructs a new fixture object per
// test. Edits go in through the Edit functions or through a registered view context, and results
// are read back by applying conditions to the document and by looking at its history.
class ShapeEdits : public ::testing::Test {
protected:
  ShapeEdits() {
    view.isView = 1;
    view.separateSteps = 1;
    // Only the address matters here: owner is a fixture member declared before view, so the
    // pointer stays valid for as long as view exists.
    view.owner = &owner;
  }

  CModelDocImpl& Model() { return builder.Document(); }

  // The kinds used in these tests are 1 for vertices, 2 for edges and 3 for blocks, with 0 for
  // shapes of all kinds. The null argument starts from the whole model instead of narrowing an
  // earlier result.
  ContentPtr All(int kind) {
    ConditionPtr c = MakeTypeCondition(kind);
    c->SetModel(&Model());
    return c->Apply(nullptr);
  }
  // Takes the condition by reference and leaves it with the caller, so a condition returned by an
  // edit can be evaluated after further edits and then reflects the model as it is at that moment.
  ContentPtr Of(ConditionPtr& c) {
    c->SetModel(&Model());
    return c->Apply(nullptr);
  }

  /// The name number of the operation an undo entry holds (through the batch); 0 when none.
  static unsigned NameOf(const UndoableOperation* op) {
    // Looks only at the operation it is given, so callers unwrap a batch with Inner() first. A
    // null operation also ends at 0, since dynamic_cast of null gives null.
    if (auto* named = dynamic_cast<const NamedOperation*>(op)) return named->NameId();
    return 0;
  }
  // The entry most recently in effect, not the newest recorded one: current counts the applied
  // entries, so with current at 2 this is entry 1. After an undo it moves back, and with nothing
  // applied it is null.
  const ModelState* LastEntry() const {
    const UndoHistory& h = builder_const().History();
    return h.current > 0 ? h.At(h.current - 1) : nullptr;
  }
  // Lets the const helpers reach Document(), which is called on a non-const builder. The fixture
  // member itself is not const, so casting the constness away is well defined.
  const CModelDocImpl& builder_const() const { return const_cast<ModelBuilder&>(builder).Document(); }

  /// A node added by a view's tool: an undo entry of its own.
  void AddNodeInView(float x, float y) {
    Model().RegisterContext(view);
    // The operation is opened before the insertion and closed after it, so the node belongs to
    // this entry and not to an automation batch that came before.
    Model().DoOperation(std::make_unique<AddNodeOperation>(), view);
    ModelInsertion(Model()).AddNode({x, y}, view);
    Model().EndOperation();
  }

  bool AutomationSelectionEmpty() const {
    const CModelDocImpl& m = builder_const();
    return m.automationSelectionCounts[0] == 0 && m.automationSelectionCounts[1] == 0 &&
           m.automationSelectionCounts[2] == 0;
  }

  ModelBuilder builder;
  int owner = 0;
  SelectionContext view;
};

TEST_F(ShapeEdits, ConsecutiveEditsShareOneBatchEntryThatOneUndoTakesBack) {
  const int before = Model().History().total;
  ASSERT_NE(EditAddEdge(Model(), 0, 0, 1, 0, 0), nullptr);
  ASSERT_NE(EditAddEdge(Model(), 1, 0, 1, 1, 0), nullptr);
  // Returns to the starting point and closes the triangle, which is why one block is expected
  // below along with the three edges.
  ASSERT_NE(EditAddEdge(Model(), 1, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(Model().History().total, before + 1);
  const auto* batch = dynamic_cast<const BatchOperation*>(LastEntry()->Operation());
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(NameOf(batch->Inner()), kEditAddEdge);
  EXPECT_EQ(All(2)->Size(), 3u);
  EXPECT_EQ(All(3)->Size(), 1u);
  EXPECT_TRUE(AutomationSelectionEmpty());

  Model().OnEditUndo();
  EXPECT_EQ(All(0)->Size(), 0u);
  Model().OnEditRedo();
  EXPECT_EQ(All(2)->Size(), 3u);
  // After a redo the next automation edit opens an entry of its own.
  EditAddVertex(Model(), 5, 5);
  // The redone batch stays in the history, so the total is that entry plus the new one.
  EXPECT_EQ(Model().History().total, before + 2);
}

TEST_F(ShapeEdits, AnEditInAViewSplitsTheBatch) {
  const int before = Model().History().total;
  EditAddEdge(Model(), 0, 0, 1, 0, 0);
  AddNodeInView(30, 30);
  EditAddEdge(Model(), 0, 1, 1, 1, 0);
  EditAddEdge(Model(), 0, 2, 1, 2, 0);
  // One entry for the first edge, one for the view's node and one shared by the last two edges.
  EXPECT_EQ(Model().History().total, before + 3);
  Model().OnEditUndo();  // the last two edges
  EXPECT_EQ(All(2)->Size(), 1u);
  // Three separate edges and the node make 7 vertices; undoing two edges takes away 4 and leaves
  // 3.
  EXPECT_EQ(All(1)->Size(), 3u);
  Model().OnEditUndo();  // the view's node
  EXPECT_EQ(All(1)->Size(), 2u);
}

TEST_F(ShapeEdits, AddedPointsMergeWithVerticesAndEdgesSplit) {
  EditAddEdge(Model(), 0, 0, 2, 0, 0);
  std::unique_ptr<CoVertex> middle = EditAddVertex(Model(), 1, 0);  // splits the edge
  ASSERT_TRUE(middle->IsAttached());
  EXPECT_EQ(All(2)->Size(), 2u);
  const int entries = Model().History().total;
  std::unique_ptr<CoVertex> again = EditAddVertex(Model(), 1, 0);
  // The two calls return separate objects, so the records are compared: the second point fell on
  // the existing vertex and created nothing.
  EXPECT_EQ(again->GetVertexRecord(), middle->GetVertexRecord());
  EXPECT_EQ(All(1)->Size(), 3u);
  // The edge opened this batch, yet Inner() now names the vertex edit: a batch shows its latest
  // edit, even one that merged into an existing point.
  EXPECT_EQ(NameOf(dynamic_cast<const BatchOperation*>(LastEntry()->Operation())->Inner()), kEditAddVertex);
  EXPECT_EQ(Model().History().total, entries);

  // An edge over the three vertices again: the shapes along it are the two pieces.
  ConditionPtr along = EditAddEdge(Model(), 0, 0, 2, 0, 0);
  ASSERT_NE(along, nullptr);
  EXPECT_EQ(Of(along)->Size(), 2u);
  EXPECT_EQ(All(2)->Size(), 2u);
}

// An angle of pi over a chord of length 2 is a half circle. With the sign reversed, the stored
// first node is the second point given, x = 2 instead of x = 0.
TEST_F(ShapeEdits, ANegativeAngleStoresTheArcFromTheSecondPoint) {
  ConditionPtr positive = EditAddEdge(Model(), 0, 0, 2, 0, std::numbers::pi);
  ConditionPtr negative = EditAddEdge(Model(), 0, 5, 2, 5, -std::numbers::pi);
  ContentPtr p = Of(positive), n = Of(negative);
  ASSERT_EQ(p->Size(), 1u);
  ASSERT_EQ(n->Size(), 1u);
  EXPECT_EQ(p->At(0).GetEdgeRecord()->FirstNode()->x, 0.0f);
  EXPECT_EQ(n->At(0).GetEdgeRecord()->FirstNode()->x, 2.0f);
  EXPECT_TRUE(n->At(0).GetEdgeRecord()->IsArc());
}

TEST_F(ShapeEdits, RefusedAndEmptyEditsAreStillRecorded) {
  // The view's entry comes first so that the refused edit has to open a batch of its own, which
  // makes the count rise by exactly one.
  AddNodeInView(90, 90);
  const int before = Model().History().total;
  EXPECT_EQ(EditAddEdge(Model(), 0, 0, 0, 0, 0), nullptr);  // both ends fall together
  EXPECT_EQ(Model().History().total, before + 1);
  EXPECT_EQ(NameOf(dynamic_cast<const BatchOperation*>(LastEntry()->Operation())->Inner()), kEditAddEdge);
  CoShapePool empty;
  EditDelete(Model(), empty);
  EXPECT_NE(dynamic_cast<const DeleteSelectionOperation*>(
                dynamic_cast<const BatchOperation*>(LastEntry()->Operation())->Inner()),
            nullptr);
  // The empty deletion joins the batch opened by the refused edge, so the total does not rise
  // again.
  EXPECT_EQ(Model().History().total, before + 1);
  // Only the view's node is left: the refused edge leaves no stray vertex behind.
  EXPECT_EQ(All(1)->Size(), 1u);
}

TEST_F(ShapeEdits, LabelsSetByConditionsAndDeletionsOfRanges) {
  builder.AddRectangle(0, 0, 1, 1, 0.5f);
  builder.AddRectangle(1, 0, 2, 1, 0.5f);
  ConditionPtr left = MakeInRectangleCondition(0, 0, 1, 1);
  ContentPtr blockA = Of(left);
  ConditionPtr blocks = MakeTypeCondition(3);
  blocks->SetModel(&Model());
  // The rectangle also takes in the sides and corners of the left square, so the type condition
  // narrows the result to its block before the label is set.
  EditSetLabel(Model(), *blocks->Apply(Of(left)), "core");
  ConditionPtr outline = MakeBoundaryCondition(&Model(), 0, nullptr);
  ConditionPtr everyBlock = MakeTypeCondition(3);
  everyBlock->SetModel(&Model());
  outline->SetModel(&Model());
  EditSetLabel(Model(), *outline->Apply(everyBlock->Apply(nullptr)), "rim");
  EXPECT_TRUE(AutomationSelectionEmpty());

  ConditionPtr core = MakeLabeledCondition(&Model(), "", "rim", "core");
  ContentPtr labelled = Of(core);
  int blocksLabelled = 0, edgesLabelled = 0;
  for (std::size_t i = 0; i < labelled->Size(); ++i) (labelled->At(i).GetType() == 3 ? blocksLabelled : edgesLabelled)++;
  EXPECT_EQ(blocksLabelled, 1);
  // Two squares sharing a side have 4 + 4 - 1 = 7 edges, and the shared one is not on the outline.
  // Since the loop counts everything that is not a block here, a stray vertex would also break the
  // 6.
  EXPECT_EQ(edgesLabelled, 6);

  // Deleting the right-hand edge leaves the shapes on its records detached.
  ConditionPtr right = MakeInRectangleCondition(2, 0, 2, 1);
  ConditionPtr edgesOnly = MakeTypeCondition(2);
  edgesOnly->SetModel(&Model());
  ContentPtr gone = edgesOnly->Apply(Of(right));
  ASSERT_EQ(gone->Size(), 1u);
  EditDelete(Model(), *gone);
  EXPECT_FALSE(gone->At(0).IsAttached());
  EXPECT_TRUE(AutomationSelectionEmpty());
}

TEST_F(ShapeEdits, SelectionEditsUseTheVisibleSelectionOnly) {
  builder.AddRectangle(0, 0, 1, 1, 0.5f);
  Model().RegisterContext(view);
  ContentPtr vertices = All(1);
  // Selecting toggles the marks in the registered view, so the same call repeated below clears
  // them again.
  EditSelect(Model(), *vertices);
  EXPECT_EQ(Model().viewSelectionCounts[2] + Model().viewSelectionCounts[1] + Model().viewSelectionCounts[0] > 0, true);
  for (std::size_t i = 0; i < vertices->Size(); ++i) EXPECT_TRUE(vertices->At(i).IsSelectedIn(view));
  EditSelect(Model(), *vertices);  // twice restores the marks
  for (std::size_t i = 0; i < vertices->Size(); ++i) EXPECT_FALSE(vertices->At(i).IsSelectedIn(view));
  EditSelectAll(Model(), true);
  ContentPtr blocks = All(3);
  ASSERT_EQ(blocks->Size(), 1u);
  EXPECT_TRUE(blocks->At(0).IsSelectedIn(view));
  // Edits that mark their operands leave the visible selection as it was.
  EditSetSpacing(Model(), *vertices, 0.25);
  EXPECT_TRUE(blocks->At(0).IsSelectedIn(view));
  EXPECT_TRUE(AutomationSelectionEmpty());
  EditSelectAll(Model(), false);
  EXPECT_FALSE(blocks->At(0).IsSelectedIn(view));
}

TEST_F(ShapeEdits, MeshingAndRemovingMeshesOfTheWholeModel) {
  builder.AddRectangle(0, 0, 1, 1, 0.25f);
  builder.AddRectangle(1, 0, 2, 1, 0.25f);
  // Only the left square gets a label. That explains the counts below: with the first flag true
  // one block is reached, with false both.
  ASSERT_EQ(builder.LabelAreaAt({0.5f, 0.5f}, "core"), "");
  EXPECT_FALSE(EditBuildMesh(Model(), true, true).has_value());
  ContentPtr blocks = All(3);
  int meshed = 0;
  // The same pool is asked after every step, so IsMeshed() has to follow the current state of the
  // block. The cast holds because All(3) returns blocks only.
  for (std::size_t i = 0; i < blocks->Size(); ++i) meshed += static_cast<CoBlock&>(blocks->At(i)).IsMeshed();
  EXPECT_EQ(meshed, 1);
  EXPECT_FALSE(EditBuildMesh(Model(), false, true).has_value());
  meshed = 0;
  for (std::size_t i = 0; i < blocks->Size(); ++i) meshed += static_cast<CoBlock&>(blocks->At(i)).IsMeshed();
  EXPECT_EQ(meshed, 2);
  EditRemoveMesh(Model(), true);
  meshed = 0;
  for (std::size_t i = 0; i < blocks->Size(); ++i) meshed += static_cast<CoBlock&>(blocks->At(i)).IsMeshed();
  EXPECT_EQ(meshed, 1);
  EditRemoveMesh(Model(), false);
  meshed = 0;
  for (std::size_t i = 0; i < blocks->Size(); ++i) meshed += static_cast<CoBlock&>(blocks->At(i)).IsMeshed();
  EXPECT_EQ(meshed, 0);
  EXPECT_TRUE(AutomationSelectionEmpty());
}

TEST_F(ShapeEdits, DeleteAllLeavesAnEmptyModelThatUndoRestores) {
  builder.AddRectangle(0, 0, 1, 1, 0.5f);
  AddNodeInView(50, 50);
  EditDeleteAll(Model());
  EXPECT_EQ(All(0)->Size(), 0u);
  Model().OnEditUndo();
  // Four corners of the rectangle plus the view's node. They came from separate edits, but the
  // deletion is one entry, so one undo brings them all back.
  EXPECT_EQ(All(1)->Size(), 5u);
  EXPECT_EQ(All(3)->Size(), 1u);
}

}  // namespace
