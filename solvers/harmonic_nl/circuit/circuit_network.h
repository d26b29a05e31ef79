#pragma once
// The circuit network of the nonlinear AC solver: the problem's netlist as circuit nodes and
// branches of complex impedance and sources. Branches of zero impedance are merged away
// (their voltage moves into the branches moved to the remaining node and their current is
// rebuilt from them), a block device whose label's blocks are sections in series is split
// into a chain, the branch admittances are stamped into a nodal system with every part that
// is not connected to the others grounded at one node, and the system is factorised by
// minimum degree. Impedances and voltage sources are per unit of the length factor (depth in
// plane problems); device voltages are multiplied by it again for the results.
//
// The kind of a branch is explicit: a current source is a branch type of its own, so a
// resistor of any value (also -1 ohm) stays a resistor.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "solvers/harmonic/circuit/eddy_circuit.h"

namespace SolverSpaceEddyNL {

using Complex = std::complex<double>;

/// open: a capacitor at frequency 0 or of 0 F, which carries no current.
enum class BranchType : std::uint8_t { impedance, currentSource, block, open };

struct CircuitDevice {
  int type = 0;                     ///< 1 resistor ... 6 block
  std::int32_t node[2] = {0, 0};    ///< netlist node numbers
  Complex impedance;                ///< per length factor
  Complex seriesVoltage;            ///< per length factor
  Complex injected;                 ///< current source: its current; after the results: the device current
  std::string label;                ///< block device: the block label
  bool open = false;                ///< a capacitor that carries no current
  Complex voltage;                  ///< after WriteResults: times the length factor
};

struct CircuitBranch {
  std::int32_t n1 = 0, n2 = 0;      ///< circuit nodes
  std::int32_t device = -1;
  BranchType type = BranchType::impedance;
  bool active = true;
  bool split = false;
  Complex Z, E1, E2;
  Complex U, I;
  std::int32_t port = -1;           ///< index of the field port (conductor) of a block branch
  /// Merge entries: branches whose current rebuilds this one's (sign by side).
  std::vector<std::pair<std::int32_t, int>> merged;
};

struct CircuitNode {
  Complex V;
  bool active = true;
  std::int32_t netlistNode = -1;
};

class CircuitModel {
public:
  /// Devices from a netlist: values evaluated once, divided by the length factor (a current
  /// source's current is not). Throws std::invalid_argument for a value that does not evaluate.
  CircuitModel(const SolverSpaceEddy::Netlist& netlist, double omega, double lengthFactor);

  /// One node per netlist node, one branch per device, zero-impedance branches merged.
  void Build();
  /// Replaces branch b by a series chain of count branches; returns them in chain order.
  std::vector<std::int32_t> SplitBranch(std::int32_t b, int count);

  /// Ports of the field: block branch b is driven by port k, whose current is
  /// I_k = I0_k + sum_m G_km U_m (U the branch voltage per length factor). Stamps the nodal
  /// system (grounding floating parts the first time), factorises it by minimum degree and
  /// solves; returns the voltage of every port. Without ports I0 and G are empty.
  std::vector<Complex> Solve(const std::vector<Complex>& I0, const std::vector<std::vector<Complex>>& G);
  /// Branch voltages U = V(n1) - V(n2) + E1 and currents; ports' currents given.
  void ComputeBranchCurrents(const std::vector<Complex>& portCurrents);
  /// Device voltages (times the length factor) and currents, merged branches restored.
  void FinishResults();

  double omega = 0, lengthFactor = 1;
  std::vector<CircuitDevice> devices;
  std::vector<CircuitNode> nodes;
  std::vector<CircuitBranch> branches;
  std::vector<std::int32_t> netlistToNode;
  std::vector<std::int32_t> mergeQueue;  ///< shorted branches, in merge order
  std::vector<std::int32_t> grounded;    ///< the node grounded in each separate part
  bool groundedOnce = false;

private:
  void MergeShortedBranch(std::int32_t b);
  void Ground();
};

}  // namespace SolverSpaceEddyNL
