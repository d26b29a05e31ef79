/*
 * Pins the results of the degree, rounding, sign and float rectangle helpers, with most weight on
 * their edge cases: quarter turns, halves, zero, NaN, underflow and the special empty rectangle.
 * Exact comparison is used where a result must carry no rounding error, and a tolerance where
 * decimal steps cannot be represented exactly.
 */
#include "common/geometry_helpers.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "kit/format/rounding.h"

namespace {

using namespace kv::common;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectRect(const RectF& expected, const RectF& got) {
  // Compared exactly and side by side, so a failure names the side that differs.
  EXPECT_EQ(expected.left, got.left);
  EXPECT_EQ(expected.top, got.top);
  EXPECT_EQ(expected.right, got.right);
  EXPECT_EQ(expected.bottom, got.bottom);
}

}  // namespace

TEST(DegreeTrigonometry, ExactAtQuarterTurns) {
  struct Case {
    double degrees, cosine, sine;
  };
  // Going through radians would miss these values: std::cos of a quarter turn gives about 6e-17
  // instead of 0. The large angles test the reduction to one turn: 7200090 is 20000 turns plus 90,
  // and 9e11 is 2.5e9 turns, a count that no longer fits a 32-bit int.
  const Case cases[] = {{0, 1, 0},     {90, 0, 1},     {180, -1, 0},  {270, 0, -1},
                        {-90, 0, -1},  {360, 1, 0},    {-180, -1, 0}, {450, 0, 1},
                        {-630, 0, 1},  {7200090, 0, 1}, {9e11, 1, 0}, {9e11 + 270, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.cosine, CosDeg(c.degrees)) << c.degrees;
    EXPECT_EQ(c.sine, SinDeg(c.degrees)) << c.degrees;
  }
}

TEST(DegreeTrigonometry, AgreesWithRadiansBetweenQuarterTurns) {
  // Covers about two turns on either side of zero, so negative and wrapped angles are compared
  // with the library as well.
  for (double degrees = -725; degrees <= 725; degrees += 7.3) {
    const double radians = degrees * std::numbers::pi / 180;
    EXPECT_NEAR(std::cos(radians), CosDeg(degrees), 1e-14) << degrees;
    EXPECT_NEAR(std::sin(radians), SinDeg(degrees), 1e-14) << degrees;
  }
  EXPECT_DOUBLE_EQ(0.5, CosDeg(60));
  EXPECT_DOUBLE_EQ(-0.5, SinDeg(-30));
  EXPECT_TRUE(std::isnan(CosDeg(kNaN)));
  EXPECT_TRUE(std::isnan(SinDeg(std::numeric_limits<double>::infinity())));
}

TEST(Rounding, ToAMultiple) {
  EXPECT_EQ(10.0, RoundToMultiple(11.2, 5));
  EXPECT_EQ(15.0, RoundToMultiple(12.5, 5));  // halves upward
  // -12.5 / 5 is -2.5, which goes up to -2. Halves move towards positive infinity here, not away
  // from zero.
  EXPECT_EQ(-10.0, RoundToMultiple(-12.5, 5));
  EXPECT_DOUBLE_EQ(0.75, RoundToMultiple(0.8, 0.25));
}

TEST(Rounding, ToSignificantDigits) {
  // Two digits of a number in the thousands means a step of 100: -12.345 steps become -12, giving
  // -1200.
  EXPECT_DOUBLE_EQ(-1200, RoundToDigits(-1234.5, 2));
  EXPECT_DOUBLE_EQ(0.000123, RoundToDigits(0.000123456, 3));
  EXPECT_DOUBLE_EQ(1300, RoundToDigits(1250, 2));
  // 12.5 steps round to 13 for either sign, unlike RoundToMultiple, where a negative half moves
  // towards zero.
  EXPECT_DOUBLE_EQ(-1300, RoundToDigits(-1250, 2));  // symmetric to the positive value
  EXPECT_EQ(0.0, RoundToDigits(0, 4));
  EXPECT_EQ(0.0, RoundToDigits(kNaN, 4));
  EXPECT_EQ(4.9e-324, RoundToDigits(4.9e-324, 400));  // the step underflows: unchanged
}

