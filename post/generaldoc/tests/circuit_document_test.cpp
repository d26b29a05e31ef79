// Circuit results of a solved transient magnetic problem coupled to an RL circuit: the
// document reads the problem's circuit file, every layer's element currents and voltages
// follow the backward-Euler recurrence of the circuit, and the time table, curves, texts and
// automation values agree with them.
#include <gtest/gtest.h>

#include <cmath>

#include "data/records/label_records.h"
#include "circuit/document/circuit_doc.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using post_test::SolvedProblem;

constexpr double E = 10, R = 2, L = 0.1, dt = 0.01;
constexpr int kLayers = 10;

/// A square of air with A = 0 on its edges and an RL loop: source (element 0), resistor (1),
/// inductor (2), closed by five wires (3-7).
struct RlProblem {
  SolverCase c{"rl-doc", 7};
  RlProblem() {
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.05f);
    c.model.LabelArea({0.05, 0.05}, "Air");
    c.model.LabelEdges([](Point, Point) { return true; }, "Far");
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    CCircuitDoc circuit;
    circuit.AddDevice({0, 0}, CircuitType::kVoltageSource)->value = "10";
    circuit.AddDevice({100, 0}, CircuitType::kResistor)->value = "2";
    CCircDevice* coil = circuit.AddDevice({200, 0}, CircuitType::kInductor);
    coil->value = "0.1";
    const std::int32_t end = coil->GetTerminal(1).x;
    circuit.AddWire(CCircWire({60, 0}, {100, 0}));
    circuit.AddWire(CCircWire({160, 0}, {200, 0}));
    circuit.AddWire(CCircWire({end, 0}, {end, 100}));
    circuit.AddWire(CCircWire({end, 100}, {0, 100}));
    circuit.AddWire(CCircWire({0, 100}, {0, 0}));
    circuit.CommitEdit(nullptr);
    EXPECT_TRUE(circuit.OnSaveDocument(c.folder / "c.kcr"));
    c.props.files[kCircuitSlot] = "c.kcr";
    c.props.outputSchedule = {static_cast<float>(dt), static_cast<float>(kLayers * dt), static_cast<float>(dt), 0};
    c.props.computeSchedule = {0, static_cast<float>(kLayers * dt), static_cast<float>(dt), 0};
  }
};

TEST(ResultsDocumentCircuit, RlCircuitOfASolvedProblem) {
  RlProblem rl;
  SolvedProblem solved(rl.c);
  ResultsDocument& doc = *solved;
  CircuitResults* circuit = doc.Circuit();
  ASSERT_NE(circuit, nullptr);
  ASSERT_EQ(circuit->Count(), 8u);
  EXPECT_EQ(circuit->Element(0).type, 4);
  EXPECT_EQ(circuit->Element(1).type, 1);
  EXPECT_EQ(circuit->Element(2).type, 2);
  for (std::size_t k = 3; k < 8; ++k) EXPECT_EQ(circuit->Element(k).type, 0) << k;
  EXPECT_FLOAT_EQ(circuit->OwnValue(1), 2.0f);
  EXPECT_FLOAT_EQ(circuit->OwnValue(2), 0.1f);
  EXPECT_FLOAT_EQ(circuit->OwnValue(3), 0.0f);

  // Backward Euler of L di/dt + R i = E from i = 0.
  std::vector<double> current;
  double I = 0;
  for (int k = 0; k < kLayers; ++k) current.push_back(I = (E * dt / L + I) / (1 + R * dt / L));

  // The last layer is current after the open.
  const CircuitElementResult& resistor = circuit->Result(1);
  EXPECT_NEAR(std::fabs(resistor.i), current.back(), 1e-5 * E / R);
  EXPECT_NEAR(std::fabs(resistor.u1 - resistor.u0), current.back() * R, 1e-5 * E);
  EXPECT_EQ(resistor.u0, 0.0f);
  EXPECT_NEAR(std::fabs(circuit->Result(2).i), current.back(), 1e-5 * E / R);
  // Automation: kind 2 is u0 - u1, the negated element voltage.
  EXPECT_DOUBLE_EQ(doc.GetCircuitValue(1, 2).first, resistor.u0 - resistor.u1);
  EXPECT_DOUBLE_EQ(doc.GetCircuitValue(1, 1).first, resistor.i);
  EXPECT_DOUBLE_EQ(doc.GetCircuitValue(1, 2).second, 0.0);
  // The ratio line of the resistor gives its resistance.
  const std::vector<TreeString> ratio = circuit->StringSet(1, 5);
  ASSERT_EQ(ratio.size(), 1u);
  EXPECT_NE(ratio[0].text.find("= 2"), std::string::npos) << ratio[0].text;

  // An earlier layer, then the table of every layer, which leaves the current values alone.
  doc.LoadLayer(2);
  EXPECT_NEAR(std::fabs(circuit->Result(1).i), current[2], 1e-5 * E / R);
  const auto* table = doc.CircuitTimeTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size(), static_cast<std::size_t>(kLayers));
  EXPECT_NEAR(std::fabs(circuit->Result(1).i), current[2], 1e-5 * E / R);
  for (int k = 0; k < kLayers; ++k) {
    const CircuitResults::TableEntry& e = (*table)[static_cast<std::size_t>(k)];
    EXPECT_NEAR(e.time, dt * (k + 1), 1e-6);
    ASSERT_EQ(e.elements.size(), 3u) << "devices only";
    EXPECT_NEAR(std::fabs(e.elements.at(0).ValueOfKind(1)), current[static_cast<std::size_t>(k)], 1e-5 * E / R);
    EXPECT_NEAR(std::fabs(e.elements.at(0).ValueOfKind(2)), E, 1e-5 * E);
    EXPECT_NEAR(std::fabs(e.elements.at(1).ValueOfKind(2)), R * current[static_cast<std::size_t>(k)], 1e-5 * E);
    // The inductor carries the rest of the source voltage.
    EXPECT_NEAR(std::fabs(e.elements.at(2).ValueOfKind(2)), E - R * current[static_cast<std::size_t>(k)], 1e-4 * E);
    EXPECT_FLOAT_EQ(e.elements.at(2).ValueOfKind(0), 0.1f);
  }

  // Curves of the selected inductor: current, voltage and its inductance.
  circuit->Select(2, 1);
  const auto& curves = circuit->RebuildTimeCurves();
  ASSERT_EQ(curves.size(), 3u);
  ASSERT_TRUE(curves.count({2, 4}));
  EXPECT_FALSE(curves.count({2, 3}));
  const auto& i = curves.at({2, 1}).points;
  ASSERT_EQ(i.size(), static_cast<std::size_t>(kLayers));
  for (int k = 0; k < kLayers; ++k) EXPECT_NEAR(std::fabs(i[static_cast<std::size_t>(k)].second), current[static_cast<std::size_t>(k)], 1e-5 * E / R);
  for (const auto& p : curves.at({2, 4}).points) EXPECT_FLOAT_EQ(p.second, 0.1f);
}

}  // namespace
