// The properties pane and its builder, the tool-bar value combo, and screenshots of a dialog, a
// property sheet and the pane under the offscreen platform, checked by widget state.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/controls/edit_controls.h"
#include "ui/gui/controls/toolbar_controls.h"
#include "ui/gui/controls/value_combo.h"
#include "common/resource_texts.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::ui {
namespace {

using kv::base::ScopedScriptedPrompts;

// Makes five passes instead of one, so that work which a posted call posts in its turn is also
// likely to have run before the test looks.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Stands in for a real controller and records each call in order, so a test can check both that a
// call came and that none did. FillPane has two layouts, a full one with two groups and a short
// one for REFRESH_IN_PLACE.
class Controller : public PropertyPaneController {
public:
  void FillPane(CPropertiesPane& pane, std::uint16_t reason) override {
    reasons.push_back(reason);
    PropertyGridBuilder b(pane);
    // An in-place fill reopens group 12 by its data id and returns early, so it neither begins a
    // group nor touches Geometry or the caption.
    if (reason == REFRESH_IN_PLACE) {
      b.ReopenGroup(12);
      b.SetEditable(true);
      // The spacing is read at fill time, so a test can change the field and see the new number
      // after the next refresh.
      b.AddFloat(35, spacing);
      b.EndGroup();
      return;
    }
    b.BeginGroupByName("Geometry", 11);
    b.SetEditable(true);
    b.AddFloat(34038, 1.5f, "mm");
    b.EndGroup();
    b.BeginGroupByName("Mesh", 12);
    b.AddFloat(35, spacing);
    b.SetEditable(false);
    b.AddChoice(36, {}, "fine;coarse", 0);
    b.EndGroup();
    pane.SetCaption("Model");
  }
  void ApplyProperty(CPropertiesPane& pane, PropertyItem& property) override {
    applied.push_back(property.Data());
    // The flag is recorded before it is cleared. Clearing it makes one confirmation count for one
    // application; left set, a later edit would look confirmed too.
    confirmedSeen.push_back(pane.confirmed);
    pane.confirmed = false;
  }
  unsigned GetHelpId() override { return helpId; }
  std::vector<std::uint16_t> reasons;
  std::vector<std::uint32_t> applied;
  std::vector<bool> confirmedSeen;
  float spacing = 0.25f;
  unsigned helpId = 0;
};

class PaneTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    // The lambda reads the active field when it is called, so a test switches controllers by
    // assigning the field, without registering a new source.
    CPropertiesPane::SetActiveControllerSource([this] { return active; });
  }
  // The source captures the fixture, which is destroyed after each test; left in place it would
  // refer to a dead object.
  void TearDown() override { CPropertiesPane::SetActiveControllerSource({}); }
  PropertyPaneController* active = nullptr;
};

TEST_F(PaneTest, RefreshesArePostedAndKeepExpansionByKey) {
  Controller c;
  active = &c;
  CPropertiesPane pane;
  pane.PostRefresh(false, 5);
  EXPECT_TRUE(c.reasons.empty());  // posted, not run
  Pump();
  ASSERT_EQ(c.reasons, std::vector<std::uint16_t>{5});
  auto& model = pane.Grid().Model();
  ASSERT_EQ(model.Count(), 2u);
  // Item 1 is Mesh, the second group the full fill begins. Item 0 stays expanded as the
  // counterpart for the checks below.
  model.Item(1)->Expand(false);  // the user collapses Mesh
  pane.PostRefresh(true, 0);
  Pump();
  ASSERT_EQ(model.Count(), 2u);
  EXPECT_FALSE(model.Item(1)->IsExpanded());  // a new group object, the state kept
  EXPECT_TRUE(model.Item(0)->IsExpanded());
  // The state is stored under the group's name and data id joined by a semicolon, not under the
  // item, which is why it outlives the rebuild.
  EXPECT_EQ(model.ExpansionStates().count("Mesh;12"), 1u);

  // In place: the items and the controller stay even though the active one changed.
  Controller other;
  active = &other;
  c.spacing = 0.5f;
  // The pointer is kept to show that Geometry is the same object after the refresh and not an
  // equal copy.
  PropertyItem* geometry = model.Item(0);
  pane.RefreshGrid(true, REFRESH_IN_PLACE);
  EXPECT_EQ(pane.Controller(), &c);
  EXPECT_EQ(model.Item(0), geometry);
  EXPECT_EQ(model.Item(1)->Name(), "Mesh");  // reopened in its place, collapsed as before
  EXPECT_FALSE(model.Item(1)->IsExpanded());
  // The full fill gave Mesh two items, the float and the choice. The in-place fill adds just the
  // float, so a count of 1 shows that reopening a group drops its old children first.
  EXPECT_EQ(model.Item(1)->SubItemCount(), 1u);
  EXPECT_EQ(std::get<float>(model.Item(1)->SubItem(0)->Value()), 0.5f);
  EXPECT_TRUE(other.reasons.empty());
}

