/*
 * Exercises the application object without a window: posted commands, idle periods, the event
 * loop, recent files, command-line parsing, the quiet flag and framework texts. The command cases
 * post or send to a recording target or the application, then compare the log, the returned counts
 * or the headless host's state. Frames live on the stack, so a case that sets a main frame clears
 * it before the frame goes away.
 */
#include "platform/doc/doc_template.h"
#include "platform/doc/strings.h"
#include "platform/doc/tests/doc_fixture.h"

namespace kv::doc::testing {
namespace {

// Logs each command in its range as name:id/reason and claims it as handled. The range also covers
// framework numbers such as cmd::AppExit (57665 is above 60000's start and below its end), and the
// log is borrowed, not owned.
class Recorder : public CommandTarget {
public:
  explicit Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  bool Any(CommandId id) {
    log_->push_back(name_ + ":" + std::to_string(id) + "/" + std::to_string(CurrentCommandReason()));
    return true;
  }

protected:
  const CommandMap& GetCommandMap() const override {
    static const CommandMap map =
        CommandMap::Extend<Recorder>(CommandTarget::GetCommandMap()).OnRangeEx(1, 60000, &Recorder::Any);
    return map;
  }

private:
  std::string name_;
  std::vector<std::string>* log_;
};

// A target destroyed between posting and running takes its command with it: of three posted, the
// result counts the two that ran. The third argument comes back as the command reason, 0x8001
// being logged as 32769.
TEST_F(DocTest, PostedCommandsRunInOrderAndThoseToDeadTargetsAreDropped) {
  Application app;
  std::vector<std::string> ran;
  Recorder first("first", &ran);
  auto doomed = std::make_unique<Recorder>("doomed", &ran);
  app.PostCommand(&first, 10, 0);
  app.PostCommand(doomed.get(), 11, 0);
  app.PostCommand(&first, 12, 0x8001);
  doomed.reset();
  EXPECT_TRUE(app.HasPostedCommands());
  EXPECT_TRUE(ran.empty());  // nothing runs before it is asked
  EXPECT_EQ(host_.RunPostedCommands(), 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"first:10/0", "first:12/32769"}));
  EXPECT_FALSE(app.HasPostedCommands());
}

// Command 1 posts command 3 while 2 is still waiting, so 3 joins the end of the queue. The same
// RunPostedCommands call also runs it and returns 3, not 2.
TEST_F(DocTest, CommandsPostedWhileRunningRunAfterThoseBefore) {
  Application app;
  std::vector<std::string> ran;
  class Chaining : public Recorder {
  public:
    using Recorder::Recorder;
    Application* app = nullptr;
    bool Chain(CommandId id) {
      Any(id);
      if (id == 1) app->PostCommand(this, 3);
      return true;
    }

  protected:
    const CommandMap& GetCommandMap() const override {
      static const CommandMap map =
          CommandMap::Extend<Chaining>(Recorder::GetCommandMap()).OnRangeEx(1, 9, &Chaining::Chain);
      return map;
    }
  };
  Chaining target("t", &ran);
  target.app = &app;
  app.PostCommand(&target, 1);
  app.PostCommand(&target, 2);
  EXPECT_EQ(app.RunPostedCommands(), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"t:1/0", "t:2/0", "t:3/0"}));
}

// With a null target the command starts at the main frame and, as exits shows, gets from there to
// the application's OnAppExit.
TEST_F(DocTest, PostedCommandWithoutTargetGoesThroughTheMainFrame) {
  class ExitCounting : public Application {
  public:
    int exits = 0;
    void OnAppExit() override { ++exits; }
  };
  ExitCounting app;
  FakeFrame main("main");
  app.SetMainFrame(&main);
  app.PostCommand(nullptr, cmd::AppExit);
  EXPECT_EQ(app.RunPostedCommands(), 1);
  EXPECT_EQ(app.exits, 1);
  app.SetMainFrame(nullptr);
}

// Notes each idle count and can override the answer. The base still runs on each call, and during
// runs after it. With wantMoreUntil at 3, counts 0, 1 and 2 ask for more and 3 does not, which
// makes four calls.
class CountingApp : public Application {
public:
  std::vector<long> counts;
  long wantMoreUntil = -1;  ///< -1: the base's answer
  std::function<void(long)> during;
  bool OnIdle(long count) override {
    counts.push_back(count);
    bool base = Application::OnIdle(count);
    if (during) during(count);
    return wantMoreUntil < 0 ? base : count < wantMoreUntil;
  }
};

