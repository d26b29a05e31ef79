// The desktop application started on the offscreen platform: the main frame from the resource
// table, documents opened from the command line in child frames and panes, the last-problem
// rule, placement and children-maximized settings, commands routed to the frame in use, the
// update handlers and the close sequence.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <sys/wait.h>
#include <unistd.h>

#include "data/gui/label_view.h"

#include "app/desktop/app_commands.h"
#include "app/desktop/child_frame.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "common/float_doc.h"
#include "common/program_settings.h"
#include "examples/generator/examples.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "platform/doc/strings.h"
#include "platform/gui/qt_text.h"
#include "testing/bytes.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

// Searches the menus below the bar without recursion and returns the first action found whose
// command is the id, or null when no menu holds it. Bar entries without a menu are skipped, so a
// plain action placed directly on the bar is not found.
QAction* FindMenuAction(QMenuBar& bar, kv::doc::CommandId id) {
  for (QAction* top : bar.actions())
    if (QMenu* menu = top->menu()) {
      // The menus still to be searched wait on this stack. The one pushed last is taken first, so
      // a menu's own items are compared before those of its submenus, and submenus are visited
      // from the last to the first.
      std::vector<QMenu*> stack{menu};
      while (!stack.empty()) {
        QMenu* m = stack.back();
        stack.pop_back();
        for (QAction* a : m->actions()) {
          // An action that opens a submenu is only descended into and is not compared with the id
          // itself.
          if (a->menu()) stack.push_back(a->menu());
          else if (kv::gui::CommandOf(a) == id) return a;
        }
      }
    }
  return nullptr;
}

class DesktopSessionTest : public DesktopTest {
protected:
  /// The coaxial example's three files.
  kv::examples::WrittenExample Coax() {
    std::vector<kv::examples::WrittenExample> written;
    // The result is an error text, with the empty string meaning success. A failure is recorded
    // here but does not stop the function, so the lookup below can still run on an empty vector.
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    // at() throws when no example was written, which ends the test instead of handing back an
    // invalid element.
    return written.at(0);
  }
};

TEST_F(DesktopSessionTest, TheMainFrameIsBuiltFromTheResourceTable) {
  ASSERT_EQ(Start(), StartResult::Running);
  CMainFrame& main = Main();
  EXPECT_EQ(app->GetMainFrame(), &main);
  EXPECT_TRUE(main.isVisible());
  ASSERT_NE(main.MainToolBar(), nullptr);
  EXPECT_FALSE(main.MainToolBar()->actions().isEmpty());
  EXPECT_EQ(main.StatusBar().PaneCount(), 3);
  EXPECT_EQ(main.StatusBar().PaneWidth(1), 280);
  // Menu items name the program's commands.
  for (kv::doc::CommandId id : {57600u, 57601u, 40031u, 40135u, 40160u, 32700u, 32967u, 57664u, 57665u})
    EXPECT_NE(FindMenuAction(*main.menuBar(), id), nullptr) << id;
  ASSERT_NE(main.PropertiesDock(), nullptr);
  EXPECT_EQ(main.PropertiesDock()->Id(), kPropertiesPaneId);
  EXPECT_EQ(main.PropertiesDock()->windowTitle(), "Properties");
}

TEST_F(DesktopSessionTest, UpdateHandlersFollowTheOpenDocuments) {
  ASSERT_EQ(Start(), StartResult::Running);
  kv::doc::CmdUI batch(kCommandBatchSolve);
  app->UpdateCommandUI(batch);
  EXPECT_FALSE(batch.Enabled()) << "no problem is open";
  const auto coax = Coax();
  ASSERT_NE(app->OpenDocumentFile(coax.problem), nullptr);
  // Each question uses a new CmdUI, so an enabled state or check mark left from an earlier answer
  // cannot pass for the current one.
  kv::doc::CmdUI again(kCommandBatchSolve);
  app->UpdateCommandUI(again);
  EXPECT_TRUE(again.Enabled());
  // The properties pane's check mark follows the pane.
  kv::doc::CmdUI pane(kCommandTogglePropertiesPane);
  app->UpdateCommandUI(pane);
  EXPECT_EQ(pane.Check(), 1);
  // The pane starts checked, so one toggle must hide it and bring the check from 1 to 0.
  kv::doc::SendCommand(Main(), kCommandTogglePropertiesPane);
  kv::doc::CmdUI hidden(kCommandTogglePropertiesPane);
  app->UpdateCommandUI(hidden);
  EXPECT_EQ(hidden.Check(), 0);
}

