// The marks of nodes, edges and areas are working bits of one operation: whatever sets them
// (insertion, splitting, deletion, undo, redo, code that writes a record directly), none may
// be left once the operation ends. The end of an operation clears only the records noted when
// a mark bit rose, so these tests check the whole pools after every step.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/edit/delete_selection.h"
#include "model/document/selection_state.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/services/prompt.h"

namespace model_test {
namespace {

using namespace ModelSpace;

class EditingMarksTest : public TopologyTest {
protected:
  EditingMarksTest() : failuresBefore(CModelDocImpl::MarkAuditFailures()), auditBefore(CModelDocImpl::SetMarkAudit(1)) {
    if (auditBefore > 1) CModelDocImpl::SetMarkAudit(auditBefore);
  }
  ~EditingMarksTest() override { CModelDocImpl::SetMarkAudit(auditBefore); }

  void ExpectNoMark(const std::string& when) {
    EXPECT_EQ(doc->CountMarkedRecords(), 0) << when;
    EXPECT_EQ(CModelDocImpl::MarkAuditFailures(), failuresBefore) << when;
  }

  long failuresBefore;
  int auditBefore;
};

TEST_F(EditingMarksTest, MixedEditingLeavesNoMarkAfterAnyOperation) {
  kv::base::ScopedScriptedPrompts prompts;
  int step = 0;
  auto after = [&](const char* what) { ExpectNoMark(std::string(what) + " (step " + std::to_string(++step) + ")"); };

  // A 3 x 3 grid with a diagonal and an arc: areas split as edges close them.
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) {
      if (i < 3) Edge(float(i), float(j), float(i + 1), float(j)), after("insert");
      if (j < 3) Edge(float(i), float(j), float(i), float(j + 1)), after("insert");
    }
  Edge(0, 0, 3, 3);
  after("insert across");
  Edge(0.5f, -1, 2.5f, -1, 1.0);
  after("insert arc");
  Node(5, 5);
  after("loose node");

  // Splitting edges by nodes placed on them.
  for (float x : {0.5f, 1.25f, 2.75f}) {
    Run(4, [&] { Insertion().InsertNodeAt({x, 1}, Tol()); });
    after("split");
  }
  ASSERT_NE(NodeAt(1.25f, 1), nullptr);

  // Deleting a node (edges merge or go), then an edge.
  SetNodeSelected(*doc, NodeAt(1.25f, 1), true, viewContext);
  DeleteSelection(*doc, viewContext);
  after("delete node");
  ASSERT_NE(EdgeBetween(1, 2, 2, 2), nullptr);
  SetEdgeSelected(*doc, EdgeBetween(1, 2, 2, 2), true, viewContext);
  DeleteSelection(*doc, viewContext);
  after("delete edge");

  // Undo back to the first edges, redo most of the way, then draw on top.
  const int total = doc->History().current;
  for (int i = 0; i < total - 2 && doc->History().current > 0; ++i) {
    doc->OnEditUndo();
    after("undo");
  }
  for (int i = 0; i < total - 5; ++i) {
    doc->OnEditRedo();
    after("redo");
  }
  Edge(-1, 1.5f, 4, 1.5f);
  after("insert after redo");
  doc->OnEditUndo();
  after("undo");
  doc->OnEditRedo();
  after("redo");
}

TEST_F(EditingMarksTest, MarksWrittenDirectlyAreClearedOnlyInTheirOwnDocument) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  CModelDocImpl other{model_test::MeshServices()};
  other.autoDelete = false;
  maNode* foreign = other.GetNodePool().Alloc();
  maNode* mine = NodeAt(1, 0);
  maEdge* edge = EdgeBetween(0, 0, 1, 0);
  ASSERT_TRUE(mine && edge);

  // Written with no BeforeChange, inside an operation and outside one.
  Run(5, [&] {
    mine->flags |= kFlagMark1;
    edge->flags |= kEdgeTransient | kEdgeSide0Changed;
    foreign->flags |= kFlagMark2;
  });
  ExpectNoMark("after the operation");
  EXPECT_TRUE(foreign->flags & kFlagMark2);  // the other document's mark waits for its own end
  EXPECT_FALSE(edge->flags & kEdgeTransient);
  EXPECT_TRUE(edge->flags & kFlagDocument);  // bits that persist stay
  other.ClearMarks();
  EXPECT_FALSE(foreign->flags & kFlagMark2);

  mine->flags = static_cast<std::uint16_t>(mine->flags | kFlagMark2);
  doc->ClearMarks();
  ExpectNoMark("after a direct ClearMarks");
}

TEST_F(EditingMarksTest, DroppedNotesMakeTheNextClearingScanThePools) {
  Edge(0, 0, 1, 0);
  maNode* n = NodeAt(1, 0);
  n->flags |= kFlagMark1;
  // A copy raising a mark again and again: past the note list's limit the notes are dropped.
  maNode scratch;
  for (int i = 0; i < (1 << 20) + 10; ++i) {
    scratch.flags = 0;
    scratch.flags = kFlagMark1;
  }
  doc->ClearMarks();
  ExpectNoMark("after dropped notes");
}

}  // namespace
}  // namespace model_test
