// The grid's item model without Qt: values keep their types, refused texts change nothing,
// options step and pick by letter, and expansion is kept under keys across rebuilt groups.

#include <gtest/gtest.h>

#include "platform/props/property_model.h"

namespace kv::props {
namespace {

TEST(PropertyModel, TextsParseIntoTheValueTypeOrAreRefused) {
  PropertyModel model;
  auto* g = model.AddProperty(PropertyItem::Group("Mesh", 12));
  auto* f = g->AddSubItem(std::make_unique<PropertyItem>("f", 1.5f, 1));
  // The start value 2^40 needs more than 32 bits, so the item holds a 64-bit integer from the
  // outset.
  auto* i = g->AddSubItem(std::make_unique<PropertyItem>("i", std::int64_t(1) << 40, 2));
  auto* t = g->AddSubItem(std::make_unique<PropertyItem>("t", std::string("x"), 3));
  // The rows run in order on shared items, so a refused text must still show the last accepted
  // one: after "2.25", the text "2,5" leaves 2.25. "1e39" is refused because the largest finite
  // float is about 3.4e38, and " -3 " shows that blanks around a number are allowed.
  struct Case { PropertyItem* item; const char* text; bool ok; std::string shown; } cases[] = {
      {f, "2.25", true, "2.25"}, {f, "2,5", false, "2.25"}, {f, "1e39", false, "2.25"}, {f, "nan", false, "2.25"},
      {i, "16777217", true, "16777217"}, {i, "1.5", false, "16777217"}, {i, " -3 ", true, "-3"},
      {t, "any text", true, "any text"}};
  for (auto& c : cases) {
    EXPECT_EQ(c.item->SetValueFromText(c.text), c.ok) << c.text;
    EXPECT_EQ(c.item->ValueText(), c.shown) << c.text;
  }
  // The constructor's third argument is the data searched for here; a number that no item carries
  // gives null.
  EXPECT_EQ(model.FindItemByData(3), t);
  EXPECT_EQ(model.FindItemByData(99), nullptr);
}

TEST(PropertyModel, OptionsStepAndPickByLetter) {
  PropertyItem item("k", std::string("b"));
  for (auto o : {"a", "b", "c"}) item.AddOption(o);
  // Starting at "b", two steps forward go to "c" and wrap to "a"; one step back wraps to "c"
  // again.
  EXPECT_TRUE(item.StepOption(true));
  EXPECT_EQ(item.ValueText(), "c");
  EXPECT_TRUE(item.StepOption(true));
  EXPECT_EQ(item.ValueText(), "a");
  EXPECT_TRUE(item.StepOption(false));
  EXPECT_EQ(item.ValueText(), "c");
  // The capital letter finds "b", so case is ignored. A letter without a match returns false and
  // leaves index 1 selected.
  EXPECT_TRUE(item.SelectOptionByLetter('B'));
  EXPECT_EQ(item.ValueText(), "b");
  EXPECT_FALSE(item.SelectOptionByLetter('z'));
  EXPECT_EQ(item.OptionIndex(), 1);
  PropertyItem single("s", std::string("a"));
  single.AddOption("a");
  // With a single option there is no other value to move to, so the step reports false.
  EXPECT_FALSE(single.StepOption(true));
}

TEST(PropertyModel, ExpansionIsKeptByNameAndIdAcrossNewGroups) {
  PropertyModel model;
  auto fill = [&] {
    model.RemoveAll();
    auto* mesh = model.AddProperty(PropertyItem::Group("Mesh", 12));
    mesh->AddSubItem(PropertyItem::Group("Inner", 7));
  };
  fill();
  model.Item(0)->Expand(false);
  model.Item(0)->SubItem(0)->Expand(false);
  model.SaveAllExpansion();
  // A nested key adds only the child's id to its parent's key: "Inner" with id 7 becomes
  // "Mesh;12;7".
  EXPECT_EQ(model.ExpansionStates().count("Mesh;12"), 1u);
  EXPECT_EQ(model.ExpansionStates().count("Mesh;12;7"), 1u);
  fill();
  // Rebuilt groups start expanded, so the collapsed state checked below can only come from the
  // restore.
  EXPECT_TRUE(model.Item(0)->IsExpanded());
  model.RestoreAllExpansion();
  EXPECT_FALSE(model.Item(0)->IsExpanded());
  EXPECT_FALSE(model.Item(0)->SubItem(0)->IsExpanded());
}

}  // namespace
}  // namespace kv::props
