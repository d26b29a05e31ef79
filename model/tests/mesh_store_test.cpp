#include <gtest/gtest.h>

#include <vector>

#include "model/records/area_cache.h"
#include "model/records/model_records.h"
#include "model/tests/records_fixture.h"

namespace ModelSpace {
namespace {

using testing::ModelBuilder;
using testing::UnitSquare;

TEST(MeshStore, BuildBoundaryOncePerLoop) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  maAreaCache store;
  ASSERT_TRUE(store.BuildBoundary(square.inside->StartTip()));
  ASSERT_EQ(store.BoundaryNodeCount(), 4);  // no inner mesh nodes: one node per tip
  EXPECT_EQ(store.BoundaryNode(1)->x, 1);
  EXPECT_EQ(store.BoundaryNode(1)->y, 0);
  EXPECT_EQ(store.BoundaryNode(1)->tag, 0);
  EXPECT_FALSE(store.BuildBoundary(square.inside->StartTip()));
  EXPECT_EQ(store.BoundaryNodeCount(), 4);
  EXPECT_EQ(store.BoundaryNode(4), nullptr);
  EXPECT_EQ(store.BoundaryNode(-1), nullptr);
}

TEST(MeshStore, InnerPointsRunFromOriginToTarget) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare(), {}, 0.5f);  // one inner node per side
  square.edges[2]->flags |= kEdgeFixed;              // the top side holds two stored nodes
  square.edges[2]->innerQueue = {{0.75f, 1, 0}, {0.25f, 1, 0}};
  maAreaCache store;
  store.BuildBoundary(square.inside->StartTip());
  ASSERT_EQ(store.BoundaryNodeCount(), 9);
  EXPECT_EQ(store.BoundaryNode(1)->x, 0.5f);  // middle of the bottom side
  EXPECT_EQ(store.BoundaryNode(5)->x, 0.75f);
  EXPECT_EQ(store.BoundaryNode(6)->x, 0.25f);

  // The clockwise loop walks the second tips: the inner points in reverse order.
  maAreaCache outside;
  outside.BuildBoundary(square.outside->StartTip());
  ASSERT_EQ(outside.BoundaryNodeCount(), 9);
  std::vector<float> xs;
  for (int k = 0; k < 9; ++k) xs.push_back(outside.BoundaryNode(k)->x);
  // From (1, 0) back along the bottom, then up the left side, then the top from left to right.
  EXPECT_EQ(xs[0], 1);
  EXPECT_EQ(xs[1], 0.5f);
  EXPECT_EQ(xs[2], 0);
  EXPECT_EQ(outside.BoundaryNode(4)->y, 1);
  EXPECT_EQ(xs[5], 0.25f);
  EXPECT_EQ(xs[6], 0.75f);
}

TEST(MeshStore, LinkedBoundaryRings) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare(), {}, 0.5f);
  maAreaCache store;
  store.BuildBoundary(square.inside->StartTip());
  store.LinkBoundary();
  store.AttachBoundaryTips();
  const int n = store.BoundaryNodeCount();
  ASSERT_EQ(n, 8);
  ASSERT_EQ(store.edges.GetCount(), n);
  for (int k = 0; k < n; ++k) {
    miNode* node = store.BoundaryNode(k);
    miTip* first = node->tip;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->head, store.BoundaryNode((k + n - 1) % n));  // towards the previous node
    EXPECT_EQ(first->Origin(), node);
    miTip* second = first->next;
    EXPECT_EQ(second->head, store.BoundaryNode((k + 1) % n));
    EXPECT_EQ(second->next, first);  // exactly two halves
    EXPECT_EQ(store.BoundaryEdge(k)->tips[0].head, store.BoundaryNode((k + 1) % n));
    EXPECT_EQ(store.BoundaryEdge(k)->tips[1].head, node);
  }
  EXPECT_EQ(store.edges.TipIndexOf(&store.BoundaryEdge(3)->tips[1]), 7);
  EXPECT_EQ(store.edges.TipAt(7)->Twin(), &store.BoundaryEdge(3)->tips[0]);

  store.LinkBoundary();  // the boundary edges exist already: nothing is added
  EXPECT_EQ(store.edges.GetCount(), n);
}

TEST(MeshStore, ReservationAndWalksIgnoreTagValues) {
  maAreaCache store;
  store.storedEdgeCount = 5;
  store.storedInteriorCount = 3;
  store.ReserveEdges();
  store.ReserveInteriorNodes();
  EXPECT_EQ(store.edges.GetCount(), 5);
  EXPECT_EQ(store.interiorNodes.GetCount(), 3);
  store.interiorNodes.GetAt(1)->tag = 7;  // odd: bit 0 set
  store.edges.GetAt(2)->tips[0].index = 3;
  int visited = 0;
  miNodePool::Cursor cursor;
  for (miNode* n = cursor.First(store.interiorNodes); n; n = cursor.Next()) ++visited;
  EXPECT_EQ(visited, 3);
  int edges = 0;
  miEdgePool::Cursor edgeCursor;
  for (miEdge* e = edgeCursor.First(store.edges); e; e = edgeCursor.Next()) ++edges;
  EXPECT_EQ(edges, 5);
  store.Clear(false);
  EXPECT_TRUE(store.IsEmpty());
  EXPECT_GT(store.edges.GetBlockCount(), 0);  // blocks kept for reuse
}

