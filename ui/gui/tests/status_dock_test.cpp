// The formatted status bar and the dock pane that hosts a frame: markup panes beside plain
// ones, the tool bar over the frame, closing a hidden pane only when its document agrees.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QKeySequence>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>

#include "platform/doc/document.h"
#include "platform/base/res/resource_module.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/tests/gui_fixture.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::ui {
namespace {

// Exercises a status bar with markup panes, a dock pane that carries a frame, and the registry
// that closes hidden panes, on an offscreen application. The first two tests stand alone; the
// later ones share a fixture that installs two small menus, a main window and a help recorder, so
// that activating a frame shows in the menu id, the first menu's text and the recorded help ids.
// Much of the work is posted rather than done at once, so the tests deliver events before they
// check, and ask for deferred deletes by their type.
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
  // The clip is set first so that the borders are taken from a known box: right becomes 100 - 3 =
  // 97 and bottom 50 - 4 = 46. Four different widths make a mixed-up side show.
  clip.IntersectClipRect({0, 0, 100, 50});
  CStatusBarFmt::ExcludeBorders(clip, 1, 2, 3, 4);
  clip.GetClipBox(box);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 97);
  EXPECT_EQ(box.bottom, 46);
}

// Counts the question before answering it, so a test can tell a refusal from a question that was
// never put. It refuses until allow is set.
class RefusingDocument : public kv::doc::Document {
public:
  bool CanCloseFrame(kv::doc::Frame*) override { ++asked; return allow; }
  bool allow = false;
  int asked = 0;
};

// The document side of a frame, without a window. It hands out the pointer the test sets and does
// not own it; until then it answers null, the case of a frame without a document.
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
  // Read after SetFrame, which gives the frame its parent. The geometries below are in this
  // widget's coordinates.
  QWidget* host = frame->parentWidget();
  EXPECT_EQ(frame->geometry(), QRect(0, 0, host->width(), host->height())) << "no tool bar: the whole client area";

  auto* bar = new QToolBar;
  bar->addAction("Copy");
  pane->SetToolBar(bar);
  pane->resize(250, 300);
  QApplication::processEvents();
  int h = bar->sizeHint().height();
  EXPECT_EQ(bar->geometry(), QRect(0, 0, host->width(), h));
  // The bar takes its height hint off the top and the frame gets the rest: with a host 280 high
  // and a bar 30 high, the frame starts at 30 and is 250 high.
  EXPECT_EQ(frame->geometry(), QRect(0, h, host->width(), host->height() - h));
  EXPECT_EQ(pane->GetFocusWindow(), edit);

  // No document: a hidden pane may close, a visible one hides.
  EXPECT_TRUE(pane->CanCloseHidden());
  RefusingDocument document;
  docFrame.document = &document;
  // The refusal needs a hidden pane to start from. Showing it again also sets up the next step,
  // where HideIfClosable meets a visible pane.
  pane->hide();
  EXPECT_FALSE(pane->CanCloseHidden());
  EXPECT_TRUE(pane->isVisible()) << "shown again while the document refuses";
  EXPECT_FALSE(pane->HideIfClosable());
  EXPECT_TRUE(pane->isVisible());
  document.allow = true;
  EXPECT_TRUE(pane->HideIfClosable());
  EXPECT_FALSE(pane->isVisible());
  EXPECT_TRUE(pane->HideIfClosable());  // invisible: nothing asked
  // One question from CanCloseHidden and one from each HideIfClosable on the visible pane, refused
  // and then allowed. The calls without a document and on the invisible pane add none.
  EXPECT_EQ(document.asked, 3);
}

// ---- frames in docked panes and the pane registry

