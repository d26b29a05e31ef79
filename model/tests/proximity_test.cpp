#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/records/model_records.h"
#include "model/tests/records_fixture.h"

namespace ModelSpace {
namespace {

using testing::ModelBuilder;
constexpr double kPi = std::numbers::pi;

maEdge* Arc(ModelBuilder& m, V2D<float> s, V2D<float> e, V2D<float> c, float r) {
  maEdge* edge = m.Edge(m.Node(s.x, s.y), m.Node(e.x, e.y));
  edge->radius = r;
  edge->cx = c.x;
  edge->cy = c.y;
  return edge;
}

TEST(Proximity, NearestPointOnLinesAndArcs) {
  ModelBuilder m;
  maEdge* line = m.Edge(m.Node(0, 0), m.Node(2, 0));
  V2D<float> n;
  EXPECT_DOUBLE_EQ(line->NearestPoint({1, 1}, &n), 1);
  EXPECT_EQ(n, (V2D<float>{1, 0}));
  EXPECT_DOUBLE_EQ(line->NearestPoint({3, 1}, &n), std::sqrt(2.0));
  EXPECT_EQ(n, (V2D<float>{2, 0}));

  maEdge* arc = Arc(m, {1, 0}, {0, 1}, {0, 0}, 1);  // quarter circle
  EXPECT_NEAR(arc->NearestPoint({2, 2}, &n), 2 * std::sqrt(2.0) - 1, 1e-6);
  EXPECT_NEAR(n.x, std::sqrt(0.5), 1e-6);
  // Between the end nodes but outside the span: the nearer end, S on a tie.
  EXPECT_NEAR(arc->NearestPoint({-1, -1}, &n), std::sqrt(5.0), 1e-6);
  EXPECT_EQ(n, (V2D<float>{1, 0}));
  // The centre itself is in the span but at distance 0 from it: the ends decide.
  EXPECT_DOUBLE_EQ(arc->NearestPoint({0, 0}, &n), 1);
  EXPECT_EQ(n, (V2D<float>{1, 0}));
  maEdge* dot = m.Edge(m.Node(1, 1), m.Node(1, 1));  // degenerate straight edge
  EXPECT_DOUBLE_EQ(dot->NearestPoint({1, 2}, &n), 1);
}

TEST(Proximity, DistanceBetweenEdges) {
  ModelBuilder m;
  maEdge* a = m.Edge(m.Node(0, 0), m.Node(4, 0));
  maEdge* b = m.Edge(m.Node(1, 2), m.Node(3, 3));
  V2D<float> na, nb;
  EXPECT_DOUBLE_EQ(maEdge::DistanceBetween(*a, *b, na, nb), 2);
  EXPECT_EQ(na, (V2D<float>{1, 0}));
  EXPECT_EQ(nb, (V2D<float>{1, 2}));
  // A small arc over the middle of a line: its centre projects onto the line.
  maEdge* arc = Arc(m, {3, 3}, {1, 3}, {2, 3}, 1);  // upper half circle about (2, 3)
  maEdge* lower = Arc(m, {1, 3}, {3, 3}, {2, 3}, 1);  // lower half circle
  EXPECT_NEAR(maEdge::DistanceBetween(*arc, *a, na, nb), 3, 1e-6);  // from its ends
  EXPECT_NEAR(maEdge::DistanceBetween(*lower, *a, na, nb), 2, 1e-6);
  EXPECT_NEAR(na.y, 2, 1e-6);  // out points follow the caller's order
  EXPECT_NEAR(nb.y, 0, 1e-6);
}

TEST(Proximity, IsNearAndTouchesNode) {
  ModelBuilder m;
  maEdge* line = m.Edge(m.Node(0, 0), m.Node(2, 0));
  EXPECT_TRUE(line->IsNear({1, 0.05f}, 0.1));
  EXPECT_FALSE(line->IsNear({1, 0.2f}, 0.1));
  EXPECT_FALSE(line->IsNear({2.05f, 0}, 0.1));  // beyond the end: outside the diameter circle
  EXPECT_FALSE(line->IsNear({1, 5}, 0.1));
  line->SecondNode()->flags |= kFlagHidden;
  EXPECT_TRUE(line->IsNear({2.05f, 0}, 0.1));  // a hidden end is hit by its distance
  line->SecondNode()->flags &= static_cast<std::uint16_t>(~kFlagHidden);

  maEdge* arc = Arc(m, {1, 0}, {0, 1}, {0, 0}, 1);
  EXPECT_TRUE(arc->IsNear({0.72f, 0.72f}, 0.1));
  EXPECT_FALSE(arc->IsNear({0.8f, 0.8f}, 0.1));
  EXPECT_FALSE(arc->IsNear({-1, 0}, 0.1));  // on the circle, outside the span

  // A node 0.05 from S with tolerance 1 is tested with 0.005.
  maNode* close = m.Node(0.05f, 0.004f);
  maNode* off = m.Node(0.05f, 0.006f);
  EXPECT_TRUE(line->TouchesNode(*close, 1));
  EXPECT_FALSE(line->TouchesNode(*off, 1));
  maNode* mid = m.Node(1, 0.05f);
  EXPECT_TRUE(line->TouchesNode(*mid, 0.06));
  EXPECT_FALSE(line->TouchesNode(*mid, 0.04));
  EXPECT_TRUE(line->PassesThroughNode(*mid, 0.06));
  EXPECT_FALSE(line->PassesThroughNode(*line->FirstNode(), 1));
}

TEST(Proximity, InsideCircleAndRectangle) {
  ModelBuilder m;
  maEdge* line = m.Edge(m.Node(-1, 0), m.Node(1, 0));
  EXPECT_TRUE(line->InCircle({0, 0}, 1.5, 0));
  EXPECT_FALSE(line->InCircle({0, 0}, 1, 0));  // ends on the circle are outside
  EXPECT_TRUE(line->InCircle({0, 0}, -0.9, 0.2));  // |a| + b

  maEdge* upper = Arc(m, {1, 0}, {-1, 0}, {0, 0}, 1);
  EXPECT_FALSE(upper->InCircle({0, -0.5f}, 1.3, 0));  // the top of the arc is 1.5 away
  EXPECT_TRUE(upper->InCircle({0, -0.5f}, 1.6, 0));
  EXPECT_TRUE(upper->InCircle({0, 0.5f}, 1.3, 0));    // farthest circle point is below: off span

  const RectF r{-1, -1, 1, 0.5f};
  EXPECT_TRUE(line->InRect(r, 0));
  EXPECT_FALSE(upper->InRect(r, 0));   // its top (0, 1) is outside and in the span
  EXPECT_TRUE(upper->InRect(r, 0.5));
  maEdge* lower = Arc(m, {-1, 0}, {1, 0}, {0, 0}, 1);
  EXPECT_TRUE(lower->InRect({-1, -1, 1, 0}, 0));
  EXPECT_FALSE(lower->InRect({-1, -0.5f, 1, 0}, 0));
}

TEST(Proximity, CoincidenceBetweenTheSameNodes) {
  ModelBuilder m;
  maNode* s = m.Node(0, 0);
  maNode* e = m.Node(2, 0);
  maEdge* a = m.Edge(s, e);
  maEdge* b = m.Edge(e, s);
  maEdge* other = m.Edge(s, m.Node(2, 1));
  EXPECT_TRUE(maEdge::Coincides(*a, *b, 0.01));
  EXPECT_FALSE(maEdge::Coincides(*a, *other, 0.01));
  maEdge* arc1 = m.Edge(s, e, kPi / 3);
  maEdge* arc2 = m.Edge(s, e, kPi / 3 + 1e-4);
  maEdge* arc3 = m.Edge(s, e, kPi);
  EXPECT_TRUE(maEdge::Coincides(*arc1, *arc2, 0.01));
  EXPECT_FALSE(maEdge::Coincides(*arc1, *arc3, 0.01));
  maEdge* back = m.Edge(e, s, kPi / 3);  // the mirror arc below the chord
  EXPECT_FALSE(maEdge::Coincides(*arc1, *back, 0.01));
  // A flat arc and the straight edge between the same nodes.
  maEdge* flat = m.Edge(s, e, 1e-4);
  EXPECT_TRUE(maEdge::Coincides(*a, *flat, 0.01));
  EXPECT_FALSE(maEdge::Coincides(*a, *arc1, 0.01));
}

TEST(Proximity, IntersectionsOfStraightEdges) {
  ModelBuilder m;
  V2D<float> out[2];
  maEdge* a = m.Edge(m.Node(0, 0), m.Node(2, 2));
  maEdge* b = m.Edge(m.Node(0, 2), m.Node(2, 0));
  ASSERT_EQ(maEdge::Intersect(*a, *b, out, 1e-6), 1);
  EXPECT_NEAR(out[0].x, 1, 1e-6);
  EXPECT_NEAR(out[0].y, 1, 1e-6);
  maEdge* fromEnd = m.Edge(a->SecondNode(), m.Node(4, 0));
  EXPECT_EQ(maEdge::Intersect(*a, *fromEnd, out, 1e-6), 0);  // shared node only
  maEdge* parallel = m.Edge(m.Node(1, 0), m.Node(3, 2));
  EXPECT_EQ(maEdge::Intersect(*a, *parallel, out, 1e-6), 0);
  maEdge* apart = m.Edge(m.Node(5, 0), m.Node(6, 1));
  EXPECT_EQ(maEdge::Intersect(*b, *apart, out, 1e-6), 0);
  // Axis-parallel edges: the common rectangle is a point.
  maEdge* h = m.Edge(m.Node(0, 1), m.Node(4, 1));
  maEdge* v = m.Edge(m.Node(3, -1), m.Node(3, 5));
  ASSERT_EQ(maEdge::Intersect(*h, *v, out, 1e-6), 1);
  EXPECT_EQ(out[0], (V2D<float>{3, 1}));
  maEdge* shortV = m.Edge(m.Node(3, 2), m.Node(3, 5));
  EXPECT_EQ(maEdge::Intersect(*h, *shortV, out, 1e-6), 0);
  maEdge* touching = m.Edge(m.Node(3, 1), m.Node(3, 5));  // ends on h: the boxes only touch
  EXPECT_EQ(maEdge::Intersect(*h, *touching, out, 1e-6), 0);
}

TEST(Proximity, IntersectionsWithArcs) {
  ModelBuilder m;
  V2D<float> out[2];
  // A full-width line through the centre of a circle arc of 3/4 turn.
  maEdge* arc = Arc(m, {0, -1}, {-1, 0}, {0, 0}, 1);  // three quarters: 270 ccw round to 180
  maEdge* through = m.Edge(m.Node(-2, 0), m.Node(2, 0));
  // Candidates: the projection of the centre -/+ r along the line; (-1, 0) is the arc's end E
  // (not shared with the line, so it counts) and (1, 0) lies on the arc.
  const int n = maEdge::Intersect(*through, *arc, out, 1e-6);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(out[0].x, -1, 1e-6);
  EXPECT_NEAR(out[1].x, 1, 1e-6);
  EXPECT_EQ(maEdge::Intersect(*arc, *through, out, 1e-6), 2);  // order of the call is free

  // Two arcs of circles touching from outside: radii 1 and 3, centres 4 apart.
  maEdge* left = Arc(m, {-1, -1}, {-1, 1}, {-1, 0}, 1);  // right half of the circle about (-1, 0)
  maEdge* right = Arc(m, {3, 3}, {3, -3}, {3, 0}, 3);   // left half of the circle about (3, 0)
  ASSERT_EQ(maEdge::Intersect(*left, *right, out, 1e-6), 1);
  EXPECT_NEAR(out[0].x, 0, 1e-6);  // divides the centres 1 : 3
  EXPECT_NEAR(out[0].y, 0, 1e-6);

  // An arc sharing its first node with a line that it crosses once more.
  maNode* shared = m.Node(-1, 0);
  maEdge* upper = m.Edge(m.Node(1, 0), shared, kPi);  // upper half circle, ends at (-1, 0)
  maEdge* chord = m.Edge(shared, m.Node(1, 2));        // from (-1, 0) up through the arc
  ASSERT_EQ(maEdge::Intersect(*chord, *upper, out, 1e-6), 1);
  EXPECT_NEAR(out[0].x, 0, 1e-5);
  EXPECT_NEAR(out[0].y, 1, 1e-5);
  maEdge* disjoint = Arc(m, {10, 0}, {9, 1}, {9, 0}, 1);
  EXPECT_EQ(maEdge::Intersect(*upper, *disjoint, out, 1e-6), 0);
}

}  // namespace
}  // namespace ModelSpace
