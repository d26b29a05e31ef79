/*
 * Lets the user define one random variation of a tolerance study by filling a CLVariation from the
 * controls. Building the widgets and loading data are separate steps: mode and variation must be
 * set after construction and before the first show, which triggers the loading. Choices then
 * cascade from type to method to direction, each stage setting visibility, captions and the
 * explanation for what is below it. On confirmation the input is read and checked, and goes to the
 * view in add mode or stays in variation for the caller in edit mode.
 */
#include "variation/gui/tolerance_dialog.h"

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

// One flag for all dialogs of this class, not one per instance; LabelsChanged clears it.
bool ToleranceDialog::refreshPosted_ = false;

namespace {
constexpr const char* kPlacementKey = "ToleranceDlg";

}  // namespace

// Builds and connects the controls only. Nothing here reads mode or variation, because the caller
// sets them after construction; Open does that.
ToleranceDialog::ToleranceDialog(ToleranceView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Add Variations");
  SetHelpTopic(this, 186);
  setSizeGripEnabled(true);
  QLabel* labelsCaption = nullptr;
  labelTree = NewLabelTree(this, labelsCaption);
  type = new QComboBox(this);
  auto* typeCaption = new QLabel("&Type:", this);
  typeCaption->setBuddy(type);
  methodGroup = NewMethodGroup(this, displacement, rotation, scaling, "In random &direction", &randomDirection);
  parametersGroup = new QGroupBox(Res(539), this);
  NewParameterRows(parametersGroup, firstCaption, secondCaption, first, second, firstUnit, secondUnit, thirdCaption, third, thirdUnit);
  propertyTree = NewPropertyTree(this, propertyCaption);
  propertyGroup = new QGroupBox("Value Variation", this);
  maximum = new QLineEdit(propertyGroup);
  maximum->setMaxLength(100);
  nominal = new QLineEdit(propertyGroup);
  nominal->setReadOnly(true);
  percent = new QCheckBox("Specify variation in &percent", propertyGroup);
  auto* maximumCaption = new QLabel("&Variation:", propertyGroup);
  maximumCaption->setBuddy(maximum);
  auto* nominalCaption = new QLabel("&Nominal:", propertyGroup);
  nominalCaption->setBuddy(nominal);
  auto* property = new QGridLayout(propertyGroup);
  property->addWidget(maximumCaption, 0, 0);
  property->addWidget(maximum, 0, 1);
  property->addWidget(nominalCaption, 1, 0);
  property->addWidget(nominal, 1, 1);
  property->addWidget(percent, 2, 0, 1, 2);
  QLayout* buttons = NewDescriptionRow(this, description, addButton, closeButton);
  LayOutHalves(this, labelsCaption, labelTree, typeCaption, type, {methodGroup, parametersGroup}, propertyCaption, propertyTree,
               propertyGroup, buttons, false);
  resize(760, 520);

  panel_.Attach(labelTree, propertyTree);
  QObject::connect(type, qOverload<int>(&QComboBox::activated), this, [this] { TypeChanged(); });
  // Connected to clicked, which Qt emits for user actions but not for setChecked, so code that
  // checks a button itself has to call MethodChanged afterwards.
  for (QRadioButton* r : {displacement, rotation, scaling})
    QObject::connect(r, &QRadioButton::clicked, this, [this] { MethodChanged(); });
  QObject::connect(randomDirection, &QCheckBox::clicked, this, [this] { DirectionChanged(); });
  panel_.DeferRefresh(this, opened_, refreshPosted_, [this] { LabelsChanged(); });
  // Selection signals raised while the panel fills the tree are ignored; the methods that refill
  // it call ShowCurrentValue themselves once the filling is done.
  QObject::connect(propertyTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!panel_.Filling()) ShowCurrentValue();
  });
  QObject::connect(addButton, &QPushButton::clicked, this, [this] { Add(); });
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
}

ToleranceDialog::~ToleranceDialog() = default;

// Loads on the first show only; hiding and showing again keeps what the user has entered.
void ToleranceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Open();
}

int ToleranceDialog::CheckedMethod() const { return CheckedGeometricKind(rotation, scaling); }

