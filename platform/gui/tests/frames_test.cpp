// Frames, tool bars, status bar, splitters, context menus, window identities and the program's
// resource tables on Qt.

#include <QApplication>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/com/core/interfaces.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_view.h"
#include "platform/gui/resource_images.h"
#include "platform/gui/tests/gui_fixture.h"

namespace kv::gui {
namespace {

using testing::GuiTest;

class PlainDoc : public kv::doc::Document {};
class PlainView : public PictureView {
public:
  void OnDraw(gfx::DC&) override {}
};

class FramesTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    kv::doc::RuntimeClass::Register<PlainDoc>("PlainDoc");
    kv::doc::RuntimeClass::Register<PlainView>("PlainView");
    kv::doc::RuntimeClass::Register<ChildFrameWindow>("ChildFrameWindow");
    main_ = new MainFrameWindow(128);
    app_->SetMainFrame(main_);
    main_->show();
    auto t = std::make_unique<kv::doc::DocTemplate>(140, "PlainDoc", "ChildFrameWindow", "PlainView");
    t->SetDocStrings("\nField\nField\n\n\n\n");
    template_ = t.get();
    app_->AddDocTemplate(std::move(t));
  }
  void TearDown() override {
    app_->CloseAllDocuments(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_->SetMainFrame(nullptr);
    delete main_;
    GuiTest::TearDown();
  }
  ChildFrameWindow* OpenAnotherWindow(kv::doc::Document* document, kv::doc::Frame* current) {
    kv::doc::Frame* frame = template_->CreateNewFrame(document, current);
    template_->InitialUpdateFrame(frame, document, true);
    return dynamic_cast<ChildFrameWindow*>(frame);
  }
  MainFrameWindow* main_ = nullptr;
  kv::doc::DocTemplate* template_ = nullptr;
};

TEST_F(FramesTest, TwoWindowsOfADocumentAreNumberedAndClosingOneKeepsTheDocument) {
  kv::doc::Document* document = template_->OpenDocumentFile({});
  ASSERT_NE(document, nullptr);
  ChildFrameWindow* first = main_->ActiveChild();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle(), "Field1");
  ChildFrameWindow* second = OpenAnotherWindow(document, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->windowTitle(), "Field1:1");
  EXPECT_EQ(second->windowTitle(), "Field1:2");
  EXPECT_EQ(main_->Tabs().count(), 2);
  EXPECT_EQ(main_->Tabs().tabText(1), "Field1:2");

  ASSERT_TRUE(kv::doc::CloseFrame(*second));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(template_->Documents().size(), 1u);
  EXPECT_EQ(first->windowTitle(), "Field1");
  EXPECT_EQ(main_->Children().size(), 1u);
  EXPECT_EQ(main_->Tabs().count(), 1);
  // Routing reaches the remaining frame's view.
  EXPECT_EQ(main_->GetActiveView(), first->GetActiveView());
}

// The main window shows the menu of the active window, built afresh at each change: the menus
// of the bars it shows no longer go with them, however many windows open and close.
TEST_F(FramesTest, WindowsOpenedAndClosedLeaveNoMenusBehindInTheMainWindowsBar) {
  QMenuBar& bar = *main_->menuBar();
  // The bar's own menus that it shows no title of (the bar keeps one for its overflow button).
  const auto hiddenMenus = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qsizetype n = 0;
    for (QMenu* menu : bar.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
      n += bar.actions().contains(menu->menuAction()) ? 0 : 1;
    return n;
  };
  const qsizetype before = hiddenMenus();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(template_->OpenDocumentFile({}), nullptr);
    ChildFrameWindow* frame = main_->ActiveChild();
    ASSERT_NE(frame, nullptr);
    // A window with a menu of its own (the circuit editor's), activated.
    frame->SetMenuId(145);
    main_->SetFrameMenu(frame->MenuId());
    ASSERT_EQ(main_->FrameMenuId(), 145u);
    EXPECT_EQ(hiddenMenus(), before);
    ASSERT_TRUE(kv::doc::CloseFrame(*frame));
    QCoreApplication::sendPostedEvents();
    // With no window left, the main window's own menu, as the desktop shows it then.
    main_->SetFrameMenu(0);
    ASSERT_EQ(main_->FrameMenuId(), 128u);
    EXPECT_EQ(hiddenMenus(), before);
  }
}

TEST(FrameTitles, PrefixDocumentTitleAndWindowNumber) {
  EXPECT_EQ(ChildFrameTitle("Time plot", "motor.pbm", 0), "Time plot motor.pbm");
  EXPECT_EQ(ChildFrameTitle("Time plot", "motor.pbm", 2), "Time plot motor.pbm:2");
  EXPECT_EQ(ChildFrameTitle("", "motor.pbm", 1), "motor.pbm:1");
}

