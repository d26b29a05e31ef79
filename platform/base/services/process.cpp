/*
 * Splits command texts, finds programs and starts them in two ways. A detached start forks twice
 * and learns of an exec failure through a pipe that closes itself on success. A helper run spawns
 * a direct child, reads its output up to a deadline and a size limit, then reaps it and records
 * the end in a HelperOutcome, which HelperFailureText turns into words. Argument strings are
 * copied first in both, because exec takes arrays of pointers into memory that must stay put.
 */
#include "platform/base/services/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace kv::base {

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text, std::string* error) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  size_t k = 0;
  auto fail = [&](const char* why) -> std::optional<std::vector<std::string>> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  while (k < text.size()) {
    const char c = text[k];
    if (c == ' ' || c == '\t') {
      if (inArgument) args.push_back(std::move(current));
      // The moved-from string has no specified content, so it must be cleared before the next
      // argument.
      current.clear();
      inArgument = false;
      ++k;
      continue;
    }
    // Set before the quotes are looked at, so that a pair of quotes with nothing between them
    // still yields an empty argument.
    inArgument = true;
    if (c == '\'') {
      const size_t end = text.find('\'', k + 1);
      if (end == std::string_view::npos) return fail("a single quote is not closed");
      // For 'a b' at k = 0 the closing quote is at 4: three characters from 1 are taken and k
      // moves on to 5. The argument stays open, so text that follows directly is joined to it.
      current.append(text.substr(k + 1, end - k - 1));
      k = end + 1;
    } else if (c == '"') {
      ++k;
      bool closed = false;
      while (k < text.size()) {
        const char d = text[k];
        if (d == '"') {
          closed = true;
          ++k;
          break;
        }
        if (d == '\\' && k + 1 < text.size() && (text[k + 1] == '"' || text[k + 1] == '\\')) {
          current.push_back(text[k + 1]);
          k += 2;
          continue;
        }
        // A backslash before any other character lands here and is kept along with that character.
        current.push_back(d);
        ++k;
      }
      if (!closed) return fail("a double quote is not closed");
    } else if (c == '\\') {
      if (k + 1 >= text.size()) return fail("the text ends in a backslash");
      current.push_back(text[k + 1]);
      k += 2;
    } else {
      current.push_back(c);
      ++k;
    }
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // The regular-file test is needed because access also grants X_OK on a folder that may be
  // searched.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Everything the two children do is async-signal-safe: the arguments are prepared before the
// first fork.
[[noreturn]] void ExecProgram(const char* path, char* const* argv, int reportFd) {
  // A blocked signal mask and ignored signals survive execve, so both are reset here for the new
  // program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  // The calls for SIGKILL and SIGSTOP fail, which is harmless: those two cannot be changed from
  // their default.
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &plain, nullptr);
  // Only standard input, output and error go to the program (and the report pipe, which
  // closes on exec).
  if (reportFd > 3) ::close_range(3, static_cast<unsigned>(reportFd) - 1, 0);
  ::close_range(static_cast<unsigned>(reportFd) + 1, ~0u, 0);
  ::execve(path, argv, environ);
  // Reached only when execve failed, as it does not return on success. The error number goes
  // through the pipe to the process that waits in StartDetachedProgram.
  const int code = errno;
  [[maybe_unused]] auto n = ::write(reportFd, &code, sizeof code);
  ::_exit(127);
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? std::optional(name) : std::nullopt;
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Empty and relative entries would depend on the current folder: never searched.
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    // For "/a:/b" (size 5) start goes 0, 3, 6, and 6 ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

bool StartDetachedProgram(const std::vector<std::string>& argv, std::string* reason) {
  auto fail = [&](std::string why) {
    if (reason != nullptr) *reason = std::move(why);
    return false;
  };
  if (argv.empty() || argv.front().empty()) return fail("no program named");
  const std::optional<std::string> program = FindProgram(argv.front());
  if (!program) {
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing; the result only chooses the
    // wording of the reason.
    const bool isFile = argv.front().find('/') != std::string::npos && std::filesystem::is_regular_file(argv.front(), error);
    return fail(argv.front() + (isFile ? ": not an executable program" : ": no such program"));
  }
  std::vector<std::string> copies(argv);
  std::vector<char*> args;
  // These pointers lead into copies, which must not change or go away before the exec.
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string path = *program;

  int report[2];
  // Close-on-exec makes the pipe the success signal: a successful exec closes the last write end
  // and the reader gets end of file, while a failure delivers an error number.
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    // Saved before the close calls, which may overwrite errno.
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::string("cannot start a process: ") + std::strerror(code));
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    // The middle child exits at once, so the grandchild is handed to another parent. As it did not
    // call setsid itself, it is not the session leader and cannot pick up a controlling terminal
    // by opening one.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) ExecProgram(path.c_str(), args.data(), report[1]);
    if (grandchild < 0) {
      const int code = errno;
      [[maybe_unused]] auto n = ::write(report[1], &code, sizeof code);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int code = 0;
  ssize_t got = 0;
  // Blocks until the exec has succeeded or failed. This works only because the parent has closed
  // its own write end; otherwise end of file would never come.
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  // Reaps the middle child, which ends right after its fork, so the wait is short and leaves no
  // zombie.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof code)) return fail(path + ": " + std::strerror(code));
  return true;
}

std::optional<std::filesystem::path> ProgramBeside(const std::string& name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path program = self.parent_path() / name;
  if (!IsExecutableFile(program.string())) return std::nullopt;
  return program;
}

HelperOutcome RunHelperProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit, std::size_t maxOutput) {
  using Clock = std::chrono::steady_clock;
  HelperOutcome outcome;
  std::vector<std::string> copies(args);
  // args is the whole argv, its first entry included; the path is filled in only when the list is
  // empty.
  if (copies.empty()) copies.push_back(program.string());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    outcome.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate does not inherit close-on-exec, so standard output stays open in the helper
  // while the original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Also closes descriptors that were opened without close-on-exec; glibc has this call from 2.34
  // on.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // The child starts with no signal blocked and every signal at its default, whatever this
  // process set for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const std::string path = program.string();
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    ::close(out[0]);
    outcome.failure = path + ": " + std::strerror(spawned);
    return outcome;
  }
  outcome.started = true;

  const Clock::time_point deadline = Clock::now() + limit;
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll would take that as no limit, and capped at 1 << 30 ms (about 12
    // days) to fit an int.
    return ms > 0 ? static_cast<int>(std::min<long long>(ms, 1 << 30)) : 0;
  };
  bool stop = false;
  for (char buffer[65536]; !stop;) {
    pollfd p{out[0], POLLIN, 0};
    const int wait = left();
    const int ready = wait > 0 ? ::poll(&p, 1, wait) : 0;
    if (ready < 0 && errno == EINTR) continue;
    // A wait that ended a little early is repeated; only a spent deadline counts as a timeout.
    if (ready == 0 && left() > 0) continue;
    if (ready <= 0) {
      if (ready == 0) outcome.timedOut = true;
      else outcome.failure = std::string("could not be followed: ") + std::strerror(errno);
      stop = true;
      break;
    }
    const ssize_t r = ::read(out[0], buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // the child closed its output
    outcome.output.append(buffer, static_cast<std::size_t>(r));
    // Tested after appending, so the output kept can pass the limit by up to one buffer: with a
    // limit of 100000, two full reads leave 131072 bytes.
    if (outcome.output.size() > maxOutput) {
      outcome.tooMuch = true;
      stop = true;
    }
  }
  ::close(out[0]);

  int status = 0;
  bool reaped = false;
  // A helper can close its output and keep running, so its end is polled for without blocking and
  // the same deadline still holds.
  while (!stop && !reaped) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      reaped = true;
    } else if (done < 0 && errno != EINTR) {
      break;
    } else if (left() == 0) {
      outcome.timedOut = true;
      stop = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (stop) {
    ::kill(pid, SIGKILL);
    // The killed child is still reaped, but its status is not decoded: signal stays 0 and timedOut
    // or tooMuch tells the cause.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
  }
  if (!reaped) {
    outcome.failure = "ended in a way that could not be learned";
    return outcome;
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

std::string HelperFailureText(const HelperOutcome& outcome, std::chrono::milliseconds limit) {
  if (!outcome.started) return "could not be started: " + outcome.failure;
  if (outcome.timedOut) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    // Whole seconds, rounded down: 1500 ms reads as 1 s, and a limit under a second gets the
    // wording without a number.
    return seconds > 0 ? "took longer than " + std::to_string(seconds) + " s" : "took too long";
  }
  if (outcome.tooMuch) return "wrote more output than it may";
  if (outcome.signal != 0) {
    const char* name = ::strsignal(outcome.signal);
    return "was stopped by signal " + std::to_string(outcome.signal) + (name ? std::string(" (") + name + ")" : "");
  }
  // Must come before the status test: a run that could not be followed still has exitStatus -1 and
  // would be reported as ending with that.
  if (!outcome.failure.empty()) return outcome.failure;
  if (outcome.exitStatus != 0) return "ended with status " + std::to_string(outcome.exitStatus);
  return {};
}

std::optional<std::string> HugePageTunables(const char* tunables, std::string_view kernelMode) {
  const std::string_view current = tunables ? tunables : "";
  std::string value(HugePageSettingsRoom(current), '\0');
  if (!ComposeHugePageSettings(current, kernelMode, value.data())) return std::nullopt;
  // Cuts the buffer at the first NUL, so the result carries no padding.
  value.resize(std::strlen(value.c_str()));
  return value;
}

}  // namespace kv::base
