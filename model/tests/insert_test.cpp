/*
 * Inserts nodes and edges into a model document and checks the planar subdivision that comes out:
 * record counts, the turn of rings and loops, view hints and the text of Dump. Edits run inside a
 * document operation, so a test can compare dumps taken before and after with what undo and redo
 * give back. Scripted tests check hand-computed results for crossings, overlaps, tolerances,
 * snapping and failure. The two random tests call CheckConsistent after each edit, stop at the
 * first failure, and finally undo as many operations as they counted.
 */
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "model/tests/topology_fixture.h"
#include "platform/base/services/prompt.h"

namespace {

using namespace ModelSpace;
using model_test::TopologyTest;

// Adds two checks that walk the document's pools directly. They change nothing, so a test can call
// them between any two edits.
class InsertTest : public TopologyTest {
protected:
  /// The subdivision's invariants: closed loops of one area record per tip, rings of tips
  /// leaving their node in clockwise order, counter-clockwise bounded areas and clockwise holes.
  void CheckConsistent(int step) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next())
      for (maTip& t : e->tips) {
        EXPECT_NE(t.area, nullptr) << "step " << step;
        // A missing or freed area record ends the whole check here, because the loop comparison
        // below would have no live record to compare with.
        if (!t.area || t.area->IsFreeSlot()) {
          ADD_FAILURE() << "tip without live area, step " << step;
          return;
        }
        // The counter bounds the walk: a loop whose links never lead back to t would otherwise run
        // forever. The 100000th tip makes the callback return false, and the test reports that as
        // a loop that is not closed.
        int steps = 0;
        const bool closed = ForEachLoopTip(&t, [&](maTip* u) {
          EXPECT_EQ(u->area, t.area) << "step " << step;
          return ++steps < 100000;
        });
        EXPECT_TRUE(closed) << "step " << step;
      }
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) {
      EXPECT_TRUE(n->IsLive()) << "step " << step;
      // An isolated node has no edge leaving it, so there is no ring to walk and no angle to
      // compare.
      if (n->flags & kNodeIsolated) continue;
      // Checked before the angles, since RingAngles only makes sense when the tips of the ring
      // leave this very node.
      ForEachRingTip(n->FirstTip(), [&](maTip* t) {
        EXPECT_EQ(t->Origin(), n);
        return true;
      });
      EXPECT_TRUE(Clockwise(RingAngles(n))) << "step " << step;
    }
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next()) {
      // The unbounded area has no start and a point area belongs to an isolated node, so neither
      // has a loop of edges with a signed area.
      if (!a->start || a->IsPoint()) continue;
      EXPECT_EQ(a->StartTip()->area, a) << "step " << step;
      if (a->IsOuter()) {
        EXPECT_GT(a->SignedArea(), 0) << "step " << step;
      } else if (!(a->flags & kAreaNoInterior)) {
        EXPECT_LT(a->SignedArea(), 0) << "step " << step;
      }
    }
  }
  /// Straight edges of the model between the two points (either direction).
  int EdgesBetween(float x1, float y1, float x2, float y2) {
    maNode* a = NodeAt(x1, y1);
    maNode* b = NodeAt(x2, y2);
    // No node at one of the points counts as no edge, so a caller expecting 1 gets a plain failure
    // instead of a null access.
    if (!a || !b) return 0;
    int n = 0;
    CMaEdgePool::Cursor c;
    // Only the end nodes are compared, so an arc joining the two nodes is counted as well.
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next())
      if ((e->FirstNode() == a && e->SecondNode() == b) || (e->FirstNode() == b && e->SecondNode() == a)) ++n;
    return n;
  }
};

