#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "res/kelvane.h"

namespace kv::fuzz {

void SetUpProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    kv::base::SetPromptsQuiet(true);
    // Quiet prompts and damaged-file warnings write trace lines; millions of runs need none.
    // KV_FUZZ_TRACE=1 keeps them on standard error.
    if (!std::getenv("KV_FUZZ_TRACE")) kv::base::SetTraceSink([](std::string_view) {});
    kv::res::kelvane::RegisterAsProgram();
  });
}

InputFile::InputFile(const std::uint8_t* data, std::size_t size, const char* path)
    : bytes_(data, data + size), file_(bytes_.data(), bytes_.size()) {
  file_.SetFilePath(path);
}

}  // namespace kv::fuzz
