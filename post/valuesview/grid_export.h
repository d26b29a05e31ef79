#pragma once
// The grid export wizard of the general postprocessor as an engine: the run-wide settings, the
// pages' fields taken from a settings record (welcome: mesh or grid file; quantities: the
// offered quantities, area, steps and grid size; file: format, columns and target; mesh:
// target), their checks and navigation, the target check at Finish and the record the pages
// make. The dialog mirrors these; the writers are those of the values engine.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "post/values/export_files.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::valuesview {

namespace GridExportTexts {
inline constexpr int kNonPositiveStep = 32774, kEmptyWidth = 35417, kEmptyHeight = 35418, kNoQuantity = 35445,
                     kMissesModel = 35446, kGridSize = 35447, kOverwrite = 1013, kCannotCreate = 35448;
}

/// The settings shared by every general results document for the whole run (the record's
/// defaults until an export finishes).
values::ExportSettings& GeneralRunExportSettings();
/// The command's start: the run's record, taken from the document while no export finished
/// (quantity mask 0): the model's extent, steps of 5 %, the document's path as file name.
values::ExportSettings& PrepareGeneralExport(const ResultsDocument& doc);

/// The extension of a grid file (text or binary) or of a mesh file, from the file-type texts.
std::string GridExportExtension(bool binary, bool mesh);

struct OfferedQuantity {
  int number = 0;
  std::string text;  ///< name and symbol, label markup stripped
  bool checked = false;
};

/// Points of the grid (each whole part of extent / step, plus 1; corners in either order), or
/// the message of a field that makes it empty (field: 0 x2, 1 y2, 2 dx, 3 dy).
struct GridSize {
  int error = 0, field = -1;
  long long nx = 0, ny = 0;
  long long Count() const { return nx * ny; }
};

class GridExportWizard {
public:
  enum Page { kWelcome, kQuantities, kFile, kMesh };
  enum class Target { Accept, Exists, CannotCreate };

  GridExportWizard(const ResultsDocument& doc, const values::ExportSettings& settings);
  /// Over any results: the quantities it offers (their checks from the settings' mask) and
  /// its model's extent (x1, y1, x2, y2 with x1 <= x2, y1 <= y2).
  GridExportWizard(std::vector<OfferedQuantity> offered, const std::array<float, 4>& extent,
                   const values::ExportSettings& settings);

  Page Current() const { return page_; }
  /// Next only on the welcome page, back and next on the quantities page, back and finish on
  /// the file and mesh pages (none while their file name is empty).
  unsigned Buttons() const;
  /// False when the page refuses to be left (FailureMessage, FailureField say why) or there is
  /// no next page.
  bool Next();
  bool Back();
  int FailureMessage() const { return failure_; }
  int FailureField() const { return failureField_; }

  // Welcome page.
  int choice = 1;  ///< 0 mesh file, 1 grid file
  // Quantities page.
  std::vector<OfferedQuantity> quantities;
  void CheckAll(bool checked);
  bool countsLine = true;
  int withoutValue = 0;  ///< 0 written with zeros, 1 left out
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1, dx = 0.05f, dy = 0.05f;
  GridSize ComputeGridSize() const;
  // File page.
  int separator = 0;  ///< 0 tab, 1 comma, 2 blanks
  bool binary = false;
  int letter = 1;  ///< 0 'e', 1 'g', 2 'f'
  bool joiner = true, names = false, symbols = true, units = true;
  int order = 0;  ///< 0 rows, 1 columns
  int width = 16, precision = 6;
  std::string fileName, folder;
  bool fileConfirmed = false;
  /// Text or binary: the name takes the format's extension in place of its own.
  void SetBinary(bool on);
  void SetFileName(const std::string& name);
  // Mesh page.
  std::string meshName, meshFolder;
  bool meshConfirmed = false;
  void SetMeshName(const std::string& name);
  /// Set by a chosen file (the save dialog asked about overwriting already).
  void ConfirmTarget() { (page_ == kMesh ? meshConfirmed : fileConfirmed) = true; }

  std::filesystem::path TargetPath() const;
  /// Finish's check: accepted when confirmed, or when a test file could be made there (and
  /// was removed again); an existing file is for the user to confirm.
  Target CheckTarget();
  /// The record the pages make.
  values::ExportSettings Collect() const;

private:
  void OnShow(Page page);
  bool LeaveQuantities();
  std::array<float, 4> extent_{};
  Page page_ = kWelcome;
  bool fileShown_ = false, meshShown_ = false;
  int failure_ = 0, failureField_ = -1;
};

/// The quantities a general results document offers: those defined for its problem, up to
/// quantity 8 unless its family is 0, each with its name and symbol.
std::vector<OfferedQuantity> OfferedQuantitiesOf(const ResultsDocument& doc);

/// Writes the file the settings ask for (grid or mesh; nothing for mode 2); empty text or why
/// the file could not be written. A grid tells its progress and stops when told so.
std::string WriteExportFile(const ResultsDocument& doc, const values::ExportSettings& settings,
                            const values::ExportProgress& progress = {});

}  // namespace kv::post::valuesview