TEST_F(PaneTest, EditsApplyByDataIdAndQuestionsAreDeferred) {
  Controller c;
  CPropertiesPane pane;
  // The item is looked up on the next line without pumping, so setting a controller fills the grid
  // at once, unlike PostRefresh.
  pane.SetController(&c);
  PropertyItem* length = pane.Grid().FindItemByData(34038);
  ASSERT_NE(length, nullptr);
  // The unit given to AddFloat goes into the name after a comma; the value text stays a bare
  // number.
  EXPECT_EQ(length->Name(), "Properties, mm");
  EXPECT_EQ(length->ValueText(), "1.5");
  auto* edit = qobject_cast<QLineEdit*>(pane.Grid().EditItem(length));
  ASSERT_NE(edit, nullptr);
  edit->setText("2.75");
  pane.Grid().EndEditItem(true);
  EXPECT_EQ(c.applied, std::vector<std::uint32_t>{34038});
  EXPECT_EQ(pane.GetSelectedData(), 34038u);

  {  // No: the grid is filled again and nothing is applied
    ScopedScriptedPrompts prompts({kv::base::IDNO});
    // Setting a value from code applies nothing: the count of applied items is still 1, from the
    // edit above, after the question is answered.
    length->SetValue(9.0f);
    pane.PostConfirmation(34038, {34038});
    Pump();
    EXPECT_EQ(c.applied.size(), 1u);
    EXPECT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].buttons, kv::base::Buttons::YesNo);
  }
  {  // Yes: the saved values come back and the remembered item is applied once, confirmed
    ScopedScriptedPrompts prompts({kv::base::IDYES});
    // The item is looked up afresh because the refill after No replaced the items, so the earlier
    // pointer must not be used here.
    PropertyItem* again = pane.Grid().FindItemByData(34038);
    again->SetValue(7.0f);
    pane.PostConfirmation(34038, {34038});
    // This change comes after the post and must be lost. The values are saved when the
    // confirmation is posted, with 7 in the grid, so Yes brings back 7 and not 8.
    again->SetValue(8.0f);
    Pump();
    ASSERT_EQ(c.applied.size(), 2u);
    EXPECT_TRUE(c.confirmedSeen.back());
    EXPECT_EQ(std::get<float>(pane.Grid().FindItemByData(34038)->Value()), 7.0f);
  }
  // The selection is remembered across a rebuild.
  pane.SetSelection(36, -1);
  // A full fill makes new items, so the selection can only be carried over by data id; the check
  // compares it with the item newly found for 36.
  pane.RefreshGrid(false, 0);
  EXPECT_EQ(pane.Grid().GetCurSel(), pane.Grid().FindItemByData(36));
}

TEST_F(PaneTest, WithoutAControllerTheCaptionAndHelpAreTheDefaults) {
  CPropertiesPane pane;
  pane.RefreshGrid(false, 0);
  EXPECT_EQ(pane.Caption(), "Properties");
  EXPECT_EQ(pane.Grid().Model().Count(), 0u);
  EXPECT_EQ(pane.ContextHelpTopic(), 0x20000u + 1400);
}

