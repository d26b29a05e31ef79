/*
 * Converts device points to circuit units and back through a short-lived mapping, and builds
 * painting, hit tests, tips and zoom bands on it. The selection is a set of element indices that
 * picking fills and painting queries. Zoom commands and the mouse share a mode and a saved mode,
 * so leaving the zoom window restores what was active before. A left press in that mode starts a
 * rubber band, whose callback passes the finished rectangle to OnZoom.
 */
#include "circuit/gui/circuit_common_view.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>

#include "circuit/view/circuit_picking.h"
#include "platform/gui/qt_text.h"

namespace kv::circuit_gui {

CCommonCircuitView::CCommonCircuitView() : CFloatView(0.9) { setMouseTracking(true); }

CCommonCircuitView::~CCommonCircuitView() {
  // A band still running ends here, with the view going: its callback finds no band and stops.
  std::unique_ptr<kv::ui::CRubberBand> going = std::move(band_);
}

CCircuitDoc* CCommonCircuitView::GetCircuitDocument() const { return dynamic_cast<CCircuitDoc*>(GetDocument()); }

// Top and bottom may come in either order, so they are sorted: top 50 and bottom -10 come out as
// -10 and 50. Left and right pass unchanged.
kv::ui::ModelRect CCommonCircuitView::GetExtents() const {
  const CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return CFloatView::GetExtents();
  const CircRectF r = doc->Extents();
  return {r.left, std::min(r.top, r.bottom), r.right, std::max(r.top, r.bottom)};
}

void CCommonCircuitView::OnInitialUpdate() {
  mode_ = kModeSelect;
  // Labels, extents and nodes are brought up to date before the base class runs, so a GetExtents
  // call made from there already sees the computed rectangle.
  if (CCircuitDoc* doc = GetCircuitDocument()) {
    for (auto& e : doc->MutableElements())
      if (e) e->LayoutLabels();
    doc->SetExtentsRect(doc->ComputeExtents());
    doc->RebuildNodes();
  }
  CFloatView::OnInitialUpdate();
}

void CCommonCircuitView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  CFloatView::OnUpdate(sender, hint, object);
  Invalidate();
}

// A snapshot of scale and origin, built anew on each call. One kept across a zoom or scroll would
// convert with the old values.
CircuitMapping CCommonCircuitView::Mapping() const {
  CircuitMapping m;
  m.scale = Scale();
  m.originX = OriginX();
  m.originY = OriginY();
  m.showTerminals = showTerminals_;
  return m;
}

CircPoint CCommonCircuitView::DeviceToGrid(QPoint device) {
  return Mapping().ToGrid(GetDrawDC().DPtoLP(kv::gfx::Point{device.x(), device.y()}));
}

void CCommonCircuitView::DeviceToCircuit(QPoint device, float& x, float& y) {
  Mapping().ToCircuit(GetDrawDC().DPtoLP(kv::gfx::Point{device.x(), device.y()}), x, y);
}

QPoint CCommonCircuitView::CircuitToDevice(float x, float y) {
  const kv::gfx::Point d = GetDrawDC().LPtoDP(Mapping().ToLogical(x, y));
  return {d.x, d.y};
}

std::int32_t CCommonCircuitView::GetSelectedCount() const {
  const CCircuitDoc* doc = GetCircuitDocument();
  return doc ? ::SelectedCount(*doc, selection) : 0;
}

// Unlike SelectAtPoint and SelectInRect, this method, DeselectElement and ClearSelection repaint
// without calling OnSelectionChanged, so a caller that needs the notice must send it.
void CCommonCircuitView::SelectElement(std::int32_t index) {
  selection.insert(index);
  Invalidate();
}

void CCommonCircuitView::DeselectElement(std::int32_t index) {
  selection.erase(index);
  Invalidate();
}

void CCommonCircuitView::ClearSelection() {
  selection.clear();
  Invalidate();
}

void CCommonCircuitView::SelectAtPoint(unsigned flags, float x, float y) {
  if (CCircuitDoc* doc = GetCircuitDocument()) ::SelectAtPoint(*doc, selection, flags, x, y);
  Invalidate();
  OnSelectionChanged();
}

void CCommonCircuitView::SelectInRect(unsigned flags, const CircRectF& rect) {
  if (CCircuitDoc* doc = GetCircuitDocument()) ::SelectInRect(*doc, selection, flags, rect);
  Invalidate();
  OnSelectionChanged();
}

void CCommonCircuitView::DrawCircuitContents(kv::gfx::DC& dc, bool withGrid, const CircuitGrid& grid) {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return;
  const CircuitMapping m = Mapping();
  const kv::gfx::Font old = dc.SelectFont(CircuitLabelFont(m.scale));
  // The grid covers just the visible client area, found by converting two opposite corners. They
  // are sorted because the mapping may reverse an axis.
  if (withGrid && !dc.IsPrinting()) {
    const QSize client = ClientSize();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    m.ToCircuit(dc.DPtoLP(kv::gfx::Point{0, 0}), x0, y0);
    m.ToCircuit(dc.DPtoLP(kv::gfx::Point{client.width(), client.height()}), x1, y1);
    DrawCircuitGrid(dc, m, grid, {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)},
                    DrawingTools().gridDot);
  }
  // The second callback holds for a block whose GetToolTipText gives non-empty text. The base
  // version returns false, so no block passes unless a derived view overrides it.
  DrawCircuit(
      dc, m, DrawingTools(), *doc, [this](std::int32_t i) { return IsElementSelected(i); },
      [this, doc](const CCircDevice& d) {
        std::string tip;
        return d.type == CircuitType::kBlock && GetToolTipText(tip, d.index, d, *doc) && !tip.empty();
      });
  dc.SelectFont(old);
}

