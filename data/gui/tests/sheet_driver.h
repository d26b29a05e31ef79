#pragma once
// Driving modal label sheets and curve editors in tests: an action is queued before the modal
// call and runs inside its loop on the window that is then modal, as a user would act.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "platform/gui/property_sheet.h"

namespace kv::datagui::testing {

inline void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

/// Runs act on the next modal window of type W once it shows.
template <class W>
void WhenModal(std::function<void(W&)> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, tries, poll] {
    if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget())) {
      if (w->isVisible()) {
        act(*w);
        return;
      }
    }
    if (++*tries < 200) QTimer::singleShot(5, *poll);
    else fprintf(stderr, "no modal window: %s\n", QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none");
  };
  QTimer::singleShot(0, *poll);
}

inline kv::gui::Control& Item(kv::gui::PropertySheet& sheet, int id) {
  kv::gui::PropertyPage* page = sheet.GetActivePage();
  kv::gui::Control* c = page ? page->GetDlgItem(id) : nullptr;
  if (!c) throw std::runtime_error("no control " + std::to_string(id));
  return *c;
}

/// Types text into an edit as the user does (the old text is replaced in one change).
inline void TypeInto(QLineEdit* edit, const QString& text) {
  QApplication::setActiveWindow(edit->window());
  edit->setFocus();
  Pump();
  edit->selectAll();
  QKeyEvent press(QEvent::KeyPress, text.isEmpty() ? Qt::Key_Delete : 0, Qt::NoModifier, text);
  QApplication::sendEvent(edit, &press);
}

inline void Type(kv::gui::PropertySheet& sheet, int id, const QString& text) { TypeInto(Item(sheet, id).As<QLineEdit>(), text); }

inline void Click(kv::gui::PropertySheet& sheet, int id) {
  kv::gui::Control& c = Item(sheet, id);
  c.Widget()->setFocus();
  Pump();
  if (auto* b = c.As<QAbstractButton>()) b->click();
  Pump();
}

}  // namespace kv::datagui::testing
