#pragma once
// The message service of engine code: status-bar texts, warnings and errors that deep
// operations (the mesher's passes, file loading) report without knowing who shows them. The
// shell plugs its status bar and message panes in, a batch program its log; with nothing
// plugged in, every text becomes a trace line. Callable from any thread; a sink runs on the
// reporting thread.

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/res/format.h"

namespace kv::lib {

/// Where the texts go. Each member may be left empty: its texts then go to the trace sink.
struct MessageSinks {
  /// Pane 0 of the status bar, shown at once.
  std::function<void(const std::string&)> status;
  std::function<void(const std::string&)> warning;
  std::function<void(const std::string&)> error;
};

/// Installs the sinks (replacing all of them); returns the previous set.
MessageSinks SetMessageSinks(MessageSinks sinks);

void ReportStatus(const std::string& text);
void ReportWarning(const std::string& text);
void ReportError(const std::string& text);

/// The status text of a string id (0: the idle text) formatted printf-style with args.
void ShowStatusMessage(unsigned id, const kv::base::FormatArgs& args = {});
/// The string formatted with an unsigned number (%u).
void ShowStatusMessageNum(unsigned id, unsigned number);
/// The string formatted with a text (%s).
void ShowStatusMessageFmt(unsigned id, std::string_view text);

/// Plugs sinks in for the length of a scope and restores the previous ones at its end.
class ScopedMessageSinks {
public:
  explicit ScopedMessageSinks(MessageSinks sinks) : previous_(SetMessageSinks(std::move(sinks))) {}
  ~ScopedMessageSinks() { SetMessageSinks(std::move(previous_)); }
  ScopedMessageSinks(const ScopedMessageSinks&) = delete;
  ScopedMessageSinks& operator=(const ScopedMessageSinks&) = delete;

private:
  MessageSinks previous_;
};

}  // namespace kv::lib
