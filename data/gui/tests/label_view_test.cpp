// The data tree view of a data document: heads and placeholders, new labels, edits through the
// label sheets with undo and redo, rename refusals, copy and paste; the file saved equals the
// one the data layer writes for the same labels.
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QEventLoop>
#include <QTimer>
#include <map>
#include <QMimeData>
#include <gtest/gtest.h>

#include "data/documents/data_doc.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_sheet.h"
#include "data/gui/label_view.h"
#include "data/gui/tests/sheet_driver.h"
#include "data/records/label_records.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace kv::datagui {
namespace {

using namespace ids;
using namespace testing;
using kv::gui::PropertySheet;
using kv::physics::kShownEpsilon0;

// Drives a CDataTreeView and the document behind it without a visible screen, checking after most
// actions both the tree nodes and the label library that doc.GetLabels() returns. List 0 holds
// block labels, 1 edge labels and 2 vertex labels, and the tree has one head for each. Actions
// arrive as direct calls, as commands through OnCmdMsg or as Qt events sent to the viewport. Modal
// sheets, prompts and popup menus are answered by handlers that must be installed before the
// action that opens them. Labels added straight to the library are followed by UpdateAllViews
// where a test needs their nodes.
class LabelView : public ::testing::Test {
protected:
  // The resources and the data editors are registered before the document and view are made. The
  // title is set before OnInitialUpdate, and the root node's text is later checked against it.
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    InstallDataEditors();
    // The document is a member of the fixture, so it must not delete itself when its view is
    // removed.
    doc.autoDelete = false;
    doc.SetTitle("cable");
    ASSERT_TRUE(doc.OnNewDocument());
    view = std::make_unique<CDataTreeView>();
    doc.AddView(view.get());
    view->OnInitialUpdate();
  }
  // The view is declared after doc and so is destroyed first; detaching it here keeps the document
  // from holding a pointer to a dead view.
  void TearDown() override { doc.RemoveView(view.get()); }
  // Counts the placeholder too, so an empty list gives 1 and not 0.
  int Children(int list) const { return view->Head(list)->childCount(); }
  QString ChildText(int list, int k) const { return view->Head(list)->child(k)->text(0); }

  kv::test::TempFolder folder;
  CDataDocES doc;
  std::unique_ptr<CDataTreeView> view;
};

// The child count is 1 both for an empty list and for a list with one label, so each count is
// paired with a check of the text.
TEST_F(LabelView, PlaceholdersStandForEmptyLists) {
  EXPECT_EQ(view->Root()->text(0).toStdString(), "cable (Electrostatics data)");
  for (int list = 0; list < 3; ++list) {
    ASSERT_EQ(Children(list), 1);
    EXPECT_EQ(ChildText(list, 0), "(no labels)");
  }
  // The new edge label takes the placeholder's place, is named "Label" and becomes the selection.
  // Removing it again must bring the placeholder back.
  view->OnCmdMsg(ID_NEW_EDGE_LABEL, kv::doc::kCommandCode, nullptr, nullptr);
  ASSERT_EQ(Children(1), 1);
  EXPECT_EQ(ChildText(1, 0), "Label");
  EXPECT_EQ(view->SelectedLabel(), (std::pair<std::string, int>{"Label", 1}));
  view->RemoveLabel("Label", 1);
  ASSERT_EQ(Children(1), 1);
  EXPECT_EQ(ChildText(1, 0), "(no labels)");
}

