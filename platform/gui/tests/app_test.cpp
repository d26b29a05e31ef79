// The application layer over Qt: routing through frames and menus, idle periods, posted
// commands, accelerators, timers, wait cursor, message boxes and modal scopes.

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <sys/eventfd.h>
#include <filesystem>
#include <unistd.h>

#include "platform/base/services/modal_scope.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_view.h"
#include "platform/gui/tests/gui_fixture.h"

namespace kv::gui {
namespace {

using testing::Calls;
using testing::GuiTest;
using testing::Pump;

constexpr kv::doc::CommandId kAll = 32001;         // handled everywhere: the first handler wins
constexpr kv::doc::CommandId kAppOnly = 32002;     // only the application's update handler
constexpr kv::doc::CommandId kRange = 32010;       // a range handler in the view
constexpr kv::doc::CommandId kDeclined = 32020;    // the view's extended handler declines it
constexpr kv::doc::CommandId kNoHandler = 32030;

// Comes after the view in the route. Its handlers write their names to the shared call list, so a
// test can read off who was reached and in what order.
class RoutedDoc : public kv::doc::Document {
public:
  void OnAll() { Calls().push_back("document"); }
  void OnDeclined() { Calls().push_back("document-declined"); }
  // The enabled state follows a flag the test can flip between two menu openings, which tells a
  // fresh update from one left over.
  void OnUpdateAll(kv::doc::CmdUI* ui) { ui->Enable(enabled); ui->SetCheck(1); }
  bool enabled = true;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override {
    // A function-local static: built at the first call, then shared by all RoutedDoc objects, so
    // nothing in it may depend on one instance.
    static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<RoutedDoc>(kv::doc::Document::GetCommandMap())
                                               .On(kAll, &RoutedDoc::OnAll)
                                               .On(kDeclined, &RoutedDoc::OnDeclined)
                                               .OnUpdate(kAll, &RoutedDoc::OnUpdateAll);
    return map;
  }
};

class RoutedView : public PictureView {
public:
  void OnDraw(gfx::DC&) override {}
  void OnAll() { Calls().push_back("view"); }
  void OnRange(kv::doc::CommandId id) { Calls().push_back("view-range-" + std::to_string(id)); }
  // The call is recorded before it is declined. Returning false lets the route go on, so the
  // document's handler for the same id runs next.
  bool OnDeclined(kv::doc::CommandId) {
    Calls().push_back("view-declined");
    return false;
  }
  bool handleAll = true;
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override {
    // With handleAll off, kAll bypasses the view's own map and goes straight to the document. The
    // code is passed on unchanged, so update queries take the same way as commands; without a
    // document the command counts as unhandled.
    if (id == kAll && !handleAll) return GetDocument() != nullptr && GetDocument()->OnCmdMsg(id, code, ui, extra);
    return PictureView::OnCmdMsg(id, code, ui, extra);
  }

protected:
  const kv::doc::CommandMap& GetCommandMap() const override {
    // The range runs from 32010 to 32015, so the 32013 sent by the routing test falls inside it.
    static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<RoutedView>(PictureView::GetCommandMap())
                                               .On(kAll, &RoutedView::OnAll)
                                               .OnRange(kRange, kRange + 5, &RoutedView::OnRange)
                                               .OnEx(kDeclined, &RoutedView::OnDeclined);
    return map;
  }
};

// Sets up one main frame holding one child frame with its view and document, so commands run
// through real windows. Of the raw pointers kept here, main_ is the one TearDown deletes itself.
class RoutingTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The template names its document, frame and view classes by these strings, so they are
    // registered before a document is opened.
    kv::doc::RuntimeClass::Register<RoutedDoc>("RoutedDoc");
    kv::doc::RuntimeClass::Register<RoutedView>("RoutedView");
    kv::doc::RuntimeClass::Register<ChildFrameWindow>("ChildFrameWindow");
    main_ = new MainFrameWindow(128);
    app_->SetMainFrame(main_);
    main_->resize(640, 480);
    main_->show();
    auto docTemplate = std::make_unique<kv::doc::DocTemplate>(131, "RoutedDoc", "ChildFrameWindow", "RoutedView");
    docTemplate->SetDocStrings("\nPlot\nPlot\n\n\n\n");
    // Taken before the move below, which leaves docTemplate empty and hands the template to the
    // application.
    template_ = docTemplate.get();
    app_->AddDocTemplate(std::move(docTemplate));
    document_ = dynamic_cast<RoutedDoc*>(template_->OpenDocumentFile({}));
    // The dynamic_cast gives null both when nothing was opened and when the class is the wrong
    // one. A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_NE(document_, nullptr);
    child_ = main_->ActiveChild();
    ASSERT_NE(child_, nullptr);
    view_ = dynamic_cast<RoutedView*>(child_->GetActiveView());
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    // Documents are closed while the main frame still exists. The application then lets go of the
    // frame before it is deleted, so it is not left with a dangling pointer.
    app_->CloseAllDocuments(true);
    app_->SetMainFrame(nullptr);
    delete main_;
    GuiTest::TearDown();
  }
  MainFrameWindow* main_ = nullptr;
  kv::doc::DocTemplate* template_ = nullptr;
  RoutedDoc* document_ = nullptr;
  ChildFrameWindow* child_ = nullptr;
  RoutedView* view_ = nullptr;
};

