/*
 * Integrates local field values over mesh triangles or along traced contour segments, for AC
 * magnetics and AC conduction. The evaluator supplies values at the corners, a polynomial rule
 * chosen by the integral's number turns them into one contribution, and contributions add up in a
 * shared result in document units. Finish then converts the sum to metres, applies the
 * circumference or the depth of the model, and sets the value kind, so it has to run once, after
 * the last block or part. The slots of a value have fixed roles: 0 real, 2-3 complex, 4-6
 * oscillating, 7-12 oscillating vector, 13-16 complex vector, 17-21 geometry. A failing callback
 * stops the accumulation, and Finish then returns zeros with the error text.
 */
#include "post/acvalues/ac_integrals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include "common/problem_kind.h"

namespace DavuZaduzEddy {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

using Triple = std::array<double, 3>;

// Dot product of two complex vectors in oscillating form: the x and y products are added term by
// term, which is allowed because the three terms are linear coefficients.
Triple Osc(const CVector& u, const CVector& v) {
  const Triple a = OscillatingProduct(u.x, v.x), b = OscillatingProduct(u.y, v.y);
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Triple Add(Triple a, Triple b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Triple Scale(Triple a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
CVector Sum(const CVector& a, const CVector& b) { return {a.x + b.x, a.y + b.y}; }
CVector Half(const CVector& a) { return {a.x * 0.5, a.y * 0.5}; }

/// What the rules need of a point: every integrand is formed from these values.
struct Sample {
  // In axisymmetric documents y is the radius and x runs along the axis; the r weights below are
  // therefore taken from y. Coordinates stay in document units until Finish.
  double x = 0, y = 0;
  // J and E are filled for AC magnetics only, and Jc, Jd, Jt for the other kind; the unused ones
  // stay zero, so a rule that reads them there contributes nothing.
  Phasor A, J, E;
  CVector F, G, Jc, Jd, Jt;
  double sigma = 0;
  AcPoint point;
};

// Averages the corner values instead of asking the evaluator again, so J, G and sigma vary
// linearly along the edge just like the field. The rules count on this: a product of two such
// values is exactly quadratic.
Sample Mid(const Sample& a, const Sample& b) {
  Sample m;
  m.x = (a.x + b.x) / 2, m.y = (a.y + b.y) / 2;
  m.A = (a.A + b.A) / 2.0, m.J = (a.J + b.J) / 2.0, m.E = (a.E + b.E) / 2.0;
  m.F = Half(Sum(a.F, b.F)), m.G = Half(Sum(a.G, b.G));
  m.Jc = Half(Sum(a.Jc, b.Jc)), m.Jd = Half(Sum(a.Jd, b.Jd)), m.Jt = Half(Sum(a.Jt, b.Jt));
  m.sigma = (a.sigma + b.sigma) / 2;
  // The point copy is narrowed to float for the evaluator and callbacks that take a point; the
  // rules themselves use the double values above.
  m.point.x = static_cast<float>(m.x), m.point.y = static_cast<float>(m.y);
  m.point.potential = std::complex<float>(m.A);
  m.point.fx = std::complex<float>(m.F.x), m.point.fy = std::complex<float>(m.F.y);
  m.point.material = (a.point.material + b.point.material) / 2;
  return m;
}

// Does the material and current lookups once per corner, so that the rules can combine values
// freely without going back to the evaluator for most integrals.
Sample Take(const AcEvaluator& e, int block, const AcPoint& p) {
  Sample s;
  s.point = p;
  s.x = p.x, s.y = p.y;
  s.A = Phasor(p.potential);
  s.F = {Phasor(p.fx), Phasor(p.fy)};
  s.G = e.FluxVectorAt(block, p, s.F);
  if (e.Kind() == ProblemKind::AcMagnetics) {
    s.J = e.TotalCurrentDensityAt(block, p);
    s.E = e.ElectricFieldAt(block, p);
  } else {
    s.Jc = e.ConductionCurrentAt(block, p);
    s.Jd = e.DisplacementCurrentAt(block, p);
    s.Jt = {s.Jc.x + s.Jd.x, s.Jc.y + s.Jd.y};
  }
  s.sigma = e.ConductivityAt(block, p);
  return s;
}

// A negative block or one without a record gives an empty name, which the callback receives as its
// label.
std::string LabelName(const ShowDoc& doc, int block) {
  const HarmonicBlockRecord* r = block >= 0 ? doc.BlockRecord(static_cast<std::size_t>(block)) : nullptr;
  return r ? r->name : std::string();
}

}  // namespace

// With u(t) = Re u cos t + Im u sin t, and v alike, the product u(t) v(t) is half of (first +
// second cos 2t + third sin 2t). For u = v = 1 the terms are {1, 1, 0}, and cos² t = (1 + cos 2t)
// / 2. Code that needs the actual mean must bring in that half itself.
std::array<double, 3> OscillatingProduct(Phasor u, Phasor v) {
  return {u.real() * v.real() + u.imag() * v.imag(), u.real() * v.real() - u.imag() * v.imag(),
          u.real() * v.imag() + u.imag() * v.real()};
}

// Finish reads four bits here: 0x800 marks a real result, 0x400 an oscillating one, 0x4 a vector,
// and 0x200 keeps a planar result from being multiplied by the depth. For example 23 gives 0x416,
// an oscillating vector times the depth, while 18 gives 0x212, a complex value of the bare
// cross-section. A number without an entry for the kind gives 0.
std::uint16_t IntegrationFlags(int number, int kind) {
  switch (number) {
    case 100: return 0xa01;
    case 101: return 0x801;
    case 102: return 0x812;
    case 103: return 0xa12;
    case 0: return 0x41;
    case 1: return 0x52;
    case 2: case 4: return 0x201;
    case 3: return kind == ProblemKind::AcMagnetics ? 0x1 : 0;
    case 5: return kind == ProblemKind::AcMagnetics ? 0x1 : 0x9;
    case 6: case 8: return 0x56;
    case 7: case 9: return 0x452;
    case 10: return 0x401;
    case 12: return kind == ProblemKind::AcConduction ? 0x412 : 0;
    case 13: return kind == ProblemKind::AcMagnetics ? 0x412 : 0;
    case 15: return 0x40d;
    case 16: return 0x509;
    default: break;
  }
  // Numbers from here on mean something in one kind only, so the same number asked in the other
  // kind falls through to 0.
  if (kind == ProblemKind::AcMagnetics) {
    switch (number) {
      case 17: return 0x12;
      case 18: case 19: case 20: return 0x212;
      case 21: return 0x412;
      case 22: return 0x401;
      case 23: return 0x416;
      case 24: return 0x512;
      case 31: case 32: return 0x812;
      case kWizardCurrent: return 0x212;
      case kWizardFlux: return 0x12;
      default: return 0;
    }
  }
  if (kind == ProblemKind::AcConduction) {
    if (number >= 25 && number <= 27) return 0x1;
    if (number >= 28 && number <= 30) return 0x412;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Area integrals.

AreaIntegrator::AreaIntegrator(const ShowDoc& doc, int number, IntegrandCallback* callback, int mode)
    : doc_(doc), eval_(doc), number_(number), callback_(callback), mode_(mode) {}

// Returns the raw contribution of one triangle, in document units and without 2 pi or depth.
// Corner order matters: a clockwise triangle gives a negative contribution, which the clipped
// pieces of a contour rely on.
IntegralValue AreaIntegrator::AccumulateTriangle(int block, const AcPoint& q1, const AcPoint& q2, const AcPoint& q3) {
  IntegralValue out;
  const bool axi = doc_.Props().geometryClass == 1;
  const Sample s[3] = {Take(eval_, block, q1), Take(eval_, block, q2), Take(eval_, block, q3)};
  // Twice the signed area, positive for counter-clockwise corners: (0,0), (1,0), (0,1) give 1, for
  // an area of 0.5. That is why the rules below divide by 6 where an area-based formula would
  // divide by 3.
  const double K = (s[1].y - s[2].y) * (s[0].x - s[2].x) - (s[0].y - s[2].y) * (s[1].x - s[2].x);
  // Filled for each number, so the pure geometry integrals 102 and 103 need no case in the switch
  // below.
  out[18] = out[21] = K;
  // The integral of r over the triangle, its area times the mean corner radius; Finish multiplies
  // it by 2 pi to get the volume of revolution.
  if (axi) out[20] = (s[0].y + s[1].y + s[2].y) * K / 6;
  // Edge midpoints in the order of the edges 2-3, 3-1, 1-2 (index: the opposite corner).
  const Sample m[3] = {Mid(s[1], s[2]), Mid(s[2], s[0]), Mid(s[0], s[1])};
  const double r[3] = {s[0].y, s[1].y, s[2].y};
  // Area times the mean of the corners, exact for linear integrands. It carries no radius weight,
  // so in axisymmetric documents it gives a plain integral over the cross-section.
  auto vertexRule = [&](auto f) {
    auto sum = f(s[0]);
    sum = sum + f(s[1]);
    sum = sum + f(s[2]);
    return sum * (K / 6);
  };
  // Quadratic integrands: plane midpoint rule; axisymmetric the cubic rule weighted by r.
  auto quadRule = [&](auto f, const double* w) {
    using T = decltype(f(s[0]));
    if (!w) return (f(m[0]) + f(m[1]) + f(m[2])) * (K / 6);
    // Exact for a quadratic integrand times a linear weight. With f = 1 and all weights 1 the
    // corner terms vanish and each midpoint gives 4 * 5 = 20, so 60 K / 120 = K / 2, the area.
    // Corner coefficients can be negative, which is normal for this rule.
    T sum = f(s[0]) * (2 * w[0] - w[1] - w[2]);
    sum = sum + f(s[1]) * (2 * w[1] - w[2] - w[0]);
    sum = sum + f(s[2]) * (2 * w[2] - w[0] - w[1]);
    // Midpoint of the edge opposite corner k joins i and j.
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      sum = sum + f(m[k]) * (4 * (2 * w[i] + 2 * w[j] + w[k]));
    }
    return sum * (K / 120);
  };
  const double* rw = axi ? r : nullptr;
  auto setC = [&](Phasor z) { out[2] += z.real(), out[3] += z.imag(); };
  auto setT = [&](Triple t) { out[4] += t[0], out[5] += t[1], out[6] += t[2]; };
  auto setV = [&](const CVector& v) {
    out[13] += v.x.real(), out[14] += v.y.real(), out[15] += v.x.imag(), out[16] += v.y.imag();
  };
  // The rules need operator+ and a product with a number; the array and vector types have neither,
  // so these thin wrappers supply them for a triple, a complex vector and a pair of triples.
  struct TV {
    Triple t;
    TV operator+(const TV& o) const { return {Add(t, o.t)}; }
    TV operator*(double x) const { return {Scale(t, x)}; }
  };
  struct CV {
    CVector v;
    CV operator+(const CV& o) const { return {Sum(v, o.v)}; }
    CV operator*(double x) const { return {{v.x * x, v.y * x}}; }
  };
  struct OV {
    Triple x, y;
    OV operator+(const OV& o) const { return {Add(x, o.x), Add(y, o.y)}; }
    OV operator*(double a) const { return {Scale(x, a), Scale(y, a)}; }
  };
  const bool magnetic = eval_.Kind() == ProblemKind::AcMagnetics;
  const bool conducting = eval_.Conducting(block);
  auto radial = [&](auto f) {
    // The radius rule: the midpoint rule of r f (axisymmetric), the vertex rule otherwise.
    if (!axi) return vertexRule(f);
    return (f(m[0]) * m[0].y + f(m[1]) * m[1].y + f(m[2]) * m[2].y) * (K / 6);
  };
  switch (number_) {
    case 1:
    case 17:
      setC(radial([&](const Sample& p) {
        // The division cancels the r weight that the radius rule applies, leaving an integral of A
        // over the cross-section. Points on the axis give 0 instead of dividing by zero. Finish
        // makes up for the one length fewer in the units of 1 and 17.
        if (axi && magnetic) return p.y != 0 ? p.A / p.y : Phasor(0);
        return p.A;
      }));
      break;
    case 18: setC(vertexRule([&](const Sample& p) { return p.J; })); break;
    case 19: setC(vertexRule([&](const Sample& p) { return eval_.SourceCurrentDensityAt(block, p.point); })); break;
    case 20: setC(vertexRule([&](const Sample& p) { return eval_.EddyCurrentDensityAt(block, p.point); })); break;
    // A block that does not conduct is given unit density, so the result there is simply its
    // cross-section area; the flux case below uses the same substitution, which keeps the two
    // consistent.
    case kWizardCurrent: setC(vertexRule([&](const Sample& p) { return conducting ? p.J : Phasor(1); })); break;
    case kWizardFlux: {
      // The complex product (J or 1) A, real and imaginary parts as a pair.
      auto g = [&](const Sample& p) {
        const Phasor z = (conducting ? p.J : Phasor(1)) * p.A;
        return TV{{z.real(), z.imag(), 0}};
      };
      const TV t = quadRule(g, rw);
      out[2] += t.t[0], out[3] += t.t[1];
      break;
    }
    case 6: setV(radial([&](const Sample& p) { return CV{p.F}; }).v); break;
    case 8: setV(radial([&](const Sample& p) { return CV{p.G}; }).v); break;
    case 7: setT(quadRule([&](const Sample& p) { return TV{Osc(p.F, p.F)}; }, rw).t); break;
    case 9: setT(quadRule([&](const Sample& p) { return TV{Osc(p.G, p.G)}; }, rw).t); break;
    case 11:
    case 12:
    case 13: setT(quadRule([&](const Sample& p) { return TV{Osc(p.G, p.F)}; }, rw).t); break;
    case 21: setT(quadRule([&](const Sample& p) { return TV{OscillatingProduct(p.J, p.E)}; }, rw).t); break;
    case 23: {
      // The force density J x B has the components -J By and J Bx. The slots interleave the axes:
      // 7, 9, 11 hold the three terms for x and 8, 10, 12 those for y.
      const OV o = quadRule([&](const Sample& p) { return OV{OscillatingProduct(-p.F.y, p.J), OscillatingProduct(p.F.x, p.J)}; }, rw);
      out[7] += o.x[0], out[8] += o.y[0], out[9] += o.x[1], out[10] += o.y[1], out[11] += o.x[2], out[12] += o.y[2];
      break;
    }
    case 24: {
      const double xs[3] = {s[0].x, s[1].x, s[2].x};
      // The lever arm is passed as the linear weight, in planar documents too, so the product of
      // arm, field and current is still integrated exactly.
      const TV fx = quadRule([&](const Sample& p) { return TV{OscillatingProduct(-p.F.y, p.J)}; }, r);
      const TV fy = quadRule([&](const Sample& p) { return TV{OscillatingProduct(p.F.x, p.J)}; }, xs);
      setT(Add(fx.t, Scale(fy.t, -1)));
      break;
    }
    case 28: setT(quadRule([&](const Sample& p) { return TV{Osc(p.Jc, p.F)}; }, rw).t); break;
    case 29: setT(quadRule([&](const Sample& p) { return TV{Osc(p.Jd, p.F)}; }, rw).t); break;
    case 30: setT(quadRule([&](const Sample& p) { return TV{Osc(p.Jt, p.F)}; }, rw).t); break;
    case 31:
      // The radius is taken in metres here, unlike the coordinates elsewhere, so this sum is left
      // with the units of an area only. On the axis the division is left out.
      out[0] += vertexRule([&](const Sample& p) {
        const double rm = eval_.Metres(p.y);
        return axi && rm != 0 ? p.sigma / rm : p.sigma;
      });
      break;
    case 32:
      out[0] += quadRule([&](const Sample& p) { return TV{{eval_.CoreLossDensityAt(block, p.F), 0, 0}}; }, rw).t[0];
      break;
    case kCustomArea: {
      // Without a callback the triangle still adds its geometry, and the integral itself stays
      // zero without an error.
      if (!callback_ || !result_.ok) break;
      const std::string label = LabelName(doc_, block);
      auto call = [&](const Sample& p, IntegralValue& v, int& kind) {
        std::string error;
        if (!callback_->Evaluate(p.point, label, v, kind, error)) {
          result_.ok = false;
          result_.error = error.empty() ? "the integrand failed" : error;
          return false;
        }
        return true;
      };
      IntegralValue mv[3];
      int kinds[3] = {1, 1, 1};
      for (int k = 0; k < 3; ++k)
        if (!call(m[k], mv[k], kinds[k])) return {};
      // The kind reported for the first midpoint decides for the result, and later triangles
      // overwrite it, so a callback should answer with the same kind at each point.
      result_.kind = kinds[0];
      IntegralValue sum;
      // Mode 4 is the volume integral: the same radius-weighted rule as above, written out per
      // slot, which also needs the corners. Other modes take the three midpoints, and the callback
      // runs three times per triangle instead of six.
      if (axi && mode_ == 4) {
        IntegralValue vv[3];
        for (int k = 0; k < 3; ++k)
          if (!call(s[k], vv[k], kinds[k])) return {};
        for (std::size_t i = 0; i < 22; ++i) {
          double acc = 0;
          for (int k = 0; k < 3; ++k) {
            const int a = (k + 1) % 3, b = (k + 2) % 3;
            acc += vv[k][i] * (2 * r[k] - r[a] - r[b]) + 4 * (2 * r[a] + 2 * r[b] + r[k]) * mv[k][i];
          }
          sum[i] = acc * K / 120;
        }
      } else {
        for (std::size_t i = 0; i < 22; ++i) sum[i] = (mv[0][i] + mv[1][i] + mv[2][i]) * K / 6;
      }
      // Slots 18, 20 and 21 already hold the geometry of this triangle, and whatever the callback
      // wrote there must not be added to it.
      for (std::size_t i = 0; i < 22; ++i)
        if (i != 18 && i != 20 && i != 21) out[i] += sum[i];
      break;
    }
    default: break;
  }
  return out;
}

// Blocks that are out of range or inactive are skipped without an error. A block passed twice is
// counted twice.
void AreaIntegrator::AddBlock(int block) {
  if (!doc_.IsOpen() || block < 0 || !result_.ok) return;
  const kv::post::hs::ResultsModel& m = doc_.Model();
  if (static_cast<std::size_t>(block) >= m.Mesh().blocks.size() || !m.Active(static_cast<std::size_t>(block))) return;
  // Joule loss exists only where the block conducts, and core loss only where the block carries
  // the core-loss mark; other blocks add neither loss nor geometry.
  if (number_ == 21 && !eval_.Conducting(block)) return;
  if (number_ == 32 && !(doc_.BlockMark(static_cast<std::size_t>(block)) & BlockMarks::kCoreLoss)) return;
  const kv::post::hs::ElementTable& t = m.Table(static_cast<std::size_t>(block));
  for (const auto& tri : t.triangles) {
    const AcPoint p1 = doc_.NodePoint(static_cast<std::size_t>(block), static_cast<std::size_t>(tri[0]));
    const AcPoint p2 = doc_.NodePoint(static_cast<std::size_t>(block), static_cast<std::size_t>(tri[1]));
    const AcPoint p3 = doc_.NodePoint(static_cast<std::size_t>(block), static_cast<std::size_t>(tri[2]));
    const IntegralValue v = AccumulateTriangle(block, p1, p2, p3);
    if (!result_.ok) return;
    result_.value += v;
  }
}

// Scales the stored sum in place, so a second call would scale it again. The order of the steps
// matters, since several of them multiply the whole value and the geometry slots are put back
// afterwards.
IntegralResult AreaIntegrator::Finish() {
  IntegralValue& v = result_.value;
  if (!result_.ok) {
    v = IntegralValue{};
    return result_;
  }
  const bool axi = doc_.Props().geometryClass == 1;
  // Document units per metre: with 1000, a planar integral is multiplied by 1e-6. A closed
  // document or a factor that is not positive falls back to 1.
  const double a = doc_.IsOpen() && doc_.Model().Factor() > 0 ? doc_.Model().Factor() : 1.0;
  const int n = number_;
  const double area2 = v[18];
  if (axi) {
    const double i20 = v[20];
    // These are currents through the cross-section, so they get no 2 pi; the factor a offsets one
    // of the three divisions by a below, leaving the 1 / a² of an area.
    if (n == 18 || n == 19 || n == 20 || n == kWizardCurrent || (n == kCustomArea && mode_ == 2)) {
      v[2] *= a, v[3] *= a;
    } else if (n == 31) {
      // Together with the division by the radius in the integrand this sums sigma dS / (2 pi r),
      // the conductance of parallel rings around the axis.
      v[0] /= kTwoPi, v[1] /= kTwoPi;
    } else {
      v *= kTwoPi;
    }
    // The radius was cancelled in the integrand, so one length fewer has to be converted: 1 / a³
    // times a leaves 1 / a².
    if (eval_.Kind() == ProblemKind::AcMagnetics && n == 1) v *= a;
    // Slots 8, 10 and 12 are the radial force, which cancels around the full circle; only the
    // axial part remains.
    if (n == 23) v[8] = v[10] = v[12] = 0;
    // The whole-value multiplications above also hit the geometry, so the volume and twice the
    // area are rebuilt from the saved numbers, before the unit conversion.
    v[20] = kTwoPi * i20;
    v[18] = area2;
  } else {
    v[20] = v[18] / 2;
  }
  if (a != 1) {
    v *= 1 / (axi ? a * a * a : a * a);
    if (axi) v[18] *= a;
    // The lever arm is a coordinate as well and needs one more conversion to metres.
    if (n == 24) v[4] /= a, v[5] /= a, v[6] /= a;
    if (n == 31 && axi) v[0] *= a, v[1] *= a;
  }
  if (n == 17) {
    const double s = v[18];
    // Slot 18 is twice the area, so 2 / s divides by the area and turns the integral into a mean.
    // A constant A in a planar model comes back as A here and is multiplied by the depth further
    // down. Zero area gives 0.
    const double f = s != 0 ? 2 / s * (axi ? a : 1.0) : 0.0;
    v[2] *= f, v[3] *= f;
  }
  if (n >= 12 && n <= 14) v *= 0.5;
  // Copied before the depth is applied: 102 lacks the 0x200 flag, so slot 0 gets its depth in the
  // loop below, and copying afterwards would count it twice. 103 has the flag and stays an area.
  if (n == 102) v[0] = v[20];
  if (n == 103) v[0] = v[18] / 2;
  if (!axi) {
    const double h = doc_.Props().zLength;
    v[19] *= h, v[20] *= h;
    if (n == 31) {
      // Ring or strip conductance falls with the length of the path, so this one number is divided
      // by the depth, with 0 for a zero depth.
      for (std::size_t i = 0; i <= 16; ++i) v[i] = h != 0 ? v[i] / h : 0.0;
    } else if (n == kCustomArea ? mode_ == 4 : !(IntegrationFlags(n, eval_.Kind()) & 0x200)) {
      for (std::size_t i = 0; i <= 16; ++i) v[i] *= h;
    }
  }
  if (n != kCustomArea) {
    const std::uint16_t f = IntegrationFlags(n, eval_.Kind());
    if (f & 0x800) result_.kind = ValueKind::kReal;
    else if (f & 0x400) result_.kind = (f & 0x4) ? ValueKind::kOscillatingVector : ValueKind::kOscillating;
    else result_.kind = (f & 0x4) ? ValueKind::kComplexVector : ValueKind::kComplex;
    if (n >= 100) result_.kind = ValueKind::kReal;
  }
  return result_;
}

namespace {

/// The polygon of a closed contour, counter-clockwise.
std::vector<Vec2> ContourPolygon(const std::vector<ContourPart>& contour) {
  // Each part adds its start but not its end, which the next part supplies; the parts must
  // therefore follow one another and close, or the polygon gets edges that the contour does not
  // have.
  std::vector<Vec2> poly;
  for (const ContourPart& part : contour) {
    if (part.radius > 0) {
      const double a0 = std::atan2(part.start.y - part.centre.y, part.start.x - part.centre.x);
      const double a1 = std::atan2(part.end.y - part.centre.y, part.end.x - part.centre.x);
      const double sign = part.clockwise ? -1 : 1;
      // Brought into the range above 0 up to a full turn, in the arc's own direction. An arc whose
      // start and end coincide becomes a full circle, not an empty one.
      double sweep = sign * (a1 - a0);
      while (sweep <= 0) sweep += kTwoPi;
      // One chord per half degree and at least 16: a quarter circle gets 180 points, a 2 degree
      // arc 16.
      const int n = std::max(16, static_cast<int>(std::ceil(sweep / kTwoPi * 720)));
      for (int i = 0; i < n; ++i) {
        const double a = a0 + sign * sweep * i / n;
        poly.push_back({part.centre.x + part.radius * std::cos(a), part.centre.y + part.radius * std::sin(a)});
      }
    } else {
      poly.push_back(part.start);
    }
  }
  double area = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // The sum is twice the signed area, negative for a clockwise contour. Reversing makes the pieces
  // clipped from it counter-clockwise, so that their contributions come out positive.
  if (area < 0) std::reverse(poly.begin(), poly.end());
  return poly;
}

// Counts the edges crossed by a ray towards +x; an odd count is inside. Comparing with > on one
// side only makes a vertex shared by two edges count once, and it also excludes horizontal edges,
// so the division cannot be by zero.
bool InsidePolygon(const std::vector<Vec2>& poly, Vec2 p) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2 a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

void AreaIntegrator::AddBlockInside(int block, const std::vector<Vec2>& poly) {
  if (!doc_.IsOpen() || block < 0 || !result_.ok || poly.size() < 3) return;
  const kv::post::hs::ResultsModel& m = doc_.Model();
  if (static_cast<std::size_t>(block) >= m.Mesh().blocks.size() || !m.Active(static_cast<std::size_t>(block))) return;
  if (number_ == 21 && !eval_.Conducting(block)) return;
  if (number_ == 32 && !(doc_.BlockMark(static_cast<std::size_t>(block)) & BlockMarks::kCoreLoss)) return;
  const kv::post::hs::ElementTable& t = m.Table(static_cast<std::size_t>(block));
  double lx = poly[0].x, hx = lx, ly = poly[0].y, hy = ly;
  for (const Vec2& p : poly) lx = std::min(lx, p.x), hx = std::max(hx, p.x), ly = std::min(ly, p.y), hy = std::max(hy, p.y);
  for (std::size_t k = 0; k < t.triangles.size(); ++k) {
    const auto& tri = t.triangles[k];
    AcPoint c[3];
    Vec2 v[3];
    for (int j = 0; j < 3; ++j) {
      c[j] = doc_.NodePoint(static_cast<std::size_t>(block), static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]));
      v[j] = {c[j].x, c[j].y};
    }
    const double tlx = std::min({v[0].x, v[1].x, v[2].x}), thx = std::max({v[0].x, v[1].x, v[2].x});
    const double tly = std::min({v[0].y, v[1].y, v[2].y}), thy = std::max({v[0].y, v[1].y, v[2].y});
    // The bounding boxes sort out most distant triangles before the costlier polygon tests.
    if (thx < lx || tlx > hx || thy < ly || tly > hy) continue;
    const bool all = InsidePolygon(poly, v[0]) && InsidePolygon(poly, v[1]) && InsidePolygon(poly, v[2]);
    bool crossed = false;
    if (all) {
      // Whole unless an edge of the contour passes through it.
      for (const Vec2& p : poly)
        if (p.x >= tlx && p.x <= thx && p.y >= tly && p.y <= thy) crossed = true;
    }
    if (all && !crossed) {
      const IntegralValue val = AccumulateTriangle(block, c[0], c[1], c[2]);
      if (!result_.ok) return;
      result_.value += val;
      continue;
    }
    // The contour polygon clipped by the triangle (a convex window): its fan gives the part
    // of the triangle inside the contour.
    std::vector<Vec2> piece = poly;
    for (int e = 0; e < 3 && !piece.empty(); ++e) {
      const Vec2 a = v[e], b = v[(e + 1) % 3];
      // Positive to the left of the edge, which is the inner side for a counter-clockwise
      // triangle; the clipping depends on that corner order in the mesh.
      auto side = [&](Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
      std::vector<Vec2> out;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const Vec2 p = piece[i], q = piece[(i + 1) % piece.size()];
        const double sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
          // Fraction of the way from p to q where the edge line is met. The signs differ here, so
          // the denominator is not zero: sp = 1 and sq = -3 give u = 0.25.
          const double u = sp / (sp - sq);
          out.push_back({p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)});
        }
      }
      piece = std::move(out);
    }
    if (piece.size() < 3) continue;
    const double K = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (K == 0) continue;
    auto at = [&](Vec2 q) {
      kv::post::hs::Location loc;
      loc.block = block, loc.triangle = static_cast<int>(k);
      for (int j = 0; j < 3; ++j) {
        const Vec2 u = v[(j + 1) % 3], w = v[(j + 2) % 3];
        // Barycentric weight of corner j: the signed area opposite to it over that of the whole
        // triangle. It is 1 at the corner itself and 0 on the opposite edge, and the three add up
        // to 1. Triangles without area were skipped above because of this division.
        loc.weight[j] = ((u.x - q.x) * (w.y - q.y) - (w.x - q.x) * (u.y - q.y)) / K;
      }
      return doc_.PointAt(loc, q.x, q.y);
    };
    const AcPoint p0 = at(piece[0]);
    // A concave piece gives some fan triangles with negative K, and their contributions cancel
    // what the others cover in excess. All fan points lie in the same mesh triangle, so one set of
    // corner data serves them.
    for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
      const IntegralValue val = AccumulateTriangle(block, p0, at(piece[i]), at(piece[i + 1]));
      if (!result_.ok) return;
      result_.value += val;
    }
  }
}

