#pragma once
// The desktop driven as a user drives it, on a real display (Xvfb): the program's own session,
// its menus, tool bars, dialogs and panes reached only through synthetic mouse and key events.
// Every step is logged; a failing test leaves its log and a picture of every window on the
// screen in the build folder, so a failing run says where the workflow broke.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVTKOpenGLNativeWidget.h>
#include <functional>
#include <memory>
#include <string>

#include "app/desktop/tests/desktop_fixture.h"
#include "platform/doc/application.h"
#include "platform/doc/strings.h"
#include "platform/gui/frames.h"

namespace kv::desktop::testing {

/// Key press and release on a widget.
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

/// Replaces an edit's text as a user does: select all, delete, type each character.
inline void Type(QWidget* w, const QString& text) {
  // The focus reaches the edit only in the active window (a window system's click activates
  // it; sent events do not): edits that take their value when the focus leaves need both.
  if (!w->window()->isActiveWindow()) QApplication::setActiveWindow(w->window());
  w->setFocus();
  Key(w, Qt::Key_A, Qt::ControlModifier);
  Key(w, Qt::Key_Backspace);
  for (QChar c : text) Key(w, 0, Qt::NoModifier, QString(c));
}

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A press activates the window and gives the focus as the window system's click does (sent
  // events do neither).
  if (type == QEvent::MouseButtonPress && !w->window()->isActiveWindow()) QApplication::setActiveWindow(w->window());
  if (type == QEvent::MouseButtonPress)
    for (QWidget* f = w; f != nullptr && !f->isWindow(); f = f->parentWidget())
      if (f->focusPolicy() & Qt::ClickFocus) {
        f->setFocus(Qt::MouseFocusReason);
        break;
      }
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, modifiers);
  QApplication::sendEvent(w, &e);
}

/// A left click in the middle of a widget (or at a point of it).
inline void Click(QWidget* w, std::optional<QPoint> at = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPoint p = at.value_or(w->rect().center());
  Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, modifiers);
  Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
  Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
}

inline void DoubleClick(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  Mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

/// Press at a, move there in steps, release at b.
inline void Drag(QWidget* w, QPoint a, QPoint b, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(w, QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
  Mouse(w, QEvent::MouseButtonPress, a, button, button);
  for (int k = 1; k <= 8; ++k) Mouse(w, QEvent::MouseMove, a + (b - a) * k / 8, Qt::NoButton, button);
  Mouse(w, QEvent::MouseButtonRelease, b, button, Qt::NoButton);
}

/// Picks a combo entry by the keyboard (Home, then Down), which sends its selection change.
inline void Choose(QComboBox* combo, int index) {
  combo->setFocus();
  Key(combo, Qt::Key_Home);
  for (int k = 0; k < index; ++k) Key(combo, Qt::Key_Down);
}

/// Runs `act` on the next visible modal window of type W (the code that opened it waits in its
/// loop meanwhile); gives up after about four seconds.
template <class W>
void WhenModal(std::function<void(W&)> act, int tries = 200) {
  auto attempt = std::make_shared<std::function<void(int)>>();
  *attempt = [act, attempt](int left) {
    if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget()); w != nullptr && w->isVisible()) {
      if (!w->isActiveWindow()) QApplication::setActiveWindow(w);
      act(*w);
      return;
    }
    if (left > 0) QTimer::singleShot(20, [attempt, left] { (*attempt)(left - 1); });
  };
  QTimer::singleShot(20, [attempt, tries] { (*attempt)(tries); });
}

/// Opens a widget's context menu from the keyboard and picks the entry with that mnemonic;
/// answers whether it was picked. A menu that closes before the pick (another client of the
/// display took the activation while it was open) is opened again, twice at the most.
inline bool PickFromContextMenu(QWidget* w, QChar mnemonic) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool picked = false;
    // Owned here, so a pick meant for a menu that has closed never reaches the next one.
    QTimer pick;
    pick.setSingleShot(true);
    QObject::connect(&pick, &QTimer::timeout, [mnemonic, &picked] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        picked = true;
        Key(popup, QKeySequence(QString(mnemonic))[0], Qt::NoModifier, QString(mnemonic).toLower());
      }
    });
    pick.start(30);
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
    if (!picked) Pump(50);  // a menu that does not wait in a loop of its own is picked here
    if (picked) return true;
  }
  return false;
}

