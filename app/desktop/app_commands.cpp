/*
 * Handles the desktop's application-wide commands: About, options, welcome page, problem folder,
 * add-in manager, new and open documents, and the batch solve. The command map routes each id to
 * its handler. A batch goes from the tick list through one round of saving to a BatchSolveRun,
 * which solves the problems one after another on the GUI thread's timer while workers compute. For
 * its duration the run replaces the process-wide solve presenters, and it puts the earlier ones
 * back at its end or in its destructor.
 */
#include "app/desktop/app_commands.h"

#include "shell/language.h"
#include "ui/gui/dialogs/kv_dialog.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/desktop/about_box.h"
#include "app/desktop/main_frame.h"
#include "app/desktop/options.h"
#include "automation/addinhost/addin_manager.h"
#include "automation/addinhost/gui/addin_manager_dialog.h"
#include "platform/base/res/resource_module.h"
#include "plot3d/gui/results_windows.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/host.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/policies.h"
#include "problem/solve/solve_dialog.h"
#include "problem/status/results_status.h"
#include "shell/kelvane_app.h"

namespace kv::desktop {
namespace {

using kv::doc::CommandId;
using kv::gui::ToQString;

constexpr CommandId kNewProblem = 57600, kOpenProblem = 57601;
constexpr unsigned kAboutSecondText = 320, kFolderMissing = 35416, kSaveAllQuestion = 107, kSaveFailed = 108;
constexpr int kTemperatureHint = -2221;

bool ShowInFileManager(const std::string& folder) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(folder)));
}

// One opener for the process, made at first use and returned by reference so that it can be
// replaced.
std::function<bool(const std::string&)>& FolderOpener() {
  static std::function<bool(const std::string&)> opener = ShowInFileManager;
  return opener;
}

void Tell(const std::string& text, kv::base::Icon icon = kv::base::Icon::Warning) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.icon = icon;
  kv::base::AskPrompt(prompt);
}

}  // namespace

// The offset into the range picks the type: 40034 and 40134 both have offset 3 and give type 3,
// while 40041 has offset 10 and gives -1. Ids outside both ranges give -1 as well.
int DocumentTypeOfCommand(CommandId command) {
  // New commands 40031-40045 and open commands 40131-40145 share the type of their offset.
  static const int kTypes[15] = {1, 12, 2, 3, 4, 6, 7, 8, 9, 10, -1, -1, -1, 13, -1};
  if (command >= 40031 && command <= 40045) return kTypes[command - 40031];
  if (command >= 40131 && command <= 40145) return kTypes[command - 40131];
  return -1;
}

kv::doc::DocTemplate* TemplateForCommand(kv::shell::CKelvaneApp& application, CommandId command) {
  const int type = DocumentTypeOfCommand(command);
  // Ids without a type fall back to the problem template; this is how 57600 and 57601, which lie
  // outside the ranges, reach it.
  if (type < 0) return application.GetProblemTemplate();
  return application.TemplateForType(type);
}

// ---- batch dialog

CBatchSolve::CBatchSolve(std::vector<CProblemDoc*>& problems, QWidget* parent)
    : CKVDialog(kTemplate, parent), problems_(problems) {}

QListWidget* CBatchSolve::List() const {
  kv::gui::Control* c = GetDlgItem(kList);
  return c != nullptr ? c->As<QListWidget>() : nullptr;
}

