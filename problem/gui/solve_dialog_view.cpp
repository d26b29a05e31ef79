/*
 * Shows the progress of a solve in a modeless window that polls a shared model, so the solve
 * thread needs no access to widgets. The installed presenter queues the creation of the view on
 * the GUI thread; from then on a timer calls Refresh, which copies a snapshot of the model into
 * the labels and bars. Cancelling only sends a request to the model, and the view goes away once
 * the model reports itself closed. Failures take a separate path to the status bar and a prompt.
 */
#include "problem/gui/solve_dialog_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/base/services/prompt.h"
#include "platform/gui/frames.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/qt_text.h"

namespace {

// The bars take percentages; QProgressBar ignores a value outside 0 to 100 and keeps the one
// before.
QProgressBar* MakeBar(const char* name, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

QLabel* MakeLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setMinimumWidth(360);
  return label;
}

}  // namespace

// The shared pointer keeps the model alive for as long as the view may poll it.
SolveDialogView::SolveDialogView(std::shared_ptr<SolveDialog> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
  setObjectName("SolveDialog");
  setModal(false);
  // It deletes itself when the solve ends, whatever is open then: no prompt takes it as parent.
  kv::gui::MarkTransientWindow(*this);
  auto* layout = new QVBoxLayout(this);
  statusLine_ = MakeLabel("statusLine", this);
  solverStatusLine_ = MakeLabel("solverStatusLine", this);
  solverDetailLine_ = MakeLabel("solverDetailLine", this);
  elapsedLine_ = MakeLabel("elapsedLine", this);
  bars_[0] = MakeBar("simpleBar", this);
  bars_[1] = MakeBar("solverBar", this);
  bars_[2] = MakeBar("stepBar", this);
  layout->addWidget(statusLine_);
  layout->addWidget(bars_[0]);
  layout->addWidget(solverStatusLine_);
  layout->addWidget(bars_[1]);
  layout->addWidget(solverDetailLine_);
  layout->addWidget(bars_[2]);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(elapsedLine_, 1);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancelButton");
  // Otherwise Enter in the dialog would press Cancel, as a dialog's push buttons are auto-default.
  cancel_->setAutoDefault(false);
  bottom->addWidget(cancel_);
  layout->addLayout(bottom);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

  poll_ = new QTimer(this);
  poll_->setInterval(kPollIntervalMs);
  connect(poll_, &QTimer::timeout, this, [this] { Refresh(); });
  poll_->start();
  // Fills the window without waiting for the first tick. The timer must exist by now, because a
  // model that has already closed makes Refresh stop it.
  Refresh();
}

SolveDialogView::~SolveDialogView() = default;

// Handles the button, Escape and the window's close box alike. The base reject is left out on
// purpose of the protocol: the window stays until the solve has really ended and the model is
// closed.
void SolveDialogView::reject() {
  if (model_) model_->RequestCancel();
}

void SolveDialogView::Refresh() {
  if (!model_) return;
  // The elapsed time goes on while a step is busy between two progress reports.
  model_->FollowClock();
  const SolveDialog::Snapshot s = model_->GetSnapshot();
  // Tested before the revision, so a close is noticed even if the revision has not changed.
  // Deletion is deferred because the call comes from the view's own timer or constructor.
  if (s.closed) {
    poll_->stop();
    hide();
    deleteLater();
    return;
  }
  // An unchanged revision means the widgets already show this state, so most of the work is
  // skipped.
  if (s.revision == shownRevision_) return;
  shownRevision_ = s.revision;
  setWindowTitle(kv::gui::ToQString(s.caption));
  statusLine_->setText(kv::gui::ToQString(s.statusLine));
  solverStatusLine_->setText(kv::gui::ToQString(s.solverStatusLine));
  solverDetailLine_->setText(kv::gui::ToQString(s.solverDetailLine));
  elapsedLine_->setText(kv::gui::ToQString(s.elapsedLine));
  // The index order is that of the constructor: simple bar, solver bar, step bar.
  for (int i = 0; i < 3; ++i) bars_[i]->setValue(s.bars[i]);
  // The two layouts share the window: the simple one shows the status line and bar 0, the solver
  // one its two lines with bars 1 and 2. The elapsed line and Cancel belong to both.
  statusLine_->setVisible(!s.solverLayout);
  bars_[0]->setVisible(!s.solverLayout);
  solverStatusLine_->setVisible(s.solverLayout);
  solverDetailLine_->setVisible(s.solverLayout);
  bars_[1]->setVisible(s.solverLayout);
  bars_[2]->setVisible(s.solverLayout);
  // The model decides whether the window is shown; this comes last so that it appears with its
  // texts and layout in place.
  if (s.visible != isVisible()) setVisible(s.visible);
}

void ShowSolveFailure(const std::string& text, const std::string& status) {
  // The status bar first: it still says so once the box has been answered.
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current())
    main->StatusBar().SetPaneText(0, kv::gui::ToQString(status));
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

void InstallSolveDialogPresenter() {
  // The queued call holds its own reference to the model until the view exists. Nobody keeps the
  // view's pointer, since Refresh disposes of it. Without an application object the request is
  // dropped.
  SetSolveDialogPresenter([](std::shared_ptr<SolveDialog> dialog) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    // The solve thread never touches a widget: the view is made on the GUI thread.
    QMetaObject::invokeMethod(
        application, [dialog] { new SolveDialogView(dialog); }, Qt::QueuedConnection);
  });
  SetSolveFailurePresenter([](const std::string& text, const std::string& status) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    // On the GUI thread the failure is shown directly, before the presenter returns; the queued
    // call below copies both strings because the caller's may be gone when it runs.
    if (QThread::currentThread() == application->thread()) {
      ShowSolveFailure(text, status);
      return;
    }
    // A solve thread goes on at once; its failure is shown on the GUI thread.
    QMetaObject::invokeMethod(
        application, [text, status] { ShowSolveFailure(text, status); }, Qt::QueuedConnection);
  });
}

// Clears the presenters only; a view that is already open goes on polling until its model closes.
void RemoveSolveDialogPresenter() {
  SetSolveDialogPresenter({});
  SetSolveFailurePresenter({});
}
