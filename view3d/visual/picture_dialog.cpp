/*
 * Lets the user pick a file, a format and, for pictures, a magnification, and hands them to
 * ExportScene. The two interactive functions at the end build a QFileDialog, prepare it with
 * PrepareSaveDialog, run it and read the answer back with ChosenTarget. The picture export also
 * carries a PictureExportJob, which the combo box handler changes while the dialog is open and
 * which is read once it closes. Combo items store their id and magnification together as a QPoint,
 * x the id and y the magnification, so no handler has to parse an item's text.
 */
#include "view3d/visual/picture_dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <vtkRenderWindow.h>

#include "platform/base/res/resource_module.h"
#include "view3d/visual/scene_export.h"

namespace kv::visual {

namespace {

QString Res(unsigned id) { return QString::fromStdString(kv::base::LoadResString(id)); }

}  // namespace

// A negative factor gives just the text of the entry that opens the settings dialog, whatever
// withLabel says. Factors above 1 scale both sides: a 400 by 300 window at 4 reads 1600 by 1200.
QString DescribeMagnification(const PictureExportJob& job, int factor, bool withLabel) {
  const QChar times(0x00D7);
  if (factor == 1)
    return (withLabel ? Res(36312) : QString()) + QString(" (%1 %2 %3) ").arg(job.width).arg(times).arg(job.height) + Res(36313);
  if (factor < 0) return Res(36314);
  QString text;
  // The field width of -2 pads a one-digit factor on the right, so 2 and 10 take the same number
  // of characters.
  if (withLabel) text = QString(times) + QString("%1").arg(factor, -2) + " : ";
  return text + QString("(%1 %2 %3) ").arg(factor * job.width).arg(times).arg(factor * job.height) + Res(36313);
}

// The job is kept by reference and must outlive the dialog. Its magnification is clamped on the
// way in, so a job at 0 starts at 1.
PictureSettingsDialog::PictureSettingsDialog(const PictureExportJob& job, QWidget* parent)
    : QDialog(parent), job_(job), value_(std::clamp(job.magnification, kMinimum, kMaximum)) {
  edit_ = new QLineEdit(QString::number(value_));
  base_ = new QLabel;
  size_ = new QLabel;
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // textEdited fires for typing but not for setText, so OnEdited can correct the field without
  // calling itself.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { OnEdited(t); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addWidget(base_);
  layout->addWidget(size_);
  layout->addWidget(buttons);
  Refresh();
}

void PictureSettingsDialog::OnEdited(const QString& text) {
  const std::string s = text.toStdString();
  const char* begin = s.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an earlier ERANGE would otherwise be
  // taken for this one.
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  // Text with no leading number, an emptied field included, and numbers beyond int put the last
  // value back; 99999999999 is therefore refused, not clamped.
  if (end == begin || errno == ERANGE || v > INT_MAX || v < INT_MIN) {
    edit_->setText(QString::number(value_));
    return;
  }
  if (v <= 0) return;  // left as typed; OK keeps the last value
  // Typing 25 stores 20 and rewrites the field; typing 7 stores 7 and leaves the text alone.
  const int clamped = static_cast<int>(std::clamp<long>(v, kMinimum, kMaximum));
  if (clamped != v) edit_->setText(QString::number(clamped));
  value_ = clamped;
  Refresh();
}

void PictureSettingsDialog::Refresh() {
  base_->setText(DescribeMagnification(job_, 1, false));
  size_->setText(DescribeMagnification(job_, value_, true));
}

// The entry 2018 stays although its magnification is -1, since only 2017 is dropped for having no
// value.
void FillMagnificationCombo(QComboBox& combo, const PictureExportJob& job) {
  combo.clear();
  for (auto [id, m] : job.choices) {
    if (id == 2017 && m <= 0) continue;
    combo.addItem(DescribeMagnification(job, m, true), QVariant::fromValue(QPoint(id, m)));
  }
  combo.setCurrentIndex(0);
}

// With the default choices, 4 selects the listed item at index 2, while 7 puts a custom item at
// index 6 and the entry 2018 after it at index 7. setCurrentIndex does not emit activated, so the
// export dialog's handler is not run again from here.
void ApplyCustomMagnification(QComboBox& combo, PictureExportJob& job, int value) {
  job.magnification = value;
  for (int k = 0; k < combo.count(); ++k) {
    const QPoint item = combo.itemData(k).toPoint();
    if (item.x() != 2017 && item.x() != 2018 && item.y() == value) {
      combo.setCurrentIndex(k);
      return;
    }
  }
  // Going from the back keeps the indexes still to be visited valid while items are removed.
  for (int k = combo.count() - 1; k >= 0; --k)
    if (const int id = combo.itemData(k).toPoint().x(); id == 2017 || id == 2018) combo.removeItem(k);
  // The job keeps the value too, so a later FillMagnificationCombo would list the custom entry.
  for (auto& [id, m] : job.choices)
    if (id == 2017) m = value;
  combo.addItem(DescribeMagnification(job, value, true), QVariant::fromValue(QPoint(2017, value)));
  combo.setCurrentIndex(combo.count() - 1);
  combo.addItem(DescribeMagnification(job, -1, true), QVariant::fromValue(QPoint(2018, -1)));
}

// A document path without a folder gives a bare name, and PrepareSaveDialog then leaves the
// dialog's folder alone.
std::string ProposedExportName(const std::string& documentPath) {
  if (documentPath.empty()) return {};
  const std::filesystem::path p(documentPath);
  return (p.parent_path() / p.stem()).string();
}

namespace {

/// A save dialog over the document's folder and name without its extension.
void PrepareSaveDialog(QFileDialog& dialog, const char* objectName, const QStringList& filters, int chosen,
                       const std::string& documentPath) {
  dialog.setObjectName(QString::fromLatin1(objectName));
  // The child widgets looked up below, and the grid that the picture export extends, belong to
  // Qt's own dialog and are not there in a native one.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[chosen]);
  const std::string proposed = ProposedExportName(documentPath);
  if (!proposed.empty()) {
    const std::filesystem::path p(proposed);
    if (!p.parent_path().empty()) dialog.setDirectory(QString::fromStdString(p.parent_path().string()));
    dialog.selectFile(QString::fromStdString(p.filename().string()));
  }
  // Choosing a filter makes the dialog put the filter's extension in place of what follows the
  // name's last dot; a name whose last dot is no picture or scene extension ("motor_v1.2")
  // keeps its whole text, and the export adds the extension.
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (types == nullptr || name == nullptr) return;
  auto before = std::make_shared<QString>();
  // The combo's index changes before the dialog rewrites the name, so the text saved here is still
  // the typed one; filterSelected comes after the rewrite. For "motor_v1.2" and a change to JPEG
  // the dialog makes "motor_v1.jpg", and the second handler restores the saved name.
  QObject::connect(types, QOverload<int>::of(&QComboBox::currentIndexChanged), &dialog, [before, name](int) { *before = name->text(); });
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [before, name](const QString&) {
    if (before->isEmpty() || name->text() == *before) return;
    if (SceneFormatOf(before->toStdString()) == SceneFormat::kUnknown) name->setText(*before);
  });
}

/// The chosen file with the chosen filter's format: its extension added when the name lacks it.
std::pair<std::filesystem::path, SceneFormat> ChosenTarget(const QFileDialog& dialog, const std::vector<SceneFormat>& formats) {
  // The filter's index picks the format, so formats must be non-empty and in the order of the name
  // filters. Callers check that a file was selected before front() is taken here.
  const int index = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
  const SceneFormat format = index >= 0 && index < static_cast<int>(formats.size()) ? formats[static_cast<std::size_t>(index)] : formats.front();
  return {WithFormatExtension(dialog.selectedFiles().front().toStdString(), format), format};
}

}  // namespace

