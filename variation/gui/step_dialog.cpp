/*
 * Builds one action from the dialog's fields, a geometric change or a property change on the
 * selected labels, and hands it on according to mode. Mode 0 adds it through the view's AddStep,
 * mode 2 through InsertStep, and mode 1 edits an existing action and only accepts the dialog. Open
 * loads the widgets once, on the first show, so mode and action must be set before that. The
 * change handlers keep the action's kind and operation in line with the boxes, and ReadAction
 * checks the fields and completes the action before it is used.
 */
#include "variation/gui/step_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "variation/gui/dialog_parts.h"
#include "variation/gui/study_view.h"
#include "variation/gui/help_window.h"
#include "variation/model/generated_problem.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

// One flag for all instances: the constructor hands it to DeferRefresh, and LabelsChanged clears
// it.
bool StepDialog::refreshPosted_ = false;

namespace {
constexpr const char* kPlacementKey = "StepDlg";

}  // namespace

StepDialog::StepDialog(SerialView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Record Steps");
  SetHelpTopic(this, 187);
  setSizeGripEnabled(true);
  setMinimumSize(300, 300);
  QLabel* labelsCaption = nullptr;
  labelTree = NewLabelTree(this, labelsCaption);
  stepType = new QComboBox(this);
  auto* typeCaption = new QLabel("&Step type:", this);
  typeCaption->setBuddy(stepType);
  methodGroup = NewMethodGroup(this, displacement, rotation, scaling);
  parametersGroup = new QGroupBox(Res(520), this);
  NewParameterRows(parametersGroup, firstCaption, secondCaption, first, second, firstUnit, secondUnit, thirdCaption, third, thirdUnit);
  propertyTree = NewPropertyTree(this, propertyCaption);
  propertyGroup = new QGroupBox("Set Propert&y", this);
  method = new QComboBox(propertyGroup);
  auto* methodCaption = new QLabel("&Method:", propertyGroup);
  methodCaption->setBuddy(method);
  valueCaption = new QLabel(Res(390), propertyGroup);
  value = new QLineEdit(propertyGroup);
  value->setMaxLength(100);
  valueCaption->setBuddy(value);
  nowCaption = new QLabel("&Now:", propertyGroup);
  now = new QLineEdit(propertyGroup);
  now->setReadOnly(true);
  nowCaption->setBuddy(now);
  auto* property = new QGridLayout(propertyGroup);
  property->addWidget(methodCaption, 0, 0);
  property->addWidget(method, 0, 1);
  property->addWidget(valueCaption, 1, 0);
  property->addWidget(value, 1, 1);
  property->addWidget(nowCaption, 2, 0);
  property->addWidget(now, 2, 1);
  addStep = new QPushButton("&Add Step", this);
  addStep->setDefault(true);
  addSubstep = new QPushButton("Add as a S&ubstep", this);
  repeatLast = new QPushButton("&Repeat Last Step", this);
  repeatWhile = new QPushButton("Repeat &While Possible", this);
  closeButton = new QPushButton("Close", this);
  // Buttons in a QDialog are auto-default, so without this Enter would press whichever of these
  // has the focus instead of Add Step.
  for (QPushButton* b : {addSubstep, repeatLast, repeatWhile, closeButton}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {addStep, addSubstep, repeatLast, repeatWhile, closeButton}) buttons->addWidget(b);
  LayOutHalves(this, labelsCaption, labelTree, typeCaption, stepType, {methodGroup, parametersGroup}, propertyCaption, propertyTree,
               propertyGroup, buttons, true);
  resize(780, 480);

  panel_.Attach(labelTree, propertyTree);

  QObject::connect(stepType, qOverload<int>(&QComboBox::activated), this, [this] { StepTypeChanged(); });
  for (QRadioButton* r : {displacement, rotation, scaling})
    QObject::connect(r, &QRadioButton::clicked, this, [this] { GeometricMethodChanged(); });
  QObject::connect(method, qOverload<int>(&QComboBox::activated), this, [this] { MethodChanged(); });
  panel_.DeferRefresh(this, opened_, refreshPosted_, [this] { LabelsChanged(); });
  // Selection signals that come while the panel fills the tree are not the user's choice and are
  // skipped.
  QObject::connect(propertyTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!panel_.Filling()) ShowCurrentValue();
  });
  QObject::connect(addStep, &QPushButton::clicked, this, [this] { Add(true); });
  QObject::connect(addSubstep, &QPushButton::clicked, this, [this] { Add(false); });
  QObject::connect(repeatLast, &QPushButton::clicked, this, [this] { Repeat(); });
  QObject::connect(repeatWhile, &QPushButton::clicked, this, [this] { RepeatWhile(); });
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(labelTree, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (mode == 1) Repeat();
    else Add(false);
  });
}

StepDialog::~StepDialog() = default;

void StepDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Open();
}

int StepDialog::CheckedMethod() const { return CheckedGeometricKind(rotation, scaling); }

void StepDialog::Open() {
  if (opened_) return;
  RestoreWindowPlacement(this, kPlacementKey, 4, 24);
  CSADoc& document = view_.Serial();
  try {
    problem_.Open(true, problem_.step == 0);
    panel_.Labels().SetProblem(&problem_);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  // The order of the items matters: the index in stepType is used as the action's kind and the
  // index in method as its operation.
  for (int id : {378, 379}) stepType->addItem(Res(id));
  for (int id : {380, 381, 382}) method->addItem(Res(id));
  // New actions start from the type and method last stored in the document, while mode 1 keeps
  // those of the action being edited. Values outside the known ones fall back to a geometric
  // change and to kSetTo.
  if (mode != 1) action.kind = document.stepType;
  if (action.kind != kGeometric && action.kind != kPropertyChange) action.kind = kGeometric;
  stepType->setCurrentIndex(action.kind);
  if (mode != 1) action.operation = document.propertyChangeMethod;
  if (action.operation < 0 || action.operation > 2) action.operation = kSetTo;
  method->setCurrentIndex(action.operation);
  displacement->setChecked(true);
  if (mode == 1) {
    (action.geometricKind == kRotate ? rotation : action.geometricKind == kScale ? scaling : displacement)->setChecked(true);
  }
  // Setting an index or a check mark from code emits neither activated nor clicked, so the
  // handlers are called directly to bring captions and visibility in line.
  StepTypeChanged();
  MethodChanged();
  GeometricMethodChanged();
  if (mode == 0) {
    SetRepeatButtons();
  } else if (mode == 2) {
    addStep->setText(Res(283));
    addSubstep->setText(Res(284));
    setWindowTitle(Res(285));
  } else {
    panel_.SelectLabels(action.labels);
    first->setText(Q(FormatNumber(action.x, 5)));
    second->setText(Q(FormatNumber(action.y, 5)));
    third->setText(Q(FormatNumber(action.angleOrFactor, 5)));
    addStep->hide();
    addSubstep->hide();
    repeatWhile->hide();
    repeatLast->setText("&OK");
    // Repeat Last Step serves as OK in mode 1, so it also takes over Enter from the hidden Add
    // Step.
    repeatLast->setDefault(true);
    closeButton->setText(Res(286));
    setWindowTitle(Res(287));
  }
  opened_ = true;
  if (mode == 1) {
    // LabelsChanged refills the property tree for a property change, so the action's property can
    // be selected only afterwards.
    LabelsChanged();
    if (action.kind == kPropertyChange) {
      SelectTreeItemByData(propertyTree, action.propertyId);
      value->setText(Q(FormatNumber(action.value, 5)));
    }
  }
}

void StepDialog::StepTypeChanged() {
  action.kind = stepType->currentIndex() == 1 ? kPropertyChange : kGeometric;
  const bool move = action.kind == kGeometric;
  for (QWidget* w : std::initializer_list<QWidget*>{methodGroup, parametersGroup}) w->setVisible(move);
  for (QWidget* w : std::initializer_list<QWidget*>{propertyTree, propertyCaption, propertyGroup}) w->setVisible(!move);
  nowCaption->setVisible(!move && mode == 0);
  now->setVisible(!move && mode == 0);
  panel_.Refill(problem_, move);
  labelTree->scrollToTop();
  if (!move) {
    FillPropertyTree();
    ShowCurrentValue();
  } else {
    GeometricMethodChanged();
  }
  // Kept in the document so that the next dialog in a mode other than 1 starts with this type.
  view_.Serial().stepType = action.kind;
}

// A move needs two numbers, rotation and scaling a third. The visibility of the third field is
// more than looks: ReadAction parses it only when it is visible and otherwise leaves z at 0.
void StepDialog::GeometricMethodChanged() {
  const int kind = CheckedMethod();
  const bool angled = kind != kMove;
  for (QWidget* w : std::initializer_list<QWidget*>{third, thirdCaption, thirdUnit}) w->setVisible(angled && action.kind == kGeometric);
  parametersGroup->setTitle(Res(kind == kMove ? 520 : kind == kRotate ? 521 : 522));
  firstCaption->setText(kind == kMove ? "dx=" : "x0=");
  secondCaption->setText(kind == kMove ? "dy=" : "y0=");
  thirdCaption->setText(kind == kRotate ? Res(288) : Res(290));
  thirdUnit->setText(kind == kRotate ? Res(289) : QString());
  ShowLengthUnit(problem_, {firstUnit, secondUnit});
}

void StepDialog::MethodChanged() {
  action.operation = method->currentIndex();
  // Operation 0, 1 or 2 picks text 390, 391 or 392; the clamp turns the index -1 of an empty
  // choice into 390.
  valueCaption->setText(Res(390 + std::clamp(action.operation, 0, 2)));
}

void StepDialog::HighlightLabels() { panel_.Highlight(problem_); }

void StepDialog::LabelsChanged() {
  // Cleared before the work, so that an error below cannot leave it set.
  refreshPosted_ = false;
  try {
    HighlightLabels();
    if (action.kind == kPropertyChange) {
      FillPropertyTree();
      ShowCurrentValue();
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

void StepDialog::FillPropertyTree() { panel_.FillProperties(problem_); }

void StepDialog::ShowCurrentValue() {
  if (mode != 0) return;
  panel_.ShowCurrentValue(problem_, action.propertyId, now, [this](bool enabled) {
    value->setEnabled(enabled);
    method->setEnabled(enabled);
  });
}

// Returns false as soon as a check fails. The typed coordinates go to locals first, so a bad
// number there leaves the action alone, but labels, kind and property may already be replaced when
// a later check refuses the input. Callers must therefore use the action only after true.
bool StepDialog::ReadAction() {
  double x = 0, y = 0, z = 0;
  if (stepType->currentIndex() == 0) {
    if (!TypedNumber(first, x) || !TypedNumber(second, y) || (third->isVisible() && !TypedNumber(third, z))) return false;
  }
  if (!panel_.TakeLabels(action.labels)) return false;
  action.kind = stepType->currentIndex() == 1 ? kPropertyChange : kGeometric;
  if (action.kind == kPropertyChange) {
    const std::int64_t data = ItemData(propertyTree->currentItem());
    if (data == 0) {
      ShowMessageRes(155);
      return false;
    }
    action.propertyId = static_cast<std::int32_t>(data);
    action.operation = method->currentIndex();
    view_.Serial().propertyChangeMethod = action.operation;
    double number = 0;
    switch (ParseDouble(number, S(value->text()))) {
    case ParseResult::empty: ShowMessageRes(156); return false;
    case ParseResult::notANumber: ShowMessageRes(157); return false;
    case ParseResult::number: break;
    }
    // Increasing by 0 would change nothing, whereas setting to 0 is a real change and passes.
    if (action.operation == kIncreaseBy && number == 0) {
      ShowMessageRes(158);
      return false;
    }
    action.value = number;
  } else {
    action.geometricKind = CheckedMethod();
    action.x = x, action.y = y, action.angleOrFactor = z;
    if (action.geometricKind == kMove && x == 0 && y == 0) {
      ShowMessageRes(159);
      return false;
    }
    if (action.geometricKind != kMove && z == 0) {
      ShowMessageRes(160);
      return false;
    }
  }
  action.GetDescription();
  return true;
}

void StepDialog::SetRepeatButtons() {
  if (mode != 0) return;
  const bool any = view_.currentStep > 0;
  addSubstep->setEnabled(any);
  repeatLast->setEnabled(any);
  bool moves = false;
  // currentStep counts from 1, so for step 3 the actions of steps[2] are examined. One geometric
  // action among them is enough to enable Repeat While Possible.
  if (any && static_cast<std::size_t>(view_.currentStep) <= view_.Serial().steps.steps.size())
    for (const CLAction& a : view_.Serial().steps.steps[static_cast<std::size_t>(view_.currentStep - 1)].actions)
      moves = moves || a.kind == kGeometric;
  repeatWhile->setEnabled(any && moves);
}

// A false newStep adds the action as a substep. When AddStep returns false the labels are
// highlighted again; the repeat buttons are refreshed either way, since they depend on the view's
// currentStep.
void StepDialog::Add(bool newStep) {
  if (mode == 1) return;
  try {
    if (!ReadAction()) return;
    if (mode == 0) {
      if (!view_.AddStep(action, newStep, this)) HighlightLabels();
      SetRepeatButtons();
    } else {
      view_.InsertStep(action, newStep);
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

// In mode 1 this is OK: the fields are read into the action and the dialog accepts, while a
// refused field keeps it open. The other modes read nothing from the fields and let the view
// repeat.
void StepDialog::Repeat() {
  try {
    if (mode == 1) {
      if (ReadAction()) accept();
      return;
    }
    if (mode == 0) {
      if (!view_.RepeatStep(false, this)) HighlightLabels();
    } else {
      view_.RepeatStep(true, this);
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

void StepDialog::RepeatWhile() {
  try {
    view_.RepeatWhilePossible(mode == 2, this);
    if (mode == 0) HighlightLabels();
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

// Both accept and reject end here. Within this class only Repeat in mode 1 accepts, so the
// placement is stored on Close, Cancel and Esc.
void StepDialog::done(int result) {
  if (result != QDialog::Accepted) SaveWindowPlacement(this, kPlacementKey);
  QDialog::done(result);
}

}  // namespace tvl::gui
