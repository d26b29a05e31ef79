#pragma once
// The refinement dialog: whether to refine the mesh adaptively, the minimum and maximum
// number of steps (1 to 10) and the node limit, edited each time a refining policy starts.

#include <QDialog>

#include "problem/solve/policies.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class RefineDialog : public QDialog {
public:
  /// settings: the values to start from (the node limit already proposed); hasResults: the
  /// problem has results to refine from (otherwise refining is the only choice).
  RefineDialog(const ProblemSpace::RefineSettings& settings, bool hasResults, const std::string& problemTitle,
               int currentNodeCount, QWidget* parent = nullptr);

  /// The values as the user left them.
  ProblemSpace::RefineSettings Settings() const;

  /// OK: refused (with the range message shown in the dialog) while the values are invalid.
  void accept() override;

private:
  void UpdateEnabled();

  QRadioButton* solveOnly_;
  QRadioButton* refine_;
  QSpinBox* minimum_;
  QSpinBox* maximum_;
  QLineEdit* nodeLimit_;
  QLabel* error_;
};

/// Makes the refinement dialog the editor of starting refinements (GUI thread).
void InstallRefineSettingsEditor();
