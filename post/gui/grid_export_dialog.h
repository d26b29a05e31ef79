#pragma once
// The grid export wizard's dialog over its engine: welcome (mesh or grid file), quantities
// (the checked list, area, steps, grid size), file (format, columns, name and folder) and mesh
// (name and folder). Finish checks the target, takes the pages into the run's settings and
// writes the file with the engine's writers.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <memory>

#include "post/valuesview/grid_export.h"

namespace kv::post::gui {

class GridExportDialog : public QDialog {
public:
  GridExportDialog(const ResultsDocument& doc, QWidget* parent);
  ~GridExportDialog() override;

  valuesview::GridExportWizard& Wizard() { return *wizard_; }
  QStackedWidget* Pages() const { return pages_; }
  // Welcome.
  QRadioButton *meshChoice = nullptr, *gridChoice = nullptr;
  // Quantities.
  QListWidget* QuantityList() const { return quantities_; }
  QLineEdit *x1 = nullptr, *y1 = nullptr, *x2 = nullptr, *y2 = nullptr, *dx = nullptr, *dy = nullptr;
  QCheckBox* countsLine = nullptr;
  QRadioButton *zerosWithoutValue = nullptr, *skipWithoutValue = nullptr;
  QPushButton *checkAll = nullptr, *clearAll = nullptr;
  QLabel* GridSizeText() const { return gridSize_; }
  // File.
  QRadioButton *text = nullptr, *binary = nullptr, *rowOrder = nullptr, *columnOrder = nullptr;
  QListWidget* SeparatorList() const { return separators_; }
  QComboBox *letter = nullptr, *width = nullptr, *precision = nullptr;
  QCheckBox *names = nullptr, *symbols = nullptr, *units = nullptr, *joiner = nullptr;
  QLineEdit *fileName = nullptr, *folder = nullptr;
  // Mesh.
  QLineEdit *meshName = nullptr, *meshFolder = nullptr;
  QPushButton *back = nullptr, *next = nullptr, *finish = nullptr, *cancel = nullptr, *browse = nullptr,
              *meshBrowse = nullptr;
  QLabel* Failure() const { return failure_; }

private:
  void ShowPage();
  void ShowButtons();
  void OnNext();
  void OnBack();
  void OnFinish();
  void OnBrowse(bool mesh);
  /// Reads the six number fields; a text that is no number keeps the page and says why.
  bool ReadNumbers();
  void UpdateGridSize();
  void FillSeparators();
  void ShowFailure(int id);

  std::unique_ptr<valuesview::GridExportWizard> wizard_;
  const ResultsDocument& doc_;
  QStackedWidget* pages_ = nullptr;
  QListWidget *quantities_ = nullptr, *separators_ = nullptr;
  QLabel *gridSize_ = nullptr, *failure_ = nullptr;
  QWidget* textOnly_ = nullptr;
  bool filling_ = false;
};

/// The export command of a general results document: runs the wizard modally; Finish writes
/// the file and keeps the choices for the next export of the run.
void RunGridExport(const ResultsDocument& doc, QWidget* parent);

}  // namespace kv::post::gui