TEST_F(DesktopSessionTest, CommandLineFilesOpenInTheirFramesAndTwiceGivesNumberedTitles) {
  const auto coax = Coax();
  ASSERT_EQ(Start({coax.model.string(), coax.data.string(), coax.problem.string()}), StartResult::Running);
  CMainFrame& main = Main();
  // Model and data in MDI children, the problem in a docked pane of its own.
  const auto children = main.Children();
  // The children stand in command-line order, model at 0 and data at 1, which the indexes below
  // rely on. The problem adds no third child.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->windowTitle().toStdString(), "coaxial_capacitor.mod");
  EXPECT_EQ(children[1]->windowTitle().toStdString(), "coaxial_capacitor.des");
  auto* data = dynamic_cast<kv::datagui::CDataTreeView*>(children[1]->GetActiveView());
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->FindLabelNode("PTFE", 0), nullptr);
  EXPECT_NE(data->FindLabelNode("Inner conductor", 1), nullptr);
  // The problem pane is recognised by the type of its view. The registry may also hold panes
  // without a frame, or frames without a view, so both are tested before the cast.
  bool problemPane = false;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (auto* frame = pane->GetDockableFrame(); frame != nullptr && frame->GetActiveView() != nullptr)
      problemPane |= dynamic_cast<ProblemOutlineView*>(frame->GetActiveView()) != nullptr;
  EXPECT_TRUE(problemPane);

  // A second window on the model: both titles numbered.
  kv::doc::Document* model = children[0]->GetActiveDocument();
  ASSERT_NE(model, nullptr);
  kv::doc::Frame* second = OpenNewWindow(*model, children[0], nullptr);
  ASSERT_NE(second, nullptr);
  // Pending events are run first, so the titles are read after the second window has settled.
  Pump();
  EXPECT_EQ(children[0]->windowTitle().toStdString(), "coaxial_capacitor.mod:1");
  EXPECT_EQ(dynamic_cast<QWidget*>(second)->windowTitle().toStdString(), "coaxial_capacitor.mod:2");
  // The recent-file list holds what was opened, newest first.
  ASSERT_NE(app->GetRecentFiles(), nullptr);
  // The files were opened as model, data, problem, so the problem is the newest entry and stands
  // at index 0.
  EXPECT_EQ(app->GetRecentFiles()->At(0), coax.problem);
}

