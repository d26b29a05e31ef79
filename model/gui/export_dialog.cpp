/*
 * Connects the 2D view's import and export commands to Qt file dialogs. For an export, ExportModel
 * gets a callback that runs the dialog and writes path, format and selection choice back through
 * its references; false means the user cancelled. For an import, the callback returns the chosen
 * path, and an empty path stands for cancel. Both callbacks capture locals by reference, so they
 * may only be called while the command function is still running.
 */
#include "model/gui/export_dialog.h"

#include <filesystem>

#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include "common/resource_texts.h"
#include "core/gui/progress_dialog.h"
#include "model/gui/view2d.h"

namespace kv::sketch2d {

using namespace ModelSpace;

namespace {
QString Text(unsigned id) { return QString::fromStdString(kv::common::LoadResString(id)); }
}  // namespace

ExportFileDialog::ExportFileDialog(const QString& initialPath, bool selectionOnly, QWidget* parent)
    : QFileDialog(parent, Text(32771)), selectionOnly_(selectionOnly) {
  // Our own widgets join the dialog's layout, so it cannot be the platform's dialog.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setDefaultSuffix(Text(32769));
  setNameFilters({Text(32770), Text(32777), Text(31416)});
  setLabelText(QFileDialog::Accept, Text(32779));
  selectFile(initialPath);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  all_ = new QRadioButton(Text(31417));
  selected_ = new QRadioButton(Text(31418));
  all_->setObjectName("allObjects");
  selected_->setObjectName("selectedOnly");
  column->addWidget(all_);
  column->addWidget(selected_);
  (selectionOnly ? selected_ : all_)->setChecked(true);
  // Without a selection there is nothing to choose.
  all_->setEnabled(selectionOnly);
  selected_->setEnabled(selectionOnly);
  // Connected after the initial setChecked, since selectionOnly_ already holds the starting value.
  // The two buttons exclude each other, so watching one of them is enough.
  connect(selected_, &QRadioButton::toggled, this, [this](bool on) { selectionOnly_ = on; });
  // rowCount() is the first row below the dialog's own controls, and -1 spans the remaining
  // columns. Adding box to the layout also makes it a child of the dialog, which then owns it.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
}

std::int32_t ExportFileDialog::format() const {
  // The index relies on the order given to setNameFilters in the constructor; reordering the
  // filters there changes the format written. Index 2, or -1 for an unknown filter, gives
  // kExportNotChosen.
  const int index = static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
  return index == 0 ? kExportDxf : index == 1 ? kExportMeshText : kExportNotChosen;
}

bool AskExportFile(ExportRequest& request, bool& selectionOnly, const std::string& docPath, QWidget* parent) {
  std::filesystem::path initial(docPath);
  // Without an argument this strips the extension, so "plate.abc" is offered as "plate" and the
  // default suffix can be added to it.
  initial.replace_extension();
  ExportFileDialog dialog(QString::fromStdString(initial.string()), selectionOnly, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  request.path = files.isEmpty() ? std::string() : files.front().toStdString();
  request.format = dialog.format();
  selectionOnly = dialog.selectionOnly();
  return true;
}

void RunExportCommand(View2d& view) {
  CModelDocImpl& doc = view.document();
  const std::string docPath = doc.GetPathName().string();
  ExportModel(doc, ExportRequest{}, view.selectionContext(), [&](ExportRequest& r, bool& selectionOnly) {
    return AskExportFile(r, selectionOnly, docPath, &view);
  });
}

bool ImportDrawing(CModelDocImpl& doc, const SelectionContext& context, const std::function<std::filesystem::path()>& ask) {
  // The progress dialog is passed as a factory, so it is built only when ImportDxf calls for it.
  return ImportDxf(doc, {}, context, ask, [&] { return kv::lib::MakeProgressDialog(doc.GetTitle()); });
}

void RunImportCommand(View2d& view) {
  const bool imported = ImportDrawing(view.document(), view.selectionContext(), [&] {
    QFileDialog dialog(&view, Text(31419), QString(), Text(32770) + ";;" + Text(31416));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::filesystem::path();
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
  });
  if (imported) view.zoomToExtents();
}

}  // namespace kv::sketch2d
