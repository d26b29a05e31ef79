// Malformed list entries, the editor's starting values, and adding, replacing and removing
// add-ins in the settings store.

#include <fstream>

#include "addin_fixture.h"
#include "platform/base/services/trace.h"
#include "platform/com/registry/class_registry.h"

namespace kv::addins::testing {
namespace {

// The trace lines written while it lives.
class TraceCapture {
public:
  // Puts its own sink in place and keeps the one that was set. The sink holds this, so the object
  // must stay where it is until the destructor gives the old sink back.
  TraceCapture() {
    previous_ = kv::base::SetTraceSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~TraceCapture() { kv::base::SetTraceSink(previous_); }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

private:
  kv::base::TraceSinkFunction previous_;
};

// A bad optional value falls back to its default, a bad command is left out alone, and a missing
// Type, Server or usable command drops the whole add-in. Of all the entries only good and
// behaviour survive.
TEST_F(AddinTest, MalformedEntriesAreSkippedWithALogLine) {
  SettingsKey good = Addin(SettingsScope::User, "good", 1, "/bin/true", "Good");
  Command(good, "Command0", "First");
  Command(good, "Command1", std::nullopt);  // no menu text: skipped, the others keep their order
  Command(good, "Command2", "Third").WriteString("ViewFlags", "4");  // wrong type: the default
  Command(good, std::string(255, 'c'), "Long-named");
  Command(Addin(SettingsScope::User, "notype", std::nullopt, "X.Addin"), "Command0", "X");
  Command(Addin(SettingsScope::User, "noserver", 1, std::nullopt), "Command0", "X");
  SettingsKey textType = Addin(SettingsScope::User, "texttype", std::nullopt, "Y.Addin");
  textType.WriteString("Type", "1");
  Command(textType, "Command0", "Y");
  Addin(SettingsScope::User, "nocommands", 1, "/bin/true");
  // 256 characters are too many for the reader, which then reports the Server text as absent.
  Command(Addin(SettingsScope::User, "hugeserver", 0, std::string(256, 's')), "Command0", "Z");
  Command(Addin(SettingsScope::User, std::string(255, 'k'), 0, "K.Addin"), "Command0", "K");
  SettingsKey behaviour = Addin(SettingsScope::User, "behaviour", 0, "B.Addin", "Behaviour", std::nullopt);
  behaviour.WriteString("LoadBehavior", "1");
  Command(behaviour, "Command0", "B");

  // The first Instance call reads the list and writes the log lines, so the capture must begin
  // before it.
  TraceCapture trace;
  AddinManager& manager = AddinManager::Instance();
  ASSERT_EQ(manager.Addins().size(), 2u);
  EXPECT_EQ(manager.Addins()[0].DisplayName(), "Behaviour");
  EXPECT_FALSE(manager.Addins()[0].Loaded);  // a load behaviour stored as text is absent
  const AddinRecord& kept = manager.Addins()[1];
  ASSERT_EQ(kept.Commands.size(), 2u);
  EXPECT_EQ(kept.Commands[0].MenuText, "First");
  EXPECT_EQ(kept.Commands[1].MenuText, "Third");
  EXPECT_EQ(kept.Commands[1].ViewFlags, -1);
  // Ids count the commands that were kept, not the key numbers: good is add-in 1 and Third its
  // command 1, so the id is 15000 + 40 + 2 = 15042. The skipped Command1 leaves no gap.
  EXPECT_EQ(kept.Commands[1].CommandId, 15042u);

  const struct {
    const char* line;
  } expected[] = {
      {"add-ins: good: command Command1 skipped: no menu text"},
      {"add-ins: good: a command key with a name of 255 characters skipped"},
      {"add-ins: user list: notype skipped: no Type number"},
      {"add-ins: user list: noserver skipped: no Server text"},
      {"add-ins: user list: texttype skipped: no Type number"},
      {"add-ins: user list: nocommands skipped: no command with a menu text"},
      {"add-ins: user list: hugeserver skipped: no Server text"},
      {"add-ins: user list: a key with a name of 255 characters skipped"},
  };
  for (const auto& e : expected) EXPECT_TRUE(trace.Has(e.line)) << e.line;
  EXPECT_TRUE(Asked().empty());  // never a message box
}

TEST_F(AddinTest, EditorStartingValuesAndViewFlagNames) {
  AddinCommand command;
  command.MenuText = "old";
  command.ShowInToolbar = true;
  command.SetDefaults();
  EXPECT_EQ(command.MenuText, "");
  EXPECT_EQ(command.InMenu, "Tools");
  EXPECT_EQ(command.ViewFlags, -1);
  EXPECT_EQ(command.ProblemFlags, -1);
  EXPECT_EQ(command.PopupFlags, 1);  // unlike the reader's default
  EXPECT_FALSE(command.ShowInToolbar);

  AddinRecord record;
  record.Type = 1;
  record.Server = "x";
  record.Commands.push_back(command);
  record.RootKey = SettingsScope::User;
  // Clear also drops the commands and the scope, so the record belongs to no list until it is
  // added; Loaded becomes true rather than false.
  record.Clear();
  EXPECT_EQ(record.Type, 0);
  EXPECT_TRUE(record.Server.empty());
  EXPECT_TRUE(record.Loaded);
  EXPECT_TRUE(record.Commands.empty());
  EXPECT_FALSE(record.RootKey);

  const struct {
    std::int32_t flags;
    const char* name;
  } names[] = {{-1, "All windows"}, {4, "2D model editor"}, {8, "Results windows"}, {16, "Circuit editor"},
               {2, "??????"},       {0, "??????"}};
  for (const auto& n : names) EXPECT_EQ(ViewFlagsName(n.flags), n.name) << n.flags;
}

// A machine list that cannot be written, whoever runs the test.
void BlockMachineList(const std::filesystem::path& folder) {
  // An empty file stands where a directory is expected, so nothing can be created below it. File
  // permissions would not do, as they don't stop root.
  std::ofstream(folder / "blocked") << "";
  setenv("XDG_CONFIG_DIRS", (folder / "blocked").c_str(), 1);
}

// Clear and SetDefaults come first because they would wipe values set before them. AddCommand puts
// a copy into the record, so changing command afterwards makes a second one that differs only in
// its menu text and shares the shortcut Ctrl+R.
AddinRecord ProgramRecord(const std::string& server) {
  AddinRecord record;
  record.Clear();
  record.Type = 1;
  record.Server = server;
  record.FriendlyName = "Tool";
  record.Description = "Runs the tool.";
  AddinCommand command;
  command.SetDefaults();
  command.MenuText = "&Run\\tCtrl+R";
  command.StatusLine = "Runs it";
  command.ViewFlags = 8;
  command.ShowInToolbar = true;
  command.ToolbarIconIndex = 7;
  command.UseShortcut = true;
  command.ShortcutKey = 'R';
  command.ShortcutModifiers = kShortcutCtrl;
  record.AddCommand(command, false);
  command.MenuText = "Second";
  record.AddCommand(command, false);
  return record;
}

// With the machine list blocked the add-in ends up in the user's list. AddAddin returns the index
// of the new add-in, 0 in an empty list.
TEST_F(AddinTest, AddedAddinGoesToTheUsersListUnderItsServerAndReadsBack) {
  BlockMachineList(folder.path());
  AddinManager& manager = AddinManager::Instance();
  ASSERT_TRUE(manager.Addins().empty());
  const AddinRecord added = ProgramRecord("C:\\Tools\\x.exe");
  EXPECT_EQ(manager.AddAddin(added), 0);
  ASSERT_EQ(manager.Addins().size(), 1u);
  // The key name is the Server text with backslashes turned into slashes; Server itself is stored
  // and read back unchanged.
  EXPECT_EQ(manager.Addins()[0].KeyName, "C:/Tools/x.exe");
  EXPECT_EQ(manager.Addins()[0].RootKey, SettingsScope::User);
  EXPECT_TRUE(Asked().empty());

  // Without a new manager the checks below would read the list in memory and prove nothing about
  // the store.
  AddinManager::DiscardInstance();
  AddinManager& again = AddinManager::Instance();
  ASSERT_EQ(again.Addins().size(), 1u);
  const AddinRecord& read = again.Addins()[0];
  EXPECT_EQ(read.Type, 1);
  EXPECT_EQ(read.Server, "C:\\Tools\\x.exe");
  EXPECT_EQ(read.FriendlyName, "Tool");
  EXPECT_EQ(read.Description, "Runs the tool.");
  EXPECT_TRUE(read.Loaded);
  ASSERT_EQ(read.Commands.size(), 2u);
  const AddinCommand& c = read.Commands[0];
  const AddinCommand& w = added.Commands[0];
  EXPECT_EQ(c.MenuText, w.MenuText);
  EXPECT_EQ(c.InMenu, w.InMenu);
  EXPECT_EQ(c.StatusLine, w.StatusLine);
  EXPECT_EQ(c.ViewFlags, 8);
  EXPECT_EQ(c.PopupFlags, 1);
  EXPECT_TRUE(c.ShowInToolbar);
  EXPECT_EQ(c.ToolbarIconIndex, 7);
  EXPECT_TRUE(c.UseShortcut);
  EXPECT_EQ(c.ShortcutKey, 'R');
  EXPECT_EQ(c.ShortcutModifiers, kShortcutCtrl);
  EXPECT_EQ(read.Commands[1].MenuText, "Second");
  ASSERT_EQ(again.Accelerators().size(), 2u);
}

// Blocking both lists leaves AddAddin nowhere to write. It then returns -1, shows one message and
// doesn't keep the record in memory, so list and store still agree.
TEST_F(AddinTest, AddThatCannotBeStoredLeavesTheListAlone) {
  BlockMachineList(folder.path());
  std::ofstream(folder / "blocked-user") << "";
  setenv("XDG_CONFIG_HOME", (folder / "blocked-user").c_str(), 1);
  AddinManager manager;
  EXPECT_EQ(manager.AddAddin(ProgramRecord("/bin/true")), -1);
  EXPECT_TRUE(manager.Addins().empty());
  EXPECT_EQ(Asked(), std::vector<std::string>{"The add-in settings could not be written."});
}

TEST_F(AddinTest, ReplacingMovesTheKeyOnlyWhenTheServerChanges) {
  BlockMachineList(folder.path());
  AddinManager& manager = AddinManager::Instance();
  manager.AddAddin(ProgramRecord("/usr/bin/first"));
  // Reads the key names from the store, past the manager, so that a key left behind would show. A
  // list that does not exist gives an empty result.
  auto listed = [] {
    std::vector<std::string> keys;
    auto list = SettingsKey::Open(SettingsScope::User, AddinsKeyPath(kAddinsKey), kv::base::Access::ReadOnly);
    for (std::size_t k = 0; list; ++k) {
      auto name = list->SubKeyName(k);
      if (!name) break;
      keys.push_back(*name);
    }
    return keys;
  };

  AddinRecord edited = manager.Addins()[0];
  edited.FriendlyName = "Renamed";
  edited.RemoveCommand(0);  // the old Command1 key must not survive the edit
  ASSERT_TRUE(manager.ReplaceAddin(0, edited));
  EXPECT_EQ(listed(), std::vector<std::string>{"/usr/bin/first"});

  edited = manager.Addins()[0];
  // The key is named after the server, so a new server means a new key, and the old one must go or
  // the add-in would be listed twice.
  edited.Server = "/usr/bin/second";
  ASSERT_TRUE(manager.ReplaceAddin(0, edited));
  EXPECT_EQ(listed(), std::vector<std::string>{"/usr/bin/second"});
  EXPECT_EQ(manager.Addins()[0].KeyName, "/usr/bin/second");

  AddinManager::DiscardInstance();
  AddinManager& again = AddinManager::Instance();
  ASSERT_EQ(again.Addins().size(), 1u);
  EXPECT_EQ(again.Addins()[0].FriendlyName, "Renamed");
  // Second was Command1 and became Command0 by the edit; a leftover Command1 key would be read as
  // another command and make this 2.
  ASSERT_EQ(again.Addins()[0].Commands.size(), 1u);
  EXPECT_EQ(again.Addins()[0].Commands[0].MenuText, "Second");

  // Removing takes the key and the user's override of the loaded state.
  auto local = SettingsKey::Create(SettingsScope::User, AddinsKeyPath(kLocalSettingsKey));
  // The override lies under a path of its own with the same key name, /usr/bin/second, so removing
  // the add-in has to delete two keys.
  ASSERT_TRUE(local && local->CreateSubKey("/usr/bin/second"));
  ASSERT_TRUE(again.RemoveAddin(0));
  EXPECT_TRUE(again.Addins().empty());
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(local->OpenSubKey("/usr/bin/second", kv::base::Access::ReadOnly));
  // The list is empty by now, so index 0 is out of range and refused.
  EXPECT_FALSE(again.RemoveAddin(0));
}

// The second argument is the index of the add-in being edited, which is left out of the
// comparison; -1 leaves out none. With index 1 Beta.Addin is left out, so ALPHA.addin still
// collides with Alpha.Addin at 0.
TEST_F(AddinTest, ServerMustBeUniqueIgnoringCase) {
  BlockMachineList(folder.path());
  AddinManager& manager = AddinManager::Instance();
  manager.AddAddin(ProgramRecord("Alpha.Addin"));
  manager.AddAddin(ProgramRecord("Beta.Addin"));
  AddinRecord record = ProgramRecord("ALPHA.addin");
  EXPECT_TRUE(manager.IsServerUnique(record, 0));  // the add-in being edited itself
  EXPECT_TRUE(Asked().empty());
  EXPECT_FALSE(manager.IsServerUnique(record, -1));
  EXPECT_FALSE(manager.IsServerUnique(record, 1));
  EXPECT_EQ(Asked(), std::vector<std::string>(2, "Another add-in already uses the server ALPHA.addin."));
  record.Server = "Gamma.Addin";
  EXPECT_TRUE(manager.IsServerUnique(record, -1));
}

// A version at the end is cut from the identifier only when it is one digit: Kv.One.1 is listed as
// Kv.One, while Kv.Two.12 stays whole.
TEST_F(AddinTest, ClassChooserListsProgrammableClassesWithoutASingleDigitVersion) {
  const struct {
    const char* clsid;
    const char* progId;
    bool programmable;
    const char* listed;  // null: not listed
  } cases[] = {
      {"1A2B3C4D-0000-4000-8000-000000000001", "Kv.One.1", true, "Kv.One"},
      {"1A2B3C4D-0000-4000-8000-000000000002", "Kv.Two.12", true, "Kv.Two.12"},
      {"1A2B3C4D-0000-4000-8000-000000000003", "Kv.Three", true, "Kv.Three"},
      {"1A2B3C4D-0000-4000-8000-000000000004", "Kv.Hidden.1", false, nullptr},
  };
  for (const auto& c : cases) {
    kv::com::ClassRegistration entry;
    entry.clsid = kv::com::Guid::Parse(c.clsid).value();
    entry.progId = c.progId;
    if (c.programmable) entry.categories.push_back(kv::com::CATID_Programmable);
    ASSERT_EQ(kv::com::ClassRegistry::Instance().Register(entry, SettingsScope::User), kv::com::S_OK);
  }
  const std::vector<std::string> names = ProgrammableClassNames();
  for (const auto& c : cases) {
    // For a class that must not be listed the search uses its full identifier, and the result is
    // expected to be false.
    const bool found = std::find(names.begin(), names.end(), c.listed ? c.listed : c.progId) != names.end();
    EXPECT_EQ(found, c.listed != nullptr) << c.progId;
  }
}

}  // namespace
}  // namespace kv::addins::testing
