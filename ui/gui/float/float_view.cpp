/*
 * Shows a model-space picture in a scrolling, zooming window and reuses the same drawing for
 * printing and export. The state shared throughout is scale_, the origin and visible_, which must
 * describe the same view: FitModelRect sets them together, while scrolling and resizing adjust
 * them by matching amounts. Logical y runs up from the bottom pixel row, so vertical steps change
 * sign wherever they meet device pixels or the vertical bar. Printing and export borrow this
 * state: they save it, refit it to the target, draw, restore it and fit the window again. Mouse
 * tracking fills the pick records, which the automation queries read later.
 */
#include "ui/gui/float/float_view.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/services/modal_scope.h"
#include "platform/doc/document.h"
#include "platform/gui/qt_text.h"
#include "kit/format/rounding.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::ui {

namespace {

// OnScroll receives these codes packed in one byte per direction, with 0xFF for a direction that
// has no action. A vertical code must stay below 8 to get past the 0x800 test there.
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
              SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

// Products are formed in double and narrowed here before the float origin is added. Conversions
// that must land on the same pixel need the same form, since narrowing at another point can move
// the floor by one.
float F(double v) { return static_cast<float>(v); }

ModelRect Union(const ModelRect& a, const ModelRect& b) {
  return {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right), std::max(a.top, b.top)};
}

}  // namespace

// --- pick records --------------------------------------------------------------------------

void PickPoint::Set(double x, double y, int flags, const SnapGrid* grid1, const SnapGrid* grid2) {
  // A null grid leaves the coordinate as it came. The multiple is counted from the grid's origin,
  // not from zero, so the origin is subtracted before rounding and added back after it.
  keyFlags = flags;
  auto snap = [](double v, double origin, double step) { return RoundToMultiple(v - origin, step) + origin; };
  x1 = grid1 ? snap(x, grid1->originX, grid1->stepX) : x;
  y1 = grid1 ? snap(y, grid1->originY, grid1->stepY) : y;
  x2 = grid2 ? snap(x, grid2->originX, grid2->stepX) : x;
  y2 = grid2 ? snap(y, grid2->originY, grid2->stepY) : y;
}

// Slots of records: 0 the cursor, 1 and 2 the last click with flag bit 1 or 2, 3 the last click
// with whatever flags, 4 and 5 the lower left and upper right corners of the band.
void CMouseTracker::RecordCursor(double x, double y, int f, const SnapGrid* g1, const SnapGrid* g2) { records[0].Set(x, y, f, g1, g2); }

void CMouseTracker::RecordClick(double x, double y, int f, const SnapGrid* g1, const SnapGrid* g2) {
  // Slot 3 is written for every click, so it holds the latest one. Flags of 3 fill slots 1, 2 and
  // 3 alike; flags of 0 fill slot 3 alone and leave older clicks in the other two.
  records[3].Set(x, y, f, g1, g2);
  if (f & 1) records[1].Set(x, y, f, g1, g2);
  if (f & 2) records[2].Set(x, y, f, g1, g2);
}

void CMouseTracker::RecordBand(const ModelRect& r, int f, const SnapGrid* g1, const SnapGrid* g2) {
  records[4].Set(r.left, r.bottom, f, g1, g2);
  records[5].Set(r.right, r.top, f, g1, g2);
}

void CMouseTracker::RecordPick(bool isClick, const ModelRect& r, int f, const SnapGrid* g1, const SnapGrid* g2) {
  // A click is a rectangle of almost no size, so its lower left corner stands for the whole.
  if (isClick) RecordClick(r.left, r.bottom, f, g1, g2);
  else RecordBand(r, f, g1, g2);
}

// A mode other than 1 or 2 falls back to the latest click of whatever kind.
const PickPoint& CMouseTracker::Click(int mode) const {
  if (mode == 1) return records[1];
  if (mode == 2) return records[2];
  return records[3];
}

// --- the view ------------------------------------------------------------------------------

CFloatView::CFloatView(double scrollMargin, QWidget* parent) : PictureView(parent), scrollMargin_(scrollMargin) {
  // The ranges are fixed and the scroll world is scaled onto them. The vertical one is negative
  // because Qt's values grow downwards while the model's y grows upwards: -32767 is the top of the
  // world.
  horizontalScrollBar()->setRange(0, 32767);
  verticalScrollBar()->setRange(-32767, 0);
  // ScrollByModel reads these policies: a direction whose bar is set to always off does not
  // scroll.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto connectBar = [this](QScrollBar* bar, bool horizontal) {
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, horizontal](int action) {
      if (inScrollUpdate_) return;
      int code = -1;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        // Slider moves end here, so dragging the thumb does not scroll; the release handler below
        // does it once.
        default: return;
      }
      // The vertical bar runs up from the bottom: Qt's "add" moves down the page.
      const unsigned packed = horizontal ? (0xFF00u | static_cast<unsigned>(code)) : (static_cast<unsigned>(code) << 8 | 0xFFu);
      // Qt emits actionTriggered before it applies the new value to the bar. Run directly,
      // OnScroll would read the old value, and the position it sets would be overwritten by Qt
      // afterwards; queued, it runs once the bar has settled.
      QMetaObject::invokeMethod(this, [this, packed, bar] { OnScroll(packed, bar->value(), true); }, Qt::QueuedConnection);
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, horizontal] {
      const unsigned packed = horizontal ? (0xFF00u | SB_THUMBPOSITION) : (static_cast<unsigned>(SB_THUMBPOSITION) << 8 | 0xFFu);
      // The release is handled directly, with sliderPosition as the place where the thumb was
      // dropped.
      OnScroll(packed, bar->sliderPosition(), true);
    });
  };
  connectBar(horizontalScrollBar(), true);
  connectBar(verticalScrollBar(), false);
  const QSize size = ClientSize();
  clientWidth_ = size.width();
  clientHeight_ = size.height();
}

