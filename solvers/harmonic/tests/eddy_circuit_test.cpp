// The AC circuit model: its building, merge and split rules, and circuits solved with the field.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/tests/eddy_fixture.h"

namespace {

using namespace SolverSpaceEddy;
using eddy_testing::AcResults;

NetlistDevice Device(int type, std::int64_t a, std::int64_t b, std::string value, std::string label = {}) {
  NetlistDevice d;
  d.type = type;
  d.node[0] = a;
  d.node[1] = b;
  d.value = std::move(value);
  d.label = std::move(label);
  return d;
}

TEST(EddyCircuitModel, NodesElementsAndScaling) {
  Netlist n;
  n.devices = {Device(kResistor, 0, 5, "10"), Device(kInductor, 5, 0, "2*0.01"), Device(kCapacitor, 5, 0, "1e-3"),
               Device(kCurrentSource, 0, 5, "3")};
  n.devices[3].phase = "90";
  EddyCircuit c(n, 100, 2.0);
  EXPECT_EQ(c.circuitNodes.size(), 6u);  // nodes 1 to 4 exist without branches
  EXPECT_EQ(c.elements[0].Z, Complex(5, 0));
  EXPECT_NEAR(c.elements[1].Z.imag(), 100 * 0.02 / 2, 1e-12);
  EXPECT_NEAR(c.elements[2].Z.imag(), -1 / (100 * 1e-3) / 2, 1e-12);
  EXPECT_TRUE(c.elements[3].currentSource);
  EXPECT_FALSE(c.elements[0].currentSource);
  EXPECT_NEAR(c.elements[3].J.imag(), 3, 1e-12);  // current sources are not scaled
  // At frequency 0 a capacitor is an open circuit, never a division by zero.
  EddyCircuit dc(n, 0, 1.0);
  EXPECT_TRUE(std::isinf(dc.elements[2].Z.imag()));
  EXPECT_EQ(dc.elements[1].Z, Complex(0, 0));
}

TEST(EddyCircuitModel, AbsurdNodeIndexesAndBadValuesAreRefused) {
  for (std::int64_t bad : {std::int64_t{-1}, kMaxCircuitNode + 1, std::int64_t{1} << 40}) {
    Netlist n;
    n.devices = {Device(kResistor, 0, bad, "1")};
    EXPECT_THROW(EddyCircuit(n, 1, 1), std::invalid_argument) << bad;
  }
  Netlist n;
  n.devices = {Device(kResistor, 0, 1, "1+")};
  EXPECT_THROW(EddyCircuit(n, 1, 1), std::invalid_argument);
}

TEST(EddyCircuitModel, ZeroImpedanceBranchesMergeAndTheirSourceMoves) {
  Netlist n;
  n.devices = {Device(kVoltageSource, 1, 2, "5"), Device(kResistor, 2, 0, "2"), Device(kInductor, 3, 3, "0")};
  EddyCircuit c(n, 0, 1.0);
  ASSERT_EQ(c.merges.size(), 1u);  // the self-loop is only made inactive
  EXPECT_FALSE(c.branches[2].active);
  EXPECT_FALSE(c.nodes[static_cast<std::size_t>(c.circuitNodes[2])].active);
  const Branch& r = c.branches[1];
  EXPECT_EQ(r.from, c.circuitNodes[1]);
  EXPECT_EQ(r.E, Complex(5, 0));
  c.Solve({}, {});
  c.UpdateResults({});
  EXPECT_NEAR(std::abs(c.nodeVoltage[2] - (c.nodeVoltage[1] + Complex(5, 0))), 0, 1e-12);
  EXPECT_EQ(c.elements[0].J, c.elements[1].J);
}

TEST(EddyCircuitModel, NegativeOneOhmResistorStaysAResistor) {
  // A current source of 2 A into a -1 ohm resistor in parallel with a 3 ohm one: the node
  // voltage is 2 / (1/(-1) + 1/3) = -3 V; the current source keeps its current.
  Netlist n;
  n.devices = {Device(kCurrentSource, 0, 1, "2"), Device(kResistor, 1, 0, "-1"), Device(kResistor, 1, 0, "3")};
  EddyCircuit c(n, 1, 1);
  EXPECT_FALSE(c.branches[1].currentSource);
  EXPECT_TRUE(EddyCircuit::IsCurrentSource(c.branches[0]));
  c.Solve({}, {});
  c.UpdateResults({});
  EXPECT_NEAR(std::abs(c.nodeVoltage[1] - Complex(-3, 0)), 0, 1e-12);
  EXPECT_NEAR(std::abs(c.elements[0].J - Complex(2, 0)), 0, 1e-12);
  EXPECT_NEAR(std::abs(c.elements[1].J - Complex(3, 0)), 0, 1e-12);
  EXPECT_NEAR(std::abs(c.elements[2].J - Complex(-1, 0)), 0, 1e-12);
}

TEST(EddyCircuitModel, SeparateBlocksSplitTheFieldElementIntoAChain) {
  Netlist n;
  n.devices = {Device(kVoltageSource, 0, 1, "1"), Device(kFieldElement, 1, 0, "", "Coil")};
  EddyCircuit c(n, 1, 1);
  const std::size_t nodes = c.nodes.size(), branches = c.branches.size();
  std::vector<std::int32_t> first;
  EXPECT_EQ(c.BindConductors({"coil", "Missing"}, {3, 1}, first), "Missing");
  EddyCircuit d(n, 1, 1);
  EXPECT_EQ(d.BindConductors({"COIL"}, {3}, first), "");
  EXPECT_EQ(d.nodes.size(), nodes + 2);
  EXPECT_EQ(d.branches.size(), branches + 2);
  EXPECT_EQ(d.conductorBranchCount, 3);
  // The chain runs from the element's start to its end through the two new nodes.
  const Branch& b0 = d.branches[1];
  const Branch& b1 = d.branches[branches];
  const Branch& b2 = d.branches[branches + 1];
  EXPECT_EQ(b0.to, b1.from);
  EXPECT_EQ(b1.to, b2.from);
  EXPECT_EQ(b2.to, d.circuitNodes[0]);
  EXPECT_TRUE(b1.split && b2.split);
}

/// A field case with a circuit: a square of air with a fixed boundary.
struct CircuitCase {
  CircuitCase(const char* name, float frequency, float depth, double size = 1) : c(name, 6) {
    eddy_testing::UseEddySolver(c, frequency);
    c.props.zLength = depth;
    c.props.files[kCircuitSlot] = "p.cir";
    c.model.Polygon({{0, 0}, {size, 0}, {size, size}, {0, size}}, static_cast<float>(size / 2));
    c.model.LabelArea({size / 20, size / 20}, "Air");
    c.model.LabelEdges([](solver_testing::Point, solver_testing::Point) { return true; }, "Far");
    solver_testing::LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    solver_testing::LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  }
  ~CircuitCase() { SetNetlistLoader(previous); }
  std::vector<std::array<float, 4>> Elements(const AcResults& r) const {
    std::vector<std::array<float, 4>> out(static_cast<std::size_t>(r.layer.circuit.count));
    std::memcpy(out.data(), r.layer.circuit.values.data(), r.layer.circuit.values.size());
    return out;
  }
  solver_testing::SolverCase c;
  NetlistLoader previous;
};

TEST(EddyCircuitSolve, SeriesRlcWithoutFieldElementsPerDepth) {
  const double R = 10, L = 0.01, C = 1e-4, V = 100, f = 50, depth = 2;
  CircuitCase k("rlc", static_cast<float>(f), static_cast<float>(depth));
  Netlist n;
  n.devices = {Device(kVoltageSource, 0, 1, "100"), Device(kResistor, 1, 2, "10"), Device(kInductor, 2, 3, "0.01"),
               Device(kCapacitor, 3, 0, "1e-4")};
  k.previous = SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
    out = n;
    return true;
  });
  const AcResults r = eddy_testing::SolveAc(k.c, true);
  const double w = AngularFrequency(static_cast<float>(f));
  const Complex I = V / Complex(R, w * L - 1 / (w * C));
  const auto e = k.Elements(r);
  ASSERT_EQ(e.size(), 4u);
  for (const auto& el : e) EXPECT_NEAR(std::abs(Complex(el[2], el[3]) - I) / std::abs(I), 0, 1e-5);
  EXPECT_NEAR(std::abs(Complex(e[1][0], e[1][1]) - I * R) / std::abs(I * R), 0, 1e-5);  // reported voltage times Lf
  EXPECT_NEAR(std::abs(Complex(e[0][0], e[0][1]) + V) / V, 0, 1e-5);
}