// Returns false while another band runs or when Begin refuses. The rectangle given to done is
// sorted, whichever way the band was dragged.
bool CCommonCircuitView::StartBand(QPoint device, std::function<void(bool, const CircRectF&)> done) {
  if (band_) return false;
  band_ = std::make_unique<kv::ui::CRubberBand>(kv::gfx::Point{device.x(), device.y()});
  const bool started = band_->Begin(*this, false, [this, done](bool finished) {
    if (!band_) return;
    // The band is itself running this callback, so it can't be deleted here. Releasing it empties
    // band_, which lets done start a new band, and deleteLater frees the old one from the event
    // loop.
    kv::ui::CRubberBand* band = band_.release();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    DeviceToCircuit({band->left, band->top}, x0, y0);
    DeviceToCircuit({band->right, band->bottom}, x1, y1);
    band->deleteLater();
    done(finished, {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  });
  if (!started) band_.reset();
  return started;
}

void CCommonCircuitView::mousePressEvent(QMouseEvent* event) {
  CFloatView::mousePressEvent(event);
  // Taken here: a press passed on to the scroll area would end the band it starts at once.
  event->accept();
  if (event->button() != Qt::LeftButton || mode_ != kModeZoomWindow) return;
  StartBand(event->pos(), [this](bool finished, const CircRectF& band) {
    if (!finished) return;
    // The band arrives in circuit units and is turned back into logical ones for OnZoom. Nothing
    // here leaves the mode, so another band can follow.
    const CircuitMapping m = Mapping();
    const kv::gfx::Point a = m.ToLogical(band.left, band.top), b = m.ToLogical(band.right, band.bottom);
    OnZoom(32835, {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    Invalidate();
  });
}

void CCommonCircuitView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && mode_ == kModeZoomWindow) {
    mode_ = savedMode_;
    return;
  }
  CFloatView::keyPressEvent(event);
}

std::string CCommonCircuitView::ToolTipAt(QPoint device) {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return {};
  const std::int32_t i = HitTestElement(*doc, DeviceToGrid(device));
  if (i < 0) return {};
  const CCircElement& e = *doc->Elements()[static_cast<std::size_t>(i)];
  if (!HasToolTip(i, e)) return {};
  std::string text;
  if (!GetToolTipText(text, i, e, *doc)) return {};
  // The framework's tip buffer holds 79 characters; cut on a character boundary.
  if (text.size() > 79) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. With a two-byte character at offsets
    // 78 and 79, text[79] is a continuation, n drops to 78 and the character is removed whole.
    std::size_t n = 79;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
  }
  return text;
}

bool CCommonCircuitView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string text = ToolTipAt(viewport()->mapFromGlobal(help->globalPos()));
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), kv::gui::ToQString(text), this);
    return true;
  }
  return CFloatView::event(event);
}

void CCommonCircuitView::resizeEvent(QResizeEvent* event) {
  CFloatView::resizeEvent(event);
  Invalidate();
}

void CCommonCircuitView::OnZoomCommand(kv::doc::CommandId id) {
  switch (id) {
    case 32835:
      // The command works as a switch: the first use saves the current mode, the second brings it
      // back. Saving again while zooming would lose the mode to return to.
      if (mode_ == kModeZoomWindow) {
        mode_ = savedMode_;
      } else {
        savedMode_ = mode_;
        mode_ = kModeZoomWindow;
      }
      break;
    case 32836:
      if (mode_ == kModeZoomWindow) mode_ = savedMode_;
      OnZoom(32836, {});
      break;
    case 32837:  // the main tool bar's Zoom to extents
    case 32838:
      if (mode_ == kModeZoomWindow) mode_ = savedMode_;
      ZoomToExtents();
      break;
    case 32839: {
      // OnZoom gets a rectangle of no size at the middle of the visible area: with x from -100 to
      // 300, cx is 100.
      const kv::gfx::Rect r = GetVisibleLogicalRect().Normalized();
      const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      OnZoom(32835, {cx, cy, cx, cy});
      break;
    }
    default: break;
  }
  Invalidate();
}

void CCommonCircuitView::OnUpdateZoomWindow(kv::doc::CmdUI* ui) { ui->SetCheck(mode_ == kModeZoomWindow ? 1 : 0); }

const kv::doc::CommandMap& CCommonCircuitView::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CCommonCircuitView>(CFloatView::GetCommandMap())
                                             .OnRange(32835, 32839, &CCommonCircuitView::OnZoomCommand)
                                             .OnUpdate(32835, &CCommonCircuitView::OnUpdateZoomWindow);
  return map;
}

}  // namespace kv::circuit_gui
