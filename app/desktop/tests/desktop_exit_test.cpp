// Ending the desktop as a user does: File → Exit and the window's close button end the loop, and
// the whole exit sequence runs to its end (window settings written, the application's exit
// steps run, status 0). Each quit runs in a process of its own, so a crash shows as a signal.

#include <QAction>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/desktop/tests/desktop_fixture.h"
#include "common/program_settings.h"
#include "examples/generator/examples.h"
#include "platform/doc/strings.h"
#include "platform/gui/qt_text.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::MenuAction;

enum class Quit { FileExit, CloseButton };

// Runs the desktop the way the program does and quits it with the given gesture once the loop
// runs; ends the process with 0 only when the exit sequence ran to its end.
[[noreturn]] void RunAndQuit(kv::shell::CKelvaneApp& app, kv::shell::CKVCommandLineInfo& info, DesktopOptions options,
                             Quit how) {
  QTimer::singleShot(50, [how] {
    auto* main = CMainFrame::Get();
    if (main == nullptr) std::_Exit(10);
    if (how == Quit::FileExit) {
      QAction* exit = MenuAction(*main->menuBar(), kv::doc::cmd::AppExit);
      if (exit == nullptr) std::_Exit(11);
      exit->trigger();
    } else {
      main->close();
    }
  });
  const int status = RunDesktop(app, info, std::move(options));
  if (status != 0) std::_Exit(12);
  if (kv::common::ProfileSection().GetString("AppPosition", "").empty()) std::_Exit(13);
  std::fputs("exit sequence ended\n", stderr);
  std::exit(0);
}

TEST_F(DesktopTest, EveryQuitRunsTheWholeExitSequence) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  info.showSplash = false;
  for (Quit how : {Quit::FileExit, Quit::CloseButton}) {
    SCOPED_TRACE(how == Quit::FileExit ? "File, Exit" : "close button");
    // With a document open, so closing it is part of the sequence.
    info.fileList = {written[0].data.string()};
    EXPECT_EXIT(RunAndQuit(*app, info, Options(), how), ::testing::ExitedWithCode(0), "exit sequence ended");
  }
}

}  // namespace
}  // namespace kv::desktop
