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
#include <QTimer>
#include <QVBoxLayout>

#include "variation/gui/study_view.h"
#include "variation/model/generated_problem.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

bool VariationDialog::refreshPosted_ = false;

namespace {
constexpr const char* kPlacementKey = "VariantionDlg";

bool NumberOf(QLineEdit* edit, double& out) {
  if (edit->text().trimmed().isEmpty() || ParseDouble(out, S(edit->text())) == ParseResult::notANumber) {
    ShowMessage("Please enter a number.");
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  return true;
}
}  // namespace

VariationDialog::VariationDialog(OptimisationView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Add Variations");
  setSizeGripEnabled(true);
  labelTree = new QTreeWidget(this);
  labelTree->setObjectName("labels");
  labelTree->setHeaderHidden(true);
  labelTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* labelsCaption = new QLabel("&Labels:", this);
  labelsCaption->setBuddy(labelTree);
  type = new QComboBox(this);
  auto* typeCaption = new QLabel("&Type:", this);
  typeCaption->setBuddy(type);
  methodGroup = new QGroupBox("Method", this);
  displacement = new QRadioButton("&Displacement", methodGroup);
  rotation = new QRadioButton("R&otation", methodGroup);
  scaling = new QRadioButton("S&caling", methodGroup);
  anyDirection = new QCheckBox("In any &direction", methodGroup);
  auto* methods = new QGridLayout(methodGroup);
  methods->addWidget(displacement, 0, 0);
  methods->addWidget(rotation, 0, 1);
  methods->addWidget(scaling, 0, 2);
  methods->addWidget(anyDirection, 1, 0, 1, 3);
  parametersGroup = new QGroupBox(Res(539), this);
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
  sixth = new QLineEdit("0", parametersGroup);
  fourthCaption = new QLabel("dx2=", parametersGroup);
  fourth = new QLineEdit("0", parametersGroup);
  fourthUnit = new QLabel(parametersGroup);
  fifthCaption = new QLabel("dy2=", parametersGroup);
  fifth = new QLineEdit("0", parametersGroup);
  fifthUnit = new QLabel(parametersGroup);
  auto* parameters = new QGridLayout(parametersGroup);
  parameters->addWidget(fourthCaption, 3, 0);
  parameters->addWidget(fourth, 3, 1);
  parameters->addWidget(fourthUnit, 3, 2);
  parameters->addWidget(fifthCaption, 4, 0);
  parameters->addWidget(fifth, 4, 1);
  parameters->addWidget(fifthUnit, 4, 2);
  parameters->addWidget(firstCaption, 0, 0);
  parameters->addWidget(first, 0, 1);
  parameters->addWidget(firstUnit, 0, 2);
  parameters->addWidget(secondCaption, 1, 0);
  parameters->addWidget(second, 1, 1);
  parameters->addWidget(secondUnit, 1, 2);
  parameters->addWidget(thirdCaption, 2, 0);
  auto* limitsRow = new QHBoxLayout;
  limitsRow->addWidget(sixth);
  limitsRow->addWidget(new QLabel(" -", parametersGroup));
  limitsRow->addWidget(third);
  parameters->addLayout(limitsRow, 2, 1);
  parameters->addWidget(thirdUnit, 2, 2);
  propertyCaption = new QLabel("Label &Properties:", this);
  propertyTree = new QTreeWidget(this);
  propertyTree->setObjectName("properties");
  propertyTree->setHeaderHidden(true);
  propertyCaption->setBuddy(propertyTree);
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
  description = new QTextEdit(this);
  description->setReadOnly(true);
  description->setMaximumHeight(60);
  addButton = new QPushButton("&Add", this);
  addButton->setDefault(true);
  closeButton = new QPushButton("Close", this);
  closeButton->setAutoDefault(false);

  auto* right = new QVBoxLayout;
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeCaption);
  typeRow->addWidget(type, 1);
  right->addLayout(typeRow);
  right->addWidget(methodGroup);
  right->addWidget(parametersGroup);
  right->addWidget(propertyCaption);
  right->addWidget(propertyTree, 1);
  right->addWidget(propertyGroup);
  auto* left = new QVBoxLayout;
  left->addWidget(labelsCaption);
  left->addWidget(labelTree, 1);
  auto* halves = new QHBoxLayout;
  halves->addLayout(left, 1);
  halves->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel("Description:", this));
  buttons->addWidget(description, 1);
  buttons->addWidget(addButton);
  buttons->addWidget(closeButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(halves, 1);
  all->addLayout(buttons);
  resize(760, 520);

  labelSink_ = std::make_unique<TreeWidgetSink>(labelTree);
  propertySink_ = std::make_unique<TreeWidgetSink>(propertyTree);
  labels_ = std::make_unique<CLabelTree>(*labelSink_);
  QObject::connect(type, qOverload<int>(&QComboBox::activated), this, [this] { TypeChanged(); });
  for (QRadioButton* r : {displacement, rotation, scaling})
    QObject::connect(r, &QRadioButton::clicked, this, [this] { MethodChanged(); });
  QObject::connect(anyDirection, &QCheckBox::clicked, this, [this] { DirectionChanged(); });
  QObject::connect(labelTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!opened_ || refreshPosted_) return;
    refreshPosted_ = true;
    QTimer::singleShot(0, this, [this] { LabelsChanged(); });
  });
  QObject::connect(propertyTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!fillingProperties_) ShowCurrentValue();
  });
  QObject::connect(addButton, &QPushButton::clicked, this, [this] { Add(); });
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
}

