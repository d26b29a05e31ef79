#pragma once
// The study view: the study on its tabs (start page with the base problem, the values, the
// study's own items, the results table and the plot), the commands on the values and on the
// generated problems, and the serial study's view with its steps tree, the recording of steps
// through the step dialog and its "Get Results" run under the progress window.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "variation/gui/gui_helpers.h"
#include "variation/study/errors.h"
#include "variation/study/study_doc.h"

class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace tvl::gui {

class PlotControl;
class ProgressWindow;
class StepDialog;
class ViewContoursWindow;

enum StudyTab : int { kStartTab = 0, kValuesTab = 1, kItemsTab = 2, kResultsTab = 3, kPlotsTab = 4 };

class StudyView : public QWidget, public StudyViewLink {
public:
  StudyView(CTVLDoc& document, QWidget* parent = nullptr);
  ~StudyView() override;
  CTVLDoc& Document() { return document_; }

  /// The one-time set-up and the first showing of the document.
  void InitialUpdate();
  /// Stores the tab as the view page (6 or more: 0), selects and shows it.
  void SelectPage(int tab);
  virtual void OnTabChanged(int tab);
  virtual void RefillResultList();
  virtual int GetValueDialogId() const { return 0; }
  virtual void EditStudyItem() {}
  virtual void GetResults() {}
  virtual bool ApplyBaseProblem(const std::string& path);

  // StudyViewLink
  void SelectStudyKindTab(int kind) override;
  void SetBaseProblemText(const std::string& text) override;
  void RefillStudyItems() override {}
  void RefillValueList() override;
  void RefillStatistics() override {}

  // The commands.
  void AddValues();
  bool AddValue(const CLValDescr& value);
  void EditSelectedValue();
  void DeleteSelectedValues();
  void MoveSelectedValues(int direction);
  void ViewModels();
  void ViewFields();
  /// The contours window (made on first use), shown and refilled.
  void ViewContours();
  /// Tables (table) or X-Y plots along the contour of that name for the selected problems.
  void ViewContour(bool table, const std::string& name);
  /// The contours window once made (none before).
  ViewContoursWindow* ContoursWindow() const { return contours_; }
  virtual void Copy();
  void ChooseBaseProblem();
  void UseCurrentProblem();
  void UpdateWarningsLine();
  /// The first button of the tab (edit value, edit item, view models).
  void FirstButton();
  /// A double click on a results cell: for a value column the row's results open in the main
  /// program (at the time of the last value), with the X-Y plot along a contour value's
  /// contour; any other column does what the first button does.
  void OpenCellResult(int row, int column);
  /// The context menus of the results and values lists, their items enabled by the selection
  /// (the right click shows them at the cursor).
  QMenu* MakeResultsMenu(QWidget* parent);
  QMenu* MakeValuesMenu(QWidget* parent);
  /// The row tooltip of the results list.
  std::string RowToolTip(int row) const;

  /// Asks for the base problem's file; empty when cancelled. The platform's dialog unless a
  /// test puts its own.
  std::function<std::string()> chooseBaseProblemFile;
  /// The type tab chose a study kind (the main window makes the new study).
  std::function<void(int kind)> studyKindChosen;

  // The controls.
  QTabBar* pageTabs = nullptr;      // 1010
  QTabBar* typeTabs = nullptr;      // 1100
  QTextEdit* description = nullptr; // 1014
  QLabel* baseProblemLabel = nullptr;
  QLineEdit* baseProblemText = nullptr;  // 1000
  QPushButton* baseProblemButton = nullptr;  // 1015
  QTableWidget* valuesList = nullptr;   // 1012
  QTableWidget* resultsList = nullptr;  // 1011
  QLineEdit* warningsLine = nullptr;    // 1005
  QPushButton* addValuesButton = nullptr;  // 1003
  QPushButton* studyItemsButton = nullptr; // 1001
  QPushButton* getResultsButton = nullptr; // 1019
  QPushButton* button1022 = nullptr;
  QPushButton* button1023 = nullptr;
  QPushButton* button1009 = nullptr;
  QPushButton* button1013 = nullptr;
  PlotControl* plot = nullptr;     // 1029
  QLabel* xLabel = nullptr;        // 1032
  QComboBox* xBox = nullptr;       // 1030
  QLabel* yLabel = nullptr;        // 1033
  QComboBox* yBox = nullptr;       // 1031
  bool warningsShown = true;

  /// The maximum and minimum rows of the value columns.
  CLProblem maximumRow, minimumRow;
  CLProblem workingProblem, savedWorkingProblem;

protected:
  /// The derived view's own controls beside the lists (the steps tree).
  QWidget* itemsArea = nullptr;
  void ShowButtonForTab(int tab, const int (&texts)[6], QPushButton* button);
  /// The start page's description: the strings first .. end - 1 joined.
  void LoadDescription(int first, int end);
  /// The values list's columns: string id, width, right-aligned.
  struct ValueColumn {
    int id, width;
    bool right;
  };
  std::vector<ValueColumn> valueColumns_{{343, 280, false}, {344, 130, false}};
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* plotRow_ = nullptr;
  QVBoxLayout* buttons_ = nullptr;
  void FillColumnBoxes();
  /// The results list as the document's row writer.
  class Rows;
  std::unique_ptr<Rows> rows_;
  std::unique_ptr<TableSink> resultsSink_, valuesSink_;
  CTVLDoc& document_;
  bool initialised_ = false;
  ViewContoursWindow* contours_ = nullptr;
};

class SerialView : public StudyView {
public:
  SerialView(CSADoc& document, QWidget* parent = nullptr);
  CSADoc& Serial() { return serial_; }