void ToleranceDialog::Open() {
  if (opened_) return;
  RestoreWindowPlacement(this, kPlacementKey, 4, 24);
  // A failure to open the problem is reported, and the dialog still goes on to set up its
  // controls.
  try {
    problem_.Open(true, true);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  type->addItems({Res(534), Res(535)});
  // Add mode starts with the type last used in this study, which TypeChanged records; edit mode
  // keeps the kind of the given variation.
  if (mode == 0) variation.kind = view_.Tolerance().defaultVariationKind == 0 ? kGeometric : kPropertyChange;
  if (variation.kind != kGeometric && variation.kind != kPropertyChange) variation.kind = kGeometric;
  // The kind doubles as the index in the list. setCurrentIndex does not emit activated, so
  // TypeChanged is called by hand below.
  type->setCurrentIndex(variation.kind);
  (mode == 1 && variation.geometricKind == kRotate ? rotation
   : mode == 1 && variation.geometricKind == kScale ? scaling
                                                     : displacement)->setChecked(true);
  TypeChanged();
  opened_ = true;
  if (mode == 1) {
    // Order matters here: the labels decide which properties the tree holds, so LabelsChanged must
    // fill it before the variation's property can be selected in it.
    panel_.SelectLabels(variation.labels);
    LabelsChanged();
    first->setText(Q(FormatNumber(variation.first, 5)));
    second->setText(Q(FormatNumber(variation.second, 5)));
    third->setText(Q(FormatNumber(variation.third, 5)));
    if (variation.kind == kPropertyChange) SelectTreeItemByData(propertyTree, variation.propertyId);
    maximum->setText(Q(FormatNumber(variation.maximum, 5)));
    percent->setChecked(variation.percent);
    randomDirection->setChecked(variation.anyDirection);
    // TypeChanged ran before the stored values were put in; this second pass brings captions,
    // visibility and explanation in line with them.
    if (variation.kind == kGeometric) MethodChanged();
    addButton->setText("&OK");
    closeButton->setText(Res(286));
    setWindowTitle(Res(536));
  }
}

void ToleranceDialog::TypeChanged() {
  variation.kind = type->currentIndex() == 1 ? kPropertyChange : kGeometric;
  const bool geometric = variation.kind == kGeometric;
  for (QWidget* w : std::initializer_list<QWidget*>{methodGroup, parametersGroup}) w->setVisible(geometric);
  for (QWidget* w : std::initializer_list<QWidget*>{propertyCaption, propertyTree, propertyGroup}) w->setVisible(!geometric);
  panel_.Refill(problem_, geometric);
  percent->setChecked(variation.percent);
  randomDirection->setChecked(variation.anyDirection);
  if (!geometric) {
    description->setPlainText(Q(DescriptionText()));
    FillPropertyTree();
    ShowCurrentValue();
  } else {
    MethodChanged();
  }
  // Remembered in the study so that the next dialog in add mode opens with the same type.
  view_.Tolerance().defaultVariationKind = variation.kind;
}

// The third parameter is the angle or factor, shown for rotation and scaling only. The first two
// are the shift dx, dy for a displacement and the point x0, y0 otherwise.
void ToleranceDialog::MethodChanged() {
  const int kind = CheckedMethod();
  const bool angled = kind != kMove;
  for (QWidget* w : std::initializer_list<QWidget*>{third, thirdCaption, thirdUnit}) w->setVisible(angled && variation.kind == kGeometric);
  parametersGroup->setTitle(Res(kind == kMove ? 539 : kind == kRotate ? 537 : 538));
  firstCaption->setText(kind == kMove ? "dx=" : "x0=");
  secondCaption->setText(kind == kMove ? "dy=" : "y0=");
  thirdCaption->setText(kind == kRotate ? Res(288) : Res(290));
  thirdUnit->setText(kind == kRotate ? Res(289) : QString());
  randomDirection->setEnabled(kind == kMove);
  if (kind == kMove) {
    // For a displacement the direction box decides the rest: when checked, the first caption set
    // above becomes "dr=" and the second field disappears.
    DirectionChanged();
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{second, secondCaption, secondUnit}) w->setVisible(variation.kind == kGeometric);
    description->setPlainText(Q(DescriptionText()));
  }
  ShowLengthUnit(problem_, {firstUnit, secondUnit});
}

