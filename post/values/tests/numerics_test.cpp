// Frame rotation, kinematics and roots, the point-in-triangle rule, interpolation, segment
// nearness, the polyline crossing test and the least-squares gradient.
#include <gtest/gtest.h>

#include <cmath>

#include "post/values/numerics.h"

namespace {

using namespace kv::post::values;

// Checks the numeric helpers against results worked out by hand, or by running a function and its
// inverse one after the other. Each test stands alone and shares no state with the others. Exact
// comparison is used where the result must be reproduced bit for bit or is a count or flag, and a
// tolerance where rounding is expected. Many cases sit on the limits of a rule: zero direction,
// triple root, shared edge, degenerate triangle, empty polygon and collinear neighbours.
TEST(Rotation, VectorsAndTensorsIntoAndOutOfADirectionsFrame) {
  Vec2f out;
  // A direction of zero length has no frame, so the vector must come back unchanged.
  RotateVector(out, {3, 4}, {0, 0}, 1);
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.y, 4);
  // The direction (0, 2) need not be a unit vector. Its frame has x' pointing up and y' pointing
  // left, so (1, 0) becomes (0, -1); sense -1 turns the other way and gives y = 1.
  RotateVector(out, {1, 0}, {0, 2}, 1);
  EXPECT_FLOAT_EQ(out.x, 0);
  EXPECT_FLOAT_EQ(out.y, -1);
  RotateVector(out, {1, 0}, {0, 2}, -1);
  EXPECT_FLOAT_EQ(out.y, 1);
  Vec2f v{0.3f, -1.7f};
  RotateVector(v, v, {1, 2}, 1);  // aliasing output and input
  RotateVector(v, v, {1, 2}, -1);
  EXPECT_NEAR(v.x, 0.3f, 1e-6);
  EXPECT_NEAR(v.y, -1.7f, 1e-6);
  Tensor2f t;
  RotateTensor(t, {1, 1, 0}, {1, 1}, 1);
  EXPECT_NEAR(t.xx, 1, 1e-7);
  EXPECT_NEAR(t.yy, 1, 1e-7);
  EXPECT_NEAR(t.xy, 0, 1e-7);
  // Components are given as xx, yy, xy. Pure shear seen at 45 degrees becomes tension 1 along the
  // direction and -1 across it, with no shear left.
  RotateTensor(t, {0, 0, 1}, {1, 1}, 1);
  EXPECT_NEAR(t.xx, 1, 1e-7);
  EXPECT_NEAR(t.yy, -1, 1e-7);
  EXPECT_NEAR(t.xy, 0, 1e-7);
  RotateTensor(t, {2, 5, 7}, {0, 0}, 1);
  EXPECT_EQ(t.xy, 7);
}

TEST(Kinematics, ClassicalAndRelativisticEnergyRoundTrips) {
  const double m = 9.109e-31, c = 299792458.0;
  // Exact equality pins the classical formula at low speed: at 1000 m/s the relativistic energy is
  // larger by a relative 8e-12, which this comparison would notice.
  EXPECT_EQ(EnergyFromSpeed(1000, m), 1000 * 0.5 * (m * 1000));
  EXPECT_NEAR(EnergyFromSpeed(0.5 * c, m) / (m * 8.987551787368176e16 * (1 / std::sqrt(0.75) - 1)), 1, 1e-12);
  for (double v : {1000.0, 0.5 * c, 0.99 * c}) EXPECT_NEAR(SpeedFromEnergy(EnergyFromSpeed(v, m), m) / v, 1, 1e-9);
}

