// The "KVREG 1" text: exact output, escapes, every type, enumeration order after parsing.

#include <gtest/gtest.h>

#include "platform/base/settings/hive.h"
#include "platform/base/settings/settings_store.h"
#include "platform/base/tests/settings_test_support.h"

namespace {

using kv::base::Access;
using kv::base::SettingsKey;
using kv::base::SettingsScope;
using kv::base::testing::ReadWholeFile;
using kv::base::testing::TemporarySettingsFolder;
using kv::base::testing::WriteWholeFile;

// Compares the whole file byte for byte, so a change in layout, escaping or order fails here.
// Values follow the order of writing, numbers are fixed-width lower-case hex (100 is 00000064),
// and keys that hold nothing but subkeys, such as [Software], get no line of their own.
TEST(SettingsFormat, WritesTheDocumentedText) {
  TemporarySettingsFolder folder;
  auto settings = SettingsKey::Create(SettingsScope::User, "Software\\Kelvane\\Kelvane\\Settings");
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->WriteDword("undoDepth", 100));
  EXPECT_TRUE(settings->WriteString("DXF Import Tolerance", "0.0001"));
  EXPECT_TRUE(settings->WriteString("AppPosition", "(10,20,800,600)"));
  // Only backslashes separate keys, so the command line with its slashes and space is a single key
  // name. The path starts with a small "software", yet the file shows "Software", the spelling of
  // the first call.
  auto addIn = SettingsKey::Create(SettingsScope::User,
                                   "software\\Kelvane\\Kelvane 6.6 Fennic\\AddIns\\/opt/tools/report.sh --brief");
  ASSERT_TRUE(addIn);
  EXPECT_TRUE(addIn->WriteDword("Type", 1));
  EXPECT_TRUE(addIn->WriteString("Server", "/opt/tools/report.sh --brief"));
  EXPECT_TRUE(addIn->WriteDword("LoadBehavior", 1));
  auto command = addIn->CreateSubKey("Command0");
  ASSERT_TRUE(command);
  // The C++ literal holds a backslash and the letter t, not a tab. The file doubles the backslash,
  // which is why the expected text has two before the t.
  EXPECT_TRUE(command->WriteString("MenuText", "&Report\\tCtrl+R"));
  // Created after the add-in but written before it: the file goes through the tree key by key, and
  // Workspace belongs under Kelvane, which was created before "Kelvane 6.6 Fennic".
  auto workspace = SettingsKey::Create(SettingsScope::User, "Software\\Kelvane\\Kelvane\\Workspace");
  ASSERT_TRUE(workspace);
  const std::uint8_t bytes[] = {1, 0, 0, 0, 0x10};
  EXPECT_TRUE(workspace->WriteBinary("ToolBar128", bytes));

  EXPECT_EQ(ReadWholeFile(folder.UserFile()),
            "KVREG 1\n"
            "; written by Kelvane; edit with care\n"
            "[Software\\Kelvane\\Kelvane\\Settings]\n"
            "\"undoDepth\"=dword:00000064\n"
            "\"DXF Import Tolerance\"=\"0.0001\"\n"
            "\"AppPosition\"=\"(10,20,800,600)\"\n"
            "[Software\\Kelvane\\Kelvane\\Workspace]\n"
            "\"ToolBar128\"=hex:01,00,00,00,10\n"
            "[Software\\Kelvane\\Kelvane 6.6 Fennic\\AddIns\\/opt/tools/report.sh --brief]\n"
            "\"Type\"=dword:00000001\n"
            "\"Server\"=\"/opt/tools/report.sh --brief\"\n"
            "\"LoadBehavior\"=dword:00000001\n"
            "[Software\\Kelvane\\Kelvane 6.6 Fennic\\AddIns\\/opt/tools/report.sh --brief\\Command0]\n"
            "\"MenuText\"=\"&Report\\\\tCtrl+R\"\n");
}

