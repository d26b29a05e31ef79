/*
 * Lets the program's MDI child windows share one maximized state and supplies helpers for splitter
 * panes, tool-bar separators and finding or adding a document's window. An activation takes its
 * state from the other active child, or else from the main frame's flag, applies it to the
 * sub-window and writes the result back to that flag. Closing writes the flag too, so a later
 * window can follow it. The same activation clears the main frame's docked frame, on which command
 * routing depends.
 */
#include "app/desktop/child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <utility>

#include "app/desktop/addin_support.h"
#include "app/desktop/main_frame.h"
#include "automation/addinhost/addin_manager.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"

namespace kv::desktop {

bool CChildFrame::IsMaximizedChild() const { return SubWindow() != nullptr && SubWindow()->isMaximized(); }

std::string CChildFrame::GetMessageString(kv::doc::CommandId id) const { return CommandPrompt(id); }

bool CChildFrame::GetToolbarButtonToolTipText(kv::doc::CommandId id, std::string& text) const {
  kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing();
  return manager != nullptr && manager->GetToolTip(id, text);
}

bool CChildFrame::Create(const kv::doc::CreateContext& context) {
  if (!ChildFrameWindow::Create(context)) return false;
  // Without a template the id keeps its earlier value, 0 by default.
  if (context.docTemplate != nullptr) helpId_ = context.docTemplate->GetResourceId();
  return true;
}

void CChildFrame::ActivateWithShow(int showCommand) {
  CMainFrame* main = CMainFrame::Get();
  bool maximized = false;
  if (main != nullptr) {
    // Must be cleared on activation: while a docked frame is recorded, OnCmdMsg turns down all but
    // update queries for this window.
    main->SetActiveDockedFrame(nullptr);
    auto* active = dynamic_cast<CChildFrame*>(main->ActiveChild());
    // When this frame is itself the active child, its own state is not consulted; the main frame's
    // flag decides.
    if (active != nullptr && active != this)
      maximized = active->IsMaximizedChild();
    else
      maximized = main->ChildrenMaximized();
    main->NotifyHelpId(0x20000 + helpId_);
  }
  // An explicit command overrides the computed state; other values, such as kShowDefault, leave it
  // as it is.
  if (showCommand == kShowNormal) maximized = false;
  if (showCommand == kShowMaximized) maximized = true;
  if (QMdiSubWindow* sub = SubWindow()) {
    if (maximized) sub->showMaximized();
    else sub->showNormal();
  }
  ChildFrameWindow::ActivateFrame(true);
  // Read back from the sub-window rather than copied from the local value, so the flag holds what
  // was really shown, and false without a sub-window.
  if (main != nullptr) main->SetChildrenMaximized(IsMaximizedChild());
}

void CChildFrame::ActivateFrame(bool show) {
  if (!show) {
    ChildFrameWindow::ActivateFrame(false);
    return;
  }
  ActivateWithShow(kShowDefault);
}

bool CChildFrame::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  CMainFrame* main = CMainFrame::Get();
  if (main != nullptr && main->ActiveDockedFrame() != nullptr && code != kv::doc::kUpdateCode) return false;
  return ChildFrameWindow::OnCmdMsg(id, code, ui, extra);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // Recorded before the base class handles the close, while the sub-window still shows its state.
  if (CMainFrame* main = CMainFrame::Get()) main->SetChildrenMaximized(IsMaximizedChild());
  ChildFrameWindow::closeEvent(event);
}

kv::doc::Frame* OpenNewWindow(kv::doc::Document& document, kv::doc::Frame* frameToCopy, kv::doc::DocTemplate* docTemplate) {
  kv::doc::DocTemplate* use = docTemplate != nullptr ? docTemplate : document.GetDocTemplate();
  if (use == nullptr) return nullptr;
  CMainFrame* main = CMainFrame::Get();
  auto* previous = main != nullptr ? dynamic_cast<CChildFrame*>(main->ActiveChild()) : nullptr;
  const bool wasMaximized = previous != nullptr && previous->IsMaximizedChild();
  // wasMaximized has to be read before this, because restoring the previous child loses the state
  // that the last step gives to the new frame.
  if (wasMaximized && previous->SubWindow() != nullptr) previous->SubWindow()->showNormal();
  kv::doc::Frame* frame = use->CreateNewFrame(&document, frameToCopy);
  if (frame != nullptr) use->InitialUpdateFrame(frame, &document, true);
  if (previous != nullptr) previous->update();
  if (frame != nullptr && wasMaximized)
    if (auto* child = dynamic_cast<CChildFrame*>(frame)) child->ActivateWithShow(kShowMaximized);
  return frame;
}

