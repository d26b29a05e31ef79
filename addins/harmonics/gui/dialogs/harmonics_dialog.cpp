#include "addins/harmonics/gui/dialogs/harmonics_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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

#include "platform/base/io/atomic_file.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"

namespace ondrel::gui {

namespace {

using kv::base::LoadResString;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The plot area of a widget: margins for the axis texts.
QRectF PlotArea(const QRect& r) { return QRectF(r).adjusted(60, 10, -14, -22); }

void DrawFrame(QPainter& p, const QRectF& area) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(area);
}

// Writes the text to the file (a temporary file renamed over it); false after a message.
bool WriteTextFile(const std::string& text, const std::string& path) {
  const std::string failure = kv::base::WriteFileAtomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (failure.empty()) return true;
  ShowMessage(kv::base::FormatResString(1000, path, failure.substr(0, 255)));
  return false;
}

}  // namespace

AmplitudePlot::AmplitudePlot(const HarmonicAnalysis& analysis, QWidget* parent) : QWidget(parent), analysis_(analysis) {
  setMinimumSize(200, 120);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

void AmplitudePlot::SetShowPhases(bool on) {
  phases_ = on;
  update();
}

void AmplitudePlot::SetFirst(int first) {
  first_ = std::clamp(first, 1, kMaxHarmonic);
  update();
}

int AmplitudePlot::Visible() const { return std::max(1, static_cast<int>(PlotArea(rect()).width() / 12)); }

void AmplitudePlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect whole = rect();
  const int plots = phases_ ? 2 : 1;
  const int bands = Visible();
  const double largest = analysis_.LargestAmplitude() > 0 ? analysis_.LargestAmplitude() : 1;
  for (int k = 0; k < plots; ++k) {
    const QRect part(whole.left(), whole.top() + k * whole.height() / plots, whole.width(), whole.height() / plots);
    const QRectF area = PlotArea(part);
    DrawFrame(p, area);
    const double step = area.width() / bands;
    for (int i = 0; i < bands && first_ + i <= kMaxHarmonic; ++i) {
      const Harmonic& h = analysis_.Harmonics()[static_cast<std::size_t>(first_ + i)];
      double top, bottom;
      if (k == 0) {
        top = area.bottom() - area.height() * h.shownAmplitude / largest;
        bottom = area.bottom();
      } else {
        const double middle = area.center().y();
        top = std::min(middle, middle - area.height() / 2 * h.shownPhase / 180);
        bottom = std::max(middle, middle - area.height() / 2 * h.shownPhase / 180);
      }
      const QRectF bar(area.left() + i * step + step * 0.2, top, step * 0.6, bottom - top);
      p.fillRect(bar, k == 0 ? QColor(0, 0, 192) : QColor(192, 0, 0));
      if ((first_ + i) % 5 == 0)
        p.drawText(QRectF(area.left() + i * step - 20, area.bottom() + 2, step + 40, 16), Qt::AlignHCenter,
                   QString::number(first_ + i));
    }
    p.drawText(QRectF(part.left(), area.top() - 2, 56, 14), Qt::AlignRight, k == 0 ? Q(NumberText(largest)) : "180");
  }
}

ApproximationPlot::ApproximationPlot(const HarmonicAnalysis& analysis, QWidget* parent)
    : QWidget(parent), analysis_(analysis) {
  setMinimumSize(200, 120);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

void ApproximationPlot::SetCount(int count) {
  count_ = count;
  update();
}

void ApproximationPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF area = PlotArea(rect());
  DrawFrame(p, area);
  const int samples = std::max(2, static_cast<int>(area.width()));
  std::vector<double> f(static_cast<std::size_t>(samples) + 1), g(f.size());
  double lo = 0, hi = 0;
  for (int i = 0; i <= samples; ++i) {
    const double x = 2 * kPi * i / samples;
    f[static_cast<std::size_t>(i)] = analysis_.FunctionAt(x);
    g[static_cast<std::size_t>(i)] = analysis_.Approximation(x, count_);
    lo = std::min({lo, f[static_cast<std::size_t>(i)], g[static_cast<std::size_t>(i)]});
    hi = std::max({hi, f[static_cast<std::size_t>(i)], g[static_cast<std::size_t>(i)]});
  }
  if (hi - lo <= 0) hi = lo + 1;
  auto y = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
  p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
  p.drawLine(QPointF(area.left(), y(0)), QPointF(area.right(), y(0)));
  for (int curve = 0; curve < 2; ++curve) {
    const std::vector<double>& v = curve == 0 ? f : g;
    QPainterPath path;
    for (int i = 0; i <= samples; ++i) {
      const QPointF at(area.left() + area.width() * i / samples, y(v[static_cast<std::size_t>(i)]));
      if (i == 0) path.moveTo(at);
      else path.lineTo(at);
    }
    p.setPen(QPen(curve == 0 ? QColor(0, 0, 192) : QColor(192, 0, 0), 2));
    p.drawPath(path);
  }
  p.setPen(Qt::black);
  p.drawText(QRectF(0, area.top() - 2, 56, 14), Qt::AlignRight, Q(NumberText(hi)));
  p.drawText(QRectF(0, area.bottom() - 12, 56, 14), Qt::AlignRight, Q(NumberText(lo)));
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
    menu.addAction("Save &Harmonics as...", this, [this] {
      const std::string name = StripExtension(source_.DocumentName());
      const QString path = QFileDialog::getSaveFileName(this, QString(), Q(name.empty() ? "harmonics.txt" : name + ".txt"),
                                                        "Text Files (*.txt)");
      if (!path.isEmpty()) WriteTextFile(analysis_.TableText(), path.toStdString());
    });
    menu.exec(table->viewport()->mapToGlobal(at));
  });

  plot = new AmplitudePlot(analysis_);
  scroll = new QScrollBar(Qt::Horizontal);
  connect(scroll, &QScrollBar::valueChanged, this, [this](int v) { plot->SetFirst(v); });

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
  scroll->setRange(1, std::max(1, kMaxHarmonic - plot->Visible() + 1));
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
