/*
 * Edits one set of picture settings through a working copy, beside the copy taken at the opening
 * and defaults computed on demand. Show writes the working copy into the controls, Collect reads
 * the controls into a separate result, and Apply commits that result, passes it to the callback
 * and shows it again. The range and cross scale edits serve several quantities and kinds, so the
 * dialog remembers which ones they currently hold. A focus filter remembers the edit that the
 * Default button is to fill.
 */
#include "post/gui/hsfield/stress_view_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/resource_texts.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/gui/hsfield/settings_dialog_parts.h"
#include "post/gui/values/values_wnd.h"
#include "post/stressdoc/stress_document.h"

namespace kv::post::gui {

// The document is kept by reference and must outlive the dialog. Both callbacks may be empty: they
// are tested before each call.
StressViewDialog::StressViewDialog(const DavuZaduzStress::ShowDoc& doc, const values::PictureSettings& current,
                                   std::function<void(const values::PictureSettings&)> applyTo,
                                   std::function<values::PictureSettings()> makeDefaults, QWidget* parent)
    : QDialog(parent), doc_(doc), apply_(std::move(applyTo)), defaults_(std::move(makeDefaults)), opening_(current),
      working_(current) {
  setObjectName(QStringLiteral("stress-view-dialog"));
  setWindowTitle(QStringLiteral("View settings"));
  auto* layout = new QVBoxLayout(this);
  // The order is the bit order of the display flags: entry 1 is bit value 2, entry 4 is 16, entry
  // 5 is 32. Moving a name would make its box switch another layer.
  const char* names[6] = {"Colour map", "Deformed shape", "Grid", "Displacement vectors", "Principal crosses", "Mesh"};
  layout->addLayout(LayerBoxes(layers, names));
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns, 1);
  // The colour map.
  auto* map = new QVBoxLayout;
  quantities = new QListWidget;
  quantities->setObjectName(QStringLiteral("view-quantities"));
  // The row number is used as the quantity code and as the index into the ranges, so the list must
  // stay complete and in code order.
  for (int q = 0; q < kStressCodes; ++q)
    quantities->addItem(QString::fromStdString(ValuesShownText(doc.QuantityName(q) + " " + doc.QuantitySymbol(q))));
  map->addWidget(quantities, 1);
  map->addLayout(RangeForm(minimum, maximum, unit, colours));
  columns->addLayout(map, 2);
  // Vectors, crosses, the deformed shape.
  auto* right = new QVBoxLayout;
  const QString length = QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(799), doc.LengthUnit()));
  auto* vform = new QFormLayout;
  vectorScale = new QLineEdit, gridStep = new QLineEdit, deformationScale = new QLineEdit, crossScale = new QLineEdit;
  vform->addRow(QStringLiteral("Vector scale:"), vectorScale);
  vform->addRow(QStringLiteral("Grid step (") + length + QStringLiteral("):"), gridStep);
  vform->addRow(QStringLiteral("Deformation scale:"), deformationScale);
  right->addLayout(vform);
  crosses = new QListWidget;
  crosses->setObjectName(QStringLiteral("view-crosses"));
  // Row 0 and row 1 are stored as the tensor kind and pick the entry of tensorScale, so these two
  // items must keep their order.
  crosses->addItem(QStringLiteral("Principal stresses"));
  crosses->addItem(QStringLiteral("Principal strains"));
  right->addWidget(crosses, 1);
  auto* cform = new QFormLayout;
  cform->addRow(QStringLiteral("Cross scale:"), crossScale);
  right->addLayout(cform);
  columns->addLayout(right, 2);
  AddErrorAndButtons(layout, error, defaults, ok, apply, cancel);

  // The focus decides what Default fills.
  for (QLineEdit* e : {vectorScale, gridStep, deformationScale, crossScale, maximum, minimum, colours})
    e->installEventFilter(this);
  // No edit has reported the focus yet, so there is nothing to fill; the event filter enables the
  // button.
  defaults->setEnabled(false);

  // Runs before the signals are connected, so this first filling triggers none of the slots below.
  Show();
  for (QCheckBox* c : layers) QObject::connect(c, &QCheckBox::toggled, this, [this] { Enable(); });
  // A new quantity shows the range of its own, a new cross kind its own scale.
  auto reselect = [this] {
    // Show selects the list rows itself, and without this test each selection would start another
    // Collect and Show.
    if (filling_) return;
    values::PictureSettings s;
    // The edits belong to what was shown so far: kept when they are valid.
    const int keepQuantity = shownQuantity_, keepCross = shownCross_;
    // When an entry is refused the working settings stay as they were, and Show below refills the
    // edits from them.
    if (Collect(s)) working_ = s;
    shownQuantity_ = keepQuantity, shownCross_ = keepCross;
    // currentRow is -1 while nothing is selected, which would be no valid index; row 0 is taken
    // then.
    working_.colourQuantity = std::max(0, quantities->currentRow());
    working_.tensorKind = std::max(0, crosses->currentRow());
    Show();
  };
  QObject::connect(quantities, &QListWidget::currentRowChanged, this, reselect);
  QObject::connect(crosses, &QListWidget::currentRowChanged, this, reselect);
  QObject::connect(defaults, &QPushButton::clicked, this, [this] { FillDefault(); });
  QObject::connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
  QObject::connect(ok, &QPushButton::clicked, this, [this] {
    // A refused entry makes Apply return false, and the dialog stays open.
    if (Apply()) QDialog::done(Accepted);
  });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
}

