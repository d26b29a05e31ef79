/*
 * Builds indented text in the string buffer and hands it to the trace sink one line at a time.
 * Indentation is written right after a line end, so a depth change by Unindent shows only from the
 * next line.
 */
#include "core/trace/trace_stream.h"

#include <string_view>

#include "platform/base/services/trace.h"

namespace kv::lib {

TraceStream::TraceStream(std::size_t depth, const std::string& unit) : depth_(depth), unit_(unit) {
  WriteIndent();
}

TraceStream::~TraceStream() {
  if (str().empty()) return;
  if (toDebugger_) SendToDebugger();
  Reset();
  WriteIndent();
}

void TraceStream::Reset() {
  clear();
  str(std::string());
  depth_ = 0;
}

void TraceStream::Flush() {
  // Sending must precede Reset, which empties the text.
  if (toDebugger_) SendToDebugger();
  Reset();
  WriteIndent();
}

void TraceStream::WriteIndent() {
  for (std::size_t i = 0; i < depth_; ++i) *this << unit_;
}

void TraceStream::Indent() {
  ++depth_;
  *this << std::endl;
  WriteIndent();
}

void TraceStream::Unindent() {
  if (depth_ > 0) --depth_;
}

void TraceStream::NewLines(std::size_t n) {
  for (std::size_t i = 0; i <= n; ++i) *this << std::endl;
  WriteIndent();
}

void TraceStream::SendToDebugger() const {
  // The trace sink takes one line per call; a final line end starts no extra line.
  const std::string text = str();
  // The view points into the local copy, which must outlive the loop. "a\n\nb" sends "a", an empty
  // line and "b".
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      kv::base::TraceLine(rest);
      break;
    }
    kv::base::TraceLine(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
}

}  // namespace kv::lib
