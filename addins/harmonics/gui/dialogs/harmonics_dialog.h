#pragma once
// The add-in's windows: the harmonics dialog (the harmonics of the chosen quantity as an
// amplitude plot, amplitude and phase plots, a table, or the X-Y plot of the approximation),
// and the two small dialogs it opens, the contour period and the quantity choice. Both small
// dialogs apply every change at once; the caller puts the old values back on Cancel.

#include <QDialog>
#include <functional>
#include <vector>

#include "addins/harmonics/engine/contour_reader.h"
#include "addins/harmonics/engine/harmonic_analysis.h"
#include "addins/harmonics/engine/settings_file.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QToolButton;
class QTreeWidget;

namespace ondrel::gui {

/// The amplitudes of the harmonics from the first shown on, as circles on stems (and, in the
/// second view, the phases below them); a click on a circle selects its harmonic.
class AmplitudePlot : public QWidget {
public:
  explicit AmplitudePlot(const HarmonicAnalysis& analysis, QWidget* parent = nullptr);
  void SetShowPhases(bool on);
  /// First harmonic shown (1 to ScrollMaximum()).
  void SetFirst(int first);
  int First() const { return first_; }
  /// Harmonics per plot width minus 5, and the last first harmonic the scroll bar offers.
  int Page() const { return page_; }
  int ScrollMaximum() const;
  /// Recomputes the rectangles and circles from the size and the analysis.
  void Layout();
  /// The selected harmonic, -1 for none.
  int Selected() const { return selected_; }
  /// The harmonic whose circle holds the point (a phase circle wins), else -1.
  int HarmonicAt(QPoint at) const;
  QRect AmplitudeCircle(int n) const { return amplitudeCircles_.at(static_cast<std::size_t>(n)); }
  std::function<void(QPoint global)> onContextMenu;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  const HarmonicAnalysis& analysis_;
  bool phases_ = false;
  int first_ = 1, selected_ = -1, page_ = 1, firstX_ = 0, step_ = 15;
  QRect amplitudeRect_, phaseRect_;
  std::vector<QRect> amplitudeCircles_, phaseCircles_;
};

/// The values along the contour over one period (green) and their approximation by the first
/// harmonics (blue).
class ApproximationPlot : public QWidget {
public:
  explicit ApproximationPlot(const HarmonicAnalysis& analysis, QWidget* parent = nullptr);
  void SetCount(int count);
  std::function<void(QPoint global)> onContextMenu;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  const HarmonicAnalysis& analysis_;
  int count_ = 5;
};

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
  /// The text the copy of the selected rows takes (empty with a message when none is selected).
  std::string SelectedText();
  /// Copies every harmonic or the selected rows to the clipboard.
  void CopyAll();
  void CopySelected();
  /// The harmonics to a text file the user names (the document's name as the default).
  void SaveHarmonics();
  /// A plot's picture to the clipboard, or to a PNG file the user names.
  void CopyPicture(QWidget* plot);
  void SavePicture(QWidget* plot);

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
  QPushButton* closeButton = nullptr;

protected:
  void done(int result) override;
  void showEvent(QShowEvent*) override;

private:
  void RefreshResults();
  void ApplyView();
  /// The approximation count typed: false (after a message) when it is no number.
  bool ReadCount(int* count);
  void CountEdited();
  void StepCount(int step);
  void ChooseQuantity();
  void ChooseContour();

  SectionSource& source_;
  HarmonicAnalysis& analysis_;
  SettingsFile& settings_;
  int view_ = 0;
  int count_ = 5;
  bool placed_ = false;
};

/// Whole or half period and the symmetry of the second half (dialog "Contour").
class ContourDialog : public QDialog {
public:
  ContourDialog(HarmonicsDialog& owner, const std::vector<ContourSection>& read, QWidget* parent = nullptr);
  QComboBox* partList = nullptr;      // 209
  QLabel* symmetryLabel = nullptr;    // 218
  QComboBox* symmetryList = nullptr;  // 208
  QWidget* preview = nullptr;         // 217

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

private:
  void SelectionChanged();
  HarmonicsDialog& owner_;
};

}  // namespace ondrel::gui
