/*
 * Turns the problem's label data into compact records for AC magnetics and AC conduction, and
 * derives from them the facts that the results layout and the conductor count need. LoadAcLabels
 * walks the mesh's label table and has each record filled from an intermediate stored form. The
 * lists run parallel to that table, and a null entry means the label has no record of that kind.
 */
#include "post/processing/harmonic/ac_labels.h"

#include <cstring>

#include "common/geometry_helpers.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "post/processing/general_post.h"

namespace kv::post {

// A constant non-zero phase still passes, because it only turns an amplitude of zero.
bool AcEdgeLabel::ZeroPotential() const {
  const DataItemLinearRO& a = potential.linear;
  return !a.IsFormula() && a.c0 == 0 && a.c1 == 0 && a.c2 == 0 && !potential.second.IsVariable();
}

std::complex<double> AcEdgeLabel::SurfaceLoadAt(double x, double y) const {
  // Amplitude 2 at phase 90 gives (0, 2): the recovery's real pass then sees no load and its
  // imaginary pass sees 2.
  if (!(flags & kAcEdgeSurfaceLoad)) return {0, 0};
  const double m = surfaceLoad.parts[0].GetValue(0, x, y, kUnset);
  const double phi = surfaceLoad.parts[1].GetValue(0, x, y, kUnset);
  return {m * kv::common::CosDeg(phi), m * kv::common::SinDeg(phi)};
}

std::vector<BlockLabelFacts> AcLabels::Facts() const {
  std::vector<BlockLabelFacts> facts(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A label without a block record keeps default facts, so positions still match label indices.
    if (!blocks[i]) continue;
    facts[i].material = (blocks[i]->flags & kAcBlockMaterial) != 0;
    facts[i].conducting = blocks[i]->Conducting(kind);
  }
  return facts;
}

std::vector<AcConductorFacts> AcLabels::ConductorFacts() const {
  std::vector<AcConductorFacts> facts(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    const AcBlockLabel& b = *blocks[i];
    facts[i].totalCurrent = (b.flags & kAcBlockOneConductor) != 0;
    facts[i].separate = (b.flags & kAcBlockSeparate) != 0;
    facts[i].sourceZero = b.sourceZero;
    facts[i].conducting = b.Conducting(kind);
  }
  return facts;
}

void ReadAcBlockLabel(AcBlockLabel& r, const LabelData& label, int kindCode) {
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  // Bits are only ever added, so the record must arrive with its flags clear, as LoadAcLabels
  // passes it.
  if (s.polar) r.flags |= kAcBlockPolar;
  if (s.material) {
    r.flags |= kAcBlockMaterial;
    // No curve is evaluated here: a nonlinear material has the pair (0, 0). The pair is the
    // reluctivity (AC magnetics) or the permittivity, as the equations take it.
    if (s.LastMaterialIsCurve()) {
      // Two different curves would compare equal by their zero pairs; this flag makes the recovery
      // treat them as different materials.
      r.flags |= kAcBlockNonlinear;
    } else {
      r.pair[0] = s.pair.x;
      r.pair[1] = s.pair.y;
    }
  }
  // For AC magnetics this pair stays (0, 0), and Conducting looks at the conductivity item
  // instead.
  if (kind == ProblemKind::AcConduction) {
    r.conductivityPair[0] = s.secondPair.x;
    r.conductivityPair[1] = s.secondPair.y;
  }
  r.conductivity = s.conductivity;
  if (s.anyTotalCurrent) r.flags |= kAcBlockOneConductor;
  if (s.anySeparate) r.flags |= kAcBlockSeparate;
  r.sourceZero = s.modeSourceZero;
}

void ReadAcEdgeLabel(AcEdgeLabel& r, const LabelData& label) {
  StoredEdgeLabel s;
  ReadStoredEdgeLabel(s, label, ProblemKind::AcMagnetics);
  if (s.fixed) r.flags |= kAcEdgePotential;
  if (s.load) r.flags |= kAcEdgeSurfaceLoad;
  if (s.tied) r.flags |= kAcEdgeTied;
  if (s.matched) r.flags |= kAcEdgeMatched;
  // Copied whatever the flags say: SurfaceLoadAt tests its flag itself, while ZeroPotential looks
  // at the potential alone.
  r.potential = s.acPotential;
  r.surfaceLoad = s.acSurfaceLoad;
}

void ReadAcVertexLabel(AcVertexLabel& r, const LabelData& label) {
  StoredVertexLabel s;
  ReadStoredVertexLabel(s, label, ProblemKind::AcMagnetics);
  if (s.fixed) r.flags |= kAcVertexPotential;
  if (s.load) r.flags |= kAcVertexPointLoad;
}

AcLabels LoadAcLabels(const ResultsMesh& mesh, int kind, const LabelFinder& find) {
  AcLabels labels;
  labels.kind = kind;
  const std::size_t n = mesh.labels.size();
  // RecoveryLabels indexes all three lists by the block count, so their lengths must stay equal.
  labels.blocks.resize(n);
  labels.edges.resize(n);
  labels.vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MeshLabel& l = mesh.labels[i];
    for (int k = 0; k < 3; ++k) {
      // One name can have several records: kinds = 5 loads block and vertex and leaves the edge
      // entry null.
      if (!(l.kinds & (1u << k))) continue;
      const LabelData* data = find ? find(l.name, k) : nullptr;
      // An empty finder ends here too, at the first label with a kind bit set.
      if (!data) throw MissingLabel{kv::post::MissingLabelMessage(k), l.name};
      if (k == 0) {
        labels.blocks[i] = std::make_unique<AcBlockLabel>();
        ReadAcBlockLabel(*labels.blocks[i], *data, kind);
      } else if (k == 1) {
        labels.edges[i] = std::make_unique<AcEdgeLabel>();
        ReadAcEdgeLabel(*labels.edges[i], *data);
      } else {
        labels.vertices[i] = std::make_unique<AcVertexLabel>();
        ReadAcVertexLabel(*labels.vertices[i], *data);
      }
    }
  }
  return labels;
}

}  // namespace kv::post
