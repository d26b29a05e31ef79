// The results objects from another process: this test is the client of KelvaneFennic started
// as an automation server. It solves examples of the three postprocessors in the server, reads
// field points and integrals through the result object, and compares them with the results
// documents the test opens itself on the files the server wrote.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <numbers>
#include <complex>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/objects/result_thunk.h"
#include "automation/results/results_side.h"
#include "automation/results/tests/remote_results_fixture.h"
#include "automation/server/automation_server.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/generaldoc/general_document.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/export_files.h"
#include "post/values/integrals.h"
#include "post/values/picture_settings.h"
#include "solvers/common/testing/solver_fixture.h"
#include "testing/bytes.h"
#include "automation/objects/result_values.h"

namespace Autoplex {
namespace {

namespace fs = std::filesystem;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::VariantBool;

using testing::As;
using testing::Code;
using testing::Eventually;

// Each test in this suite gets its own fixture object, so each one starts its own sandbox and
// server and shares no contour, time layer or window with another test. Tests can therefore run
// alone or in any order, at the price of solving their example again.
class RemoteResults : public testing::RemoteResultsFixture {};

// Calls one of FieldPoint's double getters through a member pointer. The value starts at -1, so a
// getter that answers S_OK without writing shows up in the caller's comparison. The check on the
// HRESULT is not fatal, and p is dereferenced at once, so the caller has to assert the point
// first.
double Get(HRESULT (FieldPoint::*getter)(double*), FieldPoint* p) {
  double v = -1;
  EXPECT_EQ((p->*getter)(&v), kv::com::S_OK);
  return v;
}

// Reads both coordinates into a pair so that one comparison covers them. A null point reads as (0,
// 0), which looks like a real value; the tests therefore assert the S_OK of the getter that made
// the point before they come here.
std::pair<double, double> XY(Point* p) {
  double x = 0, y = 0;
  if (p) p->get_X(&x), p->get_Y(&y);
  return {x, y};
}

// Sample points on a grid over the bounds (left, top, right, bottom), inside the margins.
std::vector<std::pair<double, double>> Grid(const float b[4], int n) {
  std::vector<std::pair<double, double>> points;
  // The indices run from 1 to n over n + 1 parts, so no sample falls on the bounds themselves.
  // With n = 5 and bounds from 0 to 6 the coordinates are 1, 2, 3, 4 and 5, and the two loops give
  // 25 points.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      points.emplace_back(b[0] + (b[2] - b[0]) * i / (n + 1.0), b[1] + (b[3] - b[1]) * j / (n + 1.0));
  return points;
}

// Every example is solved in the server and its files are then opened a second time in this
// process. Nearly all comparisons are exact, which works because both sides are expected to
// evaluate the same stored solution in the same way; a change to the evaluation on one side alone
// shows up here.
TEST_F(RemoteResults, GeneralFieldPointsEqualTheResultsDocumentOnEveryKind) {
  // The per-kind interface each kind answers (the plain FieldPoint for 1, 2 and 3).
  const struct Case {
    // Serves both as the name to generate and as the stem of the problem file, since the fixture
    // sets path_ to the work folder plus this name and .pbm.
    const char* example;
    // Each point is queried for this interface besides FieldPoint. For the two examples that name
    // FieldPoint itself the query adds no further demand.
    kv::com::IID kindIid;
  } cases[] = {
      {"coaxial_capacitor", FieldPointES::iid}, {"iron_sleeve", FieldPoint::iid}, {"heat_sink_fin", FieldPoint::iid},
      {"busbar", FieldPointCF::iid},            {"rl_coil", FieldPointTE::iid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    // This has to come before path_ is used below: the call sets path_ for the current example and
    // makes the server write the solution that the local document then reads.
    ComPtr<IResult> result = SolvedResult(c.example);
    ASSERT_TRUE(result);
    solver_testing::OpenProblem problem(path_);
    // The document is declared after the problem it is opened on, so it is destroyed first, while
    // that problem still exists. The other tests keep the same order.
    kv::post::ResultsDocument doc;
    // The document is a local variable whose life ends with its scope, so it must not delete
    // itself. This is set before Open, here and in the other tests.
    doc.autoDelete = false;
    doc.Open(problem.Doc());
    int inside = 0;
    for (const auto& [x, y] : Grid(doc.Bounds(), 6)) {
      // Starts as 0, which is S_OK, so a point outside the model passes its check below only when
      // PointAt has really stored S_FALSE here.
      HRESULT hr = 0;
      ComPtr<FieldPoint> point = PointAt<FieldPoint>(result.Get(), x, y, &hr);
      ASSERT_TRUE(point);
      ComPtr<kv::com::IUnknown> kind;
      EXPECT_EQ(point->QueryInterface(c.kindIid, reinterpret_cast<void**>(kind.Put())), kv::com::S_OK);
      kv::post::MeshLocation where;
      // The document is asked with single-precision coordinates while the server was given the
      // doubles. The exact comparisons below hold only if the server's evaluation ends up at the
      // same narrowed point.
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // A location outside the mesh is not an error for the client: the point object is still
      // made, but the call answers S_FALSE, IsEmpty is true and the potential reads zero.
      if (doc.FindBlockAt(fx, fy, &where) < 0 || where.block < 0) {
        EXPECT_EQ(hr, kv::com::S_FALSE);
        kv::com::VariantBool empty = 0;
        point->get_IsEmpty(&empty);
        EXPECT_EQ(empty, kv::com::VARIANT_TRUE);
        EXPECT_EQ(Get(&FieldPoint::get_Potential, point.Get()), 0.0);
        continue;
      }
      // Counts the samples that were really compared. Without the check after the loop, a model
      // missed by all 36 grid points would pass without testing any field value.
      ++inside;
      EXPECT_EQ(hr, kv::com::S_OK);
      const kv::post::PointRecord record = doc.RecordAt(where, fx, fy);
      const kv::post::LocalValues v = doc.ComputePointValues(static_cast<std::size_t>(where.block), record);
      // The document returns its values by position. As compared here, 0 is the potential, 2 and 3
      // the gradient, 5 and 6 the gradient times the material coefficients, 8 the energy, 11 the
      // mixed term of the field gradient and 14 the total current density. A reordering of that
      // array has to be followed here.
      EXPECT_EQ(Get(&FieldPoint::get_Potential, point.Get()), v[0]);
      EXPECT_EQ(Get(&FieldPoint::get_Energy, point.Get()), v[8]);
      ComPtr<Point> grad, kgrad;
      ASSERT_EQ(point->get_Grad(grad.Put()), kv::com::S_OK);
      ASSERT_EQ(point->get_KGrad(kgrad.Put()), kv::com::S_OK);
      // The conversions give a pair of doubles, the type XY returns, so that the two pairs can be
      // compared directly.
      EXPECT_EQ(XY(grad.Get()), std::make_pair(double(v[2]), double(v[3])));
      EXPECT_EQ(XY(kgrad.Get()), std::make_pair(double(v[5]), double(v[6])));
      ComPtr<DMatrix> k;
      ASSERT_EQ(point->get_K(k.Put()), kv::com::S_OK);
      const std::array<float, 2> coefficients =
          doc.MaterialCoefficients(static_cast<std::size_t>(where.block), record);
      double kx = 0, ky = 0;
      k->get_XX(&kx), k->get_YY(&ky);
      EXPECT_EQ(kx, coefficients[0]);
      EXPECT_EQ(ky, coefficients[1]);
      // As gives a null pointer when the point does not answer the interface, so this block is
      // skipped for the other kinds. That the expected kind does answer was already checked
      // through kindIid above.
      if (auto es = As<FieldPointES>(point.Get())) {
        ComPtr<HMatrix> gradient;
        ASSERT_EQ(es->get_FieldGradient(gradient.Put()), kv::com::S_OK);
        double xy = 0;
        gradient->get_XY(&xy);
        EXPECT_EQ(xy, v[11]);
      }
      if (auto te = As<FieldPointTE>(point.Get())) {
        double total = 0;
        te->get_JTotal(&total);
        EXPECT_EQ(total, v[14]);
      }
    }
    EXPECT_GT(inside, 3);
  }
}

// A single point object is moved out of the model, back in, round the centre and then reset, so
// each step starts from the state the step before left. The second half leaves the point and tests
// the integrals over the whole model on the same result.
TEST_F(RemoteResults, MovingAFieldPointEvaluatesAgainAndBadArgumentsAnswerErrors) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const float* b = doc.Bounds();
  const double cx = 0.5 * (b[0] + b[2]), cy = 0.5 * (b[1] + b[3]);
  // For bounds from -1 to 1 the width is 2 and the radius 0.6, measured from the middle of the
  // model.
  const double r = 0.3 * (b[2] - b[0]);  // between the conductors
  ComPtr<FieldPoint> point = PointAt<FieldPoint>(result.Get(), cx + r, cy);
  ASSERT_TRUE(point);
  const double inside = Get(&FieldPoint::get_Potential, point.Get());
  // Moved outside the model: S_FALSE and zeros; moved back: the same value again.
  EXPECT_EQ(point->put_X(b[2] + 10.0 * (b[2] - b[0])), kv::com::S_FALSE);
  // The new x lies ten model widths beyond the right edge; for bounds from -1 to 1 that is 1 + 10
  // * 2 = 21. Zero here shows that the values of the former place were dropped and not kept.
  EXPECT_EQ(Get(&FieldPoint::get_Potential, point.Get()), 0.0);
  kv::com::VariantBool empty = 0;
  point->get_IsEmpty(&empty);
  EXPECT_EQ(empty, kv::com::VARIANT_TRUE);
  EXPECT_EQ(point->put_X(cx + r), kv::com::S_OK);
  // Exact equality is meant: cx + r is the same double as at the start, so the value may depend on
  // the coordinates alone and not on where the point has been in between.
  EXPECT_EQ(Get(&FieldPoint::get_Potential, point.Get()), inside);
  // Through Angle: the point at the same radius a quarter turn round the centre (the example
  // is centred on the origin) has the same potential to the mesh's accuracy.
  if (std::abs(cx) < 1e-6 * r && std::abs(cy) < 1e-6 * r) {
    // Setting the angle keeps the radius and moves the point. The x read back must be exactly 0,
    // although the cosine of this double is about 6e-17, so a quarter turn has to be handled apart
    // from the plain product of radius and cosine.
    EXPECT_EQ(point->put_Angle(1.5707963267948966), kv::com::S_OK);
    double x = 1;
    point->get_X(&x);
    EXPECT_EQ(x, 0.0);
    // Two percent of the potential allows for the mesh not being the same at both places; the
    // small constant keeps the bound above zero should the potential itself be zero.
    EXPECT_NEAR(Get(&FieldPoint::get_Potential, point.Get()), inside, 0.02 * std::abs(inside) + 1e-9);
  }
  ASSERT_EQ(point->Reset(), kv::com::S_OK);
  EXPECT_EQ(Get(&FieldPoint::get_Potential, point.Get()), 0.0);
  // Methods without a body keep their place.
  ComPtr<kv::com::IDispatch> none;
  EXPECT_EQ(result->LocalValues(nullptr, none.Put()), kv::com::E_POINTER);

  // Integrals over the whole model: the cross-section of the meshed model in the problem's
  // unit; a contour quantity (the length) has no contour to go along; an unknown number and
  // one beyond the tables.
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->GetQuantityAll(5503, made.Put()), kv::com::S_OK);
  // As takes a reference of its own, so the quantity stays valid when made is filled again by the
  // calls that follow.
  ComPtr<Quantity> area = As<Quantity>(made.Get());
  ASSERT_TRUE(area);
  std::int32_t type = 0;
  area->get_Type(&type);
  EXPECT_EQ(type, 1);
  double value = 0;
  area->get_Magnitude(&value);
  kv::post::values::IntegralResult expected;
  // The result object's number 5503 corresponds to the engine's number 103; both name the
  // cross-section.
  kv::post::values::IntegrateOverAllBlocks(doc, 103, expected);
  // L turns the engine's length into the problem's unit, and an area needs it twice. With a unit
  // factor of 0.001, L is 1000, and an engine area of 0.0001 becomes 100.
  const double L = 1.0 / kv::post::LengthUnitFactor(doc.LengthUnit());
  EXPECT_DOUBLE_EQ(value, expected[0] * L * L);
  EXPECT_GT(value, 0.0);
  EXPECT_EQ(result->GetQuantityAll(5500, made.Put()), kv::com::S_FALSE);
  // Whenever no quantity is made, the out pointer must come back null and not keep the area object
  // from the call before.
  EXPECT_FALSE(made);
  // Code puts the number into the low bits of 0x80040000: 10021 is 0x2725, so the client sees
  // 0x80042725. The unknown numbers 50 and -1 answer this code, while 104, beyond the tables,
  // answers 10020.
  EXPECT_EQ(result->GetQuantityAll(50, made.Put()), Code(10021));
  EXPECT_FALSE(made);
  EXPECT_EQ(result->GetQuantityAll(104, made.Put()), Code(10020));
  EXPECT_EQ(result->GetQuantityAll(-1, made.Put()), Code(10021));
  // An unknown extended id falls back on quantity 0, the charge along a contour.
  EXPECT_EQ(result->GetQuantityAll(5999, made.Put()), kv::com::S_FALSE);
  kv::com::SafeArrayPtr layers;
  EXPECT_EQ(result->get_TimeLayers(&layers), kv::com::S_OK);
  EXPECT_FALSE(layers) << "a steady result has no layers";
}

// The selection is tested by setting a time and reading back the one the result settled on, so the
// server's own list of layers is the reference and no times are written into the test.
TEST_F(RemoteResults, TimeLayersOfATransientResultAreSelectedByNearness) {
  ComPtr<IResult> result = SolvedResult("slab_heating");
  ASSERT_TRUE(result);
  kv::com::SafeArrayPtr layers;
  ASSERT_EQ(result->get_TimeLayers(&layers), kv::com::S_OK);
  ASSERT_TRUE(layers);
  const std::span<const double> times = std::as_const(*layers).Data<double>();
  // The cases below read the layers at index 1 and 2, so fewer than three layers must end the test
  // here.
  ASSERT_GE(times.size(), 3u);
  double now = -1;
  const double a = times[1], b = times[2];
  // A time before the first or after the last layer is taken to that end. Exactly halfway the
  // earlier layer wins: with layers at 10 and 20, asking for 15 gives 10, while 15.01 gives 20.
  const struct Case {
    double asked, chosen;
  } cases[] = {{times[0] - 100, times[0]}, {0.5 * (a + b), a}, {0.5 * (a + b) + 1e-3 * (b - a), b},
               {times.back() + 100, times.back()}};
  for (const Case& c : cases) {
    ASSERT_EQ(result->put_Time(c.asked), kv::com::S_OK);
    ASSERT_EQ(result->get_Time(&now), kv::com::S_OK);
    // The times are compared to single precision, so a layer time that passed through a float on
    // one side still counts as equal.
    EXPECT_FLOAT_EQ(now, c.chosen) << c.asked;
  }
}

// The document opened here supplies the stress components, the test works out the principal
// stresses from them by itself, and the server's tensor has to agree. The other values of the
// point are compared with the document's array directly.
TEST_F(RemoteResults, StressPointGivesThePrincipalStressesOfTheDocument) {
  ComPtr<IResult> result = SolvedResult("thick_cylinder");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  DavuZaduzStress::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  float b[4];
  // This document fills an array of the caller's, unlike the general results document, which
  // returns a pointer to its bounds.
  doc.Bounds(b);
  int inside = 0;
  for (const auto& [x, y] : Grid(b, 5)) {
    int block = -1;
    // Evaluating also finds the block: it stays at -1 outside the model, and that decides below
    // whether the server is expected to answer S_FALSE.
    const DavuZaduzStress::LocalValues v = doc.EvaluateAtPoint(static_cast<float>(x), static_cast<float>(y), &block);
    HRESULT hr = 0;
    ComPtr<FieldPointSA> point = PointAt<FieldPointSA>(result.Get(), x, y, &hr);
    ASSERT_TRUE(point);
    if (block < 0) {
      EXPECT_EQ(hr, kv::com::S_FALSE);
      continue;
    }
    ++inside;
    ComPtr<HMatrix> stress;
    ASSERT_EQ(point->get_Stress(stress.Put()), kv::com::S_OK);
    ComPtr<Point> principal;
    ASSERT_EQ(stress->get_PrincipalValues(principal.Put()), kv::com::S_OK);
    // In the stress document's array the positions 9, 10 and 11 hold the two normal stresses and
    // the shear stress, 2 the von Mises stress, 8 the stress along z, and 12 and 13 the
    // displacement.
    const double sx = v[9], sy = v[10], txy = v[11];
    // This is Mohr's circle. For sx = 80, sy = 20 and txy = 40 the mean is 50 and the radius is
    // the root of 900 + 1600, also 50, so the principal stresses are 100 and 0.
    const double mean = 0.5 * (sx + sy), radius = std::sqrt(0.25 * (sx - sy) * (sx - sy) + txy * txy);
    const auto [s1, s2] = XY(principal.Get());
    // The larger principal stress is expected in X and the smaller in Y. The bound is relative to
    // the size of the stresses, because the test and the server may round the same formula
    // differently.
    EXPECT_NEAR(s1, mean + radius, 1e-9 * (std::abs(mean) + radius));
    EXPECT_NEAR(s2, mean - radius, 1e-9 * (std::abs(mean) + radius));
    double vonMises = 0, stressZ = 0;
    point->get_VonMises(&vonMises);
    point->get_StressZ(&stressZ);
    EXPECT_EQ(vonMises, v[2]);
    EXPECT_EQ(stressZ, v[8]);
    ComPtr<Point> displacement;
    ASSERT_EQ(point->get_Displacement(displacement.Put()), kv::com::S_OK);
    EXPECT_EQ(XY(displacement.Get()), std::make_pair(double(v[12]), double(v[13])));
  }
  EXPECT_GT(inside, 3);
  // Stress results have no time plots or time tables.
  ComPtr<kv::com::IDispatch> window;
  EXPECT_EQ(result->TimePlot(window.Put()), kv::com::E_NOTIMPL);
  EXPECT_EQ(result->TimeTable(nullptr, window.Put()), kv::com::E_NOTIMPL);
  // A method that is not implemented must leave the caller's pointer null, so that the client
  // releases nothing it was not given.
  EXPECT_FALSE(window);
}

TEST_F(RemoteResults, SkinEffectWireGivesComplexValuesAndThePolarisationEllipse) {
  // The server solves; the desktop opens no harmonic results document yet, so the test opens
  // it and reaches it through a result object of its own.
  ASSERT_TRUE(Solved("skin_effect_wire"));
  solver_testing::OpenProblem problem(path_);
  DavuZaduzEddy::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  // The result object made here lives in the test's own process, where the registration done by
  // the server does not reach, so the test registers the results objects itself.
  RegisterResultsAutomation();
  // The raw pointer is not released anywhere in the test. The reference that QueryInterface stores
  // in result is the one that is held, and because result is declared after doc it is let go
  // before the document is destroyed.
  CShowDocThunk* thunk = CShowDocThunk::MakeUnreferenced();
  thunk->AttachDocument(&doc, kKindOther);
  ComPtr<IResult> result;
  ASSERT_EQ(thunk->QueryInterface(IResult::iid, reinterpret_cast<void**>(result.Put())), kv::com::S_OK);
  const DavuZaduzEddy::AcEvaluator evaluator(doc);
  float b[4];
  doc.Bounds(b);
  int inside = 0;
  for (const auto& [x, y] : Grid(b, 5)) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const kv::post::hs::Location at = doc.Model().Locate(fx, fy);
    HRESULT hr = 0;
    // The result is local, but PointAt still has the application in the server make the Point, so
    // the local object reads the coordinates through a remote interface.
    ComPtr<FieldPointHE> point = PointAt<FieldPointHE>(result.Get(), x, y, &hr);
    ASSERT_TRUE(point);
    if (at.block < 0) {
      EXPECT_EQ(hr, kv::com::S_FALSE);
      continue;
    }
    ++inside;
    // The document's own values at the located place are the reference for everything below; its
    // potential and field are complex amplitudes.
    const DavuZaduzEddy::AcPoint p = doc.PointAt(at, fx, fy);
    std::int32_t mode = -1;
    point->get_Mode(&mode);
    EXPECT_EQ(mode, 1) << "a new point reads RMS values";
    ComPtr<ComplexValue> potential;
    ASSERT_EQ(point->get_MagneticPotential(potential.Put()), kv::com::S_OK);
    double re = 0, im = 0;
    potential->get_Re(&re), potential->get_Im(&im);
    // The complex potential is compared as an amplitude, without any RMS factor, although the
    // point is in the RMS mode. The plain Potential below is the one that carries the factor.
    EXPECT_EQ(re, p.potential.real());
    EXPECT_EQ(im, p.potential.imag());
    // The factor is one over the root of two: an amplitude of 3 + 4i has the magnitude 5 and reads
    // about 3.5355. The constant has thirteen digits, which is off by less than one part in 1e13
    // and so stays within the 1e-12 allowed.
    EXPECT_NEAR(Get(&FieldPoint::get_Potential, point.Get()), std::abs(std::complex<double>(p.potential)) * 0.7071067811865,
                1e-12 * std::abs(std::complex<double>(p.potential)) + 1e-300);
    // The current density against the document's.
    ComPtr<ComplexValue> total;
    ASSERT_EQ(point->get_JTotal(total.Put()), kv::com::S_OK);
    const std::complex<double> j = evaluator.TotalCurrentDensityAt(at.block, p);
    total->get_Re(&re), total->get_Im(&im);
    EXPECT_EQ(re, j.real());
    EXPECT_EQ(im, j.imag());
    // The flux density's ellipse: the peak phase and axis ratio against a scan over the period.
    ComPtr<ComplexVector> flux;
    ASSERT_EQ(point->get_GradComplex(flux.Put()), kv::com::S_OK);
    double peakPhase = 0, ratio = 0;
    flux->get_PeakPhase(&peakPhase);
    flux->get_AxisRatio(&ratio);
    const std::complex<double> bx(p.fx), by(p.fy);
    double best = -1, bestPhase = 0, least = DBL_MAX;
    // At each phase the instantaneous vector is the real part times the cosine plus the imaginary
    // part times the sine; 36000 steps of 0.01 degree cover the period. For bx = 3 and by = 4i the
    // vector is (3 cos, 4 sin): the longest is 4 at 90 degrees, the shortest 3 at 0, and the ratio
    // 0.75.
    for (int step = 0; step < 36000; ++step) {
      const double phi = step * 0.01 * M_PI / 180;
      const double vx = bx.real() * std::cos(phi) + bx.imag() * std::sin(phi);
      const double vy = by.real() * std::cos(phi) + by.imag() * std::sin(phi);
      const double m = std::hypot(vx, vy);
      if (m > best) best = m, bestPhase = step * 0.01;
      least = std::min(least, m);
    }
    // Where the field is zero there is no ellipse: the ratio least / best would divide by zero and
    // the phase has no meaning, so the point is passed over.
    if (best <= 0) continue;
    ComPtr<Point> peak;
    ASSERT_EQ(flux->get_Peak(peak.Put()), kv::com::S_OK);
    const auto [px, py] = XY(peak.Get());
    // The scan is at most 0.005 degree away from the true peak, which lowers the length by less
    // than one part in 1e8, far inside this bound.
    EXPECT_NEAR(std::hypot(px, py), best, 1e-6 * best);
    // The sign of the ratio is not compared, since the scan yields lengths and no sense of
    // rotation. For a field along one line the scan may miss the zero by 0.005 degree and find
    // about 0.00009 of the peak, which the bound of 0.001 covers.
    EXPECT_NEAR(std::abs(ratio), least / best, 1e-3);
    // The peak phase is defined up to half a period.
    const double d = std::fmod(std::abs(std::fmod(peakPhase, 180.0) - std::fmod(bestPhase, 180.0)), 180.0);
    // An almost circular ellipse has no definite peak phase, so the phase is compared only when
    // the axes differ by more than a thousandth. The smaller of d and 180 - d measures across the
    // wrap: 179.8 against 0.1 gives d = 179.7, but a distance of 0.3 degrees.
    if (least < 0.999 * best) {
      EXPECT_LT(std::min(d, 180 - d), 0.5) << peakPhase << " " << bestPhase;
    }
  }
  EXPECT_GT(inside, 3);
}

