#pragma once
// Post-processing of the general kinds (0-3, 5, 7, 9): the solver's raw results file becomes
// the problem's final results file, with the field vectors recovered at every node and
// corrected at interfaces, region borders and corners. The file work is split from the problem
// document so that tests, the benchmark and the dump tool run it on files alone.

#include <functional>
#include <string>

#include "post/processing/general_labels.h"
#include "results/results_layout.h"

class CProblemDoc;
class SolveDialog;

namespace kv::post {

struct GeneralFinalLayer;
struct AcFinalLayer;
struct StressFinalLayer;

/// Status messages of the results steps.
inline constexpr unsigned kMsgResultsStarting = 3064;  ///< "processing the results"
inline constexpr unsigned kMsgResultsPercent = 3065;   ///< %d%c
inline constexpr unsigned kMsgStopQuestion = 3052;
/// A recovered field the results file cannot hold (not finite in single precision).
inline constexpr unsigned kMsgFieldsNotFinite = 3122;
/// Texts naming a label that the problem's data does not define (the label's name follows).
inline constexpr unsigned kMsgMissingBlockLabel = 3011;
inline constexpr unsigned kMsgMissingEdgeLabel = 3012;
inline constexpr unsigned kMsgMissingVertexLabel = 3013;
/// The missing-label text of a label kind (0 block, 1 edge, 2 vertex).
constexpr unsigned MissingLabelMessage(int labelKind) {
  return labelKind == 2 ? kMsgMissingVertexLabel : labelKind == 1 ? kMsgMissingEdgeLabel : kMsgMissingBlockLabel;
}

/// One run over files: the raw file (already under its temporary name), the final file to
/// write (written beside it and renamed over it when complete), and the model file.
struct GeneralPostJob {
  std::string rawPath;
  std::string finalPath;
  std::string modelPath;
  ResultsProblem problem;           ///< kind, class, layered (the final file's rule), circuit
  bool rawLayered = false;          ///< raw layers carry their time (transient, output interval not 0)
  LabelFinder findLabel;
  bool temperatureLink = false;     ///< a temperature link: DC conductivities at temperature 0
  std::function<void(int percent)> progress;  ///< after each layer (layered) or block
  std::function<void()> checkCancel;          ///< throws to stop
  /// Called once the raw file has been read whole and closed, before the final file is
  /// committed: the raw file may go then, its pages freed while the commit waits for storage.
  std::function<void()> rawDone;
};

/// Runs the job; raises FileException / ArchiveException (files), MissingLabel, or whatever
/// checkCancel throws. The final file is complete when it returns.
void PostProcessGeneralFiles(const GeneralPostJob& job);

/// The results layout facts of the problem: layered, circuit present.
ResultsProblem ResultsProblemOf(const CProblemDoc& problem);
/// Whether the solver's raw layers carry their time: a transient problem with an output interval.
bool RawLayersTimed(const CProblemDoc& problem);
/// Finds the labels of the problem's data (data labels first, then library labels).
LabelFinder ProblemLabelFinder(CProblemDoc& problem);

/// Raises kMsgFieldsNotFinite (a kv::lib::MessageError) unless every value of the
/// final layer stays finite in the file's single precision.
void CheckFinalLayerStorable(const GeneralFinalLayer& layer);
void CheckFinalLayerStorable(const AcFinalLayer& layer);
void CheckFinalLayerStorable(const StressFinalLayer& layer);

/// The solve chain's step: 0 when the final results file is complete, -1 on failure (after a
/// failure the results file of the last complete solve stays as it was).
int PostProcessResults(CProblemDoc& problem, SolveDialog& dialog);

/// The frame of a results step: moves the raw results from their hand-over name
/// (StagedResultsPathOf) to a temporary name, runs work with that and the final path, removes
/// the raw file, and after a failure reports it (a stop stays silent). 0 on success, -1 on
/// failure.
int RunResultsStep(CProblemDoc& problem, SolveDialog& dialog,
                   const std::function<void(const std::string& rawPath, const std::string& finalPath)>& work);

/// The solve dialog's stop question: throws kv::lib::Exception::Cancelled after a confirmed stop
/// (or a stop by automation).
void CheckResultsCancel(CProblemDoc& problem, SolveDialog& dialog);

/// Registers PostProcessResults and EstimateRefinement in the solve chain's table.
void InstallGeneralResultsSteps();

}  // namespace kv::post