// Each side is an operation of its own, so one undo must restore the dump from before it and one
// redo the dump from after it. The redo also puts back the side that the next round builds on.
TEST_F(InsertTest, AddEdgeDrawsASquareIntoOneBoundedAreaAndUndoRestoresEachStep) {
  SelectionContext c = AutomationContext();
  c.separateSteps = 1;
  const V2D<float> corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    const std::string before = Dump();
    // The points are copies because AddEdge writes the snapped coordinates back into its
    // arguments. The modulus closes the square: for i = 3 the edge runs from (0, 1) to (0, 0),
    // reusing both nodes.
    V2D<float> p = corners[i], q = corners[(i + 1) % 4];
    doc->DoOperation(std::make_unique<AddEdgeOperation>(), c);
    EXPECT_TRUE(Insertion().AddEdge(p, q, 0, c));
    doc->EndOperation();
    const std::string after = Dump();
    doc->OnEditUndo();
    EXPECT_EQ(Dump(), before) << "undo of edge " << i;
    doc->OnEditRedo();
    EXPECT_EQ(Dump(), after) << "redo of edge " << i;
  }
  EXPECT_EQ(Nodes(), 4);
  EXPECT_EQ(Edges(), 4);
  ASSERT_EQ(BoundedAreas(), 1);
  maArea* square = Insertion().AreaAt({0.5f, 0.5f});
  ASSERT_NE(square, nullptr);
  // A positive sign shows that the loop runs counter-clockwise, whatever the direction in which
  // the sides were drawn.
  EXPECT_DOUBLE_EQ(square->SignedArea(), 1.0);
  EXPECT_EQ(Insertion().AreaAt({2, 2}), outer);
}

