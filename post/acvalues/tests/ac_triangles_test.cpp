// Mesh triangle helpers: ownership of points on shared edges, interpolation at the corners and
// of linear data, sorting by value, and the winding test of straight and arc branches.
#include <gtest/gtest.h>

#include "post/acvalues/ac_triangles.h"

namespace {

using namespace DavuZaduzEddy;

TEST(AcTriangleHelpers, SharedEdgeBelongsToOneTriangle) {
  // Two triangles sharing the diagonal of the unit square.
  const Vec2 a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
  for (Vec2 p : {Vec2{0.5, 0.5}, Vec2{0.25, 0.25}, Vec2{0.9, 0.9}}) {
    EXPECT_EQ(PointInTriangle(a, b, c, p) + PointInTriangle(a, c, d, p), 1) << p.x;
  }
  EXPECT_EQ(PointInTriangle(a, b, c, {0.7, 0.2}), 1);
  EXPECT_EQ(PointInTriangle(a, b, c, {0.2, 0.7}), 0);
  EXPECT_EQ(PointInTriangle(a, b, c, {2, 2}), 0);
}

TEST(AcTriangleHelpers, InterpolationIsLinear) {
  AcPoint c[3];
  const Vec2 v[3] = {{0, 0}, {2, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    c[i].x = static_cast<float>(v[i].x), c[i].y = static_cast<float>(v[i].y);
    c[i].potential = {static_cast<float>(1 + v[i].x), static_cast<float>(2 * v[i].y)};
    c[i].fx = {static_cast<float>(v[i].x - v[i].y), 0};
    c[i].fy = {0, static_cast<float>(3 * v[i].x)};
  }
  for (int i = 0; i < 3; ++i) {
    const AcPoint p = InterpolateElementPoint(c[0], c[1], c[2], v[i]);
    EXPECT_FLOAT_EQ(p.potential.real(), c[i].potential.real());
    EXPECT_FLOAT_EQ(p.fy.imag(), c[i].fy.imag());
  }
  const AcPoint m = InterpolateElementPoint(c[0], c[1], c[2], {0.5, 0.25});
  EXPECT_FLOAT_EQ(m.potential.real(), 1.5f);
  EXPECT_FLOAT_EQ(m.potential.imag(), 0.5f);
  EXPECT_FLOAT_EQ(m.fx.real(), 0.25f);
  EXPECT_FLOAT_EQ(m.fy.imag(), 1.5f);
  EXPECT_EQ(InterpolateLinear({0, 0}, {1, 1}, {2, 2}, 7, 8, 9, {0.5, 0.5}), 7);  // degenerate
}

TEST(AcTriangleHelpers, SortByValueKeepsEqualOrder) {
  std::array<TriangleVertex, 3> c{{{0, 0, 3}, {1, 0, 1}, {2, 0, 2}}};
  SortTriangleByValue(c);
  EXPECT_EQ(c[0].value, 1);
  EXPECT_EQ(c[1].value, 2);
  EXPECT_EQ(c[2].value, 3);
  std::array<TriangleVertex, 3> e{{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}}};
  SortTriangleByValue(e);
  EXPECT_EQ(e[0].x, 0);
  EXPECT_EQ(e[1].x, 1);
  EXPECT_EQ(e[2].x, 2);
  // The three compare-and-swaps: first with third, first with second, second with third.
  std::array<TriangleVertex, 3> f{{{0, 0, 1}, {1, 0, 1}, {2, 0, 0}}};
  SortTriangleByValue(f);
  EXPECT_EQ(f[0].x, 2);
  EXPECT_EQ(f[1].x, 1);
  EXPECT_EQ(f[2].x, 0);
}

TEST(AcTriangleHelpers, WindingOfStraightAndArcBranches) {
  auto seg = [](Vec2 a, Vec2 b) {
    ContourPart p;
    p.start = a, p.end = b;
    return p;
  };
  const std::vector<ContourPart> square{seg({0, 0}, {2, 0}), seg({2, 0}, {2, 2}), seg({2, 2}, {0, 2}), seg({0, 2}, {0, 0})};
  EXPECT_EQ(ContourWinding(square, {1, 1}), 2);
  EXPECT_EQ(ContourWinding(square, {3, 1}), 0);
  EXPECT_EQ(ContourWinding(square, {2, 1}), 1);
  EXPECT_EQ(ContourWinding(square, {0, 0}), 1);
  std::vector<ContourPart> reversed;
  for (auto it = square.rbegin(); it != square.rend(); ++it) reversed.push_back(seg(it->end, it->start));
  EXPECT_EQ(ContourWinding(reversed, {1, 1}), 2);
  // A circle as two half arcs: its centre is inside, a point beyond it outside.
  for (bool cw : {false, true}) {
    const std::vector<ContourPart> circle{{{1, 0}, {-1, 0}, {0, 0}, 1, cw}, {{-1, 0}, {1, 0}, {0, 0}, 1, cw}};
    EXPECT_EQ(ContourWinding(circle, {0, 0}), 2) << cw;
    EXPECT_EQ(ContourWinding(circle, {0, 0.5}), 2) << cw;
    EXPECT_EQ(ContourWinding(circle, {3, 0.5}), 0) << cw;
  }
  EXPECT_EQ(ContourWinding({}, {5, 5}), 2);
}

}  // namespace
