#include "addins/harmonics/gui/dialogs/harmonics_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <span>

#include "kit/format/number_format.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"

namespace ondrel::gui {

namespace {

using kv::base::LoadResString;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Writes the text to the file (a temporary file renamed over it); false after a message.
bool WriteTextFile(const std::string& text, const std::string& path) {
  const std::string failure = kv::base::WriteFileAtomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (failure.empty()) return true;
  ShowMessage(kv::base::FormatResString(1000, path, failure.substr(0, 255)));
  return false;
}

}  // namespace

namespace {
const QColor kGrey(190, 190, 190), kAmplitudeBrush(255, 255, 220), kPhaseBrush(255, 255, 240),
    kSelectedBrush(220, 220, 0), kValuesPen(0, 170, 0), kApproximationPen(0, 0, 170);

// Width and height of "0" in the widget's font.
QSize CharCell(const QWidget& w) {
  const QFontMetrics m(w.font());
  return {std::max(1, m.horizontalAdvance('0')), std::max(1, m.height())};
}

// A number of the plots' labels: 5 significant digits in at most 7 characters.
QString Label(double value) {
  char buffer[16];
  return QString::fromLatin1(FormatNumber(buffer, value, -7, 5));
}

void WhitePlot(QWidget& w) {
  w.setAutoFillBackground(true);
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, Qt::white);
  w.setPalette(pal);
}
}  // namespace

AmplitudePlot::AmplitudePlot(const HarmonicAnalysis& analysis, QWidget* parent) : QWidget(parent), analysis_(analysis) {
  setMinimumSize(200, 120);
  WhitePlot(*this);
}

void AmplitudePlot::SetShowPhases(bool on) {
  phases_ = on;
  Layout();
  update();
}

void AmplitudePlot::SetFirst(int first) {
  first_ = std::clamp(first, 1, ScrollMaximum());
  Layout();
  update();
}

void AmplitudePlot::resizeEvent(QResizeEvent*) { Layout(); }

void AmplitudePlot::Layout() {
  const QSize cell = CharCell(*this);
  const int cw = cell.width(), ch = cell.height();
  const QRect r = rect();
  const QRect inner(QPoint(r.left() + 8 * cw, r.top() + ch / 2 + 2 * ch),
                    QPoint(r.right() - (cw + cw / 2), r.bottom() - (ch + ch / 2)));
  amplitudeRect_ = inner;
  amplitudeRect_.setBottom(inner.bottom() - ch - 2);
  phaseRect_ = QRect();
  if (phases_) {
    const int bottom = amplitudeRect_.bottom();
    const int l = bottom - amplitudeRect_.top() - ch / 2 - ch;
    amplitudeRect_.setBottom(amplitudeRect_.top() + 2 * l / 3);
    phaseRect_ = QRect(QPoint(inner.left(), bottom - l / 3), QPoint(inner.right(), bottom));
  }
  firstX_ = inner.left() + 6;
  step_ = std::max(1, 5 * cw / 2);
  const double largest = analysis_.LargestAmplitude() > 0 ? analysis_.LargestAmplitude() : 1;
  const double amplitudeScale = (amplitudeRect_.top() - amplitudeRect_.bottom() + 6) / largest;
  const double zero = phases_ ? (phaseRect_.top() + phaseRect_.bottom()) / 2.0 : 0;
  const double phaseScale = phases_ ? (phaseRect_.top() - phaseRect_.bottom()) / 360.0 : 0;
  amplitudeCircles_.assign(kHarmonicCount, QRect());
  phaseCircles_.assign(kHarmonicCount, QRect());
  for (int n = first_; n <= kMaxHarmonic; ++n) {
    const Harmonic& h = analysis_.Harmonics()[static_cast<std::size_t>(n)];
    const int x = (n - first_) * step_ + firstX_;
    const int ya = static_cast<int>(std::lround(h.shownAmplitude * amplitudeScale + amplitudeRect_.bottom()));
    amplitudeCircles_[static_cast<std::size_t>(n)] = QRect(x - 4, ya - 4, 9, 9);
    if (phases_) {
      const int yp = static_cast<int>(std::lround(h.shownPhase * phaseScale + zero));
      phaseCircles_[static_cast<std::size_t>(n)] = QRect(x - 4, yp - 4, 9, 9);
    }
  }
  page_ = std::max(1, amplitudeRect_.width() / step_ - 5);
}

