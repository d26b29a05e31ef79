/*
 * Paints the colour scale that belongs to the field picture and turns mouse drags on it into a new
 * colour range. Recalculate caches the scale and two title texts from the view's settings;
 * painting uses that cache, so it must run again after a settings change. OnDraw keeps the
 * position of the painted scale, and the mouse handlers use it for hit testing and for converting
 * pixels to values. A picked or automatic range goes back through the view's SetPictureLayers, so
 * the range itself is stored in the view's settings.
 */
#include "post/gui/field/legend_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/gui/picture_export.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/picture/field_painter.h"
#include "post/valuesview/stress_legend.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::post::gui {

namespace {
// kClose and kMonochrome repeat kLegendClose and kMonochrome of FieldCommands and must stay equal
// to them; OnCmdMsg passes the monochrome id on to the view unchanged.
constexpr kv::doc::CommandId kCopy = 57634, kAutoRange = 32840, kClose = 34006, kMonochrome = 35535;
constexpr unsigned kMenu = 1078;
}

LegendWnd::LegendWnd(FieldFrame& frame, QWidget* parent) : PictureView(parent), frame_(frame) {
  setObjectName(QStringLiteral("legend"));
  setMinimumWidth(60);
}

// Asked of the frame at each use instead of being stored, and tested for null by the callers.
FieldView* LegendWnd::View() const { return frame_.MainView(); }

// Without a view or a document the previous scale and titles stay as they were.
void LegendWnd::Recalculate() {
  const FieldView* view = View();
  const ResultsDocument* doc = frame_.Results();
  if (view == nullptr || doc == nullptr) return;
  const values::PictureSettings& s = view->Settings();
  const std::size_t q = static_cast<std::size_t>(std::max(0, s.colourQuantity));
  // A quantity beyond the range table gets the range 0 to 0; a negative one has already been moved
  // to entry 0.
  const std::array<float, 2> range = q < s.range.size() ? s.range[q] : std::array<float, 2>{0, 0};
  scale_ = picture::ComputeLegendScale(s.colourCount, range[0], range[1]);
  title_ = doc->GetQuantityName(s.colourQuantity);
  subtitle_ = doc->GetQuantitySymbol(s.colourQuantity);
  std::string inside;
  // Exponent 3 with the unit "V/m" gives "10{+3} V/m". The blank after the brace is trimmed below
  // when no unit follows.
  if (scale_.exponent != 0) inside = "10{+" + std::to_string(scale_.exponent) + "} ";
  inside += doc->GetQuantityUnit(s.colourQuantity);
  while (!inside.empty() && inside.back() == ' ') inside.pop_back();
  if (!inside.empty()) subtitle_ += " (" + inside + ")";
  Invalidate();
}

// Asks for the widest label plus six W widths, limited to a quarter of the frame but never under
// three W widths. With W 10 wide and a label of 40 it wants 100: a frame of 600 allows that, a
// frame of 320 cuts it to 80.
int LegendWnd::PreferredWidth() const {
  const int w = fontMetrics().horizontalAdvance(QLatin1Char('W'));
  char text[64];
  std::snprintf(text, sizeof text, scale_.format.empty() ? "%g" : scale_.format.c_str(), scale_.widestValue);
  const int t = fontMetrics().horizontalAdvance(QString::fromLatin1(text)) + 2 * w;
  const int frameWidth = frame_.width() > 0 ? frame_.width() : 600;
  return std::max(3 * w, std::min(t + 4 * w, frameWidth / 4));
}

void LegendWnd::OnDraw(gfx::DC& dc) {
  const QSize size = ClientSize();
  drawn_ = Paint(dc, {0, 0, size.width(), size.height()});
  scaleTop_ = drawn_.scaleTop;
  scaleBottom_ = drawn_.scaleBottom;
}

// The returned geometry is dropped on purpose: a copy or export has its own size, and storing its
// scale position would shift the area where the mouse picks on the screen.
void LegendWnd::DrawInto(gfx::DC& dc, const gfx::Rect& area) { Paint(dc, area); }

namespace {

// Drops the last character of a UTF-8 text.
void PopCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // The loop above removed the continuation bytes (10xxxxxx), so this takes the lead byte. For the
  // ellipsis E2 80 A6 the loop drops A6 and 80, and this line drops E2.
  if (!text.empty()) text.pop_back();
}

// The text cut to the width with an ellipsis (its marks dropped then), or as it is when it fits.
std::string Elide(const std::string& text, int width, const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  static const std::string kEllipsis = "\xE2\x80\xA6";
  // The marks go first because cutting character by character could split a brace pair and leave
  // half a mark in the text.
  std::string plain = kv::ui::CBitmapControl::GetPlainText(text, gfx::DT_NOPREFIX);
  while (!plain.empty() && measure(plain + kEllipsis) > width) PopCharacter(plain);
  // When not even one character fits beside the ellipsis, the result is empty, not a lone
  // ellipsis.
  return plain.empty() ? std::string() : plain + kEllipsis;
}

}  // namespace

