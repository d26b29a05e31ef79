#pragma once
// The Qt realisation of the document core's application: the event loop, idle periods, posted
// commands, accelerators, timers, the wait cursor, file dialogs, prompts as message boxes,
// modal-scope tracking and the host of the automation apartment.

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/services/prompt.h"
#include "platform/com/remote/remote.h"
#include "platform/doc/application.h"
#include "platform/doc/host.h"

class QApplication;
class QWidget;

namespace kv::gui {

/// Converts a "Text|*.ext;*.ex2|…||" filter into Qt's "Text (*.ext *.ex2);;…".
QString ConvertFilter(const std::string& filter);

/// Marks a window that goes by itself while the program runs on (a progress window that deletes
/// itself when its work ends, the splash screen). Prompts and dialogs never take such a window
/// as their parent: a child goes with its parent, also while it is shown.
void MarkTransientWindow(QWidget& window);
bool IsTransientWindow(const QWidget* window);
/// The window that a prompt or a dialog opened now takes as its parent: the active modal
/// dialog, else the active window; a transient one gives way to the window it belongs to, and
/// at last to the main frame. Null when no window of the program fits.
QWidget* StableParentWindow();

/// Calls the application's OnIdle(0), OnIdle(1) … whenever the event loop is about to wait,
/// while it answers true; any input, timer of ours or posted command starts a new period.
class IdleDriver : public QObject {
public:
  explicit IdleDriver(kv::doc::Application& application, QObject* parent = nullptr);
  /// Something happened that starts a new idle period (input, a timer, a posted command).
  void Wake();
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void AboutToBlock();
  void Step();
  kv::doc::Application& application_;
  bool periodOver_ = false;
  bool stepQueued_ = false;
};

/// A key table: Qt key sequences to command numbers.
class AcceleratorTable {
public:
  AcceleratorTable() = default;
  /// The table of a resource id (empty when the resource has none).
  static AcceleratorTable FromResource(unsigned id);
  void Add(const QKeySequence& keys, kv::doc::CommandId command);
  void Remove(kv::doc::CommandId first, kv::doc::CommandId last);
  std::optional<kv::doc::CommandId> Find(const QKeySequence& keys) const;
  bool Empty() const { return keys_.empty(); }
  /// The text of the key of a command ("Ctrl+N"), empty when none.
  QString KeyTextOf(kv::doc::CommandId command) const;
  /// The commands the table's keys give, in table order.
  std::vector<kv::doc::CommandId> Commands() const {
    std::vector<kv::doc::CommandId> out;
    for (const auto& key : keys_) out.push_back(key.second);
    return out;
  }

private:
  std::vector<std::pair<QKeySequence, kv::doc::CommandId>> keys_;
};

/// Offers key presses to the accelerator tables before the focused widget: the add-in table,
/// then those the table source gives (the active frame's, the main frame's), in order.
/// The property (a QList<int> of Qt keys) by which a widget keeps keys from the accelerators.
inline constexpr const char* kKeepsKeysProperty = "kvKeepsKeys";

class AcceleratorFilter : public QObject {
public:
  struct Target {
    const AcceleratorTable* table;
    kv::doc::CommandTarget* target;  ///< receives the command (OnCommand, reason 1)
  };
  using Source = std::function<std::vector<Target>()>;
  explicit AcceleratorFilter(Source source, QObject* parent = nullptr);
  /// The add-ins' shortcuts, tried first; their commands go to the first target of the source.
  AcceleratorTable& AddinTable() { return addins_; }
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  Source source_;
  AcceleratorTable addins_;
};

/// Receives timers set with TimerHost; its timers die with it.
class TimerTarget {
public:
  virtual ~TimerTarget();
  virtual void OnTimer(unsigned id) = 0;
};

/// SetTimer/KillTimer per (window, id) over one QTimer each.
class TimerHost : public QObject {
public:
  static TimerHost& Instance();
  /// Starts or restarts the timer (window, id) with a period; returns id.
  unsigned SetTimer(TimerTarget* window, unsigned id, int milliseconds);
  /// False when no such timer runs.
  bool KillTimer(TimerTarget* window, unsigned id);
  void KillAll(TimerTarget* window);
  bool IsRunning(TimerTarget* window, unsigned id) const;
  /// Told before each delivery (the idle driver starts a new period).
  void SetDeliveryHook(std::function<void()> hook) { hook_ = std::move(hook); }

private:
  void Deliver(TimerTarget* window, unsigned id);
  std::map<std::pair<TimerTarget*, unsigned>, QTimer*> timers_;
  std::set<std::pair<TimerTarget*, unsigned>> held_;
  std::function<void()> hook_;
};

/// Message boxes for prompts: QMessageBox inside a modal scope on the GUI thread; a request from
/// a worker thread waits for the GUI thread's answer.
class QtPromptResponder : public kv::base::PromptService {
public:
  /// title: the program name shown as the box's caption.
  explicit QtPromptResponder(QString title);
  int Ask(const kv::base::Prompt& prompt) override;

private:
  int AskOnGuiThread(const kv::base::Prompt& prompt);
  QString title_;
};

/// Hosts an automation apartment on the event loop: when the inbox descriptor is readable and no
/// modal scope is raised (nor a modal widget of Qt's own shows), the dispatch function runs; what
/// waited is looked at again when the last modal scope ends (and, for Qt's own modal widgets,
/// every kModalRecheckMs until it closed). As the runtime's host of a GUI process it serves remote
/// calls on the GUI thread; its RunUntil is a nested event loop that keeps serving.
class QtApartmentHost : public QObject, public kv::com::ApartmentHost {
public:
  static constexpr int kModalRecheckMs = 50;
  /// The apartment of this process's remote layer: watches kv::com::InboxEventFd() and calls
  /// kv::com::DispatchPending(). Make it after kv::com::InitializeRemote and destroy it before
  /// kv::com::ShutdownRemote (which closes the descriptor).
  explicit QtApartmentHost(QObject* parent = nullptr);
  /// Any non-blocking eventfd as the inbox, and its dispatch function.
  QtApartmentHost(int inboxDescriptor, std::function<void()> dispatch, QObject* parent = nullptr);
  ~QtApartmentHost() override;
  /// Something arrived that has not been dispatched yet (it waits for a modal scope to end).
  bool Pending() const { return pending_; }
  /// Runs a nested event loop until done() is true (checked after every batch of events) or the
  /// timeout ran out (false). A wake-up of the apartment counts as an event.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds::max()) override;

private:
  void Readable();
  void TryDispatch();
  int descriptor_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> dispatch_;
  QTimer recheck_;
  bool pending_ = false;
  bool dispatching_ = false;
  int listener_ = 0;
};

/// The document core's host over QApplication, with the drivers above.
class GuiApplication : public QObject, public kv::doc::Host {
public:
  /// The QApplication must exist; the application object is not owned.
  explicit GuiApplication(kv::doc::Application& application, QString programName = QStringLiteral("Kelvane"));
  ~GuiApplication() override;

  kv::doc::Application& Application() { return application_; }
  IdleDriver& Idle() { return *idle_; }
  AcceleratorFilter& Accelerators() { return *accelerators_; }
  /// Where accelerators look for tables (set by the main frame).
  void SetAcceleratorSource(AcceleratorFilter::Source source);
  int WaitCursorDepth() const { return waitDepth_; }

  std::optional<std::filesystem::path> PromptFileName(const kv::doc::FileDialogRequest& request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void CommandPosted() override;
  int RunEventLoop(kv::doc::Application& application) override;
  void Quit(int exitCode) override;

private:
  void RunPostedCommands();
  kv::doc::Application& application_;
  std::unique_ptr<IdleDriver> idle_;
  std::unique_ptr<AcceleratorFilter> accelerators_;
  AcceleratorFilter::Source acceleratorSource_;
  kv::doc::Host* previousHost_;
  std::shared_ptr<kv::base::PromptService> previousPrompts_;
  int waitDepth_ = 0;
  bool runQueued_ = false;
  std::optional<int> quitCode_;
};

}  // namespace kv::gui