TEST_F(DesktopSessionTest, DocumentFramesAreFoundAndTheProgramsDocumentsShareTheBase) {
  const auto coax = Coax();
  ASSERT_EQ(Start({coax.model.string(), coax.data.string(), coax.problem.string()}), StartResult::Running);
  CMainFrame& main = Main();
  const auto children = main.Children();
  ASSERT_EQ(children.size(), 2u);
  kv::doc::Document* model = children[0]->GetActiveDocument();
  kv::doc::Document* data = children[1]->GetActiveDocument();
  // The problem is asked for by its path because its document sits in a docked pane and so cannot
  // be reached through the main frame's children.
  auto* problem = dynamic_cast<kv::common::CFloatDoc*>(app->OpenDocumentFile(coax.problem));
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(FindDocumentFrame(model, false), children[0]);
  EXPECT_EQ(FindDocumentFrame(data, true), children[1]);
  Pump();
  EXPECT_EQ(main.ActiveChild(), children[1]);
  EXPECT_EQ(FindDocumentFrame(problem, false), nullptr) << "the problem shows in a docked pane";
  // A null document is accepted and gives no frame.
  EXPECT_EQ(FindDocumentFrame(nullptr, false), nullptr);

  auto* modelDoc = dynamic_cast<kv::common::CFloatDoc*>(model);
  ASSERT_NE(modelDoc, nullptr);
  ASSERT_NE(dynamic_cast<kv::common::CFloatDoc*>(data), nullptr);
  EXPECT_TRUE(modelDoc->IsSaveCopy());
  EXPECT_FALSE(problem->IsSaveCopy());
  // File Save of the model writes its file and leaves the recent-file list as it was.
  std::vector<std::filesystem::path> recent;
  // The whole list is copied, so the comparison after the save notices a changed order as well as
  // an added or dropped entry.
  for (std::size_t i = 0; i < app->GetRecentFiles()->Size(); ++i) recent.push_back(app->GetRecentFiles()->At(i));
  // The file is deleted first. Otherwise its existence after the save would prove nothing, as the
  // example had already written it.
  std::filesystem::remove(coax.model);
  EXPECT_TRUE(modelDoc->DoFileSave());
  EXPECT_TRUE(std::filesystem::exists(coax.model));
  EXPECT_EQ(modelDoc->GetPathName(), coax.model);
  std::vector<std::filesystem::path> after;
  for (std::size_t i = 0; i < app->GetRecentFiles()->Size(); ++i) after.push_back(app->GetRecentFiles()->At(i));
  EXPECT_EQ(after, recent);
}

TEST_F(DesktopSessionTest, FilesOfTheCommandLineThatDoNotOpenAreReportedAndTheProgramStays) {
  const auto coax = Coax();
  const std::filesystem::path damaged = folder / "damaged.pbm", notes = folder / "notes.txt",
                              results = folder / "coaxial_capacitor.res", gone = folder / "gone.pbm",
                              problems = folder / "problems.pbm";
  // This name has the right extension but the wrong content, so the refusal has to come from
  // reading the file and not from its name.
  kv::test::WriteBytes(damaged.string(), "not a problem file");
  kv::test::WriteBytes(notes.string(), "some notes");
  kv::test::WriteBytes(results.string(), "ER results");
  // A folder that is named like a problem file, so the extension alone would let it through.
  std::filesystem::create_directories(problems);
  struct Case {
    std::filesystem::path path;
    const char* reason;
  };
  // The order matters: the paths are passed on the command line in this order, and message k is
  // compared with case k.
  const std::vector<Case> cases = {
      {gone, "the file does not exist"},
      {problems, "it is a folder"},
      {notes, "not a file of a kind that opens here"},
      {results, "it is a results file"},
      {damaged, "Expected a file of this kind: Problem Files (*.pbm)"},
  };
  // The model leads the list as the one file that opens. It must produce no message, so the number
  // of messages equals the number of cases.
  std::vector<std::string> arguments{coax.model.string()};
  for (const Case& c : cases) arguments.push_back(c.path.string());
  // The command line is parsed here, apart from the session's start, so that the parsed result can
  // be checked before anything opens. Of the six arguments only the missing file counts as
  // unmatched.
  app->ParseCommandLine(arguments, info);
  ASSERT_EQ(info.unmatchedPatterns.size(), 1u) << "the missing file";

  session = std::make_unique<DesktopSession>(*app, Options());
  info.showSplash = false;
  // The watcher has to exist before Start, because the messages appear while Start is still
  // running.
  testing::MessageBoxWatcher boxes;
  boxes.SaveFirstPicture("/tmp/desktopa-not-opened.png");
  ASSERT_EQ(session->Start(info), StartResult::Running);
  // One message per file, in command-line order, naming the file and what was expected.
  const QStringList& asked = boxes.Texts();
  // A fatal check, since the loop below indexes the messages by case number and must not run past
  // their end.
  ASSERT_EQ(asked.size(), static_cast<int>(cases.size())) << asked.join("\n|").toStdString();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].path.string());
    const std::string text = asked[static_cast<int>(k)].toStdString();
    EXPECT_NE(text.find(cases[k].path.string()), std::string::npos) << text;
    EXPECT_NE(text.find(cases[k].reason), std::string::npos) << text;
    // What was expected must be named in each message, whatever the reason for the refusal.
    EXPECT_NE(text.find("Expected a file of"), std::string::npos) << text;
    EXPECT_EQ(text.find("was denied"), std::string::npos) << text;
  }
  // The program stays, with the file that did open.
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(app->GetMainFrame(), &Main());
  ASSERT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(Main().Children()[0]->windowTitle().toStdString(), "coaxial_capacitor.mod");
  // The exit sequence closes what the start opened and takes the main frame away.
  session->Finish();
  EXPECT_EQ(session->MainFrame(), nullptr);
  EXPECT_EQ(app->GetMainFrame(), nullptr);
  EXPECT_EQ(app->GetDocManager().GetOpenDocumentCount(), 0);
}

