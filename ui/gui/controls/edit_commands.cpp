/*
 * Maps command numbers to actions on a line edit, to their enabled state and to tool tip text. The
 * same set of ids stands in all three switches, so a new command has to be added to each of them.
 */
#include "ui/gui/controls/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "platform/base/res/resource_module.h"
#include "platform/gui/qt_text.h"

namespace kv::ui {

bool IsEditCommand(unsigned id) {
  switch (id) {
    case 32805: case 57632: case 57634: case 57635: case 57637: case 57643: case 57644: return true;
    default: return false;
  }
}

bool RunEditCommand(QLineEdit& edit, unsigned id) {
  switch (id) {
    case 32805: edit.selectAll(); return true;
    case 57632: {  // a Delete key press and release
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
      // sendEvent delivers before it returns, so events on the stack will do. The key removes the
      // selection or, without one, the character after the cursor.
      QApplication::sendEvent(&edit, &press);
      QApplication::sendEvent(&edit, &release);
      return true;
    }
    case 57634: edit.copy(); return true;
    case 57635: edit.cut(); return true;
    case 57637: edit.paste(); return true;
    case 57643: case 57644: edit.undo(); return true;
    default: return false;
  }
}

bool UpdateEditCommand(const QLineEdit& edit, kv::doc::CmdUI& ui) {
  const unsigned id = ui.Id();
  if (!IsEditCommand(id)) return false;
  bool on = false;
  switch (id) {
    case 32805: case 57632: on = true; break;
    case 57634: case 57635: on = edit.hasSelectedText(); break;
    case 57637: on = !QApplication::clipboard()->text().isEmpty(); break;
    // Only the two undo ids get here, as IsEditCommand has turned away foreign ones.
    default: on = edit.isUndoAvailable(); break;
  }
  ui.Enable(on);
  return true;
}

QString CommandToolTip(unsigned commandId, bool withTitle) {
  const std::string text = kv::base::LoadResString(commandId);
  if (text.empty()) return {};
  const QString line0 = kv::gui::ToQString(kv::base::GetLine(text, 0));
  const QString line1 = kv::gui::ToQString(kv::base::GetLine(text, 1));
  if (!withTitle || line1.isEmpty()) return line0;
  // The tip is rich text, so a '<' or '&' in either line must be escaped to show as itself.
  return QStringLiteral("<b>%1</b><br>%2").arg(line1.toHtmlEscaped(), line0.toHtmlEscaped());
}

}  // namespace kv::ui
