/*
 * Runs operations on a model document and checks what undo and redo give back: record fields, the
 * history's counters, the modified flag, the hints sent to views and values kept beside the
 * records. Typically a node is made with no operation open, an operation then changes it through
 * its setters, and the closed entry is stepped with OnEditUndo and OnEditRedo. Entries are
 * recorded through program-wide state, so the undo depth and the operation counter reach beyond
 * the document at hand. Clearing the view's hints just before a step makes the counts that follow
 * belong to that step alone.
 */
#include "core/progress/escape.h"
#include "model/tests/document_fixture.h"
#include "model/document/edit_operations.h"
#include "model/document/model_state.h"
#include "model/undo/undo_recording.h"
#include "platform/base/services/key_state.h"
#include "platform/base/services/prompt.h"
#include "res/kelvane.h"

namespace {

using namespace ModelSpace;
using model_test::DocumentTest;

class UndoTest : public DocumentTest {
protected:
  // A node that belongs to the model before any operation.
  maNode* ModelNode(float x, float y) {
    maNode* n = NewNode(x, y);
    return n;
  }
};

TEST_F(UndoTest, DepthThreeKeepsTheLastThreeEntries) {
  // A document takes its depth when it is made. The setting is therefore 3 only around
  // MakeDocument, and putting 100 back straight afterwards does not lengthen this document's
  // history.
  Release();
  CModelDocImpl::SetUndoDepthSetting(3);
  MakeDocument();
  CModelDocImpl::SetUndoDepthSetting(100);
  maNode* n = ModelNode(0, 0);
  for (unsigned i = 1; i <= 4; ++i) {
    Run(i, [&] { n->SetPos(static_cast<float>(i), 0); });
    doc->SetModifiedFlag(true);
  }
  // Four entries went through three slots: the one tagged 1 is dropped and tags 2, 3 and 4 sit at
  // indexes 0 to 2.
  EXPECT_EQ(doc->History().total, 3);
  EXPECT_EQ(TagOf(0), 2u);
  EXPECT_EQ(TagOf(1), 3u);
  EXPECT_EQ(TagOf(2), 4u);
  EXPECT_EQ(doc->History().savedAt, -1);  // the saved position 0 was dropped with entry 1
  // x goes from 4 to 3, 2 and 1. The step from 0 to 1 was lost with the dropped entry, so 1 is the
  // oldest value that undo can reach.
  for (int i = 0; i < 3; ++i) doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 1.0f);
  EXPECT_TRUE(doc->IsModified());  // the saved state is gone: modified whatever is undone
}

// The setting is held within 0 to 100: 500 reads back as 100, and a document made after setting -4
// gets depth 0.
TEST(UndoDepth, SettingIsClampedToTheHistorysSlots) {
  CModelDocImpl::SetUndoDepthSetting(500);
  EXPECT_EQ(CModelDocImpl::UndoDepthSetting(), 100);
  {
    CModelDocImpl d{model_test::MeshServices()};
    EXPECT_EQ(d.History().depth, 100);
  }
  CModelDocImpl::SetUndoDepthSetting(-4);
  {
    CModelDocImpl d{model_test::MeshServices()};
    d.autoDelete = false;
    EXPECT_EQ(d.History().depth, 0);
    maNode* n = d.GetNodePool().Alloc();
    SelectionContext c;
    c.separateSteps = 1;
    // With depth 0 an operation can still be opened, change records and be closed; it just leaves
    // no entry behind.
    d.DoOperation(std::make_unique<model_test::TagOperation>(1), c);
    n->SetPos(3, 3);
    d.EndOperation();
    EXPECT_EQ(d.History().total, 0);
  }
  // The setting outlives both documents, so it goes back to 100 for the tests that run later.
  CModelDocImpl::SetUndoDepthSetting(100);
}

TEST_F(UndoTest, UndoAfterSaveMarksModifiedAndRedoClearsIt) {
  maNode* n = ModelNode(0, 0);
  Run(1, [&] { n->SetPos(1, 1); });
  doc->SetModifiedFlag(true);
  // Clearing the flag ties the saved state to the present history position, here 1. Undo steps to
  // 0 and the document counts as modified; redo returns to 1 and it does not.
  doc->SetModifiedFlag(false);  // saved
  doc->OnEditUndo();
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FLOAT_EQ(n->x, 0.0f);
  doc->OnEditRedo();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FLOAT_EQ(n->x, 1.0f);
}

