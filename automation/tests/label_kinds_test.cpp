// The content objects of the magnetic, stress and heat-transfer kinds: their own rules (the
// derived conditions of stress edges and vertices, the terms of heat-transfer edges, the
// elastic-constant arithmetic, the coercive force as the B-H curve's offset) and their
// write-back into the records the data layer reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "automation/idl/labels.h"
#include "automation/labels/label_contents.h"
#include "automation/labels/label_values.h"
#include "automation/objects/value_objects.h"
#include "data/items/data_item_rw.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "kit/format/temperature_units.h"
#include "platform/base/services/prompt.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "res/kelvane.h"

namespace Autoplex {
namespace {

using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::Variant;
using kv::com::VARIANT_FALSE;
using kv::com::VARIANT_TRUE;

// Sets the display unit of temperatures for a scope.
class TemperatureUnitScope {
public:
  // The installed source captures this and reads unit_ at each call, so a later Set takes effect
  // without installing anything again. It also ties the source to this object's address, so a
  // scope must stay where it was built until it ends.
  explicit TemperatureUnitScope(int unit) : previous_(SetTemperatureUnitSource([this] { return unit_; })), unit_(unit) {}
  // Puts back the source that was active before, so nested scopes must end in the reverse order of
  // their creation.
  ~TemperatureUnitScope() { SetTemperatureUnitSource(previous_); }
  void Set(int unit) { unit_ = unit; }

private:
  std::function<int()> previous_;
  int unit_;
};

// Builds the failure code for an error number: 30006 is 0x7536, which gives 0x80047536. The number
// must fit in 16 bits, or it would spill into the facility part of the code.
HRESULT Code(std::int32_t id) { return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(id)); }

// Creates the content object through the same factory as the data layer's callers use and asks it
// for the typed interface. In the calls below type 0 gives blocks, 1 edges and 2 vertices. Without
// a record the object starts from its defaults; with one it takes the record's values.
template <class Itf>
ComPtr<Itf> Content(std::int32_t type, std::int32_t kind, const LabelData* record = nullptr,
                    const ContentContext& context = {}) {
  ComPtr<kv::com::IDispatch> object;
  // An EXPECT is needed here because a gtest ASSERT returns without a value and so can't be used
  // in a function that returns one. A failed creation leaves the pointer empty, which callers
  // catch with their own ASSERT_TRUE.
  EXPECT_EQ(CreateLabelContent(type, kind, record, context, object.Put()), kv::com::S_OK);
  ComPtr<Itf> itf;
  if (object) object->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
  return itf;
}

// A returned temporary lives until the end of the full expression, so MakePoint(x, y).Get() can be
// passed straight into a call. The raw pointer must not be kept beyond that statement.
ComPtr<Point> MakePoint(double x, double y) {
  ComPtr<Point> p;
  CoPoint::Make(x, y, p.Put());
  return p;
}

// Blocks of each kind with every property set: the write-back gives the record the data layer
// writes for the same values.
TEST(BlockWriteBack, EveryKindEqualsTheDataLayersRecord) {
  // These turn relative values into the absolute ones the records hold: a relative permittivity of
  // 3 becomes 3 * eps0, about 2.656e-11.
  static constexpr double eps0 = 8.85418781762039e-12, mu0 = 4e-7 * M_PI;
  struct Case {
    const char* what;
    std::int32_t kind;
    // Fills the object through its automation properties, while the expected callback fills a
    // record directly. The two must describe the same values in their own terms, so a property
    // added to one needs its counterpart in the other.
    std::function<void(kv::com::IDispatch*)> set;
    std::function<void(LabelData&)> expected;
  } cases[] = {
      {"AC conduction", 8,
       [](kv::com::IDispatch* o) {
         ComPtr<LabelBlockEC> b;
         o->QueryInterface(LabelBlockEC::iid, reinterpret_cast<void**>(b.Put()));
         b->put_PermittivityX(VARIANT_FALSE, 3);
         b->put_PermittivityY(VARIANT_FALSE, 4);
         b->put_ConductivityX(1e-3);
         b->put_ConductivityY(2e-3);
         b->put_PolarAxes(VARIANT_TRUE);
       },
       [&](LabelData& l) {
         BlockDataEC r;
         r.polar = 1;
         // The product is formed in double and rounded to float once. The items are compared for
         // exact equality, so a different order of rounding could make the comparison fail in the
         // last bit.
         r.first = {static_cast<float>(3 * eps0), static_cast<float>(4 * eps0)};
         r.second = {1e-3f, 2e-3f};
         r.StoreToLabel(l);
       }},
      {"DC conduction", 5,
       [](kv::com::IDispatch* o) {
         ComPtr<LabelBlockCF> b;
         o->QueryInterface(LabelBlockCF::iid, reinterpret_cast<void**>(b.Put()));
         b->put_ConductivityX(5.8e7);
         b->put_ConductivityY(5.8e7);
         // A numeric variant given to a text property becomes a constant, the same as
         // SetConstant(20) in the expected record.
         b->put_TemperatureText(Variant::FromR8(20));
       },
       [](LabelData& l) {
         BlockDataCF r;
         r.conductivity = {5.8e7f, 5.8e7f};
         r.temperature.SetConstant(20);
         r.StoreToLabel(l);
       }},
      {"heat transfer", 2,
       [](kv::com::IDispatch* o) {
         ComPtr<LabelBlockHT> b;
         o->QueryInterface(LabelBlockHT::iid, reinterpret_cast<void**>(b.Put()));
         b->put_ConductivityX(45);
         b->put_ConductivityY(40);
         // A string variant is taken as a formula rather than a constant, so the expected record
         // must carry the formula text.
         b->put_HeatSourceText(Variant::FromUtf8("1000*x"));
         b->put_SpecificHeat(460);
         b->put_MassDensity(7800);
       },
       [](LabelData& l) {
         BlockDataHT r;
         r.conductivity = {45, 40};
         r.heatSource.formula = "1000*x";
         // The text alone doesn't make the item a formula; the tag bit has to be set along with
         // it.
         r.heatSource.tag |= kTagFormula;
         r.specificHeat = 460;
         r.density = 7800;
         r.StoreToLabel(l);
       }},
      {"magnetostatics", 1,
       [](kv::com::IDispatch* o) {
         ComPtr<LabelBlockMS> b;
         o->QueryInterface(LabelBlockMS::iid, reinterpret_cast<void**>(b.Put()));
         b->put_PermeabilityX(VARIANT_FALSE, 1000);
         b->put_PermeabilityY(VARIANT_FALSE, 1000);
         b->put_CurrentDensity(1e6);
         b->put_SourceFlag1(VARIANT_TRUE);
         b->put_Conductivity(5.8e7);
       },
       [&](LabelData& l) {
         BlockDataMS r;
         r.permeability = StoredReluctivityPair(1000);
         r.source.SetConstant(1e6);
         r.sourceFlag1 = 1;
         r.conductivity.SetConstant(5.8e7f);
         r.StoreToLabel(l);
       }},
      {"AC magnetics", 6,
       [](kv::com::IDispatch* o) {
         ComPtr<LabelBlockHE> b;
         o->QueryInterface(LabelBlockHE::iid, reinterpret_cast<void**>(b.Put()));
         // VARIANT_TRUE marks the value as absolute, so mu0 here is the same material as a
         // relative permeability of 1.
         b->put_PermeabilityX(VARIANT_TRUE, mu0);
         b->put_PermeabilityY(VARIANT_TRUE, mu0);
         b->put_SourceCurrent(2e6);
         b->put_SourcePhase(30);
         b->put_ExtraValue1(1.5);
       },
       [&](LabelData& l) {
         BlockDataHE r;
         // The record holds the reciprocal of the absolute permeability: 1 / mu0 is about 795775.
         r.permeability = {static_cast<float>(1 / mu0), static_cast<float>(1 / mu0)};
         // The source is a pair: part 0 takes the current and part 1 its phase, each as a constant
         // or formula of its own.
         r.source.parts[0].SetConstant(2e6);
         r.source.parts[1].SetConstant(30);
         r.lossCoefficients.v[0] = 1.5f;
         r.StoreToLabel(l);
       }},
  };
  for (const Case& c : cases) {
    ComPtr<kv::com::IDispatch> object;
    ASSERT_EQ(CreateLabelContent(0, c.kind, nullptr, {}, object.Put()), kv::com::S_OK);
    ASSERT_TRUE(object) << c.what;
    c.set(object.Get());
    // Both labels get the same type and name and start without content, so a difference in their
    // items can come only from the two ways of filling them.
    LabelData label(0, "b"), expected(0, "b");
    ASSERT_TRUE(WriteLabelContent(0, c.kind, object.Get(), label, {})) << c.what;
    c.expected(expected);
    EXPECT_EQ(label.items, expected.items) << c.what;
  }
}

TEST(MagneticBlocks, PermeabilityCoerciveForceAndTheBhCurve) {
  ComPtr<LabelBlockMS> ms = Content<LabelBlockMS>(0, 7);
  ASSERT_TRUE(ms);
  ASSERT_EQ(ms->put_PermeabilityX(VARIANT_FALSE, 1000), kv::com::S_OK);
  double relative = 0, absolute = 0;
  ms->get_PermeabilityX(VARIANT_FALSE, &relative);
  ms->get_PermeabilityX(VARIANT_TRUE, &absolute);
  // The value is converted on its way in and out, so the comparison allows for rounding. In
  // absolute terms the same permeability is 1000 * 4e-7 * pi, about 1.2566e-3.
  EXPECT_NEAR(relative, 1000, 1e-3);
  EXPECT_NEAR(absolute, 1000 * 4e-7 * M_PI, 1e-9);
  EXPECT_EQ(ms->put_PermeabilityY(VARIANT_FALSE, -1), Code(30006));
  EXPECT_EQ(ms->put_Conductivity(-1), kv::com::S_OK) << "no range check here";

  ComPtr<Spline> bh;
  // The block stays linked to the curve it hands out here. The curve has to exist before the
  // coercive force is put, since the offset check below relies on that link.
  ASSERT_EQ(ms->NewBHCurve(bh.Put()), kv::com::S_OK);
  std::int32_t index = 0;
  ASSERT_EQ(bh->Add(MakePoint(0.5, 1.2).Get(), &index), kv::com::S_OK);
  EXPECT_EQ(bh->Add(MakePoint(0, 1).Get(), &index), Code(30024)) << "H on a B-H curve is positive";
  ASSERT_EQ(ms->put_CoerciveForce(MakePoint(3, 4).Get()), kv::com::S_OK);
  double offset = 0;
  bh->get_Offset(&offset);
  // The offset is the length of the force vector: sqrt(3 * 3 + 4 * 4) = 5.
  EXPECT_NEAR(offset, 5, 1e-6) << "the remembered curve takes the coercive force as its offset";
  // With the offset at 5, a y of -6 is refused under a code different from the one for x = 0
  // above.
  EXPECT_EQ(bh->Add(MakePoint(1, -6).Get(), &index), Code(30029));
  ComPtr<Point> force;
  ASSERT_EQ(ms->get_CoerciveForce(force.Put()), kv::com::S_OK);
  double x = 0, y = 0;
  force->get_X(&x);
  force->get_Y(&y);
  EXPECT_NEAR(x, 3, 1e-5);
  EXPECT_NEAR(y, 4, 1e-5);

  // A kind-7 object written into a label writes what a kind-1 label holds.
  ms->put_BHCurve(bh.Get());
  LabelData label(0, "iron");
  ASSERT_TRUE(WriteLabelContent(0, 1, ms.Get(), label, {}));
  ComPtr<LabelBlockMS> back = Content<LabelBlockMS>(0, 1, &label);
  kv::com::VariantBool nonlinear = VARIANT_FALSE;
  back->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, VARIANT_TRUE);
  ComPtr<Spline> read;
  ASSERT_EQ(back->get_BHCurve(read.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  read->get_Count(&count);
  // The count also shows that neither refused point, (0, 1) nor (1, -6), was left in the curve.
  EXPECT_EQ(count, 2) << "the knot (0, 0) of a new curve and the added one";
}

TEST(MagneticBlocks, ACoerciveForceFormulaThatFailsIsTheClientsErrorWithNoMessageBox) {
  // The message is a text of the program's resources (each test runs in a process of its own).
  kv::res::kelvane::RegisterAsProgram();
  // The broken formula is stored straight into the record, so it first comes to light when the
  // getter has to evaluate the magnitude.
  DataItemPairRW pair;
  pair.magnitude.formula = "2*(";
  pair.magnitude.tag |= kTagFormula;
  pair.angle.SetConstant(30);
  LabelData label(0, "magnet");
  pair.StoreToItem(label);
  ComPtr<LabelBlockMS> ms = Content<LabelBlockMS>(0, 7, &label);
  ASSERT_TRUE(ms);
  // Must be alive during the getter call, because it records the prompts raised while it is in
  // scope.
  const kv::base::ScopedScriptedPrompts prompts;
  ComPtr<Point> force;
  EXPECT_EQ(ms->get_CoerciveForce(force.Put()), kv::com::DISP_E_EXCEPTION);
  EXPECT_FALSE(force);
  EXPECT_TRUE(prompts.Asked().empty()) << "no message box waits for the client";
  // Read directly after the failing call, before another automation call can replace the error
  // details that go with DISP_E_EXCEPTION.
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iid, LabelBlockMS::iid);
  // The formula's own error text follows the message.
  const std::string prefix = "Error in the formula: ";
  const std::string description = info->description;
  EXPECT_EQ(description.substr(0, prefix.size()), prefix);
  EXPECT_GT(description.size(), prefix.size()) << description;
}

TEST(MagneticBlocks, AcMagneticsValuesAndErrors) {
  ComPtr<LabelBlockHE> he = Content<LabelBlockHE>(0, 6);
  ASSERT_TRUE(he);
  // The AC block checks the range of its conductivity, unlike the magnetostatic block above, which
  // accepts -1.
  EXPECT_EQ(he->put_Conductivity(-1), Code(30009));
  EXPECT_EQ(he->put_ExtraValue2(-0.5), Code(30013));
  // Each ordered comparison with NaN is false, so a plain test for a value below zero would let it
  // through. The refusal has to come from a check that NaN fails too.
  EXPECT_EQ(he->put_PermeabilityX(VARIANT_FALSE, std::nan("")), Code(30006));
  he->put_PermeabilityX(VARIANT_FALSE, 1);
  he->put_PermeabilityY(VARIANT_FALSE, 1);
  he->put_SourceCurrent(2e6);
  he->put_SourcePhase(-90);
  he->put_Conductivity(5.8e7);
  he->put_PolarAxes(VARIANT_TRUE);
  LabelData label(0, "copper");
  ASSERT_TRUE(WriteLabelContent(0, 6, he.Get(), label, {}));
  ComPtr<LabelBlockHE> back = Content<LabelBlockHE>(0, 6, &label);
  double current = 0, phase = 0, conductivity = 0;
  back->get_SourceCurrent(&current);
  back->get_SourcePhase(&phase);
  back->get_Conductivity(&conductivity);
  EXPECT_EQ(current, 2e6);
  // The phase comes back as it was given and isn't brought into a range such as 0 to 360.
  EXPECT_EQ(phase, -90);
  // The conductivity passes through a float. Exact equality still holds, since 5.8e7 is a multiple
  // of 4 and floats of this size are spaced 4 apart.
  EXPECT_EQ(conductivity, static_cast<double>(5.8e7f));
  kv::com::VariantBool polar = VARIANT_FALSE;
  back->get_PolarAxes(&polar);
  EXPECT_EQ(polar, VARIANT_TRUE);
  // A curve put that is not a spline only makes the material nonlinear.
  ComPtr<Spline> none;
  EXPECT_EQ(back->PutBHCurve(nullptr, 1), kv::com::S_OK);
  kv::com::VariantBool nonlinear = VARIANT_FALSE;
  back->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, VARIANT_TRUE);
}