// Takes a copy of the caller's problems as the offered list and ticks them all.
bool CBatchSolve::OnInitDialog() {
  CKVDialog::OnInitDialog();
  offered_ = problems_;
  if (QListWidget* list = List()) {
    for (CProblemDoc* problem : offered_) {
      auto* item = new QListWidgetItem(ToQString(problem->GetTitle()), list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
  }
  // The caller's vector is emptied here and filled again in OnOK, so a cancelled dialog leaves it
  // empty.
  problems_.clear();
  return true;
}

void CBatchSolve::OnOK() {
  problems_.clear();
  // Row k stands for offered_[k], which holds as long as the list keeps the order in which
  // OnInitDialog filled it.
  if (QListWidget* list = List())
    for (int k = 0; k < list->count() && k < static_cast<int>(offered_.size()); ++k)
      if (list->item(k)->checkState() == Qt::Checked) problems_.push_back(offered_[static_cast<std::size_t>(k)]);
  CKVDialog::OnOK();
}

void RegisterBatchTemplate() {
  kv::gui::DialogTemplates::Register(CBatchSolve::kTemplate, [](QWidget* host) {
    host->setWindowTitle(ToQString(kv::base::LoadResString(CBatchSolve::kTemplate)));
    kv::gui::DialogBuilder b(host, CBatchSolve::kTemplate);
    b.AddList(CBatchSolve::kList, {});
    b.AddOkCancel();
  });
}

// ---- commands

DesktopCommands::DesktopCommands(kv::shell::CKelvaneApp& application) : application_(application) {}

DesktopCommands::~DesktopCommands() = default;

void DesktopCommands::SetFolderOpener(std::function<bool(const std::string&)> opener) {
  // An empty function brings back the default file manager.
  FolderOpener() = opener ? std::move(opener) : ShowInFileManager;
}

const kv::doc::CommandMap& DesktopCommands::GetCommandMap() const {
  // Built once at the first call; it extends the base class's map, so the entries of that map stay
  // in force.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<DesktopCommands>(CommandTarget::GetCommandMap())
          .On(kCommandAbout, &DesktopCommands::OnAbout)
          .On(kCommandBatchSolve, &DesktopCommands::OnBatchSolve)
          .OnUpdate(kCommandBatchSolve, &DesktopCommands::OnUpdateBatchSolve)
          .On(kCommandProblemFolder, &DesktopCommands::OnProblemFolder)
          .On(kCommandOptions, &DesktopCommands::OnOptions)
          .On(kv::shellgui::kCommandWelcomePage, &DesktopCommands::OnWelcomePage)
          .OnEx(kNewProblem, &DesktopCommands::OnNewDocumentOfType)
          .OnRangeEx(40031, 40045, &DesktopCommands::OnNewDocumentOfType)
          .OnEx(kOpenProblem, &DesktopCommands::OnOpenDocumentOfType)
          .OnRangeEx(40131, 40145, &DesktopCommands::OnOpenDocumentOfType)
          .On(kCommandClearActiveModel, &DesktopCommands::OnClearActiveModel)
          .On(kCommandClearActiveProblem, &DesktopCommands::OnClearActiveProblem)
          .On(kCommandAddinManager, &DesktopCommands::OnAddinManager)
          .OnRange(15000, 19000, &DesktopCommands::OnAddinCommand);
  return map;
}

void DesktopCommands::OnAddinManager() {
  CMainFrame* main = CMainFrame::Get();
  kv::addins::RunManagerDialog(kv::addins::AddinManager::Instance(), main, [frame = QPointer<CMainFrame>(main)] {
    // The reset notices of the bars that take add-in buttons, posted: the main tool bar's and
    // the circuit frames' buttons are put on afresh.
    if (frame) QTimer::singleShot(0, frame.data(), [frame] {
        // The frame is tested again because this runs later from the event loop, and again before
        // each further reset, since the guarded pointer turns null once the frame is deleted.
        if (frame) frame->OnResetToolBar(kMainFrameResource);
        if (frame) frame->OnResetToolBar(kv::addins::kCircuitToolBar);
        if (frame) frame->OnResetToolBar(kv::addins::kResultsToolBar);
        for (unsigned bar : {kv::plot3d::kFrame3DBar, kv::plot3d::kFrame3DViewsBar, kv::plot3d::kFrame2DBar})
          if (frame) frame->OnResetToolBar(bar);
      });
  });
}

void DesktopCommands::OnAddinCommand(CommandId id) {
  if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing()) manager->ExecuteCommand(id, 2);
}

void DesktopCommands::OnAbout() {
  const QString first = QStringLiteral("Kelvane: finite-element analysis of physical fields");
  CAboutDlg about(first, ToQString(kv::base::LoadResString(kAboutSecondText)), kAboutTemplate, CMainFrame::Get());
  about.DoModal();
}

void DesktopCommands::OnOptions() {
  // A copy made before the reload, so that the temperature unit used until now can be compared
  // with the chosen one at the end.
  const kv::common::AppSettings before = application_.GetSettings();
  application_.Settings().Load();
  OptionsSheet options(application_.GetSettings());
  // The sheet takes the help context over while it runs; its pages publish their ids.
  kv::ui::HelpContext* help = kv::ui::HelpContext::Current();
  if (help != nullptr) help->PushHelpId();
  const int result = options.Sheet().DoModal();
  // The id is popped only if the same help context is still current; after a change of context the
  // old pointer is not touched.
  if (help != nullptr && help == kv::ui::HelpContext::Current()) help->PopHelpId();
  // Nothing is saved or announced when the sheet was cancelled or its copy equals the current
  // settings.
  if (result != kv::gui::IDOK || options.Copy().Equals(application_.GetSettings())) return;
  application_.Settings() = options.Copy();
  application_.Settings().Save();
  if (before.GetTemperatureUnit() != application_.GetSettings().GetTemperatureUnit()) {
    // Passed to the views by address as the hint, so it has to stay alive until UpdateAllViews
    // returns.
    int previous = before.GetTemperatureUnit();
    for (CProblemDoc* problem : application_.GetProblemDocuments()) {
      // The document learns of the change before its views are updated, so they find it already
      // converted to the new state.
      problem->NotifyTemperatureUnitChanged(previous);
      problem->UpdateAllViews(nullptr, kTemperatureHint, kv::doc::HintObject::Of(&previous));
    }
  }
  application_.PostCommand(nullptr, kCommandRefreshProperties, 0);
}

// The two services find the main frame and the application when a link is used, so the dialog
// holds no pointer to either; a request made without them does nothing.
std::unique_ptr<kv::shellgui::CWelcomeDialog> MakeWelcomeDialog(QWidget* parent) {
  const std::filesystem::path program = kv::shell::ProgramFolder();
  kv::shellgui::WelcomeServices services;
  services.showHelpPage = [](const std::string& page) {
    if (CMainFrame* main = CMainFrame::Get()) main->Help().ShowMainHelpTopic(page);
  };
  services.openDocument = [](const std::filesystem::path& path) {
    if (auto* app = kv::doc::Application::Current()) app->OpenDocumentFile(path);
  };
  return std::make_unique<kv::shellgui::CWelcomeDialog>(parent, kv::shellgui::CWelcomeDialog::DefaultPageFolder(program),
                                                        kv::shellgui::CWelcomeDialog::DefaultAllowedFolders(program),
                                                        std::move(services));
}

void DesktopCommands::OnWelcomePage() {
  // The command shows the page whatever its setting says.
  MakeWelcomeDialog(nullptr)->Show();
}

void DesktopCommands::OnProblemFolder() {
  std::string folder;
  application_.GetDefaultProblemFolder(folder);
  std::error_code error;
  // The overload with an error code reports a failing lookup as a missing folder instead of
  // throwing.
  if (!folder.empty() && std::filesystem::exists(folder, error)) {
    if (!FolderOpener()(folder)) Tell("The folder " + folder + " could not be shown: no file manager answered.");
    return;
  }
  std::string text = kv::base::LoadResString(kFolderMissing);
  // Only the first "%s" is replaced; a text without one is shown as it stands.
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, folder);
  Tell(text, kv::base::Icon::Information);
}

