// The problem's windows in the desktop, driven by keys and clicks on the offscreen platform:
// File New through the new-problem wizard for every kind, the problem tree's commands (open,
// solve on the worker, analyse), a problem whose files are missing, the property sheet's ranges
// and the links page with the document layer's link rules.

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

#include "app/desktop/child_frame.h"
#include "app/desktop/document_views.h"
#include "data/gui/label_clipboard.h"
#include "platform/gui/frames.h"
#include "data/gui/label_view.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/doc_template.h"
#include "platform/gui/qt_text.h"
#include "data/library/data_labels.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_sheet.h"
#include "problem/gui/problem_summary.h"
#include "problem/gui/send_problem_dialog.h"
#include "ui/gui/panes/properties_pane.h"
#include "problem/sheet/problem_sheet_rules.h"
#include "problem/status/results_status.h"
#include "problem/steps/results_openers.h"
#include "problem/steps/solve_steps.h"
#include "problem/file/problem_file.h"
#include "kit/format/temperature_units.h"
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <condition_variable>
#include <mutex>
#include "testing/bytes.h"
#include "platform/base/services/trace.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;
using testing::PumpUntil;
using ProblemGui::CProblemPropsGeneral;
using ProblemGui::CProblemPropsLink;
using ProblemGui::CProblemPropsName;
using ProblemGui::CProblemPropsTiming;
namespace fs = std::filesystem;

// Events are sent directly and handled before the call returns, so no window has to be active. If
// the press opens something modal, the release is sent after that has closed.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

// Replaces an edit's text as a user does: select all, then type.
void Type(QWidget* w, const QString& text) {
  // After select-all and Backspace the field is empty, so an empty text clears it. The range tests
  // use that for the missing data file name.
  w->setFocus();
  Key(w, Qt::Key_A, Qt::ControlModifier);
  Key(w, Qt::Key_Backspace);
  // A line edit inserts the text an event carries, so the key code can be 0. Sending one event per
  // character makes checks that run while typing see each intermediate text.
  for (QChar c : text) Key(w, 0, Qt::NoModifier, QString(c));
}

// Qt gives the button state as it is after the event, hence the left button held in the press and
// none in the release. Buttons act on the release, so both events are needed.
void Click(QWidget* w) {
  const QPoint at = w->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Picks a combo entry by the keyboard (Home, then Down), which sends its selection change.
void Choose(QComboBox* combo, int index) {
  // The index counts entries from the top of the list; it is not a kind or unit number, for which
  // the callers use the PositionOf functions. Each entry passed on the way becomes current for a
  // moment and has its change handled.
  combo->setFocus();
  Key(combo, Qt::Key_Home);
  for (int k = 0; k < index; ++k) Key(combo, Qt::Key_Down);
}

// Gives null when the page has no control with that id. Type, Click and Choose use the pointer
// unchecked, so the id must belong to the page that is passed.
template <class W> W* Control(kv::gui::Dialog* page, int id) {
  kv::gui::Control* c = page->GetDlgItem(id);
  return c != nullptr ? c->As<W>() : nullptr;
}

// Gives null when nothing modal is open, and also when the modal window in front is something
// else, such as a message box.
kv::gui::PropertySheet* ActiveSheet() {
  return dynamic_cast<kv::gui::PropertySheet*>(QApplication::activeModalWidget());
}

// Runs `drive` once the modal sheet is up (the code that opens it waits in its loop meanwhile).
void WhenSheetShows(std::function<void(kv::gui::PropertySheet&)> drive) {
  // The function object is shared so that each timer can start the next attempt after this
  // function has returned.
  auto attempt = std::make_shared<std::function<void(int)>>();
  *attempt = [drive, attempt](int left) {
    if (kv::gui::PropertySheet* sheet = ActiveSheet(); sheet != nullptr && sheet->isVisible()) {
      // The callback runs inside the sheet's modal loop and has to close the sheet, or the code
      // that opened it does not go on.
      drive(*sheet);
      return;
    }
    if (left > 0) QTimer::singleShot(20, [attempt, left] { (*attempt)(left - 1); });
  };
  // Up to 200 further tries at 20 ms each give the sheet about four seconds to appear. After that
  // the attempts end silently, so callers set a flag in the callback and assert it afterwards. An
  // ASSERT within the callback leaves just the callback.
  QTimer::singleShot(20, [attempt] { (*attempt)(200); });
}

// Writes a problem file with changed properties (a copy of a problem's).
void WriteVariant(const fs::path& from, const fs::path& to, const std::function<void(ProblemProps&)>& change) {
  // Failures here are fatal assertions in a helper, which end the helper but not the test. A
  // caller that must stop wraps the call in ASSERT_NO_FATAL_FAILURE.
  std::string error;
  std::optional<ProblemProps> props = ReadProblemPropsFromFile(from.string(), &error);
  ASSERT_TRUE(props) << error;
  props->pathName = to.string();
  // Stored names resolved, so the copy names the same files wherever it lies.
  for (int slot = 0; slot < 4; ++slot) props->files[static_cast<std::size_t>(slot)] = props->GetStoredPath(slot);
  // Runs after the names have been resolved, so a callback finds full paths in files and may
  // replace any of them, as the variants with another data extension do.
  change(*props);
  kv::base::File file(to, kv::base::File::modeCreate | kv::base::File::modeWrite);
  WriteProblemFile(file, *props);
  // Closed before returning, as the callers go on to open the written file in the desktop.
  file.Close();
}

// Shared ground for the tests of the problem's windows. They find documents by path and trees by
// document, and ask again after anything that may close one, since the pointers do not outlive the
// document or its view.
class ProblemWindowsTest : public DesktopTest {
protected:
  std::vector<ProblemOutlineView*> Trees() {
    std::vector<ProblemOutlineView*> out;
    // The problem trees sit in docked panes, not in child frames, so the pane registry is
    // searched. Panes without a frame, or with another active view, are passed over.
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) out.push_back(view);
    return out;
  }
  // Null when no tree shows the problem; with two trees on one problem the first one registered is
  // returned.
  ProblemOutlineView* TreeOf(CProblemDoc* problem) {
    for (ProblemOutlineView* tree : Trees())
      if (tree->GetDocument() == problem) return tree;
    return nullptr;
  }
  // The path must equal the document's own path name. After a close this lookup, giving null, is
  // how the tests learn that the problem has gone.
  CProblemDoc* ProblemAt(const fs::path& path) {
    for (CProblemDoc* problem : app->GetProblemDocuments())
      if (problem->GetPathName() == path) return problem;
    return nullptr;
  }
  // Writes just the named example into the test's own folder, so a test may delete, copy or change
  // the files freely.
  kv::examples::WrittenExample Example(const std::string& name) {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, name), "");
    return written.at(0);
  }
  /// A problem open in the desktop with its tree, the labels of either set (0: the data
  /// file's, 1: the library's) and the message boxes shown meanwhile.
  struct LibraryProblem {
    CProblemDoc* problem = nullptr;
    ProblemOutlineView* tree = nullptr;
    // Watches from the moment the struct is declared, which is before the desktop starts, so boxes
    // raised while the problem opens are recorded too.
    testing::MessageBoxWatcher boxes;
    // Asks the problem again at each call instead of keeping a pointer, so the result is the label
    // object the problem uses now.
    std::shared_ptr<DataLabels> Labels(int set) const {
      return UnwrapDataLabels((set == 0 ? problem->GetDataLabels() : problem->GetLibraryLabels()).get());
    }
  };
  /// Starts the desktop with the coaxial capacitor whose problem names the same labels once
  /// more as its library data file.
  void StartWithLibraryLabels(LibraryProblem& started) {
    // The result comes back through a parameter because fatal assertions need a function returning
    // void.
    const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
    const fs::path library = folder / "examples" / "library.des";
    // The library is a copy of the data file under another name. Both sets therefore start with
    // the same labels but are separate files, and a change to one can be told from a change to the
    // other.
    fs::copy_file(coax.data, library);
    const fs::path withLibrary = folder / "examples" / "with-library.pbm";
    ASSERT_NO_FATAL_FAILURE(
        WriteVariant(coax.problem, withLibrary, [&](ProblemProps& p) { p.files[kLibrarySlot] = library.string(); }));
    ASSERT_EQ(Start({withLibrary.string()}), StartResult::Running);
    Pump(50);
    started.problem = ProblemAt(withLibrary);
    ASSERT_NE(started.problem, nullptr);
    started.tree = TreeOf(started.problem);
    ASSERT_NE(started.tree, nullptr);
  }
};

TEST_F(ProblemWindowsTest, NewProblemForEveryKindNamesAndCreatesItsFiles) {
  ASSERT_EQ(Start(), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  fs::create_directories(folder / "new");
  // The loop runs over positions in the kind list, and KindAtPosition turns each into the kind
  // number the problem is expected to store.
  for (int position = 0; position < 10; ++position) {
    const int kind = ProblemSheet::KindAtPosition(position);
    SCOPED_TRACE("kind " + std::to_string(kind));
    // The kind in the name keeps the ten problems and their files apart in one folder.
    const std::string name = "p" + std::to_string(kind);
    bool drove = false;
    // The wizard is modal, so the callback has to be set up before the command that opens it. Its
    // captures stay valid because that command returns after the wizard has closed.
    WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
      drove = true;
      auto* page = dynamic_cast<CProblemPropsName*>(sheet.GetActivePage());
      ASSERT_NE(page, nullptr);
      EXPECT_FALSE(sheet.WizardButtons() & kv::gui::PSWIZB_NEXT) << "no name yet";
      Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString((folder / "new").string()));
      Type(Control<QLineEdit>(page, CProblemPropsName::kName), kv::gui::ToQString(name));
      EXPECT_TRUE(sheet.WizardButtons() & kv::gui::PSWIZB_NEXT);
      // This button leads from the name page to the general page, as the cast below confirms.
      Click(sheet.Button(0x3024));
      auto* general = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
      ASSERT_NE(general, nullptr);
      // The model's file name is proposed from the problem name typed on the page before.
      EXPECT_EQ(Control<QLineEdit>(general, CProblemPropsGeneral::kModel)->text().toStdString(), name + ".mod");
      Choose(Control<QComboBox>(general, CProblemPropsGeneral::kKind), position);
      // Transient kinds need their times before Finish. For the other kinds the general page is
      // the last one filled in.
      if (ProblemProps::IsTransient(kind)) {
        Click(sheet.Button(0x3024));
        ASSERT_NE(dynamic_cast<CProblemPropsTiming*>(sheet.GetActivePage()), nullptr) << "transient kinds have a Timing page";
        auto* timing = sheet.GetActivePage();
        Type(Control<QLineEdit>(timing, CProblemPropsTiming::kTimeLimit), "10");
        Type(Control<QLineEdit>(timing, CProblemPropsTiming::kStep), "1");
        Type(Control<QLineEdit>(timing, CProblemPropsTiming::kInterval), "2");
      }
      Click(sheet.Button(kv::gui::ID_WIZFINISH));
    });
    // Sent to the main window, as the File menu would. It returns when the wizard has been
    // finished.
    SendCommand(Main(), 57600);
    Pump(50);
    ASSERT_TRUE(drove);
    const fs::path path = folder / "new" / (name + ".pbm");
    CProblemDoc* problem = ProblemAt(path);
    ASSERT_NE(problem, nullptr) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(problem->kind, kind);
    // The data file's extension depends on the kind's data, so the expected name is built from the
    // same table the program uses.
    const std::string dataExtension = BuiltInDefaultExtension(kDataSlot, kDataSlot, ProblemProps::DataKindOf(kind));
    EXPECT_EQ(problem->GetModelPath(), (folder / "new" / (name + ".mod")).string());
    EXPECT_EQ(problem->GetDataPath(), (folder / "new" / (name + dataExtension)).string());
    if (ProblemProps::IsTransient(kind)) {
      // In the schedules, entry 1 of the first array is the time limit typed as 10 and entry 2 of
      // the second is the output interval typed as 2.
      EXPECT_EQ(problem->computeSchedule[1], 10.0f);
      EXPECT_EQ(problem->outputSchedule[2], 2.0f);
    }
    // Saving the new problem writes it with its model and data files.
    SendCommand(*problem, ProblemCommands::kSaveAll);
    Pump(20);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(problem->GetModelPath())) << boxes.Texts().join("|").toStdString();
    EXPECT_TRUE(fs::exists(problem->GetDataPath()));
    ProblemOutlineView* tree = TreeOf(problem);
    ASSERT_NE(tree, nullptr);
    const QStringList lines = tree->Lines();
    EXPECT_TRUE(lines.join("|").contains(kv::gui::ToQString("Data: " + name + dataExtension))) << lines.join("|").toStdString();
    // The tree must have noticed the save by itself; nothing here asks it to rebuild.
    EXPECT_FALSE(lines.join("|").contains("(missing)")) << lines.join("|").toStdString();
  }
}


// Opens the tree's context menu from the keyboard and picks the entry with that mnemonic.
void PickFromMenu(QWidget* tree, QChar mnemonic) {
  // The timer is set before the menu opens, because sending the context menu event does not return
  // while the menu is up.
  QTimer::singleShot(30, [mnemonic] {
    if (QWidget* popup = QApplication::activePopupWidget())
      Key(popup, QKeySequence(QString(mnemonic)).isEmpty() ? 0 : QKeySequence(QString(mnemonic))[0], Qt::NoModifier,
          QString(mnemonic).toLower());
  });
  // An event with the keyboard reason stands for the menu key, so the entries belong to the tree's
  // current item. Callers select that item first.
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), tree->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(tree, &event);
}

