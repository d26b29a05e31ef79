#include "post/stressdoc/stress_labels.h"

#include <cstring>

#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "kit/format/rounding.h"

namespace DavuZaduzStress {

namespace {

/// Copies at most `count` floats of the payload; the rest of the target keeps its values.
void CopyFloats(const LabelItemCursor& c, float* target, std::size_t count) { c.CopyPayload(target, count * sizeof(float)); }

std::string NameOf(const LabelData& label) {
  std::size_t n = 0;
  while (n < sizeof(label.name) && label.name[n]) ++n;
  return std::string(label.name, n);
}

}  // namespace

void LoadBlockRecord(StressBlockRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kSecondMaterialAlt: r.flags |= BlockFlags::kOrthotropicForm; [[fallthrough]];
      case ItemCode::kSecondMaterial:
        CopyFloats(c, r.elastic, 7);
        r.flags |= BlockFlags::kElastic;
        break;
      case ItemCode::kThermalStrain:
      case ItemCode::kThermalStrainVariable:
        r.thermal.LoadFromItem(c);
        r.flags |= BlockFlags::kThermal;
        break;
      case ItemCode::kBodyForce:
      case ItemCode::kBodyForceVariable:
        r.body.LoadFromItem(c);
        r.flags |= BlockFlags::kBody;
        break;
      case ItemCode::kAllowableOld: {
        float ab[2] = {0, 0};
        CopyFloats(c, ab, 2);
        const float six[6] = {ab[0], ab[0], 0, ab[1], ab[1], 0};
        std::memcpy(r.limits, six, sizeof six);
        break;
      }
      case ItemCode::kAllowable: CopyFloats(c, r.limits, 6); break;
      default: break;
    }
  }
}

void LoadEdgeRecord(StressEdgeRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kEdgeFixedX:
      case ItemCode::kEdgeFixedXPolar:
        CopyFloats(c, r.fixX, 3);
        r.flags |= 0x8;
        break;
      case ItemCode::kEdgeFixedY:
      case ItemCode::kEdgeFixedYPolar:
        CopyFloats(c, r.fixY, 3);
        r.flags |= 0x10;
        break;
      case ItemCode::kEdgeForce:
      case ItemCode::kEdgeForcePolar:
      case ItemCode::kEdgeForceVariable:
        r.load.LoadFromItem(c);
        r.flags |= 0x4;
        break;
      case ItemCode::kEdgePressure:
      case ItemCode::kEdgePressureVariable:
        r.pressure.LoadFromItem(c);
        r.flags |= 0x4;
        break;
      default: break;
    }
  }
}

void LoadVertexRecord(StressVertexRecord& r, const LabelData& label) {
  r.name = NameOf(label);
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case ItemCode::kVertexFixedX:
      case ItemCode::kVertexFixedXPolar:
        CopyFloats(c, &r.fixX, 1);
        r.flags |= 0x10;
        break;
      case ItemCode::kVertexFixedY:
      case ItemCode::kVertexFixedYPolar:
        CopyFloats(c, &r.fixY, 1);
        r.flags |= 0x20;
        break;
      case ItemCode::kVertexForce:
      case ItemCode::kVertexForcePolar:
      case ItemCode::kVertexForceVariable:
        r.force.LoadFromItem(c);
        r.flags |= 0x4;
        break;
      case ItemCode::kVertexSpringX:
      case ItemCode::kVertexSpringXPolar:
        CopyFloats(c, r.springX, 2);
        r.flags |= 0x8;
        break;
      case ItemCode::kVertexSpringY:
      case ItemCode::kVertexSpringYPolar:
        CopyFloats(c, r.springY, 2);
        r.flags |= 0x8;
        break;
      default: break;
    }
  }
}

void PrepareElasticity(const StressFormulation& f, StressBlockRecord& r) {
  const float* e = r.elastic;
  const float* a = r.thermal.alpha;
  const bool thermal = r.flags & BlockFlags::kThermal;
  if (f.PlaneStress()) {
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
  const bool isotropicLimits = s[0] == s[1] && s[2] == 0 && s[3] == s[4] && s[5] == 0;
  r.k = isotropicLimits && s[3] != 0 && s[0] != 0 ? static_cast<double>(s[0] / s[3]) : 1.0;
  if (!(r.flags & BlockFlags::kOrthotropicForm)) return;
  bool orthotropic;
  if (e[0] != 0 && e[1] != 0 && e[2] != 0 && !EqualToDigits(e[0], e[1], 5)) {
    orthotropic = true;
  } else {
    const bool isotropic = EqualToDigits(e[0], e[2], 5) && EqualToDigits(e[3], e[4], 5) && EqualToDigits(e[3], e[5], 5) &&
                           EqualToDigits(e[6], e[0] / (2.0 * (1.0 + e[3])), 5) && a[0] == a[1] && a[1] == a[2];
    orthotropic = !isotropic;
  }
  if (orthotropic) r.flags |= BlockFlags::kOrthotropicElasticity;
  else r.flags &= static_cast<std::uint16_t>(~BlockFlags::kOrthotropicElasticity);
  if (!isotropicLimits) r.flags |= BlockFlags::kOrthotropicStrength;
  else r.flags &= static_cast<std::uint16_t>(~BlockFlags::kOrthotropicStrength);
}

}  // namespace DavuZaduzStress