int AmplitudePlot::ScrollMaximum() const { return std::max(1, kHarmonicCount - page_ - 5); }

int AmplitudePlot::HarmonicAt(QPoint at) const {
  int found = -1;
  for (int n = first_; n <= kMaxHarmonic && found < 0; ++n)
    if (amplitudeCircles_[static_cast<std::size_t>(n)].contains(at)) found = n;
  if (phases_)
    for (int n = first_; n <= kMaxHarmonic; ++n)
      if (phaseCircles_[static_cast<std::size_t>(n)].contains(at)) return n;
  return found;
}

void AmplitudePlot::mousePressEvent(QMouseEvent* event) {
  const int n = HarmonicAt(event->pos());
  if (n >= 0) {
    selected_ = n;
    update();
  }
  if (event->button() == Qt::RightButton && onContextMenu) onContextMenu(event->globalPos());
}

void AmplitudePlot::paintEvent(QPaintEvent*) {
  if (amplitudeCircles_.empty()) Layout();
  QPainter p(this);
  const QSize cell = CharCell(*this);
  const int cw = cell.width(), ch = cell.height();
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(kGrey, 1));
  p.drawRect(amplitudeRect_);
  const int zero = (phaseRect_.top() + phaseRect_.bottom()) / 2;
  if (phases_) {
    p.drawRect(phaseRect_);
    p.drawLine(phaseRect_.left(), zero, phaseRect_.right(), zero);
  }
  p.setPen(Qt::black);
  p.drawText(QPoint(amplitudeRect_.left() + cw, amplitudeRect_.top() - 2),
             QString::fromStdString(kv::base::FormatResString(3018, analysis_.quantity.name)));
  if (phases_)
    p.drawText(QPoint(phaseRect_.left() + cw, phaseRect_.top() - 2), QString::fromStdString(kv::base::LoadResString(3019)));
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
  const int lastX = amplitudeRect_.right() - 5;
  p.setPen(QPen(kGrey, 1));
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
  if (selected_ >= first_ && amplitudeCircles_[static_cast<std::size_t>(selected_)].center().x() <= lastX) {
    p.setBrush(kSelectedBrush);
    p.drawEllipse(amplitudeCircles_[static_cast<std::size_t>(selected_)]);
    if (phases_) p.drawEllipse(phaseCircles_[static_cast<std::size_t>(selected_)]);
  }
  p.setPen(Qt::black);
  const int numbers = (phases_ ? amplitudeRect_.bottom() : amplitudeRect_.bottom()) + 2;
  for (int n = first_; n <= kMaxHarmonic; ++n) {
    const int x = amplitudeCircles_[static_cast<std::size_t>(n)].center().x();
    if (x > lastX) break;
    if (n == 1 || n % 5 == 0) p.drawText(QRect(x - 3 * cw, numbers, 6 * cw, ch), Qt::AlignHCenter | Qt::AlignTop, QString::number(n));
  }
  const QString info = QString::fromStdString(
      selected_ >= 0 ? analysis_.Harmonics()[static_cast<std::size_t>(selected_)].InfoText(selected_) : kv::base::LoadResString(3020));
  const int infoTop = (phases_ ? phaseRect_.bottom() : amplitudeRect_.bottom() + ch + 2) + 2;
  p.drawText(QRect(amplitudeRect_.left(), infoTop, width() - amplitudeRect_.left(), ch + 2), Qt::AlignLeft | Qt::AlignTop, info);
  p.drawText(QRect(0, 2, width() - cw, ch), Qt::AlignRight | Qt::AlignTop,
             QString::fromStdString(kv::base::FormatResString(3021, analysis_.Harmonics()[0].AmplitudeText(0))));
}

ApproximationPlot::ApproximationPlot(const HarmonicAnalysis& analysis, QWidget* parent)
    : QWidget(parent), analysis_(analysis) {
  setMinimumSize(200, 120);
  WhitePlot(*this);
}

