/*
 * Keeps the picture in an off-screen image and paints the widget from it, so exposing the window
 * costs a copy and not a redraw. Invalidate queues Render, which fills the image and calls OnDraw
 * with the persistent ViewDC; paintEvent then shows the image with the overlays on top. The
 * rendering_ flag decides where ViewDC sends XOR drawing: into the image during a render, into the
 * overlay set outside one. Printing bypasses the image and runs the page sequence on a DC of its
 * own.
 */
#include "platform/gui/picture_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <cmath>

#include "platform/doc/frame.h"
#include "platform/gfx/colours.h"

namespace kv::gui {

namespace {

// Decides whether a second drawing erases the first. Coordinates are compared exactly, so the
// eraser must repeat the same device geometry and pen. Angles count only for arcs and the colour
// only for fills; brush and raster mode are ignored.
bool SameGeometry(const gfx::Primitive& a, const gfx::Primitive& b) {
  if (a.kind != b.kind) return false;
  if (a.points != b.points || a.rect != b.rect || a.thickness != b.thickness) return false;
  if (a.kind == gfx::Primitive::Kind::Arc && (a.startDegrees != b.startDegrees || a.sweepDegrees != b.sweepDegrees)) return false;
  if (a.kind == gfx::Primitive::Kind::Fill && a.colour != b.colour) return false;
  return a.state.pen == b.state.pen;
}

// Draws an overlay in copy mode, in the colours its primitive names.
class OverlayPainterDC : public QtPainterDC {
public:
  OverlayPainterDC(QPainter* p, gfx::DeviceCaps caps) : QtPainterDC(p, caps, false) {}
  void Draw(gfx::Primitive primitive) {
    primitive.state.rop2 = gfx::Rop2::CopyPen;
    // Without a brush the closed shapes show as outlines and leave the picture beneath visible.
    primitive.state.brush.style = gfx::Brush::Null;
    if (primitive.kind == gfx::Primitive::Kind::FocusRect || primitive.kind == gfx::Primitive::Kind::DragFrame) {
      // Drawn as a dotted (focus) or solid (drag) black frame.
      const gfx::RectF r = primitive.rect;
      gfx::DeviceState s = primitive.state;
      const int t = primitive.kind == gfx::Primitive::Kind::DragFrame ? std::max(1, primitive.thickness) : 1;
      s.pen = gfx::Pen{primitive.kind == gfx::Primitive::Kind::FocusRect ? gfx::Pen::Dot : gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)};
      // Draws t nested one-pixel rings, each one pixel further in. Right and bottom are exclusive:
      // a frame from 10 to 20 runs from 10 to 19 in the first ring and from 11 to 18 in the
      // second. The fifth point closes the ring.
      for (int k = 0; k < t; ++k) {
        gfx::PointF pts[5] = {{r.left + k, r.top + k}, {r.right - 1 - k, r.top + k}, {r.right - 1 - k, r.bottom - 1 - k},
                              {r.left + k, r.bottom - 1 - k}, {r.left + k, r.top + k}};
        DeviceLine(pts, s);
      }
      return;
    }
    ReplayPrimitive(primitive);
  }
};

}  // namespace

// --- ViewDC --------------------------------------------------------------------------------

ViewDC::ViewDC(PictureView& view) : QtPainterDC(nullptr, gfx::DeviceCaps{}, false), view_(view) {}

// Opens a painter for a single primitive; the base class was constructed with none. Between
// primitives the image is therefore free to be replaced or copied into.
QPainter* ViewDC::BeginPrimitive() {
  if (view_.base_.isNull()) return nullptr;
  painter_ = std::make_unique<QPainter>(&view_.base_);
  return painter_.get();
}

void ViewDC::EndPrimitive(QPainter*) {
  painter_.reset();
  // During a render the repaint is left to Render, which asks for one at its end.
  if (!view_.rendering_) view_.viewport()->update();
}

// XOR drawing outside a render is meant to be undone by repeating it, so it becomes an overlay.
// Inside a render it is part of the picture and goes to the image.
bool ViewDC::Toggles(const gfx::DeviceState& state) const {
  return !view_.rendering_ && (state.rop2 == gfx::Rop2::XorPen || state.rop2 == gfx::Rop2::NotXorPen);
}

