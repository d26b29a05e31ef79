#pragma once
// Small numeric routines of the values engine: vectors and symmetric tensors turned into and
// out of the frame of a direction, particle kinematics (speed and kinetic energy, relativistic
// when it matters) with closed-form roots of quadratics and cubics, the point-in-triangle test
// with its rule for points on shared edges, linear interpolation in a triangle, the nearness
// of a point to a segment, the crossing test of a point against a closed polyline, and the
// nodal gradient fitted by weighted least squares. Pure functions; nothing fails.

#include <array>
#include <cstddef>
#include <vector>

namespace kv::post::values {

struct Vec2f {
  float x = 0, y = 0;
};

/// A symmetric 2x2 tensor (xx, yy, xy).
struct Tensor2f {
  float xx = 0, yy = 0, xy = 0;
};

/// sign +1 turns from the global frame into the frame whose x axis points along the direction,
/// -1 back. A zero direction leaves the value unchanged. out may alias v.
Vec2f RotateVector(Vec2f& out, Vec2f v, Vec2f direction, int sign);
Tensor2f RotateTensor(Tensor2f& out, Tensor2f t, Vec2f direction, int sign);

// Particle kinematics, SI units.
double EnergyFromSpeed(double speed, double mass);
double SpeedFromEnergy(double energy, double mass);
/// c2 x^2 + c1 x + c0 = 0 (c2 != 0): 2 with the real roots (smaller first, or with nearestFirst
/// the one nearer zero first), -2 for a complex pair (r1 real part, r2 imaginary part).
int SolveQuadratic(double c0, double c1, double c2, double& r1, double& r2, bool nearestFirst);
/// c3 x^3 + ... = 0 (c3 != 0): 1 or 3 real roots. A triple root gives 3 equal roots.
int SolveCubic(double c0, double c1, double c2, double c3, double& r1, double& r2, double& r3);

/// 1 when p lies in the counter-clockwise triangle (a, b, c), else 0. A point on an edge belongs
/// to the triangle in which that edge runs towards smaller x (or, vertically, smaller y), so of
/// two triangles sharing the edge exactly one holds it.
int PointInTriangle(Vec2f a, Vec2f b, Vec2f c, Vec2f p);
/// The linear interpolation at p of the values f0, f1, f2 at the corners v0, v1, v2 (single
/// precision, as the stored values are); a degenerate triangle gives f0.
float InterpolateLinear(Vec2f v0, Vec2f v1, Vec2f v2, float f0, float f1, float f2, Vec2f p);
double InterpolateLinear(Vec2f v0, Vec2f v1, Vec2f v2, double f0, double f1, double f2, Vec2f p);

struct ValuedPoint {
  Vec2f p;
  double value = 0;
};
/// Sorts three records into ascending value; equal values are never swapped.
void SortThreeByValue(ValuedPoint r[3]);

/// True when p lies within t of the segment ab (and between its ends); with snap p moves to
/// its perpendicular foot.
bool NearSegment(Vec2f& p, Vec2f a, Vec2f b, double t, bool snap);

/// Crossing test of a point against a closed polyline (the last point joins the first):
/// 1 inside, 0 on it, -1 outside.
int ClassifyPoint(const std::vector<Vec2f>& ring, Vec2f p);

/// The seven weighted sums of a vertex over its neighbours (weight 1/r^3).
struct GradientSums {
  float xx = 0, yy = 0, xy = 0, ax = 0, ay = 0, bx = 0, by = 0;
  void Add(float dx, float dy, float da, float db);
  GradientSums& operator+=(const GradientSums& o);
};
/// The symmetric gradient (d Fx/dx, d Fy/dy, mean cross derivative) from the sums, per metre
/// when a is the coordinates' units per metre. Sums of collinear neighbours (no determinant)
/// give 0.
Tensor2f SolveGradient(const GradientSums& s, double unitsPerMetre = 1);

}  // namespace kv::post::values
