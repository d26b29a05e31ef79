/*
 * Writes problem files with WriteProblemFile, checks or edits the raw bytes, and reads them back
 * with ReadProblemFile. A file is a fixed header followed by records of a 16-bit length, a 16-bit
 * tag and a payload, closed by a zero length. Names that fit 64 bytes give version 300 with
 * records from byte 232; a longer model or link name gives version 400 with records from byte 823.
 * Many edits use offsets worked out from this layout, so a format change must be carried into the
 * arithmetic here as well.
 */
#include <gtest/gtest.h>

#include "common/problem_kind.h"
#include "platform/base/io/file.h"
#include "problem/file/problem_file.h"
#include "problem/tests/test_support.h"

namespace {

using kv::base::File;
using problem_testing::Int16At;
using problem_testing::PutInt16;
using problem_testing::ReadBytes;
using problem_testing::TempFolder;
using problem_testing::WriteBytes;

// Each test runs on its own fixture object with its own TempFolder, so file names such as
// problem.pbm can repeat between tests.
class ProblemFileTest : public ::testing::Test {
protected:
  // The names need no files behind them, since writing and reading work on the paths. zLength,
  // frequency and links keep their defaults; the default zLength reads back as 1, which some tests
  // use to prove that the records before it were passed correctly.
  ProblemProps Props(int kind) {
    ProblemProps props(folder / "problem.pbm", "problem.pbm");
    props.timeStamp = 123456;
    props.kind = kind;
    props.lengthUnit = 1;
    props.files[kModelSlot] = folder / "model.mod";
    props.files[kDataSlot] = folder / "data.dht";
    return props;
  }

  // Closes the file so that a following ReadBytes or Read sees the complete contents.
  void Write(const ProblemProps& props, const std::string& path) {
    File file(path, File::modeCreate | File::modeWrite);
    WriteProblemFile(file, props);
    file.Close();
  }

  // Bare names stored in the file come back as full paths in its folder. Exceptions from
  // ReadProblemFile are not caught here, so the refusal tests can examine them.
  ProblemProps Read(const std::string& path) {
    File file(path, File::modeRead);
    ProblemProps props(path, "read");
    ReadProblemFile(file, props);
    return props;
  }

  // The tags of the records in order (version-300 link records take 70 payload bytes).
  std::vector<int> Tags(const std::string& bytes) {
    // Only the text 300 selects the short form, so bytes patched to another number such as 350
    // must not be passed in, although the reader takes those as short too.
    const bool shortForm = bytes.substr(2, 4) == " 300";
    std::size_t at = shortForm ? kProblemRecordsShort : kProblemRecordsLong;
    std::vector<int> tags;
    while (at + 2 <= bytes.size()) {
      const int length = Int16At(bytes, at);
      // Zero is the terminator; stopping at negative lengths as well keeps the position from
      // moving backwards.
      if (length <= 0) break;
      const int tag = Int16At(bytes, at + 2);
      tags.push_back(tag);
      const bool link = tag == 10 || tag == 20 || tag == 25 || tag == 30 || tag == 35;
      // A version 300 link record declares 269, the size with a 261-byte name, yet stores only 64
      // name bytes, so its length cannot be used for stepping. It takes 4 + 64 + 6 = 74 bytes in
      // all. For other records the length includes the 2 tag bytes: a length of 6 takes 4 + 4 = 8.
      at += 4 + (link ? (shortForm ? 64 : 261) + 6 : static_cast<std::size_t>(length - 2));
    }
    return tags;
  }

