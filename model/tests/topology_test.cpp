#include <algorithm>
#include <array>
#include <numbers>

#include "model/tests/topology_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::TopologyTest;

// ---- direction order ----------------------------------------------------------------------

TEST(TipOrder, TangentArcsAndLinesAreOrderedByBendAndCurvature) {
  const double T = 1e-6;
  const TipDirection east{1, 0, 0, 0};
  const TipDirection north{0, 1, 0, 0};
  const TipDirection leftArc{1, 0, +1, 1};   // leaves eastward, bends to the left (ccw)
  const TipDirection rightArc{1, 0, -1, 1};  // leaves eastward, bends to the right
  const TipDirection tightLeft{0.5f, 0, +1, 0.5f};
  struct Case {
    TipDirection a, b;
    int want;
  };
  const Case cases[] = {
      {east, north, 1},          // 1: the second direction lies counter-clockwise of the first
      {north, east, -1},
      {east, leftArc, 1},        // the left-bending arc lies counter-clockwise of the line
      {east, rightArc, -1},
      {leftArc, east, -1},
      {rightArc, east, 1},
      {leftArc, tightLeft, 1},   // the tighter left arc turns further counter-clockwise
      {tightLeft, leftArc, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(OrientDirections(c.a, c.b, T), c.want) << c.a.dx << " " << c.b.bend;
}

TEST_F(TopologyTest, ThreeEdgesAtANodeComeOutClockwiseInAnyOrder) {
  std::array<int, 3> order = {0, 1, 2};
  const float ends[3][2] = {{1, 0}, {-0.5f, 0.8f}, {-0.4f, -0.9f}};
  do {
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    for (int i : order) Edge(0, 0, ends[i][0], ends[i][1]);
    maNode* centre = NodeAt(0, 0);
    ASSERT_NE(centre, nullptr);
    const auto angles = RingAngles(centre);
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_TRUE(Clockwise(angles)) << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TopologyTest, AnArcAndALineOnOneTangentAreRingedByTheArcsBend) {
  // A straight edge east, and a quarter arc about (0, 1) that leaves eastward too but bends
  // north: clockwise around the node the arc comes first, then the straight edge.
  for (int order = 0; order < 2; ++order) {
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    if (order == 0) Edge(0, 0, 2, 0);
    Edge(0, 0, 1, 1, std::numbers::pi / 2);
    if (order == 1) Edge(0, 0, 2, 0);
    Edge(0, 0, -1, -1);
    maNode* centre = NodeAt(0, 0);
    ASSERT_NE(centre, nullptr);
    maTip* arc = nullptr;
    ForEachRingTip(centre->FirstTip(), [&](maTip* t) {
      if (t->edge->IsArc()) arc = t;
      return !arc;
    });
    ASSERT_NE(arc, nullptr);
    EXPECT_FALSE(arc->next->edge->IsArc());
    EXPECT_FLOAT_EQ(arc->next->node->x, 2.0f) << order;
  }
}

// ---- closing and opening loops ------------------------------------------------------------

TEST_F(TopologyTest, FourEdgesOfASquareMakeOneBoundedAreaOfArea1) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  Edge(1, 1, 0, 1);
  EXPECT_EQ(BoundedAreas(), 0);
  Edge(0, 1, 0, 0);
  ASSERT_EQ(BoundedAreas(), 1);
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next()) {
    if (a->container || !a->start) continue;
    EXPECT_DOUBLE_EQ(a->SignedArea(), 1.0);
    EXPECT_EQ(LoopOrientation(*a->StartTip()), 1);
    // The other side of the loop is the outer area's inner loop, clockwise.
    maArea* outside = a->StartTip()->Twin()->area;
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->container, outer);
    EXPECT_DOUBLE_EQ(outside->SignedArea(), -1.0);
  }
  EXPECT_EQ(view->Count(52, nullptr), 0);  // hint 52 names the new area, never null
}

