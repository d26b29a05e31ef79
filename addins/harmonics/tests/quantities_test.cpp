// The add-in's quantities: the public codes of the main program both ways, the value ids and
// names of the chosen quantity, the per-kind name lists and the quantity trees.

#include <gtest/gtest.h>

#include "addins/harmonics/engine/quantities.h"
#include "platform/base/res/resource_module.h"
#include "res/ondrel.h"

namespace ondrel {
namespace {

// The problem's kind and class are shared state reached through references, and names, codes and
// trees depend on them. Several tests change them, so SetUp puts both back to kind 1 and class 0
// before each test, which keeps the results independent of the order of the tests. The module
// scope supplies the texts.
class Quantities : public ::testing::Test {
protected:
  void SetUp() override {
    CurrentProblemKind() = 1;
    CurrentProblemClass() = 0;
  }
  kv::base::ModuleScope scope_{kv::res::ondrel::Module()};
};

TEST_F(Quantities, PublicCodesLeadToTheirQuantityAndBack) {
  struct Case {
    int code, index, component;
  } cases[] = {
      {0, 5, 0},    {9, 10, 1},   {13, 10, 5},  {1, 6, 0},    {3, 6, 2},    {4, 7, 0},    {7, 9, 0},    {8, 8, 0},    {14, 6, 3},
      {15, 6, 4},   {16, 7, 3},   {101, 48, 0}, {102, 48, 2}, {103, 48, 1}, {104, 49, 0}, {106, 47, 0},
      {113, 47, 4}, {150, 50, 0}, {159, 51, 4}, {160, 52, 0}, {161, 52, 0}, {162, 52, 0}, {165, 53, 1},
      {167, 53, 3}, {200, 11, 0}, {201, 14, 0}, {205, 18, 0}, {206, 12, 4}, {209, 12, 1}, {213, 11, 2},
      {214, 19, 0}, {215, 13, 1}, {223, 12, 9}, {226, 13, 9}, {228, 11, 4},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a lookup that leaves the component unwritten is
    // noticed even where 0 is wanted.
    int component = -1;
    const AddinQuantity* q = QuantityFromPublicCode(c.code, &component);
    ASSERT_NE(q, nullptr) << c.code;
    EXPECT_EQ(q->index, c.index) << c.code;
    EXPECT_EQ(component, c.component) << c.code;
    // Every code but the apparent density's (one quantity for three codes) comes back.
    if (c.code != 161 && c.code != 162) {
      // Codes 160, 161 and 162 all lead to quantity 52, which can give back only one of them, 160;
      // the other two are therefore left out of the way back.
      EXPECT_EQ(q->GetPlotCode(component), c.code) << c.code;
    }
  }
  // Codes below, between and above the known ranges give null. The component pointer may be null
  // when the caller does not need it.
  for (int code : {-1, 18, 100, 105, 109, 163, 168, 229, 1000}) EXPECT_EQ(QuantityFromPublicCode(code, nullptr), nullptr) << code;
}

TEST_F(Quantities, TheChoiceOfAValueIdTakesNameAndCode) {
  QuantityChoice choice;
  // A value id is the component times 1000 plus the quantity's index: 3006 is component 3 of
  // quantity 6, which the table above pairs with public code 14.
  ASSERT_TRUE(choice.Set(3006));
  EXPECT_EQ(choice.valueId, 3006);
  EXPECT_EQ(choice.code, 14);
  EXPECT_EQ(choice.name, "Flux density N");
  const QuantityChoice before = choice;
  // A refused id must leave the earlier choice whole, including its name and code, so a caller can
  // go on using it.
  EXPECT_FALSE(choice.Set(9006));  // no ninth component
  EXPECT_EQ(choice, before);
  ASSERT_TRUE(choice.Set(5));
  EXPECT_EQ(choice.name, "Vector potential");
  CurrentProblemClass() = 1;
  // The same id is set again after the class has changed, and the name now follows the new class.
  ASSERT_TRUE(choice.Set(5));
  EXPECT_EQ(choice.name, "Flux Function");
}

TEST_F(Quantities, CoordinatesFieldGradientAndTheTimeHarmonicReadingsTakeNameAndCode) {
  // The names and codes below are those of this kind, so it is set before the first choice.
  CurrentProblemKind() = 6;
  struct Case {
    int id;
    const char* name;
    // A code of -1 marks a reading without a public code. The code may depend on the component: 31
    // gives 101 for the total, 1031 gives 103 for the eddy part and 2031 gives 102 for the source
    // part.
    int code;
  } cases[] = {
      {1, "X", 1000},
      {2, "Y", 1001},
      {3, "R", -1},
      {4, "Phi", -1},
      {10, "Field Gradient", -1},
      {1010, "Field Gradient XX", 9},
      {3010, "Field Gradient XY", 11},
      {5010, "Field Gradient 2", 13},
      {20, "Conductivity", 105},
      {21, "Complex Potential", -1},
      {1021, "Complex Potential Phi", -1},
      {3022, "Complex Voltage Im", -1},
      {23, "Complex Current Density Total", 101},
      {2023, "Complex Current Density Total Re", -1},
      {24, "Complex Current Density Eddies", 103},
      {25, "Complex Current Density Source", 102},
      // RMS, where the losses and the energy density are averages.
      {26, "Average Joule Heat", 104},
      {27, "Average Energy Density", 8},
      {28, "RMS Potential", -1},
      {4029, "RMS Flux Density T", 15},
      {1030, "RMS Strength X", 5},
      {31, "RMS Current Density Total", 101},
      {1031, "RMS Current Density Eddy", 103},
      {2031, "RMS Current Density Source", 102},
      {32, "Peak Joule Heat", 104},
      {33, "Peak Energy Density", 8},
      {3035, "Peak Flux Density N", 14},
      {2037, "Peak Current Density Source", 102},
      {38, "Momentary Joule Heat", 104},
      {41, "Momentary Flux Density", 1},
      {43, "Momentary Current Density Total", 101},
      // Transient magnetics.
      {44, "Current Density Total", -1},
      {1044, "Current Density Eddy", -1},
      {45, "Joule Heat", 104},
      {46, "Conductivity", 105},
  };
  for (const Case& c : cases) {
    // A new choice for each id, so nothing left from the previous case can satisfy the checks.
    QuantityChoice choice;
    ASSERT_TRUE(choice.Set(c.id)) << c.id;
    EXPECT_EQ(choice.valueId, c.id);
    EXPECT_EQ(choice.name, c.name) << c.id;
    EXPECT_EQ(choice.code, c.code) << c.id;
  }
  // Components past the last are no quantity.
  for (int id : {6010, 4021, 5029, 3044, 1020}) {
    // Each id is just past what its quantity has: 5010 is the last component of the field
    // gradient, so 6010 fails, and quantity 20 has no components, so 1020 fails.
    QuantityChoice choice;
    EXPECT_FALSE(choice.Set(id)) << id;
  }
  // The field gradient's principal values are not called principal, the stress's are.
  EXPECT_EQ(QuantityFromValueId(4010, nullptr)->DisplayName(4), "Field Gradient 1");
  // Public codes that several readings share lead to the plain quantity.
  int component = -1;
  // Code 104 is also the code of value ids 26, 32, 38 and 45 above, yet the lookup must settle on
  // index 49; in the same way 15 leads to 6 and not to 29.
  EXPECT_EQ(QuantityFromPublicCode(104, &component)->index, 49);
  EXPECT_EQ(QuantityFromPublicCode(15, &component)->index, 6);
}

TEST_F(Quantities, NamesComeFromTheKindsLists) {
  // The first argument is the place in the list, counted from 0, and the second the kind. A
  // missing list or place gives an empty name rather than an error.
  EXPECT_EQ(QuantityNameFromList(7, 6, 0), "Permeability");
  EXPECT_EQ(QuantityNameFromList(0, 6, 0), "Vector potential");
  EXPECT_EQ(QuantityNameFromList(1, 6, 0), "Flux density");  // the list's second line is skipped
  EXPECT_EQ(QuantityNameFromList(0, 9, 0), "");                 // a kind without a list
  EXPECT_EQ(QuantityNameFromList(40, 1, 0), "");                // past the list
  CurrentProblemKind() = 6;
  int component = 0;
  // Under this kind code 8 is shared with the average and peak energy densities (27 and 33); the
  // plain name below shows that neither was picked.
  const AddinQuantity* energy = QuantityFromPublicCode(8, &component);
  ASSERT_NE(energy, nullptr);
  EXPECT_EQ(energy->DisplayName(0), "Energy density");
  EXPECT_EQ(energy->GetPlotCode(0), 8);
}

TEST_F(Quantities, TreesFollowTheKind) {
  // Reduces a tree to its top level, each item as its value id and its number of children, so a
  // whole kind can be compared in one line. The children themselves are checked further down, for
  // one kind.
  auto flat = [](int kind) {
    std::vector<std::pair<int, std::size_t>> items;  // value id (0: group), children
    for (const QuantityTreeItem& i : QuantityTree(kind)) items.emplace_back(i.data, i.children.size());
    return items;
  };
  using V = std::vector<std::pair<int, std::size_t>>;
  EXPECT_EQ(flat(0), (V{{5, 0}, {6, 4}, {10, 5}, {7, 4}, {8, 0}, {9, 0}}));
  EXPECT_EQ(flat(2), (V{{5, 0}, {6, 4}, {7, 4}, {9, 0}}));
  EXPECT_EQ(flat(6), (V{{5, 0}, {6, 4}, {7, 4}, {47, 4}, {48, 2}, {49, 0}, {8, 0}}));
  // The third item has value id 0: a group that only holds other quantities and cannot itself be
  // chosen.
  EXPECT_EQ(flat(4), (V{{12, 9}, {13, 9}, {0, 5}, {11, 4}, {19, 0}}));
  EXPECT_EQ(flat(8), (V{{5, 0}, {6, 4}, {7, 4}, {0, 3}, {53, 3}}));
  // Set in addition to the argument of QuantityTree, because DisplayName below takes no kind and
  // has to rely on the current one.
  CurrentProblemKind() = 4;
  const std::vector<QuantityTreeItem> stress = QuantityTree(4);
  EXPECT_EQ(stress[2].text, "Failure criteria");
  // Inside a group the children are quantities of their own, here 15, and not components of the
  // parent.
  EXPECT_EQ(stress[2].children[1].data, 15);
  // Under a quantity, child k stands for component k + 1. Child 3 is component 4, shortened to "1"
  // in the tree where the full name is "Stress Principal 1".
  EXPECT_EQ(stress[0].children[3].text, "1");
  EXPECT_EQ(QuantityFromValueId(4012, nullptr)->DisplayName(4), "Stress Principal 1");
  // By the same rule child 6 is component 7 of quantity 12, so its value id is 7 * 1000 + 12.
  EXPECT_EQ(stress[0].children[6].data, 7012);
}

}  // namespace
}  // namespace ondrel
