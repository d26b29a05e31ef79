// The quantity lists of each kind with their flags, the testers, the label tables and the
// label texts, and the time-curve families.
#include <gtest/gtest.h>

#include <vector>

#include "post/generaldoc/quantities.h"

namespace {

using namespace kv::post;

// Pins the quantity tables that depend on the problem kind. The first tests build local and
// integral lists from a ProblemDescriptor, compare their numbers in order, and run iterators,
// edits and the point and contour testers over them. The later ones check the label tables with
// the texts looked up in them, and the families that group quantities into time curves. The same
// quantity numbers run through all of these, so a number added to or dropped from one kind can
// fail several tests.
std::vector<int> Numbers(const QuantityList& list) {
  std::vector<int> out;
  for (const PhysicalQuantity& q : list.Storage()) out.push_back(q.GetNumber());
  return out;
}

TEST(QuantityLists, LocalListsPerKind) {
  // Whole vectors are compared, so the order counts as well as the membership. Kind 2 has the list
  // of kind 0 without 9 to 13 and 8; kind 7 puts 14 to 19 just before the closing 7.
  EXPECT_EQ(Numbers(*BuildLocalQuantities(ProblemDescriptor(0))),
            (std::vector<int>{0, 1, 2, 3, 20, 21, 9, 10, 11, 12, 13, 8, 4, 5, 6, 22, 23, 7}));
  EXPECT_EQ(Numbers(*BuildLocalQuantities(ProblemDescriptor(2))),
            (std::vector<int>{0, 1, 2, 3, 20, 21, 4, 5, 6, 22, 23, 7}));
  EXPECT_EQ(Numbers(*BuildLocalQuantities(ProblemDescriptor(7))),
            (std::vector<int>{0, 1, 2, 3, 20, 21, 8, 4, 5, 6, 22, 23, 14, 15, 16, 17, 18, 19, 7}));
  for (int kind : {0, 1, 2, 3, 5, 9}) {
    const auto list = BuildLocalQuantities(ProblemDescriptor(kind));
    EXPECT_EQ(list->Find(14), nullptr) << kind;
  }
  const auto es = BuildLocalQuantities(ProblemDescriptor(0));
  EXPECT_TRUE(es->Find(1)->IsVector());
  EXPECT_TRUE(es->Find(20)->IsHiddenAtPoint());
  EXPECT_TRUE(es->Find(0)->IsScalar() && es->Find(0)->IsLocal() && es->Find(0)->HasFlagB());
}

TEST(QuantityLists, IntegralListsAndTexts) {
  const auto tv = BuildIntegralQuantities(ProblemDescriptor(9));
  EXPECT_EQ(Numbers(*tv), (std::vector<int>{100, 103, 101, 102}));
  const auto es = BuildIntegralQuantities(ProblemDescriptor(0));
  EXPECT_EQ(Numbers(*es).size(), 18u);
  // Same id twice with different flags: Find gives the first.
  EXPECT_EQ(es->Find(2)->GetFlags(), 0x20604);
  EXPECT_TRUE(es->Find(100)->IsGeometric());
  EXPECT_TRUE(es->Find(100)->IsLineIntegral());
  EXPECT_EQ(es->Find(100)->GetName(), "Contour length");
  EXPECT_EQ(es->Find(101)->GetName(), "Surface area");
  EXPECT_EQ(es->Find(102)->GetName(), "Volume");
  EXPECT_EQ(es->Find(103)->GetName(), "Cross section area");
  EXPECT_EQ(IntegralTextId(0, 104), 35354u);
  EXPECT_EQ(IntegralTextId(0, 5), 35225u);
  EXPECT_EQ(IntegralTextId(7, 18), 35178u);
  // An id the kind has no text for gives 0 and no exception.
  EXPECT_EQ(IntegralTextId(9, 33), 0u);
  // An integral without a text can still be added to a list; its name and unit are then empty
  // strings.
  QuantityList odd{ProblemDescriptor(0)};
  odd.AddIntegral(40, 0x200);
  EXPECT_EQ(odd.Storage()[0].GetName(), "");
  EXPECT_EQ(odd.Storage()[0].GetUnit(), "");
}

TEST(QuantityLists, LocalTextsExpandedForTheProblem) {
  ProblemDescriptor d(0);
  d.lengthUnit = 1;
  const auto es = BuildLocalQuantities(d);
  EXPECT_EQ(es->Find(0)->GetName(), "Voltage");
  EXPECT_EQ(es->Find(2)->GetSymbol(), "E{-x}");
  // Class 1 is the axisymmetric case. Quantities 2 and 3 keep their numbers, but their symbols
  // name the axes z and r in place of x and y.
  d.geometryClass = 1;
  const auto axi = BuildLocalQuantities(d);
  EXPECT_EQ(axi->Find(2)->GetSymbol(), "E{-z}");
  EXPECT_EQ(axi->Find(3)->GetSymbol(), "E{-r}");
}

TEST(QuantityLists, IteratorsTestersAndEdits) {
  auto list = BuildLocalQuantities(ProblemDescriptor(0));
  LocalPointTester point;
  int offered = 0;
  for (auto it = list->NewIterator(&point); it->HasNext();) {
    const PhysicalQuantity* q = it->Next();
    EXPECT_FALSE(q->IsHiddenAtPoint());
    ++offered;
  }
  // Of the 18 local quantities of kind 0, the point tester holds back the four hidden at a point.
  EXPECT_EQ(offered, 14);
  const PhysicalQuantity* eight = list->Find(8);
  auto after = list->NewIterator(nullptr, eight);
  // The iterator starts behind the given quantity, not on it: in the order of kind 0, 8 is
  // followed by 4.
  EXPECT_EQ(after->Next()->GetNumber(), 4);
  auto other = BuildLocalQuantities(ProblemDescriptor(2));
  // The start is matched as an object, not by number. This list has a quantity 0 of its own, yet
  // the 0 of another list yields an iterator with nothing to give.
  auto none = list->NewIterator(nullptr, other->Find(0));
  EXPECT_FALSE(none->HasNext());
  list->Remove(list->Find(0));
  EXPECT_EQ(list->Storage().front().GetNumber(), 1);
  // Insert places the quantity before the one given, so 0 is at the front again, ahead of 1.
  list->Insert(other->Storage()[0], list->Find(1));
  EXPECT_EQ(list->Storage().front().GetNumber(), 0);

  auto integrals = BuildIntegralQuantities(ProblemDescriptor(0));
  const ContourFacts open{1, false, 0}, closed{2, true, 0};
  struct Case { const ContourFacts* contour; int geometryClass; int id; std::int32_t flags; bool expected; };
  const Case cases[] = {
      {&open, 0, 102, 0x2A05, false},  // volume needs a closed contour
      {&closed, 0, 102, 0x2A05, true},
      {&closed, 1, 16, 0x5604, false},  // torque only in plane problems
      {&closed, 0, 16, 0x5604, true},
      {&closed, 0, 101, 0x8605, false},  // surface area only axisymmetric
      {&closed, 1, 101, 0x8605, true},
      {nullptr, 0, 102, 0x2A05, true},
  };
  for (const Case& c : cases) {
    // A list of one entry, so that the verdict depends on the case's id and flags and not on those
    // the built lists carry.
    QuantityList one{ProblemDescriptor(0)};
    one.AddIntegral(c.id, c.flags);
    EXPECT_EQ(ContourTester(c.contour, c.geometryClass, 0).Test(one.Storage()[0]), c.expected) << c.id;
  }
  QuantityList local{ProblemDescriptor(0)};
  local.AddLocal(1, 0xC);
  // A contour tester refuses local quantities, even on a closed contour.
  EXPECT_FALSE(ContourTester(&closed, 0, 0).Test(local.Storage()[0]));
  QuantityList nonlinear{ProblemDescriptor(1)};
  nonlinear.AddIntegral(14, 0x12A04);
  EXPECT_FALSE(ContourTester(&closed, 0, 0).Test(nonlinear.Storage()[0]));
  // Only the tester's third argument differs from the line before: with 0 this entry is refused,
  // with 0x2 it is accepted.
  EXPECT_TRUE(ContourTester(&closed, 0, 0x2).Test(nonlinear.Storage()[0]));
}

TEST(QuantityLists, DefinedInBlocks) {
  auto tm = BuildLocalQuantities(ProblemDescriptor(7));
  for (int n : {14, 15, 16, 17, 19}) EXPECT_FALSE(tm->Find(n)->IsDefinedIn(false, false)) << n;
  EXPECT_TRUE(tm->Find(18)->IsDefinedIn(false, false));
  EXPECT_TRUE(tm->Find(14)->IsDefinedIn(false, true));
  // Either argument alone is enough to define 14; with both false it is undefined, while 18 is
  // defined even then.
  EXPECT_TRUE(tm->Find(14)->IsDefinedIn(true, false));
  auto ht = BuildLocalQuantities(ProblemDescriptor(2));
  QuantityList l{ProblemDescriptor(2)};
  // The built list for kind 2 has no 8, so one is added by hand to show that it stays undefined
  // there.
  l.AddLocal(8, 4);
  EXPECT_FALSE(l.Storage()[0].IsDefinedIn(true, false));
}

TEST(QuantityLabels, TablesAndTexts) {
  // Heat has no 8; kind 0 has nothing from 14 to 25; 31 only for the magnetic kinds.
  EXPECT_EQ(QuantityLabelsOfKind(2).count(8), 0u);
  for (int n = 14; n <= 25; ++n) EXPECT_EQ(QuantityLabelsOfKind(0).count(n), 0u) << n;
  EXPECT_EQ(QuantityLabelsOfKind(1).count(31), 1u);
  EXPECT_EQ(QuantityLabelsOfKind(0).count(31), 0u);
  EXPECT_EQ(QuantityLabelsOfKind(6).count(30), 1u);
  EXPECT_EQ(QuantityLabelsOfKind(6).count(32), 1u);
  EXPECT_EQ(QuantityLabelsOfKind(8).count(32), 0u);
  for (int n = 0; n <= 31; ++n) {
    // Only the presence of each number is compared here, not its texts; the symbols of kinds 2 and
    // 3 are compared further down.
    EXPECT_EQ(QuantityLabelsOfKind(2).count(n), QuantityLabelsOfKind(3).count(n));
    EXPECT_EQ(QuantityLabelsOfKind(1).count(n), QuantityLabelsOfKind(7).count(n));
  }
  EXPECT_EQ(QuantityLabelsOfKind(0).at(11).Components(), (std::vector<std::int32_t>{36010, 36011}));
  EXPECT_EQ(QuantityLabelsOfKind(5).at(4).textId, 36064);
  EXPECT_EQ(QuantityLabelsOfKind(4).at(14).textId, 824);
  EXPECT_EQ(QuantityDescriptor(0, {}).textId, kNoText);
  EXPECT_EQ(Quantity3DTexts(0).at(9), 870);
  EXPECT_EQ(Quantity3DKindText(5), 35240);
  // A kind without a 3D table throws; it does not return an empty map.
  EXPECT_THROW(Quantity3DTexts(7), std::out_of_range);

  QuantityLabelTexts es{0, 0, false, 0};
  EXPECT_EQ(es.Name(0), "Voltage");
  EXPECT_EQ(es.Symbol(2), "E{-x}");   // one component: no separator
  EXPECT_EQ(es.Symbol(11), "T{-x}{-,}{-y}");  // two components: the separator between them
  EXPECT_EQ(es.Unit(0), "V");
  EXPECT_EQ(es.Name(15), "");
  EXPECT_EQ(es.Symbol(15), "");
  QuantityLabelTexts heat2{2, 0, false, 0}, heat3{3, 0, false, 0};
  EXPECT_EQ(heat2.Name(8), "");
  for (int n = 0; n < 31; ++n) EXPECT_EQ(heat2.Symbol(n), heat3.Symbol(n));
  QuantityLabelTexts axiMs{1, 1, false, 0}, planeMs{1, 0, false, 0}, axiEs{0, 1, false, 0};
  // Entry 31 stands in for 0 when the problem is axisymmetric and the kind has a 31. Plane
  // problems of kind 1 use 0 itself, and so does kind 0, which has no 31. Comparing addresses
  // proves which entry was taken.
  EXPECT_EQ(axiMs.Lookup(0), &QuantityLabelsOfKind(1).at(31));
  EXPECT_EQ(planeMs.Lookup(0), &QuantityLabelsOfKind(1).at(0));
  EXPECT_EQ(axiEs.Lookup(0), &QuantityLabelsOfKind(0).at(0));
  EXPECT_EQ(QuantityLabelTexts({6, 0, false, 0}).Name(0), "");  // harmonic kinds have their own lookups
}

TEST(TimeCurves, FamiliesPerKind) {
  const auto mains = [](const TimeCurveFamilies& f) {
    std::vector<int> out;
    for (const TimeCurveFamily& x : f.families) out.push_back(x.main);
    return out;
  };
  EXPECT_EQ(mains(TimeCurveFamilies::Build(2, true)), (std::vector<int>{0, 1, 4, 7}));
  EXPECT_EQ(mains(TimeCurveFamilies::Build(0, false)), (std::vector<int>{0, 1, 4, 9, 7, 8}));
  EXPECT_EQ(mains(TimeCurveFamilies::Build(7, true)), (std::vector<int>{0, 1, 4, 14, 24, 23, 25, 26, 7, 8}));
  // For kind 7 the second argument decides whether 14, 24, 23, 25 and 26 get families; the others
  // stay in the same order.
  EXPECT_EQ(mains(TimeCurveFamilies::Build(7, false)), (std::vector<int>{0, 1, 4, 7, 8}));
  EXPECT_EQ(mains(TimeCurveFamilies::Build(9, true)), (std::vector<int>{0, 1, 4, 9, 7, 17, 20, 24, 23, 8}));
  const TimeCurveFamilies f = TimeCurveFamilies::Build(0, false);
  EXPECT_EQ(f.FamilyIndexOfQuantity(2), 1);
  // 31 belongs to the family of 0, even for kind 0, whose label table lacks it.
  EXPECT_EQ(f.FamilyIndexOfQuantity(31), 0);
  EXPECT_EQ(f.FindFamily(12)->main, 9);
  // Bit n of the mask stands for quantity n: 0x3e00 has bits 9 to 13 set, the five curves of
  // family 9. Likewise 0x1c000 below covers 14, 15 and 16.
  EXPECT_EQ(f.families[3].mask, 0x3e00);
  EXPECT_EQ(TimeCurveFamily::Of(14).mask, 0x1c000);
  EXPECT_EQ(TimeCurveFamily::Of(14).curves[1], 16);
  EXPECT_EQ(TimeCurveFamily::Of(5).mask, 0);
  EXPECT_EQ(TimeCurveFamily::Of(9).CurveCount(), 5);
  EXPECT_EQ(f.IndexOf(nullptr), -1);
  TimeCurveFamily outside;
  // A family from elsewhere gives the count, here 6, and not the -1 that null gives. A caller must
  // therefore check both ends before using the index.
  EXPECT_EQ(f.IndexOf(&outside), static_cast<int>(f.Count()));
}

}  // namespace
