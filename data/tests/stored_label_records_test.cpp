// The stored label records the solvers and the post-processing read: every item code of every
// kind of analysis lands in its field, the older combined forms are converted, absent items
// leave the record empty.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using K = ProblemKind;
namespace C = ItemCode;

// Collects payload bytes only; the length and tag of an item are added later by AddItem.
struct Out {
  Bytes bytes;
  template <class T>
  Out& Put(T v) {
    // Takes the bytes as they lie in memory, so a whole CurveSegment goes in with one call and its
    // memory layout is the stored one.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
    return *this;
  }
};

Bytes F(std::initializer_list<float> values) {
  Out o;
  for (float v : values) o.Put(v);
  return o.bytes;
}

/// A mode word followed by floats (the area source with its mode field).
Bytes ModeF(std::uint16_t mode, std::initializer_list<float> values) {
  // The floats follow the two-byte word directly: ModeF(0x1, {3, 90}) is 2 + 8 = 10 bytes, with
  // the first float at offset 2.
  Out o;
  o.Put(mode);
  for (float v : values) o.Put(v);
  return o.bytes;
}

/// A stored curve of segments {x0, c0, c1, c2, c3} with unset display limits.
Bytes CurveBytes(std::initializer_list<CurveSegment> segments) {
  Out o;
  // The count is 16 bits wide and must match the segments that follow the four limits.
  o.Put(static_cast<std::uint16_t>(segments.size()));
  for (int i = 0; i < 4; ++i) o.Put(FLT_MAX);
  for (const CurveSegment& s : segments) o.Put(s);
  return o.bytes;
}

// Or-ed with an item code, which then tells the property that the curve describes.
constexpr std::uint16_t kCurveTable = ItemTag::kCurve | ItemTag::kTable;

struct Item {
  std::uint16_t tag;
  Bytes payload;
};

// Adds the items in the order given, which matters because a later item can replace what an
// earlier one set.
LabelData Label(std::uint32_t list, std::initializer_list<Item> items) {
  LabelData label(list, "L");
  for (const Item& i : items) label.AddItem(i.payload.data(), i.tag, i.payload.size());
  return label;
}

// The values in these tests are constants, so the point chosen for the evaluation makes no
// difference.
float At(const IDataItem<float>& item) { return item.GetValue(0, 0, 0, kUnset); }

// The constant and the slope differ, so an evaluated value cannot be mistaken for either
// coefficient.
const CurveSegment kSegment{0, 1, 2, 0, 0};

}  // namespace