// Holds the scalar solver until released, so a test sees the event loop run during a solve.
class HeldSolver {
public:
  HeldSolver() {
    // The whole set of steps is kept so that the destructor can put it back; only the scalar
    // solver is replaced meanwhile.
    previous_ = kv::solvers::GetSolveSteps();
    kv::solvers::SolveSteps steps = previous_;
    // A copy of the real step, so the hold delays the solve but does not change its result.
    const kv::solvers::SolveStep inner = previous_.solveScalar;
    steps.solveScalar = [this, inner](CProblemDoc& doc, SolveDialog& dialog) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      // The condition is checked before waiting, so a Release that came earlier is not missed. The
      // limit of 20 seconds lets the worker go on even if a failing test does not release it.
      released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; });
      // Unlocked before the real solve, which may take a while; otherwise Entered and Release
      // would block the GUI thread until it ended.
      lock.unlock();
      return inner(doc, dialog);
    };
    kv::solvers::SetSolveSteps(steps);
  }
  // Releases first, so a test that leaves early through an ASSERT does not leave the worker
  // waiting, and then restores the steps for later tests.
  ~HeldSolver() {
    Release();
    kv::solvers::SetSolveSteps(previous_);
  }
  // Reads a flag the worker sets, hence the lock. True means the solver has been reached, not that
  // it has finished.
  bool Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  // May be called more than once. The flag is not set back, so any later solve through the same
  // object passes without waiting.
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

private:
  kv::solvers::SolveSteps previous_;
  // Guards the two flags below, which the worker and the GUI thread share.
  std::mutex mutex_;
  std::condition_variable released_;
  bool entered_ = false, release_ = false;
};

TEST_F(ProblemWindowsTest, TheTreeOpensSolvesOnTheWorkerAndAnalyses) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  int opened = 0;
  kv::post::ResultsOpeners openers;
  // Counts the requests to open results and opens no document, so the test can follow them as a
  // plain number: 1 after the first solve, 2 after Analyse, 3 after the stale case.
  openers.openGeneral = [&opened](CProblemDoc&) -> kv::doc::Document* {
    ++opened;
    return nullptr;
  };
  // The openers are shared by the whole program, and the new one refers to a local counter. The
  // returned previous set is put back at the end of the test.
  const kv::post::ResultsOpeners previousOpeners = kv::post::SetResultsOpeners(openers);
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  // Each line is a node's full path with slashes between the levels, so a match such as /Links/No
  // links checks the nesting as well as the text.
  const QString all = tree->Lines().join("|");
  EXPECT_TRUE(all.contains("/Model: coaxial_capacitor.mod")) << all.toStdString();
  EXPECT_TRUE(all.contains("/Data: coaxial_capacitor.des/Blocks/PTFE")) << all.toStdString();
  EXPECT_TRUE(all.contains("/Links/No links"));
  // Before the first solve the results node carries this message in place of the up-to-date text.
  EXPECT_TRUE(all.contains("/Results: " + kv::gui::ToQString(kv::base::LoadResString(4006)))) << all.toStdString();

  // Enter on the model's node opens the model.
  tree->setFocus();
  // Return acts on the current item, so the model's file node is selected before the key is sent.
  tree->setCurrentItem(tree->FindItem(ProblemTree::NodeKind::File, kModelSlot));
  Key(tree, Qt::Key_Return);
  Pump(50);
  EXPECT_NE(problem->GetModelDocument(), nullptr) << "the model document opened";

  // Selecting a label tells the problem's label observers (the model editor highlights it).
  struct Recorder final : LabelEventObserver {
    void Notify(const TypedLabelEvent& e) override { events.push_back({std::string(e.name), e.kind}); }
    std::vector<std::pair<std::string, int>> events;
  } recorder;
  // The observer is a local object, so it is detached again before the test goes on.
  problem->LabelEventSource().Attach(&recorder);
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == "PTFE") tree->setCurrentItem(*it);
  problem->LabelEventSource().Detach(&recorder);
  ASSERT_FALSE(recorder.events.empty());
  // The last event is the one compared: the name of the selected label with kind 0, the list that
  // FindLabelItem calls 0 as well.
  EXPECT_EQ(recorder.events.back(), (std::pair<std::string, int>{"PTFE", 0}));

  // Solve from the context menu: the solve runs on the worker while this thread goes on.
  {
    // Scoped by the braces, so the real solver is back in place before the results are checked.
    HeldSolver held;
    tree->setCurrentItem(tree->topLevelItem(0));
    PickFromMenu(tree, 'S');
    // Waits up to two seconds for the worker to reach the held solver. The message shows the boxes
    // seen, since a refused solve would have said why in one.
    for (int k = 0; k < 100 && !held.Entered(); ++k) Pump(20);
    ASSERT_TRUE(held.Entered()) << boxes.Texts().join("|").toStdString();
    EXPECT_TRUE(problem->IsSolving());
    Pump(50);   // the event loop runs while the solver is held
    EXPECT_TRUE(problem->IsSolving());
    held.Release();
    // Up to ten seconds for the solve itself. The event loop has to run, because the end of the
    // solve is handled on this thread.
    for (int k = 0; k < 500 && problem->IsSolving(); ++k) Pump(20);
  }
  Pump(100);
  std::string reason;
  // Zero means the results are newer than all they depend on; otherwise the reason names what is
  // out of date.
  EXPECT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  EXPECT_TRUE(boxes.Texts().contains(kv::gui::ToQString(kv::base::LoadResString(1010)))) << boxes.Texts().join("|").toStdString();
  EXPECT_EQ(opened, 1) << "Yes to the results question opens them";
  // The tree hears of the finished solve through the event loop; under load that takes a while.
  for (int k = 0; k < 100 && !tree->Lines().join("|").contains("Results: up to date"); ++k) Pump(20);
  EXPECT_TRUE(tree->Lines().join("|").contains("Results: up to date")) << tree->Lines().join("|").toStdString();

  // Analyse from the results node's menu.
  tree->setCurrentItem(tree->FindItem(ProblemTree::NodeKind::Results));
  // The results are current, so the request opens them at once without a question, and the count
  // goes from 1 to 2.
  PickFromMenu(tree, 'A');
  Pump(50);
  EXPECT_EQ(opened, 2);

  // Analyse with stale results: after Yes to solving first, the solve runs on the worker (this
  // thread goes on), and the finished solve offers the results.
  Pump(1100);
  // Marks the problem as changed now. The wait before it makes that a later whole second than the
  // one the results were written in.
  problem->TouchTimeStamp();
  ASSERT_NE(CheckResultsStatus(*problem, &reason), 0);
  {
    HeldSolver held;
    tree->setCurrentItem(tree->FindItem(ProblemTree::NodeKind::Results));
    PickFromMenu(tree, 'A');
    for (int k = 0; k < 100 && !held.Entered(); ++k) Pump(20);
    ASSERT_TRUE(held.Entered()) << boxes.Texts().join("|").toStdString();
    Pump(50);
    EXPECT_TRUE(problem->IsSolving()) << "the GUI thread did not wait for the solve";
    // The count is still 2 while the solver is held: results are offered when the solve ends, not
    // when it begins.
    EXPECT_EQ(opened, 2);
    held.Release();
    for (int k = 0; k < 500 && problem->IsSolving(); ++k) Pump(20);
  }
  Pump(100);
  EXPECT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  EXPECT_EQ(opened, 3);
  // Removes the opener that refers to the local counter before the counter goes out of scope.
  kv::post::SetResultsOpeners(previousOpeners);
}

TEST_F(ProblemWindowsTest, AFailedSolveFromTheTreeIsToldInABoxOnTheStatusBarAndInTheLog) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  // The data's label renamed in place: the model's block of that name has no data now.
  QTreeWidgetItem* label = tree->FindLabelItem("PTFE", 0, 0);
  ASSERT_NE(label, nullptr);
  tree->setFocus();
  tree->setCurrentItem(label);
  // F2 opens an edit on the node itself, which then holds the focus. That is how the next lines
  // get hold of it.
  Key(tree, Qt::Key_F2);
  Pump(20);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  for (QChar c : QString("Teflon")) Key(editor, 0, Qt::NoModifier, QString(c));
  // Return commits the new name. The model's block is still called PTFE, so the solve now finds a
  // label without data.
  Key(editor, Qt::Key_Return);
  Pump(20);

  // Solved from the menu: the worker fails, and the user is told once in a box, on the status
  // bar and in the log; no results question comes.
  kv::base::ScopedTraceCapture log;
  tree->setCurrentItem(tree->topLevelItem(0));
  PickFromMenu(tree, 'S');
  // The question whether to save the renamed label comes first; the next box is pictured.
  EXPECT_TRUE(PumpUntil([&] { return !boxes.Texts().isEmpty(); })) << "no question before the solve";
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  // The first box is the save question. From here the next one is pictured, which is the box
  // telling of the failure.
  boxes.SaveFirstPicture(KV_BINARY_DIR "/screenshots/failed-solve-box.png");
  const QString text = "The block label PTFE has no data.";
  // Both conditions are awaited, since the end of the solve and the box that reports it need not
  // come in the same turn of the event loop.
  EXPECT_TRUE(PumpUntil([&] { return !problem->IsSolving() && boxes.Texts().contains(text); }))
      << boxes.Texts().join("|").toStdString();
  Pump(100);
  Main().grab().save(KV_BINARY_DIR "/screenshots/failed-solve-status-bar.png");
  // Exactly one box may carry the text; a second report by another path would raise the count.
  EXPECT_EQ(boxes.Texts().count(text), 1) << boxes.Texts().join("|").toStdString();
  // Message 1010 is the question that a successful solve ends with, so it must be absent here.
  EXPECT_FALSE(boxes.Texts().contains(kv::gui::ToQString(kv::base::LoadResString(1010))));
  EXPECT_EQ(Main().StatusBar().PaneText(0), "Solving " + kv::gui::ToQString(problem->GetTitle()) + " failed: " + text);
  EXPECT_TRUE(log.Contains(text.toStdString()));
  // The document keeps the failure too, apart from what was shown.
  EXPECT_FALSE(problem->GetSolveError().IsOk());
}

TEST_F(ProblemWindowsTest, TheTreeUpdatesOnlyTheLabelAnUpdateNames) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  // The data file is opened as a document of its own as well, which gives the test a second view
  // that edits the labels the problem's tree shows.
  ASSERT_EQ(Start({coax.data.string(), coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  kv::datagui::CDataTreeView* data = nullptr;
  // The data view lies in a child frame of the main window and is found by its type.
  for (kv::doc::Frame* child : Main().Children())
    if (auto* view = dynamic_cast<kv::datagui::CDataTreeView*>(child->GetActiveView())) data = view;
  ASSERT_NE(data, nullptr);

  // The item pointers are kept on purpose: finding the same pointer again later proves that the
  // node was kept and not rebuilt.
  QTreeWidgetItem* ptfe = tree->FindLabelItem("PTFE", 0, 0);
  ASSERT_NE(ptfe, nullptr);
  QTreeWidgetItem* blocks = ptfe->parent();
  blocks->setExpanded(true);
  QTreeWidgetItem* modelNode = tree->FindItem(ProblemTree::NodeKind::File, kModelSlot);
  // Selects a node that no label update concerns, so a selection that moves without being asked to
  // would show.
  tree->setCurrentItem(modelNode);

  // A label made in the data document's view: its node comes, the rest of the tree stays (the
  // same items, the head still open, the selection where it was).
  data->AddNewLabel(0);
  Pump(20);
  const auto [name, list] = data->SelectedLabel();
  ASSERT_EQ(list, 0);
  ASSERT_FALSE(name.empty());
  QTreeWidgetItem* added = tree->FindLabelItem(name, 0, 0);
  ASSERT_NE(added, nullptr) << tree->Lines().join("|").toStdString();
  EXPECT_EQ(added->parent(), blocks);
  EXPECT_EQ(tree->FindLabelItem("PTFE", 0, 0), ptfe) << "the other labels' nodes are kept";
  EXPECT_TRUE(blocks->isExpanded());
  EXPECT_EQ(tree->currentItem(), modelNode) << "an update without selection keeps the selection";
  EXPECT_EQ(tree->NodeOf(added)->kind, ProblemTree::NodeKind::Label);

  // Deleted there: its node goes.
  data->RemoveLabel(name, 0);
  Pump(20);
  EXPECT_EQ(tree->FindLabelItem(name, 0, 0), nullptr);
  EXPECT_EQ(tree->FindLabelItem("PTFE", 0, 0), ptfe);

  // An update with a label to select (hint 4 + list): a label no file defines gets a void node,
  // selected and shown.
  blocks->setExpanded(false);
  // The hint is the list number plus 4 when the named label is to be selected; here 4 + 0 means
  // select in the block list.
  problem->UpdateAllViews(nullptr, 4, kv::doc::HintObject::Of("Nowhere"));
  QTreeWidgetItem* nowhere = tree->FindLabelItem("Nowhere", 0, 0);
  ASSERT_NE(nowhere, nullptr);
  EXPECT_EQ(tree->NodeOf(nowhere)->kind, ProblemTree::NodeKind::VoidLabel);
  EXPECT_EQ(tree->currentItem(), nowhere);
  EXPECT_TRUE(blocks->isExpanded());
  // Named again without selection: the model does not use it, so it goes.
  problem->UpdateAllViews(nullptr, 0, kv::doc::HintObject::Of("Nowhere"));
  EXPECT_EQ(tree->FindLabelItem("Nowhere", 0, 0), nullptr);
  // A label the file defines, to select: its own node is selected.
  problem->UpdateAllViews(nullptr, 4, kv::doc::HintObject::Of("PTFE"));
  EXPECT_EQ(tree->currentItem(), ptfe);
  EXPECT_EQ(tree->FindLabelItem("PTFE", 0, 0), ptfe);
}

TEST_F(ProblemWindowsTest, ClosingTheProblemTreeClosesTheProblemsOtherViews) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  kv::doc::Frame* first = tree->GetParentFrame();
  ASSERT_NE(first, nullptr);
  // The second window shows the same document, so there are two views before the first frame goes.
  kv::doc::Frame* second = OpenNewWindow(*problem, first, nullptr);
  ASSERT_NE(second, nullptr);
  Pump(20);
  ASSERT_EQ(problem->Views().size(), 2u);
  // Closing one frame of two leaves the document open by the frame rules; the tree's going
  // closes the other view, and with it the problem.
  ASSERT_TRUE(kv::doc::CloseFrame(*first));
  Pump(50);
  // Looked up by path again; the problem pointer above must not be used once the document has
  // closed.
  EXPECT_EQ(ProblemAt(coax.problem), nullptr) << "the problem closed with its last view";
  EXPECT_TRUE(Trees().empty());
}

TEST_F(ProblemWindowsTest, AProblemWhoseFilesAreMissingOpensAndShowsThem) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  // Removed before the desktop starts, so the problem is opened with both names leading nowhere.
  fs::remove(coax.model);
  fs::remove(coax.data);
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr) << boxes.Texts().join("|").toStdString();
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  const QString all = tree->Lines().join("|");
  // The letter case is ignored, so the check rests on the name and its mark but not on how the
  // tree spells them.
  EXPECT_TRUE(all.contains("/Model: coaxial_capacitor.mod (missing)", Qt::CaseInsensitive)) << all.toStdString();
  EXPECT_TRUE(all.contains("/Data: coaxial_capacitor.des (missing)", Qt::CaseInsensitive)) << all.toStdString();
  // The solve check names the missing model.
  std::string reason;
  // A nonzero result means the solve cannot start. The text is that of the missing model, although
  // the data file is missing too.
  EXPECT_NE(CheckSolveInputs(*problem, &reason), 0);
  EXPECT_EQ(reason, kv::base::LoadResString(4008));
}