TEST_F(DocTest, IdleCountsRiseWithinAPeriodAndRestartAfterAPostedCommand) {
  CountingApp app;
  FakeFrame main("main");
  app.SetMainFrame(&main);
  // The base wants one more call after the first; its update pass runs at count 0 only.
  EXPECT_EQ(host_.RunIdle(), 2);
  EXPECT_EQ(app.counts, (std::vector<long>{0, 1}));
  EXPECT_EQ(main.idleUpdates, 1);

  app.counts.clear();
  app.wantMoreUntil = 3;
  EXPECT_EQ(app.RunIdlePeriod(), 4);
  EXPECT_EQ(app.counts, (std::vector<long>{0, 1, 2, 3}));

  // A command posted during idle ends the period; the next one starts again at 0.
  app.counts.clear();
  app.wantMoreUntil = 100;
  std::vector<std::string> ran;
  Recorder target("t", &ran);
  // Count 1 still asks for more, as 1 is below 100, but the queued command ends the period after
  // two calls. Running that command resets the count, so the single IdleStep logs 0.
  app.during = [&](long count) {
    if (count == 1) app.PostCommand(&target, 5);
  };
  EXPECT_EQ(app.RunIdlePeriod(), 2);
  app.during = nullptr;
  EXPECT_EQ(app.RunPostedCommands(), 1);
  EXPECT_TRUE(app.IdleStep());
  EXPECT_EQ(app.counts, (std::vector<long>{0, 1, 0}));
  app.SetMainFrame(nullptr);
}

TEST_F(DocTest, IdlePeriodIsBoundedForAnIdleHandlerThatAlwaysWantsMore) {
  CountingApp app;
  app.wantMoreUntil = 1L << 40;
  EXPECT_EQ(app.RunIdlePeriod(50), 50);
}

// Both commands that reach target are logged, its AppExit included; only the AppExit posted to app
// quits, with exit code 0.
TEST_F(DocTest, HeadlessEventLoopRunsPostedCommandsUntilQuit) {
  Application app;
  std::vector<std::string> ran;
  Recorder target("t", &ran);
  app.PostCommand(&target, 1);
  app.PostCommand(&target, cmd::AppExit);  // handled by the recorder, not the application
  app.PostCommand(&app, cmd::AppExit);
  app.PostCommand(&target, 2);
  EXPECT_EQ(app.Execute(), 0);
  EXPECT_TRUE(host_.QuitRequested());
  // The loop stopped at the quit; the command after it stays queued.
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_TRUE(app.HasPostedCommands());
}

// ---- recent files ----

class RecentFilesTest : public DocTest {
protected:
  // The application owns the template once it is added; problems_ is a borrowed pointer. The base
  // fixture is set up first and taken down last, so documents are closed while it is still in
  // place.
  void SetUp() override {
    DocTest::SetUp();
    auto problems = std::make_unique<DocTemplate>(1, "RecordingDocument", "FakeFrame", "FakeView");
    problems->SetDocStrings("\nProblem\nProblem\nProblem files\n.pbm");
    problems_ = problems.get();
    app_.AddDocTemplate(std::move(problems));
    app_.LoadStdProfileSettings(8);
  }
  void TearDown() override {
    app_.CloseAllDocuments(false);
    DocTest::TearDown();
  }
  // Writes a file whose content is its own name. The writer sits on the stack, so autoDelete is
  // off. The check is EXPECT_TRUE because ASSERT macros need a function returning void.
  std::filesystem::path MakeFile(const std::string& name) {
    RecordingDocument writer;
    writer.autoDelete = false;
    writer.content = name;
    EXPECT_TRUE(writer.OnSaveDocument(Folder() / name));
    return Folder() / name;
  }

  Application app_;
  DocTemplate* problems_ = nullptr;
};

// Adding f0 to f9 to a list of eight leaves f9 down to f2. Adding f5 again only moves it: f5, f9,
// f8, f7, f6, f4, f3, f2.
TEST_F(RecentFilesTest, ListKeepsNewestFirstWithoutDuplicatesUpToItsSize) {
  RecentFiles& list = *app_.GetRecentFiles();
  for (int i = 0; i < 10; ++i) app_.AddToRecentFileList(Folder() / ("f" + std::to_string(i) + ".pbm"));
  app_.AddToRecentFileList(Folder() / "f5.pbm");
  ASSERT_EQ(list.Size(), 8u);
  EXPECT_EQ(list.At(0), Folder() / "f5.pbm");
  EXPECT_EQ(list.At(1), Folder() / "f9.pbm");
  EXPECT_EQ(list.At(7), Folder() / "f2.pbm");
  EXPECT_EQ(list.At(8), std::filesystem::path());
}

