#pragma once
// The property records the scalar solver builds from the labels of a problem: one block,
// edge and vertex record per label the model uses, filled from the label's items. The
// records keep read-only data items that the layer loop re-evaluates at every time.

#include <cstdint>

#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"

struct LabelData;
struct StoredBlockLabel;

namespace SolverSpace {

/// Block label flags.
namespace BlockLabelFlag {
inline constexpr std::uint16_t kUsed = 0x0001;          ///< main property read (material items)
inline constexpr std::uint16_t kSource = 0x0002;
inline constexpr std::uint16_t kDirection = 0x0004;     ///< coercive force or polarisation given
inline constexpr std::uint16_t kCurve = 0x0008;         ///< the main property is a curve
inline constexpr std::uint16_t kSourceCurve = 0x0010;   ///< nonlinear solver: the source is a curve of temperature
inline constexpr std::uint16_t kSecondCurve = 0x0020;   ///< nonlinear solver: the specific heat (transient electric: the conductivity) is a curve
inline constexpr std::uint16_t kPolar = 0x0080;
inline constexpr std::uint16_t kTotalSource = 0x0100;   ///< the source is the label's total
inline constexpr std::uint16_t kTotalCurrent = 0x0200;  ///< a conductor with a given total current
inline constexpr std::uint16_t kSeparate = 0x0400;      ///< every block its own conductor
inline constexpr std::uint16_t kInverseRadius = 0x0800; ///< source distributed as 1/r
inline constexpr std::uint16_t kTemperatureConductivity = 0x1000;
}  // namespace BlockLabelFlag

struct BlockLabelRecord {
  std::uint16_t flags = 0;
  float xProperty = 0, yProperty = 0;  ///< main material property, x and y components
  DataItemPairRO propertyPair;         ///< conductivity item and its temperature item
  float secondProperty[2] = {0, 0};    ///< AC conduction and transient electric: the second pair
  char name[17] = {};
  DataAreaSourceRO source{ItemCode::kSourceVariable};
  DataItemPolarRO direction;
  float coefficientA = 0;              ///< the specific heat; 1 when a conductivity item came last
  float coefficientB = 0;              ///< the density
  double workSum = 0;                  ///< conductor iteration sums (bit-1 records)
  CurveTable propertyCurve;            ///< nonlinear solver: the main property as a curve table
  CurveTable secondCurve;              ///< nonlinear solver: the specific heat, or the transient electric conductivity, as a curve table
  double inverseWeightSum = 0;

  /// True when the conductivity item is non-zero (a curve, a formula or a non-zero value).
  bool HasConductivity() const { return DataItemIsNonzero(propertyPair.value); }
};

namespace EdgeLabelFlag {
inline constexpr std::uint16_t kPotential = 0x01;
inline constexpr std::uint16_t kSurfaceLoad = 0x02;
inline constexpr std::uint16_t kMatched = 0x04;
inline constexpr std::uint16_t kMatchedSecond = 0x08;
inline constexpr std::uint16_t kThirdKind = 0x10;  ///< convection or radiation
inline constexpr std::uint16_t kTied = 0x20;
}  // namespace EdgeLabelFlag

struct EdgeLabelRecord {
  std::uint16_t flags = 0;
  DataItemLinearTemperatureRO<float> potential{ItemCode::kEdgeFixedVariable};
  DataItemSingleRO<float> surfaceLoad{ItemCode::kEdgeLoadVariable};
  DataEdgeThirdRO convection;
  DataEdgeRadRO radiation;
};

namespace VertexLabelFlag {
inline constexpr std::uint16_t kFixed = 0x01;
inline constexpr std::uint16_t kPointLoad = 0x02;
}  // namespace VertexLabelFlag

struct VertexLabelRecord {
  std::uint16_t flags = 0;
  DataItemTemperatureRO<float> fixedValue{ItemCode::kVertexFixedVariable};
  DataItemSingleRO<float> pointLoad{ItemCode::kVertexLoadVariable};
};

/// Fills a block record from a label's items for a kind of analysis. The main property is
/// taken as stored, in the units the equations use: the permittivity (F/m), the reluctivity
/// of the magnetic kinds (m/H), the conductivities.
void LoadBlockLabel(BlockLabelRecord& record, const LabelData& label, int kind);
/// Fills a block record from the label's stored record.
void FillBlockLabel(BlockLabelRecord& record, const StoredBlockLabel& stored, ProblemKind kind);
/// Fills an edge record from a label's items.
void LoadEdgeLabel(EdgeLabelRecord& record, const LabelData& label);
/// Fills a vertex record from a label's items.
void LoadVertexLabel(VertexLabelRecord& record, const LabelData& label);

}  // namespace SolverSpace