TEST(Rounding, EqualToDigits) {
  // Zero equals nothing but zero here, however small the other value is.
  EXPECT_FALSE(EqualToDigits(0, 1e-30, 5));
  // At five digits both values read 1.0000, while 1.0001 and 1.0002 below differ in the last digit
  // kept.
  EXPECT_TRUE(EqualToDigits(1.00001, 1.00002, 5));
  EXPECT_FALSE(EqualToDigits(1.0001, 1.0002, 5));
  EXPECT_TRUE(EqualToDigits(0, 0, 5));
  EXPECT_TRUE(EqualToDigits(-2.5e-9, -2.50004e-9, 5));
  EXPECT_TRUE(EqualToDigits(293.15, 293.150000001, 6));
}

TEST(Rounding, RoundNiceKeepsOneOrTwoDigits) {
  // Low leading digits keep two digits (0.0123, 49.4) and high ones keep one (678, 0.0678). These
  // cases place the switch somewhere between leading values of 4.94 and 6.78.
  EXPECT_DOUBLE_EQ(0.012, RoundNice(0.0123));
  EXPECT_DOUBLE_EQ(700, RoundNice(678));
  EXPECT_DOUBLE_EQ(-0.07, RoundNice(-0.0678));
  EXPECT_DOUBLE_EQ(49, RoundNice(49.4));
  EXPECT_EQ(0.0, RoundNice(0));
  EXPECT_EQ(0.0, RoundNice(kNaN));
}

TEST(Rounding, Sign) {
  EXPECT_EQ(1, Sign(1e-300));
  EXPECT_EQ(0, Sign(0.0));
  EXPECT_EQ(0, Sign(-0.0));
  EXPECT_EQ(-1, Sign(-3));
  // NaN gives the same answer as a negative number, so a caller that must tell them apart has to
  // test for NaN first.
  EXPECT_EQ(-1, Sign(kNaN));
}

TEST(FloatRectangles, NormalizeSwapsReversedSides) {
  RectF r{3, 4, 1, 2};
  NormalizeRectF(r);
  ExpectRect({1, 2, 3, 4}, r);
  RectF ordered{1, 2, 3, 4};
  NormalizeRectF(ordered);
  ExpectRect({1, 2, 3, 4}, ordered);
}

TEST(FloatRectangles, UnionTreatsOnlyAllMaxAsEmpty) {
  const RectF a{0, 0, 1, 1};
  const RectF b{2, -1, 3, 0.5f};
  RectF out;
  ExpectRect({0, -1, 3, 1}, UnionRectF(out, a, b));
  // The empty rectangle is neutral in a union: the other operand comes back unchanged.
  ExpectRect(a, UnionRectF(out, EmptyRectF(), a));
  ExpectRect(a, UnionRectF(out, a, EmptyRectF()));
  EXPECT_TRUE(IsEmptyRectF(UnionRectF(out, EmptyRectF(), EmptyRectF())));
  // Three fields at FLT_MAX do not make a rectangle empty.
  const RectF almost{FLT_MAX, FLT_MAX, FLT_MAX, 0};
  // The almost empty rectangle takes part like a normal one: its right side wins the maximum,
  // while its bottom of 0 loses to 1.
  ExpectRect({0, 0, FLT_MAX, 1}, UnionRectF(out, a, almost));
  // The result may be one of the operands.
  RectF grow = a;
  UnionRectF(grow, grow, b);
  ExpectRect({0, -1, 3, 1}, grow);
}

TEST(FloatRectangles, IntersectionOfOverlappingTouchingAndDisjoint) {
  const RectF a{0, 0, 2, 2};
  RectF out;
  ExpectRect({1, 1, 2, 2}, IntersectRectF(out, a, RectF{1, 1, 3, 3}));
  // A shared edge gives a rectangle of zero width, which is different from the empty one returned
  // when there is a gap.
  ExpectRect({2, 0, 2, 2}, IntersectRectF(out, a, RectF{2, 0, 4, 2}));  // touching
  EXPECT_TRUE(IsEmptyRectF(IntersectRectF(out, a, RectF{3, 0, 4, 2})));
  EXPECT_TRUE(IsEmptyRectF(IntersectRectF(out, a, RectF{0, 3, 2, 4})));
  EXPECT_TRUE(IsEmptyRectF(IntersectRectF(out, EmptyRectF(), a)));
  EXPECT_TRUE(IsEmptyRectF(IntersectRectF(out, a, EmptyRectF())));
}
