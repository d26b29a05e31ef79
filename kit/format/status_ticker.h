#pragma once
// StatusTicker: the status-bar text of a long operation that grows by one character per
// period of elapsed time ("Unmeshing *", "Unmeshing **", ...) and restarts from its base text
// every period.

#include <string>

struct StatusTicker {
  std::string baseText;            ///< the operation's message
  std::string characters = "*";    ///< appended in turn, one per call
  int period = 20;                 ///< calls per restart, in units of the elapsed time (> 0)
  std::string text;                ///< the current text

  /// Restarts from the base text when elapsed is a multiple of the period, then appends the
  /// character (elapsed / period) modulo the number of characters; returns the text.
  /// Elapsed: whole seconds (or the caller's ticks) since the operation began, >= 0.
  const std::string& Tick(long elapsed);
};
