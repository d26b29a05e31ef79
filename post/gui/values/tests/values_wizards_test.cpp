// The multi-select tree driven by the mouse (ranges, toggles, colours without the focus,
// folder images); on the iron sleeve's results, solved by the program as a user solves them,
// the inductance wizard run page by page against the engine and the analytic inductance, and
// the grid export wizard against the file the engine's writer makes for the same settings.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStatusBar>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QImage>
#include <QMimeData>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QProgressDialog>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>

#include "data/kinds/kinds.h"
#include "examples/generator/examples.h"
#include "post/gui/tests/general_results_fixture.h"
#include "post/gui/tests/solved_examples.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/base/services/prompt.h"
#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/picture_view.h"
#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/field/field_view.h"
#include "post/gui/values/grid_export_dialog.h"
#include "post/gui/values/multi_tree.h"
#include "post/picture/colour_scale.h"
#include "post/gui/values/values_wnd.h"
#include "post/gui/values/wizard_dialogs.h"
#include "post/values/wizards.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::post;
using namespace kv::post::gui;
namespace fs = std::filesystem;
namespace vv = kv::post::valuesview;

using kv::post::gui::testing::Click;
using kv::post::gui::testing::DoubleClick;
using kv::post::gui::testing::DoubleClickItem;
using kv::post::gui::testing::Mouse;

/// A click on the text of a tree's item.
void ClickItem(MultiTree& tree, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A missing item ends this helper, not the calling test: ASSERT returns from the function it
  // stands in, so the caller goes on with the failure recorded.
  ASSERT_NE(item, nullptr);
  // Scrolling comes first because the rectangle is taken in viewport coordinates; for a row out of
  // view the click would land outside the viewport.
  tree.scrollToItem(item);
  const QRect r = tree.visualItemRect(item);
  // 30 pixels from the row's left end lies past a 16-pixel icon, so the press hits the text and
  // not the expander.
  Click(tree.viewport(), QPoint(r.left() + 30, r.center().y()), modifiers);
}

// The texts keep the order SelectedItems gives, so comparing with an expected list checks the
// order as well as the membership.
std::vector<QString> SelectedTexts(const MultiTree& tree) {
  std::vector<QString> texts;
  for (QTreeWidgetItem* item : tree.SelectedItems()) texts.push_back(item->text(0));
  return texts;
}

// Takes the system colour apart channel by channel, since COLORREF and Qt's QRgb do not store red
// and blue in the same places.
QColor Sys(int index) {
  const kv::gfx::COLORREF c = kv::gfx::GetSysColor(index);
  return QColor(kv::gfx::GetRValue(c), kv::gfx::GetGValue(c), kv::gfx::GetBValue(c));
}

// Creates the folder on demand, which is no error when it exists already. The pictures stay in the
// build tree after the run, and a later run writes over them.
fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "values-wizards";
  fs::create_directories(dir);
  return dir / file;
}

// ---------------------------------------------------------------------------------------------
// The multi-select tree

struct TreeCase {
  // Goes into SCOPED_TRACE, so a failure in the shared loop names its row of the table.
  const char* name;
  // Played from left to right; items are found by their text, which therefore has to be unique in
  // the tree.
  std::vector<std::pair<QString, Qt::KeyboardModifiers>> clicks;
  // The selection after the last click, in tree order from top to bottom and not in click order.
  std::vector<QString> selected;
};

// Builds a fresh tree for each test: A, B, C, a closed Group holding G1 and G2, then D. The
// expected lists of the tests depend on this order and on the group starting closed.
class MultiTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    window_ = std::make_unique<QWidget>();
    window_->resize(300, 400);
    tree_ = new MultiTree(window_.get());
    tree_->resize(300, 400);
    // Four images, because the group gets number 2 and shows number 3 while it is expanded; with
    // fewer there would be no picture for the open state.
    std::vector<QIcon> images(4);
    for (int i = 0; i < 4; ++i) {
      QPixmap p(16, 16);
      p.fill(QColor::fromHsv(i * 80, 200, 200));
      images[static_cast<std::size_t>(i)] = QIcon(p);
    }
    tree_->SetImages(images);
    // A, B, C at the top, a group with two children, D at the end.
    for (const char* text : {"A", "B", "C"}) new QTreeWidgetItem(tree_, QStringList{text});
    // The group is the fourth top-level item, so indexes 0 to 2 are A, B and C; the tests address
    // them by these numbers.
    group_ = new QTreeWidgetItem(tree_, QStringList{"Group"});
    tree_->SetItemImage(group_, 2);
    for (const char* text : {"G1", "G2"}) new QTreeWidgetItem(group_, QStringList{text});
    new QTreeWidgetItem(tree_, QStringList{"D"});
    // The window is shown and its events handled before a test starts, so that the rows are laid
    // out and their rectangles can be clicked.
    window_->show();
    QCoreApplication::processEvents();
  }
  std::unique_ptr<QWidget> window_;
  // Owned by window_ as its child widget and deleted with it; the fixture must not delete it. The
  // items in turn belong to the tree.
  MultiTree* tree_ = nullptr;
  QTreeWidgetItem* group_ = nullptr;
};

