/*
 * Edits a copy of a field picture's settings and hands it to the view on request. opening_ is what
 * Cancel gives back; working_ is what the controls were last filled from. Show writes working_
 * into the controls, Collect reads them back into a fresh copy, and Apply stores that copy, sets
 * the document's phase and calls apply_. Since one pair of range edits serves many quantity codes,
 * and one scale edit several vectors, shownCode_ and shownVector_ remember whose numbers are on
 * screen. filling_ keeps Show's own changes from being taken for the user's.
 */
#include "post/gui/hsfield/ac_view_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/problem_kind.h"
#include "common/resource_texts.h"
#include "post/acvalues/ac_texts.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/gui/hsfield/settings_dialog_parts.h"
#include "post/gui/values/values_wnd.h"
#include "post/harmonicdoc/harmonic_document.h"

namespace kv::post::gui {

// A list row is a position in this vector, so Show and Code must use the same order to turn a
// quantity into a row and back. For AcConduction row 1 is quantity 2 and row 18 is quantity 1.
// Other kinds get an empty order, for which Code falls back to quantity 0.
const std::vector<int>& AcQuantityOrder(int kind) {
  static const std::vector<int> magnetics = [] {
    std::vector<int> v;
    for (int q = 0; q <= 21; ++q) v.push_back(q);
    return v;
  }();
  static const std::vector<int> conduction = [] {
    std::vector<int> v{0};
    for (int q = 2; q <= 18; ++q) v.push_back(q);
    v.insert(v.end(), {1, 19, 20});
    return v;
  }();
  static const std::vector<int> none;
  return kind == KindCode(ProblemKind::AcMagnetics) ? magnetics : kind == KindCode(ProblemKind::AcConduction) ? conduction : none;
}

const std::vector<int>& AcVectorOrder(int kind) {
  static const std::vector<int> magnetics{0, 1, 2, 3}, conduction{0, 1, 2, 3, 4}, none;
  return kind == KindCode(ProblemKind::AcMagnetics) ? magnetics : kind == KindCode(ProblemKind::AcConduction) ? conduction : none;
}

// The controls are made, filled by Show and then connected, in that order, so the first filling
// reaches no handler. doc is kept by reference and must outlive the dialog.
AcViewDialog::AcViewDialog(DavuZaduzEddy::ShowDoc& doc, const values::PictureSettings& current,
                           std::function<void(const values::PictureSettings&)> applyTo,
                           std::function<values::PictureSettings()> makeDefaults, QWidget* parent)
    : QDialog(parent), doc_(doc), apply_(std::move(applyTo)), defaults_(std::move(makeDefaults)), opening_(current), working_(current),
      openingPhase_(doc.GetPhase()) {
  setObjectName(QStringLiteral("ac-view-dialog"));
  setWindowTitle(QStringLiteral("View settings"));
  auto* layout = new QVBoxLayout(this);
  const char* names[6] = {"Colour map", "Field lines at the phase", "Field lines a quarter period later",
                          "Vectors at the phase", "Vectors a quarter period later", "Mesh"};
  layout->addLayout(LayerBoxes(layers, names));
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns, 1);
  // The colour map.
  auto* map = new QVBoxLayout;
  quantities = new QListWidget;
  quantities->setObjectName(QStringLiteral("view-quantities"));
  const int kind = doc.Kind();
  for (int q : AcQuantityOrder(kind))
    quantities->addItem(QString::fromStdString(ValuesShownText(DavuZaduzEddy::GetQuantityName(doc, q) + " " + DavuZaduzEddy::GetQuantitySymbol(doc, q))));
  map->addWidget(quantities, 1);
  const char* components[3] = {"At the phase", "RMS", "Amplitude"};
  auto* row = new QHBoxLayout;
  for (int c = 0; c < 3; ++c) {
    component[c] = new QRadioButton(QString::fromUtf8(components[c]));
    row->addWidget(component[c]);
  }
  map->addLayout(row);
  map->addLayout(RangeForm(minimum, maximum, unit, colours));
  columns->addLayout(map, 2);
  // Field lines, vectors, phase.
  auto* right = new QVBoxLayout;
  auto* lines = new QFormLayout;
  isolineStep = new QLineEdit;
  lines->addRow(QStringLiteral("Field-line step (") + QString::fromStdString(DavuZaduzEddy::GetQuantityUnit(doc, 0)) +
                    QStringLiteral("):"),
                isolineStep);
  right->addLayout(lines);
  vectors = new QListWidget;
  vectors->setObjectName(QStringLiteral("view-vectors"));
  for (int i : AcVectorOrder(kind))
    vectors->addItem(QString::fromStdString(DavuZaduzEddy::GetQuantityName(doc, VectorQuantityIndexOfKind(i, kind))));
  right->addWidget(vectors, 1);
  auto* vform = new QFormLayout;
  vectorScale = new QLineEdit, gridStep = new QLineEdit, phase = new QLineEdit;
  vform->addRow(QStringLiteral("Vector scale:"), vectorScale);
  vform->addRow(QStringLiteral("Grid step (") +
                    QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(799), doc.LengthUnit())) +
                    QStringLiteral("):"),
                gridStep);
  vform->addRow(QStringLiteral("Phase (\u00b0):"), phase);
  right->addLayout(vform);
  columns->addLayout(right, 2);
  AddErrorAndButtons(layout, error, defaults, ok, apply, cancel);

  // The focus decides what Default fills.
  for (QLineEdit* e : {isolineStep, vectorScale, gridStep, maximum, minimum, phase, colours}) e->installEventFilter(this);
  // No edit has had the focus yet, so there is no target to fill.
  defaults->setEnabled(false);

  Show();
  for (QCheckBox* c : layers) QObject::connect(c, &QCheckBox::toggled, this, [this] { Enable(); });
  // A new quantity or component shows the range of its own code; a new vector its own scale.
  auto reselect = [this] {
    // Show moves the rows and radio buttons itself; without this check that would start a
    // reselection in the middle of filling.
    if (filling_) return;
    values::PictureSettings s;
    double p = 0;
    // The range edits belong to the code shown so far: kept when they are valid.
    const int keepCode = shownCode_, keepVector = shownVector_;
    // Collect files the range under the old code although Code() already answers for the new row.
    // With a maximum of 5 typed for code A, a move to code B stores 5 under A, and Show then loads
    // B's own range.
    if (Collect(s, p)) working_ = s;
    shownCode_ = keepCode, shownVector_ = keepVector;
    // Set here too, since a refused Collect leaves working_ with the old selection.
    working_.colourQuantity = Code();
    const int row = vectors->currentRow();
    if (row >= 0) working_.vectorKind = AcVectorOrder(doc_.Kind())[static_cast<std::size_t>(row)];
    Show();
  };
  QObject::connect(quantities, &QListWidget::currentRowChanged, this, reselect);
  QObject::connect(vectors, &QListWidget::currentRowChanged, this, reselect);
  for (QRadioButton* r : component) QObject::connect(r, &QRadioButton::toggled, this, [reselect](bool on) {
      if (on) reselect();
    });
  QObject::connect(defaults, &QPushButton::clicked, this, [this] { FillDefault(); });
  QObject::connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
  // Apply has already handed over the settings, so the base class's done is called directly, past
  // the override that would restore the opening ones.
  QObject::connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) QDialog::done(Accepted);
  });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
}

