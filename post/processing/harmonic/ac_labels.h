#pragma once
// The label records that the AC post-processing, the AC error estimate and the readers of the
// AC final file take from the problem's data (AC magnetics and AC conduction): per
// model label its block, edge and vertex record, the facts of the results layout, and the
// facts of the conductor count. Every reader of AC results files counts the conductor values
// through AcLabels::ConductorCount, the same count the solver's writer uses.

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"
#include "post/processing/general_labels.h"
#include "results/results_layout.h"
#include "results/results_records.h"

namespace kv::post {

/// AC block label flags.
inline constexpr std::uint16_t kAcBlockMaterial = 0x01;
inline constexpr std::uint16_t kAcBlockNonlinear = 0x10;     ///< the main material is a curve (AC magnetics)
inline constexpr std::uint16_t kAcBlockPolar = 0x20;
inline constexpr std::uint16_t kAcBlockOneConductor = 0x40;  ///< one conductor value
inline constexpr std::uint16_t kAcBlockSeparate = 0x80;      ///< one conductor value per block

struct AcBlockLabel {
  std::uint16_t flags = 0;
  /// The main material in the units of the solved equations: AC magnetics the reluctivity
  /// 1 / (mu0 mu_r), AC conduction the absolute permittivity; (0, 0) for a curve.
  float pair[2] = {0, 0};
  DataItemPairRO conductivity;         ///< AC magnetics: value item with its temperature item
  float conductivityPair[2] = {0, 0};  ///< AC conduction: conductivity along x and y
  bool sourceZero = false;             ///< the area source's value item is zero

  bool Conducting(int kind) const {
    return kind == ProblemKind::AcConduction ? (conductivityPair[0] != 0 || conductivityPair[1] != 0) : DataItemIsNonzero(conductivity.value);
  }
};

inline constexpr std::uint16_t kAcEdgePotential = 0x01;
inline constexpr std::uint16_t kAcEdgeSurfaceLoad = 0x02;
inline constexpr std::uint16_t kAcEdgeTied = 0x08;     ///< a tied edge (one common value)
inline constexpr std::uint16_t kAcEdgeMatched = 0x10;  ///< a periodic or antiperiodic edge

struct AcEdgeLabel {
  std::uint16_t flags = 0;
  DataLinearTrigRO potential;
  DataTrigRO surfaceLoad{ItemCode::kEdgeLoadVariable};  ///< amplitude and phase (degrees)

  /// Zero prescribed potential: no formula, zero coefficients and a phase that does not vary.
  bool ZeroPotential() const;
  /// The surface load at a point (time 0) as a complex value; 0 without a load.
  std::complex<double> SurfaceLoadAt(double x, double y) const;
};

inline constexpr std::uint16_t kAcVertexPotential = 0x01;
inline constexpr std::uint16_t kAcVertexPointLoad = 0x02;

struct AcVertexLabel {
  std::uint16_t flags = 0;
};

/// The AC label records of one problem, by model label index.
struct AcLabels {
  int kind = KindCode(ProblemKind::AcMagnetics);
  std::vector<std::unique_ptr<AcBlockLabel>> blocks;
  std::vector<std::unique_ptr<AcEdgeLabel>> edges;
  std::vector<std::unique_ptr<AcVertexLabel>> vertices;

  /// Layout facts: material = main material given, conducting = non-zero conductivity.
  std::vector<BlockLabelFacts> Facts() const;
  /// Conductor-count facts, one per model label.
  std::vector<AcConductorFacts> ConductorFacts() const;
  /// The number of conductor values of the problem's AC records on a layout.
  std::size_t ConductorCount(const ResultsLayout& layout) const { return AcConductorCount(layout, ConductorFacts()); }
};

/// Reads every label of the model table for AC magnetics or AC conduction; raises MissingLabel.
AcLabels LoadAcLabels(const ResultsMesh& mesh, int kind, const LabelFinder& find);
void ReadAcBlockLabel(AcBlockLabel& record, const LabelData& label, int kind);
void ReadAcEdgeLabel(AcEdgeLabel& record, const LabelData& label);
void ReadAcVertexLabel(AcVertexLabel& record, const LabelData& label);

}  // namespace kv::post
