#include "solver3d/es/solve3d_road.h"

#include "core/progress/exception.h"
#include "core/progress/progressor.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/region_mesher.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/steps/results_openers.h"
#include "problem/steps/solve_steps.h"
#include "solver3d/es/solve3d.h"
#include "solver3d/es/solver_es3d.h"

namespace kv::solver {

namespace {

// Geometry class 3: the problem names its own 3D model file.
constexpr int kOwnModelFile = 3;

// The message of each failure of the 3D solve, recorded in the error record. A floating
// conductor's prescribed vertex has a number of its own: 3020 names a tied edge here.
constexpr int kMsgCancelled = 105, kMsgNoRegion = 120, kMsgFixedConductor = 32020, kMsgUnwritable = 30036;
constexpr int kMsgLabelWithoutData[] = {3085, 3084, 3083, 3086};  // vertex, edge, face, region

int MessageIdOf(const lib::Exception& e) {
  if (e.IsCancel()) return kMsgCancelled;
  if (e.category != 2) return 0;
  if (e.code >= 1 && e.code <= 4) return kMsgLabelWithoutData[e.code - 1];
  switch (e.code) {
    case kFixedConductor: return kMsgFixedConductor;
    case 6: return kMsgUnwritable;
    default: return kMsgNoRegion;
  }
}

}  // namespace

std::string Solve3DFailureText(const lib::Exception& e) {
  if (e.IsCancel()) return ProblemText(kMsgCancelled);
  if (e.category == 2) {
    if (e.code >= 1 && e.code <= 4) return ProblemText(static_cast<unsigned>(kMsgLabelWithoutData[e.code - 1]), e.place);
    if (e.code == 6) return ProblemText(kMsgUnwritable, e.place, e.message);
    if (e.code == kFixedConductor) return ProblemText(kMsgFixedConductor);
    if (e.code == kNoRegion) return ProblemText(kMsgNoRegion);
  }
  std::string text = "The 3D solve failed";
  if (!e.message.empty()) text += ": " + e.message;
  return text + ".";
}

bool SolveProblem3D(CProblemDoc& problem, lib::Progressor* progress) {
  auto refuse = [&](const std::string& text, int messageId) {
    if (messageId != 0) problem.GetSolveError().SetMessage(messageId);
    problem.ReportSolveFailure(text);
    return false;
  };
  // A failed solve leaves no solution behind.
  problem.Set3DSolution(std::make_shared<Solution>());
  problem.Set3DModel(nullptr);
  if (problem.geometryClass != kOwnModelFile)
    return refuse("Three-dimensional problems built from the 2D model cannot be solved in this build.", 0);
  auto model = std::make_shared<geom3d::Model>();
  std::string message;
  if (!geom3d::loadModelFile(problem.GetModelPath(), *model, &message)) return refuse(message + ".", 0);
  mesh3d::installMeshers(*model);
  std::shared_ptr<Solution> solution;
  bool written = false;
  try {
    solution = Solve3DProblem(problem, *model, progress, &written);
  } catch (const lib::Exception& e) {
    return refuse(Solve3DFailureText(e), MessageIdOf(e));
  } catch (const std::exception& e) {
    return refuse(e.what(), 0);
  }
  problem.Set3DSolution(solution);
  problem.Set3DModel(model);
  if (!written) problem.ShowSolveMessage("The results file " + solution->path + " could not be written.");
  return problem.Has3DSolution();
}

bool Load3DResults(CProblemDoc& problem) {
  if (!problem.Has3DSolution()) {
    auto solution = std::make_shared<Solution>(problem.GetProps().GetResultsPath());
    const int read = ReadSolutionArchive(*solution, -1);
    if (read == -1) problem.ShowSolveMessage(ProblemText(kMsgModel3DVersion));
    problem.Set3DSolution(read == 1 ? solution : nullptr);
    problem.Set3DModel(nullptr);  // the mesh of the file's solution is made again when shown
  }
  if (!problem.Has3DSolution()) return false;
  const kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (openers.activate3DResultsFrame && openers.activate3DResultsFrame(problem)) return true;
  if (openers.open3DResultsFrame) openers.open3DResultsFrame(problem);
  return true;
}

namespace {

// Whether the solution has a value set for every meshed entity of the model.
bool SolutionFits(const Solution& solution, const geom3d::Model& model) {
  if (solution.potential.size() != 4) return false;
  for (int d = 1; d < 4; ++d)
    if (solution.potential[static_cast<std::size_t>(d)].size() != model.hyperModel().entityCount(d)) return false;
  return true;
}

}  // namespace

std::shared_ptr<geom3d::Model> Meshed3DModelOf(CProblemDoc& problem, lib::Progressor* progress, std::string* why) {
  auto say = [why](std::string text) -> std::shared_ptr<geom3d::Model> {
    if (why) *why = std::move(text);
    return nullptr;
  };
  const std::shared_ptr<Solution> solution = problem.Get3DSolution();
  if (!solution || !problem.Has3DSolution()) return say("The problem has no 3D results.");
  if (auto held = problem.Get3DModel(); held && held->stage() >= 3 && SolutionFits(*solution, *held)) return held;
  auto model = std::make_shared<geom3d::Model>();
  std::string message;
  if (!geom3d::loadModelFile(problem.GetModelPath(), *model, &message)) return say(message + ".");
  mesh3d::installMeshers(*model);
  if (progress) progress->SetText("Building mesh");
  if (model->mesh(3, progress) != 0) return say("The 3D model could not be meshed.");
  if (!SolutionFits(*solution, *model))
    return say("The results file " + solution->path + " does not belong to the mesh of the 3D model; solve the problem again.");
  problem.Set3DModel(model);
  return model;
}

void RegisterSolve3DStep() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solve3D = &SolveProblem3D;
  steps.load3DResults = &Load3DResults;
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace kv::solver