void DesktopCommands::OnUpdateBatchSolve(kv::doc::CmdUI* ui) {
  ui->Enable(!application_.GetProblemDocuments().empty() && !(batch_ && batch_->Running()));
}

void DesktopCommands::OnBatchSolve() {
  // Checked here as well as in the update handler, because a command can arrive without the menu
  // item having been updated first. Replacing batch_ during a run would destroy that run.
  if (batch_ && batch_->Running()) return;
  std::vector<CProblemDoc*> problems = application_.GetProblemDocuments();
  CBatchSolve dialog(problems, CMainFrame::Get());
  if (dialog.DoModal() != kv::gui::IDOK || problems.empty()) return;
  // The documents of every ticked problem are saved first, with one question for all.
  SaveQuestionState state;
  // One state is passed through all the saves so that the answer to the question carries over. The
  // first document that is not saved ends the command before anything is solved.
  for (CProblemDoc* problem : problems)
    if (!problem->SaveLinkedDocuments(state)) return;
  // The finished run stays in batch_ until the next batch replaces it, so it outlives the callback
  // it makes from Finish.
  batch_ = std::make_unique<BatchSolveRun>(application_, problems, [](const BatchSolveRun& run) {
    const std::string summary = run.SummaryText();
    // The status line gets the first line of the summary; without a line break find gives npos and
    // the whole text is taken.
    if (CMainFrame* main = CMainFrame::Get()) main->SetMessageString(0, summary.substr(0, summary.find('\n')));
    Tell(summary, run.Cancelled() || std::any_of(run.Outcomes().begin(), run.Outcomes().end(),
                                                 [](const BatchSolveRun::Outcome& o) { return !o.solved; })
                      ? kv::base::Icon::Warning
                      : kv::base::Icon::Information);
  });
  batch_->Start();
}

