#pragma once
// The program's binary archives: Boost.Serialization binary archives whose strings are stored
// as a 4-byte little-endian length followed by the bytes (the library's signature text too), so
// that the first item of every archive file is the same on every platform. The program header
// ("KV3D", a version and a time stamp) follows the library's header in the 3D archive files.

#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/binary_oarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>

/// Raised by the program's archive files when the program header is wrong; carries a message.
class KelvaneFileException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace kv::archive {

/// The program's binary input archive. With boost::archive::no_header in flags nothing is read
/// on construction; otherwise the library's header is read and checked. A read past the end
/// raises boost::archive::archive_exception (input_stream_error).
class ArchiveI
    : public boost::archive::binary_iarchive_impl<ArchiveI, std::istream::char_type, std::istream::traits_type> {
  using Base = boost::archive::binary_iarchive_impl<ArchiveI, std::istream::char_type, std::istream::traits_type>;
  using Primitive = boost::archive::basic_binary_iprimitive<ArchiveI, std::istream::char_type, std::istream::traits_type>;

public:
  explicit ArchiveI(std::streambuf& buffer, unsigned int flags = 0);
  explicit ArchiveI(std::istream& stream, unsigned int flags = 0);

  using Primitive::load;
  /// A string: 4-byte length, then the bytes (read in pieces, so an absurd length ends in an
  /// input stream error rather than a huge allocation).
  void load(std::string& text);

  // The library's dispatch of every item; element counts of collections are checked here.
  template <class T>
  void load_override(T& t) {
    Base::load_override(t);
  }
  /// An element count: one that more than the bytes left in a seekable stream cannot hold
  /// raises the input stream error before the collection allocates for it.
  void load_override(boost::serialization::collection_size_type& count);
};

/// The program's binary output archive (same header flag). A short write raises
/// boost::archive::archive_exception (output_stream_error).
class ArchiveO
    : public boost::archive::binary_oarchive_impl<ArchiveO, std::ostream::char_type, std::ostream::traits_type> {
  using Base = boost::archive::binary_oarchive_impl<ArchiveO, std::ostream::char_type, std::ostream::traits_type>;
  using Primitive = boost::archive::basic_binary_oprimitive<ArchiveO, std::ostream::char_type, std::ostream::traits_type>;

public:
  explicit ArchiveO(std::streambuf& buffer, unsigned int flags = 0);
  explicit ArchiveO(std::ostream& stream, unsigned int flags = 0);

  using Primitive::save;
  /// A string: 4-byte length (a longer text raises archive_exception), then the bytes.
  void save(const std::string& text);
};

/// The program header of an archive file.
struct Header {
  std::uint32_t version = 0;    ///< archive version of the file's kind
  std::uint32_t timeStamp = 0;  ///< seconds since 1970 (UTC) of the save
};

/// The signature text that opens the program header.
inline constexpr const char* kHeaderSignature = "KV3D";

/// Reads the signature "KV3D" (else KelvaneFileException), the version and the time stamp into
/// header and returns it; a short read raises the library's input stream error.
Header& ReadHeader(Header& header, ArchiveI& archive);
/// Writes the signature, the version and the time stamp.
void WriteHeader(const Header& header, ArchiveO& archive);

}  // namespace kv::archive

BOOST_SERIALIZATION_REGISTER_ARCHIVE(kv::archive::ArchiveI)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(kv::archive::ArchiveO)
