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
#include <QTimer>
#include <QVBoxLayout>

#include "variation/gui/study_view.h"
#include "variation/model/generated_problem.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

bool StepDialog::refreshPosted_ = false;

namespace {
constexpr const char* kPlacementKey = "StepDlg";

/// A number typed into an edit; false after the standard message (the text stays).
bool NumberOf(QLineEdit* edit, double& out) {
  if (ParseDouble(out, S(edit->text())) == ParseResult::notANumber || edit->text().trimmed().isEmpty()) {
    ShowMessage("Please enter a number.");
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  return true;
}
}  // namespace

StepDialog::StepDialog(SerialView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Record Steps");
  setSizeGripEnabled(true);
  setMinimumSize(300, 300);
  labelTree = new QTreeWidget(this);
  labelTree->setObjectName("labels");
  labelTree->setHeaderHidden(true);
  labelTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* labelsCaption = new QLabel("&Labels:", this);
  labelsCaption->setBuddy(labelTree);
  stepType = new QComboBox(this);
  auto* typeCaption = new QLabel("&Step type:", this);
  typeCaption->setBuddy(stepType);
  methodGroup = new QGroupBox("Method", this);
  displacement = new QRadioButton("&Displacement", methodGroup);
  rotation = new QRadioButton("R&otation", methodGroup);
  scaling = new QRadioButton("S&caling", methodGroup);
  auto* methods = new QHBoxLayout(methodGroup);
  for (QRadioButton* r : {displacement, rotation, scaling}) methods->addWidget(r);
  parametersGroup = new QGroupBox(Res(520), this);
  firstCaption = new QLabel("dx =", parametersGroup);
  secondCaption = new QLabel("dy =", parametersGroup);
  first = new QLineEdit("0", parametersGroup);
  second = new QLineEdit("0", parametersGroup);
  firstUnit = new QLabel(parametersGroup);
  secondUnit = new QLabel(parametersGroup);
  thirdCaption = new QLabel(Res(288), parametersGroup);
  third = new QLineEdit("0", parametersGroup);
  thirdUnit = new QLabel(Res(289), parametersGroup);
  thirdCaption->setBuddy(third);
  auto* parameters = new QGridLayout(parametersGroup);
  parameters->addWidget(firstCaption, 0, 0);
  parameters->addWidget(first, 0, 1);
  parameters->addWidget(firstUnit, 0, 2);
  parameters->addWidget(secondCaption, 1, 0);
  parameters->addWidget(second, 1, 1);
  parameters->addWidget(secondUnit, 1, 2);
  parameters->addWidget(thirdCaption, 2, 0);
  parameters->addWidget(third, 2, 1);
  parameters->addWidget(thirdUnit, 2, 2);
  propertyCaption = new QLabel("Label &Properties:", this);
  propertyTree = new QTreeWidget(this);
  propertyTree->setObjectName("properties");
  propertyTree->setHeaderHidden(true);
  propertyCaption->setBuddy(propertyTree);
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
  for (QPushButton* b : {addSubstep, repeatLast, repeatWhile, closeButton}) b->setAutoDefault(false);

  auto* right = new QVBoxLayout;
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeCaption);
  typeRow->addWidget(stepType, 1);
  right->addLayout(typeRow);
  right->addWidget(methodGroup);
  right->addWidget(parametersGroup);
  right->addWidget(propertyCaption);
  right->addWidget(propertyTree, 1);
  right->addWidget(propertyGroup);
  right->addStretch(0);
  auto* left = new QVBoxLayout;
  left->addWidget(labelsCaption);
  left->addWidget(labelTree, 1);
  auto* halves = new QHBoxLayout;
  halves->addLayout(left, 1);
  halves->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {addStep, addSubstep, repeatLast, repeatWhile, closeButton}) buttons->addWidget(b);
  auto* all = new QVBoxLayout(this);
  all->addLayout(halves, 1);
  all->addLayout(buttons);
  resize(780, 480);

  labelSink_ = std::make_unique<TreeWidgetSink>(labelTree);
  propertySink_ = std::make_unique<TreeWidgetSink>(propertyTree);
  labels_ = std::make_unique<CLabelTree>(*labelSink_);

  QObject::connect(stepType, qOverload<int>(&QComboBox::activated), this, [this] { StepTypeChanged(); });
  for (QRadioButton* r : {displacement, rotation, scaling})
    QObject::connect(r, &QRadioButton::clicked, this, [this] { GeometricMethodChanged(); });
  QObject::connect(method, qOverload<int>(&QComboBox::activated), this, [this] { MethodChanged(); });
  QObject::connect(labelTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!opened_ || refreshPosted_) return;
    // One refresh for a burst of selection changes, after the pending ones are delivered.
    refreshPosted_ = true;
    QTimer::singleShot(0, this, [this] { LabelsChanged(); });
  });
  QObject::connect(propertyTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!fillingProperties_) ShowCurrentValue();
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

int StepDialog::CheckedMethod() const { return rotation->isChecked() ? kRotate : scaling->isChecked() ? kScale : kMove; }

