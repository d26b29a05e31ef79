/*
 * Local quantities of a time-harmonic field are computed at one point from the complex field
 * values in AcPoint and the record of its block. LocalValue is the hub: it splits a code into a
 * quantity and a form, calls the matching density or vector method and reduces the phasor result
 * to a real number. The forms are 0 for the value at the current phase, 1 for the rms or mean
 * value and 2 for the peak. Problem kind, angular frequency and phase are taken from the document
 * at construction and shared by the methods. InstallAcLocalEvaluator registers the entry points
 * that build an evaluator for each call.
 */
#include "post/acvalues/ac_evaluator.h"

#include "core/numerics/physical_constants.h"
#include "kit/format/temperature_units.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include "common/problem_kind.h"

namespace DavuZaduzEddy {

namespace {

// One over the square root of two, which turns a peak amplitude into an rms value.
constexpr double kRms = 0.7071067811865;
// The reluctivity (m/H) taken where a magnetic block has none: vacuum's, as the data store it.
const double kInverseMu0 = kv::physics::StoredReluctivity(1);

double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

/// Rotates a real vector into (sign +1) or out of (sign -1) the polar frame at (px, py).
Vec2 Rotate(Vec2 v, double px, double py, int sign) {
  const double r = std::hypot(px, py);
  if (!(r > 0)) return v;
  // The first component becomes the radial one: at (0, 1) the vector (0, 1) turns into (1, 0) with
  // sign +1, and sign -1 turns it back.
  const double c = px / r, s = sign * py / r;
  return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

// The rotation is real and linear, so the real and imaginary parts can be turned separately.
CVector RotateC(const CVector& v, double px, double py, int sign) {
  const Vec2 re = Rotate({v.x.real(), v.y.real()}, px, py, sign);
  const Vec2 im = Rotate({v.x.imag(), v.y.imag()}, px, py, sign);
  return {{re.x, im.x}, {re.y, im.y}};
}

double Norm2(const CVector& v) { return std::norm(v.x) + std::norm(v.y); }

}  // namespace

Vec2 PeakVector(const CVector& v) {
  const Vec2 R{v.x.real(), v.y.real()}, I{v.x.imag(), v.y.imag()};
  const double x = Dot(R, R) - Dot(I, I), e = Dot(R, I);
  if (x != 0 || 2 * e != 0) {
    const double t = std::atan2(2 * e, x) / 2, c = std::cos(t), s = std::sin(t);
    return {R.x * c + I.x * s, R.y * c + I.y * s};
  }
  return R;
}

AcEvaluator::AcEvaluator(const ShowDoc& doc) : doc_(doc) {
  const ProblemProps& p = doc.Props();
  kind_ = p.kind;
  // Only magnetic problems can be axisymmetric here, so the divisions by the radius further down
  // never touch the conduction kind.
  axisymmetric_ = kind_ == ProblemKind::AcMagnetics && p.geometryClass == 1;
  polar_ = (p.flags & ProblemFlags::kPolar) != 0;
  omega_ = 2 * std::numbers::pi * p.frequency;
  SetPhase(doc.GetPhase());
  factor_ = doc.IsOpen() && doc.Model().Factor() > 0 ? doc.Model().Factor() : 1.0;
  // An axisymmetric model has a depth of one full turn in radians; the radius is not included.
  depth_ = axisymmetric_ ? 2 * std::numbers::pi : p.zLength;
}

// Keeps the cosine and sine of the phase, which PowerProduct uses for form 0. Means and peaks do
// not depend on them.
void AcEvaluator::SetPhase(double degrees) {
  const double ph = degrees * std::numbers::pi / 180;
  cos_ = std::cos(ph), sin_ = std::sin(ph);
}

// Gives null for a negative block or a closed document, so callers test the result before reading
// it. Conducting() is false in that case too, which lets code behind that check use the record
// directly.
const HarmonicBlockRecord* AcEvaluator::Record(int block) const {
  return block >= 0 && doc_.IsOpen() ? doc_.BlockRecord(static_cast<std::size_t>(block)) : nullptr;
}

bool AcEvaluator::Conducting(int block) const {
  const HarmonicBlockRecord* r = Record(block);
  return r && r->Conducting(kind_);
}

double AcEvaluator::ConductivityAt(int block) const {
  const HarmonicBlockRecord* r = Record(block);
  if (!r || !r->Conducting(kind_)) return 0;
  // One number has to stand for two axes here, and the larger is taken; ConductivityPairAt keeps
  // both.
  if (kind_ == ProblemKind::AcConduction) return std::max(r->conductivity[0], r->conductivity[1]);
  return r->pair.ValueAtOwnTemperature();
}

std::pair<double, double> AcEvaluator::ConductivityPairAt(int block) const {
  const HarmonicBlockRecord* r = Record(block);
  if (kind_ != ProblemKind::AcConduction || !r || !r->Conducting(kind_)) return {0, 0};
  return {r->conductivity[0], r->conductivity[1]};
}

double AcEvaluator::TemperatureAt(int block, const AcPoint& p) const {
  // The AC record keeps no temperatures, so a conductor's temperature is its label's own
  // (constant or a function of position); kind 8 has none.
  const HarmonicBlockRecord* r = Record(block);
  if (kind_ != ProblemKind::AcMagnetics || !r || !r->Conducting(kind_)) return 0;
  const double t = r->pair.TemperatureAt(Metres(p.x), Metres(p.y), 0);
  // Zero is the marker for "no temperature": unset and non-finite results are folded into it, and
  // the callers compare with exactly 0.
  return std::isfinite(t) && t != kUnset ? t : 0;
}

double AcEvaluator::ConductivityAt(int block, const AcPoint& p) const {
  const HarmonicBlockRecord* r = Record(block);
  if (kind_ != ProblemKind::AcMagnetics || !r || !r->Conducting(kind_)) return ConductivityAt(block);
  const double t = TemperatureAt(block, p);
  // Without a usable temperature the conductivity falls back to the one at the label's own
  // temperature.
  if (t == 0) return ConductivityAt(block);
  return r->pair.value.GetValue(0, Metres(p.x), Metres(p.y), t);
}

// Returns the factors that FluxVectorAt applies along the two axes. The order of the cases
// matters: a material given per point wins over the block's curve, and the curve wins over the
// stored pair.
std::pair<double, double> AcEvaluator::MaterialValuesAt(int block, const AcPoint& p, const CVector& v) const {
  const HarmonicBlockRecord* r = Record(block);
  if (kind_ == ProblemKind::AcMagnetics && r && (doc_.BlockMark(static_cast<std::size_t>(block)) & BlockMarks::kPointMaterial)) {
    // An imported reluctivity per node, interpolated into the point record.
    const double nu = p.material > 0 ? p.material : kInverseMu0;
    return {nu, nu};
  }
  if (kind_ == ProblemKind::AcMagnetics && r && (r->flags & BlockRecordFlags::kNonlinear)) {
    const double b = std::sqrt(Norm2(v));
    // The curve's value is divided by b so that multiplying by the field later restores it: a
    // curve value of 800 at b = 1.6 gives a factor of 500.
    const double nu = b > 0 ? EvaluateCurve(r->curve, b) / b : 1.0;
    return {nu, nu};
  }
  // The stored pair as the equations take it: reluctivities (no value: vacuum) or permittivities.
  if (!r || r->basic.size() < 2 * sizeof(float) || (r->flags & BlockRecordFlags::kNonlinear)) {
    if (kind_ == ProblemKind::AcMagnetics) return {kInverseMu0, kInverseMu0};
    return {kv::physics::kEpsilon0, kv::physics::kEpsilon0};
  }
  // The pair is copied out of the raw record as two floats, which the size check above has shown
  // to be present.
  float m[2];
  std::memcpy(m, r->basic.data(), sizeof m);
  // A zero reluctivity is replaced on each axis separately. Permittivities are passed on as
  // stored.
  if (kind_ == ProblemKind::AcMagnetics) return {m[0] != 0 ? m[0] : kInverseMu0, m[1] != 0 ? m[1] : kInverseMu0};
  return {m[0], m[1]};
}

// Gives H from B in magnetic problems and D from E in conduction problems.
CVector AcEvaluator::FluxVectorAt(int block, const AcPoint& p, const CVector& v) const {
  const auto [m1, m2] = MaterialValuesAt(block, p, v);
  const HarmonicBlockRecord* r = Record(block);
  // With equal factors the direction of the axes makes no difference, so the rotation is skipped.
  const bool polarAxes = r && (r->flags & BlockRecordFlags::kCode1) && m1 != m2;
  if (!polarAxes) return {m1 * v.x, m2 * v.y};
  const double px = Metres(p.x), py = Metres(p.y);
  // The vector is turned into the polar frame, scaled there and turned back. At (0, 1), v = (0, 2)
  // with factors 3 and 5 becomes (2, 0), then (6, 0), and returns as (0, 6): the first factor acts
  // radially.
  CVector t = RotateC(v, px, py, 1);
  t.x *= m1, t.y *= m2;
  return RotateC(t, px, py, -1);
}

Phasor AcEvaluator::SourceValue(int block, double xm, double ym) const {
  const HarmonicBlockRecord* r = Record(block);
  if (!r) return 0;
  const int k = block >= 0 ? doc_.ConductorOfBlock(static_cast<std::size_t>(block)) : -1;
  // A density held for the block's conductor takes precedence over the source in the label. The
  // label's amplitude and phase in degrees are used only without one, so 2 at 90 degrees becomes
  // 2i.
  if (k >= 0) return Phasor(doc_.Conductors()[static_cast<std::size_t>(k)].density);
  if (!(r->flags & BlockRecordFlags::kSource)) return 0;
  const double a = r->source.amplitude.GetValue(0, xm, ym, kUnset);
  const double th = r->source.phase.GetValue(0, xm, ym, kUnset) * std::numbers::pi / 180;
  return std::polar(a, th);
}

Phasor AcEvaluator::SourceCurrentDensityAt(int block, const AcPoint& p) const {
  if (kind_ != ProblemKind::AcMagnetics) return 0;
  const double ym = Metres(p.y);
  Phasor j = SourceValue(block, Metres(p.x), ym);
  // A conductor away from its label's reference temperature carries the source scaled with
  // its conductivity.
  if (Conducting(block) && TemperatureAt(block, p) != 0) {
    const double s0 = Record(block)->pair.ValueAtOwnTemperature();
    if (s0 != 0) j *= ConductivityAt(block, p) / s0;
  }
  // In axisymmetric problems y is the radius and the source value still carries a factor of it: 2
  // at 0.5 m gives 4. The axis itself is left out to avoid dividing by zero.
  if (axisymmetric_ && ym > 0) j /= ym;
  return j;
}

Phasor AcEvaluator::EddyCurrentDensityAt(int block, const AcPoint& p) const {
  if (kind_ != ProblemKind::AcMagnetics || !Conducting(block)) return 0;
  const double sigma = ConductivityAt(block, p);
  // The induced part is -i omega sigma A. In axisymmetric problems the stored potential includes
  // the radius, hence the division below.
  Phasor j = Phasor(0, -omega_ * sigma) * Phasor(p.potential);
  const double ym = Metres(p.y);
  if (axisymmetric_ && ym > 0) j /= ym;
  return j;
}

Phasor AcEvaluator::TotalCurrentDensityAt(int block, const AcPoint& p) const {
  return SourceCurrentDensityAt(block, p) + EddyCurrentDensityAt(block, p);
}

Phasor AcEvaluator::ElectricFieldAt(int block, const AcPoint& p) const {
  const double sigma = ConductivityAt(block, p);
  // In a conductor the field follows from the total current, so the part driven by the source is
  // included. Elsewhere only the induced -i omega A remains.
  if (Conducting(block) && sigma != 0) return TotalCurrentDensityAt(block, p) / sigma;
  Phasor a(p.potential);
  const double ym = Metres(p.y);
  if (axisymmetric_ && ym > 0) a /= ym;
  return Phasor(0, -omega_) * a;
}

Phasor AcEvaluator::SourceVoltageAt(int block) const {
  if (kind_ != ProblemKind::AcMagnetics || !Conducting(block)) return 0;
  const HarmonicBlockRecord* r = Record(block);
  const double s0 = r->pair.ValueAtOwnTemperature();
  // Density over conductivity is a field, and times the depth a voltage: 1e6 / 5e7 * 0.5 m = 0.01
  // V. SourceValue is not divided by the radius, so in axisymmetric problems a depth of 2 pi gives
  // the voltage of the full turn.
  return SourceValue(block, 0, 0) / (s0 != 0 ? s0 : 1.0) * depth_;
}

double AcEvaluator::JouleLossDensityAt(int block, const AcPoint& p, int c) const {
  const double sigma = ConductivityAt(block, p);
  if (!Conducting(block) || !(sigma > 0)) return 0;
  const Phasor j = TotalCurrentDensityAt(block, p);
  if (c == 0) return AtPhase(j) * AtPhase(j) / sigma;
  // The mean over a period is half the peak: |j| = 1e6 with sigma = 5e7 gives a peak of 2e4 and a
  // mean of 1e4.
  return std::norm(j) / sigma * (c == 1 ? 0.5 : 1.0);
}

double AcEvaluator::CoreLossDensityAt(int block, const CVector& b) const {
  if (kind_ != ProblemKind::AcMagnetics || block < 0 || !(doc_.BlockMark(static_cast<std::size_t>(block)) & BlockMarks::kCoreLoss)) return 0;
  const HarmonicBlockRecord* r = Record(block);
  if (!r) return 0;
  const double b2 = Norm2(b), bb = std::sqrt(b2), f = doc_.Props().frequency;
  double loss = 0;
  // Each term counts only with a positive coefficient. At b = 2 and f = 50 the coefficients are
  // multiplied by 200, 10000 and 1000.
  if (r->triple.First() > 0) loss += r->triple.First() * b2 * f;
  if (r->triple.Second() > 0) loss += r->triple.Second() * b2 * f * f;
  if (r->triple.Third() > 0) loss += r->triple.Third() * std::pow(bb * f, 1.5);
  return loss;
}

double AcEvaluator::LossDensityAt(int block, const AcPoint& p, int c) const {
  // The core loss has no phase dependence here, so the same amount is added to all three forms of
  // the Joule loss.
  return JouleLossDensityAt(block, p, c) + CoreLossDensityAt(block, {Phasor(p.fx), Phasor(p.fy)});
}

double AcEvaluator::EnergyDensityAt(int block, const AcPoint& p, const CVector& b, int c) const {
  const CVector h = FluxVectorAt(block, p, b);
  if (c == 0) return 0.5 * Dot(VectorAtPhase(b), VectorAtPhase(h));
  // B·H/2 is a constant part (l + m) / 4 plus an oscillation at twice the frequency with amplitude
  // hypot(l - m, x) / 4. The mean is the first part alone and the peak is their sum: l = 4 with m
  // = x = 0 gives 1 and 2.
  const double l = b.x.real() * h.x.real() + b.y.real() * h.y.real();
  const double m = b.x.imag() * h.x.imag() + b.y.imag() * h.y.imag();
  const double x = b.x.imag() * h.x.real() + b.y.imag() * h.y.real() + b.x.real() * h.x.imag() + b.y.real() * h.y.imag();
  if (c == 1) return (l + m) / 4;
  return (l + m + std::hypot(l - m, x)) / 4;
}

// Cross product of an out-of-plane phasor e with the in-plane vector h, which is (-e h.y, e h.x).
// Form 2 adds the oscillation's amplitude to the mean for each component separately, and the two
// extremes need not occur at the same phase.
Vec2 AcEvaluator::PowerPair(Phasor e, const CVector& h, int c) const {
  if (c == 0) return {-AtPhase(h.y) * AtPhase(e), AtPhase(h.x) * AtPhase(e)};
  const double ry = (e * std::conj(h.y)).real(), rx = (e * std::conj(h.x)).real();
  if (c == 1) return {-0.5 * ry, 0.5 * rx};
  return {-0.5 * (ry + std::abs(e * h.y)), 0.5 * (rx + std::abs(e * h.x))};
}

Vec2 AcEvaluator::PoyntingVectorAt(int block, const AcPoint& p, const CVector& b, int c) const {
  return PowerPair(ElectricFieldAt(block, p), FluxVectorAt(block, p, b), c);
}

Vec2 AcEvaluator::LorentzForceDensityAt(int block, const AcPoint& p, const CVector& b, int c) const {
  return PowerPair(TotalCurrentDensityAt(block, p), b, c);
}

CVector AcEvaluator::ConductionCurrentAt(int block, const AcPoint& p) const {
  const HarmonicBlockRecord* r = Record(block);
  const CVector e{Phasor(p.fx), Phasor(p.fy)};
  if (!r || kind_ != ProblemKind::AcConduction) return {};
  const double s1 = r->conductivity[0], s2 = r->conductivity[1];
  // Different conductivities in polar axes take the same turn, scale and turn back as in
  // FluxVectorAt.
  if (!((r->flags & BlockRecordFlags::kCode1) && s1 != s2)) return {s1 * e.x, s2 * e.y};
  const double px = Metres(p.x), py = Metres(p.y);
  CVector t = RotateC(e, px, py, 1);
  t.x *= s1, t.y *= s2;
  return RotateC(t, px, py, -1);
}

CVector AcEvaluator::DisplacementCurrentAt(int block, const AcPoint& p) const {
  const CVector d = FluxVectorAt(block, p, {Phasor(p.fx), Phasor(p.fy)});
  // The time derivative of D is a multiplication by i omega.
  return {Phasor(0, omega_) * d.x, Phasor(0, omega_) * d.y};
}

CVector AcEvaluator::TotalCurrentAt(int block, const AcPoint& p) const {
  const CVector a = ConductionCurrentAt(block, p), b = DisplacementCurrentAt(block, p);
  return {a.x + b.x, a.y + b.y};
}

// Expands the product of two oscillating vectors into a mean q0 and a part at twice the frequency,
// q1 cos 2t + q2 sin 2t. For P = E = (2, 0), q0 and q1 are 2, so the value is 4 at phase 0 and 0
// at 90 degrees, with mean 2 and peak 4.
double AcEvaluator::PowerProduct(const CVector& P, const CVector& E, int c) const {
  const double l = E.x.real() * P.x.real() + E.y.real() * P.y.real();
  const double m = E.x.imag() * P.x.imag() + E.y.imag() * P.y.imag();
  const double x = E.x.real() * P.x.imag() + E.y.real() * P.y.imag() + E.x.imag() * P.x.real() + E.y.imag() * P.y.real();
  const double q0 = (l + m) / 2, q1 = (l - m) / 2, q2 = x / 2;
  if (c == 0) return q0 + q1 * (2 * cos_ * cos_ - 1) + q2 * 2 * cos_ * sin_;
  if (c == 1) return q0;
  return std::fabs(q0) + std::hypot(q1, q2);
}

double AcEvaluator::ActivePowerDensityAt(int block, const AcPoint& p, int c) const {
  if (!Conducting(block)) return 0;
  return PowerProduct(ConductionCurrentAt(block, p), {Phasor(p.fx), Phasor(p.fy)}, c);
}

double AcEvaluator::ReactivePowerDensityAt(int block, const AcPoint& p, int c) const {
  if (!Conducting(block)) return 0;
  // Displacement current runs a quarter period apart from the field, so the mean, form 1, is zero
  // up to rounding and the oscillation shows in the other two forms.
  return PowerProduct(DisplacementCurrentAt(block, p), {Phasor(p.fx), Phasor(p.fy)}, c);
}

double AcEvaluator::TotalPowerDensityAt(int block, const AcPoint& p, int c) const {
  if (!Conducting(block)) return 0;
  return PowerProduct(TotalCurrentAt(block, p), {Phasor(p.fx), Phasor(p.fy)}, c);
}

double AcEvaluator::LocalValue(int code, int block, const AcPoint& p, Vec2 d) const {
  if (kind_ != ProblemKind::AcMagnetics && kind_ != ProblemKind::AcConduction) return 0;
  // Plain names, not a structured binding: the lambdas below capture them, which clang 14
  // refuses for bindings.
  const std::pair<int, int> split = SplitQuantityCode(code, kind_);
  const int q = split.first, c = split.second;
  // d serves as the normal and n, which is d turned by 90 degrees, as the tangent: d = (1, 0)
  // gives n = (0, 1).
  const Vec2 n{-d.y, d.x};
  const double px = Metres(p.x), py = Metres(p.y);
  auto scalar = [&](Phasor z) -> double {
    if (c == 0) return static_cast<float>(AtPhase(z));
    return c == 1 ? std::abs(z) * kRms : std::abs(z);
  };
  auto magnitude = [&](const CVector& v) -> double {
    if (c == 0) {
      const Vec2 t = VectorAtPhase(v);
      return std::hypot(t.x, t.y);
    }
    if (c == 1) return std::sqrt(Norm2(v)) * kRms;
    // The peak needs PeakVector because the components may peak at different times: R = (3, 0) and
    // I = (0, 4) give 4, whereas the root of Norm2 would be 5.
    const Vec2 t = PeakVector(v);
    return std::hypot(t.x, t.y);
  };
  auto component = [&](const CVector& v, bool second) -> double {
    // In polar problems the two components are the radial and the angular one at this point.
    const CVector s = polar_ ? RotateC(v, px, py, 1) : v;
    return scalar(second ? s.y : s.x);
  };
  auto along = [&](const CVector& v, bool normal) -> double {
    return normal ? scalar(d.x * v.x + d.y * v.y) : scalar(n.x * v.x + n.y * v.y);
  };
  auto powerComponent = [&](Vec2 v, bool second) -> double {
    const Vec2 s = polar_ ? Rotate(v, px, py, 1) : v;
    return second ? s.y : s.x;
  };
  const CVector f{Phasor(p.fx), Phasor(p.fy)};
  if (kind_ == ProblemKind::AcMagnetics) {
    switch (q) {
      case 0: return scalar(Phasor(p.potential));
      case 1: return scalar(SourceVoltageAt(block));
      case 2: return magnitude(f);
      case 3: case 4: return component(f, q == 4);
      case 5: return magnitude(FluxVectorAt(block, p, f));
      case 6: case 7: return component(FluxVectorAt(block, p, f), q == 7);
      case 8: return scalar(TotalCurrentDensityAt(block, p));
      case 9: return scalar(SourceCurrentDensityAt(block, p));
      case 10: return scalar(EddyCurrentDensityAt(block, p));
      case 11: return LossDensityAt(block, p, c);
      case 12: return EnergyDensityAt(block, p, f, c);
      case 13: case 16: {
        // The component peaks of PowerPair do not form one vector at one instant, so no peak
        // magnitude is given. The projections in codes 26 to 29 return 0 for the same reason.
        if (c == 2) return 0;
        const Vec2 v = q == 13 ? PoyntingVectorAt(block, p, f, c) : LorentzForceDensityAt(block, p, f, c);
        return std::hypot(v.x, v.y);
      }
      case 14: case 15: return powerComponent(PoyntingVectorAt(block, p, f, c), q == 15);
      case 17: case 18: return powerComponent(LorentzForceDensityAt(block, p, f, c), q == 18);
      case 19: return ConductivityAt(block, p);
      case 20: {
        const auto [m1, m2] = MaterialValuesAt(block, p, f);
        // The larger reluctivity represents both axes, which corresponds to the smaller
        // permeability.
        const double m = std::max(m1, m2);
        return m > 0 ? kv::physics::RelativePermeability(m) : 0;
      }
      case 21: {
        const double t = TemperatureAt(block, p);
        // The "no temperature" marker is passed on unconverted, so that a change of units cannot
        // turn it into a reading.
        return t != 0 ? TemperatureToDisplay(t) : 0;
      }
      case 22: case 23: return along(f, q == 22);
      case 24: case 25: return along(FluxVectorAt(block, p, f), q == 24);
      case 26: case 27: case 28: case 29: {
        if (c == 2) return 0;
        const Vec2 v = q <= 27 ? PoyntingVectorAt(block, p, f, c) : LorentzForceDensityAt(block, p, f, c);
        return (q % 2 == 0) ? Dot(v, d) : Dot(v, n);
      }
      default: return 0;
    }
  }
  // From here on the problem is AC conduction, where the same numbers name other quantities: 8,
  // for instance, is a current density vector instead of a scalar.
  switch (q) {
    case 0: return scalar(Phasor(p.potential));
    case 1: return TotalPowerDensityAt(block, p, c);
    case 2: return magnitude(f);
    case 3: case 4: return component(f, q == 4);
    case 5: return magnitude(FluxVectorAt(block, p, f));
    case 6: case 7: return component(FluxVectorAt(block, p, f), q == 7);
    case 8: return magnitude(ConductionCurrentAt(block, p));
    case 9: case 10: return component(ConductionCurrentAt(block, p), q == 10);
    case 11: return magnitude(DisplacementCurrentAt(block, p));
    case 12: case 13: return component(DisplacementCurrentAt(block, p), q == 13);
    case 14: return magnitude(TotalCurrentAt(block, p));
    case 15: case 16: return component(TotalCurrentAt(block, p), q == 16);
    case 17: return ActivePowerDensityAt(block, p, c);
    case 18: return ReactivePowerDensityAt(block, p, c);
    case 19: return ConductivityAt(block, p);
    case 20: {
      const auto [m1, m2] = MaterialValuesAt(block, p, f);
      return kv::physics::RelativePermittivity(std::max(m1, m2));
    }
    case 22: case 23: return along(f, q == 22);
    case 24: case 25: return along(FluxVectorAt(block, p, f), q == 24);
    case 26: case 27: return along(ConductionCurrentAt(block, p), q == 26);
    case 28: case 29: return along(DisplacementCurrentAt(block, p), q == 28);
    default: return 0;
  }
}

LocalValues AcEvaluator::ComputePointValues(int block, const AcPoint& p) const {
  LocalValues out{};
  for (int i = 0; i < kPointValueCount; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(LocalValue(i, block, p));
  return out;
}

LocalValues AcEvaluator::EvaluateAt(double x, double y, int* block) const {
  LocalValues out;
  // FLT_MAX in every slot and block -1 tell the caller that the point has no values, either
  // because the document is closed or because the point lies in no block.
  out.fill(FLT_MAX);
  if (block) *block = -1;
  if (!doc_.IsOpen()) return out;
  const kv::post::hs::Location at = doc_.Model().Locate(x, y);
  if (at.block < 0) return out;
  if (block) *block = at.block;
  return ComputePointValues(at.block, doc_.PointAt(at, x, y));
}

PointEvaluator InstallAcLocalEvaluator() {
  PointEvaluator previous = SetPointEvaluator([](const ShowDoc& doc, int block, const AcPoint& p) {
    return AcEvaluator(doc).ComputePointValues(block, p);
  });
  SetCodesEvaluator([](const ShowDoc& doc, int block, const AcPoint& p, const std::vector<int>& codes, float* out) {
    // One evaluator serves the whole list of codes, and out must have room for one float per code.
    // It is built anew on each call and so picks up the document's current phase.
    const AcEvaluator e(doc);
    for (std::size_t i = 0; i < codes.size(); ++i) out[i] = static_cast<float>(e.LocalValue(codes[i], block, p));
  });
  return previous;
}

}  // namespace DavuZaduzEddy