/// Clicks a tool bar's button of a command.
inline bool ClickToolButton(QToolBar& bar, QAction* action) {
  QWidget* button = action != nullptr ? bar.widgetForAction(action) : nullptr;
  if (button == nullptr) return false;
  Click(button);
  return true;
}

/// Deletes the widgets whose deletion waits for the main loop (the test drives the program from
/// below its loop, where they would pile up and stay painted).
inline void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

/// Counts the queued calls the main loop delivers while it lives: the program posts the work
/// that follows an input (a pane filled again after an edit, a posted command) as queued calls.
class QueuedCalls : public QObject {
public:
  QueuedCalls() { QCoreApplication::instance()->installEventFilter(this); }
  ~QueuedCalls() override { QCoreApplication::instance()->removeEventFilter(this); }
  int Count() const { return count_; }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count_;
    return false;
  }

private:
  int count_ = 0;
};

/// Runs the event loop until the work that follows the last input is done: a stretch of the
/// loop without a queued call and with no command waiting (or the time is out). A loaded
/// machine may take longer than any fixed pause; the next input must not meet a pane that is
/// still to be filled again.
inline bool Settle(int milliseconds = 10000) {
  QueuedCalls calls;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const int before = calls.Count();
    Pump(20);
    Flush();
    const kv::doc::Application* app = kv::doc::Application::Current();
    if (calls.Count() == before && (app == nullptr || !app->HasPostedCommands())) return true;
    if (clock.elapsed() > milliseconds) return false;
  }
}

/// Runs the condition through the event loop until it holds (or the time is out).
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > milliseconds) return false;
    Pump(20);
    Flush();
  }
  return true;
}

/// The desktop on the display (Xvfb): the application is made there before the fixture would
/// make an offscreen one, as the model and results windows need OpenGL.
class DisplayDesktopTest : public DesktopTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    if (QCoreApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "xcb");
      QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
      static int argc = 1;
      static char name[] = "kv-desktop-display-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "the desktop's windows need a display";
    DesktopTest::SetUp();
  }

  /// Starts the desktop with the files (none: a plain start, no last problem) and shows its
  /// main window of that size at the screen's corner.
  void StartDesktop(std::vector<std::string> files = {}, QSize size = {1200, 860}) {
    app->Settings().openLastProblem = false;
    ASSERT_EQ(Start(std::move(files)), StartResult::Running);
    Main().setGeometry(QRect(QPoint(0, 0), size));
    Main().show();
    Main().raise();
    QApplication::setActiveWindow(&Main());
    Pump(50);
  }
};

/// The desktop on the display, with the log of the workflow's steps.
class WorkflowTest : public DisplayDesktopTest {
protected:
  void SetUp() override {
    DisplayDesktopTest::SetUp();
    clock_.start();
  }
  void TearDown() override {
    // A workflow run in a process of its own left its evidence there.
    if (HasFailure() && !ranInAProcessOfItsOwn_) SaveEvidence();
    DisplayDesktopTest::TearDown();
  }

  /// Notes the step the workflow is at; failures after it are reported under it.
  void Step(const std::string& what) {
    log_ << QString("%1 ms  %2").arg(clock_.elapsed(), 7).arg(QString::fromStdString(what));
    step_ = what;
  }
  std::string Where() const { return "at step: " + step_; }

