#include "core/gui/progress_dialog.h"

#include <atomic>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/gui/gui_application.h"
#include "platform/gui/qt_text.h"

namespace kv::lib {
namespace {

// The window: bar, status line, elapsed-time line and Cancel. Cancel, Esc and closing the
// window only request the cancel; the window stays until its owner releases it.
class ProgressDialog final : public QDialog, public ProgressView {
public:
  ProgressDialog(std::shared_ptr<ProgressModel> model, const QString& caption) : model_(std::move(model)) {
    setObjectName("ProgressDialog");
    setWindowTitle(caption);
    setModal(false);
    // Its owner deletes it when the work ends: no prompt takes it as parent.
    kv::gui::MarkTransientWindow(*this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progressBar");
    bar_->setRange(0, ProgressModel::kBarRange);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    status_ = new QLabel(this);
    status_->setObjectName("statusText");
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName("elapsedText");
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("cancelButton");
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    layout->addWidget(elapsed_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumWidth(360);
    // Operations on worker threads only store their reports; the window reads them here.
    auto* poll = new QTimer(this);
    poll->setInterval(static_cast<int>(ProgressModel::kRefreshIntervalMs));
    connect(poll, &QTimer::timeout, this, [this] { ShowModel(); });
    poll->start();
  }

  /// The owner is going away; later input requests nothing and the poll shows nothing.
  void Detach() { detached_.store(true); }

  void ShowText(const std::string& text) override { status_->setText(kv::gui::ToQString(text)); }

  void ShowProgress(int barPosition, const std::string& elapsedText) override {
    elapsed_->setText(kv::gui::ToQString(elapsedText));
    bar_->setValue(barPosition);
  }

  // Delivers what waits; meanwhile Esc typed to any window of the program cancels, and other
  // keyboard and mouse input to windows other than this one is dropped.
  void ProcessEvents() override {
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
  }

protected:
  void reject() override { RequestCancel(); }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    RequestCancel();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          RequestCancel();
          return true;
        }
        [[fallthrough]];
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return !BelongsHere(watched);
      default:
        return false;
    }
  }

private:
  void ShowModel() {
    if (detached_.load()) return;
    const ProgressState state = model_->State();
    bar_->setValue(BarPosition(state.fraction));
    const QString text = kv::gui::ToQString(state.text);
    if (status_->text() != text) status_->setText(text);
    elapsed_->setText(kv::gui::ToQString(ElapsedTimeText(model_->ElapsedSeconds())));
  }

  bool BelongsHere(QObject* watched) const {
    if (!watched->isWidgetType()) return true;
    auto* widget = static_cast<QWidget*>(watched);
    return widget == this || isAncestorOf(widget);
  }

  void RequestCancel() {
    if (!detached_.load()) model_->RequestCancel();
  }

  // Shared with the owner: the window may still poll while a worker thread releases the
  // owner, and the model then lives until the window is gone.
  std::shared_ptr<ProgressModel> model_;
  std::atomic<bool> detached_{false};
  QProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* elapsed_ = nullptr;
};

// What long operations hold: reports go to the model, and the last release closes the window.
class DialogProgressor final : public Progressor {
public:
  DialogProgressor(const std::string& caption, ProgressClock clock, bool cancelAnyThread)
      : cancelAnyThread_(cancelAnyThread),
        model_(std::make_shared<ProgressModel>(std::move(clock))),
        dialog_(new ProgressDialog(model_, kv::gui::ToQString(caption))) {
    model_->SetView(dialog_);
    dialog_->show();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      dialog_->move(screen->availableGeometry().center() - dialog_->rect().center());
  }

  ~DialogProgressor() override {
    model_->SetView(nullptr);
    dialog_->Detach();
    if (model_->OnCreatingThread())
      delete dialog_;
    else
      dialog_->deleteLater();  // widgets die on their own thread
  }

  void SetStepCount(std::uint64_t total) override {
    model_->SetStepCount(total);
    CheckCancel();
  }
  void Step() override {
    model_->Step();
    CheckCancel();
  }
  void SetFraction(double fraction) override {
    model_->SetFraction(fraction);
    CheckCancel();
  }
  void SetText(const std::string& text) override {
    model_->SetText(text);
    CheckCancel();
  }

private:
  void CheckCancel() const {
    if (cancelAnyThread_ && model_->State().cancelRequested) throw Exception::Cancelled();
  }

  const bool cancelAnyThread_;
  std::shared_ptr<ProgressModel> model_;
  ProgressDialog* dialog_;
};

}  // namespace

std::shared_ptr<Progressor> MakeProgressDialog(const std::string& caption, ProgressClock clock) {
  return std::make_shared<DialogProgressor>(caption, std::move(clock), false);
}

std::shared_ptr<Progressor> MakeWorkerProgressDialog(const std::string& caption, ProgressClock clock) {
  return std::make_shared<DialogProgressor>(caption, std::move(clock), true);
}

}  // namespace kv::lib
