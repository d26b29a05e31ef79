#pragma once
// Solving policies: how often a problem is solved and whether adaptive mesh refinement runs
// between the solves. SolveWithPolicy asks the policy before each pass.

#include <functional>

class CProblemDoc;

namespace ProblemSpace {

class IterativeSolving {
public:
  virtual ~IterativeSolving() = default;
  /// Called once before anything else.
  virtual void Start(int resultsStatus) = 0;
  /// Takes a results status (0 up to date).
  virtual void SetResultsStatus(int resultsStatus) = 0;
  /// Lets the user edit the parameters.
  virtual void EditSettings() = 0;
  /// The estimator found nothing more to refine.
  virtual void Finish() = 0;
  /// A refinement step precedes each solve.
  virtual bool IsRefining() = 0;
  /// The coming pass solves.
  virtual bool ShouldSolve() = 0;
  /// The coming solve is the last one.
  virtual bool IsLastStep() = 0;
  /// Ends a pass; true when another pass follows.
  virtual bool Next() = 0;
  /// The loop may run.
  virtual bool HasResults() = 0;
};

/// Solves once.
class COneStepController : public IterativeSolving {
public:
  void Start(int) override {}
  void SetResultsStatus(int) override {}
  void EditSettings() override {}
  void Finish() override {}
  bool IsRefining() override { return false; }
  bool ShouldSolve() override { return true; }
  bool IsLastStep() override { return true; }
  bool Next() override { return false; }
  bool HasResults() override { return true; }
};

class CRefineController;

/// The refinement parameters a user edits: the refine choice, step counts and node limit.
struct RefineSettings {
  bool refine = true;
  int minimumSteps = 1;   ///< 1..10
  int maximumSteps = 1;   ///< max(1, minimum)..10
  int nodeLimit = 0;      ///< 0 or less: no limit
};
/// The range check of the refinement dialog: minimum in 1..10, maximum in max(1, minimum)..10.
bool ValidRefineSettings(const RefineSettings& settings);
/// The node limit the dialog proposes for a mesh of nodeCount nodes: 3 x count to 3 digits.
int ProposedNodeLimit(int nodeCount);

/// Edits the settings of a starting refinement (the refinement dialog); false: cancelled.
/// hasResults tells whether the problem has results to refine from. Set by the GUI; without
/// an editor (headless, quiet) the settings are accepted as the dialog proposes them.
using RefineSettingsEditor =
    std::function<bool(CProblemDoc* problem, RefineSettings& settings, bool hasResults)>;
RefineSettingsEditor SetRefineSettingsEditor(RefineSettingsEditor editor);

/// Alternates refinement steps and solves between a minimum and a maximum number of steps,
/// up to a node limit or until the estimator finds nothing more to refine.
class CRefineController : public IterativeSolving {
public:
  /// nodeCount reads the mesh-node count of the saved model file (empty: the problem's own).
  CRefineController(CProblemDoc* problem, int resultsStatus, std::function<int()> nodeCount = {});

  void Start(int resultsStatus) override { SetResultsStatus(resultsStatus); }
  void SetResultsStatus(int resultsStatus) override;
  void EditSettings() override;
  void Finish() override { finished = true; }
  bool IsRefining() override { return refining; }
  bool ShouldSolve() override { return accepted; }
  bool IsLastStep() override;
  bool Next() override;
  bool HasResults() override { return true; }

  /// The values the dialog starts from (the node limit proposed from the current mesh).
  RefineSettings DialogSettings();

  CProblemDoc* problem;
  int minimumSteps = 1;
  int maximumSteps = 1;
  int nodeLimit = 0;
  bool refining = false;
  bool accepted = true;
  int stepsDone = 0;
  bool finished = false;

protected:
  /// Cancel of the dialog.
  virtual void OnSettingsCancelled();
  int CountNodes() const;

  std::function<int()> nodeCount_;
};

/// A refining policy that starts refining and lets the loop run only with results up to date.
class CAutoRefineController : public CRefineController {
public:
  CAutoRefineController(CProblemDoc* problem, int resultsStatus, std::function<int()> nodeCount = {});

  void Start(int resultsStatus) override;
  void SetResultsStatus(int resultsStatus) override { resultsUpToDate = resultsStatus == 0; }
  bool HasResults() override { return resultsUpToDate; }

  bool resultsUpToDate = false;

protected:
  void OnSettingsCancelled() override;
};

}  // namespace ProblemSpace
