/*
 * Collects the input for one value of a study: a place, a quantity, a time or phase, and limits or
 * a goal where the view asks for them. The first show runs Open, which loads the problem, fills
 * the trees and fits the controls to the problem and to the view's dialog id. From then on the
 * selected label decides which quantity tree is visible, and Add lets ReadValue gather everything
 * into the shared value member. Each tree item carries a number as its data, and the place is
 * worked out from that number, so code that creates items and code that reads them must agree on
 * it.
 */
#include "variation/gui/value_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "variation/gui/contour_dialogs.h"
#include "variation/gui/dialog_parts.h"
#include "variation/gui/study_view.h"
#include "variation/gui/help_window.h"
#include "variation/model/generated_problem.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

namespace {
// done saves the window placement under this key and Open restores it from there, so both must use
// the same text.
constexpr const char* kPlacementKey = "ValueDlg";

QTreeWidget* QuantityTree(QWidget* parent, const char* name) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  return tree;
}
}  // namespace

// Creates all controls and hides those the view's dialog id has no use for; lists and texts that
// depend on the problem wait for Open. That leaves room to set mode, editedIndex and value between
// construction and the first show.
ValueDialog::ValueDialog(StudyView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Add Values");
  SetHelpTopic(this, view.GetValueDialogId());
  setSizeGripEnabled(true);
  labelTree = new QTreeWidget(this);
  labelTree->setObjectName("labels");
  labelTree->setHeaderHidden(true);
  MakeMultiSelect(labelTree);
  // Routes the tree's key events through eventFilter, where the Delete key is caught.
  labelTree->installEventFilter(this);
  auto* labelCaption = new QLabel("&Label:", this);
  labelCaption->setBuddy(labelTree);
  auto* quantityCaption = new QLabel("&Quantity:", this);
  pointTree = QuantityTree(this, "pointValues");
  quantityCaption->setBuddy(pointTree);
  integralTree = QuantityTree(this, "integralValues");
  circuitTree = QuantityTree(this, "circuitValues");
  timeCaption = new QLabel("&Time:", this);
  time = new QComboBox(this);
  time->setEditable(true);
  phase = new QLineEdit(this);
  phase->setMaxLength(100);
  timeCaption->setBuddy(time);
  showMaxMin = new QCheckBox("Show &Max / Min", this);
  auto* limits = new QGroupBox(view.GetValueDialogId() == 224 ? "Goal Settings" : "Design Limits", this);
  deviationCaption = new QLabel("Max.deviation from nominal:", limits);
  deviation = new QLineEdit(limits);
  deviation->setMaxLength(100);
  inPercent = new QCheckBox("In &percent", limits);
  goalCaption = new QLabel("Goal:", limits);
  goal = new QComboBox(limits);
  target = new QLineEdit(limits);
  target->setMaxLength(100);
  auto* limitsLayout = new QGridLayout(limits);
  limitsLayout->addWidget(deviationCaption, 0, 0);
  limitsLayout->addWidget(deviation, 0, 1);
  limitsLayout->addWidget(inPercent, 0, 2);
  limitsLayout->addWidget(goalCaption, 1, 0);
  limitsLayout->addWidget(goal, 1, 1);
  limitsLayout->addWidget(target, 1, 2);
  // Id 169 gets the deviation controls and 224 the goal controls; with another id the whole group
  // stays hidden.
  const bool tolerance = view.GetValueDialogId() == 169, optimisation = view.GetValueDialogId() == 224;
  limits->setVisible(tolerance || optimisation);
  for (QWidget* w : std::initializer_list<QWidget*>{deviationCaption, deviation, inPercent}) w->setVisible(tolerance);
  for (QWidget* w : std::initializer_list<QWidget*>{goalCaption, goal, target}) w->setVisible(optimisation);
  contourButton = new QPushButton("Add C&ompound Contour...", this);
  // Otherwise the button would become the default one while it has the focus, and Enter would open
  // the contour dialog instead of adding the value.
  contourButton->setAutoDefault(false);
  addButton = new QPushButton("&Add", this);
  addButton->setDefault(true);
  closeButton = new QPushButton("Close", this);
  closeButton->setAutoDefault(false);

  auto* left = new QVBoxLayout;
  left->addWidget(labelCaption);
  left->addWidget(labelTree, 1);
  left->addWidget(contourButton);
  auto* right = new QVBoxLayout;
  right->addWidget(quantityCaption);
  for (QTreeWidget* t : {pointTree, integralTree, circuitTree}) right->addWidget(t, 1);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(timeCaption);
  timeRow->addWidget(time, 1);
  timeRow->addWidget(phase, 1);
  right->addLayout(timeRow);
  right->addWidget(showMaxMin);
  right->addWidget(limits);
  auto* halves = new QHBoxLayout;
  halves->addLayout(left, 1);
  halves->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(addButton);
  buttons->addWidget(closeButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(halves, 1);
  all->addLayout(buttons);
  resize(600, 440);
  integralTree->hide();
  circuitTree->hide();

  // The label tree is built on the sink, so the sink has to exist first. The members are declared
  // in this order too, which destroys labels_ before the sink.
  labelSink_ = std::make_unique<TreeWidgetSink>(labelTree);
  labels_ = std::make_unique<CLabelTree>(*labelSink_);
  // Selection signals raised while Open is still filling the tree are ignored.
  QObject::connect(labelTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (opened_) LabelSelectionChanged();
  });
  for (QTreeWidget* t : {pointTree, integralTree, circuitTree}) {
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, this, [this] { PhaseEditState(); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, this, [this] { Add(); });
  }
  QObject::connect(labelTree, &QTreeWidget::itemDoubleClicked, this, [this] { Add(); });
  QObject::connect(addButton, &QPushButton::clicked, this, [this] { Add(); });
  QObject::connect(contourButton, &QPushButton::clicked, this, [this] { AddCompoundContour(); });
  // activated is emitted only when the user chooses, so code that sets the index must call
  // GoalChanged or do its work by hand.
  QObject::connect(goal, qOverload<int>(&QComboBox::activated), this, [this] { GoalChanged(); });
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
}

