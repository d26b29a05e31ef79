#pragma once
// Developers' diagnostics: one line per call to the trace sink (standard error by default).
// The debugger-output role of the original platform. Lines written to standard error and to
// the optional log file carry the program name and the thread id; an installed sink gets the
// bare line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

/// The name in front of every line ("<program>[<thread id>]: "); the executable's file name
/// until set.
void SetTraceProgramName(std::string name);
std::string TraceProgramName();

/// The line as standard error and the log file receive it: program name, thread id, text.
std::string PrefixTraceLine(std::string_view line);

/// Size at which the log file is moved to "<name>.1" and started anew: 4 MiB.
inline constexpr std::uint64_t kTraceLogRotateBytes = 4u << 20;

/// The log file of a program: $XDG_STATE_HOME/kelvane/<program>.log ($XDG_STATE_HOME defaults
/// to ~/.local/state; a relative value is ignored).
std::filesystem::path TraceLogPath(const std::string& program);

/// Also writes every line to the program's log file (the trace program name when program is
/// empty), created mode 0600 in a folder created mode 0700. Returns an empty text, or the
/// reason the file could not be opened (logging then stays off).
std::string EnableTraceLog(const std::string& program = {}, std::uint64_t rotateBytes = kTraceLogRotateBytes);
/// Stops writing the log file.
void DisableTraceLog();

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
  std::shared_ptr<State> state_;  ///< shared with the sink, which other threads may still hold
  TraceSinkFunction previous_;
};

}  // namespace kv::base
