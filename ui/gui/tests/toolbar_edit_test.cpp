// Tool-bar edits: a programmatic change kicks the tool bar's update pass after the current
// work, the edit commands and their states, and the tool tips from the command's string.

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/controls/toolbar_controls.h"
#include "ui/gui/controls/value_combo.h"

namespace kv::ui {
namespace {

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
  const int before = bar.UpdateCount();
  CFloatingControl combo(100, FloatFormat(9, 3, false), 10, false, 80, &bar);
  combo.SetValues({1, 2, 3});
  combo.SetValue(2);
  combo.SetValue(7);  // not in the list: shown as text
  EXPECT_EQ(bar.UpdateCount(), before) << "posted, not sent";
  QCoreApplication::sendPostedEvents(&bar, kv::gui::kKickIdleEvent);
  EXPECT_EQ(bar.UpdateCount(), before + 2);
  // Restoring a selection that was never saved keeps the text and kicks too.
  combo.SaveSelection();
  combo.Combo()->setCurrentIndex(-1);
  combo.SaveSelection();
  combo.RestoreSelection();
  QCoreApplication::sendPostedEvents(&bar, kv::gui::kKickIdleEvent);
  EXPECT_EQ(bar.UpdateCount(), before + 3);
  // A widget outside any tool bar has nobody to kick.
  QWidget loose;
  EXPECT_FALSE(kv::gui::PostKickIdle(&loose));
}

TEST(ToolBarEdits, EditCommandsAndTheirStates) {
  kv::gui::testing::OffscreenApplication();
  CFloatingControl combo(100, FloatFormat(9, 3, false));
  CLabeledEditControl labelled(301, QIcon(), 60);
  CFloatingControl listOnly(102, FloatFormat(9, 3, false), 10, true);
  QLineEdit* edits[] = {combo.Combo()->lineEdit(), labelled.Edit()};
  auto run = [&](int which, unsigned id) { return which == 0 ? combo.OnEditCommand(id) : labelled.OnEditCommand(id); };
  auto state = [&](int which, unsigned id) {
    StateUI ui(id);
    bool handled = which == 0 ? combo.OnUpdateEditCommand(ui) : labelled.OnUpdateEditCommand(ui);
    EXPECT_TRUE(handled) << id;
    return ui.enabled;
  };
  for (int which = 0; which < 2; ++which) {
    QLineEdit* e = edits[which];
    e->setText("12.5");
    e->deselect();
    QApplication::clipboard()->clear();
    EXPECT_TRUE(state(which, 32805));   // select all
    EXPECT_TRUE(state(which, 57632));   // clear
    EXPECT_FALSE(state(which, 57634));  // copy: nothing selected
    EXPECT_FALSE(state(which, 57635));  // cut
    EXPECT_FALSE(state(which, 57637));  // paste: no text on the clipboard
    EXPECT_TRUE(run(which, 32805));
    EXPECT_EQ(e->selectedText(), "12.5");
    EXPECT_TRUE(state(which, 57634));
    EXPECT_TRUE(run(which, 57634));
    EXPECT_EQ(QApplication::clipboard()->text(), "12.5");
    EXPECT_TRUE(state(which, 57637));
    EXPECT_TRUE(run(which, 57632));  // clear deletes the selection
    EXPECT_EQ(e->text(), "");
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
  ASSERT_TRUE(combo.OnUpdateToolTip());
  EXPECT_EQ(combo.Combo()->lineEdit()->toolTip(), "RegisterOnly");
  // The mouse entering the edit asks for the title once.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(combo.Combo()->lineEdit(), &enter);
  EXPECT_EQ(combo.Combo()->lineEdit()->toolTip(), "<b>RegOnly</b><br>RegisterOnly");
  EXPECT_FALSE(combo.toolTipPending);
  CLabeledEditControl labelled(109, QIcon(), 60);
  QApplication::sendEvent(labelled.Edit(), &enter);
  EXPECT_EQ(labelled.Edit()->toolTip(), "<b>RegOnly</b><br>RegisterOnly");
  CFloatingControl list(109, FloatFormat(9, 3, false), 10, true);
  EXPECT_FALSE(list.OnUpdateToolTip()) << "a list keeps the tool bar's own tip";
}

}  // namespace
}  // namespace kv::ui