TEST_F(RemoteResults, AcConductionPointGivesTheLabelsConductivityPair) {
  // An anisotropic insulation: the point's tensor holds each axis's own conductivity.
  ASSERT_TRUE(Solved("lossy_dielectric"));
  const fs::path data = path_.parent_path() / "lossy_dielectric.dec";
  ASSERT_TRUE(fs::exists(data));
  {
    // The labels are edited after the server has solved, so the stored field does not follow the
    // new conductivities; the test looks at the label's pair alone. The enclosing scope ends
    // before the problem is opened, so the file is saved and let go by then.
    auto labels = DataLabels::Open(KindCode(ProblemKind::AcConduction), data.c_str(), nullptr);
    ASSERT_TRUE(labels);
    LabelData* insulation = labels->FindLabel("Insulation", 0);
    ASSERT_NE(insulation, nullptr);
    BlockDataEC block;
    // The record is loaded from the label before one member is changed, so that storing it keeps
    // whatever else the label held.
    block.LoadFromLabel(*insulation);
    // The two values differ so that a point giving one axis's value for both, or the axes swapped,
    // fails. Both are whole numbers a float holds exactly, which allows the exact comparison with
    // 1e6 and 1e3 below.
    block.second = {1e6f, 1e3f};
    block.StoreToLabel(*insulation);
    labels->SetModified(true);
    ASSERT_TRUE(labels->SaveIfModified());
  }
  solver_testing::OpenProblem problem(path_);
  DavuZaduzEddy::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  RegisterResultsAutomation();
  CShowDocThunk* thunk = CShowDocThunk::MakeUnreferenced();
  thunk->AttachDocument(&doc, kKindOther);
  ComPtr<IResult> result;
  ASSERT_EQ(thunk->QueryInterface(IResult::iid, reinterpret_cast<void**>(result.Put())), kv::com::S_OK);
  float b[4];
  doc.Bounds(b);
  int insulated = 0;
  for (const auto& [x, y] : Grid(b, 7)) {
    const kv::post::hs::Location at = doc.Model().Locate(static_cast<float>(x), static_cast<float>(y));
    ComPtr<FieldPointEC> point = PointAt<FieldPointEC>(result.Get(), x, y);
    ASSERT_TRUE(point);
    ComPtr<DMatrix> sigma;
    ASSERT_EQ(point->get_Conductivity(sigma.Put()), kv::com::S_OK);
    double xx = -1, yy = -1;
    sigma->get_XX(&xx), sigma->get_YY(&yy);
    // A place outside the mesh has no block to look up, so the record stays null and the point is
    // expected to read zeros, just as in a block whose two conductivities are zero.
    const DavuZaduzEddy::HarmonicBlockRecord* record = at.block >= 0 ? doc.BlockRecord(static_cast<std::size_t>(at.block)) : nullptr;
    if (!record || (record->conductivity[0] == 0 && record->conductivity[1] == 0)) {
      EXPECT_EQ(std::make_pair(xx, yy), std::make_pair(0.0, 0.0));
      continue;
    }
    ++insulated;
    // Each sample in a block with a nonzero conductivity must give the edited pair; the insulation
    // is taken to be the one label that brings conductivity into this model.
    EXPECT_EQ(std::make_pair(xx, yy), std::make_pair(1e6, 1e3));
  }
  EXPECT_GT(insulated, 3);
}