bool ExportPictureInteractive(vtkRenderWindow* window, const std::string& documentPath, QWidget* parent) {
  if (window == nullptr) return false;
  // Declared before the dialog because the combo's handler holds a reference to it.
  PictureExportJob job;
  job.width = window->GetSize()[0];
  job.height = window->GetSize()[1];
  QFileDialog dialog(parent, Res(32711).section('\n', 1, 1));
  PrepareSaveDialog(dialog, "picture-export", {"JPEG (*.jpg)", "PNG (*.png)", "BMP (*.bmp)"}, 1, documentPath);
  auto* combo = new QComboBox(&dialog);
  combo->setObjectName(QStringLiteral("magnification"));
  FillMagnificationCombo(*combo, job);
  QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), &dialog, [&job, combo, &dialog](int index) {
    const QPoint item = combo->itemData(index).toPoint();
    if (item.y() > 0 && item.x() != 2017) {
      job.magnification = item.y();
      return;
    }
    if (item.x() == 2017) {
      job.magnification = item.y();
      return;
    }
    // Only the entry 2018 gets this far. Cancelling the settings leaves job.magnification as it
    // was.
    PictureSettingsDialog settings(job, &dialog);
    if (settings.exec() == QDialog::Accepted) ApplyCustomMagnification(*combo, job, settings.value());
  });
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(Res(36310), &dialog), row, 0);
    grid->addWidget(combo, row, 1);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const auto [path, format] = ChosenTarget(dialog, {SceneFormat::kJpeg, SceneFormat::kPng, SceneFormat::kBmp});
  job.fileType = format == SceneFormat::kJpeg ? 1 : format == SceneFormat::kBmp ? 3 : 2;
  job.path = path.string();
  // An empty string means success; anything else is the message shown to the user.
  const std::string error = ExportScene(window, path, format, job.magnification);
  if (!error.empty()) {
    QMessageBox::warning(parent, Res(32711).section('\n', 1, 1), QString::fromStdString(error));
    return false;
  }
  return true;
}

bool ExportSceneInteractive(vtkRenderWindow* window, const std::string& documentPath, QWidget* parent) {
  if (window == nullptr) return false;
  const QString title = Res(31842).section('\n', 0, 0);
  QFileDialog dialog(parent, title);
  // The filters stand in the same order as the formats given to ChosenTarget below; a new format
  // has to be added to both lists.
  PrepareSaveDialog(dialog, "scene-export", {"VRML (*.wrl)", "X3D (*.x3d)"}, 0, documentPath);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const auto [path, format] = ChosenTarget(dialog, {SceneFormat::kVrml, SceneFormat::kX3d});
  const std::string error = ExportScene(window, path, format);
  if (!error.empty()) {
    QMessageBox::warning(parent, title, QString::fromStdString(error));
    return false;
  }
  return true;
}

}  // namespace kv::visual
