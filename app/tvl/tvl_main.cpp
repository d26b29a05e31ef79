// TVL, the variation tool. Started with -Automation (as the runtime starts it for a client) it
// serves the simple interface "TVL.SimpleInterface" to other programs without windows;
// otherwise it is the desktop program with its study windows, which serves the interface for
// the study open in its window. It registers its classes at
// every start, with the desktop's file types of its studies.
//   TVL [study file] [/S] [/T<letters>] [/U]   the desktop program
//   TVL -Automation     serve until the last client lets go
//   TVL -RegServer      register and end;  TVL -UnregServer  unregister, then start as usual

#include <strings.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/core/module.h"
#include "platform/com/remote/remote.h"
#include "platform/gui/gui_application.h"
#include "variation/gui/gui_helpers.h"
#include "variation/gui/main_window.h"
#include "variation/gui/study_view.h"
#include "variation/model/tool_texts.h"
#include "variation/server/tvl_application.h"
#include "variation/study/application_rules.h"
#include "variation/study/connection.h"
#include "variation/study/errors.h"

namespace {

std::filesystem::path ThisProgram(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::absolute(argv0) : self;
}

int Serve() {
  // Without windows the messages the user would see in boxes go to the standard error.
  tvl::SetMessageSink([](const std::string& text, int) {
    std::fprintf(stderr, "TVL: %s\n", text.c_str());
    return tvl::kAnswerOk;
  });
  kv::com::Apartment::Initialize();
  if (kv::com::Failed(kv::com::InitializeRemote({"TVL", true}))) {
    std::fprintf(stderr, "TVL: cannot listen for other programs\n");
    return 3;
  }
  const int code = tvl::ServeSimpleInterface(true);
  kv::com::ShutdownRemote();
  kv::com::Apartment::Uninitialize();
  return code;
}

/// The desktop program: the first study by the command line, then the event loop.
int RunWindows(int argc, char** argv, const tvl::TvlCommandLine& line) {
  QApplication application(argc, argv);
  kv::base::SetPromptService(std::make_shared<kv::gui::QtPromptResponder>(tvl::gui::Res(57344)));
  tvl::gui::InstallMessageBoxes();
  tvl::ToolHistory().Attach(&tvl::ToolProfile());
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  kv::com::Apartment::Initialize();
  // The desktop program serves the simple interface too: TVLCall and other programs reach the
  // study open in its window.
  if (kv::com::Failed(kv::com::InitializeRemote({"TVL", true})) && !kv::com::RemoteActive()) {
    std::fprintf(stderr, "TVL: cannot reach other programs\n");
    return 3;
  }
  int code = 1;
  {
    kv::gui::QtApartmentHost apartment;
    tvl::gui::MainWindow window;
    tvl::TvlApplication& served = tvl::TvlApplication::Instance();
    served.windowDocument = [&window] { return window.Document(); };
    served.windowAnalysisType = [&window] {
      return window.Document() ? window.Document()->GetStudyKind() : window.analysisType;
    };
    served.openInWindow = [&window](const std::string& path) { return window.OpenStudy(path); };
    served.showMainWindow = [&window] {
      window.show();
      window.raise();
    };
    const std::uint32_t cookie = tvl::PublishSimpleInterface();
    struct Withdraw {
      std::uint32_t cookie;
      ~Withdraw() {
        tvl::WithdrawSimpleInterface(cookie);
        tvl::TvlApplication& app = tvl::TvlApplication::Instance();
        app.windowDocument = {};
        app.windowAnalysisType = {};
        app.openInWindow = {};
        app.showMainWindow = {};
      }
    } withdraw{cookie};
    const tvl::FirstStudy first = tvl::ChooseFirstStudy(line, tvl::ToolHistory().GetInt("Analysis", 0));
    bool made = false;
    if (first.action == tvl::FirstStudy::kFail) {
      if (!first.message.empty()) tvl::gui::ShowMessage(first.message);
    } else if (first.action == tvl::FirstStudy::kOpenFile) {
      made = window.OpenStudy(line.file);
    } else {
      made = window.NewStudy(first.kind);
    }
    if (made) {
      window.show();
      if (line.useCurrentProblem)
        QTimer::singleShot(0, &window, [&window] {
          if (window.View()) window.View()->UseCurrentProblem();
        });
      if (line.autoSolve)
        QTimer::singleShot(0, &window, [&window] {
          // The unattended run: its log and results beside the study, then the program ends.
          if (tvl::CTVLDoc* document = window.Document())
            tvl::RunBatch(*document, [&window] {
              if (window.View()) window.View()->GetResults();
            });
          if (window.Document()) window.Document()->modified = false;
          window.close();
        });
      code = application.exec();
    }
  }
  tvl::ReleaseMainApp();
  kv::com::ShutdownRemote();
  kv::com::Apartment::Uninitialize();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path program = ThisProgram(argv[0]);
  const tvl::TvlCommandLine line = tvl::ParseTvlCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const kv::desktop::ShellRegistration shell = tvl::TvlShellRegistration(program);
  if (line.unregister) {
    // The registrations go; the program then starts as usual.
    if (kv::com::Failed(tvl::UnregisterTvlClasses(program))) std::fprintf(stderr, "TVL: unregistering failed\n");
    shell.Unregister();
  } else {
    // The study files open with the program from the desktop (written only when changed).
    shell.Register(tvl::TvlShellFileTypes());
    const bool registered = kv::com::Succeeded(tvl::RegisterTvlClasses(program));
    if (line.registerOnly) return registered ? 0 : 1;
  }
  if (line.automation) return Serve();
  return RunWindows(argc, argv, line);
}