// A new problem's data file, saved after the tree was built (from the data's own window): the
// next time the tree takes the focus it shows the file with its label lists.
TEST_F(ProblemWindowsTest, AFileThatAppearsLaterShowsWhenTheTreeTakesTheFocus) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start(), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  fs::create_directories(folder / "new");
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    auto* page = dynamic_cast<CProblemPropsName*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString((folder / "new").string()));
    Type(Control<QLineEdit>(page, CProblemPropsName::kName), "later");
    Click(sheet.Button(0x3024));
    // Finished without a save, so the problem is open while its data file is not on disk yet.
    Click(sheet.Button(kv::gui::ID_WIZFINISH));
  });
  SendCommand(Main(), 57600);
  Pump(50);
  CProblemDoc* problem = ProblemAt(folder / "new" / "later.pbm");
  ASSERT_NE(problem, nullptr) << boxes.Texts().join("|").toStdString();
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->Lines().join("|").contains("/Data: later.des (missing)")) << tree->Lines().join("|").toStdString();
  // The label heads come from the file's contents, so a missing file shows its name alone.
  ASSERT_FALSE(tree->Lines().join("|").contains("/Data: later.des/Blocks")) << "no label heads while missing";
  // Copied behind the program's back: no document and no view is told about it.
  fs::copy_file(coax.data, folder / "new" / "later.des");
  // The event is sent directly instead of through setFocus, which would do nothing if the tree
  // already held the focus.
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(tree, &in);
  Pump(20);
  const QString all = tree->Lines().join("|");
  EXPECT_FALSE(all.contains("later.des (missing)")) << all.toStdString();
  EXPECT_TRUE(all.contains("/Data: later.des/Blocks")) << all.toStdString();
  EXPECT_TRUE(all.contains("/Data: later.des/Edges")) << all.toStdString();
}

// Starts a solve and returns when it has ended or after about ten seconds, so callers check the
// results status themselves. A message box watcher has to be alive meanwhile, since a solve ends
// with a box that something must answer.
void SolveAndWait(CProblemDoc* problem) {
  SendCommand(*problem, ProblemCommands::kSolve);
  for (int k = 0; k < 500 && problem->IsSolving(); ++k) Pump(20);
  // A last stretch of the event loop for what follows the solve: its box, the tree's update and
  // the offer of the results.
  Pump(50);
}

// A new problem is 1 m deep whatever length unit the wizard is given: the z length edit goes
// on showing 1 m in each chosen unit, with the unit's name beside it, and the problem file
// holds 1 (metres). A length typed in the chosen unit is stored in metres.
TEST_F(ProblemWindowsTest, NewProblemIsOneMetreDeepInEveryLengthUnit) {
  ASSERT_EQ(Start(), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  fs::create_directories(folder / "depth");
  // One string with a line for each unit, picked by unit number and not by position in the list.
  const std::string unitNames = kv::base::LoadResString(799);
  struct Case {
    int position;
    const char* typed;  ///< null: the value shown is kept
    float metres;
  };
  // The first eight entries go through all positions with the shown depth left alone. The last two
  // type a value: 25 mm is 0.025 m, and 2 ft is 2 x 0.3048 = 0.6096 m.
  const Case cases[] = {{0, nullptr, 1}, {1, nullptr, 1}, {2, nullptr, 1}, {3, nullptr, 1}, {4, nullptr, 1},
                        {5, nullptr, 1}, {6, nullptr, 1}, {7, nullptr, 1}, {1, "25", 0.025f}, {6, "2", 0.6096f}};
  int n = 0;
  for (const Case& c : cases) {
    const int unit = ProblemSheet::UnitAtPosition(c.position);
    SCOPED_TRACE("unit " + std::to_string(unit) + (c.typed ? std::string(" typed ") + c.typed : std::string()));
    // The counter goes up here, so inside the callback below it is already one more than the
    // number in the name.
    const std::string name = "d" + std::to_string(n++);
    bool drove = false;
    // Filled in inside the callback, as the controls are gone once the wizard has closed.
    QString shown, shownUnit;
    WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
      drove = true;
      auto* page = dynamic_cast<CProblemPropsName*>(sheet.GetActivePage());
      ASSERT_NE(page, nullptr);
      Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString((folder / "depth").string()));
      Type(Control<QLineEdit>(page, CProblemPropsName::kName), kv::gui::ToQString(name));
      Click(sheet.Button(0x3024));
      auto* general = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
      ASSERT_NE(general, nullptr);
      auto* z = Control<QLineEdit>(general, CProblemPropsGeneral::kZLength);
      auto* zUnit = Control<QLabel>(general, CProblemPropsGeneral::kZLengthUnit);
      ASSERT_NE(zUnit, nullptr);
      // Tests visibility relative to the page, which also holds if a window above it is not shown.
      EXPECT_TRUE(zUnit->isVisibleTo(general));
      EXPECT_FALSE(zUnit->text().isEmpty()) << "the unit shows from the start";
      // Every unit passed on the way (Home, then Down) converts the shown length.
      Choose(Control<QComboBox>(general, CProblemPropsGeneral::kUnit), c.position);
      // Typed after the unit has been chosen, so the number is meant in that unit. Typed before,
      // it would have been converted with the rest.
      if (c.typed != nullptr) Type(z, c.typed);
      shown = z->text();
      shownUnit = zUnit->text();
      // True for the second case, position 1, which shows the depth in millimetres.
      if (n == 2) {
        const fs::path shots = fs::path(KV_BINARY_DIR) / "test-output";
        fs::create_directories(shots);
        sheet.grab().save(kv::gui::ToQString((shots / "desktop-new-problem-z-length-mm.png").string()));
      }
      Click(sheet.Button(kv::gui::ID_WIZFINISH));
    });
    SendCommand(Main(), 57600);
    Pump(50);
    ASSERT_TRUE(drove);
    EXPECT_EQ(shownUnit.toStdString(), kv::base::GetLine(unitNames, unit));
    if (c.typed == nullptr) {
      // Converted back to metres the depth must be 1 whatever the unit; in millimetres, for
      // example, the edit shows 1000 and 1000 x 0.001 = 1.
      EXPECT_NEAR(shown.toDouble() * MetresPerLengthUnit(unit), 1.0, 1e-6) << shown.toStdString();
    }
    const fs::path path = folder / "depth" / (name + ".pbm");
    CProblemDoc* problem = ProblemAt(path);
    ASSERT_NE(problem, nullptr) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(problem->lengthUnit, unit);
    EXPECT_FLOAT_EQ(problem->zLength, c.metres);
    // The file holds metres.
    SendCommand(*problem, ProblemCommands::kSaveAll);
    Pump(20);
    std::string error;
    // Read from the file independently of the open document, so a value right in memory but wrong
    // on disk would be noticed.
    const std::optional<ProblemProps> read = ReadProblemPropsFromFile(path.string(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_FLOAT_EQ(read->zLength, c.metres);
    EXPECT_EQ(read->lengthUnit, unit);
  }
}

// The z length is kept in metres: a new length unit of an open problem shows the same depth in
// it, and OK stores the depth as it was.
TEST_F(ProblemWindowsTest, ANewLengthUnitShowsTheZLengthInItAndKeepsItsMetres) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  // Each case is the unit stored, the unit chosen and the depth in metres. These are unit numbers,
  // turned into list positions by PositionOfUnit further down.
  struct Case { int from, to; float metres; } cases[] = {{1, 0, 1}, {0, 7, 0.002f}, {7, 1, 0.25f}, {4, 3, 2}};
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    // The number of paths collected so far makes the names unit0, unit1 and so on, in the order of
    // the cases.
    const fs::path path = coax.problem.parent_path() / ("unit" + std::to_string(paths.size()) + ".pbm");
    WriteVariant(coax.problem, path, [&](ProblemProps& p) {
      p.lengthUnit = c.from;
      p.zLength = c.metres;
    });
    paths.push_back(path.string());
  }
  // All four problems are open at once, so each round has to find its own tree before sending
  // keys.
  ASSERT_EQ(Start(paths), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE("unit " + std::to_string(c.from) + " to " + std::to_string(c.to));
    CProblemDoc* problem = ProblemAt(paths[k]);
    ASSERT_NE(problem, nullptr);
    ProblemOutlineView* tree = TreeOf(problem);
    ASSERT_NE(tree, nullptr);
    bool drove = false;
    QString before, after;
    // Return on the root item opens the property sheet. As it is modal, the steps to take in it
    // are prepared first.
    WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
      drove = true;
      auto* page = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
      ASSERT_NE(page, nullptr);
      auto* z = Control<QLineEdit>(page, CProblemPropsGeneral::kZLength);
      // Read before and after the unit changes, so the conversion on screen is checked apart from
      // what OK stores.
      before = z->text();
      Choose(Control<QComboBox>(page, CProblemPropsGeneral::kUnit), ProblemSheet::PositionOfUnit(c.to));
      after = z->text();
      Click(sheet.Button(kv::gui::IDOK));
    });
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    Key(tree, Qt::Key_Return);
    Pump(100);
    ASSERT_TRUE(drove);
    // The tolerance scales with the depth: for 0.002 m it is 2e-9 m, so a small depth is held to
    // the same relative accuracy as a large one.
    EXPECT_NEAR(before.toDouble() * MetresPerLengthUnit(c.from), c.metres, 1e-6 * c.metres) << before.toStdString();
    EXPECT_NEAR(after.toDouble() * MetresPerLengthUnit(c.to), c.metres, 1e-6 * c.metres) << after.toStdString();
    EXPECT_EQ(problem->lengthUnit, c.to);
    // The depth in metres is unchanged although both the unit and the number on screen have
    // changed.
    EXPECT_FLOAT_EQ(problem->zLength, c.metres);
  }
}

