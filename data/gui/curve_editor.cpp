/*
 * Edits a spline in a modal dialog that shows it as a plot and as a grid of knots. Both views work
 * on one model, which also holds the selection and the anchor. After changing it they call
 * Announce, and the model's callback updates plot, grid and buttons together. A selection made in
 * the grid takes a shorter way, to keep it from being written back to the grid. The dialog closes
 * without an accept step or one that drops the edits; closing brings the curve's cached value in
 * line with its knots.
 */
#include "data/gui/curve_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/resource_texts.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"
#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/host.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_export.h"
#include "platform/gui/qt_text.h"

namespace kv::datagui {

using kv::gui::ToQString;

void ShowResMessage(unsigned id, const std::string& argument) {
  kv::base::Prompt p;
  p.text = argument.empty() ? kv::common::LoadResString(id) : kv::base::FormatResString(id, argument);
  p.buttons = kv::base::Buttons::Ok;
  p.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(p);
}

// The prompt answers with the Win32 button codes, 6 for Yes and 7 for No. No is the default, so
// confirming without reading declines.
bool AskResQuestion(unsigned id) {
  kv::base::Prompt p;
  p.text = kv::common::LoadResString(id);
  p.buttons = kv::base::Buttons::YesNo;
  p.icon = kv::base::Icon::Question;
  p.defaultAnswer = 7;
  return kv::base::AskPrompt(p) == 6;
}

// ---- CurvePlotMulti -----------------------------------------------------------------------

namespace {
constexpr int kMargin = 8;
QString AxisTitle(const CurveAxis& a) {
  std::string t = a.name;
  if (!a.unit.empty()) t += " (" + a.unit + ")";
  // Stripped after the unit has been appended, so markup inside the unit goes as well.
  kv::common::StripLabelMarkup(t);
  return ToQString(t);
}
}  // namespace

CurvePlotMulti::CurvePlotMulti(CurveEditorMulti& editor) : editor_(editor) {
  setMinimumSize(260, 200);
  setProperty("kvId", IDC_CURVE_PLOT);
  setFocusPolicy(Qt::ClickFocus);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

// The view on top of the zoom stack, or the automatic one when not zoomed. Painting, picking and
// both coordinate conversions go through it, so they agree on what is visible.
CurvePlotMulti::Rect CurvePlotMulti::View() const { return stack_.empty() ? automatic_ : stack_.back(); }

// Computes the view that encloses the edited curve and, if present, the second one. A rectangle is
// stored as low x, low y, high x, high y. Extents 0, 0, 10, 5 and 2, -1, 12, 4 merge into 0, -1,
// 12, 5.
void CurvePlotMulti::ComputeAutomatic() {
  CurveEditModel& m = editor_.Model();
  Rect r{};
  bool first = true;
  auto merge = [&](CSpline& c) {
    const auto e = m.AutomaticExtents(c);
    if (first) r = {e[0], e[1], e[2], e[3]};
    else r = {std::min(r[0], double(e[0])), std::min(r[1], double(e[1])), std::max(r[2], double(e[2])), std::max(r[3], double(e[3]))};
    first = false;
  };
  merge(m.Curve());
  if (m.SecondCurve()) merge(*m.SecondCurve());
  automatic_ = r;
}

// Accepts two opposite corners in any order, because a drag can run in any direction, and sorts
// them before the conversions divide by width and height. The view is pushed, so StepBack returns
// to the one before.
void CurvePlotMulti::ShowView(Rect r) {
  if (r[0] > r[2]) std::swap(r[0], r[2]);
  if (r[1] > r[3]) std::swap(r[1], r[3]);
  stack_.push_back(r);
  update();
  editor_.Announce(CurveEditModel::kRange);
}

void CurvePlotMulti::StepBack() {
  if (!stack_.empty()) stack_.pop_back();
  update();
  editor_.Announce(CurveEditModel::kRange);
}

namespace {
bool Inside(const CurvePlotMulti::Rect& a, const CurvePlotMulti::Rect& b) {  // a inside b
  return a[0] >= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] <= b[3];
}
}  // namespace

// Shows the middle half of the view: 0 to 8 has its centre at 4 and a half width of 2, giving 2 to
// 6. If the present view came from zooming out and holds the whole curve, it is removed from the
// stack instead, so zooming out and in again returns to exactly the same view.
void CurvePlotMulti::ZoomIn() {
  zoomMode_ = false;
  const Rect v = View();
  if (!stack_.empty() && Inside(automatic_, v)) {
    StepBack();
    return;
  }
  const double cx = (v[0] + v[2]) / 2, cy = (v[1] + v[3]) / 2, w = (v[2] - v[0]) / 4, h = (v[3] - v[1]) / 4;
  ShowView({cx - w, cy - h, cx + w, cy + h});
}

// The mirror of ZoomIn: the view doubles around its centre, so 0 to 8 becomes -4 to 12. A view
// lying inside the automatic one came from zooming in and is simply dropped.
void CurvePlotMulti::ZoomOut() {
  zoomMode_ = false;
  const Rect v = View();
  if (!stack_.empty() && Inside(v, automatic_)) {
    StepBack();
    return;
  }
  const double cx = (v[0] + v[2]) / 2, cy = (v[1] + v[3]) / 2, w = v[2] - v[0], h = v[3] - v[1];
  ShowView({cx - w, cy - h, cx + w, cy + h});
}

void CurvePlotMulti::Reset() {
  zoomMode_ = false;
  stack_.clear();
  // Needed because Update leaves the automatic view alone while zoomed, so edits made in that time
  // are not yet in it.
  ComputeAutomatic();
  update();
}

void CurvePlotMulti::Update(int change) {
  if (change == CurveEditModel::kSelection || change == 5 || change > 5) {
    update();
    return;
  }
  // While zoomed, the view stays put under the user's edits; otherwise it grows or shrinks with
  // the curve.
  if (stack_.empty()) ComputeAutomatic();
  update();
}

// Maps plot units to pixels inside the margin, with y turned over because pixels count downwards.
// With a width of 216 the usable part is 200, so x = 5 in a view from 0 to 10 lands at 8 + 100 =
// 108. The view must have a width and height other than 0; the lower limit of 1 only covers a tiny
// widget.
QPointF CurvePlotMulti::ToPixel(double x, double y) const {
  const Rect v = View();
  const double w = std::max(1, width() - 2 * kMargin), h = std::max(1, height() - 2 * kMargin);
  return {kMargin + (x - v[0]) / (v[2] - v[0]) * w, kMargin + h - (y - v[1]) / (v[3] - v[1]) * h};
}

// The exact inverse of ToPixel. Margin, size limits and the turned y must be changed in both
// together, or clicks land beside what is drawn.
QPointF CurvePlotMulti::ToPlot(QPointF p) const {
  const Rect v = View();
  const double w = std::max(1, width() - 2 * kMargin), h = std::max(1, height() - 2 * kMargin);
  return {v[0] + (p.x() - kMargin) / w * (v[2] - v[0]), v[1] + (kMargin + h - p.y()) / h * (v[3] - v[1])};
}

// Finds the knot of the edited curve nearest to a pixel, or -1. Distance is the larger of the two
// offsets, so the catch area is a square reaching 10.5 pixels each way. Of two knots equally near,
// the lower index wins. Knots of the second curve cannot be picked.
int CurvePlotMulti::PickKnot(QPointF pixel) const {
  CurveEditModel& m = editor_.Model();
  int best = -1;
  double bestDistance = 10.5;
  for (int k = 0; k < m.Curve().Count(); ++k) {
    const auto* knot = m.Curve().GetKnot(k);
    const auto p = m.KnotToPlot(knot->x, knot->y);
    const QPointF q = ToPixel(p.first, p.second);
    const double d = std::max(std::fabs(q.x() - pixel.x()), std::fabs(q.y() - pixel.y()));
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

void CurvePlotMulti::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  CurveEditModel& m = editor_.Model();
  const Rect v = View();
  // Axes through zero where zero is in view, else along the edges.
  painter.setPen(palette().color(QPalette::WindowText));
  const double ax = std::clamp(0.0, v[0], v[2]), ay = std::clamp(0.0, v[1], v[3]);
  painter.drawLine(ToPixel(v[0], ay), ToPixel(v[2], ay));
  painter.drawLine(ToPixel(ax, v[1]), ToPixel(ax, v[3]));
  const CurveAxis& hx = m.Format().swapAxes ? m.Horizontal() : m.Horizontal();
  painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignRight | Qt::AlignBottom, AxisTitle(hx));
  painter.drawText(rect().adjusted(kMargin + 4, kMargin, -kMargin, -kMargin), Qt::AlignLeft | Qt::AlignTop, AxisTitle(m.Vertical()));
  auto drawCurve = [&](CSpline& c, const QColor& colour, Qt::PenStyle style) {
    QPen pen(colour, 1.5, style);
    painter.setPen(pen);
    QPainterPath path;
    const bool swap = m.Format().swapAxes;
    // Sample along the curve's own abscissa, one pixel at a time, through every knot.
    const double a0 = swap ? v[1] : v[0], a1 = swap ? v[3] : v[2];
    const int steps = std::max(2, swap ? height() : width());
    std::vector<double> xs;
    for (int i = 0; i <= steps; ++i) xs.push_back(a0 + (a1 - a0) * i / steps);
    for (int k = 0; k < c.Count(); ++k) {
      const double kx = m.KnotToPlot(c.GetKnot(k)->x, 0).first;
      const double own = swap ? c.GetKnot(k)->x : kx;
      // Knots are added to the even samples so that a bend falling between two pixels is still hit
      // exactly. They are appended at the end, which is why the list is sorted before drawing.
      if (own >= a0 && own <= a1) xs.push_back(own);
    }
    std::sort(xs.begin(), xs.end());
    bool started = false;
    for (double s : xs) {
      double knotX = s;
      // Samples are spaced in the displayed temperature unit, but the spline is stored in its own,
      // so each one is converted back before evaluation.
      if (!swap && m.Format().xIsTemperature) knotX = TemperatureFromDisplay(s);
      const double value = c.Evaluate(knotX);
      const auto p = swap ? m.KnotToPlot(s, value) : std::pair<double, double>{s, value};
      const QPointF q = ToPixel(p.first, p.second);
      if (!started) path.moveTo(q);
      else path.lineTo(q);
      started = true;
    }
    painter.drawPath(path);
    // Marker sizes are in millimetres to look alike at different resolutions. At 96 dpi a
    // millimetre is about 3.8 pixels, so the outer ring has a radius of about 4.5.
    const double mm = logicalDpiX() / 25.4;
    for (int k = 0; k < c.Count(); ++k) {
      const auto p = m.KnotToPlot(c.GetKnot(k)->x, c.GetKnot(k)->y);
      const QPointF q = ToPixel(p.first, p.second);
      const bool selected = &c == &m.Curve() && m.IsSelected(k);
      // An unselected knot gets its outer ring in the background colour, which leaves a gap in the
      // line around it; selection makes the ring visible.
      painter.setPen(selected ? palette().color(QPalette::WindowText) : palette().color(QPalette::Base));
      painter.setBrush(palette().color(QPalette::Base));
      painter.drawEllipse(q, 1.2 * mm, 1.2 * mm);
      painter.setPen(palette().color(QPalette::WindowText));
      painter.setBrush(palette().color(QPalette::Dark));
      painter.drawEllipse(q, 0.9 * mm, 0.9 * mm);
      painter.setBrush(colour);
      painter.drawEllipse(q, 0.7 * mm, 0.7 * mm);
    }
    // The next curve's path would otherwise be filled with the marker colour left in the painter.
    painter.setBrush(Qt::NoBrush);
  };
  // Drawn first, so the edited curve and its knots lie on top where the two meet.
  if (m.SecondCurve()) drawCurve(*m.SecondCurve(), QColor(0, 128, 0), Qt::DotLine);
  drawCurve(m.Curve(), QColor(0, 0, 192), Qt::SolidLine);
}

void CurvePlotMulti::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->pos();
  pressed_ = true;
}

