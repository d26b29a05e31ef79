#pragma once
// The add-in's windows: the harmonics dialog (the harmonics of the chosen quantity as an
// amplitude plot, amplitude and phase plots, a table, or the X-Y plot of the approximation),
// and the two small dialogs it opens, the contour period and the quantity choice. Both small
// dialogs apply every change at once; the caller puts the old values back on Cancel.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "addins/harmonics/engine/contour_reader.h"
#include "addins/harmonics/engine/harmonic_analysis.h"
#include "addins/harmonics/engine/settings_file.h"
#include "addins/harmonics/gui/dialogs/harmonics_plots.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QToolButton;
class QTreeWidget;

namespace ondrel::gui {

class HarmonicsDialog : public QDialog {
public:
  HarmonicsDialog(SectionSource& source, HarmonicAnalysis& analysis, SettingsFile& settings,
                  QWidget* parent = nullptr);

  int View() const { return view_; }
  void SetView(int view);
  /// Puts the Part text, recomputes and refreshes (the contour dialog calls it on every change).
  void OnPeriodChanged();
  /// Reads the chosen quantity's values again and recomputes; false when they cannot be read.
  bool OnQuantityChanged();
  HarmonicAnalysis& Analysis() { return analysis_; }
  SectionSource& Source() { return source_; }
  /// The text the copy of the selected rows takes (empty with a message when none is selected).
  std::string SelectedText();
  /// Copies every harmonic or the selected rows to the clipboard.
  void CopyAll();
  void CopySelected();
  /// The harmonics to a text file the user names (the document's name as the default).
  void SaveHarmonics();
  /// The selected harmonic of the amplitude plot to the clipboard (a message when none is).
  void CopySelectedHarmonic();
  /// A plot's picture (as the plot draws it, in SVG, described by the document's name) to the
  /// clipboard, where it is offered as SVG and as PNG, or to an SVG file the user names.
  void CopyPicture(QWidget* plot);
  void SavePicture(QWidget* plot);
  /// The SVG picture of a plot (AmplitudePlot or ApproximationPlot).
  QByteArray PictureOf(QWidget* plot) const;
  /// The help file (index page) in the add-in's help window.
  void ShowHelp();

  /// Asks for the path of a file to save: the default name, the filter (string-table form,
  /// "Name (*.ext)|*.ext||") and the default extension; empty when cancelled. The platform's
  /// save dialog, asking before overwriting, unless a test puts its own.
  std::function<QString(const QString& name, const QString& filter, const QString& suffix)> chooseSavePath;
  /// The help file that Help and F1 open (the add-in's; empty: they do nothing).
  std::filesystem::path helpFile;

  QLineEdit* quantityEdit = nullptr;      // 208
  QPushButton* quantityButton = nullptr;  // 209
  QComboBox* viewList = nullptr;          // 212
  QLineEdit* partEdit = nullptr;          // 210
  QPushButton* contourButton = nullptr;   // 211
  QTableWidget* table = nullptr;          // 201
  AmplitudePlot* plot = nullptr;          // 213
  QScrollBar* scroll = nullptr;           // 214
  QLabel* approximationLabel = nullptr;   // 224, 225
  QLineEdit* countEdit = nullptr;         // 226
  QToolButton* countUp = nullptr;         // 223
  QToolButton* countDown = nullptr;
  ApproximationPlot* xyPlot = nullptr;    // 219
  QFrame* xyLine = nullptr;               // 222
  QPushButton* optionsButton = nullptr;   // 215 (hidden)
  QPushButton* closeButton = nullptr;     // 1
  QPushButton* helpButton = nullptr;      // 9

protected:
  void done(int result) override;
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

private:
  void RefreshResults();
  void ApplyView();
  /// The approximation count typed: false (after a message) when it is no number.
  bool ReadCount(int* count);
  /// finished: editing of the count ended (Enter or the focus left).
  void CountEdited(bool finished = false);
  void StepCount(int step);
  void ChooseQuantity();
  void ChooseContour();

  SectionSource& source_;
  HarmonicAnalysis& analysis_;
  SettingsFile& settings_;
  int view_ = 0;
  int count_ = 5;
  /// Set while a refused count's text stands as it was when its message was shown: the end of
  /// editing that the message box itself causes (it takes the focus) does not refuse it again.
  bool countRefused_ = false;
  bool placed_ = false;
};

/// Whole or half period and the symmetry of the second half (dialog "Contour").
class ContourDialog : public QDialog {
public:
  ContourDialog(HarmonicsDialog& owner, const std::vector<ContourSection>& read, QWidget* parent = nullptr);
  QComboBox* partList = nullptr;        // 209
  QLabel* symmetryLabel = nullptr;      // 218
  QComboBox* symmetryList = nullptr;    // 208
  SymmetryPreview* preview = nullptr;   // 217
  QPushButton* helpButton = nullptr;    // 9

protected:
  void keyPressEvent(QKeyEvent*) override;

private:
  void PartChanged(int index);
  void SymmetryChanged(int index);
  HarmonicsDialog& owner_;
  int lastSymmetry_ = 1;
};

/// The quantities the problem's kind offers (dialog "Values").
class ValuesDialog : public QDialog {
public:
  explicit ValuesDialog(HarmonicsDialog& owner, QWidget* parent = nullptr);
  QTreeWidget* tree = nullptr;  // 203
  void accept() override;

protected:
  void keyPressEvent(QKeyEvent*) override;

private:
  void SelectionChanged();
  HarmonicsDialog& owner_;
};

}  // namespace ondrel::gui