void ApproximationPlot::SetCount(int count) {
  count_ = count;
  update();
}

void ApproximationPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && onContextMenu) onContextMenu(event->globalPos());
}

void ApproximationPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QSize cell = CharCell(*this);
  const int cw = cell.width(), ch = cell.height();
  const QRect r = rect();
  const QRect plot(QPoint(r.left() + 8 * cw, r.top() + ch + ch / 2), QPoint(r.right() - (cw + cw / 2), r.bottom() - 3 * ch));
  const double middle = (plot.top() + plot.bottom()) / 2.0;
  const std::vector<ContourSection>& sections = analysis_.Sections();
  const double x0 = sections.empty() ? 0 : sections.front().x0, x1 = sections.empty() ? 2 * kPi : sections.back().x1;
  const double xScale = x1 > x0 ? plot.width() / (x1 - x0) : 0;
  const double m = analysis_.Harmonics()[0].shownAmplitude / 2;  // the mean, cleaned as shown
  double h = 0;
  for (const ContourSection& s : sections) h = std::max({h, std::fabs(s.y0 - m), std::fabs(s.y1 - m)});
  if (h < analysis_.ZeroThreshold()) h = 0;
  const double yScale = h > 0 ? (plot.top() - middle) / h : 0;
  auto at = [&](double x, double y) { return QPointF((x - x0) * xScale + plot.left(), (y - m) * yScale + middle); };

  p.fillRect(r, Qt::white);
  p.setPen(QPen(kGrey, 1));
  p.drawRect(plot);
  p.drawLine(QPointF(plot.left(), middle), QPointF(plot.right(), middle));
  p.setPen(Qt::black);
  p.drawText(QPoint(plot.left(), plot.top() - 2), QString::fromStdString(analysis_.quantity.name));
  auto rightLabel = [&](double y, const QString& text) {
    p.drawText(QRectF(0, y - ch / 2.0, plot.left() - 3, ch), Qt::AlignRight | Qt::AlignVCenter, text);
  };
  rightLabel(middle, Label(m));
  if (h > 0) {
    rightLabel(plot.top(), Label(m + h));
    rightLabel(plot.bottom(), Label(m - h));
  }
  p.setPen(QPen(kValuesPen, 1));
  for (const ContourSection& s : sections) p.drawLine(at(s.x0, s.y0), at(s.x1, s.y1));
  const int samples = std::max(1, plot.width() / 3);
  QPainterPath path;
  for (int i = 0; i <= samples; ++i) {
    const double x = x0 + (x1 - x0) * i / samples;
    const QPointF point = at(x, analysis_.Approximation(x, count_));
    if (i == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  p.setPen(QPen(kApproximationPen, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

HarmonicsDialog::HarmonicsDialog(SectionSource& source, HarmonicAnalysis& analysis, SettingsFile& settings,
                                 QWidget* parent)
    : QDialog(parent), source_(source), analysis_(analysis), settings_(settings) {
  setWindowTitle("Harmonics");
  setSizeGripEnabled(true);
  analysis_.Compute(source_.Sections());

  auto* grid = new QGridLayout;
  auto* forLabel = new QLabel("&For:");
  quantityEdit = new QLineEdit;
  quantityEdit->setReadOnly(true);
  forLabel->setBuddy(quantityEdit);
  quantityButton = new QPushButton("...");
  auto* viewLabel = new QLabel("&View:");
  viewList = new QComboBox;
  viewList->addItems({"Amplitudes plot", "Amplitudes and phases plot", "Table", "X-Y plot for approximation"});
  viewLabel->setBuddy(viewList);
  auto* partLabel = new QLabel("&Contour corresponds to:");
  partEdit = new QLineEdit;
  partEdit->setReadOnly(true);
  partLabel->setBuddy(partEdit);
  contourButton = new QPushButton("...");
  quantityButton->setFixedWidth(32);
  quantityEdit->setMinimumWidth(180);
  viewList->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  contourButton->setFixedWidth(32);
  grid->addWidget(forLabel, 0, 0);
  grid->addWidget(quantityEdit, 0, 1);
  grid->addWidget(quantityButton, 0, 2);
  grid->addWidget(viewLabel, 0, 3);
  grid->addWidget(viewList, 0, 4);
  grid->addWidget(partLabel, 1, 0);
  grid->addWidget(partEdit, 1, 1, 1, 3);
  grid->addWidget(contourButton, 1, 4, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);

  table = new QTableWidget(kHarmonicCount, 3);
  table->setHorizontalHeaderLabels({Q(LoadResString(3003)), Q(LoadResString(3004)), Q(LoadResString(206))});
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setColumnWidth(0, 45);
  table->setColumnWidth(1, 90);
  table->setColumnWidth(2, 80);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction("Copy &All Harmonics", this, [this] { CopyAll(); });
    menu.addAction("Copy &Selected Harmonics", this, [this] { CopySelected(); });
    menu.addSeparator();
    menu.addAction("Save &Harmonics as...", this, [this] { SaveHarmonics(); });
    menu.exec(table->viewport()->mapToGlobal(at));
  });

  plot = new AmplitudePlot(analysis_);
  scroll = new QScrollBar(Qt::Horizontal);
  connect(scroll, &QScrollBar::valueChanged, this, [this](int v) { plot->SetFirst(v); });
  plot->onContextMenu = [this](QPoint at) {
    QMenu menu(this);
    menu.addAction("Copy &All Harmonics", this, [this] { CopyAll(); });
    menu.addAction("Copy &Selected Harmonic", this, [this] {
      if (plot->Selected() < 0) {
        ShowMessage(LoadResString(1001));
        return;
      }
      const int n = plot->Selected();
      QApplication::clipboard()->setText(Q(analysis_.Harmonics()[static_cast<std::size_t>(n)].LineText(n)));
    });
    menu.addAction("Copy &Picture", this, [this] { CopyPicture(plot); });
    menu.addSeparator();
    menu.addAction("Save &Harmonics as...", this, [this] { SaveHarmonics(); });
    menu.addAction("Save P&icture as...", this, [this] { SavePicture(plot); });
    menu.exec(at);
  };

  approximationLabel = new QLabel("&Approximation by the first");
  countEdit = new QLineEdit;
  countEdit->setMaximumWidth(70);
  approximationLabel->setBuddy(countEdit);
  countUp = new QToolButton;
  countUp->setArrowType(Qt::UpArrow);
  countDown = new QToolButton;
  countDown->setArrowType(Qt::DownArrow);
  auto* harmonicsLabel = new QLabel("harmonics:");
  xyPlot = new ApproximationPlot(analysis_);
  xyPlot->onContextMenu = [this](QPoint at) {
    QMenu menu(this);
    menu.addAction("Copy &All Harmonics", this, [this] { CopyAll(); });
    menu.addAction("Copy &Picture", this, [this] { CopyPicture(xyPlot); });
    menu.addSeparator();
    menu.addAction("Save &Harmonics as...", this, [this] { SaveHarmonics(); });
    menu.addAction("Save P&icture as...", this, [this] { SavePicture(xyPlot); });
    menu.exec(at);
  };
  connect(countEdit, &QLineEdit::editingFinished, this, [this] { CountEdited(); });
  connect(countUp, &QToolButton::clicked, this, [this] { StepCount(1); });
  connect(countDown, &QToolButton::clicked, this, [this] { StepCount(-1); });
  auto* xyRow = new QHBoxLayout;
  xyRow->addWidget(approximationLabel);
  xyRow->addWidget(countEdit);
  xyRow->addWidget(countUp);
  xyRow->addWidget(countDown);
  xyRow->addWidget(harmonicsLabel);
  xyRow->addStretch(1);
  auto* xyHolder = new QWidget;
  xyHolder->setObjectName("xyControls");
  xyHolder->setLayout(xyRow);
  xyRow->setContentsMargins(0, 0, 0, 0);

  closeButton = new QPushButton("&Close");
  auto* helpButton = new QPushButton("&Help");
  helpButton->setEnabled(false);  // the add-in ships no help file on this platform
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(closeButton);
  buttons->addWidget(helpButton);
  connect(closeButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addWidget(table, 1);
  column->addWidget(plot, 1);
  column->addWidget(scroll);
  column->addWidget(xyHolder);
  column->addWidget(xyPlot, 1);
  column->addLayout(buttons);

  quantityEdit->setText(Q(analysis_.quantity.name));
  partEdit->setText(Q(ContourPartText(analysis_.part, analysis_.symm1)));
  count_ = std::clamp(analysis_.numHarmonics, 0, kMaxHarmonic);
  analysis_.numHarmonics = count_;
  countEdit->setText(QString::number(count_));
  xyPlot->SetCount(count_);
  // Return applies a typed count; it neither opens a dialog nor closes this one.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  connect(quantityButton, &QPushButton::clicked, this, [this] { ChooseQuantity(); });
  connect(contourButton, &QPushButton::clicked, this, [this] { ChooseContour(); });
  RefreshResults();
  const int saved = settings_.ReadInt("ControlValues", "View", 0);
  view_ = saved >= 0 && saved <= 3 ? saved : 0;
  viewList->setCurrentIndex(view_);
  connect(viewList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int v) { SetView(v); });
  ApplyView();
  resize(560, 460);
}

void HarmonicsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (placed_) return;
  placed_ = true;
  const int cx = settings_.ReadInt("MainWindow", "WindowCX", 0), cy = settings_.ReadInt("MainWindow", "WindowCY", 0);
  if (cx != 0 && cy != 0) resize(cx, cy);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  const auto [x, y] = PlaceOnScreen(settings_.ReadInt("MainWindow", "WindowX", 100), settings_.ReadInt("MainWindow", "WindowY", 80),
                                    width(), height(), screen.width(), screen.height());
  move(x, y);
}

void HarmonicsDialog::SetView(int view) {
  view_ = std::clamp(view, 0, 3);
  if (viewList->currentIndex() != view_) viewList->setCurrentIndex(view_);
  ApplyView();
}

void HarmonicsDialog::ApplyView() {
  const bool bars = view_ == 0 || view_ == 1;
  table->setVisible(view_ == 2);
  plot->setVisible(bars);
  scroll->setVisible(bars);
  findChild<QWidget*>("xyControls")->setVisible(view_ == 3);
  xyPlot->setVisible(view_ == 3);
  plot->SetShowPhases(view_ == 1);
  scroll->setRange(1, plot->ScrollMaximum());
  scroll->setPageStep(plot->Page());
}

void HarmonicsDialog::RefreshResults() {
  const std::vector<Harmonic>& h = analysis_.Harmonics();
  for (int n = 0; n < kHarmonicCount; ++n) {
    const Harmonic& row = h[static_cast<std::size_t>(n)];
    const QString cells[3] = {QString::number(n), Q(row.AmplitudeText(n)), Q(row.PhaseText())};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(n, c, item);
    }
  }
  plot->Layout();
  plot->update();
  xyPlot->update();
}

