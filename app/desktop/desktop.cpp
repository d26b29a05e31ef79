#include "app/desktop/desktop.h"

#include <QTimer>

#include <dlfcn.h>

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/desktop/about_box.h"
#include "app/desktop/addin_support.h"
#include "app/desktop/app_commands.h"
#include "app/desktop/document_views.h"
#include "app/desktop/instance_channel.h"
#include "app/desktop/main_frame.h"
#include "app/desktop/options.h"
#include "app/desktop/shell_registration.h"
#include "app/desktop/splash.h"
#include "app/desktop/automation_support.h"
#include "automation/addinhost/addin_manager.h"
#include "automation/server/automation_server.h"
#include "automation/addinhost/gui/addin_manager_dialog.h"
#include "common/program_settings.h"
#include "model/document/model_doc.h"
#include "model/gui/model_props_pane.h"
#include "problem/document/linked_interfaces.h"
#include "platform/base/io/program_folders.h"
#include "platform/base/services/trace.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/strings.h"
#include "platform/gui/gui_application.h"
#include "problem/gui/problem_sheet.h"
#include "problem/gui/problem_summary.h"
#include "problem/gui/refine_dialog.h"
#include "problem/gui/send_problem_dialog.h"
#include "problem/gui/solve_dialog_view.h"
#include "shell/command_line.h"
#include "shell/gui/welcome_dialog.h"
#include "shell/kelvane_app.h"
#include "shell/language.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/sketch3d/props3d.h"
#include "view3d/visual/vtk_view.h"
#include "shell/startup.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::desktop {
namespace {

std::filesystem::path ThisProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("KelvaneFennic") : self;
}

// The rule of the last problem: the first existing entry (newest first) that the problem
// template claims; existing entries that it claims none of give the last existing one.
std::filesystem::path ChooseLastProblem(kv::shell::CKelvaneApp& application) {
  kv::doc::RecentFiles* recent = application.GetRecentFiles();
  kv::doc::DocTemplate* problems = application.GetProblemTemplate();
  if (recent == nullptr) return {};
  std::filesystem::path last;
  std::error_code error;
  for (std::size_t k = 0; k < recent->Size(); ++k) {
    const std::filesystem::path entry = recent->At(k);
    if (entry.empty() || !std::filesystem::exists(entry, error)) continue;
    last = entry;
    kv::doc::Document* matched = nullptr;
    if (problems != nullptr && problems->MatchDocType(entry, matched) >= kv::doc::DocTemplate::yesAttemptNative) break;
  }
  return last;
}

// The platform plug-in Qt is going to load: the first name of QT_QPA_PLATFORM, else Qt's
// default on this system, xcb.
std::string QtPlatformName() {
  const char* value = std::getenv("QT_QPA_PLATFORM");
  std::string name = value != nullptr ? value : "";
  name = name.substr(0, name.find_first_of(";:"));
  return name.empty() ? "xcb" : name;
}

// Whether the X display can be connected to, tried with the library through which Qt's xcb
// plug-in connects (loaded here only for the try). Unknown (no library) leaves it to Qt.
std::optional<bool> XDisplayReachable() {
  void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
  std::optional<bool> reachable;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void* connection = connect(nullptr, nullptr);
    reachable = connection != nullptr && hasError(connection) == 0;
    if (connection != nullptr) disconnect(connection);
  }
  dlclose(library);
  return reachable;
}

void ExplainNoDisplay(const std::string& what) {
  std::fprintf(stderr,
               "KelvaneFennic: %s, so the desktop application cannot open its window.\n"
               "Start it with -batch and problem files to solve them (see KelvaneFennic -help).\n",
               what.c_str());
  std::fflush(stderr);
}

// While the application object is made, a platform that fails after all ends the program
// with its own message instead of Qt's abort.
QtMessageHandler g_qtHandler = nullptr;

void StartingMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_qtHandler != nullptr) g_qtHandler(type, context, message);
    return;
  }
  ExplainNoDisplay("the window system (platform \"" + QtPlatformName() + "\") could not be started");
  std::_Exit(kv::shell::kExitUsage);
}

