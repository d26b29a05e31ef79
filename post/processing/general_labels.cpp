#include "post/processing/general_labels.h"

#include <cstring>

#include "data/records/label_data.h"

namespace kv::post {

std::vector<BlockLabelFacts> GeneralLabels::Facts() const {
  std::vector<BlockLabelFacts> facts(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    facts[i].material = (blocks[i]->flags & kBlockMaterial) != 0;
    facts[i].conducting = blocks[i]->Conducting();
  }
  return facts;
}

void ReadBlockLabel(GeneralBlockLabel& r, const LabelData& label, int kind) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    const std::uint16_t tag = c.Tag();
    switch (code) {
      case 0:
      case 1:
        if (code == 1) r.flags |= kBlockPolar;
        r.flags |= kBlockMaterial;
        if (tag & kTagCurve) r.flags |= kBlockNonlinear;
        if (kind == 5 && (tag & (kTagCurve | kTagTable))) {
          r.flags |= kBlockConductivityPair;
          r.conductivity.value.LoadFromItem(c);
          r.pair[0] = r.pair[1] = r.conductivity.ValueAtOwnTemperature();
        } else if ((tag & kTagCurve) && (tag & kTagTable)) {
          ReadCurveSegments(c, r.curve);
        } else {
          c.CopyPayload(r.pair, sizeof r.pair);
        }
        break;
      case 40:
      case 41:
        r.flags |= kBlockVector;
        r.vector.LoadFromItem(c);
        break;
      case 50:
      case 51:
        if (kind == 9) {
          if ((tag & kTagCurve) && (tag & kTagTable)) {
            r.flags |= kBlockSecondNonlinear;
            ReadCurveSegments(c, r.secondCurve);
          } else {
            c.CopyPayload(r.second, sizeof r.second);
          }
        } else {
          r.conductivity.value.LoadFromItem(c);
        }
        break;
      case 70:
        r.conductivity.temperature.LoadFromItem(c);
        break;
      default:
        break;
    }
  }
}

void ReadEdgeLabel(GeneralEdgeLabel& r, const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case 100:
      case 101:
        r.flags |= kEdgePotential;
        r.potential.LoadFromItem(c);
        break;
      case 110:
      case 111:
        r.flags |= kEdgeSurfaceLoad;
        r.surfaceLoad.LoadFromItem(c);
        break;
      case 120:
        r.tripleForm = true;
        c.CopyPayload(r.triple, sizeof r.triple);
        if (r.triple[1] != 0 || r.triple[2] != 0) r.flags |= kEdgeHeatExchange;
        break;
      case 121:
      case 122:
        r.convection.LoadFromItem(c);
        r.hasConvection = true;
        if (!r.convection.IsZero()) r.flags |= kEdgeHeatExchange;
        break;
      case 130:
      case 131:
        r.radiation.LoadFromItem(c);
        r.hasRadiation = true;
        if (!r.radiation.IsZero()) r.flags |= kEdgeHeatExchange;
        break;
      case 140:
        r.flags |= kEdgeCode140;
        break;
      case 180:
      case 181:
        r.flags |= kEdgeCode180;
        break;
      default:
        break;
    }
  }
}

void ReadVertexLabel(GeneralVertexLabel& r, const LabelData& label) {
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const int code = c.Code();
    if (code == 200 || code == 201) r.flags |= kVertexPotential;
    if (code == 210 || code == 211) r.flags |= kVertexPointLoad;
  }
}

GeneralLabels LoadGeneralLabels(const ResultsMesh& mesh, int kind, const LabelFinder& find) {
  GeneralLabels labels;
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
        labels.blocks[i] = std::make_unique<GeneralBlockLabel>();
        ReadBlockLabel(*labels.blocks[i], *data, kind);
      } else if (k == 1) {
        labels.edges[i] = std::make_unique<GeneralEdgeLabel>();
        ReadEdgeLabel(*labels.edges[i], *data);
      } else {
        labels.vertices[i] = std::make_unique<GeneralVertexLabel>();
        ReadVertexLabel(*labels.vertices[i], *data);
      }
    }
  }
  return labels;
}

}  // namespace kv::post
