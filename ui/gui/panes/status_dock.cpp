#include "ui/gui/panes/status_dock.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionFrame>

#include "platform/doc/document.h"
#include "platform/gfx/colours.h"
#include "platform/gui/painter_dc.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

namespace {
constexpr unsigned kDT_VCENTER = 0x4;
}

// ---- status bar

CStatusBarFmt::CStatusBarFmt(QWidget* parent) : StatusBarEx(parent) { Watch(); }

void CStatusBarFmt::SetPanes(const std::vector<int>& widths) {
  StatusBarEx::SetPanes(widths);
  Watch();
}

void CStatusBarFmt::Watch() {
  for (int i = 0; i < PaneCount(); ++i) {
    PaneLabel(i)->removeEventFilter(this);
    PaneLabel(i)->installEventFilter(this);
  }
}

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
  if (label->frameShape() != QFrame::NoFrame) r = {r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
  gfx::COLORREF old = dc.SetTextColor(kv::gui::FromQColor(label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText)));
  int mode = dc.SetBkMode(gfx::TRANSPARENT);
  gfx::Font font;
  QFont qf = label->font();
  font.face = qf.family().toStdString();
  font.height = -(qf.pixelSize() > 0 ? qf.pixelSize() : int(qf.pointSizeF() * 96.0 / 72.0 + 0.5));
  gfx::Font oldFont = dc.SelectFont(font);
  CBitmapControl::DrawFormatted(dc, text.toStdString(), {r.left, (r.top + r.bottom) / 2}, kDT_VCENTER);
  dc.SelectFont(oldFont);
  dc.SetBkMode(mode);
  dc.SetTextColor(old);
  return true;
}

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
  host_->installEventFilter(this);
  host_->setAutoFillBackground(true);
  QPalette p = host_->palette();
  p.setColor(QPalette::Window, kv::gui::ToQColor(gfx::GetSysColor(gfx::COLOR_BTNSHADOW)));
  host_->setPalette(p);
  setWidget(host_);
  setFocusPolicy(Qt::StrongFocus);
}

CDockablePaneWithFrame::~CDockablePaneWithFrame() { delete toolBar_.data(); }

void CDockablePaneWithFrame::SetFrame(QWidget* widget, kv::doc::Frame* frame) {
  frameWidget_ = widget;
  frame_ = frame;
  if (widget) {
    widget->setParent(host_);
    widget->setGeometry(0, 0, host_->width(), host_->height());
    widget->show();
  }
  AdjustLayout();
}

void CDockablePaneWithFrame::SetToolBar(QToolBar* toolBar) {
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
  frameWidget_->setGeometry(0, height, host_->width(), std::max(0, host_->height() - height));
}

bool CDockablePaneWithFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize) {
    if (frameWidget_) frameWidget_->setGeometry(0, 0, host_->width(), host_->height());
    AdjustLayout();
  }
  return DockPane::eventFilter(watched, event);
}

QWidget* CDockablePaneWithFrame::GetFocusWindow() const {
  if (auto* main = qobject_cast<QMainWindow*>(frameWidget_.data())) return main->centralWidget();
  return nullptr;
}

void CDockablePaneWithFrame::focusInEvent(QFocusEvent* event) {
  if (QWidget* w = GetFocusWindow()) w->setFocus(event->reason());
  DockPane::focusInEvent(event);
}

void CDockablePaneWithFrame::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

bool CDockablePaneWithFrame::CanCloseHidden() {
  kv::doc::Document* document = frame_ ? frame_->GetActiveDocument() : nullptr;
  if (!document) return true;
  show();
  return document->CanCloseFrame(frame_);
}

bool CDockablePaneWithFrame::HideIfClosable() {
  if (!isVisible()) return true;
  if (kv::doc::Document* document = frame_ ? frame_->GetActiveDocument() : nullptr) {
    show();
    if (!document->CanCloseFrame(frame_)) return false;
  }
  hide();
  return true;
}

}  // namespace kv::ui