IntegralResult IntegrateInsideContour(const ShowDoc& doc, int number, const std::vector<ContourPart>& contour,
                                      IntegrandCallback* callback, int mode) {
  AreaIntegrator in(doc, number, callback, mode);
  const std::vector<Vec2> poly = ContourPolygon(contour);
  // Each block of the mesh is offered; inactive ones and triangles away from the contour drop out
  // in AddBlockInside.
  if (doc.IsOpen())
    for (std::size_t b = 0; b < doc.Model().Mesh().blocks.size(); ++b) in.AddBlockInside(static_cast<int>(b), poly);
  return in.Finish();
}

IntegralResult IntegrateOverBlocks(const ShowDoc& doc, int number, const std::vector<int>& blocks, IntegrandCallback* callback,
                                   int mode) {
  AreaIntegrator in(doc, number, callback, mode);
  for (int b : blocks) in.AddBlock(b);
  return in.Finish();
}

// A negative record takes each active block, whatever its label; otherwise the active blocks with
// that label index are taken. A closed document gives an empty list and so a zero result.
IntegralResult IntegrateOverLabel(const ShowDoc& doc, int number, int record, IntegrandCallback* callback, int mode) {
  std::vector<int> blocks;
  if (doc.IsOpen())
    for (std::size_t b = 0; b < doc.Model().Mesh().blocks.size(); ++b)
      if (doc.Model().Active(b) && (record < 0 || doc.BlockLabelIndex(b) == record)) blocks.push_back(static_cast<int>(b));
  return IntegrateOverBlocks(doc, number, blocks, callback, mode);
}

