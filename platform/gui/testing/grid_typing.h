#pragma once
// For GUI tests: types into a property grid's row as a user does, with key events: opens the
// row's editor, selects what it shows, types the text (an empty text deletes what was there)
// and presses Enter. Answers false when there is no row or it opens no editor.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "platform/gui/property_grid.h"

namespace kv::gui::testing {

inline bool TypeIntoRow(PropertyGridCtrl& grid, kv::props::PropertyItem* item, const QString& text) {
  if (item == nullptr) return false;
  QPointer<QWidget> editor = grid.EditItem(item);
  if (!editor) return false;
  QWidget* target = editor;
  if (auto* combo = qobject_cast<QComboBox*>(editor.data())) target = combo->lineEdit();
  if (target == nullptr) return false;
  if (auto* line = qobject_cast<QLineEdit*>(target)) line->selectAll();
  if (text.isEmpty()) {
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(target, &del);
  }
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
  // Typing may have closed the editor (a refused value's message); Enter goes only to a live one.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  if (editor) QApplication::sendEvent(editor, &enter);
  return true;
}

}  // namespace kv::gui::testing
