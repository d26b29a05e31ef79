#pragma once
// The model export's file dialog (a save dialog with the choice between the whole model and
// the selection) and the 2D model window's import and export commands.

#include <QFileDialog>
#include <filesystem>
#include <functional>

#include "model/exchange/export_model.h"

class QRadioButton;

namespace kv::sketch2d {

class View2d;

class ExportFileDialog : public QFileDialog {
public:
  /// selectionOnly: there is a selection (the choice is offered and starts on it).
  ExportFileDialog(const QString& initialPath, bool selectionOnly, QWidget* parent = nullptr);
  QRadioButton* allObjects() const { return all_; }
  QRadioButton* selectedOnly() const { return selected_; }
  bool selectionOnly() const { return selectionOnly_; }
  /// The format of the chosen filter: 0 DXF, 1 mesh text, 2 any other.
  std::int32_t format() const;

private:
  QRadioButton* all_;
  QRadioButton* selected_;
  bool selectionOnly_;
};

/// Runs the dialog for the document at docPath; fills the request on OK.
bool AskExportFile(ModelSpace::ExportRequest& request, bool& selectionOnly, const std::string& docPath,
                   QWidget* parent);

/// The window's export command: the dialog chooses file and format.
void RunExportCommand(View2d& view);
/// Asks for a DXF file and imports it with a progress window; Esc or the window's Cancel take
/// the import back whole. True when the drawing was imported.
bool ImportDrawing(ModelSpace::CModelDocImpl& doc, const ModelSpace::SelectionContext& context,
                   const std::function<std::filesystem::path()>& ask);
/// The window's import command: asks for a DXF file, imports it and shows the whole model.
void RunImportCommand(View2d& view);

}  // namespace kv::sketch2d