// Sends through the main frame and compares the complete call list, so a second handler running
// after the first would fail the test too. The list is cleared between steps because it
// accumulates.
TEST_F(RoutingTest, CommandsTravelViewDocumentFrameApplicationAndStopAtTheFirstHandler) {
  main_->OnCommand(kAll, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"view"}));
  Calls().clear();
  view_->handleAll = false;
  main_->OnCommand(kAll, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"document"}));
  Calls().clear();
  main_->OnCommand(kRange + 3, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"view-range-32013"}));
  Calls().clear();
  main_->OnCommand(kDeclined, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"view-declined", "document-declined"}));
}

TEST_F(RoutingTest, MenuUpdatePassSetsStatesDisablesUnhandledAndMergesAddinsAfresh) {
  int merges = 0;
  // The merger may be called for other menus as well; the early return keeps those out of the
  // count.
  SetAddinMerger([&](QMenu& menu, unsigned id, int subMenu, const std::string&) {
    if (id != 128 || subMenu != 4) return;  // the Tools menu
    ++merges;
    menu.addAction("Add-in")->setData(15001u);
  });
  // A menu of our own test commands, built like the resource menus.
  QMenu* tools = nullptr;
  for (QAction* a : main_->menuBar()->actions())
    if (a->menu() != nullptr && a->text() == "&Tools") tools = a->menu();
  ASSERT_NE(tools, nullptr);
  QAction* all = tools->addAction("All");
  all->setData(kAll);
  QAction* appOnly = tools->addAction("App");
  appOnly->setData(kAppOnly);
  QAction* none = tools->addAction("None");
  none->setData(kNoHandler);
  // The first opening finds the document enabled, the second disabled. Two rounds are needed to
  // show that states are computed anew and that the add-in entry of the first opening does not
  // pile up: one entry is present each time although merging ran twice.
  for (int opening = 0; opening < 2; ++opening) {
    document_->enabled = opening == 0;
    // Emitting the signal by hand runs the update pass without popping up the menu, which would
    // wait for a user.
    emit tools->aboutToShow();
    EXPECT_EQ(all->isEnabled(), opening == 0);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(appOnly->text(), "From the application");
    EXPECT_FALSE(none->isEnabled());
    int addins = 0;
    // The comparison adds 1 for each action that carries the add-in's command id.
    for (QAction* a : tools->actions()) addins += CommandOf(a) == 15001u;
    EXPECT_EQ(addins, 1);
  }
  EXPECT_EQ(merges, 2);
  // The merger refers to the local counter, so it is removed before that goes out of scope.
  SetAddinMerger({});
}

TEST_F(RoutingTest, AcceleratorsReachTheCommandBeforeTheFocusedWidget) {
  AcceleratorTable& table = child_->Accelerators();
  table.Add(QKeySequence("Ctrl+K"), kAll);
  // The source captures the fixture, so it is cleared again at the end of the test.
  host_->SetAcceleratorSource([this] { return main_->AcceleratorTargets(); });
  QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
  // The key is sent to the view's viewport as ordinary input, yet what must come out is a routed
  // command.
  QApplication::sendEvent(view_->viewport(), &press);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"view"}));
  // The program's own table: Ctrl+N is File New.
  EXPECT_EQ(main_->Accelerators().Find(QKeySequence("Ctrl+N")), std::optional<kv::doc::CommandId>(57600));
  host_->SetAcceleratorSource({});
}

