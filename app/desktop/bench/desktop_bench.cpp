// Speed of the desktop as a user meets it: the time from the start of the program's desktop
// session to its main window on the screen, and from the Analyse command on the coaxial
// example's solved problem to its field picture painted. Runs on the offscreen platform unless
// a display is given; not run by the tests.
//
//   kelvane-desktop-bench [rounds]   (default 5)

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/desktop/desktop.h"
#include "app/desktop/doc_templates.h"
#include "app/desktop/main_frame.h"
#include "examples/generator/examples.h"
#include "platform/doc/doc_manager.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "problem/document/problem_doc.h"
#include "res/kelvane.h"
#include "shell/command_line.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Returns as soon as no events are pending, or after about 5 ms of handling them, so a caller
// waiting for something has to call it in a loop.
void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

/// Solves a problem with the program's batch mode in a child process; its exit status.
int RunBatch(const fs::path& program, const fs::path& problem, const fs::path& scratch) {
  const pid_t pid = fork();
  // These settings change only the child's environment, so the solve runs offscreen even when the
  // bench itself has a display.
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    const std::string p = problem.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-batch"), const_cast<char*>(p.c_str()), nullptr};
    execv(program.c_str(), argv);
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited from
    // the parent, and 127 reaches the caller as a failed solve.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1, which the caller's test against 0
  // also counts as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// One desktop session on its own settings and runtime folders.
struct Session {
  explicit Session(const fs::path& scratch) {
    app = std::make_unique<kv::shell::CKelvaneApp>();
    app->SetDocManager(std::make_unique<kv::doc::DocManager>());
    app->LoadSettings();
    // Set after LoadSettings so that a loaded value cannot replace it.
    app->Settings().openLastProblem = false;
    kv::desktop::InstallDesktopTemplates();
    app->RegisterDocTemplates(true);
    app->InstallDocumentServices();
    options.instanceSocket = scratch / "run" / "kelvane" / "desktop.sock";
    options.dataFolder = scratch / "data";
    options.startPages = false;
  }
  // The session was built on a reference to the app, so it goes first. Objects it left to
  // deleteLater are then destroyed while the app still exists; without this step they could
  // outlive it.
  ~Session() {
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }
  std::unique_ptr<kv::shell::CKelvaneApp> app;
  kv::desktop::DesktopOptions options;
  std::unique_ptr<kv::desktop::DesktopSession> session;
};

// Sorts its own copy, so the caller's round order stays. An even count gives the upper middle
// value, not an average: of 4 values, index 2, the third smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1 round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Has to come before the QApplication, which picks its platform plugin on construction.
  if (!std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so both must live as long as it does; the
  // bench's own rounds argument is not passed on.
  static int qtArgc = 1;
  static char name[] = "kelvane-desktop-bench";
  static char* qtArgv[] = {name, nullptr};
  QApplication qt(qtArgc, qtArgv);

  const fs::path scratch = fs::temp_directory_path() / ("kv-desktop-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch / "run");
  fs::permissions(scratch / "run", fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  kv::res::kelvane::RegisterAsProgram();
  kv::shell::RegisterEngineSteps();

  std::vector<kv::examples::WrittenExample> written;
  if (const std::string e = kv::examples::WriteExamples(scratch / "examples", &written, "coaxial_capacitor"); !e.empty()) {
    std::fprintf(stderr, "examples: %s\n", e.c_str());
    return 1;
  }
  // Looks beside the bench's own executable, so the working directory does not matter.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  if (RunBatch(program, written.at(0).problem, scratch) != 0) {
    std::fprintf(stderr, "the batch solve of the coaxial capacitor failed\n");
    return 1;
  }

  std::vector<double> start, analyse;
  for (int round = 0; round < rounds; ++round) {
    // Each round builds a new app and session and tears them down at its end. This setup lies
    // before t0 and is not in the start time.
    Session s(scratch);
    kv::shell::CKVCommandLineInfo info;
    info.showSplash = false;
    const Clock::time_point t0 = Clock::now();
    s.session = std::make_unique<kv::desktop::DesktopSession>(*s.app, s.options);
    if (s.session->Start(info) != kv::desktop::StartResult::Running) {
      std::fprintf(stderr, "the desktop did not start\n");
      return 1;
    }
    kv::desktop::CMainFrame& main = *s.session->MainFrame();
    main.resize(1200, 860);
    main.show();
    while (!main.isVisible()) Pump();
    // The window counts as visible once shown, so one more pass handles waiting events, such as
    // its first paint, before the time is taken.
    Pump();
    start.push_back(Ms(t0, Clock::now()));

    kv::doc::Document* opened = s.app->OpenDocumentFile(written.at(0).problem);
    auto* problem = dynamic_cast<CProblemDoc*>(opened);
    if (problem == nullptr) {
      std::fprintf(stderr, "the problem did not open\n");
      return 1;
    }
    Pump();
    // Taken after the problem has opened, so loading it is not counted.
    const Clock::time_point t1 = Clock::now();
    kv::doc::SendCommand(*problem, ProblemCommands::kAnalyse);
    kv::post::gui::FieldFrame* frame = nullptr;
    // The picture's frame may come only after further events, so the children are searched again
    // after each pump. The limit counts passes, not time: idle passes return at once.
    for (int k = 0; k < 100000 && frame == nullptr; ++k) {
      for (kv::doc::Frame* f : main.Children())
        if (auto* field = dynamic_cast<kv::post::gui::FieldFrame*>(f)) frame = field;
      if (frame == nullptr) Pump();
    }
    if (frame == nullptr || frame->MainView() == nullptr) {
      std::fprintf(stderr, "no field picture\n");
      return 1;
    }
    frame->MainView()->RedrawNow();
    Pump();
    analyse.push_back(Ms(t1, Clock::now()));
    std::printf("round %d: start to main window %.1f ms, analyse to painted picture %.1f ms\n", round + 1, start.back(),
                analyse.back());
  }
  std::printf("median of %d: start to main window %.1f ms, analyse to painted picture %.1f ms (goal under 1000 ms each)\n",
              rounds, Median(start), Median(analyse));
  // With an error code, remove_all reports a failure here instead of throwing, so leftover files
  // do not spoil a finished run.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
