// Label records from label items, and the coupling flags and initial values of a solve.
#include <gtest/gtest.h>

#include <vector>

#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"

#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "problem/props/problem_props.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/coupling_flags.h"
#include "solvers/common/skeleton/initial_value.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace SolverSpace;
using solver_testing::LabelFile;

// The first float of item 120 is one ambient shared by both records: 300 has to show up in
// convection and in radiation. The second float, 10, is the convection coefficient, and the third
// goes to the emissivity, which is only checked for being non-zero.
TEST(LabelRecords, OldCombinedConvectionItemFillsBothAmbientsCoefficientAndEmissivity) {
  LabelData label(1, "Wall");
  LabelFile::Floats(label, 120, {300, 10, 0.8f});
  EdgeLabelRecord r;
  LoadEdgeLabel(r, label);
  EXPECT_EQ(r.flags, EdgeLabelFlag::kThirdKind);
  EXPECT_FLOAT_EQ(r.convection.coefficient.GetValue(0, 0, 0, kUnset), 10);
  EXPECT_FLOAT_EQ(r.convection.ambient.GetValue(0, 0, 0, kUnset), 300);
  EXPECT_FLOAT_EQ(r.radiation.ambient.GetValue(0, 0, 0, kUnset), 300);
  EXPECT_FALSE(r.radiation.emissivity.IsZero());
}

TEST(LabelRecords, EdgeAndVertexCodesSetTheirFlags) {
  struct Case {
    std::uint16_t code;
    std::uint16_t flags;
  };
  // Each code gets a fresh label and record, so the flags are compared for equality and a stray
  // extra bit fails the case. Code 181 is the one that must give two bits: matched, plus the mark
  // of the second side.
  for (Case c : {Case{100, EdgeLabelFlag::kPotential}, Case{111, EdgeLabelFlag::kSurfaceLoad},
                 Case{140, EdgeLabelFlag::kTied}, Case{180, EdgeLabelFlag::kMatched},
                 Case{181, EdgeLabelFlag::kMatched | EdgeLabelFlag::kMatchedSecond},
                 Case{121, EdgeLabelFlag::kThirdKind}, Case{131, EdgeLabelFlag::kThirdKind}}) {
    LabelData label(1, "E");
    // Every code gets the same three floats, because only the flags are looked at.
    LabelFile::Floats(label, c.code, {1, 2, 3});
    EdgeLabelRecord r;
    LoadEdgeLabel(r, label);
    EXPECT_EQ(r.flags, c.flags) << c.code;
  }
  // Two items on one label must add up: code 200 gives the fixed bit and code 211 the point load
  // bit. The load has to be the 7 of item 211, not the 5 of item 200.
  LabelData vertex(2, "V");
  LabelFile::Floats(vertex, 200, {5});
  LabelFile::Floats(vertex, 211, {7});
  VertexLabelRecord v;
  LoadVertexLabel(v, vertex);
  EXPECT_EQ(v.flags, VertexLabelFlag::kFixed | VertexLabelFlag::kPointLoad);
  EXPECT_FLOAT_EQ(v.pointLoad.GetValue(0, 0, 0, kUnset), 7);
}