void CurvePlotMulti::mouseReleaseEvent(QMouseEvent* event) {
  // A double click has already cleared the flag, so the release that ends it does not count as
  // another click.
  if (!pressed_) return;
  pressed_ = false;
  const QPoint d = event->pos() - pressAt_;
  CurveEditModel& m = editor_.Model();
  if (zoomMode_) {
    // A real drag needs more than 5 pixels in both directions, and a click at most 4 in both.
    // Anything between, such as 30 by 3, changes no view but still ends zoom mode.
    if (std::abs(d.x()) > 5 && std::abs(d.y()) > 5) {
      const QPointF a = ToPlot(pressAt_), b = ToPlot(event->pos());
      ShowView({a.x(), a.y(), b.x(), b.y()});
    } else if (std::abs(d.x()) <= 4 && std::abs(d.y()) <= 4) {
      const Rect v = View();
      const QPointF c = ToPlot(event->pos());
      // A click zooms to the largest rectangle centred on it that fits into the view. In a view
      // from 0 to 10, a click at 3 gives a half width of 3 and so 0 to 6. In the margin outside
      // the view the result is not positive and nothing happens.
      const double w = std::min(c.x() - v[0], v[2] - c.x()), h = std::min(c.y() - v[1], v[3] - c.y());
      if (w > 0 && h > 0) ShowView({c.x() - w, c.y() - h, c.x() + w, c.y() + h});
    }
    zoomMode_ = false;
    return;
  }
  std::vector<int> picked;
  int anchor = -1;
  if (std::abs(d.x()) <= 4 && std::abs(d.y()) <= 4) {
    anchor = PickKnot(event->pos());
    if (anchor >= 0) picked.push_back(anchor);
  } else {
    const QRectF box = QRectF(pressAt_, event->pos()).normalized();
    double best = 1e300;
    for (int k = 0; k < m.Curve().Count(); ++k) {
      const auto p = m.KnotToPlot(m.Curve().GetKnot(k)->x, m.Curve().GetKnot(k)->y);
      const QPointF q = ToPixel(p.first, p.second);
      if (!box.contains(q)) continue;
      picked.push_back(k);
      // Of the knots in the box, the one nearest its lower right corner becomes the anchor. The
      // box is normalized, so the direction of the drag makes no difference.
      const double dist = std::hypot(q.x() - box.right(), q.y() - box.bottom());
      if (dist < best) {
        best = dist;
        anchor = k;
      }
    }
  }
  // Read before the anchor is replaced, since a Shift click selects from the old anchor to the new
  // knot.
  const int previous = m.Anchor();
  if (event->button() == Qt::RightButton) {
    if (anchor >= 0) {
      m.SetAnchor(anchor);
      // Selects the knot under the pointer without clearing the others, so the menu acts on it
      // together with an existing selection. On empty ground the selection stays as it is.
      if (!m.IsSelected(anchor)) m.SetSelected(anchor, 0);
    }
    editor_.Announce(CurveEditModel::kSelection);
    ShowContextMenu(event->globalPos());
    return;
  } else if (event->modifiers() & Qt::ShiftModifier) {
    if (anchor >= 0) m.SelectRange(previous, anchor, 2);
  } else if (event->modifiers() & Qt::ControlModifier) {
    for (int k : picked) m.SetSelected(k, 2);
  } else {
    // Mode 1 clears and mode 0 selects. A plain click on empty ground therefore ends with nothing
    // selected.
    m.SetAll(1);
    for (int k : picked) m.SetSelected(k, 0);
  }
  if (anchor >= 0) m.SetAnchor(anchor);
  editor_.Announce(CurveEditModel::kSelection);
}