// Compares whole files instead of single fields, so a difference in how the sheet and the data
// layer store the same permittivity would show up in the bytes.
TEST_F(LabelView, EditsWriteTheDocumentAndUndoRedoRestoreIt) {
  auto labels = doc.GetLabels();
  view->AddNewLabel(0);
  // The blanks around the typed name are dropped: "  Oil " is stored and found as "Oil".
  ASSERT_TRUE(view->RenameLabel("Label", "  Oil ", 0));
  ASSERT_NE(view->FindLabelNode("Oil", 0), nullptr);
  // Set up before the command is sent, because the command does not return until the modal sheet
  // has been closed.
  WhenModal<PropertySheet>([](PropertySheet& s) {
    Type(s, kFirstValue, "2.25");
    s.PressButton(kv::gui::IDOK);
  });
  view->setCurrentItem(view->FindLabelNode("Oil", 0));
  ASSERT_TRUE(view->OnCmdMsg(ID_LABEL_PROPERTIES, kv::doc::kCommandCode, nullptr, nullptr));
  // Plain auto makes a copy, so the value survives the undo below and can be compared with what
  // redo restores.
  const auto edited = labels->FindLabel("Oil", 0)->items;
  // Without this check the later test for empty items after undo would also pass if the edit had
  // stored nothing.
  ASSERT_FALSE(edited.empty());

  // The file equals the one the data layer writes for the same labels.
  BlockDataES api;
  // The sheet takes a value relative to vacuum: 2.25 typed there must equal 2.25 times
  // kShownEpsilon0 in both components here.
  api.permittivity = {2.25f * kShownEpsilon0, 2.25f * kShownEpsilon0};
  auto reference = DataLabels::Open(0, (folder / "reference.des").c_str(), nullptr);
  api.StoreToLabel(reference->GetList(0).Add("Oil"));
  // All four lists of both libraries get the same stamps; otherwise the files could differ by the
  // time of the edits although the labels are equal.
  for (auto* l : {labels.get(), reference.get()})
    for (int k = 0; k < 4; ++k) {
      l->GetList(k).SetChangeStamp(1000);
      l->GetList(k).SetSavedStamp(0);
    }
  ASSERT_TRUE(doc.DoSave(folder / "edited.des"));
  ASSERT_TRUE(reference->SaveIfModified());
  EXPECT_EQ(kv::test::ReadBytes((folder / "edited.des").string()), kv::test::ReadBytes((folder / "reference.des").string()));

  // Taken again after the save, so that the checks below look at the library the document holds
  // now.
  labels = doc.GetLabels();
  // Steps come back newest first. After two undos the label still exists, but under its first name
  // "Label" and without data.
  ASSERT_TRUE(view->Undo());  // the edit
  EXPECT_TRUE(labels->FindLabel("Oil", 0)->items.empty());
  ASSERT_TRUE(view->Undo());  // the rename
  EXPECT_EQ(labels->FindLabel("Oil", 0), nullptr);
  EXPECT_NE(view->FindLabelNode("Label", 0), nullptr);
  // Two redos match the two undos, rename first and then edit; the third call below must return
  // false because nothing is left to redo.
  ASSERT_TRUE(view->Redo());
  ASSERT_TRUE(view->Redo());
  EXPECT_EQ(labels->FindLabel("Oil", 0)->items, edited);
  EXPECT_NE(view->FindLabelNode("Oil", 0), nullptr);
  EXPECT_FALSE(view->Redo());

  // A cancelled edit leaves the document byte-identical and adds no undo step.
  ASSERT_TRUE(doc.DoSave(folder / "edited.des"));
  // The bytes just saved are the baseline. Typing 9 and pressing Cancel must neither mark the
  // document modified nor change this file.
  const std::string saved = kv::test::ReadBytes((folder / "edited.des").string());
  WhenModal<PropertySheet>([](PropertySheet& s) {
    Type(s, kFirstValue, "9");
    s.PressButton(kv::gui::IDCANCEL);
  });
  // False tells the caller that the sheet was cancelled; the edit confirmed with OK in
  // NodeIconsTellHeadsAndWhetherALabelHoldsData returns true.
  EXPECT_FALSE(view->EditLabel("Oil", 0));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(doc.GetLabels()->SaveIfModified());  // nothing to write
  EXPECT_EQ(kv::test::ReadBytes((folder / "edited.des").string()), saved);
}