// The base's destructor does not announce the end, so it is done here, while the members of this
// class still exist for observers that look at the view.
CFloatView::~CFloatView() { AnnounceEnd(); }

// Maps logical y to device row height - 1 - y: for a height of 400, logical 0 is row 399 and
// logical 399 is row 0. It must be repeated whenever the height changes.
void CFloatView::ApplyMapping(gfx::DC& dc, int height) const {
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetViewportOrg({0, height > 0 ? height - 1 : 0});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
}

gfx::Point CFloatView::ModelToLogical(ModelPoint p) const {
  return {static_cast<int>(std::floor(F(p.x * scale_) + originX_)), static_cast<int>(std::floor(F(p.y * scale_) + originY_))};
}

ModelPoint CFloatView::LogicalToModel(gfx::Point p) const {
  const float inverse = F(1 / scale_);
  // The half leads to the centre of the pixel, so converting back with floor has half a pixel of
  // room on either side and gives the same pixel despite rounding.
  return {(p.x - originX_ + 0.5f) * inverse, (p.y - originY_ + 0.5f) * inverse};
}

// The result is in logical units, ready for drawing calls under ApplyMapping. The right edge and
// the lower edge are moved one unit outwards because such rectangles exclude their right and
// bottom edges; with y running up, the excluded bottom is the lower y.
gfx::Rect CFloatView::ModelToDeviceRect(const ModelRect& r) const {
  const int left = static_cast<int>(std::floor(F(r.left * scale_) + originX_));
  const int right = static_cast<int>(std::floor(F(r.right * scale_) + originX_)) + 1;
  const int lower = static_cast<int>(std::floor(F(r.bottom * scale_) + originY_)) - 1;
  const int upper = static_cast<int>(std::floor(F(r.top * scale_) + originY_));
  return {left, lower, right, upper};
}

// Spans from the centre of the first pixel to the centre of the last, hence W - 1 and not W. This
// matches FitModelRect, which puts the rectangle's edge at logical 0.5.
ModelRect CFloatView::VisibleFor(int W, int H) const {
  const float s = F(scale_);
  return {(0.5f - originX_) / s, (0.5f - originY_) / s, (W - 1 + 0.5f - originX_) / s, (H - 1 + 0.5f - originY_) / s};
}

// drawDC_ is set just while printing or exporting; otherwise the window's own context is used.
gfx::DC& CFloatView::GetDrawDC() { return drawDC_ != nullptr ? *drawDC_ : GetDC(); }

void CFloatView::focusInEvent(QFocusEvent* event) {
  // The pane is sized for the view's font when the view gets the focus.
  const QFont viewFont = font();
  stringizer_.UpdatePaneWidth(&viewFont, -1);
  PictureView::focusInEvent(event);
}

void CFloatView::OnInitialUpdate() {
  const QSize size = ClientSize();
  clientWidth_ = size.width();
  clientHeight_ = size.height();
  ApplyMapping(GetDC(), clientHeight_);
  // When the active child is already maximized, this view is likely to be resized right after
  // opening. The flag lets OnSize fit the extents once more at that size.
  auto* main = gui::MainFrameWindow::Current();
  refitOnMaximize_ = main != nullptr && main->ActiveChild() != nullptr && main->ActiveChild()->SubWindow() != nullptr &&
                     main->ActiveChild()->SubWindow()->isMaximized();
  ZoomToExtents();
}

void CFloatView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  // Hint 1 refreshes the bars alone and is not passed on to the base class.
  if (hint == 1) {
    UpdateScrollBars(23);
    return;
  }
  PictureView::OnUpdate(sender, hint, object);
}

void CFloatView::ZoomToExtents() {
  // The zoom history is dropped, so a later zoom out does not return to a view from before this
  // call.
  historyHead_ = historyCount_ = 0;
  ModelRect e = GetExtents();
  const float w = e.Width(), h = e.Height();
  // A tenth is added on each side: extents of 0 to 100 are fitted as -10 to 110. The width and
  // height are taken beforehand so that moving one edge does not enlarge the other margin.
  e.left -= 0.1f * w;
  e.right += 0.1f * w;
  e.bottom -= 0.1f * h;
  e.top += 0.1f * h;
  FitModelRect(e, true, true);
}

// The client size is swapped for the duration of the fit, so scale, origin and visible_ come out
// for the target's size. They stay that way afterwards; callers save the view state first and
// restore it later.
void CFloatView::FitModelRectToSize(const ModelRect& rect, gfx::Size size, bool invalidate, bool notify) {
  const int w = clientWidth_, h = clientHeight_;
  clientWidth_ = size.cx;
  clientHeight_ = size.cy;
  FitModelRect(rect, invalidate, notify);
  clientWidth_ = w;
  clientHeight_ = h;
}

