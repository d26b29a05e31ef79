#include "post/processing/harmonic/ac_labels.h"

#include <cstring>

#include "common/geometry_helpers.h"
#include "data/records/label_data.h"

namespace kv::post {

bool AcEdgeLabel::ZeroPotential() const {
  const DataItemLinearRO& a = potential.linear;
  return !a.IsFormula() && a.c0 == 0 && a.c1 == 0 && a.c2 == 0 && !potential.second.IsVariable();
}

std::complex<double> AcEdgeLabel::SurfaceLoadAt(double x, double y) const {
  if (!(flags & kAcEdgeSurfaceLoad)) return {0, 0};
  const double m = surfaceLoad.parts[0].GetValue(0, x, y, kUnset);
  const double phi = surfaceLoad.parts[1].GetValue(0, x, y, kUnset);
  return {m * kv::common::CosDeg(phi), m * kv::common::SinDeg(phi)};
}

std::vector<BlockLabelFacts> AcLabels::Facts() const {
  std::vector<BlockLabelFacts> facts(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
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

void ReadAcBlockLabel(AcBlockLabel& r, const LabelData& label, int kind) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    const std::uint16_t tag = c.Tag();
    switch (code) {
      case 0:
      case 1:
        if (code == 1) r.flags |= kAcBlockPolar;
        r.flags |= kAcBlockMaterial;
        r.pair[0] = r.pair[1] = 0;
        if (tag & kTagCurve) {
          // No curve is evaluated here: a nonlinear material has the pair (0, 0).
          r.flags |= kAcBlockNonlinear;
        } else {
          r.flags &= static_cast<std::uint16_t>(~kAcBlockNonlinear);
          c.CopyPayload(r.pair, sizeof r.pair);  // reluctivity (kind 6) or permittivity, as the equations take it
        }
        break;
      case 50:
      case 51:
        if (kind == 8) c.CopyPayload(r.conductivityPair, sizeof r.conductivityPair);
        else r.conductivity.value.LoadFromItem(c);
        break;
      case 70:
        r.conductivity.temperature.LoadFromItem(c);
        break;
      case 60:
        r.flags |= kAcBlockOneConductor;
        break;
      case 65:
      case 66: {
        DataAreaSourceTrigRO source;
        source.LoadSource(c, true);
        if (source.sourceFlags & 0x1) r.flags |= kAcBlockOneConductor;
        if (source.sourceFlags & 0x2) r.flags |= kAcBlockSeparate;
        r.sourceZero = source.amplitude.IsZero();
        break;
      }
      default:
        break;
    }
  }
}

void ReadAcEdgeLabel(AcEdgeLabel& r, const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case 100:
      case 101:
        r.flags |= kAcEdgePotential;
        r.potential.LoadFromItem(c);
        break;
      case 110:
      case 111:
        r.flags |= kAcEdgeSurfaceLoad;
        r.surfaceLoad.LoadFromItem(c);
        break;
      case 140:
        r.flags |= kAcEdgeCode140;
        break;
      case 180:
      case 181:
        r.flags |= kAcEdgeCode180;
        break;
      default:
        break;
    }
  }
}

void ReadAcVertexLabel(AcVertexLabel& r, const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (code == 200 || code == 201) r.flags |= kAcVertexPotential;
    if (code == 210 || code == 211) r.flags |= kAcVertexPointLoad;
  }
}

AcLabels LoadAcLabels(const ResultsMesh& mesh, int kind, const LabelFinder& find) {
  AcLabels labels;
  labels.kind = kind;
  const std::size_t n = mesh.labels.size();
  labels.blocks.resize(n);
  labels.edges.resize(n);
  labels.vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MeshLabel& l = mesh.labels[i];
    for (int k = 0; k < 3; ++k) {
      if (!(l.kinds & (1u << k))) continue;
      const LabelData* data = find ? find(l.name, k) : nullptr;
      if (!data) throw MissingLabel{3011u + static_cast<unsigned>(k), l.name};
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
