// Tools → Batch Solve as a user drives it: the ticked problems are solved one after another on
// the solve worker while the window stays responsive, each under its progress dialog with the
// elapsed time and a Cancel that stops the batch; at the end a message and the status line
// say what was solved and the problem windows show the new results state.

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/desktop/app_commands.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "problem/steps/solve_steps.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::MenuAction;
using testing::Pump;

void Click(QWidget* widget) {
  const QPoint centre = widget->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

QWidget* VisibleTopLevel(const char* objectName) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == objectName) return w;
  return nullptr;
}

class DesktopBatchTest : public DesktopTest {
protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The scalar solve waits at a gate (Cancel ends it there), then solves for real.
    previous_ = kv::solvers::GetSolveSteps();
    kv::solvers::SolveSteps steps = previous_;
    const kv::solvers::SolveStep real = previous_.solveScalar;
    steps.solveScalar = [this, real](CProblemDoc& problem, SolveDialog& dialog) {
      ++started;
      // Never held for long: a solve that blocked the GUI thread would hold the test otherwise.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!gateOpen.load() && std::chrono::steady_clock::now() < limit) {
        if (dialog.CheckCancel()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return real(problem, dialog);
    };
    kv::solvers::SetSolveSteps(steps);
    std::vector<kv::examples::WrittenExample> written;
    ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "busbar"), "");
    examples = written;
    app->Settings().openLastProblem = false;
  }
  void TearDown() override {
    gateOpen = true;
    DesktopTest::TearDown();
    kv::solvers::SetSolveSteps(previous_);
  }

  /// Chooses Tools → Batch Solve and presses OK in the batch dialog with every problem ticked;
  /// returns once the command has returned.
  void ChooseBatchSolve() {
    int offered = -1;
    QTimer okPresser;
    okPresser.setInterval(20);
    QObject::connect(&okPresser, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog == nullptr || !dialog->isVisible() || dialog->findChild<QListWidget*>() == nullptr) continue;
        offered = dialog->findChild<QListWidget*>()->count();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
          if (button->text() == "OK") Click(button);
      }
    });
    okPresser.start();
    QAction* batch = MenuAction(*Main().menuBar(), kCommandBatchSolve);
    ASSERT_NE(batch, nullptr);
    Main().OnIdleUpdateCmdUI();
    batch->trigger();
    EXPECT_EQ(offered, 2) << "the open problems are offered";
  }

  std::vector<ProblemOutlineView*> Outlines() {
    std::vector<ProblemOutlineView*> out;
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) out.push_back(view);
    return out;
  }

  const BatchSolveRun* Run() { return commands_ != nullptr ? commands_->BatchRun() : nullptr; }

  /// Pumps until done() or about ten seconds passed.
  static bool PumpUntil(const std::function<bool()>& done) {
    for (int k = 0; k < 500 && !done(); ++k) Pump(20);
    return done();
  }

  std::vector<kv::examples::WrittenExample> examples;
  std::atomic<bool> gateOpen{false};
  std::atomic<int> started{0};
  DesktopCommands* commands_ = nullptr;

private:
  kv::solvers::SolveSteps previous_;
};