TEST_F(ProblemWindowsTest, PropertySheetRangesAndAChangedUnitOrKindMakesResultsStale) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  // Solved first, since results can only go stale if they were current before the edits.
  SolveAndWait(problem);
  std::string reason;
  ASSERT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  const int unitBefore = problem->lengthUnit;
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);

  struct Range {
    int control;
    const char* text;
    unsigned message;   // 0: accepted
  };
  // Typed values and the message each must bring: 4017 for a depth that is not positive, 32775 for
  // text that is no number, and 4010 for an empty data file name.
  const Range general[] = {
      {CProblemPropsGeneral::kZLength, "0", 4017},   {CProblemPropsGeneral::kZLength, "-2", 4017},
      {CProblemPropsGeneral::kZLength, "abc", 32775}, {CProblemPropsGeneral::kData, "", 4010},
  };
  bool drove = false;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    auto* page = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    for (const Range& r : general) {
      SCOPED_TRACE(std::string("typed ") + r.text);
      auto* edit = Control<QLineEdit>(page, r.control);
      const QString before = edit->text();
      Type(edit, r.text);
      // The count is taken after typing and before OK, so the box compared below must come from
      // this attempt.
      const int shown = boxes.Texts().size();
      Click(sheet.Button(kv::gui::IDOK));
      Pump(60);
      EXPECT_TRUE(sheet.isVisible()) << "a refused value keeps the sheet";
      ASSERT_GT(boxes.Texts().size(), shown);
      EXPECT_EQ(boxes.Texts().back().toStdString(), kv::base::LoadResString(r.message));
      EXPECT_EQ(edit->text(), QString(r.text)) << "the typed text stays";
      // The good value goes back in, or it would be this field again that stops the next case.
      Type(edit, before);
    }
    // A file that neither exists nor can be made is refused with its path.
    {
      auto* model = Control<QLineEdit>(page, CProblemPropsGeneral::kModel);
      const QString before = model->text();
      // No folder can be made below /proc, so creating the file fails even for root.
      Type(model, "/proc/no-such-folder/m.mod");
      const int shown = boxes.Texts().size();
      Click(sheet.Button(kv::gui::IDOK));
      Pump(60);
      EXPECT_TRUE(sheet.isVisible());
      ASSERT_GT(boxes.Texts().size(), shown);
      EXPECT_EQ(boxes.Texts().back(), QString("Cannot create the file /proc/no-such-folder/m.mod."));
      Type(model, before);
    }
    // The data file's browse button: the dialog starts at the field's file and its answer is
    // shown relative to the problem's folder.
    std::string startedAt;
    // Stands in for the file dialog. It notes where the dialog would have started and answers with
    // a full path.
    ProblemGui::CProblemPropsSheet::ScriptFileDialog([&](const std::string& current, const std::string& extension) {
      startedAt = current;
      EXPECT_EQ(extension, ".des");
      return (coax.problem.parent_path() / "other.des").string();
    });
    auto* data = Control<QLineEdit>(page, CProblemPropsGeneral::kData);
    const QString dataBefore = data->text();
    Click(Control<QPushButton>(page, CProblemPropsGeneral::kBrowseData));
    // The script refers to locals of this callback, so it is removed as soon as the click has been
    // handled.
    ProblemGui::CProblemPropsSheet::ScriptFileDialog({});
    EXPECT_EQ(startedAt, problem->GetDataPath());
    // The answer lay in the problem's own folder, so the name alone remains.
    EXPECT_EQ(data->text(), QString("other.des"));
    Type(data, dataBefore);
    // A new length unit (model coordinates are in it): the results question, answered Yes.
    Choose(Control<QComboBox>(page, CProblemPropsGeneral::kUnit), 0);
    Click(sheet.Button(kv::gui::IDOK));
  });
  tree->setFocus();
  tree->setCurrentItem(tree->topLevelItem(0));
  Key(tree, Qt::Key_Return);   // the root opens the property sheet
  Pump(100);
  ASSERT_TRUE(drove);
  // Message 32994 asks about changing a problem that has results; the watcher's Yes lets the
  // change go through.
  EXPECT_TRUE(boxes.Texts().contains(kv::gui::ToQString(kv::base::LoadResString(32994)))) << boxes.Texts().join("|").toStdString();
  EXPECT_NE(problem->lengthUnit, unitBefore);
  EXPECT_EQ(problem->lengthUnit, 7);
  EXPECT_NE(CheckResultsStatus(*problem, &reason), 0) << "results out of date";
  EXPECT_FALSE(tree->Lines().join("|").contains("Results: up to date"));

  // Solved again (a second later, as the stamps count whole seconds), then a new kind: a
  // transient kind brings the Timing page and its ranges.
  Pump(1100);
  SolveAndWait(problem);
  ASSERT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  drove = false;
  // The last entry is judged against another field: an output start of 8 is a proper number but
  // lies beyond the time limit of 5 typed below.
  const Range timing[] = {
      {CProblemPropsTiming::kTimeLimit, "0", 1025},    {CProblemPropsTiming::kStep, "-1", 1025},
      {CProblemPropsTiming::kInterval, "x", 32775},    {CProblemPropsTiming::kOutputStart, "-1", 1025},
      {CProblemPropsTiming::kOutputStart, "8", 1026},
  };
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    auto* page = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    const int before = sheet.GetPageCount();
    // Kind 9 is transient. Choosing it changes the sheet's set of pages while the sheet is open.
    Choose(Control<QComboBox>(page, CProblemPropsGeneral::kKind), ProblemSheet::PositionOfKind(9));
    ASSERT_EQ(sheet.GetPageCount(), before + 1) << "the Timing page joins";
    // The new page joins at the end, so it is fetched by the last index.
    auto* timingPage = sheet.GetPage(sheet.GetPageCount() - 1);
    ASSERT_TRUE(sheet.SetActivePage(timingPage));
    // A complete valid schedule first, so that each case below has a single wrong field and its
    // message is certain.
    Type(Control<QLineEdit>(timingPage, CProblemPropsTiming::kTimeLimit), "5");
    Type(Control<QLineEdit>(timingPage, CProblemPropsTiming::kStep), "1");
    Type(Control<QLineEdit>(timingPage, CProblemPropsTiming::kInterval), "1");
    Type(Control<QLineEdit>(timingPage, CProblemPropsTiming::kOutputStart), "0");
    for (const Range& r : timing) {
      SCOPED_TRACE(std::string("typed ") + r.text);
      auto* edit = Control<QLineEdit>(timingPage, r.control);
      const QString good = edit->text();
      Type(edit, r.text);
      const int shown = boxes.Texts().size();
      Click(sheet.Button(kv::gui::IDOK));
      Pump(60);
      EXPECT_TRUE(sheet.isVisible());
      ASSERT_GT(boxes.Texts().size(), shown);
      EXPECT_EQ(boxes.Texts().back().toStdString(), kv::base::LoadResString(r.message));
      Type(edit, good);
    }
    Click(sheet.Button(kv::gui::IDOK));
  });
  // The root item is fetched anew, because the tree has been updated since the first sheet.
  tree->setCurrentItem(tree->topLevelItem(0));
  Key(tree, Qt::Key_Return);
  Pump(100);
  ASSERT_TRUE(drove);
  EXPECT_EQ(problem->kind, 9);
  // Entry 1 of the compute schedule is the time limit, still the valid 5 after all the refused
  // texts.
  EXPECT_EQ(problem->computeSchedule[1], 5.0f);
  EXPECT_NE(CheckResultsStatus(*problem, &reason), 0) << "a new kind makes the results stale";
}

// Labels edited twice within one second, saved in between, then solved at once: the second save
// counts as a change though it falls in the second of the first, and the results of the solve
// that follows must still count as newer than the data, in the open problem and in the files.
TEST_F(ProblemWindowsTest, ResultsOfASolveRightAfterTwoSavesOfTheLabelsInOneSecondAreUpToDate) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  // The labels object is kept here so its modified flag and saved stamp can be compared with the
  // file afterwards.
  const std::shared_ptr<DataLabels> labels = UnwrapDataLabels(problem->GetDataLabels().get());
  ASSERT_NE(labels, nullptr);
  // An ASSERT in this lambda ends the lambda alone. A failed rename is recorded, and the modified
  // checks after it stop the test.
  auto rename = [&](const std::string& from, const QString& to) {
    QTreeWidgetItem* item = tree->FindLabelItem(from, 0, 0);
    ASSERT_NE(item, nullptr) << from;
    tree->setFocus();
    tree->setCurrentItem(item);
    Key(tree, Qt::Key_F2);
    Pump(20);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "editing the name in place";
    editor->selectAll();
    for (QChar c : to) Key(editor, 0, Qt::NoModifier, QString(c));
    Key(editor, Qt::Key_Return);
    Pump(20);
  };
  // Reads stamps through the document services, the same source the program's own comparison uses.
  const auto stampOf = [](const std::string& path) { return GetProblemDocumentServices().readTimeStamp(path); };
  // Starts at the beginning of a second, so the edits, the saves and the solve share it.
  const std::time_t begun = std::time(nullptr);
  while (std::time(nullptr) == begun) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  rename("PTFE", "Teflon");
  ASSERT_TRUE(labels->SaveIfModified());
  // Renaming back makes the solve possible again, as the model's block is called PTFE, and is at
  // the same time the second change within the second.
  rename("Teflon", "PTFE");
  ASSERT_TRUE(labels->IsModified()) << "a change in the second of the save is a change";
  // The solve has to save the labels first; the check below that they are no longer modified
  // depends on it.
  SolveAndWait(problem);
  ASSERT_FALSE(labels->IsModified());
  std::string reason;
  EXPECT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  const std::uint32_t data = stampOf(problem->GetDataPath());
  const std::uint32_t results = stampOf(problem->GetResultsPath());
  // A stamp of 0 means there is no results file, and the comparison below would then say nothing
  // useful.
  ASSERT_NE(results, 0u) << boxes.Texts().join("|").toStdString();
  EXPECT_GE(results, data) << "the files: results " << results << ", data " << data;
  EXPECT_GE(static_cast<std::uint32_t>(labels->SavedStamp()), data) << "the open problem agrees with the file";
}

// A changed problem applied in the second its results were written is stamped with the next
// second; solved again at once, the new results must count as up to date all the same.
TEST_F(ProblemWindowsTest, ResultsOfASolveRightAfterAChangeInTheSecondOfTheLastSolveAreUpToDate) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  const auto stampOf = [](const std::string& path) { return GetProblemDocumentServices().readTimeStamp(path); };
  const std::time_t begun = std::time(nullptr);
  while (std::time(nullptr) == begun) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  SolveAndWait(problem);
  std::string reason;
  ASSERT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  ProblemProps changed = problem->GetProps();
  // Chooses a unit that differs from the present one whatever it is: 7 becomes 6, any other
  // becomes 7. Applying the same unit would be no change.
  changed.lengthUnit = problem->lengthUnit == 7 ? 6 : 7;
  // Applied directly to the document without the sheet, so it falls as close behind the solve as
  // possible. Zero means it was accepted.
  ASSERT_EQ(problem->ApplyProps(changed, true), 0);
  ASSERT_NE(CheckResultsStatus(*problem, &reason), 0) << "a new unit makes the results stale";
  SolveAndWait(problem);
  EXPECT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  // Compared as 64-bit values, since the document's stamp may lie a second ahead of the clock and
  // must still not exceed that of the results file.
  EXPECT_GE(static_cast<std::int64_t>(stampOf(problem->GetResultsPath())), problem->timeStamp);
}

TEST_F(ProblemWindowsTest, TheLinksPageAddsAndRemovesLinksByTheDocumentRules) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const fs::path stress = folder / "examples" / "stress.pbm";
  const fs::path otherModel = folder / "examples" / "other_model.pbm";
  const fs::path axisymmetric = folder / "examples" / "axi.pbm";
  // The kinds store their data under different extensions, so the stress variant has its data name
  // changed along with its kind.
  WriteVariant(coax.problem, stress, [](ProblemProps& p) {
    p.kind = 4;
    p.files[kDataSlot] = fs::path(p.files[kDataSlot]).replace_extension(".dsa").string();
  });
  // The two variants differ from the coaxial problem in one property each, so each can break just
  // one of the link rules.
  WriteVariant(coax.problem, otherModel, [&](ProblemProps& p) { p.files[kModelSlot] = (folder / "elsewhere.mod").string(); });
  WriteVariant(coax.problem, axisymmetric, [](ProblemProps& p) { p.geometryClass = 1; });
  // The other two variants stay closed, so the page has to judge them by their files, while the
  // coaxial problem is judged as the open document.
  ASSERT_EQ(Start({stress.string(), coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(stress);
  CProblemDoc* linked = ProblemAt(coax.problem);
  ASSERT_TRUE(problem && linked);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);

  bool drove = false;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    CProblemPropsLink* page = nullptr;
    // Which pages a sheet has depends on the kind, so the links page is looked for by type and not
    // by index.
    for (int k = 0; k < sheet.GetPageCount(); ++k)
      if (auto* p = dynamic_cast<CProblemPropsLink*>(sheet.GetPage(k))) page = p;
    ASSERT_NE(page, nullptr) << "stress analysis may link";
    ASSERT_TRUE(sheet.SetActivePage(page));
    auto* type = Control<QComboBox>(page, CProblemPropsLink::kType);
    auto* list = Control<QListWidget>(page, CProblemPropsLink::kList);
    ASSERT_EQ(type->count(), 3) << "types 0, 1 and 2";
    // Adds a link as a user would, through type, file name and button. The position equals the
    // link type here, because the list holds types 0, 1 and 2 in order.
    auto add = [&](int typePosition, const fs::path& file) {
      Choose(type, typePosition);
      Type(Control<QLineEdit>(page, CProblemPropsLink::kFile), kv::gui::ToQString(file.string()));
      Click(Control<QPushButton>(page, CProblemPropsLink::kAdd));
      Pump(60);
    };
    struct Refusal {
      const char* what;
      int typePosition;
      fs::path file;
      unsigned message;
    } refusals[] = {
        {"no such problem", 0, folder / "examples" / "none.pbm", 4001},
        {"temperature from electrostatics", 2, coax.problem, 4002},
        {"another class", 0, axisymmetric, 4003},
        {"another model", 0, otherModel, 4004},
    };
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(r.what);
      const int shown = boxes.Texts().size();
      add(r.typePosition, r.file);
      ASSERT_GT(boxes.Texts().size(), shown);
      const std::string expected = kv::base::LoadResString(r.message);
      // The first twelve characters are compared, because the shown message has names filled in
      // where the stored text has placeholders.
      EXPECT_EQ(boxes.Texts().back().toStdString().substr(0, 12), expected.substr(0, 12)) << boxes.Texts().back().toStdString();
      EXPECT_EQ(list->count(), 0) << "nothing changed";
    }
    // The open linked problem counts with its unsaved changes: made axisymmetric in memory, it
    // is refused although its file says plane.
    linked->geometryClass = 1;
    linked->SetModifiedFlag(true);
    const int shown = boxes.Texts().size();
    add(0, coax.problem);
    ASSERT_GT(boxes.Texts().size(), shown);
    EXPECT_EQ(boxes.Texts().back().toStdString(), kv::base::LoadResString(4003));
    EXPECT_EQ(list->count(), 0);
    // Back to plane, after which the very same link is accepted; the class alone was the obstacle.
    linked->geometryClass = 0;
    add(0, coax.problem);
    ASSERT_EQ(list->count(), 1) << boxes.Texts().join("|").toStdString();
    // An entry starts with the link type's name, a colon and a tab, with the file after it.
    EXPECT_TRUE(list->item(0)->text().startsWith(kv::gui::ToQString(LinkTypeName(0) + ":\t")));
    EXPECT_EQ(page->SelectedLink(), 0);
    // Delete removes it again; add it back and keep it.
    Click(Control<QPushButton>(page, CProblemPropsLink::kDelete));
    // Delete works on the selected link, and the link just added is selected, so nothing has to be
    // picked first.
    EXPECT_EQ(list->count(), 0);
    add(0, coax.problem);
    EXPECT_EQ(list->count(), 1);
    Click(sheet.Button(kv::gui::IDOK));
  });
  tree->setFocus();
  tree->setCurrentItem(tree->topLevelItem(0));
  Key(tree, Qt::Key_Return);
  Pump(100);
  ASSERT_TRUE(drove);
  // The page worked on the sheet's own list until now; OK is what brings the link into the
  // document.
  ASSERT_EQ(problem->linkCount, 1);
  EXPECT_EQ(LinkTypeOf(problem->links[0]), 0);
  EXPECT_TRUE(tree->Lines().join("|").contains(kv::gui::ToQString("/Links/" + LinkTypeName(0) + "/coaxial_capacitor.pbm"),
                                               Qt::CaseInsensitive))
      << tree->Lines().join("|").toStdString();
}