// The sum reads the number stored under kValueRole, not the text. Items inside a closed group
// count too, both in the total and when selected.
TEST_F(MultiTreeTest, SumsTheItemsNumbersOverAllOrTheSelectedItems) {
  // 0.1f is not exactly 0.1, so the expected sum widens the same float to double; writing plain
  // 0.1 there would miss by about 1.5e-9 and fail EXPECT_DOUBLE_EQ.
  const float numbers[] = {1.5f, 2.25f, 0.1f};
  int k = 0;
  // The walk starts at the top, so the three numbers go to A, B and C; the limit on k keeps the
  // index inside the array when the walk reaches the group.
  for (QTreeWidgetItem* item = tree_->NextItem(nullptr, true); item != nullptr && k < 3; item = tree_->NextItem(item, true))
    item->setData(0, MultiTree::kValueRole, numbers[k++]);
  group_->child(1)->setData(0, MultiTree::kValueRole, 4.0);  // inside the group, collapsed
  group_->setExpanded(false);
  EXPECT_DOUBLE_EQ(tree_->SumItemData(false), 1.5 + 2.25 + static_cast<double>(0.1f) + 4.0);
  // With nothing selected the sum is 0 and does not fall back to the total.
  EXPECT_EQ(tree_->SumItemData(true), 0);
  // Item 1 is B with 2.25. Together with G2's 4.0 the selected sum is 6.25, though G2's row is
  // hidden.
  tree_->topLevelItem(1)->setSelected(true);
  group_->child(1)->setSelected(true);
  EXPECT_DOUBLE_EQ(tree_->SumItemData(true), 2.25 + 4.0);
  tree_->RedrawSelected();  // the rows of collapsed items have no rectangle: nothing to paint
}

