#pragma once
// Batch solving at start: each problem named on the command line is opened quietly, solved
// once on the calling thread and closed again when it was opened only for the run. Nothing
// asks or waits; every failure is reported with the problem's path and the reason.

#include <functional>
#include <string>
#include <vector>

class CProblemDoc;

namespace kv::shell {

class BatchProgress;
class CKelvaneApp;

/// What became of one named problem (or of a pattern that matched nothing).
struct BatchOutcome {
  std::string path;
  bool solved = false;
  std::string reason;  ///< empty when solved
  unsigned seconds = 0;
};

/// An open problem document of that path, else a new one without a window (in the problem
/// template's list) with the file read into it; null with the reason when the path is empty,
/// the file does not exist or it cannot be read. openedHere tells whether the document is new.
CProblemDoc* OpenProblemQuietly(CKelvaneApp& application, const std::string& path, std::string* reason,
                                bool* openedHere);

/// Solves the files in order under the quiet flag (restored afterwards). Unmatched patterns are
/// failures, reported where they stood: before the file of their position (the number of
/// files listed before them; all first without positions). Each outcome goes to report as it
/// is known. progress (optional) is told of every file's solve. With endsProcess (the caller
/// ends the process after the run) what the last problem held is left to the exit rather than
/// freed.
std::vector<BatchOutcome> RunBatch(CKelvaneApp& application, const std::vector<std::string>& files,
                                   const std::vector<std::string>& unmatchedPatterns,
                                   const std::function<void(const BatchOutcome&)>& report = {},
                                   const std::vector<std::size_t>& unmatchedPositions = {},
                                   BatchProgress* progress = nullptr, bool endsProcess = false);

/// The line of one outcome: "solved <path>" or "<path>: <reason>".
std::string BatchOutcomeLine(const BatchOutcome& outcome);

}  // namespace kv::shell