TEST_F(ProblemWindowsTest, TheSummaryPaneShowsTheProblemAndAppliesEditsWithTheResultsQuestion) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  {
    // Lives for the solve alone. The questions later in this test go through scripted prompts,
    // which check the text and choose the answer.
    testing::MessageBoxWatcher boxes;
    SolveAndWait(problem);
  }
  std::string reason;
  ASSERT_EQ(CheckResultsStatus(*problem, &reason), 0) << reason;
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  // The properties pane follows the focus: a focused tree makes it show that tree's problem.
  tree->setFocus();
  Pump(80);
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->Controller(), ProblemGui::SummaryOf(problem));
  auto& grid = pane->Grid();
  using S = ProblemGui::ProblemSummary;
  ASSERT_NE(grid.FindItemByData(S::kKind), nullptr);
  ASSERT_NE(grid.FindItemByData(S::kZLength), nullptr) << "a plane problem shows its z length";
  // Entries that do not concern the problem's kind are left out of the grid, not greyed.
  EXPECT_EQ(grid.FindItemByData(S::kFrequency), nullptr) << "no frequency for electrostatics";
  EXPECT_EQ(grid.FindItemByData(S::kTimeLimit), nullptr);

  // A z length of 0 is refused and the old value comes back.
  kv::ui::PropertyItem* z = grid.FindItemByData(S::kZLength);
  EXPECT_EQ(z->Name(), kv::base::LoadResString(S::kZLength) + ", mm") << "the z length shows its unit";
  const float zBefore = problem->zLength;
  // What the pane does in an edit in place: the old value is kept as the original, to go back to
  // if the new one is refused.
  z->SetOriginalValue(z->Value());
  z->SetValue(0.0f);
  {
    // One scripted answer, for the one message expected. The number of prompts asked is checked as
    // well, so an extra question would fail the test.
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    pane->ApplyProperty(*z);
    Pump(50);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, kv::base::LoadResString(30024));
  }
  // The document is compared, not the grid: the refused 0 must not have reached it even for a
  // moment that leaves a trace.
  EXPECT_EQ(problem->zLength, zBefore);

  // The precision with up-to-date results: No keeps it, Yes applies and outdates the results.
  for (int answer : {kv::base::IDNO, kv::base::IDYES}) {
    // Looked up in each round, because the grid may have been refilled and the former item with
    // it.
    kv::ui::PropertyItem* precision = pane->Grid().FindItemByData(S::kPrecision);
    ASSERT_NE(precision, nullptr);
    precision->SetOriginalValue(precision->Value());
    // The option at index 2 stands for precision 2. The problem has precision 1, so it is a real
    // change.
    precision->SetValue(std::string(precision->Options().at(2)));
    kv::base::ScopedScriptedPrompts prompts({answer});
    pane->ApplyProperty(*precision);
    Pump(80);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, kv::base::LoadResString(32994));
    if (answer == kv::base::IDNO) {
      EXPECT_EQ(problem->precision, 1);
      EXPECT_EQ(CheckResultsStatus(*problem, &reason), 0);
    } else {
      EXPECT_EQ(problem->precision, 2);
      EXPECT_NE(CheckResultsStatus(*problem, &reason), 0);
    }
  }
}


// A closed problem's summary goes with it: a pane that still showed it (held there, as a
// window's own pane holds its controller) is told and lets it go.
TEST_F(ProblemWindowsTest, AClosedProblemsSummaryGoesAndThePanesShowingItLetItGo) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  // A pane of the test's own, outside the desktop's, so nothing but the summary's going can make
  // it drop its controller.
  kv::ui::CPropertiesPane held;
  held.SetController(ProblemGui::SummaryOf(problem));
  ASSERT_NE(held.Controller(), nullptr);
  ASSERT_NE(held.Grid().FindItemByData(ProblemGui::ProblemSummary::kKind), nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  // Closing the tree's frame closes the last view of the problem and so the document itself.
  ASSERT_TRUE(kv::doc::CloseFrame(*tree->GetParentFrame()));
  Pump(50);
  ASSERT_EQ(ProblemAt(coax.problem), nullptr);
  // The desktop's pane asks for what to show once the problem has gone.
  EXPECT_EQ(held.Controller(), nullptr);
  EXPECT_EQ(held.Grid().FindItemByData(ProblemGui::ProblemSummary::kKind), nullptr);
}

TEST_F(ProblemWindowsTest, ANewProblemStartedFromAnOpenOneTakesItsSettingsAndCopiesItsFiles) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* source = ProblemAt(coax.problem);
  ASSERT_NE(source, nullptr);
  bool drove = false;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    auto* page = dynamic_cast<CProblemPropsName*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    // The box for starting from an existing problem can be used because one is open. Ticking it
    // also enables the list of problems to choose from.
    auto* base = Control<QCheckBox>(page, CProblemPropsName::kBase);
    EXPECT_TRUE(base->isEnabled()) << "a problem is open";
    // Another folder than the source's, so the copied files cannot be confused with the originals.
    Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString(folder.path().string()));
    Type(Control<QLineEdit>(page, CProblemPropsName::kName), "copy");
    Click(base);
    EXPECT_TRUE(Control<QComboBox>(page, CProblemPropsName::kProblems)->isEnabled());
    Click(sheet.Button(0x3024));
    auto* general = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(Control<QLineEdit>(general, CProblemPropsGeneral::kData)->text().toStdString(), "copy.des")
        << "named after the new problem";
    // Kind, unit and depth are left as the wizard shows them, so the values compared below were
    // taken from the source.
    Click(sheet.Button(kv::gui::ID_WIZFINISH));
  });
  SendCommand(Main(), 57600);
  Pump(50);
  ASSERT_TRUE(drove);
  CProblemDoc* copy = ProblemAt(folder / "copy.pbm");
  ASSERT_NE(copy, nullptr) << boxes.Texts().join("|").toStdString();
  EXPECT_EQ(copy->kind, source->kind);
  EXPECT_EQ(copy->lengthUnit, source->lengthUnit);
  EXPECT_EQ(copy->zLength, source->zLength);
  // No save command is sent: the files are on disk once the wizard has finished. Comparing the
  // bytes shows they are copies and not newly written documents.
  EXPECT_EQ(kv::test::ReadBytes((folder / "copy.mod").string()), kv::test::ReadBytes(coax.model.string()));
  EXPECT_EQ(kv::test::ReadBytes((folder / "copy.des").string()), kv::test::ReadBytes(coax.data.string()));
}

TEST_F(ProblemWindowsTest, FileSendOffersTheFilesAndSavesTheMessageWhenNoMailHandlerRuns) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  // A reference to settings the whole program shares. The copy on the next line puts them back
  // when the test ends.
  ProblemGui::MailHandOff& handOff = ProblemGui::CurrentMailHandOff();
  const ProblemGui::MailHandOff previous = handOff;
  handOff.outboxRoot = folder / "outbox";
  // The command false ends with a failure, which stands for a system without a working mail
  // handler.
  handOff.arguments = [](const ProblemMail::PreparedMail&) { return std::vector<std::string>{"false"}; };
  std::string asked;
  const fs::path saved = folder / "sent.eml";
  // Replaces the save dialog. It notes the suggested path and answers with another, so the two can
  // be told apart.
  handOff.askSavePath = [&](const std::string& suggested) {
    asked = suggested;
    return saved.string();
  };
  bool drove = false;
  // WhenSheetShows waits for property sheets, and this dialog is not one, so it gets a timer of
  // its own that fires in the dialog's modal loop.
  QTimer::singleShot(50, [&] {
    auto* dialog = dynamic_cast<ProblemGui::CSendProblemDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    drove = true;
    EXPECT_TRUE(dialog->Box(ProblemMail::kProblemFile)->isChecked());
    EXPECT_TRUE(dialog->Box(ProblemMail::kModelFile)->isChecked());
    EXPECT_TRUE(dialog->Box(ProblemMail::kDataFile)->isChecked());
    EXPECT_FALSE(dialog->Box(ProblemMail::kResultsFile)->isEnabled()) << "not solved";
    EXPECT_FALSE(dialog->Box(ProblemMail::kCircuitFile)->isEnabled()) << "electrostatics has no circuit";
    EXPECT_TRUE(dialog->Box(ProblemMail::kModelFile)->text().contains(kv::gui::ToQString(problem->GetModelPath())))
        << "the full path it attaches";
    // The boxes start ticked, so this click unticks the data file.
    Click(dialog->Box(ProblemMail::kDataFile));   // leave the data out
    dialog->accept();
  });
  SendCommand(*problem, ProblemCommands::kSendMail);
  // The failed command is noticed through the event loop after the dialog has closed, so the saved
  // message may take up to two seconds to appear.
  for (int k = 0; k < 100 && !fs::exists(saved); ++k) Pump(20);
  ASSERT_TRUE(drove);
  ASSERT_TRUE(fs::exists(saved)) << "a failed hand-off offers to save the message";
  // The suggestion lies beside the problem, with the problem's name and the extension of a mail
  // message.
  EXPECT_EQ(asked, (coax.problem.parent_path() / "coaxial_capacitor.eml").string());
  const std::string message = kv::test::ReadBytes(saved.string());
  // The attachment names are in the extended form of the header parameter, with the character set
  // in front of the name.
  EXPECT_NE(message.find("filename*=UTF-8''coaxial_capacitor.pbm"), std::string::npos);
  EXPECT_NE(message.find("filename*=UTF-8''" + coax.model.filename().string()), std::string::npos);
  EXPECT_EQ(message.find(".des"), std::string::npos) << "the data file was left out";
  handOff = previous;
}


TEST_F(ProblemWindowsTest, TheSummaryPaneAddsALinkThroughTheLinkRules) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const fs::path stress = folder / "examples" / "stress.pbm";
  // A stress problem on the coaxial model, with a data name to match its kind, so the link rules
  // on model and class are met.
  WriteVariant(coax.problem, stress, [](ProblemProps& p) {
    p.kind = 4;
    p.files[kDataSlot] = fs::path(p.files[kDataSlot]).replace_extension(".dsa").string();
  });
  ASSERT_EQ(Start({coax.problem.string(), stress.string()}), StartResult::Running);
  Pump(50);
  CProblemDoc* problem = ProblemAt(stress);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  tree->setFocus();
  Pump(80);
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  ASSERT_EQ(pane->Controller(), ProblemGui::SummaryOf(problem));
  using S = ProblemGui::ProblemSummary;
  // The pane's list of types has one entry ahead of the link types: position 1 gives type 0 and
  // position 3 gives type 2.
  auto addLink = [&](int typePosition, const fs::path& file) {
    kv::ui::PropertyItem* type = pane->Grid().FindItemByData(S::kNewLinkType);
    kv::ui::PropertyItem* path = pane->Grid().FindItemByData(S::kNewLinkFile);
    ASSERT_TRUE(type && path) << "fewer than three links: the new-link group";
    // Choosing the type just prepares the entry. The link is made when the file name is applied.
    type->SetValue(std::string(type->Options().at(static_cast<std::size_t>(typePosition))));
    path->SetOriginalValue(path->Value());
    path->SetValue(file.string());
    pane->ApplyProperty(*path);
    Pump(80);
  };
  {
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    // The same refusal as on the links page, which shows that the pane goes through the same
    // rules.
    addLink(3, coax.problem);   // temperature from an electrostatic problem
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text.substr(0, 12), kv::base::LoadResString(4002).substr(0, 12));
    EXPECT_EQ(problem->linkCount, 0) << "nothing changed";
  }
  addLink(1, coax.problem);
  ASSERT_EQ(problem->linkCount, 1);
  EXPECT_EQ(LinkTypeOf(problem->links[0]), 0);
  // An entry's id has the link's index in its upper half and 1500 plus the link type in the lower,
  // here link 0 of type 0.
  ASSERT_NE(pane->Grid().FindItemByData((0u << 16) | 1500u), nullptr) << "the link's own entry after the rebuild";
}


