// Calls between processes over the local server's socket: a small method, and short-lived
// remote objects whose releases are batched, beside a bare Unix-socket round trip of the same
// size measured in the same run. The server is a child process forked before this process
// starts its own remote layer.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/remote_bench.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"

namespace {

using namespace kv::com;
using namespace kv::bench::remote;

class BenchValue final : public Object<BenchValue, IBenchValue> {
public:
  // Reached through CreateInstance, which passes its trailing argument on: MakeValue(1.5) gives an
  // object whose get_Value answers 1.5.
  explicit BenchValue(double v) : v_(v) {}
  HRESULT get_Value(double* value) override {
    *value = v_;
    return S_OK;
  }

private:
  double v_;
};

class BenchService final : public Object<BenchService, IBenchService> {
public:
  HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT MakeValue(double v, IBenchValue** value) override { return BenchValue::CreateInstance(value, v); }
  // Counts every object this process has exported, the service itself included, so 1 means that no
  // BenchValue is still held by a client.
  HRESULT get_Exported(std::int32_t* count) override {
    *count = static_cast<std::int32_t>(ExportedObjectCount());
    return S_OK;
  }
};

// Runs in the forked child and leaves only through _exit, which skips the exit handlers and static
// destructors copied from the parent. Status 3 means the remote layer did not start, 4 that the
// class could not be registered.
[[noreturn]] void ServeForever() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
  Apartment::Initialize();
  if (Failed(InitializeRemote({"KvBenchServer", true}))) ::_exit(3);
  ComPtr<IClassFactory> factory;
  GetClassFactory<BenchService>(IClassFactory::iid, reinterpret_cast<void**>(factory.Put()));
  std::uint32_t cookie = 0;
  if (Failed(RegisterClassObject(CLSID_BenchService, factory.Get(), RegisterClass::MultipleUse, &cookie))) ::_exit(4);
  ConsoleApartmentHost host;
  // The predicate never turns true, so it never ends the loop; the parent's SIGKILL does.
  host.RunUntil([] { return false; }, std::chrono::hours(1));
  ::_exit(0);
}

// The server child and this process's proxy to its service, made once.
struct Session {
  // Stays 0 when no folder could be made and is -1 when fork fails. The destructor signals only a
  // positive value, since kill treats 0 as the whole process group and -1 as every process it may
  // reach.
  pid_t server = 0;
  ComPtr<IBenchService> service;
  std::filesystem::path folder;

  // The order matters: the runtime directory is set before the fork so that both processes inherit
  // the same one, and the fork precedes the apartment and remote setup because only the calling
  // thread would exist in the child.
  Session() {
    std::string pattern = "/tmp/kvb-XXXXXX";
    // mkdtemp writes the real name over the X's, so pattern holds the folder's path afterwards. On
    // failure service stays empty and the benchmarks skip themselves.
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    server = ::fork();
    if (server == 0) ServeForever();
    Apartment::Initialize();
    InitializeRemote({"KvBench", false});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The child registers its class at its own pace, so early attempts may fail. They are repeated
    // every 10 ms for up to 30 seconds.
    while (Failed(CreateInstance(CLSID_BenchService, nullptr, CtxLocalServer, IBenchService::iid,
                                 reinterpret_cast<void**>(service.Put())))) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The proxy goes first, while the remote layer and the server still run; then the layer, then
  // the child, which is reaped, and last the folder both used.
  ~Session() {
    service.Reset();
    ShutdownRemote();
    if (server > 0) {
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    }
    // With an error code remove_all reports failure instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// The session is built on the first call, so running only the bare socket benchmark starts no
// server.
Session& TheSession() {
  static Session session;
  return session;
}

void RemoteSmallCall(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.service) {
    state.SkipWithError("no bench server");
    return;
  }
  std::int32_t sum = 0, i = 0;
  for (auto _ : state) {
    s.service->Add(i++, 1, &sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("calls");
}
// Real time is used because the work done in the server does not count as this process's CPU time.
BENCHMARK(RemoteSmallCall)->UseRealTime();

void RemoteShortLivedObjects(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.service) {
    state.SkipWithError("no bench server");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    // Declared inside the loop so that each pass ends by releasing its object.
    ComPtr<IBenchValue> value;
    s.service->MakeValue(1.5, value.Put());
    double v = 0;
    value->get_Value(&v);
    total += v;
  }
  benchmark::DoNotOptimize(total);
  // The releases are batched: once they have arrived only the service stays exported.
  std::int32_t exported = -1;
  // This wait comes after the timed loop and does not enter the result. It polls every 5 ms for at
  // most 10 seconds; a final count above 1 shows up in exported_after.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Succeeded(s.service->get_Exported(&exported)) && exported > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  state.counters["exported_after"] = exported;
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("objects (make, one call, release)");
}
BENCHMARK(RemoteShortLivedObjects)->Iterations(100000)->UseRealTime();

// A bare request and answer of a small call's size over a Unix socket to another process.
void UnixSocketRoundTrip(benchmark::State& state) {
  // The parent keeps pair[0] and the child pair[1]. Each closes the other's end, so the parent's
  // close reaches the child as end of file.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  constexpr std::size_t kRequest = 64, kAnswer = 29;
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(pair[0]);
    char buffer[kRequest];
    for (;;) {
      std::size_t got = 0;
      // A stream socket keeps no message boundaries: if a read brings 40 bytes, the next asks for
      // the remaining 24.
      while (got < kRequest) {
        const ssize_t n = ::read(pair[1], buffer + got, kRequest - got);
        // End of file is the child's normal way out, and it lets the parent's waitpid return.
        if (n <= 0) ::_exit(0);
        got += static_cast<std::size_t>(n);
      }
      if (::write(pair[1], buffer, kAnswer) != static_cast<ssize_t>(kAnswer)) ::_exit(0);
    }
  }
  ::close(pair[1]);
  char buffer[kRequest] = {};
  for (auto _ : state) {
    if (::write(pair[0], buffer, kRequest) != static_cast<ssize_t>(kRequest)) break;
    std::size_t got = 0;
    while (got < kAnswer) {
      const ssize_t n = ::read(pair[0], buffer + got, kAnswer - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("round trips");
}
BENCHMARK(UnixSocketRoundTrip)->UseRealTime();

}  // namespace