  void OnTabChanged(int tab) override;
  int GetValueDialogId() const override { return 168; }
  void RefillStudyItems() override;
  void EditStudyItem() override;
  void GetResults() override;
  bool ApplyBaseProblem(const std::string& path) override;
  void RefillResultList() override;

  // The call-backs of the step dialog.
  bool AddStep(const CLAction& action, bool newStep, StepDialog* dialog);
  bool InsertStep(const CLAction& action, bool newStep);
  bool RepeatStep(bool insertMode, StepDialog* dialog);
  bool RepeatWhilePossible(bool insertMode, StepDialog* dialog);

  void RecordSteps();
  void InsertSteps();
  void DeleteStep();
  /// The contour button: a label or compound contour picked in the chooser (starting at the
  /// one shown beside the button), then its X-Y plot for the selected problems.
  void ChooseContour();
  /// The steps menu (Record, Edit, Insert, Delete); the right click first selects the item
  /// under the cursor, or clears the selection.
  QMenu* MakeStepsMenu(QWidget* parent);
  /// The text colour of a results cell (row, column).
  QColor CellColour(int row, int column) const;
  void ColourResults();

  /// The progress window of the running "Get Results" (none between runs).
  ProgressWindow* runProgress = nullptr;

  QTreeWidget* stepsTree = nullptr;  // 1004
  QPushButton* contourButton = nullptr;  // 1006
  QLineEdit* contourText = nullptr;      // 1041
  int currentStep = 0;
  int selectedStep = 0;
  int selectedAction = 0;

private:
  bool RepeatOnce();
  bool SelectedTreeItem();
  void RenewRootText();
  CSADoc& serial_;
  std::unique_ptr<TreeWidgetSink> stepsSink_;
};

class ToleranceView : public StudyView {
public:
  ToleranceView(CTADoc& document, QWidget* parent = nullptr);
  CTADoc& Tolerance() { return tolerance_; }

  void OnTabChanged(int tab) override;
  int GetValueDialogId() const override { return 169; }
  void RefillStudyItems() override;
  void RefillStatistics() override;
  void RefillResultList() override;
  void GetResults() override;
  void EditStudyItem() override;
  /// The variations dialog's call-back: the variation joins the study.
  bool AddVariation(const CLVariation& variation);
  /// "Add Variations": the variations dialog in add mode.
  void AddVariations();
  void DeleteVariations();
  /// The variations menu (Add, Edit, Delete); the right click keeps the selection.
  QMenu* MakeVariationsMenu(QWidget* parent);
  void CopyStatistics();
  void Copy() override;
  /// The plot kind box chose a kind (0 histogram, 1 X-Y plot).
  void PlotKindChanged();
  /// The cell colours of the results list (text, background).
  std::pair<QColor, QColor> CellColours(int row, int column) const;
  void ColourResults();

  QTableWidget* variationsList = nullptr;  // 1017
  QTableWidget* statisticsList = nullptr;  // 1021
  QComboBox* runsBox = nullptr;            // 1028
  QComboBox* plotKindBox = nullptr;        // 1034
  QLabel* valueLabel = nullptr;            // 1035
  QComboBox* valueBox = nullptr;           // 1036
  QLabel* statisticsLabel = nullptr;       // 1024
  QLabel* unsolvedNote = nullptr;          // 1025
  ProgressWindow* runProgress = nullptr;

private:
  CTADoc& tolerance_;
  std::unique_ptr<TableSink> variationsSink_, statisticsSink_;
};

class OptimisationView : public StudyView {
public:
  OptimisationView(COPDoc& document, QWidget* parent = nullptr);
  COPDoc& Optimisation() { return optimisation_; }

  void OnTabChanged(int tab) override;
  int GetValueDialogId() const override { return 224; }
  void RefillStudyItems() override;
  void RefillResultList() override;
  void GetResults() override;
  void EditStudyItem() override;
  bool AddVariation(const CLVariation& variation);
  /// "Add Variations": the variations dialog in add mode.
  void AddVariations();
  void DeleteVariations();
  std::pair<QColor, QColor> CellColours(int row, int column) const;
  /// Runs the command lines of a text file from the base problem under the progress window.
  bool LoadStepsFromFile(const std::string& path);
  /// Asks for the file of "Load Steps from File" (empty when cancelled); a test may put its own.
  std::function<std::string()> chooseStepsFile;

  QTableWidget* variationsList = nullptr;  // 1017
  QComboBox* maxRunsBox = nullptr;         // 1028
  ProgressWindow* runProgress = nullptr;

private:
  COPDoc& optimisation_;
  std::unique_ptr<TableSink> variationsSink_;
};

/// Removes the variations of the selected rows with their applied changes in every problem,
/// after the question; the number removed (status text 572 or 584).
int DeleteSelectedVariations(CTVLDoc& document, QTableWidget* list, int statusText);

/// Makes the view of a document's kind (the serial study's for now for every kind).
StudyView* MakeStudyView(CTVLDoc& document, QWidget* parent);

}  // namespace tvl::gui
