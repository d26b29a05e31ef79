/*
 * Stores reported progress under a mutex and, on the creating thread, turns it into view refreshes
 * and cancel exceptions. Step and SetFraction store their value and then call Refresh, while
 * SetText goes straight to the view. Reports from other threads end after the store.
 */
#include "core/progress/progress_model.h"

#include <cmath>

#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/clock.h"
#include "res/kelvane.h"

namespace kv::lib {
namespace {

// String resource of the elapsed-time line: a format with one integer, the seconds.
constexpr unsigned kElapsedTimeFormatId = kv::res::kelvane::IDS_ELAPSED_TIME;

ProgressClock OrMonotonic(ProgressClock clock) {
  if (clock) return clock;
  return [] { return kv::base::MonotonicMilliseconds(); };
}

}  // namespace

int BarPosition(double fraction) {
  // Written as a negation so that NaN also gives 0.
  if (!(fraction > 0)) return 0;
  if (fraction >= 1) return ProgressModel::kBarRange;
  return static_cast<int>(fraction * ProgressModel::kBarRange);
}

std::string ElapsedTimeText(std::uint64_t seconds) {
  const int value = seconds > INT32_MAX ? INT32_MAX : static_cast<int>(seconds);
  if (kv::base::FindResString(kElapsedTimeFormatId))
    return kv::base::FormatResString(kElapsedTimeFormatId, value);
  return kv::base::FormatLiteralText("Elapsed time: %d s", value);
}

// Members are initialised in declaration order, so clock_ is ready when start_ calls it.
ProgressModel::ProgressModel(ProgressClock clock)
    : clock_(OrMonotonic(std::move(clock))),
      creatingThread_(std::this_thread::get_id()),
      start_(clock_()) {}

void ProgressModel::SetStepCount(std::uint64_t total) {
  std::lock_guard lock(mutex_);
  stepsTotal_ = total;
  stepsDone_ = 0;
}

void ProgressModel::Step() {
  {
    std::lock_guard lock(mutex_);
    ++stepsDone_;
    // With a total of 4, the third step gives 0.75. A total of 0 gives infinity, which BarPosition
    // turns into a full bar.
    fraction_ = static_cast<double>(stepsDone_) / static_cast<double>(stepsTotal_);
  }
  // Called after the lock is released, because Refresh takes the same non-recursive mutex.
  Refresh();
}

void ProgressModel::SetFraction(double fraction) {
  {
    std::lock_guard lock(mutex_);
    fraction_ = fraction;
  }
  Refresh();
}

void ProgressModel::SetText(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  if (view_ && OnCreatingThread()) view_->ShowText(text);
}

void ProgressModel::RequestCancel() { cancelRequested_.store(true); }

void ProgressModel::SetView(ProgressView* view) { view_ = view; }

ProgressState ProgressModel::State() const {
  std::lock_guard lock(mutex_);
  ProgressState s;
  s.fraction = fraction_;
  s.stepsDone = stepsDone_;
  s.stepsTotal = stepsTotal_;
  s.text = text_;
  s.cancelRequested = cancelRequested_.load();
  return s;
}

std::uint64_t ProgressModel::ElapsedSeconds() const {
  const std::uint64_t now = clock_();
  // A clock reading before the start gives 0 instead of wrapping around.
  return now >= start_ ? (now - start_) / 1000 : 0;
}

void ProgressModel::Refresh() {
  if (!OnCreatingThread()) return;
  const std::uint64_t now = clock_();
  int bar = 0;
  {
    std::lock_guard lock(mutex_);
    // A report that comes too early also skips the cancel check below, so the request stays
    // pending.
    if (refreshedOnce_ && now < nextRefresh_) return;
    refreshedOnce_ = true;
    nextRefresh_ = now + kRefreshIntervalMs;
    bar = BarPosition(fraction_);
  }
  // The view is called without the lock, so events it delivers may read State or report again.
  if (view_) {
    view_->ShowProgress(bar, ElapsedTimeText(now >= start_ ? (now - start_) / 1000 : 0));
    view_->ProcessEvents();
  }
  // Checked after the event pump, so an Esc delivered there stops this very report. The exchange
  // clears the request, so it raises one exception only.
  if (cancelRequested_.exchange(false)) throw Exception::Cancelled();
}

}  // namespace kv::lib
