#pragma once
// Developers' diagnostics: one line per call to the trace sink (standard error by default).
// The debugger-output role of the original platform.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

/// Receives one diagnostic line (without a trailing line end).
using TraceSinkFunction = std::function<void(std::string_view line)>;

/// Writes one line to the current sink. Safe from any thread.
void TraceLine(std::string_view line);

/// Replaces the sink; an empty function restores standard error. Returns the previous sink.
TraceSinkFunction SetTraceSink(TraceSinkFunction sink);

/// Captures trace lines for the lifetime of the object (tests); restores the previous sink.
class ScopedTraceCapture {
public:
  ScopedTraceCapture();
  ~ScopedTraceCapture();
  ScopedTraceCapture(const ScopedTraceCapture&) = delete;
  ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

  /// The lines captured so far, in order.
  std::vector<std::string> Lines() const;
  /// True when some captured line contains the text.
  bool Contains(std::string_view text) const;

private:
  struct State;
  State* state_;
  TraceSinkFunction previous_;
};

}  // namespace kv::base
