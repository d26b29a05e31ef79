/*
 * Turns the stored label data of a model into flat records of flags, material pairs, curves and
 * load items, held in three lists that share the model label index. LoadGeneralLabels drives it:
 * for each kind bit of a mesh label it looks up the data, allocates a record and hands both to the
 * reader of that kind. Facts then condenses the block records for the results layout, so it has to
 * run while the labels are still held.
 */
#include "post/processing/general_labels.h"

#include <cstring>

#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "post/processing/general_post.h"

namespace kv::post {

std::vector<BlockLabelFacts> GeneralLabels::Facts() const {
  std::vector<BlockLabelFacts> facts(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A label that is no block keeps its default entry, so the facts stay aligned with the model
    // label indexes.
    if (!blocks[i]) continue;
    facts[i].material = (blocks[i]->flags & kBlockMaterial) != 0;
    facts[i].conducting = blocks[i]->Conducting();
  }
  return facts;
}

void ReadBlockLabel(GeneralBlockLabel& r, const LabelData& label, int kindCode) {
  const ProblemKind kind = KindFromCode(kindCode);
  StoredBlockLabel s;
  ReadStoredBlockLabel(s, label, kind);
  FillBlockLabel(r, s, kind);
}

// Flags are only ever added here, never cleared, so the record must come in freshly constructed.
void FillBlockLabel(GeneralBlockLabel& r, const StoredBlockLabel& s, ProblemKind kind) {
  if (s.polar) r.flags |= kBlockPolar;
  if (s.material) r.flags |= kBlockMaterial;
  if (s.anyCurve) r.flags |= kBlockNonlinear;
  if (kind == ProblemKind::DcConduction && s.temperatureConductivity) r.flags |= kBlockConductivityPair;
  r.pair[0] = s.pair.x;
  r.pair[1] = s.pair.y;
  if (s.temperatureFollowsMaterial && (s.materialTag & (ItemTag::kCurve | ItemTag::kTable))) {
    // The recovery takes a DC conductivity curve at the temperature known when the material
    // item was read: none when the temperature item follows it.
    DataItemPairRO atUnsetTemperature;
    atUnsetTemperature.value = s.conductivity.value;
    // Both principal values get the same number, which overrides the pair copied above; only the
    // conductivity value was copied, so the temperature item is still in its default state.
    r.pair[0] = r.pair[1] = atUnsetTemperature.ValueAtOwnTemperature();
  }
  r.curve = s.curve;
  if (s.hasDirection) {
    r.flags |= kBlockVector;
    r.vector = s.direction;
  }
  r.conductivity = s.conductivity;
  // For other kinds the second pair stays 0, 0 and its curve stays default.
  if (kind == ProblemKind::TransientElectric) {
    if (s.anySecondCurveTable) r.flags |= kBlockSecondNonlinear;
    r.second[0] = s.secondPair.x;
    r.second[1] = s.secondPair.y;
    r.secondCurve = s.secondCurve;
  }
}

void ReadEdgeLabel(GeneralEdgeLabel& r, const LabelData& label) {
  StoredEdgeLabel s;
  ReadStoredEdgeLabel(s, label, ProblemKind::Electrostatics);
  if (s.fixed) r.flags |= kEdgePotential;
  if (s.load) r.flags |= kEdgeSurfaceLoad;
  if (s.heatExchange) r.flags |= kEdgeHeatExchange;
  if (s.tied) r.flags |= kEdgeTied;
  if (s.matched) r.flags |= kEdgeMatched;
  CopyItemKeepingCode<DataItemLinearRO>(r.potential, s.potential);
  CopyItemKeepingCode<DataItemSingleRO<float>>(r.surfaceLoad, s.surfaceLoad);
  r.convection = s.convection;
  r.radiation = s.radiation;
  // With the combined form the recovery takes its three floats as they stand; the items
  // count only without it.
  r.tripleForm = s.combinedExchange;
  // The size is that of the destination, three floats, so the stored array must hold at least as
  // many.
  std::memcpy(r.triple, s.exchange, sizeof r.triple);
  r.hasConvection = s.convectionGiven;
  r.hasRadiation = s.radiationGiven;
}

void ReadVertexLabel(GeneralVertexLabel& r, const LabelData& label) {
  StoredVertexLabel s;
  ReadStoredVertexLabel(s, label, ProblemKind::Electrostatics);
  if (s.fixed) r.flags |= kVertexPotential;
  if (s.load) r.flags |= kVertexPointLoad;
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
      // Bit k stands for kind k: kinds = 5 (binary 101) fills the block and vertex records and
      // leaves the edge pointer null, which users must test for.
      if (!(l.kinds & (1u << k))) continue;
      const LabelData* data = find ? find(l.name, k) : nullptr;
      // An empty finder ends here too, at the first kind bit set; the partly filled lists are
      // freed as the exception unwinds.
      if (!data) throw MissingLabel{kv::post::MissingLabelMessage(k), l.name};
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
