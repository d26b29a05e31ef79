#pragma once
// The tool bar of the plot and table windows: their commands as buttons, sent through the
// frame to its active view, and for results with time layers the time box, which sets the
// document's time as the field window's box does.

#include <QComboBox>
#include <QToolBar>
#include <initializer_list>
#include <vector>

#include "platform/doc/command.h"
#include "ui/gui/float/float_view.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::gui {

class PlotToolBar : public QToolBar {
public:
  struct Button {
    const char* text;
    kv::doc::CommandId id;
    bool checkable;
  };
  PlotToolBar(kv::ui::CFloatFrame& frame, ResultsDocument* doc, std::initializer_list<Button> buttons);
  QComboBox* TimeBox() const { return time_; }
  const std::vector<QAction*>& Buttons() const { return actions_; }
  /// The time box shows the document's current time (and its layers the first time).
  void ShowTime();
  /// The buttons' states from the commands' update handlers; the time box shows only for
  /// results with time layers.
  void UpdateButtons();

private:
  kv::ui::CFloatFrame& frame_;
  ResultsDocument* doc_;
  QComboBox* time_ = nullptr;
  QAction* timeLabel_ = nullptr;
  QAction* timeBox_ = nullptr;
  std::vector<QAction*> actions_;
  bool filling_ = false;
};

}  // namespace kv::post::gui
