/*
 * Lays out and paints the three plots: circles on stems for the harmonics, the contour values with
 * their approximation, and the preview of the completed period. The amplitude plot keeps its
 * geometry in rectangles that Layout() fills and that drawing, tool tips and mouse hits then
 * share, so a change of size, font, first harmonic or results needs a new layout before the
 * repaint. The other two widgets work out their geometry from the current size and the analysis on
 * every paint, so update() is enough for them. The widgets hold references to the analysis and
 * never change it.
 */
#include "addins/harmonics/gui/dialogs/harmonics_plots.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "kit/format/number_format.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"

namespace ondrel::gui {

namespace {

const QColor kAmplitudeBrush(255, 255, 220), kPhaseBrush(255, 255, 240), kSelectedBrush(220, 220, 0);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Width and height of "0" in the widget's font.
void MeasureCell(const QWidget& w, int* cw, int* ch) {
  // Both results are at least 1, so margins and steps built from them do not vanish with a
  // degenerate font.
  const QFontMetrics m(w.font());
  *cw = std::max(1, m.horizontalAdvance('0'));
  *ch = std::max(1, m.height());
}

// A number of the plots' labels: 5 significant digits in at most 7 characters.
QString Label(double value) {
  char buffer[16];
  return QString::fromLatin1(FormatNumber(buffer, value, -7, 5));
}

void WhiteBackground(QWidget& w) {
  w.setAutoFillBackground(true);
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, Qt::white);
  w.setPalette(pal);
}

// The outer frame with the pen the painter had before drawing; the bottom edge only in a
// recorded picture (on screen the dialog's edge closes it).
void OuterFrame(QPainter& p, const QPen& pen, const QRect& r, bool bottom) {
  // The drawing routines change the pen many times, so the caller saves the painter's first pen
  // and passes it in here.
  p.setPen(pen);
  p.drawLine(r.bottomLeft(), r.topLeft());
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topRight(), r.bottomRight());
  if (bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

}  // namespace

AmplitudePlot::AmplitudePlot(const HarmonicAnalysis& analysis, QWidget* parent) : QWidget(parent), analysis_(analysis) {
  setMinimumSize(200, 120);
  WhiteBackground(*this);
}

// The layout comes before the repaint because Draw() uses the stored rectangles, and switching the
// phases moves the amplitude plot's bottom edge too.
void AmplitudePlot::SetShowPhases(bool on) {
  phases_ = on;
  Layout();
  update();
}

void AmplitudePlot::SetFirst(int first) {
  // The upper limit depends on page_ from the last layout. ScrollMaximum() is never below 1, so
  // the bounds given to clamp stay in order.
  first_ = std::clamp(first, 1, ScrollMaximum());
  Layout();
  update();
}

void AmplitudePlot::resizeEvent(QResizeEvent*) { Layout(); }

void AmplitudePlot::Layout() {
  // Uses the stored character size and does not measure the font. With the starting 6 x 13 cell
  // the margins are 48 pixels on the left, 32 above, 9 on the right and 19 below.
  const int cw = cw_, ch = ch_;
  const QRect r = rect();
  const QRect inner(QPoint(r.left() + 8 * cw, r.top() + ch / 2 + 2 * ch),
                    QPoint(r.right() - (cw + cw / 2), r.bottom() - (ch + ch / 2)));
  amplitudeRect_ = inner;
  // Keeps one text row and 2 pixels free under the amplitude plot for the harmonic numbers.
  amplitudeRect_.setBottom(inner.bottom() - ch - 2);
  phaseRect_ = QRect();
  if (phases_) {
    const int bottom = amplitudeRect_.bottom();
    // l is the height the two plots share once a gap of one and a half text rows is taken off: two
    // thirds go to the amplitudes, one third to the phases. With ch = 13 and 319 pixels from top
    // to bottom, l = 319 - 6 - 13 = 300, giving 200 and 100 with a 19 pixel gap that holds the
    // harmonic numbers.
    const int l = bottom - amplitudeRect_.top() - ch / 2 - ch;
    amplitudeRect_.setBottom(amplitudeRect_.top() + 2 * l / 3);
    phaseRect_ = QRect(QPoint(inner.left(), bottom - l / 3), QPoint(inner.right(), bottom));
  }
  // The first circle reaches 4 pixels to each side of its centre, so an inset of 6 keeps it clear
  // of the frame.
  firstX_ = inner.left() + 6;
  step_ = std::max(1, 5 * cw / 2);
  // With every amplitude 0 the circles lie on the bottom line.
  const double largest = analysis_.LargestAmplitude();
  // The scale is negative because y grows downwards, and the 6 keeps the highest circle below the
  // top edge. With top 32, bottom 232 and largest 10 it is -194 / 10 = -19.4, so amplitude 10
  // lands at y = 38.
  const double amplitudeScale = largest > 0 ? (amplitudeRect_.top() - amplitudeRect_.bottom() + 6) / largest : 0;
  const double zero = phases_ ? (phaseRect_.top() + phaseRect_.bottom()) / 2.0 : 0;
  // The full height stands for 360 degrees around the middle line. With top 251 and bottom 351,
  // zero is 301 and a phase of 90 lies at 301 - 25 = 276.
  const double phaseScale = phases_ ? (phaseRect_.top() - phaseRect_.bottom()) / 360.0 : 0;
  // Both lists are indexed by harmonic number. Entries below first_ keep an empty rectangle, as do
  // the phase circles while phases are off, so loops over them start at first_.
  amplitudeCircles_.assign(kHarmonicCount, QRect());
  phaseCircles_.assign(kHarmonicCount, QRect());
  for (int n = first_; n <= kMaxHarmonic; ++n) {
    const Harmonic& h = analysis_.Harmonics()[static_cast<std::size_t>(n)];
    const int x = (n - first_) * step_ + firstX_;
    const int ya = static_cast<int>(std::lround(h.shownAmplitude * amplitudeScale + amplitudeRect_.bottom()));
    // Nine pixels starting at x - 4 make center() return exactly x and ya, which Draw() relies on
    // for stems and numbers.
    amplitudeCircles_[static_cast<std::size_t>(n)] = QRect(x - 4, ya - 4, 9, 9);
    if (phases_) {
      const int yp = static_cast<int>(std::lround(h.shownPhase * phaseScale + zero));
      phaseCircles_[static_cast<std::size_t>(n)] = QRect(x - 4, yp - 4, 9, 9);
    }
  }
  // page_ is the number of steps that fit, less 5. A width of 300 with a step of 15 gives 20 - 5 =
  // 15.
  page_ = std::max(1, amplitudeRect_.width() / step_ - 5);
  // Called last so that the listener sees the new page_. SetFirst() runs a layout itself, so a
  // listener that calls it comes back here and has to end the cycle.
  if (onLaidOut) onLaidOut();
}

// Adding back the 5 taken off in Layout() leaves the harmonic count less the steps that fit in the
// width, or 1 when everything fits.
int AmplitudePlot::ScrollMaximum() const { return std::max(1, kHarmonicCount - page_ - 5); }

// Needs a finished layout, since it indexes the circle lists directly. Where circles of one plot
// overlap, the lowest harmonic wins.
int AmplitudePlot::HarmonicAt(QPoint at) const {
  int found = -1;
  for (int n = first_; n <= kMaxHarmonic && found < 0; ++n)
    if (amplitudeCircles_[static_cast<std::size_t>(n)].contains(at)) found = n;
  if (phases_)
    for (int n = first_; n <= kMaxHarmonic; ++n)
      if (phaseCircles_[static_cast<std::size_t>(n)].contains(at)) return n;
  return found;
}

bool AmplitudePlot::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // Every circle of a harmonic from the first shown on is a tool: its text tells the harmonic.
    const auto* help = static_cast<QHelpEvent*>(e);
    // The lists are empty until the first layout, and HarmonicAt() must not be called then.
    const int n = amplitudeCircles_.empty() ? -1 : HarmonicAt(help->pos());
    if (n >= 0) {
      const bool onPhase = phases_ && phaseCircles_[static_cast<std::size_t>(n)].contains(help->pos());
      // Qt takes the tip down when the pointer leaves this rectangle, so it has to be the circle
      // actually under the pointer.
      const QRect tool = onPhase ? phaseCircles_[static_cast<std::size_t>(n)] : amplitudeCircles_[static_cast<std::size_t>(n)];
      QToolTip::showText(help->globalPos(), Q(analysis_.Harmonics()[static_cast<std::size_t>(n)].InfoText(n)), this, tool);
    } else {
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  return QWidget::event(e);
}

void AmplitudePlot::mousePressEvent(QMouseEvent* event) {
  // Any button selects, so a right click on a circle changes the selection before its menu opens.
  // A click beside the circles keeps the old selection.
  const int n = HarmonicAt(event->pos());
  if (n >= 0) {
    selected_ = n;
    update();
  }
  if (event->button() == Qt::RightButton && onContextMenu) onContextMenu(event->globalPos());
}

void AmplitudePlot::paintEvent(QPaintEvent*) {
  int cw = 0, ch = 0;
  MeasureCell(*this, &cw, &ch);
  // Lays out again only for a new character size or when no layout exists yet. New results in the
  // analysis are not noticed here; whoever changes them has to call Layout().
  if (cw != cw_ || ch != ch_ || amplitudeCircles_.empty()) {
    cw_ = cw, ch_ = ch;
    Layout();
  }
  QPainter p(this);
  Draw(p, false);
}

void AmplitudePlot::Draw(QPainter& p, bool toPicture) {
  // A picture can be asked for before the widget was ever painted or resized.
  if (amplitudeCircles_.empty()) Layout();
  const QPen before = p.pen();
  const int cw = cw_, ch = ch_;
  p.setFont(font());
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(GridColour(), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(amplitudeRect_);
  const int zero = (phaseRect_.top() + phaseRect_.bottom()) / 2;
  if (phases_) {
    p.drawRect(phaseRect_);
    p.drawLine(phaseRect_.left(), zero, phaseRect_.right(), zero);
  }
  p.setPen(Qt::black);
  const QFontMetrics metrics(font());
  const int descent = metrics.descent();
  // drawText() with a point places the baseline, so the descent is taken off to keep the letters
  // above the frame.
  p.drawText(QPoint(amplitudeRect_.left() + cw, amplitudeRect_.top() - 2 - descent),
             Q(kv::base::FormatResString(3018, analysis_.quantity.name)));
  if (phases_) p.drawText(QPoint(phaseRect_.left() + cw, phaseRect_.top() - 2 - descent), Q(kv::base::LoadResString(3019)));
  auto rightLabel = [&](int y, const QString& text) {
    p.drawText(QRect(0, y - ch / 2, amplitudeRect_.left() - 3, ch), Qt::AlignRight | Qt::AlignVCenter, text);
  };
  rightLabel(amplitudeRect_.top(), Label(analysis_.LargestAmplitude()));
  rightLabel(amplitudeRect_.bottom(), "0");
  if (phases_) {
    rightLabel(phaseRect_.top(), QString::fromUtf8("180°"));
    rightLabel(zero, QString::fromUtf8("0°"));
    rightLabel(phaseRect_.bottom(), QString::fromUtf8("-180°"));
  }
  // A circle centred here still ends inside the frame. Centres move right with n, so the loops
  // below can stop at the first one beyond it.
  const int lastX = amplitudeRect_.right() - 5;
  // Stems are drawn before the circles so that the filled circles cover their ends.
  p.setPen(QPen(GridColour(), 1));
  for (int n = first_; n <= kMaxHarmonic; ++n) {
    const QRect& c = amplitudeCircles_[static_cast<std::size_t>(n)];
    if (c.center().x() > lastX) break;
    p.drawLine(c.center().x(), c.center().y(), c.center().x(), amplitudeRect_.bottom());
    if (phases_) p.drawLine(c.center().x(), phaseRect_.top(), c.center().x(), phaseRect_.bottom());
  }
  for (int pass = 0; pass < (phases_ ? 2 : 1); ++pass) {
    p.setBrush(pass == 0 ? kAmplitudeBrush : kPhaseBrush);
    const std::vector<QRect>& circles = pass == 0 ? amplitudeCircles_ : phaseCircles_;
    for (int n = first_; n <= kMaxHarmonic; ++n) {
      const QRect& c = circles[static_cast<std::size_t>(n)];
      if (c.center().x() > lastX) break;
      p.drawEllipse(c);
    }
  }
  // With no selection, -1 fails this test because first_ is at least 1. A selected harmonic
  // scrolled out to the left is skipped too, but stays selected and keeps its text in the info
  // line.
  if (selected_ >= first_ && amplitudeCircles_[static_cast<std::size_t>(selected_)].center().x() <= lastX) {
    p.setBrush(kSelectedBrush);
    p.drawEllipse(amplitudeCircles_[static_cast<std::size_t>(selected_)]);
    if (phases_) p.drawEllipse(phaseCircles_[static_cast<std::size_t>(selected_)]);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(Qt::black);
  const int numbers = amplitudeRect_.bottom() + 2;
  for (int n = first_; n <= kMaxHarmonic; ++n) {
    const int x = amplitudeCircles_[static_cast<std::size_t>(n)].center().x();
    if (x > lastX) break;
    // Numbers appear at 1, 5, 10 and so on, because each text box is 6 characters wide and would
    // overlap its neighbours at every step.
    if (n == 1 || n % 5 == 0)
      p.drawText(QRect(x - 3 * cw, numbers, 6 * cw, ch), Qt::AlignHCenter | Qt::AlignTop, QString::number(n));
  }
  const QString info =
      Q(selected_ >= 0 ? analysis_.Harmonics()[static_cast<std::size_t>(selected_)].InfoText(selected_)
                       : kv::base::LoadResString(3020));
  // Without phases the number row lies directly under the amplitude plot and has to be skipped;
  // with phases that row is in the gap between the plots.
  const int infoTop = (phases_ ? phaseRect_.bottom() : amplitudeRect_.bottom() + ch + 2) + 2;
  p.drawText(QRect(amplitudeRect_.left(), infoTop, width() - amplitudeRect_.left(), ch + 2), Qt::AlignLeft | Qt::AlignTop, info);
  OuterFrame(p, before, rect(), toPicture);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 2, width() - cw, ch), Qt::AlignRight | Qt::AlignTop,
             Q(kv::base::FormatResString(3021, analysis_.Harmonics()[0].AmplitudeText(0))));
}

ApproximationPlot::ApproximationPlot(const HarmonicAnalysis& analysis, QWidget* parent)
    : QWidget(parent), analysis_(analysis) {
  setMinimumSize(200, 120);
  WhiteBackground(*this);
}

void ApproximationPlot::SetCount(int count) {
  count_ = count;
  update();
}

void ApproximationPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && onContextMenu) onContextMenu(event->globalPos());
}