TEST(LabelRecords, BlockSourcesAndConductorModes) {
  LabelData label(0, "Coil");
  LabelFile::Pair(label, 0, StoredReluctivityPair(1));
  LabelFile::ModeFloats(label, 65, 0x3, {1000});  // total over the label, separate conductors
  LabelFile::Floats(label, 51, {5e7f});
  BlockLabelRecord r;
  LoadBlockLabel(r, label, 7);
  using namespace BlockLabelFlag;
  // The mask leaves just the four bits under test, so another flag set by the loader does not fail
  // the check.
  EXPECT_EQ(r.flags & (kUsed | kSource | kTotalSource | kSeparate), kUsed | kSource | kTotalSource | kSeparate);
  EXPECT_TRUE(r.HasConductivity());
  EXPECT_FLOAT_EQ(r.coefficientA, 1.0f);
  // The std::string makes this a comparison of characters; EXPECT_EQ on two C strings compares
  // their addresses.
  EXPECT_EQ(std::string(r.name), "Coil");

  LabelData polar(0, "Magnet");
  // Main property code 1 instead of 0 marks the block as polar, while the two floats still land in
  // x and y in their stored order.
  LabelFile::Floats(polar, 1, {2, 3});
  BlockLabelRecord p;
  LoadBlockLabel(p, polar, 2);
  EXPECT_TRUE(p.flags & kPolar);
  EXPECT_FLOAT_EQ(p.xProperty, 2);
  EXPECT_FLOAT_EQ(p.yProperty, 3);

  // A payload longer than the two floats of the main property is cut to them.
  LabelData longer(0, "Long");
  LabelFile::Floats(longer, 0, {4, 5, 6, 7, 8});
  BlockLabelRecord l;
  LoadBlockLabel(l, longer, 5);
  EXPECT_FLOAT_EQ(l.xProperty, 4);
  EXPECT_FLOAT_EQ(l.yProperty, 5);
}

TEST(LabelRecords, StoredMaterialValuesAreTakenAsTheyStand) {
  // The data hold the permittivity (F/m) and the magnetic kinds' reluctivity (m/H): the records
  // keep them unconverted, whatever the kind.
  struct Case {
    int kind;
    float x, y;
  };
  for (Case c : {Case{0, 8.854188e-12f * 3, 8.854188e-12f * 5}, Case{1, 795774.7f, 795774.7f / 1000},
                 Case{7, 795774.7f / 4, 795774.7f}, Case{9, 8.854188e-12f * 2, 8.854188e-12f * 2},
                 Case{2, 40, 50}}) {
    LabelData label(0, "Block");
    LabelFile::Floats(label, 0, {c.x, c.y});
    BlockLabelRecord r;
    LoadBlockLabel(r, label, c.kind);
    // Exact equality is intended: a conversion there and back could change the last bits, which
    // EXPECT_FLOAT_EQ would let through.
    EXPECT_EQ(r.xProperty, c.x) << c.kind;
    EXPECT_EQ(r.yProperty, c.y) << c.kind;
  }
}

TEST(LabelRecords, CurveTablesGiveTheLinearSolverNoNumbers) {
  // A curve table belongs to the nonlinear solver: the linear one reads no coefficient out of
  // the curve's bytes, for the main material, the specific heat and the second material alike.
  std::vector<std::uint8_t> curve;
  // Appends the raw bytes of a value, so fields follow each other without padding: 2 + 4 * 4 + 5 *
  // 4 = 38 bytes in all.
  const auto put = [&curve](const auto& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    curve.insert(curve.end(), p, p + sizeof v);
  };
  put(std::uint16_t{1});
  for (int i = 0; i < 4; ++i) put(3.402823466e38f);
  for (float v : {0.0f, 7.0f, 2.0f, 0.0f, 0.0f}) put(v);
  constexpr std::uint16_t kCurveTable = ItemTag::kCurve | ItemTag::kTable;
  struct Case {
    ProblemKind kind;
    int code;
  };
  for (Case c : {Case{ProblemKind::SteadyHeat, ItemCode::kMaterial}, Case{ProblemKind::TransientHeat, ItemCode::kCapacity},
                 Case{ProblemKind::TransientElectric, ItemCode::kSecondMaterial}}) {
    LabelData label(0, "Curve");
    // The plain pair goes in before the curve. In the main material case the curve follows under
    // the same code, and x and y must then be 0 instead of 40 and 50; in the other cases x keeps
    // its 40.
    LabelFile::Floats(label, ItemCode::kMaterial, {40, 50});
    // With a density present, a coefficientA of 0 further down cannot be put down to a lack of
    // density.
    if (c.code != ItemCode::kMaterial) LabelFile::Floats(label, ItemCode::kDensity, {1000});
    label.AddItem(curve.data(), static_cast<std::uint16_t>(kCurveTable | c.code), curve.size());
    BlockLabelRecord r;
    LoadBlockLabel(r, label, KindCode(c.kind));
    if (c.code == ItemCode::kMaterial) {
      EXPECT_EQ(r.xProperty, 0);
      EXPECT_EQ(r.yProperty, 0);
    } else {
      EXPECT_EQ(r.xProperty, 40);
    }
    EXPECT_EQ(r.coefficientA, 0) << c.code;
    EXPECT_EQ(r.secondProperty[0], 0) << c.code;
    EXPECT_EQ(r.secondProperty[1], 0) << c.code;
  }
}