TEST_F(InsertTest, TwoCrossingEdgesMakeOneNodeAndFourEdges) {
  Edge(-1, 0, 1, 0);
  const std::string before = Dump();
  // Clears the hints sent for the first edge, so the count of hint 42 below covers the second
  // insertion alone.
  view->hints.clear();
  Edge(0, -1, 0, 1);
  // Four end nodes and the crossing at (0, 0) make five; each of the two edges is cut into two
  // halves, which makes four.
  EXPECT_EQ(Nodes(), 5);
  EXPECT_EQ(Edges(), 4);
  maNode* x = NodeAt(0, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(view->Count(42, x), 1);
  EXPECT_EQ(RingAngles(x).size(), 4u);
  EXPECT_TRUE(Clockwise(RingAngles(x)));
  // The new, pending and changed flags are working marks of the insertion and must be gone once
  // the operation has ended.
  EXPECT_EQ(x->flags & kNodeNew, 0);
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next())
    EXPECT_EQ(e->flags & (kEdgePending | kEdgeSide0Changed | kEdgeSide1Changed), 0);
  // One undo takes back the new edge, the crossing node and the split of the first edge together.
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(InsertTest, AnEdgeOverAnExistingOneAddsNothingAndOnePartlyOverItOnlyTheOuterParts) {
  Edge(1, 0, 2, 0);
  const std::string before = Dump();
  Edge(1, 0, 2, 0);
  // Only the text before the first "R " is compared, so whatever the dump lists from there on may
  // differ although no edge was added.
  EXPECT_EQ(Dump().substr(0, Dump().find("R ")), before.substr(0, before.find("R ")));
  Edge(2, 0, 1, 0);  // the other way round
  EXPECT_EQ(Edges(), 1);
  // The existing edge from 1 to 2 is kept, and only the pieces from 0 to 1 and from 2 to 3 are
  // created. Both belong to one operation, so a single undo leaves one edge again.
  Edge(0, 0, 3, 0);  // over it and beyond both ends
  EXPECT_EQ(Edges(), 3);
  EXPECT_EQ(EdgesBetween(0, 0, 1, 0), 1);
  EXPECT_EQ(EdgesBetween(1, 0, 2, 0), 1);
  EXPECT_EQ(EdgesBetween(2, 0, 3, 0), 1);
  doc->OnEditUndo();
  EXPECT_EQ(Edges(), 1);
}

TEST_F(InsertTest, AnArcCrossingAStraightEdgeTwiceMakesTwoNodes) {
  Edge(-2, 0.5f, 2, 0.5f);
  // Half circle of radius 1 about the origin, from (1, 0) counter-clockwise to (-1, 0).
  Edge(1, 0, -1, 0, std::numbers::pi);
  // Four end nodes plus two crossings. Both the line and the arc are cut twice, which gives three
  // pieces each.
  EXPECT_EQ(Nodes(), 6);
  EXPECT_EQ(Edges(), 3 + 3);
  // On the unit circle at y = 0.5, x is sqrt(0.75), about 0.866; the crossings lie at plus and
  // minus that value.
  const float y = 0.5f, x = std::sqrt(1 - y * y);
  EXPECT_NE(Insertion().FindNode({x, y}, 1e-5), nullptr);
  EXPECT_NE(Insertion().FindNode({-x, y}, 1e-5), nullptr);
  // The cap above the line is a bounded area of its own.
  EXPECT_EQ(BoundedAreas(), 1);
}

// The distance at which a node splits the new edge is the smaller of t and a tenth of the node's
// distance from the nearer end. For near that tenth is about 0.005, less than its 0.006 offset, so
// it stays isolated. For off the tenth is 0.5, so t = 0.01 decides and 0.006 is close enough.
TEST_F(InsertTest, ANodeNearAnEndSplitsTheNewEdgeOnlyWithinATenthOfItsDistance) {
  const double t = 0.01;
  maNode *a = nullptr, *b = nullptr, *near = nullptr, *off = nullptr;
  Run(1, [&] {
    auto ins = Insertion();
    a = ins.FindOrAddNode({0, 0}, 1e-6, AutomationContext());
    b = ins.FindOrAddNode({10, 0}, 1e-6, AutomationContext());
    near = ins.FindOrAddNode({0.05f, 0.006f}, 1e-6, AutomationContext());  // 0.006 off, 0.05 from a
    off = ins.FindOrAddNode({5, 0.006f}, 1e-6, AutomationContext());       // 0.006 off, far from the ends
  });
  Run(2, [&] { Insertion().InsertEdge(a, b, 0, t); });
  EXPECT_TRUE(near->flags & kNodeIsolated);  // within t, but not within a tenth of 0.05
  EXPECT_FALSE(off->flags & kNodeIsolated);
  // The edge runs from a to off and from off to b, passing near without using it.
  EXPECT_EQ(Edges(), 2);
}

TEST_F(InsertTest, FindOrAddNodeReturnsANodeBelowTwiceTheToleranceUnmoved) {
  maNode* n = Node(1, 1);
  const double t = 0.1;
  Run(1, [&] {
    auto ins = Insertion();
    // With t = 0.1 the limit is 0.2: a point 0.19 away gets the existing node, one 0.21 away gets
    // a node of its own. That second node is why the count below is 2.
    EXPECT_EQ(ins.FindOrAddNode({1.19f, 1}, t, AutomationContext()), n);
    EXPECT_NE(ins.FindOrAddNode({1.21f, 1}, t, AutomationContext()), n);
  });
  EXPECT_FLOAT_EQ(n->x, 1.0f);
  EXPECT_EQ(Nodes(), 2);
}

TEST_F(InsertTest, InsertNodeAtProjectsOntoTheEdgeAndSplitsIt) {
  Edge(0, 0, 2, 0);
  const std::string before = Dump();
  maNode* n = nullptr;
  // The point lies 0.01 off the edge, inside the tolerance of 0.05, so the node goes to the foot
  // of the perpendicular at (0.5, 0) and not to the given point.
  Run(1, [&] { n = Insertion().InsertNodeAt({0.5f, 0.01f}, 0.05); });
  EXPECT_FLOAT_EQ(n->x, 0.5f);
  EXPECT_FLOAT_EQ(n->y, 0.0f);
  EXPECT_EQ(Edges(), 2);
  EXPECT_EQ(EdgesBetween(0, 0, 0.5f, 0), 1);
  EXPECT_EQ(EdgesBetween(0.5f, 0, 2, 0), 1);
  // A split changes the edges, so the spacing must be flagged as out of date.
  EXPECT_TRUE(doc->spacingOutOfDate);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(InsertTest, InsertNodeAtAnArcPutsTheNodeOnTheCircle) {
  Edge(1, 0, -1, 0, std::numbers::pi);
  maNode* n = nullptr;
  // The point is 0.02 outside the unit circle. It is moved radially to (0, 1), not onto the chord
  // between the end nodes, and the arc is split there.
  Run(1, [&] { n = Insertion().InsertNodeAt({0, 1.02f}, 0.05); });
  EXPECT_NEAR(n->x, 0, 1e-6);
  EXPECT_NEAR(n->y, 1, 1e-6);
  EXPECT_EQ(Edges(), 2);
}

TEST_F(InsertTest, AddNodeAtAnExistingNodeReturnsItAndChangesNothing) {
  maNode* n = Node(0.25f, 0.25f);
  const std::string before = Dump();
  SelectionContext c = AutomationContext();
  c.separateSteps = 1;
  maNode* again = nullptr;
  doc->DoOperation(std::make_unique<AddNodeOperation>(), c);
  // The call runs in an operation of its own, and even so the dump must come out unchanged.
  again = Insertion().AddNode({0.25f, 0.25f}, c);
  doc->EndOperation();
  EXPECT_EQ(again, n);
  EXPECT_EQ(Dump(), before);
}

TEST_F(InsertTest, AddEdgeInModelUnitsWithAGridAndANegativeAngle) {
  doc->ChangeLengthUnit(1);  // millimetres
  SelectionContext c = AutomationContext();
  c.separateSteps = 1;
  c.snapToGrid = true;
  // The grid step is in metres while the points passed to AddEdge are in the chosen unit, here
  // millimetres.
  c.gridStepX = c.gridStepY = 0.01;  // 10 mm
  c.pickTolerance = 1e-4;
  V2D<float> p{1.2f, 0.4f}, q{-1.0f * 8.7f, 0.3f};  // mm: snap to (0, 0) and (-10, 0)
  doc->DoOperation(std::make_unique<AddEdgeOperation>(), c);
  ASSERT_TRUE(Insertion().AddEdge(p, q, -std::numbers::pi / 2, c));
  doc->EndOperation();
  // The snapped points come back in millimetres, but nodes store metres: q.x reads -10 here, and
  // the node made from it is expected at -0.01 below.
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  EXPECT_NEAR(q.x, -10.0f, 1e-4);
  ASSERT_EQ(Edges(), 1);
  CMaEdgePool::Cursor ec;
  maEdge* e = ec.First(doc->GetEdgePool());
  EXPECT_TRUE(e->IsArc());
  EXPECT_NEAR(e->FirstNode()->x, -0.01f, 1e-7);  // a negative angle starts the arc at the second point
}

TEST_F(InsertTest, AddEdgeBetweenTwoPointsTooCloseChangesNothing) {
  SelectionContext c = AutomationContext();
  c.separateSteps = 1;
  c.snapToGrid = true;
  c.gridStepX = c.gridStepY = 1e-9;
  // The points are 0.05 apart, less than this tolerance, so AddEdge must refuse them. The tiny
  // grid step keeps snapping from moving them noticeably.
  c.pickTolerance = 0.1;
  maNode* n = Node(0, 0);
  // The selection is set by hand, flag and count together, so that a refused call that cleared it
  // would show up in the dump.
  n->flags |= kFlagAutoSelected;
  doc->automationSelectionCounts[0] = 1;
  const std::string before = Dump();
  V2D<float> p{0.3f, 0}, q{0.35f, 0};
  doc->DoOperation(std::make_unique<AddEdgeOperation>(), c);
  EXPECT_FALSE(Insertion().AddEdge(p, q, 0, c));
  doc->EndOperation();
  EXPECT_EQ(Dump(), before);  // not even the selection
}

TEST_F(InsertTest, InsertEdgeWithOneNodeTwiceDoesNothing) {
  maNode* n = Node(0.5f, 0.5f);
  const std::string before = Dump();
  view->hints.clear();
  // An edge from a node to itself has no length, so the call must return before it changes a
  // record or sends a hint.
  Run(2, [&] { Insertion().InsertEdge(n, n, 0, Tol()); });
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(view->Count(1, nullptr), 0);  // not even an extent update
}

TEST_F(InsertTest, InsertEdgeMarkedMarksCreatedAndCoincidingEdges) {
  Edge(1, 0, 2, 0);
  maNode *a = nullptr, *b = nullptr;
  doc->DoOperation(std::make_unique<model_test::TagOperation>(5), viewContext);
  a = Insertion().FindOrAddNode({0, 0}, Tol(), AutomationContext());
  b = Insertion().FindOrAddNode({3, 0}, Tol(), AutomationContext());
  // The path from 0 to 3 runs over the existing edge from 1 to 2. Two pieces are created and one
  // coincides, and all three must carry the mark.
  Insertion().InsertEdgeMarked(a, b, 0, Tol(), true);
  int marked = 0;
  // The marks are counted while the operation is still open.
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next())
    if (e->flags & kEdgeInsertMark) ++marked;
  doc->EndOperation();
  EXPECT_EQ(marked, 3);
}

TEST_F(InsertTest, APointInNoAreaAsksThroughThePromptService) {
  Release();
  MakeDocument();  // no area record at all
  {
    kv::base::ScopedScriptedPrompts prompts;
    // With no area to return the lookup yields null, and it asks exactly once, with a single Ok
    // button.
    EXPECT_EQ(Insertion().AreaAt({0, 0}), nullptr);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].buttons, kv::base::Buttons::Ok);
  }
  {
    // Batch and automation callers get the default answer without a window.
    kv::base::SetPromptsQuiet(true);
    kv::base::ScopedScriptedPrompts prompts;
    maNode* n = nullptr;
    Run(1, [&] { n = Insertion().InsertNodeAt({0.5f, 0.5f}, 1e-6); });
    // Quiet mode is a setting outside the fixture, so it is reset before the assertions: an ASSERT
    // that returned early would otherwise leave it on for later tests.
    kv::base::SetPromptsQuiet(false);
    EXPECT_TRUE(prompts.Asked().empty());
    ASSERT_NE(n, nullptr);
    // The model got its outer area, and the node's point area hangs in it.
    maArea* pa = n->PointArea();
    ASSERT_NE(pa->container, nullptr);
    // A null start marks the container as the unbounded area.
    EXPECT_EQ(pa->container->start, nullptr);
  }
}

