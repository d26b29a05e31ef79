/*
 * Computes displacements, strains, stresses and strength criteria at one element point from its
 * displacements and strains. Strain is turned into the material's frame, polar for an orthotropic
 * block, the elastic law is applied there, and the result is turned into the frame shown.
 * LocalValue does this for one quantity and picks the frame by its number; ComputePointValues uses
 * one frame for all 21 values. No state is kept: everything comes from the context, whose label
 * must already have been through PrepareElasticity.
 */
#include "post/stressdoc/stress_values.h"

#include <algorithm>
#include <cmath>

#include "kit/format/temperature_units.h"

namespace DavuZaduzStress {

namespace {

// The shear is the tensor component, half the engineering shear strain; hence the factor 2 in the
// elastic law and in quantity 17.
Strain StrainOf(const ElementPoint& p) { return {p.ex, p.ey, p.exy}; }

bool Flag(const StressContext& c, std::uint16_t bit) { return c.label && (c.label->flags & bit); }

/// The output rotation: 0 when the frame of the values is the frame shown.
int OutputRotation(bool polarMaterial, bool displayPolar) {
  // A polar material shown in Cartesian axes gives -1, a Cartesian one shown in polar axes +1. If
  // both agree, the values are already in the right frame.
  if (polarMaterial == displayPolar) return 0;
  return displayPolar ? +1 : -1;
}

bool PolarMaterialFor(const StressContext& c, int n) {
  // The Tsai-Hill value compares stresses with limits along the material axes, so orthotropic
  // strength alone is enough to require the polar frame.
  if (n == 5) return Flag(c, BlockFlags::kOrthotropicElasticity | BlockFlags::kOrthotropicStrength);
  // Strain components 15 to 17 are absent from the list because they do not pass through the
  // elastic law.
  if (!Flag(c, BlockFlags::kOrthotropicElasticity)) return false;
  switch (n) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 11: case 18: case 19: case 20:
      return true;
    default:
      return false;
  }
}

// These three expect (dx, dy) to have unit length, otherwise the result scales with its square.
// For (0, 1) the first returns yy and the second xx.
double AlongFirst(const Strain& t, double dx, double dy) { return t.xx * dx * dx + t.yy * dy * dy + 2 * t.xy * dx * dy; }
double AlongSecond(const Strain& t, double dx, double dy) { return t.xx * dy * dy + t.yy * dx * dx - 2 * t.xy * dx * dy; }
double AlongShear(const Strain& t, double dx, double dy) { return (dx * dx - dy * dy) * t.xy + (t.yy - t.xx) * dx * dy; }

}  // namespace

void PolarVectorComponents(double v[2], double x, double y) {
  const double r = std::sqrt(x * x + y * y);
  // The origin has no radial direction, so the components stay as they are.
  if (r == 0) return;
  const double c = x / r, s = y / r;
  const double a = v[0], b = v[1];
  v[0] = a * c + b * s;
  v[1] = b * c - a * s;
}

// d = +1 goes from Cartesian to polar, -1 back, and 0 returns the tensor unchanged. At (1, 1) a
// tensor with xx = 1 alone becomes 0.5, 0.5 and shear -0.5; applying -1 to that restores xx = 1.
Strain PolarTensorComponents(const Strain& t, double x, double y, int d) {
  const double r = std::sqrt(x * x + y * y);
  if (r == 0 || d == 0) return t;
  const double c = x / r, s = y / r;
  Strain o;
  o.xx = t.xx * c * c + t.yy * s * s + 2 * t.xy * c * s * d;
  o.yy = t.xx * s * s + t.yy * c * c - 2 * t.xy * c * s * d;
  o.xy = (t.yy - t.xx) * c * s * d + (c * c - s * s) * t.xy;
  return o;
}

// The larger value comes first. For xx = 8, yy = 2, xy = 4 the centre is 5 and the radius 5,
// giving 10 and 0.
std::array<float, 2> Principal(const Strain& t) {
  const float xx = static_cast<float>(t.xx), yy = static_cast<float>(t.yy), xy = static_cast<float>(t.xy);
  const float h = (xx - yy) / 2, m = (xx + yy) / 2;
  const double radius = std::sqrt(static_cast<double>(h * h + xy * xy));
  return {static_cast<float>(m + radius), static_cast<float>(m - radius)};
}

