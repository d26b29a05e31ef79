#pragma once
// The main frame's status bar whose panes may hold formatted texts (brace markup), and the
// dockable pane that hosts a whole document frame with an optional tool bar above it.

#include <QPointer>
#include <QToolBar>
#include <memory>

#include "platform/doc/frame.h"
#include "platform/gfx/dc.h"
#include "platform/gui/frames.h"

namespace kv::ui {

/// Panes whose text contains '{' are drawn by the markup renderer over the pane's own frame and
/// background; other panes draw as the status bar always does. The pane keeps its text.
class CStatusBarFmt : public kv::gui::StatusBarEx {
public:
  explicit CStatusBarFmt(QWidget* parent = nullptr);
  void SetPanes(const std::vector<int>& widths);
  static bool HasMarkup(const QString& text) { return text.contains('{'); }
  /// Draws the text of a formatted pane into rect (the pane's rectangle); false for a pane
  /// drawn the plain way or an empty rectangle.
  bool DrawPane(gfx::DC& dc, int pane, gfx::Rect rect);
  /// Removes four border strips of the given widths from the clip box; the clip-box kind left.
  static int ExcludeBorders(gfx::DC& dc, int left, int top, int right, int bottom);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Watch();
};

/// A dock pane hosting a frame window (its views and document) and optionally a tool bar above
/// it. The pane owns the tool bar; the frame belongs to its window tree.
class CDockablePaneWithFrame : public kv::gui::DockPane {
public:
  CDockablePaneWithFrame(const QString& caption, unsigned id, QWidget* parent = nullptr);
  ~CDockablePaneWithFrame() override;
  /// widget: the frame's window; frame: its document side (may be null).
  void SetFrame(QWidget* widget, kv::doc::Frame* frame);
  QWidget* GetFrame() const { return frameWidget_; }
  void SetToolBar(QToolBar* toolBar);
  QToolBar* GetToolBar() const { return toolBar_; }
  bool CanAutoHide() const { return false; }
  /// Tool bar on top at full width and its own height, the frame below it; only when both exist.
  void AdjustLayout();
  /// The window the focus goes to: the frame's central widget, else none.
  QWidget* GetFocusWindow() const;
  /// A hidden pane may close: true without a frame or document; otherwise the pane is shown
  /// and the document decides.
  bool CanCloseHidden();
  /// A visible pane with a document asks it; on refusal false (the pane stays); else hidden.
  bool HideIfClosable();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* host_;
  QPointer<QWidget> frameWidget_;
  kv::doc::Frame* frame_ = nullptr;
  QPointer<QToolBar> toolBar_;
};

}  // namespace kv::ui
