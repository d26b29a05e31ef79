#pragma once
// The triangle geometry of the scalar element matrices, shared by the linear and the
// nonlinear assembly: the two edge nodes' differences to the third vertex, the doubled area
// (a zero or non-finite area raises kMsgDegenerateTriangle) and the polar axes.

#include <cmath>
#include <string>

#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

/// The triangle on one side of an item: the differences of its two edge nodes to the third
/// vertex, possibly rotated into polar axes, and its doubled area.
struct Triangle {
  const NodeCore* v = nullptr;
  float dxt = 0, dyt = 0, dxu = 0, dyu = 0;
  double W = 0;
  float c = 1, s = 0;   // polar axes
  bool rotated = false;
};

inline Triangle MakeTriangle(const NodeCore& t, const NodeCore& u, const HalfEdge* sideHalf) {
  const HalfEdge* n = sideHalf->next;
  if (!n || !n->far) throw SolverMessage(kMsgCorruptMesh, "AssembleBlock", "half-edge ring");
  Triangle tr;
  tr.v = n->far;
  tr.dxt = t.x - tr.v->x;
  tr.dyt = t.y - tr.v->y;
  tr.dxu = u.x - tr.v->x;
  tr.dyu = u.y - tr.v->y;
  const float w2 = std::fabs(tr.dxt * tr.dyu - tr.dxu * tr.dyt);
  tr.W = w2;
  if (!(tr.W > 0) || !std::isfinite(tr.W)) {
    throw SolverMessage(kMsgDegenerateTriangle, "AssembleBlock",
                        "triangle at (" + std::to_string(t.x) + ", " + std::to_string(t.y) + "), (" +
                            std::to_string(u.x) + ", " + std::to_string(u.y) + "), (" + std::to_string(tr.v->x) +
                            ", " + std::to_string(tr.v->y) + ")");
  }
  return tr;
}

/// Axes of the polar frame at the triangle's centroid direction; false at the origin.
inline bool PolarAxes(const NodeCore& t, const NodeCore& u, const NodeCore& v, float& c, float& s) {
  const double sx = static_cast<double>(t.x) + u.x + v.x;
  const double sy = static_cast<double>(t.y) + u.y + v.y;
  if (sx == 0 && sy == 0) return false;
  const double r = std::sqrt(sx * sx + sy * sy);
  c = static_cast<float>(sx / r);
  s = static_cast<float>(sy / r);
  return true;
}

inline void Rotate(float& dx, float& dy, float c, float s) {
  const double x = static_cast<double>(dx) * c + static_cast<double>(dy) * s;
  const double y = static_cast<double>(dy) * c - static_cast<double>(dx) * s;
  dx = static_cast<float>(x);
  dy = static_cast<float>(y);
}

inline void RotateTriangle(Triangle& tr, float c, float s) {
  Rotate(tr.dxt, tr.dyt, c, s);
  Rotate(tr.dxu, tr.dyu, c, s);
  tr.c = c;
  tr.s = s;
  tr.rotated = true;
}

}  // namespace SolverSpace