void HarmonicsDialog::OnPeriodChanged() {
  partEdit->setText(Q(ContourPartText(analysis_.part, analysis_.symm1)));
  if (analysis_.Compute(source_.Sections())) RefreshResults();
}

bool HarmonicsDialog::OnQuantityChanged() {
  quantityEdit->setText(Q(analysis_.quantity.name));
  if (!source_.ReadSections(analysis_.quantity.valueId)) return false;
  analysis_.Compute(source_.Sections());
  RefreshResults();
  return true;
}

std::string HarmonicsDialog::SelectedText() {
  std::vector<int> rows;
  for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  if (rows.empty()) {
    ShowMessage(LoadResString(1001));
    return {};
  }
  std::string text;
  for (int r : rows) text += analysis_.Harmonics()[static_cast<std::size_t>(r)].LineText(r);
  return text;
}

void HarmonicsDialog::SaveHarmonics() {
  const std::string name = StripExtension(source_.DocumentName());
  const QString path = QFileDialog::getSaveFileName(this, QString(), Q(name.empty() ? "harmonics.txt" : name + ".txt"),
                                                    "Text Files (*.txt)");
  if (!path.isEmpty()) WriteTextFile(analysis_.TableText(), path.toStdString());
}

void HarmonicsDialog::CopyPicture(QWidget* plotWidget) { QApplication::clipboard()->setImage(plotWidget->grab().toImage()); }

