// Tool-bar edits: a programmatic change kicks the tool bar's update pass after the current
// work, the edit commands and their states, and the tool tips from the command's string.

#include <QApplication>
#include <QClipboard>
#include <functional>
#include <gtest/gtest.h>

#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/controls/toolbar_controls.h"
#include "ui/gui/controls/value_combo.h"

namespace kv::ui {
namespace {

// Exercises the controls that sit in a tool bar: the update pass they kick, their edit commands
// and tool tips, the records they store, and the menu button's way to its frame. Commands are
// checked in two halves, whether the control handles the id and whether it enables it, and the
// class here catches the second. For the records, a helper stores a control into bytes, which the
// tests load back whole, cut short or forged into controls that start with other values.
class StateUI : public kv::doc::CmdUI {
public:
  explicit StateUI(unsigned id) : CmdUI(id) {}
  void Enable(bool on = true) override { enabled = on; }
  bool enabled = false;
};

TEST(ToolBarKick, AProgrammaticValueUpdatesTheToolBarAfterwards) {
  kv::gui::testing::OffscreenApplication();
  kv::gui::ToolBarEx bar("Tools");
  int passes = 0;
  bar.UpdateCmdUI([&](kv::doc::CmdUI&) { ++passes; });
  bar.addAction("x")->setData(32001);
  // Taken after the set-up, so the differences below count only the passes the combo's kicks
  // cause.
  const int before = bar.UpdateCount();
  CFloatingControl combo(100, FloatFormat(9, 3, false), 10, false, 80, &bar);
  combo.SetValues({1, 2, 3});
  combo.SetValue(2);
  combo.SetValue(7);  // not in the list: shown as text
  EXPECT_EQ(bar.UpdateCount(), before) << "posted, not sent";
  // Delivers just the kicks waiting for this bar. SetValues posts none and the two SetValue calls
  // post one each, hence the rise by 2.
  QCoreApplication::sendPostedEvents(&bar, kv::gui::kKickIdleEvent);
  EXPECT_EQ(bar.UpdateCount(), before + 2);
  // Restoring a selection that was never saved keeps the text and kicks too.
  combo.SaveSelection();
  // Nothing is selected when the second save runs, so the restore has no item to go back to. It
  // still posts one kick, the third.
  combo.Combo()->setCurrentIndex(-1);
  combo.SaveSelection();
  combo.RestoreSelection();
  QCoreApplication::sendPostedEvents(&bar, kv::gui::kKickIdleEvent);
  EXPECT_EQ(bar.UpdateCount(), before + 3);
  // A widget outside any tool bar has nobody to kick.
  QWidget loose;
  // Without a parent there is no tool bar to find, and false tells the caller that nothing was
  // posted.
  EXPECT_FALSE(kv::gui::PostKickIdle(&loose));
}

TEST(ToolBarEdits, EditCommandsAndTheirStates) {
  kv::gui::testing::OffscreenApplication();
  CFloatingControl combo(100, FloatFormat(9, 3, false));
  CLabeledEditControl labelled(301, QIcon(), 60);
  CFloatingControl listOnly(102, FloatFormat(9, 3, false), 10, true);
  // The index means the same here as in the two lambdas below: 0 is the combo, 1 the labelled
  // edit.
  QLineEdit* edits[] = {combo.Combo()->lineEdit(), labelled.Edit()};
  auto run = [&](int which, unsigned id) { return which == 0 ? combo.OnEditCommand(id) : labelled.OnEditCommand(id); };
  auto state = [&](int which, unsigned id) {
    StateUI ui(id);
    bool handled = which == 0 ? combo.OnUpdateEditCommand(ui) : labelled.OnUpdateEditCommand(ui);
    // The return value says that the control knows the command, even where the command is disabled
    // at the moment; ui.enabled says whether it can run now.
    EXPECT_TRUE(handled) << id;
    return ui.enabled;
  };
  for (int which = 0; which < 2; ++which) {
    QLineEdit* e = edits[which];
    e->setText("12.5");
    e->deselect();
    // The first round leaves "12.5" on the clipboard, which would enable paste at the start of the
    // second.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(state(which, 32805));   // select all
    EXPECT_TRUE(state(which, 57632));   // clear
    EXPECT_FALSE(state(which, 57634));  // copy: nothing selected
    EXPECT_FALSE(state(which, 57635));  // cut
    EXPECT_FALSE(state(which, 57637));  // paste: no text on the clipboard
    // From here each step prepares the next: the selection enables copy, the copied text enables
    // paste, and the deletion gives 57643 something to bring back.
    EXPECT_TRUE(run(which, 32805));
    EXPECT_EQ(e->selectedText(), "12.5");
    EXPECT_TRUE(state(which, 57634));
    EXPECT_TRUE(run(which, 57634));
    EXPECT_EQ(QApplication::clipboard()->text(), "12.5");
    EXPECT_TRUE(state(which, 57637));
    EXPECT_TRUE(run(which, 57632));  // clear deletes the selection
    EXPECT_EQ(e->text(), "");
    // setText empties a line edit's undo history, so the deletion just made is the one step that
    // can be taken back.
    EXPECT_TRUE(state(which, 57643));
    EXPECT_TRUE(run(which, 57643));
    EXPECT_EQ(e->text(), "12.5");
    EXPECT_FALSE(run(which, 32001)) << "not an edit command";
  }
  StateUI ui(57634);
  EXPECT_FALSE(listOnly.OnUpdateEditCommand(ui)) << "a list has no edit";
  EXPECT_FALSE(listOnly.OnEditCommand(32805));
}

TEST(ToolBarEdits, ToolTipsFromTheCommandString) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  // String 109 has two lines: "RegisterOnly" and "RegOnly".
  CFloatingControl combo(109, FloatFormat(9, 3, false));
  // The tip comes in two stages. This call sets the first line of the string; the title is added
  // when the mouse enters, which also clears toolTipPending.
  ASSERT_TRUE(combo.OnUpdateToolTip());
  EXPECT_EQ(combo.Combo()->lineEdit()->toolTip(), "RegisterOnly");
  // The mouse entering the edit asks for the title once.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(combo.Combo()->lineEdit(), &enter);
  EXPECT_EQ(combo.Combo()->lineEdit()->toolTip(), "<b>RegOnly</b><br>RegisterOnly");
  EXPECT_FALSE(combo.toolTipPending);
  CLabeledEditControl labelled(109, QIcon(), 60);
  // This edit gets no OnUpdateToolTip call first, so the enter event alone has to produce the
  // whole tip.
  QApplication::sendEvent(labelled.Edit(), &enter);
  EXPECT_EQ(labelled.Edit()->toolTip(), "<b>RegOnly</b><br>RegisterOnly");
  CFloatingControl list(109, FloatFormat(9, 3, false), 10, true);
  EXPECT_FALSE(list.OnUpdateToolTip()) << "a list keeps the tool bar's own tip";
}

}  // namespace
}  // namespace kv::ui

