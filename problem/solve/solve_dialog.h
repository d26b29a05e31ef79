#pragma once
// SolveDialog: the thread-safe progress model of one solve. The solve steps (worker thread or
// inline) write phase, counters, texts and bars; automation reads them and requests a stop;
// the Qt view (problem/gui) polls a snapshot on the GUI thread. The elapsed time and the status
// line of the simple layout are refreshed at most every 250 ms on a monotonic clock, while the
// status text that automation reads is always the latest.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/res/format.h"

class SolveDialog {
public:
  /// Milliseconds of a monotonic clock; empty: the platform's monotonic clock.
  using Clock = std::function<std::uint64_t()>;

  /// Controls of the two layouts: status lines and bars.
  enum Control : int {
    kStatusLine = 1005,       ///< status of the simple layout
    kSolverStatusLine = 1092, ///< first status line of the solver layout
    kSolverDetailLine = 1006, ///< second status line of the solver layout
    kElapsedLine = 1036,
  };
  enum Bar : int { kSimpleBar = 1003, kSolverBar = 1093, kStepBar = 1004 };

  /// Least time between two refreshes of the elapsed time and the simple status line.
  static constexpr std::uint64_t kRefreshIntervalMs = 250;

  explicit SolveDialog(Clock clock = {});
  SolveDialog(const SolveDialog&) = delete;
  SolveDialog& operator=(const SolveDialog&) = delete;

  /// The window caption (set once by the worker).
  void SetCaption(std::string caption);
  std::string GetCaption() const;

  /// Reads and clears the stop request: 1 when a stop was requested since the last call.
  int CheckCancel();
  /// A stop requested by automation: the solve stops without asking the user.
  bool IsStopRequested() const;
  /// Automation's stop: a stop request and the forced-stop flag.
  void RequestStop();
  /// The Cancel button: a stop request only; the window stays open.
  void RequestCancel();
  /// Whether Cancel was pressed at any time during the solve (the request itself is cleared
  /// when the solve reads it).
  bool WasCancelPressed() const;
  /// True while no stop request is pending.
  bool IsRunning() const;

  /// The throttled refresh of the elapsed time; true when it refreshed.
  bool RefreshElapsedTime();
  /// Brings the elapsed time up to the clock without using the refresh slot of the status
  /// line (the view calls it while it polls, so the time goes on while a step is busy).
  void FollowClock();
  /// The next status is shown at once.
  void ResetTimer();

  void SetIterationEstimate(int value);
  void SetIteration(int value);
  void SetStepIndex(int value);
  /// Phase of the solve: 9 not started, 1 linked input, 2..7 solver, 8 post-processing.
  void SetPhase(int value);
  int GetElapsedSeconds() const;
  int GetIterationEstimate() const;
  int GetIteration() const;
  int GetStepIndex() const;
  int GetPhase() const;
  /// The latest status text (what automation reads).
  std::string GetStatusText() const;

  /// Sets a bar to min(percent, 100) after a throttled refresh of the elapsed time.
  void SetProgress(int percent, Bar bar);
  /// Status of the simple layout from a message of the resource tables with its arguments.
  template <typename... T>
  void SetStatus(unsigned messageId, const T&... args) {
    SetStatusText(FormatMessage(messageId, kv::base::FormatArgs{kv::base::FormatArg(args)...}));
  }
  /// The same for a given control.
  template <typename... T>
  void SetControlStatus(int controlId, unsigned messageId, const T&... args) {
    SetControlText(controlId, FormatMessage(messageId, kv::base::FormatArgs{kv::base::FormatArg(args)...}));
  }
  /// A ready status text for the simple layout: shown when the throttle lets it, always kept.
  void SetStatusText(const std::string& text);
  /// A ready text for a control: 1005 throttled, 1092 and 1006 written every time.
  void SetControlText(int controlId, const std::string& text);

  void ShowSolverLayout();
  void ShowSimpleLayout();

  /// Whether the window is (asked to be) visible.
  bool IsWindowShown() const;
  /// Shows or hides the window; never waits for the GUI thread.
  void Show(bool show);

  /// The values the view shows, copied under the lock.
  struct Snapshot {
    std::string caption;
    std::string statusLine;       ///< control 1005 as shown
    std::string solverStatusLine; ///< control 1092
    std::string solverDetailLine; ///< control 1006
    std::string elapsedLine;      ///< control 1036 (message 3060)
    int bars[3] = {0, 0, 0};      ///< 1003, 1093, 1004 in per cent
    bool solverLayout = false;
    bool visible = true;
    bool closed = false;          ///< the solve has ended; the view closes
    std::uint64_t revision = 0;   ///< grows with every change
  };
  Snapshot GetSnapshot() const;

  /// The owner ends the dialog: the view closes and stop requests no longer count.
  void Close();
  bool IsClosed() const;

private:
  static std::string FormatMessage(unsigned messageId, const kv::base::FormatArgs& args);
  bool RefreshLocked(std::uint64_t now);
  std::uint64_t Now() const;

  Clock clock_;
  mutable std::recursive_mutex mutex_;
  std::uint64_t start_ = 0;
  bool refreshed_ = false;          ///< false: the next refresh happens at once
  std::uint64_t lastRefresh_ = 0;
  int elapsedSeconds_ = 0;
  int iterationEstimate_ = 0;
  int iteration_ = 0;
  int stepIndex_ = 0;
  int phase_ = 9;
  int stopRequest_ = 0;
  bool forcedStop_ = false;
  bool cancelPressed_ = false;
  bool solverLayout_ = false;
  bool visible_ = true;
  bool closed_ = false;
  std::string caption_;
  std::string statusText_;          ///< the latest status (automation)
  std::string shownText_;           ///< the status as last shown
  std::string statusLine_;
  std::string solverStatusLine_;
  std::string solverDetailLine_;
  std::string elapsedLine_;
  int bars_[3] = {0, 0, 0};
  std::uint64_t revision_ = 0;
};

/// Receives each new dialog of a solve that may show one (not under the quiet flag, batch or
/// automation); the GUI installs it and opens a view on its own thread. Called on the solve
/// thread; must not block.
using SolveDialogPresenter = std::function<void(std::shared_ptr<SolveDialog>)>;
/// Installs the presenter (empty: none); returns the previous one. Any thread.
SolveDialogPresenter SetSolveDialogPresenter(SolveDialogPresenter presenter);
/// Hands a dialog to the presenter when one is installed.
void PresentSolveDialog(const std::shared_ptr<SolveDialog>& dialog);
/// Receives each dialog of a solve that shows none (quiet flag, silent problem): a reader that
/// opens no window, such as the batch program's progress line on a terminal. Called on the
/// solve thread; must not block.
SolveDialogPresenter SetQuietSolveObserver(SolveDialogPresenter observer);
/// Hands the dialog of a quiet solve to the observer when one is installed.
void ObserveQuietSolve(const std::shared_ptr<SolveDialog>& dialog);

/// Tells the user of a solve's failure: a message box with the text and the status bar's
/// status text (the GUI installs it; the log has the text already). Called on any thread;
/// must not wait: a failure reported on a solve thread is shown later on the GUI thread.
using SolveFailurePresenter = std::function<void(const std::string& text, const std::string& status)>;
/// Installs the presenter (empty: none); returns the previous one. Any thread.
SolveFailurePresenter SetSolveFailurePresenter(SolveFailurePresenter presenter);
/// Hands a failure to the presenter; false when none is installed.
bool PresentSolveFailure(const std::string& text, const std::string& status);
