#pragma once
// The optimisation variations dialog ("Add Variations"): one variation of the optimisation's
// search space, a displacement along a segment or in any direction, a rotation or a scaling
// between two limits of the objects that carry the chosen labels, or a property between two
// limits. In add mode every "Add" hands the variation to the view; in edit mode the changed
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

class OptimisationView;

class VariationDialog : public QDialog {
public:
  VariationDialog(OptimisationView& view, CLProblem& problem, QWidget* parent = nullptr);
  ~VariationDialog() override;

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
  QCheckBox* anyDirection = nullptr;     // 1009
  QGroupBox* parametersGroup = nullptr;  // 1051
  QLabel* firstCaption = nullptr;        // 1007
  QLabel* secondCaption = nullptr;       // 1008
  QLineEdit* first = nullptr;            // 1160
  QLineEdit* second = nullptr;           // 1161
  QLabel* firstUnit = nullptr;           // 1044
  QLabel* secondUnit = nullptr;          // 1046
  QLabel* thirdCaption = nullptr;        // 1164
  QLineEdit* third = nullptr;            // 1178 (the upper angle or factor)
  QLabel* fourthCaption = nullptr;       // 1010
  QLineEdit* fourth = nullptr;           // 1162
  QLabel* fourthUnit = nullptr;          // 1045
  QLabel* fifthCaption = nullptr;        // 1011
  QLineEdit* fifth = nullptr;            // 1163
  QLabel* fifthUnit = nullptr;           // 1047
  QLineEdit* sixth = nullptr;            // 1181 (the lower angle or factor)
  QLabel* thirdUnit = nullptr;           // 1043
  QLabel* propertyCaption = nullptr;     // 1050
  QTreeWidget* propertyTree = nullptr;   // 1049
  QGroupBox* propertyGroup = nullptr;    // 1052
  QLineEdit* minimum = nullptr;          // 1079
  QLineEdit* maximum = nullptr;          // 1179
  QCheckBox* relative = nullptr;         // 1081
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
  /// The six edits of the geometric numbers from the variation's fields by its kind, and back.
  void PutNumbers();
  void FillPropertyTree();
  void ShowCurrentValue();
  void Add();
  int CheckedMethod() const;
  OptimisationView& view_;
  CLProblem& problem_;
  LabelPanel panel_;
  bool opened_ = false;
  static bool refreshPosted_;
};

}  // namespace tvl::gui
