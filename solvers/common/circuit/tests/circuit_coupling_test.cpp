// Transient magnetic problems coupled to a circuit, solved end to end: the circuit file is
// written by the circuit document, the model and labels are built in code, and the element
// currents and voltages are read back from the circuit section of the raw results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/records/label_records.h"
#include "circuit/document/circuit_doc.h"
#include "solvers/common/testing/solver_fixture.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;

// The absolute tolerance of 1e-6 suits the coordinates it is used on, which are 0.005 and 0.05 in
// size.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

/// A loop: a voltage source at (0, 0), a resistor at (100, 0), a third device at (200, 0),
/// closed by wires; returns the element index of each device after the file is read back.
struct Loop {
  // The defaults give a series RL loop of 10 V, 2 ohm and 0.1 H; a test overrides only what
  // differs.
  std::string source = "10", resistor = "2", third = "0.1";
  std::int32_t thirdType = CircuitType::kInductor;
  std::string thirdName;
  // Devices are added in loop order, so the source is element 0, the resistor 1 and the third
  // device 2, ahead of the wires. A failed ASSERT here leaves only this function; the calling test
  // runs on.
  void Write(const std::filesystem::path& path) const {
    CCircuitDoc doc;
    doc.AddDevice({0, 0}, CircuitType::kVoltageSource)->value = source;
    doc.AddDevice({100, 0}, CircuitType::kResistor)->value = resistor;
    CCircDevice* d = doc.AddDevice({200, 0}, thirdType);
    d->value = third;
    if (!thirdName.empty()) d->name = thirdName;
    // The second terminal is read from the placed device, so the closing wires meet it whatever
    // type was chosen.
    const std::int32_t end = d->GetTerminal(1).x;
    doc.AddWire(CCircWire({60, 0}, {100, 0}));
    doc.AddWire(CCircWire({160, 0}, {200, 0}));
    doc.AddWire(CCircWire({end, 0}, {end, 100}));
    doc.AddWire(CCircWire({end, 100}, {0, 100}));
    doc.AddWire(CCircWire({0, 100}, {0, 0}));
    doc.CommitEdit(nullptr);
    ASSERT_TRUE(doc.OnSaveDocument(path));
  }
};

/// Element voltage and current of element i in a layer's circuit section.
std::pair<double, double> Element(const kv::post::GeneralRawLayer& layer, std::size_t i) {
  // Each element takes 8 bytes, a float voltage followed by a float current, so element 2 starts
  // at byte 16. The index must lie below the layer's circuit count, since nothing checks it here.
  float v[2];
  std::memcpy(v, layer.circuit.values.data() + 8 * i, 8);
  return {v[0], v[1]};
}

/// A square of air with the far edges at A = 0; the circuit needs no field element.
void AirBox(SolverCase& c) {
  c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.05f);
  c.model.LabelArea({0.05, 0.05}, "Air");
  c.model.LabelEdges([](Point, Point) { return true; }, "Far");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
}

// Output starts at the first step while computing starts at 0, so the initial state is not among
// the layers: a step of 0.01 up to 0.2 gives 20. Both schedules share the step, so every computed
// layer is also reported.
void Schedule(ProblemProps& p, float step, float end) {
  p.outputSchedule = {step, end, step, 0};
  p.computeSchedule = {0, end, step, 0};
}

TEST(CircuitCoupling, RlAndRcCircuitsFollowTheBackwardEulerRecurrenceAtAnyDepth) {
  // These numbers repeat the texts given to the loop and must change together with them.
  const double E = 10, R = 2, L = 0.1, C = 0.02, dt = 0.01;
  // The expected values do not contain the depth: source and impedances are divided by the same
  // factor, which cancels in the current.
  for (const float depth : {1.0f, 0.5f}) {
    for (const bool capacitor : {false, true}) {
      SolverCase c(capacitor ? "rc" : "rl", 7);
      AirBox(c);
      Loop loop;
      loop.thirdType = capacitor ? CircuitType::kCapacitor : CircuitType::kInductor;
      loop.third = capacitor ? "0.02" : "0.1";
      loop.Write(c.folder / "c.kcr");
      c.props.files[kCircuitSlot] = "c.kcr";
      c.props.zLength = depth;
      Schedule(c.props, static_cast<float>(dt), static_cast<float>(20 * dt));
      const RawResults r = c.Solve();
      ASSERT_EQ(r.header.layerCount, 20);
      // The recurrence starts from rest, with no inductor current and no capacitor charge.
      double I = 0, Uc = 0, previousTime = 0;
      for (std::size_t k = 0; k < r.layers.size(); ++k) {
        const auto& layer = r.layers[k];
        ASSERT_EQ(layer.circuit.count, 8);  // three devices and five wires
        // The step comes from the reported times, not from dt, because the schedule was stored in
        // single precision.
        const double h = layer.time - previousTime;
        previousTime = layer.time;
        if (capacitor) {
          // This is C (Uc' - Uc) / h = (E - Uc') / R solved for the new Uc'. With h / (R C) = 0.25
          // the first layer gives 2.5 / 1.25 = 2 V, hence 4 A.
          Uc = (Uc + h / (R * C) * E) / (1 + h / (R * C));
          I = (E - Uc) / R;
        } else {
          // This is L (I' - I) / h + R I' = E solved for the new I'. The first layer gives 1 / 1.2
          // = 0.833 A, and the sequence tends to E / R = 5 A.
          I = (E * h / L + I) / (1 + R * h / L);
        }
        // Magnitudes are compared below, as the signs depend on each device's direction in the
        // loop.
        const auto [uR, iR] = Element(layer, 1);
        const auto [uX, iX] = Element(layer, 2);
        EXPECT_NEAR(std::fabs(iR), I, 1e-5 * E / R) << depth << " " << capacitor << " layer " << k;
        EXPECT_NEAR(std::fabs(iX), I, 1e-5 * E / R);
        // Voltages are reported for the whole depth again.
        EXPECT_NEAR(std::fabs(uR), I * R, 1e-5 * E);
        if (capacitor) {
          EXPECT_NEAR(std::fabs(uX), Uc, 1e-5 * E);
        }
        const auto [uE, iE] = Element(layer, 0);
        EXPECT_NEAR(std::fabs(uE), E, 1e-5 * E);
        EXPECT_NEAR(std::fabs(iE), I, 1e-5 * E / R);
      }
    }
  }
}

