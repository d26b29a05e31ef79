/*
 * Shows the results of a study as an XY plot or, for one kind of tolerance plot, as a distribution
 * with bars and a curve. Recalculate turns the document into rectangles in widget pixels;
 * painting, clicking and tool tips then read those same rectangles, so a change of size or results
 * needs a new Recalculate. The index of a point is also its row in the results table and its place
 * in the document's problems. The selection is kept by the table alone: a click sets it there and
 * painting reads it back.
 */
#include "variation/gui/plot_control.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QToolTip>

#include "variation/gui/gui_helpers.h"
#include "variation/model/tool_texts.h"
#include "variation/study/study_doc.h"

namespace tvl::gui {

namespace {
// A PlotRect excludes its right and bottom edge, while a QRect built from two points includes
// both. Left 0 and right 10 therefore become pixels 0 to 9, a width of 10.
QRect ToQt(const PlotRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
}  // namespace

PlotControl::PlotControl(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
  // widget, which it does with its first rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

bool PlotControl::Recalculate() {
  if (!document_) return false;
  const PlotRect client{0, 0, width(), height()};
  // The mode is reset on each calculation, so a change of document or plot kind cannot leave the
  // distribution showing. Without a document the earlier mode and geometry remain.
  distributionMode_ = false;
  if (const auto* tolerance = dynamic_cast<const CTADoc*>(document_); tolerance && tolerance->plotKind == 0) {
    distributionMode_ = true;
    distribution_ = ComputeDistribution(*document_, tolerance->chosenValue, client, cx_, cy_);
    return distribution_.valid;
  }
  geometry_ = ComputeXyPlot(*document_, client, cx_, cy_);
  return geometry_.valid;
}

void PlotControl::PaintDistribution(QPainter& painter, const std::vector<int>& selected) {
  const DistributionGeometry& g = distribution_;
  painter.setPen(Qt::black);
  painter.setBrush(PointColour());
  for (const PlotRect& bar : g.bars) painter.drawRect(ToQt(bar));
  painter.setPen(QPen(MarkerColour(), 2));
  QPolygon curve;
  for (std::size_t j = 0; j < g.curveX.size(); ++j) curve << QPoint(g.curveX[j], g.curveY[j]);
  painter.drawPolyline(curve);
  painter.setPen(Qt::black);
  const auto isSelected = [&](int row) { return std::find(selected.begin(), selected.end(), row) != selected.end(); };
  // Drawn from the last row down, so that where points overlap the lower row lies on top. Clicks
  // and tool tips search upwards from row 0 and so find the point that is visible. Row 0 is left
  // out here and drawn later as a diamond.
  for (int row = static_cast<int>(g.points.size()) - 1; row >= 1; --row) {
    if (g.points[static_cast<std::size_t>(row)].Empty()) continue;
    painter.setBrush(isSelected(row) ? SelectedColour() : QColor(Qt::white));
    painter.drawEllipse(ToQt(g.points[static_cast<std::size_t>(row)]));
  }
  // Narrows a marker by two pixels on each side to leave room for the thick pen: left 10 and right
  // 20 give 12 to 17 instead of 10 to 19.
  const auto strip = [](const PlotRect& r) { return QRect(QPoint(r.left + 2, r.top), QPoint(r.right - 3, r.bottom - 1)); };
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(MarkerColour(), 2));
  for (const PlotRect& m : g.markers) painter.drawRect(strip(m));
  if (g.hasLimits) {
    painter.setPen(QPen(LimitColour(), 2));
    for (const PlotRect& m : g.limitMarkers) painter.drawRect(strip(m));
  }
  painter.setPen(Qt::black);
  if (!g.points.empty()) {
    const PlotRect& d = g.points[0];
    const int mid = (d.left + d.right) / 2, bottom = g.plot.bottom;
    painter.setBrush(isSelected(0) ? SelectedColour() : DiamondColour());
    // The side corners lie on the bottom edge of the plot, whatever the middle of the rectangle
    // is.
    painter.drawPolygon(QPolygon({QPoint(d.left, bottom), QPoint(mid, d.top), QPoint(d.right, bottom), QPoint(mid, d.bottom)}));
  }
  painter.drawText(ToQt(g.names), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, Q(g.xName));
  for (int i : {0, 2, 1, 3, 4})
    painter.drawText(ToQt(g.legends[static_cast<std::size_t>(i)]), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     Q(g.legendTexts[static_cast<std::size_t>(i)]));
  std::string first, second;
  // One selected row shows its name and value; none or several show a count. The size test keeps a
  // table row without a matching problem from being used as an index.
  if (selected.size() == 1 && static_cast<std::size_t>(selected[0]) < document_->problems.size()) {
    const CLProblem& p = document_->problems[static_cast<std::size_t>(selected[0])];
    first = p.GetDisplayName(true, 1);
    // The static cast holds because distribution mode is switched on only after the document was
    // found to be a CTADoc.
    const int chosen = static_cast<const CTADoc*>(document_)->chosenValue;
    second = g.xName + " = " + p.FormatValue(chosen);
  } else {
    first = FormatResString(189, static_cast<int>(selected.size()));
  }
  painter.drawText(ToQt(g.selectionLine), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Q(second));
  painter.drawText(ToQt(g.names), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Q(first));
}

std::vector<int> PlotControl::SelectedRows() const {
  return results_ ? tvl::gui::SelectedRows(results_) : std::vector<int>{};
}

void PlotControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  // The digit width and line height measured here are what Recalculate passes on as text sizes
  // when it next runs.
  cx_ = metrics.horizontalAdvance('0');
  cy_ = metrics.height();
  const XyPlotGeometry& g = geometry_;
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (distributionMode_) {
    if (!distribution_.valid) {
      painter.drawText(ToQt(distribution_.names), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Q(distribution_.message));
      return;
    }
    painter.drawRect(ToQt(distribution_.plot));
    PaintDistribution(painter, SelectedRows());
    return;
  }
  if (!g.valid) {
    painter.drawText(ToQt(g.names), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Q(g.message));
    return;
  }
  painter.drawRect(ToQt(g.plot));
  // The grid and the value labels; the X axis has no labels.
  const int h = g.axis.intervals > 0 ? g.plot.Height() / g.axis.intervals : 0;
  painter.setPen(QPen(QColor(220, 220, 220), 1));
  // The frame already supplies the outer lines, so 5 intervals need 4 grid lines.
  for (int i = 1; i < g.axis.intervals; ++i)
    painter.drawLine(g.plot.left, g.plot.top + i * h, g.plot.right - 1, g.plot.top + i * h);
  painter.setPen(Qt::black);
  // Both ends get a label, counted upwards from the bottom: with start 10 and step 2, i = 3 is
  // labelled 16. With no intervals the loop still runs once and labels the start value.
  for (int i = 0; i <= g.axis.intervals; ++i) {
    const int y = g.plot.bottom - i * h;
    // The box reaches one line height above and below the grid position, which centres the text on
    // it, and ends one digit width left of the plot.
    const QRect box(QPoint(0, y - cy_), QPoint(g.plot.left - cx_, y + cy_));
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     Q(FormatNumber(g.axis.start + i * g.axis.step, 5)));
  }
  const std::vector<int> selected = SelectedRows();
  for (std::size_t row = 0; row < g.points.size(); ++row) {
    // Points without a rectangle are skipped but keep their place, so the index still matches the
    // table row.
    if (g.points[row].Empty()) continue;
    const bool isSelected = std::find(selected.begin(), selected.end(), static_cast<int>(row)) != selected.end();
    painter.setBrush(isSelected ? SelectedColour() : PointColour());
    painter.drawEllipse(ToQt(g.points[row]));
  }
  painter.drawText(ToQt(g.names), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, Q(g.xName));
  painter.drawText(ToQt(g.names), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Q(g.yName));
  std::string first, second;
  if (selected.size() == 1 && document_ && static_cast<std::size_t>(selected[0]) < document_->problems.size()) {
    first = document_->problems[static_cast<std::size_t>(selected[0])].GetDisplayName(true, 1);
    second = PlotValuesText(*document_, selected[0], document_->xColumn, document_->yColumn);
  } else {
    first = FormatResString(189, static_cast<int>(selected.size()));
  }
  painter.drawText(ToQt(g.selectionLine), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Q(second));
  painter.drawText(ToQt(g.names), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Q(first));
}

void PlotControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !document_ || document_->problems.size() == 1 || !results_) return;
  const QPoint at = event->pos();
  const std::vector<PlotRect>& points = distributionMode_ ? distribution_.points : geometry_.points;
  // The first point hit wins and becomes the sole row passed to the table. A click beside the
  // points leaves the selection alone.
  for (std::size_t row = 0; row < points.size(); ++row) {
    if (!points[row].Contains(at.x(), at.y())) continue;
    SelectRows(results_, {static_cast<int>(row)});
    update();
    return;
  }
}

QString PlotControl::ToolTipAt(QPoint at) const {
  const auto hit = [&](const PlotRect& r) { return r.Contains(at.x(), at.y()); };
  if (distributionMode_) {
    const DistributionGeometry& g = distribution_;
    // The order of the searches decides which tip wins where shapes overlap. Bars come last, so a
    // point or marker lying over a bar shows its own tip.
    for (std::size_t row = 0; row < g.points.size(); ++row)
      if (hit(g.points[row])) return Q(g.tips[row]);
    for (std::size_t i = 0; i < g.markers.size(); ++i)
      if (hit(g.markers[i])) return Q(g.markerTips[i]);
    if (g.hasLimits)
      for (std::size_t i = 0; i < 2; ++i)
        if (hit(g.limitMarkers[i])) return Q(g.limitTips[i]);
    // Five legends are painted but only the first four are searched for tips.
    for (std::size_t i = 0; i < 4; ++i)
      if (hit(g.legends[i])) return Q(g.legendTips[i]);
    for (std::size_t i = 0; i < g.bars.size(); ++i)
      if (hit(g.bars[i])) return Q(g.barTips[i]);
    return {};
  }
  for (std::size_t row = 0; row < geometry_.points.size(); ++row)
    if (hit(geometry_.points[row])) return Q(geometry_.tips[row]);
  return {};
}

bool PlotControl::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
    // Moving on to an empty place must hide the earlier tip explicitly. The event counts as
    // handled in both cases, so QWidget does not process it again.
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace tvl::gui
