#pragma once
// The property records the scalar solver builds from the labels of a problem: one block,
// edge and vertex record per label the model uses, filled from the label's items. The
// records keep read-only data items that the layer loop re-evaluates at every time.

#include <cstdint>

#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"

struct LabelData;

namespace SolverSpace {

/// Block label flags.
namespace BlockLabelFlag {
inline constexpr std::uint16_t kUsed = 0x0001;          ///< main property read (codes 0, 1)
inline constexpr std::uint16_t kSource = 0x0002;
inline constexpr std::uint16_t kDirection = 0x0004;     ///< codes 40, 41
inline constexpr std::uint16_t kCurve = 0x0008;         ///< the main property is a curve
inline constexpr std::uint16_t kSourceCurve = 0x0010;   ///< nonlinear solver: the source is a curve of temperature
inline constexpr std::uint16_t kSecondCurve = 0x0020;   ///< nonlinear solver: code 32 (kind 9: 50, 51) is a curve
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
  float secondProperty[2] = {0, 0};    ///< codes 50, 51 of kinds 8 and 9
  char name[17] = {};
  DataAreaSourceRO source{21};
  DataItemPolarRO direction;
  float coefficientA = 0;              ///< code 32; 1 when codes 50, 51 load the pair
  float coefficientB = 0;              ///< code 31
  double workSum = 0;                  ///< conductor iteration sums (bit-1 records)
  CurveTable propertyCurve;            ///< nonlinear solver: the main property as a curve table
  CurveTable secondCurve;              ///< nonlinear solver: code 32, or kind 9's codes 50, 51, as a curve table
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
  DataItemLinearTemperatureRO<float> potential{101};
  DataItemSingleRO<float> surfaceLoad{111};
  DataEdgeThirdRO convection;
  DataEdgeRadRO radiation;
};

namespace VertexLabelFlag {
inline constexpr std::uint16_t kFixed = 0x01;
inline constexpr std::uint16_t kPointLoad = 0x02;
}  // namespace VertexLabelFlag

struct VertexLabelRecord {
  std::uint16_t flags = 0;
  DataItemTemperatureRO<float> fixedValue{201};
  DataItemSingleRO<float> pointLoad{211};
};

/// Fills a block record from a label's items for a kind of analysis. The main property is
/// taken as stored, in the units the equations use: the permittivity (F/m), the reluctivity
/// of the magnetic kinds (m/H), the conductivities.
void LoadBlockLabel(BlockLabelRecord& record, const LabelData& label, int kind);
/// Fills an edge record from a label's items.
void LoadEdgeLabel(EdgeLabelRecord& record, const LabelData& label);
/// Fills a vertex record from a label's items.
void LoadVertexLabel(VertexLabelRecord& record, const LabelData& label);

}  // namespace SolverSpace