void CurvePlotMulti::ShowContextMenu(QPoint globalPoint) {
  kv::gui::PopupMenu menu(IDM_CURVE_PLOT, nullptr);
  QMenu* shown = menu.Prepared();
  if (shown == nullptr) return;
  CurveEditModel& m = editor_.Model();
  int selected = 0;
  for (int k = 0; k < m.Curve().Count(); ++k) selected += m.IsSelected(k) ? 1 : 0;
  for (QAction* action : shown->actions()) {
    const auto id = static_cast<int>(kv::gui::CommandOf(action));
    if (id == ID_CURVE_DELETE) {
      action->setEnabled(selected > 0);
      // With a single knot selected, the entry gets its own wording from the string table.
      if (selected == 1) action->setText(ToQString(kv::common::LoadResString(3081)));
    } else if (id == ID_CURVE_RESET) {
      action->setEnabled(Zoomed());
    }
  }
  const int chosen = static_cast<int>(menu.Track(globalPoint, true));
  // The plot gets the command first, and what it does not know goes to the editor as if the button
  // had been pressed. The copy command therefore copies the picture from this menu, while the Copy
  // button prefers the selected knots.
  if (chosen == 0 || OnPlotCommand(chosen)) return;
  editor_.OnControlNotify(chosen, kv::gui::BN_CLICKED);
}

