#pragma once
// Answers the next export file dialog as a user does: it reads the proposed name, steps the
// file-type box up or down with the arrow keys, types a name over the proposal when one is
// given and saves.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <utility>

namespace kv::visual::testing {

struct FileDialogScript {
  FileDialogScript(QString name, int steps, QString typedName)
      : dialogName(std::move(name)), filterSteps(steps), typed(std::move(typedName)) {}
  QString dialogName;  ///< "picture-export" or "scene-export"
  int filterSteps = 0;  ///< arrow presses in the file-type box: below 0 up, above 0 down
  QString typed;        ///< typed over the proposal when not empty
  // What the dialog showed.
  bool seen = false;
  QString proposed, filter, accepted, message;
  /// Answers while the script lives.
  std::unique_ptr<QTimer> timer;
};

/// Arms a timer that answers the dialog once it is the modal window; call before the command.
/// A message box that follows (a failed export) is closed and its text kept, so that a test
/// of a failing export ends.
inline void AnswerFileDialog(FileDialogScript& script) {
  script.timer = std::make_unique<QTimer>();
  QTimer* timer = script.timer.get();
  auto ticksAfter = std::make_shared<int>(-1);
  QObject::connect(timer, &QTimer::timeout, [timer, ticksAfter, &script] {
    QWidget* modal = QApplication::activeModalWidget();
    if (*ticksAfter >= 0) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        script.message = box->text();
        box->reject();
      }
      if (++*ticksAfter > 100 || !script.message.isEmpty()) timer->stop();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr || dialog->objectName() != script.dialogName) return;
    *ticksAfter = 0;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    script.seen = true;
    if (name == nullptr || types == nullptr) {
      dialog->reject();
      return;
    }
    script.proposed = name->text();
    for (int k = 0; k < std::abs(script.filterSteps); ++k) {
      QKeyEvent press(QEvent::KeyPress, script.filterSteps < 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
      QApplication::sendEvent(types, &press);
    }
    script.filter = dialog->selectedNameFilter();
    if (!script.typed.isEmpty()) {
      name->selectAll();
      name->setText(script.typed);
    }
    script.accepted = name->text();
    static_cast<QDialog*>(dialog)->accept();  // Save
  });
  timer->start(20);
}

}  // namespace kv::visual::testing
