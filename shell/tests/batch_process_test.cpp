// The batch run as a child process without a display: a good problem, a missing file, a
// damaged file, a problem whose solve fails and a pattern without matches. The good one is
// solved, the others are reported with their reasons, and the exit status is not 0.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <thread>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "examples/generator/examples.h"
#include "platform/base/io/paths.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "shell/engine_steps.h"
#include "shell/language.h"
#include "shell/startup.h"
#include "problem/steps/solve_steps.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

struct ChildResult {
  int status = -1;
  std::string out, err;
};

void RedirectTo(int fd, const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file >= 0) {
    dup2(file, fd);
    close(file);
  }
}

// The child sets its own surroundings: no display, private settings and log folders.
void PrepareChild(const kv::test::TempFolder& folder) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("QT_QPA_PLATFORM", "", 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
  RedirectTo(STDOUT_FILENO, folder / "out.txt");
  RedirectTo(STDERR_FILENO, folder / "err.txt");
}

// Output the test program has buffered goes out before a fork, so the child never writes a
// copy of it into what the test reads back.
pid_t ForkFlushed() {
  std::fflush(nullptr);
  return fork();
}

ChildResult Collect(pid_t pid, const kv::test::TempFolder& folder) {
  ChildResult result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = kv::test::ReadBytes((folder / "out.txt").string());
  result.err = kv::test::ReadBytes((folder / "err.txt").string());
  return result;
}

// Runs the program's start-up in a forked child with fake solve steps: the solver fails the
// problems whose title contains "fails" and leaves a mark beside the others.
// With a loader, the start brings in the desktop through it.
ChildResult RunBatchChild(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments,
                          const kv::shell::DesktopLoader& loader = {}) {
  const pid_t pid = ForkFlushed();
  if (pid == 0) {
    PrepareChild(folder);
    // The program registers its real steps once; the fakes put in afterwards replace them.
    kv::shell::RegisterEngineSteps();
    kv::solvers::SolveSteps steps;
    steps.solveScalar = [](CProblemDoc& problem, SolveDialog&) {
      if (problem.GetTitle().find("fails") != std::string::npos) {
        problem.GetSolveError().SetText("the fake solver found no solution");
        return 1;
      }
      kv::test::WriteBytes(problem.GetPathName().string() + ".solved", "yes");
      return 0;
    };
    steps.postProcessResults = [](CProblemDoc&, SolveDialog&) { return 0; };
    kv::solvers::SetSolveSteps(steps);
    const int code = loader ? kv::shell::RunProgram(arguments, loader) : kv::shell::RunProgram(arguments);
    std::fflush(nullptr);
    _exit(code);
  }
  return Collect(pid, folder);
}

// Fake solve steps that pass through the solving and post-processing phases slowly enough for
// the progress to show each of them.
void UseSlowPhaseSteps() {
  kv::shell::RegisterEngineSteps();
  kv::solvers::SolveSteps steps;
  steps.solveScalar = [](CProblemDoc&, SolveDialog& dialog) {
    dialog.SetPhase(2);
    dialog.SetProgress(60, SolveDialog::kSolverBar);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return 0;
  };
  steps.postProcessResults = [](CProblemDoc&, SolveDialog& dialog) {
    dialog.SetPhase(8);
    dialog.SetProgress(100, SolveDialog::kSimpleBar);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return 0;
  };
  kv::solvers::SetSolveSteps(steps);
}

// Runs the batch in a child whose standard error is a file (not a terminal).
ChildResult RunSlowBatchChild(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
  const pid_t pid = ForkFlushed();
  if (pid == 0) {
    PrepareChild(folder);
    UseSlowPhaseSteps();
    const int code = kv::shell::RunProgram(arguments);
    std::fflush(nullptr);
    _exit(code);
  }
  return Collect(pid, folder);
}