TEST_F(DesktopBatchTest, TheBatchSolvesOnTheWorkerUnderItsProgressDialogAndSaysWhenDone) {
  ASSERT_EQ(Start({examples[0].problem.string(), examples[1].problem.string()}), StartResult::Running);
  commands_ = session->Commands();
  ASSERT_NE(commands_, nullptr);
  for (ProblemOutlineView* outline : Outlines())
    EXPECT_FALSE(outline->Lines().join("|").contains("Results: up to date")) << "nothing solved yet";

  ChooseBatchSolve();
  // The command has returned while the first solve still runs: the GUI thread never waits.
  ASSERT_NE(Run(), nullptr);
  EXPECT_TRUE(Run()->Running());
  ASSERT_NE(Run()->Current(), nullptr);
  EXPECT_TRUE(Run()->Current()->IsSolving());
  kv::doc::CmdUI again(kCommandBatchSolve);
  app->UpdateCommandUI(again);
  EXPECT_FALSE(again.Enabled()) << "one batch at a time";

  // Its progress dialog: the problem in the caption, the elapsed time going on, Cancel.
  ASSERT_TRUE(PumpUntil([] { return VisibleTopLevel("SolveDialog") != nullptr; }));
  QWidget* progress = VisibleTopLevel("SolveDialog");
  EXPECT_TRUE(progress->windowTitle().contains("coaxial_capacitor")) << progress->windowTitle().toStdString();
  auto* elapsed = progress->findChild<QLabel*>("elapsedLine");
  ASSERT_NE(elapsed, nullptr);
  const QString first = elapsed->text();
  EXPECT_TRUE(first.startsWith("Elapsed time:")) << first.toStdString();
  ASSERT_TRUE(PumpUntil([&] { return elapsed->text() != first; })) << "the elapsed time goes on";
  auto* cancel = progress->findChild<QPushButton*>("cancelButton");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isVisible());
  // A picture to look at: the progress dialog with its bar area and elapsed line drawn.
  const QImage picture = progress->grab().toImage();
  picture.save("/tmp/desktopa-batch-progress.png");
  const QRect line(elapsed->mapTo(progress, QPoint(0, 0)), elapsed->size());
  QSet<QRgb> colours;
  for (int y = line.top(); y <= line.bottom(); ++y)
    for (int x = line.left(); x <= line.right(); ++x) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 1) << "the elapsed line shows its text";

  testing::MessageBoxWatcher boxes;
  gateOpen = true;
  ASSERT_TRUE(PumpUntil([&] { return !Run()->Running() && !boxes.Texts().isEmpty(); }));
  EXPECT_EQ(started.load(), 2);
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_EQ(boxes.Texts()[0].toStdString(), "Batch solve finished: 2 of 2 problems solved.");
  EXPECT_EQ(Main().StatusBar().PaneText(0).toStdString(), "Batch solve finished: 2 of 2 problems solved.");
  for (const auto& example : examples) {
    const auto results = std::filesystem::path(example.problem).replace_extension(".res");
    EXPECT_TRUE(std::filesystem::exists(results)) << results;
  }
  const auto outlines = Outlines();
  ASSERT_EQ(outlines.size(), 2u);
  for (ProblemOutlineView* outline : outlines)
    EXPECT_TRUE(outline->Lines().join("|").contains("Results: up to date")) << outline->Lines().join("|").toStdString();
  EXPECT_TRUE(PumpUntil([] { return VisibleTopLevel("SolveDialog") == nullptr; })) << "the progress dialogs close";
  Main().grab().save("/tmp/desktopa-batch-done.png");
}

TEST_F(DesktopBatchTest, CancelInTheProgressDialogStopsTheBatch) {
  ASSERT_EQ(Start({examples[0].problem.string(), examples[1].problem.string()}), StartResult::Running);
  commands_ = session->Commands();
  ChooseBatchSolve();
  ASSERT_TRUE(PumpUntil([] { return VisibleTopLevel("SolveDialog") != nullptr; }));
  testing::MessageBoxWatcher boxes;
  auto* cancel = VisibleTopLevel("SolveDialog")->findChild<QPushButton*>("cancelButton");
  ASSERT_NE(cancel, nullptr);
  Click(cancel);
  ASSERT_TRUE(PumpUntil([&] { return !Run()->Running() && !boxes.Texts().isEmpty(); }))
      << boxes.Texts().join("|").toStdString();
  EXPECT_EQ(started.load(), 1) << "the second problem is not solved";
  ASSERT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join("|").toStdString();
  const std::string text = boxes.Texts()[0].toStdString();
  EXPECT_EQ(text.substr(0, text.find('\n')), "Batch solve cancelled: 0 of 2 problems solved.") << text;
  EXPECT_NE(text.find("busbar.pbm: the batch was cancelled"), std::string::npos) << text;
  EXPECT_TRUE(Run()->Cancelled());
  for (const auto& example : examples)
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(example.problem).replace_extension(".res")));
}

}  // namespace
}  // namespace kv::desktop
