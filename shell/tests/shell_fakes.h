/*
 * Stands in for the two linked document kinds with just enough behaviour to observe linking. Each
 * fake remembers the problem that was last set on it in a public field, which tests read directly,
 * and announces its own end to observers through its observable. The remaining interface calls do
 * nothing or return zero or null, so a test cannot learn from them whether they were made.
 */
#pragma once
// A model and a circuit document as the problem document sees them, for the service tests.

#include <string>

#include "platform/doc/document.h"
#include "problem/document/linked_interfaces.h"

namespace shell_testing {

class FakeModel final : public kv::doc::Document, public ProblemModelDocument {
public:
  // The body of a destructor runs before the members are destroyed, so the observable still works
  // while observers are told.
  ~FakeModel() override { ended.Notify(this); }
  kv::doc::Document& AsDocument() override { return *this; }
  void SetModelSettings(const ModelSettings&) override {}
  void SetActiveClient(CProblemDoc* problem) override { client = problem; }
  // Only the problem that holds the slot can clear it; a late call from an earlier client leaves
  // the newer one in place.
  void ResetActiveClient(CProblemDoc* problem) override {
    if (client == problem) client = nullptr;
  }
  void CollectLabelNames(std::vector<LabelNameRecord>&, int) override {}
  int GetModelStatistic(int) override { return 0; }
  LabelEventObserver* GetTypedLabelObserver() override { return nullptr; }
  TreeCommandObserver* GetCommandLabelEventObserver() override { return nullptr; }
  void AddTypedLabelObserver(LabelEventObserver*) override {}
  void RemoveTypedLabelObserver(LabelEventObserver*) override {}
  void RecordRefineMeshOperation() override {}
  ObservableTemplate<const ProblemModelDocument*, MultiObservation>* GetObservable() override { return &ended; }

  CProblemDoc* client = nullptr;
  ObservableTemplate<const ProblemModelDocument*, MultiObservation> ended;
};

class FakeCircuit final : public kv::doc::Document, public ProblemCircuitDocument {
public:
  ~FakeCircuit() override { ended.Notify(this); }
  kv::doc::Document& AsDocument() override { return *this; }
  void SetProblem(CProblemDoc* p) override { problem = p; }
  void ForgetProblem(CProblemDoc* p) override {
    if (problem == p) problem = nullptr;
  }
  void AddLabelObserver(LabelEventObserver*) override {}
  void RemoveLabelObserver(LabelEventObserver*) override {}
  ObservableTemplate<const ProblemCircuitDocument*, MultiObservation>* GetObservable() override { return &ended; }

  CProblemDoc* problem = nullptr;
  ObservableTemplate<const ProblemCircuitDocument*, MultiObservation> ended;
};

}  // namespace shell_testing
