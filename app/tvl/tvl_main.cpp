// TVL, the variation tool. Its windows are not built yet: the program serves the simple
// interface "TVL.SimpleInterface" to other programs when started with -Automation (as the
// runtime starts it for a client), registering its classes at every start.
//   TVL -Automation     serve until the last client lets go
//   TVL -RegServer      register and end;  TVL -UnregServer  unregister and end

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/com/core/module.h"
#include "platform/com/remote/remote.h"
#include "variation/server/tvl_application.h"
#include "variation/study/errors.h"

namespace {

bool HasSwitch(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (::strcasecmp(argv[i], name) == 0 || (argv[i][0] == '/' && ::strcasecmp(argv[i] + 1, name + 1) == 0)) return true;
  return false;
}

std::filesystem::path ThisProgram(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::absolute(argv0) : self;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path program = ThisProgram(argv[0]);
  if (HasSwitch(argc, argv, "-UnregServer")) return kv::com::Failed(tvl::UnregisterTvlClasses(program)) ? 1 : 0;
  const bool registered = kv::com::Succeeded(tvl::RegisterTvlClasses(program));
  if (HasSwitch(argc, argv, "-RegServer")) return registered ? 0 : 1;
  if (!HasSwitch(argc, argv, "-Automation") && !HasSwitch(argc, argv, "-Embedding")) {
    std::fprintf(stderr, "TVL: the variation tool's windows are not built; start it with -Automation to serve "
                         "TVL.SimpleInterface.\n");
    return 2;
  }
  // Without windows the messages the user would see in boxes go to the standard error.
  tvl::SetMessageSink([](const std::string& text, int) {
    std::fprintf(stderr, "TVL: %s\n", text.c_str());
    return tvl::kAnswerOk;
  });
  kv::com::Apartment::Initialize();
  if (kv::com::Failed(kv::com::InitializeRemote({"TVL", true}))) {
    std::fprintf(stderr, "TVL: cannot listen for other programs\n");
    return 3;
  }
  const int code = tvl::ServeSimpleInterface(true);
  kv::com::ShutdownRemote();
  kv::com::Apartment::Uninitialize();
  return code;
}