void HarmonicsDialog::SavePicture(QWidget* plotWidget) {
  const QString path = QFileDialog::getSaveFileName(this, QString(), "harmonics.png", "PNG Pictures (*.png)");
  if (path.isEmpty()) return;
  const QImage picture = plotWidget->grab().toImage();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  const std::string failure = kv::base::WriteFileAtomically(
      path.toStdString(), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                        static_cast<std::size_t>(bytes.size())));
  if (!failure.empty()) ShowMessage(kv::base::FormatResString(1000, path.toStdString(), failure.substr(0, 255)));
}

void HarmonicsDialog::CopyAll() { QApplication::clipboard()->setText(Q(analysis_.TableText())); }

void HarmonicsDialog::CopySelected() {
  const std::string text = SelectedText();
  if (!text.empty()) QApplication::clipboard()->setText(Q(text));
}

bool HarmonicsDialog::ReadCount(int* count) {
  const std::string text = countEdit->text().trimmed().toStdString();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    ShowMessage(LoadResString(1014));
    return false;
  }
  if (text.size() > 4 || std::stoi(text) > kMaxHarmonic) {
    ShowMessage(kv::base::FormatResString(1002, kMaxHarmonic));
    countEdit->setText(QString::number(kMaxHarmonic));
    *count = kMaxHarmonic;
    return true;
  }
  *count = std::stoi(text);
  return true;
}

