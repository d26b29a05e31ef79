/*
 * Writes archives into string streams and reads them back, checking both the round trip and the
 * exact bytes. Tests of the layout and of the program header switch the library's header off, so
 * that the stream starts with the item under test. Damaged input is made by cutting or patching
 * good bytes, and must end in an exception of the right kind instead of a huge allocation. The
 * last test sends a derived object through a base pointer, which needs the class export above it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <memory>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "geom3d/archive/archive.h"

using boost::archive::archive_exception;
using kv::archive::ArchiveI;
using kv::archive::ArchiveO;
using kv::archive::Header;

namespace {

// Builds the expected bytes by shifting, lowest byte first, so they do not depend on the machine's
// byte order: 22 becomes 16 00 00 00.
std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

}  // namespace

TEST(Archive, FirstItemIsTheLibrarySignatureWithAFourByteLength) {
  std::stringstream stream;
  { ArchiveO out(*stream.rdbuf()); }
  const std::string bytes = stream.str();
  // "serialization::archive" has 22 characters, so with its length the first item takes 26 bytes.
  EXPECT_EQ(bytes.substr(0, 26), Le32(22) + "serialization::archive");
  std::stringstream in(bytes);
  EXPECT_NO_THROW(ArchiveI archive(*in.rdbuf()));
}

TEST(Archive, ProgramHeaderRoundTripAndLayout) {
  std::stringstream stream;
  {
    ArchiveO out(*stream.rdbuf(), boost::archive::no_header);
    kv::archive::WriteHeader(Header{5, 0x01020304}, out);
  }
  // Four items of four bytes, 16 in all: the length of the signature, its text, the version and
  // the time stamp, the last stored as 04 03 02 01.
  EXPECT_EQ(stream.str(), Le32(4) + "KV3D" + Le32(5) + Le32(0x01020304));
  // Reader and writer must agree on no_header, or the reader would look for the library's
  // signature where the program header starts.
  ArchiveI in(*stream.rdbuf(), boost::archive::no_header);
  Header header;
  kv::archive::ReadHeader(header, in);
  EXPECT_EQ(header.version, 5u);
  EXPECT_EQ(header.timeStamp, 0x01020304u);
}

TEST(Archive, WrongProgramSignatureRaisesKelvaneFileException) {
  // The first case has the right length and a wrong text. In the second the length itself is
  // wrong, and it must give the program's exception even though far fewer than 1000000 bytes
  // follow.
  for (const std::string& bytes : {Le32(4) + "KV2D" + Le32(1) + Le32(2), Le32(1000000) + "KV3D"}) {
    std::stringstream stream(bytes);
    ArchiveI in(*stream.rdbuf(), boost::archive::no_header);
    Header header;
    EXPECT_THROW(kv::archive::ReadHeader(header, in), KelvaneFileException);
  }
}

TEST(Archive, ShortReadsRaiseTheInputStreamError) {
  const std::string full = Le32(4) + "KV3D" + Le32(5) + Le32(7);
  // The cuts fall before the first byte, inside the length, inside the signature text, inside the
  // version (offsets 8 to 11) and one byte before the end of the stamp.
  for (std::size_t cut : {0u, 3u, 6u, 10u, 15u}) {
    std::stringstream stream(full.substr(0, cut));
    ArchiveI in(*stream.rdbuf(), boost::archive::no_header);
    Header header;
    try {
      kv::archive::ReadHeader(header, in);
      FAIL() << "cut at " << cut;
    } catch (const archive_exception& e) {
      EXPECT_EQ(e.code, archive_exception::input_stream_error) << cut;
    }
  }
  // A string whose length runs past the end fails without allocating that length.
  std::stringstream stream(Le32(0xFFFFFFF0u) + "abc");
  ArchiveI in(*stream.rdbuf(), boost::archive::no_header);
  std::string text;
  EXPECT_THROW(in >> text, archive_exception);
}

TEST(Archive, SerialisesLibraryTypes) {
  std::stringstream stream;
  const std::vector<double> values{1.0, 2.5, -3.0};
  const std::string name = "box";
  {
    ArchiveO out(*stream.rdbuf());
    out << values << name;
  }
  // Items carry no names, so they must be read in the order in which they were written.
  ArchiveI in(*stream.rdbuf());
  std::vector<double> readValues;
  std::string readName;
  in >> readValues >> readName;
  EXPECT_EQ(readValues, values);
  EXPECT_EQ(readName, name);
}

TEST(Archive, CollectionCountBeyondTheBytesLeftRaisesTheInputStreamError) {
  std::stringstream stream;
  {
    ArchiveO out(*stream.rdbuf());
    // The second vector shows that reading the first one stops at exactly the right byte.
    out << std::vector<double>{1.0, 2.0} << std::vector<int>{7};
  }
  std::string bytes = stream.str();
  // The element count of the first vector (8 bytes) comes after the library's header.
  const std::size_t count = bytes.find(std::string("\x02\0\0\0\0\0\0\0", 8), 26);
  // The search starts at 26 to pass the signature item, and the pattern needs its explicit length
  // because it contains zero bytes.
  ASSERT_NE(count, std::string::npos);
  {
    std::stringstream intact(bytes);
    ArchiveI in(*intact.rdbuf());
    std::vector<double> read;
    std::vector<int> more;
    in >> read >> more;
    EXPECT_EQ(read, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(more, std::vector<int>{7});
  }
  // A corrupt count of 2^40 elements must not allocate or zero-fill terabytes.
  for (std::size_t k = 0; k < 8; ++k) bytes[count + k] = k == 5 ? 1 : 0;
  // Byte 5 is now 1 and the others 0, so the count is 1 << 40; at 8 bytes each, such a vector
  // would take 8 TiB.
  std::stringstream corrupt(bytes);
  ArchiveI in(*corrupt.rdbuf());
  std::vector<double> read;
  try {
    in >> read;
    FAIL() << "no exception";
  } catch (const archive_exception& e) {
    EXPECT_EQ(e.code, archive_exception::input_stream_error);
  }
}

namespace {

// The virtual destructor makes the type polymorphic, which the library needs to find the real
// class behind a Shape pointer.
struct Shape {
  virtual ~Shape() = default;
  int id = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned) { ar & id; }
};

struct Box : Shape {
  double size = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    // Going through base_object also tells the library that Box derives from Shape; a plain cast
    // would lose that relation.
    ar & boost::serialization::base_object<Shape>(*this);
    ar & size;
  }
};

}  // namespace

// Registers Box under its name. Without it, saving a Box through a Shape pointer throws, as the
// archive cannot tell which class to create on reading.
BOOST_CLASS_EXPORT(Box)

TEST(Archive, SerialisesClassesThroughBasePointers) {
  std::stringstream stream;
  {
    std::unique_ptr<Shape> shape = std::make_unique<Box>();
    shape->id = 3;
    static_cast<Box&>(*shape).size = 0.5;
    ArchiveO out(*stream.rdbuf());
    const Shape* pointer = shape.get();
    out << pointer;
  }
  ArchiveI in(*stream.rdbuf());
  // Loading creates the object and leaves it to the caller, so it gets an owner before the first
  // assertion that may return.
  Shape* read = nullptr;
  in >> read;
  std::unique_ptr<Shape> owner(read);
  ASSERT_NE(dynamic_cast<Box*>(read), nullptr);
  EXPECT_EQ(read->id, 3);
  EXPECT_EQ(static_cast<Box*>(read)->size, 0.5);
}
