/*
 * Turns elastic constants into a material matrix, that matrix into thermal stress coefficients,
 * and both into the stiffness and loads of one three-node triangle. The functions share no state.
 * A caller computes the matrix, tests it with IsUsableMaterial, because ComputeMaterial does not
 * report singular constants itself, derives the thermal coefficients and then fills one
 * ElementInput per triangle. Axisymmetric elements are per radian: their weight is the centroid
 * radius without a factor of two pi, so loads added elsewhere must use the same basis.
 */
#include "solvers/stress/solver/stress_material.h"

#include <cmath>

namespace SolverSpaceStress {

MaterialMatrix ComputeMaterial(const float p[7], Geometry geometry) {
  MaterialMatrix d;
  if (geometry == Geometry::planeStress) {
    const float a = 1.0f / (1.0f - p[3] * p[3] * p[0] / p[1]);
    const float d11 = p[0] * a;
    d.d11 = d11;
    d.d12 = p[3] * d11;
    d.d22 = p[1] * a;
    d.g = p[6];
    return d;
  }
  // With all three moduli equal to E and all three ratios 0.25, u is 0.9375, F and G are 0.0625
  // and a is 1 / 0.78125 = 1.28, so d11 = 1.2 E and d12 = d1z = 0.4 E.
  const float u = 1.0f - p[3] * p[3] * p[0] / p[1];
  const float F = p[5] * p[5] * p[1] / p[2];
  const float G = p[4] * p[4] * p[0] / p[2];
  const float a = 1.0f / (u - F - G - 2.0f * p[3] * p[4] * p[5] * p[0] / p[2]);
  d.d11 = (1.0f - F) * p[0] * a;
  d.d22 = (1.0f - G) * p[1] * a;
  d.d12 = (p[4] * p[5] * p[1] / p[2] + p[3]) * p[0] * a;
  d.g = p[6];
  // Plane strain keeps the out-of-plane terms for its thermal coefficients only.
  d.dzz = u * p[2] * a;
  d.d1z = (p[5] * p[3] + p[4]) * p[0] * a;
  d.d2z = (p[4] * p[3] * p[0] / p[1] + p[5]) * p[1] * a;
  return d;
}

bool IsUsableMaterial(const MaterialMatrix& d, Geometry geometry) {
  for (double v : {d.d11, d.d12, d.d22, d.g, d.d1z, d.d2z, d.dzz})
    if (!std::isfinite(v)) return false;
  if (!(d.d11 > 0) || !(d.d22 > 0) || !(d.g > 0) || !(d.d11 * d.d22 - d.d12 * d.d12 > 0)) return false;
  // Only the axisymmetric stiffness contains dzz, so a plane problem is not refused for it.
  if (geometry == Geometry::axisymmetric && !(d.dzz > 0)) return false;
  return true;
}

std::array<double, 3> ThermalCoefficients(const MaterialMatrix& d, const float alpha[3], Geometry geometry) {
  const double ax = alpha[0], ay = alpha[1], az = geometry == Geometry::planeStress ? 0.0 : alpha[2];
  const MaterialMatrix& full = d;
  std::array<double, 3> beta{};
  beta[0] = ax * d.d11 + ay * d.d12 + az * full.d1z;
  beta[1] = ax * d.d12 + ay * d.d22 + az * full.d2z;
  beta[2] = ax * full.d1z + ay * full.d2z + az * full.dzz;
  return beta;
}

bool ComputeElement(const ElementInput& in, ElementOutput& out) {
  const double (&p)[3][2] = in.xy;
  // area2 keeps its sign: the gradients are divided by it and come out the same for clockwise and
  // counter-clockwise corners, so the corner order is free.
  const double area2 = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
  if (!(std::fabs(area2) > 0) || !std::isfinite(area2)) return false;
  const double S = std::fabs(area2) / 2;
  out.area = S;
  double gx[3], gy[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    gx[i] = (p[j][1] - p[k][1]) / area2;
    gy[i] = (p[k][0] - p[j][0]) / area2;
  }
  const double cx = (p[0][0] + p[1][0] + p[2][0]), cy = (p[0][1] + p[1][1] + p[2][1]);
  double c = 1, s = 0;
  if (in.polar) {
    const double len = std::hypot(cx, cy);
    if (len > 0) c = cx / len, s = cy / len;
  }
  const bool axi = in.geometry == Geometry::axisymmetric;
  const double rbar = cy / 3;
  const double w = axi ? rbar : 1.0;
  // Strain rows (ex', ey', gamma', ez) of each corner in global displacement components.
  double B[3][4][2];
  for (int i = 0; i < 3; ++i) {
    const double gxp = gx[i] * c + gy[i] * s, gyp = -gx[i] * s + gy[i] * c;
    // u' = R^T u: u'x = c ux + s uy, u'y = -s ux + c uy.
    B[i][0][0] = gxp * c, B[i][0][1] = gxp * s;
    B[i][1][0] = -gyp * s, B[i][1][1] = gyp * c;
    B[i][2][0] = gyp * c - gxp * s, B[i][2][1] = gyp * s + gxp * c;
    B[i][3][0] = 0, B[i][3][1] = axi ? 1.0 / (3 * rbar) : 0.0;
  }
  const MaterialMatrix& d = in.d;
  const double D[4][4] = {{d.d11, d.d12, 0, d.d1z}, {d.d12, d.d22, 0, d.d2z}, {0, 0, d.g, 0}, {d.d1z, d.d2z, 0, d.dzz}};
  const int rows = axi ? 4 : 3;
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 2; ++a) {
      double DB[4];
      for (int r = 0; r < rows; ++r) {
        DB[r] = 0;
        for (int q = 0; q < rows; ++q) DB[r] += D[r][q] * B[i][q][a];
      }
      for (int j = 0; j < 3; ++j)
        for (int b = 0; b < 2; ++b) {
          double v = 0;
          for (int r = 0; r < rows; ++r) v += B[j][r][b] * DB[r];
          // B is constant over the triangle, with the hoop row taken at the centroid, so the
          // integral is the product times area and weight.
          out.K[2 * j + b][2 * i + a] = w * S * v;
        }
      double f = 0;
      if (in.temperature != 0) {
        const double beta[4] = {in.beta[0], in.beta[1], 0, in.beta[2]};
        for (int r = 0; r < rows; ++r) f += B[i][r][a] * beta[r];
        f *= in.temperature * w * S;
      }
      f += w * S / 3 * in.body[a];
      out.f[2 * i + a] = f;
    }
  return true;
}

}  // namespace SolverSpaceStress
