#include "solvers/harmonic/labels/eddy_labels.h"

#include <algorithm>
#include <cstring>

#include "common/geometry_helpers.h"
#include "data/records/label_data.h"

namespace SolverSpaceEddy {

namespace {

void CopyPayload(const LabelItemCursor& cursor, void* target, std::size_t size) {
  const std::size_t n = std::min(size, cursor.PayloadSize());
  if (n > 0 && cursor.Payload() != nullptr) std::memcpy(target, cursor.Payload(), n);
}

}  // namespace

std::complex<double> Phasor(double amplitude, double phaseDegrees) {
  return {static_cast<float>(amplitude * kv::common::CosDeg(phaseDegrees)),
          static_cast<float>(amplitude * kv::common::SinDeg(phaseDegrees))};
}

std::complex<double> AcBlockLabelRecord::SourceAt(double x, double y) const {
  const double a = source.amplitude.GetValue(0, x, y, kUnset);
  const double p = source.phase.GetValue(0, x, y, kUnset);
  return Phasor(a, p);
}

std::complex<double> ItemPairPhasorAt(const DataTrigRO& item, double x, double y) {
  return Phasor(item.parts[0].GetValue(0, x, y, kUnset), item.parts[1].GetValue(0, x, y, kUnset));
}

std::complex<double> EdgeFixedPhasorAt(const AcEdgeLabelRecord* r, double x, double y, bool axisymmetric) {
  if (r == nullptr || !(r->flags & AcEdgeFlag::kPotential)) return {0, 0};
  const DataItemLinearRO& lin = r->potential.linear;
  const double phase = r->potential.second.GetValue(0, x, y, kUnset);
  double a;
  if (lin.IsFormula()) {
    a = lin.GetValue(0, x, y, kUnset);
  } else if (axisymmetric) {
    a = static_cast<float>(lin.c0 + lin.c1 * x * y + lin.c2 * y * y / 2);
  } else {
    a = static_cast<float>(lin.c0 + lin.c1 * x + lin.c2 * y);
  }
  return Phasor(a, phase);
}

void LoadEddyBlockLabel(AcBlockLabelRecord& r, const LabelData& label, int kind) {
  using namespace AcBlockFlag;
  std::memcpy(r.name, label.name, 16);
  r.name[16] = 0;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const std::uint16_t tag = c.Tag();
    switch (c.Code()) {
      case 1:
        r.flags |= kPolar;
        [[fallthrough]];
      case 0: {
        const bool curve = (tag & kTagCurve) != 0;
        if (curve) r.flags |= kCurve; else r.flags &= ~kCurve;
        // A curve table belongs to the nonlinear solver: the linear one reads none.
        if (!curve || !(tag & kTagTable)) CopyPayload(c, r.material, sizeof r.material);
        r.flags |= kMaterial;
        break;
      }
      case 50:
      case 51:
        if (kind == 8) CopyPayload(c, r.conductivityPair, sizeof r.conductivityPair);
        else r.conductivity.value.LoadFromItem(c);
        break;
      case 60:
        r.flags |= kTotalCurrent;
        [[fallthrough]];
      case 20:
      case 21:
        r.source.LoadSource(c, false);
        r.flags |= kSource;
        break;
      case 65:
      case 66: {
        r.source.LoadSource(c, true);
        const std::uint16_t m = r.source.sourceFlags;
        r.flags &= ~(kTotalCurrent | kSeparate | kInverseRadius);
        if (m & 0x1) r.flags |= kTotalCurrent;
        if (m & 0x2) r.flags |= kSeparate;
        if (m & 0x4) r.flags |= kInverseRadius;
        r.flags |= kSource;
        break;
      }
      case 70: r.conductivity.temperature.LoadFromItem(c); break;
      default: break;
    }
  }
}

void LoadEddyEdgeLabel(AcEdgeLabelRecord& r, const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case 100:
      case 101: r.potential.LoadFromItem(c); r.flags |= AcEdgeFlag::kPotential; break;
      case 110:
      case 111: r.surfaceLoad.LoadFromItem(c); r.flags |= AcEdgeFlag::kSurfaceLoad; break;
      case 140: r.flags |= AcEdgeFlag::kTied; break;
      case 180: r.flags |= AcEdgeFlag::kMatched; break;
      case 181: r.flags |= AcEdgeFlag::kMatched | AcEdgeFlag::kMatchedSecond; break;
      default: break;
    }
  }
}

void LoadEddyVertexLabel(AcVertexLabelRecord& r, const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case 200:
      case 201: r.potential.LoadFromItem(c); r.flags |= AcVertexFlag::kPotential; break;
      case 210:
      case 211: r.pointLoad.LoadFromItem(c); r.flags |= AcVertexFlag::kPointLoad; break;
      default: break;
    }
  }
}

}  // namespace SolverSpaceEddy