namespace docked {

using kv::base::ResMenuItem;
constexpr unsigned kDockedMenu = 201, kChildMenu = 202;
const ResMenuItem kDockedItems[] = {{ResMenuItem::Popup, 0, "&Docked"}, {ResMenuItem::Item, 32001, "&Run"}, {ResMenuItem::End, 0, ""}};
const ResMenuItem kChildItems[] = {{ResMenuItem::Popup, 0, "&Child"}, {ResMenuItem::Item, 32001, "&Run"}, {ResMenuItem::End, 0, ""}};
// The 3 is the row count of each table, with the End row included, and SetUp passes the number of
// menus as 2. Rows or menus added here need these counts raised too.
const kv::base::ResMenu kMenus[] = {{kDockedMenu, kDockedItems, 3}, {kChildMenu, kChildItems, 3}};

// Keeps the ids in the order they arrive, so a test can compare the whole list and also catch a
// notification too many.
class RecordingHelp : public HelpContext {
public:
  void Notify(unsigned long id) override { ids.push_back(id); }
  void PushHelpId() override {}
  unsigned long PopHelpId() override { return 0; }
  std::vector<unsigned long> ids;
};

class DockedTest : public kv::gui::testing::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    tables_.menus = kMenus;
    tables_.menuCount = 2;
    // The program module of the moment is passed in before the new one takes its place. The tables
    // hold menus 201 and 202 only, yet the tests expect the File menu of 128, so that one must
    // still be found through the older module.
    module_ = std::make_unique<kv::base::ResourceModule>("docked-test", nullptr, 0, kv::base::ProgramModule(), &tables_);
    kv::base::SetProgramModule(module_.get());
    HelpContext::SetCurrent(&help_);
    main_ = new kv::gui::MainFrameWindow(128);
    app_->SetMainFrame(main_);
    main_->resize(800, 600);
    main_->show();
    QApplication::setActiveWindow(main_);
  }
  void TearDown() override {
    // The application lets go of the main window before it is deleted. The deferred deletes then
    // run while the help recorder and the test module are still installed, and both are replaced
    // before the fixture's members are destroyed.
    app_->SetMainFrame(nullptr);
    delete main_;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HelpContext::SetCurrent(nullptr);
    kv::res::kelvane::RegisterAsProgram();
    GuiTest::TearDown();
  }
  /// A docked frame with an edit carrying the first pane id (the frame has no view).
  CDockableFrame* Dock(CDockablePaneWithFrame*& pane, QLineEdit*& edit) {
    pane = new CDockablePaneWithFrame("Doc", kDockedMenu, main_);
    main_->AddPane(pane, Qt::LeftDockWidgetArea);
    auto* frame = new CDockableFrame;
    edit = new QLineEdit;
    edit->setProperty("kvId", CDockableFrame::kFirstPaneId);
    frame->setCentralWidget(edit);
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so cannot
    // stand in a function that returns one.
    EXPECT_TRUE(frame->LoadFrame(kDockedMenu, pane, {}));
    return frame;
  }
  // An empty menu bar gives an empty string, so a missing menu fails the comparison instead of
  // indexing an empty list.
  QString FirstMenu() const { return main_->menuBar()->actions().isEmpty() ? QString() : main_->menuBar()->actions()[0]->text(); }

  // Passed to the module by address. Being declared before module_, it is destroyed after it.
  kv::base::ResUiTables tables_;
  std::unique_ptr<kv::base::ResourceModule> module_;
  RecordingHelp help_;
  kv::gui::MainFrameWindow* main_ = nullptr;
};

// Three menu ids tell where the menu comes from at each step: 128 is the main window's, 202 the
// child's and 201 the docked frame's.
TEST_F(DockedTest, ActivatingSwitchesTheMenuAndDestroyingGivesItBack) {
  auto* child = new kv::gui::ChildFrameWindow;
  child->SetMenuId(kChildMenu);
  main_->AddChild(child);
  child->show();
  child->ActivateFrame(true);
  QApplication::processEvents();
  EXPECT_EQ(main_->FrameMenuId(), kChildMenu);
  EXPECT_EQ(FirstMenu(), "&Child");

  CDockablePaneWithFrame* pane = nullptr;
  QLineEdit* edit = nullptr;
  CDockableFrame* frame = Dock(pane, edit);
  EXPECT_EQ(pane->GetDockableFrame(), frame);
  EXPECT_EQ(frame->GetHostPane(), pane);
  EXPECT_TRUE(GetPaneRegistry().Contains(pane));
  EXPECT_EQ(pane->GetFocusWindow(), edit);

  // Drops what the set-up and the child's activation recorded, so the list compared below holds
  // this activation only: 0x20000 + 201 = 131273.
  help_.ids.clear();
  frame->ActivateFrame(true);
  EXPECT_EQ(main_->FrameMenuId(), kDockedMenu);
  EXPECT_EQ(FirstMenu(), "&Docked");
  EXPECT_EQ(help_.ids, std::vector<unsigned long>{0x20000 + kDockedMenu});
  EXPECT_EQ(main_->ActiveDockedFrame(), frame);
  EXPECT_TRUE(pane->isVisible());
  EXPECT_TRUE(edit->hasFocus());

  // The frame goes with its pane; the menu returns to the active MDI child.
  QPointer<CDockablePaneWithFrame> watch(pane);
  frame->DestroyFrame();
  // Qt delivers a deferred delete outside a running event loop only when its type is named, so a
  // plain processEvents would leave the pane alive here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  EXPECT_FALSE(GetPaneRegistry().Contains(pane));
  EXPECT_EQ(main_->ActiveDockedFrame(), nullptr);
  EXPECT_EQ(main_->FrameMenuId(), kChildMenu);

  // Without an MDI child the main frame's own menu comes back.
  child->DestroyFrame();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Dock overwrites pane and edit, which still point to the destroyed widgets of the first round.
  frame = Dock(pane, edit);
  frame->ActivateFrame(true);
  EXPECT_EQ(FirstMenu(), "&Docked");
  delete pane;  // destroying the pane destroys the frame
  EXPECT_EQ(main_->FrameMenuId(), 128u);
  EXPECT_EQ(FirstMenu(), "&File");
}

