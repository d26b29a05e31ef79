#pragma once
// Starting another program: a command text split into arguments by our own quoting rules (no
// shell ever sees it) and the program started detached from this process; and the program's
// own helper programs (beside it), run as children whose output is collected and whose end,
// whatever it is, is reported rather than shared.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/services/huge_page_start.h"

namespace kv::base {

/// Splits a command text into arguments. Blanks (spaces and tabs) separate arguments; text in
/// single quotes is taken as it stands; in double quotes a backslash escapes a double quote or
/// a backslash and is kept before anything else; outside quotes a backslash takes the next
/// character as it stands. Quotes may join parts of one argument ("a"b is ab); "" is an empty
/// argument. Nothing is expanded (no variables, no patterns, no home folder). nullopt, with the
/// reason in *error, for a quote that is not closed or a backslash at the very end.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text, std::string* error = nullptr);

/// The program argv[0] names: the name itself when it holds a '/', else the first executable
/// regular file of that name in the absolute folders of PATH (empty and relative entries are
/// skipped, so the current folder is never searched). nullopt when there is none.
std::optional<std::string> FindProgram(const std::string& name);

/// Starts argv[0] (looked up with FindProgram) with the arguments argv, this process's
/// environment and current folder, in a session of its own, detached: it is no child of this
/// process (a double fork), so nothing waits for it and no zombie stays. Only standard input,
/// output and error are handed on. False, with the reason in *reason, when the program was not
/// found or could not be started (the exec failure is reported, not only the fork).
bool StartDetachedProgram(const std::vector<std::string>& argv, std::string* reason = nullptr);

/// The helper program of this name in the running program's folder (they are built and
/// installed together); nullopt when there is none.
std::optional<std::filesystem::path> ProgramBeside(const std::string& name);

/// How a helper program run by RunHelperProgram ended.
struct HelperOutcome {
  bool started = false;    ///< false: it could not be started (failure says why)
  bool timedOut = false;   ///< it was killed at the time limit
  bool tooMuch = false;    ///< it was killed for writing more than the output limit
  int exitStatus = -1;     ///< its exit status; -1 when it did not exit by itself
  int signal = 0;          ///< the signal that ended it; 0 when none did
  std::string output;      ///< what it wrote on its standard output
  std::string failure;     ///< why it could not be started or followed
  /// It exited by itself with status 0.
  bool Clean() const { return started && !timedOut && !tooMuch && signal == 0 && exitStatus == 0 && failure.empty(); }
};

/// Runs program with the arguments (argv[0] is the program's path), standard input and error
/// on /dev/null and standard output collected, and waits for its end: at most `limit`, after
/// which it is killed (SIGKILL), as it is when its output passes maxOutput bytes. Whatever the
/// child does (a crash, a hang, garbage), this process only reads its outcome.
HelperOutcome RunHelperProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit, std::size_t maxOutput);

/// What went wrong with a run that is not Clean, as a predicate for the helper's name:
/// "could not be started: …", "was stopped by signal 11 (Segmentation fault)", "took longer
/// than 600 s", "ended with status 3", "wrote more output than it may"; empty when Clean.
std::string HelperFailureText(const HelperOutcome& outcome, std::chrono::milliseconds limit);

/// The C library's settings (the GLIBC_TUNABLES text, null when unset) for a process whose
/// allocator advises its memory as transparent huge pages, given the kernel's mode line for
/// them (transparent_hugepage/enabled, e.g. "always [madvise] never"): the settings with
/// glibc.malloc.hugetlb=1 added. nullopt when nothing is to change: the allocator's huge-page
/// setting is there already (whatever its value, a user's choice stands), or the kernel does
/// not give huge pages on advice (its mode is "always", "never", or unknown): the text
/// RestartWithHugePages (huge_page_start.h) starts the program again with.
std::optional<std::string> HugePageTunables(const char* tunables, std::string_view kernelMode);

}  // namespace kv::base
