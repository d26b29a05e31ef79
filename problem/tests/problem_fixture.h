/*
 * Runs problem documents against fakes, without a real solver or label files. ProblemTest swaps
 * the process-wide document services and solve steps for its own and puts the previous ones back
 * when it ends. Tests create documents with NewProblem and NewModel, fill labelFiles, failing,
 * throwing or estimates to steer the outcome, and then look at the counters and the StepLog. The
 * installed callbacks point back into the fixture, so they must not outlive it.
 */
#pragma once
// A headless application with a problem template and a model template, a recording model
// document, a label library fake and recording steps of the solve chain.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/headless_host.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "problem/tests/test_support.h"
#include "problem/steps/solve_steps.h"
#include "common/problem_kind.h"

namespace problem_testing {

// Stores what the problem sends in public fields and counters, where a test can compare them
// directly.
class FakeModel final : public kv::doc::Document, public ProblemModelDocument {
public:
  // Tells observers that the model is going while its members, including ended itself, are still
  // alive.
  ~FakeModel() override { ended.Notify(this); }
  kv::doc::Document& AsDocument() override { return *this; }
  void SetModelSettings(const ModelSettings& s) override {
    settings = s;
    ++settingsCount;
  }
  void SetActiveClient(CProblemDoc* problem) override { client = problem; }
  void ResetActiveClient(CProblemDoc* problem) override {
    // Clears only its own registration, so a late reset from an earlier problem does not remove
    // the client that replaced it.
    if (client == problem) client = nullptr;
  }
  void CollectLabelNames(std::vector<LabelNameRecord>& names, int kind) override {
    for (const std::string& name : labelNames[kind]) {
      LabelNameRecord record;
      // Copies at most 16 characters: a name of 20 loses its last 4.
      std::copy_n(name.c_str(), std::min<std::size_t>(name.size(), 16), record.name);
      names.push_back(record);
    }
  }
  int GetModelStatistic(int index) override { return index == 0 ? nodeCount : 0; }
  LabelEventObserver* GetTypedLabelObserver() override { return &labelObserver; }
  TreeCommandObserver* GetCommandLabelEventObserver() override { return nullptr; }
  void AddTypedLabelObserver(LabelEventObserver* o) override { labelEvents.Attach(o); }
  void RemoveTypedLabelObserver(LabelEventObserver* o) override { labelEvents.Detach(o); }
  void RecordRefineMeshOperation() override { ++refineOperations; }
  ObservableTemplate<const ProblemModelDocument*, MultiObservation>* GetObservable() override { return &ended; }

  // Receives the events sent to the model and keeps their names in order. labelEvents is the
  // opposite direction, from the model to its attached observers.
  struct Recorder final : LabelEventObserver {
    void Notify(const TypedLabelEvent& e) override { received.push_back(e.name); }
    std::vector<std::string> received;
  };

  ModelSettings settings;
  int settingsCount = 0;
  CProblemDoc* client = nullptr;
  std::map<int, std::vector<std::string>> labelNames;
  int nodeCount = 0;
  int refineOperations = 0;
  Recorder labelObserver;
  Observable<const TypedLabelEvent&> labelEvents;
  ObservableTemplate<const ProblemModelDocument*, MultiObservation> ended;
};

class FakeLabels final : public ProblemLabelLibrary {
public:
  bool IsModified() const override { return modified; }
  std::int32_t SavedStamp() const override { return stamp; }
  // Counts the call and succeeds even when nothing was modified, so saves is the number of
  // requests and not of real changes written.
  bool SaveIfModified() override {
    ++saves;
    modified = false;
    return true;
  }
  // Cancel gives false and keeps the modified state, No gives true without saving, and other
  // answers save. The question is counted in asks even for an unmodified library.
  bool SaveModified() override {
    ++asks;
    if (answer == kv::base::IDCANCEL) return false;
    return answer == kv::base::IDNO || SaveIfModified();
  }
  std::string FilePath() const override { return path; }
  bool HasLabel(std::string_view name, int kind) const override { return labels.count({std::string(name), kind}) > 0; }
  // Looks up name and kind together; the problem kind has no influence on the answer.
  bool HasNonlinearItem(std::string_view name, int kind, int problemKind) const override {
    (void)problemKind;
    return nonlinear.count({std::string(name), kind}) > 0;
  }