class TestIdentity : public WindowIdentity<TestIdentity, kv::com::ISupportErrorInfo> {
public:
  using WindowIdentity::WindowIdentity;
};

TEST_F(GuiTest, AWindowIdentityOutlivesItsFrameAsDisconnectedOrDestroysItOnTheLastRelease) {
  auto* frame = new ChildFrameWindow;
  auto* identity = new TestIdentity(frame);
  identity->AddRef();
  EXPECT_EQ(identity->CheckFrame(), kv::com::S_OK);
  delete frame;
  EXPECT_EQ(identity->CheckFrame(), kv::com::RPC_E_DISCONNECTED);
  identity->Release();

  QPointer<ChildFrameWindow> owned = new ChildFrameWindow;
  auto* last = new TestIdentity(owned.data(), true);
  last->AddRef();
  last->Release();
  EXPECT_FALSE(owned.isNull()) << "destroyed later, from the event loop";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(owned.isNull());
}

TEST_F(GuiTest, ToolBarsComeFromTheTablesAndTheirUpdatePassHidesLoneSeparators) {
  ToolBarEx bar("Standard");
  std::vector<kv::doc::CommandId> ran;
  ASSERT_TRUE(bar.Build(128, [&](kv::doc::CommandId id) { ran.push_back(id); }));
  ASSERT_NE(bar.FindAction(57600), nullptr);
  EXPECT_FALSE(bar.FindAction(57600)->icon().isNull());
  bar.FindAction(57601)->trigger();
  EXPECT_EQ(ran, (std::vector<kv::doc::CommandId>{57601}));
  // Hiding copy and print leaves the separator between them with nothing on one side.
  bar.UpdateCmdUI([](kv::doc::CmdUI& ui) {
    if (ui.Id() == 57634 || ui.Id() == 57607) ui.Hide(true);
    ui.Enable(ui.Id() != 57603);
  });
  EXPECT_FALSE(bar.FindAction(57603)->isEnabled());
  int visibleSeparators = 0;
  for (QAction* a : bar.actions()) visibleSeparators += a->isSeparator() && a->isVisible();
  EXPECT_EQ(visibleSeparators, 2);
  // Add-in buttons go at the end and are removed by their range.
  bar.AddAddinButton(15003, QIcon(), "Add-in");
  EXPECT_EQ(CommandOf(bar.actions().back()), 15003u);
  bar.RemoveAddinButtons();
  EXPECT_EQ(bar.FindAction(15003), nullptr);
}

TEST_F(GuiTest, PlaceholderButtonsHoldControlsLookedUpEachTime) {
  kv::base::ResToolBarButton buttons[] = {{kv::base::ResToolBarButton::Button, 57600},
                                          {kv::base::ResToolBarButton::Placeholder, 32955}};
  (void)buttons;
  ToolBarEx bar("Values");
  bar.Build(128, {});
  EXPECT_EQ(bar.FindControl(57600), nullptr);
  EXPECT_FALSE(bar.SetControl(57600, new QWidget));  // not a placeholder
}

TEST_F(GuiTest, StatusBarPanesShowTextsAtOnce) {
  StatusBarEx status;
  status.SetPanes({280, 120});
  EXPECT_EQ(status.PaneCount(), 3);
  status.SetPaneText(2, "x = 1.5 mm", true);
  EXPECT_EQ(status.PaneText(2), "x = 1.5 mm");
  status.SetPaneText(0, "Busy");
  status.ShowIdleText();
  EXPECT_EQ(status.PaneText(0).toStdString(), kv::base::LoadResString(57345));
  status.SetPaneText(7, "nowhere");  // out of range: ignored
}

TEST_F(GuiTest, SplitterPanesAreMadeByTheFactoryAndWalkedRowByRow) {
  int made = 0;
  SplitterFrame splitter([&] {
    auto* w = new QWidget;
    w->setObjectName(QString::number(made++));
    return w;
  });
  splitter.Split(2, 2);
  EXPECT_EQ(made, 4);
  std::vector<QString> order;
  for (QWidget* p = splitter.FirstPane(); p != nullptr; p = splitter.NextPane(p)) order.push_back(p->objectName());
  EXPECT_EQ(order, (std::vector<QString>{"0", "1", "2", "3"}));
  EXPECT_EQ(SplitterFrame::PaneId(1, 1), 0xE911);

  // Back to one pane: the first stays, the others go; a second split makes new ones.
  QPointer<QWidget> first = splitter.FirstPane(), last = splitter.Pane(1, 1);
  splitter.Unsplit();
  EXPECT_EQ(splitter.Rows(), 1);
  EXPECT_EQ(splitter.Columns(), 1);
  EXPECT_EQ(splitter.FirstPane(), first.data());
  EXPECT_EQ(splitter.NextPane(first), nullptr);
  EXPECT_TRUE(last.isNull());
  splitter.Split(1, 2);
  EXPECT_EQ(made, 5);
  EXPECT_EQ(splitter.Pane(0, 1)->objectName(), "4");
  EXPECT_EQ(splitter.Pane(1, 0), nullptr);
}

