#pragma once
// Curve tables: the piecewise cubics of nonlinear properties as the solvers evaluate them.
// Segment k covers [x0(k), x0(k+1)); the last runs on to +infinity and the first continues as
// its tangent line to the left. Coefficients are float, every evaluation is done in double.
// The functions allocate nothing and search in O(log n); an empty table (a curve item that
// holds no segment) evaluates to 0 with slope 0, and its inverse is 0.
#include <cstdint>
#include <optional>
#include <vector>

class LabelItemCursor;

/// One stored segment (20 bytes): value c0 + c1 d + c2 d^2 + c3 d^3 with d = x - x0.
struct CurveSegment {
  float x0 = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0;
};
static_assert(sizeof(CurveSegment) == 20, "segments are stored packed");

/// Segments ascending by x0, owned by the item or record that holds them.
using CurveTable = std::vector<CurveSegment>;

/// Appends the segments of the cursor's curve item (count at byte 4, segments from byte 22),
/// bounded by the segments the item's length holds. Returns the cursor.
const LabelItemCursor& ReadCurveSegments(const LabelItemCursor& cursor, CurveTable& table);

/// The first number of the table that no property can be: one that is not finite, or a non-zero
/// number below the smallest normal float (a denormal slope drives a nonlinear solve's
/// tolerances below anything it can reach). None for a table that can be used.
std::optional<float> UnphysicalCurveNumber(const CurveTable& table);

double EvaluateCurve(const CurveTable& table, double x);
void EvaluateCurveWithSlope(const CurveTable& table, double& value, double& slope, double x);
/// As EvaluateCurveWithSlope, a positive slope returned as 0.
void EvaluateCurveWithFallingSlope(const CurveTable& table, double& value, double& slope,
                                   double x);
/// value(m) / m at the magnitude m of the vector; the first c1 at m = 0.
double CurveRatioAtMagnitude(const CurveTable& table, const float v[2]);
double CurveRatioAtMagnitude(const CurveTable& table, double x, double y);
/// Magnitude sqrt(u1^2 + u2^2 + u3^2 + u4^2), the two pairs summed in float.
double CurveRatioAtMagnitude4(const CurveTable& table, const float u[4]);
/// The same for the four floats of a complex vector (real x, real y, imaginary x, imaginary y).
double CurveRatioAtMagnitude(const CurveTable& table, float u1, float u2, float u3, float u4);
double CurveSlopeAtMagnitude(const CurveTable& table, const float v[2]);
/// f = value(m)/m and df = df/ds at m = sqrt(s) (s a squared magnitude), df limited so that
/// f + 5 s df is never negative.
void EvaluateCurveRatioAndDerivative(const CurveTable& table, double& f, double& df, double s);
/// g = value(m) and dg = dg/ds at m = sqrt(s), a negative dg returned as 0.
void EvaluateCurveAtSquare(const CurveTable& table, double& g, double& dg, double s);
/// Signed integral of the curve from |a| to |b|, only over segments followed by a knot.
double IntegrateCurveBetweenMagnitudes(const CurveTable& table, const float a[2],
                                       const float b[2]);
double IntegrateCurveToMagnitude(const CurveTable& table, const float v[2]);
/// The abscissa at which a rising curve takes the value |v|; the last knot's x0 when no
/// segment reaches it.
double InvertCurveAtMagnitude(const CurveTable& table, const float v[2]);
/// True, with x, when the segment's cubic reaches y at some x >= x0 (and <= *upper if given).
bool SolveSegmentForValue(double& x, double y, const CurveSegment& segment,
                          const double* upper);

// The same operations under the names the solvers and results readers use.
inline bool IsCurveEmpty(const CurveTable& table) { return table.empty(); }
inline void EvaluateCurveAtSquaredMagnitude(const CurveTable& table, double& g, double& dg,
                                            double s) {
  EvaluateCurveAtSquare(table, g, dg, s);
}
inline double CurveRatioAtComplexMagnitude(const CurveTable& table, const float u[4]) {
  return CurveRatioAtMagnitude4(table, u);
}
inline double CurveIntegralToMagnitude(const CurveTable& table, const float v[2]) {
  return IntegrateCurveToMagnitude(table, v);
}
inline double CurveIntegralBetween(const CurveTable& table, const float a[2], const float b[2]) {
  return IntegrateCurveBetweenMagnitudes(table, a, b);
}
inline double CurveArgumentForValue(const CurveTable& table, const float v[2]) {
  return InvertCurveAtMagnitude(table, v);
}
