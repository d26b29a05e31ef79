// The selection conditions of shape ranges on one small model: two squares side by side
// (blocks "A" and "B"), a free vertex inside A, and a half-circle arc standing alone.
//
//   (0,1)----(1,1)----(2,1) pin        (4,2)
//     |   A    |    B   |                  )   arc, centre (4,1), radius 1
//     |  (.5,.5)|       |                  )
//   (0,0)----(1,0)----(2,0)            (4,0)
//        ground    ground

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/shapes/conditions.h"
#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/delete_selection.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/services/model_builder.h"

namespace {

using namespace Autoplex;
using namespace ModelSpace;

std::string Num(float v) {
  std::ostringstream s;
  s << std::round(v * 100) / 100;
  return s.str();
}

// Gives a shape a text that does not depend on its place in a pool, so expected results can be
// written as plain strings. What is attached but is neither vertex nor edge is taken for a block,
// and an unlabelled one shows as "?".
std::string Describe(const CoShape& shape) {
  if (!shape.IsAttached()) return "detached";
  if (maNode* n = shape.GetVertexRecord()) return "V " + Num(n->x) + "," + Num(n->y);
  if (maEdge* e = shape.GetEdgeRecord()) {
    maEdge r;
    e->ResolvedCopy(r);
    std::string a = Num(r.FirstNode()->x) + "," + Num(r.FirstNode()->y);
    std::string b = Num(r.SecondNode()->x) + "," + Num(r.SecondNode()->y);
    // The ends are ordered by their text, so the same edge reads alike whichever way it was drawn:
    // one running from (1,0) to (0,0) becomes "E 0,0-1,0".
    if (b < a) std::swap(a, b);
    return "E " + a + "-" + b + (r.IsArc() ? " arc" : "");
  }
  const std::string name = shape.GetLabelName();
  return "B " + (name.empty() ? std::string("?") : name);
}

// Sorting by text puts blocks before edges before vertices, which is how the expected lists are
// written. Passing false keeps the order of the content, for tests where that order is the point.
std::vector<std::string> Members(const CoShapePool& content, bool sorted = true) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < content.Size(); ++i) out.push_back(Describe(content.At(i)));
  if (sorted) std::sort(out.begin(), out.end());
  return out;
}

class ShapeConditions : public ::testing::Test {
protected:
  // The second rectangle shares the side x = 1 with the first, so the squares have 6 vertices and
  // 7 edges between them. With the arc and the free vertex the model holds 9 vertices, 8 edges and
  // 2 blocks. The arc is open and encloses no block.
  ShapeConditions() {
    builder.AddRectangle(0, 0, 1, 1, 0.2f);
    builder.AddRectangle(1, 0, 2, 1, 0.2f);
    builder.AddEdge({4, 0}, {4, 2}, std::numbers::pi, 0.2f);
    EXPECT_EQ(builder.LabelAreaAt({0.5f, 0.25f}, "A"), "");
    EXPECT_EQ(builder.LabelAreaAt({1.5f, 0.5f}, "B"), "");
    // Both ends must be on y = 0. That picks the two bottom sides and leaves out the arc, which
    // has just its start there.
    EXPECT_EQ(builder.LabelEdges([](auto p, auto q) { return p.y == 0 && q.y == 0; }, "ground"), "");
    EXPECT_EQ(builder.LabelNodeAt({2, 1}, "pin"), "");
    CModelDocImpl& m = Model();
    // AddNode is called directly on the model here, so the test opens and closes the operation
    // around it, under the same automation context.
    m.DoOperation(std::make_unique<AddNodeOperation>(), AutomationContext());
    V2D<float> inside{0.5f, 0.5f};
    free = ModelInsertion(m).AddNode(inside, AutomationContext());
    m.EndOperation();
  }

  CModelDocImpl& Model() { return builder.Document(); }

  /// A root range's content under a chain of conditions, each applied to the last content.
  ContentPtr Evaluate(std::vector<ConditionPtr> chain) {
    // Null content tells the first condition to search the whole model; each later one narrows
    // what the one before it handed on.
    ContentPtr content;
    for (ConditionPtr& c : chain) {
      // The model has to be set before Apply, since a condition without one selects nothing.
      c->SetModel(&Model());
      content = c->Apply(std::move(content));
    }
    return content;
  }