// Joins the chosen row and component into one quantity code. No row gives quantity 0, and no
// checked button gives component 1, RMS.
int AcViewDialog::Code() const {
  const std::vector<int>& order = AcQuantityOrder(doc_.Kind());
  const int row = quantities->currentRow();
  const int q = row >= 0 && row < static_cast<int>(order.size()) ? order[static_cast<std::size_t>(row)] : 0;
  int c = 1;
  for (int i = 0; i < 3; ++i)
    if (component[i]->isChecked()) c = i;
  return DavuZaduzEddy::MakeQuantityCode(q, c, doc_.Kind());
}

// Fills the controls from working_, except the phase, which is read from the document. At the end
// it notes which code and vector the edits now belong to; Collect relies on that.
void AcViewDialog::Show() {
  filling_ = true;
  const int kind = doc_.Kind();
  ShowLayerFlags(layers, working_.displayFlags);
  const auto [q, c] = DavuZaduzEddy::SplitQuantityCode(working_.colourQuantity, kind);
  const std::vector<int>& order = AcQuantityOrder(kind);
  const auto at = std::find(order.begin(), order.end(), q);
  // A quantity missing from this kind's list selects the first row instead, as does a missing
  // vector below.
  quantities->setCurrentRow(at == order.end() ? 0 : static_cast<int>(at - order.begin()));
  component[std::clamp(c, 0, 2)]->setChecked(true);
  const std::vector<int>& vorder = AcVectorOrder(kind);
  const auto v = std::find(vorder.begin(), vorder.end(), working_.vectorKind);
  vectors->setCurrentRow(v == vorder.end() ? 0 : static_cast<int>(v - vorder.begin()));
  const int code = working_.colourQuantity;
  if (code >= 0 && static_cast<std::size_t>(code) < working_.range.size()) {
    minimum->setText(DialogNumber(working_.range[static_cast<std::size_t>(code)][0]));
    maximum->setText(DialogNumber(working_.range[static_cast<std::size_t>(code)][1]));
  }
  unit->setText(QString::fromStdString(ValuesShownText(DavuZaduzEddy::GetQuantityUnit(doc_, q))));
  colours->setText(QString::number(working_.colourCount));
  isolineStep->setText(DialogNumber(working_.isolineStep));
  gridStep->setText(DialogNumber(working_.gridStep));
  if (working_.vectorKind >= 0 && static_cast<std::size_t>(working_.vectorKind) < working_.vectorScale.size())
    vectorScale->setText(DialogNumber(working_.vectorScale[static_cast<std::size_t>(working_.vectorKind)]));
  phase->setText(DialogNumber(doc_.GetPhase()));
  shownCode_ = code, shownVector_ = working_.vectorKind;
  filling_ = false;
  Enable();
}

