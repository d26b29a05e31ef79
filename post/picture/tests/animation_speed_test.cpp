// The speed ladder of the animation from its 100 ms start, both ways, and where it stops.
#include <gtest/gtest.h>

#include <vector>

#include "post/picture/animation_speed.h"

namespace {

using kv::post::picture::AnimationSpeed;

TEST(AnimationSpeed, FasterLadderStopsBelowOneMillisecond) {
  AnimationSpeed s;
  EXPECT_EQ(s.Delay(), 100);
  std::vector<int> delays;
  while (s.Faster()) delays.push_back(s.Delay());
  EXPECT_EQ(delays, (std::vector<int>{66, 44, 29, 19, 13, 8, 5, 3, 2, 1, 1, 0}));
  EXPECT_FALSE(s.Faster());
  EXPECT_EQ(s.Delay(), 0);
}

TEST(AnimationSpeed, SlowerLadderStopsAboveTenSeconds) {
  AnimationSpeed s;
  std::vector<int> delays;
  while (s.Slower()) delays.push_back(s.Delay());
  ASSERT_GE(delays.size(), 5u);
  EXPECT_EQ(std::vector<int>(delays.begin(), delays.begin() + 5), (std::vector<int>{150, 225, 337, 506, 759}));
  EXPECT_GT(delays.back(), 9999);
  EXPECT_LE(delays[delays.size() - 2], 9999);
  // Slower then faster returns to the same fraction.
  AnimationSpeed t;
  t.Slower();
  t.Faster();
  EXPECT_EQ(t.Numerator(), 100);
  EXPECT_EQ(t.Denominator(), 1);
}

}  // namespace
