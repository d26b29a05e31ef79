/*
 * Fills label records, stores them into a LabelData and compares the item bytes with bytes laid
 * out by hand, so that loading and storing cannot agree on a wrong layout unnoticed. Fixture and
 * the small payload helpers make the expected bytes; the first test runs a table of cases through
 * store, load and store again. The later tests check fields directly, feed in older item forms and
 * cut items short. They all run on a fixture that swaps the process-wide temperature unit source,
 * because temperatures pass through it on their way to and from the items.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "kit/format/temperature_units.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

/// Items written by hand from the stored layout: {int16 length, uint16 tag, payload}.
class Fixture {
public:
  // The length counts the two tag bytes and the payload but not itself: two floats give 8 + 2 =
  // 10. Returning the fixture lets calls chain, and their order is the order of the items in the
  // expected bytes.
  Fixture& Item(std::uint16_t tag, const Bytes& payload) {
    Put<std::int16_t>(static_cast<std::int16_t>(payload.size() + 2));
    Put<std::uint16_t>(tag);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
  }
  // Copies the value's bytes as they lie in memory, so the type of the argument sets the stored
  // width. Callers name the type or cast when a literal would otherwise go in as a four-byte int.
  template <class T>
  void Put(T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
  Bytes bytes;
};

Bytes F(std::initializer_list<float> values) {
  Fixture f;
  for (float v : values) f.Put(v);
  return f.bytes;
}

// A 16-bit word ahead of the rest, with no padding between: S(1, F({1e6f})) is 2 + 4 = 6 bytes.
Bytes S(std::int16_t v, Bytes rest = {}) {
  Fixture f;
  f.Put(v);
  f.bytes.insert(f.bytes.end(), rest.begin(), rest.end());
  return f.bytes;
}

// The terminating zero is part of the payload, so "x" takes two bytes and its item has length 4.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

/// A stored curve of knots {x, y, b, c, d} with unset display limits.
Bytes CurveBytes(std::initializer_list<std::array<float, 5>> knots) {
  // The size is 2 bytes of count, 16 of limits and 20 per knot: two knots make 58 bytes, and an
  // item length of 60.
  Fixture f;
  f.Put<std::uint16_t>(static_cast<std::uint16_t>(knots.size()));
  for (int i = 0; i < 4; ++i) f.Put(FLT_MAX);
  for (const auto& k : knots)
    for (float v : k) f.Put(v);
  return f.bytes;
}

// Passes the coefficients along with each point, so the expected bytes can list the same five
// numbers.
void AddKnots(CSpline& curve, std::initializer_list<std::array<float, 5>> knots) {
  for (const auto& k : knots) curve.AppendStoredKnot(k[0], k[1], k[2], k[3], k[4]);
}

// Temperatures in these tests are expected in the items exactly as they were set, which holds only
// while the unit source returns 0.
class KelvinDisplay : public ::testing::Test {
protected:
  // The setter returns the source it replaces, which is kept for the destructor.
  KelvinDisplay() : previous_(SetTemperatureUnitSource([] { return 0; })) {}
  // Runs after a failed assertion too, so later tests in the same process get the earlier source
  // back.
  ~KelvinDisplay() override { SetTemperatureUnitSource(previous_); }
  std::function<int()> previous_;
};

struct Case {
  const char* name;
  // 0 for blocks, 1 for edges, 2 for vertices. The number matters to storing: an edge record put
  // in list 2 writes vertex codes.
  std::uint32_t list;
  std::function<void(LabelData&)> build;    ///< builds a record and stores it
  Bytes expected;                           ///< the items, from the layout
  std::function<void(const LabelData&, LabelData&)> reload;  ///< load, then store again
};

// Hides the record type behind one signature so that a single table can hold every case. The
// record is new on each call, so only what the items carry can reach the second label.
template <class R>
std::function<void(const LabelData&, LabelData&)> Reload() {
  return [](const LabelData& in, LabelData& out) {
    R r;
    r.LoadFromLabel(in);
    r.StoreToLabel(out);
  };
}

// Two points on the line y = 2x with slope 2 and no higher terms, so the coefficients fit the
// points.
const std::array<float, 5> kKnot0{0, 0, 2, 0, 0}, kKnot1{1, 2, 2, 0, 0};

}  // namespace

using LabelRecords = KelvinDisplay;

TEST_F(LabelRecords, RoundTripsMatchTheStoredLayout) {
  std::vector<Case> cases;
  cases.push_back({"ES constant", 0,
                   [](LabelData& l) {
                     BlockDataES r;
                     r.permittivity = {2, 3};
                     r.chargeDensity.SetConstant(5);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kMaterial, F({2, 3})).Item(ItemCode::kSource, F({5})).bytes, Reload<BlockDataES>()});
  // Two choices of code show here: the polar flag selects the polar material code, and the formula
  // bit moves the density from a float item to a text item. The text and the tag bit are set
  // together by hand.
  cases.push_back({"ES polar formula", 0,
                   [](LabelData& l) {
                     BlockDataES r;
                     r.polar = 1;
                     r.permittivity = {2, 2};
                     r.chargeDensity.formula = "x";
                     r.chargeDensity.tag |= kTagFormula;
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kMaterialPolar, F({2, 2})).Item(ItemTag::kFormula | ItemCode::kSourceVariable, Text("x")).bytes,
                   Reload<BlockDataES>()});
  // The source flag becomes the mode word 1 in front of the source value, and the temperature item
  // comes before the source.
  cases.push_back({"MS linear with source", 0,
                   [](LabelData& l) {
                     BlockDataMS r;
                     r.permeability = {1000, 1000};
                     r.temperature.SetConstant(300);
                     r.sourceFlag0 = 1;
                     r.source.SetConstant(1e6f);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kMaterial, F({1000, 1000})).Item(ItemCode::kTemperature, F({300})).Item(ItemCode::kAreaSource, S(1, F({1e6f}))).bytes,
                   Reload<BlockDataMS>()});
  // A source alone is not enough: with no permeability set the record writes no items at all, and
  // loading from nothing must again store nothing.
  cases.push_back({"MS empty", 0,
                   [](LabelData& l) {
                     BlockDataMS r;
                     r.source.SetConstant(5);
                     r.StoreToLabel(l);
                   },
                   {}, Reload<BlockDataMS>()});
  // The curve takes the place of the material pair under code 0. A temperature item of 0 follows
  // although none was set, and the coercive force is stored as its two components.
  cases.push_back({"MS curve and coercive force", 0,
                   [](LabelData& l) {
                     BlockDataMS r;
                     r.nonlinear = 1;
                     AddKnots(r.bhCurve, {kKnot0, kKnot1});
                     r.coerciveForce.SetFromCartesian(0.0, 5.0);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item((ItemTag::kCurve | ItemTag::kTable), CurveBytes({kKnot0, kKnot1})).Item(ItemCode::kTemperature, F({0}))
                       .Item(ItemCode::kDirection, F({0, 5})).bytes,
                   Reload<BlockDataMS>()});
  // Unlike the magnetic case above, no temperature item follows the curve.
  cases.push_back({"HT curve and density", 0,
                   [](LabelData& l) {
                     BlockDataHT r;
                     r.nonlinear = 1;
                     AddKnots(r.conductivityCurve, {kKnot0});
                     r.density = 1000;
                     r.StoreToLabel(l);
                   },
                   Fixture().Item((ItemTag::kCurve | ItemTag::kTable), CurveBytes({kKnot0})).Item(ItemCode::kDensity, F({1000})).bytes,
                   Reload<BlockDataHT>()});
  cases.push_back({"CF polar", 0,
                   [](LabelData& l) {
                     BlockDataCF r;
                     r.polar = 1;
                     r.conductivity = {5e7f, 1e7f};
                     r.temperature.SetConstant(293);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kMaterialPolar, F({5e7f, 1e7f})).Item(ItemCode::kTemperature, F({293})).bytes,
                   Reload<BlockDataCF>()});
  // The second pair is written whole, its zero component included.
  cases.push_back({"EC", 0,
                   [](LabelData& l) {
                     BlockDataEC r;
                     r.first = {1, 2};
                     r.second = {0, 3};
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kMaterial, F({1, 2})).Item(ItemCode::kSecondMaterial, F({0, 3})).bytes, Reload<BlockDataEC>()});
  // The material pair stays linear while the second property is a curve, so the curve flags are
  // joined to the second material's code.
  cases.push_back({"TV conductivity curve", 0,
                   [](LabelData& l) {
                     BlockDataTV r;
                     r.permittivity = {8.85e-12f, 8.85e-12f};
                     r.secondNonlinear = 1;
                     AddKnots(r.conductivityCurve, {kKnot0, kKnot1});
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kMaterial, F({8.85e-12f, 8.85e-12f}))
                       .Item((ItemTag::kCurve | ItemTag::kTable) | ItemCode::kSecondMaterial, CurveBytes({kKnot0, kKnot1})).bytes,
                   Reload<BlockDataTV>()});
  // Two curves are stored: the effective one under the plain material code and first, the entered
  // one under its own code. One nonzero loss coefficient is enough to write all three.
  cases.push_back({"HE nonlinear with losses", 0,
                   [](LabelData& l) {
                     BlockDataHE r;
                     r.nonlinear = 1;
                     AddKnots(r.bhCurve, {kKnot0, kKnot1});
                     AddKnots(r.effectiveCurve, {kKnot0});
                     r.lossCoefficients.v[0] = 1;
                     r.StoreToLabel(l);
                   },
                   Fixture().Item((ItemTag::kCurve | ItemTag::kTable), CurveBytes({kKnot0})).Item((ItemTag::kCurve | ItemTag::kTable | ItemCode::kEnteredBHCurve), CurveBytes({kKnot0, kKnot1}))
                       .Item(ItemCode::kTemperature, F({0})).Item(ItemCode::kLossCoefficients, F({1, 0, 0})).bytes,
                   Reload<BlockDataHE>()});
  // A constant potential is stored as three linear coefficients, 5 becoming {5, 0, 0}, here under
  // the vertex code because of the list number.
  cases.push_back({"edge ES potential in a vertex list", 2,
                   [](LabelData& l) {
                     EdgeDataES r;
                     r.condition = 1;
                     r.potential.SetConstant(5);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kVertexFixed, F({5, 0, 0})).bytes, Reload<EdgeDataES>()});
  cases.push_back({"edge ES formula potential in a vertex list", 2,
                   [](LabelData& l) {
                     EdgeDataES r;
                     r.condition = 1;
                     r.potential.formula = "2*x";
                     r.potential.tag |= kTagFormula;
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemTag::kFormula | ItemCode::kVertexFixedVariable, Text("2*x")).bytes, Reload<EdgeDataES>()});
  // The condition is carried by the code alone, so the payload is empty and the item length is 2.
  cases.push_back({"edge MS condition 4", 1,
                   [](LabelData& l) {
                     EdgeDataMS r;
                     r.condition = 4;
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kEdgePeriodic, {}).bytes, Reload<EdgeDataMS>()});
  // Both parts of the load share one item, in the order of the parts array.
  cases.push_back({"edge HE surface current", 1,
                   [](LabelData& l) {
                     EdgeDataHE r;
                     r.condition = 2;
                     r.surfaceCurrent.parts[0].SetConstant(3);
                     r.surfaceCurrent.parts[1].SetConstant(30);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kEdgeLoad, F({3, 30})).bytes, Reload<EdgeDataHE>()});
  // A vertex temperature is a single float, where the edge potential above needed three.
  cases.push_back({"vertex HT temperature", 2,
                   [](LabelData& l) {
                     VertexDataHT r;
                     r.condition = 1;
                     r.temperature.SetConstant(400);
                     r.StoreToLabel(l);
                   },
                   Fixture().Item(ItemCode::kVertexFixed, F({400})).bytes, Reload<VertexDataHT>()});

  for (const Case& c : cases) {
    LabelData stored(c.list, "L");
    c.build(stored);
    // Checks storing against the hand-made layout. Being an EXPECT, it lets the remaining cases
    // run.
    EXPECT_EQ(stored.items, c.expected) << c.name;
    LabelData again(c.list, "L");
    c.reload(stored, again);
    // Checks loading: a field that was read wrongly or dropped changes the bytes of the second
    // store.
    EXPECT_EQ(again.items, stored.items) << c.name;
  }
}

// The polar flag has no item of its own and must come back from the material code. The fields are
// read here, since equal bytes alone would not show their values.
TEST_F(LabelRecords, DcConductionKeepsItsPolarFlag) {
  BlockDataCF r;
  r.polar = 1;
  r.conductivity = {1, 2};
  LabelData l(0, "cf");
  r.StoreToLabel(l);
  BlockDataCF back;
  back.LoadFromLabel(l);
  EXPECT_EQ(back.polar, 1);
  EXPECT_EQ(back.conductivity, r.conductivity);
  EXPECT_TRUE(back.Equals(r));
}

TEST_F(LabelRecords, OlderFormsAndComparisons) {
  LabelData edge(1, "old");
  // The combined form holds ambient temperature, film coefficient and a radiation term in 12
  // bytes. The last one is 0 here, so only convection results.
  edge.AddItem(F({300, 10, 0}).data(), ItemCode::kEdgeExchange, 12);
  EdgeDataHT ht;
  ht.LoadFromLabel(edge);
  EXPECT_EQ(ht.condition, 2);
  EXPECT_EQ(ht.fluxFlags, 2);
  EXPECT_EQ(ht.convection.ambient.constant, 300.0f);
  // The one stored ambient temperature fills both exchanges, even though radiation is off.
  EXPECT_EQ(ht.radiation.ambient.constant, 300.0f);
  EXPECT_EQ(ht.convection.coefficient.constant, 10.0f);
  LabelData stored(1, "old");
  ht.StoreToLabel(stored);
  // Storing writes the newer convection item, ambient temperature first; the combined form is not
  // written back.
  EXPECT_EQ(stored.items, Fixture().Item(ItemCode::kEdgeConvection, F({300, 10})).bytes);

  LabelData sa(0, "sa");
  float e[7] = {1, 1, 1, 0.3f, 0.3f, 0.3f, 1};
  sa.AddItem(e, ItemCode::kSecondMaterial, sizeof e);
  sa.AddItem(F({5, 7}).data(), ItemCode::kAllowableOld, 8);
  BlockDataSA block;
  block.LoadFromLabel(sa, false);
  // The older item has two limits; each fills the first two places of its group of three and
  // leaves the third 0.
  const float expected[6] = {5, 5, 0, 7, 7, 0};
  EXPECT_TRUE(std::equal(expected, expected + 6, block.allowable));
  LabelData saOut(0, "sa");
  block.StoreToLabel(saOut, false);
  EXPECT_EQ(saOut.items, Fixture().Item(ItemCode::kSecondMaterial, Bytes(reinterpret_cast<std::uint8_t*>(e),
                                                  reinterpret_cast<std::uint8_t*>(e) + 28))
                             .Item(ItemCode::kAllowable, F({5, 5, 0, 7, 7, 0})).bytes);

  BlockDataMS a, b;
  // The two values differ by about one part in a million, which the comparison ignores; the later
  // change to 1001, one part in a thousand, must count.
  a.permeability = {1000.001f, 1};
  b.permeability = {1000.002f, 1};
  EXPECT_FALSE(a.Differs(b));
  b.permeability.x = 1001;
  EXPECT_TRUE(a.Differs(b));
  BlockDataMS empty1, empty2;
  EXPECT_FALSE(empty1.Differs(empty2));

  BlockDataHE he;
  he.nonlinear = 1;
  he.bhCurve.SetPoint(0, 0);
  he.bhCurve.SetPoint(100, 200);
  he.UpdateEffectiveCurve(0);
  // Stops the test if the knot is absent, because the next line dereferences it.
  ASSERT_EQ(he.effectiveCurve.Count(), 2);
  EXPECT_NEAR(he.effectiveCurve.GetKnot(1)->y, 200.0, 1e-6);
}

TEST_F(LabelRecords, MalformedItemsAreToleratedWithoutACrash) {
  LabelData junk(0, "junk");
  junk.items = {10, 0, 0xC0 /* tag low */, 0, 1, 2};  // curve-less pair cut short
  junk.items.insert(junk.items.end(), {20, 0, 0x00, 0xC0, 0xFF, 0xFF});  // curve count lies
  // The buffer shrinks from 12 to 6 to 3 bytes over the passes, so the data ends first inside a
  // payload and then inside a tag.
  for (int i = 0; i < 3; ++i) {
    BlockDataMS ms;
    ms.LoadFromLabel(junk);
    BlockDataHE he;
    he.LoadFromLabel(junk);
    BlockDataHT ht;
    ht.LoadFromLabel(junk);
    EdgeDataHT edge;
    edge.LoadFromLabel(junk);
    junk.items.resize(junk.items.size() / 2);
  }
  // No field is checked; reaching this line is the result.
  SUCCEED();
}

