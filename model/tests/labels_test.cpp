/*
 * Gives labels to the nodes, edges and areas of a small square and checks the label pool, the
 * usage flags, the reported events and undo. A label is a named record in one pool shared by the
 * three kinds; objects refer to it by ordinal, with -1 for none. Tests select objects first and
 * then call Assign, which works on the selection inside one operation. The second fixture goes the
 * other way: it sends events to the document's observer and checks the edits that follow.
 */
#include <cstring>

#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/tests/selection_fixture.h"
#include "model/document/edit_operations.h"

namespace {

using namespace ModelSpace;
using model_test::EditTest;

// Holds a square and a listener that collects the label events the document reports.
class LabelsTest : public EditTest {
protected:
  LabelsTest() {
    sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    doc->AddTypedLabelObserver(&listener);
  }
  // The listener is a member of this class and is destroyed before the base fixture's parts, so it
  // must be taken off the document here.
  ~LabelsTest() override { doc->RemoveTypedLabelObserver(&listener); }

  // Wraps the assignment in one operation, so a single undo takes back the labels, the usage flags
  // and any new pool record together.
  void Assign(const char* name, int kind, const SelectionContext& context) {
    doc->DoOperation(std::make_unique<SetPropertiesOperation>(), context);
    SetLabelOfKind(*doc, name, kind, context);
    doc->EndOperation();
  }
  int LabelCount() { return doc->GetLabelPool().GetCount(); }
  // An object without a label gives an empty string, so tests can compare names without checking
  // for null.
  std::string NameOf(int ordinal) { return LabelAt(*doc, ordinal) ? LabelAt(*doc, ordinal)->name : ""; }