IntegralResult IntegrateOverSelectedBlocks(const ShowDoc& doc, int number, IntegrandCallback* callback, int mode) {
  return IntegrateOverLabel(doc, number, -1, callback, mode);
}

// ---------------------------------------------------------------------------------------
// Contour integrals.

ContourIntegrator::ContourIntegrator(const ShowDoc& doc, int number, IntegrandCallback* callback, int mode)
    : doc_(doc), eval_(doc), number_(number), callback_(callback), mode_(mode) {}

// Contribution of one straight step inside a block, with fields linear between its ends. The end
// order matters: swapping the ends reverses the sign of the flux and circulation integrals.
IntegralValue ContourIntegrator::AccumulateSegment(int block, const AcPoint& q1, const AcPoint& q2) {
  IntegralValue out;
  const bool axi = doc_.Props().geometryClass == 1;
  const Sample s1 = Take(eval_, block, q1), s2 = Take(eval_, block, q2);
  const double dx = s2.x - s1.x, dy = s2.y - s1.y, L = std::hypot(dx, dy);
  const double r1 = s1.y, r2 = s2.y;
  out[17] += L;
  out[19] += axi ? (r1 + r2) * L / 2 : L;
  // The vector (dy, -dx) points to the right of the direction of travel, outwards on a
  // counter-clockwise contour, and has the length of the step. That is why fluxes and tractions
  // are not multiplied by L again.
  auto normal = [&](const CVector& v) { return v.x * dy - v.y * dx; };
  auto tangent = [&](const CVector& v) { return v.x * dx + v.y * dy; };
  auto setC = [&](Phasor z) { out[2] += z.real(), out[3] += z.imag(); };
  auto flux = [&](const CVector& a, const CVector& b) {
    if (!axi) return (normal(a) + normal(b)) / 2.0;
    // Exact integral of a linear radius times a linear value. With r1 = r2 = 1 and equal ends it
    // is (3 + 3) / 6, the end value itself.
    return ((2 * r1 + r2) * normal(a) + (r1 + 2 * r2) * normal(b)) / 6.0;
  };
  switch (number_) {
    case 0:
      setC(axi ? ((2 * r1 + r2) * s1.A + (r1 + 2 * r2) * s2.A) * (L / 6) : (s1.A + s2.A) * (L / 2));
      break;
    case 2: setC((tangent(s1.F) + tangent(s2.F)) / 2.0); break;
    case 4: setC((tangent(s1.G) + tangent(s2.G)) / 2.0); break;
    case 3: setC(flux(s1.F, s2.F)); break;
    case 5: setC(flux(s1.G, s2.G)); break;
    case 25: setC(flux(s1.Jc, s2.Jc)); break;
    case 26: setC(flux(s1.Jd, s2.Jd)); break;
    case 27: setC(flux(s1.Jt, s2.Jt)); break;
    case 10: {
      // a and b are the products at the two ends and c the mixed ones; together they integrate a
      // product of two linear fields exactly. For constant fields c = 2a and the planar sum is 6a
      // L / 6 = a L.
      const Triple a = Osc(s1.F, s1.G), b = Osc(s2.F, s2.G), c = Add(Osc(s1.F, s2.G), Osc(s2.F, s1.G));
      Triple t;
      if (!axi) t = Scale(Add(Add(Scale(a, 2), Scale(b, 2)), c), L / 6);
      else t = Scale(Add(Add(Scale(a, 3 * r1 + r2), Scale(b, r1 + 3 * r2)), Scale(c, r1 + r2)), L / 12);
      out[4] += t[0], out[5] += t[1], out[6] += t[2];
      break;
    }
    case 15:
    case 16: {
      // Tractions of the oscillating Maxwell tensor on n = (dy, -dx), halved.
      auto traction = [&](const CVector& F, const CVector& G) {
        const Triple xx = Add(OscillatingProduct(F.x, G.x), Scale(OscillatingProduct(F.y, G.y), -1));
        const Triple xy = Add(OscillatingProduct(F.x, G.y), OscillatingProduct(G.x, F.y));
        // t = M n / 2 with yy = -xx.
        const Triple tx = Scale(Add(Scale(xx, dy), Scale(xy, -dx)), 0.5);
        const Triple ty = Scale(Add(Scale(xy, dy), Scale(xx, dx)), 0.5);
        return std::array<Triple, 2>{tx, ty};
      };
      // ts uses the sums of the end fields, twice the midpoint fields, so the quadratic traction
      // comes out four times its midpoint value. Simpson's weights 1, 4, 1 are then just t1 + ts +
      // t2, over 6.
      const auto t1 = traction(s1.F, s1.G), t2 = traction(s2.F, s2.G), ts = traction(Sum(s1.F, s2.F), Sum(s1.G, s2.G));
      if (number_ == 15) {
        for (int c = 0; c < 2; ++c) {
          Triple f;
          if (!axi) f = Scale(Add(Add(ts[c], t1[c]), t2[c]), 1.0 / 6);
          else f = Scale(Add(Add(Scale(ts[c], r1 + r2), Scale(t1[c], 2 * r1)), Scale(t2[c], 2 * r2)), 1.0 / 12);
          out[7 + c] += f[0], out[9 + c] += f[1], out[11 + c] += f[2];
        }
      } else {
        for (int i = 0; i < 3; ++i) {
          const double x1 = s1.x, y1 = s1.y, x2 = s2.x, y2 = s2.y;
          // Moment x ty - y tx about the document's origin. The midpoint arm (x1 + x2) / 2
          // explains the 12 in the first term against the 6 of the ends.
          out[4 + i] += ((x1 + x2) * ts[1][i] - (y1 + y2) * ts[0][i]) / 12 +
                        (x1 * t1[1][i] - y1 * t1[0][i] + x2 * t2[1][i] - y2 * t2[0][i]) / 6;
        }
      }
      break;
    }
    case 22: {
      // The out-of-plane E crossed with the in-plane G gives E (-Gy, Gx). As with the traction,
      // the product of the sums stands for four midpoint values.
      auto rot = [](const CVector& g) { return CVector{-g.y, g.x}; };
      auto prod = [&](const CVector& g, Phasor e) {
        const CVector rg = rot(g);
        return std::array<Triple, 2>{OscillatingProduct(rg.x, e), OscillatingProduct(rg.y, e)};
      };
      const auto S1 = prod(s1.G, s1.E), S2 = prod(s2.G, s2.E), Ss = prod(Sum(s1.G, s2.G), s1.E + s2.E);
      for (int i = 0; i < 3; ++i) {
        double sx, sy;
        if (!axi) sx = S1[0][i] + S2[0][i] + Ss[0][i], sy = S1[1][i] + S2[1][i] + Ss[1][i];
        else
          sx = r1 * S1[0][i] + r2 * S2[0][i] + (r1 + r2) / 2 * Ss[0][i],
          sy = r1 * S1[1][i] + r2 * S2[1][i] + (r1 + r2) / 2 * Ss[1][i];
        out[4 + i] += (sx * dy - sy * dx) / 6;
      }
      break;
    }
    case kCustomContour: {
      if (!callback_ || !result_.ok) break;
      const std::string label = LabelName(doc_, block);
      const Sample mid = Mid(s1, s2);
      IntegralValue M, S, E;
      int km = 1, ks = 1, ke = 1;
      std::string error;
      // The midpoint comes first and its kind decides which slots are read at all three points.
      // The calls stop at the first failure, whose message is kept.
      if (!callback_->Evaluate(mid.point, label, M, km, error) || !callback_->Evaluate(s1.point, label, S, ks, error) ||
          !callback_->Evaluate(s2.point, label, E, ke, error)) {
        result_.ok = false;
        result_.error = error.empty() ? "the integrand failed" : error;
        return {};
      }
      auto scalarRule = [&](std::size_t i) {
        // Mode 3 is the surface integral: Simpson's midpoint weight 4 times the radius (r1 + r2) /
        // 2 becomes 2 (r1 + r2).
        if (axi && mode_ == 3) return (2 * (r1 + r2) * M[i] + r1 * S[i] + r2 * E[i]) * L / 6;
        return (4 * M[i] + S[i] + E[i]) * L / 6;
      };
      auto normalRule = [&](std::size_t ix, std::size_t iy) {
        if (!axi) return ((4 * M[ix] + S[ix] + E[ix]) * dy - (4 * M[iy] + S[iy] + E[iy]) * dx) / 6;
        auto n = [&](const IntegralValue& v) { return v[ix] * dy - v[iy] * dx; };
        return (r1 * n(S) + 2 * (r1 + r2) * n(M) + r2 * n(E)) / 6;
      };
      if (km == ValueKind::kReal) {
        result_.kind = ValueKind::kReal;
        out[0] += scalarRule(0);
      } else if (km == ValueKind::kOscillating) {
        result_.kind = ValueKind::kOscillating;
        for (std::size_t i = 4; i <= 6; ++i) out[i] += scalarRule(i);
      } else if (km == ValueKind::kOscillatingVector) {
        // A vector integrand is reduced to its normal component, so the result is a plain
        // oscillating value; outside mode 3 nothing is added for it.
        result_.kind = ValueKind::kOscillating;
        if (mode_ == 3)
          for (std::size_t i = 0; i < 3; ++i) out[4 + i] += normalRule(7 + 2 * i, 8 + 2 * i);
      } else if (km == ValueKind::kComplex) {
        result_.kind = ValueKind::kComplex;
        out[2] += scalarRule(2), out[3] += scalarRule(3);
      } else {
        result_.kind = ValueKind::kComplex;
        if (mode_ == 3) {
          out[2] += normalRule(13, 14), out[3] += normalRule(15, 16);
        } else {
          // Outside mode 3 a complex vector is projected on the path, which gives its circulation.
          out[2] += ((4 * M[13] + S[13] + E[13]) * dx + (4 * M[14] + S[14] + E[14]) * dy) / 6;
          out[3] += ((4 * M[15] + S[15] + E[15]) * dx + (4 * M[16] + S[16] + E[16]) * dy) / 6;
        }
      }
      break;
    }
    default: break;
  }
  return out;
}