void CFloatView::FitModelRect(const ModelRect& rect, bool invalidate, bool) {
  const int W = clientWidth_, H = clientHeight_;
  // A rectangle without extent in both directions (or not a number) has no fit; one without
  // width or height is fitted by the other direction.
  if (!(rect.Width() > 0) && !(rect.Height() > 0)) return;
  if (W < 1 || H < 1) return;
  const ModelRect U = Union(GetExtents(), rect);
  // A zero width gives an infinite sx, so the smaller scale is sy and the height decides. The W -
  // 1 spreads the rectangle between pixel centres: 101 pixels for a width of 50 give a scale of 2.
  const float sx = F((W - 1) / static_cast<double>(rect.Width()));
  const float sy = F((H - 1) / static_cast<double>(rect.Height()));
  const float cx = (rect.left + rect.right) / 2, cy = (rect.bottom + rect.top) / 2;
  const int halfW = W / 2, halfH = H / 2;
  // Along the direction that does not decide, centre the rectangle unless that shows more of
  // the outside of extents-plus-rectangle than needed.
  auto place = [](float s, int size, int half, float uLow, float uHigh, float c) {
    // With size 100 and scale 1: a union of 0 to 80 fits whole and is centred with origin 10. For
    // a union of 0 to 300, centre 30 gives a = 60, below 100, so the low edge is pinned at 0.5;
    // centre 150 passes both tests and gives origin -100, which puts 150 at pixel 50.
    if (F((uHigh - uLow) * static_cast<double>(s)) < size) return half - F((uLow + uHigh) / 2 * static_cast<double>(s));
    const float a = F(2 * (c - uLow) * static_cast<double>(s)), b = F(2 * (uHigh - c) * static_cast<double>(s));
    if (a < size) return 0.5f - F(uLow * static_cast<double>(s));
    if (b < size) return size - 0.5f - F(uHigh * static_cast<double>(s));
    return half - F(c * static_cast<double>(s));
  };
  if (sx < sy) {
    originX_ = 0.5f - F(rect.left * static_cast<double>(sx));
    originY_ = place(sx, H, halfH, U.bottom, U.top, cy);
  } else {
    originY_ = 0.5f - F(rect.bottom * static_cast<double>(sy));
    originX_ = place(sy, W, halfW, U.left, U.right, cx);
  }
  scale_ = std::min(sx, sy);
  // Along the direction that did not decide, the visible rectangle is larger than the one asked
  // for, so it is worked out again from the new scale and origin. The scroll bars below depend on
  // it.
  visible_ = VisibleFor(W, H);
  Notify();
  UpdateScrollBars(23);
  if (invalidate) Invalidate();
}

// Combines the other view's scale and origin with this view's client size. It also cancels the
// pending refit on maximize, so a later OnSize does not replace the adopted view with the extents.
ModelRect CFloatView::GetVisibleModelRect(const CFloatView& other) {
  refitOnMaximize_ = false;
  const float s = F(other.scale_);
  const int W = clientWidth_, H = clientHeight_;
  return {(0.5f - other.originX_) / s, (0.5f - other.originY_) / s, (W - other.originX_ + 0.5f) / s, (H - other.originY_ + 0.5f) / s};
}

// There is one slot, so a save must be followed by its restore before the next save; nested use
// would lose the outer state.
void CFloatView::SaveViewState() { saved_ = {originX_, originY_, scale_, visible_}; }

void CFloatView::RestoreViewState() {
  originX_ = saved_.originX;
  originY_ = saved_.originY;
  scale_ = saved_.scale;
  visible_ = saved_.visible;
}

// The margin is a multiple of what is visible, so the world shrinks as the view zooms in. With a
// margin of 0.5, extents of 0 to 100 and a visible width of 40, it runs from -20 to 120.
ModelRect CFloatView::ScrollWorld() const {
  const ModelRect e = GetExtents();
  const float mx = F(scrollMargin_ * visible_.Width()), my = F(scrollMargin_ * visible_.Height());
  return {e.left - mx, e.bottom - my, e.right + mx, e.top + my};
}

void CFloatView::UpdateScrollBars(int flags) {
  const ModelRect world = ScrollWorld();
  // While this is set, the handler for bar actions returns at once.
  inScrollUpdate_ = true;
  // Bit 2 refreshes the scales and page sizes, bit 4 the positions; 23 contains both. The pages
  // come first because the positions use the new scales and the vertical page.
  if (flags & 2) {
    scrollScaleX_ = 32768 / static_cast<double>(world.Width());
    scrollScaleY_ = 32768 / static_cast<double>(world.Height());
    horizontalScrollBar()->setPageStep(static_cast<int>(std::min(std::floor(visible_.Width() * scrollScaleX_ + 0.5), 32767.0)));
    verticalScrollBar()->setPageStep(static_cast<int>(std::min(std::floor(visible_.Height() * scrollScaleY_ + 0.5), 32767.0)));
  }
  if (flags & 4) {
    const int page = verticalScrollBar()->pageStep();
    horizontalScrollBar()->setValue(static_cast<int>(std::floor((visible_.left - world.left) * scrollScaleX_ + 0.5)));
    // The bar's value marks the top edge of the visible part, so the page is added before
    // negating. With half the world visible the page is 16384: at the bottom the value is -16384,
    // and at the top -32768, which Qt limits to -32767.
    verticalScrollBar()->setValue(-(static_cast<int>(std::floor((visible_.bottom - world.bottom) * scrollScaleY_ + 0.5)) + page));
  }
  inScrollUpdate_ = false;
}