namespace kv::ui {
namespace {

std::vector<std::uint8_t> Store(const std::function<void(kv::base::Archive&)>& write) {
  kv::base::MemFile file;
  {
    // The inner block ends the archive before the bytes are detached, so that whatever it still
    // buffers has reached the file.
    kv::base::Archive out(file, kv::base::Archive::store);
    write(out);
  }
  std::vector<std::uint8_t> bytes = file.Detach();
  return bytes;
}

TEST(ToolBarState, FloatComboRecordsRoundTripAndCutRecordsLoadWhatTheyHold) {
  kv::gui::testing::OffscreenApplication();
  CFloatingControl saved(100, FloatFormat(9, 3, true), 7, false, 90);
  // The values lie 0.0001 apart, which three decimals cannot tell apart, so the digits rise from
  // the minimum of 3 to 4.
  saved.SetValues({0.f, 0.0001f, 0.0002f});  // automatic precision: 4 digits
  saved.SetValue(0.0001f);
  std::vector<std::uint8_t> bytes = Store([&](kv::base::Archive& a) { saved.Serialize(a); });

  auto load = [](std::vector<std::uint8_t> data, CFloatingControl& into) {
    kv::base::MemFile file(data.data(), data.size());
    kv::base::Archive in(file, kv::base::Archive::load);
    into.Serialize(in);
  };
  // Built with another format, visible count and width than the saved one, so a match below has to
  // come from the record.
  CFloatingControl restored(100, FloatFormat(), 10, false, 10);
  load(bytes, restored);
  EXPECT_EQ(restored.Combo()->count(), 3);
  EXPECT_EQ(restored.Combo()->currentIndex(), 1);
  EXPECT_FLOAT_EQ(restored.GetValue(), 0.0001f);
  EXPECT_EQ(restored.format.digits, 4);
  EXPECT_TRUE(restored.format.useFormatter);
  EXPECT_TRUE(restored.format.automaticPrecision);
  EXPECT_EQ(restored.format.minimumDigits, 3);
  EXPECT_EQ(restored.visibleItems, 7);
  EXPECT_EQ(restored.Combo()->width(), saved.Combo()->width());

  // Cut inside the format: the items and the format's first fields load, the rest are the
  // defaults of a load (no automatic precision, minimum 0), nothing is thrown.
  const std::size_t formatStart = bytes.size() - (1 + 4 + 4 + 1 + saved.format.format.size() + 1 + 4 + 4);
  // The three cuts drop the whole format, all of it but its first 5 bytes, and its last 4 bytes.
  for (std::size_t cut : {formatStart, formatStart + 5, bytes.size() - 4}) {
    CFloatingControl partial(100, FloatFormat(9, 2, true), 10, false, 10);
    std::vector<std::uint8_t> shortRecord(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    EXPECT_NO_THROW(load(shortRecord, partial)) << cut;
    EXPECT_EQ(partial.Combo()->count(), 3) << cut;
    // The control starts with automatic precision on, so finding it off shows that the load reset
    // it. The longest cut, 4 bytes short, still holds the flag and is left out by the second
    // condition.
    EXPECT_FALSE(partial.format.automaticPrecision && cut < bytes.size() - 8) << cut;
  }
  // A count beyond the bytes is refused before anything is made.
  std::vector<std::uint8_t> forged = Store([](kv::base::Archive& a) {
    a << std::int32_t(80) << false;
    // Announces a million items and writes none, so the count cannot fit the bytes that follow.
    a.WriteCount(1000000);
  });
  CFloatingControl victim(100, FloatFormat(), 10, false, 10);
  victim.SetValues({1.f, 2.f});
  EXPECT_THROW(load(forged, victim), kv::base::ArchiveException);
  EXPECT_EQ(victim.Combo()->count(), 2) << "a refused record changes nothing";
}

TEST(ToolBarState, DropDownRecordAndCopy) {
  kv::gui::testing::OffscreenApplication();
  CDropDownControl saved({"one", "three", "two"}, {1, 3, 2}, 200, 12, 23);
  // Index 2 is "two" with data 2, while index 1 holds 3, so a selection restored one place off
  // would show in GetCurrentData.
  saved.Combo()->setCurrentIndex(2);
  std::vector<std::uint8_t> bytes = Store([&](kv::base::Archive& a) { saved.Serialize(a); });
  CDropDownControl restored(200);
  kv::base::MemFile file(bytes.data(), bytes.size());
  kv::base::Archive in(file, kv::base::Archive::load);
  restored.Serialize(in);
  EXPECT_EQ(restored.Combo()->count(), 3);
  EXPECT_EQ(restored.GetCurrentData(), 2u);
  EXPECT_EQ(restored.dropDownHeight, 12);
  EXPECT_EQ(restored.minimumWidth, 23u);
  CDropDownControl copy(200);
  copy.CopyFrom(saved);
  EXPECT_EQ(copy.dropDownHeight, 12);
  EXPECT_EQ(copy.minimumWidth, 23u);
}

TEST(ToolBarState, BarStateRecordsRefuseCutOrDamagedData) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  kv::gui::MainFrameWindow main(128);
  auto* pane = new kv::gui::DockPane("Pane", 1400, &main);
  pane->setObjectName("pane-1400");
  main.AddPane(pane, Qt::LeftDockWidgetArea);
  main.show();
  QApplication::processEvents();
  // The record is taken while the pane is hidden, and the pane is then shown again. A load that
  // takes effect hides it, and a refused one leaves it visible.
  pane->hide();
  const QByteArray record = main.SaveBarState();
  pane->show();
  EXPECT_FALSE(main.LoadBarState(record.left(record.size() - 3)));
  QByteArray damaged = record;
  // XOR with a nonzero value is sure to change the byte and keeps the length, so this refusal has
  // to come from the content and not from the size.
  damaged[damaged.size() - 2] = char(damaged[damaged.size() - 2] ^ 0x5A);
  EXPECT_FALSE(main.LoadBarState(damaged));
  EXPECT_FALSE(main.LoadBarState("KVBS"));
  EXPECT_TRUE(pane->isVisible()) << "refused records change nothing";
  EXPECT_TRUE(main.LoadBarState(record));
  EXPECT_FALSE(pane->isVisible());
}

// A widget and a frame in one object, so a control placed below it can find its frame through its
// parents. Commands are recorded and reported as handled.
class FrameWidget : public QWidget, public kv::doc::Frame {
public:
  bool Create(const kv::doc::CreateContext&) override { return true; }
  kv::doc::View* GetActiveView() const override { return nullptr; }
  void ActivateFrame(bool) override {}
  void DestroyFrame() override {}
  bool OnCommand(kv::doc::CommandId id, int) override {
    commands.push_back(id);
    return true;
  }
  std::vector<unsigned> commands;
};

TEST(MenuButton, MenuItemsShowTheirCommandsImagesAndCommandsReachTheFrame) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  QPixmap red(16, 16);
  red.fill(Qt::red);
  // Registered ahead of the button, so that the image exists when the button and its menu are
  // built.
  kv::gui::RegisterCommandImage(57600, QIcon(red));  // File > New, in sub-menu 0 of menu 128
  CMenuButtonControl button(57600, 128, 57600u);
  ASSERT_NE(button.Menu(), nullptr);
  EXPECT_FALSE(button.Button()->icon().isNull()) << "the image of the image command";
  int withImage = 0, without = 0;
  for (QAction* action : button.Menu()->actions()) {
    // Qt can keep an action's icon out of menus, so having an icon is not enough: it must also be
    // set to show there.
    if (kv::gui::CommandOf(action) == 57600) withImage += !action->icon().isNull() && action->isIconVisibleInMenu();
    if (kv::gui::CommandOf(action) == 57665) without += action->icon().isNull();
  }
  EXPECT_EQ(withImage, 1);
  EXPECT_EQ(without, 1) << "Exit has no image";
  CMenuButtonControl none(57600, -1, 57600u);
  EXPECT_EQ(none.Menu(), nullptr);

  // Moved into a frame's window, the button sends its command to that frame.
  FrameWidget frame;
  auto* holder = new QWidget(&frame);
  EXPECT_EQ(none.TargetFrame(), nullptr);
  // The holder sits between button and frame, so the search has to climb more than one parent.
  none.Button()->setParent(holder);
  EXPECT_EQ(none.TargetFrame(), &frame);
  none.Button()->click();
  EXPECT_EQ(frame.commands, std::vector<unsigned>{57600});
  // The frame is declared later and so destroyed first, and it would delete the button along with
  // its other children while none still refers to it.
  none.Button()->setParent(nullptr);
}

}  // namespace
}  // namespace kv::ui