bool CurvePlotMulti::OnPlotCommand(int id) {
  switch (id) {
    case ID_CURVE_ZOOM_IN: ZoomIn(); break;
    case ID_EDIT_COPY:
    case ID_CURVE_COPY_PICTURE: QApplication::clipboard()->setPixmap(grab()); break;
    case ID_CURVE_EXPORT_PICTURE: {
      kv::doc::Host* host = kv::doc::CurrentHost();
      if (host == nullptr) return true;
      kv::doc::FileDialogRequest request;
      request.open = false;
      request.title = "Export Picture";
      request.filter = "PNG pictures|*.png|Bitmaps|*.bmp|JPEG pictures|*.jpg||";
      request.defaultExtension = "png";
      request.flags = kv::doc::kOfnOverwritePrompt;
      const std::optional<std::filesystem::path> path = host->PromptFileName(request);
      // A cancelled file dialog still reports the command as handled; false would send it on to
      // the editor as a button click.
      if (!path) return true;
      QString error;
      if (!ExportPicture(ToQString(path->string()), &error)) {
        kv::base::Prompt prompt;
        prompt.text = kv::gui::FromQString(error);
        prompt.icon = kv::base::Icon::Warning;
        kv::base::AskPrompt(prompt);
      }
      break;
    }
    default: return false;
  }
  editor_.UpdateButtons();
  return true;
}

bool CurvePlotMulti::ExportPicture(const QString& path, QString* error) {
  // The extension chooses the picture format: a name ending in .JPG gives jpg, and a name without
  // one gives png.
  QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
  if (format.isEmpty()) format = "png";
  return kv::gui::WriteImageFile(grab().toImage(), path, format, 90, error);
}

