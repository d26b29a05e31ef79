// KelvaneFennic's desktop module: the windows' half of the program, on the engine half that
// the program itself holds (libkv_fennic.so).
#include "app/fennic/desktop_module.h"

#include "app/desktop/desktop.h"
#include "app/desktop/doc_templates.h"

extern "C" __attribute__((visibility("default"))) void KvInstallDesktop() { kv::desktop::InstallDesktopTemplates(); }

extern "C" __attribute__((visibility("default"))) int KvRunDesktop(kv::shell::CKelvaneApp* application,
                                                                  kv::shell::CKVCommandLineInfo* info) {
  return kv::desktop::RunDesktop(*application, *info);
}
