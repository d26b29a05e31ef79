// The automation server from another process: a property read across processes, and opening,
// solving and reading the coaxial example through the server against the batch program on the
// same problem. The server is KelvaneFennic started through the runtime on an offscreen display.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "automation/idl/autoplex.h"
#include "automation/server/automation_server.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"

namespace {

using kv::com::BString;
using kv::com::ComPtr;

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
    Autoplex::RegisterAutomationClasses(KELVANE_FENNIC);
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
    if (application) application->Quit();
    problems.Reset();
    application.Reset();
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