TEST_F(ProblemWindowsTest, TheTreesLabelCommandsActOnTheDataAndTheLibraryDataLabels) {
  LibraryProblem started;
  ASSERT_NO_FATAL_FAILURE(StartWithLibraryLabels(started));
  CProblemDoc* problem = started.problem;
  ProblemOutlineView* tree = started.tree;
  auto labelsOf = [&](int set) { return started.Labels(set); };
  ASSERT_TRUE(labelsOf(0) && labelsOf(1));
  // The two files have the same contents but must be two objects; otherwise a change in one set
  // would show in the other and the checks below would mean nothing.
  ASSERT_NE(labelsOf(0), labelsOf(1));
  // Unlike the recorder in the solving test, this one keeps the event's type, which tells a rename
  // or a new label from a selection.
  struct Recorder final : LabelEventObserver {
    void Notify(const TypedLabelEvent& e) override { events.push_back({std::string(e.name), e.type}); }
    std::vector<std::pair<std::string, int>> events;
  } recorder;
  problem->LabelEventSource().Attach(&recorder);

  // Renamed in place (F2, type, Enter), in either set: only that set's library changes.
  auto rename = [&](int set, const std::string& from, const QString& to) {
    // The set is part of the lookup, because both sets hold labels of the same name in the same
    // list.
    QTreeWidgetItem* item = tree->FindLabelItem(from, 0, set);
    EXPECT_NE(item, nullptr) << from;
    // The checks are not fatal in this helper, so it returns by itself before a null pointer could
    // be used.
    if (item == nullptr) return;
    tree->setFocus();
    tree->setCurrentItem(item);
    Key(tree, Qt::Key_F2);
    Pump(20);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr) << "editing the name in place";
    if (editor == nullptr) return;
    editor->selectAll();
    for (QChar c : to) Key(editor, 0, Qt::NoModifier, QString(c));
    Key(editor, Qt::Key_Return);
    Pump(20);
  };
  // The library set goes first, while the data set still holds its PTFE, so the check that the
  // other set is untouched has something to find.
  for (int set : {1, 0}) {
    SCOPED_TRACE(set);
    recorder.events.clear();
    rename(set, "PTFE", "Teflon");
    EXPECT_NE(labelsOf(set)->FindLabel("Teflon", 0), nullptr);
    EXPECT_EQ(labelsOf(set)->FindLabel("PTFE", 0), nullptr);
    EXPECT_NE(tree->FindLabelItem("Teflon", 0, set), nullptr);
    EXPECT_EQ(tree->FindLabelItem("PTFE", 0, set), nullptr);
    EXPECT_EQ(tree->currentItem(), tree->FindLabelItem("Teflon", 0, set));
    // A rename is reported under the old name with type 3. For the data file's own set the new
    // name must be reported as well, with type 2.
    EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), std::pair<std::string, int>{"PTFE", 3}),
              recorder.events.end());
    if (set == 1) {
      EXPECT_NE(labelsOf(0)->FindLabel("PTFE", 0), nullptr) << "the data file keeps its own label";
      EXPECT_NE(tree->FindLabelItem("PTFE", 0, 0), nullptr);
    } else {
      EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), std::pair<std::string, int>{"Teflon", 2}),
                recorder.events.end());
    }
  }
  // A name the list holds is refused with the library's message; the node keeps its name.
  {
    const int before = started.boxes.Texts().size();
    // Polyethylene is the list's other label, so this rename would give two labels one name.
    rename(1, "Teflon", "Polyethylene");
    ASSERT_GT(started.boxes.Texts().size(), before);
    EXPECT_NE(labelsOf(1)->FindLabel("Teflon", 0), nullptr);
    EXPECT_NE(tree->FindLabelItem("Teflon", 0, 1), nullptr);
  }

  for (QTreeWidgetItemIterator it(tree); *it; ++it) (*it)->setExpanded(true);
  tree->resize(360, 520);
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  tree->grab().save(KV_BINARY_DIR "/screenshots/problem-tree-two-label-sets.png");

  // New label from the library set's head: made there and opened for its name.
  QTreeWidgetItem* libraryBlocks = tree->FindLabelItem("Teflon", 0, 1)->parent();
  tree->setCurrentItem(libraryBlocks);
  const std::size_t count = labelsOf(1)->GetList(0).Labels().size();
  SendCommand(*tree, ProblemGui::CProblemTreeView::kLabelNew);
  Pump(20);
  EXPECT_EQ(labelsOf(1)->GetList(0).Labels().size(), count + 1);
  // The data set still has its two blocks, so the new label went to the set whose head was
  // selected.
  EXPECT_EQ(labelsOf(0)->GetList(0).Labels().size(), 2u);
  // Escape ends the name edit that the command opened and keeps the given name. An open edit would
  // otherwise stay in the way of the next command.
  if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) Key(editor, Qt::Key_Escape);
  // Deleted from the library set.
  tree->setCurrentItem(tree->FindLabelItem("Teflon", 0, 1));
  SendCommand(*tree, ProblemGui::CProblemTreeView::kLabelDelete);
  Pump(20);
  EXPECT_EQ(labelsOf(1)->FindLabel("Teflon", 0), nullptr);
  EXPECT_EQ(tree->FindLabelItem("Teflon", 0, 1), nullptr);
  // The label of the same name in the data set must survive the deletion.
  EXPECT_NE(labelsOf(0)->FindLabel("Teflon", 0), nullptr);

  // Enter on a label of the library set opens its editor on that library's label.
  bool edited = false;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    edited = true;
    // Cancelled, as the test is about the editor opening and not about what it stores.
    Click(sheet.Button(kv::gui::IDCANCEL));
  });
  tree->setFocus();
  tree->setCurrentItem(tree->FindLabelItem("Polyethylene", 0, 1));
  Key(tree, Qt::Key_Return);
  Pump(100);
  EXPECT_TRUE(edited);
  // The recorder is a local object and the problem stays open after the test body ends, so it is
  // detached here.
  problem->LabelEventSource().Detach(&recorder);
}

TEST_F(ProblemWindowsTest, TheTreesLabelsAreCopiedCutAndPastedAndEmptyListsShowAPlaceholder) {
  LibraryProblem started;
  ASSERT_NO_FATAL_FAILURE(StartWithLibraryLabels(started));
  ProblemOutlineView* tree = started.tree;
  using ProblemGui::CProblemTreeView;
  using ProblemTree::NodeKind;
  auto labelsOf = [&](int set) { return started.Labels(set); };
  // Asks the tree for a command's state the way a menu does before it is shown, without carrying
  // the command out.
  auto enabled = [&](kv::doc::CommandId id) {
    kv::doc::CmdUI ui(id);
    tree->OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    return ui.Enabled();
  };
  // The kinds of a head's children in order, so one comparison checks both their number and their
  // type.
  auto kinds = [&](QTreeWidgetItem* head) {
    std::vector<NodeKind> found;
    for (int k = 0; k < head->childCount(); ++k) found.push_back(tree->NodeOf(head->child(k))->kind);
    return found;
  };
  // Both heads are kept as pointers. They stay valid below because label updates change the nodes
  // under a head and leave the head.
  QTreeWidgetItem* libraryBlocks = tree->FindLabelItem("PTFE", 0, 1)->parent();
  QTreeWidgetItem* dataBlocks = tree->FindLabelItem("PTFE", 0, 0)->parent();

  // The vertex lists are empty: their heads show the placeholder alone.
  for (QTreeWidgetItem* head : {dataBlocks->parent()->child(2), libraryBlocks->parent()->child(2)}) {
    // The third head is the vertex list; exactly one child of this kind means the list is empty
    // and shows it.
    ASSERT_EQ(kinds(head), std::vector<NodeKind>{NodeKind::Placeholder});
    EXPECT_EQ(head->child(0)->text(0).toStdString(), kv::base::LoadResString(3036));
  }
  // The clipboard is shared by all tests in the process and might still hold a label, which would
  // enable Paste.
  QApplication::clipboard()->clear();
  tree->setCurrentItem(libraryBlocks);
  EXPECT_FALSE(enabled(CProblemTreeView::kLabelPaste)) << "nothing on the clipboard";

  // Cut from the library set, in turn, until its block list is empty: the placeholder shows.
  for (const char* name : {"Polyethylene", "PTFE"}) {
    // PTFE is cut last, so it is the label on the clipboard when the paste below runs.
    tree->setCurrentItem(tree->FindLabelItem(name, 0, 1));
    EXPECT_TRUE(enabled(CProblemTreeView::kLabelCut));
    SendCommand(*tree, CProblemTreeView::kLabelCut);
    Pump(20);
    EXPECT_EQ(labelsOf(1)->FindLabel(name, 0), nullptr) << name;
    EXPECT_EQ(tree->FindLabelItem(name, 0, 1), nullptr) << name;
  }
  EXPECT_EQ(kinds(libraryBlocks), std::vector<NodeKind>{NodeKind::Placeholder});
  // Cutting takes from the set of the selected node. The label of the same name in the data file
  // has to stay.
  EXPECT_NE(labelsOf(0)->FindLabel("PTFE", 0), nullptr) << "the data file keeps its labels";

  // Pasted on the placeholder: the last label cut comes back into the library set, with its
  // data, and takes the placeholder's place.
  tree->setCurrentItem(libraryBlocks->child(0));
  EXPECT_TRUE(enabled(CProblemTreeView::kLabelPaste));
  SendCommand(*tree, CProblemTreeView::kLabelPaste);
  Pump(20);
  ASSERT_NE(labelsOf(1)->FindLabel("PTFE", 0), nullptr);
  // Comparing the items with the untouched twin in the data set shows that the label's data
  // travelled too, not just its name.
  EXPECT_EQ(labelsOf(1)->FindLabel("PTFE", 0)->items, labelsOf(0)->FindLabel("PTFE", 0)->items);
  EXPECT_EQ(kinds(libraryBlocks), std::vector<NodeKind>{NodeKind::Label});
  EXPECT_EQ(tree->currentItem(), tree->FindLabelItem("PTFE", 0, 1));

  // Copied from the data set and pasted there again: a second label under a unique name.
  tree->setCurrentItem(tree->FindLabelItem("PTFE", 0, 0));
  SendCommand(*tree, CProblemTreeView::kLabelCopy);
  const std::size_t before = labelsOf(0)->GetList(0).Labels().size();
  // The name is taken in this set, so the paste has to find another. The selection moves to the
  // new label, which the next lines read.
  SendCommand(*tree, CProblemTreeView::kLabelPaste);
  Pump(20);
  EXPECT_EQ(labelsOf(0)->GetList(0).Labels().size(), before + 1);
  const ProblemTree::Node* pasted = tree->SelectedNode();
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->kind, NodeKind::Label);
  EXPECT_EQ(pasted->set, 0);
  EXPECT_NE(pasted->text, "PTFE");
  EXPECT_NE(labelsOf(0)->FindLabel(pasted->text.c_str(), 0), nullptr);

  // Cut from the data set, a label the model uses and no file defines any more stays as an
  // undefined label.
  tree->setCurrentItem(tree->FindLabelItem("Polyethylene", 0, 0));
  SendCommand(*tree, CProblemTreeView::kLabelCut);
  Pump(20);
  EXPECT_EQ(labelsOf(0)->FindLabel("Polyethylene", 0), nullptr);
  // Without a definition the node remains because the model has a block of that name, unlike the
  // undefined label that vanished in the tree update test.
  ASSERT_NE(tree->FindLabelItem("Polyethylene", 0, 0), nullptr);
  EXPECT_EQ(tree->NodeOf(tree->FindLabelItem("Polyethylene", 0, 0))->kind, NodeKind::VoidLabel);

  // Clipboard data of the label format that cannot be read adds nothing and says why.
  auto* broken = new QMimeData;
  // The format's name depends on the label library, so it is asked for. One byte under the right
  // name is recognised as a label and then fails to be read.
  broken->setData(kv::datagui::LabelMimeType(*labelsOf(0)), QByteArray("\x01", 1));
  // The clipboard takes ownership of the data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(broken);
  tree->setCurrentItem(dataBlocks);
  const std::size_t count = labelsOf(0)->GetList(0).Labels().size();
  const int shown = started.boxes.Texts().size();
  EXPECT_FALSE(tree->PasteLabel());
  EXPECT_EQ(labelsOf(0)->GetList(0).Labels().size(), count);
  EXPECT_GT(started.boxes.Texts().size(), shown);
}