  // Compares coordinates exactly, which works because the fixture uses values a float holds
  // exactly. Hidden records are passed over, so a deleted vertex gives null. The pointer goes
  // stale once the pools are packed, so look it up again afterwards.
  maNode* NodeAt(float x, float y) {
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(Model().GetNodePool()); n; n = c.Next())
      if (n->x == x && n->y == y && !(n->flags & kFlagHidden)) return n;
    return nullptr;
  }
  // Matches by label index and considers announced areas only. As with vertices, the record may
  // move when the pools are packed.
  maArea* BlockLabelled(const std::string& name) {
    const int label = FindLabel(Model(), name);
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(Model().GetAreaPool()); a; a = c.Next())
      if (IsAnnouncedArea(a) && a->label == label) return a;
    return nullptr;
  }

  ModelBuilder builder;
  // Points straight into the vertex pool and is not updated when records move;
  // MovedRecordsAreFollowed relies on exactly that.
  maNode* free = nullptr;
};

using Strings = std::vector<std::string>;

// Conditions are moved in one at a time because an initializer list would have to copy them. The
// fold over the comma runs from left to right, so the chain keeps the order in which it is
// written.
template <class... C>
std::vector<ConditionPtr> Chain(C&&... c) {
  std::vector<ConditionPtr> v;
  (v.push_back(std::forward<C>(c)), ...);
  return v;
}