namespace {

// The splitter that holds the view as one of its panes (the pane may wrap the view).
std::pair<kv::gui::SplitterFrame*, QWidget*> SplitterOf(QWidget* view) {
  // Climbs from the view until a widget is itself a pane of the splitter two levels above it, so a
  // wrapped view is found through its wrapper. With nested splitters the innermost wins.
  for (QWidget* w = view; w != nullptr; w = w->parentWidget())
    if (auto* splitter = dynamic_cast<kv::gui::SplitterFrame*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
      for (int r = 0; r < splitter->Rows(); ++r)
        for (int c = 0; c < splitter->Columns(); ++c)
          if (splitter->Pane(r, c) == w) return {splitter, w};
  return {nullptr, nullptr};
}

}  // namespace

QWidget* GetFirstSplitterPane(QWidget* view) {
  if (view == nullptr) return nullptr;
  auto [splitter, pane] = SplitterOf(view);
  return splitter != nullptr ? splitter->FirstPane() : view;
}

QWidget* GetNextSplitterPane(QWidget* view) {
  auto [splitter, pane] = SplitterOf(view);
  return splitter != nullptr ? splitter->NextPane(pane) : nullptr;
}

void ShowToolBarButton(kv::gui::ToolBarEx& bar, kv::doc::CommandId id, bool show) {
  QAction* button = bar.FindAction(id);
  if (button == nullptr || button->isVisible() == show) return;
  button->setVisible(show);
  if (!show) {
    // A hidden action stays in the list, so the button's index still marks where to search from;
    // hidden neighbours are skipped both ways.
    const QList<QAction*> actions = bar.actions();
    const int at = actions.indexOf(button);
    QAction* before = nullptr;
    QAction* after = nullptr;
    for (int k = at - 1; k >= 0 && before == nullptr; --k)
      if (actions[k]->isVisible()) before = actions[k];
    for (int k = at + 1; k < actions.size() && after == nullptr; ++k)
      if (actions[k]->isVisible()) after = actions[k];
    // With A | X | B, hiding X leaves two separators together and the left one goes, giving A | B.
    // With A | X, nothing visible follows, so the trailing separator goes.
    if (before != nullptr && after != nullptr) {
      if (before->isSeparator() && after->isSeparator()) before->setVisible(false);
    } else if (before != nullptr && before->isSeparator()) {
      before->setVisible(false);
    } else if (after != nullptr && after->isSeparator()) {
      after->setVisible(false);
    }
  }
  bar.update();
}

kv::gui::ChildFrameWindow* FindDocumentFrame(const kv::doc::Document* document, bool activate) {
  CMainFrame* main = CMainFrame::Get();
  if (main == nullptr || document == nullptr) return nullptr;
  QList<QMdiSubWindow*> order = main->MdiArea().subWindowList(QMdiArea::StackingOrder);
  if (QMdiSubWindow* active = main->MdiArea().activeSubWindow()) {
    // Stacking order lists the topmost window last and the loop runs backwards, so the active one
    // moves to the end: A, B, C with A active becomes B, C, A and is searched A, C, B.
    order.removeAll(active);
    order.push_back(active);
  }
  for (auto it = order.crbegin(); it != order.crend(); ++it) {
    auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>((*it)->widget());
    // A frame already closing is passed over, so another window on the same document can be found
    // instead.
    if (child == nullptr || child->IsClosing() || child->GetActiveDocument() != document) continue;
    if (activate) {
      if (auto* frame = dynamic_cast<CChildFrame*>(child)) {
        frame->ActivateWithShow(kShowDefault);
      } else {
        child->ActivateFrame(true);
      }
    }
    return child;
  }
  return nullptr;
}

}  // namespace kv::desktop