TEST_F(LabelView, RenameToATakenNameIsRefusedAndPasteMakesNamesUnique) {
  // Records the messages that would otherwise be put to the user, so their number and text can be
  // checked.
  kv::base::ScopedScriptedPrompts prompts;
  auto labels = doc.GetLabels();
  labels->GetList(0).Add("Coil");
  labels->GetList(0).Add("Core");
  // The two labels were added to the library directly, so the views have to be told before the
  // tree is used.
  labels->UpdateAllViews(nullptr, 0, nullptr);
  // RenameLabel returns false both for a taken name and for an unchanged one. Only the number of
  // prompts tells them apart: it goes to 1 here and stays 1 for "Core" to "Core".
  EXPECT_FALSE(view->RenameLabel("Core", "Coil", 0));
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "The name Coil is already used by another label.");
  EXPECT_FALSE(view->RenameLabel("Core", "Core", 0));  // the same text: no message
  EXPECT_EQ(prompts.Asked().size(), 1u);
  // Copy and paste stay within one list, so the name "Coil" is taken and the pasted label becomes
  // "Coil (2)". With "Coil" and "Core" that makes three labels.
  view->CopyLabel("Coil", 0);
  ASSERT_TRUE(view->PasteLabel());
  EXPECT_NE(view->FindLabelNode("Coil (2)", 0), nullptr);
  EXPECT_EQ(labels->GetList(0).Count(), 3u);
}

