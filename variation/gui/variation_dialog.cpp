/*
 * Describes one variation for an optimisation: a displacement, rotation or scaling of the selected
 * labels, or a property value that runs between two limits. Open sets the dialog up on the first
 * show and, in edit mode, puts the stored variation back. The handlers then build on each other,
 * from type to method to direction, each refining the captions and rows the one before has set.
 * Add lets ReadVariation check the input and fill the shared variation member, then hands it to
 * the view or accepts the dialog. For a move along a segment the two offsets change places between
 * edits and fields, in both directions of transfer.
 */
#include "variation/gui/variation_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include "variation/gui/dialog_parts.h"
#include "variation/gui/study_view.h"
#include "variation/gui/help_window.h"
#include "variation/model/generated_problem.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

// A static flag, shared by all dialogs of this class. It is handed to DeferRefresh, and
// LabelsChanged clears it.
bool VariationDialog::refreshPosted_ = false;

namespace {
// The spelling is part of the key: Open looks up by it what done has saved, so another text would
// not find placements saved earlier.
constexpr const char* kPlacementKey = "VariantionDlg";

}  // namespace

// Builds the controls for both types of variation in one window; TypeChanged later shows one set
// and hides the other.
VariationDialog::VariationDialog(OptimisationView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Add Variations");
  SetHelpTopic(this, 196);
  setSizeGripEnabled(true);
  QLabel* labelsCaption = nullptr;
  labelTree = NewLabelTree(this, labelsCaption);
  type = new QComboBox(this);
  auto* typeCaption = new QLabel("&Type:", this);
  typeCaption->setBuddy(type);
  methodGroup = NewMethodGroup(this, displacement, rotation, scaling, "In any &direction", &anyDirection);
  parametersGroup = new QGroupBox(Res(539), this);
  // The third edit is the upper limit, laid out after the lower one (sixth).
  QGridLayout* parameters = NewParameterRows(parametersGroup, firstCaption, secondCaption, first, second, firstUnit, secondUnit,
                                             thirdCaption, third, thirdUnit, false);
  sixth = new QLineEdit("0", parametersGroup);
  fourthCaption = new QLabel("dx2=", parametersGroup);
  fourth = new QLineEdit("0", parametersGroup);
  fourthUnit = new QLabel(parametersGroup);
  fifthCaption = new QLabel("dy2=", parametersGroup);
  fifth = new QLineEdit("0", parametersGroup);
  fifthUnit = new QLabel(parametersGroup);
  parameters->addWidget(fourthCaption, 3, 0);
  parameters->addWidget(fourth, 3, 1);
  parameters->addWidget(fourthUnit, 3, 2);
  parameters->addWidget(fifthCaption, 4, 0);
  parameters->addWidget(fifth, 4, 1);
  parameters->addWidget(fifthUnit, 4, 2);
  auto* limitsRow = new QHBoxLayout;
  limitsRow->addWidget(sixth);
  limitsRow->addWidget(new QLabel(" -", parametersGroup));
  limitsRow->addWidget(third);
  // Rotation and scaling read this row as a range: for 10 to 30, sixth holds 10 and third holds
  // 30. MethodChanged hides both edits for a move.
  parameters->addLayout(limitsRow, 2, 1);
  propertyTree = NewPropertyTree(this, propertyCaption);
  propertyGroup = new QGroupBox("Value Variation", this);
  minimum = new QLineEdit(propertyGroup);
  minimum->setMaxLength(100);
  maximum = new QLineEdit(propertyGroup);
  maximum->setMaxLength(100);
  relative = new QCheckBox("&Relative to nominal", propertyGroup);
  nominal = new QLineEdit(propertyGroup);
  nominal->setReadOnly(true);
  percent = new QCheckBox("In &percent of nominal", propertyGroup);
  auto* maximumCaption = new QLabel("&From/To:", propertyGroup);
  maximumCaption->setBuddy(minimum);
  auto* nominalCaption = new QLabel("&Nominal:", propertyGroup);
  nominalCaption->setBuddy(nominal);
  auto* property = new QGridLayout(propertyGroup);
  auto* fromTo = new QHBoxLayout;
  fromTo->addWidget(minimum);
  fromTo->addWidget(new QLabel(" --", propertyGroup));
  fromTo->addWidget(maximum);
  property->addWidget(maximumCaption, 0, 0);
  property->addLayout(fromTo, 0, 1);
  property->addWidget(nominalCaption, 1, 0);
  property->addWidget(nominal, 1, 1);
  property->addWidget(percent, 2, 0, 1, 2);
  property->addWidget(relative, 3, 0, 1, 2);
  QLayout* buttons = NewDescriptionRow(this, description, addButton, closeButton);
  LayOutHalves(this, labelsCaption, labelTree, typeCaption, type, {methodGroup, parametersGroup}, propertyCaption, propertyTree,
               propertyGroup, buttons, false);
  resize(760, 520);

  panel_.Attach(labelTree, propertyTree);
  // activated and clicked are emitted for user actions only, not by setCurrentIndex or setChecked,
  // so Open has to call the handlers itself.
  QObject::connect(type, qOverload<int>(&QComboBox::activated), this, [this] { TypeChanged(); });
  for (QRadioButton* r : {displacement, rotation, scaling})
    QObject::connect(r, &QRadioButton::clicked, this, [this] { MethodChanged(); });
  QObject::connect(anyDirection, &QCheckBox::clicked, this, [this] { DirectionChanged(); });
  panel_.DeferRefresh(this, opened_, refreshPosted_, [this] { LabelsChanged(); });
  // Selection changes caused by the panel refilling the tree are not a choice by the user and are
  // skipped.
  QObject::connect(propertyTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!panel_.Filling()) ShowCurrentValue();
  });
  QObject::connect(addButton, &QPushButton::clicked, this, [this] { Add(); });
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
}

