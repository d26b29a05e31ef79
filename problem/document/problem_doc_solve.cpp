// The problem document's solve control: the Solve, Refine and Analyse commands, the entries
// of batch solving and automation, the one prepare-to-solve sequence, the policy loop and the
// solve worker with its chain.

#include <algorithm>

#include "common/problem_kind.h"
#include "platform/base/io/paths.h"
#include "platform/base/services/clock.h"
#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/doc/application.h"
#include "platform/doc/view.h"
#include "problem/steps/results_openers.h"
#include "problem/document/model_document_link.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/policies.h"
#include "problem/solve/solve_dialog.h"
#include "problem/solve/solving_state.h"
#include "problem/status/results_status.h"
#include "problem/steps/solve_steps.h"
#include "kit/format/file_signature.h"
#include "core/progress/exception.h"
#include "core/progress/progressor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using kv::doc::Application;

bool AskYesNo(const std::string& text) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.buttons = kv::base::Buttons::YesNo;
  prompt.icon = kv::base::Icon::Question;
  return kv::base::AskPrompt(prompt) == kv::base::IDYES;
}

// A problem changed in the second its results were written is stamped with the next second, so
// that those results count as stale. Results carry the clock's second when they are written, so
// a solve waits for the clock to reach the problem's stamp: its results are then never older
// than the problem they were solved from. A stamp further ahead (a damaged file) is not waited
// for.
void WaitForClockToReach(std::int32_t stamp) {
  const auto now = [] { return static_cast<std::int64_t>(CurrentTimeStamp32()); };
  if (static_cast<std::int64_t>(stamp) > now() + 2) return;
  while (now() < static_cast<std::int64_t>(stamp)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void PostToFirstView(CProblemDoc& doc, kv::doc::CommandId id) {
  Application* application = Application::Current();
  if (!application || doc.Views().empty()) return;
  application->PostCommand(doc.Views().front(), id);
}

void PostToMainWindow(kv::doc::CommandId id) {
  if (Application* application = Application::Current()) application->PostCommand(nullptr, id);
}

}  // namespace

namespace {
// The document whose solve worker runs on this thread; null on every other thread.
thread_local const CProblemDoc* t_workerOf = nullptr;
// The document whose solve runs inline on this thread (holding its lock); null when none.
thread_local const CProblemDoc* t_inlineSolveOf = nullptr;

struct InlineSolveMark {
  explicit InlineSolveMark(const CProblemDoc* doc) : previous(t_inlineSolveOf) { t_inlineSolveOf = doc; }
  ~InlineSolveMark() { t_inlineSolveOf = previous; }
  InlineSolveMark(const InlineSolveMark&) = delete;
  InlineSolveMark& operator=(const InlineSolveMark&) = delete;
  const CProblemDoc* previous;
};
/// Quiets the application and the prompts for its lifetime and puts both flags back as they
/// were, also when the solve throws. The prompts' flag is read before the application's
/// SetQuiet changes it and put back last, so it ends as it was whatever the application's was.
class QuietScope {
public:
  explicit QuietScope(Application* application)
      : application_(application), oldPromptsQuiet_(kv::base::PromptsQuiet()),
        oldQuiet_(application ? application->SetQuiet(true) : false) {
    kv::base::SetPromptsQuiet(true);
  }
  ~QuietScope() {
    if (application_) application_->SetQuiet(oldQuiet_);
    kv::base::SetPromptsQuiet(oldPromptsQuiet_);
  }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

private:
  Application* application_;
  bool oldPromptsQuiet_;
  bool oldQuiet_;
};

/// The 3D solve's progress in the solve window: the simple layout's status line and bar. Any
/// thread may report; a pressed Cancel or a stop (closing the problem) ends the solve at the
/// next report with the cancel exception.
class DialogProgress final : public kv::lib::Progressor {
public:
  DialogProgress(SolveDialog& dialog, const CProblemDoc& problem) : dialog_(dialog), problem_(problem) {}
  void SetStepCount(std::uint64_t total) override {
    total_.store(std::max<std::uint64_t>(total, 1));
    done_.store(0);
    Show(0);
  }
  void Step() override { Show(static_cast<double>(++done_) / static_cast<double>(total_.load())); }
  void SetFraction(double fraction) override { Show(fraction); }
  void SetText(const std::string& text) override {
    dialog_.SetStatusText(text);
    dialog_.ResetTimer();
    Check();
  }

private:
  void Show(double fraction) {
    dialog_.SetProgress(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100), SolveDialog::kSimpleBar);
    Check();
  }
  void Check() {
    if (dialog_.CheckCancel() != 0 || !problem_.IsSolving()) throw kv::lib::Exception::Cancelled();
  }
  SolveDialog& dialog_;
  const CProblemDoc& problem_;
  std::atomic<std::uint64_t> total_{1}, done_{0};
};

}  // namespace

