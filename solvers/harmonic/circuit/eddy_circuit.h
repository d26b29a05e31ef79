#pragma once
// The circuit model of the AC solver: the netlist of the problem's circuit turned into
// circuit nodes and elements of complex impedance and sources, and the graph the circuit
// equations are solved on (solver nodes and branches). Zero-impedance branches are merged
// away (their source voltage moves into the neighbouring branches); a field element whose
// label has one conductor per block is split into a series chain, one branch per block.
// Impedances and voltage sources are per unit of the field's depth (divided by Lf), reported
// voltages are multiplied by Lf again.
//
// The netlist comes through a small interface of its own (`Netlist`), which the circuit
// document fills; tests build netlists directly.

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CProblemDoc;

namespace SolverSpaceEddy {

using Complex = std::complex<double>;

/// Device types of a netlist.
enum DeviceType : int { kResistor = 1, kInductor = 2, kCapacitor = 3, kVoltageSource = 4, kCurrentSource = 5, kFieldElement = 6 };

struct NetlistDevice {
  int type = 0;
  std::int64_t node[2] = {0, 0};  ///< netlist node indexes
  std::string label;              ///< field element: the block label it names
  std::string value;              ///< value text (formula): R, L, C or a source amplitude
  std::string phase;              ///< source phase text (degrees)
};

struct Netlist {
  std::vector<NetlistDevice> devices;
};

/// Fills the netlist of a problem's circuit; false when it cannot be loaded.
using NetlistLoader = std::function<bool(const CProblemDoc& problem, Netlist& netlist)>;
/// Installs the loader of the circuit document; returns the previous one.
NetlistLoader SetNetlistLoader(NetlistLoader loader);
NetlistLoader GetNetlistLoader();

/// Largest netlist node index the model accepts.
inline constexpr std::int64_t kMaxCircuitNode = 100000;

struct CircuitElement {
  int type = 0;
  std::int32_t node[2] = {0, 0};  ///< circuit node indexes
  Complex Z, E, J;                ///< impedance, source voltage, source current (current after a solve)
  bool currentSource = false;     ///< a current source: J is imposed, Z is not used
  std::string name;
  std::int32_t branch = -1;
  Complex voltage;                ///< after a solve, times Lf
};

struct SolverNodeRec {
  bool active = true;
  std::int32_t circuitNode = -1;  ///< -1 for nodes added by series splitting
  Complex V;
};

struct Branch {
  bool active = true;
  bool split = false;
  std::int32_t from = 0, to = 0;  ///< solver nodes
  std::int32_t element = -1;
  Complex Z, E, J;
  bool currentSource = false;     ///< copied from the element: J is imposed, Z is not used
  std::int32_t conductor = -1;    ///< field conductor index, or -1
  Complex U, I;
};

struct MergeRecord {
  std::int32_t branch = 0;
  /// Branch ends moved by the merge: branch index and whether it was its start end.
  std::vector<std::pair<std::int32_t, bool>> moved;
};

class EddyCircuit {
public:
  /// Builds the model from a netlist: omega the angular frequency, depth the factor Lf.
  /// Throws std::invalid_argument with a message for absurd node indexes or a value text that
  /// does not evaluate.
  EddyCircuit(const Netlist& netlist, double omega, double depth);

  /// Links the field elements named by the labels to conductors: labels[i] with conductors
  /// count[i] (one per block of a separate-block label: the branch is split into a chain).
  /// Returns the label name that names no element, or empty.
  std::string BindConductors(const std::vector<std::string>& labels, const std::vector<int>& counts,
                             std::vector<std::int32_t>& firstConductor);

  /// Conductor port model: I_k = I0_k + sum_m G_km u_m with u_m the branch voltage of the
  /// conductor's branch (per depth). Solves the circuit node voltages; returns the conductor
  /// branch voltages u. Without conductors G and I0 are empty.
  std::vector<Complex> Solve(const std::vector<Complex>& I0, const std::vector<std::vector<Complex>>& G);
  /// Branch and element voltages and currents after Solve; conductor currents given.
  void UpdateResults(const std::vector<Complex>& conductorCurrents);

  double depth = 1, omega = 0;
  std::vector<std::int32_t> circuitNodes;  ///< the solver node of each circuit node
  std::vector<CircuitElement> elements;
  std::vector<SolverNodeRec> nodes;
  std::vector<Branch> branches;
  std::vector<MergeRecord> merges;
  std::vector<Complex> nodeVoltage;       ///< per circuit node, after UpdateResults
  std::int32_t conductorBranchCount = 0;

  /// A branch that imposes its current (a current source not bound to a conductor).
  static bool IsCurrentSource(const Branch& b) { return b.currentSource && b.conductor < 0; }

private:
  void AddBranches();
  void Merge(std::int32_t branch);
  std::vector<std::int32_t> SplitSeries(std::int32_t branch, int n);
};

/// Evaluates a value text (a formula of no variables); throws std::invalid_argument when it
/// does not compile.
double EvaluateValueText(const std::string& text);

}  // namespace SolverSpaceEddy
