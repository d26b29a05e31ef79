/*
 * Sends closures and object destructions through the release queue and checks whether they ran, on
 * which thread and in what order. While a BackgroundReleases object is open, ReleaseInBackground
 * hands the work to another thread; with none open, the work runs on the caller's thread before
 * the call returns. The closures write to the tests' local variables by reference, so results of
 * queued work are read only after WaitForBackgroundReleases or the scope's end. The last test
 * blocks the queue with a promise, to change a file between handing over its removal and the
 * removal itself.
 */
#include "platform/base/services/background_release.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(BackgroundRelease, RunsOnAnotherThreadInTheOrderGivenAndWaitSeesThemAllDone) {
  kv::base::BackgroundReleases scope;
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  // Releases that keep their pages and releases that return them share one queue.
  for (int k = 0; k < 20; ++k)
    kv::base::ReleaseInBackground(
        [&, k] {
          // Without this pause each release could finish before the next is handed over, and the
          // order check would hold even for a queue that keeps no order.
          if (k == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the others queue up
          std::lock_guard lock(mutex);
          order.push_back(k);
          threads.push_back(std::this_thread::get_id());
        },
        k % 3 == 1 ? kv::base::FreedPages::kept : kv::base::FreedPages::returned);
  kv::base::WaitForBackgroundReleases();
  // Taken after the wait, not before: the releases lock the same mutex, so a wait while holding it
  // would never end.
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 20u);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(order[static_cast<std::size_t>(k)], k);
  for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// Counts destructions in a counter it does not own, so the counter must outlive each object handed
// over. The counter is atomic because the destructor may run on the release thread.
struct Counted {
  explicit Counted(std::atomic<int>& count) : destroyed(count) {}
  ~Counted() { destroyed.fetch_add(1); }
  std::atomic<int>& destroyed;
};

TEST(BackgroundRelease, AnObjectHandedOverIsDestroyedOnceAndAFailingReleaseDoesNotStopTheRest) {
  kv::base::BackgroundReleases scope;
  std::atomic<int> destroyed{0};
  kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed));
  kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed), kv::base::FreedPages::kept);
  // An empty pointer is accepted and destroys nothing, so three pointers handed over give a count
  // of 2.
  kv::base::ReleaseInBackground(std::unique_ptr<Counted>());
  // The exception has to be caught around the release: leaving the thread's function, it would end
  // the whole test program through std::terminate.
  kv::base::ReleaseInBackground([] { throw std::runtime_error("fails"); });
  bool after = false;
  kv::base::ReleaseInBackground([&] { after = true; });
  kv::base::WaitForBackgroundReleases();
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_TRUE(after);
}

TEST(BackgroundRelease, WithoutAnOpenScopeAReleaseRunsAtOnceOnTheCallersThreadAndTheScopesEndWaits) {
  EXPECT_FALSE(kv::base::ReleasesInBackground());
  std::thread::id ranOn;
  kv::base::ReleaseInBackground([&] { ranOn = std::this_thread::get_id(); });
  // Compared with no wait in between: an inline release has set ranOn by the time the call
  // returns.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  kv::base::ReleaseInBackground([] { throw std::runtime_error("fails"); });  // does not escape

  std::atomic<bool> ran{false};
  {
    kv::base::BackgroundReleases scope;
    EXPECT_TRUE(kv::base::ReleasesInBackground());
    kv::base::ReleaseInBackground([&] {
      // Keeps the release unfinished when the block ends, so ran is true afterwards only if the
      // scope's destructor waited.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ran = true;
    });
  }
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(kv::base::ReleasesInBackground());
}

