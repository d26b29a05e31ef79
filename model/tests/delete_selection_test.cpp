// Deleting the selection: merging at freed nodes, the question about edges the user did not
// select, what goes along with deleted edges, automation contexts, and failures part way.

#include "model/edit/delete_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

#include "common/resource_texts.h"
#include "model/edit/closure_marks.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/records/model_errors.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"

namespace model_test {
namespace {

using namespace ModelSpace;

constexpr double kPi = std::numbers::pi;

// Builds small models with the TopologyTest helpers, deletes through DeleteSelection and compares
// text dumps of the model taken before and after. The constructor also expects the question's text
// to load, since a test below compares the prompt with it.
class DeleteSelectionTest : public TopologyTest {
protected:
  // The program's string table is registered on first use of the shell's text service.
  DeleteSelectionTest() { EXPECT_FALSE(kv::common::LoadResString(kMessageConfirmExtendedDeletion).empty()); }

  // Labelling runs as an operation of its own and so adds a history entry. Tests that count
  // entries therefore read the total after the model is built.
  void LabelEdge(maEdge* e, const char* name) {
    Run(3, [&] { e->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, name))); });
  }
  /// Two straight edges (0,0)-(1,0)-(2,0) with the given labels (null: none).
  void TwoEdges(const char* first, const char* second) {
    Edge(0, 0, 1, 0);
    Edge(1, 0, 2, 0);
    if (first) LabelEdge(EdgeBetween(0, 0, 1, 0), first);
    if (second) LabelEdge(EdgeBetween(1, 0, 2, 0), second);
  }
  DeletionOutcome Delete() { return DeleteSelection(*doc, viewContext); }
  /// Undo gives back the model before, redo the model after.
  void ExpectUndoRedo(const std::string& before) {
    // One undo must lead back to the dump taken just before the deletion, so this also proves that
    // the deletion, its merges and the removal of freed nodes share a single entry.
    const std::string after = Dump();
    doc->OnEditUndo();
    EXPECT_EQ(Dump(), before);
    doc->OnEditRedo();
    EXPECT_EQ(Dump(), after);
  }
};

TEST_F(DeleteSelectionTest, MiddleNodeOfCollinearEdgesWithOneLabelIsMergedWithoutQuestion) {
  TwoEdges("wire", "wire");
  SetNodeSelected(*doc, NodeAt(1, 0), true, viewContext);
  const std::string before = Dump();
  const int entries = doc->History().total;
  // No answer is scripted, because none is expected: the empty Asked() list below proves that the
  // merge went ahead without a question.
  kv::base::ScopedScriptedPrompts prompts;

  EXPECT_EQ(Delete(), DeletionOutcome::Deleted);

  EXPECT_TRUE(prompts.Asked().empty());
  EXPECT_EQ(Nodes(), 2);
  ASSERT_EQ(Edges(), 1);
  maEdge* merged = EdgeBetween(0, 0, 2, 0);
  ASSERT_NE(merged, nullptr);
  EXPECT_FALSE(merged->IsArc());
  EXPECT_EQ(merged->label, FindLabel(*doc, "wire"));
  EXPECT_EQ(NodeAt(1, 0), nullptr);
  EXPECT_EQ(doc->viewSelectionCounts[0], 0);
  // The two old edges, the node and the merged edge are all covered by one new entry.
  EXPECT_EQ(doc->History().total, entries + 1);
  std::string name;
  // The current position lies just past the last entry done, so the deletion is found at current -
  // 1.
  EXPECT_EQ(doc->History().At(doc->History().current - 1)->Operation()->GetName(name),
            kv::base::LoadResString(kOpDeleteNodes));
  ExpectUndoRedo(before);
}