// Covers the four value types together with the awkward edges: empty text, binary without bytes, a
// value with an empty name, and names that need escapes themselves.
TEST(SettingsFormat, EveryTypeSurvivesARereadOfTheFile) {
  TemporarySettingsFolder folder;
  // The zero byte is appended as a character because a string built from a literal would end at
  // it. The text also holds a line break, control bytes and a two-byte UTF-8 character, which must
  // all fit on one line of the file.
  const std::string awkward = std::string("quote \" back \\ line\nend\ttab \x01 \x7f \xC2\xB5 nul ") + '\0' + "!";
  const std::vector<std::uint8_t> bytes = {0x00, 0xff, 0x7f, 0x80};
  {
    auto key = SettingsKey::Create(SettingsScope::User, "Software\\Types");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->WriteDword("dword", 0xfedcba98u));
    EXPECT_TRUE(key->WriteQword("qword", 0x0123456789abcdefULL));
    EXPECT_TRUE(key->WriteString("text", awkward));
    EXPECT_TRUE(key->WriteString("empty", ""));
    EXPECT_TRUE(key->WriteBinary("binary", bytes));
    EXPECT_TRUE(key->WriteBinary("no bytes", {}));
    // The empty name is the key's default value and is written with @ in place of a quoted name.
    EXPECT_TRUE(key->WriteString("", "default value"));
    EXPECT_TRUE(key->WriteString("name \"with\" \\ odd\tbytes", "x"));
  }
  // Another program saves the same text again: the store parses it afresh.
  const std::string text = ReadWholeFile(folder.UserFile());
  // The added comment changes the file without changing its values, so what is read below has gone
  // through the parser and does not just come back from memory.
  WriteWholeFile(folder.UserFile(), text + "; touched\n");

  auto key = SettingsKey::Open(SettingsScope::User, "Software\\Types", Access::ReadOnly);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadDword("dword"), 0xfedcba98u);
  EXPECT_EQ(key->ReadQword("qword"), 0x0123456789abcdefULL);
  EXPECT_EQ(key->ReadString("text"), awkward);
  EXPECT_EQ(key->ReadString("empty"), "");
  EXPECT_EQ(key->ReadBinary("binary"), bytes);
  // An empty value is present and empty, which is different from the missing result a wrong name
  // or type gives.
  EXPECT_EQ(key->ReadBinary("no bytes"), std::vector<std::uint8_t>{});
  EXPECT_EQ(key->ReadString(""), "default value");
  EXPECT_EQ(key->ReadString("name \"with\" \\ odd\tbytes"), "x");
  EXPECT_NE(text.find("@=\"default value\"\n"), std::string::npos);

  // Types are kept exactly: a reader asking for another type gets nothing.
  EXPECT_FALSE(key->ReadString("dword"));
  // Numbers are not converted either: a qword is not cut down to a dword, and below, a dword is
  // not widened to a qword.
  EXPECT_FALSE(key->ReadDword("qword"));
  EXPECT_FALSE(key->ReadDword("text"));
  EXPECT_FALSE(key->ReadBinary("text"));
  EXPECT_FALSE(key->ReadQword("dword"));
}

