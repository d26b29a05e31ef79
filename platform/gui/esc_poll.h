#pragma once
// The Esc poll: key events feed the key state, and a long loop on the GUI thread that asks for
// Esc lets pending events through its poll hook, which swallows every other user input so no
// program code runs inside the poll.

#include <QObject>
#include <functional>

namespace kv::gui {

/// Raised while the poll pumps events; implies a modal scope (no automation call or open
/// request enters). Work that must not run inside the poll checks Active().
class PollScope {
public:
  PollScope();
  ~PollScope();
  PollScope(const PollScope&) = delete;
  PollScope& operator=(const PollScope&) = delete;
  static bool Active();
  /// Holds work that arrived inside a poll: when the outermost scope closes, each piece is
  /// posted to the event loop in the order held. Outside a poll the work is posted at once.
  static void Hold(std::function<void()> work);
  /// The number of pieces held now (tests).
  static int Held();
};

/// Application event filter: Esc, Shift, Ctrl and Alt presses and releases go to the key state.
/// While a poll runs it also swallows all user input (after feeding the keys).
class KeyStateFilter : public QObject {
public:
  explicit KeyStateFilter(QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Installs the filter on the application and the poll hook of the key state (50 ms).
  static void Install();
  static void Uninstall();
  /// The hook itself: pumps pending events inside a PollScope.
  static void Poll();
  /// The number of input events swallowed by polls so far (tests).
  static int Swallowed();
};

}  // namespace kv::gui
