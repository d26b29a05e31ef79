#pragma once
// The contour windows: the dialog that assembles a compound contour from edge or block labels
// (opened from the value dialog), and the modeless window of a study view from which tables
// or X-Y plots of the field along a label or compound contour open in the main program for the
// problems selected in the results list, and the chooser that picks one label or compound
// contour by name.

#include <QDialog>
#include <memory>

#include "variation/gui/gui_helpers.h"
#include "variation/model/label_tree.h"
#include "variation/model/records.h"

class QPushButton;
class QTextEdit;

namespace tvl {
class CLProblem;
}

namespace tvl::gui {

class StudyView;

class ContourDialog : public QDialog {
public:
  ContourDialog(CLProblem& problem, QWidget* parent = nullptr);
  ~ContourDialog() override;
  CLContour contour;

  void Open();
  void Add();
  void Close();
  void ChangeDirection();
  void DeleteLast();
  void accept() override;

  QTreeWidget* labelTree = nullptr;     // 1000
  QTextEdit* text = nullptr;            // 1003
  QPushButton* addButton = nullptr;     // 1026
  QPushButton* closeButton = nullptr;   // 1030
  QPushButton* directionButton = nullptr;  // 1029
  QPushButton* deleteButton = nullptr;  // 1028

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Refuse(int id);
  CLProblem& problem_;
  std::unique_ptr<TreeWidgetSink> sink_;
  std::unique_ptr<CLabelTree> labels_;
  bool opened_ = false;
};

class ViewContoursWindow : public QDialog {
public:
  explicit ViewContoursWindow(StudyView& view);
  ~ViewContoursWindow() override;
  /// The tree from the study's base problem again, the last contour used selected.
  void Refill();
  /// Table (true) or X-Y plot of the selected contour for the selected problems.
  void ViewContour(bool table);

  QTreeWidget* contourTree = nullptr;  // 1000
  QPushButton* tableButton = nullptr;  // 1067
  QPushButton* plotButton = nullptr;   // 1068
  QPushButton* closeButton = nullptr;  // 1069
  std::string lastName;

private:
  StudyView& view_;
  std::unique_ptr<TreeWidgetSink> sink_;
};

class ChooseContourDialog : public QDialog {
public:
  ChooseContourDialog(StudyView& view, CLProblem& problem, QWidget* parent = nullptr);
  ~ChooseContourDialog() override;
  /// In: the item selected at opening; out (after OK): the chosen item's text.
  std::string name;

  void Open();
  void accept() override;

  QTreeWidget* contourTree = nullptr;  // 1000

protected:
  void showEvent(QShowEvent* event) override;

private:
  StudyView& view_;
  CLProblem& problem_;
  std::unique_ptr<TreeWidgetSink> sink_;
  bool opened_ = false;
};

/// Inserts the "Compound Contours" group with the study's contours not marked deleted (item
/// data number x 200 + 40), sorted and expanded; returns the group.
QTreeWidgetItem* InsertCompoundContourItems(QTreeWidget* tree, const std::vector<CLContour>& contours);

}  // namespace tvl::gui