TEST_F(RecentFilesTest, CommandOpensTheEntryAndDropsAMissingFile) {
  const std::filesystem::path kept = MakeFile("kept.pbm");
  const std::filesystem::path gone = MakeFile("gone.pbm");
  app_.AddToRecentFileList(kept);
  app_.AddToRecentFileList(gone);  // entry 0
  std::filesystem::remove(gone);

  // The missing file is dropped without a prompt and the command still counts as handled. The
  // other file then moves up to entry 0, so the same command number opens it next.
  EXPECT_TRUE(SendCommand(app_, cmd::FileMruFirst));
  ASSERT_EQ(app_.GetRecentFiles()->Size(), 1u);
  EXPECT_EQ(app_.GetRecentFiles()->At(0), kept);
  EXPECT_TRUE(problems_->Documents().empty());
  EXPECT_TRUE(host_.Prompts().empty());

  EXPECT_TRUE(SendCommand(app_, cmd::FileMruFirst));
  ASSERT_EQ(problems_->Documents().size(), 1u);
  EXPECT_EQ(problems_->Documents()[0]->GetPathName(), kept);

  // Beyond the list: handled, nothing happens.
  EXPECT_TRUE(SendCommand(app_, cmd::FileMruFirst + 5));
  EXPECT_EQ(app_.GetRecentFiles()->Size(), 1u);
}

// Unlike a missing file, one that exists but cannot be loaded brings up a prompt, exactly one,
// besides losing its entry.
TEST_F(RecentFilesTest, EntryThatFailsToOpenIsRemoved) {
  const std::filesystem::path bad = Folder() / "bad.pbm";
  WriteAll(bad, "\xff");
  app_.AddToRecentFileList(bad);
  EXPECT_TRUE(SendCommand(app_, cmd::FileMruFirst));
  EXPECT_EQ(app_.GetRecentFiles()->Size(), 0u);
  EXPECT_EQ(host_.Prompts().size(), 1u);
}

// With an empty list the first item stays visible but disabled and its text is left alone. Once
// there is an entry, the first item is enabled and the unused second one is hidden.
TEST_F(RecentFilesTest, UpdateHandlerShowsTheEntries) {
  CmdUI empty(cmd::FileMruFirst, true);
  app_.UpdateCommandUI(empty);
  EXPECT_TRUE(empty.Handled());
  EXPECT_FALSE(empty.Enabled());
  EXPECT_FALSE(empty.Hidden());
  EXPECT_FALSE(empty.TextWasSet());

  app_.AddToRecentFileList(Folder() / "one & two.pbm");
  CmdUI first(cmd::FileMruFirst, true);
  app_.UpdateCommandUI(first);
  EXPECT_TRUE(first.Enabled());
  EXPECT_EQ(first.Text(), "&1 " + (Folder() / "one && two.pbm").string());
  CmdUI second(cmd::FileMruFirst + 1, true);
  app_.UpdateCommandUI(second);
  EXPECT_TRUE(second.Hidden());
  EXPECT_EQ(RecentFileMenuText("/x/y.pbm", 9), "1&0 /x/y.pbm");
}

// The switch does not stop the later path from turning the default FileNew into FileOpen, and
// opening it this way also lists it as recent.
TEST_F(RecentFilesTest, ShellCommandOpensTheFileOfTheCommandLine) {
  const std::filesystem::path path = MakeFile("start.pbm");
  CommandLineInfo info;
  std::vector<std::string> arguments = {"-Automation", path.string()};
  app_.ParseCommandLine(arguments, info);
  EXPECT_TRUE(info.runAutomation);
  EXPECT_EQ(info.shellCommand, CommandLineInfo::FileOpen);
  EXPECT_TRUE(app_.ProcessShellCommand(info));
  ASSERT_EQ(problems_->Documents().size(), 1u);
  EXPECT_EQ(app_.GetRecentFiles()->At(0), path);
}

// ---- command line ----

TEST(CommandLineTest, BaseParserKnowsTheFrameworkSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLineInfo::ShellCommand command;
    bool embedded;
    bool automation;
    bool splash;
    std::string file;
  };
  // A bare name turns the command into FileOpen, and only the first name is kept. A leading slash
  // marks a path here, not a switch. Naming a file, embedding and automation turn the splash off;
  // the registration switches and an unknown switch leave it on.
  const std::vector<Case> cases = {
      {{}, CommandLineInfo::FileNew, false, false, true, ""},
      {{"a.pbm"}, CommandLineInfo::FileOpen, false, false, false, "a.pbm"},
      {{"-embedding"}, CommandLineInfo::FileNew, true, false, false, ""},
      {{"-Automation"}, CommandLineInfo::FileNew, false, true, false, ""},
      {{"-REGSERVER"}, CommandLineInfo::AppRegister, false, false, true, ""},
      {{"-Unregister"}, CommandLineInfo::AppUnregister, false, false, true, ""},
      {{"-p", "x.pbm"}, CommandLineInfo::FilePrint, false, false, false, "x.pbm"},
      {{"/abs/path.pbm"}, CommandLineInfo::FileOpen, false, false, false, "/abs/path.pbm"},
      {{"first.pbm", "second.pbm"}, CommandLineInfo::FileOpen, false, false, false, "first.pbm"},
      {{"-unknown"}, CommandLineInfo::FileNew, false, false, true, ""},
  };
  Application app;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.front());
    CommandLineInfo info;
    app.ParseCommandLine(c.arguments, info);
    EXPECT_EQ(info.shellCommand, c.command);
    EXPECT_EQ(info.runEmbedded, c.embedded);
    EXPECT_EQ(info.runAutomation, c.automation);
    EXPECT_EQ(info.showSplash, c.splash);
    EXPECT_EQ(info.fileName.string(), c.file);
  }
  // After -pt the plain parameters are taken by position: file, printer, driver, port.
  CommandLineInfo printTo;
  std::vector<std::string> arguments = {"-pt", "f.pbm", "printer", "driver", "port"};
  app.ParseCommandLine(arguments, printTo);
  EXPECT_EQ(printTo.shellCommand, CommandLineInfo::FilePrintTo);
  EXPECT_EQ(printTo.printerName, "printer");
  EXPECT_EQ(printTo.portName, "port");
}