TEST(StressBlocks, ElasticConstantArithmetic) {
  struct Case {
    const char* what;
    std::function<HRESULT(LabelBlockSA*)> put;
    HRESULT expected;
    // The state expected after the call, tied together by shear = young * 0.5 / (1 + poisson).
    // Putting the shear modulus keeps Young's modulus and derives the ratio: 1e11 / (2 * 5e10) - 1
    // = 0 is accepted, while 1e11 / (2 * 2.5e10) - 1 = 1 is refused. A refused put leaves the
    // three values as they were, so those rows repeat the starting state.
    double young, poisson, shear;
  } cases[] = {
      {"Young keeps the ratio", [](LabelBlockSA* b) { return b->put_Young(2e11); }, kv::com::S_OK, 2e11, 0.3,
       2e11 * 0.5 / 1.3},
      {"Poisson 0.5", [](LabelBlockSA* b) { return b->put_Poisson(0.5); }, Code(30002), 1e11, 0.3, 1e11 * 0.5 / 1.3},
      {"Poisson 0.49", [](LabelBlockSA* b) { return b->put_Poisson(0.49); }, kv::com::S_OK, 1e11, 0.49,
       1e11 * 0.5 / 1.49},
      {"Young negative", [](LabelBlockSA* b) { return b->put_Young(-1); }, Code(30001), 1e11, 0.3, 1e11 * 0.5 / 1.3},
      {"shear giving 0 (the float modulus lies a rounding below 1e11)",
       [](LabelBlockSA* b) { return b->put_Shear(5e10); }, kv::com::S_OK, 1e11, 0, 5e10},
      {"shear giving 1", [](LabelBlockSA* b) { return b->put_Shear(2.5e10); }, Code(30003), 1e11, 0.3,
       1e11 * 0.5 / 1.3},
      {"shear 0", [](LabelBlockSA* b) { return b->put_Shear(0); }, Code(30004), 1e11, 0.3, 1e11 * 0.5 / 1.3},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh block with the ratio 0.3 and the modulus 1e11, so no case sees what
    // an earlier one changed.
    ComPtr<LabelBlockSA> sa = Content<LabelBlockSA>(0, 4);
    sa->put_Poisson(0.3);
    sa->put_Young(1e11);
    EXPECT_EQ(c.put(sa.Get()), c.expected) << c.what;
    double e = 0, nu = 0, g = 0;
    sa->get_Young(&e);
    sa->get_Poisson(&nu);
    sa->get_Shear(&g);
    // The moduli are compared relative to their size, but the ratio below needs an absolute
    // tolerance because one case expects 0.
    EXPECT_NEAR(e, c.young, c.young * 1e-6) << c.what;
    EXPECT_NEAR(nu, c.poisson, 1e-6) << c.what;
    EXPECT_NEAR(g, c.shear, c.shear * 1e-6) << c.what;
    kv::com::VariantBool anisotropic = VARIANT_TRUE;
    sa->get_Anisotropic(&anisotropic);
    // Neither accepted nor refused puts of single constants make the block anisotropic; put_Elast
    // in the next test does.
    EXPECT_EQ(anisotropic, VARIANT_FALSE) << c.what;
  }
}

