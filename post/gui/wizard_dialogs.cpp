/*
 * Drives a four-page dialog over a CapacitanceWizard engine that holds the selections, the values
 * and the current page. The constructor builds the pages once, starts the engine and calls
 * ShowPage, which refills the current page from the engine. Ticking a list item goes the other
 * way: the Apply methods hand the ticked names to the engine and show the value it then holds. The
 * flag filling_ keeps the two directions apart, since refilling a list emits the same signal as a
 * user's tick.
 */
#include "post/gui/wizard_dialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>
#include <string>
#include <vector>

#include "post/valuesview/values_model.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

namespace {
// Six significant digits, with an exponent where %g picks one: 0.000123456789 with "F" gives
// "0.000123457 F", 1.5e-12 gives "1.5e-12 F".
QString Number(double value, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.6g %s", value, unit);
  return QString::fromUtf8(text);
}

// setParent hands each widget to the page, so widgets created without a parent end up owned and
// deleted by the dialog's object tree. The closing stretch keeps the content at the top of a tall
// page.
QWidget* Page(QWidget* parent, const QString& heading, std::initializer_list<QWidget*> widgets) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  auto* title = new QLabel(heading, page);
  title->setWordWrap(true);
  layout->addWidget(title);
  for (QWidget* w : widgets) {
    w->setParent(page);
    layout->addWidget(w);
  }
  layout->addStretch(1);
  return page;
}

// Must run while filling_ is set: clear() drops the old ticks, and setting flags and check states
// on items already in the list emits itemChanged.
void FillList(QListWidget* list, const std::vector<vv::OfferedElectrode>& entries) {
  list->clear();
  for (const vv::OfferedElectrode& e : entries) {
    auto* item = new QListWidgetItem(QString::fromStdString(e.entry.name), list);
    // Items can be ticked but not edited, so the text stays equal to the entry name that Checked
    // later reads back as the key.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(e.selected ? Qt::Checked : Qt::Unchecked);
  }
}

std::vector<std::string> Checked(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) names.push_back(list->item(i)->text().toStdString());
  return names;
}
}  // namespace