// Layer 0 governs the colour map controls, 1 and 2 share the line step, 3 and 4 share the vector
// controls. The mesh layer has none, and the phase stays open to editing.
void AcViewDialog::Enable() {
  const bool map = layers[0]->isChecked(), lines = layers[1]->isChecked() || layers[2]->isChecked(),
             arrows = layers[3]->isChecked() || layers[4]->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{quantities, minimum, maximum, colours}) w->setEnabled(map);
  for (QRadioButton* r : component) r->setEnabled(map);
  isolineStep->setEnabled(lines);
  for (QWidget* w : std::initializer_list<QWidget*>{vectors, vectorScale, gridStep}) w->setEnabled(arrows);
}

// Starts from working_, so the ranges and scales of codes not on screen are carried over. The
// checks stop at the first refused entry. On false, out is already partly written and must be
// discarded, while phaseOut is untouched.
bool AcViewDialog::Collect(values::PictureSettings& out, double& phaseOut) {
  out = working_;
  error->clear();
  out.displayFlags = LayerFlags(layers);
  if (!CheckColourCount(colours, error, out.colourCount)) return false;
  float lo = 0, hi = 0, step = 0, grid = 0, scale = 0;
  if (!CheckNumber(minimum, error, lo, false) || !CheckNumber(maximum, error, hi, false) ||
      !CheckNumber(isolineStep, error, step, true) || !CheckNumber(gridStep, error, grid, false) ||
      !CheckNumber(vectorScale, error, scale, false))
    return false;
  double p = 0;
  if (!CheckNumber(phase, error, p, false)) return false;
  if (shownCode_ >= 0 && static_cast<std::size_t>(shownCode_) < out.range.size())
    out.range[static_cast<std::size_t>(shownCode_)] = {lo, hi};
  out.colourQuantity = Code();
  out.isolineStep = step;
  out.gridStep = grid;
  if (shownVector_ >= 0 && static_cast<std::size_t>(shownVector_) < out.vectorScale.size())
    out.vectorScale[static_cast<std::size_t>(shownVector_)] = scale;
  phaseOut = p;
  return true;
}

bool AcViewDialog::Apply() {
  values::PictureSettings s;
  double p = 0;
  if (!Collect(s, p)) return false;
  auto& range = s.range[static_cast<std::size_t>(s.colourQuantity)];
  // A range typed the wrong way round is turned: 5 to 2 is stored as 2 to 5, and Show below puts
  // the turned numbers in the edits.
  if (range[0] > range[1]) std::swap(range[0], range[1]);
  // Derived from the step, not entered: a step of 0.01 gives 0.003.
  s.firstIsoline = 0.3f * s.isolineStep;
  working_ = s;
  // The phase goes first, so that the view finds it in the document when it receives the settings.
  doc_.SetPhase(p);
  if (apply_) apply_(s);
  Show();
  return true;
}

// Takes the defaults at the phase typed in the dialog, or at the document's when that text is no
// number, and keeps them until the phase differs. Filling the minimum after the maximum thus costs
// no second calculation.
void AcViewDialog::FillDefault() {
  if (target_ == nullptr || !defaults_) return;
  bool ok = false;
  const double p = phase->text().trimmed().toDouble(&ok);
  const double at = ok ? p : doc_.GetPhase();
  if (!haveDefaults_ || at != defaultsPhase_) {
    // defaults_ works at the document's phase, so that phase is borrowed and put back: with 30
    // applied and 90 typed, the document stands at 90 during this call.
    const double before = doc_.GetPhase();
    doc_.SetPhase(at);
    defaultValues_ = defaults_();
    doc_.SetPhase(before);
    haveDefaults_ = true, defaultsPhase_ = at;
  }
  const int code = Code();
  const std::size_t v = static_cast<std::size_t>(std::max(0, working_.vectorKind));
  double value = 0;
  if (target_ == isolineStep) value = defaultValues_.isolineStep;
  else if (target_ == gridStep) value = defaultValues_.gridStep;
  else if (target_ == vectorScale) value = v < defaultValues_.vectorScale.size() ? defaultValues_.vectorScale[v] : 1;
  else if (target_ == maximum) value = defaultValues_.range[static_cast<std::size_t>(code)][1];
  else if (target_ == minimum) value = defaultValues_.range[static_cast<std::size_t>(code)][0];
  else return;
  FillEdit(target_, error, value);
}

// Clicking Default moves the focus to a button without this filter, so target_ still names the
// edit that had it before. Phase and colours carry the filter although they have no default:
// entering them clears the target and greys the button.
bool AcViewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const bool fillable = edit == isolineStep || edit == vectorScale || edit == gridStep || edit == maximum || edit == minimum;
    defaults->setEnabled(fillable);
    target_ = fillable ? edit : nullptr;
  }
  return QDialog::eventFilter(watched, event);
}

// Escape and the window's close button end here as well, through QDialog's reject.
void AcViewDialog::done(int result) {
  if (result != Accepted) {
    // Cancel: the settings and the phase of the opening, whatever was applied since.
    doc_.SetPhase(openingPhase_);
    if (apply_) apply_(opening_);
  }
  QDialog::done(result);
}

}  // namespace kv::post::gui