void StressViewDialog::Show() {
  filling_ = true;
  ShowLayerFlags(layers, working_.displayFlags);
  // Settings from elsewhere may carry a code outside the list; the clamp keeps the row and the
  // lookups below in range.
  const int q = std::clamp(working_.colourQuantity, 0, kStressCodes - 1);
  quantities->setCurrentRow(q);
  const int kind = std::clamp(working_.tensorKind, 0, 1);
  crosses->setCurrentRow(kind);
  if (static_cast<std::size_t>(q) < working_.range.size()) {
    minimum->setText(DialogNumber(working_.range[static_cast<std::size_t>(q)][0]));
    maximum->setText(DialogNumber(working_.range[static_cast<std::size_t>(q)][1]));
  }
  unit->setText(QString::fromStdString(ValuesShownText(doc_.QuantityUnit(q))));
  colours->setText(QString::number(working_.colourCount));
  vectorScale->setText(DialogNumber(working_.vectorScale.empty() ? 1.0f : working_.vectorScale.front()));
  gridStep->setText(DialogNumber(working_.gridStep));
  deformationScale->setText(DialogNumber(working_.deformationScale));
  crossScale->setText(DialogNumber(working_.tensorScale[static_cast<std::size_t>(kind)]));
  // Recorded once the edits are filled, because Collect stores the typed range and scale under
  // these two indices.
  shownQuantity_ = q, shownCross_ = kind;
  filling_ = false;
  Enable();
}

// The grid step stays open for the arrows as well as the grid, and the deformation scale for the
// grid as well as the deformed shape. Disabling stops input only: Collect reads the disabled edits
// too.
void StressViewDialog::Enable() {
  const bool map = layers[0]->isChecked(), deformed = layers[1]->isChecked(), grid = layers[2]->isChecked(),
             arrows = layers[3]->isChecked(), tensors = layers[4]->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{quantities, minimum, maximum, colours}) w->setEnabled(map);
  vectorScale->setEnabled(arrows);
  gridStep->setEnabled(grid || arrows);
  deformationScale->setEnabled(deformed || grid);
  crosses->setEnabled(tensors);
  crossScale->setEnabled(tensors);
}