TEST_F(DesktopSessionTest, AResultsFileChosenInFileOpenIsRefusedWithWhatWasExpected) {
  // With this off, the start reopens no recent problem, so the count of 0 open documents at the
  // end speaks only about the refused file.
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start(), StartResult::Running);
  const std::filesystem::path results = folder / "coaxial_capacitor.res";
  kv::test::WriteBytes(results.string(), "ER results");
  // The user picks the file in the open dialog and presses Open.
  bool chosen = false;
  // The timer plays the user. The open dialog runs its own event loop inside trigger(), so code
  // after that call cannot reach it while it is showing, but a timer still fires there.
  QTimer picker;
  picker.setInterval(20);
  // The flag is captured by reference and declared before the timer, so it outlives each call.
  // Once it is set, later ticks leave dialogs alone.
  QObject::connect(&picker, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); !chosen && dialog != nullptr && dialog->isVisible()) {
        // The name typed into the dialog's file-name field, then Enter.
        auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The field is looked up by the object name it has in Qt's own dialog. Without it the
        // dialog is dismissed, so trigger() can return and the check of the flag fails the test
        // instead of leaving it hanging.
        if (field == nullptr) {
          dialog->reject();
          return;
        }
        field->setText(kv::gui::ToQString(results.string()));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the event may live on the stack and the
        // dialog has already reacted when its visibility is checked.
        QApplication::sendEvent(field, &press);
        chosen = true;
        if (dialog->isVisible()) dialog->reject();  // not taken: the test fails below
      }
  });
  // Started before the menu action is triggered, since the dialog would otherwise wait with nobody
  // to answer it.
  picker.start();
  testing::MessageBoxWatcher boxes;
  QAction* open = FindMenuAction(*Main().menuBar(), kv::doc::cmd::FileOpen);
  ASSERT_NE(open, nullptr);
  open->trigger();
  Pump();
  ASSERT_TRUE(chosen);
  ASSERT_EQ(boxes.Texts().size(), 1);
  const std::string text = boxes.Texts()[0].toStdString();
  EXPECT_NE(text.find(results.string()), std::string::npos) << text;
  EXPECT_NE(text.find("results file"), std::string::npos) << text;
  EXPECT_NE(text.find("Problem Files (*.pbm)"), std::string::npos) << text;
  EXPECT_EQ(app->GetDocManager().GetOpenDocumentCount(), 0);
  EXPECT_EQ(app->GetMainFrame(), &Main());
  EXPECT_TRUE(Main().isVisible());
}