  /// Runs a command from the main window's menu bar as a click on its item does.
  bool RunMenuCommand(kv::doc::CommandId id) {
    Main().OnIdleUpdateCmdUI();
    QAction* action = nullptr;
    std::function<void(QMenu*)> look = [&](QMenu* menu) {
      for (QAction* a : menu->actions()) {
        if (action == nullptr && kv::gui::CommandOf(a) == id) action = a;
        if (a->menu() != nullptr) look(a->menu());
      }
    };
    for (QAction* top : Main().menuBar()->actions())
      if (top->menu() != nullptr) look(top->menu());
    if (action == nullptr || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }

  /// The folder of this test's output (pictures, logs) in the build folder.
  static QString OutputFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = QStringLiteral(KV_BINARY_DIR) + "/test-output/workflow/" + info->name();
    QDir().mkpath(dir);
    return dir;
  }
  /// What the screen shows of a window (VTK's and the painted views' pixels included).
  static QImage ScreenPicture(QWidget& window) {
    Flush();
    QImage shot;
    for (int k = 0; k < 50; ++k) {
      Pump(20);
      shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
      if (!shot.isNull()) break;
    }
    return shot;
  }

  /// A small picture of what the screen shows of a window, for the documentation: saved as
  /// <name>.png in the test's output folder.
  static void SavePicture(QWidget& window, const QString& name) {
    ScreenPicture(window).scaledToWidth(std::min(560, window.width()), Qt::SmoothTransformation)
        .save(OutputFolder() + "/" + name + ".png");
  }

  std::string boxTexts() const { return boxes ? boxes->Texts().join(" | ").toStdString() : std::string(); }

  /// Runs the workflow as the program runs, in a process of its own (this test program started
  /// again for this test alone): `work` starts and drives the desktop, which then ends from
  /// File, Exit as a user ends it. The test holds when that process ends with the program's
  /// status 0 after every check held; an abort on the way or in the exit sequence ends the
  /// process by its signal, and the test fails.
  void RunToTheEndInAProcessOfItsOwn(const std::function<void()>& work) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ranInAProcessOfItsOwn_ = true;
    EXPECT_EXIT(RunAndEnd(work), ::testing::ExitedWithCode(0), "the desktop ended with status 0");
  }

  std::unique_ptr<MessageBoxWatcher> boxes;

private:
  [[noreturn]] void RunAndEnd(const std::function<void()>& work) {
    work();
    int status = -1;
    if (!HasFailure()) {
      Step("File, Exit");
      bool asked = false;
      QTimer::singleShot(50, [this, &asked] { asked = RunMenuCommand(kv::doc::cmd::AppExit); });
      QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });  // an exit that never ends
      status = session->Run();
      EXPECT_TRUE(asked) << Where() << ": no File, Exit";
      EXPECT_EQ(status, 0) << Where() << " " << boxTexts();
    }
    const bool failed = HasFailure();
    if (failed) {
      SaveEvidence();
      // This process prints none of its results: the test shows its standard error.
      const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
      for (int k = 0; k < result.total_part_count(); ++k)
        if (const ::testing::TestPartResult& part = result.GetTestPartResult(k); part.failed())
          std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(), part.message());
    }
    boxes.reset();
    // The session and the application go as they go at the end of the program.
    DisplayDesktopTest::TearDown();
    std::error_code error;
    std::filesystem::remove_all(folder.path(), error);
    std::fprintf(stderr, "the desktop ended with status %d%s\n", status, failed ? "; a check failed" : "");
    std::exit(failed ? 1 : status);
  }

  void SaveEvidence() {
    const QString dir = OutputFolder();
    QFile file(dir + "/steps.log");
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
      QTextStream out(&file);
      for (const QString& line : log_) out << line << "\n";
      out << "failed at step: " << QString::fromStdString(step_) << "\n";
      if (boxes) out << "messages: " << boxes->Texts().join(" | ") << "\n";
    }
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->width() > 20 && w->height() > 20)
        ScreenPicture(*w).save(QString("%1/failure-%2-%3.png").arg(dir).arg(n++).arg(QString(w->metaObject()->className()).replace("::", "-")));
    std::fprintf(stderr, "workflow log and pictures: %s\n", dir.toStdString().c_str());
  }

  QElapsedTimer clock_;
  bool ranInAProcessOfItsOwn_ = false;
  QStringList log_;
  std::string step_ = "start";
};

}  // namespace kv::desktop::testing