void ContourIntegrator::AddPart(const ContourPart& part) {
  if (!doc_.IsOpen() || !result_.ok) return;
  // The tracer splits the part into steps that each name one block, so material values are never
  // mixed across a boundary within a step.
  for (const TracerStep& s : ContourTracer::Trace(doc_, part, TraceMode::kValues)) {
    const IntegralValue v = AccumulateSegment(s.block, s.a, s.b);
    if (!result_.ok) return;
    result_.value += v;
  }
}

IntegralResult ContourIntegrator::Finish() {
  IntegralValue& v = result_.value;
  if (!result_.ok) {
    v = IntegralValue{};
    return result_;
  }
  const bool axi = doc_.Props().geometryClass == 1;
  const double a = doc_.IsOpen() && doc_.Model().Factor() > 0 ? doc_.Model().Factor() : 1.0;
  const int n = number_;
  // Length and surface are set aside because the scaling below multiplies the whole value, while
  // these two need their own powers of a.
  double L = v[17], s = v[19];
  const bool lineIntegral = n == 2 || n == 4;
  const bool plainCustom = n == kCustomContour && mode_ == 1;
  if (axi) {
    s *= kTwoPi;
    // Circulations and plain custom integrals run along the path itself, not over the surface it
    // sweeps around the axis, so they get no 2 pi and a single division by a.
    if (!plainCustom && !lineIntegral) {
      v *= kTwoPi;
      if (n == 15) v[8] = v[10] = v[12] = 0;
    }
  }
  L /= a;
  s /= axi ? a * a : a;
  // A swept surface has two lengths to convert, a path one: with 1000 units per metre the factors
  // are 1e-6 and 1e-3. Number 16 needs another for its lever arm.
  v *= 1 / ((axi && !lineIntegral && !plainCustom) ? a * a : a);
  if (n == 16) v *= 1 / a;
  v[17] = L, v[19] = s;
  if (n == 100) v[0] = v[17];
  // Taken before the depth is applied, since 101 has no 0x200 flag and gets the depth in the loop
  // below; 100 has the flag and remains a length.
  if (n == 101) v[0] = v[19];
  if (!axi) {
    const double h = doc_.Props().zLength;
    v[19] *= h, v[20] *= h;
    // For a custom integrand mode 3 asks for the surface and so for the depth; for the others the
    // 0x200 flag holds it back, as for circulations.
    if (n == kCustomContour ? mode_ == 3 : !(IntegrationFlags(n, eval_.Kind()) & 0x200))
      for (std::size_t i = 0; i <= 16; ++i) v[i] *= h;
  }
  if (n != kCustomContour) {
    const std::uint16_t f = IntegrationFlags(n, eval_.Kind());
    if (f & 0x800 || n >= 100) result_.kind = ValueKind::kReal;
    else if (f & 0x400) result_.kind = (f & 0x4) ? ValueKind::kOscillatingVector : ValueKind::kOscillating;
    else result_.kind = ValueKind::kComplex;
  }
  return result_;
}

IntegralResult EvaluateContourIntegral(const ShowDoc& doc, int number, const std::vector<ContourPart>& contour,
                                       IntegrandCallback* callback, int mode) {
  ContourIntegrator in(doc, number, callback, mode);
  // Parts are integrated one by one in their own direction, so unlike the area version the contour
  // may be open.
  for (const ContourPart& p : contour) in.AddPart(p);
  return in.Finish();
}

}  // namespace DavuZaduzEddy