TEST_F(DesktopSessionTest, TheLastProblemRuleOfTheRecentFiles) {
  const auto coax = Coax();
  const std::filesystem::path missing = folder / "gone.pbm";
  struct Case {
    const char* what;
    std::vector<std::filesystem::path> newestFirst;
    std::filesystem::path expected;
  };
  // In the second case the newest entry is a model and the next no longer exists, so both are
  // passed over for the older problem. In the third no problem is listed, and the choice falls on
  // the last existing entry, the data file, not on the newest.
  const std::vector<Case> cases = {
      {"all entries gone", {missing}, {}},
      {"model, missing problem, problem: the problem", {coax.model, missing, coax.problem}, coax.problem},
      {"only existing non-problems: the last of them", {coax.model, coax.data}, coax.data},
  };
  ASSERT_EQ(Start(), StartResult::Running);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is emptied from the front, where the next entry moves to index 0 after each
    // removal. Entries from the start or the previous case would otherwise affect the choice.
    kv::doc::RecentFiles* recent = app->GetRecentFiles();
    while (recent->Size() > 0) recent->Remove(0);
    // Add puts its entry in front, so the case is fed backwards. For model, missing, problem the
    // calls are problem, missing, model, which leaves the model at index 0.
    for (auto it = c.newestFirst.rbegin(); it != c.newestFirst.rend(); ++it) recent->Add(*it);
    EXPECT_EQ(session->LastProblemChoice(), c.expected);
  }
}

TEST_F(DesktopSessionTest, PlacementAndChildrenMaximizedComeFromTheSettings) {
  kv::common::ProfileSection settings;
  // Written before Start, because the main frame takes its placement from the settings while it is
  // being built. The first two numbers come back below as left 10 and top 20.
  settings.WriteString("AppPosition", "(10,20,800,600)");
  settings.WriteInt("AppMaximized", 1);
  settings.WriteInt("MDIMaximized", 0);
  const auto coax = Coax();
  ASSERT_EQ(Start({coax.model.string()}), StartResult::Running);
  CMainFrame& main = Main();
  EXPECT_TRUE(main.isMaximized());
  // The frame is maximized, so its current geometry is not the stored placement. The normal
  // geometry is preferred, and the current one serves only when the platform reports no valid
  // normal geometry.
  const QRect normal = main.normalGeometry().isValid() ? main.normalGeometry() : main.geometry();
  EXPECT_EQ(normal.left(), 10);
  EXPECT_EQ(normal.top(), 20);
  // With no child open and the flag 0, the first child opens normal; a maximized child makes
  // the next one open maximized.
  auto* first = dynamic_cast<CChildFrame*>(main.Children().at(0));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsMaximizedChild());
  // The first child must be maximized before the data file is opened, since the new child takes
  // its state from the one that is there.
  first->ActivateWithShow(kShowMaximized);
  ASSERT_NE(app->OpenDocumentFile(coax.data), nullptr);
  Pump();
  auto* second = dynamic_cast<CChildFrame*>(main.ActiveChild());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->IsMaximizedChild());
}

TEST_F(DesktopSessionTest, ClosingSavesTheWindowSettingsUnlessASaveIsCancelled) {
  const auto coax = Coax();
  ASSERT_EQ(Start({coax.data.string()}), StartResult::Running);
  CMainFrame& main = Main();
  kv::doc::Document* data = main.Children().at(0)->GetActiveDocument();
  ASSERT_NE(data, nullptr);
  // Marks the document as changed so that closing has to ask about saving.
  data->SetModifiedFlag(true);
  ASSERT_TRUE(data->IsModified());
  // With prompts silenced no question would be put, and the scripted answers below would test
  // nothing.
  ASSERT_FALSE(kv::base::PromptsQuiet());
  {
    // Cancel at the save question: nothing is written, the frame stays.
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDCANCEL});
    main.close();
    Pump();
    EXPECT_EQ(prompts.Asked().size(), 1u);
  }
  // The default comes back only if the entry was not written, which shows that the cancelled close
  // stopped before saving the settings.
  EXPECT_EQ(kv::common::ProfileSection().GetString("AppPosition", "none"), "none");
  EXPECT_EQ(app->GetMainFrame(), &main);
  {
    // Answering No drops the changes and lets the close go through, unlike Cancel.
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDNO});
    main.close();
    Pump();
  }
  // The application has given up its main frame here, so the reference main is not used from this
  // point on.
  EXPECT_EQ(app->GetMainFrame(), nullptr);
  EXPECT_NE(kv::common::ProfileSection().GetString("AppPosition", "none"), "none");
  EXPECT_EQ(kv::common::ProfileSection().GetString("Folder", ""), std::filesystem::current_path().string());
}