QRect ApproximationPlot::PlotRect() const {
  const QRect r = rect();
  // The three text rows left free at the bottom hold the two legend lines.
  return QRect(QPoint(r.left() + 8 * cw_, r.top() + ch_ + ch_ / 2), QPoint(r.right() - (cw_ + cw_ / 2), r.bottom() - 3 * ch_));
}

void ApproximationPlot::paintEvent(QPaintEvent*) {
  MeasureCell(*this, &cw_, &ch_);
  QPainter p(this);
  Draw(p, false);
}

void ApproximationPlot::Draw(QPainter& p, bool toPicture) {
  (void)toPicture;  // the frame is whole on screen and in a picture
  const QPen before = p.pen();
  const int cw = cw_, ch = ch_;
  p.setFont(font());
  const QRect r = rect();
  const QRect plot = PlotRect();
  const double middle = (plot.top() + plot.bottom()) / 2.0;
  const std::vector<ContourSection>& sections = analysis_.Sections();
  // The sections must be in ascending x order, since the first and last give the range. Without
  // sections the axis runs over one full turn from 0.
  const double x0 = sections.empty() ? 0 : sections.front().x0, x1 = sections.empty() ? 2 * kPi : sections.back().x1;
  const double xScale = x1 > x0 ? plot.width() / (x1 - x0) : 0;
  const double m = analysis_.Harmonics()[0].shownAmplitude / 2;  // the mean value
  double h = 0;
  // The sections are straight lines, so their ends hold the largest distance from the mean. With
  // mean 2 and values from 1 to 5, h is 3 and the edges are labelled 5 and -1. The approximation
  // does not enter h, so the scale stays the same for every count.
  for (const ContourSection& s : sections) h = std::max({h, std::fabs(s.y0 - m), std::fabs(s.y1 - m)});
  // Deviations under the threshold count as none; otherwise rounding noise would be stretched to
  // the full height. The values then lie on the middle line and the edge labels are left out.
  if (h < analysis_.ZeroThreshold()) h = 0;
  const double yScale = h > 0 ? (plot.top() - middle) / h : 0;
  auto at = [&](double x, double y) { return QPointF((x - x0) * xScale + plot.left(), (y - m) * yScale + middle); };

  p.fillRect(r, Qt::white);
  p.setPen(QPen(GridColour(), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot);
  p.drawLine(QPointF(plot.left(), middle), QPointF(plot.right(), middle));
  p.setPen(Qt::black);
  p.drawText(QPoint(plot.left(), plot.top() - 2 - QFontMetrics(font()).descent()), Q(analysis_.quantity.name));
  auto rightLabel = [&](double y, const QString& text) {
    p.drawText(QRectF(0, y - ch / 2.0, plot.left() - 3, ch), Qt::AlignRight | Qt::AlignVCenter, text);
  };
  rightLabel(middle, Label(m));
  if (h > 0) {
    rightLabel(plot.top(), Label(m + h));
    rightLabel(plot.bottom(), Label(m - h));
  }
  p.setPen(QPen(ValuesColour(), 1));
  for (const ContourSection& s : sections) p.drawLine(at(s.x0, s.y0), at(s.x1, s.y1));
  // About one sample every 3 pixels: a width of 300 gives 100 steps and 101 points. The minimum of
  // 1 keeps the division by samples valid.
  const int samples = std::max(1, plot.width() / 3);
  QPainterPath path;
  for (int i = 0; i <= samples; ++i) {
    const double x = x0 + (x1 - x0) * i / samples;
    const QPointF point = at(x, analysis_.ShownApproximation(x, count_));
    if (i == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  p.setPen(QPen(ApproximationColour(), 1));
  p.drawPath(path);
  // The legend under the plot: each line's sample, then its name.
  const int rows[2] = {plot.bottom() + ch / 2 + ch / 2, plot.bottom() + ch / 2 + ch + ch / 2 + 2};
  const QColor colours[2] = {ValuesColour(), ApproximationColour()};
  const unsigned texts[2] = {3022, 3023};
  // With ch = 13 the two rows lie 12 and 27 pixels below the plot, within the 39 pixels PlotRect()
  // leaves.
  for (int k = 0; k < 2; ++k) {
    p.setPen(QPen(colours[k], 1));
    p.drawLine(plot.left(), rows[k], plot.left() + 5 * cw, rows[k]);
    p.setPen(Qt::black);
    p.drawText(QRect(plot.left() + 7 * cw, rows[k] - ch / 2, std::max(1, plot.width() - 7 * cw), ch),
               Qt::AlignLeft | Qt::AlignVCenter, Q(kv::base::LoadResString(texts[k])));
  }
  OuterFrame(p, before, r, true);
}

// The sections are held by reference, not copied, so the caller's vector has to outlive the
// preview.
SymmetryPreview::SymmetryPreview(const std::vector<ContourSection>& read, const HarmonicAnalysis& analysis, QWidget* parent)
    : QWidget(parent), read_(read), analysis_(analysis) {
  setMinimumSize(240, 90);
  WhiteBackground(*this);
}

QRect SymmetryPreview::InnerRect() const {
  int cw = 0, ch = 0;
  MeasureCell(*this, &cw, &ch);
  return rect().adjusted(cw, ch / 2, -cw, -(ch / 2));
}

void SymmetryPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect client = rect();
  const QRect inner = InnerRect();
  // At least 1, because the width is divided by it below.
  const int part = std::max(1, analysis_.part);
  const double middle = (inner.top() + inner.bottom()) / 2.0;
  const double centre = (client.left() + client.right()) / 2.0;
  p.fillRect(client, Qt::white);
  p.setPen(QPen(GridColour(), 1));
  p.drawRect(inner);
  p.drawLine(QPointF(inner.left(), middle), QPointF(inner.right(), middle));
  if (part > 1) p.drawLine(QPointF(centre, client.top()), QPointF(centre, client.bottom()));
  if (read_.empty()) return;
  const double first = read_.front().x0, last = read_.back().x1;
  // The width of one part: an inner width of 400 gives 200 for a half period and 400 for a whole
  // one.
  const double d = static_cast<double>(inner.width()) / part;
  const double xScale = last > first ? d / (last - first) : 0;
  double g = 0;
  // Heights are measured from zero, not from the mean as in the approximation plot, so that a
  // negated half is a reflection about the middle line and fits the same scale.
  for (const ContourSection& s : read_) g = std::max({g, std::fabs(s.y0), std::fabs(s.y1)});
  const double yScale = g > 0 ? (inner.top() - middle) / g : 0;
  auto offset = [&](double x) { return (x - first) * xScale; };  // from the left of the first part
  p.setPen(QPen(ValuesColour(), 1));
  for (const ContourSection& s : read_)
    p.drawLine(QPointF(inner.left() + offset(s.x0), middle + s.y0 * yScale),
               QPointF(inner.left() + offset(s.x1), middle + s.y1 * yScale));
  if (part <= 1) return;
  // The two bits combine: 0 repeats the first half shifted, 1 negates it, 2 mirrors it and 3 does
  // both.
  const bool mirror = (analysis_.symm1 & 2) != 0, negate = (analysis_.symm1 & 1) != 0;
  // Mirroring runs the offset backwards from the far end. With d = 200, a value 50 pixels into the
  // first half lands at centre + 150 mirrored and at centre + 50 shifted.
  auto x = [&](double value) { return mirror ? centre + (d - offset(value)) : centre + offset(value); };
  for (const ContourSection& s : read_) {
    const double y0 = negate ? -s.y0 : s.y0, y1 = negate ? -s.y1 : s.y1;
    p.drawLine(QPointF(x(s.x0), middle + y0 * yScale), QPointF(x(s.x1), middle + y1 * yScale));
  }
}

}  // namespace ondrel::gui
