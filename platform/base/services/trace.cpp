#include "platform/base/services/trace.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace kv::base {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

TraceSinkFunction& CurrentSink() {
  static TraceSinkFunction sink;
  return sink;
}

}  // namespace

void TraceLine(std::string_view line) {
  TraceSinkFunction sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = CurrentSink();
  }
  if (sink) {
    sink(line);
    return;
  }
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

TraceSinkFunction SetTraceSink(TraceSinkFunction sink) {
  std::lock_guard lock(SinkMutex());
  TraceSinkFunction previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

struct ScopedTraceCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

ScopedTraceCapture::ScopedTraceCapture() : state_(new State) {
  State* state = state_;
  previous_ = SetTraceSink([state](std::string_view line) {
    std::lock_guard lock(state->mutex);
    state->lines.emplace_back(line);
  });
}

ScopedTraceCapture::~ScopedTraceCapture() {
  SetTraceSink(std::move(previous_));
  delete state_;
}

std::vector<std::string> ScopedTraceCapture::Lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool ScopedTraceCapture::Contains(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& line : state_->lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kv::base