void HarmonicsDialog::CountEdited() {
  int count = 0;
  if (!ReadCount(&count)) return;
  count_ = count;
  analysis_.numHarmonics = count;
  xyPlot->SetCount(count);
}

void HarmonicsDialog::StepCount(int step) {
  int count = 0;
  if (!ReadCount(&count)) return;
  if ((step > 0 && count < kMaxHarmonic) || (step < 0 && count > 0)) count += step;
  count_ = count;
  analysis_.numHarmonics = count;
  countEdit->setText(QString::number(count));
  xyPlot->SetCount(count);
}

void HarmonicsDialog::ChooseQuantity() {
  const QuantityChoice before = analysis_.quantity;
  ValuesDialog dialog(*this, this);
  if (dialog.exec() != QDialog::Accepted) {
    analysis_.quantity = before;
    OnQuantityChanged();
  }
}

void HarmonicsDialog::ChooseContour() {
  const int part = analysis_.part, symm1 = analysis_.symm1;
  ContourDialog dialog(*this, source_.Sections(), this);
  if (dialog.exec() != QDialog::Accepted) {
    analysis_.part = part;
    analysis_.symm1 = symm1;
    OnPeriodChanged();
  }
}

void HarmonicsDialog::done(int result) {
  settings_.WriteInt("MainWindow", "WindowX", x());
  settings_.WriteInt("MainWindow", "WindowY", y());
  settings_.WriteInt("MainWindow", "WindowCX", width());
  settings_.WriteInt("MainWindow", "WindowCY", height());
  settings_.WriteInt("ControlValues", "View", view_);
  analysis_.SaveSettings(settings_);
  QDialog::done(result);
}

namespace {

// The preview of the contour dialog: the sections read, extended to the period.
class PeriodPreview : public QWidget {
public:
  PeriodPreview(const std::vector<ContourSection>& read, const HarmonicAnalysis& analysis, QWidget* parent)
      : QWidget(parent), read_(read), analysis_(analysis) {
    setMinimumSize(240, 90);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    const std::vector<ContourSection> period = BuildPeriod(read_, analysis_.part, analysis_.symm1);
    double lo = 0, hi = 0;
    for (const ContourSection& s : period) lo = std::min({lo, s.y0, s.y1}), hi = std::max({hi, s.y0, s.y1});
    if (hi - lo <= 0) hi = lo + 1;
    auto at = [&](double x, double v) {
      return QPointF(area.left() + area.width() * x / (2 * kPi), area.bottom() - (v - lo) / (hi - lo) * area.height());
    };
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawLine(at(0, 0), at(2 * kPi, 0));
    for (std::size_t i = 0; i < period.size(); ++i) {
      p.setPen(QPen(i < read_.size() ? QColor(0, 0, 192) : QColor(0, 160, 0), 2));
      p.drawLine(at(period[i].x0, period[i].y0), at(period[i].x1, period[i].y1));
    }
  }

private:
  const std::vector<ContourSection>& read_;
  const HarmonicAnalysis& analysis_;
};

}  // namespace