// Fills lines greedily, then joins the surplus into the last permitted line and cuts it. Counting
// characters as width, "Electric field strength E" at width 10 first gives "Electric", "field",
// "strength E"; with two lines permitted the last two join to "field strength E", which is cut to
// "field str…".
std::vector<std::string> LegendWnd::FitLines(const std::string& text, int width, int most,
                                             const std::function<int(const std::string&)>& measure) {
  if (text.empty() || most < 1) return {};
  if (measure(text) <= width) return {text};
  // Words break at blanks outside the braces of the marks.
  std::vector<std::string> words(1);
  int depth = 0;
  for (char c : text) {
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (c == ' ' && depth == 0) {
      // A run of blanks makes one break, since no new word is opened while the current one is
      // empty.
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  // A trailing blank leaves an empty word behind, which would otherwise add a blank to a line.
  if (words.back().empty()) words.pop_back();
  std::vector<std::string> lines;
  for (const std::string& word : words) {
    if (!lines.empty() && measure(lines.back() + " " + word) <= width) lines.back() += " " + word;
    else lines.push_back(word);
  }
  if (static_cast<int>(lines.size()) > most) {
    std::string rest = lines[static_cast<std::size_t>(most - 1)];
    for (std::size_t k = static_cast<std::size_t>(most); k < lines.size(); ++k) rest += " " + lines[k];
    lines.resize(static_cast<std::size_t>(most));
    lines.back() = rest;
  }
  for (std::string& line : lines) line = Elide(line, width, measure);
  return lines;
}

// Returns an empty result, painting nothing, without a view or with a label count outside 1 to 11.
// The DC's pen, font, alignment, background mode and text colour are saved on the way and put back
// at the end, because the caller's DC may be an export's.
LegendWnd::Drawn LegendWnd::Paint(gfx::DC& dc, const gfx::Rect& area) {
  Drawn drawn;
  const FieldView* view = View();
  if (view == nullptr || scale_.labelCount < 1 || scale_.labelCount > 11) return drawn;
  const values::PictureSettings& s = view->Settings();
  const picture::ColourScheme scheme =
      view->IsMonochrome() ? picture::ColourScheme::Grey() : picture::ColourScheme::Colour();
  // At least three colours: one end band above the scale, one below, and n - 2 between them, a
  // number the band loop divides by.
  const int n = std::max(3, s.colourCount);
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)});
  const unsigned oldAlign = dc.GetTextAlign();
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::RGB(0, 0, 0));
  gfx::Rect r = area;
  if (!dc.IsPrinting()) dc.FillSolidRect(r, gfx::RGB(255, 255, 255));
  // Texts of 8 points at the DC's resolution, on the screen as on a page.
  const int labelHeight = static_cast<int>(std::lround(8.0 * dc.GetDeviceCaps(gfx::LOGPIXELSY) / 72));
  // Selected before anything is measured, since the wrapping, the label width and the row height
  // depend on it. Eight points come to 11 pixels at 96 dpi and 67 at 600 dpi.
  const gfx::Font oldFont = dc.SelectFont(gfx::Font{-labelHeight, 0, 0, 400, false, false, false, 0, "MS Sans Serif"});
  const gfx::Size W = dc.GetTextExtent("W");
  const int w = W.cx, h = W.cy + 3;
  r.left += w / 2, r.right -= w / 2, r.top += h / 2, r.bottom -= h / 2;
  // The name and the symbol with the unit, each wrapped into two lines at most when the pane is
  // narrow, a word too wide cut with an ellipsis.
  kv::ui::CBitmapControl renderer;
  const auto measure = [&](const std::string& t) { return renderer.MeasureDirect(t, dc); };
  dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
  for (const std::string* text : {&title_, &subtitle_}) {
    std::vector<std::string> lines = FitLines(*text, r.right - r.left, 2, measure);
    // An empty title still takes one row, but records no rectangle.
    if (lines.empty()) lines.emplace_back();
    for (const std::string& line : lines) {
      const int drawnWidth = renderer.DrawDirect(line, dc, r.left, r.top);
      if (!line.empty()) drawn.titles.push_back({r.left, r.top, r.left + drawnWidth, r.top + h});
      r.top += h;
    }
  }
  r.top += h / 2;
  // dy is a whole number of pixels, so the ticks are evenly spaced and the last one falls exactly
  // on the end of the span. H = 200 with 6 labels gives dy = 33 and span = 165.
  const int H = r.bottom - r.top, dy = H / scale_.labelCount, span = dy * (scale_.labelCount - 1);
  const int width = r.right - r.left, tick = width / 16;
  char text[64];
  std::snprintf(text, sizeof text, scale_.format.c_str(), scale_.widestValue);
  const int tw = dc.GetTextExtent(text).cx;
  // Shares the height left over between the two end bands: with H = 200 and span = 165 the scale
  // starts 18 pixels down and leaves 17 below.
  const int off = (H - span) / 2 + 1;
  // Leaves room for the tick, half a tick of gap, the label and a tick of margin. A width of 160
  // with labels 40 wide gives tick = 10 and a bar of 95; the labels then end at 150.
  const int barWidth = std::max(w, width - (5 * tick) / 2 - tw);
  // Bands from the top (the highest colour) down.
  const int top = r.top + off;
  picture::PaintColourBand(dc, {r.left, r.top, r.left + barWidth, top + 1}, n - 1, n, scheme);
  int y = top;
  for (int i = 1; i <= n - 2; ++i) {
    // Computed from i each time, so rounding does not add up and the last boundary lands on top +
    // span.
    const double yi = static_cast<double>(i) * span / (n - 2) + top;
    // A band thinner than a pixel may be skipped; y stays, and the next band painted starts there.
    // Painted bands reach one pixel further than y, so no gap shows between them.
    if (static_cast<int>(yi) > y) {
      picture::PaintColourBand(dc, {r.left, y, r.left + barWidth, static_cast<int>(yi + 1)}, n - 1 - i, n, scheme);
      y = static_cast<int>(yi);
    }
  }
  picture::PaintColourBand(dc, {r.left, y, r.left + barWidth, r.bottom}, 0, n, scheme);
  drawn.scaleTop = top;
  drawn.scaleBottom = top + span;
  // Ticks at every boundary; where the boundaries lie closer than a label's height, only every
  // second (third ...) label is written, so that none overlaps another.
  const gfx::TextMetrics metrics = dc.GetTextMetrics();
  const int textHeight = std::max(1, metrics.tmAscent + metrics.tmDescent);
  const std::vector<int> shown = valuesview::LegendLabelsShown(scale_.labelCount, dy, textHeight + 1);
  dc.SetTextAlign(gfx::TA_RIGHT | gfx::TA_BASELINE);
  const int right = r.left + barWidth + tick + tw + tick / 2;
  for (int i = 0; i < scale_.labelCount; ++i) {
    const int ly = top + i * dy;
    const gfx::Point line[2] = {{r.left, ly}, {r.left + barWidth + tick, ly}};
    dc.Polyline(line);
    if (std::find(shown.begin(), shown.end(), i) == shown.end()) continue;
    const std::string label = scale_.Label(i);
    dc.TextOut({right, ly}, label);
    // The text stands with its baseline on the tick, so its box reaches the ascent above ly and
    // the descent below it.
    drawn.labels.push_back({right - dc.GetTextExtent(label).cx, ly - metrics.tmAscent, right, ly + metrics.tmDescent});
  }
  dc.FrameRect({r.left, r.top, r.left + barWidth, r.bottom}, {gfx::Brush::Solid, gfx::RGB(0, 0, 0)});
  dc.SelectFont(oldFont);
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldText);
  dc.SelectPen(oldPen);
  return drawn;
}

