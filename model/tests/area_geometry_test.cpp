/*
 * Checks area records of a planar model: signed area, containment, distance, boxes, the lists of
 * inner loops, marks, and the points and pairs read from a mesh. A test builds its shapes with a
 * ModelBuilder, whose Polygon gives two areas over the same edges, inside and outside. Flags,
 * links and stores are then set by hand to reach one state at a time, so no mesher has to run.
 * Many assertions rest on changes made earlier in the same test, so statement order matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/records/area_cache.h"
#include "model/records/model_records.h"
#include "model/tests/records_fixture.h"

namespace ModelSpace {
namespace {

using testing::ModelBuilder;
using testing::UnitSquare;
constexpr double kPi = std::numbers::pi;

// Corners run counterclockwise with y upwards, so the inside loop of a polygon made from them has
// positive area. Reversing the order would swap the roles of inside and outside.
std::vector<V2D<float>> Square(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(AreaGeometry, SignedAreas) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  EXPECT_DOUBLE_EQ(square.inside->SignedArea(), 1);
  EXPECT_DOUBLE_EQ(square.outside->SignedArea(), -1);
  // The second list gives each side's arc angle: pi bends the side from (1, 0) to (-1, 0) into the
  // upper half circle, and 0 keeps the way back straight. Radius 1 then gives an area of pi / 2.
  auto halfDisc = m.Polygon({{1, 0}, {-1, 0}}, {kPi, 0});
  EXPECT_NEAR(halfDisc.inside->SignedArea(), kPi / 2, 1e-6);
  EXPECT_NEAR(halfDisc.outside->SignedArea(), -kPi / 2, 1e-6);
  maArea* none = m.Area();
  EXPECT_EQ(none->SignedArea(), 0);
}

TEST(AreaGeometry, ContainsByWinding) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  // The expected result is 2 for strictly inside, 1 for on an edge or corner, and 0 for outside.
  // (2, 0) lies on the line of the bottom side but beyond its end, so it must give 0.
  struct Case {
    V2D<float> p;
    int where;
  } squareCases[] = {{{0.5f, 0.5f}, 2}, {{0.5f, 0}, 1}, {{1, 1}, 1}, {{0, 0}, 1}, {{0, 0.3f}, 1},
                     {{2, 0.5f}, 0},    {{-0.5f, 0.5f}, 0}, {{0.5f, 1.5f}, 0}, {{2, 0}, 0}};
  for (const Case& c : squareCases) EXPECT_EQ(square.inside->Contains(c.p), c.where) << c.p.x << "," << c.p.y;
  EXPECT_EQ(square.outside->Contains({0.5f, 0.5f}), 2);  // a clockwise loop winds -2

  auto halfDisc = m.Polygon({{1, 0}, {-1, 0}}, {kPi, 0});
  const Case discCases[] = {{{0, 0.5f}, 2}, {{0.9f, 0.3f}, 2}, {{-0.5f, 0.8f}, 2}, {{0, -0.5f}, 0},
                            {{0, 1.2f}, 0}, {{1.5f, 0.5f}, 0}, {{0, 0}, 1},       {{-1, 0}, 1}};
  for (const Case& c : discCases) EXPECT_EQ(halfDisc.inside->Contains(c.p), c.where) << c.p.x << "," << c.p.y;

  maArea* open = m.Area();
  EXPECT_EQ(open->Contains({5, 5}), 2);  // no boundary: everything
  // The flag overrides the geometry: the same point gave 2 above.
  square.inside->flags |= kAreaNoInterior;
  EXPECT_EQ(square.inside->Contains({0.5f, 0.5f}), 0);
}

/// An outer square 0..4 with a square hole 1..3 hanging in its list.
struct Holed {
  ModelBuilder m;
  ModelBuilder::Loop outer = m.Polygon(Square(0, 0, 4, 4));
  ModelBuilder::Loop inner = m.Polygon(Square(1, 1, 3, 3));
  // Members are initialised in declaration order, so the builder and both loops must stay above
  // the two pointers taken from them.
  maArea* region = outer.inside;
  maArea* hole = inner.outside;  // the clockwise loop around the hole
  Holed() {
    // The container has to be set first, because AttachToContainer takes no argument and finds the
    // list to join through this field.
    hole->container = region;
    hole->AttachToContainer();
  }
};

TEST(AreaGeometry, DistanceHonoursHoles) {
  Holed h;
  EXPECT_EQ(h.region->DistanceTo({0.5f, 2}), 0);
  EXPECT_DOUBLE_EQ(h.region->DistanceTo({5, 2}), 1);
  // The hole's own sides are only 1 away from its centre, yet the answer is 2, the distance to the
  // outer square.
  EXPECT_DOUBLE_EQ(h.region->DistanceTo({2, 2}), 2);  // in the hole: the outer loop's edges
  EXPECT_EQ(h.hole->DistanceTo({2, 2}), FLT_MAX);    // an unmeshed inner loop has none
  // With the meshed flag set, the centre of the hole counts as distance 0, although the hole is
  // still linked.
  h.region->flags |= kAreaMeshed;
  EXPECT_EQ(h.region->DistanceTo({2, 2}), 0);
  h.region->flags = 0;
  h.outer.edges[1]->flags |= kFlagHidden;  // the right side no longer counts
  // Without the side x = 4, the nearest points left are the corners (4, 0) and (4, 4), which is 1
  // across and 2 up or down: sqrt(1 + 4).
  EXPECT_DOUBLE_EQ(h.region->DistanceTo({5, 2}), std::sqrt(5.0));

  ModelBuilder m;
  maArea* point = m.PointArea(m.Node(1, 1));
  EXPECT_DOUBLE_EQ(point->DistanceTo({4, 5}), 5);
  EXPECT_EQ(m.Area()->DistanceTo({0, 0}), FLT_MAX);
}

TEST(AreaGeometry, BoxesAndRectangleTests) {
  ModelBuilder m;
  auto halfDisc = m.Polygon({{1, 0}, {-1, 0}}, {kPi, 0}, 0.5f);
  RectF box = halfDisc.inside->GetBox(false, false);
  EXPECT_FLOAT_EQ(box.left, -1);
  EXPECT_FLOAT_EQ(box.right, 1);
  // Top holds the smallest y and bottom the largest. The bottom of 1 comes from the arc, as both
  // nodes lie at y = 0.
  EXPECT_FLOAT_EQ(box.top, 0);
  EXPECT_FLOAT_EQ(box.bottom, 1);
  // The first argument of GetBox widens the box by the spacing of nodes that carry this flag. With
  // spacing 0.5, left goes from -1 to -1.5 and top from 0 to -0.5.
  for (maNode* n : halfDisc.nodes) n->flags |= kNodeOwnSpacing;
  box = halfDisc.inside->GetBox(true, false);
  EXPECT_FLOAT_EQ(box.left, -1.5f);
  EXPECT_FLOAT_EQ(box.top, -0.5f);
  EXPECT_TRUE(IsEmptyRectF(m.Area()->GetBox(false, false)));

  auto square = m.Polygon(UnitSquare());
  EXPECT_TRUE(square.inside->InRect({0, 0, 1, 1}, 0));
  EXPECT_FALSE(square.inside->InRect({0, 0, 0.9f, 1}, 0));
  // The corners at x = 1 are 0.1 past the right side, and 2 * 0.06 = 0.12 still admits them.
  EXPECT_TRUE(square.inside->InRect({0, 0, 0.9f, 1}, 0.06));  // corners within 2t
  EXPECT_FALSE(halfDisc.inside->InRect({-1, 0, 1, 0.9f}, 0));  // the arc's top sticks out
  EXPECT_FALSE(m.Area()->InRect({0, 0, 1, 1}, 0));
  maArea* point = m.PointArea(m.Node(1.15f, 0.5f));  // 1.5 t outside
  EXPECT_TRUE(point->InRect({0, 0, 1, 1}, 0.1));
  // This node is 0.25 outside, more than 2 * 0.1 = 0.2, while the one at 1.15 is only 0.15
  // outside.
  maArea* far = m.PointArea(m.Node(1.25f, 0.5f));
  EXPECT_FALSE(far->InRect({0, 0, 1, 1}, 0.1));

  // The corners lie sqrt(0.5), about 0.707, from the centre, so radius 0.8 holds them and 0.7 does
  // not.
  EXPECT_TRUE(square.inside->InCircle({0.5f, 0.5f}, 0.8, 0));
  EXPECT_FALSE(square.inside->InCircle({0.5f, 0.5f}, 0.7, 0));
}

TEST(AreaGeometry, PointAreasAnswerByTheirNode) {
  // A point area's start is its node, never a tip: the box and circle tests use the node.
  ModelBuilder m;
  maNode* n = m.Node(2, 3, 0.5f);
  n->flags |= kNodeOwnSpacing;
  maArea* point = m.PointArea(n);
  const RectF box = point->GetBox(true, false);
  EXPECT_FLOAT_EQ(box.left, 1.5f);
  EXPECT_FLOAT_EQ(box.bottom, 3.5f);
  EXPECT_TRUE(point->InCircle({2, 2}, 1.5, 0));
  // The node is exactly 1 from the centre, so with zero tolerance a point on the circle itself
  // does not count as inside.
  EXPECT_FALSE(point->InCircle({2, 2}, 1, 0));
  EXPECT_EQ(point->Contains({2, 3}), 0);  // no interior
  EXPECT_EQ(point->SignedArea(), 0);
  EXPECT_EQ(point->BoundaryNodeCount(), 0);
  // Setting the flag rules out the unmeshed case as the reason for the empty result below.
  point->flags |= kAreaMeshed;
  EXPECT_TRUE(point->MeshEdges().points.empty());  // no loop to mesh
}

TEST(AreaGeometry, VisibleBoxOfAMeshedAreaSkipsHiddenEdgesAndTakesTheChain) {
  Holed h;
  h.region->flags |= kAreaMeshed;
  h.hole->flags |= kAreaMeshed;
  // The second argument makes the box start at the container, so the hole reports the outer 0..4
  // square. Without it, the hole reports its own 1..3.
  const RectF whole = h.hole->GetBox(false, true);  // begins at the container
  EXPECT_FLOAT_EQ(whole.left, 0);
  EXPECT_FLOAT_EQ(whole.right, 4);
  const RectF own = h.hole->GetBox(false, false);
  EXPECT_FLOAT_EQ(own.left, 1);
  EXPECT_FLOAT_EQ(own.right, 3);
}

TEST(AreaLoops, InnerLoopListsAndUnlinking) {
  ModelBuilder m;
  maArea* o = m.Area();
  maArea* h1 = m.Area();
  maArea* h2 = m.Area();
  h1->container = o;
  h2->container = o;
  h1->AttachToContainer();
  h2->AttachToContainer();
  // The container's next is the first inner loop and its prev the last. The last loop's next leads
  // back to the container, while the first loop's prev is null, so the list closes in one
  // direction only. Attaching appends at the end.
  EXPECT_EQ(o->next, h1);
  EXPECT_EQ(o->prev, h2);
  EXPECT_EQ(h1->next, h2);
  EXPECT_EQ(h2->next, o);
  EXPECT_EQ(h2->prev, h1);
  EXPECT_EQ(h1->prev, nullptr);

  h1->Unlink();
  EXPECT_EQ(o->next, h2);
  EXPECT_EQ(h2->prev, nullptr);
  EXPECT_EQ(h1->next, nullptr);
  h2->Unlink();
  EXPECT_EQ(o->next, nullptr);  // the only inner loop went
  EXPECT_EQ(o->prev, nullptr);
  o->Unlink();  // an outer loop: nothing
  EXPECT_EQ(o->next, nullptr);

  // The array may include the container itself. It is passed over: h2 ends up last and o gets no
  // container.
  maArea* loops[] = {h1, h2, o};
  o->SetInnerLoops(loops);
  EXPECT_EQ(o->next, h1);
  EXPECT_EQ(o->prev, h2);
  EXPECT_EQ(h2->next, o);
  EXPECT_EQ(h1->container, o);
  EXPECT_EQ(o->container, nullptr);
  maArea* alone[] = {o};
  o->SetInnerLoops(alone);
  EXPECT_EQ(o->next, nullptr);
  EXPECT_EQ(o->prev, nullptr);
}

TEST(AreaLoops, MovingAndRepointing) {
  ModelBuilder m;
  maArea* o = m.Area();
  maArea* p = m.Area();
  maArea* h[3] = {m.Area(), m.Area(), m.Area()};
  for (maArea* a : h) {
    a->container = o;
    a->AttachToContainer();
  }
  maArea* own = m.Area();
  own->container = p;
  own->AttachToContainer();
  // The moved loops go in front of those p already has and keep their order: h0, h1, h2, own.
  // Their container changes too, and o is left with an empty list.
  p->MoveInnerLoops(o);
  EXPECT_EQ(p->next, h[0]);
  EXPECT_EQ(h[2]->next, own);
  EXPECT_EQ(own->prev, h[2]);
  EXPECT_EQ(own->next, p);
  EXPECT_EQ(p->prev, own);
  for (maArea* a : h) EXPECT_EQ(a->container, p);
  EXPECT_EQ(o->next, nullptr);
  EXPECT_EQ(o->prev, nullptr);

  // An inner loop hands over the loops before it and becomes its container's first.
  maArea* q = m.Area();
  q->container = p;
  q->AttachToContainer();  // p: h0 h1 h2 own q
  maArea* r = m.Area();
  // q is itself an inner loop, so what moves is the part of p's list ahead of it. That leaves q as
  // both first and last in p, and r with h0 to own.
  r->MoveInnerLoops(q);
  EXPECT_EQ(r->next, h[0]);
  EXPECT_EQ(own->next, r);
  EXPECT_EQ(r->prev, own);
  EXPECT_EQ(p->next, q);
  EXPECT_EQ(q->prev, nullptr);
  EXPECT_EQ(p->prev, q);

  maArea* n = m.Area();
  // Repoint makes the records that refer to r refer to n instead: the last inner loop's closing
  // link and the container of the inner loops.
  r->Repoint(n);  // r is an outer loop with inner loops h0 .. own
  EXPECT_EQ(own->next, n);
  for (maArea* a : h) EXPECT_EQ(a->container, n);
  maArea* n2 = m.Area();
  // For a loop in the middle of a list, the links to change are those of its two neighbours.
  h[1]->Repoint(n2);
  EXPECT_EQ(h[0]->next, n2);
  EXPECT_EQ(h[2]->prev, n2);
  maArea* n3 = m.Area();
  h[0]->Repoint(n3);  // the first inner loop: its container's first link
  EXPECT_EQ(n->next, n3);
}

TEST(AreaLoops, BindLoopAndNoInterior) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  maArea* fresh = m.Area();
  fresh->start = square.inside->start;
  fresh->flags = kAreaNoInterior;
  maAreaCache cache;
  // One stored node is put in beforehand, so that BindLoop can be seen to empty the boundary
  // store.
  cache.boundaryNodes.Alloc();
  fresh->cache = &cache;
  // BindLoop walks the loop from start and writes this area into its tips. It also works out the
  // no-interior flag afresh, clearing the one set above.
  fresh->BindLoop();
  for (maEdge* e : square.edges) EXPECT_EQ(e->tips[0].area, fresh);
  EXPECT_FALSE(fresh->flags & kAreaNoInterior);
  EXPECT_TRUE(cache.boundaryNodes.IsEmpty());
  fresh->SetLoopArea(square.inside);
  EXPECT_EQ(square.edges[2]->tips[0].area, square.inside);

  // A loop that runs along both sides of a dangling edge has no interior.
  maNode* a = m.Node(0, 0);
  maNode* b = m.Node(1, 0);
  maEdge* e = m.Edge(a, b);
  a->first = &e->tips[0];
  b->first = &e->tips[1];
  maArea* slit = m.Area();
  // The loop goes out along one tip and returns along the other, so both sides of the edge belong
  // to the same area.
  slit->start = &e->tips[0];
  slit->BindLoop();
  EXPECT_EQ(e->tips[1].area, slit);
  EXPECT_TRUE(slit->flags & kAreaNoInterior);

  maNode* lone = m.Node(3, 3);
  maArea* point = m.Area();
  point->start = lone;
  point->flags = kAreaPoint;
  point->BindLoop();
  // An isolated node's first refers to its point area instead of a tip, and that area's start is
  // the node. Code must check kNodeIsolated or kAreaPoint before following either link as a tip.
  EXPECT_EQ(lone->first, point);
  EXPECT_TRUE(lone->flags & kNodeIsolated);
  EXPECT_TRUE(point->flags & kAreaNoInterior);
}

TEST(AreaLoops, DetachTip) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  maTip* t = &square.edges[0]->tips[0];
  // Edge 3 closes the square, so its second tip is the other one leaving node 0. After the detach
  // each tip is a ring of its own, and both the node's first and the area's start name the tip
  // that stays.
  maTip* other = &square.edges[3]->tips[1];
  square.inside->DetachTip(t);
  EXPECT_EQ(t->next, t);
  EXPECT_EQ(other->next, other);
  EXPECT_EQ(square.nodes[0]->first, other);
  EXPECT_EQ(square.inside->start, other);

  maNode* a = m.Node(0, 0);
  maNode* b = m.Node(1, 0);
  maEdge* e = m.Edge(a, b);
  a->first = &e->tips[0];
  maArea* area = m.Area();
  area->DetachTip(&e->tips[0]);  // alone in a's ring: a becomes isolated
  EXPECT_EQ(a->first, area);
  EXPECT_TRUE(a->flags & kNodeIsolated);
  EXPECT_EQ(area->start, a);
  EXPECT_EQ(area->flags & (kAreaPoint | kAreaNoInterior), kAreaPoint | kAreaNoInterior);
}

TEST(AreaMarks, DerivedFromBoundaryNodes) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  maArea source;
  source.flags = kFlagMark1;
  maArea& a = *square.inside;
  // The mark flag comes from the source area, while the some and all flags are worked out from
  // this area's boundary nodes.
  a.UpdateMarks(source);  // no node marked
  EXPECT_EQ(a.flags & (kFlagMark1 | kAreaSomeMarked | kAreaAllMarked), kFlagMark1);
  square.nodes[1]->flags |= kFlagMark1;
  a.UpdateMarks(source);
  EXPECT_EQ(a.flags & (kAreaSomeMarked | kAreaAllMarked), kAreaSomeMarked);
  for (maNode* n : square.nodes) n->flags |= kFlagMark1;
  a.UpdateMarks(source);
  EXPECT_EQ(a.flags & (kAreaSomeMarked | kAreaAllMarked), kAreaSomeMarked | kAreaAllMarked);
  source.flags = kFlagMark1 | kFlagMark2;  // copied as they stand
  // With one node unmarked, a fresh count would drop kAreaAllMarked. It stays set below, which
  // shows that the flags are not recounted when the source carries both marks.
  square.nodes[1]->flags &= static_cast<std::uint16_t>(~kFlagMark1);
  a.UpdateMarks(source);
  EXPECT_EQ(a.flags & 0x0CC0, kFlagMark1 | kFlagMark2 | kAreaSomeMarked | kAreaAllMarked);
  source.flags = 0;
  a.UpdateMarks(source);
  EXPECT_EQ(a.flags & 0x0CC0, 0);

  Holed h;
  h.region->flags |= kAreaMeshed;
  std::vector<maArea*> list;
  // Both calls lead to the same outer area, and it must appear in the list only once.
  h.hole->CollectMeshedOuter(list);
  h.region->CollectMeshedOuter(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], h.region);
}

TEST(AreaMesh, BoundaryNodeCount) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare(), {}, 0.25f);
  EXPECT_EQ(square.inside->BoundaryNodeCount(), 16);  // 3 inner nodes + 1 per side
}

TEST(AreaMesh, MeshEdgesLeaveOutTheBoundary) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  maAreaCache cache;
  maArea* a = square.inside;
  a->cache = &cache;
  a->flags |= kAreaMeshed;
  // The boundary must be built, linked and given its tips before interior edges are added. The
  // four corners become nodes 0 to 3, so the first interior node is number 4.
  ASSERT_TRUE(cache.BuildBoundary(a->StartTip()));
  cache.LinkBoundary();
  cache.AttachBoundaryTips();
  miEdge* diagonal = cache.edges.Alloc();
  diagonal->tips[0].head = cache.BoundaryNode(2);
  diagonal->tips[1].head = cache.BoundaryNode(0);
  diagonal->tips[1].index = 1;
  miNode* inner = cache.interiorNodes.Alloc();
  inner->x = 0.9f;
  inner->y = 0.9f;
  miEdge* spoke = cache.edges.Alloc();  // boundary node 3 to interior node 4: d = c + 1
  spoke->tips[0].head = inner;
  spoke->tips[1].head = cache.BoundaryNode(3);
  spoke->tips[1].index = 1;

  const PointsAndPairs mesh = a->MeshEdges();
  ASSERT_EQ(mesh.points.size(), 5u);
  EXPECT_EQ(mesh.points[4], (V2D<float>{0.9f, 0.9f}));
  // The store also holds the four sides, but only the diagonal and the spoke are returned as
  // pairs.
  ASSERT_EQ(mesh.pairs.size(), 2u);
  EXPECT_EQ(mesh.pairs[0], (std::pair<int, int>{0, 2}));
  EXPECT_EQ(mesh.pairs[1], (std::pair<int, int>{3, 4}));
  // MeshEdges numbers the points through the nodes' tag field, so the call writes to the store and
  // overwrites an earlier tag.
  EXPECT_EQ(inner->tag, 4);

  a->flags &= static_cast<std::uint16_t>(~kAreaMeshed);
  EXPECT_TRUE(a->MeshEdges().points.empty());
}

TEST(AreaMesh, HiddenEdgesOnceEach) {
  ModelBuilder m;
  auto square = m.Polygon(UnitSquare());
  maArea* a = square.inside;
  EXPECT_TRUE(a->HiddenEdges().pairs.empty());  // not meshed
  a->flags |= kAreaMeshed;
  square.edges[1]->flags |= kFlagHidden;
  square.edges[2]->flags |= kFlagHidden;
  const PointsAndPairs hidden = a->HiddenEdges();
  ASSERT_EQ(hidden.pairs.size(), 2u);
  EXPECT_EQ(hidden.pairs[0], (std::pair<int, int>{0, 1}));
  EXPECT_EQ(hidden.pairs[1], (std::pair<int, int>{1, 2}));
  // The hidden sides (1, 0)-(1, 1) and (1, 1)-(0, 1) share a corner that is listed once, giving
  // three points for two pairs.
  ASSERT_EQ(hidden.points.size(), 3u);
  EXPECT_EQ(hidden.points[0], (V2D<float>{1, 0}));
  EXPECT_EQ(hidden.points[2], (V2D<float>{0, 1}));
}

}  // namespace
}  // namespace ModelSpace