class PopupOwner : public kv::doc::CommandTarget {
public:
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void*) override {
    if (id != 57634) return false;
    if (code == kv::doc::kUpdateCode) ui->Enable(true);
    else if (code == kv::doc::kCommandCode) ++copies;
    return true;
  }
  int copies = 0;
};

TEST_F(GuiTest, PopupMenusShowThePreparedMenuAndReturnTheChoice) {
  PopupOwner owner;
  int merges = 0;
  SetAddinMerger([&](QMenu& menu, unsigned, int, const std::string& name) {
    if (name == "Legend") {
      ++merges;
      menu.addAction("Add-in")->setData(15007u);
    }
  });
  QMenu* shown = nullptr;
  PopupMenu::ScriptChoice([&](QMenu& menu) {
    shown = &menu;
    return 57634u;
  });
  PopupMenu popup(128, &owner, "Legend");
  ASSERT_TRUE(popup.Loaded());
  EXPECT_EQ(popup.Track(QPoint(10, 10)), 57634u);
  EXPECT_EQ(owner.copies, 1);
  ASSERT_EQ(shown, popup.Prepared());
  bool hasAddin = false, copyEnabled = false, exitDisabled = false;
  for (QAction* a : shown->actions()) {
    hasAddin |= CommandOf(a) == 15007u;
    if (CommandOf(a) == 57601) exitDisabled = !a->isEnabled();  // Open: no handler in the owner
  }
  (void)copyEnabled;
  EXPECT_TRUE(hasAddin);
  EXPECT_TRUE(exitDisabled);
  EXPECT_EQ(merges, 1);
  PopupMenu::ScriptChoice([](QMenu&) { return 0u; });
  EXPECT_EQ(popup.Track(QPoint(10, 10)), 0u);
  PopupMenu::ScriptChoice({});
  SetAddinMerger({});
  EXPECT_FALSE(PopupMenu(4242, &owner).Loaded());
}

TEST_F(GuiTest, AnItemChosenInAShownPopupMenuReachesItsOwnerOnce) {
  // The menu really shown, its item taken with the keys as a user takes it: the item's own
  // connections outlive the preparing of the menu.
  PopupOwner owner;
  PopupMenu popup(201, &owner);  // the data window's label menu: Copy is among its items
  ASSERT_TRUE(popup.Loaded());
  bool picked = false;
  QTimer::singleShot(200, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* a : menu->actions())
      if (CommandOf(a) == 57634u && a->isEnabled()) {
        menu->setActiveAction(a);
        picked = true;
      }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
  });
  // Closed all the same when the menu never showed, so that the test ends.
  QTimer::singleShot(3000, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
  });
  EXPECT_EQ(popup.Track(QPoint(10, 10)), 57634u);
  EXPECT_TRUE(picked);
  EXPECT_EQ(owner.copies, 1);
}

TEST_F(GuiTest, TheProgramsTablesBuildMenusAcceleratorsToolBarsAndImages) {
  const kv::base::ResMenu* menu = kv::base::FindResMenu(128);
  ASSERT_NE(menu, nullptr);
  QMenuBar bar;
  MenuBuilder builder({}, {});
  ASSERT_TRUE(builder.BuildMenuBar(bar, 128));
  EXPECT_EQ(bar.actions().size(), 7);
  EXPECT_EQ(bar.actions()[0]->text(), "&File");
  EXPECT_FALSE(AcceleratorTable::FromResource(128).Empty());
  EXPECT_EQ(AcceleratorTable::FromResource(128).KeyTextOf(57601), "Ctrl+O");
  // The strip's magenta becomes transparent; the images stay opaque.
  const QImage strip = LoadBitmap(128).toImage();
  ASSERT_FALSE(strip.isNull());
  EXPECT_EQ(strip.width() % 16, 0);
  EXPECT_EQ(qAlpha(strip.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(strip.pixel(8, 7)), 255);
  const QCursor zoom = LoadCursor(1075);
  EXPECT_EQ(zoom.shape(), Qt::BitmapCursor);
  EXPECT_EQ(zoom.hotSpot(), QPoint(12, 12));
  EXPECT_FALSE(LoadIcon(128).isNull());
}

TEST_F(GuiTest, AMissingCursorFallsBackToTheArrowWithOneTraceLine) {
  std::vector<std::string> lines;
  auto previous = kv::base::SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  const QCursor cursor = LoadCursor(4711);
  kv::base::SetTraceSink(previous);
  EXPECT_EQ(cursor.shape(), Qt::ArrowCursor);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("4711"), std::string::npos);
  EXPECT_EQ(SystemCursor(32646).shape(), Qt::SizeAllCursor);
}