// Gives the two parts of a value handed out as IDispatch. Null or an object that is not a
// ComplexValue gives (-1, -1), so a missing value does not pass for the zero that some checks
// expect.
std::pair<double, double> ReIm(kv::com::IDispatch* value) {
  ComPtr<ComplexValue> z = As<ComplexValue>(value);
  double re = -1, im = -1;
  if (z) z->get_Re(&re), z->get_Im(&im);
  return {re, im};
}

TEST_F(RemoteResults, CircuitResultsOfTheRLCoilFollowTheDocumentOverTime) {
  ComPtr<IResult> result = SolvedResult("rl_coil");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.Circuit());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->get_CircuitResult(made.Put()), kv::com::S_OK);
  ComPtr<CircuitResult> circuit = As<CircuitResult>(made.Get());
  ASSERT_TRUE(circuit);
  ComPtr<IResult> back;
  ASSERT_EQ(circuit->get_Result(back.Put()), kv::com::S_OK);
  // Compares pointers, not contents: the result reached back through the circuit must arrive in
  // this process as the same interface pointer the client already holds.
  EXPECT_EQ(back.Get(), result.Get());
  ComPtr<Devices> devices;
  ASSERT_EQ(circuit->get_Devices(devices.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  devices->get_Count(&count);
  ASSERT_GE(count, 2);
  ComPtr<Device> none;
  // Devices are counted from 1. Item 0 is an error, but one past the end answers S_OK with a null
  // device, so a client has to test the pointer as well as the HRESULT. The quantity collections
  // answer an error at both ends.
  EXPECT_EQ(devices->get_Item(kv::com::Variant::FromI4(0), none.Put()), Code(10001));
  EXPECT_EQ(devices->get_Item(kv::com::Variant::FromI4(count + 1), none.Put()), kv::com::S_OK);
  EXPECT_FALSE(none);

  kv::com::SafeArrayPtr layers;
  ASSERT_EQ(result->get_TimeLayers(&layers), kv::com::S_OK);
  ASSERT_TRUE(layers);
  const std::span<const double> times = std::as_const(*layers).Data<double>();
  ASSERT_GE(times.size(), 3u);
  // An early layer, a middle one and the last are taken; with five layers these are the ones at
  // index 1, 2 and 4. The first layer is left out.
  const std::vector<double> chosen = {times[1], times[times.size() / 2], times.back()};
  double lastCurrent = 0;
  bool changes = false;
  for (const double t : chosen) {
    // The server's result and the local document each keep a selected layer of their own, so both
    // have to be moved to the same time before any circuit values are compared.
    ASSERT_EQ(result->put_Time(t), kv::com::S_OK);
    doc.SelectNearestLayer(t);
    // The results list the circuit's live elements; the devices are those that are not wires.
    std::int32_t position = -1;
    for (std::int32_t i = 1; i <= count; ++i) {
      ComPtr<Device> device;
      ASSERT_EQ(devices->get_Item(kv::com::Variant::FromI4(i), device.Put()), kv::com::S_OK);
      ASSERT_TRUE(device);
      ComPtr<kv::com::IDispatch> current, voltage, u0, u1;
      ASSERT_EQ(device->get_Current(current.Put()), kv::com::S_OK);
      ASSERT_EQ(device->get_Voltage(voltage.Put()), kv::com::S_OK);
      ASSERT_EQ(device->get_Potential0(u0.Put()), kv::com::S_OK);
      ASSERT_EQ(device->get_Potential1(u1.Put()), kv::com::S_OK);
      const auto [i0, iIm] = ReIm(current.Get());
      EXPECT_EQ(iIm, 0.0) << "transient values are real";
      // Find this device's position among the results' elements by its current and voltages.
      bool found = false;
      // The device's position among the results' elements is not known to the client, so the
      // elements are searched for one whose current (1) and two end potentials (3 and 4) all equal
      // the device's, bit for bit. The loop ends at the first such element.
      for (std::size_t e = 0; e < doc.Circuit()->Count() && !found; ++e)
        found = doc.GetCircuitValue(static_cast<int>(e), 1).first == i0 &&
                doc.GetCircuitValue(static_cast<int>(e), 3).first == ReIm(u0.Get()).first &&
                doc.GetCircuitValue(static_cast<int>(e), 4).first == ReIm(u1.Get()).first;
      EXPECT_TRUE(found) << "device " << i << " at t = " << t;
      // The voltage is the potential at end 0 less the one at end 1: ends at 12 and 5 give 7. The
      // bound grows with the potentials themselves, since a small difference of two large numbers
      // keeps their rounding error.
      EXPECT_NEAR(ReIm(voltage.Get()).first, ReIm(u0.Get()).first - ReIm(u1.Get()).first,
                  1e-6 * (std::abs(ReIm(u0.Get()).first) + std::abs(ReIm(u1.Get()).first)) + 1e-12);
      if (i == 1) {
        changes = changes || i0 != lastCurrent;
        lastCurrent = i0;
        position = i;
      }
      // Devices of results are read-only.
      EXPECT_EQ(device->put_Name(BString::FromUtf8("Renamed")), kv::com::S_FALSE);
    }
    EXPECT_EQ(position, 1);
  }
  EXPECT_TRUE(changes) << "the circuit current changes over the transient";

  // The circuit's own devices have no results: their values read (0, 0).
  ComPtr<ICircuit> own;
  ComPtr<Devices> ownDevices;
  // The pointer that stayed null above is used again, this time for a real device. Going through
  // its circuit leads to the circuit's own device list, whose members are not tied to this result.
  ASSERT_EQ(devices->get_Item(kv::com::Variant::FromI4(1), none.Put()), kv::com::S_OK);
  ASSERT_EQ(none->get_Circuit(own.Put()), kv::com::S_OK);
  ASSERT_EQ(own->get_Devices(ownDevices.Put()), kv::com::S_OK);
  ComPtr<Device> plain;
  ASSERT_EQ(ownDevices->get_Item(kv::com::Variant::FromI4(1), plain.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> current;
  ASSERT_EQ(plain->get_Current(current.Put()), kv::com::S_OK);
  EXPECT_EQ(ReIm(current.Get()), std::make_pair(0.0, 0.0));
  ComPtr<IResult> noResult;
  // A device with no result behind it answers S_FALSE here, whereas its current above is still
  // handed out as a complex zero with S_OK.
  EXPECT_EQ(plain->get_Result(noResult.Put()), kv::com::S_FALSE);
}

TEST_F(RemoteResults, FieldQuantitiesAtAPointAndTheGridExport) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const float* b = doc.Bounds();
  // The point lies three tenths of the model's width to the right of the middle; the assertion
  // after it makes sure that it falls in a block before anything is compared there.
  const double x = 0.5 * (b[0] + b[2]) + 0.3 * (b[2] - b[0]), y = 0.5 * (b[1] + b[3]);
  ASSERT_GE(doc.FindBlockAt(static_cast<float>(x), static_cast<float>(y)), 0);
  ComPtr<Point> inside, outside;
  application_->MakePoint(x, y, inside.Put());
  application_->MakePoint(b[2] + 10.0 * (b[2] - b[0]), y, outside.Put());

  ComPtr<kv::com::IDispatch> made;
  // A null point asks for the whole list, a real one for the quantities defined there. The
  // variable made is reused between the two calls, which is possible because all and here hold
  // references of their own.
  ASSERT_EQ(result->FieldQuantitiesAt(nullptr, made.Put()), kv::com::S_OK);
  ComPtr<FieldQuantities> all = As<FieldQuantities>(made.Get());
  ASSERT_EQ(result->FieldQuantitiesAt(inside.Get(), made.Put()), kv::com::S_OK);
  ComPtr<FieldQuantities> here = As<FieldQuantities>(made.Get());
  ASSERT_TRUE(all && here);
  std::int32_t countAll = 0, countHere = 0;
  all->get_Count(&countAll);
  here->get_Count(&countHere);
  EXPECT_GT(countHere, 3);
  EXPECT_LE(countHere, countAll);
  for (std::int32_t i = 1; i <= countHere; ++i) {
    ComPtr<FieldQuantity> q;
    ASSERT_EQ(here->get_Item(kv::com::Variant::FromI4(i), q.Put()), kv::com::S_OK);
    kv::com::VariantBool component = 0, local = 0, defined = 0;
    ASSERT_EQ(q->get_IsContourComponent(&component), kv::com::S_OK);
    ASSERT_EQ(q->get_IsLocal(&local), kv::com::S_OK);
    EXPECT_EQ(component, kv::com::VARIANT_FALSE);
    EXPECT_EQ(local, kv::com::VARIANT_TRUE) << i;
    ASSERT_EQ(q->Defined(inside.Get(), nullptr, &defined), kv::com::S_OK);
    EXPECT_EQ(defined, kv::com::VARIANT_TRUE);
    std::int32_t id = 0;
    q->get_Id(&id);
    BString name;
    q->get_Name(&name);
    // Its value at the point is the document's, as a real scalar.
    ComPtr<Quantity> value;
    ASSERT_EQ(q->Value(inside.Get(), nullptr, value.Put()), kv::com::S_OK) << name.ToUtf8();
    ASSERT_TRUE(value);
    double v = 0;
    value->get_Magnitude(&v);
    // An id that has no engine number gives a negative one here. Such quantities still have to be
    // defined and have a value at the point, but there is nothing in the document to compare them
    // with.
    const std::int32_t number = id >= 0 ? QuantityFromAutomationId(id) : -1;
    if (number >= 0) {
      const std::optional<double> expected = doc.ValueAt(number, static_cast<float>(x), static_cast<float>(y));
      ASSERT_TRUE(expected);
      EXPECT_EQ(v, *expected) << name.ToUtf8();
    }
    if (i == 1) {
      // Bad points answer their errors; a name in capitals is found.
      EXPECT_EQ(q->Value(nullptr, nullptr, value.Put()), Code(10028));
      EXPECT_EQ(q->Value(outside.Get(), nullptr, value.Put()), Code(10029));
      std::string upper = name.ToUtf8();
      // The detour through unsigned char is needed because toupper is undefined for negative
      // values, and bytes of a UTF-8 name beyond ASCII are negative where char is signed.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ComPtr<FieldQuantity> byName;
      EXPECT_EQ(here->get_Item(kv::com::Variant::FromString(BString::FromUtf8(upper)), byName.Put()), kv::com::S_OK);
      BString found;
      if (byName) byName->get_Name(&found);
      EXPECT_EQ(found.ToUtf8(), name.ToUtf8());
    }
  }
  ComPtr<FieldQuantity> none;
  EXPECT_EQ(here->get_Item(kv::com::Variant::FromI4(0), none.Put()), Code(10001));
  EXPECT_EQ(here->get_Item(kv::com::Variant::FromI4(countHere + 1), none.Put()), Code(10001));
  // An empty variant is neither a number nor a name, and it has an error of its own, apart from
  // that for a number out of range.
  EXPECT_EQ(here->get_Item(kv::com::Variant(), none.Put()), Code(10000));

  // The enumerator moves its items in one reply.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(here->get__NewEnum(unknown.Put()), kv::com::S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk = As<kv::com::IEnumVARIANT>(unknown.Get());
  ASSERT_TRUE(walk);
  // Two more slots than items are offered. With 7 items, Next is asked for 9, delivers 7, reports
  // that count and answers S_FALSE because it fell short; the last slot must still be empty.
  std::vector<kv::com::Variant> items(static_cast<std::size_t>(countHere) + 2);
  std::uint32_t fetched = 0;
  EXPECT_EQ(walk->Next(static_cast<std::uint32_t>(items.size()), items.data(), &fetched), kv::com::S_FALSE);
  EXPECT_EQ(fetched, static_cast<std::uint32_t>(countHere));
  EXPECT_TRUE(items.back().IsEmpty());

  // The collection's own list: cleared, then added to in order; Remove answers S_FALSE.
  ASSERT_EQ(here->Clear(), kv::com::S_OK);
  here->get_Count(&countHere);
  EXPECT_EQ(countHere, 0);
  EXPECT_EQ(here->Add(1), kv::com::S_OK);
  EXPECT_EQ(here->Add(1), kv::com::S_OK);
  EXPECT_EQ(here->Add(0), kv::com::S_OK);
  here->get_Count(&countHere);
  // Three adds give two items, since adding 1 a second time changes nothing. The first item is
  // then 1 and not 0, so the order is that of the adds and not of the numbers.
  EXPECT_EQ(countHere, 2);
  ComPtr<FieldQuantity> first;
  here->get_Item(kv::com::Variant::FromI4(1), first.Put());
  std::int32_t firstId = -5;
  first->get_Id(&firstId);
  EXPECT_EQ(firstId, 1);
  // S_FALSE does not mean that nothing happened: the count falls to one all the same. What remains
  // is quantity 0, and the export below relies on that.
  EXPECT_EQ(here->Remove(1), kv::com::S_FALSE);
  here->get_Count(&countHere);
  EXPECT_EQ(countHere, 1);

  // The grid export of the potential: the file the engine writes for the same settings.
  ComPtr<ExportSettings> settings;
  ASSERT_EQ(result->get_ExportSettings(settings.Put()), kv::com::S_OK);
  const fs::path remote = root_ / "work" / "remote.txt", local = root_ / "work" / "local.txt";
  settings->put_FileName(BString::FromUtf8(remote.string()));
  settings->put_Format(0);
  // The engine's record for the same settings: the area and steps the settings object holds.
  kv::post::values::ExportSettings record;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, dx = 0, dy = 0;
  // The client leaves the area and steps as the server filled them in and copies them into the
  // engine's record, so both exports run over the same grid without the test fixing any numbers.
  settings->get_X1(&x1), settings->get_Y1(&y1), settings->get_X2(&x2), settings->get_Y2(&y2);
  settings->get_StepX(&dx), settings->get_StepY(&dy);
  record.area = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2)};
  record.x0 = record.area[0], record.y0 = record.area[1];
  record.dx = dx, record.dy = dy;
  EXPECT_EQ(record.area, kv::post::values::ModelExtent(doc)) << "the settings start from the model's extent";
  record.fileName = local;
  // Bit 0 selects quantity 0, the potential, which is the one item left in the collection that is
  // handed to ExportGrid.
  record.quantityMask = 1u << 0;
  ASSERT_EQ(result->ExportGrid(settings.Get(), kv::com::Variant::FromDispatch(here.Get())), kv::com::S_OK);
  ASSERT_EQ(kv::post::values::WriteGridFile(doc, record), "");
  // The files are compared byte for byte, so number formatting and line order count as well. The
  // size check after it rules out two files that agree because both are empty.
  EXPECT_EQ(kv::test::ReadBytes(remote.string()), kv::test::ReadBytes(local.string()));
  EXPECT_GT(fs::file_size(remote), 100u);
  // Format 2 writes nothing; an unknown format is refused.
  const fs::path nothing = root_ / "work" / "nothing.txt";
  settings->put_FileName(BString::FromUtf8(nothing.string()));
  settings->put_Format(2);
  EXPECT_EQ(result->ExportGrid(settings.Get(), kv::com::Variant()), kv::com::S_FALSE);
  EXPECT_FALSE(fs::exists(nothing));
  EXPECT_EQ(result->ExportGrid(nullptr, kv::com::Variant()), kv::com::E_POINTER);
}