  TempFolder folder;
};

// Kind 3 is transient, so the schedules and the initial temperature are written in addition to the
// link, its option and zLength.
TEST_F(ProblemFileTest, ShortNamesGiveVersion300AndRoundTrip) {
  ProblemProps props = Props(3);
  props.outputSchedule = {0, 10, -1, 0};
  props.computeSchedule = {0, 10, -1, 0};
  props.initialTemperature = "293.15";
  props.zLength = 2.5f;
  // With both files on disk the names are expected back in lower case. The version 350 check
  // further down has no model.mod on disk and expects Model.mod.
  WriteBytes(folder / "model.mod", "EM");
  WriteBytes(folder / "data.dht", "DH");
  ProblemLink link;
  link.SetType(3, 5);
  link.file = folder / "flow.pbm";
  link.time = -1;
  link.option = 1;
  props.SetLink(link, 0);
  Write(props, folder / "problem.pbm");

  const std::string bytes = ReadBytes(folder / "problem.pbm");
  EXPECT_EQ(bytes.substr(0, 6), "EP 300");
  // The length is 2 for the tag, 261 for a full-width name and 6 for the linked kind and time.
  EXPECT_EQ(Int16At(bytes, 232), 269) << "the first record starts at 232";
  // The option (36) must directly follow its link (30); the transient records come after zLength
  // (45).
  EXPECT_EQ(Tags(bytes), (std::vector<int>{30, 36, 45, 0, 5, 6}));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));

  const ProblemProps back = Read(folder / "problem.pbm");
  EXPECT_EQ(back.timeStamp, 123456);
  EXPECT_EQ(back.kind, 3);
  EXPECT_EQ(back.lengthUnit, 1);
  EXPECT_EQ(back.GetModelPath(), folder / "model.mod");
  EXPECT_EQ(back.GetDataPath(), folder / "data.dht");
  EXPECT_EQ(back.linkCount, 1);
  EXPECT_EQ(back.links[0].tag, 30);
  EXPECT_EQ(back.links[0].linkedKind, 5);
  EXPECT_EQ(back.links[0].option, 1);
  EXPECT_EQ(back.zLength, 2.5f) << "records after a short link record are read at their real place";
  EXPECT_EQ(back.computeSchedule[2], -1.0f) << "adaptive stepping is stored as -1";
  EXPECT_EQ(back.outputSchedule[1], 10.0f);
  EXPECT_EQ(back.initialTemperature, "293.15");
}

// Compares with bytes built by hand, because a round trip would still pass if writer and reader
// changed the layout together.
TEST_F(ProblemFileTest, AVersion300FileHasItsExactBytes) {
  ProblemProps props(folder / "problem.pbm", "problem.pbm");
  // Four different bytes make the order visible: the stamp is expected as 04 03 02 01, low byte
  // first.
  props.timeStamp = 0x01020304;
  props.kind = KindCode(ProblemKind::AcMagnetics);
  props.geometryClass = 1;
  props.precision = 2;
  props.flags = ProblemFlags::kPolar;
  props.lengthUnit = 1;
  props.frequency = 60;
  props.files[kModelSlot] = folder / "model.mod";
  props.files[kDataSlot] = folder / "data.dhe";
  props.files[kCircuitSlot] = folder / "c.kcr";
  ProblemLink link;
  ASSERT_TRUE(link.SetType(5, 1));
  link.file = folder / "mag.pbm";
  link.time = -1;
  link.option = 1;
  props.SetLink(link, 0);
  Write(props, folder / "problem.pbm");

  // The name must not be longer than the width, or the unsigned difference wraps round.
  auto field = [](const std::string& name, std::size_t width) { return name + std::string(width - name.size(), '\0'); };
  auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
  };
  std::string expected = "EP 300";
  // After the stamp come five 16-bit values, among them kind 6, precision 2 and the polar flag 8.
  expected += bytes({0x04, 0x03, 0x02, 0x01, 6, 0, 1, 0, 2, 0, 8, 0, 1, 0});
  // These zeros bring the fixed part to 6 + 14 + 20 = 40 bytes; three names of 64 then end the
  // header at 232.
  expected += std::string(20, '\0');
  expected += field("model.mod", 64) + field("data.dhe", 64) + std::string(64, '\0');
  // 0x010D is 269, the full-width length, in front of a 64-byte name. The 16-bit 1 is the linked
  // kind given to SetType, and 00 00 80 BF is the time -1.0f.
  expected += bytes({0x0D, 0x01, 35, 0}) + field("mag.pbm", 64) + bytes({1, 0, 0x00, 0x00, 0x80, 0xBF});
  // The option is not part of the link record but a record of its own that applies to the link
  // before it.
  expected += bytes({6, 0, 36, 0, 1, 0, 0, 0});
  expected += bytes({6, 0, 40, 0, 0x00, 0x00, 0x70, 0x42});
  expected += bytes({6, 0, 45, 0, 0x00, 0x00, 0x80, 0x3F});
  // The circuit name keeps its 261-byte field even in version 300, so here the declared length is
  // the real one: 0x0107 is 263, the name plus 2 tag bytes.
  expected += bytes({0x07, 0x01, 50, 0}) + field("c.kcr", 261);
  expected += bytes({0, 0});
  EXPECT_EQ(ReadBytes(folder / "problem.pbm"), expected);
}