// Lookup ignores case, while the file and the enumeration keep the spelling under which a key or
// value was first created.
TEST(SettingsFormat, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  TemporarySettingsFolder folder;
  auto first = SettingsKey::Create(SettingsScope::User, "Software\\Kelvane\\Kelvane\\Settings");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->WriteDword("undoDepth", 10));
  // Reaches the same key as first through another spelling, so the write below replaces the 10 and
  // adds no second value.
  auto second = SettingsKey::Create(SettingsScope::User, "SOFTWARE\\kelvane\\KELVANE\\settings");
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->WriteDword("UNDODEPTH", 20));

  // Read through the first handle: both handles see the same stored data, including what the other
  // one wrote.
  EXPECT_EQ(first->ReadDword("UndoDepth"), 20u);
  auto software = SettingsKey::Open(SettingsScope::User, "software", Access::ReadOnly);
  ASSERT_TRUE(software);
  EXPECT_EQ(software->SubKeyCount(), 1u);
  EXPECT_EQ(software->SubKeyName(0), "Kelvane");
  const std::string text = ReadWholeFile(folder.UserFile());
  // 20 is hex 14, stored under the first spelling of the name.
  EXPECT_NE(text.find("[Software\\Kelvane\\Kelvane\\Settings]\n\"undoDepth\"=dword:00000014\n"), std::string::npos);
  // The search is case-sensitive, so it proves that the later spelling left no trace in the file.
  EXPECT_EQ(text.find("SOFTWARE"), std::string::npos);
  EXPECT_EQ(text.find("UNDODEPTH"), std::string::npos);

  // A hand-edited file with the same key twice in other spellings reads as one key.
  WriteWholeFile(folder.UserFile(), "KVREG 1\n[A\\b]\n\"v\"=dword:00000001\n[a\\B]\n\"V\"=dword:00000002\n\"w\"=\"x\"\n");
  auto merged = SettingsKey::Open(SettingsScope::User, "a\\b", Access::ReadOnly);
  ASSERT_TRUE(merged);
  // The later line wins the value, 2 over 1, while the name stays "v" as first spelled. With "w"
  // from the second block that makes two values.
  EXPECT_EQ(merged->ReadDword("v"), 2u);
  EXPECT_EQ(merged->ValueCount(), 2u);
  EXPECT_EQ(merged->ValueName(0), "v");
}