// Reads the magnitude of a quantity handed out as IDispatch; null or another kind of object gives
// -1.
double Magnitude(kv::com::IDispatch* quantity) {
  ComPtr<Quantity> q = As<Quantity>(quantity);
  double v = -1;
  if (q) q->get_Magnitude(&v);
  return v;
}

// The contour belongs to the field window in the server and changes step by step: empty, an open
// line, then picked blocks. At each stage the same contour is built in the local engine, and the
// integrals of the two are compared, so the stages depend on their order.
TEST_F(RemoteResults, ContourOfTheFieldWindowGivesTheIntegralsOfTheEngine) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());

  // FieldWindow(0), (1) and one past the last all give the first field window.
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(0, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);
  std::int32_t type = 0;
  window->get_WindowType(&type);
  EXPECT_EQ(type, 3);
  BString caption;
  EXPECT_EQ(window->get_Caption(&caption), kv::com::S_OK);
  ASSERT_EQ(result->FieldWindow(7, made.Put()), kv::com::S_OK);
  ASSERT_TRUE(As<FieldWindow>(made.Get()));
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_TRUE(contour);

  // Without a contour there is nothing to integrate along, and every integral is offered.
  EXPECT_EQ(result->GetQuantity(5500, nullptr, made.Put()), kv::com::S_FALSE);
  EXPECT_FALSE(made);
  // Counts the integrals offered on a contour, or on none when null is passed. It gives -1 when no
  // list comes back, so a failed call is not taken for an empty list.
  const auto integralCount = [&](kv::com::IDispatch* on) {
    ComPtr<kv::com::IDispatch> list;
    EXPECT_EQ(result->FieldQuantitiesOn(on, list.Put()), kv::com::S_OK);
    ComPtr<FieldQuantities> typed = As<FieldQuantities>(list.Get());
    std::int32_t count = -1;
    if (typed) typed->get_Count(&count);
    return count;
  };
  const std::int32_t everyIntegral = integralCount(nullptr);
  EXPECT_EQ(everyIntegral, static_cast<std::int32_t>(kv::post::BuildIntegralQuantities(doc.Descriptor())->Count()));

  // A radius between the conductors at 30 degrees, by AddLineTo: the first point waits.
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
  // The line runs from a tenth to eight tenths of the gap. With radii 1 and 5 and a unit factor of
  // 1 it goes from 1.4 to 4.2 and is 2.8 long. Dividing by the factor brings the examples' radii
  // into the model's unit.
  const double r0 = (a + 0.1 * (b - a)) / unit, r1 = (a + 0.8 * (b - a)) / unit;
  const float x0 = static_cast<float>(r0 * c), y0 = static_cast<float>(r0 * s);
  const float x1 = static_cast<float>(r1 * c), y1 = static_cast<float>(r1 * s);
  ComPtr<Point> p0, p1;
  application_->MakePoint(x0, y0, p0.Put());
  application_->MakePoint(x1, y1, p1.Put());
  // This is the value of VARIANT_TRUE, so finding VARIANT_FALSE after the first call proves that
  // the call wrote its answer.
  kv::com::VariantBool added = -1;
  ASSERT_EQ(contour->AddLineTo(p0.Get(), 0, &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_FALSE);
  std::int32_t branches = -1;
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 0);
  ASSERT_EQ(contour->AddLineTo(p1.Get(), 0, &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 1);
  ComPtr<Point> start;
  ASSERT_EQ(contour->get_StartPoint(start.Put()), kv::com::S_OK);
  EXPECT_EQ(XY(start.Get()), std::make_pair(double(x0), double(y0)));

  // The same line in the engine.
  values::Contour line;
  // The reference line is built from the same float coordinates that were sent to the server, so
  // both contours have identical ends.
  values::Branch& branch = line.AddBranch();
  line.AddPart(branch, {x0, y0}, {}, {x1, y1}, {}, 0);
  line.Recalc();
  const std::vector<values::IntegralEntry>* table = values::IntegralTableOfKind(doc.Kind());
  ASSERT_TRUE(table);
  int contourQuantities = 0;
  for (const values::IntegralEntry& e : *table) {
    // The table also holds integrals over areas. Those need a closed contour or picked blocks and
    // would have nothing to work on along this open line.
    if (!(e.flags & values::IntegralFlags::kContour)) continue;
    ++contourQuantities;
    SCOPED_TRACE(e.id);
    // With null in place of a contour, the result takes the one of its field window, which the
    // calls of AddLineTo above have filled. Before them the same kind of call answered S_FALSE.
    ASSERT_EQ(result->GetQuantity(e.id, nullptr, made.Put()), kv::com::S_OK);
    const values::IntegralResult expected = values::ComputeIntegralValue(doc, line, e.Code());
    ComPtr<Quantity> q = As<Quantity>(made.Get());
    ASSERT_TRUE(q);
    std::int32_t valueType = 0;
    q->get_Type(&valueType);
    EXPECT_EQ(valueType, (e.flags & values::IntegralFlags::kVector) ? 2 : 1);
    const double m = Magnitude(made.Get());
    // A vector integral is compared by its length: components 3 and 4 are expected to read as the
    // magnitude 5. A scalar is compared as it is, with its sign.
    const double want = (e.flags & values::IntegralFlags::kVector) ? std::hypot(expected[0], expected[1]) : expected[0];
    EXPECT_DOUBLE_EQ(m, want);
    // The contour object names the same view.
    ComPtr<kv::com::IDispatch> again;
    ASSERT_EQ(result->GetQuantity(e.id, contour.Get(), again.Put()), kv::com::S_OK);
    EXPECT_DOUBLE_EQ(Magnitude(again.Get()), m);
  }
  EXPECT_GT(contourQuantities, 0);
  // On the open line the integrals that need a closed contour are not offered; an item's value
  // over the contour is the result object's.
  {
    ComPtr<kv::com::IDispatch> list;
    ASSERT_EQ(result->FieldQuantitiesOn(contour.Get(), list.Put()), kv::com::S_OK);
    ComPtr<FieldQuantities> on = As<FieldQuantities>(list.Get());
    ASSERT_TRUE(on);
    std::int32_t count = 0;
    on->get_Count(&count);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, everyIntegral);
    for (std::int32_t i = 1; i <= count; ++i) {
      ComPtr<FieldQuantity> q;
      ASSERT_EQ(on->get_Item(kv::com::Variant::FromI4(i), q.Put()), kv::com::S_OK);
      kv::com::VariantBool integral = 0, lineIntegral = 0;
      q->get_IsIntegral(&integral);
      q->get_IsLineIntegral(&lineIntegral);
      EXPECT_EQ(integral, kv::com::VARIANT_TRUE);
      // On an open line an integral that is not a line integral has no value to compare, so it is
      // merely required to call itself an integral.
      if (lineIntegral != kv::com::VARIANT_TRUE) continue;
      std::int32_t id = 0;
      q->get_Id(&id);
      ComPtr<Quantity> value;
      ASSERT_EQ(q->Value(nullptr, contour.Get(), value.Put()), kv::com::S_OK);
      ASSERT_TRUE(value) << id;
      ComPtr<kv::com::IDispatch> direct;
      ASSERT_EQ(result->GetQuantity(id, contour.Get(), direct.Put()), kv::com::S_OK);
      double v = 0;
      value->get_Magnitude(&v);
      EXPECT_DOUBLE_EQ(v, Magnitude(direct.Get())) << id;
    }
  }
  ASSERT_EQ(result->GetQuantity(5500, nullptr, made.Put()), kv::com::S_OK);
  // The length comes back in the problem's unit, the same unit r0 and r1 were divided into, so no
  // factor is applied here.
  EXPECT_NEAR(Magnitude(made.Get()), (r1 - r0), 1e-5 * r1);
  EXPECT_EQ(result->GetQuantity(104, nullptr, made.Put()), Code(10020));
  EXPECT_EQ(result->GetQuantity(50, nullptr, made.Put()), Code(10021));

  // The values along the line: distance, potential, x and y of every piece's two ends (an
  // unknown id and a negative one are passed over).
  {
    const std::int32_t request[] = {1002, 0, 77, -3, 1000, 1001};
    // The vector has six elements starting at index 0, as many as the request. The copy relies on
    // that, since it writes through the array's data without a check of its own.
    kv::com::SafeArrayPtr ids = kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, 6);
    std::copy(std::begin(request), std::end(request), ids->Data<std::int32_t>().begin());
    kv::com::SafeArrayPtr values;
    ASSERT_EQ(contour->GetValuesArray(ids.get(), &values), kv::com::S_OK);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->Dimensions(), 3);
    const std::uint32_t n = values->GetBound(0).count;
    // Six ids go in and four columns come out, because 77 and -3 take up no column. The remaining
    // ones keep the order of the request: distance, potential, x and y.
    ASSERT_EQ(values->GetBound(1).count, 4u);
    ASSERT_EQ(values->GetBound(2).count, 2u);
    ASSERT_GT(n, 5u);
    const std::span<const double> v = std::as_const(*values).Data<double>();
    // The array keeps its first index closest together, so a value lies at j + n * (column + 4 *
    // side). With n = 10, piece 2, column 3 and side 1 it is found at 2 + 10 * 7 = 72.
    const auto at = [&](std::uint32_t j, std::uint32_t column, std::uint32_t side) { return v[j + n * (column + 4 * side)]; };
    EXPECT_EQ(at(0, 0, 0), 0.0);
    EXPECT_NEAR(at(n - 1, 0, 1), r1 - r0, 1e-5 * r1);
    for (std::uint32_t j = 0; j < n; ++j) {
      if (j + 1 < n) {
        EXPECT_FLOAT_EQ(at(j, 0, 1), at(j + 1, 0, 0)) << "the pieces cover the line";
      }
      for (std::uint32_t side = 0; side < 2; ++side) {
        const double x = at(j, 2, side), y = at(j, 3, side);
        // The potential against the exact one, within the accuracy of the mesh.
        const double r = std::hypot(x, y) * unit;
        EXPECT_NEAR(at(j, 1, side), kv::examples::CoaxialPotential(r), 0.01 * kv::examples::CoaxialPotential(a));
      }
    }
    // Bad requests.
    EXPECT_EQ(contour->GetValuesArray(nullptr, &values), kv::com::E_POINTER);
    // Each bound is two elements from index 0. The element type is right, so the refusal below is
    // due to the second dimension.
    const kv::com::Bound square[2] = {{0, 2}, {0, 2}};
    kv::com::SafeArrayPtr matrix = kv::com::SafeArray::Create(kv::com::VT_I4, square);
    EXPECT_EQ(contour->GetValuesArray(matrix.get(), &values), Code(10035));
    kv::com::SafeArrayPtr unknown = kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, 1);
    unknown->Data<std::int32_t>()[0] = 999;
    EXPECT_EQ(contour->GetValuesArray(unknown.get(), &values), kv::com::S_FALSE);
    // When none of the ids is known there are no columns, and the array from the successful call
    // before must not be left in the out pointer.
    EXPECT_FALSE(values);
  }

  // Blocks by label: the dielectric's blocks picked, their cross-section as the engine's.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  contour->get_BranchCount(&branches);
  EXPECT_EQ(branches, 0);
  const int block = doc.FindBlockAt(x0, y0);
  ASSERT_GE(block, 0);
  // The label is read from the block under the line's first point, so the test does not have to
  // know what the example calls its dielectric.
  const std::string label = doc.BlockData(static_cast<std::size_t>(block))->name;
  ASSERT_EQ(contour->AddBlocksByLabel(BString::FromUtf8(label), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  ASSERT_EQ(contour->AddBlocksByLabel(BString::FromUtf8(""), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_FALSE);
  values::Contour picked;
  for (std::size_t k = 0; k < doc.Mesh().blocks.size(); ++k)
    if (doc.BlockMeshed(k) && doc.BlockData(k) && doc.BlockData(k)->name == label)
      picked.ToggleBlock(static_cast<int>(k), doc);
  picked.Recalc();
  // The blocks were picked one label at a time in the server and one block at a time in the
  // engine, where ToggleBlock is called once for each meshed block with that label; a second call
  // for a block would take it out again.
  ASSERT_EQ(result->GetQuantity(5503, contour.Get(), made.Put()), kv::com::S_OK);
  const values::IntegralResult area =
      values::ComputeIntegralValue(doc, picked, values::IntegralEntry{103, 0x0A12}.Code());
  // No unit factor is applied, unlike the area over all blocks in the earlier test:
  // ComputeIntegralValue is expected to agree with the result object as it stands.
  EXPECT_DOUBLE_EQ(Magnitude(made.Get()), area[0]);
  EXPECT_GT(area[0], 0.0);
  // A closed contour of a plane problem offers every integral but those of axisymmetric
  // problems only (and of nonlinear problems only, unless the problem's flag 0x2 is set).
  std::int32_t planeIntegrals = 0;
  const bool nonlinear = (doc.Descriptor().flags & 0x2) != 0;
  const std::unique_ptr<kv::post::QuantityList> integrals = kv::post::BuildIntegralQuantities(doc.Descriptor());
  for (const kv::post::PhysicalQuantity& q : integrals->Storage())
    planeIntegrals += (q.GetFlags() & 0x8000) == 0 && (nonlinear || (q.GetFlags() & 0x10000) == 0);
  EXPECT_EQ(integralCount(contour.Get()), planeIntegrals);
  EXPECT_LT(planeIntegrals, everyIntegral);
  // Stepping back takes the last block out again: the cross-section shrinks (or the contour
  // empties when the label has one block).
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_FALSE), kv::com::S_OK);
  // The outcome depends on how many blocks carry the label. With several, a smaller area is left;
  // with one, the contour is empty and the integral answers S_FALSE with nothing to measure.
  const HRESULT after = result->GetQuantity(5503, contour.Get(), made.Put());
  if (after == kv::com::S_OK) {
    EXPECT_LT(Magnitude(made.Get()), area[0]);
  } else {
    EXPECT_EQ(after, kv::com::S_FALSE);
  }
}