TEST(CircuitCoupling, ZeroCapacitanceIsAnOpenCircuit) {
  SolverCase c("open", 7);
  AirBox(c);
  Loop loop;
  loop.thirdType = CircuitType::kCapacitor;
  loop.third = "0";
  loop.Write(c.folder / "c.kcr");
  c.props.files[kCircuitSlot] = "c.kcr";
  Schedule(c.props, 0.01f, 0.03f);
  const RawResults r = c.Solve();
  ASSERT_EQ(r.header.layerCount, 3);
  for (const auto& layer : r.layers) {
    // Exact equality holds because no branch conducts; a 0 F capacitor treated as a zero impedance
    // would let 5 A through.
    EXPECT_EQ(Element(layer, 1).second, 0.0);
    EXPECT_NEAR(std::fabs(Element(layer, 2).first), 10, 1e-5);  // the whole source across it
  }
}

TEST(CircuitCoupling, VoltageSourceOnAConductorTendsToVOverTheSumOfResistances) {
  const double sigma = 1e6, side = 0.01, V = 1e-3, Rext = 0.02;
  for (const float depth : {1.0f, 0.5f}) {
    SolverCase c("coil", 7);
    c.model.Polygon({{-side / 2, -side / 2}, {side / 2, -side / 2}, {side / 2, side / 2}, {-side / 2, side / 2}}, 0.002f);
    c.model.Polygon({{-0.05, -0.05}, {0.05, -0.05}, {0.05, 0.05}, {-0.05, 0.05}}, 0.01f);
    c.model.LabelArea({0, 0}, "Coil");
    c.model.LabelArea({0, 0.03}, "Air");
    // An edge counts as far when either end lies on the outer square; the coil's corners, at
    // 0.005, never match.
    c.model.LabelEdges([](Point a, Point b) { return Near(std::fabs(a.x), 0.05) || Near(std::fabs(a.y), 0.05) ||
                                                     Near(std::fabs(b.x), 0.05) || Near(std::fabs(b.y), 0.05); },
                       "Far");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kConductorSource, {0});
    LabelFile::Floats(coil, ItemCode::kSecondMaterialAlt, {static_cast<float>(sigma)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    Loop loop;
    loop.source = "0.001";
    loop.resistor = "0.02";
    loop.thirdType = CircuitType::kBlock;
    loop.thirdName = "coil";  // matched without regard to case
    loop.Write(c.folder / "c.kcr");
    c.props.files[kCircuitSlot] = "c.kcr";
    c.props.zLength = depth;
    Schedule(c.props, 2.5e-4f, 5e-3f);
    const RawResults r = c.Solve();
    ASSERT_EQ(r.header.layerCount, 20);
    // Unlike the lumped resistor, the conductor's resistance grows with the depth: 0.01 ohm at
    // depth 1 and 0.005 at 0.5, so the current tends to 0.0333 A and 0.04 A.
    const double expected = V / (Rext + depth / (sigma * side * side));
    const double early = std::fabs(Element(r.layers[0], 1).second);
    const double late = std::fabs(Element(r.layers.back(), 1).second);
    std::printf("depth %.1f: current %.6g A after one step, %.6g A at the end, V/(Rext+Rcond) %.6g A\n", depth, early,
                late, expected);
    EXPECT_LT(early, 0.99 * expected);  // the conductor's inductance holds the current back at first
    EXPECT_NEAR(late / expected, 1, 2e-3);
    // Resistor and conductor are in series, so their currents must agree far more closely than
    // either agrees with the limit value.
    EXPECT_NEAR(std::fabs(Element(r.layers.back(), 2).second), late, 1e-6 * expected);
  }
}

TEST(CircuitCoupling, ConductorWithoutFieldElementAndBadFilesStopTheSolve) {
  {
    SolverCase c("unnamed", 7);
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.05f);
    c.model.LabelArea({0.05, 0.05}, "Coil");
    c.model.LabelEdges([](Point, Point) { return true; }, "Far");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kConductorSource, {0});
    LabelFile::Floats(coil, ItemCode::kSecondMaterialAlt, {1e6f});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    // The default loop holds an inductor and no field element, so nothing in the circuit names the
    // conductor label and binding it fails.
    Loop().Write(c.folder / "c.kcr");
    c.props.files[kCircuitSlot] = "c.kcr";
    Schedule(c.props, 0.01f, 0.02f);
    EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
    // The message has to name the label, so that the user can tell which conductor is unbound.
    EXPECT_NE(c.errorText.find("Coil"), std::string::npos) << c.errorText;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
  }
  {  // A damaged circuit file stops the solve and leaves no results.
    SolverCase c("damaged", 7);
    AirBox(c);
    Loop().Write(c.folder / "c.kcr");
    // Cutting the file to 30 bytes leaves it too short to load. The model is plain air without
    // conductors, so the failure comes from the circuit file and not from binding.
    std::filesystem::resize_file(c.folder / "c.kcr", 30);
    c.props.files[kCircuitSlot] = "c.kcr";
    Schedule(c.props, 0.01f, 0.02f);
    EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
  }
}

}  // namespace
