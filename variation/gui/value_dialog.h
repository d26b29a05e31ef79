#pragma once
// The value dialog ("Add Values"): the result values a study collects from every generated
// problem, a quantity at the points of a vertex label, on an edge or block label, on a
// compound contour, for a circuit element or for the problem, at a time or phase where the
// problem has them. In add mode every "Add" hands a new value to the view; in edit mode the
// changed value comes back with OK.

#include <QDialog>
#include <memory>

#include "variation/gui/gui_helpers.h"
#include "variation/model/label_tree.h"
#include "variation/model/value_descr.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tvl {
class CLProblem;
}

namespace tvl::gui {

class StudyView;

class ValueDialog : public QDialog {
public:
  ValueDialog(StudyView& view, CLProblem& problem, QWidget* parent = nullptr);
  ~ValueDialog() override;

  /// 0 add, 1 edit.
  int mode = 0;
  int editedIndex = -1;
  CLValDescr value;

  void Open();
  bool ReadLabel();
  bool ReadValue();
  void Add();
  /// The quantity tree of the place of the selected label item (none when none is selected).
  QTreeWidget* TreeOfSelection() const;

  QTreeWidget* labelTree = nullptr;   // 1000
  QTreeWidget* pointTree = nullptr;   // 1002
  QTreeWidget* integralTree = nullptr;// 1004
  QTreeWidget* circuitTree = nullptr; // 1003
  QLabel* timeCaption = nullptr;      // 1064
  QComboBox* time = nullptr;          // 1066
  QLineEdit* phase = nullptr;         // 1042
  QCheckBox* showMaxMin = nullptr;    // 1028
  QLabel* deviationCaption = nullptr; // 1185
  QLineEdit* deviation = nullptr;     // 1027
  QCheckBox* inPercent = nullptr;     // 1025
  QLabel* goalCaption = nullptr;      // 1184
  QComboBox* goal = nullptr;          // 1073
  QLineEdit* target = nullptr;        // 1043
  QPushButton* contourButton = nullptr;  // 1005
  QPushButton* addButton = nullptr;   // 1026
  QPushButton* closeButton = nullptr; // 2
  bool timeFlag = false, phaseFlag = false;

  /// "Add Compound Contour...": the contour dialog; on OK the contour joins the study and is
  /// selected in the label tree.
  void AddCompoundContour();
  /// The Delete key in the label tree: a compound contour is marked deleted (message 178 for
  /// any other item).
  void DeleteCompoundContour();

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

private:
  void LabelSelectionChanged();
  void PhaseEditState();
  void InsertCompoundContours();
  QTreeWidgetItem* contoursRoot_ = nullptr;
  void GoalChanged();
  StudyView& view_;
  CLProblem& problem_;
  std::unique_ptr<TreeWidgetSink> labelSink_;
  std::unique_ptr<CLabelTree> labels_;
  int labelFlags_ = 0;
  bool opened_ = false;
};

}  // namespace tvl::gui