  std::string path;
  bool modified = false;
  std::int32_t stamp = 0;
  int saves = 0;
  int asks = 0;
  int answer = kv::base::IDYES;  ///< the answer SaveModified gives itself
  std::set<std::pair<std::string, int>> labels;
  std::set<std::pair<std::string, int>> nonlinear;
};

/// Names of the steps that ran, in order (any thread).
class StepLog {
public:
  void Add(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
  }
  // Returns a copy made under the lock, so a test can go through it while a step on another thread
  // adds names.
  std::vector<std::string> Names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

class ProblemTest : public ::testing::Test {
protected:
  ProblemTest() {
    auto problems = std::make_unique<kv::doc::DocTemplate>(1, "", "", "");
    // The plain pointer is taken before the move, which leaves the unique_ptr empty.
    problemTemplate = problems.get();
    app.AddDocTemplate(std::move(problems));
    auto models = std::make_unique<kv::doc::DocTemplate>(2, "", "", "");
    modelTemplate = models.get();
    app.AddDocTemplate(std::move(models));
    ProblemDocumentServices services;
    // Searches labelFiles at the time of the call, so a test may add libraries after construction.
    // The document shares the same fake with the test, and an unlisted path gives null.
    services.openLabels = [this](int, const std::string& path) -> std::shared_ptr<ProblemLabelLibrary> {
      auto found = labelFiles.find(path);
      return found == labelFiles.end() ? nullptr : found->second;
    };
    previousServices = SetProblemDocumentServices(services);
    previousSteps = kv::solvers::SetSolveSteps(RecordingSteps());
  }
  ~ProblemTest() override {
    // Opening a problem makes its folder the working one; the folder goes with the test.
    std::error_code ignored;
    // The error_code form reports failure without throwing, which matters in a destructor.
    std::filesystem::current_path(workingFolder, ignored);
    kv::solvers::SetSolveSteps(previousSteps);
    SetProblemDocumentServices(previousServices);
  }

  /// Steps that log their names and answer 0; failing names the step that answers -1.
  kv::solvers::SolveSteps RecordingSteps() {
    // Builds a step that logs its name before it fails or throws, so the failing step also appears
    // in the log. The name is kept as a pointer, which is valid because string literals are passed
    // in.
    auto step = [this](const char* name) {
      return [this, name](CProblemDoc& doc, SolveDialog& dialog) {
        steps.Add(name);
        dialog.SetPhase(5);
        // Tested before throwing, so a step named in both returns -1. With failureMessage at 0 the
        // document's solve error is not touched.
        if (failing == name) {
          if (failureMessage) doc.GetSolveError().SetMessage(failureMessage);
          return -1;
        }
        if (throwing == name) throw std::runtime_error("solver exploded");
        return 0;
      };
    };
    kv::solvers::SolveSteps s;
    s.solveScalar = step("scalar");
    s.solveScalarNonlinear = step("scalarNL");
    s.solveStress = step("stress");
    s.solveHarmonic = step("eddy");
    s.solveHarmonicNonlinear = step("eddyNL");
    s.prepareLinkedInput = step("linked");
    s.prepareLinkedInputStress = step("linkedStress");
    s.postProcessResults = step("post");
    s.postProcessResultsEddy = step("postEddy");
    s.postProcessResultsStress = step("postStress");
    // Hands out the prepared results from the front, then 0: with estimates {3, 0} the calls give
    // 3, 0, 0 and so on. It does not look at failing or throwing.
    s.estimateRefinement = [this](CProblemDoc&, SolveDialog&) {
      steps.Add("estimate");
      if (estimates.empty()) return 0;
      const int result = estimates.front();
      estimates.erase(estimates.begin());
      return result;
    };
    // The three variants use one queue and log the same name, so the log does not tell which of
    // them ran.
    s.estimateRefinementEddy = s.estimateRefinement;
    s.estimateRefinementStress = s.estimateRefinement;
    return s;
  }

  /// A problem document in the problem template, named folder/name.
  CProblemDoc* NewProblem(const std::string& name, int kind = KindCode(ProblemKind::Electrostatics)) {
    auto* doc = new CProblemDoc();
    problemTemplate->AddDocument(doc);
    // The qualified call runs the base class version even if CProblemDoc overrides it, so the
    // problem's own pathName is set separately below.
    doc->Document::SetPathName(folder / name, false);
    doc->pathName = folder / name;
    doc->kind = kind;
    // Only the path is set; a test that needs the model open calls NewModel with model.mod.
    doc->files[kModelSlot] = folder / "model.mod";
    return doc;
  }

  FakeModel* NewModel(const std::string& name) {
    auto* model = new FakeModel();
    modelTemplate->AddDocument(model);
    model->SetPathName(folder / name, false);
    return model;
  }

  // Initialised before the constructor body and the test run, so it holds the folder to return to.
  std::filesystem::path workingFolder = std::filesystem::current_path();
  kv::doc::HeadlessHost host;
  kv::doc::Application app;
  kv::doc::DocTemplate* problemTemplate = nullptr;
  kv::doc::DocTemplate* modelTemplate = nullptr;
  TempFolder folder;
  std::map<std::string, std::shared_ptr<FakeLabels>> labelFiles;
  StepLog steps;
  std::string failing;
  std::string throwing;
  int failureMessage = 0;
  std::vector<int> estimates;
  ProblemDocumentServices previousServices;
  kv::solvers::SolveSteps previousSteps;
};

}  // namespace problem_testing
