// The help file: written and read back stream by stream, refused with a reason when damaged
// (never read past its end), the topic map, the bounded page-path reads and the file's search.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/help/help_file.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::shell;

// Builds small help files in memory, then checks that they read back unchanged, that damaged ones
// are refused, and that topic ids and page paths are looked up within bounds. U32 and TopicMap
// encode the numbers and the topic map, and SampleHelp puts them into a complete file. Most tests
// pass a writer's bytes straight to HelpStorage::OpenBytes, while the read-back test goes through
// a file on disk. The damage test overwrites fields at fixed byte positions, so it depends on the
// writer's layout and on SampleHelp's streams.
std::string U32(std::uint32_t v) {
  std::string s;
  // Low byte first: 0x70083 becomes the bytes 83 00 07 00.
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  return s;
}

// The leading number counts bytes, not entries, and extraBytes is included in it. Two entries with
// 5 extra bytes give a count of 21, which holds two whole 8-byte entries and a rest.
std::string TopicMap(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries, int extraBytes = 0) {
  std::string body;
  for (auto [id, offset] : entries) body += U32(id) + U32(offset);
  body += std::string(static_cast<std::size_t>(extraBytes), 'x');
  return U32(static_cast<std::uint32_t>(body.size())) + body;
}

HelpFileWriter SampleHelp() {
  HelpFileWriter w;
  w.AddStream("index.htm", "<html><body>Home</body></html>");
  w.AddStream("analysis/electrostatics.htm", "<p>ES</p>");
  w.AddStream("style.css", "body { margin: 0 }");
  // The length is explicit because the text holds zero bytes; without it the string would end
  // after "index.htm". The first path takes 9 + 1 bytes, so the second starts at offset 10 and the
  // whole is 10 + 28 = 38.
  w.AddStream(kStringsStream, std::string("index.htm\0analysis/electrostatics.htm\0", 38));
  // Offsets point into the strings stream above: 0 is index.htm, 10 the electrostatics page.
  // 0x70083 is entered twice with different offsets so that a lookup shows which entry it took.
  w.AddStream(kTopicMapStream, TopicMap({{0x70080, 0}, {0x70083, 10}, {0x70083, 0}}));
  return w;
}

TEST(HelpFile, ReadBackStreamByStream) {
  kv::test::TempFolder folder;
  const HelpFileWriter w = SampleHelp();
  std::string error;
  ASSERT_TRUE(w.Save(folder / "Kelvane.help", &error)) << error;
  HelpStorage storage;
  ASSERT_EQ(storage.Open(folder / "Kelvane.help"), kHelpOk) << storage.Error();
  EXPECT_EQ(storage.StreamNames().size(), w.Streams().size());
  for (const auto& [name, bytes] : w.Streams()) {
    ASSERT_TRUE(storage.HasStream(name)) << name;
    EXPECT_EQ(*storage.Stream(name), bytes) << name;
  }
  EXPECT_FALSE(storage.HasStream("missing.htm"));

  std::vector<TopicEntry> map;
  ASSERT_EQ(LoadTopicMap(storage, map), kHelpOk);
  ASSERT_EQ(map.size(), 3u);
  std::string path;
  ASSERT_EQ(FindTopicPath(storage, map, 0x70083, path), kHelpOk);
  EXPECT_EQ(path, "analysis/electrostatics.htm") << "the first entry of an id wins";
  // path still holds the page found above, so the empty result shows that a failed lookup clears
  // it.
  EXPECT_EQ(FindTopicPath(storage, map, 0x70099, path), kHelpFail);
  EXPECT_TRUE(path.empty());
}

// Each case spoils one part of the file and expects its own reason, so a file refused by the wrong
// check fails the test too.
TEST(HelpFile, DamagedFilesAreRefusedWithTheirReason) {
  const std::string good = SampleHelp().Bytes();
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string badVersion = good;
  // The header as patched here has the version at 8 and the entry count at 12. Entries start at
  // 16, each with a name length, the name, an offset and a size.
  badVersion[8] = 2;
  std::string hugeCount = good;
  hugeCount.replace(12, 4, U32(100000));
  std::string zeroName = good;
  zeroName.replace(16, 4, U32(0));
  // The first entry's name is "#IVB" (4 bytes): its offset at 24, its size at 28.
  std::string pastEnd = good;
  // The size becomes that of the whole file, so with an offset above 0 the stream must run past
  // the end.
  pastEnd.replace(28, 4, U32(static_cast<std::uint32_t>(good.size())));
  std::string intoDirectory = good;
  // Offset 0 is the start of the header, so the stream would cover header and directory.
  intoDirectory.replace(24, 4, U32(0));
  HelpFileWriter twice;
  twice.AddStream("a", "1");
  std::string duplicate = twice.Bytes();
  // A second entry with the same name: the count goes to 2 and the entry is repeated.
  duplicate.replace(12, 4, U32(2));
  // The entry of "a" takes 4 + 1 + 4 + 4 = 13 bytes, so the copy goes in right behind it at 29. A
  // longer name in AddStream would change both numbers.
  duplicate.insert(16 + 13, duplicate.substr(16, 13));
  const Case cases[] = {
      {"empty", "", "signature"},
      {"another format", "PK\x03\x04 not ours at all", "signature"},
      {"unknown version", badVersion, "version 2"},
      {"count beyond the file", hugeCount, "more than the file can hold"},
      {"empty name", zeroName, "name length of 0"},
      {"stream past the end", pastEnd, "past the end"},
      {"stream over the directory", intoDirectory, "overlaps the directory"},
      {"repeated name", duplicate, "repeats the stream name a"},
  };
  for (const Case& c : cases) {
    HelpStorage storage;
    EXPECT_EQ(storage.OpenBytes(c.bytes, "Kelvane.help"), kHelpInvalidHeader) << c.what;
    EXPECT_NE(storage.Error().find(c.reason), std::string::npos) << c.what << ": " << storage.Error();
    // rfind with position 0 matches only at the start, so this checks the prefix.
    EXPECT_EQ(storage.Error().rfind("Kelvane.help: ", 0), 0u) << "the message names the file";
    EXPECT_FALSE(storage.IsOpen());
  }
  // Cut at every length: each is refused (or, past the last stream, still whole), none is read
  // past its end.
  for (std::size_t n = 0; n < good.size(); ++n) {
    HelpStorage storage;
    // The last cut drops a single byte and is still refused, so the file must end exactly with
    // stream data, without padding.
    EXPECT_EQ(storage.OpenBytes(good.substr(0, n)), kHelpInvalidHeader) << "cut at " << n;
  }
  HelpStorage missing;
  EXPECT_EQ(missing.Open("/nonexistent/Kelvane.help"), kHelpPathNotFound);
  EXPECT_FALSE(missing.Error().empty());
}

