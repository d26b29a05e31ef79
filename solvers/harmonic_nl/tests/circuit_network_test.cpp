// The circuit network of the nonlinear AC solver: grounding of separate parts, values per
// length factor, merged ideal sources, explicit current sources, split chains and the field
// ports; and a conductor driven through the circuit against the same voltage on its label.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/harmonic_nl/circuit/circuit_network.h"
#include "solvers/harmonic_nl/tests/nl_fixture.h"

namespace {

using namespace SolverSpaceEddyNL;
using SolverSpaceEddy::Netlist;
using SolverSpaceEddy::NetlistDevice;

using nl_testing::Device;

CircuitModel Solved(const std::vector<NetlistDevice>& devices, double lengthFactor = 1, double omega = 314) {
  Netlist n;
  n.devices = devices;
  CircuitModel m(n, omega, lengthFactor);
  m.Build();
  m.Solve({}, {});
  m.ComputeBranchCurrents({});
  m.FinishResults();
  return m;
}

void ExpectNear(Complex a, Complex b, const char* what) { EXPECT_LT(std::abs(a - b), 1e-12 * (1 + std::abs(b))) << what; }

TEST(CircuitNetwork, SeparatePartsAreEachGroundedOnce) {
  // A voltage loop (nodes 0, 1) and a current loop (nodes 2, 3) that do not touch.
  const CircuitModel m = Solved({Device(4, 0, 1, "10"), Device(1, 1, 0, "5"), Device(5, 2, 3, "2"), Device(1, 3, 2, "4")});
  EXPECT_EQ(m.grounded.size(), 2u);
  ExpectNear(m.devices[1].injected, 2.0, "loop resistor current");
  ExpectNear(m.devices[3].injected, 2.0, "resistor under the current source");
  ExpectNear(m.devices[3].voltage, 8.0, "its voltage");
  ExpectNear(m.devices[2].injected, 2.0, "the source keeps its current");
  ExpectNear(m.devices[0].voltage, -10.0, "source voltage: V(first) - V(second)");
  ExpectNear(m.devices[0].injected, 2.0, "ideal source current rebuilt from the moved branch");
}

TEST(CircuitNetwork, ValuesArePerLengthFactorAndVoltagesScaledBack) {
  // Depth 2: R and E are stored halved, the current is that of the real circuit, the
  // reported voltages are twice the nodal differences.
  const CircuitModel m = Solved({Device(4, 0, 1, "10"), Device(1, 1, 0, "10")}, 2);
  EXPECT_DOUBLE_EQ(m.devices[1].impedance.real(), 5);
  ExpectNear(m.devices[1].injected, 1.0, "current");
  ExpectNear(m.devices[1].voltage, 10.0, "voltage times the depth");
  const CircuitNode& a = m.nodes[static_cast<std::size_t>(m.netlistToNode[1])];
  const CircuitNode& b = m.nodes[static_cast<std::size_t>(m.netlistToNode[0])];
  ExpectNear(a.V - b.V, 5.0, "nodal difference per depth");
}

TEST(CircuitNetwork, NegativeResistorStaysAResistorAndIdealSourceCurrentIsRebuilt) {
  // 1 V over 2 ohm and -1 ohm in series: 1 A. A current source would have been 0.
  const CircuitModel m = Solved({Device(4, 0, 1, "1"), Device(1, 1, 2, "2"), Device(1, 2, 0, "-1")});
  for (int k = 0; k < 3; ++k) ExpectNear(m.devices[static_cast<std::size_t>(k)].injected, 1.0, "series current");
  // Two resistors fed from an ideal source: its current is the sum of theirs.
  const CircuitModel p = Solved({Device(4, 0, 1, "10"), Device(1, 1, 0, "10"), Device(1, 0, 1, "5")});
  ExpectNear(p.devices[1].injected, 1.0, "10 ohm");
  ExpectNear(p.devices[2].injected, -2.0, "5 ohm drawn the other way");
  ExpectNear(p.devices[0].injected, 3.0, "source");
}

TEST(CircuitNetwork, CapacitorAtFrequencyZeroIsOpen) {
  // 12 V over 10 ohm and a capacitor at frequency 0: no current, the capacitor takes the
  // whole voltage.
  const CircuitModel m = Solved({Device(4, 0, 1, "12"), Device(1, 1, 2, "10"), Device(3, 2, 0, "1e-6")}, 1, 0);
  ExpectNear(m.devices[1].injected, 0.0, "resistor current");
  ExpectNear(m.devices[2].injected, 0.0, "capacitor current");
  ExpectNear(m.devices[1].voltage, 0.0, "no drop on the resistor");
  ExpectNear(m.devices[2].voltage, 12.0, "the capacitor's voltage");
}

TEST(CircuitNetwork, FieldPortsAndSplitChains) {
  // A block device split into two sections, each a port I = G U with G = 0.5 and 0.25:
  // in series on 12 V, U = 4 and 8, I = 2.
  Netlist n;
  n.devices = {Device(4, 0, 1, "12"), Device(6, 1, 0, "", "Coil")};
  CircuitModel m(n, 314, 1);
  m.Build();
  const std::vector<std::int32_t> chain = m.SplitBranch(1, 2);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(m.branches[static_cast<std::size_t>(chain[0])].n2, m.branches[static_cast<std::size_t>(chain[1])].n1);
  EXPECT_TRUE(m.branches[static_cast<std::size_t>(chain[1])].split);
  m.branches[static_cast<std::size_t>(chain[0])].port = 0;
  m.branches[static_cast<std::size_t>(chain[1])].port = 1;
  const std::vector<Complex> u = m.Solve({0, 0}, {{0.5, 0}, {0, 0.25}});
  ASSERT_EQ(u.size(), 2u);
  ExpectNear(u[0], 4.0, "first section");
  ExpectNear(u[1], 8.0, "second section");
  m.ComputeBranchCurrents({0.5 * u[0], 0.25 * u[1]});
  m.FinishResults();
  ExpectNear(m.devices[1].injected, 2.0, "device current");
  ExpectNear(m.devices[0].injected, 2.0, "source current");
}

using namespace nl_testing;

/// A copper bar in an air box, driven by a voltage: on its label or through the circuit.
AcResults SolveBar(bool circuit, float depth, std::vector<std::array<float, 4>>* elements = nullptr) {
  SolverCase c(circuit ? "bar-circuit" : "bar-label", 6);
  UseNonlinear(c, 50);
  c.props.precision = 1;
  c.props.zLength = depth;
  c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.01f);
  c.model.Polygon({{0.04, 0.04}, {0.06, 0.04}, {0.06, 0.06}, {0.04, 0.06}}, 0.004f);
  c.model.LabelArea({0.05, 0.05}, "Bar");
  c.model.LabelArea({0.01, 0.01}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x - 0.05) > 0.02 || std::fabs(b.x - 0.05) > 0.02 || std::fabs(a.y - 0.05) > 0.02 || std::fabs(b.y - 0.05) > 0.02; }, "Outer");
  LabelData& bar = c.Block("Bar");
  LabelFile::Pair(bar, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(bar, ItemCode::kSecondMaterial, {5.8e7f});
  if (!circuit) LabelFile::Floats(bar, ItemCode::kSource, {0.01f, 0});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  SolverSpaceEddy::NetlistLoader previous;
  if (circuit) {
    c.props.files[kCircuitSlot] = "p.cir";
    Netlist n;
    n.devices = {Device(4, 0, 1, "0.01"), Device(6, 1, 0, "", "bar")};  // the label by another case
    previous = SolverSpaceEddy::SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
      out = n;
      return true;
    });
  }
  AcResults r;
  try {
    r = SolveAc(c, circuit);
  } catch (...) {
    if (circuit) SolverSpaceEddy::SetNetlistLoader(previous);
    throw;
  }
  if (circuit) SolverSpaceEddy::SetNetlistLoader(previous);
  if (elements) {
    elements->resize(static_cast<std::size_t>(r.layer.circuit.count));
    std::memcpy(elements->data(), r.layer.circuit.values.data(), r.layer.circuit.values.size());
  }
  return r;
}