TEST_F(GuiTest, IdleCountsRiseInOnePeriodAndRestartAfterInput) {
  Pump(60);
  // Fatal on purpose: the next check forms begin() + 3, which needs at least three entries.
  ASSERT_GE(app_->idleCounts.size(), 3u);
  EXPECT_EQ((std::vector<long>(app_->idleCounts.begin(), app_->idleCounts.begin() + 3)), (std::vector<long>{0, 1, 2}));
  EXPECT_EQ(app_->idleCounts.size(), 3u) << "the period ended when OnIdle answered false";
  app_->idleCounts.clear();
  // The widget is never shown; a key event delivered to it is enough input to start a new idle
  // period, and the count begins at 0 again.
  QWidget target;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(&target, &press);
  Pump(60);
  EXPECT_EQ(app_->idleCounts, (std::vector<long>{0, 1, 2}));
}

// Records a command as name:id:reason, such as "a:1:7" for command 1 posted with reason 7. Other
// codes are refused without a record, so the list holds commands alone.
class Counter : public kv::doc::CommandTarget {
public:
  explicit Counter(std::string name) : name_(std::move(name)) {}
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI*, void*) override {
    if (code != kv::doc::kCommandCode) return false;
    Calls().push_back(name_ + ":" + std::to_string(id) + ":" + std::to_string(kv::doc::CurrentCommandReason()));
    return true;
  }

private:
  std::string name_;
};

TEST_F(GuiTest, PostedCommandsRunInOrderFromTheEventLoopAndSkipDestroyedTargets) {
  Counter a("a");
  // Held by pointer so that it can be destroyed while its command is still queued.
  auto b = std::make_unique<Counter>("b");
  app_->PostCommand(&a, 1, 7);
  app_->PostCommand(b.get(), 2);
  // Posted without a reason, which the handler must see as 0. Coming after the command of b, it
  // also shows that a destroyed target does not stop the queue.
  app_->PostCommand(&a, 3);
  b.reset();
  EXPECT_TRUE(Calls().empty()) << "nothing runs before the event loop";
  Pump();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a:1:7", "a:3:0"}));
  // From a worker thread too.
  Calls().clear();
  std::thread worker([&] { app_->PostCommand(&a, 4); });
  // After the join the command is certain to have been posted, so the pump that follows has
  // something to run.
  worker.join();
  Pump();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a:4:0"}));
}

class Ticker : public TimerTarget {
public:
  void OnTimer(unsigned id) override { ticks.push_back(id); }
  std::vector<unsigned> ticks;
};

TEST_F(GuiTest, TimersArePerWindowAndIdAndDieWithTheirWindow) {
  auto t = std::make_unique<Ticker>();
  TimerHost::Instance().SetTimer(t.get(), 239, 5);
  // The long interval keeps this timer from firing during the pump, so any 300 in the ticks would
  // be an error. It is still running when the target is destroyed.
  TimerHost::Instance().SetTimer(t.get(), 300, 1000);
  Pump(40);
  EXPECT_GE(t->ticks.size(), 2u);
  EXPECT_TRUE(std::all_of(t->ticks.begin(), t->ticks.end(), [](unsigned id) { return id == 239; }));
  EXPECT_TRUE(TimerHost::Instance().KillTimer(t.get(), 239));
  // A second kill finds nothing to stop and says so.
  EXPECT_FALSE(TimerHost::Instance().KillTimer(t.get(), 239));
  const size_t seen = t->ticks.size();
  Pump(30);
  EXPECT_EQ(t->ticks.size(), seen);
  // Kept as a lookup key once the object is gone: destroying the target must have ended timer 300,
  // which was not killed by hand.
  Ticker* raw = t.get();
  t.reset();
  EXPECT_FALSE(TimerHost::Instance().IsRunning(raw, 300));
}