// The data the started desktop found: its help file, drawing styles, welcome pages and add-ins.
void ReportStart(const kv::shell::CKelvaneApp& application) {
  const std::filesystem::path help = application.GetHelpFile().path;
  std::printf("help file: %s\n", help.empty() ? "none" : help.c_str());
  const kv::visual::StyleSettings styles = kv::visual::LoadStyleSettings();
  if (styles.warning().empty()) std::printf("styles: %s\n", styles.path().c_str());
  else std::printf("styles: the compiled styles (%s)\n", styles.warning().c_str());
  const std::filesystem::path pages = kv::shellgui::CWelcomeDialog::DefaultPageFolder(kv::shell::ProgramFolder());
  std::error_code error;
  std::printf("welcome pages: %s%s\n", pages.c_str(), std::filesystem::is_directory(pages, error) ? "" : " (missing)");
  std::string names;
  for (const kv::addins::AddinRecord& addin : kv::addins::AddinManager::Instance().Addins())
    names += (names.empty() ? "" : "; ") + addin.DisplayName();
  std::printf("add-ins: %s\n", names.c_str());
  std::fflush(stdout);
}

// What a start that gave its files to the running program prints.
void ReportHandOver(const std::vector<std::string>& files) {
  const std::string what = files.size() == 1 ? std::filesystem::path(files.front()).filename().string()
                                             : std::to_string(files.size()) + " files";
  std::printf("KelvaneFennic: Kelvane is running already; its window opens %s.\n", what.c_str());
  std::fflush(stdout);
}

}  // namespace

DesktopSession::DesktopSession(kv::shell::CKelvaneApp& application, DesktopOptions options)
    : application_(application), options_(std::move(options)) {
  if (options_.instanceSocket.empty()) options_.instanceSocket = DefaultInstanceSocket();
  if (options_.dataFolder.empty()) options_.dataFolder = UserDataFolder();
  if (options_.program.empty()) options_.program = ThisProgram();
}

DesktopSession::~DesktopSession() { Finish(); }

CMainFrame* DesktopSession::MainFrame() const { return mainFrame_.data(); }

std::filesystem::path DesktopSession::LastProblemChoice() const { return ChooseLastProblem(application_); }