TEST(EddyCircuitSolve, AxisymmetricRingFedByACircuit) {
  // A copper ring of rectangular section around the axis, fed by a source through a resistor
  // at a low frequency: its resistance is 2 pi / (sigma Lx ln(r2 / r1)) for the loop, so the
  // circuit's current is V / (R + R_ring).
  const double sigma = 5.8e7, r1 = 0.09, r2 = 0.11, x1 = 0.0, x2 = 0.01, V = 1e-3, R = 1e-4;
  solver_testing::SolverCase c("ring", 6, 1);
  eddy_testing::UseEddySolver(c, 0.01f);
  c.props.files[kCircuitSlot] = "p.cir";
  c.model.Polygon({{-0.3, 0}, {0.3, 0}, {0.3, 0.4}, {-0.3, 0.4}}, 0.02f);
  c.model.Polygon({{x1, r1}, {x2, r1}, {x2, r2}, {x1, r2}}, 0.002f);
  c.model.LabelArea({0.2, 0.3}, "Air");
  c.model.LabelArea({(x1 + x2) / 2, (r1 + r2) / 2}, "Ring");
  c.model.LabelEdges([](solver_testing::Point a, solver_testing::Point b) { return a.y > 0.39 && b.y > 0.39; }, "Far");
  solver_testing::LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelData& ring = c.Block("Ring");
  solver_testing::LabelFile::Pair(ring, ItemCode::kMaterial, StoredReluctivityPair(1));
  solver_testing::LabelFile::Floats(ring, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  solver_testing::LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Netlist n;
  n.devices = {Device(kVoltageSource, 0, 1, "0.001"), Device(kResistor, 1, 2, "1e-4"), Device(kFieldElement, 2, 0, "", "Ring")};
  const NetlistLoader previous = SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
    out = n;
    return true;
  });
  const AcResults r = eddy_testing::SolveAc(c, true);
  SetNetlistLoader(previous);
  const double Rring = 2 * std::numbers::pi / (sigma * (x2 - x1) * std::log(r2 / r1));
  const auto& st = LastSolveStatistics();
  ASSERT_EQ(st.conductorCurrents.size(), 1u);
  const Complex I = st.conductorCurrents[0];
  EXPECT_NEAR(std::abs(I) / (V / (R + Rring)), 1, 2e-3);
  EXPECT_LT(std::fabs(std::arg(I)), 1e-3);
  ASSERT_EQ(r.layer.circuit.count, 3);
}

