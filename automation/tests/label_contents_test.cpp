// The label content objects in the program's own process: detached copies made from label
// records and written back, the unit rules, the condition mappings, the value errors and the
// refused texts, and the curve objects' checks and evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "automation/idl/labels.h"
#include "automation/labels/label_contents.h"
#include "automation/labels/label_values.h"
#include "automation/objects/application_object.h"
#include "automation/objects/value_objects.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "problem/document/problem_doc.h"
#include "res/kelvane.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"
#include "testing/temp_folder.h"

namespace Autoplex {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::Variant;
using kv::com::VARIANT_FALSE;
using kv::com::VARIANT_TRUE;

// Builds the failure code for an error id: the id goes into the low 16 bits under 0x8004, so
// Code(30000) is 0x80047530 and Code(10001) is 0x80042711. An id above 0xFFFF would run into the
// bits above and give a different family of codes.
HRESULT Code(std::int32_t id) { return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(id)); }

// Makes a content object through the factory and asks it for the interface the test wants. type is
// 0 for a block, 1 for an edge and 2 for a vertex; a record fills the object, and without one it
// starts empty. The result is null when the object does not offer Itf, and the tests call through
// it unchecked, so Itf has to match type and kind.
template <class Itf>
ComPtr<Itf> Content(std::int32_t type, std::int32_t kind, const LabelData* record = nullptr) {
  ComPtr<kv::com::IDispatch> object;
  EXPECT_EQ(CreateLabelContent(type, kind, record, {}, object.Put()), kv::com::S_OK);
  ComPtr<Itf> itf;
  // Success with no object is a possible answer of the factory, as for kind 10 in the next test,
  // so the pointer is tested and not the result code.
  if (object) object->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
  return itf;
}

// Several kinds share a class: block kinds 2 and 3 both answer LabelBlockHT, and edge kinds 1 and
// 7 both answer LabelEdgeMS. The table pairs type and kind with the interface the made object must
// offer.
TEST(LabelContents, KindsGiveTheirClassesAndAnEmptyObjectWithoutRecord) {
  struct Case {
    std::int32_t type, kind;
    kv::com::IID iid;
  } cases[] = {
      {0, 0, LabelBlockES::iid}, {0, 2, LabelBlockHT::iid}, {0, 3, LabelBlockHT::iid}, {0, 5, LabelBlockCF::iid},
      {0, 8, LabelBlockEC::iid}, {0, 9, LabelBlockTV::iid}, {1, 0, LabelEdgeES::iid},  {1, 1, LabelEdgeMS::iid},
      {1, 7, LabelEdgeMS::iid},  {1, 6, LabelEdgeHE::iid},  {1, 8, LabelEdgeEC::iid},  {1, 5, LabelEdgeCF::iid},
      {1, 9, LabelEdgeTV::iid},  {2, 0, LabelVertexES::iid}, {2, 3, LabelVertexHT::iid}, {2, 6, LabelVertexHE::iid},
      {2, 8, LabelVertexEC::iid}, {2, 7, LabelVertexMS::iid},
  };
  for (const Case& c : cases) {
    ComPtr<kv::com::IDispatch> object;
    ASSERT_EQ(CreateLabelContent(c.type, c.kind, nullptr, {}, object.Put()), kv::com::S_OK);
    ASSERT_TRUE(object) << c.type << " " << c.kind;
    // The pointer is held as IUnknown whatever interface was asked for; nothing is called through
    // it except the release, so one variable type serves the whole table.
    ComPtr<kv::com::IUnknown> itf;
    EXPECT_EQ(object->QueryInterface(c.iid, reinterpret_cast<void**>(itf.Put())), kv::com::S_OK) << c.kind;
  }
  // A kind without a class is not an error: the call succeeds and leaves the pointer null, so a
  // caller has to test the pointer.
  ComPtr<kv::com::IDispatch> none;
  EXPECT_EQ(CreateLabelContent(0, 10, nullptr, {}, none.Put()), kv::com::S_OK);
  EXPECT_FALSE(none);

  ComPtr<LabelBlockES> block = Content<LabelBlockES>(0, 0);
  kv::com::VariantBool empty = VARIANT_FALSE;
  // The starting values differ from the expected ones, so a getter that leaves its output
  // unwritten fails the test.
  std::int32_t labelType = 0, kind = -1;
  block->get_IsEmpty(&empty);
  block->get_LabelType(&labelType);
  block->get_Kind(&kind);
  EXPECT_EQ(empty, VARIANT_TRUE);
  // The object reports its label type in another numbering than the factory takes: factory type 0
  // is reported as 3, and type 2 as 1. The reported number is the one that get_Labels takes, where
  // 3 gives the block labels.
  EXPECT_EQ(labelType, 3);
  EXPECT_EQ(kind, 0);
  ComPtr<LabelVertexES> vertex = Content<LabelVertexES>(2, 0);
  vertex->get_LabelType(&labelType);
  EXPECT_EQ(labelType, 1);
  // A reserved slot answers that it is not implemented.
  Variant result;
  EXPECT_EQ(block->Invoke(35, kv::com::IID_NULL, 0, kv::com::DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
            kv::com::E_NOTIMPL);
}

// The flag of the permittivity calls chooses the unit: VARIANT_TRUE is the absolute value,
// VARIANT_FALSE the value relative to 8.85418781762039e-12. The object keeps one absolute value in
// single precision and converts on the way in and out.
TEST(LabelContents, PermittivityAndPermeabilityUnits) {
  ComPtr<LabelBlockES> es = Content<LabelBlockES>(0, 0);
  ASSERT_EQ(es->put_PermittivityX(VARIANT_FALSE, 4), kv::com::S_OK);
  double absolute = 0, relative = 0;
  es->get_PermittivityX(VARIANT_TRUE, &absolute);
  es->get_PermittivityX(VARIANT_FALSE, &relative);
  // 4 * 8.854e-12 is about 3.54e-11, rounded to float and widened again, so this comparison can be
  // exact. The relative value is divided back from the rounded number and is compared with a
  // tolerance.
  EXPECT_EQ(absolute, static_cast<double>(static_cast<float>(4 * 8.85418781762039e-12)));
  EXPECT_NEAR(relative, 4, 4e-6);
  kv::com::VariantBool anisotropic = VARIANT_FALSE;
  es->get_Anisotropic(&anisotropic);
  EXPECT_EQ(anisotropic, VARIANT_TRUE) << "Y is still 0";
  // The absolute value just read is already rounded to float, so storing it for Y gives exactly
  // the number held for X, and the two directions compare equal.
  es->put_PermittivityY(VARIANT_TRUE, absolute);
  es->get_Anisotropic(&anisotropic);
  EXPECT_EQ(anisotropic, VARIANT_FALSE);
  // Refused values leave the object as it was.
  EXPECT_EQ(es->put_PermittivityX(VARIANT_FALSE, -1), Code(30000));
  // The refused put leaves an error record that names the interface that refused. It is read
  // before the next call on the object, which is refused as well and could leave a record of its
  // own.
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iid, LabelBlockES::iid);
  // NaN needs its own case: it compares false with everything, so a check written as value < 0
  // would let it through.
  EXPECT_EQ(es->put_PermittivityX(VARIANT_FALSE, std::nan("")), Code(30000));
  // From here the variable named relative holds an absolute value, because the flag is
  // VARIANT_TRUE. Being equal to the first reading, it shows that neither -1 nor NaN was stored.
  es->get_PermittivityX(VARIANT_TRUE, &relative);
  EXPECT_EQ(relative, absolute);
}

