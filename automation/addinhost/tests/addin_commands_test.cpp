// Running add-in commands: program add-ins started without a shell, automation add-ins created
// by their identifier and called by name, and the cases in which nothing runs.

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "addin_fixture.h"
#include "platform/base/services/modal_scope.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"

namespace kv::addins::testing {
namespace {

namespace com = kv::com;

// Polls because a started program runs on its own after ExecuteCommand has returned. It tries 250
// times with 20 ms between, about 5 seconds, and returns the first non-empty content; an empty
// string means that the time ran out.
std::string WaitForFile(const std::filesystem::path& path) {
  for (int k = 0; k < 250; ++k) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Reading goes through the stream buffer, so in tells only whether the file could be opened. A
    // file that exists but is still empty, as a shell redirection leaves it at first, is tried
    // again.
    if (in && !text.str().empty()) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// Type 1 marks a program add-in, whose Server text is the command line. The entry is stored before
// Instance is called, since a new manager reads the list from the settings.
TEST_F(AddinTest, ProgramAddinStartsItsCommandLineWithoutAShell) {
  const std::filesystem::path out = folder / "started.txt";
  // The program is the shell here, but it gets its arguments split by our rules: the "$1" of
  // its script is its own, and nothing of ours expands it.
  const std::string line = "/bin/sh -c 'printf \"%s|%s|%s\" \"$1\" \"$2\" \"$HOME_IS_NOT_EXPANDED\" > \"$3\"' zero "
                           "\"two words\" 'x\"y' " + out.string();
  Command(Addin(SettingsScope::User, "writer", 1, line, "Writer"), "Command0", "&Write");
  AddinManager& manager = AddinManager::Instance();
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewModel));
  // The word zero becomes $0 of the script, so $1 is two words, $2 is x"y with its quote kept by
  // the single quotes, and $3 is the output path. The variable after the second bar is not set, so
  // nothing follows it.
  EXPECT_EQ(WaitForFile(out), "two words|x\"y|");
  EXPECT_TRUE(Asked().empty());
}

// ExecuteCommand answers whether the id was taken as a command to run, not whether the program
// started, so each case expects true together with one warning.
TEST_F(AddinTest, ProgramAddinThatCannotStartIsReportedAndCountsAsRun) {
  struct Case {
    std::string commandLine;
    std::string reason;  // part of the message
  };
  const std::vector<Case> cases = {
      {(folder / "no-such-program").string() + " --flag", "no such program"},
      {"/bin/echo 'not closed", "not closed"},
      {"   ", "empty"},
      {(folder / "plain.txt").string(), "not an executable program"},
  };
  std::ofstream(folder / "plain.txt") << "text";
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SettingsKey a = Addin(SettingsScope::User, "bad" + std::to_string(k), 1, cases[k].commandLine, "Bad " + std::to_string(k));
    Command(a, "Command0", "Run");
  }
  AddinManager& manager = AddinManager::Instance();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].commandLine.substr(0, 40));
    prompts->Clear();
    // Each add-in owns a block of 40 command ids, so bad2 starts at 15000 + 80 = 15080. This needs
    // the manager to list the add-ins in the order of their keys, bad0 to bad3.
    EXPECT_TRUE(manager.ExecuteCommand(15000 + 40 * static_cast<unsigned>(k), kViewNone));
    const std::vector<kv::base::Prompt> asked = prompts->Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, kv::base::Icon::Warning);
    EXPECT_NE(asked[0].text.find("Bad " + std::to_string(k)), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[0].text.find(cases[k].reason), std::string::npos) << asked[0].text;
  }
  // Longer command lines than the settings can hold are refused, not cut.
  prompts->Clear();
  // The line has 10 + 1100 = 1110 characters. StartAddinProgram is called directly here, and its
  // false means that nothing was started.
  EXPECT_FALSE(StartAddinProgram("/bin/echo " + std::string(1100, 'x'), "Long"));
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_NE(Asked()[0].find("longer than 1023"), std::string::npos);
}

TEST_F(AddinTest, NothingRunsForOtherViewKindsUnknownIdsOrUnderAModalDialog) {
  const std::filesystem::path out = folder / "ran.txt";
  SettingsKey a = Addin(SettingsScope::User, "w", 1, "/bin/sh -c 'echo ran > " + out.string() + "'", "W");
  // The value 4 limits the command to the model view, so id 15000 is refused below with kViewTree
  // because of its view and, later, with kViewModel only because of the dialog or the disabled
  // window.
  Command(a, "Command0", "Model only").WriteDword("ViewFlags", 4);
  AddinManager& manager = AddinManager::Instance();
  EXPECT_FALSE(manager.ExecuteCommand(15000, kViewTree));
  // Ids go up by two per command: 15002 would be a second command, which this add-in lacks, and
  // 14998 lies below the first id.
  EXPECT_FALSE(manager.ExecuteCommand(15002, kViewModel));
  EXPECT_FALSE(manager.ExecuteCommand(14998, kViewModel));
  {
    kv::base::ModalScope dialog;
    EXPECT_FALSE(manager.ExecuteCommand(15000, kViewModel));
  }
  AddinHostServices services;
  services.mainWindowEnabled = [] { return false; };
  SetAddinHostServices(std::move(services));
  EXPECT_FALSE(manager.ExecuteCommand(15000, kViewModel));
  // A program started by mistake would need a moment to write its file; without the wait the next
  // check could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(Asked().empty());
}

