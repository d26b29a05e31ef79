#include "model/mesh/unmesh.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/edit/topology.h"
#include "model/records/area_cache.h"
#include "model/mesh/area_mesh.h"
#include "model/records/walks.h"
#include "model/services/model_builder.h"
#include "model/tests/area_mesh_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::MeshDocumentTest;

class UnmeshTest : public MeshDocumentTest {
protected:
  std::vector<maArea*> InnerLoops(maArea* a) {
    std::vector<maArea*> list;
    for (maArea* m = a->next; m && m != a && list.size() < 100; m = m->next) list.push_back(m);
    return list;
  }
  int LiveAreas() {
    int n = 0;
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next()) ++n;
    return n;
  }
  /// Fixes the inner nodes along the area's loops and counts them, as meshing does.
  void MarkMeshed(maArea* a, const std::vector<maTip*>& loops) {
    for (maTip* start : loops)
      ForEachLoopTip(start, [&](maTip* t) {
        if (!t->edge->IsFixed()) {
          t->edge->FixInnerNodes();
          doc->meshNodeCount += t->edge->innerCount;
        }
        if (!(t->Origin()->flags & kNodeMeshed)) {
          t->Origin()->flags |= kNodeMeshed;
          ++doc->meshNodeCount;
        }
        return true;
      });
    a->flags |= kAreaMeshed;
  }
};

TEST_F(UnmeshTest, UnmeshedLShapeIsAsBeforeMeshing) {
  Ring(LShape(0.25f));
  maArea* a = Link()[0];
  doc->spacingOutOfDate = false;
  const Image before = Take();
  Run(1, [&] { MeshAreaInDocument(*doc, a); });
  ASSERT_TRUE(a->IsMeshed());
  Run(2, [&] { UnmeshArea(*doc, a); });
  EXPECT_FALSE(a->IsMeshed());
  EXPECT_TRUE(a->cache->IsEmpty());
  EXPECT_EQ(a->flags & kAreaVisited, 0);
  EXPECT_EQ(doc->meshNodeCount, 0);
  EXPECT_TRUE(doc->spacingOutOfDate);
  EXPECT_EQ(view->Count(54, a), 1);
  ExpectSame(before, Take());

  // Undo brings the mesh back, freshly made.
  doc->OnEditUndo();
  EXPECT_TRUE(a->IsMeshed());
  EXPECT_GT(a->cache->interiorNodes.GetCount(), 0);
  EXPECT_EQ(MeasureAreaMesh(*a->cache).inverted, 0);
}

TEST_F(UnmeshTest, SharedEdgeKeepsItsInnerNodesWhileTheNeighbourStaysMeshed) {
  std::vector<maNode*> n = Nodes({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, 0.2f);
  Ring(n);
  maEdge* shared = NewEdge(n[1], n[4]);
  std::vector<maArea*> faces = Link();
  // The shared edge runs north: its first tip has the left square on its left.
  maArea* left = shared->tips[0].area;
  maArea* right = left == faces[0] ? faces[1] : faces[0];
  Run(1, [&] {
    MeshAreaInDocument(*doc, left);
    MeshAreaInDocument(*doc, right);
  });
  const int rightInterior = right->cache->interiorNodes.GetCount();
  Run(2, [&] { UnmeshArea(*doc, left); });

  EXPECT_FALSE(left->IsMeshed());
  EXPECT_TRUE(right->IsMeshed());
  EXPECT_TRUE(shared->IsFixed());
  EXPECT_EQ(shared->innerCount, 4);
  int fixed = 0;
  CMaTipEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) fixed += e->IsFixed();
  EXPECT_EQ(fixed, 4);  // the right square's edges
  EXPECT_TRUE(n[1]->flags & kNodeMeshed);
  EXPECT_TRUE(n[4]->flags & kNodeMeshed);
  EXPECT_FALSE(n[0]->flags & kNodeMeshed);
  EXPECT_FALSE(n[5]->flags & kNodeMeshed);
  EXPECT_EQ(doc->meshNodeCount, 4 + 4 * 4 + rightInterior);

  // Unmeshing around the shared edge takes the right square too.
  Run(3, [&] { UnmeshAroundEdge(*doc, shared); });
  EXPECT_FALSE(right->IsMeshed());
  EXPECT_FALSE(shared->IsFixed());
  EXPECT_EQ(doc->meshNodeCount, 0);
}