void ViewDC::DeviceLine(std::span<const gfx::PointF> points, const gfx::DeviceState& state) {
  if (!Toggles(state)) return QtPainterDC::DeviceLine(points, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::Line;
  p.points.assign(points.begin(), points.end());
  p.state = state;
  view_.ToggleOverlay(p);
}

void ViewDC::DevicePolygon(std::span<const gfx::PointF> points, const gfx::DeviceState& state) {
  if (!Toggles(state)) return QtPainterDC::DevicePolygon(points, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::Polygon;
  p.points.assign(points.begin(), points.end());
  p.state = state;
  view_.ToggleOverlay(p);
}

// A toggling batch goes to the overlays piece by piece, as separate calls would.
void ViewDC::DevicePolylines(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) {
  // Calls gfx::DC directly, passing over the batch version of QtPainterDC, which would draw into
  // the image.
  if (Toggles(state)) return gfx::DC::DevicePolylines(points, counts, state);
  QtPainterDC::DevicePolylines(points, counts, state);
}

void ViewDC::DevicePolygons(std::span<const gfx::PointF> points, std::span<const int> counts, const gfx::DeviceState& state) {
  if (Toggles(state)) return gfx::DC::DevicePolygons(points, counts, state);
  QtPainterDC::DevicePolygons(points, counts, state);
}

void ViewDC::DeviceRectangle(gfx::RectF r, const gfx::DeviceState& state) {
  if (!Toggles(state)) return QtPainterDC::DeviceRectangle(r, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::Rectangle;
  p.rect = r;
  p.state = state;
  view_.ToggleOverlay(p);
}

void ViewDC::DeviceEllipse(gfx::RectF r, const gfx::DeviceState& state) {
  if (!Toggles(state)) return QtPainterDC::DeviceEllipse(r, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::Ellipse;
  p.rect = r;
  p.state = state;
  view_.ToggleOverlay(p);
}

void ViewDC::DeviceArc(gfx::RectF box, double startDegrees, double sweepDegrees, const gfx::DeviceState& state) {
  if (!Toggles(state)) return QtPainterDC::DeviceArc(box, startDegrees, sweepDegrees, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::Arc;
  p.rect = box;
  p.startDegrees = startDegrees;
  p.sweepDegrees = sweepDegrees;
  p.state = state;
  view_.ToggleOverlay(p);
}

void ViewDC::DeviceFill(gfx::RectF r, gfx::COLORREF colour, const gfx::DeviceState& state) {
  if (!Toggles(state)) return QtPainterDC::DeviceFill(r, colour, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::Fill;
  p.rect = r;
  p.colour = colour;
  p.state = state;
  view_.ToggleOverlay(p);
}

void ViewDC::DeviceFocusRect(gfx::RectF r, const gfx::DeviceState& state) {
  // The raster mode is not consulted here: outside a render a focus rectangle toggles whatever the
  // mode.
  if (view_.rendering_) return QtPainterDC::DeviceFocusRect(r, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::FocusRect;
  p.rect = r;
  p.state = state;
  // The overlay painter picks its own pen for this kind. Resetting it here keeps a pen change
  // between two calls from making SameGeometry miss the match.
  p.state.pen = gfx::Pen{};
  view_.ToggleOverlay(p);
}

void ViewDC::DeviceDragFrame(gfx::RectF r, int thickness, const gfx::DeviceState& state) {
  if (view_.rendering_) return QtPainterDC::DeviceDragFrame(r, thickness, state);
  gfx::Primitive p;
  p.kind = gfx::Primitive::Kind::DragFrame;
  p.rect = r;
  p.thickness = thickness;
  p.state = state;
  p.state.pen = gfx::Pen{};
  view_.ToggleOverlay(p);
}

// --- PictureView ---------------------------------------------------------------------------

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Must come before ResizeBase, which sets the capabilities of this DC.
  dc_ = std::make_unique<ViewDC>(*this);
  // Tells Qt not to clear the viewport first, as paintEvent covers it with the image.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  ResizeBase();
}

PictureView::~PictureView() = default;

void PictureView::OnUpdate(kv::doc::View*, long, const kv::doc::HintObject&) { Invalidate(); }

kv::doc::Frame* PictureView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

gfx::DC& PictureView::GetDC() { return *dc_; }

QSize PictureView::ClientSize() const { return viewport()->size(); }

QColor PictureView::Background() const { return ToQColor(gfx::GetSysColor(gfx::COLOR_WINDOW)); }

// Several calls before the event loop runs again share one render, since only the first starts a
// timer. Having the view as context drops the timer if the view is destroyed first.
void PictureView::Invalidate() {
  stale_ = true;
  if (renderQueued_) return;
  renderQueued_ = true;
  QTimer::singleShot(0, this, [this] { Render(); });
}

void PictureView::RenderNow() {
  if (stale_) Render();
}

void PictureView::Render() {
  renderQueued_ = false;
  // A call made from within OnDraw returns here instead of starting a nested render.
  if (rendering_) return;
  ResizeBase();
  // Cleared after ResizeBase, which may set it, and before OnDraw, so that an Invalidate during
  // drawing still marks the picture stale and queues another render.
  stale_ = false;
  rendering_ = true;
  ++renderCount_;
  base_.fill(Background());
  OnDraw(*dc_);
  rendering_ = false;
  viewport()->update();
}

void PictureView::ResizeBase() {
  // An empty viewport still gets a 1 by 1 image, so there is something to open a painter on.
  const QSize size = viewport()->size().expandedTo(QSize(1, 1));
  if (base_.size() != size) {
    base_ = MakeImage(size.width(), size.height(), Background());
    stale_ = true;
  }
  gfx::DeviceCaps caps{base_.logicalDpiX(), base_.logicalDpiY(), size.width(), size.height(), 32};
  dc_->SetCaps(caps);
}

void PictureView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ResizeBase();
  // ResizeBase only marks the picture stale; this queues the render that fills the new, blank
  // image.
  Invalidate();
}

void PictureView::paintEvent(QPaintEvent*) {
  // Never renders here: shows the last image, then the overlays.
  QPainter painter(viewport());
  painter.drawImage(0, 0, base_);
  if (overlays_.empty()) return;
  OverlayPainterDC overlay(&painter, dc_->Caps());
  for (const gfx::Primitive& p : overlays_) overlay.Draw(p);
}

void PictureView::ScrollWindow(int dx, int dy) {
  // Draws into a second image, so source and target do not overlap. The strip left uncovered keeps
  // the background until the queued render.
  QImage moved = MakeImage(base_.width(), base_.height(), Background());
  {
    QPainter p(&moved);
    p.drawImage(dx, dy, base_);
  }
  base_ = moved;
  // Overlays move with the picture, so at dx = -10 a line at x = 50 is kept at 40, and a later
  // toggle must use 40 to erase it.
  for (gfx::Primitive& o : overlays_) {
    for (auto& pt : o.points) pt = {pt.x + dx, pt.y + dy};
    o.rect = {o.rect.left + dx, o.rect.top + dy, o.rect.right + dx, o.rect.bottom + dy};
  }
  Invalidate();
}

void PictureView::ClearOverlays() {
  overlays_.clear();
  viewport()->update();
}

// A match is removed and anything else is appended, so an even number of equal calls leaves the
// set as it was.
void PictureView::ToggleOverlay(const gfx::Primitive& primitive) {
  for (auto it = overlays_.begin(); it != overlays_.end(); ++it) {
    if (SameGeometry(*it, primitive)) {
      overlays_.erase(it);
      viewport()->update();
      return;
    }
  }
  overlays_.push_back(primitive);
  viewport()->update();
}

void PictureView::OnPrepareDC(gfx::DC&, PrintInfo* info) {
  // An unknown page count prints one page.
  if (info != nullptr && info->maxPage == 0xFFFF) info->continuePrinting = info->currentPage == 1;
}

bool PictureView::DoPrint(QPrinter& printer) {
  PrintInfo info;
  if (!OnPreparePrinting(info)) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  gfx::DeviceCaps caps = CapsOf(printer);
  // Resolution, page and paper are all taken at the printer's resolution, so the offsets are in
  // the same device pixels as the drawing. A printable area starting 100 pixels inside the paper's
  // left edge gives an offset of 100.
  caps.dpiX = caps.dpiY = printer.resolution();
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect paper = printer.pageLayout().fullRectPixels(printer.resolution());
  caps.width = page.width();
  caps.height = page.height();
  caps.physicalOffsetX = page.left() - paper.left();
  caps.physicalOffsetY = page.top() - paper.top();
  caps.physicalWidth = paper.width();
  caps.physicalHeight = paper.height();
  QtPainterDC dc(&painter, caps, true);
  info.rectDraw = {0, 0, caps.width, caps.height};
  OnBeginPrinting(dc, info);
  bool first = true;
  // The limit is read again for each page, so a handler may set maxPage as late as OnBeginPrinting
  // or while pages print.
  for (info.currentPage = info.minPage; info.currentPage <= info.maxPage; ++info.currentPage) {
    // Saved before OnPrepareDC and restored on both ways out, so the mapping set for one page does
    // not carry over to the next.
    dc.SaveDC();
    OnPrepareDC(dc, &info);
    if (!info.continuePrinting) {
      dc.RestoreDC(-1);
      break;
    }
    // Beginning the painter already opened the first page. Asking for a new one only after
    // OnPrepareDC has agreed avoids a blank page at the end.
    if (!first) printer.newPage();
    first = false;
    // Handlers receive the information by reference and may shrink the rectangle, so each page
    // starts from the full one.
    info.rectDraw = {0, 0, caps.width, caps.height};
    OnPrint(dc, info);
    dc.RestoreDC(-1);
  }
  OnEndPrinting(dc, info);
  return painter.end();
}

// Combines the states as bits: the left button with Control gives 1 + 8 = 9. Other buttons and
// modifiers, such as Alt, add nothing.
unsigned PictureView::KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= 1;
  if (buttons & Qt::RightButton) flags |= 2;
  if (modifiers & Qt::ShiftModifier) flags |= 4;
  if (modifiers & Qt::ControlModifier) flags |= 8;
  if (buttons & Qt::MiddleButton) flags |= 16;
  return flags;
}

}  // namespace kv::gui