// ---- automation add-ins

struct Recorder {
  int created = 0, alive = 0, starts = 0;
  struct Call {
    std::string text;
    int flag;
    com::IDispatch* application;
  };
  std::vector<Call> commands;
  std::vector<com::IDispatch*> startApplications;
  bool hasOnStart = true, hasOnCommand = true, commandFails = false;
};
// Global because the class factory makes the server and the test never holds it; SetUp resets it
// for each test.
Recorder recorder;

class TestAddin final : public com::Object<TestAddin, com::IDispatch> {
public:
  TestAddin() {
    ++recorder.created;
    ++recorder.alive;
  }
  ~TestAddin() override { --recorder.alive; }
  // Looks up one name at a time, ignoring case. Any other count leaves the name empty, which ends
  // as DISP_E_UNKNOWNNAME, and so does a method switched off in the recorder.
  com::HRESULT GetIDsOfNames(const com::IID&, const com::BString* names, std::uint32_t count, com::LocaleId,
                             com::DISPID* ids) override {
    std::string name = count == 1 ? names[0].ToUtf8() : std::string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ids[0] = com::DISPID_UNKNOWN;
    if (name == "onstart" && recorder.hasOnStart) ids[0] = 1;
    if (name == "oncommand" && recorder.hasOnCommand) ids[0] = 2;
    return ids[0] == com::DISPID_UNKNOWN ? com::DISP_E_UNKNOWNNAME : com::S_OK;
  }
  com::HRESULT Invoke(com::DISPID member, const com::IID&, com::LocaleId, std::uint16_t flags, com::DispParams* params,
                      com::Variant*, com::ExcepInfo*, std::uint32_t*) override {
    if (flags != com::DISPATCH_METHOD || params == nullptr) return com::E_INVALIDARG;
    if (member == 1 && params->count == 1 && params->args[0].Type() == com::VT_DISPATCH) {
      ++recorder.starts;
      recorder.startApplications.push_back(params->args[0].Dispatch());
      return com::S_OK;
    }
    // Arguments arrive last first: the flag, the text, the application.
    if (member == 2 && params->count == 3 && params->args[0].Type() == com::VT_I4 &&
        params->args[1].Type() == com::VT_BSTR && params->args[2].Type() == com::VT_DISPATCH) {
      recorder.commands.push_back({params->args[1].String().ToUtf8(), params->args[0].I4(), params->args[2].Dispatch()});
      return recorder.commandFails ? com::E_FAIL : com::S_OK;
    }
    // Reached for an unknown member as well as for a wrong count or type of arguments, so no such
    // call is recorded.
    return com::DISP_E_BADPARAMCOUNT;
  }
};

class Application final : public com::Object<Application, com::IDispatch> {};

const com::CLSID kAddinClsid = com::Guid::Parse("6A0C2F1E-5B7D-4E21-9C3A-2B8F4D6E1A70").value();

class AutomationAddins : public AddinTest {
protected:
  // Creating the server takes two entries: the registry leads from KvTest.Addin to the class
  // identifier, and the class object registered under that identifier supplies the factory. The
  // add-in itself has type 0 and names KvTest.Addin as its Server.
  void SetUp() override {
    AddinTest::SetUp();
    recorder = Recorder{};
    com::ClassRegistration entry;
    entry.clsid = kAddinClsid;
    entry.description = "Test add-in";
    entry.progId = "KvTest.Addin";
    ASSERT_EQ(com::ClassRegistry::Instance().Register(entry, SettingsScope::User), com::S_OK);
    com::ComPtr<com::IClassFactory> factory;
    ASSERT_EQ(com::GetClassFactory<TestAddin>(com::IClassFactory::iid, reinterpret_cast<void**>(factory.Put())), com::S_OK);
    ASSERT_EQ(com::RegisterClassObject(kAddinClsid, factory.Get(), com::RegisterClass::MultipleUse, &cookie), com::S_OK);
    SettingsKey a = Addin(SettingsScope::User, "KvTest.Addin", 0, "KvTest.Addin", "Automation");
    Command(a, "Command0", "&Run\\tCtrl+R").WriteDword("ShowInPopup", 1);
    Command(a, "Command1", "Other");
  }
  void TearDown() override {
    AddinTest::TearDown();
    // The cookie is still 0 when SetUp stopped before registering the class object; TearDown runs
    // even then.
    if (cookie != 0) com::RevokeClassObject(cookie);
  }
  std::uint32_t cookie = 0;
};

