/*
 * Paints status bar panes that hold brace markup, and hosts document frames in dock panes from
 * activation to closing. An event filter on the pane labels takes over their paint event and
 * passes the text to DrawPane. A dock pane registers itself when built; Refresh later finds panes
 * the user hid, asks their documents and posts CloseAgreed, which ends in DestroyFrame or in the
 * document's own closing. A docked frame watches the application's focus and activates when it
 * comes in from outside. Two flags steer that: activating_ stops the frame's own focus moves from
 * activating it again, and destroyed_ ends all reaction.
 */
#include "ui/gui/panes/status_dock.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionFrame>

#include <QApplication>
#include <QMdiArea>
#include <QTimer>
#include <algorithm>

#include "platform/doc/document.h"
#include "platform/doc/view.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "platform/gfx/colours.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

namespace {
constexpr unsigned kDT_VCENTER = 0x4;
}

// ---- status bar

CStatusBarFmt::CStatusBarFmt(QWidget* parent) : StatusBarEx(parent) { Watch(); }

void CStatusBarFmt::SetPanes(const std::vector<int>& widths) {
  StatusBarEx::SetPanes(widths);
  // The set of labels may differ after the base call, so the filter is installed again.
  Watch();
}

void CStatusBarFmt::Watch() {
  for (int i = 0; i < PaneCount(); ++i) {
    // Removing first keeps the filter installed once per label, however often Watch runs.
    PaneLabel(i)->removeEventFilter(this);
    PaneLabel(i)->installEventFilter(this);
  }
}

// The strips are measured from the current clip box, not from the window, so a second call shrinks
// the result again. A box of 0..100 by 0..20 with borders 2, 1, 2, 1 becomes 2..98 by 1..19.
int CStatusBarFmt::ExcludeBorders(gfx::DC& dc, int left, int top, int right, int bottom) {
  gfx::Rect box;
  dc.GetClipBox(box);
  return dc.IntersectClipRect({box.left + left, box.top + top, box.right - right, box.bottom - bottom});
}

bool CStatusBarFmt::DrawPane(gfx::DC& dc, int pane, gfx::Rect rect) {
  QLabel* label = PaneLabel(pane);
  if (!label || rect.Width() <= 0 || rect.Height() <= 0 || !dc.RectVisible(rect)) return false;
  QString text = label->text();
  if (!HasMarkup(text)) return false;
  gfx::Rect r = rect;
  // Keeps the text off the label's frame: {0, 0, 100, 20} becomes {2, 1, 98, 19}.
  if (label->frameShape() != QFrame::NoFrame) r = {r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
  gfx::COLORREF old = dc.SetTextColor(kv::gui::FromQColor(label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText)));
  // Transparent mode leaves the background that eventFilter painted visible behind the letters.
  int mode = dc.SetBkMode(gfx::TRANSPARENT);
  gfx::Font font;
  QFont qf = label->font();
  font.face = qf.family().toStdString();
  // A negative height means character height, as in GDI. Qt reports a pixel size of -1 for a font
  // set in points, so points are converted at 96 dpi: 9 pt gives 9 * 96 / 72 = 12, stored as -12.
  font.height = -(qf.pixelSize() > 0 ? qf.pixelSize() : int(qf.pointSizeF() * 96.0 / 72.0 + 0.5));
  gfx::Font oldFont = dc.SelectFont(font);
  // The anchor is the left edge at mid height; a rectangle from 1 to 19 puts it at y = 10.
  CBitmapControl::DrawFormatted(dc, text.toStdString(), {r.left, (r.top + r.bottom) / 2}, kDT_VCENTER);
  dc.SelectFont(oldFont);
  dc.SetBkMode(mode);
  dc.SetTextColor(old);
  return true;
}