TEST_F(DesktopSessionTest, CommandsReachTheDockedFrameInUseExceptTheMainFramesOwn) {
  EXPECT_TRUE(CMainFrame::IsOwnCommand(32967));
  EXPECT_TRUE(CMainFrame::IsOwnCommand(57664));
  EXPECT_FALSE(CMainFrame::IsOwnCommand(32835));
  const auto coax = Coax();
  ASSERT_EQ(Start({coax.model.string()}), StartResult::Running);
  CMainFrame& main = Main();
  // While a docked frame is recorded, the MDI child declines commands but answers updates.
  kv::ui::CDockableFrame docked;
  // The main frame keeps a pointer to a frame on this test's stack. It is cleared and forgotten at
  // the end, because the main frame lives longer than this local object.
  main.SetActiveDockedFrame(&docked);
  auto* child = dynamic_cast<CChildFrame*>(main.Children().at(0));
  ASSERT_NE(child, nullptr);
  // Declining lets the command go on to the docked frame in use instead of being handled by the
  // MDI child.
  EXPECT_FALSE(child->OnCmdMsg(32835, kv::doc::kCommandCode, nullptr, nullptr));
  // The own command still toggles the properties pane.
  const bool visible = main.PropertiesDock()->isVisible();
  main.OnCommand(kCommandTogglePropertiesPane, 0);
  EXPECT_NE(main.PropertiesDock()->isVisible(), visible);
  main.SetActiveDockedFrame(nullptr);
  main.ForgetDockedFrame(&docked);
}

// Registration is a complete run of its own: Start writes the files, reports Ended and builds no
// main frame, so no event loop needs to follow.
TEST_F(DesktopSessionTest, RegisterOnlyWritesTheFileTypesAndEndsWithoutAWindow) {
  info.registerOnly = true;
  session = std::make_unique<DesktopSession>(*app, Options());
  EXPECT_EQ(session->Start(info), StartResult::Ended);
  EXPECT_EQ(session->MainFrame(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder / "data" / "applications" / "kelvane.desktop"));
  EXPECT_TRUE(std::filesystem::exists(folder / "data" / "mime" / "packages" / "kelvane.xml"));
}

TEST_F(DesktopSessionTest, ASecondProgramStartedWithAFileMakesTheFirstOpenIt) {
  const auto coax = Coax();
  app->Settings().openLastProblem = false;  // writing the example listed its files as recent
  ASSERT_EQ(Start(), StartResult::Running);
  // The first instance must be listening before the second one starts, or the second would have
  // nobody to hand its file to.
  ASSERT_NE(session->Server(), nullptr);
  ASSERT_TRUE(Main().Children().empty());
  // The real program, started as a second instance on the same runtime folder.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so only the child's environment changes.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string file = coax.data.string();
    execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the copied process without running the exit
    // handlers and Qt cleanup that belong to the parent, and 127 makes the status check below
    // fail.
    _exit(127);
  }
  // The start value stands for no exit seen. If the loop runs out, -1 has its low seven bits set,
  // WIFEXITED is false and the test stops there.
  int status = -1;
  // The wait is polled because this process is also the first instance and must keep handling
  // events to receive the file. A blocking waitpid could leave both sides waiting for each other.
  // The round limit keeps a stuck child from hanging the test.
  for (int k = 0; k < 1000; ++k) {
    Pump(10);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child may exit before its request has been fully handled here, so events are run once more
  // before the children are counted.
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(Main().Children()[0]->windowTitle().toStdString(), "coaxial_capacitor.des");
}