TEST_F(InsertTest, AFailureInsideTheInsertionFreesTheCrossingNodes) {
  Edge(-1, 0, 1, 0);
  maNode *a = nullptr, *b = nullptr;
  Run(1, [&] {
    a = Insertion().FindOrAddNode({0, -1}, Tol(), AutomationContext());
    b = Insertion().FindOrAddNode({0, 1}, Tol(), AutomationContext());
  });
  // Taken after a and b exist, so the only node the failed insertion could add to this count is
  // the crossing at (0, 0).
  const int nodes = Nodes();
  // A view that fails when told of a new edge stands in for memory exhaustion while the
  // crossed edge is being split.
  doc->DoOperation(std::make_unique<model_test::TagOperation>(5), viewContext);
  bool thrown = false;
  struct Thrower : kv::doc::View {
    void OnInitialUpdate() override {}
    void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject&) override {
      // Throws out of the notification, so the exception passes through InsertEdge while its
      // crossing node already exists.
      if (hint == 47) throw std::runtime_error("no memory");
    }
    kv::doc::Frame* GetParentFrame() const override { return nullptr; }
  } thrower;
  doc->AddView(&thrower);
  try {
    Insertion().InsertEdge(a, b, 0, Tol());
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  // The view is a local object, so the document must let go of it before the test returns.
  doc->RemoveView(&thrower);
  doc->EndOperation();
  EXPECT_TRUE(thrown);
  EXPECT_EQ(Nodes(), nodes);  // the crossing node is gone again
}