bool StressViewDialog::Collect(values::PictureSettings& out) {
  // Starting from the working copy carries over the settings that have no control here, such as
  // the ranges of the other quantities. On a refusal out may be half filled, so callers use it
  // only after true.
  out = working_;
  error->clear();
  out.displayFlags = LayerFlags(layers);
  if (!CheckColourCount(colours, error, out.colourCount)) return false;
  float lo = 0, hi = 0, vectors = 0, grid = 0, deformation = 0, cross = 0;
  if (!CheckNumber(minimum, error, lo, false) || !CheckNumber(maximum, error, hi, false) ||
      !CheckNumber(vectorScale, error, vectors, false) || !CheckNumber(gridStep, error, grid, true) ||
      !CheckNumber(deformationScale, error, deformation, false) || !CheckNumber(crossScale, error, cross, false))
    return false;
  // The list may already be on a new row while the edits still hold the old one: going from row 2
  // to row 5, the typed range belongs to quantity 2, which shownQuantity_ still names.
  if (shownQuantity_ >= 0 && static_cast<std::size_t>(shownQuantity_) < out.range.size())
    out.range[static_cast<std::size_t>(shownQuantity_)] = {lo, hi};
  out.colourQuantity = std::max(0, quantities->currentRow());
  if (out.vectorScale.empty()) out.vectorScale.push_back(vectors);
  else out.vectorScale.front() = vectors;
  out.gridStep = grid;
  out.deformationScale = deformation;
  if (shownCross_ >= 0 && shownCross_ < 2) out.tensorScale[static_cast<std::size_t>(shownCross_)] = cross;
  out.tensorKind = std::max(0, crosses->currentRow());
  return true;
}

bool StressViewDialog::Apply() {
  values::PictureSettings s;
  if (!Collect(s)) return false;
  auto& range = s.range[static_cast<std::size_t>(s.colourQuantity)];
  // Limits typed the wrong way round are exchanged: 8 and 3 become 3 to 8, and the Show below puts
  // them in that order into the edits.
  if (range[0] > range[1]) std::swap(range[0], range[1]);
  working_ = s;
  if (apply_) apply_(s);
  Show();
  return true;
}

void StressViewDialog::FillDefault() {
  if (target_ == nullptr || !defaults_) return;
  // The defaults are asked for at the first use and kept for the life of the dialog, so later
  // clicks do not compute them again.
  if (!haveDefaults_) {
    defaultValues_ = defaults_();
    haveDefaults_ = true;
  }
  const std::size_t q = static_cast<std::size_t>(std::max(0, quantities->currentRow()));
  const std::size_t kind = static_cast<std::size_t>(std::clamp(crosses->currentRow(), 0, 1));
  double value = 0;
  if (target_ == vectorScale) value = defaultValues_.vectorScale.empty() ? 1.0f : defaultValues_.vectorScale.front();
  else if (target_ == gridStep) value = defaultValues_.gridStep;
  else if (target_ == deformationScale) value = defaultValues_.deformationScale;
  else if (target_ == crossScale) value = defaultValues_.tensorScale[kind];
  else if (target_ == maximum && q < defaultValues_.range.size()) value = defaultValues_.range[q][1];
  else if (target_ == minimum && q < defaultValues_.range.size()) value = defaultValues_.range[q][0];
  else return;
  // Changes the edit alone; the settings follow when Collect next reads it.
  FillEdit(target_, error, value);
}

bool StressViewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const bool fillable = edit == vectorScale || edit == gridStep || edit == deformationScale || edit == crossScale ||
                          edit == maximum || edit == minimum;
    // The colours edit is watched but has no default, so entering it disables the button and drops
    // the target. The button itself is not watched: clicking it leaves target_ on the edit used
    // before.
    defaults->setEnabled(fillable);
    target_ = fillable ? edit : nullptr;
  }
  return QDialog::eventFilter(watched, event);
}

// Cancel and Escape both come through here. With Accepted the settings were already handed over by
// Apply, so nothing is sent again.
void StressViewDialog::done(int result) {
  // Cancel: the settings of the opening, whatever was applied since.
  if (result != Accepted && apply_) apply_(opening_);
  QDialog::done(result);
}

}  // namespace kv::post::gui