// Runs the batch in a child on a pseudo terminal: standard error (and output) is the terminal,
// whose text is returned in err.
ChildResult RunSlowBatchOnTerminal(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
  int master = -1;
  std::fflush(nullptr);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ChildResult result;
  if (pid < 0) return result;
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "", 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    UseSlowPhaseSteps();
    const int code = kv::shell::RunProgram(arguments);
    std::fflush(nullptr);
    _exit(code);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    result.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Starts the real program file, which sits beside the test program, with the variables of
// environment added to the child's; Collect ends the child.
pid_t StartProgramFile(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const pid_t pid = ForkFlushed();
  if (pid == 0) {
    PrepareChild(folder);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies(arguments);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

ChildResult RunProgramFile(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  return Collect(StartProgramFile(folder, arguments, environment), folder);
}

class BatchProcess : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "coaxial_capacitor"), "");
    good = (folder / "coaxial_capacitor.pbm").string();
    fails = (folder / "fails.pbm").string();
    damaged = (folder / "damaged.pbm").string();
    missing = (folder / "missing.pbm").string();
    const std::string bytes = kv::test::ReadBytes(good);
    kv::test::WriteBytes(fails, bytes);                  // the same problem under a title that fails
    kv::test::WriteBytes(damaged, bytes.substr(0, 23));  // cut inside its records
  }

  kv::test::TempFolder folder;
  std::string good, fails, damaged, missing;
};

TEST_F(BatchProcess, TheGoodProblemIsSolvedAndEveryOtherIsReported) {
  const std::string pattern = (folder / "none-*.pbm").string();
  const ChildResult r = RunBatchChild(folder, {"-Batch", missing, damaged, good, fails, pattern});
  EXPECT_EQ(r.status, kv::shell::kExitBatchFailed);
  EXPECT_NE(r.out.find("solved " + good), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(good + ".solved")) << "the good problem was solved after a missing one";
  EXPECT_FALSE(std::filesystem::exists(fails + ".solved"));
  struct Expected {
    std::string path, reason;
  };
  for (const Expected& e : {Expected{missing, "the file does not exist"}, Expected{damaged, "cannot be read"},
                            Expected{fails, "the fake solver found no solution"},
                            Expected{pattern, "no file matches"}}) {
    EXPECT_NE(r.err.find(e.path + ": " + e.reason), std::string::npos) << e.path << "\n" << r.err;
  }
  EXPECT_EQ(r.err.find(good + ":"), std::string::npos) << r.err;
  // Reported in command-line order.
  EXPECT_LT(r.err.find(missing + ":"), r.err.find(damaged + ":"));
  EXPECT_LT(r.err.find(fails + ":"), r.err.find(pattern + ":"));
  // The log holds the same reports.
  const std::string log = kv::test::ReadBytes((folder / "state" / "kelvane" / "KelvaneFennic.log").string());
  EXPECT_NE(log.find(damaged + ": cannot be read"), std::string::npos) << log;
  EXPECT_NE(log.find(fails + ": the fake solver found no solution"), std::string::npos) << log;
}