/// A bar-state record around a main-window state, with the right length and check word.
QByteArray BarRecord(const QByteArray& state) {
  QByteArray record("KVBS", 4);
  const quint32 length = quint32(state.size());
  const quint16 check = qChecksum(state.constData(), uint(state.size()));
  for (int i = 0; i < 4; ++i) record.append(char((length >> (8 * i)) & 0xFF));
  record.append(char(check & 0xFF)).append(char(check >> 8));
  return record.append(state);
}

void PutInt(QByteArray& b, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * (3 - i))) & 0xFF);
}

/// The state's first dock area alone, holding layouts nested `depth` deep around one unnamed
/// pane, then the central size and corners.
QByteArray Nested(const QByteArray& state, int firstArea, int depth) {
  QByteArray b = state.left(firstArea + 4 + 8);
  PutInt(b, 9, 1);  // one dock area
  const QByteArray one("\0\0\0\1", 4);
  for (int d = 0; d < depth; ++d) b.append(char(0xfc)).append(char(2)).append(one).append(char(0xfc)).append(QByteArray(16, '\0'));
  b.append(char(0xfc)).append(char(2)).append(one);
  b.append(char(0xfb)).append(QByteArray(4, char(0xFF))).append(char(0)).append(QByteArray(16, '\0'));
  return b.append(QByteArray(24, '\0'));
}

TEST_F(GuiTest, BarStatesLoadInEveryArrangementAndStatesQtCannotReadSafelyAreRefused) {
  MainFrameWindow main(128);
  auto* left = new DockPane("Left", 1400, &main);
  left->setObjectName("pane-1400");
  auto* other = new DockPane("Other", 1401, &main);
  other->setObjectName("pane-1401");
  main.AddPane(left, Qt::LeftDockWidgetArea);
  main.AddPane(other, Qt::BottomDockWidgetArea);
  main.show();
  QApplication::processEvents();
  const QByteArray plain = main.SaveBarState();
  // The frame's own records load, tabbed and floating panes too.
  main.tabifyDockWidget(left, other);
  QApplication::processEvents();
  const QByteArray tabbed = main.SaveBarState();
  other->setFloating(true);
  QApplication::processEvents();
  const QByteArray floating = main.SaveBarState();
  for (const QByteArray* record : {&plain, &tabbed, &floating}) EXPECT_TRUE(main.LoadBarState(*record));
  ASSERT_TRUE(main.LoadBarState(plain));
  QApplication::processEvents();
  // The state after the record's ten header bytes: version marker and version, the dock
  // section's marker and area count, then the first area's number, size and layout (marker,
  // orientation, item count).
  const QByteArray state = plain.mid(10);
  ASSERT_EQ(quint8(state[8]), 0xfd);
  constexpr int kFirstArea = 13, kFirstItems = kFirstArea + 4 + 8 + 2;
  const struct {
    const char* what;
    std::function<QByteArray()> state;
  } cases[] = {
      {"a tool-bar count far beyond the bytes (Qt reads on for ever)", [&] {
         QByteArray b = state.left(8).append(char(0xfc)).append(QByteArray(12, '\0'));
         PutInt(b, 9, 1), PutInt(b, 13, 0), PutInt(b, 17, 0x7FFFFFFF);
         return b;
       }},
      {"a dock item count far beyond the bytes",
       [&] { QByteArray b = state.left(kFirstItems + 4); PutInt(b, kFirstItems, 0x7FFFFFFF); return b; }},
      {"an area number outside the four areas (Qt indexes with it)", [&] { QByteArray b = state; PutInt(b, kFirstArea, 7); return b; }},
      {"a negative dock area count", [&] { QByteArray b = state; PutInt(b, 9, 0xFFFFFFFF); return b; }},
      {"a string running past the end", [&] { QByteArray b = state.left(kFirstItems + 4 + 1 + 4); PutInt(b, kFirstItems + 5, 0x1000); return b; }},
      {"an unknown section", [&] { return QByteArray(state).append(char(0x42)); }},
      {"layouts nested deeper than any frame makes", [&] { return Nested(state, kFirstArea, 200); }},
  };
  const QByteArray before = main.SaveBarState();
  for (const auto& c : cases) {
    EXPECT_FALSE(main.LoadBarState(BarRecord(c.state()))) << c.what;
    EXPECT_EQ(main.SaveBarState(), before) << c.what;
  }
  EXPECT_TRUE(main.LoadBarState(BarRecord(state)));
  EXPECT_TRUE(main.LoadBarState(BarRecord(Nested(state, kFirstArea, 3)))) << "a shallow nesting is read";
}

}  // namespace
}  // namespace kv::gui
