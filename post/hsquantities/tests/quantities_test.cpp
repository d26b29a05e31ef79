// Quantity lists of the harmonic and stress postprocessors: contents and flag words per kind,
// list operations, iterators with and without testers, the contour tester's rules, texts,
// and the public quantity codes.
#include <gtest/gtest.h>

#include <vector>

#include "post/hsquantities/hs_codes.h"
#include "post/hsquantities/hs_quantities.h"

namespace {

using namespace kv::post::hs;

// The default geometryClass 0 serves as the plane case and 1 as the axisymmetric one. Lists and
// contour testers copy the descriptor, but a PhysicalQuantity keeps only a pointer to it, so tests
// that build quantities directly hold the result in a local variable.
ProblemDescriptor Kind(int kind, int geometryClass = 0, std::int32_t flags = 0) {
  ProblemDescriptor d(kind);
  d.geometryClass = geometryClass;
  d.flags = flags;
  return d;
}

// Copies id and flag word in list order, so one comparison checks contents, order and flags
// together. The result holds plain integers and outlives the list, which lets callers pass a list
// that is destroyed at the end of the statement.
std::vector<std::pair<int, int>> Rows(const IntrinsicQuantityList& list) {
  std::vector<std::pair<int, int>> out;
  for (const PhysicalQuantity& q : list.Items()) out.emplace_back(q.GetId(), q.GetFlags());
  return out;
}

TEST(HsQuantityLists, CountsPerKind) {
  struct Case {
    int kind;
    std::size_t acLocal, acIntegral, stressLocal, stressIntegral;
  };
  // Integral counts are the 4 common quantities plus those of the kind: 4 + 23 = 27 for kind 6, 4
  // + 19 = 23 for kind 8, and 4 + 3 = 7 for stress kind 4. The stress local list stays at 29 even
  // for kind 0.
  for (const Case& c : {Case{6, 29, 27, 29, 4}, Case{8, 29, 23, 29, 4}, Case{4, 0, 4, 29, 7}, Case{0, 0, 4, 29, 4}}) {
    const ProblemDescriptor d = Kind(c.kind);
    EXPECT_EQ(DavuZaduzEddy::BuildLocalQuantities(d)->Count(), c.acLocal) << c.kind;
    EXPECT_EQ(DavuZaduzEddy::BuildIntegralQuantities(d)->Count(), c.acIntegral) << c.kind;
    EXPECT_EQ(DavuZaduzStress::BuildLocalQuantities(d)->Count(), c.stressLocal) << c.kind;
    EXPECT_EQ(DavuZaduzStress::BuildIntegralQuantities(d)->Count(), c.stressIntegral) << c.kind;
  }
}

TEST(HsQuantityLists, OrderAndFlagWords) {
  // Both lists are kept alive because the FindById checks below compare element addresses, not
  // values.
  const auto ac6 = DavuZaduzEddy::BuildLocalQuantities(Kind(6));
  const auto ac8 = DavuZaduzEddy::BuildLocalQuantities(Kind(8));
  const auto r6 = Rows(*ac6), r8 = Rows(*ac8);
  // Flag words are sums of bits: 0x44 is 0x40 + 0x4, 0x46 adds 0x2, and 0x6C is 0x40 + 0x20 + 0x8
  // + 0x4. Positions are pinned too, so reordering a builder's entries fails here.
  EXPECT_EQ(r6[1], std::make_pair(1, 0x44));
  EXPECT_EQ(r6[5], std::make_pair(21, 0x46));
  EXPECT_EQ(r6[17], std::make_pair(13, 0x6C));
  EXPECT_EQ(r6[28], std::make_pair(20, 0x04));
  EXPECT_EQ(r8[26], std::make_pair(1, 0x64));
  EXPECT_EQ(r8[11], std::make_pair(8, 0x4C));
  // FindById(1): position 2 in kind 6, position 27 in kind 8.
  EXPECT_EQ(ac6->FindById(1), &ac6->Items()[1]);
  EXPECT_EQ(ac8->FindById(1), &ac8->Items()[26]);
  for (const auto* list : {ac6.get(), ac8.get()})
    for (const PhysicalQuantity& q : list->Items()) {
      EXPECT_TRUE(q.HasBit2());
      // Bit 0x2 marks exactly ids 21 to 28, and it is the bit by which LocalPointTester refuses a
      // quantity.
      EXPECT_EQ(q.HasBit1(), q.GetId() >= 21 && q.GetId() <= 28) << q.GetId();
      EXPECT_EQ((q.GetFlags() & 0x40) != 0, q.GetId() != 19 && q.GetId() != 20) << q.GetId();
    }
  const auto i6 = Rows(*DavuZaduzEddy::BuildIntegralQuantities(Kind(6)));
  const auto i8 = Rows(*DavuZaduzEddy::BuildIntegralQuantities(Kind(8)));
  // Masked with 0xA00, ids 100 and 101 leave 0x200 and so are contour-only integrals; 103 and 102
  // leave 0xA00 and are not.
  const std::vector<std::pair<int, int>> common = {{100, 0x20605}, {103, 0x22A05}, {101, 0x8605}, {102, 0x2A05}};
  // This form of std::equal reads four elements from the second range without a length check, so
  // it relies on the list sizes that CountsPerKind expects.
  EXPECT_TRUE(std::equal(common.begin(), common.end(), i6.begin()));
  EXPECT_TRUE(std::equal(common.begin(), common.end(), i8.begin()));
  EXPECT_EQ(i6[8], std::make_pair(32, 0x2A44));
  EXPECT_EQ(i6[26], std::make_pair(5, 0x604));
  EXPECT_EQ(i8[4], std::make_pair(25, 0x604));
  EXPECT_EQ(i8[22], std::make_pair(4, 0x20604));

  const auto s = DavuZaduzStress::BuildLocalQuantities(Kind(4));
  for (const PhysicalQuantity& q : s->Items()) {
    const int id = q.GetId();
    EXPECT_EQ(q.GetFlags(), id >= 21 ? 0x06 : (id == 9 || id == 15) ? 0x14 : 0x04) << id;
    // IsForm10 masks with 0x50: 0x14 leaves 0x10 and matches, while 0x04 and 0x06 leave 0.
    EXPECT_EQ(q.IsForm10(), id == 9 || id == 15) << id;
  }
  EXPECT_EQ(s->FindById(28), &s->Items().back());
  EXPECT_EQ(s->FindById(29), nullptr);
  const auto si = DavuZaduzStress::BuildIntegralQuantities(Kind(4));
  EXPECT_EQ(Rows(*si).back(), std::make_pair(24, 0x60C));
  // Form bits sit in mask 0x78 and are independent of the integral bits: 0x60C & 0x78 is 0x8.
  EXPECT_TRUE(si->FindById(22)->IsForm8());
  EXPECT_TRUE(si->FindById(24)->IsForm8());
  EXPECT_FALSE(si->FindById(23)->IsForm8());
}

TEST(HsQuantityLists, PredicatesReadTheFlagWord) {
  const ProblemDescriptor d = Kind(6);
  auto q = [&](std::int32_t flags) { return PhysicalQuantity(flags, 0, &d, "", "", ""); };
  EXPECT_TRUE(q(0x1).HasBit0());
  EXPECT_TRUE(q(0x0).LacksBit0());
  EXPECT_TRUE(q(0x4).IsFormPlain());
  EXPECT_TRUE(q(0x8).IsForm8());
  // The mask 0x50 leaves out 0x20, so 0x30 still counts as form 0x10, whereas 0x50 fails because
  // 0x40 is set as well.
  EXPECT_TRUE(q(0x30).IsForm10());
  EXPECT_FALSE(q(0x50).IsForm10());
  EXPECT_TRUE(q(0x40).IsForm40());
  EXPECT_TRUE(q(0x48).IsForm8Or40());
  // 0x68 contains both 0x40 and 0x8, but its 0x20 bit falls in the excluded mask 0x30.
  EXPECT_FALSE(q(0x68).IsForm8Or40());
  EXPECT_TRUE(q(0x20).HasBit5());
  EXPECT_TRUE(q(0x80).HasBit7());
  EXPECT_TRUE(q(0x0).LacksBits8And9());
  EXPECT_FALSE(q(0x100).LacksBits8And9());
  EXPECT_TRUE(q(0x100).HasBit8());
  EXPECT_TRUE(q(0x200).IsContourOnlyIntegral());
  EXPECT_FALSE(q(0xA00).IsContourOnlyIntegral());
  EXPECT_TRUE(q(0x800).IsAnyIntegral());
  EXPECT_FALSE(q(0x800).IsContourIntegral());
}

TEST(HsQuantityLists, ListOperations) {
  const ProblemDescriptor d = Kind(6);
  IntrinsicQuantityList empty(Kind(5));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.FindById(0), nullptr);
  EXPECT_FALSE(empty.NewIterator()->HasMore());