TEST_F(BatchProcess, EveryProblemSolvedGivesStatusZero) {
  const ChildResult r = RunBatchChild(folder, {(folder / "coaxial_*.pbm").string(), "-batch"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("solved " + good), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(good + ".solved"));
}

TEST_F(BatchProcess, TheProgramFileRunsWithoutADisplay) {
  // The real solve chain: the solver writes the raw results, the post-processing turns them
  // into the final file under the problem's results name.
  const std::filesystem::path results = kv::examples::ResultsPath(folder.path(), kv::examples::Examples()[0]);
  ASSERT_FALSE(std::filesystem::exists(results));
  ChildResult r = RunProgramFile(folder, {"-batch", good});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("solved " + good), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find(good + ":"), std::string::npos) << r.err;
  ASSERT_TRUE(std::filesystem::exists(results));
  const std::string bytes = kv::test::ReadBytes(results.string());
  EXPECT_EQ(bytes.substr(0, 6), "ER 310") << "a final results file";
  EXPECT_GT(bytes.size(), 1000u);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().extension() == ".res") {
      EXPECT_EQ(entry.path(), results) << "a raw file left under a temporary name";
    }

  r = RunProgramFile(folder, {"-help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("-batch"), std::string::npos) << r.out;

  r = RunProgramFile(folder, {good});
  EXPECT_EQ(r.status, kv::shell::kExitUsage) << "no display for the desktop application";
  EXPECT_NE(r.err.find("-batch"), std::string::npos) << r.err;

  r = RunProgramFile(folder, {"-batch", "-nonsense", good});
  EXPECT_EQ(r.status, kv::shell::kExitUsage);
  EXPECT_NE(r.err.find("unknown switch -nonsense"), std::string::npos) << r.err;

  r = RunProgramFile(folder, {"-batch"});
  EXPECT_EQ(r.status, kv::shell::kExitBatchFailed) << "a batch with nothing to solve has not solved anything";
}

// The desktop is brought in only for a start that goes on to windows: never for a batch run,
// the help, the version or a refused command line; the continuation it gives ends the start.
TEST_F(BatchProcess, OnlyAStartWithWindowsLoadsTheDesktop) {
  constexpr int kDesktopStatus = 42;
  const std::string marks = (folder / "desktop.txt").string();
  struct Case {
    std::vector<std::string> arguments;
    bool loads;
    int status;
  };
  const Case cases[] = {
      {{"-batch", good}, false, 0},
      {{"-batch"}, false, kv::shell::kExitBatchFailed},
      {{"-help"}, false, 0},
      {{"-version"}, false, 0},
      {{"-batch", "-nonsense", good}, false, kv::shell::kExitUsage},
      {{good}, true, kDesktopStatus},
      {{}, true, kDesktopStatus},
      {{"-RegisterOnly"}, true, kDesktopStatus},
      {{"-batch", "-RegOnly"}, true, kDesktopStatus},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(marks);
    const ChildResult r = RunBatchChild(folder, c.arguments, [&marks] {
      kv::test::WriteBytes(marks, kv::test::ReadBytes(marks) + "loaded;");
      return kv::shell::DesktopContinuation([&marks](kv::shell::CKelvaneApp&, kv::shell::CKVCommandLineInfo&) {
        kv::test::WriteBytes(marks, kv::test::ReadBytes(marks) + "ran;");
        return kDesktopStatus;
      });
    });
    std::string line = "arguments:";
    for (const std::string& a : c.arguments) line += " " + a;
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
    EXPECT_EQ(kv::test::ReadBytes(marks), c.loads ? "loaded;ran;" : "") << line;
  }

  // A desktop that cannot be had ends the start as a build without it does.
  const ChildResult r = RunBatchChild(folder, {good}, [] { return kv::shell::DesktopContinuation(); });
  EXPECT_EQ(r.status, kv::shell::kExitUsage);
  EXPECT_NE(r.err.find("not part of this build"), std::string::npos) << r.err;
}

// The program file's batch run loads none of the window system's libraries (the dynamic
// loader lists what it opens); its start without the batch switch does.
TEST_F(BatchProcess, TheProgramFilesBatchRunLoadsNoWindowLibrary) {
  ChildResult r = RunProgramFile(folder, {"-batch", good}, {{"LD_DEBUG", "files"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("file=libkv_fennic.so"), std::string::npos) << "the loader listed no files:\n" << r.err;
  for (const char* library : {"libQt5Core", "libQt5Widgets", "libvtkCommonCore", "libkv_gui.so", "libkv_fennic_desktop"})
    EXPECT_EQ(r.err.find(std::string("file=") + library), std::string::npos) << library;

  r = RunProgramFile(folder, {good}, {{"LD_DEBUG", "files"}});
  EXPECT_EQ(r.status, kv::shell::kExitUsage) << "no display for the desktop application";
  EXPECT_NE(r.err.find("file=libkv_fennic_desktop.so"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("file=libQt5Core"), std::string::npos) << r.err;
}

// A call of a pure virtual function ends the program with a back trace and a failure status:
// every library that can make one (the C++ library's own calls included) is bound to the
// program library's handler, not to the C++ library's.
TEST_F(BatchProcess, EveryLibraryCallsTheProgramsOwnPureVirtualHandler) {
  const ChildResult r = RunProgramFile(folder, {"-help"}, {{"LD_DEBUG", "bindings"}});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string handler =
      " to " + (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libkv_fennic.so").string();
  std::size_t bindings = 0;
  std::size_t begin = 0;
  for (std::size_t end = r.err.find('\n'); end != std::string::npos; begin = end + 1, end = r.err.find('\n', begin)) {
    const std::string line = r.err.substr(begin, end - begin);
    if (line.find("normal symbol `__cxa_pure_virtual'") == std::string::npos) continue;
    ++bindings;
    EXPECT_NE(line.find(handler), std::string::npos) << line;
  }
  EXPECT_GT(bindings, 0u) << "the loader listed no binding of the handler";
}

TEST_F(BatchProcess, AStartWithoutTheAllocatorsHugePagesStartsOnceMoreWithThemAndAUsersChoiceStands) {
  std::string mode;
  std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
  if (mode.find("[madvise]") == std::string::npos) GTEST_SKIP() << "the kernel gives no huge pages on advice: " << mode;
  // From the loader's log: how many images of the program were handed control, how often the
  // program library was loaded, and whether the images before the last loaded the C library
  // alone (the restart comes before the engine's libraries are loaded and relocated).
  struct Starts {
    std::size_t images = 0, libraryLoads = 0;
    bool earlierImagesOnlyC = true;
  };
  const auto starts = [](const std::string& loaderLog) {
    Starts s;
    const auto count = [&](const std::string& text) {
      std::size_t n = 0;
      for (std::size_t at = loaderLog.find(text); at != std::string::npos; at = loaderLog.find(text, at + 1)) ++n;
      return n;
    };
    s.images = count("transferring control: ");
    s.libraryLoads = count("file=libkv_fennic.so [0];  generating link map");
    const std::size_t last = loaderLog.rfind("transferring control: ");
    for (std::size_t at = loaderLog.find("file="); at < last; at = loaderLog.find("file=", at + 1))
      if (loaderLog.compare(at, 14, "file=libc.so.6") != 0) s.earlierImagesOnlyC = false;
    return s;
  };
  ChildResult r = RunProgramFile(folder, {"-batch", good}, {{"LD_DEBUG", "files"}, {"GLIBC_TUNABLES", ""}});
  EXPECT_EQ(r.status, 0) << r.err;
  Starts s = starts(r.err);
  EXPECT_EQ(s.images, 2u) << r.err;
  EXPECT_EQ(s.libraryLoads, 1u) << r.err;
  EXPECT_TRUE(s.earlierImagesOnlyC) << r.err;
  EXPECT_NE(r.out.find("solved " + good), std::string::npos) << r.out;
  r = RunProgramFile(folder, {"-batch", good}, {{"LD_DEBUG", "files"}, {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0"}});
  EXPECT_EQ(r.status, 0) << r.err;
  s = starts(r.err);
  EXPECT_EQ(s.images, 1u) << r.err;
  EXPECT_EQ(s.libraryLoads, 1u) << r.err;
  EXPECT_NE(r.out.find("solved " + good), std::string::npos) << r.out;
}

TEST_F(BatchProcess, ProgressShowsEveryPhaseOnATerminalAndEveryFinishedProblemElsewhere) {
  // On a terminal: a kept line per phase with its percentage (the terminal ends lines with
  // CR LF); the line's text is what follows its last carriage return.
  ChildResult r = RunSlowBatchOnTerminal(folder, {"-batch", good});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = r.err.find("\r\n"); end != std::string::npos; start = end + 2, end = r.err.find("\r\n", start)) {
    std::string line = r.err.substr(start, end - start);
    line = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"coaxial_capacitor.pbm: solving 60%", "coaxial_capacitor.pbm: post-processing 100%",
                                             "solved " + good}))
      << r.err;

  // Standard error in a file: one line for the finished problem, no carriage returns.
  r = RunSlowBatchChild(folder, {"-batch", good, damaged});
  EXPECT_EQ(r.status, kv::shell::kExitBatchFailed) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("solving"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("coaxial_capacitor.pbm: solved in 1."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" s (1 of 2)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("damaged.pbm: not solved (2 of 2)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("solved " + good), std::string::npos) << r.out;
}

TEST_F(BatchProcess, VersionAndHelpNameTheVersionAndTheLog) {
  ChildResult r = RunProgramFile(folder, {"-version"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string version;
  ASSERT_TRUE(kv::shell::GetProgramVersionText(version));  // the text the About box shows
  EXPECT_EQ(r.out, "KelvaneFennic " + version.substr(0, version.find(' ')) + "\n");
  EXPECT_EQ(r.out.rfind("KelvaneFennic 6.", 0), 0u) << r.out;

  // The log the batch writes is the one -help names.
  const std::string log = (folder / "state" / "kelvane" / "KelvaneFennic.log").string();
  r = RunProgramFile(folder, {"-help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("-version"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("log to " + log + "\n"), std::string::npos) << r.out;
  r = RunProgramFile(folder, {"-batch", missing});
  EXPECT_NE(kv::test::ReadBytes(log).find(missing + ": the file does not exist"), std::string::npos);
}

// A solve killed at any moment (a transient problem, killed from its start to its end) leaves
// the results file of the last complete solve, never a cut one.
TEST_F(BatchProcess, AKilledSolveLeavesTheLastCompleteResultsFile) {
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "slab_heating"), "");
  const std::string problem = (folder / "slab_heating.pbm").string();
  const std::filesystem::path results = folder / "slab_heating.res";
  ASSERT_EQ(RunProgramFile(folder, {"-batch", problem}).status, 0);
  const std::string complete = kv::test::ReadBytes(results.string());
  ASSERT_GT(complete.size(), 44u);
  const auto whole = [&](const std::string& bytes) {
    return bytes.size() == complete.size() && bytes.substr(0, 6) == "ER 310" && bytes.substr(12, 2) == complete.substr(12, 2);
  };
  for (int trial = 0; trial < 12; ++trial) {
    const pid_t pid = StartProgramFile(folder, {"-batch", problem});
    usleep(static_cast<useconds_t>(trial) * 40000);
    kill(pid, SIGKILL);
    Collect(pid, folder);
    EXPECT_TRUE(whole(kv::test::ReadBytes(results.string()))) << "killed after " << trial * 40 << " ms";
  }
}

// Links planted at the results name and at the solve's hand-over name lead nowhere: the solve
// replaces them and the files they name stay as they were.
TEST_F(BatchProcess, LinksAtTheResultsNamesAreReplacedNeverFollowed) {
  const std::filesystem::path results = kv::examples::ResultsPath(folder.path(), kv::examples::Examples()[0]);
  const std::filesystem::path victim = folder / "victim.txt";
  kv::test::WriteBytes(victim.string(), "untouched");
  std::filesystem::path staged = results;
  staged += ".part";
  std::filesystem::create_symlink(victim, results);
  std::filesystem::create_symlink(victim, staged);
  const ChildResult r = RunProgramFile(folder, {"-batch", good});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(kv::test::ReadBytes(victim.string()), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(results));
  EXPECT_EQ(kv::test::ReadBytes(results.string()).substr(0, 6), "ER 310");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staged))) << "the hand-over file is consumed";
}

}  // namespace
