#pragma once
// Local values of the stress postprocessor at an element point: stresses from strains by the
// label's elastic law (polar material frames, thermal stress, the hoop terms of axisymmetric
// problems), principal and equivalent stresses (Tresca, von Mises, Mohr-Coulomb,
// Drucker-Prager), the Tsai-Hill index, displacements, strains, the temperature change, and
// the directional components along a contour; the 21 point values in one pass.

#include <array>
#include <cstdint>

#include "post/stressdoc/stress_labels.h"

namespace DavuZaduzStress {

inline constexpr int kPointValueCount = 21;
using LocalValues = std::array<float, kPointValueCount>;

/// A point of the mesh with its interpolated nodal values (document units).
struct ElementPoint {
  float x = 0, y = 0;
  float u = 0, v = 0;
  float T = 0;                    ///< imported temperature (kelvin)
  float ex = 0, ey = 0, exy = 0;  ///< strain tensor (exy: half the engineering shear)
};

struct Strain {
  double xx = 0, yy = 0, xy = 0;
};
using Stress = Strain;

/// What the evaluation needs of the document and the point's block.
struct StressContext {
  const StressBlockRecord* label = nullptr;
  StressFormulation formulation;
  bool displayPolar = false;       ///< the document shows polar components
  bool importsTemperature = false; ///< the document imports temperatures
  double time = 0;
};

/// Rotates a vector into the polar frame at (x, y); unchanged at the origin.
void PolarVectorComponents(double v[2], double x, double y);
/// Rotates a symmetric tensor with direction d (+1 into the polar frame, -1 back).
Strain PolarTensorComponents(const Strain& t, double x, double y, int d);
/// The two principal values of a symmetric tensor, the larger first (single precision).
std::array<float, 2> Principal(const Strain& t);

double HoopStrain(const StressContext& c, const ElementPoint& p);
double TemperatureChangeAt(const StressContext& c, const ElementPoint& p);
Stress StressFromStrain(const StressContext& c, const ElementPoint& p, const Strain& e);
/// The Cartesian stress, through the polar frame for labels with orthotropic elasticity.
Stress CartesianStressFromStrain(const StressContext& c, const ElementPoint& p, const Strain& e);
double OutOfPlaneStress(const StressContext& c, const ElementPoint& p, const Strain& e);
double OutOfPlaneStrain(const StressContext& c, const ElementPoint& p, const Strain& e);

struct EquivalentStresses {
  double vonMises = 0, tresca = 0, mohrCoulomb = 0, druckerPrager = 0;
};
EquivalentStresses Equivalents(const StressBlockRecord& label, double s1, double s2, double sz);
double TsaiHill(const StressBlockRecord& label, const Stress& s);

/// One quantity (0-28; 21-28 along the direction (dx, dy)); 0 for any other number.
double LocalValue(const StressContext& c, int number, const ElementPoint& p, float dx = 0, float dy = 0);
/// The 21 point values.
LocalValues ComputePointValues(const StressContext& c, const ElementPoint& p);
/// false without a block; quantity 14 in a block without linked temperatures of a document
/// importing them, and 5 where every tension limit is 0, are undefined.
bool IsQuantityUndefined(int number, const StressBlockRecord* label, bool blockReadsTemperature,
                         bool importsTemperature, bool hasBlock = true);

}  // namespace DavuZaduzStress