int CFloatView::HorizontalPosition() const { return horizontalScrollBar()->value(); }
int CFloatView::VerticalPosition() const { return verticalScrollBar()->value(); }

// The low byte of code is the horizontal action, the high byte the vertical one: 0xFF01 is one
// line right, 0x03FF one page down. New offsets are measured from the world's lower left corner,
// and just their difference from the current ones goes to ScrollByModel, which applies the limits.
void CFloatView::OnScroll(unsigned code, int position, bool doScroll) {
  const ModelRect world = ScrollWorld();
  const float hx = visible_.left - world.left, vy = visible_.bottom - world.bottom;
  const float s = F(scale_);
  float nx = hx, ny = vy;
  // A page is 65 percent of the client size, so part of the old picture stays in sight: 260 of 400
  // pixels.
  const int pageX = static_cast<int>(std::floor(0.65 * clientWidth_ + 0.5));
  const int pageY = static_cast<int>(std::floor(0.65 * clientHeight_ + 0.5));
  switch (code & 0xFF) {
    case SB_LINEUP: nx = hx - 10 / s; break;
    case SB_LINEDOWN: nx = hx + 10 / s; break;
    case SB_PAGEUP: nx = hx - pageX / s; break;
    case SB_PAGEDOWN: nx = hx + pageX / s; break;
    // The bar's position is turned into a model offset and rounded to whole pixels at the present
    // scale.
    case SB_THUMBPOSITION: nx = F(std::floor(position * scale_ / scrollScaleX_ + 0.5) / scale_); break;
    case SB_TOP: nx = 0; break;
    case SB_BOTTOM: nx = world.Width() - visible_.Width(); break;
    default: break;
  }
  const unsigned vcode = (code >> 8) & 0xFF;
  // A high byte of 0xFF, sent by the horizontal bar, fails this test and leaves y alone; the
  // largest vertical code gives 0x07FF and passes.
  if (code < 0x800) {
    switch (vcode) {
      case SB_LINEUP: ny = vy + 10 / s; break;
      case SB_LINEDOWN: ny = vy - 10 / s; break;
      case SB_PAGEUP: ny = vy + pageY / s; break;
      case SB_PAGEDOWN: ny = vy - pageY / s; break;
      // Undoes the formula of UpdateScrollBars: the negated position is the top edge, and taking
      // off the visible height gives the bottom.
      case SB_THUMBPOSITION: ny = F(std::floor((-visible_.Height() - position / scrollScaleY_) * scale_ + 0.5) / scale_); break;
      case SB_TOP: ny = world.Height() - visible_.Height(); break;
      case SB_BOTTOM: ny = 0; break;
      default: break;
    }
  }
  (void)SB_THUMBTRACK;
  (void)SB_ENDSCROLL;
  if (ScrollByModel({nx - hx, ny - vy}, doScroll) && doScroll) RenderNow();
}

// Returns whether the view moves, or would move when doScroll is false. The wish is first limited
// to the scroll world and then rounded to whole pixels, because pixels already on the screen are
// shifted and must line up with what is drawn anew.
bool CFloatView::ScrollByModel(ModelPoint delta, bool doScroll) {
  const ModelRect world = ScrollWorld();
  const bool canX = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  const bool canY = verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  const float hx = visible_.left - world.left, vy = visible_.bottom - world.bottom;
  // The inner max keeps the upper limit from falling below zero when the view is larger than the
  // world; std::clamp requires ordered limits.
  const float nx = canX ? std::clamp(hx + delta.x, 0.0f, std::max(0.0f, world.Width() - visible_.Width())) : hx;
  const float ny = canY ? std::clamp(vy + delta.y, 0.0f, std::max(0.0f, world.Height() - visible_.Height())) : vy;
  if (nx == hx && ny == vy) return false;
  const double dx = nx - hx, dy = ny - vy;
  int K = static_cast<int>(std::floor(dx * scale_ + 0.5)), L = static_cast<int>(std::floor(dy * scale_ + 0.5));
  // Whole pixels that would pass a limit of the scroll world are one pixel fewer, so a view at
  // its limit stays there instead of stepping to and fro about it.
  const double maxX = std::max(0.0f, world.Width() - visible_.Width()), maxY = std::max(0.0f, world.Height() - visible_.Height());
  const double tolerance = 1e-4 / scale_;
  // At scale 1, an offset of 0.6 pulled back to 0 rounds to K = -1 and would land at -0.4, so K
  // becomes 0 and the view stays.
  if (hx + K / scale_ > maxX + tolerance || hx + K / scale_ < -tolerance) K += K > 0 ? -1 : 1;
  if (vy + L / scale_ > maxY + tolerance || vy + L / scale_ < -tolerance) L += L > 0 ? -1 : 1;
  // Less than half a pixel is no movement (the visible rectangle moves by whole pixels).
  if (K == 0 && L == 0) return false;
  if (!doScroll) return true;
  // The picture moves against the view: going right shifts the pixels left. Device y runs down, so
  // going up shifts them down and L keeps its sign.
  ScrollWindow(-K, L);
  originX_ -= K;
  originY_ -= L;
  visible_.left += F(K / scale_);
  visible_.right += F(K / scale_);
  visible_.bottom += F(L / scale_);
  visible_.top += F(L / scale_);
  UpdateScrollBars(4);
  Notify();
  return true;
}