// Random straight segments drawn one by one: after every insertion the rings turn clockwise,
// every tip lies on a closed loop of one area record, bounded areas are counter-clockwise and
// holes clockwise; undoing everything gives back the empty model.
TEST_F(InsertTest, RandomDrawingKeepsTheSubdivisionConsistentAndUndoesToTheStart) {
  // A fixed seed repeats the same drawing on every run, so the step number in a failure message
  // leads back to the same segment.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> coordinate(0, 20);  // half-unit grid: many crossings and overlaps
  const std::string start = Dump();
  int operations = 0;
  for (int step = 0; step < 60; ++step) {
    const float x1 = coordinate(random) * 0.5f, y1 = coordinate(random) * 0.5f;
    const float x2 = coordinate(random) * 0.5f, y2 = coordinate(random) * 0.5f;
    // Equal points make no edge; the round is skipped without being counted, which keeps the
    // number of undos equal to the number of insertions.
    if (x1 == x2 && y1 == y2) continue;
    Edge(x1, y1, x2, y2);
    ++operations;
    CheckConsistent(step);
    // Later steps would build on a broken subdivision and bury the first failure under others.
    if (HasFailure()) return;
  }
  for (int i = 0; i < operations; ++i) doc->OnEditUndo();
  EXPECT_EQ(Dump(), start);
}


