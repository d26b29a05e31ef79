/*
 * Builds three windows around a tree of labels: one edits a compound contour, one asks the study
 * view for a table or plot along a contour, one returns the name of a chosen contour. Tree items
 * carry a number as data; the two windows that pick a contour refuse an item whose number is 0.
 * The two dialogs fill their tree once, at the first show, while the modeless window stays empty
 * until Refill is called. Contour edits go through model functions whose result is 0 or the id of
 * a message to show.
 */
#include "variation/gui/contour_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include "variation/gui/study_view.h"
#include "variation/gui/help_window.h"
#include "variation/model/contour_editing.h"
#include "variation/model/generated_problem.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl::gui {

// The group itself gets data 0, which the callers' handlers take as nothing chosen. The tree owns
// the group and its items, so the returned pointer is valid only until the tree is next cleared.
QTreeWidgetItem* InsertCompoundContourItems(QTreeWidget* tree, const std::vector<CLContour>& contours) {
  auto* root = new QTreeWidgetItem(tree);
  root->setText(0, Res(362));
  root->setData(0, kDataRole, QVariant::fromValue<qlonglong>(0));
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (contours[i].flag) continue;
    auto* item = new QTreeWidgetItem(root);
    item->setText(0, Q(contours[i].GetName()));
    // i is the position in the whole vector, skipped contours included, so the number still leads
    // back to the contour after the sort below: index 0 gives 40, index 2 gives 440. The 40 also
    // keeps index 0 apart from the group's 0.
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(i) * 200 + 40));
  }
  root->sortChildren(0, Qt::AscendingOrder);
  root->setExpanded(true);
  return root;
}

namespace {

// Right edge 14 pixels in from the main window's, 150 pixels below its top.
void PlaceBesideMainWindow(QWidget& window, QWidget& view) {
  // Uses the window's present width, so the constructors call this after resize. With the frame's
  // right edge at 999 and a width of 320 the window goes to x = 665.
  if (QWidget* main = view.window()) {
    const QRect frame = main->frameGeometry();
    window.move(frame.right() - 14 - window.width(), frame.top() + 150);
  }
}

// The base problem's edge and block labels, then the study's compound contours.
void FillContourTree(QTreeWidget* tree, TreeWidgetSink& sink, CLProblem& problem, const std::vector<CLContour>& contours) {
  // Clearing deletes the old items; callers have to look up their selection again afterwards.
  tree->clear();
  CLabelTree labels(sink);
  try {
    problem.Open(true, true);
    labels.SetProblem(&problem);
    labels.AddLabels((1 << 3) | (1 << 2), false);
  } catch (const ComError& e) {
    // The error ends here, so the compound contours are still listed when the base problem cannot
    // be opened.
    ShowComError(e);
  }
  InsertCompoundContourItems(tree, contours);
}

}  // namespace

// ---- the compound contour

ContourDialog::ContourDialog(CLProblem& problem, QWidget* parent) : QDialog(parent), problem_(problem) {
  setWindowTitle("Define Compound Contour");
  SetHelpTopic(this, 134);
  labelTree = new QTreeWidget(this);
  labelTree->setObjectName("labels");
  labelTree->setHeaderHidden(true);
  auto* label = new QLabel("La&bel:", this);
  label->setBuddy(labelTree);
  addButton = new QPushButton("&Add", this);
  addButton->setDefault(true);
  closeButton = new QPushButton("&Close Contour", this);
  directionButton = new QPushButton("Change &Direction", this);
  deleteButton = new QPushButton("Delete &Last", this);
  text = new QTextEdit(this);
  text->setReadOnly(true);
  auto* textLabel = new QLabel("C&ontour:", this);
  textLabel->setBuddy(text);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  // Push buttons in a dialog otherwise become the default when they get the focus; with this off,
  // Enter stays with Add while labels are collected.
  for (QPushButton* b : {closeButton, directionButton, deleteButton, ok, cancel}) b->setAutoDefault(false);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {addButton, closeButton, directionButton, deleteButton}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* left = new QVBoxLayout;
  left->addWidget(label);
  left->addWidget(labelTree, 1);
  left->addWidget(textLabel);
  left->addWidget(text);
  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 1);
  all->addLayout(buttons);
  resize(460, 420);
  // The label tree writes through the sink, so the sink is made first; as the earlier member it is
  // also destroyed last.
  sink_ = std::make_unique<TreeWidgetSink>(labelTree);
  labels_ = std::make_unique<CLabelTree>(*sink_);
  QObject::connect(addButton, &QPushButton::clicked, this, [this] { Add(); });
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { Close(); });
  QObject::connect(directionButton, &QPushButton::clicked, this, [this] { ChangeDirection(); });
  QObject::connect(deleteButton, &QPushButton::clicked, this, [this] { DeleteLast(); });
  QObject::connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(labelTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (ItemData(item) != 0) Add();
  });
}

ContourDialog::~ContourDialog() = default;

void ContourDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Open();
}

// Runs at the first show, or earlier when called directly. The flag is set before the work, so a
// problem that fails to open is reported once and not tried again at a later show.
void ContourDialog::Open() {
  if (opened_) return;
  opened_ = true;
  try {
    problem_.Open(true, true);
    labels_->SetProblem(&problem_);
    labels_->AddLabels((1 << 3) | (1 << 2), false);
  } catch (const ComError& e) {
    ShowComError(e);
  }
  if (labelTree->topLevelItemCount() > 0) labelTree->setCurrentItem(labelTree->topLevelItem(0));
}

