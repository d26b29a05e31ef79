// End to end: the permittivity of the coaxial example's inner dielectric changed in its label
// page, both problems solved by the batch program, and the capacitance changes by the ratio the
// series formula of two coaxial dielectrics gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "app/demo/key_results.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_sheet.h"
#include "data/gui/tests/sheet_driver.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "examples/generator/examples.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::datagui;
using namespace kv::datagui::testing;

/// Runs the program's batch mode on a problem in a child without a display; its exit status.
int RunBatch(const kv::test::TempFolder& folder, const std::filesystem::path& problem) {
  // The program is looked up in the folder of the running test executable, so both must be built
  // into the same place; /proc makes this Linux only.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const pid_t pid = fork();
  if (pid == 0) {
    // These changes are made after the fork, so they stay in the child and the test process keeps
    // its own environment.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "", 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const std::string p = problem.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-batch"), const_cast<char*>(p.c_str()), nullptr};
    execv(program.c_str(), argv);
    // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
    // the buffers copied from the parent, and 127 makes the caller's check for 0 fail.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; -1 keeps it apart from success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing result is recorded as a failure and becomes 0, which the caller's check on the first
// value stops before it is used as a divisor.
double Capacitance(const kv::test::TempFolder& folder, const kv::examples::WrittenExample& w) {
  EXPECT_EQ(RunBatch(folder, w.problem), 0);
  std::string reason;
  const std::optional<double> c = demo::ReadKeyResult(*w.example, w.problem, &reason);
  EXPECT_TRUE(c.has_value()) << reason;
  return c.value_or(0);
}

TEST(CoaxialPermittivity, ChangedInItsPageScalesTheCapacitanceByTheAnalyticRatio) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  kv::test::TempFolder folder;
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written, "coaxial_capacitor"), "");
  ASSERT_EQ(written.size(), 1u);
  const double before = Capacitance(folder, written[0]);
  ASSERT_GT(before, 0);

  {
    auto labels = DataLabels::Open(0, written[0].data.c_str(), nullptr);
    ASSERT_TRUE(labels);
    LabelData* label = labels->FindLabel("Polyethylene", 0);
    ASSERT_NE(label, nullptr);
    // Set up before EditBlockLabel, which does not return until the sheet has been answered.
    WhenModal<kv::gui::PropertySheet>([](kv::gui::PropertySheet& s) {
      EXPECT_EQ(Item(s, ids::kFirstValue).Text(), "2.25");
      Type(s, ids::kFirstValue, "4.5");
      s.PressButton(kv::gui::IDOK);
    });
    ProblemDescriptor problem(0);
    ASSERT_EQ(createDataEditor(0, labels)->EditBlockLabel(*label, problem), -1);
    // SaveIfModified depends on this flag, and the batch run is another process that sees the new
    // value only once it is on disk.
    labels->SetModified(true);
    ASSERT_TRUE(labels->SaveIfModified());
  }
  const double after = Capacitance(folder, written[0]);

  const double r1 = 1e-3, r2 = 3e-3, r3 = 5e-3;
  // The reciprocal of the capacitance up to a constant factor, which cancels in the ratio, as does
  // the unit of the radii.
  const auto inverse = [&](double eps1, double eps2) { return std::log(r2 / r1) / eps1 + std::log(r3 / r2) / eps2; };
  // Old over new, because these are reciprocals: 0.7315 / 0.4874 is about 1.501. Doubling one
  // permittivity does not double the capacitance, since the outer layer keeps its 2.1.
  const double ratio = inverse(2.25, 2.1) / inverse(4.5, 2.1);
  EXPECT_NEAR(after / before, ratio, 2e-3 * ratio) << before << " pF/m, then " << after << " pF/m";
}

}  // namespace
