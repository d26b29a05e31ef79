/*
 * Lets the user choose between solving on the present mesh and refining it, and carries that
 * choice through a settings struct. The constructor fills the controls from the given settings,
 * UpdateEnabled greys the refinement fields to match the chosen button, and Settings reads the
 * widgets back. OK goes through accept, which keeps the dialog open while the values fail the
 * check. The installed editor runs one modal dialog per call and changes the caller's settings on
 * OK alone.
 */
#include "problem/gui/refine_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"

RefineDialog::RefineDialog(const ProblemSpace::RefineSettings& settings, bool hasResults,
                           const std::string& problemTitle, int currentNodeCount, QWidget* parent)
    : QDialog(parent) {
  setObjectName("RefineDialog");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(
      kv::gui::ToQString(ProblemText(hasResults ? kMsgRefineHasResults : kMsgRefineNoResults, problemTitle)), this);
  heading->setObjectName("heading");
  layout->addWidget(heading);
  solveOnly_ = new QRadioButton(tr("Solve without refinement"), this);
  solveOnly_->setObjectName("solveOnly");
  refine_ = new QRadioButton(tr("Refine the mesh adaptively"), this);
  refine_->setObjectName("refine");
  layout->addWidget(solveOnly_);
  layout->addWidget(refine_);

  auto* form = new QFormLayout;
  minimum_ = new QSpinBox(this);
  minimum_->setObjectName("minimumSteps");
  minimum_->setRange(1, 10);
  maximum_ = new QSpinBox(this);
  maximum_->setObjectName("maximumSteps");
  maximum_->setRange(1, 10);
  nodeLimit_ = new QLineEdit(this);
  nodeLimit_->setObjectName("nodeLimit");
  // The validator also lets the field be left empty while typing; Settings then reads it as 0,
  // because toInt gives 0 for text that is no number.
  nodeLimit_->setValidator(new QIntValidator(0, 2147483647, nodeLimit_));
  auto* nodes = new QLabel(QString::number(currentNodeCount), this);
  nodes->setObjectName("currentNodes");
  form->addRow(tr("Minimum steps"), minimum_);
  form->addRow(tr("Maximum steps"), maximum_);
  form->addRow(tr("Node limit"), nodeLimit_);
  form->addRow(tr("Mesh nodes now"), nodes);
  layout->addLayout(form);
  error_ = new QLabel(this);
  error_->setObjectName("error");
  error_->hide();
  layout->addWidget(error_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });

  // Each value is clamped by itself: 0 becomes 1 and 25 becomes 10. A pair such as minimum 7 and
  // maximum 3 passes unchanged, so the order of the two is a matter for accept.
  minimum_->setValue(std::clamp(settings.minimumSteps, 1, 10));
  maximum_->setValue(std::clamp(settings.maximumSteps, 1, 10));
  nodeLimit_->setText(QString::number(settings.nodeLimit));
  // Without results refining is forced: a stored refine of false still gives true here, and the
  // other button is disabled below.
  const bool refine = settings.refine || !hasResults;
  refine_->setChecked(refine);
  solveOnly_->setChecked(!refine);
  solveOnly_->setEnabled(hasResults);
  // One connection is enough, since the two buttons share a parent and exclude each other, so
  // choosing either toggles refine_. It is made after the initial setChecked calls, hence the
  // direct call that follows.
  connect(refine_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  UpdateEnabled();
}

void RefineDialog::UpdateEnabled() {
  const bool on = refine_->isChecked();
  minimum_->setEnabled(on);
  maximum_->setEnabled(on);
  nodeLimit_->setEnabled(on);
}

// Reads the fields even when they are disabled; callers look at refine before using the rest.
ProblemSpace::RefineSettings RefineDialog::Settings() const {
  ProblemSpace::RefineSettings s;
  s.refine = refine_->isChecked();
  s.minimumSteps = minimum_->value();
  s.maximumSteps = maximum_->value();
  s.nodeLimit = nodeLimit_->text().toInt();
  return s;
}

// The step values are checked only when refining is chosen. Returning without the base call leaves
// exec running and the entries intact.
void RefineDialog::accept() {
  if (refine_->isChecked() && !ProblemSpace::ValidRefineSettings(Settings())) {
    error_->setText(tr("The maximum number of steps must lie between the minimum and 10."));
    error_->show();
    maximum_->setFocus();
    return;
  }
  QDialog::accept();
}

void InstallRefineSettingsEditor() {
  ProblemSpace::SetRefineSettingsEditor([](CProblemDoc* problem, ProblemSpace::RefineSettings& settings,
                                           bool hasResults) {
    const std::string title = problem ? problem->GetTitle() : std::string();
    const int nodes = problem ? problem->ReadMeshNodeCount() : 0;
    RefineDialog dialog(settings, hasResults, title, nodes);
    // Cancel leaves the caller's settings untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    const ProblemSpace::RefineSettings edited = dialog.Settings();
    // A choice of no refinement keeps the earlier step counts and node limit.
    settings.refine = edited.refine;
    // With stored steps 2 to 5, changing them to 3 to 8 and then choosing to solve only gives
    // refine false with 2 to 5 kept.
    if (edited.refine) settings = edited;
    return true;
  });
}