VariationDialog::~VariationDialog() = default;

void VariationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Open();
}

// Displacement is the case that remains when neither of these two buttons is checked.
int VariationDialog::CheckedMethod() const { return CheckedGeometricKind(rotation, scaling); }

// mode and variation must be set before this runs. A problem that fails to open is reported, and
// the controls are set up all the same.
void VariationDialog::Open() {
  if (opened_) return;
  RestoreWindowPlacement(this, kPlacementKey, 4, 24);
  try {
    problem_.Open(true, true);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  type->addItems({Res(585), Res(586)});
  // A new variation starts with the type remembered from last time, an edited one with its own; an
  // unknown kind becomes geometric.
  if (mode == 0) variation.kind = view_.Optimisation().defaultVariationKind == 0 ? kGeometric : kPropertyChange;
  if (variation.kind != kGeometric && variation.kind != kPropertyChange) variation.kind = kGeometric;
  // The kind doubles as the position in the list, and TypeChanged reads position 1 back as
  // kPropertyChange.
  type->setCurrentIndex(variation.kind);
  (mode == 1 && variation.geometricKind == kRotate ? rotation
   : mode == 1 && variation.geometricKind == kScale ? scaling
                                                     : displacement)->setChecked(true);
  TypeChanged();
  opened_ = true;
  if (mode == 1) {
    panel_.SelectLabels(variation.labels);
    // Called directly so that the property tree is filled for these labels now; the stored
    // property can only be selected once its item exists.
    LabelsChanged();
    PutNumbers();
    if (variation.kind == kPropertyChange) SelectTreeItemByData(propertyTree, variation.propertyId);
    maximum->setText(Q(FormatNumber(variation.maximum, 5)));
    minimum->setText(Q(FormatNumber(variation.minimum, 5)));
    percent->setChecked(variation.percent);
    relative->setChecked(variation.relative);
    anyDirection->setChecked(variation.anyDirection);
    // Setting the check boxes by code emits no clicked, so captions and rows are brought up to
    // date here.
    if (variation.kind == kGeometric) MethodChanged();
    addButton->setText("&OK");
    closeButton->setText(Res(286));
    setWindowTitle(Res(536));
  }
}

// The inverse of the transfer in ReadVariation. A segment from (1, 2) to (5, 0) is stored with
// first 5, second 0, fourth 1 and fifth 2, and the edits show dx1 1, dy1 2, dx2 5 and dy2 0. The
// swap has to stay the same in both methods, or editing a variation without touching it would
// exchange its offsets.
void VariationDialog::PutNumbers() {
  const auto put = [](QLineEdit* e, double v) { e->setText(Q(FormatNumber(v, 5))); };
  const bool segment = variation.geometricKind == kMove && !variation.anyDirection;
  // Along a segment the first offset is kept in fourth and fifth.
  put(first, segment ? variation.fourth : variation.first);
  put(second, segment ? variation.fifth : variation.second);
  put(fourth, segment ? variation.first : variation.fourth);
  put(fifth, segment ? variation.second : variation.fifth);
  put(third, variation.third);
  put(sixth, variation.sixth);
}

// variation.kind has to be set first, because MethodChanged and DirectionChanged test it for the
// rows they show.
void VariationDialog::TypeChanged() {
  variation.kind = type->currentIndex() == 1 ? kPropertyChange : kGeometric;
  const bool geometric = variation.kind == kGeometric;
  for (QWidget* w : std::initializer_list<QWidget*>{methodGroup, parametersGroup}) w->setVisible(geometric);
  for (QWidget* w : std::initializer_list<QWidget*>{propertyCaption, propertyTree, propertyGroup}) w->setVisible(!geometric);
  panel_.Refill(problem_, geometric);
  percent->setChecked(variation.percent);
  relative->setChecked(variation.relative);
  anyDirection->setChecked(variation.anyDirection);
  if (!geometric) {
    description->setPlainText(Q(DescriptionText()));
    FillPropertyTree();
    ShowCurrentValue();
  } else {
    MethodChanged();
  }
  // Remembered as the start type of the next new variation. Open comes through here too, so
  // opening an existing variation for editing also sets it.
  view_.Optimisation().defaultVariationKind = variation.kind;
}

// Gives the same edits the meaning the method needs: offsets for a move, or a point x0, y0 and a
// range for rotation and scaling.
void VariationDialog::MethodChanged() {
  const int kind = CheckedMethod();
  const bool angled = kind != kMove;
  for (QWidget* w : std::initializer_list<QWidget*>{third, sixth, thirdCaption, thirdUnit}) w->setVisible(angled && variation.kind == kGeometric);
  for (QWidget* w : std::initializer_list<QWidget*>{fourth, fourthCaption, fourthUnit, fifth, fifthCaption, fifthUnit})
    w->setVisible(!angled && variation.kind == kGeometric);
  parametersGroup->setTitle(Res(kind == kMove ? 539 : kind == kRotate ? 537 : 538));
  firstCaption->setText(kind == kMove ? "dx1=" : "x0=");
  secondCaption->setText(kind == kMove ? "dy1=" : "y0=");
  thirdCaption->setText(kind == kRotate ? Res(288) : Res(290));
  thirdUnit->setText(kind == kRotate ? Res(289) : QString());
  anyDirection->setEnabled(kind == kMove);
  if (kind == kMove) {
    // Has to follow the general settings above, since it replaces the first caption and may hide
    // rows that were just shown.
    DirectionChanged();
  } else {
    // A move in any direction may have hidden the second row, so the other methods bring it back.
    for (QWidget* w : std::initializer_list<QWidget*>{second, secondCaption, secondUnit}) w->setVisible(variation.kind == kGeometric);
    description->setPlainText(Q(DescriptionText()));
  }
  ShowLengthUnit(problem_, {firstUnit, secondUnit, fourthUnit, fifthUnit});
}

// Reached only with displacement chosen, as the box is disabled for the other methods; the
// captions can therefore be those of a move. In any direction, the single number dr takes the
// place of the four offsets.
void VariationDialog::DirectionChanged() {
  const bool any = anyDirection->isChecked();
  firstCaption->setText(any ? "dr=" : "dx1=");
  for (QWidget* w : std::initializer_list<QWidget*>{second, secondCaption, secondUnit, fourth, fourthCaption, fourthUnit, fifth,
                                                    fifthCaption, fifthUnit})
    w->setVisible(!any && variation.kind == kGeometric);
  description->setPlainText(Q(DescriptionText()));
}

// The type is tested first, because a method button stays checked while a property variation is
// being set up.
std::string VariationDialog::DescriptionText() const {
  if (type->currentIndex() == 1) return LoadResString(575);
  switch (CheckedMethod()) {
  case kRotate: return LoadResString(578);
  case kScale: return LoadResString(579);
  default: return LoadResString(anyDirection->isChecked() ? 576 : 577);
  }
}

// The flag is cleared outside the try block, so an exception during the refresh cannot leave it
// set. Geometric variations need the highlight only; the properties depend on the labels and are
// listed again.
void VariationDialog::LabelsChanged() {
  refreshPosted_ = false;
  try {
    panel_.Highlight(problem_);
    if (variation.kind == kPropertyChange) {
      FillPropertyTree();
      ShowCurrentValue();
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

void VariationDialog::FillPropertyTree() { panel_.FillProperties(problem_); }

// The panel reports through the callback whether input is possible, and the limits and both check
// boxes are enabled or disabled together.
void VariationDialog::ShowCurrentValue() {
  panel_.ShowCurrentValue(problem_, variation.propertyId, nominal, [this](bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{minimum, maximum, percent, relative}) w->setEnabled(enabled);
  });
}

// Returns false at the first input that fails. In the geometric case the fields are written before
// the range checks, so after false variation may hold refused numbers; Add passes it on only after
// true.
bool VariationDialog::ReadVariation() {
  double n[6] = {};
  // Position i belongs to the edit numbered i + 1, so n[2] is the upper limit and n[5] the lower
  // one. All six are read whatever type and method are chosen, hidden edits included.
  QLineEdit* edits[6] = {first, second, third, fourth, fifth, sixth};
  for (int i = 0; i < 6; ++i)
    if (!TypedNumber(edits[i], n[i])) return false;
  if (!panel_.TakeLabels(variation.labels)) return false;
  variation.kind = type->currentIndex() == 1 ? kPropertyChange : kGeometric;
  if (variation.kind == kGeometric) {
    variation.geometricKind = CheckedMethod();
    // The box is only disabled, not unchecked, when another method is chosen, so its check counts
    // for a move alone.
    variation.anyDirection = anyDirection->isChecked() && variation.geometricKind == kMove;
    const bool segment = variation.geometricKind == kMove && !variation.anyDirection;
    // Along a segment the second offset (dx2, dy2) is first and second, the first fourth and fifth.
    variation.first = segment ? n[3] : n[0];
    variation.second = segment ? n[4] : n[1];
    variation.fourth = segment ? n[0] : n[3];
    variation.fifth = segment ? n[1] : n[4];
    variation.third = n[2];
    variation.sixth = n[5];
    // The comma operator shows the message, drops its result and returns false. The distance dr
    // has to be above zero.
    if (variation.anyDirection && n[0] <= 0) return ShowMessageRes(820), false;
    // One offset other than zero is enough: (0, 0) to (5, 0) passes, while four zeros would leave
    // nothing to vary.
    if (segment && n[0] == 0 && n[1] == 0 && n[3] == 0 && n[4] == 0) return ShowMessageRes(832), false;
    // Equal limits pass, and a rotation may have negative ones, such as -30 to 30.
    if (variation.geometricKind == kRotate && variation.third < variation.sixth) return ShowMessageRes(831), false;
    if (variation.geometricKind == kScale) {
      // Both scale limits must be above zero; this is checked before their order, so 0 to 2 gets
      // message 823.
      if (variation.third <= 0 || variation.sixth <= 0) return ShowMessageRes(823), false;
      if (variation.third < variation.sixth) return ShowMessageRes(831), false;
    }
  } else {
    const std::int64_t data = ItemData(propertyTree->currentItem());
    if (data == 0) return ShowMessageRes(155), false;
    variation.propertyId = static_cast<std::int32_t>(data);
    // Empty text and text that is not a number get different messages.
    const auto limit = [](QLineEdit* edit, double& out) {
      switch (ParseDouble(out, S(edit->text().left(100)))) {
      case ParseResult::empty: ShowMessageRes(818); return false;
      case ParseResult::notANumber: ShowMessageRes(157); return false;
      case ParseResult::number: return true;
      }
      return false;
    };
    // Both limits stay in local variables until they are known to be numbers in the right order,
    // so a refused range does not replace the stored one. 2 to 2 passes, 3 to 2 does not. A bad
    // minimum ends the test before the maximum is read, so one message appears at a time.
    double low = 0, high = 0;
    if (!limit(minimum, low) || !limit(maximum, high)) return false;
    if (high < low) return ShowMessageRes(831), false;
    variation.minimum = low;
    variation.maximum = high;
    variation.percent = percent->isChecked();
    variation.relative = relative->isChecked();
  }
  // Runs last, when the fields above have their final values.
  variation.UpdateDescription(kOptimisationStudy);
  return true;
}

// The try block covers both reading and handing over, so a ComError from either is shown and the
// dialog stays open with its input.
void VariationDialog::Add() {
  try {
    if (!ReadVariation()) return;
    if (mode == 1) {
      accept();
      return;
    }
    view_.AddVariation(variation);
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

// The placement has to be saved before the base class hides the window; accepting an edited
// variation leaves the saved one as it was.
void VariationDialog::done(int result) {
  if (result != QDialog::Accepted) SaveWindowPlacement(this, kPlacementKey);
  QDialog::done(result);
}

}  // namespace tvl::gui