TEST_F(GuiTest, WaitCursorNestsAndIsRestoredOnEveryPath) {
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  try {
    kv::doc::WaitCursor outer;
    {
      kv::doc::WaitCursor inner;
      EXPECT_EQ(host_->WaitCursorDepth(), 2);
      ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(host_->WaitCursorDepth(), 1);
    // Unwinding destroys the outer wait cursor, so the depth must fall from 1 to 0 without any
    // explicit call.
    throw std::runtime_error("leaves early");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(host_->WaitCursorDepth(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Clicks a button of the message box that is open, after checking the modal scope.
void AnswerBox(QMessageBox::StandardButton button, bool* scopeWasActive) {
  // Call this before the prompt opens: the prompt blocks its caller, and its own event loop is
  // what fires the timer. Captures are copies because this function has returned by then; the flag
  // pointed to must still exist when the timer fires.
  QTimer::singleShot(20, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      // When no message box is the active modal widget, a visible one among the top-level windows
      // is taken instead.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) box = b;
    }
    *scopeWasActive = kv::base::ModalScope::Active();
    if (box != nullptr) box->button(button)->click();
  });
}

TEST_F(GuiTest, PromptsBecomeMessageBoxesInsideAModalScopeFromTheGuiAndWorkerThreads) {
  bool scope = false;
  AnswerBox(QMessageBox::No, &scope);
  kv::base::Prompt prompt{"Stop solving?", "", kv::base::Buttons::YesNo};
  EXPECT_EQ(kv::base::AskPrompt(prompt), kv::base::IDNO);
  EXPECT_TRUE(scope);
  EXPECT_FALSE(kv::base::ModalScope::Active());

  // A worker's question is asked on the GUI thread while the worker waits.
  scope = false;
  int answer = 0;
  // The worker blocks until the GUI thread has answered, so this thread has to run an event loop
  // before it joins. An answer of 0 means none yet; the poll looks every 5 ms, and the loop gives
  // up after 3 seconds.
  std::thread worker([&] { answer = kv::base::AskPrompt(prompt); });
  QEventLoop loop;
  AnswerBox(QMessageBox::Yes, &scope);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] { if (answer != 0) loop.quit(); });
  poll.start(5);
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  loop.exec();
  worker.join();
  EXPECT_EQ(answer, kv::base::IDYES);
  EXPECT_TRUE(scope);
}

// The box of a prompt and the window it was parented to, seen while the box is shown; `during`
// runs then (the window may go), and the box is answered afterwards when it is still there.
struct ShownBox {
  QPointer<QWidget> parent;
  bool shown = false;
};
ShownBox AskWhile(const std::function<void()>& during, QMessageBox::StandardButton button, int* answer) {
  ShownBox seen;
  // Capturing locals by reference relies on the prompt below blocking this function until the
  // timer has fired.
  QTimer::singleShot(20, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // `during` may destroy the box along with its parent; the guard is then null and the click is
    // left out.
    QPointer<QMessageBox> guard(box);
    seen.shown = true;
    seen.parent = box->parentWidget();
    during();
    // deleteLater only queues the deletion. Delivering it here makes the window go while the box
    // is still open, which is the case under test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (guard) guard->button(button)->click();
  });
  kv::base::Prompt prompt{"The problem has been solved. Show the results?", "", kv::base::Buttons::YesNo};
  // Differs from the Yes the callers click, so an answer given by a click can be told from the
  // default.
  prompt.defaultAnswer = kv::base::IDNO;
  *answer = kv::base::AskPrompt(prompt);
  return seen;
}

TEST_F(RoutingTest, APromptIsNeverTheChildOfAWindowThatMayGoWhileItIsShown) {
  // A progress window that deletes itself when its work ends, active as a window manager makes
  // a window that has just been shown; the question comes while it is open.
  auto* progress = new QDialog;
  // The mark is what makes StableParentWindow pass over this dialog and settle on the main frame,
  // although the dialog is the active window.
  MarkTransientWindow(*progress);
  progress->show();
  QApplication::setActiveWindow(progress);
  EXPECT_EQ(StableParentWindow(), main_);
  int answer = 0;
  ShownBox seen = AskWhile([&] { progress->deleteLater(); }, QMessageBox::Yes, &answer);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.parent.data(), main_) << "the box stays when the progress window goes";
  EXPECT_EQ(answer, kv::base::IDYES);

  // A transient window inside another window gives way to that window; a dialog opened over
  // a stable window keeps it.
  QWidget owner;
  owner.show();
  auto* inner = new QDialog(&owner);
  MarkTransientWindow(*inner);
  inner->show();
  QApplication::setActiveWindow(inner);
  EXPECT_EQ(StableParentWindow(), &owner);
  QApplication::setActiveWindow(&owner);
  EXPECT_EQ(StableParentWindow(), &owner);
  delete inner;

  // A stable window that goes all the same takes the box with it: the prompt answers as a box
  // closed without a button does, and nothing is freed twice.
  auto* child = new QWidget;
  child->show();
  QApplication::setActiveWindow(child);
  // The box is a child of this window and is destroyed with it, so the Yes is never clicked.
  seen = AskWhile([&] { delete child; }, QMessageBox::Yes, &answer);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.parent.isNull());
  EXPECT_EQ(answer, kv::base::IDNO) << "the default of a question without Cancel";
  QApplication::setActiveWindow(main_);
}

