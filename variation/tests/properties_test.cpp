// Variable properties: ids, the registry, names by kind, tree items, the catalogue, and the
// read and write rules on a fake label data object.
#include <gtest/gtest.h>

#include <cmath>

#include "variation/model/properties.h"
#include "variation/tests/fakes.h"

namespace tvl_test {
namespace {

// Checks the property registry against in-memory fakes: ids turn into a property and a component,
// the property then names itself, draws itself into a tree, or reads and writes a value on a
// label, a problem or a circuit device. Reads answer twice, by a bool and by the number left in
// the out argument, which may be a sentinel instead of a value. Results depend on two settings
// outside the objects, the registry's problem kind and the main application version, so tests set
// them before the calls they affect. The last test compares whole property trees, line by line,
// for chosen kinds and label types.
constexpr double kEps0 = 8.85418781762039e-12;

// Puts the problem kind and the application version into a known state for each test. Both live
// outside the fixture, so a value set by one test would otherwise still be there in the next.
class Properties : public ::testing::Test {
protected:
  // Kind 0 and version 6.6 are what tests rely on when they set nothing themselves; the
  // permittivity test, for one, never names a version.
  void SetUp() override {
    Registry().kind = 0;
    SetMainAppVersion({6, 6, 0, 0});
  }
  // The version is restored here as well, because several tests leave an older one behind and code
  // running after this fixture would see it.
  void TearDown() override { SetMainAppVersion({6, 6, 0, 0}); }
};

// An id is the property code plus 200 times the component: 1005 is 5 * 200 + 5, so code 5 and
// component 5, and 403 is 2 * 200 + 3, so code 3 and component 2. An id below 200 means the
// property itself, component 0.
TEST_F(Properties, IdsDecodeIntoCodeAndComponent) {
  struct Case {
    int id, code, component;
  };
  for (const Case c : {Case{1005, 5, 5}, Case{205, 5, 1}, Case{403, 3, 2}, Case{5, 5, 0}}) {
    int component = -1;
    const CLProperty* p = Registry().GetPropertyById(c.id, component);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->Code(), c.code);
    EXPECT_EQ(component, c.component);
  }
  // Asking twice gives the same object, which lets callers compare properties by pointer.
  EXPECT_EQ(Registry().GetProperty(5), Registry().GetProperty(5));
  EXPECT_EQ(Registry().GetProperty(0), nullptr);
  // Codes run from 1 to 60 without a gap; 0, 61 and 199 lie outside and give null, and so does a
  // negative id.
  EXPECT_EQ(Registry().GetProperty(61), nullptr);
  EXPECT_EQ(Registry().GetProperty(199), nullptr);
  int component = 0;
  EXPECT_EQ(Registry().GetPropertyById(-5, component), nullptr);
  for (int code = 1; code <= 60; ++code) EXPECT_NE(Registry().GetProperty(code), nullptr) << code;
}

// The kind is read when the name is asked for, not when the property is made: code 2 is a field
// source under kind 1 and a charge density under kind 0.
TEST_F(Properties, NamesFollowTheKindOfTheProblemOpenedLast) {
  Registry().kind = 1;
  EXPECT_EQ(Registry().GetProperty(1)->GetName(), "Permeability");
  EXPECT_EQ(Registry().GetProperty(2)->GetName(), "Field source");
  Registry().kind = 0;
  EXPECT_EQ(Registry().GetProperty(5)->GetName(), "Electric permittivity");
  EXPECT_EQ(Registry().GetProperty(2)->GetName(), "Electric charge density");
  // Component 3 adds its own label to the name, while component 0 gives the bare name. Code 37 is
  // different: its component 0 has a label too, so both parts appear.
  EXPECT_EQ(Registry().GetProperty(5)->GetFullName(3), "Electric permittivity X (Absolute)");
  EXPECT_EQ(Registry().GetProperty(5)->GetFullName(0), "Electric permittivity");
  EXPECT_EQ(Registry().GetProperty(37)->GetFullName(0), "Shear Modulus Shear modulus");
  EXPECT_EQ(Registry().GetProperty(53)->GetName(), "R");
  EXPECT_EQ(Registry().GetProperty(57)->GetName(), "I");
  EXPECT_EQ(Registry().GetProperty(42)->GetComponentName(3), "xy (Anisotropic)");
}

// The property becomes a parent item with one child per component, and each item's data is the id
// that decodes back to it, such as 605 for component 3 of code 5.
TEST_F(Properties, TreeItemsCarryTheIds) {
  RecordingTree tree;
  Registry().GetProperty(5)->InsertIntoTree(tree, TreeSink::kRoot);
  ASSERT_EQ(tree.items.size(), 5u);
  const std::vector<std::tuple<std::string, int, std::int64_t>> expected = {
      {"Electric permittivity", 4, 5}, {"X", 8, 205}, {"Y", 9, 405}, {"X (Absolute)", 8, 605}, {"Y (Absolute)", 9, 805}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tree.items[i].text, std::get<0>(expected[i]));
    EXPECT_EQ(tree.items[i].image, std::get<1>(expected[i]));
    EXPECT_EQ(tree.items[i].data, std::get<2>(expected[i]));
    // The first item inserted has handle 1, so every later item must hang below it and only the
    // first sits at the root.
    EXPECT_EQ(tree.items[i].parent, i == 0 ? TreeSink::kRoot : 1);
  }
  RecordingTree linear;
  Registry().GetProperty(9)->InsertIntoTree(linear, TreeSink::kRoot);
  // Component 1 of a linear potential is the constant term and 2 and 3 are the coefficients, so
  // the ids are 209, 409 and 609.
  ASSERT_EQ(linear.items.size(), 4u);
  EXPECT_EQ(linear.items[1].text, "Voltage");
  EXPECT_EQ(linear.items[1].data, 209);
  EXPECT_EQ(linear.items[2].text, "X Coefficient");
  EXPECT_EQ(linear.items[2].data, 409);
  EXPECT_EQ(linear.items[3].data, 609);
  RecordingTree shear;
  Registry().GetProperty(37)->InsertIntoTree(shear, TreeSink::kRoot);
  // Code 37 has a single child, and its text is the component's label rather than the property
  // name.
  EXPECT_EQ(shear.Texts(), (std::vector<std::string>{"Shear Modulus", "Gxy (Anisotropic)"}));
}

