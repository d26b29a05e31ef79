// The field windows of harmonic and stress results, and the typed window objects of the window
// list, from another process: the test is the client of KelvaneFennic started as the automation
// server. It solves examples in the server, builds contours through the field window objects
// and compares integrals and values along them with the results documents the test opens
// itself on the files the server wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/objects/result_values.h"
#include "automation/results/tests/remote_results_fixture.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/values/safe_array.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/generaldoc/general_document.h"
#include "post/values/contour.h"
#include "post/values/integrals.h"
#include "post/values/stress_integrals.h"
#include "platform/com/core/object.h"
#include "post/acvalues/ac_integrals.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/hsmodel/hs_contour.h"
#include "post/stressdoc/stress_document.h"
#include "solvers/common/testing/solver_fixture.h"

namespace Autoplex {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::VariantBool;
using testing::As;
using testing::Code;

class RemoteFieldWindows : public testing::RemoteResultsFixture {
protected:
  ComPtr<FieldWindow> FirstFieldWindow(IResult* result) {
    ComPtr<kv::com::IDispatch> made;
    EXPECT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
    return As<FieldWindow>(made.Get());
  }
  ComPtr<Point> At(double x, double y) {
    ComPtr<Point> p;
    application_->MakePoint(x, y, p.Put());
    return p;
  }
  /// The values of GetValuesArray for the ids; n the piece count (0: S_FALSE).
  std::vector<double> ValuesArray(Contour* contour, const std::vector<std::int32_t>& ids, std::uint32_t* n,
                                  HRESULT* hr) {
    kv::com::SafeArrayPtr request =
        kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, static_cast<std::uint32_t>(ids.size()));
    std::span<std::int32_t> data = request->Data<std::int32_t>();
    std::copy(ids.begin(), ids.end(), data.begin());
    kv::com::SafeArrayPtr values;
    *hr = contour->GetValuesArray(request.get(), &values);
    *n = 0;
    if (*hr != kv::com::S_OK || !values) return {};
    EXPECT_EQ(values->Dimensions(), 3u);
    *n = values->GetBound(0).count;
    EXPECT_EQ(values->GetBound(2).count, 2u);
    const std::span<double> out = values->Data<double>();
    return {out.begin(), out.end()};
  }
};

double MagnitudeOf(kv::com::IDispatch* object) {
  ComPtr<Quantity> q = As<Quantity>(object);
  double m = -1;
  if (q) q->get_Magnitude(&m);
  return m;
}

// The name of the first label whose blocks are all in use and conducting; its blocks.
std::pair<std::string, std::vector<int>> ConductingLabel(const DavuZaduzEddy::ShowDoc& doc) {
  const kv::post::ResultsMesh& mesh = doc.Model().Mesh();
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    if (!doc.Model().Active(b) || !(doc.BlockMark(b) & DavuZaduzEddy::BlockMarks::kConducting)) continue;
    const std::int32_t label = mesh.blocks[b].label;
    if (label < 0) continue;
    std::vector<int> blocks;
    for (std::size_t k = 0; k < mesh.blocks.size(); ++k)
      if (mesh.blocks[k].label == label && doc.Model().Active(k)) blocks.push_back(static_cast<int>(k));
    return {mesh.labels[static_cast<std::size_t>(label)].name, blocks};
  }
  return {};
}

// A client's integrand of harmonic results: the complex number (x, 1) at every point.
class CoComplexX final : public kv::com::Object<CoComplexX, Integrand> {
public:
  HRESULT Evaluate(kv::com::IDispatch* point, const BString&, Quantity* value) override {
    ComPtr<Point> at = As<Point>(point);
    double x = 0;
    if (!at || !value || at->get_X(&x) != kv::com::S_OK) return kv::com::E_INVALIDARG;
    return value->SetComplex(x, 1);
  }
};

class ComplexX final : public DavuZaduzEddy::IntegrandCallback {
public:
  bool Evaluate(const DavuZaduzEddy::AcPoint& p, const std::string&, DavuZaduzEddy::IntegralValue& value, int& kind,
                std::string&) override {
    value[2] = static_cast<float>(p.x), value[3] = 1;
    kind = DavuZaduzEddy::ValueKind::kComplex;
    return true;
  }
};