bool CFloatView::OnScrollBy(gfx::Size pixels, bool doScroll) {
  return ScrollByModel({F(pixels.cx / scale_), F(pixels.cy / scale_)}, doScroll);
}

void CFloatView::OnSize(int cx, int cy, bool restored) {
  ApplyMapping(GetDC(), cy);
  // The origin is measured from the lower left corner, which stays in place, so just the right and
  // top edges move: 100 more pixels at scale 2 add 50 to the right. This must run before the
  // stored client size is replaced.
  if (restored && scale_ != 0) {
    visible_.right += F((cx - clientWidth_) / scale_);
    visible_.top += F((cy - clientHeight_) / scale_);
  }
  clientWidth_ = cx;
  clientHeight_ = cy;
  Notify();
  if (refitOnMaximize_) {
    auto* frame = dynamic_cast<gui::ChildFrameWindow*>(GetParentFrame());
    if (frame != nullptr && frame->SubWindow() != nullptr && frame->SubWindow()->isMaximized()) {
      // Cleared before fitting, so the refit happens once and later resizes keep the user's zoom.
      refitOnMaximize_ = false;
      ZoomToExtents();
    }
  }
  UpdateScrollBars(23);
}

void CFloatView::resizeEvent(QResizeEvent* event) {
  PictureView::resizeEvent(event);
  const QSize size = ClientSize();
  if (size.width() != clientWidth_ || size.height() != clientHeight_) OnSize(size.width(), size.height());
}

// The rectangle is in logical units with top as its lower y, and is used without sorting its
// corners. Command 32835 zooms in and remembers the present view; 32836 goes back to the last
// remembered one.
void CFloatView::OnZoom(unsigned command, const gfx::Rect& r) {
  ModelRect next;
  if (command == 32835) {
    // The history is a ring of 100 views; when it is full, the newest overwrites the oldest and
    // the count stays at 100.
    history_[historyHead_] = visible_;
    historyHead_ = (historyHead_ + 1) % 100;
    historyCount_ = std::min(historyCount_ + 1, 100);
    if (r.right - r.left > 2 || r.bottom - r.top > 2) {
      const ModelPoint a = LogicalToModel({r.left, r.top}), b = LogicalToModel({r.right, r.bottom});
      next = {a.x, a.y, b.x, b.y};
    } else {
      // A rectangle of at most 2 units each way counts as a click: half the visible width and
      // height around it are shown, which doubles the scale.
      const ModelPoint c = LogicalToModel({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      const float qw = visible_.Width() / 4, qh = visible_.Height() / 4;
      next = {c.x - qw, c.y - qh, c.x + qw, c.y + qh};
    }
  } else if (command == 32836) {
    if (historyCount_ > 0) {
      --historyCount_;
      // Adding 99 modulo 100 steps back by one without going negative: from 0 to 99.
      historyHead_ = (historyHead_ + 99) % 100;
      next = history_[historyHead_];
    } else {
      // With no history left, half the visible size is added on each side, which halves the scale.
      const float hw = visible_.Width() / 2, hh = visible_.Height() / 2;
      next = {visible_.left - hw, visible_.bottom - hh, visible_.right + hw, visible_.top + hh};
    }
  } else {
    return;
  }
  FitModelRect(next, true, true);
}

void CFloatView::OnTrackRect(const gfx::Rect& deviceBand, int keyFlags, const SnapGrid* grid1, const SnapGrid* grid2) {
  gfx::DC& dc = GetDrawDC();
  gfx::Point a = dc.DPtoLP(gfx::Point{deviceBand.left, deviceBand.top});
  gfx::Point b = dc.DPtoLP(gfx::Point{deviceBand.right, deviceBand.bottom});
  // The mapping turns y over, so the band's top and bottom change order; sorting restores it
  // before the edges become model coordinates.
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int lower = std::min(a.y, b.y), upper = std::max(a.y, b.y);
  const float s = F(scale_);
  const ModelRect model{(left - originX_ + 0.5f) / s, (lower - originY_ + 0.5f) / s, (right - originX_ + 0.5f) / s,
                        (upper - originY_ + 0.5f) / s};
  const bool isClick = right - left <= 2 && upper - lower <= 2;
  picks_.RecordPick(isClick, model, keyFlags, grid1, grid2);
}

void CFloatView::DrawRubberEdge(gfx::DC& dc, const gfx::Point ends[2], double arcAngle, gfx::Rop2 rop2) {
  ModelPoint m[2];
  gfx::Point l[2];
  for (int k = 0; k < 2; ++k) {
    // The ends go through model space so that MapModelPoint can move them; the line is then drawn
    // between the moved points, and not at all when both fall on one pixel.
    m[k] = MapModelPoint(LogicalToModel(dc.DPtoLP(ends[k])));
    l[k] = {static_cast<int>(std::floor(F(m[k].x * scale_) + originX_)), static_cast<int>(std::floor(F(m[k].y * scale_) + originY_))};
  }
  if (l[0] == l[1]) return;
  // A negative angle is the same arc with its ends exchanged, so the code below handles positive
  // angles alone.
  if (arcAngle < 0) {
    std::swap(m[0], m[1]);
    std::swap(l[0], l[1]);
    arcAngle = -arcAngle;
  }
  const gfx::Rop2 oldRop = dc.SetROP2(rop2);
  const gfx::Pen oldPen = dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 0, gfx::RGB(255, 255, 255)});
  if (arcAngle == 0) {
    dc.MoveTo(l[0]);
    dc.LineTo(l[1]);
  } else {
    // The centre lies on the perpendicular through the middle of the chord, N half-chords away.
    // For ends (0,0) and (2,0) and a right angle, N is 1, the centre (1,1) and the radius the root
    // of 2; for a half circle N is 0 and the centre is the middle of the chord.
    const double N = std::tan((std::numbers::pi - arcAngle) / 2);
    const double hx = (m[1].x - m[0].x) / 2.0, hy = (m[1].y - m[0].y) / 2.0;
    const double cx = m[0].x + (hx - hy * N), cy = m[0].y + (hy + hx * N);
    const double radius = std::hypot(m[0].x - cx, m[0].y - cy);
    const gfx::Rect box = ModelToDeviceRect({F(cx - radius), F(cy - radius), F(cx + radius), F(cy + radius)});
    dc.Arc(box, l[0], l[1]);
  }
  dc.SelectPen(oldPen);
  dc.SetROP2(oldRop);
}