TEST_F(ShapeConditions, EachConditionSelectsItsShapes) {
  // Shared by both rectangle cases. The limits are inclusive, so the sides lying on the rectangle
  // belong, among them the one shared with B, and so does the free vertex.
  const Strings squareA = {"B A",   "E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-1,1",
                           "V 0,0", "V 0,1",     "V 0.5,0.5", "V 1,0",     "V 1,1"};
  struct Case {
    const char* what;
    // A function instead of a finished chain, because Evaluate uses the conditions up and the
    // table is const; each chain is built just before it runs.
    std::function<std::vector<ConditionPtr>()> chain;
    Strings expected;
  };
  // Type 0 is everything, 1 vertices, 2 edges, 3 blocks. For the arc, the circle is centred at
  // (3.8,1): its ends are 1.02 away but its far point (5,1) is 1.2 away, so radius 1.1 takes the
  // ends alone and 1.3 takes the arc too. The side between the squares is inside for both blocks
  // together, yet belongs to the outline of A alone. In the negative radius case the free vertex
  // is 0.71 from the origin, outside 0.6.
  const std::vector<Case> cases = {
      {"vertices", [] { return Chain(MakeTypeCondition(1)); },
       {"V 0,0", "V 0,1", "V 0.5,0.5", "V 1,0", "V 1,1", "V 2,0", "V 2,1", "V 4,0", "V 4,2"}},
      {"blocks", [] { return Chain(MakeTypeCondition(3)); }, {"B A", "B B"}},
      {"rectangle", [] { return Chain(MakeInRectangleCondition(0, 0, 1, 1)); }, squareA},
      {"rectangle, corners swapped", [] { return Chain(MakeInRectangleCondition(1, 1, 0, 0)); }, squareA},
      {"circle of radius 0 at a vertex", [] { return Chain(MakeInCircleCondition(0, 0, 0)); }, {"V 0,0"}},
      {"negative radius as its absolute value; an edge half inside is out",
       [] { return Chain(MakeInCircleCondition(0, 0, -0.6)); }, {"V 0,0"}},
      {"arc bulging out of the circle", [] { return Chain(MakeInCircleCondition(3.8, 1, 1.1)); }, {"V 4,0", "V 4,2"}},
      {"arc inside the circle", [] { return Chain(MakeInCircleCondition(3.8, 1, 1.3)); },
       {"E 4,0-4,2 arc", "V 4,0", "V 4,2"}},
      {"nearest of all kinds", [] { return Chain(MakeTypeCondition(0), MakeNearestCondition(0.1, 0.3)); },
       {"B A", "E 0,0-0,1", "V 0,0"}},
      {"nearest of edges only",
       [] { return Chain(MakeTypeCondition(2), MakeNearestCondition(1.6, 0.9)); }, {"E 1,1-2,1"}},
      {"labelled block only (empty vertex name)",
       [this] { return Chain(MakeLabeledCondition(&Model(), "", "", "A")); }, {"B A"}},
      {"labelled vertices and edges",
       [this] { return Chain(MakeLabeledCondition(&Model(), "pin", "ground", "")); },
       {"E 0,0-1,0", "E 1,0-2,0", "V 2,1"}},
      {"unknown label", [this] { return Chain(MakeLabeledCondition(&Model(), "", "", "nobody")); }, {}},
      // The shared edge runs up from (1,0): A on its left, B on its right; outside is no block.
      // The shared edge runs up from (1,0): A on its left, B on its right; outside is no block.
      {"left of A's edges", [] { return Chain(MakeInRectangleCondition(0, 0, 1, 1), MakeTypeCondition(2), MakeSideCondition(true)); },
       {"B A"}},
      {"right of A's edges", [] { return Chain(MakeInRectangleCondition(0, 0, 1, 1), MakeTypeCondition(2), MakeSideCondition(false)); },
       {"B B"}},
      {"left of B's edges", [] { return Chain(MakeInRectangleCondition(1, 0, 2, 1), MakeTypeCondition(2), MakeSideCondition(true)); },
       {"B A", "B B"}},
      {"right of B's edges", [] { return Chain(MakeInRectangleCondition(1, 0, 2, 1), MakeTypeCondition(2), MakeSideCondition(false)); },
       {"B B"}},
      {"outline of both blocks",
       [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 0, nullptr)); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1"}},
      {"inside both blocks", [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 1, nullptr)); },
       {"E 1,0-1,1", "V 0.5,0.5"}},
      {"outline and inside", [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 2, nullptr)); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1",
        "V 0.5,0.5"}},
      {"mode 3 as mode 0", [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 3, nullptr)); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1"}},
      {"boundary of one block",
       [this] { return Chain(MakeBoundaryCondition(&Model(), 0, BlockLabelled("A"))); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-1,1"}},
      {"inside one block", [this] { return Chain(MakeBoundaryCondition(&Model(), 1, BlockLabelled("A"))); },
       {"V 0.5,0.5"}},
      {"edges at a vertex where three meet",
       [this] { return Chain(MakeEdgesCondition(&Model(), NodeAt(1, 0))); },
       {"E 0,0-1,0", "E 1,0-1,1", "E 1,0-2,0"}},
      {"edges of a range ending at a vertex",
       [this] { return Chain(MakeLabeledCondition(&Model(), "", "ground", ""), MakeEdgesCondition(&Model(), NodeAt(2, 0))); },
       {"E 1,0-2,0"}},
      {"edges along a line", [] { return Chain(MakeLineCondition(0, 0, 2, 0, 0)); }, {"E 0,0-1,0", "E 1,0-2,0"}},
      {"edges along an arc", [] { return Chain(MakeLineCondition(4, 0, 4, 2, std::numbers::pi)); },
       {"E 4,0-4,2 arc"}},
  };
  for (const Case& c : cases) {
    ContentPtr content = Evaluate(c.chain());
    EXPECT_EQ(Members(*content), c.expected) << c.what;
  }
}

TEST_F(ShapeConditions, AllShapesComeVerticesFirstInPoolOrder) {
  ContentPtr all = Evaluate(Chain(MakeTypeCondition(0)));
  std::vector<int> kinds;
  for (std::size_t i = 0; i < all->Size(); ++i) kinds.push_back(all->At(i).GetType());
  // Sorted kinds mean that the type numbers never fall along the content: vertices first, then
  // edges, then blocks.
  EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
  ContentPtr vertices = Evaluate(Chain(MakeTypeCondition(1)));
  std::vector<maNode*> inPool;
  CMaNodePool::Cursor c;
  // Rebuilds the expected order from the pool itself, skipping hidden records, and then compares
  // record pointers, so equal coordinates would not be enough to pass.
  for (maNode* n = c.First(Model().GetNodePool()); n; n = c.Next())
    if (!(n->flags & kFlagHidden)) inPool.push_back(n);
  ASSERT_EQ(vertices->Size(), inPool.size());
  for (std::size_t i = 0; i < inPool.size(); ++i) EXPECT_EQ(vertices->At(i).GetVertexRecord(), inPool[i]);
}

