#include "platform/gui/gui_application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/modal_scope.h"
#include "platform/gui/esc_poll.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"

namespace kv::gui {

QString ConvertFilter(const std::string& filter) {
  QStringList parts = ToQString(filter).split('|');
  QStringList out;
  for (int k = 0; k + 1 < parts.size(); k += 2) {
    if (parts[k].isEmpty()) break;
    QString patterns = parts[k + 1];
    patterns.replace(';', ' ');
    QString text = parts[k];
    // The texts often carry their patterns already: "Text (*.ext)".
    if (!text.contains('(')) text += " (" + patterns + ")";
    else text = text.left(text.indexOf('(')).trimmed() + " (" + patterns + ")";
    out << text;
  }
  return out.join(";;");
}

namespace {

// The extension of a filter row: its first "*.ext" pattern, empty for "*" and the like.
QString FilterExtension(const QString& filter) {
  const int open = filter.lastIndexOf('('), close = filter.lastIndexOf(')');
  const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
  for (const QString& p : patterns.split(' ', Qt::SkipEmptyParts))
    if (p.startsWith(QLatin1String("*.")) && p.size() > 2 && p.indexOf(QLatin1Char('*'), 1) < 0) return p.mid(2);
  return {};
}

// A save dialog shows the row of the default extension first, and a name typed without an
// extension takes the extension of the row chosen (the default one for a row of none, such as
// "All files"): the file type follows the filter.
void FollowChosenFilter(QFileDialog& dialog, const QString& defaultExtension) {
  for (const QString& filter : dialog.nameFilters())
    if (!defaultExtension.isEmpty() && FilterExtension(filter).compare(defaultExtension, Qt::CaseInsensitive) == 0) {
      dialog.selectNameFilter(filter);
      break;
    }
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, defaultExtension](const QString& filter) {
    const QString extension = FilterExtension(filter);
    dialog.setDefaultSuffix(extension.isEmpty() ? defaultExtension : extension);
  });
}

}  // namespace

// --- parents of prompts and dialogs -------------------------------------------------------

namespace {
constexpr char kTransientProperty[] = "kvTransientWindow";

// The outermost transient window among the widget and its parents; null when none is.
QWidget* OutermostTransient(QWidget* widget) {
  QWidget* found = nullptr;
  for (QWidget* up = widget; up != nullptr; up = up->parentWidget())
    if (IsTransientWindow(up)) found = up;
  return found;
}
}  // namespace

void MarkTransientWindow(QWidget& window) { window.setProperty(kTransientProperty, true); }

bool IsTransientWindow(const QWidget* window) {
  return window != nullptr && window->property(kTransientProperty).toBool();
}

QWidget* StableParentWindow() {
  QWidget* w = QApplication::activeModalWidget();
  if (w == nullptr) w = QApplication::activeWindow();
  // A window that is transient, or inside one, gives way to the window that owns it.
  while (w != nullptr) {
    QWidget* transient = OutermostTransient(w);
    if (transient == nullptr) return w->window();
    w = transient->parentWidget();
  }
  MainFrameWindow* main = MainFrameWindow::Current();
  return main != nullptr && main->isVisible() && !IsTransientWindow(main) ? main : nullptr;
}

// --- idle ----------------------------------------------------------------------------------

IdleDriver::IdleDriver(kv::doc::Application& application, QObject* parent) : QObject(parent), application_(application) {
  if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleDriver::AboutToBlock);
  QCoreApplication::instance()->installEventFilter(this);
  application_.BeginIdlePeriod();
}

void IdleDriver::Wake() {
  periodOver_ = false;
  application_.BeginIdlePeriod();
}

bool IdleDriver::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      Wake();
      break;
    default:
      break;
  }
  return false;
}

void IdleDriver::AboutToBlock() {
  if (periodOver_ || stepQueued_) return;
  stepQueued_ = true;
  QTimer::singleShot(0, this, &IdleDriver::Step);
}

void IdleDriver::Step() {
  stepQueued_ = false;
  if (periodOver_) return;
  if (PollScope::Active()) return;  // no program code inside an Esc poll; the loop asks again
  if (application_.HasPostedCommands()) return;  // the commands run first; they wake us again
  if (!application_.IdleStep()) periodOver_ = true;
}

// --- accelerators --------------------------------------------------------------------------

