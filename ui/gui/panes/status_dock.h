#pragma once
// The main frame's status bar whose panes may hold formatted texts (brace markup), and the
// dockable pane that hosts a whole document frame with an optional tool bar above it.

#include <QPointer>
#include <QToolBar>
#include <memory>

#include "platform/doc/frame.h"
#include "platform/gfx/dc.h"
#include "platform/gui/frames.h"
#include "kit/observers/observable.h"

namespace kv::ui {

class CDockableFrame;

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
  void SetFrame(CDockableFrame* frame);
  /// The hosted frame when it is a dockable frame.
  CDockableFrame* GetDockableFrame() const;
  QWidget* GetFrame() const { return frameWidget_; }
  void SetToolBar(QToolBar* toolBar);
  QToolBar* GetToolBar() const { return toolBar_; }
  bool CanAutoHide() const { return false; }
  /// Tool bar on top at full width and its own height, the frame below it; only when both exist.
  void AdjustLayout();
  /// The window the focus goes to: a dockable frame's focus window, another frame's central
  /// widget, else none.
  QWidget* GetFocusWindow() const;
  /// A hidden pane may close: true without a frame or document; otherwise the pane is shown
  /// and the document decides.
  bool CanCloseHidden();
  /// A visible pane with a document asks it; on refusal false (the pane stays); else hidden.
  bool HideIfClosable();
  /// Closes a pane whose document agreed already: the frame's views leave the document (the
  /// document closes with its last frame), then pane and frame go.
  void CloseAgreed();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* host_;
  QPointer<QWidget> frameWidget_;
  kv::doc::Frame* frame_ = nullptr;
  QPointer<QToolBar> toolBar_;
  bool closing_ = false;
};

/// The dockable panes of the application. Adding a registered pane or removing an unknown one
/// does nothing.
class PaneRegistry {
public:
  void Add(CDockablePaneWithFrame* pane);
  void Remove(CDockablePaneWithFrame* pane);
  bool Contains(const CDockablePaneWithFrame* pane) const;
  const std::vector<CDockablePaneWithFrame*>& Panes() const { return panes_; }
  /// The periodic check (guarded against re-entry): every hidden pane whose document refuses
  /// is shown again; every other hidden pane is closed (posted).
  void Refresh();
  /// Runs Refresh every interval on a timer owned by parent.
  void StartTimer(QObject* parent, int intervalMs = 1000);

private:
  std::vector<CDockablePaneWithFrame*> panes_;
  bool refreshing_ = false;
};
PaneRegistry& GetPaneRegistry();

/// The frame that lives in a docked pane: its views, its default menu (shown in the main
/// frame's menu bar while it is active), its help id and tool bar. It behaves as an MDI child
/// as far as menu, focus and help go, and is recorded as the main frame's active docked frame.
class CDockableFrame : public QMainWindow, public kv::doc::Frame, public kv::gui::AcceleratorOwner {
public:
  CDockableFrame();
  ~CDockableFrame() override;

  /// Creates the view of the context, binds frame and pane (the pane becomes the parent) and
  /// announces the frame; resourceId is the default menu and the help id.
  bool LoadFrame(unsigned resourceId, CDockablePaneWithFrame* pane, const kv::doc::CreateContext& context);
  bool Create(const kv::doc::CreateContext& context) override;
  CDockablePaneWithFrame* GetHostPane() const { return pane_; }
  unsigned ResourceId() const { return resourceId_; }
  void SetHelpId(unsigned id) { helpId_ = id; }
  unsigned HelpId() const { return helpId_; }

  kv::doc::View* GetActiveView() const override { return activeView_; }
  void SetActiveView(kv::doc::View* view) { activeView_ = view; }
  /// OnActivateInPane, then the frame is shown.
  void ActivateFrame(bool show = true) override;
  bool IsShown() const override { return isVisible(); }
  /// The views leave their documents; the pane is hidden and goes, taking the frame with it.
  void DestroyFrame() override;
  void OnIdleUpdateCmdUI() override;
  /// The hosting pane's caption (its tab's text when panes share a place) follows the
  /// document's title, numbered when the document has more windows.
  void OnUpdateFrameTitle(bool addToTitle) override;

  /// Menu, help, the pane shown, the main frame's record, the focus.
  virtual void OnActivateInPane();
  /// The active view's window; without one the descendant with the first pane id (59648).
  virtual QWidget* GetFocusWindow() const;

  ObservableTemplate<unsigned long, SingleObservation> helpNotifier;
  static constexpr int kFirstPaneId = 59648;
  /// The frame's keys (the accelerator table of its resource id), tried before the main
  /// window's while the focus is inside the frame.
  const kv::gui::AcceleratorTable& OwnAccelerators() const override { return accelerators_; }
  kv::gui::AcceleratorTable& Accelerators() { return accelerators_; }
  QWidget* OwnWindow() override { return this; }

protected:
  /// The focus entered the frame from outside (a click or a key): the frame activates.
  virtual void OnFocusEntered() { OnActivateInPane(); }
  /// Whether the main frame records this frame as its active docked frame.
  virtual bool IsRecorded() const { return true; }
  bool FocusInside() const;

private:
  /// OnActivateInPane, during which the focus it moves does not activate again.
  void Activate();
  void BindHelp();
  bool activating_ = false;
  CDockablePaneWithFrame* pane_ = nullptr;
  kv::doc::View* activeView_ = nullptr;
  std::vector<kv::doc::View*> views_;
  unsigned resourceId_ = 0;
  unsigned helpId_ = 0;
  kv::gui::AcceleratorTable accelerators_;
  bool destroyed_ = false;
  bool announced_ = false;
};

/// A dockable frame inside one document's MDI child (a side pane of the child frame): it
/// switches no menus, is not recorded by the main frame, and activating it activates the child.
class CDockableFrameChild : public CDockableFrame {
public:
  explicit CDockableFrameChild(kv::gui::ChildFrameWindow* owner) : owner_(owner) {}
  kv::gui::ChildFrameWindow* Owner() const { return owner_; }
  void OnActivateInPane() override;

protected:
  bool IsRecorded() const override { return false; }

private:
  QPointer<kv::gui::ChildFrameWindow> owner_;
};

}  // namespace kv::ui
