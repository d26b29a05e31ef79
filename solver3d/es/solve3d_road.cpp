#include "solver3d/es/solve3d_road.h"

#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "core/progress/progressor.h"
#include "geom3d/model/model.h"
#include "platform/base/services/trace.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/mesh_arrays.h"
#include "mesh3d/mesh_failures.h"
#include "mesh3d/region_mesher.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "solver3d/es/solve3d.h"
#include "problem/steps/results_openers.h"
#include "problem/steps/solve_steps.h"
#include "solver3d/es/solve3d.h"
#include "solver3d/es/solver_es3d.h"

#include <filesystem>

namespace kv::solver {

namespace {

// Geometry class 2: the 3D extension of the problem's 2D model, built from its height levels
// by the model document. Class 3: the problem names its own 3D model file.
constexpr int kExtension = 2, kOwnModelFile = 3;

// The message of each failure of the 3D solve, recorded in the error record. A floating
// conductor's prescribed vertex has a number of its own: 3020 names a tied edge here.
constexpr int kMsgCancelled = 105, kMsgNoRegion = 120, kMsgFixedConductor = 32020, kMsgUnwritable = 30036;
constexpr unsigned kMsgSolving = 35622;  // the status text while a problem solves, with its title
constexpr int kMsgLabelWithoutData[] = {3085, 3084, 3083, 3086};  // vertex, edge, face, region
// The extension's refusals: incomplete levels (with the builder's text), no area, an area with
// a single level, an outline that does not extrude.
constexpr unsigned kMsgExtension[] = {3018, 122, 149, 160};

bool IsExtensionRefusal(const lib::Exception& e) { return e.category == 1 && e.code >= 0 && e.code <= 3; }

int MessageIdOf(const lib::Exception& e) {
  if (e.IsCancel()) return kMsgCancelled;
  if (IsExtensionRefusal(e)) return static_cast<int>(kMsgExtension[e.code]);
  if (e.category != 2) return 0;
  if (e.code >= 1 && e.code <= 4) return kMsgLabelWithoutData[e.code - 1];
  switch (e.code) {
    case kFixedConductor: return kMsgFixedConductor;
    case 6: return kMsgUnwritable;
    default: return kMsgNoRegion;
  }
}

// The status bar says which problem solves, and goes back to the idle text on every path.
class SolvingStatus {
public:
  explicit SolvingStatus(const std::string& title) { lib::ReportStatus(ProblemText(kMsgSolving, title)); }
  ~SolvingStatus() { lib::ShowStatusMessage(0); }
  SolvingStatus(const SolvingStatus&) = delete;
  SolvingStatus& operator=(const SolvingStatus&) = delete;
};

}  // namespace

std::string Solve3DFailureText(const lib::Exception& e) {
  if (e.IsCancel()) return ProblemText(kMsgCancelled);
  if (IsExtensionRefusal(e)) return e.code == 0 ? ProblemText(kMsgExtension[0], e.message) : ProblemText(kMsgExtension[e.code]);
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

namespace {

// Where the model to solve came from: a model file read (when it was read, whether it held
// its mesh), so that a mesh made for it can be stored with it.
struct ModelSource {
  std::string path;
  std::filesystem::file_time_type readAt{};
  bool meshed = false;
};

// The unmeshed or meshed 3D model the problem solves on: the extension its model document
// holds (class 2) or its own model file read (class 3), with meshers. Null, with the reason,
// when there is none; the extension's refusals propagate (kv::lib::Exception, category 1).
std::shared_ptr<geom3d::Model> ModelToSolve(CProblemDoc& problem, std::string* why, ModelSource* source = nullptr) {
  std::shared_ptr<geom3d::Model> model;
  if (problem.geometryClass == kExtension) {
    problem.EnsureModelDocument();
    ProblemModelDocument* document = problem.GetModelDocument();
    bool built = false;
    if (document) model = document->BuildModel3d(&built);
    // An extension made for the solve is what the model file gives: it leaves the model
    // document unmodified, so the results it gives are current.
    if (model && built) model->modified = false;
    if (!model) {
      *why = "The 3D model of " + problem.GetModelPath() + " could not be built.";
      return nullptr;
    }
  } else if (problem.geometryClass == kOwnModelFile) {
    model = std::make_shared<geom3d::Model>();
    const std::string path = problem.GetModelPath();
    // Taken before the file is read: a save in between makes it differ, never match.
    std::error_code error;
    const auto readAt = std::filesystem::last_write_time(path, error);
    std::string message, meshNote;
    if (!geom3d::loadModelFile(path, *model, &message, &meshNote)) {
      *why = message + ".";
      return nullptr;
    }
    if (!meshNote.empty()) lib::ReportWarning(meshNote + ".");
    if (source && !error) *source = {path, readAt, model->stage() >= 3};
  } else {
    *why = "The problem is not three-dimensional.";
    return nullptr;
  }
  if (!model->stages.faces) mesh3d::installMeshers(*model);
  // No face is meshed yet: the division is made again from the model as it now stands (an
  // extension just built passed its edge stage without meshers, and has none).
  if (model->stage() < 2) model->clearMesh();
  return model;
}

// A model file read without its mesh, and meshed since, keeps that mesh for the next solve and
// results window, unless the file was saved again meanwhile. A failure costs a meshing later only.
void StoreMadeMesh(const ModelSource& source, geom3d::Model& model) {
  if (source.path.empty() || source.meshed || !model.hasCurrentMesh()) return;
  std::string why;
  if (!geom3d::saveModelMesh(model, source.path, source.readAt, &why)) kv::base::TraceLine("3D mesh not stored: " + why);
}

}  // namespace

bool SolveProblem3D(CProblemDoc& problem, lib::Progressor* progress) {
  auto refuse = [&](const std::string& text, int messageId) {
    if (messageId != 0) problem.GetSolveError().SetMessage(messageId);
    problem.ReportSolveFailure(text);
    return false;
  };
  // A failed solve leaves no solution behind.
  problem.Set3DSolution(std::make_shared<Solution>());
  problem.Set3DModel(nullptr);
  std::shared_ptr<geom3d::Model> model;
  std::string why;
  ModelSource source;
  try {
    model = ModelToSolve(problem, &why, &source);
  } catch (const lib::Exception& e) {
    return refuse(Solve3DFailureText(e), MessageIdOf(e));
  }
  if (!model) return refuse(why, 0);
  std::shared_ptr<Solution> solution;
  bool written = false;
  try {
    const SolvingStatus status(problem.GetTitle());
    solution = Solve3DProblem(problem, *model, progress, &written);
  } catch (const lib::Exception& e) {
    return refuse(Solve3DFailureText(e), MessageIdOf(e));
  } catch (const std::exception& e) {
    return refuse(e.what(), 0);
  }
  StoreMadeMesh(source, *model);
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

// Whether the mesh is the one the solution names (a solution that names none: any mesh whose
// entities it fits).
bool SolutionNamesMesh(const Solution& solution, geom3d::Model& model) {
  return solution.meshFingerprint == 0 || solution.meshFingerprint == mesh3d::meshFingerprint(model);
}

}  // namespace

std::shared_ptr<geom3d::Model> Meshed3DModelOf(CProblemDoc& problem, lib::Progressor* progress, std::string* why) {
  auto say = [why](std::string text) -> std::shared_ptr<geom3d::Model> {
    if (why) *why = std::move(text);
    return nullptr;
  };
  const std::shared_ptr<Solution> solution = problem.Get3DSolution();
  if (!solution || !problem.Has3DSolution()) return say("The problem has no 3D results.");
  if (auto held = problem.Get3DModel(); held && held->stage() >= 3 && SolutionFits(*solution, *held) &&
                                         SolutionNamesMesh(*solution, *held))
    return held;
  std::shared_ptr<geom3d::Model> model;
  std::string message;
  ModelSource source;
  try {
    model = ModelToSolve(problem, &message, &source);
  } catch (const lib::Exception& e) {
    if (e.IsCancel()) throw;
    return say(Solve3DFailureText(e));
  }
  if (!model) return say(message);
  if (progress) progress->SetText("Building mesh");
  if (const int reached = model->mesh(3, progress); reached != 0)
    return say(mesh3d::withMeshFailures(ProblemText(reached == 2 ? kMsgFacesNotMeshed : kMsgRegionsNotMeshed), *model));
  if (!SolutionFits(*solution, *model))
    return say("The results file " + solution->path + " does not belong to the mesh of the 3D model; solve the problem again.");
  if (!SolutionNamesMesh(*solution, *model))
    return say("The results file " + solution->path +
               " was solved on another mesh than the one the 3D model gives now (the model or its mesh spacings "
               "changed since); solve the problem again.");
  StoreMadeMesh(source, *model);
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
