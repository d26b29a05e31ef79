#include "platform/doc/application.h"

#include <atomic>
#include <system_error>

#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/host.h"
#include "platform/doc/strings.h"

namespace kv::doc {
namespace {

std::atomic<Application*> g_application{nullptr};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// ---- command line ----

void CommandLineInfo::ParseParam(std::string_view parameter, bool isSwitch, bool /*isLast*/) {
  if (isSwitch) {
    ParseSwitch(parameter);
  } else {
    ParseFile(parameter);
  }
}

void CommandLineInfo::ParseSwitch(std::string_view name) {
  if (EqualsIgnoringCase(name, "pt")) {
    shellCommand = FilePrintTo;
  } else if (EqualsIgnoringCase(name, "p")) {
    shellCommand = FilePrint;
  } else if (EqualsIgnoringCase(name, "Register") || EqualsIgnoringCase(name, "Regserver")) {
    shellCommand = AppRegister;
  } else if (EqualsIgnoringCase(name, "Unregister") || EqualsIgnoringCase(name, "Unregserver")) {
    shellCommand = AppUnregister;
  } else if (EqualsIgnoringCase(name, "dde")) {
    shellCommand = FileDDE;
  } else if (EqualsIgnoringCase(name, "Embedding")) {
    runEmbedded = true;
    showSplash = false;
  } else if (EqualsIgnoringCase(name, "Automation")) {
    runAutomation = true;
    showSplash = false;
  }
}

void CommandLineInfo::ParseFile(std::string_view text) {
  if (shellCommand == FilePrintTo && !fileName.empty()) {
    if (printerName.empty()) {
      printerName = std::string(text);
    } else if (driverName.empty()) {
      driverName = std::string(text);
    } else if (portName.empty()) {
      portName = std::string(text);
    }
    return;
  }
  if (!fileName.empty()) return;
  fileName = std::filesystem::path(std::string(text));
  if (shellCommand == FileNew) shellCommand = FileOpen;
  showSplash = false;
}

// ---- application ----

Application* Application::Current() { return g_application.load(); }

Application::Application() {
  Application* expected = nullptr;
  if (!g_application.compare_exchange_strong(expected, this)) {
    kv::base::TraceLine("a second application object was made; the first stays current");
  }
}

Application::~Application() {
  Application* expected = this;
  g_application.compare_exchange_strong(expected, nullptr);
  // Documents may still ask for the application while they are deleted.
  docManager_.reset();
  recentFiles_.reset();
}

const CommandMap& Application::GetCommandMap() const {
  static const CommandMap map = CommandMap::Extend<Application>(CommandTarget::GetCommandMap())
                                    .OnRangeEx(cmd::FileMruFirst, cmd::FileMruLast, &Application::OnOpenRecentFile)
                                    .OnUpdateRange(cmd::FileMruFirst, cmd::FileMruLast,
                                                   &Application::OnUpdateRecentFileMenu)
                                    .On(cmd::AppExit, &Application::OnAppExit);
  return map;
}

int Application::Run() {
  Host* host = CurrentHost();
  if (host == nullptr) {
    kv::base::TraceLine("application: no host to run the event loop");
    return exitCode_;
  }
  exitCode_ = host->RunEventLoop(*this);
  return exitCode_;
}

int Application::Execute() {
  if (InitInstance()) Run();
  return ExitInstance();
}

void Application::Quit(int exitCode) {
  exitCode_ = exitCode;
  ++quitRequests_;
  if (Host* host = CurrentHost()) host->Quit(exitCode);
}

bool Application::OnIdle(long count) {
  if (count <= 0) {
    if (mainFrame_ != nullptr) mainFrame_->OnIdleUpdateCmdUI();
  }
  return count < 1;
}

bool Application::IdleStep() {
  const long count = idleCount_++;
  return OnIdle(count);
}

int Application::RunIdlePeriod(int maxCalls) {
  BeginIdlePeriod();
  int calls = 0;
  while (calls < maxCalls) {
    ++calls;
    if (!IdleStep() || HasPostedCommands()) break;
  }
  return calls;
}

void Application::PostCommand(CommandTarget* target, CommandId id, std::uint16_t reason) {
  if (target == nullptr) target = this;
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back({target, target->LivenessToken(), id, reason});
  }
  if (Host* host = CurrentHost()) host->CommandPosted();
}

bool Application::HasPostedCommands() const {
  std::lock_guard lock(postedMutex_);
  return !posted_.empty();
}

int Application::RunPostedCommands(int maxCommands) {
  int run = 0;
  const int quitRequests = quitRequests_;
  // A command that ends the event loop ends the run too; the rest stays queued.
  for (int taken = 0; taken < maxCommands && quitRequests_ == quitRequests; ++taken) {
    Posted next;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) break;
      next = std::move(posted_.front());
      posted_.pop_front();
    }
    BeginIdlePeriod();
    // Holding the token keeps the check honest for this call only; the target may still
    // destroy itself inside its handler.
    if (next.alive.expired()) {
      kv::base::TraceLine("posted command " + std::to_string(next.id) + " dropped: its target is gone");
      continue;
    }
    SendCommand(*next.target, next.id, next.reason);
    ++run;
  }
  return run;
}

bool Application::OnCommand(CommandId id, int reason) {
  if (mainFrame_ != nullptr) return mainFrame_->OnCommand(id, reason);
  return OnCmdMsg(id, kCommandCode, nullptr, nullptr);
}

