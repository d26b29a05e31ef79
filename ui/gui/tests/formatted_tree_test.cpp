// The formatted tree: row texts for display and copying, Shift and Ctrl selection, copying only
// visible rows, the selection colours with and without the focus, markup drawn over the items.

#include <QApplication>
#include <QMouseEvent>
#include <cfloat>
#include <gtest/gtest.h>

#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/trees/formatted_tree.h"

namespace kv::ui {
namespace {

using kv::gui::TVIS_BOLD;
using kv::gui::TVIS_SELECTED;

// Each case fills the fields of one row and compares GetText for a format and a plain flag.
// Without plain the markup stays in the text; with it B{-n} becomes Bn and the parts are joined by
// the format's separator. An empty symbol leaves no gap between name and value.
TEST(FormattedTree, RowTextsForDisplayAndCopy) {
  // The CSV separator is asked for at run time, so the expected text agrees with whatever
  // ListSeparator() returns.
  std::string sep(1, ListSeparator());
  struct Case {
    const char* name; const char* symbol; double value; const char* unit; const char* remark;
    unsigned format; bool plain; std::string text;
  } cases[] = {
      {"Flux", "", 2.5, "Wb", "", kCopyBlank, false, "Flux = 2.5 Wb"},
      {"Flux", "", 2.5, "Wb", "", kCopyText, true, "Flux\t2.5\tWb"},
      {"Flux", "", 2.5, "Wb", "", kCopyCsv, true, "Flux" + sep + "2.5" + sep + "Wb"},
      {"Energy", "W", FLT_MAX, "J", "total", kCopyBlank, false, "Energy W (total)"},  // no value: no unit either
      {"Density", "B{-n}", 1.5, "T", "", kCopyBlank, false, "Density B{-n} = 1.5 T"},
      {"Density", "B{-n}", 1.5, "T", "", kCopyText, true, "Density\tBn\t1.5\tT"},
      {"", "", 3.0, "V", "", kCopyBlank, false, ""},  // nothing named: the value alone is not shown
  };
  for (const Case& c : cases) {
    CTreeItemFormatted row(0, c.name);
    row.symbol = c.symbol;
    row.value = c.value;
    row.unit = c.unit;
    row.remark = c.remark;
    EXPECT_EQ(row.GetText(c.plain, c.format), c.text) << c.name << " " << c.format;
  }
  CTreeItemFormatted row(0, "x", 4);
  EXPECT_EQ(row.selectedImage, 4);  // a negative selected image takes the image
}

// Builds a root with six rows and one child under the last row. Only the root is expanded, so
// hidden has a place in the tree order but no visible row. The view owns the items, and the raw
// pointers hold only until TearDown.
class Fixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is made.
    kv::gui::testing::OffscreenApplication();
    view = std::make_unique<CTreeViewFormatted>();
    view->resize(300, 400);
    root = view->InsertItem("root");
    for (int i = 0; i < 6; ++i) rows.push_back(view->InsertItem(QString("row %1").arg(i), root));
    hidden = view->InsertItem("hidden", rows[5]);
    root->setExpanded(true);
    view->show();
    view->OnInitialUpdate();
    // Runs the pending show and layout events, because the tests rely on item rectangles for
    // clicks and sizes.
    QApplication::processEvents();
    view->ClearSelectedStates();  // showing may have put the caret on the first item
  }
  void TearDown() override { view.reset(); }
  // Sends a press and a release straight to the viewport, where an item view takes its mouse
  // events. Both are handled before the call returns, so the selection can be checked at once. The
  // item must be visible: one in a collapsed branch has no rectangle to click in.
  void Click(QTreeWidgetItem* item, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QPoint p = view->visualItemRect(item).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &press);
    // The button state of a release no longer contains the button that was let go, hence NoButton
    // here and LeftButton in the press.
    QMouseEvent release(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, keys);
    QApplication::sendEvent(view->viewport(), &release);
  }
  std::vector<QTreeWidgetItem*> Selected() { return view->SelectedStateItems(); }
  std::unique_ptr<CTreeViewFormatted> view;
  QTreeWidgetItem* root = nullptr;
  QTreeWidgetItem* hidden = nullptr;
  std::vector<QTreeWidgetItem*> rows;
};