// Each quantity has its own error id, and the id also depends on the class: a negative
// conductivity is 30009, 30008 or 30007 for the three block classes here. The calls are kept as
// lambdas so that they run in the loop, in table order, on the objects captured by reference.
TEST(LabelContents, ValueErrorsOfTheBlockProperties) {
  ComPtr<LabelBlockEC> ec = Content<LabelBlockEC>(0, 8);
  ComPtr<LabelBlockCF> cf = Content<LabelBlockCF>(0, 5);
  ComPtr<LabelBlockHT> ht = Content<LabelBlockHT>(0, 2);
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"EC permittivity", [&] { return ec->put_PermittivityY(VARIANT_TRUE, -1e-12); }, Code(30000)},
      {"EC conductivity", [&] { return ec->put_ConductivityX(-1); }, Code(30009)},
      {"EC conductivity accepted", [&] { return ec->put_ConductivityX(5e7); }, kv::com::S_OK},
      {"CF conductivity", [&] { return cf->put_ConductivityY(-2); }, Code(30008)},
      {"HT conductivity", [&] { return ht->put_ConductivityX(-0.5); }, Code(30007)},
      {"HT specific heat", [&] { return ht->put_SpecificHeat(-1); }, Code(30012)},
      {"HT density", [&] { return ht->put_MassDensity(-1); }, Code(30013)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // The refused -1 ran before the accepted 5e7, so the block must now hold 5e7. That number fits a
  // float exactly, and the comparison needs no tolerance.
  double conductivity = 0;
  ec->get_ConductivityX(&conductivity);
  EXPECT_EQ(conductivity, static_cast<double>(5e7f));
}

// A formula put as text is parsed at once. The plain number getter then gives its value at the
// origin, so 2*x reads as 0, while the text getter gives the formula back.
TEST(LabelContents, ARefusedFormulaTextGivesTheTextErrorAndKeepsTheValue) {
  ComPtr<LabelBlockES> es = Content<LabelBlockES>(0, 0);
  ASSERT_EQ(es->put_ChargeDensityText(Variant::FromUtf8("2*x")), kv::com::S_OK);
  double density = -1;
  es->get_ChargeDensity(&density);
  EXPECT_EQ(density, 0) << "the formula at the origin";
  // A text that does not parse is reported as DISP_E_EXCEPTION and not with a numbered code as a
  // refused number is; the reason is in the description of the error record, whose source stays
  // empty.
  EXPECT_EQ(es->put_ChargeDensityText(Variant::FromUtf8("2*x+")), kv::com::DISP_E_EXCEPTION);
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iid, LabelBlockES::iid);
  EXPECT_FALSE(info->description.empty());
  EXPECT_TRUE(info->source.empty());
  Variant text;
  es->get_ChargeDensityText(&text);
  ASSERT_EQ(text.Type(), kv::com::VT_BSTR);
  EXPECT_EQ(text.String().ToUtf8(), "2*x");
}

// A block object read back from a record and written again gives the record the data layer
// writes for the same values.
TEST(LabelContents, BlockWriteBackEqualsTheDataLayersRecord) {
  // The starting record is made by the data layer itself, so the first half of the test reads a
  // record that the object did not write.
  BlockDataES original;
  original.permittivity = StoredPermittivityPair(2.25);
  LabelData label(0, "Polyethylene");
  original.StoreToLabel(label);

  ComPtr<LabelBlockES> es = Content<LabelBlockES>(0, 0, &label);
  double relative = 0;
  es->get_PermittivityX(VARIANT_FALSE, &relative);
  EXPECT_NEAR(relative, 2.25, 1e-6);
  // Both directions are put. With X alone changed to 4.5, Y would stay at 2.25 and the record
  // would differ from the expected one, which holds the same value twice.
  es->put_PermittivityX(VARIANT_FALSE, 4.5);
  es->put_PermittivityY(VARIANT_FALSE, 4.5);
  es->put_ChargeDensity(1e-6);
  ASSERT_TRUE(WriteLabelContent(0, 0, es.Get(), label, {}));

  // The expected record starts from a fresh label, while the written one held 2.25 before. Equal
  // items therefore also show that nothing of the old contents stays behind.
  BlockDataES expected;
  // The product is formed in double and narrowed once, as the object does it. The items are
  // compared exactly, so a different order of rounding could change the last bit and fail the
  // test.
  expected.permittivity = {static_cast<float>(4.5 * 8.85418781762039e-12), static_cast<float>(4.5 * 8.85418781762039e-12)};
  expected.chargeDensity.SetConstant(1e-6f);
  LabelData written(0, "Polyethylene");
  expected.StoreToLabel(written);
  EXPECT_EQ(label.items, written.items);

  // An object of another kind is ignored; an empty object writes an empty label, the charge
  // density included.
  ComPtr<LabelBlockHT> ht = Content<LabelBlockHT>(0, 2);
  // The return value tells whether the object fitted the label type and kind. On false the record
  // is left as it was, which the next line checks against the same expected items.
  EXPECT_FALSE(WriteLabelContent(0, 0, ht.Get(), label, {}));
  EXPECT_EQ(label.items, written.items);
  // Just X is put to 0. Y was given 4.5 and the charge density 1e-6 earlier, yet the write-back
  // leaves no items in the record.
  es->put_PermittivityX(VARIANT_TRUE, 0);
  ASSERT_TRUE(WriteLabelContent(0, 0, es.Get(), label, {}));
  EXPECT_TRUE(label.items.empty());
}