void CurvePlotMulti::mouseDoubleClickEvent(QMouseEvent* event) {
  // Makes the release that follows this event be ignored; it would otherwise run the click
  // selection over the knot just added.
  pressed_ = false;
  if (zoomMode_) return;
  CurveEditModel& m = editor_.Model();
  const QPointF p = ToPlot(event->pos());
  const auto t = m.PlotToTable(p.x(), p.y());
  const int index = m.AddPoint(t.first, t.second, false);
  editor_.Announce(index >= 0 ? CurveEditModel::kAdded : CurveEditModel::kSelection);
  if (index >= 1) {
    m.SelectOnly(index, 0);
    m.SetAnchor(index);
    editor_.Announce(CurveEditModel::kSelection);
  }
}

// ---- CurveGrid ----------------------------------------------------------------------------

CurveGrid::CurveGrid(CurveEditorMulti& editor) : editor_(editor) {
  setProperty("kvId", IDC_CURVE_GRID);
  endEdit = [this](int row, int col, const QString& text) { return EndEdit(row, col, text); };
}

// Two heading rows and a column of knot numbers are fixed. The last call fills the grid from the
// model, which must exist by then; its change code stands for a full rebuild.
void CurveGrid::Initialize() {
  SetColumnCount(3);
  SetFixedRowCount(2);
  SetFixedColumnCount(1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FitColumns();
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  Update(CurveEditModel::kDeleted);
}

void CurveGrid::FitColumns() {
  SetColumnWidth(0, 35);
  // The two value columns share what the number column leaves, but keep at least 40 pixels each. A
  // viewport of 235 gives (235 - 35) / 2 = 100. The vertical scroll bar is always on, so this
  // width does not jump as knots are added.
  const int rest = std::max(40, (viewport()->width() - 35) / 2);
  SetColumnWidth(1, rest);
  SetColumnWidth(2, rest);
}

void CurveGrid::resizeEvent(QResizeEvent* event) {
  kv::gui::GridCtrl::resizeEvent(event);
  FitColumns();
}

void CurveGrid::Update(int change) {
  CurveEditModel& m = editor_.Model();
  if (change == CurveEditModel::kSelection || change == 5) {
    // Without the block, clearing the grid's selection would call the handler that copies it into
    // the model, and the model's selection would be lost before it is shown. The view misses the
    // signal as well, so it is repainted explicitly below.
    QSignalBlocker block(selectionModel());
    selectionModel()->clearSelection();
    for (int k : m.SelectedIndices())
      for (int col = 1; col <= 2; ++col)
        selectionModel()->select(model()->index(k + 2, col), QItemSelectionModel::Select);
    viewport()->update();
    return;
  }
  // Changes above 5 do not concern the table's contents.
  if (change > 5) return;
  const int n = m.PointCount();
  // Cutting back to the headings first discards the old knot rows, so texts and read-only marks do
  // not linger on rows that now hold another knot. The count then covers 2 headings, n knots and
  // the row for a new one.
  SetRowCount(2);
  SetRowCount(n + 3);
  // Each heading stands over the stored coordinate it describes (B-H mode swaps them).
  const CurveAxis& first = m.Format().swapAxes ? m.Vertical() : m.Horizontal();
  const CurveAxis& second = m.Format().swapAxes ? m.Horizontal() : m.Vertical();
  auto strip = [](std::string s) {
    kv::common::StripLabelMarkup(s);
    return ToQString(s);
  };
  SetItemText(0, 1, strip(first.heading));
  SetItemText(0, 2, strip(second.heading));
  SetItemText(1, 1, strip(first.name + (first.unit.empty() ? "" : " (" + first.unit + ")")));
  SetItemText(1, 2, strip(second.name + (second.unit.empty() ? "" : " (" + second.unit + ")")));
  for (int k = 0; k < n; ++k) {
    const auto p = m.GetPoint(k);
    SetItemText(k + 2, 0, QString::number(k + 1));
    SetItemText(k + 2, 1, ToQString(kv::common::FormatNumberOfKind(p.first, 0, true, false)));
    SetItemText(k + 2, 2, ToQString(kv::common::FormatNumberOfKind(p.second, 0, true, false)));
    // Right-aligned, single line, vertically centred.
    SetItemFormat(k + 2, 1, 0x2 | 0x4 | 0x20);
    SetItemFormat(k + 2, 2, 0x2 | 0x4 | 0x20);
  }
  SetItemText(n + 2, 0, ToQString(kv::common::LoadResString(30039)));
  SetItemText(n + 2, 1, {});
  SetItemText(n + 2, 2, {});
  // The first knot of a B-H curve is fixed.
  if (m.Format().firstPointFixed && n > 0) {
    SetItemState(2, 1, kv::gui::GVIS_READONLY);
    SetItemState(2, 2, kv::gui::GVIS_READONLY);
  }
  // The rebuilt rows carry no selection, so it is taken from the model again.
  Update(CurveEditModel::kSelection);
}

void CurveGrid::Report(int error, int row, int col) {
  // The cell is marked before the message appears, so the user can see which one it is about.
  SetFocusCell(row, col);
  SetSelectedRange({row, col, row, col});
  ShowResMessage(CurveCellMessage(error));
}

// Handles a finished cell edit. In a knot's row it moves that knot; in the last row it gathers x
// and y until both are valid, then adds a point. False is returned on each path: the rows are
// filled from the model, and text that must stay in the new row is written here explicitly.
bool CurveGrid::EndEdit(int row, int col, const QString& qtext) {
  CurveEditModel& m = editor_.Model();
  const int n = m.PointCount();
  if (col < 1 || col > 2 || row < 2) return false;
  const std::string text = kv::gui::FromQString(qtext);
  double value = 0;
  int error = ReadCurveCellText(text, value);
  // Column 1 holds the stored x and column 2 the stored y, so col - 1 is the coordinate being
  // checked.
  if (error == kCellOk) error = m.CheckValue(col - 1, value);
  if (row - 2 < n) {
    if (error != kCellOk) {
      // Emptying the cell of an existing knot is no error and does not delete it; the edit is
      // dropped without a message.
      if (error != kCellEmpty) Report(error, row, col);
      return false;
    }
    auto point = m.GetPoint(row - 2);
    double& coordinate = col == 1 ? point.first : point.second;
    // Typing 1.23456 over a stored 1.234561 is no change, so merely passing through a cell does
    // not cost the knot its further digits.
    if (EqualToDigits(coordinate, value, 5)) return false;
    coordinate = value;
    // A refused point leaves the knot as it was, in its row.
    int index = m.MovePoint(row - 2, point.first, point.second, false);
    if (index >= 0) editor_.Announce(CurveEditModel::kAdded);
    else index = row - 2;
    // Moving a knot in x can change its place in the order, so selection, anchor and focus follow
    // the returned index instead of the edited row.
    m.SelectOnly(index, 0);
    m.SetAnchor(index);
    SetFocusCell(index + 2, col);
    editor_.Announce(CurveEditModel::kSelection);
    return false;
  }
  // The new-knot row: both cells make the point.
  if (error != kCellOk) {
    if (error != kCellEmpty) Report(error, row, col);
    return false;
  }
  const int other = col == 1 ? 2 : 1;
  double otherValue = 0;
  int otherError = ReadCurveCellText(kv::gui::FromQString(GetItemText(row, other)), otherValue);
  if (otherError == kCellOk) otherError = m.CheckValue(other - 1, otherValue);
  if (otherError == kCellEmpty) {
    // The first half of a new point waits in its cell while the focus moves to the missing
    // coordinate.
    SetItemText(row, col, qtext);
    SetFocusCell(row, other);
    return false;
  }
  if (otherError != kCellOk) {
    // The valid half is kept, and the message points at the other cell, where the error is.
    SetItemText(row, col, qtext);
    Report(otherError, row, other);
    return false;
  }
  // The cells may be filled in either order, so the two values are put back as x and y here.
  const double x = col == 1 ? value : otherValue, y = col == 1 ? otherValue : value;
  // A refused point empties both cells, so the next entry does not join up with half of it.
  if (m.AddPoint(x, y, false) < 0) {
    editor_.Announce(CurveEditModel::kSelection);
    SetItemText(row, 1, {});
    SetItemText(row, 2, {});
    return false;
  }
  editor_.Announce(CurveEditModel::kAdded);
  // The rebuild has moved the empty row down by one; starting there again lets knots be typed one
  // after another.
  SetFocusCell(NewKnotRow(), 1);
  scrollTo(model()->index(NewKnotRow(), 1));
  return false;
}

void CurveGrid::GoToNewKnot() {
  const int row = NewKnotRow();
  SetSelectedRange({row, 1, row, 2});
  scrollTo(model()->index(row, 1));
  SetFocusCell(row, 1);
  setFocus();
  edit(model()->index(row, 1));
}

// Adds the points found in the text and selects them. Points the model refuses are skipped. If
// none is taken, the result is false and neither the views nor the selection change. The views are
// told once, after all points are in.
bool CurveGrid::PasteText(const std::string& text) {
  CurveEditModel& m = editor_.Model();
  std::vector<int> added;
  for (const auto& [x, y] : ParseCurvePointsText(text)) {
    const int index = m.AddPoint(x, y, false);
    if (index >= 0) added.push_back(index);
  }
  if (added.empty()) return false;
  editor_.Announce(CurveEditModel::kAdded);
  // Indices shift as later points land before earlier ones: select by the pasted x values.
  m.SetAll(1);
  for (const auto& [x, y] : ParseCurvePointsText(text)) {
    // Matching goes by x to 6 digits, so a knot already at the x of a refused point is selected
    // too, provided another point was added.
    for (int k = 0; k < m.PointCount(); ++k)
      if (EqualToDigits(m.GetPoint(k).first, x, 6)) m.SetSelected(k, 0);
  }
  editor_.Announce(CurveEditModel::kSelection);
  return true;
}

// Writes a line per selected knot, x and y parted by a tab and formatted as in the cells. It
// relies on the model's selection, not on the grid's highlighted cells.
std::string CurveGrid::CopySelectionText() const {
  std::string out;
  CurveEditModel& m = editor_.Model();
  for (int k : m.SelectedIndices()) {
    const auto p = m.GetPoint(k);
    out += kv::common::FormatNumberOfKind(p.first, 0, true, false) + "\t" +
           kv::common::FormatNumberOfKind(p.second, 0, true, false) + "\r\n";
  }
  return out;
}

// One selected cell is enough to select its knot. The headings and the row for a new knot are
// passed over, as they have no knot behind them.
void CurveGrid::SelectionToModel() {
  CurveEditModel& m = editor_.Model();
  m.SetAll(1);
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    if (index.row() >= 2 && index.row() - 2 < m.PointCount()) m.SetSelected(index.row() - 2, 0);
}

// ---- CurveEditorMulti ---------------------------------------------------------------------

CurveEditorMulti::CurveEditorMulti(CSpline& curve, QWidget* parent)
    : CKVDialogVSize(IDD_CURVE_EDITOR, parent, "CurveEditor"), curve_(curve) {}

CurveEditorMulti::~CurveEditorMulti() = default;

// Builds a new model, so it has to run before OnInitDialog, which attaches the callback to the
// model it finds. The second curve is handed over here and in SetSecondCurve, so the two can be
// called in either order.
void CurveEditorMulti::SetAxes(const CurveAxis& h, const CurveAxis& v, const CurvePointFormat& f) {
  model_ = std::make_unique<CurveEditModel>(curve_, h, v, f);
  model_->SetSecondCurve(second_);
  setWindowTitle(ToQString(kv::common::LoadResString(IDD_CURVE_EDITOR) + " - " + v.title));
}

void CurveEditorMulti::SetSecondCurve(CSpline* second) {
  second_ = second;
  if (model_) model_->SetSecondCurve(second);
}

bool CurveEditorMulti::OnInitDialog() {
  // A dialog opened without SetAxes still gets a model, since the plot and the grid use it
  // unconditionally.
  if (!model_) SetAxes({}, {}, {});
  setProperty("kvTemplate", IDD_CURVE_EDITOR);
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  outer->addLayout(left, 3);
  outer->addLayout(right, 2);
  int order = 0;
  auto button = [&](QBoxLayout* row, int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setProperty("kvId", id);
    b->setProperty("kvOrder", ++order);
    // Qt makes buttons in a dialog respond to Enter by default; this turns it off, because Enter
    // is needed for finishing cell edits.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  auto* zoomRow = new QHBoxLayout;
  left->addLayout(zoomRow);
  button(zoomRow, ID_CURVE_ZOOM, tr("Zoom"))->setCheckable(true);
  button(zoomRow, ID_CURVE_ZOOM_OUT, tr("Zoom out"));
  button(zoomRow, ID_CURVE_RESET, tr("Whole curve"));
  zoomRow->addStretch();
  plot_ = new CurvePlotMulti(*this);
  plot_->setParent(this);
  plot_->setProperty("kvOrder", ++order);
  left->addWidget(plot_, 1);
  auto* editRow = new QHBoxLayout;
  right->addLayout(editRow);
  button(editRow, ID_CURVE_NEW_KNOT, tr("New"));
  button(editRow, ID_CURVE_DELETE, tr("Delete"));
  button(editRow, ID_EDIT_COPY, tr("Copy"));
  button(editRow, ID_EDIT_PASTE, tr("Paste"));
  grid_ = new CurveGrid(*this);
  grid_->setParent(this);
  grid_->setProperty("kvOrder", ++order);
  right->addWidget(grid_, 1);
  auto* closeRow = new QHBoxLayout;
  right->addLayout(closeRow);
  closeRow->addStretch();
  button(closeRow, kv::gui::ID_HELP, tr("Help"));
  button(closeRow, kv::gui::IDCANCEL, tr("Close"));
  CollectControls();
  CKVDialogVSize::OnInitDialog();
  resize(760, 420);
  // Attached once plot and grid exist, and before they are first filled. From here on an announced
  // change reaches both views and the buttons.
  model_->onChange = [this](int change) {
    if (plot_) plot_->Update(change);
    if (grid_) grid_->Update(change);
    UpdateButtons();
  };
  grid_->Initialize();
  plot_->Reset();
  // Connected after the first fill. The handler copies the user's selection to the model and
  // repaints the plot directly; announcing it would make the grid clear and rebuild the selection
  // the user is still making.
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    grid_->SelectionToModel();
    const kv::gui::CellID focus = grid_->GetFocusCell();
    // Knot rows start at row 2, so row 5 is knot 3; focus in a heading row counts as the first
    // knot.
    model_->SetAnchor(std::max(0, focus.row - 2));
    plot_->update();
    UpdateButtons();
  });
  UpdateButtons();
  return true;
}

