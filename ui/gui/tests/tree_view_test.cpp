// Trees of item objects: ancestors by level, activation, context menus only for objects with a
// menu, commands to the selected object; the abbreviation of cell texts.

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/trees/tree_view_ex.h"

namespace kv::ui {
namespace {

// Records what the tree passes on to it. Activate returns 7 so the test can tell that
// ActivateSelected hands back the object's own result.
class Item : public CTreeViewItem {
public:
  explicit Item(int menu = 0) { menuId = menu; }
  int Activate() override { ++activations; return 7; }
  void OnCommand(unsigned id) override { commands.push_back(id); }
  void OnUpdateCommand(kv::doc::CmdUI& ui) override { ui.Enable(true); }
  int activations = 0;
  std::vector<unsigned> commands;
};

TEST(TreeViewEx, AncestorsActivationMenusAndCommands) {
  kv::gui::testing::OffscreenApplication();
  CTreeViewEx tree;
  Item root, a, b(134), c;
  QTreeWidgetItem* r = tree.InsertItemObject(&root, "root");
  QTreeWidgetItem* ia = tree.InsertItemObject(&a, "a", r);
  QTreeWidgetItem* ib = tree.InsertItemObject(&b, "b", ia);
  QTreeWidgetItem* ic = tree.InsertItemObject(&c, "c", ib);
  // The list starts with the item itself and climbs, leaving out the root.
  EXPECT_EQ(tree.GetAncestors(ic), (std::vector<QTreeWidgetItem*>{ic, ib, ia}));
  // ia is both two parents up from ic and level 0, the first level below the root; level 5 lies
  // beyond the branch and gives null.
  EXPECT_EQ(tree.GetAncestorAt(ic, -2), ia);
  EXPECT_EQ(tree.GetAncestorAt(ic, 0), ia);
  EXPECT_EQ(tree.GetAncestorAt(ic, 5), nullptr);
  EXPECT_EQ(tree.GetTopChildAncestor(ic), ia);
  EXPECT_EQ(tree.GetTopChildAncestor(r), nullptr);
  EXPECT_EQ(tree.GetChildren(ia), std::vector<QTreeWidgetItem*>{ib});

  EXPECT_EQ(tree.ActivateSelected(), 0);  // nothing selected
  std::vector<int> menus;
  tree.showMenu = [&](int id, const QPoint&) { menus.push_back(id); };
  EXPECT_EQ(tree.RightClickAt(nullptr, {}), 0);  // empty space: no menu
  // A right click selects the row even when its object has no menu, which the next line checks.
  EXPECT_EQ(tree.RightClickAt(ia, {}), 0);       // menu id 0: only selected
  EXPECT_EQ(tree.GetSelectedItemData(), &a);
  EXPECT_EQ(tree.RightClickAt(ib, {}), 134);
  EXPECT_EQ(menus, std::vector<int>{134});
  // The right click on ib also selected it, so the activation and the routed command below go to
  // b.
  EXPECT_EQ(tree.ActivateSelected(), 7);
  EXPECT_EQ(b.activations, 1);
  EXPECT_TRUE(tree.RouteCommand(33102));
  EXPECT_EQ(b.commands, std::vector<unsigned>{33102});
  kv::doc::CmdUI ui(33101);
  tree.RouteUpdate(ui);
  EXPECT_TRUE(ui.Enabled());
  EXPECT_FALSE(tree.RouteCommand(40000));
  tree.DeleteChildren(ia);
  EXPECT_EQ(ia->childCount(), 0);
}

TEST(TreeViewEx, AbbreviationKeepsTheLongestPrefixThatFits) {
  auto measure = [](const std::string& s) { return int(s.size()) * 4; };  // 4 px a character
  // The 11 letters take 44 px, with the margin 56, so width 100 shows them whole. 23 and 24 lie on
  // either side of the 24 px that dots and margin need.
  struct Case { const char* text; int width, margin; const char* shown; } cases[] = {
      {"Temperature", 40, 12, "Temp..."},  // 16 + 12 (dots) + 12 <= 40
      {"Temperature", 100, 12, "Temperature"},
      {"Temperature", 23, 12, ""},          // not even the dots fit
      {"Temperature", 24, 12, "..."},
      {"", 0, 12, ""}};
  for (auto& c : cases) EXPECT_EQ(AbbreviateText(c.text, c.width, c.margin, measure), c.shown) << c.text << " " << c.width;
  // Whole characters only: at every width the result ends on a character boundary.
  for (int width = 0; width <= 48; ++width) {
    // measure counts bytes, so each two-byte character is 8 px wide. At width 24 the first three
    // bytes and the dots would fit by size, but cutting there would split a character.
    std::string shown = AbbreviateText("ab\xC3\xA9\xC3\xA9\xC3\xA9", width, 0, measure);
    std::string body = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0 ? shown.substr(0, shown.size() - 3) : shown;
    EXPECT_TRUE(body.empty() || (static_cast<unsigned char>(body.back()) & 0xC0) != 0xC0) << width;
    EXPECT_TRUE(body.empty() || static_cast<unsigned char>(body.back()) != 0xC3) << width;
  }
}

}  // namespace
}  // namespace kv::ui