TEST_F(RemoteFieldWindows, HarmonicFieldWindowIntegratesAndSamplesAlongItsContour) {
  ComPtr<IResult> result = SolvedResult("skin_effect_wire");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  DavuZaduzEddy::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  const int kind = doc.Kind();

  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  std::int32_t type = 0;
  EXPECT_EQ(window->get_WindowType(&type), kv::com::S_OK);
  EXPECT_EQ(type, 3);
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(9, made.Put()), kv::com::S_OK);
  ASSERT_TRUE(As<FieldWindow>(made.Get()));
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_TRUE(contour);
  std::int32_t branches = -1;
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 0);
  // No contour: nothing to integrate along, every integral offered.
  EXPECT_EQ(result->GetQuantity(5503, nullptr, made.Put()), kv::com::S_FALSE);
  const auto integralCount = [&](kv::com::IDispatch* on) {
    ComPtr<kv::com::IDispatch> list;
    EXPECT_EQ(result->FieldQuantitiesOn(on, list.Put()), kv::com::S_OK);
    ComPtr<FieldQuantities> typed = As<FieldQuantities>(list.Get());
    std::int32_t count = -1;
    if (typed) typed->get_Count(&count);
    return count;
  };
  EXPECT_EQ(integralCount(nullptr), static_cast<std::int32_t>(doc.IntegralQuantities().Items().size()));

  // The wire's blocks picked by label: the contour closes around them and the region
  // integrals are those of the engine over the same blocks.
  const auto [label, blocks] = ConductingLabel(doc);
  ASSERT_FALSE(label.empty());
  VariantBool added = 0;
  ASSERT_EQ(contour->AddBlocksByLabel(BString::FromUtf8(label), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  VariantBool closed = 0;
  contour->get_Closed(&closed);
  EXPECT_EQ(closed, kv::com::VARIANT_TRUE);
  double area = 0;
  for (int b : blocks) area += doc.Model().BlockArea(static_cast<std::size_t>(b));
  ASSERT_EQ(result->GetQuantity(5503, contour.Get(), made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), area, 0.005 * area);
  for (const int n : {18, 21}) {
    if (!doc.IntegralQuantities().FindById(n) || (DavuZaduzEddy::IntegrationFlags(n, kind) & 0x1)) continue;
    SCOPED_TRACE(n);
    const DavuZaduzEddy::IntegralResult expected = DavuZaduzEddy::IntegrateOverBlocks(doc, n, blocks);
    ASSERT_EQ(result->GetQuantity(n, nullptr, made.Put()), kv::com::S_OK);
    ComPtr<Quantity> q = As<Quantity>(made.Get());
    ASSERT_TRUE(q);
    std::int32_t valueType = 0;
    q->get_Type(&valueType);
    EXPECT_EQ(valueType, n == 18 ? QuantityType::kComplex : QuantityType::kOscillated);
    // The magnitude of a complex quantity is its RMS value.
    const double want = n == 18 ? std::hypot(expected.value[2], expected.value[3]) * 0.7071067811865 : 0;
    if (n == 18) {
      EXPECT_NEAR(MagnitudeOf(made.Get()), want, 0.01 * want);
    } else {
      EXPECT_GT(MagnitudeOf(made.Get()), 0);
    }
  }
  // On the closed contour only the integrals that apply are offered.
  const std::int32_t onContour = integralCount(contour.Get());
  EXPECT_GT(onContour, 0);
  EXPECT_LE(onContour, static_cast<std::int32_t>(doc.IntegralQuantities().Items().size()));
  // An item's value over the contour is the result object's integral of its id.
  {
    ComPtr<kv::com::IDispatch> list;
    ASSERT_EQ(result->FieldQuantitiesOn(contour.Get(), list.Put()), kv::com::S_OK);
    ComPtr<FieldQuantities> on = As<FieldQuantities>(list.Get());
    ASSERT_TRUE(on);
    for (std::int32_t i = 1; i <= onContour; ++i) {
      ComPtr<FieldQuantity> item;
      ASSERT_EQ(on->get_Item(kv::com::Variant::FromI4(i), item.Put()), kv::com::S_OK);
      std::int32_t id = 0;
      ASSERT_EQ(item->get_Id(&id), kv::com::S_OK);
      SCOPED_TRACE(id);
      ComPtr<Quantity> fromItem;
      ASSERT_EQ(item->Value(nullptr, contour.Get(), fromItem.Put()), kv::com::S_OK);
      ASSERT_EQ(result->GetQuantity(id, contour.Get(), made.Put()), kv::com::S_OK);
      EXPECT_DOUBLE_EQ(MagnitudeOf(fromItem.Get()), MagnitudeOf(made.Get()));
    }
  }
  ASSERT_EQ(result->GetQuantity(104, nullptr, made.Put()), Code(10020));
  // A client's integrand over the wire and over the whole model, as the engine integrates it.
  {
    CoComplexX* integrand = CoComplexX::MakeUnreferenced();
    ComPtr<Integrand> held;
    ASSERT_EQ(integrand->QueryInterface(Integrand::iid, reinterpret_cast<void**>(held.Put())), kv::com::S_OK);
    const kv::com::Variant client = kv::com::Variant::FromDispatch(held.Get());
    ComplexX local;
    const DavuZaduzEddy::IntegralResult whole = DavuZaduzEddy::IntegrateOverLabel(doc, 302, -1, &local, 2);
    ASSERT_EQ(result->GetValueAll(client, 2, made.Put()), kv::com::S_OK);
    ComPtr<Quantity> q = As<Quantity>(made.Get());
    ASSERT_TRUE(q);
    std::int32_t valueType = 0;
    q->get_Type(&valueType);
    EXPECT_EQ(valueType, QuantityType::kComplex);
    const double want = std::hypot(whole.value[2], whole.value[3]) * 0.7071067811865;
    EXPECT_NEAR(MagnitudeOf(made.Get()), want, 1e-5 * want);
    const kv::com::Variant on = kv::com::Variant::FromDispatch(contour.Get());
    ASSERT_EQ(result->GetValue(client, 2, on, made.Put()), kv::com::S_OK);
    const DavuZaduzEddy::IntegralResult wire = DavuZaduzEddy::IntegrateOverBlocks(doc, 302, blocks, &local, 2);
    const double wireWant = std::hypot(wire.value[2], wire.value[3]) * 0.7071067811865;
    EXPECT_NEAR(MagnitudeOf(made.Get()), wireWant, 0.01 * wireWant);
  }

  // The edges labelled on the outer boundary chained by label: the chain is as long as they are.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Far"), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  double chained = 0, labelled = 0;
  contour->get_Length(&chained);
  {
    const kv::post::hs::ResultsModel& model = doc.Model();
    const kv::post::ResultsMesh& mesh = model.Mesh();
    for (const kv::post::MeshEdge& e : mesh.edges) {
      if (e.label < 0 || mesh.labels[static_cast<std::size_t>(e.label)].name != "Far") continue;
      const double ax = model.VertexX(static_cast<std::size_t>(e.vertex[0])), ay = model.VertexY(static_cast<std::size_t>(e.vertex[0]));
      const double bx = model.VertexX(static_cast<std::size_t>(e.vertex[1])), by = model.VertexY(static_cast<std::size_t>(e.vertex[1]));
      if (e.IsStraight()) {
        labelled += std::hypot(bx - ax, by - ay);
      } else {
        const double cx = e.cx * model.Factor(), cy = e.cy * model.Factor();
        const double turn = std::atan2((ax - cx) * (by - cy) - (ay - cy) * (bx - cx), (ax - cx) * (bx - cx) + (ay - cy) * (by - cy));
        labelled += std::hypot(ax - cx, ay - cy) * std::fabs(turn);
      }
    }
  }
  EXPECT_GT(labelled, 0);
  EXPECT_NEAR(chained, labelled, 1e-4 * labelled);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("none such"), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_FALSE);
  // A line drawn to just beside a vertex of those edges ends on the vertex, so the edges
  // continue it.
  {
    const kv::post::hs::ResultsModel& model = doc.Model();
    const kv::post::ResultsMesh& mesh = model.Mesh();
    std::size_t vertex = mesh.vertices.size();
    for (const kv::post::MeshEdge& e : mesh.edges)
      if (e.label >= 0 && mesh.labels[static_cast<std::size_t>(e.label)].name == "Far")
        vertex = static_cast<std::size_t>(e.vertex[0]);
    ASSERT_LT(vertex, mesh.vertices.size());
    const double vx = model.VertexX(vertex), vy = model.VertexY(vertex);
    float box[4];
    doc.Bounds(box);
    const double size = box[2] - box[0], cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
    contour->AddLineTo(At(cx + 0.1 * size, cy + 0.13 * size).Get(), 0, &added);
    contour->AddLineTo(At(vx + 1e-5 * size, vy - 1e-5 * size).Get(), 0, &added);
    ASSERT_EQ(added, kv::com::VARIANT_TRUE);
    double drawn = 0, continued = 0;
    contour->get_Length(&drawn);
    EXPECT_NEAR(drawn, std::hypot(vx - cx - 0.1 * size, vy - cy - 0.13 * size), 1e-6 * size);
    ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Far"), &added), kv::com::S_OK);
    EXPECT_EQ(added, kv::com::VARIANT_TRUE);
    contour->get_Length(&continued);
    EXPECT_NEAR(continued - drawn, labelled, 1e-4 * labelled);
  }

  // A line across the model through its centre: the pieces follow each other without gaps and
  // the potential at their ends is the document's at the view's component.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 0);
  float b[4];
  doc.Bounds(b);
  const double y = b[1] + 0.37 * (b[3] - b[1]);
  const double x0 = b[0] + 0.02 * (b[2] - b[0]), x1 = b[2] - 0.02 * (b[2] - b[0]);
  ASSERT_EQ(contour->AddLineTo(At(x0, y).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(At(x1, y).Get(), 0, &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  double length = 0;
  contour->get_Length(&length);
  EXPECT_NEAR(length, x1 - x0, 1e-6 * (x1 - x0));
  ComPtr<FieldPicture> picture;
  ASSERT_EQ(window->get_FieldPicture(picture.Put()), kv::com::S_OK);
  ASSERT_TRUE(picture);
  std::int32_t component = -1;
  picture->get_ColorMapComponent(&component);
  const std::int32_t potentialId = HarmonicAutomationIdFromQuantity(0, kind);
  ASSERT_GE(potentialId, 0);
  std::uint32_t n = 0;
  HRESULT hr = 0;
  const std::vector<double> v = ValuesArray(contour.Get(), {1000, 1001, 1002, 99999, potentialId}, &n, &hr);
  ASSERT_EQ(hr, kv::com::S_OK);
  // One piece for every step of the walk through a block in use.
  std::uint32_t steps = 0;
  kv::post::PartGeometry line;
  line.start = {static_cast<float>(x0), static_cast<float>(y)}, line.end = {static_cast<float>(x1), static_cast<float>(y)};
  kv::post::hs::WalkContourPart(doc.Model(), line, [&](const kv::post::hs::ContourStep& s) {
    if (s.block >= 0 && doc.Model().Active(static_cast<std::size_t>(s.block))) ++steps;
  });
  EXPECT_EQ(n, steps);
  ASSERT_GT(n, 2u);
  ASSERT_EQ(v.size(), static_cast<std::size_t>(n) * 4 * 2);
  const auto at = [&](std::uint32_t j, std::uint32_t col, std::uint32_t end) { return v[j + n * (col + 4 * end)]; };
  EXPECT_NEAR(at(0, 2, 0), 0.0, 1e-6 * length);
  EXPECT_NEAR(at(n - 1, 2, 1), length, 1e-5 * length);
  const DavuZaduzEddy::AcEvaluator evaluator(doc);
  const std::int32_t code = DavuZaduzEddy::MakeQuantityCode(0, component, kind);
  for (std::uint32_t j = 0; j < n; ++j) {
    if (j + 1 < n) {
      EXPECT_NEAR(at(j, 2, 1), at(j + 1, 2, 0), 1e-5 * length) << j;
    }
    for (std::uint32_t end = 0; end < 2; ++end) {
      const float px = static_cast<float>(at(j, 0, end)), py = static_cast<float>(at(j, 1, end));
      const kv::post::hs::Location where = doc.Model().Locate(px, py);
      if (where.block < 0) continue;
      const double want = evaluator.LocalValue(code, where.block, doc.PointAt(where, px, py));
      EXPECT_NEAR(at(j, 3, end), want, 1e-4 * (std::fabs(want) + 1e-12)) << j;
    }
  }
  // No accepted id: nothing to give.
  ValuesArray(contour.Get(), {99999}, &n, &hr);
  EXPECT_EQ(hr, kv::com::S_FALSE);
}

TEST_F(RemoteFieldWindows, HarmonicPictureCarriesThePhaseAndComponentIntoTheWindow) {
  ComPtr<IResult> result = SolvedResult("skin_effect_wire");
  ASSERT_TRUE(result);
  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  ComPtr<FieldPicture> picture;
  ASSERT_EQ(window->get_FieldPicture(picture.Put()), kv::com::S_OK);
  ASSERT_TRUE(picture);
  // Put back at once: nothing changes.
  double phase = -1;
  picture->get_Phase(&phase);
  std::int32_t colourMap = -2;
  picture->get_ColorMapQuantity(&colourMap);
  ASSERT_EQ(window->put_FieldPicture(picture.Get()), kv::com::S_OK);
  ComPtr<FieldPicture> again;
  ASSERT_EQ(window->get_FieldPicture(again.Put()), kv::com::S_OK);
  double phaseAgain = -1;
  again->get_Phase(&phaseAgain);
  EXPECT_NEAR(phaseAgain, phase, 1e-9);
  std::int32_t id = -2;
  again->get_ColorMapQuantity(&id);
  EXPECT_EQ(id, colourMap);

  // The picture's own rules.
  EXPECT_EQ(picture->put_IntervalCount(2), Code(34029));
  EXPECT_EQ(picture->put_IntervalCount(7), kv::com::S_OK);
  double limit = 0;
  EXPECT_EQ(picture->get_Limit(2, &limit), Code(10024));
  EXPECT_EQ(picture->put_VectorQuantity(5), kv::com::S_OK);
  EXPECT_EQ(picture->get_VectorQuantity(&id), kv::com::S_OK);
  EXPECT_NE(id, -1);
  VariantBool on = 0;
  picture->get_QuadratureVectorsVisible(&on);
  EXPECT_EQ(on, kv::com::VARIANT_TRUE) << "both arrow layers go on together";
  double step = 0;
  picture->get_VectorGridStep(&step);
  const double wider = 2 * step;
  EXPECT_EQ(picture->put_VectorGridStep(-wider), kv::com::S_OK);
  picture->get_VectorGridStep(&step);
  EXPECT_FLOAT_EQ(step, static_cast<float>(wider));
  EXPECT_EQ(picture->put_ColorMapComponent(2), kv::com::S_OK);
  EXPECT_EQ(picture->put_Phase(90), kv::com::S_OK);
  double lower = 0, upper = 0;
  picture->get_Limit(0, &lower);
  picture->get_Limit(1, &upper);
  EXPECT_EQ(picture->put_Limit(1, upper + 1), kv::com::S_OK);
  EXPECT_EQ(picture->put_Limit(0, 3.402823466e38), kv::com::S_OK);

  // Put back: the window shows the new interval count, component, range and the phase.
  ASSERT_EQ(window->put_FieldPicture(picture.Get()), kv::com::S_OK);
  ASSERT_EQ(window->get_FieldPicture(again.Put()), kv::com::S_OK);
  std::int32_t count = 0, component = -1;
  again->get_IntervalCount(&count);
  again->get_ColorMapComponent(&component);
  again->get_Phase(&phaseAgain);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(component, 2);
  EXPECT_NEAR(phaseAgain, 90, 1e-6);
  double upperAgain = 0;
  again->get_Limit(1, &upperAgain);
  EXPECT_FLOAT_EQ(upperAgain, static_cast<float>(upper + 1));

  // The legend: copied only while it shows.
  ASSERT_EQ(window->put_LegendVisible(kv::com::VARIANT_TRUE), kv::com::S_OK);
  VariantBool shown = 0;
  window->get_LegendVisible(&shown);
  EXPECT_EQ(shown, kv::com::VARIANT_TRUE);
  EXPECT_EQ(window->CopyLegendToClipboard(), kv::com::S_OK);
  ASSERT_EQ(window->put_LegendVisible(kv::com::VARIANT_FALSE), kv::com::S_OK);
  EXPECT_EQ(window->CopyLegendToClipboard(), kv::com::S_FALSE);

  // The picture settings file: a save and a load through the window, a missing file refused.
  const std::string file = (root_ / "work" / "wire-picture").string();
  EXPECT_EQ(window->SaveState(BString::FromUtf8(file)), kv::com::S_OK);
  EXPECT_TRUE(std::filesystem::exists(file + ".kps"));
  EXPECT_EQ(window->LoadState(BString::FromUtf8(file)), kv::com::S_OK);
  EXPECT_EQ(window->LoadState(BString::FromUtf8((root_ / "work" / "none").string())), kv::com::S_FALSE);

  // Closing the window leaves its object disconnected.
  ASSERT_EQ(window->Close(kv::com::VARIANT_TRUE, BString::FromUtf8("")), kv::com::S_OK);
  EXPECT_TRUE(testing::Eventually(
      [&] {
        std::int32_t t = 0;
        return window->get_WindowType(&t) == kv::com::S_OK && window->put_LegendVisible(kv::com::VARIANT_TRUE) != kv::com::S_OK;
      },
      std::chrono::seconds(5)));
}

TEST_F(RemoteFieldWindows, StressFieldWindowSamplesItsContourAndTakesItsPicture) {
  ComPtr<IResult> result = SolvedResult("thick_cylinder");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  DavuZaduzStress::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  std::int32_t type = 0;
  window->get_WindowType(&type);
  EXPECT_EQ(type, 3);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_TRUE(contour);

  // A radial line through the wall: the displacement at the pieces' ends is the document's.
  float b[4];
  doc.Bounds(b);
  std::vector<std::pair<double, double>> inside;
  for (int i = 1; i < 40; ++i) {
    const double x = b[0] + (b[2] - b[0]) * i / 40.0, y = b[1] + (b[3] - b[1]) * i / 40.0;
    int block = -1;
    doc.EvaluateAtPoint(static_cast<float>(x), static_cast<float>(y), &block);
    if (block >= 0) inside.emplace_back(x, y);
  }
  ASSERT_GE(inside.size(), 2u);
  VariantBool added = 0;
  ASSERT_EQ(contour->AddLineTo(At(inside.front().first, inside.front().second).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(At(inside.back().first, inside.back().second).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  std::uint32_t n = 0;
  HRESULT hr = 0;
  const std::int32_t displacement = StressAutomationIdFromQuantity(0);
  const std::vector<double> v = ValuesArray(contour.Get(), {1000, 1001, displacement}, &n, &hr);
  ASSERT_EQ(hr, kv::com::S_OK);
  ASSERT_GT(n, 1u);
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t end = 0; end < 2; ++end) {
      const double x = v[j + n * (0 + 3 * end)], y = v[j + n * (1 + 3 * end)];
      const std::optional<double> want = doc.ValueAt(0, static_cast<float>(x), static_cast<float>(y));
      if (!want) continue;
      EXPECT_NEAR(v[j + n * (2 + 3 * end)], *want, 1e-4 * std::fabs(*want) + 1e-15) << j;
    }
  // Model edges chained by label one after the other: the bore, then the symmetry line that
  // meets it (the second chain continues the first from whichever end it meets).
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Bore"), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  double bore = 0, both = 0;
  contour->get_Length(&bore);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Symmetry x"), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  contour->get_Length(&both);
  std::int32_t branches = 0;
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 1);
  const double a = bore / (std::numbers::pi / 2);
  EXPECT_NEAR(both - bore, b[2] - a, 1e-4 * b[2]);
  // A line drawn to just beside the symmetry line's outer vertex ends on it, so that edge
  // continues the line.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  const double px = 0.4 * b[2], py = 0.7 * b[2];
  ASSERT_EQ(contour->AddLineTo(At(px, py).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(At(b[2] * (1 + 1e-5), 1e-5 * b[2]).Get(), 0, &added), kv::com::S_OK);
  double drawn = 0, continued = 0;
  contour->get_Length(&drawn);
  EXPECT_NEAR(drawn, std::hypot(b[2] - px, py), 1e-6 * b[2]);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Symmetry y"), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  contour->get_Length(&continued);
  EXPECT_NEAR(continued - drawn, b[2] - a, 1e-4 * b[2]);
  // Ends just beside a model edge are taken onto it: the symmetry line, then the outer arc.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  const auto endPoint = [&] {
    ComPtr<Point> end;
    double ex = 0, ey = 0;
    if (contour->get_EndPoint(end.Put()) == kv::com::S_OK && end) end->get_X(&ex), end->get_Y(&ey);
    return std::pair<double, double>{ex, ey};
  };
  ASSERT_EQ(contour->AddLineTo(At(px, py).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(At((a + b[2]) / 2, 1e-5 * b[2]).Get(), 0, &added), kv::com::S_OK);
  EXPECT_EQ(endPoint().second, 0.0);
  EXPECT_NEAR(endPoint().first, (a + b[2]) / 2, 1e-6 * b[2]);
  const double diagonal = b[2] * (1 + 1e-5) * std::numbers::sqrt2 / 2;
  ASSERT_EQ(contour->AddLineTo(At(diagonal, diagonal).Get(), 0, &added), kv::com::S_OK);
  EXPECT_NEAR(std::hypot(endPoint().first, endPoint().second), b[2], 1e-6 * b[2]);
  // Round the whole section by every edge, then cleared by a block removal without point or label.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8(""), &added), kv::com::S_OK);
  VariantBool closed = 0;
  contour->get_Closed(&closed);
  EXPECT_EQ(closed, kv::com::VARIANT_TRUE);
  VariantBool removed = 0;
  ASSERT_EQ(contour->RemoveBlocksByLabel(BString::FromUtf8(""), &removed), kv::com::S_OK);
  EXPECT_EQ(removed, kv::com::VARIANT_TRUE);
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 0);

  // The picture: the colour map's quantity and range reach the window; the stress rules.
  ComPtr<FieldPicture> picture;
  ASSERT_EQ(window->get_FieldPicture(picture.Put()), kv::com::S_OK);
  ASSERT_TRUE(picture);
  double isolineStep = 0;
  picture->get_IsolineStep(&isolineStep);
  EXPECT_EQ(isolineStep, 1.0);
  std::int32_t id = 0;
  EXPECT_EQ(picture->put_SecondaryQuantity(218), kv::com::S_OK);
  picture->get_SecondaryQuantity(&id);
  EXPECT_EQ(id, 218);
  EXPECT_EQ(picture->put_SecondaryQuantity(207), kv::com::S_OK);
  picture->get_SecondaryQuantity(&id);
  EXPECT_EQ(id, 206);
  const std::int32_t wanted = StressAutomationIdFromQuantity(0);
  ASSERT_EQ(picture->put_ColorMapQuantity(wanted), kv::com::S_OK);
  ASSERT_EQ(picture->put_Limit(0, -1.0), kv::com::S_OK);
  ASSERT_EQ(picture->put_Limit(1, 2.0), kv::com::S_OK);
  ASSERT_EQ(picture->put_IntervalCount(5), kv::com::S_OK);
  ASSERT_EQ(window->put_FieldPicture(picture.Get()), kv::com::S_OK);
  ComPtr<FieldPicture> again;
  ASSERT_EQ(window->get_FieldPicture(again.Put()), kv::com::S_OK);
  again->get_ColorMapQuantity(&id);
  EXPECT_EQ(id, wanted);
  double lower = 0, upper = 0;
  again->get_Limit(0, &lower);
  again->get_Limit(1, &upper);
  EXPECT_EQ(lower, -1.0);
  EXPECT_EQ(upper, 2.0);
  std::int32_t count = 0;
  again->get_IntervalCount(&count);
  EXPECT_EQ(count, 5);
  // The colour map off: the window's legend closes with it.
  ASSERT_EQ(window->put_LegendVisible(kv::com::VARIANT_TRUE), kv::com::S_OK);
  EXPECT_EQ(window->CopyLegendToClipboard(), kv::com::S_OK);
  ASSERT_EQ(again->put_ColorMapQuantity(-1), kv::com::S_OK);
  ASSERT_EQ(window->put_FieldPicture(again.Get()), kv::com::S_OK);
  VariantBool shown = -1;
  window->get_LegendVisible(&shown);
  EXPECT_EQ(shown, kv::com::VARIANT_FALSE);

  // The picture settings file: the colour map and the contour saved, changed, and loaded back;
  // a missing or damaged file changes nothing.
  ASSERT_EQ(again->put_ColorMapQuantity(wanted), kv::com::S_OK);
  ASSERT_EQ(window->put_FieldPicture(again.Get()), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Bore"), &added), kv::com::S_OK);
  const std::string file = (root_ / "work" / "cylinder-picture").string();
  ASSERT_EQ(window->SaveState(BString::FromUtf8(file)), kv::com::S_OK);
  ASSERT_TRUE(std::filesystem::exists(file + ".kps"));
  ASSERT_EQ(again->put_Limit(0, -7.0), kv::com::S_OK);
  ASSERT_EQ(again->put_IntervalCount(9), kv::com::S_OK);
  ASSERT_EQ(window->put_FieldPicture(again.Get()), kv::com::S_OK);
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  const auto limitAndCount = [&] {
    ComPtr<FieldPicture> now;
    EXPECT_EQ(window->get_FieldPicture(now.Put()), kv::com::S_OK);
    double limit = 0;
    std::int32_t intervals = 0;
    if (now) now->get_Limit(0, &limit), now->get_IntervalCount(&intervals);
    return std::pair<double, std::int32_t>{limit, intervals};
  };
  EXPECT_EQ(window->LoadState(BString::FromUtf8((root_ / "work" / "none").string())), kv::com::S_FALSE);
  {
    std::ofstream damaged(root_ / "work" / "damaged.kps", std::ios::binary);
    damaged << "ES 321 not a picture";
  }
  EXPECT_EQ(window->LoadState(BString::FromUtf8((root_ / "work" / "damaged").string())), kv::com::S_FALSE);
  EXPECT_EQ(limitAndCount(), (std::pair<double, std::int32_t>{-7.0, 9}));
  ASSERT_EQ(result->LoadState(BString::FromUtf8(file)), kv::com::S_OK);
  EXPECT_EQ(limitAndCount(), (std::pair<double, std::int32_t>{-1.0, 5}));
  double length = 0;
  contour->get_Length(&length);
  EXPECT_NEAR(length, bore, 1e-5 * bore);
  ComPtr<FieldPicture> loaded;
  ASSERT_EQ(window->get_FieldPicture(loaded.Put()), kv::com::S_OK);
  loaded->get_ColorMapQuantity(&id);
  EXPECT_EQ(id, wanted);
}

// A client's integrand of stress results: the point's x as a scalar; the labels it was given.
class CoStressX final : public kv::com::Object<CoStressX, Integrand> {
public:
  std::vector<std::string> labels;
  HRESULT Evaluate(kv::com::IDispatch* point, const BString& label, Quantity* value) override {
    if (labels.empty() || labels.back() != label.ToUtf8()) labels.push_back(label.ToUtf8());
    ComPtr<FieldPointSA> field = As<FieldPointSA>(point);
    ComPtr<Point> at = As<Point>(point);
    double x = 0;
    if (!field || !at || !value || at->get_X(&x) != kv::com::S_OK) return kv::com::E_INVALIDARG;
    return value->SetScalar(x);
  }
};

class StressX final : public kv::post::values::IStressIntegrand {
public:
  bool Evaluate(const DavuZaduzStress::ShowDoc&, int, const DavuZaduzStress::ElementPoint& at,
                kv::post::values::IntegrandValue& out, std::string&) override {
    out.type = 1;
    out.v[0] = at.x;
    return true;
  }
};

// The thick cylinder's quarter section (bore radius a, outer radius b, bore pressure p): the
// hoop force across the symmetry line is p a per unit depth (Lame), the section's area
// pi (b^2 - a^2) / 4.
TEST_F(RemoteFieldWindows, StressIntegralsAlongAndInsideTheContourAgainstTheThickCylinder) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("thick_cylinder");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  DavuZaduzStress::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  const double u = doc.Model().Factor(), depth = doc.Props().zLength;  // document units per metre
  float bounds[4];
  doc.Bounds(bounds);
  const double b = bounds[2] / u;
  double p = 0;
  for (const DavuZaduzStress::StressEdgeRecord& e : doc.EdgeRecords())
    if (e.name == "Bore") p = e.pressure.GetValue(0, 0, 0, 0);
  ASSERT_GT(p, 0);
  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> made;
  // An empty contour integrates to nothing; without a contour object no view has a contour.
  ASSERT_EQ(result->GetQuantity(5200, contour.Get(), made.Put()), kv::com::S_OK);
  EXPECT_EQ(MagnitudeOf(made.Get()), 0.0);
  EXPECT_EQ(result->GetQuantity(5503, nullptr, made.Put()), kv::com::S_FALSE);
  EXPECT_FALSE(made);
  VariantBool added = 0;
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Bore"), &added), kv::com::S_OK);
  double bore = 0;
  contour->get_Length(&bore);
  const double a = bore / (std::numbers::pi / 2) / u;
  // An id that names no integral of stress results.
  EXPECT_EQ(result->GetQuantity(5999, contour.Get(), made.Put()), Code(10021));
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Symmetry y"), &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  // Along the symmetry line: its length, and the hoop force by the force's id and by the
  // public id 18 (22 in stress results).
  ASSERT_EQ(result->GetQuantity(5500, contour.Get(), made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), (b - a) * u, 1e-5 * b * u);
  ASSERT_EQ(result->GetQuantity(5200, contour.Get(), made.Put()), kv::com::S_OK);
  ComPtr<Quantity> force = As<Quantity>(made.Get());
  ASSERT_TRUE(force);
  std::int32_t type = 0;
  force->get_Type(&type);
  EXPECT_EQ(type, QuantityType::kVector);
  const double hoop = MagnitudeOf(made.Get());
  EXPECT_NEAR(hoop, p * a * depth, 5e-3 * p * a * depth);  // linear elements, 4 mm spacing
  ASSERT_EQ(result->GetQuantity(18, nullptr, made.Put()), kv::com::S_OK);
  EXPECT_DOUBLE_EQ(MagnitudeOf(made.Get()), hoop);
  // The field quantity items over the contour give the same values.
  {
    ComPtr<kv::com::IDispatch> list;
    ASSERT_EQ(result->FieldQuantitiesOn(contour.Get(), list.Put()), kv::com::S_OK);
    ComPtr<FieldQuantities> on = As<FieldQuantities>(list.Get());
    ASSERT_TRUE(on);
    std::int32_t count = 0;
    on->get_Count(&count);
    int valued = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
      ComPtr<FieldQuantity> item;
      ASSERT_EQ(on->get_Item(kv::com::Variant::FromI4(i), item.Put()), kv::com::S_OK);
      std::int32_t id = 0;
      ASSERT_EQ(item->get_Id(&id), kv::com::S_OK);
      SCOPED_TRACE(id);
      ComPtr<Quantity> fromItem;
      ASSERT_EQ(item->Value(nullptr, contour.Get(), fromItem.Put()), kv::com::S_OK);
      ASSERT_TRUE(fromItem);
      ASSERT_EQ(result->GetQuantity(id, contour.Get(), made.Put()), kv::com::S_OK);
      EXPECT_DOUBLE_EQ(MagnitudeOf(fromItem.Get()), MagnitudeOf(made.Get()));
      if (id == 5200) {
        EXPECT_DOUBLE_EQ(MagnitudeOf(fromItem.Get()), hoop);
      }
      ++valued;
    }
    EXPECT_GT(valued, 1);
  }
  // Over the whole model: the section's area and volume; a contour quantity has no value there.
  const double area = std::numbers::pi * (b * b - a * a) / 4;
  ASSERT_EQ(result->GetQuantityAll(5503, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), area * u * u, 2e-3 * area * u * u);
  ASSERT_EQ(result->GetQuantityAll(5502, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), area * depth * u * u * u, 2e-3 * area * depth * u * u * u);
  EXPECT_EQ(result->GetQuantityAll(5200, made.Put()), kv::com::S_FALSE);
  EXPECT_FALSE(made);
  EXPECT_EQ(result->GetQuantityAll(30, made.Put()), Code(10021));
  EXPECT_EQ(result->GetQuantity(104, contour.Get(), made.Put()), Code(10020));
  // An open line encloses no area.
  ASSERT_EQ(result->GetQuantity(5503, contour.Get(), made.Put()), kv::com::S_OK);
  EXPECT_EQ(MagnitudeOf(made.Get()), 0.0);
  // The section picked by its label: the same blocks as the whole model.
  ASSERT_EQ(result->GetQuantityAll(5503, made.Put()), kv::com::S_OK);
  const double section = MagnitudeOf(made.Get());
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddBlocksByLabel(BString::FromUtf8("Steel"), &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  ASSERT_EQ(result->GetQuantity(5503, contour.Get(), made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), section, 1e-9 * section);
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Symmetry y"), &added), kv::com::S_OK);

  // A client's integrand: x over the section (its first moment (b^3 - a^3) / 3), and along the
  // symmetry line ((b^2 - a^2) / 2), each against the engine with the same integrand here.
  CoStressX* integrand = CoStressX::MakeUnreferenced();
  ComPtr<Integrand> held;
  ASSERT_EQ(integrand->QueryInterface(Integrand::iid, reinterpret_cast<void**>(held.Put())), kv::com::S_OK);
  const kv::com::Variant client = kv::com::Variant::FromDispatch(held.Get());
  StressX local;
  values::IntegralResult whole;
  values::IntegrateStressOverAllBlocks(doc, 302, whole, &local, 2);
  ASSERT_EQ(result->GetValueAll(client, 2, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), whole[0], 1e-6 * std::fabs(whole[0]));
  EXPECT_NEAR(MagnitudeOf(made.Get()), (b * b * b - a * a * a) / 3 * u, 2e-3 * b * b * b * u);
  EXPECT_EQ(integrand->labels, std::vector<std::string>{"Steel"});
  const kv::com::Variant on = kv::com::Variant::FromDispatch(contour.Get());
  ASSERT_EQ(result->GetValue(client, 1, on, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), (b * b - a * a) / 2 * u, 1e-5 * b * b * u);
  // Kind 3, the flux of a scalar through the line, is the same integral times the depth.
  ASSERT_EQ(result->GetValue(client, 3, on, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), (b * b - a * a) / 2 * u * depth, 1e-5 * b * b * u * depth);
  EXPECT_EQ(result->GetValueAll(client, 1, made.Put()), kv::com::E_INVALIDARG);
}

TEST_F(RemoteFieldWindows, TheWindowListHandsOutTheTypedWindowObjects) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  ComPtr<FieldWindow> field = FirstFieldWindow(result.Get());
  ASSERT_TRUE(field);
  BString fieldCaption;
  ASSERT_EQ(field->get_Caption(&fieldCaption), kv::com::S_OK);
  // A contour of one branch, so that the XY plot and the table open along it.
  ComPtr<Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), kv::com::S_OK);
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  VariantBool added = 0;
  contour->AddLineTo(At((a + 0.1 * (b - a)) / unit, 0.001 / unit).Get(), 0, &added);
  contour->AddLineTo(At((a + 0.9 * (b - a)) / unit, 0.001 / unit).Get(), 0, &added);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  ComPtr<kv::com::IDispatch> plot, table;
  ASSERT_EQ(result->XYPlotWindow(nullptr, plot.Put()), kv::com::S_OK);
  // The active window is the plot just opened, as its typed object.
  ComPtr<Window> active;
  ASSERT_EQ(application_->get_ActiveWindow(active.Put()), kv::com::S_OK);
  ASSERT_TRUE(active);
  std::int32_t activeType = 0;
  ASSERT_EQ(active->get_WindowType(&activeType), kv::com::S_OK);
  EXPECT_EQ(activeType, 4);
  ComPtr<XYPlotWindow> activePlot = As<XYPlotWindow>(active.Get());
  ASSERT_TRUE(activePlot);
  ComPtr<PlotPicture> plotPicture;
  EXPECT_EQ(activePlot->get_PlotPicture(plotPicture.Put()), kv::com::S_OK);
  ASSERT_EQ(result->TableWindow(nullptr, table.Put()), kv::com::S_OK);

  ComPtr<Windows> windows;
  ASSERT_EQ(application_->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  windows->get_Count(&count);
  int fields = 0, plots = 0, tables = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Window> window;
    ASSERT_EQ(windows->get_Item(kv::com::Variant::FromI4(i), window.Put()), kv::com::S_OK);
    std::int32_t type = 0;
    ASSERT_EQ(window->get_WindowType(&type), kv::com::S_OK);
    SCOPED_TRACE(type);
    if (type == 3) {
      ComPtr<FieldWindow> typed = As<FieldWindow>(window.Get());
      ASSERT_TRUE(typed);
      ComPtr<Contour> its;
      ASSERT_EQ(typed->get_Contour(its.Put()), kv::com::S_OK);
      std::int32_t branches = 0;
      its->get_BranchCount(&branches);
      EXPECT_EQ(branches, 1);
      ++fields;
    } else if (type == 4) {
      EXPECT_TRUE(As<XYPlotWindow>(window.Get()));
      ++plots;
    } else if (type == 5) {
      ComPtr<TableWindow> typed = As<TableWindow>(window.Get());
      ASSERT_TRUE(typed);
      ComPtr<Rows> rows;
      EXPECT_EQ(typed->get_Rows(rows.Put()), kv::com::S_OK);
      ++tables;
    } else {
      EXPECT_FALSE(As<FieldWindow>(window.Get()));
    }
  }
  EXPECT_EQ(fields, 1);
  EXPECT_EQ(plots, 1);
  EXPECT_EQ(tables, 1);
}


// A harmonic contour drawn by the client: its XY plot and table open along it, the plot is the
// active window, and the window list hands out all three windows as their typed objects.
TEST_F(RemoteFieldWindows, HarmonicXYPlotAndTableOpenAlongAClientsContour) {
  ComPtr<IResult> result = SolvedResult("skin_effect_wire");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  DavuZaduzEddy::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> plot, table;
  // No contour yet: neither window opens.
  EXPECT_EQ(result->XYPlotWindow(contour.Get(), plot.Put()), Code(10022));
  EXPECT_EQ(result->TableWindow(contour.Get(), table.Put()), Code(10023));
  float b[4];
  doc.Bounds(b);
  const double y = b[1] + 0.37 * (b[3] - b[1]);
  const double x0 = b[0] + 0.1 * (b[2] - b[0]), x1 = b[2] - 0.1 * (b[2] - b[0]);
  VariantBool added = 0;
  ASSERT_EQ(contour->AddLineTo(At(x0, y).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(At(x1, y).Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);

  ASSERT_EQ(result->XYPlotWindow(contour.Get(), plot.Put()), kv::com::S_OK);
  ComPtr<XYPlotWindow> typedPlot = As<XYPlotWindow>(plot.Get());
  ASSERT_TRUE(typedPlot);
  std::int32_t type = 0;
  typedPlot->get_WindowType(&type);
  EXPECT_EQ(type, 4);
  ComPtr<Contour> along;
  ASSERT_EQ(typedPlot->get_Contour(along.Put()), kv::com::S_OK);
  double length = 0;
  along->get_Length(&length);
  EXPECT_NEAR(length, x1 - x0, 1e-6 * (x1 - x0));
  // The plot just opened is the active window, and its picture names the plotted quantity.
  ComPtr<Window> active;
  ASSERT_EQ(application_->get_ActiveWindow(active.Put()), kv::com::S_OK);
  ComPtr<XYPlotWindow> activePlot = As<XYPlotWindow>(active.Get());
  ASSERT_TRUE(activePlot);
  ComPtr<PlotPicture> picture;
  ASSERT_EQ(activePlot->get_PlotPicture(picture.Put()), kv::com::S_OK);
  std::int32_t plotted = -1;
  EXPECT_EQ(picture->get_Quantity(&plotted), kv::com::S_OK);
  EXPECT_GE(plotted, 0);

  ASSERT_EQ(result->TableWindow(contour.Get(), table.Put()), kv::com::S_OK);
  ComPtr<TableWindow> typedTable = As<TableWindow>(table.Get());
  ASSERT_TRUE(typedTable);
  ComPtr<Rows> rows;
  ASSERT_EQ(typedTable->get_Rows(rows.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  rows->get_Count(&count);
  ASSERT_GT(count, 1);
  // Every row lies on the line, with the wire's field point there.
  for (std::int32_t i = 1; i <= count; i += count - 1) {
    ComPtr<TableRow> row;
    ASSERT_EQ(rows->get_Item(kv::com::Variant::FromI4(i), row.Put()), kv::com::S_OK);
    ComPtr<Point> at;
    ASSERT_EQ(row->get_Point(at.Put()), kv::com::S_OK);
    double px = 0, py = 0;
    at->get_X(&px);
    at->get_Y(&py);
    EXPECT_NEAR(py, y, 1e-5 * (b[3] - b[1]));
    EXPECT_GE(px, x0 - 1e-5 * (x1 - x0));
    EXPECT_LE(px, x1 + 1e-5 * (x1 - x0));
    ComPtr<kv::com::IDispatch> fieldPoint;
    ASSERT_EQ(row->get_FieldPoint(fieldPoint.Put()), kv::com::S_OK);
    EXPECT_TRUE(As<FieldPointHE>(fieldPoint.Get()));
  }

  ComPtr<Windows> windows;
  ASSERT_EQ(application_->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t listed = 0;
  windows->get_Count(&listed);
  int fields = 0, plots = 0, tables = 0;
  for (std::int32_t i = 1; i <= listed; ++i) {
    ComPtr<Window> item;
    ASSERT_EQ(windows->get_Item(kv::com::Variant::FromI4(i), item.Put()), kv::com::S_OK);
    std::int32_t kind = 0;
    ASSERT_EQ(item->get_WindowType(&kind), kv::com::S_OK);
    SCOPED_TRACE(kind);
    if (kind == 3) {
      EXPECT_TRUE(As<FieldWindow>(item.Get()));
      ++fields;
    } else if (kind == 4) {
      ComPtr<XYPlotWindow> listedPlot = As<XYPlotWindow>(item.Get());
      ASSERT_TRUE(listedPlot);
      ComPtr<PlotPicture> its;
      EXPECT_EQ(listedPlot->get_PlotPicture(its.Put()), kv::com::S_OK);
      ++plots;
    } else if (kind == 5) {
      ComPtr<TableWindow> listedTable = As<TableWindow>(item.Get());
      ASSERT_TRUE(listedTable);
      ComPtr<Rows> its;
      ASSERT_EQ(listedTable->get_Rows(its.Put()), kv::com::S_OK);
      std::int32_t n = 0;
      its->get_Count(&n);
      EXPECT_EQ(n, count);
      ++tables;
    }
  }
  EXPECT_EQ(fields, 1);
  EXPECT_EQ(plots, 1);
  EXPECT_EQ(tables, 1);
  // The table opened last is now the active window.
  ASSERT_EQ(application_->get_ActiveWindow(active.Put()), kv::com::S_OK);
  EXPECT_TRUE(As<TableWindow>(active.Get()));
  // Closed, the plot's objects are disconnected.
  ASSERT_EQ(typedPlot->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  ComPtr<PlotPicture> gone;
  EXPECT_EQ(activePlot->get_PlotPicture(gone.Put()), kv::com::RPC_E_DISCONNECTED);
}

// The thick cylinder's stress results along the radial symmetry line: the XY plot and the
// table open from the stress field window's contour, join the window list, and the table's
// rows carry the radial and hoop stresses of Lame's solution.
TEST_F(RemoteFieldWindows, StressXYPlotAndTableAlongARadialLineAgainstLame) {
  ComPtr<IResult> result = SolvedResult("thick_cylinder");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  DavuZaduzStress::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  double p = 0;
  for (const DavuZaduzStress::StressEdgeRecord& e : doc.EdgeRecords())
    if (e.name == "Bore") p = e.pressure.GetValue(0, 0, 0, 0);
  ASSERT_GT(p, 0);
  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> plot, table;
  EXPECT_EQ(result->XYPlotWindow(contour.Get(), plot.Put()), Code(10022));
  EXPECT_EQ(result->TableWindow(contour.Get(), table.Put()), Code(10023));
  VariantBool added = 0;
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Bore"), &added), kv::com::S_OK);
  double bore = 0;
  contour->get_Length(&bore);
  const double a = bore / (std::numbers::pi / 2);  // document units
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Symmetry y"), &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  double wall = 0;
  contour->get_Length(&wall);
  const double b = a + wall;

  ASSERT_EQ(result->XYPlotWindow(contour.Get(), plot.Put()), kv::com::S_OK);
  ComPtr<XYPlotWindow> typedPlot = As<XYPlotWindow>(plot.Get());
  ASSERT_TRUE(typedPlot);
  ComPtr<Contour> along;
  ASSERT_EQ(typedPlot->get_Contour(along.Put()), kv::com::S_OK);
  double length = 0;
  along->get_Length(&length);
  EXPECT_NEAR(length, wall, 1e-6 * wall);
  ComPtr<PlotPicture> picture;
  ASSERT_EQ(typedPlot->get_PlotPicture(picture.Put()), kv::com::S_OK);
  ComPtr<Window> active;
  ASSERT_EQ(application_->get_ActiveWindow(active.Put()), kv::com::S_OK);
  EXPECT_TRUE(As<XYPlotWindow>(active.Get()));

  ASSERT_EQ(result->TableWindow(contour.Get(), table.Put()), kv::com::S_OK);
  ComPtr<TableWindow> typedTable = As<TableWindow>(table.Get());
  ASSERT_TRUE(typedTable);
  ComPtr<Rows> rows;
  ASSERT_EQ(typedTable->get_Rows(rows.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  rows->get_Count(&count);
  ASSERT_GT(count, 4);
  // Lame: sigma_r = A (1 - b^2 / r^2), sigma_theta = A (1 + b^2 / r^2), A = p a^2 / (b^2 - a^2).
  const double A = p * a * a / (b * b - a * a), h = 0.004 * doc.Model().Factor();
  double xStart = 0, yStart = 0;  // the outer end of the line
  int compared = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    SCOPED_TRACE(i);
    ComPtr<TableRow> row;
    ASSERT_EQ(rows->get_Item(kv::com::Variant::FromI4(i), row.Put()), kv::com::S_OK);
    ComPtr<Point> at;
    ASSERT_EQ(row->get_Point(at.Put()), kv::com::S_OK);
    double x = 0, y = 0, distance = 0;
    at->get_X(&x);
    at->get_Y(&y);
    row->get_Distance(&distance);
    const double r = std::hypot(x, y);
    EXPECT_NEAR(r, a + distance, 1e-4 * b);
    if (i == count) xStart = x, yStart = y;
    ComPtr<kv::com::IDispatch> fieldPoint;
    ASSERT_EQ(row->get_FieldPoint(fieldPoint.Put()), kv::com::S_OK);
    ComPtr<FieldPointSA> field = As<FieldPointSA>(fieldPoint.Get());
    ASSERT_TRUE(field);
    ComPtr<HMatrix> stress;
    ASSERT_EQ(field->get_Stress(stress.Put()), kv::com::S_OK);
    double sxx = 0, syy = 0, sxy = 0;
    stress->get_XX(&sxx);
    stress->get_YY(&syy);
    stress->get_XY(&sxy);
    const double c = x / r, s = y / r;
    const double radial = sxx * c * c + 2 * sxy * c * s + syy * s * s;
    const double hoop = sxx * s * s - 2 * sxy * c * s + syy * c * c;
    // Linear elements of about 4 mm: the element's constant stress is off by up to the
    // change of Lame's stresses over an element (slope 2 A b^2 / r^3) and a little more.
    const double tolerance = 0.02 * p + h * 2 * A * b * b / (r * r * r);
    EXPECT_NEAR(radial, A * (1 - b * b / (r * r)), tolerance);
    EXPECT_NEAR(hoop, A * (1 + b * b / (r * r)), tolerance);
    ++compared;
  }
  EXPECT_EQ(compared, count);

  // The window list holds both as their typed objects; the stress field window stays the first.
  ComPtr<Windows> windows;
  ASSERT_EQ(application_->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t listed = 0;
  windows->get_Count(&listed);
  int plots = 0, tables = 0;
  for (std::int32_t i = 1; i <= listed; ++i) {
    ComPtr<Window> item;
    ASSERT_EQ(windows->get_Item(kv::com::Variant::FromI4(i), item.Put()), kv::com::S_OK);
    if (As<XYPlotWindow>(item.Get())) ++plots;
    if (ComPtr<TableWindow> listedTable = As<TableWindow>(item.Get())) {
      ComPtr<Rows> its;
      ASSERT_EQ(listedTable->get_Rows(its.Put()), kv::com::S_OK);
      std::int32_t n = 0;
      its->get_Count(&n);
      EXPECT_EQ(n, count);
      ++tables;
    }
  }
  EXPECT_EQ(plots, 1);
  EXPECT_EQ(tables, 1);
  ComPtr<FieldWindow> first = FirstFieldWindow(result.Get());
  ASSERT_TRUE(first);
  ComPtr<Contour> still;
  ASSERT_EQ(first->get_Contour(still.Put()), kv::com::S_OK);
  still->get_Length(&length);
  EXPECT_NEAR(length, wall, 1e-6 * wall);
  // Opened again, the plot is the same window.
  ComPtr<kv::com::IDispatch> again;
  ASSERT_EQ(result->XYPlotWindow(contour.Get(), again.Put()), kv::com::S_OK);
  windows.Reset();
  ASSERT_EQ(application_->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t relisted = 0;
  windows->get_Count(&relisted);
  EXPECT_EQ(relisted, listed);

  // The table follows the stress window's contour: with the bore added as a second branch, its
  // rows lie on the radial line or at radius a, some away from the line.
  const double angle = std::atan2(yStart, xStart);
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("Bore"), &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  rows.Reset();
  ASSERT_EQ(typedTable->get_Rows(rows.Put()), kv::com::S_OK);
  ASSERT_EQ(rows->get_Count(&count), kv::com::S_OK);
  int onBore = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<TableRow> row;
    ASSERT_EQ(rows->get_Item(kv::com::Variant::FromI4(i), row.Put()), kv::com::S_OK) << i << " of " << count;
    ComPtr<Point> at;
    ASSERT_EQ(row->get_Point(at.Put()), kv::com::S_OK);
    double x = 0, y = 0;
    at->get_X(&x);
    at->get_Y(&y);
    // Rows between the bore's mesh nodes may lie on the chord: its sag h^2 / (8 a) at most.
    const bool online = std::fabs(std::atan2(y, x) - angle) < 1e-4,
               bored = std::fabs(std::hypot(x, y) - a) < h * h / (8 * a) + 1e-4 * b;
    EXPECT_TRUE(online || bored) << i << ": " << x << ", " << y;
    if (bored && std::fabs(std::atan2(y, x) - angle) > 0.1) ++onBore;
  }
  EXPECT_GE(onBore, 2);
}

// A client's integrand: x times the potential of the field point it is given, or a failure.
class CoXPotential final : public kv::com::Object<CoXPotential, Integrand> {
public:
  bool fail = false;
  int calls = 0;
  std::vector<std::string> labels;
  HRESULT Evaluate(kv::com::IDispatch* point, const BString& label, Quantity* value) override {
    ++calls;
    if (fail) return kv::com::E_FAIL;
    if (labels.empty() || labels.back() != label.ToUtf8()) labels.push_back(label.ToUtf8());
    ComPtr<FieldPoint> field = As<FieldPoint>(point);
    ComPtr<Point> at = As<Point>(point);
    if (!field || !at || !value) return kv::com::E_INVALIDARG;
    double x = 0, potential = 0;
    at->get_X(&x);
    field->get_Potential(&potential);
    return value->SetScalar(x * potential);
  }
};

// The same integrand in this process.
class XPotential final : public kv::post::values::IUserIntegrand {
public:
  bool Evaluate(const kv::post::ResultsDocument& doc, const kv::post::values::IntegrandPoint& at,
                kv::post::values::IntegrandValue& out, std::string&) override {
    const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    out.type = 1;
    out.v[0] = x * doc.ValueAt(0, x, y).value_or(0.0);
    return true;
  }
};

TEST_F(RemoteFieldWindows, AClientsIntegrandIsCalledAtEveryIntegrationPoint) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  CoXPotential* integrand = CoXPotential::MakeUnreferenced();
  ComPtr<Integrand> held;
  ASSERT_EQ(integrand->QueryInterface(Integrand::iid, reinterpret_cast<void**>(held.Put())), kv::com::S_OK);
  const kv::com::Variant client = kv::com::Variant::FromDispatch(held.Get());
  const kv::com::Variant none;
  ComPtr<kv::com::IDispatch> made;

  // Over the whole model, against the same integrand in this process.
  ASSERT_EQ(result->GetValueAll(client, 2, made.Put()), kv::com::S_OK);
  EXPECT_GT(integrand->calls, 0);
  EXPECT_FALSE(integrand->labels.empty());
  values::IntegralResult expected;
  XPotential local;
  values::IntegrateOverAllBlocks(doc, 302, expected, &local, 2);
  ComPtr<Quantity> q = As<Quantity>(made.Get());
  ASSERT_TRUE(q);
  std::int32_t type = 0;
  q->get_Type(&type);
  EXPECT_EQ(type, QuantityType::kScalar);
  double value = 0;
  q->get_Magnitude(&value);
  EXPECT_NEAR(value, expected[0], 1e-5 * std::fabs(expected[0]));
  EXPECT_EQ(result->GetValueAll(client, 1, made.Put()), kv::com::E_INVALIDARG);

  // Along a line drawn through the field window: the contour kinds need it.
  EXPECT_EQ(result->GetValue(client, 1, none, made.Put()), kv::com::S_FALSE);
  ComPtr<FieldWindow> window = FirstFieldWindow(result.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float x0 = static_cast<float>((a + 0.1 * (b - a)) / unit), x1 = static_cast<float>((a + 0.8 * (b - a)) / unit);
  const float y0 = static_cast<float>(0.3 * a / unit);
  VariantBool added = 0;
  contour->AddLineTo(At(x0, y0).Get(), 0, &added);
  contour->AddLineTo(At(x1, y0).Get(), 0, &added);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  values::Contour line;
  values::Branch& branch = line.AddBranch();
  line.AddPart(branch, {x0, y0}, {}, {x1, y0}, {}, 0);
  line.Recalc();
  values::IntegralResult along;
  values::EvaluateContourIntegral(doc, 301, line, along, &local, 1);
  const kv::com::Variant on = kv::com::Variant::FromDispatch(contour.Get());
  ASSERT_EQ(result->GetValue(client, 1, on, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), along[0], 1e-5 * std::fabs(along[0]));
  ASSERT_EQ(result->GetValue(client, 1, none, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), along[0], 1e-5 * std::fabs(along[0]));
  // An open line encloses nothing.
  ASSERT_EQ(result->GetValue(client, 2, on, made.Put()), kv::com::S_OK);
  EXPECT_EQ(MagnitudeOf(made.Get()), 0.0);
  // Kinds outside 1 to 4 do nothing.
  EXPECT_EQ(result->GetValue(client, 5, on, made.Put()), kv::com::S_OK);
  EXPECT_FALSE(made);

  // A failing integrand ends the integral with an error, and the server goes on.
  integrand->fail = true;
  const HRESULT failed = result->GetValueAll(client, 2, made.Put());
  EXPECT_TRUE(kv::com::Failed(failed));
  EXPECT_FALSE(made);
  integrand->fail = false;
  ASSERT_EQ(result->GetValueAll(client, 2, made.Put()), kv::com::S_OK);
  EXPECT_NEAR(MagnitudeOf(made.Get()), expected[0], 1e-5 * std::fabs(expected[0]));
}

}  // namespace
}  // namespace Autoplex