TEST_F(ProblemFileTest, ShortNamesComeBackWithCapitalsAtTheStartOfEachPart) {
  ProblemProps props = Props(0);
  // A part is a path component: sub becomes Sub and my model.MOD becomes My model.mod, so a word
  // after a space gets no capital and the extension turns to lower case.
  props.files[kModelSlot] = folder / "sub/my model.MOD";
  Write(props, folder / "problem.pbm");
  const ProblemProps back = Read(folder / "problem.pbm");
  EXPECT_EQ(back.files[kModelSlot], folder / "Sub/My model.mod");
}

TEST_F(ProblemFileTest, OneLongNameSwitchesTheWholeFileToVersion400) {
  // 74 characters do not fit a 64-byte field. All three header names then widen to 261 bytes,
  // which moves the records to 40 + 3 * 261 = 823.
  const std::string longName = std::string(70, 'n') + ".mod";
  ProblemProps props = Props(4);
  props.files[kModelSlot] = folder / longName;
  Write(props, folder / "problem.pbm");
  std::string bytes = ReadBytes(folder / "problem.pbm");
  EXPECT_EQ(bytes.substr(0, 6), "EP 400");
  EXPECT_EQ(Int16At(bytes, 823), 6) << "the z-length record starts at 823";
  EXPECT_EQ(Read(folder / "problem.pbm").GetModelPath(), folder / longName);

  ProblemProps linked = Props(4);
  ProblemLink link;
  link.SetType(2, 2);
  // The header names of this problem are short; the 84 characters of the link name alone force the
  // long form.
  link.file = folder / (std::string(80, 'h') + ".pbm");
  linked.SetLink(link, 0);
  Write(linked, folder / "linked.pbm");
  bytes = ReadBytes(folder / "linked.pbm");
  EXPECT_EQ(bytes.substr(0, 6), "EP 400") << "a long link name counts too";
  const ProblemProps back = Read(folder / "linked.pbm");
  EXPECT_EQ(back.links[0].file, link.file);
  EXPECT_EQ(back.links[0].linkedKind, 2);
  EXPECT_EQ(back.zLength, 1.0f);
}

// Only the last added record is expected to take effect, and it is found only if the four before
// it are passed by exactly their declared lengths.
TEST_F(ProblemFileTest, UnknownAndMisplacedRecordsAreSkipped) {
  Write(Props(0), folder / "problem.pbm");
  std::string bytes = ReadBytes(folder / "problem.pbm");
  bytes.resize(bytes.size() - 2);  // drop the terminator
  std::string extra;
  PutInt16(extra, 10);  // an unknown tag with 8 payload bytes
  PutInt16(extra, 77);
  extra += std::string(8, '\x7f');
  PutInt16(extra, 6);  // an option before any link
  PutInt16(extra, 36);
  extra += std::string(4, '\x01');
  PutInt16(extra, 14);  // a schedule in a problem that is not transient
  PutInt16(extra, 0);
  extra += std::string(12, '\x02');
  PutInt16(extra, 263);  // a circuit in kind 0
  PutInt16(extra, 50);
  extra += "c.kcr" + std::string(256, '\0');
  PutInt16(extra, 6);  // frequency after all of them
  PutInt16(extra, 40);
  const float frequency = 60;
  // The raw copy of the float matches the file's low-byte-first order on a little-endian host.
  extra.append(reinterpret_cast<const char*>(&frequency), 4);
  PutInt16(extra, 0);
  WriteBytes(folder / "problem.pbm", bytes + extra);

  const ProblemProps back = Read(folder / "problem.pbm");
  EXPECT_EQ(back.linkCount, 0);
  EXPECT_EQ(back.computeSchedule[0], 0.0f);
  EXPECT_EQ(back.files[kCircuitSlot], "");
  EXPECT_EQ(back.frequency, 60.0f);
}