std::string FormatSolveMenuText(const std::string& entry, const std::string& title) {
  const std::size_t colon = entry.find(": ");
  const std::string head = colon == std::string::npos ? entry : entry.substr(0, colon);
  if (head.empty() || title.empty()) return entry;
  return head + ": " + title;
}

std::string FormatPropertiesMenuText(const std::string& entry, const std::string& title) {
  const std::size_t colon = entry.find(": ");
  const std::string tail = colon == std::string::npos ? entry : entry.substr(colon + 2);
  if (tail.empty() || title.empty()) return entry;
  return title + ": " + tail;
}

bool CProblemDoc::OnWorkerThread() const { return t_workerOf == this; }

bool CProblemDoc::InlineSolveOnThisThread() const { return t_inlineSolveOf == this; }

void CProblemDoc::ShowSolveMessage(const std::string& text) const {
  kv::base::TraceLine("solve: " + text);
  // A worker whose problem is being closed tells nobody.
  if (IsSilent() || Quiet() || (OnWorkerThread() && !IsSolving())) return;
  failureShown_.store(true);
  // The GUI shows it in a box and on the status bar, a solve thread's text later on its own
  // thread: the solve never waits for the user.
  if (PresentSolveFailure(text, ProblemText(kMsgSolveFailedStatus, GetTitle(), text))) return;
  if (OnWorkerThread()) return;
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

void CProblemDoc::ShowUntoldFailure(const SolveDialog& dialog) {
  // A solve the user stopped with Cancel ends as he asked: that is not told as a failure.
  if (solveError_.IsOk() || failureShown_.load() || dialog.WasCancelPressed()) return;
  if (IsSilent() || Quiet() || !IsSolving()) return;
  const std::string text = solveError_.GetText();
  ShowSolveMessage(text.empty() ? ProblemText(kMsgSolveFailed) : text);
}

void CProblemDoc::ReportSolveFailure(const std::string& text) {
  solveError_.SetText(text);
  ShowSolveMessage(text);
}

std::shared_ptr<Autoplex::CoSolvingState> CProblemDoc::GetSolvingState() const {
  std::lock_guard lock(stateMutex_);
  return solvingState_;
}

void CProblemDoc::SetSolvingState(std::shared_ptr<Autoplex::CoSolvingState> state) {
  std::lock_guard lock(stateMutex_);
  solvingState_ = std::move(state);
}

void CProblemDoc::DetachResultsDocument(kv::doc::Document* document) {
  if (resultsDocument_ == document) resultsDocument_ = nullptr;
}

void CProblemDoc::CloseResultsDocument() {
  kv::doc::Document* results = resultsDocument_;
  resultsDocument_ = nullptr;
  if (results) results->OnCloseDocument();
}

void CProblemDoc::StartSolveClock() {
  solveStart_.store(kv::base::MonotonicMilliseconds());
  solveEnd_.store(0);
}

void CProblemDoc::StopSolveClock() { solveEnd_.store(std::max<std::uint64_t>(kv::base::MonotonicMilliseconds(), 1)); }

unsigned CProblemDoc::GetSolveSeconds() const {
  const std::uint64_t end = solveEnd_.load();
  if (end == 0) return 0xFFFFFFFFu;
  return static_cast<unsigned>((end - solveStart_.load()) / 1000) + 1;
}

void CProblemDoc::WaitForSolveThread() {
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void CProblemDoc::Start3DWorker() {
  WaitForSolveThread();
  worker_ = std::thread([this] {
    t_workerOf = this;
    Solve3DThreadProc();
    t_workerOf = nullptr;
  });
}

void CProblemDoc::Solve3DThreadProc() {
  std::lock_guard lock(lock_);
  auto dialog = std::make_shared<SolveDialog>();
  dialog->SetCaption(ProblemText(kMsgSolveCaption, GetTitle()));
  if (!Quiet() && !IsSilent()) PresentSolveDialog(dialog);
  DialogProgress progress(*dialog, *this);
  failureShown_.store(false);
  if (Solve3DOnThisThread(&progress)) {
    if (!Quiet() && !GetNoAnalyse() && IsSolving()) PostToFirstView(*this, ProblemCommands::kSolved);
  } else {
    ShowUntoldFailure(*dialog);
  }
  SetSolving(false);
  SetSilent(false);
  dialog->Close();
}

void CProblemDoc::StartWorker() {
  WaitForSolveThread();
  worker_ = std::thread([this] {
    t_workerOf = this;
    SolveThreadProc(this);
    t_workerOf = nullptr;
  });
}

// ---------------------------------------------------------------------------------------------
// Commands

void CProblemDoc::OnSolve() {
  if (IsSolving()) return;  // the running worker reads the flags word
  SolvePreparation how;
  how.loadLabels = false;  // the labels opened with the problem
  how.confirm = [this] {
    return Quiet() || CheckResultsStatus(*this, nullptr) != 0 || AskYesNo(ProblemText(kMsgSolveAgainQuestion));
  };
  if (!PrepareSolve(how)) return;
  SetNoAnalyse(false);
  ProblemSpace::COneStepController policy;
  SolveWithPolicy(true, policy);
}

void CProblemDoc::OnUpdateSolve(kv::doc::CmdUI* ui) {
  if (ui) ui->Enable(!IsSolving());
}

void CProblemDoc::OnRefine() {
  // While a solve runs its state object and its no-analyse flag stay as they are.
  if (IsSolving()) return;
  SetSolvingState(nullptr);
  SetNoAnalyse(false);
  if (Is3D()) {
    ShowSolveMessage(ProblemText(kMsgNoRefine3D));
    return;
  }
  ProblemSpace::CAutoRefineController policy(this, 0);
  if (!PrepareSolve({})) return;
  SolveWithPolicy(true, policy);
}

void CProblemDoc::OpenResultsDocument() {
  const kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (Is3D() && openers.activate3DResultsFrame && openers.activate3DResultsFrame(*this)) return;
  if (resultsDocument_) {
    if (!resultsDocument_->Views().empty()) resultsDocument_->Views().front()->OnCmdMsg(ProblemCommands::kAnalyse, 0, nullptr, nullptr);
    return;
  }
  LoadDataLabels();
  LoadLibraryLabels();
  UpdateSolveFlags();
  std::string text;
  bool upToDate = CheckResultsStatus(*this, &text) == 0;
  SolvePreparation how;
  how.loadLabels = false;  // loaded just above
  how.confirm = [&text] { return AskYesNo(ProblemText(kMsgSolveBeforeAnalysis, text)); };
  if (!upToDate && PrepareSolve(how)) {
    const bool old = GetNoAnalyse();
    SetNoAnalyse(true);
    ProblemSpace::COneStepController policy;
    SolveWithPolicy(false, policy);
    SetNoAnalyse(old);
    upToDate = CheckResultsStatus(*this, &text) == 0;
  }
  if (!upToDate) return;
  if (Is3D()) {
    const kv::solvers::Load3DStep load = kv::solvers::GetSolveSteps().load3DResults;
    if (!load) ShowSolveMessage(ProblemText(kMsg3DSolveUnavailable));
    else load(*this);
    return;
  }
  const kv::post::ResultsOpener& open = kind == ProblemKind::Stress                 ? openers.openStress
                                        : IsHarmonic()             ? openers.openHarmonic
                                                                   : openers.openGeneral;
  if (open) resultsDocument_ = open(*this);
}

void CProblemDoc::SolveChecked(bool allowThread, ProblemSpace::IterativeSolving* policy) {
  if (!PrepareSolve({})) return;
  if (policy) {
    SolveWithPolicy(allowThread, *policy);
  } else {
    ProblemSpace::CRefineController refine(this, 0);
    SolveWithPolicy(allowThread, refine);
  }
}

kv::com::HRESULT CProblemDoc::SolveForAutomation(short mode, std::shared_ptr<Autoplex::CoSolvingState>* state) {
  if (IsSolving()) return kv::com::MakeItfError(static_cast<std::uint16_t>(kMsgAutomationSolving));
  const int inputs = CheckSolveInputs(*this, nullptr);
  if (inputs == -2) return kv::com::MakeItfError(static_cast<std::uint16_t>(kMsgAutomationInputMissing));
  if (inputs != 0) return kv::com::MakeItfError(static_cast<std::uint16_t>(kMsgAutomationCannotSolve));

  const QuietScope quiet(Application::Current());
  kv::com::HRESULT result = kv::com::S_OK;
  if (state) state->reset();
  SolvePreparation how;
  how.checkInputs = false;  // checked above, answered as result codes
  how.askBeforeSaving = false;
  if (!PrepareSolve(how)) {
    solveError_.Clear();
    solveError_.SetMessage(static_cast<int>(kMsgSaveFailed));
    result = kv::com::E_FAIL;
  } else if (Is3D()) {
    // A three-dimensional problem takes the 3D road on this thread, never the 2D chain.
    solveError_.Clear();
    SetNoAnalyse(true);
    if (!Solve3DOnThisThread(nullptr)) result = kv::com::E_FAIL;
  } else {
    if (ProblemModelDocument* model = GetModelDocument()) model->ReleaseMeshPoolCache();
    CloseResultsDocument();
    SetNoAnalyse(true);
    if (mode != 0) {
      auto solving = std::make_shared<Autoplex::CoSolvingState>();
      SetSolvingState(solving);
      SetSilent(true);
      SetSolving(true);  // visible as solving at once, before the worker has started
      StartWorker();
      if (state) *state = solving;
    } else {
      SetSilent(true);
      SolveThreadProc(this);
      if (!solveError_.IsOk()) result = kv::com::E_FAIL;
    }
  }
  return result;
}

bool CProblemDoc::RefineOnce() {
  if (IsSolving()) return true;  // refused beside a running solve, reported as a failed estimate
  if (ProblemModelDocument* model = GetModelDocument()) model->RecordRefineMeshOperation();
  return RefineStep() != 0;
}

void CProblemDoc::LoadModel() {
  EnsureModelDocument();
  if (GetProblemDocumentServices().setCurrentProblem) GetProblemDocumentServices().setCurrentProblem(this);
}

bool CProblemDoc::CanSolve() {
  if (IsSolving()) return false;
  std::string text;
  if (CheckSolveInputs(*this, &text) == 0) return true;
  if (!Quiet()) {
    kv::base::Prompt prompt;
    prompt.text = text;
    prompt.icon = kv::base::Icon::Warning;
    kv::base::AskPrompt(prompt);
  }
  return false;
}

bool CProblemDoc::PrepareSolve(const SolvePreparation& how) {
  if (how.loadLabels) {
    LoadDataLabels();
    LoadLibraryLabels();
  }
  UpdateSolveFlags();  // reads the labels
  if (how.checkInputs && !CanSolve()) return false;
  if (how.confirm && !how.confirm()) return false;
  SetSolvingState(nullptr);  // a state object of an earlier automation solve never sees this one
  return SaveRelatedDocuments(how.askBeforeSaving);
}

bool CProblemDoc::SaveRelatedDocuments(bool ask) {
  std::vector<kv::doc::Document*> related;
  const std::string modelPath = GetModelPath();
  const std::string circuitPath = HasCircuit() ? GetCircuitPath() : std::string();
  auto same = [](const kv::doc::Document* d, const std::string& path) {
    return !path.empty() && kv::base::EqualsIgnoringCase(kv::base::NormalPath(d->GetPathName()).string(),
                                                         kv::base::NormalPath(path).string());
  };
  for (kv::doc::Document* d : OpenDocuments())
    if (dynamic_cast<CProblemDoc*>(d) && same(d, pathName)) related.push_back(d);
  for (kv::doc::Document* d : OpenDocuments())
    if (ProblemModelOf(d) && same(d, modelPath)) related.push_back(d);
  for (kv::doc::Document* d : OpenDocuments())
    if (dynamic_cast<ProblemCircuitDocument*>(d) && same(d, circuitPath)) related.push_back(d);

  if (ask) {
    std::string list;
    for (kv::doc::Document* d : related)
      if (d->IsModified()) list += MakeRelativePath(d->GetPathName().string(), pathName) + "\n";
    for (const auto& labels : {dataLabels_, libraryLabels_})
      if (labels && labels->IsModified()) list += MakeRelativePath(labels->FilePath(), pathName) + "\n";
    if (!list.empty() && !AskYesNo(ProblemText(kMsgSaveListQuestion, list))) return false;
  }
  bool ok = true;
  for (const auto& labels : {dataLabels_, libraryLabels_})
    if (labels && labels->IsModified()) ok = labels->SaveIfModified() && ok;
  for (kv::doc::Document* d : related) {
    if (!d->IsModified() || (d == this && IsSolving())) continue;
    if (d->GetPathName().empty()) {
      ok = false;
      continue;
    }
    ok = d->DoSave(d->GetPathName()) && ok;
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Policy loop and worker

void CProblemDoc::SolveWithPolicy(bool allowThread, ProblemSpace::IterativeSolving& policy) {
  if (ProblemModelDocument* model = GetModelDocument()) model->ReleaseMeshPoolCache();
  const kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  bool ran = false;
  if (Is3D()) {
    if (openers.close3DResultsFrame) openers.close3DResultsFrame(*this);
    // The 3D road never enters the 2D chain. An interactive solve runs it on the worker
    // thread with the solve window's progress and Cancel; the others run it on this thread.
    solveError_.Clear();
    if (allowThread) {
      SetSolving(true);
      Start3DWorker();
      return;
    }
    if (!Solve3DOnThisThread(nullptr)) return;
    if (!GetNoAnalyse() && !Quiet()) PostToFirstView(*this, ProblemCommands::kSolved);
    return;
  }
  CloseResultsDocument();

  policy.Start(0);
  if (policy.IsRefining()) policy.EditSettings();
  if (!policy.HasResults()) return;
  if (policy.IsRefining()) {
    EnsureModelDocument();
    if (ProblemModelDocument* model = GetModelDocument()) model->RecordRefineMeshOperation();
  }
  bool threadStarted = false;
  do {
    // Nothing to refine (0) or a failed estimate (-1) ends the policy: solving again on the
    // unchanged mesh would repeat the same solve.
    if (policy.IsRefining() && RefineStep() <= 0) policy.Finish();
    if (policy.ShouldSolve()) {
      if (policy.IsLastStep() && allowThread) {
        SetSolving(true);  // the document reports itself solving from the start of the thread
        StartWorker();
        threadStarted = true;
      } else {
        const bool old = GetNoAnalyse();
        SetNoAnalyse(true);
        SolveThreadProc(this);
        SetNoAnalyse(old);
      }
      ran = true;
      // A failed or stopped solve ends the run: no further refinement and solve follows.
      if (!threadStarted && !solveError_.IsOk()) break;
    }
  } while (!threadStarted && policy.Next());
  if (threadStarted) return;
  if (!GetNoAnalyse() && ran && !Quiet() && solveError_.IsOk()) PostToFirstView(*this, ProblemCommands::kSolved);
}

void CProblemDoc::Release3DData() {
  {
    std::lock_guard lock(stateMutex_);
    solution3D_.reset();
    solution3DPath_ = nullptr;
    model3D_.reset();
  }
  const kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (openers.close3DResultsFrame) openers.close3DResultsFrame(*this);
}

bool CProblemDoc::Solve3DOnThisThread(kv::lib::Progressor* progress) {
  const kv::solvers::Solve3DStep step = kv::solvers::GetSolveSteps().solve3D;
  if (!step) {
    solveError_.SetMessage(static_cast<int>(kMsg3DSolveUnavailable));
    ReportSolveFailure(ProblemText(kMsg3DSolveUnavailable));
    return false;
  }
  StartSolveClock();
  bool solved = false;
  try {
    solved = step(*this, progress);
  } catch (const std::exception& e) {
    solveError_.SetFromException(e);
    ShowSolveMessage(e.what());
  } catch (...) {
    ReportSolveFailure(ProblemText(kMsgSolveFailed));
  }
  // A step that failed without a word is still a failure.
  if (!solved && solveError_.IsOk()) solveError_.SetMessage(static_cast<int>(kMsgSolveFailed));
  if (solved) {
    StopSolveClock();
    PostToMainWindow(ProblemCommands::kRefreshPane);  // the properties pane shows the new state
  }
  return solved;
}

bool CProblemDoc::RunChain(SolveDialog& dialog) {
  const kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  const bool nonlinear = (flags & ProblemFlags::kNonlinear) != 0;
  struct Step {
    const kv::solvers::SolveStep* step;
    const char* name;
  };
  std::vector<Step> chain;
  if (kind == ProblemKind::Stress) {
    if (linkCount > 0) chain.push_back({&steps.prepareLinkedInputStress, "PrepareLinkedInputStress"});
    chain.push_back({&steps.solveStress, "SolverSpaceStress::SolveProblem"});
    chain.push_back({&steps.postProcessResultsStress, "PostProcessResultsStress"});
  } else if (IsHarmonic()) {
    if (linkCount > 0) chain.push_back({&steps.prepareLinkedInput, "PrepareLinkedInput"});
    if (nonlinear)
      chain.push_back({&steps.solveHarmonicNonlinear, "SolverSpaceEddyNL::SolveProblem"});
    else
      chain.push_back({&steps.solveHarmonic, "SolverSpaceEddy::SolveProblem"});
    chain.push_back({&steps.postProcessResultsEddy, "PostProcessResultsEddy"});
  } else {
    if (linkCount > 0) chain.push_back({&steps.prepareLinkedInput, "PrepareLinkedInput"});
    if (nonlinear)
      chain.push_back({&steps.solveScalarNonlinear, "SolverSpaceNL::SolveProblem"});
    else
      chain.push_back({&steps.solveScalar, "SolverSpace::SolveProblem"});
    chain.push_back({&steps.postProcessResults, "PostProcessResults"});
  }
  for (const Step& s : chain) {
    if (!IsSolving()) {  // closing the problem cleared the flag
      if (solveError_.IsOk()) solveError_.SetMessage(static_cast<int>(kMsgSolveFailed));
      return false;
    }
    if (!*s.step) {
      ReportSolveFailure(ProblemText(kMsgStepUnavailable, std::string(s.name)));
      return false;
    }
    int result = -1;
    try {
      result = (*s.step)(*this, dialog);
    } catch (const std::exception& e) {
      solveError_.SetFromException(e);
      ShowSolveMessage(e.what());
      return false;
    } catch (...) {
      ReportSolveFailure(ProblemText(kMsgSolveFailed));
      return false;
    }
    if (result != 0) {
      // A failure is never reported as a success, even by a step that recorded nothing.
      if (solveError_.IsOk()) solveError_.SetMessage(static_cast<int>(kMsgSolveFailed));
      return false;
    }
  }
  return true;
}

unsigned CProblemDoc::SolveThreadProc(CProblemDoc* doc) {
  std::lock_guard lock(doc->lock_);
  const InlineSolveMark mark(doc->OnWorkerThread() ? nullptr : doc);
  // A worker finds the flag set by its starter; setting it again here would undo a stop that
  // closing the problem requested before the worker got the lock.
  if (!doc->OnWorkerThread()) doc->SetSolving(true);
  doc->StartSolveClock();
  // Every solve starts from an empty record, so a good solve after a failed one reports success.
  doc->solveError_.Clear();
  doc->failureShown_.store(false);
  const bool quiet = doc->Quiet();
  auto dialog = std::make_shared<SolveDialog>();
  dialog->SetCaption(ProblemText(kMsgSolveCaption, doc->GetTitle()));
  const std::shared_ptr<Autoplex::CoSolvingState> state = doc->GetSolvingState();
  if (state) {
    state->Attach(dialog);
    dialog->Show(true);
  }
  if (!quiet && !doc->IsSilent())
    PresentSolveDialog(dialog);
  else
    ObserveQuietSolve(dialog);
  if (quiet) doc->SetNoAnalyse(true);

  WaitForClockToReach(doc->timeStamp);
  const bool ok = doc->RunChain(*dialog);
  if (ok) {
    const std::string text = doc->solveError_.GetText();
    if (state) state->Detach(&text);
    doc->StopSolveClock();
    PostToMainWindow(ProblemCommands::kRefreshPane);
    if (!quiet && !doc->GetNoAnalyse() && doc->IsSolving() && doc->OnWorkerThread())
      PostToFirstView(*doc, ProblemCommands::kSolved);
  } else {
    doc->ShowUntoldFailure(*dialog);
  }
  doc->SetSolving(false);
  doc->SetSilent(false);
  const std::string text = doc->solveError_.GetText();
  if (state) state->Detach(&text);
  dialog->Close();
  return 0;
}

int CProblemDoc::RefineStep() {
  // Never beside a running solve: the estimate would read unfinished results, and clearing
  // the flags at its end would stop that solve.
  if (IsSolving()) return -1;
  SetSolving(true);
  auto dialog = std::make_shared<SolveDialog>();
  dialog->SetCaption(ProblemText(kMsgSolveCaption, GetTitle()));
  const std::shared_ptr<Autoplex::CoSolvingState> state = GetSolvingState();
  if (state) {
    state->Attach(dialog);
    dialog->Show(true);
  }
  if (!Quiet() && !IsSilent()) PresentSolveDialog(dialog);
  const kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  const kv::solvers::SolveStep& estimate = kind == ProblemKind::Stress       ? steps.estimateRefinementStress
                                           : IsHarmonic()  ? steps.estimateRefinementEddy
                                                           : steps.estimateRefinement;
  int result = -1;
  if (!estimate) {
    ReportSolveFailure(ProblemText(kMsgStepUnavailable, std::string("EstimateRefinement")));
  } else {
    try {
      result = estimate(*this, *dialog);
    } catch (const std::exception& e) {
      solveError_.SetFromException(e);
      ShowSolveMessage(e.what());
      result = -1;
    } catch (...) {
      ReportSolveFailure(ProblemText(kMsgSolveFailed));
      result = -1;
    }
  }
  SetSolving(false);
  SetSilent(false);
  if (state) state->Detach(nullptr);
  dialog->Close();
  return result;
}