bool Application::RouteCommand(CommandId id, int code, CmdUI* ui, void* extra) {
  if (mainFrame_ != nullptr) return RouteFromFrame(*mainFrame_, id, code, ui, extra);
  return OnCmdMsg(id, code, ui, extra);
}

void Application::UpdateCommandUI(CmdUI& ui, bool disableIfNoHandler) {
  if (RouteCommand(ui.Id(), kUpdateCode, &ui, nullptr)) return;
  if (disableIfNoHandler && ui.Id() < kFirstSystemCommand &&
      !RouteCommand(ui.Id(), kHandlerQueryCode, nullptr, nullptr)) {
    ui.Enable(false);
  }
}

DocManager& Application::GetDocManager() {
  if (!docManager_) docManager_ = std::make_unique<DocManager>();
  return *docManager_;
}

void Application::SetDocManager(std::unique_ptr<DocManager> manager) { docManager_ = std::move(manager); }

void Application::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
  GetDocManager().AddDocTemplate(std::move(docTemplate));
}

Document* Application::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles) {
  return GetDocManager().OpenDocumentFile(path, addToRecentFiles);
}

void Application::OnFileNew() { GetDocManager().OnFileNew(); }

void Application::OnFileOpen() { GetDocManager().OnFileOpen(); }

bool Application::SaveAllModified() { return GetDocManager().SaveAllModified(); }

void Application::CloseAllDocuments(bool endSession) { GetDocManager().CloseAllDocuments(endSession); }

bool Application::DoPromptFileName(std::filesystem::path& fileName, unsigned titleId, unsigned flags,
                                   bool openFile, DocTemplate* docTemplate) {
  return GetDocManager().DoPromptFileName(fileName, titleId, flags, openFile, docTemplate);
}

void Application::SetProfile(std::unique_ptr<kv::base::Profile> profile) {
  // The recent list refers to the profile it was loaded from.
  if (recentFiles_ && dynamic_cast<ProfileRecentFiles*>(recentFiles_.get()) != nullptr) recentFiles_.reset();
  profile_ = std::move(profile);
}

void Application::LoadStdProfileSettings(std::size_t maxEntries) {
  if (recentFiles_) return;
  if (profile_) {
    recentFiles_ = std::make_unique<ProfileRecentFiles>(*profile_, maxEntries);
  } else {
    recentFiles_ = std::make_unique<MemoryRecentFiles>(maxEntries);
  }
}

void Application::SetRecentFiles(std::unique_ptr<RecentFiles> list) { recentFiles_ = std::move(list); }

void Application::AddToRecentFileList(const std::filesystem::path& path) {
  if (recentFiles_) recentFiles_->Add(path);
}

bool Application::OnOpenRecentFile(CommandId id) {
  if (!recentFiles_ || id < cmd::FileMruFirst || id > cmd::FileMruLast) return false;
  const std::size_t index = id - cmd::FileMruFirst;
  if (index >= recentFiles_->Size()) return true;
  const std::filesystem::path path = recentFiles_->At(index);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    recentFiles_->Remove(index);
    return true;
  }
  if (OpenDocumentFile(path, true) == nullptr) {
    // The list may have changed while the document was opened; remove the entry by path.
    for (std::size_t i = 0; i < recentFiles_->Size(); ++i) {
      if (recentFiles_->At(i) == path) {
        recentFiles_->Remove(i);
        break;
      }
    }
  }
  return true;
}

void Application::OnUpdateRecentFileMenu(CmdUI* ui) {
  if (ui == nullptr) return;
  const std::size_t index = ui->Id() - cmd::FileMruFirst;
  const std::size_t size = recentFiles_ ? std::min(recentFiles_->Size(), recentFiles_->MaxSize()) : 0;
  if (index < size) {
    ui->Hide(false);
    ui->Enable(true);
    if (ui->IsMenuItem()) ui->SetText(RecentFileMenuText(recentFiles_->At(index), index));
  } else if (index == 0) {
    // The empty list keeps its first item, disabled, with the menu's own text.
    ui->Hide(false);
    ui->Enable(false);
  } else {
    ui->Enable(false);
    ui->Hide(true);
  }
}

void Application::OnAppExit() {
  if (mainFrame_ != nullptr) {
    CloseFrame(*mainFrame_);
    return;
  }
  if (!SaveAllModified()) return;
  CloseAllDocuments(false);
  Quit(0);
}

bool Application::SetQuiet(bool quiet) {
  kv::base::SetPromptsQuiet(quiet);
  return quiet_.exchange(quiet);
}

void Application::ParseCommandLine(std::span<const std::string> arguments, CommandLineInfo& info) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool isLast = i + 1 == arguments.size();
    if (argument.size() > 1 && argument.front() == '-') {
      info.ParseParam(std::string_view(argument).substr(1), true, isLast);
    } else {
      info.ParseParam(argument, false, isLast);
    }
  }
}

bool Application::ProcessShellCommand(CommandLineInfo& info) {
  switch (info.shellCommand) {
    case CommandLineInfo::FileNew:
      // A program's own New command takes precedence over the framework's.
      if (!OnCmdMsg(cmd::FileNew, kCommandCode, nullptr, nullptr)) OnFileNew();
      return true;
    case CommandLineInfo::FileOpen:
      return OpenDocumentFile(info.fileName) != nullptr;
    case CommandLineInfo::FileNothing:
      return true;
    default:
      return false;
  }
}

}  // namespace kv::doc
