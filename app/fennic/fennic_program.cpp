#include "app/fennic/fennic_program.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/fennic/desktop_module.h"
#include "app/fennic/fennic_entry.h"
#include "shell/startup.h"

// A call of a pure virtual function is a fault of the program: the back trace goes to
// standard error and the process ends with a failure status, never with success. Defined in
// the program library, which the launcher opens before the C++ library, so that this one is
// found first.
extern "C" void __cxa_pure_virtual() {
  static const char text[] = "Pure virtual function called; the program ends. Call stack:\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  _exit(3);
}

namespace kv::fennic {
namespace {

// Opens the desktop module and registers its templates; an empty continuation (with the
// loader's reason on standard error) when it cannot be opened. The module stays loaded to the
// end of the process.
kv::shell::DesktopContinuation LoadDesktop() {
  void* module = dlopen(kDesktopModuleName, RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    std::fprintf(stderr, "KelvaneFennic: the desktop module cannot be loaded: %s\n", reason ? reason : kDesktopModuleName);
    return {};
  }
  auto* install = reinterpret_cast<KvInstallDesktopFunction*>(dlsym(module, "KvInstallDesktop"));
  auto* run = reinterpret_cast<KvRunDesktopFunction*>(dlsym(module, "KvRunDesktop"));
  if (install == nullptr || run == nullptr) {
    std::fprintf(stderr, "KelvaneFennic: %s lacks its entry points\n", kDesktopModuleName);
    return {};
  }
  install();
  return [run](kv::shell::CKelvaneApp& application, kv::shell::CKVCommandLineInfo& info) {
    return run(&application, &info);
  };
}

}  // namespace

int RunFennic(std::span<const std::string> arguments) {
  return kv::shell::RunProgram(arguments, kv::shell::DesktopLoader(LoadDesktop));
}

}  // namespace kv::fennic

int KvFennicMain(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    // Without the batch switch the program continues as the desktop application.
    return kv::fennic::RunFennic(arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KelvaneFennic: ended by an error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "KelvaneFennic: ended by an unknown error\n");
  }
  return 4;
}