TEST_F(TopologyTest, ClosingALoopInsideAnAreaTakesTheInnerLoopsLyingInIt) {
  Edge(0, 0, 4, 0);
  Edge(4, 0, 4, 4);
  Edge(4, 4, 0, 4);
  Edge(0, 4, 0, 0);
  maNode* low = Node(1, 1);
  maNode* high = Node(3, 3);
  maArea* square = low->PointArea()->container;
  ASSERT_EQ(high->PointArea()->container, square);
  const std::string before = Dump();
  view->hints.clear();
  Edge(4, 0, 0, 4);  // the diagonal x + y = 4: low below it, high above
  ASSERT_EQ(BoundedAreas(), 2);
  maArea* lowArea = low->PointArea()->container;
  maArea* highArea = high->PointArea()->container;
  EXPECT_NE(lowArea, highArea);
  EXPECT_EQ(lowArea->Contains(low->Pos()), 2);
  EXPECT_EQ(highArea->Contains(high->Pos()), 2);
  EXPECT_NEAR(lowArea->SignedArea() + highArea->SignedArea(), 16.0, 1e-9);
  const maArea* fresh = lowArea == square ? highArea : lowArea;
  EXPECT_EQ(view->Count(52, fresh), 1);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(TopologyTest, RemovingTheEdgeBetweenTwoAreasMergesThemUnlabelled) {
  Edge(0, 0, 2, 0);
  Edge(2, 0, 2, 1);
  Edge(2, 1, 0, 1);
  Edge(0, 1, 0, 0);
  Edge(1, 0, 1, 1);  // splits the rectangle in two
  ASSERT_EQ(BoundedAreas(), 2);
  maNode* a = NodeAt(1, 0);
  maNode* b = NodeAt(1, 1);
  maEdge* middle = nullptr;
  ForEachRingTip(a->FirstTip(), [&](maTip* t) {
    if (t->node == b) middle = t->edge;
    return !middle;
  });
  ASSERT_NE(middle, nullptr);
  middle->tips[0].area->label = 1;
  middle->tips[1].area->label = 2;
  const std::string before = Dump();
  Run(3, [&] { Topology().RemoveEdge(*middle); });
  ASSERT_EQ(BoundedAreas(), 1);
  CMaAreaPool::Cursor c;
  for (maArea* x = c.First(doc->GetAreaPool()); x; x = c.Next())
    if (!x->container && x->start) {
      EXPECT_EQ(x->label, -1);
      EXPECT_DOUBLE_EQ(x->SignedArea(), 2.0);
    }
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(TopologyTest, RemovingABridgeSplitsOneLoopIntoTwo) {
  // A square with an inner square joined to it by one bridge edge.
  Edge(0, 0, 4, 0);
  Edge(4, 0, 4, 4);
  Edge(4, 4, 0, 4);
  Edge(0, 4, 0, 0);
  Edge(1, 1, 3, 1);
  Edge(3, 1, 3, 3);
  Edge(3, 3, 1, 3);
  Edge(1, 3, 1, 1);
  ASSERT_EQ(BoundedAreas(), 2);
  Edge(0, 0, 1, 1);  // the bridge: the ring between the squares becomes one loop
  maNode* corner = NodeAt(0, 0);
  maEdge* bridge = nullptr;
  ForEachRingTip(corner->FirstTip(), [&](maTip* t) {
    if (t->node == NodeAt(1, 1)) bridge = t->edge;
    return !bridge;
  });
  ASSERT_NE(bridge, nullptr);
  ASSERT_EQ(bridge->tips[0].area, bridge->tips[1].area);
  maArea* ring = bridge->tips[0].area;
  const std::string before = Dump();
  Run(3, [&] { Topology().RemoveEdge(*bridge); });
  // The ring area keeps the outer loop (it encloses the far node) and gets a hole record.
  EXPECT_TRUE(ring->IsOuter());
  EXPECT_DOUBLE_EQ(ring->SignedArea(), 16.0);
  ASSERT_NE(ring->next, nullptr);
  EXPECT_EQ(ring->next->container, ring);
  EXPECT_DOUBLE_EQ(ring->next->SignedArea(), -4.0);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(TopologyTest, RemovingAnIsolatedNodeTakesItsPointArea) {
  maNode* n = Node(0.5f, 0.5f);
  maArea* pa = n->PointArea();
  const std::string before = Dump();
  Run(3, [&] { Topology().RemoveIsolatedNode(*n); });
  EXPECT_EQ(Nodes(), 0);
  EXPECT_TRUE(doc->GetAreaPool().IsDead(pa));
  EXPECT_EQ(outer->next, nullptr);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(TopologyTest, DividingAnEdgeSplitsItsInnerNodesAtTheNode) {
  Edge(0, 0, 4, 0);
  maNode* a = NodeAt(0, 0);
  maEdge* e = a->FirstTip()->edge;
  e->innerQueue = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  e->innerCount = 3;
  e->flags |= kEdgeFixed;
  maEdge* e2 = nullptr;
  Run(3, [&] {
    auto topo = Topology();
    maNode* mid = topo.CreateNode({2, 0});
    e2 = topo.DivideEdge(*e, *mid);
  });
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(e->innerQueue.size(), 1u);
  EXPECT_EQ(e->innerCount, 1);
  ASSERT_EQ(e2->innerQueue.size(), 1u);
  EXPECT_FLOAT_EQ(e2->innerQueue[0].x, 3.0f);
  EXPECT_EQ(e->SecondNode(), e2->FirstNode());
  // The loop of the tree runs over both halves.
  int steps = 0;
  ForEachLoopTip(&e->tips[0], [&](maTip*) { return ++steps < 10; });
  EXPECT_EQ(steps, 4);
}


TEST_F(TopologyTest, LinkingIntoAMeshedAreaUnmeshesItFirstUnlessQuiet) {
  Edge(0, 0, 2, 0);
  Edge(2, 0, 2, 2);
  Edge(2, 2, 0, 2);
  Edge(0, 2, 0, 0);
  maArea* square = nullptr;
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
    if (!a->container && a->start) square = a;
  ASSERT_NE(square, nullptr);
  std::vector<maArea*> unmeshed;
  const ModelServices old = doc->GetServices();
  ModelServices services = old;
  services.unmeshAreas = [&](CModelDocImpl&, std::vector<maArea*>& list) {
    for (maArea* a : list) {
      unmeshed.push_back(a);
      a->SetFlags(a->flags & static_cast<std::uint16_t>(~kAreaMeshed));
    }
  };
  doc->SetServices(std::move(services));
  maNode* a = NodeAt(0, 0);
  maNode* b = NodeAt(2, 2);
  // A quiet link (the area cutter's) leaves the mesh alone.
  square->flags |= kAreaMeshed;
  Run(3, [&] {
    auto topo = Topology();
    maEdge* e = topo.AllocEdge();
    e->SetEnds(a, b, 0);
    e->flags &= static_cast<std::uint16_t>(~kEdgePending);
    topo.LinkEdge(*e, true);
  });
  EXPECT_TRUE(unmeshed.empty());
  doc->OnEditUndo();
  // A user's edge through the meshed area unmeshes it first.
  square->flags |= kAreaMeshed;
  Edge(0, 2, 2, 0);
  doc->SetServices(old);
  ASSERT_FALSE(unmeshed.empty());
  EXPECT_EQ(unmeshed.front(), square);
  EXPECT_EQ(BoundedAreas(), 2);
}

}  // namespace
