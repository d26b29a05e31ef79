/*
 * Builds a tool bar whose buttons send their commands to the frame and whose time box sets the
 * document's time. After a click, and when the owner calls UpdateButtons, the button states are
 * asked from the frame's update handlers again. The time box is filled by the first update that
 * finds time layers, with filling_ set meanwhile.
 */
#include "post/gui/plots/plot_toolbar.h"

#include <QLabel>
#include <cmath>

#include "kit/format/number_format.h"
#include "platform/gui/frames.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"

namespace kv::post::gui {

PlotToolBar::PlotToolBar(kv::ui::CFloatFrame& frame, ResultsDocument* doc, std::initializer_list<Button> buttons)
    : QToolBar(&frame), frame_(frame), doc_(doc) {
  setObjectName(QStringLiteral("plot-toolbar"));
  setMovable(false);
  for (const Button& b : buttons) {
    QAction* action = addAction(QString::fromLatin1(b.text));
    action->setData(b.id);
    action->setCheckable(b.checkable);
    QObject::connect(action, &QAction::triggered, this, [this, id = b.id] {
      frame_.OnCommand(id, 0);
      UpdateButtons();
    });
    actions_.push_back(action);
  }
  addSeparator();
  time_ = new QComboBox(this);
  time_->setObjectName(QStringLiteral("time-combo"));
  time_->setMinimumWidth(100);
  timeLabel_ = addWidget(new QLabel(QStringLiteral(" Time "), this));
  timeBox_ = addWidget(time_);
  QObject::connect(time_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (filling_ || doc_ == nullptr || i < 0) return;
    doc_->OnTimeInput(time_->itemData(i).toFloat());
  });
  UpdateButtons();
}

void PlotToolBar::ShowTime() {
  if (doc_ == nullptr || !doc_->HasTimeLayers()) return;
  filling_ = true;
  const std::vector<float> times = doc_->GetLayerTimes();
  if (time_->count() != static_cast<int>(times.size())) {
    time_->clear();
    char text[64];
    const int decimals = FieldFrame::TimeDecimals(times);
    for (float t : times) time_->addItem(QString::fromLatin1(FormatNumber(text, t, 9, decimals)).trimmed(), t);
  }
  const double now = doc_->CurrentLayerTime();
  // The nearest entry is chosen rather than an equal one, so rounding of the float item data does
  // no harm. With entries 0, 0.1 and 0.2 and a current time of 0.12 the second wins; on a tie the
  // earlier entry stays.
  int best = -1;
  double distance = 0;
  for (int i = 0; i < time_->count(); ++i) {
    const double d = std::fabs(time_->itemData(i).toDouble() - now);
    if (best < 0 || d < distance) best = i, distance = d;
  }
  if (best >= 0) time_->setCurrentIndex(best);
  filling_ = false;
}

void PlotToolBar::UpdateButtons() {
  const bool transient = doc_ != nullptr && doc_->HasTimeLayers();
  // A tool bar shows and hides its widgets through the actions addWidget returned, so the actions
  // are switched here.
  timeLabel_->setVisible(transient);
  timeBox_->setVisible(transient);
  if (transient && time_->count() == 0) ShowTime();
  const kv::gui::UpdateFunction update = kv::gui::FrameUpdater(frame_);
  for (QAction* action : actions_) {
    kv::gui::ActionCmdUI ui(action, false);
    update(ui);
  }
}

}  // namespace kv::post::gui