CapacitanceWizardDialog::CapacitanceWizardDialog(const ResultsDocument& doc, const values::Contour& contour,
                                                 vv::CapacitanceChapter* chapter, int startItem, QWidget* parent)
    : QDialog(parent), sheet_(std::make_unique<vv::CapacitanceWizard>(doc, contour, chapter)) {
  setObjectName(QStringLiteral("capacitance-wizard"));
  setWindowTitle(QStringLiteral("Capacitance Wizard"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  electrodes_ = new QListWidget;
  voltage_ = new QLabel;
  charges_ = new QListWidget;
  charge_ = new QLabel;
  energy_ = new QLabel;
  computeEnergy = new QPushButton(QStringLiteral("Compute field energy"));
  result_ = new QLabel;
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Pages are added in the engine's page order, because ShowPage uses CurrentIndex() directly as
  // the stack index.
  pages_->addWidget(Page(pages_,
                         QStringLiteral("This wizard finds the capacitance between electrodes: from the voltage and "
                                        "the charge (C = Q / U) and from the field energy (C = 2W / U\u00b2)."),
                         {}));
  pages_->addWidget(Page(pages_, QStringLiteral("Select the electrodes whose potentials make the voltage U:"),
                         {electrodes_, voltage_}));
  pages_->addWidget(Page(pages_, QStringLiteral("Select the charges that make Q; the field energy W is taken over the model:"),
                         {charges_, charge_, computeEnergy, energy_}));
  pages_->addWidget(Page(pages_, QStringLiteral("The capacitance:"), {result_}));

  failure_ = new QLabel(this);
  failure_->setObjectName(QStringLiteral("wizard-failure"));
  layout->addWidget(failure_);
  auto* buttons = new QHBoxLayout;
  back = new QPushButton(QStringLiteral("< Back"), this);
  next = new QPushButton(QStringLiteral("Next >"), this);
  finish = new QPushButton(QStringLiteral("Finish"), this);
  cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch(1);
  for (QPushButton* b : {back, next, finish, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  QObject::connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
  QObject::connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
  QObject::connect(finish, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(electrodes_, &QListWidget::itemChanged, this, [this] { ApplyElectrodes(); });
  QObject::connect(charges_, &QListWidget::itemChanged, this, [this] { ApplyCharges(); });
  QObject::connect(computeEnergy, &QPushButton::clicked, this, [this] {
    sheet_->ComputeEnergy();
    energy_->setText(QStringLiteral("W = ") + Number(sheet_->Energy(), "J"));
  });

  // The engine has to be started first: ShowPage asks it for the current index and the button
  // states.
  sheet_->Start(startItem);
  ShowPage();
}

CapacitanceWizardDialog::~CapacitanceWizardDialog() = default;

// Passes the whole ticked set after each change, so an unticked electrode is reported by its
// absence. The voltage is read after the selection, when the engine has taken it.
void CapacitanceWizardDialog::ApplyElectrodes() {
  if (filling_) return;
  sheet_->SelectElectrodes(Checked(electrodes_));
  voltage_->setText(QStringLiteral("U = ") + Number(sheet_->electrodesPage.value, "V"));
}

void CapacitanceWizardDialog::ApplyCharges() {
  if (filling_) return;
  sheet_->SelectCharges(Checked(charges_));
  charge_->setText(QStringLiteral("Q = ") + Number(sheet_->chargePage.value, "C"));
}

// Refreshes just the page being shown, so values changed on an earlier page are picked up on
// arrival. filling_ stays set until the end, which turns the itemChanged signals of the refill
// into no-ops.
void CapacitanceWizardDialog::ShowPage() {
  filling_ = true;
  const std::size_t index = sheet_->CurrentIndex();
  pages_->setCurrentIndex(static_cast<int>(index));
  switch (index) {
    case 1:
      FillList(electrodes_, sheet_->Electrodes());
      voltage_->setText(QStringLiteral("U = ") + Number(sheet_->electrodesPage.value, "V"));
      break;
    case 2:
      FillList(charges_, sheet_->Charges());
      charge_->setText(sheet_->Charges().empty() ? QStringLiteral("No charge is offered: draw a contour around an electrode.")
                                                 : QStringLiteral("Q = ") + Number(sheet_->chargePage.value, "C"));
      // A zero energy is shown as an empty text, whereas the compute button writes its result even
      // when it is zero.
      energy_->setText(sheet_->Energy() != 0 ? QStringLiteral("W = ") + Number(sheet_->Energy(), "J") : QString());
      break;
    case 3:
      result_->setText(QStringList{QStringLiteral("U = ") + Number(sheet_->U(), "V"),
                                   QStringLiteral("Q = ") + Number(sheet_->Q(), "C"),
                                   QStringLiteral("W = ") + Number(sheet_->W(), "J"),
                                   QStringLiteral("C = Q / U = ") + Number(sheet_->CByCharge(), "F"),
                                   QStringLiteral("C = 2W / U\u00b2 = ") + Number(sheet_->CByEnergy(), "F")}
                           .join(QLatin1Char('\n')));
      break;
    default:
      break;
  }
  // The engine decides which steps are possible; the dialog keeps no page logic of its own.
  const unsigned b = sheet_->Buttons();
  back->setEnabled(b & vv::WizardButtons::kBack);
  next->setEnabled(b & vv::WizardButtons::kNext);
  finish->setEnabled(b & vv::WizardButtons::kFinish);
  filling_ = false;
}

// A refused step leaves the current page as it is. A message id of 0 means there is no text, and
// the failure line stays empty.
void CapacitanceWizardDialog::OnNext() {
  failure_->clear();
  if (!sheet_->Next()) {
    if (const int id = sheet_->FailureMessage()) failure_->setText(QString::fromStdString(vv::StringOfId(id)));
    return;
  }
  ShowPage();
}

// The message of an earlier refused step goes away even when there is no page to return to.
void CapacitanceWizardDialog::OnBack() {
  failure_->clear();
  if (sheet_->Back()) ShowPage();
}

}  // namespace kv::post::gui