TEST_F(ShapeConditions, NearestTakesTheFirstOfEqualDistancesAndOnePerKind) {
  struct Case {
    double x, y;
    Strings expected;  // in the order vertex, edge, block
  };
  // At (1,1) three edges and both blocks are at distance 0. At (0.5,-0.2) the two lower corners of
  // A are both 0.54 away. At (4.9,1) the ends of the arc tie at 1.35, the arc itself is 0.1 away
  // and block B 2.9. In every tie the shape that comes first in the content wins.
  const Case cases[] = {
      {1, 1, {"V 1,1", "E 1,0-1,1", "B A"}},          // exactly on a vertex: the first edge and block there
      {0.5, -0.2, {"V 0,0", "E 0,0-1,0", "B A"}},      // (0,0) and (1,0) equally near: (0,0) comes first
      {4.9, 1, {"V 4,0", "E 4,0-4,2 arc", "B B"}},     // far from every block: still the nearest one
  };
  for (const Case& c : cases) {
    ContentPtr content = Evaluate(Chain(MakeTypeCondition(0), MakeNearestCondition(c.x, c.y)));
    // Unsorted on purpose: the result must come in the order vertex, edge, block.
    EXPECT_EQ(Members(*content, false), c.expected) << c.x << "," << c.y;
  }
}

TEST_F(ShapeConditions, FlagsWordsAreMatchedUnderTheMask) {
  ContentPtr vertices = Evaluate(Chain(MakeTypeCondition(1)));
  for (std::size_t i = 0; i < vertices->Size(); ++i) {
    const std::string d = Describe(vertices->At(i));
    // The words are set through the shapes of this content, while the conditions below build new
    // shapes; the matches therefore show that the word is kept with the record.
    if (d == "V 0,0") vertices->At(i).SetFlags(4);
    if (d == "V 1,0") vertices->At(i).SetFlags(5);
    if (d == "V 2,0") vertices->At(i).SetFlags(1);
  }
  struct Case {
    std::int32_t value, mask;
    std::size_t count;
    Strings expected;
  };
  // Value and flags word are compared only in the bits of the mask. The words set are 4, 5 and 1,
  // the other six vertices have 0. Value 1 under mask 5 rejects the word 5, since 5 & 5 is 5.
  // Value 0 under mask 4 fits all but the words 4 and 5, which is 7. Mask 0 leaves nothing to
  // compare, so even 123 fits all 9.
  const Case cases[] = {
      {4, 4, 2, {"V 0,0", "V 1,0"}},
      {1, 5, 1, {"V 2,0"}},
      {0, 4, 7, {}},
      {123, 0, 9, {}},
  };
  for (const Case& c : cases) {
    ContentPtr content = Evaluate(Chain(MakeTypeCondition(1), MakeFlaggedCondition(c.value, c.mask)));
    EXPECT_EQ(content->Size(), c.count) << c.value << "/" << c.mask;
    // Where no members are listed, the count alone is checked.
    if (!c.expected.empty()) {
      EXPECT_EQ(Members(*content), c.expected) << c.value << "/" << c.mask;
    }
  }
  // A second shape on the same record reads the same word; a record's word is its own.
  CoVertex other;
  other.Attach(&Model(), NodeAt(1, 0));
  EXPECT_EQ(other.GetFlags(), 5);
  other.Attach(&Model(), NodeAt(0, 1));
  EXPECT_EQ(other.GetFlags(), 0);
}

TEST_F(ShapeConditions, AttributeMembershipDecides) {
  const AttributableEntity* a = BlockLabelled("A");
  // The condition hands each entity to the function given, which here recognises block A by its
  // address.
  ContentPtr content =
      Evaluate(Chain(MakeAttributeCondition([a](const AttributableEntity& e) { return &e == a; })));
  EXPECT_EQ(Members(*content), Strings{"B A"});
  // Without a function nothing is a member, so the result is empty and not the whole model.
  ContentPtr none = Evaluate(Chain(MakeAttributeCondition(nullptr)));
  EXPECT_EQ(none->Size(), 0u);
}