// --- automation queries --------------------------------------------------------------------

namespace {

void Fill(const PickPoint& p, bool second, PickAnswer* out) {
  out->x = second ? p.x2 : p.x1;
  out->y = second ? p.y2 : p.y1;
  out->flags = p.keyFlags;
}

}  // namespace

// S_FALSE means that nothing was recorded yet and leaves the outputs untouched. It counts as a
// success code, so a caller has to compare with S_OK before using the point.
com::HRESULT CFloatView::GetCursorPoint(bool secondGrid, int* outFlags, PickAnswer* out) const {
  if (out == nullptr) return com::E_POINTER;
  const PickPoint& p = picks_.records[0];
  if (!p.IsSet()) return com::S_FALSE;
  Fill(p, secondGrid, out);
  if (outFlags != nullptr) *outFlags = p.keyFlags;
  return com::S_OK;
}

com::HRESULT CFloatView::GetBandCorners(bool secondGrid, PickAnswer* first, PickAnswer* second, int* outFlags, bool* outOk) const {
  if (outOk == nullptr) return com::E_POINTER;
  const PickPoint& a = picks_.records[4];
  const PickPoint& b = picks_.records[5];
  // RecordBand writes both corners together, so testing the first is enough.
  if (!a.IsSet()) return com::S_FALSE;
  if (first != nullptr) Fill(a, secondGrid, first);
  if (second != nullptr) Fill(b, secondGrid, second);
  if (outFlags != nullptr) *outFlags = a.keyFlags;
  *outOk = true;
  return com::S_OK;
}

com::HRESULT CFloatView::GetClickPoint(bool secondGrid, PickAnswer* out, int* outFlags, bool* outOk) const {
  if (outOk == nullptr) return com::E_POINTER;
  // Mode 3 picks the latest click whatever its flags.
  const PickPoint& p = picks_.Click(3);
  if (!p.IsSet()) return com::S_FALSE;
  if (out != nullptr) Fill(p, secondGrid, out);
  if (outFlags != nullptr) *outFlags = p.keyFlags;
  *outOk = true;
  return com::S_OK;
}

// --- printing and export -------------------------------------------------------------------

bool CFloatView::OnPreparePrinting(gui::PrintInfo& info) {
  info.printDialogFlags |= 0x40;  // the printer-setup form
  return true;
}

