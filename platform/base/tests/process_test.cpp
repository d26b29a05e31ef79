// Splitting command texts into arguments and starting programs detached, without a shell.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/services/process.h"
#include "testing/temp_folder.h"

namespace kv::base {
namespace {

TEST(SplitCommandLine, QuotesAndEscapesAsOurRulesSay) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"  prog  ", {"prog"}},
      {"", {}},
      {"prog 'two words' \"and three words\"", {"prog", "two words", "and three words"}},
      {"prog 'it''s' \"a\"b", {"prog", "its", "ab"}},
      {"prog \"\" ''", {"prog", "", ""}},
      {"prog \"say \\\"hi\\\" \\\\ \\n\"", {"prog", "say \"hi\" \\ \\n"}},
      {"prog 'no \\escape'", {"prog", "no \\escape"}},
      {"prog a\\ b \\'c", {"prog", "a b", "'c"}},
      {"prog $HOME ~ *.txt ; rm x | y", {"prog", "$HOME", "~", "*.txt", ";", "rm", "x", "|", "y"}},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<std::string>> args = SplitCommandLine(c.text);
    ASSERT_TRUE(args) << c.text;
    EXPECT_EQ(*args, c.args) << c.text;
  }
  for (const char* bad : {"prog 'open", "prog \"open", "prog \"a\\\"", "prog end\\"}) {
    std::string error;
    EXPECT_FALSE(SplitCommandLine(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(StartDetachedProgram, StartsTheProgramAndReportsWhatCannotStart) {
  kv::test::TempFolder folder;
  const std::string out = (folder / "out.txt").string();
  std::string reason;
  ASSERT_TRUE(StartDetachedProgram({"sh", "-c", "echo \"$0\" > \"$1\"", "found in PATH", out}, &reason)) << reason;
  std::string text;
  for (int k = 0; k < 250 && text.empty(); ++k) {
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(text, "found in PATH\n");

  EXPECT_FALSE(StartDetachedProgram({(folder / "missing").string()}, &reason));
  EXPECT_NE(reason.find("no such program"), std::string::npos) << reason;
  EXPECT_FALSE(StartDetachedProgram({"kelvane-no-such-program-anywhere"}, &reason));
  EXPECT_FALSE(StartDetachedProgram({}, &reason));
  // A file that claims to be executable but cannot be run: the exec failure comes back.
  const std::string fake = (folder / "fake").string();
  std::ofstream(fake) << "\x7f" "ELF garbage";
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  EXPECT_FALSE(StartDetachedProgram({fake}, &reason));
  EXPECT_NE(reason.find(fake), std::string::npos) << reason;
  EXPECT_EQ(FindProgram("sh").value_or("").back(), 'h');
  // A program in the current folder is not found through an empty or relative PATH entry.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::string old = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(":.:") + old).c_str(), 1);
  EXPECT_EQ(FindProgram("fake"), std::nullopt);
  setenv("PATH", old.c_str(), 1);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(FindProgram(""), std::nullopt);
}

// A helper program's every way of ending is reported as such, and this process only waits
// for it as long as it was told to.
TEST(RunHelperProgram, ReportsHowTheHelperEnded) {
  using namespace std::chrono_literals;
  kv::test::TempFolder folder;
  struct Case {
    const char* name;
    const char* script;
    bool clean;
    const char* output;  // the output kept (checked when not null)
    const char* text;    // in HelperFailureText
  };
  const Case cases[] = {
      {"answers", "printf 'one\\ntwo'", true, "one\ntwo", ""},
      {"status", "printf half; exit 3", false, "half", "ended with status 3"},
      {"crash", "kill -SEGV $$", false, "", "was stopped by signal 11"},
      {"hang", "exec sleep 30", false, "", "took longer than"},
      {"hang after closing its output", "exec >&- sleep 30", false, "", "took longer than"},
      {"floods", "while :; do echo aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; done", false, nullptr, "wrote more output than it may"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path program = folder / "helper";
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto started = std::chrono::steady_clock::now();
    const HelperOutcome outcome = RunHelperProgram(program, {program.string()}, 1500ms, 4096);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.Clean(), c.clean);
    if (c.output) {
      EXPECT_EQ(outcome.output, c.output);
    }
    const std::string text = HelperFailureText(outcome, 1500ms);
    if (c.clean) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
  }
  const HelperOutcome missing = RunHelperProgram(folder / "missing", {}, 1s, 10);
  EXPECT_FALSE(missing.started);
  EXPECT_NE(HelperFailureText(missing, 1s).find("could not be started"), std::string::npos);
  // The test program's own folder holds no helper of this name.
  EXPECT_EQ(ProgramBeside("kelvane-no-such-helper"), std::nullopt);
}

TEST(HugePageTunables, AddsTheAllocatorsSettingOnlyWhereItChangesSomething) {
  struct Case {
    const char* tunables;
    const char* kernelMode;
    std::optional<std::string> expected;
  };
  const std::string on = "glibc.malloc.hugetlb=1";
  const Case cases[] = {
      {nullptr, "always [madvise] never\n", on},
      {"", "always [madvise] never", on},
      {"glibc.malloc.arena_max=2", "always [madvise] never", "glibc.malloc.arena_max=2:" + on},
      // A user's own value stands, wherever it is in the list.
      {"glibc.malloc.hugetlb=0", "always [madvise] never", std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", "always [madvise] never", std::nullopt},
      // A name that only begins like the setting's is another setting.
      {"glibc.malloc.hugetlbx=0", "always [madvise] never", "glibc.malloc.hugetlbx=0:" + on},
      // Huge pages for all memory, none, or no such file: nothing to gain.
      {nullptr, "[always] madvise never", std::nullopt},
      {nullptr, "always madvise [never]", std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(unset)") + " / " + c.kernelMode);
    EXPECT_EQ(HugePageTunables(c.tunables, c.kernelMode), c.expected);
  }
}

TEST(RestartWithHugePages, StartsTheProgramAgainUnderItsOwnName) {
  if (const char* report = std::getenv("KV_RESTART_TEST_REPORT")) {
    // The program started again: it says what it is called and what it was given, and ends.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::ofstream(report) << name << '\n' << (tunables ? tunables : "") << '\n';
    std::_Exit(0);
  }
  std::string mode;
  std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
  if (!HugePageTunables(nullptr, mode)) GTEST_SKIP() << "this kernel gives no huge pages on advice";
  kv::test::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string report = (folder.path() / "report").string();
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RestartWithHugePages.StartsTheProgramAgainUnderItsOwnName";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("GLIBC_TUNABLES");
    ::setenv("KV_RESTART_TEST_REPORT", report.c_str(), 1);
    char* argv[] = {self.data(), filter.data(), nullptr};
    RestartWithHugePages(argv);
    std::_Exit(3);  // not started again
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(report);
  std::string name, tunables;
  std::getline(in, name);
  std::getline(in, tunables);
  // The kernel keeps the first 15 bytes of a program's file name as its process name.
  EXPECT_EQ(name, std::filesystem::path(self).filename().string().substr(0, 15));
  EXPECT_EQ(tunables, "glibc.malloc.hugetlb=1");
}

}  // namespace
}  // namespace kv::base
