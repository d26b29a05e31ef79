/*
 * Tracks modifier and Esc keys from application events, and lets a long loop on the GUI thread
 * pump events without user input reaching widgets. The key state calls the installed hook, which
 * opens a scope and runs the event loop briefly; the filter sees each event, feeds the key state,
 * then drops input while the scope is open. The scope depth, drop count and held work are shared
 * by the whole process and carry no lock.
 */
#include "platform/gui/esc_poll.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <vector>

#include "platform/base/services/key_state.h"
#include "platform/base/services/modal_scope.h"

namespace kv::gui {

namespace {
int pollDepth = 0;
int swallowed = 0;
QPointer<KeyStateFilter> installed;

bool IsUserInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::Wheel: case QEvent::TouchBegin: case QEvent::TouchUpdate:
    case QEvent::TouchEnd: case QEvent::ContextMenu: case QEvent::Shortcut:
      return true;
    default: return false;
  }
}
}  // namespace

PollScope::PollScope() { ++pollDepth; }
namespace {
std::vector<std::function<void()>>& HeldWork() {
  static std::vector<std::function<void()>> held;
  return held;
}
void PostToLoop(std::function<void()> work) {
  if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}
}  // namespace

PollScope::~PollScope() {
  // Nested scopes only count down: going from 2 to 1 releases nothing.
  if (--pollDepth > 0) return;
  std::vector<std::function<void()>> held;
  // Swapping empties the shared list before anything is posted.
  held.swap(HeldWork());
  for (auto& work : held) PostToLoop(std::move(work));
}

void PollScope::Hold(std::function<void()> work) {
  if (Active()) HeldWork().push_back(std::move(work));
  else PostToLoop(std::move(work));
}

int PollScope::Held() { return int(HeldWork().size()); }
bool PollScope::Active() { return pollDepth > 0; }

KeyStateFilter::KeyStateFilter(QObject* parent) : QObject(parent) {}

bool KeyStateFilter::eventFilter(QObject* watched, QEvent* event) {
  auto type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat releases are skipped, so a key held down does not read as up between repeats.
    bool down = type == QEvent::KeyPress;
    // Each event reaches the filter once per receiver it passes; autorepeat counts as down.
    if (!key->isAutoRepeat() || down) {
      switch (key->key()) {
        case Qt::Key_Escape: kv::base::KeyState::Feed(kv::base::Key::Escape, down); break;
        case Qt::Key_Shift: kv::base::KeyState::Feed(kv::base::Key::Shift, down); break;
        case Qt::Key_Control: kv::base::KeyState::Feed(kv::base::Key::Control, down); break;
        case Qt::Key_Alt: kv::base::KeyState::Feed(kv::base::Key::Alt, down); break;
        default: break;
      }
    }
  }
  // Must follow the feeding above, or an Esc pressed during a poll would be lost.
  if (PollScope::Active() && IsUserInput(type)) {
    ++swallowed;
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void KeyStateFilter::Install() {
  if (installed) return;
  installed = new KeyStateFilter(qApp);
  qApp->installEventFilter(installed);
  kv::base::KeyState::SetPollHook([] { Poll(); }, std::chrono::milliseconds(50));
}

void KeyStateFilter::Uninstall() {
  kv::base::KeyState::SetPollHook({}, std::chrono::milliseconds(50));
  // Deleting the filter also removes it from the application and clears the QPointer, so Install
  // can run again.
  delete installed.data();
}

void KeyStateFilter::Poll() {
  // Stops a handler run by the pump from starting a second pump.
  if (PollScope::Active() || !qApp) return;
  PollScope poll;
  kv::base::ModalScope modal;
  // User input is deliberately not excluded, since Esc has to reach the filter; 10 ms caps the
  // pumping.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int KeyStateFilter::Swallowed() { return swallowed; }

}  // namespace kv::gui
