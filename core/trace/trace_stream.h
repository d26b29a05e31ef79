#pragma once
// An indenting text stream for developers' diagnostics (the 3D kernel dumps): text is
// collected with the ordinary insertion operators and sent to the trace sink, line by line,
// when flushed or destroyed.

#include <cstddef>
#include <sstream>
#include <string>

namespace kv::lib {

class TraceStream : public std::ostringstream {
public:
  /// Starts at the given depth; unit is written once per depth level at each line start.
  TraceStream(std::size_t depth, const std::string& unit);
  /// Sends any text left to the trace sink (when debugger output is on).
  ~TraceStream() override;

  /// Clears the error state and the text; depth 0.
  virtual void Reset();
  /// Sends the whole text to the trace sink (when debugger output is on), then Reset and
  /// WriteIndent.
  virtual void Flush();

  /// Whether flushed text reaches the trace sink; on from construction.
  void SetDebuggerOutput(bool toDebugger) { toDebugger_ = toDebugger; }
  /// Writes the unit depth times.
  void WriteIndent();
  /// One level deeper: a line end, then the new indentation.
  void Indent();
  /// One level back (never below 0); writes nothing.
  void Unindent();
  /// n + 1 line ends, then the indentation.
  void NewLines(std::size_t n);

  std::size_t Depth() const { return depth_; }

private:
  void SendToDebugger() const;

  std::size_t depth_;
  std::string unit_;
  bool toDebugger_ = true;
};

}  // namespace kv::lib