StartResult DesktopSession::Start(kv::shell::CKVCommandLineInfo& info) {
  // A second start with files gives them to the first and ends.
  if (options_.singleInstance && !info.registerOnly && !info.fileList.empty() &&
      SendToRunningInstance(options_.instanceSocket, info.fileList))
    return StartResult::HandedOver;

  RegisterDocumentWindows();
  // Only the kinds of the templates open from the desktop; a results file opens its problem's
  // results (the general postprocessor's template claims ".res").
  application_.GetDocManager().SetClaimedKindsOnly(true);
  RegisterAboutTemplate();
  RegisterOptionsTemplates();
  RegisterBatchTemplate();
  kv::addins::RegisterAddinManagerTemplate();

  // The desktop's file types, renewed at every start (written only when changed).
  const ShellRegistration registration{options_.dataFolder, options_.program, ProgramIconPng()};
  if (info.shellCommand == kv::doc::CommandLineInfo::AppUnregister) {
    registration.Unregister();
    Autoplex::UnregisterAutomationClasses(options_.program);
    return StartResult::Ended;
  }
  registration.Register(CollectShellFileTypes(application_.GetDocManager()));
  // The automation classes too are renewed at every start.
  Autoplex::RegisterAutomationClasses(options_.program);
  if (info.registerOnly) return StartResult::Ended;

  host_ = std::make_unique<kv::gui::GuiApplication>(application_);
  // Solves that may show progress open their dialog on this thread.
  InstallSolveDialogPresenter();
  // New problems run the wizard; Properties and File Send of a problem have their windows.
  ProblemGui::InstallProblemSheets();
  ProblemGui::InstallMailService();
  // Solving with mesh refinement asks for its steps first.
  InstallRefineSettingsEditor();
  // The program's own add-ins (beside the program the session stands for) are set up for the
  // user before the lists are first read.
  if (kv::addins::AddinManager::Existing() == nullptr)
    SetUpOwnAddins(kv::base::AddinFolderOf(options_.program.parent_path()));
  // The add-ins and their shortcuts are read once, before the main frame puts their buttons on
  // its tool bar.
  InstallAddinHost();
  commands_ = std::make_unique<DesktopCommands>(application_);
  mainFrame_ = new CMainFrame(commands_.get());
  application_.SetMainFrame(mainFrame_);
  host_->SetAcceleratorSource([this] {
    return mainFrame_ != nullptr ? mainFrame_->AcceleratorTargets() : std::vector<kv::gui::AcceleratorFilter::Target>{};
  });
  // The pane shows what the window in use publishes (the circuit editor's selected device),
  // else it summarises the current problem.
  kv::ui::CPropertiesPane::SetActiveControllerSource([this]() -> kv::ui::PropertyPaneController* {
    kv::doc::Frame* frame = mainFrame_ != nullptr ? mainFrame_->ActiveDockedFrame() : nullptr;
    if (frame == nullptr && mainFrame_ != nullptr) frame = mainFrame_->ActiveChild();
    if (frame != nullptr) {
      if (auto* published = dynamic_cast<kv::ui::PropertyPaneController*>(frame->GetActiveView())) return published;
      // A 2D model's window: the model's own controller follows its selection.
      if (kv::doc::View* view = frame->GetActiveView())
        if (auto* model = kv::sketch2d::PaneControllerOf(view->GetDocument())) return model;
    }
    // Asked with no problem open too, so that the summary of the last one to close goes.
    return ProblemGui::SummaryOf(application_.GetProblemDocuments().empty() ? nullptr : application_.GetCurrentProblem());
  });
  // A model's label lists offer the names its open problems hold.
  kv::sketch2d::SetProblemLabelNames([this](const ModelSpace::CModelDocImpl& model, int kind, std::vector<std::string>& names) {
    std::vector<LabelNameRecord> records;
    application_.CollectDataLabelNames(records, kind, model.GetPathName().string());
    for (const LabelNameRecord& r : records) names.push_back(r.Name());
  });
  kv::sketch3d::SetProblemLabelSource3d([this](const std::string& modelPath, int kind, std::vector<std::string>& names) {
    std::vector<LabelNameRecord> records;
    application_.CollectDataLabelNames(records, kind, modelPath);
    for (const LabelNameRecord& r : records) names.push_back(r.Name());
  });
  // The filter installed last sees a key first: plain F1, then the add-in shortcuts, then the
  // frames' own keys.
  addinKeys_ = std::make_unique<AddinKeyFilter>();
  qApp->installEventFilter(addinKeys_.get());
  f1_ = std::make_unique<F1Filter>([this] {
    if (mainFrame_ != nullptr) mainFrame_->ShowContextHelp();
  });
  qApp->installEventFilter(f1_.get());
  application_.SetIdleHook([this](long count) { PublishActiveDocuments(application_, count); });

  RestorePlacement();
  EnableSplashScreen(info.showSplash);
  ShowSplashScreen(mainFrame_);

  // The working folder of the last session, else the default problem folder.
  std::string folder = kv::common::ProfileSection().GetString("Folder", "");
  if (folder.empty()) application_.GetDefaultProblemFolder(folder);
  std::error_code error;
  if (!folder.empty() && std::filesystem::is_directory(folder, error)) std::filesystem::current_path(folder, error);

  if (options_.singleInstance) {
    server_ = std::make_unique<InstanceServer>([this](const std::vector<std::string>& paths) {
      if (mainFrame_ != nullptr) mainFrame_->OpenFiles(paths);
    });
    std::string reason;
    if (!server_->Listen(options_.instanceSocket, &reason)) {
      kv::base::TraceLine("desktop: no single-instance channel: " + reason);
      server_.reset();
    }
  }
  automation_ = std::make_unique<AutomationSession>(mainFrame_, info);
  // Started by a client, the program opens nothing of its own.
  if (!StartedForAutomation(info)) OpenAtStart(info);
  mainFrame_->update();
  if (options_.startPages) {
    if (kv::shellgui::ReadHelpPaneVisible()) mainFrame_->Help().ShowHelpPane(true);
    // The welcome page, once the loop runs and the main window shows; never for an automation
    // start.
    if (!info.runAutomation && !info.runEmbedded) {
      QPointer<CMainFrame> main = mainFrame_;
      QTimer::singleShot(0, main, [main] {
        if (main != nullptr) MakeWelcomeDialog(main)->ShowIfEnabled();
      });
    }
  }
  return StartResult::Running;
}

void DesktopSession::RestorePlacement() {
  kv::common::ProfileSection settings;
  const std::string position = settings.GetString("AppPosition", "");
  const bool maximized = settings.GetInt("AppMaximized", 0) != 0;
  if (position.empty() || !mainFrame_->ApplyPlacement(position, maximized)) mainFrame_->show();
  else if (!maximized) mainFrame_->show();
}

void DesktopSession::OpenAtStart(kv::shell::CKVCommandLineInfo& info) {
  if (!info.fileList.empty() || !info.unmatchedPatterns.empty()) {
    // Each file that does not open is reported and the rest still open: the program stays.
    std::size_t unmatched = 0;
    auto reportUnmatchedBefore = [&](std::size_t position) {
      for (; unmatched < info.unmatchedPatterns.size(); ++unmatched) {
        if (unmatched < info.unmatchedPositions.size() && info.unmatchedPositions[unmatched] > position) break;
        const std::string& name = info.unmatchedPatterns[unmatched];
        const bool pattern = name.find_first_of("*?[") != std::string::npos;
        application_.GetDocManager().ReportNotOpened(name, pattern ? "no file matches this name" : "the file does not exist");
      }
    };
    for (std::size_t k = 0; k < info.fileList.size(); ++k) {
      reportUnmatchedBefore(k);
      // A STEP file opens as a new 3D model made from it (the application's OpenDocumentFile).
      application_.OpenDocumentFile(info.fileList[k]);
    }
    reportUnmatchedBefore(info.fileList.size());
    return;
  }
  // The last problem: a failure falls back to opening nothing.
  if (!application_.GetSettings().GetOpenLastProblem()) return;
  const std::filesystem::path last = ChooseLastProblem(application_);
  if (!last.empty()) application_.OpenDocumentFile(last);
}

