#pragma once
// The thread-safe progress model behind every progress window. Any thread may report; only the
// thread that created the model refreshes its view (at most every 100 ms), pumps the view's
// events and receives a pending cancel request, as kv::lib::Exception out of the refreshing
// Step or SetFraction call. Calls from other threads only store their values.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/progress/exception.h"
#include "core/progress/progressor.h"

namespace kv::lib {

/// Milliseconds of a monotonic clock (kv::base::MonotonicMilliseconds by default).
using ProgressClock = std::function<std::uint64_t()>;

/// The window side of a progress model; called on the model's creating thread only.
class ProgressView {
public:
  virtual ~ProgressView() = default;
  /// The status line changed.
  virtual void ShowText(const std::string& text) = 0;
  /// A refresh: bar position 0..ProgressModel::kBarRange and the elapsed-time line.
  virtual void ShowProgress(int barPosition, const std::string& elapsedText) = 0;
  /// Delivers waiting window events; Esc or the Cancel button call RequestCancel meanwhile.
  virtual void ProcessEvents() = 0;
};

/// A copy of the model's values.
struct ProgressState {
  double fraction = 0;          ///< 0 to 1 as last reported (not clamped)
  std::uint64_t stepsDone = 0;
  std::uint64_t stepsTotal = 1;
  std::string text;
  bool cancelRequested = false;
};

class ProgressModel : public Progressor {
public:
  /// Bar positions run from 0 to this value.
  static constexpr int kBarRange = 10000;
  /// Least time between two refreshes of the view.
  static constexpr std::uint64_t kRefreshIntervalMs = 100;

  /// The creating thread and the start time are taken now; an empty clock means the monotonic
  /// clock of the platform.
  explicit ProgressModel(ProgressClock clock = {});
  ProgressModel(const ProgressModel&) = delete;
  ProgressModel& operator=(const ProgressModel&) = delete;

  void SetStepCount(std::uint64_t total) override;
  void Step() override;
  void SetFraction(double fraction) override;
  void SetText(const std::string& text) override;

  /// Asks the operation to stop at its next refreshing report (any thread; the Cancel button
  /// and Esc call it). The request is consumed by the exception it raises.
  void RequestCancel();
  /// The view to refresh, not owned; null for none. Set on the creating thread.
  void SetView(ProgressView* view);

  ProgressState State() const;
  /// Whole seconds since the model was created.
  std::uint64_t ElapsedSeconds() const;
  /// True on the thread that created the model.
  bool OnCreatingThread() const { return std::this_thread::get_id() == creatingThread_; }

private:
  void Refresh();

  const ProgressClock clock_;
  const std::thread::id creatingThread_;
  const std::uint64_t start_;
  mutable std::mutex mutex_;
  double fraction_ = 0;
  std::uint64_t stepsDone_ = 0;
  std::uint64_t stepsTotal_ = 1;
  std::string text_;
  std::uint64_t nextRefresh_ = 0;
  bool refreshedOnce_ = false;
  std::atomic<bool> cancelRequested_{false};
  ProgressView* view_ = nullptr;
};

/// The bar position of a fraction: fraction × kBarRange truncated, limited to 0..kBarRange
/// (NaN gives 0).
int BarPosition(double fraction);

/// The elapsed-time line for whole seconds since the start.
std::string ElapsedTimeText(std::uint64_t seconds);

}  // namespace kv::lib
