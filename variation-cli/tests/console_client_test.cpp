// TVLCall: its command line's rules as tables, and the program run from a shell's point of view
// (a spawned process, its output streams and exit status) against the real TVL server, which
// drives the real main program through an optimisation study of the coaxial capacitor.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

#include "automation/idl/autoplex.h"
#include "automation/testing/remote_sandbox.h"
#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/runtime_folder.h"
#include "variation-cli/client/console_client.h"
#include "variation/idl/tvl.h"
#include "variation/server/tvl_application.h"
#include "variation/study/study_doc.h"

extern char** environ;

namespace tvlcall_test {
namespace {

namespace fs = std::filesystem;
using tvlcall::CommandLine;
using tvlcall::ParseCommandLine;

TEST(TvlCallCommandLine, ArgumentsAndTheRedirection) {
  struct Case {
    std::vector<std::string> arguments;
    std::string command;
    std::optional<std::string> file;
    bool append;
  };
  const Case cases[] = {
      {{"1", "2", "3"}, "1 2 3 ", std::nullopt, false},
      {{"1", "2", "3", "}out.txt"}, "1 2 3 ", "out.txt", false},
      {{"1", "2", "3", ">out.txt"}, "1 2 3 ", "out.txt", false},
      {{"1", "}>out.txt"}, "1 ", "out.txt", true},
      {{"1", ">>out.txt"}, "1 ", "out.txt", true},
      {{"1", "}}out.txt"}, "1 ", "}out.txt", false},  // only a second '>' appends
      {{">out.txt"}, "", "out.txt", false},            // the empty command
      {{"}"}, "", "", false},                          // names no file
      {{">>"}, "", "", true},
      {{">a", "b"}, ">a b ", std::nullopt, false},  // only the last argument redirects
      {{"Open", "my study.kva"}, "Open my study.kva ", std::nullopt, false},
      {{""}, " ", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.command, c.command) << shown;
    ASSERT_EQ(line.redirection.has_value(), c.file.has_value()) << shown;
    if (c.file) {
      EXPECT_EQ(line.redirection->file, *c.file) << shown;
      EXPECT_EQ(line.redirection->append, c.append) << shown;
    }
  }
}

TEST(TvlCallCommandLine, FailureTexts) {
  const std::pair<kv::com::HRESULT, const char*> cases[] = {
      {kv::com::REGDB_E_CLASSNOTREG, "Class not registered"},
      {kv::com::CO_E_SERVER_EXEC_FAILURE, "Server execution failed."},
      {kv::com::MakeItfError(0x200), "IDispatch error #0"},
      {kv::com::MakeItfError(0x205), "IDispatch error #5"},
      {kv::com::MakeItfError(0x1FF), "Unknown error 0x800401FF"},
      {static_cast<kv::com::HRESULT>(0x80AB0001u), "Unknown error 0x80AB0001"},
  };
  for (const auto& [hr, text] : cases) EXPECT_EQ(tvlcall::FailureText(hr), text) << std::hex << hr;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Finished {
  int status = -1;  // the exit code, -1 when it did not end normally
  std::string out, err;
};

// Runs TVLCall as a shell would, its streams caught in files of folder.
Finished RunTvlCall(const fs::path& folder, std::vector<std::string> arguments) {
  std::string program = TVLCALL_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string out = (folder / "stdout.txt").string(), err = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Finished finished;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return finished;
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) finished.status = WEXITSTATUS(status);
  finished.out = ReadAll(out);
  finished.err = ReadAll(err);
  return finished;
}

// A sandbox of the runtime of its own, with nothing of TVL registered unless a test does.
class TvlCallShell : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kvc", "KvTvlCallTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
  }
  void TearDown() override {
    const std::optional<pid_t> main = sandbox_.ServerPid();
    const auto entry = kv::com::remote::ReadEntry(root_ / "run" / "kelvane", "class-" + TVL::CLSID_SimpleInterface.ToString());
    held_.Reset();
    // TVL ends when its last client lets go, and lets go of the main program as it ends.
    if (entry) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (kv::com::remote::ProcessStartTime(entry->pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(kv::com::remote::ProcessStartTime(entry->pid)) << "TVL did not end";
      if (kv::com::remote::ProcessStartTime(entry->pid)) ::kill(entry->pid, SIGKILL);
    }
    // TVL showed the main program's window, which then stays for its user: the test ends it.
    if (main && kv::com::remote::ProcessStartTime(*main)) {
      kv::com::ComPtr<Autoplex::IApplication> app;
      if (kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, Autoplex::IApplication::iid,
                                  reinterpret_cast<void**>(app.Put())) == kv::com::S_OK && app)
        app->Quit();
    }
    sandbox_.Stop(main);
  }