TEST_F(Fixture, ShiftSelectsARangeFromTheAnchorAndCtrlToggles) {
  Click(rows[0]);
  EXPECT_EQ(Selected(), std::vector<QTreeWidgetItem*>{rows[0]});
  // Shift fills from the anchor, row 0, to the clicked row and leaves the anchor where it was.
  Click(rows[3], Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<QTreeWidgetItem*>{rows[0], rows[1], rows[2], rows[3]}));
  EXPECT_EQ(view->Anchor(), rows[0]);
  Click(rows[1], Qt::ControlModifier);
  EXPECT_EQ(Selected(), (std::vector<QTreeWidgetItem*>{rows[0], rows[2], rows[3]}));
  Click(rows[5], Qt::ControlModifier);  // Ctrl adds, and the row left keeps its state
  EXPECT_EQ(Selected(), (std::vector<QTreeWidgetItem*>{rows[0], rows[2], rows[3], rows[5]}));
  // Shift upwards from a new anchor, across the collapsed child: the order includes it.
  Click(rows[4]);
  hidden->parent()->setExpanded(false);
  // The range is called for directly because hidden cannot be clicked. Its ends are given
  // backwards, yet the items come out in tree order, with the collapsed child after its parent.
  view->SelectRange(hidden, rows[3]);
  EXPECT_EQ(Selected(), (std::vector<QTreeWidgetItem*>{rows[3], rows[4], rows[5], hidden}));
  // The sign is the reverse of strcmp: 1 means that the first item comes before the second, as a
  // parent does before its child.
  EXPECT_EQ(view->CompareOrder(rows[5], hidden), 1);
  EXPECT_EQ(view->CompareOrder(hidden, rows[5]), -1);
  EXPECT_EQ(view->CompareOrder(hidden, hidden), 0);
  // With false the walk ends at rows[5] although it has a child in its collapsed branch. hidden is
  // the last item of the tree, so nothing follows it even with true.
  EXPECT_EQ(view->GetNextItemInOrder(rows[5], false), nullptr);
  EXPECT_EQ(view->GetNextItemInOrder(hidden, true), nullptr);
  // A move by the program only moves the anchor.
  view->SelectItem(rows[1], kv::gui::SelectCause::Program);
  EXPECT_EQ(view->Anchor(), rows[1]);
  EXPECT_EQ(Selected().size(), 4u);
}

TEST_F(Fixture, CopyTakesVisibleSelectedRowsUnderBothFormats) {
  view->SetItemState(rows[2], TVIS_SELECTED, TVIS_SELECTED);
  view->SetItemState(hidden, TVIS_SELECTED, TVIS_SELECTED);  // in a collapsed branch
  view->SetItemState(rows[4], TVIS_SELECTED, TVIS_SELECTED);
  // The caller owns the returned source.
  std::unique_ptr<kv::gui::DataSource> source(view->CreateDataSource());
  // Rows are joined by CR LF with none after the last, 5 + 2 + 5 = 12 bytes, and a closing zero
  // byte makes 13. The collapsed item is left out.
  EXPECT_EQ(source->data("text/plain"), QByteArray("row 2\r\nrow 4", 12) + '\0');
  EXPECT_EQ(source->data(CTreeViewFormatted::CsvMime()), QByteArray("row 2\r\nrow 4", 12) + '\0');
  view->ClearSelectedStates();
  std::unique_ptr<kv::gui::DataSource> empty(view->CreateDataSource());
  // An empty selection still yields the closing zero byte, not an empty array.
  EXPECT_EQ(empty->data("text/plain"), QByteArray(1, '\0'));
  EXPECT_TRUE(view->CreateDragImage().isNull());  // nothing to drag
}

TEST_F(Fixture, DragImageStacksAllSelectedRows) {
  for (int i : {1, 2, 3}) view->SetItemState(rows[size_t(i)], TVIS_SELECTED, TVIS_SELECTED);
  QPixmap image = view->CreateDragImage();
  int height = 0;
  // The image is as high as the selected rows together, with no gap between them.
  for (int i : {1, 2, 3}) height += view->visualItemRect(rows[size_t(i)]).height();
  EXPECT_EQ(image.height(), height);
  EXPECT_GE(image.width(), view->visualItemRect(rows[1]).width() + view->indentation());
}