  Loop sq;
  std::vector<TypedLabelEvent> events;
  TypedLabelObserver listener{[this](const TypedLabelEvent& e) {
    // Events with a negative kind are left out, so the counts in the tests cover only events about
    // a kind of object.
    if (e.kind >= 0) events.push_back(e);
  }};
};

TEST_F(LabelsTest, NamesAreTrimmedAndCutToSixteenCharacters) {
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {
      {"  Copper \t", "Copper"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
      {"   ABCDEFGHIJKLMNO Q", "ABCDEFGHIJKLMNO "},  // a cut name may end in a blank
  };
  // Blanks are trimmed before the cut and not again after it. The third name has 17 characters
  // once its leading blanks are gone; dropping the Q leaves the blank at the end.
  for (const Case& c : cases) {
    SetNodeSelected(*doc, sq.nodes[0], true, viewContext);
    Assign(c.given, kLabelKindNode, viewContext);
    EXPECT_EQ(NameOf(sq.nodes[0]->label), c.stored) << c.given;
    EXPECT_STREQ(GetNodeLabelName(*doc, sq.nodes[0]), c.stored);
  }
  // Giving a node a new label does not remove the record of its old one, so all three names are
  // still in the pool.
  EXPECT_EQ(LabelCount(), 3);
}

TEST_F(LabelsTest, BlankNameRemovesTheLabelAndMakesNoRecord) {
  SetEdgeSelected(*doc, sq.edges[0], true, viewContext);
  Assign("Wall", kLabelKindEdge, viewContext);
  ASSERT_NE(sq.edges[0]->label, -1);
  Assign("   ", kLabelKindEdge, viewContext);
  EXPECT_EQ(sq.edges[0]->label, -1);
  EXPECT_EQ(GetEdgeLabelName(*doc, sq.edges[0]), nullptr);
  // The record for "Wall" stays although nothing uses it any more; what must not appear is a
  // second record with an empty name.
  EXPECT_EQ(LabelCount(), 1);
  EXPECT_EQ(FindLabel(*doc, ""), -1);
  EXPECT_EQ(FindOrAddLabel(*doc, ""), -1);
}

TEST_F(LabelsTest, ExistingNameIsReusedAcrossKinds) {
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  SetNodeSelected(*doc, sq.nodes[1], true, viewContext);
  Assign("Iron", kLabelKindArea, viewContext);
  // The leading blank is trimmed before the lookup, so this finds the record made for the area.
  // Each kind that uses the record sets its own flag on it.
  Assign(" Iron", kLabelKindNode, viewContext);
  EXPECT_EQ(LabelCount(), 1);
  EXPECT_EQ(sq.inside->label, sq.nodes[1]->label);
  maLabel* iron = LabelAt(*doc, sq.inside->label);
  EXPECT_TRUE(iron->flags & kLabelUsedByAreas);
  EXPECT_TRUE(iron->flags & kLabelUsedByNodes);
  EXPECT_FALSE(iron->flags & kLabelUsedByEdges);
}

TEST_F(LabelsTest, NoSelectedObjectOfTheKindDoesNothing) {
  SetNodeSelected(*doc, sq.nodes[0], true, viewContext);
  events.clear();
  const Image before = Snapshot();
  // No area or edge is selected, 7 is not a kind, and the last call has a null name. Each must
  // return before it records, reports or modifies anything.
  SetAreaLabel(*doc, "Air", viewContext);
  SetEdgeLabel(*doc, "Air", viewContext);
  SetLabelOfKind(*doc, "Air", 7, viewContext);
  SetNodeLabel(*doc, nullptr, viewContext);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(LabelsTest, ObjectAlreadyCarryingTheLabelIsNotTouched) {
  SetNodeSelected(*doc, sq.nodes[0], true, viewContext);
  Assign("Src", kLabelKindNode, viewContext);
  // The first assignment modified the document, so the flag is cleared to show whether the second
  // one sets it again.
  doc->SetModifiedFlag(false);
  doc->DoOperation(std::make_unique<SetPropertiesOperation>(), viewContext);
  SetNodeLabel(*doc, "Src", viewContext);
  // Asked while the operation is still open, since the question is whether this operation has
  // recorded the node.
  EXPECT_FALSE(doc->WasRecorded(sq.nodes[0]));
  EXPECT_FALSE(doc->IsModified());
  doc->EndOperation();
}

TEST_F(LabelsTest, AssignmentReportsOldAndNewNamesThenSelectsInAView) {
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  Assign("Air", kLabelKindArea, viewContext);
  events.clear();
  Assign("Iron", kLabelKindArea, viewContext);
  // The order matters to listeners: a change event (type 2) for the name that lost the area, one
  // for the name that gained it, then a select event (type 1) for the new name.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_STREQ(events[0].name, "Air");
  EXPECT_EQ(events[0].type, 2);
  EXPECT_STREQ(events[1].name, "Iron");
  EXPECT_EQ(events[1].type, 2);
  EXPECT_STREQ(events[2].name, "Iron");
  EXPECT_EQ(events[2].type, 1);
  // The last area with "Air" went: the label loses its use by areas.
  EXPECT_FALSE(LabelAt(*doc, FindLabel(*doc, "Air"))->flags & kLabelUsedByAreas);

  // The automation's assignment announces no selection.
  events.clear();
  SetAreaSelected(*doc, sq.inside, true, AutomationContext());
  Assign("Air", kLabelKindArea, AutomationContext());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].type, 2);
}

TEST_F(LabelsTest, MeshedAreaPassesItsLabelAlongItsPrevChain) {
  Loop hole = Polygon({{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}, {0.4f, 0.6f}}, sq.inside);
  Loop other = Polygon({{0.45f, 0.45f}, {0.55f, 0.45f}, {0.55f, 0.55f}, {0.45f, 0.55f}}, sq.inside);
  // The record added last comes first in the chain: inside, then other, then hole. The
  // expectations below depend on that order.
  ASSERT_EQ(sq.inside->prev, other.boundary);
  sq.inside->flags |= kAreaMeshed;
  other.boundary->flags |= kAreaMeshed;
  SetAreaSelected(*doc, sq.inside, true, viewContext);
  Assign("Steel", kLabelKindArea, viewContext);
  EXPECT_EQ(NameOf(sq.inside->label), "Steel");
  EXPECT_EQ(NameOf(other.boundary->label), "Steel");
  // A label moves on to the next record as long as the current one is meshed. The boundary of hole
  // is not meshed itself but follows one that is, so it gets the label and the chain ends there.
  EXPECT_EQ(NameOf(hole.boundary->label), "Steel");  // reached from a meshed record
  EXPECT_EQ(hole.inside->label, -1);
  // Unmeshed: only the selected outer loop.
  sq.inside->flags &= static_cast<std::uint16_t>(~kAreaMeshed);
  Assign("Air", kLabelKindArea, viewContext);
  EXPECT_EQ(NameOf(sq.inside->label), "Air");
  EXPECT_EQ(NameOf(other.boundary->label), "Steel");
}

TEST_F(LabelsTest, UndoRestoresLabelsUsageAndThePool) {
  SetEdgeSelected(*doc, sq.edges[0], true, viewContext);
  SetEdgeSelected(*doc, sq.edges[2], true, viewContext);
  const Image before = Snapshot();
  Assign("Wall", kLabelKindEdge, viewContext);
  const Image after = Snapshot();
  // If the assignment had changed nothing, the undo and redo comparisons would pass without
  // proving anything.
  ASSERT_NE(before, after);
  doc->OnEditUndo();
  EXPECT_EQ(Snapshot(), before);
  // Undo also takes back the pool record that the assignment created, not just the references to
  // it.
  EXPECT_EQ(LabelCount(), 0);
  doc->OnEditRedo();
  EXPECT_EQ(Snapshot(), after);
  EXPECT_EQ(NameOf(sq.edges[2]->label), "Wall");
}

TEST_F(LabelsTest, FindLabelMatchesWholeNamesOnly) {
  FindOrAddLabel(*doc, "Coil");
  EXPECT_EQ(FindLabel(*doc, "Coi"), -1);
  EXPECT_EQ(FindLabel(*doc, "coil"), -1);
  EXPECT_GE(FindLabel(*doc, "Coil"), 0);
  const int sixteen = FindOrAddLabel(*doc, "ABCDEFGHIJKLMNOP");
  // FindLabel takes the name as given, so 17 characters match nothing, whereas FindOrAddLabel cuts
  // the name to 16 first and finds the existing record.
  EXPECT_EQ(FindLabel(*doc, "ABCDEFGHIJKLMNOPQ"), -1);
  // A longer name is looked up by its stored form: no second record of the same name.
  EXPECT_EQ(FindOrAddLabel(*doc, "ABCDEFGHIJKLMNOPQ"), sixteen);
  EXPECT_EQ(LabelCount(), 2);
}

TEST_F(LabelsTest, HasLabelledObjectsByMask) {
  EXPECT_FALSE(HasLabelledObjects(*doc, 7));
  sq.edges[1]->label = static_cast<std::int16_t>(FindOrAddLabel(*doc, "E"));
  // The mask has one bit per kind: 2 for edges and 4 for nodes. 6 contains the edge bit and finds
  // the label; 5 does not.
  EXPECT_TRUE(HasLabelledObjects(*doc, 6));
  EXPECT_TRUE(HasLabelledObjects(*doc, 2));
  EXPECT_FALSE(HasLabelledObjects(*doc, 5));
  // Hidden records count.
  sq.edges[1]->label = -1;
  sq.nodes[0]->flags |= kFlagHidden;
  // 0 is a valid ordinal, that of the record "E" made above; only -1 means no label.
  sq.nodes[0]->label = 0;
  EXPECT_TRUE(HasLabelledObjects(*doc, 4));
}

TEST_F(LabelsTest, UsageUpdateCountsOnlyObjectsThatCount) {
  // The labels are written straight into the objects, so the usage flags know nothing of them
  // until UpdateLabelUsage recounts.
  const int a = FindOrAddLabel(*doc, "A");
  const int b = FindOrAddLabel(*doc, "B");
  sq.boundary->label = static_cast<std::int16_t>(a);  // an inner loop: does not count
  sq.inside->label = static_cast<std::int16_t>(b);
  sq.nodes[3]->label = static_cast<std::int16_t>(a);
  sq.nodes[3]->flags |= kFlagHidden;  // hidden: does not count
  UpdateLabelUsage(*doc);
  EXPECT_EQ(LabelAt(*doc, a)->flags & (kLabelUsedByAreas | kLabelUsedByNodes), 0);
  EXPECT_EQ(LabelAt(*doc, b)->flags & (kLabelUsedByAreas | kLabelUsedByEdges | kLabelUsedByNodes), kLabelUsedByAreas);
  EXPECT_EQ(LabelAt(*doc, b)->flags & 0x0008, 0);

  std::set<std::string> names;
  CollectLabelNamesOfKind(*doc, names, 0);
  EXPECT_EQ(names, std::set<std::string>{"B"});
  // Next returns the current name and moves on, and gives null at the end; Reset goes back to the
  // first match. Only "B" is used by areas, so one call exhausts the iterator.
  ConstLabelIterator it(doc->GetLabelPool(), 0);
  EXPECT_TRUE(it.HasCurrent());
  EXPECT_STREQ(it.Next(), "B");
  EXPECT_FALSE(it.HasCurrent());
  EXPECT_EQ(it.Next(), nullptr);
  it.Reset();
  EXPECT_TRUE(it.HasCurrent());
  ConstLabelIterator none(doc->GetLabelPool(), 2);
  EXPECT_FALSE(none.HasCurrent());
}

TEST_F(LabelsTest, NamesFromLevelTablesWhenTheModelHasLevels) {
  CoordinateFormat f = *doc->GetModelSettings();
  // With levels switched on, the names are collected from the level tables of the areas instead of
  // from their labels.
  f.levels = true;
  doc->SetModelSettings(f);
  LevelTable table;
  table.insert(LevelEntry{0.0, 0.0, "Floor", "Slab", 1});
  // This level has no layer text, and the empty string must not turn up among the collected names.
  table.insert(LevelEntry{0.5, 0.0, "Roof", "", 1});
  doc->DoOperation(std::make_unique<SetPropertiesOperation>(), viewContext);
  doc->WriteLevelText(sq.inside, FormatLevelTable(table));
  doc->EndOperation();
  ASSERT_FALSE(doc->GetAreaAttributeSet(sq.inside).empty());
  std::set<std::string> levelNames, layerNames;
  CollectLabelNamesOfKind(*doc, levelNames, 1);  // areas give their level texts
  CollectLabelNamesOfKind(*doc, layerNames, 0);  // areas give their layer texts
  EXPECT_TRUE(levelNames.count("Floor") && levelNames.count("Roof"));
  EXPECT_TRUE(layerNames.count("Slab"));
  EXPECT_FALSE(layerNames.count("Floor"));
  EXPECT_FALSE(layerNames.count(""));
}

// Installs the handler that turns label events into edits of the model.
class LabelObserverTest : public LabelsTest {
protected:
  LabelObserverTest() {
    InstallLabelEventHandler(*doc);
    doc->RegisterContext(viewContext);
  }
  void Send(const char* name, int kind, int type) {
    // Goes to the document's own observer, where the handler acts on it; the fixture's listener
    // hears only what is passed on from there.
    doc->GetTypedLabelObserver()->Notify(TypedLabelEvent::Make(name, kind, type));
  }
};

TEST_F(LabelObserverTest, SelectEventSelectsTheObjectsCarryingTheName) {
  SetEdgeSelected(*doc, sq.edges[1], true, viewContext);
  SetEdgeSelected(*doc, sq.edges[3], true, viewContext);
  Assign("Wall", kLabelKindEdge, viewContext);
  // Clears the selection left by the labelling, so the selected edges below can only come from the
  // event.
  DeselectAll(*doc, viewContext);
  events.clear();
  Send("Wall", kLabelKindEdge, 1);
  EXPECT_TRUE(sq.edges[1]->flags & kFlagSelected);
  EXPECT_TRUE(sq.edges[3]->flags & kFlagSelected);
  EXPECT_FALSE(sq.edges[0]->flags & kFlagSelected);
  ASSERT_EQ(events.size(), 1u);  // passed on to the document's own observers
  EXPECT_EQ(events[0].type, 1);
  doc->OnEditUndo();
  EXPECT_FALSE(sq.edges[1]->flags & kFlagSelected);
}

TEST_F(LabelObserverTest, RenameThenChangeRelabelsEveryObjectOfTheKind) {
  SetNodeSelected(*doc, sq.nodes[0], true, viewContext);
  SetNodeSelected(*doc, sq.nodes[2], true, viewContext);
  Assign("Old", kLabelKindNode, viewContext);
  DeselectAll(*doc, viewContext);
  // A rename takes two events in this order: type 3 names the old label, and the type 2 that
  // follows gives the new name. Neither node is selected at this point; they are found by the old
  // label.
  Send("Old", kLabelKindNode, 3);
  Send("New", kLabelKindNode, 2);
  EXPECT_EQ(NameOf(sq.nodes[0]->label), "New");
  EXPECT_EQ(NameOf(sq.nodes[2]->label), "New");
  EXPECT_EQ(sq.nodes[1]->label, -1);
  EXPECT_FALSE(LabelAt(*doc, FindLabel(*doc, "Old"))->flags & kLabelUsedByNodes);
  EXPECT_TRUE(sq.nodes[0]->flags & kFlagSelected);  // the view shows the renamed objects
  // One undo restores the old name, so the whole relabelling is a single step.
  doc->OnEditUndo();
  EXPECT_EQ(NameOf(sq.nodes[0]->label), "Old");
}

TEST_F(LabelObserverTest, DisabledObserverAndThreeDimensionalModeDoNoEdits) {
  SetNodeSelected(*doc, sq.nodes[0], true, viewContext);
  const Image before = Snapshot();
  doc->GetTypedLabelObserver()->enabled = false;
  Send("X", kLabelKindNode, 2);
  doc->GetTypedLabelObserver()->enabled = true;
  doc->mode3d = true;
  Send("X", kLabelKindNode, 2);
  doc->mode3d = false;
  EXPECT_EQ(Snapshot(), before);
  // The disabled observer drops its event entirely, while 3D mode only suppresses the edit.
  // Selecting the unlabelled node at the start adds no event to this count.
  EXPECT_EQ(events.size(), 1u);  // only the event in 3D mode was passed on
}

}  // namespace