// Selects in a view, runs conditions that need working marks of their own, and then checks that
// the view's selection is untouched.
TEST_F(ShapeConditions, SelectedFollowsTheVisibleContextAndSurvivesWorkingMarks) {
  const int owner = 0;
  SelectionContext view;
  view.isView = 1;
  view.separateSteps = 1;
  // The address identifies the view; the value behind it is not used by the test.
  view.owner = &owner;
  // Registered before selecting, so that GetSelectionContext and the condition with true refer to
  // this view.
  Model().RegisterContext(view);
  ToggleArea(Model(), BlockLabelled("B"), Model().GetSelectionContext());
  ToggleNode(Model(), NodeAt(2, 1), Model().GetSelectionContext());
  // Side and Boundary use the automation marks only.
  Evaluate(Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 2, nullptr)));
  Evaluate(Chain(MakeTypeCondition(2), MakeSideCondition(true)));
  ContentPtr content = Evaluate(Chain(MakeSpecifiedCondition(&Model(), true)));
  EXPECT_EQ(Members(*content), (Strings{"B B", "V 2,1"}));
  // Applied to a content of blocks, the condition narrows it: the selected vertex at (2,1) drops
  // out.
  ContentPtr blocks = Evaluate(Chain(MakeTypeCondition(3), MakeSpecifiedCondition(&Model(), true)));
  EXPECT_EQ(Members(*blocks), Strings{"B B"});
}

TEST_F(ShapeConditions, InvolvedKeepsItsSnapshotWhileTheSelectionChanges) {
  const SelectionContext& automation = AutomationContext();
  ToggleNode(Model(), NodeAt(0, 0), automation);
  ToggleArea(Model(), BlockLabelled("B"), automation);
  // The selection is recorded at this moment. The changes that follow, clearing it and selecting
  // (2,1), no longer reach the condition.
  ConditionPtr involved = MakeSpecifiedCondition(&Model(), false);
  DeselectAll(Model(), automation);
  ToggleNode(Model(), NodeAt(2, 1), automation);
  involved->SetModel(&Model());
  EXPECT_EQ(Members(*involved->Apply(nullptr)), (Strings{"B B", "V 0,0"}));
  // The content passed in holds edges only, yet the same block and vertex come back: this
  // condition replaces what it is given instead of narrowing it.
  EXPECT_EQ(Members(*involved->Apply(Evaluate(Chain(MakeTypeCondition(2))))), (Strings{"B B", "V 0,0"}));
  DeselectAll(Model(), automation);
  ConditionPtr withoutModel = MakeSpecifiedCondition(nullptr, false);
  EXPECT_EQ(withoutModel->Apply(nullptr)->Size(), 0u);
}

TEST_F(ShapeConditions, LabelsAreResolvedWhenTheConditionIsMade) {
  // No label "late" exists yet, so this condition is bound to no label and stays that way, even
  // after the block is renamed below. The one made afterwards finds it.
  ConditionPtr early = MakeLabeledCondition(&Model(), "", "", "late");
  ASSERT_EQ(builder.LabelAreaAt({1.5f, 0.5f}, "late"), "");
  ConditionPtr later = MakeLabeledCondition(&Model(), "", "", "late");
  early->SetModel(&Model());
  later->SetModel(&Model());
  EXPECT_EQ(early->Apply(nullptr)->Size(), 0u);
  EXPECT_EQ(Members(*later->Apply(nullptr)), Strings{"B late"});
}