AcceleratorTable AcceleratorTable::FromResource(unsigned id) {
  AcceleratorTable table;
  for (const kv::base::ResAccelerator& a : kv::base::FindResAccelerators(id))
    table.Add(QKeySequence::fromString(ToQString(a.keys), QKeySequence::PortableText), a.command);
  return table;
}

void AcceleratorTable::Add(const QKeySequence& keys, kv::doc::CommandId command) {
  if (keys.isEmpty()) return;
  keys_.emplace_back(keys, command);
}

void AcceleratorTable::Remove(kv::doc::CommandId first, kv::doc::CommandId last) {
  std::erase_if(keys_, [&](const auto& k) { return k.second >= first && k.second <= last; });
}

std::optional<kv::doc::CommandId> AcceleratorTable::Find(const QKeySequence& keys) const {
  for (const auto& [sequence, command] : keys_)
    if (sequence == keys) return command;
  return std::nullopt;
}

QString AcceleratorTable::KeyTextOf(kv::doc::CommandId command) const {
  for (const auto& [sequence, id] : keys_)
    if (id == command) return sequence.toString(QKeySequence::PortableText);
  return {};
}

AcceleratorFilter::AcceleratorFilter(Source source, QObject* parent) : QObject(parent), source_(std::move(source)) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool AcceleratorFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  if (kv::base::ModalScope::Active() || QApplication::activeModalWidget() != nullptr) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_unknown || key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift ||
      key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)
    return false;
  // A widget may keep some keys for itself (an in-place edit keeps Enter, Escape and Delete).
  const QVariant kept = watched->property(kKeepsKeysProperty);
  if (kept.isValid() && kept.value<QList<int>>().contains(key->key())) return false;
  const QKeySequence sequence(static_cast<int>(key->modifiers() & ~Qt::KeypadModifier) | key->key());
  if (!source_) return false;
  const std::vector<Target> targets = source_();
  if (targets.empty()) return false;
  if (auto command = addins_.Find(sequence)) {
    kv::doc::SendCommand(*targets.front().target, *command, 1);
    return true;
  }
  for (const Target& t : targets) {
    if (t.table == nullptr || t.target == nullptr) continue;
    if (auto command = t.table->Find(sequence)) {
      kv::doc::SendCommand(*t.target, *command, 1);
      return true;
    }
  }
  return false;
}

// --- timers --------------------------------------------------------------------------------

TimerTarget::~TimerTarget() {
  if (QCoreApplication::instance() != nullptr) TimerHost::Instance().KillAll(this);
}

TimerHost& TimerHost::Instance() {
  static TimerHost* host = new TimerHost();  // lives as long as the process
  return *host;
}

unsigned TimerHost::SetTimer(TimerTarget* window, unsigned id, int milliseconds) {
  QTimer*& timer = timers_[{window, id}];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, window, id] { Deliver(window, id); });
  }
  timer->start(std::max(0, milliseconds));
  return id;
}

void TimerHost::Deliver(TimerTarget* window, unsigned id) {
  if (timers_.count({window, id}) == 0) return;
  if (PollScope::Active()) {
    // Ticks inside an Esc poll collapse into one, delivered after the poll (if still set).
    if (held_.insert({window, id}).second)
      PollScope::Hold([host = QPointer<TimerHost>(this), window, id] {
        if (!host) return;
        host->held_.erase({window, id});
        host->Deliver(window, id);
      });
    return;
  }
  if (hook_) hook_();
  window->OnTimer(id);
}

bool TimerHost::KillTimer(TimerTarget* window, unsigned id) {
  auto it = timers_.find({window, id});
  if (it == timers_.end()) return false;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
  return true;
}

void TimerHost::KillAll(TimerTarget* window) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == window) {
      it->second->stop();
      it->second->deleteLater();
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TimerHost::IsRunning(TimerTarget* window, unsigned id) const { return timers_.count({window, id}) != 0; }

// --- prompts -------------------------------------------------------------------------------

QtPromptResponder::QtPromptResponder(QString title) : title_(std::move(title)) {}

int QtPromptResponder::Ask(const kv::base::Prompt& prompt) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return kv::base::DefaultAnswer(prompt);
  if (QThread::currentThread() == app->thread()) return AskOnGuiThread(prompt);
  // A worker's question: the GUI thread asks, the worker waits for the answer.
  int answer = kv::base::DefaultAnswer(prompt);
  QMetaObject::invokeMethod(app, [&] { answer = AskOnGuiThread(prompt); }, Qt::BlockingQueuedConnection);
  return answer;
}