// ---- the batch run

// The progress dialogs presented while the run lasts: the one of the run's current solve is
// kept (the solve thread hands it over), so Cancel in it can be told from a failure.
struct BatchSolveRun::Watch {
  // Guards the caption, the dialog and the previous presenter, which the presenter reads from
  // whichever thread calls it.
  std::mutex mutex;
  // The caption expected of the current solve's dialog; it tells that dialog from those of solves
  // outside the run.
  std::string caption;
  std::shared_ptr<SolveDialog> dialog;
  // The presenter replaced by the run: dialogs are still shown through it, and it is put back
  // afterwards.
  SolveDialogPresenter previous;
  SolveFailurePresenter previousFailure;  ///< the run tells its failures in its summary
};

BatchSolveRun::BatchSolveRun(kv::shell::CKelvaneApp& application, std::vector<CProblemDoc*> problems, Finished finished)
    : application_(application), problems_(std::move(problems)), finished_(std::move(finished)),
      watch_(std::make_shared<Watch>()) {
  // Every 50 ms the GUI thread looks whether the worker has ended; nothing in the run waits for
  // it, so the windows stay responsive.
  poll_.setInterval(50);
  QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
}

BatchSolveRun::~BatchSolveRun() {
  poll_.stop();
  // Finish has already put the presenters back when running_ is false; doing it again could
  // overwrite presenters installed since.
  if (running_) {
    SetSolveDialogPresenter(watch_->previous);
    SetSolveFailurePresenter(watch_->previousFailure);
  }
}

// Compares the pointer with the open documents without following it, so it may be asked about a
// document that has been deleted. It has to come before any other use of a stored problem.
bool BatchSolveRun::IsOpen(const CProblemDoc* problem) const {
  const std::vector<CProblemDoc*> open = application_.GetProblemDocuments();
  return problem != nullptr && std::find(open.begin(), open.end(), problem) != open.end();
}

void BatchSolveRun::Install() {
  running_ = true;
  // The presenter holds its own share of the watch, so a solve thread still inside it can use the
  // watch after the run is destroyed.
  std::shared_ptr<Watch> watch = watch_;
  // Under the watch's lock: a solve outside the run may present its dialog meanwhile.
  std::lock_guard installing(watch_->mutex);
  watch_->previous = SetSolveDialogPresenter([watch](std::shared_ptr<SolveDialog> dialog) {
    SolveDialogPresenter show;
    {
      // The lock covers the bookkeeping alone; the dialog is shown after its release, so showing
      // it cannot block other users of the watch.
      std::lock_guard lock(watch->mutex);
      if (dialog && dialog->GetCaption() == watch->caption) watch->dialog = dialog;
      show = watch->previous;
    }
    if (show) show(std::move(dialog));
  });
  // No box for each failure: the log has it, the summary tells it.
  watch_->previousFailure = SetSolveFailurePresenter([](const std::string&, const std::string&) {});
}

// Meant for one call per run: the position in the list and the outcomes are not reset.
void BatchSolveRun::Start() {
  Install();
  StartNext();
}