// Returning true swallows the paint event, so the label does not draw its raw text with the
// braces. Every other event, and a label without markup, gets false and goes on to the label as
// usual.
bool CStatusBarFmt::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Paint) return false;
  auto* label = qobject_cast<QLabel*>(watched);
  if (!label || !HasMarkup(label->text())) return false;
  int pane = -1;
  for (int i = 0; i < PaneCount(); ++i)
    if (PaneLabel(i) == label) pane = i;
  if (pane < 0) return false;
  // The pane's own frame and background without its text, then the markup.
  QPainter painter(label);
  QStyleOptionFrame option;
  option.initFrom(label);
  option.frameShape = label->frameShape();
  option.lineWidth = label->lineWidth();
  option.midLineWidth = label->midLineWidth();
  if (label->frameShadow() == QFrame::Sunken) option.state |= QStyle::State_Sunken;
  label->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, label);
  kv::gui::QtPainterDC dc(&painter, kv::gui::CapsOf(*label), false);
  DrawPane(dc, pane, {0, 0, label->width(), label->height()});
  return true;
}

// ---- dock pane with a frame

CDockablePaneWithFrame::CDockablePaneWithFrame(const QString& caption, unsigned id, QWidget* parent)
    : DockPane(caption, id, parent), host_(new QWidget(this)) {
  // The host's resize events reach eventFilter through this, which is how frame and tool bar
  // follow the pane's size.
  host_->installEventFilter(this);
  host_->setAutoFillBackground(true);
  QPalette p = host_->palette();
  p.setColor(QPalette::Window, kv::gui::ToQColor(gfx::GetSysColor(gfx::COLOR_BTNSHADOW)));
  host_->setPalette(p);
  setWidget(host_);
  setFocusPolicy(Qt::StrongFocus);
  GetPaneRegistry().Add(this);
}

CDockablePaneWithFrame::~CDockablePaneWithFrame() {
  GetPaneRegistry().Remove(this);
  // The QPointer is null if the tool bar was destroyed earlier, and deleting null does nothing.
  // Otherwise the deletion also takes the bar out of the host's children, so Qt does not delete it
  // a second time.
  delete toolBar_.data();
}

// The same object goes in twice because its QWidget and Frame bases are separate pointers that the
// pane stores separately.
void CDockablePaneWithFrame::SetFrame(CDockableFrame* frame) { SetFrame(frame, frame); }

CDockableFrame* CDockablePaneWithFrame::GetDockableFrame() const { return dynamic_cast<CDockableFrame*>(frameWidget_.data()); }

void CDockablePaneWithFrame::SetFrame(QWidget* widget, kv::doc::Frame* frame) {
  frameWidget_ = widget;
  frame_ = frame;
  // The frame fills the whole host at first; AdjustLayout moves it down only when a tool bar is
  // present too.
  if (widget) {
    widget->setParent(host_);
    widget->setGeometry(0, 0, host_->width(), host_->height());
    widget->show();
  }
  AdjustLayout();
}

void CDockablePaneWithFrame::SetToolBar(QToolBar* toolBar) {
  // A replaced tool bar is deleted here because the pane owns it; passing the current one again
  // must not destroy it.
  if (toolBar_ && toolBar_ != toolBar) delete toolBar_.data();
  toolBar_ = toolBar;
  if (toolBar) {
    toolBar->setParent(host_);
    toolBar->show();
  }
  AdjustLayout();
}

void CDockablePaneWithFrame::AdjustLayout() {
  if (!toolBar_ || !frameWidget_) return;
  int height = toolBar_->sizeHint().height();
  toolBar_->setGeometry(0, 0, host_->width(), height);
  // With a host of 300 by 200 and a bar 28 high, the frame gets y = 28 and height 172. A host
  // shorter than the bar gives height 0 instead of a negative one.
  frameWidget_->setGeometry(0, height, host_->width(), std::max(0, host_->height() - height));
}

bool CDockablePaneWithFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize) {
    // AdjustLayout returns early without a tool bar, so the full-size geometry has to be set first
    // for that case.
    if (frameWidget_) frameWidget_->setGeometry(0, 0, host_->width(), host_->height());
    AdjustLayout();
  }
  return DockPane::eventFilter(watched, event);
}

