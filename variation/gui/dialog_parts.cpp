/*
 * Builds the widgets that several dialogs have in common and runs the pair of trees inside them.
 * The free functions create widgets under a given parent and hand them back through reference
 * parameters, and LayOutHalves arranges them in the dialog. LabelPanel then works on the two
 * trees: Attach must come first, Refill loads the label tree, DeferRefresh turns selection changes
 * into one later call, and FillProperties and ShowCurrentValue read the choice made in each tree.
 * Item data 0 marks an item that stands for no label or property.
 */
#include "variation/gui/dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "variation/model/actions.h"
#include "variation/model/generated_problem.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

// Blank text is rejected before ParseDouble is called, so out is untouched in that case. Only
// notANumber counts as a failure; other parse results are accepted. After a failure the whole text
// is selected, so the next key typed replaces it.
bool TypedNumber(QLineEdit* edit, double& out) {
  if (edit->text().trimmed().isEmpty() || ParseDouble(out, S(edit->text())) == ParseResult::notANumber) {
    ShowMessage("Please enter a number.");
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  return true;
}

QTreeWidget* NewLabelTree(QWidget* parent, QLabel*& caption) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName("labels");
  tree->setHeaderHidden(true);
  MakeMultiSelect(tree);
  caption = new QLabel("&Labels:", parent);
  caption->setBuddy(tree);
  return tree;
}

void MakeMultiSelect(QTreeWidget* tree) {
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [tree](QTreeWidgetItem* collapsed) {
    // The descendants shown through expanded items before the collapse.
    bool caretHidden = false;
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < collapsed->childCount(); ++i) pending.push_back(collapsed->child(i));
    // An explicit stack walks the hidden items. It goes below a child only if that child is itself
    // expanded, because items under a collapsed child were not on show before.
    while (!pending.empty()) {
      QTreeWidgetItem* item = pending.back();
      pending.pop_back();
      if (item->isSelected()) item->setSelected(false);
      caretHidden = caretHidden || item == tree->currentItem();
      if (item->isExpanded())
        for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
    }
    // An invalid index with NoUpdate removes the current item without touching the selection.
    // Otherwise keyboard moves would start from an item nobody can see.
    if (caretHidden && !collapsed->isSelected())
      tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  });
}

QList<QTreeWidgetItem*> SelectedInShownOrder(const QTreeWidget* tree) {
  QList<QTreeWidgetItem*> selected;
  // Visits a parent before its children. With A expanded over A1 and A2, then B, clicking B, A2, A
  // still gives A, A2, B. The std::function is needed so that the lambda can call itself by name.
  const std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
    if (item->isSelected()) selected.push_back(item);
    if (item->isExpanded())
      for (int i = 0; i < item->childCount(); ++i) visit(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) visit(tree->topLevelItem(i));
  return selected;
}

QTreeWidget* NewPropertyTree(QWidget* parent, QLabel*& caption) {
  caption = new QLabel("Label &Properties:", parent);
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName("properties");
  tree->setHeaderHidden(true);
  caption->setBuddy(tree);
  return tree;
}

// The buttons share one parent, so Qt makes them exclude each other. None is checked here; the
// caller picks the first one. When directionText is given, direction must point to a variable;
// without the text it is not written.
QGroupBox* NewMethodGroup(QWidget* parent, QRadioButton*& displacement, QRadioButton*& rotation, QRadioButton*& scaling,
                          const char* directionText, QCheckBox** direction) {
  auto* group = new QGroupBox("Method", parent);
  displacement = new QRadioButton("&Displacement", group);
  rotation = new QRadioButton("R&otation", group);
  scaling = new QRadioButton("S&caling", group);
  if (!directionText) {
    auto* methods = new QHBoxLayout(group);
    for (QRadioButton* r : {displacement, rotation, scaling}) methods->addWidget(r);
    return group;
  }
  *direction = new QCheckBox(directionText, group);
  auto* methods = new QGridLayout(group);
  methods->addWidget(displacement, 0, 0);
  methods->addWidget(rotation, 0, 1);
  methods->addWidget(scaling, 0, 2);
  methods->addWidget(*direction, 1, 0, 1, 3);
  return group;
}