TEST(EddyCircuitSolve, CapacitorAtFrequencyZeroIsAnOpenCircuit) {
  CircuitCase k("rc-dc", 0, 1);
  Netlist n;
  n.devices = {Device(kVoltageSource, 0, 1, "12"), Device(kResistor, 1, 2, "10"), Device(kCapacitor, 2, 0, "1e-6")};
  k.previous = SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
    out = n;
    return true;
  });
  const AcResults r = eddy_testing::SolveAc(k.c, true);
  const auto e = k.Elements(r);
  ASSERT_EQ(e.size(), 3u);
  for (const auto& el : e) {
    EXPECT_TRUE(std::isfinite(el[0]) && std::isfinite(el[2]));
    EXPECT_NEAR(el[2], 0.0f, 1e-9);
  }
  EXPECT_NEAR(e[2][0], 12, 1e-5);  // the whole voltage across the open capacitor
}

TEST(EddyCircuitSolve, ConductorFedByACircuitAndAMissingFieldElement) {
  // A round wire fed by a voltage source through a resistor: the wire's current matches the
  // circuit's current, and the source element carries it.
  const double a = 0.005, sigma = 5.8e7;
  CircuitCase k("fed", 50, 1, 0.04);
  k.c.model.Circle(0.02, 0.02, a, 0.001f);
  k.c.model.LabelArea({0.02, 0.02}, "Wire");
  LabelData& w = k.c.Block("Wire");
  solver_testing::LabelFile::Pair(w, ItemCode::kMaterial, StoredReluctivityPair(1));
  solver_testing::LabelFile::Floats(w, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  Netlist n;
  n.devices = {Device(kVoltageSource, 0, 1, "0.01"), Device(kResistor, 1, 2, "1e-3"),
               Device(kFieldElement, 2, 0, "", "wire")};
  k.previous = SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
    out = n;
    return true;
  });
  const AcResults r = eddy_testing::SolveAc(k.c, true);
  const auto e = k.Elements(r);
  const auto& st = LastSolveStatistics();
  ASSERT_EQ(st.conductorCurrents.size(), 1u);
  const Complex I = st.conductorCurrents[0];
  EXPECT_GT(std::abs(I), 1.0);
  for (const auto& el : e) EXPECT_NEAR(std::abs(Complex(el[2], el[3]) - I) / std::abs(I), 0, 1e-4);
  // KVL: source = resistor + wire.
  const Complex vs(e[0][0], e[0][1]), vr(e[1][0], e[1][1]), vw(e[2][0], e[2][1]);
  EXPECT_NEAR(std::abs(vs + vr + vw), 0, 1e-6);
  EXPECT_NEAR(std::abs(vr - I * 1e-3) / std::abs(vr), 0, 1e-4);

  n.devices[2].label = "Other";
  SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
    out = n;
    return true;
  });
  // The files are written: open and solve again without meshing once more.
  solver_testing::OpenProblem again(k.c.ProblemPath());
  EXPECT_NE(again.Solve(k.c.solver), 0u);
  const std::string text = again.Doc().GetSolveError().GetText();
  EXPECT_NE(text.find("Wire"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(k.c.StagedPath()));
}

