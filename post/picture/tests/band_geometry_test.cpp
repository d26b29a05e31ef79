// Band polygons of one triangle for every order of its corners, isoline ladders and arrows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "post/picture/band_geometry.h"

namespace {

using namespace kv::post::picture;

struct Band {
  int level;
  std::vector<FloatPoint> points;
};

std::vector<Band> Bands(std::array<Vertex, 3> v, const ColourRange& range, bool squareRadius = false) {
  std::vector<Band> out;
  BandPolygons(v, range, squareRadius, [&](int level, std::span<const FloatPoint> p) {
    out.push_back({level, {p.begin(), p.end()}});
  });
  return out;
}

double Area(const std::vector<FloatPoint>& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const FloatPoint& u = p[i];
    const FloatPoint& w = p[(i + 1) % p.size()];
    a += static_cast<double>(u.x) * w.y - static_cast<double>(w.x) * u.y;
  }
  return std::fabs(a) / 2;
}

// Levels 2..6 with the middle vertex in level 4, in each of the six orders of the corners: a
// triangle, a quadrangle, a pentagon, a quadrangle and a triangle that tile the triangle.
TEST(BandPolygons, EveryCornerOrderTilesTheTriangle) {
  const ColourRange range{12, 0, 10};  // step 1
  const Vertex a{0, 0, 1.5}, b{4, 0, 3.5}, c{0, 4, 5.5};  // levels 2, 4, 6
  std::array<Vertex, 3> v{a, b, c};
  std::sort(v.begin(), v.end(), [](const Vertex& p, const Vertex& q) { return p.z < q.z; });
  int orders = 0;
  do {
    ++orders;
    const std::vector<Band> bands = Bands(v, range);
    ASSERT_EQ(bands.size(), 5u);
    const std::size_t corners[] = {3, 4, 5, 4, 3};
    double total = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].level, static_cast<int>(2 + i));
      EXPECT_EQ(bands[i].points.size(), corners[i]) << "level " << bands[i].level;
      total += Area(bands[i].points);
    }
    EXPECT_NEAR(total, 8.0, 1e-4);
  } while (std::next_permutation(v.begin(), v.end(), [](const Vertex& p, const Vertex& q) { return p.z < q.z; }));
  EXPECT_EQ(orders, 6);
}

TEST(BandPolygons, OneLevelGivesOneTriangle) {
  const std::vector<Band> bands = Bands({Vertex{0, 0, 1.2}, {1, 0, 1.5}, {0, 1, 1.9}}, {12, 0, 10});
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].level, 2);
  EXPECT_EQ(bands[0].points.size(), 3u);
}

TEST(BandPolygons, SharedLevelsAtTheEnds) {
  // Lowest two in one level: quadrangle then triangle; highest two in one level: triangle then
  // quadrangle.
  const ColourRange range{12, 0, 10};
  std::vector<Band> low = Bands({Vertex{0, 0, 1.2}, {1, 0, 1.7}, {0, 1, 3.5}}, range);
  ASSERT_EQ(low.size(), 3u);
  EXPECT_EQ(low[0].points.size(), 4u);
  EXPECT_EQ(low[2].points.size(), 3u);
  std::vector<Band> high = Bands({Vertex{0, 0, 1.2}, {1, 0, 3.3}, {0, 1, 3.5}}, range);
  ASSERT_EQ(high.size(), 3u);
  EXPECT_EQ(high[0].points.size(), 3u);
  EXPECT_EQ(high[2].points.size(), 4u);
  EXPECT_NEAR(Area(high[0].points) + Area(high[1].points) + Area(high[2].points), 0.5, 1e-5);
}

TEST(BandPolygons, BandEdgesLieOnTheLevelBounds) {
  // z = 10 x on a right triangle: the band edges are the lines x = k / 10 for the bounds k.
  const std::vector<Band> bands = Bands({Vertex{0, 0, 0}, {1, 0, 10}, {0, 1, 0}}, {12, 0, 10});
  EXPECT_EQ(bands.size(), 11u);
  for (const Band& b : bands)
    for (const FloatPoint& p : b.points) {
      const double z = 10 * p.x;
      const bool corner = p.x == 0 || p.x == 1;
      if (!corner) {
        EXPECT_NEAR(z, std::round(z), 1e-4);
      }
    }
}