QGridLayout* NewParameterRows(QGroupBox* group, QLabel*& firstCaption, QLabel*& secondCaption, QLineEdit*& first,
                              QLineEdit*& second, QLabel*& firstUnit, QLabel*& secondUnit, QLabel*& thirdCaption,
                              QLineEdit*& third, QLabel*& thirdUnit, bool placeThird) {
  firstCaption = new QLabel("dx =", group);
  secondCaption = new QLabel("dy =", group);
  first = new QLineEdit("0", group);
  second = new QLineEdit("0", group);
  firstUnit = new QLabel(group);
  secondUnit = new QLabel(group);
  thirdCaption = new QLabel(Res(288), group);
  third = new QLineEdit("0", group);
  thirdUnit = new QLabel(Res(289), group);
  thirdCaption->setBuddy(third);
  auto* rows = new QGridLayout(group);
  rows->addWidget(firstCaption, 0, 0);
  rows->addWidget(first, 0, 1);
  rows->addWidget(firstUnit, 0, 2);
  rows->addWidget(secondCaption, 1, 0);
  rows->addWidget(second, 1, 1);
  rows->addWidget(secondUnit, 1, 2);
  rows->addWidget(thirdCaption, 2, 0);
  // Without placeThird the edit still exists as a child of the group, and row 2, column 1 stays
  // free in the returned grid for the caller to fill.
  if (placeThird) rows->addWidget(third, 2, 1);
  rows->addWidget(thirdUnit, 2, 2);
  return rows;
}

QLayout* NewDescriptionRow(QWidget* parent, QTextEdit*& description, QPushButton*& add, QPushButton*& close) {
  description = new QTextEdit(parent);
  description->setReadOnly(true);
  description->setMaximumHeight(60);
  add = new QPushButton("&Add", parent);
  add->setDefault(true);
  close = new QPushButton("Close", parent);
  // Push buttons in a dialog are auto-default, so a focused Close would otherwise take over the
  // Enter key from Add.
  close->setAutoDefault(false);
  // The row has no parent yet; it gets its owner when it is added to another layout, as
  // LayOutHalves does with its buttons argument.
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Description:", parent));
  row->addWidget(description, 1);
  row->addWidget(add);
  row->addWidget(close);
  return row;
}

void LayOutHalves(QDialog* dialog, QLabel* labelsCaption, QTreeWidget* labelTree, QLabel* typeCaption, QComboBox* type,
                  std::initializer_list<QWidget*> geometric, QLabel* propertyCaption, QTreeWidget* propertyTree,
                  QWidget* propertyGroup, QLayout* buttons, bool stretch) {
  auto* right = new QVBoxLayout;
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeCaption);
  typeRow->addWidget(type, 1);
  right->addLayout(typeRow);
  for (QWidget* w : geometric) right->addWidget(w);
  right->addWidget(propertyCaption);
  right->addWidget(propertyTree, 1);
  right->addWidget(propertyGroup);
  if (stretch) right->addStretch(0);
  auto* left = new QVBoxLayout;
  left->addWidget(labelsCaption);
  left->addWidget(labelTree, 1);
  auto* halves = new QHBoxLayout;
  halves->addLayout(left, 1);
  halves->addLayout(right, 1);
  // Constructing the layout on the dialog installs it, so the dialog must not have one already.
  // The stretch of 1 on the halves gives them the spare height, and the buttons row keeps its own.
  auto* all = new QVBoxLayout(dialog);
  all->addLayout(halves, 1);
  all->addLayout(buttons);
}

int CheckedGeometricKind(const QRadioButton* rotation, const QRadioButton* scaling) {
  // Displacement is the fallback, so kMove is also the answer when no button is checked.
  return rotation->isChecked() ? kRotate : scaling->isChecked() ? kScale : kMove;
}

void ShowLengthUnit(CLProblem& problem, std::initializer_list<QLabel*> units) {
  try {
    if (problem.Problem()) {
      // The unit is read once before any label changes, so an error leaves all of them as they
      // were.
      const QString unit = Q(ModelLengthUnitText(problem));
      for (QLabel* l : units) l->setText(unit);
    }
  } catch (const ComError&) {
    // The unit texts stay empty when the model cannot tell.
  }
}

void LabelPanel::Attach(QTreeWidget* labelTree, QTreeWidget* propertyTree) {
  labelTree_ = labelTree;
  propertyTree_ = propertyTree;
  // The sinks come before labels_, which is constructed on *labelSink_. They are also declared in
  // that order, so labels_ is destroyed first.
  labelSink_ = std::make_unique<TreeWidgetSink>(labelTree);
  propertySink_ = std::make_unique<TreeWidgetSink>(propertyTree);
  labels_ = std::make_unique<CLabelTree>(*labelSink_);
}