TEST_F(ProblemWindowsTest, LabelsAreDroppedOnEitherLabelSetOfTheTree) {
  LibraryProblem started;
  ASSERT_NO_FATAL_FAILURE(StartWithLibraryLabels(started));
  ProblemOutlineView* tree = started.tree;
  auto labelsOf = [&](int set) { return started.Labels(set); };
  // Counts the block labels of a set, the list that each drop below goes to.
  auto count = [&](int set) { return labelsOf(set)->GetList(0).Labels().size(); };
  // The head is found through PTFE, which therefore has to stay in both sets for the whole test.
  auto head = [&](int set) { return tree->FindLabelItem("PTFE", 0, set)->parent(); };
  // A payload as a label view's drag carries it (the data tree view's and the tree's own).
  auto payload = [&](int set, const char* name) {
    // Built by the same function the label views use for their drags, so the drop reads what a
    // real drag would bring.
    std::unique_ptr<QMimeData> data = kv::datagui::LabelMimeData(*labelsOf(set), name, 0);
    EXPECT_NE(data, nullptr) << name;
    return data;
  };

  // From the data set onto the library set's head: a copy there, under a unique name.
  const std::size_t library0 = count(1), data0 = count(0);
  // The payload is a temporary that lives until the statement ends; the drop has to read it at
  // once and may not keep it.
  ASSERT_TRUE(tree->DropLabel(payload(0, "PTFE").get(), head(1)));
  Pump(20);
  EXPECT_EQ(count(1), library0 + 1);
  EXPECT_EQ(count(0), data0) << "a drop never removes anything at the target";
  // From the library set onto a label node of the data set: the label goes to that node's set.
  labelsOf(1)->GetList(0).Add("Mica");
  // The label was added behind the views' backs, so this update is what makes the tree show it.
  labelsOf(1)->UpdateAllViews(nullptr, 0, "Mica");
  Pump(20);
  // The target is a label and not a head. The list and the set are taken from that node.
  ASSERT_TRUE(tree->DropLabel(payload(1, "Mica").get(), tree->FindLabelItem("PTFE", 0, 0)));
  Pump(20);
  EXPECT_NE(labelsOf(0)->FindLabel("Mica", 0), nullptr);
  EXPECT_NE(tree->FindLabelItem("Mica", 0, 0), nullptr) << "the tree shows the dropped label";

  // Refused: onto the library that is the source of the running drag, with nothing to drop, a
  // payload that cannot be read (the target keeps its labels).
  auto broken = std::make_unique<QMimeData>();
  broken->setData(kv::datagui::LabelMimeType(*labelsOf(0)), QByteArray("\x01", 1));
  // The flag marks this library as the source of the running drag. It is set by hand because no
  // drag is running, and cleared again below.
  labelsOf(1)->dragging = true;
  EXPECT_FALSE(tree->CanDropOn(payload(1, "Mica").get(), head(1)));
  EXPECT_TRUE(tree->CanDropOn(payload(1, "Mica").get(), head(0))) << "the other set still takes it";
  labelsOf(1)->dragging = false;
  const std::size_t before = count(0);
  // In order: no data, data that cannot be read, and no target node. Each returns false, and the
  // count afterwards shows that none left anything behind.
  EXPECT_FALSE(tree->DropLabel(nullptr, head(0)));
  EXPECT_FALSE(tree->DropLabel(broken.get(), head(0)));
  EXPECT_FALSE(tree->DropLabel(payload(0, "PTFE").get(), nullptr));
  EXPECT_EQ(count(0), before);

  // Through the view's drop events: a right-button drop asks for the effect (its proposal the
  // default), a dismissed menu drops nothing.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) (*it)->setExpanded(true);
  // Gives the tree a real size, so that the item rectangles used as drop positions below mean
  // something.
  tree->resize(360, 520);
  Pump(20);
  struct Case {
    const char* what;
    Qt::MouseButtons buttons;
    kv::doc::CommandId choice;
    bool dropped;
  };
  // A choice of 0 stands for a menu closed without choosing. With the left button no menu opens,
  // so the value is not used there.
  const Case cases[] = {
      {"left button copies", Qt::LeftButton, 0, true},
      {"right button, Move chosen", Qt::RightButton, kv::datagui::ID_DROP_MOVE, true},
      {"right button, menu dismissed", Qt::RightButton, 0, false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<QMimeData> data = payload(0, "PTFE");
    const std::size_t had = count(1);
    int menus = 0;
    // Replaces the popup menu: it counts how often one would have opened and returns the command
    // as if picked.
    kv::gui::PopupMenu::ScriptChoice([&](QMenu&) {
      ++menus;
      return c.choice;
    });
    // The position is taken from the item's rectangle in the viewport, so the item has to be
    // scrolled into view first.
    tree->scrollToItem(head(1));
    const QPoint at = tree->visualItemRect(head(1)).center();
    const auto actions = Qt::CopyAction | Qt::MoveAction;
    // Qt delivers a drop to a widget that accepted the drag on entering, so the enter event goes
    // first and its acceptance is checked.
    QDragEnterEvent enter(at, actions, data.get(), c.buttons, Qt::NoModifier);
    // A tree's drag events arrive at its viewport and not at the tree widget itself.
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << c.what;
    QDropEvent drop(at, actions, data.get(), c.buttons, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    // The script refers to locals of this round and is removed before they go.
    kv::gui::PopupMenu::ScriptChoice({});
    Pump(20);
    EXPECT_EQ(menus, c.buttons == Qt::RightButton ? 1 : 0) << c.what;
    EXPECT_EQ(drop.isAccepted(), c.dropped) << c.what;
    // Move adds one label here just as Copy does. Taking the original away is the business of the
    // view the drag started from.
    EXPECT_EQ(count(1), had + (c.dropped ? 1 : 0)) << c.what;
  }
}

TEST_F(ProblemWindowsTest, TheSummaryPaneEditsLinkTimesOptionsAndTheInitialTemperature) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const fs::path heatB = folder / "examples" / "heatB.pbm", heatA = folder / "examples" / "heatA.pbm";
  const fs::path magB = folder / "examples" / "magB.pbm", magA = folder / "examples" / "magA.pbm";
  // Shared by both heat problems, so that they differ in the link alone. The temperature is a text
  // in kelvin, as the file stores it.
  auto transientHeat = [](ProblemProps& p) {
    p.kind = 3;
    p.computeSchedule = {0, 10, 1, 0};
    p.outputSchedule = {0, 10, 2, 0};
    p.initialTemperature = "300";
  };
  // Written before heatA, which links to it.
  WriteVariant(coax.problem, heatB, transientHeat);
  WriteVariant(coax.problem, heatA, [&](ProblemProps& p) {
    transientHeat(p);
    std::string error;
    // A link of type 2 with the time 2.0 and option 0. Zero from AddLink means the rules let it
    // in.
    ASSERT_EQ(p.AddLink(2, heatB.string(), &error, 2.0f, 0), 0) << error;
  });
  WriteVariant(coax.problem, magB, [](ProblemProps& p) { p.kind = 1; });
  WriteVariant(coax.problem, magA, [&](ProblemProps& p) {
    p.kind = 1;
    std::string error;
    // A link of type 5 has no time of its own, given as -1, and starts with option 0, which the
    // last part of the test changes.
    ASSERT_EQ(p.AddLink(5, magB.string(), &error, -1, 0), 0) << error;
  });
  // The linked problems stay closed; the two problems opened here refer to them by path.
  ASSERT_EQ(Start({heatA.string(), magA.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  using S = ProblemGui::ProblemSummary;
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  ASSERT_NE(pane, nullptr);
  // Brings a problem's summary into the pane by focusing its tree, and checks that the pane
  // followed before any item is used.
  auto show = [&](CProblemDoc* problem) {
    ProblemOutlineView* tree = TreeOf(problem);
    ASSERT_NE(tree, nullptr);
    tree->setFocus();
    Pump(80);
    ASSERT_EQ(pane->Controller(), ProblemGui::SummaryOf(problem));
  };
  // Applies a new value to an item as an edit in place does (the old one kept to restore).
  auto edit = [&](kv::ui::PropertyItem* item, const std::function<void(kv::ui::PropertyItem&)>& set) {
    ASSERT_NE(item, nullptr);
    // The kept original is what the pane puts back if the value is refused.
    item->SetOriginalValue(item->Value());
    set(*item);
    pane->ApplyProperty(*item);
    Pump(80);
  };

  CProblemDoc* heat = ProblemAt(heatA);
  ASSERT_NE(heat, nullptr);
  show(heat);
  auto& grid = pane->Grid();
  // The file items browse with their templates' filters.
  for (unsigned id : {unsigned(S::kModel), unsigned(S::kData), unsigned(S::kNewLinkFile)}) {
    SCOPED_TRACE(id);
    kv::ui::PropertyItem* item = grid.FindItemByData(id);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsFileItem());
  }
  EXPECT_NE(grid.FindItemByData(S::kModel)->Filter().find("*.mod"), std::string::npos) << grid.FindItemByData(S::kModel)->Filter();
  // The filter for linked problems has to offer the problem extension, which the table gives for
  // these arguments.
  EXPECT_NE(grid.FindItemByData(S::kNewLinkFile)->Filter().find("*" + BuiltInDefaultExtension(-1, -1, 0)), std::string::npos);

  // A link with a time is a group named after its type with the file and the time.
  kv::ui::PropertyItem* group = grid.FindItemByData((0u << 16) | 1502u);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Name(), LinkTypeName(2));
  kv::ui::PropertyItem* time = group->FindByData(S::kLinkTime);
  ASSERT_NE(time, nullptr);
  EXPECT_NE(group->FindByData(S::kLinkFile), nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(kv::ui::GetPropertyFloat(*time)), 2.0f);
  {
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    // A negative time is refused with a message, and the link keeps its 2.0.
    edit(time, [](kv::ui::PropertyItem& i) { i.SetValue(-1.0f); });
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, kv::base::LoadResString(30023));
    EXPECT_FLOAT_EQ(heat->links[0].time, 2.0f);
  }
  // The item is still the one found above, since a refused value leaves the grid as it was. After
  // this accepted one the next item is looked up afresh.
  edit(time, [](kv::ui::PropertyItem& i) { i.SetValue(4.0f); });
  ASSERT_EQ(heat->linkCount, 1);
  EXPECT_FLOAT_EQ(heat->links[0].time, 4.0f);
  // Changing the time must not disturb the link's file.
  EXPECT_EQ(heat->GetLinkPath(0), heatB.string());

  // The initial temperature: shown in the display unit, stored in kelvin; a bad formula is
  // refused with its message and the old text comes back.
  kv::ui::PropertyItem* initial = pane->Grid().FindItemByData(S::kInitialTemperature);
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(initial->ValueText(), TemperatureTextToShown("300"));
  {
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    // Not a valid formula. The entry takes formulas and not just numbers, so it is the parser that
    // refuses it.
    edit(initial, [](kv::ui::PropertyItem& i) { i.SetValue(std::string("1+*")); });
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(initial->ValueText(), TemperatureTextToShown("300"));
    EXPECT_EQ(heat->initialTemperature, "300");
  }
  edit(pane->Grid().FindItemByData(S::kInitialTemperature), [](kv::ui::PropertyItem& i) { i.SetValue(std::string("100")); });
  // 100 in the display unit is stored as 100 + 273.15 = 373.15.
  EXPECT_NEAR(std::stod(heat->initialTemperature), 373.15, 1e-9);

  // A link of type 5 carries its option as a choice right after its entry.
  CProblemDoc* mag = ProblemAt(magA);
  ASSERT_NE(mag, nullptr);
  show(mag);
  EXPECT_EQ(pane->Grid().FindItemByData(S::kInitialTemperature), nullptr) << "kind 3 only";
  // The option has an id of its own, again with the link's index in the upper half.
  kv::ui::PropertyItem* option = pane->Grid().FindItemByData((0u << 16) | S::kLinkOption);
  ASSERT_NE(option, nullptr);
  ASSERT_EQ(option->Options().size(), 2u);
  EXPECT_EQ(kv::ui::GetPropertyOptionIndex(*option), 0);
  edit(option, [](kv::ui::PropertyItem& i) { i.SetValue(std::string(i.Options().at(1))); });
  // The choice sits in the lowest bit of the option; the other bits are masked out and not judged
  // here.
  EXPECT_EQ(mag->links[0].option & 1, 1);
  EXPECT_EQ(mag->linkCount, 1);
}

TEST_F(ProblemWindowsTest, TheNamePageAsksBeforeReplacingAnExistingProblemUnlessTheFileDialogDid) {
  ASSERT_EQ(Start(), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  // The page asks because a file of that name exists. Its two bytes are not a readable problem and
  // do not have to be.
  kv::test::WriteBytes((folder / "old.pbm").string(), "EP");
  // Typed: Next asks message 1013 (the watcher answers Yes) and goes on.
  bool drove = false;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    auto* page = sheet.GetActivePage();
    Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString(folder.path().string()));
    Type(Control<QLineEdit>(page, CProblemPropsName::kName), "old");
    // The question comes up during this click and is answered by the watcher, so the next page is
    // already active when the click returns.
    Click(sheet.Button(0x3024));
    EXPECT_NE(dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage()), nullptr);
    // Cancelled in both rounds, so the existing file is not replaced and is still there for the
    // second.
    sheet.PressButton(kv::gui::IDCANCEL);
  });
  SendCommand(Main(), 57600);
  Pump(50);
  ASSERT_TRUE(drove);
  // The message text has a placeholder for the path, filled in here the way the page does it.
  const QString question = kv::gui::ToQString(kv::base::LoadResString(1013)).replace("%1", kv::gui::ToQString((folder / "old.pbm").string()));
  EXPECT_EQ(boxes.Texts().count(question), 1) << boxes.Texts().join("|").toStdString();

  // Chosen in the file dialog (which asked itself): no second question; typing afterwards
  // clears the mark.
  drove = false;
  // The answer has another extension on purpose: the page takes the folder and the name old, which
  // leads to the same existing old.pbm.
  CProblemPropsName::ScriptBrowse([&](const std::string&, const std::string&) { return (folder / "old.other").string(); });
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    auto* page = sheet.GetActivePage();
    Click(Control<QPushButton>(page, CProblemPropsName::kBrowse));
    EXPECT_EQ(Control<QLineEdit>(page, CProblemPropsName::kName)->text(), QString("old")) << "the part before the extension";
    Click(sheet.Button(0x3024));
    EXPECT_NE(dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage()), nullptr);
    sheet.PressButton(kv::gui::IDCANCEL);
  });
  SendCommand(Main(), 57600);
  Pump(50);
  CProblemPropsName::ScriptBrowse({});
  ASSERT_TRUE(drove);
  // The count from the first round is still 1, so the second round added no question.
  EXPECT_EQ(boxes.Texts().count(question), 1) << "asked only for the typed name";
}


