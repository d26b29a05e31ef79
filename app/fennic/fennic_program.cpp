#include "app/fennic/fennic_program.h"

#include <dlfcn.h>

#include <cstdio>

#include "app/fennic/desktop_module.h"
#include "platform/base/services/process.h"
#include "shell/startup.h"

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

void PrepareProcess(char** argv) { base::RestartWithHugePages(argv); }

int RunFennic(std::span<const std::string> arguments) {
  return kv::shell::RunProgram(arguments, kv::shell::DesktopLoader(LoadDesktop));
}

}  // namespace kv::fennic
