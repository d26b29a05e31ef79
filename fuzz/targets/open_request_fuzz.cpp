// The desktop's open request (what a second start sends over the socket): the reader takes any
// bytes; what it reads, written again, reads back as the same paths.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/open_request.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto paths = kv::shell::ParseOpenRequest(bytes);
  if (!paths) return 0;
  if (paths->size() > kv::shell::kMaxRequestPaths) kv::fuzz::Broken("more paths than a request may carry");
  const auto again = kv::shell::ParseOpenRequest(kv::shell::FormatOpenRequest(*paths));
  if (!again || *again != *paths) kv::fuzz::Broken("a written request reads back differently");
  return 0;
}
