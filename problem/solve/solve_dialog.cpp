#include "problem/solve/solve_dialog.h"

#include <algorithm>

#include "common/resource_texts.h"
#include "platform/base/services/clock.h"
#include "problem/problem_texts.h"

SolveDialog::SolveDialog(Clock clock) : clock_(std::move(clock)) { start_ = Now(); }

std::uint64_t SolveDialog::Now() const { return clock_ ? clock_() : kv::base::MonotonicMilliseconds(); }

std::string SolveDialog::FormatMessage(unsigned messageId, const kv::base::FormatArgs& args) {
  kv::common::LoadResString(messageId);  // registers the program's tables on first use
  return kv::base::FormatResStringArgs(messageId, args);
}

void SolveDialog::SetCaption(std::string caption) {
  std::lock_guard lock(mutex_);
  caption_ = std::move(caption);
  ++revision_;
}

std::string SolveDialog::GetCaption() const {
  std::lock_guard lock(mutex_);
  return caption_;
}

int SolveDialog::CheckCancel() {
  std::lock_guard lock(mutex_);
  const int request = stopRequest_;
  stopRequest_ = 0;
  return request;
}

bool SolveDialog::IsStopRequested() const {
  std::lock_guard lock(mutex_);
  return forcedStop_;
}

void SolveDialog::RequestStop() {
  std::lock_guard lock(mutex_);
  stopRequest_ = 1;
  forcedStop_ = true;
}

void SolveDialog::RequestCancel() {
  std::lock_guard lock(mutex_);
  stopRequest_ = 1;
  cancelPressed_ = true;
}

bool SolveDialog::WasCancelPressed() const {
  std::lock_guard lock(mutex_);
  return cancelPressed_;
}

bool SolveDialog::IsRunning() const {
  std::lock_guard lock(mutex_);
  return stopRequest_ == 0 && !closed_;
}

bool SolveDialog::RefreshLocked(std::uint64_t now) {
  if (refreshed_ && now - lastRefresh_ <= kRefreshIntervalMs) return false;
  refreshed_ = true;
  lastRefresh_ = now;
  elapsedSeconds_ = static_cast<int>((now - start_) / 1000);
  elapsedLine_ = FormatMessage(kMsgElapsedTime, kv::base::FormatArgs{kv::base::FormatArg(elapsedSeconds_)});
  ++revision_;
  return true;
}

bool SolveDialog::RefreshElapsedTime() {
  const std::uint64_t now = Now();
  std::lock_guard lock(mutex_);
  return RefreshLocked(now);
}

void SolveDialog::FollowClock() {
  const std::uint64_t now = Now();
  std::lock_guard lock(mutex_);
  const int seconds = static_cast<int>((now - start_) / 1000);
  if (closed_ || (!elapsedLine_.empty() && seconds == elapsedSeconds_)) return;
  elapsedSeconds_ = seconds;
  elapsedLine_ = FormatMessage(kMsgElapsedTime, kv::base::FormatArgs{kv::base::FormatArg(elapsedSeconds_)});
  ++revision_;
}

void SolveDialog::ResetTimer() {
  std::lock_guard lock(mutex_);
  refreshed_ = false;
}

void SolveDialog::SetIterationEstimate(int value) {
  std::lock_guard lock(mutex_);
  iterationEstimate_ = value;
}

void SolveDialog::SetIteration(int value) {
  std::lock_guard lock(mutex_);
  iteration_ = value;
}

void SolveDialog::SetStepIndex(int value) {
  std::lock_guard lock(mutex_);
  stepIndex_ = value;
}

void SolveDialog::SetPhase(int value) {
  std::lock_guard lock(mutex_);
  phase_ = value;
}

int SolveDialog::GetElapsedSeconds() const {
  std::lock_guard lock(mutex_);
  return elapsedSeconds_;
}

int SolveDialog::GetIterationEstimate() const {
  std::lock_guard lock(mutex_);
  return iterationEstimate_;
}

int SolveDialog::GetIteration() const {
  std::lock_guard lock(mutex_);
  return iteration_;
}

int SolveDialog::GetStepIndex() const {
  std::lock_guard lock(mutex_);
  return stepIndex_;
}

int SolveDialog::GetPhase() const {
  std::lock_guard lock(mutex_);
  return phase_;
}

std::string SolveDialog::GetStatusText() const {
  std::lock_guard lock(mutex_);
  return statusText_;
}

