/*
 * Lets the user span a rectangle over a picture view. Begin takes the mouse capture and installs
 * the object as event filter on the view and its viewport; eventFilter then turns events into
 * MoveCorner, KeyMove or Finish, and Track wraps the same path in a local event loop. The band is
 * the inherited rectangle in client pixels: left/top is the anchor, right/bottom the moving
 * corner, and the two may lie in either order. Scrolling erases the band, moves the view and
 * redraws with the anchor shifted. Finish reports the outcome through the callback given to Begin.
 */
#include "ui/gui/float/rubber_band.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

#include "platform/base/services/modal_scope.h"
#include "kit/format/rounding.h"

namespace kv::ui {

namespace {

// The mouse capture of trackers: Qt's grab where the platform has one, and our own record
// (offscreen platforms cannot grab).
QPointer<QWidget>& Capture() {
  static QPointer<QWidget> capture;
  return capture;
}

// A null argument, as Begin passes, makes any holder count as another one, so two bands cannot
// track at the same time.
bool CaptureTakenByOther(QWidget* mine) {
  QWidget* grabber = QWidget::mouseGrabber();
  if (grabber != nullptr && grabber != mine) return true;
  return Capture() && Capture() != mine;
}

}  // namespace

CRubberBand::CRubberBand(gfx::Point point, gfx::Rect b, const SnapGrid* g) : gfx::Rect{point.x, point.y, point.x, point.y}, bounds(b), grid(g) {
  scrollTimer_.setInterval(200);
  connect(&scrollTimer_, &QTimer::timeout, this, [this] { AutoScroll(); });
}

// Destroying a running band cancels it: the capture and the filters go, and the callback still
// runs with false.
CRubberBand::~CRubberBand() {
  if (window_) Finish(false);
}

// Both rectangles are normalized because the corner may lie left of or above the anchor. With show
// false the new frame has thickness 0, which leaves just the erasing of the previous one.
void CRubberBand::DrawTracker(gfx::DC& dc, const gfx::Rect* previous, bool show) {
  const gfx::Rect now = Band().Normalized();
  gfx::Rect before;
  if (previous != nullptr) before = previous->Normalized();
  dc.DrawDragRect(now, show ? gfx::Size{1, 1} : gfx::Size{0, 0}, previous != nullptr ? &before : nullptr, {1, 1});
}

void CRubberBand::Draw(const gfx::Rect* previous, bool show) {
  if (!window_) return;
  // The band lives in client pixels, whatever mapping the view's DC holds.
  gfx::DC& dc = window_->GetDC();
  const int saved = dc.SaveDC();
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({0, 0});
  dc.SetWindowOrg({0, 0});
  DrawTracker(dc, previous, show);
  dc.RestoreDC(saved);
  drawn_ = show;
}

bool CRubberBand::Begin(gui::PictureView& window, bool keyboardOnly, std::function<void(bool)> done) {
  if (CaptureTakenByOther(nullptr) || window_) return false;
  window_ = &window;
  floatView_ = dynamic_cast<CFloatView*>(&window);
  keyboardOnly_ = keyboardOnly;
  done_ = std::move(done);
  window.viewport()->installEventFilter(this);
  // Mouse events arrive at the viewport but keys at the focused view, so both are filtered.
  window.installEventFilter(this);
  window.viewport()->grabMouse();
  Capture() = window.viewport();
  window.setFocus();
  Draw(nullptr, true);
  UpdateZoneTimer();
  return true;
}

bool CRubberBand::Track(gui::PictureView& window, bool keyboardOnly) {
  bool result = false;
  bool ended = false;
  QEventLoop loop;
  if (!Begin(window, keyboardOnly, [&](bool finished) {
        result = finished;
        ended = true;
        loop.quit();
      }))
    return false;
  kv::base::ModalScope scope;
  // quit() has no effect on a loop that is not running yet, so a band that has already ended must
  // skip exec() or the wait would not end.
  if (!ended) loop.exec();
  return result;
}

void CRubberBand::Finish(bool finished) {
  scrollTimer_.stop();
  if (window_) {
    // Draw does nothing without window_, so the erasing has to come before the pointer is cleared
    // below.
    if (drawn_) {
      const gfx::Rect band = Band();
      Draw(&band, false);  // erases the band
    }
    window_->viewport()->removeEventFilter(this);
    window_->removeEventFilter(this);
    if (QWidget::mouseGrabber() == window_->viewport()) window_->viewport()->releaseMouse();
    if (Capture() == window_->viewport()) Capture() = nullptr;
  }
  window_ = nullptr;
  if (!finished) {
    right = left;
    bottom = top;
    // A cancelled band is empty.
    left = top = right = bottom = 0;
  } else if (std::abs(right - left) <= 2 && std::abs(bottom - top) <= 2) {
    // Small jitter collapses onto the anchor: from (100, 100) a corner at (102, 99) becomes a
    // point, while one at (103, 100) keeps its rectangle.
    right = left;
    bottom = top;
  }
  // The callback is moved out and called last, with window_ already null, so it can begin a new
  // band and cannot run twice for the same one.
  if (done_) {
    auto done = std::move(done_);
    done_ = nullptr;
    done(finished);
  }
}

void CRubberBand::MoveCorner(gfx::Point p) {
  // Empty bounds mean no limit. The clamp is inclusive, so the corner can reach bounds.right and
  // bounds.bottom themselves.
  if (!bounds.IsEmpty()) {
    p.x = std::clamp(p.x, bounds.left, bounds.right);
    p.y = std::clamp(p.y, bounds.top, bounds.bottom);
  }
  const gfx::Rect before = Band();
  right = p.x;
  bottom = p.y;
  // Erase the previous band and draw the new one in one step.
  if (window_) {
    gfx::DC& dc = window_->GetDC();
    const int saved = dc.SaveDC();
    dc.SetMapMode(gfx::MapMode::Text);
    dc.SetViewportOrg({0, 0});
    dc.SetWindowOrg({0, 0});
    DrawTracker(dc, &before, true);
    dc.RestoreDC(saved);
  }
}

// Tells which edges the corner is near: 1 top, 2 bottom, 4 right, 8 left, combined for a corner of
// the view. A zone is two scroll bars deep and exists just for a direction that has a bar: with a
// 16 pixel bar and a client height of 400, bottom <= 32 gives 1 and bottom >= 368 gives 2.
int CRubberBand::ZoneFlags() const {
  if (!window_) return 0;
  const int bar = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const bool vertical = window_->verticalScrollBar()->isVisible() || window_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  const bool horizontal = window_->horizontalScrollBar()->isVisible() || window_->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  const int vzone = vertical ? 2 * bar : 0, hzone = horizontal ? 2 * bar : 0;
  const QSize client = window_->ClientSize();
  int flags = 0;
  if (vzone != 0) {
    if (bottom <= vzone) flags |= 1;
    else if (bottom >= client.height() - vzone) flags |= 2;
  }
  if (hzone != 0) {
    if (right <= hzone) flags |= 8;
    else if (right >= client.width() - hzone) flags |= 4;
  }
  return flags;
}

void CRubberBand::UpdateZoneTimer() {
  if (keyboardOnly_) return;
  const bool zone = ZoneFlags() != 0;
  // Starting an active timer would restart its 200 ms, and a mouse that keeps moving inside the
  // zone would then hold off the scrolling.
  if (zone && !scrollTimer_.isActive()) scrollTimer_.start();
  if (!zone) scrollTimer_.stop();
}

void CRubberBand::AutoScroll() {
  // window_ turns null when the view is destroyed but floatView_ does not, so window_ is tested
  // first.
  if (!window_ || floatView_ == nullptr) return;
  const int flags = keyboardOnly_ ? 0 : ZoneFlags();
  if (flags == 0) {
    scrollTimer_.stop();
    return;
  }
  const gfx::Rect band = Band();
  Draw(&band, false);
  // Code 0 steps towards the top or left, 1 towards the bottom or right, 0xFF leaves that
  // direction alone. Flag 2 by itself gives v = 1, h = 0xFF and the code 0x01FF.
  const unsigned v = (flags & 1) ? 0u : (flags & 2) ? 1u : 0xFFu;
  const unsigned h = (flags & 4) ? 1u : (flags & 8) ? 0u : 0xFFu;
  const float ox = floatView_->OriginX(), oy = floatView_->OriginY();
  floatView_->OnScroll(h | (v << 8), 0, true);
  // The anchor follows its model point.
  left += static_cast<int>(std::floor(floatView_->OriginX() - ox + 0.5));
  top -= static_cast<int>(std::floor(floatView_->OriginY() - oy + 0.5));
  Draw(nullptr, true);
}

void CRubberBand::KeyMove(int key, bool ctrl) {
  // Without a grid, or in a view that is no CFloatView, the arrow keys do nothing, with or without
  // Ctrl.
  if (grid == nullptr || floatView_ == nullptr) return;
  gfx::DC& dc = floatView_->GetDrawDC();
  const gfx::Point P = dc.DPtoLP(gfx::Point{right, bottom});
  const ModelPoint m = floatView_->LogicalToModel(P);
  auto snap = [](double v, double origin, double step) { return RoundToMultiple(v - origin, step) + origin; };
  const ModelPoint s{static_cast<float>(snap(m.x, grid->originX, grid->stepX)), static_cast<float>(snap(m.y, grid->originY, grid->stepY))};
  const gfx::Point S = floatView_->ModelToLogical(s);
  gfx::Point next = P;
  auto toLogicalX = [&](double x) { return floatView_->ModelToLogical({static_cast<float>(x), m.y}).x; };
  auto toLogicalY = [&](double y) { return floatView_->ModelToLogical({m.x, static_cast<float>(y)}).y; };
  switch (key) {
    case Qt::Key_Left:
      // Ctrl moves one logical unit. Otherwise the corner goes to the snapped point S if that lies
      // in the key's direction, else one grid step further: with P at 12 and S at 10, Left goes to
      // 10, while Right finds S behind it and rounds m.x plus a step.
      next.x = ctrl ? P.x - 1 : S.x < P.x ? S.x : toLogicalX(RoundToMultiple(m.x - grid->originX - grid->stepX, grid->stepX) + grid->originX);
      break;
    case Qt::Key_Right:
      next.x = ctrl ? P.x + 1 : S.x > P.x ? S.x : toLogicalX(RoundToMultiple(m.x - grid->originX + grid->stepX, grid->stepX) + grid->originX);
      break;
    case Qt::Key_Up:
      next.y = ctrl ? P.y + 1 : S.y > P.y ? S.y : toLogicalY(RoundToMultiple(m.y - grid->originY + grid->stepY, grid->stepY) + grid->originY);
      break;
    case Qt::Key_Down:
      next.y = ctrl ? P.y - 1 : S.y < P.y ? S.y : toLogicalY(RoundToMultiple(m.y - grid->originY - grid->stepY, grid->stepY) + grid->originY);
      break;
    default: return;
  }
  MoveCorner(dc.LPtoDP(next));
  // A corner that left the visible area scrolls the view by the key's step; the anchor moves
  // with the picture and the corner goes back to where P was on the screen.
  const gfx::Point corner = dc.DPtoLP(gfx::Point{right, bottom});
  const ModelRect v = floatView_->GetVisibleRect();
  const gfx::Point low = floatView_->ModelToLogical({v.left, v.bottom}), high = floatView_->ModelToLogical({v.right, v.top});
  const bool outside = corner.x < low.x || corner.x > high.x + 1 || corner.y < low.y - 1 || corner.y > high.y;
  if (outside) {
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    // The step is measured from the corner MoveCorner really reached, which bounds may have cut
    // short.
    const gfx::Size step{horizontal ? corner.x - P.x : 0, horizontal ? 0 : corner.y - P.y};
    const ModelPoint before = floatView_->LogicalToModel(corner);
    const gfx::Rect shown = Band();
    Draw(&shown, false);
    if (floatView_->OnScrollBy(step, true)) {
      const gfx::Point moved = floatView_->ModelToLogical(before);
      const gfx::Point d{corner.x - moved.x, corner.y - moved.y};
      left -= d.x;
      top += d.y;
      // Signs differ between x and y because logical y grows upwards and client y downwards.
      right -= step.cx;
      bottom += step.cy;
    }
    Draw(nullptr, true);
  }
  const QPoint global = window_->viewport()->mapToGlobal(QPoint(right, bottom));
  // The pointer follows the corner; in mouse mode the next move event would otherwise pull the
  // band back to the old pointer position.
  QCursor::setPos(global);
}

bool CRubberBand::eventFilter(QObject*, QEvent* event) {
  if (!window_) return false;
  if (CaptureTakenByOther(window_->viewport())) {
    // The capture went elsewhere: the band ends with what it has.
    Finish(false);
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      Finish(false);
      return true;
    case QEvent::MouseMove:
      if (!keyboardOnly_) {
        const QPoint p = static_cast<QMouseEvent*>(event)->pos();
        MoveCorner({p.x(), p.y()});
        UpdateZoneTimer();
      }
      return true;
    case QEvent::MouseButtonRelease:
      if (!keyboardOnly_) {
        const QPoint p = static_cast<QMouseEvent*>(event)->pos();
        MoveCorner({p.x(), p.y()});
        Finish(true);
      }
      return true;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        Finish(false);
        return true;
      }
      int k = key->key();
      // The numeric pad's 2, 4, 6 and 8 (Num Lock off) move like the arrows.
      if (key->modifiers() & Qt::KeypadModifier) {
        if (k == Qt::Key_4) k = Qt::Key_Left;
        else if (k == Qt::Key_6) k = Qt::Key_Right;
        else if (k == Qt::Key_8) k = Qt::Key_Up;
        else if (k == Qt::Key_2) k = Qt::Key_Down;
      }
      KeyMove(k, key->modifiers() & Qt::ControlModifier);
      return true;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Letting go of Shift accepts the band in mouse mode too; while the event still reports
      // Shift as held, tracking goes on.
      if (key->key() == Qt::Key_Shift && !(key->modifiers() & Qt::ShiftModifier)) {
        Finish(true);
        return true;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kv::ui
