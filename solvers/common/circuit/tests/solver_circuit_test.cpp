// The circuit model of the real solvers built from netlists made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "circuit/netlist/circuit_netlist.h"
#include "solvers/common/circuit/solver_circuit.h"
#include "solvers/common/skeleton/solver_messages.h"

namespace {

using SolverSpace::BuildSolverCircuit;
using SolverSpace::SolverCircuit;

struct Netlist {
  CircuitNetlist net;
  Netlist& Add(std::int32_t type, const char* value, std::int32_t n0, std::int32_t n1, const char* label = "") {
    net.records.push_back(CircuitElementTexts{type, label, value, "0", n0, n1});
    return *this;
  }
};

TEST(SolverCircuitModel, InductorsAndCapacitorsScaleWithTheDepth) {
  Netlist n;
  n.Add(CircuitType::kInductor, "1e-3", 0, 1).Add(CircuitType::kCapacitor, "1e-6", 1, 2).Add(CircuitType::kResistor, "10", 2, 0);
  auto c = BuildSolverCircuit(n.net, 0.5, false);
  EXPECT_DOUBLE_EQ(c->elements[0].inductance, 2e-3);
  EXPECT_DOUBLE_EQ(c->elements[0].Z, 2e-3);
  EXPECT_DOUBLE_EQ(c->elements[1].capacitance, 0.5e-6);
  EXPECT_DOUBLE_EQ(c->elements[2].Z, 20);
  // Axisymmetric problems do not scale.
  auto axi = BuildSolverCircuit(n.net, 1, true);
  EXPECT_DOUBLE_EQ(axi->elements[0].inductance, 1e-3);
}

TEST(SolverCircuitModel, ShortedSourcesMergeAndCarryTheirTermsOn) {
  // A voltage source 10 t from node 1 to node 2, a resistor from node 2 to node 0, a wire
  // from node 0 back to node 1.
  Netlist n;
  n.Add(CircuitType::kVoltageSource, "10*t", 1, 2).Add(CircuitType::kResistor, "5", 2, 0).Add(CircuitType::kWire, "", 0, 1);
  auto c = BuildSolverCircuit(n.net, 1, false);
  ASSERT_EQ(c->merges.size(), 2u);
  EXPECT_FALSE(c->branches[0].active);
  EXPECT_FALSE(c->nodes[2].active);
  EXPECT_EQ(c->branches[1].start, 0);  // moved to node 1 by the source, then to node 0 by the wire
  ASSERT_EQ(c->branches[1].sources.size(), 1u);
  EXPECT_EQ(c->branches[1].sources[0], (std::pair<std::int32_t, int>{0, 1}));
  c->UpdateCircuitSources(0.5, 0.1);
  EXPECT_DOUBLE_EQ(c->branches[1].E, 5);
  c->BuildCircuitMatrix();
  for (auto& node : c->nodes) node.v = node.z;
  c->SolveCircuitMatrix();
  c->UpdateBranchCurrents(0.1);
  const std::vector<float> out = c->CircuitResults();
  // Node 2 lies E above node 1; the source carries the resistor's current.
  EXPECT_FLOAT_EQ(out[0], -5.0f);
  EXPECT_FLOAT_EQ(out[3], out[1]);
  EXPECT_FLOAT_EQ(std::fabs(out[3]), 1.0f);
}

TEST(SolverCircuitModel, NodeIndexesOutsideTheNetlistAreRefused) {
  for (std::int32_t bad : {-1, -2147483647, 1000000, 2147483647}) {
    Netlist n;
    n.Add(CircuitType::kResistor, "1", 0, bad);
    EXPECT_THROW(BuildSolverCircuit(n.net, 1, false), SolverSpace::SolverMessageText) << bad;
  }
  // Indexes within the netlist's reach create every node up to the largest.
  Netlist n;
  n.Add(CircuitType::kResistor, "1", 0, 3).Add(CircuitType::kResistor, "1", 3, 5).Add(CircuitType::kWire, "", 5, 0);
  auto c = BuildSolverCircuit(n.net, 1, false);
  EXPECT_EQ(c->nodeVoltages.size(), 6u);
}

TEST(SolverCircuitModel, ParallelBranchesAddAndIsolatedPartsGetTheirOwnReference) {
  Netlist n;
  n.Add(CircuitType::kResistor, "2", 0, 1).Add(CircuitType::kResistor, "2", 0, 1).Add(CircuitType::kCurrentSource, "3", 0, 1)
      .Add(CircuitType::kResistor, "1", 2, 3).Add(CircuitType::kCapacitor, "0", 0, 2);
  auto c = BuildSolverCircuit(n.net, 1, false);
  EXPECT_TRUE(c->elements[4].open);  // 0 F: open, not merged as a short
  EXPECT_TRUE(c->branches[4].active);
  c->UpdateCircuitSources(0, 0.1);
  c->BuildCircuitMatrix();
  // References: node 0 and node 2 (the capacitor joins nothing).
  EXPECT_FALSE(c->nodes[0].active);
  EXPECT_TRUE(c->nodes[1].active);
  EXPECT_FALSE(c->nodes[2].active);
  for (auto& node : c->nodes) node.v = node.z;
  c->SolveCircuitMatrix();
  // 3 A into node 1 through two 2-ohm resistors in parallel: 3 V.
  EXPECT_NEAR(c->nodes[1].V, 3.0, 1e-12);
}

TEST(SolverCircuitModel, ValuesThatAreNotFiniteStopTheSolve) {
  Netlist n;
  n.Add(CircuitType::kResistor, "1/0", 0, 1);
  EXPECT_ANY_THROW(BuildSolverCircuit(n.net, 1, false));
}

TEST(SolverCircuitModel, TheCouplingIterationFailsOnNanStagnationAndItsLimit) {
  using SolverSpace::CouplingGuard;
  struct Case {
    const char* what;
    std::function<double(int)> ratio;  ///< residual ratio after pass t
    int failsAt;
  };
  const int limit = 6 + SolverSpace::kCircuitPassLimit + 1;
  const Case cases[] = {
      {"not a number", [](int t) { return t == 5 ? std::nan("") : 0.5; }, 5},
      {"infinite", [](int) { return HUGE_VAL; }, 3},
      {"flat from the start", [](int) { return 0.9; }, 14},
      {"gains, then stalls", [](int t) { return t < 9 ? std::pow(0.4, t) : std::pow(0.4, 9); }, 20},
      {"halving every pass ends at the hard limit", [](int t) { return std::pow(0.4, t); }, limit},
      {"slow but gaining ends at the hard limit", [](int t) { return std::pow(0.5, t / 8.0); }, limit},
  };
  for (const Case& c : cases) {
    CouplingGuard guard(6);
    int failed = 0;
    for (int t = 3; t < 400 && !failed; ++t) {
      if (guard.Fails(t, c.ratio(t))) failed = t;
    }
    EXPECT_EQ(failed, c.failsAt) << c.what;
  }
}

}  // namespace
