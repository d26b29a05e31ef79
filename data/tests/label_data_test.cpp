/*
 * Checks label records from their stored bytes up to the lists that hold them. Records are written
 * to a memory file and read back whole, cut short or with altered lengths, and a cursor walks the
 * items inside. The list cases cover unique names, renaming and the stamps that decide whether a
 * list counts as modified. The item streams are tested last, since they read and write the
 * payloads the cursor exposes.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <string>

#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"

namespace {

// Writes one record to a memory file and returns the file's bytes, so tests can inspect, cut or
// repeat them.
std::vector<std::uint8_t> Stored(const LabelData& r) {
  kv::base::MemFile f;
  r.Write(f);
  return f.Detach();
}

}  // namespace

TEST(LabelRecord, StoredFormOfEmptyAndFullNames) {
  LabelData r(0, "Coil");
  auto bytes = Stored(r);
  // An empty record is a two-byte size and a 16-byte name. The size counts the name and the items
  // but not itself, hence 16 and not 18.
  ASSERT_EQ(bytes.size(), 18u);
  EXPECT_EQ(bytes[0], 16);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(std::memcmp(&bytes[2], "Coil\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);

  LabelList list(1);
  LabelData& full = list.Add("ABCDEFGHIJKLMNOPQ");  // 17 characters, cut to 16
  EXPECT_STREQ(full.name, "ABCDEFGHIJKLMNOP");
  // The search text is not cut as the stored name was, so the 17-character form finds nothing.
  EXPECT_EQ(list.Find("ABCDEFGHIJKLMNOPQ"), nullptr);
  EXPECT_EQ(list.Find("ABCDEFGHIJKLMNOP"), &full);
  full.AddItem("\x01\x02", 7, 2);
  kv::base::MemFile f;
  full.Write(f);
  f.SeekToBegin();
  LabelList back(1);
  back.ReadLabels(f, 1);
  EXPECT_STREQ(back.Labels()[0].name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(back.Labels()[0].items, full.items);
  // The index is not among the stored bytes; the record gets it from the list that reads it.
  EXPECT_EQ(back.Labels()[0].listIndex, 1u);
}

TEST(LabelRecord, ItemLayoutAndCursorWalk) {
  LabelData r(0, "a");
  const float v = 2.5f;
  r.AddItem(&v, 0x006E, 4);
  r.AddItem("xyz", 0x2001, 3);
  // Each item is a two-byte length, a two-byte tag and its payload: 4 + 4 = 8 bytes, then 4 + 3 =
  // 7. The length counts the tag and the payload, so it is 6 for the first item.
  ASSERT_EQ(r.items.size(), 8u + 7u);
  EXPECT_EQ(r.items[0], 6);  // length n + 2
  EXPECT_EQ(r.items[2], 0x6E);
  LabelItemCursor c(r);
  ASSERT_TRUE(c.HasItem());
  EXPECT_EQ(c.Code(), 110);
  EXPECT_EQ(c.PayloadSize(), 4u);
  c.Next();
  ASSERT_TRUE(c.HasItem());
  EXPECT_EQ(c.Tag(), 0x2001);
  EXPECT_EQ(c.PayloadSize(), 3u);
  EXPECT_EQ(c.Advance(), nullptr);
  EXPECT_FALSE(LabelItemCursor().HasItem());
}

TEST(LabelRecord, MalformedItemsAreClampedOrEndTheWalk) {
  // Last item claims 100 payload bytes but only 4 remain: visited, payload clamped.
  LabelData r(0, "bad");
  // The first item has length 4: tag 1 and two bytes. The second states 102, meaning a tag and 100
  // bytes, but the data ends after 1, 2, 3, 4.
  r.items = {4, 0, 1, 0, 0xAA, 0xBB, 102, 0, 2, 0, 1, 2, 3, 4};
  LabelItemCursor c(r);
  ASSERT_TRUE(c.HasItem());
  c.Next();
  ASSERT_TRUE(c.HasItem());
  EXPECT_EQ(c.Code(), 2);
  EXPECT_EQ(c.PayloadSize(), 4u);
  ItemDataStreamIn in(c);
  float f = 0;
  in.ReadFloat(f);
  EXPECT_TRUE(in.Good());
  std::uint16_t more = 0x5555;
  in.ReadShort(more);
  EXPECT_TRUE(in.Failed());
  // A read with nothing left marks the stream failed and leaves the variable untouched.
  EXPECT_EQ(more, 0x5555);
  c.Next();
  EXPECT_FALSE(c.HasItem());

  // Negative or too small lengths, and a header cut short, end the walk at once.
  for (auto items : std::vector<std::vector<std::uint8_t>>{
           {0xFF, 0xFF, 1, 0}, {1, 0, 1, 0}, {6, 0, 1}, {0x00, 0x80, 1, 0, 9}}) {
    // The lengths are -1, 1, 6 with only three header bytes present, and -32768. A walk that
    // accepted them could step backwards, stand still or read past the end.
    r.items = items;
    EXPECT_FALSE(LabelItemCursor(r).HasItem());
    EXPECT_FALSE(r.HasNonlinearItem(0));
  }
}

TEST(LabelRecord, TooLargeRecordsAreRefused) {
  LabelData r(0, "big");
  std::vector<std::uint8_t> payload(kMaxPayloadBytes + 1);
  EXPECT_THROW(r.AddItem(payload.data(), ItemCode::kMaterialPolar, payload.size()), std::length_error);
  payload.resize(30000);
  r.AddItem(payload.data(), ItemCode::kMaterialPolar, payload.size());
  r.AddItem(payload.data(), ItemCode::kMaterialPolar, payload.size());
  // Two items of 30004 bytes with their headers make 60008; a third of 6004 would bring 66012,
  // more than a two-byte size can hold. The refused item must not be left partly appended.
  EXPECT_THROW(r.AddItem(payload.data(), ItemCode::kMaterialPolar, 6000), std::length_error);
  EXPECT_LE(r.items.size(), kMaxItemBytes);
}

TEST(LabelRecord, NonlinearItemsByKind) {
  LabelData r(0, "m");
  for (int code : {ItemCode::kSecondMaterial, ItemCode::kSecondMaterialAlt, ItemCode::kTemperature})
    r.AddItem(nullptr, static_cast<std::uint16_t>(ItemTag::kCurve | ItemTag::kTable | code), 0);
  // All three codes carry the curve and table bits, yet none counts as nonlinear for the magnetic
  // kinds 1 and 7.
  EXPECT_FALSE(r.HasNonlinearItem(1));
  EXPECT_FALSE(r.HasNonlinearItem(7));
  EXPECT_TRUE(r.HasNonlinearItem(3));
  EXPECT_TRUE(r.HasNonlinearItem(5));  // only 70 is exempt for DC conduction
  r.ClearItems();
  // 0x8046 is the high bit plus 0x46, which is 70. The items are cleared first because the other
  // codes do count for kind 5.
  r.AddItem(nullptr, 0x8046, 0);  // 70
  EXPECT_FALSE(r.HasNonlinearItem(5));
}

TEST(LabelRecord, ACutListNamesTheRecordAndItsOffset) {
  LabelData r(0, "x");
  r.AddItem("abcd", 3, 4);
  auto bytes = Stored(r);
  kv::base::MemFile f;
  f.Write(bytes.data(), bytes.size());
  // The second record lacks its last byte. The first takes 18 + 8 = 26 bytes, so the message must
  // name byte 26, where the cut record starts.
  f.Write(bytes.data(), bytes.size() - 1);
  f.SeekToBegin();
  LabelList list(0);
  try {
    list.ReadLabels(f, 2);
    ADD_FAILURE() << "a cut second record read";
  } catch (const kv::base::FileException& e) {
    EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
    EXPECT_EQ(e.detail, "In label record 1 of list 0 (byte " + std::to_string(bytes.size()) + ").");
  }
}

TEST(LabelRecord, ReadingCutShortRaisesEndOfFile) {
  LabelData r(0, "x");
  r.AddItem("abcd", 3, 4);
  auto bytes = Stored(r);
  // The cuts fall inside the size, inside the name and just before the last item byte.
  for (std::size_t cut : {std::size_t(1), std::size_t(10), bytes.size() - 1}) {
    kv::base::MemFile f;
    f.Write(bytes.data(), cut);
    f.SeekToBegin();
    LabelList list(0);
    try {
      list.ReadOne(f);
      ADD_FAILURE() << "no exception at " << cut;
    } catch (const kv::base::FileException& e) {
      EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
    }
    // A record that could not be read in full must not stay in the list.
    EXPECT_EQ(list.Count(), 0u);
  }
  // A record size below 16 gives a record without items.
  kv::base::MemFile f;
  // The size says 3, yet all 16 name bytes are present and read; subtracting the name from such a
  // size would give a negative item length.
  const std::uint8_t small[18] = {3, 0, 'q'};
  f.Write(small, sizeof small);
  f.SeekToBegin();
  LabelList list(0);
  EXPECT_TRUE(list.ReadOne(f).items.empty());
}

TEST(LabelRecord, AnItemLengthBelowItsTagIsRefusedAsTheFileIsRead) {
  // A first item "abcd", then an item whose stated length is given; after it a third item that
  // a length below 2 would leave unreachable.
  struct Case {
    std::int16_t length;
    bool refused;
  };
  for (const Case& k : {Case{0, true}, Case{1, true}, Case{-1, true}, Case{2, false}}) {
    LabelData r(0, "x");
    r.AddItem("abcd", 3, 4);
    r.AddItem(nullptr, ItemCode::kEdgeTie, 0);
    r.AddItem("efgh", ItemCode::kEnteredBHCurve, 4);
    // The first item occupies bytes 0 to 7, so byte 8 is where the second item's length starts.
    // Its proper value is 2, a tag without payload, which is the one case that is accepted.
    std::memcpy(&r.items[8], &k.length, 2);
    auto bytes = Stored(r);
    kv::base::MemFile f;
    f.Write(bytes.data(), bytes.size());
    f.Write(bytes.data(), bytes.size());
    f.SeekToBegin();
    LabelList list(0);
    if (!k.refused) {
      list.ReadLabels(f, 2);
      ASSERT_EQ(list.Count(), 2u);
      int items = 0;
      for (LabelItemCursor c(list.Labels().front()); c.HasItem(); c.Next()) ++items;
      EXPECT_EQ(items, 3);
      continue;
    }
    try {
      list.ReadLabels(f, 2);
      ADD_FAILURE() << "an item of length " << k.length << " was read";
    } catch (const kv::base::ArchiveException& e) {
      // The cause is a bad index and not the end of the file, since enough bytes follow; reading
      // stops at the first record.
      EXPECT_EQ(e.cause, kv::base::ArchiveException::badIndex) << k.length;
      EXPECT_EQ(e.detail, "In label record 0 of list 0 (byte 0).") << k.length;
    }
  }
}

TEST(LabelList, UniqueNamesAndCopySuffix) {
  struct Case { const char* in; const char* out; };
  // The suffix is removed only after a space and with a name in front of it, so "Base(3)" and
  // "(3)" stay whole.
  for (Case c : {Case{"Base (3)", "Base"}, Case{"Base(3)", "Base(3)"}, Case{"(3)", "(3)"},
                 Case{"Base ()", "Base"}, Case{"Base", "Base"}})
    EXPECT_EQ(StripCopySuffix(c.in), c.out) << c.in;

  LabelList list(0);
  list.Add("Coil");
  list.Add("Coil (2)");
  LabelData& pasted = list.Add("Coil (2)");
  list.MakeUniqueName(pasted);
  // The stem is "Coil" and 2 is taken, so the number becomes 3, not "Coil (2) (2)".
  EXPECT_STREQ(pasted.name, "Coil (3)");
  LabelData& again = list.Add("Coil");
  list.MakeUniqueName(again);
  EXPECT_STREQ(again.name, "Coil (4)");

  list.Add("ABCDEFGHIJKLMNOP");
  LabelData& longName = list.Add("ABCDEFGHIJKLMNOP");
  list.MakeUniqueName(longName);
  // The stem is shortened to make room: 12 characters plus the four of " (2)" fill the 16 allowed.
  EXPECT_STREQ(longName.name, "ABCDEFGHIJKL (2)");
  LabelData& free = list.Add("Other");
  // The record is already in the list, and its own name must not count as a clash with itself.
  list.MakeUniqueName(free);
  EXPECT_STREQ(free.name, "Other");
}

TEST(LabelList, RenameToTakenNameShowsMessageAndThrows) {
  LabelList list(0);
  list.Add("A");
  list.Add("B");
  // The scripted answer stands in for the user, so the message can be checked without a dialog.
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
  EXPECT_THROW(list.Rename("A", "B"), LabelNameTaken);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_NE(prompts.Asked()[0].text.find("B"), std::string::npos);
  EXPECT_NE(list.Find("A"), nullptr);
  list.Rename("A", "C");
  EXPECT_EQ(list.Find("A"), nullptr);
  EXPECT_NE(list.Find("C"), nullptr);
}

TEST(LabelList, StampsAndNames) {
  LabelList list(0);
  list.SetSavedStamp(-1);
  list.Touch(false);
  EXPECT_FALSE(list.IsModified());
  list.Touch(true);  // the same second as the save is still a change
  EXPECT_TRUE(list.IsModified());
  list.SetSavedStamp(list.ChangeStamp());
  EXPECT_FALSE(list.IsModified());
  list.SetSavedStamp(5);
  EXPECT_TRUE(list.IsModified());
  // A file's stamp at the top of the range: an edit still counts as a change.
  for (const std::int32_t top : {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() - 1}) {
    // Above the maximum there is no larger 32-bit stamp, so an edit cannot be shown by simply
    // counting up from the saved one.
    list.SetSavedStamp(top);
    list.Touch(false);
    EXPECT_FALSE(list.IsModified()) << top;
    list.Touch(true);
    EXPECT_TRUE(list.IsModified()) << top;
  }

  LabelList other(1);
  list.Add("Shared");
  other.Add("Shared");
  other.Add("Own");
  std::vector<std::array<char, 17>> names;
  list.CollectNames(names);
  other.CollectNames(names);
  // A name found in both lists is collected once, which leaves "Shared" and "Own".
  ASSERT_EQ(names.size(), 2u);
  EXPECT_STREQ(names[1].data(), "Own");
}

TEST(ItemStreams, ShortFloatStringAndShortPayloads) {
  ItemDataStreamOut out;
  out.WriteShort(-2).WriteFloat(1.5f);
  ItemDataStreamIn in(out.Bytes().data(), 6);
  std::int16_t s = 0;
  float f = 0;
  in.ReadShort(s).ReadFloat(f);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(f, 1.5f);

  // Four bytes hold the short and only half of the float. The half that exists is copied, the
  // upper two bytes keep their 0x77 filling, and the stream is marked failed.
  ItemDataStreamIn shortIn(out.Bytes().data(), 4);
  float g;
  std::memset(&g, 0x77, 4);
  shortIn.ReadShort(s).ReadFloat(g);
  std::uint8_t gb[4];
  std::memcpy(gb, &g, 4);
  EXPECT_EQ(gb[2], 0x77);
  EXPECT_EQ(gb[3], 0x77);
  EXPECT_EQ(gb[0], out.Bytes()[2]);
  EXPECT_TRUE(shortIn.Failed());

  std::string text = "old";
  ItemDataStreamIn noZero("abc", 3);
  noZero.ReadString(text);
  // Without a terminating zero the string takes the rest of the payload.
  EXPECT_EQ(text, "abc");
  ItemDataStreamIn leadingZero("\0xy", 3);
  leadingZero.ReadString(text);
  EXPECT_EQ(text, "");
  // An empty string still consumes its terminator, so the next read starts behind it.
  EXPECT_EQ(leadingZero.Position(), 1u);

  ItemDataStreamOut t;
  t.WriteString("300+t,K").WriteShort(7);
  ItemDataStreamIn back(t.Bytes().data(), t.Bytes().size());
  std::int16_t after = 0;
  back.ReadString(text).ReadShort(after);
  EXPECT_EQ(text, "300+t,K");
  EXPECT_EQ(after, 7);
}

TEST(ItemStreams, CurvesAreBoundedByThePayload) {
  ItemDataStreamOut out;
  out.WriteShort(0);
  for (int i = 0; i < 4; ++i) out.WriteFloat(3.4028235e38f);
  CurveTable table(3);
  ItemDataStreamIn(out.Bytes().data(), out.Bytes().size()).ReadCurve(table);
  // The table starts with three segments; a stored count of 0 must clear them.
  EXPECT_TRUE(table.empty());

  ItemDataStreamOut lying;
  // The count claims 60000 segments, but after the four leading floats there is data for one
  // segment of five floats. Reading keeps that one, whose fifth float is 4, and reports failure.
  lying.WriteShort(60000);
  for (int i = 0; i < 4; ++i) lying.WriteFloat(0);
  for (int i = 0; i < 5; ++i) lying.WriteFloat(float(i));  // one segment only
  ItemDataStreamIn in(lying.Bytes().data(), lying.Bytes().size());
  in.ReadCurve(table);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].c3, 4.0f);
  EXPECT_TRUE(in.Failed());
}
