/*
 * Drives a real progress window on an offscreen Qt application and checks both what it displays
 * and what the reporting code gets back. The fixture gives the window a clock that stands still
 * until a test advances it, so the 100 ms refresh limit is tested without waiting. Tests reach the
 * widgets by object name and cancel through the button or through key events, which surface as
 * exceptions from later reports. The worker-thread tests also wait in real time, because the
 * window must poll or be deleted from the event loop.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/gui/progress_dialog.h"
#include "core/progress/exception.h"
#include "platform/gui/testing/offscreen_application.h"

namespace kv::lib {
namespace {

// Windows in the hidden state are skipped, so one that was closed but not yet deleted does not
// count as open. Gives null when no such dialog is left.
QDialog* FindDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ProgressDialog" && !w->testAttribute(Qt::WA_WState_Hidden))
      if (auto* d = qobject_cast<QDialog*>(w)) return d;
  return nullptr;
}

// Each test starts with an open window that has received no report, so its first report is a
// refreshing one.
class ProgressDialogTest : public ::testing::Test {
protected:
  ProgressDialogTest() {
    kv::gui::testing::OffscreenApplication();
    progress = MakeProgressDialog("Model 1", [this] { return now.load(); });
    dialog = FindDialog();
  }
  // The window's clock reads now through this, so the window is released while the fixture is
  // still whole.
  ~ProgressDialogTest() override { progress.reset(); }

  QProgressBar* Bar() const { return dialog->findChild<QProgressBar*>("progressBar"); }
  QString Label(const char* name) const { return dialog->findChild<QLabel*>(name)->text(); }

  // Counts the cancel exceptions of one report.
  int Report(double fraction) {
    // An exception of another kind also returns 1, but fails the test through IsCancel.
    try {
      progress->SetFraction(fraction);
    } catch (const Exception& e) {
      EXPECT_TRUE(e.IsCancel());
      return 1;
    }
    return 0;
  }

  // Milliseconds read by the window's clock; atomic because one test advances it from a worker
  // thread.
  std::atomic<std::uint64_t> now{100000};
  std::shared_ptr<Progressor> progress;
  // Turns null by itself when Qt deletes the dialog, which is how the release tests see the window
  // go.
  QPointer<QDialog> dialog;
};

TEST_F(ProgressDialogTest, ShowsAModelessWindowWithTheCaptionAndFullRange) {
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Model 1");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(Bar()->minimum(), 0);
  EXPECT_EQ(Bar()->maximum(), 10000);
  EXPECT_EQ(Bar()->value(), 0);
}

TEST_F(ProgressDialogTest, FractionMovesTheBarAtMostEvery100Ms) {
  ASSERT_TRUE(dialog);
  // The first report always refreshes: 0.5 of the 10000 range is 5000, and the next refresh is due
  // at 100100.
  progress->SetFraction(0.5);
  EXPECT_EQ(Bar()->value(), 5000);
  const QString elapsed = Label("elapsedText");
  EXPECT_FALSE(elapsed.isEmpty());

  now += 40;
  progress->SetFraction(0.9);
  EXPECT_EQ(Bar()->value(), 5000);  // within 100 ms nothing is refreshed

  // The clock is now at 102040, past the due time and two whole seconds after the start, so the
  // elapsed text must differ too.
  now += 2000;
  progress->SetFraction(1.0);
  EXPECT_EQ(Bar()->value(), 10000);
  EXPECT_NE(Label("elapsedText"), elapsed);
}

TEST_F(ProgressDialogTest, TextGoesToTheStatusLineAtOnce) {
  ASSERT_TRUE(dialog);
  progress->SetFraction(0.1);
  // The clock has not moved since the last refresh, so this shows that texts bypass the 100 ms
  // limit.
  progress->SetText("Meshing volume 3");
  EXPECT_EQ(Label("statusText"), "Meshing volume 3");
}

TEST_F(ProgressDialogTest, CancelButtonRaisesExactlyOneExceptionAndKeepsTheWindow) {
  ASSERT_TRUE(dialog);
  // Uses up the first refresh at 100000, so the report at 100010 comes too early to look at the
  // cancel request.
  EXPECT_EQ(Report(0.1), 0);
  dialog->findChild<QPushButton*>("cancelButton")->click();
  now += 10;
  EXPECT_EQ(Report(0.2), 0);  // not a refreshing report yet
  // At 100110 a refresh is due again, and that report raises the pending request.
  now += 100;
  EXPECT_EQ(Report(0.3), 1);
  // These reports all refresh, so a request that had not been consumed would be raised again here.
  for (int i = 0; i < 3; ++i) {
    now += 100;
    EXPECT_EQ(Report(0.4), 0);
  }
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ProgressDialogTest, EscapeTypedBeforeOrDuringAReportCancels) {
  ASSERT_TRUE(dialog);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dialog, &esc);  // typed while the program waits
  EXPECT_EQ(Report(0.1), 1);
  EXPECT_TRUE(dialog->isVisible());

  now += 100;
  // A posted event belongs to Qt, which deletes it after delivery, so it must be on the heap,
  // unlike the sent one above. It stays queued until the report pumps events, and the same report
  // then raises the cancel.
  QCoreApplication::postEvent(dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(Report(0.2), 1);  // delivered by the report's own pump
  now += 100;
  EXPECT_EQ(Report(0.3), 0);
}

TEST_F(ProgressDialogTest, PumpDropsInputToOtherWindowsButEscapeAnywhereCancels) {
  ASSERT_TRUE(dialog);
  QLineEdit other;
  other.show();
  // Queued rather than sent, so that it is the report's pump that meets the key and discards it.
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  EXPECT_EQ(Report(0.1), 0);
  EXPECT_TRUE(other.text().isEmpty());

  now += 100;
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(Report(0.2), 1);

  // Outside a report the other window gets its input again.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  QApplication::sendEvent(&other, &key);
  EXPECT_EQ(other.text(), "b");
}

TEST_F(ProgressDialogTest, AWorkersWindowCancelsItsReportsOnEveryThread) {
  // The fixture's own window goes first, so that FindDialog can only find the new one.
  progress.reset();
  progress = MakeWorkerProgressDialog("Model 1", [this] { return now.load(); });
  dialog = FindDialog();
  ASSERT_TRUE(dialog);
  // Counts the exceptions of two steps on a fresh thread. A cancel adds 1 and any other exception
  // 100, so a result of 2 can only mean two cancels.
  auto reports = [&] {
    int thrown = 0;
    std::thread worker([&] {
      for (int k = 0; k < 2; ++k) try {
          progress->Step();
        } catch (const Exception& e) {
          thrown += e.IsCancel() ? 1 : 100;
        }
    });
    worker.join();
    return thrown;
  };
  EXPECT_EQ(reports(), 0);
  dialog->findChild<QPushButton*>("cancelButton")->click();
  EXPECT_EQ(reports(), 2);  // every later report, on the worker too
  EXPECT_THROW(progress->SetText("on this thread"), Exception);
}

TEST_F(ProgressDialogTest, WindowShowsReportsOfAWorkerThreadWhichNeverThrow) {
  ASSERT_TRUE(dialog);
  dialog->findChild<QPushButton*>("cancelButton")->click();
  int thrown = 0;
  std::thread worker([&] {
    try {
      // One step of four is 0.25, hence the bar value 2500 awaited below.
      progress->SetStepCount(4);
      progress->Step();
      // Moves the clock past the refresh interval.
      now += 500;
      progress->SetText("worker step");
    } catch (const Exception&) {
      ++thrown;
    }
  });
  worker.join();
  EXPECT_EQ(thrown, 0);
  // Wait (bounded) for the window's poll to pick the report up.
  QElapsedTimer waited;
  waited.start();
  // The limit is real time, not the test clock, so a window that never updates fails the checks
  // below instead of hanging the test.
  while (Bar()->value() != 2500 && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Bar()->value(), 2500);
  EXPECT_EQ(Label("statusText"), "worker step");
  EXPECT_EQ(Report(0.5), 1);  // the cancel waited for the creating thread
}

TEST_F(ProgressDialogTest, ReleasingTheLastOwnerClosesTheWindow) {
  ASSERT_TRUE(dialog);
  // A second owner must keep the window open after the first lets go.
  std::shared_ptr<Progressor> second = progress;
  progress.reset();
  EXPECT_TRUE(dialog);
  second.reset();
  EXPECT_FALSE(dialog);
  EXPECT_EQ(FindDialog(), nullptr);
}

TEST_F(ProgressDialogTest, ReleaseOnAWorkerThreadWhileTheWindowPollsClosesItLater) {
  // The delay before the release grows from 20 to 125 ms over the rounds, so it falls at different
  // moments of the window's polling.
  for (int round = 0; round < 8; ++round) {
    // The first round uses the fixture's window; later rounds need a new one, because the worker
    // took the previous owner.
    if (!progress) {
      progress = MakeProgressDialog("Model 1", [this] { return now.load(); });
      dialog = FindDialog();
    }
    ASSERT_TRUE(dialog);
    std::atomic<bool> released{false};
    // Moving the pointer into the lambda makes the worker the sole owner; mutable lets it reset
    // its copy.
    std::thread worker([&, owner = std::move(progress)]() mutable {
      owner->SetFraction(0.25);
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
      owner.reset();  // the last owner goes on the worker while the window polls
      released = true;
    });
    progress.reset();
    QElapsedTimer waited;
    waited.start();
    while (!released && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    while (dialog && waited.elapsed() < 5000) {
      // Qt's processEvents leaves deferred deletions queued here, so they are sent explicitly. The
      // timer still runs from the first loop, so both waits share 5 seconds.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(dialog) << "round " << round;
  }
}

}  // namespace
}  // namespace kv::lib