TEST(HelpFile, TopicMapCountsOnlyWholeEntriesThatAreThere) {
  struct Case {
    const char* what;
    std::optional<std::string> stream;
    HelpResult result;
    std::size_t entries;
  };
  // A count of 64 with only 16 bytes behind it is a read fault and gives no entries, not the two
  // that are there. An empty map is a stream with a count of 0, which succeeds, unlike a missing
  // stream.
  const Case cases[] = {
      {"no map", std::nullopt, kHelpFileNotFound, 0},
      {"shorter than its count", std::string("\x02\x00", 2), kHelpReadFault, 0},
      {"count not a multiple of 8", TopicMap({{0x70080, 0}, {0x70081, 0}}, 5), kHelpOk, 2},
      {"count beyond the stream", U32(64) + std::string(16, '\0'), kHelpReadFault, 0},
      {"empty map", TopicMap({}), kHelpOk, 0},
  };
  for (const Case& c : cases) {
    HelpFileWriter w;
    w.AddStream("index.htm", "x");
    if (c.stream) w.AddStream(kTopicMapStream, *c.stream);
    HelpStorage storage;
    ASSERT_EQ(storage.OpenBytes(w.Bytes()), kHelpOk) << c.what;
    std::vector<TopicEntry> map;
    EXPECT_EQ(LoadTopicMap(storage, map), c.result) << c.what;
    EXPECT_EQ(map.size(), c.entries) << c.what;
  }
}

TEST(HelpFile, PagePathsAreReadInBoundedPieces) {
  const std::string sixtyThree(63, 'a');
  const std::string long150(150, 'b');
  // The lengths are chosen around 64-byte pieces: 63 letters and the terminator fill exactly one,
  // and the 151 bytes from offset 64 take 64 + 64 + 23.
  const std::string strings = sixtyThree + '\0' + long150 + '\0' + "tail-without-end";
  HelpFileWriter w;
  w.AddStream(kStringsStream, strings);
  HelpStorage storage;
  ASSERT_EQ(storage.OpenBytes(w.Bytes()), kHelpOk);
  HelpStringsReader reader(storage);
  struct Case {
    std::uint32_t offset;
    std::size_t capacity;
    bool ok;
    std::string text;
  };
  // The unterminated tail is 16 characters long, so it starts at 231 - 16 = 215.
  const auto tail = static_cast<std::uint32_t>(strings.size() - 16);
  const Case cases[] = {
      {0, 1040, true, sixtyThree},                   // text and terminator in the first piece
      {64, 1040, true, long150},                     // three pieces
      {64, 100, false, std::string(99, 'b')},        // does not fit: cut, never past the buffer
      {0, 64, false, ""},                            // a capacity of 64 or less reads nothing
      {tail, 1040, false, "tail-without-end"},       // the stream ends before a terminator
      {static_cast<std::uint32_t>(strings.size() + 1), 1040, false, ""},  // outside the stream
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(reader.ReadString(c.offset, text, c.capacity), c.ok) << c.offset << "/" << c.capacity;
    EXPECT_EQ(text, c.text) << c.offset << "/" << c.capacity;
    EXPECT_LT(text.size(), c.capacity);
  }
  HelpFileWriter none;
  none.AddStream("x", "y");
  HelpStorage withoutStrings;
  ASSERT_EQ(withoutStrings.OpenBytes(none.Bytes()), kHelpOk);
  // The old text must be gone after the failed read, so a caller can't take it for a path.
  std::string text = "old";
  EXPECT_FALSE(HelpStringsReader(withoutStrings).ReadString(0, text, 1040));
  EXPECT_TRUE(text.empty());
}

TEST(HelpFile, LocatedAsGivenThenByItsBareNameBesideTheProgram) {
  kv::test::TempFolder folder;
  const std::filesystem::path program = folder / "bin";
  std::filesystem::create_directories(program);
  // The content is no valid help file, yet it is located: the search doesn't check the format.
  kv::test::WriteBytes(program / "Kelvane.help", "x");
  EXPECT_EQ(LocateHelpFile("some/where\\Kelvane.help", program), program / "Kelvane.help");
  EXPECT_EQ(LocateHelpFile((program / "Kelvane.help").string(), {}), program / "Kelvane.help");
  EXPECT_TRUE(LocateHelpFile("Other.help", program).empty());
  // Joining an empty name to the program folder would give the folder itself, which exists, so an
  // empty name must not count as found.
  EXPECT_TRUE(LocateHelpFile("", program).empty());
}

}  // namespace