// Two numberings meet here: the condition type that the object reports, and the code in the stored
// record. They agree for potential, surface load and floating (1, 2, 3) but not for the periodic
// conditions, where 8 is stored as 4 and 9 as 5.
TEST(LabelContents, EdgeConditionsMapToTheStoredCodes) {
  struct Case {
    const char* what;
    std::function<void(LabelEdgeES*)> set;
    std::int32_t conditionType;
    std::int32_t recordCode;
  } cases[] = {
      {"floating", [](LabelEdgeES* e) { e->put_Floating(VARIANT_TRUE); }, 3, 3},
      {"even periodic", [](LabelEdgeES* e) { e->put_EvenPeriodic(VARIANT_TRUE); }, 8, 4},
      {"odd periodic", [](LabelEdgeES* e) { e->put_OddPeriodic(VARIANT_TRUE); }, 9, 5},
      {"potential", [](LabelEdgeES* e) { e->put_PotentialValue(0.1); }, 1, 1},
      {"surface load", [](LabelEdgeES* e) { e->put_SurfaceLoad(3); }, 2, 2},
      {"floating then cleared by another flag",
       [](LabelEdgeES* e) {
         // Putting a flag to false ends that condition alone. The edge is floating, so clearing
         // even periodic, which is not set, must leave the floating condition in place.
         e->put_Floating(VARIANT_TRUE);
         e->put_EvenPeriodic(VARIANT_FALSE);
       },
       3, 3},
      {"cleared", [](LabelEdgeES* e) {
         e->put_PotentialValue(1);
         e->Clear();
       },
       0, 0},
  };
  for (const Case& c : cases) {
    ComPtr<LabelEdgeES> edge = Content<LabelEdgeES>(1, 0);
    c.set(edge.Get());
    std::int32_t type = -1;
    edge->get_ConditionType(&type);
    EXPECT_EQ(type, c.conditionType) << c.what;
    LabelData label(1, "edge");
    ASSERT_TRUE(WriteLabelContent(1, 0, edge.Get(), label, {}));
    EdgeDataES stored;
    stored.LoadFromLabel(label);
    EXPECT_EQ(stored.condition, c.recordCode) << c.what;
    // The way back is checked too: a new object made from the record has to turn the stored code
    // into the type it came from, for instance 4 into 8 for the even periodic edge.
    ComPtr<LabelEdgeES> back = Content<LabelEdgeES>(1, 0, &label);
    back->get_ConditionType(&type);
    EXPECT_EQ(type, c.conditionType) << c.what;
  }
  ComPtr<LabelEdgeES> edge = Content<LabelEdgeES>(1, 0);
  edge->put_PotentialValue(0.1);
  double value = 0;
  edge->get_PotentialValue(&value);
  // 0.1 has no exact binary form, and the float nearest to it differs from the double. The
  // expected value is therefore the float widened to double, not 0.1 itself.
  EXPECT_EQ(value, static_cast<double>(0.1f));
  edge->put_Floating(VARIANT_TRUE);
  Variant text;
  edge->get_PotentialText(&text);
  EXPECT_TRUE(text.IsEmpty()) << "the potential is kept but no longer reported";
}

// The function is 1 + 2x + 0y, its constant first and then the factors of x and y. It goes in as
// one object and comes out as another, so the coefficients are compared rather than the pointers.
TEST(LabelContents, EdgePotentialAsALinearFunction) {
  ComPtr<LabelEdgeES> edge = Content<LabelEdgeES>(1, 0);
  ComPtr<LinFunc> f;
  ASSERT_EQ(CoLinFunc::Make(1, 2, 0, f.Put()), kv::com::S_OK);
  ASSERT_EQ(edge->put_Potential(f.Get()), kv::com::S_OK);
  // A null function is refused before anything changes: the reading below still finds the
  // coefficients put before it.
  EXPECT_EQ(edge->put_Potential(nullptr), kv::com::E_POINTER);
  ComPtr<LinFunc> back;
  ASSERT_EQ(edge->get_Potential(back.Put()), kv::com::S_OK);
  double c = 0, gx = 0, gy = 0;
  back->get_Coef0(&c);
  back->get_Coef1(&gx);
  back->get_Coef2(&gy);
  EXPECT_NEAR(c, 1, 1e-6);
  EXPECT_NEAR(gx, 2, 1e-6);
  EXPECT_NEAR(gy, 0, 1e-6);
  Variant text;
  edge->get_PotentialText(&text);
  EXPECT_EQ(text.Type(), kv::com::VT_BSTR) << "a linear part makes a formula";
}

// In this kind a condition is a pair, value and phase, and both must survive the trip through a
// record. 2 and 30 fit a float exactly, so they are compared without a tolerance.
TEST(LabelContents, AcEdgeAndVertexCarryValueAndPhase) {
  ComPtr<LabelEdgeHE> edge = Content<LabelEdgeHE>(1, 6);
  ASSERT_EQ(edge->put_SurfaceLoad(2), kv::com::S_OK);
  ASSERT_EQ(edge->put_SurfaceLoadPhase(30), kv::com::S_OK);
  LabelData label(1, "ac");
  ASSERT_TRUE(WriteLabelContent(1, 6, edge.Get(), label, {}));
  ComPtr<LabelEdgeHE> back = Content<LabelEdgeHE>(1, 6, &label);
  double load = 0, phase = 0;
  back->get_SurfaceLoad(&load);
  back->get_SurfaceLoadPhase(&phase);
  EXPECT_EQ(load, 2);
  EXPECT_EQ(phase, 30);
  // Clear takes the phase away with the value: the phase text then comes back as an empty variant
  // and not as the text of 0.
  back->Clear();
  Variant text;
  back->get_SurfaceLoadPhaseText(&text);
  EXPECT_TRUE(text.IsEmpty());

  ComPtr<LabelVertexHE> vertex = Content<LabelVertexHE>(2, 6);
  // Putting the phase alone is enough to select the potential condition, type 1. The value that
  // was never put is stored and read back as 0.
  ASSERT_EQ(vertex->put_PotentialPhase(30), kv::com::S_OK);
  std::int32_t type = 0;
  vertex->get_ConditionType(&type);
  EXPECT_EQ(type, 1);
  LabelData point(2, "ac");
  ASSERT_TRUE(WriteLabelContent(2, 6, vertex.Get(), point, {}));
  ComPtr<LabelVertexHE> read = Content<LabelVertexHE>(2, 6, &point);
  double value = -1;
  read->get_Potential(&value);
  read->get_PotentialPhase(&phase);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(phase, 30);
}

