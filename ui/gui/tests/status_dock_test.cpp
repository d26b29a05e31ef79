// The formatted status bar and the dock pane that hosts a frame: markup panes beside plain
// ones, the tool bar over the frame, closing a hidden pane only when its document agrees.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <gtest/gtest.h>

#include "platform/doc/document.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::ui {
namespace {

TEST(StatusBarFmt, MarkupPanesDrawFormattedAndKeepTheirText) {
  kv::gui::testing::OffscreenApplication();
  CStatusBarFmt bar;
  bar.SetPanes({280, 100});
  bar.resize(600, 24);
  bar.SetPaneText(0, "B{-n} = 1 T", false);
  bar.SetPaneText(1, "Ready", false);
  bar.show();
  gfx::RecordingDC dc;
  ASSERT_TRUE(bar.DrawPane(dc, 0, {0, 0, 200, 20}));
  auto texts = dc.OfKind(gfx::Primitive::Kind::Text);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "B");
  EXPECT_EQ(texts[1]->text, "n");
  EXPECT_LT(std::abs(texts[1]->state.font.height), std::abs(texts[0]->state.font.height));
  EXPECT_EQ(bar.PaneText(0), "B{-n} = 1 T");  // the pane keeps its text

  gfx::RecordingDC plain;
  EXPECT_FALSE(bar.DrawPane(plain, 1, {0, 0, 100, 20}));  // plain text: the bar's own drawing
  EXPECT_TRUE(plain.OfKind(gfx::Primitive::Kind::Text).empty());
  EXPECT_FALSE(bar.DrawPane(plain, 0, {0, 0, 0, 20}));  // empty rectangle
  // A bordered pane insets the text by 2 pixels.
  bar.SetPaneText(1, "{ga}", false);
  gfx::RecordingDC bordered;
  ASSERT_TRUE(bar.DrawPane(bordered, 1, {0, 0, 100, 20}));
  EXPECT_GE(bordered.OfKind(gfx::Primitive::Kind::Text).front()->rect.left, 2);
  // Painting through the widgets runs the markup path without touching the texts.
  (void)bar.PaneLabel(0)->grab();
  (void)bar.PaneLabel(1)->grab();
  EXPECT_EQ(bar.PaneText(1), "{ga}");

  gfx::RecordingDC clip;
  gfx::Rect box;
  clip.IntersectClipRect({0, 0, 100, 50});
  CStatusBarFmt::ExcludeBorders(clip, 1, 2, 3, 4);
  clip.GetClipBox(box);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 97);
  EXPECT_EQ(box.bottom, 46);
}

class RefusingDocument : public kv::doc::Document {
public:
  bool CanCloseFrame(kv::doc::Frame*) override { ++asked; return allow; }
  bool allow = false;
  int asked = 0;
};

class DocFrame : public kv::doc::Frame {
public:
  bool Create(const kv::doc::CreateContext&) override { return true; }
  kv::doc::View* GetActiveView() const override { return nullptr; }
  kv::doc::Document* GetActiveDocument() const override { return document; }
  void ActivateFrame(bool) override {}
  void DestroyFrame() override {}
  kv::doc::Document* document = nullptr;
};

TEST(DockablePaneWithFrame, ToolBarOnTopFrameBelowAndClosingAsksTheDocument) {
  kv::gui::testing::OffscreenApplication();
  QMainWindow main;
  auto* pane = new CDockablePaneWithFrame("Values", 59420, &main);
  main.addDockWidget(Qt::LeftDockWidgetArea, pane);
  auto* frame = new QMainWindow;
  auto* edit = new QLineEdit;
  frame->setCentralWidget(edit);
  DocFrame docFrame;
  pane->SetFrame(frame, &docFrame);
  main.resize(600, 400);
  main.show();
  QApplication::processEvents();
  QWidget* host = frame->parentWidget();
  EXPECT_EQ(frame->geometry(), QRect(0, 0, host->width(), host->height())) << "no tool bar: the whole client area";

  auto* bar = new QToolBar;
  bar->addAction("Copy");
  pane->SetToolBar(bar);
  pane->resize(250, 300);
  QApplication::processEvents();
  int h = bar->sizeHint().height();
  EXPECT_EQ(bar->geometry(), QRect(0, 0, host->width(), h));
  EXPECT_EQ(frame->geometry(), QRect(0, h, host->width(), host->height() - h));
  EXPECT_EQ(pane->GetFocusWindow(), edit);

  // No document: a hidden pane may close, a visible one hides.
  EXPECT_TRUE(pane->CanCloseHidden());
  RefusingDocument document;
  docFrame.document = &document;
  pane->hide();
  EXPECT_FALSE(pane->CanCloseHidden());
  EXPECT_TRUE(pane->isVisible()) << "shown again while the document refuses";
  EXPECT_FALSE(pane->HideIfClosable());
  EXPECT_TRUE(pane->isVisible());
  document.allow = true;
  EXPECT_TRUE(pane->HideIfClosable());
  EXPECT_FALSE(pane->isVisible());
  EXPECT_TRUE(pane->HideIfClosable());  // invisible: nothing asked
  EXPECT_EQ(document.asked, 3);
}

}  // namespace
}  // namespace kv::ui