TEST_F(AutomationAddins, ServerIsCreatedOnceGetsOnStartOnceAndEveryCommand) {
  com::ComPtr<com::IDispatch> application;
  ASSERT_EQ(Application::CreateInstance(&application), com::S_OK);
  AddinHostServices services;
  services.applicationDispatch = [&] {
    // The pointer is handed over with a reference for the receiver, so application keeps its own.
    application->AddRef();
    return application.Get();
  };
  SetAddinHostServices(std::move(services));
  AddinManager& manager = AddinManager::Instance();
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  EXPECT_TRUE(manager.ExecuteCommand(15002, kViewTree));
  // A command has two ids, the even one for menus and the odd one for context menus; 15001 is
  // again Command0, and its call carries flag 1 instead of 0.
  EXPECT_TRUE(manager.ExecuteCommand(15001, kViewOther));  // from a context menu
  EXPECT_EQ(recorder.created, 1);
  EXPECT_EQ(recorder.starts, 1);
  ASSERT_EQ(recorder.commands.size(), 3u);
  EXPECT_EQ(recorder.commands[0].text, "&Run\\tCtrl+R");  // as stored, tab escape kept
  EXPECT_EQ(recorder.commands[0].flag, 0);
  EXPECT_EQ(recorder.commands[1].text, "Other");
  EXPECT_EQ(recorder.commands[2].flag, 1);
  EXPECT_EQ(recorder.commands[0].application, application.Get());
  EXPECT_EQ(recorder.startApplications, std::vector<com::IDispatch*>{application.Get()});
  EXPECT_TRUE(Asked().empty());

  // Released at exit; a later command makes a new server that starts again.
  EXPECT_EQ(recorder.alive, 1);
  manager.ReleaseServers();
  EXPECT_EQ(recorder.alive, 0);
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  EXPECT_EQ(recorder.created, 2);
  EXPECT_EQ(recorder.starts, 2);
}

TEST_F(AutomationAddins, MissingMethodsAndFailedCallsAreReported) {
  // Must be set before the first command, because OnStart is looked up when the server is made.
  recorder.hasOnStart = false;
  AddinManager& manager = AddinManager::Instance();
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  EXPECT_EQ(recorder.commands.size(), 1u);  // a missing OnStart is skipped silently
  EXPECT_TRUE(recorder.commands[0].application == nullptr);  // no application object yet: a null one
  EXPECT_TRUE(Asked().empty());

  recorder.hasOnCommand = false;
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  ASSERT_EQ(Asked().size(), 2u);  // at every choice
  EXPECT_EQ(Asked()[0], "The add-in Automation has no method OnCommand.");

  // The same server is asked for OnCommand again, so a method missed earlier is found now and the
  // message changes from missing to failed.
  recorder.hasOnCommand = true;
  recorder.commandFails = true;
  prompts->Clear();
  EXPECT_TRUE(manager.ExecuteCommand(15002, kViewNone));
  EXPECT_EQ(Asked(), std::vector<std::string>{"The add-in Automation failed in its method OnCommand."});
  EXPECT_EQ(recorder.created, 1);
}

// The lookup by identifier itself fails here, so no server is made and Dispatch stays empty after
// both attempts.
TEST_F(AddinTest, UnknownIdentifierIsReportedAtEveryChoice) {
  Command(Addin(SettingsScope::User, "Nobody.Here", 0, "Nobody.Here", "Nobody"), "Command0", "Call");
  AddinManager& manager = AddinManager::Instance();
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  EXPECT_TRUE(manager.ExecuteCommand(15000, kViewNone));
  EXPECT_EQ(Asked(), (std::vector<std::string>(2, "The add-in Nobody is not available: no class is registered as Nobody.Here.")));
  EXPECT_FALSE(manager.Addins()[0].Dispatch);
}

TEST_F(AutomationAddins, ClassThatCannotBeMadeIsReported) {
  // Registered by identifier, but no class object and no server.
  com::ClassRegistration entry;
  entry.clsid = com::Guid::Parse("0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9").value();
  entry.progId = "KvTest.Serverless";
  ASSERT_EQ(com::ClassRegistry::Instance().Register(entry, SettingsScope::User), com::S_OK);
  Command(Addin(SettingsScope::User, "KvTest.Serverless", 0, "KvTest.Serverless", "Serverless"), "Command0", "Call");
  AddinManager& manager = AddinManager::Instance();
  // KvTest.Addin from SetUp holds index 0, so this add-in takes index 1 and its first id is 15000
  // + 40 = 15040.
  ASSERT_EQ(manager.Addins()[1].Server, "KvTest.Serverless");
  EXPECT_TRUE(manager.ExecuteCommand(15040, kViewNone));
  EXPECT_EQ(Asked(), std::vector<std::string>{"The add-in Serverless could not be created (KvTest.Serverless)."});
}

}  // namespace
}  // namespace kv::addins::testing