double HoopStrain(const StressContext&, const ElementPoint& p) {
  // y is the radius in the axisymmetric case. On the axis v / y would be 0 / 0, and its limit
  // there is the radial strain ey.
  if (p.y == 0) return p.ey;
  return static_cast<double>(p.v) / static_cast<double>(p.y);
}

double TemperatureChangeAt(const StressContext& c, const ElementPoint& p) {
  if (!c.label) return 0;
  const StressBlockRecord& l = *c.label;
  if (c.importsTemperature) {
    // With imported temperatures, a block without the heat label has no temperature of its own to
    // compare, so its change counts as zero.
    if (!(l.flags & BlockFlags::kHeatLabel)) return 0;
    return static_cast<double>(p.T) - l.thermal.temperatures[1].GetValue(c.time, p.x, p.y, kUnset);
  }
  return l.thermal.DifferenceAt(c.time, p.x, p.y);
}

// The strain must already be in the frame where the label's coefficients hold, and the stress
// returns in that frame. Hoop strain and temperature are taken from the point itself, since a
// rotation in the plane does not alter them.
Stress StressFromStrain(const StressContext& c, const ElementPoint& p, const Strain& e) {
  Stress s;
  if (!c.label) return s;
  const StressBlockRecord& l = *c.label;
  s.xy = static_cast<double>(2.0f * l.G() * static_cast<float>(e.xy));
  s.xx = static_cast<double>(static_cast<float>(l.D11 * e.xx + l.D12 * e.yy));
  s.yy = static_cast<double>(static_cast<float>(l.D12 * e.xx + l.D22 * e.yy));
  // beta * dT is the stress a fully restrained expansion would cause, so it is subtracted from the
  // stress of the total strain.
  if (l.flags & BlockFlags::kThermal) {
    const double dT = TemperatureChangeAt(c, p);
    s.xx -= l.beta[0] * dT;
    s.yy -= l.beta[1] * dT;
  }
  if (c.formulation.geometryClass == 1) {
    const double hoop = HoopStrain(c, p);
    s.xx += l.D13 * hoop;
    s.yy += l.D23 * hoop;
  }
  return s;
}

// Contour directions are given in x and y, so an orthotropic block's stress is worked out in polar
// axes and turned back.
Stress CartesianStressFromStrain(const StressContext& c, const ElementPoint& p, const Strain& e) {
  if (!Flag(c, BlockFlags::kOrthotropicElasticity)) return StressFromStrain(c, p, e);
  const Strain polar = PolarTensorComponents(e, p.x, p.y, +1);
  return PolarTensorComponents(StressFromStrain(c, p, polar), p.x, p.y, -1);
}

double OutOfPlaneStress(const StressContext& c, const ElementPoint& p, const Strain& e) {
  if (!c.label || c.formulation.PlaneStress()) return 0;
  const StressBlockRecord& l = *c.label;
  double s = l.D13 * e.xx + l.D23 * e.yy;
  if (l.flags & BlockFlags::kThermal) s -= l.beta[2] * TemperatureChangeAt(c, p);
  if (c.formulation.geometryClass == 1) s += l.D33 * HoopStrain(c, p);
  return s;
}

double OutOfPlaneStrain(const StressContext& c, const ElementPoint& p, const Strain& e) {
  if (c.formulation.geometryClass == 1) return HoopStrain(c, p);
  if (c.formulation.planeStrain || !c.label) return 0;
  const StressBlockRecord& l = *c.label;
  // Strain z is cx * stress x + cy * stress y, with the stresses written out through D. For
  // modulus 15 and ratio 0.25, a strain xx = 1 alone gives -(16 + 4) / 60 = -1/3.
  return e.xx * (l.cx * l.D11 + l.cy * l.D12) + e.yy * (l.cy * l.D22 + l.cx * l.D12);
}