void CFloatView::OnPrint(gfx::DC& dc, gui::PrintInfo& info) {
  drawDC_ = &dc;
  SaveViewState();
  // Leaves a margin of one inch from the paper's edge. The printer's unprintable strip already
  // counts towards it: at 600 dots per inch with a strip of 100, 500 more are needed. A wider
  // strip gives 0.
  const int offX = std::max(0, dc.GetDeviceCaps(gfx::LOGPIXELSX) - dc.GetDeviceCaps(gfx::PHYSICALOFFSETX));
  const int offY = std::max(0, dc.GetDeviceCaps(gfx::LOGPIXELSY) - dc.GetDeviceCaps(gfx::PHYSICALOFFSETY));
  const int W = info.rectDraw.Width() - 2 * offX, H = info.rectDraw.Height() - 2 * offY;
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetViewportOrg({offX, info.rectDraw.Height() - offY - 1});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  const ModelRect e = GetExtents();
  ModelRect printed = visible_;
  // When the extents lie wholly in view, the empty surroundings are left out and the extents fill
  // the page; otherwise the visible part is printed and clipped.
  const bool inside = e.left >= visible_.left && e.right <= visible_.right && e.bottom >= visible_.bottom && e.top <= visible_.top;
  if (inside) {
    printed = e;
    visible_ = e;
  }
  const float sx = F((W - 1) / static_cast<double>(printed.Width())), sy = F((H - 1) / static_cast<double>(printed.Height()));
  // The smaller scale decides; the other direction is centred on the page.
  if (sx >= sy) {
    originY_ = 0.5f - F(printed.bottom * static_cast<double>(sy));
    originX_ = W / 2 - F((printed.left + printed.right) / 2 * static_cast<double>(sy));
  } else {
    originY_ = H / 2 - F((printed.bottom + printed.top) / 2 * static_cast<double>(sx));
    originX_ = 0.5f - F(printed.left * static_cast<double>(sx));
  }
  scale_ = std::min(sx, sy);
  if (!inside) {
    gfx::Rect clip = GetVisibleLogicalRect();
    // Widens the clip by 1/36 inch so that lines on the very edge keep their thickness.
    const int grow = dc.GetDeviceCaps(gfx::LOGPIXELSX) / 36;
    clip = {clip.left - grow, clip.top - grow, clip.right + grow, clip.bottom + grow};
    dc.IntersectClipRect(clip);
  }
  const bool mono = monochrome_;
  PenBrushSet set(mono, dc.GetDeviceCaps(gfx::LOGPIXELSX));
  {
    CurrentPenBrushSet current(set);
    OnDraw(dc);
  }
  // The restore has to come before the fit, which takes visible_ as its input and works out scale,
  // origin and scroll bars for the window again.
  RestoreViewState();
  FitModelRect(visible_, true, true);
  drawDC_ = nullptr;
}

gfx::Rect CFloatView::ExportSideRect(gfx::Size size) const {
  const int side = ExportSideWidth();
  if (side <= 0 || size.cx <= 1) return {};
  // The strip takes the same share of the picture as on the screen: with 600 client pixels, a side
  // of 200 and a picture 1600 wide it gets 400, from 1200 to 1600. The clamp leaves at least one
  // pixel for each part.
  const long long total = static_cast<long long>(ClientSize().width()) + side;
  const int width = std::clamp(static_cast<int>(size.cx * side / std::max(1LL, total)), 1, size.cx - 1);
  return {size.cx - width, 0, size.cx, size.cy};
}

void CFloatView::DrawContents(gfx::DC* dc) {
  if (dc == nullptr) return;
  OnDraw(*dc);
  if (exportSide_.Width() <= 0) return;
  // The strip is laid out in device pixels from the top, so the view's mapping is put aside and
  // brought back by the restore.
  dc->SaveDC();
  dc->SetMapMode(gfx::MapMode::Text);
  dc->SetWindowOrg({0, 0});
  dc->SetViewportOrg({0, 0});
  dc->SelectClipDeviceRect(&exportSide_);
  DrawExportSide(*dc, exportSide_);
  dc->RestoreDC(-1);
}

void CFloatView::PrepareBitmap(gfx::DC* dc, gfx::Size size) {
  // The strip is cut from the full width first; the plot is then fitted into what remains.
  exportSide_ = ExportSideRect(size);
  if (exportSide_.Width() > 0) size.cx = exportSide_.left;
  SaveViewState();
  if (dc != nullptr) ApplyMapping(*dc, size.cy);
  const ModelRect e = GetExtents();
  // This has to be tested before the fit, which replaces visible_.
  const bool inside = e.left >= visible_.left && e.right <= visible_.right && e.bottom >= visible_.bottom && e.top <= visible_.top;
  FitModelRectToSize(visible_, size, false, false);
  if (!inside && dc != nullptr) {
    const gfx::Rect logical = GetVisibleLogicalRect();
    const gfx::Rect device = dc->LPtoDP(logical).Normalized();
    dc->SelectClipDeviceRect(&device);
  }
  SetDrawDC(dc);
  bitmapExport_ = true;
}

void CFloatView::PrepareMetafile(gfx::DC* dc, gfx::Size size) {
  SaveViewState();
  if (dc == nullptr) return;
  ApplyMapping(*dc, size.cy);
  if (auto* enh = dynamic_cast<CEnhDC*>(dc)) enh->SetClipRect({0, 0, size.cx, size.cy});
  exportSide_ = ExportSideRect(size);
  if (exportSide_.Width() > 0) size.cx = exportSide_.left;
  const ModelRect e = GetExtents();
  const bool inside = e.left >= visible_.left && e.right <= visible_.right && e.bottom >= visible_.bottom && e.top <= visible_.top;
  // As in printing, extents wholly in view fill the picture. The state saved above brings the
  // window's rectangle back in EndExport.
  if (inside) SetVisibleRect(e);
  const ModelRect r = visible_;
  scale_ = std::min(F((size.cx - 1) / static_cast<double>(r.Width())), F((size.cy - 1) / static_cast<double>(r.Height())));
  // The rectangle is placed at the lower left corner and not centred, unlike on the printed page.
  originX_ = 0.5f - F(r.left * scale_);
  originY_ = 0.5f - F(r.bottom * scale_);
  if (!inside) {
    gfx::Rect clip = GetVisibleLogicalRect();
    clip = {clip.left - 4, clip.top - 4, clip.right + 4, clip.bottom + 4};
    dc->IntersectClipRect(clip);
  }
  SetDrawDC(dc);
  metafileExport_ = true;
}