TEST_F(PaneTest, BuilderDataIdsNamesAndNumberOptions) {
  CPropertiesPane pane;
  PropertyGridBuilder b(pane, 8);
  b.SetBase(3);
  b.BeginGroupByName("Probe", 0);
  PropertyItem* f = b.AddFloat(35, 1.0f);
  // The data id is the label id times the builder's factor plus the base: 35 * 8 + 3 = 283.
  // LabelId leads from 283 back to 35.
  EXPECT_EQ(f->Data(), 283u);
  EXPECT_EQ(b.LabelId(283), 35);
  PropertyItem* i = b.AddInt(36, 16777217);
  // Integers are held as float, which has 24 significant bits. 16777217 is 2^24 + 1 and rounds to
  // 16777216; in the same way 2^64 - 1 below becomes 2^64.
  EXPECT_EQ(std::get<float>(i->Value()), 16777216.0f);
  PropertyItem* big = b.AddUInt64(37, ~std::uint64_t(0));
  EXPECT_EQ(std::get<float>(big->Value()), 18446744073709551616.0f);
  b.AddChoice(38, {}, "a;;b", 5);  // an index beyond the options: empty value, empty parts skipped
  EXPECT_EQ(b.LastItem()->ValueText(), "");
  EXPECT_EQ(b.LastItem()->Options().size(), 2u);
  b.AddNumberOption(0.5);
  b.AddNumberOption(0.5);
  // The second argument divides each number: 1 / 4 = 0.25 and 2 / 4 = 0.5. As 0.5 is already
  // listed, only 0.25 is added, just as the repeated 0.5 above was dropped.
  b.AddNumberOptions({1.0, 2.0}, 4.0);
  EXPECT_EQ(b.LastItem()->Options(), (std::vector<std::string>{"a", "b", "0.5", "0.25"}));
  b.EndGroup();
  b.BeginGroupByName("Probe", 0);  // data id 0: always a new top-level item
  b.EndGroup();
  EXPECT_EQ(pane.Grid().Model().Count(), 2u);
  b.EndGroup();  // nothing open: nothing happens
}

TEST(ValueCombo, AutomaticPrecisionFollowsTheSpacing) {
  kv::gui::testing::OffscreenApplication();
  // The format's 3 digits are the lower bound: a spacing of 0.25 or 1 keeps 3, 0.0001 needs 4, and
  // 1e-8 stops at 6. A single value has no spacing and also keeps 3.
  struct Case { std::vector<float> values; int digits; } cases[] = {
      {{0, 0.25f, 0.5f}, 3}, {{0, 0.0001f, 0.0002f}, 4}, {{0, 1e-8f, 2e-8f}, 6}, {{1, 2, 3}, 3}, {{0.001f}, 3}};
  for (auto& c : cases) {
    CFloatingControl combo(100, FloatFormat(9, 3, true));
    combo.SetValues(c.values);
    EXPECT_EQ(combo.format.digits, c.digits) << c.values.size() << " values from " << c.values.front();
    EXPECT_EQ(combo.Combo()->count(), int(c.values.size()));
  }
}

class Recorder : public Observer<float> {
public:
  void Notify(float v) override { told.push_back(v); }
  std::vector<float> told;
};