EquivalentStresses Equivalents(const StressBlockRecord& label, double s1, double s2, double sz) {
  double v[3] = {s1, s2, sz};
  // The out-of-plane stress may lie above, between or below the two in-plane ones, so all three
  // are sorted before differences are taken.
  std::sort(v, v + 3, [](double a, double b) { return a > b; });
  const double largest = v[0], middle = v[1], smallest = v[2];
  EquivalentStresses q;
  q.vonMises = std::sqrt(0.5 * ((largest - middle) * (largest - middle) + (middle - smallest) * (middle - smallest) +
                                (smallest - largest) * (smallest - largest)));
  q.tresca = largest - smallest;
  // With k = 0.25 and stresses 20, 0 and -40 this gives 20 + 10 = 30, while Tresca gives 60.
  q.mohrCoulomb = largest - label.k * smallest;
  // Besides being the simple case, this keeps limits[3] from being used as a divisor when no
  // limits were given; PrepareElasticity yields another k only if that limit is nonzero.
  if (label.k == 1) {
    q.druckerPrager = q.vonMises;
  } else {
    const double s = std::sqrt(label.k);
    const double p = (s1 + s2 + sz) / 3 * (s - 1) / (s + 1);
    q.druckerPrager = p * p / static_cast<double>(label.limits[3]) + s * p + (s + 1) * q.vonMises;
  }
  return q;
}

double TsaiHill(const StressBlockRecord& label, const Stress& s) {
  const float* L = label.limits;
  // The sign of each component selects the tension or compression limit. A zero limit removes its
  // term, so a label without limits gives 0.
  const double X = s.xx > 0 ? L[0] : L[3];
  const double Y = s.yy > 0 ? L[1] : L[4];
  const double S = s.xy > 0 ? L[2] : L[5];
  double sum = 0;
  if (X != 0) sum += (s.xx - s.yy) * s.xx / (X * X);
  if (Y != 0) sum += s.yy * s.yy / (Y * Y);
  if (S != 0) sum += s.xy * s.xy / (S * S);
  return sum;
}

double LocalValue(const StressContext& c, int n, const ElementPoint& p, float dx, float dy) {
  // These quantities need no stress, so they return before the elastic law is evaluated.
  switch (n) {
    case 0: return std::sqrt(static_cast<double>(p.u) * p.u + static_cast<double>(p.v) * p.v);
    case 12:
    case 13: {
      double uv[2] = {p.u, p.v};
      if (c.displayPolar) PolarVectorComponents(uv, p.x, p.y);
      return uv[n - 12];
    }
    case 14: return TempDeltaToDisplay(TemperatureChangeAt(c, p));
    case 27: return static_cast<double>(p.u) * dx + static_cast<double>(p.v) * dy;
    // Displacement along (-dy, dx), the direction a quarter turn counterclockwise from (dx, dy).
    case 28: return static_cast<double>(p.v) * dx - static_cast<double>(p.u) * dy;
    default: break;
  }
  if (n < 0 || n > 28) return 0;
  if (n >= 21 && n <= 26) {
    const Strain T = n <= 23 ? CartesianStressFromStrain(c, p, StrainOf(p)) : StrainOf(p);
    switch (n) {
      case 21:
      case 24: return AlongFirst(T, dx, dy);
      case 22:
      case 25: return AlongSecond(T, dx, dy);
      default: return AlongShear(T, dx, dy);
    }
  }
  const bool polarMaterial = PolarMaterialFor(c, n);
  Strain e = StrainOf(p);
  if (polarMaterial) e = PolarTensorComponents(e, p.x, p.y, +1);
  const int d = OutputRotation(polarMaterial, c.displayPolar);
  const Stress s = StressFromStrain(c, p, e);
  switch (n) {
    case 1:
    case 2:
    case 3:
    case 4: {
      const auto pr = Principal(s);
      // The principal values do not depend on the axes, but the stress must still come from the
      // material's frame, so both s and e are used unrotated here.
      const EquivalentStresses q = c.label ? Equivalents(*c.label, pr[0], pr[1], OutOfPlaneStress(c, p, e)) : EquivalentStresses{};
      return n == 1 ? q.tresca : n == 2 ? q.vonMises : n == 3 ? q.mohrCoulomb : q.druckerPrager;
    }
    case 5: return c.label ? TsaiHill(*c.label, s) : 0;
    case 6:
    case 7: return Principal(s)[static_cast<std::size_t>(n - 6)];
    case 8: return OutOfPlaneStress(c, p, e);
    case 9:
    case 10:
    case 11: {
      const Stress r = PolarTensorComponents(s, p.x, p.y, d);
      return n == 9 ? r.xx : n == 10 ? r.yy : r.xy;
    }
    case 15:
    case 16:
    case 17: {
      const Strain r = PolarTensorComponents(e, p.x, p.y, d);
      return n == 15 ? r.xx : n == 16 ? r.yy : 2 * r.xy;
    }
    case 18:
    case 19: return Principal(e)[static_cast<std::size_t>(n - 18)];
    case 20: return OutOfPlaneStrain(c, p, e);
    default: return 0;
  }
}