ContourDialog::ContourDialog(HarmonicsDialog& owner, const std::vector<ContourSection>& read, QWidget* parent)
    : QDialog(parent), owner_(owner) {
  setWindowTitle("Contour");
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      "In this dialog, you can specify that the current contour corresponds to the part of the function period, not "
      "to the whole period.");
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* partLabel = new QLabel("&Contour corresponds to the:");
  partList = new QComboBox;
  partList->addItems({"Whole period of the function", "Half period of the function"});
  partLabel->setBuddy(partList);
  layout->addWidget(partLabel);
  layout->addWidget(partList);
  symmetryLabel = new QLabel("Please specify how does the second half period &depend on the first one:");
  symmetryLabel->setWordWrap(true);
  symmetryList = new QComboBox;
  symmetryLabel->setBuddy(symmetryList);
  layout->addWidget(symmetryLabel);
  layout->addWidget(symmetryList);
  layout->addWidget(new QLabel("Preview:"));
  preview = new PeriodPreview(read, owner_.Analysis(), this);
  layout->addWidget(preview, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  lastSymmetry_ = owner_.Analysis().symm1;
  partList->setCurrentIndex(std::clamp(owner_.Analysis().part - 1, 0, 1));
  PartChanged(partList->currentIndex());
  connect(partList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { PartChanged(i); });
  connect(symmetryList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { SymmetryChanged(i); });
}

void ContourDialog::PartChanged(int index) {
  HarmonicAnalysis& a = owner_.Analysis();
  a.part = index + 1;
  const QSignalBlocker block(symmetryList);
  symmetryList->clear();
  const bool half = a.part != 1;
  symmetryList->setEnabled(half);
  symmetryLabel->setEnabled(half);
  if (half) {
    for (unsigned id : {3000u, 3001u, 3002u}) symmetryList->addItem(Q(LoadResString(id)));
    const int symm1 = a.symm1 >= 1 && a.symm1 <= 3 ? a.symm1 : lastSymmetry_;
    a.symm1 = symm1 >= 1 && symm1 <= 3 ? symm1 : 1;
    symmetryList->setCurrentIndex(a.symm1 - 1);
  }
  preview->update();
  owner_.OnPeriodChanged();
}

void ContourDialog::SymmetryChanged(int index) {
  if (index < 0) return;
  owner_.Analysis().symm1 = index + 1;
  lastSymmetry_ = index + 1;
  preview->update();
  owner_.OnPeriodChanged();
}

ValuesDialog::ValuesDialog(HarmonicsDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
  setWindowTitle("Values");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Show &harmonics for:");
  tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  label->setBuddy(tree);
  layout->addWidget(label);
  layout->addWidget(tree, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &ValuesDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  std::function<void(QTreeWidgetItem*, const QuantityTreeItem&)> add = [&](QTreeWidgetItem* parentItem,
                                                                          const QuantityTreeItem& q) {
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
    item->setText(0, Q(q.text));
    item->setData(0, Qt::UserRole, q.data);
    for (const QuantityTreeItem& c : q.children) add(item, c);
    if (q.data == owner_.Analysis().quantity.valueId) tree->setCurrentItem(item);
  };
  for (const QuantityTreeItem& q : QuantityTree(CurrentProblemKind())) add(nullptr, q);
  if (QTreeWidgetItem* current = tree->currentItem()) tree->scrollToItem(current);
  connect(tree, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

void ValuesDialog::SelectionChanged() {
  QTreeWidgetItem* item = tree->currentItem();
  const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
  if (data == 0) return;
  if (owner_.Analysis().quantity.Set(data)) owner_.OnQuantityChanged();
}

void ValuesDialog::accept() {
  QTreeWidgetItem* item = tree->currentItem();
  const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
  if (data == 0) {
    ShowMessage(LoadResString(133));
    return;
  }
  owner_.Analysis().quantity.Set(data);
  QDialog::accept();
}

}  // namespace ondrel::gui