// Merging on the boundary of an area keeps the area whole and its loop closed.
TEST_F(DeleteSelectionTest, MergeOnAnAreaBoundaryKeepsTheArea) {
  // A 2 by 2 square whose bottom side is split at (1,0): five edges around one area, of which four
  // must remain after the merge.
  Edge(0, 0, 1, 0);
  Edge(1, 0, 2, 0);
  Edge(2, 0, 2, 2);
  Edge(2, 2, 0, 2);
  Edge(0, 2, 0, 0);
  ASSERT_EQ(BoundedAreas(), 1);
  SetNodeSelected(*doc, NodeAt(1, 0), true, viewContext);
  const std::string before = Dump();
  kv::base::ScopedScriptedPrompts prompts;

  EXPECT_EQ(Delete(), DeletionOutcome::Deleted);

  EXPECT_TRUE(prompts.Asked().empty());
  EXPECT_EQ(Edges(), 4);
  EXPECT_EQ(BoundedAreas(), 1);
  maEdge* merged = EdgeBetween(0, 0, 2, 0);
  ASSERT_NE(merged, nullptr);
  // The merged edge borders an area on each side, and both loops pass through it, so both must
  // have been relinked.
  for (const maTip& t : merged->tips) {
    ASSERT_NE(t.area, nullptr);
    int steps = 0;
    // The walk stops after 100 steps, so a wrongly linked loop fails the count of 4 instead of
    // running forever.
    ForEachLoopTip(t.area->StartTip(), [&](maTip*) { return ++steps < 100; });
    EXPECT_EQ(steps, 4);
    if (t.area->container == nullptr) {
      // The sign depends on the direction of the loop, so only the size is compared: 2 x 2 = 4.
      EXPECT_NEAR(std::fabs(t.area->SignedArea()), 4.0, 1e-5);
    }
  }
  ExpectUndoRedo(before);
}

TEST_F(DeleteSelectionTest, DifferentLabelsAskAndNoLeavesModelAndSelection) {
  // With unequal labels the edges cannot become one, so deleting the node would take both edges
  // along, which the user did not select. That is what the question is about.
  TwoEdges("iron", "air");
  SetNodeSelected(*doc, NodeAt(1, 0), true, viewContext);
  const std::string before = Dump();
  const int entries = doc->History().total;
  // Answering No must leave slot 0 at this count and slot 1 at zero: edges considered for the
  // deletion must not stay selected.
  const int selected = doc->viewSelectionCounts[0];
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDNO});

  EXPECT_EQ(Delete(), DeletionOutcome::Cancelled);

  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, kv::base::LoadResString(kMessageConfirmExtendedDeletion));
  EXPECT_EQ(prompts.Asked()[0].buttons, kv::base::Buttons::YesNo);
  EXPECT_EQ(prompts.Asked()[0].icon, kv::base::Icon::Question);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(doc->viewSelectionCounts[0], selected);
  EXPECT_EQ(doc->viewSelectionCounts[1], 0);
  EXPECT_EQ(doc->History().total, entries);
}

TEST_F(DeleteSelectionTest, DifferentLabelsAndYesRemoveNodeEdgesAndFreedEnds) {
  TwoEdges("iron", "air");
  SetNodeSelected(*doc, NodeAt(1, 0), true, viewContext);
  const std::string before = Dump();
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDYES});

  EXPECT_EQ(Delete(), DeletionOutcome::Deleted);

  EXPECT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(Edges(), 0);
  EXPECT_EQ(Nodes(), 0);  // the outer nodes were left isolated, unlabelled, without spacing
  // Deleted records must also leave the selection counts, or the document would report a selection
  // that no longer exists.
  EXPECT_EQ(doc->viewSelectionCounts[0] + doc->viewSelectionCounts[1], 0);
  ExpectUndoRedo(before);
}

