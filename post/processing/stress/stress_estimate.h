#pragma once
// Error estimate of stress problems between adaptive solves: new mesh spacings from how much
// the strain norm deviates over the triangles resting on the model's edges (the general
// estimator's rule), published to the model document when the mesh needs refining.

#include <functional>
#include <string>

#include "post/processing/estimate.h"
#include "post/processing/stress/stress_post.h"

namespace kv::post {

/// The strain norm of a point: sqrt(ex^2 + ey^2 + 2 exy^2).
double StrainNorm(const StrainTriple& t);

struct StressEstimateJob {
  std::string resultsPath, modelPath;
  LabelFinder findLabel;
  std::function<void(int percent)> progress;
  std::function<void()> checkCancel;
};

/// Reads the final stress file and computes the spacings.
SpacingEstimate EstimateStressFiles(const StressEstimateJob& job);

/// The refinement step's estimator for kind 4: 1 published, 0 nothing to refine, -1 failed.
int EstimateRefinementStress(CProblemDoc& problem, SolveDialog& dialog);

}  // namespace kv::post
