// The formula and temperature edits: numbers, formulas and refused texts as typed, the formula
// bit of the bound item, the unit suffix of temperatures and the companion label.
#include <QLineEdit>
#include <gtest/gtest.h>

#include "data/gui/formula_edits.h"
#include "data/gui/tests/sheet_driver.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "kit/format/temperature_units.h"
#include "platform/gui/dialog.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::datagui {
namespace {

using testing::TypeInto;

class FormulaEdits : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    owner = std::make_unique<kv::gui::Dialog>();
    kv::gui::DialogBuilder b(owner.get(), 0);
    b.AddEdit(1);
    b.AddEdit(2);
    b.AddStatic(3, "(K)");
    b.AddStatic(4, "K");
    dialog().EnsureInitialised();
    dialog().show();
    QApplication::setActiveWindow(&dialog());
    testing::Pump();
  }
  QLineEdit* Edit(int id) { return dialog().GetDlgItem(id)->As<QLineEdit>(); }
  std::unique_ptr<kv::gui::Dialog> owner;
  kv::gui::Dialog& dialog() { return *owner; }
};

TEST_F(FormulaEdits, NumbersFormulasAndRefusedTexts) {
  DataItemSingleRW<float> item(ItemCode::kSourceVariable, ItemCode::kSource);
  item.SetConstant(3);
  CEditFormula edit(&item);
  edit.SubclassDlgItem(1, dialog());
  EXPECT_EQ(Edit(1)->text(), "3");
  struct Case { const char* text; int error; float constant; const char* formula; bool bit; } cases[] = {
      {"12.5", 0, 12.5f, "", false},
      {"2*x", 0, 12.5f, "2*x", true},        // the number stays
      {"2*(x", 1, 12.5f, "2*(x", true},      // the text is kept, the bit keeps its state
      {"7", 0, 7, "", false},
      {"2*(x", 1, 7, "2*(x", false},
      {"", 1, 7, "", false},
  };
  for (const Case& c : cases) {
    TypeInto(Edit(1), c.text);
    std::string message;
    EXPECT_EQ(edit.GetError(&message), c.error) << c.text;
    if (c.error && *c.text) {
      EXPECT_FALSE(message.empty()) << c.text;
    }
    EXPECT_EQ(item.constant, c.constant) << c.text;
    EXPECT_EQ(item.formula, c.formula) << c.text;
    EXPECT_EQ(item.IsFormula(), c.bit) << c.text;
  }
  // Text the program sets is not read.
  Edit(1)->setText("99");
  EXPECT_EQ(item.constant, 7);
}

TEST_F(FormulaEdits, TemperaturesReadTheirUnitSuffixAndShowIt) {
  const auto previous = SetTemperatureUnitSource([] { return 0; });  // kelvin
  DataItemTemperatureRW<float> item(ItemCode::kTemperature, ItemCode::kNone);
  CEditTemperature edit(&item, 0, 3);
  edit.SetCompanion(3, &dialog());
  edit.SubclassDlgItem(2, dialog());
  TypeInto(Edit(2), "20+t,C");
  EXPECT_EQ(edit.GetError(nullptr), 0);
  EXPECT_EQ(item.formula, "20+t,C");  // kept with its suffix; only the value part compiled
  EXPECT_TRUE(item.IsFormula());
  EXPECT_EQ(dialog().GetDlgItemText(3), "(°C)");  // the parentheses stay
  TypeInto(Edit(2), "300");
  EXPECT_EQ(item.constant, 300);
  EXPECT_EQ(dialog().GetDlgItemText(3), "(K)");  // a number has the display unit
  CEditTemperature plain(static_cast<std::string*>(nullptr), nullptr, 0, 4);
  plain.SetCompanion(4, &dialog());
  plain.SubclassDlgItem(1, dialog());
  TypeInto(Edit(1), "x,F");
  EXPECT_EQ(dialog().GetDlgItemText(4), "°F");
  SetTemperatureUnitSource(previous);
}

}  // namespace
}  // namespace kv::datagui