TEST(Roots, QuadraticsAndCubics) {
  double r1, r2, r3;
  // Coefficients run from the constant term upwards: 2 - 3x + x^2 = (x - 1)(x - 2). The last
  // argument asks for the root nearer zero first.
  EXPECT_EQ(SolveQuadratic(2, -3, 1, r1, r2, false), 2);
  EXPECT_DOUBLE_EQ(r1, 1);
  EXPECT_DOUBLE_EQ(r2, 2);
  EXPECT_EQ(SolveQuadratic(2, -3, 1, r1, r2, true), 2);
  EXPECT_DOUBLE_EQ(r1, 1);
  EXPECT_EQ(SolveQuadratic(2, 3, 1, r1, r2, true), 2);  // roots -1, -2: -1 is nearer zero
  EXPECT_DOUBLE_EQ(r1, -1);
  // 1 + x^2 has no real roots: the count is -2, and r1 and r2 carry the real part 0 and the
  // imaginary part 1.
  EXPECT_EQ(SolveQuadratic(1, 0, 1, r1, r2, false), -2);
  EXPECT_DOUBLE_EQ(r1, 0);
  EXPECT_DOUBLE_EQ(r2, 1);
  // The three roots are not sorted; the expected order is 3, 1, 2.
  EXPECT_EQ(SolveCubic(-6, 11, -6, 1, r1, r2, r3), 3);
  EXPECT_NEAR(r1, 3, 1e-9);
  EXPECT_NEAR(r2, 1, 1e-9);
  EXPECT_NEAR(r3, 2, 1e-9);
  EXPECT_EQ(SolveCubic(-1, 0, 0, 1, r1, r2, r3), 1);
  EXPECT_NEAR(r1, 1, 1e-12);
  EXPECT_EQ(SolveCubic(-8, 12, -6, 1, r1, r2, r3), 3);  // (x - 2)^3
  EXPECT_DOUBLE_EQ(r1, 2);
  EXPECT_DOUBLE_EQ(r3, 2);
}

TEST(PointInTriangle, APointOnASharedEdgeBelongsToExactlyOneTriangle) {
  const Vec2f a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
  struct Case {
    Vec2f p;
  } cases[] = {{{0.5f, 0.5f}}, {{0.25f, 0.25f}}, {{0.75f, 0.75f}}};
  // A sum of 1 rules out both a gap (0) and a double count (2) along the diagonal a-c.
  for (const Case& k : cases) EXPECT_EQ(PointInTriangle(a, b, c, k.p) + PointInTriangle(a, c, d, k.p), 1) << k.p.x;
  EXPECT_EQ(PointInTriangle(a, b, c, {0.9f, 0.1f}), 1);
  EXPECT_EQ(PointInTriangle(a, b, c, {0.1f, 0.9f}), 0);
  // A vertical shared edge: the triangle in which it runs downwards holds it.
  EXPECT_EQ(PointInTriangle({0, 0}, {1, 0}, {1, 1}, {1, 0.5f}) + PointInTriangle({1, 0}, {2, 0}, {1, 1}, {1, 0.5f}), 1);
}

TEST(Interpolation, ExactForLinearFieldsAndAtVertices) {
  const Vec2f v0{0.2f, 0.1f}, v1{2.5f, 0.4f}, v2{1.1f, 1.9f};
  auto f = [](Vec2f p) { return 3.0 * p.x - 2.0 * p.y + 0.5; };
  // The second point is v0 itself and (5, 5) lies outside the triangle, where the same plane is
  // extrapolated to 5.5.
  for (Vec2f p : {Vec2f{1, 0.7f}, Vec2f{0.2f, 0.1f}, Vec2f{1.3f, 1.0f}, Vec2f{5, 5}}) {
    EXPECT_NEAR(InterpolateLinear(v0, v1, v2, f(v0), f(v1), f(v2), p), f(p), 1e-12);
    EXPECT_NEAR(InterpolateLinear(v0, v1, v2, static_cast<float>(f(v0)), static_cast<float>(f(v1)),
                                  static_cast<float>(f(v2)), p),
                f(p), 1e-5);
  }
  // Three equal corners span no area, so the first value is returned instead of dividing by zero.
  EXPECT_EQ(InterpolateLinear(v0, v0, v0, 1.5, 2.0, 3.0, v1), 1.5);  // degenerate
  ValuedPoint r[3] = {{{0, 0}, 3}, {{1, 0}, 1}, {{2, 0}, 2}};
  // Points must travel with their values: value 1 came from x = 1 and has to bring it along to the
  // front.
  SortThreeByValue(r);
  EXPECT_EQ(r[0].value, 1);
  EXPECT_EQ(r[0].p.x, 1);
  EXPECT_EQ(r[2].value, 3);
}

