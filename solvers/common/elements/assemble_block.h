#pragma once
// Element matrices of the scalar kinds (first-order triangles, one unknown per node),
// assembled edge by edge into the node records and edge items of one block: operator
// diagonals and couplings, loads, and on the boundary segments the auxiliary boundary matrix
// of the interface preconditioner. Coefficients come in plain structs so that the label
// records stay with the label binding.

#include <cstdint>
#include <functional>
#include <utility>

#include "common/problem_kind.h"
#include "platform/base/io/file.h"
#include "solvers/common/mesh/solver_mesh.h"

namespace SolverSpace {

/// What the solve context says about the problem and the layer.
struct AssemblyContext {
  int kind = KindCode(ProblemKind::Electrostatics);                 ///< 0, 1, 2, 3, 5, 7 or 9
  bool axisymmetric = false;
  bool transient = false;       ///< output interval not 0
  double dt = 0;                ///< current time - previous time
  double time = 0;              ///< current time
  std::uint32_t couplingFlags = 0;
  bool Magnetic() const noexcept { return kind == ProblemKind::Magnetostatics || kind == ProblemKind::AcMagnetics || kind == ProblemKind::TransientMagnetics; }
};

/// How the source density of a block is obtained (see ResolveBlockSource).
enum class SourceMode { None, Pointwise, ConductivityWeighted, Uniform };

/// Inputs of the block source rule, taken from the block, its label and its conductor.
struct BlockSourceInputs {
  std::uint16_t blockFlags = 0;
  bool pairNonzero = false;        ///< the label's conductivity item is not zero
  bool circuit = false;            ///< a circuit is coupled to the problem
  double sourceConstant = 0;       ///< the source item's current value
  double conductorArea = 0;        ///< area sum of the block's conductor record
  bool ownConductorLabel = false;  ///< label flag 0x400
  double conductorWeight = 0;      ///< weight W of the block's conductor record
  double inverseWeightSum = 0;     ///< the label's inverse-weight sum
  bool axisymmetric = false;
  double depthFactor = 1;
};
struct BlockSource {
  SourceMode mode = SourceMode::None;
  double value = 0;                ///< S (Uniform and ConductivityWeighted)
};
/// The source rule of a block: none without the source flag; pointwise for a source that is
/// not a total current over a non-conducting label; otherwise the scaled constant S.
BlockSource ResolveBlockSource(const BlockSourceInputs& in);

/// Coefficients and callbacks of one block for AssembleBlock.
struct BlockCoefficients {
  std::uint16_t flags = 0;          ///< block flags (kBlock*)
  float kx = 0, ky = 0;             ///< main property, x and y components
  float sx = 0, sy = 0;             ///< second property (kind 9)
  float cA = 1, cB = 0;             ///< coefficients A and B
  bool pairNonzero = false;         ///< the label's conductivity item is not zero
  BlockSource source;               ///< from ResolveBlockSource
  /// Pointwise density at (x, y) at the current time (SourceMode::Pointwise).
  std::function<double(double x, double y)> sourceAt;
  /// Conductivity at the midpoint of the edge t-u (kinds 7 capacity, weighted sources).
  std::function<double(const NodeCore& t, const NodeCore& u)> conductivityAtMidpoint;
  /// Conductivity at a node's temperature (kind 5 per-triangle coefficient).
  std::function<double(const NodeCore& n)> conductivityAtNode;
  /// Magnetisation vector at (x, y) (flag kBlockMagnetisation, magnetic kinds).
  std::function<std::pair<double, double>(double x, double y)> magnetisationAt;
};

/// Adds the block's contributions (Part of the assembly pass, after the boundary ring is
/// gathered). Zero-area or non-finite triangles raise SolverMessage kMsgDegenerateTriangle.
void AssembleBlock(const AssemblyContext& ctx, const BlockCoefficients& coef, SolverBlock& block);

/// Imported per-triangle coefficients: gives every triangle a slot (in the order triangles are
/// met walking the items), links the slots into the half-edges, reads one double per
/// triangle and then the block's two counted double vectors from the linked file. Short
/// reads raise the file's FileException; a count beyond the file raises it too.
void ReadBlockElementTable(SolverBlock& block, kv::base::File& linked);

/// Releases the per-triangle slots (end of the block's assembly).
void ReleaseBlockElementTable(SolverBlock& block);

}  // namespace SolverSpace
