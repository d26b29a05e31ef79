#pragma once
// Post-processing and error estimate of the AC kinds (6 AC magnetics, 8 AC conduction): the AC
// solver's raw file becomes the final AC results file with the complex potential and the
// complex field vector (B = curl A for kind 6, E = -grad V for kind 8) at every node. The real
// and the imaginary part are recovered and corrected each as a field of its own with the
// general recovery (same frames, the real or imaginary part of every load), under the AC
// label rules. The estimate weighs both parts with the labels' material pair.

#include <functional>
#include <string>

#include "post/processing/estimate.h"
#include "post/processing/harmonic/ac_labels.h"
#include "results/results_layout.h"
#include "results/results_records.h"

class CProblemDoc;
class SolveDialog;

namespace kv::post {

/// Recovers one raw AC layer into a final one (afterBlock(done, total) after every block of
/// both parts). The circuit section, the conductor values and the block section are copied.
void RecoverAcLayer(const ResultsLayout& layout, const AcLabels& labels, const AcRawLayer& raw, AcFinalLayer& out,
                    const std::function<void(std::size_t, std::size_t)>& afterBlock = {});

struct AcPostJob {
  std::string rawPath, finalPath, modelPath;
  ResultsProblem problem;  ///< kind, class, circuit present
  LabelFinder findLabel;
  std::function<void(int percent)> progress;
  std::function<void()> checkCancel;
  /// Called once the raw file has been read whole and closed, before the final file is
  /// committed: the raw file may go then, its pages freed while the commit waits for storage.
  std::function<void()> rawDone;
};

/// Runs the job: FileException / ArchiveException (files), MissingLabel, or what checkCancel throws.
void PostProcessAcFiles(const AcPostJob& job);

/// The solve chain's step for kinds 6 and 8: 0 when the final file is complete, -1 on failure.
int PostProcessResultsEddy(CProblemDoc& problem, SolveDialog& dialog);

/// The norm of the AC estimate at a point for a block label: sqrt(Fre K Fre + Fim K Fim) with
/// K the label's material pair (rotated to the polar direction for polar labels).
double AcFieldNorm(const AcBlockLabel& label, double x, double y, const Vec2d& re, const Vec2d& im);

struct AcEstimateJob {
  std::string resultsPath, modelPath;
  ResultsProblem problem;
  LabelFinder findLabel;
  std::function<void(int percent)> progress;
  std::function<void()> checkCancel;
};

/// Reads the final AC file and computes the new spacings.
SpacingEstimate EstimateAcFiles(const AcEstimateJob& job);

/// The refinement step's estimator for kinds 6 and 8: 1 published, 0 nothing to refine, -1 failed.
int EstimateRefinementEddy(CProblemDoc& problem, SolveDialog& dialog);

/// Registers PostProcessResultsEddy and EstimateRefinementEddy in the solve chain.
void InstallAcResultsSteps();

}  // namespace kv::post