  IntrinsicQuantityList list(d);
  for (int id : {1, 2, 3}) list.Insert(PhysicalQuantity(0x4, id, nullptr, "", "", ""));
  EXPECT_EQ(&list.Descriptor(), list.Items()[0].Problem());  // copies refer to the list's descriptor
  // The position is given as the address of an element in the list. Inserting can move the
  // vector's storage, so pointers taken from Items() or FindById must be fetched again after each
  // change.
  list.Insert(PhysicalQuantity(0x4, 9, nullptr, "", "", ""), &list.Items()[0]);
  EXPECT_EQ(Rows(list), (std::vector<std::pair<int, int>>{{9, 4}, {1, 4}, {2, 4}, {3, 4}}));
  list.Remove(&list.Items().back());
  EXPECT_EQ(list.Count(), 3u);
  // Has the same id and flags as a listed element but is another object, which shows that Remove
  // goes by address.
  const PhysicalQuantity stranger(0x4, 1, &d, "", "", "");
  list.Remove(&stranger);
  EXPECT_EQ(list.Count(), 3u);
  list.Remove(list.FindById(9));
  EXPECT_EQ(Rows(list), (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));

  // Iterators: started after the last element without a tester, nothing remains.
  EXPECT_FALSE(list.NewIterator(nullptr, &list.Items().back())->HasMore());
  auto it = list.NewIterator(nullptr, &list.Items().front());
  ASSERT_TRUE(it->HasMore());
  EXPECT_EQ(it->Next()->GetId(), 2);
  // Reset goes back to the first element of the list, not to the start element the iterator was
  // created with, so id 1 comes next rather than 2.
  it->Reset();
  EXPECT_EQ(it->Next()->GetId(), 1);

