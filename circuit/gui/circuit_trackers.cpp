/*
 * Runs a mouse drag from first point to commit. Start fixes that point and calls Begin; mouse
 * moves and timer scrolls then feed steps to Move and redraw a ghost. Release commits, while
 * Cancel just removes the ghost. Once done_ is set, further moves, releases and timer ticks do
 * nothing. The wire and dragging trackers supply the drawing and the commit.
 */
#include "circuit/gui/circuit_trackers.h"

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QStyle>

#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_view.h"
#include "common/resource_texts.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"

namespace kv::circuit_gui {

namespace {

/// The ghost's tools: drawn in the inverting mode, which the picture view keeps as overlays.
void SelectGhostTools(kv::gfx::DC& dc) {
  dc.SetROP2(kv::gfx::Rop2::NotXorPen);
  dc.SelectPen(kv::gfx::Pen{kv::gfx::Pen::Solid, 0, kv::gfx::RGB(0, 0, 255)});
  dc.SelectBrush(kv::gfx::Brush{kv::gfx::Brush::Null});
}

void ShowStatus(unsigned id) {
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current())
    main->StatusBar().SetPaneText(0, id == 0 ? QString() : kv::gui::ToQString(kv::common::LoadResString(id)));
}

}  // namespace

CCircTracker::CCircTracker(CCircuitView& view, QPoint startDevice)
    : view_(view), startDevice_(startDevice), lastDevice_(startDevice) {
  timer_.setInterval(200);
  // The lambda holds this without a context object; the connection ends with timer_, which is a
  // member.
  QObject::connect(&timer_, &QTimer::timeout, [this] { OnTimer(); });
}

// The derived part is already gone here, so HideGhost must not call virtual methods such as Draw.
CCircTracker::~CCircTracker() { HideGhost(); }

CircPoint CCircTracker::ToTrackerPoint(QPoint device) { return view_.ToSnappedCircuitPoint(device); }

void CCircTracker::Start(unsigned modifiers) {
  // Set before Begin, because the dragging tracker reads start_ and modifiers_ there.
  start_ = current_ = ToTrackerPoint(startDevice_);
  modifiers_ = modifiers;
  Begin();
  timer_.start();
  ShowGhost();
}

void CCircTracker::ShowGhost() {
  view_.ClearOverlays();
  kv::gfx::DC& dc = view_.GetDC();
  const int saved = dc.SaveDC();
  SelectGhostTools(dc);
  Draw(dc);
  dc.RestoreDC(saved);
  view_.viewport()->update();
}

void CCircTracker::HideGhost() {
  view_.ClearOverlays();
  view_.viewport()->update();
}

void CCircTracker::MouseMove(QPoint device, unsigned modifiers) {
  if (done_) return;
  lastDevice_ = device;
  if (modifiers != modifiers_) ModifiersChanged(modifiers);
  const CircPoint p = ToTrackerPoint(device);
  if (p == current_) return;
  // Move receives the step since the last point, not since the start: from (10, 20) to (15, 20) it
  // gets (5, 0). Movement within one snapped point has already returned above.
  const CircPoint delta{p.x - current_.x, p.y - current_.y};
  current_ = p;
  Move(delta);
  ShowGhost();
}

void CCircTracker::ModifiersChanged(unsigned modifiers) {
  modifiers_ = modifiers;
  OnModifierKeysChanged();
  ShowGhost();
}

void CCircTracker::Release(QPoint device) {
  if (done_) return;
  const CircPoint p = ToTrackerPoint(device);
  if (!(p == current_)) {
    const CircPoint delta{p.x - current_.x, p.y - current_.y};
    current_ = p;
    Move(delta);
  }
  // Set before Commit, so events that arrive during the commit can't move the drag or commit it
  // twice.
  done_ = true;
  timer_.stop();
  HideGhost();
  Commit();
}

void CCircTracker::Cancel() {
  if (done_) return;
  done_ = true;
  timer_.stop();
  HideGhost();
}

// Keeps scrolling while the pointer rests near an edge, when no mouse moves arrive.
void CCircTracker::OnTimer() {
  if (done_) return;
  const QPoint cursor = view_.viewport()->mapFromGlobal(QCursor::pos());
  const QSize client = view_.ClientSize();
  const int mx = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  unsigned h = 0xFF, v = 0xFF;
  if (cursor.x() < mx) h = 0;
  if (cursor.x() > client.width() - mx) h = 1;
  if (cursor.y() < mx) v = 0;
  if (cursor.y() > client.height() - mx) v = 1;
  if (h == 0xFF && v == 0xFF) return;
  // The low byte is horizontal, the high byte vertical, and 0xFF means no scroll: the left edge
  // alone gives 0xFF00, right and top together 0x0001. Scrolling shifts the circuit under a still
  // pointer, so the tracker point is read again afterwards.
  view_.OnScroll(h | (v << 8), 0, true);
  view_.Invalidate();
  view_.RenderNow();
  const CircPoint p = ToTrackerPoint(cursor);
  const CircPoint delta{p.x - current_.x, p.y - current_.y};
  current_ = p;
  Move(delta);
  ShowGhost();
}

// ---------------------------------------------------------------------------------------------

void CWireDrawingTracker::Draw(kv::gfx::DC& dc) {
  const CircuitMapping m = view_.Mapping();
  // A segment whose ends coincide is skipped, so a wire that needs one segment shows one.
  for (const CCircWire* w : {&wire_.First(), &wire_.Second()})
    if (!(w->t0 == w->t1)) DrawElementShape(dc, m, *w);
}

void CWireDrawingTracker::Commit() {
  if (CCircuitDoc* doc = view_.GetCircuitDocument()) wire_.Commit(*doc, view_);
  view_.Invalidate();
}

// ---------------------------------------------------------------------------------------------

CDraggingTracker::~CDraggingTracker() { ShowStatus(0); }

void CDraggingTracker::ShowModeText() {
  const CircuitDrag::Mode mode = drag_.GetMode();
  ShowStatus(mode == CircuitDrag::kDetached ? 5113 : mode == CircuitDrag::kCopy ? 5114 : 5112);
}

void CDraggingTracker::Begin() {
  CCircuitDoc* doc = view_.GetCircuitDocument();
  if (doc == nullptr) return;
  drag_.Begin(*doc, view_.selection, start_, CircuitDrag::ModeOfKeys(modifiers_));
  ShowModeText();
}

void CDraggingTracker::OnModifierKeysChanged() {
  CCircuitDoc* doc = view_.GetCircuitDocument();
  if (doc == nullptr) return;
  const CircuitDrag::Mode mode = CircuitDrag::ModeOfKeys(modifiers_);
  // Key changes that leave the mode alone end here, without touching the drag or the status text.
  if (mode == drag_.GetMode()) return;
  drag_.ChangeMode(*doc, view_.selection, mode);
  ShowModeText();
}

void CDraggingTracker::Draw(kv::gfx::DC& dc) {
  const CircuitMapping m = view_.Mapping();
  for (const auto& c : drag_.Clones())
    if (c) DrawElementShape(dc, m, *c);
}

void CDraggingTracker::Commit() {
  if (CCircuitDoc* doc = view_.GetCircuitDocument()) drag_.Commit(*doc, view_);
  view_.Invalidate();
  // The commit is given the view and may change its selection, so the notice follows it.
  view_.OnSelectionChanged();
}

}  // namespace kv::circuit_gui