// Blocks picked by a point and by label, and taken out again: the contour follows the engine's
// picked region, and a request the contour's state does not allow changes nothing.
TEST_F(RemoteResults, ArcsAddedByAddLineToTakeTheirAngleInRadians) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  // Asks the server each time it is called, so it follows the contour as parts are added. A failed
  // read gives -1, which no length can match.
  const auto length = [&] {
    double v = -1;
    contour->get_Length(&v);
    return v;
  };

  // A half circle between the conductors, then closed by a second half turn.
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  // The radius halfway between the conductors, brought into the model's unit: radii 1 and 5 with a
  // factor of 1 give 3.
  const float r = static_cast<float>(0.5 * (kv::examples::CoaxialInnerRadius() + kv::examples::CoaxialOuterRadius()) / unit);
  ComPtr<Point> p0, p1;
  application_->MakePoint(r, 0, p0.Put());
  application_->MakePoint(-r, 0, p1.Put());
  VariantBool added = kv::com::VARIANT_FALSE;
  ASSERT_EQ(contour->AddLineTo(p0.Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(p1.Get(), std::numbers::pi, &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  // Half a turn at radius r is pi times r long, about 9.42 for r = 3. An angle taken as degrees
  // would give an almost straight line of length 2 r, which is 6.
  EXPECT_NEAR(length(), std::numbers::pi * r, 1e-5 * r);

  // Its integrals are the engine's along the same arc.
  values::Contour arc;
  arc.AddPart(arc.AddBranch(), {r, 0}, {}, {-r, 0}, {}, std::numbers::pi);
  arc.Recalc();
  ASSERT_NEAR(arc.length, std::numbers::pi * r, 1e-5 * r);
  const std::vector<values::IntegralEntry>* table = values::IntegralTableOfKind(doc.Kind());
  ASSERT_TRUE(table);
  int compared = 0;
  for (const values::IntegralEntry& e : *table) {
    if (!(e.flags & values::IntegralFlags::kContour)) continue;
    SCOPED_TRACE(e.id);
    ASSERT_EQ(result->GetQuantity(e.id, contour.Get(), made.Put()), kv::com::S_OK);
    const values::IntegralResult expected = values::ComputeIntegralValue(doc, arc, e.Code());
    const double want = (e.flags & values::IntegralFlags::kVector) ? std::hypot(expected[0], expected[1]) : expected[0];
    // The bound is relative for large values and absolute below 1, since an integral that cancels
    // out along the arc leaves rounding noise near zero on both sides.
    EXPECT_NEAR(Magnitude(made.Get()), want, 1e-9 * std::max(1.0, std::fabs(want)));
    ++compared;
  }
  EXPECT_GT(compared, 0);

  // Closing without a point: the full circle.
  ASSERT_EQ(contour->AddLineTo(nullptr, std::numbers::pi, &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  VariantBool closed = kv::com::VARIANT_FALSE;
  contour->get_Closed(&closed);
  // The null point stood for the contour's start, so the second half turn ends where the first
  // began. That is what makes the contour closed and gives it an area.
  EXPECT_EQ(closed, kv::com::VARIANT_TRUE);
  EXPECT_NEAR(length(), 2 * std::numbers::pi * r, 2e-5 * r);
  double area = 0;
  contour->get_Area(&area);
  // The full circle encloses pi times r squared; for r = 3 that is about 28.27, beside a length of
  // about 18.85.
  EXPECT_NEAR(area, std::numbers::pi * r * r, 2e-5 * r * r);
}

// Typed points are where they are typed: a point near a model vertex is not taken onto it
// because the window shows the model small (snapping by pixels belongs to the mouse).
TEST_F(RemoteResults, PointsAddedByAddLineToDoNotSnapByTheWindowsScale) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);
  const float* bounds = doc.Bounds();
  // The larger side of the model is the yardstick for the zoom, the offset from the vertex and the
  // tolerance, so the test does not depend on the example's dimensions.
  const float size = std::max(bounds[2] - bounds[0], bounds[3] - bounds[1]);
  // The model a few pixels wide: the mouse's snap distance is larger than the model.
  ComPtr<Point> lower, upper;
  application_->MakePoint(-100 * size, -100 * size, lower.Put());
  application_->MakePoint(100 * size, 100 * size, upper.Put());
  // The rectangle is 200 times the model's size each way, so in a window 600 pixels wide the model
  // would cover about 3 pixels.
  ASSERT_EQ(window->Zoom(lower.Get(), upper.Get()), kv::com::S_OK);
  int vertex = -1;
  for (std::size_t v = 0; v < doc.Mesh().vertices.size() && vertex < 0; ++v)
    if (doc.Mesh().vertices[v].firstEnd >= 0) vertex = static_cast<int>(v);
  ASSERT_GE(vertex, 0);
  // The start is put two hundredths of the model's size to the right of a vertex: close in pixels
  // at this zoom, yet clearly apart in the model's coordinates.
  const float x = doc.VertexX(static_cast<std::size_t>(vertex)) + 0.02f * size, y = doc.VertexY(static_cast<std::size_t>(vertex));
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ComPtr<Point> p0, p1;
  application_->MakePoint(x, y, p0.Put());
  application_->MakePoint(x, y + 0.1f * size, p1.Put());
  VariantBool added = kv::com::VARIANT_FALSE;
  ASSERT_EQ(contour->AddLineTo(p0.Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(contour->AddLineTo(p1.Get(), 0, &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  double length = 0;
  contour->get_Length(&length);
  // If the start were drawn onto the vertex, the line would be the root of 0.02 squared plus 0.1
  // squared, about 0.102 times the size. That is two percent too long, far outside this bound.
  EXPECT_NEAR(length, 0.1 * size, 1e-5 * size);
}

TEST_F(RemoteResults, TheWindowCollectionTellsAFieldPictureByItsType) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  // Asking for the field window first makes sure that there is one; its caption is then the key by
  // which it is found again among the application's windows.
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> field = As<FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  BString fieldCaption;
  ASSERT_EQ(field->get_Caption(&fieldCaption), kv::com::S_OK);
  ComPtr<Windows> windows;
  ASSERT_EQ(application_->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  windows->get_Count(&count);
  int fieldPictures = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Window> window;
    ASSERT_EQ(windows->get_Item(kv::com::Variant::FromI4(i), window.Put()), kv::com::S_OK);
    BString caption;
    window->get_Caption(&caption);
    std::int32_t type = 0;
    // The type is read through the plain Window interface, so a client that walks the collection
    // can tell a field picture without querying for FieldWindow.
    ASSERT_EQ(window->get_WindowType(&type), kv::com::S_OK);
    // Windows with other captions are passed over after their type has been read, so that call
    // must succeed for every window in the collection.
    if (caption.ToUtf8() != fieldCaption.ToUtf8()) continue;
    EXPECT_EQ(type, 3) << caption.ToUtf8();
    ++fieldPictures;
  }
  EXPECT_EQ(fieldPictures, 1);
}

TEST_F(RemoteResults, BlocksAreAddedAndRemovedByPointAndByLabel) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);

  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double r = (a + 0.5 * (b - a)) / unit;
  // A place in the middle of the gap, half a radian from the x axis.
  const float x = static_cast<float>(r * std::cos(0.5)), y = static_cast<float>(r * std::sin(0.5));
  const int block = doc.FindBlockAt(x, y);
  ASSERT_GE(block, 0);
  const std::string label = doc.BlockData(static_cast<std::size_t>(block))->name;
  ComPtr<Point> inside;
  application_->MakePoint(x, y, inside.Put());
  const auto branches = [&] {
    std::int32_t n = -1;
    contour->get_BranchCount(&n);
    return n;
  };
  // The area of the picked blocks, or -1 when the result offers no quantity for the contour as it
  // stands.
  const auto crossSection = [&] {
    ComPtr<kv::com::IDispatch> q;
    return result->GetQuantity(5503, contour.Get(), q.Put()) == kv::com::S_OK ? Magnitude(q.Get()) : -1.0;
  };
  // Two reference regions are built in the engine: the single block under the point and all meshed
  // blocks with its label. They coincide when the label has just one block.
  values::Contour one;
  one.ToggleBlock(block, doc);
  one.Recalc();
  const double blockArea = values::ComputeIntegralValue(doc, one, values::IntegralEntry{103, 0x0A12}.Code())[0];
  ASSERT_GT(blockArea, 0.0);
  values::Contour labelled;
  for (std::size_t k = 0; k < doc.Mesh().blocks.size(); ++k)
    if (doc.BlockMeshed(k) && doc.BlockData(k) && doc.BlockData(k)->name == label)
      labelled.ToggleBlock(static_cast<int>(k), doc);
  labelled.Recalc();
  const double labelArea = values::ComputeIntegralValue(doc, labelled, values::IntegralEntry{103, 0x0A12}.Code())[0];

  // The steps form one sequence on one contour, each starting from the state the step before left,
  // so they can be neither reordered nor run singly. Adding a question mark to the label gives a
  // name that the block at the point does not have.
  struct Step {
    const char* what;
    // The edit receives the place for the method's answer and returns its HRESULT. It captures the
    // contour and the point by reference, so it has to run while they are in scope.
    std::function<HRESULT(VariantBool*)> edit;
    bool changed;
    double area;  ///< the cross-section afterwards, -1 for none
  } steps[] = {
      {"removing from an empty contour",
       [&](VariantBool* f) { return contour->RemoveBlocks(BString::FromUtf8(""), inside.Get(), f); }, false, -1},
      {"adding without point and label", [&](VariantBool* f) { return contour->AddBlocks(BString(), nullptr, f); },
       false, -1},
      {"adding the block at a point under another label",
       [&](VariantBool* f) { return contour->AddBlocks(BString::FromUtf8(label + "?"), inside.Get(), f); }, false, -1},
      {"adding the block at the point",
       [&](VariantBool* f) { return contour->AddBlocks(BString::FromUtf8(label), inside.Get(), f); }, true,
       blockArea},
      {"adding it again", [&](VariantBool* f) { return contour->AddBlocks(BString(), inside.Get(), f); }, false,
       blockArea},
      {"removing it under another label",
       [&](VariantBool* f) { return contour->RemoveBlocks(BString::FromUtf8(label + "?"), inside.Get(), f); },
       false, blockArea},
      {"removing the block at the point",
       [&](VariantBool* f) { return contour->RemoveBlocks(BString(), inside.Get(), f); }, true, -1},
      {"adding by label", [&](VariantBool* f) { return contour->AddBlocksByLabel(BString::FromUtf8(label), f); },
       true, labelArea},
      {"removing the block at the point from the label's region",
       [&](VariantBool* f) { return contour->RemoveBlocks(BString::FromUtf8(label), inside.Get(), f); },
       labelArea > blockArea, labelArea > blockArea ? labelArea - blockArea : -1},
      {"removing by label", [&](VariantBool* f) { return contour->RemoveBlocksByLabel(BString::FromUtf8(label), f); },
       true, -1},
  };
  for (const Step& step : steps) {
    // The value 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a method that leaves its answer
    // unwritten fails in both cases.
    VariantBool changed = 7;
    // Each edit is expected to answer S_OK, including those that change nothing; a client learns
    // from the flag whether the contour changed.
    EXPECT_EQ(step.edit(&changed), kv::com::S_OK) << step.what;
    EXPECT_EQ(changed, step.changed ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE) << step.what;
    if (step.area < 0) {
      EXPECT_EQ(branches(), 0) << step.what;
    } else {
      EXPECT_NEAR(crossSection(), step.area, 1e-9 * step.area) << step.what;
    }
  }

  // Without point and label a removal clears a contour of one branch and leaves one of more.
  VariantBool changed = 0;
  ASSERT_EQ(contour->AddBlocksByLabel(BString::FromUtf8(label), &changed), kv::com::S_OK);
  ASSERT_EQ(changed, kv::com::VARIANT_TRUE);
  const std::int32_t picked = branches();
  ASSERT_GT(picked, 0);
  ASSERT_EQ(contour->RemoveBlocksByLabel(BString(), &changed), kv::com::S_OK);
  EXPECT_EQ(changed, picked == 1 ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE);
  EXPECT_EQ(branches(), picked == 1 ? 0 : picked);
  // An open line allows neither.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ComPtr<Point> far;
  application_->MakePoint(0.9f * x, 0.9f * y, far.Put());
  contour->AddLineTo(inside.Get(), 0, &changed);
  contour->AddLineTo(far.Get(), 0, &changed);
  // The two calls above are not checked one by one; a single branch proves that both points were
  // taken and that the contour now is an open line.
  ASSERT_EQ(branches(), 1);
  EXPECT_EQ(contour->AddBlocks(BString(), inside.Get(), &changed), kv::com::S_OK);
  EXPECT_EQ(changed, kv::com::VARIANT_FALSE);
  EXPECT_EQ(contour->RemoveBlocksByLabel(BString(), &changed), kv::com::S_OK);
  EXPECT_EQ(changed, kv::com::VARIANT_FALSE);
  EXPECT_EQ(branches(), 1);
}

// The field window zooms as the mouse does, keeps its state in a picture-settings file that a
// load restores (a damaged file changes nothing), shows and hides the legend, and answers no
// pick before the mouse made one.
TEST_F(RemoteResults, FieldWindowZoomsKeepsItsStateAndShowsTheLegend) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);

  // The visible rectangle {left, bottom, right, top} that a save of the window wrote.
  const auto saved = [&](const std::string& name) -> std::optional<std::array<float, 4>> {
    // The server writes the file and this process reads it back with the engine's loader, so the
    // lambda has a side effect: it creates or overwrites the file of that name. Later steps load
    // some of these files again.
    if (window->SaveState(BString::FromUtf8(name)) != kv::com::S_OK) return std::nullopt;
    values::FieldViewState state;
    // The loader is given a state whose settings are already those of the general postprocessor,
    // matching the document it reads for.
    state.settings = values::PictureSettings::General();
    // A bare name is looked for beside the problem with .kps added, where the window is expected
    // to have put it; a name with a slash is used as a path just as it is.
    const fs::path file = name.find('/') == std::string::npos ? path_.parent_path() / (name + ".kps") : fs::path(name);
    if (!values::LoadPictureSettings(file, doc, state).ok) return std::nullopt;
    return state.visible;
  };
  const float* bounds = doc.Bounds();
  // Zooming without any corner shows the whole model, which gives the later steps a known starting
  // view.
  ASSERT_EQ(window->Zoom(nullptr, nullptr), kv::com::S_OK);
  const std::optional<std::array<float, 4>> whole = saved("whole");
  ASSERT_TRUE(whole);
  EXPECT_LE((*whole)[0], bounds[0]);
  EXPECT_LE((*whole)[1], bounds[1]);
  EXPECT_GE((*whole)[2], bounds[2]);
  EXPECT_GE((*whole)[3], bounds[3]);
  const float wholeWidth = (*whole)[2] - (*whole)[0];

  // One corner zooms in by two around it.
  const float cx = 0.5f * (bounds[0] + bounds[2]) + 0.1f * (bounds[2] - bounds[0]);
  const float cy = 0.5f * (bounds[1] + bounds[3]);
  ComPtr<Point> centre;
  application_->MakePoint(cx, cy, centre.Put());
  ASSERT_EQ(window->Zoom(centre.Get(), nullptr), kv::com::S_OK);
  // This name contains slashes, so the save goes by a full path; the others use bare names and so
  // test the naming beside the problem.
  const std::optional<std::array<float, 4>> doubled = saved((path_.parent_path() / "doubled.kps").string());
  ASSERT_TRUE(doubled);
  // A view 10 wide must become 5 wide, give or take 0.2, and its middle must lie on the given
  // point within the same distance.
  EXPECT_NEAR((*doubled)[2] - (*doubled)[0], wholeWidth / 2, 0.02 * wholeWidth);
  EXPECT_NEAR(0.5f * ((*doubled)[0] + (*doubled)[2]), cx, 0.02 * wholeWidth);
  EXPECT_NEAR(0.5f * ((*doubled)[1] + (*doubled)[3]), cy, 0.02 * wholeWidth);

  // Two corners, given in either order: the view shows the rectangle between them and little
  // more.
  ComPtr<Point> lower, upper;
  const float w = 0.05f * (bounds[2] - bounds[0]);
  application_->MakePoint(cx + w, cy + w, upper.Put());
  application_->MakePoint(cx - w, cy - w, lower.Put());
  // The upper corner is passed first on purpose: the rectangle must not depend on the order of its
  // corners.
  ASSERT_EQ(window->Zoom(upper.Get(), lower.Get()), kv::com::S_OK);
  const std::optional<std::array<float, 4>> band = saved("band");
  ASSERT_TRUE(band);
  // (The corners are taken to whole pixels of the doubled view.)
  const float pixels = 0.02f * wholeWidth;
  EXPECT_LE((*band)[0], cx - w + pixels);
  EXPECT_LE((*band)[1], cy - w + pixels);
  EXPECT_GE((*band)[2], cx + w - pixels);
  EXPECT_GE((*band)[3], cy + w - pixels);
  // The rectangle is a tenth of the model's width, so a view below a quarter of the first one
  // shows that the zoom really happened and still leaves room for the window's proportions.
  EXPECT_LT((*band)[2] - (*band)[0], 0.25f * wholeWidth);

  // Loading the first file restores its rectangle; a missing or damaged file changes nothing.
  ASSERT_EQ(window->LoadState(BString::FromUtf8("whole")), kv::com::S_OK);
  const std::optional<std::array<float, 4>> back = saved("back");
  ASSERT_TRUE(back);
  // The server's window may have been laid out again since the save, so the rectangle is fitted
  // to the view as it is now: centred on the saved one, holding it, and as wide or as high.
  const float tolerance = 1e-4f * wholeWidth;
  // The sums of opposite edges are twice the centre, so the allowed difference is doubled too.
  EXPECT_NEAR((*back)[0] + (*back)[2], (*whole)[0] + (*whole)[2], 2 * tolerance);
  EXPECT_NEAR((*back)[1] + (*back)[3], (*whole)[1] + (*whole)[3], 2 * tolerance);
  EXPECT_LE((*back)[0], (*whole)[0] + tolerance);
  EXPECT_LE((*back)[1], (*whole)[1] + tolerance);
  EXPECT_GE((*back)[2], (*whole)[2] - tolerance);
  EXPECT_GE((*back)[3], (*whole)[3] - tolerance);
  // Fitting a rectangle into a view of other proportions keeps one of its two sizes and enlarges
  // the other, so it is enough that either the width or the height agrees.
  EXPECT_TRUE(std::abs(((*back)[2] - (*back)[0]) - wholeWidth) <= 2 * tolerance ||
              std::abs(((*back)[3] - (*back)[1]) - ((*whole)[3] - (*whole)[1])) <= 2 * tolerance);
  EXPECT_EQ(window->LoadState(BString::FromUtf8("absent")), kv::com::S_FALSE);
  {
    std::ofstream damaged(path_.parent_path() / "damaged.kps", std::ios::binary);
    damaged << "ES 321 and then nothing a settings file holds";
  }
  EXPECT_EQ(window->LoadState(BString::FromUtf8("damaged")), kv::com::S_FALSE);
  const std::optional<std::array<float, 4>> kept = saved("kept");
  ASSERT_TRUE(kept);
  // Exact equality: after the two refused loads the view must be untouched, not merely close to
  // what it was.
  EXPECT_EQ(*kept, *back);
  // The result object keeps the state of its first field window, its contour with it.
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  VariantBool added = 0;
  // The label is empty, so the point alone chooses the block. This gives the saved state a contour
  // to bring back.
  ASSERT_EQ(contour->AddBlocks(BString(), centre.Get(), &added), kv::com::S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);
  std::int32_t branches = 0;
  contour->get_BranchCount(&branches);
  ASSERT_GT(branches, 0);
  ASSERT_EQ(result->SaveState(BString::FromUtf8("through the result")), kv::com::S_OK);
  // The contour is cleared between saving and loading, so the branches counted afterwards can have
  // come from the file alone.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(result->LoadState(BString::FromUtf8("through the result")), kv::com::S_OK);
  std::int32_t restored = -1;
  contour->get_BranchCount(&restored);
  EXPECT_EQ(restored, branches);
  // This saves once more under the same name, overwriting the file just loaded, and shows that the
  // state kept through the result object holds the window's rectangle as well.
  EXPECT_EQ(saved("through the result"), kept);
  EXPECT_EQ(result->LoadState(BString::FromUtf8("absent")), kv::com::S_FALSE);

  // The legend pane comes and goes.
  for (const VariantBool shown : {kv::com::VARIANT_FALSE, kv::com::VARIANT_TRUE, kv::com::VARIANT_FALSE}) {
    ASSERT_EQ(window->put_LegendVisible(shown), kv::com::S_OK);
    VariantBool now = 7;
    ASSERT_EQ(window->get_LegendVisible(&now), kv::com::S_OK);
    EXPECT_EQ(now, shown);
  }

  // Nothing picked by the mouse yet.
  ComPtr<Point> first, second;
  std::int32_t flags = -1;
  // The flag starts as true before each kind of pick, so reading false afterwards shows that the
  // method wrote it although it answered S_FALSE.
  VariantBool picked = kv::com::VARIANT_TRUE;
  EXPECT_EQ(window->PickTwoPoints(kv::com::VARIANT_FALSE, first.Put(), second.Put(), &flags, &picked), kv::com::S_FALSE);
  EXPECT_EQ(picked, kv::com::VARIANT_FALSE);
  EXPECT_FALSE(first);
  picked = kv::com::VARIANT_TRUE;
  EXPECT_EQ(window->PickPointMode3(kv::com::VARIANT_TRUE, first.Put(), &flags, &picked), kv::com::S_FALSE);
  EXPECT_EQ(picked, kv::com::VARIANT_FALSE);
  picked = kv::com::VARIANT_TRUE;
  EXPECT_EQ(window->PickPoint(kv::com::VARIANT_FALSE, first.Put(), &flags, &picked), kv::com::S_FALSE);
  EXPECT_EQ(picked, kv::com::VARIANT_FALSE);
  EXPECT_EQ(window->PickPoint(kv::com::VARIANT_FALSE, first.Put(), &flags, nullptr), kv::com::E_POINTER);
}

// Model edges chained onto the contour: by label from the model's first edge, and the one
// labelled edge nearest a point, as the engine chains it.
TEST_F(RemoteResults, EdgesAreChainedByLabelAndNearAPoint) {
  namespace values = kv::post::values;
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);
  ComPtr<Contour> contour;
  ASSERT_EQ(window->get_Contour(contour.Put()), kv::com::S_OK);
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  const auto branches = [&] {
    std::int32_t n = -1;
    contour->get_BranchCount(&n);
    return n;
  };
  const auto length = [&] {
    double metres = -1;
    contour->get_Length(&metres);
    return metres;
  };

  VariantBool added = kv::com::VARIANT_TRUE;
  ASSERT_EQ(contour->AddEdgesByLabel(BString::FromUtf8("no edge has this label"), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_FALSE);
  EXPECT_EQ(branches(), 0);
  // An empty label does not mean that no edge matches: it chains edges whatever their label. An
  // unknown label, as above, adds nothing but still answers S_OK.
  ASSERT_EQ(contour->AddEdgesByLabel(BString(), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  EXPECT_EQ(branches(), 1);
  EXPECT_GT(length(), 0.0);
  // The chain ran until it closed or ended: nothing more joins it.
  const double chained = length();
  ASSERT_EQ(contour->AddEdgesByLabel(BString(), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_FALSE);
  EXPECT_EQ(length(), chained);

  // A labelled edge, found by a point on it under its label.
  const kv::post::ResultsMesh& mesh = doc.Mesh();
  int edge = -1;
  // Takes the first edge that has a label and does not carry the flag 0x8; the loop stops as soon
  // as one is found.
  for (std::size_t e = 0; e < mesh.edges.size() && edge < 0; ++e)
    if (mesh.edges[e].label >= 0 && !(mesh.edges[e].fileFlags & 0x8)) edge = static_cast<int>(e);
  ASSERT_GE(edge, 0);
  const kv::post::MeshEdge& e = mesh.edges[static_cast<std::size_t>(edge)];
  const std::string label = mesh.labels[static_cast<std::size_t>(e.label)].name;
  double nx = 0, ny = 0;
  // The middle of the chord is handed in and the nearest place on the edge comes back in nx and
  // ny. For a curved edge the two differ: on a quarter circle of radius 1 the chord's middle is
  // about 0.707 from the centre, not 1.
  doc.EdgeDistance(static_cast<std::size_t>(edge),
                   0.5 * (doc.VertexX(static_cast<std::size_t>(e.vertex[0])) + doc.VertexX(static_cast<std::size_t>(e.vertex[1]))),
                   0.5 * (doc.VertexY(static_cast<std::size_t>(e.vertex[0])) + doc.VertexY(static_cast<std::size_t>(e.vertex[1]))),
                   &nx, &ny);
  const float mx = static_cast<float>(nx), my = static_cast<float>(ny);
  ComPtr<Point> middle;
  application_->MakePoint(mx, my, middle.Put());
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ASSERT_EQ(contour->AddEdges(BString::FromUtf8(label), middle.Get(), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_TRUE);
  values::Contour expected;
  // The engine starts its chain at the same edge, so equal lengths mean that the server picked
  // this edge from the label and point and followed it equally far.
  expected.AppendEdgeChain(expected.AddBranch(), edge, doc);
  expected.Recalc();
  EXPECT_NEAR(length(), expected.length, 1e-6 * expected.length);
  // A contour of drawn lines that does not end on a vertex takes no edges.
  ASSERT_EQ(contour->Clear(kv::com::VARIANT_TRUE), kv::com::S_OK);
  ComPtr<Point> p0, p1;
  application_->MakePoint(0.3f * mx + 0.01f, 0.3f * my + 0.01f, p0.Put());
  application_->MakePoint(0.6f * mx + 0.01f, 0.6f * my + 0.02f, p1.Put());
  contour->AddLineTo(p0.Get(), 0, &added);
  contour->AddLineTo(p1.Get(), 0, &added);
  ASSERT_EQ(branches(), 1);
  const double drawn = length();
  ASSERT_EQ(contour->AddEdgesByLabel(BString(), &added), kv::com::S_OK);
  EXPECT_EQ(added, kv::com::VARIANT_FALSE);
  EXPECT_EQ(length(), drawn);
}

TEST_F(RemoteResults, FieldPictureIsACopyThatReachesTheViewWhenPutBack) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  ASSERT_TRUE(window);
  using kv::com::S_FALSE;
  using kv::com::S_OK;
  using kv::com::VARIANT_FALSE;
  using kv::com::VARIANT_TRUE;

  EXPECT_EQ(window->get_FieldPicture(nullptr), kv::com::E_POINTER);
  EXPECT_EQ(window->put_FieldPicture(nullptr), kv::com::E_POINTER);
  // The whole model in sight: its automatic values are those the view opened with.
  ASSERT_EQ(window->Zoom(nullptr, nullptr), S_OK);
  // Two pictures are fetched before anything is changed: the first is edited throughout the test,
  // the second stays as it was to show that the copies share nothing.
  ComPtr<FieldPicture> picture, other;
  ASSERT_EQ(window->get_FieldPicture(picture.Put()), S_OK);
  ASSERT_EQ(window->get_FieldPicture(other.Put()), S_OK);
  ASSERT_TRUE(picture && other);
  ComPtr<FieldWindow> back;
  ASSERT_EQ(picture->get_FieldWindow(back.Put()), S_OK);
  std::int32_t type = 0;
  back->get_WindowType(&type);
  EXPECT_EQ(type, 3);

  // The limits of the colour map's quantity are the automatic ones at first.
  const std::int32_t potential = AutomationIdFromQuantity(0);
  std::int32_t colour = -2;
  // The limits belong to the quantity of the colour map, so that quantity is set before they are
  // read.
  ASSERT_EQ(picture->put_ColorMapQuantity(potential), S_OK);
  ASSERT_EQ(picture->get_ColorMapQuantity(&colour), S_OK);
  EXPECT_EQ(colour, potential);
  double lower = 0, upper = 0, value = 0;
  ASSERT_EQ(picture->get_Limit(0, &lower), S_OK);
  ASSERT_EQ(picture->get_Limit(1, &upper), S_OK);
  EXPECT_LT(lower, upper);
  // The index 0 is the lower limit and 1 the upper; the numbers on either side of these two are
  // refused, for reading and for writing.
  EXPECT_EQ(picture->get_Limit(2, &value), Code(10024));
  EXPECT_EQ(picture->put_Limit(-1, 1.0), Code(10024));
  ASSERT_EQ(picture->put_Limit(0, -12345.5), S_OK);
  picture->get_Limit(0, &value);
  EXPECT_EQ(value, -12345.5);
  ASSERT_EQ(picture->put_Limit(0, 3.402823466e38), S_OK);
  // The value just written is the largest float, which stands for an automatic limit: reading
  // gives back the lower limit from the start and not the huge number.
  picture->get_Limit(0, &value);
  EXPECT_EQ(value, lower);
  // A limit of its own is set first, so that the upper limit read after writing NaN shows a real
  // return to the automatic value.
  picture->put_Limit(1, 7.0);
  ASSERT_EQ(picture->put_Limit(1, std::nan("")), S_OK);
  picture->get_Limit(1, &value);
  EXPECT_EQ(value, upper);

  // Steps and scales keep their magnitude, in single precision.
  ASSERT_EQ(picture->put_VectorGridStep(-0.02), S_OK);
  picture->get_VectorGridStep(&value);
  // The nearest float to 0.02 is not the double 0.02, so the expected value takes the same way
  // through float. The 2.5 and 3.0 below are exact in both.
  EXPECT_EQ(value, double(0.02f));
  ASSERT_EQ(picture->put_IsolineStep(-2.5), S_OK);
  picture->get_IsolineStep(&value);
  EXPECT_EQ(value, 2.5);
  ASSERT_EQ(picture->put_VectorScale(-3.0), S_OK);
  picture->get_VectorScale(&value);
  EXPECT_EQ(value, 3.0);
  // The colour count needs three colours at least.
  std::int32_t count = 0;
  EXPECT_EQ(picture->put_IntervalCount(2), Code(34029));
  ASSERT_EQ(picture->put_IntervalCount(3), S_OK);
  picture->get_IntervalCount(&count);
  EXPECT_EQ(count, 3);

  // Layers: the colour map off and on, the arrows by kind, isolines and mesh; the displays of
  // the other postprocessors read fixed values.
  ASSERT_EQ(picture->put_ColorMapQuantity(-1), S_OK);
  picture->get_ColorMapQuantity(&colour);
  EXPECT_EQ(colour, -1);
  ASSERT_EQ(picture->put_ColorMapQuantity(potential), S_OK);
  picture->get_ColorMapQuantity(&colour);
  EXPECT_EQ(colour, potential);
  std::int32_t vector = 0;
  ASSERT_EQ(picture->put_VectorQuantity(5), S_OK);
  picture->get_VectorQuantity(&vector);
  // The number written and the number read belong to different lists: writing 5 reads back as the
  // id of quantity 4, and writing 2 as that of quantity 1. Writing -1 turns the arrows off and
  // also reads as -1.
  EXPECT_EQ(vector, AutomationIdFromQuantity(4));
  ASSERT_EQ(picture->put_VectorQuantity(-1), S_OK);
  picture->get_VectorQuantity(&vector);
  EXPECT_EQ(vector, -1);
  ASSERT_EQ(picture->put_VectorQuantity(2), S_OK);
  picture->get_VectorQuantity(&vector);
  EXPECT_EQ(vector, AutomationIdFromQuantity(1));
  kv::com::VariantBool on = 0;
  ASSERT_EQ(picture->put_MeshVisible(VARIANT_TRUE), S_OK);
  picture->get_MeshVisible(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  ASSERT_EQ(picture->put_IsolinesVisible(VARIANT_FALSE), S_OK);
  picture->get_IsolinesVisible(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_EQ(picture->put_DeformedShapeVisible(VARIANT_TRUE), S_OK);
  // The setter answered S_OK, yet the display stays off. A client cannot take that answer as proof
  // that this picture shows deformed shapes.
  picture->get_DeformedShapeVisible(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  std::int32_t secondary = 0;
  picture->put_SecondaryQuantity(218);
  picture->get_SecondaryQuantity(&secondary);
  EXPECT_EQ(secondary, -1);
  // The phase lives in the object, exact at the quarter turns.
  ASSERT_EQ(picture->put_Phase(90), S_OK);
  picture->get_Phase(&value);
  EXPECT_EQ(value, 90.0);
  picture->put_Phase(-90);
  picture->get_Phase(&value);
  EXPECT_EQ(value, -90.0);

  // Nothing reached the view, and the second copy is independent of the first.
  ComPtr<FieldPicture> untouched;
  ASSERT_EQ(window->get_FieldPicture(untouched.Put()), S_OK);
  untouched->get_IntervalCount(&count);
  // The check relies on the view not having opened with three colours itself; the same holds for
  // the second copy below.
  EXPECT_NE(count, 3);
  untouched->get_MeshVisible(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  other->get_IntervalCount(&count);
  EXPECT_NE(count, 3);

  // Put back, the view takes the copy; a get and put at once changes nothing.
  ASSERT_EQ(window->put_FieldPicture(picture.Get()), S_OK);
  // The first round reads what the view took over and puts that straight back; the second reads
  // again, so anything lost or rounded in a get and put would show.
  for (int round = 0; round < 2; ++round) {
    ComPtr<FieldPicture> now;
    ASSERT_EQ(window->get_FieldPicture(now.Put()), S_OK);
    now->get_IntervalCount(&count);
    EXPECT_EQ(count, 3);
    now->get_MeshVisible(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    now->get_VectorGridStep(&value);
    EXPECT_EQ(value, double(0.02f));
    now->get_VectorQuantity(&vector);
    EXPECT_EQ(vector, AutomationIdFromQuantity(1));
    now->get_ColorMapQuantity(&colour);
    EXPECT_EQ(colour, potential);
    if (round == 0) {
      ASSERT_EQ(window->put_FieldPicture(now.Get()), S_OK);
    }
  }

  // The legend is copied while its pane is open; a picture without colour map closes it.
  kv::com::VariantBool legend = 0;
  ASSERT_EQ(window->put_LegendVisible(VARIANT_TRUE), S_OK);
  window->get_LegendVisible(&legend);
  ASSERT_EQ(legend, VARIANT_TRUE);
  EXPECT_EQ(window->CopyLegendToClipboard(), S_OK);
  // The first copy is still usable after it was put into the window. Changing it again has no
  // effect on the view until it is put back a second time.
  picture->put_ColorMapQuantity(-1);
  ASSERT_EQ(window->put_FieldPicture(picture.Get()), S_OK);
  window->get_LegendVisible(&legend);
  EXPECT_EQ(legend, VARIANT_FALSE);
  EXPECT_EQ(window->CopyLegendToClipboard(), S_FALSE);
}

// The local quantities of a stress or harmonic document at a point: the collection there, the
// one made without a point, and each item's id through the postprocessor's own table and value
// as the document evaluates it (expected(number) gives it).
void CheckLocalQuantities(IResult* result, IApplication* application, double x, double y,
                          const kv::post::hs::IntrinsicQuantityList& list,
                          const std::function<std::int32_t(std::int32_t)>& numberOfId,
                          const std::function<std::optional<double>(std::int32_t)>& expected, double tolerance) {
  // The assertions in this helper end the helper and not the test that called it, because a fatal
  // failure in googletest returns from the current function.
  ComPtr<Point> inside;
  application->MakePoint(x, y, inside.Put());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldQuantitiesAt(nullptr, made.Put()), kv::com::S_OK);
  ComPtr<FieldQuantities> all = As<FieldQuantities>(made.Get());
  ASSERT_EQ(result->FieldQuantitiesAt(inside.Get(), made.Put()), kv::com::S_OK);
  ComPtr<FieldQuantities> here = As<FieldQuantities>(made.Get());
  ASSERT_TRUE(all && here);
  std::int32_t countAll = 0, countHere = 0;
  all->get_Count(&countAll);
  here->get_Count(&countHere);
  std::int32_t offered = 0;
  // Quantities with the flag 0x2 are left out of the count, so the collection made without a point
  // has to hold exactly the others. Each comparison adds 0 or 1.
  for (const kv::post::hs::PhysicalQuantity& q : list.Items()) offered += (q.GetFlags() & 0x2) == 0;
  EXPECT_EQ(countAll, offered);
  EXPECT_GT(countHere, 3);
  EXPECT_LE(countHere, countAll);
  int checked = 0;
  for (std::int32_t i = 1; i <= countHere; ++i) {
    ComPtr<FieldQuantity> q;
    ASSERT_EQ(here->get_Item(kv::com::Variant::FromI4(i), q.Put()), kv::com::S_OK);
    std::int32_t id = 0;
    ASSERT_EQ(q->get_Id(&id), kv::com::S_OK);
    BString name;
    q->get_Name(&name);
    kv::com::VariantBool defined = 0;
    ASSERT_EQ(q->Defined(inside.Get(), nullptr, &defined), kv::com::S_OK);
    EXPECT_EQ(defined, kv::com::VARIANT_TRUE) << name.ToUtf8();
    ComPtr<Quantity> value;
    ASSERT_EQ(q->Value(inside.Get(), nullptr, value.Put()), kv::com::S_OK) << name.ToUtf8();
    ASSERT_TRUE(value);
    double v = 0;
    value->get_Magnitude(&v);
    // A negative id has no number in the postprocessor's table. The quantity must still be defined
    // and have a value here, but it is not compared.
    if (id < 0) continue;
    const std::int32_t number = numberOfId(id);
    ASSERT_NE(list.FindById(number), nullptr) << id;
    const std::optional<double> e = expected(number);
    ASSERT_TRUE(e) << name.ToUtf8();
    // The bound is relative to the expected value, so a tolerance of 0 demands equality, and an
    // expected zero has to be met exactly whatever the tolerance.
    EXPECT_NEAR(v, *e, tolerance * std::abs(*e)) << name.ToUtf8();
    ++checked;
  }
  EXPECT_GT(checked, 3);
  // Adding what is there changes nothing; after a clear the adds give the order.
  ComPtr<FieldQuantity> first;
  ASSERT_EQ(here->get_Item(kv::com::Variant::FromI4(1), first.Put()), kv::com::S_OK);
  std::int32_t firstId = 0;
  first->get_Id(&firstId);
  // The id comes from the collection itself, so it is certainly there already and the count must
  // stay the same.
  EXPECT_EQ(here->Add(firstId), kv::com::S_OK);
  here->get_Count(&countAll);
  EXPECT_EQ(countAll, countHere);
  ASSERT_EQ(here->Clear(), kv::com::S_OK);
  EXPECT_EQ(here->Add(firstId), kv::com::S_OK);
  here->get_Count(&countAll);
  EXPECT_EQ(countAll, 1);
}

TEST_F(RemoteResults, QuantitiesOfStressAndHarmonicResultsAtAPointAndOverTheModel) {
  {
    // The stress part has a scope of its own, so its document and problem are closed before the
    // fixture's path_ moves on to the harmonic example.
    ComPtr<IResult> result = SolvedResult("thick_cylinder");
    ASSERT_TRUE(result);
    solver_testing::OpenProblem problem(path_);
    DavuZaduzStress::ShowDoc doc;
    doc.autoDelete = false;
    doc.Open(problem.Doc());
    ASSERT_TRUE(doc.IsOpen());
    float b[4];
    doc.Bounds(b);
    std::optional<std::pair<double, double>> place;
    for (const auto& [x, y] : Grid(b, 5)) {
      int block = -1;
      doc.EvaluateAtPoint(static_cast<float>(x), static_cast<float>(y), &block);
      // The first sample that lies in a block is kept; later ones are still evaluated but do not
      // replace it.
      if (block >= 0 && !place) place = {x, y};
    }
    ASSERT_TRUE(place);
    const auto [x, y] = *place;
    // The tolerance is 0 because both sides are expected to evaluate the stress document alike.
    // The harmonic call below allows one part in a million, since its reference is read from
    // single-precision values.
    CheckLocalQuantities(result.Get(), application_.Get(), x, y, doc.LocalQuantities(), StressQuantityFromAutomationId,
                         [&](std::int32_t n) { return doc.ValueAt(n, static_cast<float>(x), static_cast<float>(y)); },
                         0.0);
  }
  // The harmonic results document is reached through a result object of the test's own.
  ASSERT_TRUE(Solved("skin_effect_wire"));
  solver_testing::OpenProblem problem(path_);
  DavuZaduzEddy::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  RegisterResultsAutomation();
  CShowDocThunk* thunk = CShowDocThunk::MakeUnreferenced();
  thunk->AttachDocument(&doc, kKindOther);
  ComPtr<IResult> result;
  ASSERT_EQ(thunk->QueryInterface(IResult::iid, reinterpret_cast<void**>(result.Put())), kv::com::S_OK);
  // The kind is needed twice below: to turn an automation id into a number of this postprocessor,
  // and to turn that number into a position among the evaluated values.
  const int kind = doc.LocalQuantities().Descriptor().kind;
  float b[4];
  doc.Bounds(b);
  std::optional<std::pair<double, double>> place;
  for (const auto& [x, y] : Grid(b, 5))
    if (doc.Model().Locate(static_cast<float>(x), static_cast<float>(y)).block >= 0 && !place) place = {x, y};
  ASSERT_TRUE(place);
  const auto [x, y] = *place;
  // Every code of the kind at once, in single precision, at the document's phase.
  int block = -1;
  const DavuZaduzEddy::LocalValues values =
      DavuZaduzEddy::AcEvaluator(doc).EvaluateAt(static_cast<float>(x), static_cast<float>(y), &block);
  ASSERT_GE(block, 0);
  CheckLocalQuantities(
      result.Get(), application_.Get(), x, y, doc.LocalQuantities(),
      [&](std::int32_t id) { return HarmonicQuantityFromAutomationId(id, kind); },
      [&](std::int32_t n) -> std::optional<double> {
        // The code made from the number and the kind is the index into the values. One outside the
        // array gives no value, which the helper reports as a failure for that quantity.
        const std::int32_t code = DavuZaduzEddy::MakeQuantityCode(n, 0, kind);
        if (code < 0 || static_cast<std::size_t>(code) >= values.size()) return std::nullopt;
        return values[static_cast<std::size_t>(code)];
      },
      1e-6);

  // Integrals over the whole model: the cross-section is the area of the blocks in use, the
  // current a complex value, the Joule losses an oscillating one; a contour quantity has no
  // contour there; numbers the kind has not are refused.
  const auto all = [&](std::int32_t id, kv::com::HRESULT* hr) {
    // The HRESULT goes out through hr and the quantity is returned, null when none was made, so a
    // caller can check either or both.
    ComPtr<kv::com::IDispatch> made;
    *hr = result->GetQuantityAll(id, made.Put());
    return As<Quantity>(made.Get());
  };
  HRESULT hr = 0;
  all(104, &hr);
  EXPECT_EQ(hr, Code(10020));
  all(-5, &hr);
  EXPECT_EQ(hr, Code(10021));
  EXPECT_FALSE(all(2, &hr));
  // Whether number 2 exists depends on the kind. If it does, it is a contour quantity without a
  // contour and answers S_FALSE; if not, it counts as unknown.
  EXPECT_EQ(hr, doc.IntegralQuantities().FindById(2) ? kv::com::S_FALSE : Code(10021));
  double area = 0;
  // The reference area is summed block by block over the blocks in use, without the integral code,
  // so it checks that code from outside.
  for (std::size_t blk = 0; blk < doc.Model().Mesh().blocks.size(); ++blk)
    if (doc.Model().Active(blk)) area += doc.Model().BlockArea(blk);
  ComPtr<Quantity> section = all(5503, &hr);
  ASSERT_EQ(hr, kv::com::S_OK);
  ASSERT_TRUE(section);
  std::int32_t type = -1;
  double value = 0;
  section->get_Type(&type);
  section->get_Magnitude(&value);
  EXPECT_EQ(type, QuantityType::kScalar);
  EXPECT_NEAR(value, area, 0.02 * area);
  // Pairs an integral's number with the type its value must have. A number that this kind does not
  // offer is passed over below, so the table can list it regardless.
  const struct Expect {
    std::int32_t number, type;
  } physical[] = {{18, QuantityType::kComplex}, {21, QuantityType::kOscillated}};
  for (const Expect& e : physical) {
    if (!doc.IntegralQuantities().FindById(e.number)) continue;
    ComPtr<Quantity> q = all(e.number, &hr);
    ASSERT_EQ(hr, kv::com::S_OK) << e.number;
    ASSERT_TRUE(q);
    q->get_Type(&type);
    q->get_Magnitude(&value);
    EXPECT_EQ(type, e.type) << e.number;
    EXPECT_GT(value, 0) << e.number;
  }
  // The result object was attached to the address of doc, a local variable, so it is let go here
  // while the document still exists.
  result.Reset();
}

}  // namespace
}  // namespace Autoplex
