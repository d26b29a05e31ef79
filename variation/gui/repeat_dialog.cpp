/*
 * Edits a repeat count and a flag that overrides it. The caller sets repeatCount and
 * repeatWhilePossible before the first show, Open copies them into the widgets, and accept writes
 * them back only after the count has passed its check, so Cancel leaves both as they were.
 */
#include "variation/gui/repeat_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>

#include "variation/gui/gui_helpers.h"
#include "variation/gui/help_window.h"

namespace tvl::gui {

RepeatDialog::RepeatDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Edit Repetition Settings");
  SetHelpTopic(this, 136);
  repeatTimes = new QRadioButton("Rep&eat step   ", this);
  count = new QLineEdit(this);
  whilePossible = new QRadioButton("Repeat &while possible", this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(repeatTimes, 0, 0);
  layout->addWidget(count, 0, 1);
  layout->addWidget(new QLabel("times", this), 0, 2);
  layout->addWidget(whilePossible, 1, 0, 1, 3);
  layout->addWidget(buttons, 2, 0, 1, 3);
  for (QRadioButton* r : {repeatTimes, whilePossible})
    QObject::connect(r, &QRadioButton::clicked, this, [this] { count->setEnabled(!whilePossible->isChecked()); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
}

void RepeatDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Open();
}

void RepeatDialog::Open() {
  // Only the first show loads the members; a later one keeps what the widgets hold.
  if (opened_) return;
  opened_ = true;
  count->setText(QString::number(repeatCount));
  (repeatWhilePossible ? whilePossible : repeatTimes)->setChecked(true);
  // setChecked does not emit clicked, so the enabled state is set by hand here.
  count->setEnabled(!repeatWhilePossible);
}

void RepeatDialog::accept() {
  const bool whileFlag = whilePossible->isChecked();
  // The count is checked in both cases; a refused count keeps the dialog and its text.
  bool ok = false;
  // Text that is no integer or overflows int leaves ok false. 0 and 10001 convert but fall outside
  // the range and get the other message, while 12 with blanks around it is taken as 12.
  const int n = count->text().trimmed().toInt(&ok);
  if (!ok || n < 1 || n > 10000) {
    ShowMessage(ok ? "Please enter an integer between 1 and 10000." : "Please enter an integer.");
    count->setFocus();
    count->selectAll();
    return;
  }
  repeatWhilePossible = whileFlag;
  repeatCount = n;
  QDialog::accept();
}

}  // namespace tvl::gui
