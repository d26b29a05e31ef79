// What the examples generator writes: the problem settings, the model's records and mesh, the
// labels and their values in the data files, and the analytic reference values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <set>

#include "circuit/netlist/circuit_netlist.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "examples/generator/examples.h"
#include "model/file/model_file_records.h"
#include "platform/base/io/file.h"
#include "problem/file/problem_file.h"
#include "res/kelvane.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"
#include "kit/format/temperature_units.h"

namespace {

using kv::examples::Example;
using kv::examples::WrittenExample;

// Runs the examples generator, reads its files back with the program's own readers and compares
// them with values written down here. The fixture writes the whole set into a folder of its own
// for each test, so a test may overwrite files without disturbing the others. The first test walks
// the written list and looks up each example's row by name; the second opens single files by name
// and checks stored quantities in SI units; the third writes one example again over the existing
// files. Since expectations are kept apart from the generator, a change to an example has to be
// made here too.
struct Expected {
  int kind;
  int nodes, edges, labels;  ///< drawn nodes and edges, labels
  std::vector<std::string> blockLabels, edgeLabels;
  double reference;  ///< computed apart, to 6 digits
  int geometryClass = 0;
};

// Keyed by the example's name and built once, on the first call. In each row the label count is
// the sum of the two name lists: the coaxial capacitor has 2 block and 2 edge labels, so 4. Rows
// that leave out the last value get geometry class 0.
const std::map<std::string, Expected>& Table() {
  static const std::map<std::string, Expected> table = {
      {"coaxial_capacitor", {0, 6, 6, 4, {"Polyethylene", "PTFE"}, {"Inner conductor", "Outer shield"}, 76.0503}},
      {"heat_sink_fin", {2, 4, 4, 3, {"Aluminium"}, {"Base", "Air"}, 54.2081}},
      {"busbar", {5, 4, 4, 3, {"Copper"}, {"Supply", "Return"}, 34.4828}},
      {"slab_heating", {3, 4, 4, 2, {"Steel"}, {"Hot face"}, 77.4746}},
      {"iron_sleeve", {1, 10, 10, 5, {"Rod", "Return", "Air", "Iron"}, {"Outside"}, 14.0344}},
      {"toroidal_core", {1, 10, 10, 5, {"Inner turns", "Outer turns", "Air", "Core"}, {"Outside"}, 5.22579}},
      {"thick_cylinder", {4, 4, 4, 4, {"Steel"}, {"Bore", "Symmetry x", "Symmetry y"}, 9.53333}},
      {"rl_coil", {7, 8, 8, 4, {"Rod", "Air", "Iron"}, {"Return"}, 58.5118}},
      {"skin_effect_wire", {6, 4, 4, 3, {"Copper", "Air"}, {"Far"}, 1.78193}},
      {"lossy_dielectric", {8, 4, 4, 3, {"Insulation"}, {"Conductor", "Screen"}, 5.84029}},
      {"billet_field", {6, 4, 4, 3, {"Billet"}, {"Left inductor", "Right inductor"}, 5762.64}},
      {"billet_heating", {3, 4, 4, 3, {"Billet"}, {"Left inductor", "Right inductor"}, 73.88}},
      {"long_solenoid", {1, 8, 10, 4, {"Winding", "Bore", "Air"}, {"Axis"}, 271.414, 1}},
      {"concentric_spheres", {0, 4, 4, 3, {"Dielectric"}, {"Inner sphere", "Outer sphere"}, 5.56325, 1}},
      {"circuit_wire", {6, 4, 4, 3, {"Copper", "Air"}, {"Far"}, 1.78193}},
  };
  return table;
}

// Keeps the list's order, so comparing the result also checks the order of the labels, which the
// tests below rely on when they pick labels by index.
std::vector<std::string> Names(const LabelList& list) {
  std::vector<std::string> names;
  for (const LabelData& label : list.Labels()) names.emplace_back(label.name);
  return names;
}

class Examples : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests can take it that the files
  // were written.
  void SetUp() override {
    kv::res::kelvane::RegisterAsProgram();
    ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written), "");
  }
  kv::test::TempFolder folder;
  std::vector<WrittenExample> written;
};

