/*
 * Sends each diagnostic line to the log file, if one is open, and then to the installed sink or,
 * without one, to standard error. TraceLine joins the parts: it copies the sink, builds the
 * prefixed text and hands it on, holding no lock from one step to the next. Sink, program name and
 * log each have their own mutex, and their statics are made on first use. ScopedTraceCapture swaps
 * in a sink of its own and puts the former one back.
 */
#include "platform/base/services/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

std::mutex& NameMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the shared string, so callers hold NameMutex while they use it. The
// lookup runs once, on the first access, even when that access is about to overwrite the name.
std::string& ProgramName() {
  static std::string name = [] {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("kelvane") : exe.filename().string();
  }();
  return name;
}

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// The optional log file, rotated when it would grow past its limit.
class TraceLog {
public:
  std::string Open(const std::filesystem::path& path, std::uint64_t rotateBytes) {
    std::lock_guard lock(mutex_);
    // Closing first means that a failure further down leaves fd_ at -1, so Write does nothing.
    CloseLocked();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return "cannot create " + path.parent_path().string() + ": " + error.message();
    ::chmod(path.parent_path().c_str(), 0700);
    path_ = path;
    rotateBytes_ = rotateBytes;
    return OpenLocked();
  }

  void Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
  }

  void Write(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // With a limit of 100 and 90 bytes written, a text of 20 rotates first, while one of 10 still
    // fits. An empty file is not rotated, so a text longer than the limit is written whole to a
    // new file.
    if (size_ > 0 && size_ + text.size() > rotateBytes_) {
      ::close(fd_);
      fd_ = -1;
      std::filesystem::path old = path_;
      old += ".1";
      // The rename replaces an earlier ".1" file, so one old log is kept at most.
      std::rename(path_.c_str(), old.c_str());
      if (!OpenLocked().empty()) return;
    }
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    size_ += done;
  }

private:
  std::string OpenLocked() {
    // An appended log cannot be replaced by a rename; a link at its name is refused instead.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return "cannot open " + path_.string() + ": " + std::strerror(errno);
    struct stat info {};
    // Appending to an existing file counts on from its present size, so the limit holds across
    // program runs.
    size_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return {};
  }

  void CloseLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::mutex mutex_;
  std::filesystem::path path_;
  std::uint64_t rotateBytes_ = kTraceLogRotateBytes;
  std::uint64_t size_ = 0;
  int fd_ = -1;
};

TraceLog& Log() {
  static TraceLog log;
  return log;
}

}  // namespace

void SetTraceProgramName(std::string name) {
  std::lock_guard lock(NameMutex());
  ProgramName() = std::move(name);
}

std::string TraceProgramName() {
  std::lock_guard lock(NameMutex());
  return ProgramName();
}

std::string PrefixTraceLine(std::string_view line) {
  std::string text = TraceProgramName();
  text += '[';
  text += std::to_string(ThreadId());
  text += "]: ";
  text += line;
  return text;
}

std::filesystem::path TraceLogPath(const std::string& program) {
  std::filesystem::path base;
  const char* state = std::getenv("XDG_STATE_HOME");
  // With XDG_STATE_HOME=/s, program "a" logs to /s/kelvane/a.log; with neither variable set, to
  // /tmp/.local/state/kelvane/a.log.
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && home[0] ? home : "/tmp") / ".local" / "state";
  }
  return base / "kelvane" / (program + ".log");
}

std::string EnableTraceLog(const std::string& program, std::uint64_t rotateBytes) {
  const std::string name = program.empty() ? TraceProgramName() : program;
  return Log().Open(TraceLogPath(name), rotateBytes == 0 ? kTraceLogRotateBytes : rotateBytes);
}

void DisableTraceLog() { Log().Close(); }

void TraceLine(std::string_view line) {
  TraceSinkFunction sink;
  {
    // The sink is copied under the lock but called after it is released, so a sink may itself call
    // SetTraceSink without deadlock.
    std::lock_guard lock(SinkMutex());
    sink = CurrentSink();
  }
  std::string prefixed = PrefixTraceLine(line);
  prefixed.push_back('\n');
  Log().Write(prefixed);
  if (sink) {
    sink(line);
    return;
  }
  std::fwrite(prefixed.data(), 1, prefixed.size(), stderr);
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

ScopedTraceCapture::ScopedTraceCapture() : state_(std::make_shared<State>()) {
  // The sink owns the lines too: a thread that took the sink before the capture ended may
  // still write to it.
  previous_ = SetTraceSink([state = state_](std::string_view line) {
    std::lock_guard lock(state->mutex);
    state->lines.emplace_back(line);
  });
}

// Nested captures must end in reverse order, since each one reinstates the sink it found at its
// start.
ScopedTraceCapture::~ScopedTraceCapture() { SetTraceSink(std::move(previous_)); }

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
