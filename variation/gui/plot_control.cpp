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
QRect ToQt(const PlotRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
}  // namespace

PlotControl::PlotControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

bool PlotControl::Recalculate() {
  if (!document_) return false;
  geometry_ = ComputeXyPlot(*document_, PlotRect{0, 0, width(), height()}, cx_, cy_);
  return geometry_.valid;
}

std::vector<int> PlotControl::SelectedRows() const {
  return results_ ? tvl::gui::SelectedRows(results_) : std::vector<int>{};
}

void PlotControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  cx_ = metrics.horizontalAdvance('0');
  cy_ = metrics.height();
  const XyPlotGeometry& g = geometry_;
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!g.valid) {
    painter.drawText(ToQt(g.names), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Q(g.message));
    return;
  }
  painter.drawRect(ToQt(g.plot));
  // The grid and the value labels; the X axis has no labels.
  const int h = g.axis.intervals > 0 ? g.plot.Height() / g.axis.intervals : 0;
  painter.setPen(QPen(QColor(220, 220, 220), 1));
  for (int i = 1; i < g.axis.intervals; ++i)
    painter.drawLine(g.plot.left, g.plot.top + i * h, g.plot.right - 1, g.plot.top + i * h);
  painter.setPen(Qt::black);
  for (int i = 0; i <= g.axis.intervals; ++i) {
    const int y = g.plot.bottom - i * h;
    const QRect box(QPoint(0, y - cy_), QPoint(g.plot.left - cx_, y + cy_));
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     Q(FormatNumber(g.axis.start + i * g.axis.step, 5)));
  }
  const std::vector<int> selected = SelectedRows();
  for (std::size_t row = 0; row < g.points.size(); ++row) {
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
  for (std::size_t row = 0; row < geometry_.points.size(); ++row) {
    if (!geometry_.points[row].Contains(at.x(), at.y())) continue;
    SelectRows(results_, {static_cast<int>(row)});
    update();
    return;
  }
}

QString PlotControl::ToolTipAt(QPoint at) const {
  for (std::size_t row = 0; row < geometry_.points.size(); ++row)
    if (geometry_.points[row].Contains(at.x(), at.y())) return Q(geometry_.tips[row]);
  return {};
}

bool PlotControl::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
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
