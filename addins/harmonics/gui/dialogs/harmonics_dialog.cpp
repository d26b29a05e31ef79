/*
 * Runs the harmonics window and its two sub-dialogs, one for the part of the period the contour
 * covers and one for the quantity. All three work on the same HarmonicAnalysis object, which the
 * main dialog holds by reference. A new quantity makes the source read its sections again before
 * Compute, while a new period setting computes again from the sections at hand; both then go
 * through RefreshResults to the table and plots. The sub-dialogs apply each choice at once, and
 * the main dialog puts the old values back if they are cancelled. Window place, view and analysis
 * settings are saved in done().
 */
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
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>
#include <span>

#include <QFrame>
#include <QKeyEvent>
#include <QSvgGenerator>

#include "addins/module/gui/help_window.h"
#include "addins/module/help_file_search.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/gui/picture_export.h"
#include "platform/gui/resource_images.h"

namespace ondrel::gui {

namespace {

using kv::base::LoadResString;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Writes the text to the file (a temporary file renamed over it); false after a message.
bool WriteTextFile(const std::string& text, const std::string& path) {
  const std::string failure = kv::base::WriteFileAtomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (failure.empty()) return true;
  // The reason is cut to 255 characters before it goes into the message.
  ShowMessage(kv::base::FormatResString(1000, path, failure.substr(0, 255)));
  return false;
}

// The filter of the platform's file dialog from a string-table filter ("Name (*.ext)|*.ext||").
QString DialogFilter(const std::string& table) {
  QStringList names;
  const QStringList parts = QString::fromStdString(table).split('|');
  // Names and patterns alternate, so the step is 2: "Text (*.txt)|*.txt||" splits into four parts,
  // of which the first is kept and the empty third is skipped. Qt takes the pattern from the
  // brackets in the name.
  for (int k = 0; k + 1 < parts.size(); k += 2)
    if (!parts[k].isEmpty()) names << parts[k];
  return names.join(QStringLiteral(";;"));
}

QString AskSavePath(QWidget* parent, const QString& name, const QString& filter, const QString& suffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(DialogFilter(filter.toStdString()));
  dialog.setDefaultSuffix(suffix);
  dialog.selectFile(name);
  // An empty path means the user cancelled; both save commands test for it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

// The Help button and F1 of the add-in's dialogs (0: the help's index).
void OpenHelp(QWidget* owner, const std::filesystem::path& helpFile, std::uint32_t context) {
  kv::addin_module::ShowHelp(owner, helpFile, context);
}

constexpr std::uint32_t kContourHelpContext = 5001, kValuesHelpContext = 5002;
constexpr unsigned kPictureFilter = 31470, kQuantityImages = 205, kHarmonicsIcon = 207;

}  // namespace

// Source, analysis and settings are kept as references and must outlive the dialog. The
// constructor calls Compute on the source's current sections and does not call ReadSections.
HarmonicsDialog::HarmonicsDialog(SectionSource& source, HarmonicAnalysis& analysis, SettingsFile& settings,
                                 QWidget* parent)
    : QDialog(parent), source_(source), analysis_(analysis), settings_(settings) {
  setWindowTitle("Harmonics");
  setSizeGripEnabled(true);
  helpFile = kv::addin_module::HelpFilePath();
  setWindowIcon(kv::gui::LoadIcon(kHarmonicsIcon));
  // Both save commands ask for their path through this member, so assigning another function
  // replaces the file dialog.
  chooseSavePath = [this](const QString& name, const QString& filter, const QString& suffix) {
    return AskSavePath(this, name, filter, suffix);
  };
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
  quantityEdit->setMinimumWidth(40);
  viewList->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  contourButton->setFixedWidth(32);
  // Two rows: what grows with the width is the two edits; everything right of them moves.
  auto* quantityRow = new QHBoxLayout;
  quantityRow->addWidget(forLabel);
  quantityRow->addWidget(quantityEdit, 1);
  quantityRow->addWidget(quantityButton);
  quantityRow->addSpacing(8);
  quantityRow->addWidget(viewLabel);
  quantityRow->addWidget(viewList);
  auto* partRow = new QHBoxLayout;
  partRow->addWidget(partLabel);
  partRow->addWidget(partEdit, 1);
  partRow->addWidget(contourButton);
  grid->addLayout(quantityRow, 0, 0);
  grid->addLayout(partRow, 1, 0);

  // Row n holds harmonic n; SelectedText relies on this when it turns row numbers into harmonics.
  table = new QTableWidget(kHarmonicCount, 3);
  table->setHorizontalHeaderLabels({Q(LoadResString(3003)), Q(LoadResString(3004)), Q(LoadResString(206))});
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // 45, 80 and 80 pixels, or what a larger font needs for the column's title.
  const int widths[3] = {45, 80, 80};
  // A section size hint depends on the header text and font, so the labels have to be set before
  // this loop.
  for (int c = 0; c < 3; ++c)
    table->setColumnWidth(c, std::max(widths[c], table->horizontalHeader()->sectionSizeHint(c)));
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
  // The scroll bar follows the plot's page: a new size lays the plot out again.
  plot->onLaidOut = [this] {
    scroll->setRange(1, plot->ScrollMaximum());
    scroll->setPageStep(plot->Page());
  };
  plot->onContextMenu = [this](QPoint at) {
    QMenu menu(this);
    menu.addAction("Copy &All Harmonics", this, [this] { CopyAll(); });
    menu.addAction("Copy &Selected Harmonic", this, [this] { CopySelectedHarmonic(); });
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
  // Every change of the typed count that is a number applies at once (one above 1000 becomes
  // 1000, with the message); a text that is no number is refused when editing ends, so a count
  // being retyped is not interrupted.
  connect(countEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    // New typing lifts the refusal, so the next end of editing checks the text and may show the
    // message again.
    countRefused_ = false;
    if (!text.isEmpty() && text.toStdString().find_first_not_of("0123456789") == std::string::npos) CountEdited();
  });
  connect(countEdit, &QLineEdit::editingFinished, this, [this] { CountEdited(true); });
  connect(countUp, &QToolButton::clicked, this, [this] { StepCount(1); });
  connect(countDown, &QToolButton::clicked, this, [this] { StepCount(-1); });
  xyLine = new QFrame;
  xyLine->setFrameShape(QFrame::HLine);
  xyLine->setFrameShadow(QFrame::Sunken);
  auto* xyRow = new QHBoxLayout;
  xyRow->addWidget(approximationLabel);
  xyRow->addWidget(countEdit);
  xyRow->addWidget(countUp);
  xyRow->addWidget(countDown);
  xyRow->addWidget(harmonicsLabel);
  xyRow->addStretch(1);
  auto* xyHolder = new QWidget;
  // ApplyView finds this holder by its object name; a change here must be made there too.
  xyHolder->setObjectName("xyControls");
  auto* xyColumn = new QVBoxLayout(xyHolder);
  xyColumn->setContentsMargins(0, 0, 0, 0);
  xyColumn->addWidget(xyLine);
  xyColumn->addLayout(xyRow);
  xyRow->setContentsMargins(0, 0, 0, 0);

  optionsButton = new QPushButton("&Options");
  optionsButton->hide();
  closeButton = new QPushButton("&Close");
  helpButton = new QPushButton("&Help");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(optionsButton);
  buttons->addWidget(closeButton);
  buttons->addWidget(helpButton);
  // Goes through done() rather than hiding the window, so the settings are saved.
  connect(closeButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(helpButton, &QPushButton::clicked, this, [this] { ShowHelp(); });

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
  // The clamped value goes back into the analysis, so the edit, the plot and the analysis start
  // with the same count even if the stored one was out of range.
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
  // A stored view outside 0..3 falls back to the amplitudes plot. The index is set before the
  // signal is connected, so SetView does not run here and ApplyView is called once, below.
  view_ = saved >= 0 && saved <= 3 ? saved : 0;
  viewList->setCurrentIndex(view_);
  connect(viewList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int v) { SetView(v); });
  ApplyView();
  // The first size (the template's, or what the font needs): the dialog never gets smaller
  // than 7/10 of it (nor than its controls need); the layout then moves and stretches the
  // controls by what the size changes.
  const QSize first = sizeHint().expandedTo(QSize(560, 460));
  resize(first);
  setMinimumSize((first * 7 / 10).expandedTo(layout()->minimumSize()));
}

void HarmonicsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

void HarmonicsDialog::ShowHelp() { OpenHelp(this, helpFile, 0); }

void HarmonicsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows keep the place and size the user gave the window; the saved ones count for the
  // first show.
  if (placed_) return;
  placed_ = true;
  const int cx = settings_.ReadInt("MainWindow", "WindowCX", 0), cy = settings_.ReadInt("MainWindow", "WindowCY", 0);
  // Zero stands for "nothing saved" and keeps the constructor's size. The resize comes before
  // PlaceOnScreen, which works with the final width and height.
  if (cx != 0 && cy != 0) resize(cx, cy);
  // Without a primary screen a size of 1024 x 768 is assumed, so the placing still has numbers to
  // work with.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  const auto [x, y] = PlaceOnScreen(settings_.ReadInt("MainWindow", "WindowX", 100), settings_.ReadInt("MainWindow", "WindowY", 80),
                                    width(), height(), screen.width(), screen.height());
  move(x, y);
}