// Goes through the problems until one has a worker running, then returns; Poll comes back here
// when that solve has ended. Problems that cannot be started get their outcome at once and the
// loop moves on.
void BatchSolveRun::StartNext() {
  while (next_ < problems_.size()) {
    // The position advances before any check, so a skipped problem is not tried twice and Finish
    // reports just those after it.
    CProblemDoc* problem = problems_[next_++];
    if (!IsOpen(problem)) {
      outcomes_.push_back({"(a closed problem)", false, "it was closed before its turn"});
      continue;
    }
    // Kept apart from the document, because the outcome needs the title even if the problem is
    // closed during its solve.
    currentTitle_ = problem->GetTitle();
    if (problem->IsSolving()) {
      outcomes_.push_back({currentTitle_, false, "it was being solved already"});
      continue;
    }
    application_.SetCurrentProblem(problem);
    // Has to be undone on each way out for a problem that stays open: below when the preparation
    // fails, otherwise in EndCurrent.
    problem->SetNoAnalyse(true);  // no results question after each solve
    // The checks and saves ask nothing: the documents were saved with one question before.
    bool prepared = false;
    std::string inputs;
    {
      // The former quiet state is kept and restored, so a program that was already quiet stays so.
      const bool oldQuiet = application_.SetQuiet(true);
      CProblemDoc::SolvePreparation how;
      how.askBeforeSaving = false;
      prepared = problem->PrepareSolve(how);
      // Run after a failed preparation to obtain the reason; if it leaves the text empty, the
      // saving is named as the cause.
      if (!prepared) CheckSolveInputs(*problem, &inputs);
      application_.SetQuiet(oldQuiet);
    }
    if (!prepared) {
      problem->SetNoAnalyse(false);
      application_.SetCurrentProblem(nullptr);
      outcomes_.push_back({currentTitle_, false, inputs.empty() ? "its documents could not be saved" : inputs});
      continue;
    }
    {
      // Both are set before the solve starts, since its dialog may be presented from another
      // thread at once. Dropping the old dialog keeps a Cancel pressed in an earlier solve from
      // being counted for this one.
      std::lock_guard lock(watch_->mutex);
      watch_->caption = ProblemText(kMsgSolveCaption, problem->GetTitle());
      watch_->dialog.reset();
    }
    current_ = problem;
    // EndCurrent takes the absence of an error as success, so an error left from an earlier solve
    // would make a good one look failed.
    problem->GetSolveError().Clear();
    ProblemSpace::COneStepController once;
    problem->SolveWithPolicy(true, once);
    if (problem->IsSolving()) {
      poll_.start();  // the worker runs; the GUI thread goes on
      return;
    }
    EndCurrent();  // refused before any worker started
    // Leaves the remaining problems to Finish, which lists them as cancelled.
    if (cancelled_) break;
  }
  Finish();
}

// Follows the current solve: it returns while the worker runs, and otherwise records the outcome
// and starts the next problem or ends the run.
void BatchSolveRun::Poll() {
  if (current_ == nullptr) return;
  // Comes first because a closed problem may no longer be touched; its outcome is made from the
  // stored title.
  if (!IsOpen(current_)) {
    outcomes_.push_back({currentTitle_, false, "it was closed during its solve"});
    current_ = nullptr;
  } else if (current_->IsSolving()) {
    return;
  } else {
    EndCurrent();
  }
  // Stopped before going on; StartNext starts it again if the next problem gets a worker.
  poll_.stop();
  if (cancelled_) Finish();
  else StartNext();
}

// Records the outcome of a solve that has ended and frees the problem from the run. It is reached
// from Poll after a worker ended and from StartNext when none was started.
void BatchSolveRun::EndCurrent() {
  CProblemDoc* problem = current_;
  current_ = nullptr;
  Outcome outcome{currentTitle_, problem->GetSolveError().IsOk(), {}};
  std::shared_ptr<SolveDialog> dialog;
  {
    // The dialog is copied under the lock and questioned after it; clearing the caption ends the
    // matching for this solve.
    std::lock_guard lock(watch_->mutex);
    dialog = watch_->dialog;
    watch_->caption.clear();
  }
  if (!outcome.solved) {
    // A pressed Cancel turns a failure into a stop of the whole batch. If the solve succeeded all
    // the same, the press is not looked at and the batch goes on.
    if (dialog && dialog->WasCancelPressed()) {
      cancelled_ = true;
      outcome.reason = "stopped";
    } else {
      // The most detailed text is preferred, then the error's message, then a fixed phrase, so a
      // failure is not listed without a reason.
      outcome.reason = problem->GetSolveError().GetText();
      if (outcome.reason.empty()) outcome.reason = problem->GetSolveError().GetMessage();
      if (outcome.reason.empty()) outcome.reason = "the solve failed";
    }
  }
  outcomes_.push_back(std::move(outcome));
  problem->SetNoAnalyse(false);
  application_.SetCurrentProblem(nullptr);
  // The problem's windows show its new results state.
  problem->UpdateAllViews(nullptr);
}

