/*
 * Pins texts and tables that are used literally: the document extensions, the degree sign, the
 * format strings, the data file kinds and the image registry keyed by kind and path. Format
 * strings are checked by formatting sample values with them. The registry test is one running
 * sequence, so its later lookups depend on the earlier additions and removals.
 */
#include <gtest/gtest.h>

#include "common/global_names.h"
#include "platform/base/res/format.h"

using namespace kv::common;

namespace {

TEST(GlobalNames, DocumentExtensionsInOrderAndCaseSensitive) {
  EXPECT_EQ(kDocumentExtensions.front(), ".pbm");
  EXPECT_EQ(kDocumentExtensions.back(), ".dhe");
  for (std::string_view extension : kDocumentExtensions) EXPECT_TRUE(IsDocumentExtension(extension));
  // The comparison is exact, with no case folding or trimming, so a caller has to pass the
  // extension in lower case, with its dot and without blanks.
  EXPECT_FALSE(IsDocumentExtension(".MOD"));
  EXPECT_FALSE(IsDocumentExtension(".mo"));
  EXPECT_FALSE(IsDocumentExtension(".mod "));
  EXPECT_FALSE(IsDocumentExtension(""));
  EXPECT_FALSE(IsDocumentExtension(".res"));
}

TEST(GlobalNames, DegreeSignIsOneCharacter) {
  // One character, U+00B0; its Windows-1252 form is the single byte 0xB0.
  const std::string degree = kDegreeSign;
  // In UTF-8 the character takes two bytes, so size() is not a count of columns.
  ASSERT_EQ(degree.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(degree[0]), 0xC2);
  EXPECT_EQ(static_cast<unsigned char>(degree[1]), 0xB0);
}

TEST(GlobalNames, FormatTextsServeAsProgramLiterals) {
  EXPECT_EQ(kv::base::FormatLiteralText(kDecimalsFormat, 2, 3.14159), "3.14");
  EXPECT_EQ(kv::base::FormatLiteralText(kPointFormat3, "1", "m", "2", "m", "3", "m"), "1 m, 2 m, 3 m");
  EXPECT_EQ(kv::base::FormatLiteralText(kPairFormat, "1", "m", "2", "m"), "1 m : 2 m");
  EXPECT_EQ(kv::base::FormatLiteralText(kBoxFormat3, "0", "m", "0", "m", "0", "m", "1", "m", "1", "m", "1", "m"),
            "0 m, 0 m, 0 m <--> 1 m, 1 m, 1 m");
  EXPECT_EQ(std::string(kCrLf), "\r\n");
  EXPECT_EQ(std::string(kMarkupCodes), "+-g");
}

TEST(GlobalNames, DataFileKindsAndRegistryOrder) {
  // Kinds 3 and 7 fold onto 2 and 1, while 0 and 6 map to themselves.
  EXPECT_EQ(DataKindOf(3), 2);
  EXPECT_EQ(DataKindOf(7), 1);
  EXPECT_EQ(DataKindOf(0), 0);
  EXPECT_EQ(DataKindOf(6), 6);

  struct Image {};
  // The type is empty, so the images differ by address alone, and that address is what the
  // registry stores and compares.
  Image heat, magnetic, other;
  DataFileImageRegistry<Image> registry;
  EXPECT_TRUE(registry.Empty());
  EXPECT_TRUE(registry.Add(2, "/p/a.dht", &heat));
  // Kind 3 folds to 2, so this key is taken. Add returns false and the first image stays
  // registered.
  EXPECT_FALSE(registry.Add(3, "/p/a.dht", &other));  // transient heat shares the steady image
  EXPECT_EQ(registry.Find(3, "/p/a.dht"), &heat);
  // Paths are matched with their case.
  EXPECT_EQ(registry.Find(2, "/p/A.dht"), nullptr);
  EXPECT_TRUE(registry.Add(1, "/a.dms", &magnetic));
  // Kind first, then path: kind 1 sorts before kind 2 whatever the paths.
  EXPECT_EQ(registry.Entries().begin()->second, &magnetic);
  registry.Remove(7, "/a.dms", &other);  // not the registered image: stays
  EXPECT_EQ(registry.Find(1, "/a.dms"), &magnetic);
  // Removal needs both the folded key (7 becomes 1) and the image that is registered under it.
  registry.Remove(7, "/a.dms", &magnetic);
  EXPECT_EQ(registry.Find(1, "/a.dms"), nullptr);
}

}  // namespace