void HarmonicsDialog::SetView(int view) {
  view_ = std::clamp(view, 0, 3);
  // Setting the index emits the signal that calls SetView again; the second call finds the index
  // equal and goes no deeper.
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
  // Range and page are read after the phases are switched, so the scroll bar takes what the plot
  // reports for the new view.
  scroll->setRange(1, plot->ScrollMaximum());
  scroll->setPageStep(plot->Page());
}

// Rebuilds the rows from the analysis and redraws both plots; callers run Compute first.
// Harmonics() must hold at least kHarmonicCount entries, since the loop indexes it without a
// check.
void HarmonicsDialog::RefreshResults() {
  const std::vector<Harmonic>& h = analysis_.Harmonics();
  // The amplitude column widens to its longest text ("0.00012345", "-1.2345e-4"), which the
  // view would otherwise cut to "0.0...".
  const QFontMetrics metrics(table->font());
  int widest = 0;
  for (int n = 0; n < kHarmonicCount; ++n) {
    const Harmonic& row = h[static_cast<std::size_t>(n)];
    const QString cells[3] = {QString::number(n), Q(row.AmplitudeText(n)), Q(row.PhaseText())};
    widest = std::max(widest, metrics.horizontalAdvance(cells[1]));
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item and deletes the one it replaces, so repeated
      // refreshes do not pile up items.
      table->setItem(n, c, item);
    }
  }
  // Room around the cell text: with a style margin of 3 this is 2 * (3 + 1) + 2 = 10 pixels, so a
  // 90 pixel text asks for a column of 100.
  const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 2;
  // The column grows when needed and is not narrowed again, so a width the user has dragged wider
  // stays.
  if (table->columnWidth(1) < widest + margins) table->setColumnWidth(1, widest + margins);
  plot->Layout();
  plot->update();
  xyPlot->update();
}

