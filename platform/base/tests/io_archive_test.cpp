/*
 * Pins the archive's byte format and its refusals. Most tests store values into a MemFile, compare
 * the raw bytes with a literal, then load the same bytes back; others start from hand-made bytes
 * that are cut short or claim more than they hold. An archive has one direction, fixed when it is
 * made, and works at the current position of the file under it, so a file must be rewound before
 * it is loaded. The last test takes the same path through a file on disk, with direct writes and
 * reads before the archive's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

using kv::base::Archive;
using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;
using kv::base::MemFile;
using kv::test::ReadBytes;
using TestFolder = kv::test::TempFolder;
using kv::test::WriteBytes;

namespace {

// Built from pointer and size, so zero bytes inside the data do not end the string.
std::string Bytes(const MemFile& file) {
  auto data = file.Data();
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// The bytes are copied while the archive still exists, so what it stores must be in the file
// without waiting for its destructor.
template <typename Fill>
std::string Stored(Fill fill) {
  MemFile file;
  Archive archive(file, Archive::store);
  fill(archive);
  return Bytes(file);
}

// Write leaves the position behind the bytes; without the rewind a load would find nothing left.
void Fill(MemFile& file, const std::string& bytes) {
  file.Write(bytes.data(), bytes.size());
  file.SeekToBegin();
}

}  // namespace

TEST(IoArchive, NumbersAreLittleEndianFixedSize) {
  std::string bytes = Stored([](Archive& ar) {
    ar << std::int16_t(-2) << std::uint32_t(0x01020304) << std::int64_t(-1) << 1.5f << 2.0 << true << false
       << std::uint8_t(0xAB);
  });
  // One piece per value, low byte first: 0x01020304 becomes 04 03 02 01. The size is passed
  // because the literal contains zero bytes.
  const std::string expected("\xFE\xFF" "\x04\x03\x02\x01" "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                             "\x00\x00\xC0\x3F" "\x00\x00\x00\x00\x00\x00\x00\x40" "\x01" "\x00" "\xAB",
                             2 + 4 + 8 + 4 + 8 + 1 + 1 + 1);
  EXPECT_EQ(bytes, expected);

  MemFile file;
  Fill(file, bytes);
  Archive ar(file, Archive::load);
  // The bytes carry no type marks, so the variables' types and order must repeat those stored: 29
  // bytes in all.
  std::int16_t a; std::uint32_t b; std::int64_t c; float d; double e; bool f, g; std::uint8_t h;
  ar >> a >> b >> c >> d >> e >> f >> g >> h;
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 0x01020304u);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(d, 1.5f);
  EXPECT_EQ(e, 2.0);
  EXPECT_TRUE(f);
  EXPECT_FALSE(g);
  EXPECT_EQ(h, 0xAB);
}

TEST(IoArchive, SpecialFloatingValuesRoundTrip) {
  const double values[] = {-0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max()};
  std::string bytes = Stored([&](Archive& ar) {
    for (double v : values) ar << v;
    ar << std::numeric_limits<float>::quiet_NaN();
  });
  MemFile file;
  Fill(file, bytes);
  Archive ar(file, Archive::load);
  for (double v : values) {
    double read = 0;
    ar >> read;
    // Compares bits, since -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(&read, &v, sizeof v), 0);
  }
  float nan = 0;
  ar >> nan;
  // A NaN is unequal even to itself, so only its being a NaN is checked.
  EXPECT_TRUE(std::isnan(nan));
}

TEST(IoArchive, CountEncodingEscapes) {
  struct Case { std::uint64_t count; std::string bytes; };
  // The largest value of each width is the escape to the next. 0xFFFE still fits in two bytes,
  // while 0xFFFF is written as the escape FF FF and then as 32 bits, six bytes in all. 0xFFFFFFFF
  // in turn needs both escapes and 64 bits, 14 bytes.
  const Case cases[] = {
      {0, std::string("\x00\x00", 2)},
      {0xFFFE, "\xFE\xFF"},
      {0xFFFF, std::string("\xFF\xFF\xFF\xFF\x00\x00", 6)},
      {0x12345678, "\xFF\xFF\x78\x56\x34\x12"},
      {0xFFFFFFFFULL, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::string bytes = Stored([&](Archive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(bytes, c.bytes);
    MemFile file;
  Fill(file, bytes);
    Archive ar(file, Archive::load);
    EXPECT_EQ(ar.ReadCount(), c.count);
  }
}

TEST(IoArchive, CountBeyondTheBytesLeftIsRefused) {
  MemFile file;
  // A count of 3 with 24 bytes behind it: elements of 8 bytes fit exactly (3 * 8 = 24), elements
  // of 9 would need 27.
  Fill(file, std::string("\x03\x00", 2) + std::string(24, '\0'));
  {
    Archive ar(file, Archive::load);
    EXPECT_EQ(ar.ReadCountWithin(8), 3u);
  }
  file.SeekToBegin();
  Archive ar(file, Archive::load);
  EXPECT_THROW(ar.ReadCountWithin(9), ArchiveException);
}

TEST(IoArchive, StringLengthEscapes) {
  struct Case { std::size_t length; std::string prefix; };
  // Lengths up to 254 take one byte; FF leads to 16 bits, and FF FF FF to 32. 0xFFFE is left out
  // of the 16-bit form because it would read FF FE FF, the marker of a wide string. 70000 is
  // 0x11170, hence 70 11 01 00.
  const Case cases[] = {
      {0, std::string("\x00", 1)},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {0xFFFD, "\xFF\xFD\xFF"},
      {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
      {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'x');
    std::string bytes = Stored([&](Archive& ar) { ar << text; });
    EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
    EXPECT_EQ(bytes.size(), c.prefix.size() + c.length);
    MemFile file;
  Fill(file, bytes);
    Archive ar(file, Archive::load);
    EXPECT_EQ(ar.ReadString(), text);
    // Loading must use up prefix and text exactly; a byte left over would shift whatever is read
    // next.
    EXPECT_EQ(ar.BytesLeft(), 0u);
  }
}

TEST(IoArchive, WideStringCarriesTheUnicodeMarker) {
  // The length counts 16-bit units, not the five UTF-8 bytes passed in: marker (3 bytes), length 3
  // (1 byte), three units (6 bytes), 10 in all.
  std::string bytes = Stored([](Archive& ar) { ar.WriteWideString(std::string("\xC3\xA9t\xC3\xA9")); });
  EXPECT_EQ(bytes, std::string("\xFF\xFE\xFF\x03\xE9\x00t\x00\xE9\x00", 10));
  {
    MemFile file;
  Fill(file, bytes);
    Archive ar(file, Archive::load);
    EXPECT_EQ(ar.ReadString(), "\xC3\xA9t\xC3\xA9");
  }
  {
    MemFile file;
  Fill(file, bytes);
    Archive ar(file, Archive::load);
    EXPECT_EQ(ar.ReadWideString(), u"\u00E9t\u00E9");
  }
  // A long wide string uses the 16-bit length after the marker.
  std::string longBytes = Stored([](Archive& ar) { ar.WriteWideString(std::u16string(300, u'a')); });
  // 300 is 0x012C and does not fit in one byte, so the usual escape FF and 2C 01 follow the
  // marker.
  EXPECT_EQ(longBytes.substr(0, 6), std::string("\xFF\xFE\xFF\xFF\x2C\x01", 6));
  MemFile file;
  Fill(file, longBytes);
  Archive ar(file, Archive::load);
  EXPECT_EQ(ar.ReadString(), std::string(300, 'a'));
}

TEST(IoArchive, EightBitTextThatIsNotUtf8ReadsAsWindows1252) {
  MemFile file;
  // A length of 4, then four bytes. B0 cannot begin a UTF-8 sequence, so the text as a whole is
  // not UTF-8.
  Fill(file, std::string("\x04\xB0\xE9\x80\x41", 5));
  Archive ar(file, Archive::load);
  // 0x80 is the euro sign in Windows-1252, three bytes in UTF-8. The literal is split because A is
  // a hex digit and would be taken into the escape before it.
  EXPECT_EQ(ar.ReadString(), "\xC2\xB0\xC3\xA9\xE2\x82\xAC" "A");
}

TEST(IoArchive, LengthBeyondTheBytesLeftIsRefusedBeforeAllocating) {
  // 0xFF 0xFFFF then a 32-bit length of 4 GB - 2, with three bytes behind it.
  MemFile file;
  Fill(file, std::string("\xFF\xFF\xFF\xFE\xFF\xFF\xFF" "abc", 10));
  Archive ar(file, Archive::load);
  try {
    // The length must be checked before a string of that size is made: a failed allocation would
    // throw another type, which the handler below does not catch.
    ar.ReadString();
    FAIL() << "no exception";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause, ArchiveException::endOfFile);
  }
}

TEST(IoArchive, TruncatedFileRaisesEndOfFileWithItsPath) {
  TestFolder folder;
  const auto path = folder / "short.bin";
  WriteBytes(path, "\x01\x02");
  File file(path, File::modeRead);
  Archive ar(file, Archive::load);
  std::int32_t value = 0;
  try {
    ar >> value;
    FAIL() << "no exception";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause, ArchiveException::endOfFile);
    EXPECT_EQ(e.fileName, path.string());
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos);
  }
  // The failed load leaves the file usable. Read directly, the same shortage comes as a
  // FileException, with osError -1 since no system call failed.
  file.SeekToBegin();
  char buffer[4];
  try {
    file.ReadExact(buffer, 4);
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::endOfFile);
    EXPECT_EQ(e.osError, -1);
    EXPECT_EQ(e.fileName, path.string());
  }
}

TEST(IoArchive, WrongDirectionIsRefused) {
  MemFile file;
  Archive storing(file, Archive::store);
  int value = 0;
  // Both operators compile on either archive, so a wrong direction shows only at run time.
  EXPECT_THROW(storing >> value, ArchiveException);
  Archive loading(file, Archive::load);
  EXPECT_THROW(loading << value, ArchiveException);
}

TEST(IoArchive, RoundTripThroughAFileMixedWithDirectFileAccess) {
  TestFolder folder;
  const auto path = folder / "mixed.bin";
  {
    File file(path, File::modeCreate | File::modeWrite);
    file.Write("EM 311", 6);
    // The archive goes on where the direct write stopped, so the number 7 lies at offset 6.
    Archive ar(file, Archive::store);
    ar << std::int32_t(7) << std::string("label") ;
    ar.WriteCount(3);
    std::vector<double> values(10000, 0.25);
    // Stored without a count, so the loading loop must know the 10000; the 3 written above is a
    // value of its own.
    for (double v : values) ar << v;
    // Closed while the archive still exists, so the archive must have nothing left to write at its
    // own end.
    file.Close();
  }
  EXPECT_EQ(ReadBytes(path).substr(0, 10), std::string("EM 311\x07\x00\x00\x00", 10));
  File file(path, File::modeRead);
  char header[6];
  file.ReadExact(header, 6);
  Archive ar(file, Archive::load);
  std::int32_t seven = 0;
  std::string label;
  ar >> seven >> label;
  EXPECT_EQ(seven, 7);
  EXPECT_EQ(label, "label");
  EXPECT_EQ(ar.ReadCount(), 3u);
  double sum = 0;
  for (int i = 0; i < 10000; ++i) {
    double v = 0;
    ar >> v;
    sum += v;
  }
  // 0.25 is a power of two, so each partial sum is exact and the equality is allowed.
  EXPECT_EQ(sum, 2500.0);
  EXPECT_EQ(ar.BytesLeft(), 0u);
}
