#pragma once
// The keyboard state the program polls: the GUI feeds key events, long operations ask whether
// Esc was pressed. Worker threads read only the atomic state; on the thread that installed the
// poll hook, a query first runs the hook (at most once per interval) so pending key events
// arrive.

#include <chrono>
#include <functional>

namespace kv::base {

enum class Key { Escape, Shift, Control, Alt };

class KeyState {
public:
  /// A key went down or up (the GUI's application event filter calls this).
  static void Feed(Key key, bool down);
  /// True when Esc is down now or was pressed since the last query; clears the latch.
  static bool EscapePressedSinceLastQuery();
  /// True while the key is down.
  static bool IsDown(Key key);
  /// Installs the hook run by queries on the calling thread, at most once per minInterval;
  /// an empty hook removes it.
  static void SetPollHook(std::function<void()> hook, std::chrono::milliseconds minInterval);
  /// Forgets every key and the latch (tests, and the GUI when it loses the keyboard).
  static void Reset();
};

}  // namespace kv::base
