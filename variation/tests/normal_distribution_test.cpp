// The standard normal distribution: known values, the cut-off far out, and the symmetry that
// the distribution plot relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "variation/format/normal_distribution.h"

namespace tvl_test {
namespace {

TEST(NormalDistribution, KnownValuesAndTheCutOff) {
  struct Case {
    double x, tail;
  };
  const Case cases[] = {{0, 0.5},
                        {1, 0.15865525393145707},
                        {2, 0.022750131948179207},
                        {3, 0.0013498980316301035},
                        {10, 7.619853024160527e-24},
                        {150, 0},  // below the smallest double
                        {150.5, 0},
                        {200, 0}};
  // Relative to the tail: its condition grows like x squared far out.
  for (const Case& c : cases) EXPECT_NEAR(tvl::NormalTail(c.x), c.tail, 1e-13 * c.tail) << c.x;
  EXPECT_EQ(tvl::NormalTail(150.5), 0.0);
  EXPECT_EQ(tvl::NormalTail(-200), 1.0);
  EXPECT_NEAR(tvl::NormalCentral(-1), -0.3413447460685429, 1e-16);
  EXPECT_NEAR(tvl::NormalCentral(1), 0.3413447460685429, 1e-16);
  EXPECT_EQ(tvl::NormalCentral(0), 0.0);
  EXPECT_NEAR(tvl::NormalDensity(0), 1 / std::sqrt(2 * std::numbers::pi), 1e-16);
  for (double x : {0.3, 1.7, 4.2}) {
    EXPECT_EQ(tvl::NormalDensity(-x), tvl::NormalDensity(x)) << x;
    EXPECT_NEAR(tvl::NormalCentral(-x), -tvl::NormalCentral(x), 1e-16) << x;
    // The density is the slope of the distribution.
    const double h = 1e-5;
    EXPECT_NEAR((tvl::NormalCentral(x + h) - tvl::NormalCentral(x - h)) / (2 * h), tvl::NormalDensity(x), 1e-9) << x;
  }
}

}  // namespace
}  // namespace tvl_test
