// The store's files: permissions, damage, limits, other writers, processes and threads, trust.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/base/services/trace.h"
#include "platform/base/settings/hive.h"
#include "platform/base/settings/settings_store.h"
#include "platform/base/tests/settings_test_support.h"

namespace fs = std::filesystem;

namespace {

using kv::base::Access;
using kv::base::ScopedTraceCapture;
using kv::base::SettingsKey;
using kv::base::SettingsScope;
using kv::base::testing::ReadWholeFile;
using kv::base::testing::TemporarySettingsFolder;
using kv::base::testing::WriteWholeFile;

mode_t ModeOf(const fs::path& path) {
  // Zeroed first, so a path that cannot be examined gives mode 0 and fails the comparison instead
  // of yielding stray stack contents.
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so results
  // compare directly with values such as 0600.
  return st.st_mode & 07777;
}

// Finds the copies set aside next to a settings file by their name prefix. The folder must exist,
// since the directory iterator throws otherwise, and the order of the result is unspecified.
std::vector<fs::path> DamagedCopies(const fs::path& file) {
  std::vector<fs::path> found;
  const std::string prefix = file.filename().string() + ".damaged-";
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the text twice
// still counts once.
std::size_t CountLinesContaining(const ScopedTraceCapture& capture, const std::string& text) {
  std::size_t count = 0;
  for (const std::string& line : capture.Lines()) count += line.find(text) != std::string::npos;
  return count;
}

TEST(SettingsStore, UserFileAndFolderArePrivate) {
  TemporarySettingsFolder folder;
  EXPECT_EQ(kv::base::SettingsFilePath(SettingsScope::User), folder.UserFile());
  EXPECT_EQ(kv::base::SettingsFilePath(SettingsScope::Machine), folder.MachineFile());
  auto key = SettingsKey::Create(SettingsScope::User, "Software\\Kelvane");
  // An ASSERT rather than an EXPECT, because the key is dereferenced right after and an empty
  // result must end the test here.
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->WriteDword("x", 1));
  EXPECT_EQ(ModeOf(folder.UserFolder()), 0700u);
  EXPECT_EQ(ModeOf(folder.UserFile()), 0600u);
  // Only the file and its lock remain: no temporary files.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.UserFolder())) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"user.kvreg", "user.kvreg.lock"}));
}

TEST(SettingsStore, ALinkedSettingsFileStaysALink) {
  TemporarySettingsFolder folder;
  // The real file lies outside the settings folder. A writer that renamed a new file over the user
  // path would replace the link itself and leave this target unchanged, so both are checked after
  // the write.
  const fs::path real = folder.Root() / "dotfiles" / "kelvane.kvreg";
  WriteWholeFile(real, "KVREG 1\n[Software\\Kelvane]\n\"a\"=dword:00000001\n");
  fs::create_directories(folder.UserFolder());
  fs::create_symlink(real, folder.UserFile());
  auto key = SettingsKey::Open(SettingsScope::User, "Software\\Kelvane", Access::ReadWrite);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadDword("a"), 1u);
  EXPECT_TRUE(key->WriteDword("b", 2));
  EXPECT_TRUE(fs::is_symlink(folder.UserFile()));
  EXPECT_NE(ReadWholeFile(real).find("\"b\"=dword:00000002"), std::string::npos);
}

TEST(SettingsStore, MissingKeysAndFilesReadAsAbsent) {
  TemporarySettingsFolder folder;
  // Open does not make a missing key, in contrast to Create.
  EXPECT_FALSE(SettingsKey::Open(SettingsScope::User, "Software\\Kelvane", Access::ReadOnly));
  // The empty path names the root of the scope, which opens even when there is no file and then
  // has no subkeys.
  auto root = SettingsKey::Open(SettingsScope::User, "", Access::ReadOnly);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->SubKeyCount(), 0u);
  EXPECT_FALSE(fs::exists(folder.UserFile()));  // reading creates nothing
}