TEST_F(DockedTest, ForgettingTheActiveDockedFrameRecordsAnotherAndFocusActivates) {
  CDockablePaneWithFrame *paneA = nullptr, *paneB = nullptr;
  QLineEdit *editA = nullptr, *editB = nullptr;
  CDockableFrame* a = Dock(paneA, editA);
  CDockableFrame* b = Dock(paneB, editB);
  // Dock put both panes on the left. Adding this one again moves it to the right, so the two no
  // longer share an area.
  main_->AddPane(paneB, Qt::RightDockWidgetArea);
  QApplication::processEvents();
  // The focus entering a frame from outside activates it.
  editB->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(main_->ActiveDockedFrame(), b);
  editA->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(main_->ActiveDockedFrame(), a);
  // The active frame is the one destroyed, which forces a new choice, and b is the only docked
  // frame left.
  a->DestroyFrame();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main_->ActiveDockedFrame(), b);
  // Both frames carry menu 201, so this tells that the main window's menu 128 did not come back
  // when a went.
  EXPECT_EQ(main_->FrameMenuId(), kDockedMenu) << "the recorded frame changed, the menu did not";
}

TEST_F(DockedTest, TheActiveDockedFramesKeysComeFirstWhileTheFocusIsInside) {
  CDockablePaneWithFrame* pane = nullptr;
  QLineEdit* edit = nullptr;
  CDockableFrame* frame = Dock(pane, edit);
  frame->Accelerators().Add(QKeySequence("Ctrl+R"), 32001);
  // A child of the main window but not of the frame: focusing it leaves the frame without leaving
  // the window.
  auto* outside = new QLineEdit(main_);
  outside->show();
  frame->ActivateFrame(true);
  QApplication::processEvents();
  ASSERT_TRUE(edit->hasFocus());
  auto targets = main_->AcceleratorTargets();
  ASSERT_GE(targets.size(), 2u);
  // The order of the list is its priority, so the frame's table has to be the first entry, ahead
  // of the main window's.
  EXPECT_EQ(targets[0].table, &frame->OwnAccelerators());
  EXPECT_EQ(targets[0].target, static_cast<kv::doc::CommandTarget*>(frame));
  EXPECT_EQ(targets[0].table->Find(QKeySequence("Ctrl+R")), std::optional<kv::doc::CommandId>(32001));
  // Elsewhere the main window's keys come alone.
  outside->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(outside->hasFocus());
  // Only the focus has moved since the check above, so the frame's table drops out for that reason
  // alone.
  for (const auto& t : main_->AcceleratorTargets()) EXPECT_NE(t.table, &frame->OwnAccelerators());
  delete pane;
}

TEST_F(DockedTest, AFrameInsideAChildActivatesItsChildOnly) {
  auto* owner = new kv::gui::ChildFrameWindow;
  auto* other = new kv::gui::ChildFrameWindow;
  owner->setCentralWidget(new QLineEdit);
  other->setCentralWidget(new QLineEdit);
  main_->AddChild(owner);
  main_->AddChild(other);
  owner->show();
  other->show();
  auto* side = new CDockablePaneWithFrame("Side", 59420, owner);
  owner->addDockWidget(Qt::LeftDockWidgetArea, side);
  auto* frame = new CDockableFrameChild(owner);
  auto* edit = new QLineEdit;
  frame->setCentralWidget(edit);
  edit->setProperty("kvId", CDockableFrame::kFirstPaneId);
  frame->LoadFrame(kDockedMenu, side, {});
  // The other child is made active first, so that the switch to the owner can only come from the
  // focus entering the frame.
  other->ActivateFrame(true);
  QApplication::processEvents();
  ASSERT_EQ(main_->ActiveChild(), other);

  help_.ids.clear();
  edit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(main_->ActiveChild(), owner);
  EXPECT_EQ(main_->ActiveDockedFrame(), nullptr);
  // Neither child was given a menu id, so 128 stays. The frame's own id, 201, reaches the help
  // context but not the menu bar.
  EXPECT_EQ(main_->FrameMenuId(), 128u) << "no menu of its own";
  EXPECT_EQ(help_.ids, std::vector<unsigned long>{0x20000 + kDockedMenu});
  EXPECT_TRUE(edit->hasFocus());
  owner->DestroyFrame();
  other->DestroyFrame();
}