TEST(ValueCombo, TypedTextsSelectionsAndAngles) {
  kv::gui::testing::OffscreenApplication();
  CFloatingControl combo(100, FloatFormat(9, 3, false));
  combo.SetValues({0, 30, 60});
  Recorder r;
  combo.valueObservable.Attach(&r);
  combo.Combo()->setEditText("abc");
  // Text that is no number is told as -1, and the edit line is rewritten to show -1 in the combo's
  // format.
  combo.NotifyCommand(4);  // leaving the combo
  EXPECT_EQ(r.told, std::vector<float>{-1});
  EXPECT_EQ(combo.Combo()->currentText().toStdString(), combo.FormatFloat(-1));
  combo.Combo()->setEditText(combo.Combo()->itemText(1));
  combo.NotifyCommand(4);
  EXPECT_EQ(r.told.size(), 1u);  // an item's own text tells nothing
  combo.SetValue(30);
  EXPECT_EQ(combo.Combo()->currentIndex(), 1);
  // No item holds 31, so the selection is cleared while the value and its text are kept; 30 above
  // matched item 1 and selected it.
  combo.SetValue(31);
  EXPECT_EQ(combo.Combo()->currentIndex(), -1);
  EXPECT_EQ(combo.Combo()->currentText().toStdString(), combo.FormatFloat(31));
  EXPECT_EQ(combo.GetValue(), 31.0f);

  // Starts from item 0, so that one Down key lands on item 1. The key goes to the line edit, and
  // the new selection is told as 30.
  combo.SetValue(0);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(combo.Combo()->lineEdit(), &down);
  EXPECT_EQ(combo.Combo()->currentIndex(), 1);
  EXPECT_EQ(r.told.back(), 30.0f);

  CFloatingControl phase(101, FloatFormat("%g\xC2\xB0"));
  phase.SetValues({0, 10, 350});
  AngleNormalizer normalizer(phase);
  struct Case { float in; float shown; bool changed; } angles[] = {{370, 10, true}, {-30, -30, false}, {360, 0, true}, {725, 5, true}};
  for (auto& a : angles) {
    // A marker no case produces: if it is still there afterwards, the normalizer wrote nothing.
    // 370 gives 10 and 725 gives 725 - 720 = 5, while -30 is left alone.
    phase.SetValue(1234);
    normalizer.Notify(a.in);
    if (a.changed) EXPECT_EQ(phase.GetValue(), a.shown) << a.in;
    else EXPECT_EQ(phase.GetValue(), 1234.0f) << a.in;
  }
  EXPECT_EQ(phase.FormatFloat(10), "10\xC2\xB0");
}

// ---- screenshots -------------------------------------------------------------------------

QString ShotFolder() {
  QString folder = QStringLiteral(KV_BINARY_DIR) + "/screenshots";
  QDir().mkpath(folder);
  return folder;
}

void CheckShot(QWidget& w, const char* name) {
  // Each dimension is raised to the minimum separately: a hint of 500 by 100 becomes 500 by 200.
  w.resize(w.sizeHint().expandedTo(QSize(320, 200)));
  w.show();
  Pump();
  QImage shot = w.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The grabbed image is in device pixels, so at a ratio of 2 a 320 by 200 widget gives 640 by
  // 400.
  EXPECT_EQ(shot.size(), w.size() * w.devicePixelRatioF());
  EXPECT_TRUE(shot.save(ShotFolder() + "/" + name + ".png"));
  // Not blank: the picture holds more than one colour.
  QRgb first = shot.pixel(0, 0);
  bool varied = false;
  for (int y = 0; y < shot.height() && !varied; y += 3)
    for (int x = 0; x < shot.width() && !varied; x += 3) varied = shot.pixel(x, y) != first;
  EXPECT_TRUE(varied) << name;
}

class ShotDialog : public CKVDialog {
public:
  ShotDialog() : CKVDialog(4200) {
    kv::gui::DialogBuilder b(this, 4200);
    b.AddStatic(10, "Length, mm");
    b.AddEdit(11);
    b.AddCheck(12, "Linked");
    b.AddOkCancel();
  }
  CEditLength length{&value, 0};
  float value = 0.0125f;

protected:
  bool OnInitDialog() override {
    CKVDialog::OnInitDialog();
    // The control with id 11 must exist by now; the constructor's builder made it. With unit 1 the
    // stored 0.0125 is shown as 12.5, a factor of 1000.
    length.SubclassDlgItem(11, *this);
    length.SetUnit(1);
    return true;
  }
};

