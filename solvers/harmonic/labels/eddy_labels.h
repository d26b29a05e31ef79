#pragma once
// The label records of the AC kinds (AC magnetics, AC conduction): one block, edge and
// vertex record per label in use, filled from the label's stored records. Every load and source is a
// phasor: an amplitude and a phase in degrees.

#include <complex>
#include <cstdint>

#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"

struct LabelData;
struct StoredBlockLabel;

namespace SolverSpaceEddy {

namespace AcBlockFlag {
inline constexpr std::uint16_t kMaterial = 0x0001;     ///< a material item
inline constexpr std::uint16_t kSource = 0x0002;       ///< a source item
inline constexpr std::uint16_t kCurve = 0x0008;        ///< the material item was a curve (dropped)
inline constexpr std::uint16_t kPolar = 0x0080;        ///< material along the polar axes
inline constexpr std::uint16_t kTotalCurrent = 0x0100; ///< the source is the conductor's total current
inline constexpr std::uint16_t kInduced = 0x0200;      ///< conductor with induced current
inline constexpr std::uint16_t kSeparate = 0x0400;     ///< every block a conductor of its own
inline constexpr std::uint16_t kInverseRadius = 0x0800;
}  // namespace AcBlockFlag

struct AcBlockLabelRecord {
  std::uint16_t flags = 0;
  float material[2] = {0, 0};     ///< AC magnetics: reluctivity (m/H); AC conduction: absolute permittivity (F/m)
  DataItemPairRO conductivity;    ///< AC magnetics: the conductivity item and its temperature item
  float conductivityPair[2] = {0, 0};  ///< AC conduction: conductivity along x and y
  char name[17] = {};
  DataAreaSourceTrigRO source;

  /// AC magnetics: the conductivity item is non-zero (curve, formula or non-zero value); AC conduction:
  /// a component of the pair is non-zero.
  bool Conducting(int kind) const {
    return kind == ProblemKind::AcConduction ? (conductivityPair[0] != 0 || conductivityPair[1] != 0) : DataItemIsNonzero(conductivity.value);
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
  DataTrigRO surfaceLoad{ItemCode::kEdgeLoadVariable};
};

namespace AcVertexFlag {
inline constexpr std::uint16_t kPotential = 0x01;
inline constexpr std::uint16_t kPointLoad = 0x02;
}  // namespace AcVertexFlag

struct AcVertexLabelRecord {
  std::uint16_t flags = 0;
  DataTrigRO potential{ItemCode::kVertexFixedVariable};
  DataTrigRO pointLoad{ItemCode::kVertexLoadVariable};
};

/// A phasor from amplitude and phase (degrees), each part rounded to float.
std::complex<double> Phasor(double amplitude, double phaseDegrees);
/// Amplitude and phase of a two-part item at a point (time 0, temperature unset).
std::complex<double> ItemPairPhasorAt(const DataTrigRO& item, double x, double y);
/// The prescribed potential of an edge label at a point: a + b x + c y (or the formula) with
/// its phase; (0, 0) without a potential.
std::complex<double> EdgeFixedPhasorAt(const AcEdgeLabelRecord* record, double x, double y, bool axisymmetric);

void LoadEddyBlockLabel(AcBlockLabelRecord& record, const LabelData& label, int kind);
/// Fills a block record from the label's stored record.
void FillEddyBlockLabel(AcBlockLabelRecord& record, const StoredBlockLabel& stored, ProblemKind kind);
void LoadEddyEdgeLabel(AcEdgeLabelRecord& record, const LabelData& label);
void LoadEddyVertexLabel(AcVertexLabelRecord& record, const LabelData& label);

}  // namespace SolverSpaceEddy