// Works from the sections already read, because the period setting changes how they are used and
// not which values are needed. When Compute returns false the table and plots are not refreshed.
void HarmonicsDialog::OnPeriodChanged() {
  partEdit->setText(Q(ContourPartText(analysis_.part, analysis_.symm1)));
  if (analysis_.Compute(source_.Sections())) RefreshResults();
}

// Each quantity has its own values along the contour, so the sections are read again for the new
// value id before Compute. A failed read returns false, and neither Compute nor RefreshResults
// runs.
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
  // Qt gives the selected rows in no promised order; sorting puts the lines in order of harmonic
  // number.
  std::sort(rows.begin(), rows.end());
  if (rows.empty()) {
    ShowMessage(LoadResString(1001));
    // The empty text tells CopySelected that the message has been shown and the clipboard is to be
    // left alone.
    return {};
  }
  std::string text;
  for (int r : rows) text += analysis_.Harmonics()[static_cast<std::size_t>(r)].LineText(r);
  return text;
}

void HarmonicsDialog::SaveHarmonics() {
  // Takes the whole table whatever is selected, and suggests the document's name without its
  // extension: "motor.pbm" gives "motor".
  const QString path = chooseSavePath(Q(StripExtension(source_.DocumentName())), Q(LoadResString(2000)), "txt");
  if (!path.isEmpty()) WriteTextFile(analysis_.TableText(), path.toStdString());
}