// Uses two documents because a library refuses a label dragged out of itself. The events are sent
// to the viewport in the order Qt gives them during a drag: enter, move, drop.
TEST_F(LabelView, DroppedLabelsLandInTheirOwnListOfTheOtherLibrary) {
  auto labels = doc.GetLabels();
  labels->GetList(0).Add("Oil");
  CDataDocES other;
  other.autoDelete = false;
  other.SetTitle("other");
  ASSERT_TRUE(other.OnNewDocument());
  CDataTreeView target;
  other.AddView(&target);
  target.OnInitialUpdate();
  target.resize(300, 300);
  // The tree must be shown and its events handled before visualItemRect gives a usable position
  // for a node.
  target.show();
  Pump();
  // The drag's data is the clipboard payload of the label.
  view->CopyLabel("Oil", 0);
  // The clipboard owns this object, so nothing may be copied again while the pointer is in use.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // Not into the library the drag comes from.
  labels->dragging = true;
  EXPECT_FALSE(view->CanDrop(data));
  labels->dragging = false;
  ASSERT_TRUE(target.CanDrop(data)) << data->formats().join(",").toStdString();
  // Dropped on the edge head of the other view: still a block label there.
  const QPoint onEdges = target.visualItemRect(target.Head(1)).center();
  QDragEnterEvent enter(onEdges, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(onEdges, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(onEdges, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The list comes from the payload, not from the drop position: "Oil" must be in list 0 while the
  // edge list under the mouse stays empty.
  EXPECT_NE(other.GetLabels()->FindLabel("Oil", 0), nullptr);
  EXPECT_EQ(other.GetLabels()->GetList(1).Count(), 0u);
  EXPECT_NE(target.FindLabelNode("Oil", 0), nullptr);
  // A second drop gives a unique name; a short payload is refused.
  EXPECT_TRUE(target.DropLabel(data));
  EXPECT_NE(target.FindLabelNode("Oil (2)", 0), nullptr);
  QMimeData cut;
  // Keeps every format but cuts its data to three bytes, so the refusal comes from the contents
  // and not from an unknown format.
  for (const QString& format : data->formats()) cut.setData(format, data->data(format).left(3));
  EXPECT_FALSE(target.DropLabel(&cut));
  // The target is destroyed before other at the end of the scope, so it has to be detached first.
  other.RemoveView(&target);
}

TEST_F(LabelView, NodeIconsTellHeadsAndWhetherALabelHoldsData) {
  auto labels = doc.GetLabels();
  BlockDataES oil;
  oil.permittivity = {2.0f * kShownEpsilon0, 2.0f * kShownEpsilon0};
  // StoreToLabel is what gives "Oil" data; "Air" and "Tip" are only added and stay without any.
  oil.StoreToLabel(labels->GetList(0).Add("Oil"));
  labels->GetList(0).Add("Air");
  labels->GetList(2).Add("Tip");
  doc.UpdateAllViews(nullptr);
  view->resize(260, 240);
  view->show();
  Pump();
  // Gives -2 for a node that was not found, so a missing label fails as a wrong icon instead of
  // being passed on as null. The value for the selected state is not compared.
  const auto icon = [&](QTreeWidgetItem* node) {
    int selected = -1;
    return node ? view->GetItemImage(node, selected) : -2;
  };
  struct Case {
    const char* what;
    QTreeWidgetItem* node;
    int expected;
  };
  // The two block labels differ only in whether they hold data, which gives icon 2 or 4. The edit
  // at the end of the test moves "Air" from 4 to 2.
  const Case cases[] = {
      {"root", view->Root(), kHeadOpenIcon},
      {"open head", view->Head(0), kHeadOpenIcon},
      {"block label with data", view->FindLabelNode("Oil", 0), 2},
      {"block label without data", view->FindLabelNode("Air", 0), 4},
      {"edge placeholder", view->Head(1)->child(0), 5},
      {"vertex label without data", view->FindLabelNode("Tip", 2), 10},
  };
  for (const Case& c : cases) EXPECT_EQ(icon(c.node), c.expected) << c.what;
  // Saving an image does not create folders, so the path is made first. The picture is for looking
  // at; its result is not checked.
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  view->grab().save(KV_BINARY_DIR "/screenshots/label-tree-icons.png");

  // The shown images are the strip's: the tag of a block label with data is filled with the
  // block colour, the one without data is hollow; the mask colour is transparent.
  const QImage held = view->FindLabelNode("Oil", 0)->icon(0).pixmap(16, 16).toImage();
  const QImage empty = view->FindLabelNode("Air", 0)->icon(0).pixmap(16, 16).toImage();
  // pixmap() may return a smaller image than asked for, and the pixel positions read below only
  // hold at 16 by 16.
  ASSERT_EQ(held.size(), QSize(16, 16));
  EXPECT_EQ(held.pixelColor(13, 10), QColor(0, 64, 192));
  EXPECT_EQ(empty.pixelColor(13, 10), QColor(Qt::white));
  EXPECT_EQ(held.pixelColor(0, 0).alpha(), 0);

  // Collapsing a head closes its icon, expanding opens it again; the root keeps its icon.
  view->collapseItem(view->Head(1));
  EXPECT_EQ(icon(view->Head(1)), kHeadClosedIcon);
  view->expandItem(view->Head(1));
  EXPECT_EQ(icon(view->Head(1)), kHeadOpenIcon);
  view->collapseItem(view->Root());
  EXPECT_EQ(icon(view->Root()), kHeadOpenIcon);

  // An edit that gives a label data changes its icon.
  WhenModal<PropertySheet>([](PropertySheet& s) {
    Type(s, kFirstValue, "3");
    s.PressButton(kv::gui::IDOK);
  });
  ASSERT_TRUE(view->EditLabel("Air", 0));
  // The node is looked up again after the edit instead of keeping the earlier pointer, which an
  // update of the tree could have made stale.
  EXPECT_EQ(icon(view->FindLabelNode("Air", 0)), 2);
}

// Each case is one drop with a button, the modifier keys and the command picked from the menu. The
// menu's default and the final action are checked apart, because the user may choose against the
// default.
TEST_F(LabelView, ARightButtonDropAsksForTheEffect) {
  auto labels = doc.GetLabels();
  labels->GetList(0).Add("Oil");
  view->CopyLabel("Oil", 0);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* what;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers keys;
    kv::doc::CommandId choice;
    kv::doc::CommandId expectedDefault;  // 0: no menu shown
    Qt::DropAction expected;             // IgnoreAction: nothing dropped
  };
  // In the fifth case Shift makes Move the default, yet Copy is chosen and the drop must report
  // CopyAction. In the last one the choice 0 dismisses the menu, so the drop is refused and no
  // label arrives.
  const Case cases[] = {
      {"left button copies", Qt::LeftButton, Qt::NoModifier, 0, 0, Qt::CopyAction},
      {"left button with Shift moves", Qt::LeftButton, Qt::ShiftModifier, 0, 0, Qt::MoveAction},
      {"right button, Copy chosen", Qt::RightButton, Qt::NoModifier, ID_DROP_COPY, ID_DROP_COPY, Qt::CopyAction},
      {"right button, Move chosen", Qt::RightButton, Qt::NoModifier, ID_DROP_MOVE, ID_DROP_COPY, Qt::MoveAction},
      {"right button with Shift proposes Move", Qt::RightButton, Qt::ShiftModifier, ID_DROP_COPY, ID_DROP_MOVE,
       Qt::CopyAction},
      {"right button, menu dismissed", Qt::RightButton, Qt::NoModifier, 0, ID_DROP_COPY, Qt::IgnoreAction},
  };
  for (const Case& c : cases) {
    // A fresh document for each case means that an "Oil" found in it can only come from that
    // case's drop.
    CDataDocES other;
    other.autoDelete = false;
    ASSERT_TRUE(other.OnNewDocument());
    CDataTreeView target;
    other.AddView(&target);
    target.OnInitialUpdate();
    target.resize(300, 300);
    target.show();
    Pump();
    int menus = 0;
    kv::doc::CommandId shownDefault = 0;
    // Answers the menu in place of the user and notes how often it came up and which command was
    // its default; a menu without a default counts as 0.
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      ++menus;
      shownDefault = menu.defaultAction() ? kv::gui::CommandOf(menu.defaultAction()) : 0;
      return c.choice;
    });
    const QPoint at = target.visualItemRect(target.Head(0)).center();
    const auto actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data, c.buttons, c.keys);
    QApplication::sendEvent(target.viewport(), &enter);
    QDropEvent drop(at, actions, data, c.buttons, c.keys);
    QApplication::sendEvent(target.viewport(), &drop);
    // The handler refers to locals of this loop pass, so it is removed before they go out of
    // scope.
    kv::gui::PopupMenu::ScriptChoice({});
    EXPECT_EQ(menus, c.expectedDefault ? 1 : 0) << c.what;
    EXPECT_EQ(shownDefault, c.expectedDefault) << c.what;
    const bool dropped = c.expected != Qt::IgnoreAction;
    EXPECT_EQ(drop.isAccepted(), dropped) << c.what;
    // The drop action is compared only for an accepted drop; for a refused one the label's absence
    // is what counts.
    if (dropped) {
      EXPECT_EQ(drop.dropAction(), c.expected) << c.what;
    }
    EXPECT_EQ(other.GetLabels()->FindLabel("Oil", 0) != nullptr, dropped) << c.what;
    other.RemoveView(&target);
  }
}

