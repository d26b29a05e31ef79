#pragma once
// CProblemDoc: the document of a problem file. It owns the problem's properties, ties
// together the model document, the circuit document, the label libraries of the data files
// and the linked problems, and runs solve control: the Solve, Refine and Analyse commands, the
// policy loop, the solve worker with its chain of steps, and the checks that come before.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "problem/document/results_notice.h"
#include "common/float_doc.h"
#include "platform/com/values/hresult.h"
#include "platform/doc/document.h"
#include "problem/document/linked_interfaces.h"
#include "problem/props/problem_props.h"
#include "problem/solve/solve_error_info.h"
#include "kit/observers/observable.h"

class SolveDialog;

namespace kv::solver {
struct Solution;
}
namespace kv::geom3d {
class Model;
}
namespace kv::lib {
class Progressor;
}
namespace Autoplex {
class CoSolvingState;
}
namespace ProblemSpace {
class IterativeSolving;
}

/// Command numbers the problem document handles or posts.
namespace ProblemCommands {
inline constexpr kv::doc::CommandId kSolve = 32701;
inline constexpr kv::doc::CommandId kAnalyse = 32702;
inline constexpr kv::doc::CommandId kOpenStoredFirst = 32704;  ///< + slot
inline constexpr kv::doc::CommandId kOpenCircuit = 32707;
inline constexpr kv::doc::CommandId kRefine = 32709;
inline constexpr kv::doc::CommandId kSolved = 32710;          ///< posted to the problem view
inline constexpr kv::doc::CommandId kRefreshPane = 32971;     ///< posted to the main window
inline constexpr kv::doc::CommandId kSaveAll = 33200;
inline constexpr kv::doc::CommandId kProperties = 33203;     ///< the problem property sheet
inline constexpr kv::doc::CommandId kSendMail = 57612;       ///< File Send: the problem by e-mail
/// The problem's commands that its results windows pass to it first (save all, properties,
/// solve, refine, the stored files, mail), so they work from every results window.
inline bool OfferedToProblemFirst(kv::doc::CommandId id) {
  return (id >= 33200 && id <= 33203) || id == 32700 || id == 32701 || (id >= 32703 && id <= 32709) || id == kSendMail ||
         id == 32976;
}
}  // namespace ProblemCommands

/// Two bools shared by the save questions of one batch of problems.
struct SaveQuestionState {
  bool asked = false;
  bool declined = false;
};

/// A menu entry's text up to its first ": " (all of it without one), ": " and the title; the
/// entry unchanged when either part is empty (the Solve command's menu text).
std::string FormatSolveMenuText(const std::string& entry, const std::string& title);
/// The title, ": " and the entry's text after its first ": " (all of it without one); the
/// entry unchanged when either part is empty (the properties command's menu text).
std::string FormatPropertiesMenuText(const std::string& entry, const std::string& title);

/// Asks message 107 once per state; saves the document unless the answer was No.
bool AskAndSave(kv::doc::Document& document, SaveQuestionState& state);


class CProblemDoc : public kv::common::CFloatDoc, public ProblemProps {
public:
  CProblemDoc();
  ~CProblemDoc() override;

  // Framework operations.
  void Serialize(kv::base::Archive& archive) override;
  void SetPathName(const std::filesystem::path& path, bool addToRecentFiles = true) override;
  void SetTitle(std::string title) override;
  /// True while a solve runs or when the document has unsaved changes.
  bool IsModified() const override;
  void SetModifiedFlag(bool modified = true) override;
  bool OnNewDocument() override;
  /// A missing file is offered as a new problem; under the quiet flag or for an invisible
  /// document it fails instead.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  bool OnSaveDocument(const std::filesystem::path& path) override;
  bool SaveModified() override;
  void OnCloseDocument() override;

  /// The rule of ProblemProps::RefersToFile.
  bool RefersToFile(const std::string& path, int slot) const { return ProblemProps::RefersToFile(path, slot); }
  const ProblemProps& GetProps() const { return *this; }

