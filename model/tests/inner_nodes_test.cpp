/*
 * Checks how many inner nodes an edge gets from the spacings at its ends, where they lie, and how
 * the edge's queue stores them. The tests count first and pass that count to the generating call,
 * since the positions depend on the number of steps. On a free edge the queue holds control points
 * that split it into stretches; on a fixed edge it holds the inner nodes themselves. Later tests
 * cover splitting and loading such queues, the step arithmetic, and mesh points that run on across
 * a hidden node.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/records/model_records.h"
#include "model/tests/records_fixture.h"

namespace ModelSpace {
namespace {

using testing::ModelBuilder;
constexpr double kPi = std::numbers::pi;

// The count has to come from the same edge state as the points. A count of -1, for an undefined
// spacing, is not meant to reach this helper; its callers use edges with both spacings set.
std::vector<V2D<float>> Generated(const maEdge& e) {
  std::vector<V2D<float>> points;
  e.GenerateInnerNodes(&points, e.CountInnerNodes(), kNoSpacing, kNoSpacing);
  return points;
}

TEST(InnerNodes, EqualSpacingsGiveEqualSteps) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 1));
  // Length 10 at spacing 1 makes 10 steps and so 9 nodes between the ends.
  EXPECT_EQ(e->CountInnerNodes(), 9);
  const std::vector<V2D<float>> points = Generated(*e);
  ASSERT_EQ(points.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(points[k].x, k + 1, 1e-5);
    EXPECT_EQ(points[k].y, 0);
  }
}

TEST(InnerNodes, GrowingSpacingsGiveGeometricSteps) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 2));
  EXPECT_EQ(e->CountInnerNodes(), 6);
  std::vector<V2D<float>> points = Generated(*e);
  ASSERT_EQ(points.size(), 6u);
  // The ends are not among the generated points; adding them lets the first and last of the 7
  // steps be measured too.
  points.insert(points.begin(), V2D<float>{0, 0});
  points.push_back({10, 0});
  // The spacing doubles over 7 steps, so each step is 2^(1/7), about 1.104, times the one before.
  // The first step is then about 1.041, and the seven add up to 10.
  const double g = std::pow(2.0, 1.0 / 7);
  double total = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const double step = points[k].x - points[k - 1].x;
    total += step;
    // The first step has no predecessor to be compared with.
    if (k > 1) {
      EXPECT_NEAR(step / (points[k - 1].x - points[k - 2].x), g, 1e-4);
    }
  }
  EXPECT_NEAR(total, 10, 1e-5);

  InnerNodeQueue withSpacing;
  e->GenerateInnerNodes(&withSpacing, 6, kNoSpacing, kNoSpacing);
  ASSERT_EQ(withSpacing.size(), 6u);
  // The stored spacing is the value interpolated at the node, not the length of the step: about
  // 1.104 at the first node, while the step to it is 1.041. The sixth has about 1.811.
  EXPECT_NEAR(withSpacing[0].spacing, g, 1e-5);  // sP g^1
  EXPECT_NEAR(withSpacing[5].spacing, std::pow(g, 6), 1e-5);
}

TEST(InnerNodes, CountsAtTheEdgesOfTheRule) {
  ModelBuilder m;
  struct Case {
    float s, e;
    double angle;
    int count;
  } cases[] = {
      {25, 25, 0, 0},       // spacing beyond twice the length
      {25, 25, kPi / 2, 1},  // an arc of 90 degrees still gets a node
      {25, 25, kPi / 3, 0},
      {0.5f, 0.5f, 0, 19},
      {0, 1, 0, -1},  // undefined spacing at S
      {1, 0, 0, -1},
  };
  // An undefined end spacing gives -1, which callers can tell from a valid count of 0. The 90
  // degree arc is about 11.1 long, so 25 exceeds twice its length as well, yet it still gets its
  // one node.
  for (const Case& c : cases) {
    maEdge* e = m.Edge(m.Node(0, 0, c.s), m.Node(10, 0, c.e), c.angle);
    EXPECT_EQ(e->CountInnerNodes(), c.count) << c.s << " " << c.e << " " << c.angle;
  }
  maEdge* e = m.Edge(m.Node(0, 0, 0), m.Node(10, 0, 1));
  EXPECT_EQ(e->CountInnerNodes(1), 9);  // the default replaces the unset spacing
  // Here an unset spacing gives 0, not the -1 that CountInnerNodes reports.
  EXPECT_EQ(e->NodesBetween({0, 0}, 0, {10, 0}, 1), 0);
  EXPECT_EQ(e->NodesBetween({3, 0}, 1, {3, 0}, 1), 0);  // empty segment
  // 10 / 1e-30 is about 1e31 steps, far beyond an int, so the count stops at 1073741823.
  EXPECT_EQ(e->NodesBetween({0, 0}, 1e-30f, {10, 0}, 1e-30f), (1 << 30) - 1);  // bounded, defined
}

TEST(InnerNodes, ControlPointsSplitTheEdge) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 1));
  e->innerQueue.push_back({4, 0, 0.5f});
  // 0..4 at 1 -> 0.5: 5 nodes; the control point; 4..10 at 0.5 -> 1: 7 nodes.
  const int first = e->NodesBetween({0, 0}, 1, {4, 0}, 0.5f);
  const int second = e->NodesBetween({4, 0}, 0.5f, {10, 0}, 1);
  // The control point is an inner node itself: 5 + 1 + 7 = 13.
  EXPECT_EQ(e->CountInnerNodes(), first + 1 + second);
  const std::vector<V2D<float>> points = Generated(*e);
  ASSERT_EQ(static_cast<int>(points.size()), first + 1 + second);
  // It follows the first stretch's nodes directly and keeps its exact position. Strictly rising x
  // below also shows that no point is repeated where the stretches meet.
  EXPECT_EQ(points[static_cast<std::size_t>(first)], (V2D<float>{4, 0}));
  for (std::size_t k = 1; k < points.size(); ++k) EXPECT_GT(points[k].x, points[k - 1].x);
}

TEST(InnerNodes, FixedEdgesKeepTheirQueue) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 1));
  // Fixing turns the 9 computed nodes into queue entries, so entry 4 is the one at x = 5.
  e->FixInnerNodes();
  EXPECT_TRUE(e->IsFixed());
  EXPECT_EQ(e->innerCount, 9);
  ASSERT_EQ(e->innerQueue.size(), 9u);
  EXPECT_NEAR(e->innerQueue[4].x, 5, 1e-5);
  e->FirstNode()->spacing = 0.1f;  // spacings no longer matter
  EXPECT_EQ(e->CountInnerNodes(), 9);
  EXPECT_EQ(Generated(*e).size(), 9u);

  maEdge* undefined = m.Edge(m.Node(0, 0, 0), m.Node(10, 0, 1));
  undefined->innerQueue.push_back({5, 0, 1});
  // With no spacing at one end nothing can be generated. The edge still becomes fixed, with count
  // 0 instead of -1, and the old control point is dropped.
  undefined->FixInnerNodes();
  EXPECT_TRUE(undefined->IsFixed());
  EXPECT_EQ(undefined->innerCount, 0);
  EXPECT_TRUE(undefined->innerQueue.empty());
}

TEST(InnerNodes, QueueSplitting) {
  ModelBuilder m;
  maEdge* source = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 1));
  source->FixInnerNodes();
  maEdge* tail = m.Edge(m.Node(3, 0), m.Node(10, 0));
  // Finds the entry at the given position, returns its index and takes only what follows. The
  // entry at x = 3 is where the edge is divided, so neither half keeps it: 2 + 1 + 6 = 9. The
  // position is read from the queue itself because the match is exact.
  const std::size_t at = tail->TakeQueueTail(*source, source->innerQueue[2].Pos());
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(tail->innerCount, 6);
  ASSERT_EQ(tail->innerQueue.size(), 6u);
  EXPECT_NEAR(tail->innerQueue[0].x, 4, 1e-5);
  // Comes after the tail was taken, since it discards those entries from the source.
  source->TruncateQueueAt(at);
  EXPECT_EQ(source->innerCount, 2);
  EXPECT_EQ(source->innerQueue.size(), 2u);
  source->TruncateQueueAt(5);  // beyond the end: unchanged
  EXPECT_EQ(source->innerQueue.size(), 2u);
  source->TruncateQueueAt(0);
  EXPECT_EQ(source->innerCount, 0);
  EXPECT_TRUE(source->innerQueue.empty());

  // Source and target are the same edge here. 4.5 lies between the entries 4 and 5, so the result
  // is the old size, 6, which is no valid index.
  EXPECT_EQ(tail->TakeQueueTail(*tail, {4.5f, 0}), 6u);  // no exact match: emptied
  EXPECT_EQ(tail->innerCount, 0);
  EXPECT_TRUE(tail->innerQueue.empty());
  maEdge* last = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 1));
  last->FixInnerNodes();
  maEdge* piece = m.Edge(m.Node(0, 0), m.Node(1, 0));
  piece->TakeQueueTail(*last, last->innerQueue.back().Pos());  // the last entry: nothing after
  EXPECT_TRUE(piece->innerQueue.empty());
}

TEST(InnerNodes, LoadedQueuesAgreeWithTheirCount) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0), m.Node(1, 0));
  // Stands for a count just read from a file: the queue is sized to 3 entries, ready to be filled,
  // and the edge becomes fixed.
  e->innerCount = 3;
  EXPECT_TRUE(e->PrepareLoadedQueue());
  EXPECT_TRUE(e->IsFixed());
  EXPECT_EQ(e->innerQueue.size(), 3u);
  e->innerCount = -1;
  // A negative count means a free edge. The three entries and the fixed flag of the call before
  // must both go.
  e->PrepareLoadedQueue();
  EXPECT_FALSE(e->IsFixed());
  EXPECT_EQ(e->innerCount, 0);
  EXPECT_TRUE(e->innerQueue.empty());
  e->innerCount = 2000000000;  // more than the rest of the file can hold
  // The limit is checked before the queue grows, so a huge count allocates nothing. The edge stays
  // fixed but empty, and count and queue still agree.
  EXPECT_FALSE(e->PrepareLoadedQueue(100));
  EXPECT_TRUE(e->IsFixed());
  EXPECT_EQ(e->innerCount, 0);
  EXPECT_TRUE(e->innerQueue.empty());
}

TEST(InnerNodes, TargetFormsAgreeAndArcNodesLieOnTheCircle) {
  ModelBuilder m;
  // Half a turn counter-clockwise from (1, 0) to (-1, 0) is the upper half of the unit circle
  // around the origin.
  maEdge* arc = m.Edge(m.Node(1, 0, 0.1f), m.Node(-1, 0, 0.3f), kPi);
  const int n = arc->CountInnerNodes();
  ASSERT_GT(n, 3);
  std::vector<V2D<float>> list;
  PointPool points;
  InnerNodePool entries;
  InnerNodeQueue queue;
  arc->GenerateInnerNodes(&list, n, kNoSpacing, kNoSpacing);
  arc->GenerateInnerNodes(&points, n, kNoSpacing, kNoSpacing);
  arc->GenerateInnerNodes(&queue, n, kNoSpacing, kNoSpacing);
  arc->InnerNodesToPool(entries);
  // Had the second call appended, the pool would hold 2n entries.
  arc->InnerNodesToPool(entries);  // emptied first
  ASSERT_EQ(static_cast<int>(list.size()), n);
  EXPECT_EQ(points.GetCount(), n);
  EXPECT_EQ(entries.GetCount(), n);
  for (int k = 0; k < n; ++k) {
    // Compared exactly, without a tolerance: each target form has to receive the very same values.
    EXPECT_EQ(list[k], *points.GetAt(k));
    EXPECT_EQ(list[k].x, entries.GetAt(k)->x);
    EXPECT_EQ(queue[k].y, entries.GetAt(k)->y);
    EXPECT_NEAR(std::hypot(list[k].x, list[k].y), 1, 1e-5);
    if (k > 0) {
      // Along the upper half the angle rises from 0 to pi without a jump, so this checks the order
      // from first to last node.
      EXPECT_GT(std::atan2(list[k].y, list[k].x), std::atan2(list[k - 1].y, list[k - 1].x));
    }
  }
  // Only has to return; with no target there is nothing to compare.
  arc->GenerateInnerNodes(static_cast<PointPool*>(nullptr), n, kNoSpacing, kNoSpacing);
}

TEST(InnerNodes, StepParametersAndInterpolatedSpacing) {
  // Takes the ratio of end to start spacing and the number of steps; first is a fraction of the
  // length. At ratio 1 the geometric formula would be 0 / 0, so equal steps need their own case: 1
  // / 4.
  const StepFactors even = StepParameters(1, 4);
  EXPECT_DOUBLE_EQ(even.first, 0.25);
  EXPECT_DOUBLE_EQ(even.growth, 1);
  const StepFactors grow = StepParameters(8, 3);
  EXPECT_NEAR(grow.growth, 2, 1e-12);
  EXPECT_NEAR(grow.first, 1.0 / 7, 1e-12);  // 1 + 2 + 4 = 7 parts

  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0, 1), m.Node(10, 0, 3));
  EXPECT_FLOAT_EQ(e->InterpolateSpacing({0, 0}), 1);
  // Linear along the edge: halfway between 1 and 3 is 2.
  EXPECT_FLOAT_EQ(e->InterpolateSpacing({5, 0}), 2);
  EXPECT_FLOAT_EQ(e->InterpolateSpacing({10, 0}), 3);
  // Both ends coincide, so there is no length to divide by; the mean (1 + 3) / 2 is used.
  maEdge* point = m.Edge(m.Node(1, 1, 1), m.Node(1, 1, 3));
  EXPECT_FLOAT_EQ(point->InterpolateSpacing({1, 1}), 2);  // degenerate: defined, not NaN
}

TEST(InnerNodes, MeshPointsContinueOverHiddenNodes) {
  ModelBuilder m;
  maNode* s = m.Node(0, 0, 1);
  maNode* h = m.Node(4, 0, 1);
  maNode* e = m.Node(8, 0, 1);
  h->flags |= kFlagHidden;
  maEdge* e1 = m.Edge(s, h);
  maEdge* e2 = m.Edge(h, e);
  // Links the two tips at h to each other, which is how the walk gets from e1 to e2. The hidden
  // flag on h makes it go on; a visible node would end it.
  e1->tips[1].next = &e2->tips[0];
  e2->tips[0].next = &e1->tips[1];
  const std::vector<V2D<float>> points = e1->MeshPoints();
  // e1's 3 inner nodes, h, e2's 3 inner nodes (E of e2 dropped as the last point).
  ASSERT_EQ(points.size(), 7u);
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(points[k].x, k + 1, 1e-5);
  maEdge* plain = m.Edge(m.Node(0, 0, 1), m.Node(3, 0, 1));
  // Length 3 at spacing 1 gives nodes at 1 and 2; the visible end node is left out.
  EXPECT_EQ(plain->MeshPoints().size(), 2u);  // inner nodes only
}

}  // namespace
}  // namespace ModelSpace
