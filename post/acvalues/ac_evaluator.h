#pragma once
// Local field values of the harmonic results document: every quantity of AC magnetics (kind 6)
// and AC conduction (kind 8) at a point record of a block, with the material, current density,
// loss, energy, Poynting and force helpers the integrals and the wizards call directly. Vectors
// are complex 2D vectors in Cartesian axes; components are turned into polar axes at the point
// only for display. Divisions by the conductivity, the frequency or the radius are guarded.

#include <complex>
#include <utility>

#include "post/harmonicdoc/harmonic_document.h"

namespace DavuZaduzEddy {

using Phasor = std::complex<double>;  // a complex amplitude in double precision

/// A complex 2D vector: (x, y) with complex components.
struct CVector {
  Phasor x, y;
};

struct Vec2 {
  double x = 0, y = 0;
};

/// The vector at the instant of largest magnitude (the major semi-axis of its ellipse).
Vec2 PeakVector(const CVector& v);

class AcEvaluator {
public:
  explicit AcEvaluator(const ShowDoc& doc);

  int Kind() const { return kind_; }
  double Omega() const { return omega_; }

  /// The value of a quantity code at a point of a block; d is the contour's unit normal (read
  /// only by the directional codes 60 on). 0 for a code without a formula in the kind.
  double LocalValue(int code, int block, const AcPoint& p, Vec2 d = {}) const;
  /// All 60 directionless codes at once.
  LocalValues ComputePointValues(int block, const AcPoint& p) const;
  /// The 60 values at a model point (FLT_MAX everywhere outside the meshed blocks).
  LocalValues EvaluateAt(double x, double y, int* block = nullptr) const;

  // Material.
  std::pair<double, double> MaterialValuesAt(int block, const AcPoint& p, const CVector& v) const;
  /// The material tensor of the block applied to a vector (H = nu B, D = eps E).
  CVector FluxVectorAt(int block, const AcPoint& p, const CVector& v) const;
  /// Conductivity at the point: kind 6 the label's conductivity, kind 8 the larger principal one.
  double ConductivityAt(int block) const;
  /// Kind 8: the label's conductivity pair (along the block's two axes); 0, 0 without a
  /// conducting block.
  std::pair<double, double> ConductivityPairAt(int block) const;
  /// Conductivity at the point's temperature (kind 6; as above elsewhere).
  double ConductivityAt(int block, const AcPoint& p) const;
  /// Temperature in kelvin at the point of a conducting block of kind 6; 0 without one.
  double TemperatureAt(int block, const AcPoint& p) const;
  bool Conducting(int block) const;

  // Kind 6 scalars.
  Phasor SourceCurrentDensityAt(int block, const AcPoint& p) const;
  Phasor EddyCurrentDensityAt(int block, const AcPoint& p) const;
  Phasor TotalCurrentDensityAt(int block, const AcPoint& p) const;
  Phasor ElectricFieldAt(int block, const AcPoint& p) const;
  Phasor SourceVoltageAt(int block) const;
  /// The source density of the block (conductor value, else the label's amplitude and phase).
  Phasor SourceValue(int block, double xm, double ym) const;

  // Power-type values: c = 0 instantaneous, 1 time average, 2 peak.
  double JouleLossDensityAt(int block, const AcPoint& p, int c) const;
  double CoreLossDensityAt(int block, const CVector& b) const;
  double LossDensityAt(int block, const AcPoint& p, int c) const;
  double EnergyDensityAt(int block, const AcPoint& p, const CVector& b, int c) const;
  Vec2 PoyntingVectorAt(int block, const AcPoint& p, const CVector& b, int c) const;
  Vec2 LorentzForceDensityAt(int block, const AcPoint& p, const CVector& b, int c) const;

  // Kind 8 vectors and power products.
  CVector ConductionCurrentAt(int block, const AcPoint& p) const;
  CVector DisplacementCurrentAt(int block, const AcPoint& p) const;
  CVector TotalCurrentAt(int block, const AcPoint& p) const;
  double ActivePowerDensityAt(int block, const AcPoint& p, int c) const;
  double ReactivePowerDensityAt(int block, const AcPoint& p, int c) const;
  double TotalPowerDensityAt(int block, const AcPoint& p, int c) const;

  /// Evaluates at another phase than the document's (degrees), as the quadrature pictures do.
  void SetPhase(double degrees);
  /// x cos(phase) + y sin(phase) at the document's phase.
  double AtPhase(Phasor z) const { return z.real() * cos_ + z.imag() * sin_; }
  Vec2 VectorAtPhase(const CVector& v) const { return {AtPhase(v.x), AtPhase(v.y)}; }
  /// Metres of a document coordinate.
  double Metres(double v) const { return v / factor_; }
  const ShowDoc& Doc() const { return doc_; }

private:
  const HarmonicBlockRecord* Record(int block) const;
  double PowerProduct(const CVector& p, const CVector& e, int c) const;
  Vec2 PowerPair(Phasor e, const CVector& h, int c) const;

  const ShowDoc& doc_;
  int kind_;
  bool axisymmetric_, polar_;
  double omega_, cos_, sin_, factor_, depth_;
};

/// Makes the harmonic results documents compute their point values and ranges with the full
/// local evaluator; returns the evaluator installed before.
PointEvaluator InstallAcLocalEvaluator();

}  // namespace DavuZaduzEddy
