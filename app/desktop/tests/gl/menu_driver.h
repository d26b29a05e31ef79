#pragma once
// Menus driven with the mouse on the display: a context menu opened by a right click and gone
// through to an item, and a menu bar's menu opened by a click on its title.

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <optional>
#include <vector>

#include "app/desktop/tests/gl/workflow_driver.h"
#include "platform/gui/frames.h"

namespace kv::desktop::testing {

/// A left click as the mouse gives it: a move there, the press and the release.
inline void MouseOn(QWidget* w, QPoint at) {
  for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump(2);
  }
}

/// The items of a menu's levels on the way to a command, the command's own last.
inline bool PathTo(QMenu& menu, kv::doc::CommandId id, std::vector<QAction*>& path) {
  for (QAction* a : menu.actions()) {
    path.push_back(a);
    if (a->menu() == nullptr && kv::gui::CommandOf(a) == id) return true;
    if (a->menu() != nullptr && PathTo(*a->menu(), id, path)) return true;
    path.pop_back();
  }
  return false;
}

struct Offered {
  bool chosen = false;
  QStringList texts;  ///< of the level that holds the command
};

/// In the open popup menu, clicks through the sub menus to the command's item and clicks that;
/// the screen is saved while the last level is open.
inline Offered ChooseInOpenMenu(kv::doc::CommandId id, const QString& shot) {
  Offered out;
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  std::vector<QAction*> path;
  if (menu != nullptr && PathTo(*menu, id, path)) {
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      MouseOn(menu, menu->actionGeometry(path[k]).center());
      // A sub menu opens after the style's delay.
      for (int waited = 0; waited < 1000 && !path[k]->menu()->isVisible(); waited += 10) Pump(10);
      menu = path[k]->menu();
    }
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out.texts << a->text();
    if (!shot.isEmpty()) {
      QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
      QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString("%1/screenshots/%2").arg(KV_BINARY_DIR, shot));
    }
    out.chosen = menu->isVisible() && path.back()->isEnabled();
    MouseOn(menu, menu->actionGeometry(path.back()).center());
    Pump(5);
  }
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  return out;
}

/// Right-clicks a widget at a point (its middle by default) and chooses the command in the
/// context menu that opens (ChooseInOpenMenu).
inline Offered RightClickAndChoose(QWidget* w, kv::doc::CommandId id, const QString& shot = {}, std::optional<QPoint> point = {}) {
  Offered out;
  // The function's own timer: a menu that does not open leaves no call behind.
  QTimer choose;
  choose.setSingleShot(true);
  QObject::connect(&choose, &QTimer::timeout, [&] { out = ChooseInOpenMenu(id, shot); });
  choose.start(300);
  const QPoint at = point.value_or(QPoint(w->width() / 2, w->height() / 2));
  for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump(2);
  }
  Pump(40);
  // A menu that waits in no loop of its own is chosen from here.
  if (choose.isActive()) {
    Pump(400);
  }
  return out;
}

/// Opens the menu bar's menu of that title with a click and chooses the command in it (through
/// its sub menus); false when the item is not there or is disabled.
inline bool ChooseFromMenuBar(QMainWindow& window, const QString& title, kv::doc::CommandId id, const QString& shot = {}) {
  QMenuBar& bar = *window.menuBar();
  QAction* top = nullptr;
  for (QAction* a : bar.actions())
    if (QString(a->text()).remove('&') == title) top = a;
  std::vector<QAction*> path;
  if (top == nullptr || top->menu() == nullptr || !PathTo(*top->menu(), id, path)) return false;
  MouseOn(&bar, bar.actionGeometry(top).center());
  Pump(10);
  if (!top->menu()->isVisible()) return false;
  const Offered chosen = ChooseInOpenMenu(id, shot);
  Pump(10);
  return chosen.chosen;
}

}  // namespace kv::desktop::testing
