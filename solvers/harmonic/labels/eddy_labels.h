#pragma once
// The label records of the AC kinds (6 AC magnetics, 8 AC conduction): one block, edge and
// vertex record per label in use, filled from the label's items. Every load and source is a
// phasor: an amplitude and a phase in degrees.

#include <complex>
#include <cstdint>

#include "data/items/compound_ro.h"
#include "data/items/data_item.h"

struct LabelData;

namespace SolverSpaceEddy {

namespace AcBlockFlag {
inline constexpr std::uint16_t kMaterial = 0x0001;     ///< codes 0, 1
inline constexpr std::uint16_t kSource = 0x0002;       ///< codes 20, 21, 60, 65, 66
inline constexpr std::uint16_t kCurve = 0x0008;        ///< the material item was a curve (dropped)
inline constexpr std::uint16_t kPolar = 0x0080;        ///< code 1
inline constexpr std::uint16_t kTotalCurrent = 0x0100; ///< the source is the conductor's total current
inline constexpr std::uint16_t kInduced = 0x0200;      ///< conductor with induced current
inline constexpr std::uint16_t kSeparate = 0x0400;     ///< every block a conductor of its own
inline constexpr std::uint16_t kInverseRadius = 0x0800;
}  // namespace AcBlockFlag

struct AcBlockLabelRecord {
  std::uint16_t flags = 0;
  float material[2] = {0, 0};     ///< kind 6: reluctivity (m/H); kind 8: absolute permittivity (F/m)
  DataItemPairRO conductivity;    ///< kind 6: the conductivity item and its temperature item
  float conductivityPair[2] = {0, 0};  ///< kind 8: conductivity along x and y
  char name[17] = {};
  DataAreaSourceTrigRO source;

  /// Kind 6: the conductivity item is non-zero (curve, formula or non-zero value); kind 8:
  /// a component of the pair is non-zero.
  bool Conducting(int kind) const {
    return kind == 8 ? (conductivityPair[0] != 0 || conductivityPair[1] != 0) : DataItemIsNonzero(conductivity.value);
  }
  /// The source phasor at a point (time 0, temperature unset), parts rounded to float.
  std::complex<double> SourceAt(double x, double y) const;
};

namespace AcEdgeFlag {
inline constexpr std::uint16_t kPotential = 0x01;
inline constexpr std::uint16_t kSurfaceLoad = 0x02;
inline constexpr std::uint16_t kMatched = 0x04;
inline constexpr std::uint16_t kMatchedSecond = 0x08;
inline constexpr std::uint16_t kTied = 0x20;
}  // namespace AcEdgeFlag

struct AcEdgeLabelRecord {
  std::uint16_t flags = 0;
  DataLinearTrigRO potential;
  DataTrigRO surfaceLoad{111};
};

namespace AcVertexFlag {
inline constexpr std::uint16_t kPotential = 0x01;
inline constexpr std::uint16_t kPointLoad = 0x02;
}  // namespace AcVertexFlag

struct AcVertexLabelRecord {
  std::uint16_t flags = 0;
  DataTrigRO potential{201};
  DataTrigRO pointLoad{211};
};

/// A phasor from amplitude and phase (degrees), each part rounded to float.
std::complex<double> Phasor(double amplitude, double phaseDegrees);
/// Amplitude and phase of a two-part item at a point (time 0, temperature unset).
std::complex<double> ItemPairPhasorAt(const DataTrigRO& item, double x, double y);
/// The prescribed potential of an edge label at a point: a + b x + c y (or the formula) with
/// its phase; (0, 0) without a potential.
std::complex<double> EdgeFixedPhasorAt(const AcEdgeLabelRecord* record, double x, double y, bool axisymmetric);

void LoadEddyBlockLabel(AcBlockLabelRecord& record, const LabelData& label, int kind);
void LoadEddyEdgeLabel(AcEdgeLabelRecord& record, const LabelData& label);
void LoadEddyVertexLabel(AcVertexLabelRecord& record, const LabelData& label);

}  // namespace SolverSpaceEddy