// Runs a table of click sequences on one tree and compares the selection left at the end. Two
// things steer a range: the anchor, where Shift ranges start, and the caret, the item clicked
// last.
TEST_F(MultiTreeTest, ClicksSelectRangesAndToggleItems) {
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  // The longest row traced: a plain click on A sets the anchor; Ctrl on C adds C and leaves the
  // anchor at A; Ctrl on C again removes it but, C now being the caret's item, moves the anchor
  // there; Shift on D then selects from C to D and drops A.
  const TreeCase cases[] = {
      {"one click", {{"B", none}}, {"B"}},
      {"shift extends from the anchor", {{"A", none}, {"C", shift}}, {"A", "B", "C"}},
      {"shift back to the anchor", {{"A", none}, {"C", shift}, {"A", shift}}, {"A"}},
      {"shift keeps the anchor", {{"B", none}, {"D", shift}, {"A", shift}}, {"A", "B"}},
      // Over all items: the children of the closed group are in the range.
      {"range over a closed group", {{"C", none}, {"D", shift}}, {"C", "Group", "G1", "G2", "D"}},
      {"ctrl adds", {{"A", none}, {"C", ctrl}}, {"A", "C"}},
      {"ctrl again removes", {{"A", none}, {"C", ctrl}, {"C", ctrl}}, {"A"}},
      {"ctrl keeps the anchor of the plain click", {{"A", none}, {"C", ctrl}, {"D", shift}}, {"A", "B", "C", "Group", "G1", "G2", "D"}},
      {"ctrl on the caret's item makes it the anchor", {{"A", none}, {"C", ctrl}, {"C", ctrl}, {"D", shift}},
       {"C", "Group", "G1", "G2", "D"}},
      {"a plain click clears the others", {{"A", none}, {"C", ctrl}, {"B", none}}, {"B"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the selection but not the anchor left by the row before. This works because the first
    // click in each row is a plain one, which sets a new anchor; a new row should begin the same
    // way.
    for (QTreeWidgetItem* i = tree_->NextItem(nullptr, true); i != nullptr; i = tree_->NextItem(i, true)) i->setSelected(false);
    int notified = 0;
    // Counts the notices of user selection: exactly one is expected for each click, whether it
    // adds, removes or replaces. The clearing above runs before the counter is set.
    tree_->onUserSelection = [&] { ++notified; };
    for (const auto& [text, modifiers] : c.clicks) ClickItem(*tree_, tree_->FindItemByText(text), modifiers);
    EXPECT_EQ(SelectedTexts(*tree_), c.selected);
    EXPECT_EQ(notified, static_cast<int>(c.clicks.size()));
  }
}

// Covers the two kinds of walk, the search by text, the image change on expanding, and the drag
// image, which depends on the selection alone.
TEST_F(MultiTreeTest, WalksFindsTextsAndSwapsFolderImages) {
  // With true the walk goes into closed groups, with false it skips the children that are not
  // shown. Starting from nullptr gives the first item, and nullptr comes back after the last.
  auto walk = [&](bool all) {
    std::vector<QString> texts;
    for (QTreeWidgetItem* i = tree_->NextItem(nullptr, all); i != nullptr; i = tree_->NextItem(i, all)) texts.push_back(i->text(0));
    return texts;
  };
  EXPECT_EQ(walk(false), (std::vector<QString>{"A", "B", "C", "Group", "D"}));
  EXPECT_EQ(walk(true), (std::vector<QString>{"A", "B", "C", "Group", "G1", "G2", "D"}));
  // The group is closed here, so the search goes through hidden children as well as the rows in
  // view.
  EXPECT_EQ(tree_->FindItemByText("G2"), group_->child(1));
  EXPECT_EQ(tree_->FindItemByText("g2"), nullptr);  // exact, case and all
  EXPECT_EQ(tree_->FindItemByText(""), nullptr);
  // Expanding a group whose image is 2 shows image 3, and back.
  group_->setExpanded(true);
  EXPECT_EQ(tree_->ItemImage(group_), 3);
  // Once the group is open no item is hidden, and the two walks must give the same list.
  EXPECT_EQ(walk(false), walk(true));
  group_->setExpanded(false);
  EXPECT_EQ(tree_->ItemImage(group_), 2);
  // A range whose ends are one item selects it alone.
  tree_->SelectRange(group_->child(0), group_->child(0));
  EXPECT_EQ(SelectedTexts(*tree_), (std::vector<QString>{"G1"}));
  // G1 is selected while its group is closed, so it has no row on the screen; a drag image must be
  // made for it all the same.
  EXPECT_TRUE(tree_->CreateDragImage().isNull() == false);
  tree_->SelectRange(tree_->topLevelItem(0), tree_->topLevelItem(2));
  const QPixmap drag = tree_->CreateDragImage();
  // A, B and C are selected, so the image must be at least three rows high; a picture of just one
  // row would fail here.
  EXPECT_GE(drag.height(), 3 * tree_->visualItemRect(tree_->topLevelItem(0)).height());
  for (QTreeWidgetItem* i : tree_->SelectedItems()) i->setSelected(false);
  // An empty selection gives a null pixmap, the sign that there is nothing to drag.
  EXPECT_TRUE(tree_->CreateDragImage().isNull());
}

// The selected row has three looks: highlighted with the focus, grey without it, and plain window
// colour when the selection is not to be shown always. The same row B stays selected throughout,
// and only the focus and the flag change.
TEST_F(MultiTreeTest, SelectionColoursFollowTheFocus) {
  // A second widget that can take the focus; without it the tree would have nothing to lose the
  // focus to. It sits at the bottom of the window, away from B's row.
  auto* other = new QLineEdit(window_.get());
  other->move(0, 380);
  other->show();
  // A widget has the keyboard focus only inside the active window, so without this hasFocus()
  // could stay false after setFocus().
  QApplication::setActiveWindow(window_.get());
  ClickItem(*tree_, tree_->FindItemByText("B"));
  auto rowColour = [&] {
    // Lets the focus change and its repaint happen before the viewport is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = tree_->viewport()->grab().toImage();
    const QRect r = tree_->visualItemRect(tree_->FindItemByText("B"));
    // Right of the text: the row's background only.
    return QColor(shot.pixel(tree_->viewport()->width() - 6, r.center().y()));
  };
  struct Case {
    const char* name;
    bool focused, showAlways;
    int colour;
  } cases[] = {{"focused", true, true, kv::gfx::COLOR_HIGHLIGHT},
               {"unfocused, shown always", false, true, kv::gfx::COLOR_SCROLLBAR},
               {"unfocused, not shown", false, false, kv::gfx::COLOR_WINDOW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree_->SetShowSelectionAlways(c.showAlways);
    (c.focused ? static_cast<QWidget*>(tree_) : other)->setFocus();
    QCoreApplication::processEvents();
    // Stops the test if the focus did not go where the case needs it, since the colour check would
    // then compare the wrong state.
    ASSERT_EQ(tree_->hasFocus(), c.focused);
    // The style may shade the highlight a little; the three pairs lie far apart.
    const QColor shown = rowColour(), expected = Sys(c.colour);
    // Adds up the differences of the three channels and allows 40 in total: 10, 15 and 12 make 37
    // and pass, while 20 in each channel makes 60 and fails.
    EXPECT_LE(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green()) +
                  std::abs(shown.blue() - expected.blue()),
              40)
        << shown.name().toStdString() << " for " << expected.name().toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// The inductance wizard on the iron sleeve

class ResultsWindowsTest : public kv::post::gui::testing::GeneralResultsTest {
protected:
  // Writes and solves the example on the first call and hands the same folder to later ones, so
  // the solver runs once per process. The folder object is static as well: it has to outlive the
  // lambda, because the results are opened from it afterwards.
  static const fs::path& Solved() {
    static const fs::path folder = [] {
      static kv::test::TempFolder f("values-wizards-examples");
      kv::post::gui::testing::WriteAndSolveExamples(f.path(), {"iron_sleeve"});
      return f.path();
    }();
    return folder;
  }

  // Returns nullptr when the results do not open or have no frame, which callers check with
  // ASSERT_NE before use.
  FieldFrame* Open(const std::string& name) {
    auto* results = dynamic_cast<ResultsDocument*>(app_.OpenDocumentFile(Solved() / (name + ".res")));
    if (results == nullptr || results->Frames().empty()) return nullptr;
    auto* frame = dynamic_cast<FieldFrame*>(results->Frames().front());
    // The frame gets its size and is laid out before the zoom, as fitting the model to the view
    // depends on the view's size.
    frame->resize(1000, 640);
    frame->show();
    QCoreApplication::processEvents();
    frame->MainView()->ZoomToExtents();
    return frame;
  }
};

/// The selection of one tree dropped on another, as a drag ends.
void DropOn(MultiTree& target, const MultiTree& source, Qt::MouseButtons buttons = Qt::LeftButton) {
  // The drag and drop events hold plain pointers to this data without owning it, so it must live
  // until both have been handled.
  std::unique_ptr<QMimeData> data(source.DragData());
  const QPoint at = target.viewport()->rect().center();
  // The enter event is the one that tells which button drags. The drop below carries NoButton, as
  // the button is up by then, so the target has to remember the button from here to know a
  // right-button drag.
  QDragEnterEvent enter(at, Qt::MoveAction, data.get(), buttons, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &enter);
  QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &drop);
  QCoreApplication::processEvents();
}

const kv::examples::Example& Sleeve() {
  for (const kv::examples::Example& e : kv::examples::Examples())
    if (e.name == "iron_sleeve") return e;
  // An exception instead of a fallback: the example supplies both the reference value and the
  // tolerance, and the test has no meaning without them.
  throw std::logic_error("no iron sleeve example");
}

// Works out the flux linkage and the energy directly from the engine, then goes through the wizard
// twice in one Values window, first by flux and then by energy. The second pass meets the choices
// left by the first, and the end of the test needs the results of both.
TEST_F(ResultsWindowsTest, ByFluxLinkageAndByEnergyPageByPage) {
  FieldFrame* frame = Open("iron_sleeve");
  ASSERT_NE(frame, nullptr);
  const ResultsDocument& doc = *frame->Results();
  // The pick-values command goes first; the Values window is asked for after it.
  frame->MainView()->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  ASSERT_NE(dynamic_cast<vv::InductanceChapter*>(values->WizardChapter()), nullptr);
  QCoreApplication::processEvents();

  // The engine's values for the same choices.
  const std::vector<values::ConductorEntry> list = values::BuildConductorList(doc);
  // These point into the list above, so it must stay alive and unchanged while they are used; rod
  // is still read in the loop for its current.
  const values::ConductorEntry *rod = nullptr, *ret = nullptr;
  for (const auto& e : list) {
    if (e.name == "Rod") rod = &e;
    if (e.name == "Return") ret = &e;
  }
  ASSERT_TRUE(rod && ret);
  unsigned turns = 1;
  const values::Contour none;
  // The rod is group A and the return conductor group B, one turn each, over an empty contour. The
  // later checks use 1e-6 * psi as their tolerance, so psi has to be positive: a negative
  // tolerance lets no value pass.
  const double psi = values::FluxLinkage(values::SumGroupFlux(doc, none, {rod}, turns),
                                         values::SumGroupFlux(doc, none, {ret}, turns), 1);
  const double energy = values::ModelFieldEnergy(doc, 13);
  const double reference = Sleeve().reference * 1e-6;  // H/m

  // Flux has to come first: on the current page the test expects no selection in the first pass
  // and the rod selected in the second.
  for (const bool byEnergy : {false, true}) {
    SCOPED_TRACE(byEnergy ? "by energy" : "by flux linkage");
    DoubleClickItem(*values, vv::WizardIds::kInductance);
    // Asked for again in each pass, after the double-click that opens the wizard.
    InductanceWizardDialog* wizard = values->Inductance();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kWelcome);
    EXPECT_FALSE(wizard->back->isEnabled());
    (byEnergy ? wizard->byEnergy : wizard->byFlux)->click();
    wizard->next->click();
    if (byEnergy) {
      ASSERT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kEnergy);
      wizard->computeEnergy->click();
      EXPECT_NEAR(wizard->Sheet().energyPage.value, energy, 1e-6 * energy);
      EXPECT_FALSE(wizard->EnergyText()->text().isEmpty());
    } else {
      ASSERT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kFlux);
      MultiTree* listTree = wizard->FluxTree(InductanceWizardDialog::Tree::List);
      // The move buttons follow the selection.
      EXPECT_FALSE(wizard->toA->isEnabled());
      ClickItem(*listTree, listTree->FindItemByText("Rod"));
      EXPECT_TRUE(wizard->toA->isEnabled());
      wizard->toA->click();
      ClickItem(*listTree, listTree->FindItemByText("Return"));
      wizard->toB->click();
      EXPECT_NE(wizard->FluxTree(InductanceWizardDialog::Tree::A)->FindItemByText("Rod"), nullptr);
      EXPECT_NE(wizard->FluxTree(InductanceWizardDialog::Tree::B)->FindItemByText("Return"), nullptr);
      // The buttons move an entry and do not copy it: what is in a group is gone from the list.
      EXPECT_EQ(listTree->FindItemByText("Rod"), nullptr);
      EXPECT_NEAR(wizard->Sheet().fluxPage.value, psi, 1e-6 * psi);
      wizard->grab().save(QString::fromStdString(Output("inductance-flux-page.png").string()));
      // Drag and drop: the doubling entry dropped on group B sends Return back to the list and
      // doubles group A; a drop on the tree the items came from does nothing.
      MultiTree* groupB = wizard->FluxTree(InductanceWizardDialog::Tree::B);
      ClickItem(*listTree, listTree->FindItemByText("Doubling"));
      DropOn(*groupB, *listTree);
      EXPECT_NE(groupB->FindItemByText("Doubling"), nullptr);
      EXPECT_EQ(groupB->FindItemByText("Return"), nullptr);
      EXPECT_NE(listTree->FindItemByText("Return"), nullptr);
      unsigned one = 1;
      // With the doubling entry in group B the value is twice the magnitude of group A's flux
      // alone. If the rod's sum were -3, the page would have to show 6, so the sign drops out.
      const double doubled = 2 * std::fabs(values::SumGroupFlux(doc, none, {rod}, one));
      EXPECT_NEAR(wizard->Sheet().fluxPage.value, doubled, 1e-6 * doubled);
      ClickItem(*groupB, groupB->FindItemByText("Doubling"));
      DropOn(*groupB, *groupB);
      EXPECT_NE(groupB->FindItemByText("Doubling"), nullptr);
      // Takes the doubling entry out of group B first, so that Return can go back in and the value
      // returns to psi.
      DropOn(*listTree, *groupB);
      ClickItem(*listTree, listTree->FindItemByText("Return"));
      DropOn(*groupB, *listTree);
      EXPECT_NE(groupB->FindItemByText("Return"), nullptr);
      EXPECT_EQ(groupB->FindItemByText("Doubling"), nullptr);
      EXPECT_NEAR(wizard->Sheet().fluxPage.value, psi, 1e-6 * psi);
      // A right-button drag ends with the drop menu, moving as its default: cancelling or
      // dismissing it leaves both trees as they are, choosing to move moves the items.
      // The right button pressed on an unselected item selects it, as the drag will carry it.
      QTreeWidgetItem* returnItem = groupB->FindItemByText("Return");
      ASSERT_NE(returnItem, nullptr);
      // Cleared on purpose, so that the check after the press shows the right button itself
      // selecting the item. Press and release are at one point, so no drag begins.
      returnItem->setSelected(false);
      const QRect returnRow = groupB->visualItemRect(returnItem);
      const QPoint onReturn(returnRow.left() + 30, returnRow.center().y());
      Mouse(groupB->viewport(), QEvent::MouseButtonPress, onReturn, Qt::RightButton, Qt::RightButton);
      Mouse(groupB->viewport(), QEvent::MouseButtonRelease, onReturn, Qt::RightButton, Qt::NoButton);
      EXPECT_TRUE(returnItem->isSelected());
      // The command the scripted menu answers with, and whether the dragged items should then
      // change trees.
      struct RightDrop {
        kv::doc::CommandId choice;
        bool moves;
      };
      constexpr kv::doc::CommandId kCancel = 34091;
      // The moving case has to be last: it takes Return out of group B, and the two before it need
      // it there to show that nothing changed.
      for (const RightDrop& c : {RightDrop{kCancel, false}, RightDrop{0, false}, RightDrop{MultiTree::kDropMove, true}}) {
        bool shown = false, defaultIsMove = false;
        // Answers the drop menu in place of a user and notes what it offered. The call with an
        // empty function after the drop takes the script away again, so later menus are not
        // answered by it.
        kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
          shown = true;
          defaultIsMove = menu.defaultAction() != nullptr && kv::gui::CommandOf(menu.defaultAction()) == MultiTree::kDropMove;
          return c.choice;
        });
        DropOn(*listTree, *groupB, Qt::RightButton);
        kv::gui::PopupMenu::ScriptChoice({});
        EXPECT_TRUE(shown && defaultIsMove) << c.choice;
        EXPECT_EQ(listTree->FindItemByText("Return") != nullptr, c.moves) << c.choice;
        EXPECT_EQ(groupB->FindItemByText("Return") == nullptr, c.moves) << c.choice;
      }
      // Back with the left button: no menu.
      bool menuShown = false;
      // If a menu did open here, the script would note it and dismiss it with 0, so a wrong menu
      // fails the check below and does not wait for input.
      kv::gui::PopupMenu::ScriptChoice([&](QMenu&) {
        menuShown = true;
        return kv::doc::CommandId{0};
      });
      ClickItem(*listTree, listTree->FindItemByText("Return"));
      DropOn(*groupB, *listTree);
      kv::gui::PopupMenu::ScriptChoice({});
      EXPECT_FALSE(menuShown);
      EXPECT_NE(groupB->FindItemByText("Return"), nullptr);
      EXPECT_NEAR(wizard->Sheet().fluxPage.value, psi, 1e-6 * psi);
      // Zero turns are refused and the typed text stays.
      wizard->fluxTurns->setText(QStringLiteral("0"));
      // setText does not send textEdited, which Qt keeps for edits by the user, so the test sends
      // it itself; otherwise the wizard would not hear of the new text.
      emit wizard->fluxTurns->textEdited(wizard->fluxTurns->text());
      wizard->next->click();
      EXPECT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kFlux);
      EXPECT_EQ(wizard->fluxTurns->text(), QStringLiteral("0"));
      EXPECT_FALSE(wizard->Failure()->text().isEmpty());
      // Put back to 1 turn, both to get past this page and because psi was worked out for one
      // turn.
      wizard->fluxTurns->setText(QStringLiteral("1"));
      emit wizard->fluxTurns->textEdited(wizard->fluxTurns->text());
    }
    wizard->next->click();
    ASSERT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kCurrent);
    // No conductor selected: the current page cannot be left.
    MultiTree* currents = wizard->CurrentTree();
    // An entry here is more than the conductor's bare name, and the search wants the exact text,
    // so the wizard's own function builds it.
    QTreeWidgetItem* rodItem = currents->FindItemByText(InductanceWizardDialog::CurrentEntryText(*rod));
    ASSERT_NE(rodItem, nullptr);
    // The second run starts from the first run's selection; a Ctrl-click takes it away.
    EXPECT_EQ(rodItem->isSelected(), byEnergy);
    // Ctrl toggles, so the click is made only when the rod is selected; in the first pass it would
    // select it and spoil the check for an empty selection.
    if (rodItem->isSelected()) ClickItem(*currents, rodItem, Qt::ControlModifier);
    EXPECT_TRUE(currents->SelectedItems().empty());
    wizard->next->click();
    EXPECT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kCurrent);
    EXPECT_FALSE(wizard->Failure()->text().isEmpty());
    ClickItem(*currents, rodItem);
    // The rod's current is its source density over its meshed area.
    const double I = rod->current;
    EXPECT_NEAR(I, 100, 1);
    EXPECT_FLOAT_EQ(wizard->Sheet().currentPage.value, static_cast<float>(I));
    // Ten turns share the current.
    wizard->currentTurns->setText(QStringLiteral("10"));
    emit wizard->currentTurns->textEdited(wizard->currentTurns->text());
    // 100 A over ten turns is about 10 A in each, which is what the page must show.
    EXPECT_FLOAT_EQ(wizard->Sheet().currentPage.value, static_cast<float>(I / 10));
    // One turn again before going on, since the expected inductance below uses the full current I.
    wizard->currentTurns->setText(QStringLiteral("1"));
    emit wizard->currentTurns->textEdited(wizard->currentTurns->text());
    wizard->next->click();
    ASSERT_EQ(wizard->Pages()->currentIndex(), InductanceWizardDialog::kComplete);
    EXPECT_TRUE(wizard->finish->isEnabled());
    // A plane problem's values are for its depth.
    EXPECT_TRUE(wizard->ResultText()->text().contains(QStringLiteral("L are for a depth of 1 m.")))
        << wizard->ResultText()->text().toStdString();
    QCoreApplication::processEvents();
    wizard->grab().save(QString::fromStdString(Output(byEnergy ? "inductance-energy.png" : "inductance-flux.png").string()));

    const double engine = byEnergy ? values::InductanceByEnergy(energy, I) : values::InductanceByFlux(psi, I);
    const float shown = wizard->Sheet().completePage.value;
    // Two separate checks: the wizard must agree with the engine to 1e-5, while the ratio to the
    // analytic value gets the example's own tolerance, as a solution on a mesh comes only near it.
    // With a tolerance of 0.01, for instance, a ratio of 1.005 would pass.
    EXPECT_NEAR(shown, engine, 1e-5 * engine);
    EXPECT_NEAR(shown / reference, 1, Sleeve().tolerance);
    wizard->finish->click();
    QCoreApplication::processEvents();
    // Brings the window's rows up to date with the finished wizard before the result is looked up.
    values->Sync();
    const int resultItem = byEnergy ? vv::InductanceWizard::kEnergyResultItem : vv::InductanceWizard::kFluxResultItem;
    const vv::ValuesItem* result = values->FindItem(resultItem);
    ASSERT_NE(result, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(result->value), shown);
  }
  // Both methods are kept in the chapter; the flux result's item reopens the wizard on the
  // result page with the choices of the first run.
  EXPECT_NE(values->FindItem(vv::InductanceWizard::kFluxGroup), nullptr);
  // Each method has its own group, so finishing by energy has not replaced the flux result.
  EXPECT_NE(values->FindItem(vv::InductanceWizard::kEnergyGroup), nullptr);
  // The rows show the symbols' Greek letters.
  values->Sync();
  const QTreeWidgetItem* fluxRow = values->WidgetItemOf(*values->FindItem(vv::InductanceWizard::kFluxItem));
  ASSERT_NE(fluxRow, nullptr);
  // 0x03A8 is the Greek capital psi.
  EXPECT_TRUE(fluxRow->text(0).contains(QChar(0x03A8))) << fluxRow->text(0).toStdString();
  DoubleClickItem(*values, vv::InductanceWizard::kFluxItem);
  InductanceWizardDialog* again = values->Inductance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Pages()->currentIndex(), InductanceWizardDialog::kFlux);
  EXPECT_NE(again->FluxTree(InductanceWizardDialog::Tree::A)->FindItemByText("Rod"), nullptr);
  EXPECT_NEAR(again->Sheet().fluxPage.value, psi, 1e-6 * psi);
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("inductance-values-frame.png").string()));
  again->cancel->click();
}