TEST_F(ProblemFileTest, AFourthLinkRecordIsSkipped) {
  ProblemProps props = Props(4);
  props.AddLinkTo(0, folder / "e.pbm", Props(0), nullptr, 0, 0);
  props.AddLinkTo(1, folder / "m.pbm", Props(1), nullptr, 0, 0);
  props.AddLinkTo(2, folder / "h.pbm", Props(2), nullptr, 0, 0);
  ASSERT_EQ(props.linkCount, 3);
  Write(props, folder / "problem.pbm");
  std::string bytes = ReadBytes(folder / "problem.pbm");
  // Repeat the first link record (70 payload bytes in version 300) after the third one.
  const std::string first = bytes.substr(232, 74);
  // Three link records of 74 bytes from 232 end at 454, where the copy goes. This holds only while
  // links with option 0 write no tag 36 record in between.
  bytes.insert(232 + 3 * 74, first);
  WriteBytes(folder / "problem.pbm", bytes);
  const ProblemProps back = Read(folder / "problem.pbm");
  EXPECT_EQ(back.linkCount, 3);
  EXPECT_EQ(back.links[2].linkedKind, 2);
  // zLength follows the surplus link, so it is right only if the skipped record was passed as 70
  // payload bytes and not as the 267 its length declares.
  EXPECT_EQ(back.zLength, 1.0f);
}

// Kind 6 also brings the frequency record (40). Without a circuit name the record is left out, not
// written empty.
TEST_F(ProblemFileTest, CircuitRecordOnlyForACircuitKindWithAName) {
  ProblemProps noCircuit = Props(6);
  Write(noCircuit, folder / "a.pbm");
  EXPECT_EQ(Tags(ReadBytes(folder / "a.pbm")), (std::vector<int>{40, 45}));

  ProblemProps circuit = Props(6);
  circuit.files[kCircuitSlot] = folder / "c.kcr";
  Write(circuit, folder / "b.pbm");
  EXPECT_EQ(Tags(ReadBytes(folder / "b.pbm")), (std::vector<int>{40, 45, 50}));
  EXPECT_EQ(Read(folder / "b.pbm").GetCircuitPath(), folder / "c.kcr");
}

TEST_F(ProblemFileTest, RefusalsNameTheRecordAndItsOffset) {
  Write(Props(0), folder / "problem.pbm");
  const std::string bytes = ReadBytes(folder / "problem.pbm");
  // The file ends with the length record (tag 45: length, tag, float) and the terminator.
  const std::size_t last = bytes.size() - 10;
  ASSERT_EQ(Tags(bytes).back(), 45);
  // Removes the terminator and half of the float. Length and tag stay readable, so the message can
  // still name tag 45.
  WriteBytes(folder / "cut.pbm", bytes.substr(0, bytes.size() - 4));
  try {
    Read(folder / "cut.pbm");
    FAIL() << "a cut record must not read";
  } catch (const kv::base::FileException& e) {
    EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
    EXPECT_EQ(e.detail, "In the record at byte " + std::to_string(last) + " (tag 45).");
    EXPECT_NE(std::string(e.what()).find("cut.pbm"), std::string::npos);
  }
  std::string shortRecord = bytes;
  // The length counts the 2 tag bytes, so 1 cannot be valid. Both bytes are set, low byte first.
  shortRecord[last] = 1;
  shortRecord[last + 1] = 0;
  WriteBytes(folder / "short.pbm", shortRecord);
  try {
    Read(folder / "short.pbm");
    FAIL() << "a record shorter than its tag must not read";
  } catch (const kv::base::FileException& e) {
    EXPECT_EQ(e.cause, kv::base::FileException::invalidFile);
    EXPECT_EQ(e.detail, "The record at byte " + std::to_string(last) + " declares a length of 1.");
  }
}

