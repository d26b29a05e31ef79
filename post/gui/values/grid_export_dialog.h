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
#include <functional>
#include <memory>
#include <string>

#include "post/valuesview/grid_export.h"

namespace kv::post::hs {
class ExportSource;
struct ExportSettings;
}  // namespace kv::post::hs

namespace kv::post::gui {

/// What becomes of a finished wizard's choices: kept for the run's next export, then written
/// (empty text, or why the file could not be written).
struct GridExportRun {
  std::function<void(const values::ExportSettings&)> keep;
  std::function<std::string(const values::ExportSettings&, const values::ExportProgress&)> write;
};

class GridExportDialog : public QDialog {
public:
  GridExportDialog(const ResultsDocument& doc, QWidget* parent);
  GridExportDialog(std::unique_ptr<valuesview::GridExportWizard> wizard, GridExportRun run, QWidget* parent);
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
  GridExportRun run_;
  QStackedWidget* pages_ = nullptr;
  QListWidget *quantities_ = nullptr, *separators_ = nullptr;
  QLabel *gridSize_ = nullptr, *failure_ = nullptr;
  QWidget* textOnly_ = nullptr;
  bool filling_ = false;
};

/// The export command of a general results document: runs the wizard modally; Finish writes
/// the file and keeps the choices for the next export of the run.
void RunGridExport(const ResultsDocument& doc, QWidget* parent);

/// The export command of a harmonic or stress results document: the same wizard over the
/// document's quantities and extent, starting from its postprocessor's run-wide settings
/// (taken from the document while no export finished); Finish keeps the choices there and
/// writes the file with the document's own writers.
void RunHsGridExport(const hs::ExportSource& doc, hs::ExportSettings& run, const std::string& documentPath,
                     QWidget* parent);

}  // namespace kv::post::gui