// Reads in binary mode, so differing line ends count as a difference. A file that cannot be opened
// gives an empty string, so two missing files would compare equal; the test therefore also checks
// the size.
std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Sets the text and sends textEdited as a keystroke would, because setText alone does not send it.
void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->textEdited(text);
}

// Exports four times' worth of cases through one set of run-wide settings: a full export compared
// with the engine's file, an overwrite answered with No, and a fine grid cancelled on the way. The
// later dialogs start from what the first one finished with, so the order matters.
TEST_F(ResultsWindowsTest, GridExportWritesTheFileOfTheEnginesWriter) {
  FieldFrame* frame = Open("iron_sleeve");
  ASSERT_NE(frame, nullptr);
  const ResultsDocument& doc = *frame->Results();
  // These settings last for the whole run, so they are reset here and again at the end; otherwise
  // one test's choices would be the next one's starting values.
  vv::GeneralRunExportSettings() = values::ExportSettings{};
  kv::test::TempFolder out("grid-export-dialog");
  // One scripted answer, No, meant for the overwrite question. The first export must not use it
  // up, which the count of exactly one question later confirms.
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDNO});
  app_.SetQuiet(false);  // the overwrite question reaches the script

  auto dialog = std::make_unique<GridExportDialog>(doc, frame);
  dialog->show();
  QCoreApplication::processEvents();
  // The first export starts from the model's extent with 5 % steps and nothing chosen.
  const std::array<float, 4> extent = values::ModelExtent(doc);
  EXPECT_FLOAT_EQ(dialog->Wizard().x2, extent[2]);
  EXPECT_TRUE(dialog->gridChoice->isChecked());
  EXPECT_FALSE(dialog->back->isEnabled());
  dialog->next->click();
  ASSERT_EQ(dialog->Pages()->currentIndex(), vv::GridExportWizard::kQuantities);
  // A magnetic problem offers the quantities up to 8.
  QListWidget* list = dialog->QuantityList();
  ASSERT_GT(list->count(), 1);
  EXPECT_LE(dialog->Wizard().quantities.back().number, 8);
  dialog->next->click();  // nothing chosen
  EXPECT_EQ(dialog->Pages()->currentIndex(), vv::GridExportWizard::kQuantities);
  EXPECT_EQ(dialog->Failure()->text().toStdString(), vv::StringOfId(vv::GridExportTexts::kNoQuantity));
  list->item(0)->setCheckState(Qt::Checked);
  list->item(1)->setCheckState(Qt::Checked);
  // A text that is no number stays in its field and is refused.
  Type(dialog->dx, QStringLiteral("0,5mm"));
  EXPECT_FALSE(dialog->Failure()->text().isEmpty());
  dialog->next->click();
  EXPECT_EQ(dialog->Pages()->currentIndex(), vv::GridExportWizard::kQuantities);
  EXPECT_EQ(dialog->dx->text(), QStringLiteral("0,5mm"));
  // A quarter of the model, reversed corners, 0.5 mm by 0.25 mm (the model is in millimetres).
  Type(dialog->x1, QStringLiteral("4"));
  Type(dialog->y1, QStringLiteral("2"));
  Type(dialog->x2, QStringLiteral("0"));
  Type(dialog->y2, QStringLiteral("0"));
  // A step of zero is a number but gives no grid, so it is refused with a message of its own.
  Type(dialog->dx, QStringLiteral("0"));
  EXPECT_EQ(dialog->Failure()->text().toStdString(), vv::StringOfId(vv::GridExportTexts::kNonPositiveStep));
  Type(dialog->dx, QStringLiteral("0.5"));
  Type(dialog->dy, QStringLiteral("0.25"));
  dialog->countsLine->setChecked(true);
  // Both ends of a side are grid points: 4 / 0.5 = 8 steps make 9 columns, and 2 / 0.25 = 8 steps
  // make 9 rows.
  EXPECT_EQ(dialog->GridSizeText()->text().toStdString(), "Grid: 9 x 9 = 81 points");
  dialog->next->click();
  ASSERT_EQ(dialog->Pages()->currentIndex(), vv::GridExportWizard::kFile);
  // x1 was typed as 4 and x2 as 0; going on swapped them, so the first corner is now the lower
  // one.
  EXPECT_EQ(dialog->x1->text(), QStringLiteral("0"));  // put in order
  // Binary and back: the extension follows, the text-only fields are off for binary.
  dialog->binary->click();
  EXPECT_TRUE(dialog->fileName->text().endsWith(QString::fromStdString(vv::GridExportExtension(true, false))));
  EXPECT_FALSE(dialog->letter->isEnabled());
  dialog->text->click();
  EXPECT_TRUE(dialog->letter->isEnabled());
  dialog->SeparatorList()->setCurrentRow(1);  // comma
  dialog->names->setChecked(true);
  Type(dialog->folder, QString::fromStdString(out.path().string()));
  // Without a file name the export cannot be finished; the button comes back as soon as a name is
  // typed.
  Type(dialog->fileName, QString());
  EXPECT_FALSE(dialog->finish->isEnabled());
  Type(dialog->fileName, QStringLiteral("sleeve.txt"));
  EXPECT_TRUE(dialog->finish->isEnabled());
  QCoreApplication::processEvents();
  dialog->grab().save(QString::fromStdString(Output("grid-export-file-page.png").string()));
  dialog->finish->click();
  EXPECT_FALSE(dialog->isVisible());
  const fs::path written = out.path() / "sleeve.txt";
  ASSERT_TRUE(fs::exists(written));

  // The engine's writer with the same settings, into another file.
  values::ExportSettings s;
  // The settings repeat the dialog's choices one by one, with the corners already in order,
  // because the two files are compared byte for byte.
  s.area = {0, 0, 4, 2};
  s.x0 = 0, s.y0 = 0, s.dx = 0.5f, s.dy = 0.25f;
  // Each chosen quantity sets the bit of its own number, not of its row in the list: number 3, for
  // example, sets 1 << 3 = 8.
  s.quantityMask = (1u << dialog->Wizard().quantities[0].number) | (1u << dialog->Wizard().quantities[1].number);
  s.flags = 128 | 64 | 32 | 16 | 8;
  s.separator = 1;
  s.fileName = out.path() / "engine.txt";
  ASSERT_EQ(values::WriteGridFile(doc, s), "");
  EXPECT_EQ(Bytes(written), Bytes(s.fileName));
  // Rules out that the files match merely because both are empty.
  EXPECT_GT(Bytes(written).size(), 100u);

  // The next export starts from the finished choices; an existing target is asked about and
  // "No" keeps the wizard open and the file as it was.
  std::ofstream(written, std::ios::binary | std::ios::trunc) << "old";
  // A new dialog is built from the kept settings before the assignment destroys the previous one.
  dialog = std::make_unique<GridExportDialog>(doc, frame);
  dialog->show();
  EXPECT_EQ(dialog->Wizard().dx, 0.5f);
  EXPECT_TRUE(dialog->Wizard().quantities[1].checked);
  // Two steps lead from the first page through the quantities to the file page; no choice is made
  // on the way, so the kept ones must be enough to pass.
  dialog->next->click();
  dialog->next->click();
  ASSERT_EQ(dialog->Pages()->currentIndex(), vv::GridExportWizard::kFile);
  EXPECT_EQ(dialog->fileName->text(), QStringLiteral("sleeve.txt"));
  dialog->finish->click();
  ASSERT_EQ(prompts.Service().Asked().size(), 1u);
  EXPECT_NE(prompts.Service().Asked()[0].text.find("sleeve.txt"), std::string::npos);
  EXPECT_TRUE(dialog->isVisible());
  // The marker text is still there, so the file was not even emptied before the question was
  // answered.
  EXPECT_EQ(Bytes(written), "old");

  // A fine grid shows its progress; Cancel there stops it, writes nothing and keeps the wizard.
  dialog = std::make_unique<GridExportDialog>(doc, frame);
  dialog->show();
  dialog->next->click();
  // On the kept area of 4 by 2 these steps give about 8001 x 4001, some 32 million points, enough
  // work for the progress window to appear and be cancelled.
  Type(dialog->dx, QStringLiteral("0.0005"));
  Type(dialog->dy, QStringLiteral("0.0005"));
  dialog->next->click();
  ASSERT_EQ(dialog->Pages()->currentIndex(), vv::GridExportWizard::kFile);
  // A name not yet in the folder, so no overwrite question comes up; the single scripted answer
  // has been used.
  Type(dialog->fileName, QStringLiteral("fine.txt"));
  bool progressShown = false;
  QTimer watch;
  // The click on Finish does not return until the export ends, so Cancel has to be pressed from a
  // timer, which fires while the export handles events. Ticks before the progress window is
  // visible do nothing.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = dialog->findChild<QProgressDialog*>();
    if (progress == nullptr || !progress->isVisible()) return;
    progressShown = true;
    if (auto* cancel = progress->findChild<QPushButton*>()) cancel->click();
  });
  watch.start(50);
  dialog->finish->click();
  watch.stop();
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(fs::exists(out.path() / "fine.txt"));
  EXPECT_TRUE(dialog->isVisible());
  // Cancelling is the user's choice and not an error, so no failure text may show.
  EXPECT_TRUE(dialog->Failure()->text().isEmpty());
  vv::GeneralRunExportSettings() = values::ExportSettings{};
  app_.SetQuiet(true);
}

}  // namespace