int QtPromptResponder::AskOnGuiThread(const kv::base::Prompt& prompt) {
  using kv::base::Buttons;
  // Owned here, parented to a window that stays while it is shown; should that window go all
  // the same, the box goes with it and counts as closed without a button.
  QPointer<QMessageBox> owned = new QMessageBox(StableParentWindow());
  QMessageBox& box = *owned;
  box.setWindowTitle(prompt.title.empty() ? title_ : ToQString(prompt.title));
  box.setText(ToQString(prompt.text));
  switch (prompt.icon) {
    case kv::base::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case kv::base::Icon::Question: box.setIcon(QMessageBox::Question); break;
    case kv::base::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case kv::base::Icon::Error: box.setIcon(QMessageBox::Critical); break;
    default: break;
  }
  std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
  switch (prompt.buttons) {
    case Buttons::Ok: buttons = {{QMessageBox::Ok, kv::base::IDOK}}; break;
    case Buttons::OkCancel: buttons = {{QMessageBox::Ok, kv::base::IDOK}, {QMessageBox::Cancel, kv::base::IDCANCEL}}; break;
    case Buttons::YesNo: buttons = {{QMessageBox::Yes, kv::base::IDYES}, {QMessageBox::No, kv::base::IDNO}}; break;
    case Buttons::YesNoCancel:
      buttons = {{QMessageBox::Yes, kv::base::IDYES}, {QMessageBox::No, kv::base::IDNO}, {QMessageBox::Cancel, kv::base::IDCANCEL}};
      break;
    case Buttons::RetryCancel: buttons = {{QMessageBox::Retry, kv::base::IDRETRY}, {QMessageBox::Cancel, kv::base::IDCANCEL}}; break;
    case Buttons::AbortRetryIgnore:
      buttons = {{QMessageBox::Abort, kv::base::IDABORT}, {QMessageBox::Retry, kv::base::IDRETRY}, {QMessageBox::Ignore, kv::base::IDIGNORE}};
      break;
  }
  QMessageBox::StandardButtons set;
  for (auto& b : buttons) set |= b.first;
  box.setStandardButtons(set);
  const int def = kv::base::DefaultAnswer(prompt);
  for (auto& b : buttons)
    if (b.second == def) box.setDefaultButton(b.first);
  int result;
  {
    kv::base::ModalScope scope;
    result = box.exec();
  }
  if (!owned) result = QMessageBox::NoButton;
  delete owned.data();
  for (auto& b : buttons)
    if (b.first == result) return b.second;
  // Closed without a button (Esc): cancel where there is one, else the default.
  for (auto& b : buttons)
    if (b.second == kv::base::IDCANCEL) return kv::base::IDCANCEL;
  return def;
}

// --- apartment host ------------------------------------------------------------------------

QtApartmentHost::QtApartmentHost(QObject* parent)
    : QtApartmentHost(kv::com::InboxEventFd(), [] { kv::com::DispatchPending(); }, parent) {}

QtApartmentHost::QtApartmentHost(int inboxDescriptor, std::function<void()> dispatch, QObject* parent)
    : QObject(parent), descriptor_(inboxDescriptor), dispatch_(std::move(dispatch)) {
  if (descriptor_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QtApartmentHost::Readable);
  }
  recheck_.setSingleShot(true);
  connect(&recheck_, &QTimer::timeout, this, &QtApartmentHost::TryDispatch);
  QPointer<QtApartmentHost> self(this);
  listener_ = kv::base::ModalScope::AddEndListener([self] {
    if (self) QMetaObject::invokeMethod(self.data(), [self] { if (self) self->TryDispatch(); }, Qt::QueuedConnection);
  });
}

QtApartmentHost::~QtApartmentHost() { kv::base::ModalScope::RemoveEndListener(listener_); }

void QtApartmentHost::Readable() {
  // Take the counter now, so that the notifier stays armed without firing again and again: a
  // wake-up during a modal scope still ends a step of RunUntil. What arrived stays in the inbox
  // until the dispatch function takes it.
  std::uint64_t count = 0;
  [[maybe_unused]] const auto n = ::read(descriptor_, &count, sizeof count);
  pending_ = true;
  TryDispatch();
}

