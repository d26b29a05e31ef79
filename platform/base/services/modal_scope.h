#pragma once
// The process-wide modal scope: raised around every nested event loop (dialogs, message boxes,
// popup menus, trackers, progress pumps). While it is raised, incoming top-level automation
// calls wait, so the object model is never re-entered under an open dialog.

#include <cstdint>

namespace kv::base {

class ModalScope {
public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  /// Number of scopes raised now, on any thread.
  static std::int32_t Depth();
  static bool Raised() { return Depth() > 0; }
  /// Called (outside any lock) when the last scope ends; the automation runtime installs its
  /// wake-up here so that the calls that waited are dispatched. Null removes it.
  static void SetEndHook(void (*hook)());
};

}  // namespace kv::base