TEST_F(ProblemFileTest, TruncatedAndForeignFilesAreRefused) {
  Write(Props(0), folder / "problem.pbm");
  std::string bytes = ReadBytes(folder / "problem.pbm");
  // The records are whole here and only the closing zero length is gone, which still counts as an
  // unexpected end.
  WriteBytes(folder / "cut.pbm", bytes.substr(0, bytes.size() - 2));
  try {
    Read(folder / "cut.pbm");
    FAIL() << "a file without terminator must not read";
  } catch (const kv::base::FileException& e) {
    EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
  }
  // 100 bytes end within the name fields, well before the records at 232.
  WriteBytes(folder / "header.pbm", bytes.substr(0, 100));
  EXPECT_THROW(Read(folder / "header.pbm"), kv::base::FileException);

  std::string newer = bytes;
  // The replacement has the same four characters in width, so the later offsets do not move.
  newer.replace(2, 4, " 500");
  WriteBytes(folder / "newer.pbm", newer);
  try {
    Read(folder / "newer.pbm");
    FAIL() << "a newer version must be refused";
  } catch (const kv::base::ArchiveException& e) {
    EXPECT_EQ(e.cause, kv::base::ArchiveException::badIndex);
  }
  std::string older = bytes;
  // 350 lies between the two written versions and must be read with the short layout, so the
  // reader cannot test for equality with 300.
  older.replace(2, 4, " 350");
  WriteBytes(folder / "older.pbm", older);
  EXPECT_EQ(Read(folder / "older.pbm").GetModelPath(), folder / "Model.mod") << "64-byte names";

  std::string foreign = bytes;
  foreign[1] = 'X';
  WriteBytes(folder / "foreign.pbm", foreign);
  EXPECT_THROW(Read(folder / "foreign.pbm"), kv::base::ArchiveException);
}

