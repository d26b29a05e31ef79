// "TVL.SimpleInterface" from another process: the test creates it by its programmatic
// identifier, the runtime starts TVL -Automation, and TVL drives the real main program to
// evaluate the points of an optimisation study of the coaxial capacitor (the inner conductor
// scaled about the axis). Each of the nine calls, its refusals and their error texts.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <thread>

#include "automation/idl/autoplex.h"
#include "automation/testing/remote_sandbox.h"
#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "platform/base/settings/settings_store.h"
#include "platform/com/core/error_info.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/runtime_folder.h"
#include "testing/temp_folder.h"
#include "variation/idl/tvl.h"
#include "variation/server/tvl_application.h"
#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

namespace fs = std::filesystem;
using namespace tvl;
using kv::com::BString;
using kv::com::ComPtr;

// Energy per metre of length at one volt, half of the capacitance, for two dielectric layers in
// series that meet at r2. For r1 = 1e-3 the sum is ln(3) / 2.25 + ln(5/3) / 2.1 = 0.7315, which
// gives about 3.80e-11. The inner radius must be positive and stay below r2 = 3e-3.
double AnalyticEnergy(double r1) {
  const double r2 = 3e-3, r3 = 5e-3, eps1 = 2.25, eps2 = 2.1;
  return std::numbers::pi * kv::physics::kEpsilon0 / (std::log(r2 / r1) / eps1 + std::log(r3 / r2) / eps2);
}

// A relative bound, as the tests compare the quotient of computed and exact energy with 1. The
// closest points solved, factors 1.6 and 1.7, differ by about five percent, so a result left over
// from another point cannot pass.
constexpr double kMeshTolerance = 0.005;

