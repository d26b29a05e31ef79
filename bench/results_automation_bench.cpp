// The results objects from another process: field points of the coaxial example placed one by
// one through the result object and an existing field point moved, beside a bare property read
// across the processes, and the values at the ends of every piece of a long contour in one
// array call. The server is KelvaneFennic started through the runtime.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/server/automation_server.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/values/safe_array.h"

namespace {

using kv::com::BString;
using kv::com::ComPtr;

struct ResultsSession {
  std::filesystem::path folder;
  ComPtr<Autoplex::IApplication> application;
  ComPtr<Autoplex::IProblem> problem;
  ComPtr<Autoplex::IResult> result;
  std::string error;

  ResultsSession() {
    std::string pattern = "/tmp/kvrb-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    std::filesystem::create_directories(folder / "work");
    if (!kv::com::RemoteActive()) ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    error = kv::examples::WriteExamples(folder / "work", nullptr, "coaxial_capacitor");
    if (!error.empty()) return;
    Autoplex::RegisterAutomationClasses(KELVANE_FENNIC);
    if (!kv::com::Apartment::IsInitialized()) kv::com::Apartment::Initialize();
    if (!kv::com::RemoteActive()) kv::com::InitializeRemote({"KvResultsBench", false});
    if (kv::com::Failed(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer,
                                                Autoplex::IApplication::iid,
                                                reinterpret_cast<void**>(application.Put())))) {
      error = "the server did not start";
      return;
    }
    ComPtr<Autoplex::Documents> problems;
    application->get_Problems(problems.Put());
    ComPtr<Autoplex::IDocument> document;
    problems->Open(BString::FromUtf8((folder / "work" / "coaxial_capacitor.pbm").string()), document.Put());
    if (document) document->QueryInterface(Autoplex::IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    ComPtr<Autoplex::SolvingState> solving;
    if (problem) problem->SolveProblem(0, solving.Put());
    if (problem) problem->AnalyzeResults();
    if (problem) problem->get_Result(result.Put());
    if (!result) error = "no results";
  }
  ~ResultsSession() {
    result.Reset();
    problem.Reset();
    if (application) application->Quit();
    application.Reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

ResultsSession& Session() {
  static ResultsSession session;
  return session;
}

// A point between the conductors (the example is centred on the origin; millimetres).
constexpr double kX = 3.0, kY = 1.0;

void ResultsPropertyRead(benchmark::State& state) {
  ResultsSession& s = Session();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  double time = 0;
  for (auto _ : state) {
    s.result->get_Time(&time);
    benchmark::DoNotOptimize(time);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("bare remote call (the result's Time)");
}
BENCHMARK(ResultsPropertyRead)->UseRealTime();

void FieldPointMoved(benchmark::State& state) {
  ResultsSession& s = Session();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  ComPtr<Autoplex::Point> where;
  s.application->MakePoint(kX, kY, where.Put());
  ComPtr<kv::com::IDispatch> made;
  s.result->LocalValues(where.Get(), made.Put());
  ComPtr<Autoplex::FieldPoint> point;
  if (made) made->QueryInterface(Autoplex::FieldPoint::iid, reinterpret_cast<void**>(point.Put()));
  if (!point) return state.SkipWithError("no field point");
  double x = kX;
  for (auto _ : state) {
    x = x == kX ? kX + 0.01 : kX;
    point->put_X(x);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("one evaluation per call (put X)");
}
BENCHMARK(FieldPointMoved)->UseRealTime();

void FieldPointMadeAndRead(benchmark::State& state) {
  ResultsSession& s = Session();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  ComPtr<Autoplex::Point> where;
  s.application->MakePoint(kX, kY, where.Put());
  double potential = 0;
  for (auto _ : state) {
    ComPtr<kv::com::IDispatch> made;
    s.result->LocalValues(where.Get(), made.Put());
    ComPtr<Autoplex::FieldPoint> point;
    if (made) made->QueryInterface(Autoplex::FieldPoint::iid, reinterpret_cast<void**>(point.Put()));
    if (point) point->get_Potential(&potential);
    benchmark::DoNotOptimize(potential);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("LocalValues, query and Potential: a new point each time");
}
BENCHMARK(FieldPointMadeAndRead)->UseRealTime();

// A zigzag of drawn lines across the section, then the potential at both
// ends of every piece the mesh cuts it into, fetched in one call: each piece end is one field
// evaluation in the server.
void ValuesAlongAContourInOneCall(benchmark::State& state) {
  ResultsSession& s = Session();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  ComPtr<kv::com::IDispatch> made;
  s.result->FieldWindow(1, made.Put());
  ComPtr<Autoplex::FieldWindow> window;
  if (made) made->QueryInterface(Autoplex::FieldWindow::iid, reinterpret_cast<void**>(window.Put()));
  ComPtr<Autoplex::Contour> contour;
  if (window) window->get_Contour(contour.Put());
  if (!contour) return state.SkipWithError("no contour");
  contour->Clear(kv::com::VARIANT_TRUE);
  // Millimetres: across the whole section and back, climbing each time.
  const double b = kv::examples::CoaxialOuterRadius() * 1e3;
  const int zigs = static_cast<int>(state.range(0));
  kv::com::VariantBool added = 0;
  // From the middle of the bottom, so that no turn comes back near the start (that would close
  // the contour).
  ComPtr<Autoplex::Point> start;
  s.application->MakePoint(0, -0.7 * b, start.Put());
  contour->AddLineTo(start.Get(), 0, &added);
  for (int i = 0; i <= zigs; ++i) {
    ComPtr<Autoplex::Point> p;
    s.application->MakePoint(i % 2 == 0 ? -0.95 * b : 0.95 * b, -0.6 * b + 1.2 * b * i / zigs, p.Put());
    contour->AddLineTo(p.Get(), 0, &added);
  }
  kv::com::SafeArrayPtr ids = kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, 1);
  const std::int32_t at = 0;
  ids->PutElement({&at, 1}, kv::com::Variant::FromI4(0));  // the potential
  std::uint32_t pieces = 0;
  for (auto _ : state) {
    kv::com::SafeArrayPtr values;
    if (contour->GetValuesArray(ids.get(), &values) != kv::com::S_OK || !values)
      return state.SkipWithError("no values");
    pieces = values->GetBound(0).count;
    benchmark::DoNotOptimize(values->Data<double>().data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * pieces);
  state.SetLabel(std::to_string(2 * pieces) + " field evaluations per call (GetValuesArray)");
}
BENCHMARK(ValuesAlongAContourInOneCall)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
