#pragma once
// The request a second start sends to the running desktop program over its socket: "open\n",
// one path a line, an empty line. The reader takes any bytes: a request without its head or
// terminator, or beyond the limits, gives nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shell {

/// Longest request read (bytes) and most paths taken from one request.
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;
inline constexpr std::size_t kMaxRequestPaths = 256;

/// The request's text for the paths (paths holding a line break are left out).
std::string FormatOpenRequest(const std::vector<std::string>& paths);
/// The paths of a whole request (up to its terminator); nullopt when the bytes are no request.
std::optional<std::vector<std::string>> ParseOpenRequest(std::string_view bytes);

}  // namespace kv::shell