// The dash is stripped from a switch before the call, while a lone dash arrives as a file. The
// override passes each parameter on, so the base's parsing still takes place.
TEST(CommandLineTest, DerivedParserSeesEveryParameterWithItsFlags) {
  class Recording : public CommandLineInfo {
  public:
    std::vector<std::string> seen;
    void ParseParam(std::string_view parameter, bool isSwitch, bool isLast) override {
      seen.push_back(std::string(isSwitch ? "switch " : "file ") + std::string(parameter) + (isLast ? " last" : ""));
      CommandLineInfo::ParseParam(parameter, isSwitch, isLast);
    }
  };
  Application app;
  Recording info;
  std::vector<std::string> arguments = {"-Batch", "-", "p.pbm"};
  app.ParseCommandLine(arguments, info);
  EXPECT_EQ(info.seen, (std::vector<std::string>{"switch Batch", "file -", "file p.pbm last"}));
}

// SetQuiet returns the former value, hence false and then true. While quiet, a YesNo prompt takes
// its default, Yes, and the scripted No is not used.
TEST_F(DocTest, QuietFlagIsSharedWithThePromptService) {
  Application app;
  EXPECT_FALSE(app.SetQuiet(true));
  EXPECT_TRUE(app.IsQuiet());
  host_.ScriptPrompts({kv::base::IDNO});
  kv::base::Prompt prompt;
  prompt.buttons = kv::base::Buttons::YesNo;
  EXPECT_EQ(kv::base::AskPrompt(prompt), kv::base::IDYES);  // the default, not the script
  EXPECT_TRUE(app.SetQuiet(false));
  EXPECT_FALSE(kv::base::PromptsQuiet());
}

}  // namespace
}  // namespace kv::doc::testing

namespace kv::doc::testing {
namespace {

TEST_F(DocTest, RecentFilesKeptInTheProfileSurviveTheApplication) {
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  // Copied because the later setenv may invalidate the pointer from getenv. The variable points
  // into the test folder for the duration of the test.
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("XDG_CONFIG_HOME", (Folder() / "config").c_str(), 1);
  {
    Application app;
    app.SetProfile(std::make_unique<kv::base::Profile>("Software\\Kelvane Tests\\DocCore"));
    app.LoadStdProfileSettings(8);
    app.AddToRecentFileList(Folder() / "a.pbm");
    app.AddToRecentFileList(Folder() / "b.pbm");
    // The list is b, a at this point, so entry 1 is a. No explicit save follows, yet the second
    // application must find b alone.
    app.GetRecentFiles()->Remove(1);
  }
  {
    Application app;
    app.SetProfile(std::make_unique<kv::base::Profile>("Software\\Kelvane Tests\\DocCore"));
    app.LoadStdProfileSettings(8);
    ASSERT_EQ(app.GetRecentFiles()->Size(), 1u);
    EXPECT_EQ(app.GetRecentFiles()->At(0), Folder() / "b.pbm");
    EXPECT_EQ(app.GetRecentFiles()->MaxSize(), 8u);
  }
  if (previous != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(FrameworkTextTest, ResourceTableFirstThenBuiltInTexts) {
  EXPECT_EQ(FrameworkText(kIdsUntitled), "Untitled");
  EXPECT_EQ(FrameworkText(kIdsSaveFile), "Save As");
  EXPECT_EQ(FormatText1(FrameworkText(kIdpAskToSave), "a.pbm"), "Save changes to a.pbm?");
  // The last % stays, since no 1 follows it.
  EXPECT_EQ(FormatText1("100%1%", "x"), "100x%");
}

}  // namespace
}  // namespace kv::doc::testing