LocalValues ComputePointValues(const StressContext& c, const ElementPoint& p) {
  LocalValues out{};
  // One frame serves all values, so orthotropic strength alone also selects polar axes, as
  // quantity 5 needs.
  const bool polarMaterial = Flag(c, BlockFlags::kOrthotropicElasticity | BlockFlags::kOrthotropicStrength);
  Strain e = StrainOf(p);
  if (polarMaterial) e = PolarTensorComponents(e, p.x, p.y, +1);
  const int d = OutputRotation(polarMaterial, c.displayPolar);
  out[12] = p.u, out[13] = p.v;
  out[0] = static_cast<float>(std::sqrt(static_cast<double>(p.u) * p.u + static_cast<double>(p.v) * p.v));
  const Stress s = StressFromStrain(c, p, e);
  out[9] = static_cast<float>(s.xx), out[10] = static_cast<float>(s.yy), out[11] = static_cast<float>(s.xy);
  const auto pr = Principal(s);
  out[6] = pr[0], out[7] = pr[1];
  const double sz = OutOfPlaneStress(c, p, e);
  out[8] = static_cast<float>(sz);
  if (c.label) {
    const EquivalentStresses q = Equivalents(*c.label, pr[0], pr[1], sz);
    out[2] = static_cast<float>(q.vonMises), out[1] = static_cast<float>(q.tresca);
    out[3] = static_cast<float>(q.mohrCoulomb), out[4] = static_cast<float>(q.druckerPrager);
    // Must run before the output rotation below overwrites 9 to 11, because the limits apply along
    // the material axes.
    out[5] = static_cast<float>(TsaiHill(*c.label, {out[9], out[10], out[11]}));
  }
  out[14] = static_cast<float>(TempDeltaToDisplay(TemperatureChangeAt(c, p)));
  out[15] = static_cast<float>(e.xx), out[16] = static_cast<float>(e.yy), out[17] = static_cast<float>(2 * e.xy);
  const auto pe = Principal(e);
  out[18] = pe[0], out[19] = pe[1];
  out[20] = static_cast<float>(OutOfPlaneStrain(c, p, e));
  // Displacements never enter the material frame, so this depends on the display mode alone and
  // not on d.
  if (c.displayPolar) {
    double uv[2] = {p.u, p.v};
    PolarVectorComponents(uv, p.x, p.y);
    out[12] = static_cast<float>(uv[0]), out[13] = static_cast<float>(uv[1]);
  }
  if (d != 0) {
    const Strain re = PolarTensorComponents(e, p.x, p.y, d);
    const Stress rs = PolarTensorComponents({out[9], out[10], out[11]}, p.x, p.y, d);
    out[15] = static_cast<float>(re.xx), out[16] = static_cast<float>(re.yy), out[17] = static_cast<float>(2 * re.xy);
    out[9] = static_cast<float>(rs.xx), out[10] = static_cast<float>(rs.yy), out[11] = static_cast<float>(rs.xy);
  }
  return out;
}

// Outside any block nothing is reported undefined. The temperature change is undefined where
// temperatures are imported but the block reads none, and Tsai-Hill where all three tension limits
// are zero; the compression limits are not consulted.
bool IsQuantityUndefined(int number, const StressBlockRecord* label, bool blockReadsTemperature, bool importsTemperature,
                         bool hasBlock) {
  if (!hasBlock) return false;
  if (number == 14 && importsTemperature && !blockReadsTemperature) return true;
  if (number == 5 && label && label->limits[0] == 0 && label->limits[1] == 0 && label->limits[2] == 0) return true;
  return false;
}

}  // namespace DavuZaduzStress
