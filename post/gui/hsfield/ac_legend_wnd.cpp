/*
 * Draws the colour legend of a harmonic or stress field picture and turns a drag along its bar
 * into a new value range. The picture is fetched through a callback each time it is needed, so no
 * pointer to it is kept between calls. Recalculate stores the titles and value texts that layout
 * and drawing use, so it has to run before the first paint and again after the picture's quantity,
 * range, colour count or phase changes. Painting stores the layout that the mouse handlers test
 * against. Range, reset and close requests leave through callbacks, and the picture's settings are
 * only read here.
 */
#include "post/gui/hsfield/ac_legend_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "common/resource_texts.h"
#include "platform/gui/frames.h"
#include "platform/gui/painter_dc.h"
#include "post/acvalues/ac_texts.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

// Keeps the address of the document, which must outlive the window. This constructor sets eddy_
// and the other sets stress_; Recalculate picks its source of names and units by testing stress_.
AcLegendWnd::AcLegendWnd(const DavuZaduzEddy::ShowDoc& doc, std::function<const HsPicture*()> picture, QWidget* parent)
    : QWidget(parent), eddy_(&doc), picture_(std::move(picture)) {
  setObjectName(QStringLiteral("ac-legend"));
  setAutoFillBackground(true);
  setMinimumWidth(60);
}

AcLegendWnd::AcLegendWnd(const DavuZaduzStress::ShowDoc& doc, std::function<const HsPicture*()> picture, QWidget* parent)
    : QWidget(parent), stress_(&doc), picture_(std::move(picture)) {
  setObjectName(QStringLiteral("stress-hs-legend"));
  setAutoFillBackground(true);
  setMinimumWidth(60);
}

// The limits of the quantity shown as the colour map. Without a picture, or with a quantity code
// outside the range table, the result is 0 to 1, so callers need no failure check.
std::pair<float, float> AcLegendWnd::Range() const {
  const HsPicture* p = picture_ ? picture_() : nullptr;
  if (p == nullptr) return {0, 1};
  const int code = p->settings.colourQuantity;
  if (code < 0 || static_cast<std::size_t>(code) >= p->settings.range.size()) return {0, 1};
  const auto r = p->settings.range[static_cast<std::size_t>(code)];
  return {r[0], r[1]};
}

// Without a picture the earlier texts and titles stay. If the picture no longer shows a colour
// map, the window asks its owner to close it and leaves them unchanged too.
void AcLegendWnd::Recalculate() {
  const HsPicture* p = picture_ ? picture_() : nullptr;
  if (p == nullptr) return;
  if (!(p->settings.displayFlags & HsLayers::kColourMap)) {
    if (onClose) onClose();
    return;
  }
  const int levels = vv::LegendLevelCount(p->settings.colourCount);
  const auto [lo, hi] = Range();
  // The format is worked out from the number of intervals, one less than the levels: 11 levels
  // give 10 intervals. Its exponent also goes into the unit line, so the texts and the unit must
  // come from the same scale_.
  scale_ = vv::ComputeLabelFormat(levels - 1, lo, hi);
  texts_ = vv::LegendValueTexts(scale_, levels);
  if (stress_ != nullptr) {
    // Label markup (Greek letters, indices, the power of ten) is drawn by the markup renderer.
    const int q = p->settings.colourQuantity;
    titles_[0] = stress_->QuantityName(q);
    titles_[1] = vv::LegendUnitLine(stress_->QuantitySymbol(q), scale_.exponent, stress_->QuantityUnit(q));
    // The stress legend has two title lines; an empty third one is skipped when drawing. The
    // return below also keeps the null eddy_ from being dereferenced.
    titles_[2].clear();
    update();
    return;
  }
  const DavuZaduzEddy::ShowDoc& doc = *eddy_;
  const auto [q, component] = DavuZaduzEddy::SplitQuantityCode(p->settings.colourQuantity, doc.Kind());
  titles_[0] = DavuZaduzEddy::GetQuantityName(doc, q);
  titles_[1] = vv::LegendUnitLine(DavuZaduzEddy::GetQuantitySymbol(doc, q), scale_.exponent, DavuZaduzEddy::GetQuantityUnit(doc, q));
  std::string line = kv::common::GetLine(kv::common::LoadResString(35530), component);
  // Only component 0 depends on the phase, so only its line has the two characters "%1" replaced:
  // at phase 22.5 they become 22.5 and a degree sign.
  if (component == 0) {
    char phase[32];
    std::snprintf(phase, sizeof phase, "%g\u00b0", doc.GetPhase());
    const std::size_t at = line.find("%1");
    if (at != std::string::npos) line.replace(at, 2, phase);
  }
  titles_[2] = line;
  update();
}

