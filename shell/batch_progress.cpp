/*
 * Turns the state of a running solve into short text lines and writes them while the solve works.
 * For a terminal, the constructor hooks the quiet-solve observer and starts a thread; the observer
 * hands over a dialog, and the thread redraws its line until the dialog closes. Begin and End
 * bracket one problem. The mutex guards what the threads share, and the methods ending in Locked
 * expect it held, or the thread already joined.
 */
#include "shell/batch_progress.h"

#include <algorithm>

namespace kv::shell {

const char* BatchPhaseName(int phase) {
  if (phase == 1) return "importing linked results";
  if (phase >= 2 && phase <= 7) return "solving";
  if (phase == 8) return "post-processing";
  return "starting";
}

std::string BatchProgressLine(const std::string& problem, const SolveDialog::Snapshot& snapshot, int phase) {
  const std::string status = snapshot.solverLayout && !snapshot.solverStatusLine.empty() ? snapshot.solverStatusLine
                                                                                          : snapshot.statusLine;
  std::string line = problem + ": " + BatchPhaseName(phase);
  if (!status.empty()) line += ": " + status;
  // The furthest of the three bars counts, cut at 100: bars of 0, 42 and 10 give " 42%".
  const int percent = std::max({snapshot.bars[0], snapshot.bars[1], snapshot.bars[2]});
  if (percent > 0) line += " " + std::to_string(std::min(percent, 100)) + "%";
  return line;
}

std::string BatchFinishedLine(const std::string& problem, bool solved, double seconds, std::size_t index,
                              std::size_t count) {
  // The name is joined on outside this buffer, so its length does not matter here. 3.26 seconds
  // for the second of five gives ": solved in 3.3 s (2 of 5)".
  char text[64];
  if (solved)
    std::snprintf(text, sizeof text, ": solved in %.1f s (%zu of %zu)", seconds, index, count);
  else
    std::snprintf(text, sizeof text, ": not solved (%zu of %zu)", index, count);
  return problem + text;
}

BatchProgress::BatchProgress(std::FILE* out, bool terminal, std::size_t count, std::chrono::milliseconds interval)
    : out_(out), terminal_(terminal), count_(count), interval_(interval) {
  // A log or a pipe gets only the finished lines, which need no watching.
  if (!terminal_) return;
  previous_ = SetQuietSolveObserver([this](std::shared_ptr<SolveDialog> dialog) {
    std::lock_guard lock(mutex_);
    dialog_ = std::move(dialog);
    wake_.notify_all();
  });
  thread_ = std::thread([this] { Run(); });
}

BatchProgress::~BatchProgress() {
  if (!terminal_) return;
  // The observer captures this object, so it is replaced first. Once the thread is joined, the
  // last line can be ended without the mutex.
  SetQuietSolveObserver(std::move(previous_));
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  thread_.join();
  EndLineLocked();
}

void BatchProgress::Begin(const std::string& problem) {
  std::lock_guard lock(mutex_);
  problem_ = problem;
  ++index_;
  started_ = std::chrono::steady_clock::now();
  // Lets go of the previous problem's dialog, which would otherwise be drawn under the new name.
  dialog_.reset();
}

void BatchProgress::End(bool solved) {
  std::lock_guard lock(mutex_);
  if (terminal_) {
    // The solve may have moved on since the last refresh, so its final state is drawn here, unless
    // Run has already dropped a closed dialog.
    if (dialog_) ShowLocked();
    EndLineLocked();
  } else {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::fprintf(out_, "%s\n", BatchFinishedLine(problem_, solved, seconds, index_, count_).c_str());
    std::fflush(out_);
  }
  dialog_.reset();
}

void BatchProgress::EndLineLocked() {
  if (shownLength_ > 0) {
    if (shownPhase_ == BatchPhaseName(9)) {
      // A solve that never reached a phase leaves no line behind.
      std::fprintf(out_, "\r%s\r", std::string(shownLength_, ' ').c_str());
    } else {
      std::fputc('\n', out_);
    }
    std::fflush(out_);
  }
  shownLength_ = 0;
  shownPhase_.clear();
}

void BatchProgress::ShowLocked() {
  const SolveDialog::Snapshot snapshot = dialog_->GetSnapshot();
  const int phase = dialog_->GetPhase();
  const std::string phaseName = BatchPhaseName(phase);
  // The line of a finished phase stays; "starting" is only overwritten.
  if (!shownPhase_.empty() && phaseName != shownPhase_ && shownPhase_ != BatchPhaseName(9)) EndLineLocked();
  std::string line = BatchProgressLine(problem_, snapshot, phase);
  const std::size_t length = line.size();
  // Blanks cover the tail of a longer line: 24 characters after 30 get 6 spaces. shownLength_
  // stays at 30, so a later wipe still covers everything.
  if (length < shownLength_) line += std::string(shownLength_ - length, ' ');
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  shownLength_ = std::max(shownLength_, length);
  shownPhase_ = phaseName;
}

void BatchProgress::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Waiting releases the mutex, which lets Begin, End and the observer in. A timeout and a
    // notification lead to the same checks.
    wake_.wait_for(lock, interval_);
    if (stop_ || !dialog_) continue;
    ShowLocked();
    // A closed dialog has shown its last state.
    if (dialog_->IsClosed()) dialog_.reset();
  }
}

}  // namespace kv::shell