TEST_F(DesktopSessionTest, TheRealProgramRegistersWithoutADisplay) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const pid_t pid = fork();
  if (pid == 0) {
    // Removed in the child only, so that the program has to manage without an X11 or Wayland
    // display while the test process keeps its own settings.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "", 1);
    execl(program.c_str(), program.c_str(), "-RegisterOnly", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  // A blocking wait is enough here, since the child only registers and needs nothing from this
  // process.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string entry = kv::test::ReadBytes((folder / "data" / "applications" / "kelvane.desktop").string());
  // The program path is quoted so that spaces in it survive, and %F is the desktop entry code that
  // is replaced by the list of chosen files.
  EXPECT_NE(entry.find("Exec=\"" + program.string() + "\" %F"), std::string::npos) << entry;
}

TEST_F(DesktopSessionTest, NewAndOpenCommandsFindTheirTemplates) {
  ASSERT_EQ(Start(), StartResult::Running);
  struct Case {
    kv::doc::CommandId command;
    int type;
  };
  // Several commands may share a type, as 40035 and 40135 both give 4. A type of -1 means the
  // command names no document type, and the template lookup then falls back to the problem
  // template.
  for (const Case& c : {Case{40031, 1}, Case{40032, 12}, Case{40035, 4}, Case{40135, 4}, Case{40140, 10}, Case{40144, 13},
                        Case{40041, -1}, Case{57600, -1}}) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(DocumentTypeOfCommand(c.command), c.type);
    if (c.type == -1) {
      EXPECT_EQ(TemplateForCommand(*app, c.command), app->GetProblemTemplate());
    }
  }
  // The type number is not the index of the data template: 40135 has type 4 but leads to data
  // template 2.
  EXPECT_EQ(TemplateForCommand(*app, 40135), app->GetDataTemplate(2));
  // A new model from its command opens a child frame.
  kv::doc::SendCommand(Main(), 40031);
  Pump();
  EXPECT_EQ(Main().Children().size(), 1u);
}

TEST_F(DesktopSessionTest, AResultsFileOnTheCommandLineShowsItsFieldPicture) {
  const auto coax = Coax();
  // Solved by the batch program first, as the user would.
  const std::filesystem::path results = testing::SolveInBatch(coax.problem);
  // An empty path means that the batch run gave no results, and then there is nothing to show.
  ASSERT_FALSE(results.empty()) << "solved in batch";
  testing::MessageBoxWatcher boxes;
  ASSERT_EQ(Start({results.string()}), StartResult::Running);
  Pump();
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n|").toStdString();
  // The problem in its pane, the field picture in an MDI child with the results document.
  const auto children = Main().Children();
  ASSERT_EQ(children.size(), 1u);
  auto* view = dynamic_cast<kv::ui::CFloatView*>(children[0]->GetActiveView());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetDocument(), nullptr);
  // The view's document carries the path of the problem, not of the results file given on the
  // command line. The expected path is made absolute and normalized before the comparison.
  EXPECT_EQ(view->GetDocument()->GetPathName(), std::filesystem::absolute(coax.problem).lexically_normal());
  // At a size users work at: the field window's tool bars take rows of their own in a small one.
  Main().resize(1200, 860);
  dynamic_cast<QWidget*>(children[0])->showMaximized();
  Pump();
  // Draws at once, so the image read below does not depend on a paint event having arrived.
  view->RenderNow();
  int drawn = 0;
  const QImage& image = view->BaseImage();
  // Every second pixel in both directions is sampled, about a quarter of the picture. The mask
  // drops the alpha byte, so opaque white 0xFFFFFFFF becomes 0xFFFFFF and is not counted, while
  // opaque black 0xFF000000 becomes 0 and is. A blank white picture gives 0 and misses the limit
  // of 200.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) drawn += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(drawn, 200) << "picture " << image.width() << " x " << image.height();
}

}  // namespace
}  // namespace kv::desktop