// Measures the stored texts, so the result is meaningful only after Recalculate.
int AcLegendWnd::PreferredWidth(int frameWidth) const {
  int widest = 0;
  for (const std::string& t : texts_) widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(t)));
  return vv::LegendPreferredWidth(widest, fontMetrics().horizontalAdvance(QLatin1Char('W')), frameWidth);
}

vv::LegendLayout AcLegendWnd::ComputeLayout() const {
  int widest = 0;
  for (const std::string& t : texts_) widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(t)));
  const HsPicture* p = picture_ ? picture_() : nullptr;
  const int colours = p != nullptr ? p->settings.colourCount : 20;
  // Room above the shared layout for the third title line.
  const int line = ExtraLine(fontMetrics().height());
  vv::LegendLayout l = vv::ComputeLegendLayout({0, line, width(), height()}, fontMetrics().horizontalAdvance(QLatin1Char('W')),
                                               fontMetrics().height(), widest, colours, texts_);
  return l;
}

// The same layout for a foreign device context and area: text is measured with that context's font
// instead of the widget's, so the proportions also fit other resolutions.
vv::LegendLayout AcLegendWnd::ComputeLayoutIn(const gfx::DC& dc, const gfx::Rect& area) const {
  int widest = 0;
  for (const std::string& t : texts_) widest = std::max(widest, dc.GetTextExtent(t).cx);
  const HsPicture* p = picture_ ? picture_() : nullptr;
  const int colours = p != nullptr ? p->settings.colourCount : 20;
  const gfx::Size W = dc.GetTextExtent("W");
  // Room above the shared layout for the third title line.
  const int line = ExtraLine(W.cy);
  return vv::ComputeLegendLayout({area.left, area.top + line, area.right, area.bottom}, W.cx, W.cy, widest, colours, texts_);
}

// Leaves layout_ alone, so drawing elsewhere does not disturb the mouse positions of the window on
// screen.
bool AcLegendWnd::DrawInto(gfx::DC& dc, const gfx::Rect& area) {
  return DrawLayout(dc, ComputeLayoutIn(dc, area), ExtraLine(dc.GetTextExtent("W").cy));
}

bool AcLegendWnd::DrawLayout(gfx::DC& dc, const vv::LegendLayout& l, int line) {
  const HsPicture* p = picture_ ? picture_() : nullptr;
  if (p == nullptr || texts_.empty()) return false;
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::RGB(0, 0, 0));
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
  kv::ui::CBitmapControl renderer;
  renderer.DrawDirect(titles_[0], dc, l.titleX, l.titleY - line);
  renderer.DrawDirect(titles_[1], dc, l.titleX, l.unitY - line);
  if (!titles_[2].empty()) renderer.DrawDirect(titles_[2], dc, l.titleX, l.unitY);
  // The bar in the picture's own colours, drawn by the picture's swatch.
  const int n = std::max(p->settings.colourCount, 3);
  for (const vv::LegendLayout::Band& b : l.bands)
    DrawColourSwatch(dc, gfx::Rect{b.rect.left, b.rect.top, b.rect.right, b.rect.bottom}, b.level, n, p->pens.scheme, false);
  DrawLegendScale(dc, l);
  dc.SetTextAlign(oldAlign);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldMode);
  return true;
}

void AcLegendWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // Stored for the mouse handlers, so that they work with the geometry last drawn.
  layout_ = ComputeLayout();
  {
    kv::gui::QtPainterDC dc(&painter, kv::gui::CapsOf(*this), false);
    if (!DrawLayout(dc, layout_, ExtraLine(fontMetrics().height()))) return;
  }
  if (tracking_) {
    painter.setPen(QPen(Qt::white, 1));
    // XOR with white inverts the pixels beneath, so a line shows black on the white background.
    // While both ends share a row the two lines cancel out, and a mark appears once the drag
    // moves.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (int y : {trackStart_, trackEnd_}) painter.drawLine(layout_.scale.left, y, layout_.scale.right, y);
  }
}

void AcLegendWnd::contextMenuEvent(QContextMenuEvent* event) {
  kv::gui::PopupMenu menu(AcLegendCommands::kMenu, this, "Legend");
  if (menu.Loaded()) menu.Track(event->globalPos());
}

void AcLegendWnd::OnMenuCommand(kv::doc::CommandId id) {
  namespace C = AcLegendCommands;
  switch (id) {
    case C::kResetRange:
      if (onReset) onReset();
      break;
    case C::kCopy: CopyToClipboard(); break;
    case C::kClose:
      if (onClose) onClose();
      break;
    default: break;
  }
}