// opened and posted are captured by reference and must live as long as the connection. Collapsing
// an item with three chosen children can signal three times, but only the first posts a timer. If
// refresh does not clear posted, no later change is noticed. Destroying context drops both the
// connection and a waiting call.
void LabelPanel::DeferRefresh(QObject* context, const bool& opened, bool& posted, std::function<void()> refresh) {
  QObject::connect(labelTree_, &QTreeWidget::itemSelectionChanged, context, [context, &opened, &posted, refresh] {
    if (!opened || posted) return;
    // One refresh for a burst of selection changes, after the pending ones are delivered.
    posted = true;
    QTimer::singleShot(0, context, refresh);
  });
}

void LabelPanel::Refill(CLProblem& problem, bool geometric) {
  // Clearing deletes the items, so handles taken from them earlier are no longer valid. The
  // CLabelTree is replaced as well, so a reference obtained from Labels() must not be kept across
  // this call.
  labelTree_->clear();
  labels_ = std::make_unique<CLabelTree>(*labelSink_);
  labels_->SetProblem(&problem);
  try {
    if (problem.Problem()) {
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
}

void LabelPanel::SelectLabels(const std::vector<CLLabel>& labels) {
  // Adds to the present selection without clearing it. Names that are not found are skipped.
  for (const CLLabel& label : labels)
    if (QTreeWidgetItem* item = FindTreeItemByText(labelTree_, Q(label.name))) item->setSelected(true);
}

void LabelPanel::Highlight(CLProblem& problem) {
  std::vector<TreeSink::Item> selected;
  for (QTreeWidgetItem* item : SelectedInShownOrder(labelTree_)) selected.push_back(TreeWidgetSink::HandleOf(item));
  if (!problem.Problem()) return;
  BusyStatus busy({});
  labels_->SelectLabelsInModel(selected);
}

void LabelPanel::FillProperties(CLProblem& problem) {
  const QList<QTreeWidgetItem*> selected = SelectedInShownOrder(labelTree_);
  if (selected.empty()) return ShowTreeMessage(propertyTree_, LoadResString(800));
  if (selected.size() > 1) return ShowTreeMessage(propertyTree_, LoadResString(801));
  const std::int64_t data = ItemData(selected.front());
  if (data == 0) return ShowTreeMessage(propertyTree_, LoadResString(800));
  // Read before clear() deletes the current item. It is 0 when nothing was current or a message
  // was on show.
  const std::int64_t remembered = ItemData(propertyTree_->currentItem());
  // Clearing and filling can change the current item; Filling() lets signal handlers recognise
  // those changes. The flag is down again before the final choice below, so that one is seen as an
  // ordinary change.
  filling_ = true;
  propertyTree_->clear();
  std::string message;
  bool filled = false;
  try {
    filled = problem.Problem() && FillPropertyTreeOfItem(problem, *propertySink_, data, S(selected.front()->text(0)), source_, message);
  } catch (const ComError& e) {
    message = e.what();
  }
  filling_ = false;
  // The message replaces whatever rows were added before the fill failed.
  if (!filled) return ShowTreeMessage(propertyTree_, message);
  propertyTree_->expandAll();
  if (remembered == 0 || !SelectTreeItemByData(propertyTree_, remembered))
    if (propertyTree_->topLevelItemCount() > 0) propertyTree_->setCurrentItem(propertyTree_->topLevelItem(0));
}

void LabelPanel::ShowCurrentValue(CLProblem& problem, std::int32_t& propertyId, QLineEdit* shown,
                                  const std::function<void(bool)>& enable) {
  const auto disabled = [&](const std::string& text) {
    enable(false);
    shown->setText(Q(text));
  };
  QTreeWidgetItem* item = propertyTree_->currentItem();
  const std::int64_t data = ItemData(item);
  // propertyId keeps its former value here, while from the next step on it is set even if the
  // value turns out not to be editable.
  if (!item || data == 0) return disabled({});
  propertyId = static_cast<std::int32_t>(data);
  if (!problem.Problem()) return disabled({});
  // source_ is the same object that FillProperties passed to the fill, so the tree has to be
  // filled before a value is read.
  const CurrentValue current = ReadCurrentValue(problem, source_, propertyId);
  if (!current.plain) return disabled(current.text);
  enable(true);
  shown->setText(Q(current.text));
}

bool LabelPanel::TakeLabels(std::vector<CLLabel>& labels) const {
  // Emptied first, so a false return leaves no labels from an earlier call. Items with data 0 are
  // passed over and do not count as a choice.
  labels.clear();
  for (QTreeWidgetItem* item : SelectedInShownOrder(labelTree_))
    if (const std::int64_t data = ItemData(item); data != 0) labels.push_back(LabelOfItem(data, S(item->text(0))));
  if (labels.empty()) {
    ShowMessageRes(130);
    return false;
  }
  return true;
}

}  // namespace tvl::gui