// Unlike ReleaseInBackground, this call uses the other thread with no scope open. No scope's end
// waits then, so the caller must wait before the captured locals go away.
TEST(BackgroundRelease, AReleaseForTheReleaseThreadGoesThereWithoutAScopeAndIsWaitedFor) {
  ASSERT_FALSE(kv::base::ReleasesInBackground());
  std::thread::id ranOn;
  std::atomic<bool> ran{false};
  kv::base::ReleaseOnReleaseThread(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ranOn = std::this_thread::get_id();
        ran = true;
      },
      kv::base::FreedPages::kept);
  // An empty function is accepted too, and must not keep the wait below from returning.
  kv::base::ReleaseOnReleaseThread(nullptr);
  kv::base::WaitForBackgroundReleases();
  EXPECT_TRUE(ran.load());
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(BackgroundRelease, OnceTheLastProblemEndsTheProcessOnlyAFinishedProblemsReleasesAreLeftUntilTheScopesEnd) {
  using kv::base::FreedPages;
  using kv::base::ReleaseOf;
  std::atomic<int> destroyed{0};
  {
    kv::base::BackgroundReleases scope;
    // Before the mark every release runs, whatever it frees.
    kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed), FreedPages::kept, ReleaseOf::finishedProblem);
    kv::base::WaitForBackgroundReleases();
    EXPECT_EQ(destroyed.load(), 1);
    scope.LastProblemEndsProcess();
    // Left: never destroyed (the process's exit takes the memory back).
    kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed), FreedPages::kept, ReleaseOf::finishedProblem);
    kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed), FreedPages::returned, ReleaseOf::finishedProblem);
    // Memory the work under way may need again is still freed.
    kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed), FreedPages::returned, ReleaseOf::work);
    kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed));
    kv::base::WaitForBackgroundReleases();
    // One from before the mark plus the two that are not of a finished problem; the call that
    // names no ReleaseOf counts among those. Had the two left ones run as well, this would be 5.
    EXPECT_EQ(destroyed.load(), 3);
  }
  // The scope's end ends the mark: a later run frees its problems again.
  kv::base::BackgroundReleases scope;
  kv::base::ReleaseInBackground(std::make_unique<Counted>(destroyed), FreedPages::kept, ReleaseOf::finishedProblem);
  kv::base::WaitForBackgroundReleases();
  EXPECT_EQ(destroyed.load(), 4);
}

}  // namespace

namespace {

TEST(BackgroundRelease, AFileIsRemovedOnlyWhileItsNameStillHoldsItEvenWhenTheProcessEndsAfterTheProblem) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-release-remove-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto write = [](const fs::path& path, const char* text) { std::ofstream(path) << text; };
  const auto read = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // What happens to the name between the hand-over and the release.
  enum class Meanwhile { nothing, takenByANewFile, removed };
  struct Case {
    const char* name;
    bool scope;
    Meanwhile meanwhile;
  };
  const Case cases[] = {
      {"batch, name kept", true, Meanwhile::nothing},
      {"batch, name taken", true, Meanwhile::takenByANewFile},
      {"batch, name gone", true, Meanwhile::removed},
      {"no scope", false, Meanwhile::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / "raw.part";
    write(path, "old");
    {
      std::optional<kv::base::BackgroundReleases> scope;
      if (c.scope) {
        scope.emplace();
        scope->LastProblemEndsProcess();  // a removal still runs: it is no finished problem's holding
      }
      // A gate at the head of the queue: the release that waits on it holds back the removal
      // queued behind it until the name has been changed below.
      std::promise<void> go;
      std::shared_future<void> started = go.get_future().share();
      if (c.scope) kv::base::ReleaseInBackground([started] { started.wait(); }, kv::base::FreedPages::kept);
      kv::base::RemoveFileInBackground(path);
      if (!c.scope) {
        EXPECT_FALSE(fs::exists(path)) << "removed at once";
      }
      if (c.meanwhile != Meanwhile::nothing) {
        fs::remove(path);
        if (c.meanwhile == Meanwhile::takenByANewFile) write(path, "new");
      }
      // Has to come before the wait, which would otherwise wait for a release that is itself
      // waiting for this call.
      go.set_value();
      kv::base::WaitForBackgroundReleases();
    }
    // The new file has the same path as the one handed over, so the removal must recognise the
    // file itself and not just its name.
    if (c.meanwhile == Meanwhile::takenByANewFile) {
      EXPECT_EQ(read(path), "new") << "the file that took the name stays";
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
    // Clears the file that stays in the "name taken" case; where the name is already free, remove
    // just returns false.
    fs::remove(path);
  }
  fs::remove_all(folder);
}

}  // namespace