void StepDialog::Open() {
  if (opened_) return;
  RestoreWindowPlacement(this, kPlacementKey, 4, 24);
  CSADoc& document = view_.Serial();
  try {
    problem_.Open(true, problem_.step == 0);
    labels_->SetProblem(&problem_);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  for (int id : {378, 379}) stepType->addItem(Res(id));
  for (int id : {380, 381, 382}) method->addItem(Res(id));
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
    for (const CLLabel& label : action.labels)
      if (QTreeWidgetItem* item = FindTreeItemByText(labelTree, Q(label.name))) item->setSelected(true);
    first->setText(Q(FormatNumber(action.x, 5)));
    second->setText(Q(FormatNumber(action.y, 5)));
    third->setText(Q(FormatNumber(action.angleOrFactor, 5)));
    addStep->hide();
    addSubstep->hide();
    repeatWhile->hide();
    repeatLast->setText("&OK");
    repeatLast->setDefault(true);
    closeButton->setText(Res(286));
    setWindowTitle(Res(287));
  }
  opened_ = true;
  if (mode == 1) {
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
  labelTree->clear();
  labels_ = std::make_unique<CLabelTree>(*labelSink_);
  labels_->SetProblem(&problem_);
  try {
    if (problem_.Problem()) {
      if (move) {
        labels_->AddLabels(-1, false);
      } else {
        labels_->AddProblemProperties();
        labels_->AddLabels(-1, true);
        labels_->AddCircuitElements(false);
      }
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
  labelTree->scrollToTop();
  if (!move) {
    FillPropertyTree();
    ShowCurrentValue();
  } else {
    GeometricMethodChanged();
  }
  view_.Serial().stepType = action.kind;
}

void StepDialog::GeometricMethodChanged() {
  const int kind = CheckedMethod();
  const bool angled = kind != kMove;
  for (QWidget* w : std::initializer_list<QWidget*>{third, thirdCaption, thirdUnit}) w->setVisible(angled && action.kind == kGeometric);
  parametersGroup->setTitle(Res(kind == kMove ? 520 : kind == kRotate ? 521 : 522));
  firstCaption->setText(kind == kMove ? "dx=" : "x0=");
  secondCaption->setText(kind == kMove ? "dy=" : "y0=");
  thirdCaption->setText(kind == kRotate ? Res(288) : Res(290));
  thirdUnit->setText(kind == kRotate ? Res(289) : QString());
  try {
    if (problem_.Problem()) {
      const QString unit = Q(ModelLengthUnitText(problem_));
      firstUnit->setText(unit);
      secondUnit->setText(unit);
    }
  } catch (const ComError&) {
    // The unit texts stay empty when the model cannot tell.
  }
}

void StepDialog::MethodChanged() {
  action.operation = method->currentIndex();
  valueCaption->setText(Res(390 + std::clamp(action.operation, 0, 2)));
}

void StepDialog::HighlightLabels() {
  std::vector<TreeSink::Item> selected;
  for (QTreeWidgetItem* item : labelTree->selectedItems()) selected.push_back(TreeWidgetSink::HandleOf(item));
  if (!problem_.Problem()) return;
  BusyStatus busy({});
  labels_->SelectLabelsInModel(selected);
}

void StepDialog::LabelsChanged() {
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

void StepDialog::FillPropertyTree() {
  const QList<QTreeWidgetItem*> selected = labelTree->selectedItems();
  if (selected.empty()) return ShowTreeMessage(propertyTree, LoadResString(800));
  if (selected.size() > 1) return ShowTreeMessage(propertyTree, LoadResString(801));
  const std::int64_t data = ItemData(selected.front());
  if (data == 0) return ShowTreeMessage(propertyTree, LoadResString(800));
  const std::int64_t remembered = ItemData(propertyTree->currentItem());
  fillingProperties_ = true;
  propertyTree->clear();
  std::string message;
  bool filled = false;
  try {
    filled = problem_.Problem() && FillPropertyTreeOfItem(problem_, *propertySink_, data, S(selected.front()->text(0)), source_, message);
  } catch (const ComError& e) {
    message = e.what();
  }
  if (!filled) {
    fillingProperties_ = false;
    return ShowTreeMessage(propertyTree, message);
  }
  propertyTree->expandAll();
  fillingProperties_ = false;
  if (remembered == 0 || !SelectTreeItemByData(propertyTree, remembered))
    if (propertyTree->topLevelItemCount() > 0) propertyTree->setCurrentItem(propertyTree->topLevelItem(0));
}

void StepDialog::ShowCurrentValue() {
  if (mode != 0) return;
  const auto disabled = [this](const std::string& text) {
    value->setEnabled(false);
    method->setEnabled(false);
    now->setText(Q(text));
  };
  QTreeWidgetItem* item = propertyTree->currentItem();
  const std::int64_t data = ItemData(item);
  if (!item || data == 0) return disabled({});
  action.propertyId = static_cast<std::int32_t>(data);
  if (!problem_.Problem()) return disabled({});
  const CurrentValue current = ReadCurrentValue(problem_, source_, action.propertyId);
  if (!current.plain) return disabled(current.text);
  value->setEnabled(true);
  method->setEnabled(true);
  now->setText(Q(current.text));
}

bool StepDialog::ReadAction() {
  double x = 0, y = 0, z = 0;
  if (stepType->currentIndex() == 0) {
    if (!NumberOf(first, x) || !NumberOf(second, y) || (third->isVisible() && !NumberOf(third, z))) return false;
  }
  action.labels.clear();
  for (QTreeWidgetItem* item : labelTree->selectedItems()) {
    const std::int64_t data = ItemData(item);
    if (data != 0) action.labels.push_back(LabelOfItem(data, S(item->text(0))));
  }
  if (action.labels.empty()) {
    ShowMessageRes(130);
    return false;
  }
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
  if (any && static_cast<std::size_t>(view_.currentStep) <= view_.Serial().steps.steps.size())
    for (const CLAction& a : view_.Serial().steps.steps[static_cast<std::size_t>(view_.currentStep - 1)].actions)
      moves = moves || a.kind == kGeometric;
  repeatWhile->setEnabled(any && moves);
}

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

void StepDialog::done(int result) {
  if (result != QDialog::Accepted) SaveWindowPlacement(this, kPlacementKey);
  QDialog::done(result);
}

}  // namespace tvl::gui
