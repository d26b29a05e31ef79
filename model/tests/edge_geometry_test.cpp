#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/records/model_records.h"
#include "model/tests/records_fixture.h"

namespace ModelSpace {
namespace {

using testing::ModelBuilder;
constexpr double kPi = std::numbers::pi;

maEdge* QuarterArc(ModelBuilder& m, maNode* s, maNode* e) {
  maEdge* edge = m.Edge(s, e);
  edge->radius = 1;
  edge->cx = 0;
  edge->cy = 0;
  return edge;
}

TEST(EdgeShape, ArcAngleAndLength) {
  ModelBuilder m;
  maNode* a = m.Node(1, 0);
  maNode* b = m.Node(0, 1);
  maEdge* forward = QuarterArc(m, a, b);
  maEdge* swapped = QuarterArc(m, b, a);
  EXPECT_NEAR(forward->ArcAngleBetween(), kPi / 2, 1e-12);
  EXPECT_NEAR(swapped->ArcAngleBetween(), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(forward->Length(), kPi / 2, 1e-6);
  EXPECT_NEAR(swapped->Length(), 3 * kPi / 2, 1e-6);
  EXPECT_NEAR(forward->ArcAngleBetween(V2D<double>{1, 0}, V2D<double>{-1, 0}), kPi, 1e-12);
  const V2D<float> mid = forward->Midpoint();
  EXPECT_NEAR(mid.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(mid.y, std::sqrt(0.5), 1e-6);
  const V2D<float> other = swapped->Midpoint();  // the long way round
  EXPECT_NEAR(other.x, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(other.y, -std::sqrt(0.5), 1e-6);

  maEdge* straight = m.Edge(m.Node(0, 0), m.Node(3, 4));
  EXPECT_EQ(straight->ArcAngleBetween(), 0);
  EXPECT_DOUBLE_EQ(straight->Length(), 5);
  EXPECT_EQ(straight->Midpoint(), (V2D<float>{1.5f, 2}));
}

TEST(EdgeShape, SetArcAngleBuildsTheCentre) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0), m.Node(2, 0));
  e->SetArcAngle(kPi);
  EXPECT_NEAR(e->cx, 1, 1e-6);
  EXPECT_NEAR(e->cy, 0, 1e-6);
  EXPECT_NEAR(e->radius, 1, 1e-6);
  EXPECT_NEAR(e->ArcAngleBetween(), kPi, 1e-6);
  e->SetArcAngle(kPi / 2);
  EXPECT_NEAR(e->cx, 1, 1e-6);
  EXPECT_NEAR(e->cy, 1, 1e-6);  // a ccw quarter arc from (0,0) to (2,0) bulges downwards
  EXPECT_NEAR(e->ArcAngleBetween(), kPi / 2, 1e-6);
  e->SetArcAngle(0);
  EXPECT_EQ(e->radius, 0);
  EXPECT_NEAR(e->cy, 1, 1e-6);  // the centre is left as it was
}

TEST(EdgeShape, SetEndsReinitialisesAndSwapsForNegativeAngles) {
  ModelBuilder m;
  maNode* p = m.Node(0, 0);
  maNode* q = m.Node(2, 0);
  maEdge* e = m.Edge(m.Node(5, 5), m.Node(6, 6));
  e->flags = kFlagSelected | kFlagAutoSelected | kEdgeFixed | kFlagHidden | kFlagDocument;
  e->innerCount = 4;
  e->innerQueue.resize(4);
  e->label = 3;
  e->SetEnds(p, q, -kPi);
  EXPECT_EQ(e->FirstNode(), q);
  EXPECT_EQ(e->SecondNode(), p);
  EXPECT_EQ(e->flags, kFlagDocument | kEdgePending);
  EXPECT_EQ(e->innerCount, 0);
  EXPECT_TRUE(e->innerQueue.empty());
  EXPECT_EQ(e->label, -1);
  EXPECT_NEAR(e->ArcAngleBetween(), kPi, 1e-6);
  EXPECT_NEAR(e->cx, 1, 1e-6);
  e->SetEnds(p, q, 0);
  EXPECT_EQ(e->FirstNode(), p);
  EXPECT_FALSE(e->IsArc());
}

TEST(EdgeShape, BoxTakesTheAxisPointsInTheSpan) {
  ModelBuilder m;
  const float h = static_cast<float>(std::sqrt(0.5));
  maEdge* arc = QuarterArc(m, m.Node(h, h), m.Node(-h, h));  // 45 to 135 degrees
  const RectF box = arc->GetBox(false);
  EXPECT_FLOAT_EQ(box.bottom, 1);
  EXPECT_FLOAT_EQ(box.top, h);
  EXPECT_FLOAT_EQ(box.left, -h);
  EXPECT_FLOAT_EQ(box.right, h);

  maNode* s = m.Node(0, 0, 0.5f);
  maNode* e = m.Node(2, 1, 0.25f);
  s->flags |= kNodeOwnSpacing;
  maEdge* line = m.Edge(s, e);
  const RectF widened = line->GetBox(true);
  EXPECT_FLOAT_EQ(widened.left, -0.5f);
  EXPECT_FLOAT_EQ(widened.top, -0.5f);
  EXPECT_FLOAT_EQ(widened.right, 2);  // no own spacing at the second node
  EXPECT_FLOAT_EQ(widened.bottom, 1);
}

TEST(EdgeShape, SpanTests) {
  ModelBuilder m;
  maEdge* arc = QuarterArc(m, m.Node(1, 0), m.Node(0, 1));
  struct Case {
    V2D<float> p;
    bool in;
  } arcCases[] = {{{2, 0}, true},      // on the ray through S
                  {{0, 3}, true},      // on the ray through E
                  {{1, 1}, true},      {{-1, 1}, false}, {{1, -0.1f}, false}};
  for (const Case& c : arcCases) EXPECT_EQ(arc->IsInSpan(c.p), c.in) << c.p.x << "," << c.p.y;
  maEdge* major = QuarterArc(m, m.Node(0, 1), m.Node(1, 0));
  EXPECT_TRUE(major->IsInSpan({-1, -1}));
  EXPECT_FALSE(major->IsInSpan({1, 1}));

  maEdge* line = m.Edge(m.Node(0, 0), m.Node(2, 0));
  EXPECT_TRUE(line->IsInSpan({0, 5}));
  EXPECT_TRUE(line->IsInSpan({2, -5}));
  EXPECT_FALSE(line->IsInSpan({2.01f, 0}));
  EXPECT_FALSE(line->IsInSpan({-0.01f, 1}));
}

TEST(EdgeShape, InSpanTowardsUsesTheEdgesOwnCentre) {
  // An arc about (5, 5): the test towards B must turn about (5, 5), not about an unset centre
  // (the origin would accept the point at 225 degrees).
  ModelBuilder m;
  maEdge* arc = m.Edge(m.Node(6, 5), m.Node(5, 6));
  arc->radius = 1;
  arc->cx = 5;
  arc->cy = 5;
  EXPECT_TRUE(arc->InSpanTowards({5.7f, 5.7f}, {4, 5}));
  EXPECT_FALSE(arc->InSpanTowards({4.3f, 4.3f}, {4, 5}));
  maEdge* line = m.Edge(m.Node(0, 0), m.Node(1, 0));
  EXPECT_TRUE(line->InSpanTowards({3, 1}, {4, 0}));
  EXPECT_FALSE(line->InSpanTowards({5, 1}, {4, 0}));
}

/// S --e1-- H (hidden) --e2-- E along the x axis.
struct HiddenChain {
  ModelBuilder m;
  maNode* s = m.Node(0, 0, 1);
  maNode* h = m.Node(5, 0, 1);
  maNode* e = m.Node(10, 0, 1);
  maEdge* e1 = m.Edge(s, h);
  maEdge* e2 = m.Edge(h, e);
  HiddenChain() {
    h->flags |= kFlagHidden;
    // Ring of h: e1's tip 1 and e2's tip 0.
    e1->tips[1].next = &e2->tips[0];
    e2->tips[0].next = &e1->tips[1];
    h->first = &e1->tips[1];
    s->first = &e1->tips[0];
    e->first = &e2->tips[1];
  }
};

TEST(ResolvedCopy, AddsTheHiddenChainsInnerNodes) {
  HiddenChain c;
  c.e2->flags |= kEdgeFixed;
  c.e2->innerQueue.assign(3, InnerNodeEntry{});
  maEdge copy;
  c.e1->ResolvedCopy(copy);
  EXPECT_EQ(copy.FirstNode(), c.s);
  EXPECT_EQ(copy.SecondNode(), c.e);
  EXPECT_EQ(copy.innerCount, 4 + 3 + 1);  // own 4 at spacing 1 over length 5
  EXPECT_EQ(c.e1->SecondNode(), c.h);     // the source is untouched

  maEdge linked;
  c.e1->ResolvedCopyWithTips(linked);
  EXPECT_EQ(linked.tips[0].next, &c.e1->tips[0]);  // S was visible: its own tip
  EXPECT_EQ(linked.tips[1].next, &c.e2->tips[1]);  // twin of the tip found at E

  maEdge plain;
  c.e2->ResolvedCopy(plain);  // from the hidden node's side the first end resolves to S
  EXPECT_EQ(plain.FirstNode(), c.s);
  EXPECT_EQ(plain.SecondNode(), c.e);
}

TEST(ResolvedCopy, UndefinedSpacingInTheChainGivesMinusOne) {
  HiddenChain c;
  c.e->spacing = 0;
  maEdge copy;
  c.e1->ResolvedCopy(copy);
  EXPECT_EQ(copy.innerCount, -1);
  EXPECT_EQ(copy.SecondNode(), c.e);
}

TEST(ResolvedCopy, PlainCopyWhenNoEndIsHidden) {
  ModelBuilder m;
  maEdge* e = m.Edge(m.Node(0, 0, 2), m.Node(10, 0, 2));
  maEdge copy;
  e->ResolvedCopy(copy);
  EXPECT_EQ(copy.innerCount, 4);
  EXPECT_EQ(copy.FirstNode(), e->FirstNode());
  EXPECT_EQ(copy.flags & kFlagDocument, 0);
}

TEST(ResolvedCopy, ClosedChainOfHiddenNodesEnds) {
  // Every node of a triangle hidden: the walk comes back round and stops.
  ModelBuilder m;
  auto loop = m.Polygon({{0, 0}, {1, 0}, {0, 1}}, {}, 0.25f);
  for (maNode* n : loop.nodes) n->flags |= kFlagHidden;
  maEdge copy;
  loop.edges[0]->ResolvedCopy(copy);
  EXPECT_GT(copy.innerCount, 0);
  EXPECT_FALSE(loop.edges[0]->MeshPoints().empty());
  loop.edges[1]->tips[0].next = nullptr;  // a broken ring on the way
  loop.edges[0]->ResolvedCopy(copy);
  EXPECT_FALSE(loop.edges[0]->MeshPoints().empty());
}

TEST(Polyline, HalfCircleHas179IntermediatePoints) {
  ModelBuilder m;
  maEdge* arc = m.Edge(m.Node(1, 0), m.Node(-1, 0), kPi);
  const std::vector<V2D<float>> points = arc->Polyline();
  ASSERT_EQ(points.size(), 179u + 2u);
  EXPECT_EQ(points.front(), (V2D<float>{1, 0}));
  EXPECT_EQ(points.back(), (V2D<float>{-1, 0}));
  for (const V2D<float>& p : points) EXPECT_NEAR(std::hypot(p.x - arc->cx, p.y - arc->cy), 1, 1e-5);
  EXPECT_NEAR(points[90].y, 1, 1e-4);  // equal steps: the middle point on top
  maEdge* line = m.Edge(m.Node(0, 0), m.Node(1, 1));
  EXPECT_EQ(line->Polyline().size(), 2u);
}

}  // namespace
}  // namespace ModelSpace