// Renames through the tree's own text editor, so a refused name must be undone in the node as well
// as kept out of the library.
TEST_F(LabelView, RenamingInPlaceGoesThroughTheLibrary) {
  kv::base::ScopedScriptedPrompts prompts;
  auto labels = doc.GetLabels();
  labels->GetList(1).Add("Ground");
  labels->GetList(1).Add("Shield");
  doc.UpdateAllViews(nullptr);
  view->show();
  Pump();
  // A failed ASSERT leaves only this lambda, not the test; the checks after each call still run.
  const auto rename = [&](const char* from, const char* to) {
    QTreeWidgetItem* node = view->FindLabelNode(from, 1);
    ASSERT_NE(node, nullptr);
    view->setCurrentItem(node);
    ASSERT_TRUE(view->OnCmdMsg(ID_LABEL_RENAME, kv::doc::kCommandCode, nullptr, nullptr));
    // Lets the editor open before it is asked for.
    Pump();
    QLineEdit* edit = view->GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->setText(to);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    // Qt's standard item delegate commits on Enter through a queued call, so the new name reaches
    // the library only once events are handled.
    Pump();
  };
  rename("Ground", "Earth");
  EXPECT_NE(labels->FindLabel("Earth", 1), nullptr);
  EXPECT_NE(view->FindLabelNode("Earth", 1), nullptr);
  EXPECT_EQ(view->FindLabelNode("Ground", 1), nullptr);
  rename("Shield", "Earth");  // taken: message 101, both unchanged
  // Exactly one prompt in total: the accepted rename to "Earth" asked nothing and the refused one
  // asked once.
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_NE(view->FindLabelNode("Shield", 1), nullptr);
  // The editor held "Earth" when Enter was pressed, so the node's text must have gone back to the
  // old name.
  EXPECT_EQ(view->FindLabelNode("Shield", 1)->text(0), "Shield");
  EXPECT_NE(labels->FindLabel("Shield", 1), nullptr);
}

/// A right click on a node as the mouse gives it; the chooser picks from the menu shown.
std::map<kv::doc::CommandId, bool> RightClick(CDataTreeView& view, QTreeWidgetItem* node, kv::doc::CommandId choice) {
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    // The count is tested first because operator[] would add a missing command to the map, and the
    // caller would then see it as offered. Returning 0 dismisses the menu.
    return enabled.count(choice) && enabled[choice] ? choice : 0;
  });
  const QPoint at = view.visualItemRect(node).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &press);
  // The release must follow the press, since the view waits for it before showing the menu. On a
  // release Qt names the button but no longer lists it among those held.
  QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &release);
  kv::gui::PopupMenu::ScriptChoice({});
  Pump();
  return enabled;
}