TEST(SettingsStore, DeletesValuesAndSubtrees) {
  TemporarySettingsFolder folder;
  // One call creates the missing levels in between as well; "Classes" and "Classes\CLSID" are
  // opened on their own further down.
  auto key = SettingsKey::Create(SettingsScope::User, "Classes\\CLSID\\{1}\\LocalServer");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->WriteString("Path", "/usr/bin/kelvane"));
  EXPECT_TRUE(key->DeleteValue("PATH"));
  // Deleting a value reports whether it was there, unlike Profile::DeleteProfileEntry, which also
  // succeeds for an absent entry.
  EXPECT_FALSE(key->DeleteValue("Path"));
  EXPECT_FALSE(key->ReadString("Path"));
  auto classes = SettingsKey::Open(SettingsScope::User, "Classes", Access::ReadWrite);
  ASSERT_TRUE(classes);
  // Removes {1} together with LocalServer below it, while the parent CLSID stays.
  EXPECT_TRUE(classes->DeleteSubKeyTree("clsid\\{1}"));
  EXPECT_FALSE(classes->DeleteSubKeyTree("CLSID\\{1}"));
  EXPECT_FALSE(SettingsKey::Open(SettingsScope::User, "Classes\\CLSID\\{1}", Access::ReadOnly));
  EXPECT_TRUE(SettingsKey::Open(SettingsScope::User, "Classes\\CLSID", Access::ReadOnly));
  // Writing through a key removed meanwhile brings it back.
  EXPECT_TRUE(key->WriteString("Path", "/usr/bin/kelvane"));
  EXPECT_EQ(key->ReadString("Path"), "/usr/bin/kelvane");
}

TEST(SettingsStore, ReadOnlyKeysAndTheMachineScopeRefuseWrites) {
  TemporarySettingsFolder folder;
  // The key's spelling here differs in case from the path opened below, so the lookup has to
  // ignore case at each level.
  const std::string machineText = "KVREG 1\n[software\\Kelvane\\AddIns\\tool]\n\"LoadBehavior\"=dword:00000003\n";
  WriteWholeFile(folder.MachineFile(), machineText);
  auto machine = SettingsKey::Open(SettingsScope::Machine, "Software\\kelvane\\addins\\TOOL", Access::ReadOnly);
  ASSERT_TRUE(machine);
  EXPECT_EQ(machine->ReadDword("loadbehavior"), 3u);
  EXPECT_FALSE(machine->WriteDword("LoadBehavior", 1));
  EXPECT_FALSE(machine->DeleteValue("LoadBehavior"));
  EXPECT_FALSE(machine->CreateSubKey("Command0"));
  // Compared byte for byte, so a refused write may not even reformat the file.
  EXPECT_EQ(ReadWholeFile(folder.MachineFile()), machineText);
  // The user scope is a separate file.
  EXPECT_FALSE(SettingsKey::Open(SettingsScope::User, "software\\Kelvane\\AddIns\\tool", Access::ReadOnly));
}

TEST(SettingsStore, LimitsRefuseWhatTheFileCannotHold) {
  TemporarySettingsFolder folder;
  std::string path = "k0";
  // Builds k0 to k31, which is 32 levels, the deepest path accepted. k32 would be level 33 and is
  // refused both as a full path and as a subkey of the deepest key.
  for (int i = 1; i < 32; ++i) path += "\\k" + std::to_string(i);
  auto deepest = SettingsKey::Create(SettingsScope::User, path);
  ASSERT_TRUE(deepest);
  EXPECT_TRUE(deepest->WriteDword("v", 1));
  EXPECT_FALSE(SettingsKey::Create(SettingsScope::User, path + "\\k32"));
  EXPECT_FALSE(deepest->CreateSubKey("k32"));
  // A key path is written between brackets on one line, so a closing bracket or a line break
  // inside a name would corrupt the section header.
  EXPECT_FALSE(SettingsKey::Create(SettingsScope::User, "bad]name"));
  EXPECT_FALSE(SettingsKey::Create(SettingsScope::User, std::string("bad\nname")));

  auto key = SettingsKey::Create(SettingsScope::User, "Software\\Big");
  ASSERT_TRUE(key);
  // The value alone is kMaxLineBytes long, so the name and quotes around it push the line over the
  // limit.
  EXPECT_FALSE(key->WriteString("long", std::string(kv::base::hive::kMaxLineBytes, 'x')));
  // 30000 bytes are refused although they are fewer than the 65536 a line may hold: the limit
  // applies to the encoded text, which is longer than the raw data. 20000 bytes still fit.
  EXPECT_FALSE(key->WriteBinary("long", std::vector<std::uint8_t>(30000, 1)));
  EXPECT_TRUE(key->WriteBinary("fits", std::vector<std::uint8_t>(20000, 1)));
  EXPECT_FALSE(key->ReadString("long"));
  // A write that would take the file past 4 MiB is refused; the file stays as it was.
  std::string text = "KVREG 1\n[Software\\Big]\n";
  const std::string big(60000, 'y');
  // 69 values of 60000 characters, with names, quotes and headers, make 4140634 bytes. That leaves
  // 53670 below 4194304: room for a dword, but not for another value of 60000.
  for (int i = 0; i < 69; ++i) text += "\"v" + std::to_string(i) + "\"=\"" + big + "\"\n";
  // The file is replaced underneath the open key, which must pick up the new contents before it
  // writes; otherwise the write below would lose v0 to v68.
  WriteWholeFile(folder.UserFile(), text);
  EXPECT_TRUE(key->WriteDword("small", 1));
  const std::string before = ReadWholeFile(folder.UserFile());
  EXPECT_FALSE(key->WriteString("one more", big));
  EXPECT_EQ(ReadWholeFile(folder.UserFile()), before);
  EXPECT_FALSE(key->ReadString("one more"));
  EXPECT_EQ(key->ReadString("v68"), big);
}