// A vertex has one condition at a time. The point load of 5 takes the place of the formula 2*x+1,
// whose value at the origin was 1, and the potential then reads as 0.
TEST(LabelContents, AVertexPointLoadReplacesItsPotential) {
  ComPtr<LabelVertexES> vertex = Content<LabelVertexES>(2, 0);
  ASSERT_EQ(vertex->put_PotentialText(Variant::FromUtf8("2*x+1")), kv::com::S_OK);
  double value = 0;
  vertex->get_Potential(&value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(vertex->put_PotentialText(Variant::FromUtf8("2*x+")), kv::com::DISP_E_EXCEPTION);
  vertex->put_PointLoad(5);
  std::int32_t type = 0;
  vertex->get_ConditionType(&type);
  // The object reports a point load as type 4, while the stored record uses condition 2, as the
  // expected data below show.
  EXPECT_EQ(type, 4);
  vertex->get_Potential(&value);
  EXPECT_EQ(value, 0);
  LabelData label(2, "point");
  ASSERT_TRUE(WriteLabelContent(2, 0, vertex.Get(), label, {}));
  VertexDataES expected;
  expected.condition = 2;
  expected.pointCharge.SetConstant(5);
  LabelData written(2, "point");
  expected.StoreToLabel(written);
  EXPECT_EQ(label.items, written.items);
}

// A heat-transfer block's curves through its curve objects: they edit the block's own curve,
// and the write-back copies the knots.
TEST(LabelContents, CurveObjectsEditTheBlocksCurve) {
  ComPtr<LabelBlockHT> ht = Content<LabelBlockHT>(0, 2);
  ht->put_ConductivityX(40);
  ComPtr<Spline> curve;
  ASSERT_EQ(ht->NewConductivityCurve(curve.Put()), kv::com::S_OK);
  ComPtr<Point> p;
  std::int32_t index = 0;
  // The knots are added out of order on purpose. 400 falls between 300 and 500, so the last index
  // is 2, counted from 1; an added knot can thus shift the indexes of those after it.
  for (auto [x, y] : {std::pair{300.0, 40.0}, std::pair{500.0, 35.0}, std::pair{400.0, 38.0}}) {
    CoPoint::Make(x, y, p.Put());
    ASSERT_EQ(curve->Add(p.Get(), &index), kv::com::S_OK);
  }
  EXPECT_EQ(index, 2) << "inserted in ascending x";
  CoPoint::Make(600, -1, p.Put());
  EXPECT_EQ(curve->Add(p.Get(), &index), Code(30024)) << "the conductivity is positive";
  std::int32_t count = 0;
  curve->get_Count(&count);
  EXPECT_EQ(count, 3);
  kv::com::VariantBool nonlinear = VARIANT_TRUE;
  ht->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, VARIANT_FALSE) << "the curve takes effect when it is put";
  ASSERT_EQ(ht->put_ConductivityCurve(curve.Get()), kv::com::S_OK);
  ComPtr<Spline> again;
  ASSERT_EQ(ht->get_ConductivityCurve(again.Put()), kv::com::S_OK);
  // The getter answers the very object that was put and no copy, so later edits through either
  // pointer reach the same curve.
  EXPECT_EQ(again.Get(), curve.Get());
  LabelData label(0, "steel");
  ASSERT_TRUE(WriteLabelContent(0, 2, ht.Get(), label, {}));
  ComPtr<LabelBlockHT> back = Content<LabelBlockHT>(0, 2, &label);
  back->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, VARIANT_TRUE);
  ComPtr<Spline> read;
  ASSERT_EQ(back->get_ConductivityCurve(read.Put()), kv::com::S_OK);
  read->get_Count(&count);
  ASSERT_EQ(count, 3);
  ComPtr<Point> second;
  // An item may be asked for by a number given as text, counted from 1. The second knot is 400,
  // 38, in order of x and not in order of adding.
  ASSERT_EQ(read->get_Item(Variant::FromUtf8("2"), second.Put()), kv::com::S_OK);
  double x = 0, y = 0;
  second->get_X(&x);
  second->get_Y(&y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 38);
  // The ways to miss a knot answer differently. An index past the end is error 10001, a text that
  // is no number gives S_FALSE, and Remove with an index past the end succeeds and removes
  // nothing, so its result does not tell whether a knot went away.
  EXPECT_EQ(read->get_Item(Variant::FromI4(4), second.Put()), Code(10001));
  EXPECT_EQ(read->get_Item(Variant::FromUtf8("a"), second.Put()), kv::com::S_FALSE);
  EXPECT_EQ(read->Remove(5), kv::com::S_OK);
  read->get_Count(&count);
  EXPECT_EQ(count, 3);
}

