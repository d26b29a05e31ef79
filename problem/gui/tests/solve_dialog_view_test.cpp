/*
 * Runs SolveDialogView against a real SolveDialog model on an offscreen Qt application. The
 * fixture's tests change the model, call Refresh() by hand instead of waiting for the polling
 * timer, and then read the widgets found by object name. The last two tests go through the
 * presenters: a worker thread hands over a dialog or a failure, and the GUI thread acts on it once
 * its events are processed. The prompt service is replaced through a global setter, so the tests
 * that change it restore the previous one.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "platform/base/services/prompt.h"
#include "platform/doc/application.h"
#include "platform/gui/frames.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/testing/offscreen_application.h"
#include "problem/gui/solve_dialog_view.h"
#include "res/kelvane.h"

namespace {

class SolveDialogViewTest : public ::testing::Test {
protected:
  SolveDialogViewTest() {
    kv::gui::testing::OffscreenApplication();
    // The model reads its clock from the fixture's now, in milliseconds, so a test moves time by
    // adding to it rather than by sleeping.
    model = std::make_shared<SolveDialog>([this] { return now; });
    view = new SolveDialogView(model);
  }
  ~SolveDialogViewTest() override { delete view.data(); }

  QString Label(const char* name) const { return view->findChild<QLabel*>(name)->text(); }

  std::uint64_t now = 5000;
  std::shared_ptr<SolveDialog> model;
  // A guarded pointer, because the view deletes itself when its solve ends: it then turns null,
  // and the delete in the destructor does nothing.
  QPointer<SolveDialogView> view;
};

TEST_F(SolveDialogViewTest, ShowsTheModelsTextsBarsAndLayout) {
  model->SetCaption("Solving problem.pbm");
  model->SetStatusText("Building the matrix");
  // 150 lies beyond the bar's end and is expected to show as 100.
  model->SetProgress(150, SolveDialog::kSimpleBar);
  view->Refresh();
  EXPECT_EQ(view->windowTitle(), "Solving problem.pbm");
  EXPECT_EQ(Label("statusLine"), "Building the matrix");
  EXPECT_EQ(view->findChild<QProgressBar*>("simpleBar")->value(), 100);
  // No show() is called in this test; the view puts itself on screen.
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->findChild<QLabel*>("solverStatusLine")->isVisible());

  model->ShowSolverLayout();
  model->SetControlText(SolveDialog::kSolverStatusLine, "Iteration 3");
  view->Refresh();
  EXPECT_TRUE(view->findChild<QLabel*>("solverStatusLine")->isVisible());
  EXPECT_FALSE(view->findChild<QLabel*>("statusLine")->isVisible());
  EXPECT_EQ(Label("solverStatusLine"), "Iteration 3");

  model->Show(false);
  view->Refresh();
  EXPECT_FALSE(view->isVisible());
}

TEST_F(SolveDialogViewTest, CancelAsksToStopAndEnterDoesNothing) {
  view->Refresh();
  view->findChild<QPushButton*>("cancelButton")->click();
  EXPECT_TRUE(view->isVisible()) << "Cancel leaves the window open";
  // CheckCancel() hands a request over once: 1 here, 0 after the Enter key below, and 1 again when
  // Escape raises a new one.
  EXPECT_EQ(model->CheckCancel(), 1);
  EXPECT_FALSE(model->IsStopRequested());

  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(model->CheckCancel(), 0);

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &escape);
  EXPECT_EQ(model->CheckCancel(), 1);
}

TEST_F(SolveDialogViewTest, TheElapsedTimeGoesOnWhileTheSolveReportsNothing) {
  view->Refresh();
  EXPECT_EQ(Label("elapsedLine"), "Elapsed time: 0 s");
  // The clock goes from 5000 to 7100, and the 2100 ms are shown in whole seconds.
  now += 2100;  // a step busy for two seconds without a progress report
  view->Refresh();
  EXPECT_EQ(Label("elapsedLine"), "Elapsed time: 2 s");
  // The status line's own throttle is untouched: the first status shows at once.
  model->SetStatusText("Assembling");
  view->Refresh();
  EXPECT_EQ(Label("statusLine"), "Assembling");
  // Cancel pressed once is remembered after the solve read the request.
  EXPECT_FALSE(model->WasCancelPressed());
  view->findChild<QPushButton*>("cancelButton")->click();
  EXPECT_EQ(model->CheckCancel(), 1);
  EXPECT_TRUE(model->WasCancelPressed());
}

TEST_F(SolveDialogViewTest, EndOfTheSolveClosesTheWindow) {
  view->Refresh();
  model->Close();
  view->Refresh();
  EXPECT_FALSE(view->isVisible());
  // The view goes by a deferred delete, which processEvents() outside an event loop does not carry
  // out; sending that event type explicitly does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
}

TEST_F(SolveDialogViewTest, TheResultsQuestionOutlivesTheWindowThatClosesWhileItIsOpen) {
  // As a window manager has it: the solve window shown last is the active one when the solve
  // ends and the results question comes; the window closes itself at its next refresh.
  const auto previous = kv::base::SetPromptService(std::make_shared<kv::gui::QtPromptResponder>("Kelvane"));
  view->Refresh();
  QApplication::setActiveWindow(view);
  EXPECT_TRUE(kv::gui::IsTransientWindow(view));
  bool open = false;
  // AskPrompt() below blocks in the box's own event loop, so the rest of the scenario has to be
  // queued first; the timer fires inside that loop.
  QTimer::singleShot(20, [&] {
    // Guarded, so that a box destroyed together with the solve window shows up as null instead of
    // being used after its deletion.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    open = true;
    model->Close();
    view->Refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    if (box) box->button(QMessageBox::Yes)->click();
  });
  kv::base::Prompt question{"The problem has been solved. Show the results?", "", kv::base::Buttons::YesNo};
  // With No as the default, the expected Yes tells the click apart from a box that was merely
  // dismissed.
  question.defaultAnswer = kv::base::IDNO;
  EXPECT_EQ(kv::base::AskPrompt(question), kv::base::IDYES) << "answered in the box, which stayed";
  EXPECT_TRUE(open);
  kv::base::SetPromptService(previous);
}

TEST(SolveDialogPresenterTest, AWorkerThreadsDialogGetsItsViewOnTheGuiThread) {
  kv::gui::testing::OffscreenApplication();
  InstallSolveDialogPresenter();
  auto model = std::make_shared<SolveDialog>();
  model->SetCaption("from the worker");
  std::thread worker([model] { PresentSolveDialog(model); });
  // The GUI thread handles no events while it waits in join(), so the worker has to return before
  // the view exists; processEvents() then lets it be created.
  worker.join();
  QCoreApplication::processEvents();
  SolveDialogView* shown = nullptr;
  // The view is recognised by its model, since other top-level widgets may be around.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = dynamic_cast<SolveDialogView*>(w))
      if (v->Model() == model) shown = v;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->thread(), QCoreApplication::instance()->thread());
  EXPECT_EQ(shown->windowTitle(), "from the worker");
  model->Close();
  shown->Refresh();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetSolveDialogPresenter({});
}

TEST(SolveFailurePresenterTest, AWorkersFailureIsToldOnTheGuiThreadInABoxAndOnTheStatusBar) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  // Stands in for the user: it notes the text and answers OK at once, so no box opens.
  struct Recorder final : kv::base::PromptService {
    int Ask(const kv::base::Prompt& prompt) override {
      texts.push_back(prompt.text);
      return kv::base::IDOK;
    }
    std::vector<std::string> texts;
  };
  auto recorder = std::make_shared<Recorder>();
  const auto previous = kv::base::SetPromptService(recorder);
  kv::doc::Application application;
  auto* main = new kv::gui::MainFrameWindow(128);
  application.SetMainFrame(main);
  main->show();
  InstallSolveDialogPresenter();
  const std::string text = "The block label air has no data.", status = "Solving p.pbm failed: " + text;
  std::thread worker([&] { EXPECT_TRUE(PresentSolveFailure(text, status)); });
  worker.join();
  EXPECT_TRUE(recorder->texts.empty()) << "the solve thread never waits for the user";
  QCoreApplication::processEvents();
  // The box gets the plain text, the status bar the longer one that names the problem.
  EXPECT_EQ(recorder->texts, std::vector<std::string>{text});
  EXPECT_EQ(main->StatusBar().PaneText(0).toStdString(), status);
  RemoveSolveDialogPresenter();
  // With the presenter removed, the call reports that the failure was not told.
  EXPECT_FALSE(PresentSolveFailure(text, status));
  // The application lets go of the frame before the frame is deleted, so it is not left with a
  // dangling pointer.
  application.SetMainFrame(nullptr);
  delete main;
  kv::base::SetPromptService(previous);
}

}  // namespace
