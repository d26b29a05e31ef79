#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path MakeFolder() {
  fs::path folder = fs::temp_directory_path() / ("kv-atomic-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
  fs::path folder = MakeFolder();
  fs::path target = folder / "a.bin";
  std::ofstream(target) << "old";
  const std::uint8_t bytes[] = {'n', 'e', 'w', 0, 1};
  EXPECT_EQ(kv::base::WriteFileAtomically(target, bytes), "");
  EXPECT_EQ(ReadAll(target), std::string("new\0\1", 5));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

TEST(AtomicFile, FailedWriteKeepsOldFile) {
  fs::path folder = MakeFolder();
  fs::path target = folder / "a.bin";
  std::ofstream(target) << "old";
  // A target that is a non-empty folder cannot be replaced by rename.
  fs::path blocked = folder / "sub";
  fs::create_directories(blocked / "x");
  const std::uint8_t bytes[] = {'n'};
  EXPECT_NE(kv::base::WriteFileAtomically(blocked, bytes), "");
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  fs::remove_all(folder);
}

TEST(AtomicFile, WriteProtectedTargetIsRefusedAndKept) {
  fs::path folder = MakeFolder();
  fs::path target = folder / "protected.mod";
  std::ofstream(target) << "old";
  // The folder admits new files, so only the target's own protection can refuse the save.
  ::chmod(folder.c_str(), 0777);
  ::chmod(target.c_str(), 0444);
  auto check = [&] {
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    const bool refused = !kv::base::WriteFileAtomically(target, bytes).empty();
    bool thrown = false;
    try {
      kv::base::AtomicSaveFile file(target);
      file.Write("new", 3);
      file.Commit();
    } catch (const kv::base::FileException& e) {
      thrown = e.cause == kv::base::FileException::accessDenied;
    }
    const bool alone = std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
    return refused && thrown && ReadAll(target) == "old" && alone;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
  } else {
    // Root ignores permission bits: the file belongs to an unprivileged user who saves it.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  fs::remove_all(folder);
}

TEST(AtomicFile, ALinkPlantedByAnotherUserIsReplacedNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link owned by another user needs root";
  // A world-writable folder where user 65534 planted links at the names root saves to, each
  // leading to a root-only file; and a link of root's own that leads to one of those.
  fs::path folder = MakeFolder();
  ::chmod(folder.c_str(), 01777);
  const fs::path secret = folder / "secret";
  std::ofstream(secret) << "root only";
  ::chmod(secret.c_str(), 0600);
  const auto plant = [&](const fs::path& link, const fs::path& to, uid_t owner) {
    fs::create_symlink(to, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  struct Case {
    const char* name;
    kv::base::SaveLinks links;
    uid_t owner;
  };
  for (const Case& c : {Case{"planted-a", kv::base::SaveLinks::followOwn, 65534},
                        Case{"planted-b", kv::base::SaveLinks::followOwn, 65534},
                        Case{"own-replaced", kv::base::SaveLinks::replace, 0}}) {
    const fs::path link = folder / c.name;
    plant(link, secret, c.owner);
    if (std::string(c.name) == "planted-a") {
      const std::uint8_t bytes[] = {'n', 'e', 'w'};
      EXPECT_EQ(kv::base::WriteFileAtomically(link, bytes, 0644, c.links), "") << c.name;
    } else {
      kv::base::AtomicSaveFile file(link, 0644, c.links);
      file.Write("new", 3);
      file.Commit();
    }
    EXPECT_FALSE(fs::is_symlink(link)) << c.name;
    EXPECT_EQ(ReadAll(link), "new") << c.name;
    EXPECT_EQ(ReadAll(secret), "root only") << c.name;
  }
  // A chain: root's own link leads to a planted one; the planted link is where the save stops.
  const fs::path planted = folder / "planted-c";
  plant(planted, secret, 65534);
  const fs::path own = folder / "own";
  plant(own, planted, 0);
  const std::uint8_t bytes[] = {'v', '2'};
  EXPECT_EQ(kv::base::WriteFileAtomically(own, bytes), "");
  EXPECT_TRUE(fs::is_symlink(own));
  EXPECT_FALSE(fs::is_symlink(planted));
  EXPECT_EQ(ReadAll(own), "v2");
  EXPECT_EQ(ReadAll(secret), "root only");
  fs::remove_all(folder);
}

TEST(AtomicFile, ASaveThatNeedNotBeDurableStillHandsItsBytesOverAndReplacesAtOnce) {
  fs::path folder = MakeFolder();
  fs::path target = folder / "raw.part";
  std::ofstream(target) << "old";
  kv::base::AtomicSaveFile file(target);
  file.SetDurable(false);
  file.Write("first", 5);
  // Flushed bytes are in the temporary file for a reader; the target is untouched.
  file.Flush();
  EXPECT_EQ(ReadAll(file.TemporaryPath()), "first");
  EXPECT_EQ(ReadAll(target), "old");
  file.Write(" second", 7);
  file.Commit();
  EXPECT_EQ(ReadAll(target), "first second");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

// A save killed half way leaves its temporary file; the next save of that name removes it, and
// keeps what is not such a leftover: a live process's temporary, another name's, a link.
TEST(AtomicFile, TheNextSaveRemovesTheTemporaryOfAKilledSave) {
  fs::path folder = MakeFolder();
  const fs::path target = folder / "model.mod";
  const pid_t child = ::fork();
  if (child == 0) {
    kv::base::AtomicSaveFile file(target);
    const char bytes[] = "half a model";
    file.Write(bytes, sizeof bytes);
    file.Flush();
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].filename().string().rfind("model.mod.tmp-" + std::to_string(child) + "-", 0), 0u) << left[0];

  const std::string dead = std::to_string(child);
  const fs::path others[] = {folder / "model.mod.tmp-1-5",                    // pid 1 runs
                             folder / ("model.mod.part.tmp-" + dead + "-5"),  // another name's
                             folder / ("model.mod.tmp-" + dead + "-x")};      // not the form
  for (const fs::path& p : others) std::ofstream(p) << "kept";
  const fs::path link = folder / ("model.mod.tmp-" + dead + "-6");
  fs::create_symlink(others[0], link);

  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  EXPECT_EQ(kv::base::WriteFileAtomically(target, bytes), "");
  EXPECT_FALSE(fs::exists(left[0]));
  for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(target), "new");
  fs::remove_all(folder);
}