// A curve put takes effect at once, whatever is handed in; the knots are read at write-back.
TEST(LabelContents, CurvePutsSetTheirFlags) {
  ComPtr<LabelBlockCF> cf = Content<LabelBlockCF>(0, 5);
  ComPtr<LinFunc> notASpline;
  CoLinFunc::Make(0, 0, 0, notASpline.Put());
  ComPtr<Spline> none;
  // Without a curve the getter answers S_FALSE and a null pointer. S_FALSE counts as success in
  // COM, so a caller that tests for failure alone would go on with a null curve.
  EXPECT_EQ(cf->get_ConductivityCurve(none.Put()), kv::com::S_FALSE);
  EXPECT_FALSE(none);
  // A late-bound client may hand in any object; the put only asks it for the curve interface.
  ASSERT_EQ(cf->put_ConductivityCurve(reinterpret_cast<Spline*>(notASpline.Get())), kv::com::S_OK);
  kv::com::VariantBool has = VARIANT_FALSE;
  cf->get_HasConductivityCurve(&has);
  EXPECT_EQ(has, VARIANT_TRUE);
  ComPtr<Spline> own;
  // After the put the block has a curve of its own to give out, one that knows its code, its block
  // and the block's kind, although the object handed in was no curve at all.
  ASSERT_EQ(cf->get_ConductivityCurve(own.Put()), kv::com::S_OK);
  std::int32_t code = 0;
  own->get_CurveCode(&code);
  EXPECT_EQ(code, 6);
  ComPtr<LabelBlock> owner;
  ASSERT_EQ(own->get_Label(owner.Put()), kv::com::S_OK);
  std::int32_t kind = -1;
  own->get_Kind(&kind);
  EXPECT_EQ(kind, 5);

  // A curve of another object handed in is copied at write-back time.
  ComPtr<LabelBlockTV> tv = Content<LabelBlockTV>(0, 9);
  tv->put_PermittivityX(VARIANT_TRUE, 1e-11);
  ComPtr<Spline> permittivity;
  ASSERT_EQ(tv->NewPermittivityCurve(permittivity.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  permittivity->get_Count(&count);
  EXPECT_EQ(count, 1) << "a new permittivity curve starts with the knot (0, 0)";
  kv::com::VariantBool nonlinear = VARIANT_TRUE;
  tv->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, VARIANT_FALSE);
  ComPtr<Point> p;
  CoPoint::Make(1e6, 2e-11, p.Put());
  std::int32_t index = 0;
  // A second block is given this curve while it holds two knots, 0 and 1e6, and two more adds
  // follow the put. The add at 1e6 repeats an x already there and makes no further knot; the one
  // at 2e6 does. The record ends with 3 knots, which shows that they are read at write-back and
  // not at the put.
  ASSERT_EQ(permittivity->Add(p.Get(), &index), kv::com::S_OK);
  ComPtr<LabelBlockTV> other = Content<LabelBlockTV>(0, 9);
  ASSERT_EQ(other->put_PermittivityCurve(permittivity.Get()), kv::com::S_OK);
  ASSERT_EQ(permittivity->Add(p.Get(), &index), kv::com::S_OK);
  CoPoint::Make(2e6, 3e-11, p.Put());
  ASSERT_EQ(permittivity->Add(p.Get(), &index), kv::com::S_OK);
  LabelData label(0, "tv");
  ASSERT_TRUE(WriteLabelContent(0, 9, other.Get(), label, {}));
  BlockDataTV stored;
  stored.LoadFromLabel(label);
  EXPECT_EQ(stored.firstNonlinear, 1);
  EXPECT_EQ(stored.permittivityCurve.Count(), 3);
  other->put_PermittivityX(VARIANT_TRUE, 1e-11);
  other->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, VARIANT_FALSE) << "a number replaces the curve";
}

// Fills a curve of the block with the given knots and expects each to be accepted, so conductivity
// knots must be positive while heat source knots may have any sign. The block hands out one
// conductivity curve object and empties it on each request: a curve returned earlier for the same
// block turns into the new one and must be used up before the next call.
ComPtr<Spline> CurveThrough(LabelBlockHT* block, std::initializer_list<std::pair<double, double>> points,
                            bool heatSource = false) {
  ComPtr<Spline> curve;
  if (heatSource) block->NewHeatSourceCurve(curve.Put());
  else block->NewConductivityCurve(curve.Put());
  for (auto [x, y] : points) {
    ComPtr<Point> p;
    CoPoint::Make(x, y, p.Put());
    std::int32_t index = 0;
    EXPECT_EQ(curve->Add(p.Get(), &index), kv::com::S_OK);
  }
  return curve;
}