void CurveEditorMulti::Announce(int change) {
  if (!model_) return;
  model_->Changed(change);
}

void CurveEditorMulti::UpdateButtons() {
  if (auto* c = GetDlgItem(ID_CURVE_ZOOM))
    if (auto* b = c->As<QPushButton>()) b->setChecked(plot_ && plot_->ZoomMode());
  if (auto* c = GetDlgItem(ID_CURVE_RESET)) c->Enable(plot_ && plot_->Zoomed());
  if (auto* c = GetDlgItem(ID_CURVE_DELETE)) c->Enable(model_ && model_->AnySelected());
}

void CurveEditorMulti::DeleteSelected() {
  if (model_) model_->DeleteSelected();
  UpdateButtons();
}

// Selected knots are copied as text; with none selected, the plot is copied as a picture.
void CurveEditorMulti::Copy() {
  if (model_ && model_->AnySelected()) QApplication::clipboard()->setText(ToQString(grid_->CopySelectionText()));
  else if (plot_) QApplication::clipboard()->setPixmap(plot_->grab());
}

void CurveEditorMulti::Paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data && data->hasText()) grid_->PasteText(kv::gui::FromQString(data->text()));
}

// Close arrives here. It takes nothing back, and only refreshes the curve's cached value before
// the dialog ends.
void CurveEditorMulti::OnCancel() {
  if (model_) model_->SyncCachedValue();
  CKVDialogVSize::OnCancel();
}

