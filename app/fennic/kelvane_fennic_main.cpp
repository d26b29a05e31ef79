// KelvaneFennic, the main program: a launcher of the program library (see fennic_entry.h). It
// starts itself again with huge pages for the allocator when need be, before any library but
// the C library is loaded, then opens the library and runs it. The shell's start-up without
// windows (command line, settings, templates, the batch run, the exit) lives there; the
// desktop application continues from it, as a module of its own, when the program is started
// without the batch switch.
#include <dlfcn.h>

#include <cstdio>

#include "app/fennic/fennic_entry.h"
#include "platform/base/services/huge_page_start.h"

int main(int argc, char** argv) {
  kv::base::RestartWithHugePages(argv);
  // Bound lazily, as a library the program were linked with; its symbols are seen by the
  // modules it opens in turn.
  void* library = dlopen(kFennicLibraryName, RTLD_LAZY | RTLD_GLOBAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    std::fprintf(stderr, "KelvaneFennic: the program library cannot be loaded: %s\n", reason ? reason : kFennicLibraryName);
    return 4;
  }
  auto* run = reinterpret_cast<KvFennicMainFunction*>(dlsym(library, "KvFennicMain"));
  if (run == nullptr) {
    std::fprintf(stderr, "KelvaneFennic: %s lacks its entry point\n", kFennicLibraryName);
    return 4;
  }
  return run(argc, argv);
}