// The saved position follows the latest save: first 2, then 1 after the undo. The redo to 2 must
// therefore set the flag although 2 was once saved, and the undo back to 1 must clear it.
TEST_F(UndoTest, RedoAfterSavingAnUndoneStateMarksTheDocumentModified) {
  maNode* n = ModelNode(0, 0);
  Run(1, [&] { n->SetPos(1, 1); });
  Run(2, [&] { n->SetPos(2, 2); });
  doc->SetModifiedFlag(false);  // saved with x = 2
  doc->OnEditUndo();
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(false);  // saved again, now with x = 1
  doc->OnEditRedo();
  EXPECT_FLOAT_EQ(n->x, 2.0f);
  EXPECT_TRUE(doc->IsModified());  // the file holds x = 1
  doc->OnEditUndo();
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(UndoTest, AutomationCallsGatherIntoOneBatch) {
  maNode* n = ModelNode(0, 0);
  RunAutomation(1, [&] { n->SetPos(1, 0); });
  RunAutomation(2, [&] { n->SetPos(2, 0); });
  Run(3, [&] { n->SetPos(3, 0); });
  // Three operations make two entries: automation calls 1 and 2 share the batch at index 0, and
  // operation 3 has index 1.
  ASSERT_EQ(doc->History().total, 2);
  auto* batch = dynamic_cast<BatchOperation*>(doc->History().At(0)->Operation());
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(dynamic_cast<NamedOperation*>(batch->Inner())->NameId(), 2u);  // the latest one
  // The first undo takes back operation 3 alone, from 3 to 2. The second takes back the whole
  // batch, from 2 straight to 0 without stopping at 1.
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 2.0f);
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 0.0f);  // from before the first automation call
  // After an undo the next automation call starts a new batch.
  RunAutomation(4, [&] { n->SetPos(4, 0); });
  // Both older entries were undone, so the new one replaces them and the total is 1, not 3.
  // Nothing is left to redo, which is why the command is disabled below.
  EXPECT_EQ(doc->History().total, 1);
  kv::doc::CmdUI redo(57644);
  doc->OnUpdateEditRedo(&redo);
  EXPECT_FALSE(redo.Enabled());
}

// The second entry is chained to the first, so one command crosses both: the position goes from 2
// to 0 on undo and from 0 to 2 on redo.
TEST_F(UndoTest, ChainedEntriesGoTogether) {
  maNode* n = ModelNode(0, 0);
  Run(1, [&] { n->SetPos(1, 0); });
  Run(2, [&] { n->SetPos(2, 0); }, /*chained=*/true);
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 0.0f);
  EXPECT_EQ(doc->History().current, 0);
  doc->OnEditRedo();
  EXPECT_FLOAT_EQ(n->x, 2.0f);
  EXPECT_EQ(doc->History().current, 2);
}

TEST_F(UndoTest, ARecordIsSavedOncePerOperation) {
  maNode* n = ModelNode(0, 0);
  const std::int16_t stampBefore = n->stamp;
  Run(1, [&] {
    n->SetPos(1, 0);
    n->SetPos(2, 0);
    n->SetSpacing(0.5f);
  });
  // The first SetPos saves the node while x and spacing are still 0. The two later setters find
  // that copy and add none, so a single restore brings back both fields and the stamp.
  EXPECT_EQ(doc->History().At(0)->UndoSideOf().nodes.list.size(), 1u);
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 0.0f);
  EXPECT_FLOAT_EQ(n->spacing, 0.0f);
  EXPECT_EQ(n->stamp, stampBefore);
}