VariationDialog::~VariationDialog() = default;

void VariationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Open();
}

int VariationDialog::CheckedMethod() const { return rotation->isChecked() ? kRotate : scaling->isChecked() ? kScale : kMove; }

void VariationDialog::Open() {
  if (opened_) return;
  RestoreWindowPlacement(this, kPlacementKey, 4, 24);
  try {
    problem_.Open(true, true);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  type->addItems({Res(585), Res(586)});
  if (mode == 0) variation.kind = view_.Optimisation().defaultVariationKind == 0 ? kGeometric : kPropertyChange;
  if (variation.kind != kGeometric && variation.kind != kPropertyChange) variation.kind = kGeometric;
  type->setCurrentIndex(variation.kind);
  (mode == 1 && variation.geometricKind == kRotate ? rotation
   : mode == 1 && variation.geometricKind == kScale ? scaling
                                                     : displacement)->setChecked(true);
  TypeChanged();
  opened_ = true;
  if (mode == 1) {
    for (const CLLabel& label : variation.labels)
      if (QTreeWidgetItem* item = FindTreeItemByText(labelTree, Q(label.name))) item->setSelected(true);
    LabelsChanged();
    PutNumbers();
    if (variation.kind == kPropertyChange) SelectTreeItemByData(propertyTree, variation.propertyId);
    maximum->setText(Q(FormatNumber(variation.maximum, 5)));
    minimum->setText(Q(FormatNumber(variation.minimum, 5)));
    percent->setChecked(variation.percent);
    relative->setChecked(variation.relative);
    anyDirection->setChecked(variation.anyDirection);
    if (variation.kind == kGeometric) MethodChanged();
    addButton->setText("&OK");
    closeButton->setText(Res(286));
    setWindowTitle(Res(536));
  }
}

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

void VariationDialog::TypeChanged() {
  variation.kind = type->currentIndex() == 1 ? kPropertyChange : kGeometric;
  const bool geometric = variation.kind == kGeometric;
  for (QWidget* w : std::initializer_list<QWidget*>{methodGroup, parametersGroup}) w->setVisible(geometric);
  for (QWidget* w : std::initializer_list<QWidget*>{propertyCaption, propertyTree, propertyGroup}) w->setVisible(!geometric);
  labelTree->clear();
  labels_ = std::make_unique<CLabelTree>(*labelSink_);
  labels_->SetProblem(&problem_);
  try {
    if (problem_.Problem()) {
      if (geometric) {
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
  view_.Optimisation().defaultVariationKind = variation.kind;
}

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
    DirectionChanged();
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{second, secondCaption, secondUnit}) w->setVisible(variation.kind == kGeometric);
    description->setPlainText(Q(DescriptionText()));
  }
  try {
    if (problem_.Problem()) {
      const QString unit = Q(ModelLengthUnitText(problem_));
      for (QLabel* l : {firstUnit, secondUnit, fourthUnit, fifthUnit}) l->setText(unit);
    }
  } catch (const ComError&) {
    // The unit texts stay empty when the model cannot tell.
  }
}

void VariationDialog::DirectionChanged() {
  const bool any = anyDirection->isChecked();
  firstCaption->setText(any ? "dr=" : "dx1=");
  for (QWidget* w : std::initializer_list<QWidget*>{second, secondCaption, secondUnit, fourth, fourthCaption, fourthUnit, fifth,
                                                    fifthCaption, fifthUnit})
    w->setVisible(!any && variation.kind == kGeometric);
  description->setPlainText(Q(DescriptionText()));
}

std::string VariationDialog::DescriptionText() const {
  if (type->currentIndex() == 1) return LoadResString(575);
  switch (CheckedMethod()) {
  case kRotate: return LoadResString(578);
  case kScale: return LoadResString(579);
  default: return LoadResString(anyDirection->isChecked() ? 576 : 577);
  }
}

void VariationDialog::LabelsChanged() {
  refreshPosted_ = false;
  try {
    std::vector<TreeSink::Item> selected;
    for (QTreeWidgetItem* item : labelTree->selectedItems()) selected.push_back(TreeWidgetSink::HandleOf(item));
    if (problem_.Problem()) {
      BusyStatus busy({});
      labels_->SelectLabelsInModel(selected);
    }
    if (variation.kind == kPropertyChange) {
      FillPropertyTree();
      ShowCurrentValue();
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

void VariationDialog::FillPropertyTree() {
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
  fillingProperties_ = false;
  if (!filled) return ShowTreeMessage(propertyTree, message);
  propertyTree->expandAll();
  if (remembered == 0 || !SelectTreeItemByData(propertyTree, remembered))
    if (propertyTree->topLevelItemCount() > 0) propertyTree->setCurrentItem(propertyTree->topLevelItem(0));
}

void VariationDialog::ShowCurrentValue() {
  const auto disabled = [this](const std::string& text) {
    for (QWidget* w : std::initializer_list<QWidget*>{minimum, maximum, percent, relative}) w->setEnabled(false);
    nominal->setText(Q(text));
  };
  const std::int64_t data = ItemData(propertyTree->currentItem());
  if (!propertyTree->currentItem() || data == 0) return disabled({});
  variation.propertyId = static_cast<std::int32_t>(data);
  if (!problem_.Problem()) return disabled({});
  const CurrentValue current = ReadCurrentValue(problem_, source_, variation.propertyId);
  if (!current.plain) return disabled(current.text);
  for (QWidget* w : std::initializer_list<QWidget*>{minimum, maximum, percent, relative}) w->setEnabled(true);
  nominal->setText(Q(current.text));
}

bool VariationDialog::ReadVariation() {
  double n[6] = {};
  QLineEdit* edits[6] = {first, second, third, fourth, fifth, sixth};
  for (int i = 0; i < 6; ++i)
    if (!NumberOf(edits[i], n[i])) return false;
  variation.labels.clear();
  for (QTreeWidgetItem* item : labelTree->selectedItems())
    if (const std::int64_t data = ItemData(item); data != 0) variation.labels.push_back(LabelOfItem(data, S(item->text(0))));
  if (variation.labels.empty()) {
    ShowMessageRes(130);
    return false;
  }
  variation.kind = type->currentIndex() == 1 ? kPropertyChange : kGeometric;
  if (variation.kind == kGeometric) {
    variation.geometricKind = CheckedMethod();
    variation.anyDirection = anyDirection->isChecked() && variation.geometricKind == kMove;
    const bool segment = variation.geometricKind == kMove && !variation.anyDirection;
    // Along a segment the second offset (dx2, dy2) is first and second, the first fourth and fifth.
    variation.first = segment ? n[3] : n[0];
    variation.second = segment ? n[4] : n[1];
    variation.fourth = segment ? n[0] : n[3];
    variation.fifth = segment ? n[1] : n[4];
    variation.third = n[2];
    variation.sixth = n[5];
    if (variation.anyDirection && n[0] <= 0) return ShowMessageRes(820), false;
    if (segment && n[0] == 0 && n[1] == 0 && n[3] == 0 && n[4] == 0) return ShowMessageRes(832), false;
    if (variation.geometricKind == kRotate && variation.third < variation.sixth) return ShowMessageRes(831), false;
    if (variation.geometricKind == kScale) {
      if (variation.third <= 0 || variation.sixth <= 0) return ShowMessageRes(823), false;
      if (variation.third < variation.sixth) return ShowMessageRes(831), false;
    }
  } else {
    const std::int64_t data = ItemData(propertyTree->currentItem());
    if (data == 0) return ShowMessageRes(155), false;
    variation.propertyId = static_cast<std::int32_t>(data);
    const auto limit = [](QLineEdit* edit, double& out) {
      switch (ParseDouble(out, S(edit->text().left(100)))) {
      case ParseResult::empty: ShowMessageRes(818); return false;
      case ParseResult::notANumber: ShowMessageRes(157); return false;
      case ParseResult::number: return true;
      }
      return false;
    };
    double low = 0, high = 0;
    if (!limit(minimum, low) || !limit(maximum, high)) return false;
    if (high < low) return ShowMessageRes(831), false;
    variation.minimum = low;
    variation.maximum = high;
    variation.percent = percent->isChecked();
    variation.relative = relative->isChecked();
  }
  variation.UpdateDescription(kOptimisationStudy);
  return true;
}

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

void VariationDialog::done(int result) {
  if (result != QDialog::Accepted) SaveWindowPlacement(this, kPlacementKey);
  QDialog::done(result);
}

}  // namespace tvl::gui
