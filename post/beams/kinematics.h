#pragma once
// Particle kinematics of the beams: speed and kinetic energy of a particle, relativistic once
// the Lorentz factor differs from 1 by 1e-6 or more, and closed-form real roots of quadratic and
// cubic polynomials (where a piece of trajectory crosses a mesh edge). SI units, double precision.

namespace kv::post::beams {

inline constexpr double kSpeedOfLight = 299792458.0;
inline constexpr double kElementaryCharge = 1.602177334e-19;
inline constexpr double kElectronMass = 9.109389754e-31;
inline constexpr double kStandardGravity = 9.80665;

/// Kinetic energy (J) of a particle of rest mass m (kg) at speed v (m/s).
double EnergyFromSpeed(double v, double m);
/// Speed (m/s) of a particle of rest mass m (kg) with kinetic energy e (J).
double SpeedFromEnergy(double e, double m);

/// Roots of c2 x² + c1 x + c0 (c2 not 0): 2 with the real roots (the smaller first, or with
/// nearestFirst the one nearer zero first), -2 for a complex pair (real part, imaginary part).
int SolveQuadratic(double c0, double c1, double c2, double& r1, double& r2, bool nearestFirst);
/// Real roots of c3 x³ + c2 x² + c1 x + c0 (c3 not 0): 1 or 3.
int SolveCubic(double c0, double c1, double c2, double c3, double& r1, double& r2, double& r3);

}  // namespace kv::post::beams