// Each case puts raw items in a label, reads it as one kind of analysis and tests the resulting
// record with a predicate. The predicates also check flags that must stay false, which catches an
// item landing in a second place.
TEST(StoredLabelRecords, BlockItemsLandInTheirFieldsPerKind) {
  struct Case {
    const char* what;
    // The same code can go to different fields depending on the kind: the second material is a
    // conductivity in AC magnetics but a second pair in AC conduction.
    K kind;
    std::vector<Item> items;
    // Gives one answer for the whole record, so a failure names the case and not the field.
    std::function<bool(const StoredBlockLabel&)> holds;
  };
  // Where a case lists two items, their order is often part of what is tested: the later source or
  // material wins, and a conductivity that follows the specific heat sets a flag of its own.
  const std::vector<Case> cases = {
      {"permittivity pair", K::Electrostatics, {{C::kMaterial, F({2e-11f, 3e-11f})}},
       [](const StoredBlockLabel& r) {
         return r.material && !r.polar && r.pair == FloatPair{2e-11f, 3e-11f};
       }},
      {"polar material", K::Magnetostatics, {{C::kMaterialPolar, F({7, 8})}},
       [](const StoredBlockLabel& r) { return r.material && r.polar && r.pair == FloatPair{7, 8}; }},
      {"B-H curve", K::Magnetostatics, {{kCurveTable | C::kMaterial, CurveBytes({kSegment, kSegment})}},
       [](const StoredBlockLabel& r) {
         // The curve replaces the material pair, which stays zero.
         return r.anyCurve && r.anyCurveTable && r.LastMaterialIsCurveTable() && r.curve.size() == 2 &&
                r.pair == FloatPair{};
       }},
      {"charge density", K::Electrostatics, {{C::kSource, F({5})}},
       [](const StoredBlockLabel& r) {
         return r.hasSource && r.plainSource && !r.totalCurrent && At(r.source) == 5;
       }},
      {"conductor source without mode", K::TransientMagnetics, {{C::kConductorSource, F({9})}},
       [](const StoredBlockLabel& r) {
         // This code has no mode word; the code itself means a total current.
         return r.hasSource && r.totalCurrent && r.anyTotalCurrent && !r.separate && At(r.source) == 9;
       }},
      {"source mode bits", K::TransientMagnetics, {{C::kAreaSource, ModeF(0x6, {4})}},
       [](const StoredBlockLabel& r) {
         // Mode 0x6 is 2 + 4: bit 2 makes the source separate and bit 4 gives the inverse radius.
         // Bit 1, the total current, is clear.
         return r.hasSource && !r.totalCurrent && r.separate && r.inverseRadius && !r.plainSource &&
                At(r.source) == 4;
       }},
      {"a later mode item replaces the conductor source", K::TransientMagnetics,
       {{C::kConductorSource, F({9})}, {C::kAreaSource, ModeF(0x2, {4})}},
       [](const StoredBlockLabel& r) {
         // The plain flag follows the last source item, while the "any" flag keeps what an earlier
         // one set. Here they differ: the conductor source came first and was then replaced.
         return !r.totalCurrent && r.anyTotalCurrent && r.separate && At(r.source) == 4;
       }},
      {"AC source with its phase", K::AcMagnetics, {{C::kAreaSource, ModeF(0x1, {3, 90})}},
       [](const StoredBlockLabel& r) {
         // In AC magnetics two floats follow the mode word, amplitude and then phase, and they
         // land in the AC source.
         return r.totalCurrent && At(r.acSource.amplitude) == 3 && At(r.acSource.phase) == 90 &&
                !r.modeSourceZero;
       }},
      {"AC source of zero amplitude", K::AcMagnetics, {{C::kAreaSource, ModeF(0x2, {0, 0})}},
       [](const StoredBlockLabel& r) { return r.anySeparate && r.modeSourceZero; }},
      {"coercive force", K::Magnetostatics, {{C::kDirection, F({3, 4})}},
       [](const StoredBlockLabel& r) { return r.hasDirection && At(r.direction.magnitude) == 5; }},
      {"conductivity and temperature", K::AcMagnetics,
       {{C::kSecondMaterial, F({5e7f})}, {C::kTemperature, F({300})}},
       [](const StoredBlockLabel& r) {
         // The temperature arrives in an item of its own, after the conductivity, and is attached
         // to it.
         return r.conductivityItem && At(r.conductivity.value) == 5e7f &&
                At(r.conductivity.temperature) == 300;
       }},
      {"AC conduction second pair", K::AcConduction, {{C::kSecondMaterial, F({1, 2})}},
       [](const StoredBlockLabel& r) {
         // The code is that of the case above, but under this kind it must not count as a
         // conductivity item.
         return r.second && r.secondPair == FloatPair{1, 2} && !r.conductivityItem;
       }},
      {"transient electric conductivity curve", K::TransientElectric,
       {{kCurveTable | C::kSecondMaterial, CurveBytes({kSegment})}},
       [](const StoredBlockLabel& r) {
         return r.second && r.anySecondCurveTable && r.secondCurve.size() == 1 && r.secondPair == FloatPair{};
       }},
      {"DC conductivity curve at the label's temperature", K::DcConduction,
       {{kCurveTable | C::kMaterial, CurveBytes({kSegment})}, {C::kTemperature, F({10})}},
       [](const StoredBlockLabel& r) {
         // The segment is 1 + 2 (T - 0): 21 at 10 K; no material curve table is kept.
         return r.temperatureConductivity && r.temperatureFollowsMaterial && r.curve.empty() &&
                r.pair == FloatPair{21, 21};
       }},
      {"density and specific heat", K::SteadyHeat, {{C::kDensity, F({1000})}, {C::kCapacity, F({4200})}},
       [](const StoredBlockLabel& r) {
         // No conductivity item follows the specific heat, so the order flag stays false.
         return r.density == 1000 && r.capacity && r.capacityValue == 4200 && !r.conductivityAfterCapacity;
       }},
      {"specific heat curve", K::TransientHeat, {{kCurveTable | C::kCapacity, CurveBytes({kSegment})}},
       [](const StoredBlockLabel& r) {
         // With a curve the single value stays 0; the capacity flag alone tells that the property
         // is present.
         return r.capacity && r.capacityValue == 0 && r.capacityCurve.size() == 1;
       }},
      {"conductivity after the specific heat", K::TransientMagnetics,
       {{C::kCapacity, F({4})}, {C::kSecondMaterial, F({5})}},
       [](const StoredBlockLabel& r) { return r.conductivityAfterCapacity; }},
      {"loss coefficients", K::AcMagnetics, {{C::kLossCoefficients, F({1, 2, 3})}},
       [](const StoredBlockLabel& r) { return r.lossCoefficients.v[2] == 3; }},
      {"a later material item replaces an earlier one", K::Electrostatics,
       {{C::kMaterial, F({1, 1})}, {C::kMaterial, F({4, 5})}},
       [](const StoredBlockLabel& r) { return r.pair == FloatPair{4, 5}; }},
      {"a short payload fills what it holds", K::Electrostatics, {{C::kMaterial, F({6})}},
       [](const StoredBlockLabel& r) { return r.pair == FloatPair{6, 0} && r.materialBytes == 4; }},
  };
  for (const Case& c : cases) {
    // The case keeps its items in a vector, which the Label helper does not take, so the label is
    // filled here.
    LabelData label(0, "B");
    for (const Item& i : c.items) label.AddItem(i.payload.data(), i.tag, i.payload.size());
    StoredBlockLabel r;
    // The record is new for each case, so no flag carries over from the one before.
    ReadStoredBlockLabel(r, label, c.kind);
    EXPECT_TRUE(c.holds(r)) << c.what;
    EXPECT_STREQ(r.name, "B") << c.what;
  }
}

