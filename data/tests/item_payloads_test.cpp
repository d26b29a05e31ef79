// The stored payloads of the linear, strain and vector items byte for byte: which fields are
// present under which code, in what order, and the mode word of the compound items.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"
#include "kit/format/temperature_units.h"

namespace {

// Builds an expected payload field by field (little-endian, as stored).
class Bytes {
public:
  // Values are appended with the host's own byte order, so the expectation equals the stored form
  // on a little-endian machine.
  Bytes& F(float v) { return Raw(&v, 4); }
  Bytes& U16(std::uint16_t v) { return Raw(&v, 2); }
  // The terminating zero is part of the stored text: "2*y" takes four bytes.
  Bytes& Text(const std::string& s) {
    Raw(s.data(), s.size());
    return U8(0);
  }
  Bytes& U8(std::uint8_t v) { return Raw(&v, 1); }
  std::vector<std::uint8_t> bytes;

private:
  // Returns the object so that fields can be chained in the order in which they are stored.
  Bytes& Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

// The text alone does not make an item a formula; the tag bit has to be set with it. Other bits of
// the tag stay as they are.
void SetFormula(DataItemSingleRW<float>& item, const char* text) {
  item.formula = text;
  item.tag |= kTagFormula;
}

struct Stored {
  std::uint16_t tag = 0;
  std::vector<std::uint8_t> payload;
};

// Runs the callback on a scratch label and returns the tag and payload of the first item it wrote;
// further items would go unnoticed. The payload is copied out because the cursor points into a
// label that ends with this function.
Stored Store(const std::function<void(LabelData&)>& store) {
  LabelData r(0, "p");
  store(r);
  LabelItemCursor c(r);
  Stored s;
  s.tag = c.Tag();
  s.payload.assign(c.Payload(), c.Payload() + c.PayloadSize());
  return s;
}

// Fixes the temperature unit source at 0 for the length of a test, the setting under which the
// expected texts end in ",K". The setter hands back the former source, and the destructor
// reinstalls it so that tests run later in the same process see their own setting.
class ItemPayloads : public ::testing::Test {
protected:
  ItemPayloads() : previous_(SetTemperatureUnitSource([] { return 0; })) {}
  ~ItemPayloads() override { SetTemperatureUnitSource(previous_); }
  std::function<int()> previous_;
};

TEST_F(ItemPayloads, LinearStrainAndVectorItems) {
  // Each case pairs a callback that fills and stores an item with the tag and bytes it must
  // produce. The name goes into the failure message, since all cases share one pair of checks.
  struct Case {
    const char* what;
    std::function<void(LabelData&)> store;
    std::uint16_t tag;
    Bytes payload;
  } cases[] = {
      {"linear constant: under the alternate code with zero coefficients",
       [](LabelData& l) {
         DataItemLinearRW item(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
         // The arguments are the constant, the x coefficient and the y coefficient. With both
         // coefficients zero the item stays a plain constant.
         item.SetLinear(2, 0, 0);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeFixed, Bytes().F(2).F(0).F(0)},
      {"linear with a gradient: a formula under the main code, no coefficients",
       [](LabelData& l) {
         DataItemLinearRW item(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
         // The zero constant and the zero x term are left out of the text, so only "9.81*y"
         // remains.
         item.SetLinear(0, 0, 9.81f);
         item.StoreToItem(l);
       },
       ItemTag::kFormula | ItemCode::kEdgeFixedVariable, Bytes().Text("9.81*y")},
      {"strain of constants: no mode word",
       [](LabelData& l) {
         DataStrainRW strain;
         // One coefficient is enough; the other two are stored as zeros. Three coefficients and
         // two temperatures make 5 * 4 = 20 bytes.
         strain.c[1] = 1e-5f;
         strain.temperatures[0].SetConstant(293);
         strain.temperatures[1].SetConstant(300);
         strain.StoreToItem(l);
       },
       ItemCode::kThermalStrain, Bytes().F(0).F(1e-5f).F(0).F(293).F(300)},
      {"strain with a formula temperature: the mode word and the text with its unit",
       [](LabelData& l) {
         DataStrainRW strain;
         strain.c[0] = strain.c[1] = strain.c[2] = 2e-5f;
         strain.temperatures[0].SetConstant(293);
         // In the mode word a formula in the first part shows as 0x2 and one in the second as 0x8,
         // that is 2 shifted left by two bits per part. The second temperature is the formula
         // here, hence 0x8.
         SetFormula(strain.temperatures[1], "300+x");
         strain.StoreToItem(l);
       },
       ItemCode::kThermalStrainVariable, Bytes().U16(0x8).F(2e-5f).F(2e-5f).F(2e-5f).F(293).Text("300+x,K")},
      {"vector of constants: both values and four zero coefficients",
       [](LabelData& l) {
         DataVectorLinearRW force;
         force.parts[0].SetConstant(5);
         force.parts[1].SetConstant(-9.81f);
         force.StoreToItem(l);
       },
       ItemCode::kBodyForce, Bytes().F(5).F(-9.81f).F(0).F(0).F(0).F(0)},
      {"vector with a formula component: the mode word under the main code",
       [](LabelData& l) {
         DataVectorLinearRW force;
         force.parts[0].SetConstant(5);
         // The text takes the place of the second float, and the four coefficients still follow
         // it. A reader therefore has to find the end of the text before it can locate them.
         SetFormula(force.parts[1], "2*y");
         force.StoreToItem(l);
       },
       ItemCode::kBodyForceVariable, Bytes().U16(0x8).F(5).Text("2*y").F(0).F(0).F(0).F(0)},
  };
  for (const Case& c : cases) {
    const Stored s = Store(c.store);
    EXPECT_EQ(s.tag, c.tag) << c.what;
    // Comparing whole vectors also catches surplus or missing bytes at the end.
    EXPECT_EQ(s.payload, c.payload.bytes) << c.what;
  }
}

TEST_F(ItemPayloads, EdgeItems) {
  struct Case {
    const char* what;
    std::function<void(LabelData&)> store;
    std::uint16_t tag;
    Bytes payload;
  } cases[] = {
      {"two parts of constants: two floats under the alternate code",
       [](LabelData& l) {
         DataItemMultiRW<2> item(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
         item.parts[0].SetConstant(2);
         item.parts[1].SetConstant(30);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeLoad, Bytes().F(2).F(30)},
      {"two parts with a formula: the mode word under the main code",
       [](LabelData& l) {
         DataItemMultiRW<2> item(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
         item.parts[0].SetConstant(2);
         SetFormula(item.parts[1], "30+t");
         item.StoreToItem(l);
       },
       ItemCode::kEdgeLoadVariable, Bytes().U16(0x8).F(2).Text("30+t")},
      {"two parts without an alternate code: the mode word even for constants",
       [](LabelData& l) {
         // An alternate code of 0 means there is no second code that could tell a reader the parts
         // are constants, so the mode word is written and holds 0.
         DataItemMultiRW<2> item(ItemCode::kEdgeLoadVariable, 0);
         item.parts[0].SetConstant(2);
         item.parts[1].SetConstant(30);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeLoadVariable, Bytes().U16(0).F(2).F(30)},
      {"AC potential with a formula phase: mode word, amplitude, two zero coefficients, phase",
       [](LabelData& l) {
         DataLinearTrigRW item;
         item.linear.SetConstant(5);
         // The phase is the second part, hence 0x8, although the two coefficients of the linear
         // part are stored before it.
         SetFormula(item.second, "30*t");
         item.StoreToItem(l);
       },
       ItemCode::kEdgeFixedVariable, Bytes().U16(0x8).F(5).F(0).F(0).Text("30*t")},
      {"AC potential of constants",
       [](LabelData& l) {
         DataLinearTrigRW item;
         item.linear.SetConstant(5);
         item.second.SetConstant(45);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeFixed, Bytes().F(5).F(0).F(0).F(45)},
      {"convection with a formula temperature: the text with the kelvin marker",
       [](LabelData& l) {
         DataEdgeThirdRW item;
         // The temperature is the first part, so its formula gives mode 0x2, and its text comes
         // before the coefficient.
         SetFormula(item.ambient, "290+t");
         item.coefficient.SetConstant(10);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeConvectionVariable, Bytes().U16(0x2).Text("290+t,K").F(10)},
      {"radiation of constants: the emissivity times the radiation constant",
       [](LabelData& l) {
         DataEdgeRadRW item;
         item.ambient.SetConstant(300);
         // The product, about 4.536e-8, is formed in double and then rounded to float. The
         // expected bytes are computed the same way, because a different order of rounding could
         // change the last bit.
         item.coefficient.SetConstant(0.8f);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeRadiation, Bytes().F(300).F(static_cast<float>(0.8f * 5.6703e-8))},
      {"linear temperature constant: the value and two zero coefficients",
       [](LabelData& l) {
         DataItemLinearTemperatureRW<float> item(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
         // The temperature variant keeps the three-float layout of the linear item, so the zero
         // coefficients are present even though only a constant was set.
         item.SetConstant(300);
         item.StoreToItem(l);
       },
       ItemCode::kEdgeFixed, Bytes().F(300).F(0).F(0)},
      {"linear temperature formula: the text with its marker",
       [](LabelData& l) {
         DataItemLinearTemperatureRW<float> item(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
         // The unit marker is added to the stored text; the formula set here does not contain it.
         SetFormula(item, "300+x");
         item.StoreToItem(l);
       },
       ItemTag::kFormula | ItemCode::kEdgeFixedVariable, Bytes().Text("300+x,K")},
  };
  for (const Case& c : cases) {
    const Stored s = Store(c.store);
    EXPECT_EQ(s.tag, c.tag) << c.what;
    EXPECT_EQ(s.payload, c.payload.bytes) << c.what;
  }
  // The radiation item reads its emissivity back from the product.
  LabelData r(1, "r");
  DataEdgeRadRW item;
  item.ambient.SetConstant(300);
  item.coefficient.SetConstant(0.8f);
  item.StoreToItem(r);
  DataEdgeRadRW back;
  back.LoadFromItem(LabelItemCursor(r));
  // Multiplying by the constant and dividing it out again both round, so the result is compared
  // with a tolerance.
  EXPECT_NEAR(back.coefficient.constant, 0.8f, 1e-6);
  DataLinearTrigRW phaseOnly;
  // Whether the item counts as set depends on the linear part; a phase without an amplitude leaves
  // it unset.
  phaseOnly.second.SetConstant(45);
  EXPECT_FALSE(phaseOnly.IsSet()) << "the phase does not count";
}

// An older linear item with its coefficients loads as a formula and is stored as one.
TEST_F(ItemPayloads, OlderLinearCoefficientsBecomeAFormula) {
  LabelData r(1, "e");
  // The three floats are the constant, the x coefficient and the y coefficient, so this is 1 +
  // 0.5x under the code for constants.
  const float payload[3] = {1, 0.5f, 0};
  r.AddItem(payload, ItemCode::kEdgeFixed, sizeof payload);
  DataItemLinearRW item(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
  item.LoadFromItem(LabelItemCursor(r));
  ASSERT_TRUE(item.IsFormula());
  float c = 0, gx = 0, gy = 0;
  // The coefficients are recovered from the formula that loading produced, which shows that
  // nothing was lost in the conversion.
  item.GetLinear(c, gx, gy);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(gx, 0.5f);
  EXPECT_EQ(gy, 0.0f);
  const Stored s = Store([&](LabelData& l) { item.StoreToItem(l); });
  EXPECT_EQ(s.tag, ItemTag::kFormula | ItemCode::kEdgeFixedVariable);
  // The expected text is taken from the item itself, so the check covers the code and the
  // terminator but not how the formula is spelled.
  EXPECT_EQ(s.payload, Bytes().Text(item.formula).bytes);
}

TEST_F(ItemPayloads, EmptinessOfStrainAndVector) {
  DataStrainRW strain;
  strain.temperatures[0].SetConstant(500);
  EXPECT_TRUE(strain.IsNull()) << "no expansion whatever the temperatures";
  // A single nonzero coefficient makes the strain count as set.
  strain.c[1] = 1e-5f;
  EXPECT_TRUE(strain.IsSet());
  DataVectorLinearRW force;
  force.parts[0].SetConstant(5);
  // One nonzero component is enough, even with the other left at its default.
  EXPECT_FALSE(force.IsNull());
}

}  // namespace