TEST_F(UndoTest, StampsDoNotWrapIntoFalseSavedAnswers) {
  maNode* n = ModelNode(0, 0);
  SetOperationCounter(65535 - 2);
  Run(1, [&] { n->SetPos(1, 0); });  // number 65534: the node's stamp holds it
  // The counter is incremented before use, so 131069 yields 131070, exactly 65536 above 65534.
  // Going by the 16-bit stamp alone, the node would pass for already saved, and the undo below
  // could not return x to 1.
  SetOperationCounter(65534 + 65536 - 1);
  Run(2, [&] { n->SetPos(2, 0); });  // number 131070: the same 16 bits
  EXPECT_EQ(doc->History().At(1)->UndoSideOf().nodes.list.size(), 1u);
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 1.0f);
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 0.0f);
  // Well past 32767 operations a record changed twice is still saved once.
  Run(3, [&] {
    n->SetPos(5, 0);
    n->SetPos(6, 0);
  });
  // Both earlier entries were undone, so operation 3 takes index 0.
  EXPECT_EQ(doc->History().At(0)->UndoSideOf().nodes.list.size(), 1u);
}

TEST_F(UndoTest, CreatedNodeLeavesOnUndoAndReturnsOnRedo) {
  maNode* created = nullptr;
  Run(1, [&] { created = NewNode(1, 2); });
  view->hints.clear();
  doc->OnEditUndo();
  EXPECT_EQ(view->Count(46, created), 1);  // 42 + code 4
  EXPECT_EQ(doc->GetNodePool().GetCount(), 0);
  // Redo needs the node at its old address, because pointers held elsewhere still refer to it. The
  // test relies on this too: it reads created->y after the redo without fetching the pointer
  // again.
  EXPECT_EQ(doc->GetNodePool().PeekNext(), created);  // the same slot is handed out first
  view->hints.clear();
  doc->OnEditRedo();
  EXPECT_EQ(view->Count(42, created), 1);  // 42 + code 0
  EXPECT_EQ(doc->GetNodePool().GetCount(), 1);
  EXPECT_FLOAT_EQ(created->y, 2.0f);
}

TEST_F(UndoTest, RestoredChangesReachViewsAsHints) {
  maNode* n = ModelNode(0, 0);
  Run(1, [&] { n->SetPos(4, 4); });
  view->hints.clear();
  doc->OnEditUndo();
  // A moved node is reported as moved only, not as changed as well, and the general hint 0 without
  // a record comes once for the whole undo.
  EXPECT_EQ(view->Count(43, n), 1);  // moved
  EXPECT_EQ(view->Count(44, n), 0);
  EXPECT_EQ(view->Count(0, nullptr), 1);
  Run(2, [&] { n->SetSpacing(0.25f); });
  view->hints.clear();
  doc->OnEditUndo();
  EXPECT_EQ(view->Count(44, n), 1);  // changed
  EXPECT_EQ(n->flags & 0x2000, 0);   // no node keeps the mark
}

TEST_F(UndoTest, DeletedEdgeAndAreaComeBack) {
  maNode* a = ModelNode(0, 0);
  maNode* b = ModelNode(1, 0);
  maEdge* e = doc->GetEdgePool().Alloc();
  // The node in tips[1] is the edge's start and the one in tips[0] its end, so this edge runs from
  // a to b.
  e->tips[1].node = a;
  e->tips[0].node = b;
  // Each tip follows itself, so a walk along next from the area's start tip closes after one step.
  e->tips[0].next = &e->tips[0];
  e->tips[1].next = &e->tips[1];
  // An element in the queue shows that undo restores the edge's variable-length contents and not
  // just its plain fields.
  e->innerQueue.push_back({0.5f, 0, 0.1f});
  maArea* area = doc->GetAreaPool().Alloc();
  area->start = &e->tips[0];
  Run(1, [&] {
    doc->GetEdgePool().Free(e);
    doc->GetAreaPool().Free(area);
  });
  EXPECT_EQ(doc->GetEdgePool().GetCount(), 0);
  view->hints.clear();
  doc->OnEditUndo();
  ASSERT_EQ(doc->GetEdgePool().GetCount(), 1);
  EXPECT_EQ(e->innerQueue.size(), 1u);
  EXPECT_EQ(e->tips[0].edge, e);
  EXPECT_EQ(view->Count(47, e), 1);  // the edge enters
  EXPECT_EQ(view->Count(52, area), 1);
  EXPECT_NE(area->cache, nullptr);
  doc->OnEditRedo();
  EXPECT_EQ(doc->GetEdgePool().GetCount(), 0);
  EXPECT_EQ(doc->GetAreaPool().GetCount(), 0);
}