TEST_F(ProblemWindowsTest, TheSummaryPaneTimeSteppingMovesAndHidesItsValues) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const fs::path transient = folder / "examples" / "transient.pbm";
  WriteVariant(coax.problem, transient, [](ProblemProps& p) {
    p.kind = 9;
    // Time limit 10 and step 1; on the next line output from 8 to 10 every 2. The late output
    // start is what the lowered limit has to push back.
    p.computeSchedule = {0, 10, 1, 0};
    p.outputSchedule = {8, 10, 2, 0};
  });
  ASSERT_EQ(Start({transient.string()}), StartResult::Running);
  Pump(50);
  CProblemDoc* problem = ProblemAt(transient);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  tree->setFocus();
  Pump(80);
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  using S = ProblemGui::ProblemSummary;
  auto apply = [&](unsigned id, kv::props::PropValue value) {
    // Looked up at each call, because applying a value may refill the grid.
    kv::ui::PropertyItem* item = pane->Grid().FindItemByData(id);
    ASSERT_NE(item, nullptr) << id;
    item->SetOriginalValue(item->Value());
    item->SetValue(std::move(value));
    pane->ApplyProperty(*item);
    Pump(80);
  };
  // A time limit below the output start moves the start down to it.
  apply(S::kTimeLimit, 5.0f);
  EXPECT_EQ(problem->computeSchedule[1], 5.0f);
  // The start of the output was 8, beyond the new limit of 5, and is brought down to 5 with it.
  EXPECT_EQ(problem->outputSchedule[0], 5.0f);
  // Adaptive stepping hides the step and the interval; switching back shows them as 0.
  kv::ui::PropertyItem* adaptive = pane->Grid().FindItemByData(S::kAdaptive);
  ASSERT_NE(adaptive, nullptr);
  apply(S::kAdaptive, std::string(adaptive->Options().at(1)));
  // A step of -1 is how the document marks adaptive stepping, so there is no step left to show.
  EXPECT_EQ(problem->computeSchedule[2], -1.0f);
  EXPECT_EQ(pane->Grid().FindItemByData(S::kStep), nullptr);
  EXPECT_EQ(pane->Grid().FindItemByData(S::kInterval), nullptr);
  // Hiding the entries has refilled the grid, so the item found before must not be used again.
  adaptive = pane->Grid().FindItemByData(S::kAdaptive);
  apply(S::kAdaptive, std::string(adaptive->Options().at(0)));
  ASSERT_NE(pane->Grid().FindItemByData(S::kStep), nullptr);
  // The former step of 1 was overwritten by the mark and is not remembered; the entry returns with
  // 0.
  EXPECT_EQ(kv::ui::GetPropertyFloat(*pane->Grid().FindItemByData(S::kStep)), 0.0f);
}

// The Timing page checks each typed value at once and says so when the focus moves on: the
// edit gets the focus back with the typed text kept and selected, and the page cannot be left.
// The initial temperature is shown in the display unit and stored in kelvin.
TEST_F(ProblemWindowsTest, TheTimingPageChecksAsTypedAndShowsTheTemperatureInTheDisplayUnit) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const fs::path heat = folder / "examples" / "heat.pbm";
  WriteVariant(coax.problem, heat, [](ProblemProps& p) {
    p.kind = 3;
    p.computeSchedule = {0, 10, 1, 0};
    p.outputSchedule = {0, 10, 2, 0};
    p.initialTemperature = "300";
  });
  ASSERT_EQ(Start({heat.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(heat);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  // The expected numbers below are in Celsius, so the test stops here if the profile shows another
  // unit.
  ASSERT_EQ(GetTemperatureUnit(), 1) << "Celsius is the display unit of a fresh profile";

  struct Case {
    int control;
    const char* text;
    unsigned message;
  };
  // The last case is a number that is fine alone but lies beyond the time limit of 10, which is
  // why it brings a message of its own.
  const Case cases[] = {
      {CProblemPropsTiming::kTimeLimit, "0", 1025},   {CProblemPropsTiming::kStep, "-1", 1025},
      {CProblemPropsTiming::kInterval, "x", 32775},   {CProblemPropsTiming::kOutputStart, "-1", 1025},
      {CProblemPropsTiming::kOutputStart, "12", 1026},
  };
  bool drove = false;
  QString shownTemperature;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    // Focus moves only inside the active window.
    QApplication::setActiveWindow(&sheet);
    Pump(20);
    auto* page = dynamic_cast<CProblemPropsTiming*>(sheet.GetPage(sheet.GetPageCount() - 1));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(sheet.SetActivePage(page));
    // The temperature edit and the control with id 1523 have tips; the time limit stands for a
    // control without one and gives an empty text.
    EXPECT_EQ(page->ToolTipFor(CProblemPropsTiming::kTemperature).toStdString(), kv::base::LoadResString(40050));
    EXPECT_EQ(page->ToolTipFor(1523).toStdString(), kv::base::LoadResString(40051));
    EXPECT_TRUE(page->ToolTipFor(CProblemPropsTiming::kTimeLimit).isEmpty());
    auto* temperature = Control<QLineEdit>(page, CProblemPropsTiming::kTemperature);
    ASSERT_NE(temperature, nullptr);
    shownTemperature = temperature->text();
    EXPECT_EQ(page->PendingError(), 0) << "loaded values are not refused";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("typed ") + c.text);
      auto* edit = Control<QLineEdit>(page, c.control);
      const QString good = edit->text();
      const int shown = boxes.Texts().size();
      Type(edit, c.text);
      // PendingError returns the id of the control whose value is refused, or 0 when there is
      // none.
      EXPECT_EQ(page->PendingError(), c.control) << "checked as typed";
      EXPECT_EQ(boxes.Texts().size(), shown) << "nothing said while typing";
      // Moving on to another control says why and brings the focus back.
      temperature->setFocus();
      // Two things have to happen, and in no fixed turn of the event loop: the box appears, and
      // the focus returns to the edit.
      PumpUntil([&] { return boxes.Texts().size() > shown && QApplication::focusWidget() == edit; });
      ASSERT_GT(boxes.Texts().size(), shown);
      EXPECT_EQ(boxes.Texts().back().toStdString(), kv::base::LoadResString(c.message));
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_EQ(edit->text(), QString(c.text)) << "the typed text stays";
      // With the whole text selected, typing again replaces it.
      EXPECT_EQ(edit->selectedText(), QString(c.text));
      // Leaving the page refuses again.
      const int before = boxes.Texts().size();
      // The refused value is still there, so OK has to say so again and leave the sheet open.
      Click(sheet.Button(kv::gui::IDOK));
      PumpUntil([&] { return boxes.Texts().size() > before; });
      EXPECT_TRUE(sheet.isVisible());
      ASSERT_GT(boxes.Texts().size(), before);
      EXPECT_EQ(boxes.Texts().back().toStdString(), kv::base::LoadResString(c.message));
      QApplication::setActiveWindow(&sheet);   // as the window manager does when the box closes
      Type(edit, good);
      // Typing a good value clears the error at once, without leaving the edit.
      EXPECT_EQ(page->PendingError(), 0);
    }
    Type(Control<QLineEdit>(page, CProblemPropsTiming::kTimeLimit), "20");
    Type(temperature, "100");
    // All values are valid by now, so this click closes the sheet and ends the modal loop.
    Click(sheet.Button(kv::gui::IDOK));
  });
  tree->setFocus();
  tree->setCurrentItem(tree->topLevelItem(0));
  Key(tree, Qt::Key_Return);
  Pump(100);
  ASSERT_TRUE(drove);
  EXPECT_EQ(shownTemperature.toStdString(), TemperatureTextToShown("300"));
  // 300 - 273.15 = 26.85, taken from the edit before anything was typed.
  EXPECT_NEAR(shownTemperature.toDouble(), 26.85, 1e-9) << "300 K in Celsius";
  EXPECT_NEAR(std::stod(problem->initialTemperature), 373.15, 1e-9) << "100 C stored in kelvin";
  EXPECT_EQ(problem->computeSchedule[1], 20.0f);
}

TEST_F(ProblemWindowsTest, TheGeneralPageChecksAsTypedAndFileNamesWhenLeft) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  const fs::path ac = folder / "examples" / "ac.pbm";
  // Kind 8 has a frequency, which gives the page a second number to check, and its data has
  // another extension, so the data file name is changed to match.
  WriteVariant(coax.problem, ac, [](ProblemProps& p) {
    p.kind = 8;
    p.frequency = 50;
    p.files[kDataSlot] = fs::path(p.files[kDataSlot])
                             .replace_extension(ProblemSheet::DefaultExtension(kDataSlot, kDataSlot, ProblemProps::DataKindOf(8)))
                             .string();
  });
  ASSERT_EQ(Start({ac.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(ac);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  const float zBefore = problem->zLength;
  // The folder in the middle of the path does not exist, so the file cannot be created there.
  const std::string unreachable = (folder / "no such folder" / "model").string();

  struct Case {
    int control;
    QString text;
    std::string message;
  };
  // The text 1e is a number begun and not finished, so it counts as no number at all, while 0 and
  // -2 are numbers outside the range.
  const Case cases[] = {
      {CProblemPropsGeneral::kZLength, "0", kv::base::LoadResString(4017)},
      {CProblemPropsGeneral::kZLength, "-2", kv::base::LoadResString(4017)},
      {CProblemPropsGeneral::kZLength, "1e", kv::base::LoadResString(32775)},
      {CProblemPropsGeneral::kFrequency, "-1", kv::base::LoadResString(4000)},
      {CProblemPropsGeneral::kFrequency, "x", kv::base::LoadResString(32775)},
  };
  bool drove = false;
  WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
    drove = true;
    QApplication::setActiveWindow(&sheet);
    Pump(20);
    auto* page = dynamic_cast<CProblemPropsGeneral*>(sheet.GetPage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(sheet.SetActivePage(page));
    EXPECT_EQ(page->PendingError(), 0) << "loaded values are not refused";
    // Serves as a place to move the focus to; it has no error of its own to report.
    auto* precision = Control<QComboBox>(page, CProblemPropsGeneral::kPrecision);
    for (const Case& c : cases) {
      SCOPED_TRACE("typed " + c.text.toStdString());
      auto* edit = Control<QLineEdit>(page, c.control);
      ASSERT_NE(edit, nullptr);
      ASSERT_TRUE(edit->isEnabled());
      const QString good = edit->text();
      const int shown = boxes.Texts().size();
      Type(edit, c.text);
      EXPECT_EQ(page->PendingError(), c.control) << "checked as typed";
      EXPECT_EQ(boxes.Texts().size(), shown) << "nothing said while typing";
      // Leaving the edit is what brings the message. Up to here the error was just noted.
      precision->setFocus();
      PumpUntil([&] { return boxes.Texts().size() > shown && QApplication::focusWidget() == edit; });
      ASSERT_GT(boxes.Texts().size(), shown);
      EXPECT_EQ(boxes.Texts().back().toStdString(), c.message);
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_EQ(edit->text(), c.text) << "the typed text stays";
      EXPECT_EQ(edit->selectedText(), c.text);
      const int before = boxes.Texts().size();
      Click(sheet.Button(kv::gui::IDOK));
      PumpUntil([&] { return boxes.Texts().size() > before; });
      EXPECT_TRUE(sheet.isVisible());
      ASSERT_GT(boxes.Texts().size(), before);
      EXPECT_EQ(boxes.Texts().back().toStdString(), c.message);
      QApplication::setActiveWindow(&sheet);
      Type(edit, good);
      EXPECT_EQ(page->PendingError(), 0);
    }
    // A frequency of 0 is a value.
    Type(Control<QLineEdit>(page, CProblemPropsGeneral::kFrequency), "0");
    EXPECT_EQ(page->PendingError(), 0);

    // A file name is checked when its edit is left: one that cannot be made is refused there.
    auto* model = Control<QLineEdit>(page, CProblemPropsGeneral::kModel);
    const QString goodModel = model->text();
    Type(model, kv::gui::ToQString(unreachable));
    EXPECT_EQ(page->PendingError(), 0) << "a name is not checked while it is typed";
    const int shown = boxes.Texts().size();
    precision->setFocus();
    Pump(40);
    // Leaving the edit made the page try the name, and its id is now the pending error, as with
    // the numbers.
    EXPECT_EQ(page->PendingError(), CProblemPropsGeneral::kModel);
    ASSERT_GT(boxes.Texts().size(), shown);
    EXPECT_NE(boxes.Texts().back().toStdString().find("no such folder"), std::string::npos);
    EXPECT_EQ(QApplication::focusWidget(), model);
    EXPECT_EQ(model->text(), kv::gui::ToQString(unreachable));
    QApplication::setActiveWindow(&sheet);
    // Typing clears the pending error without testing the new name. The test follows when the
    // focus moves on below and finds the old file.
    Type(model, goodModel);
    EXPECT_EQ(page->PendingError(), 0) << "a changed name holds no error until it is left again";
    precision->setFocus();
    Pump(20);
    EXPECT_EQ(page->PendingError(), 0);
    // Typed last, so OK stores a depth that was checked as typed and not one restored by the
    // table's loop.
    Type(Control<QLineEdit>(page, CProblemPropsGeneral::kZLength), "3");
    Click(sheet.Button(kv::gui::IDOK));
  });
  tree->setFocus();
  tree->setCurrentItem(tree->topLevelItem(0));
  Key(tree, Qt::Key_Return);
  Pump(100);
  ASSERT_TRUE(drove);
  // The 0 typed above was stored, so it was not taken for an empty entry.
  EXPECT_EQ(problem->frequency, 0.0f);
  // The 3 was typed in the problem's own length unit, so the stored depth is 3 times that unit in
  // metres.
  EXPECT_NEAR(problem->zLength, 3 * MetresPerLengthUnit(problem->lengthUnit), 1e-6) << zBefore;
}

}  // namespace
}  // namespace kv::desktop