// Sends the press only, then handles waiting events so that an editor opened by the key is there
// when the caller looks for it.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  Pump();
}

/// Types a name into the node text being edited and ends the edit with Enter.
void TypeName(CDataTreeView& view, const QString& name) {
  QLineEdit* edit = view.GetEditControl();
  ASSERT_NE(edit, nullptr) << "no name is being edited";
  edit->selectAll();
  // One key event can carry a whole string as its text. With the old name selected, the text
  // replaces it as typing would.
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, name);
  QApplication::sendEvent(edit, &typed);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  Pump();
}

TEST_F(LabelView, TheContextMenuOffersTheLabelCommandsOfEachNode) {
  view->resize(300, 300);
  view->show();
  Pump();
  // The placeholder of an empty list: New Label makes a label and opens its name for typing.
  const auto onPlaceholder = RightClick(*view, view->Head(0)->child(0), ID_LABEL_NEW);
  EXPECT_TRUE(onPlaceholder.at(ID_LABEL_NEW));
  for (kv::doc::CommandId off : {ID_LABEL_PROPERTIES, ID_LABEL_RENAME, ID_LABEL_CUT, ID_LABEL_COPY, ID_LABEL_DELETE})
    EXPECT_FALSE(onPlaceholder.at(off)) << off;
  TypeName(*view, "Air");
  ASSERT_NE(view->FindLabelNode("Air", 0), nullptr);
  EXPECT_NE(doc.GetLabels()->FindLabel("Air", 0), nullptr);
  EXPECT_EQ(ChildText(0, 0), "Air") << "the placeholder went";
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  view->grab().save(KV_BINARY_DIR "/screenshots/data-window-new-label.png");

  // On a label every command of the menu is on; Properties opens the label's sheet.
  bool sheet = false;
  // The flag shows that the sheet really opened; the handler has to be in place before the right
  // click, which runs Properties.
  WhenModal<PropertySheet>([&](PropertySheet& s) {
    sheet = true;
    s.PressButton(kv::gui::IDOK);
  });
  const auto onLabel = RightClick(*view, view->FindLabelNode("Air", 0), ID_LABEL_PROPERTIES);
  for (kv::doc::CommandId on : {ID_LABEL_NEW, ID_LABEL_PROPERTIES, ID_LABEL_RENAME, ID_LABEL_CUT, ID_LABEL_COPY, ID_LABEL_DELETE})
    EXPECT_TRUE(onLabel.at(on)) << on;
  EXPECT_TRUE(sheet);
  // OK was pressed without typing, and the label must then hold a relative permittivity of 1.
  BlockDataES air;
  air.LoadFromLabel(*doc.GetLabels()->FindLabel("Air", 0));
  EXPECT_FLOAT_EQ(air.permittivity.x, kv::physics::StoredPermittivity(1)) << "OK on a new label keeps vacuum";

  // Copy, then Paste on the edge head (the label keeps its own list), then Delete.
  RightClick(*view, view->FindLabelNode("Air", 0), ID_LABEL_COPY);
  const auto onHead = RightClick(*view, view->Head(1), ID_LABEL_PASTE);
  EXPECT_TRUE(onHead.at(ID_LABEL_PASTE));
  EXPECT_NE(view->FindLabelNode("Air (2)", 0), nullptr);
  RightClick(*view, view->FindLabelNode("Air (2)", 0), ID_LABEL_DELETE);
  EXPECT_EQ(view->FindLabelNode("Air (2)", 0), nullptr);
  EXPECT_EQ(doc.GetLabels()->FindLabel("Air (2)", 0), nullptr);
  // The root has no menu.
  EXPECT_TRUE(RightClick(*view, view->Root(), ID_LABEL_NEW).empty());
}