TEST_F(PaneTest, ScreenshotsOfADialogASheetAndThePane) {
  ShotDialog d;
  d.EnsureInitialised();
  CheckShot(d, "dialog");
  EXPECT_EQ(d.GetDlgItemText(11), "12.5");
  EXPECT_TRUE(d.GetDlgItem(11)->IsVisible());
  EXPECT_GT(d.GetDlgItem(11)->Widget()->width(), 0);
  EXPECT_EQ(d.DefaultButton(), kv::gui::IDOK);

  std::vector<std::string> log;
  CKVPropertyPage first(4300, "Mesh"), second(4301, "Solver");
  kv::gui::DialogBuilder(&first, 4300).AddEdit(1);
  kv::gui::DialogBuilder(&second, 4301).AddCheck(2, "Adaptive");
  CKVPropertySheet sheet("Problem");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  // DoModal blocks, so the checks are queued first and run inside its event loop. The button press
  // at their end closes the sheet; without it DoModal would not return.
  QTimer::singleShot(0, &sheet, [&] {
    CheckShot(sheet, "property-sheet");
    EXPECT_EQ(sheet.TabBar()->count(), 2);
    EXPECT_EQ(sheet.TabBar()->tabText(1), "Solver");
    EXPECT_TRUE(first.isVisible());
    // A page is initialised only when it is needed, and the second tab has not been opened.
    EXPECT_FALSE(second.Initialised());
    sheet.PressButton(kv::gui::IDCANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), kv::gui::IDCANCEL);

  Controller c;
  CPropertiesPane pane;
  pane.SetController(&c);
  CheckShot(pane, "properties-pane");
  auto& grid = pane.Grid();
  ASSERT_EQ(grid.topLevelItemCount(), 2);
  EXPECT_EQ(grid.topLevelItem(1)->text(0), "Mesh");
  EXPECT_TRUE(grid.topLevelItem(1)->isExpanded());
  EXPECT_EQ(grid.topLevelItem(1)->child(1)->text(1), "fine");
  EXPECT_TRUE(grid.isHeaderHidden());
}

}  // namespace
}  // namespace kv::ui

namespace kv::ui {
namespace {

class DataRecorder : public Observer<unsigned> {
public:
  void Notify(unsigned v) override { told.push_back(v); }
  std::vector<unsigned> told;
};

TEST(ToolBarControls, DropDownWidthObserverAndLabelledEdit) {
  kv::gui::testing::OffscreenApplication();
  CDropDownControl drop({"abc", "abcdefghijkl", "abcdefg"}, {7, 8, 9}, 300, 10, 23);
  EXPECT_EQ(drop.Width(), 138);
  CDropDownControl narrow({"abc", "abcdefghijkl", "abcdefg"}, {7, 8, 9}, 300);
  EXPECT_EQ(narrow.Width(), 72);
  DataRecorder r;
  drop.selectionObservable.Attach(&r);
  int commands = 0;
  drop.commandSink = [&](unsigned) { ++commands; };
  drop.Combo()->setCurrentIndex(1);
  drop.NotifyCommand(9);
  // The observer gets the entry's data, 8, not its index 1, and the command sink is not called.
  EXPECT_EQ(r.told, std::vector<unsigned>{8});
  EXPECT_EQ(commands, 0);

  CLabeledEditControl edit(301, QIcon(), 60);
  EXPECT_FALSE(CLabeledEditControl::HasValue(edit.GetValue()));
  edit.SetValue(0.5f);
  EXPECT_EQ(edit.Edit()->text().toStdString(), kv::common::FormatNumberString(0.5f, -8, 6));
  EXPECT_EQ(edit.GetValue(), 0.5f);
  edit.Edit()->setText("x");
  // Unreadable text gives the same marker as an empty edit. It compares equal to itself, so it is
  // not a NaN.
  EXPECT_EQ(edit.GetValue(), CLabeledEditControl::NoValue());

  // A menu id of -1 makes a button without a menu, so Menu() can return null.
  CMenuButtonControl none(302, -1, QIcon());
  EXPECT_EQ(none.Menu(), nullptr);
}

}  // namespace
}  // namespace kv::ui
