/*
 * Derives an effective curve by replacing a knot's ordinate with the scaled RMS of the input
 * curve's response to a sampled sine half wave. Transform drives SampleHalfWave, the input's
 * Evaluate and SimpsonRms for each knot in turn; MakeEffectiveCurve runs it with bias ratio 0.
 */
#include "data/curves/effective_bh.h"

#include <cmath>

void TransformerBH_Lavers::SetValue(double x) { value_ = std::fabs(x); }

void TransformerBH_Lavers::SetBiasRatio(double r) { biasRatio_ = std::fabs(r); }

std::array<double, 51> TransformerBH_Lavers::SampleHalfWave(double amplitude) const {
  std::array<double, 51> h{};
  // The wave runs from amplitude - b up to amplitude; ratio 0 gives a pure sine. Fifty steps cover
  // 0 to pi.
  const double b = (1 - biasRatio_) * amplitude;
  double theta = 0;
  for (int k = 0; k < 51; ++k) {
    if (k > 0) theta += 0.06283185307179587;
    h[k] = amplitude - b + b * std::sin(theta);
  }
  return h;
}

double TransformerBH_Lavers::SimpsonRms(const double* q, int n) {
  // Simpson weights 1, 4, 2, ..., 4, 1 need an odd n, as with the 51 samples used here.
  if (n < 3) return n == 1 ? std::fabs(q[0]) : 0.0;
  double sum = q[0] * q[0] + q[n - 1] * q[n - 1];
  for (int k = 1; k < n - 1; ++k) sum += (k % 2 ? 4.0 : 2.0) * q[k] * q[k];
  return std::sqrt(sum * (1.0 / 3.0) / (n - 1));
}

bool TransformerBH_Lavers::Transform(CSpline& out, const CSpline& in) const {
  if (&out == &in) {
    // in is evaluated while out is rebuilt: work from a copy.
    const CSpline copy = in;
    return Transform(out, copy);
  }
  out.Clear();
  out.emptyValue = in.emptyValue;
  const SplineMisc::splineNode* knot = in.First();
  for (int i = 0; i < in.Count(); ++i, knot = knot->next) {
    const double x = knot->x;
    double y = knot->y;
    if (biasRatio_ < 1 && abscissaDriven_ && x > 0) {
      const std::array<double, 51> s = SampleHalfWave(x);
      std::array<double, 51> v{};
      for (int k = 0; k < 51; ++k) v[k] = in.Evaluate(s[k]);
      // The factor sqrt(2) turns the RMS of a sine back into its peak, so a straight line through
      // the origin keeps its ordinates.
      y = 1.4142135623730951 * SimpsonRms(v.data(), 51);
    }
    out.SetPoint(x, y);
  }
  return out.Count() > 0;
}

void MakeEffectiveCurve(CSpline& out, const CSpline& in, double value) {
  if (&out == &in) {
    CSpline copy = in;
    MakeEffectiveCurve(out, copy, value);
    return;
  }
  TransformerBH_Lavers transformer(value);
  transformer.SetAbscissaDriven(true);
  transformer.SetBiasRatio(0);
  if (!transformer.Transform(out, in)) out = in;
}
