#pragma once
// Length units. Lengths are stored in metres everywhere and shown in one of eight units:
// codes 0 metre, 1 millimetre, 2 centimetre, 3 kilometre, 4 inch, 5 foot, 6 mile,
// 7 micrometre. A value in metres is shown as value / factor; an entered value is stored as
// value * factor.

#include <string>

/// Number of length units (codes 0 .. kLengthUnitCount - 1).
inline constexpr int kLengthUnitCount = 8;

/// Metres per unit, indexed by the unit code. The mile is the international mile, 1609.344 m.
extern const double LengthUnitFactors[kLengthUnitCount];

/// The factor that older files stored for the mile (1609 m); read as the mile.
inline constexpr double kLegacyMileFactor = 1609.0;

/// True for the codes 0 .. 7.
bool IsLengthUnit(int unit);

/// Metres per unit of a code; 1 (metre) for a code outside 0 .. 7.
double LengthUnitFactor(int unit);

/// A length in metres expressed in the unit.
double LengthToUnit(double metres, int unit);

/// A length given in the unit, in metres.
double LengthFromUnit(double value, int unit);

/// The unit whose factor (metres per unit) equals the given one to six significant digits;
/// 1609, the mile of older files, gives the mile. -1 when no unit matches.
int LengthUnitOfFactor(double metresPerUnit);

/// Display name of a unit: line n of resource string 799; empty when the line is missing.
std::string GetLengthUnitName(int unit);

/// How coordinates are named and shown: filled from a problem's geometry class, the length
/// unit of the settings and the polar switch of a view; the model keeps one as well.
struct CoordinateFormat {
  int coordinateSystem = 0;  ///< 0 plane, 1 axisymmetric (2 three-dimensional for a model)
  int lengthUnit = 0;        ///< length unit code
  bool polar = false;        ///< points shown as radius and angle
  bool levels = false;       ///< the model has height levels (three-dimensional problems)
  double modelDepth = 1.0;   ///< depth of a plane model, metres
};
