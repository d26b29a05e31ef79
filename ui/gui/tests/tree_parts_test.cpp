// The label edit keeps its keys from dialogs and accelerators and ends on Up and Down; the
// menu update pass of the tree views; the tree scrolling at its edges while a drag moves.

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "platform/gui/frames.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/trees/formatted_tree.h"

namespace kv::ui {
namespace {

// Sends press and release straight to the widget. A press the widget leaves ignored still travels
// up to its parents, as real key input does, but sendEvent runs no shortcut lookup, so the test
// checks ShortcutOverride and the accelerator filter separately.
void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Takes any command id but answers only kCommandCode, so update and handler queries come back
// unhandled and leave no entry in commands.
class Recorder : public kv::doc::CommandTarget {
public:
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI*, void*) override {
    if (code == kv::doc::kCommandCode) commands.push_back(id);
    return code == kv::doc::kCommandCode;
  }
  std::vector<kv::doc::CommandId> commands;
};

TEST(LabelEdit, EnterEscapeAndDeleteStayWithTheEdit) {
  kv::gui::testing::OffscreenApplication();
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new CLabelEdit(&dialog);
  auto* ok = new QPushButton("OK", &dialog);
  // A Return that the edit ignored would reach the dialog and click this default button, which
  // accepts the dialog; that makes a leaked key visible.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(edit);
  layout->addWidget(ok);
  dialog.show();
  edit->setFocus();
  edit->setText("label");
  Key(edit, Qt::Key_Return);
  Key(edit, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible()) << "neither the default button nor Escape closed the dialog";
  // Accepting would set the result to 1. A reject by Escape also leaves 0, so only the visibility
  // check above catches that key.
  EXPECT_EQ(dialog.result(), 0);
  edit->selectAll();
  Key(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "");
  // A shortcut never takes these keys from the edit; other keys it may.
  QKeyEvent overrideDelete(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
  // A new event starts out accepted, so it is ignored first; otherwise the check below would pass
  // even if the edit did nothing.
  overrideDelete.ignore();
  QApplication::sendEvent(edit, &overrideDelete);
  EXPECT_TRUE(overrideDelete.isAccepted());

  // The accelerators of the program pass the edit's keys by; a plain edit loses them.
  kv::gui::AcceleratorTable table;
  table.Add(QKeySequence(Qt::Key_Delete), 57632);
  Recorder target;
  // The filter gets its tables and targets from this callback, and the list holds pointers to the
  // locals above, so these must outlive the filter.
  kv::gui::AcceleratorFilter filter([&] { return std::vector<kv::gui::AcceleratorFilter::Target>{{&table, &target}}; });
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // False lets the press go on to the edit; true, as for the plain edit, means the filter consumed
  // it.
  EXPECT_FALSE(filter.eventFilter(edit, &del));
  QLineEdit plain;
  EXPECT_TRUE(filter.eventFilter(&plain, &del));
  EXPECT_EQ(target.commands, std::vector<kv::doc::CommandId>{57632});
}

TEST(LabelEdit, UpAndDownEndTheTreesLabelEdit) {
  kv::gui::testing::OffscreenApplication();
  CTreeViewFormatted tree;
  QTreeWidgetItem* a = tree.InsertItem("a");
  tree.InsertItem("b");
  std::vector<QString> edited;
  tree.labelEdited = [&](QTreeWidgetItem*, const QString& text) { edited.push_back(text); };
  tree.resize(200, 200);
  tree.show();
  QApplication::setActiveWindow(&tree);
  tree.EditLabel(a);
  QApplication::processEvents();
  auto* edit = dynamic_cast<CLabelEdit*>(tree.GetEditControl());
  ASSERT_NE(edit, nullptr) << "the tree edits its labels with the label edit";
  edit->setText("renamed");
  Key(edit, Qt::Key_Down);
  // A Qt item delegate commits and closes on Return through a queued call, so the event loop has
  // to run before the new text arrives and the edit is gone.
  QApplication::processEvents();
  EXPECT_EQ(edited, std::vector<QString>{"renamed"});
  EXPECT_EQ(tree.GetEditControl(), nullptr);
}

class MenuTarget : public kv::doc::CommandTarget {
public:
  void OnRun() {}
  void OnUpdateOff(kv::doc::CmdUI* ui) { ui->Enable(false); }
  // Sets the check mark without deciding on Enable, so the update pass has to fall back on whether
  // 32004 has a command handler.
  void OnUpdateChecked(kv::doc::CmdUI* ui) { ui->SetCheck(1); }
  void OnChecked() {}

protected:
  const kv::doc::CommandMap& GetCommandMap() const override {
    static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<MenuTarget>(kv::doc::CommandTarget::GetCommandMap())
                                               .On(32001, &MenuTarget::OnRun)
                                               .On(32002, &MenuTarget::OnRun)
                                               .OnUpdate(32002, &MenuTarget::OnUpdateOff)
                                               .On(32004, &MenuTarget::OnChecked)
                                               .OnUpdate(32004, &MenuTarget::OnUpdateChecked);
    return map;
  }
};

TEST(UpdateMenuUI, HandlersDecideAndItemsWithoutOneAreDisabled) {
  kv::gui::testing::OffscreenApplication();
  QMenu menu;
  auto add = [](QMenu& m, unsigned id) {
    QAction* a = m.addAction(QString::number(id));
    a->setData(id);
    return a;
  };
  QAction* run = add(menu, 32001);      // a handler, no update: enabled
  QAction* off = add(menu, 32002);      // its update disables it
  QAction* none = add(menu, 32003);     // no handler: disabled
  QAction* system = add(menu, 0xF100);  // system ids are left alone
  QMenu* sub = menu.addMenu("sub");
  QAction* nested = add(*sub, 32003);
  QAction* checked = add(*sub, 32004);
  checked->setCheckable(true);
  // run starts disabled and the other four enabled, the reverse of the expected state for all but
  // system, so a pass that does nothing would fail.
  for (QAction* a : {run, off, none, system, nested}) a->setEnabled(a != run);
  MenuTarget target;
  CTreeViewFormatted::UpdateMenuUI(target, menu);
  EXPECT_TRUE(run->isEnabled());
  EXPECT_FALSE(off->isEnabled());
  EXPECT_FALSE(none->isEnabled());
  EXPECT_TRUE(system->isEnabled());
  EXPECT_FALSE(nested->isEnabled()) << "sub-menus too";
  EXPECT_TRUE(checked->isEnabled());
  EXPECT_TRUE(checked->isChecked());
}

TEST(TreeDrag, ScrollsOneStepAtItsEdges) {
  kv::gui::testing::OffscreenApplication();
  CTreeViewFormatted tree;
  // 200 rows in a window 120 pixels high give the scroll bar a range, which the edge checks need.
  for (int i = 0; i < 200; ++i) tree.InsertItem(QString("row %1").arg(i));
  tree.resize(200, 120);
  tree.show();
  QApplication::processEvents();
  QScrollBar* bar = tree.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const int h = tree.viewport()->height();
  // The result tells whether the bar moved: at value 0 the top edge gives false, while the same
  // point gives true later, after the bottom edge has scrolled one step.
  EXPECT_FALSE(tree.AutoScrollAt({10, 2})) << "already at the top";
  EXPECT_FALSE(tree.AutoScrollAt({10, h / 2}));
  EXPECT_TRUE(tree.AutoScrollAt({10, h - 2}));
  EXPECT_EQ(bar->value(), bar->singleStep());
  EXPECT_TRUE(tree.AutoScrollAt({10, 2}));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(tree.IsDragging());
}

}  // namespace
}  // namespace kv::ui