// A selection operation notes a pointer for each flip and does not merge repeats. Two flips of one
// node give two pointers, two hints on undo, and a selected flag that ends as it began.
TEST_F(UndoTest, SelectionFlipsAreKeptAsPointers) {
  maNode* n = ModelNode(0, 0);
  doc->DoOperation(std::make_unique<SelectOperation>(32140), viewContext);
  EXPECT_TRUE(doc->CurrentOperation()->IsSelectionOnly());
  doc->CurrentOperation()->FlipNodeSelection(n);
  doc->CurrentOperation()->FlipNodeSelection(n);
  doc->EndOperation();
  // The answer is true only while the operation is open; once it has ended, the same operation no
  // longer reports itself as selection-only.
  EXPECT_FALSE(doc->CurrentOperation()->IsSelectionOnly());
  EXPECT_EQ(doc->History().At(0)->UndoSideOf().nodePointers.size(), 2u);
  view->hints.clear();
  doc->OnEditUndo();
  EXPECT_EQ(view->Count(45, n), 2);
  EXPECT_EQ(n->flags & kFlagSelected, 0);
}

TEST_F(UndoTest, UndoMenuTexts) {
  kv::doc::CmdUI undo(57643), redo(57644);
  doc->OnUpdateEditUndo(&undo);
  EXPECT_FALSE(undo.Enabled());
  maNode* n = ModelNode(0, 0);
  Run(32133, [&] { n->SetPos(1, 1); });
  doc->OnUpdateEditUndo(&undo);
  EXPECT_TRUE(undo.Enabled());
  doc->OnEditUndo();
  doc->OnUpdateEditRedo(&redo);
  EXPECT_TRUE(redo.Enabled());
  doc->OnEditRedo();
  doc->OnUpdateEditRedo(&redo);
  EXPECT_FALSE(redo.Enabled());
}

TEST_F(UndoTest, AttributeGroupsAreRestoredWhole) {
  maNode* n = ModelNode(0, 0);
  AttributableModel& store = doc->Attributes();
  Run(1, [&] { store.SetAttributeText(u"Colour", n, u"red"); });
  Run(2, [&] { store.SetAttributeText(u"Colour", n, u"blue"); });
  EXPECT_EQ(store.GetAttributeText(u"Colour", n, u""), u"blue");
  doc->OnEditUndo();
  EXPECT_EQ(store.GetAttributeText(u"Colour", n, u""), u"red");
  doc->OnEditUndo();
  // The fallback differs from the empty text on purpose: a value left behind as an empty string
  // would come back as empty and fail here.
  EXPECT_EQ(store.GetAttributeText(u"Colour", n, u"none"), u"none");  // the new group is emptied
  doc->OnEditRedo();
  doc->OnEditRedo();
  EXPECT_EQ(store.GetAttributeText(u"Colour", n, u""), u"blue");
}

TEST_F(UndoTest, LabelSetOperationsTellLabelObserversOnUndo) {
  int told = 0;
  TypedLabelObserver counter([&](const TypedLabelEvent& e) {
    // Only events of kind -1 and type 2 are counted. The cut sends one when it ends and one when
    // it is undone, hence 1 and then 2.
    if (e.kind == -1 && e.type == 2) ++told;
  });
  doc->AddTypedLabelObserver(&counter);
  maNode* n = ModelNode(0, 0);
  doc->DoOperation(std::make_unique<CutOperation>(doc.get()), viewContext);
  n->SetPos(1, 1);
  doc->EndOperation();
  EXPECT_EQ(told, 1);
  doc->OnEditUndo();
  EXPECT_EQ(told, 2);
  Run(2, [&] { n->SetPos(2, 2); });
  doc->OnEditUndo();
  EXPECT_EQ(told, 2);  // a plain operation tells nothing
  // The document outlives this local observer, so it must be taken off before the test body ends,
  // or the document would keep a pointer to a destroyed object.
  doc->RemoveTypedLabelObserver(&counter);
}

