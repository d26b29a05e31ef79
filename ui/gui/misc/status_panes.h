#pragma once
// The coordinate panes of the status bar for the toolkit's stringizers: the main frame's
// StatusBarEx seen through the engine's CoordinatePaneBar interface.

#include "platform/gui/frames.h"
#include "kit/format/point_stringizer.h"

namespace kv::ui {

class StatusPaneBar : public CoordinatePaneBar {
public:
  explicit StatusPaneBar(gui::StatusBarEx& bar) : bar_(bar) {}
  void SetPaneText(int pane, const std::string& text) override;
  int GetPaneWidth(int pane) const override;
  void SetPaneWidth(int pane, int width) override;
  int MeasureText(const std::string& text, const void* font) const override;
  void Redraw() override;

private:
  gui::StatusBarEx& bar_;
};

/// Makes PointStringizer find the current main frame's status bar (called once at start).
void InstallStatusPaneFinder();

}  // namespace kv::ui