TEST(BandPolygons, NonFiniteValueLeavesTheTriangleOut) {
  EXPECT_TRUE(Bands({Vertex{0, 0, 1}, {1, 0, std::nan("")}, {0, 1, 2}}, {12, 0, 10}).empty());
  EXPECT_TRUE(Bands({Vertex{0, 0, 1}, {1, 0, INFINITY}, {0, 1, 2}}, {12, 0, 10}).empty());
}

TEST(BandPolygons, SquareRadiusInterpolatesInYSquared) {
  // z = y² between y = 0 and y = 2 (values 0 and 4): the bound at z = 1 lies at y² = 1.
  const std::vector<Band> bands = Bands({Vertex{0, 0, 0}, {1, 2, 4}, {0, 2, 4}}, {6, 0, 4}, true);
  bool found = false;
  for (const Band& b : bands)
    for (const FloatPoint& p : b.points) found |= std::fabs(p.y - 1.0f) < 1e-5 && std::fabs(p.x - 0.25f) < 1e-5;
  EXPECT_TRUE(found);
}

TEST(IsolineLevels, LadderThroughTheBase) {
  struct Case {
    double z0, z2, step, base, first;
    long count;
  } cases[] = {
      {0.3, 2.7, 1, 0.5, 0.5, 3},   // 0.5, 1.5, 2.5
      {0.5, 2.5, 1, 0.5, 0.5, 2},   // the smallest value drawn, the largest not
      {0.6, 0.9, 1, 0.5, 1.5, 0},   // none inside
      {-3, 3, 2, 0, -2, 3},         // -2, 0, 2
  };
  for (const Case& c : cases) {
    const IsolineLadder l = IsolineLevels(c.z0, c.z2, c.step, c.base);
    EXPECT_DOUBLE_EQ(l.first, c.first);
    EXPECT_EQ(l.count, c.count) << c.z0 << " " << c.z2;
  }
}

TEST(IsolineSegments, EndsLieOnTheLevels) {
  // z = x + 2y; levels 0.5, 1.5, 2.5 over the triangle (0,0) (2,0) (0,1) whose values are 0, 2, 2.
  std::vector<std::pair<FloatPoint, FloatPoint>> segments;
  IsolineSegments({Vertex{0, 0, 0}, {2, 0, 2}, {0, 1, 2}}, 1, 0.5, false,
                  [&](FloatPoint a, FloatPoint b) { segments.push_back({a, b}); });
  ASSERT_EQ(segments.size(), 2u);
  const double level[] = {0.5, 1.5};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_NEAR(segments[i].first.x + 2 * segments[i].first.y, level[i], 1e-5);
    EXPECT_NEAR(segments[i].second.x + 2 * segments[i].second.y, level[i], 1e-5);
  }
}

TEST(ArrowGeometry, HeadSizesByLength) {
  const double w = 0.1;
  struct Case {
    float length;
    double head, width, shaft;
  } cases[] = {
      {10, 1.5, 0.4, 8.6},             // long: head 15w, width 4w
      {2, 1.0, 0.4, 1.1},              // h = L/2 >= 5w
      {0.6, 0.3, 0.24, 0.4},           // w <= h < 5w, L >= 4w
      {0.3, 0.15, 0.2, 0.15},          // L < 4w: no pen width added
      {0.1, 0, 0, 0.1},                // h < w: no head
  };
  for (const Case& c : cases) {
    const Arrow a = ArrowGeometry({1, 1}, {c.length, 0}, w);
    EXPECT_NEAR(a.headLength, c.head, 1e-6) << c.length;
    EXPECT_NEAR(a.headWidth, c.width, 1e-6) << c.length;
    EXPECT_NEAR(a.shaftLength, c.shaft, 1e-6) << c.length;
    EXPECT_EQ(a.hasHead, c.head > 0);
    if (a.hasHead) {
      EXPECT_FLOAT_EQ(a.head[2].x, 1 + c.length);  // the tip
      EXPECT_NEAR(a.head[1].y - a.head[3].y, c.width, 1e-6);
    }
  }
}

TEST(ArrowGeometry, DirectionAndZeroLength) {
  const Arrow a = ArrowGeometry({0, 0}, {0, 5}, 0.1);
  EXPECT_NEAR(a.shaftEnd.x, 0, 1e-6);
  EXPECT_NEAR(a.shaftEnd.y, 5 - 1.5 + 0.1, 1e-5);
  const Arrow z = ArrowGeometry({0, 0}, {0, 0}, 0.1);
  EXPECT_FALSE(z.hasHead);
  EXPECT_NEAR(z.shaftLength, 0.1, 1e-9);
}

}  // namespace
