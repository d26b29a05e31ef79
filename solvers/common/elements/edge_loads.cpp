/*
 * Adds the source and magnetisation loads of one edge to its two end nodes, sampling
 * position-dependent values at the edge midpoint. RunElementLoop calls it once the edge's
 * triangles are built, since their doubled areas and polar axes are needed.
 */
#include "solvers/common/elements/edge_loads.h"

namespace SolverSpace {
namespace {

constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kOneFortyEighth = 1.0 / 48.0;

}  // namespace

void AddEdgeSourceLoad(const BlockCoefficients& coef, SourceMode mode, const EdgeSourceForm& form, NodeCore& t,
                       NodeCore& u, const Triangle* tri, int triangles, double wSum, double wEdge) {
  if (mode == SourceMode::None) return;
  double f = 0;
  if (mode == SourceMode::Pointwise) {
    f = coef.sourceAt ? coef.sourceAt((static_cast<double>(t.x) + u.x) * 0.5, (static_cast<double>(t.y) + u.y) * 0.5) : 0;
  } else if (mode == SourceMode::ConductivityWeighted) {
    f = coef.source.value * (coef.conductivityAtMidpoint ? coef.conductivityAtMidpoint(t, u) : 0.0);
  } else {
    f = coef.source.value;
  }
  if (form.axisymmetric && !form.magnetic) {
    for (int k = 0; k < triangles; ++k) {
      const double rt = t.y, ru = u.y, rv = tri[k].v->y;
      // The radius y varies linearly over the triangle; with equal radii r the factor is 4r/48 =
      // r/12, as in the plane case.
      t.load += (2 * rt + ru + rv) * tri[k].W * f * kOneFortyEighth;
      u.load += (2 * ru + rt + rv) * tri[k].W * f * kOneFortyEighth;
    }
  } else {
    // With W = 1 and f = 6, each edge gives both ends 0.5; a triangle's three edges sum to 3, its
    // area times f.
    double q = wSum * f * kOneTwelfth;
    if (form.radialScale) q *= wEdge;
    t.load += q;
    u.load += q;
  }
}

void AddEdgeMagnetisationLoad(const BlockCoefficients& coef, bool polar, NodeCore& t, NodeCore& u, const Triangle* tri,
                              int triangles) {
  const auto [mx, my] = coef.magnetisationAt((static_cast<double>(t.x) + u.x) * 0.5, (static_cast<double>(t.y) + u.y) * 0.5);
  for (int k = 0; k < triangles; ++k) {
    // The sign flips for the second triangle, so unrotated inner contributions would cancel;
    // differing polar axes leave a remainder.
    float dx = k == 0 ? t.x - u.x : u.x - t.x;
    float dy = k == 0 ? t.y - u.y : u.y - t.y;
    if (polar && (tri[k].rotated || tri[k].c != 1 || tri[k].s != 0)) Rotate(dx, dy, tri[k].c, tri[k].s);
    const double h = (static_cast<double>(dy) * my + static_cast<double>(dx) * mx) * 0.5;
    t.load += h;
    u.load += h;
  }
}

}  // namespace SolverSpace
