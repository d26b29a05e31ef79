#pragma once
// Choosing a picture file and its magnification: the file dialog carries a combo box of
// magnifications (window size, 2, 4, 5, 8 and 10 times, a custom value and "Other..."), and
// the picture settings dialog enters a custom magnification of 1 to 20.

#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class vtkRenderWindow;

namespace kv::visual {

struct PictureExportJob {
  /// (item id, magnification): 2017 the custom entry, 2018 the one that opens the dialog.
  std::vector<std::pair<int, int>> choices{{2011, 1}, {2012, 2}, {2013, 4}, {2014, 5},
                                           {2015, 8}, {2016, 10}, {2017, 0}, {2018, -1}};
  std::string path;
  int fileType = 2;  ///< 1 JPEG, 2 PNG, 3 BMP
  int width = 0, height = 0;
  int quality = 95;
  int magnification = 1;
};

/// "Window size (400 × 300) pixels", "×2  : (800 × 600) pixels", "Other...".
QString DescribeMagnification(const PictureExportJob& job, int factor, bool withLabel);

class PictureSettingsDialog : public QDialog {
public:
  PictureSettingsDialog(const PictureExportJob& job, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  QLabel* baseText() const { return base_; }
  QLabel* sizeText() const { return size_; }
  int value() const { return value_; }

private:
  void OnEdited(const QString& text);
  void Refresh();
  const PictureExportJob& job_;
  int value_;
  QLineEdit* edit_;
  QLabel* base_;
  QLabel* size_;
  static constexpr int kMinimum = 1, kMaximum = 20;
};

/// Fills the magnification combo from the job (the custom entry left out while it has no value).
void FillMagnificationCombo(QComboBox& combo, const PictureExportJob& job);
/// After a custom value: the listed item of that value, else a custom item for it.
void ApplyCustomMagnification(QComboBox& combo, PictureExportJob& job, int value);

/// The name an export proposes for a document: its folder and name without the file name's
/// extension ("motor_v1.2.mod" proposes "motor_v1.2"); a file name without one stays whole.
std::string ProposedExportName(const std::string& documentPath);

/// The picture export of a window: the file dialog ("picture-export", filters JPEG, PNG, BMP)
/// with the combo, then the file; true when a file was written. The document's path proposes
/// the name; the chosen filter decides the format, its extension added when the name lacks it.
bool ExportPictureInteractive(vtkRenderWindow* window, const std::string& documentPath, QWidget* parent);

/// The scene export of a window: the file dialog ("scene-export", filters VRML, X3D), then the
/// file; as the picture export otherwise. Failures are shown; true when a file was written.
bool ExportSceneInteractive(vtkRenderWindow* window, const std::string& documentPath, QWidget* parent);

}  // namespace kv::visual