TEST(CouplingFlags, LinkTagsGiveTheirBits) {
  ProblemProps p;
  p.kind = 3;
  p.linkCount = 1;
  p.links[0].tag = 20;
  EXPECT_EQ(CollectCouplingFlags(p), Coupling::kInitialValues);
  // The same link with tag 20 now gives another bit: its meaning depends on the kind of the
  // problem that holds the link.
  p.kind = 2;
  EXPECT_EQ(CollectCouplingFlags(p), Coupling::kTemperatures);
  p.kind = 5;
  p.linkCount = 2;
  // Resets the whole link, so nothing of the tag 20 setup leaks into the next cases.
  p.links[0] = ProblemLink{};
  p.links[0].tag = 30;
  p.links[0].linkedKind = 6;
  p.links[1].tag = 30;
  p.links[1].linkedKind = 7;
  // Both links have tag 30 and differ in linkedKind alone; the result joins the bits of the two.
  EXPECT_EQ(CollectCouplingFlags(p), 0x28u);
  p.links[1].tag = 35;
  EXPECT_EQ(CollectCouplingFlags(p), Coupling::kSources | Coupling::kBlockMaterial);
  // The links stay filled in, but a count of 0 must keep them from being read.
  p.linkCount = 0;
  EXPECT_EQ(CollectCouplingFlags(p), 0u);
}

TEST(InitialValues, ConstantsUnitsFormulasAndErrors) {
  ProblemProps p;
  p.kind = 3;
  struct Case {
    const char* text;
    bool set;
    double value;
  };
  // "20,C" is converted to kelvin, 20 + 273.15 = 293.15. "300+t" counts as a constant 300, so t is
  // 0 here. "300+x" is set but depends on position, so Value() returns the marker. Empty text is
  // neither set nor an error.
  for (Case c : {Case{"300", true, 300}, Case{"20,C", true, 293.15}, Case{"300+t", true, 300},
                 Case{"300+x", true, kUnsetValue}, Case{"", false, kUnsetValue}}) {
    p.initialTemperature = c.text;
    InitialValueSource s(p);
    EXPECT_EQ(s.IsSet(), c.set) << c.text;
    EXPECT_FALSE(s.Failed()) << c.text;
    if (c.value == kUnsetValue)
      EXPECT_EQ(s.Value(), kUnsetValue) << c.text;
    else
      EXPECT_NEAR(s.Value(), c.value, 1e-4) << c.text;
  }
  p.initialTemperature = "300+x";
  // At x = 2 the formula gives 300 + 2 = 302.
  EXPECT_NEAR(InitialValueSource(p).ValueAt(2, 0), 302, 1e-9);
  // Text that does not parse differs from empty text: both are unset, but this one also reports a
  // failure with a message.
  p.initialTemperature = "300+*x";
  InitialValueSource bad(p);
  EXPECT_FALSE(bad.IsSet());
  EXPECT_TRUE(bad.Failed());
  EXPECT_FALSE(bad.Error().empty());
  // The broken text is still in place, so this shows that it raises no failure for another kind.
  p.kind = 2;  // only transient heat transfer takes an initial value
  EXPECT_FALSE(InitialValueSource(p).Failed());
}

}  // namespace
