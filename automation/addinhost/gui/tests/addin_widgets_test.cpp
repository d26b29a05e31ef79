// The add-in host on Qt: key presses as virtual keys, and real menus and tool bars changed
// through the manager's interfaces.

#include <gtest/gtest.h>

#include "automation/addinhost/gui/addin_widgets.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::addins {
namespace {

// The flag for the keypad is needed because one Qt key can stand for two virtual keys: Key_Plus is
// 0x6B on the keypad and 0xBB on the main block. A result of 0 means that the key has no virtual
// key.
TEST(AddinKeys, QtKeysBecomeVirtualKeysOfAUsLayout) {
  struct Case {
    int key;
    bool keypad;
    std::uint16_t virtualKey;
  };
  // Shifted characters map to the key that types them on a US layout: Key_Exclam gives 0x31, the
  // key of 1, and Key_Asterisk off the keypad gives 0x38, the key of 8.
  for (const Case& c : std::vector<Case>{{Qt::Key_A, false, 0x41},     {Qt::Key_Z, false, 0x5A},
                                         {Qt::Key_0, false, 0x30},     {Qt::Key_7, true, 0x67},
                                         {Qt::Key_F1, false, 0x70},    {Qt::Key_F12, false, 0x7B},
                                         {Qt::Key_Delete, false, 0x2E}, {Qt::Key_Home, false, 0x24},
                                         {Qt::Key_Return, false, 0x0D}, {Qt::Key_Enter, true, 0x0D},
                                         {Qt::Key_Exclam, false, 0x31}, {Qt::Key_Asterisk, true, 0x6A},
                                         {Qt::Key_Asterisk, false, 0x38}, {Qt::Key_Plus, true, 0x6B},
                                         {Qt::Key_Plus, false, 0xBB},  {Qt::Key_Minus, false, 0xBD},
                                         {Qt::Key_Comma, false, 0xBC}, {Qt::Key_BracketLeft, false, 0xDB},
                                         {Qt::Key_Shift, false, 0},    {Qt::Key_unknown, false, 0}})
    EXPECT_EQ(VirtualKeyOf(c.key, c.keypad), c.virtualKey) << std::hex << c.key;

  const QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
  const std::optional<KeyPress> key = KeyPressOf(press);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->virtualKey, 0x45);
  EXPECT_TRUE(key->control);
  EXPECT_TRUE(key->alt);
  EXPECT_FALSE(key->shift);
  // A modifier pressed alone is no key press, even though its own modifier flag is set.
  EXPECT_FALSE(KeyPressOf(QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier)));
}

TEST(AddinWidgets, MenusAndToolBarsChangeThroughTheManagersInterfaces) {
  kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  QMenu menu;
  // The adapter takes an item's id from the action's data, here 100.
  menu.addAction(QStringLiteral("&Own"))->setData(100u);
  menu.addSeparator();
  QtAddinMenu adapter(menu);
  ASSERT_EQ(adapter.ItemCount(), 2);
  EXPECT_EQ(adapter.ItemId(0), 100u);
  EXPECT_TRUE(adapter.IsSeparator(1));
  // Separators count as positions, so this takes out the separator at 1 and leaves &Own at 0; the
  // two entries appended next then stand at 1 and 2.
  adapter.RemoveItem(1);
  adapter.AppendSeparator();
  adapter.AppendItem(15000, "&Run\tCtrl+R");
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(kv::gui::CommandOf(menu.actions()[2]), 15000u);
  EXPECT_EQ(adapter.ItemText(2), "&Run\tCtrl+R");

  AddinManager manager;
  kv::gui::ToolBarEx bar(QStringLiteral("bar"));
  QtAddinToolBar tools(bar, manager);
  // The result is the index of the strip's first image, so its images run from first to first +
  // 25.
  const int first = AppendAddinImages();
  EXPECT_FALSE(AddinImage(first + 25).isNull());  // the 26 images of the add-in strip
  EXPECT_TRUE(AddinImage(first + 26).isNull());
  tools.AppendButton(15002, first + 3, "B&utton");
  ASSERT_EQ(tools.ButtonCount(), 1);
  EXPECT_EQ(tools.ButtonId(0), 15002u);
  EXPECT_EQ(bar.actions()[0]->toolTip(), QStringLiteral("B&utton"));  // no command: its text
  EXPECT_FALSE(bar.actions()[0]->icon().isNull());
}

}  // namespace
}  // namespace kv::addins
