#pragma once
// The batch run's progress on standard error, so a long solve is never silent. On a terminal:
// a line per phase of each solve ("<problem>: <phase>[: <status>] <percent>%"), rewritten in
// place while the phase runs and kept when the next phase begins. Otherwise (a log, a pipe):
// one line per finished problem, without carriage returns.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "problem/solve/solve_dialog.h"

namespace kv::shell {

/// The name of a solve phase: "starting", "importing linked results", "solving",
/// "post-processing".
const char* BatchPhaseName(int phase);

/// "<problem>: <phase>[: <status>] <percent>%" (no percentage while every bar is 0).
std::string BatchProgressLine(const std::string& problem, const SolveDialog::Snapshot& snapshot, int phase);

/// "<problem>: solved in <seconds> s (<index> of <count>)", or "not solved" for a failure.
std::string BatchFinishedLine(const std::string& problem, bool solved, double seconds, std::size_t index,
                              std::size_t count);

class BatchProgress {
public:
  /// Watches the quiet solves of this process for count problems. terminal: the phase lines,
  /// refreshed every interval; otherwise the finished lines.
  BatchProgress(std::FILE* out, bool terminal, std::size_t count,
                std::chrono::milliseconds interval = std::chrono::milliseconds(200));
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  /// The problem whose solve comes next.
  void Begin(const std::string& problem);
  /// Its solve has ended: the terminal's last phase line is kept, or the finished line written.
  void End(bool solved);

private:
  void Run();
  /// Shows the dialog's state (mutex held): a new line when the phase changed.
  void ShowLocked();
  void EndLineLocked();

  std::FILE* out_;
  const bool terminal_;
  const std::size_t count_;
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string problem_;
  std::size_t index_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::shared_ptr<SolveDialog> dialog_;
  std::string shownPhase_;        ///< the phase of the line being rewritten; empty: none
  std::size_t shownLength_ = 0;
  bool stop_ = false;
  SolveDialogPresenter previous_;
  std::thread thread_;
};

}  // namespace kv::shell