  struct Nothing : QuantityTester {
    bool Accepts(const PhysicalQuantity&) const override { return false; }
  } nothing;
  // Two elements are left, yet HasMore must be false: it has to look ahead for an accepted
  // element, otherwise loops that dereference Next() would meet null. The iterator only borrows
  // the tester, which must outlive it.
  auto none = list.NewIterator(&nothing);
  EXPECT_FALSE(none->HasMore());
  EXPECT_EQ(none->Next(), nullptr);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(HsQuantityTesters, LocalPointAndContour) {
  const ProblemDescriptor d = Kind(6);
  const auto local = DavuZaduzEddy::BuildLocalQuantities(d);
  LocalPointTester atPoint;
  int offered = 0;
  for (auto it = local->NewIterator(&atPoint); it->HasMore();) offered += it->Next() != nullptr;
  EXPECT_EQ(offered, 21);  // ids 21 to 28 are not offered at a point
  struct Only3 : kv::post::hs::QuantityBlock {
    bool Defines(std::int32_t id) const override { return id == 3; }
  } only3;
  LocalPointTester inBlock(&only3);
  // Neither id 3 nor id 4 carries flag 0x2, so the block's answer alone decides between them.
  EXPECT_TRUE(inBlock.Accepts(*local->FindById(3)));
  EXPECT_FALSE(inBlock.Accepts(*local->FindById(4)));

  // Without a contour every quantity passes, also a local one.
  ContourTester noContour(nullptr, d);
  EXPECT_TRUE(noContour.Accepts(*local->FindById(0)));

  const auto integrals = DavuZaduzEddy::BuildIntegralQuantities(d);
  // Runs a fresh contour tester over the kind 6 integrals and returns the accepted ids in list
  // order, so results can be compared directly. The tester keeps a pointer to the contour, which
  // therefore has to live through the loop.
  auto accepted = [&](const ContourFacts& c, const ProblemDescriptor& pd) {
    ContourTester t(&c, pd);
    std::vector<int> ids;
    for (auto it = integrals->NewIterator(&t); it->HasMore();) ids.push_back(it->Next()->GetId());
    return ids;
  };
  // The fields are flags, count and first part length. The third contour has the closed flag, but
  // its single part measures 0.
  const ContourFacts open{0, 1, 1.0}, closed{0x2, 1, 1.0}, closedEmptyPart{0x2, 1, 0.0};
  const auto openIds = accepted(open, d);
  // Open contour, plane: along-contour integrals only; 101 (axisymmetric only) is refused.
  EXPECT_EQ(openIds, (std::vector<int>{100, 22, 15, 16, 4, 3, 10, 0, 2, 5}));
  // The closed flag alone is not enough: a single part of length 0 gets the same offer as an open
  // contour.
  EXPECT_EQ(accepted(closedEmptyPart, d), openIds);
  const auto closedIds = accepted(closed, d);
  // One of the 27 integrals of kind 6 is missing, in line with 101 being for axisymmetric problems
  // only.
  EXPECT_EQ(closedIds.size(), 26u);
  const auto axi = accepted(closed, Kind(6, 1));
  EXPECT_NE(std::find(axi.begin(), axi.end(), 101), axi.end());
  // Id 16 was accepted for the plane problem, even on an open contour, and drops out once
  // geometryClass is 1.
  EXPECT_EQ(std::find(axi.begin(), axi.end(), 16), axi.end());
  EXPECT_EQ(std::find(axi.begin(), axi.end(), 24), axi.end());
  // A closed contour of two parts counts as closed whatever its first part measures.
  EXPECT_EQ(accepted(ContourFacts{0x2, 2, 0.0}, d), closedIds);
  // Locals are refused by a contour.
  ContourTester t(&closed, d);
  EXPECT_FALSE(t.Accepts(*local->FindById(0)));
}

TEST(HsQuantityTexts, IntegralTextNumbers) {
  // The number is the kind's base plus the id: 35280 + 32 for kind 6, 35120 + 12 for kind 8 and
  // 35320 + 22 for kind 4. Ids above the copy's limit, such as 34 or 28, and negative ids give 0.
  EXPECT_EQ(IntegralText(Copy::harmonic, 6, 32), 35312u);
  EXPECT_EQ(IntegralText(Copy::harmonic, 8, 12), 35132u);
  EXPECT_EQ(IntegralText(Copy::harmonic, 6, 34), 0u);
  EXPECT_EQ(IntegralText(Copy::stress, 4, 28), 0u);
  EXPECT_EQ(IntegralText(Copy::stress, 4, 22), 35342u);
  EXPECT_EQ(IntegralText(Copy::stress, 4, -1), 0u);
  // The common ids skip the limit check and the kind's base: 100 gives 35350 and 104 gives 35354.
  for (int id = 100; id <= 104; ++id) EXPECT_EQ(IntegralText(Copy::stress, 4, id), 35250u + static_cast<unsigned>(id));
  const ProblemDescriptor d = Kind(4);
  const PhysicalQuantity l = PhysicalQuantity::Integral(Copy::stress, &d, 100, 0x20605);
  EXPECT_EQ(l.GetName(), "Contour length");
  EXPECT_EQ(l.GetSymbol(), "L");
  // Only presence is checked, because the unit text is expanded for the problem's length unit.
  EXPECT_FALSE(l.GetUnit().empty());
  // An id without a text still yields a usable quantity, with all three strings empty.
  const PhysicalQuantity none = PhysicalQuantity::Integral(Copy::stress, &d, 28, 0);
  EXPECT_TRUE(none.GetName().empty() && none.GetSymbol().empty() && none.GetUnit().empty());
  EXPECT_EQ(LocalNameText(6), 35066u);
  EXPECT_EQ(LocalSymbolText(8), 35088u);
  EXPECT_EQ(LocalUnitText(4), 35074u);
}

TEST(HsQuantityTexts, EveryLocalQuantityIsNamed) {
  // Every local quantity of the three kinds has a name and a symbol; a few against the value
  // each quantity stands for (the directional ones pair with their field), placeholders named
  // for a plane problem in metres.
  struct Case {
    Copy copy;
    int kind, id;
    const char *name, *symbol, *unit;
  };
  // The same id means different things per kind: 1 is the voltage in kind 6 and the power density
  // in kind 8. Braces such as {gs}{-e} remain in the expected symbols because GetSymbol expands
  // only the coordinate markup.
  for (const Case& c : {Case{Copy::stress, 4, 0, "Displacement", "{gd}", "m"}, Case{Copy::stress, 4, 2, "von Mises stress", "{gs}{-e}", "N/m²"},
                        Case{Copy::stress, 4, 5, "Tsai-Hill index", "TH", ""}, Case{Copy::stress, 4, 17, "Shear strain", "{gg}{-xy}", ""},
                        Case{Copy::stress, 4, 28, "Displacement", "{gd}{-t}", "m"}, Case{Copy::harmonic, 6, 1, "Voltage", "U", "V"},
                        Case{Copy::harmonic, 6, 10, "Eddy current density", "j{-eddy}", "A/m²"},
                        Case{Copy::harmonic, 6, 20, "Relative permeability", "{gm}", ""}, Case{Copy::harmonic, 6, 28, "Force density", "f{-t}", "N/m³"},
                        Case{Copy::harmonic, 8, 1, "Power density", "Q", "W/m³"}, Case{Copy::harmonic, 8, 11, "Displacement current density", "j{-d}", "A/m²"},
                        Case{Copy::harmonic, 8, 21, "Electric field", "E{-n}", "V/m"}}) {
    const ProblemDescriptor d = Kind(c.kind);
    const PhysicalQuantity q = PhysicalQuantity::Local(c.copy, &d, c.id, 0x4);
    EXPECT_EQ(q.GetName(), c.name) << c.kind << " " << c.id;
    EXPECT_EQ(q.GetSymbol(), c.symbol) << c.kind << " " << c.id;
    EXPECT_EQ(q.GetUnit(), c.unit) << c.kind << " " << c.id;
  }
  for (int kind : {6, 8}) {
    const ProblemDescriptor d = Kind(kind);
    const auto list = DavuZaduzEddy::BuildLocalQuantities(d);
    // Units are left out of this check, since dimensionless quantities such as the relative
    // permeability have none.
    for (const PhysicalQuantity& q : list->Items())
      EXPECT_FALSE(q.GetName().empty() || q.GetSymbol().empty()) << kind << " " << q.GetId();
  }
  const ProblemDescriptor d = Kind(4);
  const auto list = DavuZaduzStress::BuildLocalQuantities(d);
  for (const PhysicalQuantity& q : list->Items())
    EXPECT_FALSE(q.GetName().empty() || q.GetSymbol().empty()) << q.GetId();
}

TEST(HsQuantityCodes, Tables) {
  using namespace DavuZaduzEddy;
  EXPECT_EQ(CodeToQuantityNumber(100, 6), 1);
  EXPECT_EQ(QuantityNumberToCode(1, 6), 100);
  // Some codes are shared by both kinds, others are not: number 1 is code 100 in kind 6 but 167 in
  // kind 8, so the kind must be passed along.
  EXPECT_EQ(CodeToQuantityNumber(105, 6), 19);
  EXPECT_EQ(CodeToQuantityNumber(105, 8), 19);
  EXPECT_EQ(QuantityNumberToCode(1, 8), 167);
  EXPECT_EQ(CodeToQuantityNumber(999, 6), -1);
  // Id 21 is in the local list but has no public code, hence -1.
  EXPECT_EQ(QuantityNumberToCode(21, 6), -1);
  EXPECT_EQ(QuantityNumberToCode(32, 6), 5032);
  // Codes 1000 to 1004 are contour values, not quantities. The harmonic table answers them with -1
  // and the stress table with 0, so a stress caller must not test for -1.
  for (std::int32_t c = 1000; c <= 1004; ++c) {
    EXPECT_FALSE(IsLocalCode(c));
    EXPECT_EQ(DavuZaduzEddy::CodeToQuantityNumber(c, 6), -1);
    EXPECT_EQ(DavuZaduzStress::CodeToQuantityNumber(c), 0);
  }
  EXPECT_EQ(DavuZaduzEddy::CodeToQuantityNumber(5103, 6), 25);
  EXPECT_EQ(DavuZaduzEddy::IntegralNumberToCode(22), 5100);
  // Unlisted integral numbers fall back to 5000, and the unlisted integral code 5999 falls back to
  // number 0, unlike the -1 for code 999.
  EXPECT_EQ(DavuZaduzEddy::IntegralNumberToCode(77), 5000);
  EXPECT_EQ(DavuZaduzEddy::CodeToQuantityNumber(5999, 6), 0);

  // Stress codes do not round-trip here: 5203 reads as number 25, but 25 is written as 5103.
  EXPECT_EQ(DavuZaduzStress::CodeToQuantityNumber(5203), 25);
  EXPECT_EQ(DavuZaduzStress::IntegralNumberToCode(25), 5103);
  EXPECT_EQ(DavuZaduzStress::QuantityNumberToCode(7), 207);
  // Numbers outside the local range give 200, the code of number 0; within it the code is 200 plus
  // the number, as 7 and 207 show.
  EXPECT_EQ(DavuZaduzStress::QuantityNumberToCode(40), 200);
  EXPECT_EQ(DavuZaduzStress::CodeToQuantityNumber(228), 28);
  EXPECT_EQ(DavuZaduzStress::CodeToQuantityNumber(5), 0);
  EXPECT_EQ(DavuZaduzStress::CodeToQuantityNumber(5500), 100);

  EXPECT_EQ(ContourValueToCode(4), 1004);
  EXPECT_EQ(ContourValueToCode(5), -1);
  EXPECT_EQ(ContourValueIndex(1003), 3);
  // An unknown code gives 1000, not a negative index, so callers must check the code before using
  // the result as an index.
  EXPECT_EQ(ContourValueIndex(7), 1000);
  EXPECT_TRUE(IsContourOnlyCode(115) && IsContourOnlyCode(221) && IsContourOnlyCode(1002) && IsContourOnlyCode(5503));
  EXPECT_FALSE(IsContourOnlyCode(1001) || IsContourOnlyCode(220) || IsContourOnlyCode(13));
  // 5500 is the boundary: codes from there on belong to the common integrals, starting with number
  // 100.
  EXPECT_TRUE(IsKindIntegralCode(5499) && !IsKindIntegralCode(5500) && IsCommonIntegralCode(5500));
  EXPECT_FALSE(IsLocalCode(-1));
}

}  // namespace