QWidget* CDockablePaneWithFrame::GetFocusWindow() const {
  if (CDockableFrame* frame = GetDockableFrame()) return frame->GetFocusWindow();
  if (auto* main = qobject_cast<QMainWindow*>(frameWidget_.data())) return main->centralWidget();
  return nullptr;
}

void CDockablePaneWithFrame::focusInEvent(QFocusEvent* event) {
  if (QWidget* w = GetFocusWindow()) w->setFocus(event->reason());
  DockPane::focusInEvent(event);
}

// Accepting the event keeps Qt from passing it on to the parent widget.
void CDockablePaneWithFrame::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

bool CDockablePaneWithFrame::CanCloseHidden() {
  kv::doc::Document* document = frame_ ? frame_->GetActiveDocument() : nullptr;
  if (!document) return true;
  // Shown before the question, so the user can see the document it is about. Refresh hides the
  // pane again if the document agrees.
  show();
  return document->CanCloseFrame(frame_);
}

bool CDockablePaneWithFrame::HideIfClosable() {
  // Qt also reports a pane as not visible while its parent window is hidden; the document is not
  // asked then either.
  if (!isVisible()) return true;
  if (kv::doc::Document* document = frame_ ? frame_->GetActiveDocument() : nullptr) {
    show();
    if (!document->CanCloseFrame(frame_)) return false;
  }
  hide();
  return true;
}

void CDockablePaneWithFrame::CloseAgreed() {
  // The flag is not reset, as the pane is on its way to deletion. A second posted call, or one
  // made while the document closes, returns here.
  if (closing_) return;
  closing_ = true;
  // Closing the document or frame may destroy this pane, so the last line goes through the guarded
  // pointer.
  QPointer<CDockablePaneWithFrame> self(this);
  // frame_ is a raw pointer and does not clear itself, so the guarded frameWidget_ tells whether
  // the frame still exists.
  kv::doc::Frame* frame = frameWidget_ ? frame_ : nullptr;
  kv::doc::Document* document = frame ? frame->GetActiveDocument() : nullptr;
  if (document != nullptr && document->autoDelete) {
    std::vector<kv::doc::Frame*> frames = document->Frames();
    // The document closes only when no other frame shows it; an empty list passes as well. With
    // two frames, only this one is destroyed and the document stays open.
    if (std::all_of(frames.begin(), frames.end(), [&](kv::doc::Frame* f) { return f == frame; })) {
      document->OnCloseDocument();  // destroys this frame with the document's others
      frame = nullptr;
    }
  }
  if (frame != nullptr) frame->DestroyFrame();
  // DestroyFrame may already have posted a deletion of this pane; Qt accepts repeated deleteLater
  // calls on one object.
  if (self) self->deleteLater();
}

// ---- the pane registry

void PaneRegistry::Add(CDockablePaneWithFrame* pane) {
  if (pane != nullptr && !Contains(pane)) panes_.push_back(pane);
}

void PaneRegistry::Remove(CDockablePaneWithFrame* pane) { panes_.erase(std::remove(panes_.begin(), panes_.end(), pane), panes_.end()); }

bool PaneRegistry::Contains(const CDockablePaneWithFrame* pane) const { return std::find(panes_.begin(), panes_.end(), pane) != panes_.end(); }

void PaneRegistry::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  // A document asked here may open a message box, which may run this again: the copy and the
  // guard keep the walk sound.
  std::vector<QPointer<CDockablePaneWithFrame>> panes(panes_.begin(), panes_.end());
  for (const auto& pane : panes) {
    // Closed by the user: hidden itself and its view action cleared (a pane behind another
    // pane's tab is neither).
    if (!pane || !Contains(pane) || !pane->isHidden() || pane->toggleViewAction()->isChecked()) continue;
    if (!pane->CanCloseHidden()) continue;  // shown again
    // CanCloseHidden has shown the pane if it holds a document, so it is hidden again while the
    // close is pending.
    pane->hide();
    CDockablePaneWithFrame* target = pane.data();
    // Queued so that nothing is destroyed during the walk. The pane is the context object, so Qt
    // drops the call if the pane dies first.
    QMetaObject::invokeMethod(target, [target] { target->CloseAgreed(); }, Qt::QueuedConnection);
  }
  refreshing_ = false;
}

