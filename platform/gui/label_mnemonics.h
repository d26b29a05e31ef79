#pragma once
// Mnemonics of a dialog's static texts.

#include <QString>

class QWidget;

namespace kv::gui {

/// Whether a plain text holds a mnemonic marker (a '&' not doubled before a character).
bool HasMnemonic(const QString& text);
/// The labels of a dialog whose text holds a mnemonic and that have no buddy get the next
/// control after them in window order that takes the focus by Tab, as a dialog's static texts
/// lead to the control after them; a label with no such control loses the marker, so no '&'
/// is ever shown as text.
void GiveLabelsBuddies(QWidget* root);

}  // namespace kv::gui