// The flag selects the rule. With it set the curve must keep rising, so 1, 2, 2 fails with 30025.
// Without it, 5, 4, 1 still falls at its last knot and 5, 6, 7 already rises at its first, and
// both fail with 30026, while 7, 6, 6.5 falls at first, rises at last and passes. Heat source
// curves pass with either sign.
TEST(LabelContents, CurveCheckRules) {
  ComPtr<LabelBlockHT> ht = Content<LabelBlockHT>(0, 2);
  struct Case {
    const char* what;
    std::initializer_list<std::pair<double, double>> points;
    bool bh;
    bool heatSource;
    HRESULT expected;
  } cases[] = {
      {"B-H with equal values", {{1, 1}, {2, 2}, {3, 2}}, true, false, Code(30025)},
      {"B-H rising", {{1, 1}, {2, 2}, {3, 3}}, true, false, kv::com::S_OK},
      {"B-H overshooting between knots", {{1, 0.5}, {1.1, 10}, {3, 10.01}, {10, 10.02}}, true, false, Code(30025)},
      {"one knot", {{1, 1}}, true, false, kv::com::S_OK},
      {"positive curve falling at its end", {{1, 5}, {2, 4}, {3, 1}}, false, false, Code(30026)},
      {"positive curve", {{1, 7}, {2, 6}, {3, 6.5}}, false, false, kv::com::S_OK},
      {"positive curve rising below its first knot", {{1, 5}, {2, 6}, {3, 7}}, false, false, Code(30026)},
      {"heat source: any sign", {{1, 5}, {2, -4}, {3, 1}}, false, true, kv::com::S_OK},
  };
  for (const Case& c : cases) {
    ComPtr<Spline> curve = CurveThrough(ht.Get(), c.points, c.heatSource);
    // The flag is put for both values, since the conductivity cases share one curve object and
    // must not depend on the case before.
    curve->put_Flag(c.bh ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(curve->Check(), c.expected) << c.what;
  }
}

// Evaluate takes x, then the pointer for the derivative and then the one for the value. The value
// is y / x and not y: at the knot (2, 3) it is 1.5.
TEST(LabelContents, CurveEvaluateGivesTheQuotientAndItsDerivative) {
  ComPtr<LabelBlockHT> ht = Content<LabelBlockHT>(0, 2);
  ComPtr<Spline> curve = CurveThrough(ht.Get(), {{1, 2}, {2, 3}, {4, 3.5}});
  double value = 0, derivative = 0;
  ASSERT_EQ(curve->Evaluate(2, &derivative, &value), kv::com::S_OK);
  EXPECT_DOUBLE_EQ(value, 3.0 / 2);
  // Left of the first knot the curve runs on with the first knot's slope.
  ComPtr<Spline> line = CurveThrough(ht.Get(), {{1, 1}, {2, 2}});
  ASSERT_EQ(line->Evaluate(0.5, &derivative, &value), kv::com::S_OK);
  EXPECT_NEAR(value, 0.5 / 0.5, 1e-12);
  // The expected form is slope minus quotient, over twice x squared, which is the derivative of y
  // / x with respect to x squared. At x = 0.5 the slope is 1 and the quotient 0.5 / 0.5 = 1, so
  // the result is 0.
  EXPECT_NEAR(derivative, (1 - 1.0) / (2 * 0.5 * 0.5), 1e-12);
  ASSERT_EQ(line->Evaluate(4, &derivative, &value), kv::com::S_OK);
  EXPECT_NEAR(value, 4.0 / 4, 1e-9) << "a straight line through the origin";
  EXPECT_NEAR(derivative, 0, 1e-9);
  // An empty curve answers its constant.
  ComPtr<Spline> empty;
  // The block's constant comes back as it is, without being divided by x: 100 at x = 3, with a
  // derivative of 0.
  ht->put_HeatSource(100);
  ASSERT_EQ(ht->NewHeatSourceCurve(empty.Put()), kv::com::S_OK);
  ASSERT_EQ(empty->Evaluate(3, &derivative, &value), kv::com::S_OK);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(derivative, 0);
  EXPECT_EQ(empty->Evaluate(3, nullptr, nullptr), kv::com::E_POINTER);
}

TEST(LabelContents, SpringElastAndLinFuncAreDetachedValues) {
  ComPtr<Spring> spring;
  ASSERT_EQ(CoSpring::Make(0, 0, spring.Put()), kv::com::S_OK);
  double v = -1;
  spring->get_Elasticity(&v);
  EXPECT_EQ(v, 0);
  spring->put_Elasticity(1000);
  spring->get_Elasticity(&v);
  EXPECT_EQ(v, 1000);

  ComPtr<Elast> elast;
  ASSERT_EQ(CoElast::Make(nullptr, nullptr, 0, elast.Put()), kv::com::S_OK);
  ComPtr<Vector3D> young;
  ASSERT_EQ(CoVector3D::Make(2e11, 2e11, 2e11, young.Put()), kv::com::S_OK);
  ASSERT_EQ(elast->put_Young(young.Get()), kv::com::S_OK);
  EXPECT_EQ(elast->put_Young(nullptr), kv::com::E_POINTER);
  ComPtr<Vector3D> got, other;
  // Each reading of Young gives a new vector. Changing X in the first must not reach the second,
  // which still holds 2e11; that number does not fit a float exactly, so the equality also shows
  // that it is kept in double precision.
  elast->get_Young(got.Put());
  got->put_X(1);
  elast->get_Young(other.Put());
  EXPECT_NE(got.Get(), other.Get());
  double x = 0;
  other->get_X(&x);
  EXPECT_EQ(x, 2e11);
}

// Content through the Label objects of a problem: written into the data labels, which are then
// modified; a missing label is made by the write-back.
class LabelContentOfAProblem : public ::testing::Test {
protected:
  // The configuration and document folders are pointed into the temporary folder before the
  // application is made, so that it does not pick up the user's own. The application exists before
  // the first assertion, so TearDown, which also runs after a failed SetUp, can use it.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (folder / "docs").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    kv::shell::RegisterEngineSteps();
    app = std::make_unique<kv::shell::CKelvaneApp>();
    app->SetDocManager(std::make_unique<kv::doc::DocManager>());
    app->RegisterDocTemplates(false);
    app->InstallDocumentServices();
    ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "coaxial_capacitor"), "");
    ComPtr<Documents> problems;
    ASSERT_EQ(CoApplication::Instance().get_Problems(problems.Put()), kv::com::S_OK);
    ComPtr<IDocument> document;
    ASSERT_EQ(problems->Open(BString::FromUtf8((folder / "coaxial_capacitor.pbm").string()), document.Put()),
              kv::com::S_OK);
    document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    ASSERT_TRUE(problem);
  }
  void TearDown() override {
    // The problem object is released first, so that no automation pointer is left in the fixture
    // when the documents are closed and the application goes away.
    problem.Reset();
    app->CloseAllDocuments(true);
    app.reset();
    unsetenv("XDG_DOCUMENTS_DIR");
  }

  // Members are destroyed in reverse order of declaration, so the folder and the host, declared
  // first, outlive the application and the problem.
  kv::test::TempFolder folder;
  kv::doc::HeadlessHost host;
  std::unique_ptr<kv::shell::CKelvaneApp> app;
  ComPtr<IProblem> problem;
};