TEST_F(Properties, ImagesOfComponents) {
  struct Case {
    int code;
    std::vector<int> images;  // component 0 on
  };
  // Position in the list is the component number, starting with the property itself. Only the
  // listed components are checked; a property may have more than its row shows.
  const Case cases[] = {{5, {4, 8, 9, 8, 9}}, {7, {4, 8, 9}}, {9, {4, 4, 8, 9}}, {19, {4, 4, 8, 9, 19}}, {3, {6, 6, 19}},
                        {20, {4, 19}},        {58, {19}},     {35, {4, 4, 4, 4}}, {42, {4, 4, 4, 4}},  {29, {4, 8, 9}}};
  for (const Case& c : cases)
    for (std::size_t i = 0; i < c.images.size(); ++i)
      EXPECT_EQ(Registry().GetProperty(c.code)->GetImage(static_cast<int>(i)), c.images[i]) << c.code << " component " << i;
}

// Builds an electrostatic block with equal permittivity in both directions. Names ending in an
// exclamation mark hold the absolute value, so they are filled with the relative one times kEps0
// to keep the two forms consistent.
FakeLabel EsBlock(double relative, bool anisotropic) {
  FakeLabel l;
  l.data.interfaces = {"LabelBlock", "LabelBlockES"};
  l.data.numbers = {{"PermittivityX", relative}, {"PermittivityY", relative}, {"PermittivityX!", relative * kEps0},
                    {"PermittivityY!", relative * kEps0}, {"ChargeDensity", 0}};
  l.data.flags = {{"Nonlinear", false}, {"Anisotropic", anisotropic}};
  return l;
}

