/*
 * Writes and reads a text message carrying file paths: the head line "open", one path per line,
 * then an empty line as the end.
 */
#include "shell/open_request.h"

namespace kv::shell {
namespace {
constexpr std::string_view kHead = "open\n";
}

std::string FormatOpenRequest(const std::vector<std::string>& paths) {
  std::string request(kHead);
  // A path with a newline inside would read back as two, so it is left out.
  for (const std::string& path : paths)
    if (path.find('\n') == std::string::npos) request += path + "\n";
  return request + "\n";
}

std::optional<std::vector<std::string>> ParseOpenRequest(std::string_view bytes) {
  if (bytes.size() > kMaxRequestBytes || bytes.substr(0, kHead.size()) != kHead) return std::nullopt;
  std::vector<std::string> paths;
  std::size_t at = kHead.size();
  for (;;) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;  // no terminator
    if (end == at) return paths;                           // the empty line ends the request
    // Paths over the limit are dropped, but the scan goes on because the closing empty line is
    // still required.
    if (paths.size() < kMaxRequestPaths) paths.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace kv::shell
