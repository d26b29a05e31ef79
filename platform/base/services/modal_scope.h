#pragma once
// Modal scopes: raised around every modal loop of the GUI thread (dialogs, message boxes,
// popup menus, drags, trackers, progress pumps). While one is raised, incoming top-level
// automation calls and open requests wait, so the object model is never re-entered under an
// open dialog; when the last one ends, the end hook and the listeners are told so that they
// deliver what waited. Process-wide: the host and its plug-ins share one count.

#include <cstdint>
#include <functional>

namespace kv::base {

class ModalScope {
public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  /// Number of scopes raised now, on any thread.
  static std::int32_t Depth();
  /// True while at least one scope is raised. Safe on any thread (the automation transport
  /// asks it); does not consult the outside check.
  static bool Raised() { return Depth() > 0; }
  /// True while a scope is raised or the outside check says a modal window shows. Ask it on
  /// the GUI thread: the outside check may ask the GUI toolkit.
  static bool Active();
  /// An extra check of modality, for modal windows the GUI did not open through a scope (the
  /// toolkit's own modal widgets). Null removes it.
  static void SetExternalCheck(std::function<bool()> check);
  /// Called (outside any lock) when the last scope ends; the automation runtime installs its
  /// wake-up here so that the calls that waited are dispatched. Null removes it.
  static void SetEndHook(void (*hook)());
  /// Called on the thread that ends the outermost scope, after it ended. Returns an id.
  static int AddEndListener(std::function<void()> listener);
  static void RemoveEndListener(int id);
};

}  // namespace kv::base