TEST(StressBlocks, ElastBodyForceAndWriteBack) {
  ComPtr<LabelBlockSA> sa = Content<LabelBlockSA>(0, 4);
  ComPtr<Elast> elast;
  const double young[3] = {1, 2, 3}, poisson[3] = {0.1, 0.2, 0.3};
  ASSERT_EQ(CoElast::Make(young, poisson, 0.5, elast.Put()), kv::com::S_OK);
  ASSERT_EQ(sa->put_Elast(elast.Get()), kv::com::S_OK);
  kv::com::VariantBool flag = VARIANT_FALSE;
  sa->get_Anisotropic(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  sa->get_IsEmpty(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  ComPtr<LinFunc> gravity;
  // The three numbers are the constant and the two coordinate coefficients, so this force is 9.81
  // times the second coordinate with no constant part.
  CoLinFunc::Make(0, 0, 9.81, gravity.Put());
  ASSERT_EQ(sa->put_BodyForceY(gravity.Get()), kv::com::S_OK);
  ComPtr<LinFunc> back;
  sa->get_BodyForceY(back.Put());
  // Starts at 1 so that the expected 0 can only come from the getter.
  double c = 1, gy = 0;
  back->get_Coef0(&c);
  back->get_Coef2(&gy);
  EXPECT_NEAR(c, 0, 1e-6);
  EXPECT_NEAR(gy, 9.81, 1e-5);
  sa->put_ThermalExpansion(1.2e-5);
  sa->put_Temperature(20);

  LabelData label(0, "steel");
  ASSERT_TRUE(WriteLabelContent(0, 4, sa.Get(), label, {}));
  BlockDataSA stored;
  stored.LoadFromLabel(label, false);
  // The array holds the three Young's moduli at 0 to 2, the three ratios at 3 to 5 and the shear
  // modulus at 6. Thus index 1 is young[1] and index 5 is poisson[2].
  EXPECT_EQ(stored.elasticity[1], 2.0f);
  EXPECT_EQ(stored.elasticity[5], 0.3f);
  EXPECT_EQ(stored.elasticity[6], 0.5f);
  EXPECT_EQ(stored.thermalStrain.c[2], 1.2e-5f);
  ComPtr<LabelBlockSA> read = Content<LabelBlockSA>(0, 4, &label);
  Variant text;
  read->get_BodyForceYText(&text);
  // A force that varies with a coordinate can't be given as a plain number, so the text property
  // returns a formula string.
  EXPECT_EQ(text.Type(), kv::com::VT_BSTR);
  // A zero modulus makes the block empty: its write-back leaves no items.
  ComPtr<Elast> flat;
  const double zero[3] = {1, 1, 0};
  CoElast::Make(zero, poisson, 0.5, flat.Put());
  read->put_Elast(flat.Get());
  // The label still holds the items of the earlier write, so an empty list afterwards shows that a
  // write replaces old content instead of adding to it.
  ASSERT_TRUE(WriteLabelContent(0, 4, read.Get(), label, {}));
  EXPECT_TRUE(label.items.empty());
}

TEST(HeatEdges, TermsOfTheSurfaceLoad) {
  // Unit 0 leaves temperatures as they are stored, so the 300 put below is also the 300 in the
  // expected record.
  TemperatureUnitScope kelvin(0);
  ComPtr<LabelEdgeHT> edge = Content<LabelEdgeHT>(1, 2);
  ASSERT_TRUE(edge);
  ASSERT_EQ(edge->put_Convection(VARIANT_TRUE, 10, 300), kv::com::S_OK);
  ASSERT_EQ(edge->put_HeatFlux(VARIANT_TRUE, 50), kv::com::S_OK);
  std::int32_t type = 0;
  edge->get_ConditionType(&type);
  EXPECT_EQ(type, 2);
  double load = 0, h = 0, t = 0;
  kv::com::VariantBool present = VARIANT_FALSE;
  edge->get_SurfaceLoad(&load);
  EXPECT_EQ(load, 50);
  edge->get_Convection(&h, &t, &present);
  EXPECT_EQ(present, VARIANT_TRUE);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(t, 300);
  // A refused emissivity after an accepted temperature: the term stays absent.
  EXPECT_EQ(edge->put_RadiationText(VARIANT_TRUE, Variant::FromUtf8("e+"), Variant::FromR8(400)),
            kv::com::DISP_E_EXCEPTION);
  Variant e, temperature;
  edge->get_RadiationText(&e, &temperature, &present);
  EXPECT_EQ(present, VARIANT_FALSE);

  LabelData label(1, "cooled");
  ASSERT_TRUE(WriteLabelContent(1, 2, edge.Get(), label, {}));
  EdgeDataHT expected;
  expected.condition = 2;
  // The value 3 goes with heat flux and convection present and radiation absent. The exact
  // comparison below therefore also shows that the refused radiation left nothing behind.
  expected.fluxFlags = 3;
  expected.heatFlux.SetConstant(50);
  expected.convection.coefficient.SetConstant(10);
  expected.convection.ambient.SetConstant(300);
  LabelData written(1, "cooled");
  expected.StoreToLabel(written);
  EXPECT_EQ(label.items, written.items);

  // Without convection the edge keeps only its heat flux; Clear keeps the terms' values.
  edge->put_Convection(VARIANT_FALSE, 0, 0);
  edge->get_Convection(&h, &t, &present);
  EXPECT_EQ(present, VARIANT_FALSE);
  // An absent term reads as 0, not as the coefficient 10 it had before.
  EXPECT_EQ(h, 0);
  edge->get_ConditionType(&type);
  // The condition type stays 2 because the heat flux is still present.
  EXPECT_EQ(type, 2);
}

TEST(HeatEdges, TemperaturesInTheDisplayUnit) {
  TemperatureUnitScope scope(0);
  LabelData inKelvin(1, "hot");
  {
    EdgeDataHT k;
    k.condition = 1;
    k.temperature.SetConstant(300);
    k.StoreToLabel(inKelvin);
  }
  // The unit changes after the record is stored and before the object is read, so the conversion
  // has to happen between record and client: 300 - 273.15 = 26.85.
  scope.Set(1);
  ComPtr<LabelEdgeHT> edge = Content<LabelEdgeHT>(1, 3, &inKelvin);
  double value = 0;
  edge->get_PotentialValue(&value);
  EXPECT_NEAR(value, 26.85, 1e-4);
  LabelData back(1, "hot");
  ASSERT_TRUE(WriteLabelContent(1, 3, edge.Get(), back, {}));
  // Writing back adds the 273.15 again and must reach the stored 300 exactly, so a client that
  // reads and writes under another unit doesn't alter the label.
  EXPECT_EQ(back.items, inKelvin.items);
}

TEST(StressEdges, DerivedConditionsAndLengthUnits) {
  struct Case {
    const char* what;
    std::function<void(LabelEdgeSA*)> set;
    // The expected codes are 5 for x fixed, 6 for y fixed, 7 for both, 2 for loads with nothing
    // fixed and 0 for no condition. A potential of 0 still counts as a fix, at zero displacement.
    // A force in x then frees only x, turning 7 into 6, and a pressure frees both axes, giving 2.
    std::int32_t condition;
  } cases[] = {
      {"both fixed by the potential", [](LabelEdgeSA* e) { e->put_PotentialValue(0); }, 7},
      {"a force frees its axis",
       [](LabelEdgeSA* e) {
         e->put_PotentialValue(0);
         e->put_ForceXText(Variant::FromR8(5));
       },
       6},
      {"a pressure frees both",
       [](LabelEdgeSA* e) {
         e->put_PotentialValue(0);
         e->put_PressureText(Variant::FromUtf8("1000*y"));
       },
       2},
      {"a formula is no displacement", [](LabelEdgeSA* e) { EXPECT_EQ(e->put_PotentialText(Variant::FromUtf8("x")), kv::com::S_FALSE); }, 0},
      {"x only", [](LabelEdgeSA* e) { e->put_FixedX(1); }, 5},
      {"floating is not a stress condition", [](LabelEdgeSA* e) { e->put_Floating(VARIANT_TRUE); }, 0},
  };
  for (const Case& c : cases) {
    ComPtr<LabelEdgeSA> edge = Content<LabelEdgeSA>(1, 4);
    c.set(edge.Get());
    // Starts at -1 because 0 is a valid expected code, and a getter that wrote nothing must not
    // pass for it.
    std::int32_t type = -1;
    edge->get_ConditionType(&type);
    EXPECT_EQ(type, c.condition) << c.what;
  }
  // Displacements travel in the problem's length unit and are stored in metres.
  const ContentContext millimetres{false, 0.001};
  // The same context has to be used for creating, writing and reading back, or the lengths would
  // be scaled by different factors.
  ComPtr<LabelEdgeSA> edge = Content<LabelEdgeSA>(1, 4, nullptr, millimetres);
  edge->put_FixedX(0.001);
  edge->put_Flag(VARIANT_TRUE);
  LabelData label(1, "support");
  ASSERT_TRUE(WriteLabelContent(1, 4, edge.Get(), label, millimetres));
  EdgeDataSA stored;
  stored.LoadFromLabel(label);
  EXPECT_EQ(stored.fixedX, 1);
  EXPECT_EQ(stored.polar, 1) << "the marker is stored in the codes";
  // 0.001 in millimetres times 0.001 metres per unit gives 1e-6 metres in the record; reading back
  // divides by the same factor.
  EXPECT_NEAR(stored.displacementX[0], 1e-6, 1e-12);
  ComPtr<LabelEdgeSA> back = Content<LabelEdgeSA>(1, 4, &label, millimetres);
  double x = 0;
  back->get_FixedX(&x);
  EXPECT_NEAR(x, 0.001, 1e-9);
}

TEST(StressVertices, FixesSpringsAndForces) {
  ComPtr<LabelVertexSA> vertex = Content<LabelVertexSA>(2, 4);
  ASSERT_TRUE(vertex);
  vertex->put_Potential(0.002);
  std::int32_t type = 0;
  vertex->get_ConditionType(&type);
  EXPECT_EQ(type, 7);
  ComPtr<Spring> zero;
  // The getter hands out a spring object even though none was put. Its elasticity of 0 overwrites
  // the -1 set above.
  vertex->get_SpringX(zero.Put());
  double elasticity = -1;
  zero->get_Elasticity(&elasticity);
  EXPECT_EQ(elasticity, 0) << "fixed in both directions";
  ComPtr<Spring> spring;
  CoSpring::Make(1000, 0, spring.Put());
  // A spring replaces the fix along its own axis only, so the type goes from 7 to 6, with y still
  // fixed.
  ASSERT_EQ(vertex->put_SpringX(spring.Get()), kv::com::S_OK);
  vertex->get_ConditionType(&type);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(vertex->put_ForceYText(Variant::FromR8(0)), kv::com::S_OK);
  vertex->get_ConditionType(&type);
  EXPECT_EQ(type, 6) << "a zero force is no force";
  LabelData label(2, "support");
  ASSERT_TRUE(WriteLabelContent(2, 4, vertex.Get(), label, {}));
  VertexDataSA expected;
  // Only y is left fixed, with its 0.002. The x displacement from put_Potential must be gone from
  // the record, as the spring took its place.
  expected.fixedY = 1;
  expected.displacement[1] = 0.002f;
  expected.springX[0] = 1000;
  LabelData written(2, "support");
  expected.StoreToLabel(written);
  EXPECT_EQ(label.items, written.items);

  ComPtr<LabelVertexSA> other = Content<LabelVertexSA>(2, 4);
  other->put_FixedY(1);
  // A force other than zero does free its axis. It removes the only fix this vertex has, leaving a
  // pure load of type 2.
  ASSERT_EQ(other->put_ForceYText(Variant::FromR8(10)), kv::com::S_OK);
  other->get_ConditionType(&type);
  EXPECT_EQ(type, 2);
  // An incomplete formula is an error, whereas the well-formed "x" on the next line returns the
  // success code S_FALSE: a displacement here must be a number, so a formula isn't taken as one.
  EXPECT_EQ(other->put_ForceXText(Variant::FromUtf8("2*")), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(other->put_PotentialText(Variant::FromUtf8("x")), kv::com::S_FALSE);
}

}  // namespace
}  // namespace Autoplex