void PaneRegistry::StartTimer(QObject* parent, int intervalMs) {
  // Every call creates another timer, so one call is enough. Destroying the parent ends it; the
  // registry must outlive it because the lambda holds this.
  auto* timer = new QTimer(parent);
  QObject::connect(timer, &QTimer::timeout, timer, [this] { Refresh(); });
  timer->start(intervalMs);
}

PaneRegistry& GetPaneRegistry() {
  static PaneRegistry registry;
  return registry;
}

// ---- frames in docked panes

CDockableFrame::CDockableFrame() : QMainWindow(nullptr) {
  // QMainWindow is a top-level window by default; this flag lets it sit inside the pane's host.
  setWindowFlags(Qt::Widget);
  setAttribute(Qt::WA_DeleteOnClose, false);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // A null now means that the application lost the focus, which is not a move between widgets.
    // On return old is null, counts as outside, and the frame activates again.
    if (destroyed_ || activating_ || now == nullptr) return;
    bool wasInside = old != nullptr && (old == this || isAncestorOf(old));
    bool isInside = now == this || isAncestorOf(now);
    if (isInside && !wasInside) {
      activating_ = true;
      OnFocusEntered();
      activating_ = false;
    }
  });
}

CDockableFrame::~CDockableFrame() {
  // Set before the views are deleted, since deleting a focused view moves the focus and would call
  // the handler on a half-destroyed frame.
  destroyed_ = true;
  disconnect(qApp, nullptr, this, nullptr);
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->ForgetDockedFrame(this);
  if (HelpContext* help = HelpContext::Current(); help != nullptr && helpNotifier.GetObserver() == help) helpNotifier.Detach(help);
  // Empty if DestroyFrame ran before; otherwise the frame deletes its views here.
  for (kv::doc::View* view : views_) {
    if (auto* widget = dynamic_cast<QWidget*>(view)) {
      widget->setParent(nullptr);
      delete widget;
    } else {
      delete view;
    }
  }
}

void CDockableFrame::BindHelp() {
  if (HelpContext* help = HelpContext::Current()) helpNotifier.Attach(help);
}

bool CDockableFrame::LoadFrame(unsigned resourceId, CDockablePaneWithFrame* pane, const kv::doc::CreateContext& context) {
  resourceId_ = resourceId;
  // An id given through SetHelpId before loading wins over the resource id.
  if (helpId_ == 0) helpId_ = resourceId;
  accelerators_ = kv::gui::AcceleratorTable::FromResource(resourceId);
  // Without a view the frame is still bound to its pane, recorded and reported as loaded.
  if (kv::doc::View* view = kv::doc::Frame::CreateView(context)) {
    if (auto* widget = dynamic_cast<QWidget*>(view)) setCentralWidget(widget);
    views_.push_back(view);
    activeView_ = view;
    if (context.document != nullptr) context.document->AddView(view);
  }
  BindHelp();
  if (pane != nullptr) {
    pane_ = pane;
    pane->SetFrame(this);
  }
  if (IsRecorded())
    if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->AddDockedFrame(this);
  return true;
}

// Relies on the resource id and pane of an earlier LoadFrame; before one they are 0 and null.
bool CDockableFrame::Create(const kv::doc::CreateContext& context) { return LoadFrame(resourceId_, pane_, context); }

bool CDockableFrame::FocusInside() const {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && (focus == this || isAncestorOf(focus));
}

QWidget* CDockableFrame::GetFocusWindow() const {
  if (auto* widget = dynamic_cast<QWidget*>(activeView_)) return widget;
  for (QWidget* child : findChildren<QWidget*>())
    if (child->property("kvId").toInt() == kFirstPaneId) return child;
  return nullptr;
}