  // Names and text.
  std::string GetDisplayName() const;
  void SetKind(int newKind);
  bool SetStoredFileName(int slot, const std::string& path);
  void RefreshViewsAndPane();
  void TouchTimeStamp() { timeStamp = CurrentTimeStamp32(); }
  /// Writes changed properties into the document, re-binding documents whose names changed.
  void SetProps(const ProblemProps& changed);
  /// Applies a changed copy of the properties: 0 when applied (or nothing to apply), or the
  /// message 32994 when the change would make up-to-date results stale and the caller must ask
  /// first; on Yes the caller applies again with confirmed set. A change of the solution's input
  /// stamps the problem later than its results, so they count as out of date until solved again.
  int ApplyProps(const ProblemProps& changed, bool confirmed = false);
  /// The Properties command: the property sheet over a working copy, then ApplyProps with the
  /// question it asks for, then the views and the properties pane.
  void OnProblemProperties();
  void OnUpdateProblemProperties(kv::doc::CmdUI* ui);
  /// File Send: hands the problem to the installed mail service (enabled whenever one is).
  void OnFileSendMail();
  void OnUpdateFileSendMail(kv::doc::CmdUI* ui);

  // Linked documents.
  kv::doc::Document* OpenLinkedDocument(int slot, const std::string& storedName, bool show);
  kv::doc::Document* OpenStoredDocument(int slot);
  void EnsureModelDocument();
  void SetModelDocument(ProblemModelDocument* model);
  void AttachModelDocument(ProblemModelDocument* model);
  void DetachModelDocument(ProblemModelDocument* model);
  void SetCircuitDocument(ProblemCircuitDocument* circuit);
  void AttachCircuitDocument(ProblemCircuitDocument* circuit);
  void DetachCircuitDocument(ProblemCircuitDocument* circuit);
  void DetachLinkedDocuments();
  bool IsLinkedDocument(int slot, const kv::doc::Document* document) const;
  ProblemModelDocument* GetModelDocument() const { return model_.Get(); }
  /// Adaptive refinement through the problem's model: the error estimator publishes the new
  /// inner-node spacings on source between these two calls (nothing without a model).
  void BeginMeshRefinement(ModelSpace::InnerNodesObservable& source) {
    if (ProblemModelDocument* model = GetModelDocument()) model->BeginMeshRefinement(source);
  }
  void EndMeshRefinement() {
    if (ProblemModelDocument* model = GetModelDocument()) model->EndMeshRefinement();
  }
  ProblemCircuitDocument* GetCircuitDocument() const { return circuit_.Get(); }
  ModelSettings GetGeometrySettings() const;
  /// Attaches the open model and circuit documents whose paths the problem names.
  void AttachOpenDocuments();
  /// Saves the attached model and circuit documents when modified (message 107 first).
  bool SaveLinkedDocuments(SaveQuestionState& state);

  // Labels.
  void LoadDataLabels();
  void LoadLibraryLabels();
  std::shared_ptr<ProblemLabelLibrary> GetDataLabels() const { return dataLabels_; }
  std::shared_ptr<ProblemLabelLibrary> GetLibraryLabels() const { return libraryLabels_; }
  /// The library holding the label (data labels first, then library labels); null none.
  ProblemLabelLibrary* FindLabel(std::string_view name, int labelKind) const;
  void UpdateDataViews(long hint, kv::doc::HintObject object = {});

  // Currency and events.
  void MakeCurrent();
  /// MakeCurrent, when the first of its views that is shown has its frame shown too (the
  /// results windows call it when they are activated); nothing otherwise.
  void MakeCurrentIfVisible();
  void NotifyLabelEvent(const TypedLabelEvent& event);
  void NotifyTreeCommand(const TreeCommandEvent& event);
  Observable<const TypedLabelEvent&>& LabelEventSource() { return labelEvents_; }
  Observable<const TreeCommandEvent&>& TreeCommandSource() { return treeCommands_; }
  LabelEventObserver* GetLabelObserver() { return &labelObserver_; }

  // Model labels and derived flags.
  /// Appends the names of the labels of one object kind that the model uses.
  void CollectModelLabelNames(std::vector<LabelNameRecord>& names, int kind);
  /// Derives the nonlinear, has-links and has-circuit bits of the flags word.
  void UpdateSolveFlags();
  /// The mesh-node count of the saved model file; 0 when it cannot be read.
  int ReadMeshNodeCount() const;
  /// The mesh-node count (from the open, modified model document or the saved file); true
  /// when the count is 0.
  bool GetMeshNodeCount(int* count);

  // Time stamps of the inputs (throw ResultStatusException).
  std::int32_t ModelTime() const;
  std::int32_t DataTime() const;
  std::int32_t LibraryTime() const;
  std::int32_t CircuitTime() const;
  std::int32_t LinkedResultsTime(int link) const;