bool CurveEditorMulti::OnControlNotify(int id, int code) {
  if (code != kv::gui::BN_CLICKED) return false;
  switch (id) {
    case ID_CURVE_ZOOM: plot_->SetZoomMode(!plot_->ZoomMode()); break;
    case ID_CURVE_ZOOM_OUT: plot_->ZoomOut(); break;
    case ID_CURVE_RESET: plot_->Reset(); break;
    case ID_CURVE_NEW_KNOT: grid_->GoToNewKnot(); break;
    case ID_CURVE_DELETE: DeleteSelected(); break;
    case ID_EDIT_COPY: Copy(); break;
    case ID_EDIT_PASTE: Paste(); break;
    // Help and Close have no case here, so they are reported as not handled.
    default: return false;
  }
  UpdateButtons();
  return true;
}

void CurveEditorMulti::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool editing = grid_ && grid_->Editing();
  // While a cell is being edited, the keys for copy, paste, delete and select all belong to its
  // text and must not touch the knots.
  if (!editing) {
    if ((ctrl && event->key() == Qt::Key_C) || (ctrl && event->key() == Qt::Key_Insert)) return Copy();
    if (ctrl && event->key() == Qt::Key_V) return Paste();
    if (ctrl && event->key() == Qt::Key_X) {
      // Copying has to come first, because deleting removes the knots it reads.
      Copy();
      return DeleteSelected();
    }
    if (event->key() == Qt::Key_Insert) return grid_->GoToNewKnot();
    if (event->key() == Qt::Key_Delete) return DeleteSelected();
    if (ctrl && event->key() == Qt::Key_A) {
      model_->SetAll(0);
      return Announce(CurveEditModel::kSelection);
    }
    if (ctrl && event->key() == Qt::Key_D) {
      model_->SetAll(1);
      return Announce(CurveEditModel::kSelection);
    }
    if (ctrl && event->key() == Qt::Key_Plus) return plot_->ZoomIn();
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;  // Enter does nothing
  CKVDialogVSize::keyPressEvent(event);
}

// Runs the editor on the caller's curve and returns when it is closed. The final sync applies
// whichever way the dialog ended. The property groups depend on it: they read the cached value
// right afterwards when too few knots are left, and on the next opening compare it with the first
// knot to decide whether the curve is kept.
void RunCurveEditor(CSpline& curve, const CurveAxis& h, const CurveAxis& v, const CurvePointFormat& f, CSpline* second,
                    QWidget* parent) {
  CurveEditorMulti editor(curve, parent);
  editor.SetSecondCurve(second);
  editor.SetAxes(h, v, f);
  editor.DoModal();
  editor.Model().SyncCachedValue();
}

}  // namespace kv::datagui
