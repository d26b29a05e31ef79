#include <gtest/gtest.h>

#include <cmath>

#include "data/kinds/kinds.h"

TEST(Kinds, FamiliesDataKindsAndFormats) {
  EXPECT_EQ(QuantityFamilyOfKind(9), 0);
  EXPECT_EQ(QuantityFamilyOfKind(3), 2);
  EXPECT_EQ(QuantityFamilyOfKind(7), 1);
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
  EXPECT_EQ(KindDisplayIndex(-1), 0);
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
  c.frequency = std::nextafter(50.0f, 100.0f);
  EXPECT_NE(a, c);
  c = a;
  EXPECT_EQ(a, c);
  for (int cls = 0; cls < 4; ++cls) {
    a.geometryClass = cls;
    EXPECT_EQ(a.ModelFileKind(0), cls == 3 ? -2 : 0);
    EXPECT_EQ(a.ModelFileKind(3), 3);
    EXPECT_EQ(a.Is3D(), cls >= 2);
  }
}
