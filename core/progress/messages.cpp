/*
 * Routes status, warning and error texts to the installed sinks, or to the trace when the matching
 * sink is empty. One process-wide set of sinks sits behind a mutex. The calls that take a string
 * id compose their text first and then go through ReportStatus.
 */
#include "core/progress/messages.h"

#include <mutex>

#include "common/resource_texts.h"
#include "platform/base/services/trace.h"

namespace kv::lib {
namespace {

std::mutex& SinksMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold SinksMutex while using the returned reference.
MessageSinks& Sinks() {
  static MessageSinks sinks;
  return sinks;
}

using Member = std::function<void(const std::string&)> MessageSinks::*;

void Send(Member member, const char* tracePrefix, const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    // The sink is copied under the lock and called after it, so a sink may itself report or
    // install sinks without deadlock. A sink just replaced may therefore still receive a text.
    std::lock_guard lock(SinksMutex());
    sink = Sinks().*member;
  }
  if (sink) {
    sink(text);
  } else {
    kv::base::TraceLine(tracePrefix + text);
  }
}

}  // namespace

MessageSinks SetMessageSinks(MessageSinks sinks) {
  std::lock_guard lock(SinksMutex());
  MessageSinks previous = std::move(Sinks());
  Sinks() = std::move(sinks);
  return previous;
}

void ReportStatus(const std::string& text) { Send(&MessageSinks::status, "status: ", text); }
void ReportWarning(const std::string& text) { Send(&MessageSinks::warning, "warning: ", text); }
void ReportError(const std::string& text) { Send(&MessageSinks::error, "error: ", text); }

void ShowStatusMessage(unsigned id, const kv::base::FormatArgs& args) {
  ReportStatus(kv::common::ComposeStatusText(id, args));
}

void ShowStatusMessageNum(unsigned id, unsigned number) { ShowStatusMessage(id, {number}); }

void ShowStatusMessageFmt(unsigned id, std::string_view text) { ShowStatusMessage(id, {std::string(text)}); }

}  // namespace kv::lib