void HarmonicsDialog::CopySelectedHarmonic() {
  const int n = plot->Selected();
  // A negative number means no harmonic is selected in the plot.
  if (n < 0) {
    ShowMessage(LoadResString(1009));
    return;
  }
  QApplication::clipboard()->setText(Q(analysis_.Harmonics()[static_cast<std::size_t>(n)].LineText(n)));
}

// Draws the plot as SVG into memory, for both the clipboard and the file. The view box equals the
// widget's size, so one unit of the drawing is one pixel of the widget. The result is empty if
// painting cannot start.
QByteArray HarmonicsDialog::PictureOf(QWidget* plotWidget) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(plotWidget->size());
  svg.setViewBox(QRect(QPoint(0, 0), plotWidget->size()));
  svg.setTitle(windowTitle());
  svg.setDescription(Q(StripExtension(source_.DocumentName())));
  QPainter painter;
  if (!painter.begin(&svg)) return {};
  // The two plot classes are told apart at run time, because the menus pass them as plain QWidget;
  // a new kind of plot needs a branch here and in CopyPicture.
  if (auto* amplitudes = dynamic_cast<AmplitudePlot*>(plotWidget)) amplitudes->Draw(painter, true);
  else if (auto* xy = dynamic_cast<ApproximationPlot*>(plotWidget)) xy->Draw(painter, true);
  // The generator writes its document when painting ends, so bytes is not complete before this
  // line.
  painter.end();
  return bytes;
}

void HarmonicsDialog::CopyPicture(QWidget* plotWidget) {
  const QByteArray svg = PictureOf(plotWidget);
  if (svg.isEmpty()) return;
  auto* data = new kv::gui::PictureMimeData;
  // The SVG is captured by value and shows the plot as it was at the moment of copying.
  data->Offer(QStringLiteral("image/svg+xml"), [svg] { return svg; });
  const QSize size = plotWidget->size();
  // The PNG function draws from the live widget when it is called, which may be after the plot has
  // gone. QPointer then turns null and the picture is a white page of the captured size.
  QPointer<QWidget> source(plotWidget);
  data->Offer(QStringLiteral("image/png"), [source, size] {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (source) {
      QPainter painter(&image);
      if (auto* amplitudes = dynamic_cast<AmplitudePlot*>(source.data())) amplitudes->Draw(painter, true);
      else if (auto* xy = dynamic_cast<ApproximationPlot*>(source.data())) xy->Draw(painter, true);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
  });
  // The clipboard takes ownership of data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
}

void HarmonicsDialog::SavePicture(QWidget* plotWidget) {
  const QString path = chooseSavePath(Q(StripExtension(source_.DocumentName())), Q(LoadResString(kPictureFilter)), "svg");
  if (path.isEmpty()) return;
  const QByteArray svg = PictureOf(plotWidget);
  const std::string failure = kv::base::WriteFileAtomically(
      path.toStdString(),
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(svg.constData()), static_cast<std::size_t>(svg.size())));
  if (!failure.empty()) ShowMessage(kv::base::FormatResString(1000, path.toStdString(), failure.substr(0, 255)));
}

void HarmonicsDialog::CopyAll() { QApplication::clipboard()->setText(Q(analysis_.TableText())); }

void HarmonicsDialog::CopySelected() {
  const std::string text = SelectedText();
  if (!text.empty()) QApplication::clipboard()->setText(Q(text));
}

// Returns false after a message when the text is empty or holds anything but digits, so "-5" and
// "2.5" are refused. A count above the limit is lowered in the edit too and counts as success.
bool HarmonicsDialog::ReadCount(int* count) {
  const std::string text = countEdit->text().trimmed().toStdString();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    // Set before the message opens: the box takes the focus from the edit, which can fire
    // editingFinished, and CountEdited must already see the refusal then.
    countRefused_ = true;
    ShowMessage(LoadResString(1014));
    return false;
  }
  countRefused_ = false;
  // The length is tested first, because std::stoi throws on a number too big for int, such as
  // "99999999999".
  if (text.size() > 4 || std::stoi(text) > kMaxHarmonic) {
    ShowMessage(kv::base::FormatResString(1002, kMaxHarmonic));
    // setText does not emit textEdited, so this does not start another round of CountEdited.
    countEdit->setText(QString::number(kMaxHarmonic));
    *count = kMaxHarmonic;
    return true;
  }
  *count = std::stoi(text);
  return true;
}

