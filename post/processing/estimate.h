#pragma once
// Error estimate of the general kinds between adaptive solves: from the final results file and
// the model, a new mesh spacing at every vertex and inner edge node in use, from how much a
// material-weighted field norm deviates from its local average along the edges; the spacings
// are published to the model document when the mesh needs refining.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "post/processing/general_labels.h"
#include "results/results_layout.h"

class CProblemDoc;
class SolveDialog;

namespace kv::post {

/// Which layers of a results file the estimate reads and which it counts.
struct EstimateLayers {
  bool layered = false;
  std::size_t count = 1;  ///< layers read
  std::size_t skip = 0;   ///< the first `skip` layers are read but not counted
};
/// Not transient, or a computation step of 0: one layer. Layered: n layers, of which none are
/// skipped when n is 1 or the start time is not 0, else n / 10 for solver-chosen steps
/// (negative step) and 1 for a fixed step.
EstimateLayers SelectEstimateLayers(bool transient, double computationStep, double start, std::size_t layerCount);

/// New spacings of one estimate, in model order.
struct SpacingEstimate {
  std::vector<float> vertex;               ///< per vertex (the largest float when untouched)
  std::vector<std::vector<float>> edge;    ///< per edge, per inner node
  std::vector<char> vertexInUse, edgeInUse;
  bool needsRefinement = false;
};

/// One run over files.
struct EstimateJob {
  std::string resultsPath;
  std::string modelPath;
  ResultsProblem problem;
  EstimateLayers layers;
  bool permeabilityLink = false;  ///< link type 5 (permeability import)
  LabelFinder findLabel;
  std::function<void(int percent)> progress;
  std::function<void()> checkCancel;
};

/// Reads the file and computes the spacings; raises FileException / ArchiveException,
/// MissingLabel or what checkCancel throws.
SpacingEstimate EstimateGeneralFiles(const EstimateJob& job);

/// The spacings of one final layer held in memory (the layer's field vectors V give the norm
/// with the labels' material pairs); for families whose files hold other records.
struct GeneralFinalLayer;
SpacingEstimate EstimateFromLayer(const ResultsLayout& layout, GeneralLabels& labels, const EstimateJob& job,
                                  const GeneralFinalLayer& layer);

/// The published items of an estimate: (-(i + 1), [spacing]) per vertex i in use, then (i,
/// spacings of its inner nodes) per edge i in use, in model order.
struct PublishedItem {
  std::int32_t index;
  std::deque<float> values;
};
std::vector<PublishedItem> PublicationItems(const SpacingEstimate& estimate);

/// The refinement step's estimator: 1 new spacings published, 0 nothing to refine, -1 failed
/// (the failure recorded and shown by its message, never an empty text, and no box under
/// automation or the quiet flag).
int EstimateRefinement(CProblemDoc& problem, SolveDialog& dialog);

/// The frame of an estimate step: dialog set-up, the estimate, the publication of its
/// spacings when the mesh needs refining, the failure record. 1 published, 0 nothing to
/// refine, -1 failed.
int RunEstimateStep(CProblemDoc& problem, SolveDialog& dialog, const std::function<SpacingEstimate()>& estimateFiles);

/// Message when the model document cannot be opened for the publication.
inline constexpr unsigned kMsgRefineModelUnavailable = 3120;
/// Message of an estimate that failed with a number whose text is missing.
inline constexpr unsigned kMsgEstimateFailed = 3121;

}  // namespace kv::post