// A write to the whole property must not change whether a block is isotropic. On an isotropic
// block both directions follow; on an anisotropic one component 1 changes X alone and Y stays at
// 2.
TEST_F(Properties, PermittivityWritesKeepIsotropyAsTheBlockHasIt) {
  const CLProperty* eps = Registry().GetProperty(5);
  FakeLabel iso = EsBlock(2, false);
  const double four = 4;
  EXPECT_TRUE(eps->SetLabelValue(iso, &four, 1));
  EXPECT_EQ(iso.data.numbers["PermittivityX"], 4);
  EXPECT_EQ(iso.data.numbers["PermittivityY"], 4);
  // Both directions go back to the label in one put, not in one put per direction.
  EXPECT_EQ(iso.puts, 1);
  FakeLabel aniso = EsBlock(2, true);
  EXPECT_TRUE(eps->SetLabelValue(aniso, &four, 1));
  EXPECT_EQ(aniso.data.numbers["PermittivityX"], 4);
  EXPECT_EQ(aniso.data.numbers["PermittivityY"], 2);
  // An absolute value on an isotropic block sets both directions.
  FakeLabel abs = EsBlock(2, false);
  // 3.54e-11 divided by kEps0 is about 3.998, hence the tolerance of 0.01 around 4 for the
  // relative values.
  const double absolute = 3.54e-11;
  EXPECT_TRUE(eps->SetLabelValue(abs, &absolute, 3));
  EXPECT_NEAR(abs.data.numbers["PermittivityX"], 4, 0.01);
  EXPECT_NEAR(abs.data.numbers["PermittivityY"], 4, 0.01);
  double read = 0;
  // Component 4 is the absolute Y value. Only component 3 was written, so reading the same number
  // back shows that Y followed X.
  EXPECT_TRUE(eps->GetLabelValue(abs, &read, 4));
  EXPECT_DOUBLE_EQ(read, absolute);
}

// When no plain number can be given, the read answers false but still fills the out argument:
// PROP_NONLINEAR for a curve, PROP_FORMULA for a formula. Callers can tell the two apart only by
// that number.
TEST_F(Properties, ReadsThatMeetCurvesAndFormulasGiveTheirSentinels) {
  FakeLabel curve;
  curve.data.interfaces = {"LabelBlockMS"};
  curve.data.flags = {{"Nonlinear", true}};
  double out = 0;
  EXPECT_FALSE(Registry().GetProperty(1)->GetLabelValue(curve, &out, 0));
  EXPECT_EQ(out, PROP_NONLINEAR);
  // The exact bits are pinned because the sentinel is recognised by equality; a value that
  // differed in the last digit would pass for a reading.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(PROP_NONLINEAR), 0x434391d301185000u);
  EXPECT_NEAR(PROP_FORMULA, 2.308081e16, 1e10);

  FakeLabel formula;
  formula.data.interfaces = {"LabelBlockMS"};
  formula.data.numbers = {{"CurrentDensity", 7}};
  // Listing the text member marks the current density as given by a formula, although the number 7
  // is present as well.
  formula.data.texts = {"CurrentDensityText"};
  EXPECT_FALSE(Registry().GetProperty(2)->GetLabelValue(formula, &out, 0));
  EXPECT_EQ(out, PROP_FORMULA);
  // Under version 4.9 the formula text is not considered and the stored number is returned. The
  // same label therefore reads differently by version.
  SetMainAppVersion({4, 9, 0, 0});
  EXPECT_TRUE(Registry().GetProperty(2)->GetLabelValue(formula, &out, 0));
  EXPECT_EQ(out, 7);
}