void SolveDialog::SetProgress(int percent, Bar bar) {
  const std::uint64_t now = Now();
  std::lock_guard lock(mutex_);
  RefreshLocked(now);
  const int index = bar == kSimpleBar ? 0 : bar == kSolverBar ? 1 : 2;
  bars_[index] = std::min(percent, 100);
  ++revision_;
}

void SolveDialog::SetStatusText(const std::string& text) {
  const std::uint64_t now = Now();
  std::lock_guard lock(mutex_);
  if (RefreshLocked(now)) {
    statusLine_ = text;
    shownText_ = text;
  }
  statusText_ = text;
}

void SolveDialog::SetControlText(int controlId, const std::string& text) {
  const std::uint64_t now = Now();
  std::lock_guard lock(mutex_);
  switch (controlId) {
    case kStatusLine:
      if (!RefreshLocked(now)) return;
      statusLine_ = text;
      shownText_ = text;
      statusText_ = text;
      break;
    case kSolverStatusLine:
      solverStatusLine_ = text;
      shownText_ = text;
      statusText_ = text;
      break;
    case kSolverDetailLine:
      solverDetailLine_ = text;
      statusText_ = shownText_ + "; " + text;
      break;
    default: return;
  }
  ++revision_;
}

void SolveDialog::ShowSolverLayout() {
  std::lock_guard lock(mutex_);
  solverLayout_ = true;
  ++revision_;
}

void SolveDialog::ShowSimpleLayout() {
  std::lock_guard lock(mutex_);
  solverLayout_ = false;
  ++revision_;
}

bool SolveDialog::IsWindowShown() const {
  std::lock_guard lock(mutex_);
  return visible_ && !closed_;
}

void SolveDialog::Show(bool show) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  visible_ = show;
  ++revision_;
}

SolveDialog::Snapshot SolveDialog::GetSnapshot() const {
  std::lock_guard lock(mutex_);
  Snapshot s;
  s.caption = caption_;
  s.statusLine = statusLine_;
  s.solverStatusLine = solverStatusLine_;
  s.solverDetailLine = solverDetailLine_;
  s.elapsedLine = elapsedLine_;
  std::copy(std::begin(bars_), std::end(bars_), s.bars);
  s.solverLayout = solverLayout_;
  s.visible = visible_;
  s.closed = closed_;
  s.revision = revision_;
  return s;
}

void SolveDialog::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  ++revision_;
}

bool SolveDialog::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

namespace {
std::mutex g_presenterMutex;
SolveDialogPresenter g_presenter;
}  // namespace

SolveDialogPresenter SetSolveDialogPresenter(SolveDialogPresenter presenter) {
  std::lock_guard lock(g_presenterMutex);
  std::swap(g_presenter, presenter);
  return presenter;
}

void PresentSolveDialog(const std::shared_ptr<SolveDialog>& dialog) {
  SolveDialogPresenter presenter;
  {
    std::lock_guard lock(g_presenterMutex);
    presenter = g_presenter;
  }
  if (presenter) presenter(dialog);
}

namespace {
std::mutex g_quietObserverMutex;
SolveDialogPresenter g_quietObserver;
}  // namespace

SolveDialogPresenter SetQuietSolveObserver(SolveDialogPresenter observer) {
  std::lock_guard lock(g_quietObserverMutex);
  std::swap(g_quietObserver, observer);
  return observer;
}

void ObserveQuietSolve(const std::shared_ptr<SolveDialog>& dialog) {
  SolveDialogPresenter observer;
  {
    std::lock_guard lock(g_quietObserverMutex);
    observer = g_quietObserver;
  }
  if (observer) observer(dialog);
}

namespace {
std::mutex g_failurePresenterMutex;
SolveFailurePresenter g_failurePresenter;
}  // namespace

SolveFailurePresenter SetSolveFailurePresenter(SolveFailurePresenter presenter) {
  std::lock_guard lock(g_failurePresenterMutex);
  std::swap(g_failurePresenter, presenter);
  return presenter;
}

bool PresentSolveFailure(const std::string& text, const std::string& status) {
  SolveFailurePresenter presenter;
  {
    std::lock_guard lock(g_failurePresenterMutex);
    presenter = g_failurePresenter;
  }
  if (!presenter) return false;
  presenter(text, status);
  return true;
}
