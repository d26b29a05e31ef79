#pragma once
// The results plot of the study views: one dot per generated problem over two columns of the
// results table, each dot with its tooltip; a click on a dot selects that problem in the
// results list, whose selected problems are drawn highlighted. The geometry is computed only
// when a view asks (Recalculate); painting uses what was computed.

#include <QWidget>

#include "variation/study/application_rules.h"

class QPainter;
class QTableWidget;

namespace tvl {
class CTVLDoc;
}

namespace tvl::gui {

class PlotControl : public QWidget {
public:
  explicit PlotControl(QWidget* parent = nullptr);
  void Bind(CTVLDoc* document, QTableWidget* results) { document_ = document, results_ = results; }
  /// Recomputes the geometry from the document; false when the message is shown instead.
  bool Recalculate();
  const XyPlotGeometry& Geometry() const { return geometry_; }
  const DistributionGeometry& Distribution() const { return distribution_; }
  /// True when the last recalculation drew a tolerance study's histogram.
  bool DistributionMode() const { return distributionMode_; }
  /// The tooltip at a point of the control (empty: none).
  QString ToolTipAt(QPoint at) const;

  /// Dot colours: point (255, 255, 220), selected point (220, 220, 0).
  static QColor PointColour() { return QColor(255, 255, 220); }
  static QColor SelectedColour() { return QColor(220, 220, 0); }
  /// The histogram's markers (blue), limit markers (red) and base diamond.
  static QColor MarkerColour() { return QColor(0, 0, 255); }
  static QColor LimitColour() { return QColor(255, 0, 0); }
  static QColor DiamondColour() { return QColor(255, 220, 0); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

private:
  std::vector<int> SelectedRows() const;
  CTVLDoc* document_ = nullptr;
  QTableWidget* results_ = nullptr;
  void PaintDistribution(QPainter& painter, const std::vector<int>& selected);
  XyPlotGeometry geometry_;
  DistributionGeometry distribution_;
  bool distributionMode_ = false;
  int cx_ = 6, cy_ = 13;
};

}  // namespace tvl::gui