TEST_F(UndoTest, NodeChangesReachTheEdgesStartingThere) {
  maNode* a = ModelNode(0, 0);
  maNode* b = ModelNode(1, 0);
  maEdge* e = doc->GetEdgePool().Alloc();
  e->tips[1].node = a;
  e->tips[0].node = b;
  maEdge* back = doc->GetEdgePool().Alloc();  // starts at b
  back->tips[1].node = b;
  back->tips[0].node = a;
  // Only the nodes are changed, neither edge is. The edges still get their hint on undo, e through
  // its start a and back through its start b.
  Run(1, [&] {
    a->SetSpacing(0.1f);
    b->SetSpacing(0.2f);
  });
  view->hints.clear();
  doc->OnEditUndo();
  EXPECT_EQ(view->Count(44, a), 1);
  EXPECT_EQ(view->Count(49, e), 1);     // once, though both its nodes changed
  EXPECT_EQ(view->Count(49, back), 1);
  EXPECT_EQ(a->flags & 0x2000, 0);
  EXPECT_EQ(e->flags & 0x1000, 0);
}

TEST_F(UndoTest, EdgeWhoseFirstNodeBecomesVisibleEnters) {
  maNode* a = ModelNode(0, 0);
  maNode* b = ModelNode(1, 0);
  maEdge* e = doc->GetEdgePool().Alloc();
  e->tips[1].node = a;
  e->tips[0].node = b;
  Run(1, [&] {
    a->SetFlags(a->flags | kFlagHidden);
    e->SetLabel(3);
  });
  view->hints.clear();
  // The undo both shows a again and restores the edge's label. Entering takes precedence, so the
  // edge is reported once as 47.
  doc->OnEditUndo();
  EXPECT_EQ(view->Count(47, e), 1);  // enters
  EXPECT_EQ(view->Count(48, e), 0);
  EXPECT_EQ(view->Count(42, a), 1);
}

TEST_F(UndoTest, BatchedCopiesLeaveTheRefreshForLater) {
  maNode* n = ModelNode(0, 0);
  // AutomationContext returns a reference, so the flag set here is seen by the DoOperation call
  // that follows.
  AutomationContext().automationBatch = true;
  doc->DoOperation(std::make_unique<CopyOperation>(), AutomationContext());
  n->SetFlags(n->flags | kFlagMark1);
  view->hints.clear();
  doc->EndOperation();
  EXPECT_TRUE(doc->IsBatching());
  EXPECT_EQ(view->Count(57, nullptr), 0);
  EXPECT_EQ(n->flags & kFlagMark1, 0);  // the marks are cleared all the same
  // Switching the batch off replays the entry.
  EXPECT_FALSE(doc->ReplayCurrentEntry(true));
  EXPECT_EQ(view->Count(57, nullptr), 1);
  EXPECT_EQ(view->Count(9, nullptr), 1);
  doc->DoOperation(std::make_unique<MoveOperation>(), viewContext);
  view->hints.clear();
  doc->EndOperation();
  EXPECT_EQ(view->Count(57, nullptr), 1);
}

// A change kept beside the records: a value outside the document, put back and taken again.
class ValueChange : public SideChange {
public:
  // The old value is taken on construction, so the object must be made before the value is
  // changed.
  ValueChange(int& value, std::vector<std::string>& log) : value_(value), before_(value), log_(log) {}
  void Undo(CModelDocImpl&) override {
    // The new value is unknown when the change is recorded, so it is picked up at undo. Redo is
    // therefore meaningful only after an Undo; until then after_ is 0.
    after_ = value_;
    value_ = before_;
    log_.push_back("undo " + std::to_string(before_));
  }
  void Redo(CModelDocImpl&) override {
    value_ = after_;
    log_.push_back("redo " + std::to_string(after_));
  }

private:
  int& value_;
  int before_, after_ = 0;
  std::vector<std::string>& log_;
};