// Drawing the same lines twice in XOR mode restores the pixels. The lines must therefore be hidden
// before pickStart_ or pickEnd_ changes, or the old ones stay on the picture; linesShown_ keeps a
// repeated call from undoing the last.
void LegendWnd::DrawPickLines(bool show) {
  if (show == linesShown_) return;
  linesShown_ = show;
  gfx::DC& dc = GetDC();
  const gfx::Rop2 old = dc.SetROP2(gfx::Rop2::XorPen);
  const gfx::Pen pen = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(255, 255, 255)});
  const int width = ClientSize().width();
  // While both ends lie on one row the two strokes cancel out, so nothing shows right after the
  // press.
  for (int y : {pickStart_, pickEnd_}) {
    const gfx::Point line[2] = {{0, y}, {width, y}};
    dc.Polyline(line);
  }
  dc.SelectPen(pen);
  dc.SetROP2(old);
  viewport()->update();
}

void LegendWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && !picking_) {
    // The legend's menu, with the add-in items of its name.
    kv::gui::PopupMenu menu(kMenu, this, "Legend");
    if (menu.Loaded()) menu.Track(event->globalPos());
    return;
  }
  // The limits come from the last painting on the screen; the end bands beyond them do not start a
  // pick.
  if (event->button() == Qt::LeftButton && event->pos().y() >= scaleTop_ && event->pos().y() <= scaleBottom_) {
    picking_ = true;
    pickStart_ = pickEnd_ = event->pos().y();
    DrawPickLines(true);
    return;
  }
  PictureView::mousePressEvent(event);
}

void LegendWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!picking_) return;
  DrawPickLines(false);
  // Keeps the picked end on the scale, so a drag past it gives the end of the present range.
  pickEnd_ = std::clamp(event->pos().y(), scaleTop_, scaleBottom_);
  DrawPickLines(true);
  FieldView* view = View();
  if (view == nullptr) return;
  const values::PictureSettings& s = view->Settings();
  const auto range = s.range[static_cast<std::size_t>(std::max(0, s.colourQuantity))];
  // Pixels per unit of the quantity, with a floor that avoids dividing by zero when the range is a
  // single value. For a scale from 50 to 215 and a range of 0 to 330 it is 0.5, so y = 115 reads
  // (215 - 115) / 0.5 = 200.
  const double perUnit = (scaleBottom_ - scaleTop_) / std::max(1e-30, static_cast<double>(range[1] - range[0]));
  auto value = [&](int y) { return (scaleBottom_ - y) / perUnit + range[0]; };
  char text[96];
  // Values grow upwards while y grows downwards, so the larger y gives the lower value and comes
  // first.
  std::snprintf(text, sizeof text, "%g .. %g", value(std::max(pickStart_, pickEnd_)), value(std::min(pickStart_, pickEnd_)));
  frame_.SetStatusText(text);
}

void LegendWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!picking_) return;
  picking_ = false;
  DrawPickLines(false);
  pickEnd_ = std::clamp(event->pos().y(), scaleTop_, scaleBottom_);
  FieldView* view = View();
  // A movement of up to 3 pixels counts as a click and leaves the range alone.
  if (view == nullptr || std::abs(pickEnd_ - pickStart_) <= 3) return;
  const values::PictureSettings& s = view->Settings();
  const int q = std::max(0, s.colourQuantity);
  const auto range = s.range[static_cast<std::size_t>(q)];
  const double perUnit = (scaleBottom_ - scaleTop_) / std::max(1e-30, static_cast<double>(range[1] - range[0]));
  auto value = [&](int y) { return static_cast<float>((scaleBottom_ - y) / perUnit + range[0]); };
  const std::array<float, 2> picked{value(std::max(pickStart_, pickEnd_)), value(std::min(pickStart_, pickEnd_))};
  // Mask 1 addresses the colour map alone; the -1 values stand in the places of the vector and
  // isoline quantities.
  view->SetPictureLayers(1, q, &picked, -1, -1);
}

// Qt sends this event in place of the second press, so no pick is under way here.
void LegendWnd::mouseDoubleClickEvent(QMouseEvent*) { OnAutoRange(); }

void LegendWnd::OnAutoRange() {
  FieldView* view = View();
  if (view == nullptr) return;
  // Must come before the range is read, as it writes the new defaults into the view's settings.
  // The range is then copied, so the pointer handed on does not point into those settings.
  view->RecomputeDefaults(true);
  const int q = view->Settings().colourQuantity;
  const auto range = view->Settings().range[static_cast<std::size_t>(std::max(0, q))];
  view->SetPictureLayers(1, q, &range, -1, -1);
  view->RedrawNow();
}

void LegendWnd::OnClose() { frame_.CloseSidePane(1); }

void LegendWnd::OnCopy() {
  auto* data = new kv::gui::PictureMimeData;
  const QSize size = ClientSize();
  // The drawing function can be called after the legend is gone; the guarded pointer is then null
  // and nothing is drawn.
  QPointer<LegendWnd> self(this);
  data->OfferPicture(size, [self](gfx::DC& dc, QSize s) {
    if (self != nullptr) self->DrawInto(dc, {0, 0, s.width(), s.height()});
  });
  // The clipboard takes ownership of the data object, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
}

void LegendWnd::OnAddinCommand(kv::doc::CommandId id) { kv::gui::RunAddinCommand(id, 3); }

bool LegendWnd::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // The view holds the monochrome state that Paint reads, so both the command and the update of
  // its menu item are answered there; without a view the command counts as not handled.
  if (id == kMonochrome) {
    FieldView* view = View();
    return view != nullptr && view->OnCmdMsg(id, code, ui, extra);
  }
  return PictureView::OnCmdMsg(id, code, ui, extra);
}

const kv::doc::CommandMap& LegendWnd::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<LegendWnd>(PictureView::GetCommandMap())
                                             .On(kCopy, &LegendWnd::OnCopy)
                                             .On(kAutoRange, &LegendWnd::OnAutoRange)
                                             .On(kClose, &LegendWnd::OnClose)
                                             .OnRange(15000, 19000, &LegendWnd::OnAddinCommand);
  return map;
}

}  // namespace kv::post::gui
