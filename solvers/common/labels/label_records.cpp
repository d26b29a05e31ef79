/*
 * Copies a label's stored items into the solver's records, turning which items are given into flag
 * bits. Block labels are read for the given kind and filled through FillBlockLabel, which can also
 * be called with a record already read; edge and vertex labels are read and copied in one step.
 */
#include "solvers/common/labels/label_records.h"

#include <cstring>

#include "data/records/label_records.h"

namespace SolverSpace {

void LoadBlockLabel(BlockLabelRecord& r, const LabelData& label, int kindCode) {
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  FillBlockLabel(r, s, kind);
}

void FillBlockLabel(BlockLabelRecord& r, const StoredBlockLabel& s, ProblemKind kind) {
  using namespace BlockLabelFlag;
  std::memcpy(r.name, s.name, sizeof r.name);
  // Bits passed through set are cleared as well as raised; the others are only added, so a record
  // that is not fresh keeps old bits such as kSource.
  const auto set = [&r](std::uint16_t bit, bool on) {
    if (on) r.flags |= bit;
    else r.flags &= static_cast<std::uint16_t>(~bit);
  };
  const bool dc = kind == ProblemKind::DcConduction;
  if (s.material) r.flags |= kUsed;
  if (s.polar) r.flags |= kPolar;
  // A DC conductivity curve is taken at the label's temperature; other curve tables belong
  // to the nonlinear solver.
  set(kCurve, !dc && s.LastMaterialIsCurve());
  if (dc && s.temperatureConductivity) r.flags |= kTemperatureConductivity;
  if (s.material) {
    // Outside DC conduction a curve table leaves no single value to store, so both components
    // become 0.
    const bool none = !dc && s.LastMaterialIsCurveTable();
    r.xProperty = none ? 0 : s.pair.x;
    r.yProperty = none ? 0 : s.pair.y;
  }
  r.propertyPair = s.conductivity;
  if (s.hasSource) {
    r.source = s.source;
    r.flags |= kSource;
  }
  set(kTotalSource, s.totalCurrent);
  set(kSeparate, s.separate);
  set(kInverseRadius, s.inverseRadius);
  if (s.hasDirection) {
    r.direction = s.direction;
    r.flags |= kDirection;
  }
  r.coefficientB = s.density;
  // A conductivity given after the capacity wins and stores 1; with neither, coefficientA stays as
  // it was, 0 in a fresh record.
  if (s.conductivityAfterCapacity) r.coefficientA = 1.0f;
  else if (s.capacity) r.coefficientA = s.capacityValue;
  if (s.second) {
    r.secondProperty[0] = s.secondPair.x;
    r.secondProperty[1] = s.secondPair.y;
  }
}

void LoadEdgeLabel(EdgeLabelRecord& r, const LabelData& label) {
  StoredEdgeLabel s;
  // No kind is passed in, so edge labels of every problem are read with this one fixed kind.
  ReadStoredEdgeLabel(s, label, ProblemKind::Electrostatics);
  using namespace EdgeLabelFlag;
  if (s.fixed) r.flags |= kPotential;
  if (s.load) r.flags |= kSurfaceLoad;
  if (s.convectionGiven || s.radiationGiven) r.flags |= kThirdKind;
  if (s.tied) r.flags |= kTied;
  if (s.matched) r.flags |= kMatched;
  if (s.matchedSecond) r.flags |= kMatchedSecond;
  r.potential = s.potential;
  r.surfaceLoad = s.surfaceLoad;
  r.convection = s.convection;
  r.radiation = s.radiation;
}

void LoadVertexLabel(VertexLabelRecord& r, const LabelData& label) {
  StoredVertexLabel s;
  ReadStoredVertexLabel(s, label, ProblemKind::Electrostatics);
  using namespace VertexLabelFlag;
  if (s.fixed) r.flags |= kFixed;
  if (s.load) r.flags |= kPointLoad;
  r.fixedValue = s.fixedValue;
  r.pointLoad = s.pointLoad;
}

}  // namespace SolverSpace
