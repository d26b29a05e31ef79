/*
 * Fills the AC solver's block, edge and vertex records from the stored label records, and
 * evaluates their phasors at a point. The loaders turn stored choices into flag bits and copy the
 * items; later the At functions evaluate amplitude and phase and join them in Phasor. Several bits
 * are only ever added, so a record should start with its flags at zero.
 */
#include "solvers/harmonic/labels/eddy_labels.h"

#include <cstring>

#include "common/geometry_helpers.h"
#include "data/records/label_records.h"

namespace SolverSpaceEddy {

std::complex<double> Phasor(double amplitude, double phaseDegrees) {
  // Each part passes through float, so the returned doubles carry single precision only.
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
  // A formula is taken as it stands in both geometries; the coefficients below are combined
  // differently around an axis.
  if (lin.IsFormula()) {
    a = lin.GetValue(0, x, y, kUnset);
  } else if (axisymmetric) {
    // The value prescribed here is r times the potential, with y as the radius. For coefficients
    // 1, 2, 4 at x = 3, y = 2 this gives 1 + 12 + 8 = 21, against 15 in the plane.
    a = static_cast<float>(lin.c0 + lin.c1 * x * y + lin.c2 * y * y / 2);
  } else {
    a = static_cast<float>(lin.c0 + lin.c1 * x + lin.c2 * y);
  }
  return Phasor(a, phase);
}

void LoadEddyBlockLabel(AcBlockLabelRecord& r, const LabelData& label, int kindCode) {
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  FillEddyBlockLabel(r, s, kind);
}

void FillEddyBlockLabel(AcBlockLabelRecord& r, const StoredBlockLabel& s, ProblemKind kind) {
  using namespace AcBlockFlag;
  // Clears the bit as well as setting it, unlike the plain |= used for the other flags.
  const auto set = [&r](std::uint16_t bit, bool on) {
    if (on) r.flags |= bit;
    else r.flags &= static_cast<std::uint16_t>(~bit);
  };
  // Copies the full size of r.name, so the stored name must be at least as long.
  std::memcpy(r.name, s.name, sizeof r.name);
  if (s.polar) r.flags |= kPolar;
  if (s.material) {
    r.flags |= kMaterial;
    // A curve table belongs to the nonlinear solver: the linear one reads none.
    set(kCurve, s.LastMaterialIsCurve());
    r.material[0] = s.pair.x;
    r.material[1] = s.pair.y;
  }
  if (kind == ProblemKind::AcConduction) {
    r.conductivityPair[0] = s.secondPair.x;
    r.conductivityPair[1] = s.secondPair.y;
  }
  r.conductivity = s.conductivity;
  r.source = s.acSource;
  if (s.hasSource) r.flags |= kSource;
  set(kTotalCurrent, s.totalCurrent);
  set(kSeparate, s.separate);
  set(kInverseRadius, s.inverseRadius);
}

void LoadEddyEdgeLabel(AcEdgeLabelRecord& r, const LabelData& label) {
  StoredEdgeLabel s;
  ReadStoredEdgeLabel(s, label, ProblemKind::AcMagnetics);
  using namespace AcEdgeFlag;
  if (s.fixed) r.flags |= kPotential;
  if (s.load) r.flags |= kSurfaceLoad;
  if (s.tied) r.flags |= kTied;
  if (s.matched) r.flags |= kMatched;
  if (s.matchedSecond) r.flags |= kMatchedSecond;
  r.potential = s.acPotential;
  r.surfaceLoad = s.acSurfaceLoad;
}

void LoadEddyVertexLabel(AcVertexLabelRecord& r, const LabelData& label) {
  StoredVertexLabel s;
  ReadStoredVertexLabel(s, label, ProblemKind::AcMagnetics);
  using namespace AcVertexFlag;
  if (s.fixed) r.flags |= kPotential;
  if (s.load) r.flags |= kPointLoad;
  r.potential = s.acFixedValue;
  r.pointLoad = s.acPointLoad;
}

}  // namespace SolverSpaceEddy