// One damaged user file, written byte for byte from text, and what reading it must produce.
struct DamageCase {
  const char* name;
  std::string text;
  const char* warning;  // expected in exactly one trace line
  bool keepsGoodValue;  // the valid value "good" before the damage is still read
};

std::vector<DamageCase> DamageCases() {
  const std::string head = "KVREG 1\n[Software\\Kelvane\\Kelvane\\Settings]\n\"good\"=dword:00000007\n";
  std::vector<DamageCase> cases;
  // An unknown header rejects the whole file, so the well-formed undoDepth below it is not read
  // and the default applies.
  cases.push_back({"no header", "KVREG 2\n[Software\\Kelvane\\Kelvane\\Settings]\n\"undoDepth\"=dword:00000005\n",
                   "not a settings file", false});
  cases.push_back({"empty file", "", "not a settings file", false});
  // A dword needs its full eight hex digits; a single one makes the line invalid.
  cases.push_back({"bad line", head + "\"undoDepth\"=dword:5\n", "user.kvreg:4:", true});
  // The text ends inside the quoted string, so the value is dropped instead of being read as 12.
  cases.push_back({"truncated file", head + "\"undoDepth\"=\"12", "user.kvreg:4:", true});
  cases.push_back({"truncated header", "KVR", "not a settings file", false});
  cases.push_back({"over-long line",
                   head + "\"undoDepth\"=\"" + std::string(70000, 'z') + "\"\n", "longer than 65536 bytes", true});
  std::string huge = head;
  while (huge.size() <= kv::base::hive::kMaxFileBytes) huge += "; " + std::string(1000, 'c') + "\n";
  // The line is valid but lies past the size limit, after filler lines of 1003 bytes each. The
  // default 100 is expected instead of 5, while "good" near the start is still read.
  huge += "\"undoDepth\"=dword:00000005\n";
  cases.push_back({"file over 4 MiB", huge, "larger than 4194304 bytes", true});
  return cases;
}

TEST(SettingsStore, DamagedFilesGiveDefaultsOneWarningAndACopy) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps damaged copies and earlier warnings of one case out of the
    // next.
    TemporarySettingsFolder folder;
    WriteWholeFile(folder.UserFile(), c.text);
    // Capturing starts before the first read, because that read is the one that gives the warning.
    ScopedTraceCapture capture;
    kv::base::Profile profile("Software\\Kelvane\\Kelvane");
    EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 100), 100u);
    EXPECT_EQ(profile.GetProfileInt("Settings", "good", 0), c.keepsGoodValue ? 7u : 0u);
    EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 100), 100u);  // no second warning
    EXPECT_EQ(CountLinesContaining(capture, c.warning), 1u);
    // Counting lines that name the file also rules out a second warning in different words.
    EXPECT_EQ(CountLinesContaining(capture, folder.UserFile().string()), 1u);
    EXPECT_TRUE(DamagedCopies(folder.UserFile()).empty());  // reading alone keeps the file as it is

    EXPECT_TRUE(profile.WriteProfileInt("Settings", "undoDepth", 50));
    // The first write sets the damaged bytes aside and stores a well-formed file, so this second
    // one has nothing to preserve and must not add another copy.
    EXPECT_TRUE(profile.WriteProfileInt("Settings", "postPrecision", 6));
    std::vector<fs::path> copies = DamagedCopies(folder.UserFile());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies[0]), c.text);
    EXPECT_EQ(ModeOf(copies[0]), 0600u);
    EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 100), 50u);
    // Values that could be read from the damaged file are carried over into the rewritten one.
    EXPECT_EQ(profile.GetProfileInt("Settings", "good", 0), c.keepsGoodValue ? 7u : 0u);
    EXPECT_EQ(ReadWholeFile(folder.UserFile()).rfind("KVREG 1\n", 0), 0u);
  }
}