// Order is that of first creation, not of the alphabet, and it has to survive a round trip through
// the file.
TEST(SettingsFormat, EnumerationFollowsFirstWrittenOrder) {
  TemporarySettingsFolder folder;
  auto addIns = SettingsKey::Create(SettingsScope::User, "software\\Kelvane\\AddIns\\tool");
  ASSERT_TRUE(addIns);
  // Counting up to 10 matters: sorted as text, Command10 would come right after Command1.
  for (int i = 0; i <= 10; ++i) {
    ASSERT_TRUE(addIns->CreateSubKey("Command" + std::to_string(i)));
    ASSERT_TRUE(addIns->WriteDword("Value" + std::to_string(i), static_cast<std::uint32_t>(i)));
  }
  // "b" goes in before "A", the reverse of any alphabetical order.
  ASSERT_TRUE(addIns->CreateSubKey("b"));
  ASSERT_TRUE(addIns->CreateSubKey("A"));
  // Rewriting an early value keeps its place.
  ASSERT_TRUE(addIns->WriteString("Value0", "now text"));

  // Used before and after the reread. An ASSERT inside the lambda leaves the lambda and not the
  // test.
  auto check = [&] {
    // Eleven Command keys, 0 to 10, plus "b" and "A".
    ASSERT_EQ(addIns->SubKeyCount(), 13u);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(addIns->SubKeyName(static_cast<std::size_t>(i)), "Command" + std::to_string(i));
    EXPECT_EQ(addIns->SubKeyName(11), "b");
    EXPECT_EQ(addIns->SubKeyName(12), "A");
    // The first index past the end gives no name, so a caller can also count up until nothing
    // comes back.
    EXPECT_FALSE(addIns->SubKeyName(13));
    ASSERT_EQ(addIns->ValueCount(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(addIns->ValueName(static_cast<std::size_t>(i)), "Value" + std::to_string(i));
    EXPECT_FALSE(addIns->ValueName(11));
  };
  check();
  // The same order comes back from the file text (empty keys included).
  WriteWholeFile(folder.UserFile(), ReadWholeFile(folder.UserFile()) + "\n");
  // The handle was opened before the file changed and must follow the new content without being
  // opened again.
  check();
}

TEST(SettingsFormat, ParsesHandWrittenLines) {
  // Leniency towards people who edit by hand: a byte order mark, CRLF mixed with LF, blank lines,
  // spaces around a key line and upper-case hex are accepted without counting as damage.
  const std::string text =
      "\xEF\xBB\xBFKVREG 1\r\n"
      "; comment\r\n"
      "\r\n"
      "  [Key\\Sub]  \r\n"
      "\"a\"=dword:0000ABCD\r\n"
      "\"b\"=hex:1,A,ff\n"
      "@=\"\\x41\\x62\"\n";
  // Parses text straight from memory, with no store or file. The second argument is the name that
  // warnings show in front of the line number.
  kv::base::hive::ParseResult result = kv::base::hive::Parse(text, "f");
  EXPECT_TRUE(result.hasHeader);
  EXPECT_EQ(result.damagedLines, 0u);
  // The path is given in lower case and still finds [Key\Sub].
  const kv::base::hive::Key* key = kv::base::hive::FindPath(result.root, {"key", "sub"});
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->values.size(), 3u);
  EXPECT_EQ(key->values[0].number, 0xabcdu);
  // Bytes of a hex value may have one digit, so 1,A,ff reads as 1, 10, 255. A dword is stricter
  // and needs its eight digits.
  EXPECT_EQ(key->values[1].bytes, (std::vector<std::uint8_t>{1, 10, 255}));
  EXPECT_EQ(key->values[2].name, "");
  // \x41 and \x62 are A and b.
  EXPECT_EQ(key->values[2].text, "Ab");
}

// One bad line must cost no more than itself: it is counted, named in a warning and left out, and
// parsing goes on with the next line.
TEST(SettingsFormat, RejectsMalformedLinesOneByOne) {
  const char* bad[] = {
      "\"v\"=dword:1",                   // too few digits
      "\"v\"=dword:0000000g",            // not hex
      "\"v\"=qword:00000001",            // too few digits
      "\"v\"=hex:01,,02",                // empty byte
      "\"v\"=hex:100",                   // byte too wide
      "\"v\"=\"abc",                     // unterminated
      "\"v\"=\"a\\qb\"",                 // unknown escape
      "\"v\"=\"a\\x4\"",                 // short \x
      "\"v\"=\"abc\" trailing",          // text after the quote
      "\"v\"=sz:abc",                    // unknown type
      "\"v\"dword:00000001",             // no '='
      "v=dword:00000001",                // unquoted name
      "[Unclosed",                       // key without ']'
      "[A\\\\B]",                        // empty key name
      "[]",                              // no key name
      "garbage",                         // nothing known
  };
  for (const char* line : bad) {
    // The bad line is always the third, after the header and [K], which is why the warning has to
    // say "user.kvreg:3:". The good value after it shows whether parsing recovered.
    const std::string text = std::string("KVREG 1\n[K]\n") + line + "\n\"ok\"=dword:00000001\n";
    kv::base::hive::ParseResult result = kv::base::hive::Parse(text, "user.kvreg");
    EXPECT_EQ(result.damagedLines, 1u) << line;
    ASSERT_EQ(result.warnings.size(), 1u) << line;
    EXPECT_NE(result.warnings[0].find("user.kvreg:3:"), std::string::npos) << result.warnings[0];
    const kv::base::hive::Key* key = kv::base::hive::FindPath(result.root, {"K"});
    ASSERT_NE(key, nullptr);
    // A damaged value is dropped whole; no partly read number or text stays behind.
    EXPECT_EQ(key->FindValue("v"), nullptr) << line;
    // The values under a damaged key line go with it, without a warning of their own.
    EXPECT_EQ(key->FindValue("ok") != nullptr, line[0] != '[') << line;
  }
}

TEST(SettingsFormat, DepthLimitOfKeyLines) {
  std::string deep = "KVREG 1\n[";
  // Builds one path of 33 names, k0\k1 and so on to k32, with a separator before each but the
  // first.
  for (int i = 0; i < 33; ++i) deep += (i ? "\\k" : "k") + std::to_string(i);
  deep += "]\n\"v\"=dword:00000001\n";
  kv::base::hive::ParseResult result = kv::base::hive::Parse(deep, "f");
  // The value under the refused key is dropped without being counted, so one damaged line is
  // reported and not two.
  EXPECT_EQ(result.damagedLines, 1u);
  // A path that is too deep is refused as a whole; not even its upper keys are created.
  EXPECT_TRUE(result.root.subKeys.empty());
}

}  // namespace