void ToleranceDialog::DirectionChanged() {
  const bool any = randomDirection->isChecked();
  firstCaption->setText(any ? "dr=" : "dx=");
  for (QWidget* w : std::initializer_list<QWidget*>{second, secondCaption, secondUnit}) w->setVisible(!any && variation.kind == kGeometric);
  description->setPlainText(Q(DescriptionText()));
}

// Reads the controls, not variation, so the text is right even before the input has been read and
// stored.
std::string ToleranceDialog::DescriptionText() const {
  if (type->currentIndex() == 1) return LoadResString(548);
  switch (CheckedMethod()) {
  case kRotate: return LoadResString(551);
  case kScale: return LoadResString(552);
  default: return LoadResString(randomDirection->isChecked() ? 549 : 550);
  }
}

void ToleranceDialog::LabelsChanged() {
  // Cleared before the work starts, so that an error thrown by the refresh cannot leave it set.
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

void ToleranceDialog::FillPropertyTree() { panel_.FillProperties(problem_); }

void ToleranceDialog::ShowCurrentValue() {
  panel_.ShowCurrentValue(problem_, variation.propertyId, nominal, [this](bool enabled) {
    maximum->setEnabled(enabled);
    percent->setEnabled(enabled);
  });
}

// Returns true only when variation is complete and valid; each refusal shows its message and
// returns false, and the dialog stays open.
bool ToleranceDialog::ReadVariation() {
  double x = 0, y = 0, z = 0;
  if (type->currentIndex() == 0) {
    // Hidden fields are skipped and count as 0. With a random direction and dr = 5, x is 5 and y
    // is 0, whatever text the hidden second field still holds.
    if (!TypedNumber(first, x) || (second->isVisible() && !TypedNumber(second, y)) || (third->isVisible() && !TypedNumber(third, z))) return false;
  }
  if (!panel_.TakeLabels(variation.labels)) return false;
  variation.kind = type->currentIndex() == 1 ? kPropertyChange : kGeometric;
  if (variation.kind == kPropertyChange) {
    // Zero stands for no property chosen.
    const std::int64_t data = ItemData(propertyTree->currentItem());
    if (data == 0) {
      ShowMessageRes(155);
      return false;
    }
    variation.propertyId = static_cast<std::int32_t>(data);
    double m = 0;
    switch (ParseDouble(m, S(maximum->text().left(100)))) {
    case ParseResult::empty: ShowMessageRes(818); return false;
    case ParseResult::notANumber: ShowMessageRes(157); return false;
    case ParseResult::number: break;
    }
    // The maximum is a size and must be above zero: 10 passes, 0 and -5 are refused.
    if (m <= 0) {
      ShowMessageRes(819);
      return false;
    }
    variation.maximum = m;
    variation.percent = percent->isChecked();
    variation.relative = true;
  } else {
    variation.geometricKind = CheckedMethod();
    variation.first = x, variation.second = y, variation.third = z;
    // The box is disabled for rotation and scaling but may still be checked, so its state counts
    // for a displacement only.
    variation.anyDirection = randomDirection->isChecked() && variation.geometricKind == kMove;
    // Angle, factor and random distance must be positive. A fixed displacement may have negative
    // components and is refused only when both are zero: dx = 0, dy = -3 passes.
    if (variation.geometricKind == kRotate && z <= 0) return ShowMessageRes(822), false;
    if (variation.geometricKind == kScale && z <= 0) return ShowMessageRes(823), false;
    if (variation.geometricKind == kMove && variation.anyDirection && x <= 0) return ShowMessageRes(820), false;
    if (variation.geometricKind == kMove && !variation.anyDirection && x == 0 && y == 0) return ShowMessageRes(821), false;
  }
  // Comes last because the description is to reflect the values just stored.
  variation.UpdateDescription(kToleranceStudy);
  return true;
}

// Edit mode closes with Accepted and leaves the result in variation; add mode passes it to the
// view and stays open for another one.
void ToleranceDialog::Add() {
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

// Accepted occurs in edit mode only, so every closing in add mode saves the window placement, as
// does cancelling an edit.
void ToleranceDialog::done(int result) {
  if (result != QDialog::Accepted) SaveWindowPlacement(this, kPlacementKey);
  QDialog::done(result);
}

}  // namespace tvl::gui
