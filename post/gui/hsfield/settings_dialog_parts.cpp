/*
 * Makes the controls that two settings dialogs have in common and turns their contents into
 * checked values. The widgets are created without a parent and handed back through reference
 * parameters; Qt gives them an owner once the caller puts the layout into a dialog. A check writes
 * the caller's variable only after the entry has passed, and each refusal ends in the same helper,
 * so checks can be chained and stop at the first bad entry.
 */
#include "post/gui/hsfield/settings_dialog_parts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "common/resource_texts.h"

namespace kv::post::gui {

namespace {

QString Text(int id) { return QString::fromStdString(kv::common::LoadResString(static_cast<unsigned>(id))); }

// The constant false lets a check refuse and leave in one return statement.
bool Refuse(QLineEdit* edit, QLabel* error, int text) {
  error->setText(Text(text));
  edit->setFocus();
  return false;
}

}  // namespace

QString DialogNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return QString::fromUtf8(text);
}

QGridLayout* LayerBoxes(QCheckBox* (&layers)[6], const char* const (&names)[6]) {
  auto* box = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    layers[i] = new QCheckBox(QString::fromUtf8(names[i]));
    // Row i % 3, column i / 3: box 4 lands in row 1 of column 1.
    box->addWidget(layers[i], i % 3, i / 3);
  }
  return box;
}

int LayerFlags(QCheckBox* const (&layers)[6]) {
  int flags = 0;
  // Box i stands for bit i: boxes 0 and 5 ticked give 1 + 32 = 33.
  for (int i = 0; i < 6; ++i) flags |= layers[i]->isChecked() ? 1 << i : 0;
  return flags;
}

void ShowLayerFlags(QCheckBox* const (&layers)[6], int flags) {
  // A box whose state changes emits toggled here, so connected slots run during the loop. Bits
  // above 5 are ignored.
  for (int i = 0; i < 6; ++i) layers[i]->setChecked((flags >> i) & 1);
}

QFormLayout* RangeForm(QLineEdit*& minimum, QLineEdit*& maximum, QLabel*& unit, QLineEdit*& colours) {
  auto* form = new QFormLayout;
  minimum = new QLineEdit, maximum = new QLineEdit, colours = new QLineEdit;
  unit = new QLabel;
  form->addRow(QStringLiteral("Minimum:"), minimum);
  form->addRow(QStringLiteral("Maximum:"), maximum);
  form->addRow(QStringLiteral("Unit:"), unit);
  form->addRow(QStringLiteral("Colours:"), colours);
  return form;
}

void AddErrorAndButtons(QVBoxLayout* layout, QLabel*& error, QPushButton*& defaults, QPushButton*& ok,
                        QPushButton*& apply, QPushButton*& cancel) {
  error = new QLabel;
  error->setObjectName(QStringLiteral("view-error"));
  error->setWordWrap(true);
  layout->addWidget(error);
  auto* buttons = new QHBoxLayout;
  defaults = new QPushButton(QStringLiteral("Default"));
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  ok = new QPushButton(QStringLiteral("OK"));
  apply = new QPushButton(QStringLiteral("Apply"));
  cancel = new QPushButton(QStringLiteral("Cancel"));
  for (QPushButton* b : {ok, apply, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit would
  // then press one.
  for (QPushButton* b : {defaults, ok, apply, cancel}) b->setAutoDefault(false);
}

bool CheckNumber(QLineEdit* edit, QLabel* error, double& value, bool positive) {
  bool ok = false;
  const double v = edit->text().trimmed().toDouble(&ok);
  if (!ok) return Refuse(edit, error, 32775);
  // Written as a negation so that a NaN is refused too; v <= 0 would let it pass.
  if (positive && !(v > 0)) return Refuse(edit, error, 32774);
  value = v;
  return true;
}

bool CheckNumber(QLineEdit* edit, QLabel* error, float& value, bool positive) {
  double v = 0;
  if (!CheckNumber(edit, error, v, positive)) return false;
  value = static_cast<float>(v);
  return true;
}

bool CheckColourCount(QLineEdit* colours, QLabel* error, int& count) {
  bool ok = false;
  const QString text = colours->text().trimmed();
  const uint n = text.toUInt(&ok);
  if (text.isEmpty() || !ok) return Refuse(colours, error, 32775);
  // "2.5" and "-3" already failed as whole numbers above; "2" parses and is refused here, so 3 is
  // the smallest count.
  if (n <= 2) return Refuse(colours, error, 34029);
  count = static_cast<int>(n);
  return true;
}

void FillEdit(QLineEdit* target, QLabel* error, double value) {
  target->setText(DialogNumber(value));
  target->setFocus();
  target->selectAll();
  error->clear();
}

}  // namespace kv::post::gui
