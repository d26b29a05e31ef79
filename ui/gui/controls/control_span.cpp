/*
 * Walks a chain of dialog controls by their Next() links. Enabling, hiding and searching pass a
 * lambda to ForEach, which alone decides where the run ends, while Step moves a caller's cursor by
 * one control.
 */
#include "ui/gui/controls/control_span.h"

namespace kv::ui {

unsigned ControlSpan::CodeOf(const kv::gui::Control& control) {
  unsigned code = control.DialogCodeOf();
  return code ? code : 0x100u;
}

template <class F>
void ControlSpan::ForEach(F f) const {
  if (!firstControl) return;
  for (kv::gui::Control* c = firstControl->Next(); c; c = c->Next()) {
    if (CodeOf(*c) & unsigned(stopMask)) return;
    f(*c);
    // Tested after the call, so the last control is included; with a null lastControl the walk
    // runs to a stop control or the end of the chain.
    if (c == lastControl) return;
  }
}

void ControlSpan::EnableAll(bool on) {
  ForEach([on](kv::gui::Control& c) { c.Enable(on); });
}

void ControlSpan::HideAll(bool hide) {
  ForEach([hide](kv::gui::Control& c) {
    c.Enable(!hide);
    c.Show(!hide);
  });
}

bool ControlSpan::Contains(int controlId) const {
  bool found = false;
  ForEach([&](kv::gui::Control& c) { found = found || c.Id() == controlId; });
  return found;
}

kv::gui::Control* ControlSpan::FindNext(int mask) const {
  kv::gui::Control* found = nullptr;
  ForEach([&](kv::gui::Control& c) {
    // The lambda cannot end the walk, so !found keeps the first match.
    if (!found && (CodeOf(c) & unsigned(mask))) found = &c;
  });
  return found;
}

unsigned ControlSpan::Step(kv::gui::Control*& cursor, bool forward) const {
  if (!cursor || cursor == lastControl) return 0;
  kv::gui::Control* next = forward ? cursor->Next() : cursor->Previous();
  if (!next) return 0;
  // The cursor moves even onto a stop control, so a result of 0 does not mean it stayed.
  cursor = next;
  unsigned code = CodeOf(*next);
  return (code & unsigned(stopMask)) ? 0 : code;
}

}  // namespace kv::ui
