#pragma once
// A run of consecutive dialog controls treated as one group for enabling, hiding and searching:
// the controls after the first one up to and including the last, ending early before a control
// whose dialog code has a bit of the stop mask.

#include "platform/gui/dialog.h"

namespace kv::ui {

class ControlSpan {
public:
  ControlSpan(kv::gui::Control* firstControl, int stopMask, kv::gui::Control* lastControl)
      : firstControl(firstControl), stopMask(stopMask), lastControl(lastControl) {}
  kv::gui::Control* firstControl;
  int stopMask;
  kv::gui::Control* lastControl;

  void EnableAll(bool on);
  /// Hidden controls are also disabled; shown ones enabled.
  void HideAll(bool hide);
  bool Contains(int controlId) const;
  kv::gui::Control* FindNext(int mask) const;
  /// Moves the cursor to the next (or previous) control unless it stands at the last one; the
  /// dialog code reached, 0 at the end or at a control of the stop mask.
  unsigned Step(kv::gui::Control*& cursor, bool forward) const;

  /// A dialog code as the span reads it (0 counts as a static's 0x100).
  static unsigned CodeOf(const kv::gui::Control& control);

private:
  template <class F> void ForEach(F f) const;
};

}  // namespace kv::ui
