#pragma once
// Modal scopes: raised around every modal loop of the GUI thread (dialogs, message boxes,
// popup menus, drags, trackers, progress pumps). While one is raised, incoming automation calls
// and open requests wait; when the last one ends, the listeners are told so that they deliver
// what waited. Process-wide: the host and its plug-ins share one count.

#include <functional>

namespace kv::base {

class ModalScope {
public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  /// True while at least one scope is raised (or an outside check says a modal window shows).
  static bool Active();
  /// The number of raised scopes.
  static int Depth();
  /// An extra check of modality, for modal windows the GUI did not open through a scope (Qt's
  /// own modal widgets). Null removes it.
  static void SetExternalCheck(std::function<bool()> check);
  /// Called on the thread that ends the outermost scope, after it ended. Returns an id.
  static int AddEndListener(std::function<void()> listener);
  static void RemoveEndListener(int id);
};

}  // namespace kv::base