  fs::path root_;
  kv::automation::testing::RemoteSandbox sandbox_;
  kv::com::ComPtr<TVL::ITVLSimpleInterface> held_;  // the tool as a user's session holds it
};

TEST_F(TvlCallShell, UsageAndOutputFilesThatCannotBeOpened) {
  Finished finished = RunTvlCall(root_, {});
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.err, tvlcall::kUsage);
  EXPECT_EQ(finished.out, "");
  // A lone '>' names no file; a folder that does not exist cannot take one.
  for (const std::string& target : {std::string(">"), std::string("}"), ">>" + (root_ / "none" / "out.txt").string()}) {
    finished = RunTvlCall(root_, {"1", target});
    EXPECT_EQ(finished.status, 1) << target;
    EXPECT_EQ(finished.err, "TVLCall: can not open output file " + target.substr(target.size() > 1 && target[1] == '>' ? 2 : 1))
        << target;
    EXPECT_EQ(finished.out, "") << target;
  }
}

TEST_F(TvlCallShell, AMissingServerSaysWhyAndFails) {
  // Not registered at all.
  Finished finished = RunTvlCall(root_, {"1.2"});
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(finished.out, "Class not registered\n");
  // Registered, but its program has gone; the reply file is still created.
  ASSERT_EQ(tvl::RegisterTvlClasses(root_ / "gone" / "TVL"), kv::com::S_OK);
  finished = RunTvlCall(root_, {"1.2", ">" + (root_ / "reply.txt").string()});
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(ReadAll(root_ / "reply.txt"), "Server execution failed.\n");
  EXPECT_EQ(finished.out, "");
}

double AnalyticEnergy(double r1) {
  const double r2 = 3e-3, r3 = 5e-3, eps1 = 2.25, eps2 = 2.1;
  return std::numbers::pi * kv::physics::kEpsilon0 / (std::log(r2 / r1) / eps1 + std::log(r3 / r2) / eps2);
}

constexpr double kMeshTolerance = 0.005;

// The optimisation study of the coaxial capacitor: the stored energy of the dielectrics per
// metre against the scale of the inner conductor.
void WriteStudy(const fs::path& work) {
  using namespace tvl;
  COPDoc opt;
  opt.basePath = (work / "coaxial_capacitor.pbm").string();
  opt.configuredFolder = (work / "coaxial_capacitor_TVL_Files").string();
  opt.maxProblems = 10;
  CLContour dielectrics;
  dielectrics.actions = {{kContourAdd, CLLabel("Polyethylene", 3, 0)}, {kContourAdd, CLLabel("PTFE", 3, 0)}};
  opt.contours = {dielectrics};
  CLValDescr energy;
  GetCurrentProblemKind() = 0;
  energy.quantityId = GetIntegralQuantity(12, 0x12)->MakeValueId(0);
  energy.onCompoundContour = true;
  energy.place = CLLabel(dielectrics.GetName(), 0, kStudyContour);
  energy.name = "Stored energy";
  energy.goalKind = kMinimize;
  opt.values.items = {energy};
  CLVariation scale;
  scale.kind = kGeometric;
  scale.geometricKind = kScale;
  scale.third = 1.8;
  scale.sixth = 0.6;
  scale.labels = {CLLabel("Inner conductor", 2, kDataLabel)};
  opt.variations.items = {scale};
  ASSERT_EQ(SaveStudyFile(opt, work / "radius.kva"), "");
}