// No condition gets SetModel here. Each must say that it is unusable and still return a content,
// an empty one, because the result is dereferenced without a null check.
TEST_F(ShapeConditions, WithoutAModelNothingIsSelected) {
  std::vector<ConditionPtr> all;
  all.push_back(MakeTypeCondition(0));
  all.push_back(MakeInRectangleCondition(-10, -10, 10, 10));
  all.push_back(MakeInCircleCondition(0, 0, 100));
  all.push_back(MakeNearestCondition(0, 0));
  all.push_back(MakeLabeledCondition(nullptr, "pin", "ground", "A"));
  all.push_back(MakeFlaggedCondition(0, 0));
  all.push_back(MakeSpecifiedCondition(nullptr, true));
  all.push_back(MakeBoundaryCondition(nullptr, 2, nullptr));
  all.push_back(MakeEdgesCondition(nullptr, nullptr));
  all.push_back(MakeLineCondition(0, 0, 2, 0, 0));
  for (ConditionPtr& c : all) {
    EXPECT_FALSE(c->IsUsable());
    EXPECT_EQ(c->Apply(nullptr)->Size(), 0u);
  }
}

// ---- shapes following their records ---------------------------------------------------------

class ShapeRecords : public ShapeConditions {
protected:
  // Clears the automation selection first, so that leftovers are not deleted along with the given
  // vertices, and again afterwards. The operation is opened before the records are marked and
  // closed last.
  void Delete(std::initializer_list<maNode*> nodes) {
    const SelectionContext& automation = AutomationContext();
    Model().DoOperation(std::make_unique<DeleteSelectionOperation>(&Model(), 32134), automation);
    DeselectAll(Model(), automation);
    for (maNode* n : nodes) ToggleNode(Model(), n, automation);
    DeleteSelection(Model(), automation);
    DeselectAll(Model(), automation);
    Model().EndOperation();
  }
  /// Deletes as a view does: an undo entry of its own.
  void DeleteInView(maNode* node) {
    // Static because the model keeps the registered context after this function returns; the
    // address of a local would no longer be valid then.
    static const int owner = 0;
    SelectionContext view;
    view.isView = 1;
    view.separateSteps = 1;
    view.owner = &owner;
    Model().RegisterContext(view);
    DeselectAll(Model(), view);
    ToggleNode(Model(), node, view);
    DeleteSelection(Model(), view);
  }
};

TEST_F(ShapeRecords, DeletedRecordsLeaveShapesDetachedThroughUndoAndRedo) {
  CoVertex corner, kept, again;
  corner.Attach(&Model(), NodeAt(2, 0));
  again.Attach(&Model(), NodeAt(2, 0));
  kept.Attach(&Model(), NodeAt(0, 0));
  // The vertex (2,0) ends two edges, the bottom and the right side of B. The condition is tied to
  // that vertex and is lost with it.
  ConditionPtr edges = MakeEdgesCondition(&Model(), NodeAt(2, 0));
  edges->SetModel(&Model());
  ASSERT_EQ(edges->Apply(nullptr)->Size(), 2u);
  ContentPtr pooled = Evaluate(Chain(MakeTypeCondition(1)));
  const std::size_t before = pooled->Size();

  DeleteInView(NodeAt(2, 0));
  ASSERT_EQ(NodeAt(2, 0), nullptr);
  // Two shapes on the same record must both be detached, not just the one attached last. The casts
  // give the list a single element type.
  for (CoShape* s : {static_cast<CoShape*>(&corner), static_cast<CoShape*>(&again)}) {
    EXPECT_FALSE(s->IsAttached());
    EXPECT_EQ(s->GetVertexRecord(), nullptr);
    EXPECT_EQ(s->GetLabelIndex(), -1);
    EXPECT_EQ(s->Clone(), nullptr);
  }
  EXPECT_FALSE(edges->IsUsable());
  EXPECT_EQ(edges->Apply(nullptr)->Size(), 0u);
  std::size_t detached = 0;
  for (std::size_t i = 0; i < pooled->Size(); ++i) detached += pooled->At(i).IsAttached() ? 0 : 1;
  // The content keeps its size of 9 when a record goes. The shape stays in its place, detached, so
  // whoever walks a content must expect such members.
  EXPECT_EQ(pooled->Size(), before);
  EXPECT_EQ(detached, 1u);

  // Undo brings the record back, but a shape that was detached does not find its way to it again;
  // NodeAt sees the vertex while corner stays detached. The shape on (0,0), whose record was never
  // deleted, holds through undo and redo.
  Model().OnEditUndo();
  ASSERT_NE(NodeAt(2, 0), nullptr);
  EXPECT_FALSE(corner.IsAttached());  // a detached shape stays detached
  EXPECT_EQ(Describe(kept), "V 0,0");
  Model().OnEditRedo();
  EXPECT_FALSE(corner.IsAttached());
  EXPECT_EQ(Describe(kept), "V 0,0");
  Model().OnEditUndo();
  EXPECT_EQ(Describe(kept), "V 0,0");
}