// The label keeps the angle in radians while the property speaks degrees: 90 is stored as pi / 2
// and comes back as 90. Writing component 2 must leave the magnitude, kept in Radius, as it was.
TEST_F(Properties, CoerciveForceDirectionInDegrees) {
  FakeLabel magnet;
  magnet.data.interfaces = {"LabelBlockMS"};
  magnet.data.numbers = {{"CoerciveForce.Radius", 9e5}, {"CoerciveForce.Angle", 0}};
  const double ninety = 90;
  EXPECT_TRUE(Registry().GetProperty(3)->SetLabelValue(magnet, &ninety, 2));
  EXPECT_NEAR(magnet.data.numbers["CoerciveForce.Angle"], M_PI / 2, 1e-15);
  EXPECT_EQ(magnet.data.numbers["CoerciveForce.Radius"], 9e5);
  double out = 0;
  EXPECT_TRUE(Registry().GetProperty(3)->GetLabelValue(magnet, &out, 2));
  EXPECT_NEAR(out, 90, 1e-12);
}

// The three terms of a linear potential share one member, so writing one term means reading the
// other two and putting them back. Component 2 is c1 and component 3 is c2.
TEST_F(Properties, LinearPotentialCoefficients) {
  FakeLabel edge;
  edge.data.interfaces = {"LabelEdge", "LabelEdgeEC"};
  edge.data.lins = {{"Potential", {5, 2, 3}}};
  edge.data.numbers = {{"PotentialPhase", 0}};
  double out = 0;
  EXPECT_TRUE(Registry().GetProperty(9)->GetLabelValue(edge, &out, 2));
  EXPECT_EQ(out, 2);
  const double seven = 7;
  EXPECT_TRUE(Registry().GetProperty(9)->SetLabelValue(edge, &seven, 3));
  EXPECT_EQ(edge.data.lins["Potential"].c0, 5);
  EXPECT_EQ(edge.data.lins["Potential"].c1, 2);
  EXPECT_EQ(edge.data.lins["Potential"].c2, 7);
  const double phase = 30;
  // The phase is a component of code 47 yet lives in a member of its own. It is stored in degrees,
  // without the conversion the coercive force needs, and the potential terms stay untouched.
  EXPECT_TRUE(Registry().GetProperty(47)->SetLabelValue(edge, &phase, 4));
  EXPECT_EQ(edge.data.numbers["PotentialPhase"], 30);
  EXPECT_EQ(edge.data.lins["Potential"].c2, 7);
}

// Convection has an on flag beside its numbers. While it is off, reads give the plain numbers;
// writing either number turns it on.
TEST_F(Properties, ConvectionWritesSwitchItOn) {
  FakeLabel edge;
  edge.data.interfaces = {"LabelEdgeHT"};
  edge.data.numbers = {{"Convection.Coef", 0}, {"Convection.T", 0}};
  edge.data.flags = {{"Convection.On", false}};
  edge.data.texts = {"ConvectionText.Coef", "ConvectionText.T"};  // off: never taken as a formula
  double out = -1;
  EXPECT_TRUE(Registry().GetProperty(13)->GetLabelValue(edge, &out, 1));
  EXPECT_EQ(out, 0);
  const double ambient = 300;
  EXPECT_TRUE(Registry().GetProperty(13)->SetLabelValue(edge, &ambient, 2));
  EXPECT_TRUE(edge.data.flags["Convection.On"]);
  EXPECT_EQ(edge.data.numbers["Convection.T"], 300);
  EXPECT_EQ(edge.data.numbers["Convection.Coef"], 0);
  // The write has switched convection on, so the text for T now counts and the read gives the
  // formula sentinel, even though T holds 300.
  EXPECT_FALSE(Registry().GetProperty(13)->GetLabelValue(edge, &out, 2));
  EXPECT_EQ(out, PROP_FORMULA);
}

