#pragma once
// The batch run's progress on a terminal: one line on standard error with the problem, the
// phase of its solve and the percentage, rewritten while the solve runs. Only when standard
// error is a terminal; a log or a pipe gets none of it.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "problem/solve/solve_dialog.h"

namespace kv::shell {

/// "<problem>: <phase or status> <percent>%" (no percentage while every bar is 0).
std::string BatchProgressLine(const std::string& problem, const SolveDialog::Snapshot& snapshot, int phase);

class TerminalProgress {
public:
  /// Watches the quiet solves of this process and writes their line to out every 200 ms.
  explicit TerminalProgress(std::FILE* out);
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  /// The problem whose solve comes next.
  void Begin(const std::string& problem);
  /// Its solve has ended: the line is cleared.
  void End();

private:
  void Run();
  void ClearLine();

  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string problem_;
  std::shared_ptr<SolveDialog> dialog_;
  std::size_t shownLength_ = 0;
  bool stop_ = false;
  SolveDialogPresenter previous_;
  std::thread thread_;
};

}  // namespace kv::shell