TEST_F(TvlCallShell, RunsAStudyThroughTheServer) {
  ASSERT_EQ(tvl::RegisterTvlClasses(TVL_PROGRAM), kv::com::S_OK);
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
  WriteStudy(root_ / "work");
  // The test holds the tool as a user's session would, so that it stays between the calls.
  ASSERT_EQ(kv::com::CreateInstance("TVL.SimpleInterface", nullptr, kv::com::CtxLocalServer, TVL::ITVLSimpleInterface::iid,
                                    reinterpret_cast<void**>(held_.Put())),
            kv::com::S_OK);
  const fs::path reply = root_ / "reply.txt";

  Finished finished = RunTvlCall(root_, {"Open", (root_ / "work" / "radius.kva").string()});
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_EQ(finished.out, "");

  // The study holds no results yet: the base point first (its values are the reply).
  finished = RunTvlCall(root_, {"Clear"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  ASSERT_NE(finished.out.find_first_of("0123456789"), std::string::npos) << finished.out;
  EXPECT_NEAR(std::stod(finished.out) / AnalyticEnergy(1e-3), 1, kMeshTolerance) << finished.out;

  // A point written into a new file, a second appended to it.
  {
    std::ofstream old(reply);
    old << "old contents\n";
  }
  finished = RunTvlCall(root_, {"1,2", "}" + reply.string()});
  EXPECT_EQ(finished.status, 0) << finished.out;
  const std::string first = ReadAll(reply);
  ASSERT_NE(first.find_first_of("0123456789"), std::string::npos) << first;
  EXPECT_EQ(first.back(), ' ');
  EXPECT_NEAR(std::stod(first) / AnalyticEnergy(1.2e-3), 1, kMeshTolerance) << first;
  finished = RunTvlCall(root_, {"1.5", ">>" + reply.string()});
  EXPECT_EQ(finished.status, 0) << finished.out;
  const std::string both = ReadAll(reply);
  ASSERT_EQ(both.rfind(first, 0), 0u) << both;
  EXPECT_NEAR(std::stod(both.substr(first.size())) / AnalyticEnergy(1.5e-3), 1, kMeshTolerance) << both;

  // The tool's refusal of a point is its reply; a command it cannot carry out fails.
  finished = RunTvlCall(root_, {"0.5", "1"});
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.out, "Wrong number of variations: 0.5 1 ");
  finished = RunTvlCall(root_, {"Open"});
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(finished.out, "Wrong command: Open ");
  finished = RunTvlCall(root_, {"Open", (root_ / "work" / "missing.kva").string()});
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(finished.out, "Can not open file");

}

// TVL as a user starts it, with the study in its window: each TVLCall reaches that study, not
// a TVL of its own. The main program TVL started ends when TVL does, also when TVL is killed.
TEST_F(TvlCallShell, ReachesTheStudyOpenInTheDesktopProgram) {
  ASSERT_EQ(tvl::RegisterTvlClasses(TVL_PROGRAM), kv::com::S_OK);
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
  WriteStudy(root_ / "work");
  std::string program = TVL_PROGRAM, study = (root_ / "work" / "radius.kva").string();
  char* argv[] = {program.data(), study.data(), nullptr};
  pid_t desktop = 0;
  ASSERT_EQ(::posix_spawn(&desktop, program.c_str(), nullptr, nullptr, argv, environ), 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{desktop};
  const fs::path folder = root_ / "run" / "kelvane";
  const std::string entryName = "class-" + TVL::CLSID_SimpleInterface.ToString();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::optional<kv::com::remote::EntryFile> entry;
  while (!(entry = kv::com::remote::ReadEntry(folder, entryName)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(entry) << "the desktop program serves the simple interface";
  EXPECT_EQ(entry->pid, desktop);

  // The base point first, then a point of the study in the window.
  Finished finished = RunTvlCall(root_, {"Clear"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  ASSERT_NE(finished.out.find_first_of("0123456789"), std::string::npos) << finished.out;
  EXPECT_NEAR(std::stod(finished.out) / AnalyticEnergy(1e-3), 1, kMeshTolerance) << finished.out;
  finished = RunTvlCall(root_, {"1.2"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  ASSERT_NE(finished.out.find_first_of("0123456789"), std::string::npos) << finished.out;
  EXPECT_NEAR(std::stod(finished.out) / AnalyticEnergy(1.2e-3), 1, kMeshTolerance) << finished.out;
  // The next call runs in the same study.
  finished = RunTvlCall(root_, {"1.5"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  ASSERT_NE(finished.out.find_first_of("0123456789"), std::string::npos) << finished.out;
  EXPECT_NEAR(std::stod(finished.out) / AnalyticEnergy(1.5e-3), 1, kMeshTolerance) << finished.out;
  // A reply file that cannot be made: nothing is sent, and the status says so.
  finished = RunTvlCall(root_, {"1.3", ">" + (root_ / "none" / "reply.txt").string()});
  EXPECT_EQ(finished.status, 1);
  EXPECT_NE(finished.err.find("can not open output file"), std::string::npos) << finished.err;
  const auto still = kv::com::remote::ReadEntry(folder, entryName);
  EXPECT_TRUE(still && still->pid == desktop) << "no other TVL was started";

  // The main program was started by TVL for the study; it ends with TVL.
  const std::optional<pid_t> main = sandbox_.ServerPid();
  ASSERT_TRUE(main);
  ASSERT_EQ(::kill(desktop, SIGKILL), 0);
  ::waitpid(desktop, nullptr, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kv::com::remote::ProcessStartTime(*main) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(kv::com::remote::ProcessStartTime(*main)) << "the main program outlived TVL";
}

}  // namespace
}  // namespace tvlcall_test
