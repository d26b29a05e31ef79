#pragma once
// Driving the tool's windows in tests as a user does: clicks, keys, typing, list and tree
// choices, a modal dialog driven while it runs, and pixel counts of a picture.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include <gtest/gtest.h>

namespace tvl::gui {

inline void ClickAt(QWidget* w, QPoint at, bool doubleClick = false) {
  ASSERT_NE(w, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  if (doubleClick) {
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &twice);
  }
}
inline void Click(QWidget* w) { ClickAt(w, w ? w->rect().center() : QPoint()); }
inline void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}
inline void Type(QLineEdit* w, const QString& text) {
  w->setFocus();
  w->selectAll();
  Key(w, Qt::Key_Backspace);
  for (QChar c : text) Key(w, 0, QString(c));
}
/// Picks an entry of a drop-down list with the arrow keys, as the keyboard does.
inline void Choose(QComboBox* box, int index) {
  box->setFocus();
  while (box->currentIndex() < index) Key(box, Qt::Key_Down);
  while (box->currentIndex() > index) Key(box, Qt::Key_Up);
}
/// Clicks a tree item (ctrl adds it to the selection).
inline void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item, bool ctrl = false) {
  ASSERT_NE(item, nullptr);
  tree->scrollToItem(item);
  const QPoint at = tree->visualItemRect(item).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    ctrl ? Qt::ControlModifier : Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      ctrl ? Qt::ControlModifier : Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &release);
}
inline QTreeWidgetItem* ItemNamed(QTreeWidget* tree, const QString& text) {
  const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.empty() ? nullptr : found.front();
}
inline void ClickTab(QTabBar* tabs, int index) { ClickAt(tabs, tabs->tabRect(index).center()); }
/// Runs the action, then drives the modal dialog of type D that it opens.
template <typename D>
inline void WithDialog(const std::function<void()>& open, const std::function<void(D&)>& drive) {
  bool driven = false;
  QTimer::singleShot(0, [&] {
    D* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    driven = true;
    drive(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  open();
  EXPECT_TRUE(driven);
}
/// How many pixels of the colour lie in the rectangle of the image.
inline int CountColour(const QImage& image, const QRect& r, const QColor& colour) {
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
      if (image.pixelColor(x, y) == colour) ++n;
  return n;
}

}  // namespace tvl::gui
