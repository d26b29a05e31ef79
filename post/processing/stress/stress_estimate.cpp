// Error estimate of stress problems: the general estimator's spacing rule on the strain norm
// sqrt(ex^2 + ey^2 + 2 exy^2) (the root of the squared principal strains) of the final file.
#include <cmath>

#include "common/problem_kind.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "post/processing/stress/stress_estimate.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "problem/steps/solve_steps.h"

namespace kv::post {

using kv::base::File;

// The shear counts twice because it stands for both the xy and the yx entry of the symmetric
// strain tensor: (1, 0, 2) gives sqrt(1 + 0 + 8) = 3.
double StrainNorm(const StrainTriple& t) { return std::sqrt(t.xx * t.xx + t.yy * t.yy + 2 * t.xy * t.xy); }

SpacingEstimate EstimateStressFiles(const StressEstimateJob& job) {
  File file(job.resultsPath, File::modeRead | File::shareExclusive);
  ReadResultsFrame(file);
  const ResultsMesh mesh = ResultsMesh::Load(job.modelPath);
  ResultsProblem problem;
  problem.kind = KindCode(ProblemKind::Stress);
  problem.axisymmetric = mesh.Axisymmetric();
  // Passed to the layout as a copy, not moved, because the loop over the labels below still reads
  // it.
  const std::vector<BlockLabelFacts> facts = StressLabelFacts(mesh, job.findLabel);
  const ResultsLayout layout(mesh, problem, facts);
  StressFinalLayer layer;
  ReadStressFinalLayer(file, layout, layer, file.GetLength());
  // Both callbacks are optional. Cancelling is checked once the record is in memory and before the
  // estimate starts.
  if (job.checkCancel) job.checkCancel();
  if (job.progress) job.progress(100);
  // The general rule on a layer whose vectors carry the strain norm with unit materials.
  GeneralLabels labels;
  labels.blocks.resize(mesh.labels.size());
  labels.edges.resize(mesh.labels.size());
  labels.vertices.resize(mesh.labels.size());
  for (std::size_t i = 0; i < mesh.labels.size(); ++i) {
    // Labels without material keep a null block entry; only the others get a label object.
    if (!facts[i].material) continue;
    labels.blocks[i] = std::make_unique<GeneralBlockLabel>();
    labels.blocks[i]->flags = kBlockMaterial;
    // Equal unit values in both directions keep the material from weighting the strain norm.
    labels.blocks[i]->pair[0] = labels.blocks[i]->pair[1] = 1;
  }
  GeneralFinalLayer general;
  general.Resize(layout);
  // The norm goes into x with y zero, so the vector's length is the norm itself: 3 becomes (3, 0).
  // Slot k means the same place in both layers, as both follow one layout.
  for (std::size_t k = 0; k < layer.E.size(); ++k) general.V[k] = {StrainNorm(layer.E[k]), 0};
  EstimateJob estimate;
  estimate.resultsPath = job.resultsPath;
  estimate.modelPath = job.modelPath;
  estimate.findLabel = job.findLabel;
  return EstimateFromLayer(layout, labels, estimate, general);
}

int EstimateRefinementStress(CProblemDoc& problem, SolveDialog& dialog) {
  return RunEstimateStep(problem, dialog, [&]() {
    StressEstimateJob job;
    job.resultsPath = ResultsPathOf(problem.pathName);
    job.modelPath = problem.GetModelPath();
    job.findLabel = ProblemLabelFinder(problem);
    // The callbacks hold problem and dialog by reference, which works because the job is used up
    // inside this step.
    job.checkCancel = [&] { CheckResultsCancel(problem, dialog); };
    job.progress = [&](int percent) {
      dialog.SetProgress(percent, SolveDialog::kSimpleBar);
      dialog.SetStatus(kMsgResultsPercent, percent, '%');
    };
    return EstimateStressFiles(job);
  });
}

void InstallStressResultsSteps() {
  // Reads the current steps, replaces two and stores the set again, so that steps installed
  // earlier for other kinds are kept.
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.postProcessResultsStress = PostProcessResultsStress;
  steps.estimateRefinementStress = EstimateRefinementStress;
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace kv::post