TEST_F(Examples, EveryExampleIsWrittenWithItsSettingsModelAndLabels) {
  // With the at() below, which throws for a name without a row, this makes a new example fail
  // until it has a row in the table.
  ASSERT_EQ(written.size(), Table().size());
  for (const WrittenExample& w : written) {
    const Example& example = *w.example;
    SCOPED_TRACE(example.name);
    const Expected& expected = Table().at(example.name);

    std::string error;
    const std::optional<ProblemProps> props = ReadProblemPropsFromFile(w.problem.string(), &error);
    ASSERT_TRUE(props.has_value()) << error;
    EXPECT_EQ(props->kind, expected.kind);
    EXPECT_EQ(props->geometryClass, expected.geometryClass);
    EXPECT_EQ(props->lengthUnit, 1);
    EXPECT_EQ(props->GetModelPath(), w.model.string());
    EXPECT_EQ(props->GetDataPath(), w.data.string());
    // The reader hands out full paths, so only the raw bytes can show that the folder itself is
    // not stored and that the files can be moved together.
    const std::string bytes = kv::test::ReadBytes(w.problem.string());
    EXPECT_NE(bytes.find(w.model.filename().string()), std::string::npos);
    EXPECT_EQ(bytes.find(folder.path().string()), std::string::npos) << "names are stored relative to the problem";

    kv::base::File model(w.model.string(), kv::base::File::modeRead);
    ModelSpace::ModelFileHeader header;
    ModelSpace::ModelFileHeader::Read(header, model);
    // The drawn nodes and edges, and the hidden bridges and cuts the mesher added.
    EXPECT_GT(header.nodeCount, expected.nodes);
    EXPECT_GT(header.edgeCount, expected.edges);
    EXPECT_EQ(header.labelCount, expected.labels);
    EXPECT_EQ(header.coordinateSystem, expected.geometryClass);
    EXPECT_EQ(header.meshNodeCount, w.meshNodes);
    EXPECT_GT(w.meshNodes, 300) << "every labelled area is meshed";

    kv::base::File data(w.data.string(), kv::base::File::modeRead);
    const DataFileSummary summary = ReadDataFileSummary(data);
    // The data file carries a kind derived from the problem's, so the expected value goes through
    // the same mapping and is not compared directly.
    EXPECT_EQ(summary.kind, ProblemProps::DataKindOf(expected.kind));
    // List 0 holds the block labels and list 1 the edge labels; the other tests index them the
    // same way.
    EXPECT_EQ(Names(summary.lists[0]), expected.blockLabels);
    EXPECT_EQ(Names(summary.lists[1]), expected.edgeLabels);

    // The table is rounded to 6 digits, so the match is relative: 76.0503 may be off by about
    // 0.0076, 5762.64 by about 0.58.
    EXPECT_NEAR(example.reference, expected.reference, 1e-4 * expected.reference);
    EXPECT_GT(example.tolerance, 0);
    EXPECT_LE(example.tolerance, 0.02);
  }
}

TEST_F(Examples, LabelValuesAreStoredInTheirUnits) {
  auto load = [&](const std::string& name) {
    const std::filesystem::path path = folder / name;
    kv::base::File data(path.string(), kv::base::File::modeRead);
    return ReadDataFileSummary(data);
  };
  {
    const DataFileSummary coax = load("coaxial_capacitor.des");
    BlockDataES block;
    // The first label is Polyethylene: 2.25 times 8.854188e-12 is about 1.992e-11. The tolerance
    // is scaled by that value, since a plain 1e-6 would accept any number this small.
    block.LoadFromLabel(coax.lists[0].Labels().front());
    // Absolute permittivity (F/m).
    EXPECT_NEAR(block.permittivity.x, 2.25 * 8.854188e-12, 1e-6 * 2.25 * 8.854188e-12);
    EdgeDataES inner;
    inner.LoadFromLabel(coax.lists[1].Labels().front());
    float c = 0, a = 0, b = 0;
    // The potential comes back as three coefficients, of which only the first is checked.
    inner.potential.GetLinear(c, a, b);
    EXPECT_EQ(inner.condition, 1);
    EXPECT_FLOAT_EQ(c, 1.0f);
  }
  {
    // Temperatures are kelvin in the file, whatever unit the display uses.
    const DataFileSummary fin = load("heat_sink_fin.dht");
    EdgeDataHT base, air;
    base.LoadFromLabel(fin.lists[1].Labels()[0]);
    air.LoadFromLabel(fin.lists[1].Labels()[1]);
    float c = 0, a = 0, b = 0;
    base.temperature.GetLinear(c, a, b);
    // The loaded value is converted from the display unit before it is compared, so the check
    // holds whichever unit is set. 353.15 K is 80 degrees Celsius, and the air's 293.15 K is 20.
    EXPECT_NEAR(TemperatureFromDisplay(c), 353.15, 1e-3);
    EXPECT_EQ(air.fluxFlags, 2);
    EXPECT_NEAR(TemperatureFromDisplay(air.convection.ambient.GetValue(0, 0, 0, 0)), 293.15, 1e-3);
    EXPECT_FLOAT_EQ(air.convection.coefficient.GetValue(0, 0, 0, 0), 25.0f);
  }
  {
    const DataFileSummary sleeve = load("iron_sleeve.dms");
    // Reading a missing name from these maps gives 0, which the zero density expected of the iron
    // would not reveal; its reluctivity check would, as it expects a value far from 0.
    std::map<std::string, float> density, reluctivity;
    for (const LabelData& label : sleeve.lists[0].Labels()) {
      BlockDataMS block;
      block.LoadFromLabel(label);
      density[label.name] = block.source.GetValue(0, 0, 0, 0);
      // Despite its name the member holds the inverse, 1 / mu. With mu0 = 4 pi 1e-7 air gives
      // 795774.7, and a relative permeability of 100 gives 7957.747.
      reluctivity[label.name] = block.permeability.x;
    }
    // Reluctivities (m/H): air 1 / mu0, the iron's a hundredth of it.
    EXPECT_NEAR(reluctivity["Air"], 795774.7, 0.1);
    EXPECT_NEAR(reluctivity["Iron"], 7957.747, 0.001);
    // The go and the return current cancel: 100 A each way.
    EXPECT_NEAR(density["Rod"] * std::numbers::pi * 4e-6, 100.0, 1e-3);
    // The return conductor is a ring from 7 to 8 mm, hence 64 - 49: about 4.712e-5 square metres
    // at about -2.12e6 A per square metre. The rod, 2 mm in radius, carries the same current in
    // the other direction at a higher density.
    EXPECT_NEAR(density["Return"] * std::numbers::pi * (64e-6 - 49e-6), -100.0, 1e-3);
    EXPECT_EQ(density["Iron"], 0.0f);
  }
  {
    // The solenoid's winding: 100 turns of 1 A over 20 mm by 5 mm, in air (m/H).
    const DataFileSummary coil = load("long_solenoid.dms");
    const LabelData* label = coil.lists[0].Find("Winding");
    ASSERT_NE(label, nullptr);
    BlockDataMS winding;
    winding.LoadFromLabel(*label);
    // The section is 1e-4 square metres, so a density of 1e6 A per square metre gives the 100
    // ampere-turns.
    EXPECT_NEAR(winding.source.GetValue(0, 0, 0, 0) * 20e-3 * 5e-3, 100.0, 1e-3);
    EXPECT_NEAR(winding.permeability.x, 795774.7, 0.1);
    const DataFileSummary spheres = load("concentric_spheres.des");
    BlockDataES dielectric;
    dielectric.LoadFromLabel(spheres.lists[0].Labels().front());
    EXPECT_NEAR(dielectric.permittivity.x, 2.5 * 8.854188e-12, 1e-6 * 2.5 * 8.854188e-12);
  }
  {
    // The core's curve is stored as straight segments through its knots, rising everywhere.
    const DataFileSummary core = load("toroidal_core.dms");
    const LabelData* label = core.lists[0].Find("Core");
    ASSERT_NE(label, nullptr);
    BlockDataMS block;
    block.LoadFromLabel(*label);
    EXPECT_EQ(block.nonlinear, 1);
    // Fatal, because the lines below dereference the knots 0 to 4.
    ASSERT_EQ(block.bhCurve.Count(), 5);
    EXPECT_FLOAT_EQ(block.bhCurve.GetKnot(1)->x, 1.2f);
    EXPECT_FLOAT_EQ(block.bhCurve.GetKnot(1)->y, 300.0f);
    for (int k = 0; k < 5; ++k) {
      EXPECT_GT(block.bhCurve.GetKnot(k)->b, 0) << k;
      EXPECT_EQ(block.bhCurve.GetKnot(k)->c, 0) << k;
    }
  }
  {
    const DataFileSummary tube = load("thick_cylinder.dsa");
    EdgeDataSA bore, x, y;
    bore.LoadFromLabel(tube.lists[1].Labels()[0]);
    x.LoadFromLabel(tube.lists[1].Labels()[1]);
    y.LoadFromLabel(tube.lists[1].Labels()[2]);
    float c = 0, a = 0, b = 0;
    bore.pressure.GetLinear(c, a, b);
    EXPECT_FLOAT_EQ(c, 1e7f);
    // Packs both flags into one number, so a single comparison also rules out the other direction:
    // 1 is fixedX alone, 2 is fixedY alone and 3 would be both.
    EXPECT_EQ(x.fixedX + 2 * x.fixedY, 1);
    EXPECT_EQ(y.fixedX + 2 * y.fixedY, 2);
  }
  std::string error;
  // The circuits: a source, a resistor and the field element in one loop.
  for (const auto& [name, field] : {std::pair<std::string, std::string>{"rl_coil", "Rod"}, {"circuit_wire", "Copper"}}) {
    const auto props = ReadProblemPropsFromFile((folder / (name + ".pbm")).string(), &error);
    ASSERT_TRUE(props.has_value()) << error;
    EXPECT_EQ(props->GetCircuitPath(), (folder / (name + ".kcr")).string());
    CircuitNetlist netlist;
    ASSERT_TRUE(ReadCircuitFile(props->GetCircuitPath(), netlist)) << name;
    // A multiset keeps duplicates, so a second source or resistor makes the count 2 and fails; a
    // set would hide it. Records of other types are not checked.
    std::multiset<int> types;
    for (const CircuitElementTexts& e : netlist.records) types.insert(e.type);
    EXPECT_EQ(types.count(CircuitType::kVoltageSource), 1u) << name;
    EXPECT_EQ(types.count(CircuitType::kResistor), 1u) << name;
    EXPECT_EQ(types.count(CircuitType::kBlock), 1u) << name;
    for (const CircuitElementTexts& e : netlist.records)
      if (e.type == CircuitType::kBlock) {
        // The field element names a block label of the model; this text is what ties the circuit
        // to the conductor.
        EXPECT_EQ(e.label, field);
      }
  }
  const auto tube = ReadProblemPropsFromFile((folder / "thick_cylinder.pbm").string(), &error);
  ASSERT_TRUE(tube.has_value()) << error;
  EXPECT_TRUE(tube->flags & ProblemFlags::kPlaneStrain);
  const auto slab = ReadProblemPropsFromFile((folder / "slab_heating.pbm").string(), &error);
  ASSERT_TRUE(slab.has_value()) << error;
  EXPECT_EQ(slab->computeSchedule[1], 30.0f);
  EXPECT_EQ(slab->computeSchedule[2], 0.25f);
  // The initial temperature is kept as text, so it is compared as a string and its spelling
  // counts.
  EXPECT_EQ(slab->initialTemperature, "293.15");
  const auto bar = ReadProblemPropsFromFile((folder / "busbar.pbm").string(), &error);
  ASSERT_TRUE(bar.has_value()) << error;
  // 0.005 has no exact binary form and is compared within a few units in the last place; 30 and
  // 0.25 above are exact and can use plain equality.
  EXPECT_FLOAT_EQ(bar->zLength, 0.005f);
}

TEST_F(Examples, WritingAgainReplacesTheFilesAndDropsOldResults) {
  // Index 2, here and in written[2] below, has to be the busbar, the example written again. An
  // example added before it in the list would shift both.
  const std::filesystem::path results = kv::examples::ResultsPath(folder.path(), kv::examples::Examples()[2]);
  { std::ofstream(results) << "ER 310 stale"; }
  std::vector<WrittenExample> again;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &again, "busbar"), "");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(results));
  // Equal node counts from two separate runs; the fixture made the first mesh, this test the
  // second.
  EXPECT_EQ(again[0].meshNodes, written[2].meshNodes) << "the mesher is deterministic";
}

}  // namespace