  // Solve control.
  void OnSolve();
  void OnUpdateSolve(kv::doc::CmdUI* ui);
  void OnRefine();
  void OpenResultsDocument();
  void SolveChecked(bool allowThread, ProblemSpace::IterativeSolving* policy);
  kv::com::HRESULT SolveForAutomation(short mode, std::shared_ptr<Autoplex::CoSolvingState>* state);
  bool RefineOnce();
  void LoadModel();
  bool CanSolve();
  bool SaveRelatedDocuments(bool ask);
  /// What the one prepare-to-solve sequence does besides deriving the flags word, forgetting
  /// the state object of an earlier automation solve and saving the related documents.
  struct SolvePreparation {
    bool loadLabels = true;       ///< reopen the data and library labels first
    bool checkInputs = true;      ///< CanSolve: refuse, with a warning, a problem with a missing input
    bool askBeforeSaving = true;  ///< list the modified documents and ask before saving them
    /// Asked after the checks; false ends the preparation (a declined question).
    std::function<bool()> confirm;
  };
  /// Labels, flags word, input check, confirmation, solving state, saves, in this order; false
  /// when a step refused (the input check, the confirmation, or a save that failed).
  bool PrepareSolve(const SolvePreparation& how);
  void SolveWithPolicy(bool allowThread, ProblemSpace::IterativeSolving& policy);
  static unsigned SolveThreadProc(CProblemDoc* doc);
  int RefineStep();
  /// Waits until a solve worker started by this document has ended.
  void WaitForSolveThread();

  void StartSolveClock();
  void StopSolveClock();
  /// Whole seconds of the last successful solve plus 1; 0xFFFFFFFF when none has ended.
  unsigned GetSolveSeconds() const;

  bool IsSolving() const { return solving_.load() != 0; }
  void SetSolving(bool on) { solving_.store(on ? 1 : 0); }
  bool IsSilent() const { return silent_.load() != 0; }
  void SetSilent(bool on) { silent_.store(on ? 1 : 0); }
  bool GetNoAnalyse() const { return noAnalyse_.load(); }
  void SetNoAnalyse(bool on) { noAnalyse_.store(on); }
  SolveErrorInfo& GetSolveError() { return solveError_; }
  const SolveErrorInfo& GetSolveError() const { return solveError_; }
  std::shared_ptr<Autoplex::CoSolvingState> GetSolvingState() const;
  void SetSolvingState(std::shared_ptr<Autoplex::CoSolvingState> state);
  kv::doc::Document* GetResultsDocument() const { return resultsDocument_; }
  /// Passes the previous temperature unit to the results document when it takes it.
  void NotifyTemperatureUnitChanged(int previousUnit) {
    if (auto* results = dynamic_cast<INondocResult*>(resultsDocument_)) results->TemperatureUnitChanged(previousUnit);
  }
  /// A results document that is being destroyed forgets itself here.
  void DetachResultsDocument(kv::doc::Document* document);
  /// The document lock of the solve worker.
  std::mutex& Lock() { return lock_; }
  /// Shows a message unless the problem is silent or the process quiet: in a message box and on
  /// the status bar through the GUI's failure presenter (later, when it comes from a solve
  /// thread), always in the log.
  void ShowSolveMessage(const std::string& text) const;
  /// Records a failure and shows it (unless silent or quiet).
  void ReportSolveFailure(const std::string& text);

  /// The 3D solution held (the last 3D solve's or the one its results file gave); null when none.
  std::shared_ptr<kv::solver::Solution> Get3DSolution() const {
    std::lock_guard lock(stateMutex_);
    return solution3D_;
  }
  /// Replaces the held 3D solution (null: none); any thread. A template so that the holder
  /// reads the solution's results path where its type is known, without this library
  /// depending on it.
  template <class S>
  void Set3DSolution(std::shared_ptr<S> solution) {
    static_assert(std::is_same_v<S, kv::solver::Solution>);
    std::lock_guard lock(stateMutex_);
    solution3DPath_ = solution ? &solution->path : nullptr;
    solution3D_ = std::move(solution);
  }
  /// True when a solution is held and its path is not empty.
  bool Has3DSolution() const {
    std::lock_guard lock(stateMutex_);
    return solution3D_ && solution3DPath_ && !solution3DPath_->empty();
  }
  /// The meshed 3D model the held solution was solved on (null when none is held); the
  /// results windows show the solution on it.
  std::shared_ptr<kv::geom3d::Model> Get3DModel() const {
    std::lock_guard lock(stateMutex_);
    return model3D_;
  }
  void Set3DModel(std::shared_ptr<kv::geom3d::Model> model) {
    std::lock_guard lock(stateMutex_);
    model3D_ = std::move(model);
  }
  /// Drops the held 3D solution and model and closes the problem's 3D results frame.
  void Release3DData();

