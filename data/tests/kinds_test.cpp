/*
 * Pins the lookup functions that turn a problem kind's number into a family, a data kind, a
 * display position or a yes or no answer, and the descriptor that condenses a problem's properties
 * into comparable fields. PropsLike supplies just the members the descriptor's constructor reads,
 * so no real problem is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "data/kinds/kinds.h"

TEST(Kinds, FamiliesDataKindsAndFormats) {
  EXPECT_EQ(QuantityFamilyOfKind(9), 0);
  EXPECT_EQ(QuantityFamilyOfKind(3), 2);
  EXPECT_EQ(QuantityFamilyOfKind(7), 1);
  // Transient kinds share the data kind of their steady counterpart: 3 uses 2 and 7 uses 1, while
  // 8 stands for itself.
  EXPECT_EQ(DataKindOf(3), 2);
  EXPECT_EQ(DataKindOf(7), 1);
  EXPECT_EQ(DataKindOf(8), 8);
  EXPECT_STREQ(DataItemFormatNames[3], DataItemFormatNames[2]);
  EXPECT_STREQ(DataItemFormatNames[7], "Magnetics Data Item");
  EXPECT_STREQ(DataSuffixOf(9), "TV");
}

TEST(Kinds, DisplayOrder) {
  EXPECT_EQ(KindDisplayIndex(9), 1);
  EXPECT_EQ(KindAtDisplayIndex(1), 9);
  EXPECT_EQ(KindDisplayIndex(12), 0);
  // A negative kind gives position 0 instead of reading in front of a table.
  EXPECT_EQ(KindDisplayIndex(-1), 0);
  // The round trip can hold only if no two kinds share a display position.
  for (int k = 0; k < kKindCount; ++k) EXPECT_EQ(KindAtDisplayIndex(KindDisplayIndex(k)), k);
}

TEST(Kinds, Predicates) {
  for (int k = 0; k < kKindCount; ++k) {
    EXPECT_EQ(ProblemKinds::IsTransient(k), k == 3 || k == 7 || k == 9) << k;
    EXPECT_EQ(ProblemKinds::IsHarmonic(k), k == 6 || k == 8) << k;
    EXPECT_EQ(ProblemKinds::IsMagnetic(k), k == 1 || k == 6 || k == 7) << k;
    EXPECT_EQ(ProblemKinds::IsCircuitKind(k), k == 6 || k == 7) << k;
  }
  EXPECT_TRUE(ProblemKinds::IsMagneticAxisymmetric(6, 1));
  EXPECT_FALSE(ProblemKinds::IsMagneticAxisymmetric(6, 0));
}

TEST(ProblemDescriptorTest, DefaultsEqualityAndModelFileKind) {
  ProblemDescriptor a, b(4);
  EXPECT_EQ(a.precision, 1);
  EXPECT_EQ(a.frequency, 50.0f);
  EXPECT_EQ(b.kind, 4);
  ProblemDescriptor c = a;
  // One float step above 50 already makes the descriptors differ, so the frequency is compared
  // without a tolerance.
  c.frequency = std::nextafter(50.0f, 100.0f);
  EXPECT_NE(a, c);
  c = a;
  EXPECT_EQ(a, c);
  for (int cls = 0; cls < 4; ++cls) {
    a.geometryClass = cls;
    // Geometry class 3 changes the file kind from 0 to -2, but leaves kind 3 alone.
    EXPECT_EQ(a.ModelFileKind(0), cls == 3 ? -2 : 0);
    EXPECT_EQ(a.ModelFileKind(3), 3);
    EXPECT_EQ(a.Is3D(), cls >= 2);
  }
}

namespace {

// The fields and queries of a problem's properties that a descriptor is made from.
struct PropsLike {
  std::int32_t kind = KindCode(ProblemKind::TransientMagnetics), geometryClass = 1, precision = 2, flags = 0x0A, lengthUnit = 1;
  float frequency = 60;
  std::vector<int> linkTypes;
  bool circuit = true;
  bool IsTransient() const { return kind == ProblemKind::TransientHeat || kind == ProblemKind::TransientMagnetics || kind == ProblemKind::TransientElectric; }
  bool HasCircuit() const { return circuit; }
  // Searches strictly after start, so -1 begins at the first link and a found index continues the
  // search. With types {2, 2}, looking for 2 from -1 gives 0, from 0 gives 1, and from 1 gives -1.
  int FindLinkOfType(int type, int start) const {
    for (int i = start + 1; i < static_cast<int>(linkTypes.size()); ++i)
      if (linkTypes[i] == type) return i;
    return -1;
  }
};

}  // namespace

TEST(ProblemDescriptorTest, MadeFromProblemProperties) {
  PropsLike props;
  props.linkTypes = {2, 2};
  const ProblemDescriptor d(props);
  EXPECT_EQ(d.kind, 7);
  EXPECT_EQ(d.geometryClass, 1);
  EXPECT_EQ(d.precision, 2);
  EXPECT_EQ(d.flags, 0x0A);
  EXPECT_EQ(d.lengthUnit, 1);
  EXPECT_EQ(d.frequency, 60.0f);
  EXPECT_TRUE(d.transient);
  EXPECT_TRUE(d.hasCircuit);
  EXPECT_TRUE(d.hasLinkType2);  // found at index 0: searched from the start
  EXPECT_FALSE(d.hasLinkType5);
  // Other links of the same types make an equal descriptor.
  PropsLike other = props;
  other.linkTypes = {2};
  // The descriptor keeps whether a link type occurs, not how often or where, so {2, 2} and {2}
  // compare equal.
  EXPECT_EQ(ProblemDescriptor(other), d);
}
