/*
 * Lays out and paints a pair of plot axes, once as a document view with zoom, printing and export,
 * and once as a control that reports mouse actions to its parent. In both, a data range and a
 * pixel size go through the axes' layout, and the visible range is then read back from the corner
 * pixels. Painting fills the background, draws titles and tick labels, and ends with a clip on the
 * plot area for whatever is drawn next. Export follows a fixed order: save the state, switch to
 * the target's DC and size, lay out, draw, then clear the DC and restore.
 */
#include "ui/gui/plot/axes_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <cmath>

#include "platform/doc/document.h"
#include "platform/gfx/colours.h"
#include "platform/gui/resource_images.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::ui {

namespace {

// Fills in device pixels whatever mapping the DC has: mode and both origins are neutral during the
// fill, and RestoreDC brings the caller's back.
void FillDevice(gfx::DC& dc, const gfx::Rect& device, gfx::COLORREF colour) {
  const int saved = dc.SaveDC();
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({0, 0});
  dc.SetWindowOrg({0, 0});
  dc.FillSolidRect(device, colour);
  dc.RestoreDC(saved);
}

// Puts the smaller value first on both axes, since a logical rectangle may turn over when
// converted: left 5, top 9, right 2, bottom 3 gives x 2..5 and y 3..9.
DataRange Sorted(const RectF& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

// --- the view ------------------------------------------------------------------------------

CAxesViewAlone::CAxesViewAlone(QWidget* parent) : PictureView(parent) {
  axes_.MeasureResolution(96, 96, 1.0);
  axes_.InitRange({dataRange_.x0, dataRange_.y0}, {dataRange_.x1, dataRange_.y1});
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

// Called here while the members of this class still exist.
CAxesViewAlone::~CAxesViewAlone() { AnnounceEnd(); }

const kv::doc::CommandMap& CAxesViewAlone::GetCommandMap() const {
  // Built on the first call and shared by all instances, so it must not hold anything that belongs
  // to one view.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CAxesViewAlone>(PictureView::GetCommandMap())
                                             .On(32835, &CAxesViewAlone::OnZoomIn)
                                             .On(32836, &CAxesViewAlone::OnZoomBack)
                                             .On(32839, &CAxesViewAlone::OnZoomCentre)
                                             .On(35617, &CAxesViewAlone::OnRedraw)
                                             .On(57634, &CAxesViewAlone::OnEditCopy)
                                             .On(32711, &CAxesViewAlone::OnSavePicture)
                                             .On(57607, &CAxesViewAlone::OnFilePrint)
                                             .On(57608, &CAxesViewAlone::OnFilePrintDirect)
                                             .On(57609, &CAxesViewAlone::OnFilePrintPreview)
                                             .OnUpdate(32835, &CAxesViewAlone::OnUpdateZoomIn)
                                             .OnUpdate(32836, &CAxesViewAlone::OnUpdateZoomBack);
  return map;
}

void CAxesViewAlone::OnFilePrint() { RunPrint(*this, PrintMode::Dialog); }
void CAxesViewAlone::OnFilePrintDirect() { RunPrint(*this, PrintMode::Direct); }
void CAxesViewAlone::OnFilePrintPreview() { RunPrint(*this, PrintMode::Preview); }

void CAxesViewAlone::SetAxisTitles(const char* xTitle, const char* xUnit, const char* yTitle, const char* yUnit) {
  axes_.SetTitles(0, xTitle, xUnit);
  axes_.SetTitles(1, yTitle, yUnit);
}

gfx::Size CAxesViewAlone::DrawingArea() const {
  // While a target DC is set, the export size replaces the window size. Otherwise two pixels come
  // off each direction, so a client area of 402 by 302 gives 400 by 300.
  if (drawDC_ != nullptr) return exportSize_;
  return {ClientSize().width() - 2, ClientSize().height() - 2};
}

void CAxesViewAlone::RecalcLayout() {
  const gfx::Size size = DrawingArea();
  axes_.Layout({dataRange_.x0, dataRange_.y0}, {dataRange_.x1, dataRange_.y1}, size, showLabels_, transform_.scale, transform_.origin);
  // Must follow Layout, which has just worked with the new size. The last pixel is size - 1, so
  // 400 by 300 uses the corners (0, 0) and (399, 299).
  const FloatPoint a = LogicalToPlot({0, 0}), b = LogicalToPlot({size.cx - 1, size.cy - 1});
  viewRange_ = {a.x, a.y, b.x, b.y};
}

void CAxesViewAlone::SetDataRange(const DataRange& range, bool redraw) {
  dataRange_ = range;
  RecalcLayout();
  if (redraw) {
    Invalidate();
    // Paints at once instead of waiting for the posted paint event. With redraw false, the caller
    // has to see to the repaint.
    RenderNow();
  }
}

void CAxesViewAlone::SetRangeAndSize(const DataRange& range, gfx::Size size, bool redraw) {
  dataRange_ = range;
  // Takes effect only while a target DC is set, because DrawingArea ignores it for the screen.
  exportSize_ = size;
  RecalcLayout();
  if (redraw) Invalidate();
}

void CAxesViewAlone::SaveExportState() {
  // There is one slot: a second save before a restore replaces the first.
  saved_ = std::make_unique<Saved>(Saved{transform_, viewRange_, GetPlotAxes(), DrawingArea(), showLabels_});
}

void CAxesViewAlone::RestoreExportState() {
  if (!saved_) return;
  transform_ = saved_->transform;
  viewRange_ = saved_->viewRange;
  showLabels_ = saved_->showLabels;
  saved_.reset();
  // Lays out again for the current drawing area, so drawDC_ has to be null by now for the window's
  // size to count. EndExport and OnPrint both clear it first.
  SetDataRange(dataRange_, true);
}

void CAxesViewAlone::DrawPlot(gfx::DC& dc) {
  SetPlotMapModeDown(dc);
  // Titles and tick labels lie outside the plot area, so its clip has to be off until they are
  // drawn.
  axes_.area.EndClip(dc);
  const gfx::Size size = DrawingArea();
  FillDevice(dc, {axes_.area.originX, axes_.area.originY, axes_.area.originX + size.cx, axes_.area.originY + size.cy},
             gfx::GetSysColor(gfx::COLOR_WINDOW));
  if (showLabels_) axes_.DrawTitles(dc, size);
  SetPlotMapMode(dc);
  if (showLabels_) axes_.DrawTickLabels(dc);
  // Stays on after this method, so that what is drawn over the axes remains inside the plot area.
  axes_.area.BeginClip(dc);
  axes_.DrawFrame(dc, showLabels_, frameFlags);
}

void CAxesViewAlone::OnInitialUpdate() {
  axes_.area.originX = axes_.area.originY = 4;
  RecalcLayout();
  Invalidate();
}

void CAxesViewAlone::resizeEvent(QResizeEvent* event) {
  PictureView::resizeEvent(event);
  // A width or height of 0 would give a drawing area of -2, so the last layout is kept.
  if (event->size().width() != 0 && event->size().height() != 0) RecalcLayout();
  Invalidate();
}

void CAxesViewAlone::OnZoom(unsigned command, const gfx::Rect& r) {
  if (command == 32835) {
    // Ranges are kept in a ring of 100, with historyHead_ as the next slot to write. After slot 99
    // the head returns to 0, and further zooms overwrite the oldest entry while the count stays at
    // 100.
    history_[historyHead_] = dataRange_;
    historyHead_ = (historyHead_ + 1) % 100;
    historyCount_ = std::min(historyCount_ + 1, 100);
    DataRange next;
    // A band larger than two units in at least one direction is the new range; anything smaller
    // counts as a click.
    if (r.right - r.left > 2 || r.bottom - r.top > 2) {
      next = Sorted(LogicalRectToPlot(r));
    } else {
      const FloatPoint c = LogicalToPlot({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      // A quarter of the visible range on either side of the clicked point halves the range:
      // 0..100 clicked at 50 becomes 25..75. The absolute values keep the order right on an axis
      // whose range runs downwards.
      const float qw = (viewRange_.x1 - viewRange_.x0) / 4, qh = (viewRange_.y1 - viewRange_.y0) / 4;
      next = {c.x - std::abs(qw), c.y - std::abs(qh), c.x + std::abs(qw), c.y + std::abs(qh)};
    }
    SetDataRange(next, true);
  } else if (command == 32836) {
    if (historyCount_ == 0) return;  // no zoom-out
    --historyCount_;
    // Adding 99 steps back by one without going negative: from 0 to 99, from 5 to 4.
    historyHead_ = (historyHead_ + 99) % 100;
    SetDataRange(history_[historyHead_], true);
  }
}

void CAxesViewAlone::OnZoomCommand(unsigned command) {
  if (command == 32835) {
    // Only arms or disarms picking; the zoom itself comes from the mouse press that follows.
    pickMode_ = !pickMode_;
  } else if (command == 32836) {
    pickMode_ = false;
    OnZoom(32836, {});
  } else if (command == 32839) {
    const gfx::Rect v = PlotRectToLogical({viewRange_.x0, viewRange_.y0, viewRange_.x1, viewRange_.y1});
    const int cx = (std::min(v.left, v.right) + std::max(v.left, v.right)) / 2;
    const int cy = (std::min(v.top, v.bottom) + std::max(v.top, v.bottom)) / 2;
    // An empty rectangle at the middle makes OnZoom take its click branch, so this zooms in by two
    // around the centre.
    OnZoom(32835, {cx, cy, cx, cy});
  }
}

void CAxesViewAlone::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) pickMode_ = false;
  PictureView::keyPressEvent(event);
}

void CAxesViewAlone::mouseMoveEvent(QMouseEvent* event) {
  // Chosen on every move, so a change of pick mode shows with the next mouse movement.
  viewport()->setCursor(pickMode_ ? gui::LoadCursor(1075) : QCursor(Qt::ArrowCursor));
  PictureView::mouseMoveEvent(event);
}

namespace {

// The zoom band: its corners in data units go to the view's readout as it moves.
class CAlonePlotRubberBand : public CRubberBand {
public:
  CAlonePlotRubberBand(CAxesViewAlone& view, gfx::Point point) : CRubberBand(point), view_(view) {}
  void DrawTracker(gfx::DC& dc, const gfx::Rect* previous, bool show) override {
    // The readout is updated only when the band is drawn, not when it is erased.
    if (show) view_.ShowBand(*this);
    CRubberBand::DrawTracker(dc, previous, show);
  }

private:
  CAxesViewAlone& view_;
};

}  // namespace

void CAxesViewAlone::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pickMode_) return PictureView::mousePressEvent(event);
  const gfx::Point at{event->pos().x(), event->pos().y()};
  const std::unique_ptr<CRubberBand> band = std::make_unique<CAlonePlotRubberBand>(*this, at);
  // The scale has to be known before tracking starts, as the band reports to the readout while it
  // moves.
  SetStringizerExtents(at);
  stringizer_.WidenPane(0);
  const bool finished = band->Track(*this);
  // Comes before the early return, so an abandoned band also leaves the pane narrow.
  stringizer_.NarrowPane(0);
  if (!finished) return;
  gfx::DC& dc = GetDC();
  const int saved = dc.SaveDC();
  // DPtoLP converts with the DC's current mapping, so the plot's own mapping is set for the two
  // calls and then undone.
  SetPlotMapMode(dc);
  axes_.area.BeginClip(dc);
  const gfx::Point a = dc.DPtoLP(gfx::Point{band->left, band->top}), b = dc.DPtoLP(gfx::Point{band->right, band->bottom});
  dc.RestoreDC(saved);
  // The band may have been dragged in any direction and logical y can run against device y, hence
  // the sorting. Pick mode stays on for another zoom.
  OnZoom(32835, {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}


FloatPoint CAxesViewAlone::ClientToPlot(gfx::Point client) const {
  // The plot's origin in client pixels, with y counted up from the bottom. Area origin 4, near
  // margins 50 and 30 and height 300 give (54, 274), so the client point (154, 174) becomes
  // logical (100, 100).
  const int ox = axes_.area.originX + axes_.axes[0].nearMargin, oy = axes_.area.originY + axes_.size.cy - axes_.axes[1].nearMargin;
  return LogicalToPlot({client.x - ox, oy - client.y});
}

void CAxesViewAlone::SetStringizerExtents(gfx::Point client) {
  // Pixels per data unit along each axis.
  const FloatPoint p = ClientToPlot(client), q = ClientToPlot({client.x + 1, client.y + 1});
  // Inverts the data distance of one pixel: 0.5 units per pixel gives 2 pixels per unit. A
  // distance of zero gives 1.0 instead of a division by zero.
  const auto perUnit = [](float d) { return d != 0 ? 1 / std::fabs(static_cast<double>(d)) : 1.0; };
  stringizer_.SetUnitName("");
  stringizer_.SetExtents(perUnit(q.x - p.x), perUnit(q.y - p.y));
}

void CAxesViewAlone::ShowBand(const gfx::Rect& band) {
  const FloatPoint a = ClientToPlot({band.left, band.top}), b = ClientToPlot({band.right, band.bottom});
  stringizer_.ShowRect(RectF{a.x, a.y, b.x, b.y}, 0);
}

bool CAxesViewAlone::OnPreparePrinting(gui::PrintInfo& info) {
  info.printDialogFlags |= 0x40;
  return true;
}

void CAxesViewAlone::OnPrint(gfx::DC& dc, gui::PrintInfo& info) {
  // Saved before drawDC_ is set, so the stored drawing area is that of the window.
  SaveExportState();
  drawDC_ = &dc;
  axes_.MeasureText(dc, 1.0);
  const PlotArea savedArea = axes_.area;
  // Starts the plot one inch from the paper's edge; the DC begins at the printable area, so that
  // offset is subtracted. At 600 dots per inch with an offset of 100 the origin is 500, and a page
  // 4800 wide leaves 4800 - 2 * 500 = 3800. An offset above one inch gives 0.
  axes_.area.originX = std::max(0, dc.GetDeviceCaps(gfx::LOGPIXELSX) - dc.GetDeviceCaps(gfx::PHYSICALOFFSETX));
  axes_.area.originY = std::max(0, dc.GetDeviceCaps(gfx::LOGPIXELSY) - dc.GetDeviceCaps(gfx::PHYSICALOFFSETY));
  exportSize_ = {info.rectDraw.Width() - 2 * axes_.area.originX, info.rectDraw.Height() - 2 * axes_.area.originY};
  RecalcLayout();
  OnDraw(dc);
  // Cleared before the layouts below, which then use the window's size again.
  drawDC_ = nullptr;
  axes_.MeasureResolution(96, 96, 1.0);
  axes_.area.originX = savedArea.originX;
  axes_.area.originY = savedArea.originY;
  RecalcLayout();
  RestoreExportState();
}

void CAxesViewAlone::PrepareBitmap(gfx::DC* dc, gfx::Size size) {
  if (dc == nullptr) return;
  SetPlotMapModeDown(*dc);
  SaveExportState();
  SetDrawDC(dc);
  exportSize_ = size;
  RecalcLayout();
  // Moves the origin to the lower left corner of the picture, from which the plot is measured
  // upwards.
  dc->SetViewportOrg({1, size.cy - 1});
  dc->SaveDC();
}

void CAxesViewAlone::PrepareMetafile(gfx::DC* dc, gfx::Size size) {
  if (dc == nullptr) return;
  SetPlotMapModeDown(*dc);
  if (auto* enh = dynamic_cast<CEnhDC*>(dc)) enh->SetClipRect({0, 0, size.cx, size.cy});
  SaveExportState();
  SetDrawDC(dc);
  exportSize_ = size;
  // Text is measured on the target DC before the layout, so that the layout works with the
  // target's text sizes.
  axes_.MeasureText(*dc, 1.5);
  RecalcLayout();
  dc->SetViewportOrg({1, size.cy - 1});
  dc->SaveDC();
}

void CAxesViewAlone::EndExport(gfx::DC*) {
  drawDC_ = nullptr;
  RestoreExportState();
  axes_.MeasureResolution(96, 96, 1.0);
  // The layout made during the restore still used the export's text measures, so it is repeated
  // after they return to the screen's.
  RecalcLayout();
  Invalidate();
}

std::string CAxesViewAlone::GetExportName() const {
  kv::doc::Document* document = GetDocument();
  return document != nullptr ? document->GetPathName().string() : std::string();
}

// --- the control ---------------------------------------------------------------------------

CAxesCtrl::CAxesCtrl(int flags, const char* xTitle, const char* xUnit, const char* yTitle, const char* yUnit, int controlId,
                     QWidget* parent)
    : PictureView(parent), flags_(flags), controlId_(controlId) {
  transform_.origin[0] = transform_.origin[1] = 0.5;
  axes_.SetTitles(0, xTitle, xUnit);
  axes_.SetTitles(1, yTitle, yUnit);
  axes_.MeasureResolution(96, 96, 1.0);
  axes_.InitRange({dataRange_.x0, dataRange_.y0}, {dataRange_.x1, dataRange_.y1});
  axes_.area.originX = axes_.area.originY = 0;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

CAxesCtrl::~CAxesCtrl() { AnnounceEnd(); }

// Works for the given size and leaves size_ alone, so an export has to set size_ itself.
void CAxesCtrl::Layout(gfx::Size size) {
  axes_.Layout({dataRange_.x0, dataRange_.y0}, {dataRange_.x1, dataRange_.y1}, size, showLabels_, transform_.scale, transform_.origin);
  const FloatPoint a = LogicalToPlot({0, 0}), b = LogicalToPlot({size.cx - 1, size.cy - 1});
  viewRange_ = {a.x, a.y, b.x, b.y};
}

void CAxesCtrl::SetRangeAndSize(const DataRange& range, gfx::Size size) {
  dataRange_ = range;
  Layout(size);
}

void CAxesCtrl::SetDataRange(const RectF& range, bool) {
  dataRange_ = {range.left, range.top, range.right, range.bottom};
  // Does not repaint; the caller has to invalidate the control.
  Layout(size_);
}

gfx::Rect CAxesCtrl::GetViewLogicalRect() const { return PlotRectToLogical({viewRange_.x0, viewRange_.y0, viewRange_.x1, viewRange_.y1}); }

void CAxesCtrl::SaveExportState() { saved_ = {transform_, viewRange_, GetPlotAxes(), size_, showLabels_}; }

void CAxesCtrl::RestoreExportState() {
  viewRange_ = saved_.viewRange;
  size_ = saved_.size;
  showLabels_ = saved_.showLabels;
  // Brings back the axes as they were and makes no new layout, so the stored range, size and
  // transform must come from the same save.
  axes_ = saved_.axes;
  axes_.MeasureResolution(96, 96, 1.0);
  transform_ = saved_.transform;
}

void CAxesCtrl::resizeEvent(QResizeEvent* event) {
  PictureView::resizeEvent(event);
  // The sunken edge takes two pixels on each side of the plot area.
  size_ = {std::max(0, ClientSize().width() - 4), std::max(0, ClientSize().height() - 4)};
  Layout(size_);
  Invalidate();
}

// The plot area in client pixels, with the edge included. For a size of 200 by 100, x margins 30
// near and 10 far, and y margins 20 near and 5 far, it is {32, 8, 192, 82}.
gfx::Rect CAxesCtrl::PlotRect() const {
  const PlotAxis& x = axes_.axes[0];
  const PlotAxis& y = axes_.axes[1];
  return {x.nearMargin + 2, y.farMargin + 3, size_.cx - x.farMargin + 2, size_.cy - y.nearMargin + 2};
}

bool CAxesCtrl::IsInPlot(gfx::Point p) const {
  const gfx::Rect r = PlotRect();
  // Right and bottom count as inside: with a right edge of 192, x = 192 is accepted and 193 is
  // not.
  return p.x >= r.left && p.y >= r.top && p.x < r.right + 1 && p.y < r.bottom + 1;
}

// Shifts to the plot's origin and turns y upwards. With near margins 30 and 20 and height 100,
// client (42, 20) becomes (10, 63). PlotLogicalToClient is the exact inverse, so both need the
// same offsets.
gfx::Point CAxesCtrl::ClientToPlotLogical(gfx::Point p) const {
  return {p.x - axes_.axes[0].nearMargin - 2, size_.cy - axes_.axes[1].nearMargin - p.y + 3};
}

gfx::Point CAxesCtrl::PlotLogicalToClient(gfx::Point p) const {
  return {axes_.axes[0].nearMargin + p.x + 2, size_.cy - axes_.axes[1].nearMargin - p.y + 3};
}

void CAxesCtrl::PaintPlot(gfx::DC& dc) {
  const int W = size_.cx, H = size_.cy;
  // An export draws to drawDC_ and gets no sunken edge; mapping, clip and origin are reset only
  // for the screen.
  const bool screen = &dc != drawDC_;
  if (screen) {
    dc.SetMapMode(gfx::MapMode::Text);
    // The previous paint may have left its plot clip selected, which would cut off the edge and
    // labels.
    dc.SelectClipDeviceRect(nullptr);
    dc.SetViewportOrg({0, 0});
    auto line = [&dc](std::initializer_list<gfx::Point> points, int colour) {
      dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 1, gfx::GetSysColor(colour)});
      auto it = points.begin();
      dc.MoveTo(*it);
      for (++it; it != points.end(); ++it) dc.LineTo(*it);
    };
    // Two nested outlines, dark at the upper left and light at the lower right, make the edge look
    // sunken. For 200 by 100 the outer one spans 0..203 by 0..103, around the fill of 2..202 by
    // 2..102.
    line({{0, H + 3}, {0, 0}, {W + 3, 0}}, gfx::COLOR_BTNSHADOW);
    line({{1, H + 2}, {1, 1}, {W + 2, 1}}, gfx::COLOR_3DDKSHADOW);
    line({{1, H + 2}, {W + 2, H + 2}, {W + 2, 1}}, gfx::COLOR_BTNFACE);
    line({{0, H + 3}, {W + 3, H + 3}, {W + 3, -1}}, gfx::COLOR_BTNHIGHLIGHT);
  }
  FillDevice(dc, {2, 2, W + 2, H + 2}, gfx::GetSysColor(gfx::COLOR_WINDOW));
  // Titles and tick labels are placed from the lower left corner of the whole area; the frame
  // below is placed from the point where the axes meet.
  dc.SetViewportOrg({2, H + 2});
  if (showLabels_) axes_.DrawTitles(dc, {W, H});
  SetPlotMapMode(dc);
  if (showLabels_) axes_.DrawTickLabels(dc);
  const PlotAxis& x = axes_.axes[0];
  const PlotAxis& y = axes_.axes[1];
  dc.SetViewportOrg({x.nearMargin + 2, H - y.nearMargin + 2});
  axes_.DrawFrame(dc, showLabels_, flags_);
  // Lies inside the axis lines, so curves do not paint over them. Near margins 30 and 20, lengths
  // 160 and 75 and height 100 give {33, 8, 192, 82}.
  const gfx::Rect clip{x.nearMargin + 3, H - y.nearMargin - y.length + 3, x.nearMargin + x.length + 2, H - y.nearMargin + 2};
  dc.SelectClipDeviceRect(&clip);
}

void CAxesCtrl::BeginPlotClip(gfx::DC& dc) {
  SetPlotMapMode(dc);
  const PlotAxis& x = axes_.axes[0];
  const PlotAxis& y = axes_.axes[1];
  const int H = size_.cy;
  // Origin and clip equal those PaintPlot ends with; change them together, or later drawing will
  // shift against the axes.
  dc.SetViewportOrg({x.nearMargin + 2, H - y.nearMargin + 2});
  const gfx::Rect clip{x.nearMargin + 3, H - y.nearMargin - y.length + 3, x.nearMargin + x.length + 2, H - y.nearMargin + 2};
  dc.SelectClipDeviceRect(&clip);
}

// A notify handler takes the record alone. Without one, the nearest ancestor that is a command
// target gets it, and with neither the record is dropped.
void CAxesCtrl::Send(const AxesNotify& record) {
  if (notify) {
    notify(record);
    return;
  }
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* target = dynamic_cast<kv::doc::CommandTarget*>(w)) {
      // The message takes a pointer to non-const data, so it gets a local copy, valid only during
      // the call.
      AxesNotify copy = record;
      target->OnCmdMsg(static_cast<kv::doc::CommandId>(controlId_), record.code, nullptr, &copy);
      return;
    }
}

void CAxesCtrl::mousePressEvent(QMouseEvent* event) {
  const gfx::Point p{event->pos().x(), event->pos().y()};
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  if (!IsInPlot(p)) return;
  CRubberBand band(p, PlotRect());
  // The result is not needed: a press without a drag is reported too, with a band of little or no
  // size.
  band.Track(*this);
  AxesNotify record;
  record.idFrom = controlId_;
  record.code = event->button() == Qt::LeftButton ? NM_CLICK : NM_RCLICK;
  const gfx::Point a = ClientToPlotLogical({band.left, band.top}), b = ClientToPlotLogical({band.right, band.bottom});
  // Logical y runs upwards, so the band's top is the larger value: client y from 20 to 60 becomes
  // 63 to 23 in the example of ClientToPlotLogical.
  record.band = {a.x, a.y, b.x, b.y};
  // Read from the press event, so these are the buttons and keys at the start of the drag, not at
  // its end.
  record.keyFlags = static_cast<int>(KeyFlags(event->buttons() | event->button(), event->modifiers()));
  Send(record);
}

void CAxesCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  const gfx::Point p{event->pos().x(), event->pos().y()};
  if (!IsInPlot(p)) return;
  AxesNotify record;
  record.idFrom = controlId_;
  record.code = NM_DBLCLK;
  // A double click reports a single point and leaves the band unset.
  record.point = ClientToPlotLogical(p);
  record.keyFlags = static_cast<int>(KeyFlags(event->buttons(), event->modifiers()));
  Send(record);
}