  /// Linked problems: the open document of a link's file, or one read without views.
  CProblemDoc* OpenLinkedProblem(int link) const;
  /// The copy of an e-mail flag (names written relative to the problem's own path).
  bool emailCopy = false;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  class LabelObserver final : public LabelEventObserver {
  public:
    explicit LabelObserver(CProblemDoc& owner) : owner_(owner) {}
    void Notify(const TypedLabelEvent& event) override;
    bool enabled = true;

  private:
    CProblemDoc& owner_;
  };

  void CloseResultsDocument();
  void DropModelObservers();
  bool RunChain(SolveDialog& dialog);
  /// After a failed solve: shows the recorded failure when no step has shown one (a solve the
  /// user stopped with Cancel is not told).
  void ShowUntoldFailure(const SolveDialog& dialog);
  /// The registered 3D solve step with the solve clock and the given progress (may be null);
  /// false (recorded) when it failed or this build has none.
  bool Solve3DOnThisThread(kv::lib::Progressor* progress);
  /// The 3D solve on the worker thread, in the solve window.
  void Start3DWorker();
  void Solve3DThreadProc();
  bool OnWorkerThread() const;
  /// A solve of this document runs inline further up this thread's stack.
  bool InlineSolveOnThisThread() const;
  void StartWorker();
  void OnOpenStored(kv::doc::CommandId id);
  void OnUpdateOpenStored(kv::doc::CmdUI* ui);
  void OnSaveAll();
  bool Quiet() const;

  kv::doc::Document* resultsDocument_ = nullptr;
  std::shared_ptr<kv::solver::Solution> solution3D_;
  const std::string* solution3DPath_ = nullptr;  ///< the held solution's results path
  std::shared_ptr<kv::geom3d::Model> model3D_;
  std::mutex lock_;
  std::atomic<int> solving_{0};
  std::atomic<int> silent_{0};
  std::atomic<bool> noAnalyse_{false};
  mutable std::mutex stateMutex_;
  std::shared_ptr<Autoplex::CoSolvingState> solvingState_;
  SolveErrorInfo solveError_;
  mutable std::atomic<bool> failureShown_{false};  ///< the running solve has shown a failure
  ObservingPointer<ProblemModelDocument> model_;
  ObservingPointer<ProblemCircuitDocument> circuit_;
  std::shared_ptr<ProblemLabelLibrary> dataLabels_;
  std::shared_ptr<ProblemLabelLibrary> libraryLabels_;
  LabelObserver labelObserver_{*this};
  Observable<const TypedLabelEvent&> labelEvents_;
  Observable<const TreeCommandEvent&> treeCommands_;
  LabelEventObserver* modelLabelObserver_ = nullptr;   ///< the model's observer in labelEvents_
  TreeCommandObserver* modelCommandObserver_ = nullptr;
  std::atomic<std::uint64_t> solveStart_{0};
  std::atomic<std::uint64_t> solveEnd_{0};
  std::thread worker_;
};

/// A problem document opened from path without views for reading (not in any template's
/// list); null when the file is missing or cannot be read. Close it with CloseUnviewedProblem.
CProblemDoc* OpenProblemForReading(const std::string& path);
/// Deletes a problem document that has no views and belongs to no template.
void CloseUnviewedProblem(CProblemDoc* problem);
/// Reads a linked problem for ProblemProps::AddLink through the document layer: keeps the
/// application's current problem, opens the problem (the open document first, so unsaved
/// changes count), loads its data and library labels, copies its properties, closes it again
/// when it was opened without views and restores the current problem. None, with message 4001
/// and the path in *error, when it does not open.
std::optional<ProblemProps> ReadLinkedProblemProps(const std::string& path, std::string* error);
/// Installs ReadLinkedProblemProps as the lookup of ProblemProps::AddLink (the program does
/// this with its document services).
void InstallLinkedProblemLookup();
/// Makes the folder of path the process's current directory (nothing for an empty path).
void SetCurrentFolderOf(const std::string& path);
/// Appends the names of one label list of a problem's label library (none for null).
void AppendLabelNames(const ProblemLabelLibrary* labels, int list, std::vector<LabelNameRecord>& names);

/// The open documents of the application (every template), in order.
std::vector<kv::doc::Document*> OpenDocuments();