// Repeats the check over several kinds, because the handling of codes depends on the kind.
TEST(StoredLabelRecords, AbsentItemsLeaveEmptyRecords) {
  for (K kind : {K::Electrostatics, K::Magnetostatics, K::SteadyHeat, K::DcConduction, K::AcMagnetics,
                 K::AcConduction, K::TransientElectric}) {
    StoredBlockLabel b;
    // A code without a handler.
    ReadStoredBlockLabel(b, Label(0, {{C::kFirstEdgeCode - 1, F({1, 2})}}), kind);
    // Joined with "or" so that one flag set by mistake is enough to fail.
    EXPECT_FALSE(b.material || b.hasSource || b.hasDirection || b.second || b.capacity ||
                 b.conductivityItem || b.temperatureConductivity);
    EXPECT_EQ(b.pair, FloatPair{});
    EXPECT_TRUE(b.conductivity.value.IsZero());
    StoredEdgeLabel e;
    // The edge and vertex labels have no items at all, unlike the block label, which holds an item
    // that has to be passed over.
    ReadStoredEdgeLabel(e, Label(1, {}), kind);
    EXPECT_FALSE(e.fixed || e.load || e.convectionGiven || e.radiationGiven || e.heatExchange ||
                 e.tied || e.matched);
    StoredVertexLabel v;
    ReadStoredVertexLabel(v, Label(2, {}), kind);
    EXPECT_FALSE(v.fixed || v.load);
  }
}