TEST(SettingsStore, UnreadableFileIsLeftAloneAndWritesFail) {
  TemporarySettingsFolder folder;
  // Reading a folder as a file fails even for root, whom permission bits would not stop.
  fs::create_directories(folder.UserFile());  // a folder where the file should be
  ScopedTraceCapture capture;
  kv::base::Profile profile("Software\\Kelvane\\Kelvane");
  EXPECT_EQ(profile.GetProfileString("Settings", "Folder", "none"), "none");
  EXPECT_EQ(profile.GetProfileString("Settings", "Folder", "none"), "none");
  EXPECT_EQ(CountLinesContaining(capture, "cannot be read"), 1u);
  // The write fails instead of replacing contents the store could not read and therefore could not
  // carry over.
  EXPECT_FALSE(profile.WriteProfileString("Settings", "Folder", "/tmp"));
  EXPECT_TRUE(fs::is_directory(folder.UserFile()));
}

TEST(SettingsStore, SeesAChangeByAnotherWriterOnTheNextRead) {
  TemporarySettingsFolder folder;
  kv::base::Profile profile("Software\\Kelvane\\Kelvane");
  EXPECT_TRUE(profile.WriteProfileInt("Settings", "undoDepth", 1));
  // Reading once before the other process writes means that any state kept from this read would
  // show up as a stale 1 below.
  EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 0), 1u);

  // Another process writes through the store.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which runs no destructors or exit handlers. Returning normally
  // would run the rest of the test twice and delete the temporary folder the parent still uses.
  if (child == 0) {
    kv::base::Profile other("Software\\Kelvane\\Kelvane");
    ::_exit(other.WriteProfileInt("Settings", "undoDepth", 2) ? 0 : 1);
  }
  int status = 0;
  // Waiting first ensures that the child's write is complete before the parent reads.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 0), 2u);

  // An editor rewrites the file in place twice in quick succession: same inode, same size and
  // most likely the same time stamps; each change is still seen.
  std::string text = ReadWholeFile(folder.UserFile());
  const std::size_t at = text.find("dword:00000002");
  ASSERT_NE(at, std::string::npos);
  for (char digit : {'3', '4', '5'}) {
    // "dword:" takes 6 characters and 8 digits follow, so offset 13 is the last digit. Changing
    // just that one keeps the file size the same.
    text[at + 13] = digit;
    {
      // The inner scope closes the stream, which flushes the text to the file before the read that
      // follows.
      std::ofstream out(folder.UserFile(), std::ios::binary | std::ios::trunc);
      out << text;
    }
    EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 0), static_cast<unsigned>(digit - '0'));
  }

  // With the file gone the default 0 must come back, not the 5 read last.
  fs::remove(folder.UserFile());
  EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 0), 0u);
}

