/*
 * Forwards pane texts, widths and repaints to a status bar held by reference, and registers a
 * finder that asks for the current main frame at every call.
 */
#include "ui/gui/misc/status_panes.h"

#include <QFontMetrics>
#include <map>
#include <memory>

#include "platform/gui/qt_text.h"

namespace kv::ui {

void StatusPaneBar::SetPaneText(int pane, const std::string& text) { bar_.SetPaneText(pane, gui::ToQString(text), true); }
int StatusPaneBar::GetPaneWidth(int pane) const { return bar_.PaneWidth(pane); }
void StatusPaneBar::SetPaneWidth(int pane, int width) { bar_.SetPaneWidth(pane, width); }

// A non-null font must point to a QFont, since the cast is unchecked; null measures in the bar's
// own font.
int StatusPaneBar::MeasureText(const std::string& text, const void* font) const {
  const QFont f = font != nullptr ? *static_cast<const QFont*>(font) : bar_.font();
  return QFontMetrics(f).horizontalAdvance(gui::ToQString(text));
}

void StatusPaneBar::Redraw() { bar_.repaint(); }

void InstallStatusPaneFinder() {
  SetMainStatusBarFinder([]() -> CoordinatePaneBar* {
    static std::map<gui::StatusBarEx*, std::unique_ptr<StatusPaneBar>> adapters;
    gui::MainFrameWindow* main = gui::MainFrameWindow::Current();
    if (main == nullptr) return nullptr;
    // One adapter per status bar, created on first lookup and reused afterwards.
    auto& adapter = adapters[&main->StatusBar()];
    if (!adapter) adapter = std::make_unique<StatusPaneBar>(main->StatusBar());
    return adapter.get();
  });
}

}  // namespace kv::ui