// Ends every edit, successful or not: id 0 shows no message, and the text is rewritten from the
// contour in both cases. The edit must therefore be done before this is called.
void ContourDialog::Refuse(int id) {
  if (id != 0) ShowMessageRes(id);
  text->setPlainText(Q(contour.GetName()));
}

void ContourDialog::Add() {
  QTreeWidgetItem* item = labelTree->currentItem();
  // The current item can be unselected, for instance after a Ctrl+click. Data 0 then goes on to
  // AddContourLabel, whose result decides what the user is told.
  const std::int64_t data = item && item->isSelected() ? ItemData(item) : 0;
  Refuse(AddContourLabel(contour, LabelOfItem(data, item ? S(item->text(0)) : std::string()), ItemGroup(data)));
}

// Closes the contour, not the dialog.
void ContourDialog::Close() { Refuse(CloseContour(contour)); }
void ContourDialog::ChangeDirection() { Refuse(ChangeContourDirection(contour)); }
void ContourDialog::DeleteLast() { Refuse(DeleteLastContourAction(contour)); }

// A contour that fails the check leaves the dialog open with its contour intact, so the user can
// go on editing it.
void ContourDialog::accept() {
  if (const int refused = CheckContourComplete(contour)) return Refuse(refused);
  QDialog::accept();
}

// ---- the contours window

ViewContoursWindow::ViewContoursWindow(StudyView& view) : QDialog(&view, Qt::Tool), view_(view) {
  setWindowTitle("View Contours");
  SetHelpTopic(this, 140);
  setModal(false);
  contourTree = new QTreeWidget(this);
  contourTree->setObjectName("contours");
  contourTree->setHeaderHidden(true);
  auto* label = new QLabel("&Contour:", this);
  label->setBuddy(contourTree);
  auto* hint = new QLabel("Select some contour and press one of the buttons below.\n\nTable or plot of the field values along "
                          "the selected contour will be opened in Kelvane.", this);
  hint->setWordWrap(true);
  tableButton = new QPushButton("View &Table for Contour", this);
  tableButton->setDefault(true);
  plotButton = new QPushButton("View X-Y &Plot for Contour", this);
  closeButton = new QPushButton("Close", this);
  auto* all = new QVBoxLayout(this);
  all->addWidget(label);
  all->addWidget(contourTree, 1);
  all->addWidget(hint);
  for (QPushButton* b : {tableButton, plotButton, closeButton}) all->addWidget(b);
  resize(320, 460);
  sink_ = std::make_unique<TreeWidgetSink>(contourTree);
  QObject::connect(tableButton, &QPushButton::clicked, this, [this] { ViewContour(true); });
  QObject::connect(plotButton, &QPushButton::clicked, this, [this] { ViewContour(false); });
  // Only hidden, so the tree and lastName are still there when the window is shown again.
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
  QObject::connect(contourTree, &QTreeWidget::itemDoubleClicked, this, [this] { ViewContour(true); });
  PlaceBesideMainWindow(*this, view);
}

ViewContoursWindow::~ViewContoursWindow() = default;

// The record lives only during the fill; afterwards the window works with the items' text and
// numbers alone.
void ViewContoursWindow::Refill() {
  CLProblem record(&view_.Document());
  record.Clear();
  FillContourTree(contourTree, *sink_, record, view_.Document().contours);
  // The former item is gone, so the selection is restored by name; a contour that no longer exists
  // is simply not selected.
  if (QTreeWidgetItem* item = FindTreeItemByText(contourTree, Q(lastName))) contourTree->setCurrentItem(item);
}

// Also reached by a double click, so a click on a group ends in the message and leaves lastName as
// it was.
void ViewContoursWindow::ViewContour(bool table) {
  QTreeWidgetItem* item = contourTree->currentItem();
  if (!item || !item->isSelected() || ItemData(item) == 0) {
    ShowMessageRes(179);
    return;
  }
  lastName = S(item->text(0));
  view_.ViewContour(table, lastName);
}

// ---- the contour chooser

ChooseContourDialog::ChooseContourDialog(StudyView& view, CLProblem& problem, QWidget* parent)
    : QDialog(parent), view_(view), problem_(problem) {
  setWindowTitle("Select Contour");
  SetHelpTopic(this, 133);
  contourTree = new QTreeWidget(this);
  contourTree->setObjectName("contours");
  contourTree->setHeaderHidden(true);
  auto* label = new QLabel("&Contour:", this);
  label->setBuddy(contourTree);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(label);
  all->addWidget(contourTree, 1);
  all->addLayout(buttons);
  resize(300, 400);
  sink_ = std::make_unique<TreeWidgetSink>(contourTree);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(contourTree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  PlaceBesideMainWindow(*this, view);
}

ChooseContourDialog::~ChooseContourDialog() = default;

void ChooseContourDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Open();
}

// Reads name once, after the fill has created the items to search; a caller's preselection must be
// set before the first show.
void ChooseContourDialog::Open() {
  if (opened_) return;
  opened_ = true;
  FillContourTree(contourTree, *sink_, problem_, view_.Document().contours);
  if (QTreeWidgetItem* item = FindTreeItemByText(contourTree, Q(name))) contourTree->setCurrentItem(item);
}

// The OK button and a double click both end here. With no item selected, or one with data 0, a
// message appears and the dialog stays open.
void ChooseContourDialog::accept() {
  QTreeWidgetItem* item = contourTree->currentItem();
  if (item && item->isSelected()) name = S(item->text(0));
  if (!item || !item->isSelected() || ItemData(item) == 0) {
    ShowMessageRes(134);
    return;
  }
  QDialog::accept();
}

}  // namespace tvl::gui