// One label passes through all the keys in turn, so each step relies on the state left by the one
// before.
TEST_F(LabelView, KeysMakeRenameCutPasteAndDeleteLabels) {
  view->resize(300, 300);
  view->show();
  view->setFocus();
  Pump();
  // Ins on a head: a new label of that list, its name open for typing.
  view->setCurrentItem(view->Head(1));
  Key(view.get(), Qt::Key_Insert);
  TypeName(*view, "Ground");
  ASSERT_NE(view->FindLabelNode("Ground", 1), nullptr);
  // F2 renames.
  view->setCurrentItem(view->FindLabelNode("Ground", 1));
  Key(view.get(), Qt::Key_F2);
  TypeName(*view, "Earth");
  ASSERT_NE(view->FindLabelNode("Earth", 1), nullptr);
  EXPECT_EQ(view->FindLabelNode("Ground", 1), nullptr);
  // Ctrl+X takes it to the clipboard, Ctrl+V brings it back, Del removes it.
  view->setCurrentItem(view->FindLabelNode("Earth", 1));
  Key(view.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(doc.GetLabels()->FindLabel("Earth", 1), nullptr);
  // The block head is current during the paste, but "Earth" must return to list 1. The cut freed
  // its name, so no number is added.
  view->setCurrentItem(view->Head(0));
  Key(view.get(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_NE(view->FindLabelNode("Earth", 1), nullptr);
  view->setCurrentItem(view->FindLabelNode("Earth", 1));
  Key(view.get(), Qt::Key_Delete);
  EXPECT_EQ(doc.GetLabels()->FindLabel("Earth", 1), nullptr);
  // Ctrl+Z undoes the delete; Ins on the root (no list) makes nothing.
  Key(view.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(doc.GetLabels()->FindLabel("Earth", 1), nullptr);
  view->setCurrentItem(view->Root());
  Key(view.get(), Qt::Key_Insert);
  EXPECT_EQ(view->GetEditControl(), nullptr);
  // Also confirms that the earlier paste with the block head current left nothing in the block
  // list.
  EXPECT_EQ(doc.GetLabels()->GetList(0).Labels().size(), 0u);
}

TEST_F(LabelView, TheRightButtonDragsALabelAndGivesTheMenuOnlyWhenNoDragStarted) {
  auto labels = doc.GetLabels();
  labels->GetList(0).Add("Oil");
  doc.UpdateAllViews(nullptr);
  view->resize(300, 300);
  view->show();
  Pump();
  QTreeWidgetItem* oil = view->FindLabelNode("Oil", 0);
  ASSERT_NE(oil, nullptr);
  const QPoint at = view->visualItemRect(oil).center();
  int menus = 0;
  // Counts the menus and dismisses each with 0, so no command can change the label.
  kv::gui::PopupMenu::ScriptChoice([&](QMenu&) {
    ++menus;
    return kv::doc::CommandId(0);
  });
  // Pressed and moved: the label's drag starts (the offscreen platform ends it at once), and
  // the release that follows is no click.
  QTimer::singleShot(50, [&] {
    QMouseEvent up(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &up);
  });
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  // Three times Qt's drag distance is clearly past the threshold; at the usual 10 pixels the mouse
  // moves 30.
  const QPoint far = at + QPoint(0, 3 * QApplication::startDragDistance());
  QMouseEvent move(QEvent::MouseMove, far, view->viewport()->mapToGlobal(far), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  {
    QEventLoop loop;  // until the release has come
    // Waits 120 ms, longer than the 50 ms after which the release is sent, so the release has been
    // handled before the menus are counted.
    QTimer::singleShot(120, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // The flag must be cleared when the drag ends; while it is set, the library's own view refuses
  // drops.
  EXPECT_FALSE(labels->dragging);
  EXPECT_EQ(menus, 0) << "a drag shows no context menu";
  EXPECT_NE(labels->FindLabel("Oil", 0), nullptr) << "a drag dropped nowhere keeps the label";
  // Pressed and released in place: the context menu.
  QMouseEvent again(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &again);
  EXPECT_EQ(menus, 0) << "the menu waits for the release";
  QMouseEvent up(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &up);
  EXPECT_EQ(menus, 1);
  // The handler outlives the test unless it is removed, and it refers to the local counter.
  kv::gui::PopupMenu::ScriptChoice({});
}

}  // namespace
}  // namespace kv::datagui
