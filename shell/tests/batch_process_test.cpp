// The batch run as a child process without a display: a good problem, a missing file, a
// damaged file, a problem whose solve fails and a pattern without matches. The good one is
// solved, the others are reported with their reasons, and the exit status is not 0.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "examples/generator/examples.h"
#include "platform/base/io/paths.h"
#include "problem/document/problem_doc.h"
#include "shell/engine_steps.h"
#include "shell/startup.h"
#include "solvers/entry/solve_steps.h"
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
ChildResult RunBatchChild(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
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
    const int code = kv::shell::RunProgram(arguments);
    std::fflush(nullptr);
    _exit(code);
  }
  return Collect(pid, folder);
}

// Starts the real program file, which sits beside the test program; Collect ends the child.
pid_t StartProgramFile(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const pid_t pid = fork();
  if (pid == 0) {
    PrepareChild(folder);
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

ChildResult RunProgramFile(const kv::test::TempFolder& folder, const std::vector<std::string>& arguments) {
  return Collect(StartProgramFile(folder, arguments), folder);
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
