// The test stand-in server: serves "KvTest.RemoteService" and records how it was started.
//   kv_com_test_server [-Automation|-Embedding] [-NeverRegister]
// With -Client it is a client instead, for tests that need other processes:
//   -Client pid            waits for a byte on standard input, activates, prints "pid <server pid>",
//                          and lets go after another byte
//   -Client hold <n>       activates, makes n values, prints "ready" and holds them until killed
//   -Client record <text>  activates, records the text, prints "done"
//   -Client call <text>    activates, prints "ready", waits for a byte on standard input, records
//                          the text, prints "done" and lets go after another byte (or at its end)

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/services/modal_scope.h"
#include "platform/base/services/prompt.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/tests/remote/test_service.h"

namespace kv::comtest::remote {

using namespace kv::com;

namespace {

void OnUser1(int) {
  ServerControl::modalEnd = 1;
  WakeApartment();
}

bool HasSwitch(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (::strcasecmp(argv[i], name) == 0) return true;
  return false;
}

HRESULT ActivateService(ComPtr<ITestService>* service) {
  return CreateInstance(CLSID_TestService, nullptr, CtxLocalServer, ITestService::iid,
                        reinterpret_cast<void**>(service->Put()));
}

int RunClient(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  Apartment::Initialize();
  InitializeRemote({"KvTestClient", false});
  if (mode == "pid") {
    char go;
    if (::read(0, &go, 1) != 1) return 2;
  }
  ComPtr<ITestService> service;
  const HRESULT hr = ActivateService(&service);
  if (Failed(hr)) {
    std::printf("error 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  if (mode == "pid") {
    std::int32_t pid = 0;
    service->get_ProcessId(&pid);
    std::printf("pid %d\n", pid);
    std::fflush(stdout);
    char done;
    [[maybe_unused]] auto n = ::read(0, &done, 1);
  } else if (mode == "hold" && argc > 3) {
    std::vector<ComPtr<ITestValue>> held;
    for (int i = 0; i < std::atoi(argv[3]); ++i) {
      ComPtr<ITestValue> v;
      service->MakeValue(i, v.Put());
      held.push_back(v);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
  } else if (mode == "record" && argc > 3) {
    const HRESULT recorded = service->Record(BString::FromUtf8(argv[3]));
    std::printf(Succeeded(recorded) ? "done\n" : "error\n");
  } else if (mode == "call" && argc > 3) {
    std::printf("ready\n");
    std::fflush(stdout);
    char go;
    if (::read(0, &go, 1) != 1) return 2;
    const HRESULT recorded = service->Record(BString::FromUtf8(argv[3]));
    if (Succeeded(recorded)) std::printf("done\n");
    else std::printf("error 0x%08X\n", static_cast<unsigned>(recorded));
    std::fflush(stdout);
    char done;
    [[maybe_unused]] auto n = ::read(0, &done, 1);
  }
  std::fflush(stdout);
  service.Reset();
  ShutdownRemote();
  return 0;
}

int RunServer(int argc, char** argv) {
  std::string line = "start " + std::to_string(::getpid());
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  ServerControl::RecordLine(line);
  ::alarm(600);  // a server a failed test forgot still ends
  if (HasSwitch(argc, argv, "-NeverRegister"))
    for (;;) ::pause();
  struct sigaction action {};
  action.sa_handler = &OnUser1;
  ::sigaction(SIGUSR1, &action, nullptr);
  Apartment::Initialize();
  auto prompts = std::make_shared<kv::base::ScriptedPromptService>();
  prompts->Script(std::vector<int>(100, kv::base::IDNO));
  kv::base::SetPromptService(prompts);
  if (Failed(InitializeRemote({"KvTestServer", true}))) return 3;
  ComPtr<IClassFactory> factory;
  GetClassFactory<CoTestService>(IClassFactory::iid, reinterpret_cast<void**>(factory.Put()));
  std::uint32_t cookie = 0;
  const HRESULT registered = RegisterClassObject(CLSID_TestService, factory.Get(), RegisterClass::MultipleUse, &cookie);
  if (Failed(registered)) {
    std::fprintf(stderr, "registration failed: 0x%08X\n", static_cast<unsigned>(registered));
    ShutdownRemote();
    return 4;
  }
  if (HasSwitch(argc, argv, "-Automation") || HasSwitch(argc, argv, "-Embedding"))
    Module::OnLastUnlock([] {
      ServerControl::quit = true;
      WakeApartment();
    });
  // Ends when the client that started it ends, whoever else still holds its objects.
  if (HasSwitch(argc, argv, "-EndWithStarter"))
    OnStarterEnded([] {
      ServerControl::RecordLine("starter ended " + std::to_string(::getpid()));
      ServerControl::quit = true;
    });
  ConsoleApartmentHost host;
  while (!ServerControl::quit) {
    host.RunUntil([] { return ServerControl::quit || ServerControl::modalRequested; });
    if (ServerControl::modalRequested) {
      ServerControl::modalRequested = false;
      host.RunUntil([] { return ServerControl::quit || ServerControl::modalEnd != 0; });
      ServerControl::modalEnd = 0;
      ServerControl::EndModal();
    }
  }
  Module::OnLastUnlock({});
  RevokeClassObject(cookie);
  ServerControl::ReleaseHeld();
  ShutdownRemote();
  Apartment::Uninitialize();
  return 0;
}

}  // namespace
}  // namespace kv::comtest::remote

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "-Client") return kv::comtest::remote::RunClient(argc, argv);
  return kv::comtest::remote::RunServer(argc, argv);
}
