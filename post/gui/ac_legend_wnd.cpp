/*
 * Draws the colour scale beside a harmonic field picture and lets the user drag over it to pick a
 * range of values. Recalculate turns the picture's settings into a label format, label texts and
 * three titles; paintEvent lays these out and draws them, and the mouse handlers read the same
 * layout to turn pixels into values. The picture is fetched through a callback at the time of use
 * and may be null. Painting uses the stored texts, so Recalculate has to run after a change of the
 * settings.
 */
#include "post/gui/ac_legend_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "common/resource_texts.h"
#include "platform/gui/painter_dc.h"
#include "post/acvalues/ac_texts.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

AcLegendWnd::AcLegendWnd(const DavuZaduzEddy::ShowDoc& doc, std::function<const HsPicture*()> picture, QWidget* parent)
    : QWidget(parent), doc_(doc), picture_(std::move(picture)) {
  setObjectName(QStringLiteral("ac-legend"));
  setAutoFillBackground(true);
  setMinimumWidth(60);
}

// The quantity code indexes the table of ranges. Without a picture, or with a code outside the
// table, the result is 0 to 1, so callers need no check of their own.
std::pair<float, float> AcLegendWnd::Range() const {
  const HsPicture* p = picture_ ? picture_() : nullptr;
  if (p == nullptr) return {0, 1};
  const int code = p->settings.colourQuantity;
  if (code < 0 || static_cast<std::size_t>(code) >= p->settings.range.size()) return {0, 1};
  const auto r = p->settings.range[static_cast<std::size_t>(code)];
  return {r[0], r[1]};
}

void AcLegendWnd::Recalculate() {
  const HsPicture* p = picture_ ? picture_() : nullptr;
  if (p == nullptr) return;
  // With the colour map off the owner is asked to close the legend, and the old texts stay as they
  // are.
  if (!(p->settings.displayFlags & HsLayers::kColourMap)) {
    if (onClose) onClose();
    return;
  }
  const int levels = vv::LegendLevelCount(p->settings.colourCount);
  const auto [lo, hi] = Range();
  // The format gets the number of steps between labels, one less than the number of levels: 11
  // levels pass 10.
  scale_ = vv::ComputeLabelFormat(levels - 1, lo, hi);
  texts_ = vv::LegendValueTexts(scale_, levels);
  const auto [q, component] = DavuZaduzEddy::SplitQuantityCode(p->settings.colourQuantity, doc_.Kind());
  titles_[0] = DavuZaduzEddy::GetQuantityName(doc_, q);
  // The exponent found for the labels goes into the unit line, so scale_ must be computed before
  // this.
  titles_[1] = vv::LegendUnitLine(DavuZaduzEddy::GetQuantitySymbol(doc_, q), scale_.exponent, DavuZaduzEddy::GetQuantityUnit(doc_, q));
  // The component picks a line of the resource text. For component 0 the phase replaces "%1", so a
  // phase of 45 puts in "45°"; a line without the mark is kept unchanged.
  std::string line = kv::common::GetLine(kv::common::LoadResString(35530), component);
  if (component == 0) {
    char phase[32];
    std::snprintf(phase, sizeof phase, "%g\u00b0", doc_.GetPhase());
    const std::size_t at = line.find("%1");
    if (at != std::string::npos) line.replace(at, 2, phase);
  }
  titles_[2] = line;
  update();
}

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
  const int line = fontMetrics().height() + 3;
  // The layout begins one line down. paintEvent draws the first two titles that much higher than
  // the layout says, which leaves unitY free for the third.
  vv::LegendLayout l = vv::ComputeLegendLayout({0, line, width(), height()}, fontMetrics().horizontalAdvance(QLatin1Char('W')),
                                               fontMetrics().height(), widest, colours, texts_);
  return l;
}

void AcLegendWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const HsPicture* p = picture_ ? picture_() : nullptr;
  if (p == nullptr || texts_.empty()) return;
  layout_ = ComputeLayout();
  const int line = fontMetrics().height() + 3;
  {
    // The DC wraps the painter and ends with this block, before the painter is used directly
    // again.
    kv::gui::QtPainterDC dc(&painter, kv::gui::CapsOf(*this), false);
    dc.SetBkMode(gfx::TRANSPARENT);
    dc.SetTextColor(gfx::RGB(0, 0, 0));
    dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
    kv::ui::CBitmapControl renderer;
    renderer.DrawDirect(titles_[0], dc, layout_.titleX, layout_.titleY - line);
    renderer.DrawDirect(titles_[1], dc, layout_.titleX, layout_.unitY - line);
    renderer.DrawDirect(titles_[2], dc, layout_.titleX, layout_.unitY);
    // The bar in the picture's own colours, drawn by the picture's swatch.
    const int n = std::max(p->settings.colourCount, 3);
    for (const vv::LegendLayout::Band& b : layout_.bands)
      DrawColourSwatch(dc, gfx::Rect{b.rect.left, b.rect.top, b.rect.right, b.rect.bottom}, b.level, n, p->pens.scheme, false);
  }
  painter.setPen(Qt::black);
  const int ascent = fontMetrics().ascent();
  for (const vv::LegendLayout::Boundary& b : layout_.boundaries) {
    painter.drawLine(b.x0, b.y, b.x1, b.y);
    const QString text = QString::fromStdString(b.text).trimmed();
    // The text ends at textRight, and its baseline lies half an ascent below the line to centre
    // it: y 100 and ascent 12 give 106.
    painter.drawText(b.textRight - fontMetrics().horizontalAdvance(text), b.y + ascent / 2, text);
  }
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(layout_.frame.left, layout_.frame.top), QPoint(layout_.frame.right - 1, layout_.frame.bottom - 1)));
  if (tracking_) {
    painter.setPen(QPen(Qt::white, 1));
    // XOR with white inverts the pixels below, so the lines stand out on black and on white. While
    // start and end are equal, the second line undoes the first.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (int y : {trackStart_, trackEnd_}) painter.drawLine(layout_.scale.left, y, layout_.scale.right, y);
  }
}

void AcLegendWnd::CopyToClipboard() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  render(&image);
  QApplication::clipboard()->setImage(image);
}

void AcLegendWnd::ShowTrackedValues() {
  const auto [lo, hi] = Range();
  const vv::LegendRect scale{layout_.scale.left, layout_.scale.top, layout_.scale.right, layout_.scale.bottom};
  const float a = vv::LegendValueAt(scale, lo, hi, trackStart_), b = vv::LegendValueAt(scale, lo, hi, trackEnd_);
  if (onTrack) onTrack(QStringLiteral("%1 - %2").arg(std::min(a, b), 0, 'g', 5).arg(std::max(a, b), 0, 'g', 5));
}

void AcLegendWnd::mousePressEvent(QMouseEvent* event) {
  if (tracking_) return;
  // Computed afresh so that the hit test also works before the first paint.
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
  // Dragging past the scale stops at its ends, so the values stay within the scale.
  trackEnd_ = std::clamp(event->pos().y(), layout_.scale.top, layout_.scale.bottom);
  ShowTrackedValues();
  update();
}

void AcLegendWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_) return;
  tracking_ = false;
  trackEnd_ = std::clamp(event->pos().y(), layout_.scale.top, layout_.scale.bottom);
  if (onTrack) onTrack(QString());
  update();
  // A band of three pixels or less leaves the range as it is.
  if (std::abs(trackEnd_ - trackStart_) <= 3) return;
  // A drag from 100 to 104 gets here, one from 100 to 103 does not.
  const auto [lo, hi] = Range();
  const vv::LegendRect scale{layout_.scale.left, layout_.scale.top, layout_.scale.right, layout_.scale.bottom};
  const float a = vv::LegendValueAt(scale, lo, hi, std::max(trackStart_, trackEnd_));
  const float b = vv::LegendValueAt(scale, lo, hi, std::min(trackStart_, trackEnd_));
  // min and max give the receiver an ordered pair whichever way the values run along the scale.
  if (onRange) onRange(std::min(a, b), std::max(a, b));
}

// Qt sends this event in place of the second press. Clearing tracking_ makes the release that
// follows return at once instead of setting a range.
void AcLegendWnd::mouseDoubleClickEvent(QMouseEvent*) {
  tracking_ = false;
  if (onReset) onReset();
}

}  // namespace kv::post::gui
