#include "shell/batch_progress.h"

#include <algorithm>
#include <chrono>

namespace kv::shell {
namespace {

const char* PhaseName(int phase) {
  if (phase == 1) return "importing linked results";
  if (phase >= 2 && phase <= 7) return "solving";
  if (phase == 8) return "post-processing";
  return "starting";
}

}  // namespace

std::string BatchProgressLine(const std::string& problem, const SolveDialog::Snapshot& snapshot, int phase) {
  std::string what = snapshot.solverLayout && !snapshot.solverStatusLine.empty() ? snapshot.solverStatusLine
                                                                                  : snapshot.statusLine;
  if (what.empty()) what = PhaseName(phase);
  std::string line = problem + ": " + what;
  const int percent = std::max({snapshot.bars[0], snapshot.bars[1], snapshot.bars[2]});
  if (percent > 0) line += " " + std::to_string(std::min(percent, 100)) + "%";
  return line;
}

TerminalProgress::TerminalProgress(std::FILE* out) : out_(out) {
  previous_ = SetQuietSolveObserver([this](std::shared_ptr<SolveDialog> dialog) {
    std::lock_guard lock(mutex_);
    dialog_ = std::move(dialog);
    wake_.notify_all();
  });
  thread_ = std::thread([this] { Run(); });
}

TerminalProgress::~TerminalProgress() {
  SetQuietSolveObserver(std::move(previous_));
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  thread_.join();
  ClearLine();
}

void TerminalProgress::Begin(const std::string& problem) {
  std::lock_guard lock(mutex_);
  problem_ = problem;
  dialog_.reset();
}

void TerminalProgress::End() {
  std::lock_guard lock(mutex_);
  dialog_.reset();
  ClearLine();
}

void TerminalProgress::ClearLine() {
  if (shownLength_ == 0) return;
  std::fprintf(out_, "\r%s\r", std::string(shownLength_, ' ').c_str());
  std::fflush(out_);
  shownLength_ = 0;
}

void TerminalProgress::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, std::chrono::milliseconds(200));
    if (stop_ || !dialog_) continue;
    if (dialog_->IsClosed()) {
      dialog_.reset();
      ClearLine();
      continue;
    }
    std::string line = BatchProgressLine(problem_, dialog_->GetSnapshot(), dialog_->GetPhase());
    const std::size_t length = line.size();
    if (length < shownLength_) line += std::string(shownLength_ - length, ' ');
    std::fprintf(out_, "\r%s", line.c_str());
    std::fflush(out_);
    shownLength_ = std::max(shownLength_, length);
  }
}

}  // namespace kv::shell