TEST_F(ShapeRecords, MovedRecordsAreFollowed) {
  // Deleting the first vertices leaves gaps; packing the pools moves the last records (the
  // free vertex, the arc's end) into them.
  CoVertex inside;
  inside.Attach(&Model(), free);
  // A word other than 0, to show later that the flags travel with the record when it moves.
  inside.SetFlags(7);
  ContentPtr edges = Evaluate(Chain(MakeTypeCondition(2)));
  ConditionPtr boundary = MakeBoundaryCondition(&Model(), 0, BlockLabelled("B"));
  ConditionPtr atArc = MakeEdgesCondition(&Model(), NodeAt(4, 2));
  // Deleting the two left corners also takes the three sides of A that end there. Block B keeps
  // its whole outline, including the side it shared with A.
  Delete({NodeAt(0, 0), NodeAt(0, 1)});
  // Kept only to compare addresses after packing; it must not be dereferenced then.
  maNode* const oldArcEnd = NodeAt(4, 2);
  Model().SqueezePools();
  // A precondition for the rest: if packing left these records where they were, the checks below
  // would pass without testing anything.
  ASSERT_NE(inside.GetVertexRecord(), free) << "the fixture should move the free vertex";
  ASSERT_NE(NodeAt(4, 2), oldArcEnd) << "the fixture should move the arc's end";
  EXPECT_EQ(inside.GetVertexRecord(), NodeAt(0.5f, 0.5f));
  EXPECT_EQ(inside.GetFlags(), 7);
  for (std::size_t i = 0; i < edges->Size(); ++i) {
    // The shapes of the three deleted sides are detached and skipped. The others must point at
    // live records, not at slots that packing has given up.
    if (edges->At(i).IsAttached()) {
      EXPECT_FALSE(Model().GetEdgePool().IsDead(edges->At(i).Record()));
    }
  }
  boundary->SetModel(&Model());
  atArc->SetModel(&Model());
  // The block and the arc's end were handed over before the move, yet both conditions still find
  // their edges: they follow the records and do not keep the old addresses.
  EXPECT_EQ(Members(*boundary->Apply(nullptr)), (Strings{"E 1,0-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1"}));
  EXPECT_EQ(Members(*atArc->Apply(nullptr)), (Strings{"E 4,0-4,2 arc"}));
}

TEST_F(ShapeRecords, ADocumentThatGoesDetachesItsShapes) {
  // Declared outside the inner scope, so that both shapes outlive the document they are attached
  // to.
  CoBlock block;
  CoEdge edge;
  {
    ModelBuilder other;
    other.AddRectangle(0, 0, 1, 1, 0.5f);
    ContentPtr content = MakeTypeCondition(0)->Apply(nullptr);
    ConditionPtr blocks = MakeTypeCondition(3);
    blocks->SetModel(&other.Document());
    ContentPtr found = blocks->Apply(nullptr);
    ASSERT_EQ(found->Size(), 1u);
    block.AttachLike(&other.Document(), found->At(0));
    ConditionPtr edgesOf = MakeTypeCondition(2);
    edgesOf->SetModel(&other.Document());
    // The content made by Apply is a temporary and is gone after this statement; edge keeps its
    // own attachment to the record and does not depend on it.
    edge.AttachLike(&other.Document(), edgesOf->Apply(nullptr)->At(0));
    edge.SetFlags(3);
    EXPECT_TRUE(block.IsAttached());
  }
  EXPECT_FALSE(block.IsAttached());
  EXPECT_FALSE(edge.IsAttached());
  // The 3 set above went with the document; a detached shape reads 0. Asking it for a side block
  // gives null.
  EXPECT_EQ(edge.GetFlags(), 0);
  EXPECT_EQ(edge.SelectSideBlock(true), nullptr);
}

}  // namespace
