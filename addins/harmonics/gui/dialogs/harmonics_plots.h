#pragma once
// The add-in's pictures: the amplitudes (and phases) of the harmonics as circles on stems, the
// X-Y plot of the values along the contour with their approximation, and the contour dialog's
// preview of how the period is completed. Each draws through one routine on the screen and into
// a vector picture (SVG, this platform's recorded picture), where the frame is drawn whole.
//
// Margins are whole multiples of the width and height of "0" in the plot's font, measured on
// the first drawing on screen (6 x 13 pixels until then, so a picture copied before the plot was
// ever shown uses these).

#include <QWidget>
#include <functional>
#include <vector>

#include "addins/harmonics/engine/harmonic_analysis.h"

class QPainter;

namespace ondrel::gui {

/// The width and height of "0" that the plots start with.
inline constexpr int kStartCharWidth = 6, kStartCharHeight = 13;

/// The amplitudes of the harmonics from the first shown on, as circles on stems (and, with the
/// phases, a second plot below); a click on a circle selects its harmonic, and every circle
/// tells its harmonic in a tool tip.
class AmplitudePlot : public QWidget {
public:
  explicit AmplitudePlot(const HarmonicAnalysis& analysis, QWidget* parent = nullptr);
  void SetShowPhases(bool on);
  bool ShowsPhases() const { return phases_; }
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
  QRect PhaseCircle(int n) const { return phaseCircles_.at(static_cast<std::size_t>(n)); }
  QRect AmplitudeRect() const { return amplitudeRect_; }
  /// Draws the picture; toPicture: into a recorded picture (the frame gets its bottom edge).
  void Draw(QPainter& p, bool toPicture);
  /// The right button, after the selection: where the context menu opens.
  std::function<void(QPoint global)> onContextMenu;
  /// After every layout (the page may have changed).
  std::function<void()> onLaidOut;

protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  const HarmonicAnalysis& analysis_;
  bool phases_ = false;
  int first_ = 1, selected_ = -1, page_ = 1, firstX_ = 0, step_ = 15;
  int cw_ = kStartCharWidth, ch_ = kStartCharHeight;
  QRect amplitudeRect_, phaseRect_;
  std::vector<QRect> amplitudeCircles_, phaseCircles_;
};

/// The values along the contour over one period (green) and their approximation by the first
/// harmonics (blue), with the legend of both lines under the plot.
class ApproximationPlot : public QWidget {
public:
  explicit ApproximationPlot(const HarmonicAnalysis& analysis, QWidget* parent = nullptr);
  void SetCount(int count);
  int Count() const { return count_; }
  /// The plot's rectangle and its middle line (the mean value) at the current size.
  QRect PlotRect() const;
  void Draw(QPainter& p, bool toPicture);
  std::function<void(QPoint global)> onContextMenu;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  const HarmonicAnalysis& analysis_;
  int count_ = 5;
  int cw_ = kStartCharWidth, ch_ = kStartCharHeight;
};

/// The contour dialog's preview: the values read over the first part of the width and, for a
/// half period, the second half that the analysis builds from them, shifted or mirrored, and
/// negated as the symmetry says.
class SymmetryPreview : public QWidget {
public:
  SymmetryPreview(const std::vector<ContourSection>& read, const HarmonicAnalysis& analysis, QWidget* parent = nullptr);
  /// The inner rectangle the sections are drawn in.
  QRect InnerRect() const;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  const std::vector<ContourSection>& read_;
  const HarmonicAnalysis& analysis_;
};

/// Pen and brush colours of the plots.
inline const QColor& GridColour() {
  static const QColor c(190, 190, 190);
  return c;
}
inline const QColor& ValuesColour() {
  static const QColor c(0, 170, 0);
  return c;
}
inline const QColor& ApproximationColour() {
  static const QColor c(0, 0, 170);
  return c;
}

}  // namespace ondrel::gui