TEST_F(UnmeshTest, BridgeAndCutGoAndTheSplitEdgeIsWholeAgain) {
  std::vector<maNode*> outer = Nodes({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, 0.5f);
  std::vector<maNode*> hole = Nodes({{1, 1}, {1, 2}, {2, 2}, {2, 1}}, 0.5f);
  Ring(outer);
  Ring(hole);
  Link();
  maEdge* bottom = nullptr;
  {
    CMaTipEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next())
      if (e->FirstNode() == outer[0] && e->SecondNode() == outer[1]) bottom = e;
  }
  ASSERT_NE(bottom, nullptr);
  maArea* area = bottom->tips[0].area;
  ASSERT_EQ(InnerLoops(area).size(), 1u);
  maTip* holeStart = InnerLoops(area)[0]->StartTip();
  const Image before = Take();
  const int areasBefore = LiveAreas();

  // The mesher's state: the bottom edge split by a hidden node with a hidden cut to the hole,
  // a hidden bridge from the outer corner to the hole, the hole's tips in the area.
  maNode* h = NewNode(1.5f, 0);
  h->spacing = 0.5f;
  h->flags |= kFlagHidden;
  bottom->tips[0].node = h;
  maEdge* rest = NewEdge(h, outer[1]);
  maEdge* cut = NewEdge(h, hole[3]);
  maEdge* bridge = NewEdge(outer[0], hole[0]);
  cut->flags |= kFlagHidden;
  bridge->flags |= kFlagHidden;
  SortRings();
  rest->tips[0].area = area;
  rest->tips[1].area = bottom->tips[1].area;
  for (maEdge* e : {cut, bridge})
    for (maTip& t : e->tips) t.area = area;
  ForEachLoopTip(holeStart, [&](maTip* t) { return t->area = area, true; });
  Run(1, [&] { MarkMeshed(area, {area->StartTip()}); });
  ASSERT_GT(doc->meshNodeCount, 0);

  Run(2, [&] { UnmeshArea(*doc, area); });
  EXPECT_FALSE(area->IsMeshed());
  EXPECT_TRUE(doc->GetEdgePool().IsDead(rest));
  EXPECT_TRUE(doc->GetEdgePool().IsDead(cut));
  EXPECT_TRUE(doc->GetEdgePool().IsDead(bridge));
  EXPECT_TRUE(doc->GetNodePool().IsDead(h));
  EXPECT_EQ(bottom->SecondNode(), outer[1]);
  EXPECT_EQ(doc->meshNodeCount, 0);
  ExpectSame(before, Take());

  // The hole is again an inner loop record of its own, with the hole's tips.
  const std::vector<maArea*> loops = InnerLoops(area);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0]->container, area);
  EXPECT_FALSE(loops[0]->flags & kAreaNoInterior);
  EXPECT_LT(loops[0]->SignedArea(), 0);
  ForEachLoopTip(loops[0]->StartTip(), [&](maTip* t) {
    EXPECT_EQ(t->area, loops[0]);
    return true;
  });
  ForEachLoopTip(area->StartTip(), [&](maTip* t) {
    EXPECT_EQ(t->area, area);
    return true;
  });
  EXPECT_GT(area->SignedArea(), 0);
  EXPECT_EQ(LiveAreas(), areasBefore);

  // Undo puts the mesher's state back.
  doc->OnEditUndo();
  EXPECT_FALSE(doc->GetEdgePool().IsDead(bridge));
  EXPECT_EQ(bottom->SecondNode(), h);
  EXPECT_TRUE(area->IsMeshed());
}

