#pragma once
// The effective B-H curve of AC magnetics: at every knot abscissa x of the entered curve, the
// amplitude of the sinusoid whose RMS equals that of the curve's values over half a period of
// a sinusoidal abscissa of amplitude x.
#include <array>

#include "data/curves/spline.h"

class TransformerBH_Lavers {
public:
  explicit TransformerBH_Lavers(double value = 0) : value_(value) {}
  virtual ~TransformerBH_Lavers() = default;
  /// Builds out from in; true when out has knots.
  virtual bool Transform(CSpline& out, const CSpline& in) const;
  virtual void SetValue(double x);
  virtual double GetValue() const { return value_; }
  virtual void SetAbscissaDriven(bool on) { abscissaDriven_ = on; }
  virtual bool IsAbscissaDriven() const { return abscissaDriven_; }
  virtual void SetBiasRatio(double r);
  virtual double GetBiasRatio() const { return biasRatio_; }

  /// 51 samples A - b + b sin(theta), b = (1 - r) A, theta from 0 to pi.
  std::array<double, 51> SampleHalfWave(double amplitude) const;
  /// Composite Simpson RMS of the samples (an odd count).
  static double SimpsonRms(const double* samples, int count);

private:
  double value_;
  bool abscissaDriven_ = false;
  double biasRatio_ = 0;
};

/// out = the effective curve of in, or a copy of in when the result has no knots.
void MakeEffectiveCurve(CSpline& out, const CSpline& in, double value);