// The component selects the member: 2 is the Y spring, and for allowable stresses 0 is XX and 3 is
// XY.
TEST_F(Properties, SpringsAndAllowableStresses) {
  FakeLabel vertex;
  vertex.data.interfaces = {"LabelVertexSA"};
  vertex.data.numbers = {{"SpringX.Elasticity", 1}, {"SpringY.Elasticity", 2}};
  const double five = 5;
  EXPECT_TRUE(Registry().GetProperty(30)->SetLabelValue(vertex, &five, 2));
  EXPECT_EQ(vertex.data.numbers["SpringY.Elasticity"], 5);
  EXPECT_EQ(vertex.data.numbers["SpringX.Elasticity"], 1);
  FakeLabel block;
  block.data.interfaces = {"LabelBlockSA"};
  block.data.numbers = {{"AllowableStress0.XX", 10}, {"AllowableStress0.XY", 30}};
  double out = 0;
  EXPECT_TRUE(Registry().GetProperty(42)->GetLabelValue(block, &out, 3));
  EXPECT_EQ(out, 30);
  EXPECT_TRUE(Registry().GetProperty(42)->GetLabelValue(block, &out, 0));
  EXPECT_EQ(out, 10);
}

// A write to a label without the needed interface raises an error instead of answering false, and
// it does so before anything is put back.
TEST_F(Properties, AMissingInterfaceRaisesAndLeavesTheLabelAlone) {
  FakeLabel edge;
  edge.data.interfaces = {"LabelEdge"};
  const double one = 1;
  try {
    Registry().GetProperty(5)->SetLabelValue(edge, &one, 0);
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr, kEPointer);
  }
  EXPECT_EQ(edge.puts, 0);
}

// Keeps frequency and length in plain fields, so a test can tell a write that was ignored from one
// that was carried out.
class FakeProblem : public ProblemObject {
public:
  double frequency = 50, zLength = 2;
  double Frequency() override { return frequency; }
  void SetFrequency(double hertz) override { frequency = hertz; }
  double ZLength() override { return zLength; }
  void SetZLength(double length) override { zLength = length; }
};

// The value is text because a circuit device may hold a formula. Tests replace the text directly
// to try different spellings.
class FakeDevice : public DeviceObject {
public:
  std::string value = "47";
  double phase = 30;
  std::int32_t Type() override { return 0; }
  std::string Name() override { return "R1"; }
  std::string ValueText() override { return value; }
  void SetValue(double v) override { value = std::to_string(v); }
  double Phase() override { return phase; }
  void SetPhase(double v) override { phase = v; }
};

TEST_F(Properties, ProblemAndCircuitValues) {
  FakeProblem problem;
  double out = 0;
  EXPECT_TRUE(Registry().GetProperty(52)->GetProblemValue(problem, &out, 0));
  EXPECT_EQ(out, 2);
  SetMainAppVersion({5, 3, 9, 9});
  EXPECT_TRUE(Registry().GetProperty(52)->GetProblemValue(problem, &out, 0));
  EXPECT_EQ(out, 100.0);
  const double three = 3;
  EXPECT_TRUE(Registry().GetProperty(52)->SetProblemValue(problem, &three, 0));
  EXPECT_EQ(problem.zLength, 2);
  SetMainAppVersion({5, 4, 0, 0});
  EXPECT_TRUE(Registry().GetProperty(52)->SetProblemValue(problem, &three, 0));
  EXPECT_EQ(problem.zLength, 3);
  // A label read through a problem property answers false and writes nothing.
  FakeLabel label;
  out = -7;
  EXPECT_FALSE(Registry().GetProperty(51)->GetLabelValue(label, &out, 0));
  EXPECT_EQ(out, -7);

  FakeDevice r;
  // Device text is read leniently: blanks around the number are skipped and a comma counts as the
  // decimal point, so "4,7" is 4.7. Text that is no number counts as a formula.
  for (const auto& [text, expected, ok] : {std::tuple{" 47 ", 47.0, true}, std::tuple{"4,7", 4.7, true},
                                            std::tuple{"2*R2.I", PROP_FORMULA, false}}) {
    r.value = text;
    EXPECT_EQ(Registry().GetProperty(53)->GetCircuitValue(r, &out, 0), ok) << text;
    EXPECT_DOUBLE_EQ(out, expected) << text;
  }
  EXPECT_TRUE(Registry().GetProperty(58)->GetCircuitValue(r, &out, 0));
  EXPECT_EQ(out, 30);
  EXPECT_FALSE(Registry().GetProperty(53)->GetLabelValue(label, &out, 0));
}

