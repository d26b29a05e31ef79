#pragma once
// The parts the step, tolerance and variation dialogs share: the label tree with the property
// tree of the one chosen label, the method buttons and the rows of the geometric numbers, the
// two halves of their layout, and the reading of typed numbers.

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "variation/gui/gui_helpers.h"
#include "variation/model/label_tree.h"
#include "variation/model/property_panel.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace tvl {
class CLProblem;
}

namespace tvl::gui {

/// A number typed into an edit; false after the standard message (the text stays, selected).
bool TypedNumber(QLineEdit* edit, double& out);

/// The label tree ("labels", several labels may be chosen) and its caption, made in that order.
QTreeWidget* NewLabelTree(QWidget* parent, QLabel*& caption);
/// Lets several items of the tree be chosen; collapsing an item unchooses the items it hides
/// (and, when it is not chosen itself, takes the caret from among them).
void MakeMultiSelect(QTreeWidget* tree);
/// The chosen items in the order the tree shows them, through expanded items only (not in
/// the order they were clicked).
QList<QTreeWidgetItem*> SelectedInShownOrder(const QTreeWidget* tree);
/// The caption and the property tree ("properties"), made in that order.
QTreeWidget* NewPropertyTree(QWidget* parent, QLabel*& caption);
/// The "Method" group of the displacement, rotation and scaling buttons; with a direction
/// text, the check box under the buttons.
QGroupBox* NewMethodGroup(QWidget* parent, QRadioButton*& displacement, QRadioButton*& rotation, QRadioButton*& scaling,
                          const char* directionText = nullptr, QCheckBox** direction = nullptr);
/// The three rows of the geometric numbers (dx, dy and the angle), each caption, edit and unit;
/// the third edit is laid out when placeThird.
QGridLayout* NewParameterRows(QGroupBox* group, QLabel*& firstCaption, QLabel*& secondCaption, QLineEdit*& first,
                              QLineEdit*& second, QLabel*& firstUnit, QLabel*& secondUnit, QLabel*& thirdCaption,
                              QLineEdit*& third, QLabel*& thirdUnit, bool placeThird = true);
/// The row of the variations dialogs under both halves: the read-only description, "Add" (the
/// default button) and "Close".
QLayout* NewDescriptionRow(QWidget* parent, QTextEdit*& description, QPushButton*& add, QPushButton*& close);
/// The dialog's layout: the label tree on the left; the type row, the geometric groups and the
/// property tree with its group on the right; the buttons row under both.
void LayOutHalves(QDialog* dialog, QLabel* labelsCaption, QTreeWidget* labelTree, QLabel* typeCaption, QComboBox* type,
                  std::initializer_list<QWidget*> geometric, QLabel* propertyCaption, QTreeWidget* propertyTree,
                  QWidget* propertyGroup, QLayout* buttons, bool stretch);
/// The kind of the checked method button (kMove, kRotate or kScale).
int CheckedGeometricKind(const QRadioButton* rotation, const QRadioButton* scaling);
/// The model's length unit on the unit labels (they stay as they are when the model cannot tell).
void ShowLengthUnit(CLProblem& problem, std::initializer_list<QLabel*> units);

/// The model's label tree over the label tree widget, and the property tree of the one label
/// chosen in it.
class LabelPanel {
public:
  void Attach(QTreeWidget* labelTree, QTreeWidget* propertyTree);
  CLabelTree& Labels() { return *labels_; }
  /// Calls refresh once, after the pending events, for a burst of label selection changes that
  /// come while opened; posted is set until refresh clears it.
  void DeferRefresh(QObject* context, const bool& opened, bool& posted, std::function<void()> refresh);
  /// The label tree filled again: the labels alone for geometric changes, else the problem,
  /// the labels with properties and the circuit elements.
  void Refill(CLProblem& problem, bool geometric);
  /// Selects the labels of those names.
  void SelectLabels(const std::vector<CLLabel>& labels);
  /// The chosen labels shown in the model.
  void Highlight(CLProblem& problem);
  /// The properties of the one chosen label; the one chosen before stays chosen where it is
  /// still there.
  void FillProperties(CLProblem& problem);
  /// True while the property tree is being filled.
  bool Filling() const { return filling_; }
  /// The chosen property's value in the edit; enable(false) without a chosen plain number.
  /// The chosen property's id goes into propertyId.
  void ShowCurrentValue(CLProblem& problem, std::int32_t& propertyId, QLineEdit* shown,
                        const std::function<void(bool)>& enable);
  /// The chosen labels into labels; false after the message when there is none.
  bool TakeLabels(std::vector<CLLabel>& labels) const;

private:
  QTreeWidget* labelTree_ = nullptr;
  QTreeWidget* propertyTree_ = nullptr;
  std::unique_ptr<TreeWidgetSink> labelSink_, propertySink_;
  std::unique_ptr<CLabelTree> labels_;
  PropertySource source_;
  bool filling_ = false;
};

}  // namespace tvl::gui