TEST(MeshStore, NumberBoundaryForExport) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare(), {}, 0.5f);
  // The numbering tables address nodes and edges by their pool ordinals.
  MemPoolT<maNode> nodePool;
  TipPoolT<maTip, MemPoolC<maEdge>> edgePool;
  std::vector<maNode*> nodes;
  for (maNode* n : square.nodes) {
    maNode* copy = nodePool.Alloc();
    *copy = *n;
    nodes.push_back(copy);
  }
  std::vector<maEdge*> edges;
  for (std::size_t i = 0; i < square.edges.size(); ++i) edges.push_back(edgePool.New());
  for (std::size_t i = 0; i < 4; ++i) {
    edges[i]->tips[1].node = nodes[i];
    edges[i]->tips[0].node = nodes[(i + 1) % 4];
  }
  for (std::size_t i = 0; i < 4; ++i) {
    edges[i]->tips[0].next = &edges[(i + 3) % 4]->tips[1];
    edges[(i + 3) % 4]->tips[1].next = &edges[i]->tips[0];
  }
  maAreaCache store;
  store.BuildBoundary(&edges[0]->tips[0]);
  store.LinkBoundary();
  const int nodeNumbers[] = {10, 20, 30, 40};
  const int sideBases[] = {100, -900, 200, 0, -300, 0, 400, 0};  // by edge x 2 + tip
  BoundaryExportNumbering numbering{&nodePool, &edgePool, nodeNumbers, sideBases};
  store.NumberBoundaryForExport(&edges[0]->tips[0], numbering);
  const int expected[] = {10, 100, 20, 200, 30, 300, 40, 400};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(store.BoundaryNode(k)->tag, expected[k]) << k;
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(store.BoundaryEdge(k)->tips[0].index & 2, 0);
    EXPECT_EQ(store.BoundaryEdge(k)->tips[1].index & 2, 2);
    EXPECT_EQ(store.BoundaryEdge(k)->tips[1].Twin(), &store.BoundaryEdge(k)->tips[0]);  // bit 1 ignored
  }
  const BoundaryExportNumbering empty{};
  store.NumberBoundaryForExport(&edges[0]->tips[0], empty);  // out of range tables: tags 0
  EXPECT_EQ(store.BoundaryNode(0)->tag, 0);
}

TEST(MeshStore, NumberBoundaryForExportRunsInnerNodesBackwardsOnReversedTips) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare(), {}, 0.3f);
  // The numbering tables address nodes and edges by their pool ordinals.
  MemPoolT<maNode> nodePool;
  TipPoolT<maTip, MemPoolC<maEdge>> edgePool;
  std::vector<maNode*> nodes;
  for (maNode* n : square.nodes) {
    maNode* copy = nodePool.Alloc();
    *copy = *n;
    nodes.push_back(copy);
  }
  std::vector<maEdge*> edges;
  for (std::size_t i = 0; i < square.edges.size(); ++i) edges.push_back(edgePool.New());
  for (std::size_t i = 0; i < 4; ++i) {
    edges[i]->tips[1].node = nodes[i];
    edges[i]->tips[0].node = nodes[(i + 1) % 4];
  }
  for (std::size_t i = 0; i < 4; ++i) {
    edges[i]->tips[0].next = &edges[(i + 3) % 4]->tips[1];
    edges[(i + 3) % 4]->tips[1].next = &edges[i]->tips[0];
  }
  // Walked the other way round, every tip runs its edge's inner nodes backwards: its base is
  // minus the last inner number, and the numbers fall from it.
  const int inner = edges[0]->CountInnerNodes();
  ASSERT_GE(inner, 2);
  maAreaCache store;
  store.BuildBoundary(&edges[0]->tips[1]);
  store.LinkBoundary();
  const int nodeNumbers[] = {10, 20, 30, 40};
  std::vector<int> sideBases(8, 0);
  sideBases[1] = 1 - (100 + inner);  // edge 0's inner nodes are 100 .. 100 + inner - 1
  BoundaryExportNumbering numbering{&nodePool, &edgePool, nodeNumbers, sideBases};
  store.NumberBoundaryForExport(&edges[0]->tips[1], numbering);
  EXPECT_EQ(store.BoundaryNode(0)->tag, 20);  // the walk leaves edge 0's second node first
  for (int j = 0; j < inner; ++j) EXPECT_EQ(store.BoundaryNode(1 + j)->tag, 100 + inner - 1 - j) << j;
}

}  // namespace
}  // namespace ModelSpace