TEST(EddyCircuitSolve, AnUnfixedFieldIsReportedBeforeAMissingFieldElement) {
  // The circuit names no element for the conducting block, so its conductor fails; at
  // frequency 0 no node is prescribed either, and the field's message is the one reported, as
  // when the conductors were found after the nodes. On one thread and on several.
  struct Case {
    float frequency;
    int message;           ///< the message reported
    const char* mentions;  ///< in its text
  };
  for (const Case k : {Case{0, 3041, ""}, Case{50, 0, "Copper"}})
    for (const int threads : {1, 4}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      solver_testing::SolverCase c("both", 6);
      eddy_testing::UseEddySolver(c, k.frequency);
      c.props.files[kCircuitSlot] = "p.cir";
      c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
      c.model.LabelArea({0.5, 0.5}, "Copper");
      LabelData& cu = c.Block("Copper");
      solver_testing::LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
      solver_testing::LabelFile::Floats(cu, ItemCode::kSecondMaterial, {1e7});
      Netlist n;
      n.devices = {Device(kVoltageSource, 0, 1, "1"), Device(kFieldElement, 1, 0, "", "Other")};
      const NetlistLoader previous = SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
        out = n;
        return true;
      });
      EXPECT_NE(c.Run(), 0u) << k.frequency << " " << threads;
      EXPECT_EQ(c.errorMessage, k.message) << k.frequency << " " << threads;
      EXPECT_NE(c.errorText.find(k.mentions), std::string::npos) << c.errorText;
      SetNetlistLoader(previous);
    }
}

}  // namespace
