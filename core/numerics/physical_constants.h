#pragma once
// Physical constants of the field equations, and the one conversion between the material
// values the label data store and the values shown relative to vacuum.
//
// Label data hold material values in absolute units: the permittivity in F/m and, for the
// magnetic kinds, the reluctivity (the reciprocal of the absolute permeability) in m/H. Solvers,
// post-processing and results readers use them as they stand. Only a value shown or entered
// relative to vacuum is converted, here, against single-precision vacuum constants.
#include <numbers>

namespace kv::physics {

inline constexpr double kPi = std::numbers::pi;

/// Vacuum permittivity (F/m) and permeability (H/m), and their reciprocals; the reciprocal of
/// the permeability is the reluctivity of vacuum (m/H).
inline constexpr double kEpsilon0 = 8.85418781762039e-12;
inline constexpr double kMu0 = 4e-7 * kPi;
inline constexpr double kInverseEpsilon0 = 1 / kEpsilon0;
inline constexpr double kInverseMu0 = 1 / kMu0;

/// Stefan-Boltzmann constant (W/(m^2 K^4)): the scale of a radiating surface's emissivity.
inline constexpr double kStefanBoltzmann = 5.6703e-8;

/// The vacuum constants that relative values are measured against, in single precision.
inline constexpr float kShownEpsilon0 = static_cast<float>(kEpsilon0);
inline constexpr float kShownInverseEpsilon0 = 1.1294091e11f;
inline constexpr float kShownMu0 = 1.256637e-6f;
inline constexpr float kShownInverseMu0 = 795774.7f;

/// The relative permittivity of a stored permittivity (F/m).
constexpr float RelativePermittivity(double stored) { return static_cast<float>(stored * kShownInverseEpsilon0); }
/// The relative permeability of a stored reluctivity (m/H); 0 (no value) gives 0.
constexpr float RelativePermeability(double reluctivity) {
  return reluctivity != 0 ? static_cast<float>(kShownInverseMu0 / reluctivity) : 0.0f;
}
/// The permittivity (F/m) to store for a relative permittivity (the examples and fixtures
/// write theirs with it).
constexpr float StoredPermittivity(double relative) { return static_cast<float>(relative * kEpsilon0); }
/// The reluctivity (m/H) to store for a relative permeability; 0 (no value) gives 0.
constexpr float StoredReluctivity(double relative) {
  return relative != 0 ? static_cast<float>(kInverseMu0 / relative) : 0.0f;
}

}  // namespace kv::physics
