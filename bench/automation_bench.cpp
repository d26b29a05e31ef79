// The automation server from another process: a property read across processes, and opening,
// solving and reading the coaxial example through the server against the batch program on the
// same problem; and the server's memory over many problems opened, solved, analysed and closed,
// as the variation tool drives it. The server is KelvaneFennic started through the runtime on an offscreen display.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/server/automation_server.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"

namespace {

using kv::com::BString;
using kv::com::ComPtr;

// The process serving "Kelvane.Application", while one is registered.
std::optional<pid_t> ServerPid() {
  const auto entry = kv::com::remote::ReadEntry(kv::com::remote::RuntimeFolderPath(),
                                                "class-" + Autoplex::CLSID_Application.ToString());
  if (!entry) return std::nullopt;
  return entry->pid;
}

struct AutomationSession {
  std::filesystem::path folder;
  ComPtr<Autoplex::IApplication> application;
  ComPtr<Autoplex::Documents> problems;
  std::string error;

  AutomationSession() {
    std::string pattern = "/tmp/kvab-XXXXXX";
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
    // KV_BENCH_SERVER names another program to start as the server: a wrapper that runs
    // KelvaneFennic under a memory profiler, say.
    const char* server = std::getenv("KV_BENCH_SERVER");
    Autoplex::RegisterAutomationClasses(server != nullptr && *server != 0 ? server : KELVANE_FENNIC);
    if (!kv::com::Apartment::IsInitialized()) kv::com::Apartment::Initialize();
    if (!kv::com::RemoteActive()) kv::com::InitializeRemote({"KvAutomationBench", false});
    if (kv::com::Failed(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer,
                                                Autoplex::IApplication::iid,
                                                reinterpret_cast<void**>(application.Put())))) {
      error = "the server did not start";
      return;
    }
    application->get_Problems(problems.Put());
  }
  ~AutomationSession() {
    const std::optional<pid_t> server = ServerPid();
    if (application) application->Quit();
    problems.Reset();
    application.Reset();
    // The server writes its settings as it ends: the folder goes after it.
    for (int i = 0; i < 1000 && server && kv::com::remote::ProcessStartTime(*server).has_value(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Problem() const { return (folder / "work" / "coaxial_capacitor.pbm").string(); }
};

AutomationSession& Session() {
  static AutomationSession session;
  return session;
}

ComPtr<Autoplex::IProblem> Open(AutomationSession& s) {
  ComPtr<Autoplex::IDocument> document;
  s.problems->Open(BString::FromUtf8(s.Problem()), document.Put());
  ComPtr<Autoplex::IProblem> problem;
  if (document) document->QueryInterface(Autoplex::IProblem::iid, reinterpret_cast<void**>(problem.Put()));
  return problem;
}

void AutomationPropertyRead(benchmark::State& state) {
  AutomationSession& s = Session();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  ComPtr<Autoplex::IProblem> problem = Open(s);
  if (!problem) {
    state.SkipWithError("the problem did not open");
    return;
  }
  double depth = 0;
  for (auto _ : state) {
    problem->get_ZLength(&depth);
    benchmark::DoNotOptimize(depth);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("property reads across processes");
  problem->Close(kv::com::VARIANT_FALSE, BString::FromUtf8(""));
}
BENCHMARK(AutomationPropertyRead)->UseRealTime();

void AutomationOpenSolveRead(benchmark::State& state) {
  AutomationSession& s = Session();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    ComPtr<Autoplex::IProblem> problem = Open(s);
    if (!problem) {
      state.SkipWithError("the problem did not open");
      return;
    }
    ComPtr<Autoplex::SolvingState> solving;
    problem->SolveProblem(0, solving.Put());
    kv::com::VariantBool solved = 0;
    problem->get_Solved(&solved);
    std::int32_t nodes = 0;
    problem->get_NodeCount(&nodes);
    benchmark::DoNotOptimize(nodes);
    problem->Close(kv::com::VARIANT_FALSE, BString::FromUtf8(""));
  }
  state.SetLabel("open, solve, read, close through the server");
}
BENCHMARK(AutomationOpenSolveRead)->UseRealTime()->Unit(benchmark::kMillisecond);

// The resident memory of the process serving "Kelvane.Application", in kB (0 when unknown).
double ServerResidentKb() {
  const std::optional<pid_t> server = ServerPid();
  if (!server) return 0;
  std::ifstream status("/proc/" + std::to_string(*server) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

// One generated problem as the variation tool works it: opened, solved, analysed, a charge read
// over a contour of its field window, then its data, model and problem closed with nothing held.
bool WorkOneProblem(AutomationSession& s) {
  ComPtr<Autoplex::IProblem> problem = Open(s);
  if (!problem) return false;
  problem->LoadModel();
  ComPtr<Autoplex::SolvingState> solving;
  problem->SolveProblem(0, solving.Put());
  if (problem->AnalyzeResults() == kv::com::S_OK) {
    ComPtr<Autoplex::IResult> result;
    problem->get_Result(result.Put());
    ComPtr<kv::com::IDispatch> window;
    if (result && result->FieldWindow(1, window.Put()) == kv::com::S_OK && window) {
      ComPtr<Autoplex::FieldWindow> field;
      window->QueryInterface(Autoplex::FieldWindow::iid, reinterpret_cast<void**>(field.Put()));
      ComPtr<Autoplex::Contour> contour;
      if (field && field->get_Contour(contour.Put()) == kv::com::S_OK && contour) {
        kv::com::VariantBool added = 0;
        contour->AddEdgesByLabel(BString::FromUtf8("Inner conductor"), &added);
        ComPtr<kv::com::IDispatch> quantity;
        result->GetQuantity(5, contour.Get(), quantity.Put());
      }
    }
  }
  const auto close = [](kv::com::IUnknown* object) {
    ComPtr<Autoplex::IDocument> document;
    if (object) object->QueryInterface(Autoplex::IDocument::iid, reinterpret_cast<void**>(document.Put()));
    if (document) document->Close(kv::com::VARIANT_FALSE, BString::FromUtf8(""));
  };
  ComPtr<Autoplex::IDataDoc> data;
  problem->get_DataDoc(data.Put());
  close(data.Get());
  ComPtr<Autoplex::IModel> model;
  problem->get_Model(model.Put());
  close(model.Get());
  close(problem.Get());
  return true;
}

// The server's growth per problem: a first batch warms its caches, then the resident memory is
// read before and after each further batch. The counter "kB/problem" is the growth of the last
// batches divided by their problems.
void AutomationMemoryPerClosedProblem(benchmark::State& state) {
  AutomationSession& s = Session();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const int batch = static_cast<int>(state.range(0));
  for (int i = 0; i < batch; ++i)
    if (!WorkOneProblem(s)) {
      state.SkipWithError("the problem did not open");
      return;
    }
  const double start = ServerResidentKb();
  int problems = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i, ++problems) WorkOneProblem(s);
  }
  const double end = ServerResidentKb();
  state.counters["kB/problem"] = problems > 0 ? (end - start) / problems : 0;
  state.counters["server MB"] = end / 1024;
  state.SetLabel("open, solve, analyse, read a charge, close: the server's memory per problem");
}
BENCHMARK(AutomationMemoryPerClosedProblem)->Arg(20)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BatchOpenSolve(benchmark::State& state) {
  AutomationSession& s = Session();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const std::string command = std::string("\"") + KELVANE_FENNIC + "\" -batch \"" + s.Problem() + "\" >/dev/null 2>&1";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    benchmark::DoNotOptimize(status);
  }
  state.SetLabel("KelvaneFennic -batch on the same problem (a process each)");
}
BENCHMARK(BatchOpenSolve)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