// A circle of three arcs; deleting the joint of two arcs merges them only when their angles
// sum to no more than 1.9 pi.
TEST_F(DeleteSelectionTest, JointOfTwoArcsMergesUnlessTheyNearlyCloseTheCircle) {
  struct Case {
    double joint;   // angle of the deleted node on the circle (radians)
    bool merges;
  };
  // Deleting the joint at 1 pi would join arcs of 1 pi and 0.95 pi, together 1.95 pi and over the
  // limit. At 1.95 pi the arcs are 0.95 pi and 0.05 pi, together 1 pi, and they merge.
  for (const Case& c : {Case{1.0 * kPi, false}, Case{1.95 * kPi, true}}) {
    SCOPED_TRACE(c.joint);
    // Each case starts from a fresh document. The outer area has to be allocated anew as well,
    // because the pointer from before belongs to the released document.
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    const double at[3] = {0, 1.0 * kPi, 1.95 * kPi};
    auto px = [&](int i) { return static_cast<float>(std::cos(at[i])); };
    auto py = [&](int i) { return static_cast<float>(std::sin(at[i])); };
    Edge(px(0), py(0), px(1), py(1), at[1] - at[0]);
    Edge(px(1), py(1), px(2), py(2), at[2] - at[1]);
    Edge(px(2), py(2), px(0), py(0), 2 * kPi - at[2]);
    ASSERT_EQ(Edges(), 3);
    // The exact comparison of doubles holds because both sides come from the same expression, 1.0
    // * kPi.
    const int joint = c.joint == at[1] ? 1 : 2;
    SetNodeSelected(*doc, NodeAt(px(joint), py(joint)), true, viewContext);
    const std::string before = Dump();
    // Yes is scripted for both cases, but only the one that cannot merge should use it.
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDYES});

    EXPECT_EQ(Delete(), DeletionOutcome::Deleted);

    EXPECT_EQ(prompts.Asked().empty(), c.merges);
    EXPECT_EQ(Nodes(), 2);
    // A merge turns three arcs into two. Otherwise both arcs at the joint go and the third stays,
    // and it keeps the two remaining nodes in use, so the node count is 2 either way.
    EXPECT_EQ(Edges(), c.merges ? 2 : 1);
    EXPECT_EQ(NodeAt(px(joint), py(joint)), nullptr);
    if (c.merges) {
      // The arc from the node at 1 pi over the deleted joint to the node at 0: a half circle.
      maEdge* merged = EdgeBetween(px(1), py(1), px(0), py(0));
      ASSERT_NE(merged, nullptr);
      EXPECT_TRUE(merged->IsArc());
      EXPECT_NEAR(merged->radius, 1.0, 1e-5);
      EXPECT_NEAR(merged->ArcAngleBetween(), kPi, 1e-5);
    }
    ExpectUndoRedo(before);
  }
}

// The far end of a deleted edge goes with it unless it carries a label or its own spacing.
TEST_F(DeleteSelectionTest, EndNodesOfADeletedEdgeGoUnlessLabelledOrSpaced) {
  enum Keep { kNothing, kLabel, kSpacing };
  for (Keep keep : {kNothing, kLabel, kSpacing}) {
    SCOPED_TRACE(keep);
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    Edge(0, 0, 1, 0);
    maNode* far = NodeAt(1, 0);
    // Only the node at (1,0) gets a reason to stay. The one at (0,0) has neither label nor spacing
    // and must go in all three cases.
    Run(3, [&] {
      if (keep == kLabel) far->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "ground")));
      if (keep == kSpacing) {
        far->SetSpacing(0.1f);
        far->SetFlags(far->flags | kNodeOwnSpacing);
      }
    });
    SetEdgeSelected(*doc, EdgeBetween(0, 0, 1, 0), true, viewContext);
    const std::string before = Dump();
    kv::base::ScopedScriptedPrompts prompts;

    EXPECT_EQ(Delete(), DeletionOutcome::Deleted);

    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_EQ(Edges(), 0);
    EXPECT_EQ(NodeAt(0, 0), nullptr);
    maNode* left = NodeAt(1, 0);
    EXPECT_EQ(left != nullptr, keep != kNothing);
    if (left) {
      // The node that stays has lost its only edge, so its flags must now say that it is isolated.
      EXPECT_TRUE(left->flags & kNodeIsolated);
    }
    std::string name;
    // Only an edge was selected, so the entry is named after edges although nodes go too.
    EXPECT_EQ(doc->History().At(doc->History().current - 1)->Operation()->GetName(name),
              kv::base::LoadResString(kOpDeleteEdges));
    ExpectUndoRedo(before);
  }
}

TEST_F(DeleteSelectionTest, AutomationContextDeletesWithoutAskingInsideTheCallersOperation) {
  TwoEdges("iron", "air");
  SelectionContext& automation = AutomationContext();
  SetNodeSelected(*doc, NodeAt(1, 0), true, automation);
  const std::string before = Dump();
  const int entries = doc->History().total;
  // The scripted No is a trap: if the question were asked, the edges would stay and the checks
  // below would fail.
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDNO});

  // Starts as Failed, so that Deleted can only come from the call.
  DeletionOutcome outcome = DeletionOutcome::Failed;
  RunAutomation(77, [&] { outcome = DeleteSelection(*doc, automation); });

  EXPECT_EQ(outcome, DeletionOutcome::Deleted);
  EXPECT_TRUE(prompts.Asked().empty());
  EXPECT_EQ(Edges(), 0);
  // The one new entry is the operation opened by RunAutomation; the deletion adds none of its own.
  EXPECT_EQ(doc->History().total, entries + 1);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