TEST_F(UndoTest, ChangesBesideTheRecordsAreUndoneAndRedoneInTheirOwnEntries) {
  int value = 1;
  std::vector<std::string> log;
  // Without an open operation there is no entry to hold the change, so it is refused and value
  // stays 1.
  EXPECT_FALSE(doc->RecordSideChange(std::make_unique<ValueChange>(value, log))) << "no entry is open";
  // Two edits of the value, each its own entry; nothing of the records changes.
  for (int next : {2, 3}) {
    doc->DoOperation(std::make_unique<SetPropertiesOperation>(), viewContext);
    // Recorded ahead of the assignment, so the two entries remember 1 and 2 as their old values.
    ASSERT_TRUE(doc->RecordSideChange(std::make_unique<ValueChange>(value, log)));
    value = next;
    doc->EndOperation();
  }
  EXPECT_EQ(doc->History().total, 2);
  kv::doc::CmdUI undo(57643);
  doc->OnUpdateEditUndo(&undo);
  EXPECT_TRUE(undo.Enabled());
  auto* named = dynamic_cast<NamedOperation*>(doc->CurrentOperation());
  ASSERT_NE(named, nullptr) << "an entry of its own, not a batch";
  EXPECT_EQ(named->NameId(), kOpSetProperties);
  // Refused while the document shows its 3D model.
  doc->mode3d = true;
  doc->OnEditUndo();
  EXPECT_EQ(value, 3);
  doc->mode3d = false;
  // The document's own flag is left alone: the changes carry their own.
  doc->OnEditUndo();
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(doc->IsModified());
  doc->OnEditUndo();
  EXPECT_EQ(value, 1);
  doc->OnEditRedo();
  doc->OnEditRedo();
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(doc->IsModified());
  // Undo logs the value it puts back and redo the one it reapplies: 3 to 2 to 1, then 2 and 3. The
  // undo refused in 3D mode left no line.
  EXPECT_EQ(log, (std::vector<std::string>{"undo 2", "undo 1", "redo 2", "redo 3"}));

  // In an entry that also changed records, the side change goes back after them.
  maNode* n = ModelNode(0, 0);
  doc->DoOperation(std::make_unique<SetPropertiesOperation>(), viewContext);
  n->SetPos(5, 5);
  ASSERT_TRUE(doc->RecordSideChange(std::make_unique<ValueChange>(value, log)));
  value = 4;
  doc->EndOperation();
  doc->SetModifiedFlag(true);
  doc->OnEditUndo();
  EXPECT_FLOAT_EQ(n->x, 0.0f);
  EXPECT_EQ(value, 3);
  // The two side-change entries below are still applied, yet the document is unmodified: they do
  // not count towards the flag, while the entry that changed a record does.
  EXPECT_FALSE(doc->IsModified()) << "back where the history began";
  doc->OnEditRedo();
  EXPECT_FLOAT_EQ(n->x, 5.0f);
  EXPECT_EQ(value, 4);
  EXPECT_TRUE(doc->IsModified());
}

TEST(EscapePolling, PressedEscapeIsReportedOnce) {
  using kv::lib::IsEscapePressed;
  kv::res::kelvane::RegisterAsProgram();
  // Key state is static, so a press left by another test would otherwise be reported by the first
  // query.
  kv::base::KeyState::Reset();
  kv::base::ScopedScriptedPrompts prompts;
  EXPECT_FALSE(IsEscapePressed());
  kv::base::KeyState::Feed(kv::base::Key::Escape, true);
  kv::base::KeyState::Feed(kv::base::Key::Escape, false);
  EXPECT_TRUE(IsEscapePressed());  // pressed since the last query
  EXPECT_FALSE(IsEscapePressed());
  // Three queries were made but only the one that reported the press showed a prompt.
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "The operation was cancelled.");
}

TEST_F(UndoTest, OperationNamesComeFromTheTables) {
  kv::res::kelvane::RegisterAsProgram();
  maNode* n = ModelNode(0, 0);
  RunAutomation(32133, [&] { n->SetPos(1, 1); });
  kv::doc::CmdUI undo(57643);
  doc->OnUpdateEditUndo(&undo);
  // The entry is a batch, so the menu shows the batch's own name rather than that of operation
  // 32133 inside it.
  EXPECT_EQ(undo.Text(), "Undo Automation changes");
  doc->OnEditUndo();
  kv::doc::CmdUI redo(57644);
  doc->OnUpdateEditRedo(&redo);
  EXPECT_EQ(redo.Text(), "Redo Automation changes");
}

}  // namespace
