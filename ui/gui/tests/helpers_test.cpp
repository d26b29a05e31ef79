// The small services: the private frame store, quantity texts, the wait status and the ticker.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/base/res/resource_module.h"
#include "platform/doc/headless_host.h"
#include "platform/gui/testing/offscreen_application.h"
#include "platform/doc/application.h"
#include "res/kelvane.h"
#include "ui/gui/misc/status_panes.h"
#include "ui/gui/misc/helpers.h"

namespace kv::ui {
namespace {

gfx::Bitmap Frame(int w, int h, std::uint32_t colour) { return gfx::Bitmap::Filled(w, h, colour); }

TEST(BitmapFrameStore, FramesLieAtGranularityMultiplesInAPrivateUnlinkedFile) {
  BitmapFrameStore store(65536);
  ASSERT_TRUE(store.Add(Frame(100, 100, 0xFF112233)));
  EXPECT_EQ(store.FrameBytes(), 65536u);  // 40000 bytes rounded up
  struct stat st {};
  // The file has no name any more, so its state is read through the open descriptor.
  ASSERT_EQ(::fstat(store.Descriptor(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u) << "unlinked after opening";
  EXPECT_EQ(st.st_size, 65536);
  // Another size is refused and changes nothing.
  EXPECT_FALSE(store.Add(Frame(50, 100, 0xFF000000)));
  // A frame of 50 by 100 pixels needs 20000 bytes and would round up to the same 65536, so the
  // refusal goes by the picture size and not by the room it takes.
  EXPECT_EQ(store.GetCount(), 1u);
  // Read, add, read again: the mapping is renewed.
  auto first = store.Get(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->At(99, 99), 0xFF112233u);
  ASSERT_TRUE(store.Add(Frame(100, 100, 0xFF445566)));
  auto second = store.Get(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->At(0, 0), 0xFF445566u);
  // The first frame is fetched again through Get after the Add, instead of through the earlier
  // pointer, and still has its pixels.
  EXPECT_EQ(store.Get(0)->At(50, 50), 0xFF112233u);
  EXPECT_EQ(store.Get(2), nullptr);
  store.Close();
  EXPECT_EQ(store.Get(0), nullptr);
}

TEST(QuantityDescriptor, NoneHasNoTexts) {
  const int none[5] = {0, 0, 0, 0, 0};
  QuantityDescriptor q(0, none);
  EXPECT_TRUE(q.IsNone());
  EXPECT_EQ(q.GetName(), "");
  EXPECT_EQ(q.GetComponentNames(0, false, 0), "");
  EXPECT_EQ(q.GetUnit(0, false, 0), "");
}

TEST(ProgressTicker, OneMoreStarEachSecondRestartingAfterTwenty) {
  ProgressTicker ticker;
  ticker.title = "Meshing ";
  EXPECT_EQ(ticker.Text(0, 0), "Meshing *");
  EXPECT_EQ(ticker.Text(1, 0), "Meshing **");
  // Second 0 shows one star, so second 19 would show twenty and second 20 starts again with one.
  // The loop asks for each second in turn, as a running ticker would.
  for (int k = 2; k < 20; ++k) ticker.Text(k, 0);
  EXPECT_EQ(ticker.Text(20, 0), "Meshing *");
}

TEST(WaitStatus, TheCursorEndsOnceWhenNoStatusBarShowsTheMessage) {
  gui::testing::OffscreenApplication();
  kv::doc::HeadlessHost host;
  // The host is a local object, so the previous one is kept and put back before this one goes out
  // of scope.
  kv::doc::Host* previous = kv::doc::SetCurrentHost(&host);
  {
    WaitStatus status(57345);
    // With a message but no status bar to show it, the wait cursor has already ended while the
    // object still lives. The check after the block proves that the destructor does not end it a
    // second time, which would give -1.
    EXPECT_EQ(host.WaitCursorDepth(), 0);
  }
  EXPECT_EQ(host.WaitCursorDepth(), 0);
  {
    WaitStatus status;
    EXPECT_EQ(host.WaitCursorDepth(), 1);
  }
  EXPECT_EQ(host.WaitCursorDepth(), 0);
  kv::doc::SetCurrentHost(previous);
}

// Answers for command 57601 alone. Returning false for other commands is what leaves New without a
// handler, so the update pass disables it.
class MenuOwner : public QWidget, public kv::doc::CommandTarget {
public:
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void*) override {
    if (id != 57601) return false;
    if (code == kv::doc::kUpdateCode) ui->SetCheck(1);
    if (code == kv::doc::kCommandCode) ++opened;
    return true;
  }
  int opened = 0;
};

TEST(PopupMenu, TracksTheFirstSubMenuAgainstItsOwner) {
  gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  MenuOwner owner;
  // The script picks the entry in place of a user. It is set on the class, not on one menu, so it
  // is cleared after use to keep it from later menus.
  gui::PopupMenu::ScriptChoice([&](QMenu&) { return 57601u; });
  PopupMenu popup(128, &owner, "View");
  ASSERT_TRUE(popup.Loaded());
  EXPECT_EQ(popup.Track({5, 5}, true), 57601u);
  // Track both returns the chosen command and sends it to the owner, which counts it.
  EXPECT_EQ(owner.opened, 1);
  gui::PopupMenu::ScriptChoice({});
  // The update pass: the owner's handler checks Open; New has no handler and is disabled.
  QMenu* menu = popup.Prepared();
  ASSERT_NE(menu, nullptr);
  UpdateMenuCommandUI(*menu, owner);
  for (QAction* a : menu->actions()) {
    if (gui::CommandOf(a) == 57601) {
      EXPECT_TRUE(a->isChecked());
    }
    if (gui::CommandOf(a) == 57600) {
      EXPECT_FALSE(a->isEnabled());
    }
  }
  EXPECT_FALSE(PopupMenu(4242, &owner).Loaded());
}

TEST(CKVComVariant, ChangesTypeInPlaceOrFromASource) {
  CKVComVariant v(com::Variant::FromUtf8("42"));
  EXPECT_EQ(v.ChangeTypeEx(com::VT_I4, 1033), com::S_OK);
  EXPECT_EQ(v.Type(), com::VT_I4);
  EXPECT_EQ(v.I4(), 42);
  const com::Variant source = com::Variant::FromUtf8("2.5");
  // With a source the old content, the integer 42, plays no part: the result is the source's text
  // converted to a double.
  EXPECT_EQ(v.ChangeTypeEx(com::VT_R8, 1033, &source), com::S_OK);
  EXPECT_DOUBLE_EQ(v.R8(), 2.5);
  // A failed conversion gives a negative result code. The cast to a const reference allows the
  // address of the temporary to be taken, and the temporary lives until the whole expression is
  // done.
  EXPECT_LT(v.ChangeTypeEx(com::VT_I4, 1033, &(const com::Variant&)com::Variant::FromUtf8("id7")), 0);
}

}  // namespace
}  // namespace kv::ui

namespace kv::ui {
namespace {

TEST(StatusPanes, StringizersWriteIntoTheMainFramesStatusBar) {
  gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  kv::doc::Application app;
  gui::MainFrameWindow main;
  main.StatusBar().SetPanes({280, 120});
  app.SetMainFrame(&main);
  // The main frame is set and the finder installed before AttachStatusBar, which needs a status
  // bar to attach to.
  InstallStatusPaneFinder();
  PointStringizer stringizer(2);
  stringizer.AttachStatusBar();
  stringizer.SetText("x = 1", 2);
  EXPECT_EQ(main.StatusBar().PaneText(2), "x = 1");
  EXPECT_GT(main.StatusBar().PaneWidth(2), 0);
  // The window is declared after the application and so destroyed first; clearing the pointer
  // keeps the application from holding a dead frame. The finder is shared state and is reset for
  // later tests.
  app.SetMainFrame(nullptr);
  SetMainStatusBarFinder({});
}

}  // namespace
}  // namespace kv::ui
