#pragma once
// Entry points of the postprocessors that the problem's Analyse command and solve control
// call: opening the results document of each postprocessor and the 3D results frame. The
// postprocessor libraries register them at start; an empty one is not available.

#include <functional>

class CProblemDoc;

namespace kv::doc {
class Document;
}

namespace kv::post {

/// Opens the problem's results with one postprocessor (visible, not in the recent files);
/// the results document, or null.
using ResultsOpener = std::function<kv::doc::Document*(CProblemDoc& problem)>;

struct ResultsOpeners {
  ResultsOpener openGeneral;   ///< kinds 0-3, 5, 7, 9
  ResultsOpener openHarmonic;  ///< OpenHarmonicResults, kinds 6 and 8
  ResultsOpener openStress;    ///< OpenStressResults, kind 4
  std::function<bool(CProblemDoc&)> activate3DResultsFrame;  ///< Activate3DResultsFrame: true when one was open
  std::function<void(CProblemDoc&)> close3DResultsFrame;     ///< Close3DResultsFrame
  std::function<void(CProblemDoc&)> open3DResultsFrame;      ///< Open3DResultsFrame: a new frame on the held solution
};

/// Replaces the registered openers; returns the previous set. Any thread.
ResultsOpeners SetResultsOpeners(ResultsOpeners openers);
ResultsOpeners GetResultsOpeners();

}  // namespace kv::post