void CDockableFrame::OnActivateInPane() {
  kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current();
  if (main != nullptr) main->SetFrameMenu(resourceId_);
  helpNotifier.Notify(HID_BASE_RESOURCE + helpId_);
  if (pane_ != nullptr) {
    pane_->show();
    pane_->raise();
  }
  if (main != nullptr) main->SetActiveDockedFrame(this);
  QWidget* focus = GetFocusWindow();
  QWidget* now = QApplication::focusWidget();
  // Leaves the focus alone when it is already in the target or a descendant, so a click into an
  // inner field keeps its place.
  if (focus != nullptr && now != focus && !(now != nullptr && focus->isAncestorOf(now))) focus->setFocus(Qt::OtherFocusReason);
}

void CDockableFrame::Activate() {
  bool was = activating_;
  activating_ = true;
  OnActivateInPane();
  // Restores the earlier value rather than false, so a nested call does not lift the outer guard.
  activating_ = was;
}

void CDockableFrame::ActivateFrame(bool show) {
  Activate();
  if (show) this->show();
}

void CDockableFrame::DestroyFrame() {
  if (destroyed_) return;
  // Set first, so the focus moves caused by hiding and deleting views are ignored.
  destroyed_ = true;
  // The views leave their documents now; the windows go later, the pane taking the frame.
  for (kv::doc::View* view : views_) {
    if (auto* widget = dynamic_cast<QWidget*>(view)) {
      widget->hide();
      widget->setParent(nullptr);
      delete widget;
    } else {
      delete view;
    }
  }
  // The destructor walks the same list, so it must not find the deleted views there.
  views_.clear();
  activeView_ = nullptr;
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->ForgetDockedFrame(this);
  if (pane_ != nullptr) {
    pane_->hide();
    // The frame is a descendant of the pane and is deleted with it; only a frame without a pane
    // deletes itself.
    pane_->deleteLater();
  } else {
    deleteLater();
  }
}

void CDockableFrame::OnUpdateFrameTitle(bool addToTitle) {
  kv::doc::Document* document = GetActiveDocument();
  if (!addToTitle || document == nullptr) return;
  const QString title = kv::gui::ToQString(kv::gui::ChildFrameTitle({}, document->GetTitle(), WindowNumber()));
  setWindowTitle(title);
  if (pane_ != nullptr) pane_->setWindowTitle(title);
}

void CDockableFrame::OnIdleUpdateCmdUI() {
  const kv::gui::UpdateFunction update = kv::gui::FrameUpdater(*this);
  for (QToolBar* bar : findChildren<QToolBar*>())
    if (auto* ex = dynamic_cast<kv::gui::ToolBarEx*>(bar)) ex->UpdateCmdUI(update);
  // The pane's tool bar is a child of the host, not of this frame, so the search above does not
  // reach it.
  if (pane_ != nullptr)
    if (auto* ex = dynamic_cast<kv::gui::ToolBarEx*>(pane_->GetToolBar())) ex->UpdateCmdUI(update);
}

void CDockableFrameChild::OnActivateInPane() {
  if (helpNotifier.GetObserver() != nullptr) helpNotifier.Notify(HID_BASE_RESOURCE + HelpId());
  if (owner_ != nullptr) {
    QMdiSubWindow* sub = owner_->SubWindow();
    bool active = sub != nullptr && sub->mdiArea() != nullptr && sub->mdiArea()->activeSubWindow() == sub;
    // Skipped when the child window is active and holds the focus in this frame, as there is
    // nothing left to activate.
    if (!(active && FocusInside())) owner_->ActivateFrame(false);
  }
  QWidget* focus = GetFocusWindow();
  QWidget* now = QApplication::focusWidget();
  if (focus != nullptr && now != focus && !(now != nullptr && focus->isAncestorOf(now))) focus->setFocus(Qt::OtherFocusReason);
}

}  // namespace kv::ui
