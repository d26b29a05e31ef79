#pragma once
// The circuit model of the real scalar solvers (transient magnetics with a linked circuit):
// circuit nodes and elements from the netlist, solver nodes and branches on which the
// circuit is solved by nodal analysis, zero-impedance branches merged into their neighbours,
// field elements bound by name to the conductor records. Inductors and capacitors become
// backward-difference companion branches at every layer; the eddy current each conductor
// draws from the field is found with the circuit by the coupling iteration.
//
// Values are per unit of the field's depth: impedances and voltage sources are divided by
// the depth factor, reported element voltages multiplied by it again.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CircuitNetlist;

namespace SolverSpace {

struct SolveContext;
struct ConductorRecord;

struct CircuitModelElement {
  std::int32_t type = 0;
  std::int32_t node0 = 0, node1 = 0;  ///< circuit nodes
  double Z = 0, E = 0, J = 0;
  double inductance = 0, capacitance = 0;
  bool timeVoltageSource = false;
  bool currentSource = false;
  bool open = false;                  ///< a capacitor of 0 F: no branch conducts
  std::string valueText;
  std::string name;
  std::int32_t branch = -1;
  double current = 0;
};

struct CircuitSolverNode {
  bool active = true;
  std::int32_t circuitNode = -1;  ///< -1 for the nodes added by series splitting
  double V = 0;
  double diagonal = 0;
  double z = 0, previousZ = 0, v = 0, previousV = 0;
  double m = 0;  ///< eddy currents of the conductors ending here
};

struct CircuitBranch {
  bool active = true;
  bool split = false;
  bool open = false;
  std::int32_t start = 0, end = 0;  ///< solver nodes
  std::int32_t element = -1;
  ConductorRecord* conductor = nullptr;
  double Z = 0, E = 0, J = 0;
  double H = 0;  ///< history voltage of a companion branch
  double I = 0, U = 0;
  double Q = 0;  ///< the conductor's stored charge term
  std::vector<std::pair<std::int32_t, int>> sources;  ///< (voltage-source element, sign)
};

struct CircuitMerge {
  std::int32_t branch = 0;
  std::vector<std::pair<std::int32_t, bool>> moved;  ///< (branch, its start end moved)
};

class SolverCircuit {
public:
  std::vector<double> nodeVoltages;  ///< per circuit node
  std::vector<CircuitModelElement> elements;
  std::vector<CircuitSolverNode> nodes;
  std::vector<CircuitBranch> branches;
  std::vector<CircuitMerge> merges;
  double depthFactor = 1;
  bool axisymmetric = false;
  bool referencesChosen = false;

  /// Factor of the conductance matrix over the active nodes (dense LDL^T; circuits are small).
  std::vector<std::int32_t> matrixNodes;
  std::vector<double> factor;

  /// Solver nodes, branches and merges from the elements.
  void AddCircuitBranches();
  void MergeShortedBranch(std::int32_t branch);
  /// A chain of n branches in place of one (the blocks of a separate-conductor label).
  std::vector<std::int32_t> SplitSeriesBranch(std::int32_t branch, std::int32_t n);
  /// Companion branches and sources at time t with step dt (the formula texts evaluated at t).
  void UpdateCircuitSources(double t, double dt);
  /// Source injections, reference nodes (first call), the conductance matrix and its factor.
  void BuildCircuitMatrix();
  /// V = G^-1 v at the active nodes.
  void SolveCircuitMatrix();
  /// U and I of every branch after an accepted layer of step dt.
  void UpdateBranchCurrents(double dt);
  /// Element voltages (times the depth) and currents, as the results' circuit section holds them.
  std::vector<float> CircuitResults();
};

/// Largest node index a netlist may use: beyond it the circuit file is refused (message 3125).
std::int64_t CircuitNodeLimit(std::size_t records);

/// Builds the context's circuit model from the problem's netlist (none when the problem names
/// no circuit); a netlist that does not load stops the solve silently (its open reported it).
void CreateSolverCircuit(SolveContext& ctx);
/// The model of a netlist: element values evaluated at time 0 and scaled by the depth factor,
/// branches added and shorted ones merged. Node indexes outside the netlist are refused (3125).
std::unique_ptr<SolverCircuit> BuildSolverCircuit(const CircuitNetlist& netlist, double depthFactor, bool axisymmetric);
/// Links every conductor record to the branch of the field element naming its label (3030).
void BindConductorsToCircuit(SolveContext& ctx);
/// The per-layer solve call with a circuit. afterLastSolve (the nonlinear solver's Newton
/// correction) runs after the last field solve, before the final circuit values.
void SolveWithCircuit(SolveContext& ctx, double outerTolerance, double equationTolerance,
                      const std::function<void()>& afterLastSolve = {});
/// Conductor currents, node injections and conductor targets from the present solution.
void UpdateConductorCircuitValues(SolveContext& ctx);
/// After an accepted layer.
void UpdateBranchCurrents(SolveContext& ctx);

/// Passes of the coupling iteration beyond its estimate before it counts as not converging.
inline constexpr int kCircuitPassLimit = 200;

/// When the coupling iteration gives up: a residual ratio that is not finite at once; beyond
/// the pass estimate, ten passes without halving the best ratio, or the hard limit.
class CouplingGuard {
public:
  explicit CouplingGuard(int estimate, int firstPass = 3) : estimate_(estimate), bestPass_(firstPass) {}
  /// True when the iteration fails after pass `pass` left the residual ratio `ratio`.
  bool Fails(int pass, double ratio) {
    if (!std::isfinite(ratio)) return true;
    if (ratio < best_ * 0.5) {
      best_ = ratio;
      bestPass_ = pass;
    }
    return pass >= estimate_ && (pass - bestPass_ > 10 || pass > estimate_ + kCircuitPassLimit);
  }

private:
  int estimate_;
  double best_ = 1;
  int bestPass_;
};
inline constexpr int kMsgCircuitNoFieldElement = 3030;
inline constexpr int kMsgCircuitNodeIndex = 3125;
inline constexpr int kMsgCircuitNotConverged = 3126;

}  // namespace SolverSpace