void BatchSolveRun::Finish() {
  poll_.stop();
  // Adds entries after a cancellation; on a normal end next_ already equals the size. Problems
  // closed meanwhile are left out, so they do not count in the summary's total.
  for (; next_ < problems_.size(); ++next_)
    if (IsOpen(problems_[next_])) outcomes_.push_back({problems_[next_]->GetTitle(), false, "the batch was cancelled"});
  SetSolveDialogPresenter(watch_->previous);
  SetSolveFailurePresenter(watch_->previousFailure);
  // Cleared after the presenters are back and before the callback, which therefore sees a run that
  // is over with its outcomes complete.
  running_ = false;
  application_.PostCommand(nullptr, kCommandRefreshProperties, 0);
  if (finished_) finished_(*this);
}

// With three problems, the first solved, the second stopped and the third still open, this gives
// "Batch solve cancelled: 1 of 3 problems solved." and one further line for each of the other two.
std::string BatchSolveRun::SummaryText() const {
  const auto solved = std::count_if(outcomes_.begin(), outcomes_.end(), [](const Outcome& o) { return o.solved; });
  std::string text = cancelled_ ? "Batch solve cancelled: " : "Batch solve finished: ";
  text += std::to_string(solved) + " of " + std::to_string(outcomes_.size()) + " problems solved.";
  for (const Outcome& o : outcomes_)
    if (!o.solved) text += "\n" + o.title + ": " + o.reason;
  return text;
}

// Answers true even without a template, so the command counts as handled.
bool DesktopCommands::OnNewDocumentOfType(CommandId id) {
  if (kv::doc::DocTemplate* t = TemplateForCommand(application_, id)) t->OpenDocumentFile({}, true, true);
  return true;
}

bool DesktopCommands::OnOpenDocumentOfType(CommandId id) {
  kv::doc::DocTemplate* t = TemplateForCommand(application_, id);
  if (t == nullptr) return true;
  // File, Open offers every kind of document the templates register (the problem first); a
  // kind's own Open command offers that kind. The file chosen must exist: a new document of a
  // kind is made by its New command.
  std::filesystem::path name;
  if (application_.DoPromptFileName(name, 61440, kv::doc::kOfnHideReadOnly | kv::doc::kOfnFileMustExist, true,
                                    id == kOpenProblem ? nullptr : t))
    application_.OpenDocumentFile(name);
  return true;
}

void DesktopCommands::OnClearActiveProblem() { application_.SetActiveProblem(nullptr); }
void DesktopCommands::OnClearActiveModel() { application_.SetActiveModel(nullptr); }

void PublishActiveDocuments(kv::shell::CKelvaneApp& application, long count) {
  // Acts when the count has dropped to zero; with other counts the active problem and model stay
  // as they are.
  if (count != 0) return;
  CMainFrame* main = CMainFrame::Get();
  if (main == nullptr) return;
  // Sent as commands through the main frame, so the clearing takes the same route as a command
  // from the user.
  kv::doc::SendCommand(*main, kCommandClearActiveProblem);
  kv::doc::SendCommand(*main, kCommandClearActiveModel);
  (void)application;
}

bool F1Filter::eventFilter(QObject* watched, QEvent* event) {
  // Qt can send a ShortcutOverride ahead of the KeyPress for one keystroke. Both are consumed, but
  // the help is called for the KeyPress alone.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Repeats of a held key and F1 with Shift, Ctrl or Alt are passed on to the base filter.
    if (key->key() == Qt::Key_F1 && !key->isAutoRepeat() &&
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
      // Taken before any shortcut or widget sees it; the press shows the help once.
      if (event->type() == QEvent::KeyPress && onHelp_) onHelp_();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kv::desktop