void HarmonicsDialog::CountEdited(bool finished) {
  // The text was already refused and has not been retyped since, so the same message is not shown
  // twice.
  if (finished && countRefused_) return;
  int count = 0;
  if (!ReadCount(&count)) return;
  count_ = count;
  analysis_.numHarmonics = count;
  xyPlot->SetCount(count);
}

void HarmonicsDialog::StepCount(int step) {
  int count = 0;
  if (!ReadCount(&count)) return;
  // Steps from what is typed, not from count_, and stays within 0..kMaxHarmonic. With a limit of
  // 1000, a typed 1500 is first lowered to 1000, and a step down then gives 999.
  if ((step > 0 && count < kMaxHarmonic) || (step < 0 && count > 0)) count += step;
  count_ = count;
  analysis_.numHarmonics = count;
  countEdit->setText(QString::number(count));
  xyPlot->SetCount(count);
}

void HarmonicsDialog::ChooseQuantity() {
  // ValuesDialog changes the quantity and the results while the user browses, so the old choice
  // must be copied before it opens.
  const QuantityChoice before = analysis_.quantity;
  ValuesDialog dialog(*this, this);
  if (dialog.exec() != QDialog::Accepted) {
    analysis_.quantity = before;
    // Putting the old record back is not enough: the source may now hold the sections of the
    // quantity last browsed, so they are read and computed again.
    OnQuantityChanged();
  }
}

void HarmonicsDialog::ChooseContour() {
  // ContourDialog writes both fields straight into the analysis, even while it is being built, so
  // they are copied first.
  const int part = analysis_.part, symm1 = analysis_.symm1;
  ContourDialog dialog(*this, source_.Sections(), this);
  if (dialog.exec() != QDialog::Accepted) {
    analysis_.part = part;
    analysis_.symm1 = symm1;
    OnPeriodChanged();
  }
}

// Qt routes accept and reject, and so Esc and the window's close button, through done(), so the
// settings are saved whatever the result.
void HarmonicsDialog::done(int result) {
  // x() and y() include the window frame, as move() expects them in showEvent; width() and
  // height() leave it out, as resize() does.
  settings_.WriteInt("MainWindow", "WindowX", x());
  settings_.WriteInt("MainWindow", "WindowY", y());
  settings_.WriteInt("MainWindow", "WindowCX", width());
  settings_.WriteInt("MainWindow", "WindowCY", height());
  settings_.WriteInt("ControlValues", "View", view_);
  analysis_.SaveSettings(settings_);
  QDialog::done(result);
}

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
  auto* previewLabel = new QLabel("&Preview:");
  layout->addWidget(previewLabel);
  preview = new SymmetryPreview(read, owner_.Analysis(), this);
  // Disabled, so the preview takes no mouse or keyboard input and just shows the curve.
  preview->setEnabled(false);
  previewLabel->setBuddy(preview);
  layout->addWidget(preview, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  helpButton = new QPushButton("&Help");
  helpButton->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(helpButton);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(helpButton, &QPushButton::clicked, this, [this] { OpenHelp(this, owner_.helpFile, kContourHelpContext); });
  // PartChanged falls back on lastSymmetry_, so it must be set before the call below.
  lastSymmetry_ = owner_.Analysis().symm1;
  // Part 1 is list entry 0 and part 2 is entry 1; another stored value is clamped to the nearer of
  // the two.
  partList->setCurrentIndex(std::clamp(owner_.Analysis().part - 1, 0, 1));
  PartChanged(partList->currentIndex());
  // Connected after the first fill, so opening the dialog runs PartChanged once, through the
  // direct call above.
  connect(partList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { PartChanged(i); });
  connect(symmetryList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { SymmetryChanged(i); });
}

void ContourDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OpenHelp(this, owner_.helpFile, kContourHelpContext);
    return;
  }
  QDialog::keyPressEvent(event);
}

