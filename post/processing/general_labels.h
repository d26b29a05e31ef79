#pragma once
// The label records that the post-processing and the error estimate of the general kinds read
// from the problem's data: per model label, what it says as a block, an edge and a vertex
// label (materials, curves, vector item, conductivity, boundary loads), and the facts the
// results layout takes from them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"
#include "results/results_layout.h"

struct LabelData;
struct StoredBlockLabel;

namespace kv::post {

/// Block label flags.
inline constexpr std::uint16_t kBlockMaterial = 0x01;
inline constexpr std::uint16_t kBlockVector = 0x04;
inline constexpr std::uint16_t kBlockNonlinear = 0x10;
inline constexpr std::uint16_t kBlockPolar = 0x20;
inline constexpr std::uint16_t kBlockConductivityPair = 0x100;  ///< DC conduction: material from the conductivity item
inline constexpr std::uint16_t kBlockSecondNonlinear = 0x200;   ///< transient electric: second material is a curve

struct GeneralBlockLabel {
  std::uint16_t flags = 0;
  float pair[2] = {0, 0};        ///< main material (principal values) as stored, in the equations' units
  CurveTable curve;              ///< main material curve
  DataItemPolarRO vector;        ///< coercive force, permanent polarisation
  DataItemPairRO conductivity;   ///< conductivity with its temperature item
  float second[2] = {0, 0};      ///< transient electric: second material pair
  CurveTable secondCurve;

  bool Conducting() const { return DataItemIsNonzero(conductivity.value); }
};

/// Edge label flags.
inline constexpr std::uint16_t kEdgePotential = 0x01;
inline constexpr std::uint16_t kEdgeSurfaceLoad = 0x02;
inline constexpr std::uint16_t kEdgeHeatExchange = 0x04;
inline constexpr std::uint16_t kEdgeTied = 0x08;     ///< a tied edge (one common value)
inline constexpr std::uint16_t kEdgeMatched = 0x10;  ///< a periodic or antiperiodic edge

struct GeneralEdgeLabel {
  std::uint16_t flags = 0;
  DataItemLinearRO potential{ItemCode::kEdgeFixed};
  DataItemSingleRO<float> surfaceLoad{ItemCode::kEdgeLoad};
  /// Heat exchange: convection and radiation with their ambient temperatures.
  bool tripleForm = false;       ///< the older combined form: ambient, alpha, epsilon as three floats
  float triple[3] = {0, 0, 0};
  DataEdgeThirdRO convection;
  DataEdgeRadRO radiation;
  bool hasConvection = false, hasRadiation = false;

  /// Zero prescribed potential: no formula and zero coefficients.
  bool ZeroPotential() const { return !potential.IsFormula() && potential.c0 == 0 && potential.c1 == 0 && potential.c2 == 0; }
};

inline constexpr std::uint16_t kVertexPotential = 0x01;
inline constexpr std::uint16_t kVertexPointLoad = 0x02;

struct GeneralVertexLabel {
  std::uint16_t flags = 0;
};

/// The label records of one problem, by model label index (a label without that kind bit, or
/// not found, has an empty record of that kind).
struct GeneralLabels {
  std::vector<std::unique_ptr<GeneralBlockLabel>> blocks;
  std::vector<std::unique_ptr<GeneralEdgeLabel>> edges;
  std::vector<std::unique_ptr<GeneralVertexLabel>> vertices;

  /// The facts the layout needs, one per model label.
  std::vector<BlockLabelFacts> Facts() const;
};

/// Finds a label of the problem's data by name and kind (0 block, 1 edge, 2 vertex); null when
/// it has none.
using LabelFinder = std::function<const LabelData*(const std::string& name, int labelKind)>;

/// Thrown (as the text of message 3011 + kind followed by the label's name) when a label of the
/// model is missing from the data.
struct MissingLabel {
  unsigned message = 0;
  std::string name;
};

/// Reads every label of the model table for the kind of analysis; raises MissingLabel.
GeneralLabels LoadGeneralLabels(const ResultsMesh& mesh, int kind, const LabelFinder& find);

void ReadBlockLabel(GeneralBlockLabel& record, const LabelData& label, int kind);
/// Fills a block record from the label's stored record.
void FillBlockLabel(GeneralBlockLabel& record, const StoredBlockLabel& stored, ProblemKind kind);
void ReadEdgeLabel(GeneralEdgeLabel& record, const LabelData& label);
void ReadVertexLabel(GeneralVertexLabel& record, const LabelData& label);

}  // namespace kv::post