TEST(CircuitNetwork, ConductorDrivenThroughTheCircuitMatchesItsLabelVoltage) {
  const float depth = 2;
  const AcResults label = SolveBar(false, depth);
  std::vector<std::array<float, 4>> e;
  const AcResults circuit = SolveBar(true, depth, &e);
  const Complex current = SolverSpaceEddyNL::LastSolveStatistics().conductorCurrents.at(0);
  EXPECT_GT(std::abs(current), 0);
  ASSERT_EQ(label.points.size(), circuit.points.size());
  const double peak = label.Peak();
  double worst = 0;
  for (std::size_t i = 0; i < label.points.size(); ++i)
    if (label.inUse[i]) worst = std::max(worst, std::abs(label.Value(i) - circuit.Value(i)));
  EXPECT_GT(peak, 0);
  EXPECT_LT(worst, 1e-6 * peak);
  ASSERT_EQ(e.size(), 2u);
  // The block device carries the conductor's current at the source's full voltage.
  EXPECT_LT(std::abs(Complex(e[1][2], e[1][3]) - current), 1e-4 * std::abs(current));
  EXPECT_NEAR(e[1][0], 0.01, 1e-7);
  EXPECT_NEAR(e[1][1], 0, 1e-7);
  EXPECT_LT(std::abs(Complex(e[0][2], e[0][3]) - current), 1e-4 * std::abs(current));
}

}  // namespace