ValueDialog::~ValueDialog() = default;

void ValueDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Open();
}

// Rebuilds the contour branch from the document. Deleting the old root also deletes its children
// and takes them out of the tree, so item pointers into this branch are invalid after the call.
void ValueDialog::InsertCompoundContours() {
  if (contoursRoot_) delete contoursRoot_;
  contoursRoot_ = InsertCompoundContourItems(labelTree, view_.Document().contours);
}

void ValueDialog::AddCompoundContour() {
  ContourDialog dialog(problem_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  CTVLDoc& document = view_.Document();
  document.contours.push_back(dialog.contour);
  document.TouchSettings();
  InsertCompoundContours();
  // Contour items carry index * 200 + 40: the third contour has index 2 and data 440, and 440 /
  // 200 gives 2 again in ReadLabel and DeleteCompoundContour.
  const std::int64_t data = static_cast<std::int64_t>(document.contours.size() - 1) * 200 + 40;
  // ReadValue refuses two selected labels, so the new contour has to be the only one.
  labelTree->clearSelection();
  if (QTreeWidgetItem* item = FindTreeItemByData(labelTree, data)) {
    labelTree->setCurrentItem(item);
    item->setSelected(true);
  }
}

// The contour is only flagged and stays in the vector, because tree items and values refer to
// contours by index. Erasing contour 1 would make a value stored for contour 2 point at a
// different one.
void ValueDialog::DeleteCompoundContour() {
  QTreeWidgetItem* item = labelTree->currentItem();
  // An item can be current without being selected, so both are required.
  const std::int64_t data = item && item->isSelected() ? ItemData(item) : 0;
  if (ItemGroup(data) != 4) {
    ShowMessageRes(178);
    return;
  }
  const std::size_t number = static_cast<std::size_t>(data / 200);
  CTVLDoc& document = view_.Document();
  if (number >= document.contours.size()) return;
  document.contours[number].flag = true;
  document.TouchSettings();
  InsertCompoundContours();
}

// Returning true ends the event here, so the tree does not handle Delete as well; other events go
// on to the base class.
bool ValueDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelTree && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DeleteCompoundContour();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// mode and value must be set before this runs, since both are read here. A ComError is shown, the
// controls after the catch are still set up, and opened_ ends up true, so a failed load is not
// tried again on the next show.
void ValueDialog::Open() {
  if (opened_) return;
  BusyStatus busy(LoadResString(502));
  RestoreWindowPlacement(this, kPlacementKey, 4, 16);
  try {
    problem_.Open(true, true);
    Autoplex::IProblem* problem = Need(ComPtr<Autoplex::IProblem>(problem_.Problem()), "problem");
    labels_->SetProblem(&problem_);
    labels_->AddLabels(-1, false);
    labels_->AddCircuitElements(true);
    InsertCompoundContours();
    labelTree->scrollToTop();
    kv::com::VariantBool stores = 0;
    Check(problem->get_StoresTimeLayers(&stores), "StoresTimeLayers");
    std::int32_t kind = 0, geometryClass = 0;
    Check(problem->get_ProblemType(&kind), "ProblemType");
    Check(problem->get_Class(&geometryClass), "Class");
    // Time takes precedence: a problem that stores time layers uses the time box, and only
    // otherwise do kinds 6 and 8 use the phase edit.
    timeFlag = stores != 0;
    phaseFlag = kind == 6 || kind == 8;
    if (timeFlag) {
      timeCaption->setText(Res(296));
      phase->hide();
      kv::com::VariantBool adaptive = 0;
      Check(problem->get_AdaptiveStep(&adaptive), "AdaptiveStep");
      if (!adaptive) {
        double t = 0, step = 0, limit = 0;
        Check(problem->get_StartTime(&t), "StartTime");
        Check(problem->get_TimeStep(&step), "TimeStep");
        Check(problem->get_TimeLimit(&limit), "TimeLimit");
        // With start 0, step 0.5 and limit 2 the list gets 0, 0.5, 1, 1.5 and 2; the 1e-5 keeps
        // the last entry when the added steps land slightly above the limit. A step of zero or
        // less adds nothing, and the guard ends the list at 100000 entries. The box is editable,
        // so other times can still be typed.
        for (int guard = 0; step > 0 && t < limit + 1e-5 && guard < 100000; ++guard, t += step) time->addItem(Q(FormatNumber(t, 5)));
      }
      time->setCurrentText(Q(FormatNumber(value.timeOrPhase, 5)));
    } else if (phaseFlag) {
      timeCaption->setText(Res(297));
      time->hide();
      phase->setText(Q(FormatNumber(value.timeOrPhase, 5)));
    } else {
      for (QWidget* w : std::initializer_list<QWidget*>{timeCaption, time, phase}) w->hide();
    }
    GetCurrentProblemKind() = kind;
    GetCurrentProblemClass() = geometryClass;
    TreeWidgetSink points(pointTree), integrals(integralTree), circuit(circuitTree);
    AddLocalValuesTree(points, kind);
    AddIntegralValuesTree(integrals, kind, geometryClass);
    AddCircuitValuesTree(circuit, kind);
    if (mode == 1) {
      addButton->setText("&OK");
      closeButton->setText(Res(286));
      // A contour is looked up by its present name in the document; the stored place name serves
      // when the index is out of range.
      std::string text = value.place.name;
      if (value.onCompoundContour && value.contourNumber >= 0 &&
          static_cast<std::size_t>(value.contourNumber) < view_.Document().contours.size())
        text = view_.Document().contours[static_cast<std::size_t>(value.contourNumber)].GetName();
      if (QTreeWidgetItem* item = FindTreeItemByText(labelTree, Q(text))) labelTree->setCurrentItem(item);
      // The label was selected while opened_ was still false, so its handler did not run and is
      // called by hand. It makes the right tree visible and rewrites the place in value but not
      // quantityId, which is needed next to select the quantity.
      opened_ = true;
      LabelSelectionChanged();
      if (QTreeWidget* tree = TreeOfSelection()) SelectTreeItemByData(tree, value.quantityId);
      showMaxMin->setChecked(value.showMaxMin);
      setWindowTitle(Res(298));
    }
    PhaseEditState();
  } catch (const ComError& e) {
    ShowComError(e);
  }
  showMaxMin->setVisible(view_.GetValueDialogId() == 168);
  if (view_.GetValueDialogId() == 169) {
    inPercent->setChecked(value.deviationInPercent);
    // An empty limit is displayed as text 533, and ReadValue turns that text back into an empty
    // string, so both must use the same resource.
    deviation->setText(value.maxDeviationText.empty() ? Res(533) : Q(value.maxDeviationText));
  }
  if (auto* optimisation = dynamic_cast<COPDoc*>(&view_.Document())) {
    // The position in the list is the goal kind itself, so the order of these ids must follow the
    // kind constants.
    for (int id : {590, 591, 592, 593}) goal->addItem(Res(id));
    // A new value starts from the document's default goal kind, an edited one from its own. A kind
    // outside 0 to 3 falls back to kMaximize.
    if (mode == 0) value.goalKind = optimisation->defaultGoalKind;
    if (value.goalKind < 0 || value.goalKind > 3) value.goalKind = kMaximize;
    goal->setCurrentIndex(value.goalKind);
    GoalChanged();
    target->setText(Q(FormatNumber(value.target, 5)));
  }
  opened_ = true;
}

// The target accepts input for kCloseTo only. The choice becomes the document's default for later
// values, except kNoGoal, so leaving one value without a goal does not change that default.
void ValueDialog::GoalChanged() {
  value.goalKind = goal->currentIndex();
  target->setEnabled(value.goalKind == kCloseTo);
  if (value.goalKind != kNoGoal)
    if (auto* optimisation = dynamic_cast<COPDoc*>(&view_.Document())) optimisation->defaultGoalKind = value.goalKind;
}

// With several labels selected, the first in shown order decides. In group 2, kind 1 leads to the
// point quantities and other kinds to the integral ones. The result is also null for a group not
// listed here.
QTreeWidget* ValueDialog::TreeOfSelection() const {
  const QList<QTreeWidgetItem*> selected = SelectedInShownOrder(labelTree);
  if (selected.empty()) return nullptr;
  const std::int64_t data = ItemData(selected.front());
  switch (ItemGroup(data)) {
  case 2: return ItemKind(data) == 1 ? pointTree : integralTree;
  case 4: return integralTree;
  case 1:
  case 3: return circuitTree;
  default: return nullptr;
  }
}

// Passes the selection on to the model, then shows the one tree that fits the first label. When
// ReadLabel finds no usable label the trees stay as they were, so clearing the selection keeps the
// last tree in view.
void ValueDialog::LabelSelectionChanged() {
  try {
    std::vector<TreeSink::Item> selected;
    for (QTreeWidgetItem* item : SelectedInShownOrder(labelTree)) selected.push_back(TreeWidgetSink::HandleOf(item));
    if (problem_.Problem()) labels_->SelectLabelsInModel(selected);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  if (!ReadLabel()) return;
  QTreeWidget* shown = TreeOfSelection();
  for (QTreeWidget* t : {pointTree, integralTree, circuitTree}) t->setVisible(t == shown);
}

// Turns the first selected item into the place of value. Data 440, for example, gives flags 0 and
// contour number 2. contourNumber is written for contours only and keeps an older number
// otherwise, so it counts only while onCompoundContour is set.
bool ValueDialog::ReadLabel() {
  const QList<QTreeWidgetItem*> selected = SelectedInShownOrder(labelTree);
  if (selected.empty()) return false;
  const std::int64_t data = ItemData(selected.front());
  if (data == 0) return false;
  const std::string text = S(selected.front()->text(0));
  value.onCompoundContour = false;
  value.atPoints = false;
  labelFlags_ = static_cast<int>(data % 10);
  switch (ItemGroup(data)) {
  case 2:
    value.place = CLLabel(text, ItemKind(data), kDataLabel);
    value.atPoints = ItemKind(data) == 1;
    break;
  case 4:
    value.place = CLLabel(text, 0, kStudyContour);
    value.onCompoundContour = true;
    value.contourNumber = static_cast<std::int32_t>(data / 200);
    break;
  case 3: value.place = CLLabel(text, ItemKind(data), kCircuitElement); break;
  case 1: value.place = CLLabel(text, 0, kProblemItself); break;
  default: return false;
  }
  return true;
}

// The enabled state is more than appearance: ReadValue stores a phase of 0 when the edit is
// disabled.
void ValueDialog::PhaseEditState() {
  if (!phaseFlag) return;
  bool needs = false;
  if (QTreeWidget* tree = TreeOfSelection()) {
    int component = 0;
    const std::int64_t id = ItemData(tree->currentItem());
    if (CLQuantity* q = id != 0 ? QuantityFromValueId(static_cast<int>(id), component) : nullptr) needs = q->NeedsPhase(component);
  }
  phase->setEnabled(needs);
}

// Stops at the first input that fails. The fields of value are written step by step, so after
// false it may be half updated and must not be used.
bool ValueDialog::ReadValue() {
  if (SelectedInShownOrder(labelTree).size() >= 2) {
    ShowMessageRes(824);
    return false;
  }
  if (!ReadLabel()) {
    ShowMessageRes(134);
    return false;
  }
  std::string warning;
  // A failed check only warns here; reading goes on after the message.
  if (!value.CheckNotEmptyBlock(labelFlags_, warning)) ShowMessage(warning);
  QTreeWidget* tree = TreeOfSelection();
  const std::int64_t id = tree ? ItemData(tree->currentItem()) : 0;
  if (!tree || !tree->currentItem() || !tree->currentItem()->isSelected() || id == 0) {
    ShowMessageRes(133);
    return false;
  }
  value.quantityId = static_cast<std::int32_t>(id);
  int component = 0;
  CLQuantity* quantity = QuantityFromValueId(value.quantityId, component);
  if (!quantity) return false;
  value.name = quantity->GetModeName() + quantity->GetDisplayName(component) + LoadResString(383) + value.place.name;
  // Serves time and phase alike: it refuses empty or non-numeric text, otherwise stores the number
  // and appends it to the name, as in ", t = 0.5" if the name word is "t".
  const auto number = [this](const QString& text, int wordId, int nameWordId) -> bool {
    double t = 0;
    switch (ParseDouble(t, S(text.left(100)))) {
    case ParseResult::empty: ShowMessage(FormatResString(161, LoadResString(wordId).c_str())); return false;
    case ParseResult::notANumber: ShowMessage(FormatResString(162, LoadResString(wordId).c_str())); return false;
    case ParseResult::number: break;
    }
    value.timeOrPhase = t;
    value.name += Format(", %s = %s", LoadResString(nameWordId).c_str(), FormatNumber(t, 5).c_str());
    return true;
  };
  if (timeFlag) {
    if (!number(time->currentText(), 384, 384)) return false;
  } else if (phaseFlag) {
    // A quantity that needs no phase gets 0, and its name gets no phase part.
    if (!phase->isEnabled()) value.timeOrPhase = 0;
    else if (!number(phase->text(), 206, 386)) return false;
  }
  value.image = 0;
  // Without a visible box a new value gets false, while an edited one keeps the setting it came
  // with. isVisible is also false while the dialog itself is hidden.
  value.showMaxMin = showMaxMin->isVisible() ? showMaxMin->isChecked() : (mode == 1 && value.showMaxMin);
  value.columnWidth = 70;
  int number_ = 0, flags = 0;
  const bool integral = SplitIntegralValueId(value.quantityId, number_, flags);
  // Quantities on a label or contour that are neither point values nor integrals get text 387
  // added to the name and a column of 105 instead of 70.
  if ((value.place.source == kDataLabel || value.onCompoundContour) && !value.atPoints && !integral) {
    value.columnWidth = 105;
    value.name += LoadResString(387);
  }
  if (view_.GetValueDialogId() == 169) {
    value.deviationInPercent = inPercent->isChecked();
    value.maxDeviationText = S(deviation->text().left(100));
    if (value.maxDeviationText == LoadResString(533)) value.maxDeviationText.clear();
    double limit = 0;
    // Empty text passes, since only text that is not a number is refused here.
    if (ParseDouble(limit, value.maxDeviationText) == ParseResult::notANumber) {
      ShowMessage(FormatResString(162, LoadResString(512).c_str()));
      return false;
    }
    if (limit < 0) {
      ShowMessageRes(825);
      return false;
    }
    value.maxDeviation = limit;
  }
  if (view_.GetValueDialogId() == 224) {
    value.goalKind = goal->currentIndex();
    // For other goals value.target keeps its former number.
    if (value.goalKind == kCloseTo) {
      double t = 0;
      if (ParseDouble(t, S(target->text().left(100))) == ParseResult::notANumber) {
        ShowMessage(FormatResString(162, LoadResString(601).c_str()));
        return false;
      }
      value.target = t;
    }
  }
  return true;
}

void ValueDialog::Add() {
  if (!ReadValue()) return;
  if (view_.GetValueDialogId() == 224 && value.goalKind != kNoGoal) {
    // A second goal replaces the first only when the user says so.
    const int existing = view_.Document().values.FindGoal();
    // The value being edited may keep its own goal unasked: with the goal at index 2 and
    // editedIndex 2 no question appears. An editedIndex of -1 matches no value, so any existing
    // goal leads to the question.
    if (existing >= 0 && existing != editedIndex &&
        !AskYesNo(view_.Document().values.items[static_cast<std::size_t>(existing)].GoalChangeQuestion(value)))
      return;
  }
  if (mode == 1) {
    accept();
    return;
  }
  view_.AddValue(value);
  // The next Add must not claim the goal again, so the dialog falls back to no goal.
  // setCurrentIndex does not emit activated, hence the target edit and value are updated by hand.
  if (view_.GetValueDialogId() == 224 && value.goalKind != kNoGoal) {
    goal->setCurrentIndex(kNoGoal);
    target->setEnabled(false);
    value.goalKind = kNoGoal;
  }
}

// The placement is saved before the base class hides the window, and only when the dialog ends
// without being accepted.
void ValueDialog::done(int result) {
  if (result != QDialog::Accepted) SaveWindowPlacement(this, kPlacementKey);
  QDialog::done(result);
}

}  // namespace tvl::gui