TEST_F(LabelContentOfAProblem, ContentGetAndPutThroughTheLabel) {
  ComPtr<Labels> blocks;
  ASSERT_EQ(problem->get_Labels(3, blocks.Put()), kv::com::S_OK);
  ComPtr<Label> label;
  ASSERT_EQ(blocks->get_Item(Variant::FromUtf8("PTFE"), label.Put()), kv::com::S_OK);
  EXPECT_EQ(label->get_Content(nullptr), kv::com::E_POINTER);
  ComPtr<kv::com::IDispatch> content;
  ASSERT_EQ(label->get_Content(content.Put()), kv::com::S_OK);
  ComPtr<LabelBlockES> es;
  ASSERT_EQ(content->QueryInterface(LabelBlockES::iid, reinterpret_cast<void**>(es.Put())), kv::com::S_OK);
  double relative = 0;
  es->get_PermittivityX(VARIANT_FALSE, &relative);
  EXPECT_NEAR(relative, 2.1, 1e-5);
  // The content is a detached copy: these puts change the object alone, and the label's record
  // changes when put_Content hands it back.
  es->put_PermittivityX(VARIANT_FALSE, 4.2);
  es->put_PermittivityY(VARIANT_FALSE, 4.2);

  ComPtr<IDataDoc> dataDoc;
  ASSERT_EQ(problem->get_DataDoc(dataDoc.Put()), kv::com::S_OK);
  kv::com::VariantBool saved = VARIANT_FALSE;
  ASSERT_EQ(label->put_Content(es.Get()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> again;
  // A second object is fetched because es would show 4.2 in any case; the new one is filled from
  // the record and shows what was really written.
  label->get_Content(again.Put());
  ComPtr<LabelBlockES> read;
  again->QueryInterface(LabelBlockES::iid, reinterpret_cast<void**>(read.Put()));
  read->get_PermittivityX(VARIANT_FALSE, &relative);
  EXPECT_NEAR(relative, 4.2, 1e-5);
  dataDoc->get_Saved(&saved);
  EXPECT_EQ(saved, VARIANT_FALSE) << "the label lists are modified";

  // A label the model does not use and the data do not hold is made by the write-back.
  ComPtr<Label> added;
  ASSERT_EQ(blocks->Add(added.Put()), kv::com::S_OK);
  ASSERT_EQ(added->put_Name(BString::FromUtf8("Fresh")), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> fresh;
  // A label without a record still gives a content object of the problem's kind, and IsEmpty is
  // how a client tells it from one with data.
  ASSERT_EQ(added->get_Content(fresh.Put()), kv::com::S_OK);
  ComPtr<LabelBlockES> freshBlock;
  fresh->QueryInterface(LabelBlockES::iid, reinterpret_cast<void**>(freshBlock.Put()));
  kv::com::VariantBool empty = VARIANT_FALSE;
  freshBlock->get_IsEmpty(&empty);
  EXPECT_EQ(empty, VARIANT_TRUE);
  // An edge object handed to a block label writes nothing.
  ComPtr<Labels> edges;
  problem->get_Labels(2, edges.Put());
  ComPtr<Label> edge;
  ASSERT_EQ(edges->get_Item(Variant::FromI4(1), edge.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> edgeContent;
  edge->get_Content(edgeContent.Put());
  ASSERT_TRUE(edgeContent);
  // Unlike WriteLabelContent, which returns false for an object that does not fit, put_Content
  // answers S_OK here. The mismatch shows in the unchanged 4.2 and not in the result.
  EXPECT_EQ(label->put_Content(edgeContent.Get()), kv::com::S_OK);
  label->get_Content(again.Put());
  again->QueryInterface(LabelBlockES::iid, reinterpret_cast<void**>(read.Put()));
  read->get_PermittivityX(VARIANT_FALSE, &relative);
  EXPECT_NEAR(relative, 4.2, 1e-5);
}

// A label only the problem's label library holds is read from and written to the library; the
// data labels stay as they were.
TEST_F(LabelContentOfAProblem, ALibraryLabelIsWrittenToTheLibrary) {
  const std::string path = (folder / "library.des").string();
  {
    std::shared_ptr<DataLabels> library = DataLabels::Open(0, path.c_str(), nullptr);
    ASSERT_TRUE(library);
    BlockDataES glass;
    glass.permittivity = StoredPermittivityPair(5);
    // The record is filled directly inside the library's first list, that of the block labels, so
    // the library is marked as modified by hand before SaveIfModified. The scope then drops this
    // pointer before the problem is given the file.
    glass.StoreToLabel(library->GetList(0).Add("Glass"));
    library->SetModified(true);
    ASSERT_TRUE(library->SaveIfModified());
  }
  ASSERT_EQ(problem->put_FileName(2, BString::FromUtf8(path)), kv::com::S_OK);
  ComPtr<Labels> blocks;
  ASSERT_EQ(problem->get_Labels(3, blocks.Put()), kv::com::S_OK);
  ComPtr<Label> label;
  ASSERT_EQ(blocks->get_Item(Variant::FromUtf8("Glass"), label.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> content;
  ASSERT_EQ(label->get_Content(content.Put()), kv::com::S_OK);
  ComPtr<LabelBlockES> es;
  content->QueryInterface(LabelBlockES::iid, reinterpret_cast<void**>(es.Put()));
  ASSERT_TRUE(es);
  double relative = 0;
  es->get_PermittivityX(VARIANT_FALSE, &relative);
  EXPECT_NEAR(relative, 5, 1e-5);
  // X alone is changed, so the block is now 6 by 5, and the final check looks at X.
  es->put_PermittivityX(VARIANT_FALSE, 6);
  ComPtr<IDataDoc> data;
  ASSERT_EQ(problem->get_DataDoc(data.Put()), kv::com::S_OK);
  kv::com::VariantBool saved = VARIANT_FALSE;
  data->get_Saved(&saved);
  // The data must be unmodified before the put; otherwise the same reading afterwards would say
  // nothing about where the label was written.
  ASSERT_EQ(saved, VARIANT_TRUE);
  ASSERT_EQ(label->put_Content(es.Get()), kv::com::S_OK);
  data->get_Saved(&saved);
  EXPECT_EQ(saved, VARIANT_TRUE) << "the data labels are not touched";
  // The put changes the library in memory and does not save it: the library found under its path
  // is still marked as modified and already holds the new value.
  std::shared_ptr<DataLabels> library = DataLabels::Find(0, path);
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->IsModified());
  BlockDataES stored;
  stored.LoadFromLabel(*library->FindLabel("Glass", 0));
  EXPECT_EQ(stored.permittivity.x, static_cast<float>(6 * 8.85418781762039e-12));
}

// Edit runs the kind's editor of the data layer on the label's record.
TEST_F(LabelContentOfAProblem, EditRunsTheLabelEditorOfTheProblemsKind) {
  // Stands in for the label dialog. Its result decides what Edit reports: 0 means that the record
  // was changed, 1 that it was accepted as it was.
  int seenKind = -1;
  struct Editor : ILabelDataEditor {
    int result = 0;
    int* kind = nullptr;
    // Works on the record it is given, in place, and writes the permittivity 9 whichever result it
    // then returns.
    int EditBlockLabel(LabelData& record, const ProblemDescriptor& problem) override {
      *kind = problem.kind;
      BlockDataES es;
      es.LoadFromLabel(record);
      es.permittivity = StoredPermittivityPair(9);
      es.StoreToLabel(record);
      return result;
    }
    int EditEdgeLabel(LabelData&, const ProblemDescriptor&) override { return 0; }
    int EditVertexLabel(LabelData&, const ProblemDescriptor&) override { return 0; }
  };
  int result = -1;
  // The lambda captures result and seenKind by reference. Setting result to 1 further down
  // therefore reaches the editor made for the next Edit without a new factory, and the factory
  // must not outlive this test, which is why the previous one is put back at the end.
  auto previous = SetDataEditorFactory([&](int, std::shared_ptr<DataLabels>) {
    auto made = std::make_unique<Editor>();
    made->result = result;
    made->kind = &seenKind;
    return made;
  });
  ComPtr<Labels> blocks;
  ASSERT_EQ(problem->get_Labels(3, blocks.Put()), kv::com::S_OK);
  ComPtr<Label> label;
  ASSERT_EQ(blocks->get_Item(Variant::FromUtf8("PTFE"), label.Put()), kv::com::S_OK);
  kv::com::VariantBool changed = VARIANT_FALSE;
  ASSERT_EQ(label->Edit(&changed), kv::com::S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  EXPECT_EQ(seenKind, 0);
  ComPtr<kv::com::IDispatch> content;
  label->get_Content(content.Put());
  ComPtr<LabelBlockES> es;
  content->QueryInterface(LabelBlockES::iid, reinterpret_cast<void**>(es.Put()));
  double relative = 0;
  es->get_PermittivityX(VARIANT_FALSE, &relative);
  EXPECT_NEAR(relative, 9, 1e-5);
  result = 1;
  EXPECT_EQ(label->Edit(&changed), kv::com::S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE) << "accepted unchanged";
  EXPECT_EQ(label->Edit(nullptr), kv::com::S_OK) << "the dialog runs without an answer pointer";
  SetDataEditorFactory(previous);
}

// The curve object is its own enumerator; Item leaves an enumeration where it was, and the
// offset is subtracted from what goes out and added to what comes in.
TEST(LabelContents, CurveEnumerationItemsAndOffset) {
  ComPtr<LabelBlockHT> ht = Content<LabelBlockHT>(0, 2);
  ComPtr<Spline> curve;
  ASSERT_EQ(ht->NewConductivityCurve(curve.Put()), kv::com::S_OK);
  for (auto [x, y] : {std::pair{1.0, 10.0}, std::pair{2.0, 20.0}, std::pair{3.0, 30.0}}) {
    ComPtr<Point> p;
    CoPoint::Make(x, y, p.Put());
    std::int32_t index = 0;
    curve->Add(p.Get(), &index);
  }
  ComPtr<kv::com::IEnumVARIANT> walk;
  ASSERT_EQ(curve->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put())), kv::com::S_OK);
  Variant items[10];
  std::uint32_t fetched = 0;
  // Asking for more than is left gives S_FALSE, but the three items fetched are valid; the count
  // and not the result tells how many there are.
  EXPECT_EQ(walk->Next(10, items, &fetched), kv::com::S_FALSE);
  EXPECT_EQ(fetched, 3u);
  walk->Reset();
  EXPECT_EQ(walk->Skip(1), kv::com::S_OK);
  ComPtr<Point> any;
  // The enumeration stands before the second knot after Skip(1). Reading the third knot by index
  // must not move it, so the next fetch still gives x = 2.
  curve->get_Item(Variant::FromI4(3), any.Put());
  ASSERT_EQ(walk->Next(1, items, &fetched), kv::com::S_OK);
  ComPtr<Point> second;
  items[0].Dispatch()->QueryInterface(Point::iid, reinterpret_cast<void**>(second.Put()));
  double x = 0, y = 0;
  second->get_X(&x);
  EXPECT_EQ(x, 2) << "Item left the enumeration where it was";
  EXPECT_EQ(walk->Skip(5), kv::com::S_FALSE);

  // Knots removed through another holder of the curve end an enumeration under way.
  walk->Reset();
  ASSERT_EQ(walk->Next(1, items, &fetched), kv::com::S_OK);
  ComPtr<Spline> alias;
  // Asking for a new curve empties the object already given out, so the enumeration that had
  // fetched one knot now walks a curve without knots.
  ASSERT_EQ(ht->NewConductivityCurve(alias.Put()), kv::com::S_OK);
  EXPECT_EQ(alias.Get(), curve.Get()) << "the block answers the curve object it made";
  ComPtr<Spline> clone;
  {
    ComPtr<kv::com::IEnumVARIANT> copy;
    ASSERT_EQ(walk->Clone(copy.Put()), kv::com::S_OK);
    // A clone of the enumerator is a curve object as well, and it copies the knots held at that
    // moment, here none, so its own enumeration ends at once with 0 fetched.
    copy->QueryInterface(Spline::iid, reinterpret_cast<void**>(clone.Put()));
  }
  ASSERT_TRUE(clone);
  ComPtr<kv::com::IEnumVARIANT> cloneWalk;
  clone->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(cloneWalk.Put()));
  EXPECT_EQ(cloneWalk->Next(2, items, &fetched), kv::com::S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The request for a new curve removed the knots, so the same three are added again for the
  // offset checks.
  for (auto [x, y] : {std::pair{1.0, 10.0}, std::pair{2.0, 20.0}, std::pair{3.0, 30.0}}) {
    ComPtr<Point> p;
    CoPoint::Make(x, y, p.Put());
    std::int32_t index = 0;
    curve->Add(p.Get(), &index);
  }

  // With the offset 100 the first knot, stored with y = 10, reads as -90. Set(1, 7) stores 107,
  // which reads as 7 again.
  curve->put_Offset(100);
  ComPtr<Point> first;
  curve->get_Item(Variant::FromI4(1), first.Put());
  first->get_Y(&y);
  EXPECT_EQ(y, 10 - 100);
  ASSERT_EQ(curve->Set(1, 7), kv::com::S_OK);
  curve->get_Item(Variant::FromI4(1), first.Put());
  first->get_Y(&y);
  EXPECT_EQ(y, 7);
  // The index 9 is past the three knots; the code is the same number as Code(10001). An empty
  // variant as the index gets an error of its own, 10000.
  EXPECT_EQ(curve->Set(9, 7), static_cast<HRESULT>(0x80042711u));
  EXPECT_EQ(curve->get_Item(Variant(), first.Put()), Code(10000));
  // The write-back adds the offset back: the stored knot is 107.
  ht->put_ConductivityCurve(curve.Get());
  LabelData label(0, "offset");
  ASSERT_TRUE(WriteLabelContent(0, 2, ht.Get(), label, {}));
  BlockDataHT stored;
  stored.LoadFromLabel(label);
  ASSERT_EQ(stored.conductivityCurve.Count(), 3);
  EXPECT_EQ(stored.conductivityCurve.First()->y, 107.0f);
  std::int32_t at = -1;
  // IndexOf gives the knot at or before x, counted from 1: 2.5 lies between the knots at 2 and 3
  // and gives 2, while 0.5 lies before the first knot and gives S_FALSE.
  EXPECT_EQ(curve->IndexOf(0.5, &at), kv::com::S_FALSE);
  EXPECT_EQ(curve->IndexOf(2.5, &at), kv::com::S_OK);
  EXPECT_EQ(at, 2);
}

}  // namespace
}  // namespace Autoplex