// Drag and drop: an edge dragged by one end goes with the end that it leaves isolated.
TEST_F(DeleteSelectionTest, InvolvedEdgesGoWithTheirIsolatedInvolvedEnds) {
  TwoEdges(nullptr, nullptr);
  SetNodeSelected(*doc, NodeAt(2, 0), true, viewContext);
  const std::string before = Dump();
  // The closure is marked before the deleter works on the involved edges, and both run in one
  // operation, so a single undo reverts them.
  Run(9, [&] {
    SelectionClosure(*doc, viewContext).Mark();
    SelectionDeleter(*doc, viewContext).DeleteInvolvedEdges();
  });
  // The node at (2,0) takes its edge along. The node at (1,0) stays because the edge from (0,0)
  // still uses it.
  EXPECT_EQ(Edges(), 1);
  EXPECT_NE(EdgeBetween(0, 0, 1, 0), nullptr);
  EXPECT_EQ(NodeAt(2, 0), nullptr);
  ExpectUndoRedo(before);
}

/// A view that fails on the first notice of an edge leaving the model.
class FailingView : public RecordingView {
public:
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override {
    RecordingView::OnUpdate(sender, hint, object);
    if (armed && hint == 51) {
      // Disarmed before throwing, so the view fails once and a second deletion can succeed with
      // the same view attached.
      armed = false;
      fail();
    }
  }
  bool armed = true;
  // A test can replace this to choose the type of exception that is thrown.
  std::function<void()> fail = [] { throw std::runtime_error("view refused the edge"); };
};

TEST_F(DeleteSelectionTest, FailurePartWayIsReportedAndLeavesTheModelAsBefore) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  SetEdgeSelected(*doc, EdgeBetween(0, 0, 1, 0), true, viewContext);
  FailingView failing;
  doc->AddView(&failing);
  const std::string before = Dump();
  kv::base::ScopedScriptedPrompts prompts;

  EXPECT_EQ(Delete(), DeletionOutcome::Failed);

  ASSERT_EQ(prompts.Asked().size(), 1u);
  // The single prompt is the error report. No question comes before it, since the edge itself was
  // selected.
  EXPECT_EQ(prompts.Asked()[0].icon, kv::base::Icon::Error);
  EXPECT_NE(prompts.Asked()[0].text.find("view refused the edge"), std::string::npos);
  EXPECT_EQ(Dump(), before);
  // The failed operation must be closed; otherwise the next deletion would not start an entry of
  // its own.
  EXPECT_FALSE(doc->IsRecordingEntry());

  // The document goes on working: the same deletion now succeeds.
  EXPECT_EQ(Delete(), DeletionOutcome::Deleted);
  EXPECT_EQ(Edges(), 1);
  // The view is a local variable and the document outlives it, so it has to be taken off before
  // the test returns.
  doc->RemoveView(&failing);
}

TEST_F(DeleteSelectionTest, ATypedFailureIsReportedWithTheTextItCarries) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  SetEdgeSelected(*doc, EdgeBetween(0, 0, 1, 0), true, viewContext);
  FailingView failing;
  // The last argument is the detail that the report must contain, which shows that a typed
  // exception does not lose its text on the way to the user.
  failing.fail = [] { throw kv::lib::Exception(kModelErrorCategory, 1, "move in place", "node<->edge"); };
  doc->AddView(&failing);
  const std::string before = Dump();
  kv::base::ScopedScriptedPrompts prompts;

  EXPECT_EQ(Delete(), DeletionOutcome::Failed);

  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_NE(prompts.Asked()[0].text.find("node<->edge"), std::string::npos) << prompts.Asked()[0].text;
  EXPECT_EQ(Dump(), before);
  doc->RemoveView(&failing);
}

}  // namespace
}  // namespace model_test
