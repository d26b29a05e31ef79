/*
 * Holds which keys are down, plus a latch for an Esc press, in atomics that any thread can read.
 * Feed writes both; the Esc query first gives the poll hook a chance to feed newer events, then
 * consumes the latch. IsDown reads the state without running the hook.
 */
#include "platform/base/services/key_state.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/base/services/clock.h"

namespace kv::base {
namespace {

// Must match the number of Key values: Index sends a value beyond it to slot 0, which is Escape's.
constexpr int kKeyCount = 4;

std::atomic<bool> g_down[kKeyCount];
std::atomic<bool> g_escapeLatch{false};

struct PollHook {
  std::mutex mutex;
  std::function<void()> hook;
  std::thread::id thread;
  std::uint64_t intervalMs = 50;
  std::uint64_t lastRunMs = 0;
  bool ran = false;
};

PollHook& Hook() {
  static PollHook hook;
  return hook;
}

thread_local bool t_inHook = false;

int Index(Key key) {
  const int index = static_cast<int>(key);
  return index >= 0 && index < kKeyCount ? index : 0;
}

void RunPollHook() {
  if (t_inHook) return;
  PollHook& state = Hook();
  std::function<void()> hook;
  {
    std::lock_guard lock(state.mutex);
    if (!state.hook || state.thread != std::this_thread::get_id()) return;
    const std::uint64_t now = MonotonicMilliseconds();
    if (state.ran && now - state.lastRunMs < state.intervalMs) return;
    state.ran = true;
    state.lastRunMs = now;
    // Copied so that the hook runs with the mutex released and may itself call SetPollHook.
    hook = state.hook;
  }
  struct InHook {
    InHook() { t_inHook = true; }
    ~InHook() { t_inHook = false; }
  } inHook;
  hook();
}

}  // namespace

void KeyState::Feed(Key key, bool down) {
  g_down[Index(key)].store(down);
  if (key == Key::Escape && down) g_escapeLatch.store(true);
}

bool KeyState::EscapePressedSinceLastQuery() {
  RunPollHook();
  // Reading and clearing in one step loses no press fed in between. A tap down and up between two
  // queries still answers true once.
  const bool latched = g_escapeLatch.exchange(false);
  return latched || g_down[Index(Key::Escape)].load();
}

bool KeyState::IsDown(Key key) { return g_down[Index(key)].load(); }

void KeyState::SetPollHook(std::function<void()> hook, std::chrono::milliseconds minInterval) {
  PollHook& state = Hook();
  std::lock_guard lock(state.mutex);
  state.hook = std::move(hook);
  state.thread = std::this_thread::get_id();
  state.intervalMs = minInterval.count() > 0 ? static_cast<std::uint64_t>(minInterval.count()) : 0;
  state.ran = false;
}

void KeyState::Reset() {
  for (auto& key : g_down) key.store(false);
  g_escapeLatch.store(false);
}

}  // namespace kv::base