// Random arcs and segments, then random removals: the same invariants after every step, and
// undo of everything gives back the empty model.
TEST_F(InsertTest, RandomArcsAndRemovalsKeepTheSubdivisionConsistent) {
  std::mt19937 random(777);
  std::uniform_int_distribution<int> coordinate(0, 12);
  // Multiplied by pi / 3 this gives angles of -120, -60, 0, 60 and 120 degrees; 0 draws a straight
  // segment.
  std::uniform_int_distribution<int> bend(-2, 2);
  const std::string start = Dump();
  int operations = 0;
  for (int step = 0; step < 40; ++step) {
    const float x1 = coordinate(random) * 0.5f, y1 = coordinate(random) * 0.5f;
    const float x2 = coordinate(random) * 0.5f, y2 = coordinate(random) * 0.5f;
    const double angle = bend(random) * std::numbers::pi / 3;
    if (x1 == x2 && y1 == y2) continue;
    Edge(x1, y1, x2, y2, angle);
    ++operations;
    CheckConsistent(step);
    if (HasFailure()) return;
  }
  int arcs = 0;
  CMaEdgePool::Cursor ac;
  for (maEdge* e = ac.First(doc->GetEdgePool()); e; e = ac.Next()) arcs += e->IsArc() ? 1 : 0;
  // Makes sure the random drawing holds enough arcs and closed areas for the removals below to
  // mean something.
  EXPECT_GT(arcs, 10);
  EXPECT_GT(BoundedAreas(), 5);
  // Removal steps are numbered from 100, so a failure message tells them apart from the
  // insertions, which stop at 39.
  for (int step = 100; step < 120 && Edges() > 0; ++step) {
    // The list is rebuilt in every round because the last removal left a pointer that must not be
    // used again. The loop condition keeps it from being empty, which the modulus needs.
    std::vector<maEdge*> edges;
    CMaEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next()) edges.push_back(e);
    maEdge* victim = edges[static_cast<std::size_t>(random() % edges.size())];
    Run(3, [&] { Topology().RemoveEdge(*victim); });
    ++operations;
    CheckConsistent(step);
    if (HasFailure()) return;
  }
  // Insertions and removals share one count, so this unwinds both, newest first.
  for (int i = 0; i < operations; ++i) doc->OnEditUndo();
  EXPECT_EQ(Dump(), start);
}


TEST_F(InsertTest, SnapNodePrefersANodeOnlyWhenItIsAsCloseAsTheGridPoint) {
  maNode* n = Node(1.0f, 1.0f);
  SelectionContext c = AutomationContext();  // no grid snapping: the snapped point is the point
  c.gridStepX = c.gridStepY = 1;
  auto ins = Insertion();
  EXPECT_EQ(ins.SnapNode({1, 1}, {1, 1}, c), n);           // exactly on the node
  // The snapped point is the cursor itself, at distance 0, while the node is 0.3 away; the node
  // loses although it lies within the grid cell's diagonal of about 1.41.
  EXPECT_EQ(ins.SnapNode({1.3f, 1}, {1.3f, 1}, c), nullptr);  // within the diagonal, not on it
  // With a grid point farther from the cursor than the node, the node wins.
  EXPECT_EQ(ins.SnapNode({1.3f, 1}, {1.5f, 1.5f}, c), n);
  EXPECT_EQ(ins.NearestNode({50, 50}, 0), n);   // radius 0: any distance
  // A negative radius finds nothing, even exactly on the node.
  EXPECT_EQ(ins.NearestNode({1, 1}, -1), nullptr);
  EXPECT_EQ(ins.NearestNode({1.5f, 1}, 0.4), nullptr);
  EXPECT_EQ(ins.NearestNode({1.3f, 1}, 0.4), n);
  // With a step of 0.5, 0.25 lies halfway between 0 and 0.5 and goes to 0.5, while -0.25 goes to 0
  // and not to -0.5.
  EXPECT_EQ(SnapGrid::Snap({0, 0, 0.5, 0.5}, {0.25f, -0.25f}).x, 0.5f);  // ties go upward
  EXPECT_EQ(SnapGrid::Snap({0, 0, 0.5, 0.5}, {0.25f, -0.25f}).y, 0.0f);
}


TEST_F(InsertTest, TheNewHalfOfASplitEdgeTakesTheEdgesHeightLevels) {
  Edge(0, 0, 2, 0);
  maEdge* e = NodeAt(0, 0)->FirstTip()->edge;
  LevelTable table;
  LevelEntry top;
  top.height = 0.5;
  top.levelText = "top";
  table.insert(top);
  doc->WriteLevelText(e, FormatLevelTable(table));
  const std::u16string levels = doc->ReadLevelText(e);
  // Two empty texts would also compare equal at the end, so the edge must really carry levels
  // before it is split.
  ASSERT_FALSE(levels.empty());
  Run(1, [&] { Insertion().InsertNodeAt({1, 0}, 0.01); });
  maNode* far = NodeAt(2, 0);
  ASSERT_NE(far, nullptr);
  // The half at the far end is reached through its node, since e may stand for only one of the two
  // halves after the split.
  EXPECT_EQ(doc->ReadLevelText(far->FirstTip()->edge), levels);
}

}  // namespace
