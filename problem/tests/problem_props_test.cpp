/*
 * Checks the property record of a problem in memory: its default values, the table of kinds that
 * may be linked, the list of links, the comparisons between two records, and how stored file names
 * become paths. Most tests build records through one helper that fills in the kind, the geometry
 * class and the model name, then change one thing and ask again. Links sit in three slots, packed
 * from the front and counted by linkCount, so a test that adds or removes several depends on the
 * order of its calls. The linked problem is passed in as an object, and none of the paths is
 * created on disk.
 */
#include <gtest/gtest.h>

#include "common/problem_kind.h"
#include "problem/props/problem_props.h"

namespace {

// The default model and class are the same for every record, because AddLinkTo refuses a linked
// problem whose model or geometry class differs from the owner's. A test of that refusal passes
// another value for one of them.
ProblemProps Problem(int kind, const std::string& model = "/p/model.mod", int geometryClass = 0) {
  ProblemProps props("/p/problem.pbm", "problem.pbm");
  props.kind = kind;
  props.geometryClass = geometryClass;
  props.files[kModelSlot] = model;
  return props;
}

TEST(ProblemPropsTest, NewPropertiesHaveTheDefaultsAndThreeEmptyLinks) {
  ProblemProps props;
  EXPECT_EQ(props.precision, 1);
  EXPECT_EQ(props.frequency, 50.0f);
  EXPECT_EQ(props.zLength, 1.0f);
  EXPECT_EQ(props.linkCount, 0);
  for (const ProblemLink& link : props.links) {
    EXPECT_EQ(link.tag, 0);
    // An unused link holds -1 here, since 0 is a real kind that kind 4 can link to.
    EXPECT_EQ(link.linkedKind, -1);
    EXPECT_EQ(link.time, 0.0f);
  }
}

TEST(ProblemPropsTest, CouplingTableAllowsOnlyItsEntries) {
  // {kind, linked kind, link type}
  const int allowed[][3] = {{1, 1, 5}, {2, 5, 3}, {2, 6, 3}, {2, 7, 3}, {2, 8, 3}, {3, 2, 2}, {3, 3, 2},
                            {3, 5, 3}, {3, 6, 3}, {3, 7, 3}, {3, 8, 3}, {4, 0, 0}, {4, 8, 0}, {4, 1, 1}, {4, 6, 1}, {4, 7, 1},
                            {4, 2, 2}, {4, 3, 2}, {6, 1, 5}, {6, 2, 2}, {6, 3, 2}, {7, 1, 4}, {7, 7, 4}};
  int count = 0;
  // All 100 pairs are tried, so pairs that must be refused are checked as well as the 23 allowed
  // ones.
  for (int k = 0; k < 10; ++k)
    for (int l = 0; l < 10; ++l) {
      int expected = -1;
      for (const auto& entry : allowed)
        if (entry[0] == k && entry[1] == l) expected = entry[2];
      EXPECT_EQ(CouplingLinkType(k, l), expected) << k << " to " << l;
      count += expected >= 0;
    }
  // A duplicate entry, or one with a kind outside 0 to 9, would make the count smaller than the
  // list.
  EXPECT_EQ(count, static_cast<int>(std::size(allowed)));
  // A kind outside 0 to 9 gives -1 as well, whether it is the owner's or the linked one.
  EXPECT_EQ(CouplingLinkType(-1, 0), -1);
  EXPECT_EQ(CouplingLinkType(4, 10), -1);
}

TEST(ProblemPropsTest, AllowedLinkTypesAreTheDistinctTypesOfTheRowAndNoneIn3D) {
  // The row of kind 4 has seven entries but three types: 0 for kinds 0 and 8, 1 for kinds 1, 6 and
  // 7, 2 for kinds 2 and 3. The second argument is the geometry class, and classes 2 and 3 give an
  // empty list.
  EXPECT_EQ(AllowedLinkTypes(4, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(AllowedLinkTypes(3, 1), (std::vector<int>{2, 3}));
  EXPECT_TRUE(AllowedLinkTypes(0, 0).empty());
  EXPECT_TRUE(AllowedLinkTypes(4, 2).empty());
  EXPECT_TRUE(AllowedLinkTypes(4, 3).empty());
  // The kind alone decides whether a type is allowed.
  EXPECT_TRUE(Problem(4, "/m", 3).IsLinkTypeAllowed(2));
  EXPECT_FALSE(Problem(4).IsLinkTypeAllowed(5));
}

TEST(ProblemPropsTest, LinkTypesFollowTagAndLinkedKind) {
  ProblemLink link;
  // The type is not stored. It is worked out from tag and linkedKind together, so tag 10 means
  // type 0 with linked kind 8, type 1 with kind 6, and no type with kind 2. Changing linkedKind
  // alone can therefore change the type.
  EXPECT_TRUE(link.SetType(0, 8));
  EXPECT_EQ(link.tag, 10);
  EXPECT_EQ(LinkTypeOf(link), 0);
  link.linkedKind = 6;
  EXPECT_EQ(LinkTypeOf(link), 1);
  link.linkedKind = 2;
  EXPECT_EQ(LinkTypeOf(link), -1);
  EXPECT_EQ(link.GetTypeStringId(), 1499);
  EXPECT_EQ(link.GetTypeName(), "Unknown");
  ProblemLink unchanged = link;
  // A refused SetType must leave the link as it was, so callers can try a type without saving the
  // link first.
  EXPECT_FALSE(link.SetType(5, 2));
  EXPECT_EQ(link, unchanged);
  // The ids follow 1500 plus the type: 1503 gives 3, and the unknown type -1 gave 1499 above. An
  // id past type 5 is rejected.
  EXPECT_EQ(LinkTypeFromStringId(1503), 3);
  EXPECT_EQ(LinkTypeFromStringId(1506), -1);
}

TEST(ProblemPropsTest, TemperatureLinkOfTheSameKindReplacesAndOfTheOtherKindIsAdded) {
  ProblemProps stress = Problem(4);
  const ProblemProps heatA = Problem(2);
  const ProblemProps transient = Problem(3);
  // The return value is the slot used. The time 5.0 passed in is dropped, because a linked problem
  // of kind 2 has no time layers.
  EXPECT_EQ(stress.AddLinkTo(2, "/p/a.pbm", heatA, nullptr, 5.0f, 0), 0);
  EXPECT_EQ(stress.links[0].time, -1.0f) << "a steady linked problem has no time";
  EXPECT_EQ(stress.AddLinkTo(2, "/p/b.pbm", heatA, nullptr, 0, 0), 0) << "replaces the link of the same kind";
  EXPECT_EQ(stress.links[0].file, "/p/b.pbm");
  // The type is again 2, but the linked kind is 3 instead of 2, so the link gets its own slot.
  EXPECT_EQ(stress.AddLinkTo(2, "/p/c.pbm", transient, nullptr, 7.5f, 0), 1);
  EXPECT_EQ(stress.links[1].time, 7.5f);
  EXPECT_EQ(stress.linkCount, 2);
  EXPECT_EQ(stress.FindLinkOfType(2, -1), 0);
  // The second argument is the index to search after: -1 starts at the first slot, and 0 skips the
  // link just found.
  EXPECT_EQ(stress.FindLinkOfType(2, 0), 1);
  EXPECT_EQ(stress.FindLinkOfType(2, 2), -1);
}

TEST(ProblemPropsTest, AddLinkRefusesAFourthLinkAndUnfitProblems) {
  ProblemProps stress = Problem(4);
  ASSERT_EQ(stress.AddLinkTo(0, "/p/e.pbm", Problem(0), nullptr, 0, 0), 0);
  ASSERT_EQ(stress.AddLinkTo(1, "/p/m.pbm", Problem(1), nullptr, 0, 0), 1);
  ASSERT_EQ(stress.AddLinkTo(2, "/p/h.pbm", Problem(2), nullptr, 0, 0), 2);
  const ProblemProps before = stress;
  // Slot 0 also has type 0, but it links to kind 0 and not 8. Nothing is replaced, a fourth slot
  // would be needed, and the record must stay unchanged.
  EXPECT_EQ(stress.AddLinkTo(0, "/p/ac.pbm", Problem(8), nullptr, 0, 0), -1);
  EXPECT_TRUE(stress.Equals(before));
  EXPECT_EQ(stress.links, before.links);

  ProblemProps other = Problem(4);
  std::string error;
  EXPECT_EQ(other.AddLinkTo(2, "/p/x.pbm", Problem(2, "/p/other.mod"), &error, 0, 0), -1) << "another model";
  EXPECT_EQ(other.AddLinkTo(2, "/p/x.pbm", Problem(2, "/P/MODEL.MOD"), &error, 0, 0), 0) << "case is ignored";
  EXPECT_EQ(other.AddLinkTo(2, "/p/y.pbm", Problem(3, "/p/model.mod", 1), &error, 0, 0), -1) << "another class";
  EXPECT_EQ(other.AddLinkTo(5, "/p/y.pbm", Problem(1), &error, 0, 0), -1) << "type not allowed for kind 4";
  EXPECT_EQ(other.AddLinkTo(0, "/p/y.pbm", Problem(5), &error, 0, 0), -1) << "kind 5 fits no tag of type 0";
}

TEST(ProblemPropsTest, RemoveLinkMovesTheLaterLinksDown) {
  ProblemProps stress = Problem(4);
  stress.AddLinkTo(0, "/p/e.pbm", Problem(0), nullptr, 0, 0);
  stress.AddLinkTo(1, "/p/m.pbm", Problem(1), nullptr, 0, 0);
  stress.AddLinkTo(2, "/p/h.pbm", Problem(2), nullptr, 0, 0);
  // The slots stay packed: the links from 1 and 2 move to 0 and 1, and the freed last slot is
  // reset to an empty link.
  stress.RemoveLink(0);
  EXPECT_EQ(stress.linkCount, 2);
  EXPECT_EQ(stress.links[0].file, "/p/m.pbm");
  EXPECT_EQ(stress.links[1].file, "/p/h.pbm");
  EXPECT_TRUE(stress.links[2].IsEmpty());
  EXPECT_EQ(stress.links[2].linkedKind, -1);
  // Index -1 removes all links at once.
  stress.RemoveLink(-1);
  EXPECT_EQ(stress.linkCount, 0);
  EXPECT_TRUE(stress.links[0].IsEmpty());
  // Valid slots are 0 to 2.
  EXPECT_EQ(stress.SetLink(ProblemLink{}, 3), -1);
}

TEST(ProblemPropsTest, LinkTimeOnlyForTimeLayerKinds) {
  ProblemProps stress = Problem(4);
  stress.AddLinkTo(2, "/p/h.pbm", Problem(3), nullptr, 1, 0);
  EXPECT_TRUE(stress.LinkHasTime(0));
  ProblemProps transientHeat = Problem(3);
  transientHeat.AddLinkTo(2, "/p/h.pbm", Problem(3), nullptr, 1, 0);
  EXPECT_TRUE(transientHeat.LinkHasTime(0)) << "the linked kind is its own";
  ProblemProps transientMagnetic = Problem(7);
  // The owner has time layers here, but the linked kind 1 has none, and the linked kind decides.
  transientMagnetic.AddLinkTo(4, "/p/m.pbm", Problem(1), nullptr, 1, 0);
  EXPECT_FALSE(transientMagnetic.LinkHasTime(0));
}

TEST(ProblemPropsTest, SolutionInputAndSettingsComparisons) {
  const ProblemProps base = Problem(2);
  ProblemProps polar = base;
  polar.flags |= ProblemFlags::kPolar;
  // SameSolutionInput asks whether existing results would still fit, SameSettings whether anything
  // on the record differs. A display flag or the length unit changes only the second answer.
  EXPECT_TRUE(base.SameSolutionInput(polar));
  EXPECT_FALSE(base.SameSettings(polar));
  ProblemProps unit = base;
  unit.lengthUnit = 4;
  EXPECT_TRUE(base.SameSolutionInput(unit));
  EXPECT_FALSE(base.SameSettings(unit));

  ProblemProps z = base;
  z.zLength = 3;
  EXPECT_TRUE(base.SameSolutionInput(z)) << "no circuit: z length is display only";
  ProblemProps circuit = Problem(6);
  circuit.files[kCircuitSlot] = "/p/c.kcr";
  ProblemProps circuitZ = circuit;
  circuitZ.zLength = 3;
  // With a circuit named, the z length becomes part of the solution input.
  EXPECT_FALSE(circuit.SameSolutionInput(circuitZ));
  ProblemProps otherCircuit = circuit;
  otherCircuit.files[kCircuitSlot] = "/p/C.KCR";
  EXPECT_TRUE(circuit.SameSolutionInput(otherCircuit)) << "names compare ignoring case";
  otherCircuit.files[kCircuitSlot] = "/p/d.kcr";
  EXPECT_FALSE(circuit.SameSolutionInput(otherCircuit));

  ProblemProps schedules = base;
  schedules.outputSchedule = {1, 2, 0, 0};
  schedules.computeSchedule = {3, 4, 0, 0};
  EXPECT_TRUE(base.SameSettings(schedules)) << "zero interval and step: schedules not compared";
  // Element 2 is the interval or step. Once it is nonzero in either record, the schedules count,
  // and the differing start and end values are no longer ignored.
  schedules.computeSchedule[2] = 0.5f;
  EXPECT_FALSE(base.SameSettings(schedules));

  ProblemProps transient = Problem(3);
  ProblemProps temperature = transient;
  temperature.initialTemperature = "300";
  // The initial temperature matters for transient kind 3 and is ignored for kind 2 below.
  EXPECT_FALSE(transient.SameSolutionInput(temperature));
  ProblemProps steadyTemperature = base;
  steadyTemperature.initialTemperature = "300";
  EXPECT_TRUE(base.SameSolutionInput(steadyTemperature));

  ProblemProps linked = Problem(4);
  linked.AddLinkTo(2, "/p/h.pbm", Problem(2), nullptr, 0, 0);
  ProblemProps linkedOther = linked;
  // Links are compared field by field, option included, but their file names ignore case.
  linkedOther.links[0].option = 1;
  EXPECT_FALSE(linked.SameSolutionInput(linkedOther));
  linkedOther = linked;
  linkedOther.links[0].file = "/P/H.PBM";
  EXPECT_TRUE(linked.SameSolutionInput(linkedOther));
}

TEST(ProblemPropsTest, StoredNamesResolveAgainstTheProblemFolder) {
  ProblemProps props("/work/a/problem.pbm", "problem.pbm");
  props.files[kModelSlot] = "model.mod";
  // Stored names are relative to the folder of the problem file, and parent steps are folded:
  // /work/a plus ../d/data.dht gives /work/d/data.dht.
  props.files[kDataSlot] = "../d/data.dht";
  EXPECT_EQ(props.GetModelPath(), "/work/a/model.mod");
  EXPECT_EQ(props.GetDataPath(), "/work/d/data.dht");
  // An empty slot gives an empty path, not the problem's folder.
  EXPECT_EQ(props.GetLibraryPath(), "");
  // The results file has no slot; its path is the problem's path with the extension .res.
  EXPECT_EQ(props.GetResultsPath(), "/work/a/problem.res");
  EXPECT_TRUE(props.RefersToFile("model.mod", kModelSlot));
  EXPECT_TRUE(props.RefersToFile("/work/a/MODEL.mod", kModelSlot));
  EXPECT_FALSE(props.RefersToFile("model.mod", kDataSlot));
  props.files[kCircuitSlot] = "c.kcr";
  props.kind = KindCode(ProblemKind::Magnetostatics);
  // The name is still stored in the slot, but a kind that cannot use a circuit does not count it
  // as a reference.
  EXPECT_FALSE(props.RefersToFile("c.kcr", kCircuitSlot)) << "kind 1 has no circuit";
  props.kind = KindCode(ProblemKind::TransientMagnetics);
  EXPECT_TRUE(props.RefersToFile("c.kcr", kCircuitSlot));
  EXPECT_TRUE(props.RefersToFile("", -1));
  EXPECT_FALSE(ProblemProps().RefersToFile("", -1));
}

}  // namespace