class SimpleInterface : public ::testing::Test {
protected:
  // A failed assertion ends the set-up and keeps the test body from running, but TearDown still
  // runs. It therefore has to cope with an interface pointer that was never filled and with
  // processes that never started.
  void SetUp() override {
    // The sandbox comes first because root_, under which the example and the studies are written,
    // is taken from it.
    ASSERT_EQ(sandbox_.Start("kvi", "KvSimpleInterfaceTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
    // Without this registration the identifier used by CreateInstance would lead to no program.
    ASSERT_EQ(RegisterTvlClasses(TVL_PROGRAM), kv::com::S_OK);
    ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
    WriteStudies();
  }
  void TearDown() override {
    // Both process records are read before the interface is released, because the processes and
    // their entries may be gone afterwards.
    const std::optional<pid_t> main = sandbox_.ServerPid();
    const auto entry = kv::com::remote::ReadEntry(root_ / "run" / "kelvane", "class-" + TVL::CLSID_SimpleInterface.ToString());
    // This gives up the test's reference to the interface; the wait below depends on it.
    tvl_.Reset();
    // TVL ends when its last client lets go, and lets go of the main program as it ends.
    if (entry) {
      // Twenty seconds is the upper limit; the loop looks every 20 milliseconds and leaves as soon
      // as the process has ended. The steady clock keeps a change of the system time from
      // shortening or stretching the wait.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (kv::com::remote::ProcessStartTime(entry->pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(kv::com::remote::ProcessStartTime(entry->pid)) << "TVL did not end";
      // The failure is recorded by now. The process is ended by force so that it does not outlive
      // the test.
      if (kv::com::remote::ProcessStartTime(entry->pid)) ::kill(entry->pid, SIGKILL);
    }
    // TVL showed the main program's window, which then stays for its user: the test ends it.
    if (main && kv::com::remote::ProcessStartTime(*main)) {
      ComPtr<Autoplex::IApplication> app;
      if (kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, Autoplex::IApplication::iid,
                                  reinterpret_cast<void**>(app.Put())) == kv::com::S_OK && app)
        app->Quit();
    }
    // The process id saved at the top is used, since the main program may have quit by now.
    sandbox_.Stop(main);
  }

  // Writes two studies on the same base problem: radius.kva, an optimisation with one value and
  // one parameter, and steps.tvl, a serial study that serves only to be refused.
  void WriteStudies() {
    const std::string base = (root_ / "work" / "coaxial_capacitor.pbm").string();
    COPDoc opt;
    opt.basePath = base;
    opt.configuredFolder = (root_ / "work" / "coaxial_capacitor_TVL_Files").string();
    // The limit is small on purpose: after the results are cleared three points use it up, and the
    // fourth Solve answers code 2.
    opt.maxProblems = 3;
    CLContour dielectrics;
    dielectrics.actions = {{kContourAdd, CLLabel("Polyethylene", 3, 0)}, {kContourAdd, CLLabel("PTFE", 3, 0)}};
    opt.contours = {dielectrics};
    CLValDescr energy;
    // The problem kind is shared state reached by reference. It is set before the quantity is
    // looked up in the next line.
    GetCurrentProblemKind() = 0;
    energy.quantityId = GetIntegralQuantity(12, 0x12)->MakeValueId(0);
    energy.onCompoundContour = true;
    // The value refers to its contour by name. Taking the name from GetName keeps the two equal,
    // here "Polyethylene+PTFE"; a literal would go stale when the contour's actions change.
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
    // A single variation, so 0 is the only index that SetVariation accepts and a command line
    // holds one number.
    opt.variations.items = {scale};
    ASSERT_EQ(SaveStudyFile(opt, root_ / "work" / "radius.kva"), "");
    CSADoc serial;
    serial.basePath = base;
    ASSERT_EQ(SaveStudyFile(serial, root_ / "work" / "steps.tvl"), "");
  }

  /// The description of the error the last call returned.
  static std::string LastErrorText() {
    // Without error information a fixed text is returned, so that a comparison fails with
    // something readable instead of reading an empty optional.
    const std::optional<kv::com::ErrorInfo> info = kv::com::GetErrorInfo();
    return info ? info->description : "(no error information)";
  }

  std::string Path(const char* name) const { return (root_ / "work" / name).string(); }

  fs::path root_;
  kv::automation::testing::RemoteSandbox sandbox_;
  ComPtr<TVL::ITVLSimpleInterface> tvl_;
};

// The calls form one sequence on one object, and later checks rely on the state left by earlier
// ones: the study that is open, the run that is started and the number of problems already solved.
TEST_F(SimpleInterface, NineCallsFromAnotherProcessDriveTheOptimisationStudy) {
  ASSERT_EQ(kv::com::CreateInstance("TVL.SimpleInterface", nullptr, kv::com::CtxLocalServer, TVL::ITVLSimpleInterface::iid,
                                    reinterpret_cast<void**>(tvl_.Put())),
            kv::com::S_OK);
  ASSERT_TRUE(tvl_);
  // Starts at -1 so that a code of 0 has to come from the call.
  std::int32_t code = -1;
  double value = 0;
  BString text;

  // A serial study cannot be driven.
  ASSERT_EQ(tvl_->Open(BString::FromUtf8(Path("steps.tvl"))), kv::com::S_OK);
  // Opening the serial study succeeds; the refusal comes only when the calculation is started.
  EXPECT_EQ(tvl_->StartCalc(0, 0, &code), kv::com::DISP_E_EXCEPTION);
  // Searching backwards from position 0 tests for a prefix, so the message may go on behind this
  // sentence.
  EXPECT_EQ(LastErrorText().rfind("In current version of Travelo, access for other programs is supported in optimization mode only.", 0), 0u);
  EXPECT_EQ(tvl_->Open(BString::FromUtf8(Path("missing.kva"))), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(LastErrorText(), "Can not open file");

  ASSERT_EQ(tvl_->Open(BString::FromUtf8(Path("radius.kva"))), kv::com::S_OK);
  // Started with the results kept, there are none yet.
  EXPECT_EQ(tvl_->GetResult(0, &value), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(LastErrorText(), "No results available yet. Please solve the problem first.");
  // Started afresh: the base point is evaluated.
  ASSERT_EQ(tvl_->StartCalc(0, 0, &code), kv::com::S_OK);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(tvl_->GetResult(0, &value), kv::com::S_OK);
  // The unscaled inner radius is 1e-3, for which the exact value is about 3.80e-11.
  EXPECT_NEAR(value / AnalyticEnergy(1e-3), 1, kMeshTolerance);

  // One parameter: the scale factor.
  for (std::int32_t num : {-1, 1}) {
    // With one parameter both neighbours of index 0 are out of range, one on each side.
    EXPECT_EQ(tvl_->SetVariation(num, 1.0), kv::com::DISP_E_EXCEPTION) << num;
    EXPECT_EQ(LastErrorText(), "Wrong number of variations");
  }
  // Setting the factor computes nothing; Solve does. A factor of 1.5 makes the inner radius 1.5e-3
  // and the energy about 5.05e-11.
  ASSERT_EQ(tvl_->SetVariation(0, 1.5), kv::com::S_OK);
  ASSERT_EQ(tvl_->Solve(&code), kv::com::S_OK);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(tvl_->GetResult(0, &value), kv::com::S_OK);
  EXPECT_NEAR(value / AnalyticEnergy(1.5e-3), 1, kMeshTolerance);
  // The study defines a single value, so index 1 is already past the end.
  EXPECT_EQ(tvl_->GetResult(1, &value), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(LastErrorText(), "Wrong parameter num.");

  // Command lines: a point answers its values; a wrong count answers the refusal.
  ASSERT_EQ(tvl_->Command(BString::FromUtf8("1,2"), &text), kv::com::S_OK);
  const std::string reply = text.ToUtf8();
  EXPECT_NEAR(std::stod(reply) / AnalyticEnergy(1.2e-3), 1, kMeshTolerance) << reply;
  // A space follows the value, also at the end of the reply. std::stod above stops in front of it.
  EXPECT_EQ(reply.back(), ' ');
  // LastError gives back the last reply even when that reply was a result and not an error.
  ASSERT_EQ(tvl_->LastError(&text), kv::com::S_OK);
  EXPECT_EQ(text.ToUtf8(), reply);
  // A line with too many numbers is no failed call: it returns S_OK and carries the refusal in its
  // text. An unknown command, further down, returns DISP_E_EXCEPTION instead.
  ASSERT_EQ(tvl_->Command(BString::FromUtf8("0.5 1"), &text), kv::com::S_OK);
  EXPECT_EQ(text.ToUtf8(), "Wrong number of variations: 0.5 1");
  ASSERT_EQ(tvl_->Command(BString::FromUtf8(""), &text), kv::com::S_OK);
  EXPECT_EQ(text.ToUtf8(), "");
  EXPECT_EQ(tvl_->Command(BString::FromUtf8("Open"), &text), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(LastErrorText(), "Wrong command: Open");
  // The calculation is started again so that the open command below meets a running one.
  ASSERT_EQ(tvl_->StartCalc(0, 1, &code), kv::com::S_OK);
  // With a path behind it the word is taken as a command, in lower case too, and it is refused for
  // its timing. The bare word above was no command at all.
  EXPECT_EQ(tvl_->Command(BString::FromUtf8("open " + Path("radius.kva")), &text), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(LastErrorText(), "Open should be called before BeginCalc");

  // Cleared: the base again as row 0; the limit of three more problems then answers code 2.
  ASSERT_EQ(tvl_->ClearResults(), kv::com::S_OK);
  // Three points with a limit of three problems, so each of them must still be solved.
  for (double factor : {1.4, 1.6, 1.7}) {
    ASSERT_EQ(tvl_->SetVariation(0, factor), kv::com::S_OK);
    ASSERT_EQ(tvl_->Solve(&code), kv::com::S_OK);
    EXPECT_EQ(code, 0) << factor;
  }
  ASSERT_EQ(tvl_->GetResult(0, &value), kv::com::S_OK);
  // Index 0 is the value, not the row: the answer belongs to the point solved last, factor 1.7.
  EXPECT_NEAR(value / AnalyticEnergy(1.7e-3), 1, kMeshTolerance);
  // Reaching the limit is an answer and not a failure: the call returns S_OK, the code is 2 and
  // LastError holds the text.
  ASSERT_EQ(tvl_->Solve(&code), kv::com::S_OK);
  EXPECT_EQ(code, 2);
  ASSERT_EQ(tvl_->LastError(&text), kv::com::S_OK);
  EXPECT_EQ(text.ToUtf8(), "Maximum number of problems reached");
  EXPECT_EQ(tvl_->EndCalc(), kv::com::S_OK);
}

TEST(TvlRegistration, AStartWritesTheDesktopFileTypesOfTheThreeStudiesBesideTheMainPrograms) {
  kv::test::TempFolder folder("tvl-shell-");
  const fs::path data = folder.path() / "data";
  // The main program's own entry stays as it is.
  fs::create_directories(data / "applications");
  { std::ofstream(data / "applications" / "kelvane.desktop") << "[Desktop Entry]\nName=Kelvane\n"; }
  // Assignments in front of a shell command hold for that command only, so the test's own
  // environment stays as it is. The single quotes keep paths with spaces in one piece.
  const std::string command = "XDG_DATA_HOME='" + data.string() + "' XDG_CONFIG_HOME='" +
                              (folder.path() / "config").string() + "' '" + std::string(TVL_PROGRAM) + "' -RegServer";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // Built from the same program and data folder as the command above, so its paths are those the
  // other process wrote to.
  const kv::desktop::ShellRegistration shell = TvlShellRegistration(TVL_PROGRAM, data);
  // A file that is missing reads as an empty string, and the searches below then fail instead of
  // the reading.
  auto read = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string entry = read(shell.DesktopEntryPath());
  EXPECT_NE(entry.find("Name=Kelvane Travelo\n"), std::string::npos) << entry;
  // The program path is quoted for the case of spaces, and %F lets the desktop pass several files
  // in one start.
  EXPECT_NE(entry.find("Exec=\"" + fs::path(TVL_PROGRAM).string() + "\" %F"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-tvl-document;application/x-tvl-toleranceanalysis;"
                       "application/x-tvl-optimization;"),
            std::string::npos)
      << entry;
  const std::string mime = read(shell.MimePackagePath());
  for (const char* glob : {"<glob pattern=\"*.tvl\"/>", "<glob pattern=\"*.kta\"/>", "<glob pattern=\"*.kva\"/>"})
    EXPECT_NE(mime.find(glob), std::string::npos) << glob;
  EXPECT_NE(mime.find("<comment>Travelo Tolerance Analysis Settings</comment>"), std::string::npos) << mime;
  EXPECT_EQ(read(data / "applications" / "kelvane.desktop"), "[Desktop Entry]\nName=Kelvane\n");

  // Unregistering takes away the tool's files only.
  EXPECT_EQ(shell.Unregister(), 2);
  EXPECT_FALSE(fs::exists(shell.DesktopEntryPath()));
  EXPECT_FALSE(fs::exists(shell.MimePackagePath()));
  EXPECT_TRUE(fs::exists(data / "applications" / "kelvane.desktop"));
}

}  // namespace
}  // namespace tvl_test

namespace tvl_test {
namespace {

// A key that does not exist gives an empty optional, so the comparisons below fail with a message
// and nothing is dereferenced.
std::optional<std::string> ClassesValue(const std::string& path, const std::string& name = "") {
  auto key = kv::base::SettingsKey::Open(kv::base::SettingsScope::User, "Classes\\" + path, kv::base::Access::ReadOnly);
  if (!key) return std::nullopt;
  return key->ReadString(name);
}

TEST(TvlRegistration, TheClassItsTypeLibraryAndTheApplicationIdAreWrittenAndRemoved) {
  kv::test::TempFolder folder("tvl-registration-");
  const char* oldHome = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "home").c_str(), 1);
  // No file is created at this path. Registration only records it, as the Module check below
  // confirms.
  const std::filesystem::path program = folder.path() / "bin" / "TVL";
  ASSERT_EQ(tvl::RegisterTvlClasses(program), kv::com::S_OK);
  const std::string clsid = "CLSID\\{9DE19F70-03FD-4615-97A0-A40E7273BC96}";
  const std::string libid = "{CCC0B687-C4E4-42FB-93B1-BE605AF239E7}";
  const std::string appid = "{E8ECCE99-67F1-41CC-9CFD-1A9AF84C7000}";
  // The identifier without a version points to the one with a version; both have to be gone after
  // unregistering.
  EXPECT_EQ(ClassesValue("TVL.SimpleInterface", "CurVer"), "TVL.SimpleInterface.1");
  EXPECT_EQ(ClassesValue(clsid, "TypeLib"), libid);
  EXPECT_EQ(ClassesValue(clsid, "AppID"), appid);
  // The application id is stored in both directions, from the id to the program name and from the
  // name back to the id.
  EXPECT_EQ(ClassesValue("AppID\\" + appid), "TVL");
  EXPECT_EQ(ClassesValue("AppID\\TVL", "AppID"), appid);
  EXPECT_EQ(ClassesValue("TypeLib\\" + libid + "\\2.1"), "TVL 2.1 Object Library");
  EXPECT_EQ(ClassesValue("TypeLib\\" + libid + "\\2.1", "Module"), program.string());
  ASSERT_EQ(tvl::UnregisterTvlClasses(program), kv::com::S_OK);
  // The keys themselves are opened here, since a key left behind without values would also be a
  // remainder.
  for (const std::string& path : {std::string("TVL.SimpleInterface"), std::string("TVL.SimpleInterface.1"), clsid,
                                  "TypeLib\\" + libid, "AppID\\" + appid, std::string("AppID\\TVL")})
    EXPECT_FALSE(kv::base::SettingsKey::Open(kv::base::SettingsScope::User, "Classes\\" + path, kv::base::Access::ReadOnly)
                     .has_value())
        << path;
  // The environment is shared by the whole process. A variable that was not set before is removed,
  // because an empty value is not the same as none.
  if (savedHome) ::setenv("XDG_CONFIG_HOME", savedHome->c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tvl_test
