// The property grid's button square and its press, names in the markup with the truncation
// test, the header's formatted first column and the value column giving way, help on focus.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::ui {
namespace {

void Press(QWidget* target, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

class ButtonController : public PropertyPaneController {
public:
  void FillPane(CPropertiesPane& pane, std::uint16_t) override {
    auto& grid = pane.Grid();
    auto group = PropertyItem::Group("Coil {gm}{-r}", 7, true);
    group->SetHasButton(true);
    grid.AddProperty(std::move(group));
    grid.AddProperty(std::make_unique<PropertyItem>("A very long property name {gm}{-r} of the iron core", PropValue{1.5f}, 8));
    auto off = PropertyItem::Group("Off", 9, true);
    off->SetHasButton(true);
    off->Enable(false);
    grid.AddProperty(std::move(off));
  }
  void ApplyProperty(CPropertiesPane&, PropertyItem&) override {}
  void OnPropertyButton(CPropertiesPane&, PropertyItem& property) override { buttons.push_back(property.Data()); }
  unsigned GetHelpId() override { return 0; }
  std::vector<std::uint32_t> buttons;
};

class GridPartsTest : public ::testing::Test {
protected:
  GridPartsTest() {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    pane = std::make_unique<CPropertiesPane>();
    pane->SetController(&controller);
    pane->RefreshGrid(false, 0);
    pane->resize(300, 300);
    pane->show();
    QApplication::processEvents();
  }
  ButtonController controller;
  std::unique_ptr<CPropertiesPane> pane;
};

TEST_F(GridPartsTest, TheButtonSquareSelectsFirstThenClicks) {
  CKVPropertyGridCtrl& grid = pane->Grid();
  PropertyItem* coil = grid.FindItemByData(7);
  PropertyItem* plain = grid.FindItemByData(8);
  ASSERT_TRUE(coil && plain);
  QRect row = grid.visualItemRect(grid.RowOf(coil));
  QRect square = grid.ButtonRect(coil);
  EXPECT_EQ(square.right() + 1, grid.viewport()->width());
  EXPECT_EQ(square.width(), row.height() - 3);
  EXPECT_EQ(square.top(), row.top() + 1);
  EXPECT_TRUE(grid.ButtonRect(plain).isEmpty()) << "no button";

  // The first press selects the item and records the pressed button; the second clicks it.
  Press(grid.viewport(), square.center());
  EXPECT_EQ(grid.GetCurSel(), coil);
  EXPECT_EQ(grid.GetPressedButtonProperty(), coil);
  EXPECT_TRUE(controller.buttons.empty());
  Press(grid.viewport(), square.center());
  EXPECT_EQ(controller.buttons, std::vector<std::uint32_t>{7});
  EXPECT_EQ(grid.GetPressedButtonProperty(), nullptr);
  // A press beside the square clears the record and clicks nothing.
  Press(grid.viewport(), QPoint(square.left() - 20, square.center().y()));
  EXPECT_EQ(grid.GetPressedButtonProperty(), nullptr);
  EXPECT_EQ(controller.buttons.size(), 1u);
  // A disabled item's button does nothing.
  PropertyItem* off = grid.FindItemByData(9);
  QRect offSquare = grid.ButtonRect(off);
  Press(grid.viewport(), offSquare.center());
  Press(grid.viewport(), offSquare.center());
  EXPECT_EQ(controller.buttons.size(), 1u);
  // A refresh that replaces the items forgets the record.
  Press(grid.viewport(), grid.visualItemRect(grid.RowOf(plain)).center());
  Press(grid.viewport(), grid.ButtonRect(grid.FindItemByData(7)).center());
  ASSERT_NE(grid.GetPressedButtonProperty(), nullptr);
  pane->RefreshGrid(false, 0);
  EXPECT_EQ(grid.GetPressedButtonProperty(), nullptr);
}

TEST_F(GridPartsTest, MarkupNamesTruncationAndTheHeader) {
  CKVPropertyGridCtrl& grid = pane->Grid();
  grid.header()->resizeSection(0, 120);
  EXPECT_TRUE(grid.IsNameTruncated(grid.FindItemByData(8)));
  EXPECT_FALSE(grid.IsNameTruncated(grid.FindItemByData(7))) << "a group spans the row";
  // The marks are not part of the width: a short name with marks fits where its text would not.
  grid.FindItemByData(8)->SetName("B{-r}");
  EXPECT_FALSE(grid.IsNameTruncated(grid.FindItemByData(8)));
  // Painting the rows runs the markup drawing without touching the names.
  (void)grid.viewport()->grab();
  EXPECT_EQ(grid.FindItemByData(7)->Name(), "Coil {gm}{-r}");

  grid.SetHeaderTexts("Name {gm}", "Value");
  CKVHeaderCtrl* header = grid.GetHeaderCtrl();
  ASSERT_EQ(header, grid.header());
  EXPECT_EQ(header->GetColumnText(0), "Name {gm}");
  EXPECT_EQ(header->GetColumnText(1), "Value");
  EXPECT_EQ(header->GetColumnText(2), "");
  grid.setHeaderHidden(false);
  (void)header->grab();

  // Widening the name column past the room narrows the value column, never the name column.
  const int room = grid.viewport()->width() - grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
  header->resizeSection(0, room - 20);
  EXPECT_EQ(header->sectionSize(0), room - 20);
  EXPECT_LE(header->sectionSize(0) + header->sectionSize(1), std::max(room, header->sectionSize(0) + header->minimumSectionSize()));
}

class FocusHelp : public HelpContext {
public:
  void Notify(unsigned long id) override { ids.push_back(id); }
  void PushHelpId() override {}
  unsigned long PopHelpId() override { return 0; }
  std::vector<unsigned long> ids;
};

TEST_F(GridPartsTest, FocusTellsTheHelpContext) {
  FocusHelp help;
  HelpContext::SetCurrent(&help);
  QApplication::setActiveWindow(pane.get());
  pane->Grid().clearFocus();
  QApplication::processEvents();
  pane->Grid().setFocus();
  QApplication::processEvents();
  HelpContext::SetCurrent(nullptr);
  ASSERT_FALSE(help.ids.empty());
  EXPECT_EQ(help.ids.back(), 0x20000u + 1400u) << "the controller answers 0";
}


// The description strip: off in the pane, on by default in a grid; it takes room from the
// list and draws the current item's description in the colour the grid resolves.
TEST_F(GridPartsTest, DescriptionAreaAndItsColour) {
  CKVPropertyGridCtrl& grid = pane->Grid();
  EXPECT_FALSE(grid.IsDescriptionArea());
  EXPECT_TRUE(grid.DescriptionRect().isEmpty());
  EXPECT_FALSE(grid.findChild<QWidget*>(QStringLiteral("description"))->isVisible());

  CKVPropertyGridCtrl own(nullptr);
  auto current = std::make_unique<PropertyItem>("Current", PropValue{2.0f}, 11);
  current->SetDescription("Source current of the coil");
  own.AddProperty(std::move(current));
  own.resize(260, 240);
  own.show();
  QApplication::processEvents();
  ASSERT_TRUE(own.IsDescriptionArea());
  const QRect area = own.DescriptionRect();
  ASSERT_FALSE(area.isEmpty());
  EXPECT_LE(own.viewport()->geometry().bottom(), area.top()) << "the list ends above the strip";
  const int listHeight = own.viewport()->height();
  own.SetDescriptionRows(5);
  EXPECT_LT(own.viewport()->height(), listHeight);
  own.EnableDescriptionArea(false);
  EXPECT_GT(own.viewport()->height(), listHeight);
  own.EnableDescriptionArea(true);

  // Colour: the description colour, else the text colour, else the palette's; the one found is kept.
  auto paintStrip = [&](const QColor& expect) {
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    own.OnDrawDescription(painter, image.rect());
    painter.end();
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) hits += QColor(image.pixel(x, y)) == expect;
    return hits;
  };
  own.SetCurSel(own.FindItemByData(11), false);
  paintStrip(Qt::black);
  EXPECT_EQ(own.DescriptionColor(), own.palette().color(QPalette::WindowText));
  own.SetDescriptionColor(QColor());
  own.SetTextColor(QColor(200, 0, 0));
  EXPECT_GT(paintStrip(QColor(200, 0, 0)), 0) << "the name and description are drawn";
  EXPECT_EQ(own.DescriptionColor(), QColor(200, 0, 0));
  own.SetDescriptionColor(QColor(0, 0, 200));
  EXPECT_GT(paintStrip(QColor(0, 0, 200)), 0);
  EXPECT_EQ(paintStrip(QColor(200, 0, 0)), 0) << "the description colour wins over the text colour";
  // Without a current item only the strip is drawn.
  own.SetCurSel(nullptr, false);
  EXPECT_EQ(paintStrip(QColor(0, 0, 200)), 0);
}

// In-place tool tips show truncated names (without marks) and values, nothing for what fits,
// nothing when switched off.
TEST_F(GridPartsTest, InPlaceToolTipsForTruncatedNamesAndValues) {
  CKVPropertyGridCtrl& grid = pane->Grid();
  grid.AddProperty(std::make_unique<PropertyItem>("Path", PropValue{std::string(80, 'x') + "end"}, 12));
  grid.AddProperty(std::make_unique<PropertyItem>("S", PropValue{std::string("ok")}, 13));
  QApplication::processEvents();
  grid.header()->resizeSection(0, 120);
  auto at = [&](std::uint32_t data, int column) {
    QTreeWidgetItem* row = grid.RowOf(grid.FindItemByData(data));
    return QPoint(grid.columnViewportPosition(column) + grid.columnWidth(column) / 2, grid.visualItemRect(row).center().y());
  };
  EXPECT_EQ(grid.InPlaceToolTipAt(at(8, 0)), grid.PlainName(grid.FindItemByData(8)));
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(8, 0)).startsWith("A very long property name"));
  EXPECT_FALSE(grid.InPlaceToolTipAt(at(8, 0)).contains('{')) << "marks are not shown";
  EXPECT_EQ(grid.InPlaceToolTipAt(at(12, 1)), QString::fromStdString(std::string(80, 'x') + "end"));
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(13, 0)).isEmpty());
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(13, 1)).isEmpty());
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(7, 0)).isEmpty()) << "a short group name fits its row";
  // While the value is edited its editor shows it: no tool tip.
  grid.SetCurSel(grid.FindItemByData(12), false);
  ASSERT_NE(grid.EditItem(grid.FindItemByData(12)), nullptr);
  ASSERT_EQ(grid.EditedItem(), grid.FindItemByData(12));
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(12, 1)).isEmpty());
  grid.EndEditItem(false);
  grid.EnableInPlaceToolTips(false);
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(12, 1)).isEmpty());
  EXPECT_TRUE(grid.InPlaceToolTipAt(at(8, 0)).isEmpty());
}