void ContourDialog::PartChanged(int index) {
  HarmonicAnalysis& a = owner_.Analysis();
  a.part = index + 1;
  // Filling an empty combo box selects its first entry. Without the blocker that would call
  // SymmetryChanged(0) and overwrite the stored symmetry with 1.
  const QSignalBlocker block(symmetryList);
  symmetryList->clear();
  const bool half = a.part != 1;
  symmetryList->setEnabled(half);
  symmetryLabel->setEnabled(half);
  if (half) {
    for (unsigned id : {3000u, 3001u, 3002u}) symmetryList->addItem(Q(LoadResString(id)));
    // Takes the analysis value if it is 1..3, else the last one used here, else 1. With symm1 = 0
    // and lastSymmetry_ = 2 the result is 2, which is list entry 1.
    const int symm1 = a.symm1 >= 1 && a.symm1 <= 3 ? a.symm1 : lastSymmetry_;
    a.symm1 = symm1 >= 1 && symm1 <= 3 ? symm1 : 1;
    symmetryList->setCurrentIndex(a.symm1 - 1);
  }
  preview->update();
  // Updates the main dialog behind this one at once, so the results follow the choice before OK is
  // pressed.
  owner_.OnPeriodChanged();
}

void ContourDialog::SymmetryChanged(int index) {
  // A combo box without a current entry reports -1, which would otherwise be stored as symmetry 0.
  if (index < 0) return;
  owner_.Analysis().symm1 = index + 1;
  // Remembered so that PartChanged has a valid symmetry to offer when the half period is chosen
  // again.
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

  // The images of bitmap 205, 16 pixels each (its mask colour transparent).
  const QPixmap images = kv::gui::LoadBitmap(kQuantityImages);
  tree->setIconSize(QSize(16, 16));
  // A std::function, because the lambda has to call itself for the children. It captures by
  // reference and is used just inside this constructor, where tree, images and add itself are
  // alive.
  std::function<void(QTreeWidgetItem*, const QuantityTreeItem&)> add = [&](QTreeWidgetItem* parentItem,
                                                                          const QuantityTreeItem& q) {
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
    item->setText(0, Q(q.text));
    if (!images.isNull()) item->setIcon(0, QIcon(kv::gui::StripImage(images, q.image, 16)));
    // The value id travels with the item; 0 marks a group, which SelectionChanged and accept() do
    // not take as a quantity.
    item->setData(0, Qt::UserRole, q.data);
    for (const QuantityTreeItem& c : q.children) add(item, c);
    // Opens the dialog on the quantity in use. The children are added before this test, so the
    // item is complete when it becomes current.
    if (q.data == owner_.Analysis().quantity.valueId) tree->setCurrentItem(item);
  };
  // The tree of the active document's kind of analysis.
  owner_.Source().ReadProblemKind();
  for (const QuantityTreeItem& q : QuantityTree(CurrentProblemKind())) add(nullptr, q);
  if (QTreeWidgetItem* current = tree->currentItem()) tree->scrollToItem(current);
  // Connected after the tree is filled; otherwise preselecting the item above would read and
  // compute the same quantity again while the dialog is being built.
  connect(tree, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  // A double click acts like OK, so on a group it shows the message and the dialog stays open.
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

void ValuesDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OpenHelp(this, owner_.helpFile, kValuesHelpContext);
    return;
  }
  QDialog::keyPressEvent(event);
}

// Applies the item as soon as it becomes current, so the main dialog shows its harmonics while the
// user browses. A group leaves the last quantity in force, and an id that Set refuses starts no
// reading.
void ValuesDialog::SelectionChanged() {
  QTreeWidgetItem* item = tree->currentItem();
  const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
  if (data == 0) return;
  if (owner_.Analysis().quantity.Set(data)) owner_.OnQuantityChanged();
}

void ValuesDialog::accept() {
  QTreeWidgetItem* item = tree->currentItem();
  const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
  // With nothing or a group selected, the base accept() is not reached and the dialog stays open
  // after the message.
  if (data == 0) {
    ShowMessage(LoadResString(133));
    return;
  }
  // SelectionChanged has normally set and computed this quantity already, so the record is just
  // confirmed and no sections are read again.
  owner_.Analysis().quantity.Set(data);
  QDialog::accept();
}

}  // namespace ondrel::gui