int DesktopSession::Run() { return application_.Run(); }

void DesktopSession::Finish() {
  if (finished_) return;
  finished_ = true;
  application_.SetIdleHook({});
  server_.reset();
  automation_.reset();
  if (f1_ && qApp != nullptr) qApp->removeEventFilter(f1_.get());
  if (addinKeys_ && qApp != nullptr) qApp->removeEventFilter(addinKeys_.get());
  addinKeys_.reset();
  if (kv::addins::AddinManager* addins = kv::addins::AddinManager::Existing()) addins->ReleaseServers();
  // A frame the user closed has deleted itself already; one still standing (the loop never
  // ran, or ended some other way) closes the documents and goes here.
  if (CMainFrame* main = mainFrame_.data()) {
    if (application_.GetMainFrame() == main) {
      application_.CloseAllDocuments(true);
      application_.SetMainFrame(nullptr);
    }
    mainFrame_.clear();
    delete main;
  }
  commands_.reset();
  // The pane's source reads this session's application.
  kv::ui::CPropertiesPane::SetActiveControllerSource([] { return nullptr; });
  kv::sketch2d::SetProblemLabelNames({});
  kv::sketch3d::SetProblemLabelSource3d({});
  if (host_) RemoveSolveDialogPresenter();
  host_.reset();
}

int RunDesktop(kv::shell::CKelvaneApp& application, kv::shell::CKVCommandLineInfo& info, DesktopOptions options) {
  static int argc = 1;
  static char name[] = "KelvaneFennic";
  static char* argv[] = {name, nullptr};
  // A second start with files gives them to the first and ends (no display needed for that).
  if (options.singleInstance && !info.registerOnly && !info.fileList.empty() &&
      SendToRunningInstance(options.instanceSocket.empty() ? DefaultInstanceSocket() : options.instanceSocket, info.fileList)) {
    ReportHandOver(info.fileList);
    application.ExitInstance();
    return 0;
  }
  // Registering or unregistering the file types opens no window.
  if (info.registerOnly || info.shellCommand == kv::doc::CommandLineInfo::AppUnregister) {
    DesktopSession session(application, std::move(options));
    session.Start(info);
    session.Finish();
    application.ExitInstance();
    return 0;
  }
  std::unique_ptr<QApplication> qt;
  if (QCoreApplication::instance() == nullptr) {
    // Without any display the windows cannot open: say so instead of letting Qt abort.
    auto set = [](const char* name) {
      const char* value = std::getenv(name);
      return value != nullptr && *value != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
      std::fprintf(stderr,
                   "KelvaneFennic: no display to open the desktop application on.\n"
                   "Start it with -batch and problem files to solve them (see KelvaneFennic -help).\n");
      application.ExitInstance();
      return kv::shell::kExitUsage;
    }
    // A display that is named but cannot be reached is found before Qt tries it.
    if (QtPlatformName() == "xcb" && set("DISPLAY") && XDisplayReachable() == false) {
      ExplainNoDisplay(std::string("the display \"") + std::getenv("DISPLAY") + "\" cannot be reached");
      application.ExitInstance();
      return kv::shell::kExitUsage;
    }
    g_qtHandler = qInstallMessageHandler(StartingMessageHandler);
    qt = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_qtHandler);
  }
  int status = 0;
  {
    DesktopSession session(application, std::move(options));
    switch (session.Start(info)) {
      case StartResult::Running:
        // KELVANE_START_REPORT: a check of a tree (the install test) prints what the started
        // desktop found and ends instead of running.
        if (const char* report = std::getenv("KELVANE_START_REPORT"); report != nullptr && *report != '\0') {
          ReportStart(application);
          break;
        }
        status = session.Run();
        break;
      case StartResult::HandedOver: ReportHandOver(info.fileList); break;
      case StartResult::Ended: status = 0; break;
    }
    session.Finish();
  }
  application.ExitInstance();
  return status;
}

}  // namespace kv::desktop