void CAxesCtrl::PrepareBitmap(gfx::DC* dc, gfx::Size size) {
  if (dc == nullptr) return;
  // Must come first, as the lines below change the axes' text measures, the size and the layout.
  SaveExportState();
  SetPlotMapModeDown(*dc);
  drawDC_ = dc;
  axes_.MeasureText(*dc, 1.0);
  SetRangeAndSize(dataRange_, size);
  // PaintPlot and the clip read size_, so it has to match the size just laid out.
  size_ = size;
  Layout(size);
  dc->SaveDC();
}

void CAxesCtrl::PrepareMetafile(gfx::DC* dc, gfx::Size size) {
  if (dc == nullptr) return;
  SaveExportState();
  SetPlotMapModeDown(*dc);
  if (auto* enh = dynamic_cast<CEnhDC*>(dc)) enh->SetClipRect({0, 0, size.cx, size.cy});
  drawDC_ = dc;
  // Uses a factor of 1.5 where the bitmap export uses 1.0, so a metafile is laid out with
  // different text measures.
  axes_.MeasureText(*dc, 1.5);
  SetRangeAndSize(dataRange_, size);
  size_ = size;
  Layout(size);
  dc->SaveDC();
}

void CAxesCtrl::EndExport(gfx::DC*) {
  // Cleared first, so PaintPlot treats the next DC as the screen and draws the edge again.
  ClearDrawDC();
  RestoreExportState();
}

std::string CAxesCtrl::GetExportName() const {
  return parentWidget() != nullptr ? parentWidget()->windowTitle().toStdString() : std::string();
}

}  // namespace kv::ui