void CFloatView::EndExport(gfx::DC*) {
  // Ends what either Prepare method began. The state is restored before the fit, and nothing is
  // invalidated because the picture in the window has not changed.
  exportSide_ = {};
  ClearDrawDC();
  RestoreViewState();
  metafileExport_ = bitmapExport_ = false;
  FitModelRect(visible_, false, false);
}

std::string CFloatView::GetExportName() const {
  kv::doc::Document* document = GetDocument();
  return document != nullptr ? document->GetPathName().string() : std::string();
}

// --- commands ------------------------------------------------------------------------------

const kv::doc::CommandMap& CFloatView::GetCommandMap() const {
  // Built on the first call and then shared by the views of this class; it extends the base view's
  // commands.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CFloatView>(PictureView::GetCommandMap())
                                             .On(57634, &CFloatView::OnEditCopy)
                                             .On(32711, &CFloatView::OnSavePicture)
                                             .On(35617, &CFloatView::OnRedraw)
                                             .On(57607, &CFloatView::OnFilePrint)
                                             .On(57608, &CFloatView::OnFilePrintDirect)
                                             .On(57609, &CFloatView::OnFilePrintPreview)
                                             .OnRange(15000, 19000, &CFloatView::OnAddinCommand);
  return map;
}

void CFloatView::OnAddinCommand(kv::doc::CommandId id) { kv::gui::RunAddinCommand(id, AddinViewKind()); }

void CFloatView::OnEditCopy() { CopyViewToClipboard(*this); }

void CFloatView::OnSavePicture() {
  // The source can live on the stack because the file is written before SaveToFile returns. Its
  // result, false when no file was written, is not reported.
  CViewDataSourceImpl source(this);
  source.SaveToFile();
}

void CFloatView::OnRedraw() {
  if (isMinimized()) return;
  Invalidate();
  RenderNow();
}

void CFloatView::OnFilePrint() { RunPrint(*this, PrintMode::Dialog); }
void CFloatView::OnFilePrintDirect() { RunPrint(*this, PrintMode::Direct); }
void CFloatView::OnFilePrintPreview() { RunPrint(*this, PrintMode::Preview); }

void RunPrint(gui::PictureView& view, PrintMode mode) {
  QPrinter printer(QPrinter::HighResolution);
  if (mode == PrintMode::Preview) {
    QPrintPreviewDialog preview(&printer, &view);
    // The preview may ask for painting more than once, for example after a change of page setup,
    // so each printing run must leave the view as it found it.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &view, [&view](QPrinter* p) { view.DoPrint(*p); });
    kv::base::ModalScope scope;
    preview.exec();
    return;
  }
  if (mode == PrintMode::Dialog) {
    QPrintDialog dialog(&printer, &view);
    int result;
    {
      // The scope ends with the dialog, before the printing itself starts.
      kv::base::ModalScope scope;
      result = dialog.exec();
    }
    if (result != QDialog::Accepted) return;
  }
  view.DoPrint(printer);
}

// --- the frame -----------------------------------------------------------------------------

kv::doc::CommandTarget* CFloatFrame::GetCommandView() const { return GetActiveView(); }

bool CFloatFrame::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  kv::doc::CommandTarget* view = GetCommandView();
  // The view gets the command before the frame. The comparison with this prevents endless
  // recursion should GetCommandView return the frame itself.
  if (view != nullptr && view != this && view->OnCmdMsg(id, code, ui, extra)) return true;
  return ChildFrameWindow::OnCmdMsg(id, code, ui, extra);
}

com::HRESULT CFloatFrame::CopyToClipboard() {
  auto* view = dynamic_cast<CFloatView*>(GetActiveView());
  // Also returned when there is no active view at all, since the cast of a null pointer gives
  // null.
  if (view == nullptr) return com::E_NOTIMPL;
  CopyViewToClipboard(*view);
  return com::S_OK;
}

com::HRESULT CFloatFrame::WindowType(int* out) const {
  if (out == nullptr) return com::E_POINTER;
  *out = 6;
  return com::S_OK;
}

com::HRESULT CFloatFrame::CopyToClipboardSized(int width, int height, int bits) {
  auto* view = dynamic_cast<CFloatView*>(GetActiveView());
  if (view == nullptr) return com::E_NOTIMPL;
  CopyPictureSized(*view, width, height, bits);
  return com::S_OK;
}

void UpdateChildFrameTitle(gui::ChildFrameWindow& frame, bool addToTitle, const std::string& prefix) {
  // The main window's title is refreshed in either case; the child's own title stays as it is
  // without addToTitle or a document.
  if (auto* main = gui::MainFrameWindow::Current()) main->OnUpdateFrameTitle(addToTitle);
  kv::doc::Document* document = frame.GetActiveDocument();
  if (!addToTitle || document == nullptr) return;
  frame.setWindowTitle(gui::ToQString(gui::ChildFrameTitle(prefix, document->GetTitle(), frame.WindowNumber())));
}

}  // namespace kv::ui