TEST_F(ProblemFileTest, PropertiesOfAMissingOrBrokenFileGiveAText) {
  std::string error;
  EXPECT_FALSE(ReadProblemPropsFromFile(folder / "none.pbm", &error));
  EXPECT_FALSE(error.empty());
  WriteBytes(folder / "broken.pbm", "EP 400");
  // Cleared so that the second check cannot pass on the text of the first failure.
  error.clear();
  EXPECT_FALSE(ReadProblemPropsFromFile(folder / "broken.pbm", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

class ProblemFileLimitsTest : public ::testing::Test {
protected:
  TempFolder folder;
};

TEST_F(ProblemFileLimitsTest, ANameTooLongForItsFieldIsRefusedNotCut) {
  ProblemProps props(folder / "problem.pbm", "problem.pbm");
  // The name has 305 characters, more than the 261 of the wide field, so switching to version 400
  // does not help and writing must throw.
  props.files[kModelSlot] = "/" + std::string(300, 'm') + ".mod";
  kv::base::MemFile memory;
  memory.SetFilePath(folder / "problem.pbm");
  EXPECT_THROW(WriteProblemFile(memory, props), kv::base::FileException);
}

TEST_F(ProblemFileLimitsTest, ARecordLengthOfOneIsAMalformedFile) {
  ProblemProps props(folder / "problem.pbm", "problem.pbm");
  {
    File file(folder / "problem.pbm", File::modeCreate | File::modeWrite);
    WriteProblemFile(file, props);
  }
  std::string bytes = ReadBytes(folder / "problem.pbm");
  bytes.resize(bytes.size() - 2);
  // A length of 1 and tag 0 take the terminator's place. The length is not zero, so it does not
  // end the records, and it is too short for a tag, so the cause is invalidFile and not endOfFile.
  PutInt16(bytes, 1);
  PutInt16(bytes, 0);
  WriteBytes(folder / "problem.pbm", bytes);
  File file(folder / "problem.pbm", File::modeRead);
  ProblemProps back;
  try {
    ReadProblemFile(file, back);
    FAIL();
  } catch (const kv::base::FileException& e) {
    EXPECT_EQ(e.cause, kv::base::FileException::invalidFile);
  }
}

}  // namespace

namespace {

TEST(AddLinkFromFileTest, TheLinkedProblemIsReadFromItsFile) {
  TempFolder folder;
  ProblemProps heat(folder / "heat.pbm", "heat.pbm");
  heat.kind = KindCode(ProblemKind::TransientHeat);
  heat.files[kModelSlot] = folder / "model.mod";
  {
    // The block ends the File's life before AddLink reads the same path.
    File file(folder / "heat.pbm", File::modeCreate | File::modeWrite);
    WriteProblemFile(file, heat);
  }
  WriteBytes(folder / "model.mod", "EM");
  ProblemProps stress(folder / "stress.pbm", "stress.pbm");
  stress.kind = KindCode(ProblemKind::Stress);
  stress.files[kModelSlot] = folder / "model.mod";
  std::string error;
  EXPECT_EQ(stress.AddLink(2, folder / "heat.pbm", &error, 12.5f, 0), 0) << error;
  // The linked kind is taken from heat.pbm itself, where TransientHeat is stored as 3.
  EXPECT_EQ(stress.links[0].linkedKind, 3);
  EXPECT_EQ(stress.links[0].time, 12.5f);
  // A linked file that cannot be read gives -1 and leaves the existing link and linkCount alone.
  EXPECT_EQ(stress.AddLink(2, folder / "none.pbm", &error, 0, 0), -1);
  EXPECT_NE(error.find("none.pbm"), std::string::npos);
  EXPECT_EQ(stress.linkCount, 1);
}

}  // namespace

namespace {

// Overwrites one byte at a time with three patterns, in a file that holds a link, an option, a
// circuit and transient records. Reading may succeed or throw one of the two file exceptions;
// another exception type is not caught and fails the test.
TEST(ProblemFileCorruptionTest, CorruptBytesGiveAFileErrorOrReadableProperties) {
  TempFolder folder;
  ProblemProps props(folder / "full.pbm", "full.pbm");
  props.kind = KindCode(ProblemKind::TransientMagnetics);
  props.files[kModelSlot] = folder / "model.mod";
  props.files[kCircuitSlot] = folder / "c.kcr";
  props.initialTemperature = "20,C";
  ProblemLink link;
  link.SetType(4, 1);
  link.file = folder / "m.pbm";
  link.option = 1;
  props.SetLink(link, 0);
  {
    File file(folder / "full.pbm", File::modeCreate | File::modeWrite);
    WriteProblemFile(file, props);
  }
  const std::string bytes = ReadBytes(folder / "full.pbm");
  const unsigned char patterns[] = {0x00, 0xFF, 0x80};
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (unsigned char pattern : patterns) {
      std::string broken = bytes;
      broken[at] = static_cast<char>(pattern);
      WriteBytes(folder / "broken.pbm", broken);
      File file(folder / "broken.pbm", File::modeRead);
      ProblemProps back(folder / "broken.pbm", "broken.pbm");
      try {
        ReadProblemFile(file, back);
        EXPECT_GE(back.linkCount, 0);
        EXPECT_LE(back.linkCount, 3);
      } catch (const kv::base::FileException&) {
      } catch (const kv::base::ArchiveException&) {
      }
    }
  }
}

TEST(ProblemFileTruncationTest, EveryShorterFileIsRefusedWithAFileError) {
  TempFolder folder;
  ProblemProps props(folder / "full.pbm", "full.pbm");
  props.kind = KindCode(ProblemKind::TransientMagnetics);
  props.files[kModelSlot] = folder / "model.mod";
  props.files[kCircuitSlot] = folder / "c.kcr";
  props.initialTemperature = "20,C";
  ProblemLink link;
  link.SetType(4, 1);
  link.file = folder / "m.pbm";
  link.option = 1;
  props.SetLink(link, 0);
  {
    File file(folder / "full.pbm", File::modeCreate | File::modeWrite);
    WriteProblemFile(file, props);
  }
  const std::string bytes = ReadBytes(folder / "full.pbm");
  // Starts with an empty file and stops one byte short of the full size, where only half of the
  // terminator is missing. The complete file is left out because it would read.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    WriteBytes(folder / "cut.pbm", bytes.substr(0, size));
    File file(folder / "cut.pbm", File::modeRead);
    ProblemProps back;
    bool refused = false;
    try {
      ReadProblemFile(file, back);
    } catch (const kv::base::FileException&) {
      refused = true;
    } catch (const kv::base::ArchiveException&) {
      refused = true;
    }
    EXPECT_TRUE(refused) << "a file cut to " << size << " bytes";
  }
}

}  // namespace
