/*
 * Checks how BString converts between UTF-8, UTF-16 and raw bytes, and how it treats null,
 * embedded NULs and malformed text. The tests build strings through the From functions and read
 * them back through the accessors. They share no state and can run in any order.
 */
#include "platform/com/values/bstring.h"

#include <gtest/gtest.h>

namespace kv::com {
namespace {

TEST(BString, NullIsDistinctFromEmptyButReadsAsEmpty) {
  const BString null;
  const BString empty = BString::FromUtf8("");
  // IsNull tells the two apart; length, text and equality treat null as empty.
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(null.Length(), 0u);
  EXPECT_EQ(null.ToUtf8(), "");
  EXPECT_EQ(null, empty);
  EXPECT_TRUE(BString::FromZeroTerminated(nullptr).IsNull());
}

TEST(BString, ByteLengthKeepsOddByteAndEmbeddedNuls) {
  // Seven bytes make 7 / 2 = 3 whole UTF-16 units. The odd 0x7F stays out of View but is kept in
  // ByteLength and Bytes.
  const unsigned char bytes[] = {'A', 0, 0, 0, 'B', 0, 0x7F};
  const BString s = BString::FromBytes(bytes, sizeof bytes);
  EXPECT_EQ(s.ByteLength(), 7u);
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_EQ(s.View(), std::u16string_view(u"A\0B", 3));
  EXPECT_EQ(s.Bytes(), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));

  // A null source with a length gives that many zero bytes, so 4 bytes read as two NUL units.
  const BString zeroed = BString::FromBytes(nullptr, 4);
  EXPECT_EQ(zeroed.View(), std::u16string_view(u"\0\0", 2));

  const BString withNul = BString::FromUtf16(std::u16string_view(u"x\0y", 3));
  EXPECT_EQ(withNul.Length(), 3u);
  EXPECT_EQ(withNul.ToUtf8(), std::string("x\0y", 3));
}

TEST(BString, ZeroTerminatedTextEndsAtFirstNul) {
  const char16_t text[] = u"ab\0cd";
  const BString s = BString::FromZeroTerminated(text);
  EXPECT_EQ(s.Length(), 2u);
  EXPECT_EQ(s.ToUtf8(), "ab");
}

TEST(BString, Utf8RoundTrip) {
  // The literal is split before the e because a hex escape takes in every hex digit that follows
  // it.
  for (const char* text : {"plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80 smile",
                           "\xE4\xB8\xAD\xE6\x96\x87"}) {
    const BString s = BString::FromUtf8(text);
    EXPECT_EQ(s.ToUtf8(), text);
  }
  EXPECT_EQ(BString::FromUtf8("\xF0\x9F\x98\x80").Length(), 2u);  // one surrogate pair
  EXPECT_EQ(BString::FromUtf8("\xC3\xA9").View(), u"\u00E9");
}

TEST(BString, InvalidUtf8IsReadAsWindows1252) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  };
  // Bytes from 0x80 to 0x9F separate Windows-1252 from Latin-1: 0x80 becomes U+20AC and 0x82
  // becomes U+201A.
  const Case cases[] = {
      {"caf\xE9", u"caf\u00E9"},                   // Latin-1 byte
      {"\x80 10", u"\u20AC 10"},                   // euro sign
      {"\x93quoted\x94", u"\u201Cquoted\u201D"},   // curly quotes
      {"\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9"},     // mixed: the whole text is 1252
      {"\xC0\x80", u"\u00C0\u20AC"},               // overlong NUL is not UTF-8
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},     // encoded surrogate is not UTF-8
      {"\xE2\x82", u"\u00E2\u201A"},               // truncated sequence
  };
  for (const Case& c : cases) EXPECT_EQ(BString::FromUtf8(c.bytes).View(), c.expected) << c.bytes;
}

TEST(BString, LoneSurrogatesBecomeReplacementCharacter) {
  const char16_t high[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(BString::FromZeroTerminated(high).ToUtf8(), "a\xEF\xBF\xBD" "b");
  const char16_t low[] = {0xDC00, 0};
  EXPECT_EQ(BString::FromZeroTerminated(low).ToUtf8(), "\xEF\xBF\xBD");
  // Halves in the wrong order are not joined; each becomes its own U+FFFD, EF BF BD in UTF-8.
  const char16_t reversed[] = {0xDC00, 0xD800, 0};
  EXPECT_EQ(BString::FromZeroTerminated(reversed).ToUtf8(), "\xEF\xBF\xBD\xEF\xBF\xBD");
  const char16_t trailingHigh[] = {u'x', 0xDBFF, 0};
  EXPECT_EQ(BString::FromZeroTerminated(trailingHigh).ToUtf8(), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kv::com
