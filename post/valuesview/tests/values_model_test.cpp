// The chapter and item model of the Values window: where items go, bold headings, clearing
// and removal with the items below, and the ids.
#include <gtest/gtest.h>

#include "post/valuesview/values_model.h"

namespace {

using namespace kv::post::valuesview;

class PlainChapter : public ValuesChapter {
public:
  PlainChapter(ValuesTree& tree, int rootId) : ValuesChapter(tree), rootId_(rootId) {}
  void CreateRoot() override { AddItem(0, rootId_, 1); }
  void SetItemTexts(ValuesItem& item) override {
    ValuesChapter::SetItemTexts(item);
    if (item.id >= 0 && item.id < 100) item.name = "q" + std::to_string(item.id), item.symbol = "s";
  }

private:
  int rootId_;
};

TEST(ValuesModel, ItemsGoUnderTheLastItemOfTheLevelAbove) {
  ValuesTree tree;
  PlainChapter a(tree, 35049), b(tree, 35055);
  a.CreateRoot();
  b.CreateRoot();
  ValuesItem& heading = a.AddItem(1, 35112, 2, 3);
  a.AddItem(2, -10, 8);
  ValuesItem& second = a.AddItem(1, 0, 4);
  ValuesItem& below = a.AddItem(2, 5, 4);  // under the last level-1 item, not the heading
  ValuesItem& orphan = b.AddItem(3, 7, 4);  // no level-2 item in b: top level
  ASSERT_EQ(tree.TopLevel().size(), 3u);
  EXPECT_EQ(tree.TopLevel()[0], a.Root());
  EXPECT_EQ(tree.TopLevel()[1], b.Root());
  EXPECT_EQ(tree.TopLevel()[2], &orphan);
  EXPECT_EQ(heading.parent, a.Root());
  EXPECT_EQ(below.parent, &second);
  EXPECT_EQ(a.FindItem(-10)->parent, &heading);
  // Display order is depth first, children after their parent's earlier children.
  std::vector<int> ids;
  for (const ValuesItem* i : tree.DisplayOrder()) ids.push_back(i->id);
  EXPECT_EQ(ids, (std::vector<int>{35049, 35112, -10, 0, 5, 35055, 7}));
  // Inserting with a parent takes its level.
  auto made = std::make_unique<ValuesItem>();
  made->id = 9, made->level = 7;
  ValuesItem& inserted = a.InsertItem(std::move(made), &heading);
  EXPECT_EQ(inserted.level, 2);
  EXPECT_EQ(inserted.chapter, &a);
  EXPECT_EQ(heading.children.back(), &inserted);
}

TEST(ValuesModel, HeadingsWithoutSymbolAreBoldQuantitiesAreNot) {
  ValuesTree tree;
  PlainChapter a(tree, 35049);
  a.CreateRoot();
  struct Case {
    int level, id;
    bool bold;
  } cases[] = {{1, 35112, true}, {1, 3, false}, {2, 35360, false}, {0, 35050, true}};
  for (const Case& c : cases) EXPECT_EQ(a.AddItem(c.level, c.id, 4).bold, c.bold) << c.id;
}

TEST(ValuesModel, ClearingKeepsTheRootAndRemovalTakesTheItemsBelow) {
  ValuesTree tree;
  PlainChapter empty(tree, 1), a(tree, 35049);
  empty.ClearItems();  // nothing to clear, nothing breaks
  EXPECT_EQ(empty.ItemCount(), 0u);
  a.CreateRoot();
  a.ClearItems();
  EXPECT_EQ(a.ItemCount(), 1u);
  ValuesItem& group = a.AddItem(1, 4, 6, 7);
  a.AddItem(2, 5, 8);
  a.AddItem(2, 6, 9);
  a.AddItem(1, 7, 4);
  tree.SetCaret(a.FindItem(6));
  a.RemoveItem(group);
  EXPECT_EQ(a.ItemCount(), 2u);
  EXPECT_EQ(a.FindItem(5), nullptr);
  EXPECT_EQ(tree.Caret(), nullptr);  // the caret item went with its group
  EXPECT_EQ(a.Root()->children.size(), 1u);
  a.ResetChapter(35052);
  ASSERT_EQ(a.ItemCount(), 2u);
  EXPECT_EQ(a.Items()[1]->id, 35052);
  EXPECT_EQ(a.Items()[1]->image, 0);
  EXPECT_TRUE(a.Root()->expanded);
  EXPECT_FALSE(a.IsShowingValues());  // a message is not values
}

TEST(ValuesModel, ChangesAreSignalled) {
  ValuesTree tree;
  int changes = 0;
  tree.onChanged = [&] { ++changes; };
  PlainChapter a(tree, 35049);
  a.CreateRoot();
  const int afterRoot = changes;
  a.AddItem(1, 3, 4);
  EXPECT_GT(changes, afterRoot);
}

}  // namespace
