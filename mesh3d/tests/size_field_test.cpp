// The size field, the edge parameters and the small sparse solve.

#include "mesh3d/edge_mesher.h"
#include "mesh3d/size_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::mesh1d {
namespace {

TEST(SparseSymmetric, SolvesATridiagonalSystemExactly) {
  // 2 -1 / -1 2 -1 / -1 2 with x = (1, 2, 3): b = (0, 0, 4).
  SparseSymmetric a;
  for (std::size_t i = 0; i < 3; ++i) a.add(i, i, 2.0);
  a.add(0, 1, -1.0);
  a.add(2, 1, -1.0);
  std::vector<double> b{0, 0, 4};
  a.solve(b);
  EXPECT_NEAR(b[0], 1, 1e-14);
  EXPECT_NEAR(b[1], 2, 1e-14);
  EXPECT_NEAR(b[2], 3, 1e-14);
}

/// The eight corners of the unit cube and its centre.
SizeField cubeField(const std::vector<double>& sizes) {
  SizeField f;
  std::size_t k = 0;
  for (int c = 0; c < 8; ++c) f.addSample(c & 1, (c >> 1) & 1, (c >> 2) & 1, k < sizes.size() ? sizes[k++] : 0.0);
  f.addSample(0.5, 0.5, 0.5, k < sizes.size() ? sizes[k] : 0.0);
  return f;
}

TEST(SizeField, FixedSamples) {
  struct Case {
    const char* name;
    std::vector<double> sizes;
    bool built;
  };
  const Case cases[] = {
      {"no size given: not built", {}, false},
      {"one size: constant everywhere", {0.25}, true},
      {"two equal sizes: constant", {0.1, 0, 0, 0, 0, 0, 0, 0.1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeField f = cubeField(c.sizes);
    EXPECT_EQ(f.build(), c.built);
    // Nearest distances answer either way: neighbours along the cube's edges or to the centre.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(f.nearestDistance(i), std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(f.nearestDistance(8), std::sqrt(0.75), 1e-12);
    if (!c.built) continue;
    const double s = c.sizes[0];
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(f.sizeAt(i), s, 1e-9 * s) << "sample " << i;
    EXPECT_TRUE(f.isFixed(0));
    EXPECT_FALSE(f.isFixed(1) && c.sizes.size() == 1);
  }
}

TEST(SizeField, FreeValuesLieBetweenTheFixedOnes) {
  // Sizes 0.1 and 0.4 at opposite corners: every free sample strictly between (maximum
  // principle), the fixed ones answer their own size, and along the diagonal the values rise.
  SizeField f = cubeField({0.1, 0, 0, 0, 0, 0, 0, 0.4});
  ASSERT_TRUE(f.build());
  EXPECT_DOUBLE_EQ(f.sizeAt(0), 0.1);
  EXPECT_DOUBLE_EQ(f.sizeAt(7), 0.4);
  for (std::size_t i = 1; i < 7; ++i) {
    EXPECT_GT(f.sizeAt(i), 0.1) << i;
    EXPECT_LT(f.sizeAt(i), 0.4) << i;
  }
  EXPECT_GT(f.sizeAt(8), 0.1);
  EXPECT_LT(f.sizeAt(8), 0.4);
}

TEST(SizeField, MonotoneChain) {
  // Samples along a line with the ends fixed: the values rise monotonically between them.
  SizeField f;
  f.addSample(0, 0, 0, 0.01);
  for (int i = 1; i < 6; ++i) f.addSample(0.2 * i, 0.01 * (i % 2), 0.0, 0.0);
  f.addSample(1.2, 0, 0, 0.05);
  ASSERT_TRUE(f.build());
  for (std::size_t i = 1; i < 7; ++i) EXPECT_GE(f.sizeAt(i), f.sizeAt(i - 1) - 1e-12) << i;
}

TEST(SizeField, CoincidentPointsAndTwoVertices) {
  {
    // Every vertex at one point: no cell, no edge; the distances stay the largest double.
    SizeField f;
    f.addSample(1, 2, 3, 0.0);
    f.addSample(1, 2, 3, 0.0);
    EXPECT_FALSE(f.build());
    EXPECT_DOUBLE_EQ(f.nearestDistance(0), std::sqrt(std::numeric_limits<double>::max()));
    EXPECT_DOUBLE_EQ(f.nearestDistance(1), std::sqrt(std::numeric_limits<double>::max()));
  }
  {
    // Two vertices: each one's nearest neighbour is the other (a corner is farther).
    SizeField f;
    f.addSample(0, 0, 0, 0.0);
    f.addSample(0.3, 0.4, 0, 0.0);
    EXPECT_FALSE(f.build());
    EXPECT_NEAR(f.nearestDistance(0), 0.5, 1e-12);
    EXPECT_NEAR(f.nearestDistance(1), 0.5, 1e-12);
  }
}

TEST(EdgeParameters, Table) {
  struct Case {
    double t0, s0, t1, s1;
    std::size_t count;
    double firstStep, lastStep;  // 0: not checked
  };
  const Case cases[] = {
      {0, 0.1, 1, 0.1, 9, 0.1, 0.1},           // L = 10 s: 9 inner nodes at equal distances
      {0, 0.1, 1, 0.2, 6, 0.104, 0.189},       // geometric: 7 steps growing by 2^(1/7)
      {0, 2.0, 1, 2.0, 0, 0, 0},               // the steps exceed the edge
      {0, 2.0, 1, 3.0, 0, 0, 0},
      {2, 0.5, 4, 0.5, 3, 0.5, 0.5},           // n (n + 1) = 16: n = 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t0 << " " << c.s0 << " " << c.t1 << " " << c.s1);
    const std::vector<double> p = edgeParameters(c.t0, c.s0, c.t1, c.s1);
    ASSERT_EQ(p.size(), c.count);
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i], p[i - 1]);
    if (p.empty()) continue;
    EXPECT_GT(p.front(), c.t0);
    EXPECT_LT(p.back(), c.t1);
    const double first = p.front() - c.t0, last = c.t1 - p.back();
    EXPECT_NEAR(first, c.firstStep, 0.002);
    EXPECT_NEAR(last, c.lastStep, 0.002);
  }
  // The geometric steps grow by one ratio.
  const std::vector<double> p = edgeParameters(0, 0.1, 1, 0.2);
  const double m = std::pow(2.0, 1.0 / 7);
  std::vector<double> t{0};
  t.insert(t.end(), p.begin(), p.end());
  t.push_back(1);
  for (std::size_t i = 2; i < t.size(); ++i) EXPECT_NEAR((t[i] - t[i - 1]) / (t[i - 1] - t[i - 2]), m, 1e-12);
}

}  // namespace
}  // namespace kv::mesh1d
