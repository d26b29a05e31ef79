#include "mesh3d/meshkit/delaunay_flips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

namespace {

using kv::meshkit::flipToDelaunay;
using V3 = std::array<double, 3>;
using Tris = std::vector<std::uint64_t>;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(const V3& a, const V3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double angleAt(const V3& w, const V3& u, const V3& v) {
  const V3 x = sub(u, w), y = sub(v, w), c = cross(x, y);
  return std::atan2(std::sqrt(dot(c, c)), dot(x, y));
}

/// Each triangle as its node set, rotated so the order does not matter but the orientation does.
std::set<std::array<std::uint64_t, 3>> asSet(const Tris& t) {
  std::set<std::array<std::uint64_t, 3>> s;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    std::array<std::uint64_t, 3> r{t[i], t[i + 1], t[i + 2]};
    std::rotate(r.begin(), std::min_element(r.begin(), r.end()), r.end());
    s.insert(r);
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<V3> points;
  Tris before;
  std::size_t flips;
  Tris after;
};

TEST(DelaunayFlips, SmallCases) {
  // A rhombus split along its long diagonal, along its short one, and a square (cocircular);
  // kites whose edge faces one obtuse and one acute angle, together past 180 degrees or not.
  const std::vector<V3> rhombus{{-2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  const std::vector<V3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<V3> shortKite{{-1, 0, 0}, {1, 0, 0}, {0, 0.5, 0}, {0, -1.5, 0}};
  const std::vector<V3> longKite{{-1, 0, 0}, {1, 0, 0}, {0, 0.5, 0}, {0, -3, 0}};
  const std::vector<Case> cases{
      {"long diagonal", rhombus, {0, 1, 2, 1, 0, 3}, 1, {0, 3, 2, 3, 1, 2}},
      {"short diagonal", rhombus, {2, 0, 3, 3, 1, 2}, 0, {2, 0, 3, 3, 1, 2}},
      {"cocircular", square, {0, 1, 2, 0, 2, 3}, 0, {0, 1, 2, 0, 2, 3}},
      {"obtuse and acute, past 180", shortKite, {0, 1, 2, 1, 0, 3}, 1, {0, 3, 2, 3, 1, 2}},
      {"obtuse and acute, within 180", longKite, {0, 1, 2, 1, 0, 3}, 0, {0, 1, 2, 1, 0, 3}},
      {"opposite orientations", rhombus, {0, 1, 2, 0, 1, 3}, 0, {0, 1, 2, 0, 1, 3}},
      {"node out of range", rhombus, {0, 1, 2, 1, 0, 7}, 0, {0, 1, 2, 1, 0, 7}},
  };
  for (const Case& c : cases) {
    Tris t = c.before;
    EXPECT_EQ(flipToDelaunay(c.points, t), c.flips) << c.name;
    EXPECT_EQ(asSet(t), asSet(c.after)) << c.name;
  }
}

// Rhombi split along their long diagonals, then more edges than a surface has for its
// triangles (a soup of loose triangles, each edge its own): the edge table grows past its
// first size and still finds the rhombi's edges entered before, so each rhombus is flipped
// once and each loose triangle stays.
TEST(DelaunayFlips, RhombiFoundAfterTheTableGrowsForLooseTriangles) {
  std::vector<V3> points;
  Tris before, expected;
  constexpr std::uint64_t kRhombi = 50, kLoose = 4000;
  for (std::uint64_t i = 0; i < kRhombi; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    const std::uint64_t a = points.size();
    points.insert(points.end(), {{x - 2, 50, 0}, {x + 2, 50, 0}, {x, 51, 0}, {x, 49, 0}});
    before.insert(before.end(), {a, a + 1, a + 2, a + 1, a, a + 3});
    expected.insert(expected.end(), {a, a + 3, a + 2, a + 3, a + 1, a + 2});
  }
  for (std::uint64_t i = 0; i < kLoose; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    const std::uint64_t a = points.size();
    points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    before.insert(before.end(), {a, a + 1, a + 2});
    expected.insert(expected.end(), {a, a + 1, a + 2});
  }
  Tris t = before;
  EXPECT_EQ(flipToDelaunay(points, t), kRhombi);
  EXPECT_EQ(asSet(t), asSet(expected));
}

// A jittered grid cut along one diagonal each (many edges not Delaunay), in a tilted plane:
// afterwards every interior edge is Delaunay, the boundary, the area and the orientation stay,
// and a second pass flips nothing.
TEST(DelaunayFlips, JitteredGridBecomesDelaunay) {
  constexpr int kSide = 24;
  std::vector<V3> points;
  unsigned seed = 12345;
  auto jitter = [&] {
    seed = seed * 1103515245u + 12345u;
    return (static_cast<double>((seed >> 8) & 0xffff) / 65535.0 - 0.5) * 0.7;
  };
  for (int j = 0; j <= kSide; ++j)
    for (int i = 0; i <= kSide; ++i) {
      const bool edge = i == 0 || j == 0 || i == kSide || j == kSide;
      const double x = i + (edge ? 0 : jitter()), y = 1.7 * j + (edge ? 0 : jitter());
      points.push_back({x, y * 0.6, y * 0.8});  // the plane z = 4 y' / 3, tilted
    }
  Tris tris;
  auto id = [](int i, int j) { return static_cast<std::uint64_t>(j * (kSide + 1) + i); };
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      tris.insert(tris.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      tris.insert(tris.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  auto normal = [&](const Tris& t, std::size_t k) { return cross(sub(points[t[3 * k + 1]], points[t[3 * k]]), sub(points[t[3 * k + 2]], points[t[3 * k]])); };
  auto area = [&](const Tris& t) {
    double a = 0;
    for (std::size_t k = 0; k < t.size() / 3; ++k) a += std::sqrt(dot(normal(t, k), normal(t, k))) / 2;
    return a;
  };
  auto edges = [](const Tris& t) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> e;
    for (std::size_t k = 0; k < t.size() / 3; ++k)
      for (std::size_t m = 0; m < 3; ++m) e[std::minmax(t[3 * k + m], t[3 * k + (m + 1) % 3])].push_back(k);
    return e;
  };
  auto boundary = [&](const Tris& t) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> b;
    for (const auto& [e, k] : edges(t))
      if (k.size() == 1) b.insert(e);
    return b;
  };
  const Tris before = tris;
  const V3 up = normal(before, 0);
  const std::size_t flips = flipToDelaunay(points, tris);
  EXPECT_GT(flips, 20u);
  ASSERT_EQ(tris.size(), before.size());
  EXPECT_EQ(boundary(tris), boundary(before));
  EXPECT_NEAR(area(tris), area(before), 1e-9 * area(before));
  for (std::size_t k = 0; k < tris.size() / 3; ++k) EXPECT_GT(dot(normal(tris, k), up), 0) << "triangle " << k;
  std::size_t interior = 0;
  for (const auto& [e, k] : edges(tris)) {
    if (k.size() != 2) continue;
    ++interior;
    auto opposite = [&, e = e](std::size_t t) {
      for (std::size_t m = 0; m < 3; ++m)
        if (tris[3 * t + m] != e.first && tris[3 * t + m] != e.second) return tris[3 * t + m];
      return e.first;
    };
    const double sum = angleAt(points[opposite(k[0])], points[e.first], points[e.second]) +
                       angleAt(points[opposite(k[1])], points[e.first], points[e.second]);
    EXPECT_LE(sum, std::numbers::pi + 1e-9) << e.first << "-" << e.second;
  }
  EXPECT_EQ(interior, 3u * kSide * kSide - 2u * kSide);
  const Tris done = tris;
  EXPECT_EQ(flipToDelaunay(points, tris), 0u);
  EXPECT_EQ(tris, done);
}

}  // namespace
