#pragma once
// The elasticity solver of kind 4 (plane stress, plane strain, axisymmetric): label records
// and supports, the solve context built on the scalar solver's, the step that reads the mesh
// through the shared readers and assembles the 2x2-block system, the support and load
// conditions, the solve and the raw displacement layer.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "data/items/compound_ro.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/stress/solver/stress_material.h"
#include "solvers/stress/solver/stress_system.h"

class CProblemDoc;
class SolveDialog;
struct LabelData;

namespace SolverSpaceStress {

inline constexpr int kMsgBlockWithoutMesh = 3018;  ///< %1 label name
inline constexpr int kMsgTooFewSupports = 3041;
inline constexpr float kFloatMax = 3.4028235e38f;
inline constexpr double kInvTwoPi = 1 / (2 * std::numbers::pi);
inline constexpr float kInvTwoPiFloat = static_cast<float>(kInvTwoPi);

namespace BlockLabelFlag {
inline constexpr std::uint16_t kConstants = 0x01, kBody = 0x02, kThermal = 0x40, kPolar = 0x80;
}
namespace EdgeLabelFlag {
inline constexpr std::uint16_t kSurfaceLoad = 0x02, kMark = 0x04, kMarkSecond = 0x08, kFixX = 0x10, kFixY = 0x20,
                               kPolar = 0x40;
}
namespace VertexLabelFlag {
inline constexpr std::uint16_t kForce = 0x02, kSpring = 0x04, kFixX = 0x08, kFixY = 0x10, kPolar = 0x20;
}
/// Support flags of nodes: both fixed, x (radial) only, y (tangential) only, polar.
namespace Support {
inline constexpr std::uint8_t kFixed = 0x01, kX = 0x02, kY = 0x04, kPolar = 0x08;
}

struct StressBlockLabel {
  std::uint16_t flags = 0;
  float constants[7] = {};
  DataStrainRO thermal;       ///< expansion coefficients and the temperature difference
  DataVectorLinearRO body;    ///< body force (x, y): constants, linear functions or formulas
  char name[17] = {};
};

struct StressEdgeLabel {
  std::uint16_t flags = 0;
  float fixX[3] = {}, fixY[3] = {};
  DataItemMultiRO<2> traction;  ///< force per length (x, y or radial, tangential)
  DataItemLinearRO pressure;
  bool hasTraction = false, hasPressure = false;
};

struct StressVertexLabel {
  std::uint16_t flags = 0;
  float fixX = 0, fixY = 0;
  DataItemMultiRO<2> force;
  float springX[2] = {}, springY[2] = {};  ///< stiffness, base displacement
};

/// Item readers; payload copies are bounded by the target fields.
void LoadStressBlockLabel(StressBlockLabel& record, const LabelData& label);
void LoadStressEdgeLabel(StressEdgeLabel& record, const LabelData& label);
void LoadStressVertexLabel(StressVertexLabel& record, const LabelData& label);

/// One unknown node (two components).
struct StressNode {
  double x = 0, y = 0;
  std::uint8_t support = 0;
  double fixed[2] = {0, 0};   ///< prescribed displacement, Cartesian
  double load[2] = {0, 0};    ///< right-hand side (linked loads, block, edge and point loads)
  bool spring = false;
  double k[2] = {0, 0}, base[2] = {0, 0};
  double u[2] = {0, 0};       ///< solution, Cartesian
};

struct Triangle {
  std::int32_t n[3];
  std::int32_t block;
};

struct StressSolveContext {
  StressSolveContext(CProblemDoc& problem, SolveDialog& dialog);
  ~StressSolveContext();

  SolverSpace::SolveContext base;
  Geometry geometry = Geometry::planeStress;
  std::uint32_t coupling = 0;  ///< 0x01 heat link, 0x02 | 0x04 electric or magnetic link
  std::vector<StressBlockLabel> blockLabels;
  std::vector<StressEdgeLabel> edgeLabels;
  std::vector<StressVertexLabel> vertexLabels;
  std::vector<std::int32_t> blockLabelOf, edgeLabelOf, vertexLabelOf;  ///< per mesh entity, -1 none
  std::vector<std::uint16_t> blockFlags;   ///< 0x02 body, 0x08 thermal, 0x10 polar
  std::vector<std::uint16_t> edgeFlags;    ///< 0x02 fixed both (after resolving), 0x04 load, 0x20 x only, 0x40 y only, 0x80 polar
  std::vector<std::uint8_t> vertexForce;   ///< point force present
  // Unknown numbering: vertex, edge inner nodes, block inner nodes (entities in use).
  std::vector<std::int32_t> vertexId, edgeBase, blockBase;
  std::vector<StressNode> nodes;
  std::vector<Triangle> triangles;
  /// Boundary segments of the blocks: the two ends, the third corner of their triangle and
  /// the block (for the auxiliary interface matrix).
  std::vector<std::array<std::int32_t, 4>> segments;
  std::int32_t interfaceCount = 0;  ///< vertex and edge inner nodes come first
  std::vector<MaterialMatrix> materials;  ///< per block
  BlockSystem system;
  BlockFactor factor;
  CgReport report;
  bool substructured = false;  ///< solved by the substructured solver (else the global factor)

  bool Axisymmetric() const { return geometry == Geometry::axisymmetric; }
};

/// The solver's entry: 0 when the raw results file is complete, 0xFFFFFFFF on failure.
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog);
/// Puts SolveProblem into the solve chain's table as the stress solver.
void RegisterStressSolver();

// Steps of the driver (exposed for tests).
void LoadStressLabels(StressSolveContext& ctx);
void BindStressLabels(StressSolveContext& ctx);
void DropStrayStressConditions(StressSolveContext& ctx);
void ResolveVertexSupports(StressSolveContext& ctx);
void CheckStressSupports(StressSolveContext& ctx);
void StressStep(StressSolveContext& ctx, kv::base::File& model);
void SolveStressSystem(StressSolveContext& ctx, double tolerance);
void WriteStressLayer(StressSolveContext& ctx);

/// Called after every solve with the assembled system (supports applied), its right-hand side
/// and solution in node frames; for the benchmark's comparison with a direct solver. Null: none.
using SystemObserver = std::function<void(const BlockSystem& system, const std::vector<double>& rhs,
                                          const std::vector<double>& solution)>;
void SetSystemObserver(SystemObserver observer);

/// Turns a vector into (+1) or out of (-1) the polar frame of a point; a zero point leaves it.
void RotateVector2(double v[2], double x, double y, int sign);

}  // namespace SolverSpaceStress