TEST_F(GuiTest, ApartmentWorkWaitsWhileAModalDialogRunsAndIsServedWhenItCloses) {
  // Non-blocking, so a read with no count pending returns at once instead of hanging the GUI
  // thread.
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  int served = 0;
  QtApartmentHost host(fd, [&] { ++served; });
  QDialog dialog;
  // Starts at -1 so that a sampling timer that never ran is not mistaken for "nothing served",
  // which is 0.
  int servedWhileOpen = -1;
  QTimer::singleShot(10, [&] {
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  });
  // Samples 50 ms after the write and before the dialog closes, leaving the event loop time to
  // serve the work if the open scope did not hold it back.
  QTimer::singleShot(60, [&] {
    servedWhileOpen = served;
    dialog.accept();
  });
  {
    kv::base::ModalScope scope;  // as Dialog::DoModal raises it
    dialog.exec();
  }
  // The modal scope has ended at the brace above, so the write made while the dialog was open can
  // now be served, once.
  Pump(30);
  EXPECT_EQ(servedWhileOpen, 0);
  EXPECT_EQ(served, 1);
  ::close(fd);
}

TEST_F(GuiTest, ASaveDialogGivesABareNameTheExtensionOfTheFileTypeChosen) {
  kv::doc::FileDialogRequest request;
  request.open = false;
  request.filter = "PDF Picture (*.pdf)|*.pdf|PNG Picture (*.png)|*.png|All files|*||";
  request.initialPath = (std::filesystem::temp_directory_path() / "picture").string();
  struct Case {
    std::string defaultExtension;
    int typeChosen;  // row chosen with the keys, -1 none
    QString firstRow, name, answer;
  };
  const Case cases[] = {
      {"pdf", 1, "PDF", "chosen", "chosen.png"},  // the PNG row chosen, a name without an extension
      {"png", -1, "PNG", "shown", "shown.png"},   // the default type's row is shown first
      {"pdf", -1, "PDF", "typed.svg", "typed.svg"},  // a typed extension is the user's
      {"pdf", 2, "PDF", "any", "any.pdf"},        // a row without one keeps the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    request.defaultExtension = c.defaultExtension;
    QString firstRow;
    QTimer poll;
    // PromptFileName blocks while the dialog is open, so a repeating timer plays the user. It
    // stops at the first tick that finds the dialog, so the steps run once per case.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      poll.stop();
      // Read before any key is sent, so it is the row the dialog offered by itself.
      firstRow = dialog->selectedNameFilter();
      // These are object names inside Qt's own file dialog; a native dialog would have no such
      // children.
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(types, nullptr);
      ASSERT_NE(name, nullptr);
      // One key press moves one row, so going from row 0 to row 2 takes two Downs. With -1 the
      // loop is skipped and the offered row stays.
      while (c.typeChosen >= 0 && types->currentIndex() != c.typeChosen) {
        QKeyEvent down(QEvent::KeyPress, types->currentIndex() < c.typeChosen ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(types, &down);
      }
      name->setText(c.name);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(name, &enter);
    });
    poll.start(20);
    const auto chosen = host_->PromptFileName(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(firstRow.startsWith(c.firstRow)) << firstRow.toStdString();
    EXPECT_EQ(QString::fromStdString(chosen->filename().string()), c.answer);
  }
}

// Label and patterns alternate between bars, and a double bar ends the list. In Qt's form the
// patterns stand in brackets, separated by spaces instead of semicolons, and entries are joined
// with ";;". A label that already shows its pattern does not get it twice.
TEST(GuiFilters, FileDialogFiltersConvertToQtForm) {
  EXPECT_EQ(ConvertFilter("Problem (*.pbm)|*.pbm|All files|*.*||"), "Problem (*.pbm);;All files (*.*)");
  EXPECT_EQ(ConvertFilter("Pictures|*.png;*.svg||"), "Pictures (*.png *.svg)");
}

}  // namespace
}  // namespace kv::gui
