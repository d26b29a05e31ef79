#pragma once
// The tolerance variations dialog ("Add Variations"): one random variation of a tolerance
// study, a displacement in a fixed or random direction, a rotation or a scaling of the objects
// that carry the chosen labels up to a maximum, or a change of one property up to a maximum
// variation. In add mode every "Add" hands the variation to the view; in edit mode the changed
// variation comes back with OK. The label and property panel works as in the step dialog.

#include <QDialog>
#include <memory>

#include "variation/gui/dialog_parts.h"
#include "variation/model/label_tree.h"
#include "variation/model/property_panel.h"
#include "variation/model/variations.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace tvl {
class CLProblem;
}

namespace tvl::gui {

class ToleranceView;

class ToleranceDialog : public QDialog {
public:
  ToleranceDialog(ToleranceView& view, CLProblem& problem, QWidget* parent = nullptr);
  ~ToleranceDialog() override;

  /// 0 add, 1 edit; set before the dialog opens.
  int mode = 0;
  CLVariation variation;

  void Open();
  bool ReadVariation();
  void LabelsChanged();
  /// The explanation of the kind chosen in the controls.
  std::string DescriptionText() const;

  QTreeWidget* labelTree = nullptr;      // 1000
  QComboBox* type = nullptr;             // 1048
  QGroupBox* methodGroup = nullptr;      // 1035
  QRadioButton* displacement = nullptr;  // 1036
  QRadioButton* rotation = nullptr;      // 1037
  QRadioButton* scaling = nullptr;       // 1038
  QCheckBox* randomDirection = nullptr;  // 1009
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
  QLineEdit* maximum = nullptr;          // 1179
  QLineEdit* nominal = nullptr;          // 1180
  QCheckBox* percent = nullptr;          // 1025
  QTextEdit* description = nullptr;      // 1065
  QPushButton* addButton = nullptr;      // 1003
  QPushButton* closeButton = nullptr;    // 2

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  void TypeChanged();
  void MethodChanged();
  void DirectionChanged();
  void FillPropertyTree();
  void ShowCurrentValue();
  void Add();
  int CheckedMethod() const;
  ToleranceView& view_;
  CLProblem& problem_;
  LabelPanel panel_;
  bool opened_ = false;
  static bool refreshPosted_;
};

}  // namespace tvl::gui