class CountingFrame : public DocFrame {
public:
  void DestroyFrame() override { ++destroyed; }
  int destroyed = 0;
};

// Runs a second registry pass from inside the first. A nested pass that put the question again
// would end up here once more, so the count of 1 shows that it was turned away.
class ReenteringDocument : public RefusingDocument {
public:
  bool CanCloseFrame(kv::doc::Frame* frame) override {
    GetPaneRegistry().Refresh();  // a message box's idle work running the check again
    return RefusingDocument::CanCloseFrame(frame);
  }
};

TEST_F(DockedTest, RegistryClosesHiddenPanesWhoseDocumentAgrees) {
  auto* keep = new CDockablePaneWithFrame("Keep", 1, main_);
  auto* close = new CDockablePaneWithFrame("Close", 2, main_);
  auto* plain = new CDockablePaneWithFrame("Plain", 3, main_);
  for (auto* p : {keep, close, plain}) {
    main_->AddPane(p, Qt::LeftDockWidgetArea);
    p->show();
  }
  // The pane is in the registry already, so Add has to recognise it. Removing null below is
  // checked only by the call returning.
  GetPaneRegistry().Add(keep);  // twice: still one entry
  EXPECT_EQ(std::count(GetPaneRegistry().Panes().begin(), GetPaneRegistry().Panes().end(), keep), 1);
  GetPaneRegistry().Remove(nullptr);

  ReenteringDocument refusing;
  RefusingDocument agreeing;
  agreeing.allow = true;
  // This document lives on the stack, so it must not delete itself when its frame is closed.
  agreeing.autoDelete = false;
  CountingFrame keepFrame, closeFrame;
  keepFrame.document = &refusing;
  closeFrame.document = &agreeing;
  keep->SetFrame(new QWidget, &keepFrame);
  close->SetFrame(new QWidget, &closeFrame);
  QPointer<CDockablePaneWithFrame> watchKeep(keep), watchClose(close), watchPlain(plain);
  for (auto* p : {keep, close}) p->hide();

  // One pass meets three cases: keep is hidden and refused, close is hidden and agreed to, and
  // plain is visible.
  GetPaneRegistry().Refresh();
  EXPECT_EQ(refusing.asked, 1) << "the nested check does nothing";
  EXPECT_TRUE(keep->isVisible()) << "refused: shown again";
  EXPECT_FALSE(close->isVisible());
  EXPECT_TRUE(plain->isVisible()) << "visible panes are left alone";
  // The close is posted: the pane lives until the posted work runs.
  EXPECT_FALSE(watchClose.isNull());
  // Two deliveries are needed: the first runs the posted close, which schedules the pane's
  // deletion, and the second carries that deletion out.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watchClose.isNull());
  EXPECT_EQ(closeFrame.destroyed, 1);
  EXPECT_FALSE(watchKeep.isNull());
  EXPECT_FALSE(GetPaneRegistry().Contains(close));
  // A pane behind another pane's tab is not closed.
  auto* front = new CDockablePaneWithFrame("Front", 4, main_);
  auto* behind = new CDockablePaneWithFrame("Behind", 5, main_);
  main_->AddPane(front, Qt::RightDockWidgetArea);
  main_->AddPane(behind, Qt::RightDockWidgetArea);
  front->show();
  behind->show();
  main_->tabifyDockWidget(front, behind);
  // With front raised, behind is out of sight though nobody hid it. The pass has to tell that from
  // a pane that is really hidden.
  front->raise();
  QApplication::processEvents();
  QPointer<CDockablePaneWithFrame> watchBehind(behind);
  GetPaneRegistry().Refresh();
  // Both deliveries run before the check, so a close posted by mistake would have taken the pane
  // by then.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watchBehind.isNull());
  delete front;
  delete behind;
  // A hidden pane without a frame closes too.
  plain->hide();
  GetPaneRegistry().Refresh();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watchPlain.isNull());
  // Deleted here because the frame and document it refers to are locals, which are gone before
  // TearDown deletes the main window.
  delete keep;
}

}  // namespace docked

}  // namespace
}  // namespace kv::ui
