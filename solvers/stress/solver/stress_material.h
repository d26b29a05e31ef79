#pragma once
// Elastic constants, the material matrix D of the three geometries, and the element matrices
// of the linear triangle: in-plane stiffness in the material frame (polar axes turned back),
// the hoop terms of axisymmetric problems, thermal and body-force loads.

#include <array>
#include <cstdint>

namespace SolverSpaceStress {

enum class Geometry { planeStress, planeStrain, axisymmetric };

/// Material matrix: in-plane D11, D12, D22 and the shear modulus; plane strain and
/// axisymmetric problems also the out-of-plane couplings D1z, D2z and Dzz (0 in plane stress;
/// plane strain uses them for its thermal coefficients only).
struct MaterialMatrix {
  double d11 = 0, d12 = 0, d22 = 0, g = 0;
  double d1z = 0, d2z = 0, dzz = 0;
};

/// Seven elastic constants: Ex, Ey, Ez, nu_yx, nu_zx, nu_zy, Gxy. Plane stress uses the
/// in-plane compliance; plane strain and axisymmetric invert the three-dimensional one. The
/// scalars are formed in single precision. Constants that make the compliance singular give
/// non-finite entries (the caller refuses them).
MaterialMatrix ComputeMaterial(const float p[7], Geometry geometry);
/// Whether every entry is finite and the in-plane part positive definite.
bool IsUsableMaterial(const MaterialMatrix& d, Geometry geometry);

/// Thermal stress coefficients (beta1, beta2, betaz) for the expansion coefficients.
std::array<double, 3> ThermalCoefficients(const MaterialMatrix& d, const float alpha[3], Geometry geometry);

/// The element of one triangle. xy: corner coordinates (y the radius in axisymmetric
/// problems); polar: material axes along the centroid's position vector. K: 6 x 6, unknowns
/// (x, y) per corner in global components. Returns false for a triangle of zero area.
struct ElementInput {
  double xy[3][2];
  MaterialMatrix d;
  Geometry geometry = Geometry::planeStress;
  bool polar = false;
  double temperature = 0;             ///< temperature rise (kelvin); 0 without thermal load
  std::array<double, 3> beta{};       ///< thermal coefficients
  double body[2] = {0, 0};            ///< body force at the centroid, global components
};
struct ElementOutput {
  double K[6][6];
  double f[6];
  double area = 0;
};
bool ComputeElement(const ElementInput& in, ElementOutput& out);

}  // namespace SolverSpaceStress
