/*
 * Shows how far a long run has come and carries the user's cancel back to it. Create or GoModal
 * builds the child widgets, and only then do SetRange, SetText and SetPos take effect; before
 * that, and after DestroyWindow, they return without touching the widgets. The run calls Pump
 * between its steps, and a click on Cancel or a watched Esc sets the cancelled flag through
 * CancelRun. The object outlives its child widgets, so it can be created again after it was
 * destroyed.
 */
#include "variation/gui/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/base/services/modal_scope.h"
#include "variation/gui/gui_helpers.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"

namespace tvl::gui {

namespace {
constexpr int kMargin = 10, kWidth = 390, kLines = 4;
constexpr std::size_t kTextBytes = 519;
}  // namespace

ProgressWindow::ProgressWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  title_ = Res(385);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

ProgressWindow::~ProgressWindow() { DestroyWindow(); }

// Falls back to another main window of the application and returns null when there is none, so
// callers test the result.
QWidget* ProgressWindow::Owner() const {
  if (owner_) return owner_;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->inherits("QMainWindow")) return w;
  return nullptr;
}

bool ProgressWindow::Create(QWidget* owner, const std::string& title, bool smooth) {
  owner_ = owner;
  title_ = Q(title);
  // A window that exists keeps its widgets and takes only the new owner and title; smooth
  // therefore counts only when the bar is made.
  if (!created_) {
    text = new QLabel(this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(false);
    bar = new QProgressBar(this);
    bar->setTextVisible(false);
    if (!smooth) bar->setStyleSheet("QProgressBar::chunk { width: 8px; margin: 1px; }");
    cancelButton = new QPushButton(" " + Res(286) + " ", this);
    cancelButton->setObjectName("cancel");
    QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { CancelRun(); });
    // Layout for four lines of the message font in the width of 390.
    const QFontMetrics metrics(font());
    const int ex = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 1, ey = ex;
    const int textHeight = kLines * metrics.lineSpacing();
    text->setGeometry(kMargin, kMargin, kWidth, textHeight);
    const QString label = cancelButton->text() + "  ";
    // With a frame width of 1, ex and ey are 2: the button is 8 pixels wider than its label and 10
    // higher than the font, and the bar is 4 pixels less high than the button and centred on it.
    const int bw = metrics.horizontalAdvance(label) + 4 * ex, bh = metrics.height() + 3 * ey + 4;
    const int by = kMargin + textHeight + kMargin;
    cancelButton->setGeometry(kMargin + kWidth - bw, by, bw, bh);
    bar->setGeometry(kMargin, by + ey, kWidth - bw - kMargin, bh - 2 * ey);
    setFixedSize(kWidth + 2 * kMargin, textHeight + bh + 3 * kMargin);
    bar->setRange(lower_, upper_);
    created_ = true;
    Place();
  }
  setWindowTitle(title_);
  show();
  return true;
}

void ProgressWindow::Place() {
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 1280, 1024);
  if (persistentPosition) {
    // The default of -1 survives the round trip through unsigned and fails the range test below,
    // so without a stored position the window is centred.
    const int x = static_cast<int>(ToolProfile().GetProfileInt("Settings", "X", static_cast<unsigned>(-1)));
    const int y = static_cast<int>(ToolProfile().GetProfileInt("Settings", "Y", static_cast<unsigned>(-1)));
    if (x >= 0 && x < screen.width() && y >= 0 && y < screen.height()) {
      move(x, y);
      return;
    }
  }
  const QWidget* owner = Owner();
  const QRect over = owner ? owner->frameGeometry() : screen;
  move(over.center() - QPoint(width() / 2, height() / 2));
}

bool ProgressWindow::GoModal(const std::string& title, bool smooth, QWidget* owner) {
  if (!Create(owner ? owner : owner_, title, smooth)) return false;
  if (QWidget* w = Owner()) w->setEnabled(false);
  setEnabled(true);
  modal_ = true;
  return true;
}

void ProgressWindow::SetRange(int lower, int upper, int step) {
  if (!created_) return;
  lower_ = lower, upper_ = upper, step_ = step;
  bar->setRange(lower, upper);
}

int ProgressWindow::SetStep(int step) {
  const int previous = step_;
  step_ = step;
  return previous;
}

int ProgressWindow::SetPos(int position) {
  if (!created_) return position_;
  if (isHidden()) Show();
  const int previous = bar->value();
  position_ = position;
  const int percent = ProgressPercent(position, lower_, upper_);
  if (percent != percent_) {
    percent_ = percent;
    setWindowTitle(QString::asprintf("%s [%d%%]", title_.toUtf8().constData(), percent));
  }
  // QProgressBar ignores a value outside its range, hence the clamp; position_ keeps the unclamped
  // number for later offsets.
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  return previous;
}

// A dropped byte of the form 10xxxxxx means that the cut splits a UTF-8 character. With 520 bytes
// ending in a two-byte character, the first 519 end in its lead byte; that byte is removed too and
// 518 remain.
void ProgressWindow::SetText(const std::string& value) {
  if (!created_) return;
  // The text area holds at most 519 bytes; a longer text is cut at a character boundary.
  std::string cut = value.substr(0, std::min(value.size(), kTextBytes));
  while (cut.size() < value.size() && !cut.empty() && (static_cast<unsigned char>(value[cut.size()]) & 0xC0) == 0x80) cut.pop_back();
  text->setText(Q(cut));
}

void ProgressWindow::Clear() {
  SetText("");
  SetPos(0);
  cancelled = false;
  position_ = 0;
  update();
}

void ProgressWindow::Show() { show(); }
void ProgressWindow::Hide() { hide(); }

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event) {
  if (escWatched_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    CancelRun();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  // Esc counts only while a run pumps and asks for it (the filter takes it then).
  event->ignore();
}

// The filter sits on the application, so Esc is caught whichever widget has the focus, but only
// during this call. A handler may run CancelRun and destroy the child widgets, so they must not be
// used here after processEvents.
void ProgressWindow::Pump(bool cancelOnEsc) {
  if (!created_) return;
  if (modal_ && !hasFocus() && isVisible()) setFocus();
  escWatched_ = cancelOnEsc;
  qApp->installEventFilter(this);
  {
    kv::base::ModalScope scope;
    QApplication::processEvents(QEventLoop::AllEvents);
  }
  qApp->removeEventFilter(this);
  escWatched_ = false;
}

// A modal window is torn down here, which enables the owner before it is raised. Without the modal
// state the window is only hidden, and the next SetPos shows it again. The flag stays set until
// Clear.
void ProgressWindow::CancelRun() {
  cancelled = true;
  hide();
  QWidget* owner = Owner();
  if (modal_) DestroyWindow();
  if (owner) {
    owner->raise();
    owner->activateWindow();
  }
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  DestroyWindow();
  event->accept();
}

void ProgressWindow::DestroyWindow() {
  // Makes the destructor's call do nothing when the window was already closed or cancelled.
  if (!created_) return;
  if (persistentPosition) {
    ToolProfile().WriteProfileInt("Settings", "X", x());
    ToolProfile().WriteProfileInt("Settings", "Y", y());
  }
  if (modal_)
    if (QWidget* w = Owner()) w->setEnabled(true);
  modal_ = false;
  created_ = false;
  hide();
  // Deferred: the Cancel button may be the sender of the click that ends the window.
  for (QWidget* w : std::initializer_list<QWidget*>{text, bar, cancelButton})
    if (w) w->deleteLater();
  text = nullptr, bar = nullptr, cancelButton = nullptr;
}

}  // namespace tvl::gui