TEST(SettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
  TemporarySettingsFolder folder;
  constexpr int kWrites = 200;
  // Each write changes one entry of a file shared by both processes. If one started from contents
  // the other had since replaced, the other's entries would vanish; the prefixes keep the names
  // apart so that such a loss can be counted.
  auto writeAll = [](const std::string& prefix) {
    kv::base::Profile profile("Software\\Kelvane\\Kelvane");
    bool ok = true;
    // The write stands to the left of &&, so it still runs after an earlier one has failed.
    for (int i = 0; i < kWrites; ++i) ok = profile.WriteProfileInt("Race", prefix + std::to_string(i), i) && ok;
    return ok;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writeAll("child") ? 0 : 1);
  // The parent writes before it waits, so that both loops overlap; waiting first would run them
  // one after the other.
  const bool parentOk = writeAll("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(parentOk);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  kv::base::Profile profile("Software\\Kelvane\\Kelvane");
  int missing = 0;
  for (int i = 0; i < kWrites; ++i) {
    // The default 9999 lies outside the stored range 0 to 199, so a lost entry cannot pass for a
    // stored one.
    missing += profile.GetProfileInt("Race", "parent" + std::to_string(i), 9999) != static_cast<unsigned>(i);
    missing += profile.GetProfileInt("Race", "child" + std::to_string(i), 9999) != static_cast<unsigned>(i);
  }
  EXPECT_EQ(missing, 0);
}

TEST(SettingsStore, ThreadsWritingAtOnceLoseNothing) {
  TemporarySettingsFolder folder;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop variable is captured by value, since it changes while the threads run.
    threads.emplace_back([t] {
      kv::base::Profile profile("Software\\Kelvane\\Kelvane");
      for (int i = 0; i < 25; ++i) {
        profile.WriteProfileInt("Threads", "t" + std::to_string(t) + "-" + std::to_string(i), i);
        // Reads are mixed in with the writes so that they also meet changes made by other threads.
        profile.GetProfileInt("Threads", "t0-0", 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  auto key = SettingsKey::Open(SettingsScope::User, "Software\\Kelvane\\Kelvane\\Threads", Access::ReadOnly);
  ASSERT_TRUE(key);
  // Four threads with 25 distinct names each give 100 values; a lost update would leave fewer.
  EXPECT_EQ(key->ValueCount(), 100u);
}

TEST(SettingsStore, TrustFollowsOwnerAndMode) {
  TemporarySettingsFolder folder;
  EXPECT_TRUE(kv::base::HiveTrust(SettingsScope::User).trusted);  // no file, nothing to distrust
  auto key = SettingsKey::Create(SettingsScope::User, "Classes\\Kelvane.Application");
  ASSERT_TRUE(key);
  EXPECT_TRUE(kv::base::HiveTrust(SettingsScope::User).trusted);

  // Adds group write to mode 0600, giving 0620. Once the bit is removed again the file is trusted,
  // so the answer follows the current mode and is not remembered.
  fs::permissions(folder.UserFile(), fs::perms::group_write, fs::perm_options::add);
  kv::base::SettingsTrust trust = kv::base::HiveTrust(SettingsScope::User);
  EXPECT_FALSE(trust.trusted);
  EXPECT_NE(trust.reason.find("writable by group or others"), std::string::npos);
  // Preferences are still read from it.
  EXPECT_TRUE(SettingsKey::Open(SettingsScope::User, "Classes\\Kelvane.Application", Access::ReadOnly));
  fs::permissions(folder.UserFile(), fs::perms::group_write, fs::perm_options::remove);
  EXPECT_TRUE(kv::base::HiveTrust(SettingsScope::User).trusted);

  // Giving a file to another user needs root, so this part is skipped for ordinary users. 4321
  // serves as an owner other than the one running the test.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.UserFile().c_str(), 4321, 4321), 0);
    trust = kv::base::HiveTrust(SettingsScope::User);
    EXPECT_FALSE(trust.trusted);
    EXPECT_NE(trust.reason.find("owned by user 4321"), std::string::npos);
  }

  WriteWholeFile(folder.MachineFile(), "KVREG 1\n[Classes\\X]\n");
  // Without an option the permissions are replaced, not added to, so the mode becomes 0644
  // whatever the umask was.
  fs::permissions(folder.MachineFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
  // The machine file must belong to root. The test creates it as the current user, so it is
  // trusted exactly when the test runs as root.
  EXPECT_EQ(kv::base::HiveTrust(SettingsScope::Machine).trusted, ::geteuid() == 0);
  fs::permissions(folder.MachineFile(), fs::perms::others_write, fs::perm_options::add);
  // Write access for others rules out trust even when root owns the file.
  EXPECT_FALSE(kv::base::HiveTrust(SettingsScope::Machine).trusted);
}

}  // namespace
