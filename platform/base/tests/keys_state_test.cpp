/*
 * Checks the key state shared by the whole process: Feed records presses and releases, and queries
 * read them back, running a throttled poll hook first when one is set. Because that state outlives
 * a test, the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/services/key_state.h"

using kv::base::Key;
using kv::base::KeyState;

namespace {

class Keys : public ::testing::Test {
protected:
  void SetUp() override { KeyState::Reset(); }
  void TearDown() override {
    // Hooks in these tests capture local variables by reference, so the hook must be gone before a
    // later test queries.
    KeyState::SetPollHook({}, std::chrono::milliseconds(50));
    KeyState::Reset();
  }
};

TEST_F(Keys, EscapeLatchReportsAPressOnceAfterRelease) {
  EXPECT_FALSE(KeyState::EscapePressedSinceLastQuery());
  KeyState::Feed(Key::Escape, true);
  KeyState::Feed(Key::Escape, false);
  EXPECT_TRUE(KeyState::EscapePressedSinceLastQuery());
  EXPECT_FALSE(KeyState::EscapePressedSinceLastQuery());
}

TEST_F(Keys, EscapeHeldDownReportsAtEveryQuery) {
  KeyState::Feed(Key::Escape, true);
  // A query uses up the latch but not the held state, so the answer stays true until the release.
  EXPECT_TRUE(KeyState::EscapePressedSinceLastQuery());
  EXPECT_TRUE(KeyState::EscapePressedSinceLastQuery());
  KeyState::Feed(Key::Escape, false);
  EXPECT_FALSE(KeyState::EscapePressedSinceLastQuery());
}

TEST_F(Keys, ModifiersAreTrackedSeparately) {
  KeyState::Feed(Key::Shift, true);
  KeyState::Feed(Key::Control, true);
  KeyState::Feed(Key::Control, false);
  EXPECT_TRUE(KeyState::IsDown(Key::Shift));
  EXPECT_FALSE(KeyState::IsDown(Key::Control));
  EXPECT_FALSE(KeyState::IsDown(Key::Alt));
  EXPECT_FALSE(KeyState::EscapePressedSinceLastQuery());
}

TEST_F(Keys, WorkerSeesPressFedByTheGuiThreadAndNeverRunsTheHook) {
  std::atomic<int> hookRuns{0};
  // With an interval of zero, throttling cannot be why the count stays 0 after the worker's query;
  // only the calling thread can.
  KeyState::SetPollHook([&] { ++hookRuns; }, std::chrono::milliseconds(0));
  KeyState::Feed(Key::Escape, true);
  KeyState::Feed(Key::Escape, false);
  bool seen = false;
  std::thread worker([&] { seen = KeyState::EscapePressedSinceLastQuery(); });
  worker.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(hookRuns.load(), 0);
  // The worker's query already consumed the press, so this one returns false, yet it runs the hook
  // once because it comes from the test's own thread.
  EXPECT_FALSE(KeyState::EscapePressedSinceLastQuery());
  EXPECT_EQ(hookRuns.load(), 1);
}

TEST_F(Keys, PollHookDeliversPendingKeysAndIsThrottled) {
  int hookRuns = 0;
  KeyState::SetPollHook(
      [&] {
        ++hookRuns;
        // Feed is called while a query is still running the hook, so KeyState must allow that
        // re-entry.
        KeyState::Feed(Key::Escape, true);
        KeyState::Feed(Key::Escape, false);
      },
      std::chrono::hours(1));
  // The first query runs the hook despite the one-hour interval, and before reading the latch, so
  // the press counts at once.
  EXPECT_TRUE(KeyState::EscapePressedSinceLastQuery());
  // Within the interval the hook does not run again, so nothing new arrives.
  EXPECT_FALSE(KeyState::EscapePressedSinceLastQuery());
  EXPECT_EQ(hookRuns, 1);
}

}  // namespace
