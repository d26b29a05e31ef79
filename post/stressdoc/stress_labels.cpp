/*
 * Copies stored block, edge and vertex labels into the records used for evaluation, then turns a
 * block's elastic data into ready stiffness coefficients. The loaders copy just the groups the
 * label gives and set bits for them, so anything not given keeps the record's defaults. They add
 * bits and clear none, which means they expect a freshly constructed record. PrepareElasticity
 * comes after LoadBlockRecord, because it reads the moduli, expansion coefficients, limits and
 * flags stored there.
 */
#include "post/stressdoc/stress_labels.h"

#include <algorithm>
#include <cstring>

#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "data/records/label_records.h"
#include "kit/format/rounding.h"

namespace DavuZaduzStress {

namespace {

// A name that fills the whole array has no terminating zero, so the scan is bounded by the array
// size as well.
std::string NameOf(const LabelData& label) {
  std::size_t n = 0;
  while (n < sizeof(label.name) && label.name[n]) ++n;
  return std::string(label.name, n);
}

}  // namespace

void LoadBlockRecord(StressBlockRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  StoredStressBlockLabel s;
  ReadStoredStressBlockLabel(s, label);
  if (s.polar) r.flags |= BlockFlags::kOrthotropicForm;
  if (s.elastic) {
    std::copy(s.elasticity, s.elasticity + 7, r.elastic);
    r.flags |= BlockFlags::kElastic;
  }
  if (s.thermal) {
    r.thermal = s.thermalStrain;
    r.flags |= BlockFlags::kThermal;
  }
  if (s.body) {
    r.body = s.bodyForce;
    r.flags |= BlockFlags::kBody;
  }
  // The limits get no flag bit; left at zero they mean "not given", and TsaiHill drops the terms
  // of zero limits.
  if (s.allowableGiven) std::copy(s.allowable, s.allowable + 6, r.limits);
}

namespace {

/// The two parts and the tag of a stored two-part item; the record's own scale stays.
void TakeParts(DataItemMultiRO<2>& target, const DataItemMultiRO<2>& stored) {
  target.tag = stored.tag;
  target.parts[0] = stored.parts[0];
  target.parts[1] = stored.parts[1];
}

}  // namespace

void LoadEdgeRecord(StressEdgeRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  StoredStressEdgeLabel s;
  ReadStoredStressEdgeLabel(s, label);
  if (s.fixedX) {
    std::copy(s.displacementX, s.displacementX + 3, r.fixX);
    r.flags |= 0x8;
  }
  if (s.fixedY) {
    std::copy(s.displacementY, s.displacementY + 3, r.fixY);
    r.flags |= 0x10;
  }
  if (s.force) TakeParts(r.load, s.surfaceForce);
  if (s.pressureGiven) r.pressure = s.pressure;
  // Force and pressure share one bit; whichever was not given keeps its kNone tag and default
  // value.
  if (s.force || s.pressureGiven) r.flags |= 0x4;
}

void LoadVertexRecord(StressVertexRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  StoredStressVertexLabel s;
  ReadStoredStressVertexLabel(s, label);
  if (s.fixedX) {
    r.fixX = s.displacement[0];
    r.flags |= 0x10;
  }
  if (s.fixedY) {
    r.fixY = s.displacement[1];
    r.flags |= 0x20;
  }
  if (s.force) {
    TakeParts(r.force, s.pointForce);
    r.flags |= 0x4;
  }
  if (s.springXGiven) std::copy(s.springX, s.springX + 2, r.springX);
  if (s.springYGiven) std::copy(s.springY, s.springY + 2, r.springY);
  if (s.springXGiven || s.springYGiven) r.flags |= 0x8;
}

// Needs nonzero Ey and Ez, which are divisors here. The ratios follow the convention strain x =
// -e[3] * stress y / Ey, so D12 is e[3] * D11 and not e[3] * D22.
void PrepareElasticity(const StressFormulation& f, StressBlockRecord& r) {
  const float* e = r.elastic;
  const float* a = r.thermal.alpha;
  const bool thermal = r.flags & BlockFlags::kThermal;
  if (f.PlaneStress()) {
    // With all moduli 15 and all ratios 0.25, inner is 0.9375, giving D11 = D22 = 16 and D12 = 4.
    // D13, D23 and D33 are not set in this branch.
    const float inner = 1.0f - e[3] * e[3] * e[0] / e[1];
    const double q = 1.0 / static_cast<double>(inner);
    r.D11 = static_cast<double>(e[0]) * q;
    r.D12 = static_cast<double>(e[3]) * r.D11;
    r.D22 = static_cast<double>(e[1]) * q;
    r.cx = static_cast<double>(-e[4] / e[2]);
    r.cy = static_cast<double>(-e[5] / e[2]);
    if (thermal) {
      r.beta[0] = r.D11 * a[0] + r.D12 * a[1];
      r.beta[1] = r.D12 * a[0] + r.D22 * a[1];
    }
  } else {
    // Inverts the full three-axis compliance. The same material (15 and 0.25) gives delta 0.78125,
    // D11 = 18 and D12 = 6, stiffer than plane stress because the third direction is held.
    const float delta = 1.0f - e[3] * e[3] * e[0] / e[1] - e[1] * e[5] * e[5] / e[2] - e[0] * e[4] * e[4] / e[2] -
                        2.0f * e[0] * e[3] * e[4] * e[5] / e[2];
    const double q = 1.0 / static_cast<double>(delta);
    r.D11 = static_cast<double>(e[0]) * q * static_cast<double>(1.0f - e[1] * e[5] * e[5] / e[2]);
    r.D22 = static_cast<double>(e[1]) * q * static_cast<double>(1.0f - e[0] * e[4] * e[4] / e[2]);
    r.D33 = static_cast<double>(e[2]) * q * static_cast<double>(1.0f - e[0] * e[3] * e[3] / e[1]);
    r.D12 = static_cast<double>(e[0]) * q * static_cast<double>(e[3] + e[1] * e[4] * e[5] / e[2]);
    r.D13 = static_cast<double>(e[0]) * q * static_cast<double>(e[4] + e[3] * e[5]);
    r.D23 = static_cast<double>(e[1]) * q * static_cast<double>(e[5] + e[0] * e[3] * e[4] / e[1]);
    if (thermal) {
      r.beta[0] = r.D11 * a[0] + r.D12 * a[1] + r.D13 * a[2];
      r.beta[1] = r.D12 * a[0] + r.D22 * a[1] + r.D23 * a[2];
      r.beta[2] = r.D13 * a[0] + r.D23 * a[1] + r.D33 * a[2];
    }
  }
  const float* s = r.limits;  // Xt, Yt, St, Xc, Yc, Sc
  // Limits that are all zero also pass as isotropic; the zero test on the next line then leaves k
  // at 1.
  const bool isotropicLimits = s[0] == s[1] && s[2] == 0 && s[3] == s[4] && s[5] == 0;
  // Ratio of tension to compression strength: limits 30 and 120 give 0.25. At exactly 1,
  // Equivalents reduces Mohr-Coulomb to Tresca and Drucker-Prager to von Mises.
  r.k = isotropicLimits && s[3] != 0 && s[0] != 0 ? static_cast<double>(s[0] / s[3]) : 1.0;
  if (!(r.flags & BlockFlags::kOrthotropicForm)) return;
  bool orthotropic;
  // A clear difference between Ex and Ey settles the matter. Otherwise Ez, the ratios, the shear
  // modulus and the expansion coefficients must all fit an isotropic material; for modulus 15 and
  // ratio 0.25 the shear modulus must be 6.
  if (e[0] != 0 && e[1] != 0 && e[2] != 0 && !EqualToDigits(e[0], e[1], 5)) {
    orthotropic = true;
  } else {
    const bool isotropic = EqualToDigits(e[0], e[2], 5) && EqualToDigits(e[3], e[4], 5) && EqualToDigits(e[3], e[5], 5) &&
                           EqualToDigits(e[6], e[0] / (2.0 * (1.0 + e[3])), 5) && a[0] == a[1] && a[1] == a[2];
    orthotropic = !isotropic;
  }
  // Both bits are cleared as well as set, so a repeated call after the data changed does not keep
  // an old answer.
  if (orthotropic) r.flags |= BlockFlags::kOrthotropicElasticity;
  else r.flags &= static_cast<std::uint16_t>(~BlockFlags::kOrthotropicElasticity);
  if (!isotropicLimits) r.flags |= BlockFlags::kOrthotropicStrength;
  else r.flags &= static_cast<std::uint16_t>(~BlockFlags::kOrthotropicStrength);
}

}  // namespace DavuZaduzStress
