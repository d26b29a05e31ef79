/*
 * Runs a 3D solve from end to end: the results path is tested, the model meshed if needed, the
 * system built and solved, and the potentials, field and mesh fingerprint written to the results
 * archive. Solve3DProblem takes the settings from a problem and hands them to Solve3D, which does
 * the work and reports a refused path or a failed meshing by exceptions.
 */
#include "solver3d/es/solve3d.h"

#include "common/program_settings.h"
#include "core/progress/exception.h"
#include "core/progress/progressor.h"
#include "geom3d/archive/archive_helpers.h"
#include "geom3d/model/model.h"
#include "mesh3d/mesh_arrays.h"
#include "mesh3d/mesh_failures.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "solver3d/es/data_es3d.h"
#include "solver3d/es/solver_es3d.h"

#include <stdexcept>

namespace kv::solver {

std::shared_ptr<Solution> Solve3D(geom3d::Model& model, std::shared_ptr<DataSupplier3D> data, lib::Progressor* progress,
                                  int precision, int mode, const std::string& resultsPath, bool* written) {
  if (progress) progress->SetText("Building mesh");
  // Tested before meshing and solving, so that a path that cannot be written costs no computing
  // time.
  const std::string answer = archive::CheckArchiveWritable(resultsPath);
  if (!answer.empty()) throw lib::Exception(2, 6, resultsPath, answer);
  if (model.stage() < 3) {
    // Meshing stopped at the faces (2) or at the regions: the model's own messages.
    const int reached = model.mesh(3, progress);
    if (reached != 0)
      throw std::logic_error(mesh3d::withMeshFailures(ProblemText(reached == 2 ? kMsgFacesNotMeshed : kMsgRegionsNotMeshed), model));
  }
  auto solver = makeSolverES3D(&model, std::move(data), progress, precision, mode);
  if (progress) progress->SetText("Solving the problem");
  solver->build();
  solver->solve();
  // This moves the vectors out of the solver, which holds no results afterwards.
  auto solution = std::make_shared<Solution>(*solver, resultsPath);
  // Set before the write, because the archive stores the fingerprint with the results.
  solution->meshFingerprint = mesh3d::meshFingerprint(model);
  const bool ok = WriteSolutionArchive(*solution);
  if (written) *written = ok;
  return solution;
}

std::shared_ptr<Solution> Solve3DProblem(const CProblemDoc& problem, geom3d::Model& model, lib::Progressor* progress,
                                         bool* written) {
  const int mode = static_cast<int>(kv::common::ProfileSection().GetInt("3DSolver", kDefaultSolveMode));
  return Solve3D(model, createDataSupplier3D(problem), progress, problem.GetProps().precision, mode,
                 problem.GetProps().GetResultsPath(), written);
}

}  // namespace kv::solver