void QtApartmentHost::TryDispatch() {
  if (!pending_ || dispatching_) return;
  if (kv::base::ModalScope::Active()) {
    // The end of a scope tells us; a modal widget of Qt's own does not, so look again later.
    if (!kv::base::ModalScope::Raised() && !recheck_.isActive()) recheck_.start(kModalRecheckMs);
    return;
  }
  pending_ = false;
  // A call being served may run nested loops; what arrives meanwhile waits until it returned, as
  // it would inside a modal scope.
  dispatching_ = true;
  if (dispatch_) dispatch_();
  dispatching_ = false;
  if (pending_) QMetaObject::invokeMethod(this, &QtApartmentHost::TryDispatch, Qt::QueuedConnection);
}

bool QtApartmentHost::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const bool bounded = timeout != std::chrono::milliseconds::max();
  const Clock::time_point deadline = bounded ? Clock::now() + timeout : Clock::time_point::max();
  QEventLoop loop;
  QTimer wake;  // ends the wait of the last step at the deadline
  wake.setSingleShot(true);
  for (;;) {
    if (done()) return true;
    if (bounded) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wake.start(static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())));
    }
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// --- the application host ------------------------------------------------------------------

GuiApplication::GuiApplication(kv::doc::Application& application, QString programName)
    : application_(application) {
  idle_ = std::make_unique<IdleDriver>(application_);
  accelerators_ = std::make_unique<AcceleratorFilter>([this] {
    return acceleratorSource_ ? acceleratorSource_() : std::vector<AcceleratorFilter::Target>{};
  });
  TimerHost::Instance().SetDeliveryHook([this] { idle_->Wake(); });
  kv::base::ModalScope::SetExternalCheck([] {
    return QCoreApplication::instance() != nullptr && QApplication::activeModalWidget() != nullptr;
  });
  previousHost_ = kv::doc::SetCurrentHost(this);
  previousPrompts_ = kv::base::SetPromptService(std::make_shared<QtPromptResponder>(programName));
}

GuiApplication::~GuiApplication() {
  TimerHost::Instance().SetDeliveryHook({});
  kv::base::ModalScope::SetExternalCheck({});
  kv::doc::SetCurrentHost(previousHost_);
  kv::base::SetPromptService(previousPrompts_);
  while (waitDepth_ > 0) EndWaitCursor();
}

void GuiApplication::SetAcceleratorSource(AcceleratorFilter::Source source) { acceleratorSource_ = std::move(source); }

std::optional<std::filesystem::path> GuiApplication::PromptFileName(const kv::doc::FileDialogRequest& request) {
  // Owned here, parented to a window that stays while it is shown (see the prompts).
  QPointer<QFileDialog> owned = new QFileDialog(StableParentWindow(), ToQString(request.title));
  QFileDialog& dialog = *owned;
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open && (request.flags & kv::doc::kOfnFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.filter.empty()) dialog.setNameFilter(ConvertFilter(request.filter));
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(ToQString(request.defaultExtension));
  if (!request.open) FollowChosenFilter(dialog, ToQString(request.defaultExtension));
  if (!request.initialPath.empty()) dialog.selectFile(ToQString(request.initialPath.string()));
  if (!(request.flags & kv::doc::kOfnOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  int result;
  {
    kv::base::ModalScope scope;
    result = dialog.exec();
  }
  if (!owned) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  delete owned.data();
  if (result != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(FromQString(chosen.front()));
}

void GuiApplication::BeginWaitCursor() {
  ++waitDepth_;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void GuiApplication::EndWaitCursor() {
  if (waitDepth_ == 0) return;
  --waitDepth_;
  QGuiApplication::restoreOverrideCursor();
}

void GuiApplication::CommandPosted() {
  // Any thread: one queued run drains the queue in posting order.
  QMetaObject::invokeMethod(this, [this] { RunPostedCommands(); }, Qt::QueuedConnection);
}

void GuiApplication::RunPostedCommands() {
  if (PollScope::Active()) {
    // Posted commands wait for the end of an Esc poll.
    PollScope::Hold([self = QPointer<GuiApplication>(this)] {
      if (self) self->RunPostedCommands();
    });
    return;
  }
  runQueued_ = false;
  application_.RunPostedCommands();
  idle_->Wake();
}

int GuiApplication::RunEventLoop(kv::doc::Application&) {
  if (quitCode_) return *quitCode_;
  return QApplication::exec();
}

void GuiApplication::Quit(int exitCode) {
  quitCode_ = exitCode;
  // Only a running loop is told: Qt keeps an exit asked outside any loop and would end every
  // later loop of the thread at once (RunEventLoop answers the kept code instead).
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exitCode);
}

}  // namespace kv::gui