// The tree depends on the problem kind, the label type and the facts about the label. Texts are
// compared in insertion order, so headings and components must also come in the right sequence.
TEST_F(Properties, CatalogueByKindAndLabel) {
  struct Case {
    int kind, type;
    LabelFacts facts;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {0, 3, {}, {"Electric permittivity", "X", "Y", "X (Absolute)", "Y (Absolute)", "Electric charge density"}},
      {3, 3, {}, {"Thermal conductivity", "X", "Y", "Volume power of the heat source", "For Time Domain Only", "Specific heat", "Mass density"}},
      {0, 2, {true, false, 1}, {"Voltage", "Voltage", "X Coefficient", "Y Coefficient"}},
      {8, 2, {true, false, 2}, {"Normal current density", "Phase"}},
      {2, 2, {true, false, 2, true, false}, {"Heat flux", "Convection", "Alpha", "T"}},
      {0, 2, {true, false, 3}, {"No properties to change"}},
      {0, 2, {true, false, 0}, {"No properties to change for this label"}},
      {0, 3, {false}, {"No data for this label"}},
      {5, 1, {true, false, 4}, {"External current"}},
      {4, 1, {}, {"Rigid constraint", "X", "Y", "External force", "X", "Y", "Elastic support", "Elasticity", "X", "Y", "Displacement", "X", "Y"}},
  };
  for (const Case& c : cases) {
    RecordingTree tree;
    Registry().kind = c.kind;
    FillLabelPropertyTree(tree, c.kind, c.type, c.facts);
    EXPECT_EQ(tree.Texts(), c.texts) << "kind " << c.kind << " type " << c.type;
  }
  RecordingTree stress;
  Registry().kind = 4;
  // Elasticity is a heading here, not a property: its data is 0, which is no valid id, and so it
  // cannot be mistaken for something to change.
  FillLabelPropertyTree(stress, 4, 3, {});
  EXPECT_EQ(stress.items.at(0).text, "Elasticity");
  EXPECT_EQ(stress.items.at(0).data, 0);
  EXPECT_EQ(stress.items.at(0).image, 2);
  // "Body Force" sits under "Loads".
  for (std::size_t i = 0; i < stress.items.size(); ++i)
    if (stress.items[i].text == "Body Force") { EXPECT_EQ(stress.At(stress.items[i].parent).text, "Loads"); }

  // Frequency belongs to kind 6, and the length only to plane problems; an axisymmetric problem of
  // kind 0 is left with an empty tree, without a placeholder line.
  RecordingTree problem;
  FillProblemPropertyTree(problem, 6, 0);
  EXPECT_EQ(problem.Texts(), (std::vector<std::string>{"Frequency", "Z-Length"}));
  RecordingTree axisymmetric;
  FillProblemPropertyTree(axisymmetric, 0, 1);
  EXPECT_TRUE(axisymmetric.items.empty());
  RecordingTree source;
  FillCircuitElementTree(source, 6, 3);
  EXPECT_EQ(source.Texts(), (std::vector<std::string>{"U", "Phi"}));
  // An element with nothing to offer gets a line that says so, unlike the problem tree, which
  // stays empty.
  RecordingTree other;
  FillCircuitElementTree(other, 7, 5);
  EXPECT_EQ(other.Texts(), (std::vector<std::string>{"No properties available"}));
}

}  // namespace
}  // namespace tvl_test