const kv::doc::CommandMap& AcLegendWnd::GetCommandMap() const {
  namespace C = AcLegendCommands;
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<AcLegendWnd>(kv::doc::CommandTarget::GetCommandMap())
                                             .OnRange(C::kResetRange, C::kResetRange, &AcLegendWnd::OnMenuCommand)
                                             .OnUpdate(C::kResetRange, &AcLegendWnd::OnUpdateMenuCommand)
                                             .OnRange(C::kCopy, C::kCopy, &AcLegendWnd::OnMenuCommand)
                                             .OnUpdate(C::kCopy, &AcLegendWnd::OnUpdateMenuCommand)
                                             .OnRange(C::kClose, C::kClose, &AcLegendWnd::OnMenuCommand)
                                             .OnUpdate(C::kClose, &AcLegendWnd::OnUpdateMenuCommand);
  return map;
}

// The window's own map comes first, then the add-in range, then the one command passed to the
// view; anything else returns false so that the caller can route it further.
bool AcLegendWnd::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (DispatchFromMap(id, code, ui, extra)) return true;
  // Add-in commands run for a results window (3); they have no update handler.
  if (id >= 15000 && id <= 19000 && code != kv::doc::kUpdateCode) {
    if (code == kv::doc::kCommandCode) kv::gui::RunAddinCommand(id, 3);
    return true;
  }
  // Black and white is the picture's: the view carries it out and checks it.
  if (id != AcLegendCommands::kMonochrome) return false;
  kv::doc::CommandTarget* view = viewTarget ? viewTarget() : nullptr;
  return view != nullptr && view->OnCmdMsg(id, code, ui, extra);
}

void AcLegendWnd::CopyToClipboard() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  // Goes through paintEvent, so the copy matches the window, including the marks of a drag in
  // progress.
  render(&image);
  QApplication::clipboard()->setImage(image);
}

void AcLegendWnd::ShowTrackedValues() {
  const auto [lo, hi] = Range();
  const vv::LegendRect scale{layout_.scale.left, layout_.scale.top, layout_.scale.right, layout_.scale.bottom};
  const float a = vv::LegendValueAt(scale, lo, hi, trackStart_), b = vv::LegendValueAt(scale, lo, hi, trackEnd_);
  // Sorted by value, since a drag can run either way: ends at 0.5 and 0.25 show as "0.25 - 0.5".
  if (onTrack) onTrack(QStringLiteral("%1 - %2").arg(std::min(a, b), 0, 'g', 5).arg(std::max(a, b), 0, 'g', 5));
}

void AcLegendWnd::mousePressEvent(QMouseEvent* event) {
  // A second button pressed during a drag is ignored, so the start row stays.
  if (tracking_) return;
  layout_ = ComputeLayout();
  const QPoint at = event->pos();
  if (event->button() == Qt::LeftButton && at.y() >= layout_.scale.top && at.y() <= layout_.scale.bottom &&
      at.x() >= layout_.scale.left && at.x() <= layout_.scale.right) {
    tracking_ = true;
    trackStart_ = trackEnd_ = at.y();
    ShowTrackedValues();
    update();
    return;
  }
  QWidget::mousePressEvent(event);
}

void AcLegendWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  // Dragging past the bar selects up to its end. The press was accepted only between top and
  // bottom, so the clamp limits are in order.
  trackEnd_ = std::clamp(event->pos().y(), layout_.scale.top, layout_.scale.bottom);
  ShowTrackedValues();
  update();
}

void AcLegendWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_) return;
  // Cleared before the callbacks and the repaint, so the marks disappear even when the band is too
  // short to set a range.
  tracking_ = false;
  trackEnd_ = std::clamp(event->pos().y(), layout_.scale.top, layout_.scale.bottom);
  if (onTrack) onTrack(QString());
  update();
  // A band of three pixels or less leaves the range as it is.
  if (std::abs(trackEnd_ - trackStart_) <= 3) return;
  const auto [lo, hi] = Range();
  const vv::LegendRect scale{layout_.scale.left, layout_.scale.top, layout_.scale.right, layout_.scale.bottom};
  const float a = vv::LegendValueAt(scale, lo, hi, std::max(trackStart_, trackEnd_));
  const float b = vv::LegendValueAt(scale, lo, hi, std::min(trackStart_, trackEnd_));
  if (onRange) onRange(std::min(a, b), std::max(a, b));
}

// Qt sends a press and release first, normally on one row and so without a range change. The
// double click replaces the second press; with tracking_ off, the release that follows does
// nothing.
void AcLegendWnd::mouseDoubleClickEvent(QMouseEvent*) {
  tracking_ = false;
  if (onReset) onReset();
}

}  // namespace kv::post::gui
