/*
 * Checks the counts, areas and common values that ComputeModelStatistics gathers from a document.
 * Each test builds loops with the fixture, sets flags, labels or selection directly on the
 * records, and then computes afresh. The common values use negative codes when there is no single
 * answer, and the tests fix which code stands for which case.
 */
#include "model/edit/closure_marks.h"
#include "model/edit/selection_ops.h"
#include "model/edit/statistics_model.h"
#include "model/records/area_cache.h"
#include "model/tests/selection_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::EditTest;

class StatisticsTest : public EditTest {
protected:
  ModelStatistics Compute() {
    ModelStatistics s;
    return ComputeModelStatistics(*doc, s, viewContext);
  }
};

TEST_F(StatisticsTest, EmptyModelCountsNothing) {
  const ModelStatistics s = Compute();
  EXPECT_EQ(s.areas.count + s.areas.labelled + s.areas.meshNodes + s.areas.meshed, 0);
  EXPECT_EQ(s.areas.area, 0);
  EXPECT_EQ(s.edges.count + s.nodes.count + s.selectedNodes.count, 0);
  // -3 means there was nothing to compare, as distinct from -1 for records that are all unlabelled
  // and -2 for records that differ.
  EXPECT_EQ(s.ownSpacingState, -3);
  EXPECT_EQ(s.areaLabel, -3);
  EXPECT_EQ(s.edgeLabel, -3);
  EXPECT_EQ(s.nodeLabel, -3);
  EXPECT_EQ(GetModelStatistic(*doc, 1, viewContext), 0);
}

TEST_F(StatisticsTest, CommonEdgeLabel) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  SetEdgeSelected(*doc, sq.edges[0], true, viewContext);
  SetEdgeSelected(*doc, sq.edges[1], true, viewContext);
  struct Case {
    std::int16_t a, b;
    std::int32_t common;
  } cases[] = {{3, 5, -2}, {3, -1, -2}, {-1, -1, -1}, {4, 4, 4}};
  // An unlabelled edge takes part in the comparison: {3, -1} gives -2, not 3, though only one edge
  // counts as labelled.
  for (const Case& c : cases) {
    sq.edges[0]->label = c.a;
    sq.edges[1]->label = c.b;
    const ModelStatistics s = Compute();
    EXPECT_EQ(s.edgeLabel, c.common) << c.a << " " << c.b;
    EXPECT_EQ(s.selectedEdges.count, 2);
    EXPECT_EQ(s.edges.count, 4);
    EXPECT_EQ(s.selectedEdges.labelled, (c.a != -1) + (c.b != -1));
  }
}

TEST_F(StatisticsTest, AreaOfAnOuterLoopWithAHole) {
  Loop outer = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Loop hole = Polygon({{4, 4}, {6, 4}, {6, 6}, {4, 6}}, outer.inside);
  // 0 is a real label, since only -1 means unlabelled; this area is the one counted as labelled
  // below.
  outer.inside->label = 0;
  SetAreaSelected(*doc, outer.inside, true, viewContext);
  const ModelStatistics s = Compute();
  EXPECT_EQ(s.areas.count, 2);  // the outer square and the hole's own area
  EXPECT_EQ(s.areas.labelled, 1);
  EXPECT_NEAR(s.areas.area, 100.0, 1e-9);                 // 100 + 4 - 4
  // The hole's loop runs the other way round and counts as -4, so the selected area is 100 - 4.
  // The square inside the hole is a separate area and is not selected.
  EXPECT_NEAR(s.selectedAreas.area, 96.0, 1e-9);          // the outer loop and the hole's loop
  EXPECT_EQ(s.selectedAreas.count, 1);
  EXPECT_EQ(s.areaLabel, 0);
  EXPECT_EQ(s.nodes.count, 8);
  EXPECT_EQ(s.selectedNodes.count, 0);
  (void)hole;
}

TEST_F(StatisticsTest, MeshNodesOfAMeshedModel) {
  Loop left = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  Loop right = Polygon({{3, 0}, {4, 0}, {4, 1}, {3, 1}});
  for (int i = 0; i < 5; ++i) left.inside->cache->interiorNodes.Alloc();
  for (int i = 0; i < 2; ++i) right.inside->cache->interiorNodes.Alloc();
  left.inside->flags |= kAreaMeshed;
  right.inside->flags |= kAreaMeshed;
  left.edges[0]->flags |= kEdgeFixed;
  // Only the queue is filled and innerCount is left alone, so the 3 nodes expected for this edge
  // come from the queue's length.
  left.edges[0]->innerQueue.resize(3);
  right.edges[2]->flags |= kEdgeFixed | kFlagHidden;  // hidden edges count too
  right.edges[2]->innerQueue.resize(4);
  for (maNode* n : left.nodes) n->flags |= kNodeMeshed;
  for (maNode* n : right.nodes) n->flags |= kNodeMeshed;
  SetAreaSelected(*doc, left.inside, true, viewContext);
  const ModelStatistics s = Compute();
  EXPECT_EQ(s.areas.meshNodes, 5 + 2 + 3 + 4 + 8);
  // Left area only: 5 interior nodes, 3 inside its fixed edge and its 4 corners, 12 in all.
  EXPECT_EQ(s.selectedAreas.meshNodes, 5 + 3 + 4);
  EXPECT_EQ(s.areas.meshed, 2);
  EXPECT_EQ(GetModelStatistic(*doc, 0, viewContext), s.areas.meshNodes);
  EXPECT_EQ(GetModelStatistic(*doc, 1, viewContext), s.selectedAreas.meshNodes);
  EXPECT_EQ(GetModelStatistic(*doc, 2, viewContext), 0);
  EXPECT_EQ(s.edges.count, 7);  // the hidden one is not a visible edge
}

TEST_F(StatisticsTest, CommonSpacingOfTheMarkedNodes) {
  Loop sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  sq.nodes[0]->spacing = 0.1f;
  sq.nodes[1]->spacing = 0.1f;
  sq.nodes[0]->flags |= kNodeOwnSpacing;
  sq.nodes[1]->flags |= kNodeOwnSpacing;
  SetEdgeSelected(*doc, sq.edges[0], true, viewContext);
  // The spacing is taken from marked nodes, not from the selection itself, so the selected edge's
  // two ends must be marked before computing.
  MarkNodesForProcessing(*doc, viewContext, true);
  ModelStatistics s = Compute();
  EXPECT_FLOAT_EQ(s.spacing, 0.1f);
  EXPECT_EQ(s.ownSpacingState, 1);
  EXPECT_EQ(s.nodes.ownSpacing, 2);
  sq.nodes[1]->flags &= static_cast<std::uint16_t>(~kNodeOwnSpacing);
  sq.nodes[1]->spacing = 0.2f;
  s = Compute();
  // With 0.1 and 0.2 there is no common spacing, which reads as -1, and one own-spacing flag of
  // two reads as -2.
  EXPECT_FLOAT_EQ(s.spacing, -1.0f);
  EXPECT_EQ(s.ownSpacingState, -2);
  doc->ClearMarks();
  // The edge is still selected here, but without marks there are no nodes to compare.
  EXPECT_EQ(Compute().ownSpacingState, -3);
}

}  // namespace
