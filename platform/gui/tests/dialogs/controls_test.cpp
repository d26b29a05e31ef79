// Sheets and wizards, the property grid, the tree control, clipboard payloads and the Esc poll.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/base/services/key_state.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/esc_poll.h"
#include "platform/gui/property_grid.h"
#include "platform/gui/property_sheet.h"
#include "platform/gui/testing/offscreen_application.h"
#include "platform/gui/tree_ctrl.h"
#include "res/kelvane.h"

namespace kv::gui {
namespace {

using kv::props::PropertyItem;

// Drives sheets, grids, trees and clipboard sources the way a user or caller would, then reads
// their state back. The sheet tests share one log: pages append their init, set and kill calls to
// it, so the order of page changes can be compared as text. DoModal blocks, so those tests queue a
// lambda that runs inside the modal loop, makes its checks and ends the loop with PressButton. The
// other tests call the controls directly or send them key events, and collect callbacks in local
// vectors and counters. Tests that create widgets start the offscreen application first, because
// Qt widgets cannot exist without it.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A page whose answers the test can change while the sheet runs. Its template id doubles as its
// title, which is why the tab of page 300 reads "300".
class Page : public PropertyPage {
public:
  Page(int id, std::vector<std::string>& log) : PropertyPage(id, QString::number(id)), log_(log) {
    DialogBuilder b(this, id);
    b.AddEdit(id + 1);
  }
  // Read afresh at each attempt to leave the page: true makes OnKillActive answer false, which
  // blocks the change. The "kill" entry is logged in either case.
  bool refuse = false;
  // Handed back unchanged by OnWizardNext. A positive value such as 300 names the template id of
  // the page to show, not its position in the sheet.
  int next = 0;
  bool OnKillActive() override { log_.push_back("kill " + std::to_string(TemplateId())); return !refuse; }
  bool OnSetActive() override { log_.push_back("set " + std::to_string(TemplateId())); return true; }
  int OnWizardNext() override { return next; }

protected:
  bool OnInitDialog() override { log_.push_back("init " + std::to_string(TemplateId())); return true; }

private:
  // A reference to the fixture's vector, so all pages of one test write into a single sequence.
  // The fixture outlives the pages, which are locals of the test body.
  std::vector<std::string>& log_;
};

class SheetTest : public ::testing::Test {
protected:
  // Runs before the test body, so the application exists by the time the body constructs its pages
  // and sheets.
  void SetUp() override {
    testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
  }
  std::vector<std::string> log;
};

TEST_F(SheetTest, ARefusingPageKeepsTheSheetAndPagesInitialiseWhenFirstShown) {
  Page a(100, log), b(200, log), c(300, log);
  PropertySheet sheet("Sheet");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  // Queued before DoModal but run only once the modal loop processes events, so the lambda sees a
  // sheet that is already open. Captures by reference are valid because DoModal does not return
  // until the sheet has ended.
  QTimer::singleShot(0, &sheet, [&] {
    EXPECT_EQ(log, (std::vector<std::string>{"init 100", "set 100"}));  // page 200 not built yet
    a.refuse = true;
    // The tab bar moves its own index to 1 first and the sheet learns of it afterwards. After a
    // refusal the sheet therefore has to put the bar back to 0 as well as keep its page, and the
    // two checks below cover both halves.
    sheet.TabBar()->setCurrentIndex(1);  // the user clicks the second tab
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.TabBar()->currentIndex(), 0);
    a.refuse = false;
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(log.back(), "set 200");
    // Searched for anywhere in the log, since the "set 200" entry checked above is the last one
    // and the init entry comes before it.
    EXPECT_NE(std::find(log.begin(), log.end(), "init 200"), log.end());
    // Inserting at 0 moves page a from index 0 to 1 and page b from 1 to 2. The active page has to
    // be tracked through that shift, so it is still b and not whatever now sits at index 1.
    sheet.InsertPage(&c, 0);  // while the sheet runs
    EXPECT_EQ(sheet.GetPage(0), &c);
    EXPECT_EQ(sheet.TabBar()->tabText(0), "300");
    EXPECT_EQ(sheet.GetActivePage(), &b);
    sheet.PressButton(IDOK);
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  // Page c was added and got a tab but was never activated, so its OnInitDialog never ran.
  EXPECT_EQ(std::count(log.begin(), log.end(), "init 300"), 0);
}

TEST_F(SheetTest, WizardGoesToTheReturnedTemplateAndFinishAnswers12325) {
  Page a(100, log), b(200, log), c(300, log);
  // Sends the wizard from the first page straight to the third, past page 200.
  a.next = 300;
  PropertySheet sheet("Wizard", nullptr, PropertySheet::Mode::Wizard);
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&c);
  QTimer::singleShot(0, &sheet, [&] {
    sheet.SetWizardButtons(PSWIZB_NEXT);
    // Pressing this button asks page a where to go. The answer 300 is looked up among the template
    // ids and finds page c at index 2; page b at index 1 is neither shown nor initialised, as the
    // count of "init 200" after DoModal confirms.
    sheet.PressButton(0x3024);
    EXPECT_EQ(sheet.GetActivePage(), &c);
    // The new flags replace the earlier ones instead of adding to them: the button enabled through
    // PSWIZB_NEXT is disabled again because that flag is absent here.
    sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_TRUE(sheet.Button(ID_WIZFINISH)->isEnabled());
    EXPECT_FALSE(sheet.Button(0x3024)->isEnabled());
    // Set just before finishing, and DoModal still answers ID_WIZFINISH, so a -1 from OnWizardNext
    // does not hold the wizard open at this point.
    c.next = -1;
    sheet.PressButton(ID_WIZFINISH);
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_EQ(std::count(log.begin(), log.end(), "init 200"), 0);
}

TEST_F(SheetTest, TreeSheetShowsPagesAndAnEmptyEntry) {
  Page a(100, log), b(200, log);
  PropertySheet sheet("Options", nullptr, PropertySheet::Mode::Tree);
  int first = sheet.AddTreeEntry("General", -1, &a);
  // An entry without a page, placed under "General" by passing that entry's id as the parent; -1
  // puts an entry at the top level.
  int empty = sheet.AddTreeEntry("Colours", first, nullptr);
  int second = sheet.AddTreeEntry("Solver", -1, &b);
  // Counts pages, not tree entries. Solver is the third entry added, but its page b is the second
  // page, hence 1: the empty entry takes no page index.
  sheet.SetStartPage(1);
  QTimer::singleShot(0, &sheet, [&] {
    EXPECT_EQ(sheet.GetActivePage(), &b);  // the initial page index
    EXPECT_EQ(sheet.PageCaption(), "Solver");
    EXPECT_TRUE(sheet.SelectTreeEntry(empty));
    EXPECT_EQ(sheet.PageCaption(), "Colours");
    // An entry without a page still switches the stack, to a label with a fixed text, so the
    // previous page does not remain visible under the new caption.
    auto* shown = sheet.findChild<QStackedWidget*>()->currentWidget();
    ASSERT_NE(qobject_cast<QLabel*>(shown), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(shown)->text(), "Nothing to show here");
    EXPECT_TRUE(sheet.SelectTreeEntry(first));
    EXPECT_EQ(sheet.GetActivePage(), &a);
    a.refuse = true;
    // Here the refusal comes through the tree. The selected entry has to return to "General" along
    // with the page, otherwise tree and page would disagree.
    EXPECT_FALSE(sheet.SelectTreeEntry(second));
    EXPECT_EQ(sheet.GetActivePage(), &a);
    EXPECT_EQ(sheet.Tree()->currentItem()->text(0), "General");
    a.refuse = false;
    sheet.PressButton(IDCANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST(PropertyGrid, ShowsTheModelAndReportsEditsByDataId) {
  testing::OffscreenApplication();
  PropertyGridCtrl grid;
  auto group = PropertyItem::Group("Mesh", 12);
  // The type of the value passed in fixes the type the item holds. An edit must keep it, because
  // std::get<float> further down throws if the variant holds something else.
  group->AddSubItem(std::make_unique<PropertyItem>("Spacing", 2.5f, 35));
  // 16777217 is 2^24 + 1, the smallest positive integer a float cannot hold. Had the grid passed
  // it through a float, the row would show 16777216.
  group->AddSubItem(std::make_unique<PropertyItem>("Nodes", std::int64_t(16777217), 36));
  auto* choice = group->AddSubItem(std::make_unique<PropertyItem>("Kind", std::string("b"), 37));
  for (auto o : {"a", "b", "c"}) choice->AddOption(o);
  // Makes the choice list-only, so keys step through a, b and c instead of being typed as text.
  choice->AllowEdit(false);
  grid.AddProperty(std::move(group));
  grid.show();
  ASSERT_EQ(grid.topLevelItemCount(), 1);
  EXPECT_EQ(grid.topLevelItem(0)->text(0), "Mesh");
  ASSERT_EQ(grid.topLevelItem(0)->childCount(), 3);
  EXPECT_EQ(grid.topLevelItem(0)->child(0)->text(1), "2.5");
  EXPECT_EQ(grid.topLevelItem(0)->child(1)->text(1), "16777217");  // an integer stays exact

  std::vector<std::uint32_t> changed;
  grid.propertyChanged = [&](PropertyItem* item) { changed.push_back(item->Data()); };
  PropertyItem* spacing = grid.FindItemByData(35);
  auto* edit = qobject_cast<QLineEdit*>(grid.EditItem(spacing));
  ASSERT_NE(edit, nullptr);
  edit->setText("0.75");
  // The argument true takes the text over: it is parsed into the item's type, stored, and reported
  // once through propertyChanged.
  EXPECT_TRUE(grid.EndEditItem(true));
  EXPECT_EQ(changed, std::vector<std::uint32_t>{35});
  EXPECT_EQ(std::get<float>(spacing->Value()), 0.75f);

  edit = qobject_cast<QLineEdit*>(grid.EditItem(spacing));
  edit->setText("0,5");  // refused: the value stays and is shown again
  EXPECT_FALSE(grid.EndEditItem(true));
  EXPECT_EQ(std::get<float>(spacing->Value()), 0.75f);
  EXPECT_EQ(grid.RowOf(spacing)->text(1), "0.75");
  // Still the one entry from the accepted edit: a refused text must not be reported as a change.
  EXPECT_EQ(changed.size(), 1u);

  PropertyItem* nodes = grid.FindItemByData(36);
  edit = qobject_cast<QLineEdit*>(grid.EditItem(nodes));
  // Also beyond what a float can hold: 16777219 would round to 16777220, so this covers the way
  // from text to value as the earlier check covers value to text.
  edit->setText("16777219");
  EXPECT_TRUE(grid.EndEditItem(true));
  EXPECT_EQ(std::get<std::int64_t>(nodes->Value()), 16777219);

  // A list-only choice steps with Space and Up and picks by letter.
  grid.EditItem(choice);
  // Asks for the in-place editor at each key instead of keeping a pointer. The event is sent, not
  // posted, so the value can be checked directly after the call.
  auto key = [&](int k, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(grid.InPlaceEditor(), &e);
  };
  // Starting from "b", Space steps forward to "c" and then wraps to "a"; Up steps back from the
  // first option and wraps to "c". The letter is sent as a capital B and still finds "b".
  key(Qt::Key_Space, " ");
  EXPECT_EQ(choice->ValueText(), "c");
  key(Qt::Key_Space, " ");
  EXPECT_EQ(choice->ValueText(), "a");
  key(Qt::Key_Up);
  EXPECT_EQ(choice->ValueText(), "c");
  key(Qt::Key_B, "B");
  EXPECT_EQ(choice->ValueText(), "b");
}

// An editor opened on a row other than the current one, in the active window: the row becomes
// current as after a click on it, and the editor keeps its text until Enter takes it.
TEST(PropertyGrid, AnEditorOnAnotherRowOfTheActiveWindowStaysOpenUntilEnter) {
  testing::OffscreenApplication();
  PropertyGridCtrl grid;
  auto group = PropertyItem::Group("Probe", 12);
  group->AddSubItem(std::make_unique<PropertyItem>("X", 0.0f, 35));
  group->AddSubItem(std::make_unique<PropertyItem>("Y", 0.0f, 36));
  grid.AddProperty(std::move(group));
  grid.show();
  // A widget has keyboard focus only in the active window, so without this the hasFocus check
  // below could not hold.
  QApplication::setActiveWindow(&grid);
  ASSERT_TRUE(grid.isActiveWindow());
  std::vector<std::uint32_t> selected, changed;
  grid.selectionChanged = [&](PropertyItem* now, PropertyItem*) { selected.push_back(now ? now->Data() : 0); };
  grid.propertyChanged = [&](PropertyItem* item) { changed.push_back(item->Data()); };
  // Puts the current row on Y so that opening the editor on X has to move it. The clear that
  // follows drops the notice from this move, leaving only the one EditItem causes.
  grid.SetCurSel(grid.FindItemByData(36));
  selected.clear();

  PropertyItem* x = grid.FindItemByData(35);
  auto* edit = qobject_cast<QLineEdit*>(grid.EditItem(x));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(grid.EditedItem(), x);
  EXPECT_EQ(grid.GetCurSel(), x);
  EXPECT_EQ(selected, std::vector<std::uint32_t>{35});
  // Selects the old text so that the first typed character replaces it; the field then reads "20"
  // and not the old number with digits added.
  edit->selectAll();
  for (QChar c : QString("20")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
  EXPECT_EQ(grid.EditedItem(), x) << "typing keeps the editor open";
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  EXPECT_EQ(grid.EditedItem(), nullptr);
  EXPECT_EQ(std::get<float>(x->Value()), 20.0f);
  EXPECT_EQ(changed, std::vector<std::uint32_t>{35});
}

TEST(TreeCtrlTest, SelectedStatesApartFromTheCaretAndAVetoKeepsTheCaret) {
  testing::OffscreenApplication();
  TreeCtrl tree;
  std::vector<QTreeWidgetItem*> items;
  for (int i = 0; i < 4; ++i) items.push_back(tree.InsertItem(QString("item %1").arg(i), nullptr, quintptr(i + 10)));
  tree.show();
  // Sets the selected state on items 0 to 2 without making them current. The state and the caret
  // are separate: selecting item 3 leaves the three states alone and gives item 3 none.
  for (int i = 0; i < 3; ++i) tree.SetItemState(items[size_t(i)], TVIS_SELECTED, TVIS_SELECTED);
  ASSERT_TRUE(tree.SelectItem(items[3]));
  EXPECT_EQ(tree.GetSelectedItem(), items[3]);
  EXPECT_EQ(tree.SelectedStateItems().size(), 3u);
  EXPECT_EQ(tree.GetItemState(items[3], TVIS_SELECTED), 0u);
  // Data was given as i + 10, so the item at index 2 carries 12.
  EXPECT_EQ(tree.GetItemData(items[2]), 12u);

  int changes = 0;
  // Answering false vetoes the move. Only "item 1" is refused, so one callback serves both the
  // vetoed and the allowed cases.
  tree.selChanging = [](QTreeWidgetItem*, QTreeWidgetItem* now, SelectCause) { return now->text(0) != "item 1"; };
  tree.selChanged = [&](QTreeWidgetItem*, QTreeWidgetItem*, SelectCause, int) { ++changes; };
  EXPECT_FALSE(tree.SelectItem(items[1]));
  EXPECT_EQ(tree.GetSelectedItem(), items[3]);
  tree.setCurrentItem(items[1]);  // a move Qt makes itself is vetoed too
  EXPECT_EQ(tree.GetSelectedItem(), items[3]);
  EXPECT_TRUE(tree.SelectItem(items[0], SelectCause::Keyboard));
  // Three moves were tried and two vetoed, so only the move to item 0 is reported.
  EXPECT_EQ(changes, 1);

  tree.EditLabel(items[0]);
  Pump();
  ASSERT_NE(tree.GetEditControl(), nullptr);
  EXPECT_EQ(tree.GetEditControl()->text(), "item 0");
}

TEST(TreeCtrlTest, RightButtonDropAsksAndMovesOnMove) {
  testing::OffscreenApplication();
  // The second tree exists only to be named as a foreign drag source; nothing is inserted into it.
  TreeCtrl tree, other;
  auto* a = tree.InsertItem("a");
  auto* b = tree.InsertItem("b");
  auto* child = tree.InsertItem("child", a);
  int asked = 0;
  tree.dropMenu = [&](const QPoint&) { ++asked; return DropAction::Move; };
  // No real drag takes place to own the data, so the test holds it and passes it to Drop as a
  // plain pointer.
  std::unique_ptr<QMimeData> data(tree.MakeDragData(child));
  // The source is checked before the menu is shown: the user is not asked about a drop that would
  // be refused anyway, so asked stays 0.
  EXPECT_FALSE(tree.Drop(data.get(), &other, b, true, {}));  // from a foreign source: refused
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(tree.Drop(data.get(), &tree, b, true, {}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(a->childCount(), 0);
  ASSERT_EQ(b->childCount(), 1);
  EXPECT_EQ(b->child(0)->text(0), "child");
  tree.dropMenu = [&](const QPoint&) { return DropAction::Cancel; };
  // Takes the item from its new place under b, so the test does not depend on the move having kept
  // the same item object.
  std::unique_ptr<QMimeData> again(tree.MakeDragData(b->child(0)));
  EXPECT_FALSE(tree.Drop(again.get(), &tree, a, true, {}));
  EXPECT_EQ(b->childCount(), 1);
}

TEST(ImageListTest, MagentaBecomesTransparent) {
  testing::OffscreenApplication();
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(QColor(128, 0, 128));
  // The strip splits into two 16-pixel images. Column 20 of the strip is column 20 - 16 = 4 of the
  // second image, which is where the pixel is looked for below.
  strip.setPixel(20, 3, qRgb(1, 2, 3));
  ImageList list(strip, 16);
  ASSERT_EQ(list.Count(), 2);
  QImage second = list.Image(1).toImage();
  EXPECT_EQ(qAlpha(second.pixel(0, 0)), 0);
  // The mask drops the alpha byte, so only the colour is compared.
  EXPECT_EQ(second.pixel(4, 3) & 0xFFFFFF, 0x010203u);
}

TEST(Clipboard, MimeNamesFollowTheRule) {
  struct Case { const char* name; const char* mime; } cases[] = {
      {"Csv", "application/x-kelvane-csv"},
      {"Kelvane Clipboard Format", "application/x-kelvane-clipboard"},
      {"Kelvane Circuit Clipboard Format", "application/x-kelvane-circuit-clipboard"},
      {"Electrostatics Data Item", "application/x-kelvane-electrostatics-data-item"},
      {"Heat Transfer (AC) Data Item", "application/x-kelvane-heat-transfer-ac-data-item"}};
  // The names are lowered and joined with hyphens after one common prefix. A leading "Kelvane" is
  // not repeated, a trailing "Format" goes, and the brackets in "(AC)" leave no doubled hyphens.
  for (auto& c : cases) EXPECT_EQ(MimeTypeForFormatName(c.name), c.mime) << c.name;
}

TEST(Clipboard, DelayedRenderingAndFlushBeforeTheOwnerDies) {
  testing::OffscreenApplication();
  auto* source = new DataSource;
  int renders = 0;
  {
    std::string owner = "picture";
    // Copies the owner's string but refers to the counter, so each call of the renderer can be
    // counted from outside.
    source->SetRenderer([&renders, owner](const QString&) { ++renders; return QByteArray::fromStdString(owner); });
    source->DelayRender("image/svg+xml");
    source->CacheData("text/plain;charset=utf-8", "text");
    EXPECT_TRUE(source->hasFormat("image/svg+xml"));
    EXPECT_EQ(renders, 0);
    // Renders what was only promised and keeps the bytes. The count goes from 0 to 1 here and
    // stays at 1 when the clipboard is read later, so the renderer is not needed after this call.
    source->Flush();  // the owner ends here
  }
  EXPECT_EQ(renders, 1);
  DataSource::SetClipboard(source);
  const QMimeData* on = QApplication::clipboard()->mimeData();
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->data("image/svg+xml"), "picture");
  EXPECT_EQ(renders, 1);
}

TEST(Clipboard, InProcessFormatsAndShortPayloadsAreRefused) {
  testing::OffscreenApplication();
  QWidget mine, foreign;
  DataSource data;
  data.SetInProcessIndex("NativeCF", 4, &mine);
  // The index comes back when the last two arguments name the same widget. A different widget or
  // null in the third place yields nothing, although the data is unchanged.
  EXPECT_EQ(ReadInProcessIndex(&data, "NativeCF", &mine, &mine), 4);
  EXPECT_FALSE(ReadInProcessIndex(&data, "NativeCF", &foreign, &mine));
  EXPECT_FALSE(ReadInProcessIndex(&data, "NativeCF", nullptr, &mine));
  // The same bytes under the right name but from another process's copy (a changed token).
  QMimeData forged;
  QByteArray bytes = data.data(data.formats().front());
  // An exclusive or with a non-zero value changes the byte whatever it held before.
  bytes[9] = char(bytes[9] ^ 0x55);
  forged.setData(data.formats().front(), bytes);
  EXPECT_FALSE(ReadInProcessIndex(&forged, "NativeCF", &mine, &mine));
  forged.setData(data.formats().front(), bytes.left(10));
  EXPECT_FALSE(ReadInProcessIndex(&forged, "NativeCF", &mine, &mine));

  // A header of a count and 8-byte records: too short, and a count beyond the bytes.
  QByteArray shortPayload("\x02\x00", 2);
  // Two bytes cannot hold the four-byte count, so Count fails before any record is considered.
  PayloadReader a(shortPayload);
  std::uint32_t n = 0;
  EXPECT_FALSE(a.Count(n, 8));
  // The low byte comes first, so the count is 0x0FFFFFFF, or 268435455 records of 8 bytes where
  // only 8 bytes follow. The literal is split because the digits after \x0f would otherwise be
  // read as part of the escape. The explicit length matters in the payloads with zero bytes.
  QByteArray lying("\xff\xff\xff\x0f" "12345678", 12);
  PayloadReader b(lying);
  EXPECT_FALSE(b.Count(n, 8));
  // A failed count leaves nothing to read, so a caller that goes on regardless gets no bytes.
  EXPECT_EQ(b.Remaining(), 0u);
  // A count of 1 and exactly one 8-byte record: 4 + 8 = 12 bytes, after which the reader is at its
  // end.
  QByteArray good("\x01\x00\x00\x00" "12345678", 12);
  PayloadReader c(good);
  EXPECT_TRUE(c.Count(n, 8));
  std::string record;
  EXPECT_TRUE(c.Bytes(8, record));
  EXPECT_TRUE(c.AtEnd());
}

TEST(EscPoll, AnEscDuringALongLoopIsSeenOnceAndOtherInputIsSwallowed) {
  testing::OffscreenApplication();
  // The key state is shared by the whole process, so a press left from elsewhere would otherwise
  // count as this test's Esc.
  kv::base::KeyState::Reset();
  KeyStateFilter::Install();
  QPushButton button("b");
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  // Posted events wait in the queue, and the loop below never processes events itself. The Esc can
  // be seen only if the poll fetches it.
  QCoreApplication::postEvent(&button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QCoreApplication::postEvent(&button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
  // A Space press and release delivered to the button would click it, so clicks staying at 0 shows
  // that the pair never arrived there.
  QCoreApplication::postEvent(&button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
  QCoreApplication::postEvent(&button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
  int seen = 0;
  // The counter is not reset between uses, so the test compares the difference.
  int swallowedBefore = KeyStateFilter::Swallowed();
  for (int i = 0; i < 6; ++i) {  // a long operation that polls
    if (kv::base::KeyState::EscapePressedSinceLastQuery()) ++seen;
    QThread::msleep(60);
  }
  // One press answers one query: the poll that reports it also clears it, and the other five find
  // nothing.
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_GE(KeyStateFilter::Swallowed() - swallowedBefore, 2);

  // Fed directly, without Qt events, and released before the query: a press that is already over
  // still counts until it is asked for, also from another thread.
  kv::base::KeyState::Feed(kv::base::Key::Escape, true);
  kv::base::KeyState::Feed(kv::base::Key::Escape, false);
  std::atomic<bool> worker{false};
  std::thread([&] { worker = kv::base::KeyState::EscapePressedSinceLastQuery(); }).join();
  EXPECT_TRUE(worker);
  // Takes the filter out again so that it does not stay active for tests that run later in the
  // same process.
  KeyStateFilter::Uninstall();
}

}  // namespace
}  // namespace kv::gui