TEST_F(LabelRecords, StressSupportsAndPolarForces) {
  VertexDataSA v;
  v.polar = 1;
  v.pointForce.parts[0].SetConstant(10);
  v.pointForce.parts[1].SetConstant(0);
  v.springY[0] = 5;
  v.springY[1] = 0.1f;
  LabelData l(2, "v");
  v.StoreToLabel(l);
  // The springs come before the force whatever the order of assignment, and both use polar codes.
  EXPECT_EQ(l.items, Fixture().Item(ItemCode::kVertexSpringYPolar, F({5, 0.1f})).Item(ItemTag::kMarker | ItemCode::kVertexForcePolar, F({10, 0})).bytes);
  VertexDataSA back;
  back.LoadFromLabel(l);
  EXPECT_EQ(back.polar, 1);
  EXPECT_EQ(back.pointForce.parts[0].constant, 10.0f);
  EXPECT_EQ(back.springY[0], 5.0f);
  LabelData again(2, "v");
  back.StoreToLabel(again);
  EXPECT_EQ(again.items, l.items);

  EdgeDataSA e;
  e.fixedX = 1;
  e.fixedY = 1;
  e.pressure.SetConstant(1e5f);  // both directions fixed: no pressure
  LabelData el(1, "e");
  e.StoreToLabel(el);
  // Each fixed direction has its own item with three zero coefficients, and the pressure leaves no
  // trace.
  EXPECT_EQ(el.items, Fixture().Item(ItemCode::kEdgeFixedX, F({0, 0, 0})).Item(ItemCode::kEdgeFixedY, F({0, 0, 0})).bytes);
  EdgeDataSA f;
  f.surfaceForce.parts[0].formula = "x";
  f.surfaceForce.parts[0].tag |= kTagFormula;
  f.polar = 1;
  LabelData fl(1, "f");
  f.StoreToLabel(fl);
  EdgeDataSA fb;
  fb.LoadFromLabel(fl);
  // Checks that the polar flag and the formula survive together in one force component.
  EXPECT_EQ(fb.polar, 1);
  EXPECT_EQ(fb.surfaceForce.parts[0].formula, "x");
}