// The names of a problem's summary in a narrow pane: the name column fits them, or cuts the
// longest before an ellipsis (its tool tip tells it whole) without drawing into the values; the
// line between the columns can be dragged, and a double click on it fits the names again.
class SummaryController : public PropertyPaneController {
public:
  void FillPane(CPropertiesPane& pane, std::uint16_t) override {
    auto& grid = pane.Grid();
    auto group = PropertyItem::Group("Problem", 1, false);
    group->AddSubItem(std::make_unique<PropertyItem>("Kind of analysis", PropValue{std::string("Electrostatics")}, 2));
    group->AddSubItem(std::make_unique<PropertyItem>("Length unit", PropValue{std::string("Millimetres")}, 3));
    group->AddSubItem(std::make_unique<PropertyItem>(longName, PropValue{std::string("Yes")}, 4));
    grid.AddProperty(std::move(group));
  }
  void ApplyProperty(CPropertiesPane&, PropertyItem&) override {}
  unsigned GetHelpId() override { return 0; }
  std::string longName = "Kind";
};

TEST(GridNamesTest, TheNameColumnFitsItsNamesOrCutsThemCleanly) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  SummaryController controller;
  CPropertiesPane pane;
  pane.SetController(&controller);
  pane.resize(400, 300);
  pane.show();
  pane.RefreshGrid(false, 0);
  QApplication::processEvents();
  CKVPropertyGridCtrl& grid = pane.Grid();
  grid.ExpandAll();
  QApplication::processEvents();
  for (std::uint32_t data : {2u, 3u, 4u}) {
    EXPECT_FALSE(grid.IsNameTruncated(grid.FindItemByData(data))) << data;
    EXPECT_LE(grid.NameColumnFit(), grid.columnWidth(0));
  }
  EXPECT_LT(grid.columnWidth(0), grid.viewport()->width() - 60) << "the values keep their room";

  // A name too long for any sensible column: cut, with the whole name in its tool tip.
  controller.longName = "Magnetisation_direction_of_the_permanent_magnets";
  pane.RefreshGrid(true, 0);
  grid.ExpandAll();
  QApplication::processEvents();
  PropertyItem* longItem = grid.FindItemByData(4);
  ASSERT_NE(longItem, nullptr);
  EXPECT_TRUE(grid.IsNameTruncated(longItem));
  EXPECT_FALSE(grid.IsNameTruncated(grid.FindItemByData(2))) << "the short names still fit";
  const QRect row = grid.visualItemRect(grid.RowOf(longItem));
  const int divider = grid.ColumnDivider();
  EXPECT_EQ(grid.InPlaceToolTipAt(QPoint(divider - 20, row.center().y())), QString::fromStdString(controller.longName));
  // Nothing of the name is drawn in the band around the line between the columns, where the
  // name ran into the value before.
  const QImage image = grid.viewport()->grab().toImage();
  const QColor background = image.pixelColor(divider, row.top() + 1);
  int marks = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = divider - 2; x <= divider + 1; ++x) marks += image.pixelColor(x, y) != background;
  EXPECT_EQ(marks, 0) << "at x " << divider;
  // ... and the ellipsis is drawn at the end of the name cell.
  int ellipsis = 0;
  const QRect cell = grid.NameRect(longItem);
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = cell.right() - 8; x <= cell.right(); ++x) ellipsis += image.pixelColor(x, y) != background;
  EXPECT_GT(ellipsis, 0);

  // Dragging the line widens the names; a refill keeps the user's width; a double click fits
  // them again.
  auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPoint(x, row.center().y()), grid.viewport()->mapToGlobal(QPoint(x, row.center().y())),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &e);
  };
  controller.longName = "Kind";
  pane.RefreshGrid(true, 0);
  grid.ExpandAll();
  QApplication::processEvents();
  const int fitted = grid.columnWidth(0);
  mouse(QEvent::MouseButtonPress, grid.ColumnDivider(), Qt::LeftButton);
  mouse(QEvent::MouseMove, grid.ColumnDivider() + 30, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, grid.ColumnDivider(), Qt::NoButton);
  EXPECT_EQ(grid.columnWidth(0), fitted + 30);
  EXPECT_EQ(grid.UserNameWidth(), fitted + 30);
  EXPECT_EQ(grid.GetCurSel(), nullptr) << "the drag selects nothing";
  pane.RefreshGrid(true, 0);
  QApplication::processEvents();
  EXPECT_EQ(grid.columnWidth(0), fitted + 30) << "kept over a refill";
  mouse(QEvent::MouseButtonDblClick, grid.ColumnDivider(), Qt::LeftButton);
  EXPECT_EQ(grid.columnWidth(0), fitted);
  EXPECT_EQ(grid.UserNameWidth(), 0);
}

}  // namespace
}  // namespace kv::ui
