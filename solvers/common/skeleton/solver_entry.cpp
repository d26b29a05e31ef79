#include "solvers/common/skeleton/solver_entry.h"

#include <memory>

#include <tbb/task_arena.h>

#include "problem/document/problem_doc.h"
#include "platform/base/services/background_release.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "problem/steps/solve_steps.h"

namespace SolverSpace {

void ReleaseLargeBlockArrays(SolverMesh& mesh) {
  for (SolverBlock& b : mesh.blocks) {
    if (b.pending || b.innerCount < kLargeBlockInnerNodes) continue;
    SparseFactor().swap(b.factor);
    std::vector<NodeCore>().swap(b.inner);
    std::vector<BoundaryInnerCoupling>().swap(b.boundaryInner);
  }
}

std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  // A mesh an earlier solve kept for a post-processing that never came is let go.
  kv::post::ReleaseKeptResults();
  SolveContext ctx(problem, dialog);
  const std::uint32_t status = RunSolver(ctx);
  // The solved mesh and the results layout are freed beside the post-processing that follows,
  // which takes the model mesh the layout was made from rather than reading the file again;
  // their pages stay with the allocator for the post-processing's own arrays.
  const kv::base::FreedPages pages = kv::base::FreedPages::kept;
  // A run that ends its process after this problem leaves them to its exit.
  const kv::base::ReleaseOf of = kv::base::ReleaseOf::finishedProblem;
  // On the release thread the mesh is freed by that thread alone: its parallel loops would
  // take the pool's threads from the post-processing, and their frees would contend with its
  // own for the allocator's locks.
  auto mesh = std::make_shared<SolverMesh>();
  mesh->swap(ctx.mesh);
  ReleaseLargeBlockArrays(*mesh);
  if (kv::base::ReleasesInBackground())
    kv::base::ReleaseInBackground([mesh = std::move(mesh)]() mutable {
      tbb::task_arena alone(1);
      alone.execute([&] { mesh.reset(); });
    }, pages, of);
  else
    mesh.reset();
  if (!ctx.layoutReading.valid() && ctx.resultsMesh) {
    std::shared_ptr<const kv::post::ResultsMesh> resultsMesh(std::move(ctx.resultsMesh));
    std::shared_ptr<const kv::post::ResultsLayout> layout(std::move(ctx.layout));
    if (status == 0) {
      kv::post::KeepResultsMesh(ctx.problem.GetModelPath(), ctx.resultsMeshStamp, resultsMesh);
      kv::post::KeepResultsLayout(layout, resultsMesh);
    }
    kv::base::ReleaseInBackground([layout = std::move(layout), resultsMesh = std::move(resultsMesh)]() mutable {
      layout.reset();
      resultsMesh.reset();
    }, pages, of);
  }
  return status;
}

void RegisterScalarSolver() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveScalar = [](CProblemDoc& problem, SolveDialog& dialog) {
    return SolveProblem(problem, dialog) == 0 ? 0 : -1;
  };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpace
