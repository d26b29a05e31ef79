#pragma once
// The edit commands of the small edits that live in tool bars and trees (select all, clear,
// copy, cut, paste, undo) with their command states, and the tool tips of tool-bar edits taken
// from their command's string.

#include <QLineEdit>
#include <QString>

#include "platform/doc/command.h"

namespace kv::ui {

/// 32805 select all, 57632 clear, 57634 copy, 57635 cut, 57637 paste, 57643 and 57644 undo.
bool IsEditCommand(unsigned id);
/// Runs an edit command on the edit; false for another command.
bool RunEditCommand(QLineEdit& edit, unsigned id);
/// The state of an edit command: select all and clear always, copy and cut with a selection,
/// paste with text on the clipboard, undo when the edit can undo. False for another command.
bool UpdateEditCommand(const QLineEdit& edit, kv::doc::CmdUI& ui);
/// The tool tip of a tool-bar edit: line 0 of the command's string; with the title (line 1)
/// above it in bold when withTitle. Empty when the command has no string.
QString CommandToolTip(unsigned commandId, bool withTitle);

}  // namespace kv::ui
