#include "problem/solve/policies.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "problem/document/problem_doc.h"
#include "kit/format/rounding.h"

namespace ProblemSpace {
namespace {
std::mutex g_editorMutex;
RefineSettingsEditor g_editor;
}  // namespace

bool ValidRefineSettings(const RefineSettings& s) {
  if (s.minimumSteps < 1 || s.minimumSteps > 10) return false;
  return s.maximumSteps >= std::max(1, s.minimumSteps) && s.maximumSteps <= 10;
}

int ProposedNodeLimit(int nodeCount) {
  return static_cast<int>(std::lround(RoundToDigits(3.0 * nodeCount, 3)));
}

RefineSettingsEditor SetRefineSettingsEditor(RefineSettingsEditor editor) {
  std::lock_guard lock(g_editorMutex);
  std::swap(g_editor, editor);
  return editor;
}

CRefineController::CRefineController(CProblemDoc* doc, int resultsStatus, std::function<int()> nodeCount)
    : problem(doc), nodeCount_(std::move(nodeCount)) {
  nodeLimit = 4 * CountNodes();
  CRefineController::SetResultsStatus(resultsStatus);
}

int CRefineController::CountNodes() const {
  if (nodeCount_) return nodeCount_();
  return problem ? problem->ReadMeshNodeCount() : 0;
}

void CRefineController::SetResultsStatus(int resultsStatus) { refining = resultsStatus == 0; }

RefineSettings CRefineController::DialogSettings() {
  RefineSettings s;
  s.refine = refining;
  s.minimumSteps = minimumSteps;
  s.maximumSteps = maximumSteps;
  s.nodeLimit = ProposedNodeLimit(CountNodes());
  return s;
}

void CRefineController::EditSettings() {
  RefineSettings s = DialogSettings();
  RefineSettingsEditor editor;
  {
    std::lock_guard lock(g_editorMutex);
    editor = g_editor;
  }
  const bool ok = editor ? editor(problem, s, HasResults()) : true;
  if (!ok) {
    OnSettingsCancelled();
    return;
  }
  minimumSteps = s.minimumSteps;
  maximumSteps = s.maximumSteps;
  nodeLimit = s.nodeLimit;
  refining = s.refine;
  accepted = true;
}

void CRefineController::OnSettingsCancelled() {
  refining = false;
  accepted = false;
}

bool CRefineController::IsLastStep() {
  return !refining || finished || maximumSteps - stepsDone <= 1;
}

bool CRefineController::Next() {
  ++stepsDone;
  if (!refining || finished) return false;
  if (stepsDone < minimumSteps) return true;
  if (stepsDone >= maximumSteps) return false;
  if (nodeLimit > 0 && CountNodes() >= nodeLimit) return false;
  return true;
}

CAutoRefineController::CAutoRefineController(CProblemDoc* doc, int resultsStatus, std::function<int()> nodeCount)
    : CRefineController(doc, resultsStatus, std::move(nodeCount)) {}

void CAutoRefineController::Start(int resultsStatus) {
  refining = true;
  SetResultsStatus(resultsStatus);
}

void CAutoRefineController::OnSettingsCancelled() {
  resultsUpToDate = true;
  refining = false;
  accepted = false;
}

}  // namespace ProblemSpace