TEST(StoredLabelRecords, EdgeAndVertexItemsLandInTheirFields) {
  struct Case {
    const char* what;
    K kind;
    std::vector<Item> items;
    // Works as in the block test, on the edge record.
    std::function<bool(const StoredEdgeLabel&)> holds;
  };
  // The "given" flags tell that an item was there, heatExchange that it has an effect: the
  // combined item {300, 0, 0} sets convectionGiven but not heatExchange. The tied and periodic
  // items have no payload, so the code alone sets the flags.
  const std::vector<Case> cases = {
      {"linear potential", K::Electrostatics, {{C::kEdgeFixed, F({1, 2, 3})}},
       [](const StoredEdgeLabel& r) {
         // The three floats are taken in the order c0, c1, c2.
         return r.fixed && r.potential.c0 == 1 && r.potential.c1 == 2 && r.potential.c2 == 3;
       }},
      {"surface load", K::SteadyHeat, {{C::kEdgeLoad, F({7})}},
       [](const StoredEdgeLabel& r) { return r.load && At(r.surfaceLoad) == 7; }},
      {"AC surface load with its phase", K::AcMagnetics, {{C::kEdgeLoadVariable, ModeF(0, {2, 30})}},
       [](const StoredEdgeLabel& r) {
         // The variable load starts with a two-byte word, 0 here, which must be skipped before the
         // two parts are read.
         return r.load && At(r.acSurfaceLoad.parts[0]) == 2 && At(r.acSurfaceLoad.parts[1]) == 30;
       }},
      {"convection", K::SteadyHeat, {{C::kEdgeConvection, F({300, 10})}},
       [](const StoredEdgeLabel& r) {
         // The ambient temperature is stored first and the coefficient second.
         return r.convectionGiven && !r.radiationGiven && r.heatExchange &&
                At(r.convection.coefficient) == 10 && At(r.convection.ambient) == 300;
       }},
      {"radiation, its constant stored with the radiation constant", K::SteadyHeat,
       {{C::kEdgeRadiation, F({400, 3e-8f})}},
       [](const StoredEdgeLabel& r) {
         // The stored 3e-8 already contains the radiation constant and is not multiplied by it
         // again. The tolerance is about three parts in a million of the value.
         return r.radiationGiven && r.heatExchange && !r.combinedExchange &&
                std::abs(At(r.radiation.emissivity) - 3e-8f) < 1e-13f && At(r.radiation.ambient) == 400;
       }},
      {"older combined exchange form", K::TransientHeat, {{C::kEdgeExchange, F({300, 10, 0.8f})}},
       [](const StoredEdgeLabel& r) {
         // One item gives both exchanges: 300 is the ambient temperature of each, 10 the film
         // coefficient, and 0.8 is multiplied by the radiation constant to about 4.54e-8. The raw
         // 0.8 stays in the exchange array. The test rounds the product to float once, after
         // multiplying, because it compares exactly.
         return r.convectionGiven && r.radiationGiven && r.heatExchange &&
                At(r.convection.coefficient) == 10 && At(r.convection.ambient) == 300 &&
                At(r.radiation.ambient) == 300 &&
                At(r.radiation.emissivity) == static_cast<float>(0.8f * kStefanBoltzmann) &&
                r.combinedExchange && r.exchange[2] == 0.8f;
       }},
      {"older combined form without coefficients", K::SteadyHeat, {{C::kEdgeExchange, F({300, 0, 0})}},
       [](const StoredEdgeLabel& r) { return r.convectionGiven && !r.heatExchange; }},
      {"tied", K::Electrostatics, {{C::kEdgeTie, {}}},
       [](const StoredEdgeLabel& r) { return r.tied && !r.matched; }},
      {"periodic", K::Magnetostatics, {{C::kEdgePeriodic, {}}},
       [](const StoredEdgeLabel& r) { return r.matched && !r.matchedSecond; }},
      {"antiperiodic", K::AcMagnetics, {{C::kEdgeAntiperiodic, {}}},
       [](const StoredEdgeLabel& r) { return r.matched && r.matchedSecond; }},
  };
  for (const Case& c : cases) {
    LabelData label(1, "E");
    for (const Item& i : c.items) label.AddItem(i.payload.data(), i.tag, i.payload.size());
    StoredEdgeLabel r;
    ReadStoredEdgeLabel(r, label, c.kind);
    EXPECT_TRUE(c.holds(r)) << c.what;
  }

  StoredVertexLabel v;
  // Both items are in one label, so neither may disturb the field of the other.
  ReadStoredVertexLabel(v, Label(2, {{C::kVertexFixed, F({5})}, {C::kVertexLoad, F({7})}}), K::SteadyHeat);
  EXPECT_TRUE(v.fixed && v.load);
  EXPECT_EQ(At(v.fixedValue), 5);
  EXPECT_EQ(At(v.pointLoad), 7);
  StoredVertexLabel ac;
  // As with the edge load, a two-byte word precedes amplitude and phase.
  ReadStoredVertexLabel(ac, Label(2, {{C::kVertexLoadVariable, ModeF(0, {4, 45})}}), K::AcConduction);
  // A load must not make the vertex count as fixed.
  EXPECT_TRUE(ac.load && !ac.fixed);
  EXPECT_EQ(At(ac.acPointLoad.parts[0]), 4);
  EXPECT_EQ(At(ac.acPointLoad.parts[1]), 45);
}