TEST_F(UnmeshTest, IsolatedNodeAndTreeGetLoopRecords) {
  Ring(Nodes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1));
  std::vector<maNode*> inner = Nodes({{1, 1}, {2, 2}, {3, 1}}, 1);
  maEdge* twig = NewEdge(inner[0], inner[1]);
  maArea* area = Link()[0];
  std::vector<maArea*> loops = InnerLoops(area);
  ASSERT_EQ(loops.size(), 1u);  // the twig's loop
  maArea* point = doc->GetAreaPool().Alloc();
  point->start = inner[2];
  point->flags |= kAreaPoint | kAreaNoInterior;
  inner[2]->first = point;
  inner[2]->flags |= kNodeIsolated;
  area->InsertBefore(point);
  // Meshed: pieces would own the twig's sides; here the area itself does.
  for (maTip& t : twig->tips) t.area = area;
  Run(1, [&] { MarkMeshed(area, {area->StartTip()}); });

  Run(2, [&] { UnmeshAroundNode(*doc, inner[2]); });
  EXPECT_FALSE(area->IsMeshed());
  loops = InnerLoops(area);
  ASSERT_EQ(loops.size(), 2u);
  maArea* newPoint = inner[2]->PointArea();
  ASSERT_TRUE(inner[2]->flags & kNodeIsolated);
  EXPECT_TRUE(newPoint->flags & kAreaPoint);
  EXPECT_EQ(newPoint->container, area);
  EXPECT_EQ(newPoint->start, inner[2]);
  maArea* tree = twig->tips[0].area;
  EXPECT_EQ(twig->tips[1].area, tree);
  EXPECT_NE(tree, area);
  EXPECT_TRUE(tree->flags & kAreaNoInterior);
  EXPECT_EQ(tree->container, area);
  EXPECT_TRUE(std::set<maArea*>(loops.begin(), loops.end()) == (std::set<maArea*>{newPoint, tree}));
}

TEST_F(UnmeshTest, EditingPrimitivesUnmeshThroughTheInstalledRoutine) {
  Ring(LShape(0.5f));
  maArea* a = Link()[0];
  Run(1, [&] { MeshAreaInDocument(*doc, a); });
  ModelTopology topology(*doc);
  Run(2, [&] { topology.UnmeshArea(a); });
  EXPECT_FALSE(a->IsMeshed());
  EXPECT_EQ(doc->meshNodeCount, 0);
}

TEST_F(UnmeshTest, NothingToDoForAnUnmeshedArea) {
  Ring(LShape(0.25f));
  maArea* a = Link()[0];
  const Image before = Take();
  Run(1, [&] { UnmeshArea(*doc, a); });
  std::vector<maArea*> empty;
  Run(2, [&] { UnmeshAndRebuild(*doc, empty); });
  ExpectSame(before, Take());
  EXPECT_EQ(view->Count(54, a), 0);
}

// The cuts of a meshed area end on its boundary edges, at hidden nodes. When the edges are
// made whole again, the records of the unmeshed areas on their other side keep starting on
// their own loops: the unbounded outside, whose loop is an inner one, gets no start, and the
// area around an island keeps its start on its outer loop, not on the island's outline.
TEST(UnmeshNeighboursTest, AreasBeyondTheSplitEdgesKeepTheirOwnStarts) {
  struct Case {
    const char* name;
    bool island;  // a labelled square inside an unlabelled one, else a labelled square alone
  };
  for (const Case& c : {Case{"square", false}, Case{"island", true}}) {
    SCOPED_TRACE(c.name);
    ModelBuilder m;
    CModelDocImpl& doc = m.Document();
    m.AddRectangle(0, 0, 4, 4, 0.1f);
    if (c.island) m.AddRectangle(1.5f, 1.5f, 2.5f, 2.5f, 0.05f);
    ASSERT_EQ(m.LabelAreaAt(c.island ? ModelBuilder::Point{2, 2} : ModelBuilder::Point{0.5f, 0.5f}, "Iron"), "");
    struct Record {
      maArea* area;
      maTip* start;
    };
    std::vector<Record> unmeshed;  // the records that meshing leaves alone
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (a->label < 0 && !a->IsPoint()) unmeshed.push_back({a, a->StartTip()});
    ASSERT_EQ(m.Mesh(), "");
    int split = 0;  // visible edges that end at a hidden node
    CMaTipEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      split += !e->IsHidden() && (e->FirstNode()->IsHidden() || e->SecondNode()->IsHidden());
    ASSERT_GT(split, 0);

    std::vector<maArea*> list;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (a->IsMeshed() && a->IsOuter()) list.push_back(a);
    doc.DoOperation(std::make_unique<RemoveMeshOperation>(), AutomationContext());
    UnmeshAndRebuild(doc, list);
    doc.EndOperation();
    for (const Record& r : unmeshed) {
      if (!r.start) {
        EXPECT_EQ(r.area->start, nullptr);
        continue;
      }
      ASSERT_NE(r.area->StartTip(), nullptr);
      EXPECT_EQ(r.area->StartTip()->area, r.area);
    }
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (a->start && !a->IsPoint()) {
        EXPECT_EQ(a->StartTip()->area, a);
      }
  }
}

}  // namespace