TEST_F(Fixture, SelectionColoursFollowTheFocus) {
  using namespace gfx;
  QFocusEvent in(QEvent::FocusIn);
  QFocusEvent out(QEvent::FocusOut);
  // The focus events are sent by hand, so the colours do not depend on whether the offscreen
  // window really gets the focus.
  QApplication::sendEvent(view.get(), &out);
  EXPECT_EQ(view->SelectionColours().background, GetSysColor(COLOR_SCROLLBAR));
  QApplication::sendEvent(view.get(), &in);
  EXPECT_EQ(view->SelectionColours().background, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(view->SelectionColours().text, GetSysColor(COLOR_HIGHLIGHTTEXT));
  QApplication::sendEvent(view.get(), &out);
  EXPECT_EQ(view->SelectionColours().background, GetSysColor(COLOR_SCROLLBAR));
  // With the flag off, losing the focus gives the selection the plain window background instead of
  // the scroll bar colour. The colours are read after a fresh pair of focus events.
  view->showSelectionAlways = false;
  QApplication::sendEvent(view.get(), &in);
  QApplication::sendEvent(view.get(), &out);
  EXPECT_EQ(view->SelectionColours().background, GetSysColor(COLOR_WINDOW));
}

TEST_F(Fixture, ItemsDrawTheirMarkupInTheFontAndColoursOfTheirState) {
  using namespace gfx;
  EXPECT_GT(view->ItemHeight(), 0);
  EXPECT_GE(view->sizeHintForRow(0), view->ItemHeight());
  rows[0]->setText(0, "B{-n}");
  view->SetItemBold(rows[0]);
  view->SetItemState(rows[0], TVIS_SELECTED, TVIS_SELECTED);
  RecordingDC dc;
  view->PaintItemText(dc, rows[0], {10, 20, 110, 40});
  auto fills = dc.OfKind(Primitive::Kind::Fill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->colour, view->SelectionColours().background);
  EXPECT_EQ(fills[0]->rect.top, 21);  // one pixel short at top and bottom
  EXPECT_EQ(fills[0]->rect.bottom, 39);
  auto texts = dc.OfKind(Primitive::Kind::Text);
  ASSERT_EQ(texts.size(), 2u);  // "B" and the subscript "n"
  EXPECT_EQ(texts[0]->text, "B");
  EXPECT_EQ(texts[1]->text, "n");
  EXPECT_EQ(texts[0]->state.font.weight, 700);
  // Font heights may be negative, so sizes are compared by absolute value; otherwise -8 would
  // count as larger than -12.
  EXPECT_LT(std::abs(texts[1]->state.font.height), std::abs(texts[0]->state.font.height));
  EXPECT_EQ(texts[0]->state.textColour, view->SelectionColours().text);
  EXPECT_GE(texts[0]->rect.left, 10);

  RecordingDC plain;
  view->PaintItemText(plain, rows[1], {10, 20, 110, 40});
  auto t = plain.OfKind(Primitive::Kind::Text);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->state.font.weight, 400);
  EXPECT_EQ(plain.OfKind(Primitive::Kind::Fill)[0]->colour, GetSysColor(COLOR_WINDOW));

  // A font change rebuilds the fonts; the item height stays.
  int height = view->ItemHeight();
  QFont big = view->font();
  big.setPixelSize(40);
  view->setFont(big);
  view->OnSettingChange();
  EXPECT_EQ(std::abs(view->FontOf(true).height), 40);
  EXPECT_EQ(view->ItemHeight(), height);
}

TEST_F(Fixture, ProviderSuppliesTextsAndIsDeletedWithTheView) {
  struct Rows final : ItemInfoProvider {
    // Takes the plain row text whatever the flag says. A null item would add a question mark and
    // make the comparison of the copied text fail.
    void GetCopyText(QString& out, QTreeWidgetItem* item, bool, unsigned format) override {
      out = QString::fromStdString(row.GetText(true, format)) + (item ? "" : "?");
    }
    void GetItemText(QString& out, QTreeWidgetItem*) override { out = QString::fromStdString(row.GetText(false, kCopyBlank)); }
    int GetItemImage(QTreeWidgetItem*, bool expanded, int& selected) override { return selected = expanded ? 1 : 0; }
    void GetItemColors(ItemColors& out, QTreeWidgetItem*) override { out = ItemColors(0, 0x0000FF, -1); }
    CTreeItemFormatted row{0, "Flux"};
  };
  // Being static, the counter can be used in the deleter without a capture, and it outlives the
  // view that calls the deleter.
  static int deleted = 0;
  {
    CTreeViewFormatted own;
    QTreeWidgetItem* item = own.InsertItem("ignored");
    auto* p = new Rows;
    p->row.value = 2;
    p->row.unit = "Wb";
    // The view takes over the provider together with its deleter. The cast back to Rows deletes
    // the object as its own type, so this does not rest on a virtual destructor in the interface.
    own.SetProvider(p, [](ItemInfoProvider* q) { ++deleted; delete static_cast<Rows*>(q); });
    own.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    std::unique_ptr<kv::gui::DataSource> source(own.CreateDataSource());
    EXPECT_EQ(source->data("text/plain"), QByteArray("Flux\t2\tWb") + '\0');
    gfx::RecordingDC dc;
    // The row was selected only for the copy. It is painted unselected because a selected row
    // shows its text in the selection colour, as the markup test checks, and here the provider's
    // colour is expected.
    own.SetItemState(item, 0, TVIS_SELECTED);
    own.PaintItemText(dc, item, {0, 0, 200, 20});
    std::string shown;
    for (auto* t : dc.OfKind(gfx::Primitive::Kind::Text)) {
      // A text may be drawn in several pieces, so they are joined before the search.
      shown += t->text;
      EXPECT_EQ(t->state.textColour, 0x0000FFu);
    }
    EXPECT_NE(shown.find("Flux"), std::string::npos);
    EXPECT_NE(shown.find("Wb"), std::string::npos);
    EXPECT_EQ(deleted, 0);
  }
  // Leaving the block destroyed the view, which ran the deleter exactly once.
  EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace kv::ui
