// kvregsvr: registers an in-process plug-in by calling its DllRegisterServer.
//   kvregsvr [-u] <absolute path of the plug-in>
// Exit status 0 on success, 1 when the plug-in was refused or its registration failed, 2 for a
// wrong command line.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/com/registry/plugin.h"

int main(int argc, char** argv) {
  bool unregister = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-u" || a == "--unregister") unregister = true;
    else if (path.empty() && !a.empty() && a[0] != '-') path = a;
    else path.clear(), i = argc;
  }
  if (path.empty()) {
    std::cerr << "usage: kvregsvr [-u] <absolute path of the plug-in>\n";
    return 2;
  }
  if (!std::filesystem::path(path).is_absolute()) {
    std::cerr << "kvregsvr: " << path << " is not an absolute path\n";
    return 2;
  }
  const kv::com::HRESULT hr = kv::com::RegisterPlugin(path, unregister);
  if (kv::com::Failed(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    std::cerr << "kvregsvr: " << (unregister ? "unregistering " : "registering ") << path << " failed (" << code
              << ")\n";
    return 1;
  }
  return 0;
}
