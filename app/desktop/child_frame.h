#pragma once
// The MDI child frame of the program's documents: it opens maximized like the other children
// (or as the last session left them), clears the main frame's record of a docked frame when it
// becomes active, declines commands while a docked frame has the user's attention, tells the
// main frame's help context which window is active, and keeps the main frame's
// children-maximized flag. Helpers for frame tool bars and for more windows on one document.

#include <string>

#include "platform/doc/frame.h"
#include "platform/gui/frames.h"

namespace kv::desktop {

/// Show commands of ActivateWithShow.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowDefault = 5;  ///< "show": the computed state

class CChildFrame : public kv::gui::ChildFrameWindow {
public:
  CChildFrame() = default;

  /// The computed show state (maximized when the active child is, or with no child when the
  /// main frame's flag says so), unless showCommand asks for normal or maximized itself.
  void ActivateWithShow(int showCommand);
  void ActivateFrame(bool show = true) override;
  /// While the main frame records a docked frame, only update queries are answered.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// The help id of the frame: the template's resource id (set when created).
  unsigned HelpId() const { return helpId_; }
  void SetHelpId(unsigned id) { helpId_ = id; }
  bool Create(const kv::doc::CreateContext& context) override;
  /// Whether the sub-window is maximized now.
  bool IsMaximizedChild() const;
  /// The status-line prompt of a command (the add-in manager's text first).
  std::string GetMessageString(kv::doc::CommandId id) const;
  /// The tool tip of a frame tool-bar button's command from the add-in manager; false when none.
  bool GetToolbarButtonToolTipText(kv::doc::CommandId id, std::string& text) const;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  unsigned helpId_ = 0;
};

/// One more frame on the document (from the given template, else the document's own), shown
/// maximized when the active child was; null when the template makes none.
kv::doc::Frame* OpenNewWindow(kv::doc::Document& document, kv::doc::Frame* frameToCopy, kv::doc::DocTemplate* docTemplate);

/// The MDI child frame whose active document is document: the active child first, then the
/// others from the top of the window order. Activated with the default show command when
/// activate is set. Null when no child shows it (documents in docked panes are not found).
kv::gui::ChildFrameWindow* FindDocumentFrame(const kv::doc::Document* document, bool activate);

/// The splitter of the program's child frames. Each pane's view keeps its own scroll bars, so
/// panes never scroll together (the rule of the program's splitters).
using CChildSplitterWnd = kv::gui::SplitterFrame;

/// The first pane of the splitter a view lies in (row by row, column by column), the view itself
/// when it lies in none, null for null.
QWidget* GetFirstSplitterPane(QWidget* view);
/// The pane after the view's in its splitter (the next column, else the next row's first), null
/// after the last or when the view is in no splitter.
QWidget* GetNextSplitterPane(QWidget* view);

/// Shows or hides the button of a command; a hidden button takes a separator with it that would
/// otherwise stand at an end of the bar or next to another separator.
void ShowToolBarButton(kv::gui::ToolBarEx& bar, kv::doc::CommandId id, bool show);

}  // namespace kv::desktop
