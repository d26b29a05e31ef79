#pragma once
// The step dialog: one action of a serial study's step, a move, rotation or scaling of the
// objects that carry the chosen labels, or a change of one property of a label, a circuit
// element or the problem. In record mode every "Add Step" hands the action to the view, which
// applies it at once; in edit mode the changed action comes back with OK; in insert mode the
// view inserts it after the selected step.

#include <QDialog>
#include <memory>

#include "variation/gui/dialog_parts.h"
#include "variation/model/actions.h"
#include "variation/model/label_tree.h"
#include "variation/model/property_panel.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tvl {
class CLProblem;
}

namespace tvl::gui {

class SerialView;

class StepDialog : public QDialog {
public:
  StepDialog(SerialView& view, CLProblem& problem, QWidget* parent = nullptr);
  ~StepDialog() override;

  /// 0 record, 1 edit, 2 insert; set before the dialog opens.
  int mode = 0;
  CLAction action;

  /// Validates the controls and fills the action; false after showing why.
  bool ReadAction();
  void FillPropertyTree();
  void ShowCurrentValue();
  /// The deferred refresh after the label selection changed.
  void LabelsChanged();
  /// The opening (run by the first show; tests may call it at once).
  void Open();

  QTreeWidget* labelTree = nullptr;      // 1000
  QComboBox* stepType = nullptr;         // 1048
  QGroupBox* methodGroup = nullptr;      // 1035
  QRadioButton* displacement = nullptr;  // 1036
  QRadioButton* rotation = nullptr;      // 1037
  QRadioButton* scaling = nullptr;       // 1038
  QGroupBox* parametersGroup = nullptr;  // 1051
  QLabel* firstCaption = nullptr;        // 1007
  QLabel* secondCaption = nullptr;       // 1008
  QLineEdit* first = nullptr;            // 1160
  QLineEdit* second = nullptr;           // 1161
  QLabel* firstUnit = nullptr;           // 1044
  QLabel* secondUnit = nullptr;          // 1046
  QLabel* thirdCaption = nullptr;        // 1164
  QLineEdit* third = nullptr;            // 1178
  QLabel* thirdUnit = nullptr;           // 1043
  QLabel* propertyCaption = nullptr;     // 1050
  QTreeWidget* propertyTree = nullptr;   // 1049
  QGroupBox* propertyGroup = nullptr;    // 1052
  QComboBox* method = nullptr;           // 1053
  QLabel* valueCaption = nullptr;        // 1165
  QLineEdit* value = nullptr;            // 1179
  QLabel* nowCaption = nullptr;          // 1166
  QLineEdit* now = nullptr;              // 1180
  QPushButton* addStep = nullptr;        // 1009
  QPushButton* addSubstep = nullptr;     // 1006
  QPushButton* repeatLast = nullptr;     // 1002
  QPushButton* repeatWhile = nullptr;    // 1029
  QPushButton* closeButton = nullptr;    // 2

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  void StepTypeChanged();
  void GeometricMethodChanged();
  void MethodChanged();
  void SetRepeatButtons();
  void Add(bool newStep);
  void Repeat();
  void RepeatWhile();
  void HighlightLabels();
  int CheckedMethod() const;
  SerialView& view_;
  CLProblem& problem_;
  LabelPanel panel_;
  bool opened_ = false;
  static bool refreshPosted_;
};

}  // namespace tvl::gui