TEST(NearSegment, InsideTheDiametralCircleAndWithinTheTolerance) {
  struct Case {
    Vec2f p;
    bool near;
  } cases[] = {{{0.5f, 0.05f}, true}, {{0.5f, 0.2f}, false}, {{1.05f, 0.0f}, false}, {{-0.05f, 0.01f}, false},
               {{0, 0}, true}, {{3, 3}, false}};
  // Both conditions must hold. (0.5, 0.2) is inside the circle but 0.2 off the line, and (1.05, 0)
  // is on the line but outside the circle, although the end is only 0.05 away.
  for (const Case& k : cases) {
    Vec2f p = k.p;
    EXPECT_EQ(NearSegment(p, {0, 0}, {1, 0}, 0.1, false), k.near) << k.p.x << "," << k.p.y;
  }
  Vec2f p{0.5f, 0.05f};
  // With the last argument true the point itself is moved to its foot on the segment, here (0.5,
  // 0).
  ASSERT_TRUE(NearSegment(p, {0, 0}, {1, 0}, 0.1, true));
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
}

TEST(ClassifyPoint, InsideOnTheBoundaryAndOutside) {
  const std::vector<Vec2f> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  struct Case {
    Vec2f p;
    int expected;
  } cases[] = {{{1, 1}, 1}, {{3, 1}, -1}, {{2, 1}, 0}, {{1, 0}, 0}, {{0, 0}, 0}, {{2, 2}, 0},
               {{1, 2}, 0},  // on the horizontal top edge
               {{3, 2}, -1},  // at the top edge's height, beyond it
               {{-1, 0}, -1}, {{1, -0.5f}, -1}};
  for (const Case& k : cases) EXPECT_EQ(ClassifyPoint(square, k.p), k.expected) << k.p.x << "," << k.p.y;
  EXPECT_EQ(ClassifyPoint({}, {0, 0}), -1);
}

TEST(GradientFit, ExactForALinearFieldAndZeroForCollinearNeighbours) {
  // F = (2x + 3y, 3x - y): d Fx/dx = 2, d Fy/dy = -1, cross derivatives 3.
  GradientSums s;
  const float pts[][2] = {{1, 0}, {0, 1}, {-1, 0.5f}, {0.3f, -0.8f}, {0.7f, 0.7f}};
  // The field is zero at the origin, so each sample serves as both offset and difference: (1, 0)
  // adds the difference (2, 3).
  for (auto& q : pts) s.Add(q[0], q[1], 2 * q[0] + 3 * q[1], 3 * q[0] - q[1]);
  const Tensor2f g = SolveGradient(s);
  EXPECT_NEAR(g.xx, 2, 1e-5);
  EXPECT_NEAR(g.yy, -1, 1e-5);
  EXPECT_NEAR(g.xy, 3, 1e-5);
  EXPECT_NEAR(SolveGradient(s, 1000).xx, 2000, 1e-2);  // millimetre coordinates, gradient per metre
  GradientSums line;
  // Both neighbours lie on the x axis, so the sums over y vanish and the 2 x 2 system is singular.
  // The gradient is then reported as zero, even though Fx = x along the line.
  line.Add(1, 0, 1, 0), line.Add(-2, 0, -2, 0);
  EXPECT_EQ(SolveGradient(line).xx, 0);
}

}  // namespace
